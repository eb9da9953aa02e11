/*
 * Draws XY plots in two hosts: a document view whose window shrinks to the plot area, and a dialog
 * control that paints border, margins and curves itself. In both, a requested world rectangle goes
 * through the axes layout, which fills the shared scale and offset, and drawing, zooming and hit
 * conversion then work in pixels from the axis origin with y up. The view keeps the picture size
 * and the shown flag in its axes frame if it has one, else in fields of its own. An export or
 * print saves that state, lays out again for the target context, draws, and puts the state back,
 * so begin and end calls must pair.
 */
#include "views/axes_view.h"

#include <algorithm>
#include <cmath>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/print_dc.h"
#include "views/axes_frame.h"
#include "views/view_data_source.h"
#include "views/view_hooks.h"

namespace {

// Clamps before the cast because converting an out-of-range double to int is undefined. The limits
// lie 128 inside the int range, so callers can still add or subtract a pixel without overflow.
int Floor(double v) {
    return static_cast<int>(std::clamp(std::floor(v), -2147483520.0, 2147483520.0));
}

// y-up mapping of one logical unit a pixel with the viewport origin given.
void SetPlotMapping(CDC& dc, int originX, int originY, bool yUp = true) {
    // The mode has to come first: GDI ignores window and viewport extents in the fixed mapping
    // modes. Equal extents of 1000 give one unit a pixel, and the negative viewport height turns y
    // upwards.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(1000, yUp ? -1000 : 1000);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(originX, originY);
}

}  // namespace

// ---------------------------------------------------------------------------
// PlotMapping

CPoint PlotMapping::ToDevice(FloatPoint p) const {
    // Floor rather than a cast, so that values left of or below the origin round the same way as
    // the others. With scale 100 and offset 0.5, the value 0.25 gives 25.5 and so pixel 25.
    return CPoint(Floor(p.x * scale[0] + offset[0]), Floor(p.y * scale[1] + offset[1]));
}

// Adding 0.5 aims at the middle of the pixel, so ToDevice leads back to the same pixel instead of
// landing on the edge between two. With scale 100 and offset 0.5, pixel 25 gives 0.25.
FloatPoint PlotMapping::ToWorld(CPoint p) const {
    return FloatPoint{static_cast<float>((p.x - offset[0] + 0.5) / scale[0]),
                      static_cast<float>((p.y - offset[1] + 0.5) / scale[1])};
}

// Widened by one at the right and at the low y edge, because a filled rectangle leaves out its
// right and lower device edges. With scale 100 and offset 0.5, the world square 0 to 1 becomes (0,
// -1, 101, 100), which covers pixels 0 to 100 both ways.
CRect PlotMapping::RectToDevice(const FloatRect& r) const {
    const CPoint a = ToDevice({r.x0, r.y0});
    const CPoint b = ToDevice({r.x1, r.y1});
    return CRect(a.x, a.y - 1, b.x + 1, b.y);
}

// Takes `top` as the low y, in line with y up. A rectangle given the other way round comes out
// with y0 above y1, so callers that need order must normalize it.
FloatRect PlotMapping::RectToWorld(const RECT& r) const {
    const FloatPoint a = ToWorld(CPoint(r.left, r.top));
    const FloatPoint b = ToWorld(CPoint(r.right, r.bottom));
    return FloatRect{a.x, a.y, b.x, b.y};
}

// ---------------------------------------------------------------------------
// CAxesView

CAxesView::CAxesView(int flags, const char* xCaption, const char* xUnit, const char* yCaption,
                     const char* yUnit)
    : m_flags(flags) {
    m_axes.SetAxisCaptions(0, xCaption, xUnit);
    m_axes.SetAxisCaptions(1, yCaption, yUnit);
}

CAxesView::~CAxesView() = default;

// Null when the parent is some other window. Each caller then falls back to the m_own fields, so a
// value added to the frame's part needs a counterpart there and in SaveState and RestoreState.
CAxesFrame* CAxesView::GetAxesFrame() const { return dynamic_cast<CAxesFrame*>(GetParent()); }

