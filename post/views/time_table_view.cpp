/*
 * Shows how the field quantities at one point of the model change over time, one row per result
 * layer, and lets the user move that point, copy rows or save them as text. The bar parses the
 * typed coordinates and holds them with an error mark; its Apply command reaches the frame, which
 * hands the point to the view. The view locates the point in the document, and only when that
 * succeeds replaces its own point and rebuilds the rows. Column setup and the list of layer times
 * must come before the first fill, because the fill reads both. Copying, dragging and saving read
 * the cell texts back from the list, so they carry the digits shown.
 */
#include "post/views/time_table_view.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/numeric.h"
#include "platform/clipboard_format.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/clipboard.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/image_io.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "post/show_doc.h"
#include "post/views/time_windows.h"
#include "problem/problem_doc.h"
#include "ui/addin_context_menu.h"

namespace ShowSpace {

namespace {

// Items of the point bar: the label, "x:", the x edit, a gap, "y:", the y
// edit, a gap, then the Apply button.
constexpr int kItemWidths[7] = {120, 25, 80, 6, 25, 80, 6};
// Seven items with the widths above plus the Apply button, which keeps the width the tool bar gave
// it.
constexpr int kItemCount = 8;
// The controls sit this far below their item's top.
constexpr int kControlTop = 2;

// The text of one cell as the table shows it.
std::string CellNumber(double value) { return NumberToFixedText(value, 12, 6); }

// Strips spaces and tabs only; a text made of nothing else becomes empty, which ReadCoordinate
// takes as zero.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Pads on the left up to the width: "1.5" at width 16 gets 13 blanks in front. A text longer than
// the width is not cut to it, though the buffer ends any result at 511 characters.
std::string RightAligned(const std::string& text, int width) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%*s", width, text.c_str());
    return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------
// CPointBar

bool CPointBar::ReadCoordinate(const std::string& text, float& value) {
    // An empty edit counts as 0, so clearing a field is not an error. The caller's value is
    // written only on success; a refused text leaves the last good number in place.
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty()) {
        value = 0.0f;
        return true;
    }
    float number = 0.0f;
    // The blank before %c skips spaces, so "12 mm" reads two fields and is refused, "12" reads one
    // and passes, and "abc" reads none.
    char extra = 0;
    // One number and nothing after it: a second field (a unit, a second
    // number) refuses the text.
    if (std::sscanf(trimmed.c_str(), "%f %c", &number, &extra) != 1) return false;
    // The scan accepts words such as "inf" and "nan" as numbers; they must not become coordinates.
    if (!std::isfinite(number)) return false;
    value = number;
    return true;
}

// Refuses a null frame and a second call on a living bar. The buttons must exist before
// LayoutItems, which places the controls on their rectangles, and the edits must exist before
// ShowPoint writes into them.
bool CPointBar::Create(CFrameWindow* frame) {
    if (frame == nullptr || m_hWnd != nullptr) return false;
    if (!CToolBar::Create(frame, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, kPointBarId)) return false;
    SetBarStyle(GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY);
    UINT ids[kItemCount];
    // The first seven items are separators that merely reserve room for the labels, edits and
    // gaps; the last one is a real button.
    std::fill(ids, ids + kItemCount - 1, ID_SEPARATOR);
    ids[kItemCount - 1] = TimeTableCommand::kApplyPoint;
    if (!SetButtons(ids, kItemCount)) return false;
    LoadBitmap(kPointBarBitmap);
    SetWindowText(LoadResString(kIdsCaption));
    // The layer offers no double-byte system font: every system takes the
    // program's sans-serif face.
    m_font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS,
                      LoadResString(kIdsFontFace).c_str());
    // A placeholder size; LayoutItems moves each control to its item below.
    const CRect none(0, 0, 10, 10);
    const DWORD editStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    if (!m_label.Create(LoadResString(kIdsLabel), WS_CHILD | WS_VISIBLE, none, this) ||
        !m_labelX.Create(LoadResString(kIdsX), WS_CHILD | WS_VISIBLE, none, this) ||
        !m_labelY.Create(LoadResString(kIdsY), WS_CHILD | WS_VISIBLE, none, this) ||
        !m_editX.CreateEx(WS_EX_CLIENTEDGE, "Edit", "", editStyle, none, this, kEditX) ||
        !m_editY.CreateEx(WS_EX_CLIENTEDGE, "Edit", "", editStyle, none, this, kEditY))
        return false;
    for (CWnd* control : {static_cast<CWnd*>(&m_label), static_cast<CWnd*>(&m_labelX),
                          static_cast<CWnd*>(&m_labelY), static_cast<CWnd*>(&m_editX),
                          static_cast<CWnd*>(&m_editY)})
        control->SetFont(&m_font, false);
    LayoutItems();
    ShowPoint(0.0f, 0.0f);
    return true;
}

