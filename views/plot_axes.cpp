/*
 * Lays out and draws the frame of a two-axis plot: axis lines, ticks, tick labels and captions.
 * Layout turns a world range and a window size into margins, tick steps and the scale and offset
 * that map world values to pixels, and leaves the result in `axes`, which the drawing methods only
 * read. The order is therefore font scale and captions first, then SetCaptionAllowance, then
 * Layout, then drawing. SetOrigin or ClipToPlotArea sets the viewport origin between these steps,
 * since the drawing methods count from different corners.
 */
#include "views/plot_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "base/axis_ticks.h"
#include "platform/win/dc.h"
#include "platform/win/wnd.h"
#include "ui/formatted_text.h"

namespace {

constexpr double kFloatEpsilon = 1.1920928955078125e-07;  // 2^-23
constexpr int kMinStepPixels = 12;

double Pow10(int e) { return std::pow(10.0, e); }

void MakeFont(CFont& font, const char* face, double height) {
    LOGFONT lf;
    // A negative lfHeight asks GDI for the character height without internal leading. Zero would
    // mean the default size, so at least 1 is passed.
    lf.lfHeight = -std::max(1, static_cast<int>(height));
    std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%s", face);
    font.CreateFontIndirect(&lf);
}

// The fonts of a caption: the plain font given, three quarters of it for
// superscripts, and the Greek face.
void MakeCaptionFonts(FormattedTextFonts& fonts, CDC& dc, double height) {
    MakeFont(fonts.normal, "MS Sans Serif", height);
    LOGFONT lf = fonts.normal.Value();
    lf.lfUnderline = 1;
    fonts.normalUnderlined.CreateFontIndirect(&lf);
    MakeFont(fonts.small, "MS Sans Serif", height * 0.75);
    lf = fonts.small.Value();
    lf.lfUnderline = 1;
    fonts.smallUnderlined.CreateFontIndirect(&lf);
    MakeFont(fonts.greek, "Symbol", height);
    MakeFont(fonts.greekSmall, "Symbol", height * 0.75);
    TEXTMETRIC tm;
    // GetTextMetrics reports on the font selected in the context, so each font is selected before
    // it is measured. The previous font goes back in before returning, because `fonts` belongs to
    // the caller and may be destroyed before the context.
    CFont* old = dc.SelectObject(&fonts.normal);
    dc.GetTextMetrics(&tm);
    fonts.normalHeight = tm.tmHeight;
    dc.SelectObject(&fonts.small);
    dc.GetTextMetrics(&tm);
    fonts.smallHeight = tm.tmHeight;
    dc.SelectObject(old);
    // A quarter of the line height, at least one pixel. PlaceCaption reserves it above and below
    // the line, so a 13 pixel font gets 3 + 13 + 3 = 19 pixels.
    fonts.offset = std::max(1, fonts.normalHeight / 4);
}

}  // namespace

PlotAxes::PlotAxes() { SetFontScale(nullptr, 1.0); }

// Null texts become empty strings and an axis other than 0 or 1 is ignored. The margins do not
// follow until SetCaptionAllowance and Layout run again.
void PlotAxes::SetAxisCaptions(int axis, const char* caption, const char* unit) {
    if (axis < 0 || axis > 1) return;
    axes[axis].caption = caption != nullptr ? caption : "";
    axes[axis].unit = unit != nullptr ? unit : "";
}

FloatRect PlotAxes::GetWorldRect() const {
    return FloatRect{static_cast<float>(axes[0].lo), static_cast<float>(axes[1].lo),
                     static_cast<float>(axes[0].hi), static_cast<float>(axes[1].hi)};
}

