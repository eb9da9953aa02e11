#pragma once
// The progress window of one solve, as a model object owned by the solving
// thread.
//
// The solver procedure creates one `SolveDialog` per solve or refinement
// stage on its own thread and destroys it at the end; every stage and solver
// reports through it (stage, pass and iteration counters, status and
// iteration lines, progress bars, elapsed time) and asks it whether the user
// wants to stop. Automation reads the same values from the GUI thread through
// the solving state, shows or hides the window and requests a stop.
//
// Every value below is guarded by the window's own re-entrant lock; no other
// lock is ever taken while it is held (observers must keep to that too).
// The model keeps the state of its controls (texts, visibility, bar
// positions) so that it works, and is tested, with no display. The windowing
// layer shows it by attaching a `SolveDialogObserver` (see
// `SolveDialog::SetObserverFactory`).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/resources.h"

class SolveDialog;

// The display side of a progress window. Calls on it arrive with the
// window's lock held: on the solving thread for texts, bars, layout and
// message pumping, and on whichever thread calls `ShowWindowLocked` for the
// window's visibility. An observer must not block on another thread and must
// not call back into the window's setters.
class SolveDialogObserver {
  public:
    virtual ~SolveDialogObserver() = default;
    // A control shows a new text.
    virtual void OnControlText(int /*controlId*/, const std::string& /*text*/) {}
    // A control was shown or hidden (layout switches).
    virtual void OnControlShown(int /*controlId*/, bool /*shown*/) {}
    // A progress bar moved to `percent` (0-100).
    virtual void OnBarPosition(int /*controlId*/, int /*percent*/) {}
    // The window was shown or hidden.
    virtual void OnWindowShown(bool /*shown*/) {}
    // Dispatch the messages waiting for the solving thread (its window stays
    // responsive although the thread never returns to a message loop).
    virtual void OnPumpMessages() {}
};

class SolveDialog {
  public:
    // The controls of the window's template (resource 1004).
    static constexpr int kTemplateId = 1004;
    static constexpr int kStatusLine = 1005;           // status-line layout
    static constexpr int kFirstIterationLine = 1092;   // iteration-lines layout
    static constexpr int kSecondIterationLine = 1006;  // iteration-lines layout
    static constexpr int kElapsedText = 1036;
    static constexpr int kStatusBar = 1003;           // status-line layout
    static constexpr int kFirstIterationBar = 1093;   // iteration-lines layout
    static constexpr int kSecondIterationBar = 1004;  // iteration-lines layout

    // Stage codes the callers set.
    static constexpr int kStageImport = 1;
    static constexpr int kStageSolverStarted = 2;  // reading the solver input
    static constexpr int kStageAssembly = 3;       // 3 and 4
    static constexpr int kStageAssembly2 = 4;
    static constexpr int kStageIterating = 5;  // 5 and 6
    static constexpr int kStageIterating2 = 6;
    static constexpr int kStageIterationDone = 7;
    static constexpr int kStagePostSolve = 8;  // post-solve or refinement stage
    static constexpr int kStageNone = 9;       // before any stage

    // Layouts.
    static constexpr int kLayoutStatusLine = 0;
    static constexpr int kLayoutIterationLines = 1;

    // Formatted texts are cut to this many bytes (at a character boundary).
    static constexpr std::size_t kMaxTextBytes = 511;
    // The elapsed time and the status line are refreshed only when more than
    // this many clock milliseconds have passed since their last refresh.
    static constexpr std::uint32_t kRefreshIntervalMs = 250;
    // Resource string formatting the elapsed seconds in control 1036.
    static constexpr unsigned kElapsedFormatId = 3060;

    // Milliseconds of a monotonic clock; wraps at 2^32. Tests inject one.
    using Clock = std::function<std::uint32_t()>;
    // The process's monotonic clock in milliseconds.
    static std::uint32_t SteadyMilliseconds();

    // Made for every new window by the windowing layer (when it has
    // installed a factory); may give null. Returns the previous factory.
    using ObserverFactory = std::function<std::unique_ptr<SolveDialogObserver>(SolveDialog&)>;
    static ObserverFactory SetObserverFactory(ObserverFactory factory);

    // Stage 9, layout 0, counters 0, empty texts, no stop; the start clock is
    // read now and the elapsed time has not been refreshed yet. `visible`
    // is the window's state at creation (the template makes it visible).
    explicit SolveDialog(std::string title = {}, Clock clock = {}, bool visible = true);
    ~SolveDialog();
    SolveDialog(const SolveDialog&) = delete;
    SolveDialog& operator=(const SolveDialog&) = delete;

