// The windowed program keeps the user's work: the program is started as a
// user starts it (its own wiring, no hooks of the test's), edited through
// its windows' events and menus, and the only stand-ins for the user are the
// message-box responder and the file-dialog presenter.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "model/model_doc.h"
#include "model/views/model_frame.h"
#include "model/views/model_view.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "problem/problem_doc.h"
#include "problem/solver_threads.h"
#include "problem/stage_services.h"
#include "tests/app/program_environment.h"

namespace {

namespace fs = std::filesystem;

// The tests work on copies of these files made in the test's own folder, so their edits and solves
// leave the shipped example alone.
const std::string kUserWorkExampleDir =
    std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";

// Reads in binary so that two files compare byte for byte. A file that cannot be opened gives an
// empty string, the same as an empty file, so a missing file shows up only against contents known
// not to be empty.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts by walking the document's list, so a test can compare the number before and after a step
// without knowing how many vertices the example has.
int VertexCount(ModelSpace::CModelDocImpl& doc) {
    int n = 0;
    for ([[maybe_unused]] auto& vertex : doc.nodes) ++n;
    return n;
}

// Member order matters here. The two presenters are set up before the app is constructed, so they
// answer from its first box or dialog, and the lists they use are declared ahead of them. The app
// goes first on destruction, while the error stream it was given still exists.
class UserWorkTest : public ::testing::Test, protected test_support::ProgramEnvironment {
  protected:
    void SetUp() override {
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
            fs::copy_file(kUserWorkExampleDir + "/" + name, dir.File(name));
        // The same bytes under a second name, so that two model documents can be open at once.
        fs::copy_file(kUserWorkExampleDir + "/coaxial.mod", dir.File("second.mod"));
        // Set before InitInstance, so that what the start reports is in the text printed if the
        // start fails.
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
    }
    // Scripted answers a test did not use up are dropped first; otherwise they would answer the
    // questions of this close.
    void TearDown() override {
        // Whatever is still open closes without saving.
        answers.clear();
        defaultAnswer = IDNO;
        // The frame can be null: a test may have ended the program itself, and gtest runs TearDown
        // even after a fatal failure in SetUp.
        if (app.GetMainFrame() != nullptr) app.GetMainFrame()->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }

    // Opens a model in its window; the window's view.
    ModelSpace::CModelView* OpenModel(const std::string& name) {
        // Gives null both when the file does not open and when the document has no model view, so
        // callers assert on the result before using it.
        CDocument* doc = app.OpenDocumentFile(dir.File(name));
        WinApp::PumpUntilIdle();
        if (doc == nullptr) return nullptr;
        for (CView* v : doc->GetViews())
            if (auto* view = dynamic_cast<ModelSpace::CModelView*>(v)) return view;
        return nullptr;
    }

    // The user places a vertex with Enter at a world point of the view.
    static void PlaceVertex(ModelSpace::CModelView& view, float x, float y) {
        // The keys go to the window with the focus, as a user's do.
        view.SetFocus();
        view.SendMessage(WM_COMMAND, ModelViewCommand::kInsertMode, 0);
        const CPoint device = view.WorldToDevice(x, y);
        // The view's device y runs up from the bottom, while client y runs down from the top. With
        // a client height of 400, device y 0 becomes 399, the last row, and device y 100 becomes
        // 299.
        const CPoint client(device.x, view.ClientHeight() - 1 - device.y);
        CPoint screen = client;
        view.ClientToScreen(&screen);
        // The cursor, in screen coordinates, and the mouse move, in client coordinates, name the
        // same point, so code that reads either one gets the place where Enter is to act.
        SetCursorPos(screen.x, screen.y);
        InputSim::MouseMove(&view, client);
        InputSim::PressKey(&view, VK_RETURN);
        WinApp::PumpUntilIdle();
    }

