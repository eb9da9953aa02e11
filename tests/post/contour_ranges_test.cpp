// Value ranges along a contour on the solved coaxial example (closed forms
// of the potential and field on a circle), the one-branch rule, contours in
// unsolved regions, and the quantity captions.

#include "post/contour_ranges.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/math_constants.h"
#include "base/text_utils.h"
#include "platform/resources.h"
#include "post/contour.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace ShowSpace;

// Checks the lowest and highest values found along a contour against the closed-form coaxial
// solution, and the caption lookups against the resource strings. The contour tests share one
// solved example through the fixture, so each asserts that it is Ok before taking its document.
// They build circles about the origin, scan them and compare the ranges by index. The caption test
// needs no solved example.
class CoaxRanges : public post_test::SolvedCoaxSuite {};

// Two half turns, from (r, 0) to (-r, 0) and back, close the circle. Each call adds a branch of
// its own, so a second call on the same contour makes it a two-branch one.
void AddCircleAtOrigin(CContour& c, float r) {
    CBranch* b = c.AddBranch();
    b->AddLinePart(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
    b->AddLinePart(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPi);
    c.Recompute();
}

TEST_F(CoaxRanges, CircleGivesThePotentialAndRadialField) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    ShowDoc& doc = s_example->Doc();
    const double r = 0.015;
    // The potential falls from 100 at radius 0.01 to 0 at 0.02; at 0.015 this gives about 41.5,
    // and the field below about 9618.
    const double v = 100.0 * std::log(0.02 / r) / std::log(2.0);
    const double e = 100.0 / (r * std::log(2.0));
    CContour contour(&doc);
    AddCircleAtOrigin(contour, float(r));
    FloatRange ranges[kContourRangeCount];
    ASSERT_TRUE(ComputeContourRanges(doc, contour, ranges));
    struct Row {
        const char* name;
        int index;
        double lo, hi, tol;
    };
    // Quantities constant on the circle have equal bounds. The tangential field is expected to be
    // 0, so its tolerance is taken from the radial field e.
    const Row rows[] = {
        {"potential", 0, v, v, 1.0},
        {"field magnitude", 1, e, e, 0.05 * e},
        {"normal field (outwards)", 19, e, e, 0.05 * e},
        {"tangential field", 20, 0.0, 0.0, 0.05 * e},
        {"x", 23, -r, r, 1e-6},
        // The top and bottom of the circle fall between piece ends.
        {"y", 24, -r, r, 1e-4},
        {"zero column", 25, 0.0, 0.0, 0.0},
        {"normal x", 26, -1.0, 1.0, 1e-6},
        {"zero column", 27, 0.0, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(ranges[row.index].lo, row.lo, row.tol);
        EXPECT_NEAR(ranges[row.index].hi, row.hi, row.tol);
    }
    // Codes of transient magnetics are not offered in electrostatics.
    for (int c = 14; c <= 18; ++c) {
        EXPECT_TRUE(ranges[c].IsEmpty()) << c;
    }
}

TEST_F(CoaxRanges, OnlyOneBranchContoursAreScanned) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    ShowDoc& doc = s_example->Doc();
    FloatRange ranges[kContourRangeCount];
    // A recognisable value that both refused calls below must leave untouched.
    ranges[0] = FloatRange{1.0f, 2.0f};
    CContour none(&doc);
    EXPECT_FALSE(ComputeContourRanges(doc, none, ranges));
    CContour two(&doc);
    AddCircleAtOrigin(two, 0.012f);
    AddCircleAtOrigin(two, 0.018f);
    EXPECT_FALSE(ComputeContourRanges(doc, two, ranges));
    EXPECT_EQ(ranges[0].lo, 1.0f);
    EXPECT_EQ(ranges[0].hi, 2.0f);
    // A contour inside the inner conductor meets no solved block.
    CContour inside(&doc);
    AddCircleAtOrigin(inside, 0.005f);
    // Finding nothing solved still counts as a scan: the call succeeds and empties every range,
    // including the 1 to 2 preset in the first.
    EXPECT_TRUE(ComputeContourRanges(doc, inside, ranges));
    for (int i = 0; i < kContourRangeCount; ++i) {
        EXPECT_TRUE(ranges[i].IsEmpty()) << i;
    }
}

TEST(QuantityCaptions, CodesMapToTheirStrings) {
    struct Row {
        const char* name;
        int code;
        unsigned id;
    };
    // Codes 4 and 5 map to 35804 and 35803, not in numeric order; 6 and -1, outside the range,
    // fall back to 35800.
    const Row rows[] = {
        {"code 0", 0, 35800}, {"code 1", 1, 35800}, {"code 2", 2, 35801}, {"code 3", 3, 35802},
        {"code 4", 4, 35804}, {"code 5", 5, 35803}, {"code 6", 6, 35800}, {"negative", -1, 35800},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = LoadResString(row.id);
        // Without this, a string that failed to load could compare equal to an equally empty
        // caption.
        ASSERT_FALSE(GetTextLine(text, 2).empty());
        EXPECT_EQ(QuantityKindCaption::ResourceId(row.code), row.id);
        EXPECT_EQ(QuantityKindCaption::Id(row.code), GetTextLine(text, 2));
        EXPECT_EQ(QuantityKindCaption::Format(row.code),
                  GetTextLine(text, 0) + " " + GetTextLine(text, 1));
    }
    EXPECT_EQ(ResourceText::LoadCaption35803(), GetTextLine(LoadResString(35803), 2));
    EXPECT_EQ(ResourceText::FormatAmplitudeCaption(),
              GetTextLine(LoadResString(35804), 0) + " " + GetTextLine(LoadResString(35804), 1));
    EXPECT_EQ(ResourceText::LoadCaption35805(), GetTextLine(LoadResString(35805), 2));
}

}  // namespace
