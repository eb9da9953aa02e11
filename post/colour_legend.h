#pragma once
// The numbers of the colour legend beside a field picture: how many value
// labels the bar carries, their power of ten, decimals, printf format and
// texts, the two title lines, where the title, the colour boxes, the ticks
// and the labels go in the legend's client rectangle, the legend's
// preferred width, and the value range a drag on the bar stands for.
// Headless: the legend window measures its texts in its own font and
// passes the sizes in; everything here is integer device arithmetic or
// plain numbers and strings.

#include <string>
#include <vector>

#include "base/geometry.h"

namespace ShowSpace {

class ShowDoc;

// The band borders the labels of n colour levels over [min, max] stand on,
// from the bottom: border k is the value min + k (max - min) / b between
// the b = n - 2 colour bands of the range (b = 1 for n < 3), so that every
// label lies on the edge between two boxes of the bar. At most eleven
// labels: every border when b <= 10; else every (b / d)-th border for a
// number d of label steps from 4 to 10 that divides b, taking the largest
// d whose labels are round numbers (a step of 1, 2, 2.5 or 5 times a power
// of ten and a minimum that is a multiple of it) when there is one, else
// the largest d; when no such d divides b, every ceil(b / 10)-th border
// and the top one.
std::vector<int> LegendLabelBorders(int levels, double min, double max);

// The longest decimals a label gets (printf would print up to 17
// meaningful digits; a label text is at most kLegendTextSize - 1 long).
inline constexpr int kMaxLegendDecimals = 15;
inline constexpr int kLegendTextSize = 52;

// The value labels of the bar. Values are in units of 10^power.
struct LegendLabels {
    int count = 0;       // m, 1 to 11; 0 when there is nothing to label
    int power = 0;       // e; 0 when the labels are not scaled
    double first = 0.0;  // value of the bottom label (the range minimum)
    double step = 0.0;   // between neighbouring labels (the smallest such step)
    // The colour bands of the range and the border each label stands on,
    // from the bottom (0: the minimum, bands: the maximum); a label's value
    // is first + border x bandStep.
    int bands = 0;
    double bandStep = 0.0;
    std::vector<int> borders;
    int decimals = 0;
    int width = 0;                   // characters of the longest text
    double widest = 0.0;             // the first label whose text is the longest
    std::string format = "%99.-9f";  // "%W.Df"

