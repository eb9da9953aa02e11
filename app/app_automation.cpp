/*
 * Answers automation clients through one application object that lives as long as the process, and
 * offers the program's classes inside and outside the process. ApplicationAutomation binds that
 * object to the running app, registers the class factories and, when asked, starts the server for
 * other processes; its destructor takes all this down again. The object's methods run inside
 * Automation::Guarded, and nearly all of them first ask Unavailable, which refuses them after a
 * quit or without an app. Whether the program belongs to the user or to its clients decides how
 * windows appear, whether Quit may discard changes and whether the last client's release ends the
 * program.
 */
#include "app/app_automation.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/calvora_app.h"
#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/program_modules.h"
#include "app/shell_registration.h"
#include "app/solve_progress_wnd.h"
#include "app/window_automation.h"
#include "app/work_copy.h"
#include "automation/automation_errors.h"
#include "automation/collections.h"
#include "automation/document_objects.h"
#include "automation/problem_object.h"
#include "automation/value_objects.h"
#include "base/float_doc.h"
#include "corvane/typed_proxies.h"
#include "platform/com/class_objects.h"
#include "platform/com/remote/endpoint.h"
#include "platform/com/running_object.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/native_path.h"
#include "platform/resources.h"
#include "platform/win/socket_watch.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_driver.h"

class ApplicationAutomation;
namespace {
// The binding that serves other processes (Quit disconnects them); null
// while there is none. GUI thread only.
ApplicationAutomation* g_appAutomationServing = nullptr;
}  // namespace

