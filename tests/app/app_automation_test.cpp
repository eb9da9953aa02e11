// The application object as clients use it: its members by name through
// IDispatch and through the table of functions, the class factory and the
// running-object registration, and Quit (documents closed without asking,
// a running solve stopped and joined first, the main window closed).

#include "app/app_automation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "app/calvora_app.h"
#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/window_automation.h"
#include "automation/collections.h"
#include "automation/value_objects.h"
#include "examples/example_set.h"
#include "platform/com/running_object.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/win/win_app.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_driver.h"
#include "problem/stage_table.h"
#include "tests/app/scoped_env.h"
#include "tests/automation/automation_test_support.h"
#include "tests/temp_dir.h"

namespace {

using test_support::Get;
using test_support::Number;
using test_support::Put;
using test_support::TempDir;

// The folder of the running test program, read independently of the code
// under test.
std::string ProgramFolder() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    buffer[n] = 0;
    return std::filesystem::path(buffer).parent_path().string() + "/";
}

class NoteView : public CViewWindow {};

// Closing the main window ends the program's message loop (it posts the
// quit, as it must). The tests go on afterwards, so the loop is run once to
// take that quit; otherwise the next modal loop would end at once.
void TakeThePostedQuit() {
    WinApp::PostTask([] { PostQuitMessage(0); });
    WinApp::Run();
}

class AppAutomationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1);
        AppProfile().SetRegistryKey("Calvora");
        AppProfile().SetApplicationName("Calvex");
        m_app.InstallServices();
        ProblemSpace::AppServices::Instance().SetLoadingDocument(nullptr);
        m_frame = new CMainFrame();
        ASSERT_TRUE(m_frame->LoadFrame(128, WS_OVERLAPPED | WS_CAPTION, nullptr));
        m_hMain = m_frame->m_hWnd;
        SetMainWnd(m_frame);
        m_frame->MoveWindow(40, 30, 900, 700);
        m_frame->ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        m_binding = std::make_unique<ApplicationAutomation>(m_app, true);
        m_object = &CoCalvoraApp::Instance();
    }
    void TearDown() override {
        m_binding.reset();
        ProblemSpace::AppServices::Instance().SetLoadingDocument(nullptr);
        m_app.ExitInstance();
        // Not the program's main window any more, so that destroying it does
        // not end the message loop of the tests that follow.
        SetMainWnd(nullptr);
        if (CWnd::IsWindow(m_hMain)) m_frame->DestroyWindow();
        WinApp::PumpUntilIdle();
        unsetenv("CALVORA_REGISTRY_ROOT");
        std::error_code ec;
        std::filesystem::current_path(m_cwd, ec);
    }
    IDispatch* App() { return m_object; }

    // A small problem of the examples, opened in the problem template.
    CProblemDoc* OpenProblem(const std::string& name) {
        const Examples::Example* plate = Examples::FindExample("parallel_plate");
        const std::string folder = m_files.File(name);
        std::filesystem::create_directories(folder);
        plate->Build(folder, 0.0025);
        return dynamic_cast<CProblemDoc*>(
            m_app.GetProblemTemplate()->OpenDocumentFile(plate->ProblemPath(folder), false));
    }
    CChildFrame* OpenChild(bool visible) {
        auto* child = new CChildFrame();
        if (!child->LoadFrame(0, WS_CHILD | (visible ? WS_VISIBLE : 0), m_frame)) return nullptr;
        (new NoteView())->CreateView(child, nullptr);
        child->InitialUpdateFrame(nullptr, visible);
        if (!visible) child->SetMadeVisible(false);
        WinApp::PumpUntilIdle();
        return child;
    }

    std::filesystem::path m_cwd = std::filesystem::current_path();
    TempDir m_registry;
    TempDir m_files;
    CCalvoraApp m_app;
    CMainFrame* m_frame = nullptr;
    HWND m_hMain = nullptr;
    std::unique_ptr<ApplicationAutomation> m_binding;
    CoCalvoraApp* m_object = nullptr;
};

