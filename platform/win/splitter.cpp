/*
 * Divides a window into a grid of panes with draggable bars between them, either fixed in number
 * or split and joined by the user. The layout turns the ideal size and minimum of each row and
 * column into a current size, and painting, hit testing and tracking derive their rectangles from
 * those sizes and the stored pane area. Panes are found by control id, so ids and counts have to
 * change together, followed by the shared scroll bars and then the layout. A drag moves only
 * tracker strips; the grid itself changes when the drag is committed.
 */
#include "platform/win/splitter.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

#include "platform/document.h"
#include "platform/win/dc.h"

namespace {

// One thickness for bars, split boxes and trackers, so what is drawn, what answers the mouse and
// what the layout sets aside agree.
constexpr int kBar = CSplitterWnd::kSplitBarSize;
// Pane ids are AFX_IDW_PANE_FIRST + row * 16 + col.
constexpr int kPaneIdSpan = 16 * 16;

// The strip that follows the mouse while a bar is dragged: a child of the
// splitter above its panes, in the shadow colour.
class SplitTracker : public CWnd {
  public:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, GetSysColor(COLOR_BTNSHADOW));
    }
};

// Sizes the first `count` slots of one direction within `length` pixels,
// with a bar between neighbours: every slot but the last gets its ideal
// size as far as there is room, the last one the rest. A slot that would be
// smaller than its minimum collapses to nothing; a collapsed last slot
// leaves its room to the nearest open slot before it. A single slot takes
// everything.
template <typename Info>
void LayOut(std::vector<Info>& info, int count, int length) {
    int room = std::max(0, length - (count - 1) * kBar);
    for (int i = 0; i < count; ++i) {
        Info& slot = info[static_cast<std::size_t>(i)];
        if (i == count - 1) {
            // The last slot's ideal is not looked at, so a change of the window's size shows there
            // first.
            slot.current = room;
        } else {
            // An ideal below the minimum means closed, however much room there is. Otherwise the
            // ideal is cut to the room left, and the slot closes if the cut takes it under its
            // minimum: with minimum 20 and ideal 60, a room of 40 gives 40 and a room of 15 gives
            // 0.
            slot.current = slot.ideal < slot.min ? 0 : std::clamp(slot.ideal, 0, room);
            if (slot.current < slot.min) slot.current = 0;
        }
        room -= slot.current;
    }
    if (count < 2) return;
    Info& last = info[static_cast<std::size_t>(count - 1)];
    // Were kBar 5, a length of 105 with a first ideal of 90 and minimums of 20 would leave 100 to
    // share, 90 and 10 at first. The 10 is under the minimum, so the slots end as 100 and 0.
    if (last.current >= last.min || last.current == 0) return;
    // If the earlier slots are all closed, the last one keeps its small size, so the room still
    // belongs to somebody.
    for (int i = count - 2; i >= 0; --i) {
        Info& open = info[static_cast<std::size_t>(i)];
        if (open.current == 0) continue;
        open.current += last.current;
        last.current = 0;
        return;
    }
}

// Where slot `index` starts, `origin` being where the first one starts.
template <typename Info>
int SlotStart(const std::vector<Info>& info, int index, int origin) {
    int at = origin;
    // A collapsed slot still has its bar, so the user can pull it open again: after sizes 40 and
    // 0, slot 2 starts at the origin plus 40 plus two bars.
    for (int i = 0; i < index; ++i) at += info[static_cast<std::size_t>(i)].current + kBar;
    return at;
}

}  // namespace

CSplitterWnd::CSplitterWnd() = default;
CSplitterWnd::~CSplitterWnd() {
    // Destroyed here rather than by CWnd, so that OnDestroy still reaches
    // this object and lets go of the frame's active view.
    DestroyWindow();
}

// ---------------------------------------------------------------------------
// Creation.

bool CSplitterWnd::CreateCommon(CWnd* parent, int maxRows, int maxCols, bool dynamic, DWORD style,
                                UINT id) {
    if (m_hWnd != nullptr || parent == nullptr || parent->m_hWnd == nullptr) return false;
    // The object can be created again once its window is gone, so bars, trackers and drag state of
    // the former window are dropped first.
    m_hBars.clear();
    m_vBars.clear();
    m_tracking = Hit{};
    m_rowTracker.reset();
    m_colTracker.reset();
    m_bDynamic = dynamic;
    m_nMaxRows = maxRows;
    m_nMaxCols = maxCols;
    m_nRows = dynamic ? 1 : maxRows;
    m_nCols = dynamic ? 1 : maxCols;
    // Sized for the maximum at once and kept at that length, so SplitLast can hold references to
    // two slots while the count changes, and sizes can be set for rows not yet split off.
    m_rows.assign(static_cast<std::size_t>(maxRows), RowColInfo{});
    m_cols.assign(static_cast<std::size_t>(maxCols), RowColInfo{});
    // A static slot starts with minimum 0, which the layout does not collapse until SetRowInfo or
    // SetColumnInfo gives it a minimum. A dynamic slot has the minimum pane size from the start.
    for (RowColInfo& row : m_rows) row.min = dynamic ? m_sizeMin.cy : 0;
    for (RowColInfo& col : m_cols) col.min = dynamic ? m_sizeMin.cx : 0;
    // The scroll styles name the shared bars; the window itself has none.
    m_dwScrollStyle = style & (WS_HSCROLL | WS_VSCROLL);
    const DWORD windowStyle = (style & ~(WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT)) | WS_CHILD;
    CRect rect;
    parent->GetClientRect(&rect);
    // Counts and slot arrays are filled by now because making the window may already bring a size
    // message, and OnSize runs the layout.
    if (!CreateEx(0, kCustomWindowClass, "", windowStyle, rect, parent, id)) return false;
    SyncScrollBars();
    RecalcLayout();
    return true;
}