namespace {

constexpr unsigned kIdsAppTitle = 57344;
// 180 / pi: PointRA takes its angle in radians, while CosDeg and SinDeg want degrees.
constexpr double kRadiansToDegrees = 57.29577951308232;

const IID& AppIid() { return Corvane::IApplication::kIid; }

// The template of an automation document kind; null for the kinds without
// one (5, 10, any other value, and circuits while there is no circuit
// template).
CDocTemplate* TemplateByDocKind(const CCalvoraApp& app, std::int32_t kind) {
    // The data kinds undo the mapping of CoCalvoraApp::DataDocKind: problem kind 8 becomes
    // document kind 9 there, and 9 leads back to data template 8 here. A new data kind has to be
    // added to both switches.
    switch (kind) {
        case 0:
            return app.GetProblemTemplate();
        case 1:
            return app.GetModelTemplate();
        case 2:
            return app.GetDataTemplate(0);
        case 3:
            return app.GetDataTemplate(1);
        case 4:
            return app.GetDataTemplate(2);
        case 6:
            return app.GetDataTemplate(4);
        case 7:
            return app.GetDataTemplate(5);
        case 8:
            return app.GetDataTemplate(6);
        case 9:
            return app.GetDataTemplate(8);
        case 11:
            return ProblemSpace::AppServices::Instance().m_pCircuitTemplate;
        default:
            return nullptr;
    }
}

// Every template that may hold documents: the document manager's and the
// spare data templates of the transient kinds.
std::vector<CDocTemplate*> AllTemplates(const CCalvoraApp& app) {
    std::vector<CDocTemplate*> templates;
    if (CDocManager* manager = app.GetDocManager())
        for (std::size_t i = 0; i < manager->GetTemplateCount(); ++i)
            templates.push_back(manager->GetTemplate(i));
    // The search keeps a spare that the manager already lists from entering twice; QuitFor would
    // otherwise name its unsaved documents twice.
    for (int kind : {3, 7})
        if (CDocTemplate* spare = app.GetDataTemplate(kind);
            spare != nullptr &&
            std::find(templates.begin(), templates.end(), spare) == templates.end())
            templates.push_back(spare);
    return templates;
}

// The problem behind the active document window; else the first open
// problem; null when none is open.
CProblemDoc* FindActiveProblem(const CCalvoraApp& app) {
    CDocTemplate* problems = app.GetProblemTemplate();
    if (problems == nullptr) return nullptr;
    if (CChildFrame* child = GetActiveChildFrame()) {
        // Only a CFloatDoc decides here. Without an active child window, or with another sort of
        // document in it, the search goes on to the first open problem at the end.
        if (CDocument* doc = child->GetActiveDocument(); dynamic_cast<CFloatDoc*>(doc) != nullptr) {
            if (auto* problem = dynamic_cast<CProblemDoc*>(doc)) return problem;
            for (CDocument* open : problems->GetDocuments()) {
                auto* problem = dynamic_cast<CProblemDoc*>(open);
                if (problem == nullptr) continue;
                // The active document is not a problem itself, so it is looked up in the file
                // slots of each open problem; the problem that has it as its own is the active
                // one.
                for (int slot = 0; slot < kFileSlotCount; ++slot)
                    if (problem->IsOwnDocument(slot, doc)) return problem;
            }
            // A document that belongs to no open problem gives null, not the first open problem:
            // choosing one would hand the client a problem unrelated to the window in front.
            return nullptr;
        }
    }
    for (CDocument* open : problems->GetDocuments())
        if (auto* problem = dynamic_cast<CProblemDoc*>(open)) return problem;
    return nullptr;
}

HRESULT NewBstr(const std::string& text, BSTR* out) {
    *out = BstrFromUtf8(text);
    // The string passes to the caller, who frees it by the usual rule for BSTR results. A null
    // from the conversion is reported as lack of memory.
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// ---------------------------------------------------------------------------
// CoCalvoraApp.

CoCalvoraApp& CoCalvoraApp::Instance() {
    static CoCalvoraApp* instance = new CoCalvoraApp();  // lives for the whole process
    return *instance;
}

// Called with the app by ApplicationAutomation's constructor and with null by its destructor.
// Since the object outlives each binding, every flag goes back to its start value, or a new
// binding would still look quit or taken over. User control starts on; ServeOtherProcesses turns
// it off for an automated start.
void CoCalvoraApp::Bind(CCalvoraApp* app) {
    m_pApp = app;
    m_bDisconnected = false;
    m_bUserControl = true;
    m_bStartedForClients = false;
    m_bTakenOver = false;
    m_bMainWindowShown = false;
    m_bHiddenByClient = false;
    m_bClientWindowKnown = false;
}

HRESULT CoCalvoraApp::Unavailable() const {
    // Both cases answer RPC_E_DISCONNECTED and differ in their text. The quit test comes first
    // because the app is still bound right after Quit; once Bind(nullptr) has cleared the flag,
    // the second text is the one given.
    if (m_bDisconnected)
        return Automation::ReportErrorText(AppIid(), RPC_E_DISCONNECTED,
                                           Automation::kIdsApplicationQuit);
    if (m_pApp == nullptr)
        return Automation::ReportErrorText(AppIid(), RPC_E_DISCONNECTED,
                                           Automation::kIdsNotRunning);
    return S_OK;
}

HRESULT CoCalvoraApp::QueryInterface(const IID& riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = ComInterfaceOf<Corvane::IApplication, ISupportErrorInfo>(this, riid);
    if (*ppv == nullptr) return E_NOINTERFACE;
    // Counted only after an interface was found, so a refused query leaves the module lock as it
    // was.
    AddRef();
    return S_OK;
}

unsigned long CoCalvoraApp::AddRef() {
    // Each reference also holds the module lock, so the module's count includes the clients of
    // this object.
    ComModuleLock();
    return static_cast<unsigned long>(++m_nRefs);
}

// Reaching zero deletes nothing, because Instance() may hand the same object out again. The count
// still has to balance AddRef, or the module lock would stay held.
unsigned long CoCalvoraApp::Release() {
    ComModuleUnlock();
    return static_cast<unsigned long>(--m_nRefs);
}

HRESULT CoCalvoraApp::get_Application(Corvane::IApplication** value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        // The order matters: a null result pointer is refused before it is written, and the result
        // is cleared before the availability check, so a refused call leaves null behind. The
        // other getters of objects and strings do the same.
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        AddRef();
        *value = this;
        return S_OK;
    });
}

// The application is the top of the object tree and therefore its own parent.
HRESULT CoCalvoraApp::get_Parent(Corvane::IApplication** value) { return get_Application(value); }

HRESULT CoCalvoraApp::get_Name(BSTR* value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        // Gives the title from the resources followed by " 5.5". These numbers are fixed here and
        // do not follow the build's version, which get_Version reports.
        return NewBstr(FormatText("%s %d.%d", {LoadResString(kIdsAppTitle), 5, 5}), value);
    });
}

