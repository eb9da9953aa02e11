/*
 * Four dialogs that collect a choice and hand it to the callback given at construction.
 * CreateControls builds the controls, fills the lists and attaches the handlers; the handlers then
 * read the controls and call m_answer as their last step. Cancel answers through the same callback
 * with empty values, so the receiver tells the cases apart by content. No handler here closes its
 * own form. Row and list indexes count from 0, whereas the registered items and the exported
 * result numbers count from 1.
 */
#include "study/atelion/app/frm_dialogs.h"

#include <filesystem>

#include "platform/forms/help_topic.h"
#include "study/atelion/atelion_texts.h"

namespace Atelion {

// ---- frmNewSession ----

// The dialogs are a little taller than their designs: the designs' buttons
// end below the client area the layer's frame allowance leaves.
frmNewSession::frmNewSession(std::function<void(std::string)> answer)
    : Forms::Form(Text(140), 7005, 4900), m_answer(std::move(answer)) {
    closeBox = false;
}

void frmNewSession::CreateControls() {
    lblRegistered.Create(*this, Text(141), 360, 240, 2895, 255);
    lvExpObjs.Create(*this, 360, 600, 6255, 2175);
    lvExpObjs.AddColumn(Text(154), 6000);
    lblTextLocation.Create(*this, Text(142), 360, 3000, 800, 255);
    lblLocation.Create(*this, "", 1200, 3000, 5415, 255);
    lblTextAuthor.Create(*this, Text(143), 360, 3360, 800, 255);
    lblAuthor.Create(*this, "", 1200, 3360, 5415, 255);
    btnHelp.Create(*this, Text(114), 240, 3960, 1215, 375);
    btnOk.Create(*this, Text(109), 3960, 3960, 1215, 375);
    btnCancel.Create(*this, Text(107), 5520, 3960, 1215, 375);
    btnOk.SetDefault(true);
    btnCancel.SetCancel(true);
    m_objects.LoadExpObjs();
    // Rows are added in the order of the items, and ShowSelected relies on it to get from a row
    // back to its item. Sorting or filtering just one of the two would show the wrong location and
    // author.
    for (const RegItem& item : m_objects.Items()) lvExpObjs.Add(item.ExpObj);
    lvExpObjs.onItemClick = [this](int) { ShowSelected(); };
    // The arrow keys move the selection without a click, so key releases refresh the labels too.
    lvExpObjs.onKeyUp = [this](UINT) { ShowSelected(); };
    btnOk.onClick = [this] { Choose(); };
    btnCancel.onClick = [this] { m_answer(""); };
    btnHelp.onClick = [] { Forms::ShowHelpTopic("Atelion.chm::/HTML/WorkingParameters.htm"); };
}

void frmNewSession::ShowSelected() {
    const int at = lvExpObjs.SelectedIndex();
    // Row 2 asks for item 3. With no selection the item is null, and both labels are cleared
    // below.
    const RegItem* item = at >= 0 ? m_objects.Item(static_cast<long>(at + 1)) : nullptr;
    lblLocation.SetCaption(item ? item->FName : "");
    lblAuthor.SetCaption(item ? item->Author : "");
}

void frmNewSession::Choose() {
    const int at = lvExpObjs.SelectedIndex();
    // Without a selection OK gives no answer, so the dialog goes on waiting instead of sending the
    // empty text that means Cancel.
    if (at < 0) return;
    m_answer(lvExpObjs.Text(at));
}

// ---- frmOpenSession ----

frmOpenSession::frmOpenSession(std::function<void(std::string)> answer)
    : Forms::Form(Text(144), 7005, 4855), m_answer(std::move(answer)) {
    closeBox = false;
}

void frmOpenSession::CreateControls() {
    lblRecentSessions.Create(*this, Text(147), 360, 240, 1935, 255);
    lvSessions.Create(*this, 360, 480, 6255, 2535);
    lvSessions.AddColumn("File", 1800);
    lvSessions.AddColumn("ExploringObject", 1600);
    lvSessions.AddColumn("Folder", 2700);
    btnBrowse.Create(*this, Text(146), 5400, 3120, 1215, 375);
    btnHelp.Create(*this, Text(114), 240, 3840, 1215, 375);
    btnOpen.Create(*this, Text(145), 3840, 3840, 1215, 375);
    btnCancel.Create(*this, Text(107), 5520, 3840, 1215, 375);
    btnOpen.SetDefault(true);
    btnCancel.SetCancel(true);
    m_sessions.LoadSessions();
    for (const RegItem& item : m_sessions.Items()) {
        // The stored path is split for display: C:\Runs\one.txt shows one.txt in the first column
        // and C:\Runs in the third. Choose joins the two again, so both cells must keep the exact
        // parts, not shortened forms.
        const std::filesystem::path file(item.FName);
        const int row = lvSessions.Add(file.filename().string());
        lvSessions.SetSubItem(row, 1, item.ExpObj);
        lvSessions.SetSubItem(row, 2, file.parent_path().string());
    }
    btnOpen.onClick = [this] { Choose(); };
    btnBrowse.onClick = [this] { Browse(); };
    btnCancel.onClick = [this] { m_answer(""); };
    btnHelp.onClick = [] { Forms::ShowHelpTopic("Atelion.chm::/HTML/SaveLoadSession.htm"); };
}

void frmOpenSession::Choose() {
    const int at = lvSessions.SelectedIndex();
    if (at < 0) return;
    // Column 2 is the folder and the row's own text is the file name, as CreateControls filled
    // them.
    m_answer((std::filesystem::path(lvSessions.SubItem(at, 2)) / lvSessions.Text(at)).string());
}

void frmOpenSession::Browse() {
    // The dialog object outlives this call, so an earlier choice is dropped before it is shown
    // again.
    CD.fileName.clear();
    CD.flags = Forms::cdlOFNFileMustExist;
    CD.dialogTitle = Text(170);
    CD.filter = Text(161);
    // A cancelled choice leaves this dialog open and unchanged.
    if (CD.ShowOpen() && !CD.fileName.empty()) m_answer(CD.fileName);
}

// ---- frmText ----

frmText::frmText(std::vector<std::string> resultNames,
                 std::function<void(std::vector<int>, std::string)> answer)
    : Forms::Form(Text(166), 5000, 4100),
      m_names(std::move(resultNames)),
      m_answer(std::move(answer)) {
    closeBox = false;
}

void frmText::CreateControls() {
    List1.Create(*this, 240, 240, 4400, 2000);
    for (const std::string& name : m_names) List1.AddItem(name);
    // An empty list has no row 0 to select.
    if (!m_names.empty()) List1.SetListIndex(0);
    lblExportTo.Create(*this, Text(167), 240, 2400, 1200, 255);
    edFile.Create(*this, "", 240, 2700, 3200, 315);
    btnBrowse.Create(*this, Text(146), 3500, 2670, 1140, 375);
    Export.Create(*this, Text(168), 240, 3200, 2000, 375);
    Cancel.Create(*this, Text(107), 3440, 3200, 1200, 375);
    Export.SetDefault(true);
    Cancel.SetCancel(true);
    btnBrowse.onClick = [this] {
        CD.fileName = edFile.Text();
        // The must-exist flag is left out because an export may name a new file.
        CD.flags = 0;
        CD.dialogTitle = "Text file for CV Atelion data export";
        CD.filter = "Text file (*.txt)|*.txt|All files (*.*)|*.*";
        if (CD.ShowSave() && !CD.fileName.empty()) edFile.SetText(CD.fileName);
    };
    Export.onClick = [this] {
        std::vector<int> chosen;
        const int at = List1.ListIndex();
        // Result numbers start at 1, so the third row, index 2, is sent as 3. With no row selected
        // the list stays empty, but the file name is still sent.
        if (at >= 0) chosen.push_back(at + 1);
        m_answer(chosen, edFile.Text());
    };
    Cancel.onClick = [this] { m_answer({}, ""); };
}

// ---- frmRegister ----

frmRegister::frmRegister(std::function<void(std::string, bool)> answer)
    : Forms::Form(Text(162), 6300, 2900), m_answer(std::move(answer)) {
    closeBox = false;
}

void frmRegister::CreateControls() {
    lblLibrary.Create(*this, Text(590), 240, 240, 5700, 255);
    edLibrary.Create(*this, "", 240, 540, 4440, 315);
    btnBrowse.Create(*this, Text(146), 4800, 510, 1260, 375);
    chkParallel.Create(*this, Text(587), 240, 1080, 5820, 315);
    btnHelp.Create(*this, Text(114), 240, 1800, 1215, 375);
    btnOk.Create(*this, Text(109), 3300, 1800, 1215, 375);
    btnCancel.Create(*this, Text(107), 4845, 1800, 1215, 375);
    btnOk.SetDefault(true);
    btnCancel.SetCancel(true);
    btnBrowse.onClick = [this] {
        // What was typed becomes the starting name of the file dialog.
        CD.fileName = edLibrary.Text();
        CD.dialogTitle = Text(162);
        CD.filter = Text(163);
        CD.flags = Forms::cdlOFNFileMustExist;
        // A cancelled choice keeps what was typed.
        if (CD.ShowOpen() && !CD.fileName.empty()) edLibrary.SetText(CD.fileName);
    };
    btnOk.onClick = [this] {
        // Nothing typed: the dialog waits for a library or Cancel.
        if (edLibrary.Text().empty()) return;
        // Any nonzero check box value counts as ticked.
        m_answer(edLibrary.Text(), chkParallel.Value() != 0);
    };
    // An empty library name can stand for Cancel because OK never sends one.
    btnCancel.onClick = [this] { m_answer("", false); };
    btnHelp.onClick = [] { Forms::ShowHelpTopic("Atelion.chm::/HTML/RegisterObject.htm"); };
}

}  // namespace Atelion