// Makes only the empty grid; its panes come one at a time through CreateView.
bool CSplitterWnd::CreateStatic(CWnd* parent, int rows, int cols, DWORD style, UINT id) {
    if (rows < 1 || cols < 1 || rows > kMaxStaticPanes || cols > kMaxStaticPanes) return false;
    // Forgets the factory and the minimum pane size that an earlier dynamic creation may have left
    // in the object.
    m_newView = nullptr;
    m_sizeMin = CSize();
    return CreateCommon(parent, rows, cols, false, style, id);
}

bool CSplitterWnd::Create(CWnd* parent, int maxRows, int maxCols, CSize minPane,
                          ViewFactory newView, CDocument* doc, DWORD style, UINT id) {
    // At least one direction must have room for a second pane, else there would be nothing to
    // split.
    if (maxRows < 1 || maxCols < 1 || maxRows > kMaxDynamicPanes || maxCols > kMaxDynamicPanes ||
        (maxRows == 1 && maxCols == 1))
        return false;
    m_sizeMin = CSize(std::max<int>(0, minPane.cx), std::max<int>(0, minPane.cy));
    m_newView = std::move(newView);
    if (!CreateCommon(parent, maxRows, maxCols, true, style, id)) return false;
    // An empty factory is accepted and leaves the place at 0, 0 unfilled; every later split then
    // fails in MakePane and is taken back. If the first view cannot be made the window goes too,
    // so the object can be created again.
    if (m_newView && !MakePane(0, 0, m_newView, doc)) {
        DestroyWindow();
        return false;
    }
    // The layout in CreateCommon ran before the first pane existed, so it has to run again to give
    // that pane its size.
    RecalcLayout();
    return true;
}

// Fills one empty place of the grid. The counts must already cover the row and column, and a place
// that is taken is refused, because GetPane could not tell two children with the same id apart.
bool CSplitterWnd::MakePane(int row, int col, const ViewFactory& factory, CDocument* doc) {
    if (!factory || m_hWnd == nullptr || row < 0 || col < 0 || row >= m_nRows || col >= m_nCols ||
        GetPane(row, col) != nullptr)
        return false;
    CViewWindow* view = factory();
    if (view == nullptr) return false;
    // A view whose window fails has deleted itself already (PostNcDestroy),
    // so it is not deleted here.
    return view->CreateView(this, doc, IdFromRowCol(row, col), WS_CHILD | WS_VISIBLE);
}

bool CSplitterWnd::CreateView(int row, int col, const ViewFactory& factory, CSize initialSize,
                              CDocument* doc) {
    if (!MakePane(row, col, factory, doc)) return false;
    // Sizes belong to the row and the column, not to the pane: the view made last in a row decides
    // its height, the one made last in a column its width. In the last row or column the value has
    // no effect on the layout, as that slot takes the rest.
    m_rows[static_cast<std::size_t>(row)].ideal = initialSize.cy;
    m_cols[static_cast<std::size_t>(col)].ideal = initialSize.cx;
    RecalcLayout();
    return true;
}

// ---------------------------------------------------------------------------
// Panes.

CWnd* CSplitterWnd::GetPane(int row, int col) const {
    if (m_hWnd == nullptr || row < 0 || col < 0 || row >= m_nRows || col >= m_nCols) return nullptr;
    return GetDlgItem(static_cast<int>(IdFromRowCol(row, col)));
}

// Tells whether a window is a pane here and where. Either pointer may be null, and on failure both
// targets keep their values.
bool CSplitterWnd::IsChildPane(const CWnd* wnd, int* row, int* col) const {
    if (wnd == nullptr || m_hWnd == nullptr || wnd->m_hWnd == nullptr) return false;
    const CWnd* parent = wnd->GetParent();
    // Only direct children count, so a control inside a view whose id happens to lie in the pane
    // range is not taken for a pane.
    if (parent == nullptr || parent->m_hWnd != m_hWnd) return false;
    const int index = wnd->GetDlgCtrlID() - static_cast<int>(AFX_IDW_PANE_FIRST);
    // Other children have ids outside the range; the trackers, made with id 0, give a negative
    // index.
    if (index < 0 || index >= kPaneIdSpan) return false;
    // The reverse of row * 16 + col: index 35 is row 2, column 3. A column of 16 or more would
    // read back as a place in a later row.
    const int r = index / 16, c = index % 16;
    if (r >= m_nRows || c >= m_nCols) return false;
    if (row != nullptr) *row = r;
    if (col != nullptr) *col = c;
    return true;
}

// Walks the whole parent chain rather than asking the direct parent, so a splitter nested in
// another one finds its frame too.
CFrameWindow* CSplitterWnd::ParentFrame() const {
    for (CWnd* w = GetParent(); w != nullptr; w = w->GetParent())
        if (auto* frame = dynamic_cast<CFrameWindow*>(w)) return frame;
    return nullptr;
}

// The frame's active view is asked first, because it can stay the active one while the focus is
// somewhere else. The focus decides only when that view is no pane of this splitter, and then it
// must be on the pane itself, not on a control within it.
CWnd* CSplitterWnd::GetActivePane(int* row, int* col) const {
    if (CFrameWindow* frame = ParentFrame()) {
        CViewWindow* view = frame->GetActiveViewWindow();
        if (IsChildPane(view, row, col)) return view;
    }
    CWnd* focus = GetFocus();
    return IsChildPane(focus, row, col) ? focus : nullptr;
}

void CSplitterWnd::SetActivePane(int row, int col) {
    CWnd* pane = GetPane(row, col);
    if (pane == nullptr) return;
    auto* view = dynamic_cast<CViewWindow*>(pane);
    // A view goes through the frame, so that the frame's notion of the active view follows. Any
    // other pane, or a splitter outside a frame, just gets the focus.
    if (CFrameWindow* frame = ParentFrame(); frame != nullptr && view != nullptr) {
        frame->SetActiveView(view);
    } else {
        pane->SetFocus();
    }
}

