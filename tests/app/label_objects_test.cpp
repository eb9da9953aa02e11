// Labels as a client script reaches them through a problem: the labels the
// model uses listed with those of the data document, a content put that
// creates the record a label lacked, the data file saved and read again, and
// a solve whose field follows the values the script put.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "automation/document_objects.h"
#include "data/data_docs.h"
#include "examples/example_results.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "tests/app/automation_program.h"

namespace label_objects_test {

using test_support::AutomationProgram;
using test_support::Get;
using test_support::MemberResult;
using test_support::Put;

// Binary mode keeps newline translation from changing any byte. A file that cannot be opened gives
// an empty vector rather than an error, so a caller must check the size before it touches fixed
// offsets.
std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tests share one cycle: fetch a label's Content object, set properties on it, then hand it
// back with PutContent, which is the step that updates the label's record. Fetching Content again
// afterwards shows what the record holds.
class LabelObjects : public AutomationProgram {
  protected:
    // The content of label `name` of kind `kind` of the problem's list.
    ComPtr<IDispatch> LabelOf(IDispatch* owner, std::int32_t kind, const std::string& name) {
        // Collections are chosen by number: the tests below use 2 for edge labels and 3 for block
        // labels.
        ComPtr<IDispatch> labels = Object(owner, "Labels", {Variant(kind)});
        // A missing collection ends in a null pointer that the caller can assert on, instead of
        // Item being asked of nothing.
        if (!labels) return nullptr;
        return Object(labels.Get(), "Item", {Variant(name)});
    }
    // Content takes an object, so it is set by reference (PROPERTYPUTREF) and not through the
    // plain Put helper. The HRESULT goes back to the caller, so that a refused put fails in the
    // test that made it.
    static HRESULT PutContent(IDispatch* label, IDispatch* content) {
        test_support::ScriptResult result;
        test_support::Invoke(result, label, "Content", DISPATCH_PROPERTYPUTREF, {Variant(content)});
        return result.hr;
    }
    // A value that is not a string becomes an empty name. A failed Name call therefore shows up as
    // an expected name not being found, not as a bad read of the union.
    static std::string NameOf(const Variant& value) {
        return value.vt == VT_BSTR ? Utf8FromBstr(value.bstrVal) : std::string();
    }
};

TEST_F(LabelObjects, AProblemListsModelLabelsAndAPutCreatesTheMissingRecord) {
    ComPtr<IDispatch> problem = Open("Problems", CopyOf("parallel_plate"));
    ASSERT_TRUE(problem);
    ComPtr<IDispatch> data = Object(problem.Get(), "DataDoc");
    ASSERT_TRUE(data);
    // This collection is kept for the whole test. Its Count is 1 after the removal and 2 after the
    // put further down, which shows that it follows the document and is no snapshot.
    ComPtr<IDispatch> dataEdges = Object(data.Get(), "Labels", {Variant(std::int32_t{2})});
    ASSERT_EQ(test_support::Call(dataEdges.Get(), "Remove", {Variant(std::string("Ground"))}),
              S_OK);
    EXPECT_EQ(Get(dataEdges.Get(), "Count").lVal, 1);

    // The model still uses Ground: the problem lists it, without a record.
    ComPtr<IDispatch> edges = Object(problem.Get(), "Labels", {Variant(std::int32_t{2})});
    ASSERT_TRUE(edges);
    EXPECT_EQ(Get(edges.Get(), "Count").lVal, 2);
    ComPtr<IDispatch> ground = Object(edges.Get(), "Item", {Variant(std::string("Ground"))});
    ASSERT_TRUE(ground);
    ComPtr<IDispatch> content = Object(ground.Get(), "Content");
    ASSERT_TRUE(content);
    // Empty is how a script tells a label that is merely used by the model from one that has data.
    EXPECT_EQ(Get(content.Get(), "Empty").boolVal, VARIANT_TRUE);
    // A prescribed 0 is still a condition: setting it must make the content count as data,
    // although the number equals a default zero.
    ASSERT_EQ(Put(content.Get(), "DirichletValue", Variant(0.0)), S_OK);
    ASSERT_EQ(PutContent(ground.Get(), content.Get()), S_OK);
    EXPECT_EQ(Get(dataEdges.Get(), "Count").lVal, 2);
    // Content is fetched anew here, so the type comes from the record just created and not from
    // the object the test filled in.
    EXPECT_EQ(Get(Object(ground.Get(), "Content").Get(), "ConditionType").lVal, 1);

    // Count, Item and the enumeration agree in order and number.
    std::vector<std::string> byItem;
    // Item counts from 1, so the last valid index is Count itself. The same member also accepts a
    // name, as used for Ground above.
    for (std::int32_t i = 1; i <= Get(edges.Get(), "Count").lVal; ++i)
        byItem.push_back(NameOf(Get(Object(edges.Get(), "Item", {Variant(i)}).Get(), "Name")));
    // Two entries with both names found means each occurs exactly once: Ground, now known to both
    // the model and the data document, must not be listed twice.
    EXPECT_EQ(byItem.size(), 2u);
    EXPECT_NE(std::find(byItem.begin(), byItem.end(), "Ground"), byItem.end());
    EXPECT_NE(std::find(byItem.begin(), byItem.end(), "Plate"), byItem.end());
}

TEST_F(LabelObjects, ValuesPutByScriptAreSolvedAndSurviveTheDataFile) {
    const std::string path = CopyOf("parallel_plate");
    ComPtr<IDispatch> problem = Open("Problems", path);
    ASSERT_TRUE(problem);
    ComPtr<IDispatch> dielectric = LabelOf(problem.Get(), 3, "Dielectric");
    ComPtr<IDispatch> plate = LabelOf(problem.Get(), 2, "Plate");
    ASSERT_TRUE(dielectric && plate);

    ComPtr<IDispatch> block = Object(dielectric.Get(), "Content");
    // Both components get the same value, which keeps the dielectric isotropic. The profile
    // checked below is the same for any uniform permittivity, so it proves only the 50 V; the 3.0
    // is proved by the reading after the reopen.
    ASSERT_EQ(test_support::MemberResult(block.Get(), "PermittivityX", DISPATCH_PROPERTYPUT,
                                         {Variant(false), Variant(3.0)}),
              S_OK);
    ASSERT_EQ(test_support::MemberResult(block.Get(), "PermittivityY", DISPATCH_PROPERTYPUT,
                                         {Variant(false), Variant(3.0)}),
              S_OK);
    ASSERT_EQ(PutContent(dielectric.Get(), block.Get()), S_OK);
    ComPtr<IDispatch> edge = Object(plate.Get(), "Content");
    ASSERT_EQ(Put(edge.Get(), "DirichletValue", Variant(50.0)), S_OK);
    ASSERT_EQ(PutContent(plate.Get(), edge.Get()), S_OK);

    ComPtr<IDispatch> data = Object(problem.Get(), "DataDoc");
    // The puts went through the problem's labels, yet it is the data document that must now report
    // unsaved changes.
    EXPECT_EQ(Get(data.Get(), "Saved").boolVal, VARIANT_FALSE);
    // Saving here puts both changes into the data file, which the last part of the test depends
    // on.
    ASSERT_EQ(test_support::Call(data.Get(), "Save"), S_OK);
    ASSERT_EQ(test_support::Call(problem.Get(), "SolveProblem", {Variant(false)}), S_OK);

    // V = U y / d with U = 50 V at every node.
    const Examples::Example* example = Examples::FindExample("parallel_plate");
    ASSERT_NE(example, nullptr);
    const std::string folder = files.File("parallel_plate");
    const Examples::ExampleResults results = Examples::ReadLastLayer(*example, folder);
    // Without this check an empty result set would leave worst at 0 and pass.
    ASSERT_GT(results.nodes.size(), 100u);
    // Plate distance in metres. Halfway up, at y = 0.005, the expected potential is 50 * 0.005 /
    // 0.01 = 25 V.
    const double gap = 0.01;
    double worst = 0;
    for (const Examples::NodeResult& node : results.nodes)
        worst = std::max(worst, std::fabs(node.value - 50.0 * node.y / gap));
    EXPECT_LT(worst, 1e-3);

    // The saved file read again gives the same values.
    ASSERT_EQ(test_support::Call(problem.Get(), "Close", {Variant(false), Variant(std::string())}),
              S_OK);
    ComPtr<IDispatch> reopened = Open("Problems", path);
    ASSERT_TRUE(reopened);
    ComPtr<IDispatch> again = Object(LabelOf(reopened.Get(), 3, "Dielectric").Get(), "Content");
    ASSERT_TRUE(again);
    test_support::ScriptResult relative;
    test_support::Invoke(relative, again.Get(), "PermittivityX", DISPATCH_PROPERTYGET,
                         {Variant(false)});
    ASSERT_EQ(relative.hr, S_OK);
    // The permittivity needs a small tolerance for rounding on its way through the record, while
    // the 50 V below is compared exactly, since 50 has an exact binary form.
    EXPECT_NEAR(relative.value.dblVal, 3.0, 1e-6);
    EXPECT_EQ(
        Get(Object(LabelOf(reopened.Get(), 2, "Plate").Get(), "Content").Get(), "DirichletValue")
            .dblVal,
        50.0);
}

// Displacement is inversely proportional to Young's modulus, so a modulus that failed to reach the
// solver would miss the expected value by far more than the tolerance.
TEST_F(LabelObjects, AYoungModulusPutByScriptDoublesTheBoresDisplacement) {
    ComPtr<IDispatch> problem = Open("Problems", CopyOf("thick_cylinder"));
    ASSERT_TRUE(problem);
    ComPtr<IDispatch> steel = LabelOf(problem.Get(), 3, "Steel");
    ASSERT_TRUE(steel);
    ComPtr<IDispatch> block = Object(steel.Get(), "Content");
    ASSERT_EQ(Put(block.Get(), "YoungModulus", Variant(1e11)), S_OK);
    ASSERT_EQ(PutContent(steel.Get(), block.Get()), S_OK);
    ASSERT_EQ(test_support::Call(Object(problem.Get(), "DataDoc").Get(), "Save"), S_OK);
    ASSERT_EQ(test_support::Call(problem.Get(), "SolveProblem", {Variant(false)}), S_OK);

    // Lame, plane strain: u(a) = (1 + nu) p a^2 / (E (b^2 - a^2)) ((1 - 2 nu) a + b^2 / a).
    const double a = 0.1, b = 0.2, p = 100e6, nu = 0.3, e = 1e11;
    // In numbers: 1.3 * 1e8 * 0.01 / (1e11 * 0.03) = 4.3333e-4, times (0.4 * 0.1 + 0.04 / 0.1) =
    // 0.44, gives 1.9067e-4 m.
    const double expected =
        (1 + nu) * p * a * a / (e * (b * b - a * a)) * ((1 - 2 * nu) * a + b * b / a);
    // Checks the formula as typed here, apart from the solver, so that a slip in it is not
    // mistaken for a wrong field.
    EXPECT_NEAR(expected, 1.9067e-4, 1e-8);
    const Examples::Example* example = Examples::FindExample("thick_cylinder");
    ASSERT_NE(example, nullptr);
    const Examples::ExampleResults results =
        Examples::ReadLastLayer(*example, files.File("thick_cylinder"));
    // Searches for the node nearest to (a, 0), a point on the bore. The null start makes the first
    // node the initial candidate, and an empty result set is caught by the assertion after the
    // loop.
    const Examples::NodeResult* bore = nullptr;
    for (const Examples::NodeResult& node : results.nodes)
        if (bore == nullptr || std::hypot(node.x - a, node.y) < std::hypot(bore->x - a, bore->y))
            bore = &node;
    ASSERT_NE(bore, nullptr);
    // The nearest node must really lie at that point; a neighbour would have a different
    // displacement and make the comparison meaningless.
    EXPECT_LT(std::hypot(bore->x - a, bore->y), 1e-6);
    // On the x axis the radial direction is x, so this component is u(a) itself. The 0.5 % margin,
    // about 9.5e-7 m, leaves room for the discretisation error.
    EXPECT_NEAR(bore->displacement.x, expected, 0.005 * expected);
}

TEST_F(LabelObjects, AConvectionSetByScriptGivesTheSlabsHeatFlow) {
    ComPtr<IDispatch> problem = Open("Problems", CopyOf("heat_slab"));
    ASSERT_TRUE(problem);
    ComPtr<IDispatch> cooled = LabelOf(problem.Get(), 2, "Cooled");
    ASSERT_TRUE(cooled);
    ComPtr<IDispatch> edge = Object(cooled.Get(), "Content");
    // The coefficient comes before the ambient temperature: 1000 and 20 are the h and ambient of
    // the formula below.
    ASSERT_EQ(test_support::Call(edge.Get(), "SetConvectionValues",
                                 {Variant(true), Variant(1000.0), Variant(20.0)}),
              S_OK);
    ASSERT_EQ(PutContent(cooled.Get(), edge.Get()), S_OK);
    ASSERT_EQ(test_support::Call(Object(problem.Get(), "DataDoc").Get(), "Save"), S_OK);
    ASSERT_EQ(test_support::Call(problem.Get(), "SolveProblem", {Variant(false)}), S_OK);

    // One-dimensional slab: T(0) = 100, k = 50, L = 0.1, h = 1000, 20 ambient.
    const double t0 = 100, k = 50, length = 0.1, h = 1000, ambient = 20;
    // Conduction and convection act as resistances in series: 0.1 / 50 + 1 / 1000 = 0.003, and 80
    // / 0.003 = 26666.7 W/m^2. All the constants are doubles, so 1 / h is not an integer division.
    const double q = (t0 - ambient) / (length / k + 1 / h);
    EXPECT_NEAR(q, 26666.7, 0.1);
    // The cooled face seen from the fluid: 20 + 26.67 = 46.67. From the hot side, 100 - 26666.7 *
    // 0.1 / 50 gives the same.
    EXPECT_NEAR(ambient + q / h, 46.67, 0.01);
    const Examples::Example* example = Examples::FindExample("heat_slab");
    ASSERT_NE(example, nullptr);
    const Examples::ExampleResults results =
        Examples::ReadLastLayer(*example, files.File("heat_slab"));
    // Guards the maximum below against passing on too few nodes or none.
    ASSERT_GT(results.nodes.size(), 50u);
    double worst = 0;
    for (const Examples::NodeResult& node : results.nodes)
        worst = std::max(worst, std::fabs(node.value - (t0 - q * node.x / k)));
    // The exact profile is linear in x, which is why the bound can be so much tighter than in the
    // cylinder test.
    EXPECT_LT(worst, 1e-3);
}

TEST_F(LabelObjects, TheIronSlabsCurveReadAndPutBackSolvesAsBefore) {
    ComPtr<IDispatch> problem = Open("Problems", CopyOf("iron_slab"));
    ASSERT_TRUE(problem);
    ComPtr<IDispatch> iron = LabelOf(problem.Get(), 3, "Iron");
    ASSERT_TRUE(iron);
    ComPtr<IDispatch> block = Object(iron.Get(), "Content");
    EXPECT_EQ(Get(block.Get(), "Nonlinear").boolVal, VARIANT_TRUE);
    ComPtr<IDispatch> curve = Object(block.Get(), "Spline");
    ASSERT_TRUE(curve);
    // Each point lies on H = a B + k B^3.
    const double a = 1 / (1000 * 1.2566370614359173e-6), k = 500;
    // X of a point is B and Y is H. With a about 795.77, the point at B = 1 should have H near
    // 1295.77.
    const std::int32_t count = Get(curve.Get(), "Count").lVal;
    ASSERT_GE(count, 2);
    for (std::int32_t i = 1; i <= count; ++i) {
        ComPtr<IDispatch> point = Object(curve.Get(), "Item", {Variant(i)});
        const double b = Get(point.Get(), "X").dblVal, h = Get(point.Get(), "Y").dblVal;
        // The added 1 keeps a usable absolute tolerance where H is close to zero; for larger H the
        // tolerance grows in proportion.
        EXPECT_NEAR(h, a * b + k * b * b * b, 1e-6 * (1 + a * b + k * b * b * b)) << i;
    }
    test_support::ScriptResult put;
    // The curve object read above is given back to the same block unchanged, so a conversion loss
    // in either direction would show in the solve.
    test_support::Invoke(put, block.Get(), "Spline", DISPATCH_PROPERTYPUTREF,
                         {Variant(curve.Get())});
    ASSERT_EQ(put.hr, S_OK);
    ASSERT_EQ(PutContent(iron.Get(), block.Get()), S_OK);
    ASSERT_EQ(test_support::Call(Object(problem.Get(), "DataDoc").Get(), "Save"), S_OK);
    ASSERT_EQ(test_support::Call(problem.Get(), "SolveProblem", {Variant(false)}), S_OK);

    const Examples::Example* example = Examples::FindExample("iron_slab");
    ASSERT_NE(example, nullptr);
    const Examples::ExampleResults results =
        Examples::ReadLastLayer(*example, files.File("iron_slab"));
    // Only the distance in y counts, and the first of several equally near nodes is kept.
    const Examples::NodeResult* middle = nullptr;
    for (const Examples::NodeResult& node : results.nodes)
        if (middle == nullptr || std::fabs(node.y - 0.05) < std::fabs(middle->y - 0.05))
            middle = &node;
    ASSERT_NE(middle, nullptr);
    EXPECT_NEAR(middle->y, 0.05, 1e-6);
    // The margin is 0.05 %, about 2.5e-5.
    EXPECT_NEAR(middle->value, 0.049560, 0.0005 * 0.049560);
}

TEST_F(LabelObjects, StressEdgeDisplacementsCrossInTheProblemsLengthUnit) {
    ComPtr<IDispatch> problem = Open("Problems", CopyOf("thick_cylinder"));
    ASSERT_TRUE(problem);
    ASSERT_EQ(Put(problem.Get(), "LengthUnits", Variant(std::int32_t{1})), S_OK);  // mm
    ComPtr<IDispatch> viaProblem = LabelOf(problem.Get(), 2, "SymmetryX");
    ASSERT_TRUE(viaProblem);
    ComPtr<IDispatch> edge = Object(viaProblem.Get(), "Content");
    ASSERT_EQ(Put(edge.Get(), "DisplacementX", Variant(1.0)), S_OK);
    ASSERT_EQ(PutContent(viaProblem.Get(), edge.Get()), S_OK);
    // Read back through the problem, the value is converted from metres to millimetres again, so
    // it is compared with a tolerance.
    EXPECT_NEAR(Get(Object(viaProblem.Get(), "Content").Get(), "DisplacementX").dblVal, 1.0, 1e-6);

    // The data document's own labels have no problem: metres, as stored.
    ComPtr<IDispatch> viaData = LabelOf(Object(problem.Get(), "DataDoc").Get(), 2, "SymmetryX");
    ASSERT_TRUE(viaData);
    // The expected value is the float 0.001f widened to double, which differs from the double
    // 0.001. Exact equality thus shows both the conversion of 1 mm and the single precision of the
    // record.
    EXPECT_EQ(Get(Object(viaData.Get(), "Content").Get(), "DisplacementX").dblVal,
              static_cast<double>(0.001f));
}

// Every label of every shipped example: its content put back unchanged keeps
// the record's bytes, and a new data document that a client fills by
// AddCopy of each label saves to the same bytes as the example's file.
TEST_F(LabelObjects, EveryExampleLabelSurvivesContentAndCopyByteForByte) {
    for (const Examples::Example& example : Examples::AllExamples()) {
        SCOPED_TRACE(example.name);
        const std::string folder = files.File(std::string("all/") + example.name);
        // Each example gets a folder of its own, so files of different examples cannot mix.
        CopyOf(example.name, std::string("all/") + example.name);
        auto source = CreateDataDocument(example.kind, true);
        ASSERT_TRUE(source);
        // Auto-delete is switched off on both documents because this test keeps using them through
        // its own pointers.
        source->m_bAutoDelete = false;
        ASSERT_TRUE(source->OnOpenDocument(example.DataPath(folder)));
        auto copy = CreateDataDocument(example.kind, true);
        copy->m_bAutoDelete = false;
        ComPtr<Corvane::IDataDoc> from, to;
        ASSERT_EQ(Automation::GetDocumentObject(*source, from.Receive()), S_OK);
        ASSERT_EQ(Automation::GetDocumentObject(*copy, to.Receive()), S_OK);
        for (std::int32_t kind = 1; kind <= 3; ++kind) {
            SCOPED_TRACE(kind);
            ComPtr<Corvane::Labels> labels, into;
            ASSERT_EQ(from->get_Labels(kind, labels.Receive()), S_OK);
            ASSERT_EQ(to->get_Labels(kind, into.Receive()), S_OK);
            std::int32_t count = 0;
            ASSERT_EQ(labels->get_Count(&count), S_OK);
            for (std::int32_t i = 1; i <= count; ++i) {
                ComPtr<Corvane::Label> label;
                ASSERT_EQ(labels->get_Item(Variant(i), label.Receive()), S_OK);
                BStr name;
                ASSERT_EQ(label->get_Name(name.Receive()), S_OK);
                SCOPED_TRACE(name.ToUtf8());
                // The document numbers its lists the other way round: collections 1, 2 and 3 are
                // lists 2, 1 and 0. The body is copied, since a reference could change along with
                // the record during the put.
                const LabelBody before = source->FindLabel(name.ToUtf8(), 3 - kind)->body;
                ComPtr<IDispatch> content;
                ASSERT_EQ(label->get_Content(content.Receive()), S_OK);
                ASSERT_TRUE(content);
                ASSERT_EQ(label->put_Content(content.Get()), S_OK);
                // The label is looked up again, so no pointer from before the put is relied on.
                EXPECT_EQ(source->FindLabel(name.ToUtf8(), 3 - kind)->body, before);
                ComPtr<Corvane::Label> copied;
                // Copies are added in the order in which the source lists its labels; the
                // comparison of whole files below is sensitive to the order of records.
                ASSERT_EQ(into->AddCopy(label.Get(), copied.Receive()), S_OK);
            }
        }
        const std::string again = folder + "/copy" + Examples::DataExtension(example.kind);
        ASSERT_TRUE(copy->OnSaveDocument(again));
        // The header's time stamp (after the 6-byte signature) is the time of
        // the save; everything else is the same.
        std::vector<char> saved = ReadAll(again), shipped = ReadAll(example.DataPath(folder));
        // Sizes are compared first, so the length check that follows covers both buffers before
        // bytes 6 to 9 are overwritten in each.
        ASSERT_EQ(saved.size(), shipped.size());
        ASSERT_GE(saved.size(), 10u);
        std::fill(saved.begin() + 6, saved.begin() + 10, 0);
        std::fill(shipped.begin() + 6, shipped.begin() + 10, 0);
        EXPECT_EQ(saved, shipped);
    }
}

TEST_F(LabelObjects, ACreatableDataDocObjectMakesItsDocumentOnce) {
    // Answers a new object that has no document yet, made through the class factory as a COM
    // client would get it. EXPECT is used inside because a fatal ASSERT cannot return from a
    // lambda that yields a value.
    auto fresh = [] {
        ComPtr<Corvane::IDataDoc> object;
        auto factory =
            ComObject<Automation::DocumentClassFactory<Automation::CDataDocThunk>>::Create();
        EXPECT_EQ(factory->CreateInstance(nullptr, Corvane::IDataDoc::kIid,
                                          reinterpret_cast<void**>(object.Receive())),
                  S_OK);
        return object;
    };
    struct Row {
        const char* name;
        std::int32_t kind;
        HRESULT code;
    };
    // Each refused kind gets a fresh object, so that no result depends on an earlier attempt.
    for (const Row& row : {Row{"not a data kind", 5, CustomErrorResult(10034)},
                           Row{"a problem", 0, CustomErrorResult(10034)},
                           Row{"unsettled", 10, CustomErrorResult(10034)}}) {
        SCOPED_TRACE(row.name);
        ComPtr<Corvane::IDataDoc> object = fresh();
        EXPECT_EQ(object->CreateDocument(row.kind), row.code);
    }
    ComPtr<Corvane::IDataDoc> object = fresh();
    ASSERT_EQ(object->CreateDocument(2), S_OK);
    // Starting from -1 exposes a get_Type that succeeds without writing its result.
    std::int32_t type = -1;
    ASSERT_EQ(object->get_Type(&type), S_OK);
    EXPECT_EQ(type, 2);
    ComPtr<Corvane::Labels> blocks;
    ASSERT_EQ(object->get_Labels(3, blocks.Receive()), S_OK);
    ComPtr<Corvane::Label> added;
    ASSERT_EQ(blocks->Add(added.Receive()), S_OK);
    ComPtr<Corvane::IDataDoc> owner;
    ASSERT_EQ(added->get_DataDoc(owner.Receive()), S_OK);
    // Two interface pointers to one COM object may differ, so the identities are compared instead
    // of the pointers.
    EXPECT_EQ(Identity(owner.As<IDispatch>().Get()), Identity(object.As<IDispatch>().Get()));
    // A second call is refused with its own code, 10033, even for a kind that is valid: the
    // existing document is not replaced.
    EXPECT_EQ(object->CreateDocument(3), CustomErrorResult(10033));
    ASSERT_EQ(object->Close(VARIANT_FALSE, nullptr), S_OK);
}

}  // namespace label_objects_test
