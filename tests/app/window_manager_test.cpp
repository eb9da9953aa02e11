// The program on a real X server with a window manager (openbox), driven
// as a user drives it: clicks and keys sent through the X server (xdotool),
// the window manager deciding which window has the focus and where windows
// appear. The offscreen platform hands a key to whatever window the program
// calls active and maps nothing; a window manager does neither, so this is
// where a click that takes the keyboard away, or a window that covers a
// tool, is seen.
// - Keys after a dialog: the program's shortcut keys reach the window the
//   user worked in once a dialog closes, and the Escape that closed it
//   (released after the dialog went) cancels no later mesh build, nor the
//   re-mesh of an adaptive solve.
// - Escape during a mesh build cancels that build only; a long step asks
//   the server whether a key is still down.
// - A program started for a client: off the screen until the client shows
//   it, then beside the client's window, leaving the client the keyboard.
// - Keys outside the model window, inside the main window: after a menu
//   closed with one Escape, the Alt key alone or a click into the help
//   pane, the model window's shortcuts reach it; a text field, the help
//   page and the problem's tree keep them off the model.
//
// Each test starts Xvfb and openbox of its own, runs itself again on that
// display (the program's toolkit starts once per process, on one platform)
// and ends both when it is done.

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_automation.h"
#include "app/app_commands.h"
#include "app/calvora_app.h"
#include "app/context_bars.h"
#include "app/help_pane.h"
#include "app/main_frame.h"
#include "base/model_coordinates.h"
#include "corvane/corvane.h"
#include "data/views/label_view.h"
#include "examples/example_set.h"
#include "mesh/mesh_driver.h"
#include "model/model_doc.h"
#include "model/undo.h"
#include "model/views/model_nodes_dialog.h"
#include "model/views/model_view.h"
#include "platform/com/class_objects.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/win/async_key_state.h"
#include "platform/win/clipboard.h"
#include "platform/win/html_view.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/tool_bar.h"
#include "platform/win/wnd.h"
#include "problem/problem_commands.h"
#include "tests/app/calvex_runs.h"
#include "tests/app/program_environment.h"
#include "tests/app/program_scenes.h"
#include "tests/automation/automation_test_support.h"
#include "tests/temp_dir.h"
#include "tests/win/modal_script.h"
#include "tests/x_desktop.h"

namespace {

using Clock = std::chrono::steady_clock;

// The test's own desktop: tests/x_desktop.h.
using test_support::FocusedTitle;
using test_support::OnTheTestsDisplay;
using test_support::RunOnOwnDisplay;
using test_support::XTool;

// With CALVORA_WM_PICTURES set, the whole screen into that folder as
// <name>.xwd, for a developer to look at.
void ScreenPicture(const std::string& name) {
    const char* folder = std::getenv("CALVORA_WM_PICTURES");
    const std::string xwd = test_support::FindOnPath("xwd");
    if (folder == nullptr || *folder == '\0' || xwd.empty()) return;
    test_support::RunProgram(
        {xwd, "-root", "-silent", "-out", std::string(folder) + "/" + name + ".xwd"});
}

// Lets the program take its events until `done` holds (true) or 15 s pass.
bool PumpUntil(const std::function<bool()>& done) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        WinApp::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs `step` from the event loop (a modal window's too) once `ready`
// holds; a failure when it does not within 15 s.
void WhenReady(const std::function<bool()>& ready, const std::function<void()>& step,
               Clock::time_point deadline = Clock::now() + std::chrono::seconds(15)) {
    WinApp::PostTask([=] {
        if (ready()) {
            step();
            return;
        }
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "the program never came to the step";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        WhenReady(ready, step, deadline);
    });
}

// A left click at a point of the screen, through the X server.
int XClick(CPoint at) {
    return XTool({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y), "click", "1"});
}

class WindowManagerKeys : public test_support::ProgramScenes {
  protected:
    // Only the run on the test's own display starts the program.
    void SetUp() override {
        if (OnTheTestsDisplay()) ProgramScenes::SetUp();
    }
    void TearDown() override {
        if (OnTheTestsDisplay()) ProgramScenes::TearDown();
    }

    // The main window has the X server's keyboard focus.
    bool MainHasTheKeys() { return FocusedTitle() == Main()->GetWindowText(); }

