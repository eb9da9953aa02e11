// No command is enabled and silent: every pop-up of the main window's menu
// bar is opened as a real menu opens it (WM_INITMENUPOPUP), in each kind of
// window the program shows (the field windows of general, AC and stress
// results, a contour's table and XY plot, the circuit window among them),
// and every enabled item, sent as a command, must do something the user can
// see: a window, a dialog, a message, a file dialog, a document or window
// change, a check mark, the clipboard. A message that the command is not
// available in this build is no such thing: an enabled item must work.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/addin_manager.h"
#include "app/addin_registration.h"
#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "app/recent_file_menu.h"
#include "platform/com/com_ptr.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/win/clipboard.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "post/show_doc.h"
#include "problem/problem_doc.h"
#include "tests/app/program_environment.h"
#include "tests/automation/automation_test_support.h"
#include "tests/win/access_keys.h"
#include "views/float_view.h"

namespace {

namespace fs = std::filesystem;

const std::string kWalkExampleDir = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";
constexpr UINT kNobodysCommand = 0xEFFF;

struct MenuItem {
    UINT id;
    std::string path;  // "File > Save"
    bool checked;
};

// What a user can see of the program, to compare before and after a
// command.
struct Snapshot {
    std::vector<std::tuple<HWND, bool, std::string, long, long, long, long>> windows;
    std::vector<std::tuple<const CDocument*, bool, std::string>> documents;
    std::map<UINT, std::tuple<bool, int, std::string>> menu;
    std::string status;
    std::vector<float> viewRect;
    bool maximized = false;  // the active document window fills the client area without its frame
    // Name, file serial number and write time: a save writes a new file beside
    // and renames it over the old one, so the serial number tells two saves
    // apart even within one tick of the file system's clock.
    std::vector<std::tuple<std::string, unsigned long long, long long>> files;
    bool operator==(const Snapshot&) const = default;
};

class MenuWalkTest : public ::testing::Test, protected test_support::ProgramEnvironment {
  protected:
    enum class Scene {
        Empty,
        Problem,
        Model,
        Data,
        Field,
        AcField,
        StressField,
        ContourTable,
        ContourPlot,
        Circuit
    };

    // The example a scene opens, and its problem file.
    static std::string SceneExample(Scene scene) {
        switch (scene) {
            case Scene::AcField:
                return "ac_slab";
            case Scene::StressField:
                return "plate_hole";
            case Scene::Circuit:
                return "coil_circuit";
            default:
                return "coaxial";
        }
    }

    void SetUp() override {
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
    }
    void TearDown() override {
        if (app.GetMainFrame() != nullptr) {
            app.GetDocManager()->CloseAllDocuments(true);
            app.GetMainFrame()->SendMessage(WM_CLOSE);
        }
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }

    // A fresh copy of the example, opened as the scene asks.
    void Enter(Scene scene) {
        app.GetDocManager()->CloseAllDocuments(true);
        WinApp::PumpUntilIdle();
        const std::string example = SceneExample(scene);
        const fs::path source = fs::path(kWalkExampleDir).parent_path() / example;
        for (const fs::directory_entry& entry : fs::directory_iterator(source))
            fs::copy_file(entry.path(), dir.File(entry.path().filename().string()),
                          fs::copy_options::overwrite_existing);
        const std::string problemFile = dir.File(example + ".pbm");
        // No results of an earlier scene's solve.
        fs::remove(dir.File(example + ".res"));
        const bool solved = scene == Scene::Field || scene == Scene::AcField ||
                            scene == Scene::StressField || scene == Scene::ContourTable ||
                            scene == Scene::ContourPlot;
        if (solved) {
            // The problem solved, its results in their field window.
            ASSERT_EQ(app.SolveListedProblems({problemFile}), 0) << err.str();
            auto* problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(problemFile));
            ASSERT_NE(problem, nullptr);
            problem->AnalyzeResultsCommand();
            WinApp::PumpUntilIdle();
            CMDIChildWindow* field = app.GetMainFrame()->MDIGetActive();
            ASSERT_NE(field, nullptr) << "the field window is open";
            ASSERT_NE(dynamic_cast<ShowSpace::ShowDoc*>(field->GetActiveDocument()), nullptr);
            if (scene == Scene::ContourTable || scene == Scene::ContourPlot)
                OpenContourWindow(problemFile, scene == Scene::ContourTable ? "GetTableWindow"
                                                                            : "GetXYPlotWindow");
        } else {
            const std::string file = scene == Scene::Problem ? problemFile
                                     : scene == Scene::Model ? dir.File(example + ".mod")
                                     : scene == Scene::Data  ? dir.File(example + ".des")
                                     : scene == Scene::Circuit ? dir.File(example + ".kcr")
                                                             : std::string();
            if (!file.empty()) ASSERT_NE(app.OpenDocumentFile(file), nullptr) << file;
            WinApp::PumpUntilIdle();
        }
        // A drawing shows a part of itself, so that fitting it changes the
        // view.
        if (CMDIChildWindow* child = app.GetMainFrame()->MDIGetActive())
            if (auto* view = dynamic_cast<CFloatView*>(child->GetActiveViewWindow())) {
                const FloatRect r = view->GetVisibleWorldRect();
                view->SetWorldRect({r.x0, r.y0, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}, true);
                WinApp::PumpUntilIdle();
            }
    }