// The scales are pixels per point times the factor: 96 dpi and factor 1 give 96 / 72 = 1.33. Sizes
// in this class are given in points and multiplied by them, so a change needs a new Layout.
void PlotAxes::SetFontScale(CDC* dc, double factor) {
    int dpiX = kScreenDpi, dpiY = kScreenDpi;
    if (dc != nullptr) {
        dpiX = dc->GetDeviceCaps(LOGPIXELSX);
        dpiY = dc->GetDeviceCaps(LOGPIXELSY);
    }
    // A context that reports no resolution falls back to the screen's; a zero scale would break
    // the division in SetCaptionAllowance.
    if (dpiX <= 0) dpiX = kScreenDpi;
    if (dpiY <= 0) dpiY = kScreenDpi;
    scaleX = dpiX / 72.0 * factor;
    scaleY = dpiY / 72.0 * factor;
}

void PlotAxes::SetCaptionAllowance(FloatPoint minCorner, FloatPoint maxCorner) {
    // The X caption is drawn at the right of the bottom margin, the Y
    // caption at the left of the top margin: each axis that has a caption,
    // a unit or an exponent widens the margin its caption lives in.
    const double lo[2] = {minCorner.x, minCorner.y};
    const double hi[2] = {maxCorner.x, maxCorner.y};
    for (int i = 0; i < 2; ++i) {
        PlotAxis& a = axes[i];
        a.lo = lo[i];
        a.hi = hi[i];
        double l = a.lo, h = a.hi;
        SanitizeRange(l, h);
        a.firstTick = l;
        a.lastTick = h;
        // The real ticks are not known before Layout, so a trial step of a tenth of the range is
        // enough to find out whether the axis will carry an exponent. Layout replaces these tick
        // values.
        a.step = (h - l) / 10.0;
        a.exponent = 0;
        ScaleExponent(a);
        const bool needs = !a.caption.empty() || !a.unit.empty() || a.exponent != 0;
        captionAllowance[i] = needs ? static_cast<int>(8.0 / scaleY + 0.5) : 0;
    }
}

void PlotAxes::SanitizeRange(double& lo, double& hi) { SanitizeAxisRange(lo, hi); }

// Steps are a whole number of pixels, and the remainder moves to the margin after the axis. With L
// = 305 and 10 ticks a step is 30 pixels, the length 300, and 5 pixels are added to marginAfter.
// As that is an addition, the caller must set marginAfter afresh before each call.
void PlotAxes::ChooseTicks(PlotAxis& axis, int length) {
    const int L = std::max(length, 1);
    const AxisTicks ticks = ChooseAxisTicks(axis.lo, axis.hi, L, kMinStepPixels);
    axis.majorEvery = ticks.majorEvery;
    axis.step = ticks.step;
    axis.firstTick = ticks.first;
    axis.pixelsPerStep = std::max(L / ticks.count, 1);
    // Recomputed from the rounded step, so there can be more steps than ticks.count: 59 pixels for
    // 20 ticks give 2 pixels per step and 29 steps. lastTick follows this number.
    axis.stepCount = L / axis.pixelsPerStep;
    axis.length = axis.stepCount * axis.pixelsPerStep;
    axis.marginAfter += L - axis.length;
    axis.lastTick = ticks.first + axis.stepCount * ticks.step;
    axis.exponent = 0;
}

// Divides the ticks by a power of ten when the largest magnitude is above 100000 or below 0.01, or
// the step is tiny. Ticks from 0 to 250000 become 0 to 2.5 with exponent 5. The ticks change in
// place while lo and hi stay in world units, so a second call without ChooseTicks in between would
// lose the first exponent.
void PlotAxes::ScaleExponent(PlotAxis& axis) {
    const double m = std::max(-axis.firstTick, axis.lastTick);
    int e = 0;
    if (m > 0.0 && std::isfinite(m) && (m > 100000.0 || axis.step < 0.00001 || m < 0.01)) {
        e = static_cast<int>(std::floor(std::log10(m)));
    }
    axis.exponent = e;
    if (e != 0) {
        const double f = Pow10(e);
        axis.firstTick /= f;
        axis.lastTick /= f;
        axis.step /= f;
    }
}

