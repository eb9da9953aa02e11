/*
 * Draws a complete XY plot in a window and sends the same picture to metafiles, bitmaps and PDF
 * pages. SetWorldRect stores the wanted world rectangle, Relayout turns it into axis margins and
 * the mapping m_map, and OnDraw paints from those. Output to another context saves this state,
 * sets m_pDrawDC and m_picture, lays out again for the new size, and restores afterwards. Zoom
 * commands and the mouse band meet in OnRubberBandDone, which works on world rectangles and a
 * history. Curves draw themselves through the plot's current context and mapping, so they must
 * follow OnDraw's set-up.
 */
#include "views/axes_view_alone.h"

#include <algorithm>
#include <cmath>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/print_dc.h"
#include "ui/view_palette.h"
#include "views/view_data_source.h"
#include "views/view_hooks.h"

namespace {

constexpr float kLargest = 3.4028235e38f;

// Both extents are 1000, so one logical unit stays one device pixel and just the sign of y
// changes. With yUp and originY 200, logical y 10 lands on device row 190; without it, on row 210.
void SetMapping(CDC& dc, int originX, int originY, bool yUp) {
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(1000, yUp ? -1000 : 1000);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(originX, originY);
}

}  // namespace

// ---------------------------------------------------------------------------
// Curves

CCurvePen::CCurvePen(const CurvePenStyle& style) {
    // Style indexes count from 0 and the palette's series pens from 1, so index 0 borrows
    // SeriesPen(1). A borrowed pen belongs to the palette that is current now, so this object
    // should live no longer than one drawing call.
    if (style.index >= 0 && style.index < kPaletteCurvePens) {
        m_pPen = &CurrentPalette().SeriesPen(style.index + 1);
    } else {
        m_own.CreatePen(static_cast<UINT>(style.style), style.width, style.colour);
        m_pPen = &m_own;
    }
}

CurvePenStyle PlotCurve::GetPenStyle() const {
    CurvePenStyle out = m_style;
    if (m_style.index >= 0 && m_style.index < CCurvePen::kPaletteCurvePens) {
        LOGPEN pen;
        // The palette pen is the source for these fields, whatever m_style holds in them. If its
        // description can't be read, they become zero while the index stays valid.
        if (CurrentPalette().SeriesPen(m_style.index + 1).GetLogPen(&pen)) {
            out.colour = pen.lopnColor;
            out.width = pen.lopnWidth.x;
            out.style = static_cast<int>(pen.lopnStyle);
        } else {
            out.colour = 0;
            out.width = 0;
            out.style = 0;
        }
    } else {
        out.index = -1;
    }
    return out;
}

FloatRect PlotCurve::GetBounds() const {
    // The rectangle starts inside out, so the first point replaces both corners. A NaN coordinate
    // fails the comparisons in std::min and std::max and leaves the bounds alone.
    FloatRect r{kLargest, kLargest, -kLargest, -kLargest};
    for (const FloatPoint& p : points) {
        r.x0 = std::min(r.x0, p.x);
        r.y0 = std::min(r.y0, p.y);
        r.x1 = std::max(r.x1, p.x);
        r.y1 = std::max(r.y1, p.y);
    }
    return r;
}

bool PlotCurve::Draw(CAxesPlot& plot) const {
    CDC* dc = plot.GetDC();
    // Having no context or no points counts as success, so a caller can draw a list of curves
    // without testing for empty ones.
    if (dc == nullptr || points.empty()) return true;
    CCurvePen pen(m_style);
    CPen* old = dc->SelectObject(pen.GetPen());
    dc->MoveTo(plot.WorldToDevice(points.front()));
    for (std::size_t i = 1; i < points.size(); ++i) dc->LineTo(plot.WorldToDevice(points[i]));
    // GDI leaves out the last pixel of a line, so a line from a point to itself would show
    // nothing. Ending one pixel to the right makes a single point visible.
    if (points.size() == 1) dc->LineTo(plot.WorldToDevice(points.front()) + CPoint(1, 0));
    // The old pen must be back in the context before the local pen goes out of scope, since GDI
    // can't delete a pen that is still selected.
    if (old != nullptr) dc->SelectObject(old);
    return true;
}

