// Colour levels, level colours, the perceptual hue scale, colour bands,
// isolines and arrows of a field picture: hand-computed tables, linear
// fields on hand-built meshes (exact answers), and the solved coaxial
// capacitor, whose band edges and isolines must lie on the analytic
// isopotentials V(r) = U ln(b/r) / ln(b/a) within the mesh's interpolation
// error.

#include "post/field_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "examples/example_set.h"
#include "post/field_render_picture.h"
#include "post/picture_settings.h"
#include "tests/post/hand_mesh.h"
#include "tests/post/post_fixture.h"

using namespace ShowSpace;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Besides being an input value, infinity stands for the open side of the lowest and highest levels
// in the band checks below, so the same comparisons work for them without special cases.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Shoelace sum: positive for counter-clockwise corners, negative for clockwise ones, which is why
// callers use either the sign or std::fabs. The products are formed in double because float
// coordinates would lose digits in the subtraction. The modulo joins the last corner to the first,
// so the polygon must not repeat its first point.
double PolygonArea(const FloatPoint* p, int count) {
    double s = 0.0;
    for (int i = 0; i < count; ++i) {
        const FloatPoint& a = p[i];
        const FloatPoint& b = p[(i + 1) % count];
        s += double(a.x) * b.y - double(b.x) * a.y;
    }
    return s / 2.0;
}

// ---------------------------------------------------------------------------
// ValueToLevelIndex

struct LevelRow {
    const char* name;
    double v, min, max;
    int n;
    int level;
};

TEST(FieldLevels, ValueToLevelIndexTable) {
    // The rows fix this rule: level 0 takes values up to and including min, level n-1 takes values
    // above max, and the n-2 levels between them split the range into equal classes, open below
    // and closed above. With range 0..18 and n = 20 a class is 1 wide, so 1.0 is level 1 and
    // 1.0001 is level 2. In the negative range, -2.5 lies 1.5 classes above -4 and so falls in
    // level 2.
    const LevelRow rows[] = {
        {"below min", -1.0, 0.0, 18.0, 20, 0},
        {"exactly min is level 0", 0.0, 0.0, 18.0, 20, 0},
        {"just above min", 1e-9, 0.0, 18.0, 20, 1},
        {"inside the first class", 0.5, 0.0, 18.0, 20, 1},
        {"class top belongs to the class", 1.0, 0.0, 18.0, 20, 1},
        {"just above a class top", 1.0001, 0.0, 18.0, 20, 2},
        {"exactly max is level n-2", 18.0, 0.0, 18.0, 20, 18},
        {"above max", 18.0001, 0.0, 18.0, 20, 19},
        {"n=3 min", 0.0, 0.0, 1.0, 3, 0},
        {"n=3 inside", 0.5, 0.0, 1.0, 3, 1},
        {"n=3 max", 1.0, 0.0, 1.0, 3, 1},
        {"n=3 above", 1.5, 0.0, 1.0, 3, 2},
        {"negative range", -2.5, -4.0, -1.0, 5, 2},
        {"n=2 inside", 0.5, 0.0, 1.0, 2, 0},
        {"n=2 above", 2.0, 0.0, 1.0, 2, 1},
        {"n=1", 5.0, 0.0, 1.0, 1, 0},
        {"n=0", 5.0, 0.0, 1.0, 0, 0},
        {"n negative", 5.0, 0.0, 1.0, -4, 0},
        {"empty range at min", 3.0, 3.0, 3.0, 10, 0},
        {"empty range above", 3.5, 3.0, 3.0, 10, 9},
        {"reversed range below", 0.5, 1.0, 0.0, 10, 0},
        {"reversed range above", 1.5, 1.0, 0.0, 10, 9},
        {"NaN", kNaN, 0.0, 1.0, 10, 0},
        {"plus infinity", kInf, 0.0, 1.0, 10, 9},
        {"minus infinity", -kInf, 0.0, 1.0, 10, 0},
        {"tiny range", 1e-300, 0.0, 2e-300, 10, 4},
    };
    for (const LevelRow& row : rows) {
        SCOPED_TRACE(row.name);
        const int level = ValueToLevelIndex(row.v, row.min, row.max, row.n);
        EXPECT_EQ(level, row.level);
        EXPECT_GE(level, 0);
        // For n of 0 or less there is no level n-1, but the index must still be 0, hence the lower
        // bound of the limit.
        EXPECT_LE(level, std::max(row.n - 1, 0));
        // Inner levels lie between their limits.
        if (row.n >= 3 && level >= 1 && level <= row.n - 2 && row.max > row.min) {
            // Cross-check against LevelUpperLimit: the two functions must agree on both borders,
            // exclusive below and inclusive above. If their rounding differed, a value on a class
            // top could get the colour of the neighbouring class.
            EXPECT_GT(row.v, LevelUpperLimit(level - 1, row.min, row.max, row.n));
            EXPECT_LE(row.v, LevelUpperLimit(level, row.min, row.max, row.n));
        }
    }
}

TEST(FieldLevels, UpperLimitsSplitTheRangeEvenly) {
    // Limit i is min + i * (max - min) / (n - 2). For 10..30 and n = 6 the step is 5, giving 10
    // for i = 0, 15 for i = 1 and 30 for i = 4.
    EXPECT_DOUBLE_EQ(LevelUpperLimit(0, 10.0, 30.0, 6), 10.0);
    EXPECT_DOUBLE_EQ(LevelUpperLimit(1, 10.0, 30.0, 6), 15.0);
    EXPECT_DOUBLE_EQ(LevelUpperLimit(4, 10.0, 30.0, 6), 30.0);
    // With two levels there is no inner class to divide by; the one border left between them is
    // max.
    EXPECT_DOUBLE_EQ(LevelUpperLimit(0, 10.0, 30.0, 2), 30.0);
    EXPECT_DOUBLE_EQ(LevelUpperLimit(3, 7.0, 7.0, 6), 7.0);
    // The top limit is max exactly, whatever the rounding of the steps.
    EXPECT_EQ(LevelUpperLimit(18, 0.1, 0.7, 20), 0.7);
}

// ---------------------------------------------------------------------------
// Colours

struct HueRow {
    const char* name;
    double in, out;
};

TEST(FieldLevels, PerceptualHueTable) {
    // The map is piecewise linear between fixed points and clamped to 0..360. In the first segment
    // the slope is 2, so 5 gives 10 and 10 gives 20. Hue 280 maps to itself, which keeps the
    // violet of the lowest level unchanged.
    const HueRow rows[] = {
        {"below 0 clamps", -10, 0},
        {"0", 0, 0},
        {"first segment", 5, 10},
        {"breakpoint", 10, 20},
        {"steep greens", 165, 129.5},
        {"half breakpoint", 225, 194.5},
        {"violet kept", 280, 280},
        {"last segment", 325, 310},
        {"360", 360, 360},
        {"above 360 clamps", 400, 360},
        {"between 45 and 60", 50, 33 + 2.0 / 3.0},
    };
    for (const HueRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(PerceptualHue(row.in), row.out, 1e-12);
    }
    // Monotone over the whole circle.
    for (double h = 0; h < 360; h += 0.5) EXPECT_LE(PerceptualHue(h), PerceptualHue(h + 0.5)) << h;
}

