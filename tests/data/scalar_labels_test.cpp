/*
 * Checks how the raw bytes of a label body become a block or edge view, and which bodies are
 * refused. Each test walks a table: a row builds its body item by item, ScalarLabel wraps it in a
 * label, and the decoder for blocks or edges reads it under the row's problem kind. The same item
 * code can be valid for one kind and refused for another, so kind and body belong together in a
 * row. Bad label contents surface as CArchiveException, an unsupported block kind as
 * std::invalid_argument. The tests share no state and can run in any order.
 */
#include "data/scalar_labels.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "data/label_body.h"
#include "platform/exceptions.h"
#include "tests/data/label_test_bytes.h"

namespace {

using LabelTestBytes::Bytes;
using LabelTestBytes::P;

// The fixed name "L" matters: the refusal test expects it quoted in the exception's file name.
// List 0 stands for area labels and 1 for edge labels.
DataEditor::Item ScalarLabel(int list, const Bytes& body) {
    DataEditor::Item label;
    label.list = list;
    label.name = "L";
    label.body = body.v;
    return label;
}

// What a block row must give; the view's other fields keep their defaults.
struct ScalarBlockRow {
    const char* name;
    int kind;
    Bytes body;
    // Material follows the first tensor component: the pair {0, 50} gives false although y is
    // still read as 50.
    bool material, polar;
    // Expected tensor after conversion, not the stored pair. Current flow stores resistivities, so
    // 0.5 becomes 1 / 0.5 = 2, while a resistivity of 0 gives 0 instead of a division by zero.
    float x, y;
    // A source can be present with the value 0: item 60 holding 0 still sets source and
    // totalCurrent. Item 65 with kind word 4 and value 0 sets none of the three.
    bool source, totalCurrent, serial;
    // The older item 30 holds one number, 450, which comes out as specific heat 450 and density 1,
    // so their product is still 450.
    float specificHeat, density, conductivity;
};

TEST(ScalarLabels, BlockViewTakesEachKindsRecordAndItsOlderCodes) {
    const ScalarBlockRow rows[] = {
        {"electrostatics: polar pair and charge density", 0,
         Bytes().item(1, P().floats({2e-11f, 3e-11f})).item(20, P().f32(5e-6f)), true, true, 2e-11f,
         3e-11f, true, false, false, 0, 0, 0},
        {"magnetics: the older total-current item has no kind word", 7,
         Bytes().item(0, P().floats({1e6f, 1e6f})).item(60, P().f32(0)).item(50, P().f32(3)), true,
         false, 1e6f, 1e6f, true, true, false, 0, 0, 3},
        {"magnetics: kind word of total current and serial conductors", 1,
         Bytes().item(0, P().floats({1e6f, 1e6f})).item(65, P().u16(3).f32(10)), true, false, 1e6f,
         1e6f, true, true, true, 0, 0, 0},
        {"magnetics: a zero source without options is no source", 1,
         Bytes().item(0, P().floats({1e6f, 1e6f})).item(65, P().u16(4).f32(0)), true, false, 1e6f,
         1e6f, false, false, false, 0, 0, 0},
        {"heat: the older capacity item is the specific heat with density 1", 3,
         Bytes().item(0, P().floats({50, 50})).item(30, P().f32(450)), true, false, 50, 50, false,
         false, false, 450, 1, 0},
        {"heat: specific heat and density", 3,
         Bytes().item(0, P().floats({50, 50})).item(31, P().f32(7800)).item(32, P().f32(450)), true,
         false, 50, 50, false, false, false, 450, 7800, 0},
        {"heat: a zero first conductivity is no material", 2, Bytes().item(0, P().floats({0, 50})),
         false, false, 0, 50, false, false, false, 0, 0, 0},
        {"current flow: the conductivities of the resistivities", 5,
         Bytes().item(1, P().floats({0.5f, 0.0f})), true, true, 2.0f, 0.0f, false, false, false, 0,
         0, 0},
    };
    for (const ScalarBlockRow& row : rows) {
        SCOPED_TRACE(row.name);
        const ScalarBlockLabel block = DecodeScalarBlock(row.kind, ScalarLabel(0, row.body));
        EXPECT_EQ(block.material, row.material);
        EXPECT_EQ(block.polar, row.polar);
        // Exact comparison works here because values are taken over as stored floats, and the one
        // computed reciprocal, 2, is exact in binary.
        EXPECT_EQ(block.tensor[0], row.x);
        EXPECT_EQ(block.tensor[1], row.y);
        // No row stores a curve, so this is the same for the whole table and needs no column.
        EXPECT_FALSE(block.curve);
        EXPECT_EQ(block.source, row.source);
        EXPECT_EQ(block.totalCurrent, row.totalCurrent);
        EXPECT_EQ(block.serial, row.serial);
        EXPECT_EQ(block.specificHeat, row.specificHeat);
        EXPECT_EQ(block.density, row.density);
        EXPECT_EQ(block.conductivity, row.conductivity);
    }
}

// Separate flags instead of one condition, because a heat edge can carry flux, convection and
// radiation at once. An odd periodic edge sets both periodic and odd.
struct ScalarEdgeRow {
    const char* name;
    int kind;
    Bytes body;
    bool prescribed, surfaceSource, convection, radiation, floating, periodic, odd;
};

TEST(ScalarLabels, EdgeViewTakesEachKindsRecord) {
    // Outside heat, a later condition replaces an earlier one: item 100 followed by 110 leaves
    // only surfaceSource set. In heat, items 110, 121 and 130 add up. The older item 120 with {20,
    // 10, 0} gives convection, and its zero third number leaves radiation off.
    const ScalarEdgeRow rows[] = {
        {"potential", 0, Bytes().item(100, P().floats({1, 0, 0})), true, false, false, false, false,
         false, false},
        {"the last condition of an edge decides", 1,
         Bytes().item(100, P().floats({1, 0, 0})).item(110, P().f32(2)), false, true, false, false,
         false, false, false},
        {"floating", 5, Bytes().item(140, P()), false, false, false, false, true, false, false},
        {"odd periodic", 7, Bytes().item(181, P()), false, false, false, false, false, true, true},
        {"heat: flux, convection and radiation together", 2,
         Bytes()
             .item(110, P().f32(2))
             .item(121, P().floats({20, 5}))
             .item(130, P().floats({300, 4e-8f})),
         false, true, true, true, false, false, false},
        {"heat: the older combined item without radiation", 3,
         Bytes().item(120, P().floats({20, 10, 0})), false, false, true, false, false, false,
         false},
    };
    for (const ScalarEdgeRow& row : rows) {
        SCOPED_TRACE(row.name);
        const ScalarEdgeLabel edge = DecodeScalarEdge(row.kind, ScalarLabel(1, row.body));
        EXPECT_EQ(edge.prescribed, row.prescribed);
        EXPECT_EQ(edge.surfaceSource, row.surfaceSource);
        EXPECT_EQ(edge.convection, row.convection);
        EXPECT_EQ(edge.radiation, row.radiation);
        EXPECT_EQ(edge.floating, row.floating);
        EXPECT_EQ(edge.periodic, row.periodic);
        EXPECT_EQ(edge.oddPeriodic, row.odd);
    }
}

TEST(ScalarLabels, ItemsNoKindCanTakeAreRefusedNamingTheLabel) {
    struct Row {
        const char* name;
        int kind;
        int list;
        Bytes body;
        // A fragment expected somewhere in the exception's text, enough to tell which check
        // refused the body.
        const char* detail;
    } rows[] = {
        {"a formula where a permittivity is stored", 0, 0,
         Bytes().item(0 | LabelTestBytes::kFormula, P().text("1e-11")), "a formula where numbers"},
        {"a curve where a permittivity is stored", 0, 0,
         Bytes().item(0x4000, P().floats({1, 1, 0, 0, 0, 0})), "a curve where numbers"},
        {"a formula where a density is stored", 3, 0,
         Bytes().item(0, P().floats({1, 1})).item(31 | LabelTestBytes::kFormula, P().text("7800")),
         "a formula where numbers"},
        {"a negative resistivity", 5, 0, Bytes().item(0, P().floats({-0.5f, 0.5f})),
         "resistivity in X"},
        {"a magnet of one number", 1, 0,
         Bytes().item(0, P().floats({1, 1})).item(40, P().f32(1000)), "item 40"},
        {"an older combined item of two numbers", 2, 1, Bytes().item(120, P().floats({20, 10})),
         "item 120"},
        {"a magnet in an electrostatic block", 0, 0,
         Bytes().item(0, P().floats({1e-11f, 1e-11f})).item(40, P().floats({1000, 0})),
         "code 40 is not an item of an electrostatic block label"},
        {"convection on an electrostatic edge", 0, 1, Bytes().item(121, P().floats({20, 5})),
         "code 121 is not an item of an electrostatic, magnetic or current-flow edge label"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            // The row's list selects both the decoder and the list stored in the label, so the two
            // always agree.
            if (row.list == 0)
                DecodeScalarBlock(row.kind, ScalarLabel(0, row.body));
            else
                DecodeScalarEdge(row.kind, ScalarLabel(1, row.body));
            // Reached only if the decoder returned normally. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            // The exception's file name field carries the label's description, which tells the
            // user which label to look for.
            EXPECT_EQ(e.m_strFileName, row.list == 0 ? "area label \"L\"" : "edge label \"L\"");
            EXPECT_NE(std::string(e.what()).find(row.detail), std::string::npos) << e.what();
        }
    }
    // Stress and AC labels have no scalar view: asking for one is a mistake
    // of the caller, not of the label.
    for (int kind : {4, 6, 8, 9})
        EXPECT_THROW(DecodeScalarBlock(kind, ScalarLabel(0, Bytes())), std::invalid_argument)
            << kind;
}

}  // namespace