    // Sends `command` as the menu bar does and closes the dialog it opens
    // with Escape through the X server, as a user presses it: the program
    // takes the press, which closes the dialog, while the release is still
    // to come; it comes a moment after the dialog went. The dialog's
    // caption, empty when none came; a failure when Escape did not close it.
    std::string CloseWithEscape(UINT command) {
        std::string caption;
        bool closed = false;
        bool done = false;
        WhenReady([] { return WinApp::RunningModalWindows().size() == 1; },
                  [&] {
                      CWnd* dialog = WinApp::RunningModalWindows().front();
                      caption = dialog->GetWindowText();
                      EXPECT_TRUE(PumpUntil([&] { return FocusedTitle() == caption; }))
                          << "the dialog never had the keys: " << FocusedTitle();
                      WinApp::PumpUntilIdle();
                      ScreenPicture("escape-" + std::to_string(command));
                      // xdotool runs beside the program.
                      const pid_t keys = test_support::StartXTools({{"keydown", "Escape"}}, 0);
                      ASSERT_GT(keys, 0);
                      closed = PumpUntil([&] { return !WinApp::IsInModalLoop(dialog); });
                      EXPECT_EQ(XTool({"keyup", "Escape"}), 0);
                      int status = -1;
                      EXPECT_TRUE(PumpUntil([&] { return test_support::XToolEnded(keys, &status); }));
                      EXPECT_EQ(status, 0);
                      // Closed by the test when the key went astray, so that
                      // it goes on.
                      if (!closed) WinApp::EndModalLoop(dialog, IDCANCEL);
                      done = true;
                  });
        Main()->PostMessage(WM_COMMAND, command, 0);
        EXPECT_TRUE(PumpUntil([&] { return done; })) << "no dialog came";
        EXPECT_TRUE(closed) << "Escape closed \"" << caption << "\"";
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(WinApp::RunningModalWindows().empty());
        return caption;
    }
};

// Add Vertices: a vertex typed and entered, the dialog closed with Escape;
// Ctrl+Z then undoes the vertex, with no click into the model first.
TEST_F(WindowManagerKeys, CtrlZAfterTheVertexDialogUndoesItsVertex) {
    if (!OnTheTestsDisplay()) return RunOnOwnDisplay();
    Enter(Scene::Model);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PumpUntil([&] { return MainHasTheKeys(); }))
        << "the main window never had the keys: " << FocusedTitle();
    const FloatPoint typed{0.0123f, 0.0456f};
    const FloatPoint at = ModelSpace::ModelCoordinates::FromDisplay(typed, model->coordinates);
    const auto vertexThere = [&] {
        return model->NodeWithin(at.x, at.y, model->GetTolerance()) != nullptr;
    };
    ASSERT_FALSE(vertexThere());
    // Model > Add Vertices..., clicked as a user clicks: the menu bar's
    // entry, then the pop-up's.
    int position = -1;
    CMenu* bar = CMenu::FromHandle(GetMenu(Main()->m_hWnd));
    ASSERT_NE(bar, nullptr);
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
        if (bar->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION) == "&Model") position = i;
    ASSERT_GE(position, 0) << "the model window's menu has its Model entry";
    CRect entry;
    ASSERT_TRUE(MenuInput::MenuBarEntryScreenRect(Main()->m_hWnd, position, &entry));
    EXPECT_EQ(XClick(entry.CenterPoint()), 0);
    ASSERT_TRUE(PumpUntil([] { return MenuInput::IsOpen(); })) << "the Model menu opened";
    CRect item;
    ASSERT_TRUE(MenuInput::ItemScreenRect(ModelViewCommand::kNodesDialog, &item));
    bool dialogDone = false;
    const auto work = [&](CWnd* dialog) {
        const std::string caption = dialog->GetWindowText();
        EXPECT_TRUE(PumpUntil([&] { return FocusedTitle() == caption; }))
            << "the dialog never had the keys: " << FocusedTitle();
        for (const auto& [id, typedText] : {std::pair{ModelSpace::NodesDialog::kXId, "0.0123"},
                                            std::pair{ModelSpace::NodesDialog::kYId, "0.0456"}}) {
            const std::string text = typedText;
            CWnd* box = dialog->GetDlgItem(id);
            ASSERT_NE(box, nullptr);
            box->SetFocus();
            box->SendMessage(EM_SETSEL, 0, -1);
            EXPECT_EQ(XTool({"type", "--delay", "10", text}), 0);
            EXPECT_TRUE(PumpUntil([&] { return box->GetWindowText() == text; }))
                << "typed " << box->GetWindowText();
        }
        EXPECT_EQ(XTool({"key", "Return"}), 0);
        EXPECT_TRUE(PumpUntil(vertexThere)) << "Enter added the vertex";
        ScreenPicture("vertex-dialog");
        EXPECT_EQ(XTool({"key", "Escape"}), 0);
        EXPECT_TRUE(PumpUntil([&] { return !WinApp::IsInModalLoop(dialog); }))
            << "Escape closed the dialog";
    };
    WhenReady([] { return WinApp::RunningModalWindows().size() == 1; },
              [&] {
                  CWnd* dialog = WinApp::RunningModalWindows().front();
                  work(dialog);
                  // Closed by the test when a key went astray, so that it goes on.
                  if (WinApp::IsInModalLoop(dialog)) WinApp::EndModalLoop(dialog, IDCANCEL);
                  dialogDone = true;
              });
    EXPECT_EQ(XClick(item.CenterPoint()), 0);
    ASSERT_TRUE(PumpUntil([&] { return dialogDone; })) << "the vertex dialog came and went";
    ASSERT_TRUE(WinApp::RunningModalWindows().empty());
    ASSERT_TRUE(vertexThere());
    EXPECT_TRUE(PumpUntil([&] { return MainHasTheKeys(); }))
        << "after the dialog the keys went to \"" << FocusedTitle() << "\"";
    EXPECT_EQ(XTool({"key", "ctrl+z"}), 0);
    EXPECT_TRUE(PumpUntil([&] { return !vertexThere(); })) << "Ctrl+Z undid the vertex";
}

