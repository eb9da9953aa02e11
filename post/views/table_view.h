#pragma once
// The contour table window: TableView, a report list of the values sampled
// along the contour of one field view (its owner), and CTableFrame, its
// document window (template 139).
//
// The rows come from post/contour_table.h; the list holds no texts of its
// own (owner data): every cell is formatted when the list asks for it, from
// the row's values, which are built once per row and kept while the list
// asks for that row's cells. The row's picture is its kind.
//
// The table follows its owner: it refills when the owner's contour or
// picture changes (hint 2 from the owner), when the coordinates mode, the
// length unit or the time layer changes (hints 3, 4, 5 from any view) and
// on a hint without a sender; first-pass hints (0x100) are ignored. A
// contour without a branch or of no length closes the window, and so does
// the owner going away: the table watches the owner's window, never a
// dangling pointer.
//
// Commands: 35527 columns, 35526 rows, 33001 insert a row (the dialogs of
// table_dialogs.h), 35530-35532 hide or fit the context column (the header
// item last right-clicked), 57632 delete, 57634 copy, 57635 cut, 32805
// select all, 32839 copy the titles, 57604 save as a text file; 35520 and
// 35522 go to the owner, 59440 moves the document to the chosen time.
// Copies put the selected rows on the clipboard as text (tab separated)
// and as "Csv" (";" separated), with the title line first when every row
// is selected; drags offer the same.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/gdi_objects.h"
#include "platform/win/image_list.h"
#include "platform/win/list_ctrl.h"
#include "post/contour_table.h"
#include "post/views/field_view_link.h"
#include "post/views/table_header.h"
#include "views/float_view.h"
#include "views/list_view_ex.h"

class CMDIFrameWindow;
class COleDataSource;

namespace ShowSpace {

class FieldView;
class ShowDoc;
class IResultFamily;
class CTableFrame;

namespace TableCommand {
inline constexpr UINT kColumns = 35527;
inline constexpr UINT kHideColumn = 35530;
inline constexpr UINT kFitToTitle = 35531;
inline constexpr UINT kFitToValues = 35532;
inline constexpr UINT kRows = 35526;
inline constexpr UINT kInsertRow = 33001;
inline constexpr UINT kDelete = 57632;
inline constexpr UINT kCopy = 57634;
inline constexpr UINT kCut = 57635;
inline constexpr UINT kSelectAll = 32805;
inline constexpr UINT kCopyTitles = 32839;
inline constexpr UINT kSaveAs = 57604;
inline constexpr UINT kXYPlot = 35520;
inline constexpr UINT kIntegrals = 35522;
inline constexpr UINT kLegend = 34005;
inline constexpr UINT kSetTimeLayer = 59440;
inline constexpr UINT kGridExport = 32712;
}  // namespace TableCommand

// Menus and texts of the table.
inline constexpr UINT kTableRowsMenu = 177;
inline constexpr UINT kTableHeaderMenu = 178;
inline constexpr UINT kTableRowPictures = 191;
inline constexpr unsigned kIdsNoValueAtDistance = 35415;
inline constexpr unsigned kIdsTooFewRows = 35416;
inline constexpr unsigned kIdsBadRowStep = 35417;
inline constexpr unsigned kIdsTooManyRows = 35418;
inline constexpr unsigned kIdsTableFilter = 35430;
inline constexpr unsigned kIdsTableSaveTitle = 35431;
inline constexpr unsigned kIdsTableNotWritten = 35432;

class TableView : public CListViewEx {
  public:
    TableView();
    ~TableView() override;

    // ---- Owner and settings ----
    // Before the window is made: the field view whose contour the table
    // shows, or another table whose owner and settings it copies.
    void SetOwner(FieldView* owner) { m_owner.Set(owner); }
    void CopySettingsFrom(const TableView& other);
    FieldView* GetOwner() const { return m_owner.Get(); }
    ShowDoc* GetShowDoc() const;
    IResultFamily* GetFamily() const { return m_family.get(); }

    const RowSettings& GetRowSettings() const { return m_settings; }
    void SetRowSettings(const RowSettings& settings) { m_settings = settings; }
    std::uint32_t GetColumnMask() const { return m_mask; }
    void SetColumnMask(std::uint32_t mask) { m_mask = mask; }
    const ColumnReorder& GetColumnOrder() const { return m_order; }
    std::uint32_t DefaultColumnMask() const;
    double GetLastInsertedDistance() const { return m_lastInserted; }
    void SetLastInsertedDistance(double s) { m_lastInserted = s; }
    int GetContextColumn() const { return m_contextColumn; }
    void SetContextColumn(int position) { m_contextColumn = position; }
    // The contour the rows follow: the owner's; null without an owner.
    const CContour* GetContour() const;

