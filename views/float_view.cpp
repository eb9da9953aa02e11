/*
 * Gives document views a zoomable, scrollable mapping between float world coordinates and pixels
 * that count upwards from the bottom-left corner. SetWorldRect is the centre of it: fitting, band
 * zoom and wheel zoom hand it a rectangle, and it derives scale, offset, m_visible and the scroll
 * bars, while ScrollBy shifts the same state by whole pixels. OnInitialUpdate must run first,
 * since it measures the client area and creates the view's own context. Exports and printing save
 * the mapping, replace it for the target, and restore it afterwards. Mouse positions are kept in a
 * tracker for automation callers, and the frame passes commands to its active view.
 */
#include "views/float_view.h"

#include <algorithm>
#include <cmath>

#include "base/float_doc.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/print_dc.h"
#include "platform/win/print_preview.h"
#include "platform/win/scroll_bar.h"
#include "ui/side_dock_bars.h"
#include "ui/view_palette.h"
#include "views/rubber_band.h"
#include "views/view_data_source.h"
#include "views/view_hooks.h"

namespace {

constexpr int kScrollRange = 32767;
// A page step moves 65 percent of the client size, so about a third of the old picture stays in
// sight.
constexpr float kPageFraction = 0.65f;
constexpr int kLinePixels = 10;

// Shared edges count as inside, so a view fitted exactly to the document still contains it.
bool Contains(const FloatRect& outer, const FloatRect& inner) {
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
           inner.y1 <= outer.y1;
}

// Converting a client rectangle to y-up coordinates turns it over: in a client area 200 high, rows
// 10 and 50 become 189 and 149. Sorting makes width and height positive again.
CRect Ordered(const RECT& r) {
    return CRect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom));
}

// SetWorldRect divides by the width and height, so both must be positive and finite. NaN fails the
// test as well.
bool Usable(const FloatRect& r) {
    return !r.IsEmpty() && std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) &&
           std::isfinite(r.y1) && r.x1 - r.x0 > 0.0f && r.y1 - r.y0 > 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// CExportableView

CSize CExportableView::GetClientSize() const {
    CRect r;
    GetClientRect(&r);
    return CSize(r.Width(), r.Height());
}

void CExportableView::OnPaint() {
    CPaintDC dc(this);
    // PrepareDC sets the y-up mapping that OnDraw counts on, so it has to come first.
    PrepareDC(&dc);
    OnDraw(&dc);
}

// ---------------------------------------------------------------------------
// CMouseTracker

void CMouseTracker::Fill(Slot slot, double x, double y, int flags, const SnapGrid* gridA,
                         const SnapGrid* gridB) {
    auto snap = [](const SnapGrid* g, double& px, double& py) {
        if (g == nullptr || !(g->stepX > 0.0) || !(g->stepY > 0.0)) return;
        // Rounds to the nearest grid point, halves going up. With origin 1 and step 2, 4.2 gives
        // floor(1.6 + 0.5) = 2 and so 5. A missing grid or a step that isn't positive leaves the
        // point alone.
        px = g->originX + g->stepX * std::floor((px - g->originX) / g->stepX + 0.5);
        py = g->originY + g->stepY * std::floor((py - g->originY) / g->stepY + 0.5);
    };
    Entry& e = m_slots[slot];
    double ax = x, ay = y;
    snap(gridA, ax, ay);
    // The B position defaults to the A result; when gridB is given, it is snapped from the raw
    // point instead, so the two grids don't add up their rounding.
    double bx = ax, by = ay;
    if (gridB != nullptr) {
        bx = x;
        by = y;
        snap(gridB, bx, by);
    }
    e.ax = ax;
    e.ay = ay;
    e.bx = bx;
    e.by = by;
    e.flags = flags;
}

void CMouseTracker::Record(bool isClick, const FloatRect& world, int flags, const SnapGrid* gridA,
                           const SnapGrid* gridB) {
    // A click has one position and uses just the rectangle's first corner. A drag fills the two
    // corner slots and leaves the last click readable.
    if (isClick) {
        TrackLayers(world.x0, world.y0, flags, gridA, gridB);
    } else {
        Fill(kCorner1, world.x0, world.y0, flags, gridA, gridB);
        Fill(kCorner2, world.x1, world.y1, flags, gridA, gridB);
    }
}

void CMouseTracker::TrackPoint(double x, double y, int flags, const SnapGrid* gridA,
                               const SnapGrid* gridB) {
    Fill(kCurrent, x, y, flags, gridA, gridB);
}

void CMouseTracker::TrackLayers(double x, double y, int flags, const SnapGrid* gridA,
                                const SnapGrid* gridB) {
    // The general click slot takes the position whatever the flags say; bits 1 and 2 also store it
    // in the left and right slots, so a click with both set fills three.
    Fill(kClick, x, y, flags, gridA, gridB);
    if (flags & 1) Fill(kClickLeft, x, y, flags, gridA, gridB);
    if (flags & 2) Fill(kClickRight, x, y, flags, gridA, gridB);
}

bool CMouseTracker::Read(Slot slot, int selector, double* x, double* y, int* flags) const {
    const Entry& e = m_slots[slot];
    // An empty slot returns before the outputs are touched, so the caller's initial values
    // survive.
    if (e.IsEmpty()) return false;
    const bool useB = (selector & kSelectB) != 0;
    if (x != nullptr) *x = useB ? e.bx : e.ax;
    if (y != nullptr) *y = useB ? e.by : e.ay;
    if (flags != nullptr) *flags = e.flags;
    return true;
}

// ---------------------------------------------------------------------------
// CFloatView: construction and conversions

CFloatView::CFloatView(double fitMargin, double scrollMargin, int kind, bool hasScrollBars)
    : m_fitMargin(fitMargin),
      m_scrollMargin(scrollMargin),
      m_kind(kind),
      m_bHasScrollBars(hasScrollBars) {}

CFloatView::~CFloatView() = default;

CFloatView::ListType& CFloatView::GetObserverList() { return m_observers; }

bool CFloatView::CreateView(CWnd* parent, CDocument* doc, UINT id, DWORD style, const RECT& rect) {
    // ScrollBy ignores an axis whose window style lacks its scroll bit, so these styles also
    // decide whether the view can move.
    if (m_bHasScrollBars) style |= WS_HSCROLL | WS_VSCROLL;
    return CExportableView::CreateView(parent, doc, id, style, rect);
}

