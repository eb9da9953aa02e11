/*
 * Draws the values of chosen model points over time, one curve per point and quantity, and
 * provides the frame and opening code for that window. Points live in a pool of slots whose
 * indexes the legend and the highlight refer to; the current family and each point's mask decide
 * which curves show. Methods that change the pool do not redraw: their callers follow with
 * OnPointsChanged, which fits the value range, repaints and refreshes legend and dialog.
 * CurveOrder numbers the curves and so fixes their pens. Commands pass from the frame to a focused
 * legend or on to the view.
 */
#include "post/views/time_plot_view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/print_dc.h"
#include "post/show_doc.h"
#include "post/views/time_legend_wnd.h"
#include "post/views/time_point_dialog.h"
#include "post/views/time_table_view.h"
#include "post/views/time_windows.h"
#include "problem/problem_doc.h"
#include "ui/addin_context_menu.h"
#include "ui/docking_frame.h"
#include "ui/side_dock_bars.h"
#include "ui/view_palette.h"
#include "views/rubber_band.h"
#include "views/view_hooks.h"

namespace ShowSpace {

namespace {

// Axis options: grid lines, the closed box and markers (which this plot
// does not draw).
constexpr int kAxisOptions = 19;
// The curve pens of the palette repeat after this many curves.
constexpr int kCurvePens = 15;

// Gives 0 for codes outside 0 to 30, as LegendBit does in the legend; both must agree on which bit
// stands for a code.
std::uint32_t CurveBit(int code) {
    return code >= 0 && code < 31 ? (std::uint32_t{1} << code) : 0u;
}

// The palette the screen drawing takes, restored when it ends.
class ScreenPaletteScope {
  public:
    // Saves the current palette even when inactive, so the destructor can restore without a test.
    // Inactive, it leaves in place the palette that a printing or exporting caller has set.
    ScreenPaletteScope(bool active, bool blackAndWhite) : m_previous(g_pCurrentPalette) {
        if (active)
            g_pCurrentPalette =
                blackAndWhite ? &ScreenBlackAndWhitePalette() : &ScreenColourPalette();
    }
    ~ScreenPaletteScope() { g_pCurrentPalette = m_previous; }
    // A copy would put the old palette back a second time, possibly after another one was set.
    ScreenPaletteScope(const ScreenPaletteScope&) = delete;
    ScreenPaletteScope& operator=(const ScreenPaletteScope&) = delete;