// A zero id keeps the member's default, which for the unit is a single blank and not an empty
// string.
PlotCaption::PlotCaption(unsigned unitId, unsigned nameId, unsigned descriptionId) {
    if (unitId != 0) unit = LoadResString(unitId);
    if (nameId != 0) name = LoadResString(nameId);
    if (descriptionId != 0) description = LoadResString(descriptionId);
}

// ---------------------------------------------------------------------------
// The zoom band

CAlonePlotRubberBand::CAlonePlotRubberBand(CAxesViewAlone* view, CPoint start)
    : CRubberBand(start, CRect()), m_pAlone(view) {}

void CAlonePlotRubberBand::Draw(CDC* dc, const RECT& last, bool hasLast, bool visible) {
    // The corner (right, bottom) is in client pixels, hence the conversion through the view. A
    // pass with visible false leaves the displayed point as it was.
    if (visible && m_pAlone != nullptr) {
        const FloatPoint w = m_pAlone->ClientToWorld(CPoint(right, bottom));
        // In the units the view gave its stringizer (its axes' units).
        m_pAlone->GetStringizer().ShowPoint(w);
    }
    CRubberBand::Draw(dc, last, hasLast, visible);
}

// ---------------------------------------------------------------------------
// CAxesViewAlone

CAxesViewAlone::CAxesViewAlone() = default;
CAxesViewAlone::~CAxesViewAlone() = default;

void CAxesViewAlone::SetAxisCaptions(const char* xCaption, const char* xUnit, const char* yCaption,
                                     const char* yUnit) {
    m_axes.SetAxisCaptions(0, xCaption, xUnit);
    m_axes.SetAxisCaptions(1, yCaption, yUnit);
}

CSize CAxesViewAlone::GetPictureSize() const {
    // m_pDrawDC is the switch between output size and window size. Code that sets it must also set
    // m_picture before anything asks for the size.
    if (m_pDrawDC != nullptr) return m_picture;
    CRect r;
    GetClientRect(&r);
    return CSize(std::max<LONG>(r.Width() - 2, 0), std::max<LONG>(r.Height() - 2, 0));
}

FloatPoint CAxesViewAlone::ClientToWorld(CPoint point, CDC* /*dc*/) const {
    // Client pixels to the plot's pixels from the axis origin (y up).
    const CSize size = GetPictureSize();
    // The axis origin in client pixels. With offsets of 4, margins of 40 and 30 and a picture 200
    // high, it is (44, 174), so client point (54, 164) becomes plot pixel (10, 10).
    const int ox = m_axes.originOffsetX + m_axes.X().marginBefore;
    const int oy = size.cy + m_axes.originOffsetY - m_axes.Y().marginBefore;
    return m_map.ToWorld(CPoint(point.x - ox, oy - point.y));
}

void CAxesViewAlone::OnInitialUpdate() {
    CExportableView::OnInitialUpdate();
    m_axes.originOffsetX = kInset;
    m_axes.originOffsetY = kInset;
    m_ownDC = std::make_unique<CClientDC>(this);
    // Fonts and the caption allowance are set before SetWorldRect, because that call runs the
    // first layout.
    m_axes.SetFontScale(nullptr, 1.0);
    m_axes.SetCaptionAllowance({m_world.x0, m_world.y0}, {m_world.x1, m_world.y1});
    SetWorldRect(m_world, true);
}

void CAxesViewAlone::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    CExportableView::OnUpdate(sender, hint, object);
}

CDC* CAxesViewAlone::GetDC() {
    // While output is under way, curves that ask for the context get the output one. Before
    // OnInitialUpdate the result is null, which PlotCurve::Draw accepts.
    return m_pDrawDC != nullptr ? m_pDrawDC : static_cast<CDC*>(m_ownDC.get());
}

void CAxesViewAlone::Relayout() {
    const CSize size = GetPictureSize();
    m_bShown = m_axes.Layout(m_world.x0, m_world.y0, m_world.x1, m_world.y1, size.cx, size.cy,
                             m_map.scale, m_map.offset);
    // This reads the rectangle back through m_map, so it has to come after Layout has been given
    // the mapping's scale and offset.
    m_visible = m_map.RectToWorld(
        CRect(0, 0, std::max<LONG>(size.cx - 1, 0), std::max<LONG>(size.cy - 1, 0)));
}