// Only stores the wishes; they show at the next RecalcLayout. Rows up to the maximum are accepted,
// also ones not split off yet, and negative values become 0.
void CSplitterWnd::SetRowInfo(int row, int ideal, int min) {
    if (row < 0 || row >= m_nMaxRows) return;
    m_rows[static_cast<std::size_t>(row)].ideal = std::max(0, ideal);
    m_rows[static_cast<std::size_t>(row)].min = std::max(0, min);
}

void CSplitterWnd::GetRowInfo(int row, int& current, int& min) const {
    current = min = 0;
    if (row < 0 || row >= m_nMaxRows) return;
    // A row that is not in use yet reports size 0, though its minimum is already known.
    current = row < m_nRows ? m_rows[static_cast<std::size_t>(row)].current : 0;
    min = m_rows[static_cast<std::size_t>(row)].min;
}

void CSplitterWnd::SetColumnInfo(int col, int ideal, int min) {
    if (col < 0 || col >= m_nMaxCols) return;
    m_cols[static_cast<std::size_t>(col)].ideal = std::max(0, ideal);
    m_cols[static_cast<std::size_t>(col)].min = std::max(0, min);
}

void CSplitterWnd::GetColumnInfo(int col, int& current, int& min) const {
    current = min = 0;
    if (col < 0 || col >= m_nMaxCols) return;
    current = col < m_nCols ? m_cols[static_cast<std::size_t>(col)].current : 0;
    min = m_cols[static_cast<std::size_t>(col)].min;
}

// ---------------------------------------------------------------------------
// Layout.