HRESULT CoCalvoraApp::Quit() { return QuitFor("Quit"); }

// Shared by Quit and QuitApplication; `caller` only names the refused call in the error text. The
// steps depend on their order: refuse while nothing has changed yet, stop the solvers, close the
// documents, mark the object as quit, end the serving of other processes, and close the main
// window last.
HRESULT CoCalvoraApp::QuitFor(const char* caller) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        const CCalvoraApp& app = *m_pApp;
        // The user's own work is never thrown away by a client: a program
        // the user started or took over ends with unsaved changes only
        // through the user's own close, which asks. (A client that cleared
        // UserControl since does not make the user's program its own.)
        if (IsUsersProgram()) {
            std::string users;
            std::string clients;
            for (CDocTemplate* docTemplate : AllTemplates(app))
                for (CDocument* doc : docTemplate->GetDocuments()) {
                    // Unmodified documents do not count, so even a program of the user's ends here
                    // when nothing is unsaved.
                    if (!doc->IsModified()) continue;
                    const std::string& path = doc->GetPathName();
                    std::string& list = doc->IsOpenedForClient() ? clients : users;
                    // A document never saved has no path and is named by its title. With /w/a
                    // changed by the user and a client's "New" unsaved, the message reads: unsaved
                    // changes of /w/a and of documents a client program opened (New) would be
                    // lost.
                    list += (list.empty() ? "" : ", ") + (path.empty() ? doc->GetTitle() : path);
                }
            if (!users.empty() || !clients.empty()) {
                std::string what = users;
                if (!clients.empty())
                    what += (users.empty() ? "" : " and of ") +
                            std::string("documents a client program opened (") + clients + ")";
                return Automation::ReportError(
                    AppIid(), E_ACCESSDENIED,
                    std::string(caller) + " refused: this program is the user's (" +
                        (WasTakenOver() ? "the user took it over" : "the user started it") +
                        ") and unsaved changes of " + what +
                        " would be lost. Nothing was closed; the program goes on. The user "
                        "saves or closes them; a client closes the documents it opened and "
                        "leaves the program running.");
            }
        }
        // Stays in force until this lambda returns, so closing the documents and the WM_CLOSE
        // below both run under it.
        ProblemSpace::ScopedUnattended quiet(true);
        // A solver thread must be gone before the problem it works on.
        ProblemSpace::StopAndJoinSolverThreads();
        // Every document closes without asking: its changes are discarded.
        const std::vector<CDocTemplate*> templates = AllTemplates(app);
        // Walks a copy of each document list, so a list that changes during a call cannot upset
        // the loop. The flags of all templates are cleared before the first document closes, so no
        // document is still marked as modified, whatever order the closing takes.
        for (CDocTemplate* docTemplate : templates)
            for (CDocument* doc : std::vector<CDocument*>(docTemplate->GetDocuments()))
                doc->SetModifiedFlag(false);
        for (CDocTemplate* docTemplate : templates) docTemplate->CloseAllDocuments(false);
        // Clients hold on to nothing that still works: the connections of
        // other processes end once this call has been answered (their
        // objects then answer RPC_E_DISCONNECTED), whatever the lock count.
        m_bDisconnected = true;
        // From here on no client is handed a new object of this process: its
        // entries go now, before a client that just let go asks again.
        if (g_appAutomationServing != nullptr) g_appAutomationServing->EndServingOtherProcesses();
        // The task reads the global when it runs instead of keeping a pointer: WM_CLOSE below may
        // have led to the end of the ApplicationAutomation by then, and its destructor clears the
        // global.
        WinApp::PostTask([] {
            if (g_appAutomationServing != nullptr)
                g_appAutomationServing->DisconnectOtherProcesses();
        });
        // SendMessage returns only after the window has handled the close, so this happens within
        // the client's call. Without a main window there is nothing to close and the call still
        // succeeds.
        if (CMainFrame* main = GetMainFrame()) main->SendMessage(WM_CLOSE);
        return S_OK;
    });
}

HRESULT CoCalvoraApp::get_UserControl(VARIANT_BOOL* value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        *value = m_bUserControl ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT CoCalvoraApp::put_UserControl(VARIANT_BOOL value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        // VARIANT_TRUE is -1, but a client may pass 1; any value other than 0 counts as true.
        SetUserControl(value != 0);
        return S_OK;
    });
}