  private:
    CViewPalette* m_previous;
};

}  // namespace

// ---------------------------------------------------------------------------
// TimePlotView

TimePlotView::TimePlotView() : CAxesView(kAxisOptions, "", "", "", "") {}

TimePlotView::~TimePlotView() = default;

// Null when the view has no document or one of another type; callers test for it.
ShowDoc* TimePlotView::GetShowDoc() const { return dynamic_cast<ShowDoc*>(GetDocument()); }

CTimePlotFrame* TimePlotView::GetPlotFrame() const {
    return dynamic_cast<CTimePlotFrame*>(GetParentFrameWindow());
}

// Null for an index out of range and for a freed slot. The pointer leads into the vector, so it
// must not be kept across AddPoint, which can move the elements.
TimePlotView::Point* TimePlotView::GetPoint(int index) {
    if (index < 0 || index >= static_cast<int>(m_points.size())) return nullptr;
    auto& slot = m_points[static_cast<std::size_t>(index)];
    return slot ? &*slot : nullptr;
}

const TimePlotView::Point* TimePlotView::GetPoint(int index) const {
    // Casting const away is harmless here, as the other overload changes nothing.
    return const_cast<TimePlotView*>(this)->GetPoint(index);
}

// Occupied slots in rising order: with slot 1 freed, slots 0 and 2 give {0, 2}. The numbering of
// the curves rests on this order.
std::vector<int> TimePlotView::PointIndexes() const {
    std::vector<int> out;
    for (std::size_t i = 0; i < m_points.size(); ++i)
        if (m_points[i]) out.push_back(static_cast<int>(i));
    return out;
}

// Counts occupied slots; m_points.size() would include the freed ones.
int TimePlotView::PointCount() const { return static_cast<int>(PointIndexes().size()); }

// Returns the pool index, or -1 when there is no document or the place cannot be located. A point
// within the document's tolerance is returned as it is, and `mask` is then ignored. The caller has
// to follow with OnPointsChanged.
int TimePlotView::AddPoint(float x, float y, std::uint32_t mask) {
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return -1;
    for (int index : PointIndexes()) {
        const Point& p = *GetPoint(index);
        if (std::hypot(static_cast<double>(p.at.x) - x, static_cast<double>(p.at.y) - y) <=
            doc->GetTolerance())
            return index;
    }
    Point point;
    // A mask of 0 asks for every quantity of every family, not for a point without curves.
    point.mask = mask != 0 ? mask : AllFamiliesMask();
    try {
        // The pool is touched only after this succeeds, so a failure leaves no half-made point. A
        // plain false stays silent; an exception shows its text.
        if (!point.at.Locate(*doc, x, y)) return -1;
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }
    // A freed place of the pool is taken first, as a pool reuses its slots.
    for (std::size_t i = 0; i < m_points.size(); ++i)
        if (!m_points[i]) {
            // The new point takes its place by slot and not by age: put into a freed slot 1, it
            // shifts the curve numbers, and with them the pens, of the points after it.
            m_points[i] = std::move(point);
            return static_cast<int>(i);
        }
    m_points.push_back(std::move(point));
    return static_cast<int>(m_points.size()) - 1;
}

// Locates the point again in its own slot, so index, mask and highlight stay. Unlike AddPoint it
// does not look for another point already at the new place. Returns the index, or -1 on failure.
int TimePlotView::MovePoint(int index, float x, float y) {
    ShowDoc* doc = GetShowDoc();
    Point* point = GetPoint(index);
    if (doc == nullptr || point == nullptr) return -1;
    try {
        if (!point->at.Locate(*doc, x, y)) return -1;
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }
    return index;
}

bool TimePlotView::RemovePoint(int index) {
    if (GetPoint(index) == nullptr) return false;
    // The slot is emptied and not erased, which keeps the indexes of the other points valid.
    m_points[static_cast<std::size_t>(index)].reset();
    // AddPoint can give this index to a new point, which would otherwise inherit the highlight.
    if (m_highlight.point == index) m_highlight = Curve{};
    return true;
}

void TimePlotView::RemoveAllPoints() {
    // The slots themselves go too, so indexes start at 0 again.
    m_points.clear();
    m_highlight = Curve{};
}

std::uint32_t TimePlotView::AllFamiliesMask() const {
    std::uint32_t mask = 0;
    for (int i = 0; i < m_families.Count(); ++i) mask |= m_families.GetAt(i)->mask;
    return mask;
}

// `n` is an index into the families. One out of range keeps the current family, but the refresh
// still runs.
void TimePlotView::SelectCurve(int n) {
    if (n >= 0 && n < m_families.Count()) m_pFamily = m_families.GetAt(n);
    OnFamilyChanged();
}

// Puts the families into a menu that holds an item with the id kFirstFamily as their place; a menu
// without it is left alone. Family k gets the id kFirstFamily + k, which RunCommand turns back
// into k for SelectCurve.
void TimePlotView::AddFamilyCommands(CMenu* menu) {
    ShowDoc* doc = GetShowDoc();
    if (menu == nullptr || doc == nullptr) return;
    int position = -1;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i)
        if (menu->GetMenuItemID(i) == TimePlotCommand::kFirstFamily) position = i;
    if (position < 0) return;
    // Stops at the end of the id range, as a higher id would no longer be taken for a family.
    for (int k = 0; k < m_families.Count() && k <= static_cast<int>(TimePlotCommand::kLastFamily -
                                                                    TimePlotCommand::kFirstFamily);
         ++k) {
        const CTimeCurveFamily& family = *m_families.GetAt(k);
        std::string text = "&" + TimeQuantityText::Name(*doc, family.key) + " " +
                           TimeQuantityText::Symbol(*doc, family.key);
        // The item's text is cut at the first brace, since a menu shows plain text.
        if (const std::size_t brace = text.find('{'); brace != std::string::npos)
            text.resize(brace);
        const UINT id = TimePlotCommand::kFirstFamily + static_cast<UINT>(k);
        // The family with key 0 takes over the placeholder. The others are inserted right below
        // it, each pushing the earlier ones down, so families 1, 2, 3 appear as 3, 2, 1.
        if (family.key == 0)
            menu->ModifyMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_STRING, id, text);
        else
            menu->InsertMenu(static_cast<UINT>(position + 1), MF_BYPOSITION | MF_STRING, id, text);
    }
}

// The time caption does not depend on the family, so it is set once at the start with `abscissa`
// true. The value caption is set at each call. The new margins take effect when the axes are next
// laid out, which OnFamilyChanged brings about.
void TimePlotView::SetAxisCaptions(bool abscissa) {
    // A caption is followed by a blank when a unit follows it.
    ShowDoc* doc = GetShowDoc();
    if (abscissa) {
        const std::string caption = LoadResString(kIdsTimeCaption) + " ";
        const std::string unit = "(" + LoadResString(kIdsTimeUnit) + ")";
        m_axes.SetAxisCaptions(0, caption.c_str(), unit.c_str());
    }
    if (doc != nullptr && m_pFamily != nullptr) {
        const std::string unit = TimeQuantityText::Unit(*doc, m_pFamily->key);
        const std::string symbol =
            TimeQuantityText::Symbol(*doc, m_pFamily->key) + (unit.empty() ? "" : " ");
        const std::string shown = unit.empty() ? std::string() : "(" + unit + ")";
        m_axes.SetAxisCaptions(1, symbol.c_str(), shown.c_str());
    }
    // The margins make room for the captions.
    const FloatRect world = GetWorldRect();
    m_axes.SetCaptionAllowance({world.x0, world.y0}, {world.x1, world.y1});
}

