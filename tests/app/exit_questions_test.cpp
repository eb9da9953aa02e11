// The save questions when the program ends, after a sketch was drawn into a
// new problem's model by the shipped sketch add-in: Ctrl+N makes the
// problem "sketch" in millimetres, a double click on its model in the tree
// opens the model window, Model > Insert Sketch... runs the add-in in the
// program (a DXF named in its file dialog, a sketch clicked in its "Select
// Sketch" dialog) and the program is ended by File > Exit or by the window
// manager's close (Alt+F4), with the model window open or closed and the
// problem saved or new. Every question is answered No: the model, whose
// edits no one saved, must have been asked about whatever the answer for
// the problem was. The add-in's edit is one step of the model's undo
// history, as an edit by hand is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/addin_registration.h"
#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "model/model_doc.h"
#include "model/views/model_view.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/property_sheet.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_app.h"
#include "problem/problem_doc.h"
#include "problem/views/problem_tree_view.h"
#include "tests/app/program_environment.h"
#include "tests/app/scoped_env.h"
#include "tests/win/modal_script.h"

namespace {

namespace fs = std::filesystem;
using test_support::ModalScript;

// File > Save and File > Exit.
constexpr UINT kFileSave = 57603;
constexpr UINT kFileExit = 57665;

enum class Exit { FileExit, WindowManagerClose };

struct ExitRow {
    const char* name;
    Exit exit;
    bool closeModelWindow;  // before the exit, with the window's own close
    bool saveProblem;       // File > Save from the problem's tree before the exit
    // The model saved after the first import and the same sketch imported
    // again: the second import only renews the add-in's tags and record.
    bool importAgain;
};

// The top-level window holding the focus: the open dialog.
CWnd* ExitActiveDialog() {
    CWnd* w = CWnd::GetFocus();
    return w != nullptr ? w->GetTopLevelParent() : nullptr;
}
CWnd* ExitDialogItem(int id) {
    CWnd* dialog = ExitActiveDialog();
    if (dialog == nullptr) return nullptr;
    for (CWnd* page = dialog->GetWindow(GW_CHILD); page != nullptr;
         page = page->GetWindow(GW_HWNDNEXT)) {
        if (!page->IsWindowVisible()) continue;
        if (CWnd* control = page->GetDlgItem(id)) return control;
    }
    return dialog->GetDlgItem(id);
}
void ExitTypeInto(int id, const std::string& text) {
    CWnd* box = ExitDialogItem(id);
    ASSERT_NE(box, nullptr) << "control " << id;
    box->SetFocus();
    box->SendMessage(EM_SETSEL, 0, -1);
    InputSim::TypeText(box, text);
}
void ExitClickButton(int id) {
    CWnd* button = ExitDialogItem(id);
    ASSERT_NE(button, nullptr) << "button " << id;
    button->SetFocus();
    button->SendMessage(BM_CLICK);
}

// Clicks the sketch `name` in an open "Select Sketch" dialog, then OK.
void ExitChooseSketch(CWnd* dialog, const std::string& name) {
    CWnd* tree = dialog->GetDlgItem(301);
    ASSERT_NE(tree, nullptr);
    auto next = [&](HTREEITEM item, UINT code) {
        return reinterpret_cast<HTREEITEM>(
            tree->SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    };
    for (HTREEITEM child = next(next(nullptr, TVGN_ROOT), TVGN_CHILD); child != nullptr;
         child = next(child, TVGN_NEXT)) {
        char buffer[64] = {};
        TVITEM info;
        info.mask = TVIF_TEXT;
        info.hItem = child;
        info.pszText = buffer;
        info.cchTextMax = sizeof buffer;
        tree->SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info));
        if (name != buffer) continue;
        RECT r{};
        *reinterpret_cast<HTREEITEM*>(&r) = child;
        tree->SendMessage(TVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
        InputSim::Click(tree, CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    InputSim::Click(dialog->GetDlgItem(IDOK), CPoint(3, 3));
}

class ExitQuestions : public ::testing::TestWithParam<ExitRow>,
                      protected test_support::ProgramEnvironment {
  protected:
    void SetUp() override {
        // The shipped add-ins registered as the program's register switch
        // registers them.
        std::string error;
        ASSERT_TRUE(RegisterShippedAddins(CALVORA_BUILT_MODULE_DIR, &error)) << error;
        fs::create_directories(work);
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        frame = app.GetMainFrame();
        ASSERT_NE(frame, nullptr);
        frame->MoveWindow(0, 0, 1200, 900);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        if (app.GetMainFrame() != nullptr) {
            app.GetDocManager()->CloseAllDocuments(true);
            app.GetMainFrame()->SendMessage(WM_CLOSE);
        }
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }

    void Key(CWnd* wnd, UINT key, UINT modifiers = 0) {
        ASSERT_NE(wnd, nullptr);
        InputSim::PressKey(wnd, key, modifiers);
        WinApp::PumpUntilIdle();
    }
    void Menu(UINT id) {
        frame->SendMessage(WM_COMMAND, id, 0);
        WinApp::PumpUntilIdle();
    }
    // The command of a menu-bar entry with this text, once its pop-up opened
    // as a menu opens; 0 when none.
    UINT MenuCommand(const std::string& text) {
        CMenu* bar = CMenu::FromHandle(GetMenu(frame->m_hWnd));
        if (bar == nullptr) return 0;
        for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
            CMenu* popup = bar->GetSubMenu(i);
            if (popup == nullptr) continue;
            frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), i);
            for (int k = 0; k < popup->GetMenuItemCount(); ++k)
                if (popup->GetMenuString(static_cast<UINT>(k), MF_BYPOSITION) == text)
                    return popup->GetMenuItemID(k);
        }
        return 0;
    }