struct HsvRow {
    const char* name;
    double h, s, v;
    int r, g, b;
};

TEST(FieldLevels, ColorFromHsvTable) {
    // A channel is scaled by 255 and rounded half up: hue 30 gives a green share of 0.5, 127.5,
    // hence 128. Hue 280 lies 40/60 into the blue-to-magenta sector, so red is 2/3 of 255 = 170. A
    // negative or NaN hue means grey, with the brightness taken from v alone.
    const HsvRow rows[] = {
        {"red", 0, 1, 1, 255, 0, 0},
        {"yellow", 60, 1, 1, 255, 255, 0},
        {"green", 120, 1, 1, 0, 255, 0},
        {"cyan", 180, 1, 1, 0, 255, 255},
        {"blue", 240, 1, 1, 0, 0, 255},
        {"magenta", 300, 1, 1, 255, 0, 255},
        {"orange rounds half up", 30, 1, 1, 255, 128, 0},
        {"violet of the lowest level", 280, 1, 1, 170, 0, 255},
        {"360 is red", 360, 1, 1, 255, 0, 0},
        {"pastel magenta", 300, 0.5, 1, 255, 128, 255},
        {"dark green", 120, 1, 0.5, 0, 128, 0},
        {"grey by hue -1", -1, 1, 0.5, 128, 128, 128},
        {"grey by saturation 0", 200, 0, 0.95, 242, 242, 242},
        {"value clamped", 0, 1, 2, 255, 0, 0},
        {"NaN hue is grey", kNaN, 1, 1, 255, 255, 255},
    };
    for (const HsvRow& row : rows) {
        SCOPED_TRACE(row.name);
        const LevelRgb c = ColorFromHsv(row.h, row.s, row.v);
        EXPECT_EQ(RedOf(c), row.r);
        EXPECT_EQ(GreenOf(c), row.g);
        EXPECT_EQ(BlueOf(c), row.b);
        // The colour occupies the low 24 bits. Any bit in the top byte would make equal colours
        // compare unequal, as LevelRgb values are compared whole elsewhere in these tests.
        EXPECT_EQ(c & 0xFF000000u, 0u);
    }
}

struct ColourRow {
    const char* name;
    int n, i;
    bool grey;
    int r, g, b;
};

TEST(FieldLevels, LevelColorTable) {
    // The hue runs from 280 at level 0 to 0 at level n-1 and then passes through PerceptualHue.
    // For the middle of three, red falls to 1 - 4/60 of 255 = 238 while green stays full. The
    // expected greys 242, 166 and 89 correspond to evenly spaced brightness values 0.95, 0.65 and
    // 0.35.
    const ColourRow rows[] = {
        {"lowest level is violet", 20, 0, false, 170, 0, 255},
        {"highest level is red", 20, 19, false, 255, 0, 0},
        // t = 1/2: hue 140 -> perceptual 64: sector 1, f = 4/60.
        {"middle of three", 3, 1, false, 238, 255, 0},
        {"index below clamps", 20, -3, false, 170, 0, 255},
        {"index above clamps", 20, 25, false, 255, 0, 0},
        {"one level: the lowest colour", 1, 0, false, 170, 0, 255},
        {"no levels: window colour", 0, 0, false, 1, 2, 3},
        {"grey lowest is light", 2, 0, true, 242, 242, 242},
        {"grey highest is dark", 2, 1, true, 89, 89, 89},
        {"grey middle", 3, 1, true, 166, 166, 166},
    };
    for (const ColourRow& row : rows) {
        SCOPED_TRACE(row.name);
        const ColourScale scale = row.grey ? ColourScale::BlackAndWhite() : ColourScale::Colour();
        // The window colour (1, 2, 3) matches no level colour in the table, so the row without
        // levels proves that the fallback argument itself was returned.
        const LevelRgb c = LevelColor(row.n, row.i, scale, MakeLevelRgb(1, 2, 3));
        EXPECT_EQ(RedOf(c), row.r);
        EXPECT_EQ(GreenOf(c), row.g);
        EXPECT_EQ(BlueOf(c), row.b);
    }
    // The palette's start entry is the highest level's colour.
    const ColourScale fromPalette = ColourScale::FromPalette({0, 1, 1}, {280, 1, 1});
    EXPECT_EQ(LevelColor(20, 0, fromPalette), MakeLevelRgb(170, 0, 255));
    EXPECT_EQ(LevelColor(20, 19, fromPalette), MakeLevelRgb(255, 0, 0));
    // Neighbouring levels of a 20-level map differ.
    for (int i = 0; i + 1 < 20; ++i) EXPECT_NE(LevelColor(20, i), LevelColor(20, i + 1)) << i;
}

TEST(FieldLevels, LevelPaletteIsCutToTheDevicesSize) {
    const std::vector<LevelRgb> full = BuildLevelPalette(20, 256);
    ASSERT_EQ(full.size(), 20u);
    EXPECT_EQ(full.front(), MakeLevelRgb(170, 0, 255));
    EXPECT_EQ(full.back(), MakeLevelRgb(255, 0, 0));
    const std::vector<LevelRgb> cut = BuildLevelPalette(20, 8);
    ASSERT_EQ(cut.size(), 8u);
    // Entry 7 must be the colour of level 7 out of 20. Spreading the scale over the 8 entries that
    // fit would make it red, the colour of the highest level, and the entries would no longer
    // match the level indices.
    EXPECT_EQ(cut[7], LevelColor(20, 7)) << "entries keep the colours of their levels";
    EXPECT_TRUE(BuildLevelPalette(20, 0).empty()) << "no palette on the device";
    EXPECT_TRUE(BuildLevelPalette(0, 256).empty());
    const std::vector<LevelRgb> grey = BuildLevelPalette(2, 256, ColourScale::BlackAndWhite());
    EXPECT_EQ(grey, (std::vector<LevelRgb>{MakeLevelRgb(242, 242, 242), MakeLevelRgb(89, 89, 89)}));
}