// Mode 1 fits the time axis, 2 the values and 3 both; a null family means the current one. Returns
// whether the plot's rectangle changed, and stores the value span in the family.
bool TimePlotView::UpdateRanges(int mode, CTimeCurveFamily* family) {
    if (family == nullptr) family = m_pFamily;
    ShowDoc* doc = GetShowDoc();
    if (family == nullptr || doc == nullptr) return false;
    // The plot's own rectangle (the one last asked for): the visible one
    // is rounded out to whole pixels, and taking it would widen the span a
    // little at every update.
    const FloatRect current = GetWorldRect();
    FloatRect next = current;
    if ((mode == 1 || mode == 3) && !m_times.empty()) {
        // Takes the first and last layer as the ends, so m_times must be in rising order.
        next.x0 = m_times.front();
        next.x1 = m_times.back();
    }
    float lo = family->min, hi = family->max;
    if (mode == 2 || mode == 3) {
        // The limits start reversed, so that the first value replaces both.
        lo = FLT_MAX;
        hi = -FLT_MAX;
        for (int layer = 0; layer < static_cast<int>(m_times.size()); ++layer) {
            const float t = m_times[static_cast<std::size_t>(layer)];
            // Layers outside the time range do not count: after a zoom in time the values are
            // fitted to the part in view.
            if (t < next.x0 || t > next.x1) continue;
            for (int index : PointIndexes()) {
                const Point& point = *GetPoint(index);
                const std::uint32_t shown = family->mask & point.mask;
                for (int code = 0; code < CTimeCurveFamily::kMaskBits; ++code) {
                    if ((shown & CurveBit(code)) == 0) continue;
                    const float v = static_cast<float>(point.at.ValueAt(*doc, code, layer));
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            }
        }
        // Without a visible curve the span becomes 0 to 1. A constant curve gets a height of 1, so
        // a steady 5 gives 5 to 6; an empty span could not be mapped to pixels.
        if (lo == FLT_MAX) lo = 0.0f;
        if (hi == -FLT_MAX) hi = 1.0f;
        if (lo == hi) hi = lo + 1.0f;
        next.y0 = lo;
        next.y1 = hi;
    }
    const bool changed = next.x0 != current.x0 || next.x1 != current.x1 || next.y0 != current.y0 ||
                         next.y1 != current.y1;
    if (changed) SetWorldRect(next, true);
    family->min = lo;
    family->max = hi;
    return changed;
}

// Curve n is element n here and is drawn with pen n mod 15 + 1. With points 0 and 2, codes 1 and
// 4, and code 4 hidden for point 0, the order is (0,1), (2,1), (2,4). LegendLines counts the same
// way, so a change here needs the same change there.
std::vector<TimePlotView::Curve> TimePlotView::CurveOrder() const {
    std::vector<Curve> order;
    if (m_pFamily == nullptr) return order;
    for (int index : PointIndexes()) {
        const std::uint32_t shown = m_pFamily->mask & GetPoint(index)->mask;
        for (int code = 0; code < CTimeCurveFamily::kMaskBits; ++code)
            if (shown & CurveBit(code)) order.push_back(Curve{index, code});
    }
    return order;
}

void TimePlotView::RefreshPanes() {
    if (CTimePlotFrame* frame = GetPlotFrame())
        if (CLegendWndTime* legend = frame->GetLegendPane()) legend->Fill();
    // The dialog object can outlive its window, so the handle is tested as well.
    if (m_pDialog && m_pDialog->m_hWnd != nullptr) m_pDialog->FillPoints();
}

// To be called after any change to points or masks. The range comes first, because painting maps
// values through it. Without a window just the range and the panes are brought up to date.
void TimePlotView::OnPointsChanged() {
    UpdateRanges(2);
    if (m_hWnd != nullptr) {
        if (CAxesFrame* frame = GetAxesFrame()) frame->Invalidate(true);
        Invalidate(true);
        UpdateWindow();
    }
    RefreshPanes();
}

// The order matters: captions set the margins, the layout uses them, and only then are range and
// painting renewed for the new family.
void TimePlotView::OnFamilyChanged() {
    SetAxisCaptions(false);
    // The captions take other margins: the axes are laid out again.
    SetWorldRect(GetWorldRect(), true);
    OnPointsChanged();
}

void TimePlotView::SetHighlight(int point, int code) {
    // Leaves early when nothing changes, which spares a full repaint. A point and code of -1 clear
    // the highlight.
    if (m_highlight.point == point && m_highlight.code == code) return;
    m_highlight = Curve{point, code};
    if (m_hWnd != nullptr) {
        Invalidate(true);
        UpdateWindow();
    }
}

// The legend's samples are drawn with the same pens, so its pictures have to be made again as
// well.
void TimePlotView::SetBlackAndWhite(bool on) {
    m_bMonochrome = on;
    if (m_hWnd != nullptr) {
        Invalidate(true);
        UpdateWindow();
    }
    if (CTimePlotFrame* frame = GetPlotFrame())
        if (CLegendWndTime* legend = frame->GetLegendPane()) legend->OnPaletteChanged();
}

// The first call reads the layer times, builds the families and picks one; later calls go straight
// to the base class. The flag is set before the document is tested, so a first call without one is
// not repeated.
void TimePlotView::OnInitialUpdate() {
    if (m_bInitialised) {
        CAxesView::OnInitialUpdate();
        return;
    }
    m_bInitialised = true;
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return;
    m_times = ResultLayerTimes(*doc);
    // Without layers the plot stays blank.
    if (m_times.empty()) return;
    m_families.Build(*doc);
    // Problem kind 7 starts with the family that holds code 14, if there is one; in the other
    // cases the first family is shown.
    m_pFamily = doc->GetProblemKind() == 7 ? m_families.FamilyOfCode(14) : nullptr;
    if (m_pFamily == nullptr) m_pFamily = m_families.GetAt(0);
    SetAxisCaptions(true);
    // Gives each family its first value span. Each call also sets the plot's rectangle, which ends
    // up fitted to the last family; OnFamilyChanged below fits it to the current one.
    for (int i = 0; i < m_families.Count(); ++i) UpdateRanges(3, m_families.GetAt(i));
    CAxesView::OnInitialUpdate();
    OnFamilyChanged();
}

void TimePlotView::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    // Before the first setup, or without layers, there is no family and nothing to refit.
    if (!m_bInitialised || m_times.empty()) return;
    // A new length unit moves the points with the model's coordinates.
    if ((hint & 0xFF) == Hint::kLengthUnit && UpdateHintPhase(hint) != Hint::kSecondPass &&
        object != nullptr) {
        // `object` points to the factor between the units: with 1000, an x of 0.25 becomes 250.
        // Skipping the second pass in the test above keeps the points from being scaled twice.
        const double f = *static_cast<const double*>(object);
        for (int index : PointIndexes()) {
            Point& p = *GetPoint(index);
            p.at.x = static_cast<float>(p.at.x * f);
            p.at.y = static_cast<float>(p.at.y * f);
        }
    }
    // The refit and repaint below run once per change, not again in the second pass.
    if (UpdateHintPhase(hint) == Hint::kSecondPass) return;
    UpdateRanges(2);
    CAxesView::OnUpdate(sender, hint, object);
    if (m_hWnd != nullptr) UpdateWindow();
    RefreshPanes();
}

