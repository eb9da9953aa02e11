// The links of a problem as a client makes them: a stress problem on the
// parallel plate's model takes the plate's electric forces, finds the link
// by its kind's name and replaces it with a second source of the same kind;
// links from another model or of a kind the problem does not take are
// refused and change nothing; which kinds take links; and the Links and
// Link objects once their problem has gone.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/com/enum_variant.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"
#include "tests/app/automation_program.h"

namespace {

using test_support::AutomationProgram;
using test_support::Get;
using test_support::MemberResult;
using test_support::Put;
using test_support::ScriptResult;

class LinksAutomation : public AutomationProgram {
  protected:
    void SetUp() override {
        AutomationProgram::SetUp();
        plate = CopyOf("parallel_plate");
        // A second electrostatic problem on the same model, beside it.
        plate2 = files.File("parallel_plate/plate2.pbm");
        std::filesystem::copy_file(plate, plate2);
        Open("Problems", plate);
        // The stress problem: a new problem on the plate's model.
        stress = Object(Object(App(), "Problems").Get(), "Add");
        ASSERT_TRUE(stress);
        ASSERT_EQ(Put(stress.Get(), "ProblemType", Variant(std::int32_t{4})), S_OK);
        ASSERT_EQ(PutFile(stress.Get(), 0, files.File("parallel_plate/parallel_plate.mod")), S_OK);
    }
    static HRESULT PutFile(IDispatch* object, std::int32_t kind, const std::string& name) {
        return MemberResult(object, "ReferencedFile", DISPATCH_PROPERTYPUT,
                            {Variant(kind), Variant(name)});
    }
    ComPtr<IDispatch> Links() { return Object(stress.Get(), "Links"); }

