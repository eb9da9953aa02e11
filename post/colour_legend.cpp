/*
 * Turns a value range and a number of colour levels into what a legend draws (label texts, a title
 * and pixel rectangles), and turns a drag on the bar back into a value range. FillLegend runs the
 * number side: ComputeBandLabels picks the borders, then a power of ten, then decimals and width,
 * and the title takes over that power. ComputeLegendLayout then needs those labels and the
 * measured width of WidestText to place boxes and rows. Borders count from the bottom up but rows
 * from the top down, so Value and the layout both flip the index. No state is kept between calls.
 */
#include "post/colour_legend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "post/show_doc.h"

namespace ShowSpace {

namespace {

// A step of 1, 2, 2.5 or 5 times a power of ten, and a start on a multiple
// of it: labels a reader takes in at a glance.
bool RoundLabels(double first, double step) {
    // Written as a negated comparison so that a NaN step is refused too; log10 below needs a
    // positive, finite step.
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(first)) return false;
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    // The 10 is there for rounding: a step a hair under a power of ten gets the lower exponent and
    // a mantissa of about 9.9999999.
    constexpr double kRound[] = {1.0, 2.0, 2.5, 5.0, 10.0};
    bool round = false;
    for (double r : kRound) round = round || std::fabs(mantissa - r) < 1e-6 * r;
    const double multiple = first / step;
    return round &&
           std::fabs(multiple - std::round(multiple)) < 1e-6 * std::max(1.0, std::fabs(multiple));
}

}  // namespace

std::vector<int> LegendLabelBorders(int levels, double min, double max) {
    if (max < min) std::swap(min, max);
    const int bands = std::max(levels - 2, 1);
    std::vector<int> borders;
    if (bands <= 10) {
        for (int k = 0; k <= bands; ++k) borders.push_back(k);
        return borders;
    }
    // A range without extent gives a band step of 0, which RoundLabels refuses, so the largest
    // divisor stands.
    const double bandStep = (max - min) / static_cast<double>(bands);
    int chosen = 0;
    for (int steps = 10; steps >= 4; --steps) {
        if (bands % steps != 0) continue;
        // Remembers the largest divisor as the fallback while the search goes on for round labels.
        // With 12 bands over 0 to 20, 6 steps of 3.33 are not round but 4 steps of 5 are, so 4
        // wins; over 0 to 48 neither 8 nor 12 is round and 6 stays.
        if (chosen == 0) chosen = steps;
        if (RoundLabels(min, bandStep * static_cast<double>(bands / steps))) {
            chosen = steps;
            break;
        }
    }
    // Rounding up keeps the fallback within eleven labels: 11 bands give every second border, 0,
    // 2, 4, 6, 8, 10, and then 11.
    const int every = chosen != 0 ? bands / chosen : (bands + 9) / 10;
    // Stops short of the top border, which is appended once afterwards; with k <= bands it would
    // appear twice whenever the spacing divides the bands.
    for (int k = 0; k < bands; k += every) borders.push_back(k);
    borders.push_back(bands);
    return borders;
}

namespace {

std::string Printed(double value, int decimals) {
    char buffer[kLegendTextSize];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// The decimal point ends the count, so "100.00" gives 2. A text without a point would count its
// integer zeros, which the caller's cap at the number of decimals shuts out.
int TrailingZeros(const std::string& text) {
    int n = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '0'; ++it) ++n;
    return n;
}

// A label that rounds to nothing at its decimals is shown as 0.
double Shown(double value, int decimals) {
    return std::fabs(value) < std::pow(10.0, -decimals) ? 0.0 : value;
}

}  // namespace

double LegendLabels::Value(int row) const {
    // Row 0 is the top label but the borders start at the bottom. With borders 0, 3, 6, 9, 12, row
    // 1 has index 3 and stands on border 9.
    const int index = count - 1 - row;
    if (index >= 0 && index < static_cast<int>(borders.size()))
        return first + static_cast<double>(borders[static_cast<std::size_t>(index)]) * bandStep;
    // Without a border for the index the labels are taken as evenly spaced by step.
    return first + static_cast<double>(index) * step;
}

