/*
 * Lays out, computes and paints the plot of analysis results, and answers the mouse over it.
 * Update splits the control into areas, then fills lists of rectangles, curve points and hover
 * texts for either the X-Y plot or the histogram; painting, hovering and clicking read those
 * lists. Layout has to run before either computation, because both shrink m_frame in place. Marker
 * j belongs to problem j and to row j of the results list, and an empty rectangle stands for a
 * problem that has no place in the picture. The selection is not stored here: each painting asks
 * the view for it.
 */
#include "labeltool/app/result_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/list_ctrl.h"

namespace {

constexpr COLORREF kResultPlotMarker = RGB(255, 255, 220);
constexpr COLORREF kResultPlotSelected = RGB(220, 220, 0);

int ResultPlotTrunc(double v) {
    // Far-off values stay inside int; a picture never needs more.
    return static_cast<int>(std::clamp(v, -1e7, 1e7));
}

// An empty result means that the column does not exist in the document; ComputeXY turns it into
// message 336. The "no choice" value is compared before the test for negative numbers, so it gets
// its own name instead of being refused as out of range.
std::string ResultPlotColumnName(const CTGDDoc& doc, int n) {
    if (n == kNoPlotAxisChoice) return LoadResString(243);
    if (n < 0) return {};
    if (n < static_cast<int>(doc.m_values.size()))
        return doc.m_values[static_cast<std::size_t>(n)].GetName();
    int change = 0;
    bool second = false;
    // The number is past the value columns, so the document must map it to a variation and to one
    // of that variation's two names. The mapped index is checked again before it is used on
    // m_variations.
    if (!doc.VariationOfColumn(n, change, second) || change < 0 ||
        change >= static_cast<int>(doc.m_variations.size()))
        return {};
    return doc.m_variations[static_cast<std::size_t>(change)].GetVariableName(second ? 1 : 0);
}

// The right and bottom edges lie outside a rectangle, hence the + 1: a half of 4 gives a box 9
// pixels wide, centred on the point.
CRect ResultPlotBox(int x, int y, int half) {
    return CRect(x - half, y - half, x + half + 1, y + half + 1);
}

struct ResultPlotStringRow {
    unsigned id;
    const char* text;
};
constexpr ResultPlotStringRow kResultPlotStrings[] = {
    {335, "No results available yet."},
    {336, "Please specify values for X and Y."},
    {189, "%d problems selected"},
    {829, "Nominal was not calculated (%s)."},
    {564, "All results are equal to nominal value."},
    {565, "From %s to %s: %d results"},
    {558, "%d problems (%.0lf%%) were not solved"},
    {525, "   (Lower Tolerance Limit is an Average - 3*Std.Deviation)"},
    {526, "   (Upper Tolerance Limit is an Average + 3*Std.Deviation)"},
    {527, "Nominal value:\r\n   A value for the base problem"},
    {528,
     "Tolerance:\r\n   Estimation for maximum deviation from nominal\r\n   (more strict, for "
     "normal destribution it is expected\r\n   that 99.7% of all values fit this deviation)"},
    {529, "Average:\r\n   Arithmetic mean of the value"},
    {530, "Standard deviation:\r\n   A root mean square (RMS) of deviation from the Average"},
    {566, "Lower Specification Limit"},
    {567, "Upper Specification Limit"},
    // The tolerance view's plot kinds.
    {596, "Histogram"},
    {597, "X-Y Plot"},
};

}  // namespace

// A linear search, so the table needs no order by id. The returned pointer refers to a string
// literal: it stays valid and must not be freed.
const char* TgdResultPlotString(unsigned id) {
    for (const ResultPlotStringRow& row : kResultPlotStrings)
        if (row.id == id) return row.text;
    return nullptr;
}

// Picks a step from the decade of the range, then widens both ends to whole steps. Example: 3 to
// 47 has range 44, k = 10 and q = 4.4, so the step is 10; low is 0 and high is 5, giving 5
// intervals from 0 with a span of 50.
TgdPlotAxis ComputeTgdPlotAxis(double minY, double maxY) {
    TgdPlotAxis axis;
    const double range = maxY - minY;
    // Written as a negation so that a NaN range also ends here, before the logarithm of the range
    // is taken. For equal values of 250 the step is 100 / 4 = 25 and the axis runs from 250 to
    // 350.
    if (!(range > 0)) {
        axis.count = 4;
        axis.start = minY;
        axis.step = minY != 0 ? std::pow(10.0, std::floor(std::log10(std::fabs(minY)))) / 4 : 0.25;
        axis.span = axis.count * axis.step;
        return axis;
    }
    const double k = std::pow(10.0, std::floor(std::log10(range)));
    const double q = range / k;
    // q lies between 1 and 10. The limits keep range / step between 3.2 and 8 before the ends are
    // rounded outward, so the axis gets neither very few nor very many intervals.
    axis.step = q < 1.6 ? k / 5 : q < 4 ? k / 2 : q < 8 ? k : 2 * k;
    // A value a rounding error above a tick must not open another interval.
    const double low = std::floor(minY / axis.step * (1 + 1e-12) + 1e-9);
    // The small subtraction does for the upper end what the additions do for the lower one: a
    // maximum a rounding error above a tick stays on that tick.
    const double high = std::ceil(maxY / axis.step - 1e-9);
    axis.start = low * axis.step;
    // At least one interval, so that the span is not zero and callers can divide by the count.
    axis.count = std::max(1, static_cast<int>(high - low));
    axis.span = axis.count * axis.step;
    return axis;
}