    // A circle round the axis as the coaxial field window's contour, drawn
    // through the object model as a script draws it, and the contour's
    // table or XY plot window (`opener`) opened on it: the active window.
    void OpenContourWindow(const std::string& problemFile, const char* opener) {
        ComPtr<IDispatch> application;
        application.Attach(GetAddinHost().application());
        ASSERT_TRUE(application);
        Variant problems = test_support::Get(application.Get(), "Problems");
        Variant problem = test_support::Get(problems.pdispVal, "Open", {Variant(problemFile)});
        ASSERT_EQ(problem.vt, VT_DISPATCH);
        Variant result = test_support::Get(problem.pdispVal, "Result");
        ASSERT_EQ(result.vt, VT_DISPATCH);
        Variant window = test_support::Get(result.pdispVal, "GetFieldWindow", {Variant(1)});
        ASSERT_EQ(window.vt, VT_DISPATCH);
        Variant contour = test_support::Get(window.pdispVal, "Contour");
        ASSERT_EQ(contour.vt, VT_DISPATCH);
        EXPECT_EQ(test_support::Call(contour.pdispVal, "Delete", {Variant(true)}), S_OK);
        auto point = [&](double x, double y) {
            return test_support::Get(application.Get(), "PointXY", {Variant(x), Variant(y)});
        };
        const double steps[][3] = {{0.015, 0, 0}, {-0.015, 0, 180}, {0.015, 0, 180}};
        for (const auto& step : steps)
            EXPECT_EQ(test_support::Call(contour.pdispVal, "AddLineTo",
                                         {point(step[0], step[1]), Variant(step[2])}),
                      S_OK);
        Variant opened = test_support::Get(result.pdispVal, opener, {contour});
        ASSERT_EQ(opened.vt, VT_DISPATCH) << opener;
        WinApp::PumpUntilIdle();
    }

    // The path of the document of the window with the user's attention.
    std::string ActiveDocumentPath() {
        CMainFrame* main = app.GetMainFrame();
        CFrameWindow* frame = main != nullptr ? main->GetActiveFrame() : nullptr;
        CDocument* doc = frame != nullptr ? frame->GetActiveDocument() : nullptr;
        return doc != nullptr ? doc->GetPathName() : std::string();
    }

    CMenu* MenuBar() { return CMenu::FromHandle(GetMenu(app.GetMainFrame()->m_hWnd)); }

