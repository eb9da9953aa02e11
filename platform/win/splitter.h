#pragma once
// CSplitterWnd: a window divided into rows and columns of panes, each pane a
// view (or any child window) with id IdFromRowCol(row, col).
//
// A static splitter has a fixed grid made by CreateStatic; its panes are
// made one by one with CreateView. A dynamic splitter (Create) starts with
// one pane and lets the user split it into at most two rows and two
// columns by dragging a split box (the strip above the vertical scroll bar
// and left of the horizontal one, or along the top and left edges when the
// splitter has no scroll bars), and join panes again by dragging a split
// bar onto the edge; SplitRow, SplitColumn, DeleteRow and DeleteColumn do
// the same for the program. A split makes the new panes' views with the
// splitter's view factory, attaches them to the document of the active
// pane (else of the first pane) and gives them their initial update; a
// join destroys the panes of the row or column (views delete themselves).
//
// Layout: rows and columns are separated by split bars kSplitBarSize
// pixels wide, which the splitter paints itself (raised, in the toolkit's
// face colours) and which show a size cursor. Each row and column has an
// ideal and a minimum size (pixels): every row but the last gets its ideal
// size, the last row what is left (columns alike). A pane that would be
// smaller than its minimum collapses: in a static splitter it gets no
// height (or width), in a dynamic one its row or column is deleted when the
// user drags a bar that far. Dragging a bar moves a tracker with the mouse
// (the splitter holds the capture and the focus); the panes are laid out
// when the button is released or Enter pressed; Escape, or losing the
// capture, takes the drag back.
//
// Scroll bars: WS_HSCROLL and WS_VSCROLL in the splitter's style do not give
// the splitter window bars of its own; they make it keep shared scroll bar
// controls, one horizontal bar under each column and one vertical bar right
// of each row. A pane view's GetScrollBarCtrl answers the bars of its row
// and column, so the view's scroll calls work on them, and what the user
// does with a bar reaches every pane of that column (horizontal) or row
// (vertical) in turn, each seeing the bar's position as it was before.
//
// The splitter object does not own itself (the frame that makes it keeps
// it); its panes and bars are destroyed with its window. When the window
// goes, a frame whose active view was one of the panes is left without an
// active view rather than with a destroyed one.

#include <functional>
#include <memory>
#include <vector>

#include "platform/win/frame_window.h"
#include "platform/win/scroll_bar.h"

class CDC;
class CDocument;

// A splitter whose panes the user may split and join.
inline constexpr DWORD SPLS_DYNAMIC_SPLIT = 0x0001;

// The shared scroll bars' ids: the horizontal bar of column c is
// AFX_IDW_HSCROLL_FIRST + c, the vertical bar of row r AFX_IDW_VSCROLL_FIRST + r.
inline constexpr UINT AFX_IDW_HSCROLL_FIRST = 0xEA00;
inline constexpr UINT AFX_IDW_VSCROLL_FIRST = 0xEA10;

class CSplitterWnd : public CWnd {
  public:
    // Makes a pane's view object (not its window); null when it cannot.
    using ViewFactory = std::function<CViewWindow*()>;

    // Pixels between neighbouring panes; also the thickness of the split
    // boxes of a dynamic splitter without scroll bars.
    static constexpr int kSplitBarSize = 6;
    // The most rows and columns of a static splitter (pane ids leave room
    // for 16 of each); a dynamic one has at most 2 of each.
    static constexpr int kMaxStaticPanes = 16;
    static constexpr int kMaxDynamicPanes = 2;

    CSplitterWnd();
    // Destroys the window (and so the panes) when it is still there.
    ~CSplitterWnd() override;

    // ---- Creation ----