bool CAxesView::CreateView(CWnd* parent, CDocument* doc, UINT id, DWORD style, const RECT& rect) {
    style &= ~WS_BORDER;
    if (!CExportableView::CreateView(parent, doc, id, style, rect)) return false;
    // There is no window context yet, since OnInitialUpdate makes it, so the axes start with a
    // null one.
    m_axes.SetFontScale(nullptr, 1.0);
    m_axes.SetCaptionAllowance({m_world.x0, m_world.y0}, {m_world.x1, m_world.y1});
    return true;
}

void CAxesView::OnInitialUpdate() {
    CExportableView::OnInitialUpdate();
    CRect r;
    GetClientRect(&r);
    m_client = CSize(r.Width(), r.Height());
    // Has to exist before SetWorldRect below, whose path through the frame ends in PlaceInFrame,
    // which hands this context to the axes for their fonts.
    m_ownDC = std::make_unique<CClientDC>(this);
    SetPlotMapping(*m_ownDC, 0, std::max<LONG>(r.Height() - 1, 0));
    SetWorldRect(m_world, true);
}

void CAxesView::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    CExportableView::OnUpdate(sender, hint, object);
}

CDC* CAxesView::GetDC() {
    // During an export or print, curve code that asks for a context draws on the target without
    // knowing about it.
    return m_pDrawDC != nullptr ? m_pDrawDC : static_cast<CDC*>(m_ownDC.get());
}

// The size of the whole picture with its margins, not of this window, which covers just the plot
// area inside an axes frame. Before the first layout the stored width is 0 and the client
// rectangle stands in.
CSize CAxesView::GetClientSize() const {
    if (const CAxesFrame* frame = GetAxesFrame()) {
        if (frame->plotWidth > 0) return CSize(frame->plotWidth, frame->plotHeight);
        CRect r;
        frame->GetClientRect(&r);
        return CSize(r.Width(), r.Height());
    }
    if (m_ownPlotWidth > 0) return CSize(m_ownPlotWidth, m_ownPlotHeight);
    CRect r;
    GetClientRect(&r);
    return CSize(r.Width(), r.Height());
}

// Refills m_map from m_world for the given size and stores the shown flag where the painting code
// looks for it. Everything converted earlier with m_map is out of date afterwards.
bool CAxesView::RunLayout(int width, int height) {
    const bool shown = m_axes.Layout(m_world.x0, m_world.y0, m_world.x1, m_world.y1, width, height,
                                     m_map.scale, m_map.offset);
    if (CAxesFrame* frame = GetAxesFrame()) {
        frame->decorationsShown = shown;
    } else {
        m_ownShown = shown;
    }
    return shown;
}

void CAxesView::PlaceInFrame(const CRect& full) {
    // An empty rectangle keeps the last layout instead of producing one for no room.
    if (full.Width() <= 0 || full.Height() <= 0) return;
    if (CAxesFrame* frame = GetAxesFrame()) {
        frame->plotWidth = full.Width();
        frame->plotHeight = full.Height();
        frame->plotLeft = full.left;
        frame->plotTop = full.top;
        frame->InvalidateRect(&full, true);
    } else {
        m_ownPlotWidth = full.Width();
        m_ownPlotHeight = full.Height();
    }
    m_axes.SetFontScale(m_ownDC.get(), 1.0);
    RunLayout(full.Width(), full.Height());
    const PlotAxis& X = m_axes.X();
    const PlotAxis& Y = m_axes.Y();
    const int w = std::max(1, full.Width() - X.marginBefore - X.marginAfter);
    const int h = std::max(1, full.Height() - Y.marginBefore - Y.marginAfter);
    // The upper margin is Y.marginAfter, because the y axis runs up. For a 400 x 300 picture at
    // (0, 0) with x margins 50 and 10 and y margins 40 (below) and 20 (above), the window goes to
    // (50, 20) with size 340 x 240.
    MoveWindow(full.left + X.marginBefore, full.top + Y.marginAfter, w, h);
}