void CoCalvoraApp::SetUserControl(bool on) {
    // Worked out before the member is overwritten. The hook therefore runs only when control goes
    // from off to on, not when a client sets true again, and it runs after UpdateSeen has brought
    // the windows up to date.
    const bool gained = on && !m_bUserControl;
    m_bUserControl = on;
    // Given to the user once, the program stays the user's (IsUsersProgram).
    if (on) m_bTakenOver = true;
    UpdateSeen();
    if (gained && m_userControlHook) m_userControlHook();
}

// Records the state and does not itself show or hide the main window. The hidden mark is what lets
// OnRemoteReleased bring the user's window back later.
void CoCalvoraApp::SetMainWindowShown(bool shown) {
    m_bMainWindowShown = shown;
    m_bHiddenByClient = !shown;
    UpdateSeen();
}

// Has to run after each change of the flags it reads. While the program serves only clients and
// its main window is not shown, windows are unseen and quiet; showing the main window ends the
// first but not the second. Once ServesClientsOnly() is false, both end.
void CoCalvoraApp::UpdateSeen() {
    SetWindowsUnseen(ServesClientsOnly() && !m_bMainWindowShown);
    // A client's request does not raise or activate this program's windows:
    // the user works in the client's window (until the user takes over).
    SetWindowsQuiet(ServesClientsOnly());
    // Seen from now on: the windows that waited for somebody are made, as
    // the documents were opened and a solve running now reports.
    if (!WindowsUnseen()) {
        CDocTemplate::MakePendingFrames();
        MakeWaitingSolveProgressWindows();
    }
}

HRESULT CoCalvoraApp::SetClientWindow(std::int32_t left, std::int32_t top, std::int32_t width,
                                      std::int32_t height) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        // Checked before anything is stored, so a refused call keeps the rectangle given earlier.
        if (width < 1 || height < 1 || width > kMaxWindowExtent || height > kMaxWindowExtent)
            return Automation::ReportError(AppIid(), E_INVALIDARG,
                                           "A window of " + std::to_string(width) + " x " +
                                               std::to_string(height) +
                                               " pixels: the width and height must be 1 to " +
                                               std::to_string(kMaxWindowExtent) + " pixels.");
        // The corners are computed from the position: a position bounded as
        // every window's is keeps them within range.
        if (left < -kMaxWindowCoordinate || left > kMaxWindowCoordinate ||
            top < -kMaxWindowCoordinate || top > kMaxWindowCoordinate)
            return Automation::ReportError(
                AppIid(), E_INVALIDARG,
                "A window at " + std::to_string(left) + ", " + std::to_string(top) +
                    ": the left and top must be -" + std::to_string(kMaxWindowCoordinate) + " to " +
                    std::to_string(kMaxWindowCoordinate) + " pixels.");
        // The rectangle holds corners, not sizes: left 100 with width 800 gives right 900.
        m_clientWindow = CRect(left, top, left + width, top + height);
        m_bClientWindowKnown = true;
        CMainFrame* main = GetMainFrame();
        // Passed on at once only when a visible main window serves clients; otherwise the
        // rectangle is just remembered together with its known flag.
        if (ServesClientsOnly() && main != nullptr && main->IsWindowVisible() && !WindowsUnseen())
            main->ShowForClient(&m_clientWindow);
        return S_OK;
    });
}

HRESULT CoCalvoraApp::get_Path(BSTR* value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        std::string folder = std::filesystem::path(CurrentProgramPath()).parent_path().string();
        // The path ends with a slash so that clients can append a file name: a program at
        // /opt/x/prog gives "/opt/x/". A program in the root folder already has "/" as its parent
        // and gets no second one.
        if (folder.empty() || folder.back() != '/') folder += '/';
        return NewBstr(folder, value);
    });
}

HRESULT CoCalvoraApp::get_MainWindow(Corvane::Window** value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        return GetMainWindowObject(value);
    });
}

HRESULT CoCalvoraApp::get_Windows(Corvane::Windows** value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        // A collection that cannot be made gives S_FALSE with a null result. That is a success
        // code, so callers have to compare with S_OK or look at the pointer, as get_ActiveWindow
        // does.
        return SUCCEEDED(Automation::CoWindows::Create(MakeApplicationWindowsScope(), value))
                   ? S_OK
                   : S_FALSE;
    });
}

