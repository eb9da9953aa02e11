// Field picture settings: the defaults derived from value ranges (hand
// computations), how a new record replaces a view's, the checks of levels,
// ranges and steps, the dialog's tables and the angle box.

#include "post/picture_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/resources.h"
#include "post/local_values.h"
#include "post/post_mesh.h"
#include "tests/post/post_fixture.h"

using namespace ShowSpace;

namespace {

// NaN compares false with everything, so a check written as "step <= 0" would let it through;
// these two constants feed such values to the step, scale and range checks below.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// Gives every quantity the same value, so a test only sets the slots it cares about. Filled with 0
// on both sides, the rest are zero-width ranges; filled with kNoValue and its negative, they count
// as not found.
LocalValues Unset(float v) {
    LocalValues r;
    r.Fill(v);
    return r;
}

}  // namespace

// Defaults from ranges, each row computed by hand.
TEST(PictureDefaults, DerivedFromTheValuesOfAResult) {
    // One result reduced to the numbers the defaults depend on, followed by the settings expected
    // from them. The lower ends of quantities 1 and 4 stay 0, since the vector scales come from
    // the largest magnitudes alone.
    struct Row {
        const char* name;
        FloatRect visible;
        float lo0, hi0;  // quantity 0
        float hi1, hi4;  // largest vector magnitudes
        float range0[2];
        // Each step is expected twice: rounded to a handy figure, and as computed before rounding.
        // For a view 47 wide that is 2 and 2.35.
        float gridStep, gridRaw;
        float isoline, isolineRaw;
        float scale0, scale1;
    };
    const Row rows[] = {
        // 0.05 x 47 = 2.35 -> 2; 0.05 x 100 = 5; 1.5 / 3 = 0.5; 1.5 / 0.07
        // = 21.4 -> 20.
        {"view 47 wide", {0, 0, 47, 30}, 0, 100, 3, 0.07f, {0, 100}, 2, 2.35f, 5, 5, 0.5f, 20},
        // An all-zero field: range +-0.001, isoline step 1, scale 1.
        {"all-zero field", {0, 0, 10, 10}, 0, 0, 0, 0, {-0.001f, 0.001f}, 0.5f, 0.5f, 1, 1, 1, 1},
        // 1000 to 1000.2 is widened by 10 and rounded outward: 990 to 1020
        // (1010.2 rounds inward to 1010, so it moves a further 10); 0.05 x
        // 0.2 = 0.01. 1.5 / 0.25 = 6; 1.5 / 150 = 0.01.
        // (1000.2f - 1000 is 0.2000122, so the unrounded step is 0.0100006.)
        {"narrow range far from 0",
         {-5, -5, 5, 5},
         1000,
         1000.2f,
         0.25f,
         150,
         {990, 1020},
         0.5f,
         0.5f,
         0.01f,
         0.01000061035f,
         6,
         0.01f},
        // 0.05 x 0.5 = 0.025 -> 0.03 (halves away from 0); 1.5 / 1 -> 2.
        {"small view", {1, 2, 1.5f, 2.25f}, -3, 7, 1, 1, {-3, 7}, 0.03f, 0.025f, 0.5f, 0.5f, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Quantities a row does not set run from 0 to 0. They must still come out with a usable
        // range, or the validation at the end of the loop would refuse the record.
        LocalValues lo = Unset(0.0f), hi = Unset(0.0f);
        lo[0] = row.lo0;
        hi[0] = row.hi0;
        // Quantity 1 sets vector scale 0 and quantity 4 sets vector scale 1, each as 1.5 over the
        // largest magnitude: a maximum of 3 gives 0.5. With a maximum of 0 there is nothing to
        // divide by and the scale is 1.
        hi[1] = row.hi1;
        hi[4] = row.hi4;
        // The mask has its low 19 bits set, one for each of the quantities 0 to 18, so all of them
        // are offered and get new ranges.
        const PictureSettings s =
            DefaultPictureSettings(PictureSettings{}, row.visible, lo, hi, 0x7FFFF);
        EXPECT_EQ(s.levels, 20);
        EXPECT_FLOAT_EQ(s.range[0][0], row.range0[0]);
        EXPECT_FLOAT_EQ(s.range[0][1], row.range0[1]);
        EXPECT_FLOAT_EQ(s.gridStep, row.gridStep);
        EXPECT_FLOAT_EQ(s.gridStepRaw, row.gridRaw);
        EXPECT_FLOAT_EQ(s.isolineStep, row.isoline);
        EXPECT_FLOAT_EQ(s.isolineStepRaw, row.isolineRaw);
        EXPECT_FLOAT_EQ(s.vectorScale[0], row.scale0);
        EXPECT_FLOAT_EQ(s.vectorScale[1], row.scale1);
        // Whatever the defaults derive must also pass the checks applied to typed settings, for
        // the same visible rectangle.
        EXPECT_TRUE(ValidatePictureSettings(s, row.visible).Ok());
    }
}

// Quantities the document does not offer keep the record's ranges;
// quantities not found (FLT_MAX, -FLT_MAX) get +-0.001 and the steps that
// cannot be derived keep safe values.
TEST(PictureDefaults, UnofferedAndUnfoundQuantities) {
    // The values put in the record here differ from anything the defaults would derive, so finding
    // them in the result shows that they were carried over.
    PictureSettings current;
    current.range[5][0] = 7.0f;
    current.range[5][1] = 9.0f;
    current.gridStep = 3.0f;
    current.gridStepRaw = 3.3f;
    // The lower limit lies above the upper one for every quantity. Used as an ordinary range, it
    // would give a negative width and meaningless steps.
    const LocalValues lo = Unset(kNoValue), hi = Unset(-kNoValue);
    // Clears bit 5 alone, leaving 0x7FFDF: quantity 5 is the one the document does not offer.
    const std::uint32_t offered = 0x7FFFF & ~(1u << 5);
    // An empty visible rectangle keeps the grid steps.
    const PictureSettings s = DefaultPictureSettings(current, FloatRect{}, lo, hi, offered);
    EXPECT_EQ(s.range[5][0], 7.0f);
    EXPECT_EQ(s.range[5][1], 9.0f);
    // A sample of the offered quantities: the potential's slot 0, the two that feed the vector
    // scales, and the last one, 18.
    for (int i : {0, 1, 4, 18}) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(s.range[i][0], -0.001f);
        EXPECT_FLOAT_EQ(s.range[i][1], 0.001f);
    }
    // With no visible width to take a twentieth of, both the rounded and the unrounded grid step
    // stay as the record had them.
    EXPECT_EQ(s.gridStep, 3.0f);
    EXPECT_EQ(s.gridStepRaw, 3.3f);
    EXPECT_EQ(s.isolineStep, 1.0f);
    EXPECT_EQ(s.vectorScale[0], 1.0f);
    EXPECT_EQ(s.vectorScale[1], 1.0f);
    // An empty rectangle also lifts the limit on grid lines, so the kept step of 3 is accepted
    // here.
    EXPECT_TRUE(ValidatePictureSettings(s, FloatRect{}).Ok());
}

