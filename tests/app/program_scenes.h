#pragma once
// The running program (its own wiring) in one of the scenes a user meets:
// no document, a problem window whose tree the user clicked, a model
// window, a data window with a label selected, a field window, each on a
// fresh copy of the coaxial example. Keys go to the window that has the
// focus and commands go through the main frame as menu entries send them;
// what the program shows meanwhile (modal windows, which are noted and
// cancelled, file dialogs, messages, the clipboard) is collected. The only
// stand-ins for the user are the message-box responder (questions are
// answered No) and the file-dialog presenter (cancelled unless a path is
// queued).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "data/data_doc.h"
#include "data/views/data_tree_view.h"
#include "model/model_doc.h"
#include "model/views/model_view.h"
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
#include "problem/solver_threads.h"
#include "tests/app/program_environment.h"

namespace test_support {

inline bool Mentions(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ProgramScenes : public ::testing::Test, protected ProgramEnvironment {
  protected:
    enum class Scene { Empty, Problem, Model, Data, Field };

    static std::string ExampleDir() {
        return std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";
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

    CMainFrame* Main() { return app.GetMainFrame(); }

    // A fresh copy of the example, the scene's window open and holding the
    // keyboard focus as the program left it.
    void Enter(Scene scene) {
        CloseAll();
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
            std::filesystem::copy_file(ExampleDir() + "/" + name, dir.File(name),
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(dir.File("coaxial.res"));
        problem = nullptr;
        model = nullptr;
        data = nullptr;
        focus = nullptr;
        switch (scene) {
            case Scene::Empty:
                focus = Main();
                break;
            case Scene::Problem: {
                OpenProblem();
                // The data window was the active one; the user clicks
                // into the problem's tree.
                data = dynamic_cast<CDataDoc*>(app.OpenDocumentFile(dir.File("coaxial.des")));
                ASSERT_NE(data, nullptr);
                WinApp::PumpUntilIdle();
                auto* tree = dynamic_cast<CWnd*>(problem->GetFirstView());
                ASSERT_NE(tree, nullptr);
                InputSim::Click(tree, CPoint(5, 5));
                WinApp::PumpUntilIdle();
                focus = tree;
                break;
            }
            case Scene::Model: {
                OpenProblem();
                // The model from the problem's tree: its window becomes
                // the active one.
                dynamic_cast<CWnd*>(problem->GetFirstView())
                    ->SendMessage(WM_COMMAND, kCmdOpenModel);
                WinApp::PumpUntilIdle();
                for (CDocument* doc : app.GetModelTemplate()->GetDocuments())
                    if ((model = dynamic_cast<ModelSpace::CModelDocImpl*>(doc)) != nullptr) break;
                ASSERT_NE(model, nullptr);
                for (CView* v : model->GetViews())
                    if (auto* view = dynamic_cast<ModelSpace::CModelView*>(v)) focus = view;
                break;
            }
            case Scene::Data: {
                data = dynamic_cast<CDataDoc*>(app.OpenDocumentFile(dir.File("coaxial.des")));
                ASSERT_NE(data, nullptr);
                WinApp::PumpUntilIdle();
                CDataTreeView* tree = nullptr;
                for (CView* v : data->GetViews())
                    if ((tree = dynamic_cast<CDataTreeView*>(v)) != nullptr) break;
                ASSERT_NE(tree, nullptr);
                // A label is selected, as a user's click leaves it.
                ASSERT_GT(AreaLabelCount(), 0);
                const HTREEITEM item =
                    tree->FindItemByName(data->GetLabelList(0)->begin()->name, 0);
                ASSERT_NE(item, nullptr);
                tree->GetTreeCtrl().SelectItem(item);
                focus = tree;
                break;
            }
            case Scene::Field: {
                ASSERT_EQ(app.SolveListedProblems({dir.File("coaxial.pbm")}), 0) << err.str();
                OpenProblem();
                problem->AnalyzeResultsCommand();
                WinApp::PumpUntilIdle();
                CMDIChildWindow* field = Main()->MDIGetActive();
                ASSERT_NE(field, nullptr);
                ASSERT_NE(dynamic_cast<ShowSpace::ShowDoc*>(field->GetActiveDocument()), nullptr);
                focus = field->GetActiveViewWindow();
                break;
            }
        }
        ASSERT_NE(focus, nullptr);
        WinApp::PumpUntilIdle();
        // The program itself put the keyboard focus there.
        if (focus != Main()) EXPECT_EQ(CWnd::GetFocus(), focus);
    }

    void OpenProblem() {
        problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(dir.File("coaxial.pbm")));
        ASSERT_NE(problem, nullptr);
        WinApp::PumpUntilIdle();
    }

    void CloseAll() {
        app.GetDocManager()->CloseAllDocuments(true);
        WinApp::PumpUntilIdle();
        if (Main()->GetHelpPane() != nullptr) {
            Main()->ToggleHelpPane();
            WinApp::PumpUntilIdle();
        }
    }

    // What a key (or a command) made the program show.
    struct Seen {
        std::vector<std::string> modals;  // captions of modal windows
        std::vector<FileDialogRequest> fileDialogs;
        std::vector<std::string> messages;
        std::vector<std::string> captions;  // of the messages, empty: the program's
        int clipboardChanges = 0;
    };

    // Presses the key in the window that has the focus, as a user does;
    // modal windows it opens are noted and cancelled.
    Seen Press(UINT key, UINT modifiers) {
        return Watch([&] { InputSim::PressKey(focus, key, modifiers); });
    }
    // Sends a menu command as a click on the menu entry does.
    Seen Menu(UINT id) {
        return Watch([&] { Main()->SendMessage(WM_COMMAND, id, 0); });
    }
    Seen Watch(const std::function<void()>& act) {
        seen = Seen{};
        const int clipboard = ClipboardChangeCount();
        acting = true;
        WinApp::PostTask([this] { CancelModals(); });
        act();
        acting = false;
        WinApp::PumpUntilIdle();
        ProblemSpace::WaitForSolverThreads();
        WinApp::PumpUntilIdle();
        seen.clipboardChanges = ClipboardChangeCount() - clipboard;
        return seen;
    }
    void CancelModals() {
        for (CWnd* wnd : WinApp::RunningModalWindows()) {
            seen.modals.push_back(wnd->GetWindowText());
            if (onModal) onModal(wnd);
            if (WinApp::IsInModalLoop(wnd)) WinApp::EndModalLoop(wnd, IDCANCEL);
        }
        if (acting) WinApp::PostTask([this] { CancelModals(); });
    }

    int VertexCount() {
        int n = 0;
        for ([[maybe_unused]] auto& vertex : model->nodes) ++n;
        return n;
    }
    int AreaLabelCount() {
        int n = 0;
        for ([[maybe_unused]] const auto& label : *data->GetLabelList(0)) ++n;
        return n;
    }
    bool Solved() { return std::filesystem::exists(dir.File("coaxial.res")); }

    // The text of the menu bar's entry for a command, after its pop-up
    // opened as a menu opens (empty when the bar has none).
    std::string MenuText(UINT id) {
        CMenu* bar = CMenu::FromHandle(GetMenu(Main()->m_hWnd));
        if (bar == nullptr) return {};
        for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
            CMenu* popup = bar->GetSubMenu(i);
            if (popup == nullptr) continue;
            Main()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), i);
            if (popup->GetMenuState(id, MF_BYCOMMAND) != kNoMenuEntry)
                return popup->GetMenuString(id, MF_BYCOMMAND);
        }
        return {};
    }