HRESULT CoCalvoraApp::get_CurrentDirectory(BSTR* value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        // With an error code the call reports a failure, such as a current folder that has been
        // deleted, instead of throwing.
        std::error_code ec;
        const std::filesystem::path current = std::filesystem::current_path(ec);
        if (ec) return Automation::ReportError(AppIid(), E_FAIL, ec.message());
        return NewBstr(current.string(), value);
    });
}

// The current directory belongs to the whole process, so a client's change also moves the base of
// relative paths elsewhere in the program, among them the one WorkingCopy resolves.
HRESULT CoCalvoraApp::put_CurrentDirectory(BSTR value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        const std::string text = Utf8FromBstr(value);
        if (text.empty()) return E_INVALIDARG;
        const std::string folder = ToNativePath(text);
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) return E_INVALIDARG;
        // This can fail although the folder exists, for instance without permission to enter it;
        // the client gets the same E_INVALIDARG as for a missing folder.
        if (::chdir(folder.c_str()) != 0) return E_INVALIDARG;
        return S_OK;
    });
}

// Problem kinds 0 to 6 become the document kind two higher, so 0 gives 2 and 6 gives 8. Kind 8
// gives 9, because 7 has no document kind of its own and falls to kDocOther like any other value.
std::int32_t CoCalvoraApp::DataDocKind(std::int32_t problemKind) {
    switch (problemKind) {
        case 0:
            return 2;
        case 1:
            return 3;
        case 2:
            return 4;
        case 3:
            return 5;
        case 4:
            return 6;
        case 5:
            return 7;
        case 6:
            return 8;
        case 8:
            return 9;
        default:
            return Corvane::kDocOther;
    }
}

// Does the null and availability checks for the four collection getters below, which call it
// inside their own guard. A collection that cannot be made answers S_FALSE with null.
HRESULT CoCalvoraApp::MakeDocuments(std::int32_t kind, Corvane::Documents** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
    // Application scope while the main window exists; without it the
    // collection counts nothing.
    return SUCCEEDED(Automation::CoDocuments::Create(kind, GetMainFrame() != nullptr, value))
               ? S_OK
               : S_FALSE;
}

HRESULT CoCalvoraApp::get_Problems(Corvane::Documents** value) {
    return Automation::Guarded(
        AppIid(), [&]() -> HRESULT { return MakeDocuments(Corvane::kDocProblems, value); });
}

HRESULT CoCalvoraApp::get_Models(Corvane::Documents** value) {
    return Automation::Guarded(
        AppIid(), [&]() -> HRESULT { return MakeDocuments(Corvane::kDocModels, value); });
}

// Takes a problem kind, not a document kind: 4 asks for the collection of document kind 6.
HRESULT CoCalvoraApp::get_DataDocs(std::int32_t problemKind, Corvane::Documents** value) {
    return Automation::Guarded(
        AppIid(), [&]() -> HRESULT { return MakeDocuments(DataDocKind(problemKind), value); });
}

HRESULT CoCalvoraApp::get_Circuits(Corvane::Documents** value) {
    return Automation::Guarded(
        AppIid(), [&]() -> HRESULT { return MakeDocuments(Corvane::kDocCircuits, value); });
}

HRESULT CoCalvoraApp::get_ActiveProblem(Corvane::IProblem** value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        // The problem the services already hold comes first; the active window is looked at only
        // when they hold none.
        ProblemSpace::AppServices& services = ProblemSpace::AppServices::Instance();
        CProblemDoc* problem = services.GetCurrentProblem();
        if (problem == nullptr) {
            // Found once, then kept as the current problem until it closes.
            problem = FindActiveProblem(*m_pApp);
            // No problem is open, or the active document belongs to none. The client gets a
            // success code and a null result.
            if (problem == nullptr) return S_FALSE;
            services.SetLoadingDocument(problem);
        }
        return Automation::GetDocumentObject(*problem, value);
    });
}

