#pragma once
// The windows of a model's DXF import and of its export (DXF or mesh text):
// the file dialogs, the export's scope box, the Escape key that stops an
// import, and the reports of file errors and of the import's and export's
// messages. Each free function is the window side of one hook of the model
// (DxfHooks, ModelHooks); start-up installs them.
//
// The export asks in two steps: the save dialog of the window layer (title,
// filters DXF / mesh text / all files, the proposed name, overwrite
// prompt), then, only when part of the model is selected, the scope box
// (template 1089): the whole model or the selection only, with the OK
// button reading string 32779. Without a selection the whole model is
// written and the scope box is not shown, since it would offer nothing.
// Cancel in either step exports nothing.

#include <string>

#include "ui/cv_dialog.h"

class CFileException;

namespace ModelSpace {

class CExportFileDialog;

// The scope box of the export over the dialog state of the model: its
// buttons start as CExportFileDialog::OnInitDialog set them, and each click
// goes to CExportFileDialog::OnScopeClicked.
class CExportScopeDialog : public CCVDialog {
  public:
    static constexpr UINT kTemplateId = 1089;
    static constexpr int kFileId = 1141;

    // `state` must outlive the dialog; `file` is shown as chosen.
    CExportScopeDialog(CExportFileDialog& state, std::string file, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    CExportFileDialog& m_state;
    std::string m_file;
};

// DxfHooks::openDialog: the open-file dialog of the import, titled by the
// import's name (string 32137). True with the chosen file in `path`; false,
// with `path` untouched, on Cancel. An Escape press made while the dialog
// was up is forgotten, so that it does not stop the import that follows.
bool RunDxfOpenDialog(const std::string& extension, const std::string& filter, std::string& path);

// DxfHooks::exportDialog: the two steps described above. True on OK with
// the dialog's path and filterIndex (1 DXF, 2 mesh text, 3 all files) set.
bool RunExportFileDialog(CExportFileDialog& dialog);

// DxfHooks::escapeKeyDown: whether Escape was pressed since the open dialog
// closed or since the previous look (each press is seen once), as the
// window layer delivered the keys. A key held from before (the press that
// closed a dialog, whose release may never reach the program) is none.
bool IsEscapeKeyDown();

// DxfHooks::fileError: a warning box with FileErrorText.
void ShowFileError(const CFileException& error);
// The report of a file exception: its reason, and the file's path in front
// when the exception knows it.
std::string FileErrorText(const CFileException& error);

// ModelHooks::messageBox: the model's message `id` (the help id) as a
// message box: a warning with OK for kMessageOk, a question with OK and
// Cancel for kMessageOkCancel. Answers IDOK or IDCANCEL.
int ShowModelMessage(int id, const std::string& text, int buttons);

}  // namespace ModelSpace