void TimePlotView::OnDraw(CDC* dc) {
    if (dc == nullptr) return;
    // On screen the view chooses the palette itself. When exporting or printing the caller has set
    // one, and it must stay.
    const bool screen = !IsExporting() && m_pDrawDC == nullptr;
    ScreenPaletteScope palette(screen, m_bMonochrome);
    CAxesView::OnDraw(dc);
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr || m_times.size() < 2) return;
    const std::vector<Curve> order = CurveOrder();
    // The highlighted curve's number in the order. It stays -1 when that curve is hidden or
    // belongs to another family, and then nothing is drawn wide.
    int highlight = -1;
    for (std::size_t n = 0; n < order.size(); ++n)
        if (order[n].point == m_highlight.point && order[n].code == m_highlight.code)
            highlight = static_cast<int>(n);
    CPen wide;
    if (highlight >= 0) {
        LOGPEN pen;
        // Same style and colour as the curve's own pen but twice as wide, and at least 2: width 1
        // becomes 2, width 3 becomes 6.
        if (CurrentPalette().SeriesPen(highlight % kCurvePens + 1).GetLogPen(&pen))
            wide.CreatePen(static_cast<int>(pen.lopnStyle), std::max<int>(2, 2 * pen.lopnWidth.x),
                           pen.lopnColor);
    }
    CPen* old = nullptr;
    // The highlighted curve goes last, on top of the others.
    std::vector<std::size_t> sequence;
    // Only the drawing sequence changes; each curve keeps its number n, so highlighting does not
    // alter its pen.
    for (std::size_t n = 0; n < order.size(); ++n)
        if (static_cast<int>(n) != highlight) sequence.push_back(n);
    if (highlight >= 0) sequence.push_back(static_cast<std::size_t>(highlight));
    for (std::size_t n : sequence) {
        const Curve& curve = order[n];
        const Point& point = *GetPoint(curve.point);
        // If the wide pen could not be made, the curve is still drawn with its normal one.
        CPen* pen = static_cast<int>(n) == highlight && wide.IsCreated()
                        ? &wide
                        : &CurrentPalette().SeriesPen(static_cast<int>(n) % kCurvePens + 1);
        CPen* previous = dc->SelectObject(pen);
        // The pen that was in the DC before the first curve. It is put back at the end, so the DC
        // lets go of `wide` before that local pen is destroyed.
        if (old == nullptr) old = previous;
        for (int layer = 0; layer < static_cast<int>(m_times.size()); ++layer) {
            const float v = static_cast<float>(point.at.ValueAt(*doc, curve.code, layer));
            const CPoint p = WorldToDevice(FloatPoint{m_times[static_cast<std::size_t>(layer)], v});
            if (layer == 0)
                dc->MoveTo(p.x, p.y);
            else
                dc->LineTo(p.x, p.y);
        }
    }
    if (old != nullptr) dc->SelectObject(old);
}

namespace {

// One logical unit a pixel, y up when asked, with the viewport origin given
// (the plot's mapping on a page).
void SetPageMapping(CDC& dc, int originX, int originY, bool yUp) {
    // The mode comes first, as extents have no effect under MM_TEXT. Equal extents of 1000 make
    // one unit a pixel, and the negative one turns y: with origin y 500, a logical y of 10 lands
    // on 490.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(1000, yUp ? -1000 : 1000);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(originX, originY);
}

}  // namespace

