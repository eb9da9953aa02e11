/*
 * Turns world coordinates into status bar text. Units and precision are set first, through the
 * unit setters, SetCoordinates and SetRanges; a Show call then builds its string with the matching
 * Format method and hands it to SetPaneText. The conversion to display form happens inside the
 * Format methods through virtual functions, so a subclass can replace it. The status bar is looked
 * up on demand and kept once found, and the sample text is measured only once.
 */
#include "views/point_stringizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/length_units.h"
#include "base/text_utils.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/status_bar.h"
#include "views/view_hooks.h"

namespace {

// Resource string of the length-unit names, one line per unit index.
constexpr unsigned kIdsUnitNames = 799;

// The negated test catches NaN as well as zero and negative scales. A scale of 100 has log10 = 2
// and gives 3 decimals; 0.5 gives 0.69, cut to 0.
int DecimalsFor(double pixelsPerUnit) {
    if (!(pixelsPerUnit > 0.0) || !std::isfinite(pixelsPerUnit)) return 0;
    return std::clamp(static_cast<int>(std::log10(pixelsPerUnit) + 1.0), 0, 15);
}

}  // namespace

PointStringizer::PointStringizer(int paneIndex) : m_paneIndex(paneIndex) {}

void PointStringizer::SetUnitText(const char* text) {
    m_unit = text != nullptr ? text : "";
    m_bOwnYUnit = false;
}

void PointStringizer::SetUnitTexts(const char* x, const char* y) {
    m_unit = x != nullptr ? x : "";
    m_yUnit = y != nullptr ? y : "";
    m_bOwnYUnit = true;
}

// Only the text changes: m_settings keeps its unit factor, so the conversion stays as it was.
void PointStringizer::SetLengthUnitName(int lengthUnit) {
    m_unit = GetTextLine(LoadResString(kIdsUnitNames), lengthUnit);
    m_bOwnYUnit = false;
}

void PointStringizer::SetCoordinates(const ModelSpace::ModelCoordinates& settings) {
    m_unit = GetTextLine(LoadResString(kIdsUnitNames), settings.lengthUnit);
    m_bOwnYUnit = false;
    m_settings = settings;
}

void PointStringizer::SetRanges(double pixelsPerUnitX, double pixelsPerUnitY) {
    m_decimalsX = DecimalsFor(pixelsPerUnitX);
    m_decimalsY = DecimalsFor(pixelsPerUnitY);
    // Scales of 40 and 3000 give 2 and 4 decimals, and both become 4; 40 and 50000 give 2 and 5,
    // which stay apart.
    if (std::abs(m_decimalsX - m_decimalsY) < 3) {
        m_decimalsX = m_decimalsY = std::max(m_decimalsX, m_decimalsY);
    }
    AttachStatusBar();
}

// Asks the hook again on each call until it yields a bar, so an early call without one does no
// harm.
void PointStringizer::AttachStatusBar() {
    if (m_pStatusBar != nullptr) return;
    const auto& hook = GetViewHooks().statusBar;
    if (!hook) return;
    m_pStatusBar = hook();
    if (m_pStatusBar != nullptr) MeasureWidth(nullptr, 0);
}

void PointStringizer::MeasureWidth(CFont* font, int pane) {
    // The first call decides; a font passed later is ignored.
    if (m_paneWidth >= 0) return;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
    m_paneWidth = 2 * dc.GetTextExtent(kSample).cx;
    if (old != nullptr) dc.SelectObject(old);
    // m_paneWidth is already set here, so the MeasureWidth call inside AttachStatusBar returns at
    // its guard and cannot replace this width with the default font's.
    AttachStatusBar();
    if (m_pStatusBar == nullptr) return;
    const int index = pane < 1 ? GetPaneIndex() : pane;
    if (index >= m_pStatusBar->GetCount()) return;
    m_pStatusBar->SetPaneInfo(index, 0, 0, m_paneWidth);
}

void PointStringizer::ResizePane(int pane, bool grow) {
    if (m_pStatusBar == nullptr) return;
    const int index = pane < 1 ? GetPaneIndex() : pane;
    if (index >= m_pStatusBar->GetCount()) return;
    m_pStatusBar->SetPaneText(index, "", false);
    UINT id = 0, style = 0;
    int width = 0;
    m_pStatusBar->GetPaneInfo(index, id, style, width);
    // Integer halving drops an odd pixel: 101 narrows to 50 and widens back to 100.
    width = grow ? width * 2 : width / 2;
    m_pStatusBar->SetPaneInfo(index, 0, 0, width);
    m_pStatusBar->UpdateAllPanes(true, false);
    m_pStatusBar->SetPaneText(index, " ");
}