    CProblemDoc* Problem() const {
        for (CDocument* doc : app.GetProblemTemplate()->GetDocuments())
            if (auto* problem = dynamic_cast<CProblemDoc*>(doc)) return problem;
        return nullptr;
    }
    CProblemTreeView* Tree() const {
        CProblemDoc* problem = Problem();
        return problem != nullptr ? dynamic_cast<CProblemTreeView*>(problem->GetFirstView())
                                  : nullptr;
    }
    ModelSpace::CModelView* ModelView() const {
        for (CDocument* doc : app.GetModelTemplate()->GetDocuments())
            for (CView* v : doc->GetViews())
                if (auto* view = dynamic_cast<ModelSpace::CModelView*>(v)) return view;
        return nullptr;
    }
    ModelSpace::CModelDocImpl* Model() const {
        for (CDocument* doc : app.GetModelTemplate()->GetDocuments())
            if (auto* model = dynamic_cast<ModelSpace::CModelDocImpl*>(doc)) return model;
        return nullptr;
    }
    int Vertices() const {
        int n = 0;
        if (ModelSpace::CModelDocImpl* model = Model())
            for ([[maybe_unused]] auto& vertex : model->nodes) ++n;
        return n;
    }

    // Ctrl+N: the wizard's problem "sketch" in the work folder, in mm.
    void NewProblem() {
        ModalScript::Run({
            [&] {
                ExitTypeInto(1146, work.string());
                ExitTypeInto(1107, "sketch");
                ExitClickButton(ID_WIZNEXT);
            },
            [&] {
                CWnd* kinds = ExitDialogItem(1000);
                ASSERT_NE(kinds, nullptr);
                kinds->SendMessage(LB_SETCURSEL, 0);
                ExitClickButton(ID_WIZNEXT);
            },
            [&] {
                ExitClickButton(1091);  // millimetres
                ExitClickButton(ID_WIZFINISH);
            },
        });
        Key(frame, 'N', InputSim::kControl);
    }
    // The model from the problem's tree: a double click on its item.
    void OpenModelFromTree() {
        CProblemTreeView* tree = Tree();
        ASSERT_NE(tree, nullptr);
        CTreeCtrl& items = tree->GetTreeCtrl();
        const HTREEITEM item = tree->GetFileItem(0);
        items.EnsureVisible(item);
        WinApp::PumpUntilIdle();
        CRect r;
        ASSERT_TRUE(items.GetItemRect(item, &r, true));
        InputSim::DoubleClick(tree, r.CenterPoint());
        WinApp::PumpUntilIdle();
    }
    // Model > Insert Sketch...: the fixture's sketch "Frame" (a square of
    // four vertices and four edges).
    void InsertSketch() {
        ModelSpace::CModelView* view = ModelView();
        ASSERT_NE(view, nullptr);
        // A click into the window: the press starts the view's rubber band,
        // whose loop takes the release.
        const CPoint at(view->ClientWidth() / 2, view->ClientHeight() / 2);
        ModalScript::Run({[=] { InputSim::MouseUp(view, at, false); }});
        InputSim::MouseDown(view, at, false);
        WinApp::PumpUntilIdle();
        const UINT command = MenuCommand("Insert S&ketch...");
        ASSERT_NE(command, 0u) << "the model window's menu offers the add-in";
        bool chosen = false;
        std::function<void()> chooser = [&, turns = 0]() mutable {
            for (CWnd* wnd : WinApp::RunningModalWindows())
                if (wnd->GetWindowText() == "Select Sketch") {
                    ExitChooseSketch(wnd, "Frame");
                    chosen = true;
                    return;
                }
            if (++turns < 100000) WinApp::PostTask([&] { chooser(); });
        };
        WinApp::PostTask([&] { chooser(); });
        Menu(command);
        EXPECT_TRUE(chosen) << "the add-in offered its sketches";
    }