    // Opens every pop-up (and its pop-ups) as a menu does; the entries.
    void Walk(CMenu* menu, const std::string& path, std::vector<MenuItem>* enabled,
              std::map<UINT, std::tuple<bool, int, std::string>>* states) {
        for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
            const UINT flags = menu->GetMenuState(i, MF_BYPOSITION);
            const std::string text = menu->GetMenuString(i, MF_BYPOSITION);
            if (flags & MF_SEPARATOR) continue;
            if (flags & MF_POPUP) {
                CMenu* popup = menu->GetSubMenu(i);
                if (popup == nullptr) continue;
                app.GetMainFrame()->SendMessage(WM_INITMENUPOPUP,
                                                reinterpret_cast<WPARAM>(popup->m_hMenu), i);
                Walk(popup, path + text + " > ", enabled, states);
                continue;
            }
            const UINT id = menu->GetMenuItemID(i);
            const bool on = (flags & (MF_GRAYED | MF_DISABLED)) == 0;
            if (states != nullptr) (*states)[id] = {on, (flags & MF_CHECKED) != 0 ? 1 : 0, text};
            if (on && enabled != nullptr)
                enabled->push_back({id, path + text, (flags & MF_CHECKED) != 0});
        }
    }

    void CollectWindows(CWnd* wnd, Snapshot& shot) {
        for (CWnd* child = wnd->GetWindow(GW_CHILD); child != nullptr;
             child = child->GetWindow(GW_HWNDNEXT)) {
            CRect r;
            child->GetWindowRect(&r);
            shot.windows.emplace_back(child->m_hWnd, child->IsWindowVisible(),
                                      child->GetWindowText(), r.left, r.top, r.right, r.bottom);
            CollectWindows(child, shot);
        }
    }

    Snapshot Take() {
        Snapshot shot;
        CMainFrame* main = app.GetMainFrame();
        if (main == nullptr) return shot;
        // The program's other top-level windows (a preview, a floating
        // bar) with their children.
        for (HWND top : TopLevelWindows())
            if (CWnd* wnd = CWnd::FromHandlePermanent(top); wnd != nullptr && wnd != main) {
                CRect r;
                wnd->GetWindowRect(&r);
                shot.windows.emplace_back(top, wnd->IsWindowVisible(), wnd->GetWindowText(), r.left,
                                          r.top, r.right, r.bottom);
                CollectWindows(wnd, shot);
            }
        CollectWindows(main, shot);
        std::set<CDocTemplate*> templates = {app.GetProblemTemplate(), app.GetModelTemplate()};
        for (int kind = 0; kind < 9; ++kind) templates.insert(app.GetDataTemplate(kind));
        templates.erase(nullptr);
        for (CDocTemplate* t : templates)
            for (CDocument* doc : t->GetDocuments())
                shot.documents.emplace_back(doc, doc->IsModified(), doc->GetPathName());
        Walk(MenuBar(), "", nullptr, &shot.menu);
        shot.status = main->GetStatusBar().GetPaneText(0);
        // One stat a file: a solve a command started may still be replacing
        // its results file, which is then listed but gone.
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) {
            struct stat info {};
            const bool there = ::stat(entry.path().c_str(), &info) == 0;
            const long long modified =
                there ? info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec : 0;
            shot.files.emplace_back(entry.path().filename().string(),
                                    there ? static_cast<unsigned long long>(info.st_ino) : 0ULL,
                                    modified);
        }
        if (CMDIChildWindow* child = main->MDIGetActive(&shot.maximized))
            if (auto* view = dynamic_cast<CFloatView*>(child->GetActiveViewWindow())) {
                const FloatRect r = view->GetVisibleWorldRect();
                shot.viewRect = {r.x0, r.y0, r.x1, r.y1};
            }
        return shot;
    }

    // How often the program has put something on the clipboard.
    static int ClipboardChanges() { return ClipboardChangeCount(); }

    // Sends the command as the menu does; whether anything could be seen.
    bool Observable(UINT id) {
        const int clipboardBefore = ClipboardChanges();
        const Snapshot before = Take();
        shown.clear();
        dialogs = 0;
        modals = 0;
        // A dialog the command opens is seen and closed, as a user would.
        commandDone = false;
        WinApp::PostTask([this] { CloseModals(); });
        app.GetMainFrame()->SendMessage(WM_COMMAND, id, 0);
        commandDone = true;
        WinApp::PumpUntilIdle();
        for (const std::string& text : shown)
            if (text.find("not available") != std::string::npos) return false;
        if (!shown.empty() || dialogs > 0 || modals > 0 || ClipboardChanges() != clipboardBefore)
            return true;
        if (app.GetMainFrame() == nullptr) return true;
        const Snapshot after = Take();
        return !(after == before);
    }
    // Runs until the command returns: a dialog may open after other
    // events of the command were handled.
    void CloseModals() {
        const std::vector<CWnd*> running = WinApp::RunningModalWindows();
        modals += static_cast<int>(running.size());
        for (CWnd* wnd : running) WinApp::EndModalLoop(wnd, IDCANCEL);
        if (!commandDone) WinApp::PostTask([this] { CloseModals(); });
    }
    bool commandDone = true;

    test_support::ScopedEnv home{"HOME", dir.Path().c_str()};
    std::vector<std::string> shown;
    int dialogs = 0;
    int modals = 0;
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned style) {
        shown.push_back(text);
        // Questions are answered No or Cancel: nothing is written.
        const unsigned buttons = style & 0xF;
        if (buttons == MB_YESNO) return IDNO;
        if (buttons == MB_YESNOCANCEL || buttons == MB_OKCANCEL) return IDCANCEL;
        return DefaultMessageBoxAnswer(style);
    }};
    FileDialogPresenter previousDialogs = SetFileDialogPresenter([this](FileDialogRequest&) {
        ++dialogs;
        return std::string();
    });
    std::ostringstream err;
    CCalvoraApp app;

  public:
    ~MenuWalkTest() override { SetFileDialogPresenter(std::move(previousDialogs)); }
};