TEST_F(AppAutomationTest, NamePathVersionAndTheValueFactories) {
    EXPECT_EQ(Utf8FromBstr(Get(App(), "Name").bstrVal), "Calvex 5.5");
    EXPECT_EQ(Utf8FromBstr(Get(App(), "Path").bstrVal), ProgramFolder());
    // The build's version, ending with a blank; the tools refuse the
    // "cannot be read" answer 1.0.0.0.
    test_support::ScriptResult version;
    test_support::Invoke(version, App(), "Version", DISPATCH_PROPERTYGET);
    EXPECT_EQ(version.hr, S_OK);
    EXPECT_EQ(Utf8FromBstr(version.value.bstrVal), "5.5.0.0 ");
    EXPECT_EQ(m_object->get_Version(nullptr), E_POINTER);

    // PointRA is exact at right angles.
    struct Row {
        const char* name;
        double r, angle, x, y;
    } rows[] = {{"2 at pi/2", 2, std::numbers::pi / 2, 0, 2},
                {"1 at pi", 1, std::numbers::pi, -1, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Variant point = Get(App(), "PointRA", {Variant(row.r), Variant(row.angle)});
        ASSERT_EQ(point.vt, VT_DISPATCH);
        EXPECT_EQ(Number(Get(point.pdispVal, "X")), row.x);
        EXPECT_EQ(Number(Get(point.pdispVal, "Y")), row.y);
    }
    Variant rect =
        Get(App(), "RectangleLTRB", {Variant(1.0), Variant(2.0), Variant(3.0), Variant(4.0)});
    ASSERT_EQ(rect.vt, VT_DISPATCH);
    EXPECT_EQ(Number(Get(rect.pdispVal, "Bottom")), 4.0);
    // The value objects lead back to the one application object.
    Variant back = Get(rect.pdispVal, "Application");
    ASSERT_EQ(back.vt, VT_DISPATCH);
    EXPECT_EQ(back.pdispVal, App());
    Variant empty = Get(App(), "EmptyRectangle");
    EXPECT_EQ(Get(empty.pdispVal, "IsNull").boolVal, VARIANT_TRUE);
    EXPECT_EQ(Number(Get(Get(App(), "Constants").pdispVal, "SpeedOfLight")), 299792458.0);
    // Parent and Application are the object itself.
    EXPECT_EQ(Get(App(), "Parent").pdispVal, App());
    // UserControl takes any non-zero value as true.
    ASSERT_EQ(Put(App(), "UserControl", Variant(false)), S_OK);
    EXPECT_EQ(Get(App(), "UserControl").boolVal, VARIANT_FALSE);
    ASSERT_EQ(m_object->put_UserControl(1), S_OK);
    EXPECT_EQ(Get(App(), "UserControl").boolVal, VARIANT_TRUE);
}

TEST_F(AppAutomationTest, ErrorInformationIsOfferedForTheObjectsOwnInterfaces) {
    struct Row {
        const char* name;
        ComPtr<IUnknown> object;
        IID own;
    } rows[] = {
        {"application", ComPtr<IUnknown>(static_cast<IDispatch*>(App())),
         Corvane::IApplication::kIid},
        {"main window", ComPtr<IUnknown>(m_frame->GetAutomationLink().GetWindow()),
         Corvane::Window::kIid},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<ISupportErrorInfo> support = row.object.As<ISupportErrorInfo>();
        ASSERT_TRUE(support);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(row.own), S_OK);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(Corvane::Windows::kIid), S_FALSE);
    }
}