HRESULT CoCalvoraApp::get_ActiveWindow(Corvane::Window** value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        ComPtr<Corvane::Windows> windows;
        // Compared with S_OK because get_Windows may answer S_FALSE without an object, and the
        // next step uses that object. The availability check is the one inside get_Windows.
        if (const HRESULT hr = get_Windows(windows.Receive()); hr != S_OK) return hr;
        std::int32_t count = 0;
        if (FAILED(windows->get_Count(&count)) || count < 1) return S_FALSE;
        // Collections count from 1. The first window of the application's collection is taken as
        // the active one, so this relies on the order in which MakeApplicationWindowsScope lists
        // them.
        Variant first(std::int32_t{1});
        return windows->Item(first, value);
    });
}

HRESULT CoCalvoraApp::PointXY(double x, double y, Corvane::Point** value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        return Automation::NewPointObject(x, y, value);
    });
}

HRESULT CoCalvoraApp::PointRA(double r, double angle, Corvane::Point** value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        // Turns polar into Cartesian coordinates: r = 2 and an angle of pi / 2 give 90 degrees and
        // so the point (0, 2).
        const double degrees = angle * kRadiansToDegrees;
        return Automation::NewPointObject(r * Automation::CosDeg(degrees),
                                          r * Automation::SinDeg(degrees), value);
    });
}

HRESULT CoCalvoraApp::get_Version(BSTR* value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        // The build's version; the text ends with a blank (an empty last field).
        return NewBstr(
            FormatText("%d.%d.%d.%d %s", {CALVORA_VERSION_MAJOR, CALVORA_VERSION_MINOR,
                                          CALVORA_VERSION_PATCH, CALVORA_VERSION_TWEAK, ""}),
            value);
    });
}

HRESULT CoCalvoraApp::get_Reserved20(std::int32_t* value) {
    // Leaves out the availability check on purpose of its use: the process id can be read after
    // Quit or without an app, when the other properties refuse.
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        // The serving process's id: clients in other processes tell by it
        // which program answers them.
        *value = static_cast<std::int32_t>(getpid());
        return S_OK;
    });
}

HRESULT CoCalvoraApp::Rect(double left, double top, double right, double bottom,
                           Corvane::Rectangle** value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        // The sides are narrowed from double to float, which keeps about seven digits: 16777217
        // arrives as 16777216.
        return Automation::NewRectangleObject(static_cast<float>(left), static_cast<float>(top),
                                              static_cast<float>(right), static_cast<float>(bottom),
                                              value);
    });
}

HRESULT CoCalvoraApp::get_EmptyRect(Corvane::Rectangle** value) { return Rect(0, 0, 0, 0, value); }

HRESULT CoCalvoraApp::get_Constants(Corvane::Constants** value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        return Automation::NewConstantsObject(value);
    });
}

// Answers the path of a problem file the client can work on: the file itself when it can be solved
// in place and no copy was demanded, else a copy in the default folder. Failures of the copying
// come back as error text.
HRESULT CoCalvoraApp::WorkingCopy(BSTR problemPath, VARIANT_BOOL always, BSTR* value) {
    return Automation::Guarded(AppIid(), [&]() -> HRESULT {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (const HRESULT hr = Unavailable(); hr != S_OK) return hr;
        const std::string text = Utf8FromBstr(problemPath);
        if (text.empty()) return E_INVALIDARG;
        std::error_code ec;
        // A relative path is resolved against the process's current directory. Normalizing works
        // on the text alone, so /w/a/../b becomes /w/b without following links.
        const std::string path =
            std::filesystem::absolute(ToNativePath(text), ec).lexically_normal().string();
        if (ec) return Automation::ReportError(AppIid(), E_INVALIDARG, text + ": " + ec.message());
        // Only a problem file can be worked on, in place or as a copy.
        if (std::string why; !IsProblemFileToWorkOn(path, &why))
            return Automation::ReportError(AppIid(), E_INVALIDARG, why);
        // Any value of `always` other than VARIANT_FALSE forces a copy, even where solving in
        // place would work.
        if (always == VARIANT_FALSE && CanSolveInPlace(path)) return NewBstr(path, value);
        const std::string folder = DefaultWorkCopyFolder(path);
        if (folder.empty())
            return Automation::ReportError(AppIid(), E_FAIL,
                                           path + ": no home folder to copy the problem into");
        std::string copy, error;
        // MakeWorkCopy reports here whether it took an existing copy; the client receives only the
        // path and is not told which it was.
        bool reused = false;
        if (!MakeWorkCopy(path, folder, &copy, &reused, &error))
            return Automation::ReportError(AppIid(), E_FAIL, error);
        return NewBstr(copy, value);
    });
}