// Gives the items their widths and then moves the controls onto them. It runs at creation and
// again after every size message, so it has to work from any earlier layout.
void CPointBar::LayoutItems() {
    // A size message may come while the buttons are not set yet; indexing the items would then run
    // past the end.
    if (m_buttons.size() != static_cast<std::size_t>(kItemCount)) return;
    if (!IsVertical()) {
        // Items are laid end to end from the first one's left edge. Starting at 0, the label takes
        // 0 to 120, "x:" ends at 145, the x edit at 225, the gap at 231, "y:" at 256, the y edit
        // at 336 and the second gap at 342, where the button begins.
        int at = m_buttons.front().rect.left;
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            Button& button = m_buttons[i];
            const int width = i < 7 ? kItemWidths[i] : button.rect.Width();
            button.rect = CRect(at, button.rect.top, at + width, button.rect.bottom);
            at += width;
        }
    }
    FitToClient();
    // Pairs each control with the item whose rectangle it covers. Items 3 and 6 are gaps and item
    // 7 is the button, so they have no entry; the numbers must follow the order of kItemWidths.
    const struct {
        CWnd* control;
        int item;
    } places[] = {{&m_label, 0}, {&m_labelX, 1}, {&m_editX, 2}, {&m_labelY, 4}, {&m_editY, 5}};
    for (const auto& place : places) {
        if (place.control->m_hWnd == nullptr) continue;
        const Button& button = m_buttons[static_cast<std::size_t>(place.item)];
        // A bar standing on end, or too short, has no room for them.
        if (IsVertical() || button.hidden) {
            place.control->ShowWindow(SW_HIDE);
            continue;
        }
        // For an item 22 high the edit starts 2 below its top and is 18 high, while a label starts
        // 5 below and is 15 high, so both end on the same line.
        const int top = button.rect.top + kControlTop;
        const bool edit = place.control == &m_editX || place.control == &m_editY;
        // Labels sit on the edits' text line.
        const int height = button.rect.Height() - 2 * kControlTop;
        place.control->MoveWindow(button.rect.left, edit ? top : top + 3, button.rect.Width() - 2,
                                  edit ? height : height - 3);
        // A control hidden while the bar was vertical or short comes back here, without taking the
        // activation from another window.
        if (!place.control->IsWindowVisible()) place.control->ShowWindow(SW_SHOWNA);
    }
    if (m_hWnd != nullptr) Invalidate();
}

void CPointBar::OnSize(UINT type, int cx, int cy) {
    CToolBar::OnSize(type, cx, cy);
    LayoutItems();
}

// The base size is corrected by each separator's real width less 8. The widths add up to 342, so a
// horizontal, unstretched bar grows by 342 - 56 = 286 pixels; other layouts keep the base size.
CSize CPointBar::CalcFixedLayout(bool stretch, bool horizontal) {
    CSize size = CToolBar::CalcFixedLayout(stretch, horizontal);
    if (horizontal && !stretch)
        for (int width : kItemWidths) size.cx += width - 8;
    return size;
}