void CAxesViewAlone::SetWorldRect(const FloatRect& rect, bool invalidate) {
    FloatRect r = rect;
    r.Normalize();
    // A rejected rectangle returns before m_world changes, so the previous picture and mapping
    // stay in force.
    if (r.IsEmpty() || !std::isfinite(r.x0) || !std::isfinite(r.x1)) return;
    m_world = r;
    Relayout();
    if (invalidate && m_hWnd != nullptr) Invalidate(true);
}

void CAxesViewAlone::OnDraw(CDC* dc) {
    if (dc == nullptr) return;
    const CSize size = GetPictureSize();
    const int ox = m_axes.originOffsetX, oy = m_axes.originOffsetY;
    SetMapping(*dc, ox, size.cy + oy, false);
    // The origin is the picture's bottom-left corner and y still runs down here, so the picture
    // lies between -size.cy and 0.
    dc->FillSolidRect(CRect(0, -size.cy, size.cx, 0), GetSysColor(COLOR_WINDOW));
    if (m_bShown) m_axes.DrawCaptions(*dc, size.cx, size.cy);
    SetMapping(*dc, ox, size.cy + oy, true);
    if (m_bShown) m_axes.DrawTickLabels(*dc, size.cx, size.cy);
    const int ax = ox + m_axes.X().marginBefore;
    const int ay = size.cy + oy - m_axes.Y().marginBefore;
    // Moving just the origin keeps the y-up scale, so WorldToDevice results can be passed straight
    // to drawing calls from here on.
    dc->SetViewportOrg(ax, ay);
    dc->SelectClipRgn(nullptr);
    CRgn clip;
    // Clip regions are in device units, whatever the mapping, so this uses ax and ay. GDI leaves
    // out the right and bottom edges: ax 44 and length 200 give 43 to 246, which covers pixels 43
    // to 245.
    clip.CreateRectRgn(ax - 1, ay - m_axes.Y().length - 1, ax + m_axes.X().length + 2, ay + 2);
    dc->SelectClipRgn(&clip);
    m_axes.DrawAxes(*dc, m_bShown, m_flags);
}

// There is one slot, so a second save before a restore replaces the first. m_world is left out,
// and RestoreState lays out again for whatever it holds by then.
void CAxesViewAlone::SaveState() {
    m_saved.map = m_map;
    m_saved.visible = m_visible;
    m_saved.axes = m_axes;
    m_saved.picture = m_picture;
    m_saved.shown = m_bShown;
    m_saved.valid = true;
}

void CAxesViewAlone::RestoreState() {
    if (!m_saved.valid) return;
    m_map = m_saved.map;
    m_visible = m_saved.visible;
    m_axes = m_saved.axes;
    m_picture = m_saved.picture;
    m_bShown = m_saved.shown;
    m_saved.valid = false;
    // This lays out again through GetPictureSize, so a caller ending an output must clear
    // m_pDrawDC first or the window would get the output's size.
    SetWorldRect(m_world, true);
}

void CAxesViewAlone::BeginExport(CDC* dc, int width, int height, double fontFactor) {
    // The save has to come first, because the lines below overwrite the axes, picture size and
    // mapping it keeps.
    SaveState();
    m_pDrawDC = dc;
    m_picture = CSize(width, height);
    m_axes.SetFontScale(dc, fontFactor);
    m_axes.originOffsetX = 1;
    // OnDraw adds this to the picture height, so a height of 400 puts the origin on row 399, the
    // last one in the target.
    m_axes.originOffsetY = -1;
    m_bShown = m_axes.Layout(m_world.x0, m_world.y0, m_world.x1, m_world.y1, width, height,
                             m_map.scale, m_map.offset);
    if (dc != nullptr) dc->SaveDC();
}

void CAxesViewAlone::BeginMetafileExport(CDC* dc, int width, int height) {
    BeginExport(dc, width, height, 1.5);
}

void CAxesViewAlone::BeginBitmapExport(CDC* dc, int width, int height) {
    BeginExport(dc, width, height, 1.0);
}