// A label sheet closed with Enter, then a click on the model bar's Mesh
// button: Ctrl+S saves the meshed model.
TEST_F(WindowManagerKeys, CtrlSAfterASheetAndAClickOnTheMeshButtonSaves) {
    if (!OnTheTestsDisplay()) return RunOnOwnDisplay();
    Enter(Scene::Model);
    ASSERT_FALSE(HasFatalFailure());
    auto* view = dynamic_cast<ModelSpace::CModelView*>(focus);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return MainHasTheKeys(); }))
        << "the main window never had the keys: " << FocusedTitle();
    // A model without a mesh, for the button to build one.
    Main()->SendMessage(WM_COMMAND, ModelViewCommand::kRemoveMesh, 0);
    WinApp::PumpUntilIdle();
    // The user clicks a block and opens its sheet.
    const CPoint device = view->WorldToDevice(0.0f, 0.0f);
    InputSim::Click(view, CPoint(device.x, view->ClientHeight() - 1 - device.y));
    WinApp::PumpUntilIdle();
    Main()->PostMessage(WM_COMMAND, ModelViewCommand::kProperties, 0);
    bool sheetShown = false;
    test_support::ModalScript::Run({[&] {
        const std::vector<CWnd*> open = WinApp::RunningModalWindows();
        ASSERT_EQ(open.size(), 1u) << "the label sheet";
        CWnd* sheet = open.front();
        sheetShown = true;
        const std::string caption = sheet->GetWindowText();
        EXPECT_TRUE(PumpUntil([&] { return FocusedTitle() == caption; }))
            << "the sheet never had the keys: " << FocusedTitle();
        EXPECT_EQ(XTool({"key", "Return"}), 0);
        if (!PumpUntil([&] { return !WinApp::IsInModalLoop(sheet); })) {
            ADD_FAILURE() << "Enter did not close the sheet";
            WinApp::EndModalLoop(sheet, IDCANCEL);
        }
    }});
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(sheetShown);
    ASSERT_TRUE(WinApp::RunningModalWindows().empty());
    // The Mesh button of the model bar, clicked through the X server.
    CModelBar* bar = CModelBar::Of(Main());
    ASSERT_NE(bar, nullptr);
    const int index = bar->CommandToIndex(ModelViewCommand::kBuildMesh);
    ASSERT_GE(index, 0);
    CRect button;
    bar->GetItemRect(index, &button);
    bar->ClientToScreen(&button);
    const CPoint centre = button.CenterPoint();
    const auto meshed = [&] { return model->meshNodeCount > 0; };
    ASSERT_FALSE(meshed());
    EXPECT_EQ(XTool({"mousemove", "--sync", std::to_string(centre.x), std::to_string(centre.y),
                     "click", "1"}),
              0);
    ASSERT_TRUE(PumpUntil(meshed)) << "the click built the mesh";
    ASSERT_TRUE(model->IsModified());
    EXPECT_TRUE(PumpUntil([&] { return MainHasTheKeys(); }))
        << "after the click the keys went to \"" << FocusedTitle() << "\"";
    EXPECT_EQ(XTool({"key", "ctrl+s"}), 0);
    EXPECT_TRUE(PumpUntil([&] { return !model->IsModified(); })) << "Ctrl+S saved the model";
    ScreenPicture("meshed-and-saved");
}

// File > Add-ins and Help > About Calvex.
constexpr UINT kAddinsCommand = 1115;
constexpr UINT kAboutCommand = 57664;

// The model's first model view.
ModelSpace::CModelView* ModelViewOf(ModelSpace::CModelDocImpl* doc) {
    for (CView* v : doc->GetViews())
        if (auto* view = dynamic_cast<ModelSpace::CModelView*>(v)) return view;
    return nullptr;
}

