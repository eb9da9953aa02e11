// The colour legend's numbers: label counts, powers of ten, decimals and
// formats, title lines, the layout of boxes, ticks and labels in the client
// rectangle, the preferred width and the range a drag on the bar stands for.
// Expected values are worked out by hand.

#include "post/colour_legend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/post/post_fixture.h"

using namespace ShowSpace;

namespace {

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b);
}

// Every label stands on a border between two colour bands: all borders
// up to ten bands, else a regular choice of them (round values preferred),
// else every ceil(b / 10)-th and the top one.
TEST(ColourLegend, LabelsStandOnBandBorders) {
    struct Row {
        const char* name;
        int levels;
        double min, max;
        std::vector<int> borders;
    };
    const Row rows[] = {
        {"fewer than three levels: the limits", 2, 0, 1, {0, 1}},
        {"three levels: one band", 3, 0, 1, {0, 1}},
        {"ten bands: every border", 12, 0, 100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"eighteen bands of 5.56: every second, nine steps",
         20,
         0,
         100,
         {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}},
        {"twenty bands of 5: steps of 10", 22, 0, 100, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
        {"twenty bands of 0.5 from 0.5: steps of 1 rather than 2",
         22,
         0.5,
         10.5,
         {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
        {"twelve bands of 25: steps of 50 (six) rather than 75 (four)",
         14,
         0,
         300,
         {0, 2, 4, 6, 8, 10, 12}},
        {"twelve bands of 3 from 1: no round step, the most labels",
         14,
         1,
         37,
         {0, 2, 4, 6, 8, 10, 12}},
        {"sixteen bands of 0.25 from 0: round steps of 0.5",
         18,
         0,
         4,
         {0, 2, 4, 6, 8, 10, 12, 14, 16}},
        {"thirteen bands (prime): every second and the top",
         15,
         0,
         13,
         {0, 2, 4, 6, 8, 10, 12, 13}},
        {"reversed range is taken in order", 22, 100, 0, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LegendLabelBorders(row.levels, row.min, row.max), row.borders);
    }
    // Never more than eleven labels, always both limits, borders rising.
    for (int levels = 0; levels <= 300; ++levels) {
        SCOPED_TRACE(levels);
        const std::vector<int> b = LegendLabelBorders(levels, 0, 1);
        ASSERT_GE(b.size(), 2u);
        EXPECT_LE(b.size(), 11u);
        EXPECT_EQ(b.front(), 0);
        EXPECT_EQ(b.back(), std::max(levels - 2, 1));
        for (std::size_t i = 1; i < b.size(); ++i) EXPECT_GT(b[i], b[i - 1]);
    }
}

// The labels' values are the band borders' values: min + k (max - min) / b.
TEST(ColourLegend, BandLabelsReadTheBorderValues) {
    struct Row {
        const char* name;
        int levels;
        double min, max;
        int power;
        std::vector<std::string> texts;  // top to bottom, trimmed
    };
    const Row rows[] = {
        {"round bands give round labels",
         22,
         0,
         100,
         0,
         {"100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "0"}},
        {"eighteen bands over 0 to 100",
         20,
         0,
         100,
         0,
         {"100.0", "88.9", "77.8", "66.7", "55.6", "44.4", "33.3", "22.2", "11.1", "0.0"}},
        {"scaled by 10^4",
         22,
         0,
         20000,
         4,
         {"2.0", "1.8", "1.6", "1.4", "1.2", "1.0", "0.8", "0.6", "0.4", "0.2", "0.0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const LegendLabels l = ComputeBandLabels(row.levels, row.min, row.max);
        EXPECT_EQ(l.power, row.power);
        ASSERT_EQ(l.count, static_cast<int>(row.texts.size()));
        const double scale = std::pow(10.0, -row.power);
        const int bands = row.levels - 2;
        for (int k = 0; k < l.count; ++k) {
            EXPECT_EQ(Trim(l.Text(k)), row.texts[static_cast<std::size_t>(k)]) << k;
            const int border = l.borders[static_cast<std::size_t>(l.count - 1 - k)];
            EXPECT_NEAR(l.Value(k), scale * (row.min + border * (row.max - row.min) / bands),
                        1e-9 * scale * row.max);
        }
    }
}

struct LabelRow {
    const char* name;
    int count;
    double min, max;
    int power, decimals;
    const char* format;
    std::vector<std::string> texts;  // top to bottom, trimmed
};

TEST(ColourLegend, LabelsTable) {
    const LabelRow rows[] = {
        {"0 to 20000 is scaled by 10^4",
         11,
         0,
         20000,
         4,
         1,
         "%3.1f",
         {"2.0", "1.8", "1.6", "1.4", "1.2", "1.0", "0.8", "0.6", "0.4", "0.2", "0.0"}},
        {"reversed range is taken in order",
         11,
         20000,
         0,
         4,
         1,
         "%3.1f",
         {"2.0", "1.8", "1.6", "1.4", "1.2", "1.0", "0.8", "0.6", "0.4", "0.2", "0.0"}},
        {"halves keep one decimal", 3, 0.5, 1.5, 0, 1, "%3.1f", {"1.5", "1.0", "0.5"}},
        {"quarters keep two decimals", 4, 0, 0.75, 0, 2, "%4.2f", {"0.75", "0.50", "0.25", "0.00"}},
        {"whole steps keep none",
         11,
         0,
         100,
         0,
         0,
         "%3.0f",
         {"100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "0"}},
        {"symmetric range: no minus zero",
         11,
         -1,
         1,
         0,
         1,
         "%4.1f",
         {"1.0", "0.8", "0.6", "0.4", "0.2", "0.0", "-0.2", "-0.4", "-0.6", "-0.8", "-1.0"}},
        {"small values are scaled down", 3, 0, 0.001, -3, 1, "%3.1f", {"1.0", "0.5", "0.0"}},
        {"ten thousand is not scaled", 2, 0, 10000, 0, 0, "%5.0f", {"10000", "0"}},
        {"tiny step on large values",
         2,
         10000,
         10000.00005,
         4,
         9,
         "%11.9f",
         {"1.000000005", "1.000000000"}},
        {"empty range", 2, 5, 5, 0, 0, "%1.0f", {"5", "5"}},
        {"all zero",
         11,
         0,
         0,
         0,
         0,
         "%1.0f",
         {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
        {"one label", 1, 3, 7, 0, 0, "%1.0f", {"3"}},
    };
    for (const LabelRow& row : rows) {
        SCOPED_TRACE(row.name);
        const LegendLabels l = ComputeLegendLabels(row.count, row.min, row.max);
        EXPECT_EQ(l.count, row.count);
        EXPECT_EQ(l.power, row.power);
        EXPECT_EQ(l.decimals, row.decimals);
        EXPECT_EQ(l.format, row.format);
        ASSERT_EQ(row.texts.size(), static_cast<std::size_t>(row.count));
        std::size_t longest = 0;
        for (int k = 0; k < row.count; ++k) {
            const std::string text = l.Text(k);
            EXPECT_EQ(Trim(text), row.texts[static_cast<std::size_t>(k)]) << k;
            EXPECT_EQ(text.size(), static_cast<std::size_t>(l.width)) << "padded to the width";
            longest = std::max(longest, Trim(text).size());
        }
        EXPECT_EQ(longest, static_cast<std::size_t>(l.width));
        EXPECT_EQ(Trim(l.WidestText()).size(), longest);
    }
}

TEST(ColourLegend, LabelsThatCannotBeShown) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ComputeLegendLabels(11, nan, 1).count, 0);
    EXPECT_EQ(ComputeLegendLabels(11, 0, inf).count, 0);
    EXPECT_EQ(ComputeLegendLabels(0, 0, 1).count, 0);
    // Enormous ranges are scaled, never printed past the text buffer.
    const LegendLabels huge = ComputeLegendLabels(11, -1e300, 1e300);
    EXPECT_EQ(huge.power, 300);
    for (int k = 0; k < huge.count; ++k)
        EXPECT_LT(huge.Text(k).size(), std::size_t(kLegendTextSize));
    const LegendLabels tiny = ComputeLegendLabels(11, 0, 1e-300);
    EXPECT_EQ(tiny.power, -300);
    EXPECT_EQ(Trim(tiny.Text(0)), "1.0");
}

TEST(ColourLegend, LabelFormatRemovesTheCommonTrailingZeros) {
    LegendLabels l;
    // 0.50, 1.00, 1.50: printed with 3 decimals first, two zeros in common.
    EXPECT_EQ(LegendLabelFormat(0.5, 0.5, 3, l), 3);
    EXPECT_EQ(l.decimals, 1);
    EXPECT_EQ(l.format, "%3.1f");
    // 0.25, 0.50, 0.75: only one zero in common.
    EXPECT_EQ(LegendLabelFormat(0.25, 0.25, 3, l), 4);
    EXPECT_EQ(l.decimals, 2);
    // -12.5, 0, 12.5: the widest is the first label of the longest text.
    EXPECT_EQ(LegendLabelFormat(-12.5, 12.5, 3, l), 5);
    EXPECT_EQ(l.decimals, 1);
    EXPECT_EQ(l.widest, -12.5);
    // A step that is not positive takes two decimals before trimming.
    EXPECT_EQ(LegendLabelFormat(2.0, 0.0, 2, l), 1);
    EXPECT_EQ(l.decimals, 0);
}

TEST(ColourLegend, TitleLines) {
    struct Row {
        const char* name;
        const char* symbol;
        const char* unit;
        int power;
        const char* second;
    };
    const Row rows[] = {
        {"unit only", "U", "V", 0, "U (V)"},
        {"power and unit", "U", "V", 4, "U (10{+4}V)"},
        {"negative power", "D", "C/m{+2}", -8, "D (10{+-8}C/m{+2})"},
        {"power only", "{ge}", "", 3, "{ge} (10{+3})"},
        {"neither", "{ge}", "", 0, "{ge}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const LegendTitle t = MakeLegendTitle("Name", row.symbol, row.unit, row.power);
        EXPECT_EQ(t.first, "Name");
        EXPECT_EQ(t.second, row.second);
    }
    EXPECT_EQ(LegendPowerText(4), "10{+4}");
    EXPECT_EQ(LegendPowerText(0), "");
    // 0 to 20000 V: the second line carries 10^4.
    const LegendContent c = FillLegend(20, 0, 20000, "Potential", "U", "V");
    EXPECT_EQ(c.labels.count, 10);
    EXPECT_EQ(c.title.second, "U (10{+4}V)");
}

// n = 20 in a 100 x 400 client, "W" 10 x 13, widest label 30 wide:
// W = 10 x 16; r = (5, 8, 95, 392); titles at 8 and 24; r.top = 48;
// height 344; ten labels (every second of the 18 band borders): A = 34,
// H = 306, E = 20, F = 5, B = 90 - 12 - 30 = 48; labelled bar from 68 to
// 374, bands 17 high.
TEST(ColourLegend, LayoutOfTwentyLevels) {
    const LegendContent c = FillLegend(20, 0, 20000, "Potential", "U", "V");
    const LegendLayout l = ComputeLegendLayout(c, {0, 0, 100, 400}, 10, 13, 30);
    ASSERT_TRUE(l.drawn);
    EXPECT_EQ(l.titleFirst.top, 8);
    EXPECT_EQ(l.titleFirst.left, 5);
    EXPECT_EQ(l.titleSecond.top, 24);
    EXPECT_EQ(l.rowHeight, 34);
    EXPECT_EQ(l.gap, 5);
    EXPECT_EQ(l.boxWidth, 48);
    EXPECT_EQ(l.bar.left, 5);
    EXPECT_EQ(l.bar.top, 68);
    EXPECT_EQ(l.bar.right, 53);
    EXPECT_EQ(l.bar.bottom, 374);
    EXPECT_EQ(l.frame.top, 48);
    EXPECT_EQ(l.frame.bottom, 392);
    EXPECT_EQ(l.frame.right, 53);
    // 20 boxes: above max, 18 inner, below min; they tile the column.
    ASSERT_EQ(l.boxes.size(), 20u);
    EXPECT_EQ(l.boxes.front().level, 19);
    EXPECT_EQ(l.boxes.front().rect.top, 48);
    EXPECT_EQ(l.boxes.front().rect.bottom, 68);
    EXPECT_EQ(l.boxes.back().level, 0);
    EXPECT_EQ(l.boxes.back().rect.top, 374);
    EXPECT_EQ(l.boxes.back().rect.bottom, 392);
    for (std::size_t i = 1; i < l.boxes.size(); ++i) {
        EXPECT_EQ(l.boxes[i].level, l.boxes[i - 1].level - 1);
        EXPECT_EQ(l.boxes[i].rect.top, l.boxes[i - 1].rect.bottom);
    }
    // Ten rows from the labelled top to the labelled bottom, each on the
    // edge where two boxes meet, its value that edge's value.
    ASSERT_EQ(l.rows.size(), 10u);
    EXPECT_EQ(l.rows.front().y, 68);
    EXPECT_EQ(l.rows.back().y, 374);
    EXPECT_EQ(Trim(l.rows.front().text), "2.000");
    EXPECT_EQ(Trim(l.rows[1].text), "1.778");
    EXPECT_EQ(Trim(l.rows.back().text), "0.000");
    for (std::size_t k = 0; k < l.rows.size(); ++k) {
        SCOPED_TRACE(k);
        // Box i (from the top, 1 to 18) holds level 19 - i, the values up
        // to its top edge's: 1111.1 (19 - i) V.
        std::size_t below = 0;
        while (below < l.boxes.size() && l.boxes[below].rect.top != l.rows[k].y) ++below;
        ASSERT_LT(below, l.boxes.size()) << "a box starts at the row";
        const double edge = 20000.0 / 18 * (l.boxes[below].level);
        EXPECT_NEAR(l.rows[k].value * 1e4, edge, 1e-6);
    }
    EXPECT_EQ(l.rows[3].y, 68 + 3 * 34);
    EXPECT_EQ(l.rows[3].tickLeft, 5);
    EXPECT_EQ(l.rows[3].tickRight, 58);
    EXPECT_EQ(l.rows[3].textRight, 90);
}

TEST(ColourLegend, LayoutEdgeCases) {
    // n = 3: two labels, one inner box between them.
    const LegendContent three = FillLegend(3, 0, 1, "x", "y", "");
    const LegendLayout a = ComputeLegendLayout(three, {0, 0, 100, 400}, 10, 13, 30);
    ASSERT_EQ(a.rows.size(), 2u);
    ASSERT_EQ(a.boxes.size(), 3u);
    EXPECT_EQ(a.boxes[1].level, 1);
    EXPECT_EQ(a.boxes[1].rect.top, a.bar.top);
    EXPECT_EQ(a.boxes[1].rect.bottom, a.bar.bottom);
    EXPECT_EQ(a.rows[0].y, a.bar.top);
    EXPECT_EQ(a.rows[1].y, a.bar.bottom);
    // Many levels in a short bar: boxes under a pixel are left out and the
    // rest still tile the bar.
    const LegendContent many = FillLegend(500, 0, 1, "x", "y", "");
    const LegendLayout b = ComputeLegendLayout(many, {0, 0, 100, 200}, 10, 13, 30);
    EXPECT_LT(b.boxes.size(), 500u);
    for (std::size_t i = 1; i < b.boxes.size(); ++i) {
        EXPECT_EQ(b.boxes[i].rect.top, b.boxes[i - 1].rect.bottom);
        EXPECT_LT(b.boxes[i].level, b.boxes[i - 1].level);
        EXPECT_GE(b.boxes[i].rect.bottom - b.boxes[i].rect.top, 1);
    }
    // Fewer than 3 levels: labels but no boxes; no labels: nothing drawn.
    EXPECT_TRUE(ComputeLegendLayout(FillLegend(2, 0, 1, "x", "y", ""), {0, 0, 100, 400}, 10, 13, 30)
                    .boxes.empty());
    EXPECT_FALSE(ComputeLegendLayout(
                     FillLegend(20, 0, std::numeric_limits<double>::quiet_NaN(), "x", "y", ""),
                     {0, 0, 100, 400}, 10, 13, 30)
                     .drawn);
    // A window too small for anything still gives a layout without
    // negative sizes.
    const LegendLayout tiny =
        ComputeLegendLayout(FillLegend(20, 0, 1, "x", "y", ""), {0, 0, 8, 8}, 10, 13, 30);
    EXPECT_GE(tiny.boxWidth, 10);
    EXPECT_GE(tiny.rowHeight, 0);
}

TEST(ColourLegend, PreferredWidth) {
    EXPECT_EQ(LegendPreferredWidth(10, 1200, 40), 80);  // label + 4 w
    EXPECT_EQ(LegendPreferredWidth(10, 300, 40), 50);   // a sixth of the frame
    EXPECT_EQ(LegendPreferredWidth(10, 60, 40), 30);    // never below 3 w
}

TEST(ColourLegend, DragOnTheBarGivesTheRange) {
    // 200 pixels per 100 units: p = 2.
    const IntRect bar{0, 100, 10, 301};
    EXPECT_DOUBLE_EQ(LegendValueAtY(bar, 0, 100, 301), 0.0);
    EXPECT_DOUBLE_EQ(LegendValueAtY(bar, 0, 100, 101), 100.0);
    struct Row {
        const char* name;
        int y1, y2;
        bool taken;
        double lo, hi;
    };
    const Row rows[] = {
        {"downwards", 151, 201, true, 50, 75},
        {"upwards", 201, 151, true, 50, 75},
        {"three units is a click", 200, 203, false, 0, 0},
        {"four units is a drag", 200, 204, true, 48.5, 50.5},
        {"beyond the bar", 90, 311, true, -5, 105.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double lo = -1, hi = -1;
        EXPECT_EQ(LegendDragToRange(bar, 0, 100, row.y1, row.y2, lo, hi), row.taken);
        if (!row.taken) {
            EXPECT_EQ(lo, -1);
            continue;
        }
        EXPECT_DOUBLE_EQ(lo, row.lo);
        EXPECT_DOUBLE_EQ(hi, row.hi);
    }
    double lo = 0, hi = 0;
    EXPECT_FALSE(LegendDragToRange(bar, 5, 5, 120, 200, lo, hi)) << "empty range";
    EXPECT_FALSE(LegendDragToRange({0, 100, 10, 101}, 0, 1, 90, 200, lo, hi)) << "flat bar";
}

class LegendOfADocument : public post_test::SolvedCoaxSuite {};

TEST_F(LegendOfADocument, TitleComesFromTheQuantityTexts) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    const ShowDoc& doc = s_example->Doc();
    ASSERT_FALSE(doc.GetQuantityUnit(0).empty());
    const LegendContent c = FillLegend(doc, 22, 0, 0.0, 100.0);
    EXPECT_EQ(c.quantity, 0);
    EXPECT_FALSE(c.title.first.empty());
    EXPECT_EQ(c.title.first, doc.GetQuantityName(0));
    EXPECT_EQ(c.title.second, doc.GetQuantitySymbol(0) + " (" + doc.GetQuantityUnit(0) + ")");
    EXPECT_EQ(c.labels.count, 11);
    EXPECT_EQ(Trim(c.labels.Text(0)), "100");
}

}  // namespace
