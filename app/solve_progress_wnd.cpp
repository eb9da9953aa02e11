#include "app/solve_progress_wnd.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "problem/solve_dialog.h"

namespace {

// The owner by handle: a handle whose window has gone finds no object.
HWND g_owner = nullptr;

struct ProgressShared;

// The window on the GUI thread. Its Stop (Cancel) only leaves a request for
// the solver thread: the model is that thread's.
class CSolveProgressWnd : public CDialog {
  public:
    explicit CSolveProgressWnd(std::shared_ptr<ProgressShared> shared)
        : m_shared(std::move(shared)) {}
    void OnOK() override {}
    void OnCancel() override;
    bool OnInitDialog() override {
        CenterWindow();
        return true;
    }

  private:
    std::shared_ptr<ProgressShared> m_shared;
};

// What the solver thread and the GUI thread share: the changes not yet shown
// and the stop request, under one mutex that is never held while calling
// out. The window itself is touched only on the GUI thread.
struct ProgressShared {
    std::mutex mutex;
    // Pending changes, applied in one round.
    std::map<int, std::string> texts;
    std::map<int, bool> shown;
    std::map<int, int> bars;
    std::optional<bool> windowShown;
    std::string title;
    bool updatePosted = false;
    bool gone = false;                    // the model has ended
    bool stopPressed = false;             // taken by the solver thread's next pump
    const SolveDialog* dialog = nullptr;  // identity only, for lookups
    // GUI thread only.
    std::unique_ptr<CSolveProgressWnd> window;
    bool created = false;
};

// The live windows by their model, for lookups on the GUI thread.
std::map<const SolveDialog*, std::weak_ptr<ProgressShared>>& LiveWindows() {
    static std::map<const SolveDialog*, std::weak_ptr<ProgressShared>> windows;
    return windows;
}

void CSolveProgressWnd::OnCancel() {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->stopPressed = true;
}

// Nobody looks at a program that no user has taken over when it has no
// display, or when a client keeps its main window hidden (a study's
// worker): there the window waits, its changes kept, until somebody looks
// (the user takes the program over, a client shows the main window) or
// asks for it. Made at once, it would come up over the user's work while
// the client says the program is hidden.
bool WindowWaits() {
    if (!WindowsUnseen()) return false;
    if (WinApp::IsHeadless()) return true;
    CWnd* owner = g_owner != nullptr ? CWnd::FromHandlePermanent(g_owner) : nullptr;
    return owner != nullptr && !owner->IsWindowVisible();
}

// Runs on the GUI thread: creates the window on the first round (or, while
// it waits, on the first round after, or when `make`), applies the pending
// changes, and destroys the window once the model has gone. The pending
// changes hold the latest text, state and position of each control, so a
// window made late shows what one made at once shows by then.
void ApplyPending(const std::shared_ptr<ProgressShared>& shared, bool make = false) {
    if (!shared->created && !make && WindowWaits()) {
        bool gone = false;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->updatePosted = false;
            gone = shared->gone;
        }
        if (gone)
            LiveWindows().erase(shared->dialog);
        else
            LiveWindows()[shared->dialog] = shared;
        return;
    }
    std::map<int, std::string> texts;
    std::map<int, bool> shown;
    std::map<int, int> bars;
    std::optional<bool> windowShown;
    bool gone = false;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        texts.swap(shared->texts);
        shown.swap(shared->shown);
        bars.swap(shared->bars);
        windowShown = std::exchange(shared->windowShown, std::nullopt);
        gone = shared->gone;
        shared->updatePosted = false;
    }
    if (gone) {
        if (shared->window && shared->window->GetSafeHwnd() != nullptr)
            shared->window->DestroyWindow();
        shared->window.reset();
        LiveWindows().erase(shared->dialog);
        return;
    }
    if (!shared->created) {
        shared->created = true;
        auto window = std::make_unique<CSolveProgressWnd>(shared);
        CWnd* owner = g_owner != nullptr ? CWnd::FromHandlePermanent(g_owner) : nullptr;
        if (!window->Create(SolveDialog::kTemplateId, owner)) {
            LiveWindows().erase(shared->dialog);
            return;
        }
        window->SetWindowText(shared->title);
        shared->window = std::move(window);
        LiveWindows()[shared->dialog] = shared;
    }
    CSolveProgressWnd* window = shared->window.get();
    // A window destroyed with its owner takes no more changes.
    if (window == nullptr || window->GetSafeHwnd() == nullptr) return;
    for (const auto& [id, text] : texts) window->SetDlgItemText(id, text);
    for (const auto& [id, visible] : shown)
        if (CWnd* control = window->GetDlgItem(id))
            control->ShowWindow(visible ? SW_SHOW : SW_HIDE);
    for (const auto& [id, percent] : bars)
        if (CWnd* control = window->GetDlgItem(id)) {
            control->SendMessage(PBM_SETRANGE32, 0, 100);
            control->SendMessage(PBM_SETPOS, static_cast<WPARAM>(percent));
        }
    if (windowShown) window->ShowWindow(*windowShown ? SW_SHOW : SW_HIDE);
}

