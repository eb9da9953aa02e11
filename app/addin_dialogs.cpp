/*
 * Implements the dialogs that list the program's add-ins and edit their records, commands and
 * server names. The manager dialog opens a property sheet on a copy of a record; the sheet's pages
 * change that copy, and the command and class dialogs hand their results to the general page. A
 * copy is taken over only when its dialog ends with IDOK, so a cancelled edit leaves the original
 * as it was. The enabled ticks are stored by the manager dialog's own OK. Once that dialog closes,
 * the manager sorts its add-ins and rebuilds command ids, accelerators and toolbar buttons.
 */
#include "app/addin_dialogs.h"

#include <sstream>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/file_dialog.h"
#include "platform/win/image_list_resource.h"

namespace {

// Control ids of the templates 1262-1266.
constexpr int kIdAddinList = 1003;
constexpr int kIdDescription = 1120;
constexpr int kIdAdd = 1047;
constexpr int kIdProperties = 1002;
// Serves both the manager dialog and the general page, as kIdAdd does; each handles it in its own
// OnCommand.
constexpr int kIdRemove = 4;
constexpr int kIdAutomationKind = 1033;
constexpr int kIdProgramKind = 1034;
// Same number as kIdAddinList, just as kIdBrowse equals kIdProperties. The pairs belong to
// different templates, so they never meet in one dialog or one switch.
constexpr int kIdServer = 1003;
constexpr int kIdServerLabel = 1271;
constexpr int kIdCommandList = 1035;
constexpr int kIdBrowse = 1002;
constexpr int kIdEditCommand = 1036;
constexpr int kIdFriendlyName = 1107;
constexpr int kIdDescriptionEdit = 1039;
constexpr int kIdViewFlags = 1006;
constexpr int kIdMenuText = 1009;
constexpr int kIdInMenu = 1010;
constexpr int kIdStatusLine = 1001;
constexpr int kIdShowInPopup = 1012;
constexpr int kIdPopupFlags = 1013;
constexpr int kIdShowInToolbar = 1014;
constexpr int kIdIcon = 1019;
constexpr int kIdHotKey = 1016;
constexpr int kIdClassList = 1037;

// The server of an add-in fits 255 characters.
constexpr UINT kServerLimit = 255;
// The pictures an editor offers (the 27th is for records written by hand).
constexpr int kOfferedIcons = 26;

// Pairs a string resource with the flags value it stands for; used for the view choices and for
// the popup choices.
struct AddinViewChoice {
    unsigned text;
    std::int32_t flags;
};
// Two values have further meaning below: -1 makes FillPopupFlags offer its choices, and 8 is the
// one value OnOK accepts for the menu named by string 5021.
constexpr AddinViewChoice kAddinViewChoices[] = {{5027, -1}, {5028, 4}, {5029, 8}, {5049, 16}};

// Matches the whole value, not single bits: 4 finds its text, but a combination such as 12 (4 and
// 8) finds none and shows question marks.
std::string AddinViewFlagsText(std::int32_t flags) {
    for (const AddinViewChoice& choice : kAddinViewChoices)
        if (choice.flags == flags) return LoadResString(choice.text);
    return "??????";
}

void AddinWarning(const std::string& text) { ShowMessageBox(text, MB_OK | MB_ICONWARNING); }

// String 5055 holds the menu names one to a line; blank lines are dropped so that they do not
// become empty choices.
std::vector<std::string> AddinMenuChoices() {
    std::vector<std::string> lines;
    std::istringstream in(LoadResString(5055));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Columns are numbered in the order given, and SetItemText relies on those numbers: in the
// commands list 0 is the menu text, 1 the menu and 2 the views.
void AddinReportColumns(CListCtrl& list, std::initializer_list<std::pair<unsigned, int>> columns) {
    int at = 0;
    for (const auto& [text, width] : columns)
        list.InsertColumn(at++, LoadResString(text), LVCFMT_LEFT, width);
}

}  // namespace

// An add-in with its own description shows that; otherwise one line is made for each command. The
// server line follows in both cases, so two commands without a description give three lines. Lines
// end in \r\n, which Windows edit controls need for a break.
std::string AddinDescriptionText(const CAddin& addin) {
    std::string text;
    if (addin.m_strDescription.empty()) {
        for (const CAddinCommand& command : addin.m_commands)
            text += FormatResString(5032, {command.m_strMenuText, command.m_strInMenu}) + "\r\n";
    } else {
        text = addin.m_strDescription + "\r\n";
    }
    return text + FormatResString(5033, {addin.m_strServer});
}

// ---------------------------------------------------------------------------
// CAddinManagerDlg.

CAddinManagerDlg::CAddinManagerDlg(CAddinManager& manager, CWnd* parent)
    : CCVDialog(1262, parent), m_manager(manager) {}

bool CAddinManagerDlg::OnInitDialog() {
    CCVDialog::OnInitDialog();
    m_list.SubclassDlgItem(kIdAddinList, this);
    // Must come before Fill, because SetCheck works on the state images that this style brings.
    // The existing extended styles are kept.
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
    AddinReportColumns(m_list, {{5022, 240}});
    Fill(0);
    return true;
}

// Rebuilds the whole list from the manager. Each row keeps the index of its add-in as item data,
// and the handlers go through that index to reach the record. A selection out of range, such as 0
// for an empty list, selects nothing.
void CAddinManagerDlg::Fill(int select) {
    m_list.DeleteAllItems();
    const std::vector<CAddin>& addins = m_manager.Addins();
    for (int i = 0; i < static_cast<int>(addins.size()); ++i) {
        const CAddin& addin = addins[static_cast<std::size_t>(i)];
        m_list.InsertItem(LVIF_TEXT | LVIF_PARAM, i, addin.DisplayName(), 0, 0, 0, i);
        m_list.SetCheck(i, addin.m_bEnabled);
    }
    if (select >= 0 && select < m_list.GetItemCount())
        m_list.SetItemState(select, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Called directly so that the text is cleared as well when no row ends up selected.
    RefreshDescription();
}

// Starting from -1 searches from the top; the result is -1 when nothing is selected.
int CAddinManagerDlg::Selected() const { return m_list.GetNextItem(-1, LVNI_SELECTED); }

void CAddinManagerDlg::RefreshDescription() {
    const int row = Selected();
    const auto count = static_cast<int>(m_manager.Addins().size());
    const int index = row >= 0 ? static_cast<int>(m_list.GetItemData(row)) : -1;
    // The list can report changes while Fill is still emptying or filling it, so an index may be
    // out of date. With two add-ins left, a row that still holds index 2 gives an empty text and
    // not an access past the end.
    SetDlgItemText(kIdDescription, index >= 0 && index < count
                                       ? AddinDescriptionText(m_manager.GetAddin(index))
                                       : std::string());
}

void CAddinManagerDlg::OnAdd() {
    CAddin record;
    record.m_bEnabled = true;
    // Index -1 marks a record that is not in the manager's list yet; the general page passes it on
    // to the uniqueness check.
    CAddinPropSheet sheet(5018, record, m_manager, -1, this);
    if (sheet.DoModal() != IDOK) return;
    const int index = m_manager.AddAddin(sheet.m_record);
    // A negative index means nothing was added, and the present selection is then kept. Selected()
    // is evaluated before Fill empties the list.
    Fill(index >= 0 ? index : Selected());
}

void CAddinManagerDlg::OnProperties() {
    const int row = Selected();
    if (row < 0) {
        AddinWarning(LoadResString(5009));
        return;
    }
    const int index = static_cast<int>(m_list.GetItemData(row));
    // The sheet works on its own copy, so the manager's record changes only through UpdateAddin
    // after IDOK.
    CAddinPropSheet sheet(5019, m_manager.GetAddin(index), m_manager, index, this);
    if (sheet.DoModal() != IDOK) return;
    m_manager.UpdateAddin(index, sheet.m_record);
    // The record index can serve as the row number because Fill inserts record i as row i.
    Fill(index);
}

void CAddinManagerDlg::OnRemove() {
    const int row = Selected();
    if (row < 0) {
        AddinWarning(LoadResString(5009));
        return;
    }
    const int index = static_cast<int>(m_list.GetItemData(row));
    const std::string name = m_manager.GetAddin(index).DisplayName();
    if (ShowMessageBox(FormatResString(5014, {name}), MB_YESNO | MB_ICONWARNING) != IDYES) return;
    // Rows hold indexes into the manager's list, so the list has to be filled again after a
    // removal before any row is used.
    m_manager.RemoveAddin(index);
    Fill(0);
}

void CAddinManagerDlg::OnOK() {
    // Only the switch of each add-in is written: its other values were
    // written when they were edited.
    const auto count = static_cast<int>(m_manager.Addins().size());
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        const int index = static_cast<int>(m_list.GetItemData(row));
        if (index < 0 || index >= count) continue;
        CAddin& addin = m_manager.GetAddin(index);
        addin.m_bEnabled = m_list.GetCheck(row);
        // The tick goes into the record in memory first, and then just that part of it is saved.
        addin.SaveToRegistry(true, false, false);
    }
    // Comes last because the loop still reads the ticks from the list control.
    CCVDialog::OnOK();
}

bool CAddinManagerDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Clicks on other buttons, OK and Cancel among them, reach the base class through the default
    // case.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case kIdAdd:
                OnAdd();
                return true;
            case kIdProperties:
                OnProperties();
                return true;
            case kIdRemove:
                OnRemove();
                return true;
            default:
                break;
        }
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