// Setting an edit's text raises EN_CHANGE at once. The flag makes OnEditChanged ignore it, so the
// coordinates stay the exact values passed in and are not read back from the rounded text. Any
// error mark is dropped, since both edits now hold valid numbers.
void CPointBar::ShowPoint(float x, float y) {
    m_showing = true;
    m_editX.SetWindowText(NumberToFixedText(x, -8, 6));
    m_editY.SetWindowText(NumberToFixedText(y, -8, 6));
    m_showing = false;
    m_x = x;
    m_y = y;
    m_error = kNoError;
}

// Runs on each keystroke and reads just the edit that changed. A bad text sets the mark without a
// message; the message waits until the user applies the point.
void CPointBar::OnEditChanged(UINT id) {
    if (m_showing) return;
    m_error = kNoError;
    CEdit& edit = id == kEditX ? m_editX : m_editY;
    float& value = id == kEditX ? m_x : m_y;
    if (!ReadCoordinate(edit.GetWindowText(), value)) m_error = id == kEditX ? kBadX : kBadY;
}

// Selects the whole text of the marked edit after the message, so the next key typed replaces it.
void CPointBar::ReportError() {
    if (m_error == kNoError) return;
    CEdit& edit = m_error == kBadX ? m_editX : m_editY;
    ShowMessageBox(LoadResString(kIdsNotANumber), MB_OK | MB_ICONEXCLAMATION);
    edit.SetFocus();
    edit.SetSel(0, -1);
}

bool CPointBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        // The edits are children of the bar, so their notifications arrive here and not at the
        // frame. The low word is the control and the high word the event; events other than a text
        // change go on to the base.
        const UINT id = LOWORD(static_cast<DWORD>(wParam));
        if ((id == kEditX || id == kEditY) && HIWORD(static_cast<DWORD>(wParam)) == EN_CHANGE) {
            OnEditChanged(id);
            *result = 0;
            return true;
        }
    }
    return CToolBar::OnWndMsg(message, wParam, lParam, result);
}

bool CPointBar::PreTranslateMessage(MSG* msg) {
    // Enter in an edit applies the point, as the button does.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN &&
        (msg->hwnd == m_editX.m_hWnd || msg->hwnd == m_editY.m_hWnd)) {
        // The command goes to the frame, whose OnCmdMsg leads to OnApplyPoint. The key is
        // swallowed even when there is no frame.
        if (CFrameWindow* frame = GetCommandTarget())
            frame->SendMessage(WM_COMMAND, TimeTableCommand::kApplyPoint, 0);
        return true;
    }
    return CToolBar::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------------------
// TimeTableView

TimeTableView::TimeTableView() = default;

// Null when the view has no document or one of another class; callers test for it.
ShowDoc* TimeTableView::GetShowDoc() const { return dynamic_cast<ShowDoc*>(GetDocument()); }

CPointBar* TimeTableView::GetPointBar() const {
    auto* frame = dynamic_cast<CTimeTableFrame*>(GetParentFrameWindow());
    return frame != nullptr ? &frame->GetPointBar() : nullptr;
}

// Builds the column table and the list's headers from it. The order of entries in m_columns is the
// order on screen, and FillRows later uses each entry's code to pick the value for that column.
void TimeTableView::InsertColumns() {
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return;
    // Every column is as wide as a long number in the list's font.
    CClientDC dc(this);
    // A null answer means the control uses the system font; the text is then measured in the font
    // the device context already has.
    auto* font = reinterpret_cast<CFont*>(SendMessage(WM_GETFONT));
    CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
    const int width = dc.GetTextExtent("-0.123456e+10").cx;
    if (old != nullptr) dc.SelectObject(old);

    // With the time column in front this makes 9 columns, or 14 when the problem kind is 7. Code 7
    // is added last, so it stays the rightmost column in both cases.
    std::vector<int> codes = {0, 1, 2, 3, 4, 5, 6};
    if (doc->GetProblemKind() == 7) codes.insert(codes.end(), {14, 15, 16, 17, 18});
    codes.push_back(7);
    m_nColumns = 0;
    Column& time = m_columns[static_cast<std::size_t>(m_nColumns++)];
    time = Column{width, 1, kTimeColumn,
                  LoadResString(kIdsTimeCaption) + " (" + LoadResString(kIdsTimeUnit) + ")"};
    for (int code : codes) {
        Column& column = m_columns[static_cast<std::size_t>(m_nColumns++)];
        column = Column{width, 0, code, TimeQuantityText::Caption(*doc, code)};
    }
    // The view's window is itself the list control, so a temporary wrapper borrows its handle. The
    // handle is cleared before the wrapper goes out of scope, as the wrapper does not own that
    // window. FillRows and GetCellText do the same.
    CListCtrl list;
    list.m_hWnd = m_hWnd;
    for (int i = 0; i < m_nColumns; ++i) {
        const Column& column = m_columns[static_cast<std::size_t>(i)];
        list.InsertColumn(i, column.title, column.alignment == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT,
                          column.width, i);
    }
    list.m_hWnd = nullptr;
}