TEST(FieldLevels, SortVerticesByValueIsStableForTies) {
    // All six orders of three distinct values are tried. The x coordinate holds the original
    // position, so the test sees that points are moved whole and not just their values.
    const double values[][3] = {{1, 2, 3}, {3, 2, 1}, {2, 3, 1}, {2, 1, 3}, {1, 3, 2}, {3, 1, 2}};
    for (const auto& v : values) {
        ValuePoint a{0, 0, v[0]}, b{1, 0, v[1]}, c{2, 0, v[2]};
        SortVerticesByValue(a, b, c);
        EXPECT_EQ(a.value, 1);
        EXPECT_EQ(b.value, 2);
        EXPECT_EQ(c.value, 3);
        // Works out which input position held the value 1; that position's x must have travelled
        // with it to the first place.
        EXPECT_EQ(a.x, v[0] == 1 ? 0 : (v[1] == 1 ? 1 : 2));
    }
    // With three equal values no swap may happen: the corners must come out in the order they went
    // in.
    ValuePoint a{0, 0, 5}, b{1, 0, 5}, c{2, 0, 5};
    SortVerticesByValue(a, b, c);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(b.x, 1);
    EXPECT_EQ(c.x, 2);
}

// ---------------------------------------------------------------------------
// Colour bands of one triangle

// Checks the bands of a triangle: ascending levels within [0, n-1], convex
// counter-clockwise parts whose areas add up to the triangle's, every point
// of a part within its level's value limits (the field being linear).
void CheckBands(const ValuePoint c[3], double min, double max, int n, int expectCount) {
    std::vector<LevelPolygon> all;
    // The callback form hands out the parts one at a time; its return value must equal the number
    // of calls. The buffer form used in the tests below takes an array and its capacity instead.
    const int count = SplitTriangleIntoLevels(c, min, max, n, false,
                                              [&](const LevelPolygon& p) { all.push_back(p); });
    ASSERT_EQ(all.size(), static_cast<std::size_t>(count));
    const LevelPolygon* parts = all.data();
    EXPECT_EQ(count, expectCount);
    FloatPoint tri[3];
    // The reference area uses corners rounded to float, as the parts' points are, so both sides of
    // the area comparison carry the same coordinate rounding.
    for (int i = 0; i < 3; ++i) tri[i] = {float(c[i].x), float(c[i].y)};
    const double whole = PolygonArea(tri, 3);
    // The value of the linear field at a point.
    const double det =
        (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (c[1].y - c[0].y);
    // l1 and l2 are the barycentric weights of corners 1 and 2, and corner 0 gets the rest. For
    // (0,0) (2,0) (0,2), det is 4, and the point (1,0) gives l1 = 1 * 2 / 4 = 0.5 and l2 = 0. The
    // sign of det cancels, so clockwise triangles work too, but a triangle without area would
    // divide by zero.
    const auto value = [&](FloatPoint p) {
        const double l1 =
            ((p.x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (p.y - c[0].y)) / det;
        const double l2 =
            ((c[1].x - c[0].x) * (p.y - c[0].y) - (p.x - c[0].x) * (c[1].y - c[0].y)) / det;
        return c[0].value + l1 * (c[1].value - c[0].value) + l2 * (c[2].value - c[0].value);
    };
    double sum = 0.0;
    int previous = -1;
    for (int k = 0; k < count; ++k) {
        const LevelPolygon& p = parts[k];
        // Strictly greater: a level may appear at most once per triangle, and starting from -1
        // lets level 0 come first.
        EXPECT_GT(p.level, previous);
        previous = p.level;
        EXPECT_GE(p.level, 0);
        EXPECT_LE(p.level, std::max(n - 1, 0));
        EXPECT_GE(p.count, 3);
        // A band is the triangle clipped by at most two parallel lines. Each clip of a convex
        // polygon adds at most one corner, so 3 + 2 = 5 is the limit.
        EXPECT_LE(p.count, 5);
        const double area = PolygonArea(p.point, p.count);
        // The product is positive when both areas have the same sign, so the check holds for
        // clockwise triangles as well. It also rejects parts with zero area.
        EXPECT_GT(area * whole, 0.0) << "same orientation as the triangle";
        sum += area;
        // With fewer than three levels, or an empty range, there are no inner classes whose limits
        // could be tested; the area, level and count checks still apply.
        if (n >= 3 && max > min) {
            const double lo = p.level == 0 ? -kInf : LevelUpperLimit(p.level - 1, min, max, n);
            const double hi = p.level == n - 1 ? kInf : LevelUpperLimit(p.level, min, max, n);
            for (int i = 0; i < p.count; ++i) {
                const double v = value(p.point[i]);
                // The small margin covers the rounding of cut points to float; a part cut at a
                // wrong limit would be off by far more.
                EXPECT_GE(v, lo - 1e-5) << "level " << p.level;
                EXPECT_LE(v, hi + 1e-5) << "level " << p.level;
            }
        }
    }
    // Together with the orientation check this shows that the parts leave no gap and do not
    // overlap: a missing or doubled strip would change the sum.
    EXPECT_NEAR(sum, whole, 1e-5 * std::fabs(whole));
}

TEST(FieldLevels, TriangleBandsOfALinearField) {
    // u = x on (0,0) (2,0) (0,2); 4 levels over [0, 2]: classes (0,1], (1,2].
    const ValuePoint tri[3] = {{0, 0, 0}, {2, 0, 2}, {0, 2, 0}};
    LevelPolygon parts[8];
    ASSERT_EQ(SplitTriangleIntoLevels(tri, 0, 2, 4, false, parts, 8), 2);
    // Level 0 (values up to 0) only touches the edge x = 0: no part.
    EXPECT_EQ(parts[0].level, 1);
    // The triangle has area 2. The line x = 1 cuts off the corner triangle (1,0) (2,0) (1,1) with
    // area 0.5, which is level 2, and 1.5 remains for level 1.
    EXPECT_NEAR(PolygonArea(parts[0].point, parts[0].count), 1.5, 1e-6);
    EXPECT_EQ(parts[1].level, 2);
    EXPECT_EQ(parts[1].count, 3);
    EXPECT_NEAR(PolygonArea(parts[1].point, parts[1].count), 0.5, 1e-6);
    // The band edge is the line x = 1, exactly.
    int onEdge = 0;
    // Each comparison adds 0 or 1. Exact equality is fair because 1 has an exact float value;
    // neighbouring triangles need identical cut points to meet without a seam.
    for (int i = 0; i < parts[1].count; ++i) onEdge += parts[1].point[i].x == 1.0f;
    EXPECT_EQ(onEdge, 2);

    struct Row {
        const char* name;
        ValuePoint c[3];
        double min, max;
        int n, count;
    };
    // The last number is the expected count of parts. In the pentagon row the classes are 1 wide
    // and the corner with 1.5 lies inside (1,2], so that band has four cut points plus this
    // corner. Values from -1 to 19 over the range 0..18 touch all 20 levels. In the last row the
    // edge with value 1 belongs to the class (0,1] but has no area there, so one part is left.
    const Row rows[] = {
        {"one level: whole triangle", {{0, 0, 0.2}, {1, 0, 0.3}, {0, 1, 0.4}}, 0, 1, 4, 1},
        {"all below min", {{0, 0, -3}, {1, 0, -2}, {0, 1, -1}}, 0, 1, 10, 1},
        {"three levels with a pentagon", {{0, 0, 0}, {4, 0, 3}, {0, 4, 1.5}}, 0, 3, 5, 3},
        {"twenty levels", {{0, 0, -1}, {3, 1, 19}, {1, 3, 7}}, 0, 18, 20, 20},
        {"n = 3", {{0, 0, -1}, {1, 0, 0.5}, {0, 1, 2}}, 0, 1, 3, 3},
        {"n = 2", {{0, 0, 0}, {1, 0, 2}, {0, 1, 1}}, 0, 1, 2, 2},
        {"n = 1", {{0, 0, 0}, {1, 0, 2}, {0, 1, 1}}, 0, 1, 1, 1},
        {"n = 0", {{0, 0, 0}, {1, 0, 2}, {0, 1, 1}}, 0, 1, 0, 1},
        {"empty range", {{0, 0, 0}, {1, 0, 2}, {0, 1, 1}}, 1, 1, 10, 2},
        {"clockwise triangle", {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}}, 0, 2, 4, 2},
        {"edge on a band limit", {{0, 0, 1}, {1, 0, 1}, {0, 1, 2}}, 0, 2, 4, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CheckBands(row.c, row.min, row.max, row.n, row.count);
    }
}

TEST(FieldLevels, AxisymmetricBandsAreCutInYSquared) {
    // u = y^2 on (0,0) (1,0) (0,2): one cut at u = 2, i.e. y = sqrt(2).
    const ValuePoint tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 4}};
    LevelPolygon parts[8];
    // The flag makes the cut position linear in y squared along an edge. With 4 levels over 0..4 a
    // class is 2 wide, and u = 2 gives y * y = 2. Plain linear interpolation between y = 0 and y =
    // 2 would put the cut at y = 1.
    ASSERT_EQ(SplitTriangleIntoLevels(tri, 0, 4, 4, true, parts, 8), 2);
    int cut = 0;
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < parts[k].count; ++i) {
            const FloatPoint p = parts[k].point[i];
            // The corners have y = 0 or y = 2, so any point strictly between them must be a cut
            // point.
            if (p.y > 0.0f && p.y < 2.0f) {
                EXPECT_NEAR(p.y, std::sqrt(2.0), 1e-6);
                ++cut;
            }
        }
    }
    EXPECT_EQ(cut, 4);  // two cut points, in both parts
}