FloatPoint CFloatView::DeviceToWorld(int x, int y) const {
    // The half pixel gives the inverse of WorldToDevice for whole pixels. With scale 10 and offset
    // 0.5, pixel 20 gives 2.0, and 2.0 gives floor(20.5), which is 20 again.
    return FloatPoint{(static_cast<float>(x) - m_ox + 0.5f) / m_sx,
                      (static_cast<float>(y) - m_oy + 0.5f) / m_sy};
}

CPoint CFloatView::WorldToDevice(float wx, float wy) const {
    const float dx = std::floor(m_sx * wx + m_ox);
    const float dy = std::floor(m_oy + m_sy * wy);
    auto clampInt = [](float v) {
        // The limit is the largest float below 2 to the power 31. Converting a larger float to int
        // is undefined, and a deep zoom can push far-off points that high.
        return static_cast<int>(std::clamp(v, -2147483520.0f, 2147483520.0f));
    };
    return CPoint(clampInt(dx), clampInt(dy));
}

CRect CFloatView::WorldRectToDevice(const FloatRect& r) const {
    const CPoint a = WorldToDevice(r.x0, r.y0);
    const CPoint b = WorldToDevice(r.x1, r.y1);
    // GDI leaves out a rectangle's right and lower edges, and with y up the lower edge is the
    // smaller y. Pixels 10 to 20 both ways therefore give left 10, top 9, right 21 and bottom 20.
    return CRect(a.x, a.y - 1, b.x + 1, b.y);
}

FloatRect CFloatView::DeviceRectToWorld(const RECT& r) const {
    // The corners are converted as given and not sorted, so callers with a turned-over rectangle
    // must normalise the result.
    const FloatPoint a = DeviceToWorld(r.left, r.top);
    const FloatPoint b = DeviceToWorld(r.right, r.bottom);
    return FloatRect{a.x, a.y, b.x, b.y};
}

FloatPoint CFloatView::ClientToWorld(CPoint point, CDC* dc) const {
    CDC* use = dc != nullptr ? dc : m_ownDC.get();
    if (use != nullptr) {
        use->DPtoLP(&point);
    } else {
        // Without a context the same flip is done by hand: in a client area 200 high, row 0
        // becomes 199.
        point.y = m_cy - 1 - point.y;
    }
    return DeviceToWorld(point.x, point.y);
}

CDC* CFloatView::GetDrawDC() const {
    return m_pDrawDC != nullptr ? m_pDrawDC : static_cast<CDC*>(m_ownDC.get());
}

FloatRect CFloatView::GetVisibleRect() {
    // Asking for the rectangle also cancels the refit that OnSize does once for a maximised frame,
    // so this is more than a plain getter.
    m_bWasMaximized = false;
    return DeviceRectToWorld(CRect(0, 0, m_cx, m_cy));
}

// The result is null for a document of another type, and GetDocumentExtent then falls back to the
// unit square.
CFloatDoc* CFloatView::GetFloatDoc() const { return dynamic_cast<CFloatDoc*>(GetDocument()); }

FloatRect CFloatView::GetDocumentExtent() const {
    if (const CFloatDoc* doc = GetFloatDoc()) {
        return FloatRect{doc->GetViewParameter(0), doc->GetViewParameter(1),
                         doc->GetViewParameter(2), doc->GetViewParameter(3)};
    }
    return FloatRect{0.0f, 0.0f, 1.0f, 1.0f};
}

CSize CFloatView::GetClientSize() const { return CSize(m_cx, m_cy); }

void CFloatView::SetYUpMapping(CDC& dc, int height) {
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(1000, -1000);
    dc.SetWindowOrg(0, 0);
    // Logical 0 falls on the bottom row: with height 200 that is device row 199, and logical 199
    // is row 0.
    dc.SetViewportOrg(0, height > 0 ? height - 1 : 0);
}

void CFloatView::PrepareDC(CDC* dc) {
    if (dc != nullptr) SetYUpMapping(*dc, m_cy);
}

void CFloatView::OnDraw(CDC* /*dc*/) {}

bool CFloatView::OnEraseBkgnd(void* /*dc*/) {
    // The derived views paint every pixel; the base paints the window
    // colour behind nothing.
    CClientDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, GetSysColor(COLOR_WINDOW));
    return true;
}

// ---------------------------------------------------------------------------
// Setting the world rectangle

void CFloatView::SetWorldRect(const FloatRect& rect, bool invalidate) {
    // A rectangle without area has no scale; the view keeps its mapping.
    if (!Usable(rect)) return;
    // The union of the wanted rectangle and the document is used below to place the picture along
    // the axis that has room to spare.
    const FloatRect U = FloatRect::Union(rect, GetDocumentExtent());
    // At least 2 pixels each way keeps both scales above zero while the window has no size yet.
    const int cxUse = std::max(m_cx, 2);
    const int cyUse = std::max(m_cy, 2);
    const float w = rect.x1 - rect.x0;
    const float h = rect.y1 - rect.y0;
    // The first and last pixel centres span the rectangle, hence the minus 1: 101 pixels over 10
    // units give 10 pixels to a unit.
    float sx = static_cast<float>(cxUse - 1) / w;
    float sy = static_cast<float>(cyUse - 1) / h;
    if (m_kind == kIsotropic) {
        // The smaller scale serves both axes. Here x is the tight one and fills the width, so just
        // the vertical position remains to be chosen.
        if (sx < sy) {
            m_ox = 0.5f - rect.x0 * sx;
            const float cY = (rect.y0 + rect.y1) * 0.5f;
            const float below = (cY - U.y0) * sx;
            const float above = (U.y1 - cY) * sx;
            // If the whole union fits, it is centred. Otherwise the view centres on the rectangle
            // unless that would show space beyond the union, in which case it stops at the edge.
            // With 100 pixels, scale 10, a union from 0 to 20 and centre 3, below is 30, 100
            // exceeds 60, and world 0 goes to the bottom pixel.
            if (static_cast<float>(cyUse) > (U.y1 - U.y0) * sx) {
                m_oy = static_cast<float>(cyUse / 2) - sx * ((U.y0 + U.y1) * 0.5f);
            } else if (static_cast<float>(cyUse) > 2.0f * below) {
                m_oy = 0.5f - U.y0 * sx;
            } else if (static_cast<float>(cyUse) > 2.0f * above) {
                m_oy = static_cast<float>(cyUse) - 0.5f - U.y1 * sx;
            } else {
                m_oy = static_cast<float>(cyUse / 2) - sx * cY;
            }
        } else {
            // The same choice with the axes exchanged: y fills the height and x is centred or held
            // at an edge.
            m_oy = 0.5f - rect.y0 * sy;
            const float cX = (rect.x0 + rect.x1) * 0.5f;
            const float left = (cX - U.x0) * sy;
            const float right = (U.x1 - cX) * sy;
            if (static_cast<float>(cxUse) > (U.x1 - U.x0) * sy) {
                m_ox = static_cast<float>(cxUse / 2) - sy * ((U.x0 + U.x1) * 0.5f);
            } else if (static_cast<float>(cxUse) > 2.0f * left) {
                m_ox = 0.5f - U.x0 * sy;
            } else if (static_cast<float>(cxUse) > 2.0f * right) {
                m_ox = static_cast<float>(cxUse) - 0.5f - U.x1 * sy;
            } else {
                m_ox = static_cast<float>(cxUse / 2) - sy * cX;
            }
        }
        sx = sy = std::min(sx, sy);
        m_sx = sx;
        m_sy = sy;
    } else {
        m_sx = sx;
        m_sy = sy;
        // The rectangle's lower-left corner goes to pixel (0, 0). A kind that is neither of the
        // two named here keeps its present offsets.
        if (m_kind == kAnisotropic) {
            m_ox = 0.5f - rect.x0 * sx;
            m_oy = 0.5f - rect.y0 * sy;
        }
    }
    // The visible area is read back from the new mapping and not copied from the argument, because
    // equal scales can make it wider or taller than was asked for.
    m_visible = DeviceRectToWorld(CRect(0, 0, cxUse - 1, cyUse - 1));
    if (m_bHasScrollBars && m_hWnd != nullptr) UpdateScrollBars(2 | 4 | 16 | 1);
    if (invalidate && m_hWnd != nullptr) Invalidate(true);
}