// The setup runs once; later calls go straight to the base. If the origin cannot be located,
// AddPoint changes nothing and the table starts with headers but no rows.
void TimeTableView::OnInitialUpdate() {
    if (!m_bInitialised) {
        m_bInitialised = true;
        InsertColumns();
        if (ShowDoc* doc = GetShowDoc()) m_times = ResultLayerTimes(*doc);
        // A result without layers keeps the table empty.
        if (m_times.empty()) return;
        AddPoint(0.0f, 0.0f);
    }
    CListViewEx::OnInitialUpdate();
}

void TimeTableView::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    // The rows follow the point, not the document's layer; a new length
    // unit moves the point's coordinates with the model's.
    if ((hint & 0xFF) == Hint::kLengthUnit && UpdateHintPhase(hint) != Hint::kSecondPass &&
        object != nullptr) {
        // The factor turns old units into new ones: with 1000, an x of 2.5 becomes 2500. The phase
        // test above keeps the second pass from multiplying again. The point is scaled in place,
        // with no new search and no refill of the rows.
        const double f = *static_cast<const double*>(object);
        m_point.x = static_cast<float>(m_point.x * f);
        m_point.y = static_cast<float>(m_point.y * f);
        if (CPointBar* bar = GetPointBar()) bar->ShowPoint(m_point.x, m_point.y);
        return;
    }
    CListViewEx::OnUpdate(sender, hint, object);
}