    std::string plate;
    std::string plate2;
    ComPtr<IDispatch> stress;
};

TEST_F(LinksAutomation, AStressProblemTakesElectricForcesFromItsModelsProblem) {
    ComPtr<IDispatch> links = Links();
    EXPECT_EQ(Get(links.Get(), "Count").lVal, 0);
    EXPECT_EQ(Get(links.Get(), "Allowed").boolVal, VARIANT_TRUE);
    ComPtr<IDispatch> link = Object(links.Get(), "Add", {Variant(std::int32_t{0}), Variant(plate)});
    ASSERT_TRUE(link);
    EXPECT_EQ(Get(links.Get(), "Count").lVal, 1);
    EXPECT_EQ(Get(link.Get(), "Kind").lVal, 0);
    EXPECT_EQ(Get(link.Get(), "SourceType").lVal, 0);
    EXPECT_EQ(Utf8FromBstr(Get(link.Get(), "FileName").bstrVal), plate);
    EXPECT_EQ(Get(link.Get(), "Time").dblVal, 0.0) << "a steady source names no time";
    EXPECT_EQ(Identity(Object(link.Get(), "Parent").Get()), Identity(stress.Get()));
    EXPECT_EQ(Get(stress.Get(), "Saved").boolVal, VARIANT_FALSE);

    // Found by its kind's name, whatever its case.
    for (const char* name : {"electric forces", "Electric Forces"}) {
        SCOPED_TRACE(name);
        ComPtr<IDispatch> found = Object(links.Get(), "Item", {Variant(name)});
        EXPECT_EQ(Utf8FromBstr(Get(found.Get(), "FileName").bstrVal), plate);
    }
    ScriptResult none;
    test_support::Invoke(none, links.Get(), "Item", DISPATCH_PROPERTYGET,
                         {Variant("Magnetic forces")});
    EXPECT_EQ(none.hr, S_FALSE);
    test_support::Invoke(none, links.Get(), "Item", DISPATCH_PROPERTYGET,
                         {Variant(std::int32_t{2})});
    EXPECT_EQ(none.hr, S_FALSE);
    EXPECT_NE(test_support::TakeErrorText(), "") << "error 10001 is set";

    // A second source of the same kind replaces the first.
    ComPtr<IDispatch> second =
        Object(links.Get(), "Add", {Variant(std::int32_t{0}), Variant(plate2)});
    EXPECT_EQ(Get(links.Get(), "Count").lVal, 1);
    ComPtr<IDispatch> first = Object(links.Get(), "Item", {Variant(std::int32_t{1})});
    EXPECT_EQ(Utf8FromBstr(Get(first.Get(), "FileName").bstrVal), plate2);
    // The problem's flag follows its links.
    auto* doc = dynamic_cast<CProblemDoc*>(program.GetProblemTemplate()->GetDocuments().back());
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(doc->m_nFlags & kProblemHasLinks, 0);
    EXPECT_EQ(test_support::Call(links.Get(), "Remove", {Variant(std::int32_t{1})}), S_OK);
    EXPECT_EQ(Get(links.Get(), "Count").lVal, 0);
    EXPECT_EQ(doc->m_nFlags & kProblemHasLinks, 0);
}

TEST_F(LinksAutomation, RefusedLinksChangeNothing) {
    ComPtr<IDispatch> links = Links();
    ASSERT_TRUE(Object(links.Get(), "Add", {Variant(std::int32_t{0}), Variant(plate)}));
    ComPtr<IDispatch> plateProblem =
        Object(Object(App(), "Problems").Get(), "Item", {Variant("parallel_plate")});
    const std::string coaxial = CopyOf("coaxial");
    struct Row {
        const char* name;
        IDispatch* problem;
        std::int32_t kind;
        std::string file;
        HRESULT result;
        std::string text;  // the refusal's text, when it has one
    };
    const Row rows[] = {
        {"a source on another model", stress.Get(), 0, coaxial, DISP_E_EXCEPTION,
         LoadResString(4004)},
        {"a source that cannot be opened", stress.Get(), 0, files.File("none.pbm"),
         DISP_E_EXCEPTION, FormatResString(4001, {files.File("none.pbm")})},
        {"temperatures to an electrostatic problem", plateProblem.Get(), 2, plate,
         static_cast<HRESULT>(0x80044E24), ""},
        {"a kind of link no problem takes", stress.Get(), 9, plate,
         static_cast<HRESULT>(0x80044E24), ""},
        {"no file", stress.Get(), 0, "", S_FALSE, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<IDispatch> target = Object(row.problem, "Links");
        ScriptResult result;
        test_support::Invoke(result, target.Get(), "Add", DISPATCH_METHOD,
                             {Variant(row.kind), Variant(row.file)});
        const HRESULT code = result.hr == DISP_E_EXCEPTION && result.info.scode != DISP_E_EXCEPTION
                                 ? result.info.scode
                                 : result.hr;
        EXPECT_EQ(code, row.result);
        if (!row.text.empty()) EXPECT_EQ(result.Description(), row.text);
        EXPECT_EQ(Get(links.Get(), "Count").lVal, 1);
        EXPECT_EQ(Utf8FromBstr(
                      Get(Object(links.Get(), "Item", {Variant(std::int32_t{1})}).Get(), "FileName")
                          .bstrVal),
                  plate);
    }
    // Time put refuses a negative time.
    ComPtr<IDispatch> link = Object(links.Get(), "Item", {Variant(std::int32_t{1})});
    EXPECT_EQ(MemberResult(link.Get(), "Time", DISPATCH_PROPERTYPUT, {Variant(-1.0)}), S_FALSE);
}

TEST_F(LinksAutomation, TheKindsThatTakeLinks) {
    for (std::int32_t kind = 0; kind <= 8; ++kind) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(Put(stress.Get(), "ProblemType", Variant(kind)), S_OK);
        const bool takes = kind == 2 || kind == 3 || kind == 4 || kind == 7;
        EXPECT_EQ(Get(Links().Get(), "Allowed").boolVal, takes ? VARIANT_TRUE : VARIANT_FALSE);
    }
}

TEST_F(LinksAutomation, LinksOfAProblemThatHasGone) {
    ComPtr<IDispatch> links = Links();
    ComPtr<IDispatch> link = Object(links.Get(), "Add", {Variant(std::int32_t{0}), Variant(plate)});
    Variant walk = Get(links.Get(), "_NewEnum");
    ComPtr<IEnumVARIANT> enumerator = ComPtr<IUnknown>(walk.punkVal).As<IEnumVARIANT>();
    ASSERT_TRUE(enumerator);
    // The client closes the problem without saving it.
    ASSERT_EQ(test_support::Call(stress.Get(), "Close", {Variant(false), Variant("")}), S_OK);
    EXPECT_EQ(MemberResult(links.Get(), "Count", DISPATCH_PROPERTYGET),
              static_cast<HRESULT>(0x80042730));
    EXPECT_EQ(MemberResult(link.Get(), "FileName", DISPATCH_PROPERTYGET),
              static_cast<HRESULT>(0x80042730));
    EXPECT_EQ(MemberResult(links.Get(), "Add", DISPATCH_METHOD,
                           {Variant(std::int32_t{0}), Variant(plate)}),
              static_cast<HRESULT>(0x80042730));
    ScriptResult parent;
    test_support::Invoke(parent, links.Get(), "Parent", DISPATCH_PROPERTYGET);
    EXPECT_EQ(parent.hr, S_FALSE);
    Variant item;
    std::uint32_t fetched = 9;
    EXPECT_EQ(enumerator->Next(1, &item, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // A clone of the enumerator is as safe.
    ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(enumerator->Clone(clone.Receive()), S_OK);
    EXPECT_EQ(clone->Next(1, &item, &fetched), S_FALSE);
}

}  // namespace