// ---------------------------------------------------------------------------
// Isolines of one triangle

TEST(FieldLevels, IsolinesOfALinearFieldAtHalfOddSteps) {
    // u = x from 0 to 2, step 1: lines at 0.5 and 1.5 only.
    const ValuePoint tri[3] = {{0, 0, 0}, {2, 0, 2}, {0, 2, 0}};
    IsolineSegment s[8];
    IsolineStatus status;
    ASSERT_EQ(TriangleIsolines(tri, 1.0, false, s, 8, &status), 2);
    EXPECT_EQ(status, IsolineStatus::Ok);
    EXPECT_EQ(s[0].value, 0.5);
    EXPECT_EQ(s[0].a.x, 0.5f);
    EXPECT_EQ(s[0].b.x, 0.5f);
    // At x = 0.5 the triangle reaches from y = 0 to y = 1.5. The absolute value is taken because
    // the order of the two end points is not part of this check.
    EXPECT_EQ(std::fabs(s[0].a.y - s[0].b.y), 1.5f);
    EXPECT_EQ(s[1].value, 1.5);
    EXPECT_EQ(s[1].a.x, 1.5f);
    EXPECT_EQ(s[1].b.x, 1.5f);
    EXPECT_EQ(std::fabs(s[1].a.y - s[1].b.y), 0.5f);

    // Lines lie at (k + 1/2) * step. The function returns the smallest such value that is not
    // below its first argument: 0.5 itself qualifies, 0.51 has to go on to 1.5, and -0.7 gives
    // -0.5.
    EXPECT_EQ(FirstIsolineValue(0.0, 1.0), 0.5);
    EXPECT_EQ(FirstIsolineValue(0.5, 1.0), 0.5);
    EXPECT_EQ(FirstIsolineValue(0.51, 1.0), 1.5);
    EXPECT_EQ(FirstIsolineValue(-0.7, 1.0), -0.5);
}

TEST(FieldLevels, IsolineStepsThatCannotBeDrawnAreRefused) {
    const ValuePoint tri[3] = {{0, 0, 0}, {2, 0, 2}, {0, 2, 1}};
    struct Row {
        const char* name;
        double step;
        IsolineStatus status;
    };
    // The triangle's values span 0 to 2, so a step of 2/1001 asks for 1001 lines, one more than
    // the limit of 1000. The step is judged by the number of lines it would produce, so a tiny
    // step is refused without looping over them.
    const Row rows[] = {
        {"zero", 0.0, IsolineStatus::BadStep},
        {"negative", -1.0, IsolineStatus::BadStep},
        {"NaN", kNaN, IsolineStatus::BadStep},
        {"infinite", kInf, IsolineStatus::BadStep},
        {"tiny", 1e-12, IsolineStatus::TooManyLines},
        {"just over the cap", 2.0 / 1001.0, IsolineStatus::TooManyLines},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IsolineSegment s[4];
        // Preset to Ok so that a call that failed to write the status would be noticed.
        IsolineStatus status = IsolineStatus::Ok;
        EXPECT_EQ(TriangleIsolines(tri, row.step, false, s, 4, &status), 0);
        EXPECT_EQ(status, row.status);
    }
    // At the cap itself the lines are drawn.
    std::vector<IsolineSegment> many(1000);
    IsolineStatus status;
    EXPECT_EQ(TriangleIsolines(tri, 2.0 / 1000.0, false, many.data(), 1000, &status), 1000);
    EXPECT_EQ(status, IsolineStatus::Ok);
    // A flat triangle has no line; a line through a corner and across the
    // triangle is drawn once; a line that only touches a corner is not.
    const ValuePoint flat[3] = {{0, 0, 0.5}, {1, 0, 0.5}, {0, 1, 0.5}};
    // The whole triangle has exactly the value of a line here, so there is no unique segment to
    // draw.
    EXPECT_EQ(TriangleIsolines(flat, 1.0, false, many.data(), 4), 0);
    const ValuePoint across[3] = {{0, 0, 0}, {1, 0, 0.5}, {0, 1, 1}};
    // The value 0.5 sits on corner (1,0) and halfway along the edge from (0,0) to (0,1). The
    // corner belongs to two edges, so a search edge by edge could find it twice; one segment must
    // result.
    ASSERT_EQ(TriangleIsolines(across, 1.0, false, many.data(), 4), 1);
    EXPECT_EQ(many[0].a.x, 0.0f);
    EXPECT_EQ(many[0].a.y, 0.5f);
    EXPECT_EQ(many[0].b.x, 1.0f);
    EXPECT_EQ(many[0].b.y, 0.0f);
    const ValuePoint touching[3] = {{0, 0, 0.5}, {1, 0, 1}, {0, 1, 0.8}};
    EXPECT_EQ(TriangleIsolines(touching, 1.0, false, many.data(), 4), 0);
}

