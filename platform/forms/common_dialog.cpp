/*
 * Turns the dialog's public fields into one file dialog request, runs it, and writes the file name
 * and filter index back only when a choice stands.
 */
#include "platform/forms/common_dialog.h"

#include <filesystem>

#include "platform/message_box.h"
#include "platform/win/file_dialog.h"

namespace Forms {

// Both "Text|*.txt" and "Text|*.txt|" become "Text|*.txt||"; an empty filter stays empty.
std::string CommonDialog::LayerFilter(const std::string& filter) {
    if (filter.empty()) return "";
    std::string out = filter;
    while (!out.empty() && out.back() == '|') out.pop_back();
    return out + "||";
}

bool CommonDialog::ShowOpen() { return Run(false); }
bool CommonDialog::ShowSave() { return Run(true); }

bool CommonDialog::Run(bool save) {
    FileDialogRequest request;
    request.save = save;
    request.title = dialogTitle;
    request.filter = LayerFilter(filter);
    request.defaultExtension = defaultExt;
    request.fileName = fileName;
    request.initialFolder = initDir;
    request.filterIndex = filterIndex;
    request.overwritePrompt = (flags & cdlOFNOverwritePrompt) != 0;
    std::string chosen = ShowFileDialog(request);
    if (!chosen.empty() && !save && (flags & cdlOFNFileMustExist) != 0) {
        std::error_code ec;
        // The error_code overload reports failure without throwing, so a path that cannot be
        // examined counts as not found, as does a folder.
        if (!std::filesystem::is_regular_file(chosen, ec)) {
            ShowMessageBox(chosen + "\nFile not found.\nCheck the file name and try again.",
                           MB_OK | MB_ICONEXCLAMATION);
            // An empty name takes the cancel path below, so the fields keep their earlier values.
            chosen.clear();
        }
    }
    if (chosen.empty()) {
        if (cancelError) throw DialogCancelled();
        return false;
    }
    fileName = chosen;
    filterIndex = request.filterIndex;
    return true;
}

}  // namespace Forms