int CSplitterWnd::ScrollBarExtent() const {
    // Without an application there is no style to ask, so a fixed width serves.
    if (qApp == nullptr) return 16;
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// The client area less scroll bars and split box strips. The counts are parameters because a strip
// is there only while another split is possible: SplitLast and the tracking code pass one row or
// column more to learn the area as it will be after the split.
CRect CSplitterWnd::PaneArea(int rows, int cols) const {
    CRect area;
    GetClientRect(&area);
    const int extent = ScrollBarExtent();
    if (HasVertBars()) area.right -= extent;
    if (HasHorzBars()) area.bottom -= extent;
    // Without scroll bars the split boxes are strips along the top and left.
    if (m_bDynamic && rows < m_nMaxRows && !HasVertBars()) area.top += kBar;
    if (m_bDynamic && cols < m_nMaxCols && !HasHorzBars()) area.left += kBar;
    // A window smaller than its scroll bars gives an empty area instead of a negative size.
    area.right = std::max(area.left, area.right);
    area.bottom = std::max(area.top, area.bottom);
    return area;
}

void CSplitterWnd::RecalcLayout() {
    if (m_hWnd == nullptr || m_nRows == 0 || m_nCols == 0) return;
    // Stored, because bar rectangles, hit testing and drags measure from this area until the next
    // layout.
    m_area = PaneArea(m_nRows, m_nCols);
    LayOut(m_rows, m_nRows, m_area.Height());
    LayOut(m_cols, m_nCols, m_area.Width());
    // Panes in a collapsed slot are not hidden but moved to size zero, so GetPane still finds
    // them. Places without a pane are skipped.
    for (int r = 0; r < m_nRows; ++r) {
        const int top = SlotStart(m_rows, r, m_area.top);
        const int height = m_rows[static_cast<std::size_t>(r)].current;
        for (int c = 0; c < m_nCols; ++c)
            if (CWnd* pane = GetPane(r, c))
                pane->MoveWindow(SlotStart(m_cols, c, m_area.left), top,
                                 m_cols[static_cast<std::size_t>(c)].current, height);
    }
    const int extent = ScrollBarExtent();
    for (std::size_t r = 0; r < m_vBars.size(); ++r) {
        int top = SlotStart(m_rows, static_cast<int>(r), m_area.top);
        int height = m_rows[r].current;
        // The split box takes the top end of the first vertical bar's place, so that bar starts
        // below it. A row shorter than the box would make the height negative, hence the limit at
        // 0 below.
        if (r == 0 && CanSplitRows()) {
            top += kBar;
            height -= kBar;
        }
        m_vBars[r]->MoveWindow(m_area.right, top, extent, std::max(0, height));
    }
    for (std::size_t c = 0; c < m_hBars.size(); ++c) {
        int left = SlotStart(m_cols, static_cast<int>(c), m_area.left);
        int width = m_cols[c].current;
        if (c == 0 && CanSplitColumns()) {
            left += kBar;
            width -= kBar;
        }
        m_hBars[c]->MoveWindow(left, m_area.bottom, std::max(0, width), extent);
    }
    // The moves repaint panes and scroll bars at most; the bars between them are drawn by the
    // splitter itself and need a paint of their own.
    Invalidate();
}

std::vector<CRect> CSplitterWnd::RowBarRects() const {
    std::vector<CRect> bars;
    // A bar runs on through the strip of vertical scroll bars, so it parts those as well and can
    // be dragged there.
    const int right = HasVertBars() ? m_area.right + ScrollBarExtent() : m_area.right;
    // Entry r is the bar below row r, an index HitTest hands on to the drag. A single row has no
    // bar.
    for (int r = 0; r + 1 < m_nRows; ++r) {
        const int y =
            SlotStart(m_rows, r, m_area.top) + m_rows[static_cast<std::size_t>(r)].current;
        bars.emplace_back(m_area.left, y, right, y + kBar);
    }
    return bars;
}

std::vector<CRect> CSplitterWnd::ColumnBarRects() const {
    std::vector<CRect> bars;
    const int bottom = HasHorzBars() ? m_area.bottom + ScrollBarExtent() : m_area.bottom;
    for (int c = 0; c + 1 < m_nCols; ++c) {
        const int x =
            SlotStart(m_cols, c, m_area.left) + m_cols[static_cast<std::size_t>(c)].current;
        bars.emplace_back(x, m_area.top, x + kBar, bottom);
    }
    return bars;
}

CRect CSplitterWnd::RowSplitBoxRect() const {
    // An empty rectangle holds no point and DrawBar skips it, so neither HitTest nor OnPaint has
    // to ask whether there is a box.
    if (!CanSplitRows() || m_hWnd == nullptr) return CRect();
    if (HasVertBars())
        return CRect(m_area.right, m_area.top, m_area.right + ScrollBarExtent(), m_area.top + kBar);
    // The strip that PaneArea took off the top, which is why it lies above the stored area.
    return CRect(m_area.left, m_area.top - kBar, m_area.right, m_area.top);
}

CRect CSplitterWnd::ColumnSplitBoxRect() const {
    if (!CanSplitColumns() || m_hWnd == nullptr) return CRect();
    if (HasHorzBars())
        return CRect(m_area.left, m_area.bottom, m_area.left + kBar,
                     m_area.bottom + ScrollBarExtent());
    return CRect(m_area.left - kBar, m_area.top, m_area.left, m_area.bottom);
}

// Row and column bars are tested independently because they cross: a point on both is an
// intersection and carries both indices, so one drag can move both. Split boxes are asked only
// when no bar is hit.
CSplitterWnd::Hit CSplitterWnd::HitTest(CPoint point) const {
    Hit hit;
    const std::vector<CRect> rowBars = RowBarRects(), colBars = ColumnBarRects();
    // The search stops at the first hit, which relies on a fresh Hit having negative indices.
    for (std::size_t r = 0; r < rowBars.size() && hit.row < 0; ++r)
        if (rowBars[r].PtInRect(point)) hit.row = static_cast<int>(r);
    for (std::size_t c = 0; c < colBars.size() && hit.col < 0; ++c)
        if (colBars[c].PtInRect(point)) hit.col = static_cast<int>(c);
    if (hit.row >= 0 && hit.col >= 0) {
        hit.kind = HitKind::Intersection;
    } else if (hit.row >= 0) {
        hit.kind = HitKind::RowBar;
    } else if (hit.col >= 0) {
        hit.kind = HitKind::ColumnBar;
    } else if (RowSplitBoxRect().PtInRect(point)) {
        hit.kind = HitKind::RowSplitBox;
    } else if (ColumnSplitBoxRect().PtInRect(point)) {
        hit.kind = HitKind::ColumnSplitBox;
    }
    return hit;
}

// ---------------------------------------------------------------------------
// Painting.

void CSplitterWnd::DrawBar(CDC& dc, const CRect& rect) {
    if (rect.IsRectEmpty()) return;
    dc.FillSolidRect(&rect, GetSysColor(COLOR_BTNFACE));
    dc.Draw3dRect(&rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

void CSplitterWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Also covers the corner where the two strips of scroll bars meet, which belongs to no child.
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    for (const CRect& bar : RowBarRects()) DrawBar(dc, bar);
    for (const CRect& bar : ColumnBarRects()) DrawBar(dc, bar);
    DrawBar(dc, RowSplitBoxRect());
    DrawBar(dc, ColumnSplitBoxRect());
}

void CSplitterWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

void CSplitterWnd::OnDestroy() {
    // Gives up a running drag without a commit, so a loss of the capture during the teardown finds
    // nothing left to stop.
    m_tracking = Hit{};
    // A pane that loses its window with the focus hands the focus on to a
    // sibling pane, which would then become the frame's active view just
    // before it goes too: the focus leaves the splitter first.
    if (CWnd* focus = GetFocus(); focus != nullptr && (focus == this || IsChild(focus)))
        if (CWnd* parent = GetParent()) parent->SetFocus();
    // The frame must not keep a pane that goes with this window as its
    // active view.
    if (CFrameWindow* frame = ParentFrame();
        frame != nullptr && IsChildPane(frame->GetActiveViewWindow()))
        frame->SetActiveView(nullptr);
    CWnd::OnDestroy();
}

// ---------------------------------------------------------------------------
// Shared scroll bars and scrolling.

void CSplitterWnd::SyncScrollBars() {
    // Brings the bars to the wanted number by adding or removing at the end only, so those that
    // stay keep their range and position, and a bar's place in the vector matches its id.
    const auto sync = [this](std::vector<std::unique_ptr<CScrollBar>>& bars, bool wanted, int count,
                             DWORD orientation, UINT firstId) {
        const std::size_t n = wanted ? static_cast<std::size_t>(count) : 0;
        while (bars.size() > n) bars.pop_back();  // the object destroys its window
        while (bars.size() < n) {
            auto bar = std::make_unique<CScrollBar>();
            // A bar that cannot be made leaves the vector short. The layout goes by the vector's
            // size and GetPaneScrollBar checks against it, so the missing bar is simply absent.
            if (!bar->Create(WS_CHILD | WS_VISIBLE | orientation, CRect(), this,
                             firstId + static_cast<UINT>(bars.size())))
                return;
            bars.push_back(std::move(bar));
        }
    };
    // One horizontal bar for each column and one vertical bar for each row, shared by the panes
    // along it.
    sync(m_hBars, HasHorzBars(), m_nCols, SBS_HORZ, AFX_IDW_HSCROLL_FIRST);
    sync(m_vBars, HasVertBars(), m_nRows, SBS_VERT, AFX_IDW_VSCROLL_FIRST);
}

CScrollBar* CSplitterWnd::GetPaneScrollBar(const CWnd* pane, int bar) const {
    int row = 0, col = 0;
    if (!IsChildPane(pane, &row, &col)) return nullptr;
    if (bar == SB_HORZ && static_cast<std::size_t>(col) < m_hBars.size())
        return m_hBars[static_cast<std::size_t>(col)].get();
    if (bar == SB_VERT && static_cast<std::size_t>(row) < m_vBars.size())
        return m_vBars[static_cast<std::size_t>(row)].get();
    return nullptr;
}

void CSplitterWnd::ForwardScroll(UINT message, UINT code, UINT pos, CScrollBar* bar) {
    const bool horizontal = message == WM_HSCROLL;
    const auto& bars = horizontal ? m_hBars : m_vBars;
    const auto it =
        std::find_if(bars.begin(), bars.end(), [bar](const auto& own) { return own.get() == bar; });
    // Messages without a bar, or from one that is not shared by panes here, get the default
    // handling.
    if (bar == nullptr || it == bars.end()) {
        Default();
        return;
    }
    const int index = static_cast<int>(it - bars.begin());
    // The handle is kept because a pane may change the grid while it handles the message; the bar
    // object could then be gone, which only the handle can tell.
    const HWND barHandle = bar->m_hWnd;
    const int before = bar->GetScrollPos();
    // Every pane of the column (row) scrolls from the position the bar had,
    // so they stay in step; the last one leaves the bar where it put it.
    const int count = horizontal ? m_nRows : m_nCols;
    // Collected before the first message for the same reason: the grid is not looked at again
    // while the panes are scrolling.
    std::vector<HWND> panes;
    for (int i = 0; i < count; ++i)
        if (CWnd* pane = horizontal ? GetPane(i, index) : GetPane(index, i))
            panes.push_back(pane->m_hWnd);
    for (std::size_t i = 0; i < panes.size(); ++i) {
        if (!IsWindow(barHandle)) return;
        // Suppose each pane adds 10 to the bar's position and it stands at 100: the first pane
        // moves it to 110, and without this reset the second would go to 120.
        if (i > 0) bar->SetScrollPos(before, false);
        ::SendMessage(panes[i], message, MAKEWPARAM(static_cast<int>(code), static_cast<int>(pos)),
                      reinterpret_cast<LPARAM>(barHandle));
    }
}

void CSplitterWnd::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    ForwardScroll(WM_HSCROLL, code, pos, bar);
}

void CSplitterWnd::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    ForwardScroll(WM_VSCROLL, code, pos, bar);
}