// ---------------------------------------------------------------------------
// Arrows

struct ArrowRow {
    const char* name;
    float length;
    double w;
    bool head;
    double shaft, headLength, headWidth;
};

TEST(FieldLevels, ArrowShapesByLength) {
    // In the first three rows the shaft is length - headLength + w, for example 60 - 15 + 1 = 46,
    // so it runs one pen width into the head and leaves no gap. Short arrows shrink the head:
    // length 6 has a head of 3, half the length. Below two pen widths the head is dropped, and the
    // shaft is never shorter than w.
    const ArrowRow rows[] = {
        {"long", 60, 1, true, 46, 15, 4},
        {"medium, full width", 20, 1, true, 11, 10, 4},
        {"short, narrow head", 6, 1, true, 4, 3, 2.4},
        {"very short, head 2w wide, shaft L/2", 3, 1, true, 1.5, 1.5, 2},
        {"shorter than 2w: no head, shaft L", 1.5, 1, false, 1.5, 0, 0},
        {"tiny: shaft w", 0.5, 1, false, 1, 0, 0},
        {"hairline pen: shaft only", 5, 0, false, 5, 0, 0},
    };
    for (const ArrowRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Along +y from (10, 20): u = (0, 1), n = (-1, 0).
        const ArrowShape a = MakeArrowShape({10, 20}, {0, row.length}, row.w);
        ASSERT_TRUE(a.hasShaft);
        EXPECT_FLOAT_EQ(a.shaftStart.x, 10);
        EXPECT_FLOAT_EQ(a.shaftStart.y, 20);
        EXPECT_FLOAT_EQ(a.shaftEnd.x, 10);
        EXPECT_NEAR(a.shaftEnd.y - 20, row.shaft, 1e-5);
        EXPECT_EQ(a.hasHead, row.head);
        if (!row.head) continue;
        const double r = std::max<double>(row.length, row.shaft);
        // The head is a four-point outline: head[0] is the notch on the axis, head[1] and head[3]
        // are the barbs on either side, set back one more pen width, and head[2] is the tip at the
        // end of the vector.
        EXPECT_NEAR(a.head[0].y - 20, r - row.headLength, 1e-5);
        EXPECT_FLOAT_EQ(a.head[0].x, 10);
        EXPECT_NEAR(a.head[1].y - 20, r - row.headLength - row.w, 1e-5);
        EXPECT_NEAR(a.head[1].x - 10, -row.headWidth / 2, 1e-5);
        EXPECT_NEAR(a.head[3].x - 10, row.headWidth / 2, 1e-5);
        EXPECT_FLOAT_EQ(a.head[2].x, 10);
        EXPECT_FLOAT_EQ(a.head[2].y, 20 + row.length);
    }
    // A zero vector has no direction: nothing is drawn.
    const ArrowShape none = MakeArrowShape({1, 1}, {0, 0}, 1);
    EXPECT_FALSE(none.hasShaft);
    EXPECT_FALSE(none.hasHead);
    // A NaN in one component must also end in no shaft; otherwise normalising the direction would
    // spread it to all the points.
    const ArrowShape bad = MakeArrowShape({1, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}, 1);
    EXPECT_FALSE(bad.hasShaft);
}

// ---------------------------------------------------------------------------
// Pictures of hand-built meshes

// [0, 2] x [0, 1] in 4 x 2 cells, u = x, V = (1, 0).
struct LinearField {
    hand_mesh::HandDoc hand{{{0, 0, 0.5f, 0.5f, 4, 2}}};
    LinearField() {
        hand.SetField([](float x, float, FieldPoint& p) {
            p.U = x;
            p.V[0] = 1.0f;
            p.V[1] = 0.0f;
        });
    }
    ShowDoc& Doc() { return hand.Doc(); }
};

TEST(FieldPicture, IsolinesOfALinearFieldOnAMesh) {
    LinearField field;
    FieldPictureRequest r;
    r.layers = kLayerIsolines;
    // The lines at 0.5 and 1.5 fall exactly on the borders between cell columns, 0.5 wide each.
    // The triangles on both sides then have an edge at the line's value, and drawing it for both
    // would give a total length of 2 instead of 1.
    r.isolineStep = 1.0;
    FieldPictureRecorder rec;
    EXPECT_EQ(BuildFieldPicture(field.Doc(), r, rec), PictureStatus::Ok);
    ASSERT_FALSE(rec.isolines.empty());
    double length[2] = {0, 0};
    for (const IsolineSegment& s : rec.isolines) {
        ASSERT_TRUE(s.value == 0.5 || s.value == 1.5) << s.value;
        EXPECT_EQ(s.a.x, float(s.value));
        EXPECT_EQ(s.b.x, float(s.value));
        // The comparison serves as the index: 0 collects the line at 0.5, 1 the line at 1.5.
        length[s.value == 1.5] += std::fabs(double(s.a.y) - s.b.y);
    }
    // Each line crosses the unit height once: no piece missing or doubled.
    EXPECT_NEAR(length[0], 1.0, 1e-6);
    EXPECT_NEAR(length[1], 1.0, 1e-6);
    // Model edges come last, one per boundary line.
    EXPECT_TRUE(rec.edges.empty());  // the hand mesh's edges are not boundary lines
}

TEST(FieldPicture, ColourBandsOfALinearFieldOnAMesh) {
    LinearField field;
    FieldPictureRequest r;
    r.layers = kLayerColourMap;
    r.colourQuantity = 0;
    r.levelCount = 6;  // classes of 0.5 over [0, 2]
    r.rangeMin = 0.0;
    r.rangeMax = 2.0;
    FieldPictureRecorder rec;
    EXPECT_EQ(BuildFieldPicture(field.Doc(), r, rec), PictureStatus::Ok);
    // The block spans several levels, so it may not be filled as a whole and must arrive as band
    // polygons.
    EXPECT_TRUE(rec.blockFills.empty());
    double area[6] = {};
    for (const LevelPolygon& p : rec.polygons) {
        ASSERT_GE(p.level, 1);
        ASSERT_LE(p.level, 4);
        const double lo = 0.5 * (p.level - 1), hi = 0.5 * p.level;
        for (int i = 0; i < p.count; ++i) {
            EXPECT_GE(p.point[i].x, lo - 1e-6);
            EXPECT_LE(p.point[i].x, hi + 1e-6);
        }
        // Each class is 0.5 wide and the mesh has height 1, so each level must collect 0.5. The
        // area is taken without sign, so the orientation of the mesh triangles does not matter.
        area[p.level] += std::fabs(PolygonArea(p.point, p.count));
    }
    for (int level = 1; level <= 4; ++level) EXPECT_NEAR(area[level], 0.5, 1e-6) << level;
}