// Replaces the table's single point; no second one is kept. False means that the point, the bar
// and the rows are as they were before the call.
bool TimeTableView::AddPoint(float x, float y) {
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return false;
    // The search works on a copy, so a refusal or an exception halfway cannot leave m_point partly
    // changed.
    CTimePoint located = m_point;
    try {
        if (!located.Locate(*doc, x, y)) return false;
    } catch (const std::exception& e) {
        // The results file went away or was cut short: the table keeps
        // what it shows.
        ShowMessageBox(e.what(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_point = std::move(located);
    if (CPointBar* bar = GetPointBar()) bar->ShowPoint(x, y);
    FillRows();
    return true;
}

// Rebuilds all rows from the current point. Row number, index in m_times and the layer passed to
// ValuesAt are the same number, so the times must stay in layer order.
void TimeTableView::FillRows() {
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr || m_hWnd == nullptr) return;
    CListCtrl list;
    list.m_hWnd = m_hWnd;
    list.DeleteAllItems();
    for (int i = 0; i < static_cast<int>(m_times.size()); ++i) {
        const float time = m_times[static_cast<std::size_t>(i)];
        const int item = list.InsertItem(i, CellNumber(time));
        // Item data holds an integer, so the float's bit pattern is stored; a numeric conversion
        // would lose the fraction.
        list.SetItemData(item, std::bit_cast<std::uint32_t>(time));
        const LocalValues values = m_point.ValuesAt(*doc, i);
        // Column 0 is the time, already set when the row was inserted.
        for (int j = 1; j < m_nColumns; ++j) {
            const int code = m_columns[static_cast<std::size_t>(j)].code;
            list.SetItemText(item, j, CellNumber(values[code]));
        }
    }
    list.m_hWnd = nullptr;
}

int TimeTableView::GetRowCount() const {
    return m_hWnd != nullptr ? static_cast<int>(SendMessage(LVM_GETITEMCOUNT)) : 0;
}

std::string TimeTableView::GetCellText(int row, int column) const {
    CListCtrl list;
    list.m_hWnd = m_hWnd;
    std::string text = list.GetItemText(row, column);
    list.m_hWnd = nullptr;
    return text;
}

// Gives two lines, the point and then the column titles, with no line break at the end, so callers
// put one before each row. Titles are padded to 16 only for the aligned form, to stand above the
// cells of FileText.
std::string TimeTableView::HeaderText(char separator, bool aligned) const {
    std::string text = FormatResString(kIdsPointLine, {NumberToFixedText(m_point.x, -12, 6),
                                                       NumberToFixedText(m_point.y, -12, 6)});
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += separator;
    text += "\r\n";
    for (int j = 0; j < m_nColumns; ++j) {
        if (j > 0) text += separator;
        const std::string& title = m_columns[static_cast<std::size_t>(j)].title;
        text += aligned ? RightAligned(title, 16) : title;
    }
    return text;
}

// Joins the selected rows from top to bottom. The header is added only when every row is selected,
// so a partial copy holds bare numbers. With nothing selected the result is empty, which
// CopySelection and BeginDrag take as nothing to do.
std::string TimeTableView::ClipboardText(char separator) const {
    const int rows = GetRowCount();
    std::vector<int> selected;
    for (int i = 0; i < rows; ++i)
        if (SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) & LVIS_SELECTED)
            selected.push_back(i);
    std::string text;
    if (rows > 0 && static_cast<int>(selected.size()) == rows) text = HeaderText(separator, false);
    for (int row : selected) {
        // A break goes between lines only: a first row without header gets none before it, and the
        // text does not end with one.
        if (!text.empty()) text += "\r\n";
        for (int j = 0; j < m_nColumns; ++j) {
            if (j > 0) text += separator;
            text += Trimmed(GetCellText(row, j));
        }
    }
    return text;
}

// Takes every row, selected or not. Cells are padded to 16 characters and parted by one blank, so
// the columns line up in a fixed-width font unless a text is longer than that.
std::string TimeTableView::FileText() const {
    std::string text = HeaderText(' ', true);
    for (int row = 0; row < GetRowCount(); ++row) {
        text += "\r\n";
        for (int j = 0; j < m_nColumns; ++j) {
            if (j > 0) text += ' ';
            text += RightAligned(Trimmed(GetCellText(row, j)), 16);
        }
    }
    return text;
}

bool TimeTableView::CopySelection() {
    const std::string text = ClipboardText('\t');
    if (text.empty()) return false;
    // The same rows are offered twice: with tabs as plain text and with semicolons under the "Csv"
    // format, so the receiving program can take the one it understands.
    const std::string csv = ClipboardText(';');
    COleDataSource source;
    // The program's own blocks end with a zero byte.
    source.CacheGlobalData(CF_TEXT, ClipboardBytes(text.c_str(), text.c_str() + text.size() + 1));
    source.CacheGlobalData(RegisterClipboardFormat("Csv"),
                           ClipboardBytes(csv.c_str(), csv.c_str() + csv.size() + 1));
    return source.SetClipboard();
}

void TimeTableView::BeginDrag() {
    const std::string text = ClipboardText('\t');
    if (text.empty()) return;
    const std::string csv = ClipboardText(';');
    COleDataSource source;
    source.CacheGlobalData(CF_TEXT, ClipboardBytes(text.c_str(), text.c_str() + text.size() + 1));
    source.CacheGlobalData(RegisterClipboardFormat("Csv"),
                           ClipboardBytes(csv.c_str(), csv.c_str() + csv.size() + 1));
    // Move is not among the offered effects, so a drop target can only copy; the rows stay in the
    // table.
    source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_SCROLL);
}