std::string TgdPlotTickText(double value, const AxisTicks& ticks) {
    const double step = ticks.step;
    // A tick computed as start plus a multiple of the step can miss zero by a rounding error.
    // Anything below a millionth of the step is shown as plain "0", which also rules out "-0".
    if (!(step > 0) || std::fabs(value) < step * 1e-6) return "0";
    // The larger end of the axis, not the value itself, decides between plain and exponent
    // notation, so the labels of one axis share a notation, apart from the plain "0".
    const double reach = std::max(std::fabs(ticks.first), std::fabs(ticks.Last()));
    // The step's own power of ten (a step is 1 or 5 times one).
    const int stepPower = static_cast<int>(std::floor(std::log10(step) + 1e-9));
    char text[64];
    if (reach >= 1e6 || reach < 1e-3) {
        const int reachPower = static_cast<int>(std::floor(std::log10(reach) + 1e-9));
        // The mantissa gets just enough decimals to tell neighbouring ticks apart. With a step of
        // 50000 and a reach of 2000000 the powers are 4 and 6, so 1950000 is printed with two
        // decimals as "1.95e+06" and shortened below to "1.95e6".
        std::snprintf(text, sizeof text, "%.*e", std::max(0, reachPower - stepPower), value);
        // "2.5e-07" reads as "2.5e-7".
        std::string shown = text;
        const std::size_t e = shown.find('e');
        if (e != std::string::npos) {
            // Points at the first digit of the exponent once the sign is dealt with: a plus is
            // erased, a minus is stepped over. The loop after it removes leading zeros but keeps
            // the last digit.
            std::size_t digits = e + 1;
            if (digits < shown.size() && (shown[digits] == '+' || shown[digits] == '-')) {
                if (shown[digits] == '+')
                    shown.erase(digits, 1);
                else
                    ++digits;
            }
            while (digits + 1 < shown.size() && shown[digits] == '0') shown.erase(digits, 1);
        }
        return shown;
    }
    // A step of 0.05 has power -2 and gives two decimals; a step of 20 has power 1 and gives none.
    std::snprintf(text, sizeof text, "%.*f", std::max(0, -stepPower), value);
    return text;
}

// Only a target: ComputeHistogram derives the bin width from it, and the final number of bins can
// be a little lower or, with outlying values, higher.
int TgdHistogramBinTarget(int runs) {
    if (runs <= 10) return 6;
    if (runs <= 20) return 10;
    if (runs <= 50) return 16;
    return 24;
}

// Returns void so that callers can write "return Invalid(...)" and leave in one statement.
// DrawPlot then paints the message in place of the picture.
void CPlotButton::Invalid(std::string message) {
    m_bValid = false;
    m_strMessage = std::move(message);
}

// Resets the validity and the hover texts and splits the client area. With m_cy = 13 and a client
// height of 200 the frame spans 15 to 172, the text area 1 to 185 and the info row 186 to 199. The
// text area surrounds the frame, which leaves one text row above it and one below it for titles.
void CPlotButton::Layout() {
    m_tips.clear();
    m_bValid = true;
    m_strMessage.clear();
    // Without a window the last m_client is kept, so the layout can still be computed.
    if (m_hWnd != nullptr) GetClientRect(&m_client);
    const int l = m_client.left, t = m_client.top, r = m_client.right, b = m_client.bottom;
    m_frame = m_text = m_info = m_client;
    // Margins of three characters on the left and one on the right are taken only when the control
    // is wide enough to keep some width.
    if (m_client.Width() > 4 * m_cx) {
        for (CRect* rect : {&m_frame, &m_text, &m_info}) {
            rect->left = l + 3 * m_cx;
            rect->right = r - m_cx;
        }
    }
    if (m_client.Height() > 2 * m_cy + 2) {
        m_frame.top = t + m_cy + 2;
        m_frame.bottom = b - 2 * m_cy - 2;
        m_text.top = t + 1;
        m_text.bottom = b - m_cy - 2;
        m_info.bottom = b - 1;
    }
    m_info.top = m_text.bottom + 1;
}

// Clears the lists before anything can return early, so a picture from earlier data cannot remain
// behind a message. The choice between histogram and X-Y plot is made here and is what painting
// and ValuesText go by.
void CPlotButton::Update() {
    Layout();
    m_markers.clear();
    m_bars.clear();
    m_curve.clear();
    m_statMarks.clear();
    m_specMarks.clear();
    m_binEdges.clear();
    m_binCounts.clear();
    m_xTitle.clear();
    m_yTitle.clear();
    m_xTicks = AxisTicks();
    m_xLabels.clear();
    const CTGDDoc* doc = m_view.GetTgdDocument();
    m_bHistogram =
        doc != nullptr && doc->GetAnalysisKind() == kToleranceAnalysis && doc->m_nPlotKind == 0;
    m_nProblems = doc != nullptr ? static_cast<int>(doc->m_problems.size()) : 0;
    // Problem 0 is the nominal one, so at least one more is needed. A null document gives a count
    // of 0 and leaves here too, which is why doc can be dereferenced below.
    if (m_nProblems < 2) return Invalid(LoadResString(335));
    if (doc->m_nPlotX < kNoPlotAxisChoice || doc->m_nPlotY < kNoPlotAxisChoice)
        return Invalid(LoadResString(336));
    m_x.assign(static_cast<std::size_t>(m_nProblems), 0.0);
    m_y.assign(static_cast<std::size_t>(m_nProblems), 0.0);
    // Each marker starts as an empty rectangle; a problem whose value is missing keeps it and is
    // then neither drawn nor clickable.
    m_markers.assign(static_cast<std::size_t>(m_nProblems), CRect(0, 0, 0, 0));
    if (m_bHistogram)
        ComputeHistogram();
    else
        ComputeXY();
}