TEST(FieldPicture, UniformBlocksAreFilledWhole) {
    LinearField field;
    FieldPictureRequest r;
    r.layers = kLayerColourMap;
    r.levelCount = 20;
    r.rangeMin = 10.0;  // every value below min: level 0
    r.rangeMax = 20.0;
    FieldPictureRecorder rec;
    EXPECT_EQ(BuildFieldPicture(field.Doc(), r, rec), PictureStatus::Ok);
    // When all the values of a block fall into one level, a single outline replaces the triangle
    // polygons. The outline has 2 * (4 + 2) = 12 points, one for each boundary edge of the cells,
    // and encloses 2 * 1 = 2.
    ASSERT_EQ(rec.blockFills.size(), 1u);
    EXPECT_TRUE(rec.polygons.empty());
    EXPECT_EQ(rec.blockFills[0].level, 0);
    EXPECT_EQ(rec.blockFills[0].boundary.size(), 12u);
    EXPECT_NEAR(std::fabs(PolygonArea(rec.blockFills[0].boundary.data(), 12)), 2.0, 1e-6);

    // One block without colour map: the window colour (level -1).
    FieldPictureRecorder one;
    r.layers = kLayerMesh;
    // The optional last argument limits the drawing to one block. Without the colour map layer
    // there is no level to fill with, so -1 marks the background fill.
    EXPECT_EQ(BuildFieldPicture(field.Doc(), r, one, &field.Doc().m_Blocks[0]), PictureStatus::Ok);
    ASSERT_EQ(one.blockFills.size(), 1u);
    EXPECT_EQ(one.blockFills[0].level, -1);
    // 4 x 2 cells: 12 boundary, 10 inner grid edges, 8 diagonals.
    EXPECT_EQ(one.meshLines.size(), 30u);
}

TEST(FieldPicture, StepsThatCannotBeDrawnAreReportedNotLooped) {
    LinearField field;
    struct Row {
        const char* name;
        int layers;
        double isoline, grid, scale;
        int quantity;
        PictureStatus status;
    };
    // Each row spoils one setting and keeps the others usable. A grid step of 1e-6 would mean
    // about 2e6 by 1e6 nodes on this mesh, so the size has to be judged before the loop starts.
    const Row rows[] = {
        {"zero isoline step", kLayerIsolines, 0.0, 1, 1, 0, PictureStatus::BadIsolineStep},
        {"negative isoline step", kLayerIsolines, -0.5, 1, 1, 0, PictureStatus::BadIsolineStep},
        {"tiny isoline step", kLayerIsolines, 1e-9, 1, 1, 0, PictureStatus::TooManyIsolines},
        {"zero grid step", kLayerVectors, 1, 0.0, 1, 0, PictureStatus::BadVectorStep},
        {"negative scale", kLayerVectors, 1, 0.5, -1, 0, PictureStatus::BadVectorStep},
        {"tiny grid step", kLayerVectors, 1, 1e-6, 1, 0, PictureStatus::TooManyArrows},
        {"quantity out of range", kLayerColourMap, 1, 1, 1, 40, PictureStatus::BadQuantity},
        {"negative quantity", kLayerColourMap, 1, 1, 1, -1, PictureStatus::BadQuantity},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FieldPictureRequest r;
        // The mesh layer is added to show that a refused layer is skipped on its own: the status
        // reports the error while the 30 mesh lines still appear.
        r.layers = row.layers | kLayerMesh;
        r.isolineStep = row.isoline;
        r.vectorStep = row.grid;
        r.vectorScale = row.scale;
        r.colourQuantity = row.quantity;
        FieldPictureRecorder rec;
        EXPECT_EQ(BuildFieldPicture(field.Doc(), r, rec), row.status);
        EXPECT_TRUE(rec.isolines.empty());
        EXPECT_TRUE(rec.arrows.empty());
        EXPECT_TRUE(rec.polygons.empty());
        EXPECT_EQ(rec.meshLines.size(), 30u) << "the other layers are still drawn";
        EXPECT_STRNE(PictureStatusText(row.status), "");
    }
    // A level count no palette can hold is refused, not walked.
    {
        FieldPictureRequest r;
        r.layers = kLayerColourMap;
        r.levelCount = 1000000000;
        FieldPictureRecorder rec;
        EXPECT_EQ(BuildFieldPicture(field.Doc(), r, rec), PictureStatus::TooManyLevels);
        EXPECT_TRUE(rec.polygons.empty());
    }
    // Fewer than 3 levels still draw, without dividing by zero.
    for (int n : {-1, 0, 1, 2}) {
        FieldPictureRequest r;
        r.layers = kLayerColourMap;
        r.levelCount = n;
        r.rangeMin = 0.5;
        r.rangeMax = 1.5;
        FieldPictureRecorder rec;
        EXPECT_EQ(BuildFieldPicture(field.Doc(), r, rec), PictureStatus::Ok) << n;
        double area = 0;
        for (const LevelPolygon& p : rec.polygons) {
            EXPECT_GE(p.level, 0);
            EXPECT_LE(p.level, std::max(n - 1, 0));
            area += std::fabs(PolygonArea(p.point, p.count));
        }
        // With one usable level the block comes as a whole fill, with two it is cut into polygons
        // at the upper limit 1.5. Adding both sources must give the full area of 2 either way,
        // with nothing painted twice.
        for (const auto& f : rec.blockFills)
            area += std::fabs(PolygonArea(f.boundary.data(), int(f.boundary.size())));
        EXPECT_NEAR(area, 2.0, 1e-6) << n;
    }
}

TEST(FieldPicture, StopBetweenBlocksEndsTheDrawing) {
    hand_mesh::HandDoc hand({{0, 0, 0.5f, 0.5f, 2, 2}, {2, 0, 0.5f, 0.5f, 2, 2}});
    hand.SetField([](float x, float, FieldPoint& p) { p.U = x; });
    FieldPictureRequest r;
    r.layers = kLayerMesh;
    int polls = 0;
    // The second poll falls between the two blocks. Since this callback returns true just once,
    // the count of 2 also proves that drawing ends at that point and does not poll again.
    r.stop = [&] { return ++polls == 2; };
    FieldPictureRecorder rec;
    EXPECT_EQ(BuildFieldPicture(hand.Doc(), r, rec), PictureStatus::Stopped);
    EXPECT_EQ(polls, 2);
    // A block of 2 x 2 cells has 8 boundary edges, 4 inner grid edges and 4 diagonals, 16 in all;
    // the full picture would have twice as many.
    EXPECT_EQ(rec.meshLines.size(), 16u);  // the first block only
}