// Estimates the longest label from the number of digits between the largest value and the label
// resolution G, plus one for a decimal point and one for a minus sign. A last tick of 250 with
// majors of 50 gives 3; 2.5 with majors of 0.1 gives log10(25), so 1 + 2 = 3.
int PlotAxes::LabelChars(const PlotAxis& axis) {
    const double G = std::min(axis.majorEvery * axis.step, 1.0);
    // Written as a negation so that NaN ends here too, before the divisions by G.
    if (!(G > 0.0)) return 1;
    const int negative = -axis.firstTick >= G ? 1 : 0;
    const double ta = std::log10(std::max(-axis.firstTick, 1.0) / G);
    const double tb = std::log10(std::max(axis.lastTick, 1.0) / G);
    const int a = static_cast<int>(std::floor(ta + std::fabs(ta) * kFloatEpsilon)) + negative;
    const int b = static_cast<int>(std::floor(tb + std::fabs(tb) * kFloatEpsilon));
    return std::max(a, b) + (G < 1.0 ? 2 : 1);
}

// Picks the distance between labels so that a label fills at most 70 % of it. A 32 pixel label
// with majors 30 pixels apart needs 45.7 pixels, so every second major is labelled.
void PlotAxes::ChooseLabelStep(PlotAxis& axis, int gap) {
    const double w = axis.labelExtent;
    const double span = std::max(1, axis.pixelsPerStep * axis.majorEvery);
    int c = static_cast<int>(std::ceil((w / 0.7) / span));
    if (c > axis.stepCount / 2) {
        // Too few labels would fit at that density, so aim at half the axis length, but never
        // closer than the label plus the gap. With length 300 and a 32 pixel label this is 150
        // pixels, which leaves labels at both ends and the middle.
        c = static_cast<int>(std::ceil((std::max<double>(gap, axis.length / 2 - w) + w) / span));
    }
    const int d = std::max(c, 1);
    axis.labelEvery = d * axis.majorEvery;
    const double labelStep = axis.labelEvery * axis.step;
    // Index of the first step whose value is a multiple of the label distance, so that labels fall
    // on round values and on zero. From firstTick 3 with step 1 and labels every 5, the value 5 is
    // at index 2.
    axis.firstLabel = 0;
    if (labelStep > 0.0) {
        axis.firstLabel = static_cast<int>(
            (std::ceil(axis.firstTick / labelStep) * labelStep - axis.firstTick) / axis.step + 0.5);
    }
    // Where every step was a major one, only the labelled steps keep a long tick.
    if (axis.majorEvery == 1) axis.majorEvery = axis.labelEvery;
}

// Rounds -log10(step) to the nearest whole number: 0.02 gives 1.70 and so 2 decimals. A zero,
// negative or NaN step gives none.
int PlotAxes::TickPrecision(double step) {
    if (!(step > 0.0) || step >= 1.0) return 0;
    return std::clamp(static_cast<int>(0.5 - std::log10(step)), 0, 15);
}

