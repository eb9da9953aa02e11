#pragma once
// CListViewEx: the report list of the tabular result windows. Its rows are
// selected over the whole width (full-row selection, up to the client's
// right edge) in the system highlight colours, and texts that do not fit
// their column end in "...". When it gets the focus it asks the main frame
// for the tool bar of its kind of table.
//
// The list is made with owner-drawn rows: the layer asks for each row
// (WM_DRAWITEM, reflected here) and DrawRow paints it in the list's font
// (WM_SETFONT), the one the list measures its columns in; the state picture of
// an item (LVIS_STATEIMAGEMASK) and its small picture (the item's image in
// the LVSIL_SMALL list) are drawn before its label.

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/frame_window.h"
#include "platform/win/list_ctrl.h"

class CDC;
struct DRAWITEMSTRUCT;

class CListViewEx : public CCtrlView {
  public:
    // The longest text a row shows (characters).
    static constexpr std::size_t kMaxText = 260;

    CListViewEx();

    // Report style with owner-drawn rows, single column header; full-row
    // selection on.
    bool CreateView(CWnd* parent, CDocument* doc, UINT id = AFX_IDW_PANE_FIRST,
                    DWORD style = WS_CHILD | WS_VISIBLE, const RECT& rect = CRect()) override;

    // The text when `offset` plus its width fits `columnWidth`; else as
    // many leading characters (whole UTF-8 characters) as fit with "..."
    // after them; empty when not even "..." fits.
    static std::string ShortenText(CDC& dc, std::string_view text, int columnWidth, int offset);

    // One row as the owner-drawn list paints it.
    struct Row {
        std::vector<std::string> texts;  // label, then the columns
        std::vector<int> widths;         // column widths in pixels
        std::vector<int> formats;        // LVCFMT_ alignment per column
        bool selected = false;
        bool focused = false;
        bool dropHighlighted = false;
        // The state picture (1-based index into the state image list; 0
        // none), drawn at the item's left edge, stateImageOffset before the
        // label.
        int stateImage = 0;
        // The small picture (index into the small image list; -1 none),
        // drawn at the item's icon place.
        int image = -1;
    };
    // Paints `row` in `rect` (the row's rectangle from the label's left
    // edge), highlighted when selected and the list has the focus (or shows
    // its selection always), or when drop-highlighted; the small picture
    // goes at `iconLeft` (the row's icon place) when the row has one.
    void DrawRow(CDC& dc, const Row& row, const CRect& rect, bool listHasFocus,
                 int iconLeft = 0) const;
    // The row of item `index` as the list holds it now.
    Row ReadRow(int index) const;
    // One owner-drawn row the list asks for.
    void DrawItem(const DRAWITEMSTRUCT& item);

    // The id of the main frame's tool bar for this table (0 here).
    virtual UINT GetContextBarId() const { return 0; }

    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Keeps the state-image offset and the colours the list is given.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    bool fullRowSelection = true;
    bool clientWidthSelection = true;
    int clientWidth = 0;
    int stateImageOffset = 0;
    COLORREF textColour;
    COLORREF textBackground;
    COLORREF background;
};