// The same quit under another name, so that a refusal begins with the call the client made.
HRESULT QuitApplication() { return CoCalvoraApp::Instance().QuitFor("MainWindow.Close"); }

// ---------------------------------------------------------------------------
// CCalvoraAppClassFactory.

HRESULT CCalvoraAppClassFactory::CreateInstance(IUnknown* outer, const IID& riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The one shared object cannot become part of an outer object, so aggregation is refused.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    CoCalvoraApp& app = CoCalvoraApp::Instance();
    // Creating never makes a new object, it adds a reference to the single one. An app that is
    // gone or has quit is refused here, before a client receives an object whose properties would
    // refuse it anyway.
    if (app.GetApp() == nullptr || app.IsDisconnected())
        return Automation::ReportErrorText(AppIid(), E_FAIL, Automation::kIdsNotRunning);
    return app.QueryInterface(riid, ppv);
}

// Uses the same module lock as the references of the application object, so each lock needs its
// matching unlock.
HRESULT CCalvoraAppClassFactory::LockServer(bool lock) {
    if (lock)
        ComModuleLock();
    else
        ComModuleUnlock();
    return S_OK;
}

// ---------------------------------------------------------------------------
// ApplicationAutomation.

ApplicationAutomation::ApplicationAutomation(CCalvoraApp& app, bool registerRunning) {
    CoCalvoraApp& object = CoCalvoraApp::Instance();
    // Bound first, because the sources and factories set up below reach the app through this
    // object.
    object.Bind(&app);
    Automation::SetApplicationSource(
        [](Corvane::IApplication** out) { return CoCalvoraApp::Instance().get_Application(out); });
    Automation::SetDocumentTemplateSource([](std::int32_t kind) -> CDocTemplate* {
        // Looked up at each call, so after the binding ends the answer is null and not a template
        // of an app that is gone.
        const CCalvoraApp* bound = CoCalvoraApp::Instance().GetApp();
        return bound != nullptr ? TemplateByDocKind(*bound, kind) : nullptr;
    });
    // The class table of the server, in its order; the CLSIDs are the type
    // library's (the generated ones when no library was loaded).
    const ProgramModules* modules = app.GetProgramModules();
    auto clsidOf = [&](const char* name, const CLSID& fallback) {
        // A name the type library does not have comes back as the null GUID, as does every name
        // without program modules; both fall back to the generated CLSID.
        const GUID found = modules != nullptr ? modules->GetTypeLibraryMap().Find(name) : GUID{};
        return found != GUID{} ? found : fallback;
    };
    const std::pair<CLSID, ComPtr<IUnknown>> classes[] = {
        {clsidOf("Problem", Corvane::CLSID_Problem),
         ComObject<Automation::DocumentClassFactory<Automation::CProblemThunk>>::Create()},
        {clsidOf("Application", Corvane::CLSID_Application),
         ComObject<CCalvoraAppClassFactory>::Create()},
        {clsidOf("DataDoc", Corvane::CLSID_DataDoc),
         ComObject<Automation::DocumentClassFactory<Automation::CDataDocThunk>>::Create()},
        {clsidOf("Model", Corvane::CLSID_Model),
         ComObject<Automation::DocumentClassFactory<Automation::CModelThunk>>::Create()},
    };
    for (const auto& [clsid, factory] : classes) {
        std::uint32_t cookie = 0;
        if (SUCCEEDED(CoRegisterClassObject(clsid, factory.Get(), CLSCTX_LOCAL_SERVER,
                                            REGCLS_MULTIPLEUSE, &cookie))) {
            // Cookies and class ids are kept only for registrations that worked. The destructor
            // revokes by the cookies, and ServeOtherProcesses publishes just these ids; a class
            // that failed does not stop the others.
            m_classCookies.push_back(cookie);
            m_classIds.push_back(clsid);
        }
    }
    m_applicationClsid = clsidOf("Application", Corvane::CLSID_Application);
    // A weak registration does not keep the object referenced, so being listed as running does not
    // count as a client. A cookie of 0 later means there is nothing to publish or revoke.
    if (registerRunning)
        RegisterActiveObject(static_cast<Corvane::IApplication*>(&object), m_applicationClsid,
                             ACTIVEOBJECT_WEAK, &m_nCookie);
}

