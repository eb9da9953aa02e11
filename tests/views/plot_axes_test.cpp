// Axes layout without a display: tick steps, exponents, label decimals and
// the widening of empty or degenerate ranges.

#include "views/plot_axes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/win/dc.h"
#include "platform/win/surface.h"

namespace {

// The 25 steps of 10000 cover the range exactly, and 400 / 25 gives 16 pixels each. ScaleExponent
// then divides the ticks and the step by 10^5, so 250000 becomes 2.5 and the step 0.1, which needs
// one decimal.
TEST(PlotAxes, QuarterMillionOn400PixelsTakesStep10000AndExponent5) {
    PlotAxis a;
    a.lo = 0.0;
    a.hi = 250000.0;
    PlotAxes::ChooseTicks(a, 400);
    // 33 steps at most: 5000 gives 8 pixels a step, doubled to 10000.
    EXPECT_DOUBLE_EQ(a.step, 10000.0);
    EXPECT_EQ(a.pixelsPerStep, 16);
    EXPECT_EQ(a.stepCount, 25);
    EXPECT_EQ(a.length, 400);
    EXPECT_EQ(a.majorEvery, 1);
    PlotAxes::ScaleExponent(a);
    EXPECT_EQ(a.exponent, 5);
    EXPECT_DOUBLE_EQ(a.firstTick, 0.0);
    EXPECT_DOUBLE_EQ(a.lastTick, 2.5);
    EXPECT_NEAR(a.step, 0.1, 1e-15);
    EXPECT_EQ(PlotAxes::TickPrecision(a.step), 1);

    PlotAxes axes;
    // Copies the scaled axis, because the caption text takes its power of ten from the exponent
    // found above.
    axes.axes[0] = a;
    axes.axes[0].caption = "L";
    EXPECT_EQ(axes.CaptionText(0), "L*10{+5}");
    axes.axes[0].unit = "(m)";
    EXPECT_EQ(axes.CaptionText(0), "L*10{+5} (m)");
    // Without a caption the factor stands alone, with no multiplication sign before it.
    axes.axes[0].caption.clear();
    EXPECT_EQ(axes.CaptionText(0), "10{+5} (m)");
}

TEST(PlotAxes, TinySpanFarFromZeroIsWidenedAboutItsCentre) {
    PlotAxis a;
    a.lo = 1000.0;
    a.hi = 1000.0001;
    PlotAxes::ChooseTicks(a, 300);
    // 25 steps at most: D = 10 · 2^-23 · 1000.0001 · 25, about 0.0298.
    const double D = 10.0 * 1.1920928955078125e-07 * 1000.0001 * 25;
    // The widened range runs from about 999.9702 to 1000.0299. With a step of 0.005 the ticks go
    // from 999.970 to 1000.030, which is 12 steps of 25 pixels on a length of 300.
    const double c = (1000.0 + 1000.0001) / 2;
    EXPECT_LE(a.firstTick, c - D);
    EXPECT_GE(a.lastTick, c + D);
    EXPECT_DOUBLE_EQ(a.step, 0.005);
    EXPECT_LE(a.stepCount, 25);
    EXPECT_GE(a.pixelsPerStep, 12);
}

// With mantissa 5 only every second tick is long, so a step of 0.5 puts the long ticks 1 apart and
// needs no decimals, while 0.05 puts them 0.1 apart and needs one. In the second row 0.5 would
// take 21 steps from 0 to 10.5, only 11 whole pixels each on 250, so the step doubles to 1.
TEST(PlotAxes, HalfStepsHaveLongTicksEverySecondStepAndNoDecimals) {
    struct Row {
        const char* name;
        double lo, hi;
        int length;
        double step;
        int majorEvery;
        int precision;
    } rows[] = {
        {"mantissa 5 (start value)", 0.0, 10.0, 400, 0.5, 2, 0},
        {"mantissa 1 after doubling", 0.2, 10.2, 250, 1.0, 1, 0},
        {"a twentieth", 0.0, 1.0, 400, 0.05, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlotAxis a;
        a.lo = row.lo;
        a.hi = row.hi;
        PlotAxes::ChooseTicks(a, row.length);
        // The tolerance is relative to the step, so the row with 0.05 is held as tightly as the
        // row with 1.
        EXPECT_NEAR(a.step, row.step, row.step * 1e-12);
        EXPECT_EQ(a.majorEvery, row.majorEvery);
        EXPECT_EQ(PlotAxes::TickPrecision(a.step), row.precision);
    }
}

// Callers divide by the step and by the tick range, so neither may be zero or infinite whatever
// the data holds. The row at 1e30 is the reason a fixed widening is not enough: 1e30 + 1 is the
// same double as 1e30.
TEST(PlotAxes, EmptyAndDegenerateRangesNeverGiveAZeroStep) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        double lo, hi;
    } rows[] = {
        {"zero width at zero", 0.0, 0.0},
        {"zero width at 5", 5.0, 5.0},
        {"zero width below zero", -3.0, -3.0},
        {"huge equal", 1e30, 1e30},
        {"tiny equal", 1e-30, 1e-30},
        {"inverted", 2.0, 1.0},
        {"not a number", nan, 1.0},
        {"infinite", -inf, inf},
    };
    for (const Row& row : rows) {
        // The lengths 12 and 11 lie on both sides of the smallest step of 12 pixels; zero and
        // negative lengths must behave like one pixel.
        for (int length : {400, 12, 11, 1, 0, -5}) {
            SCOPED_TRACE(std::string(row.name) + " on " + std::to_string(length));
            PlotAxis a;
            a.lo = row.lo;
            a.hi = row.hi;
            PlotAxes::ChooseTicks(a, length);
            // A comparison with NaN is false, so this line also catches a step that is not a
            // number; the next one catches infinity.
            EXPECT_GT(a.step, 0.0);
            EXPECT_TRUE(std::isfinite(a.step));
            EXPECT_GE(a.stepCount, 1);
            EXPECT_GE(a.pixelsPerStep, 1);
            EXPECT_LT(a.firstTick, a.lastTick);
            EXPECT_LE(a.length, std::max(length, 1));
        }
    }
}

