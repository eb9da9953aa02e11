#pragma once
// ProblemSpace::AppServices: what the problem documents ask of the
// application, reached without the application object.
//
// The application fills it at start-up (templates, the UI locale, the hooks
// that need windows); tests set what they need. Flags that the solver thread
// reads are atomic. The GUI thread is the thread that first used the
// services unless SetGuiThread names another.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CDocTemplate;
class CDocument;
class CProblemDoc;
class CCircuitDoc;

namespace ModelSpace {
struct TypedLabel;
}

namespace ProblemSpace {

class AppServices {
  public:
    static AppServices& Instance();

    // --- The unattended flag: while set the program asks no questions ---
    bool IsUnattended() const { return m_bUnattended.load(); }
    // Sets the flag; answers the previous value. The problem's own questions
    // take their default answer while it is set (ScopedUnattended also makes
    // every message box quiet for its scope).
    bool SetUnattended(bool on) { return m_bUnattended.exchange(on); }

    // --- The current (loading) problem ---
    CProblemDoc* GetCurrentProblem() const { return m_pLoadingDocument.load(); }
    void SetLoadingDocument(CProblemDoc* problem) { m_pLoadingDocument.store(problem); }
    // Clears the remembered problem when it is `problem`.
    void ForgetLoadingDocument(CProblemDoc* problem);

    // --- Templates (not owned) ---
    // Data template of problem kind 0-8; null for another kind or none.
    CDocTemplate* GetDataTemplate(int kind) const;
    void SetDataTemplate(int kind, CDocTemplate* docTemplate);
    // Slot 0 the model template, 3 the circuit template, any other the
    // problem template.
    CDocTemplate* GetLinkTemplate(int slot) const;
    CDocTemplate* m_pProblemTemplate = nullptr;
    CDocTemplate* m_pModelTemplate = nullptr;
    CDocTemplate* m_pCircuitTemplate = nullptr;

    // --- Threads and locale ---
    bool IsGuiThread() const { return std::this_thread::get_id() == m_guiThread; }
    void SetGuiThread(std::thread::id id) { m_guiThread = id; }
    std::string GetUiLocale() const;
    void SetUiLocale(std::string locale);

    // --- Hooks; each may be empty, the comment says what happens then ---
    // The commands that need the application or windows: 32700 (batch
    // solve), 32701 (solve), 32702 (analyse results), 32709 (adaptive
    // solve), 33103 (properties sheet), 57612 (send by mail). Empty: the
    // command does nothing.
    std::function<void(CProblemDoc& problem, unsigned id)> runCommand;
    // Opens the circuit file of a problem (visible or hidden); null when it
    // cannot be opened. Empty: circuits are not opened.
    std::function<CCircuitDoc*(const std::string& path, bool visible)> openCircuitDocument;
    // The properties sheet of a new problem, run modally on `problem`
    // (filled with the chosen settings); `copyFrom` gets the path of a
    // problem whose files are copied, or stays empty. False on Cancel.
    // Empty: the default names of an unattended new problem are taken.
    std::function<bool(CProblemDoc& problem, std::string& copyFrom)> newProblemSheet;
    // The problem tree selects a label. Empty: nothing.
    std::function<void(CProblemDoc& problem, const ModelSpace::TypedLabel& label)>
        selectLabelInViews;
    // Brings an open document to the front. Empty: nothing.
    std::function<void(CDocument& doc)> activateDocument;

  private:
    AppServices();

    std::atomic<bool> m_bUnattended{false};
    std::atomic<CProblemDoc*> m_pLoadingDocument{nullptr};
    CDocTemplate* m_pDataTemplates[9] = {};
    std::thread::id m_guiThread;
    mutable std::mutex m_localeLock;
    std::string m_uiLocale;
};

// Sets the unattended flag for a scope (with the message boxes quiet while
// it is on) and restores both saved values.
class ScopedUnattended {
  public:
    explicit ScopedUnattended(bool on = true);
    ~ScopedUnattended();
    ScopedUnattended(const ScopedUnattended&) = delete;
    ScopedUnattended& operator=(const ScopedUnattended&) = delete;

  private:
    bool m_bSaved;
    bool m_bSavedQuiet;
};

}  // namespace ProblemSpace
