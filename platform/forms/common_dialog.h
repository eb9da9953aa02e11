#pragma once
// CommonDialog: the open and save file dialogs as forms ask for them, over
// the layer's file dialogs. The filter is pairs of description and pattern
// separated by "|" ("Text (*.txt)|*.txt|All files (*.*)|*.*", a trailing
// "|" allowed). With cancelError set a cancelled dialog throws
// DialogCancelled (error number 32755), so a caller's error path handles
// the cancel; without it the Show call answers false.

#include <stdexcept>
#include <string>

namespace Forms {

inline constexpr unsigned cdlOFNOverwritePrompt = 0x2;
inline constexpr unsigned cdlOFNHideReadOnly = 0x4;
inline constexpr unsigned cdlOFNPathMustExist = 0x800;
inline constexpr unsigned cdlOFNFileMustExist = 0x1000;

class DialogCancelled : public std::runtime_error {
  public:
    static constexpr int kNumber = 32755;
    DialogCancelled() : std::runtime_error("Cancel was selected.") {}
};

class CommonDialog {
  public:
    std::string fileName;
    std::string dialogTitle;
    std::string filter;
    std::string defaultExt;
    std::string initDir;
    int filterIndex = 1;
    unsigned flags = 0;
    bool cancelError = false;

    // True with fileName the chosen path. A file that must exist and does
    // not is reported to the user and counts as a cancel.
    bool ShowOpen();
    bool ShowSave();

    // The layer's form of a filter ("...||").
    static std::string LayerFilter(const std::string& filter);

  private:
    bool Run(bool save);
};

}  // namespace Forms