// Names the plotted values of problem j with the titles and the value index of the last Update,
// but reads the values from the current document. The index is checked here because it may come
// from the list's selection.
std::string CPlotButton::ValuesText(int j) const {
    const CTGDDoc* doc = m_view.GetTgdDocument();
    if (doc == nullptr || j < 0 || j >= static_cast<int>(doc->m_problems.size())) return {};
    const CLProblem& problem = doc->m_problems[static_cast<std::size_t>(j)];
    if (m_bHistogram)
        return FormatText(std::string("%s = %s"), {m_xTitle, problem.GetValueText(m_nValue)});
    // With no X column chosen, X is only the position, so just the Y value is worth naming.
    if (doc->m_nPlotX == kNoPlotAxisChoice)
        return FormatText(std::string("%s = %s"), {m_yTitle, problem.GetValueText(doc->m_nPlotY)});
    return FormatText(std::string("%s = %s, %s = %s"),
                      {m_xTitle, problem.GetValueText(doc->m_nPlotX), m_yTitle,
                       problem.GetValueText(doc->m_nPlotY)});
}

void CPlotButton::ComputeXY() {
    const CTGDDoc& doc = *m_view.GetTgdDocument();
    m_xTitle = ResultPlotColumnName(doc, doc.m_nPlotX);
    m_yTitle = ResultPlotColumnName(doc, doc.m_nPlotY);
    if (m_xTitle.empty() || m_yTitle.empty()) return Invalid(LoadResString(336));
    // The starting limits are deliberately the wrong way round. If no problem has a usable value,
    // the minimum stays above the maximum, which the tests after the loop recognise.
    double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
    for (int j = 0; j < m_nProblems; ++j) {
        const CLProblem& problem = doc.m_problems[static_cast<std::size_t>(j)];
        const double x = problem.GetValue(doc.m_nPlotX), y = problem.GetValue(doc.m_nPlotY);
        m_x[static_cast<std::size_t>(j)] = x;
        m_y[static_cast<std::size_t>(j)] = y;
        // Missing values are kept in m_x and m_y but left out of the limits, since one of them
        // would stretch the axis.
        if (!IsNoValue(x)) minX = std::min(minX, x), maxX = std::max(maxX, x);
        if (!IsNoValue(y)) minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    // Nothing to place: an empty axis around 0 still shows the frame.
    if (minX > maxX) minX = maxX = 0;
    if (minY > maxY) minY = maxY = 0;
    m_minX = minX;
    m_maxX = maxX;
    m_axis = ComputeTgdPlotAxis(minY, maxY);
    // Room for the Y axis's numbers, which DrawPlot right-aligns between the control's left edge
    // and the frame.
    if (m_frame.Width() > 5 * m_cx) {
        m_frame.left += 5 * m_cx;
        m_frame.top += m_cx;
        m_frame.bottom -= m_cx;
    }
    // A row for the X axis's numbers between the frame and the X title.
    const int labelRow = m_cy + 3;
    if (m_frame.Height() > labelRow + 2 * m_cy) m_frame.bottom -= labelRow;
    ChooseXTicks(minX, maxX, doc.m_nPlotX == kNoPlotAxisChoice);
    // The last number is centred on the frame's right edge: room for its
    // right half.
    const std::string lastText = TgdPlotTickText(m_xTicks.Last(), m_xTicks);
    // The label reaches half its width past the frame, of which Layout has already left m_cx free.
    // With m_cx = 6 and the text "1000" this is 5 * 6 / 2 + 1 - 6 = 10 pixels.
    const int overhang = (static_cast<int>(lastText.size()) + 1) * m_cx / 2 + 1 - m_cx;
    if (overhang > 0 && m_frame.Width() > 4 * overhang) m_frame.right -= overhang;
    // The frame's width covers first tick to last tick, not minimum to maximum, so the outer ticks
    // fall on the frame's edges. The scales are units per pixel and must be taken after the last
    // change to m_frame.
    const double x0 = m_xTicks.first, x1 = m_xTicks.Last();
    const int width = std::max(1, m_frame.Width()), height = std::max(1, m_frame.Height());
    const double xScale = (x1 - x0) / width;
    const double yScale = m_axis.span / height;
    const auto placeX = [&](double x) {
        return xScale > 0 ? m_frame.left + ResultPlotTrunc((x - x0) / xScale)
                          : m_frame.left + width / 2;
    };
    for (int i = 0; i <= m_xTicks.count; ++i) {
        const double tick = m_xTicks.Tick(i);
        const int at = placeX(tick);
        std::string text = TgdPlotTickText(tick, m_xTicks);
        const int half = (static_cast<int>(text.size()) + 1) * m_cx / 2;
        const CRect rect(at - half, m_frame.bottom + 3, at + half + 1, m_frame.bottom + 3 + m_cy);
        // The ticks are chosen a label's width apart; a label that would
        // still touch the one before it is left out rather than drawn over it.
        if (!m_xLabels.empty() && rect.left <= m_xLabels.back().rect.right) continue;
        m_xLabels.push_back({rect, std::move(text), at});
    }
    for (int j = 0; j < m_nProblems; ++j) {
        const double x = m_x[static_cast<std::size_t>(j)], y = m_y[static_cast<std::size_t>(j)];
        if (IsNoValue(x) || IsNoValue(y)) continue;
        const int px = placeX(x);
        // Pixel rows grow downwards, so the height is subtracted from the bottom. With a span of
        // 50 over 200 pixels, a value 30 above the start lands 120 pixels above the bottom.
        const int py = yScale > 0 ? m_frame.bottom - ResultPlotTrunc((y - m_axis.start) / yScale)
                                  : m_frame.bottom;
        m_markers[static_cast<std::size_t>(j)] = ResultPlotBox(px, py, 4);
        m_tips.emplace_back(
            m_markers[static_cast<std::size_t>(j)],
            doc.m_problems[static_cast<std::size_t>(j)].GetTitle(1, true) + ": " + ValuesText(j));
    }
}

// Step and label width depend on each other: a closer step can need more digits, and wider labels
// need a wider step. Each pass picks ticks for the current gap, measures the widest label and
// tries again with the gap that label needs.
void CPlotButton::ChooseXTicks(double minX, double maxX, bool wholeNumbers) {
    // All values equal: they stand in the middle, between round numbers
    // a unit of their decade on either side.
    if (!(maxX > minX)) {
        // For equal values of 250 the decade is 100, so the axis is chosen for 150 to 350. Zero
        // has no logarithm and takes 1 instead.
        const double d = minX != 0 ? std::pow(10.0, std::floor(std::log10(std::fabs(minX)))) : 1.0;
        minX -= d;
        maxX += d;
    }
    const int length = std::max(1, m_frame.Width());
    // Numbers at least their own width and two characters apart; their
    // width depends on the step, so the choice is repeated until they fit.
    int gap = 8 * m_cx;
    // The number of passes is limited because the gap need not settle. If the last choice is still
    // too tight, ComputeXY drops the labels that would touch.
    for (int pass = 0; pass < 4; ++pass) {
        m_xTicks = ChooseAxisTicks(minX, maxX, length, std::max(1, gap));
        // The step or run number is a whole number: no tick between two.
        if (wholeNumbers && m_xTicks.step < 1) {
            // For numbers from 1 to 4 this gives a first tick of 1 and a count of 3, so the ticks
            // are 1, 2, 3 and 4.
            m_xTicks.step = 1;
            m_xTicks.first = std::floor(minX);
            m_xTicks.count = std::max(1, static_cast<int>(std::ceil(maxX) - m_xTicks.first));
            m_xTicks.majorEvery = 1;
        }
        std::size_t widest = 0;
        for (int i = 0; i <= m_xTicks.count; ++i)
            widest = std::max(widest, TgdPlotTickText(m_xTicks.Tick(i), m_xTicks).size());
        // With m_cx = 6 the starting gap is 48 pixels, which is enough for labels of up to 5
        // characters: (5 + 3) * 6 = 48. Six characters need 54 and cause another pass.
        const int needed = (static_cast<int>(widest) + 3) * m_cx;
        if (needed <= gap) break;
        gap = needed;
    }
}

// Valid only after ComputeHistogram has set m_dXStart and m_dPixelsPerUnit from the frame's width.
// Later steps there move only the frame's top and bottom, so the mapping stays right.
int CPlotButton::HistX(double a) const {
    return m_frame.left + ResultPlotTrunc((a - m_dXStart) * m_dPixelsPerUnit);
}

// Checks the input, sets the horizontal scale, counts the runs into bins, and only then places
// legends, bars, curve, markers and marks. Each check that gives up does so before the first hover
// text is added, so a message has none beside it.
void CPlotButton::ComputeHistogram() {
    const CTGDDoc& doc = *m_view.GetTgdDocument();
    const auto* tolerance = dynamic_cast<const CTADoc*>(&doc);
    m_nValue = tolerance != nullptr ? tolerance->m_nHistogramValue : 0;
    if (m_nValue < 0 || m_nValue >= static_cast<int>(doc.m_values.size()))
        return Invalid(LoadResString(336));
    const CLValDescr& value = doc.m_values[static_cast<std::size_t>(m_nValue)];
    m_xTitle = ResultPlotColumnName(doc, m_nValue);
    m_yTitle = LoadResString(453);
    const double nominal = value.m_dNominal;
    if (IsNoValue(nominal)) return Invalid(FormatResString(829, {value.FormatValue(nominal)}));
    const int failed = std::max(0, value.m_nMissingResults);
    // The nominal problem is not a random run and is taken off as well: 101 problems with 3
    // failures leave 97 results.
    const int n = m_nProblems - failed - 1;
    if (n <= 0) return Invalid(LoadResString(335));
    const double maxDeviation = value.m_dTolerance;
    if (IsNoValue(maxDeviation) || maxDeviation == 0) return Invalid(LoadResString(564));
    const double largest = value.m_dMaximum, smallest = value.m_dMinimum;
    const double sd = IsNoValue(value.m_dStandardDeviation) ? 0 : value.m_dStandardDeviation;
    const double spread = std::max(largest - nominal, nominal - smallest);
    const double t = std::max(spread, maxDeviation);
    const double d = std::fabs(value.GetMaxDeviation());
    m_dSpecTolerance = d;
    // Half the width of the axis, with the nominal value in the middle and a margin of 5%. For a
    // nominal value of 10, results from 9 to 12, a tolerance of 2.5 and no specified deviation, t
    // is 2.5 and u is 2.625, so the axis runs from 7.375 to 12.625.
    const double u = (d > 0 && d > t ? d : t) * 1.05;

    const int k = TgdHistogramBinTarget(n);
    // The smaller of range and six standard deviations sets the width, so a few outliers add bins
    // instead of making all of them coarse. With k = 24 and a range of 3, a deviation of 0.6 gives
    // a width of 0.13125 and 23 bins; a deviation of 0.4 gives 0.105 and 29 bins.
    m_dBinWidth = 1.05 * std::min((largest - smallest) / k, 6 * sd / k);
    int bins = 1;
    if (m_dBinWidth > 0) {
        // The cap keeps a tiny width from asking for a huge number of bins; values past the last
        // edge are counted in the last bin.
        bins = static_cast<int>(std::min(1e4, std::trunc((largest - smallest) / m_dBinWidth))) + 1;
    } else {
        // No spread to divide: one bin holds every run.
        m_dBinWidth = std::max(largest - smallest, u / 10);
    }
    // The first edge lies slightly below the smallest value, so that value is inside the first bin
    // and not on its border. This shift can leave the largest value just above the last edge,
    // which the counting loop allows for.
    const double first = smallest - 0.05 * m_dBinWidth;
    m_binEdges.resize(static_cast<std::size_t>(bins) + 1);
    for (int i = 0; i <= bins; ++i)
        m_binEdges[static_cast<std::size_t>(i)] = first + i * m_dBinWidth;
    m_dXStart = nominal - u;
    m_dPixelsPerUnit = m_frame.Width() / (2 * u);

    m_binCounts.assign(static_cast<std::size_t>(bins), 0);
    // Starts at 1 because problem 0 is the nominal one and does not belong to the distribution.
    for (int r = 1; r < m_nProblems; ++r) {
        const double v = doc.m_problems[static_cast<std::size_t>(r)].GetValue(m_nValue);
        if (IsNoValue(v)) continue;
        int bin = bins - 1;  // above the last edge: the last bin
        for (int i = 0; i < bins; ++i) {
            // Upper edges belong to their bin: a value exactly on an edge is counted in the lower
            // of the two bins.
            if (m_binEdges[static_cast<std::size_t>(i) + 1] >= v) {
                bin = i;
                break;
            }
        }
        ++m_binCounts[static_cast<std::size_t>(bin)];
    }
    m_nMaxCount = *std::max_element(m_binCounts.begin(), m_binCounts.end());

    const int h = m_cy + 2;
    // The frame from Layout already starts below the first legend row. One more row is needed for
    // tolerance and deviation, and another only when failed runs are reported.
    const int legendRows = failed > 0 ? 2 * h : h;
    if (m_frame.Height() > legendRows + 7) {
        m_frame.top += legendRows;
        // Leaves room below the base line for the run markers and marks that hang over it.
        m_frame.bottom -= 7;
    }
    const int w = m_frame.Width();
    m_nominalLegend = CRect(m_text.left, m_text.top, m_text.left + 30 * m_cx, m_text.top + h - 1);
    m_toleranceLegend = m_nominalLegend;
    m_toleranceLegend.OffsetRect(0, h);
    m_failedLegend = CRect(m_text.left, m_text.top + 2 * h, m_frame.right, m_text.top + 3 * h - 1);
    m_averageLegend = m_nominalLegend;
    m_averageLegend.OffsetRect(static_cast<int>(0.6 * w), 0);
    m_averageLegend.right = m_averageLegend.left + static_cast<int>(0.4 * w);
    m_sdLegend = m_averageLegend;
    m_sdLegend.OffsetRect(0, h);
    m_tips.emplace_back(m_nominalLegend, LoadResString(527));
    m_tips.emplace_back(m_toleranceLegend, LoadResString(528));
    m_tips.emplace_back(m_averageLegend, LoadResString(529));
    m_tips.emplace_back(m_sdLegend, LoadResString(530));

    // The fullest bin takes 90% of the frame's height. A distribution that is narrow against the
    // axis is then lowered: with 3 * sd at a quarter of u the factor is 0.5, and the tallest bar
    // takes 45%.
    m_dPixelsPerRun = m_nMaxCount > 0 ? m_frame.Height() * 0.9 / m_nMaxCount : 0;
    if (3 * sd / u < 1) m_dPixelsPerRun *= std::sqrt(3 * sd / u);
    const int bottom = m_frame.bottom;
    for (int i = 0; i < bins; ++i) {
        const std::size_t ui = static_cast<std::size_t>(i);
        // The extra pixel on the right makes neighbouring bars share a border line.
        CRect bar(HistX(m_binEdges[ui]),
                  bottom - ResultPlotTrunc(m_binCounts[ui] * m_dPixelsPerRun),
                  HistX(m_binEdges[ui + 1]) + 1, bottom);
        m_bars.push_back(bar);
        m_tips.emplace_back(bar, FormatResString(565, {FormatNumber(m_binEdges[ui]),
                                                       FormatNumber(m_binEdges[ui + 1]),
                                                       static_cast<long long>(m_binCounts[ui])}));
    }
    if (sd > 0 && !IsNoValue(value.m_dAverage)) {
        // Scales the normal density to the height of the bars: runs times bin width in standard
        // deviations gives the expected count. For 100 runs and bins half a deviation wide the
        // peak is 0.5 * 100 * 0.399, about 20 runs high.
        const double area = m_dBinWidth / sd * (m_nProblems - 1) * m_dPixelsPerRun;
        for (int p = 0; p < w; ++p) {
            // One point for each pixel column of the frame, with the column turned back into a
            // value by the reverse of HistX's scale.
            const double a = m_dXStart + (p + 1) * (2 * u / w);
            const double z = (a - value.m_dAverage) / sd;
            m_curve.push_back(
                {m_frame.left + p,
                 bottom - ResultPlotTrunc(area * std::exp(-0.5 * z * z) / std::sqrt(2 * M_PI))});
        }
    }
    for (int r = m_nProblems - 1; r >= 1; --r) {
        const CLProblem& run = doc.m_problems[static_cast<std::size_t>(r)];
        const double v = run.GetValue(m_nValue);
        m_x[static_cast<std::size_t>(r)] = v;
        if (IsNoValue(v)) continue;
        // Runs grouped by tens stand at ten heights so close values stay apart.
        const CRect box = ResultPlotBox(HistX(v), bottom + 5 - ((r / 10 + 5) % 10), 4);
        m_markers[static_cast<std::size_t>(r)] = box;
        m_tips.emplace_back(box, run.GetTitle(1, true) + ": " + ValuesText(r));
    }
    const std::string avg = LoadResString(233), sdName = LoadResString(518);
    // Adds the box and its hover text together. The box is 7 pixels wide, easier to hit than the 3
    // pixel bar that DrawHistogram paints inside it.
    auto mark = [&](std::vector<CRect>& list, double at, int height, std::string tip) {
        const CRect box(HistX(at) - 3, bottom - height, HistX(at) + 4, bottom + 3);
        list.push_back(box);
        m_tips.emplace_back(box, std::move(tip));
    };
    if (!IsNoValue(value.m_dAverage)) {
        // The heights tell the marks apart: 14 for the average, 10 for one deviation to either
        // side, 6 for the limits.
        mark(m_statMarks, value.m_dAverage, 14, avg + " = " + value.FormatValue(value.m_dAverage));
        mark(m_statMarks, value.m_dAverage - sd, 10,
             avg + " - " + sdName + " = " + FormatNumber(value.m_dAverage - sd));
        mark(m_statMarks, value.m_dAverage + sd, 10,
             avg + " + " + sdName + " = " + FormatNumber(value.m_dAverage + sd));
    }
    if (!IsNoValue(value.m_dLowerLimit))
        mark(m_statMarks, value.m_dLowerLimit, 6,
             LoadResString(523) + " = " + value.FormatValue(value.m_dLowerLimit) + "\r\n" +
                 LoadResString(525));
    if (!IsNoValue(value.m_dUpperLimit))
        mark(m_statMarks, value.m_dUpperLimit, 6,
             LoadResString(524) + " = " + value.FormatValue(value.m_dUpperLimit) + "\r\n" +
                 LoadResString(526));
    if (d > 0) {
        const std::string nominalWord = LoadResString(515), maxDev = LoadResString(511);
        for (int side : {-1, 1}) {
            const std::string limit = LoadResString(side < 0 ? 566 : 567);
            mark(m_specMarks, nominal + side * d, 6,
                 limit + " = " + FormatNumber(nominal + side * d) + "\r\n   (" + limit + " = " +
                     nominalWord + (side < 0 ? " - " : " + ") + maxDev + ")");
        }
    }
    m_x[0] = 0;
    // The nominal problem gets marker 0 at its own value, so it can be clicked and selected like a
    // run.
    m_markers[0] = CRect(HistX(nominal) - 3, bottom - 6, HistX(nominal) + 3, bottom + 6);
    m_tips.emplace_back(m_markers[0],
                        LoadResString(515) + " = " + doc.m_problems[0].GetValueText(m_nValue));
}

// The first match wins, so the order in which the hover texts were added decides where areas
// overlap. In the histogram that is legends, bars, runs from last to first, marks, and the nominal
// value last.
std::string CPlotButton::HoverTextAt(CPoint point) const {
    for (const auto& [rect, text] : m_tips)
        if (rect.PtInRect(point)) return text;
    return {};
}

void CPlotButton::OnMouseMove(UINT flags, CPoint point) {
    const std::string tip = HoverTextAt(point);
    // The tip is replaced only when the text changes, so moving within one area leaves it alone.
    if (tip != GetToolTip()) SetToolTip(tip);
    CButton::OnMouseMove(flags, point);
}

void CPlotButton::OnLButtonUp(UINT flags, CPoint point) {
    CButton::OnLButtonUp(flags, point);
    if (m_nProblems <= 1) return;
    CListCtrl& list = m_view.GetResultsList();
    // The marker's index is also the row in the results list. Where markers overlap, the problem
    // with the lowest number is taken.
    for (std::size_t j = 0; j < m_markers.size(); ++j) {
        if (m_markers[j].IsRectEmpty() || !m_markers[j].PtInRect(point)) continue;
        // Each search continues from the row just cleared, so the whole selection is removed
        // before the new row is selected.
        for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
             row = list.GetNextItem(row, LVNI_SELECTED))
            list.SetItemState(row, 0, LVIS_SELECTED);
        list.SetItemState(static_cast<int>(j), LVIS_SELECTED, LVIS_SELECTED);
        // The selected marker is coloured during painting, so the picture has to be painted again,
        // but nothing has to be computed again.
        Invalidate(true);
        return;
    }
}