// Draws the plot and, at its right, the legend on a page the caller has already started. The
// view's own layout is borrowed for the page size, so SaveState and RestoreState enclose that
// part; the palette is put back last.
void TimePlotView::PrintPageWithLegend(CDC& dc) {
    CTimePlotFrame* frame = GetPlotFrame();
    CLegendWndTime* legend = frame != nullptr ? frame->GetLegendPane() : nullptr;
    CViewPalette palette(m_bMonochrome, dc.GetDeviceCaps(LOGPIXELSX));
    CViewPalette* previous = g_pCurrentPalette;
    g_pCurrentPalette = &palette;
    // Margins of one inch from the paper's edge, less the strip the printer cannot reach: at 600
    // dpi with an offset of 100 this is 500. It never goes below 0.
    const int mx = std::max(0, dc.GetDeviceCaps(LOGPIXELSX) - dc.GetDeviceCaps(PHYSICALOFFSETX));
    const int my = std::max(0, dc.GetDeviceCaps(LOGPIXELSY) - dc.GetDeviceCaps(PHYSICALOFFSETY));
    const int pw = dc.GetDeviceCaps(HORZRES) - 2 * mx;
    const int ph = dc.GetDeviceCaps(VERTRES) - 2 * my;
    int legendWidth = 0;
    if (legend != nullptr) {
        CRect own, whole;
        legend->GetClientRect(&own);
        frame->GetClientRect(&whole);
        // The legend keeps its share of the frame's width: with 4000 pixels available, a pane 200
        // wide in a frame of 800 gets 1000 and the plot 3000.
        if (whole.Width() > 0) legendWidth = pw * own.Width() / whole.Width();
    }
    const int plotWidth = std::max(1, pw - legendWidth);
    SaveState();
    // While this is set, OnDraw does not take the screen palette.
    m_pDrawDC = &dc;
    m_axes.SetFontScale(&dc, 1.0);
    const bool shown = RunLayout(plotWidth, ph);
    const PlotAxis& X = m_axes.X();
    const PlotAxis& Y = m_axes.Y();
    dc.SaveDC();
    // The origin is moved to the corner where the axes meet, with y up, since the curves are drawn
    // relative to that corner.
    SetPageMapping(dc, mx + X.marginBefore, ph + my - Y.marginBefore - 1, true);
    // Clip rectangles leave out their right and bottom edges, so the 1 beyond the length and the
    // -1 keep the last column and the axis row itself. With y up, the top is the larger value.
    dc.IntersectClipRect(0, Y.length, X.length + 1, -1);
    m_bExporting = true;
    OnDraw(&dc);
    m_bExporting = false;
    dc.RestoreDC(-1);
    if (shown) {
        dc.SaveDC();
        // The labels are placed in the whole plot area, margins included, with y up; the captions
        // use the same corner with y down.
        SetPageMapping(dc, mx, ph + my - 1, true);
        m_axes.DrawTickLabels(dc, plotWidth, ph);
        SetPageMapping(dc, mx, ph + my - 1, false);
        m_axes.DrawCaptions(dc, plotWidth, ph);
        dc.RestoreDC(-1);
    }
    m_pDrawDC = nullptr;
    RestoreState();
    if (legend != nullptr && legendWidth > 0) {
        dc.SaveDC();
        // The legend lays out its rows downwards in pixels, so it gets MM_TEXT with the origin at
        // the plot's right edge.
        dc.SetMapMode(MM_TEXT);
        dc.SetViewportOrg(mx + plotWidth, my);
        legend->Print(&dc, CRect(0, 0, legendWidth, ph));
        dc.RestoreDC(-1);
    }
    g_pCurrentPalette = previous;
}

bool TimePlotView::PrintWithLegendToPdf(const std::string& path) {
    CPrintDC dc;
    if (!dc.StartDoc(path, GetWindowText())) return false;
    if (!dc.StartPage()) {
        // A document whose page could not start is aborted, not ended.
        dc.AbortDoc();
        return false;
    }
    PrintPageWithLegend(dc);
    dc.EndPage();
    return dc.EndDoc();
}

void TimePlotView::SetZoomMode(bool on) {
    m_bZoomMode = on;
    // The cursor changes at once; WindowProc keeps it so on later WM_SETCURSOR messages.
    if (m_hWnd != nullptr) SetWindowCursor(on ? kZoomCursor : IDC_ARROW);
}

void TimePlotView::OnLButtonDown(UINT flags, CPoint point) {
    if (!m_bZoomMode) {
        CAxesView::OnLButtonDown(flags, point);
        return;
    }
    CRect client;
    GetClientRect(&client);
    CRubberBand band(point, client);
    // Any result but 1 ends the drag without a zoom.
    if (band.Track(static_cast<CTrackingHost*>(this), false) != 1) return;
    // Client pixels run down, the plot's up from the axis.
    const int bottom = std::max<LONG>(client.Height() - 1, 0);
    const CRect r(std::min(band.left, band.right), bottom - std::max(band.top, band.bottom),
                  std::max(band.left, band.right), bottom - std::min(band.top, band.bottom));
    OnRubberBandDone(ViewCommand::kZoom, r);
}

void TimePlotView::OnRButtonDown(UINT /*flags*/, CPoint point) {
    CMenu menu;
    if (!menu.LoadMenu(kTimePlotContextMenu)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    // Families are inserted before the update pass, which then sets their states and check marks.
    AddFamilyCommands(popup);
    UpdateMenuCommandUI(popup, this, true);
    OfferAddinContextCommands(popup, "TimePlot");
    CPoint screen = point;
    ClientToScreen(&screen);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void TimePlotView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    // Escape is used up here only in zoom mode; otherwise the base class gets it.
    if (key == VK_ESCAPE && m_bZoomMode) {
        SetZoomMode(false);
        return;
    }
    CAxesView::OnKeyDown(key, repeat, flags);
}

void TimePlotView::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (ch == 27 && m_bZoomMode) {
        SetZoomMode(false);
        return;
    }
    CAxesView::OnChar(ch, repeat, flags);
}