// Escape closes each dialog and sheet of the model, data and problem
// windows, pressed through the X server as a user presses it (the press
// and its release a few milliseconds apart: the release comes after the
// press closed the dialog, to a window that is gone). The next Build Mesh
// of the model then meshes every block and keeps the mesh: the key that
// closed the dialog is no Escape pressed during the build.
TEST_F(WindowManagerKeys, AfterEscapeClosedADialogTheNextBuildKeepsItsMesh) {
    if (!OnTheTestsDisplay()) return RunOnOwnDisplay();
    struct Row {
        const char* name;
        Scene scene;  // the window whose command opens it
        UINT command;
        bool selectAll;  // the command works on the model's selection
    };
    const Row rows[] = {
        {"model: Add Vertices", Scene::Model, ModelViewCommand::kNodesDialog, false},
        {"model: Grid", Scene::Model, ModelViewCommand::kGridDialog, false},
        {"model: Move Selection", Scene::Model, ModelViewCommand::kMoveSelection, true},
        {"model: Copy Selection", Scene::Model, ModelViewCommand::kCopySelection, true},
        {"model: Properties of the selection", Scene::Model, ModelViewCommand::kProperties, true},
        {"model: Undo Settings", Scene::Model, ModelSpace::kCommandUndoSettings, false},
        {"model: Print Setup", Scene::Model, kIdPrintSetup, false},
        {"model: Add-ins", Scene::Model, kAddinsCommand, false},
        {"model: About", Scene::Model, kAboutCommand, false},
        {"data: label Properties", Scene::Data, kCmdEditLabel, false},
        {"problem: Properties", Scene::Problem, kCmdProperties, false},
        {"problem: Batch Solve", Scene::Problem, kCmdBatchSolve, false},
        {"problem: Solve Adaptively's settings", Scene::Problem, kCmdSolveAdaptive, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Enter(row.scene);
        ASSERT_FALSE(HasFatalFailure());
        CWnd* scene = focus;
        ModelSpace::CModelDocImpl* target = model;
        if (target == nullptr) {
            // The problem's model beside the window the user works in.
            target = dynamic_cast<ModelSpace::CModelDocImpl*>(
                app.OpenDocumentFile(dir.File("coaxial.mod")));
            ASSERT_NE(target, nullptr);
            WinApp::PumpUntilIdle();
            // The problem's tree is a pane of the main window, the data
            // window a document window.
            CWnd* child = scene;
            while (child != nullptr && dynamic_cast<CMDIChildWindow*>(child) == nullptr)
                child = child->GetParent();
            if (child != nullptr) static_cast<CMDIChildWindow*>(child)->MDIActivate();
            WinApp::PumpUntilIdle();
            scene->SetFocus();
        }
        ModelSpace::CModelView* view = ModelViewOf(target);
        ASSERT_NE(view, nullptr);
        // No mesh, for the build to make one.
        view->SendMessage(WM_COMMAND, MeshSpace::MeshCommandId::kRemoveAll, 0);
        if (row.selectAll) view->SendMessage(WM_COMMAND, ModelViewCommand::kSelectAll, 0);
        WinApp::PumpUntilIdle();
        ASSERT_EQ(target->meshNodeCount, 0);
        ASSERT_TRUE(PumpUntil([&] { return MainHasTheKeys(); }))
            << "the main window never had the keys: " << FocusedTitle();

        const std::string caption = CloseWithEscape(row.command);
        ASSERT_FALSE(caption.empty()) << "no dialog came";

        view->SendMessage(WM_COMMAND, MeshSpace::MeshCommandId::kBuildAll, 0);
        WinApp::PumpUntilIdle();
        const std::string status = Main()->GetStatusBar().GetPaneText(0);
        EXPECT_EQ(status.find("cancelled"), std::string::npos) << status;
        EXPECT_GT(target->meshNodeCount, 1000) << "after \"" << caption << "\"";
        ScreenPicture("built-after-" + std::to_string(row.command));
        EXPECT_TRUE(ModelViewOf(target) == view);
    }
}

// The Escape that closed the problem's Properties sheet (released after
// the sheet went) is no Escape for the re-mesh of an adaptive solve that
// follows: the solve refines the model, which keeps a finer mesh.
TEST_F(WindowManagerKeys, AfterEscapeClosedADialogAnAdaptiveSolveKeepsItsFinerMesh) {
    if (!OnTheTestsDisplay()) return RunOnOwnDisplay();
    Enter(Scene::Model);
    ASSERT_FALSE(HasFatalFailure());
    const int32_t before = model->meshNodeCount;
    ASSERT_GT(before, 1000) << "the example comes meshed";
    ASSERT_TRUE(PumpUntil([&] { return MainHasTheKeys(); }))
        << "the main window never had the keys: " << FocusedTitle();
    ASSERT_FALSE(CloseWithEscape(kCmdProperties).empty()) << "no sheet came";

    // Problem > Solve Adaptively; its settings taken as they stand (Enter).
    bool accepted = false;
    WhenReady([] { return WinApp::RunningModalWindows().size() == 1; },
              [&] {
                  CWnd* settings = WinApp::RunningModalWindows().front();
                  const std::string caption = settings->GetWindowText();
                  EXPECT_TRUE(PumpUntil([&] { return FocusedTitle() == caption; }))
                      << "the settings never had the keys: " << FocusedTitle();
                  EXPECT_EQ(XTool({"key", "Return"}), 0);
                  if (!PumpUntil([&] { return !WinApp::IsInModalLoop(settings); })) {
                      ADD_FAILURE() << "Enter did not start the solve";
                      WinApp::EndModalLoop(settings, IDOK);
                  }
                  accepted = true;
              });
    Main()->PostMessage(WM_COMMAND, kCmdSolveAdaptive, 0);
    ASSERT_TRUE(PumpUntil([&] { return accepted; })) << "no settings came";
    EXPECT_TRUE(PumpUntil([&] { return model->meshNodeCount > before && !problem->m_bSolving; }))
        << "refined: " << model->meshNodeCount << " nodes";
    ProblemSpace::WaitForSolverThreads();
    WinApp::PumpUntilIdle();
    EXPECT_GT(model->meshNodeCount, before) << "refined";
    const std::string status = Main()->GetStatusBar().GetPaneText(0);
    EXPECT_EQ(status.find("cancelled"), std::string::npos) << status;
}

// The Escape that closed the Add Vertices dialog is no Escape for a DXF
// import that follows: the file's square and circle come in whole, and no
// message says the import was stopped.
TEST_F(WindowManagerKeys, AfterEscapeClosedADialogADxfImportReadsTheWholeFile) {
    if (!OnTheTestsDisplay()) return RunOnOwnDisplay();
    Enter(Scene::Model);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PumpUntil([&] { return MainHasTheKeys(); }))
        << "the main window never had the keys: " << FocusedTitle();
    ASSERT_FALSE(CloseWithEscape(ModelViewCommand::kNodesDialog).empty()) << "no dialog came";
    // An empty model for the file's drawing.
    auto* view = dynamic_cast<ModelSpace::CModelView*>(focus);
    ASSERT_NE(view, nullptr);
    view->SendMessage(WM_COMMAND, ModelViewCommand::kSelectAll, 0);
    view->SendMessage(WM_COMMAND, ModelViewCommand::kDelete, 0);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(model->nodes.GetCount(), 0);
    seen = Seen{};
    dialogPaths = {std::string(CALVORA_FIXTURES_DIR) + "/dxf/square_with_circle.dxf"};
    Main()->SendMessage(WM_COMMAND, ModelViewCommand::kImportDxf, 0);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(seen.fileDialogs.size(), 1u) << "the import asked for its file";
    for (const std::string& message : seen.messages)
        EXPECT_EQ(message.find("Escape"), std::string::npos) << message;
    // A 4 x 4 square of lines and a circle inside: the square's four
    // corners and sides, the circle's two vertices and two arcs.
    EXPECT_EQ(model->nodes.GetCount(), 6);
    EXPECT_EQ(model->edges.GetCount(), 6);
}