// The text is written as bytes, so its line ends reach the file unchanged. On failure the user
// sees the file name without its folder, and the caller gets false.
bool TimeTableView::SaveText(const std::string& path) {
    const std::string text = FileText();
    std::string error;
    if (WriteFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end()), &error))
        return true;
    ShowMessageBox(
        FormatResString(kIdsSaveFailed, {std::filesystem::path(path).filename().string()}),
        MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void TimeTableView::OnSaveText() {
    ShowDoc* doc = GetShowDoc();
    FileDialogRequest request;
    request.save = true;
    request.title = LoadResString(kIdsSaveTitle);
    request.filter = LoadResString(kIdsSaveFilter);
    request.defaultExtension = "txt";
    request.overwritePrompt = true;
    if (doc != nullptr) {
        std::filesystem::path name(doc->GetPathName());
        // Proposes the document's own name without its extension: "run.dat" becomes "run", and
        // "txt" is given as the default extension.
        request.fileName = name.replace_extension().string();
    }
    const std::string path = ShowFileDialog(request);
    // An empty path means no file was chosen, so nothing is written and no message appears.
    if (!path.empty()) SaveText(path);
}

void TimeTableView::ShowContextMenu(CPoint screen) {
    CMenu menu;
    if (!menu.LoadMenu(kTimeTableContextMenu)) return;
    // The popup is part of the loaded menu, which must therefore live until TrackPopupMenu
    // returns.
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    UpdateMenuCommandUI(popup, this, true);
    OfferAddinContextCommands(popup, "TimeTable");
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

bool TimeTableView::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && lParam != 0) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Notifications of the list come back to the view this way; one sent by another window,
        // such as the header, goes on to the base.
        if (header->hwndFrom == m_hWnd) {
            if (header->code == NM_RCLICK) {
                ShowContextMenu(GetCursorPos());
                *result = 0;
                return true;
            }
            if (header->code == LVN_BEGINDRAG) {
                BeginDrag();
                *result = 0;
                return true;
            }
        }
    }
    return CListViewEx::OnChildNotify(message, wParam, lParam, result);
}

void TimeTableView::OnSetFocus(CWnd* oldWnd) {
    if (ShowDoc* doc = GetShowDoc())
        if (CProblemDoc* problem = doc->GetProblem()) problem->ActivateIfShown();
    CListViewEx::OnSetFocus(oldWnd);
}

// True means the command is one of the view's and its state is set; false lets OnCmdMsg pass it to
// the base class.
bool TimeTableView::UpdateCommand(UINT id, CCmdUI* ui) {
    ShowDoc* doc = GetShowDoc();
    switch (id) {
        case TimeTableCommand::kSaveText:
        case TimeTableCommand::kSelectAll:
        case TimeTableCommand::kCopy:
        case TimeTableCommand::kCopyKeep:
            ui->Enable(GetRowCount() > 0);
            return true;
        case TimeTableCommand::kXYPlot:
        case TimeTableCommand::kIntegrals: {
            // These two commands belong to a field view. It decides their state, and they are
            // disabled when there is no such view or it does not know them.
            CWnd* view = doc != nullptr ? FirstFieldViewWithPicture(*doc) : nullptr;
            if (view == nullptr || !view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, ui, nullptr))
                ui->Enable(false);
            return true;
        }
        case TimeTableCommand::kTimePlot:
        case TimeTableCommand::kTimePlotPoint:
            ui->Enable(doc != nullptr && doc->HasTimeLayers());
            return true;
        default:
            return false;
    }
}

// Conditions such as a filled table or an existing document are tested again here, because a
// command can arrive without its state having been asked for first.
bool TimeTableView::RunCommand(UINT id) {
    ShowDoc* doc = GetShowDoc();
    switch (id) {
        case TimeTableCommand::kSaveText:
            if (GetRowCount() > 0) OnSaveText();
            return true;
        case TimeTableCommand::kSelectAll:
            for (int i = 0; i < GetRowCount(); ++i) {
                LVITEM item;
                item.state = LVIS_SELECTED;
                // The mask limits the change to the selection bit, so the focused row stays where
                // it is.
                item.stateMask = LVIS_SELECTED;
                SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(&item));
            }
            return true;
        case TimeTableCommand::kCopy:
        case TimeTableCommand::kCopyKeep:
            // The table is a view of the result: copying never deletes rows.
            CopySelection();
            return true;
        case TimeTableCommand::kXYPlot:
        case TimeTableCommand::kIntegrals:
            if (CWnd* view = doc != nullptr ? FirstFieldViewWithPicture(*doc) : nullptr)
                view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
            return true;
        case TimeTableCommand::kTimePlot:
        case TimeTableCommand::kTimePlotPoint:
            if (doc != nullptr) OpenTimePlotWithPoints(*doc);
            return true;
        default:
            return false;
    }
}