LRESULT TimePlotView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Set at each WM_SETCURSOR before the base class sees it, but not while a rubber band exists.
    if (message == WM_SETCURSOR && m_pBand == nullptr)
        SetWindowCursor(m_bZoomMode ? kZoomCursor : IDC_ARROW);
    return CAxesView::WindowProc(message, wParam, lParam);
}

void TimePlotView::OnSetFocus(CWnd* oldWnd) {
    if (ShowDoc* doc = GetShowDoc())
        if (CProblemDoc* problem = doc->GetProblem()) problem->ActivateIfShown();
    CAxesView::OnSetFocus(oldWnd);
}

void TimePlotView::OnDestroy() {
    // The dialog was built with a reference to this view, so it has to go while the view still
    // exists.
    if (m_pDialog && m_pDialog->m_hWnd != nullptr) m_pDialog->DestroyWindow();
    m_pDialog.reset();
    CAxesView::OnDestroy();
}

// Reuses the dialog while its window lives and builds a new one after it was closed. The family
// shown is brought up to date at each call. Returns null when the window cannot be created, with
// no dead object kept.
CTimePointDialog* TimePlotView::ShowPointDialog() {
    if (!m_pDialog || m_pDialog->m_hWnd == nullptr) {
        m_pDialog = std::make_unique<CTimePointDialog>(*this);
        CWnd* parent = GetParentFrameWindow();
        if (!m_pDialog->Create(CTimePointDialog::kTemplateId, parent)) {
            m_pDialog.reset();
            return nullptr;
        }
    }
    m_pDialog->SetFamilyIndex(CurrentFamilyIndex());
    m_pDialog->ShowWindow(SW_SHOW);
    return m_pDialog.get();
}

// Sets the state of the commands this view knows. False leaves the command to the base class.
bool TimePlotView::UpdateCommand(UINT id, CCmdUI* ui) {
    CTimePlotFrame* frame = GetPlotFrame();
    ShowDoc* doc = GetShowDoc();
    if (id >= TimePlotCommand::kFirstFamily && id <= TimePlotCommand::kLastFamily) {
        const int index = static_cast<int>(id - TimePlotCommand::kFirstFamily);
        ui->Enable(index < m_families.Count());
        ui->SetCheck(index == CurrentFamilyIndex() ? 1 : 0);
        return true;
    }
    switch (id) {
        case TimePlotCommand::kLegend:
            ui->Enable(frame != nullptr && !m_times.empty());
            ui->SetCheck(frame != nullptr && frame->GetLegendPane() != nullptr ? 1 : 0);
            return true;
        case TimePlotCommand::kLegendOff:
            ui->Enable(frame != nullptr && frame->GetLegendPane() != nullptr);
            return true;
        case TimePlotCommand::kPointDialog:
            ui->Enable(!m_times.empty());
            ui->SetCheck(
                m_pDialog && m_pDialog->m_hWnd != nullptr && m_pDialog->IsWindowVisible() ? 1 : 0);
            return true;
        case TimePlotCommand::kMonochrome:
            ui->Enable(true);
            ui->SetCheck(m_bMonochrome ? 1 : 0);
            return true;
        case ViewCommand::kZoom:
            ui->Enable(!m_times.empty());
            ui->SetCheck(m_bZoomMode ? 1 : 0);
            return true;
        case ViewCommand::kZoomIn:
            ui->Enable(!m_times.empty());
            return true;
        case TimePlotCommand::kXYPlot: {
            // This command belongs to a field view, which sets the state itself; it is disabled
            // when there is no such view or the view does not answer.
            CWnd* view = doc != nullptr ? FirstFieldViewWithPicture(*doc) : nullptr;
            if (view == nullptr || !view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, ui, nullptr))
                ui->Enable(false);
            return true;
        }
        default:
            return false;
    }
}