    fs::path work = dir.Path() / "work";
    test_support::ScopedEnv home{"HOME", dir.Path().c_str()};
    std::string fixture = std::string(CALVORA_FIXTURES_DIR) + "/dxf/sketch_frame_and_construction.dxf";
    FileDialogPresenter previousDialogs =
        SetFileDialogPresenter([this](FileDialogRequest& request) {
            fileDialogs.push_back(request.filter);
            // Only the add-in's drawing is chosen; any other file dialog is
            // cancelled.
            return request.filter.find("*.dxf") != std::string::npos ? fixture : std::string();
        });
    std::vector<std::string> fileDialogs;  // their filters
    // Every question is answered No; what was asked is kept.
    std::vector<std::string> questions;
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned style) {
        const unsigned buttons = style & 0xF;
        if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) {
            questions.push_back(text);
            return IDNO;
        }
        return DefaultMessageBoxAnswer(style);
    }};
    std::ostringstream err;
    CCalvoraApp app;
    CMainFrame* frame = nullptr;

  public:
    ~ExitQuestions() override { SetFileDialogPresenter(std::move(previousDialogs)); }
};

TEST_P(ExitQuestions, TheUnsavedSketchIsAskedAboutBeforeTheProgramEnds) {
    const ExitRow& row = GetParam();
    NewProblem();
    CProblemDoc* problem = Problem();
    ASSERT_NE(problem, nullptr) << err.str();
    OpenModelFromTree();
    ModelSpace::CModelDocImpl* model = Model();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(ModelView(), nullptr) << "the model window opened from the tree";
    const int before = Vertices();
    const bool modifiedBefore = model->IsModified();
    InsertSketch();
    ASSERT_EQ(Vertices(), before + 4) << "the sketch's four corners";
    EXPECT_TRUE(model->IsModified()) << "the add-in's edit marks the model modified";

    // One step of the model's undo history takes the whole sketch back,
    // and redo brings it again, as with an edit by hand.
    ASSERT_TRUE(model->OnUpdateUndo().enabled) << "the add-in's edit can be undone";
    ASSERT_TRUE(model->Undo());
    EXPECT_EQ(Vertices(), before);
    EXPECT_EQ(model->IsModified(), modifiedBefore) << "undone: the model is as it was";
    ASSERT_TRUE(model->Redo());
    EXPECT_EQ(Vertices(), before + 4);
    EXPECT_TRUE(model->IsModified());

    if (row.importAgain) {
        Menu(kFileSave);
        ASSERT_FALSE(model->IsModified()) << "File > Save saved the model";
        ASSERT_TRUE(fs::exists(work / "sketch.mod"));
        InsertSketch();
        EXPECT_EQ(Vertices(), before + 4) << "the same corners";
        EXPECT_TRUE(model->IsModified()) << "the new tags are an edit of the model";
    }
    if (row.saveProblem) {
        CProblemTreeView* tree = Tree();
        ASSERT_NE(tree, nullptr);
        // A click on its tree, then File > Save.
        CTreeCtrl& items = tree->GetTreeCtrl();
        CRect r;
        ASSERT_TRUE(items.GetItemRect(tree->GetFileItem(0), &r, true));
        InputSim::Click(tree, r.CenterPoint());
        WinApp::PumpUntilIdle();
        Menu(kFileSave);
        EXPECT_FALSE(problem->IsModified()) << "File > Save saved the problem";
        EXPECT_TRUE(fs::exists(work / "sketch.pbm"));
    }
    const std::size_t askedBefore = questions.size();
    if (row.closeModelWindow) {
        ModelSpace::CModelView* view = ModelView();
        ASSERT_NE(view, nullptr);
        auto* child = dynamic_cast<CWnd*>(view->GetParentFrame());
        ASSERT_NE(child, nullptr);
        InputSim::WindowManagerClose(child);
        WinApp::PumpUntilIdle();
    }
    switch (row.exit) {
        case Exit::FileExit:
            frame->PostMessage(WM_COMMAND, kFileExit, 0);
            break;
        case Exit::WindowManagerClose:
            InputSim::WindowManagerClose(frame);
            break;
    }
    WinApp::PumpUntilIdle();
    EXPECT_EQ(app.GetMainFrame(), nullptr) << "No to every question ends the program";

    std::string asked;
    for (const std::string& q : questions) asked += "[" + q + "] ";
    const bool modelAsked =
        std::any_of(questions.begin() + static_cast<std::ptrdiff_t>(askedBefore), questions.end(),
                    [](const std::string& q) { return q.find("sketch.mod") != std::string::npos; });
    EXPECT_TRUE(modelAsked) << "asked: " << asked;
}