TEST(FieldPicture, ArrowsOnTheGridOncePerNode) {
    LinearField field;
    FieldPictureRequest r;
    r.layers = kLayerVectors;
    r.vectorKind = 0;
    r.vectorStep = 0.25;
    r.vectorScale = 2.0;  // a = 0.5 world units per unit of |V|
    FieldPictureRecorder rec;
    EXPECT_EQ(BuildFieldPicture(field.Doc(), r, rec), PictureStatus::Ok);
    // Grid nodes at -0.1250025 + 0.25 i: 8 columns in (0, 2), 4 rows in (0, 1).
    EXPECT_EQ(rec.arrows.size(), 32u);
    std::set<std::pair<float, float>> seen;
    const FloatPoint origin = VectorGridOrigin(field.Doc(), 0.25);
    // The origin lies slightly more than half a step outside the mesh: 0.25 * 0.50001 = 0.1250025.
    // That keeps the nodes off the cell borders at multiples of 0.5.
    EXPECT_FLOAT_EQ(origin.x, -0.1250025f);
    for (const auto& a : rec.arrows) {
        // insert reports false for a pair already present. A node on an edge shared by two
        // triangles could be claimed by both, which would draw the same arrow twice.
        EXPECT_TRUE(seen.insert({a.base.x, a.base.y}).second) << "one arrow per node";
        const double i = (a.base.x - origin.x) / 0.25, j = (a.base.y - origin.y) / 0.25;
        EXPECT_NEAR(i, std::round(i), 1e-4);
        EXPECT_NEAR(j, std::round(j), 1e-4);
        EXPECT_NEAR(a.vector.x, 0.5, 1e-6);
        EXPECT_NEAR(a.vector.y, 0.0, 1e-6);
    }
}

TEST(FieldPicture, RequestFromPictureSettings) {
    PictureSettings s;
    s.levels = 12;
    s.range[4][0] = -2.0f;
    s.range[4][1] = 7.0f;
    s.gridStep = 0.3f;
    s.vectorScale[1] = 5.0f;
    s.isolineStep = 0.25f;
    const FloatRect visible{0, 0, 1, 1};
    const FieldPictureRequest r =
        MakePictureRequest(s, kLayerColourMap | kLayerVectors, 4, 1, visible);
    EXPECT_EQ(r.layers, kLayerColourMap | kLayerVectors);
    EXPECT_EQ(r.levelCount, 12);
    EXPECT_EQ(r.rangeMin, -2.0);
    EXPECT_EQ(r.rangeMax, 7.0);
    EXPECT_EQ(r.vectorKind, 1);
    // 0.3 has no exact binary value, so it is compared as float; the other settings used here are
    // exact in float and double and can be compared directly.
    EXPECT_FLOAT_EQ(float(r.vectorStep), 0.3f);
    EXPECT_EQ(r.vectorScale, 5.0);
    EXPECT_EQ(r.isolineStep, 0.25);
    EXPECT_TRUE(r.visible == visible);
}

// ---------------------------------------------------------------------------
// The solved coaxial capacitor

class CoaxPicture : public ::testing::Test {
  protected:
    // The example is solved once and shared by the tests of this suite, so a test that changed the
    // document would affect the ones after it. Each test checks Ok() first because solving can
    // fail.
    static void SetUpTestSuite() { s_coax = new post_test::SolvedExample("coaxial"); }
    static void TearDownTestSuite() {
        delete s_coax;
        s_coax = nullptr;
    }
    static inline post_test::SolvedExample* s_coax = nullptr;

    static constexpr double kA = Examples::Setup::kCoaxA, kB = Examples::Setup::kCoaxB,
                            kU = Examples::Setup::kCoaxU;

    // Gives kU at the inner radius kA and 0 at the outer radius kB. The radius must be positive
    // and in metres, so picture coordinates have to be divided by the units per metre first.
    static double Analytic(double rMetres) {
        return kU * std::log(kB / rMetres) / std::log(kB / kA);
    }

    // The mesh's interpolation error bound at radius r (metres): the
    // largest nodal error plus half the largest second derivative of V
    // near r times the squared circumradius of a mesh triangle (at most
    // h^2 / 3 for the mesher's non-obtuse triangles, h the longest edge).
    struct ErrorBound {
        double nodal = 0.0;
        double h = 0.0;
        double At(double r) const {
            // A triangle touching radius r can reach inwards by up to h, where the potential
            // curves more strongly, so the bound is taken there. It stops at kA, where the field
            // begins. The bound therefore never grows with the radius.
            const double rr = std::max(r - h, kA);
            return nodal + 0.5 * kU / (std::log(kB / kA) * rr * rr) * h * h / 3.0;
        }
    };
    // Measures both parts of the bound on the mesh in use: h from the edges recorded by a
    // mesh-only picture, and nodal as the largest deviation of a solved point from the analytic
    // potential. Lengths are converted to metres to match Analytic.
    static ErrorBound Bound(ShowDoc& doc) {
        const double L = doc.GetUnitsPerMetre();
        FieldPictureRequest r;
        r.layers = kLayerMesh;
        FieldPictureRecorder rec;
        BuildFieldPicture(doc, r, rec);
        ErrorBound b;
        for (const auto& e : rec.meshLines)
            b.h = std::max(b.h, std::hypot(double(e.a.x) - e.b.x, double(e.a.y) - e.b.y) / L);
        for (PostBlock& block : doc.m_Blocks) {
            if (!block.IsSolved()) continue;
            for (const FieldPoint& p : block.inner) {
                const double rr = std::hypot(p.x, p.y) / L;
                // The formula holds between the two conductors only, so points outside the gap
                // must not enter the nodal error.
                if (rr >= kA && rr <= kB)
                    b.nodal = std::max(b.nodal, std::fabs(p.U - Analytic(rr)));
            }
        }
        return b;
    }
};