    // A static splitter of rows x columns (1..16 each), sized to the
    // parent's client area; the panes come from CreateView. Style bits:
    // WS_HSCROLL / WS_VSCROLL for shared scroll bars.
    bool CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                      UINT id = AFX_IDW_PANE_FIRST);
    // A dynamic splitter of at most maxRows x maxCols (1..2 each, one of
    // them 2) with one pane: a view from `newView` attached to `doc`. Panes
    // smaller than `minPane` collapse. `newView` also makes the views of
    // later splits. Without a factory the first pane is left to CreateView.
    bool Create(CWnd* parent, int maxRows, int maxCols, CSize minPane, ViewFactory newView,
                CDocument* doc,
                DWORD style = WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | SPLS_DYNAMIC_SPLIT,
                UINT id = AFX_IDW_PANE_FIRST);
    // Makes the view of a pane that does not exist yet with `factory` and
    // attaches it to `doc`; the pane's row takes initialSize.cy as its ideal
    // height and its column initialSize.cx as its ideal width. False when the
    // pane is out of the grid or exists, or the view cannot be made (a view
    // whose window fails has deleted itself then).
    virtual bool CreateView(int row, int col, const ViewFactory& factory, CSize initialSize,
                            CDocument* doc);

    // ---- Panes ----

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    int GetMaxRowCount() const { return m_nMaxRows; }
    int GetMaxColumnCount() const { return m_nMaxCols; }
    bool IsDynamic() const { return m_bDynamic; }
    static UINT IdFromRowCol(int row, int col) {
        return AFX_IDW_PANE_FIRST + static_cast<UINT>(row * 16 + col);
    }
    // The pane's window, or null (out of the grid, or not made yet).
    CWnd* GetPane(int row, int col) const;
    // Whether `wnd` is one of the panes, and where.
    bool IsChildPane(const CWnd* wnd, int* row = nullptr, int* col = nullptr) const;
    // The pane that is its frame's active view, else the pane holding the
    // focus; null when neither is a pane of this splitter.
    CWnd* GetActivePane(int* row = nullptr, int* col = nullptr) const;
    // Makes the pane the frame's active view (and gives it the focus).
    void SetActivePane(int row, int col);

    // Sizes in pixels; `current` is the size the last layout gave. New
    // sizes take effect at the next RecalcLayout.
    void SetRowInfo(int row, int ideal, int min);
    void GetRowInfo(int row, int& current, int& min) const;
    void SetColumnInfo(int col, int ideal, int min);
    void GetColumnInfo(int col, int& current, int& min) const;

    // Places the panes, bars and scroll bars in the client area.
    virtual void RecalcLayout();

    // ---- Dynamic splitting ----

    // Adds a row below the last one: the last row keeps `cyBefore` pixels
    // of its height, the new row takes the rest after the bar. False for a
    // static splitter, at the most rows, or when either part would be
    // smaller than its minimum.
    virtual bool SplitRow(int cyBefore);
    virtual bool SplitColumn(int cxBefore);
    // Destroys the panes of the row (their views leave their document); the
    // rows below move up (their ids and scroll positions with them), the
    // row above takes the room, and the active view moves to a neighbouring
    // pane when it was in the row. False for a static splitter, a row out of
    // the grid, or the only row.
    virtual bool DeleteRow(int row);
    virtual bool DeleteColumn(int col);

    // ---- Scrolling ----

    // The shared scroll bar of the pane's column (SB_HORZ) or row (SB_VERT);
    // null without shared bars or for a window that is no pane.
    CScrollBar* GetPaneScrollBar(const CWnd* pane, int bar) const;
    // Scrolls `view` (a pane) by a scroll code (see CViewWindow::OnScroll)
    // and the panes that share a bar with it: those of its row follow the
    // vertical part, those of its column the horizontal part. Answers
    // whether the view scrolled (or would, when `doScroll` is false: then
    // nothing moves). False when the view is no pane of this splitter.
    virtual bool DoScroll(CView* view, UINT scrollCode, bool doScroll);
    // The same by a distance in pixels.
    virtual bool DoScrollBy(CView* view, CSize sizeScroll, bool doScroll);

    // ---- Handlers ----

    // A shared bar's notification goes to each pane of its column (row),
    // the bar's position set back to where it was before each but the last.
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnCaptureChanged(CWnd* wnd) override;

    // What lies under a client point.
    enum class HitKind {
        None,
        RowBar,          // the bar below `row`
        ColumnBar,       // the bar right of `col`
        Intersection,    // where the bar below `row` crosses the bar right of `col`
        RowSplitBox,     // dragged, it adds a row
        ColumnSplitBox,  // dragged, it adds a column
    };
    struct Hit {
        HitKind kind = HitKind::None;
        int row = -1;  // the row above a row bar
        int col = -1;  // the column left of a column bar
    };
    Hit HitTest(CPoint point) const;
    // Whether a bar is being dragged.
    bool IsTracking() const { return m_tracking.kind != HitKind::None; }

  protected:
    struct RowColInfo {
        int ideal = 0;    // wanted size
        int min = 0;      // smaller collapses
        int current = 0;  // the last layout's size
    };

    // The rectangle the panes share, for a grid of rows x cols (the split
    // boxes of a dynamic splitter without scroll bars take strips of it).
    CRect PaneArea(int rows, int cols) const;
    // The split bars and boxes as the last layout left them, in client
    // coordinates (an empty box rectangle: no box).
    std::vector<CRect> RowBarRects() const;
    std::vector<CRect> ColumnBarRects() const;
    CRect RowSplitBoxRect() const;
    CRect ColumnSplitBoxRect() const;
    // Draws a bar or box.
    virtual void DrawBar(CDC& dc, const CRect& rect);

  private:
    using PaneScroll =
        std::function<bool(CViewWindow* pane, bool horizontal, bool vertical, bool doScroll)>;

    bool CreateCommon(CWnd* parent, int maxRows, int maxCols, bool dynamic, DWORD style, UINT id);
    // Makes the view of a pane without touching the layout.
    bool MakePane(int row, int col, const ViewFactory& factory, CDocument* doc);
    bool CanSplitRows() const { return m_bDynamic && m_nRows < m_nMaxRows; }
    bool CanSplitColumns() const { return m_bDynamic && m_nCols < m_nMaxCols; }
    bool HasHorzBars() const { return (m_dwScrollStyle & WS_HSCROLL) != 0; }
    bool HasVertBars() const { return (m_dwScrollStyle & WS_VSCROLL) != 0; }
    // Makes or destroys shared bars so there is one per row and column.
    void SyncScrollBars();
    // SplitRow / SplitColumn and DeleteRow / DeleteColumn, for rows or
    // columns.
    bool SplitLast(bool rows, int sizeBefore);
    bool DeleteLine(bool rows, int index);
    // Moves the active view off a row (column) about to go.
    void MoveActivePaneOff(bool rows, int index);
    CDocument* DocumentForNewPanes() const;
    CFrameWindow* ParentFrame() const;
    int ScrollBarExtent() const;
    void ForwardScroll(UINT message, UINT code, UINT pos, CScrollBar* bar);
    bool ScrollWithSharers(CView* view, bool doScroll, bool horizontal, bool vertical,
                           const PaneScroll& scroll);
    // Dragging a bar or box.
    void StartTracking(const Hit& hit, CPoint point);
    void MoveTracker(CPoint point);
    void StopTracking(bool commit);
    // A bar released with its top (left) edge at `at`.
    void CommitBar(bool rows, int index, int at);

    int m_nMaxRows = 0, m_nMaxCols = 0;
    int m_nRows = 0, m_nCols = 0;
    bool m_bDynamic = false;
    DWORD m_dwScrollStyle = 0;               // WS_HSCROLL / WS_VSCROLL of the creation style
    CSize m_sizeMin;                         // dynamic: the minimum pane size
    ViewFactory m_newView;                   // dynamic: the views of new panes
    std::vector<RowColInfo> m_rows, m_cols;  // m_nMaxRows, m_nMaxCols entries
    CRect m_area;                            // the panes' area in the last layout
    std::vector<std::unique_ptr<CScrollBar>> m_hBars, m_vBars;

    // Dragging: what, the grab offset inside the bar, where the bar's top
    // left corner is now and may go, the tracker strips, and the window that
    // had the focus before.
    Hit m_tracking;
    CPoint m_grab;
    CPoint m_trackPos;
    CRect m_trackLimit;
    std::unique_ptr<CWnd> m_rowTracker, m_colTracker;
    HWND m_focusBefore = nullptr;
};

// The first pane (rows, then columns) of the splitter that holds `view`;
// `view` itself when it lies in no splitter (also a null view).
CWnd* GetFirstSplitterPane(CWnd* view);
// The pane after `view` in its splitter: the next column of its row, else
// column 0 of the next row; null after the last pane or outside a splitter.
CWnd* GetNextSplitterPane(CWnd* view);