// Borrows SetWorldRect for a target of another size. The client size is put back but the mapping
// stays fitted to the target, so a caller must save the view state first and restore it later.
void CFloatView::FitRectToSize(const FloatRect& rect, CSize size, bool invalidate) {
    const int cx = m_cx, cy = m_cy;
    m_cx = size.cx;
    m_cy = size.cy;
    SetWorldRect(rect, invalidate);
    m_cx = cx;
    m_cy = cy;
}

void CFloatView::SaveViewState() {
    m_saved.ox = m_ox;
    m_saved.oy = m_oy;
    m_saved.sx = m_sx;
    m_saved.sy = m_sy;
    m_saved.visible = m_visible;
    m_saved.cx = m_cx;
    m_saved.cy = m_cy;
}

// The client size is left as it stands, so a resize during an export isn't undone. Callers run
// SetWorldRect next to fit the restored area to the present size.
void CFloatView::RestoreViewState() {
    m_ox = m_saved.ox;
    m_oy = m_saved.oy;
    m_sx = m_saved.sx;
    m_sy = m_saved.sy;
    m_visible = m_saved.visible;
}

void CFloatView::ZoomToFit() {
    m_history.Clear();
    const FloatRect e = GetDocumentExtent();
    const float w = e.x1 - e.x0, h = e.y1 - e.y0;
    const auto m = static_cast<float>(m_fitMargin);
    // The margin is a fraction of the extent on both sides: 0.05 on a width of 200 adds 10 left
    // and right, 220 in total.
    SetWorldRect(FloatRect{e.x0 - m * w, e.y0 - m * h, e.x1 + m * w, e.y1 + m * h}, true);
}