// Margins depend on label widths, these on the ticks, the ticks on the axis length, and the length
// on the margins, so the passes repeat until nothing moves. Answers whether ticks and labels have
// room; once a pass drops them, later passes do not bring them back. A world value maps to value *
// scale + offset, counted in pixels from the plot area's corner.
bool PlotAxes::Layout(double xMin, double yMin, double xMax, double yMax, int w, int h,
                      double scale[2], double offset[2]) {
    width = w;
    height = h;
    PlotAxis& X = axes[0];
    PlotAxis& Y = axes[1];
    X.lo = xMin;
    X.hi = xMax;
    Y.lo = yMin;
    Y.hi = yMax;
    // A flat Y range is opened upwards by one unit, so 5 to 5 becomes 5 to 6.
    if (Y.hi == Y.lo) Y.hi = Y.lo + 1.0;
    SanitizeRange(X.lo, X.hi);
    SanitizeRange(Y.lo, Y.hi);

    shown = true;
    int g = 0, sum = 0, hOver = 0;
    int left = 0, right = 0, bottom = 0, top = 0;
    // The limit ends layouts that would otherwise switch between two states for ever.
    for (int pass = 0; pass < 10; ++pass) {
        const int before[6] = {left, right, bottom, top, X.exponent, Y.exponent};
        const bool wasShown = shown;
        // Y margins.
        int t;
        if (shown) {
            // With an allowance of 6 at 96 dpi the bottom margin is 32 pixels; without a caption
            // it is 20.
            bottom =
                static_cast<int>(scaleY * (captionAllowance[0] ? captionAllowance[0] + 18 : 15));
            t = static_cast<int>(scaleY * (captionAllowance[1] ? captionAllowance[1] + 6 : 4));
        } else {
            bottom = t = static_cast<int>(scaleY * 4);
        }
        Y.spareAfter = t;
        top = std::max(t, hOver);
        Y.marginBefore = bottom;
        Y.marginAfter = top;
        const int yLength = height - bottom - top - 1;
        // With less than 12 points of height the labels go and the next pass tries the bare
        // margins. If that fails as well, the lengths stay 0 and the scales end up as 1.0.
        if (yLength < 1 || 12.0 * scaleY > yLength) {
            shown = false;
            Y.length = 0;
            X.length = 0;
            continue;
        }
        ChooseTicks(Y, yLength);
        // Must come before LabelChars, which has to count the characters of the divided values.
        if (shown) ScaleExponent(Y);
        // X margins.
        left = std::max(static_cast<int>(scaleX * (shown ? LabelChars(Y) * 6 + 5 : 3)), g);
        right = static_cast<int>(scaleX * std::max(sum, 3));
        X.marginBefore = left;
        X.marginAfter = right;
        const int xLength = width - right - left - 1;
        if (xLength < 1 || 12.0 * scaleY > xLength) {
            shown = false;
            X.length = 0;
            continue;
        }
        ChooseTicks(X, xLength);
        if (shown) ScaleExponent(X);
        // Six points per character: four characters at 96 dpi take 32 pixels.
        X.labelExtent = static_cast<int>(LabelChars(X) * scaleX * 6);
        Y.labelExtent = static_cast<int>(scaleY * 8);
        if (left + right > 0.7 * width || bottom + top > 0.7 * height) shown = false;
        ChooseLabelStep(X, 3);
        ChooseLabelStep(Y, 0);
        bool again = false;
        if (shown) {
            const int s0 = static_cast<int>(X.labelExtent / 2 + 3 * scaleX);
            // How far the first label reaches past the origin. With s0 = 20 and the first label on
            // step 0 the left margin must be at least 20 pixels; a label 30 pixels further in
            // gives -10, which asks for nothing. `sum` and `hOver` do the same for the last X and
            // the topmost Y label.
            g = s0 - X.pixelsPerStep * X.firstLabel;
            sum = s0 - X.pixelsPerStep * ((X.stepCount - X.firstLabel) % std::max(X.labelEvery, 1));
            hOver = (Y.labelExtent + 1) / 2 -
                    Y.pixelsPerStep * ((Y.stepCount - Y.firstLabel) % std::max(Y.labelEvery, 1)) +
                    Y.spareAfter;
            again = g > left || sum > right || hOver > top;
        } else {
            g = sum = hOver = 0;
        }
        const int after[6] = {left, right, bottom, top, X.exponent, Y.exponent};
        const bool changed = !std::equal(before, before + 6, after);
        // Labels dropped during this pass force another one, because the margins were still made
        // for them.
        if (!again && !changed && !(wasShown && !shown)) break;
    }
    X.spareAfter = X.marginAfter - std::max(0, static_cast<int>(sum - 3 * scaleX));
    Y.spareAfter = Y.marginAfter - std::max(0, hOver - Y.spareAfter);

    for (int i = 0; i < 2; ++i) {
        const PlotAxis& a = axes[i];
        // The ticks were divided by the power of ten, so it is multiplied back in to map world
        // values. Ticks 0 to 2.5 with exponent 5 on 300 pixels give a scale of 0.0012. The 0.5 in
        // the offset makes truncation round to the nearest pixel.
        const double f = Pow10(a.exponent);
        const double span = (a.lastTick - a.firstTick) * f;
        scale[i] = span > 0.0 && a.length > 0 ? a.length / span : 1.0;
        offset[i] = 0.5 - a.firstTick * f * scale[i];
    }
    return shown;
}