TEST_F(MenuWalkTest, EveryEnabledMenuItemDoesSomethingTheUserSees) {
    const struct {
        const char* name;
        Scene scene;
    } scenes[] = {
        {"no document", Scene::Empty},  {"problem tree", Scene::Problem},
        {"model window", Scene::Model}, {"data window", Scene::Data},
        {"field window", Scene::Field},
        {"AC field window", Scene::AcField},
        {"stress field window", Scene::StressField},
        {"contour table window", Scene::ContourTable},
        {"contour XY plot window", Scene::ContourPlot},
        {"circuit window", Scene::Circuit},
    };
    // Exit ends the program; its own test is the quitting one.
    const std::set<UINT> elsewhere = {57665};
    std::vector<std::string> silent;
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.name);
        Enter(scene.scene);
        std::vector<MenuItem> enabled;
        Walk(MenuBar(), "", &enabled, nullptr);
        EXPECT_GE(enabled.size(), 4u);
        // The walker itself sees nothing happen for a command nobody has.
        EXPECT_FALSE(Observable(kNobodysCommand));
        for (const MenuItem& item : enabled) {
            if (elsewhere.count(item.id) != 0) continue;
            Enter(scene.scene);
            // A mode or setting already chosen shows its check mark.
            if (item.checked) continue;
            // The recent file that is the active document: choosing it
            // activates what is already active. The menu shortens a long
            // folder, so the entry is known by the file's name it ends with.
            const std::string active = fs::path(ActiveDocumentPath()).filename().string();
            if (item.id >= kIdFileMruFirst && item.id <= kIdFileMruLast && !active.empty() &&
                item.path.size() >= active.size() &&
                item.path.compare(item.path.size() - active.size(), active.size(), active) == 0)
                continue;
            // Windows already where an arrangement puts them (a new window
            // opens in its cascade place): one moved aside gives it work.
            if (item.id == ID_WINDOW_CASCADE || item.id == ID_WINDOW_TILE_HORZ ||
                item.id == ID_WINDOW_TILE_VERT)
                if (CMDIChildWindow* child = app.GetMainFrame()->MDIGetActive()) {
                    child->MoveWindow(30, 20, 160, 120);
                    WinApp::PumpUntilIdle();
                }
            if (!Observable(item.id))
                silent.push_back(std::string(scene.name) + ": " + item.path + " (" +
                                 std::to_string(item.id) + ")" +
                                 (shown.empty() ? std::string() : " says \"" + shown.front() + "\""));
        }
    }
    std::string list;
    for (const std::string& s : silent) list += s + "\n";
    EXPECT_TRUE(silent.empty()) << "enabled and silent, or not available:\n" << list;
}