bool CAddinManagerDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* note = reinterpret_cast<const NMHDR*>(lParam);
    if (note != nullptr && note->idFrom == static_cast<std::uintptr_t>(kIdAddinList)) {
        // Ticking a box is reported as an item change too, so the description may be rebuilt
        // without a new selection; that only repeats the same text.
        if (note->code == LVN_ITEMCHANGED) {
            RefreshDescription();
            return true;
        }
        if (note->code == NM_DBLCLK) {
            // Behaves like the Properties button, including the warning when no row is selected.
            OnProperties();
            return true;
        }
    }
    return CCVDialog::OnNotify(wParam, lParam, result);
}

// ---------------------------------------------------------------------------
// CAddinPropSheet and its pages.

CAddinPropSheet::CAddinPropSheet(UINT captionId, const CAddin& record, CAddinManager& manager,
                                 int index, CWnd* parent)
    : CCVPropertySheet(captionId, parent),
      m_record(record),
      m_manager(manager),
      m_nIndex(index),
      m_general(*this),
      m_descr(*this) {
    // The pages are members of the sheet and so live as long as it does. Their constructors merely
    // store the reference to the sheet, which is why *this can be passed while the sheet is still
    // being built.
    AddPage(&m_general);
    AddPage(&m_descr);
    SetHelpButton();
}