bool CSplitterWnd::ScrollWithSharers(CView* view, bool doScroll, bool horizontal, bool vertical,
                                     const PaneScroll& scroll) {
    auto* from = dynamic_cast<CViewWindow*>(view);
    int row = 0, col = 0;
    // A view that is no pane of this splitter is not scrolled at all.
    if (from == nullptr || !IsChildPane(from, &row, &col)) return false;
    CScrollBar* hBar = GetPaneScrollBar(from, SB_HORZ);
    CScrollBar* vBar = GetPaneScrollBar(from, SB_VERT);
    // Read before the view scrolls, since scrolling moves the shared bars.
    const int hBefore = hBar != nullptr ? hBar->GetScrollPos() : 0;
    const int vBefore = vBar != nullptr ? vBar->GetScrollPos() : 0;
    const bool result = scroll(from, horizontal, vertical, doScroll);
    // A mere question is put to the view alone. When scrolling is done, the answer is still the
    // view's own; those of the other panes are dropped.
    if (!doScroll) return result;
    // Panes of the same column share the horizontal bar and follow the
    // horizontal part; panes of the same row the vertical part. Each starts
    // from the bar's position before, as the view did.
    if (horizontal) {
        // Only the shared direction is passed on. In a grid of 2 by 2, scrolling pane 0, 0 both
        // ways moves pane 1, 0 sideways, pane 0, 1 up or down, and pane 1, 1 not at all.
        for (int r = 0; r < m_nRows; ++r) {
            auto* pane = dynamic_cast<CViewWindow*>(GetPane(r, col));
            if (r == row || pane == nullptr) continue;
            if (hBar != nullptr) hBar->SetScrollPos(hBefore, false);
            scroll(pane, true, false, true);
        }
    }
    if (vertical) {
        for (int c = 0; c < m_nCols; ++c) {
            auto* pane = dynamic_cast<CViewWindow*>(GetPane(row, c));
            if (c == col || pane == nullptr) continue;
            if (vBar != nullptr) vBar->SetScrollPos(vBefore, false);
            scroll(pane, false, true, true);
        }
    }
    return result;
}

bool CSplitterWnd::DoScroll(CView* view, UINT scrollCode, bool doScroll) {
    // The low byte is the horizontal code and the next one the vertical: 0x0201 means 1 and 2. A
    // byte equal to kNoScrollCode leaves that direction, and the panes sharing it, alone.
    const UINT horz = scrollCode & 0xFF, vert = (scrollCode >> 8) & 0xFF;
    return ScrollWithSharers(
        view, doScroll, horz != kNoScrollCode, vert != kNoScrollCode,
        [horz, vert](CViewWindow* pane, bool h, bool v, bool doIt) {
            return pane->OnScroll(
                MakeScrollCode(h ? horz : kNoScrollCode, v ? vert : kNoScrollCode), 0, doIt);
        });
}

bool CSplitterWnd::DoScrollBy(CView* view, CSize sizeScroll, bool doScroll) {
    // A distance of 0 in one direction counts as no scrolling there, so the panes sharing that bar
    // are not called.
    return ScrollWithSharers(view, doScroll, sizeScroll.cx != 0, sizeScroll.cy != 0,
                             [sizeScroll](CViewWindow* pane, bool h, bool v, bool doIt) {
                                 return pane->OnScrollBy(
                                     CSize(h ? sizeScroll.cx : 0, v ? sizeScroll.cy : 0), doIt);
                             });
}

// ---------------------------------------------------------------------------
// Splitting and joining.

CDocument* CSplitterWnd::DocumentForNewPanes() const {
    // An active view decides even if it has no document; the search in row order runs only when no
    // view is active.
    if (auto* active = dynamic_cast<CViewWindow*>(GetActivePane())) return active->GetDocument();
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c)
            if (auto* view = dynamic_cast<CViewWindow*>(GetPane(r, c))) return view->GetDocument();
    return nullptr;
}