    ScopedEnv home{"HOME", dir.Path().c_str()};
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned style) {
        seen.messages.push_back(text);
        seen.captions.push_back(CurrentMessageBoxCaption());
        // Questions are answered No: nothing opens, nothing is written.
        const unsigned buttons = style & 0xF;
        if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) return IDNO;
        if (buttons == MB_OKCANCEL) return IDCANCEL;
        return DefaultMessageBoxAnswer(style);
    }};
    FileDialogPresenter previousDialogs = SetFileDialogPresenter([this](FileDialogRequest& r) {
        seen.fileDialogs.push_back(r);
        if (dialogPaths.empty()) return std::string();
        std::string path = dialogPaths.front();
        dialogPaths.erase(dialogPaths.begin());
        return path;
    });
    // Paths the file dialogs answer, in order; then they are cancelled.
    std::vector<std::string> dialogPaths;
    std::ostringstream err;
    CCalvoraApp app;
    Seen seen;
    bool acting = false;
    std::function<void(CWnd*)> onModal;
    CWnd* focus = nullptr;
    CProblemDoc* problem = nullptr;
    ModelSpace::CModelDocImpl* model = nullptr;
    CDataDoc* data = nullptr;

  public:
    ~ProgramScenes() override { SetFileDialogPresenter(std::move(previousDialogs)); }
};

}  // namespace test_support