    // ---- Rows ----
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const TableNode& GetRow(int index) const { return m_rows[static_cast<std::size_t>(index)]; }
    // The values of a row by column id.
    const std::vector<float>& RowValues(int index);
    // The text of a cell (display position); empty for a hidden column.
    std::string CellText(int row, int position);
    // Empties the list and samples the contour again; the refusal of
    // settings that make no table is shown (and nothing is sampled).
    FillResult Refill();
    // The update handling: the window closes when the contour is empty or
    // the owner gone, else the rows are sampled again.
    void Rebuild();
    // A row at distance s along the contour (the insert dialog's answer):
    // an existing row within the document's tolerance is selected instead;
    // a distance without a value is reported (35415). True when a row was
    // added or selected.
    bool InsertRowAt(double s);
    // From the last row to the first, every selected row goes.
    void DeleteSelectedRows();
    // 57632: deletes and selects the row now at the first deleted row's
    // place (the last row past the end; none in an empty table).
    void OnEditClear();
    std::vector<int> SelectedRows() const;
    bool AreAllRowsSelected() const;
    void SelectRow(int index, bool alone = true);

    // ---- Columns ----
    std::string FormatColumnTitle(int id) const;
    void RetitleColumns();
    void FitColumnWidths();
    // Fits the width of the column at a display position to its title or
    // its values.
    void FitColumn(int position, bool toTitle);

    // ---- Texts ----
    // The shown columns' titles (built with `flags`, markup stripped) and
    // the values of the given rows.
    TableTextContent TextContent(const std::vector<int>& rows, std::uint32_t flags) const;
    // The data source of the selected rows in both formats (text and
    // "Csv"), each ending with a zero byte; titles only with `titlesOnly`.
    std::unique_ptr<COleDataSource> CreateDataSource(bool titlesOnly = false);
    // The whole table as the text file holds it.
    std::string FileText();
    // Writes FileText to `path` (beside and renamed); false with the
    // reason in `error`.
    bool SaveTable(const std::string& path, std::string* error = nullptr);
    // 57604: asks for a file and saves; a file that cannot be written is
    // reported (35432).
    void OnSaveAs();
    static UINT CsvFormat();

    // ---- Window ----
    CListCtrl& List();
    CListHeaderCtrl& Header() { return m_header; }
    CTableFrame* GetTableFrame() const;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnDestroy() override;
    UINT GetContextBarId() const override { return 59397; }

    // Shows a context menu (rows or header) at a screen point.
    void ShowContextMenu(UINT menuId, CPoint screen);

  private:
    // The phasor part the field view shows (-1 without one or without parts).
    int ShownValuePart() const;
    bool UpdateCommand(UINT id, CCmdUI* ui);
    bool RunCommand(UINT id);
    void InsertColumns();
    void CloseWindow();
    void OnOwnerGone();

    FieldViewLink m_owner;
    std::unique_ptr<IResultFamily> m_family;
    RowSettings m_settings;
    std::uint32_t m_mask = 0;
    int m_contextColumn = 0;
    double m_lastInserted = 0.0;
    bool m_contourHold = false;
    ColumnReorder m_order;
    std::vector<TableNode> m_rows;
    int m_cachedRow = -1;
    int m_cachedPart = -1;  // the field view's value part the cache holds
    std::vector<float> m_cached;
    CImageList m_rowImages;
    // The list's font: the rows are drawn and the columns measured in it.
    CFont m_font;
    CListHeaderCtrl m_header;
    CListCtrl m_list;
    bool m_initialised = false;
    bool m_closing = false;
};

class CTableFrame : public CFloatFrame {
  public:
    static constexpr UINT kResourceId = 139;
    static constexpr UINT kCmdNewWindow = 57648;
    static constexpr std::int32_t kWindowKind = 5;

    CTableFrame();
    ~CTableFrame() override;

    TableView* GetTableView() const;
    bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr) override;
    void InitialUpdateFrame(CDocument* doc, bool makeVisible) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Posted to the frame: close it (its owner went, its contour emptied).
    static constexpr UINT kMsgClose = WM_APP + 0x139;
};

// Makes a table window of `doc` in `main`: a new frame whose view takes its
// owner (and, from a table frame, the settings) from `creating`, a field
// frame or a table frame. Null when the window cannot be made or there is
// no owner. The caller gives it its initial update.
CTableFrame* CreateTableWindow(ShowDoc* doc, CMDIFrameWindow* main, CFrameWnd* creating);

}  // namespace ShowSpace
