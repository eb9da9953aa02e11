// Integer rotations, half-open rectangles, grid snapping and dot spacing,
// resource lines and the symbol script interpreter.

#include "circuit/circuit_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "circuit/device_symbol.h"
#include "tests/circuit/circuit_test_support.h"

namespace circuit_geometry_test {

using circuit_test::RecordingPainter;

// A point (x, y) stands for x + yi, and a rotation is a unit number along an axis. For three
// quarters, (3 - 7i) x (-i) = -7 - 3i, hence (-7, -3). Since the rotation has length one, its
// inverse is just the number with y negated.
TEST(CircuitGeometry, QuarterTurnsAreComplexProducts) {
    const CircuitPoint r90{0, 1}, r180{-1, 0}, r270{0, -1};
    struct Row {
        const char* name;
        CircuitPoint v, rotation, expected;
    } rows[] = {
        {"x axis by a quarter turn", {5, 0}, r90, {0, 5}},
        {"y axis by a quarter turn", {0, 5}, r90, {-5, 0}},
        {"half turn", {3, -7}, r180, {-3, 7}},
        {"three quarters", {3, -7}, r270, {-7, -3}},
        {"identity", {3, -7}, {1, 0}, {3, -7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RotateBy(row.v, row.rotation), row.expected);
        // The inverse turn brings the vector back.
        const CircuitPoint inverse{row.rotation.x, -row.rotation.y};
        EXPECT_EQ(RotateBy(RotateBy(row.v, row.rotation), inverse), row.v);
    }
}

TEST(CircuitGeometry, RotatedRectanglesAreReordered) {
    const IntRect r{-3, -8, 63, 8};
    // Relative to (30, 0) the corners are (-33, -8) and (33, 8); the turn sends them to (8, -33)
    // and (-8, 33), that is x = 38 and x = 22. Left and right have changed places and must be
    // swapped, or PtInRect would find no point inside.
    const IntRect turned = RotateRectAbout(r, {0, 1}, {30, 0});
    EXPECT_EQ(turned.left, 22);
    EXPECT_EQ(turned.top, -33);
    EXPECT_EQ(turned.right, 38);
    EXPECT_EQ(turned.bottom, 33);
    IntRect back = r;
    // Four quarter turns must give back the same integers: nothing is rounded on the way, so no
    // error can build up.
    for (int i = 0; i < 4; ++i) back = RotateRectAbout(back, {0, 1}, {30, 0});
    EXPECT_EQ(back.left, r.left);
    EXPECT_EQ(back.top, r.top);
    EXPECT_EQ(back.right, r.right);
    EXPECT_EQ(back.bottom, r.bottom);
}

// The right and bottom edges lie outside, so two rectangles that share an edge never both claim a
// point on it. Here x and y may run from -3 to 2.
TEST(CircuitGeometry, RectanglesTakeLeftAndTopEdgesOnly) {
    const IntRect r{-3, -3, 3, 3};
    struct Row {
        const char* name;
        CircuitPoint p;
        bool in;
    } rows[] = {
        {"left top corner", {-3, -3}, true},
        {"just inside right", {2, 0}, true},
        {"right edge", {3, 0}, false},
        {"bottom edge", {0, 3}, false},
        {"left of the left edge", {-4, 0}, false},
        {"right bottom corner", {3, 3}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PtInRect(r, row.p), row.in);
    }
}

// The order of the two steps shows at -15.9: cut first it is -15, a tie, and ties go up to -10;
// rounded directly it would be -20. Up means towards plus infinity, so 15 goes to 20 while -15
// goes to -10.
TEST(CircuitGeometry, SnapCutsTowardZeroThenRounds) {
    struct Row {
        const char* name;
        float v;
        float snapped;
    } rows[] = {
        {"-14.9 cut to -14", -14.9f, -10.0f},
        {"-15 rounds up", -15.0f, -10.0f},
        {"-15.9 cut to -15", -15.9f, -10.0f},
        {"-16", -16.0f, -20.0f},
        {"14.9 cut to 14", 14.9f, 10.0f},
        {"15 rounds up", 15.0f, 20.0f},
        {"33.4", 33.4f, 30.0f},
        {"-7.9 cut to -7", -7.9f, -10.0f},
        {"zero", 0.0f, 0.0f},
    };
    const CircuitGrid grid;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The axes are tried one at a time with the other at zero, so a mix-up of x and y would
        // show.
        EXPECT_EQ(grid.Snap({row.v, 0.0f}).x, row.snapped);
        EXPECT_EQ(grid.Snap({0.0f, row.v}).y, row.snapped);
    }
    EXPECT_EQ(grid.SnapToInt({33.4f, -7.9f}), (CircuitPoint{30, -10}));
}

// The spacing starts at 10 units and doubles until it covers at least 4 pixels: at scale 0.1, 10
// gives 1 pixel, 20 gives 2 and 40 gives 4. Major marks stand at five times the dots. Scales that
// are not positive and finite, or need a spacing beyond an int, answer 0.
TEST(CircuitGeometry, GridDotsStandFourPixelsApartAtLeast) {
    const CircuitGrid grid;
    struct Row {
        const char* name;
        double scale;
        std::int32_t dots;  // 0: no grid
        std::int32_t major;
    } rows[] = {
        {"one pixel per unit", 1.0, 10, 50},
        {"0.4 px: one step is exactly 4 px", 0.4, 10, 50},
        {"0.39 px doubles once", 0.39, 20, 100},
        {"0.1 px doubles twice", 0.1, 40, 200},
        {"zero scale of a one-pixel client", 0.0, 0, 0},
        {"negative scale", -1.0, 0, 0},
        {"not a number", std::nan(""), 0, 0},
        {"infinite", std::numeric_limits<double>::infinity(), 0, 0},
        {"a scale no int spacing reaches", 1e-12, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(grid.DotSpacing(row.scale), row.dots);
        EXPECT_EQ(grid.MajorSpacing(row.scale), row.major);
    }
}

TEST(CircuitGeometry, GridVisitsItsDotsAndPlusSigns) {
    const CircuitGrid grid;
    std::vector<CircuitPoint> dots, majors;
    // The first column is cut toward zero, not down, so dots start at 0 and not at -40. Rows are 0
    // and 40, as 80 is past 50. A major mark needs both coordinates to be multiples of 200, which
    // rules out the row at 40.
    const std::int64_t n = grid.ForEachDot({-10.0f, -5.0f, 400.0f, 50.0f}, 0.1,
                                           [&](std::int32_t x, std::int32_t y, bool major) {
                                               dots.push_back({x, y});
                                               if (major) majors.push_back({x, y});
                                           });
    // x from 0 (spacing 40, (int)(-10 / 40) = 0) to 400: 11 columns; y 0, 40.
    EXPECT_EQ(n, 22);
    ASSERT_EQ(dots.size(), 22u);
    EXPECT_EQ(dots.front(), (CircuitPoint{0, 0}));
    EXPECT_EQ(dots.back(), (CircuitPoint{400, 40}));
    const std::vector<CircuitPoint> expectedMajors = {{0, 0}, {200, 0}, {400, 0}};
    EXPECT_EQ(majors, expectedMajors);
    // No grid at all where the spacing cannot be found: the loop must end.
    EXPECT_EQ(grid.ForEachDot({0, 0, 1, 1}, 0.0, nullptr), 0);
}

// Lines count from zero, and one counts only when a newline closes it: the b in "a\nb" has none
// and gives an empty string, the same answer as an index past the end.
TEST(CircuitGeometry, NthLineNeedsItsNewLine) {
    const std::string text = "Resistor\nR\nOhm\nR\n";
    EXPECT_EQ(GetNthLine(text, 0), "Resistor");
    EXPECT_EQ(GetNthLine(text, 2), "Ohm");
    EXPECT_EQ(GetNthLine(text, 3), "R");
    EXPECT_EQ(GetNthLine(text, 4), "");
    EXPECT_EQ(GetNthLine("a\nb", 1), "");
}

// Moves and lines are logged with their point, the other shapes by a letter alone, so the tests
// check which point an index picked but not which rectangle.
class Lines : public SymbolScriptSink {
  public:
    void MoveTo(CircuitPoint p) override { log.push_back("m" + RecordingPainter::Point(p)); }
    void LineTo(CircuitPoint p) override { log.push_back("l" + RecordingPainter::Point(p)); }
    void Ellipse(const IntRect&) override { log.push_back("e"); }
    void Arc(const IntRect&, CircuitPoint, CircuitPoint) override { log.push_back("a"); }
    void Rectangle(const IntRect&) override { log.push_back("r"); }
    std::vector<std::string> log;
};

// A script is a flat list of codes with indices into points and rects: an arc takes a rectangle
// and two points, the other commands one index. Code 7 is skipped without an operand; were the
// next number skipped too, the line after it would be lost. A bad or missing operand ends the run
// but keeps what was drawn before.
TEST(CircuitGeometry, ScriptSkipsUnknownCodesAndStopsAtTheEnd) {
    const std::vector<CircuitPoint> points = {{0, 0}, {10, 0}};
    const std::vector<IntRect> rects = {{0, 0, 5, 5}};
    struct Row {
        const char* name;
        std::vector<int> script;
        std::vector<std::string> drawn;
    } rows[] = {
        {"code 7 skipped alone", {0, 0, 7, 1, 1, -1}, {"m(0,0)", "l(10,0)"}},
        {"-1 ends at once", {-1, 0, 0, 1, 1}, {}},
        {"end of the list ends", {0, 1, 2, 0}, {"m(10,0)", "e"}},
        {"every command",
         {0, 0, 1, 1, 2, 0, 3, 0, 0, 1, 4, 0, -1},
         {"m(0,0)", "l(10,0)", "e", "a", "r"}},
        {"point out of range stops", {0, 0, 1, 5, 1, 1, -1}, {"m(0,0)"}},
        {"negative operand stops", {2, -3, 0, 0}, {}},
        {"operands cut short stop", {3, 0, 0}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Lines sink;
        const int n = RunSymbolScript(row.script, points, rects, sink);
        EXPECT_EQ(sink.log, row.drawn);
        EXPECT_EQ(n, static_cast<int>(row.drawn.size()));
    }
}

TEST(CircuitGeometry, EveryTemplateScriptStaysInsideItsLists) {
    for (std::int32_t code = 1; code <= 6; ++code) {
        SCOPED_TRACE(code);
        const DeviceSymbol* s = GetDeviceSymbol(code);
        ASSERT_NE(s, nullptr);
        Lines sink;
        const int n = RunSymbolScript(s->script, s->points, s->rects, sink);
        // Every command of the script is drawn: none names a missing point.
        int commands = 0;
        // Steps over each command with its operands: four numbers for an arc, two for the others.
        for (std::size_t i = 0; i < s->script.size() && s->script[i] != -1;) {
            ++commands;
            i += s->script[i] == SymbolScript::kArc ? 4 : 2;
        }
        // RunSymbolScript stops at the first bad index, so a count equal to the commands in the
        // script shows that it got to the end.
        EXPECT_EQ(n, commands);
        // Pin 0 sits at the origin; pin 1 on the x axis.
        const IntRect& p0 = s->rects[static_cast<std::size_t>(s->pins[0])];
        EXPECT_EQ(RectCentre(p0), (CircuitPoint{0, 0}));
    }
    // The codes just outside 1 to 6 on both sides give a null pointer, which callers have to check
    // for.
    EXPECT_EQ(GetDeviceSymbol(0), nullptr);
    EXPECT_EQ(GetDeviceSymbol(7), nullptr);
}

}  // namespace circuit_geometry_test