// Where the derived step would be refused (a range or a view far from the
// origin compared with its width, at the float limit), the defaults raise it
// to the smallest power of ten the checks accept instead of handing the
// picture a step that no longer advances.
TEST(PictureDefaults, StepsAtTheFloatLimitAreRaisedToAcceptedOnes) {
    // Floats between 2^19 and 2^20 are 2^-4 = 0.0625 apart, so at 1e6 this range and this view are
    // as narrow as they can be without being empty.
    LocalValues lo = Unset(0.0f), hi = Unset(0.0f);
    lo[0] = 1.0e6f;
    hi[0] = 1.0e6f + 0.0625f;  // one float step apart
    const FloatRect visible{1.0e6f, 0.0f, 1.0e6f + 0.0625f, 0.0625f};
    // A twentieth of the view's width is 0.003125, far below the float spacing of 0.0625. A loop
    // adding that step to 1e6 would stay where it is and never reach the far edge.
    const PictureSettings s = DefaultPictureSettings(PictureSettings{}, visible, lo, hi, 0x7FFFF);
    EXPECT_TRUE(ValidatePictureSettings(s, visible).Ok());
    // Grid: 1e6 x 2^-20 = 0.954 -> 1. Isolines over the nice range 990000 to
    // 1020000: 30000 / 10000 = 3 -> 10.
    EXPECT_FLOAT_EQ(s.gridStep, 1.0f);
    // Here the number of lines decides, not the float spacing: a step of 1 would draw 30000
    // isolines over the range, a step of 10 draws 3000.
    EXPECT_FLOAT_EQ(s.isolineStep, 10.0f);
}

