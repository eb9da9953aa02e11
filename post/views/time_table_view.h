#pragma once
// The time table window of a transient result: for one point of the model
// the local quantities at every time layer, one row per layer (its time in
// the first column). The point is typed into the window's point bar (two
// coordinate edits and an Apply button), taken from a field window's
// clicked point or the values pane's point, or set by automation.
//
// TimeTableView (a report list, views/list_view_ex.h) holds the point and
// its trend (post/time_point.h), so its rows do not follow the layer the
// field window shows. Columns: time, then the local codes 0-6, for
// transient magnetics also 14-18, last 7 (9 or 14 columns).
//
// Copy (57634, 57635 and drags) offers the selected rows as text with tabs
// and in the "Csv" format with ";" between cells: when every row is
// selected, first the point line and the column titles. Save As (57604)
// writes the whole table as a text file of cells right-aligned in 16
// characters, written beside the target and renamed over it.
//
// CPointBar is the frame's tool bar of the point. An edit's text is read at
// every change: empty means 0, one number and nothing after it is taken,
// anything else ("1 mm") marks the edit as faulty and keeps the previous
// value; Apply (32865, also Enter in an edit) then warns (32775) and puts
// the focus on that edit. A point in no solved block is refused with
// message 35493 and the bar shows the table's point again.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/tool_bar.h"
#include "post/time_point.h"
#include "views/float_view.h"
#include "views/list_view_ex.h"

class CMDIFrameWindow;

namespace ShowSpace {

class ShowDoc;
class TimeTableView;

namespace TimeTableCommand {
inline constexpr UINT kApplyPoint = 32865;
inline constexpr UINT kSaveText = 57604;
inline constexpr UINT kSelectAll = 32805;
inline constexpr UINT kCopy = 57634;
inline constexpr UINT kCopyKeep = 57635;
inline constexpr UINT kNewWindow = 57648;
inline constexpr UINT kXYPlot = 35520;
inline constexpr UINT kIntegrals = 35522;
inline constexpr UINT kTimePlot = 35610;
inline constexpr UINT kTimePlotPoint = 35611;
}  // namespace TimeTableCommand

// The time table's template, menus and texts.
inline constexpr UINT kTimeTableResource = 142;
inline constexpr UINT kTimeTableContextMenu = 1103;
inline constexpr UINT kPointBarBitmap = 1100;
inline constexpr UINT kPointBarId = 59398;
inline constexpr unsigned kIdsTimeCaption = 35678;
inline constexpr unsigned kIdsTimeUnit = 35679;
inline constexpr unsigned kIdsPointLine = 34011;
inline constexpr unsigned kIdsNotANumber = 32775;
inline constexpr unsigned kIdsPointOutside = 35493;
inline constexpr unsigned kIdsSaveTitle = 35431;
inline constexpr unsigned kIdsSaveFilter = 35430;
inline constexpr unsigned kIdsSaveFailed = 35432;

class CPointBar : public CToolBar {
  public:
    static constexpr UINT kEditX = 35496;
    static constexpr UINT kEditY = 35497;
    static constexpr unsigned kIdsLabel = 35490;
    static constexpr unsigned kIdsX = 35491;
    static constexpr unsigned kIdsY = 35492;
    static constexpr unsigned kIdsCaption = 35494;
    static constexpr unsigned kIdsFontFace = 104;
    // The error mark.
    static constexpr int kNoError = 0, kBadX = 1, kBadY = 2;

    // The bar along the top of `frame`: the label, "x:", the x edit, a
    // gap, "y:", the y edit, a gap and the Apply button (32865).
    bool Create(CFrameWindow* frame);

    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    int GetErrorMark() const { return m_error; }
    CEdit& EditX() { return m_editX; }
    CEdit& EditY() { return m_editY; }
    // Stores the point and shows it in the edits (6 significant digits).
    void ShowPoint(float x, float y);
    // Apply with an error mark: the warning, then the focus on the faulty
    // edit with its text selected.
    void ReportError();