bool CAddinPropSheet::OnInitDialog() {
    CCVPropertySheet::OnInitDialog();
    CRect r;
    GetWindowRect(&r);
    // Shifts the sheet from where the base class placed it, in screen coordinates at this point.
    r.OffsetRect(kOffsetX, kOffsetY);
    // The position is in the owner's coordinates when the sheet is a child.
    if ((GetStyle() & WS_CHILD) != 0)
        if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
    MoveWindow(r);
    return true;
}

CAddinProppageGeneral::CAddinProppageGeneral(CAddinPropSheet& sheet)
    : CCVPropertyPage(1266), m_sheet(sheet) {}

bool CAddinProppageGeneral::OnInitDialog() {
    CCVPropertyPage::OnInitDialog();
    const CAddin& record = m_sheet.m_record;
    // Type 0 is an automation server and 1 a program; any other value would leave both buttons
    // clear.
    CheckDlgButton(kIdAutomationKind, record.m_nType == 0 ? 1 : 0);
    CheckDlgButton(kIdProgramKind, record.m_nType == 1 ? 1 : 0);
    GetDlgItem(kIdServer)->SendMessage(EM_LIMITTEXT, kServerLimit);
    SetDlgItemText(kIdServer, record.m_strServer);
    // The label of the server field depends on the type, so it is set here and again at each
    // change of type.
    ShowType();
    m_commands.SubclassDlgItem(kIdCommandList, this);
    m_commands.SetExtendedStyle(m_commands.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    AddinReportColumns(m_commands, {{5023, 145}, {5024, 50}, {5025, 90}});
    FillCommands(-1);
    return true;
}

void CAddinProppageGeneral::ShowType() {
    SetDlgItemText(kIdServerLabel, LoadResString(m_sheet.m_record.m_nType == 0 ? 5016 : 5017));
}

// Rows follow the order of the record's commands, and the row number is used directly as the
// command index; no item data is kept here, unlike in the add-in list. A selection of -1 leaves
// nothing selected.
void CAddinProppageGeneral::FillCommands(int select) {
    m_commands.DeleteAllItems();
    const std::vector<CAddinCommand>& commands = m_sheet.m_record.m_commands;
    for (int i = 0; i < static_cast<int>(commands.size()); ++i) {
        const CAddinCommand& command = commands[static_cast<std::size_t>(i)];
        m_commands.InsertItem(i, command.m_strMenuText);
        m_commands.SetItemText(i, 1, command.m_strInMenu);
        m_commands.SetItemText(i, 2, AddinViewFlagsText(command.m_nViewFlags));
    }
    if (select >= 0 && select < m_commands.GetItemCount())
        m_commands.SetItemState(select, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

int CAddinProppageGeneral::SelectedCommand() const {
    return m_commands.GetNextItem(-1, LVNI_SELECTED);
}

// A program is picked with the file dialog, an automation server from the list of registered
// classes. A path such as C:\My Tools\a.exe is put in quotes, while C:\Tools\a.exe stays bare.
// Only the field is filled here; the record takes the text over in OnKillActive.
void CAddinProppageGeneral::OnBrowse() {
    if (m_sheet.m_record.m_nType == 1) {
        FileDialogRequest request;
        request.filter = LoadResString(5026);
        const std::string path = ShowFileDialog(request);
        if (path.empty()) return;
        // A path with blanks stays one argument of the command line.
        SetDlgItemText(kIdServer, path.find(' ') != std::string::npos ? "\"" + path + "\"" : path);
        return;
    }
    CAddinClassesDlg classes(this);
    if (classes.DoModal() == IDOK) SetDlgItemText(kIdServer, classes.m_strProgId);
}

void CAddinProppageGeneral::OnAddCommand() {
    CAddinCommandDlg dialog(CAddinCommand::MakeNew(), this);
    if (dialog.DoModal() != IDOK) return;
    // A negative result means the record did not take the command, and the list is left alone.
    if (m_sheet.m_record.AddCommand(dialog.m_command, false) < 0) return;
    // Selects the last row, where a newly appended command stands.
    FillCommands(static_cast<int>(m_sheet.m_record.m_commands.size()) - 1);
}

void CAddinProppageGeneral::OnEditCommand() {
    const int row = SelectedCommand();
    if (row < 0) {
        AddinWarning(LoadResString(5010));
        return;
    }
    // The dialog edits a copy of the command; ReplaceCommand puts it back after IDOK.
    CAddinCommandDlg dialog(m_sheet.m_record.m_commands.at(static_cast<std::size_t>(row)), this);
    if (dialog.DoModal() != IDOK) return;
    m_sheet.m_record.ReplaceCommand(row, dialog.m_command);
    FillCommands(row);
}

void CAddinProppageGeneral::OnDeleteCommand() {
    const int row = SelectedCommand();
    if (row < 0) {
        AddinWarning(LoadResString(5010));
        return;
    }
    const std::string text =
        m_sheet.m_record.m_commands.at(static_cast<std::size_t>(row)).m_strMenuText;
    if (ShowMessageBox(FormatResString(5015, {text}), MB_YESNO | MB_ICONWARNING) != IDYES) return;
    m_sheet.m_record.RemoveCommand(row);
    // Selects the first remaining command, or nothing if that was the last one.
    FillCommands(0);
}

// Moves the fields into the record and checks them when the page is about to lose its place; false
// keeps the user on it. The type and server are written before the checks, so a refused page
// leaves the typed values in the sheet's copy, not in the manager. The checks run in order: a
// server is given, it is unique, and there is at least one command.
bool CAddinProppageGeneral::OnKillActive() {
    if (!CCVPropertyPage::OnKillActive()) return false;
    CAddin& record = m_sheet.m_record;
    record.m_nType = IsDlgButtonChecked(kIdProgramKind) ? 1 : 0;
    record.m_strServer = GetDlgItemText(kIdServer);
    if (record.m_strServer.empty()) {
        AddinWarning(LoadResString(record.m_nType == 0 ? 5011 : 5012));
        GotoDlgCtrl(GetDlgItem(kIdServer));
        return false;
    }
    // The index tells the check which add-in is being edited; it is -1 for a new one.
    if (!m_sheet.m_manager.IsServerUnique(record, m_sheet.m_nIndex)) {
        GotoDlgCtrl(GetDlgItem(kIdServer));
        return false;
    }
    if (record.m_commands.empty()) {
        AddinWarning(LoadResString(5013));
        return false;
    }
    return true;
}

bool CAddinProppageGeneral::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case kIdAutomationKind:
            case kIdProgramKind:
                // Written at once and not just on leaving the page, because ShowType and OnBrowse
                // read the type from the record.
                m_sheet.m_record.m_nType = LOWORD(wParam) == kIdProgramKind ? 1 : 0;
                ShowType();
                return true;
            case kIdBrowse:
                OnBrowse();
                return true;
            case kIdAdd:
                OnAddCommand();
                return true;
            case kIdEditCommand:
                OnEditCommand();
                return true;
            case kIdRemove:
                OnDeleteCommand();
                return true;
            default:
                break;
        }
    }
    return CCVPropertyPage::OnCommand(wParam, lParam);
}