    const std::string& GetTitle() const { return m_title; }

    // Attaches a display observer (owned), replacing the one the factory
    // made; null detaches.
    void SetObserver(std::unique_ptr<SolveDialogObserver> observer);

    // ---- Buttons ----
    // Enter does nothing.
    void OnOK() {}
    // The stop button, Esc or closing the window: sets the stop request.
    void OnCancel();

    // ---- Stop requests ----
    // Dispatches the waiting messages, then reads and clears the stop
    // request; true when one was pending. Every cancel check calls it.
    bool TakeStopRequest();
    // The sticky stop flag: set by `RequestStop` (automation) and never
    // cleared for the window's life.
    bool IsStopRequested() const;
    // Automation's stop: sets the stop request and the sticky flag.
    void RequestStop();
    // True while no stop request is pending.
    bool NoPendingStop() const;

    // ---- Counters ----
    void SetStage(int stage);
    int GetStage() const;
    void SetPass(int pass);
    int GetPass() const;
    void SetIteration(int iteration);
    int GetIteration() const;
    void SetIterationTotal(int total);
    int GetIterationTotal() const;
    // Whole seconds since creation, as last refreshed.
    int GetElapsed() const;
    int GetLayout() const;

    // ---- Texts ----
    // Formats printf-style (cut to kMaxTextBytes). The status text always
    // takes the result; the status line (control 1005) and the line text
    // only when the elapsed time was refreshed by this call.
    void SetStatusText(const std::string& format, std::initializer_list<FormatArg> args = {});
    void SetStatusText(unsigned formatId, std::initializer_list<FormatArg> args = {});
    // Formats the same way and calls `SetLine`.
    void FormatMessage(int controlId, const std::string& format,
                       std::initializer_list<FormatArg> args = {});
    void FormatMessage(int controlId, unsigned formatId,
                       std::initializer_list<FormatArg> args = {});
    // Shows `text` in a control. Control 1005 changes only when the elapsed
    // time was refreshed by this call; other controls always. 1005 and 1092
    // also set the line text and the status text; 1006 sets the status text
    // to the line text, "; " and the text.
    void SetLine(int controlId, const std::string& text);
    // The last status text (a copy).
    std::string GetStatusText() const;
    // The last text of line 1005 or 1092.
    std::string GetLineText() const;

    // ---- Layout and bars ----
    // Iteration lines: hides 1005 and the status bar, shows 1092, 1006 and
    // both iteration bars.
    void ShowIterationLines();
    // Status line: the reverse.
    void ShowStatusLine();
    // Dispatches the waiting messages, refreshes the elapsed time when due
    // and moves bar `barId` to `percent` clamped to 0-100; returns the bar's
    // previous position (0 and no change for an id that is not a bar).
    int SetProgressPercent(int percent, int barId);
    // Refreshes the elapsed time (control 1036) when more than 250 ms have
    // passed since the last refresh, or on the first call; true when it did.
    bool RefreshElapsed();

    // ---- The window ----
    void ShowWindowLocked(bool show);
    bool IsVisible() const;
    // Dispatches the messages waiting for the calling thread.
    void PumpMessages();

    // ---- Control state (what a display shows) ----
    std::string GetControlText(int controlId) const;
    bool IsControlShown(int controlId) const;
    // The position of a bar, 0 for an id that is not a bar.
    int GetBarPosition(int controlId) const;

  private:
    static bool IsBar(int controlId);
    std::string FormatLimited(const std::string& format,
                              std::initializer_list<FormatArg> args) const;
    void ShowControl(int controlId, bool shown);
    void SetControlText(int controlId, const std::string& text);

    mutable std::recursive_mutex m_lock;
    std::string m_title;
    Clock m_clock;

    int m_nLayout = kLayoutStatusLine;
    int m_nElapsed = 0;
    int m_nIterationTotal = 0;
    int m_nIteration = 0;
    int m_nPass = 0;
    int m_nStage = kStageNone;
    std::string m_strStatusText;
    std::string m_strLineText;
    bool m_bStickyStop = false;
    bool m_bStopRequest = false;
    bool m_bVisible = true;

    std::uint32_t m_nStartClock = 0;
    bool m_bRefreshed = false;  // the elapsed time was refreshed at least once
    std::uint32_t m_nLastRefresh = 0;

    std::map<int, std::string> m_controlText;
    std::map<int, bool> m_controlShown;
    std::map<int, int> m_barPosition;
    std::unique_ptr<SolveDialogObserver> m_observer;
};
