// Label contents as a script drives them: the values of vertex, edge and
// block contents (numbers, formulas kept as text, single precision, unit
// conversions), their refusals, and the write-back through Label.Content,
// which checks every value before the record changes and keeps the bytes of
// a content put back unchanged.

#include "automation/labels/label_contents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "automation/document_objects.h"
#include "automation/labels/labels.h"
#include "data/data_docs.h"
#include "data/label_kinds.h"
#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "data/labels_stress.h"
#include "platform/com/error_info.h"
#include "tests/automation/automation_test_support.h"

namespace label_contents_test {

using namespace Automation;
using test_support::Invoke;
using test_support::ScriptResult;

// Builds the failure code for an error number by adding it to 0x80040000: 10046, which is 0x273E,
// becomes 0x8004273E.
constexpr HRESULT IdError(unsigned id) { return static_cast<HRESULT>(0x80040000u + id); }
// The permittivity of vacuum in F/m. Records hold it as a float, so exact comparisons need either
// a cast to float or the widened value 8.854188215945413e-12.
constexpr double kEps0 = 8.85418781762039e-12;

// Calls a member by name, as a late-bound script does. The result keeps the returned code, the
// exception details and the value together, so that a test can look at whichever it needs.
ScriptResult Script(IDispatch* object, const std::string& name, std::uint16_t flags,
                    std::vector<Variant> args = {}) {
    ScriptResult result;
    Invoke(result, object, name, flags, std::move(args));
    return result;
}
ScriptResult Read(IDispatch* object, const std::string& name, std::vector<Variant> args = {}) {
    // Both flags are passed because a script's call syntax does not tell a property read from a
    // method call that returns a value.
    return Script(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
}
ScriptResult Write(IDispatch* object, const std::string& name, std::vector<Variant> args) {
    // The value to store comes last, after the property's own arguments, as in
    // PermittivityX(False) = 1. Its type picks the kind of put: an object is set by reference,
    // anything else is let by value.
    const bool object_ = !args.empty() && args.back().vt == VT_DISPATCH;
    return Script(object, name, object_ ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                  std::move(args));
}
HRESULT CodeOf(const ScriptResult& result) {
    // A member that raises an error comes back as DISP_E_EXCEPTION with its own code in scode.
    // Other results, S_FALSE included, pass through unchanged.
    return result.hr == DISP_E_EXCEPTION ? result.info.scode : result.hr;
}
ComPtr<IDispatch> ObjectOf(const Variant& value) {
    // A value without an object gives null, so a missing label or content shows up in the caller's
    // ASSERT_TRUE.
    if (value.vt != VT_DISPATCH || value.pdispVal == nullptr) return nullptr;
    return ComPtr<IDispatch>(value.pdispVal);
}
Variant Str(const std::string& text) {
    Variant value;
    value.vt = VT_BSTR;
    value.bstrVal = BstrFromUtf8(text);
    return value;
}
Variant Bool(bool on) { return Variant(on); }
double Num(const ScriptResult& result) {
    EXPECT_EQ(result.hr, S_OK);
    Variant copy;
    // NaN equals nothing and is near nothing, so a value that does not convert fails the caller's
    // comparison instead of passing by chance.
    if (FAILED(VariantChangeType(&copy, &result.value, 0, VT_R8))) return std::nan("");
    return copy.dblVal;
}

class LabelContentsTest : public ::testing::Test {
  protected:
    // Runs before each test in the same process, so both registrations have to bear being
    // repeated.
    void SetUp() override {
        InstallDocumentObjects();
        RegisterLabelKinds();
    }

    std::unique_ptr<CDataDoc> NewDoc(int problemKind) {
        // The tests use problem kind 0 for electrostatics, 2 and 3 for heat transfer, 4 for stress
        // and 6 and 8 for the AC problems.
        auto doc = CreateDataDocument(problemKind, true);
        // The returned unique_ptr owns the document, so it must not delete itself.
        doc->m_bAutoDelete = false;
        return doc;
    }
    // The label of `doc` with that name in list 3 - kind.
    static ComPtr<IDispatch> LabelOf(CDataDoc& doc, std::int32_t kind, const std::string& name) {
        ComPtr<Corvane::IDataDoc> object;
        EXPECT_EQ(GetDocumentObject(doc, object.Receive()), S_OK);
        ComPtr<Corvane::Labels> labels;
        // Scripts count the kinds as 1 vertex, 2 edge and 3 block, while the document's lists run
        // the other way: 2, 1 and 0. A vertex label is therefore kind 1 here and list 2 in
        // GetLabelList and FindLabel.
        EXPECT_EQ(object->get_Labels(kind, labels.Receive()), S_OK);
        ComPtr<IDispatch> list = labels.As<IDispatch>();
        return ObjectOf(Read(list.Get(), "Item", {Str(name)}).value);
    }
    // Changes made to the content reach the label's record when PutBack assigns it, so a test
    // reads the content afresh to see what was stored.
    static ComPtr<IDispatch> ContentOf(IDispatch* label) {
        return ObjectOf(Read(label, "Content").value);
    }
    static HRESULT PutBack(IDispatch* label, IDispatch* content) {
        // The content is an object, so Write makes this a put by reference; CodeOf then lets
        // callers compare the label's own error code.
        return CodeOf(Write(label, "Content", {Variant(content)}));
    }
    // Works for any body type with an Encode method. The bytes serve both to fill a label and to
    // compare with what a write-back leaves.
    static LabelBody Encoded(const auto& body) {
        LabelBody out;
        body.Encode(out);
        return out;
    }
};

TEST_F(LabelContentsTest, VertexValuesKeepFormulasAsTextNumbersInSinglePrecision) {
    auto doc = NewDoc(0);
    NodeBody five;
    five.kind = NodeBody::dirichlet;
    five.value.SetValue(5.0f);
    doc->GetLabelList(2)->Add("Tip", Encoded(five));
    ComPtr<IDispatch> label = LabelOf(*doc, 1, "Tip");
    ASSERT_TRUE(label);
    ComPtr<IDispatch> tip = ContentOf(label.Get());
    ASSERT_TRUE(tip);
    // Kind 1 is a vertex. Condition type 1 below is a prescribed value, and 4, further down, is a
    // load.
    EXPECT_EQ(Read(tip.Get(), "Kind").value.lVal, 1);
    EXPECT_EQ(Read(tip.Get(), "ProblemType").value.lVal, 0);
    EXPECT_EQ(Read(tip.Get(), "Empty").value.boolVal, VARIANT_FALSE);
    EXPECT_EQ(Read(tip.Get(), "ConditionType").value.lVal, 1);
    EXPECT_EQ(Read(tip.Get(), "Dirichlet").value.vt, VT_R8);
    EXPECT_EQ(Num(Read(tip.Get(), "DirichletValue")), 5.0);
    // The condition that is not set differs by member: the variant property reads empty, while the
    // number property reads 0.
    EXPECT_EQ(Read(tip.Get(), "Loading").value.vt, VT_EMPTY);
    EXPECT_EQ(Num(Read(tip.Get(), "LoadingValue")), 0.0);

    struct Row {
        const char* name;
        Variant put;
        // DISP_E_EXCEPTION in a row means only that an error was raised; its inner code is not
        // compared. Other codes are compared after unwrapping.
        HRESULT code;
        VARTYPE readType;
        std::string text;  // the formula read back, for VT_BSTR
        double value;      // DirichletValue after the put
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows run in order on one content, so a refused put must leave what the last good one
    // stored. The three refusals therefore expect 0.10000000149011612, which is 0.1 rounded to a
    // float and widened again.
    const Row rows[] = {
        {"formula kept as text", Str("2*pi"), S_OK, VT_BSTR, "2*pi", 2 * std::numbers::pi},
        {"numeric text stored as a number", Str("12.5"), S_OK, VT_R8, "", 12.5},
        {"single precision", Variant(0.1), S_OK, VT_R8, "", 0.10000000149011612},
        {"bad formula keeps the old value", Str("2*("), DISP_E_EXCEPTION, VT_R8, "",
         0.10000000149011612},
        {"not a finite number", Variant(nan), IdError(10046), VT_R8, "", 0.10000000149011612},
        {"beyond a float", Variant(1e300), IdError(10046), VT_R8, "", 0.10000000149011612},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptResult put = Write(tip.Get(), "Dirichlet", {row.put});
        // Keeps the outer code for a row that expects DISP_E_EXCEPTION, because CodeOf would
        // replace it with the parser's inner code.
        EXPECT_EQ(put.hr == DISP_E_EXCEPTION && row.code == DISP_E_EXCEPTION ? put.hr : CodeOf(put),
                  row.code);
        const ScriptResult read = Read(tip.Get(), "Dirichlet");
        ASSERT_EQ(read.value.vt, row.readType);
        if (row.readType == VT_BSTR) EXPECT_EQ(Utf8FromBstr(read.value.bstrVal), row.text);
        if (row.readType == VT_R8) EXPECT_EQ(read.value.dblVal, row.value);
        EXPECT_NEAR(Num(Read(tip.Get(), "DirichletValue")), row.value, 1e-12);
        // The condition stays a prescribed value through good and refused puts alike.
        EXPECT_EQ(Read(tip.Get(), "ConditionType").value.lVal, 1);
    }
    // A bad formula is reported with the parser's message.
    ScriptResult bad = Write(tip.Get(), "Dirichlet", {Str("2*(")});
    // The put is repeated outside the table because the rows do not look at the description.
    EXPECT_EQ(bad.hr, DISP_E_EXCEPTION);
    EXPECT_FALSE(bad.Description().empty());

    // A load put replaces the prescribed value; the record then holds only
    // the load.
    ASSERT_EQ(Write(tip.Get(), "Loading", {Variant(3.0)}).hr, S_OK);
    // The type changes at once on the content, before anything is put back.
    EXPECT_EQ(Read(tip.Get(), "ConditionType").value.lVal, 4);
    ASSERT_EQ(PutBack(label.Get(), tip.Get()), S_OK);
    EXPECT_TRUE(doc->IsModified());
    ComPtr<IDispatch> again = ContentOf(label.Get());
    // Read from a fresh content, so this shows that the old prescribed value is gone from the
    // record and not just hidden in the object.
    EXPECT_EQ(Read(again.Get(), "Dirichlet").value.vt, VT_EMPTY);
    EXPECT_EQ(Num(Read(again.Get(), "LoadingValue")), 3.0);

    // Cleared and put back: an empty body.
    ASSERT_EQ(Script(again.Get(), "Clear", DISPATCH_METHOD).hr, S_OK);
    ASSERT_EQ(PutBack(label.Get(), again.Get()), S_OK);
    // The label itself stays in the list; only its body becomes zero bytes long, which a fresh
    // content then reads as Empty with condition type 0.
    EXPECT_TRUE(doc->FindLabel("Tip", 2)->body.empty());
    ComPtr<IDispatch> cleared = ContentOf(label.Get());
    EXPECT_EQ(Read(cleared.Get(), "Empty").value.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Read(cleared.Get(), "ConditionType").value.lVal, 0);
}

TEST_F(LabelContentsTest, EdgeConditionsLinearFunctionsAndSwitchesSurviveTheWriteBack) {
    auto doc = NewDoc(0);
    doc->GetLabelList(1)->Add("Plate", LabelBody{});
    ComPtr<IDispatch> label = LabelOf(*doc, 2, "Plate");
    ASSERT_TRUE(label);

    struct Row {
        const char* name;
        const char* member;
        std::vector<Variant> args;
        // Edge condition types as read back: 1 Dirichlet, 2 Neumann, 3 floating conductor, 8 even
        // periodic, 9 odd periodic.
        std::int32_t condition;
        const char* check;  // a boolean member true afterwards, or null
    };
    // Each row starts from the content the row before it stored, so the rows also show that a new
    // condition replaces the old one. The Dirichlet row comes last because the steps after the
    // loop rely on type 1.
    const Row rows[] = {
        {"floating conductor", "FloatingConductor", {Bool(true)}, 3, "FloatingConductor"},
        {"even periodic", "EvenPeriodic", {Bool(true)}, 8, "EvenPeriodic"},
        {"odd periodic", "OddPeriodic", {Bool(true)}, 9, "OddPeriodic"},
        {"Neumann value", "Neumann", {Variant(1.5)}, 2, nullptr},
        {"Dirichlet value", "DirichletValue", {Variant(50.0)}, 1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<IDispatch> content = ContentOf(label.Get());
        ASSERT_TRUE(content);
        ASSERT_EQ(Write(content.Get(), row.member, row.args).hr, S_OK);
        // Checked on the content before the write-back and again on a fresh one after it, which
        // tells a fault in the member from a fault in the encoding.
        EXPECT_EQ(Read(content.Get(), "ConditionType").value.lVal, row.condition);
        ASSERT_EQ(PutBack(label.Get(), content.Get()), S_OK);
        ComPtr<IDispatch> stored = ContentOf(label.Get());
        EXPECT_EQ(Read(stored.Get(), "ConditionType").value.lVal, row.condition);
        if (row.check != nullptr)
            EXPECT_EQ(Read(stored.Get(), row.check).value.boolVal, VARIANT_TRUE);
    }

    // A linear function is stored as its formula text and read back exactly.
    ComPtr<IDispatch> content = ContentOf(label.Get());
    // The function is a separate object: its members are set first, and the assignment to
    // DirichletFunction below carries them into the content.
    ComPtr<IDispatch> function = ObjectOf(Read(content.Get(), "DirichletFunction").value);
    ASSERT_TRUE(function);
    ASSERT_EQ(Write(function.Get(), "Constant", {Variant(10.0)}).hr, S_OK);
    ASSERT_EQ(Write(function.Get(), "SlopeX", {Variant(2.0)}).hr, S_OK);
    // The refused infinity leaves the y slope at 0, which is why the text below has no y term.
    EXPECT_EQ(
        CodeOf(Write(function.Get(), "SlopeY", {Variant(std::numeric_limits<double>::infinity())})),
        IdError(10046));
    ASSERT_EQ(Write(content.Get(), "DirichletFunction", {Variant(function.Get())}).hr, S_OK);
    const ScriptResult text = Read(content.Get(), "Dirichlet");
    ASSERT_EQ(text.value.vt, VT_BSTR);
    // A zero slope is left out and no spaces are added: constant 10 and slopes 2 and 0 give
    // 10+2*x.
    EXPECT_EQ(Utf8FromBstr(text.value.bstrVal), "10+2*x");
    ASSERT_EQ(PutBack(label.Get(), content.Get()), S_OK);
    ComPtr<IDispatch> linear =
        ObjectOf(Read(ContentOf(label.Get()).Get(), "DirichletFunction").value);
    ASSERT_TRUE(linear);
    // Reading the function parses the stored text back into its constant and slopes, compared here
    // within a small tolerance.
    EXPECT_NEAR(Num(Read(linear.Get(), "Constant")), 10.0, 1e-5);
    EXPECT_NEAR(Num(Read(linear.Get(), "SlopeX")), 2.0, 1e-5);
    EXPECT_NEAR(Num(Read(linear.Get(), "SlopeY")), 0.0, 1e-5);

    // Switching a condition off that is not on leaves the condition.
    ComPtr<IDispatch> last = ContentOf(label.Get());
    ASSERT_EQ(Write(last.Get(), "FloatingConductor", {Bool(false)}).hr, S_OK);
    // The content still carries the linear function from above, so switching off a floating
    // conductor it never had must not clear type 1.
    EXPECT_EQ(Read(last.Get(), "ConditionType").value.lVal, 1);
}

TEST_F(LabelContentsTest, BlockPermittivityCrossesAsRelativeOrAbsolute) {
    auto doc = NewDoc(0);
    doc->GetLabelList(0)->Add("Dielectric", LabelBody{});
    ComPtr<IDispatch> label = LabelOf(*doc, 3, "Dielectric");
    ComPtr<IDispatch> block = ContentOf(label.Get());
    ASSERT_TRUE(block);
    EXPECT_EQ(Read(block.Get(), "Kind").value.lVal, 3);
    EXPECT_EQ(Read(block.Get(), "Empty").value.boolVal, VARIANT_TRUE);

    // The first argument chooses the unit: False is relative to vacuum, True is absolute in F/m. A
    // relative 1.0 therefore reads back as 8.854188215945413e-12 when asked for as absolute.
    ASSERT_EQ(Write(block.Get(), "PermittivityX", {Bool(false), Variant(1.0)}).hr, S_OK);
    EXPECT_EQ(Num(Read(block.Get(), "PermittivityX", {Bool(true)})), 8.854188215945413e-12);
    EXPECT_EQ(Read(block.Get(), "Empty").value.boolVal, VARIANT_FALSE);
    // Only x has been put so far, and the block already counts as anisotropic.
    EXPECT_EQ(Read(block.Get(), "Anisotropic").value.boolVal, VARIANT_TRUE);
    // The other direction of the conversion: an absolute 2 * kEps0 reads as a relative 2, within
    // the rounding of a float.
    ASSERT_EQ(Write(block.Get(), "PermittivityY", {Bool(true), Variant(2 * kEps0)}).hr, S_OK);
    EXPECT_NEAR(Num(Read(block.Get(), "PermittivityY", {Bool(false)})), 2.0, 1e-6);

    struct Row {
        const char* name;
        const char* member;
        double value;
        HRESULT code;
    };
    // A negative value and one that is not finite are refused with different codes, for either
    // axis.
    const Row rows[] = {
        {"negative x", "PermittivityX", -1.0, IdError(30000)},
        {"negative y", "PermittivityY", -1e-3, IdError(30000)},
        {"not finite", "PermittivityX", std::numeric_limits<double>::quiet_NaN(), IdError(10046)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CodeOf(Write(block.Get(), row.member, {Bool(false), Variant(row.value)})),
                  row.code);
        // The x value is checked after every row, so a refused put of y must not disturb it
        // either.
        EXPECT_EQ(Num(Read(block.Get(), "PermittivityX", {Bool(true)})), 8.854188215945413e-12);
    }

    // A formula source reads as its value at the origin.
    ASSERT_EQ(Write(block.Get(), "Loading", {Str("1+x*3")}).hr, S_OK);
    // With x = 0 the formula 1+x*3 gives 1.
    EXPECT_EQ(Num(Read(block.Get(), "LoadingValue")), 1.0);
    ASSERT_EQ(PutBack(label.Get(), block.Get()), S_OK);
    ESAreaBody stored;
    // Decoding the record directly checks the stored numbers without passing through the content's
    // own conversions. They are absolute, although x was put as a relative value.
    stored.Decode(*doc->FindLabel("Dielectric", 0));
    EXPECT_EQ(stored.permittivity1, static_cast<float>(kEps0));
    EXPECT_EQ(stored.permittivity2, static_cast<float>(2 * kEps0));
    EXPECT_EQ(stored.chargeDensity.FormulaText(), "1+x*3");
}

TEST_F(LabelContentsTest, AContentPutBackUnchangedKeepsTheRecordsBytes) {
    auto doc = NewDoc(0);
    ESAreaBody block;
    // The record holds an absolute value that is itself a rounded product, so a conversion to
    // relative and back could change its last bit. The byte comparison below would catch that.
    block.permittivity1 = 3.0f * 8.854188e-12f;
    block.permittivity2 = block.permittivity1;
    block.chargeDensity.SetFormulaText("y*2");
    EdgeBody edge;
    edge.kind = EdgeBody::dirichlet;
    edge.potential.SetLinear(10.0f, 0.5f, 0.0f);
    NodeBody node;
    node.kind = NodeBody::loading;
    // 0.1 has no exact binary form, so any change of precision on the way could show in the bytes.
    node.source.SetValue(0.1f);
    // A potential stored as a number and two slopes, as files hold it: read
    // as a formula, it must not come back as one.
    LabelBody stored;
    const float linear[] = {10.0f, 0.5f, -0.25f};
    // The codec is used directly, so the label holds the three floats 10, 0.5 and -0.25 themselves
    // and no formula text.
    LabelCodec::AppendFloats(stored, 100, linear);
    struct Row {
        const char* name;
        int list;
        LabelBody body;
    };
    const Row rows[] = {
        {"block", 0, Encoded(block)},
        {"stored slopes", 1, stored},
        {"linear edge", 1, Encoded(edge)},
        {"vertex load", 2, Encoded(node)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        doc->GetLabelList(row.list)->Add(row.name, row.body);
        // Turns the list number back into a script's kind: list 0 is kind 3, a block, and list 2
        // is kind 1, a vertex.
        ComPtr<IDispatch> label = LabelOf(*doc, 3 - row.list, row.name);
        ASSERT_TRUE(label);
        // Reads the content and assigns it at once with no member written, so any difference in
        // the bytes comes from the round trip itself.
        ASSERT_EQ(PutBack(label.Get(), ContentOf(label.Get()).Get()), S_OK);
        EXPECT_EQ(doc->FindLabel(row.name, row.list)->body, row.body);
    }
}

TEST_F(LabelContentsTest, AContentOfAnotherKindIsRefusedAndChangesNothing) {
    auto doc = NewDoc(0);
    // The heat document has to stay alive through the loop, since its content is the one offered
    // to the electrostatic label.
    auto heat = NewDoc(2);
    heat->GetLabelList(2)->Add("Hot", LabelBody{});
    doc->GetLabelList(0)->Add("Air", LabelBody{});
    ComPtr<IDispatch> heatVertex = ContentOf(LabelOf(*heat, 1, "Hot").Get());
    ASSERT_TRUE(heatVertex);
    // A vertex label without a record: the refused put makes none.
    ComPtr<Corvane::IDataDoc> object;
    ASSERT_EQ(GetDocumentObject(*doc, object.Receive()), S_OK);
    ComPtr<Corvane::Labels> vertices;
    ASSERT_EQ(object->get_Labels(1, vertices.Receive()), S_OK);
    ComPtr<Corvane::Label> added;
    ASSERT_EQ(vertices->Add(added.Receive()), S_OK);
    // Adding labels may itself mark the document as modified, so the flag is cleared here. From
    // now on it can only be set by one of the puts.
    doc->SetModifiedFlag(false);
    // A copy, not a reference, so that it still shows the old bytes if a put changes the record.
    const LabelBody before = doc->FindLabel("New label", 2)->body;

    struct Row {
        const char* name;
        ComPtr<IDispatch> label;
        ComPtr<IDispatch> content;
    };
    // The first row differs in problem type and the second in kind of label; both are refused with
    // the same code, 10060.
    const Row rows[] = {
        {"heat vertex onto an electrostatic vertex", added.As<IDispatch>(), heatVertex},
        {"vertex content onto a block", LabelOf(*doc, 3, "Air"),
         ContentOf(added.As<IDispatch>().Get())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PutBack(row.label.Get(), row.content.Get()), IdError(10060));
        EXPECT_FALSE(doc->IsModified());
    }
    EXPECT_EQ(doc->FindLabel("New label", 2)->body, before);
    EXPECT_TRUE(doc->FindLabel("Air", 0)->body.empty());
}

TEST_F(LabelContentsTest, StressBlockIsotropicMembersKeepTheConstantsConsistent) {
    auto doc = NewDoc(4);
    doc->GetLabelList(0)->Add("Steel", LabelBody{});
    ComPtr<IDispatch> label = LabelOf(*doc, 3, "Steel");
    ComPtr<IDispatch> steel = ContentOf(label.Get());
    ASSERT_TRUE(steel);
    ASSERT_EQ(Write(steel.Get(), "PoissonRatio", {Variant(0.3)}).hr, S_OK);
    ASSERT_EQ(Write(steel.Get(), "YoungModulus", {Variant(2e11)}).hr, S_OK);
    // G = E / (2 (1 + nu)), kept in single precision.
    EXPECT_EQ(Num(Read(steel.Get(), "ShearModulus")), 76923076608.0);
    EXPECT_NEAR(Num(Read(steel.Get(), "ShearModulus")), 7.6923076923e10, 1e4);
    EXPECT_EQ(Read(steel.Get(), "Anisotropic").value.boolVal, VARIANT_FALSE);

    struct Row {
        const char* name;
        const char* member;
        double value;
        // A refused row must leave nu and g as they were; Young's modulus is checked against 2e11
        // after every row, accepted or not.
        HRESULT code;
        double nu;  // Poisson's ratio afterwards
        double g;   // shear modulus afterwards
    };
    // A shear modulus sets the ratio through nu = E / (2 G) - 1. With E = 2e11, G = 0.5e11 gives 1
    // and is refused, while G = 1e11 gives 0 and is accepted. A shear modulus of 0 would divide by
    // zero and has a code of its own. The accepted row comes last because the others expect the
    // starting values.
    const Row rows[] = {
        {"ratio 0.5", "PoissonRatio", 0.5, IdError(30002), 0.30000001192092896, 76923076608.0},
        {"negative ratio", "PoissonRatio", -0.1, IdError(30002), 0.30000001192092896,
         76923076608.0},
        {"shear giving ratio 1", "ShearModulus", 0.5e11, IdError(30003), 0.30000001192092896,
         76923076608.0},
        {"shear 0", "ShearModulus", 0.0, IdError(30004), 0.30000001192092896, 76923076608.0},
        {"negative modulus", "YoungModulus", -1.0, IdError(30001), 0.30000001192092896,
         76923076608.0},
        {"shear giving ratio 0", "ShearModulus", 1e11, S_OK, 0.0, static_cast<double>(1e11f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CodeOf(Write(steel.Get(), row.member, {Variant(row.value)})), row.code);
        EXPECT_EQ(Num(Read(steel.Get(), "PoissonRatio")), row.nu);
        EXPECT_EQ(Num(Read(steel.Get(), "ShearModulus")), row.g);
        EXPECT_EQ(Num(Read(steel.Get(), "YoungModulus")), static_cast<double>(2e11f));
    }
    ComPtr<IDispatch> elast = ObjectOf(Read(steel.Get(), "Elasticity").value);
    ASSERT_TRUE(elast);
    ComPtr<IDispatch> ratios = ObjectOf(Read(elast.Get(), "Poisson").value);
    // The last row left the ratio at 0, and the elasticity object has to show the same on all
    // three axes.
    for (const char* axis : {"X", "Y", "Z"}) EXPECT_EQ(Num(Read(ratios.Get(), axis)), 0.0);

    // Allowable stresses: kind 7 sets both, reads the tension.
    ComPtr<IDispatch> tension =
        ObjectOf(Read(steel.Get(), "AllowableStress", {Variant(std::int32_t{0})}).value);
    ASSERT_TRUE(tension);
    // The stress object is filled on its own and takes effect when it is assigned to
    // AllowableStress below.
    ASSERT_EQ(Write(tension.Get(), "XX", {Variant(2.5e8)}).hr, S_OK);
    ASSERT_EQ(Write(tension.Get(), "XY", {Variant(1e8)}).hr, S_OK);
    ASSERT_EQ(
        Write(steel.Get(), "AllowableStress", {Variant(std::int32_t{7}), Variant(tension.Get())})
            .hr,
        S_OK);
    ASSERT_EQ(Write(tension.Get(), "YY", {Variant(-1.0)}).hr, S_OK);
    // A negative component is refused for the whole object, so compression must keep the values
    // that kind 7 gave it. The loop at the end confirms this with YY still 0.
    EXPECT_EQ(CodeOf(Write(steel.Get(), "AllowableStress",
                           {Variant(std::int32_t{1}), Variant(tension.Get())})),
              IdError(30005));

    ASSERT_EQ(Write(steel.Get(), "ThermalExpansion", {Variant(1.2e-5)}).hr, S_OK);
    // The formula has to come back as text, not folded into its product.
    ASSERT_EQ(Write(steel.Get(), "BodyForceY", {Str("-9.81*7800")}).hr, S_OK);
    ASSERT_EQ(PutBack(label.Get(), steel.Get()), S_OK);
    ComPtr<IDispatch> again = ContentOf(label.Get());
    // 2e11, 1e11 and 1.2e-5 are not exact as floats, so the expected values are cast. The stresses
    // 2.5e8 and 1e8 below are exact and need no cast.
    EXPECT_EQ(Num(Read(again.Get(), "YoungModulus")), static_cast<double>(2e11f));
    EXPECT_EQ(Num(Read(again.Get(), "ShearModulus")), static_cast<double>(1e11f));
    EXPECT_EQ(Num(Read(again.Get(), "ThermalExpansion")), static_cast<double>(1.2e-5f));
    const ScriptResult force = Read(again.Get(), "BodyForceY");
    ASSERT_EQ(force.value.vt, VT_BSTR);
    EXPECT_EQ(Utf8FromBstr(force.value.bstrVal), "-9.81*7800");
    // Both kinds must hold the same limits, since one put with kind 7 wrote them.
    for (std::int32_t kind : {0, 1}) {
        SCOPED_TRACE(kind);
        ComPtr<IDispatch> limit =
            ObjectOf(Read(again.Get(), "AllowableStress", {Variant(kind)}).value);
        EXPECT_EQ(Num(Read(limit.Get(), "XX")), 2.5e8);
        EXPECT_EQ(Num(Read(limit.Get(), "YY")), 0.0);
        // XY was written and YX is read: the two name one shear component.
        EXPECT_EQ(Num(Read(limit.Get(), "YX")), 1e8);
    }
}

TEST_F(LabelContentsTest, HeatEdgeSwitchesCountUnderNeumannAndRefusalsChangeNothing) {
    auto doc = NewDoc(3);  // transient heat transfer uses the heat-transfer document
    doc->GetLabelList(1)->Add("Cooled", LabelBody{});
    ComPtr<IDispatch> label = LabelOf(*doc, 2, "Cooled");
    ComPtr<IDispatch> edge = ContentOf(label.Get());
    ASSERT_TRUE(edge);
    // The content reports heat transfer, 2, although the document was made with problem kind 3.
    EXPECT_EQ(Read(edge.Get(), "ProblemType").value.lVal, 2);

    // The arguments are the switch, the coefficient and the temperature, in the order
    // GetConvectionValues returns the last two before the switch.
    ASSERT_EQ(Script(edge.Get(), "SetConvectionValues", DISPATCH_METHOD,
                     {Bool(true), Variant(1000.0), Variant(20.0)})
                  .hr,
              S_OK);
    // Convection has no condition type of its own and reads as 2, the same as a Neumann value.
    EXPECT_EQ(Read(edge.Get(), "ConditionType").value.lVal, 2);

    ComPtr<Corvane::LabelEdgeHT> heat;
    // The Get...Values methods answer through several out parameters, so the checks below use the
    // typed interface instead of calls by name.
    ASSERT_EQ(
        edge->QueryInterface(Corvane::LabelEdgeHT::kIid, reinterpret_cast<void**>(heat.Receive())),
        S_OK);
    struct Row {
        const char* name;
        const char* member;
        std::vector<Variant> args;
        HRESULT code;
    };
    // In each row the other arguments are good, so a member that stored them before checking the
    // bad one would be caught. In the first row, for example, a temperature of 99 must not replace
    // the 20.
    const Row refused[] = {
        {"convection with a bad coefficient",
         "SetConvection",
         {Bool(true), Str("h*("), Variant(99.0)},
         DISP_E_EXCEPTION},
        {"radiation with a bad temperature",
         "SetRadiation",
         {Bool(true), Variant(0.8), Str("(")},
         DISP_E_EXCEPTION},
        {"heat flux not finite",
         "SetHeatFluxValue",
         {Bool(true), Variant(std::numeric_limits<double>::infinity())},
         IdError(10046)},
        {"heat flux bad formula", "SetHeatFlux", {Bool(true), Str("1+")}, DISP_E_EXCEPTION},
    };
    // Start values that no check expects, so a getter that leaves its outputs alone does not pass.
    double h = -1, t = -1, q = -1;
    VARIANT_BOOL on = VARIANT_FALSE;
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        ScriptResult result = Script(edge.Get(), row.member, DISPATCH_METHOD, row.args);
        EXPECT_EQ(row.code == DISP_E_EXCEPTION ? result.hr : CodeOf(result), row.code);
        // The convection as it was; radiation and heat flux still off.
        ASSERT_EQ(heat->GetConvectionValues(&h, &t, &on), S_OK);
        EXPECT_EQ(on, VARIANT_TRUE);
        EXPECT_EQ(h, 1000.0);
        EXPECT_EQ(t, 20.0);
        ASSERT_EQ(heat->GetRadiationValues(&h, &t, &on), S_OK);
        EXPECT_EQ(on, VARIANT_FALSE);
        EXPECT_EQ(h, 0.0);
        ASSERT_EQ(heat->GetHeatFluxValue(&q, &on), S_OK);
        EXPECT_EQ(on, VARIANT_FALSE);
        EXPECT_EQ(q, 0.0);
    }
    // A missing switch pointer is refused even though the two number pointers are good.
    EXPECT_EQ(heat->GetConvectionValues(&h, &t, nullptr), E_POINTER);

    // A formula coefficient reads as 0 through the number method.
    Variant formula = Str("500*2");
    ASSERT_EQ(heat->SetConvection(VARIANT_TRUE, formula, Variant(20.0)), S_OK);
    h = -1;
    ASSERT_EQ(heat->GetConvectionValues(&h, &t, &on), S_OK);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(t, 20.0);

    ASSERT_EQ(heat->SetRadiationValues(VARIANT_TRUE, 0.8, 300.0), S_OK);
    ASSERT_EQ(heat->SetHeatFluxValue(VARIANT_TRUE, -250.0), S_OK);
    ASSERT_EQ(PutBack(label.Get(), edge.Get()), S_OK);
    HTEdgeBody stored;
    stored.Decode(*doc->FindLabel("Cooled", 1));
    // Three switches on at once are stored as the combined kind, with one bit for each in
    // combination.
    EXPECT_EQ(stored.kind, HTEdgeBody::combined);
    EXPECT_EQ(stored.combination,
              HTEdgeBody::kHeatFlux | HTEdgeBody::kConvection | HTEdgeBody::kRadiation);
    // The coefficient's text survives the record, although GetConvectionValues reported it as 0.
    EXPECT_EQ(stored.convection.Coefficient().FormulaText(), "500*2");
    EXPECT_EQ(stored.radiation.Coefficient().PlainValue(), 0.8f);
    EXPECT_EQ(stored.heatFlux.PlainValue(), -250.0f);

    // Clear keeps the switches behind the condition; the flux is emptied.
    ComPtr<Corvane::LabelEdgeHT> again;
    ASSERT_EQ(
        ContentOf(label.Get())
            ->QueryInterface(Corvane::LabelEdgeHT::kIid, reinterpret_cast<void**>(again.Receive())),
        S_OK);
    ASSERT_EQ(again->Clear(), S_OK);
    ASSERT_EQ(again->GetRadiationValues(&h, &t, &on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    // Putting a flux sets the condition again, and the radiation kept behind it reads as on once
    // more, with its 0.8, without having been put a second time.
    ASSERT_EQ(again->SetHeatFluxValue(VARIANT_TRUE, 5.0), S_OK);
    ASSERT_EQ(again->GetRadiationValues(&h, &t, &on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
    EXPECT_NEAR(h, 0.8, 1e-6);
}

TEST_F(LabelContentsTest, AcVertexAndEdgeValuesCarryTheirPhases) {
    // Both AC problem kinds share the same node body and must behave alike.
    for (int kind : {6, 8}) {
        SCOPED_TRACE(kind);
        auto doc = NewDoc(kind);
        doc->GetLabelList(2)->Add("Feed", LabelBody{});
        doc->GetLabelList(1)->Add("Rim", LabelBody{});

        // A phase alone sets the condition; the amplitude stays 0.
        ComPtr<IDispatch> vertexLabel = LabelOf(*doc, 1, "Feed");
        ComPtr<IDispatch> vertex = ContentOf(vertexLabel.Get());
        ASSERT_TRUE(vertex);
        ASSERT_EQ(Write(vertex.Get(), "DirichletPhase", {Variant(30.0)}).hr, S_OK);
        EXPECT_EQ(Read(vertex.Get(), "ConditionType").value.lVal, 1);
        ASSERT_EQ(PutBack(vertexLabel.Get(), vertex.Get()), S_OK);
        HENodeBody node;
        node.Decode(*doc->FindLabel("Feed", 2));
        EXPECT_EQ(node.kind, HENodeBody::dirichlet);
        // Sub-item 0 is the amplitude and sub-item 1 the phase in degrees.
        EXPECT_EQ(node.dirichletValue.SubItem(0).PlainValue(), 0.0f);
        EXPECT_EQ(node.dirichletValue.SubItem(1).PlainValue(), 30.0f);
        ComPtr<IDispatch> load = ContentOf(vertexLabel.Get());
        // The content starts with the prescribed phase stored above. Putting a load has to replace
        // that condition, as the empty DirichletPhase at the end of this block confirms.
        ASSERT_EQ(Write(load.Get(), "LoadingValue", {Variant(2.0)}).hr, S_OK);
        ASSERT_EQ(Write(load.Get(), "LoadingPhase", {Str("45+45")}).hr, S_OK);
        // The text is a formula, and the number property evaluates it: 45+45 reads as 90. The bad
        // formula after it must leave that value in place.
        EXPECT_EQ(Num(Read(load.Get(), "LoadingPhaseValue")), 90.0);
        EXPECT_EQ(CodeOf(Write(load.Get(), "LoadingPhase", {Str("45+")})), DISP_E_EXCEPTION);
        EXPECT_EQ(Num(Read(load.Get(), "LoadingPhaseValue")), 90.0);
        ASSERT_EQ(PutBack(vertexLabel.Get(), load.Get()), S_OK);
        ComPtr<IDispatch> loaded = ContentOf(vertexLabel.Get());
        EXPECT_EQ(Read(loaded.Get(), "ConditionType").value.lVal, 4);
        EXPECT_EQ(Num(Read(loaded.Get(), "LoadingValue")), 2.0);
        EXPECT_EQ(Num(Read(loaded.Get(), "LoadingPhaseValue")), 90.0);
        EXPECT_EQ(Read(loaded.Get(), "DirichletPhase").value.vt, VT_EMPTY);

        // Edge: a linear amplitude with its phase, then a Neumann phasor.
        ComPtr<IDispatch> edgeLabel = LabelOf(*doc, 2, "Rim");
        ComPtr<IDispatch> edge = ContentOf(edgeLabel.Get());
        ComPtr<IDispatch> function = ObjectOf(Read(edge.Get(), "DirichletFunction").value);
        ASSERT_EQ(Write(function.Get(), "Constant", {Variant(1.0)}).hr, S_OK);
        ASSERT_EQ(Write(function.Get(), "SlopeY", {Variant(-4.0)}).hr, S_OK);
        ASSERT_EQ(Write(edge.Get(), "DirichletFunction", {Variant(function.Get())}).hr, S_OK);
        ASSERT_EQ(Write(edge.Get(), "DirichletPhaseValue", {Variant(-90.0)}).hr, S_OK);
        ASSERT_EQ(PutBack(edgeLabel.Get(), edge.Get()), S_OK);
        ComPtr<IDispatch> stored = ContentOf(edgeLabel.Get());
        // A negative slope supplies its own sign: constant 1 and y slope -4 give 1-4*y, not
        // 1+-4*y.
        EXPECT_EQ(Utf8FromBstr(Read(stored.Get(), "Dirichlet").value.bstrVal), "1-4*y");
        EXPECT_EQ(Num(Read(stored.Get(), "DirichletPhaseValue")), -90.0);
        // The phase is put before the amplitude, on a content that still holds a Dirichlet
        // condition; together they must turn it into type 2.
        ASSERT_EQ(Write(stored.Get(), "NeumannPhase", {Variant(15.0)}).hr, S_OK);
        ASSERT_EQ(Write(stored.Get(), "Neumann", {Variant(0.5)}).hr, S_OK);
        EXPECT_EQ(Read(stored.Get(), "ConditionType").value.lVal, 2);
        ASSERT_EQ(Script(stored.Get(), "Clear", DISPATCH_METHOD).hr, S_OK);
        EXPECT_EQ(Read(stored.Get(), "ConditionType").value.lVal, 0);
        ASSERT_EQ(Write(stored.Get(), "NeumannValue", {Variant(0.25)}).hr, S_OK);
        // Clear dropped the phase of 15 along with the condition, so a new Neumann value starts at
        // phase 0. This differs from the heat edge, whose switches outlast Clear.
        EXPECT_EQ(Num(Read(stored.Get(), "NeumannPhaseValue")), 0.0);
    }
}

TEST_F(LabelContentsTest, StressVertexFixesSupportsAndForcesFollowTheirMembers) {
    auto doc = NewDoc(4);
    doc->GetLabelList(2)->Add("Pin", LabelBody{});
    ComPtr<IDispatch> label = LabelOf(*doc, 1, "Pin");

    struct Row {
        const char* name;
        const char* member;
        Variant value;
        HRESULT code;
        std::int32_t condition;
    };
    // The rows build on one another. Type 5 means x fixed and y free, 7 means both fixed and 2
    // means neither. A displacement fixes its direction, a force frees it, and a Dirichlet value
    // fixes both at once. Text that is no number answers S_FALSE and leaves everything as it was.
    const Row rows[] = {
        {"x displacement fixes x", "DisplacementX", Variant(0.001), S_OK, 5},
        {"y force on a free y", "ForceY", Variant(10.0), S_OK, 5},
        {"x force frees x", "ForceX", Variant(-3.0), S_OK, 2},
        {"both fixed at once", "DirichletValue", Variant(0.0), S_OK, 7},
        {"a text that is no number", "Dirichlet", Str("abc"), S_FALSE, 7},
        {"a numeric text", "Dirichlet", Str("0.5"), S_OK, 7},
        {"y force frees y", "ForceY", Variant(10.0), S_OK, 5},
        {"the load is the force", "Loading", Variant(1.0), IdError(10063), 5},
    };
    ComPtr<IDispatch> pin = ContentOf(label.Get());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CodeOf(Write(pin.Get(), row.member, {row.value})), row.code);
        EXPECT_EQ(Read(pin.Get(), "ConditionType").value.lVal, row.condition);
    }
    // The Dirichlet value fixed x again, so the force of -3 put earlier is hidden while x stays
    // fixed.
    EXPECT_EQ(Read(pin.Get(), "ForceX").value.vt, VT_EMPTY);
    // The 0.5 comes from the numeric text, which set both directions; the later y force freed only
    // y.
    EXPECT_EQ(Num(Read(pin.Get(), "DisplacementX")), 0.5);
    EXPECT_EQ(Num(Read(pin.Get(), "ForceYValue")), 10.0);

    // A spring frees its direction; one of stiffness 0 is lost on the way
    // back, with its displacement.
    ComPtr<IDispatch> spring = ObjectOf(Read(pin.Get(), "SpringX").value);
    ASSERT_TRUE(spring);
    ASSERT_EQ(Write(spring.Get(), "Stiffness", {Variant(0.0)}).hr, S_OK);
    ASSERT_EQ(Write(spring.Get(), "Displacement", {Variant(0.5)}).hr, S_OK);
    ASSERT_EQ(Write(pin.Get(), "SpringX", {Variant(spring.Get())}).hr, S_OK);
    // The spring frees x although its stiffness is 0, and y was free already, so neither direction
    // is fixed now.
    EXPECT_EQ(Read(pin.Get(), "ConditionType").value.lVal, 2);
    ComPtr<IDispatch> stiff = ObjectOf(Read(pin.Get(), "SpringY").value);
    ASSERT_EQ(Write(stiff.Get(), "Stiffness", {Variant(1e6)}).hr, S_OK);
    ASSERT_EQ(Write(stiff.Get(), "Displacement", {Variant(0.002)}).hr, S_OK);
    ASSERT_EQ(Write(pin.Get(), "SpringY", {Variant(stiff.Get())}).hr, S_OK);
    ASSERT_EQ(PutBack(label.Get(), pin.Get()), S_OK);
    SANodeBody stored;
    stored.Decode(*doc->FindLabel("Pin", 2));
    // The flags are added so that one check covers both directions.
    EXPECT_EQ(stored.constrainedX + stored.constrainedY, 0);
    EXPECT_EQ(stored.springKX, 0.0f);
    // The displacement of 0.5 given to the x spring is dropped with its zero stiffness, while the
    // y spring keeps both of its values.
    EXPECT_EQ(stored.springDX, 0.0f);
    EXPECT_EQ(stored.springKY, 1e6f);
    EXPECT_EQ(stored.springDY, 0.002f);
    // The x force put in the table was kept behind the fixed displacement, and it is written now
    // that the spring has freed x.
    EXPECT_EQ(stored.force.SubItem(0).PlainValue(), -3.0f);
    EXPECT_EQ(stored.force.SubItem(1).PlainValue(), 10.0f);

    // Fixed at 0 in both directions: two zero displacements, nothing else.
    ComPtr<IDispatch> fixed = ContentOf(label.Get());
    ASSERT_EQ(Write(fixed.Get(), "DirichletValue", {Variant(0.0)}).hr, S_OK);
    // A displacement of 0 is still a condition, so a content whose numbers are all zero is not
    // empty here.
    EXPECT_EQ(Read(fixed.Get(), "Empty").value.boolVal, VARIANT_FALSE);
    ASSERT_EQ(PutBack(label.Get(), fixed.Get()), S_OK);
    SANodeBody both;
    both.Decode(*doc->FindLabel("Pin", 2));
    EXPECT_EQ(both.constrainedX, 1);
    EXPECT_EQ(both.constrainedY, 1);
    // Fixing a direction removes the spring and the force that the same label stored before.
    EXPECT_EQ(both.springKY, 0.0f);
    EXPECT_TRUE(both.force.SubItem(0).IsZero());
}

TEST_F(LabelContentsTest, StressEdgeDisplacementsPressureAndForces) {
    auto doc = NewDoc(4);
    doc->GetLabelList(1)->Add("Face", LabelBody{});
    ComPtr<IDispatch> label = LabelOf(*doc, 2, "Face");
    ComPtr<IDispatch> face = ContentOf(label.Get());

    ComPtr<IDispatch> function = ObjectOf(Read(face.Get(), "DirichletFunction").value);
    ASSERT_EQ(Write(function.Get(), "Constant", {Variant(0.5)}).hr, S_OK);
    ASSERT_EQ(Write(face.Get(), "DirichletFunction", {Variant(function.Get())}).hr, S_OK);
    // One function put through DirichletFunction fixes both directions, which the stored
    // displacements below confirm with 0.5 for x and y.
    EXPECT_EQ(Read(face.Get(), "ConditionType").value.lVal, 7);
    EXPECT_EQ(Read(face.Get(), "Pressure").value.vt, VT_EMPTY);
    // The put succeeds but has no effect on a stress edge, so a script written for another problem
    // type is not stopped by it.
    ASSERT_EQ(Write(face.Get(), "FloatingConductor", {Bool(true)}).hr, S_OK);
    EXPECT_EQ(Read(face.Get(), "FloatingConductor").value.boolVal, VARIANT_FALSE);
    ASSERT_EQ(PutBack(label.Get(), face.Get()), S_OK);
    SAEdgeBody stored;
    stored.Decode(*doc->FindLabel("Face", 1));
    EXPECT_EQ(stored.fixedX + stored.fixedY, 2);
    EXPECT_EQ(stored.displacementX[0], 0.5f);
    EXPECT_EQ(stored.displacementY[0], 0.5f);
    EXPECT_TRUE(stored.pressure.IsZero());

    struct Row {
        const char* name;
        bool fixX, fixY;
        std::int32_t condition;  // after a pressure of 1e5
    };
    // A pressure needs a free direction. With both fixed it frees both and the type becomes 2;
    // with only x fixed it leaves the support alone and the type stays 5.
    for (const Row& row : {Row{"both fixed: both freed", true, true, 2},
                           Row{"x fixed stays fixed", true, false, 5}}) {
        SCOPED_TRACE(row.name);
        ComPtr<IDispatch> edge = ContentOf(label.Get());
        // The stored label still fixes both directions, so each row has to clear its content
        // before it sets up its own supports.
        ASSERT_EQ(Script(edge.Get(), "Clear", DISPATCH_METHOD).hr, S_OK);
        if (row.fixX) ASSERT_EQ(Write(edge.Get(), "DisplacementX", {Variant(0.0)}).hr, S_OK);
        if (row.fixY) ASSERT_EQ(Write(edge.Get(), "DisplacementY", {Variant(0.0)}).hr, S_OK);
        ASSERT_EQ(Write(edge.Get(), "Pressure", {Variant(1e5)}).hr, S_OK);
        EXPECT_EQ(Read(edge.Get(), "ConditionType").value.lVal, row.condition);
    }
}

// A client's own vertex content: whatever condition and value it is given.
class ClientVertex : public DispatchImpl<ClientVertex, Corvane::LabelVertexES> {
  public:
    // These three stay pure, so the class cannot be created by itself; ComObject<ClientVertex>
    // supplies the reference counting.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        // Answers for the electrostatic vertex interface and for its base, the general vertex
        // content.
        return ComInterfaceOf<Corvane::LabelVertexES, Corvane::LabelVertex>(this, iid);
    }
    // The test sets these two fields directly. The put members of the class accept any value and
    // ignore it.
    std::int32_t condition = 1;
    Variant value;

    HRESULT get_Application(Corvane::IApplication** out) override {
        *out = nullptr;
        return S_FALSE;
    }
    HRESULT get_Kind(std::int32_t* out) override { return Set(out, 1); }
    HRESULT get_ProblemType(std::int32_t* out) override { return Set(out, 0); }
    HRESULT get_Empty(VARIANT_BOOL* out) override {
        *out = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_ConditionType(std::int32_t* out) override { return Set(out, condition); }
    HRESULT Clear() override { return S_OK; }
    // The number properties answer 0 whatever value holds. A write-back that read them instead of
    // the variant properties would store 0 where the last row of the test expects 7.
    HRESULT get_DirichletValue(double* out) override { return Zero(out); }
    HRESULT put_DirichletValue(double) override { return S_OK; }
    HRESULT get_LoadingValue(double* out) override { return Zero(out); }
    HRESULT put_LoadingValue(double) override { return S_OK; }
    // Dirichlet and Loading hand out the same value, so the condition alone decides how it is to
    // be used.
    HRESULT get_Dirichlet(VARIANT* out) override { return VariantCopy(out, &value); }
    HRESULT put_Dirichlet(VARIANT) override { return S_OK; }
    HRESULT get_Loading(VARIANT* out) override { return VariantCopy(out, &value); }
    HRESULT put_Loading(VARIANT) override { return S_OK; }

  private:
    static HRESULT Set(std::int32_t* out, std::int32_t v) {
        *out = v;
        return S_OK;
    }
    static HRESULT Zero(double* out) {
        *out = 0;
        return S_OK;
    }
};

TEST_F(LabelContentsTest, TheWriteBackChecksEveryValueOfAClientsContentFirst) {
    auto doc = NewDoc(0);
    NodeBody five;
    five.kind = NodeBody::dirichlet;
    five.value.SetValue(5.0f);
    const LabelBody original = Encoded(five);
    doc->GetLabelList(2)->Add("Tip", original);
    ComPtr<IDispatch> label = LabelOf(*doc, 1, "Tip");

    struct Row {
        const char* name;
        std::int32_t condition;
        Variant value;
        HRESULT code;
        float stored;  // the prescribed value afterwards
    };
    // The refused rows come first and must leave the original 5; the good row then stores 7.
    // Condition type 3, a floating conductor on an edge, does not exist for a vertex and is
    // refused even with a good value.
    const Row rows[] = {
        {"bad formula", 1, Str("3+"), DISP_E_EXCEPTION, 5.0f},
        {"not finite", 1, Variant(std::numeric_limits<double>::infinity()), IdError(10046), 5.0f},
        {"a condition vertices lack", 3, Variant(1.0), IdError(10062), 5.0f},
        {"a good value", 1, Str("7"), S_OK, 7.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComObject<ClientVertex>* client = nullptr;
        ASSERT_EQ(ComObject<ClientVertex>::CreateInstance(&client), S_OK);
        // Holds a reference for the length of the row, while client stays usable for setting the
        // fields.
        ComPtr<ClientVertex> held(client);
        client->condition = row.condition;
        VariantCopy(&client->value, &row.value);
        // Cleared for each row, so the check after the put tells whether this very put changed the
        // document.
        doc->SetModifiedFlag(false);
        ScriptResult put = Write(label.Get(), "Content", {Variant(held.As<IDispatch>().Get())});
        EXPECT_EQ(row.code == DISP_E_EXCEPTION ? put.hr : CodeOf(put), row.code);
        EXPECT_EQ(doc->IsModified(), row.code == S_OK);
        NodeBody stored;
        // Decodes the label's record itself, so a refused put that had already written part of the
        // value would show here.
        stored.Decode(*doc->FindLabel("Tip", 2));
        EXPECT_EQ(stored.kind, NodeBody::dirichlet);
        EXPECT_EQ(stored.value.PlainValue(), row.stored);
    }
}

}  // namespace label_contents_test