bool CSplitterWnd::SplitLast(bool rows, int sizeBefore) {
    if (m_hWnd == nullptr || !(rows ? CanSplitRows() : CanSplitColumns())) return false;
    std::vector<RowColInfo>& info = rows ? m_rows : m_cols;
    int& count = rows ? m_nRows : m_nCols;
    // The last slot's length once split (the split box may give back a strip).
    const CRect area = rows ? PaneArea(m_nRows + 1, m_nCols) : PaneArea(m_nRows, m_nCols + 1);
    const int origin = rows ? area.top : area.left;
    const int end = rows ? area.bottom : area.right;
    const int last = count - 1;
    const int start = SlotStart(info, last, origin);
    // Were kBar 5 and the last row to run from 0 to 205, a split after 80 would leave 205 - 0 - 80
    // - 5 = 120.
    const int sizeAfter = end - start - sizeBefore - kBar;
    RowColInfo& before = info[static_cast<std::size_t>(last)];
    RowColInfo& after = info[static_cast<std::size_t>(last + 1)];
    // Each part needs its minimum, and at least one pixel where that is 0. Nothing has changed up
    // to here, so a refusal has nothing to undo.
    if (sizeBefore < std::max(1, before.min) || sizeAfter < std::max(1, after.min)) return false;

    CDocument* doc = DocumentForNewPanes();
    const RowColInfo savedBefore = before;
    before.ideal = sizeBefore;
    after.ideal = sizeAfter;
    // A reference to the member, so the grid really grows here. It must do so before the loop, as
    // MakePane and GetPane refuse places beyond the counts.
    ++count;
    std::vector<CViewWindow*> made;
    const int others = rows ? m_nCols : m_nRows;
    for (int i = 0; i < others; ++i) {
        const int r = rows ? count - 1 : i, c = rows ? i : count - 1;
        // All or nothing: a row with a pane missing would leave a hole in the grid, so one failure
        // takes back the views already made, the count and the old slot's sizes.
        if (!MakePane(r, c, m_newView, doc)) {
            for (CViewWindow* view : made)
                if (view != nullptr) view->DestroyWindow();
            --count;
            before = savedBefore;
            return false;
        }
        made.push_back(dynamic_cast<CViewWindow*>(GetPane(r, c)));
    }
    // Bars come before the layout, which places only those that exist; a new one is made with an
    // empty rectangle.
    SyncScrollBars();
    RecalcLayout();
    // The new views start as views of a new frame do, now that they have
    // their size.
    for (CViewWindow* view : made)
        if (view != nullptr) view->OnInitialUpdate();
    return true;
}

// The size is counted from the start of the last row, not from the top of the window, and likewise
// for columns.
bool CSplitterWnd::SplitRow(int cyBefore) { return SplitLast(true, cyBefore); }
bool CSplitterWnd::SplitColumn(int cxBefore) { return SplitLast(false, cxBefore); }

void CSplitterWnd::MoveActivePaneOff(bool rows, int index) {
    int row = 0, col = 0;
    if (GetActivePane(&row, &col) == nullptr || (rows ? row : col) != index) return;
    const int count = rows ? m_nRows : m_nCols;
    const int other = index > 0 ? index - 1 : (index + 1 < count ? index + 1 : -1);
    if (other < 0) return;
    if (rows) {
        SetActivePane(other, col);
    } else {
        SetActivePane(row, other);
    }
}

bool CSplitterWnd::DeleteLine(bool rows, int index) {
    int& count = rows ? m_nRows : m_nCols;
    // A static grid keeps its lines, and a dynamic one keeps at least one of each.
    if (!m_bDynamic || m_hWnd == nullptr || count <= 1 || index < 0 || index >= count) return false;
    // Done while all the panes still exist, so the activity lands on one that stays.
    MoveActivePaneOff(rows, index);
    const int others = rows ? m_nCols : m_nRows;
    for (int i = 0; i < others; ++i) {
        CWnd* pane = rows ? GetPane(index, i) : GetPane(i, index);
        // The frame must not keep a view that is about to go.
        if (CFrameWindow* frame = ParentFrame();
            frame != nullptr && pane != nullptr && frame->GetActiveViewWindow() == pane)
            frame->SetActiveView(nullptr);
        if (pane != nullptr) pane->DestroyWindow();
    }
    // The panes after move up (or left), with their scroll positions.
    auto& bars = rows ? m_vBars : m_hBars;
    for (int k = index + 1; k < count; ++k) {
        for (int i = 0; i < others; ++i)
            if (CWnd* pane = rows ? GetPane(k, i) : GetPane(i, k))
                pane->SetDlgCtrlID(
                    static_cast<int>(rows ? IdFromRowCol(k - 1, i) : IdFromRowCol(i, k - 1)));
        if (static_cast<std::size_t>(k) < bars.size()) {
            // SyncScrollBars removes the bar at the end, not the one at `index`, so each bar's
            // state has to move down one place along with its panes.
            SCROLLINFO info;
            bars[static_cast<std::size_t>(k)]->GetScrollInfo(&info, SIF_ALL);
            // Names just the parts that can be set; the tracking position in the full mask can
            // only be read.
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            bars[static_cast<std::size_t>(k) - 1]->SetScrollInfo(info, false);
        }
    }
    // The room goes to the neighbour before (the next one moves up and, as
    // the last, takes the rest anyway).
    std::vector<RowColInfo>& info = rows ? m_rows : m_cols;
    // The freed bar counts as well: an ideal of 60 before a deleted line of 40 becomes 100 plus
    // kBar.
    if (index > 0) info[static_cast<std::size_t>(index) - 1].ideal += info[index].current + kBar;
    // Taking one slot out and adding a fresh one at the end shifts the later sizes down and keeps
    // the vector at the maximum length that the other methods index into.
    info.erase(info.begin() + index);
    info.push_back(RowColInfo{0, rows ? m_sizeMin.cy : m_sizeMin.cx, 0});
    // Lowered only now, since GetPane had to accept the old indices during the renumbering.
    --count;
    SyncScrollBars();
    RecalcLayout();
    return true;
}

