/*
 * Covers the block, edge and vertex label bodies of stress problems: their item bytes, what is
 * left out on writing, older item forms and comparison. The coordinate frame has no field of its
 * own in the bytes; item codes or a mark bit carry it, so several tests check that it survives a
 * round trip. A direction is either held, and then its displacement matters, or free, and then its
 * load does; Encode and Differs both follow that split. A failing Decode must leave its record
 * alone, and a failing Encode its output.
 */
#include "data/labels_stress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/exceptions.h"
#include "tests/data/label_test_bytes.h"

using LabelTestBytes::Bytes;
using LabelTestBytes::P;

namespace {

// Bit added to the code of a force item whose components are in the polar frame. Codes 162 and 232
// do not tell the frame without it.
constexpr int kMark = 0x1000;

// An isotropic block with its moduli set, so that Encode writes it. The shear modulus follows from
// the others: 2e11 / (2 * (1 + 0.3)) = 7.692308e10.
StressAreaBody SteelBlock() {
    StressAreaBody area;
    area.elasticity = ElasticityData{2e11f, 2e11f, 2e11f, 0.3f, 0.3f, 0.3f, 7.692308e10f};
    return area;
}

// The seven floats of an elasticity item in stored order: three moduli, three Poisson ratios, then
// the shear modulus.
Bytes Elasticity(const StressAreaBody& a) {
    const ElasticityData& e = a.elasticity;
    return P().floats({e.ex, e.ey, e.ez, e.nux, e.nuy, e.nuz, e.g});
}

}  // namespace

TEST(LabelsStressTest, DefaultsAreTheNewLabelRecords) {
    const StressAreaBody area;
    EXPECT_EQ(area.frame, 0);
    EXPECT_FALSE(area.elasticity.IsDefined());
    // Of each pair, the first code is the form with a mask word, which can hold formulas, and the
    // second is for plain numbers.
    EXPECT_EQ(area.thermalStrain.Code(), 61);
    EXPECT_EQ(area.thermalStrain.PlainCodeWord(), 60);
    EXPECT_EQ(area.bodyForce.Code(), 71);
    EXPECT_EQ(area.bodyForce.PlainCodeWord(), 70);
    EXPECT_FALSE(area.limits.IsSet());
    EXPECT_TRUE(area.thermalStrain.IsZeroIn(0));
    EXPECT_TRUE(area.bodyForce.IsZeroIn(0));

    const SAEdgeBody edge;
    EXPECT_EQ(edge.frame + edge.fixedX + edge.fixedY, 0);
    EXPECT_EQ(edge.pressure.Code(), 171);
    EXPECT_EQ(edge.pressure.PlainCodeWord(), 170);
    // The pair skips 161, as the vertex pair below skips 231. Both are older codes for a plain
    // force in the polar frame, which are read but come out as the full code with the mark.
    EXPECT_EQ(edge.force.Code(), 162);
    EXPECT_EQ(edge.force.PlainCodeWord(), 160);
    EXPECT_TRUE(edge.force.IsZeroIn(0));

    const SANodeBody node;
    EXPECT_EQ(node.frame + node.constrainedX + node.constrainedY, 0);
    EXPECT_EQ(node.springKX, 0.0f);
    EXPECT_EQ(node.force.Code(), 232);
    EXPECT_EQ(node.force.PlainCodeWord(), 230);
}