// Sets the range asked for, lays the axes out for it and reads back the range the window really
// shows. An empty or non-finite rectangle is ignored and the old range stays.
void CAxesView::SetWorldRect(const FloatRect& rect, bool invalidate) {
    FloatRect r = rect;
    r.Normalize();
    if (r.IsEmpty() || !std::isfinite(r.x0) || !std::isfinite(r.x1) || !std::isfinite(r.y0) ||
        !std::isfinite(r.y1)) {
        return;
    }
    // Must be stored before the layout, since RecalcLayout comes back through PlaceInFrame to
    // RunLayout, which reads m_world.
    m_world = r;
    CAxesFrame* frame = GetAxesFrame();
    if (frame != nullptr) {
        frame->RecalcLayout();
    } else if (m_hWnd != nullptr) {
        const CSize size = GetClientSize();
        RunLayout(size.cx, size.cy);
    }
    CFrameWindow* parentFrame = GetParentFrameWindow();
    // Read after the layout, because that may have moved and resized this window. An iconic frame
    // has no useful client area, so the last visible range is kept for it.
    if (parentFrame == nullptr || !parentFrame->IsIconic()) {
        CRect client;
        GetClientRect(&client);
        m_visible = DeviceRectToWorld(CRect(0, 0, std::max<LONG>(client.Width() - 1, 0),
                                            std::max<LONG>(client.Height() - 1, 0)));
    }
    if (invalidate) {
        if (frame != nullptr) frame->Invalidate(true);
        if (m_hWnd != nullptr) Invalidate(true);
    }
}

void CAxesView::OnSize(UINT type, int cx, int cy) {
    CExportableView::OnSize(type, cx, cy);
    m_client = CSize(cx, cy);
    // The origin is the bottom pixel row, so it moves with the height; the rest of the context's
    // mapping stays valid.
    if (m_ownDC) m_ownDC->SetViewportOrg(0, cy > 0 ? cy - 1 : 0);
    // Within an axes frame PlaceInFrame has already done the layout. While a draw context is set,
    // the layout belongs to the export or print and must not be replaced by one for the window.
    if (GetAxesFrame() == nullptr && cx > 0 && cy > 0 && m_pDrawDC == nullptr) {
        // Outside an axes frame the view shows the plot area only.
        m_ownPlotWidth = cx;
        m_ownPlotHeight = cy;
        RunLayout(cx, cy);
    }
    Invalidate(true);
}

void CAxesView::OnSetFocus(CWnd* oldWnd) {
    if (const auto& show = GetViewHooks().showContextBar) show(GetContextBarId());
    m_stringizer.MeasureWidth(nullptr, 0);
    CExportableView::OnSetFocus(oldWnd);
}

LRESULT CAxesView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A running rubber band sees each message first; what it consumes goes no further.
    if (m_pBand != nullptr && m_pBand->OnTrackMessage(message, wParam, lParam)) return 0;
    return CExportableView::WindowProc(message, wParam, lParam);
}

void CAxesView::PrepareDC(CDC* dc) {
    // Same mapping as the view's own context, so painted pixels and those from WorldToDevice
    // agree.
    if (dc != nullptr) SetPlotMapping(*dc, 0, std::max<LONG>(m_client.cy - 1, 0));
}

void CAxesView::OnDraw(CDC* dc) {
    if (dc == nullptr) return;
    const CAxesFrame* frame = GetAxesFrame();
    const bool shown = frame != nullptr ? frame->decorationsShown : m_ownShown;
    // The background is filled just for the window; an export or print keeps what its context
    // already holds.
    if (!m_bExporting && m_pDrawDC == nullptr) {
        CRect r;
        GetClientRect(&r);
        CBrush window(GetSysColor(COLOR_WINDOW));
        // Starts at -1 because the lower device edge is left out: at height 240 the rectangle runs
        // from -1 to 239 and fills all 240 rows.
        CRect logical(0, -1, r.Width(), r.Height() - 1);
        dc->FillRect(&logical, &window);
    }
    m_axes.DrawAxes(*dc, shown, m_flags);
}