void CAxesViewAlone::EndExport(CDC* dc) {
    // With no output under way there is nothing to undo, so a repeated call has no effect.
    if (m_pDrawDC == nullptr) return;
    if (dc != nullptr) dc->RestoreDC(-1);
    m_pDrawDC = nullptr;
    m_axes.originOffsetX = kInset;
    m_axes.originOffsetY = kInset;
    RestoreState();
    m_axes.SetFontScale(nullptr, 1.0);
    // RestoreState laid out before the screen font scale was set again, so the margins are
    // measured once more.
    Relayout();
    Invalidate(true);
    UpdateWindow();
}

bool CAxesViewAlone::PrintToPdf(const std::string& path) {
    CPrintDC dc;
    if (!dc.StartDoc(path, GetWindowText())) return false;
    if (!dc.StartPage()) {
        dc.AbortDoc();
        return false;
    }
    SaveState();
    m_pDrawDC = &dc;
    m_axes.SetFontScale(&dc, 1.0);
    // A one-inch margin from the paper's edge, less the strip the device can't print. At 600 dots
    // per inch with an offset of 100 this is 500, and a printable width of 4800 leaves a picture
    // 3800 wide.
    const int mx = std::max(0, dc.GetDeviceCaps(LOGPIXELSX) - dc.GetDeviceCaps(PHYSICALOFFSETX));
    const int my = std::max(0, dc.GetDeviceCaps(LOGPIXELSY) - dc.GetDeviceCaps(PHYSICALOFFSETY));
    m_axes.originOffsetX = mx;
    m_axes.originOffsetY = my;
    m_picture = CSize(dc.GetDeviceCaps(HORZRES) - 2 * mx, dc.GetDeviceCaps(VERTRES) - 2 * my);
    m_bShown = m_axes.Layout(m_world.x0, m_world.y0, m_world.x1, m_world.y1, m_picture.cx,
                             m_picture.cy, m_map.scale, m_map.offset);
    dc.SaveDC();
    // The call is virtual, so a derived view's curves reach the page too. SaveDC and RestoreDC
    // around it drop the mapping and clip that OnDraw leaves behind.
    OnDraw(&dc);
    dc.RestoreDC(-1);
    m_pDrawDC = nullptr;
    m_axes.originOffsetX = kInset;
    m_axes.originOffsetY = kInset;
    RestoreState();
    m_axes.SetFontScale(nullptr, 1.0);
    Relayout();
    dc.EndPage();
    return dc.EndDoc();
}

