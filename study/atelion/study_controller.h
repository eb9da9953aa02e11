#pragma once
// StudyController: the study program's controller. It owns the session
// document, the iteration manager and the messenger handed to every
// exploring object, binds the exploring object of a session, and runs the
// commands of the main window: sessions (new, open, save, save as, exit),
// applying the edited pages with their validation, and the solve loop with
// its Stop and the exploring object's State and Error events.
//
// The solve loop of this class solves point by point in this process. A
// point whose GetResult fails is kept with its parameter values, the
// no-value mark as results and the failure's text (SessionDoc::PointErrors)
// and the study goes on; a critical error of the object ends solving and
// keeps the session and the points computed so far. Stop ends the loop
// after the point being solved.
//
// An asynchronous exploring object is started per point with its Solve and
// the controller returns to the window's loop: the object's requests run
// through AsyncRequests (the main program solving without blocking, the
// runner Atelpump for mesh, load, save and integrals), polled by the
// window's timer (OnTimer), and each success is answered with the object's
// completion call; the object's Done collects the point and starts the next.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "study/ak/messenger.h"
#include "study/atelion/async_requests.h"
#include "study/atelion/exploring_object.h"
#include "study/atelion/iterator_manager.h"
#include "study/atelion/point_slots.h"
#include "study/atelion/session_doc.h"
#include "study/atelion/study_window.h"

namespace Atelion {

// Creates the exploring object of a library's base name (ProgID "ExpObj."
// + name); raises ObjectError when it cannot.
using ObjectFactory = std::function<std::shared_ptr<ExploringObject>(const std::string& dllName)>;
// Closes a problem (`problem` true) or model document of the main program
// by name, without saving; false when it cannot.
using CloseDocumentFn = std::function<bool(bool problem, const std::string& name)>;

class StudyController {
  public:
    StudyController(ObjectFactory objects, IteratorFactory iterators);
    ~StudyController();

    void SetWindow(StudyWindow* window);
    void SetCloseDocument(CloseDocumentFn close) { m_closeDocument = std::move(close); }

    SessionDoc& Doc() { return m_doc; }
    IteratorManager& Iterators() { return m_iterators; }
    std::shared_ptr<AK::Messenger> Messenger() const { return m_messenger; }
    std::shared_ptr<ExploringObject> ExpObj() const { return m_expObj; }
    // The bound object as an asynchronous one; null for a synchronous one.
    std::shared_ptr<AsynchronousObject> Async() const { return m_async; }
    AsyncRequests& Requests() { return *m_requests; }
    bool Solving() const { return m_solving; }
    int State() const { return m_state; }

    // Sessions. Each shows its own messages and leaves no session open
    // after a failed load or bind.
    void RunFile(const std::string& path);
    void NewSession2(const std::string& name);
    void OpenSession2(const std::string& path);
    bool SaveSession();
    bool SaveSessionAs();
    // The Exit button and the window's close box: asks the unsaved-session
    // question; true when the program may end (the window is closed then).
    bool ExitSession();
    // The show/hide button (change true) and the session's binding: the
    // object shows or hides its main program, and the button's caption says
    // what is then on the screen. A refusal of the object (its main program
    // is the user's own, which it does not hide) is shown to the user on a
    // click and leaves the caption as the screen is.
    void ToggleCV(bool change);
    void CountExpObjs();
    // Registers the exploring-object library at `path` (ProgID "ExpObj." +
    // its base name without ".so"): runs `regsvr` on it with a time limit
    // unless `debug`, checks its exit status, creates and initialises the
    // object and writes its catalogue entry. True when the entry was
    // written; every failure is shown.
    // `parallel` marks an object whose points may be solved side by side;
    // so does the class's own registration (its value "Parallel").
    bool RegisterNew(const std::string& path, const std::string& regsvr, bool debug,
                     bool parallel = false);
    // A command this build lacks says so and changes nothing.
    void NotAvailable(const std::string& what);

    // Pages (tab 0, tab 1) applied to the session. ApplyParameters answers
    // false when the user declines the erase question (the results stay,
    // the page shows the session's values again).
    void ChangeTab(int tabLeft);
    bool ApplyParameters(bool showMessages);
    bool ApplyVariables(bool showMessages);
    bool ValidateFrom(int i, bool showMessages);
    bool ValidateTo(int i, bool showMessages);
    bool ValidateStep(int i, bool showMessages);
    bool ValidateVarType(int i, bool showMessages);
    void ChangeVarType(int i);
    void CustomClick(int i);
    void SwapVarParams();

    // Solving.
    void Solve();
    // Solves the points of these 1-based numbers (sweep order) again in this
    // process and puts their results in place: a point that succeeds loses
    // its failure mark, one that fails again keeps or gets it. An
    // asynchronous object takes them one after another through its requests
    // while the window stays live.
    void SolveAgain(const std::vector<std::int32_t>& numbers);
    void StopPressed();
    void OnState(const std::string& text, bool& cancel);
    void OnError(std::int32_t& number, const std::string& text, bool& cancel);
    // The asynchronous object's events: its point is done, and its
    // requests (an empty name stands for the object's Name).
    void OnDone();
    void OnAsyncSolve(const std::string& name);
    void OnAsyncRunner(int code, const std::string& name);
    void OnAsyncIntegral(const std::vector<std::int32_t>& list, const std::string& name);
    // A tick of the window's 100 ms timer.
    void OnTimer();
    // The runner program (Atelpump) by path, and how the main program's
    // non-blocking solve starts (by default through the automation client).
    void SetRunner(std::string path) { m_requests->SetRunner(std::move(path)); }
    void SetMainSolve(StartMainSolveFn start);
    // At the program's start: deletes the runner reports ("Async") that
    // earlier runs left, unless another instance of the program runs.
    static void ClearStaleRunReports(bool otherInstanceRunning);