    // A menu command of the main window, as a click on the menu item sends it.
    void Menu(UINT id) {
        app.GetMainFrame()->SendMessage(WM_COMMAND, id, 0);
        WinApp::PumpUntilIdle();
    }
    // Sends the update request along the frame's command routing and returns what the handlers
    // left. Pass itemText when the wording matters, since a handler may rewrite it: the undo test
    // passes "&Undo\tCtrl+Z" and expects "Undo Add Node\tCtrl+Z".
    CCmdUI MenuState(UINT id, std::string itemText = {}) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_strText = std::move(itemText);
        // A command nobody handles is greyed, as the menu greys it.
        if (!app.GetMainFrame()->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr))
            ui.m_bEnabled = false;
        return ui;
    }

    // Counts only since the last shown.clear(), so a test clears the list just before the step it
    // measures. Boxes with other texts are not counted.
    int SaveQuestions() const {
        int n = 0;
        for (const std::string& text : shown)
            n += text.find("Save changes to") != std::string::npos;
        return n;
    }

    // The user's answers, in order; then the default answer.
    std::vector<int> answers;
    // No by default, so a save question the test did not foresee writes nothing to disk.
    int defaultAnswer = IDNO;
    std::vector<std::string> shown;
    // Each box takes one answer from the front: with {IDNO, IDCANCEL} the first box gets No, the
    // second Cancel and a third the default. The style is ignored, so the script must hold answers
    // that fit the boxes.
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned) {
        shown.push_back(text);
        if (answers.empty()) return defaultAnswer;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }};
    // One path is used up per dialog. With none left the presenter returns an empty path, which
    // stands for Cancel.
    std::vector<std::string> savePaths;  // what the user types in save dialogs
    std::vector<FileDialogRequest> dialogs;
    // The request is recorded before it is answered, so cancelled dialogs are listed too. The
    // presenter replaced here is kept for the destructor to put back.
    FileDialogPresenter previousDialogs = SetFileDialogPresenter([this](FileDialogRequest& r) {
        dialogs.push_back(r);
        if (savePaths.empty()) return std::string();
        std::string path = savePaths.front();
        savePaths.erase(savePaths.begin());
        return path;
    });
    std::ostringstream err;
    CCalvoraApp app;

  public:
    // The installed presenter captures this fixture, so it must be replaced before the members it
    // uses are destroyed. The destructor's body runs after TearDown and ahead of that.
    ~UserWorkTest() override { SetFileDialogPresenter(std::move(previousDialogs)); }
};

