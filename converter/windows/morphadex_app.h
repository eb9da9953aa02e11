#pragma once
// The converter's interactive start: the main window with the labels to
// convert, the file choice, the progress window and the value-error
// window, over one Conversion. Every way out ends in CloseAll: Exit
// discards the destination, the close box and the progress window's
// button keep it.

#include <memory>
#include <string>

#include "converter/command_line.h"
#include "converter/conversion.h"
#include "converter/windows/converter_windows.h"
#include "converter/windows/frm_map.h"

namespace Morphadex {

class MorphadexApp {
  public:
    MorphadexApp(RunOptions options, std::string associationFolder);
    ~MorphadexApp();

    // Shows the main window; with valid files sets the conversion up and
    // lists the labels, otherwise opens the file choice (modal).
    void Start(const std::string& source, const std::string& destination);
    // True once CloseAll has run and every window is gone.
    bool Ended() const { return m_ended; }
    // Told once, when CloseAll has run (the program ends its loop there).
    std::function<void()> onEnded;

    frmConvert& MainWindow() { return m_convert; }
    frmFiles& FilesWindow() { return m_files; }
    frmState* StateWindow() { return m_state.get(); }

  private:
    void SetupMainWindow();
    void ReadFilterControls();
    void RefreshMaterialList();
    bool SetupConversion();
    void AcceptFilesWindow();
    void CancelFilesWindow();
    void ShowFilesWindow();
    void RunConversion();
    void ShowAssociationWindow();
    void CloseAll(bool stop);

    RunOptions m_options;
    std::string m_associationFolder;
    FileCheck m_paths;
    FileCheck m_previous;
    bool m_filesValid = false;
    bool m_guard = false;
    bool m_running = false;
    bool m_ended = false;
    std::unique_ptr<Conversion> m_conversion;
    std::unique_ptr<AssociationEditor> m_editor;
    std::unique_ptr<frmMap> m_map;
    std::vector<LabelEntry> m_entries;
    frmConvert m_convert;
    frmFiles m_files;
    std::unique_ptr<frmState> m_state;
};

}  // namespace Morphadex