void CAxesView::OnRubberBandDone(UINT command, const RECT& rect) {
    FloatRect next;
    if (command == ViewCommand::kZoom) {
        // Pushed before the range changes, so that zooming back returns to what was on view, ticks
        // rounded out, rather than to the range asked for.
        m_history.Push(m_visible);
        if (std::abs(rect.right - rect.left) <= 2 && std::abs(rect.bottom - rect.top) <= 2) {
            const FloatPoint c =
                DeviceToWorld(CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
            // A quarter of the range to each side halves it. With 0 to 8 visible and a click at 3,
            // the new range is 1 to 5.
            const float hw = 0.25f * (m_visible.x1 - m_visible.x0);
            const float hh = 0.25f * (m_visible.y1 - m_visible.y0);
            next = FloatRect{c.x - hw, c.y - hh, c.x + hw, c.y + hh};
        } else {
            next = DeviceRectToWorld(rect);
            next.Normalize();
        }
    } else if (command == ViewCommand::kZoomBack) {
        // With an empty history `next` holds nothing usable, so the view stays as it is.
        if (!m_history.Pop(&next)) return;
    } else {
        return;
    }
    SetWorldRect(next, true);
}

bool CAxesView::OnMouseWheel(UINT flags, short delta, CPoint point) {
    // Fine wheels send parts of a notch, which add up here. Three turns of 50 with WHEEL_DELTA 120
    // give 0, 0 and then 1 notch with 30 left over; division towards zero makes negative turns
    // behave alike.
    m_wheelRest += delta;
    const int notches = m_wheelRest / WHEEL_DELTA;
    m_wheelRest -= notches * WHEEL_DELTA;
    if (notches == 0) return true;
    FloatRect next = m_world;
    if (flags & MK_CONTROL) {
        const FloatPoint p = DeviceToWorld(ScreenToPlot(point));
        const float factor = std::pow(kWheelZoom, static_cast<float>(notches));
        // Each edge's distance from the pointer is divided by the factor, so the value under the
        // pointer stays inside at the same proportion. For 0 to 10 with the pointer at 4, one
        // notch gives 0.8 to 8.8, a width of 8.
        next = FloatRect{p.x - (p.x - m_world.x0) / factor, p.y - (p.y - m_world.y0) / factor,
                         p.x + (m_world.x1 - p.x) / factor, p.y + (m_world.y1 - p.y) / factor};
        m_history.Push(m_visible);
        SetWorldRect(next, true);
        return true;
    }
    // A line of a plot is a tick step: the axes show whole steps, so a move
    // by a step shows as one and a smaller one might not show at all. Away
    // from the user (a positive turn) shows what lies above, or with Shift
    // what lies to the left.
    const int axis = (flags & MK_SHIFT) ? 0 : 1;
    const PlotAxis& a = axis == 0 ? m_axes.X() : m_axes.Y();
    // Without a step or a positive scale there is no distance to move by, and the division below
    // would fail. The negated test catches NaN too.
    if (a.pixelsPerStep <= 0 || !(m_map.scale[axis] > 0.0)) return true;
    // Pixels per step over pixels per unit gives world units: 50 pixels at a scale of 25 move the
    // range by 2. Moves are not put in the zoom history.
    const float step = static_cast<float>(a.pixelsPerStep / m_map.scale[axis]);
    if (axis == 0) {
        next.x0 -= static_cast<float>(notches) * step;
        next.x1 -= static_cast<float>(notches) * step;
    } else {
        next.y0 += static_cast<float>(notches) * step;
        next.y1 += static_cast<float>(notches) * step;
    }
    SetWorldRect(next, true);
    return true;
}

CPoint CAxesView::ScreenToPlot(CPoint point) const {
    ScreenToClient(&point);
    // Client pixels run down; the plot's pixels run up from the axis.
    CRect client;
    GetClientRect(&client);
    // In a client area 240 high, the bottom row 239 becomes 0 and the top row 0 becomes 239.
    return CPoint(point.x, std::max<LONG>(client.Height() - 1, 0) - point.y);
}

// Holds one level of state: a second save before RestoreState overwrites the first, so exports and
// prints must not nest. m_world is left out because they do not change it.
void CAxesView::SaveState() {
    m_saved.visible = m_visible;
    m_saved.map = m_map;
    m_saved.client = m_client;
    m_backup = m_axes;
    if (const CAxesFrame* frame = GetAxesFrame()) {
        m_saved.frameWidth = frame->plotWidth;
        m_saved.frameHeight = frame->plotHeight;
        m_saved.shown = frame->decorationsShown;
    } else {
        m_saved.frameWidth = m_ownPlotWidth;
        m_saved.frameHeight = m_ownPlotHeight;
        m_saved.shown = m_ownShown;
    }
}

void CAxesView::RestoreState() {
    m_visible = m_saved.visible;
    m_map = m_saved.map;
    m_client = m_saved.client;
    m_axes = m_backup;
    if (CAxesFrame* frame = GetAxesFrame()) {
        frame->plotWidth = m_saved.frameWidth;
        frame->plotHeight = m_saved.frameHeight;
        frame->decorationsShown = m_saved.shown;
    } else {
        m_ownPlotWidth = m_saved.frameWidth;
        m_ownPlotHeight = m_saved.frameHeight;
        m_ownShown = m_saved.shown;
    }
    // The export or print gave the axes its own context; this hands them the window's again.
    m_axes.SetFontScale(m_ownDC.get(), 1.0);
}

// Prepares `dc` for OnDraw: state saved, picture laid out for the target size, mapping and clip
// set. A null context gets the layout alone. EndExport must follow to bring the window's layout
// back.
void CAxesView::BeginExport(CDC* dc, int width, int height, double fontFactor) {
    SaveState();
    m_pDrawDC = dc;
    if (CAxesFrame* frame = GetAxesFrame()) {
        frame->plotWidth = width;
        frame->plotHeight = height;
    } else {
        m_ownPlotWidth = width;
        m_ownPlotHeight = height;
    }
    m_axes.SetFontScale(dc, fontFactor);
    RunLayout(width, height);
    if (dc != nullptr) {
        // Matched by the RestoreDC at the start of DrawFrameDecorations, which lifts the clip set
        // here.
        dc->SaveDC();
        // For height 300 and a lower margin of 40, the axis lies on row 259, leaving rows 260 to
        // 299 for the margin.
        SetPlotMapping(*dc, m_axes.X().marginBefore, height - m_axes.Y().marginBefore - 1);
        // The plot area, one pixel beyond the axes (logical y up).
        dc->IntersectClipRect(-1, m_axes.Y().length + 1, m_axes.X().length + 2, -2);
    }
    m_bExporting = true;
}

// Differs from the bitmap export in the font factor alone, 1.5 against 1.0.
void CAxesView::BeginMetafileExport(CDC* dc, int width, int height) {
    BeginExport(dc, width, height, 1.5);
}

void CAxesView::BeginBitmapExport(CDC* dc, int width, int height) {
    BeginExport(dc, width, height, 1.0);
}

void CAxesView::DrawFrameDecorations(CDC* dc) {
    if (dc == nullptr) return;
    const CAxesFrame* frame = GetAxesFrame();
    const bool shown = frame != nullptr ? frame->decorationsShown : m_ownShown;
    // Undoes the SaveDC of BeginExport, so it runs even when no labels are shown. An override must
    // keep this balance.
    dc->RestoreDC(-1);
    if (!shown) return;
    const int w = m_axes.width, h = m_axes.height;
    dc->SaveDC();
    // The origin is now the lower left corner of the whole picture. Labels are drawn with y up,
    // captions from the same point with y down.
    SetPlotMapping(*dc, 0, h - 1);
    m_axes.DrawTickLabels(*dc, w, h);
    SetPlotMapping(*dc, 0, h - 1, false);
    m_axes.DrawCaptions(*dc, w, h);
    dc->RestoreDC(-1);
}

void CAxesView::EndExport(CDC* dc) {
    if (!m_bExporting) return;
    // Comes before RestoreState, because the labels need the axes as laid out for the export.
    DrawFrameDecorations(dc != nullptr ? dc : m_pDrawDC);
    m_pDrawDC = nullptr;
    m_bExporting = false;
    RestoreState();
    if (CAxesFrame* frame = GetAxesFrame()) frame->Invalidate(true);
    Invalidate(true);
}

bool CAxesView::PrintToPdf(const std::string& path) {
    CPrintDC dc;
    if (!dc.StartDoc(path, GetWindowText())) return false;
    if (!dc.StartPage()) {
        dc.AbortDoc();
        return false;
    }
    PrintPage(dc);
    dc.EndPage();
    return dc.EndDoc();
}

// Prints with its own mapping instead of BeginExport, since the picture is set in from the paper's
// edge. State is saved first and restored last, so the window's layout survives.
void CAxesView::PrintPage(CDC& dc) {
    SaveState();
    m_pDrawDC = &dc;
    // Leaves an inch from the paper's edge, counting the strip the printer cannot reach. At 600
    // dpi with an offset of 100 the margin is 500 pixels; an offset beyond an inch gives 0.
    const int mx = std::max(0, dc.GetDeviceCaps(LOGPIXELSX) - dc.GetDeviceCaps(PHYSICALOFFSETX));
    const int my = std::max(0, dc.GetDeviceCaps(LOGPIXELSY) - dc.GetDeviceCaps(PHYSICALOFFSETY));
    const int pw = dc.GetDeviceCaps(HORZRES) - 2 * mx;
    const int ph = dc.GetDeviceCaps(VERTRES) - 2 * my;
    m_axes.SetFontScale(&dc, 1.0);
    const bool shown = RunLayout(pw, ph);
    const PlotAxis& X = m_axes.X();
    const PlotAxis& Y = m_axes.Y();
    dc.SaveDC();
    SetPlotMapping(dc, mx + X.marginBefore, ph + my - Y.marginBefore - 1);
    // Exactly the pixels 0 to length on both axes, without the extra pixel of BeginExport.
    dc.IntersectClipRect(0, Y.length, X.length + 1, -1);
    m_bExporting = true;
    // Virtual, so the curves of a derived view print as well. The flag around it keeps OnDraw from
    // filling the window background.
    OnDraw(&dc);
    m_bExporting = false;
    dc.RestoreDC(-1);
    if (shown) {
        SetPlotMapping(dc, mx, ph + my - 1);
        m_axes.DrawTickLabels(dc, pw, ph);
        SetPlotMapping(dc, mx, ph + my - 1, false);
        m_axes.DrawCaptions(dc, pw, ph);
    }
    m_pDrawDC = nullptr;
    RestoreState();
}

bool CAxesView::CopyPictureToClipboard(int width, int height, int depth) {
    CViewDataSource source(this);
    source.SetOptions(width, height, depth);
    source.OfferDragFormats(CF_DIB);
    // Other programs read the same bitmap as PNG.
    source.OfferDragFormats(ClipboardFormatPng());
    return source.SetClipboard();
}

bool CAxesView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // Code -1 asks for the state of a menu or toolbar item, code 0 runs the command. Returning
    // true means handled, not that the copy, save or print succeeded.
    if (code == -1) {
        auto* ui = static_cast<CCmdUI*>(extra);
        switch (id) {
            case ViewCommand::kCopy:
            case ViewCommand::kSavePicture:
            case ViewCommand::kRedraw:
            case ViewCommand::kPrint:
            case ViewCommand::kPrintDirect:
            case ViewCommand::kPrintPreview:
                if (ui != nullptr) ui->Enable(true);
                return true;
            case ViewCommand::kZoomBack:
                if (ui != nullptr) ui->Enable(m_history.Count() > 0);
                return true;
            default:
                return CExportableView::OnCmdMsg(id, code, extra, handlerInfo);
        }
    }
    if (code != 0) return CExportableView::OnCmdMsg(id, code, extra, handlerInfo);
    switch (id) {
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
        case ViewCommand::kRedraw:
            if (!IsIconic()) {
                if (CAxesFrame* frame = GetAxesFrame()) frame->Invalidate(true);
                Invalidate(true);
                UpdateWindow();
            }
            return true;
        case ViewCommand::kPrint:
        case ViewCommand::kPrintDirect:
            PrintViewToChosenFile([this](const std::string& path) { return PrintToPdf(path); });
            return true;
        case ViewCommand::kPrintPreview:
            // The lambda holds a bare pointer to the view, which must live for as long as the
            // preview may call it.
            OpenViewPrintPreview(this, [this](CPrintDC& dc) { PrintPage(dc); });
            return true;
        default:
            break;
    }
    return CExportableView::OnCmdMsg(id, code, extra, handlerInfo);
}