// The document forms on a solved parallel-plate capacitor: potential 0 to
// 100 V everywhere; a rectangle that meets no block finds nothing.
TEST(PictureDefaults, DocumentForms) {
    post_test::SolvedExample plate("parallel_plate");
    // The document is only meaningful after a successful solve, so a failure ends the test here
    // and reports the solver's message.
    ASSERT_TRUE(plate.Ok()) << plate.Error();
    const ShowDoc& doc = plate.Doc();
    const FloatRect view{0, 0, 47, 10};
    const PictureSettings g = GlobalPictureDefaults(doc, PictureSettings{}, view);
    // The potentials come from a numerical solution and need a tolerance. The steps below can be
    // compared tightly because rounding absorbs such small errors: 0.05 x 100 gives 5, and 0.05 x
    // 47 = 2.35 gives 2.
    EXPECT_NEAR(g.range[0][0], 0.0, 1e-3);
    EXPECT_NEAR(g.range[0][1], 100.0, 1e-3);
    EXPECT_FLOAT_EQ(g.isolineStep, 5.0f);
    EXPECT_FLOAT_EQ(g.gridStep, 2.0f);
    // Electrostatics offers codes 0-13: the others keep the record's.
    EXPECT_FLOAT_EQ(g.range[14][0], -0.001f);
    EXPECT_TRUE(ValidatePictureSettings(g, view).Ok());

    const FloatRect away{1000, 1000, 1047, 1010};
    // The record passed in already holds 0 to 100, so the expected +-0.001 shows that an offered
    // quantity with no values in the rectangle is reset and does not keep its earlier range.
    const PictureSettings r = GetPictureRange(doc, g, away);
    EXPECT_FLOAT_EQ(r.range[0][0], -0.001f);
    EXPECT_FLOAT_EQ(r.range[0][1], 0.001f);
    EXPECT_EQ(r.isolineStep, 1.0f);
    EXPECT_TRUE(ValidatePictureSettings(r, away).Ok());
}