// A long step asks whether a key is down now, not as the events handled so
// far left it: once the X server has the key up, it is up for the step,
// even while its release waits to be delivered (or never comes, having
// gone to a window that is gone). The window's own handling goes by the
// events, and sees the release when it comes.
TEST_F(WindowManagerKeys, ALongStepAsksTheServerWhetherAKeyIsStillDown) {
    if (!OnTheTestsDisplay()) return RunOnOwnDisplay();
    Enter(Scene::Model);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PumpUntil([&] { return MainHasTheKeys(); }))
        << "the main window never had the keys: " << FocusedTitle();
    constexpr short kDown = static_cast<short>(0x8000);
    const int escape = static_cast<int>(VK_ESCAPE);
    EXPECT_EQ(XTool({"keydown", "Escape"}), 0);
    ASSERT_TRUE(PumpUntil([] { return IsKeyDown(VK_ESCAPE); })) << "the press came";
    EXPECT_NE(GetAsyncKeyState(escape) & kDown, 0);
    // Released at the server; the program takes no event meanwhile.
    EXPECT_EQ(XTool({"keyup", "Escape"}), 0);
    EXPECT_EQ(GetAsyncKeyState(escape) & kDown, 0) << "the server has it up";
    EXPECT_TRUE(IsKeyDown(VK_ESCAPE)) << "the release is still on its way";
    EXPECT_TRUE(PumpUntil([] { return !IsKeyDown(VK_ESCAPE); })) << "the release came";
}

// Escape pressed through the X server while a long build runs (the build
// has made its first 20,000 nodes of about a million) cancels it: the
// status bar says so and the model keeps no mesh of it. The next build, with
// no key pressed, meshes and keeps its mesh.
TEST_F(WindowManagerKeys, EscapePressedDuringABuildCancelsOnlyThatBuild) {
    if (!OnTheTestsDisplay()) return RunOnOwnDisplay();
    Enter(Scene::Model);
    ASSERT_FALSE(HasFatalFailure());
    auto* view = dynamic_cast<ModelSpace::CModelView*>(focus);
    ASSERT_NE(view, nullptr);
    const auto spacing = [&](double value) {
        const ModelSpace::EditContext context = view->GetEditContext();
        model->SelectAll(context);
        model->BeginOperation(std::make_unique<ModelSpace::SetPropertiesOperation>(), context);
        model->SetSelectionSpacing(value, context);
        model->EndOperation();
        model->ClearSelection(context);
        WinApp::PumpUntilIdle();
    };
    // About 1.3 x pi (20 mm)^2 / (0.04 mm)^2 = 1,000,000 nodes.
    spacing(4e-5);
    view->SendMessage(WM_COMMAND, MeshSpace::MeshCommandId::kRemoveAll, 0);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(PumpUntil([&] { return MainHasTheKeys(); }))
        << "the main window never had the keys: " << FocusedTitle();
    constexpr int32_t kPressAt = 20'000;
    int32_t pressedAt = 0;
    // Runs while the build delivers the waiting events, until it sees the
    // build under way.
    std::function<void()> watch = [&] {
        if (MeshSpace::InteractiveBuildRunning() && model->meshNodeCount >= kPressAt) {
            pressedAt = model->meshNodeCount;
            EXPECT_EQ(XTool({"key", "Escape"}), 0);
            return;
        }
        WinApp::PostTask(watch);
    };
    WinApp::PostTask(watch);
    view->SendMessage(WM_COMMAND, MeshSpace::MeshCommandId::kBuildAll, 0);
    WinApp::PumpUntilIdle();
    ASSERT_GE(pressedAt, kPressAt) << "the build ended before the key was pressed";
    std::string status = Main()->GetStatusBar().GetPaneText(0);
    EXPECT_NE(status.find("cancelled"), std::string::npos) << status;
    EXPECT_EQ(model->meshNodeCount, 0);
    ScreenPicture("build-cancelled");

    spacing(5e-4);
    view->SendMessage(WM_COMMAND, MeshSpace::MeshCommandId::kBuildAll, 0);
    WinApp::PumpUntilIdle();
    status = Main()->GetStatusBar().GetPaneText(0);
    EXPECT_EQ(status.find("cancelled"), std::string::npos) << status;
    EXPECT_GT(model->meshNodeCount, 1000);
}

}  // namespace

namespace {

// The window of the program titled `title` that the X server shows, as
// left, top, right, bottom on the screen (into `rect` unless null); false
// when none is mapped.
bool MappedWindow(const std::string& title, CRect* rect) {
    CRect ignored;
    if (rect == nullptr) rect = &ignored;
    const std::vector<unsigned long> found =
        test_support::SearchWindows({"--onlyvisible", "--name", "^" + title + "$"});
    if (found.empty()) return false;
    const std::string id = std::to_string(found.front());
    std::string shape;
    if (XTool({"getwindowgeometry", "--shell", id}, &shape) != 0) return false;
    int x = 0, y = 0, width = 0, height = 0;
    std::stringstream lines(shape);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (name == "X") x = value;
        if (name == "Y") y = value;
        if (name == "WIDTH") width = value;
        if (name == "HEIGHT") height = value;
    }
    *rect = CRect(x, y, x + width, y + height);
    return width > 0 && height > 0;
}

std::string ActiveTitle() {
    std::string title;
    if (XTool({"getactivewindow", "getwindowname"}, &title) != 0) return {};
    return title;
}

class WindowManagerClient : public ::testing::Test {};