bool TimeTableView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // Add-in commands are tried first, then the view's own, then the base class.
    if (HandleAddinContextCommand(id, code, extra, 3)) return true;
    if (code == CN_UPDATE_COMMAND_UI) {
        if (auto* ui = static_cast<CCmdUI*>(extra); ui != nullptr && UpdateCommand(id, ui))
            return true;
    } else if (code == CN_COMMAND && RunCommand(id)) {
        return true;
    }
    return CListViewEx::OnCmdMsg(id, code, extra, handlerInfo);
}

// ---------------------------------------------------------------------------
// CTimeTableFrame

CTimeTableFrame::CTimeTableFrame() : CFloatFrame(kWindowKind) {}

// The menu was detached from its wrapper in LoadFrame, so the frame owns the handle and has to
// destroy it.
CTimeTableFrame::~CTimeTableFrame() {
    if (HMENU menu = GetSharedMenu()) ::DestroyMenu(menu);
}

bool CTimeTableFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    // The menu is loaded once per frame. Detach keeps the local wrapper from destroying it at the
    // end of the block. The bar comes last because it needs the frame's window; if it fails, the
    // result is false although the window exists.
    if (GetSharedMenu() == nullptr) {
        CMenu menu;
        if (menu.LoadMenu(resourceId)) SetSharedMenu(menu.Detach());
    }
    if (!CFloatFrame::LoadFrame(resourceId, style, parent, context)) return false;
    return m_bar.Create(this);
}

TimeTableView* CTimeTableFrame::GetTableView() const {
    return dynamic_cast<TimeTableView*>(GetActiveViewWindow());
}

void CTimeTableFrame::UpdateTitle() {
    TimeTableView* view = GetTableView();
    ShowDoc* doc = view != nullptr ? view->GetShowDoc() : nullptr;
    if (doc == nullptr) return;
    // The window number counts the time tables of the document when it has
    // more than one.
    int number = 0, count = 0;
    // The number is the table's place among the document's time tables: the second of three shows
    // 2. A lone table passes 0, and so does not show a number.
    for (CView* v : doc->GetViews())
        if (dynamic_cast<TimeTableView*>(v) != nullptr) {
            ++count;
            if (v == view) number = count;
        }
    SetWindowText(TimeWindowTitle(*doc, kTimeTableResource, count > 1 ? number : 0));
}

void CTimeTableFrame::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
    CFloatFrame::InitialUpdateFrame(doc, makeVisible);
    // The title needs the active view and its document, so it follows the base class's work.
    UpdateTitle();
    RecalcLayout();
}

bool CTimeTableFrame::CanApply() const {
    TimeTableView* view = GetTableView();
    ShowDoc* doc = view != nullptr ? view->GetShowDoc() : nullptr;
    if (doc == nullptr || !doc->HasTimeLayers()) return false;
    // A bad text keeps the button enabled, because pressing it is what brings up the error
    // message.
    if (m_bar.GetErrorMark() != CPointBar::kNoError) return true;
    const double dx = static_cast<double>(m_bar.GetX()) - view->GetPointX();
    const double dy = static_cast<double>(m_bar.GetY()) - view->GetPointY();
    // With a tolerance of 0.01, a shift of (0.003, 0.004) is 0.005 long and leaves the button
    // disabled, while (0.03, 0.04) is 0.05 long and enables it.
    return std::hypot(dx, dy) > doc->GetTolerance();
}