bool CAddinProppageGeneral::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* note = reinterpret_cast<const NMHDR*>(lParam);
    if (note != nullptr && note->idFrom == static_cast<std::uintptr_t>(kIdCommandList) &&
        note->code == NM_DBLCLK) {
        OnEditCommand();
        return true;
    }
    return CCVPropertyPage::OnNotify(wParam, lParam, result);
}

CAddinProppageDescr::CAddinProppageDescr(CAddinPropSheet& sheet)
    : CCVPropertyPage(1265), m_sheet(sheet) {}

bool CAddinProppageDescr::OnInitDialog() {
    CCVPropertyPage::OnInitDialog();
    // Both texts come from the sheet's copy and return to it in OnOK, not on leaving the page as
    // on the general page.
    SetDlgItemText(kIdFriendlyName, m_sheet.m_record.m_strFriendlyName);
    SetDlgItemText(kIdDescriptionEdit, m_sheet.m_record.m_strDescription);
    return true;
}

void CAddinProppageDescr::OnOK() {
    m_sheet.m_record.m_strFriendlyName = GetDlgItemText(kIdFriendlyName);
    // An empty description is allowed: AddinDescriptionText then lists the commands in its place.
    m_sheet.m_record.m_strDescription = GetDlgItemText(kIdDescriptionEdit);
    CCVPropertyPage::OnOK();
}

