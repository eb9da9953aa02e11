/*
 * Runs one study at a time: binds the object the session names, takes the typed pages into the
 * document, solves the points and stores them in order, with a window that may be absent. Solve
 * picks one of three paths: worker slots, an asynchronous object driven by requests and events, or
 * a plain loop. They share m_doc, m_iterators, m_solving and m_state, where -1 asks the loops to
 * stop. Reports from the object come back through Events while a call into it is still running and
 * may release it, so the solving calls hold their own reference and check the state again
 * afterwards.
 */
#include "study/atelion/study_controller.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/forms/number_text.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "study/ak/ak_types.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/catalogue.h"
#include "study/atelion/point_files.h"
#include "study/atelion/process.h"
#include "study/atelion/study_registry.h"
#include "study/atelion/usable_processors.h"

namespace Atelion {

namespace {

int ControllerBox(const std::string& text, unsigned style) { return ShowMessageBox(text, style); }

Profile ControllerProfile() { return Profile("Norvelle", "CVAtelion"); }

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

// Passes the object's reports on to the controller. The pointer does not own, so the controller
// must outlive the calls made through it. The numbers 2, 3 and 4 given to OnAsyncRunner are the
// codes AsyncCompleted turns into Meshed, Loaded and Saved, so the two places must change
// together.
class StudyController::Events : public AK::MessengerEvents {
  public:
    explicit Events(StudyController* owner) : m_owner(owner) {}
    void State(const std::string& text, bool& cancel) override { m_owner->OnState(text, cancel); }
    void Error(std::int32_t& number, const std::string& text, bool& cancel) override {
        m_owner->OnError(number, text, cancel);
    }
    void Done() override { m_owner->OnDone(); }
    void AsyncSolve(const std::string& name) override { m_owner->OnAsyncSolve(name); }
    void AsyncBuildMesh(const std::string& name) override { m_owner->OnAsyncRunner(2, name); }
    void AsyncLoadModel(const std::string& name) override { m_owner->OnAsyncRunner(3, name); }
    void AsyncSaveModel(const std::string& name) override { m_owner->OnAsyncRunner(4, name); }
    void AsyncIntegral(const std::vector<std::int32_t>& list, const std::string& name) override {
        m_owner->OnAsyncIntegral(list, name);
    }