    // Reads an edit's text as the bar does: true with `value` for an empty
    // text (0) or one number with nothing after it.
    static bool ReadCoordinate(const std::string& text, float& value);

    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool PreTranslateMessage(MSG* msg) override;
    void OnSize(UINT type, int cx, int cy) override;
    CSize CalcFixedLayout(bool stretch, bool horizontal) override;

  private:
    void LayoutItems();
    void OnEditChanged(UINT id);

    CStatic m_label, m_labelX, m_labelY;
    CEdit m_editX, m_editY;
    CFont m_font;
    float m_x = 0.0f;
    float m_y = 0.0f;
    int m_error = kNoError;
    bool m_showing = false;
};

class TimeTableView : public CListViewEx {
  public:
    // The time column's code.
    static constexpr int kTimeColumn = -1;
    static constexpr int kMaxColumns = 19;

    struct Column {
        int width = 0;
        int alignment = 0;  // 1 right, 0 left
        int code = kTimeColumn;
        std::string title;
    };

    TimeTableView();

    ShowDoc* GetShowDoc() const;

    // Shows the values at (x, y) (display units): false, and the table as
    // it was, when the point lies in no solved block or its values cannot
    // be read (that failure is reported).
    bool AddPoint(float x, float y);
    float GetPointX() const { return m_point.x; }
    float GetPointY() const { return m_point.y; }
    const CTimePoint& GetPoint() const { return m_point; }

    int GetColumnCount() const { return m_nColumns; }
    const Column& GetColumnInfo(int index) const {
        return m_columns[static_cast<std::size_t>(index)];
    }
    int GetLayerCount() const { return static_cast<int>(m_times.size()); }
    int GetRowCount() const;
    // The text of a cell as shown.
    std::string GetCellText(int row, int column) const;

    // The selected rows as the clipboard gets them, with `separator`
    // between cells (tab for text, ';' for "Csv"); no terminating zero.
    std::string ClipboardText(char separator) const;
    // The whole table as the text file holds it.
    std::string FileText() const;
    // Puts the selected rows on the clipboard in both formats; false when
    // there is nothing to copy or the clipboard is busy.
    bool CopySelection();
    // Writes the file text to `path` (beside, then renamed); false with the
    // failure reported (message 35432).
    bool SaveText(const std::string& path);

    CPointBar* GetPointBar() const;

    // ---- Framework ----
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnSetFocus(CWnd* oldWnd) override;
    UINT GetContextBarId() const override { return 59397; }

  private:
    void InsertColumns();
    void FillRows();
    bool UpdateCommand(UINT id, CCmdUI* ui);
    bool RunCommand(UINT id);
    void OnSaveText();
    void ShowContextMenu(CPoint screen);
    void BeginDrag();
    // The header of copies and files: the point line and the titles.
    std::string HeaderText(char separator, bool aligned) const;

    std::array<Column, kMaxColumns> m_columns;
    int m_nColumns = 0;
    CTimePoint m_point;
    std::vector<float> m_times;
    bool m_bInitialised = false;
};

class CTimeTableFrame : public CFloatFrame {
  public:
    static constexpr std::int32_t kWindowKind = 8;
    CTimeTableFrame();
    ~CTimeTableFrame() override;

    bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr) override;
    void InitialUpdateFrame(CDocument* doc, bool makeVisible) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    CPointBar& GetPointBar() { return m_bar; }
    TimeTableView* GetTableView() const;
    // Command 32865: the bar's point to the table.
    void OnApplyPoint();
    // Whether Apply has something to do: the bar's point lies farther than
    // the document's tolerance from the shown point, or an edit holds text
    // that is not a number (Apply then says so).
    bool CanApply() const;

  private:
    void UpdateTitle();

    CPointBar m_bar;
};

// Opens (or activates) the time table of `doc`: an existing one is
// activated and answered; otherwise the time-table template makes a frame
// beside the document's first field window and gives it its first update.
// Null when no frame could be made (no template, no window layer).
TimeTableView* OpenTimeTable(ShowDoc& doc);

// Makes a time table window on `doc` in `main` (the time-table template's
// frame factory); null when it cannot be made.
CTimeTableFrame* CreateTimeTableWindow(CDocument* doc, CMDIFrameWindow* main);

}  // namespace ShowSpace