const ExitRow kExitRows[] = {
    {"AltF4_ModelOpen_ProblemNew", Exit::WindowManagerClose, false, false, false},
    {"FileExit_ModelOpen_ProblemNew", Exit::FileExit, false, false, false},
    {"AltF4_ModelOpen_ProblemSaved", Exit::WindowManagerClose, false, true, false},
    {"FileExit_ModelOpen_ProblemSaved", Exit::FileExit, false, true, false},
    {"AltF4_ModelClosed_ProblemNew", Exit::WindowManagerClose, true, false, false},
    {"FileExit_ModelClosed_ProblemNew", Exit::FileExit, true, false, false},
    {"AltF4_ModelClosed_ProblemSaved", Exit::WindowManagerClose, true, true, false},
    {"FileExit_ModelClosed_ProblemSaved", Exit::FileExit, true, true, false},
    {"AltF4_ImportedAgain_ModelOpen", Exit::WindowManagerClose, false, false, true},
    {"FileExit_ImportedAgain_ModelClosed_ProblemSaved", Exit::FileExit, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Orders, ExitQuestions, ::testing::ValuesIn(kExitRows),
                         [](const ::testing::TestParamInfo<ExitRow>& info) {
                             return std::string(info.param.name);
                         });

// A document a client opened in the user's program (a script that left its
// problem open there) is named as a client's in the question when the user
// ends the program, with its folder, so that it is not taken for the user's
// own file of the same name; the user's own documents are named as always.
struct ClientRow {
    const char* name;
    bool problemOpenedForClient;
    bool modelLoadedForClient;
    bool problemNamedAsClients;
    bool modelNamedAsClients;
};

class ClientsDocumentsAtExit : public ::testing::TestWithParam<ClientRow>,
                               protected test_support::ProgramEnvironment {
  protected:
    void SetUp() override {
        fs::create_directories(work);
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        ASSERT_NE(app.GetMainFrame(), nullptr);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        if (app.GetMainFrame() != nullptr) {
            app.GetDocManager()->CloseAllDocuments(true);
            app.GetMainFrame()->SendMessage(WM_CLOSE);
        }
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }

    fs::path work = dir.Path() / "work";
    test_support::ScopedEnv home{"HOME", dir.Path().c_str()};
    // Every question is answered No; what was asked is kept.
    std::vector<std::string> questions;
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned style) {
        const unsigned buttons = style & 0xF;
        if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) {
            questions.push_back(text);
            return IDNO;
        }
        return DefaultMessageBoxAnswer(style);
    }};
    std::ostringstream err;
    CCalvoraApp app;
};

TEST_P(ClientsDocumentsAtExit, AreNamedAsAClientsInTheSaveQuestions) {
    const ClientRow& row = GetParam();
    for (const char* ext : {".pbm", ".mod", ".des"})
        fs::copy_file(std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial/coaxial" + ext,
                      work / (std::string("coaxial") + ext));
    auto* problem =
        dynamic_cast<CProblemDoc*>(app.OpenDocumentFile((work / "coaxial.pbm").string()));
    ASSERT_NE(problem, nullptr) << err.str();
    // As a client's call marks what it opens.
    problem->SetOpenedForClient(row.problemOpenedForClient);
    problem->LoadModel();
    CDocument* model = problem->GetModelDocument();
    ASSERT_NE(model, nullptr);
    model->SetOpenedForClient(row.modelLoadedForClient);
    problem->SetModifiedFlag(true);
    model->SetModifiedFlag(true);

    app.GetMainFrame()->PostMessage(WM_COMMAND, kFileExit, 0);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(app.GetMainFrame(), nullptr) << "No to every question ends the program";
    const std::string clients = ", a document a client program opened in " + work.string();
    const auto asked = [&](const std::string& title, bool asClients) {
        const std::string expected =
            "Save changes to " + title + (asClients ? clients : std::string()) + "?";
        return std::find(questions.begin(), questions.end(), expected) != questions.end();
    };
    std::string said;
    for (const std::string& q : questions) said += "[" + q + "] ";
    EXPECT_TRUE(asked("coaxial.pbm", row.problemNamedAsClients)) << said;
    EXPECT_TRUE(asked("coaxial.mod", row.modelNamedAsClients)) << said;
}

const ClientRow kClientRows[] = {
    {"UsersProblem", false, false, false, false},
    {"ProblemAClientLeftOpen", true, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Documents, ClientsDocumentsAtExit, ::testing::ValuesIn(kClientRows),
                         [](const ::testing::TestParamInfo<ClientRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
