// Every label object serves the type information of its own interface and
// finds each of its members by name: the contents of the three label lists
// of every data kind, the collection, the label and the value objects.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/document_objects.h"
#include "automation/labels/label_contents.h"
#include "automation/labels/label_values.h"
#include "automation/labels/labels.h"
#include "data/data_docs.h"
#include "data/label_kinds.h"
#include "data/labels_magnetic.h"
#include "platform/com/type_info.h"
#include "platform/loadable_module.h"
#include "tests/automation/automation_test_support.h"

namespace label_type_info_test {

using namespace Automation;

// Checks a COM object against its own type information: the described interface must carry the
// expected IID, and a name lookup on the object must return the member id its description states.
// The test creates a document per data kind, adds one label through each of its three collections
// and hands the label's content to ExpectTypeInformation with the IID that ContentInterfaceOf
// gives. MemberName supplies the names for that walk and answers an empty string when the type
// information has none. The type library must load first, otherwise the test ends before a
// document is created. Value objects need no document and are checked last.
std::string MemberName(ITypeInfo* info, MEMBERID id) {
    BSTR names[1] = {nullptr};
    unsigned count = 0;
    if (FAILED(info->GetNames(id, names, 1, &count)) || count == 0) return {};
    const std::string name = Utf8FromBstr(names[0]);
    SysFreeString(names[0]);
    return name;
}

// A failed ASSERT leaves this helper but not the calling test, so the remaining objects are still
// checked. It has to return void for ASSERT to compile.
void ExpectTypeInformation(IDispatch* object, const IID& iid) {
    ASSERT_NE(object, nullptr);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(object->GetTypeInfo(0, LCID_ENGLISH_US, info.Receive()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, iid);
    // The count is copied out because the attribute block may not be read after ReleaseTypeAttr.
    const unsigned functions = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    // A property with a getter and a putter has two descriptions with the same member id, so its
    // name may be looked up twice.
    for (unsigned i = 0; i < functions; ++i) {
        FUNCDESC* desc = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &desc), S_OK);
        const std::string name = MemberName(info.Get(), desc->memid);
        EXPECT_EQ(test_support::DispIdOf(object, name), desc->memid) << name;
        info->ReleaseFuncDesc(desc);
    }
    void* raw = nullptr;
    ASSERT_EQ(object->QueryInterface(iid, &raw), S_OK);
    // The interface must sit at the same address as the object's IDispatch: one dual interface,
    // not a second base with its own pointer.
    EXPECT_EQ(raw, static_cast<void*>(object));
    // QueryInterface added a reference that no smart pointer owns, so it is given back by hand.
    static_cast<IUnknown*>(raw)->Release();
    // Errors are reported for the object's own interfaces only.
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(object->QueryInterface(IidOf<ISupportErrorInfo>(),
                                     reinterpret_cast<void**>(support.Receive())),
              S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_OK);
    // Point stands in for a foreign interface, so an object whose own interface is Point can't be
    // passed to this helper.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(Corvane::Point::kIid), S_FALSE);
}

TEST(LabelTypeInformation, EveryContentOfEveryDataKindServesItsInterface) {
    ComPtr<ITypeLib> library;
    ASSERT_EQ(
        LoadTypeLib(FindProgramModule("Corvane.so", CALVORA_BUILT_MODULE_DIR), library.Receive()),
        S_OK);
    InstallDocumentObjects();
    RegisterLabelKinds();
    for (int kind : {0, 1, 2, 4, 5, 6, 8}) {
        SCOPED_TRACE(kind);
        auto doc = CreateDataDocument(kind, true);
        // The unique_ptr owns the document, so its own deletion is switched off; otherwise it
        // could be destroyed twice.
        doc->m_bAutoDelete = false;
        ComPtr<Corvane::IDataDoc> object;
        ASSERT_EQ(GetDocumentObject(*doc, object.Receive()), S_OK);
        for (std::int32_t labelKind = 1; labelKind <= 3; ++labelKind) {
            SCOPED_TRACE(labelKind);
            ComPtr<Corvane::Labels> labels;
            ASSERT_EQ(object->get_Labels(labelKind, labels.Receive()), S_OK);
            ComPtr<Corvane::Label> label;
            ASSERT_EQ(labels->Add(label.Receive()), S_OK);
            ComPtr<IDispatch> content;
            ASSERT_EQ(label->get_Content(content.Receive()), S_OK);
            // Label kinds count from 1 to 3 and list positions from 2 down to 0: label kind 3 is
            // list 0, label kind 1 is list 2.
            const IID* iid = ContentInterfaceOf(kind, 3 - labelKind);
            ASSERT_NE(iid, nullptr);
            ExpectTypeInformation(content.Get(), *iid);
            // Collection and label have the same interface whatever the data kind, so one pass is
            // enough. The temporary from As lives until the call returns, which keeps the raw
            // pointer valid.
            if (kind == 0 && labelKind == 3) {
                ExpectTypeInformation(labels.As<IDispatch>().Get(), Corvane::Labels::kIid);
                ExpectTypeInformation(label.As<IDispatch>().Get(), Corvane::Label::kIid);
            }
            // A spline is obtained here from the block content of data kind 1 and not from a
            // factory, so it is checked inside the loop.
            if (kind == 1 && labelKind == 3) {
                ComPtr<Corvane::LabelBlockMS> block = content.As<Corvane::LabelBlockMS>();
                ComPtr<Corvane::Spline> curve;
                ASSERT_EQ(block->NewSpline(curve.Receive()), S_OK);
                ExpectTypeInformation(curve.As<IDispatch>().Get(), Corvane::Spline::kIid);
            }
        }
    }
    ComPtr<Corvane::LinFunc> function;
    ASSERT_EQ(CoLinFunc::Create(0, 0, 0, function.Receive()), S_OK);
    ComPtr<Corvane::Spring> spring;
    ASSERT_EQ(CoSpring::Create(0, 0, spring.Receive()), S_OK);
    ComPtr<Corvane::Vector3D> vector;
    ASSERT_EQ(CoVector3D::Create(0, 0, 0, vector.Receive()), S_OK);
    ComPtr<Corvane::Elast> elast;
    ASSERT_EQ(CoElast::Create(ElasticConstants{}, elast.Receive()), S_OK);
    ComPtr<Corvane::HMatrix> matrix;
    ASSERT_EQ(CoHMatrix::Create(0, 0, 0, matrix.Receive()), S_OK);
    ExpectTypeInformation(function.As<IDispatch>().Get(), Corvane::LinFunc::kIid);
    ExpectTypeInformation(spring.As<IDispatch>().Get(), Corvane::Spring::kIid);
    ExpectTypeInformation(vector.As<IDispatch>().Get(), Corvane::Vector3D::kIid);
    ExpectTypeInformation(elast.As<IDispatch>().Get(), Corvane::Elast::kIid);
    ExpectTypeInformation(matrix.As<IDispatch>().Get(), Corvane::HMatrix::kIid);
}

}  // namespace label_type_info_test