// ---------------------------------------------------------------------------
// CAddinCommandDlg.

CAddinCommandDlg::CAddinCommandDlg(const CAddinCommand& command, CWnd* parent)
    : CCVDialog(1263, parent), m_command(command) {}

bool CAddinCommandDlg::OnInitDialog() {
    CCVDialog::OnInitDialog();
    // The controls must be attached before anything is filled in, since the lists below are
    // reached through these members.
    m_viewFlags.SubclassDlgItem(kIdViewFlags, this);
    m_inMenu.SubclassDlgItem(kIdInMenu, this);
    m_popupFlags.SubclassDlgItem(kIdPopupFlags, this);
    m_icon.SubclassDlgItem(kIdIcon, this);
    m_hotKey.SubclassDlgItem(kIdHotKey, this);

    for (const AddinViewChoice& choice : kAddinViewChoices) {
        const int at = m_viewFlags.AddString(LoadResString(choice.text));
        // The cast through 32 bits stores -1 as 0xFFFFFFFF without sign extension on 64-bit
        // systems; casting back to int32_t gives -1 again. If no choice matches the command's
        // flags, nothing is selected and OnOK keeps the old value.
        m_viewFlags.SetItemData(
            at, static_cast<std::uintptr_t>(static_cast<std::uint32_t>(choice.flags)));
        if (choice.flags == m_command.m_nViewFlags) m_viewFlags.SetCurSel(at);
    }
    SetDlgItemText(kIdMenuText, m_command.m_strMenuText);
    SetDlgItemText(kIdStatusLine, m_command.m_strStatusLine);
    for (const std::string& entry : AddinMenuChoices()) {
        const int at = m_inMenu.AddString(entry);
        // Uses the same comparison as the check in OnOK, so both agree on when two menu names are
        // equal.
        if (AddinMenuTextsEqual(entry, m_command.m_strInMenu)) m_inMenu.SetCurSel(at);
    }
    // Has to follow the filling of the view list, because it reads the selected view.
    FillPopupFlags();
    // The pictures of bitmap 133, each with its number for the keyboard.
    const bool pictures = LoadImageListToolbarBitmap(m_pictures, 133, GetSysColor(COLOR_WINDOW));
    for (int i = 0; i < kOfferedIcons; ++i) {
        // The numbers shown start at 1 and the stored index at 0, so index 0 appears as "1" and
        // index 25 as "26".
        const int at = m_icon.AddString(std::to_string(i + 1));
        if (pictures) m_icon.SetItemPicture(at, m_pictures, i);
    }
    m_icon.SetCurSel(m_command.m_nToolbarIconIndex);
    CheckDlgButton(kIdShowInPopup, m_command.m_bShowInPopup ? 1 : 0);
    CheckDlgButton(kIdShowInToolbar, m_command.m_bShowInToolbar ? 1 : 0);
    // A Windows hot key control takes the virtual key and the modifiers as one byte each, hence
    // the masks.
    m_hotKey.SetHotKey(static_cast<WORD>(m_command.m_nShortcutKey & 0xFF),
                       static_cast<WORD>(m_command.m_nShortcutModifiers & 0xFF));
    m_popupFlags.EnableWindow(m_command.m_bShowInPopup);
    m_icon.EnableWindow(m_command.m_bShowInToolbar);
    return true;
}