// True means that the command ends here, even when there was nothing to do, such as a legend
// command without a frame.
bool TimePlotView::RunCommand(UINT id) {
    CTimePlotFrame* frame = GetPlotFrame();
    ShowDoc* doc = GetShowDoc();
    if (id >= TimePlotCommand::kFirstFamily && id <= TimePlotCommand::kLastFamily) {
        SelectCurve(static_cast<int>(id - TimePlotCommand::kFirstFamily));
        return true;
    }
    switch (id) {
        case TimePlotCommand::kLegend:
            if (frame == nullptr) return true;
            // The same command closes an open legend and opens a missing one.
            if (frame->GetLegendPane() != nullptr)
                frame->CloseLegendPane();
            else if (!m_times.empty())
                frame->OpenLegendPane();
            return true;
        case TimePlotCommand::kLegendOff:
            if (frame != nullptr && frame->GetLegendPane() != nullptr) frame->CloseLegendPane();
            return true;
        case TimePlotCommand::kPointDialog:
            if (!m_times.empty()) ShowPointDialog();
            return true;
        case TimePlotCommand::kMonochrome:
            SetBlackAndWhite(!m_bMonochrome);
            return true;
        case ViewCommand::kZoom:
            SetZoomMode(!m_bZoomMode);
            return true;
        case ViewCommand::kZoomBack:
            // Zoom mode ends before the step back is made.
            SetZoomMode(false);
            OnRubberBandDone(ViewCommand::kZoomBack, CRect());
            return true;
        case ViewCommand::kZoomIn: {
            CRect client;
            GetClientRect(&client);
            const CPoint c(client.Width() / 2, client.Height() / 2);
            // Zooms with an empty rectangle at the client's centre, at 200, 150 for a client of
            // 400 by 300.
            OnRubberBandDone(ViewCommand::kZoom, CRect(c.x, c.y, c.x, c.y));
            return true;
        }
        case TimePlotCommand::kXYPlot:
            if (CWnd* view = doc != nullptr ? FirstFieldViewWithPicture(*doc) : nullptr)
                view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
            return true;
        // Both print commands take the same way: the user chooses a file, and the page with the
        // legend is written to it.
        case ViewCommand::kPrint:
        case ViewCommand::kPrintDirect:
            PrintViewToChosenFile(
                [this](const std::string& path) { return PrintWithLegendToPdf(path); });
            return true;
        case ViewCommand::kPrintPreview:
            OpenViewPrintPreview(this, [this](CPrintDC& dc) { PrintPageWithLegend(dc); });
            return true;
        default:
            return false;
    }
}

bool TimePlotView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (HandleAddinContextCommand(id, code, extra, 3)) return true;
    if (code == CN_UPDATE_COMMAND_UI) {
        if (auto* ui = static_cast<CCmdUI*>(extra); ui != nullptr && UpdateCommand(id, ui))
            return true;
    } else if (code == CN_COMMAND && RunCommand(id)) {
        return true;
    }
    return CAxesView::OnCmdMsg(id, code, extra, handlerInfo);
}

// ---------------------------------------------------------------------------
// CTimePlotFrame

CTimePlotFrame::CTimePlotFrame() : CAxesFrame(kWindowKind) {}

CTimePlotFrame::~CTimePlotFrame() {
    // The frame owns the menu that LoadFrame detached from its local CMenu, so it is destroyed
    // here.
    if (HMENU menu = GetSharedMenu()) ::DestroyMenu(menu);
}

bool CTimePlotFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    if (GetSharedMenu() == nullptr) {
        CMenu menu;
        // Detach keeps the local CMenu from destroying the menu at the end of this block. A menu
        // already set is not loaded again.
        if (menu.LoadMenu(resourceId)) SetSharedMenu(menu.Detach());
    }
    if (!CAxesFrame::LoadFrame(resourceId, style, parent, context)) return false;
    EnableDockingBars();
    return true;
}

TimePlotView* CTimePlotFrame::GetTimePlotView() const {
    return dynamic_cast<TimePlotView*>(GetPlotView());
}

// The pane can be closed without this frame's doing, which leaves m_pLegend dangling. So the
// handle is tested and the pointer compared, not dereferenced.
bool CTimePlotFrame::LegendAlive() const {
    return m_pLegend != nullptr && m_legendHwnd != nullptr && CWnd::IsWindow(m_legendHwnd) &&
           CWnd::FromHandlePermanent(m_legendHwnd) == m_pLegend;
}

CLegendWndTime* CTimePlotFrame::GetLegendPane() const {
    return LegendAlive() ? m_pLegend : nullptr;
}

// Returns the pane already there, or makes one. Null means that there is no plot view or window,
// or that the pane could not be made.
CLegendWndTime* CTimePlotFrame::OpenLegendPane() {
    if (LegendAlive()) return m_pLegend;
    // Clears what a pane closed elsewhere may have left behind.
    m_pLegend = nullptr;
    m_legendHwnd = nullptr;
    TimePlotView* view = GetTimePlotView();
    if (view == nullptr || m_hWnd == nullptr) return nullptr;
    CDockingFrameChild* host = GetSideDockBars().AddPane(
        kTimeLegendPaneId, true, [view] { return new CLegendWndTime(view); }, true);
    if (host == nullptr) return nullptr;
    m_pLegend = dynamic_cast<CLegendWndTime*>(host->GetPaneView());
    if (m_pLegend == nullptr) {
        // A host without the expected view inside is of no use and is not left standing.
        host->DestroyWindow();
        return nullptr;
    }
    // Both members must be set before UpdateTitle, which finds the pane through GetLegendPane.
    m_legendHwnd = m_pLegend->m_hWnd;
    RecalcLayout();
    UpdateTitle();
    m_pLegend->Fill();
    return m_pLegend;
}

void CTimePlotFrame::CloseLegendPane() {
    CLegendWndTime* legend = GetLegendPane();
    // Cleared before the window is destroyed, so code that runs during the destruction, such as
    // the legend's request to drop the highlight, finds no pane here.
    m_pLegend = nullptr;
    m_legendHwnd = nullptr;
    if (legend == nullptr) return;
    // The docking frame that holds the pane goes with it.
    CWnd* host = legend->GetParent();
    if (dynamic_cast<CDockingFrame*>(host) != nullptr)
        host->DestroyWindow();
    else
        legend->DestroyWindow();
    if (m_hWnd != nullptr) RecalcLayout();
}

