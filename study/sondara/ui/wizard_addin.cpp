/*
 * Owns the wizard window and takes it from creation through Init to its deferred deletion. Closing
 * paths meet in Release, which empties m_window before announcing the close, so a repeated call
 * does nothing.
 */
#include "study/sondara/ui/wizard_addin.h"

#include <cstdlib>
#include <filesystem>

#include "platform/win/win_app.h"
#include "study/sondara/ui/frm_wizard.h"

namespace sondara {

std::string WizardDataFolder() {
    namespace fs = std::filesystem;
    // A relative XDG_DATA_HOME is passed over in favour of HOME; without HOME the path starts at
    // the current folder.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return (fs::path(data) / "calvora" / "sondara").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home != nullptr ? home : ".") / ".local" / "share" / "calvora" / "sondara")
        .string();
}

Wizard::Wizard() = default;

Wizard::~Wizard() {
    // Both callbacks are cut before Unload so that nothing calls back into an object being
    // destroyed.
    onWindowClosed = nullptr;
    if (m_window) {
        m_window->AddIn = nullptr;
        m_window->Unload();
    }
}

void Wizard::OnConnection(WizardEnvironment* application) {
    VBInstance = application;
    Show();
}

void Wizard::OnDisconnection() {
    if (!m_window) return;
    m_window->Unload();
    Release();
}

// An existing window is reused, but Init runs again on each call.
void Wizard::Show() {
    if (!m_window) {
        m_window = std::make_unique<frmWizard>();
        m_window->Load();
    }
    m_window->AddIn = this;
    if (VBInstance != nullptr) {
        m_window->libraryFolder = VBInstance->libraryFolder;
        m_window->sourceWriter = VBInstance->sourceWriter;
    }
    if (m_window->Init()) {
        FormDisplayed = true;
        m_window->Show();
        return;
    }
    // Cleared first, so Unload has no owner to notify and Release below does the clean-up.
    m_window->AddIn = nullptr;
    m_window->Unload();
    Release();
}

void Wizard::Hide() {
    FormDisplayed = false;
    if (!m_window) {
        m_window = std::make_unique<frmWizard>();
        m_window->AddIn = this;
        m_window->Load();
    }
    m_window->Hide();
}

void Wizard::CloseMe() {
    if (!m_window) return;
    m_window->Unload();
    Release();
}

void Wizard::WindowUnloaded(frmWizard* window) {
    if (window == m_window.get()) Release();
}

void Wizard::Release() {
    if (!m_window) return;
    // The window may be inside one of its own handlers (Finish, Cancel, the
    // close box): it is deleted once that event has ended.
    frmWizard* window = m_window.release();
    window->AddIn = nullptr;
    WinApp::PostTask([window] { delete window; });
    if (onWindowClosed) onWindowClosed();
}

}  // namespace sondara