// ---------------------------------------------------------------------------
// CAxesCtrl

CAxesCtrl::CAxesCtrl(int flags, const char* xCaption, const char* xUnit, const char* yCaption,
                     const char* yUnit)
    : m_flags(flags) {
    m_axes.SetAxisCaptions(0, xCaption, xUnit);
    m_axes.SetAxisCaptions(1, yCaption, yUnit);
}

CAxesCtrl::~CAxesCtrl() = default;

bool CAxesCtrl::Create(const RECT& rect, CWnd* parent, UINT id) {
    if (!CWnd::Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, rect, parent, id)) {
        return false;
    }
    TakeSize(rect.right - rect.left, rect.bottom - rect.top);
    return true;
}

void CAxesCtrl::PreSubclassWindow() {
    CRect r;
    GetClientRect(&r);
    TakeSize(r.Width(), r.Height());
}

// Takes the plot size, not the window size, and adds two border pixels on every side. The layout
// must run again here because it depends on the size.
void CAxesCtrl::TakeSize(int width, int height) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    CRect r;
    GetWindowRect(&r);
    SetWindowPos(nullptr, 0, 0, m_width + 4, m_height + 4, SWP_NOMOVE | SWP_NOZORDER);
    m_axes.SetFontScale(nullptr, 1.0);
    m_axes.SetCaptionAllowance({m_world.x0, m_world.y0}, {m_world.x1, m_world.y1});
    m_bShown = m_axes.Layout(m_world.x0, m_world.y0, m_world.x1, m_world.y1, m_width, m_height,
                             m_map.scale, m_map.offset);
}

