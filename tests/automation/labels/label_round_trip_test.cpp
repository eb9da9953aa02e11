// Each member of each content kind put, the content put back, the data
// document written to its file form and read into a new document, and the
// same value read again from a new content (single precision where the body
// stores a float).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "automation/document_objects.h"
#include "automation/labels/labels.h"
#include "data/data_docs.h"
#include "data/label_kinds.h"
#include "platform/archive.h"
#include "platform/mem_file.h"
#include "tests/automation/automation_test_support.h"

namespace label_round_trip_test {

using namespace Automation;
using test_support::Invoke;
using test_support::ScriptResult;

// One property access by name. The contents are held only as IDispatch, so a single table can
// drive contents with different members.
struct Call {
    const char* member;
    // Arguments in written order: a flag, where the member takes one, comes before the value.
    // {relative, 3.0} puts 3 as a relative figure, while a get passes just the flag or nothing.
    std::vector<Variant> args;
};

// Walks from the document through its object, the label collection of the given kind and the label
// "L" to that label's content. It uses EXPECT_ checks because the ASSERT_ macros return without a
// value and so don't compile in a function that returns one; the caller tests the result for null
// instead.
ComPtr<IDispatch> ContentOfLabel(CDataDoc& doc, std::int32_t kind) {
    ComPtr<Corvane::IDataDoc> object;
    EXPECT_EQ(GetDocumentObject(doc, object.Receive()), S_OK);
    ComPtr<Corvane::Labels> labels;
    EXPECT_EQ(object->get_Labels(kind, labels.Receive()), S_OK);
    ComPtr<Corvane::Label> label;
    EXPECT_EQ(labels->get_Item(Variant(std::string("L")), label.Receive()), S_OK);
    // A failed lookup leaves the pointer empty. Returning null here avoids a call through it and
    // lets the caller's assertion stop the test.
    if (!label) return nullptr;
    ComPtr<IDispatch> content;
    EXPECT_EQ(label->get_Content(content.Receive()), S_OK);
    return content;
}

// Serializes the document into a memory file and loads a second document from it, so whatever the
// caller reads from the result has passed through the file form. problemKind must be the kind doc
// was created with, since the new document is made from it before loading.
std::unique_ptr<CDataDoc> Reread(CDataDoc& doc, int problemKind) {
    CMemFile out;
    {
        CArchive ar(&out, CArchive::store);
        doc.Serialize(ar);
        // The archive buffers its output, so it has to be closed before the memory file's contents
        // are taken; otherwise the tail of the data could be missing.
        ar.Close();
    }
    auto again = CreateDataDocument(problemKind, true);
    // The returned unique_ptr owns the document, so the document must not delete itself as well.
    again->m_bAutoDelete = false;
    CMemFile in;
    // The written data passes straight from one memory file to the other, so the load starts from
    // a fresh file object rather than from the end position left by the store.
    in.Attach(out.Detach());
    CArchive ar(&in, CArchive::load);
    again->Serialize(ar);
    ar.Close();
    return again;
}

TEST(LabelRoundTrip, EveryKindsMembersSurviveTheDataFile) {
    // Both set-up calls come once, ahead of the loop, because every row relies on document objects
    // and label kinds.
    InstallDocumentObjects();
    RegisterLabelKinds();
    // The flag argument of the permittivity and permeability members: false for a value relative
    // to the constant of free space, true for the absolute value.
    const Variant relative(false), absolute(true);
    struct Row {
        const char* name;
        int problemKind;
        std::int32_t labelKind;
        // Made in order on one content. The last put is the member under test; those before it
        // give the body the values it needs, as with an expansion put ahead of a temperature
        // difference.
        std::vector<Call> puts;
        Call read;
        // What the reread should give, as a double. Where a float can't hold the decimal exactly,
        // as with 0.3, the row rounds through float first; 7800 is exact in a float and stands as
        // it is.
        double expected;
    };
    // Label kind 3 is a block, 2 an edge and 1 a vertex. Some rows put in one form and read in the
    // other to cover the conversion: relative permittivity 3 is read as absolute, about 2.656e-11,
    // and an absolute 4 * 8.854e-12 is read as relative, about 4.
    const Row rows[] = {
        {"ES block permittivity",
         0,
         3,
         {{"PermittivityX", {relative, Variant(3.0)}}},
         {"PermittivityX", {absolute}},
         static_cast<double>(static_cast<float>(3 * 8.85418781762039e-12))},
        {"ES block charge",
         0,
         3,
         {{"PermittivityX", {relative, Variant(1.0)}}, {"LoadingValue", {Variant(2.5e-6)}}},
         {"LoadingValue", {}},
         static_cast<double>(2.5e-6f)},
        {"ES edge voltage",
         0,
         2,
         {{"DirichletValue", {Variant(50.0)}}},
         {"DirichletValue", {}},
         50},
        {"ES edge surface charge",
         0,
         2,
         {{"NeumannValue", {Variant(1e-6)}}},
         {"NeumannValue", {}},
         static_cast<double>(1e-6f)},
        {"ES vertex charge",
         0,
         1,
         {{"LoadingValue", {Variant(1e-9)}}},
         {"LoadingValue", {}},
         static_cast<double>(1e-9f)},
        {"MS block permeability",
         1,
         3,
         {{"PermeabilityX", {relative, Variant(1000.0)}}},
         {"PermeabilityX", {relative}},
         999.99999525},
        {"MS block conductivity",
         1,
         3,
         {{"PermeabilityX", {relative, Variant(1.0)}}, {"Conductivity", {Variant(5.8e7)}}},
         {"Conductivity", {}},
         static_cast<double>(5.8e7f)},
        {"MS block source",
         1,
         3,
         {{"PermeabilityX", {relative, Variant(1.0)}}, {"LoadingValue", {Variant(1e6)}}},
         {"LoadingValue", {}},
         1e6},
        {"MS edge potential",
         1,
         2,
         {{"DirichletValue", {Variant(0.01)}}},
         {"DirichletValue", {}},
         static_cast<double>(0.01f)},
        {"MS vertex current", 1, 1, {{"LoadingValue", {Variant(3.0)}}}, {"LoadingValue", {}}, 3},
        {"HT block conductivity",
         2,
         3,
         {{"ConductivityX", {Variant(50.0)}}},
         {"ConductivityX", {}},
         50},
        {"HT block density",
         2,
         3,
         {{"ConductivityX", {Variant(50.0)}}, {"VolumeDensity", {Variant(7800.0)}}},
         {"VolumeDensity", {}},
         7800},
        {"HT block specific heat",
         2,
         3,
         {{"ConductivityX", {Variant(50.0)}}, {"SpecificHeat", {Variant(460.0)}}},
         {"SpecificHeat", {}},
         460},
        {"HT block heat source",
         2,
         3,
         {{"ConductivityX", {Variant(50.0)}}, {"HeatSourceValue", {Variant(1e5)}}},
         {"HeatSourceValue", {}},
         1e5},
        {"HT edge temperature",
         2,
         2,
         {{"DirichletValue", {Variant(100.0)}}},
         {"DirichletValue", {}},
         100},
        {"HT edge heat flux",
         2,
         2,
         {{"NeumannValue", {Variant(-250.0)}}},
         {"NeumannValue", {}},
         -250},
        {"HT vertex source", 2, 1, {{"LoadingValue", {Variant(10.0)}}}, {"LoadingValue", {}}, 10},
        {"SA block modulus",
         4,
         3,
         {{"YoungModulus", {Variant(2e11)}}},
         {"YoungModulus", {}},
         static_cast<double>(2e11f)},
        {"SA block ratio",
         4,
         3,
         {{"YoungModulus", {Variant(2e11)}}, {"PoissonRatio", {Variant(0.3)}}},
         {"PoissonRatio", {}},
         static_cast<double>(0.3f)},
        {"SA block expansion",
         4,
         3,
         {{"YoungModulus", {Variant(2e11)}}, {"ThermalExpansion", {Variant(1.2e-5)}}},
         {"ThermalExpansion", {}},
         static_cast<double>(1.2e-5f)},
        {"SA block temperature difference",
         4,
         3,
         // The body keeps a temperature difference only with an expansion.
         {{"YoungModulus", {Variant(2e11)}},
          {"ThermalExpansion", {Variant(1.2e-5)}},
          {"TemperatureDifference", {Variant(50.0)}}},
         {"TemperatureDifference", {}},
         50},
        {"SA edge pressure", 4, 2, {{"PressureValue", {Variant(1e5)}}}, {"PressureValue", {}}, 1e5},
        {"SA edge displacement",
         4,
         2,
         {{"DisplacementX", {Variant(0.001)}}},
         {"DisplacementX", {}},
         static_cast<double>(0.001f)},
        {"SA vertex force",
         4,
         1,
         {{"ForceYValue", {Variant(-1000.0)}}},
         {"ForceYValue", {}},
         -1000},
        {"SA vertex displacement",
         4,
         1,
         {{"DisplacementY", {Variant(0.002)}}},
         {"DisplacementY", {}},
         static_cast<double>(0.002f)},
        {"CF block resistivity",
         5,
         3,
         {{"ResistivityX", {Variant(1.7e-8)}}},
         {"ResistivityX", {}},
         static_cast<double>(1.7e-8f)},
        {"CF edge voltage",
         5,
         2,
         {{"DirichletValue", {Variant(10.0)}}},
         {"DirichletValue", {}},
         10},
        {"CF vertex current", 5, 1, {{"LoadingValue", {Variant(2.0)}}}, {"LoadingValue", {}}, 2},
        {"HE block permeability",
         6,
         3,
         {{"PermeabilityX", {relative, Variant(1.0)}}},
         {"PermeabilityX", {relative}},
         1},
        {"HE block conductivity",
         6,
         3,
         {{"PermeabilityX", {relative, Variant(1.0)}}, {"Conductivity", {Variant(5.8e7)}}},
         {"Conductivity", {}},
         static_cast<double>(5.8e7f)},
        {"HE block phase",
         6,
         3,
         // ... and a source phase only with an amplitude.
         {{"PermeabilityX", {relative, Variant(1.0)}},
          {"LoadingValue", {Variant(1e6)}},
          {"PhaseValue", {Variant(30.0)}}},
         {"PhaseValue", {}},
         30},
        {"HE edge phase",
         6,
         2,
         {{"DirichletPhaseValue", {Variant(45.0)}}},
         {"DirichletPhaseValue", {}},
         45},
        {"HE vertex phase",
         6,
         1,
         {{"LoadingPhaseValue", {Variant(-90.0)}}},
         {"LoadingPhaseValue", {}},
         -90},
        {"EC block permittivity",
         8,
         3,
         {{"PermittivityX", {absolute, Variant(4 * 8.85418781762039e-12)}}},
         {"PermittivityX", {relative}},
         static_cast<double>(static_cast<float>(4 * 8.85418781762039e-12)) / 8.85418781762039e-12},
        {"EC block conductivity",
         8,
         3,
         {{"PermittivityX", {relative, Variant(1.0)}}, {"ConductivityX", {Variant(1e-3)}}},
         {"ConductivityX", {}},
         static_cast<double>(1e-3f)},
        {"EC edge phase",
         8,
         2,
         {{"NeumannPhaseValue", {Variant(10.0)}}},
         {"NeumannPhaseValue", {}},
         10},
        {"EC vertex voltage",
         8,
         1,
         {{"DirichletValue", {Variant(5.0)}}},
         {"DirichletValue", {}},
         5},
    };
    for (const Row& row : rows) {
        // Adds the row's name to any failure message. A failed ASSERT_ ends the whole test, so
        // later rows don't run; a failed EXPECT_NEAR lets them continue.
        SCOPED_TRACE(row.name);
        // Declared before the pointers to its automation objects, which are therefore released
        // before the document is destroyed.
        auto doc = CreateDataDocument(row.problemKind, true);
        doc->m_bAutoDelete = false;
        // The lists are indexed in the reverse order of the label kinds: block 3 gives list 0,
        // edge 2 gives 1 and vertex 1 gives 2. The label starts with an empty body, so the tested
        // value can come only from the puts.
        doc->GetLabelList(3 - row.labelKind)->Add("L", LabelBody{});
        ComPtr<Corvane::IDataDoc> object;
        ASSERT_EQ(GetDocumentObject(*doc, object.Receive()), S_OK);
        ComPtr<Corvane::Labels> labels;
        ASSERT_EQ(object->get_Labels(row.labelKind, labels.Receive()), S_OK);
        ComPtr<Corvane::Label> label;
        ASSERT_EQ(labels->get_Item(Variant(std::string("L")), label.Receive()), S_OK);
        ComPtr<IDispatch> content;
        ASSERT_EQ(label->get_Content(content.Receive()), S_OK);
        for (const Call& put : row.puts) {
            ScriptResult result;
            // Goes through late binding by member name, as a script would, so name lookup and
            // argument conversion are exercised too.
            Invoke(result, content.Get(), put.member, DISPATCH_PROPERTYPUT, put.args);
            ASSERT_EQ(result.hr, S_OK) << put.member << ": " << result.Description();
        }
        // Hands the edited content back to the label, and must come before the document is saved
        // for the puts to be part of the round trip.
        ASSERT_EQ(label->put_Content(content.Get()), S_OK);

        std::unique_ptr<CDataDoc> again = Reread(*doc, row.problemKind);
        // Fetched from the reloaded document, not from the content edited above, which would still
        // show its own values even if nothing had been saved.
        ComPtr<IDispatch> read = ContentOfLabel(*again, row.labelKind);
        ASSERT_TRUE(read);
        ScriptResult got;
        Invoke(got, read.Get(), row.read.member, DISPATCH_PROPERTYGET, row.read.args);
        ASSERT_EQ(got.hr, S_OK);
        // dblVal is one member of a union and is meaningful only when the type is VT_R8, so the
        // type is checked first. Values stored as floats are expected as doubles too.
        ASSERT_EQ(got.value.vt, VT_R8);
        // The tolerance is relative because the expected values run from about 1e-11 to 2e11: 50
        // allows 5e-6. One part in 1e7 is just above the rounding error of a float, about 6e-8.
        // The added 1e-300 keeps the tolerance above zero if a row expects 0.
        EXPECT_NEAR(got.value.dblVal, row.expected, 1e-7 * std::fabs(row.expected) + 1e-300);
    }
}

}  // namespace label_round_trip_test