std::string LegendLabels::Text(int row) const {
    char buffer[kLegendTextSize];
    // Padding to the common width lines the labels up on the right; width and decimals are read
    // directly, not through the format string.
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, Shown(Value(row), decimals));
    return buffer;
}

std::string LegendLabels::WidestText() const {
    char buffer[kLegendTextSize];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, Shown(widest, decimals));
    return buffer;
}

int LegendLabelFormat(double first, double step, int count, LegendLabels& labels) {
    std::vector<double> values;
    // Multiplying afresh for each label avoids the rounding error that repeated addition would
    // pile up.
    for (int k = 0; k < count; ++k) values.push_back(first + static_cast<double>(k) * step);
    return LegendLabelFormat(values, step, labels);
}

int LegendLabelFormat(const std::vector<double>& values, double step, LegendLabels& labels) {
    // Starts with more decimals than needed and then strips the zeros all labels share. Step 0.25
    // gives 3 decimals; 0.000, 0.250 and 0.500 share one trailing zero, leaving 2 decimals and a
    // width of 4.
    int decimals = 2;
    if (step > 0.0 && std::isfinite(step))
        decimals = static_cast<int>(std::clamp(2.0 - std::floor(std::log10(step)), 0.0,
                                               static_cast<double>(kMaxLegendDecimals)));
    const int count = static_cast<int>(values.size());
    std::size_t width = 0;
    double widest = values.empty() ? 0.0 : values.front();
    int zeros = decimals;
    for (const double value : values) {
        const std::string text = Printed(Shown(value, decimals), decimals);
        // The strict comparison keeps the first of several equally long texts.
        if (text.size() > width) {
            width = text.size();
            widest = value;
        }
        zeros = std::min(zeros, TrailingZeros(text));
    }
    if (decimals > 0 && count > 0) {
        decimals -= zeros;
        // Cannot wrap below zero, because the longest text itself ends in at least this many
        // zeros.
        width -= static_cast<std::size_t>(zeros);
        // Without decimals the point goes too.
        if (decimals == 0 && width > 0) --width;
    }
    labels.decimals = decimals;
    labels.width = static_cast<int>(width);
    labels.widest = widest;
    char format[32];
    std::snprintf(format, sizeof format, "%%%d.%df", labels.width, decimals);
    labels.format = format;
    return labels.width;
}

LegendLabels ComputeLegendLabels(int count, double min, double max) {
    LegendLabels labels;
    if (count < 1 || !std::isfinite(min) || !std::isfinite(max)) return labels;
    if (max < min) std::swap(min, max);
    labels.count = count;
    // A single label has step 0, which passes the step < 0.0001 test below, so its value is scaled
    // by its own power of ten.
    double step = count > 1 ? (max - min) / static_cast<double>(count - 1) : 0.0;
    // The largest magnitude in the range; this holds only because min and max were put in order
    // first.
    const double d = std::max(max, -min);
    int power = 0;
    if (d > 0.0 && (d > 10000.0 || step < 0.0001 || d < 0.01))
        power = static_cast<int>(std::floor(std::log10(d)));
    // The power can still be 0 after the test above: for 5 to 5.00001 the step is tiny but d is 5,
    // so nothing is scaled and the small step brings more decimals instead.
    if (power != 0) {
        // For six labels over 0 to 25000, the power is 4 and the step of 5000 becomes 0.5, so the
        // top label reads 2.5.
        const double scale = std::pow(10.0, -power);
        step *= scale;
        min *= scale;
    }
    labels.power = power;
    labels.step = step;
    labels.first = min;
    labels.bands = std::max(count - 1, 0);
    labels.bandStep = step;
    for (int k = 0; k < count; ++k) labels.borders.push_back(k);
    LegendLabelFormat(min, step, count, labels);
    return labels;
}