// Puts the origin at the window's lower left corner, from which tick labels and captions count.
// The clip region stays as it is, so labels drawn after ClipToPlotArea would be cut off.
void PlotAxes::SetOrigin(CDC& dc) const {
    dc.SetViewportOrg(originOffsetX, height + originOffsetY);
}

void PlotAxes::ClipToPlotArea(CDC& dc) const {
    const int ox = originOffsetX + axes[0].marginBefore;
    const int oy = height + originOffsetY - axes[1].marginBefore;
    dc.SetViewportOrg(ox, oy);
    // Device rectangle from one pixel outside the origin corner to one
    // pixel outside the far corner; the clip call takes logical units, and
    // logical y runs up from the origin.
    dc.SelectClipRgn(nullptr);
    CRgn region;
    // Regions are in device units, with y running down, and leave out their right and bottom
    // edges; the 2 there covers one pixel outside.
    region.CreateRectRgn(ox - 1, oy - axes[1].length - 1, ox + axes[0].length + 2, oy + 2);
    // GDI clips with a copy, so the region may be destroyed on return.
    dc.SelectClipRgn(&region);
}

// Counts from the plot area's corner, as set by ClipToPlotArea, with y running up. Flag 1 adds
// dotted grid lines at the long ticks, flag 2 closes the box and repeats the ticks on the far
// sides. Without isShown only the lines of the frame are drawn.
void PlotAxes::DrawAxes(CDC& dc, bool isShown, int flags) const {
    const PlotAxis& X = axes[0];
    const PlotAxis& Y = axes[1];
    CPen solid(PS_SOLID, 1, RGB(0, 0, 0));
    CPen dotted(PS_DOT, 1, RGB(0, 0, 0));
    CPen* old = dc.SelectObject(&solid);
    const int bkMode = dc.SetBkMode(TRANSPARENT);
    dc.MoveTo(X.length, 0);
    dc.LineTo(0, 0);
    dc.LineTo(0, Y.length);
    const bool box = (flags & 2) != 0;
    if (box) {
        dc.LineTo(X.length, Y.length);
        dc.LineTo(X.length, 0);
    }
    if (isShown) {
        auto isLong = [](const PlotAxis& a, int i) {
            const int k = i - a.firstLabel;
            // Steps before the first label give a negative k, for which the remainder test still
            // holds: firstLabel 2 and majorEvery 5 make steps 2, 7 and 12 long.
            return a.majorEvery > 0 && k % a.majorEvery == 0;
        };
        for (int i = 0; i <= X.stepCount; ++i) {
            const int x = i * X.pixelsPerStep;
            const int tick = isLong(X, i) ? 6 : 3;
            // The previous step may have left the dotted pen selected.
            dc.SelectObject(&solid);
            dc.MoveTo(x, 0);
            dc.LineTo(x, tick);
            if (box) {
                dc.MoveTo(x, Y.length);
                dc.LineTo(x, Y.length - tick);
            }
            // Grid lines at the two ends would lie on the frame, and the others start at 6 to
            // leave the tick solid.
            if ((flags & 1) && tick == 6 && i > 0 && i < X.stepCount) {
                dc.SelectObject(&dotted);
                dc.MoveTo(x, 6);
                dc.LineTo(x, box ? Y.length - 6 : Y.length);
            }
        }
        for (int i = 0; i <= Y.stepCount; ++i) {
            const int y = i * Y.pixelsPerStep;
            const int tick = isLong(Y, i) ? 6 : 3;
            dc.SelectObject(&solid);
            dc.MoveTo(tick, y);
            // LineTo leaves out its end point, so the tick runs to -1 to cover the axis pixel at
            // 0.
            dc.LineTo(-1, y);
            if (box) {
                dc.MoveTo(X.length - tick, y);
                dc.LineTo(X.length + 1, y);
            }
            if ((flags & 1) && tick == 6 && i > 0 && i < Y.stepCount) {
                dc.SelectObject(&dotted);
                dc.MoveTo(6, y);
                dc.LineTo(box ? X.length - 6 : X.length, y);
            }
        }
    }
    dc.SetBkMode(bkMode);
    // The pens are destroyed on return and must not be selected then.
    dc.SelectObject(old);
}