// The rectangle is in y-up logical pixels and must be ordered, since the size test takes plain
// differences and one reversed both ways would pass for a click.
void CFloatView::OnRubberBandDone(UINT command, const RECT& rect) {
    FloatRect next;
    if (command == ViewCommand::kZoom) {
        m_history.Push(m_visible);
        if (rect.right - rect.left > 2 || rect.bottom - rect.top > 2) {
            next = DeviceRectToWorld(rect);
            next.Normalize();
        } else {
            const FloatPoint c =
                DeviceToWorld((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
            // A quarter of the visible size on either side of the centre leaves half of it, so a
            // click zooms in by 2.
            const float hw = 0.25f * (m_visible.x1 - m_visible.x0);
            const float hh = 0.25f * (m_visible.y1 - m_visible.y0);
            next = FloatRect{c.x - hw, c.y - hh, c.x + hw, c.y + hh};
        }
    } else if (command == ViewCommand::kZoomBack) {
        if (!m_history.Pop(&next)) {
            // With no earlier step to return to, the view zooms out by 2 about its centre: 2 to 6
            // has centre 4 and width 4, and becomes 0 to 8.
            const float cx = (m_visible.x0 + m_visible.x1) * 0.5f;
            const float cy = (m_visible.y0 + m_visible.y1) * 0.5f;
            const float w = m_visible.x1 - m_visible.x0, h = m_visible.y1 - m_visible.y0;
            next = FloatRect{cx - w, cy - h, cx + w, cy + h};
        }
    } else {
        return;
    }
    SetWorldRect(next, true);
}

// ---------------------------------------------------------------------------
// Scrolling

FloatRect CFloatView::GetScrollArea() const {
    const FloatRect e = GetDocumentExtent();
    const auto m = static_cast<float>(m_scrollMargin);
    // The margin grows with the visible size, so the reachable area depends on the zoom. With
    // margin 0.5, 40 units visible and a document from 0 to 100, it runs from -20 to 120.
    const float vw = m_visible.x1 - m_visible.x0;
    const float vh = m_visible.y1 - m_visible.y0;
    return FloatRect{e.x0 - m * vw, e.y0 - m * vh, e.x1 + m * vw, e.y1 + m * vh};
}

void CFloatView::UpdateScrollBars(int flags) {
    if (!m_bHasScrollBars || m_hWnd == nullptr) return;
    const FloatRect a = GetScrollArea();
    // Bit 2 renews the units per world length and the page sizes, bit 4 the thumb positions. The
    // page block must run first, since the vertical position is worked out from the page size.
    if (flags & 2) {
        if (a.x1 - a.x0 > 0.0f) m_kx = 32768.0f / (a.x1 - a.x0);
        if (a.y1 - a.y0 > 0.0f) m_ky = 32768.0f / (a.y1 - a.y0);
        auto page = [](float k, float size) {
            // The visible share in scroll units, held between 0 and the range. With 40 of 140
            // units visible this is 32768 * 40 / 140, rounded to 9362.
            const double p = std::floor(static_cast<double>(k) * size + 0.5);
            return p >= kScrollRange ? kScrollRange : static_cast<int>(std::max(p, 0.0));
        };
        SCROLLINFO info;
        info.fMask = SIF_PAGE | SIF_DISABLENOSCROLL;
        info.nPage = page(m_kx, m_visible.x1 - m_visible.x0);
        SetScrollInfo(SB_HORZ, info, true);
        info.nPage = page(m_ky, m_visible.y1 - m_visible.y0);
        SetScrollInfo(SB_VERT, info, true);
    }
    if (flags & 4) {
        const int h = static_cast<int>(std::floor((m_visible.x0 - a.x0) * m_kx + 0.5f));
        SCROLLINFO vinfo;
        GetScrollInfo(SB_VERT, &vinfo, SIF_PAGE);
        // Bar positions grow downwards and world y upwards, so the vertical range is negative. A
        // view at the bottom of the area gets minus the page size, which puts the thumb at the
        // lower end.
        const int v = -(static_cast<int>(std::floor((m_visible.y0 - a.y0) * m_ky + 0.5f)) +
                        static_cast<int>(vinfo.nPage));
        SCROLLINFO info;
        info.fMask = SIF_POS | SIF_DISABLENOSCROLL;
        info.nPos = h;
        SetScrollInfo(SB_HORZ, info, true);
        info.nPos = v;
        SetScrollInfo(SB_VERT, info, true);
    }
}

bool CFloatView::OnScroll(UINT scrollCode, UINT pos, bool doScroll) {
    const FloatRect a = GetScrollArea();
    const float vw = m_visible.x1 - m_visible.x0;
    const float vh = m_visible.y1 - m_visible.y0;
    // Positions below are world offsets from the lower-left corner of the scroll area. The cases
    // may overshoot, because ScrollBy limits the result.
    const double x0 = m_visible.x0 - a.x0;
    const double y0 = m_visible.y0 - a.y0;
    double x = x0, y = y0;
    switch (scrollCode & 0xFF) {
        case SB_LINELEFT:
            x -= kLinePixels / m_sx;
            break;
        case SB_LINERIGHT:
            x += kLinePixels / m_sx;
            break;
        case SB_PAGELEFT:
            // The step is rounded to whole pixels before it becomes world units: a client width of
            // 400 moves by 260 pixels.
            x -= std::floor(kPageFraction * m_cx + 0.5f) / m_sx;
            break;
        case SB_PAGERIGHT:
            x += std::floor(kPageFraction * m_cx + 0.5f) / m_sx;
            break;
        case SB_THUMBPOSITION:
            x = std::floor(m_sx * static_cast<double>(pos) / m_kx + 0.5) / m_sx;
            break;
        case SB_LEFT:
            x = 0.0;
            break;
        case SB_RIGHT:
            x = (a.x1 - a.x0) - vw;
            break;
        default:
            break;
    }
    // The low byte holds the horizontal code and the next one the vertical. A value above 7 leaves
    // y unchanged, so one call can move a single axis.
    const UINT v = (scrollCode >> 8) & 0xFF;
    if (v <= 7) {
        switch (v) {
            case SB_LINEUP:
                y += kLinePixels / m_sy;
                break;
            case SB_LINEDOWN:
                y -= kLinePixels / m_sy;
                break;
            case SB_PAGEUP:
                y += std::floor(kPageFraction * m_cy + 0.5f) / m_sy;
                break;
            case SB_PAGEDOWN:
                y -= std::floor(kPageFraction * m_cy + 0.5f) / m_sy;
                break;
            case SB_THUMBPOSITION: {
                // The vertical range lies below zero, so the position is read as a signed number.
                // This reverses the formula in UpdateScrollBars: with 100 units to a world unit,
                // height 40 and position -5000, y is -40 + 50 = 10.
                const double p = static_cast<int>(pos);
                y = std::floor((-vh - p / m_ky) * m_sy + 0.5) / m_sy;
                break;
            }
            case SB_TOP:
                y = (a.y1 - a.y0) - vh;
                break;
            case SB_BOTTOM:
                y = 0.0;
                break;
            default:
                break;
        }
    }
    const bool moved = ScrollBy(x - x0, y - y0, doScroll);
    if (moved && doScroll) UpdateWindow();
    return moved;
}

bool CFloatView::OnScrollBy(CSize sizeScroll, bool doScroll) {
    // The size is in pixels and a positive cy moves the view up in the world, as y does in
    // ScrollBy.
    return ScrollBy(sizeScroll.cx / m_sx, sizeScroll.cy / m_sy, doScroll);
}

bool CFloatView::ScrollBy(double dx, double dy, bool doScroll) {
    if ((GetStyle() & WS_HSCROLL) == 0) dx = 0.0;
    if ((GetStyle() & WS_VSCROLL) == 0) dy = 0.0;
    const FloatRect a = GetScrollArea();
    const double x0 = m_visible.x0 - a.x0;
    const double y0 = m_visible.y0 - a.y0;
    // The furthest offset that keeps the view inside the area; it is zero when the view is larger
    // than the area.
    const double maxX =
        std::max(0.0, static_cast<double>(a.x1 - a.x0) - (m_visible.x1 - m_visible.x0));
    const double maxY =
        std::max(0.0, static_cast<double>(a.y1 - a.y0) - (m_visible.y1 - m_visible.y0));
    const double nx = std::min(std::max(x0 + dx, 0.0), maxX);
    const double ny = std::min(std::max(y0 + dy, 0.0), maxY);
    if (nx == x0 && ny == y0) return false;
    // A trial call stops here and reports that there is room to move, leaving window and mapping
    // untouched.
    if (!doScroll) return true;
    // The move is rounded to whole pixels so that the shifted window contents and the mapping
    // agree. At scale 10, a move of 2.34 becomes 23 pixels, and m_visible shifts by 2.3.
    const int pxX = static_cast<int>(std::floor((nx - x0) * m_sx + 0.5));
    const int pxY = static_cast<int>(std::floor((ny - y0) * m_sy + 0.5));
    if (pxX == 0 && pxY == 0) return false;
    // Contents move against the view: left when it goes right, and down, which is positive in
    // client pixels, when it goes up.
    ScrollWindow(-pxX, pxY);
    m_ox -= static_cast<float>(pxX);
    m_oy -= static_cast<float>(pxY);
    const float wx = pxX / m_sx, wy = pxY / m_sy;
    m_visible.x0 += wx;
    m_visible.x1 += wx;
    m_visible.y0 += wy;
    m_visible.y1 += wy;
    // The zoom is unchanged, so page sizes still hold and just the thumbs need to move.
    UpdateScrollBars(4);
    return true;
}

bool CFloatView::OnMouseWheel(UINT flags, short delta, CPoint point) {
    ScreenToClient(&point);
    // Fine wheels send parts of a notch, so the remainder is carried over: two deltas of 60 do
    // nothing and then one step. Division towards zero treats both directions alike.
    m_wheelRest += delta;
    const int notches = m_wheelRest / WHEEL_DELTA;
    m_wheelRest -= notches * WHEEL_DELTA;
    if (notches == 0) return true;
    if (flags & MK_CONTROL) {
        // Notches multiply, so two of them zoom by kWheelZoom squared, and a negative count gives
        // the inverse factor.
        ZoomAbout(point, std::pow(kWheelZoom, static_cast<float>(notches)));
        return true;
    }
    // Through the bar's own road, so panes sharing a splitter's bar move
    // together.
    const bool horizontal = (flags & MK_SHIFT) != 0;
    const UINT message = horizontal ? WM_HSCROLL : WM_VSCROLL;
    const UINT code = notches > 0 ? (horizontal ? SB_LINELEFT : SB_LINEUP)
                                  : (horizontal ? SB_LINERIGHT : SB_LINEDOWN);
    CScrollBar* bar = GetScrollBarCtrl(horizontal ? SB_HORZ : SB_VERT);
    CWnd* target = bar != nullptr && bar->GetParent() != nullptr ? bar->GetParent() : this;
    // One line message goes out for each notch, and the bar's handle goes with it so that
    // OnHScroll or OnVScroll can check where it came from.
    for (int i = std::abs(notches); i > 0; --i)
        target->SendMessage(message, MAKEWPARAM(static_cast<int>(code), 0),
                            reinterpret_cast<LPARAM>(bar != nullptr ? bar->m_hWnd : nullptr));
    return true;
}

void CFloatView::ZoomAbout(CPoint point, float factor) {
    if (!(factor > 0.0f)) return;
    // `point` is a client position (y downwards), as the wheel gives it.
    const FloatPoint p = ClientToWorld(point);
    const FloatRect& v = m_visible;
    // Distances from the point to the four edges are divided by the factor, which keeps the point
    // in place. With 0 to 8 visible, the point at 6 and factor 2, the result is 3 to 7, and 6 is
    // still three quarters across.
    const FloatRect next{p.x - (p.x - v.x0) / factor, p.y - (p.y - v.y0) / factor,
                         p.x + (v.x1 - p.x) / factor, p.y + (v.y1 - p.y) / factor};
    m_history.Push(m_visible);
    SetWorldRect(next, true);
}

void CFloatView::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // A null bar stands for a message without a bar control and is accepted; a control other than
    // this view's own bar is ignored. The other axis gets a code that means no movement.
    if (bar != nullptr && bar != GetScrollBarCtrl(SB_HORZ)) return;
    OnScroll(MakeScrollCode(code, kNoScrollCode), pos, true);
}

void CFloatView::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (bar != nullptr && bar != GetScrollBarCtrl(SB_VERT)) return;
    OnScroll(MakeScrollCode(kNoScrollCode, code), pos, true);
}

