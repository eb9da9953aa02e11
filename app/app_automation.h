#pragma once
// The application object of the object model: Calvora.Application.
//
// CoCalvoraApp is the one Corvane::IApplication of the process, the root
// every client starts from. It is never deleted through automation:
// AddRef and Release only count (and hold the COM module while clients
// hold it). It serves the running program while one is bound to it
// (ApplicationAutomation); without one, and after Quit until the next
// binding, every member answers RPC_E_DISCONNECTED with "The application
// has quit." (or "The application is not running.").
//
// Quit stops a running solve and waits for its thread before any document
// goes (a solver thread never outlives the problem it works on), closes
// every document without asking (changes are discarded), disconnects the
// clients and closes the main window, which ends the program. A program
// the user started or took over is the user's: there Quit refuses
// (E_ACCESSDENIED, naming them, a client's documents as a client's) while
// any document holds unsaved changes, and closes nothing.
//
// CCalvoraAppClassFactory hands every client the same application object;
// it cannot be aggregated.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/win/win_defs.h"

class CCalvoraApp;
namespace Remote {
class Server;
}

class CoCalvoraApp : public DispatchImpl<CoCalvoraApp, Corvane::IApplication>,
                     public SupportErrorInfoImpl<Corvane::IApplication> {
  public:
    static CoCalvoraApp& Instance();

    // The program the members serve (null: none).
    void Bind(CCalvoraApp* app);
    CCalvoraApp* GetApp() const { return m_pApp; }
    // True after Quit, until the next Bind.
    bool IsDisconnected() const { return m_bDisconnected; }
    // Whether the user controls the program (UserControl): an automated
    // start begins without it and gains it when the user opens or creates
    // a document; a program never taken over ends when the last object a
    // client of another process held is released.
    bool HasUserControl() const { return m_bUserControl; }
    // Gaining control (false to true, by the user or by a client's
    // UserControl) calls the hook; the program then serves what belongs to
    // a user's program (the single-instance channel).
    // In a program started for clients, no user sees the windows until
    // somebody takes it over: they paint only when a picture of them is
    // asked for (SetWindowsUnseen of the window layer). Taken over once,
    // the program stays seen whatever a client sets afterwards.
    void SetUserControl(bool on);
    // The program was started for clients (the automation or embedding
    // switch): its windows are out of sight until somebody takes it over.
    void SetStartedForClients() {
        m_bStartedForClients = true;
        m_bTakenOver = false;
    }
    // A client showed (or hid) the main window (MainWindow.Visible or
    // WindowState): a program started for clients is seen while its main
    // window shows, as when a user controls it, so what it holds (document
    // windows, a running solve's progress window) shows with it; hidden
    // again, with no user controlling it, nothing more of it comes up.
    void SetMainWindowShown(bool shown);
    // The user's program: started by the user, or taken over (UserControl
    // True at any time since the start for clients). Clients neither
    // discard its unsaved work (Quit) nor keep its main window from the
    // user; a client that clears UserControl afterwards does not make it
    // the clients' again, since the user may have worked in it meanwhile.
    bool IsUsersProgram() const { return !m_bStartedForClients || m_bUserControl || m_bTakenOver; }
    // Whether the user took over a program started for clients.
    bool WasTakenOver() const { return m_bStartedForClients && m_bTakenOver; }
    // A client hid the main window and none has shown it since.
    bool MainWindowHiddenByClient() const { return m_bHiddenByClient; }
    void SetUserControlHook(std::function<void()> hook) { m_userControlHook = std::move(hook); }
    // Started for clients and never taken over by a user: the program is
    // its clients' tool. It keeps out of the user's settings (the recent
    // files, the window's place) and, shown for a client, opens beside the
    // client's window without taking the keyboard from it.
    bool ServesClientsOnly() const { return !IsUsersProgram(); }
    // The client's own window on the screen (SetClientWindow); null until a
    // client gives it.
    const CRect* GetClientWindow() const {
        return m_bClientWindowKnown ? &m_clientWindow : nullptr;
    }

    // IUnknown: counts only; the object lives for the whole process.
    HRESULT QueryInterface(const IID& riid, void** ppv) override;
    unsigned long AddRef() override;
    unsigned long Release() override;

    HRESULT get_Application(Corvane::IApplication** value) override;
    HRESULT get_Name(BSTR* value) override;
    HRESULT get_Parent(Corvane::IApplication** value) override;
    HRESULT Quit() override;
    // Quit as `caller` asked it ("Quit", "MainWindow.Close"): a refusal
    // names the member the client called.
    HRESULT QuitFor(const char* caller);
    HRESULT get_UserControl(VARIANT_BOOL* value) override;
    // Any value other than 0 gives the user control.
    HRESULT put_UserControl(VARIANT_BOOL value) override;
    HRESULT get_Path(BSTR* value) override;
    HRESULT get_MainWindow(Corvane::Window** value) override;
    HRESULT get_Windows(Corvane::Windows** value) override;
    HRESULT get_CurrentDirectory(BSTR* value) override;
    // E_INVALIDARG (the directory unchanged) for an empty text, a path that
    // names nothing or a file, or a directory that cannot be entered.
    HRESULT put_CurrentDirectory(BSTR value) override;
    HRESULT get_Problems(Corvane::Documents** value) override;
    HRESULT get_Models(Corvane::Documents** value) override;
    HRESULT get_DataDocs(std::int32_t problemKind, Corvane::Documents** value) override;
    HRESULT get_ActiveProblem(Corvane::IProblem** value) override;
    HRESULT get_ActiveWindow(Corvane::Window** value) override;
    HRESULT PointXY(double x, double y, Corvane::Point** value) override;
    HRESULT PointRA(double r, double angle, Corvane::Point** value) override;
    HRESULT get_Version(BSTR* value) override;
    HRESULT get_Reserved20(std::int32_t* value) override;
    HRESULT get_Circuits(Corvane::Documents** value) override;
    HRESULT Rect(double left, double top, double right, double bottom,
                 Corvane::Rectangle** value) override;
    HRESULT get_EmptyRect(Corvane::Rectangle** value) override;
    HRESULT get_Constants(Corvane::Constants** value) override;
    // The problem a client works on (a tool's base problem): the path when
    // it can be solved where it lies and `always` is false, else the user's
    // copy (app/work_copy.h), made or found; E_INVALIDARG for an empty path,
    // E_FAIL with the reason when no copy can be made.
    HRESULT WorkingCopy(BSTR problemPath, VARIANT_BOOL always, BSTR* value) override;
    // E_INVALIDARG for a width or height below 1. A main window already
    // shown for clients moves beside the window at once.
    HRESULT SetClientWindow(std::int32_t left, std::int32_t top, std::int32_t width,
                            std::int32_t height) override;

    // The document kind of the data documents of a problem kind: 0->2,
    // 1->3, 2->4, 3->5, 4->6, 5->7, 6->8, 8->9, any other 10.
    static std::int32_t DataDocKind(std::int32_t problemKind);

  private:
    CoCalvoraApp() = default;
    // Null while the members may run; else the failure they answer.
    HRESULT Unavailable() const;
    HRESULT MakeDocuments(std::int32_t kind, Corvane::Documents** value);
    // Whether anybody sees the program, from the three flags below.
    void UpdateSeen();

    CCalvoraApp* m_pApp = nullptr;
    bool m_bDisconnected = false;
    bool m_bUserControl = true;
    bool m_bStartedForClients = false;
    // UserControl was True at some time since the start for clients.
    bool m_bTakenOver = false;
    bool m_bMainWindowShown = false;
    bool m_bHiddenByClient = false;
    bool m_bClientWindowKnown = false;
    CRect m_clientWindow;
    std::function<void()> m_userControlHook;
    std::atomic<std::int32_t> m_nRefs{0};
};