// The same program with the shipped add-ins registered, whose commands join
// the menus they name and the context menus of the windows they serve.
class MenuKeysTest : public MenuWalkTest {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(RegisterShippedAddins(CALVORA_BUILT_MODULE_DIR, &error)) << error;
        MenuWalkTest::SetUp();
    }

    // The clashes of each level of a menu, each pop-up opened as a menu
    // opens it (the add-ins' entries join then).
    void CollectClashes(CMenu* menu, const std::string& path, std::vector<std::string>& clashes) {
        std::vector<std::string> texts;
        for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
            const UINT flags = menu->GetMenuState(i, MF_BYPOSITION);
            if (flags & MF_SEPARATOR) continue;
            const std::string text = menu->GetMenuString(i, MF_BYPOSITION);
            texts.push_back(text);
            if ((flags & MF_POPUP) == 0) continue;
            CMenu* popup = menu->GetSubMenu(i);
            if (popup == nullptr) continue;
            app.GetMainFrame()->SendMessage(WM_INITMENUPOPUP,
                                            reinterpret_cast<WPARAM>(popup->m_hMenu), i);
            CollectClashes(popup, path + text + " > ", clashes);
        }
        for (const std::string& clash : test_support::AccessKeyClashes(texts))
            clashes.push_back(path + clash);
    }

    // The window a right click in the active document window lands in.
    CWnd* ActiveView() {
        CMDIChildWindow* child = app.GetMainFrame()->MDIGetActive();
        return child != nullptr ? child->GetActiveViewWindow() : nullptr;
    }

    // Ends the next modal window that opens, keeping its caption: it opens
    // after the events of the gesture that opens it.
    static void EndNextModal(std::vector<std::string>* captions, int tries) {
        WinApp::PostTask([captions, tries] {
            const std::vector<CWnd*> running = WinApp::RunningModalWindows();
            if (running.empty()) {
                if (tries > 0) EndNextModal(captions, tries - 1);
                return;
            }
            for (CWnd* modal : running) {
                captions->push_back(modal->GetWindowText());
                WinApp::EndModalLoop(modal, IDCANCEL);
            }
        });
    }

    // Right-clicks the middle of `view`; `inMenu` runs once its context
    // menu is open (and must close it). False when no menu opened.
    static bool InContextMenu(CWnd* view, std::function<void()> inMenu) {
        bool opened = false;
        std::function<void(int)> wait = [&](int tries) {
            if (MenuInput::IsOpen()) {
                opened = true;
                inMenu();
                return;
            }
            if (tries > 0) WinApp::PostTask([&wait, tries] { wait(tries - 1); });
        };
        WinApp::PostTask([&wait] { wait(200); });
        CRect r;
        view->GetClientRect(&r);
        const CPoint at = r.CenterPoint();
        // The release comes as a task: a view that tracks a band from the
        // press (the model window) takes it in its own loop.
        WinApp::PostTask([view, at] { InputSim::MouseUp(view, at, true); });
        InputSim::MouseDown(view, at, true);
        WinApp::PumpUntilIdle();
        return opened;
    }
};

// Every menu the user meets, with the add-ins' entries merged: the menu bar
// of each kind of window with each pop-up, and the context menu of its
// drawing: no two entries of one level share an access key. And the key
// works: F in the field picture's context menu opens the field picture
// settings, as the command of the View menu does.
TEST_F(MenuKeysTest, EachEntryOfAMenuLevelHasAKeyOfItsOwn) {
    const struct {
        const char* name;
        Scene scene;
        bool contextMenu;  // a right click in the window's middle opens one
    } scenes[] = {
        {"no document", Scene::Empty, false},
        {"problem tree", Scene::Problem, false},
        {"model window", Scene::Model, true},
        {"data window", Scene::Data, false},
        {"field window", Scene::Field, true},
        {"AC field window", Scene::AcField, true},
        {"stress field window", Scene::StressField, true},
        {"contour table window", Scene::ContourTable, false},
        {"contour XY plot window", Scene::ContourPlot, true},
        {"circuit window", Scene::Circuit, true},
    };
    std::vector<std::string> clashes;
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.name);
        Enter(scene.scene);
        CollectClashes(MenuBar(), std::string(scene.name) + ": ", clashes);
        CWnd* view = ActiveView();
        if (view == nullptr) continue;
        std::vector<std::string> texts;
        const bool opened = InContextMenu(view, [&] {
            for (const MenuInput::OpenItem& item : MenuInput::Items())
                if (!item.separator) texts.push_back(item.text);
            MenuInput::PressKey(VK_ESCAPE);
        });
        if (scene.contextMenu) EXPECT_TRUE(opened) << "the context menu opened";
        for (const std::string& clash : test_support::AccessKeyClashes(texts))
            clashes.push_back(std::string(scene.name) + ": context menu: " + clash);
    }
    std::string list;
    for (const std::string& line : clashes) list += line + "\n";
    EXPECT_TRUE(clashes.empty()) << list;

    // F in the field window's context menu: the field picture settings.
    Enter(Scene::Field);
    std::vector<std::string> byMenu, byKey;
    EndNextModal(&byMenu, 200);
    app.GetMainFrame()->SendMessage(WM_COMMAND, 34002, 0);  // View > Field Picture...
    WinApp::PumpUntilIdle();
    ASSERT_EQ(byMenu.size(), 1u) << "the View menu's command opens the settings";
    CWnd* view = ActiveView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(InContextMenu(view, [&byKey] {
        EndNextModal(&byKey, 200);
        // A menu still open after the key chose nothing: Escape ends it.
        WinApp::PostTask([] {
            if (MenuInput::IsOpen()) MenuInput::PressKey(VK_ESCAPE);
        });
        MenuInput::PressKey('F');
    }));
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(MenuInput::IsOpen()) << "F chose its entry and closed the menu";
    EXPECT_EQ(byKey, byMenu);
}

}  // namespace