// A marked edit is reported first and the table is left alone. Otherwise the view tries the point.
void CTimeTableFrame::OnApplyPoint() {
    TimeTableView* view = GetTableView();
    if (view == nullptr) return;
    if (m_bar.GetErrorMark() != CPointBar::kNoError) {
        m_bar.ReportError();
        return;
    }
    const float x = m_bar.GetX(), y = m_bar.GetY();
    if (view->AddPoint(x, y)) return;
    ShowMessageBox(FormatResString(kIdsPointOutside,
                                   {NumberToFixedText(x, -8, 5), NumberToFixedText(y, -8, 5)}),
                   MB_OK | MB_ICONEXCLAMATION);
    // The view still holds its old point, so the bar is set back to it; bar and rows then agree
    // again.
    m_bar.ShowPoint(view->GetPointX(), view->GetPointY());
}

bool CTimeTableFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (id == TimeTableCommand::kApplyPoint) {
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(CanApply());
            return true;
        }
        if (code == CN_COMMAND) {
            OnApplyPoint();
            return true;
        }
    }
    if (id == TimeTableCommand::kNewWindow && HasCommandRouting()) {
        TimeTableView* view = GetTableView();
        ShowDoc* doc = view != nullptr ? view->GetShowDoc() : nullptr;
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(doc != nullptr);
            return true;
        }
        if (code == CN_COMMAND) {
            // A document was found only through the view, so the view is not null here either.
            if (doc != nullptr) NewTimeTableWindow(*doc, *view);
            return true;
        }
    }
    return CFloatFrame::OnCmdMsg(id, code, extra, handlerInfo);
}

// ---------------------------------------------------------------------------
// Opening

CTimeTableFrame* CreateTimeTableWindow(CDocument* doc, CMDIFrameWindow* main) {
    auto* show = dynamic_cast<ShowDoc*>(doc);
    if (show == nullptr || main == nullptr) return nullptr;
    auto* frame = new CTimeTableFrame();
    if (!frame->LoadFrame(kTimeTableResource, WS_CHILD | WS_VISIBLE, main)) {
        // A frame with a window is given up through DestroyWindow; only one that never got a
        // window is deleted directly.
        if (frame->m_hWnd != nullptr)
            frame->DestroyWindow();
        else
            delete frame;
        return nullptr;
    }
    auto* view = new TimeTableView();
    if (!view->CreateView(frame, doc)) {
        // The failed view is deleted by hand, before the frame that was to hold it is destroyed.
        delete view;
        frame->DestroyWindow();
        return nullptr;
    }
    // GetTableView looks up the frame's active view, so without this the title and the Apply
    // button would find no table.
    frame->SetActiveView(view);
    frame->RecalcLayout();
    return frame;
}

// Shows the document's existing time table if there is one and creates a window only otherwise.
// Null means that no template or frame could be had, or that the new frame holds no table.
TimeTableView* OpenTimeTable(ShowDoc& doc) {
    for (CView* v : doc.GetViews())
        if (auto* table = dynamic_cast<TimeTableView*>(v)) {
            if (CFrameWnd* frame = table->GetParentFrame()) frame->ActivateFrame();
            return table;
        }
    CDocTemplate* tableTemplate = GetShowTemplate(ShowTemplate::TimeTable);
    if (tableTemplate == nullptr || !tableTemplate->HasFrames()) return nullptr;
    // The frame of a field view is handed to the template along with the document; without such a
    // view it is null.
    CWnd* field = FirstFieldViewWithPicture(doc, false);
    auto* fieldView = dynamic_cast<CViewWindow*>(field);
    CFrameWnd* other = fieldView != nullptr ? fieldView->GetParentFrame() : nullptr;
    CFrameWnd* frame = tableTemplate->CreateNewFrame(&doc, other);
    if (frame == nullptr) return nullptr;
    tableTemplate->InitialUpdateFrame(frame, &doc, true);
    // The template returns a frame, not a view, so the new table is found as the view whose parent
    // is that frame.
    for (CView* v : doc.GetViews())
        if (auto* table = dynamic_cast<TimeTableView*>(v);
            table && table->GetParentFrame() == frame)
            return table;
    return nullptr;
}

}  // namespace ShowSpace
