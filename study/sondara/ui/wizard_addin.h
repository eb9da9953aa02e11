#pragma once
// Wizard: the add-in class `Sondara.Wizard` (interface `_Wizard`). A host
// connects it (OnConnection), which opens the wizard window once; the
// window closes through CloseMe after Finish or a confirmed Cancel, by its
// close box, or when the host disconnects the add-in.
//
// The host stands in for the development environment: it hands over, as
// the environment's root object, the folder the wizard keeps its sessions
// in and the writer of the project's sources.

#include <functional>
#include <memory>
#include <string>

#include "study/sondara/generator.h"

namespace sondara {

class frmWizard;

// What the host gives the wizard (the environment's root object).
struct WizardEnvironment {
    // The folder that holds "WizardSessions" (the user's data folder).
    std::string libraryFolder;
    // Writes the generated project's sources.
    SourceWriter sourceWriter;
};

// The wizard's folder in the user's data folder ($XDG_DATA_HOME/calvora/
// sondara, else ~/.local/share/calvora/sondara): it holds "WizardSessions",
// since an installed library's own folder is read-only.
std::string WizardDataFolder();

class Wizard {
  public:
    Wizard();
    ~Wizard();
    Wizard(const Wizard&) = delete;
    Wizard& operator=(const Wizard&) = delete;

    // True after Show has shown the window, false after Hide.
    bool FormDisplayed = false;
    WizardEnvironment* VBInstance = nullptr;

    // The environment connects the add-in: keeps the root object and shows
    // the wizard. The connect mode is not examined.
    void OnConnection(WizardEnvironment* application);
    // Closes the window without saving the settings.
    void OnDisconnection();

    // Creates the window when there is none, runs its Init and shows it
    // modelessly; when Init fails the window goes (Init has told why).
    void Show();
    // Hides the window (made hidden, without Init, when there is none).
    void Hide();
    // Unloads the window and lets it go (after the event that asked has
    // ended).
    void CloseMe();

    // The window, null when there is none.
    frmWizard* Window() const { return m_window.get(); }
    // Told when the window has gone (closed by any road).
    std::function<void()> onWindowClosed;

    // The window tells its owner it was unloaded.
    void WindowUnloaded(frmWizard* window);

  private:
    void Release();
    std::unique_ptr<frmWizard> m_window;
};

}  // namespace sondara