// A program started for a client stays off the screen while the client
// works unseen (a study's worker, a converter); shown by the client, it
// opens beside the client's window, at its normal size, and the client
// keeps the keyboard.
TEST_F(WindowManagerClient, AProgramShownForAClientOpensBesideItAndLeavesItTheKeys) {
    if (!OnTheTestsDisplay()) return RunOnOwnDisplay();
    test_support::ProgramEnvironment environment;
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    const std::string folder = environment.dir.File("coaxial");
    test_support::CopyExample(*coaxial, folder);
    std::ostringstream err;
    CCalvoraApp app;
    app.SetErrorStream(err);
    const char* argv[] = {"Calvex", "/Automation"};
    ASSERT_TRUE(app.InitInstance(2, argv)) << err.str();
    WinApp::PumpUntilIdle();
    CMainFrame* main = app.GetMainFrame();
    ASSERT_NE(main, nullptr);
    // The client's own window, where the user works.
    const std::string toolTitle = "The client's window";
    const std::vector<CRect> screens = GetScreenRects();
    ASSERT_FALSE(screens.empty());
    const CRect& screen = screens.front();
    CWnd tool;
    ASSERT_TRUE(tool.CreateEx(
        0, kCustomWindowClass, toolTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
        CRect(screen.left + 40, screen.top + 60, screen.left + 40 + screen.Width() * 3 / 8,
              screen.top + 60 + screen.Height() * 2 / 3),
        nullptr, 0));
    tool.ShowWindow(SW_SHOW);
    // It stands for another program's window, which the user works in: in
    // this program, which serves clients only and takes the activation by
    // itself nowhere, the user's click makes it the active one.
    ASSERT_TRUE(PumpUntil([&] { return MappedWindow(toolTitle, nullptr); }));
    CRect toolPlace;
    tool.GetWindowRect(&toolPlace);
    EXPECT_EQ(XClick(toolPlace.CenterPoint()), 0);
    ASSERT_TRUE(PumpUntil([&] { return ActiveTitle() == toolTitle; }))
        << "the client's window is the active one: " << ActiveTitle();
    CRect calvex;
    {
        void* raw = nullptr;
        ASSERT_EQ(CoCreateInstance(Corvane::CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_IDispatch, &raw),
                  S_OK);
        ComPtr<IDispatch> application;
        application.Attach(static_cast<IDispatch*>(raw));
        IDispatch* a = application.Get();
        const ComPtr<IDispatch> problem =
            test_support::Object(test_support::Object(a, "Problems").Get(), "Open",
                                 {Variant(coaxial->ProblemPath(folder))});
        ASSERT_TRUE(problem);
        WinApp::PumpUntilIdle();
        EXPECT_FALSE(MappedWindow("Calvex", &calvex)) << "the unseen program covers nobody";
        // Told where the client's window is, then shown.
        CRect toolRect;
        tool.GetWindowFrameRect(&toolRect);
        ASSERT_EQ(test_support::Call(
                      a, "SetClientWindow",
                      {Variant(std::int32_t(toolRect.left)), Variant(std::int32_t(toolRect.top)),
                       Variant(std::int32_t(toolRect.Width())),
                       Variant(std::int32_t(toolRect.Height()))}),
                  S_OK);
        // A width of nothing is refused.
        EXPECT_TRUE(
            FAILED(test_support::Call(a, "SetClientWindow",
                                      {Variant(std::int32_t(0)), Variant(std::int32_t(0)),
                                       Variant(std::int32_t(0)), Variant(std::int32_t(10))})));
        const ComPtr<IDispatch> mainWindow = test_support::Object(a, "MainWindow");
        ASSERT_TRUE(mainWindow);
        ASSERT_EQ(test_support::Put(mainWindow.Get(), "Visible", Variant(true)), S_OK);
        ASSERT_TRUE(PumpUntil([&] { return MappedWindow("Calvex", &calvex); }))
            << "shown for the client";
        WinApp::PumpUntilIdle();
        ASSERT_TRUE(MappedWindow("Calvex", &calvex));
        CRect common;
        EXPECT_FALSE(common.IntersectRect(calvex, toolRect))
            << "covers the client: " << calvex.left << "," << calvex.top << " " << calvex.Width()
            << "x" << calvex.Height() << " over " << toolRect.left << "," << toolRect.top << " "
            << toolRect.Width() << "x" << toolRect.Height();
        EXPECT_FALSE(main->IsZoomed());
        EXPECT_EQ(ActiveTitle(), toolTitle) << "the client keeps the keyboard";
        ScreenPicture("client-and-calvex");
        test_support::Call(a, "Quit");
    }
    WinApp::PumpUntilIdle();
    tool.DestroyWindow();
    if (CMainFrame* frame = app.GetMainFrame()) frame->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    app.ExitInstance();
}

}  // namespace

namespace {

// Where the keyboard is when the user steps out of the model window for a
// moment inside the main window: a menu closed again with Escape, a pane
// clicked, a text field of a bar typed in.
class WindowManagerKeysOutside : public WindowManagerKeys {
  protected:
    // The program's own help, for the help pane to show a page.
    test_support::ScopedEnv shippedHelp{"CALVORA_HELP_DIR", CALVORA_FIXTURES_DIR "/../../help"};