// Set by OnPaint around DrawPlot and null otherwise, so drawing code has to check it or stay
// within DrawPlot.
CDC* CAxesCtrl::GetDC() { return m_pDrawDC; }

void CAxesCtrl::SetWorldRect(const FloatRect& rect, bool invalidate) {
    FloatRect r = rect;
    r.Normalize();
    if (r.IsEmpty()) return;
    m_world = r;
    m_bShown = m_axes.Layout(m_world.x0, m_world.y0, m_world.x1, m_world.y1, m_width, m_height,
                             m_map.scale, m_map.offset);
    m_visible = DeviceRectToWorld(CRect(0, 0, std::max(m_width - 1, 0), std::max(m_height - 1, 0)));
    if (invalidate && m_hWnd != nullptr) Invalidate(true);
}

void CAxesCtrl::ClipToPlotArea(CDC& dc) const {
    const int left = m_axes.X().marginBefore, bottom = m_axes.Y().marginBefore;
    SetPlotMapping(dc, left + 2, m_height - bottom + 2);
    dc.SelectClipRgn(nullptr);
    CRgn region;
    // Clip regions are in device pixels, hence y down here. With left 40, bottom 30, height 200
    // and lengths 250 and 150, the origin is (42, 172) and the region (43, 22, 293, 172): plot
    // pixels 1 to length, so curves leave the axis lines at 0 alone.
    region.CreateRectRgn(left + 3, m_height - bottom - m_axes.Y().length + 3 - 1,
                         left + m_axes.X().length + 3, m_height - bottom + 2);
    dc.SelectClipRgn(&region);
}

