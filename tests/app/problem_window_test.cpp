// The problem window as a user works with it in the running program: the
// tree opens the window of each part (the data window too, which then stays
// open beside the model and field windows), a label that no data document
// holds yet opens its property sheet, a finished solve asks a question only
// where the results have a window, and the new-problem wizard's length unit
// is the unit the model window works in. The program is started with its
// own wiring; the message-box responder and the file-dialog presenter stand
// in for the user.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "data/data_doc.h"
#include "model/model_doc.h"
#include "model/views/model_nodes_dialog.h"
#include "model/views/model_view.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/win/controls.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_app.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/views/ac_field_window.h"
#include "post/show_doc.h"
#include "post/stress/stress_results.h"
#include "problem/problem_doc.h"
#include "problem/solver_threads.h"
#include "problem/views/new_problem_dialog.h"
#include "problem/views/problem_sheet.h"
#include "problem/views/problem_tree_view.h"
#include "tests/app/program_environment.h"
#include "tests/app/scoped_env.h"
#include "tests/win/modal_script.h"

namespace {

namespace fs = std::filesystem;

const std::string kProblemWindowExamples = std::string(CALVORA_FIXTURES_DIR) + "/../../examples";

class ProblemWindowTest : public ::testing::Test, protected test_support::ProgramEnvironment {
  protected:
    void SetUp() override {
        for (const char* example : {"coaxial", "thick_cylinder", "ac_slab"})
            for (const fs::directory_entry& file :
                 fs::directory_iterator(kProblemWindowExamples + "/" + example))
                if (file.path().extension() != ".res")
                    fs::copy_file(file.path(), dir.File(file.path().filename().string()));
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
    }
    void TearDown() override {
        answers.clear();
        if (app.GetMainFrame() != nullptr) {
            app.GetDocManager()->CloseAllDocuments(true);
            app.GetMainFrame()->SendMessage(WM_CLOSE);
        }
        WinApp::PumpUntilIdle();
        app.ExitInstance();
        SetFileDialogPresenter(std::move(previousDialogs));
    }