// ---------------------------------------------------------------------------
// Window life

void CFloatView::OnInitialUpdate() {
    CExportableView::OnInitialUpdate();
    CRect r;
    GetClientRect(&r);
    m_cx = r.Width();
    m_cy = r.Height();
    m_ownDC = std::make_unique<CClientDC>(this);
    SetYUpMapping(*m_ownDC, m_cy);
    if (CWnd* frame = GetParent()) {
        CRect fr;
        frame->GetWindowRect(&fr);
        m_frameLeft = fr.left;
        m_frameBottom = fr.bottom;
        m_frameWidth = fr.Width();
        m_frameHeight = fr.Height();
    }
    if (m_bHasScrollBars) {
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_DISABLENOSCROLL;
        info.nMin = 0;
        info.nMax = kScrollRange;
        SetScrollInfo(SB_HORZ, info, false);
        // The vertical range runs from -32767 to 0, to match the negative positions
        // UpdateScrollBars computes.
        info.nMin = -kScrollRange;
        info.nMax = 0;
        SetScrollInfo(SB_VERT, info, false);
        EnableScrollBarCtrl(SB_HORZ, true);
        EnableScrollBarCtrl(SB_VERT, true);
        // The bars take their room from the client area.
        GetClientRect(&r);
        m_cx = r.Width();
        m_cy = r.Height();
        // The mapping's origin depends on the height, so it is set again once the bars have taken
        // their share.
        SetYUpMapping(*m_ownDC, m_cy);
    }
    const auto& maximized = GetViewHooks().isActiveChildMaximized;
    // This remembers that the active child was maximised while this frame may not be yet; OnSize
    // then fits the picture again when the frame becomes zoomed.
    m_bWasMaximized = maximized && maximized();
    ZoomToFit();
}

void CFloatView::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    if (hint == 1) {
        // Hint 1 means that just the bars need renewing, so the picture isn't invalidated.
        if (m_bHasScrollBars) UpdateScrollBars(2 | 4 | 16 | 1);
        return;
    }
    CExportableView::OnUpdate(sender, hint, object);
}

void CFloatView::OnSize(UINT type, int cx, int cy) {
    CExportableView::OnSize(type, cx, cy);
    // The picture hangs from the bottom row, so the origin must follow the new height.
    if (m_ownDC) m_ownDC->SetViewportOrg(0, cy > 0 ? cy - 1 : 0);
    if (type == SIZE_RESTORED && m_cx > 0 && m_cy > 0) {
        // The scale and lower-left corner stay, and the right and top edges move. At scale 10,
        // going from 400 to 300 pixels takes 10 units off x1. It needs the old size, so it comes
        // before m_cx and m_cy are replaced.
        m_visible.x1 -= static_cast<float>(m_cx - cx) / m_sx;
        m_visible.y1 -= static_cast<float>(m_cy - cy) / m_sy;
    }
    if (CWnd* frame = GetParent()) {
        CRect fr;
        frame->GetWindowRect(&fr);
        m_frameLeft = fr.left;
        m_frameBottom = fr.bottom;
        m_frameWidth = fr.Width();
        m_frameHeight = fr.Height();
    }
    m_cx = cx;
    m_cy = cy;
    if (m_bWasMaximized) {
        CFrameWindow* frame = GetParentFrameWindow();
        if (frame != nullptr && frame->IsZoomed()) {
            // Clearing the flag first makes this happen once; later size changes keep the user's
            // zoom.
            m_bWasMaximized = false;
            ZoomToFit();
        }
    }
    if (m_bHasScrollBars) UpdateScrollBars(2 | 4 | 16 | 1);
    // The backing store keeps its pixels at the top-left; the picture is
    // anchored at the bottom-left, so it is drawn again.
    if (m_hWnd != nullptr) Invalidate(true);
}