// Counts from the window's lower left corner with y running up. Labels are drawn even if Layout
// answered false, so the caller has to skip the call in that case.
void PlotAxes::DrawTickLabels(CDC& dc, int /*w*/, int /*h*/) const {
    CFont font;
    MakeFont(font, scaleY > 2.0 ? "Arial" : "MS Sans Serif", 8.0 * scaleY);
    CFont* oldFont = dc.SelectObject(&font);
    const COLORREF oldColour = dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc.GetTextAlign();
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    char text[64];
    for (int axis = 0; axis < 2; ++axis) {
        const PlotAxis& a = axes[axis];
        const int precision = TickPrecision(a.step);
        const int every = std::max(1, std::max(a.majorEvery, a.labelEvery));
        for (int i = 0; i <= a.stepCount; ++i) {
            const int k = i - a.firstLabel;
            if (k < 0 || k % every != 0 || k % std::max(a.majorEvery, 1) != 0 ||
                k % std::max(a.labelEvery, 1) != 0) {
                continue;
            }
            double value = a.firstTick + i * a.step;
            if (std::fabs(value) < a.step * 1e-9) value = 0.0;  // no "-0.0"
            std::snprintf(text, sizeof(text), "%.*f", precision, value);
            if (axis == 0) {
                dc.SetTextAlign(TA_CENTER | TA_TOP);
                dc.TextOut(axes[0].marginBefore + i * a.pixelsPerStep,
                           axes[1].marginBefore - static_cast<int>(4 * scaleY), text);
            } else {
                // The text hangs down from its reference point, so half the text height is added
                // to centre the label on its tick.
                dc.SetTextAlign(TA_RIGHT | TA_TOP);
                dc.TextOut(axes[0].marginBefore - static_cast<int>(3 * scaleX),
                           axes[1].marginBefore + i * a.pixelsPerStep + tm.tmHeight / 2, text);
            }
        }
    }
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColour);
    dc.SelectObject(oldFont);
}

// Joins name, power and unit: "Force (", exponent 3 and "N)" become "Force (*10{+3} N)".
// PlaceCaption relies on the name coming first when it cuts the text.
std::string PlotAxes::CaptionText(int axis) const {
    const PlotAxis& a = axes[axis];
    std::string text = a.caption;
    if (a.exponent != 0) {
        text += a.caption.empty() ? "10{+" : "*10{+";
        text += std::to_string(a.exponent);
        text += "}";
        if (!a.unit.empty()) text += " ";
    }
    text += a.unit;
    return text;
}

namespace {

// The places where a caption's name may be cut: after a whole character
// (UTF-8) outside every markup group, so that no group loses its end.
std::vector<std::size_t> CaptionCuts(const std::string& name) {
    std::vector<std::size_t> cuts;
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Continuation bytes of a UTF-8 character are no place to cut.
        if ((c & 0xC0) == 0x80) continue;
        // Offsets rise from 0, which drops the whole name. "A{-b}c" can be cut at 0, 1 and 5.
        if (depth == 0) cuts.push_back(i);
        if (c == '{') ++depth;
        if (c == '}' && depth > 0) --depth;
    }
    return cuts;
}

}  // namespace