void CAxesViewAlone::OnRubberBandDone(UINT command, const RECT& rect) {
    FloatRect next;
    if (command == ViewCommand::kZoom) {
        m_history.Push(m_world);
        const FloatPoint a = ClientToWorld(CPoint(rect.left, rect.top));
        const FloatPoint b = ClientToWorld(CPoint(rect.right, rect.bottom));
        // A band this small counts as a click and halves the visible range around its centre. With
        // x from 0 to 8 and a click at 6, hw is 2 and the new range is 4 to 8.
        if (std::abs(rect.right - rect.left) <= 2 && std::abs(rect.bottom - rect.top) <= 2) {
            const FloatPoint c =
                ClientToWorld(CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
            const float hw = 0.25f * (m_visible.x1 - m_visible.x0);
            const float hh = 0.25f * (m_visible.y1 - m_visible.y0);
            next = FloatRect{c.x - hw, c.y - hh, c.x + hw, c.y + hh};
        } else {
            next = FloatRect{a.x, a.y, b.x, b.y};
            // Client y runs down and world y up, so the band's top-left corner has the larger y
            // until the corners are put in order.
            next.Normalize();
        }
    } else if (command == ViewCommand::kZoomBack) {
        if (!m_history.Pop(&next)) return;
    } else {
        return;
    }
    SetWorldRect(next, true);
}

bool CAxesViewAlone::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // Code -1 asks for the state of a menu item or button, with a CCmdUI in extra; code 0 carries
    // the command out.
    if (code == -1) {
        auto* ui = static_cast<CCmdUI*>(extra);
        switch (id) {
            case ViewCommand::kZoom:
                if (ui != nullptr) ui->SetCheck(m_bZoomMode ? 1 : 0);
                return true;
            case ViewCommand::kZoomBack:
                if (ui != nullptr) ui->Enable(m_history.Count() > 0);
                return true;
            case ViewCommand::kZoomIn:
            case ViewCommand::kCopy:
            case ViewCommand::kSavePicture:
            case ViewCommand::kPrint:
            case ViewCommand::kPrintDirect:
                if (ui != nullptr) ui->Enable(true);
                return true;
            default:
                return CExportableView::OnCmdMsg(id, code, extra, handlerInfo);
        }
    }
    if (code != 0) return CExportableView::OnCmdMsg(id, code, extra, handlerInfo);
    switch (id) {
        case ViewCommand::kZoom:
            m_bZoomMode = !m_bZoomMode;
            SetWindowCursor(m_bZoomMode ? IDC_CROSS : IDC_ARROW);
            return true;
        case ViewCommand::kZoomBack:
            m_bZoomMode = false;
            SetWindowCursor(IDC_ARROW);
            OnRubberBandDone(ViewCommand::kZoomBack, CRect());
            return true;
        case ViewCommand::kZoomIn: {
            // A band of no size at the centre of the visible area takes the click branch of
            // OnRubberBandDone, and so zooms in by 2. The steps below reverse ClientToWorld, which
            // that method applies again.
            const CPoint c = m_map.ToDevice(
                {(m_visible.x0 + m_visible.x1) / 2, (m_visible.y0 + m_visible.y1) / 2});
            const CSize size = GetPictureSize();
            const int ox = m_axes.originOffsetX + m_axes.X().marginBefore;
            const int oy = size.cy + m_axes.originOffsetY - m_axes.Y().marginBefore;
            const CPoint client(c.x + ox, oy - c.y);
            OnRubberBandDone(ViewCommand::kZoom, CRect(client.x, client.y, client.x, client.y));
            return true;
        }
        case ViewCommand::kCopy: {
            CViewDataSource source(this);
            source.OfferFormats();
            source.SetClipboard();
            return true;
        }
        case ViewCommand::kSavePicture: {
            CViewDataSource source(this);
            source.SaveToFile();
            return true;
        }
        case ViewCommand::kPrint:
        case ViewCommand::kPrintDirect:
            PrintViewToChosenFile([this](const std::string& path) { return PrintToPdf(path); });
            return true;
        default:
            break;
    }
    return CExportableView::OnCmdMsg(id, code, extra, handlerInfo);
}

void CAxesViewAlone::OnSize(UINT type, int cx, int cy) {
    CExportableView::OnSize(type, cx, cy);
    // A minimised window reports zero size and keeps its last layout. During output m_map belongs
    // to the output context, so a resize must not replace it.
    if (cx > 0 && cy > 0 && m_pDrawDC == nullptr) Relayout();
    Invalidate(true);
}

void CAxesViewAlone::OnLButtonDown(UINT flags, CPoint point) {
    if (!m_bZoomMode) {
        CExportableView::OnLButtonDown(flags, point);
        return;
    }
    // The ranges are set before tracking starts, because the band's Draw formats its point through
    // this stringizer.
    m_stringizer.SetRanges(m_map.scale[0], m_map.scale[1]);
    CAlonePlotRubberBand band(this, point);
    if (band.Track(static_cast<CTrackingHost*>(this), false) != 1) return;
    // The band may be dragged in any direction, so its corners are sorted. Zoom mode stays on
    // afterwards, ready for another band.
    const CRect r(std::min(band.left, band.right), std::min(band.top, band.bottom),
                  std::max(band.left, band.right), std::max(band.top, band.bottom));
    OnRubberBandDone(ViewCommand::kZoom, r);
}

void CAxesViewAlone::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == VK_ESCAPE && m_bZoomMode) {
        m_bZoomMode = false;
        SetWindowCursor(IDC_ARROW);
        return;
    }
    CExportableView::OnKeyDown(key, repeat, flags);
}

void CAxesViewAlone::OnSetFocus(CWnd* oldWnd) {
    if (const auto& show = GetViewHooks().showContextBar) show(0);
    m_stringizer.MeasureWidth(nullptr, 0);
    CExportableView::OnSetFocus(oldWnd);
}

LRESULT CAxesViewAlone::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // While a band is tracked it sees messages first, and one it takes goes no further.
    if (m_pBand != nullptr && m_pBand->OnTrackMessage(message, wParam, lParam)) return 0;
    return CExportableView::WindowProc(message, wParam, lParam);
}