void CFloatView::OnSetFocus(CWnd* oldWnd) {
    if (const auto& show = GetViewHooks().showContextBar) show(GetContextBarId());
    m_stringizer.MeasureWidth(nullptr, 0);
    CExportableView::OnSetFocus(oldWnd);
}

void CFloatView::OnDestroy() {
    // Observers are told while the window and the view's context still exist. The context is then
    // released before the base class finishes the destruction.
    m_observers.Notify(this);
    m_ownDC.reset();
    CExportableView::OnDestroy();
}

LRESULT CFloatView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pBand != nullptr && m_pBand->OnTrackMessage(message, wParam, lParam)) return 0;
    return CExportableView::WindowProc(message, wParam, lParam);
}

bool CFloatView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // Code -1 is a request for the item's state and code 0 the command itself; other codes go to
    // the base class.
    if (code == -1) {
        CCmdUI* ui = static_cast<CCmdUI*>(extra);
        switch (id) {
            case ViewCommand::kCopy:
            case ViewCommand::kSavePicture:
            case ViewCommand::kRedraw:
            case ViewCommand::kPrint:
            case ViewCommand::kPrintDirect:
            case ViewCommand::kPrintPreview:
                if (ui != nullptr) ui->Enable(true);
                return true;
            default:
                break;
        }
        return CExportableView::OnCmdMsg(id, code, extra, handlerInfo);
    }
    if (code != 0) return CExportableView::OnCmdMsg(id, code, extra, handlerInfo);
    switch (id) {
        case ViewCommand::kCopy:
            OnEditCopy();
            return true;
        case ViewCommand::kSavePicture:
            OnSavePicture();
            return true;
        case ViewCommand::kRedraw:
            if (!IsIconic()) {
                Invalidate(true);
                UpdateWindow();
            }
            return true;
        case ViewCommand::kPrint:
        case ViewCommand::kPrintDirect:
            PrintViewToChosenFile([this](const std::string& path) { return PrintToPdf(path); });
            return true;
        case ViewCommand::kPrintPreview:
            // The preview draws its page through OnPrint, the same routine PrintToPdf uses, so
            // both show the same picture.
            OpenViewPrintPreview(this, [this](CPrintDC& dc) { OnPrint(&dc); });
            return true;
        default:
            break;
    }
    return CExportableView::OnCmdMsg(id, code, extra, handlerInfo);
}

// ---------------------------------------------------------------------------
// Exports and printing

void CFloatView::BeginMetafileExport(CDC* dc, int width, int height) {
    SaveViewState();
    if (dc != nullptr) SetYUpMapping(*dc, height);
    const FloatRect extent = GetDocumentExtent();
    const bool whole = Contains(m_visible, extent);
    // If the whole document is in view, the empty margin around it is dropped and the document
    // alone fills the picture.
    if (whole) m_visible = extent;
    const FloatRect R = m_visible;
    if (Usable(R) && width > 1 && height > 1) {
        float sx = static_cast<float>(width - 1) / (R.x1 - R.x0);
        float sy = static_cast<float>(height - 1) / (R.y1 - R.y0);
        // The smaller scale wins and the picture stays at the lower left. An area 100 by 100 on
        // 801 by 401 pixels gives scales 8 and 4, so both become 4 and the left half is used.
        if (m_kind == kIsotropic) sx = sy = std::min(sx, sy);
        m_sx = sx;
        m_sy = sy;
        m_ox = 0.5f - sx * R.x0;
        m_oy = 0.5f - sy * R.y0;
    }
    if (!whole && dc != nullptr) {
        // The clip uses the mapping just set, so it must come after it. Four extra pixels leave
        // room for strokes that straddle the edge.
        CRect clip = WorldRectToDevice(m_visible);
        clip = Ordered(clip);
        clip.InflateRect(4, 4);
        dc->IntersectClipRect(&clip);
    }
    m_pDrawDC = dc;
    m_bMetafileExport = true;
}

void CFloatView::BeginBitmapExport(CDC* dc, int width, int height) {
    SaveViewState();
    if (dc != nullptr) SetYUpMapping(*dc, height);
    const FloatRect extent = GetDocumentExtent();
    const bool whole = Contains(m_visible, extent);
    // A bitmap keeps the visible area, margins included, where a metafile trims to the document.
    // Here the containment test decides just the clipping.
    FitRectToSize(m_visible, CSize(width, height), false);
    if (!whole && dc != nullptr) {
        CRect clip = Ordered(GetVisibleDeviceRect());
        dc->IntersectClipRect(&clip);
    }
    m_pDrawDC = dc;
    m_bBitmapExport = true;
}

void CFloatView::EndExport(CDC* /*dc*/) {
    m_pDrawDC = nullptr;
    RestoreViewState();
    m_bMetafileExport = m_bBitmapExport = false;
    // The saved mapping may belong to an older client size, so the visible area is fitted again to
    // the present one.
    SetWorldRect(m_visible, false);
}

