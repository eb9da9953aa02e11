/*
 * Shows values along a field view's contour as a virtual list, and copies, drags or saves them as
 * text. The view keeps m_rows and the list holds just a count, asking for each cell through a
 * notification that CellText answers. Columns have a position, which m_order maps to an id, and
 * m_mask decides by id which are shown. Updates from the document lead to Rebuild, which retitles,
 * refills and refits, or closes the window when the contour is gone. The frame and creation
 * function at the end tie each table to its owning view.
 */
#include "post/views/table_view.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "base/text_utils.h"
#include "platform/clipboard_format.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/clipboard.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/header_ctrl.h"
#include "platform/win/image_list_resource.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "post/contour.h"
#include "post/export_file.h"
#include "post/result_family.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/grid_export_wizard.h"
#include "post/views/table_dialogs.h"
#include "ui/addin_context_menu.h"

namespace ShowSpace {

namespace {

constexpr COLORREF kPictureMask = RGB(128, 0, 128);

// Ids that the 32-bit mask cannot hold count as hidden, which also keeps the shift defined. Mask
// 0x5 shows ids 0 and 2.
bool IsHidden(std::uint32_t mask, int id) { return id < 0 || id >= 32 || (mask & (1u << id)) == 0; }

ClipboardBytes BytesOf(const std::string& text) {
    ClipboardBytes bytes(text.begin(), text.end());
    // Text on the clipboard must end with a zero byte.
    bytes.push_back(0);
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// TableView

TableView::TableView() {
    // The table has no contour of its own, so it closes when its owner goes.
    m_owner.onGone = [this] { OnOwnerGone(); };
}

TableView::~TableView() {
    // The callback captures this, so it is taken off before the members are destroyed.
    m_owner.onGone = nullptr;
    // The handle is borrowed from the view and must not be treated as the list object's own
    // window.
    m_list.m_hWnd = nullptr;
}

// The view's window is itself the list control. m_list merely wraps that handle, which is
// refreshed on each call because it is null before creation and after destruction.
CListCtrl& TableView::List() {
    m_list.m_hWnd = m_hWnd;
    return m_list;
}

ShowDoc* TableView::GetShowDoc() const { return dynamic_cast<ShowDoc*>(GetDocument()); }

CTableFrame* TableView::GetTableFrame() const {
    return dynamic_cast<CTableFrame*>(GetParentFrameWindow());
}

// Points into the owner without copying; ask again in each operation, since the result becomes
// null once the owner is gone.
const CContour* TableView::GetContour() const {
    FieldView* owner = GetOwner();
    return owner != nullptr ? &owner->GetContour() : nullptr;
}

// Must run before the initial update, which keeps a nonzero mask and replaces a zero one by the
// default. Rows are not copied, so insertions and deletions made in the other table do not carry
// over.
void TableView::CopySettingsFrom(const TableView& other) {
    m_owner.Set(other.GetOwner());
    m_mask = other.m_mask;
    m_settings = other.m_settings;
}

std::uint32_t TableView::DefaultColumnMask() const {
    const CContour* contour = GetContour();
    // Without a family or contour just ids 0 and 1 are offered.
    if (m_family == nullptr || contour == nullptr) return 0x3;
    return ShowSpace::DefaultColumnMask(*m_family, m_order, *contour);
}

void TableView::OnInitialUpdate() {
    if (!m_initialised) {
        if (ShowDoc* doc = GetShowDoc()) m_family = ResultFamilyOf(*doc);
        // Leaving here keeps m_initialised false, so the view goes on ignoring updates.
        if (m_family == nullptr) return;
        // Values and titles are of the part the field view's colour map
        // shows, asked again before every display, copy and file.
        m_family->SetValuePartSource([this] { return ShownValuePart(); });
        // The list creates its own header; subclassing routes that header's painting and clicks to
        // m_header. The last test prevents attaching twice.
        if (CHeaderCtrl* header = List().GetHeaderCtrl();
            header != nullptr && header->m_hWnd != nullptr && m_header.m_hWnd == nullptr)
            m_header.SubclassWindow(header->m_hWnd);
        // The header item's data is a column position, so it goes through m_order before a title
        // is made.
        m_header.titleOf = [this](LPARAM position) {
            return FormatColumnTitle(m_order.Map(static_cast<int>(position)));
        };
        m_header.onRightClick = [this](int index, CPoint screen) {
            // Stored before the menu opens, because the hide and fit commands act on this column.
            m_contextColumn = index;
            ShowContextMenu(kTableHeaderMenu, screen);
        };
        if (auto* gui = dynamic_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT))) {
            LOGFONT lf;
            if (gui->GetLogFont(&lf) && m_font.CreateFontIndirect(&lf)) SetFont(&m_font, false);
        }
        if (LoadImageListBitmap(m_rowImages, kTableRowPictures, 16, kPictureMask))
            List().SetImageList(&m_rowImages, LVSIL_SMALL);
        // The order comes first, as InsertColumns maps positions through it, and the header
        // formats come last, as they apply to existing items only.
        m_order = ColumnReorder(m_family->ColumnOrder());
        InsertColumns();
        m_header.UpdateItemFormats();
        // A new window made from another table keeps the copied columns.
        if (m_mask == 0) m_mask = DefaultColumnMask();
        // Set before the base call so that an update sent from there is not dropped by OnUpdate.
        m_initialised = true;
    }
    CListViewEx::OnInitialUpdate();
}

// Hidden columns are inserted too, which keeps list positions equal to m_order positions for the
// life of the window. All start at width 0 until FitColumnWidths runs.
void TableView::InsertColumns() {
    const std::uint32_t offered = DefaultColumnMask();
    for (int p = 0; p < m_order.Count(); ++p) {
        const int id = m_order.Map(p);
        const std::string title = IsHidden(offered, id) ? std::string(" ") : FormatColumnTitle(id);
        List().InsertColumn(p, title, p == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT, 0);
    }
}

void TableView::OnUpdate(CView* sender, std::intptr_t hint, void* /*object*/) {
    if (!m_initialised || m_closing) return;
    if (UpdateHintPhase(hint) == Hint::kFirstPass) return;
    // The low byte of the hint is its kind.
    const std::intptr_t kind = hint & 0xFF;
    // An update without a sender always rebuilds. A changed picture counts only when it comes from
    // the owner, while coordinates, length unit and time layer count from any view.
    if (sender != nullptr) {
        const bool fromOwner =
            kind == Hint::kPictureChanged && sender == static_cast<CView*>(GetOwner());
        const bool general =
            kind == Hint::kCoordinates || kind == Hint::kLengthUnit || kind == Hint::kTimeLayer;
        if (!fromOwner && !general) return;
    }
    Rebuild();
}

// Refills the rows from the settings, so rows the user inserted or deleted by hand are lost. The
// negated length test also closes the table on a NaN. Titles and rows are renewed before the
// widths, which are measured from them.
void TableView::Rebuild() {
    const CContour* contour = GetContour();
    if (contour == nullptr || contour->BranchCount() == 0 || !(contour->TotalLength() > 0.0)) {
        CloseWindow();
        return;
    }
    RetitleColumns();
    Refill();
    FitColumnWidths();
    if (m_hWnd != nullptr) {
        Invalidate(true);
        UpdateWindow();
    }
}

FillResult TableView::Refill() {
    FillResult result;
    // The cache is keyed by row index, so it must be emptied with the rows; index 3 would
    // otherwise still return the old row 3.
    m_rows.clear();
    m_cached.clear();
    m_cachedRow = -1;
    if (m_hWnd != nullptr) List().SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    const CContour* contour = GetContour();
    if (m_family != nullptr && contour != nullptr) {
        result = FillRows(*m_family, *contour, m_settings, m_rows);
        unsigned refused = 0;
        if (result.refusal == RowRefusal::TooFewPoints) refused = kIdsTooFewRows;
        if (result.refusal == RowRefusal::BadStep) refused = kIdsBadRowStep;
        if (result.refusal == RowRefusal::TooManyRows) refused = kIdsTooManyRows;
        if (refused != 0) ShowMessageBox(LoadResString(refused), MB_OK | MB_ICONEXCLAMATION);
    }
    // The virtual list learns just the new count here and asks for texts when it draws.
    if (m_hWnd != nullptr) List().SetItemCount(static_cast<int>(m_rows.size()));
    return result;
}

// Keeps the values of one row, because the list asks for a row cell by cell. The shown part is in
// the key since it changes the values without changing the rows. The index must be valid and the
// family set, and the reference holds only until another row is asked for.
const std::vector<float>& TableView::RowValues(int index) {
    const int part = ShownValuePart();
    if (index != m_cachedRow || part != m_cachedPart) {
        m_cached = BuildRowValues(*m_family, m_rows[static_cast<std::size_t>(index)]);
        m_cachedRow = index;
        m_cachedPart = part;
    }
    return m_cached;
}

// Gives -1 when there is no owner.
int TableView::ShownValuePart() const {
    const FieldView* owner = GetOwner();
    return owner != nullptr ? owner->GetShownValuePart() : -1;
}

std::string TableView::CellText(int row, int position) {
    const CContour* contour = GetContour();
    if (contour == nullptr || contour->BranchCount() == 0 || m_family == nullptr) return {};
    if (row < 0 || row >= GetRowCount()) return {};
    const int id = m_order.Map(position);
    if (IsHidden(m_mask, id)) return {};
    const std::vector<float>& values = RowValues(row);
    // A family may deliver fewer values than there are column ids; such cells stay blank.
    if (static_cast<std::size_t>(id) >= values.size()) return {};
    return TableShownCellText(values[static_cast<std::size_t>(id)]);
}

std::string TableView::FormatColumnTitle(int id) const {
    if (m_family == nullptr) return {};
    return ShowSpace::FormatColumnTitle(*m_family, id, m_settings.flags);
}

void TableView::RetitleColumns() {
    if (m_hWnd == nullptr) return;
    for (int p = 0; p < m_order.Count(); ++p) {
        std::string title = FormatColumnTitle(m_order.Map(p));
        LVCOLUMN column;
        column.mask = LVCF_TEXT;
        column.pszText = title.data();
        List().SetColumn(p, &column);
    }
    // The header paints titles through its callback, so it has to be repainted as well as the
    // list.
    m_header.Invalidate(true);
}

void TableView::FitColumnWidths() {
    if (m_hWnd == nullptr) return;
    const bool toTitle = (m_settings.flags & TableFlag::kFitToHeader) != 0;
    for (int p = 0; p < m_order.Count(); ++p) {
        const int id = m_order.Map(p);
        if (!IsHidden(m_mask, id)) {
            FitColumn(p, toTitle);
        } else if (p == 0) {
            // The first column carries the rows' pictures: they stay.
            const int icon = m_rows.empty() ? 0 : m_rowImages.GetIconSize().cx;
            // The extra pixel keeps the column open: a picture 16 wide gives 17, and an empty
            // table gives 1.
            List().SetColumnWidth(p, icon + 1);
        } else {
            List().SetColumnWidth(p, 0);
        }
    }
}

void TableView::FitColumn(int position, bool toTitle) {
    if (m_hWnd == nullptr || position < 0 || position >= m_order.Count()) return;
    // Neither the title nor a value is ever cut: the column takes the wider
    // of the two; fitting to the title also lets the last column reach the
    // window's edge.
    List().SetColumnWidth(position, LVSCW_AUTOSIZE);
    // The automatic widths are applied and then read back, because the list reports the result
    // only as the column's current width.
    const int values = List().GetColumnWidth(position);
    List().SetColumnWidth(position, LVSCW_AUTOSIZE_USEHEADER);
    const int title = List().GetColumnWidth(position);
    // The header draws the title as formatted text (raised and lowered
    // parts) with its own insets: that measure decides, not the list's.
    CSurface surface(1, 1);
    // A 1 by 1 surface is enough, since the device context serves for measuring and nothing is
    // shown.
    CDC dc;
    dc.AttachSurface(&surface);
    const int drawn =
        CListHeaderCtrl::MeasureFormattedText(dc, FormatColumnTitle(m_order.Map(position))).cx +
        2 * CListHeaderCtrl::kTextInset;
    // With values at 60, the list's title width at 80 and the drawn title at 95, the column
    // becomes 95 wide.
    const int wide = std::max({values, title, drawn});
    if (!toTitle || wide > title) List().SetColumnWidth(position, wide);
}

// ---- Rows ----

std::vector<int> TableView::SelectedRows() const {
    std::vector<int> rows;
    if (m_hWnd == nullptr) return rows;
    auto& list = const_cast<TableView*>(this)->List();
    // The search runs upward, so the result is in ascending order; DeleteSelectedRows and
    // OnEditClear depend on that.
    for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0;
         i = list.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

// Also true for an empty table, where both counts are 0.
bool TableView::AreAllRowsSelected() const { return SelectedRows().size() == m_rows.size(); }

void TableView::SelectRow(int index, bool alone) {
    if (m_hWnd == nullptr || index < 0 || index >= GetRowCount()) return;
    // Index -1 applies the change to every item.
    if (alone) List().SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    List().SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    List().SetSelectionMark(index);
    List().EnsureVisible(index);
}

void TableView::DeleteSelectedRows() {
    const std::vector<int> selected = SelectedRows();
    // Erasing from the back keeps the remaining indexes right. With rows 2 and 5 selected,
    // removing 2 first would shift the old row 6 into place 5.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        m_rows.erase(m_rows.begin() + *it);
    m_cachedRow = -1;
    if (m_hWnd != nullptr) {
        // The selection belongs to row numbers, which now stand for other rows, so it is cleared.
        List().SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        List().SetItemCount(GetRowCount());
        Invalidate(true);
    }
}

void TableView::OnEditClear() {
    const std::vector<int> selected = SelectedRows();
    const int first = selected.empty() ? 0 : selected.front();
    DeleteSelectedRows();
    if (m_rows.empty()) return;
    // Selects the row that moved into the first deleted place, or the last row if there is none.
    // Deleting rows 8 and 9 of ten leaves eight, so row 7 is selected.
    SelectRow(std::min(first, GetRowCount() - 1));
}

bool TableView::InsertRowAt(double s) {
    const CContour* contour = GetContour();
    ShowDoc* doc = GetShowDoc();
    if (contour == nullptr || doc == nullptr || m_family == nullptr) return false;
    // Stored before the evaluation, so a distance without a value is remembered too.
    m_lastInserted = s;
    TableNode node;
    if (!EvaluateAtDistance(*m_family, *contour, s, node)) {
        ShowMessageBox(LoadResString(kIdsNoValueAtDistance), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Rows are compared by their distance along the whole contour, the
    // distance the dialog asks for.
    int before = GetRowCount();
    // The rows must be in rising distance, because the search stops at the first one beyond s.
    // With rows at 0, 2 and 4, a distance of 3 goes in at index 2, while 5 passes all rows and is
    // appended.
    for (int i = 0; i < GetRowCount(); ++i) {
        const double d = DistanceAlongContour(*contour, m_rows[static_cast<std::size_t>(i)]);
        // A row already within the document's tolerance is selected instead of adding a second
        // one, and that counts as success.
        if (std::fabs(d - s) < doc->GetTolerance()) {
            SelectRow(i);
            return true;
        }
        if (d > s) {
            before = i;
            break;
        }
    }
    m_rows.insert(m_rows.begin() + before, node);
    // Rows after the new one have moved by one, so a cached index could name the wrong row.
    m_cachedRow = -1;
    if (m_hWnd != nullptr) {
        List().SetItemCount(GetRowCount());
        SelectRow(before);
        Invalidate(true);
    }
    return true;
}

// ---- Texts ----

TableTextContent TableView::TextContent(const std::vector<int>& rows, std::uint32_t flags) const {
    TableTextContent content;
    if (m_family == nullptr) return content;
    // Shown ids are gathered once in display order, so titles and cells line up. Titles follow the
    // flags passed in, which need not be the table's own.
    std::vector<int> shown;
    for (int p = 0; p < m_order.Count(); ++p)
        if (!IsHidden(m_mask, m_order.Map(p))) shown.push_back(m_order.Map(p));
    for (int id : shown) {
        std::string title = ShowSpace::FormatColumnTitle(*m_family, id, flags);
        StripFormatting(title);
        content.titles.push_back(title);
    }
    // RowValues writes to the cache, hence the cast in a const method. Each row's cells are copied
    // out before the next call replaces them.
    auto* self = const_cast<TableView*>(this);
    for (int r : rows) {
        const std::vector<float>& values = self->RowValues(r);
        std::vector<float> cells;
        for (int id : shown)
            cells.push_back(static_cast<std::size_t>(id) < values.size()
                                ? values[static_cast<std::size_t>(id)]
                                : 0.0f);
        content.rows.push_back(std::move(cells));
    }
    return content;
}

UINT TableView::CsvFormat() {
    // Registered on first use and kept; programs that register the same name get the same format
    // number.
    static const UINT format = RegisterClipboardFormat("Csv");
    return format;
}

std::unique_ptr<COleDataSource> TableView::CreateDataSource(bool titlesOnly) {
    auto source = std::make_unique<COleDataSource>();
    const std::vector<int> rows = titlesOnly ? std::vector<int>{} : SelectedRows();
    // Titles go along only when the whole table is copied: 3 of 10 selected rows are copied as
    // bare values.
    const bool titles = titlesOnly || AreAllRowsSelected();
    const TableTextContent content = TextContent(rows, m_settings.flags);
    // The same content is offered twice, tab-separated as plain text and semicolon-separated as
    // Csv, so the receiving program can choose.
    source->CacheGlobalData(CF_TEXT, BytesOf(TableClipboardText(content, '\t', titles)));
    source->CacheGlobalData(CsvFormat(), BytesOf(TableClipboardText(content, ';', titles)));
    return source;
}

std::string TableView::FileText() {
    // The file takes every row, whatever is selected, but hidden columns are left out by
    // TextContent.
    std::vector<int> all(m_rows.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    // The file's titles are always the symbol and the unit.
    return TableFileText(TextContent(all, TableFlag::kTitleSymbol | TableFlag::kTitleUnit));
}

bool TableView::SaveTable(const std::string& path, std::string* error) {
    ExportFile file;
    if (file.Open(path)) {
        file.Write(FileText());
        // Success is reported only after the commit; a failed open and a failed commit both end at
        // the error text below.
        if (file.Commit()) return true;
    }
    if (error != nullptr) *error = file.Error();
    return false;
}

void TableView::OnSaveAs() {
    ShowDoc* doc = GetShowDoc();
    FileDialogRequest request;
    request.save = true;
    request.title = LoadResString(kIdsTableSaveTitle);
    request.filter = LoadResString(kIdsTableFilter);
    const std::size_t dot = request.filter.find('.');
    // Takes the three characters after the first dot, so a filter starting "Text (*.txt)" gives
    // "txt".
    if (dot != std::string::npos) request.defaultExtension = request.filter.substr(dot + 1, 3);
    if (doc != nullptr) {
        std::filesystem::path path(doc->GetPathName());
        // The document's path without its extension is the suggested name.
        request.fileName = path.replace_extension().string();
    }
    request.overwritePrompt = true;
    const std::string chosen = ShowFileDialog(request);
    if (chosen.empty()) return;
    if (!SaveTable(chosen))
        ShowMessageBox(FormatResString(kIdsTableNotWritten,
                                       {std::filesystem::path(chosen).filename().string()}),
                       MB_OK | MB_ICONEXCLAMATION);
}

// ---- Commands ----

bool TableView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // Add-in commands are tried first, then the table's own, and the base class receives what
    // neither handles.
    if (HandleAddinContextCommand(id, code, extra, 3)) return true;
    if (code == CN_UPDATE_COMMAND_UI) {
        if (auto* ui = static_cast<CCmdUI*>(extra); ui != nullptr && UpdateCommand(id, ui))
            return true;
        return CListViewEx::OnCmdMsg(id, code, extra, handlerInfo);
    }
    if (code == CN_COMMAND && RunCommand(id)) return true;
    return CListViewEx::OnCmdMsg(id, code, extra, handlerInfo);
}

// True means that the command's state has been decided here; false passes the question on to the
// base class.
bool TableView::UpdateCommand(UINT id, CCmdUI* ui) {
    const CContour* contour = GetContour();
    const bool hasBranch = contour != nullptr && contour->BranchCount() > 0;
    switch (id) {
        case TableCommand::kColumns:
        case TableCommand::kHideColumn:
        case TableCommand::kFitToTitle:
        case TableCommand::kFitToValues:
        case TableCommand::kRows:
        case TableCommand::kSelectAll:
        case TableCommand::kCopyTitles:
        case TableCommand::kSaveAs:
        case TableCommand::kSetTimeLayer:
        case TableCommand::kGridExport:
            ui->Enable(true);
            return true;
        case TableCommand::kInsertRow:
            ui->Enable(hasBranch);
            return true;
        case TableCommand::kDelete:
        case TableCommand::kCopy:
        case TableCommand::kCut:
            ui->Enable(m_hWnd != nullptr && List().GetSelectedCount() > 0);
            return true;
        case TableCommand::kLegend:
            ui->Enable(false);
            return true;
        case TableCommand::kXYPlot:
        case TableCommand::kIntegrals:
            // The field view decides about these two, as it also carries them out. They are
            // disabled when it gives no answer or is gone.
            if (FieldView* owner = GetOwner())
                if (owner->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, ui, nullptr)) return true;
            ui->Enable(false);
            return true;
        default:
            return false;
    }
}

// True means that the command belongs to the table, even if it had nothing to do, so it is not
// routed further.
bool TableView::RunCommand(UINT id) {
    switch (id) {
        case TableCommand::kColumns:
            RunColumnsDialog(*this);
            return true;
        case TableCommand::kHideColumn: {
            // The context column is a position while the mask works by id. Hiding id 6 turns mask
            // 0x7F into 0x3F, and the refit then gives the column width 0.
            const int column = m_order.Map(m_contextColumn);
            if (column >= 0 && column < 32) m_mask &= ~(1u << column);
            FitColumnWidths();
            Invalidate(true);
            return true;
        }
        case TableCommand::kFitToTitle:
        case TableCommand::kFitToValues:
            FitColumn(m_contextColumn, id == TableCommand::kFitToTitle);
            return true;
        case TableCommand::kRows:
            RunRowsDialog(*this);
            return true;
        case TableCommand::kInsertRow: {
            const CContour* contour = GetContour();
            if (contour != nullptr && contour->BranchCount() > 0) RunInsertRowDialog(*this);
            return true;
        }
        case TableCommand::kDelete:
            OnEditClear();
            return true;
        case TableCommand::kCopy:
        case TableCommand::kCut:
            if (SelectedRows().empty()) return true;
            CreateDataSource()->SetClipboard();
            // The copy is made first because it reads the selected rows. Unlike Delete, Cut leaves
            // no row selected afterwards.
            if (id == TableCommand::kCut) DeleteSelectedRows();
            return true;
        case TableCommand::kSelectAll:
            if (m_hWnd != nullptr) List().SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
            return true;
        case TableCommand::kCopyTitles:
            CreateDataSource(true)->SetClipboard();
            return true;
        case TableCommand::kSaveAs:
            OnSaveAs();
            return true;
        case TableCommand::kXYPlot:
        case TableCommand::kIntegrals:
            if (FieldView* owner = GetOwner()) owner->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
            return true;
        case TableCommand::kSetTimeLayer:
            if (FieldView* owner = GetOwner()) owner->OnTimeLayerChosen();
            return true;
        case TableCommand::kGridExport:
            // The export covers the document's result, using the value part shown in the owner.
            if (ShowDoc* doc = GetShowDoc()) RunGridExport(*doc, this, ShownValuePart());
            return true;
        default:
            return false;
    }
}

void TableView::ShowContextMenu(UINT menuId, CPoint screen) {
    CMenu menu;
    if (!menu.LoadMenu(menuId)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    // Command states are set just before the menu opens, using this view's UpdateCommand through
    // the usual routing.
    UpdateMenuCommandUI(popup, this, true);
    OfferAddinContextCommands(popup, "Table");
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

bool TableView::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY || lParam == 0)
        return CListViewEx::OnChildNotify(message, wParam, lParam, result);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Notifications from the header also pass through the list window; those are left to the base
    // class.
    if (header->hwndFrom != m_hWnd)
        return CListViewEx::OnChildNotify(message, wParam, lParam, result);
    switch (header->code) {
        case LVN_GETDISPINFO: {
            auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
            const int row = info->item.iItem;
            // While rows are being deleted, m_rows is already shorter than the list's count, so a
            // request may name a row that no longer exists.
            if (row < 0 || row >= GetRowCount()) return true;
            if ((info->item.mask & LVIF_TEXT) && info->item.pszText != nullptr &&
                info->item.cchTextMax > 0) {
                const std::string text = CellText(row, info->item.iSubItem);
                // One place is kept for the closing zero: a buffer of 260 takes at most 259 bytes
                // of text.
                const std::size_t n =
                    std::min(text.size(), static_cast<std::size_t>(info->item.cchTextMax - 1));
                std::memcpy(info->item.pszText, text.data(), n);
                info->item.pszText[n] = '\0';
            }
            if (info->item.mask & LVIF_IMAGE)
                info->item.iImage = m_rows[static_cast<std::size_t>(row)].kind;
            if (result != nullptr) *result = 0;
            return true;
        }
        case NM_RCLICK:
            ShowContextMenu(kTableRowsMenu, GetCursorPos());
            if (result != nullptr) *result = 1;
            return true;
        case NM_CLICK:
            if (result != nullptr) *result = 0;
            return true;
        case LVN_BEGINDRAG:
        case LVN_BEGINRDRAG: {
            if (!SelectedRows().empty())
                CreateDataSource()->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_SCROLL);
            if (result != nullptr) *result = 0;
            return true;
        }
        default:
            return CListViewEx::OnChildNotify(message, wParam, lParam, result);
    }
}

void TableView::OnSetFocus(CWnd* oldWnd) {
    CListViewEx::OnSetFocus(oldWnd);
    // Fills the time layer list again for this table's owner, as another window may have had the
    // focus before.
    if (FieldView* owner = GetOwner()) owner->FillTimeLayerCombo();
}

void TableView::OnDestroy() {
    // A client's hold on the contour ends with the table.
    if (m_contourHold)
        if (FieldView* owner = GetOwner()) owner->GetContour().Locker().Unlock();
    // Clearing the flag prevents a second unlock. Setting m_closing stops updates and further
    // close requests while the window is going away.
    m_contourHold = false;
    m_closing = true;
    // The header is released while it still exists, before the base class handles the destruction.
    if (m_header.m_hWnd != nullptr) m_header.UnsubclassWindow();
    CListViewEx::OnDestroy();
    m_list.m_hWnd = nullptr;
}

// The close is posted, not done at once, because the caller may be inside this view's own OnUpdate
// or the owner's teardown. The flag ensures a single request.
void TableView::CloseWindow() {
    if (m_closing) return;
    m_closing = true;
    if (CTableFrame* frame = GetTableFrame()) frame->PostMessage(CTableFrame::kMsgClose);
}

void TableView::OnOwnerGone() { CloseWindow(); }

// ---------------------------------------------------------------------------
// CTableFrame

CTableFrame::CTableFrame() : CFloatFrame(kWindowKind) {}

CTableFrame::~CTableFrame() {
    // The frame loaded this menu in LoadFrame and detached it from its wrapper, so it has to
    // destroy it itself.
    if (HMENU menu = GetSharedMenu()) ::DestroyMenu(menu);
}

TableView* CTableFrame::GetTableView() const { return dynamic_cast<TableView*>(GetActiveView()); }

bool CTableFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    if (GetSharedMenu() == nullptr) {
        CMenu menu;
        // Detaching keeps the menu alive when the local object goes out of scope.
        if (menu.LoadMenu(resourceId)) SetSharedMenu(menu.Detach());
    }
    if (!CFloatFrame::LoadFrame(resourceId, style, parent, context)) return false;
    EnableDockingBars();
    return true;
}

void CTableFrame::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
    if (doc != nullptr && m_hWnd != nullptr) {
        // Counts the table views the document lists at this moment; from the second on, the title
        // gets a suffix such as ":2".
        int windows = 0;
        for (CView* view : doc->GetViews())
            if (dynamic_cast<TableView*>(view) != nullptr) ++windows;
        std::string title = GetTextLine(LoadResString(kResourceId), 0) + " " + doc->GetTitle();
        if (windows > 1) title += ":" + std::to_string(windows);
        SetWindowText(title);
    }
    CFloatFrame::InitialUpdateFrame(doc, makeVisible);
}

