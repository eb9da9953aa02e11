/*
 * Exercises the conversion of the magnetic area record to and from item bytes, its comparison
 * rules, and the value shown when the nonlinear box is toggled. Areas are encoded and matched byte
 * for byte, then decoded and compared through Differs; older source items are decoded and must
 * come out under the current codes. A linear area with zero reluctivities is empty, and nothing
 * else in it is then written or compared, so many tests start from a shared filled area. A Decode
 * that throws must leave the record untouched.
 */
#include "data/labels_magnetic.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/exceptions.h"
#include "tests/data/label_test_bytes.h"

using LabelTestBytes::Bytes;
using LabelTestBytes::P;

namespace {

// Reluctivity for a relative permeability of 1000: 1 / (1000 * 1.256637e-6), about 795.77. It is
// computed in double and rounded once, so the input and the expected bytes hold the same float.
constexpr float kReluctivity1000 = static_cast<float>(1.0 / (1000 * 1.256637e-6));

MSAreaBody LinearArea() {
    MSAreaBody area;
    area.reluctivity1 = kReluctivity1000;
    area.reluctivity2 = kReluctivity1000;
    return area;
}

}  // namespace

TEST(LabelsMagneticTest, DefaultsAreTheNewLabelRecord) {
    const MSAreaBody area;
    EXPECT_EQ(area.nonlinear, 0);
    EXPECT_EQ(area.frame, 0);
    EXPECT_EQ(area.totalCurrent + area.optionC + area.serial, 0);
    EXPECT_EQ(area.reluctivity1, 0.0f);
    EXPECT_EQ(area.source.Code(), 66);
    EXPECT_EQ(area.source.PlainCodeWord(), 65);
    EXPECT_EQ(area.source.SourceKind(), 0);
    EXPECT_EQ(area.curve.Count(), 0);
    EXPECT_EQ(area.conductivity, 0.0f);
    EXPECT_EQ(area.extra.flag, 0);
    EXPECT_TRUE(area.IsEmpty());
    const MSEdgeBody edge;
    EXPECT_EQ(edge.potential.Code(), 101);
    EXPECT_EQ(edge.neumannValue.Code(), 111);
}

TEST(LabelsMagneticTest, LinearAreaIsByteExactInWriteOrder) {
    MSAreaBody area = LinearArea();
    area.conductivity = 5e6f;
    // Total current and serial are the values 1 and 2 in the source's kind word, so together they
    // give 3 ahead of the number.
    area.totalCurrent = 1;
    area.serial = 1;
    area.source.SetValue(10.0f);
    area.coerciveX = 0;
    area.coerciveY = 10;
    area.extra.flag = 1;
    area.extra.value = {1.5f, 2.0f, 3.0f};
    LabelBody body;
    area.Encode(body);

    // The write order is not the code order: conductivity (50) and source (65) come before the
    // coercive force (40), and the extra record (221) closes the body. That last payload is a
    // 4-byte flag and three floats, 16 bytes.
    const Bytes expected = Bytes{}
                               .item(0, P().floats({kReluctivity1000, kReluctivity1000}))
                               .item(50, P().f32(5e6f))
                               .item(65, P().u16(3).f32(10))  // total current + serial
                               .item(40, P().floats({0, 10}))
                               .item(221, P().i32(1).floats({1.5f, 2, 3}));
    EXPECT_EQ(body, expected.v);

    MSAreaBody back;
    back.Decode(body);
    EXPECT_EQ(back.totalCurrent, 1);
    EXPECT_EQ(back.serial, 1);
    EXPECT_EQ(back.optionC, 0);
    EXPECT_EQ(back.source.PlainValue(), 10.0f);
    EXPECT_EQ(back.coerciveY, 10.0f);
    EXPECT_EQ(back.conductivity, 5e6f);
    EXPECT_EQ(back.extra.flag, 1);
    EXPECT_EQ(back.extra.value[2], 3.0f);
    EXPECT_FALSE(back.Differs(area));
}