void PointStringizer::ToDisplayUnits(double out[2], const double in[2], bool ordered) const {
    const double f = LengthUnitFactor(m_settings.lengthUnit);
    out[0] = in[0] / f;
    out[1] = in[1] / f;
    if (ordered && out[1] < out[0]) std::swap(out[0], out[1]);
}

FloatPoint PointStringizer::ToDisplayPoint(FloatPoint point) const {
    return ModelSpace::ModelCoordinates::ToDisplay(point, m_settings);
}

FloatRect PointStringizer::ToDisplayRect(FloatPoint a, FloatPoint b, bool normalise) const {
    const FloatPoint da = ToDisplayPoint(a);
    const FloatPoint db = ToDisplayPoint(b);
    FloatRect r{da.x, da.y, db.x, db.y};
    // Polar values keep their order whatever the caller asks for.
    if (normalise && !m_settings.polar) r.Normalize();
    return r;
}

std::string PointStringizer::FormatNumber(double value, int decimals) const {
    // The largest double has 309 digits before the point; with sign, point and 15 decimals that is
    // 326 characters, so the text is never cut.
    char text[512];
    std::snprintf(text, sizeof(text), "%.*f", std::clamp(decimals, 0, 15), value);
    return text;
}

std::string PointStringizer::YUnit() const {
    if (m_settings.polar) return kDegreeSign;
    return m_bOwnYUnit ? m_yUnit : m_unit;
}

namespace {

// A value and its unit after a blank; the value alone without a unit.
std::string WithUnit(std::string value, const std::string& unit) {
    return unit.empty() ? value : value + " " + unit;
}

}  // namespace

std::string PointStringizer::FormatPoint(FloatPoint point) const {
    const FloatPoint p = ToDisplayPoint(point);
    return WithUnit(FormatNumber(p.x, m_decimalsX), m_unit) + ", " +
           WithUnit(FormatNumber(p.y, m_decimalsY), YUnit());
}

std::string PointStringizer::FormatVector(FloatPoint vector) const {
    // A vector is a difference of lengths: always in the length unit.
    const double in[2] = {vector.x, vector.y};
    // Ordering is off because swapping the components would change the vector's direction.
    double out[2];
    ToDisplayUnits(out, in, false);
    return WithUnit(FormatNumber(out[0], m_decimalsX), m_unit) + " : " +
           WithUnit(FormatNumber(out[1], m_decimalsY), m_unit);
}

std::string PointStringizer::FormatRect(FloatPoint a, FloatPoint b, bool normalise) const {
    const FloatRect r = ToDisplayRect(a, b, normalise);
    return WithUnit(FormatNumber(r.x0, m_decimalsX), m_unit) + ", " +
           WithUnit(FormatNumber(r.y0, m_decimalsY), YUnit()) + " <--> " +
           WithUnit(FormatNumber(r.x1, m_decimalsX), m_unit) + ", " +
           WithUnit(FormatNumber(r.y1, m_decimalsY), YUnit());
}

void PointStringizer::ShowRect(FloatPoint a, FloatPoint b, int pane, bool normalise) {
    SetPaneText(FormatRect(a, b, normalise), pane);
}

void PointStringizer::ShowPoint(FloatPoint point, int pane) {
    SetPaneText(FormatPoint(point), pane);
}

void PointStringizer::ShowVector(FloatPoint vector, int pane) {
    SetPaneText(FormatVector(vector), pane);
}

void PointStringizer::SetPaneText(const std::string& text, int pane) {
    AttachStatusBar();
    if (m_pStatusBar == nullptr) return;
    const int index = pane < 1 ? GetPaneIndex() : pane;
    if (index >= m_pStatusBar->GetCount()) return;
    m_pStatusBar->SetPaneText(index, text.c_str(), true);
    // Paints at once, since WM_PAINT otherwise waits until the queue has no other messages, which
    // delays it during fast mouse moves.
    m_pStatusBar->UpdateWindow();
}