void CAxesCtrl::OnPaint() {
    CPaintDC dc(this);
    const int w = m_width, h = m_height;
    // The sunken border: outer shadow and highlight, inner dark shadow and
    // face.
    dc.Draw3dRect(0, 0, w + 4, h + 4, GetSysColor(COLOR_BTNSHADOW),
                  GetSysColor(COLOR_BTNHIGHLIGHT));
    dc.Draw3dRect(1, 1, w + 2, h + 2, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_BTNFACE));
    dc.FillSolidRect(CRect(2, 2, w + 2, h + 2), GetSysColor(COLOR_WINDOW));
    dc.SaveDC();
    if (m_bShown) {
        SetPlotMapping(dc, 2, h + 2, false);
        m_axes.DrawCaptions(dc, w, h);
        SetPlotMapping(dc, 2, h + 2);
        m_axes.DrawTickLabels(dc, w, h);
    }
    SetPlotMapping(dc, m_axes.X().marginBefore + 2, h - m_axes.Y().marginBefore + 2);
    // Drawn before the clip is set, which would cut the axis lines off.
    m_axes.DrawAxes(dc, m_bShown, m_flags);
    ClipToPlotArea(dc);
    m_pDrawDC = &dc;
    DrawPlot(dc);
    m_pDrawDC = nullptr;
    dc.RestoreDC(-1);
}