TEST_F(UserWorkTest, ClosingAnEditedModelWindowAsksAndKeepsWhatTheUserChose) {
    struct Row {
        const char* name;
        int answer;
        bool fileChanges;
        bool windowStays;
    };
    const Row rows[] = {
        {"yes saves, then closes", IDYES, true, false},
        {"no closes and keeps the old file", IDNO, false, false},
        {"cancel keeps the window and the edit", IDCANCEL, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from the unedited example, whatever the row before it saved under this
        // name.
        fs::copy_file(kUserWorkExampleDir + "/coaxial.mod", dir.File("edited.mod"),
                      fs::copy_options::overwrite_existing);
        const std::string before = FileBytes(dir.File("edited.mod"));
        ModelSpace::CModelView* view = OpenModel("edited.mod");
        ASSERT_NE(view, nullptr) << err.str();
        ModelSpace::CModelDocImpl* doc = view->GetModelDocument();
        PlaceVertex(*view, 0.0f, 0.0f);
        ASSERT_TRUE(doc->IsModified()) << "the vertex is an edit";
        EXPECT_TRUE(MenuState(ID_FILE_CLOSE).m_bEnabled);

        shown.clear();
        answers = {row.answer};
        Menu(ID_FILE_CLOSE);
        EXPECT_EQ(SaveQuestions(), 1);
        EXPECT_EQ(FileBytes(dir.File("edited.mod")) != before, row.fileChanges);
        bool open = false;
        // After the close, doc may point to a destroyed document. It is only compared as an
        // address here, and used again only once it is found in the list.
        for (CDocument* d : app.GetModelTemplate()->GetDocuments()) open = open || d == doc;
        EXPECT_EQ(open, row.windowStays);
        if (open) {
            EXPECT_TRUE(doc->IsModified()) << "a cancelled close loses no edit";
            // The cancelled row closes its window for real, without saving, so that no open
            // document is left over from it.
            answers = {IDNO};
            Menu(ID_FILE_CLOSE);
        }
    }
}

TEST_F(UserWorkTest, SaveWritesTheEditAndSaveAsAsksForANewFile) {
    ModelSpace::CModelView* view = OpenModel("coaxial.mod");
    ASSERT_NE(view, nullptr);
    ModelSpace::CModelDocImpl* doc = view->GetModelDocument();
    const std::string before = FileBytes(dir.File("coaxial.mod"));
    PlaceVertex(*view, 0.0f, 0.0f);
    ASSERT_TRUE(MenuState(ID_FILE_SAVE).m_bEnabled);
    // No save path is scripted at this point, so a dialog wrongly shown here would be cancelled
    // and the file would stay as it was.
    Menu(ID_FILE_SAVE);
    EXPECT_NE(FileBytes(dir.File("coaxial.mod")), before);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(dialogs.empty()) << "a document with a path saves without a dialog";

    // Save As: the dialog proposes the model's kind; a cancelled dialog
    // writes nothing.
    Menu(ID_FILE_SAVE_AS);
    // Fatal, because the next lines index the first request.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].save);
    EXPECT_EQ(dialogs[0].defaultExtension, "mod");
    EXPECT_FALSE(fs::exists(dir.File("copy.mod")));
    savePaths = {dir.File("copy.mod")};
    Menu(ID_FILE_SAVE_AS);
    // Nothing was edited between Save and Save As, so the two files must match exactly.
    EXPECT_EQ(FileBytes(dir.File("copy.mod")), FileBytes(dir.File("coaxial.mod")));
    EXPECT_EQ(fs::path(doc->GetPathName()).filename(), "copy.mod");
}

TEST_F(UserWorkTest, UndoAndRedoReachTheModelFromTheMenuAndTheKeys) {
    ModelSpace::CModelView* view = OpenModel("coaxial.mod");
    ASSERT_NE(view, nullptr);
    ModelSpace::CModelDocImpl* doc = view->GetModelDocument();
    // The count goes n, n+1 after the insert, n after Ctrl+Z, n+1 after Ctrl+Y and n after the
    // menu's Undo, which leaves a step for Redo.
    const int vertices = VertexCount(*doc);
    EXPECT_FALSE(MenuState(ModelSpace::kCommandUndo).m_bEnabled) << "nothing to undo yet";
    PlaceVertex(*view, 0.0f, 0.0f);
    ASSERT_EQ(VertexCount(*doc), vertices + 1);

    const CCmdUI undo = MenuState(ModelSpace::kCommandUndo, "&Undo\tCtrl+Z");
    EXPECT_TRUE(undo.m_bEnabled);
    EXPECT_EQ(undo.m_strText, "Undo Add Node\tCtrl+Z")
        << "the menu names the step and keeps its key";

    // Ctrl+Z in the model window.
    InputSim::PressKey(view, 'Z', InputSim::kControl);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(VertexCount(*doc), vertices);
    // Ctrl+Y brings it back; the menu's Undo takes it away again.
    InputSim::PressKey(view, 'Y', InputSim::kControl);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(VertexCount(*doc), vertices + 1);
    Menu(ModelSpace::kCommandUndo);
    EXPECT_EQ(VertexCount(*doc), vertices);
    EXPECT_TRUE(MenuState(ModelSpace::kCommandRedo).m_bEnabled);
}

TEST_F(UserWorkTest, QuittingAsksForEveryModifiedDocumentAndCancelKeepsTheProgram) {
    ModelSpace::CModelView* first = OpenModel("coaxial.mod");
    ModelSpace::CModelView* second = OpenModel("second.mod");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    PlaceVertex(*first, 0.0f, 0.0f);
    PlaceVertex(*second, 0.0f, 0.0f);
    ASSERT_TRUE(first->GetModelDocument()->IsModified());
    ASSERT_TRUE(second->GetModelDocument()->IsModified());
    const std::string firstBefore = FileBytes(dir.File("coaxial.mod"));
    const std::string secondBefore = FileBytes(dir.File("second.mod"));

    // Cancel at the second question: the program stays, with both edits.
    shown.clear();
    // The No comes first, so this also covers a document whose question was already answered when
    // the quit is called off.
    answers = {IDNO, IDCANCEL};
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(SaveQuestions(), 2);
    ASSERT_NE(app.GetMainFrame(), nullptr);
    EXPECT_TRUE(second->GetModelDocument()->IsModified());

    // Yes to both: both files are written and the program ends.
    shown.clear();
    answers = {IDYES, IDYES};
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    // Two questions again: the No given in the cancelled quit did not discard that document's
    // edit.
    EXPECT_EQ(SaveQuestions(), 2);
    EXPECT_NE(FileBytes(dir.File("coaxial.mod")), firstBefore);
    EXPECT_NE(FileBytes(dir.File("second.mod")), secondBefore);
    EXPECT_EQ(GetMainWnd(), nullptr) << "the program has ended";
}

TEST_F(UserWorkTest, AFileThatCannotBeOpenedIsShownToTheUser) {
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
    } rows[] = {
        {"empty problem", "empty.pbm", ""},
        {"truncated model", "cut.mod", FileBytes(dir.File("coaxial.mod")).substr(0, 40)},
        {"not a problem", "text.pbm", "this is not a problem file\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        { std::ofstream(dir.File(row.file), std::ios::binary) << row.bytes; }
        shown.clear();
        // These boxes are answered with OK; TearDown sets the default back to No before it closes
        // the program.
        defaultAnswer = IDOK;
        app.OpenDocumentFile(dir.File(row.file));
        WinApp::PumpUntilIdle();
        ASSERT_FALSE(shown.empty()) << "the failure reaches a message box, not only standard error";
        EXPECT_NE(shown.front().find(row.file), std::string::npos) << shown.front();
    }
}

TEST_F(UserWorkTest, ASolveAfterAnEditSolvesTheEditedModelAndTheProgramThenEndsCleanly) {
    // The cast of a null result is null, so the one assertion covers both a failed open and a
    // document of another type.
    auto* problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(dir.File("coaxial.pbm")));
    ASSERT_NE(problem, nullptr);
    WinApp::PumpUntilIdle();
    // The model from the problem's tree, edited there.
    auto* tree = dynamic_cast<CWnd*>(problem->GetFirstView());
    ASSERT_NE(tree, nullptr);
    tree->SendMessage(WM_COMMAND, kCmdOpenModel);
    WinApp::PumpUntilIdle();
    ModelSpace::CModelDocImpl* model = nullptr;
    for (CDocument* doc : app.GetModelTemplate()->GetDocuments())
        if ((model = dynamic_cast<ModelSpace::CModelDocImpl*>(doc)) != nullptr) break;
    ASSERT_NE(model, nullptr) << (shown.empty() ? "no model window" : shown.front());
    ModelSpace::CModelView* view = nullptr;
    for (CView* v : model->GetViews())
        if ((view = dynamic_cast<ModelSpace::CModelView*>(v)) != nullptr) break;
    ASSERT_NE(view, nullptr);
    PlaceVertex(*view, 0.0f, 0.0f);
    ASSERT_TRUE(model->IsModified());
    // Read after the edit but before the solve, while the vertex is only in memory; a difference
    // later means that the solve wrote it.
    const std::string before = FileBytes(dir.File("coaxial.mod"));

    // Solve from the model window's menu: the model's problem solves it.
    // The opened menu names the problem and keeps the key.
    EXPECT_TRUE(MenuState(kCmdSolve).m_bEnabled);
    CMenu* bar = CMenu::FromHandle(GetMenu(app.GetMainFrame()->m_hWnd));
    ASSERT_NE(bar, nullptr);
    std::string solveText;
    for (int i = 0; i < bar->GetMenuItemCount(); ++i) {
        CMenu* popup = bar->GetSubMenu(i);
        if (popup == nullptr) continue;
        // Sent to each popup as if it were being opened, with its handle and its position on the
        // bar, because the command's text is filled in at that moment. Reading it earlier could
        // give the unadapted text.
        app.GetMainFrame()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu),
                                        i);
        // Popups without the Solve command are passed over, so they cannot overwrite the text
        // already found.
        if (popup->GetMenuState(kCmdSolve, MF_BYCOMMAND) != kNoMenuEntry)
            solveText = popup->GetMenuString(kCmdSolve, MF_BYCOMMAND);
    }
    EXPECT_EQ(solveText, "&Solve: coaxial.pbm\tF5");
    shown.clear();
    defaultAnswer = IDNO;  // the results need not open
    Menu(kCmdSolve);
    // The solve runs on threads of its own. Waiting for them first and pumping afterwards lets the
    // windows handle what the finished solve left queued, before the results are checked.
    ProblemSpace::WaitForSolverThreads();
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(FileBytes(dir.File("coaxial.mod")) != before) << "the edit was saved for the solve";
    EXPECT_FALSE(model->IsModified());
    EXPECT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent)
        << "the results are those of the saved, edited model";
    for (const std::string& text : shown)
        EXPECT_EQ(text.find("has been changed"), std::string::npos) << text;

    // Quit: nothing to save, nothing reported, the run's exit status 0.
    shown.clear();
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(SaveQuestions(), 0);
    EXPECT_EQ(app.ExitInstance(), kExitSolved);
    // The stream has collected since SetUp, so this covers the start, the edit, the solve and the
    // quit together.
    EXPECT_EQ(err.str(), "");
}

}  // namespace