TEST(LabelsStressTest, BlockIsByteExact) {
    StressAreaBody area = SteelBlock();
    // The frame selects elasticity code 51 over 50, and no other item in this body carries it.
    area.frame = 1;
    // Item 60 puts these three coefficients ahead of its two sub-items, so its payload ends in 100
    // and an untouched 0.
    area.thermalStrain.Expansion() = {1.2e-5f, 1.2e-5f, 1.3e-5f};
    area.thermalStrain.SubItem(0).SetValue(100);
    // Just the second component is set, yet item 70 has six floats: two components, then four
    // linear terms that are written as zero.
    area.bodyForce.SubItem(1).SetValue(-76518);
    area.limits.value = {250e6f, 250e6f, 100e6f, 300e6f, 300e6f, 90e6f};
    LabelBody body;
    area.Encode(body);

    const Bytes expected =
        Bytes{}
            .item(51, Elasticity(area))
            .item(60, P().floats({1.2e-5f, 1.2e-5f, 1.3e-5f, 100, 0}))
            .item(70, P().floats({0, -76518, 0, 0, 0, 0}))
            .item(91, P().floats({250e6f, 250e6f, 100e6f, 300e6f, 300e6f, 90e6f}));
    EXPECT_EQ(body, expected.v);
    EXPECT_EQ(body[0], 30);  // L = 28 + 2

    StressAreaBody back;
    back.Decode(body);
    EXPECT_EQ(back.frame, 1);
    EXPECT_EQ(back.elasticity.g, 7.692308e10f);
    EXPECT_EQ(back.thermalStrain.Expansion()[2], 1.3e-5f);
    EXPECT_EQ(back.thermalStrain.SubItem(0).PlainValue(), 100.0f);
    EXPECT_EQ(back.bodyForce.SubItem(1).PlainValue(), -76518.0f);
    EXPECT_EQ(back.limits.value[5], 90e6f);
    EXPECT_FALSE(back.Differs(area));
}

TEST(LabelsStressTest, BlockFormulasAndLinearTerms) {
    StressAreaBody area = SteelBlock();
    area.thermalStrain.Expansion() = {1e-5f, 1e-5f, 1e-5f};
    // The mask has two bits per sub-item, the lower for a curve and the upper for a formula, so a
    // formula in sub-item 0 gives 0x0002. In item 61 the coefficients stand between the mask and
    // the sub-items; the second sub-item has no formula and is written as a float.
    area.thermalStrain.SubItem(0).SetFormulaText("100*t");
    area.bodyForce.SubItem(0).SetFormulaText("x");
    LabelBody body;
    area.Encode(body);
    const Bytes expected =
        Bytes{}
            .item(50, Elasticity(area))
            .item(61, P().u16(0x0002).floats({1e-5f, 1e-5f, 1e-5f}).text("100*t").f32(0))
            .item(71, P().u16(0x0002).text("x").f32(0).floats({0, 0, 0, 0}));
    EXPECT_EQ(body, expected.v);
    StressAreaBody back;
    back.Decode(body);
    EXPECT_EQ(back.thermalStrain.SubItem(0).FormulaText(), "100*t");
    EXPECT_EQ(back.bodyForce.SubItem(0).FormulaText(), "x");
    EXPECT_FALSE(back.bodyForce.SubItem(1).HasFormula());
    EXPECT_FALSE(back.Differs(area));

    // Linear terms on file become the components' formulas.
    StressAreaBody linear;
    // Two constants, then two x terms, then two y terms, one per component. The first component
    // takes 1, 2 and 3, which gives 1+2*x+3*y; the second takes 5 with zero terms and stays a
    // plain number.
    linear.Decode(Bytes{}.item(70, P().floats({1, 5}).floats({2, 0, 3, 0})).v);
    EXPECT_EQ(linear.bodyForce.SubItem(0).FormulaText(), "1+2*x+3*y");
    EXPECT_FALSE(linear.bodyForce.SubItem(1).HasFormula());
    EXPECT_EQ(linear.bodyForce.SubItem(1).PlainValue(), 5.0f);
}

TEST(LabelsStressTest, BlockWithoutModuliOrStrainIsNotWritten) {
    StressAreaBody area = SteelBlock();
    // One missing modulus is enough to leave the elasticity undefined, and then the limits are not
    // written either.
    area.elasticity.ez = 0;
    area.limits.value[0] = 1;
    LabelBody body;
    area.Encode(body);
    EXPECT_TRUE(body.empty());

    // Zero expansion coefficients: the strain is not written, even with a
    // temperature difference formula.
    area = SteelBlock();
    area.thermalStrain.SubItem(0).SetFormulaText("t");
    area.Encode(body);
    EXPECT_EQ(body, Bytes{}.item(50, Elasticity(area)).v);
}

