/*
 * Checks the engine's records against exact bytes and texts. Most record tests build an object,
 * store it through StoreBytes, compare the result with bytes put together by ByteBuilder and load
 * them back through LoadBytes. Layouts and names depend on process-wide globals for the analysis
 * kind, the loading version and the problem type, so these have to be set before the call under
 * test and put back after it. The later tests decode quantity and property codes, fill trees into
 * recording TreeSink classes, clean a temporary folder and capture messages through a replacement
 * EngineUi.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "labeltool/engine/archive_helpers.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/change.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/label_records.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/property_family.h"
#include "labeltool/engine/property_trees.h"
#include "labeltool/engine/quantities.h"
#include "labeltool/engine/quantity_trees.h"
#include "labeltool/engine/tree_sink.h"
#include "labeltool/engine/step_records.h"
#include "labeltool/engine/value_descr.h"
#include "labeltool/engine/variation.h"
#include "platform/exceptions.h"

using engine_test::ByteBuilder;
using engine_test::LoadBytes;
using engine_test::StoreBytes;

namespace {

// Sets the analysis kind and loading version for one test and puts them back.
class AnalysisKindScope {
  public:
    // Both globals are read by the initialisers before the body changes them. A test may change
    // either global again while the scope lives, as the version-2000 checks do; the destructor
    // still returns to the values from before the scope.
    AnalysisKindScope(int kind, int version = kAnalysisFormatVersion)
        : m_kind(g_nAnalysisKind), m_version(g_nLoadingVersion) {
        g_nAnalysisKind = kind;
        g_nLoadingVersion = version;
    }
    ~AnalysisKindScope() {
        g_nAnalysisKind = m_kind;
        g_nLoadingVersion = m_version;
    }

  private:
    int m_kind;
    int m_version;
};

CLLabel MakeLabel(int owner, const std::string& name, int kind) {
    CLLabel label;
    label.m_nOwner = owner;
    label.m_strName = name;
    label.m_nKind = kind;
    return label;
}

// ---------------------------------------------------------------------------
// Archive conventions

TEST(EngineArchive, TextsAndCountsRoundTripAtTheirEncodingBoundaries) {
    // The lengths sit on either side of the changes of prefix: up to 254 a single length byte,
    // from 255 a marker byte and two bytes, from 65534 a marker byte, two marker bytes and four
    // bytes. So 255 characters take 3 + 255 bytes and 65534 take 7 + 65534.
    for (std::size_t length : {0u, 254u, 255u, 65533u, 65534u, 70000u}) {
        SCOPED_TRACE(length);
        CLLabel label = MakeLabel(0, std::string(length, 'a'), 3);
        const auto bytes = StoreBytes([&](CArchive& ar) { label.Serialize(ar); });
        const std::size_t prefix = length < 255 ? 1 : length < 65534 ? 3 : 7;
        EXPECT_EQ(bytes.size(), 4 + prefix + length);
        CLLabel back;
        LoadBytes(bytes, [&](CArchive& ar) { back.Serialize(ar); });
        EXPECT_EQ(back, label);
    }
    // A count below 0xFFFF takes two bytes; 0xFFFF itself is the escape that announces a four-byte
    // count, so 65535 results need 6 bytes ahead of the records. Giving each result its own index
    // as value makes a shifted or swapped record show up in the comparison.
    for (std::uint32_t count : {0u, 0xFFFEu, 0xFFFFu}) {
        SCOPED_TRACE(count);
        std::vector<CLResult> results(count);
        for (std::uint32_t i = 0; i < count; ++i) results[i].m_dValue = i;
        const auto bytes = StoreBytes([&](CArchive& ar) { SerializeResults(results, ar); });
        EXPECT_EQ(bytes.size(), (count < 0xFFFF ? 2 : 6) + 24u * count);
        std::vector<CLResult> back;
        LoadBytes(bytes, [&](CArchive& ar) { SerializeResults(back, ar); });
        EXPECT_EQ(back, results);
    }
}

TEST(EngineArchive, DamagedCountsAndTruncatedRecordsAreRefused) {
    // A count of 2^32 - 1 results cannot be in the few bytes that follow.
    const auto huge = ByteBuilder().U16(0xFFFF).Raw(0xFFFFFFFFu, 4).F64(1).bytes;
    std::vector<CLResult> results;
    EXPECT_THROW(LoadBytes(huge, [&](CArchive& ar) { SerializeResults(results, ar); }),
                 CArchiveException);
    // An empty vector shows that the count is refused before the list grows; 4294967295 results at
    // 24 bytes each would ask for about 100 GB.
    EXPECT_TRUE(results.empty());

    // Every proper prefix of a stored step fails cleanly.
    CLStep step;
    step.m_nStep = 2;
    CLAction action;
    action.m_labels = {MakeLabel(0, "E1", 2)};
    action.UpdateText();
    step.m_actions = {action, action};
    const auto bytes = StoreBytes([&](CArchive& ar) { step.Serialize(ar); });
    // n stops before the full size, since the complete record is valid. With two actions, each
    // holding a label, the cuts fall inside fixed fields, counts and texts alike, and back is made
    // anew for each cut so that nothing carries over.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + n);
        CLStep back;
        EXPECT_ANY_THROW(LoadBytes(cut, [&](CArchive& ar) { back.Serialize(ar); }));
    }
}

// ---------------------------------------------------------------------------
// Labels and contours

TEST(CLLabel, StoredCodesAndOlderKinds) {
    struct Row {
        const char* name;
        int owner;
        int kind;
        std::int32_t code;
    };
    // The stored code is 100 * (owner + 1) + kind: owner 1 with kind 2 gives 202, owner 0 with
    // kind 3 gives 103 and owner 2 with kind 0 gives 300.
    const Row stored[] = {{"circuit_kind_2", 1, 2, 202}, {"block", 0, 3, 103}, {"problem", 2, 0, 300}};
    for (const auto& row : stored) {
        SCOPED_TRACE(row.name);
        CLLabel label = MakeLabel(row.owner, "N", row.kind);
        const auto bytes = StoreBytes([&](CArchive& ar) { label.Serialize(ar); });
        EXPECT_EQ(bytes, ByteBuilder().I32(row.code).Text("N").bytes);
    }
    // Codes below 100 come from the older form, which holds the kind alone: 3 is read as owner 0
    // with kind 3, while 4 means the problem, owner 2. 100 is the lowest code of the newer form
    // and must not be taken for an old kind.
    const Row read[] = {{"old_problem", 2, 4, 4}, {"old_block", 0, 3, 3}, {"plain_100", 0, 0, 100}};
    for (const auto& row : read) {
        SCOPED_TRACE(row.name);
        CLLabel label;
        LoadBytes(ByteBuilder().I32(row.code).Text("").bytes, [&](CArchive& ar) { label.Serialize(ar); });
        EXPECT_EQ(label.m_nOwner, row.owner);
        EXPECT_EQ(label.m_nKind, row.kind);
    }
    CLLabel label;
    EXPECT_THROW(LoadBytes(ByteBuilder().I32(-5).Text("").bytes,
                           [&](CArchive& ar) { label.Serialize(ar); }),
                 CArchiveException);
}

TEST(CLContour, TextsOfActionSequences) {
    // Codes 1 and 2 add and subtract a labelled item and need a label; 3 closes and 4 changes
    // direction, so for them the name and kind are ignored.
    auto action = [](int code, const std::string& name, int kind) {
        CLContourAction a;
        a.m_nAction = code;
        if (code <= 2) a.m_label = MakeLabel(0, name, kind);
        return a;
    };
    struct Row {
        const char* name;
        std::vector<CLContourAction> actions;
        const char* text;
    };
    // The sign is written between actions, and a leading one appears just for a subtraction: B2
    // taken away first gives "-B2+B1", but E1 first gives no plus. The unknown code 9 still gets
    // its separator and then no text, hence "E1+"; it has to survive the round trip as well.
    const Row rows[] = {
        {"edges_closed_reversed",
         {action(1, "E1", 2), action(1, "E2", 2), action(3, "", 0), action(4, "", 0)},
         "E1+E2+close+change direction"},
        {"block_minus_block", {action(1, "B1", 3), action(2, "B2", 3)}, "B1-B2"},
        {"reverse_first", {action(4, "", 0)}, "change direction"},
        {"subtraction_first", {action(2, "B2", 3), action(1, "B1", 3)}, "-B2+B1"},
        {"unknown_code_keeps_plus", {action(1, "E1", 2), action(9, "", 0)}, "E1+"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CLContour contour;
        contour.m_actions = row.actions;
        EXPECT_EQ(contour.GetText(), row.text);
        const auto bytes = StoreBytes([&](CArchive& ar) { contour.Serialize(ar); });
        CLContour back;
        LoadBytes(bytes, [&](CArchive& ar) { back.Serialize(ar); });
        EXPECT_EQ(back, contour);
    }
}

// ---------------------------------------------------------------------------
// Steps and actions

TEST(CLAction, FortyEightFixedBytesThenTextAndLabels) {
    // The fixed part is 3 * 4 + 8 + 4 + 3 * 8 = 48 bytes. Distinct values in the double fields
    // make an exchanged pair visible in the comparison. Property code 203 is component 1 of
    // property 3.
    CLAction action;
    action.m_nKind = 1;
    action.m_nPropertyCode = 203;
    action.m_nOperation = 2;
    action.m_dValue = 10;
    action.m_nGeometricOperation = 1;
    action.m_dX = 1.5;
    action.m_dY = -2;
    action.m_dAngleOrFactor = 30;
    action.m_strText = "T";
    action.m_labels = {MakeLabel(0, "A", 3)};
    const auto expected = ByteBuilder()
                              .I32(1)
                              .I32(203)
                              .I32(2)
                              .F64(10)
                              .I32(1)
                              .F64(30)  // angle or factor before x and y
                              .F64(1.5)
                              .F64(-2)
                              .Text("T")
                              .U16(1)
                              .I32(103)
                              .Text("A")
                              .bytes;
    EXPECT_EQ(StoreBytes([&](CArchive& ar) { action.Serialize(ar); }), expected);
    CLAction back;
    LoadBytes(expected, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back, action);

    // The property code follows the four-byte kind, so it occupies bytes 4 to 7; filling them with
    // 0xFF makes the little-endian integer -1. The text and label after it stay valid, so the code
    // alone causes the exception.
    auto negative = expected;
    negative[4] = 0xFF;  // property code becomes negative
    negative[5] = 0xFF;
    negative[6] = 0xFF;
    negative[7] = 0xFF;
    EXPECT_THROW(LoadBytes(negative, [&](CArchive& ar) { back.Serialize(ar); }), CArchiveException);
}

TEST(CLAction, TextsAndImages) {
    CLAction move;
    move.m_labels = {MakeLabel(0, "A", 3), MakeLabel(0, "B", 3)};
    move.m_dX = 1;
    move.m_dY = 2.345;
    // The text is built by UpdateText from the fields as they stand, so it must be called after
    // the last change and before GetText. Offsets and centre show two decimals, the angle none:
    // 30.4 becomes 30.
    move.UpdateText();
    EXPECT_EQ(move.GetText(), "Move A, B by 1.00, 2.35");
    move.m_nGeometricOperation = kRotate;
    move.m_dAngleOrFactor = 30.4;
    move.UpdateText();
    EXPECT_EQ(move.GetText(), "Rotate A, B by 30 deg around 1.00, 2.35");

    // Property names depend on the problem type, so it must be set before UpdateText. It is saved
    // and restored by hand; a failed EXPECT does not leave the test, so the line that restores it
    // is still reached.
    const int savedType = g_nProblemType;
    g_nProblemType = 7;  // transient magnetics: property 41 is "Conductivity"
    CLAction property;
    property.m_nKind = 1;
    property.m_nPropertyCode = 41;
    property.m_nOperation = kIncreaseByPercent;
    property.m_dValue = 10;
    property.m_labels = {MakeLabel(0, "A", 3), MakeLabel(0, "B", 3)};
    property.UpdateText();
    EXPECT_EQ(property.GetText(), "Increase Conductivity for A, B by 10%");
    g_nProblemType = 0;
    property.m_nPropertyCode = 4 + 200 * 1;  // permittivity, component X
    property.m_nOperation = kSetTo;
    property.m_dValue = 12345.6;
    property.UpdateText();
    EXPECT_EQ(property.GetText(), "Set Electric permititivity X for A, B to 12346");
    g_nProblemType = savedType;

    struct Row {
        const char* name;
        std::vector<CLLabel> labels;
        int image;
    };
    const Row rows[] = {
        {"none", {}, 6},
        {"problem", {MakeLabel(2, "", 0)}, 6},
        {"circuit_kind_2", {MakeLabel(1, "R1", 2)}, 9},
        {"vertex_and_block", {MakeLabel(0, "V", 1), MakeLabel(0, "B", 3)}, 4},
        {"three_edges", {MakeLabel(0, "E1", 2), MakeLabel(0, "E2", 2), MakeLabel(0, "E3", 2)}, 2},
        {"blocks", {MakeLabel(0, "B", 3)}, 1},
        {"vertices", {MakeLabel(0, "V", 1)}, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CLAction a;
        a.m_labels = row.labels;
        EXPECT_EQ(a.GetImage(), row.image);
    }
}

TEST(CLStep, TextsFlagAndActionLimit) {
    CLStep step;
    step.m_nStep = 3;
    EXPECT_EQ(step.GetText(), "Step 3");
    step.m_nRepeat = 4;
    EXPECT_EQ(step.GetText(), "Step 3 : Repeat 4 times");
    // The flag outranks the count: m_nRepeat is still 4 here, but the text no longer mentions it.
    // With the initial count no repeat is mentioned either.
    step.m_bRepeatWhilePossible = true;
    EXPECT_EQ(step.GetText(), "Step 3 : Repeat while possible");

    // A stored flag of 5 reads as set.
    const auto bytes = ByteBuilder().I32(3).I32(1).I32(5).U16(0).bytes;
    CLStep back;
    LoadBytes(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_TRUE(back.m_bRepeatWhilePossible);

    // 999 actions are the most a step holds.
    CLStep full;
    full.m_actions.resize(999);
    const auto stored = StoreBytes([&](CArchive& ar) { full.Serialize(ar); });
    LoadBytes(stored, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.m_actions.size(), 999u);
    full.m_actions.resize(1000);
    EXPECT_THROW(StoreBytes([&](CArchive& ar) { full.Serialize(ar); }), CArchiveException);
    // A thousand complete actions follow the count. With fewer bytes the load would fail for being
    // cut short, and the test would not show that the limit of 999 is what stops it.
    auto tooMany = ByteBuilder().I32(1).I32(1).I32(0).U16(1000).bytes;
    for (int i = 0; i < 1000; ++i) {
        auto one = StoreBytes([&](CArchive& ar) { CLAction().Serialize(ar); });
        tooMany.insert(tooMany.end(), one.begin(), one.end());
    }
    EXPECT_THROW(LoadBytes(tooMany, [&](CArchive& ar) { back.Serialize(ar); }), CArchiveException);
}

TEST(CLStep, InsertActionRenumbersLaterSteps) {
    std::vector<CLStep> steps(4);
    for (int i = 0; i < 4; ++i) steps[i].m_nStep = i + 1;
    // current is a step number counted from 1, currentAction an index counted from 0, and both are
    // updated by the call. The new step goes after step 2, so it becomes step 3 at steps[2], and
    // the former steps 3 and 4 turn into 4 and 5.
    int current = 2;
    int currentAction = 0;
    CLAction action;
    action.m_strText = "new";
    ASSERT_TRUE(InsertAction(steps, current, currentAction, action, true));
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(current, 3);
    EXPECT_EQ(currentAction, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(steps[i].m_nStep, i + 1);
    EXPECT_EQ(steps[2].m_actions.size(), 1u);
    // Without a new step the action goes after the current one.
    CLAction second;
    second.m_strText = "second";
    ASSERT_TRUE(InsertAction(steps, current, currentAction, second, false));
    EXPECT_EQ(currentAction, 1);
    EXPECT_EQ(steps[2].m_actions[1].m_strText, "second");
    int badStep = 9;
    EXPECT_FALSE(InsertAction(steps, badStep, currentAction, second, false));
}

// ---------------------------------------------------------------------------
// Variations and changes

CLVariation PropertyVariation(double from, double to, bool percent, bool fromNominal) {
    // Builds a variation of property 4 on one block. With percent set, from and to are
    // percentages; with fromNominal set they are offsets from the nominal value and not values
    // themselves.
    CLVariation v;
    v.m_nKind = 1;
    v.m_nPropertyCode = 4;
    v.m_dFrom = from;
    v.m_dMaxOrTo = to;
    v.m_bInPercent = percent;
    v.m_bFromNominal = fromNominal;
    v.m_labels = {MakeLabel(0, "A", 3)};
    return v;
}

class FixedNominal : public NominalReader {
  public:
    explicit FixedNominal(double value, bool ok = true) : m_value(value), m_ok(ok) {}
    // On failure the caller's value is left as it was, so code that uses this must go by the
    // returned flag. The label and code are ignored, which makes every property read as the same
    // number.
    bool ReadNominal(const CLLabel&, int, double& value) override {
        if (m_ok) value = m_value;
        return m_ok;
    }

  private:
    double m_value;
    bool m_ok;
};

TEST(CLVariation, CurrentAndOlderLayouts) {
    AnalysisKindScope scope(kOptimization);
    CLVariation v = PropertyVariation(-3, 3, true, true);
    v.m_dAngleOrFactor = 2;
    v.m_dX = 0.5;
    v.m_dY = 0.25;
    v.m_dFirstX = -1;
    v.m_dFirstY = -2;
    v.m_dLowerAngleOrFactor = 0.5;
    v.m_strDescription = "D";
    v.m_strShortName = "S";
    const auto expected = ByteBuilder()
                              .I32(1)
                              .I32(4)
                              .F64(3)
                              .I32(0)
                              .F64(2)
                              .F64(0.5)
                              .F64(0.25)
                              .F64(-3)
                              .F64(-1)
                              .F64(-2)
                              .F64(0.5)
                              .Text("D")
                              .Text("S")
                              .I32(1)
                              .I32(0)
                              .I32(1)
                              .U16(1)
                              .I32(103)
                              .Text("A")
                              .bytes;
    // 88 fixed bytes: 44 + 32 + the three flags.
    EXPECT_EQ(expected.size(), 88u + 2 + 2 + 8);
    EXPECT_EQ(StoreBytes([&](CArchive& ar) { v.Serialize(ar); }), expected);
    CLVariation back;
    LoadBytes(expected, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back, v);

    // Format 2000: 44 bytes, the texts, two flags (52 fixed bytes), the labels.
    g_nLoadingVersion = kOldAnalysisFormatVersion;
    const auto old = ByteBuilder()
                         .I32(1)
                         .I32(4)
                         .F64(3)
                         .I32(0)
                         .F64(0)
                         .F64(0)
                         .F64(0)
                         .Text("D")
                         .Text("S")
                         .I32(0)
                         .I32(0)
                         .U16(0)
                         .bytes;
    // back still holds the range -3 to 3 from the load above. Finding 0 in m_dFrom shows that a
    // field absent from the old layout is reset and does not keep what the object had.
    LoadBytes(old, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.m_dMaxOrTo, 3);
    EXPECT_EQ(back.m_dFrom, 0);
    EXPECT_TRUE(back.m_bFromNominal);
    back.MakeRange();
    EXPECT_EQ(back.m_dFrom, -3);
    EXPECT_EQ(back.m_dMaxOrTo, 3);
}

TEST(CLVariation, MakeRangeBoundsAndNames) {
    AnalysisKindScope scope(kOptimization);
    CLVariation rotate;
    rotate.m_nKind = 0;
    rotate.m_nGeometricOperation = kRotate;
    rotate.m_dAngleOrFactor = 5;
    // Each operation mirrors its upper value in its own way: a rotation by 5 gets -5 as its lower
    // angle, a scaling by 1.1 gets 1 / 1.1, about 0.909, since the opposite of a factor is its
    // reciprocal and not its negative.
    rotate.MakeRange();
    EXPECT_EQ(rotate.m_dLowerAngleOrFactor, -5);
    CLVariation scale;
    scale.m_nKind = 0;
    scale.m_nGeometricOperation = kScale;
    scale.m_dAngleOrFactor = 1.1;
    scale.MakeRange();
    scale.MakeRange();  // a second call changes nothing
    EXPECT_DOUBLE_EQ(scale.m_dLowerAngleOrFactor, 1 / 1.1);

    double lower = 0, upper = 0;
    // Both percent cases use the nominal value 200. Counted from nominal, -10 and 10 become the
    // offsets -20 and 20; otherwise 90 and 110 become the absolute values 180 and 220.
    FixedNominal nominal(200);
    PropertyVariation(-10, 10, true, true).GetBounds(&nominal, lower, upper);
    EXPECT_DOUBLE_EQ(lower, -20);
    EXPECT_DOUBLE_EQ(upper, 20);
    PropertyVariation(90, 110, true, false).GetBounds(&nominal, lower, upper);
    EXPECT_DOUBLE_EQ(lower, 180);
    EXPECT_DOUBLE_EQ(upper, 220);
    FixedNominal unreadable(0, false);
    // A percentage cannot be turned into a number without the nominal value, so both bounds become
    // -123456 and the call returns without throwing. Callers have to check for that number before
    // using the bounds.
    PropertyVariation(90, 110, true, false).GetBounds(&unreadable, lower, upper);
    EXPECT_EQ(lower, -123456.0);
    EXPECT_EQ(upper, -123456.0);
    CLVariation noLabels = PropertyVariation(0, 1, false, false);
    noLabels.m_labels.clear();
    // A variation without labels throws even for an absolute range, which needs no percentage of a
    // nominal value.
    EXPECT_THROW(noLabels.GetBounds(&nominal, lower, upper), std::invalid_argument);

    EXPECT_EQ(PropertyVariation(-10, 10, true, true).GetRangeText(),
              "Nominal -10%  --  Nominal +10%");
    EXPECT_EQ(PropertyVariation(0, 10, false, true).GetRangeText(), "Nominal +0  --  Nominal +10");

    CLVariation freeMove;
    freeMove.m_nKind = 0;
    freeMove.m_bFreeDirection = true;
    freeMove.m_dX = 2;
    freeMove.m_labels = {MakeLabel(0, "A", 3)};
    EXPECT_EQ(freeMove.GetVariableName(0), "Offset for X for A");
    EXPECT_EQ(freeMove.GetVariableName(1), "Offset for Y for A");
    // A free move counts as two variables, X at index 0 and Y at index 1. m_dX = 2 spans -2 to 2,
    // and the reader can be null because these bounds need no nominal value.
    freeMove.GetBounds(nullptr, lower, upper);
    EXPECT_EQ(lower, -2);
    EXPECT_EQ(upper, 2);
    EXPECT_EQ(CountVariables({PropertyVariation(0, 1, false, false), freeMove, rotate}), 4);
}

TEST(CLChange, LayoutVersion2000AndValues) {
    AnalysisKindScope scope(kToleranceAnalysis);
    CLChange change;
    change.CopyVariation(PropertyVariation(0, 3, false, false));
    change.m_dMoveX = 1;
    change.m_dMoveY = 2;
    change.m_dTransform = 3;
    change.m_dPropertyValue = 4;
    change.m_dParameter = 5;
    change.m_dParameter2 = 6;
    const auto bytes = StoreBytes([&](CArchive& ar) { change.Serialize(ar); });
    const auto head = ByteBuilder().F64(1).F64(2).F64(3).F64(4).bytes;
    ASSERT_GE(bytes.size(), head.size() + 16);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    const auto tail = ByteBuilder().F64(5).F64(6).bytes;
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - 16));
    CLChange back;
    LoadBytes(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back, change);

    // A version-2000 change: the move's x and y become its displacement.
    g_nLoadingVersion = kOldAnalysisFormatVersion;
    const auto old = ByteBuilder()
                         .I32(0)
                         .I32(0)
                         .F64(0)
                         .I32(0)
                         .F64(0)
                         .F64(0.5)
                         .F64(-0.25)
                         .Text("")
                         .Text("")
                         .I32(0)
                         .I32(0)
                         .U16(0)
                         .bytes;
    CLChange oldChange;
    oldChange.m_dParameter = 9;
    LoadBytes(old, [&](CArchive& ar) { oldChange.Serialize(ar); });
    EXPECT_EQ(oldChange.m_dMoveX, 0.5);
    EXPECT_EQ(oldChange.m_dMoveY, -0.25);
    EXPECT_EQ(oldChange.m_dParameter, 0);
    EXPECT_EQ(oldChange.GetValueText(), "0.5, -0.25");
}

TEST(CLChange, SegmentMovesFromVectorAndNominal) {
    CLChange move;
    move.m_nKind = 0;
    move.m_dFirstX = -1;
    move.m_dFirstY = 0;
    move.m_dX = 1;
    move.m_dY = 0;
    std::size_t cursor = 0;
    // The move runs along the segment from (-1, 0) to (1, 0). With the last argument false the
    // number is the fraction along it: -1 + 0.75 * 2 = 0.5. With true it is the x coordinate,
    // which is turned into a fraction. cursor picks the vector entry and is set to 0 before each
    // call.
    ASSERT_TRUE(move.SetFromVector({0.75}, cursor, false));
    EXPECT_DOUBLE_EQ(move.m_dMoveX, 0.5);
    EXPECT_EQ(move.m_dMoveY, 0);
    cursor = 0;
    ASSERT_TRUE(move.SetFromVector({0.0}, cursor, true));  // x coordinate 0: the middle
    EXPECT_DOUBLE_EQ(move.m_dParameter, 0.5);
    EXPECT_EQ(move.m_dMoveX, 0);
    move.SetNominal(nullptr);
    EXPECT_DOUBLE_EQ(move.m_dParameter, 0.5);

    // A segment whose ends coincide is refused.
    CLChange point = move;
    point.m_dFirstX = point.m_dX = 1;
    point.m_dFirstY = point.m_dY = 0;
    cursor = 0;
    // A segment of length zero leaves no fraction to work out from x, so the call returns false
    // and leaves cursor at 0, without using up an entry.
    EXPECT_FALSE(point.SetFromVector({0.5}, cursor, true));
    EXPECT_EQ(cursor, 0u);

    // The base position off the segment cannot be reproduced.
    CLChange off = move;
    off.m_dFirstX = 1;
    off.m_dFirstY = 1;
    off.m_dX = 2;
    off.m_dY = 1;
    off.SetNominal(nullptr);
    EXPECT_EQ(off.m_dParameter, -123456.0);
}

// ---------------------------------------------------------------------------
// Value descriptions

TEST(CLValDescr, GoalsDefectsAndGoalUniqueness) {
    CLValDescr v;
    v.m_nGoalType = kCloseTo;
    v.m_dGoalTarget = 5;
    // Close to squares the distance and adds 0.01: 7 against 5 gives 4 + 0.01. Maximize negates
    // the value, so that a smaller objective is the better one, and a value without a goal
    // contributes 0.
    EXPECT_DOUBLE_EQ(v.GoalObjective(5), 0.01);
    EXPECT_DOUBLE_EQ(v.GoalObjective(7), 4.01);
    EXPECT_EQ(v.GetGoalText(), "Close to 5");
    v.m_nGoalType = kMaximize;
    EXPECT_EQ(v.GoalObjective(3), -3);
    v.m_nGoalType = kNoGoal;
    EXPECT_EQ(v.GoalObjective(3), 0);

    CLValDescr percent;
    percent.m_dMaxDeviation = 10;
    percent.m_bInPercent = true;
    percent.m_dNominal = -50;
    EXPECT_DOUBLE_EQ(percent.GetMaxDeviation(), 5);

    AnalysisKindScope scope(kOptimization);
    std::vector<CLValDescr> values;
    CLValDescr goal1, plain, goal2;
    goal1.m_nGoalType = kMaximize;
    goal2.m_nGoalType = kCloseTo;
    AddValue(values, goal1);
    AddValue(values, plain);
    EXPECT_EQ(FindGoalValue(values), 0);
    // An optimisation keeps one goal. The result is the index of the value that lost its goal, 0
    // here, or -1 if none did; the value itself stays in the list, so goal2 is found at index 2.
    EXPECT_EQ(AddValue(values, goal2), 0);
    EXPECT_EQ(values[0].m_nGoalType, kNoGoal);
    EXPECT_EQ(FindGoalValue(values), 2);
    g_nAnalysisKind = kToleranceAnalysis;
    CLValDescr goal3;
    goal3.m_nGoalType = kMinimize;
    EXPECT_EQ(AddValue(values, goal3), -1);
    EXPECT_EQ(FindGoalValue(values), 3);
}

TEST(CLValDescr, LayoutsPerAnalysisKind) {
    CLValDescr v;
    v.m_bPointValue = true;
    v.m_nQuantityCode = 5;
    v.m_dTimeOrPhase = 0.5;
    v.m_label = MakeLabel(0, "V", 1);
    v.m_bCompoundContour = true;
    v.m_nContourIndex = 2;
    v.m_strName = "U";
    v.m_nImage = 3;
    v.m_dMaxDeviation = 5;
    v.m_strMaxDeviation = "5";
    v.m_nGoalType = kMinimize;
    v.m_dGoalTarget = 1;
    v.m_nMissingResults = 7;
    auto common = [](ByteBuilder b) {
        return b.I32(1).I32(5).F64(0.5).I32(0).I32(101).Text("V").U8(1).I32(2).Text("U").I32(3).I32(70);
    };
    struct Row {
        const char* name;
        int kind;
        std::vector<std::uint8_t> bytes;
    };
    const Row rows[] = {
        {"serial", kSerialAnalysis, common(ByteBuilder()).bytes},
        {"tolerance", kToleranceAnalysis,
         common(ByteBuilder().I32(1))
             .F64(5)
             .Text("5")
             .I32(0)
             .F64(-123456)
             .F64(-123456)
             .F64(-123456)
             .F64(-123456)
             .F64(-123456)
             .F64(-123456)
             .F64(-123456)
             .F64(-123456)
             .F64(-123456)
             .I32(7)
             .bytes},
        {"optimisation", kOptimization, common(ByteBuilder()).I32(1).F64(1).I32(7).bytes},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AnalysisKindScope scope(row.kind);
        // The same object is stored three times, and the kind decides which fields are written.
        // The serial layout drops the deviation, the goal and the missing-result count; the nine
        // -123456 values of the tolerance row are fields that v leaves unset.
        EXPECT_EQ(StoreBytes([&](CArchive& ar) { v.Serialize(ar); }), row.bytes);
        CLValDescr back;
        LoadBytes(row.bytes, [&](CArchive& ar) { back.Serialize(ar); });
        EXPECT_EQ(back.m_strName, "U");
        EXPECT_TRUE(back.m_bCompoundContour);
    }
}

// ---------------------------------------------------------------------------
// Generated problems

TEST(CLProblem, NamesTitlesAndLinks) {
    CLAnalysisData analysis;
    analysis.m_strBaseProblem = "/w/base.pbm";
    analysis.m_strWorkingFolder = WorkingFolderFor(analysis.m_strBaseProblem);
    EXPECT_EQ(analysis.m_strWorkingFolder, "/w/base_TGD_Files");
    analysis.m_strGeneratedFolder = analysis.m_strWorkingFolder;
    CLProblem problem(&analysis);
    problem.m_strDataExtension = "dat";
    problem.m_strBaseModelPath = "/w/base.mod";
    EXPECT_EQ(problem.GetProblemPath(), "/w/base.pbm");
    EXPECT_EQ(problem.GetModelPath(), "/w/base.mod");
    EXPECT_EQ(problem.GetShortId(), "0");
    EXPECT_EQ(problem.GetTitle(1, false), "base problem");
    EXPECT_EQ(problem.GetTitle(1, true), "Base problem");
    EXPECT_EQ(problem.GetLinkPrefix(), "");
    // Renumber(false) starts the next step and Renumber(true) the next substep. Step 0 is the base
    // problem; three calls give step 3, whose substep 1 is left out of the name, and the fourth
    // gives "3_2".
    problem.Renumber(false);
    problem.Renumber(false);
    problem.Renumber(false);
    const std::string folder = "/w/base_TGD_Files/";
    EXPECT_EQ(problem.GetProblemPath(), folder + "3.pbm");
    EXPECT_EQ(problem.GetModelPath(), folder + "3.mod");
    EXPECT_EQ(problem.GetDataPath(), folder + "3.dat");
    EXPECT_EQ(problem.GetCircuitPath(), folder + "3.kcr");
    EXPECT_EQ(problem.GetLinkPrefix(), folder + "3_L");
    EXPECT_EQ(problem.GetShortId(), "3");
    EXPECT_EQ(problem.GetTitle(1, false), "problem 3");
    EXPECT_EQ(problem.GetTitle(1, true), "Problem 3");
    problem.Renumber(true);
    EXPECT_EQ(problem.GetProblemPath(), folder + "3_2.pbm");
    EXPECT_EQ(problem.GetLinkPrefix(), folder + "3_2_L");
    EXPECT_EQ(problem.GetTitle(1, false), "problem 3_2");

    // A prefix plus an index plus ".pbm" names a linked problem. LinkedProblemPrefix makes a new
    // prefix from one, which lets links nest: the first link of the first link ends in
    // "3_L1_L1.pbm".
    const std::string prefix = folder + "3_L";
    EXPECT_EQ(LinkedProblemPath(prefix, 1), folder + "3_L1.pbm");
    EXPECT_EQ(LinkedProblemPath(prefix, 2), folder + "3_L2.pbm");
    EXPECT_EQ(LinkedProblemPath(LinkedProblemPrefix(prefix, 1), 1), folder + "3_L1_L1.pbm");
}

TEST(CLProblem, ValuesTextsAndListStorage) {
    AnalysisKindScope scope(kToleranceAnalysis);
    CLAnalysisData analysis;
    analysis.m_values.resize(2);
    analysis.m_variations = {PropertyVariation(0, 3, false, false)};
    CLProblem problem(&analysis);
    problem.m_nStep = 1;
    problem.m_nSubstep = 1;
    problem.m_results.resize(2);
    problem.m_results[0].m_dValue = 2;
    problem.m_results[0].m_dSecond = 3;
    problem.m_results[1].m_dValue = 2;
    // 1e40 stands for no second value, so the text shows "2" alone where the first result shows "2
    // / 3".
    problem.m_results[1].m_dSecond = 1e40;
    problem.CopyVariations(analysis.m_variations);
    problem.m_changes[0].m_dPropertyValue = 0.25;
    EXPECT_EQ(problem.GetValueText(0), "2 / 3");
    EXPECT_EQ(problem.GetValueText(1), "2");
    // Indexes run through the two results first and then through the changes, so 2 is the first
    // change and 3 is past the end, which gives -123456 and no exception.
    EXPECT_EQ(problem.GetValue(2), 0.25);
    EXPECT_EQ(problem.GetValue(3), -123456.0);
    for (int i = 0; i < 3; ++i) AddProblem(analysis, problem);
    EXPECT_EQ(analysis.m_problems[2].GetValue(-1), 2);

    const auto bytes =
        StoreBytes([&](CArchive& ar) { SerializeWithOwner(&analysis, analysis.m_problems, ar); });
    CLAnalysisData loaded;
    std::vector<CLProblem> problems;
    // The owner pointer is not restored from the bytes. SerializeWithOwner sets it from the
    // address given at loading, so the loaded problems point at loaded and not at analysis.
    LoadBytes(bytes, [&](CArchive& ar) { SerializeWithOwner(&loaded, problems, ar); });
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[1].m_pOwner, &loaded);
    EXPECT_EQ(problems[1].m_results, problem.m_results);
    EXPECT_EQ(problems[1].m_changes[0].m_dPropertyValue, 0.25);

    // A serial analysis stores no changes: its problem record is step,
    // substep, index and the 24-byte results.
    g_nAnalysisKind = kSerialAnalysis;
    CLProblem serial(&analysis);
    serial.m_nStep = 1;
    serial.m_nSubstep = 1;
    serial.m_results.resize(1);
    serial.m_results[0].m_nStatus = 7;
    serial.m_results[0].m_dValue = 1.5;
    serial.m_results[0].m_dSecond = 1e40;
    const auto serialBytes = StoreBytes([&](CArchive& ar) { serial.Serialize(ar); });
    EXPECT_EQ(serialBytes,
              ByteBuilder().I32(1).I32(1).I32(0).U16(1).I32(7).I32(0).F64(1.5).F64(1e40).bytes);
}

}  // namespace

namespace {

TEST(QuantityCodes, DecodeFieldAndIntegralCodes) {
    QuantityCode q;
    ASSERT_TRUE(DecodeQuantityCode(1006, 0, q));
    EXPECT_FALSE(q.integral);
    EXPECT_EQ(q.id, 6);
    EXPECT_EQ(q.component, 1);
    // Integral codes are flags * 20000 + component * 1000 + table index: 80215 = 4 * 20000 + 215.
    // The table index is 200 + id, and 250 more for the AC kinds 6 and 8, so kind 6 turns 215 into
    // 465 while the id stays 15.
    ASSERT_TRUE(DecodeQuantityCode(80215, 0, q));
    EXPECT_TRUE(q.integral);
    EXPECT_EQ(q.id, 15);
    EXPECT_EQ(q.flags, 4);
    EXPECT_EQ(q.component, 0);
    EXPECT_EQ(q.tableIndex, 215);
    ASSERT_TRUE(DecodeQuantityCode(80215, 6, q));
    EXPECT_EQ(q.tableIndex, 465);
    ASSERT_TRUE(DecodeQuantityCode(260215, 0, q));
    EXPECT_EQ(q.id, 15);
    EXPECT_EQ(q.flags, 13);
    EXPECT_FALSE(DecodeQuantityCode(-5, 0, q));
    int id = 0, flags = 0;
    EXPECT_FALSE(SplitQuantityCode(1006, id, flags));
    EXPECT_TRUE(SplitQuantityCode(80215, id, flags));
    EXPECT_EQ(id, 15);
    EXPECT_EQ(flags, 4);
    EXPECT_EQ(MakeIntegralCode(4, 0, 15, 0), 80215);
    EXPECT_EQ(MakeIntegralCode(4, 0, 15, 8), 80465);
}

TEST(QuantityCodes, ImpedanceOfComplexVoltageAndCurrent) {
    double z[3];
    // The arguments are the real and imaginary parts of voltage and current: 10 / 2i = -5i. z
    // receives the real part, the imaginary part and the phase in degrees, so 0, -5 and -90. A
    // zero current returns false, since the division has no result.
    ASSERT_TRUE(ComplexImpedance(10, 0, 0, 2, z));
    EXPECT_NEAR(z[0], 0, 1e-12);
    EXPECT_DOUBLE_EQ(z[1], -5);
    EXPECT_DOUBLE_EQ(z[2], -90);
    EXPECT_FALSE(ComplexImpedance(10, 0, 0, 0, z));
}

TEST(PropertyFamily, SharedObjectsNamesAndTreeItems) {
    // Two calls with one id return the same object, so a caller shares it with others. 0 and 56
    // lie just outside the ids and give null. Property codes step by 200 and not by 1000: 1205 = 6
    // * 200 + 5.
    EXPECT_EQ(CreateProperty(3), CreateProperty(3));
    EXPECT_EQ(CreateProperty(0), nullptr);
    EXPECT_EQ(CreateProperty(56), nullptr);
    EXPECT_EQ(PropertyIdOfCode(1205), 5);
    EXPECT_EQ(ComponentOfCode(1205), 6);
    EXPECT_EQ(PropertyIdOfCode(203), 3);
    EXPECT_EQ(ComponentOfCode(203), 1);
    const int saved = g_nProblemType;
    g_nProblemType = 2;
    EXPECT_EQ(CreateProperty(8)->GetName(), "Temperature");
    g_nProblemType = 0;
    EXPECT_EQ(CreateProperty(8)->GetName(), "Voltage");

    struct TreeRecord {
        std::intptr_t parent;
        std::string text;
        int image;
        std::int64_t data;
    };
    class RecordingTree : public TreeSink {
      public:
        TreeSink::Item InsertItem(TreeSink::Item parent, const std::string& text, int image,
                                  std::int64_t data) override {
            items.push_back({parent, text, image, data});
            return static_cast<TreeSink::Item>(items.size());
        }
        TreeSink::Item GetRootItem(int) const override { return kRoot; }
        std::vector<TreeRecord> items;
    } tree;
    g_nProblemType = 6;
    CreateProperty(18)->InsertIntoTree(tree, TreeSink::kRoot);
    // Restored before the first ASSERT, which could leave the test and pass type 6 on to later
    // tests.
    g_nProblemType = saved;
    ASSERT_EQ(tree.items.size(), 5u);
    const char* texts[] = {"Magnetic potential", "Magnetic potential", "X Coefficient",
                           "Y Coefficient", "Phase"};
    const int images[] = {4, 4, 8, 9, 19};
    const std::int64_t data[] = {18, 218, 418, 618, 818};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tree.items[i].text, texts[i]);
        EXPECT_EQ(tree.items[i].image, images[i]);
        EXPECT_EQ(tree.items[i].data, data[i]);
        EXPECT_EQ(tree.items[i].parent, i == 0 ? TreeSink::kRoot : 1);
    }
    RecordingTree single;
    CreateProperty(2)->InsertIntoTree(single, TreeSink::kRoot);
    EXPECT_EQ(single.items.size(), 1u);
}

}  // namespace

namespace {

TEST(CleanGeneratedFiles, RemovesNumberedFilesOfEveryKindOnly) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tgd-clean-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // A file goes if its name starts with a number and its extension is one of the generated
    // kinds, in either case of letters: 4.DMS is removed, 3.txt stays for its extension and x3.pbm
    // for its first character.
    const char* removed[] = {"3.pbm", "12_L1.pbm", "3.mod", "3.des", "3_2.dhe", "7.dec", "3.kcr",
                             "3.res", "4.DMS"};
    const char* kept[] = {"base.pbm", "base.des", "notes.txt", "3.txt", "x3.pbm"};
    for (const char* name : removed) std::ofstream(folder / name) << "x";
    for (const char* name : kept) std::ofstream(folder / name) << "x";
    EXPECT_TRUE(CleanGeneratedFiles(folder.string(), false));
    for (const char* name : removed) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(std::filesystem::exists(folder / name));
    }
    for (const char* name : kept) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::filesystem::exists(folder / name));
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// Records tree items as "indent text [data]" lines.
class OutlineTree : public TreeSink {
  public:
    // The size after the append serves as the new item's handle, which is why a parent's depth is
    // found at parent - 1. Expand is not overridden, so these outlines tell nothing about open or
    // closed items.
    Item InsertItem(Item parent, const std::string& text, int, std::int64_t data) override {
        const int depth = parent == kRoot ? 0 : m_depth[static_cast<std::size_t>(parent - 1)] + 1;
        m_depth.push_back(depth);
        lines.push_back(std::string(static_cast<std::size_t>(2 * depth), ' ') + text + " [" +
                        std::to_string(data) + "]");
        return static_cast<Item>(m_depth.size());
    }
    Item GetRootItem(int) const override { return kRoot; }
    std::vector<std::string> lines;

  private:
    std::vector<int> m_depth;
};

TEST(PropertyTrees, LabelProblemAndElementTrees) {
    struct Row {
        const char* name;
        LabelContentFacts facts;
        int kind;
        std::vector<std::string> lines;
    };
    // The first fact is the label kind and the second says that the label has no data, which
    // leaves a single message with code 0. The edge with condition 3 shows that messages and
    // properties can stand together: the condition itself offers nothing to change, but its
    // convection still adds property 12 with components 212 and 412.
    const Row rows[] = {
        {"empty_label", {3, true, 0, false, false}, 0, {"No data for this label [0]"}},
        {"ac_vertex_condition_4", {1, false, 4, false, false}, 6,
         {"Linear current [17]", "  Phase [217]"}},
        {"heat_edge_kind_3_with_convection", {2, false, 3, true, false}, 2,
         {"No properties to change [0]", "Convection [12]", "  Alpha [212]", "  T [412]"}},
        {"edge_kind_8_outside_heat", {2, false, 8, false, false}, 0,
         {"No properties to change for this label [0]"}},
        {"transient_heat_block", {3, false, 0, false, false}, 3,
         {"Thermal conductivity [6]", "  X [206]", "  Y [406]", "Volume power of the heat source [7]",
          "For Time Domain Only [0]", "  Specific heat [14]", "  Mass density [15]"}},
        {"steady_heat_block", {3, false, 0, false, false}, 2,
         {"Thermal conductivity [6]", "  X [206]", "  Y [406]",
          "Volume power of the heat source [7]"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OutlineTree tree;
        FillLabelProperties(tree, row.facts, row.kind);
        EXPECT_EQ(tree.lines, row.lines);
    }

    OutlineTree ac;
    FillPropertyTree(ac, 6, 0, true);
    EXPECT_EQ(ac.lines, (std::vector<std::string>{"Frequency [48]", "Z-Length [49]"}));
    OutlineTree old;
    FillPropertyTree(old, 0, 0, false);  // a main program without Z-length
    EXPECT_TRUE(old.lines.empty());
    OutlineTree axisymmetric;
    FillPropertyTree(axisymmetric, 8, 1, true);
    EXPECT_EQ(axisymmetric.lines, (std::vector<std::string>{"Frequency [48]"}));

    OutlineTree source;
    // Element kind 4 has a phase in the AC kind 6 but not in the transient kind 7; an element kind
    // without properties gets one message line with code 0.
    FillElementPropertyTree(source, 4, 6);
    EXPECT_EQ(source.lines, (std::vector<std::string>{"I [54]", "Phi [55]"}));
    OutlineTree transient;
    FillElementPropertyTree(transient, 4, 7);
    EXPECT_EQ(transient.lines, (std::vector<std::string>{"I [54]"}));
    OutlineTree unknown;
    FillElementPropertyTree(unknown, 9, 7);
    EXPECT_EQ(unknown.lines, (std::vector<std::string>{"No properties available [0]"}));
}

}  // namespace

namespace {

// Records the engine's messages for one test.
class MessageRecorder : public EngineUi {
  public:
    // SetEngineUi installs this object and returns the one it replaces, which the destructor puts
    // back. The recorder must therefore outlive the calls that may report, and nested recorders
    // have to be destroyed in reverse order of creation.
    MessageRecorder() : m_previous(SetEngineUi(this)) {}
    ~MessageRecorder() override { SetEngineUi(m_previous); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;

  private:
    EngineUi* m_previous;
};

TEST(CLProblemOpen, MissingFilesAreReportedBeforeTheMainProgramIsAsked) {
    CLAnalysisData analysis;
    analysis.m_strBaseProblem = "/nonexistent/base.pbm";
    analysis.m_strGeneratedFolder = "/nonexistent/base_TGD_Files";
    {
        MessageRecorder ui;
        // A new problem is at step 0, the base problem, and its absent file leaves m_bFilesMissing
        // clear. The inner block ends this recorder, so the second case counts its messages from
        // zero.
        CLProblem base(&analysis);
        EXPECT_FALSE(base.Open(true, true));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0],
                  "Cannot open base problem.\n\nFile /nonexistent/base.pbm does not exists.");
        EXPECT_FALSE(analysis.m_bFilesMissing);
    }
    {
        MessageRecorder ui;
        CLProblem generated(&analysis);
        // Step 3 with substep 1 makes it a generated problem: the path comes from the generated
        // folder, the message adds the hint about recreating it, and m_bFilesMissing is set.
        generated.m_nStep = 3;
        generated.m_nSubstep = 1;
        EXPECT_FALSE(generated.Open(true, false));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0],
                  "Cannot open problem 3.\n\nFile /nonexistent/base_TGD_Files/3.pbm does not "
                  "exists.\n\nIt may be necessary to press \"Get Results\" to recreate the problems.");
        EXPECT_TRUE(analysis.m_bFilesMissing);
        EXPECT_FALSE(generated.m_pProblem);
    }
}

}  // namespace

namespace {

// Returns the direct children of the top-level line that starts with group. A line without indent
// switches inside on or off, so a later group ends the collection; lines with four spaces are
// deeper and skipped. The result drops the indent but keeps the code.
std::vector<std::string> TopLevelNames(const OutlineTree& tree, const std::string& group) {
    std::vector<std::string> names;
    bool inside = false;
    for (const auto& line : tree.lines) {
        if (line.rfind("  ", 0) != 0) {
            inside = line.rfind(group, 0) == 0;
            continue;
        }
        if (inside && line.rfind("    ", 0) != 0) names.push_back(line.substr(2));
    }
    return names;
}

TEST(QuantityTrees, IntegralsByKindAndClass) {
    OutlineTree plane;
    FillIntegralQuantityTree(plane, 1, 0);
    // 51220300 is 2561 * 20000 + 300: flags 0xa01 and table index 300, hence integral 100.
    EXPECT_EQ(TopLevelNames(plane, "Geometric"),
              (std::vector<std::string>{"Contour length [51220300]", "Cross section area [51560303]",
                                        "Volume [41320302]"}));
    OutlineTree axisymmetric;
    FillIntegralQuantityTree(axisymmetric, 1, 1);
    const auto geometric = TopLevelNames(axisymmetric, "Geometric");
    ASSERT_EQ(geometric.size(), 4u);
    EXPECT_EQ(geometric[2], "Surface area [41620301]");
    bool torque = false;
    for (const auto& name : TopLevelNames(axisymmetric, "Physical")) {
        torque |= name.rfind("Mechanical torque", 0) == 0;
    }
    EXPECT_FALSE(torque);
    // A vector integral offers its angle and components.
    OutlineTree electrostatic;
    FillIntegralQuantityTree(electrostatic, 0, 0);
    // Components add 1000 each to the code: 260215 is the force itself, 261215 its angle, and
    // 262215 and 263215 its X and Y parts. Flags 13 stay the same in the four codes.
    const std::vector<std::string> force = {"  Mechanical force [260215]",
                                            "    Mechanical force Phi [261215]",
                                            "    Mechanical force X [262215]",
                                            "    Mechanical force Y [263215]"};
    const auto at = std::find(electrostatic.lines.begin(), electrostatic.lines.end(), force[0]);
    ASSERT_NE(at, electrostatic.lines.end());
    EXPECT_TRUE(std::equal(force.begin(), force.end(), at));
    // AC current flow offers the charge twice, with its two flags.
    OutlineTree acFlow;
    FillIntegralQuantityTree(acFlow, 8, 0);
    int charges = 0;
    for (const auto& name : TopLevelNames(acFlow, "Physical")) {
        charges += name.rfind("Electrical charge", 0) == 0;
    }
    EXPECT_EQ(charges, 2);
    EXPECT_STREQ(IntegralName(5, 0), "Electrical charge");
    EXPECT_STREQ(IntegralName(100, 4), "Contour length");
}

TEST(QuantityTrees, CircuitQuantitiesByKind) {
    OutlineTree ac;
    // The kind decides which set of circuit quantities appears: kind 6 groups complex ones with
    // components, 1062 being component 1 of 62, kind 7 lists 65 to 67 without components, and kind
    // 0 adds nothing, leaving the tree empty.
    FillCircuitQuantityTree(ac, 6);
    ASSERT_GE(ac.lines.size(), 4u);
    EXPECT_EQ(ac.lines[0], "Complex Values [0]");
    EXPECT_EQ(ac.lines[1], "  Current [62]");
    EXPECT_EQ(ac.lines[2], "    Current At phase [1062]");
    OutlineTree transient;
    FillCircuitQuantityTree(transient, 7);
    EXPECT_EQ(transient.lines,
              (std::vector<std::string>{"Current [65]", "Voltage [66]", "Impedance [67]"}));
    OutlineTree statics;
    FillCircuitQuantityTree(statics, 0);
    EXPECT_TRUE(statics.lines.empty());
}

}  // namespace