PlotAxes::CaptionPlace PlotAxes::PlaceCaption(int axis, CDC& dc, int w, int h) const {
    FormattedTextFonts fonts;
    MakeCaptionFonts(fonts, dc, 8.0 * scaleY);
    return PlaceCaption(axis, dc, fonts, w, h);
}

// Finds the text and position of a caption, shortening its name if the line is too wide. Here y
// runs down from the window's lower edge, so places inside the window are negative. The text stays
// empty when the axis has nothing to show.
PlotAxes::CaptionPlace PlotAxes::PlaceCaption(int axis, CDC& dc, FormattedTextFonts& fonts, int w,
                                              int h) const {
    CaptionPlace place;
    if (axis < 0 || axis > 1) return place;
    const PlotAxis& a = axes[axis];
    if (a.caption.empty() && a.unit.empty() && a.exponent == 0) return place;
    const int textHeight = fonts.normalHeight + 2 * fonts.offset;
    place.text = CaptionText(axis);
    place.width = LayoutFormattedText(place.text, dc, 0, 0, fonts, false);
    // The room from where the line starts (or, for the x caption, ends).
    const int yLeft = static_cast<int>(3 * scaleX + 1);
    const int room = axis == 0 ? w + 1 - axes[0].spareAfter : w - yLeft;
    if (place.width > room && !a.caption.empty()) {
        // The name gives way; its trailing " (" before a unit stays.
        std::string name = a.caption;
        std::string opening;
        if (!a.unit.empty() && name.size() >= 2 && name.compare(name.size() - 2, 2, " (") == 0) {
            opening = " (";
            name.resize(name.size() - 2);
        }
        const std::string rest = place.text.substr(a.caption.size());
        const std::vector<std::size_t> cuts = CaptionCuts(name);
        // Tries the longest remainder first, so "Force, total (" may become "Force... (". The last
        // candidate, the dots without a name, is taken even if too wide, because the power and the
        // unit must stay readable.
        for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
            std::string shorter = name.substr(0, *cut);
            while (!shorter.empty() && (shorter.back() == ' ' || shorter.back() == ','))
                shorter.pop_back();
            const std::string text = shorter + "..." + opening + rest;
            const int width = LayoutFormattedText(text, dc, 0, 0, fonts, false);
            if (width <= room || cut + 1 == cuts.rend()) {
                place.text = text;
                place.width = width;
                break;
            }
        }
    }
    int bottomY;
    if (axis == 0) {
        place.x = w + 1 - axes[0].spareAfter - place.width;
        bottomY = -static_cast<int>(3 * scaleY);
    } else {
        place.x = yLeft;
        bottomY = static_cast<int>(axes[1].spareAfter - h - 3 * scaleY + 1);
        // Rounding of the font never pushes the line over the top edge.
        bottomY = std::max(bottomY, 1 - h + textHeight);
    }
    place.top = bottomY - textHeight;
    place.mainTop = place.top + fonts.offset;
    place.mainBottom = place.mainTop + fonts.normalHeight;
    return place;
}

void PlotAxes::DrawCaptions(CDC& dc, int w, int h) const {
    FormattedTextFonts fonts;
    MakeCaptionFonts(fonts, dc, 8.0 * scaleY);
    const COLORREF oldColour = dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    for (int axis = 0; axis < 2; ++axis) {
        // Placed with the same fonts that draw it, so the measured width holds.
        const CaptionPlace place = PlaceCaption(axis, dc, fonts, w, h);
        if (place.text.empty()) continue;
        LayoutFormattedText(place.text, dc, place.x, place.top, fonts, true);
    }
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColour);
}