void CFloatView::OnPrint(CDC* dc) {
    if (dc == nullptr) return;
    m_pDrawDC = dc;
    SaveViewState();
    // One inch from the paper's edge, less the part the device can't reach, and zero if that part
    // is larger than an inch.
    const int mx = std::max(0, dc->GetDeviceCaps(LOGPIXELSX) - dc->GetDeviceCaps(PHYSICALOFFSETX));
    const int my = std::max(0, dc->GetDeviceCaps(LOGPIXELSY) - dc->GetDeviceCaps(PHYSICALOFFSETY));
    const int pageW = dc->GetDeviceCaps(HORZRES) - 2 * mx;
    const int pageH = dc->GetDeviceCaps(VERTRES) - 2 * my;
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(1000, 1000);
    dc->SetViewportExt(1000, -1000);
    // The origin is the bottom-left corner inside the margins: a picture height of 3000 and a
    // margin of 500 give row 3499.
    dc->SetViewportOrg(mx, pageH + my - 1);
    const FloatRect extent = GetDocumentExtent();
    const bool whole = Contains(m_visible, extent);
    if (whole) m_visible = extent;
    const FloatRect R = m_visible;
    if (Usable(R) && pageW > 1 && pageH > 1) {
        float sx = static_cast<float>(pageW - 1) / (R.x1 - R.x0);
        float sy = static_cast<float>(pageH - 1) / (R.y1 - R.y0);
        if (m_kind == kIsotropic) {
            // The tight axis fills its side of the page and the other is centred, unlike a
            // metafile, which stays at the lower left.
            if (sx < sy) {
                m_ox = 0.5f - R.x0 * sx;
                m_oy = static_cast<float>(pageH / 2) - sx * ((R.y0 + R.y1) * 0.5f);
            } else {
                m_oy = 0.5f - R.y0 * sy;
                m_ox = static_cast<float>(pageW / 2) - sy * ((R.x0 + R.x1) * 0.5f);
            }
            sx = sy = std::min(sx, sy);
        } else {
            m_ox = 0.5f - R.x0 * sx;
            m_oy = 0.5f - R.y0 * sy;
        }
        m_sx = sx;
        m_sy = sy;
    }
    dc->SaveDC();
    if (!whole) {
        CRect clip = Ordered(WorldRectToDevice(m_visible));
        // A 36th of an inch of slack for strokes at the edge, which is 16 dots at 600 dots per
        // inch.
        const int grow = dc->GetDeviceCaps(LOGPIXELSX) / 36;
        clip.InflateRect(grow, grow);
        dc->IntersectClipRect(&clip);
    }
    CViewPalette palette(m_bMonochrome, dc->GetDeviceCaps(LOGPIXELSX));
    CViewPalette* previous = g_pCurrentPalette;
    // Drawing code reads the global palette, so a printer-resolution one is put in its place for
    // this call. It is a local object, so the pointer must be set back before it goes out of
    // scope.
    g_pCurrentPalette = &palette;
    OnDraw(dc);
    g_pCurrentPalette = previous;
    dc->RestoreDC(-1);
    RestoreViewState();
    // The mapping still holds printer scales until RestoreViewState has run, and this then fits
    // the restored area to the window again.
    SetWorldRect(m_visible, true);
    m_pDrawDC = nullptr;
}

void OpenViewPrintPreview(CWnd* view, std::function<void(CPrintDC& dc)> drawPage) {
    if (view == nullptr || view->m_hWnd == nullptr || !drawPage) return;
    PrintPreviewOptions options;
    // The sheet the user chose in Print Setup, at the screen's resolution.
    options.setup = CPrintDC::GetDefaultSetup();
    options.setup.dpi = 96;
    // The caption of the nearest window that has one (the document's frame).
    for (CWnd* w = view; w != nullptr && options.title.empty(); w = w->GetParent())
        options.title = w->GetWindowText();
    // The function is copied into the options, so it stays valid after this call returns. A page
    // that can't be started ends the drawing with false.
    options.drawPages = [drawPage](CPrintDC& dc) {
        if (!dc.StartPage()) return false;
        drawPage(dc);
        return dc.EndPage();
    };
    // The handle is kept and not the view pointer, because the preview can outlast the view. The
    // lookup gives null once the window is gone, and printing then does nothing.
    const HWND hwnd = view->m_hWnd;
    options.print = [hwnd] {
        if (CWnd* target = CWnd::FromHandlePermanent(hwnd))
            target->SendMessage(WM_COMMAND, ViewCommand::kPrint);
    };
    if (CPrintPreviewWnd::Open(view->GetTopLevelParent(), std::move(options)) == nullptr)
        ShowMessageBoxId(kIdsNoPrintPreview, MB_OK | MB_ICONEXCLAMATION);
}

void PrintViewToChosenFile(const std::function<bool(const std::string& path)>& print) {
    FileDialogRequest request;
    request.save = true;
    request.filter = LoadResString(kIdsPdfFilter);
    request.defaultExtension = "pdf";
    request.overwritePrompt = true;
    const std::string path = ShowFileDialog(request);
    // An empty path means the user cancelled, which is no error, so the message appears just for a
    // failed print.
    if (!path.empty() && !print(path))
        ShowMessageBox(FormatResString(kIdsPrintFailed, {path}), MB_OK | MB_ICONEXCLAMATION);
}

bool CFloatView::PrintToPdf(const std::string& path) {
    CPrintDC dc;
    if (!dc.StartDoc(path, GetWindowText())) return false;
    if (!dc.StartPage()) {
        // The document is already open here, so it must be aborted before giving up.
        dc.AbortDoc();
        return false;
    }
    OnPrint(&dc);
    dc.EndPage();
    return dc.EndDoc();
}

void CFloatView::OnEditCopy() {
    // The clipboard keeps the rendering part; the source itself may go.
    CViewDataSource source(this);
    source.OfferFormats();
    source.SetClipboard();
}

bool CFloatView::CopyPictureToClipboard(int width, int height, int depth) {
    CViewDataSource source(this);
    source.SetOptions(width, height, depth);
    source.OfferDragFormats(CF_DIB);
    // Other programs read the same bitmap as PNG.
    source.OfferDragFormats(ClipboardFormatPng());
    return source.SetClipboard();
}

bool CFloatView::OnSavePicture() {
    CViewDataSource source(this);
    return source.SaveToFile();
}

namespace {

HRESULT MakePoint(double x, double y, IDispatch** out) {
    const auto& make = GetViewHooks().newPoint;
    // Point objects come from a hook, and without one the automation calls report E_NOTIMPL.
    if (!make) return E_NOTIMPL;
    return make(x, y, out);
}

}  // namespace

HRESULT CFloatView::GetTrackedPoint(VARIANT_BOOL useB, int* flagsOut, IDispatch** pointOut) {
    if (pointOut == nullptr) return E_POINTER;
    *pointOut = nullptr;
    double x = 0, y = 0;
    int flags = 0;
    const int selector = useB ? CMouseTracker::kSelectB : 0;
    // S_FALSE tells the caller that no position has been recorded yet, which is different from an
    // error.
    if (!m_tracker.Read(CMouseTracker::kCurrent, selector, &x, &y, &flags)) return S_FALSE;
    if (flagsOut != nullptr) *flagsOut = flags;
    return MakePoint(x, y, pointOut);
}

