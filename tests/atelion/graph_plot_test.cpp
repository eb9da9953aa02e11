// The result graphs without a window: axes and scales at the box-size
// boundaries, labels (none in a small box, one per distinct value), the
// nearest curve (perpendicular to a horizontal segment, ties to the first
// row), failed points left out, and the highlight following the mouse.

#include "study/atelion/graph_plot.h"

#include <algorithm>
#include <gtest/gtest.h>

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

TEST(GraphPlot, LabelsOnlyInALargeBoxAndOncePerDistinctValue) {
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
    int yLabels = 0, xLabels = 0;
    for (const auto& t : large.texts) {
        if (t.left == 0 && t.top == 0) continue;  // ValMax
        if (t.text == plot.XTitle() || t.text == plot.YTitle()) continue;
        if (t.left == 0) {
            ++yLabels;
            EXPECT_EQ(t.top, 2520 - 60);
            EXPECT_EQ(t.text, Atelion::GraphNumberText(5));
        } else {
            ++xLabels;
            EXPECT_EQ(t.top, 2520 + 90);
        }
    }
    EXPECT_EQ(yLabels, 1);
    // The third x label (at 5880, half a width of 270) would cross the
    // right edge: left out.
    EXPECT_EQ(xLabels, 2);
    // The curve lies on the x axis, in dark red: two segments.
    EXPECT_EQ(large.CountRed(), 2);
    for (const auto& l : large.lines)
        if (l.red) EXPECT_EQ(l.y1, 2520);
}

// The axes name what they carry, units included, where no value label and
// no tick can meet them: the result's title right of the top value label,
// the parameter's at the right end of the x labels' row. A small box has room
// for neither.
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
        // In the row of x labels below the axis, ending where the axis ends.
        EXPECT_EQ(xTitle->left + xWidth, row.W - 120);
        EXPECT_EQ(xTitle->top, sy + 90);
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
        // Neither meets a value label.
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
        doc.ResValues->Add(GraphPoint(x, AK::kNoValue, x * x), true);
    Atelion::GraphPlot plot(Atelion::GraphPlot::Kind::One, doc, 1);
    RecordingCanvas canvas(6000, 3000);
    canvas.charWidth = 120;
    canvas.lineHeight = 300;
    plot.Draw(canvas);
    const int labelWidth = 9 * 120;  // "0.000e+00"
    EXPECT_DOUBLE_EQ(plot.Axes().SX, labelWidth + 90);
    EXPECT_EQ(canvas.lines[0].x1, labelWidth + 90);
    std::vector<int> tops;
    for (const auto& t : canvas.texts)
        if (t.left == 0) tops.push_back(t.top);
    ASSERT_GE(tops.size(), 3u);  // ValMax and at least two values
    std::sort(tops.begin(), tops.end());
    for (std::size_t i = 1; i < tops.size(); ++i) EXPECT_GE(tops[i] - tops[i - 1], 300);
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
    Atelion::GraphPlot plot(Atelion::GraphPlot::Kind::Two, doc, 1);
    EXPECT_EQ(plot.Caption(),
              "'Capacitance' " + Atelion::Text(148) + " 'Gap' " + Atelion::Text(149) + " 'Radius'");
    RecordingCanvas canvas(6000, 3000);
    plot.Draw(canvas);
    EXPECT_EQ(canvas.CountRed(), 0);
    const auto& a = plot.Axes();
    const auto at = [&](double x, double y) {
        return std::pair{a.SX + x * a.RX, a.SY + (y - 10) * a.RY};
    };
    auto [px, py] = at(1, 18);
    Atelion::GraphReadout out = plot.OnMouseMove(canvas, px, py);
    EXPECT_EQ(plot.CurrentLine(), 2);
    EXPECT_EQ(canvas.CountRed(), 2);
    EXPECT_TRUE(out.cross);
    EXPECT_EQ(out.line, Atelion::Text(110) + "'Radius' = " + Atelion::GraphNumberText(2) + " mm");
    EXPECT_EQ(out.point, "'Gap' = " + Atelion::GraphNumberText(1) + " um");
    EXPECT_EQ(out.value, "'Capacitance' = " + Atelion::GraphNumberText(18));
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