    // The value of label row k (0 the top row, the range maximum, count - 1
    // the bottom row, the minimum), in units of 10^power.
    double Value(int row) const;
    // Its text in the label format; a label whose magnitude is below
    // 10^-decimals is printed as 0 (never "-0.0" or a rounding remnant).
    std::string Text(int row) const;
    // The text to measure for the label column's width.
    std::string WidestText() const;
};

// Decimals and format of `count` labels first + k step (or of the given
// label values, `step` their smallest distance): decimals = 2 -
// floor(log10 step), not below 0 (and at most kMaxLegendDecimals; a step
// that is not a positive number takes 2); each label printed with those
// decimals, the longest text gives the width and the widest value; then the
// smallest number of trailing zeros over all labels (at most the decimals)
// is taken off the decimals and the width (and the point too when no
// decimals are left). Fills those fields of `labels` and returns the
// width.
int LegendLabelFormat(double first, double step, int count, LegendLabels& labels);
int LegendLabelFormat(const std::vector<double>& values, double step, LegendLabels& labels);

// The labels of `count` rows over [min, max] (a reversed range is taken in
// order): step = (max - min) / (count - 1); d = max(max, -min); the power
// e = floor(log10 d) when d > 10000, step < 0.0001 or d < 0.01 (else 0,
// and 0 when d is 0); for e not 0 the step and min are scaled by 10^-e;
// then LegendLabelFormat. A count below 1 or a range that is not finite
// gives count 0 (the legend draws nothing).
LegendLabels ComputeLegendLabels(int count, double min, double max);
// The labels of n colour levels over [min, max]: on the band borders of
// LegendLabelBorders, scaled and formatted as above with the smallest step
// between two labels.
LegendLabels ComputeBandLabels(int levels, double min, double max);

// "10{+e}": the power of ten as the formatted-text control writes a
// superscript; empty for 0.
std::string LegendPowerText(int power);

struct LegendTitle {
    std::string first;   // the quantity's name
    std::string second;  // symbol, and " (" power text + unit ")" when either is not empty
};

LegendTitle MakeLegendTitle(const std::string& name, const std::string& symbol,
                            const std::string& unit, int power);

// What the legend shows for a view: its title and labels.
struct LegendContent {
    int levels = 0;  // n
    int quantity = 0;
    double min = 0.0;
    double max = 0.0;
    LegendTitle title;
    LegendLabels labels;
};

// The legend of colour quantity `quantity` over [min, max] with n levels;
// the texts come from the results document.
LegendContent FillLegend(const ShowDoc& doc, int levels, int quantity, double min, double max);
// The same without a document (texts given).
LegendContent FillLegend(int levels, double min, double max, const std::string& name,
                         const std::string& symbol, const std::string& unit);

// Where everything goes, device units of the legend's client rectangle.
// Rectangles are half-open: a box covers the pixel rows top to bottom - 1
// and the columns left to right - 1, and the boxes tile the bar without
// gaps (to paint one with GDI's Rectangle and the null pen, which leaves out
// the last row and column, pass right + 1 and bottom + 1).
struct LegendBox {
    int level = 0;
    IntRect rect;
};

struct LegendRow {
    int y = 0;         // baseline of the text and height of the tick
    int tickLeft = 0;  // tick line from tickLeft to tickRight at y
    int tickRight = 0;
    int textRight = 0;  // the text is right-aligned at this x
    std::string text;
    double value = 0.0;  // in units of 10^power
};

struct LegendLayout {
    bool drawn = false;  // false when the label count is not 1 to 11
    IntRect background;  // the client rectangle, painted with the background
    IntRect titleFirst;  // the first title line's rectangle (top-left aligned)
    IntRect titleSecond;
    IntRect bar;                   // the labelled part of the bar: top = the top label's row,
                                   // bottom = the bottom label's row (the drag area)
    std::vector<LegendBox> boxes;  // top to bottom: level n - 1, n - 2 ... 1, 0
    std::vector<LegendRow> rows;   // top to bottom
    IntRect frame;                 // black frame around the colour column
    int rowHeight = 0;             // A
    int gap = 0;                   // F
    int boxWidth = 0;              // B
};

// The layout of `content` in `client`: `charWidth` and `charHeight` are the
// size of "W" in the window's font, `labelWidth` the width of the widest
// label text in the label font. Rows: A = (height below the titles) / m;
// labelled height H = A (m - 1); end boxes E = (height - H) / 2 + 1 high;
// gap F = width / 16; box width B = width - 2.5 F - T, at least the width of
// "W". The n - 2 inner boxes split H evenly (a box less than one pixel high
// is left out); boxes need n >= 3. The row of a label on band border k of b
// lies where the boxes meet: y = top of H + (b - k) H / b, in the boxes'
// integer arithmetic.
LegendLayout ComputeLegendLayout(const LegendContent& content, const IntRect& client, int charWidth,
                                 int charHeight, int labelWidth);

// The legend's width for its docking host: max(3 w, min(frame client width
// / 6, widest label + 4 w)), w the width of "W".
int LegendPreferredWidth(int charWidth, int frameClientWidth, int labelWidth);

// The value at row y of the bar while dragging: with p = (bar bottom - bar
// top - 1) / (max - min) pixels per unit, (bar bottom - y) / p + min. A bar
// or range without extent gives min.
double LegendValueAtY(const IntRect& bar, double min, double max, int y);

// The range a completed drag from y1 to y2 on the bar stands for, ordered
// (lo <= hi). False, and nothing written, when the band is 3 units high or
// less or the bar or range has no extent.
bool LegendDragToRange(const IntRect& bar, double min, double max, int y1, int y2, double& lo,
                       double& hi);

}  // namespace ShowSpace