    // A vertex added as Model > Add Vertices adds it: one undo step, the
    // model's Edit menu reading "Undo Add Node".
    void AddVertex() {
        auto* view = dynamic_cast<ModelSpace::CModelView*>(focus);
        ASSERT_NE(view, nullptr);
        const FloatPoint at = ModelSpace::ModelCoordinates::FromDisplay(FloatPoint{0.025f, 0.005f},
                                                                        model->coordinates);
        const ModelSpace::EditContext context = view->GetEditContext();
        ASSERT_EQ(model->NodeWithin(at.x, at.y, model->GetTolerance()), nullptr);
        model->BeginOperation(std::make_unique<ModelSpace::AddNodeOperation>(), context);
        model->FindOrAddNode(at.x, at.y, model->GetTolerance(), context);
        model->SetModifiedFlag(true);
        model->EndOperation();
        WinApp::PumpUntilIdle();
        ASSERT_TRUE(VertexAdded());
    }
    // Where each row starts: the model window holding the keys, with a
    // vertex added.
    void StartInTheModelWithAVertex() {
        Enter(Scene::Model);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(PumpUntil([&] { return MainHasTheKeys(); }))
            << "the main window never had the keys: " << FocusedTitle();
        AddVertex();
    }
    bool VertexAdded() {
        const FloatPoint at = ModelSpace::ModelCoordinates::FromDisplay(FloatPoint{0.025f, 0.005f},
                                                                        model->coordinates);
        return model->NodeWithin(at.x, at.y, model->GetTolerance()) != nullptr;
    }
    bool AnythingSelected() {
        auto* view = dynamic_cast<ModelSpace::CModelView*>(focus);
        return view != nullptr && model->AnySelected(view->GetEditContext(), 7);
    }

    // The titles of the menu bar as it stands: text and position.
    std::vector<std::pair<std::string, int>> MenuTitles() {
        std::vector<std::pair<std::string, int>> titles;
        CMenu* bar = CMenu::FromHandle(GetMenu(Main()->m_hWnd));
        if (bar == nullptr) return titles;
        for (int i = 0; i < bar->GetMenuItemCount(); ++i)
            if (bar->GetSubMenu(i) != nullptr)
                titles.emplace_back(bar->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION), i);
        return titles;
    }

    // A click at the middle of a window, or at `offset` from its top left
    // corner, through the X server.
    void ClickInto(CWnd* wnd, CPoint offset = CPoint(-1, -1)) {
        ASSERT_NE(wnd, nullptr);
        CRect rect;
        wnd->GetWindowRect(&rect);
        const CPoint at = offset.x < 0 ? rect.CenterPoint() : rect.TopLeft() + offset;
        EXPECT_EQ(XClick(at), 0);
        WinApp::PumpUntilIdle();
    }

    // Presses `keys` (xdotool's names) through the X server and lets the
    // program take them until `done` holds; false when it never does.
    bool PressKeys(const std::string& keys, const std::function<bool()>& done) {
        EXPECT_EQ(XTool({"key", keys}), 0);
        return PumpUntil(done);
    }

    // The menu of the bar's title at `position` opened with its Alt key
    // (alt+`letter`) or, without a letter, with a click; then one Escape.
    void OpenAndEscape(int position, const std::string& letter) {
        if (!letter.empty()) {
            EXPECT_TRUE(PressKeys("alt+" + letter, [] { return MenuInput::IsOpen(); }))
                << "the menu opened";
        } else {
            CRect title;
            ASSERT_TRUE(MenuInput::MenuBarEntryScreenRect(Main()->m_hWnd, position, &title));
            EXPECT_EQ(XClick(title.CenterPoint()), 0);
            EXPECT_TRUE(PumpUntil([] { return MenuInput::IsOpen(); })) << "the menu opened";
        }
        EXPECT_TRUE(PressKeys("Escape", [] { return !MenuInput::IsOpen(); })) << "Escape closed it";
    }

    // The help pane's page, open and showing a topic.
    CHtmlView* HelpPage() {
        if (Main()->GetHelpPane() == nullptr) Main()->ToggleHelpPane();
        WinApp::PumpUntilIdle();
        if (Main()->GetHelpPane() == nullptr) return nullptr;
        CHtmlView& page = Main()->GetHelpPane()->GetControl().GetView();
        EXPECT_TRUE(PumpUntil([&] { return !page.GetPlainText().empty(); }));
        return &page;
    }
};

