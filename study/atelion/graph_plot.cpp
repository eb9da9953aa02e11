/*
 * Turns a study's result list into a plot in twips and answers what lies under the mouse. Read
 * gathers the points that did not fail and their ranges; Draw then chooses ticks, sizes the
 * margins by measuring label text, fixes m_axes and paints the scale, titles and curves. The mouse
 * read-out inverts the same m_axes, so Draw has to run before a position means anything. With two
 * parameters the curves are rebuilt from the document whenever they are needed, and m_byX and
 * m_byY then serve the ranges. Row numbers are 1-based, 0 standing for no highlighted curve.
 */
#include "study/atelion/graph_plot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/forms/number_text.h"
#include "study/atelion/atelion_texts.h"

namespace Atelion {

namespace {

// The isfinite test is needed as well as the limit: a NaN compares false with every number and
// would pass the second test alone, then upset the sorting and the ranges.
bool GraphFailed(double v) { return !std::isfinite(v) || std::fabs(v) >= AK::kNoValue; }

int GraphRound(double v) { return static_cast<int>(std::lround(v)); }

// Between a value label's end and the axis: the 30-twip tick and a gap.
constexpr double kGraphLabelGap = 90;

double GraphDistance(double x1, double y1, double x2, double y2) {
    return std::hypot(x2 - x1, y2 - y1);
}

}  // namespace

std::string GraphNumberText(double value) { return Forms::FormatNumber(value, "0.000e+00"); }

std::string GraphTickText(double value, const AxisTicks& ticks) {
    const double step = ticks.step;
    // A tick that should be 0 can carry a rounding residue, which would otherwise print as a tiny
    // negative or exponent value. The step must be positive, as its logarithm is taken below.
    if (std::fabs(value) < step * 1e-6) value = 0;
    const double reach = std::max(std::fabs(ticks.first), std::fabs(ticks.Last()));
    // The step's own power of ten (a step is 1 or 5 times one).
    const int stepPower = static_cast<int>(std::floor(std::log10(step) + 1e-9));
    // The form is chosen from the whole axis, not from the single value, so that all labels of one
    // axis look alike. An axis with reach 0 takes the plain form.
    if (reach >= 1e6 || (reach > 0 && reach < 1e-3)) {
        // The digits span the gap between the two powers of ten. With step 500000 and reach
        // 2000000 the powers are 5 and 6, so one digit is kept and 1500000 reads 1.5e+06. The 1e-9
        // guards against a logarithm that falls just short of a whole number.
        const int reachPower = static_cast<int>(std::floor(std::log10(reach) + 1e-9));
        const int digits = std::max(0, reachPower - stepPower);
        return Forms::FormatNumber(
            value,
            "0" + (digits > 0 ? "." + std::string(static_cast<std::size_t>(digits), '0') : "") +
                "e+00");
    }
    // A step of 0.05 has power -2 and gives two decimals; a step of 5 has power 0 and gives none.
    const int decimals = std::max(0, -stepPower);
    return Forms::FormatNumber(
        value,
        "0" + (decimals > 0 ? "." + std::string(static_cast<std::size_t>(decimals), '0') : ""));
}

// With a null canvas this is a pure measurement, which Draw uses to learn the margins before the
// ticks are known. A 6000 x 4000 box with default room has SX 840 and SY 3520; an argument range
// of 0 to 10 then gives RX = (6000 - 840 - 120) / 10 = 504 twips per unit.
GraphAxes DrawAxis(GraphCanvas* canvas, double W, double H, double ArgMin, double ArgMax,
                   double ValMin, double ValMax, double labelWidth, double textHeight,
                   double rightRoom) {
    GraphAxes a;
    const bool small = W < 3000 || H < 2000;
    a.SX = small ? 120 : std::max(840.0, labelWidth + kGraphLabelGap);
    // Below the axis: the row of x labels and under it the parameter's
    // title, each a line of text.
    const double bottom = small ? 120 : std::max(480.0, 2 * textHeight + 100);
    const double right = small ? 120 : std::max(120.0, rightRoom);
    a.SY = H - bottom;
    if (canvas) {
        // Each axis runs 60 twips past the other, so they cross at (SX, SY) instead of meeting in
        // a corner.
        canvas->Line(GraphRound(a.SX), 60, GraphRound(a.SX), GraphRound(a.SY + 60), false);
        canvas->Line(GraphRound(a.SX - 60), GraphRound(a.SY), GraphRound(W - right),
                     GraphRound(a.SY), false);
    }
    // A range of one value would divide by zero. Any finite scale serves there, since the value
    // equals X0 and lands on SX whatever RX is.
    a.RX = ArgMax > ArgMin ? (W - a.SX - right) / (ArgMax - ArgMin) : W - a.SX - 60;
    // Negative because twips grow downwards while values grow upwards.
    a.RY = ValMax > ValMin ? -(a.SY - 60) / (ValMax - ValMin) : -(a.SY - 60);
    a.X0 = ArgMin;
    a.Y0 = ValMin;
    return a;
}

int NearestCurve(const std::vector<GraphCurve>& curves, double X, double Y) {
    double best = 1e308;
    int bestRow = 0;
    for (std::size_t r = 0; r < curves.size(); ++r) {
        const GraphCurve& c = curves[r];
        for (std::size_t i = 0; i + 1 < c.size(); ++i) {
            const auto [ax, ay] = c[i];
            const auto [bx, by] = c[i + 1];
            // A vertical segment has no slope, and dividing by bx - ax below would fail.
            if (ax == bx) continue;
            double d;
            // This test relies on ascending x within a curve; with ax above bx it would hold for
            // nearly every X.
            if (X < ax || X > bx) {
                d = std::min(GraphDistance(X, Y, ax, ay), GraphDistance(X, Y, bx, by));
            } else {
                // The foot of the perpendicular on y = k x + g; a
                // horizontal segment (k = 0) gives the vertical distance.
                const double k = (by - ay) / (bx - ax);
                const double g = ay - k * ax;
                // For the segment (0, 0) to (4, 4) and the point (1, 3), k is 1 and g is 0, so f =
                // (1 + 3) / 2 = 2: the foot is (2, 2) and the distance the square root of 2.
                const double f = (X + k * (Y - g)) / (1 + k * k);
                // On a steep segment the foot can lie beyond an end although X is inside the span.
                // From (0, 0) to (1, 10) with the point (0.5, 20), f is about 1.99, so the end (1,
                // 10) counts.
                if (f < ax)
                    d = GraphDistance(X, Y, ax, ay);
                else if (f > bx)
                    d = GraphDistance(X, Y, bx, by);
                else
                    d = GraphDistance(X, Y, f, g + k * f);
            }
            if (d < best) {
                best = d;
                // Shifted by one so that 0 stays free to mean that no segment was found.
                bestRow = static_cast<int>(r + 1);
            }
        }
    }
    return bestRow;
}

GraphPlot::GraphPlot(Kind kind, const SessionDoc& doc, int what)
    : m_kind(kind), m_doc(doc), m_what(what) {}

std::string GraphPlot::Caption() const {
    // A missing name list, result or parameter yields an empty name here, so the caption keeps its
    // shape.
    const auto res = m_doc.ResNames ? m_doc.ResNames->Item(static_cast<long>(m_what)) : nullptr;
    const auto vary = [&](int i) {
        const auto v = m_doc.Vary(i);
        return v ? v->Description : std::string();
    };
    std::string c = "'" + (res ? res->Description : std::string()) + "' " + Text(148) + " '";
    if (m_kind == Kind::One) return c + vary(0) + "'";
    // The second parameter comes first because it runs along x; the first one tells the curves
    // apart.
    return c + vary(1) + "' " + Text(149) + " '" + vary(0) + "'";
}

namespace {

std::string GraphTitle(const std::string& name, const std::string& unit) {
    return unit.empty() ? name : name + " [" + unit + "]";
}

}  // namespace

std::string GraphPlot::XTitle() const {
    // The index must agree with the Param index that Read takes for x, or the title would name the
    // wrong parameter.
    const auto v = m_doc.Vary(m_kind == Kind::One ? 0 : 1);
    return v ? GraphTitle(v->Description, v->Unit) : std::string();
}

std::string GraphPlot::YTitle() const {
    const auto res = m_doc.ResNames ? m_doc.ResNames->Item(static_cast<long>(m_what)) : nullptr;
    return res ? GraphTitle(res->Description, res->Unit) : std::string();
}

// The row must lie between 1 and the list's Count, as the item is used without a test. The curve
// can be empty when every point failed; callers keep such a curve in place so that positions still
// match row numbers.
GraphCurve GraphPlot::RowCurve(long row) const {
    GraphCurve curve;
    const auto item = m_doc.ResValues->Item(row);
    for (long i = 1; i <= item->Count(); ++i) {
        const auto p = item->Item(i);
        const double x = p->Param(1), y = p->Value(m_what);
        if (!GraphFailed(x) && !GraphFailed(y)) curve.emplace_back(x, y);
    }
    // NearestCurve and the ranges need ascending x, whereas a sweep may run in another order. The
    // stable sort keeps points of equal x in list order.
    std::stable_sort(curve.begin(), curve.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return curve;
}

void GraphPlot::Read() {
    const auto& list = *m_doc.ResValues;
    // Remembered so that Draw can tell when points have been added or removed.
    m_readCount = list.AllCount();
    m_byX.clear();
    for (long r = 1; r <= list.Count(); ++r) {
        const auto row = list.Item(r);
        // With one parameter each point is expected to open a row of its own, so the row's first
        // item is taken and an empty row is skipped.
        const long last = m_kind == Kind::One ? std::min(1L, row->Count()) : row->Count();
        for (long i = 1; i <= last; ++i) {
            const auto p = row->Item(i);
            const double x = p->Param(m_kind == Kind::One ? 0 : 1), y = p->Value(m_what);
            if (!GraphFailed(x) && !GraphFailed(y)) m_byX.emplace_back(x, y);
        }
    }
    m_byY.clear();
    // The pairs are turned round so that the same comparison on the first member orders them by
    // value, and the ends of both lists are the ranges.
    for (const auto& [x, y] : m_byX) m_byY.emplace_back(y, x);
    const auto byFirst = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(m_byX.begin(), m_byX.end(), byFirst);
    std::stable_sort(m_byY.begin(), m_byY.end(), byFirst);
    // Without usable points the old ranges must not survive; front and back of an empty list are
    // undefined.
    if (m_byX.empty()) {
        m_argMin = m_argMax = m_valMin = m_valMax = 0;
        return;
    }
    m_argMin = m_byX.front().first;
    m_argMax = m_byX.back().first;
    m_valMin = m_byY.front().first;
    m_valMax = m_byY.back().first;
}

void GraphPlot::DrawCurve(GraphCanvas& canvas, const GraphCurve& curve, bool darkRed) const {
    // Written as i + 1 < size because size - 1 would wrap round on an empty curve. A single point
    // draws nothing.
    for (std::size_t i = 0; i + 1 < curve.size(); ++i)
        canvas.Line(GraphRound(PlaceX(curve[i].first)), GraphRound(PlaceY(curve[i].second)),
                    GraphRound(PlaceX(curve[i + 1].first)), GraphRound(PlaceY(curve[i + 1].second)),
                    darkRed);
}

void GraphPlot::Draw(GraphCanvas& canvas) {
    // The count starts at -1, so the first call reads even when the list is empty.
    if (m_readCount != m_doc.ResValues->AllCount()) Read();
    canvas.Clear();
    const double W = canvas.Width(), H = canvas.Height();
    // The size test has to match the one in DrawAxis: labels in a box with the small margins would
    // have no room.
    const bool labelled = !(W < 3000 || H < 2000) && !m_byX.empty();
    // A line of label text, and the least distance of two y labels: a line
    // between them.
    const int line = std::max(190, canvas.TextHeight());
    // The axes span the data unless ticks are chosen below, which widen the span to whole steps.
    double x0 = m_argMin, x1 = m_argMax, y0 = m_valMin, y1 = m_valMax;
    AxisTicks xTicks, yTicks;
    const bool xScale = labelled && m_argMax > m_argMin;
    const bool yScale = labelled && m_valMax > m_valMin;
    int labelWidth = 0;
    // The axes' room: below for the labels and the title, at the right for
    // half the last x label, centred on the axis' end.
    const double bottom = DrawAxis(nullptr, W, H, 0, 1, 0, 1, 0, line).SY;
    double right = 120;
    if (yScale) {
        // The y axis runs from SY up to 60.
        yTicks = ChooseAxisTicks(m_valMin, m_valMax, GraphRound(bottom - 60), 2 * line);
        // The y scale is settled before the x scale, because its widest label decides SX and with
        // it the length left for the x axis.
        y0 = yTicks.first;
        y1 = yTicks.Last();
        for (int i = 0; i <= yTicks.count; ++i)
            labelWidth =
                std::max(labelWidth, canvas.TextWidth(GraphTickText(yTicks.Tick(i), yTicks)));
    } else if (labelled) {
        labelWidth = canvas.TextWidth(GraphNumberText(m_valMin));
    }
    if (xScale) {
        // Ticks at least a label and a gap apart, the last label whole
        // inside the box; the labels' widths depend on the step, so the
        // choice is repeated until they fit.
        const double sx = DrawAxis(nullptr, W, H, 0, 1, 0, 1, labelWidth, line).SX;
        int gap = 600;
        // Gap and right margin can only grow from pass to pass. If the widest label is 700, 880 is
        // needed against a gap of 600, so the next pass asks for ticks at least 880 apart. Six
        // passes bound the loop; a label that still does not fit is dropped by xLabel.
        for (int pass = 0; pass < 6; ++pass) {
            xTicks = ChooseAxisTicks(m_argMin, m_argMax, GraphRound(W - sx - right), gap);
            int widest = 0;
            for (int i = 0; i <= xTicks.count; ++i)
                widest = std::max(widest, canvas.TextWidth(GraphTickText(xTicks.Tick(i), xTicks)));
            // A last label 400 wide needs 200 + 30 = 230 twips beyond the axis' end, more than the
            // usual 120.
            const double need = canvas.TextWidth(GraphTickText(xTicks.Last(), xTicks)) / 2.0 + 30;
            if (widest + 180 <= gap && need <= right) break;
            gap = std::max(gap, widest + 180);
            right = std::max(right, need);
        }
        x0 = xTicks.first;
        x1 = xTicks.Last();
    }
    // The margins must be those the ticks were chosen with. From here on PlaceX and PlaceY are
    // valid, and the mouse read-out uses the same scales.
    m_axes = DrawAxis(&canvas, W, H, x0, x1, y0, y1, labelWidth, line, right);
    if (labelled) {
        // y labels right-aligned before their ticks, upwards from the
        // bottom, none within a line of the one below it.
        double textY = H + line;
        const auto yLabel = [&](double value, const std::string& label) {
            const int t = GraphRound(PlaceY(value));
            canvas.Line(GraphRound(m_axes.SX - 30), t, GraphRound(m_axes.SX), t, false);
            // Twips shrink going up, so a label is skipped when its tick is less than a line above
            // the last one written. Its tick mark has been drawn already. Starting textY at H +
            // line lets the first label through.
            if (t > textY - line) return;
            // Keeps the top label whole: a tick at 60 with a line of 190 would start at 60 - 95 =
            // -35 and is moved to 0.
            const int top = std::max(0, t - line / 2);
            canvas.Text(GraphRound(m_axes.SX - kGraphLabelGap) - canvas.TextWidth(label), top,
                        label);
            textY = t;
        };
        if (yScale) {
            for (int i = 0; i <= yTicks.count; ++i)
                yLabel(yTicks.Tick(i), GraphTickText(yTicks.Tick(i), yTicks));
        } else {
            yLabel(m_valMin, GraphNumberText(m_valMin));
        }
        // The parameter's title in the row under the x labels, at the right
        // where no curve runs, so that it hides no label. A title with no
        // room is left out.
        const int gap = 90;
        const std::string xTitle = XTitle();
        const int xWidth = canvas.TextWidth(xTitle);
        // The title ends 120 twips before the right edge and has to begin more than the gap to the
        // right of the y axis.
        const bool xTitled = !xTitle.empty() && W - 120 - xWidth > m_axes.SX + gap;
        if (xTitled)
            canvas.Text(GraphRound(W - 120 - xWidth), GraphRound(m_axes.SY + 90 + line), xTitle);
        const double xEnd = W;
        // x labels centred under their ticks, left to right, never
        // overlapping each other or crossing the edge.
        double textX = 0;
        const auto xLabel = [&](double value, const std::string& label) {
            const int t = GraphRound(PlaceX(value));
            canvas.Line(t, GraphRound(m_axes.SY), t, GraphRound(m_axes.SY + 30), false);
            const int d = canvas.TextWidth(label) / 2;
            // With the last label ending at 1500 and half a width of 200, the tick must lie beyond
            // 1700. The start value 0 keeps the first label off the left edge.
            if (textX + d < t && t + d < xEnd) {
                canvas.Text(t - d, GraphRound(m_axes.SY + 90), label);
                textX = t + d;
            }
        };
        if (xScale) {
            for (int i = 0; i <= xTicks.count; ++i)
                xLabel(xTicks.Tick(i), GraphTickText(xTicks.Tick(i), xTicks));
        } else {
            xLabel(m_argMin, GraphNumberText(m_argMin));
        }
        // The result's title at the top of the plot, beside the y axis or
        // else at the right end, whichever no curve comes near; left out
        // when curves run through both.
        const std::string yTitle = YTitle();
        const int yWidth = canvas.TextWidth(yTitle);
        const int yBottom = std::max(190, canvas.TextHeight()) + 30;
        std::vector<GraphCurve> curves;
        if (m_kind == Kind::One) {
            curves.push_back(m_byX);
        } else {
            for (long r = 1; r <= m_doc.ResValues->Count(); ++r) curves.push_back(RowCurve(r));
        }
        // True when no curve rises into the title's strip between left and right. Everything is
        // compared in twips, so a smaller y is higher.
        const auto clear = [&](double left, double right) {
            for (const GraphCurve& c : curves)
                for (std::size_t i = 0; i < c.size(); ++i) {
                    const double ax = PlaceX(c[i].first);
                    const double ay = PlaceY(c[i].second);
                    // The last point is paired with itself, so a curve of a single point is tested
                    // too.
                    const std::size_t j = i + 1 < c.size() ? i + 1 : i;
                    const double bx = PlaceX(c[j].first);
                    const double by = PlaceY(c[j].second);
                    // The segment's part over the title: straight, so its
                    // highest point is one of the part's ends.
                    const double lo = std::max(left, std::min(ax, bx));
                    const double hi = std::min(right, std::max(ax, bx));
                    if (lo > hi) continue;
                    const auto yAt = [&](double x) {
                        // A vertical piece is judged by its higher end, which also avoids the
                        // division by zero.
                        return bx == ax ? std::min(ay, by) : ay + (by - ay) * (x - ax) / (bx - ax);
                    };
                    if (std::min(yAt(lo), yAt(hi)) < yBottom) return false;
                }
            return true;
        };
        if (!yTitle.empty() && m_axes.SX + gap + yWidth < W - 120) {
            const double besideAxis = m_axes.SX + gap;
            const double atRight = W - 120 - yWidth;
            if (clear(besideAxis - gap, besideAxis + yWidth + gap))
                canvas.Text(GraphRound(besideAxis), 0, yTitle);
            else if (clear(atRight - gap, W))
                canvas.Text(GraphRound(atRight), 0, yTitle);
        }
    }
    if (m_kind == Kind::One) {
        DrawCurve(canvas, m_byX, true);
    } else {
        for (long r = 1; r <= m_doc.ResValues->Count(); ++r) DrawCurve(canvas, RowCurve(r), false);
    }
}

void GraphPlot::SelectLine(GraphCanvas& canvas, int row) {
    // The list may have shrunk since the curve was highlighted, so the old row is checked before
    // it is read again.
    if (m_current > 0 && m_current <= m_doc.ResValues->Count())
        DrawCurve(canvas, RowCurve(m_current), false);
    // The old curve is painted over in black first and the new one in dark red last, so the
    // highlight stays on top where they cross. Nothing is cleared.
    m_current = row;
    if (m_current > 0) DrawCurve(canvas, RowCurve(m_current), true);
}

GraphReadout GraphPlot::OnMouseMove(GraphCanvas& canvas, double x, double y) {
    GraphReadout out;
    // The inverse of PlaceX: with SX 840, RX 504 and X0 0, the position 1848 gives 1008 / 504 = 2.
    // RX and RY are 0 until the first Draw, which the tests guard against.
    const double X = m_axes.RX != 0 ? m_axes.X0 + (x - m_axes.SX) / m_axes.RX : m_argMin;
    const double Y = m_axes.RY != 0 ? m_axes.Y0 + (y - m_axes.SY) / m_axes.RY : m_valMin;
    // The data's own range counts, not the wider span of the ticks, so the margin between the
    // outermost point and the axis' end also reads "?".
    if (m_byX.empty() || X < m_argMin || X > m_argMax || Y < m_valMin || Y > m_valMax) {
        if (m_kind == Kind::Two) {
            SelectLine(canvas, 0);
            out.line = Text(110) + "?";
        }
        out.point = Text(111) + "?";
        out.value = Text(112) + "?";
        return out;
    }
    const auto res = m_doc.ResNames ? m_doc.ResNames->Item(static_cast<long>(m_what)) : nullptr;
    const auto vary = [&](int i) { return m_doc.Vary(i); };
    const auto describe = [&](int i, double v) {
        const auto p = vary(i);
        return "'" + (p ? p->Description : std::string()) + "' = " + GraphNumberText(v) + " " +
               (p ? p->Unit : std::string());
    };
    // Y is the height of the mouse itself, not the value of the nearest curve at X.
    out.value = "'" + (res ? res->Description : std::string()) + "' = " + GraphNumberText(Y);
    if (res && !res->Unit.empty()) out.value += " " + res->Unit;
    out.cross = true;
    if (m_kind == Kind::One) {
        out.point = describe(0, X);
        return out;
    }
    std::vector<GraphCurve> curves;
    // Empty curves are pushed as well, since the answer of NearestCurve is used directly as a row
    // number.
    for (long r = 1; r <= m_doc.ResValues->Count(); ++r) curves.push_back(RowCurve(r));
    const int c = NearestCurve(curves, X, Y);
    // Repainting is limited to a change of curve, as this runs on each mouse move.
    if (c != m_current) SelectLine(canvas, c);
    // No usable curve: there is no line to describe.
    out.line =
        m_current > 0
            ? Text(110) +
                  describe(0,
                           m_doc.ResValues->Item(static_cast<long>(m_current))->Item(1L)->Param(0))
            : Text(110) + "?";
    out.point = describe(1, X);
    return out;
}

}  // namespace Atelion