// WorkingCopy as a tool calls it by name: a problem that can be solved
// where it lies is itself unless a copy is asked for; one that cannot (its
// results' name held by a folder, which stops the super-user too) is the
// user's copy under ~/Calvora, the same copy each time; no room for a copy,
// a ~/Calvora another user could change and an empty path are errors with
// their reasons.
TEST_F(AppAutomationTest, WorkingCopyIsTheProblemOrTheUsersCopy) {
    namespace fs = std::filesystem;
    const fs::path home = m_files.File("home");
    fs::create_directories(home);
    test_support::ScopedEnv homeVariable{"HOME", home.c_str()};
    const Examples::Example* plate = Examples::FindExample("parallel_plate");
    ASSERT_NE(plate, nullptr);
    const fs::path own = m_files.File("own/plate");
    const fs::path shipped = m_files.File("shipped/plate");
    for (const fs::path& folder : {own, shipped}) {
        fs::create_directories(folder);
        plate->Build(folder.string(), 0.0025);
    }
    const fs::path ownProblem = plate->ProblemPath(own.string());
    const fs::path shippedProblem = plate->ProblemPath(shipped.string());
    fs::create_directory(shippedProblem.parent_path() /
                         (shippedProblem.stem().string() + ".res"));
    struct Row {
        const char* name;
        fs::path problem;
        bool always;
        fs::path expected;
    };
    const Row rows[] = {
        {"a problem of the user's", ownProblem, false, ownProblem},
        {"the same with a copy asked for", ownProblem, true,
         home / "Calvora" / "plate" / ownProblem.filename()},
        {"a problem that cannot be solved where it lies", shippedProblem, false,
         home / "Calvora" / "plate-2" / shippedProblem.filename()},
        {"that problem again", shippedProblem, false,
         home / "Calvora" / "plate-2" / shippedProblem.filename()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::ScriptResult result;
        test_support::Invoke(result, App(), "WorkingCopy", DISPATCH_METHOD,
                             {Variant(row.problem.string()), Variant(row.always)});
        ASSERT_EQ(result.hr, S_OK) << result.Description();
        EXPECT_EQ(Utf8FromBstr(result.value.bstrVal), row.expected.string());
        EXPECT_TRUE(fs::is_regular_file(row.expected));
    }
    // The optional argument left out.
    EXPECT_EQ(Utf8FromBstr(Get(App(), "WorkingCopy", {Variant(ownProblem.string())}).bstrVal),
              ownProblem.string());

    BSTR out = nullptr;
    EXPECT_EQ(m_object->WorkingCopy(BStr(""), VARIANT_FALSE, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    fs::remove_all(home / "Calvora");
    std::ofstream(home / "Calvora") << "a file, not a folder";
    EXPECT_EQ(m_object->WorkingCopy(BStr(shippedProblem.string()), VARIANT_FALSE, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(test_support::TakeErrorText().find((home / "Calvora").string()), std::string::npos);
    // ~/Calvora leading to a folder another user could change (everybody
    // may write it, no sticky bit): refused in words, nothing made there.
    fs::remove(home / "Calvora");
    const fs::path open = m_files.File("open");
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all, fs::perm_options::replace);
    fs::create_directory_symlink(open, home / "Calvora");
    EXPECT_EQ(m_object->WorkingCopy(BStr(shippedProblem.string()), VARIANT_FALSE, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    const std::string said = test_support::TakeErrorText();
    EXPECT_NE(said.find("others may write it and it has no sticky bit"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(open));
}

// What is no problem file is refused in words whether or not a copy is
// asked for, and nothing is copied for it: a FIFO (never waited on), a
// folder, a device, the process's own memory, the root, a missing file and
// a file that does not read as a problem.
TEST_F(AppAutomationTest, WorkingCopyRefusesWhatIsNoProblemFile) {
    namespace fs = std::filesystem;
    const fs::path home = m_files.File("home");
    fs::create_directories(home);
    test_support::ScopedEnv homeVariable{"HOME", home.c_str()};
    const std::string fifo = m_files.File("fifo.pbm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = m_files.File("folder.pbm");
    fs::create_directory(folder);
    const std::string notes = m_files.File("notes.pbm");
    std::ofstream(notes) << "not a problem\n";
    struct Row {
        const char* name;
        std::string path;
        const char* says;
    };
    const Row rows[] = {
        {"a FIFO", fifo, "is not a regular file"},
        {"a folder", folder, "is a folder"},
        {"a device", "/dev/zero", "is not a regular file"},
        {"the process's own memory", "/proc/self/mem", "cannot be read as a problem"},
        {"the root", "/", "is a folder"},
        {"a missing file", m_files.File("missing.pbm"), "there is no such file"},
        {"a file that is no problem", notes, "cannot be read as a problem"},
    };
    for (const Row& row : rows) {
        for (const bool always : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (always ? ", a copy asked for" : ""));
            test_support::ScriptResult result;
            test_support::Invoke(result, App(), "WorkingCopy", DISPATCH_METHOD,
                                 {Variant(row.path), Variant(always)});
            EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
            EXPECT_EQ(result.info.scode, E_INVALIDARG);
            EXPECT_EQ(result.Description().rfind(row.path + ": ", 0), 0u) << result.Description();
            EXPECT_NE(result.Description().find(row.says), std::string::npos)
                << result.Description();
        }
    }
    EXPECT_FALSE(fs::exists(home / "Calvora")) << "nothing is copied";
}

// Where the client's window is: a position is bounded as every window's
// is, so that its corners (position plus size) are always in range.
TEST_F(AppAutomationTest, SetClientWindowRefusesAPositionOutOfRange) {
    struct Row {
        const char* name;
        std::int32_t left, top, width, height;
        HRESULT expected;
    };
    const Row rows[] = {
        {"a right edge past the largest number", 2147483597, 0, 4096, 4096, E_INVALIDARG},
        {"a bottom edge past the largest number", 0, 2147483597, 4096, 4096, E_INVALIDARG},
        {"the smallest number", INT32_MIN, INT32_MIN, 1, 1, E_INVALIDARG},
        {"just beyond the bound", 16385, 0, 100, 100, E_INVALIDARG},
        {"at the bounds", 16384, -16384, 4096, 4096, S_OK},
        {"on the screen", 40, 30, 800, 600, S_OK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::ScriptResult result;
        test_support::Invoke(
            result, App(), "SetClientWindow", DISPATCH_METHOD,
            {Variant(row.left), Variant(row.top), Variant(row.width), Variant(row.height)});
        if (row.expected == S_OK) {
            EXPECT_EQ(result.hr, S_OK) << result.Description();
            continue;
        }
        EXPECT_EQ(result.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(result.info.scode, row.expected);
        EXPECT_NE(result.Description().find("the left and top must be -16384 to 16384 pixels"),
                  std::string::npos)
            << result.Description();
    }
}

TEST_F(AppAutomationTest, CurrentDirectory) {
    const std::string folder = m_files.Path();
    const std::string file = m_files.File("plain.txt");
    std::ofstream(file) << "x";
    ASSERT_EQ(Put(App(), "CurrentFolder", Variant(folder)), S_OK);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder));
    EXPECT_EQ(Utf8FromBstr(Get(App(), "CurrentFolder").bstrVal), folder);
    struct Row {
        const char* name;
        std::string value;
    } rows[] = {
        {"a file", file},
        {"nothing", m_files.File("missing")},
        {"empty", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m_object->put_CurrentDirectory(BStr(row.value)), E_INVALIDARG);
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder))
            << "the directory is left as it was";
    }
}

TEST_F(AppAutomationTest, DocumentCollectionsAndTheActiveProblem) {
    struct Row {
        std::int32_t problemKind;
        std::int32_t docKind;
    } rows[] = {{0, 2}, {1, 3},  {2, 4}, {3, 5},  {4, 6},  {5, 7},
                {6, 8}, {7, 10}, {8, 9}, {9, 10}, {-1, 10}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.problemKind);
        Variant docs = Get(App(), "DataDocs", {Variant(row.problemKind)});
        ASSERT_EQ(docs.vt, VT_DISPATCH);
        auto* collection =
            static_cast<Automation::CoDocuments*>(static_cast<Corvane::Documents*>(docs.pdispVal));
        EXPECT_EQ(collection->GetKind(), row.docKind);
    }
    EXPECT_EQ(Get(Get(App(), "DataDocs", {Variant(std::int32_t{7})}).pdispVal, "Count").lVal, 0);

    // No problem open: S_FALSE and nothing.
    Corvane::IProblem* problem = reinterpret_cast<Corvane::IProblem*>(0x1);
    EXPECT_EQ(m_object->get_ActiveProblem(&problem), S_FALSE);
    EXPECT_EQ(problem, nullptr);
    EXPECT_EQ(m_object->get_ActiveProblem(nullptr), E_POINTER);
    EXPECT_EQ(Get(Get(App(), "Problems").pdispVal, "Count").lVal, 0);

    // One problem: counted, and found as the active problem, whose object
    // is the problem's own.
    CProblemDoc* open = OpenProblem("one");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(Get(Get(App(), "Problems").pdispVal, "Count").lVal, 1);
    EXPECT_EQ(Get(Get(App(), "DataDocs", {Variant(std::int32_t{0})}).pdispVal, "Count").lVal, 1);
    ASSERT_EQ(m_object->get_ActiveProblem(&problem), S_OK);
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(ComPtr<IUnknown>(problem).As<IUnknown>(),
              ComPtr<IUnknown>(open->PeekAutomationObject()).As<IUnknown>())
        << "the document's one object";
    problem->Release();
    EXPECT_EQ(ProblemSpace::AppServices::Instance().GetCurrentProblem(), open)
        << "found once, it stays the current problem";
}

TEST_F(AppAutomationTest, WindowsMainWindowAndActiveWindow) {
    Variant main = Get(App(), "MainWindow");
    ASSERT_EQ(main.vt, VT_DISPATCH);
    EXPECT_EQ(main.pdispVal, static_cast<IDispatch*>(m_frame->GetAutomationLink().GetWindow()));
    Corvane::Window* none = reinterpret_cast<Corvane::Window*>(0x1);
    EXPECT_EQ(m_object->get_ActiveWindow(&none), S_FALSE);
    EXPECT_EQ(none, nullptr);

    CChildFrame* first = OpenChild(true);
    CChildFrame* hidden = OpenChild(false);
    CChildFrame* second = OpenChild(true);
    ASSERT_TRUE(first && hidden && second);
    second->ActivateFrame();
    WinApp::PumpUntilIdle();
    Variant windows = Get(App(), "Windows");
    EXPECT_EQ(Get(windows.pdispVal, "Count").lVal, 2) << "the hidden window is not counted";
    Variant active = Get(App(), "ActiveWindow");
    EXPECT_EQ(active.pdispVal, static_cast<IDispatch*>(AutomationLinkOf(*second)->GetWindow()));
    first->ActivateFrame();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(Get(App(), "ActiveWindow").pdispVal,
              static_cast<IDispatch*>(AutomationLinkOf(*first)->GetWindow()));
}

TEST_F(AppAutomationTest, TheClassFactoryAndTheRunningObjectGiveTheOneApplication) {
    auto factory = ComObject<CCalvoraAppClassFactory>::Create();
    ComPtr<Corvane::IApplication> a, b;
    ASSERT_EQ(factory->CreateInstance(nullptr, Corvane::IApplication::kIid,
                                      reinterpret_cast<void**>(a.Receive())),
              S_OK);
    ASSERT_EQ(
        factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(b.Receive())),
        S_OK);
    EXPECT_EQ(static_cast<IDispatch*>(a.Get()), static_cast<IDispatch*>(b.Get()));
    BStr name;
    ASSERT_EQ(b->get_Name(name.Receive()), S_OK);
    EXPECT_EQ(name.ToUtf8(), "Calvex 5.5");

    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(a.Get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);

    ComPtr<IUnknown> running;
    ASSERT_EQ(GetActiveObject(Corvane::CLSID_Application, nullptr, running.Receive()), S_OK);
    EXPECT_EQ(running.As<Corvane::IApplication>().Get(), a.Get());
    running = nullptr;
    // The binding ends: the registration goes and the members say so.
    m_binding.reset();
    EXPECT_EQ(GetActiveObject(Corvane::CLSID_Application, nullptr, running.Receive()),
              MK_E_UNAVAILABLE);
    EXPECT_EQ(a->get_Name(name.Receive()), RPC_E_DISCONNECTED);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &out), E_FAIL);
}

TEST_F(AppAutomationTest, QuitClosesModifiedDocumentsWithoutAskingAndTheMainWindow) {
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter log([&](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdCancel;
    });
    CProblemDoc* problem = OpenProblem("modified");
    ASSERT_NE(problem, nullptr);
    problem->SetModifiedFlag(true);
    problem->GetDataDoc1()->SetModifiedFlag(true);
    const std::string path = problem->GetPathName();
    const auto written = std::filesystem::last_write_time(path);
    // A program of clients: what they changed is theirs to drop.
    m_object->SetStartedForClients();
    m_object->SetUserControl(false);

    ComPtr<Corvane::Window> main(m_frame->GetAutomationLink().GetWindow());
    ASSERT_EQ(test_support::Call(App(), "Quit"), S_OK);
    WinApp::PumpUntilIdle();
    TakeThePostedQuit();
    EXPECT_TRUE(boxes.empty()) << "nothing was asked";
    EXPECT_TRUE(m_app.GetProblemTemplate()->GetDocuments().empty());
    EXPECT_EQ(std::filesystem::last_write_time(path), written) << "changes discarded";
    EXPECT_FALSE(CWnd::IsWindow(m_hMain)) << "the main window closed";
    // Clients are disconnected.
    BStr name;
    EXPECT_EQ(m_object->get_Name(name.Receive()), RPC_E_DISCONNECTED);
    EXPECT_EQ(test_support::TakeErrorText(), "The application has quit.");
    std::int32_t width = 0;
    EXPECT_EQ(main->get_Width(&width), RPC_E_DISCONNECTED);
    // The windows of the tests that follow are seen again.
    m_object->SetUserControl(true);
}

// The user's own program (the user started it or took it over) keeps the
// user's unsaved work: Quit, or Close of the main window, is refused in
// words naming what would be lost, nothing is closed or asked, and the
// program goes on serving. With nothing unsaved Quit ends it.
TEST_F(AppAutomationTest, QuitNeverDiscardsTheUsersUnsavedWork) {
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter log([&](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdCancel;
    });
    CProblemDoc* problem = OpenProblem("users");
    ASSERT_NE(problem, nullptr);
    CDocument* data = problem->GetDataDoc1();
    ASSERT_NE(data, nullptr);
    VARIANT_BOOL user = VARIANT_FALSE;
    ASSERT_EQ(m_object->get_UserControl(&user), S_OK);
    ASSERT_EQ(user, VARIANT_TRUE) << "a program bound as the user's";
    data->SetModifiedFlag(true);
    const std::string dataPath = data->GetPathName();
    ASSERT_FALSE(dataPath.empty());
    const auto written = std::filesystem::last_write_time(dataPath);
    ComPtr<Corvane::Window> main(m_frame->GetAutomationLink().GetWindow());

    struct Row {
        const char* name;
        IDispatch* object;
        const char* member;
        std::vector<Variant> args;
        bool userControl;  // false: a client cleared UserControl first
    };
    const Row rows[] = {
        {"Application.Quit", App(), "Quit", {}, true},
        {"MainWindow.Close", main.Get(), "Close", {Variant(false), Variant("")}, true},
        {"Quit after a client cleared UserControl", App(), "Quit", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(Put(App(), "UserControl", Variant(row.userControl)), S_OK);
        test_support::ScriptResult refused;
        test_support::Invoke(refused, row.object, row.member, DISPATCH_METHOD, row.args);
        EXPECT_EQ(refused.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(refused.info.scode, E_ACCESSDENIED);
        const std::string why = refused.Description();
        EXPECT_NE(why.find("unsaved changes of " + dataPath), std::string::npos) << why;
        EXPECT_NE(why.find("Nothing was closed"), std::string::npos) << why;
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_TRUE(CWnd::IsWindow(m_hMain)) << "the user's window stays";
        EXPECT_FALSE(m_object->IsDisconnected());
        ASSERT_EQ(m_app.GetProblemTemplate()->GetDocuments().size(), 1u);
        EXPECT_TRUE(data->IsModified()) << "the edit is still there";
        EXPECT_EQ(std::filesystem::last_write_time(dataPath), written);
        BStr name;
        EXPECT_EQ(m_object->get_Name(name.Receive()), S_OK) << "clients are still served";
    }

    // Saved by the user, nothing is lost: Quit ends the program.
    data->SetModifiedFlag(false);
    problem->SetModifiedFlag(false);
    ASSERT_EQ(test_support::Call(App(), "Quit"), S_OK);
    WinApp::PumpUntilIdle();
    TakeThePostedQuit();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(CWnd::IsWindow(m_hMain));
    EXPECT_TRUE(m_object->IsDisconnected());
}

TEST_F(AppAutomationTest, CloseOfTheMainWindowQuits) {
    ComPtr<Corvane::Window> main(m_frame->GetAutomationLink().GetWindow());
    test_support::ScriptResult closed;
    test_support::Invoke(closed, main.Get(), "Close", DISPATCH_METHOD,
                         {Variant(true), Variant("ignored.txt")});
    EXPECT_EQ(closed.hr, S_OK);
    WinApp::PumpUntilIdle();
    TakeThePostedQuit();
    EXPECT_FALSE(CWnd::IsWindow(m_hMain));
    EXPECT_TRUE(m_object->IsDisconnected());
    EXPECT_FALSE(std::filesystem::exists("ignored.txt"));
}

// A gate one thread opens and another waits for.
class Gate {
  public:
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_open; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

TEST_F(AppAutomationTest, QuitStopsARunningSolveBeforeTheProblemGoes) {
    Gate entered;
    std::atomic<bool> sawStop{false};
    std::atomic<bool> leftStage{false};
    ProblemSpace::StageTable table;
    // A solver stage that runs until it is told to stop.
    table[ProblemSpace::StageSlot::LinearSolver] = [&](CProblemDoc& p, SolveDialog&) {
        entered.Open();
        while (p.m_bSolving.load()) std::this_thread::yield();
        sawStop = true;
        leftStage = true;
        return 1;
    };
    table[ProblemSpace::StageSlot::ScalarPostSolve] = [](CProblemDoc&, SolveDialog&) { return 0; };
    ProblemSpace::ScopedStageTable scoped(std::move(table));
    CProblemDoc* problem = OpenProblem("solving");
    ASSERT_NE(problem, nullptr);
    // The clients' program: what the solve changed is theirs to drop.
    m_object->SetStartedForClients();
    m_object->SetUserControl(false);
    ASSERT_EQ(ProblemSpace::SolveProblem(*problem, true, nullptr), S_OK);
    entered.Wait();

    ASSERT_EQ(m_object->Quit(), S_OK);
    EXPECT_TRUE(sawStop.load());
    EXPECT_TRUE(leftStage.load()) << "the solver thread left before the documents closed";
    EXPECT_TRUE(m_app.GetProblemTemplate()->GetDocuments().empty());
    WinApp::PumpUntilIdle();
    TakeThePostedQuit();
    EXPECT_FALSE(CWnd::IsWindow(m_hMain));
    m_object->SetUserControl(true);
}

}  // namespace