void CPlotButton::DrawItem(DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->surface == nullptr) return;
    CDC dc;
    dc.AttachSurface(item->surface);
    const CSize zero = dc.GetTextExtent("0");
    // m_cx and m_cy hold default sizes until the real font can be measured here. Update runs again
    // only when the measured size differs, so later paintings with the same font skip it.
    if (zero.cx > 0 && zero.cy > 0 && (zero.cx != m_cx || zero.cy != m_cy)) {
        // The layout depends on the font: lay out again before the first picture.
        m_cx = zero.cx;
        m_cy = zero.cy;
        Update();
    }
    DrawPlot(dc);
}

void CPlotButton::DrawPlot(CDC& dc) {
    dc.SetBkMode(TRANSPARENT);
    CBrush white(RGB(255, 255, 255)), marker(kResultPlotMarker), selected(kResultPlotSelected);
    // The brushes are local, so the brush found on entry must be selected again on each way out,
    // before they are destroyed.
    CBrush* entryBrush = dc.SelectObject(&white);
    dc.Rectangle(m_client);
    dc.Rectangle(m_frame);
    m_textArea = CRect(m_text.left, m_text.top, m_text.right, m_info.bottom);
    if (!m_bValid) {
        CRect at = m_text;
        dc.DrawText(m_strMessage, &at, DT_SINGLELINE | DT_BOTTOM | DT_LEFT);
        dc.SelectObject(entryBrush);
        return;
    }
    const std::vector<int> chosen = m_view.SelectedProblems();
    auto isSelected = [&](std::size_t j) {
        return std::find(chosen.begin(), chosen.end(), static_cast<int>(j)) != chosen.end();
    };
    if (m_bHistogram) {
        DrawHistogram(dc);
    } else {
        CPen grid(PS_SOLID, 1, RGB(220, 220, 220));
        CPen* entryPen = dc.SelectObject(&grid);
        const int count = std::max(1, m_axis.count);
        const int step = m_frame.Height() / count;
        for (int i = 1; i < count; ++i) {
            dc.MoveTo(m_frame.left, m_frame.top + i * step);
            dc.LineTo(m_frame.right - 1, m_frame.top + i * step);
        }
        for (const TickLabel& label : m_xLabels) {
            // Ticks on the frame's own edges get no grid line, which would only paint over the
            // border.
            if (label.tickX <= m_frame.left || label.tickX >= m_frame.right - 1) continue;
            dc.MoveTo(label.tickX, m_frame.top + 1);
            dc.LineTo(label.tickX, m_frame.bottom - 1);
        }
        // Back to the pen found on entry, so tick marks and marker outlines are not drawn in the
        // grid's light grey.
        dc.SelectObject(entryPen);
        // The X axis's numbers, each under a short mark on the frame.
        for (const TickLabel& label : m_xLabels) {
            dc.MoveTo(label.tickX, m_frame.bottom - 1);
            dc.LineTo(label.tickX, m_frame.bottom + 2);
            CRect at = label.rect;
            dc.DrawText(label.text, &at, DT_CENTER | DT_TOP | DT_SINGLELINE);
        }
        const CTGDDoc* doc = m_view.GetTgdDocument();
        const CLValDescr plain;
        for (int i = 0; i <= count; ++i) {
            const int m = m_frame.bottom - i * step;
            // Two text rows high and centred on the tick, so vertical centring puts the number
            // level with it.
            CRect label(0, m - m_cy, m_frame.left - m_cx, m + m_cy);
            const double tick = m_axis.start + i * m_axis.step;
            const bool isValue = doc != nullptr && doc->m_nPlotY >= 0 &&
                                 doc->m_nPlotY < static_cast<int>(doc->m_values.size());
            // A value column formats ticks in its own way; a variation column or the step number
            // has no description and uses a default one.
            const std::string text =
                isValue ? doc->m_values[static_cast<std::size_t>(doc->m_nPlotY)].FormatValue(tick)
                        : plain.FormatValue(tick);
            dc.DrawText(text, &label, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        }
        for (std::size_t j = 0; j < m_markers.size(); ++j) {
            if (m_markers[j].IsRectEmpty()) continue;
            dc.SelectObject(isSelected(j) ? &selected : &marker);
            dc.Ellipse(m_markers[j]);
        }
        CRect title = m_text;
        dc.DrawText(m_xTitle, &title, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
        title = m_text;
        dc.DrawText(m_yTitle, &title, DT_LEFT | DT_TOP | DT_SINGLELINE);
    }
    dc.SelectObject(entryBrush);
    DrawInfo(dc);
}

// Exactly one selected problem is shown with its title and values; no selection or several are
// shown as a count.
void CPlotButton::DrawInfo(CDC& dc) {
    const std::vector<int> chosen = m_view.SelectedProblems();
    CRect info = m_info;
    if (chosen.size() == 1) {
        dc.DrawText(ValuesText(chosen[0]), &info, DT_LEFT | DT_TOP | DT_SINGLELINE);
        const CTGDDoc* doc = m_view.GetTgdDocument();
        if (doc != nullptr && chosen[0] < static_cast<int>(doc->m_problems.size())) {
            CRect title = m_text;
            dc.DrawText(doc->m_problems[static_cast<std::size_t>(chosen[0])].GetTitle(1, true),
                        &title, DT_LEFT | DT_BOTTOM | DT_SINGLELINE);
        }
    } else {
        dc.DrawText(FormatResString(189, {static_cast<long long>(chosen.size())}), &info,
                    DT_LEFT | DT_TOP | DT_SINGLELINE);
    }
}

// Called only after a successful Update, which has checked m_nValue. The index is used here
// unchecked, so Update must run again whenever the document's values or problems change.
void CPlotButton::DrawHistogram(CDC& dc) {
    const CTGDDoc& doc = *m_view.GetTgdDocument();
    const CLValDescr& value = doc.m_values[static_cast<std::size_t>(m_nValue)];
    const std::vector<int> chosen = m_view.SelectedProblems();
    auto isSelected = [&](int j) {
        return std::find(chosen.begin(), chosen.end(), j) != chosen.end();
    };
    CBrush bar(kResultPlotMarker), selected(kResultPlotSelected), white(RGB(255, 255, 255)),
        nominal(RGB(255, 220, 0));
    for (const CRect& rect : m_bars) {
        CBrush* old = dc.SelectObject(&bar);
        dc.Rectangle(rect);
        dc.SelectObject(old);
    }
    CPen blue(PS_SOLID, 2, RGB(0, 0, 255)), red(PS_SOLID, 2, RGB(255, 0, 0));
    CPen* entryPen = dc.SelectObject(&blue);
    if (m_curve.size() > 1) dc.Polyline(m_curve.data(), static_cast<int>(m_curve.size()));
    dc.SelectObject(entryPen);
    // This is the brush DrawPlot selected. It is put back at the end because the brushes of this
    // method do not outlive it.
    CBrush* entryBrush = dc.GetCurrentBrush();
    // Painted from last to first, so where runs overlap the lower number lies on top, the same one
    // that a click picks.
    for (int r = m_nProblems - 1; r >= 1; --r) {
        const CRect& box = m_markers[static_cast<std::size_t>(r)];
        if (box.IsRectEmpty()) continue;
        dc.SelectObject(isSelected(r) ? &selected : &white);
        dc.Ellipse(box);
    }
    auto drawMarks = [&](const std::vector<CRect>& marks, CPen& pen) {
        dc.SelectObject(&pen);
        for (CRect rect : marks) {
            // Narrows the 7 pixel hover box to a bar of 3 pixels.
            rect.DeflateRect(2, 0);
            dc.Rectangle(rect);
        }
        dc.SelectObject(entryPen);
    };
    drawMarks(m_statMarks, blue);
    if (m_dSpecTolerance != 0) drawMarks(m_specMarks, red);
    const CRect& n = m_markers[0];
    const int cx = (n.left + n.right) / 2, b = m_frame.bottom;
    // Left, top, right and bottom corners, with the side corners on the base line. It is painted
    // after the runs and marks, so the nominal value stays visible.
    const POINT diamond[] = {{n.left, b}, {cx, n.top}, {n.right, b}, {cx, n.bottom}};
    dc.SelectObject(isSelected(0) ? &selected : &nominal);
    dc.Polygon(diamond, 4);
    dc.SelectObject(entryBrush);
    CRect title = m_text;
    dc.DrawText(m_xTitle, &title, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    auto legend = [&](CRect rect, unsigned word, double number) {
        dc.DrawText(LoadResString(word) + " = " + value.FormatValue(number), &rect,
                    DT_LEFT | DT_TOP | DT_SINGLELINE);
    };
    legend(m_nominalLegend, 515, value.m_dNominal);
    legend(m_averageLegend, 233, value.m_dAverage);
    legend(m_toleranceLegend, 516, value.m_dTolerance);
    legend(m_sdLegend, 518, value.m_dStandardDeviation);
    if (value.m_nMissingResults > 0) {
        CRect rect = m_failedLegend;
        // The share is taken of the generated runs without the nominal one: 3 failures among 101
        // problems are 3%.
        dc.DrawText(
            FormatResString(558, {static_cast<long long>(value.m_nMissingResults),
                                  value.m_nMissingResults * 100.0 / std::max(1, m_nProblems - 1)}),
            &rect, DT_LEFT | DT_TOP | DT_SINGLELINE);
    }
}