    // Points at once: 1 solves point by point in this process; more solve
    // that many points side by side in worker slots (`pointSolver`, the
    // Atelpoint program, run as `--slot FOLDER --channel 3`; point_slots.h)
    // for an exploring object registered as "Parallel". Never more slots
    // run than the processors this process may use (UsableProcessors: its
    // affinity and CPU quota) and than the sweep has points; with one
    // processor the points are solved in this process. Opening a session
    // starts none: the first sweep that needs them starts them (each loads
    // one private copy of the object and starts one Calvex), and they are
    // kept from sweep to sweep while the session stays open with the same
    // object; they end with the session. A slot ends after a failed point and a
    // fresh one takes its place. Points are handed out and appended in
    // sweep order; the study waits for its slots without a clock, woken by
    // their messages (and by the window's events). Stop ends every slot
    // (SIGTERM, SIGKILL after 5 s) and keeps what was appended; a critical
    // failure stops handing out points. The setting is the user's
    // ("Settings", "PointsAtOnce"), by default UsableProcessors().
    int PointsAtOnce() const { return m_pointsAtOnce; }
    void SetPointsAtOnce(int n, bool remember = false);
    void SetPointSolver(std::string path) { m_pointSolver = std::move(path); }
    // Called after each appended point of a solve, in this process or in
    // slots (tests stop there; the benchmark times the points).
    std::function<void()> onPointAppended;
    // The worker slots' processes that run now, and a wait (without a
    // window) until each has said whether its object is ready. Ready slots
    // count.
    std::vector<pid_t> SlotProcesses() const { return m_slots.Processes(); }
    int WaitForSlots();
    // Starts the slots a sweep of this session may use (as many as
    // allowed), without waiting: for a caller that wants them ready before
    // the sweep (a benchmark timing the points alone); the sweep starts
    // them itself otherwise. The slots that run.
    int StartSlotsForSweep();

    // The status line while point n is solved: "Solving n problem."
    static std::string SolvingText(std::int32_t n);

  private:
    class Events;
    bool Bind(const std::string& name, std::string* creationError);
    // A loaded and bound session shown on its pages and applied, then its
    // results page.
    void ShowOpenedSession();
    void CloseSession();
    bool UnsavedQuestion();
    bool WriteSession(const std::string& path);
    void ShowSolving();
    void UpdateStopped();
    void ResumeValues();
    void SolveInProcesses();
    // Whether this session's points are solved in worker slots, and with
    // which object.
    bool SlotsWanted(SlotObject* object) const;
    // The most slots that may run: the setting, bounded by the processors.
    int SlotsAllowed() const;
    void WaitForSlotMessages();
    void ReleaseObject();
    std::string AsyncName(const std::string& name);
    void AsyncNext();
    void AsyncCompleted(int code, const std::vector<double>& values);
    void AppendFailedPoint(const std::string& text);
    // The stored point of a 1-based number (sweep order), or null; and the
    // inputs that solve it: the session's parameters with its values.
    std::shared_ptr<AK::ResultPoint> StoredPoint(std::int32_t number) const;
    std::shared_ptr<AK::Parameters> PointInputs(const AK::ResultPoint& stored) const;
    // The result of a point solved again, or its failure, put in place.
    void PutAgain(std::int32_t number, AK::ResultPoint& stored, const AK::ResultPoint* fresh,
                  const std::string& failure);
    void MakeRequests(StartMainSolveFn start);
    void AppendPlanned(const IteratorManager::PlannedPoint& planned, bool solved,
                       const std::vector<double>& values, const std::string& text);
    bool Declined(bool showMessages);
    bool FailValidation(int tab, int g, StudyWindow::Field field, const std::string& message,
                        bool show);

    ObjectFactory m_objects;
    IteratorManager m_iterators;
    SessionDoc m_doc;
    std::shared_ptr<AK::Messenger> m_messenger;
    std::shared_ptr<Events> m_events;
    std::shared_ptr<ExploringObject> m_expObj;
    std::shared_ptr<AsynchronousObject> m_async;
    std::unique_ptr<AsyncRequests> m_requests;
    // Points an asynchronous object solves again, in turn; the first is in
    // hand. Empty while it solves the sweep.
    std::vector<std::int32_t> m_again;
    StudyWindow* m_window = nullptr;
    CloseDocumentFn m_closeDocument;
    int m_pointsAtOnce = 1;
    std::string m_pointSolver;
    PointSlots m_slots;
    int m_state = 0;
    bool m_solving = false;
    bool m_tabFree = true;
};

}  // namespace Atelion
