// The result graphs without a window: axes and scales at the box-size
// boundaries, labels (none in a small box, round ticks over the range, the
// one value of a range of one value), the nearest curve (perpendicular to a
// horizontal segment, ties to the first row), failed points left out, and
// the highlight following the mouse.

#include "study/atelion/graph_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "study/atelion/atelion_texts.h"

namespace {

struct RecordedLine {
    int x1, y1, x2, y2;
    bool red;
};

class RecordingCanvas : public Atelion::GraphCanvas {
  public:
    RecordingCanvas(int w, int h) : w(w), h(h) {}
    int Width() const override { return w; }
    int Height() const override { return h; }
    void Clear() override {
        lines.clear();
        texts.clear();
        ++clears;
    }
    void Line(int x1, int y1, int x2, int y2, bool red) override {
        lines.push_back({x1, y1, x2, y2, red});
    }
    void Text(int left, int top, const std::string& text) override {
        texts.push_back({left, top, text});
    }
    // 60 twips a character: a fixed width makes the spacing predictable.
    int TextWidth(const std::string& text) const override {
        return static_cast<int>(text.size()) * charWidth;
    }
    int TextHeight() const override { return lineHeight; }
    int charWidth = 60, lineHeight = 0;
    int CountRed() const {
        int n = 0;
        for (const auto& l : lines) n += l.red ? 1 : 0;
        return n;
    }
    int w, h, clears = 0;
    std::vector<RecordedLine> lines;
    struct T {
        int left, top;
        std::string text;
    };
    std::vector<T> texts;
};

std::shared_ptr<AK::ResultPoint> GraphPoint(double p0, double p1, double value) {
    auto pt = std::make_shared<AK::ResultPoint>();
    pt->Init(1, p0, p1);
    pt->SetValue(1, value);
    return pt;
}

void GraphDoc(Atelion::SessionDoc& doc, int iterCount) {
    doc.IterCount = static_cast<std::int16_t>(iterCount);
    doc.VaryCount = static_cast<std::int16_t>(iterCount);
    for (int i = 0; i < iterCount; ++i) {
        auto v = std::make_shared<AK::VarParameter>();
        v->Description = i == 0 ? "Radius" : "Gap";
        v->Unit = i == 0 ? "mm" : "um";
        doc.SetVary(i, v);
    }
    doc.ResNames->AddResult("Capacitance");
}

TEST(GraphPlot, AxesScaleAtTheBoxSizeBoundaries) {
    struct Row {
        const char* name;
        double W, H, argMin, argMax, valMin, valMax;
        Atelion::GraphAxes want;
    } rows[] = {
        {"equal values in a large box", 6000, 3000, 1, 3, 5, 5, {840, 2520, 2520, -2460}},
        {"just too narrow", 2999, 5000, 0, 1, 0, 1, {120, 4880, 2999 - 240, -4820}},
        {"just wide enough", 3000, 2000, 0, 2, 0, 4, {840, 1520, (3000 - 960) / 2.0, -365}},
        {"just too low", 3000, 1999, 0, 2, 0, 4, {120, 1879, (3000 - 240) / 2.0, -1819 / 4.0}},
        {"one argument", 6000, 3000, 2, 2, 0, 1, {840, 2520, 6000 - 840 - 60, -2460}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingCanvas canvas(static_cast<int>(row.W), static_cast<int>(row.H));
        const Atelion::GraphAxes a = Atelion::DrawAxis(&canvas, row.W, row.H, row.argMin,
                                                       row.argMax, row.valMin, row.valMax);
        EXPECT_DOUBLE_EQ(a.SX, row.want.SX);
        EXPECT_DOUBLE_EQ(a.SY, row.want.SY);
        EXPECT_DOUBLE_EQ(a.RX, row.want.RX);
        EXPECT_DOUBLE_EQ(a.RY, row.want.RY);
        ASSERT_EQ(canvas.lines.size(), 2u);
        const int sx = static_cast<int>(a.SX), sy = static_cast<int>(a.SY);
        EXPECT_EQ(canvas.lines[0].x1, sx);
        EXPECT_EQ(canvas.lines[0].y1, 60);
        EXPECT_EQ(canvas.lines[0].y2, sy + 60);
        EXPECT_EQ(canvas.lines[1].x1, sx - 60);
        EXPECT_EQ(canvas.lines[1].x2, static_cast<int>(row.W) - 120);
        EXPECT_EQ(canvas.lines[1].y1, sy);
    }
}

// The y labels of a drawing: those ending where the value labels end,
// bottom to top.
std::vector<RecordingCanvas::T> GraphYLabels(const RecordingCanvas& canvas,
                                             const Atelion::GraphAxes& axes) {
    std::vector<RecordingCanvas::T> labels;
    for (const auto& t : canvas.texts)
        if (t.left + canvas.TextWidth(t.text) == static_cast<int>(axes.SX) - 90)
            labels.push_back(t);
    std::sort(labels.begin(), labels.end(),
              [](const auto& a, const auto& b) { return a.top > b.top; });
    return labels;
}

TEST(GraphPlot, LabelsOnlyInALargeBoxAndOneForARangeOfOneValue) {
    Atelion::SessionDoc doc;
    doc.ResNames = std::make_shared<AK::Parameters>();
    GraphDoc(doc, 1);
    for (double x : {1.0, 2.0, 3.0}) doc.ResValues->Add(GraphPoint(x, AK::kNoValue, 5), true);
    Atelion::GraphPlot plot(Atelion::GraphPlot::Kind::One, doc, 1);

    RecordingCanvas small(2999, 5000);
    plot.Draw(small);
    EXPECT_TRUE(small.texts.empty());

    RecordingCanvas large(6000, 3000);
    plot.Draw(large);
    // The one value is its own label, centred on the x axis (a line of 190).
    const auto yLabels = GraphYLabels(large, plot.Axes());
    ASSERT_EQ(yLabels.size(), 1u);
    EXPECT_EQ(yLabels[0].text, Atelion::GraphNumberText(5));
    EXPECT_EQ(yLabels[0].top, 2520 - 95);
    // x: 1 to 3 over 5040 twips, ticks at least 600 apart: steps of 0.5 at
    // 840, 2100, 3360, 4620 and 5880, each labelled; the title "Radius [mm]"
    // stands in the row below them.
    std::vector<std::string> xLabels;
    for (const auto& t : large.texts)
        if (t.top == 2520 + 90) xLabels.push_back(t.text);
    EXPECT_EQ(xLabels, (std::vector<std::string>{"1.0", "1.5", "2.0", "2.5", "3.0"}));
    std::vector<int> xTicks;
    for (const auto& l : large.lines)
        if (l.y1 == 2520 && l.y2 == 2520 + 30) xTicks.push_back(l.x1);
    EXPECT_EQ(xTicks, (std::vector<int>{840, 2100, 3360, 4620, 5880}));
    // The curve lies on the x axis, in dark red: two segments.
    EXPECT_EQ(large.CountRed(), 2);
    for (const auto& l : large.lines)
        if (l.red) EXPECT_EQ(l.y1, 2520);
}

// The y axis carries round ticks over the results' range (worked by hand:
// 2460 twips of axis, ticks at least two lines of 190 apart, so 6 steps at
// most), from the tick at or below the smallest value to the one at or
// above the largest, each labelled with the decimals its step needs.
TEST(GraphPlot, TheValueAxisCarriesRoundTicksOverTheRange) {
    const struct {
        const char* name;
        double lo, hi;
        std::vector<std::string> labels;  // bottom to top
        double first, last;
    } rows[] = {
        {"a narrow range far from zero", 7.2, 7.3, {"7.20", "7.25", "7.30"}, 7.2, 7.3},
        {"across zero", -3.7, 12.4, {"-5", "0", "5", "10", "15"}, -5, 15},
        {"millions",
         1.2e6,
         3.4e6,
         {"1.0e+06", "1.5e+06", "2.0e+06", "2.5e+06", "3.0e+06", "3.5e+06"},
         1e6,
         3.5e6},
        {"ten-thousandths",
         0.00012,
         0.00047,
         {"1e-04", "2e-04", "3e-04", "4e-04", "5e-04"},
         1e-4,
         5e-4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Atelion::SessionDoc doc;
        doc.ResNames = std::make_shared<AK::Parameters>();
        GraphDoc(doc, 1);
        doc.ResValues->Add(GraphPoint(20, AK::kNoValue, row.lo), true);
        doc.ResValues->Add(GraphPoint(25, AK::kNoValue, (row.lo + row.hi) / 2), true);
        doc.ResValues->Add(GraphPoint(30, AK::kNoValue, row.hi), true);
        Atelion::GraphPlot plot(Atelion::GraphPlot::Kind::One, doc, 1);
        RecordingCanvas canvas(6000, 3000);
        plot.Draw(canvas);
        const Atelion::GraphAxes& a = plot.Axes();
        EXPECT_DOUBLE_EQ(a.SX, 840);
        // The axis runs from the first tick at SY to the last 60 below the top.
        EXPECT_NEAR(a.Y0, row.first, (row.last - row.first) * 1e-12);
        EXPECT_NEAR(a.Y0 + (60 - a.SY) / a.RY, row.last, (row.last - row.first) * 1e-12);
        // The data keep their own range (the read-out's).
        EXPECT_EQ(plot.ValMin(), row.lo);
        EXPECT_EQ(plot.ValMax(), row.hi);
        const auto labels = GraphYLabels(canvas, a);
        std::vector<std::string> texts;
        for (const auto& t : labels) texts.push_back(t.text);
        EXPECT_EQ(texts, row.labels);
        // One tick a label, evenly spaced from SY to 60, each label centred
        // on its tick (the top one kept inside the box).
        std::vector<int> ticks;
        for (const auto& l : canvas.lines)
            if (l.x1 == 840 - 30 && l.x2 == 840 && l.y1 == l.y2) ticks.push_back(l.y1);
        ASSERT_EQ(ticks.size(), row.labels.size());
        const int n = static_cast<int>(ticks.size()) - 1;
        for (int i = 0; i <= n; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ticks[static_cast<std::size_t>(i)],
                      static_cast<int>(std::lround(2520 - 2460.0 * i / n)));
            EXPECT_EQ(labels[static_cast<std::size_t>(i)].top,
                      std::max(0, ticks[static_cast<std::size_t>(i)] - 95));
        }
        // The curve's ends lie on the data: the first point at x 840 and its
        // value's place on the scale.
        for (const auto& l : canvas.lines)
            if (l.red && l.x1 == 840) EXPECT_NEAR(l.y1, a.SY + (row.lo - a.Y0) * a.RY, 0.5);
    }
}

// The axes name what they carry, units included, where no value label and
// no tick can meet them: the result's title right of the top value label,
// the parameter's at the right in the row under the x labels, which all show.
// A small box has room for neither.
TEST(GraphPlot, AxisTitlesNameTheParameterAndTheResultWithTheirUnits) {
    const struct {
        const char* name;
        Atelion::GraphPlot::Kind kind;
        int W, H;
        const char* resultUnit;
        const char* x;  // empty: no titles
        const char* y;
        bool falling;  // the curve starts at the top beside the y axis
    } rows[] = {
        {"one curve over the first parameter", Atelion::GraphPlot::Kind::One, 6000, 3000, "pF",
         "Radius [mm]", "Capacitance [pF]", false},
        {"a falling curve", Atelion::GraphPlot::Kind::One, 6000, 3000, "pF", "Radius [mm]",
         "Capacitance [pF]", true},
        {"a family over the second parameter", Atelion::GraphPlot::Kind::Two, 6000, 3000, "",
         "Gap [um]", "Capacitance", false},
        {"a small box", Atelion::GraphPlot::Kind::One, 2999, 5000, "pF", "", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Atelion::SessionDoc doc;
        doc.ResNames = std::make_shared<AK::Parameters>();
        GraphDoc(doc, row.kind == Atelion::GraphPlot::Kind::One ? 1 : 2);
        doc.ResNames->Item(1L)->Unit = row.resultUnit;
        for (double x : {1.0, 2.0, 3.0})
            doc.ResValues->Add(GraphPoint(x, x + 1, row.falling ? 40 - x * 10 : x * 10), true);
        Atelion::GraphPlot plot(row.kind, doc, 1);
        RecordingCanvas canvas(row.W, row.H);
        canvas.lineHeight = 195;
        plot.Draw(canvas);
        const RecordingCanvas::T* xTitle = nullptr;
        const RecordingCanvas::T* yTitle = nullptr;
        for (const auto& t : canvas.texts) {
            if (t.text == row.x) xTitle = &t;
            if (t.text == row.y) yTitle = &t;
        }
        if (*row.x == 0) {
            EXPECT_TRUE(canvas.texts.empty());
            continue;
        }
        ASSERT_NE(xTitle, nullptr);
        ASSERT_NE(yTitle, nullptr);
        const int sx = static_cast<int>(plot.Axes().SX), sy = static_cast<int>(plot.Axes().SY);
        const int xWidth = canvas.TextWidth(row.x), yWidth = canvas.TextWidth(row.y);
        // In the row under the x labels, ending where the axis ends.
        EXPECT_EQ(xTitle->left + xWidth, row.W - 120);
        EXPECT_EQ(xTitle->top, sy + 90 + canvas.lineHeight);
        EXPECT_LE(xTitle->top + canvas.lineHeight, row.H);
        // Every x tick has its label: three points over two units.
        int xTicks = 0, xLabels = 0;
        for (const auto& l : canvas.lines)
            if (l.y1 == sy && l.y2 == sy + 30) ++xTicks;
        for (const auto& t : canvas.texts)
            if (t.top == sy + 90) ++xLabels;
        EXPECT_GE(xTicks, 3);
        EXPECT_EQ(xLabels, xTicks);
        EXPECT_GT(xTitle->left, sx);
        // At the top right of the y axis, inside the box, clear of the top
        // value label (which ends before the axis); at the right end when
        // the curve starts at the top beside the axis.
        EXPECT_EQ(yTitle->top, 0);
        EXPECT_GT(yTitle->left, sx);
        EXPECT_LT(yTitle->left + yWidth, row.W);
        if (row.falling)
            EXPECT_EQ(yTitle->left + yWidth, row.W - 120);
        else
            EXPECT_EQ(yTitle->left, sx + 90);
        // Neither meets a label.
        for (const auto& t : canvas.texts) {
            if (&t == xTitle || &t == yTitle) continue;
            const int right = t.left + canvas.TextWidth(t.text);
            for (const auto* title : {xTitle, yTitle}) {
                const int titleRight = title->left + canvas.TextWidth(title->text);
                const bool apart = right <= title->left || t.left >= titleRight ||
                                   t.top + canvas.lineHeight <= title->top ||
                                   t.top >= title->top + canvas.lineHeight;
                EXPECT_TRUE(apart) << t.text << " meets " << title->text;
            }
        }
    }
}

// Large desktop fonts: the labels push the axis right and keep a line
// apart, so no label touches the axis or another label.
TEST(GraphPlot, LargeFontsMoveTheAxisAndSpreadTheLabels) {
    Atelion::SessionDoc doc;
    doc.ResNames = std::make_shared<AK::Parameters>();
    GraphDoc(doc, 1);
    for (double x : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
        doc.ResValues->Add(GraphPoint(x, AK::kNoValue, x * x / 100), true);
    Atelion::GraphPlot plot(Atelion::GraphPlot::Kind::One, doc, 1);
    RecordingCanvas canvas(6000, 3000);
    canvas.charWidth = 300;
    canvas.lineHeight = 300;
    plot.Draw(canvas);
    // Below the axis two lines of 300 (the x labels and the title under
    // them) and a gap: 700 twips, so the y axis runs 3000 - 700 - 60 = 2240
    // twips; 0.01 to 0.36 with ticks two lines (600) apart (0.1 would give
    // 560): a step of 0.5 from 0 to 0.5, each label three characters wide.
    const int labelWidth = 3 * 300;
    EXPECT_DOUBLE_EQ(plot.Axes().SX, labelWidth + 90);
    EXPECT_EQ(canvas.lines[0].x1, labelWidth + 90);
    const auto labels = GraphYLabels(canvas, plot.Axes());
    std::vector<std::string> texts;
    for (const auto& t : labels) texts.push_back(t.text);
    EXPECT_EQ(plot.Axes().SY, 3000 - 700);
    EXPECT_EQ(texts, (std::vector<std::string>{"0.0", "0.5"}));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i].left, 0);
        if (i > 0) EXPECT_GE(labels[i - 1].top - labels[i].top, 300);
    }
}

TEST(GraphPlot, FailedPointsTakeNoPartInRangesOrCurves) {
    Atelion::SessionDoc doc;
    doc.ResNames = std::make_shared<AK::Parameters>();
    GraphDoc(doc, 1);
    doc.ResValues->Add(GraphPoint(1, AK::kNoValue, 5), true);
    doc.ResValues->Add(GraphPoint(2, AK::kNoValue, AK::kNoValue), true);
    doc.ResValues->Add(GraphPoint(3, AK::kNoValue, 7), true);
    Atelion::GraphPlot plot(Atelion::GraphPlot::Kind::One, doc, 1);
    RecordingCanvas canvas(6000, 3000);
    plot.Draw(canvas);
    EXPECT_EQ(plot.ValMax(), 7);
    EXPECT_EQ(plot.ArgMin(), 1);
    EXPECT_EQ(plot.ArgMax(), 3);
    ASSERT_EQ(canvas.CountRed(), 1);
    // A point added later is read at the next draw.
    doc.ResValues->Add(GraphPoint(4, AK::kNoValue, 9), true);
    plot.Draw(canvas);
    EXPECT_EQ(plot.ArgMax(), 4);
    EXPECT_EQ(canvas.CountRed(), 2);
}

TEST(GraphPlot, NearestCurve) {
    using C = Atelion::GraphCurve;
    struct Row {
        const char* name;
        std::vector<C> curves;
        double X, Y;
        int want;
    } rows[] = {
        {"just above the middle of a long horizontal segment",
         {{{0, 5}, {52, 5}, {60, 20}}, {{0, 0}, {100, 0}}},
         50,
         1,
         2},
        {"a crossing: equal distances go to the first row",
         {{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}},
         5,
         5,
         1},
        {"beyond the last point: the nearer end", {{{0, 0}, {1, 0}}, {{0, 4}, {2, 4}}}, 3, 3, 2},
        {"a sloped segment's foot, nearer than its vertical distance",
         {{{0, 0}, {10, 10}}, {{0, 3}, {10, 3}}},
         2,
         5.5,
         1},
        {"no usable segment", {{{1, 1}}, {{2, 0}, {2, 5}}}, 1, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Atelion::NearestCurve(row.curves, row.X, row.Y), row.want);
    }
}

TEST(GraphPlot, TheHighlightFollowsTheMouseAndTheReadoutDescribesIt) {
    Atelion::SessionDoc doc;
    doc.ResNames = std::make_shared<AK::Parameters>();
    GraphDoc(doc, 2);
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c <= 2; ++c) doc.ResValues->Add(GraphPoint(r, c, 10.0 * r), c == 0);
    doc.ResNames->Item(1L)->Unit = "pF";
    Atelion::GraphPlot plot(Atelion::GraphPlot::Kind::Two, doc, 1);
    EXPECT_EQ(plot.Caption(),
              "'Capacitance' " + Atelion::Text(148) + " 'Gap' " + Atelion::Text(149) + " 'Radius'");
    RecordingCanvas canvas(6000, 3000);
    plot.Draw(canvas);
    EXPECT_EQ(canvas.CountRed(), 0);
    const auto& a = plot.Axes();
    const auto at = [&](double x, double y) {
        return std::pair{a.SX + (x - a.X0) * a.RX, a.SY + (y - a.Y0) * a.RY};
    };
    auto [px, py] = at(1, 18);
    Atelion::GraphReadout out = plot.OnMouseMove(canvas, px, py);
    EXPECT_EQ(plot.CurrentLine(), 2);
    EXPECT_EQ(canvas.CountRed(), 2);
    EXPECT_TRUE(out.cross);
    EXPECT_EQ(out.line, Atelion::Text(110) + "'Radius' = " + Atelion::GraphNumberText(2) + " mm");
    EXPECT_EQ(out.point, "'Gap' = " + Atelion::GraphNumberText(1) + " um");
    EXPECT_EQ(out.value, "'Capacitance' = " + Atelion::GraphNumberText(18) + " pF");
    // Outside the ranges: question marks and the curve black again (the
    // black redraw comes after the red one).
    std::tie(px, py) = at(-0.5, 18);
    out = plot.OnMouseMove(canvas, px, py);
    EXPECT_EQ(plot.CurrentLine(), 0);
    EXPECT_FALSE(out.cross);
    EXPECT_EQ(out.line, Atelion::Text(110) + "?");
    EXPECT_EQ(out.point, Atelion::Text(111) + "?");
    EXPECT_EQ(out.value, Atelion::Text(112) + "?");
    ASSERT_GE(canvas.lines.size(), 2u);
    EXPECT_FALSE(canvas.lines.back().red);
}

}  // namespace