TEST(LabelsMagneticTest, SourceOptionsAndZeroSource) {
    struct Row {
        const char* name;
        int total, optionC, serial;
        float value;
        bool written;
        int kindWord;
    };
    // A zero source is left out while no option is set; a set option forces it out, since dropping
    // the item would lose the option. Option C adds 4 to the kind word, but just together with
    // total current: 1 + 4 = 5, while alone it leaves the word at 0.
    const Row rows[] = {
        {"nothing set", 0, 0, 0, 0, false, 0},
        {"total current with zero value", 1, 0, 0, 0, true, 1},
        {"serial with zero value", 0, 0, 1, 0, true, 2},
        {"option C needs total current", 0, 1, 0, 2, true, 0},
        {"option C with total current", 1, 1, 0, 2, true, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MSAreaBody area = LinearArea();
        area.totalCurrent = row.total;
        area.optionC = row.optionC;
        area.serial = row.serial;
        area.source.SetValue(row.value);
        LabelBody body;
        area.Encode(body);
        Bytes expected = Bytes{}.item(0, P().floats({kReluctivity1000, kReluctivity1000}));
        // item() appends in place, so a row that is not written keeps the reluctivities alone.
        if (row.written) expected.item(65, P().u16(row.kindWord).f32(row.value));
        EXPECT_EQ(body, expected.v);
    }
}

TEST(LabelsMagneticTest, NonlinearCurveTravelsWithItsFrame) {
    MSAreaBody area;
    area.nonlinear = 1;
    // The frame has no place in the payload; it turns code 0 into 1, beside the 0xC000 curve bits.
    area.frame = 1;
    area.curve.SetPoint(0, 0);
    area.curve.SetPoint(1000, 1.2);
    // A view entry set by hand shows that the curve's head is copied through and not rebuilt from
    // the points.
    area.curve.view[2] = 5000;
    LabelBody body;
    area.Encode(body);

    Bytes curve = P().u16(2).floats({0, 0, 5000, 0});
    // The coefficients come from the curve under test, so this checks their order and not their
    // values.
    for (int i = 0; i < 2; ++i) {
        const SplineMisc::splineNode& n = area.curve.At(i);
        curve.floats({n.x, n.y, n.b, n.c, n.d});
    }
    EXPECT_EQ(body, Bytes{}.item(1 | 0xC000, curve).v);

    MSAreaBody back;
    back.Decode(body);
    EXPECT_EQ(back.nonlinear, 1);
    EXPECT_EQ(back.frame, 1);
    ASSERT_EQ(back.curve.Count(), 2);
    EXPECT_EQ(back.curve.At(1).y, 1.2f);
    EXPECT_EQ(back.curve.view[2], 5000.0f);
    // The cached first value holds the initial reluctivity: the first slope.
    EXPECT_EQ(back.curve.EmptyValue(), area.curve.At(0).b);
}

TEST(LabelsMagneticTest, LegacySourceItemsDecodeIntoTheCurrentRecord) {
    struct Row {
        const char* name;
        Bytes source;
        int totalCurrent;
        Bytes rewritten;
    };
    // Item 60 means total current by its code alone, and 20 and 21 mean that it is off. The
    // current items say so in a kind word, so each rewritten payload gains a u16: 1 for item 60, 0
    // for the other two.
    const Row rows[] = {
        {"60: total current, no kind word", Bytes{}.item(60, P().f32(4)), 1,
         Bytes{}.item(65, P().u16(1).f32(4))},
        {"20: current density", Bytes{}.item(20, P().f32(4)), 0,
         Bytes{}.item(65, P().u16(0).f32(4))},
        {"21: formula", Bytes{}.item(21 | 0x2000, P().text("2*t")), 0,
         Bytes{}.item(66 | 0x2000, P().u16(0).text("2*t"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The reluctivities go first because an area without them is encoded as nothing, and there
        // would be no source to compare.
        Bytes body = Bytes{}.item(0, P().floats({kReluctivity1000, kReluctivity1000}));
        body.v.insert(body.v.end(), row.source.v.begin(), row.source.v.end());
        MSAreaBody area;
        area.Decode(body.v);
        EXPECT_EQ(area.totalCurrent, row.totalCurrent);
        EXPECT_EQ(area.source.Code(), 66);
        LabelBody out;
        area.Encode(out);
        Bytes expected = Bytes{}.item(0, P().floats({kReluctivity1000, kReluctivity1000}));
        expected.v.insert(expected.v.end(), row.rewritten.v.begin(), row.rewritten.v.end());
        EXPECT_EQ(out, expected.v);
    }
}

TEST(LabelsMagneticTest, EmptyAreaIsWrittenEmpty) {
    MSAreaBody area;
    area.conductivity = 3;
    area.coerciveX = 1;
    area.source.SetValue(2);
    // Stray bytes in the body show that Encode replaces old content instead of appending to it.
    LabelBody body{1, 2, 3};
    area.Encode(body);
    EXPECT_TRUE(body.empty());
}

TEST(LabelsMagneticTest, Comparisons) {
    struct Row {
        const char* name;
        std::function<void(MSAreaBody&)> change;
        bool differs;
    };
    // The curve is compared by its changed mark and not by its points. In the extra record the
    // flag itself does not count as a difference; while it is clear, value[0] is the float that
    // matters, so a change to value[1] goes unnoticed.
    const Row rows[] = {
        {"identical", [](MSAreaBody&) {}, false},
        {"frame", [](MSAreaBody& a) { a.frame = 1; }, true},
        {"second reluctivity", [](MSAreaBody& a) { a.reluctivity2 = 1; }, true},
        {"option C", [](MSAreaBody& a) { a.optionC = 1; }, true},
        {"source value", [](MSAreaBody& a) { a.source.SetValue(1); }, true},
        {"coercive force", [](MSAreaBody& a) { a.coerciveY = 1; }, true},
        {"conductivity", [](MSAreaBody& a) { a.conductivity = 1; }, true},
        {"curve changed mark", [](MSAreaBody& a) { a.curve.SetChanged(true); }, true},
        {"curve points alone",
         [](MSAreaBody& a) {
             a.curve.SetPoint(1, 1);
             // SetPoint leaves the mark set, so it is cleared to test the points by themselves.
             a.curve.SetChanged(false);
         },
         false},
        {"extra record unset", [](MSAreaBody& a) { a.extra.value[1] = 4; }, false},
        {"extra record set", [](MSAreaBody& a) { a.extra.value[0] = 4; }, true},
        {"extra flag without its floats", [](MSAreaBody& a) { a.extra.flag = 1; }, false},
        {"both empty", [](MSAreaBody& a) { a.reluctivity1 = 0; }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MSAreaBody original = LinearArea();
        MSAreaBody changed = original;
        row.change(changed);
        EXPECT_EQ(changed.Differs(original), row.differs);
        EXPECT_EQ(original.Differs(changed), row.differs);
    }
    MSAreaBody a;
    MSAreaBody b;
    a.conductivity = 7;  // empty records are equal whatever else they hold
    EXPECT_FALSE(a.Differs(b));

    // The two differ in the last float alone, 4 against 5, so the answer depends on the flag.
    MSExtraRecord x{1, {2, 3, 4}};
    MSExtraRecord y{1, {2, 3, 5}};
    EXPECT_TRUE(x.Differs(y));  // flag set: all floats count
    x.flag = y.flag = 0;
    EXPECT_FALSE(x.Differs(y));  // flag clear: only the first float
}

TEST(LabelsMagneticTest, MalformedItemsAreRefused) {
    struct Row {
        const char* name;
        Bytes body;
    };
    // The second curve row announces 3 points and supplies 1, so the count has to be checked
    // against the bytes that are left.
    const Row rows[] = {
        {"reluctivities short", Bytes{}.item(0, P().f32(1))},
        {"curve head short", Bytes{}.item(0 | 0xC000, P().u16(0).floats({0, 0}))},
        {"curve points missing",
         Bytes{}.item(0 | 0x4000, P().u16(3).floats({0, 0, 0, 0}).floats({0, 0, 1, 0, 0}))},
        {"coercive force short", Bytes{}.item(40, P().f32(1))},
        {"conductivity short", Bytes{}.item(50, P().u16(1))},
        {"source without value", Bytes{}.item(65, P().u16(1))},
        {"legacy source short", Bytes{}.item(60, P().u16(1))},
        {"extra record short", Bytes{}.item(221, P().i32(1).floats({1, 2}))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Filled beforehand, so that a reset or a half-stored read would show up as a difference.
        MSAreaBody area = LinearArea();
        EXPECT_THROW(area.Decode(row.body.v), CArchiveException);
        EXPECT_FALSE(area.Differs(LinearArea()));
    }
}

TEST(LabelsMagneticTest, ClearingTheNonlinearBoxGivesANeutralPermeability) {
    // NonlinearSwitchValue takes the new state of the box, the number to convert, and whether
    // permeability is in relative units. Cleared, it turns a reluctivity into a permeability;
    // checked, the reverse.
    const float mu0 = static_cast<float>(kPageMu0);
    // The curve's initial reluctivity is not positive: the page shows the
    // permeability of vacuum, not 795774.7.
    EXPECT_EQ(NonlinearSwitchValue(false, 0.0f, true), 1.0f);
    EXPECT_EQ(NonlinearSwitchValue(false, -3.0f, true), 1.0f);
    EXPECT_EQ(NonlinearSwitchValue(false, 0.0f, false), mu0);

    // A positive reluctivity: 1/nu, relative to mu0 in relative units.
    const float nu = static_cast<float>(1.0 / (1000.0 * 1.2566370614359173e-6));
    EXPECT_NEAR(NonlinearSwitchValue(false, nu, true), 1000.0f, 1e-3f);
    EXPECT_NEAR(NonlinearSwitchValue(false, nu, false), 1000.0 * 1.2566370614359173e-6, 1e-9);

    // Checking the box turns the shown permeability into the reluctivity.
    EXPECT_NEAR(NonlinearSwitchValue(true, 1000.0f, true), nu, nu * 1e-6);
    // A permeability of 0 has no reciprocal, so vacuum stands in and both unit settings give 1 /
    // mu0, about 795774.7.
    EXPECT_NEAR(NonlinearSwitchValue(true, 0.0f, true), 1.0 / 1.2566370614359173e-6, 0.1);
    EXPECT_NEAR(NonlinearSwitchValue(true, 0.0f, false), 1.0 / 1.2566370614359173e-6, 0.1);
    // In absolute units mu0 plays no part: 1 / 2e-3 = 500.
    EXPECT_NEAR(NonlinearSwitchValue(true, 2e-3f, false), 500.0f, 1e-3f);
}