  private:
    StudyController* m_owner;
};

// The messenger and its listener are connected before an object can be bound, because Bind hands
// the messenger to Init and reports may already come from there. MakeRequests runs here while
// m_requests is still null, so it finds no runner to carry over.
StudyController::StudyController(ObjectFactory objects, IteratorFactory iterators)
    : m_objects(std::move(objects)), m_iterators(std::move(iterators)) {
    m_messenger = std::make_shared<AK::Messenger>();
    m_events = std::make_shared<Events>(this);
    m_messenger->Connect(m_events);
    MakeRequests(AutomationMainSolve());
    // By default as many points as this process may keep processors busy
    // with (its affinity and CPU quota, not the machine's count).
    m_pointsAtOnce = std::max(
        1, ControllerProfile().GetProfileInt("Settings", "PointsAtOnce", UsableProcessors()));
}

void StudyController::SetPointsAtOnce(int n, bool remember) {
    m_pointsAtOnce = std::max(1, n);
    // The slots follow at the next sweep (or session).
    if (remember) ControllerProfile().WriteProfileInt("Settings", "PointsAtOnce", m_pointsAtOnce);
}

// The window pointer goes first, so a hook or report raised by the steps below finds no window to
// draw on. Requests are let go before the object they belong to, and the document is emptied last.
StudyController::~StudyController() {
    m_window = nullptr;
    m_requests->Abandon();
    ReleaseObject();
    m_doc.Delete();
}

// Builds the request handler with hooks that lead back into this controller. The hooks capture
// this, so the handler must not outlive the controller; it is owned by m_requests. Each hook that
// touches the window tests it first, because the window can be set late or taken away.
void StudyController::MakeRequests(StartMainSolveFn start) {
    AsyncRequests::Hooks hooks;
    hooks.allowed = [this] { return m_doc.IsOpen(); };
    hooks.askBusy = [](const std::string& deal) {
        return ControllerBox(Text(554) + deal + Text(555), MB_YESNOCANCEL | MB_ICONQUESTION);
    };
    hooks.timer = [this](bool on) {
        if (m_window) m_window->EnableTimer(on);
    };
    hooks.progress = [this](const std::string& text) {
        if (m_window)
            m_window->SetStatus(SolvingText(m_doc.ResValues->AllCount() + 1) + " - " + text);
    };
    // With a request failing during a sweep, AppendFailedPoint stores the point and AsyncNext
    // starts the following one. When the failed point was the last of a list solved again,
    // AppendFailedPoint has already called UpdateStopped, and AsyncNext then does nothing because
    // m_solving is false. Outside an asynchronous solve the text is shown in a box and the window
    // returns to its idle state.
    hooks.failed = [this](const std::string& message) {
        // The point whose request failed is kept as failed with the reason,
        // which its row shows when clicked and the session file keeps, and
        // the sweep goes on with the next point (the object starts it
        // afresh). No box stops the sweep at each failed point.
        if (m_solving && m_async && m_doc.IsOpen()) {
            AppendFailedPoint(message);
            AsyncNext();
            return;
        }
        ControllerBox(message, MB_OK);
        UpdateStopped();
    };
    hooks.stopped = [this] { UpdateStopped(); };
    hooks.completed = [this](int code, const std::vector<double>& values) {
        AsyncCompleted(code, values);
    };
    // The runner's name lives in the handler that is about to be replaced, so it is read out first
    // and put into the new one; without this a change of the main solve function would lose it.
    std::string runner;
    if (m_requests) runner = m_requests->Runner();
    m_requests = std::make_unique<AsyncRequests>(std::move(hooks), std::move(start));
    m_requests->SetRunner(runner);
}

// The running request is abandoned before its handler is replaced, since MakeRequests destroys the
// old handler when it assigns the new one.
void StudyController::SetMainSolve(StartMainSolveFn start) {
    m_requests->Abandon();
    MakeRequests(std::move(start));
}

// The reports under "Async" are shared by the running instances of the program, so the tree is
// deleted only when the caller knows that no other one is running.
void StudyController::ClearStaleRunReports(bool otherInstanceRunning) {
    if (!otherInstanceRunning) DeleteRegTree("Async");
}

// Drops the controller's references and ends the slots. It can be reached from OnError while the
// object is inside Init or GetResult; the object then lives on through the local reference of the
// caller, and that caller finds m_expObj null when the call returns.
void StudyController::ReleaseObject() {
    m_async.reset();
    m_expObj.reset();
    // The slots hold copies of this object: they end with it.
    m_slots.Close();
}

void StudyController::SetWindow(StudyWindow* window) { m_window = window; }

// The text carries the number of the point being solved. OnState recognises a solving status by
// comparing with this text, so both must be built here.
std::string StudyController::SolvingText(std::int32_t n) {
    return Text(157) + " " + std::to_string(n) + Text(158);
}

// ---- sessions ----

bool StudyController::Bind(const std::string& name, std::string* creationError) {
    // Binding starts from nothing: the old object, its asynchronous side and the slots are gone
    // before the factory is asked for the new one. A null object is treated like a failed creation
    // by throwing, so both end in the handler below.
    ReleaseObject();
    try {
        m_expObj = m_objects ? m_objects(name) : nullptr;
        if (!m_expObj) throw ObjectError("");
        // Init may report a critical error, and OnError then calls ReleaseObject, which resets
        // m_expObj in the middle of the call. This second reference keeps the object alive until
        // Init has returned.
        auto keep = m_expObj;
        keep->Init(m_messenger);
    } catch (const std::exception& e) {
        ReleaseObject();
        if (creationError) *creationError = e.what();
        return false;
    }
    // The answer is true although no object is bound, because the user has already been told of
    // the critical error. Callers therefore test m_expObj as well as the answer, and can close
    // quietly instead of showing a second message.
    if (!m_expObj) return true;  // released by a critical error during Init
    // Sets the button's caption from the object's present visibility. A failure to tell it is no
    // reason to refuse the binding, so the exception is dropped.
    try {
        ToggleCV(false);
    } catch (const std::exception&) {
    }
    // Whether m_async is set decides later how Solve, SolveAgain and StopPressed work. An object
    // that gives no asynchronous side, or throws when asked, is solved by direct calls.
    try {
        m_async = m_expObj ? m_expObj->Asynchronous() : nullptr;
    } catch (const std::exception&) {
        m_async.reset();
    }
    return true;
}

// Empties the document and the iterators but leaves the object bound. Callers go on with
// ReleaseObject, or with Bind, which releases the old object itself.
void StudyController::CloseSession() {
    m_requests->Abandon();
    m_doc.Delete();
    m_iterators.Clear();
}

// True means the caller may go on and drop the session. No gives true without saving; Cancel gives
// false; Yes gives the result of the save, so a failed write or a cancelled file choice keeps the
// session open.
bool StudyController::UnsavedQuestion() {
    if (m_doc.Saved || !m_doc.IsOpen()) return true;
    const int answer = ControllerBox(Text(560), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == kIdCancel) return false;
    // Yes decided the save: the session's own file is written without the
    // question whether to overwrite it.
    if (answer == kIdYes)
        return m_doc.FNSession().empty() ? SaveSessionAs() : WriteSession(m_doc.FNSession());
    return true;
}

// Opens the session file at the path in four steps that each depend on the one before: the file
// exists, it loads, its object can be bound, and the object agrees with what was loaded. Unlike
// OpenSession2, an object released by a critical error during Init is reported here as a failed
// binding.
void StudyController::RunFile(const std::string& path) {
    if (m_window) m_window->SelectTab(3);
    // The session is closed and the object released before the box appears, so whatever runs while
    // the box is open finds neither of them half set up.
    const auto fail = [&](const std::string& message) {
        CloseSession();
        ReleaseObject();
        if (m_window) {
            m_window->SelectTab(3);
            m_window->SetBusyPointer(false);
        }
        ControllerBox(message, MB_OK | MB_ICONEXCLAMATION);
        if (m_window) m_window->ViewUpdate();
        CountExpObjs();
    };
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        fail(Text(523) + Quoted(path) + Text(524));
        return;
    }
    std::string err;
    if (!m_doc.Load(path, err)) {
        fail(err);
        return;
    }
    if (!Bind(m_doc.DLLName, nullptr) || !m_expObj) {
        fail(Text(525) + Quoted(m_doc.DLLName) + Text(526));
        return;
    }
    if (!m_doc.Check(m_expObj, err)) {
        fail(Text(527) + err);
        return;
    }
    ShowOpenedSession();
    if (m_window) m_window->SetBusyPointer(false);
}

// Shared end of both ways to open a file; the document must be loaded, bound and checked before it
// is called. The iterators are tied to the document before the page that shows them is filled.
void StudyController::ShowOpenedSession() {
    m_iterators.Init(&m_doc, m_window);
    if (m_window) m_window->ViewUpdate();
    // The iteration-type boxes list the iterators and show the session's
    // own: the pages are then applied as the file left them, which changes
    // nothing and asks nothing.
    m_iterators.UpdateIterators(-1);
    CountExpObjs();
    // The parameters page decides how many inputs vary, so it is applied before the variables
    // page. If either is refused, its own message has already selected the page with the fault,
    // and the results page is not chosen.
    if (ApplyParameters(true) && ApplyVariables(true) && m_window) m_window->SelectTab(2);
}

// Makes a fresh session for the named object. The free session number is set before binding, and
// Init of the document comes last because it needs the bound object. Each failure on the way
// closes the session again, so no open document is left without its object.
void StudyController::NewSession2(const std::string& name) {
    if (name.empty() || !UnsavedQuestion()) return;
    CloseSession();
    Register sessions;
    sessions.LoadSessions();
    m_doc.SetSession(sessions.GetFreeSessionNumber());
    std::string error;
    if (!Bind(name, &error)) {
        CloseSession();
        ControllerBox(Text(561) + Quoted(name) + Text(562), MB_OK | MB_ICONEXCLAMATION);
        if (m_window) m_window->ViewUpdate();
        return;
    }
    // A critical error during Init released the object and was already shown by OnError, so the
    // session is closed without another box.
    if (!m_expObj) {
        CloseSession();
        if (m_window) m_window->ViewUpdate();
        return;
    }
    std::string err;
    if (!m_doc.Init(name, m_expObj, err)) {
        CloseSession();
        ReleaseObject();
        ControllerBox(err, MB_OK | MB_ICONEXCLAMATION);
        if (m_window) m_window->ViewUpdate();
        return;
    }
    m_iterators.Init(&m_doc, m_window);
    if (m_window) {
        m_window->ViewUpdate();
        m_window->SelectTab(0);
    }
}

// The question about unsaved results comes before anything is closed: with Cancel, or a save that
// fails, the present session stays as it is. After that the old session is gone even if the new
// file cannot be loaded.
void StudyController::OpenSession2(const std::string& path) {
    if (path.empty() || !UnsavedQuestion()) return;
    CloseSession();
    const auto fail = [&](const std::string& message) {
        CloseSession();
        ReleaseObject();
        if (m_window) m_window->SetBusyPointer(false);
        ControllerBox(message, MB_OK | MB_ICONEXCLAMATION);
        if (m_window) m_window->ViewUpdate();
        CountExpObjs();
    };
    if (m_window) m_window->SetBusyPointer(true);
    std::string err;
    if (!m_doc.Load(path, err)) {
        fail(Text(563) + err);
        return;
    }
    if (!Bind(m_doc.DLLName, nullptr)) {
        fail(Text(525) + Quoted(m_doc.DLLName) + Text(526));
        return;
    }
    // Here the object was released by a critical error the user has already seen. The loaded
    // document is closed again, and no second message follows.
    if (!m_expObj) {
        CloseSession();
        if (m_window) m_window->SetBusyPointer(false);
        return;
    }
    if (!m_doc.Check(m_expObj, err)) {
        fail(Text(527) + err);
        return;
    }
    ShowOpenedSession();
    if (m_window) m_window->SetBusyPointer(false);
}

// The question about overwriting is asked when there are changes and the file is already there.
// Yes writes to the same file, No leads to the choice of another name, and Cancel writes nothing.
// A session without a file name goes straight to that choice.
bool StudyController::SaveSession() {
    if (!m_doc.IsOpen()) return false;
    if (m_doc.FNSession().empty()) return SaveSessionAs();
    std::error_code ec;
    if (!m_doc.Saved && std::filesystem::exists(m_doc.FNSession(), ec)) {
        const int answer = ControllerBox(Text(565) + Quoted(m_doc.FNSession()) + Text(566),
                                         MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == kIdNo) return SaveSessionAs();
        if (answer == kIdCancel) return false;
    }
    return WriteSession(m_doc.FNSession());
}

bool StudyController::SaveSessionAs() {
    if (!m_doc.IsOpen() || !m_window) return false;
    const std::string chosen = m_window->AskSavePath(m_doc.FNSession());
    if (chosen.empty()) return false;
    std::error_code ec;
    // The name is made absolute and its dots are resolved, so it still points to the same file if
    // the working directory changes: "a/../b" in folder /w becomes /w/b.
    const std::string path = std::filesystem::absolute(chosen, ec).lexically_normal().string();
    const std::string before = m_doc.FNSession();
    const std::int16_t beforeNumber = m_doc.Session();
    const bool beforeSaved = m_doc.Saved;
    const bool written = WriteSession(path);
    // A failed save may already have put the new name into the document. Name, number and saved
    // flag are then put back, so the next Save goes to the former file and the unsaved question
    // still knows the truth.
    if (!written && m_doc.FNSession() != before) {
        m_doc.SetFNSession(before);
        m_doc.SetSession(beforeNumber);
        m_doc.Saved = beforeSaved;
    }
    m_window->ViewUpdateCaption();
    return written;
}

// Values typed on the open page reach the document only when the page is applied, so that is done
// before writing. It is done without messages and its answer is not looked at: a value that cannot
// be used does not keep the rest from being saved. The iterators store their settings into the
// document next, and the file is written last.
bool StudyController::WriteSession(const std::string& path) {
    if (m_window) {
        if (m_window->CurrentTab() == 0) ApplyParameters(false);
        if (m_window->CurrentTab() == 1) ApplyVariables(false);
        m_window->SetBusyPointer(true);
    }
    m_iterators.Save();
    std::string err;
    const bool written = m_doc.Save(path, err);
    if (!written) ControllerBox(Text(564) + err, MB_OK);
    if (m_window) m_window->SetBusyPointer(false);
    return written;
}

// Refused while a solve runs, since the solving loops still use the document and the object; the
// user has to stop first. The window is closed last, after both are gone.
bool StudyController::ExitSession() {
    if (m_solving) return false;
    if (!UnsavedQuestion()) return false;
    CloseSession();
    ReleaseObject();
    if (m_window) m_window->CloseWindow();
    return true;
}

// With `change` false the present visibility is only set again and shown on the button; with true
// it is switched. The first call of Visible is outside the handlers, so a caller must be ready for
// an exception, as Bind is.
void StudyController::ToggleCV(bool change) {
    if (!m_expObj) return;
    bool v = m_expObj->Visible();
    if (change) v = !v;
    // An object may refuse (it does not hide a main program the user owns):
    // the button then says what is on the screen, and a click hears why.
    std::string refused;
    try {
        m_expObj->SetVisible(v);
    } catch (const std::exception& e) {
        // The object's own words, without the member's name the bridge puts
        // before them.
        refused = e.what();
        // The prefix "Visible: " is 9 characters long, counting the colon and the space, and it is
        // removed only where the text starts with it.
        if (refused.rfind("Visible: ", 0) == 0) refused.erase(0, 9);
    }
    if (!refused.empty()) {
        try {
            v = m_expObj->Visible();
        } catch (const std::exception&) {
            v = !v;
        }
    }
    if (m_window) m_window->SetCalvoraCaption(Text(v ? 116 : 115));
    if (!refused.empty() && change) ControllerBox(refused, MB_OK | MB_ICONINFORMATION);
}

// New and Open make sense only with at least one registered object, so the buttons follow the
// count read afresh from the registry.
void StudyController::CountExpObjs() {
    Register objects;
    objects.LoadExpObjs();
    if (m_window) m_window->EnableNewOpen(objects.Count() > 0);
}

// Registers an object library: lets go of the session's object, runs the registration tool unless
// `debug` is set, creates the object once to prove that it works and to read its author and
// sketch, binds the session's object again and saves the entry. The entry is saved last, so an
// object that cannot be created or initialised is not listed.
bool StudyController::RegisterNew(const std::string& chosen, const std::string& regsvr, bool debug,
                                  bool parallel) {
    std::error_code ec;
    const std::string path = std::filesystem::absolute(chosen, ec).lexically_normal().string();
    // The object's name is the file name without its ending: "/lib/beam.so" gives "beam". A file
    // called just ".so" keeps its name, because the length test prevents an empty one.
    std::string name = std::filesystem::path(path).filename().string();
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
        name.resize(name.size() - 3);
    // The session's object lets go of its library while it is registered
    // again.
    ReleaseObject();
    if (m_window) m_window->SetBusyPointer(true);
    RegItem entry;
    entry.SetIsExpObj(true);
    entry.ExpObj = name;
    entry.Parallel = parallel;
    // Holds the text for the step now under way. It is changed once the object has been created,
    // so a failure in Init is told apart from a failure to register or create.
    std::string context = Text(567) + "ExpObj." + name + Text(568);
    // The document keeps its own pointer to the object, so after binding again it must be given
    // the new one; otherwise it would go on with the object released above.
    const auto rebind = [&] {
        if (m_doc.IsOpen()) {
            Bind(m_doc.DLLName, nullptr);
            m_doc.ExpObj = m_expObj;
        }
    };
    // The session's object is bound again before the box is shown, so the open session is usable
    // as soon as the user has read why the registration failed. It returns false so that callers
    // can return its answer directly.
    const auto failure = [&](const std::string& why) {
        rebind();
        entry.Delete();
        if (m_window) m_window->SetBusyPointer(false);
        ControllerBox(Text(572) + Quoted(path) + Text(573) + why, MB_OK | MB_ICONEXCLAMATION);
        CountExpObjs();
        return false;
    };
    if (!debug) {
        // A registration tool that hangs must not hang the program.
        int code = 0;
        if (!RunAndWait({regsvr, "/s", path}, 60000, &code) || code != 0)
            return failure(context + " (" + regsvr + " exit code " + std::to_string(code) + ")");
    }
    std::shared_ptr<ExploringObject> temporary;
    try {
        temporary = m_objects ? m_objects(name) : nullptr;
        if (!temporary) throw ObjectError("");
        context = Text(569);
        temporary->Init(m_messenger);
        entry.FName = path;
        entry.Author = temporary->Author();
        entry.Sketch = temporary->Sketch();
    } catch (const std::exception&) {
        return failure(context);
    }
    // The trial object is let go before the session's own object is bound, so the two do not exist
    // side by side.
    temporary.reset();
    rebind();
    if (m_doc.IsOpen() && !m_expObj) {
        if (m_window) m_window->SetBusyPointer(false);
        return false;
    }
    if (m_window) m_window->SetBusyPointer(false);
    // The class's own registration may say its points can be solved side by
    // side; the user's choice can only add to that.
    entry.Parallel = parallel || RegisteredClassParallel("ExpObj." + name);
    if (!entry.Save()) {
        entry.Delete();
        ControllerBox(Text(570) + Quoted(name) + Text(571), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    CountExpObjs();
    return true;
}

void StudyController::NotAvailable(const std::string& what) {
    ControllerBox(what + ": " + Text(585) + ".", MB_OK | MB_ICONINFORMATION);
}

// ---- pages ----

void StudyController::ChangeTab(int tabLeft) {
    // Selecting a page or filling it from here can report another page change. m_tabFree turns
    // such nested calls away until this one is finished. The pages are 0 for parameters, 1 for
    // variables, 2 for results and 3 for the start page.
    if (!m_tabFree || !m_window) return;
    m_tabFree = false;
    const int selected = m_window->CurrentTab();
    if (tabLeft == 0) {
        ApplyParameters(selected == 1 || selected == 2);
    } else if (tabLeft == 1) {
        ApplyVariables(selected == 2);
    } else if (tabLeft == 3) {
        if (!m_doc.IsOpen()) {
            m_window->SelectTab(3);
            ControllerBox(Text(528), MB_OK | MB_ICONEXCLAMATION);
        } else if (selected == 1 || selected == 2) {
            m_window->ViewUpdateFix();
            ApplyParameters(true);
        }
    }
    // Going from page 0 or 3 straight to the results jumps over the variables page. It is filled
    // and applied here as if it had been visited, because the change of parameters may have given
    // the study other varied inputs.
    if ((tabLeft == 0 || tabLeft == 3) && m_window->CurrentTab() == 2 && m_doc.IsOpen()) {
        m_window->ViewUpdateVar();
        m_iterators.Init(&m_doc, m_window);
        m_iterators.UpdateIterators(-1);
        ApplyVariables(true);
    }
    // The page is asked for again because a refused value, or the lack of an open session, may
    // have sent the user back. The page filled is the one now in front, and nothing is filled if
    // that is the page just left.
    const int now = m_window->CurrentTab();
    if (now != tabLeft && m_doc.IsOpen()) {
        if (now == 0)
            m_window->ViewUpdateFix();
        else if (now == 1) {
            m_window->ViewUpdateVar();
            m_iterators.Init(&m_doc, m_window);
            m_iterators.UpdateIterators(-1);
        } else if (now == 2) {
            m_window->ViewUpdateRes();
        }
    }
    m_window->ViewUpdateCaption();
    m_tabFree = true;
}

// Takes the parameters page into the document in three steps: each row's value and mark, then the
// object's check of the fixed inputs, then the choice of the varied ones. A change that would cost
// existing results is first put to the user through Change, and a refusal ends the method at once.
// The Vary entries are set only when the earlier steps found nothing wrong.
bool StudyController::ApplyParameters(bool showMessages) {
    if (!m_window || !m_doc.IsOpen()) return true;
    bool ok = true;
    std::string message;
    AK::Parameters fixed;
    int variableRows = 0;
    std::shared_ptr<AK::FixParameter> upper, lower;
    for (int row = 0; row < m_window->ParameterRows(); ++row) {
        const auto p = m_doc.AllParams->Item(m_window->ParameterDescription(row));
        if (!p) continue;
        const bool marked = m_window->ParameterMarkedVariable(row);
        const auto number = Forms::ParseUserNumber(m_window->ParameterValueText(row));
        if (number) {
            if (*number != p->Value) {
                // A change of a varied input's value is no change of the
                // study: the sweep sets it anyway.
                if (!marked && !m_doc.Change()) return Declined(showMessages);
                p->Value = *number;
            }
        } else {
            message = Text(529);
            ok = false;
        }
        if (!marked) {
            if (p->IsVariable) {
                if (!m_doc.Change()) return Declined(showMessages);
                p->IsVariable = false;
            }
            // The object checks copies, so nothing it does to the list reaches the document. An
            // entry the list refuses to add is left out of the check.
            auto clone = p->Clone();
            clone->IsVariable = false;
            try {
                fixed.Add(clone);
            } catch (const AK::Error&) {
            }
        } else {
            if (!p->IsVariable) {
                if (!m_doc.Change()) return Declined(showMessages);
                p->IsVariable = true;
            }
            // The first two marked rows are remembered by their place on the page; a third is only
            // counted, which is enough to refuse the study below.
            ++variableRows;
            if (variableRows == 1)
                upper = p;
            else if (variableRows == 2)
                lower = p;
        }
    }
    if (ok && m_expObj) {
        std::string why;
        bool valid = false;
        try {
            valid = m_expObj->Validate(fixed, why);
        } catch (const std::exception& e) {
            why = e.what();
        }
        if (!valid) {
            message = Text(530) + why;
            ok = false;
        }
    }
    if (ok) {
        if (variableRows == 0) {
            m_doc.SetVary(0, nullptr);
            m_doc.SetVary(1, nullptr);
            m_doc.VaryCount = 0;
        } else if (variableRows == 1) {
            m_doc.SetVary(0, m_doc.InitVariable(*upper));
            m_doc.SetVary(1, nullptr);
            m_doc.VaryCount = 1;
        } else if (variableRows == 2) {
            // A postprocess input goes second and a geometry input goes first. With a load above
            // and a geometry input below, the lower row becomes the first parameter; with geometry
            // above a load the upper one does. If neither is of these kinds, the lower row comes
            // first; if both are geometry, the upper one.
            const bool upperFirst =
                !upper->IsPostprocess() && (lower->IsPostprocess() || upper->IsGeometry());
            const auto& first = upperFirst ? upper : lower;
            const auto& second = upperFirst ? lower : upper;
            // Both variables are built before either is stored, so the second call still finds the
            // document's earlier pair in place.
            auto v0 = m_doc.InitVariable(*first);
            auto v1 = m_doc.InitVariable(*second);
            m_doc.SetVary(0, v0);
            m_doc.SetVary(1, v1);
            m_doc.VaryCount = 2;
        } else {
            ok = false;
            message = Text(531);
        }
    }
    if (!ok && showMessages) {
        m_window->SelectTab(0);
        ControllerBox(message, MB_OK | MB_ICONEXCLAMATION);
    }
    return ok;
}

bool StudyController::Declined(bool showMessages) {
    // The user kept the results: the page shows the session's values again
    // and stays open.
    if (m_window) {
        m_window->ViewUpdateFix();
        if (showMessages) m_window->SelectTab(0);
    }
    return false;
}

// Always answers false, so a check can return it directly. With `show` false the page and the
// focus are left alone, which the silent apply before a save relies on.
bool StudyController::FailValidation(int tab, int g, StudyWindow::Field field,
                                     const std::string& message, bool show) {
    if (show && m_window) {
        m_window->SelectTab(tab);
        m_window->FocusField(g, field);
        ControllerBox(message, MB_OK | MB_ICONEXCLAMATION);
    }
    return false;
}

// Checks the typed start of the range and hands it to the iterators only when it is good. A lower
// limit that is no number, such as an empty box, sets no limit. The start may equal the limit. The
// caller must have made sure that there is a window.
bool StudyController::ValidateFrom(int i, bool showMessages) {
    const auto typed = Forms::ParseUserNumber(m_window->FromText(i));
    if (!typed) return FailValidation(1, i, StudyWindow::Field::From, Text(533), showMessages);
    const auto min = Forms::ParseUserNumber(m_window->MinText(i));
    if (min && *min > *typed)
        return FailValidation(1, i, StudyWindow::Field::From, Text(534) + m_window->MinText(i),
                              showMessages);
    m_iterators.ChangeFrom(i);
    return true;
}

bool StudyController::ValidateTo(int i, bool showMessages) {
    const auto typed = Forms::ParseUserNumber(m_window->ToText(i));
    if (!typed) return FailValidation(1, i, StudyWindow::Field::To, Text(533), showMessages);
    const auto max = Forms::ParseUserNumber(m_window->MaxText(i));
    if (max && *max < *typed)
        return FailValidation(1, i, StudyWindow::Field::To, Text(535) + m_window->MaxText(i),
                              showMessages);
    m_iterators.ChangeTo(i);
    return true;
}

bool StudyController::ValidateStep(int i, bool showMessages) {
    const auto typed = Forms::ParseUserNumber(m_window->StepText(i));
    if (!typed) return FailValidation(1, i, StudyWindow::Field::Step, Text(533), showMessages);
    // A step that is not positive would never reach the end of the range;
    // only iterators that use the step box are held to it.
    const auto vary = m_doc.Vary(i);
    if (*typed <= 0 && vary && vary->VarType == "Linear")
        return FailValidation(1, i, StudyWindow::Field::Step, Text(580), showMessages);
    m_iterators.ChangeStep(i);
    return true;
}

// A negative index stands for no single row: the iterator lists are just refreshed. Otherwise the
// type is tried, and a name the iterators do not accept is refused with the focus on its box.
bool StudyController::ValidateVarType(int i, bool showMessages) {
    if (i < 0) {
        m_iterators.UpdateIterators(-1);
        return true;
    }
    const std::string type = m_window->TypeText(i);
    if (m_iterators.ChangeType(type, i)) return true;
    return FailValidation(1, i, StudyWindow::Field::Type, Text(536) + "'" + type, showMessages);
}

// With messages the first wrong field ends the check, so the user sees one box and the focus stays
// on that field. Without messages each row is taken as far as possible and the answer tells
// whether everything was accepted.
bool StudyController::ApplyVariables(bool showMessages) {
    if (!m_window) return true;
    bool all = true;
    for (int i = 0; i < m_doc.VaryCount; ++i) {
        if (showMessages) {
            if (!ValidateFrom(i, true) || !ValidateTo(i, true) || !ValidateStep(i, true))
                return false;
            // The ends of the range are compared here, after both have been accepted, because
            // while one is being typed the other may still be the old one.
            const auto v = m_doc.Vary(i);
            if (v && v->Min > v->Max) {
                m_window->SelectTab(1);
                m_window->FocusField(i, StudyWindow::Field::To);
                ControllerBox(Text(532), MB_OK | MB_ICONEXCLAMATION);
                return false;
            }
            if (!ValidateVarType(i, true)) return false;
        } else {
            // The call stands before `&& all`, so it is made even after an earlier field failed;
            // the other way round, the first bad field would keep later good ones out of the
            // document.
            all = ValidateFrom(i, false) && all;
            all = ValidateTo(i, false) && all;
            all = ValidateStep(i, false) && all;
            all = ValidateVarType(i, false) && all;
        }
    }
    return all;
}

void StudyController::ChangeVarType(int i) {
    if (m_window) m_iterators.ChangeType(m_window->TypeText(i), i);
}

void StudyController::CustomClick(int i) { m_iterators.OnClick(i); }

void StudyController::SwapVarParams() {
    // Swapping makes sense only with two varied inputs, and it changes the order of the points, so
    // Change must agree to it first. The document is swapped before the iterators, which are then
    // shown again.
    if (m_doc.VaryCount < 2 || !m_doc.Change()) return;
    const auto v0 = m_doc.Vary(0);
    m_doc.SetVary(0, m_doc.Vary(1));
    m_doc.SetVary(1, v0);
    if (m_window) m_window->ViewUpdateVar();
    m_iterators.SwapIterators();
    m_iterators.UpdateIterators(-1);
}

// ---- solving ----

void StudyController::ShowSolving() {
    // The flag is set before the test for a window, so a study without one is marked as running
    // too. The status shows the number of the next point: with 4 stored it names point 5.
    m_solving = true;
    if (!m_window) return;
    m_window->SetStatus(SolvingText(m_doc.ResValues->AllCount() + 1));
    m_window->SetSolveCaption(Text(101));
    m_window->SetBusyPointer(true);
    // An asynchronous object leaves the window live between its requests:
    // the always-visible buttons stay.
    if (!m_async) m_window->EnableSolvingLocked(false);
}

// The common end of all solving paths. Clearing m_solving makes reports that arrive late do
// nothing in AsyncCompleted and OnDone, and clearing m_again keeps a stopped list from being taken
// up by the next sweep. Calling it twice does no harm beyond a second beep.
void StudyController::UpdateStopped() {
    m_solving = false;
    m_again.clear();
    if (!m_window) return;
    m_window->SetSolveCaption(Text(126));
    m_window->EnableSolve(true);
    m_window->SetStatus(Text(159));
    m_window->SetBusyPointer(false);
    m_window->Beep();
    m_window->EnableSolvingLocked(true);
}

// Sets the varied inputs to those of the last stored point, from which the iterators go on. Rows
// and points count from 1, so Item(Count()) is the last: with rows of 5, 5 and 3 points it is the
// third point of the third row. Without results nothing is changed.
void StudyController::ResumeValues() {
    const auto& list = *m_doc.ResValues;
    if (list.Count() == 0) return;
    const auto row = list.Item(list.Count());
    const auto last = row->Item(row->Count());
    if (m_doc.VaryCount >= 1 && m_doc.Vary(0)) m_doc.Vary(0)->Value = last->Param(0);
    if (m_doc.VaryCount == 2 && m_doc.Vary(1)) m_doc.Vary(1)->Value = last->Param(1);
}

// Starts a sweep or goes on with a stopped one. Worker slots come first if they are wanted, even
// for an object with an asynchronous side; then the asynchronous path, which returns at once; then
// the loop below, which returns when the sweep is over.
void StudyController::Solve() {
    if (m_solving || !m_doc.IsOpen() || !m_expObj) return;
    // A sweep whose step cannot advance would never end.
    for (int i = 0; i < m_doc.VaryCount; ++i) {
        const auto v = m_doc.Vary(i);
        if (v && v->VarType == "Linear" && !(v->Step > 0)) {
            if (m_window) {
                m_window->SelectTab(1);
                m_window->FocusField(i, StudyWindow::Field::Step);
            }
            ControllerBox(Text(580), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    m_state = 0;
    ShowSolving();
    // Stored points mean an earlier sweep was stopped, so the iterators are set to the last one
    // and continue behind it; an empty list starts from the beginning.
    if (m_doc.ResValues->Count() > 0) {
        ResumeValues();
        m_iterators.Continue();
    } else {
        m_iterators.Rewind();
    }
    SlotObject slotObject;
    if (SlotsWanted(&slotObject)) {
        SolveInProcesses();
        m_state = 0;
        UpdateStopped();
        return;
    }
    if (m_async) {
        // The point is finished in OnDone; the window's loop runs meanwhile.
        AsyncNext();
        return;
    }
    while (m_doc.IsOpen()) {
        if (m_iterators.EndIteration() || m_state == -1) break;
        const auto prms = m_iterators.Value(true);
        auto pt = m_iterators.ValuePoint(false);
        if (m_window) m_window->PumpEvents();
        // The user may have closed the session while events were handled, so both are tested again
        // before the object is used. The copy taken next keeps the object alive if a report during
        // GetResult releases it.
        if (!m_doc.IsOpen() || !m_expObj) break;
        const auto object = m_expObj;
        try {
            object->GetResult(*prms, *pt);
        } catch (const std::exception& e) {
            // One point failed: it is kept with its parameter values, no
            // results and the failure's text, and the study goes on.
            for (int i = 1; i <= pt->Count(); ++i) pt->SetValue(i, AK::kNoValue);
            // The key is the number the point gets when it is added below, so it must be taken
            // before Add: with 7 points stored, the failure is kept under 8.
            m_doc.PointErrors[m_doc.ResValues->AllCount() + 1] = e.what();
            if (m_window) m_window->SetStatus(Text(584) + e.what());
        }
        // If the object or the session went away during the call, the point has no place to go. A
        // Stop during the call does not drop the point: it is stored, and the loop ends at its
        // next test.
        if (!m_expObj || !m_doc.IsOpen()) break;
        m_doc.Saved = false;
        m_doc.ResValues->Add(pt, m_iterators.NewRow());
        ResumeValues();
        if (m_window) {
            m_window->ViewUpdateRes();
            m_window->SetStatus(SolvingText(m_doc.ResValues->AllCount() + 1));
            m_window->PumpEvents();
        }
        if (onPointAppended) onPointAppended();
    }
    m_state = 0;
    UpdateStopped();
}

// Stores one answer from a slot as the next point of the document. If the slot gave fewer values
// than there are results, the rest are marked as having no value: 2 values for 3 results leave the
// third without one. The failure text is filed before Add, under the number the point is about to
// get.
void StudyController::AppendPlanned(const IteratorManager::PlannedPoint& planned, bool solved,
                                    const std::vector<double>& values, const std::string& text) {
    auto pt = planned.point;
    for (int i = 1; i <= pt->Count(); ++i)
        pt->SetValue(i, solved && static_cast<std::size_t>(i) <= values.size()
                            ? values[static_cast<std::size_t>(i - 1)]
                            : AK::kNoValue);
    if (!solved) m_doc.PointErrors[m_doc.ResValues->AllCount() + 1] = text;
    m_doc.Saved = false;
    m_doc.ResValues->Add(pt, planned.newRow);
    ResumeValues();
    if (m_window) {
        m_window->ViewUpdateRes();
        m_window->SetStatus(SolvingText(m_doc.ResValues->AllCount() + 1));
    }
    if (onPointAppended) onPointAppended();
}

// The user's number is limited by the processors this process may use: 8 points at once on 4
// processors gives 4. An answer of 1 means that slots are not used at all.
int StudyController::SlotsAllowed() const { return std::min(m_pointsAtOnce, UsableProcessors()); }

// Slots need more than one place, a solver program, an open session with its object, and a
// registry entry that allows points to be solved side by side. `object` is filled only when the
// answer is true.
bool StudyController::SlotsWanted(SlotObject* object) const {
    RegItem entry;
    if (SlotsAllowed() <= 1 || m_pointSolver.empty() || !m_doc.IsOpen() || !m_expObj ||
        !entry.LoadExpObj(m_doc.DLLName) || !entry.Parallel)
        return false;
    object->dllName = m_doc.DLLName;
    object->library = entry.FName;
    return true;
}

int StudyController::StartSlotsForSweep() {
    SlotObject object;
    std::string error;
    if (SlotsWanted(&object)) m_slots.Ensure(m_pointSolver, object, SlotsAllowed(), &error);
    return m_slots.Count();
}

int StudyController::WaitForSlots() {
    m_slots.WaitUntilAnswered();
    return m_slots.Ready();
}

// With a window the wait also ends when the user acts, so Stop is noticed while the slots are
// busy. Without one only the slots' channels can wake it, and with no channels it returns at once.
void StudyController::WaitForSlotMessages() {
    const std::vector<int> channels = m_slots.Channels();
    if (m_window)
        m_window->WaitEvents(channels);
    else
        WaitReadable(channels);
}

// Hands the planned points to the worker slots, gathers answers in whatever order they come and
// appends them in the order of the plan. A point is known by its index in the plan, which stays
// the same while points are handed out, given back and handed out again. Each turn replaces ended
// slots, hands out, collects and appends; it sleeps only when none of this changed anything.
void StudyController::SolveInProcesses() {
    SlotObject object;
    SlotsWanted(&object);
    const std::vector<IteratorManager::PlannedPoint> plan = m_iterators.Plan();
    // No more workers than the points, and than the processors this
    // process may use: each worker keeps one busy with its Calvex.
    const int slotCount = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(SlotsAllowed()), std::max<std::size_t>(plan.size(), 1)));
    // An entry stays empty until its point is answered or has failed. `next` is the first index
    // never handed out, and `appended` the first not yet stored in the document.
    std::vector<std::optional<PointResult>> results(plan.size());
    std::size_t next = 0, appended = 0;
    // Points given back by slots that will not begin them, handed out
    // again before the rest, lowest first.
    std::set<std::size_t> again;
    bool handOut = true;
    // Taken once, before the loop adds points, so a request's number does not shift as the list
    // grows: with 10 points stored at the start, index 4 is always point 15.
    const std::int32_t stored = m_doc.ResValues->AllCount();
    // Points given back count as left to do: of 20 planned, with next at 12 and 2 given back, 10
    // are left.
    const auto left = [&] { return again.size() + (plan.size() - next); };
    const auto takeNext = [&] {
        if (!again.empty()) {
            const std::size_t index = *again.begin();
            again.erase(again.begin());
            return index;
        }
        return next++;
    };
    // Each point that cannot be handed out fails with the reason, and the
    // session keeps it as a failed point.
    const auto failNext = [&](const std::string& text) {
        PointResult failed;
        failed.text = text;
        results[takeNext()] = failed;
    };
    std::vector<std::pair<std::size_t, PointResult>> finished;
    std::vector<std::size_t> unsolved;
    while (appended < plan.size() && m_doc.IsOpen()) {
        bool changed = false;
        if (handOut && m_state != -1 && left() > 0) {
            // Slots that ended are replaced while points are left. A slot
            // that cannot be started fails a point only when no slot is
            // left to take it.
            std::string error;
            if (!m_slots.Ensure(m_pointSolver, object, slotCount, &error) && m_slots.Count() == 0) {
                failNext(error);
                changed = true;
            }
        }
        while (handOut && m_state != -1 && left() > 0) {
            // The index is only looked at here and is taken with takeNext once a slot has accepted
            // it. If no slot has room, the point stays where it is for the next turn.
            const std::size_t index = again.empty() ? next : *again.begin();
            PointRequest request;
            request.dllName = object.dllName;
            request.library = object.library;
            request.inputs = plan[index].inputs;
            request.resultNames = m_doc.ResNames;
            request.number = stored + static_cast<std::int32_t>(index) + 1;
            request.param0 = plan[index].point->Param(0);
            request.param1 = plan[index].point->Param(1);
            // A slot gets its next point while it solves one, so that it
            // does not wait for this loop between points; the last points
            // go only to slots that are free, so that none waits behind
            // another while a slot has nothing to do.
            const bool queue = left() > static_cast<std::size_t>(m_slots.Count());
            std::string error;
            if (m_slots.HandOut(index, request, queue, &error)) {
                takeNext();
            } else if (!error.empty()) {
                failNext(error);
            } else {
                break;  // no slot takes another point now
            }
            changed = true;
        }
        finished.clear();
        unsolved.clear();
        if (m_slots.Collect(&finished, &unsolved)) changed = true;
        for (auto& [index, result] : finished) {
            // After a critical result no further point would fare better, so handing out stops for
            // good and the waiting points are called back. The test of handOut keeps Withdraw from
            // being sent again for a second critical result.
            if (result.critical && handOut) {
                handOut = false;
                // Points handed out and not yet begun are not begun now.
                m_slots.Withdraw();
            }
            results[index] = std::move(result);
        }
        again.insert(unsolved.begin(), unsolved.end());
        // Points are appended in order, and a Stop pressed at one of them
        // ends the sweep there: what was solved past it was never shown
        // and is solved again when the study goes on.
        while (appended < plan.size() && results[appended] && m_state != -1) {
            const PointResult& r = *results[appended];
            AppendPlanned(plan[appended], r.status == PointStatus::kSolved, r.values, r.text);
            ++appended;
            changed = true;
        }
        if (m_state == -1) {
            m_slots.EndAll(5000);
            break;
        }
        // Nothing is running and nothing will be handed out. After a critical result the loop ends
        // even if points are missing: those called back are not stored, and a later Solve takes
        // them up again.
        if ((!handOut || left() == 0) && m_slots.Busy() == 0) {
            // Points failed before they were handed out are appended above;
            // nothing is left to wait for.
            if (appended == plan.size() || !handOut) break;
        }
        if (!changed) {
            if (m_window) m_window->PumpEvents();
            // Asleep until a slot says something, ends, or (with a window)
            // the user acts.
            if (m_state != -1 && m_doc.IsOpen()) WaitForSlotMessages();
        }
    }
}

// Finds a point by its number, counted from 1 through the rows. With rows of 3, 3 and 2 points,
// number 5 passes the first row, leaving 3 seen, and is the second point of the next row. A number
// beyond the last point gives null.
std::shared_ptr<AK::ResultPoint> StudyController::StoredPoint(std::int32_t number) const {
    const auto& list = *m_doc.ResValues;
    std::int32_t seen = 0;
    for (long r = 1; r <= list.Count(); ++r) {
        const auto row = list.Item(r);
        if (number <= seen + row->Count()) return row->Item(static_cast<long>(number - seen));
        seen += static_cast<std::int32_t>(row->Count());
    }
    return nullptr;
}

// The inputs as the page has them now, with the varied ones set to the values stored in the point.
// The work is done on a clone, so the session's own parameters are unchanged by solving a point
// again.
std::shared_ptr<AK::Parameters> StudyController::PointInputs(const AK::ResultPoint& stored) const {
    const auto prms = m_doc.AllParams->Clone();
    for (int i = 0; i < m_doc.VaryCount; ++i) {
        const auto vary = m_doc.Vary(i);
        if (const auto input = vary ? prms->Item(vary->Description) : nullptr)
            input->Value = stored.Param(i);
    }
    return prms;
}

// Overwrites a stored point in place, so its number and row stay as they were. A null `fresh`
// marks the point as failed with the text; otherwise the new values are copied and an old failure
// under this number is removed. `fresh` must hold at least as many values as `stored`.
void StudyController::PutAgain(std::int32_t number, AK::ResultPoint& stored,
                               const AK::ResultPoint* fresh, const std::string& failure) {
    for (int i = 1; i <= stored.Count(); ++i)
        stored.SetValue(i, fresh != nullptr ? fresh->Value(i) : AK::kNoValue);
    if (fresh != nullptr)
        m_doc.PointErrors.erase(number);
    else
        m_doc.PointErrors[number] = failure;
    m_doc.Saved = false;
    if (m_window) m_window->ViewUpdateRes();
}

void StudyController::SolveAgain(const std::vector<std::int32_t>& numbers) {
    if (m_solving || !m_doc.IsOpen() || !m_expObj || numbers.empty()) return;
    m_state = 0;
    ShowSolving();
    if (m_async) {
        // The points are started one by one in AsyncNext and finished in
        // OnDone; the window's loop runs meanwhile.
        m_again.clear();
        // Numbers that belong to no stored point are dropped now. If none is left, solving ends
        // here, since AsyncNext would take an empty list for an ordinary sweep and start new
        // points.
        for (const std::int32_t number : numbers)
            if (StoredPoint(number)) m_again.push_back(number);
        if (m_again.empty()) {
            UpdateStopped();
            return;
        }
        AsyncNext();
        return;
    }
    for (const std::int32_t number : numbers) {
        if (m_state == -1 || !m_expObj) break;
        const std::shared_ptr<AK::ResultPoint> stored = StoredPoint(number);
        if (!stored) continue;
        const auto prms = PointInputs(*stored);
        auto fresh = std::make_shared<AK::ResultPoint>();
        fresh->Init(std::max(1, stored->Count()), stored->Param(0), stored->Param(1));
        if (m_window) m_window->SetStatus(SolvingText(number));
        try {
            const auto object = m_expObj;
            object->GetResult(*prms, *fresh);
            PutAgain(number, *stored, fresh.get(), {});
        } catch (const std::exception& e) {
            PutAgain(number, *stored, nullptr, e.what());
        }
        if (m_window) m_window->PumpEvents();
    }
    m_state = 0;
    UpdateStopped();
}

// Without an asynchronous object this only sets m_state: the running loop sees it between points,
// and OnState turns it into a cancel for the call under way. An asynchronous object has no loop to
// look, so its request is stopped directly.
void StudyController::StopPressed() {
    if (!m_solving) return;
    if (m_async) {
        // The state is read before Stop is called, because stopping may change it and the decision
        // below needs to know what was running.
        const int state = m_requests->State();
        // With no request running the object waits for nothing the
        // program could bring: solving ends.
        if (m_requests->Stop() || state == 0)
            UpdateStopped();
        else if (state >= 2 && state <= 4 && m_window)
            // The runner is not interrupted: Solve waits for its end.
            m_window->EnableSolve(false);
        return;
    }
    if (m_window) m_window->SetBusyPointer(true);
    m_state = -1;
}

void StudyController::OnState(const std::string& text, bool& cancel) {
    if (!m_doc.IsOpen() || !m_window) return;
    // The status may still name the point just stored or already the next one. With 4 points
    // stored, a status starting with the text for 4 or 5 is replaced by the one for 5 and the
    // object's words; any other status gives way to the words alone.
    const std::int32_t a = m_doc.ResValues->AllCount();
    const std::string now = m_window->StatusText();
    const std::string pa = SolvingText(a), pb = SolvingText(a + 1);
    if (now.rfind(pa, 0) == 0 || now.rfind(pb, 0) == 0)
        m_window->SetStatus(pb + " - " + text);
    else
        m_window->SetStatus(text);
    m_window->PumpEvents();
    if (m_state == -1) cancel = true;
}

// Turns an error reported by the object into a box and an answer. The code selects a standard text
// if the object gave none, which buttons are offered, and whether the error is critical. `cancel`
// tells the object whether to give up, and a critical error is also marked in `number`, which the
// object gets back.
void StudyController::OnError(std::int32_t& number, const std::string& text, bool& cancel) {
    if (!m_doc.IsOpen() && !m_expObj) return;
    const std::int32_t code = number & AK::AKErr::akErrorCode;
    if (code == AK::AKErr::akNoError) return;
    std::string shown = text;
    unsigned buttons = MB_OK;
    bool critical = false;
    std::string name;
    if (code == AK::AKErr::akProblemAlreadyOpened || code == AK::AKErr::akModelAlreadyOpened) {
        try {
            name = m_expObj ? m_expObj->Name() : std::string();
        } catch (const std::exception&) {
        }
    }
    switch (code) {
        case AK::AKErr::akErrorCVLaunch:
            critical = true;
            if (shown.empty()) shown = Text(537);
            break;
        case AK::AKErr::akServerError:
            if (shown.empty()) shown = Text(538);
            break;
        case AK::AKErr::akNoWorkFolder:
            critical = true;
            if (shown.empty()) shown = Text(543);
            break;
        case AK::AKErr::akNoBasicModel:
            critical = true;
            if (shown.empty()) shown = Text(544);
            break;
        case AK::AKErr::akNoBasicData:
            critical = true;
            if (shown.empty()) shown = Text(545);
            break;
        case AK::AKErr::akErrorCopyModel:
            if (shown.empty()) shown = Text(546);
            break;
        case AK::AKErr::akErrorCopyData:
            if (shown.empty()) shown = Text(547);
            break;
        case AK::AKErr::akProblemNotSolved:
            buttons = MB_OKCANCEL;
            if (shown.empty()) shown = Text(548);
            break;
        case AK::AKErr::akModelNotLoaded:
            buttons = MB_OKCANCEL;
            if (shown.empty()) shown = Text(549);
            break;
        case AK::AKErr::akModelNotSaved:
            buttons = MB_OKCANCEL;
            if (shown.empty()) shown = Text(550);
            break;
        case AK::AKErr::akShapesNotMeshed:
            buttons = MB_OKCANCEL;
            if (shown.empty()) shown = Text(551);
            break;
        case AK::AKErr::akProblemAlreadyOpened:
            buttons = MB_YESNOCANCEL;
            if (shown.empty()) shown = "Problem " + Quoted(name) + Text(540);
            break;
        case AK::AKErr::akModelAlreadyOpened:
            buttons = MB_YESNOCANCEL;
            if (shown.empty()) shown = "Model " + Quoted(name) + Text(542);
            break;
        default:
            break;
    }
    // Sets the upper 17 bits and keeps the low 15: code 5 becomes 0xFFFF8005, which is -32763 as a
    // signed number. The test that follows looks for any of these bits, so an error the object
    // itself sent with them counts as critical as well.
    if (critical)
        number = static_cast<std::int32_t>(static_cast<std::uint32_t>(number) | 0xFFFF8000u);
    const bool flagged = (static_cast<std::uint32_t>(number) & 0xFFFF8000u) != 0;
    const int answer = ControllerBox(shown, buttons | (flagged ? MB_ICONSTOP : MB_ICONEXCLAMATION));
    // A box with OK alone leaves no choice, so the object is told to cancel. For a document that
    // is already open, No goes on as things are, and Yes tries to close it first; if that fails, a
    // second box asks whether to go on all the same.
    if (buttons == MB_OK)
        cancel = true;
    else if (buttons == MB_OKCANCEL)
        cancel = answer == kIdCancel;
    else if (answer == kIdCancel)
        cancel = true;
    else if (answer == kIdNo)
        cancel = false;
    else {
        const bool problem = code == AK::AKErr::akProblemAlreadyOpened;
        const bool closed = m_closeDocument && m_closeDocument(problem, name);
        cancel = false;
        if (!closed)
            cancel = ControllerBox(Text(problem ? 552 : 553), MB_OKCANCEL | MB_ICONEXCLAMATION) ==
                     kIdCancel;
    }
    if (cancel || flagged) {
        // Solving ends; the session and its points stay, so nothing
        // computed is lost. Outside a solve (while binding) a critical
        // error releases the object, which ends the binding.
        if (m_solving && m_async) {
            // The object's request is let go: nothing is passed on.
            m_requests->Abandon();
            UpdateStopped();
        } else if (m_solving) {
            m_state = -1;
        } else if (flagged) {
            ReleaseObject();
        }
        if (m_window && cancel) m_window->SetStatus(Text(159));
    }
}

// ---- asynchronous objects ----

std::string StudyController::AsyncName(const std::string& name) {
    // An object may leave the name empty to mean its own. If its name cannot be read either, the
    // empty one is passed on.
    if (!name.empty() || !m_expObj) return name;
    try {
        return m_expObj->Name();
    } catch (const std::exception&) {
        return name;
    }
}

void StudyController::OnAsyncSolve(const std::string& name) {
    if (!m_doc.IsOpen()) return;
    m_requests->Solve(AsyncName(name));
}

void StudyController::OnAsyncRunner(int code, const std::string& name) {
    if (!m_doc.IsOpen()) return;
    m_requests->StartRunner(AsyncName(name), code, "");
}

void StudyController::OnAsyncIntegral(const std::vector<std::int32_t>& list,
                                      const std::string& name) {
    if (!m_doc.IsOpen()) return;
    m_requests->Integral(list, AsyncName(name));
}

void StudyController::OnTimer() { m_requests->OnTimer(); }

// Stores the point at which the iterators now stand as failed, or marks the first point of the
// list being solved again. It does not start the next point; the callers do that.
void StudyController::AppendFailedPoint(const std::string& text) {
    if (!m_again.empty()) {
        // A point solved again keeps its place: it is marked failed there.
        if (const auto stored = StoredPoint(m_again.front()))
            PutAgain(m_again.front(), *stored, nullptr, text);
        m_again.erase(m_again.begin());
        // The list is done, so solving must end here. Without this, a following AsyncNext would
        // find the list empty and m_solving still true, and go on with the sweep.
        if (m_again.empty()) UpdateStopped();
        return;
    }
    auto pt = m_iterators.ValuePoint(false);
    for (int i = 1; i <= pt->Count(); ++i) pt->SetValue(i, AK::kNoValue);
    m_doc.PointErrors[m_doc.ResValues->AllCount() + 1] = text;
    m_doc.Saved = false;
    m_doc.ResValues->Add(pt, m_iterators.NewRow());
    ResumeValues();
    if (m_window) {
        m_window->ViewUpdateRes();
        m_window->SetStatus(Text(584) + text);
    }
    if (onPointAppended) onPointAppended();
}

// Starts the next point and returns as soon as the object has accepted it; OnDone finishes it and
// calls this again. If the object throws on starting, the point is kept as failed and the loop
// tries the one after it. Points to be solved again come before the sweep.
void StudyController::AsyncNext() {
    if (!m_again.empty()) {
        while (m_solving && m_doc.IsOpen() && m_async && !m_again.empty()) {
            const std::shared_ptr<AK::ResultPoint> stored = StoredPoint(m_again.front());
            if (stored) {
                if (m_window) m_window->SetStatus(SolvingText(m_again.front()));
                try {
                    const auto object = m_async;
                    object->Solve(*PointInputs(*stored));
                    return;
                } catch (const std::exception& e) {
                    PutAgain(m_again.front(), *stored, nullptr, e.what());
                }
            }
            // Reached when the point is missing or could not be started. One that did start stays
            // at the front of the list, where OnDone or AppendFailedPoint finds it and takes it
            // off.
            m_again.erase(m_again.begin());
        }
        if (m_solving) UpdateStopped();
        return;
    }
    while (m_solving && m_doc.IsOpen() && m_async) {
        if (m_iterators.EndIteration()) {
            UpdateStopped();
            return;
        }
        const auto prms = m_iterators.Value(true);
        if (m_window) m_window->SetStatus(SolvingText(m_doc.ResValues->AllCount() + 1));
        try {
            const auto object = m_async;
            object->Solve(*prms);
            return;
        } catch (const std::exception& e) {
            // The point could not start: it is kept as failed and the
            // study goes on.
            AppendFailedPoint(e.what());
        }
    }
}

// Passes the end of a request to the object, which may ask for its next step or report the point
// as done from inside the call. The local reference keeps it alive meanwhile. A result that
// arrives after solving has ended is dropped.
void StudyController::AsyncCompleted(int code, const std::vector<double>& values) {
    const auto object = m_async;
    if (!object || !m_solving) return;
    try {
        switch (code) {
            case 1:
                object->Solved();
                break;
            case 2:
                object->Meshed();
                break;
            case 3:
                object->Loaded();
                break;
            case 4:
                object->Saved();
                break;
            case 5:
                object->Calculated(values);
                break;
            default:
                break;
        }
    } catch (const std::exception& e) {
        // The error may already have been reported and have ended the solve; then nothing is
        // recorded. Otherwise the object's open request is abandoned first, so it cannot complete
        // into the point started next.
        if (!m_solving || !m_doc.IsOpen()) return;
        m_requests->Abandon();
        AppendFailedPoint(e.what());
        AsyncNext();
    }
}

// The object has finished its steps for a point, and its results can now be read with GetResult. A
// point solved again is put back in its old place; a new one is appended where the iterators
// stand. Both then lead on to the next point.
void StudyController::OnDone() {
    if (!m_doc.IsOpen() || !m_async || !m_solving) return;
    if (!m_again.empty()) {
        const std::int32_t number = m_again.front();
        // The number is taken off the list before the results are read, so what is left in the
        // list is what still has to be started.
        m_again.erase(m_again.begin());
        if (const auto stored = StoredPoint(number)) {
            AK::ResultPoint fresh;
            fresh.Init(std::max(1, stored->Count()), stored->Param(0), stored->Param(1));
            try {
                const auto object = m_expObj;
                if (object) object->GetResult(*PointInputs(*stored), fresh);
                PutAgain(number, *stored, &fresh, {});
            } catch (const std::exception& e) {
                PutAgain(number, *stored, nullptr, e.what());
            }
        }
        if (m_again.empty())
            UpdateStopped();
        else
            AsyncNext();
        return;
    }
    // Asked for with false, unlike in AsyncNext, which asked with true when it started this same
    // point.
    const auto prms = m_iterators.Value(false);
    auto pt = m_iterators.ValuePoint(false);
    try {
        const auto object = m_expObj;
        if (object) object->GetResult(*prms, *pt);
    } catch (const std::exception& e) {
        for (int i = 1; i <= pt->Count(); ++i) pt->SetValue(i, AK::kNoValue);
        m_doc.PointErrors[m_doc.ResValues->AllCount() + 1] = e.what();
    }
    // GetResult may have released the object or closed the session through a report. If only
    // solving was ended, the point is still stored, and the AsyncNext below starts nothing because
    // m_solving is false.
    if (!m_expObj || !m_doc.IsOpen()) return;
    m_doc.ResValues->Add(pt, m_iterators.NewRow());
    m_doc.Saved = false;
    ResumeValues();
    if (m_window) m_window->ViewUpdateRes();
    if (onPointAppended) onPointAppended();
    AsyncNext();
}

}  // namespace Atelion
