/*
 * Checks the rules a material curve must meet before its editor may close. The checkers return the
 * index of the point to mend, or -1 to accept the curve; -1 also results when the user answers no,
 * so the tables run failing curves with both answers and compare the questions asked. The fixture
 * supplies those answers through a hook shared by the whole process, which it must clear again.
 * The last table covers the rule for single typed values, which involves no question.
 */
#include "data/curve_checks.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/label_body.h"

namespace {

using Node = SplineMisc::splineNode;

// A refused node is reported as a failure of the calling test, but the remaining nodes are still
// added.
LabelCurve CurveOf(const std::vector<Node>& nodes) {
    LabelCurve curve;
    for (const Node& node : nodes) EXPECT_TRUE(curve.AppendNode(node));
    return curve;
}

// Scripts the yes/no answers and records the questions asked.
class CurveChecksTest : public ::testing::Test {
  protected:
    // The hook captures this fixture, so it must not outlive it.
    void SetUp() override {
        GetCurveCheckHooks().askYesNo = [this](int id) {
            asked.push_back(id);
            return answer;
        };
    }
    // Besides dropping the captured pointer, this restores the state that the test without a hook
    // depends on.
    void TearDown() override { GetCurveCheckHooks().askYesNo = nullptr; }

    bool answer = true;
    std::vector<int> asked;
};

// A node lists x, y and the coefficients b, c and d. From that node on, the curve is y + bu + cu²
// + du³, with u counted from the node's x.
struct SwappedRow {
    const char* name;
    std::vector<Node> nodes;
    // The end point of the offending segment: in equal_values the value stays at 1 from point 1 to
    // point 2, and 2 is reported.
    int failing;  // -1: passes without a question
};

const SwappedRow kSwappedRows[] = {
    {"origin_only", {{0, 0, 1000, 0, 0}}, -1},
    {"straight_rising", {{0, 0, 2, 0, 0}, {1, 2, 2, 0, 0}, {2, 4, 2, 0, 0}}, -1},
    {"equal_values", {{0, 0, 1, 0, 0}, {1, 1, 0, 0, 0}, {2, 1, 0, 0, 0}}, 2},
    {"falling_first_segment", {{0, 0, 1, 0, 0}, {1, -1, 0, 0, 0}}, 1},
    // y = 3u - 1.25u² rises from 0 to 1 over [0, 2] yet turns inside it at
    // u = 1.2 (3 - 2.5u = 0).
    {"turning_inside_segment", {{0, 0, 3, -1.25f, 0}, {2, 1, 1, 0, 0}}, 1},
    // The turning point lies beyond the segment (u = 3 > 2): passes.
    {"turning_beyond_segment", {{0, 0, 3, -0.5f, 0}, {2, 4, 1, 0, 0}}, -1},
    // b + 2cu + 3du² = 0 with a double root at u = 1 where c + 3du = 0: an
    // inflection, not a turning point: y = 3u - 3u² + u³.
    {"inflection_is_not_a_turn", {{0, 0, 3, -3, 1}, {2, 2, 3, 0, 0}}, -1},
};

TEST_F(CurveChecksTest, SwappedTable) {
    for (const SwappedRow& row : kSwappedRows) {
        SCOPED_TRACE(row.name);
        const LabelCurve curve = CurveOf(row.nodes);
        // Both answers are tried on every curve: yes returns the failing point, no accepts the
        // curve, and the question is asked once either way.
        for (bool yes : {true, false}) {
            asked.clear();
            answer = yes;
            const int result = CheckSwappedCurve(curve);
            if (row.failing < 0) {
                EXPECT_EQ(result, -1);
                EXPECT_TRUE(asked.empty());
            } else {
                EXPECT_EQ(result, yes ? row.failing : -1);
                EXPECT_EQ(asked, std::vector<int>{kMsgCurveNotIncreasing});
            }
        }
    }
}

// Rule 0 allows any sign, 1 forbids negative values and 2 also forbids zero. A failure inside a
// segment is reported at its start point, unlike in the swapped check.
struct DirectRow {
    const char* name;
    int xRule;
    int yRule;
    std::vector<Node> nodes;
    int failing;
    int message;
};

// Some rows fail between or beyond their points. In dips_below_zero_rule_1 the second segment is 1
// - 3u + u², which reaches -1.25 at u = 1.5. In x_any_sign_positive_first_slope the line continued
// to the left, 1 + 0.5x, reaches zero at x = -2. In negative_last_slope the line falls beyond the
// last point, so index 2 is reported.
const DirectRow kDirectRows[] = {
    {"value_rule_none", 1, 0, {{0, -5, -1, 0, 0}, {1, -6, -1, 0, 0}}, -1, 0},
    {"one_point", 1, 2, {{0, -5, 0, 0, 0}}, -1, 0},
    {"positive_curve", 1, 2, {{0, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 2, 1, 0, 0}}, -1, 0},
    // (1 - u)² on the second segment touches 0 at x = 2.
    {"dips_to_zero_rule_2",
     1,
     2,
     {{0, 1, 0, 0, 0}, {1, 1, -2, 1, 0}, {3, 1, 0, 0, 0}},
     1,
     kMsgCurveNotPositiveAsk},
    {"touching_zero_allowed_under_rule_1",
     1,
     1,
     {{0, 1, 0, 0, 0}, {1, 1, -2, 1, 0}, {3, 1, 0, 0, 0}},
     -1,
     0},
    {"dips_below_zero_rule_1",
     1,
     1,
     {{0, 1, 0, 0, 0}, {1, 1, -3, 1, 0}, {3, 0.1f, 1, 0, 0}},
     1,
     kMsgCurveNegativeAsk},
    {"x_any_sign_positive_first_slope",
     0,
     1,
     {{0, 1, 0.5f, 0, 0}, {1, 1.5f, 0, 0, 0}},
     0,
     kMsgCurveNegativeAsk},
    {"x_any_sign_flat_start", 0, 1, {{0, 1, 0, 0, 0}, {1, 1, 0, 0, 0}}, -1, 0},
    {"negative_at_zero", 2, 1, {{1, -1, 1, 0, 0}, {2, 0, 1, 0, 0}}, 0, kMsgCurveNegativeAsk},
    {"zero_at_zero_rules_1_and_2",
     1,
     2,
     {{0, 0, 1, 0, 0}, {1, 1, 1, 0, 0}},
     0,
     kMsgCurveNotPositiveAsk},
    {"zero_at_zero_allowed_when_x_positive", 2, 2, {{1, 1, 1, 0, 0}, {2, 2, 1, 0, 0}}, -1, 0},
    {"negative_last_slope",
     1,
     1,
     {{0, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {2, 1, -0.1f, 0, 0}},
     2,
     kMsgCurveNegativeAsk},
};

TEST_F(CurveChecksTest, DirectTable) {
    for (const DirectRow& row : kDirectRows) {
        SCOPED_TRACE(row.name);
        const LabelCurve curve = CurveOf(row.nodes);
        // Index 0 holds the rule for x and index 1 the rule for the values.
        CurveAxisInfo axes[2];
        axes[0].rule = row.xRule;
        axes[1].rule = row.yRule;
        for (bool yes : {true, false}) {
            asked.clear();
            answer = yes;
            const int result = CheckDirectCurve(curve, axes);
            if (row.failing < 0) {
                EXPECT_EQ(result, -1);
                EXPECT_TRUE(asked.empty());
            } else {
                EXPECT_EQ(result, yes ? row.failing : -1);
                EXPECT_EQ(asked, std::vector<int>{row.message});
            }
        }
    }
}

// Closing an accepted curve also sets the value used as its constant. A swapped curve takes the
// slope at its first point, and a direct curve takes the value there.
TEST_F(CurveChecksTest, ClosingSetsTheConstantValue) {
    CurveAxisInfo axes[2];
    axes[0].rule = CurveAxisInfo::kPositive;
    axes[1].rule = CurveAxisInfo::kPositive;

    // With a slope of 0 at the origin there is nothing to take over, and a fixed value is expected
    // instead.
    LabelCurve flatOrigin = CurveOf({{0, 0, 0, 0, 0}});
    EXPECT_EQ(CheckCurveOnClose(flatOrigin, axes, kCurveSwapped), -1);
    EXPECT_EQ(flatOrigin.EmptyValue(), 795774.6875f);

    LabelCurve origin = CurveOf({{0, 0, 1234.5f, 0, 0}, {1, 2, 1, 0, 0}});
    EXPECT_EQ(CheckCurveOnClose(origin, axes, kCurveSwapped), -1);
    EXPECT_EQ(origin.EmptyValue(), 1234.5f);

    LabelCurve direct = CurveOf({{0, 3, 0, 0, 0}, {1, 4, 1, 0, 0}});
    // The direct curve begins at x = 0, which the positive rule set above would not allow for.
    axes[0].rule = CurveAxisInfo::kNotNegative;
    EXPECT_EQ(CheckCurveOnClose(direct, axes, kCurveDirect), -1);
    EXPECT_EQ(direct.EmptyValue(), 3.0f);
    EXPECT_TRUE(asked.empty());

    // A failing curve keeps the editor open on the point to mend.
    LabelCurve failing = CurveOf({{0, 1, 0, 0, 0}, {1, 0.5f, 0, 0, 0}});
    // The value falls from 1 to 0.5, and the fixture's default answer is yes, so point 1 comes
    // back.
    EXPECT_EQ(CheckCurveOnClose(failing, axes, kCurveSwapped), 1);
}

// Deliberately outside the fixture, so no hook is installed. The same curve is stopped at point 1
// when a hook answers yes.
TEST(CurveChecksDefaultTest, WithoutAHookTheCurveIsAccepted) {
    const LabelCurve curve = CurveOf({{0, 1, 0, 0, 0}, {1, 0.5f, 0, 0, 0}});
    EXPECT_EQ(CheckSwappedCurve(curve), -1);
}

// A message of 0 means the value is accepted. The offset matters only for a y edit under rule 2,
// where a nonzero one selects the message that mentions it.
struct RuleRow {
    const char* name;
    int rule;
    double value;
    bool yEdit;
    double offset;
    int message;
};

// The limits are exact, without tolerance: -1e-9 already counts as negative and 1e-30 as positive.
const RuleRow kRuleRows[] = {
    {"any_sign", 0, -1, false, 0, 0},
    {"rule_1_zero", 1, 0, false, 0, 0},
    {"rule_1_negative", 1, -1e-9, false, 0, kMsgCurveNegative},
    {"rule_2_small_positive", 2, 1e-30, false, 0, 0},
    {"rule_2_zero", 2, 0, false, 0, kMsgCurveNotPositive},
    {"rule_2_zero_y_without_offset", 2, 0, true, 0, kMsgCurveNotPositive},
    {"rule_2_zero_y_with_offset", 2, 0, true, 5, kMsgCurveNotPositiveOffset},
    {"rule_2_x_with_offset", 2, -1, false, 5, kMsgCurveNotPositive},
};

TEST(CurveChecksRuleTest, EditValueRules) {
    for (const RuleRow& row : kRuleRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CurveValueRuleMessage(row.rule, row.value, row.yEdit, row.offset), row.message);
    }
}

}  // namespace