// A menu of the model window opened with its Alt key or a click and closed
// with one Escape, or a click into the help pane's page or into the
// problem's tree: the model window's own keys (Ctrl+Z, Ctrl+Y, Ctrl+A,
// Delete) still reach it, and no menu opens meanwhile. The page keeps
// Ctrl+A for its own text (the next test): there the model's selection is
// made through its menu.
TEST_F(WindowManagerKeysOutside, TheModelWindowsKeysReachItAfterAMenuOrAClickInThePane) {
    if (!OnTheTestsDisplay()) return RunOnOwnDisplay();
    struct Row {
        std::string name;
        std::function<void()> leave;  // steps out of the model window
        bool ctrlA = true;            // Ctrl+A is the model's there
        // A plain letter (m, the Model menu's) then opens no menu: no bar
        // holds the keyboard. The Alt key alone hands the bar the keyboard,
        // and shows it.
        bool letterOpensNoMenu = true;
    };
    std::vector<Row> rows;
    Enter(Scene::Model);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::pair<std::string, int>> titles = MenuTitles();
    ASSERT_GE(titles.size(), 7u) << "File, Edit, View, Model, Problem, Window, Help";
    for (const auto& [title, position] : titles) {
        const std::size_t mark = title.find('&');
        ASSERT_NE(mark, std::string::npos) << title;
        const std::string letter(1, static_cast<char>(std::tolower(title[mark + 1])));
        const int at = position;
        rows.push_back({"Alt+" + letter + " (" + title + "), Escape",
                        [this, at, letter] { OpenAndEscape(at, letter); }});
        rows.push_back({"a click on " + title + ", Escape", [this, at] { OpenAndEscape(at, ""); }});
    }
    rows.push_back({"a click into the help pane's page", [this] { ClickInto(HelpPage()); }, false});
    rows.push_back({"a click into the problem's tree", [this] {
                        auto* tree = dynamic_cast<CWnd*>(problem->GetFirstView());
                        ASSERT_NE(tree, nullptr);
                        ClickInto(tree, CPoint(40, 10));
                        EXPECT_TRUE(PumpUntil([&] { return CWnd::GetFocus() == tree; }))
                            << "the click put the keys into the tree";
                    }});
    rows.push_back({"the Alt key alone", [] { EXPECT_EQ(XTool({"key", "alt"}), 0); }, true, false});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StartInTheModelWithAVertex();
        ASSERT_FALSE(HasFatalFailure());
        row.leave();
        if (HasFatalFailure()) return;
        ScreenPicture("outside-" + std::to_string(&row - rows.data()));
        if (row.letterOpensNoMenu) EXPECT_EQ(XTool({"key", "m"}), 0);
        EXPECT_TRUE(PressKeys("ctrl+z", [&] { return !VertexAdded(); }))
            << "Ctrl+Z undid the vertex";
        EXPECT_TRUE(PressKeys("ctrl+y", [&] { return VertexAdded(); })) << "Ctrl+Y redid it";
        if (row.ctrlA) {
            EXPECT_TRUE(PressKeys("ctrl+a", [&] { return AnythingSelected(); }))
                << "Ctrl+A selected all";
        } else {
            Main()->SendMessage(WM_COMMAND, ModelViewCommand::kSelectAll, 0);
            ASSERT_TRUE(AnythingSelected());
        }
        EXPECT_TRUE(PressKeys("Delete", [&] { return VertexCount() == 0; }))
            << "Delete deleted the selection";
        EXPECT_FALSE(MenuInput::IsOpen());
        if (!row.letterOpensNoMenu) {
            // Escape gives the keyboard back to the model window.
            EXPECT_TRUE(PressKeys("Escape", [&] { return CWnd::GetFocus() == focus; }));
        }
    }
}

}  // namespace

namespace {

// The keys a control uses itself stay with it:
// - the model bar's angle box: Ctrl+A, Delete and Ctrl+Z edit its text;
// - the help pane's page: Ctrl+A and Ctrl+C select and copy its text.
// The model keeps its vertex and its selection stays empty; the main
// window's Ctrl+F1 (the help pane), pressed last, shows that every key came.
TEST_F(WindowManagerKeysOutside, AFieldAndAPageKeepTheKeysTheyEditWithOffTheModel) {
    if (!OnTheTestsDisplay()) return RunOnOwnDisplay();
    struct Row {
        const char* name;
        std::function<void()> work;  // steps in and presses the keys
    };
    const auto openHelpPane = [this] {
        return PressKeys("ctrl+F1", [this] { return Main()->GetHelpPane() != nullptr; });
    };
    const Row rows[] = {
        {"the model bar's angle box",
         [&] {
             CModelBar* bar = CModelBar::Of(Main());
             ASSERT_NE(bar, nullptr);
             CWnd& box = bar->GetAngleBox();
             ASSERT_TRUE(box.IsWindowVisible());
             const std::string before = box.GetWindowText();
             ASSERT_FALSE(before.empty());
             ClickInto(&box, CPoint(12, 8));
             EXPECT_TRUE(PumpUntil([&] { return CWnd::GetFocus() == &box; }))
                 << "the click put the keys into the box";
             EXPECT_EQ(XTool({"key", "ctrl+a"}), 0);
             EXPECT_TRUE(PressKeys("Delete", [&] { return box.GetWindowText().empty(); }))
                 << "Ctrl+A and Delete emptied the box: " << box.GetWindowText();
             EXPECT_TRUE(PressKeys("ctrl+z", [&] { return box.GetWindowText() == before; }))
                 << "Ctrl+Z gave the box its text back: " << box.GetWindowText();
             EXPECT_TRUE(openHelpPane());
         }},
        {"the help pane's page",
         [&] {
             EXPECT_TRUE(openHelpPane());
             CHtmlView* shown = HelpPage();
             ASSERT_NE(shown, nullptr);
             CHtmlView& page = *shown;
             ClickInto(&page);
             EXPECT_TRUE(PumpUntil([&] { return CWnd::GetFocus() == &page; }))
                 << "the click put the keys into the page";
             const auto copied = [&] {
                 const auto bytes = GetClipboardType("text/plain");
                 return bytes.has_value() && bytes->size() > 20 &&
                        page.GetPlainText().find(std::string(bytes->begin(), bytes->end())) !=
                            std::string::npos;
             };
             EXPECT_EQ(XTool({"key", "ctrl+a"}), 0);
             EXPECT_TRUE(PressKeys("ctrl+c", copied)) << "the page's text was copied";
             // Closes the pane again: the last key came.
             EXPECT_TRUE(PressKeys("ctrl+F1", [this] { return Main()->GetHelpPane() == nullptr; }));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StartInTheModelWithAVertex();
        ASSERT_FALSE(HasFatalFailure());
        const int vertices = VertexCount();
        row.work();
        if (HasFatalFailure()) return;
        ScreenPicture("inside-" + std::to_string(&row - rows));
        EXPECT_TRUE(VertexAdded()) << "the model's Ctrl+Z stayed off the model";
        EXPECT_FALSE(AnythingSelected()) << "the model's Ctrl+A stayed off the model";
        EXPECT_EQ(VertexCount(), vertices) << "the model's Delete stayed off the model";
    }
}

}  // namespace