bool CSplitterWnd::DeleteRow(int row) { return DeleteLine(true, row); }
bool CSplitterWnd::DeleteColumn(int col) { return DeleteLine(false, col); }

// ---------------------------------------------------------------------------
// Tracking the mouse.

void CSplitterWnd::OnMouseMove(UINT flags, CPoint point) {
    // During a drag the mouse is captured, so the hit test is skipped and the cursor stays as it
    // was when the drag began.
    if (IsTracking()) {
        MoveTracker(point);
        return;
    }
    int cursor = IDC_ARROW;
    switch (HitTest(point).kind) {
        case HitKind::RowBar:
        case HitKind::RowSplitBox:
            cursor = IDC_SIZENS;
            break;
        case HitKind::ColumnBar:
        case HitKind::ColumnSplitBox:
            cursor = IDC_SIZEWE;
            break;
        case HitKind::Intersection:
            cursor = IDC_SIZEALL;
            break;
        case HitKind::None:
            break;
    }
    if (GetWindowCursor() != cursor) SetWindowCursor(cursor);
    CWnd::OnMouseMove(flags, point);
}

void CSplitterWnd::OnLButtonDown(UINT flags, CPoint point) {
    const Hit hit = HitTest(point);
    // A further press while a drag is running does not start another one.
    if (hit.kind == HitKind::None || IsTracking()) {
        CWnd::OnLButtonDown(flags, point);
        return;
    }
    StartTracking(hit, point);
}

void CSplitterWnd::OnLButtonUp(UINT flags, CPoint point) {
    if (!IsTracking()) {
        CWnd::OnLButtonUp(flags, point);
        return;
    }
    // The point of release counts, even if no move message came for it.
    MoveTracker(point);
    StopTracking(true);
}

void CSplitterWnd::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    // Escape drops the drag, and Return commits it where the tracker stands. The keys arrive here
    // because StartTracking moves the focus to the splitter.
    if (IsTracking() && (key == VK_ESCAPE || key == VK_RETURN)) {
        StopTracking(key == VK_RETURN);
        return;
    }
    CWnd::OnKeyDown(key, repeat, flags);
}

void CSplitterWnd::OnCaptureChanged(CWnd* wnd) {
    // Another window took the mouse: the drag is taken back.
    if (IsTracking() && (wnd == nullptr || wnd->m_hWnd != m_hWnd)) StopTracking(false);
    CWnd::OnCaptureChanged(wnd);
}

void CSplitterWnd::StartTracking(const Hit& hit, CPoint point) {
    m_tracking = hit;
    // Kept as a handle, because the window may be gone when the drag ends; StopTracking checks it
    // before use.
    m_focusBefore = GetFocus() != nullptr ? GetFocus()->m_hWnd : nullptr;
    const bool rows = hit.kind == HitKind::RowBar || hit.kind == HitKind::Intersection ||
                      hit.kind == HitKind::RowSplitBox;
    const bool cols = hit.kind == HitKind::ColumnBar || hit.kind == HitKind::Intersection ||
                      hit.kind == HitKind::ColumnSplitBox;
    // Where the tracker may go: between the starts of the two slots the bar
    // divides and the end of the second, or across the whole area a split
    // box would divide.
    m_trackLimit = m_area;
    m_trackPos = point;
    // A drag from a split box holds the new bar by its middle, wherever the box was pressed. For
    // an existing bar the code below puts the true offset in its place.
    m_grab = CPoint(kBar / 2, kBar / 2);
    if (hit.kind == HitKind::RowSplitBox) m_trackLimit = PaneArea(m_nRows + 1, m_nCols);
    if (hit.kind == HitKind::ColumnSplitBox) m_trackLimit = PaneArea(m_nRows, m_nCols + 1);
    if (hit.row >= 0) {
        const int top = SlotStart(m_rows, hit.row, m_area.top);
        const int barTop = top + m_rows[static_cast<std::size_t>(hit.row)].current;
        m_trackLimit.top = top;
        // The end of the second slot, so a bar cannot be dragged past the next one.
        m_trackLimit.bottom = SlotStart(m_rows, hit.row + 1, m_area.top) +
                              m_rows[static_cast<std::size_t>(hit.row) + 1].current;
        // How far into the bar the press was. MoveTracker takes it off again, so the bar does not
        // jump when the drag starts.
        m_grab.y = point.y - barTop;
    }
    if (hit.col >= 0) {
        const int left = SlotStart(m_cols, hit.col, m_area.left);
        const int barLeft = left + m_cols[static_cast<std::size_t>(hit.col)].current;
        m_trackLimit.left = left;
        m_trackLimit.right = SlotStart(m_cols, hit.col + 1, m_area.left) +
                             m_cols[static_cast<std::size_t>(hit.col) + 1].current;
        m_grab.x = point.x - barLeft;
    }
    // The capture brings moves and the release from anywhere, also above the panes, and the focus
    // brings Escape and Return.
    SetCapture();
    SetFocus();
    // The trackers lie above the panes (children made last are on top).
    if (rows) {
        m_rowTracker = std::make_unique<SplitTracker>();
        m_rowTracker->CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, CRect(), this, 0);
    }
    if (cols) {
        m_colTracker = std::make_unique<SplitTracker>();
        m_colTracker->CreateEx(0, kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, CRect(), this, 0);
    }
    // The trackers were made with empty rectangles; this first move gives them place and size.
    MoveTracker(point);
}