TEST_F(CoaxPicture, BandEdgesLieOnTheAnalyticIsopotentials) {
    ASSERT_TRUE(s_coax->Ok()) << s_coax->Error();
    ShowDoc& doc = s_coax->Doc();
    const double L = doc.GetUnitsPerMetre();
    const ErrorBound bound = Bound(doc);
    // Without recorded mesh lines h would stay 0 and the tolerance would be meaningless.
    ASSERT_GT(bound.h, 0.0);
    // The bound is largest at kA, so this one check covers all radii. Staying below 1 V against
    // classes of 10 V means a cut point can match no more than one band edge.
    ASSERT_LT(bound.At(kA), 1.0) << "the mesh is too coarse for this check";

    // Mesh nodes, to tell the cut points of the bands from the corners.
    std::set<std::pair<float, float>> nodes;
    {
        FieldPictureRequest r;
        r.layers = kLayerMesh;
        FieldPictureRecorder rec;
        BuildFieldPicture(doc, r, rec);
        for (const auto& e : rec.meshLines) {
            nodes.insert({e.a.x, e.a.y});
            nodes.insert({e.b.x, e.b.y});
        }
    }
    FieldPictureRequest r;
    r.layers = kLayerColourMap;
    r.colourQuantity = 0;
    r.levelCount = 12;  // classes of 10 V over [0, 100]
    r.rangeMin = 0.0;
    r.rangeMax = 100.0;
    FieldPictureRecorder rec;
    ASSERT_EQ(BuildFieldPicture(doc, r, rec), PictureStatus::Ok);
    ASSERT_FALSE(rec.polygons.empty());
    // The limits are written out independently of LevelUpperLimit: level 3, for instance, covers
    // 20 V to 30 V, and the outermost levels are open on one side.
    const auto limits = [&](int level, double& lo, double& hi) {
        lo = level == 0 ? -kInf : 10.0 * (level - 1);
        hi = level == 11 ? kInf : 10.0 * level;
    };
    int cuts = 0;
    std::set<int> edgesSeen;
    for (const LevelPolygon& p : rec.polygons) {
        double lo, hi;
        limits(p.level, lo, hi);
        for (int i = 0; i < p.count; ++i) {
            const double rr = std::hypot(p.point[i].x, p.point[i].y) / L;
            const double v = Analytic(rr), tol = bound.At(rr);
            EXPECT_GE(v, lo - tol);
            EXPECT_LE(v, hi + tol);
            if (nodes.count({p.point[i].x, p.point[i].y}) != 0) continue;
            // A cut point: on the band edge below or above.
            ++cuts;
            // For an open level one distance is infinite, so the finite limit is always the nearer
            // one and lround below never receives an infinity.
            const double dLo = std::fabs(v - lo), dHi = std::fabs(v - hi);
            EXPECT_LE(std::min(dLo, dHi), tol) << "level " << p.level << " V(r) " << v;
            edgesSeen.insert(int(std::lround(dLo < dHi ? lo : hi)));
        }
    }
    for (const auto& f : rec.blockFills) {
        double lo, hi;
        limits(f.level, lo, hi);
        for (const FloatPoint& q : f.boundary) {
            const double rr = std::hypot(q.x, q.y) / L;
            const double v = Analytic(rr), tol = bound.At(rr);
            EXPECT_GE(v, lo - tol);
            EXPECT_LE(v, hi + tol);
        }
    }
    // Guards against passing with nothing tested, as would happen if nearly all the points were
    // taken for mesh nodes.
    EXPECT_GT(cuts, 100);
    // Every inner band edge 10 V ... 90 V was met.
    for (int e = 10; e <= 90; e += 10) EXPECT_EQ(edgesSeen.count(e), 1u) << e;
}

TEST_F(CoaxPicture, IsolineThroughFiftyVoltsIsTheCircleOfRadiusRootAB) {
    ASSERT_TRUE(s_coax->Ok()) << s_coax->Error();
    ShowDoc& doc = s_coax->Doc();
    const double L = doc.GetUnitsPerMetre();
    // At r = sqrt(a * b) the ratio b / r is sqrt(b / a), so the logarithm is half of ln(b / a) and
    // the potential is half of kU.
    const double r50 = std::sqrt(kA * kB);
    const double slope = kU / (std::log(kB / kA) * r50);  // |dV/dr| there
    // Dividing a voltage error by the slope in volts per metre turns it into the matching error of
    // the radius.
    const double tolR = Bound(doc).At(r50) / slope;

    FieldPictureRequest r;
    r.layers = kLayerIsolines;
    r.isolineStep = 20.0;  // lines at 10, 30, 50, 70, 90 V
    FieldPictureRecorder rec;
    ASSERT_EQ(BuildFieldPicture(doc, r, rec), PictureStatus::Ok);
    double length = 0.0;
    std::set<double> values;
    for (const IsolineSegment& s : rec.isolines) {
        values.insert(s.value);
        if (s.value != 50.0) continue;
        for (FloatPoint p : {s.a, s.b}) EXPECT_NEAR(std::hypot(p.x, p.y) / L, r50, tolR);
        length += std::hypot(double(s.a.x) - s.b.x, double(s.a.y) - s.b.y) / L;
    }
    // Exact comparison works because these half-odd multiples of 20 are whole numbers. It also
    // shows that no line appears at the electrode potentials.
    EXPECT_EQ(values, (std::set<double>{10, 30, 50, 70, 90}));
    // The pieces close the whole circle once (chords fall a little short).
    EXPECT_NEAR(length, 2 * Examples::kPi * r50, 0.01 * 2 * Examples::kPi * r50);
}

TEST_F(CoaxPicture, ArrowsPointOutwardWithTheFieldStrength) {
    ASSERT_TRUE(s_coax->Ok()) << s_coax->Error();
    ShowDoc& doc = s_coax->Doc();
    const double L = doc.GetUnitsPerMetre();
    FieldPictureRequest r;
    r.layers = kLayerVectors;
    r.vectorKind = 0;
    r.vectorStep = 0.002 * L;
    // The field is strongest at the inner conductor, so dividing by emax makes the longest arrow
    // about 1.5 grid steps long.
    const double emax = kU / (kA * std::log(kB / kA));
    r.vectorScale = 1.5 / emax;
    FieldPictureRecorder rec;
    ASSERT_EQ(BuildFieldPicture(doc, r, rec), PictureStatus::Ok);
    ASSERT_GT(rec.arrows.size(), 100u);
    // World units of arrow length per unit of field strength; dividing a recorded vector by it
    // restores the field for comparison.
    const double a = r.vectorScale * r.vectorStep;
    for (const auto& arrow : rec.arrows) {
        const double x = arrow.base.x / L, y = arrow.base.y / L, rr = std::hypot(x, y);
        // The 1% slack at both radii allows for straight mesh edges standing in for the circular
        // conductor surfaces.
        ASSERT_GE(rr, kA * 0.99);
        ASSERT_LE(rr, kB * 1.01);
        const double e = kU / (rr * std::log(kB / kA));
        const double vx = arrow.vector.x / a, vy = arrow.vector.y / a;
        // The tolerance is much wider than for the potential, because the field strength comes
        // from its derivative, which a mesh reproduces less accurately.
        EXPECT_NEAR(std::hypot(vx, vy), e, 0.1 * e);
        // This is the cosine of the angle between the arrow and the radius; above 0.99 the
        // deviation is under about 8 degrees. The positive sign means outward, from the conductor
        // at kU towards the one at 0.
        EXPECT_GT((vx * x + vy * y) / (std::hypot(vx, vy) * rr), 0.99) << "radial, outward";
    }
}

}  // namespace