HRESULT CFloatView::GetTrackedRect(VARIANT_BOOL useB, IDispatch** corner1, IDispatch** corner2,
                                   int* flagsOut, VARIANT_BOOL* ok) {
    if (ok == nullptr) return E_POINTER;
    const int selector = useB ? CMouseTracker::kSelectB : 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int flags = 0;
    // Both corners must have been recorded. The flags are taken from the first, since Record
    // stores the same ones with both.
    if (!m_tracker.Read(CMouseTracker::kCorner1, selector, &x1, &y1, &flags) ||
        !m_tracker.Read(CMouseTracker::kCorner2, selector, &x2, &y2, nullptr)) {
        return S_FALSE;
    }
    if (flagsOut != nullptr) *flagsOut = flags;
    HRESULT hr = S_OK;
    if (corner1 != nullptr) {
        hr = MakePoint(x1, y1, corner1);
        *ok = SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE;
    }
    if (corner2 != nullptr) {
        hr = MakePoint(x2, y2, corner2);
        *ok = SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return hr;
}

HRESULT CFloatView::GetTrackedClick(VARIANT_BOOL useB, IDispatch** pointOut, int* flagsOut,
                                    VARIANT_BOOL* ok) {
    if (ok == nullptr) return E_POINTER;
    *ok = VARIANT_FALSE;
    const int selector = useB ? CMouseTracker::kSelectB : 0;
    double x = 0, y = 0;
    int flags = 0;
    if (!m_tracker.Read(CMouseTracker::kClick, selector, &x, &y, &flags)) return S_FALSE;
    if (flagsOut != nullptr) *flagsOut = flags;
    // The point is optional: without it the caller still gets the flags and S_OK, and ok stays
    // false because no point was made.
    if (pointOut == nullptr) return S_OK;
    const HRESULT hr = MakePoint(x, y, pointOut);
    *ok = SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
}

void CFloatView::TrackDeviceRect(const RECT& rect, int flags, const SnapGrid* gridA,
                                 const SnapGrid* gridB) {
    CRect r(rect);
    if (CDC* dc = GetDrawDC()) dc->DPtoLP(&r);
    r = Ordered(r);
    // A band of at most 2 pixels each way is recorded as a click, the same limit the zoom uses.
    const bool click = r.Width() <= 2 && r.Height() <= 2;
    FloatRect world = DeviceRectToWorld(r);
    world.Normalize();
    m_tracker.Record(click, world, flags, gridA, gridB);
}

void CFloatView::DrawRubberLine(CDC* dc, const POINT points[2], int rop) {
    if (dc == nullptr) return;
    CPoint p[2] = {points[0], points[1]};
    for (CPoint& q : p) {
        dc->DPtoLP(&q);
        // Both ends go to world units, are snapped and come back, so the line shows where the
        // points would really land.
        const FloatPoint w = SnapPoint(DeviceToWorld(q.x, q.y));
        q = WorldToDevice(w.x, w.y);
    }
    if (p[0] == p[1]) return;
    double a = GetArcAngle();
    // Exchanging the ends turns a negative angle into a positive one, so the arc code below deals
    // with one direction.
    if (a < 0) {
        a = -a;
        std::swap(p[0], p[1]);
    }
    const int oldRop = dc->SetROP2(rop);
    // If rop is an XOR mode, white inverts the pixels beneath, and drawing the same line again
    // removes it.
    CGdiObject* oldPen = dc->SelectStockObject(WHITE_PEN);
    if (a == 0.0) {
        dc->MoveTo(p[0]);
        dc->LineTo(p[1]);
    } else {
        const double hx = (p[1].x - p[0].x) / 2.0, hy = (p[1].y - p[0].y) / 2.0;
        // The centre lies on the line through the chord's middle at right angles to it, at f times
        // half the chord. For a quarter circle from (0, 0) to (10, 0), f is 1, the centre (5, 5)
        // and r about 7.07; for a half circle f is 0.
        const double f = std::tan((3.14159265358979323846 - a) / 2.0);
        const double cx = p[0].x + hx - f * hy, cy = p[0].y + hy + f * hx;
        const double r = std::hypot(hx - f * hy, hy + f * hx);
        // With y pointing up the box's top is the larger value, hence cy + r in second place.
        const CRect box(
            static_cast<int>(std::lround(cx - r)), static_cast<int>(std::lround(cy + r)),
            static_cast<int>(std::lround(cx + r)), static_cast<int>(std::lround(cy - r)));
        dc->Arc(box.left, box.top, box.right, box.bottom, p[0].x, p[0].y, p[1].x, p[1].y);
    }
    if (oldPen != nullptr) dc->SelectObject(oldPen);
    dc->SetROP2(oldRop);
}

// ---------------------------------------------------------------------------
// CFloatFrame

CFloatFrame::CFloatFrame(std::int32_t kind)
    : CChildFrame(kind), m_sideBars(std::make_unique<CSideDockBars>(this)) {}

CFloatFrame::~CFloatFrame() = default;

bool CFloatFrame::EnableDockingBars() {
    // Both sides are created before the results are combined, so a failure on the left doesn't
    // keep the right one from appearing.
    const bool left = m_sideBars->CreateSide(false);
    const bool right = m_sideBars->CreateSide(true);
    RecalcLayout();
    return left && right;
}

bool CFloatFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // While a docking frame has the user's attention, document windows keep
    // out of the command routing.
    if (!HasCommandRouting()) return false;
    CViewWindow* view = GetActiveView();
    // The active view gets the command first, provided its window exists, and the frame handles
    // what the view leaves.
    if (view != nullptr && view->m_hWnd != nullptr &&
        view->OnCmdMsg(id, code, extra, handlerInfo)) {
        return true;
    }
    return CChildFrame::OnCmdMsg(id, code, extra, handlerInfo);
}

void CFloatFrame::OnNewWindow() {
    CDocument* doc = GetActiveDocument();
    CDocTemplate* docTemplate = doc != nullptr ? doc->GetDocTemplate() : nullptr;
    if (docTemplate == nullptr) return;
    // The new frame shows the same document and takes this one as its model; it still needs the
    // initial update below before its view has a size and mapping.
    CFrameWnd* frame = docTemplate->CreateNewFrame(doc, this);
    if (frame != nullptr) docTemplate->InitialUpdateFrame(frame, doc, true);
}

bool CFloatFrame::CopyActiveView() {
    // The cast also fails for exportable views not derived from CFloatView, such as
    // CAxesViewAlone, and the caller then gets false.
    auto* view = dynamic_cast<CFloatView*>(GetActiveView());
    if (view == nullptr) return false;
    view->OnEditCopy();
    return true;
}

bool CFloatFrame::CopyActiveViewPicture(int width, int height, int depth) {
    auto* view = dynamic_cast<CFloatView*>(GetActiveView());
    if (view == nullptr) return false;
    return view->CopyPictureToClipboard(width, height, depth);
}
