/*
 * Shows the windows of DXF import and model export and hands their answers back as plain results.
 * RunDxfOpenDialog supplies the import's path and arms the shared Escape watch that
 * IsEscapeKeyDown reads afterwards. RunExportFileDialog prepares the caller's dialog state, asks
 * for a file and, when the scope buttons are enabled, opens CExportScopeDialog on that same state.
 */
#include "model/views/model_file_dialogs.h"

#include <filesystem>
#include <utility>

#include "model/dxf_export.h"
#include "model/model_doc.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "platform/win/async_key_state.h"
#include "platform/win/file_dialog.h"
#include "platform/win/win_defs.h"

namespace ModelSpace {

namespace {

// A static text shows "&" as a mnemonic mark; a file name means it.
std::string LiteralAmpersands(const std::string& text) {
    // Each ampersand is doubled: R&D.dxf becomes R&&D.dxf, which the control shows as R&D.dxf.
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

// The import's Escape: presses made after its file dialog closed.
AsyncKeyState::KeyPressWatch& ImportEscape() {
    // One watch serves both the open dialog, which arms it, and IsEscapeKeyDown, which takes
    // presses from it.
    static AsyncKeyState::KeyPressWatch escape(static_cast<int>(VK_ESCAPE));
    return escape;
}

// A press made before now (in the dialog) is not for the import.
void ForgetEscapePress() { ImportEscape().Arm(); }

}  // namespace

// ---------------------------------------------------------------------------
// The export's scope box

CExportScopeDialog::CExportScopeDialog(CExportFileDialog& state, std::string file, CWnd* parent)
    : CCVDialog(kTemplateId, parent), m_state(state), m_file(std::move(file)) {}

bool CExportScopeDialog::OnInitDialog() {
    CCVDialog::OnInitDialog();
    SetDlgItemText(kFileId, LiteralAmpersands(std::filesystem::path(m_file).filename().string()));
    for (int id : {CExportFileDialog::kWholeModelButton, CExportFileDialog::kSelectionButton}) {
        CheckDlgButton(id, id == m_state.checkedButton ? 1 : 0);
        if (CWnd* button = GetDlgItem(id)) button->EnableWindow(m_state.scopeButtonsEnabled);
    }
    if (!m_state.okText.empty()) SetDlgItemText(IDOK, m_state.okText);
    return true;
}

bool CExportScopeDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // BN_CLICKED is 0, which a menu command also carries in its high word; a nonzero lParam, the
    // control's window handle, tells a real button click apart.
    if (lParam != 0 && HIWORD(wParam) == BN_CLICKED &&
        (id == CExportFileDialog::kWholeModelButton || id == CExportFileDialog::kSelectionButton)) {
        m_state.OnScopeClicked(id);
        return true;
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// Hooks

bool RunDxfOpenDialog(const std::string& extension, const std::string& filter, std::string& path) {
    FileDialogRequest request;
    request.save = false;
    request.title = DxfResourceText(DxfText::kImportName);
    request.filter = filter;
    request.defaultExtension = extension;
    request.fileName = path;
    const std::string chosen = ShowFileDialog(request);
    // Has to follow the dialog's closing, or an Escape pressed inside it would still count.
    ForgetEscapePress();
    if (chosen.empty()) return false;
    path = chosen;
    return true;
}

bool RunExportFileDialog(CExportFileDialog& dialog) {
    // Runs first, since it sets up the button state that is tested and shown below.
    dialog.OnInitDialog();
    FileDialogRequest request;
    request.save = true;
    request.title = dialog.title;
    request.filter = dialog.filter;
    request.defaultExtension = dialog.defaultExtension;
    request.fileName = dialog.fileName;
    request.filterIndex = dialog.filterIndex;
    request.overwritePrompt = true;
    const std::string chosen = ShowFileDialog(request);
    if (chosen.empty()) return false;
    if (dialog.scopeButtonsEnabled) {
        CExportScopeDialog scope(dialog, chosen);
        if (scope.DoModal() != IDOK) return false;
    }
    // Stored only after both steps were confirmed, so a Cancel in either leaves the path and
    // filter index as they stood after OnInitDialog.
    dialog.path = chosen;
    dialog.filterIndex = request.filterIndex;
    return true;
}

bool IsEscapeKeyDown() { return ImportEscape().TakePress(); }

std::string FileErrorText(const CFileException& error) {
    const std::string reason = error.what();
    // A reason that already names the file is returned alone, so that the path does not appear
    // twice.
    if (error.m_strFileName.empty() || reason.find(error.m_strFileName) != std::string::npos)
        return reason;
    return error.m_strFileName + ": " + reason;
}

void ShowFileError(const CFileException& error) {
    ShowMessageBox(FileErrorText(error), MB_OK | MB_ICONEXCLAMATION);
}

int ShowModelMessage(int id, const std::string& text, int buttons) {
    const unsigned style =
        buttons == kMessageOkCancel ? MB_OKCANCEL | MB_ICONQUESTION : MB_OK | MB_ICONEXCLAMATION;
    // A zero or negative id is passed on as 0. Any answer other than OK counts as Cancel.
    const int answer = ShowMessageBox(text, style, id > 0 ? static_cast<unsigned>(id) : 0u);
    return answer == kIdOk ? IDOK : IDCANCEL;
}

}  // namespace ModelSpace