LegendLabels ComputeBandLabels(int levels, double min, double max) {
    LegendLabels labels;
    if (!std::isfinite(min) || !std::isfinite(max)) return labels;
    if (max < min) std::swap(min, max);
    labels.borders = LegendLabelBorders(levels, min, max);
    labels.count = static_cast<int>(labels.borders.size());
    // The border list ends with the top border, which is at least 1, so the division below is
    // never by zero.
    labels.bands = labels.borders.back();
    double bandStep = (max - min) / static_cast<double>(labels.bands);
    // Border gaps may differ: 0, 2, ..., 10, 11 has a last gap of 1. The smallest gap sets the
    // decimals, so that the closest two labels can still be told apart.
    int closest = labels.bands;
    for (std::size_t i = 1; i < labels.borders.size(); ++i)
        closest = std::min(closest, labels.borders[i] - labels.borders[i - 1]);
    double step = bandStep * static_cast<double>(closest);
    const double d = std::max(max, -min);
    int power = 0;
    if (d > 0.0 && (d > 10000.0 || step < 0.0001 || d < 0.01))
        power = static_cast<int>(std::floor(std::log10(d)));
    if (power != 0) {
        const double scale = std::pow(10.0, -power);
        step *= scale;
        // Value multiplies borders by bandStep and adds first, so all of these must be in the same
        // power of ten.
        bandStep *= scale;
        min *= scale;
    }
    labels.power = power;
    labels.step = step;
    labels.bandStep = bandStep;
    labels.first = min;
    std::vector<double> values;
    // Uses the same formula as Value, so the width and decimals are worked out from the numbers
    // the rows will print.
    for (int border : labels.borders)
        values.push_back(min + static_cast<double>(border) * bandStep);
    LegendLabelFormat(values, step, labels);
    return labels;
}

std::string LegendPowerText(int power) {
    if (power == 0) return {};
    char buffer[32];
    // The plus belongs to the superscript markup, not to the number: a power of -3 gives
    // "10{+-3}".
    std::snprintf(buffer, sizeof buffer, "10{+%d}", power);
    return buffer;
}

LegendTitle MakeLegendTitle(const std::string& name, const std::string& symbol,
                            const std::string& unit, int power) {
    LegendTitle title;
    title.first = name;
    title.second = symbol;
    const std::string powerText = LegendPowerText(power);
    // With symbol "B", unit "T" and power 4 the second line is "B (10{+4}T)".
    if (!powerText.empty() || !unit.empty()) title.second += " (" + powerText + unit + ")";
    return title;
}

LegendContent FillLegend(int levels, double min, double max, const std::string& name,
                         const std::string& symbol, const std::string& unit) {
    LegendContent content;
    content.levels = levels;
    content.min = min;
    content.max = max;
    // The labels must come before the title, which needs their power. The content keeps min and
    // max as passed in, neither ordered nor scaled.
    content.labels = ComputeBandLabels(levels, min, max);
    content.title = MakeLegendTitle(name, symbol, unit, content.labels.power);
    return content;
}

LegendContent FillLegend(const ShowDoc& doc, int levels, int quantity, double min, double max) {
    LegendContent content =
        FillLegend(levels, min, max, doc.GetQuantityName(quantity), doc.GetQuantitySymbol(quantity),
                   doc.GetQuantityUnit(quantity));
    content.quantity = quantity;
    return content;
}