    CProblemDoc* OpenProblem(const std::string& name) {
        auto* problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(dir.File(name)));
        WinApp::PumpUntilIdle();
        return problem;
    }
    static CProblemTreeView* TreeOf(CProblemDoc& problem) {
        return dynamic_cast<CProblemTreeView*>(problem.GetFirstView());
    }
    static CPoint Centre(CProblemTreeView& tree, HTREEITEM item) {
        CRect r;
        tree.GetTreeCtrl().EnsureVisible(item);
        tree.GetTreeCtrl().GetItemRect(item, &r, true);
        return r.CenterPoint();
    }
    // The frame window of a document's first view, or null.
    static CWnd* WindowOf(CDocument* doc) {
        CView* view = doc != nullptr ? doc->GetFirstView() : nullptr;
        return view != nullptr ? dynamic_cast<CWnd*>(view->GetParentFrame()) : nullptr;
    }
    CDocument* ActiveDocument() {
        CMDIChildWindow* child = app.GetMainFrame()->MDIGetActive();
        return child != nullptr ? child->GetActiveDocument() : nullptr;
    }
    // The windows the Window menu lists (its numbered entries).
    std::vector<std::string> WindowMenuEntries() {
        std::vector<std::string> entries;
        CMenu* bar = CMenu::FromHandle(GetMenu(app.GetMainFrame()->m_hWnd));
        for (int i = 0; bar != nullptr && i < bar->GetMenuItemCount(); ++i) {
            CMenu* popup = bar->GetSubMenu(i);
            if (popup == nullptr ||
                popup->GetMenuState(ID_WINDOW_CASCADE, MF_BYCOMMAND) == kNoMenuEntry)
                continue;
            app.GetMainFrame()->SendMessage(WM_INITMENUPOPUP,
                                            reinterpret_cast<WPARAM>(popup->m_hMenu), i);
            for (int k = 0; k < popup->GetMenuItemCount(); ++k) {
                const UINT id = popup->GetMenuItemID(k);
                if (id >= AFX_IDM_FIRST_MDICHILD && id < AFX_IDM_FIRST_MDICHILD + 0x100)
                    entries.push_back(popup->GetMenuString(k, MF_BYPOSITION));
            }
        }
        return entries;
    }
    // How many pixels of the window's picture differ from its corner's
    // colour: 0 for a blank pane.
    static int DrawnPixels(CWnd& window) {
        CSurface picture;
        if (!window.RenderToSurface(picture)) return 0;
        const COLORREF background = picture.GetPixel(picture.Width() - 1, picture.Height() - 1);
        int drawn = 0;
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) drawn += picture.GetPixel(x, y) != background;
        return drawn;
    }
    void Menu(UINT id) {
        app.GetMainFrame()->SendMessage(WM_COMMAND, id, 0);
        WinApp::PumpUntilIdle();
    }
    bool MenuEnabled(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        if (!app.GetMainFrame()->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) return false;
        return ui.m_bEnabled;
    }
    // Solves the problem from the Problem menu, as the user does, and lets
    // the finished solve ask its question.
    void SolveFromTheMenu() {
        Menu(kCmdSolve);
        ProblemSpace::WaitForSolverThreads();
        WinApp::PumpUntilIdle();
    }
    // Ends the next modal window that opens with `result`, keeping its
    // caption (and the text of control `id` when given): the window opens
    // after the events of the gesture that opens it.
    static void EndNextModal(int result, std::vector<std::string>* captions, int id = 0,
                             std::string* text = nullptr, int tries = 200) {
        WinApp::PostTask([=] {
            const std::vector<CWnd*> running = WinApp::RunningModalWindows();
            if (running.empty()) {
                if (tries > 0) EndNextModal(result, captions, id, text, tries - 1);
                return;
            }
            for (CWnd* modal : running) {
                if (captions != nullptr) captions->push_back(modal->GetWindowText());
                if (text != nullptr)
                    if (CWnd* item = modal->GetDlgItem(id)) *text = item->GetWindowText();
                WinApp::EndModalLoop(modal, result);
            }
        });
    }
    // A right click on the entry and a click on the command of its menu.
    static void ContextCommand(CProblemTreeView& tree, HTREEITEM item, UINT id) {
        WinApp::PostTask([id] {
            MenuInput::ClickItem(id);
            if (MenuInput::IsOpen()) MenuInput::PressKey(VK_ESCAPE);
        });
        InputSim::Click(&tree, Centre(tree, item), true);
        WinApp::PumpUntilIdle();
    }

    struct Box {
        std::string text;
        unsigned style;
    };
    std::vector<Box> boxes;
    std::vector<int> answers;  // in order; then No (Yes-No) or the box's default
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned style) {
        boxes.push_back({text, style});
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        }
        return (style & 0xF) == MB_YESNO ? IDNO : DefaultMessageBoxAnswer(style);
    }};
    FileDialogPresenter previousDialogs =
        SetFileDialogPresenter([](FileDialogRequest&) { return std::string(); });
    std::ostringstream err;
    CCalvoraApp app;
};