class CCalvoraAppClassFactory : public IClassFactory {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IClassFactory>(this, iid); }

    // E_POINTER for a null ppv; else *ppv cleared; CLASS_E_NOAGGREGATION for
    // an outer object; E_FAIL while no program is bound; otherwise the
    // application object's interface `riid`.
    HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override;
    HRESULT LockServer(bool lock) override;
};

// Binds the application object to a running program for the binding's
// life, makes it the source of every object's Application member and of
// the documents collections' templates, registers the class objects of the
// server (Problem, Application, DataDoc, Model, each under the CLSID the
// type library gives) and, with `registerRunning`, registers the
// application (weakly) as the running object of Calvora.Application. The
// destructor revokes the running object, then the class objects, and
// unbinds.
class ApplicationAutomation {
  public:
    ApplicationAutomation(CCalvoraApp& app, bool registerRunning);
    ~ApplicationAutomation();
    ApplicationAutomation(const ApplicationAutomation&) = delete;
    ApplicationAutomation& operator=(const ApplicationAutomation&) = delete;
    std::uint32_t GetRunningCookie() const { return m_nCookie; }

    // Lets clients in other processes reach the server's classes (and,
    // with `registerRunning` above, its running application) through the
    // runtime folder; their calls run on the GUI thread one at a time. An
    // automated start (`automated`) begins without user control and ends
    // when its last remote object is released while the user has none.
    // False with `error` when the endpoint cannot be made (the program
    // then serves only its own process).
    bool ServeOtherProcesses(bool automated, std::string* error);
    // Ends every connection of other processes (Quit): their objects
    // answer RPC_E_DISCONNECTED.
    void DisconnectOtherProcesses();
    // Withdraws this program's entries and refuses new activations: it is
    // ending, so clients go on to the next server.
    void EndServingOtherProcesses();
    // Once no client of another process holds an object any more: the main
    // window of the user's program that a client hid comes back on the
    // screen (a tool gives back what it changed, also when it died).

  private:
    void OnRemoteReleased();

    std::uint32_t m_nCookie = 0;
    std::vector<std::uint32_t> m_classCookies;
    std::vector<CLSID> m_classIds;
    CLSID m_applicationClsid{};
    bool m_bEndWhenReleased = false;
    std::unique_ptr<Remote::Server> m_pRemote;
};

// IApplication::Quit of the bound program; the main window's Close.
HRESULT QuitApplication();