// The range is an ordinary 0 to 1, so the refusal has to come from the picture size.
TEST(PlotAxes, LayoutOfTinyPicturesEndsWithoutDecorations) {
    struct Row {
        const char* name;
        int width, height;
        double scale;
    } rows[] = {
        {"zero", 0, 0, 1.33},
        {"one pixel", 1, 1, 1.33},
        {"ten pixels", 10, 10, 1.33},
        {"negative", -4, -4, 1.33},
        {"one pixel, tiny font scale", 1, 1, 1e-6},
        {"zero font scale", 1, 1, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlotAxes axes;
        // With a font scale of zero or 1e-6 the margins shrink to nothing, so a picture of one
        // pixel must be refused even though no margin uses up its space.
        axes.SetFontScale(row.scale, row.scale);
        double scale[2], offset[2];
        EXPECT_FALSE(axes.Layout(0.0, 0.0, 1.0, 1.0, row.width, row.height, scale, offset));
        // Both arrays start uninitialised, so Layout has to fill in usable scales even when it
        // returns false.
        EXPECT_TRUE(std::isfinite(scale[0]) && std::isfinite(scale[1]));
    }
}

TEST(PlotAxes, LayoutMapsTheTickRangeOntoTheAxisLength) {
    PlotAxes axes;
    // Pixels per point at 96 dots per inch; margins are given in points and multiplied by this.
    axes.SetFontScale(96 / 72.0, 96 / 72.0);
    axes.SetAxisCaptions(0, "x", "(m)");
    axes.SetAxisCaptions(1, "y", nullptr);
    axes.SetCaptionAllowance({0, 0}, {10, 1});
    double scale[2], offset[2];
    ASSERT_TRUE(axes.Layout(0.0, 0.0, 10.0, 1.0, 500, 400, scale, offset));
    for (int i = 0; i < 2; ++i) {
        const PlotAxis& a = axes.axes[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(a.length, a.stepCount * a.pixelsPerStep);
        // Ticks are stored divided by 10^exponent while lo and hi are not, so they are multiplied
        // back before the comparison.
        EXPECT_LE(a.firstTick * std::pow(10.0, a.exponent), a.lo);
        EXPECT_GE(a.lastTick * std::pow(10.0, a.exponent), a.hi);
        // The first tick maps to pixel 0, the last one to the axis length.
        const double f = std::pow(10.0, a.exponent);
        // The offset has to absorb rounding errors: a result of -1e-12 would be floored to pixel
        // -1 and shift the axis.
        EXPECT_EQ(std::floor(a.firstTick * f * scale[i] + offset[i]), 0);
        EXPECT_EQ(std::floor(a.lastTick * f * scale[i] + offset[i]), a.length);
        EXPECT_GE(a.marginBefore, 0);
        EXPECT_GE(a.marginAfter, 0);
    }
    // Margins and axis fill the picture (less the one pixel of the axis).
    EXPECT_EQ(axes.X().marginBefore + axes.X().length + axes.X().marginAfter + 1, 500);
    EXPECT_EQ(axes.Y().marginBefore + axes.Y().length + axes.Y().marginAfter + 1, 400);
    // A caption widens the bottom margin: (6 + 18) points.
    EXPECT_EQ(axes.Y().marginBefore, static_cast<int>(96 / 72.0 * 24));
}

TEST(PlotAxes, ConstantSeriesPlotsAgainstOneUnitAbove) {
    PlotAxes axes;
    double scale[2], offset[2];
    // The arguments are both lower bounds, then both upper ones, so y is 3 at either end. Layout
    // must raise the upper bound to 4, or the scale would have a range of zero to divide by.
    axes.Layout(0.0, 3.0, 1.0, 3.0, 400, 300, scale, offset);
    EXPECT_DOUBLE_EQ(axes.Y().lo, 3.0);
    EXPECT_DOUBLE_EQ(axes.Y().hi, 4.0);
}

TEST(PlotAxes, LabelCharactersCountSignDigitsAndDecimals) {
    struct Row {
        const char* name;
        double first, last, step;
        int majorEvery;
        int chars;
    } rows[] = {
        {"0..2.5 by 0.1", 0.0, 2.5, 0.1, 1, 3},        // "2.5": digit, point, decimal
        {"-10..10 by 5", -10.0, 10.0, 5.0, 2, 3},      // "-10"
        {"0..1000 by 100", 0.0, 1000.0, 100.0, 1, 4},  // "1000"
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlotAxis a;
        a.firstTick = row.first;
        a.lastTick = row.last;
        a.step = row.step;
        a.majorEvery = row.majorEvery;
        // LabelChars needs just the four fields set above, so no tick choice has to run first. In
        // the second row the sign makes "-10" the longest label, and a step of 5 with a long tick
        // every second step adds no decimals.
        EXPECT_EQ(PlotAxes::LabelChars(a), row.chars);
    }
}

// The Y caption is drawn into the top margin as the plot views map it
// (origin at the bottom, y downwards): at every font scale its ink starts
// below the picture's top edge and ends above the plotting area.
TEST(PlotAxes, TheYCaptionStandsWhollyInTheTopMargin) {
    const double scales[] = {1.0, 96 / 72.0, 1.5, 2.0};
    for (const double scale : scales) {
        SCOPED_TRACE(scale);
        PlotAxes axes;
        axes.SetFontScale(scale, scale);
        axes.SetAxisCaptions(0, "l", "(m)");
        axes.SetAxisCaptions(1, "Potential U", "(V)");
        axes.SetCaptionAllowance({0, 0}, {10, 100});
        const int w = 400, h = 300;
        double s[2], o[2];
        ASSERT_TRUE(axes.Layout(0.0, 0.0, 10.0, 100.0, w, h, s, o));
        CSurface surface(w, h);
        CDC dc;
        dc.AttachSurface(&surface);
        const CRect all(0, 0, w, h);
        // The white ground must be filled before the origin moves; afterwards the same rectangle
        // would start at the bottom row and miss the picture. Any other colour then counts as ink.
        dc.FillSolidRect(all, RGB(255, 255, 255));
        // The origin goes to the bottom row, 299, so the top margin has negative y for the drawing
        // calls, while GetPixel still counts rows from the top.
        dc.SetViewportOrg(0, h - 1);
        axes.DrawCaptions(dc, w, h);
        int first = -1, last = -1;
        // Only the upper left quarter is searched, so that ink near the bottom or the right edge
        // does not count as the Y caption.
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x)
                if (surface.GetPixel(x, y) != RGB(255, 255, 255)) {
                    if (first < 0) first = y;
                    last = y;
                }
        ASSERT_GE(first, 0) << "the caption was drawn";
        // Ink in row 0 would mean that the caption touches the edge and may have been clipped
        // there.
        EXPECT_GT(first, 0) << "nothing of it under the top edge";
        // For Y the margin after the axis is the top one, so its rows are 0 to marginAfter - 1.
        EXPECT_LT(last, axes.Y().marginAfter) << "nothing of it in the plotting area";
    }
}

}  // namespace