// Posts one round of ApplyPending unless one is already waiting. Called
// with the shared mutex held.
void PostRoundLocked(const std::shared_ptr<ProgressShared>& shared) {
    if (shared->updatePosted) return;
    shared->updatePosted = true;
    WinApp::PostTask([shared] { ApplyPending(shared); });
}

class ProgressObserver : public SolveDialogObserver {
  public:
    explicit ProgressObserver(SolveDialog& dialog)
        : m_dialog(dialog), m_shared(std::make_shared<ProgressShared>()) {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->dialog = &dialog;
        m_shared->title = dialog.GetTitle();
        // The template shows every control; the model starts in the
        // status-line layout and says which window state it starts in.
        for (int id : {SolveDialog::kStatusLine, SolveDialog::kStatusBar, SolveDialog::kElapsedText,
                       SolveDialog::kFirstIterationLine, SolveDialog::kSecondIterationLine,
                       SolveDialog::kFirstIterationBar, SolveDialog::kSecondIterationBar})
            m_shared->shown[id] = dialog.IsControlShown(id);
        m_shared->windowShown = dialog.IsVisible();
        PostRoundLocked(m_shared);
    }
    ~ProgressObserver() override {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->gone = true;
        PostRoundLocked(m_shared);
    }

    void OnControlText(int controlId, const std::string& text) override {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->texts[controlId] = text;
        PostRoundLocked(m_shared);
    }
    void OnControlShown(int controlId, bool shown) override {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->shown[controlId] = shown;
        PostRoundLocked(m_shared);
    }
    void OnBarPosition(int controlId, int percent) override {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->bars[controlId] = percent;
        PostRoundLocked(m_shared);
    }
    void OnWindowShown(bool shown) override {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->windowShown = shown;
        PostRoundLocked(m_shared);
    }
    // The solver thread's message dispatch: a Stop pressed since the last
    // one becomes the model's stop request (on this thread, outside the
    // model's lock, as a dispatched button press would).
    //
    // A solve on the GUI thread (an automation client's SolveProblem) calls
    // this at every iteration, and each dispatch applies the round of
    // changes just posted: a moved bar repaints the window at once, which
    // costs far more than an iteration. So the events are dispatched at most
    // every kProgressPumpInterval (the first call at once): the window still
    // follows the solve many times a second and a Stop is seen as soon.
    void OnPumpMessages() override {
        const auto now = std::chrono::steady_clock::now();
        if (!m_bPumped || now - m_lastPump >= kProgressPumpInterval) {
            m_bPumped = true;
            m_lastPump = now;
            WinApp::ProcessEvents();
        }
        bool stop = false;
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            stop = std::exchange(m_shared->stopPressed, false);
        }
        if (stop) m_dialog.OnCancel();
    }

  private:
    static constexpr std::chrono::milliseconds kProgressPumpInterval{40};

    SolveDialog& m_dialog;
    std::shared_ptr<ProgressShared> m_shared;
    bool m_bPumped = false;
    std::chrono::steady_clock::time_point m_lastPump;
};

}  // namespace

void InstallSolveProgressWindows(CWnd* owner) {
    g_owner = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    SolveDialog::SetObserverFactory(
        [](SolveDialog& dialog) -> std::unique_ptr<SolveDialogObserver> {
            return std::make_unique<ProgressObserver>(dialog);
        });
}

CWnd* FindSolveProgressWindow(const SolveDialog& dialog) {
    auto it = LiveWindows().find(&dialog);
    if (it == LiveWindows().end()) return nullptr;
    std::shared_ptr<ProgressShared> shared = it->second.lock();
    if (!shared) return nullptr;
    if (!shared->created) ApplyPending(shared, true);
    if (!shared->window || shared->window->GetSafeHwnd() == nullptr) return nullptr;
    return shared->window.get();
}

void MakeWaitingSolveProgressWindows() {
    std::vector<std::shared_ptr<ProgressShared>> waiting;
    for (const auto& [dialog, weak] : LiveWindows())
        if (std::shared_ptr<ProgressShared> shared = weak.lock(); shared && !shared->created)
            waiting.push_back(std::move(shared));
    for (const std::shared_ptr<ProgressShared>& shared : waiting) ApplyPending(shared, true);
}