bool ApplicationAutomation::ServeOtherProcesses(bool automated, std::string* error) {
    g_appAutomationServing = this;
    m_bEndWhenReleased = automated;
    // Objects of clients (their Points, export settings) are read through
    // the model's interfaces.
    Corvane::InstallTypedProxies();
    if (automated) {
        // Comes before SetUserControl(false), whose UpdateSeen then finds both changes made when
        // it decides whether windows are unseen and quiet.
        CoCalvoraApp::Instance().SetStartedForClients();
        CoCalvoraApp::Instance().SetUserControl(false);
    }
    // Calls of other processes are posted as tasks to the program's message loop, which keeps them
    // on the GUI thread where documents and windows live.
    auto server = std::make_unique<Remote::Server>(Remote::CallQueue::Create(
        [](std::function<void()> task) { WinApp::PostTask(std::move(task)); },
        WinApp::LoopSocketWatcher()));
    // Set before the start so that no release goes unnoticed. The hook keeps a bare `this`, which
    // holds because the destructor destroys the server first.
    server->SetReleasedHook([this] { OnRemoteReleased(); });
    // On failure the local server goes away and m_pRemote stays null, which the methods below test
    // before use.
    if (!server->Start(error)) return false;
    for (const CLSID& clsid : m_classIds) server->PublishClass(clsid);
    // Only an application registered as running in this process is announced as running to the
    // others.
    if (m_nCookie != 0) server->PublishRunning(m_applicationClsid);
    m_pRemote = std::move(server);
    return true;
}

void ApplicationAutomation::DisconnectOtherProcesses() {
    if (m_pRemote) m_pRemote->DisconnectAll();
}

void ApplicationAutomation::EndServingOtherProcesses() {
    if (m_pRemote) m_pRemote->EndServing();
}

void ApplicationAutomation::OnRemoteReleased() {
    // A release that arrives while the server is still starting finds no m_pRemote yet and is
    // ignored.
    if (m_pRemote == nullptr) return;
    CoCalvoraApp& object = CoCalvoraApp::Instance();
    // The user's window is the user's: hidden by a tool, it comes back once
    // no client holds anything (the tool has ended or let go), without
    // taking the keyboard from where the user works.
    if (object.IsUsersProgram() && object.MainWindowHiddenByClient() && !object.IsDisconnected() &&
        m_pRemote->ExportCount() == 0) {
        if (CMainFrame* main = GetMainFrame(); main != nullptr && !main->IsWindowVisible())
            main->ShowWindow(SW_SHOWNA);
        // Clears the hidden mark, so later releases do not raise the window again after somebody
        // hides it, and lets UpdateSeen make windows that were waiting.
        object.SetMainWindowShown(true);
    }
    // An automated program the user has not taken over ends with its last
    // client's last object, as if the client had called Quit.
    if (!m_bEndWhenReleased) return;
    // The test for a finished quit matters because Quit itself cuts clients off, and the releases
    // this causes must not start a second one. Remaining exports mean that some client still holds
    // an object.
    if (object.IsUsersProgram() || object.IsDisconnected() || m_pRemote->ExportCount() != 0) return;
    // The program is not the user's at this point, so QuitFor does not refuse, and unsaved changes
    // are discarded.
    object.Quit();
}

ApplicationAutomation::~ApplicationAutomation() {
    // Other processes lose their objects before the classes go.
    if (g_appAutomationServing == this) g_appAutomationServing = nullptr;
    // Destroying the server also ends the use of the hook that points to this object.
    m_pRemote.reset();
    if (m_nCookie != 0) RevokeActiveObject(m_nCookie, nullptr);
    for (std::uint32_t cookie : m_classCookies) CoRevokeClassObject(cookie);
    Automation::SetDocumentTemplateSource(nullptr);
    Automation::SetApplicationSource(nullptr);
    // Comes last: references still held in this process stay valid, and their calls now answer
    // that the program is not running.
    CoCalvoraApp::Instance().Bind(nullptr);
}