// The two flags act independently. Ranges are taken from the record only when initialising, the
// level count is taken unless the caller keeps it, and the grid and isoline steps are taken in
// every case.
TEST(PictureSettingsApply, RangesAndLevelCountByTheCaller) {
    PictureSettings view;
    view.levels = 7;
    view.range[3][0] = -5.0f;
    PictureSettings record;
    record.levels = 20;
    record.range[3][0] = -9.0f;
    record.gridStep = 4.0f;
    record.isolineStep = 0.25f;
    struct Row {
        const char* name;
        bool initialising, keep;
        int levels;
        float range3;
    };
    const Row rows[] = {
        {"initialising", true, false, 20, -9.0f},
        {"initialising, keep levels", true, true, 7, -9.0f},
        {"zoom", false, true, 7, -5.0f},
        {"not initialising", false, false, 20, -5.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // ApplyPictureSettings changes its first argument, so each row starts from a fresh copy of
        // the view.
        PictureSettings v = view;
        ApplyPictureSettings(v, record, row.initialising, row.keep);
        EXPECT_EQ(v.levels, row.levels);
        EXPECT_EQ(v.range[3][0], row.range3);
        EXPECT_EQ(v.gridStep, 4.0f);
        EXPECT_EQ(v.isolineStep, 0.25f);
    }
}

TEST(PictureSettingsChecks, LevelCountText) {
    struct Row {
        const char* text;
        unsigned message;
        int levels;
    };
    // Counts from 3 to 1000 are accepted, with blanks around them or a leading plus. The
    // twenty-digit entry is too large for a 64-bit integer, yet it must be reported as a count out
    // of range, not as text that is no number.
    const Row rows[] = {
        {"", kMsgNotANumber, 0},
        {"   ", kMsgNotANumber, 0},
        {"abc", kMsgNotANumber, 0},
        {"3.5", kMsgNotANumber, 0},
        {"7x", kMsgNotANumber, 0},
        {"+-3", kMsgNotANumber, 0},
        {"2", kMsgLevelCount, 0},
        {"0", kMsgLevelCount, 0},
        {"-5", kMsgLevelCount, 0},
        {"1001", kMsgLevelCount, 0},
        {"99999999999999999999", kMsgLevelCount, 0},
        {"3", 0, 3},
        {" 20 ", 0, 20},
        {"+12", 0, 12},
        {"1000", 0, 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The value -1 is never a valid count, so it shows that refused text leaves the caller's
        // variable untouched.
        int levels = -1;
        EXPECT_EQ(CheckLevelCountText(row.text, &levels), row.message);
        EXPECT_EQ(levels, row.message == 0 ? row.levels : -1);
    }
    EXPECT_FALSE(PictureSettingsMessage(kMsgLevelCount).empty());
    // The message has to state the upper limit, so changing the limit means changing the text as
    // well.
    EXPECT_NE(PictureSettingsMessage(kMsgLevelCount).find("1000"), std::string::npos);
}

TEST(PictureSettingsChecks, StepsAndRanges) {
    struct Row {
        const char* name;
        unsigned got, expected;
    };
    const FloatRect view{0, 0, 47, 10};
    // The calls run while the table is built. Isolines over 0 to 1 are counted as width over step:
    // 1 / 1.25e-4 = 8000 passes, 1 / 0.99e-4 = 10101 does not. Grid lines are counted along the 47
    // wide side: 47 / 0.05 = 940 passes, 47 / 0.04 = 1175 does not. The range from -3e38 to 3e38
    // has finite ends, but its width of 6e38 overflows a float.
    const Row rows[] = {
        {"isoline 0", CheckIsolineStep(0.0f, 0, 1), kMsgStepNotPositive},
        {"isoline negative", CheckIsolineStep(-1.0f, 0, 1), kMsgStepNotPositive},
        {"isoline NaN", CheckIsolineStep(kNaNf, 0, 1), kMsgStepNotPositive},
        {"isoline infinite", CheckIsolineStep(kInff, 0, 1), kMsgStepNotPositive},
        {"isoline 8000 lines", CheckIsolineStep(1.25e-4f, 0, 1), 0u},
        {"isoline 10100 lines", CheckIsolineStep(0.99e-4f, 0, 1), kMsgStepTooSmall},
        {"isoline tiny", CheckIsolineStep(1e-30f, 0, 1), kMsgStepTooSmall},
        // 1e6 x 2^-20 = 0.954: a step of 0.5 would not move a float at 1e6
        // reliably.
        {"isoline below float resolution", CheckIsolineStep(0.5f, 1e6f, 1e6f + 1),
         kMsgStepTooSmall},
        {"isoline at float resolution", CheckIsolineStep(1.0f, 1e6f, 1e6f + 1), 0u},
        {"grid 0", CheckGridStep(0.0f, view), kMsgStepNotPositive},
        {"grid negative", CheckGridStep(-2.0f, view), kMsgStepNotPositive},
        {"grid 940 lines", CheckGridStep(0.05f, view), 0u},
        {"grid 1175 lines", CheckGridStep(0.04f, view), kMsgStepTooSmall},
        {"grid without a view", CheckGridStep(1e-20f, FloatRect{}), 0u},
        {"scale 0", CheckVectorScale(0.0f), kMsgStepNotPositive},
        {"scale NaN", CheckVectorScale(kNaNf), kMsgStepNotPositive},
        {"scale", CheckVectorScale(1e-9f), 0u},
        {"range empty", CheckRange(1, 1), kMsgRangeEmpty},
        {"range reversed", CheckRange(2, 1), kMsgRangeEmpty},
        {"range NaN", CheckRange(kNaNf, 1), kMsgRangeEmpty},
        {"range too wide for a float", CheckRange(-3e38f, 3e38f), kMsgRangeEmpty},
        {"range", CheckRange(-1, 1), 0u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.got, row.expected);
    }
}

// ValidatePictureSettings names the first slot it refuses.
TEST(PictureSettingsChecks, WholeRecordNamesTheSlot) {
    const FloatRect view{0, 0, 47, 10};
    // Slots number the record's fields in a row: 0 is the level count, then two for each of the 19
    // ranges, so range i starts at 1 + 2i. Range 5 starts at 11, and the grid step follows the
    // ranges at 39.
    struct Row {
        const char* name;
        void (*spoil)(PictureSettings&);
        int slot;
        unsigned message;
    };
    const Row rows[] = {
        {"two levels", [](PictureSettings& s) { s.levels = 2; }, 0, kMsgLevelCount},
        {"range 5 reversed", [](PictureSettings& s) { s.range[5][0] = 1.0f; }, 11, kMsgRangeEmpty},
        {"grid step 0", [](PictureSettings& s) { s.gridStep = 0.0f; }, 39, kMsgStepNotPositive},
        {"scale 1 negative", [](PictureSettings& s) { s.vectorScale[1] = -1.0f; }, 42,
         kMsgStepNotPositive},
        {"isoline step tiny", [](PictureSettings& s) { s.isolineStep = 1e-12f; }, 43,
         kMsgStepTooSmall},
    };
    PictureSettings good;
    good.isolineStep = 0.0001f;  // 20 lines over the default range
    ASSERT_TRUE(ValidatePictureSettings(good, view).Ok());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting from the accepted record, each row spoils a single field, so the first slot
        // refused can only be that one.
        PictureSettings s = good;
        row.spoil(s);
        const SettingsProblem p = ValidatePictureSettings(s, view);
        EXPECT_EQ(p.slot, row.slot);
        EXPECT_EQ(p.message, row.message);
        EXPECT_FALSE(PictureSettingsMessage(p.message).empty());
    }
}

TEST(PictureSettingsDialogTables, GroupsTemplatesAndLayers) {
    struct Row {
        int fieldKind, code, group, position;
    };
    // Each row pairs a field kind and quantity code with its place in the dialog. A code that the
    // field kind does not offer gives -1 for both group and position.
    const Row rows[] = {
        {0, 0, 0, 0}, {0, 11, 2, 2}, {0, 13, 2, 4}, {0, 8, 4, 1},   {0, 14, -1, -1},
        {1, 4, 2, 0}, {1, 17, 3, 2}, {1, 16, 4, 2}, {1, 9, -1, -1}, {3, 18, 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.fieldKind << "/" << row.code);
        const QuantityGroupPosition p = FindQuantityGroup(row.fieldKind, row.code);
        EXPECT_EQ(p.group, row.group);
        EXPECT_EQ(p.position, row.position);
        if (p.group >= 0) {
            // The two lookups must be inverses, or the dialog would show one quantity and select
            // another.
            EXPECT_EQ(QuantityInGroup(row.fieldKind, p.group, p.position), row.code);
        }
    }
    // Group 4 of field kind 0 has code 8 at position 1 and nothing at position 2. An empty place
    // gives -1, since 0 is itself a valid code.
    EXPECT_EQ(QuantityInGroup(0, 4, 2), -1);
    EXPECT_EQ(QuantityInGroup(1, 2, 4), -1);  // beyond the width of 4
    EXPECT_EQ(QuantityInGroup(0, 5, 0), -1);
    EXPECT_EQ(QuantityGroupStringId(0, 2), 35006u);
    EXPECT_EQ(QuantityGroupStringId(1, 4), 35007u);
    EXPECT_EQ(FieldViewDialogTemplate(0, 0), 1040u);
    EXPECT_EQ(FieldViewDialogTemplate(1, 1), 1036u);
    EXPECT_EQ(FieldViewDialogTemplate(1, 7), 1234u);
    EXPECT_EQ(FieldViewDialogTemplate(2, 2), 1038u);
    EXPECT_EQ(FieldViewDialogTemplate(3, 5), 1039u);
    // A field kind without a dialog gives template 0, which callers have to tell apart from a real
    // template number.
    EXPECT_EQ(FieldViewDialogTemplate(5, 4), 0u);
    // The checks map to bits 0 to 3 in argument order: 1 + 2 + 8 = 0x0B, with the third check's 4
    // left out.
    EXPECT_EQ(LayersFromChecks(true, true, false, true), 0x0B);
}

// A first picture shows the field's values in colour: with the isolines
// (electrostatics) or field lines (magnetics) over them where those are
// the picture's other half.
TEST(PictureDialogTables, EveryFieldKindStartsWithItsColourMap) {
    struct Row {
        const char* name;
        int fieldKind;
        int layers;
        int colourQuantity;
        int vectorKind;
    };
    // The quantity to colour depends on the field kind: 0 for electrostatics and heat, 1 for
    // magnetics, 4 for current flow. A kind not covered falls back to isolines alone, without a
    // colour map.
    const Row rows[] = {
        {"electrostatics: potential and isolines", 0, kLayerColourMap | kLayerIsolines, 0, 0},
        {"magnetics: flux density and field lines", 1, kLayerColourMap | kLayerIsolines, 1, 0},
        {"heat: temperature, heat flux arrows", 2, kLayerColourMap, 0, 1},
        {"current flow: current density", 3, kLayerColourMap, 4, 0},
        {"a kind without a window here", 5, kLayerIsolines, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const InitialPicture p = InitialPictureOf(row.fieldKind);
        EXPECT_EQ(p.layers, row.layers);
        EXPECT_EQ(p.colourQuantity, row.colourQuantity);
        EXPECT_EQ(p.vectorKind, row.vectorKind);
    }
}

TEST(AngleBox, TypedTextAndNormalisation) {
    struct Row {
        const char* text;
        bool accepted;
        double angle;
    };
    // One degree sign is allowed after the number, with blanks around it, and nothing may follow.
    // Whole turns are removed but the sign stays: -450 + 360 = -90, not 270. The words nan and inf
    // need refusing explicitly where the standard C number parsing is used, because it accepts
    // them.
    const Row rows[] = {
        {"45", true, 45},
        {"45\xC2\xB0", true, 45},  // UTF-8 degree sign
        {"45\xB0", true, 45},      // the 8-bit one
        {" 45 \xC2\xB0 ", true, 45},
        {"-450", true, -90},
        {"720", true, 0},
        {"+90", true, 90},
        {"1e2", true, 100},
        {"-30.5", true, -30.5},
        {"45x", false, 0},
        {"45 d", false, 0},
        {"45\xC2\xB0\xC2\xB0", false, 0},
        {"45\xC2\xB0 1", false, 0},
        {"", false, 0},
        {"deg", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // A starting angle that no row expects shows that refused text leaves the caller's angle
        // as it was.
        double angle = 12.0;
        EXPECT_EQ(ReadAngleBoxText(row.text, angle), row.accepted);
        EXPECT_EQ(angle, row.accepted ? row.angle : 12.0);
    }
    EXPECT_EQ(AngleBoxEntry(0), 0);
    EXPECT_EQ(AngleBoxEntry(270), 3);
    // Entries count quarter turns, so 270 is entry 3. The angle -90 has the same direction but is
    // not matched to it, and gives -1 for no entry.
    EXPECT_EQ(AngleBoxEntry(-90), -1);
    EXPECT_EQ(FormatAngleText(-90), "-90");
    EXPECT_EQ(FormatAngleText(12.5), "12.5");
    // The text is the short form without trailing zeros; very small angles switch to an exponent,
    // which the angle box can read back, as "1e2" above shows.
    EXPECT_EQ(FormatAngleText(1e-7), "1e-07");
}