// The problem's data window is opened from the tree, by a double click on
// the "Data:" entry and by Open in its menu, and stays open and listed when
// the model and field windows open after it.
TEST_F(ProblemWindowTest, TheTreeOpensTheDataWindowWhichStaysBesideTheModelAndFieldWindows) {
    struct Row {
        const char* name;
        bool doubleClick;
    };
    const Row rows[] = {{"double click", true}, {"Open in the entry's menu", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app.GetDocManager()->CloseAllDocuments(true);
        WinApp::PumpUntilIdle();
        CProblemDoc* problem = OpenProblem("coaxial.pbm");
        ASSERT_NE(problem, nullptr) << err.str();
        CProblemTreeView* tree = TreeOf(*problem);
        ASSERT_NE(tree, nullptr);
        CDataDoc* data = problem->GetDataDoc(0);
        ASSERT_NE(data, nullptr);
        // The problem reads its data for itself: no window shows it yet.
        CWnd* dataWindow = WindowOf(data);
        EXPECT_TRUE(dataWindow == nullptr || !dataWindow->IsWindowVisible());
        EXPECT_EQ(ActiveDocument(), nullptr);

        const HTREEITEM dataEntry = tree->GetFileItem(1);
        if (row.doubleClick) {
            InputSim::DoubleClick(tree, Centre(*tree, dataEntry));
            WinApp::PumpUntilIdle();
        } else {
            ContextCommand(*tree, dataEntry, kCmdOpenFirst);
        }
        dataWindow = WindowOf(data);
        ASSERT_NE(dataWindow, nullptr);
        EXPECT_TRUE(dataWindow->IsWindowVisible());
        EXPECT_EQ(ActiveDocument(), data);
        EXPECT_EQ(WindowMenuEntries().size(), 1u);

        // The model's window, from its entry.
        InputSim::DoubleClick(tree, Centre(*tree, tree->GetFileItem(0)));
        WinApp::PumpUntilIdle();
        ASSERT_NE(dynamic_cast<ModelSpace::CModelDocImpl*>(ActiveDocument()), nullptr);
        EXPECT_TRUE(dataWindow->IsWindowVisible()) << "the model window leaves it open";
        EXPECT_EQ(WindowMenuEntries().size(), 2u);

        // The field window, from the solve's question.
        answers = {IDYES};
        SolveFromTheMenu();
        ASSERT_NE(dynamic_cast<ShowSpace::ShowDoc*>(ActiveDocument()), nullptr) << err.str();
        // The problem's tree still shows its entries beside the field window.
        EXPECT_TRUE(tree->IsWindowVisible());
        EXPECT_EQ(tree->GetTreeCtrl().GetItemText(tree->GetFileItem(1)), "Data: coaxial.des");
        EXPECT_GT(DrawnPixels(*tree), 100) << "the tree pane is not blank";
        EXPECT_EQ(WindowOf(data), dataWindow);
        EXPECT_TRUE(dataWindow->IsWindowVisible()) << "the field window leaves it open";
        // The Window menu lists it (the first window made) and brings it
        // to the front; so does the tree.
        ASSERT_EQ(WindowMenuEntries().size(), 3u);
        Menu(AFX_IDM_FIRST_MDICHILD);
        EXPECT_EQ(ActiveDocument(), data);
        InputSim::DoubleClick(tree, Centre(*tree, tree->GetFileItem(0)));
        WinApp::PumpUntilIdle();
        InputSim::DoubleClick(tree, Centre(*tree, dataEntry));
        WinApp::PumpUntilIdle();
        EXPECT_EQ(ActiveDocument(), data);
    }
}

// A label the model names but the data document does not hold is listed
// void under the data file; a double click opens its property sheet, whose
// Cancel makes nothing and whose OK makes the label.
TEST_F(ProblemWindowTest, ADoubleClickOnAMissingLabelOpensItsSheet) {
    CProblemDoc* problem = OpenProblem("coaxial.pbm");
    ASSERT_NE(problem, nullptr) << err.str();
    CProblemTreeView* tree = TreeOf(*problem);
    CDataDoc* data = problem->GetDataDoc(0);
    ASSERT_NE(data, nullptr);
    // One of the model's edge labels goes from the data document.
    LabelList* edges = data->GetLabelList(CDataDoc::kEdgeList);
    ASSERT_NE(edges, nullptr);
    ASSERT_NE(edges->begin(), edges->end());
    const std::string name = edges->begin()->name;
    edges->Remove(*edges->begin());
    problem->UpdateAllViews(nullptr);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(data->FindLabel(name, 1), nullptr);

    struct Row {
        const char* name;
        int result;
        bool made;
    };
    const Row rows[] = {{"Cancel makes nothing", IDCANCEL, false}, {"OK makes it", IDOK, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HTREEITEM entry = tree->FindItemByName(0, 1, name);
        ASSERT_NE(entry, nullptr);
        auto* item = dynamic_cast<CProblemLabelItem*>(tree->GetItemObject(entry));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->m_bVoid);
        std::vector<std::string> sheets;
        EndNextModal(row.result, &sheets);
        InputSim::DoubleClick(tree, Centre(*tree, entry));
        WinApp::PumpUntilIdle();
        ASSERT_EQ(sheets.size(), 1u) << "the label's sheet opened";
        EXPECT_NE(sheets[0].find(name), std::string::npos) << sheets[0];
        EXPECT_EQ(data->FindLabel(name, 1) != nullptr, row.made);
    }
    auto* made =
        dynamic_cast<CProblemLabelItem*>(tree->GetItemObject(tree->FindItemByName(0, 1, name)));
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->m_bVoid) << "the tree lists the label the sheet made";
}