// With a 300 x 200 plot, x margins 40 and 10 and y margins 30 (below) and 20 (above), this is (42,
// 23, 292, 173).
CRect CAxesCtrl::BandLimit() const {
    return CRect(m_axes.X().marginBefore + 2, m_axes.Y().marginAfter + 3,
                 m_width - m_axes.X().marginAfter + 2, m_height - m_axes.Y().marginBefore + 3);
}

bool CAxesCtrl::InPlotArea(CPoint point) const {
    const CRect r = BandLimit();
    // Counts all four edges as inside, so a band can start right on the border of its limit.
    return point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom;
}

void CAxesCtrl::StartBand(CPoint point, UINT code) {
    if (!InPlotArea(point)) return;
    CRubberBand band(point, BandLimit());
    // A result other than 1 ends quietly and the parent hears nothing.
    if (band.Track(static_cast<CTrackingHost*>(this), false) != 1) return;
    const CRect r(std::min(band.left, band.right), std::min(band.top, band.bottom),
                  std::max(band.left, band.right), std::max(band.top, band.bottom));
    const int left = m_axes.X().marginBefore, bottom = m_axes.Y().marginBefore;
    PlotNotify notify;
    notify.hdr.hwndFrom = m_hWnd;
    notify.hdr.idFrom = static_cast<std::uintptr_t>(GetDlgCtrlID());
    notify.hdr.code = code;
    // Turns client pixels into plot pixels. A band over the whole limit in the example at
    // BandLimit reports left 0, top 150, right 250 and bottom 0, so `top` is the larger y and a
    // world rectangle made from it needs normalizing.
    notify.left = r.left - left - 2;
    notify.top = m_height - bottom - r.top + 3;
    notify.right = r.right - left - 2;
    notify.bottom = m_height - bottom - r.bottom + 3;
    if (CWnd* parent = GetParent()) {
        // Sent, not posted: `notify` lives on this stack, so the parent must copy what it wants to
        // keep.
        parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()),
                            reinterpret_cast<LPARAM>(&notify));
    }
}

void CAxesCtrl::OnLButtonDown(UINT /*flags*/, CPoint point) { StartBand(point, kPlotNotifyLeft); }

void CAxesCtrl::OnRButtonDown(UINT /*flags*/, CPoint point) { StartBand(point, kPlotNotifyRight); }

LRESULT CAxesCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pBand != nullptr && m_pBand->OnTrackMessage(message, wParam, lParam)) return 0;
    return CStatic::WindowProc(message, wParam, lParam);
}