void CSplitterWnd::MoveTracker(CPoint point) {
    // The limits hold for the whole thickness of the bar, so its edge stops kBar before the end.
    // Slots of 60 and 40 starting at 0 let it run from 0 to 100. The inner maximum keeps the
    // bounds in order when the space is thinner than a bar, as clamp requires.
    const int x = std::clamp<int>(point.x - m_grab.x, m_trackLimit.left,
                                  std::max<int>(m_trackLimit.left, m_trackLimit.right - kBar));
    const int y = std::clamp<int>(point.y - m_grab.y, m_trackLimit.top,
                                  std::max<int>(m_trackLimit.top, m_trackLimit.bottom - kBar));
    m_trackPos = CPoint(x, y);
    if (m_rowTracker != nullptr) m_rowTracker->MoveWindow(m_area.left, y, m_area.Width(), kBar);
    if (m_colTracker != nullptr) m_colTracker->MoveWindow(x, m_area.top, kBar, m_area.Height());
}

void CSplitterWnd::StopTracking(bool commit) {
    const Hit hit = m_tracking;
    const CPoint at = m_trackPos;
    // Cleared before the capture is released: OnCaptureChanged would otherwise see a running drag
    // and cancel it from within. The commit below works from the copies.
    m_tracking = Hit{};
    m_rowTracker.reset();
    m_colTracker.reset();
    if (GetCapture() == this) ReleaseCapture();
    if (commit) {
        switch (hit.kind) {
            case HitKind::RowBar:
                CommitBar(true, hit.row, at.y);
                break;
            case HitKind::ColumnBar:
                CommitBar(false, hit.col, at.x);
                break;
            case HitKind::Intersection:
                // The two commits do not disturb each other: a row that goes changes neither the
                // column count nor the left edge of the area.
                CommitBar(true, hit.row, at.y);
                CommitBar(false, hit.col, at.x);
                break;
            case HitKind::RowSplitBox:
                // The tracker moved within the area as it will be after the split, so the height
                // is measured from that area's top, which lies higher than now if the split box
                // strip disappears.
                SplitRow(at.y - SlotStart(m_rows, m_nRows - 1, PaneArea(m_nRows + 1, m_nCols).top));
                break;
            case HitKind::ColumnSplitBox:
                SplitColumn(at.x -
                            SlotStart(m_cols, m_nCols - 1, PaneArea(m_nRows, m_nCols + 1).left));
                break;
            case HitKind::None:
                break;
        }
    }
    // The keyboard goes back to the active pane, else where it was.
    if (CWnd* active = GetActivePane()) {
        active->SetFocus();
    } else if (IsWindow(m_focusBefore)) {
        FromHandle(m_focusBefore)->SetFocus();
    }
    m_focusBefore = nullptr;
    Invalidate();
}

// Turns a bar's new position into sizes for the two slots beside it; `at` is the bar's top or left
// edge in the splitter's coordinates.
void CSplitterWnd::CommitBar(bool rows, int index, int at) {
    std::vector<RowColInfo>& info = rows ? m_rows : m_cols;
    const int count = rows ? m_nRows : m_nCols;
    if (index < 0 || index + 1 >= count) return;
    const int origin = rows ? m_area.top : m_area.left;
    const int start = SlotStart(info, index, origin);
    const int end = SlotStart(info, index + 1, origin) + info[index + 1].current;
    // Were kBar 5 and the slots 60 and 40 from 0, the second would end at 105. A bar dropped at 80
    // gives 80 before it and 105 - 80 - 5 = 20 after it, together 100 as before.
    int before = std::max(0, at - start);
    int after = std::max(0, end - at - kBar);
    RowColInfo& first = info[static_cast<std::size_t>(index)];
    RowColInfo& second = info[static_cast<std::size_t>(index) + 1];
    // Only a dynamic splitter joins panes by dragging. Its minimum counts as at least 1, so a pane
    // dragged to nothing goes even if its minimum is 0.
    if (m_bDynamic) {
        // A pane dragged below its minimum goes, and its neighbour takes
        // the room.
        if (before < std::max(1, first.min)) {
            DeleteLine(rows, index);
            return;
        }
        if (after < std::max(1, second.min)) {
            DeleteLine(rows, index + 1);
            return;
        }
    } else if (before < first.min) {
        // Panes of a static grid cannot go, so a slot pulled under its minimum closes to 0 and the
        // other one gets its pixels.
        after += before;
        before = 0;
    } else if (after < second.min) {
        before += after;
        after = 0;
    }
    // Only ideals are written; the layout works out the current sizes. If the second slot is the
    // last one it needs no ideal, as it gets the rest.
    first.ideal = before;
    // The bar moves the boundary between these two only: the slots after
    // them stay where they are.
    if (index + 1 < count - 1) second.ideal = after;
    RecalcLayout();
}

// ---------------------------------------------------------------------------
// Walking the panes of a view's splitter.

CWnd* GetFirstSplitterPane(CWnd* view) {
    if (view == nullptr) return nullptr;
    auto* splitter = dynamic_cast<CSplitterWnd*>(view->GetParent());
    if (splitter == nullptr || !splitter->IsChildPane(view)) return view;
    for (int r = 0; r < splitter->GetRowCount(); ++r)
        for (int c = 0; c < splitter->GetColumnCount(); ++c)
            if (CWnd* pane = splitter->GetPane(r, c)) return pane;
    return view;
}

CWnd* GetNextSplitterPane(CWnd* view) {
    if (view == nullptr) return nullptr;
    auto* splitter = dynamic_cast<CSplitterWnd*>(view->GetParent());
    int row = 0, col = 0;
    if (splitter == nullptr || !splitter->IsChildPane(view, &row, &col)) return nullptr;
    // Row by row: in a grid of 2 by 2 the order is 0, 0, then 0, 1, then 1, 0, then 1, 1, and null
    // after that.
    if (col + 1 < splitter->GetColumnCount()) return splitter->GetPane(row, col + 1);
    if (row + 1 < splitter->GetRowCount()) return splitter->GetPane(row + 1, 0);
    return nullptr;
}