LegendLayout ComputeLegendLayout(const LegendContent& content, const IntRect& client, int charWidth,
                                 int charHeight, int labelWidth) {
    LegendLayout layout;
    const LegendLabels& labels = content.labels;
    const int m = labels.count;
    // Returns with drawn false and empty lists, so callers must look at drawn before using the
    // rectangles.
    if (m < 1 || m > 11) return layout;
    layout.drawn = true;
    layout.background = client;
    IntRect r = client;
    layout.bar = r;
    const int wx = charWidth;
    const int wy = charHeight + 3;
    r.left += wx / 2;
    r.right -= wx / 2;
    r.top += wy / 2;
    r.bottom -= wy / 2;
    layout.titleFirst = {r.left, r.top, r.right, r.top + wy};
    r.top += wy;
    layout.titleSecond = {r.left, r.top, r.right, r.top + wy};
    // The extra half line separates titles and column. With a character height of 13, wy is 16:
    // from a client top of 0 the titles start at 8 and 24 and the column at 48.
    r.top += (3 * wy) / 2;
    // A window too small for the titles keeps an empty column below them.
    r.bottom = std::max(r.bottom, r.top);
    r.right = std::max(r.right, r.left);
    const int frameTop = r.top;

    const int height = std::max(r.bottom - r.top, 0);
    const int width = std::max(r.right - r.left, 0);
    // Leaves about half a row at each end for the outer boxes. A height of 244 with 5 labels gives
    // a = 48, h = 192 and e = 27, so the bottom box takes the remaining 25.
    const int a = height / m;
    const int h = a * (m - 1);
    const int e = (height - h) / 2 + 1;
    const int f = width / 16;
    // Takes out the tick gap, the label text and some spare room; in a narrow window the minimum
    // wins and the texts may reach past the right edge.
    const int b = std::max(width - (5 * f) / 2 - labelWidth, wx);
    layout.rowHeight = a;
    layout.gap = f;
    layout.boxWidth = b;

    // The labelled part of the bar starts below the top box (the level
    // above max) and ends above the bottom box (the level below min).
    const int y0 = r.top + e;
    layout.bar = {r.left, y0, r.left + b, y0 + h};
    const int n = content.levels;
    if (n >= 3 && height > 0) {
        layout.boxes.push_back({n - 1, {r.left, r.top, r.left + b, y0}});
        for (int i = 1; i <= n - 2; ++i) {
            // Each edge is computed from the bar's top, not from the previous box, so one box's
            // bottom equals the next one's top despite the rounding. The long long keeps the
            // product from overflowing.
            const int top = y0 + static_cast<int>((static_cast<long long>(i - 1) * h) / (n - 2));
            const int bottom = y0 + static_cast<int>((static_cast<long long>(i) * h) / (n - 2));
            if (bottom - top >= 1)
                layout.boxes.push_back({n - 1 - i, {r.left, top, r.left + b, bottom}});
        }
        layout.boxes.push_back({0, {r.left, y0 + h, r.left + b, r.bottom}});
    }
    // One label from ComputeLegendLabels has 0 bands; the minimum of 1 avoids dividing by zero.
    const int bands = std::max(labels.bands, 1);
    for (int k = 0; k < m; ++k) {
        LegendRow row;
        // On the edge between the boxes of the label's band border.
        const int border = m - 1 - k < static_cast<int>(labels.borders.size())
                               ? labels.borders[static_cast<std::size_t>(m - 1 - k)]
                               : m - 1 - k;
        // Same truncating division as the box edges, so tick and edge share a pixel row when bands
        // equals n - 2: with h = 192 and 10 bands, border 9 lies 19 below y0.
        row.y = y0 + static_cast<int>((static_cast<long long>(bands - border) * h) / bands);
        row.tickLeft = r.left;
        row.tickRight = r.left + b + f;
        row.textRight = r.left + b + f + labelWidth + f / 2;
        row.value = labels.Value(k);
        row.text = labels.Text(k);
        layout.rows.push_back(std::move(row));
    }
    layout.frame = {r.left, frameTop, r.left + b, r.bottom};
    return layout;
}

int LegendPreferredWidth(int charWidth, int frameClientWidth, int labelWidth) {
    return std::max(3 * charWidth, std::min(frameClientWidth / 6, labelWidth + 4 * charWidth));
}

double LegendValueAtY(const IntRect& bar, double min, double max, int y) {
    const double pixels = static_cast<double>(bar.bottom - bar.top - 1);
    // The checks also catch NaN and a difference that overflows to infinity.
    if (!(pixels > 0.0) || !(max != min) || !std::isfinite(max - min)) return min;
    const double perUnit = pixels / (max - min);
    // Not clamped: a y outside the bar extrapolates beyond the range.
    return static_cast<double>(bar.bottom - y) / perUnit + min;
}

bool LegendDragToRange(const IntRect& bar, double min, double max, int y1, int y2, double& lo,
                       double& hi) {
    // A drag of 3 units is refused and one of 4 accepted, in either direction.
    if (std::abs(y2 - y1) <= 3) return false;
    const double pixels = static_cast<double>(bar.bottom - bar.top - 1);
    // Repeats LegendValueAtY's conditions because that function answers min for them, which would
    // pass here as an empty range.
    if (!(pixels > 0.0) || !(max != min) || !std::isfinite(max - min)) return false;
    double a = LegendValueAtY(bar, min, max, y1);
    double b = LegendValueAtY(bar, min, max, y2);
    // Puts the ends in order whether the drag went up or down, and also when min is above max.
    if (b < a) std::swap(a, b);
    lo = a;
    hi = b;
    return true;
}

}  // namespace ShowSpace