bool CTableFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (id == kCmdNewWindow && HasCommandRouting()) {
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(GetTableView() != nullptr);
            return true;
        }
        if (code == CN_COMMAND) {
            auto* doc = dynamic_cast<ShowDoc*>(GetActiveDocument());
            // Passing this frame as the creator makes the new window copy the owner, columns and
            // settings of this table.
            if (CTableFrame* frame = CreateTableWindow(doc, GetMDIFrame(), this))
                frame->InitialUpdateFrame(doc, true);
            return true;
        }
    }
    return CFloatFrame::OnCmdMsg(id, code, extra, handlerInfo);
}

bool CTableFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == kMsgClose) {
        // Nothing of the frame is used after this call, since a frame window may delete itself
        // when destroyed.
        DestroyWindow();
        if (result != nullptr) *result = 0;
        return true;
    }
    return CFloatFrame::OnWndMsg(message, wParam, lParam, result);
}

// The creator decides the owner: a table frame passes on its own, a field frame gives its current
// view, and anything else yields null. The caller still has to run InitialUpdateFrame, which sets
// up the columns and the title.
CTableFrame* CreateTableWindow(ShowDoc* doc, CMDIFrameWindow* main, CFrameWnd* creating) {
    if (doc == nullptr || main == nullptr) return nullptr;
    const TableView* source = nullptr;
    FieldView* owner = nullptr;
    if (auto* table = dynamic_cast<CTableFrame*>(creating)) {
        source = table->GetTableView();
        owner = source != nullptr ? source->GetOwner() : nullptr;
    } else if (auto* field = dynamic_cast<FieldFrame*>(creating)) {
        owner = field->GetCurrentView();
    }
    if (owner == nullptr) return nullptr;
    auto* frame = new CTableFrame();
    if (!frame->LoadFrame(CTableFrame::kResourceId, WS_CHILD | WS_VISIBLE, main)) {
        delete frame;
        return nullptr;
    }
    auto* view = new TableView();
    // The owner and settings are set before the window exists, so the first update already finds
    // the contour.
    if (source != nullptr)
        view->CopySettingsFrom(*source);
    else
        view->SetOwner(owner);
    // The owner-data style makes the list virtual, which the display notifications rely on. The
    // other list style keeps the selection visible when the focus is elsewhere.
    if (!view->CreateView(frame, doc, AFX_IDW_PANE_FIRST,
                          WS_CHILD | WS_VISIBLE | LVS_OWNERDATA | LVS_SHOWSELALWAYS)) {
        delete view;
        frame->DestroyWindow();
        return nullptr;
    }
    frame->SetActiveView(view);
    frame->RecalcLayout();
    return frame;
}

}  // namespace ShowSpace