TEST(LabelsStressTest, LegacyBlockItems) {
    const StressAreaBody steel = SteelBlock();
    StressAreaBody area;
    // Item 1 holds the same seven floats as item 50 and is read with frame 0. Item 90 has two
    // limits where item 91 has six: each one fills the first two places of its triple and the
    // third becomes 0, so {100, 80} turns into {100, 100, 0, 80, 80, 0}.
    area.Decode(Bytes{}.item(1, Elasticity(steel)).item(90, P().floats({100, 80})).v);
    EXPECT_EQ(area.frame, 0);
    EXPECT_FALSE(area.elasticity.Differs(steel.elasticity));
    // A named array, because the commas of a braced list would split the arguments of EXPECT_EQ.
    const std::array<float, 6> limits = {100, 100, 0, 80, 80, 0};
    EXPECT_EQ(area.limits.value, limits);
    LabelBody body;
    area.Encode(body);
    EXPECT_EQ(body,
              Bytes{}.item(50, Elasticity(steel)).item(91, P().floats({100, 100, 0, 80, 80, 0})).v);
}

TEST(LabelsStressTest, EdgeBodies) {
    struct Row {
        const char* name;
        std::function<void(SAEdgeBody&)> fill;
        Bytes expected;
        int frame;  // after decoding
    };
    // Codes 150 and 151 are the X and Y displacements, and 152 is X in the polar frame.
    // Displacements are written first, then the pressure, then the force.
    const Row rows[] = {
        {"fixed X, polar",
         [](SAEdgeBody& e) {
             e.frame = 1;
             e.fixedX = 1;
             e.displacementX = {0.001f, 0.5f, 0};
         },
         Bytes{}.item(152, P().floats({0.001f, 0.5f, 0})), 1},
        {"both fixed drop the pressure",
         [](SAEdgeBody& e) {
             e.fixedX = e.fixedY = 1;
             e.displacementY = {2, 0, 0};
             // Set so that its absence from the bytes means something: with both directions fixed
             // the pressure is left out, and Differs must ignore it as well.
             e.pressure.SetValue(1e5f);
         },
         Bytes{}.item(150, P().floats({0, 0, 0})).item(151, P().floats({2, 0, 0})), 0},
        {"pressure and plain force",
         [](SAEdgeBody& e) {
             // The pressure item has three floats, of which SetValue fills the first; the other
             // two stay 0.
             e.pressure.SetValue(1e5f);
             e.force.SubItem(0).SetValue(3);
         },
         Bytes{}.item(170, P().floats({1e5f, 0, 0})).item(160, P().floats({3, 0})), 0},
        {"force with a formula", [](SAEdgeBody& e) { e.force.SubItem(1).SetFormulaText("y"); },
         Bytes{}.item(162, P().u16(0x0008).f32(0).text("y")), 0},
        // The plain code can't carry the polar mark: a polar force is
        // written under its full code, so the frame survives.
        {"polar force alone",
         [](SAEdgeBody& e) {
             e.frame = 1;
             // No displacement item is present whose code could show the frame, so the force item
             // has to. Mask 0 says that both components are plain floats.
             e.force.SubItem(0).SetValue(3);
         },
         Bytes{}.item(162 | kMark, P().u16(0).floats({3, 0})), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SAEdgeBody edge;
        row.fill(edge);
        LabelBody body;
        edge.Encode(body);
        EXPECT_EQ(body, row.expected.v);
        SAEdgeBody back;
        back.Decode(body);
        EXPECT_EQ(back.frame, row.frame);
        EXPECT_EQ(back.fixedX, edge.fixedX);
        EXPECT_EQ(back.fixedY, edge.fixedY);
        EXPECT_FALSE(back.Differs(edge));
    }

    // Legacy 161: a plain force in the polar frame.
    SAEdgeBody legacy;
    // Item 161 implies the polar frame by its code. Written back, it gains the mark and a zero
    // mask under 162.
    legacy.Decode(Bytes{}.item(161, P().floats({4, 5})).v);
    EXPECT_EQ(legacy.frame, 1);
    EXPECT_EQ(legacy.force.SubItem(1).PlainValue(), 5.0f);
    LabelBody body;
    legacy.Encode(body);
    EXPECT_EQ(body, Bytes{}.item(162 | kMark, P().u16(0).floats({4, 5})).v);
}

TEST(LabelsStressTest, VertexBodies) {
    SANodeBody node;
    // The codes here are a base, plus 1 for Y, plus 2 for polar: X displacement is 220 + 2 = 222
    // and Y spring 240 + 1 + 2 = 243. In the Cartesian part further down, Y displacement is 221
    // and X spring 240. X is written before Y, each as a displacement or a spring, and the force
    // comes last.
    node.frame = 1;
    node.constrainedX = 1;
    node.displacementX = 0.25f;
    node.springKX = 1e6f;  // dropped: the direction is constrained
    node.springKY = 2e6f;
    node.springDY = 0.01f;
    node.force.SubItem(1).SetValue(-10);
    LabelBody body;
    node.Encode(body);
    const Bytes expected = Bytes{}
                               .item(222, P().f32(0.25f))
                               .item(243, P().floats({2e6f, 0.01f}))
                               .item(232 | kMark, P().u16(0).floats({0, -10}));
    EXPECT_EQ(body, expected.v);
    SANodeBody back;
    back.Decode(body);
    EXPECT_EQ(back.frame, 1);
    EXPECT_EQ(back.constrainedX, 1);
    // The dropped spring reads back as 0, and Differs still reports no change because a
    // constrained direction's spring is not compared.
    EXPECT_EQ(back.springKX, 0.0f);
    EXPECT_EQ(back.springDY, 0.01f);
    EXPECT_FALSE(back.Differs(node));

    // Cartesian: plain codes; legacy 231 sets the frame.
    SANodeBody cart;
    cart.constrainedY = 1;
    cart.displacementY = 3;
    cart.springKX = 5;
    cart.springDX = 6;
    cart.force.SubItem(0).SetValue(1);
    // The body still holds the polar bytes at this point; Encode replaces them.
    cart.Encode(body);
    EXPECT_EQ(body, Bytes{}
                        .item(240, P().floats({5, 6}))
                        .item(221, P().f32(3))
                        .item(230, P().floats({1, 0}))
                        .v);
    SANodeBody legacy;
    legacy.Decode(Bytes{}.item(231, P().floats({1, 2})).v);
    EXPECT_EQ(legacy.frame, 1);
    EXPECT_EQ(legacy.force.SubItem(0).PlainValue(), 1.0f);
}

TEST(LabelsStressTest, AnisotropyTests) {
    struct Row {
        const char* name;
        ElasticityData e;
        bool orthotropic;
    };
    // The comparison has a tolerance: 2.000001 against 2 still counts as equal. The shear modulus
    // must fit E / (2 * (1 + nu)); with E = 2 and nu = 0.25 that is 2 / 2.5 = 0.8, so 0.5 makes
    // the material orthotropic. An all-zero record is not orthotropic.
    const Row rows[] = {
        {"isotropic", {2, 2, 2, 0.25f, 0.25f, 0.25f, 0.8f}, false},
        {"isotropic to 5 digits", {2, 2.000001f, 2, 0.25f, 0.25f, 0.25f, 0.8f}, false},
        {"E_y differs", {2, 3, 2, 0.25f, 0.25f, 0.25f, 0.8f}, true},
        {"E_z differs", {2, 2, 3, 0.25f, 0.25f, 0.25f, 0.8f}, true},
        {"nu_z differs", {2, 2, 2, 0.25f, 0.25f, 0.3f, 0.8f}, true},
        {"G not E/(2(1+nu))", {2, 2, 2, 0.25f, 0.25f, 0.25f, 0.5f}, true},
        {"all zero", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.e.IsOrthotropic(), row.orthotropic);
    }

    StressLimits limits;
    // Symmetric limits have equal first and second entries in each triple; a third entry of 0.5,
    // tried next, already breaks the symmetry.
    limits.value = {1, 1, 0, 2, 2, 0};
    EXPECT_TRUE(limits.IsSymmetric());
    limits.value[2] = 0.5f;
    EXPECT_FALSE(limits.IsSymmetric());
    limits.value = {1, 1, 0, 2, 3, 0};
    EXPECT_FALSE(limits.IsSymmetric());
    // NaN compares unequal to everything, itself included, so the test must be written in a way
    // that makes such limits come out as not symmetric.
    limits.value = {std::numeric_limits<float>::quiet_NaN(), 1, 0, 2, 2, 0};
    EXPECT_FALSE(limits.IsSymmetric());

    StressAreaBody area;
    area.elasticity = {2, 2, 2, 0.25f, 0.25f, 0.25f, 0.8f};
    area.limits.value = {1, 1, 0, 1, 1, 0};
    EXPECT_FALSE(area.IsAnisotropic());
    // Elasticity and limits are isotropic here, so the unequal expansion coefficients 0, 1e-6, 0
    // decide the result.
    area.thermalStrain.Expansion()[1] = 1e-6f;
    EXPECT_TRUE(area.IsAnisotropic());

    // There is no tolerance in this one: -1e-30 counts as non-zero, while negative zero equals
    // zero in floating-point comparison.
    EXPECT_TRUE(IsNonZero(-1e-30f));
    EXPECT_FALSE(IsNonZero(-0.0f));
}

TEST(LabelsStressTest, Comparisons) {
    struct AreaRow {
        const char* name;
        std::function<void(StressAreaBody&)> change;
        bool differs;
    };
    // Differs is stricter than Encode about the strain. These blocks have zero expansion
    // coefficients, so Encode would leave the strain out, yet a change to one of its sub-items
    // still counts.
    const AreaRow areaRows[] = {
        {"identical", [](StressAreaBody&) {}, false},
        {"shear modulus", [](StressAreaBody& a) { a.elasticity.g = 1; }, true},
        {"frame", [](StressAreaBody& a) { a.frame = 1; }, true},
        {"expansion", [](StressAreaBody& a) { a.thermalStrain.Expansion()[2] = 1; }, true},
        {"unshown strain sub-item",
         [](StressAreaBody& a) { a.thermalStrain.SubItem(1).SetValue(1); }, true},
        {"body force", [](StressAreaBody& a) { a.bodyForce.SubItem(0).SetFormulaText("x"); }, true},
        {"limit", [](StressAreaBody& a) { a.limits.value[4] = 1; }, true},
    };
    for (const AreaRow& row : areaRows) {
        SCOPED_TRACE(row.name);
        const StressAreaBody original = SteelBlock();
        StressAreaBody changed = original;
        row.change(changed);
        EXPECT_EQ(changed.Differs(original), row.differs);
        EXPECT_EQ(original.Differs(changed), row.differs);
    }
    // Without moduli a block is written as nothing, so a different frame or limit on it makes no
    // difference.
    StressAreaBody u1;
    StressAreaBody u2;
    u1.frame = 1;
    u1.limits.value[0] = 3;
    EXPECT_FALSE(u1.Differs(u2));  // neither has its moduli

    struct EdgeRow {
        const char* name;
        int fixedX, fixedY;
        std::function<void(SAEdgeBody&)> change;
        bool differs;
    };
    // A fixed direction counts its displacement and ignores its force component; a free one does
    // the opposite. The pressure stops counting once both directions are fixed, just as Encode
    // then drops it.
    const EdgeRow edgeRows[] = {
        {"fixed X ignores the X force", 1, 0, [](SAEdgeBody& e) { e.force.SubItem(0).SetValue(9); },
         false},
        {"free Y counts the Y force", 1, 0, [](SAEdgeBody& e) { e.force.SubItem(1).SetValue(9); },
         true},
        {"both fixed ignore the pressure", 1, 1, [](SAEdgeBody& e) { e.pressure.SetValue(9); },
         false},
        {"free edge counts the pressure", 0, 0, [](SAEdgeBody& e) { e.pressure.SetValue(9); },
         true},
        {"free direction ignores its displacement", 0, 1,
         [](SAEdgeBody& e) { e.displacementX[0] = 9; }, false},
        {"fixed direction counts its displacement", 0, 1,
         [](SAEdgeBody& e) { e.displacementY[2] = 9; }, true},
        {"fixed flag", 0, 0, [](SAEdgeBody& e) { e.fixedY = 1; }, true},
    };
    for (const EdgeRow& row : edgeRows) {
        SCOPED_TRACE(row.name);
        SAEdgeBody original;
        // The flags are set before the copy is made, so both edges share them and the row's change
        // is the sole difference.
        original.fixedX = row.fixedX;
        original.fixedY = row.fixedY;
        SAEdgeBody changed = original;
        row.change(changed);
        EXPECT_EQ(changed.Differs(original), row.differs);
    }

    struct NodeRow {
        const char* name;
        int constrainedX;
        std::function<void(SANodeBody&)> change;
        bool differs;
    };
    // Vertices follow the same split: a constrained direction counts its displacement, a free one
    // its spring and force.
    const NodeRow nodeRows[] = {
        {"constrained X ignores its spring", 1, [](SANodeBody& n) { n.springKX = 4; }, false},
        {"constrained X ignores its force", 1,
         [](SANodeBody& n) { n.force.SubItem(0).SetValue(4); }, false},
        {"constrained X counts its displacement", 1, [](SANodeBody& n) { n.displacementX = 4; },
         true},
        {"free X counts its spring", 0, [](SANodeBody& n) { n.springDX = 4; }, true},
        {"free X ignores its displacement", 0, [](SANodeBody& n) { n.displacementX = 4; }, false},
        {"free Y counts its force", 1, [](SANodeBody& n) { n.force.SubItem(1).SetValue(4); }, true},
    };
    for (const NodeRow& row : nodeRows) {
        SCOPED_TRACE(row.name);
        SANodeBody original;
        original.constrainedX = row.constrainedX;
        SANodeBody changed = original;
        row.change(changed);
        EXPECT_EQ(changed.Differs(original), row.differs);
    }
}

TEST(LabelsStressTest, MalformedItemsAreRefused) {
    struct Row {
        const char* name;
        // Selects the record to decode into: 0 for a block, 1 for an edge, otherwise a vertex.
        int list;
        Bytes body;
    };
    // Short is measured against the full layout: item 50 gets six of seven floats, item 70 three
    // of six. Masks 1 and 4 announce a curve in sub-item 0 and 1, which body and vertex forces
    // refuse.
    const Row rows[] = {
        {"elasticity short", 0, Bytes{}.item(50, P().floats({1, 2, 3, 4, 5, 6}))},
        {"limits short", 0, Bytes{}.item(91, P().floats({1, 2, 3, 4, 5}))},
        {"legacy limits short", 0, Bytes{}.item(90, P().f32(1))},
        {"strain coefficients short", 0, Bytes{}.item(60, P().floats({1, 2}))},
        {"strain sub-item missing", 0, Bytes{}.item(60, P().floats({1, 2, 3, 4}))},
        {"strain formula unterminated", 0,
         Bytes{}.item(61, P().u16(2).floats({1, 2, 3}).raw({'t'}))},
        {"body force linear terms missing", 0, Bytes{}.item(70, P().floats({1, 2, 0}))},
        {"body force sub-item curve", 0, Bytes{}.item(71, P().u16(1).floats({1, 2}))},
        {"displacement short", 1, Bytes{}.item(150, P().floats({1, 2}))},
        {"force short", 1, Bytes{}.item(160, P().f32(1))},
        {"force mask short", 1, Bytes{}.item(162, P().u8(0))},
        {"pressure short", 1, Bytes{}.item(170, P().f32(1))},
        {"vertex displacement short", 2, Bytes{}.item(220, P().u16(0))},
        {"spring short", 2, Bytes{}.item(242, P().f32(1))},
        {"vertex force curve", 2, Bytes{}.item(232, P().u16(4).floats({1, 2}))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.list == 0) {
            // Compared with a fresh SteelBlock() afterwards, so a value stored before the throw
            // would show.
            StressAreaBody area = SteelBlock();
            EXPECT_THROW(area.Decode(row.body.v), CArchiveException);
            EXPECT_FALSE(area.Differs(SteelBlock()));
        } else if (row.list == 1) {
            SAEdgeBody edge;
            EXPECT_THROW(edge.Decode(row.body.v), CArchiveException);
            // A failed read may set neither the fixed flag nor the frame, even where the item's
            // code alone would imply one.
            EXPECT_EQ(edge.fixedX + edge.frame, 0);
        } else {
            SANodeBody node;
            EXPECT_THROW(node.Decode(row.body.v), CArchiveException);
            EXPECT_EQ(node.constrainedX + node.frame, 0);
        }
    }
}

TEST(LabelsStressTest, SubItemCurvesAreNotWritten) {
    SAEdgeBody edge;
    edge.force.SubItem(0).Curve().SetPoint(0, 1);
    // A curve in use on a force component has no written form, so Encode throws instead of leaving
    // it out silently.
    edge.force.SubItem(0).SetCurveInUse(true);
    // Encode normally replaces what the body holds. The two stray bytes show whether it was
    // cleared or partly filled before the failure.
    LabelBody body{9, 9};
    EXPECT_THROW(edge.Encode(body), CArchiveException);
    EXPECT_EQ(body, (LabelBody{9, 9}));  // unchanged on failure
}