bool CTimePlotFrame::DestroyWindow() {
    // The legend goes first, while the plot's window still exists and can take the cleared
    // highlight.
    CloseLegendPane();
    return CAxesFrame::DestroyWindow();
}

void CTimePlotFrame::UpdateTitle() {
    TimePlotView* view = GetTimePlotView();
    ShowDoc* doc = view != nullptr ? view->GetShowDoc() : nullptr;
    if (doc == nullptr) return;
    // The number is the view's place among the document's time plots: 2 for the second of three. A
    // single plot passes 0 instead.
    int number = 0, count = 0;
    for (CView* v : doc->GetViews())
        if (dynamic_cast<TimePlotView*>(v) != nullptr) {
            ++count;
            if (v == view) number = count;
        }
    const std::string title = TimeWindowTitle(*doc, kTimePlotResource, count > 1 ? number : 0);
    SetWindowText(title);
    // The legend pane's caption names the window it belongs to.
    if (CLegendWndTime* legend = GetLegendPane())
        if (auto* host = dynamic_cast<CDockingFrame*>(legend->GetParent())) {
            // The pane's caption takes the title from after its first blank: "A B 2" leaves "B 2".
            // A title without a blank is used whole.
            const std::size_t blank = title.find(' ');
            const std::string rest = blank == std::string::npos ? title : title.substr(blank + 1);
            host->SetWindowText(LoadResString(kTimeLegendPaneId) + " " + rest);
        }
}

void CTimePlotFrame::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
    CAxesFrame::InitialUpdateFrame(doc, makeVisible);
    UpdateTitle();
}

bool CTimePlotFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (id == TimePlotCommand::kNewWindow && HasCommandRouting()) {
        TimePlotView* view = GetTimePlotView();
        ShowDoc* doc = view != nullptr ? view->GetShowDoc() : nullptr;
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(doc != nullptr);
            return true;
        }
        if (code == CN_COMMAND) {
            // A document implies a view here, since `doc` was fetched through it, so the
            // dereference holds.
            if (doc != nullptr) NewTimePlotWindow(*doc, *view);
            return true;
        }
    }
    // The legend pane gets the commands while it holds the focus.
    if (CLegendWndTime* legend = GetLegendPane()) {
        // Without this step, Copy or Remove pressed in the legend would go to the plot. What the
        // legend does not handle goes on to the frame.
        CWnd* focus = GetFocus();
        if (focus != nullptr && (focus == legend || legend->IsChild(focus)) &&
            legend->OnCmdMsg(id, code, extra, handlerInfo))
            return true;
    }
    return CAxesFrame::OnCmdMsg(id, code, extra, handlerInfo);
}

// ---------------------------------------------------------------------------
// Opening

CTimePlotFrame* CreateTimePlotWindow(CDocument* doc, CMDIFrameWindow* main) {
    // Builds frame and view by hand: the frame's window first, as it is the view's parent. Returns
    // null with both cleaned up when a step fails.
    auto* show = dynamic_cast<ShowDoc*>(doc);
    if (show == nullptr || main == nullptr) return nullptr;
    auto* frame = new CTimePlotFrame();
    if (!frame->LoadFrame(kTimePlotResource, WS_CHILD | WS_VISIBLE, main)) {
        // A frame that got its window is ended through DestroyWindow; one without a window has to
        // be deleted directly.
        if (frame->m_hWnd != nullptr)
            frame->DestroyWindow();
        else
            delete frame;
        return nullptr;
    }
    auto* view = new TimePlotView();
    if (!view->CreateView(frame, doc)) {
        // The view never became part of the frame, so it is deleted separately before the frame
        // goes.
        delete view;
        frame->DestroyWindow();
        return nullptr;
    }
    frame->SetActiveView(view);
    frame->RecalcLayout();
    return frame;
}

// Brings forward the first time plot the document already has; only without one is a new window
// made. Null means that the template is missing or has no frames, or that no window came of it.
TimePlotView* OpenTimePlot(ShowDoc& doc) {
    for (CView* v : doc.GetViews())
        if (auto* plot = dynamic_cast<TimePlotView*>(v)) {
            if (CFrameWnd* frame = plot->GetParentFrame()) frame->ActivateFrame();
            return plot;
        }
    CDocTemplate* plotTemplate = GetShowTemplate(ShowTemplate::TimePlot);
    if (plotTemplate == nullptr || !plotTemplate->HasFrames()) return nullptr;
    auto* field = dynamic_cast<CViewWindow*>(FirstFieldViewWithPicture(doc, false));
    CFrameWnd* other = field != nullptr ? field->GetParentFrame() : nullptr;
    CFrameWnd* frame = plotTemplate->CreateNewFrame(&doc, other);
    if (frame == nullptr) return nullptr;
    // This runs the first update of the new view, which reads the layers and picks a family.
    plotTemplate->InitialUpdateFrame(frame, &doc, true);
    // CreateNewFrame returns just the frame, so the plot is found again among the document's views
    // by its parent.
    for (CView* v : doc.GetViews())
        if (auto* plot = dynamic_cast<TimePlotView*>(v); plot && plot->GetParentFrame() == frame)
            return plot;
    return nullptr;
}

}  // namespace ShowSpace