// The popup choices exist only for the view value -1. For any other view, or none, the list is
// emptied and hidden, so it has no selection and OnOK stores 1. The command's own value is not
// touched here, so changing the view and going back selects the original choice again.
void CAddinCommandDlg::FillPopupFlags() {
    m_popupFlags.ResetContent();
    const int view = m_viewFlags.GetCurSel();
    const bool every = view >= 0 && static_cast<std::int32_t>(m_viewFlags.GetItemData(view)) == -1;
    if (!every) {
        m_popupFlags.ShowWindow(SW_HIDE);
        return;
    }
    const AddinViewChoice choices[] = {{5030, -1}, {5031, 1}};
    for (const AddinViewChoice& choice : choices) {
        const int at = m_popupFlags.AddString(LoadResString(choice.text));
        m_popupFlags.SetItemData(
            at, static_cast<std::uintptr_t>(static_cast<std::uint32_t>(choice.flags)));
        if (choice.flags == m_command.m_nPopupFlags) m_popupFlags.SetCurSel(at);
    }
    m_popupFlags.ShowWindow(SW_SHOW);
}

// Collects the view, menu text and menu in locals and checks them before the command is changed. A
// refused OK thus leaves those fields of m_command as they were and puts the focus on the control
// to correct.
void CAddinCommandDlg::OnOK() {
    const int view = m_viewFlags.GetCurSel();
    const std::int32_t viewFlags = view >= 0
                                       ? static_cast<std::int32_t>(m_viewFlags.GetItemData(view))
                                       : m_command.m_nViewFlags;
    const std::string menuText = GetDlgItemText(kIdMenuText);
    if (menuText.empty()) {
        AddinWarning(LoadResString(5001));
        GotoDlgCtrl(GetDlgItem(kIdMenuText));
        return;
    }
    const int menu = m_inMenu.GetCurSel();
    const std::string inMenu = menu >= 0 ? m_inMenu.GetLBText(menu) : std::string();
    // The menu named by string 5021 goes only with view value 8; any other view is refused.
    if (AddinMenuTextsEqual(inMenu, LoadResString(5021)) && viewFlags != 8) {
        AddinWarning(LoadResString(5002));
        GotoDlgCtrl(&m_viewFlags);
        return;
    }
    m_command.m_nViewFlags = viewFlags;
    m_command.m_strMenuText = menuText;
    m_command.m_strInMenu = inMenu;
    m_command.m_strStatusLine = GetDlgItemText(kIdStatusLine);
    m_command.m_bShowInPopup = IsDlgButtonChecked(kIdShowInPopup) != 0;
    const int popup = m_popupFlags.GetCurSel();
    // Without a selection, as when the list is hidden, the value falls back to 1.
    m_command.m_nPopupFlags =
        popup >= 0 ? static_cast<std::int32_t>(m_popupFlags.GetItemData(popup)) : 1;
    m_command.m_bShowInToolbar = IsDlgButtonChecked(kIdShowInToolbar) != 0;
    m_command.m_nToolbarIconIndex = m_icon.GetCurSel();
    WORD key = 0, modifiers = 0;
    m_hotKey.GetHotKey(key, modifiers);
    m_command.m_nShortcutKey = key;
    m_command.m_nShortcutModifiers = modifiers;
    // Whether a shortcut is in use follows from the key alone: modifiers without a key do not
    // count.
    m_command.m_bUseShortcut = key != 0;
    CCVDialog::OnOK();
}