// A solve started from the problem window (F5 in its tree, or the Problem
// menu) asks when it has finished, with a question icon, whether to open
// the results;
// a kind whose results have no window in this build is reported solved and
// nothing is offered that would fail (nor is Analyze Results). AC results
// open in the AC family's field window.
TEST_F(ProblemWindowTest, ASolvedProblemAsksAQuestionOnlyWhereItsResultsHaveAWindow) {
    struct Row {
        const char* name;
        const char* file;
        bool byKey;  // F5 in the problem's tree, else Problem > Solve
        bool offered;
    };
    const Row rows[] = {
        {"electrostatics: the field window", "coaxial.pbm", true, true},
        {"stress analysis: the stress field window", "thick_cylinder.pbm", false, true},
        {"AC magnetics: the AC field window", "ac_slab.pbm", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app.GetDocManager()->CloseAllDocuments(true);
        WinApp::PumpUntilIdle();
        CProblemDoc* problem = OpenProblem(row.file);
        ASSERT_NE(problem, nullptr) << err.str();
        boxes.clear();
        answers = {IDYES};
        if (row.byKey) {
            CProblemTreeView* tree = TreeOf(*problem);
            tree->SetFocus();
            WinApp::PumpUntilIdle();
            InputSim::PressKey(tree, VK_F5);
            ProblemSpace::WaitForSolverThreads();
            WinApp::PumpUntilIdle();
        } else {
            SolveFromTheMenu();
        }
        ASSERT_EQ(boxes.size(), 1u) << err.str();
        const Box& box = boxes[0];
        EXPECT_NE(box.text.find(row.file), std::string::npos) << box.text;
        if (row.offered) {
            EXPECT_EQ(box.style & 0xF, MB_YESNO);
            EXPECT_EQ(box.style & 0xF0, MB_ICONQUESTION);
            EXPECT_NE(dynamic_cast<ShowSpace::ShowDoc*>(ActiveDocument()), nullptr)
                << "Yes opened the field window";
            // AC and stress results in their own family's document and window.
            const bool ac = std::string(row.file) == "ac_slab.pbm";
            const bool stress = std::string(row.file) == "thick_cylinder.pbm";
            EXPECT_EQ(dynamic_cast<ShowSpaceEddy::ShowDoc*>(ActiveDocument()) != nullptr, ac);
            EXPECT_EQ(dynamic_cast<ShowSpaceStress::ShowDoc*>(ActiveDocument()) != nullptr, stress);
            if (ac) {
                // The general field window, its panes AC field views.
                ShowSpaceEddy::FieldView* field = nullptr;
                for (CView* v : ActiveDocument()->GetViews())
                    if (auto* f = dynamic_cast<ShowSpaceEddy::FieldView*>(v)) field = f;
                ASSERT_NE(field, nullptr);
                EXPECT_NE(field->GetFieldFrame(), nullptr);
            }
        } else {
            EXPECT_EQ(box.style & 0xF, MB_OK) << "nothing to choose";
            EXPECT_EQ(box.style & 0xF0, MB_ICONINFORMATION);
            EXPECT_NE(box.text.find("not available in this build"), std::string::npos) << box.text;
        }
        // The problem's own command (its window's menus) is offered alike.
        CCmdUI analyse;
        analyse.m_nID = kCmdAnalyzeResults;
        ASSERT_TRUE(TreeOf(*problem)->OnCmdMsg(kCmdAnalyzeResults, CN_UPDATE_COMMAND_UI, &analyse,
                                               nullptr));
        EXPECT_EQ(analyse.m_bEnabled, row.offered);
    }
}

// The wizard's pages each say what they ask; the length unit chosen on
// its Coordinates page is the unit of the new problem's model window.
TEST_F(ProblemWindowTest, TheWizardsLengthUnitIsTheUnitOfTheModelWindow) {
    const auto sheet = [] {
        for (CWnd* w = CWnd::GetFocus(); w != nullptr; w = w->GetParent())
            if (auto* found = dynamic_cast<CProblemProps*>(w)) return found;
        return static_cast<CProblemProps*>(nullptr);
    };
    const auto click = [](CWnd* window, int id) {
        if (CWnd* button = window->GetDlgItem(id)) button->SendMessage(BM_CLICK);
    };
    std::vector<std::string> headings;
    const auto heading = [&headings](CWnd* page) {
        const auto text = [page](int id) {
            CWnd* item = page->GetDlgItem(id);
            return item != nullptr ? item->GetWindowText() : std::string();
        };
        headings.push_back(text(1290) + " / " + text(1291));
    };
    test_support::ModalScript::Run({
        [&] {
            CProblemProps* wizard = sheet();
            ASSERT_NE(wizard, nullptr);
            CProblemPropsName& name = *wizard->GetNamePage();
            heading(&name);
            name.SetDlgItemText(1146, dir.Path().string());
            name.SetDlgItemText(1107, "plate");
            name.SendMessage(WM_COMMAND, MAKEWPARAM(1107, EN_CHANGE),
                             reinterpret_cast<LPARAM>(name.GetDlgItemHandle(1107)));
            click(wizard, ID_WIZNEXT);
        },
        [&] {
            CProblemProps* wizard = sheet();
            ASSERT_NE(wizard, nullptr);
            heading(wizard->GetActivePage());
            click(wizard, ID_WIZNEXT);
        },
        [&] {
            CProblemProps* wizard = sheet();
            ASSERT_NE(wizard, nullptr);
            CPropertyPage* coordinates = wizard->GetActivePage();
            heading(coordinates);
            click(coordinates, 1091);  // Millimetre
            click(wizard, ID_WIZFINISH);
        },
    });
    answers = {IDOK, IDOK};  // the new data and model files are made
    Menu(57600);             // File > New
    CProblemDoc* problem = nullptr;
    for (CDocument* doc : app.GetProblemTemplate()->GetDocuments())
        problem = dynamic_cast<CProblemDoc*>(doc);
    ASSERT_NE(problem, nullptr) << err.str();
    EXPECT_EQ(problem->m_nLengthUnit, 1);
    ASSERT_EQ(headings.size(), 3u);
    for (const std::string& text : headings) EXPECT_GT(text.size(), 20u) << text;

    CProblemTreeView* tree = TreeOf(*problem);
    InputSim::DoubleClick(tree, Centre(*tree, tree->GetFileItem(0)));
    WinApp::PumpUntilIdle();
    auto* model = dynamic_cast<ModelSpace::CModelDocImpl*>(ActiveDocument());
    ASSERT_NE(model, nullptr) << err.str();
    EXPECT_EQ(model->coordinates.lengthUnit, 1);
    EXPECT_TRUE(MenuEnabled(ModelViewCommand::kUnitFirst + 1));
    // The vertex dialog asks in millimetres.
    std::string unit;
    EndNextModal(IDCANCEL, nullptr, ModelSpace::NodesDialog::kXUnitId, &unit);
    Menu(ModelViewCommand::kNodesDialog);
    EXPECT_EQ(unit, "(mm)");
}

// A newcomer's first keys: Ctrl+N, a name typed at once, Enter on every
// page. The wizard opens on the name (the folder comes filled in with the
// user's folder), so the typed name names the problem and Enter goes on
// where the default button says, to Finish on the last page.
TEST_F(ProblemWindowTest, ANameTypedAtOnceAfterCtrlNNamesTheNewProblem) {
    const fs::path home = dir.Path() / "home";
    fs::create_directories(home);
    const test_support::ScopedEnv homeFolder{"HOME", home.c_str()};
    const auto sheet = [] {
        for (CWnd* w = CWnd::GetFocus(); w != nullptr; w = w->GetParent())
            if (auto* found = dynamic_cast<CProblemProps*>(w)) return found;
        return static_cast<CProblemProps*>(nullptr);
    };
    int focusedAtOpen = 0;
    std::string folderText, nameText;
    std::vector<int> pages;
    // Whatever holds the focus gets the keys, as from the keyboard.
    const auto enter = [&] {
        CProblemProps* wizard = sheet();
        ASSERT_NE(wizard, nullptr);
        pages.push_back(wizard->GetActiveIndex());
        InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
    };
    test_support::ModalScript::Run({
        [&] {
            CProblemProps* wizard = sheet();
            ASSERT_NE(wizard, nullptr);
            CWnd* focus = CWnd::GetFocus();
            focusedAtOpen = focus != nullptr ? focus->GetDlgCtrlID() : -1;
            InputSim::TypeText(focus, "plate");
            CProblemPropsName& name = *wizard->GetNamePage();
            folderText = name.GetDlgItemText(1146);
            nameText = name.GetDlgItemText(1107);
            enter();
        },
        enter,
        enter,
        // A wizard still open here did not take the keys as it should:
        // Escape ends it, and the checks below say what went wrong.
        [&] {
            if (CProblemProps* wizard = sheet()) InputSim::PressKey(wizard, VK_ESCAPE);
        },
    });
    answers = {IDOK, IDOK};  // the new data and model files are made
    CWnd* focus = CWnd::GetFocus();
    InputSim::PressKey(focus != nullptr ? focus : app.GetMainFrame(), 'N', InputSim::kControl);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(focusedAtOpen, 1107) << "the name edit";
    EXPECT_EQ(nameText, "plate");
    std::error_code same;
    EXPECT_TRUE(fs::equivalent(folderText, home, same)) << folderText << ": the user's folder";
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2})) << "Enter went on page by page";
    CProblemDoc* problem = nullptr;
    for (CDocument* doc : app.GetProblemTemplate()->GetDocuments())
        problem = dynamic_cast<CProblemDoc*>(doc);
    ASSERT_NE(problem, nullptr) << err.str();
    EXPECT_EQ(problem->GetPathName(), (home / "plate.pbm").string());
    EXPECT_TRUE(WinApp::RunningModalWindows().empty());
}

}  // namespace