bool CAddinCommandDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id == kIdViewFlags && code == CBN_SELCHANGE) {
        FillPopupFlags();
        return true;
    }
    if (code == BN_CLICKED && id == kIdShowInPopup) {
        // The flag is set at once to enable or disable the list beside it. The caller reads the
        // command only after IDOK, so this has no effect on a cancelled edit.
        m_command.m_bShowInPopup = IsDlgButtonChecked(kIdShowInPopup) != 0;
        m_popupFlags.EnableWindow(m_command.m_bShowInPopup);
        return true;
    }
    if (code == BN_CLICKED && id == kIdShowInToolbar) {
        m_command.m_bShowInToolbar = IsDlgButtonChecked(kIdShowInToolbar) != 0;
        m_icon.EnableWindow(m_command.m_bShowInToolbar);
        return true;
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// CAddinClassesDlg.

CAddinClassesDlg::CAddinClassesDlg(CWnd* parent) : CCVDialog(1264, parent) {}

bool CAddinClassesDlg::OnInitDialog() {
    CCVDialog::OnInitDialog();
    m_classes.SubclassDlgItem(kIdClassList, this);
    // Collecting the class names may take a while, so the wait cursor covers the whole loop.
    ShowWaitCursor(true);
    for (const std::string& progId : ProgrammableProgIds()) m_classes.AddString(progId);
    ShowWaitCursor(false);
    m_classes.SetCurSel(0);
    return true;
}

// The caller reads m_strProgId after IDOK, so the dialog closes only with a name in it. With an
// empty list nothing is selected, and OK just shows the warning.
void CAddinClassesDlg::OnOK() {
    const int row = m_classes.GetCurSel();
    m_strProgId = row >= 0 ? m_classes.GetText(row) : std::string();
    if (m_strProgId.empty()) {
        AddinWarning(LoadResString(5000));
        return;
    }
    CCVDialog::OnOK();
}

bool CAddinClassesDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A double click on a class picks it and closes the dialog as OK would.
    if (LOWORD(wParam) == kIdClassList && HIWORD(wParam) == LBN_DBLCLK) {
        OnOK();
        return true;
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------

void RunAddinManagerDialog(CAddinManager& manager, CWnd* parent) {
    CAddinManagerDlg dialog(manager, parent);
    // The result is not looked at: added, changed and removed add-ins are already in the manager
    // even if the dialog was cancelled, so the steps below run either way.
    dialog.DoModal();
    // Sorting comes first so that the command ids follow the final order. The accelerator table
    // and the toolbar buttons come after the ids, since accelerators refer to commands by id.
    manager.SortAddins();
    manager.AssignCommandIds();
    manager.BuildAcceleratorTable();
    manager.MergeToolbarButtons();
}
