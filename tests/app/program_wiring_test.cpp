// After the program's start every hook it has is filled: a hook the
// program leaves empty is a question nobody asks or a window nobody opens.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "base/float_doc.h"
#include "circuit/circuit_doc.h"
#include "data/curve_checks.h"
#include "data/data_doc.h"
#include "data/formula.h"
#include "data/views/label_view.h"
#include "model/dxf_export.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "model/views/model_props.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/win/win_app.h"
#include "problem/app_services.h"
#include "problem/solve_controllers.h"
#include "problem/solve_driver.h"
#include "problem/views/problem_sheet.h"
#include "problem/views/problem_tree_view.h"
#include "tests/app/program_environment.h"
#include "views/view_hooks.h"

namespace {

// Names every empty hook of a table.
class EmptyHooks {
  public:
    // Records the name of an empty hook instead of failing on the spot, so one run reports each
    // hook left unfilled. Accepts whatever type converts to bool, so one call form serves the
    // members of all the tables and the single hooks that stand alone.
    template <class Hook>
    void Check(const char* name, const Hook& hook) {
        // The explicit cast is needed because a std::function converts to bool only explicitly; it
        // calls nothing, so checking a hook never runs it.
        if (!static_cast<bool>(hook)) empty.push_back(name);
    }
    // Gives one name per line, in the order of the checks, and an empty string when every checked
    // hook is filled.
    std::string List() const {
        std::string text;
        for (const std::string& name : empty) text += name + "\n";
        return text;
    }
    std::vector<std::string> empty;
};

// Each test gets an application of its own and starts it itself, so the hooks are examined after a
// real start. The environment is a base class and is therefore set up before the members and taken
// down after them.
class ProgramWiringTest : public ::testing::Test, protected test_support::ProgramEnvironment {
  protected:
    // Serves both a test that leaves the window open and one that has already ended the program.
    // In the second case ExitInstance runs twice, so it has to bear a second call. The pump comes
    // between so that what the close posted is handled before the exit.
    void TearDown() override {
        if (app.GetMainFrame() != nullptr) app.GetMainFrame()->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }

    // Answers a message box with the default for its style, so no test waits for a user. Declared
    // before the application, it is destroyed after it and still answers while the application
    // goes away.
    ScopedMessageBoxPresenter responder{
        [](const std::string&, unsigned style) { return DefaultMessageBoxAnswer(style); }};
    std::ostringstream err;
    CCalvoraApp app;
};

// Starts the program without a file argument, walks the hook tables and collects the empty hooks,
// then judges them all in one expectation at the end. A hook added to a table is covered only once
// it has a line of its own here.
TEST_F(ProgramWiringTest, TheWindowedStartFillsEveryHookOfEveryTable) {
    const char* argv[] = {"Calvex"};
    // A fatal assertion, since without a start the hooks would be reported empty for the wrong
    // reason.
    ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
    EmptyHooks hooks;

    const DocumentFrameworkHooks& documents = DocumentHooks();
    hooks.Check("DocumentHooks.reportMessage", documents.reportMessage);
    hooks.Check("DocumentHooks.addToRecentFileList", documents.addToRecentFileList);
    hooks.Check("DocumentHooks.askToSave", documents.askToSave);
    hooks.Check("DocumentHooks.askSavePath", documents.askSavePath);

    const FloatDocHooks& floatDoc = GetFloatDocHooks();
    hooks.Check("FloatDocHooks.createDocumentAutomationObject",
                floatDoc.createDocumentAutomationObject);
    hooks.Check("FloatDocHooks.hideControlBar", floatDoc.hideControlBar);
    hooks.Check("FloatDocHooks.addFrameToDockingWindow", floatDoc.addFrameToDockingWindow);

    const ModelSpace::ModelHooks& model = ModelSpace::GetModelHooks();
    hooks.Check("ModelHooks.loadString", model.loadString);
    hooks.Check("ModelHooks.waitCursor", model.waitCursor);
    hooks.Check("ModelHooks.showStatusMessage", model.showStatusMessage);
    hooks.Check("ModelHooks.updateViews", model.updateViews);
    hooks.Check("ModelHooks.meshAreaFromBoundary", model.meshAreaFromBoundary);
    hooks.Check("ModelHooks.smoothAreaMesh", model.smoothAreaMesh);
    hooks.Check("ModelHooks.countMeshNodes", model.countMeshNodes);
    hooks.Check("ModelHooks.viewEditContext", model.viewEditContext);
    hooks.Check("ModelHooks.zoomActiveView", model.zoomActiveView);
    hooks.Check("ModelHooks.zoomToFit", model.zoomToFit);
    hooks.Check("ModelHooks.notifyProblemsOfModel", model.notifyProblemsOfModel);
    hooks.Check("ModelHooks.createAutomationObject", model.createAutomationObject);
    hooks.Check("ModelHooks.rebuildRefinedMeshes", model.rebuildRefinedMeshes);
    hooks.Check("ModelHooks.undoSettingsDialog", model.undoSettingsDialog);
    hooks.Check("ModelHooks.messageBox", model.messageBox);
    hooks.Check("ModelHooks.silentOpen", model.silentOpen);
    hooks.Check("ModelHooks.viewPickDistance", model.viewPickDistance);

    const ModelSpace::DxfHooks& dxf = ModelSpace::GetDxfHooks();
    hooks.Check("DxfHooks.openDialog", dxf.openDialog);
    hooks.Check("DxfHooks.exportDialog", dxf.exportDialog);
    hooks.Check("DxfHooks.escapeKeyDown", dxf.escapeKeyDown);
    hooks.Check("DxfHooks.fileError", dxf.fileError);
    hooks.Check("ModelFileHooks.showMessage", ModelSpace::GetModelFileHooks().showMessage);
    // A single hook outside the tables, read through its getter; the reported name is that of the
    // setter, which is where a maintainer has to look when it is empty.
    hooks.Check("SetProblemLabelSource", ModelSpace::GetProblemLabelSource());

    const ViewHooks& views = GetViewHooks();
    hooks.Check("ViewHooks.statusBar", views.statusBar);
    hooks.Check("ViewHooks.showContextBar", views.showContextBar);
    hooks.Check("ViewHooks.isActiveChildMaximized", views.isActiveChildMaximized);
    hooks.Check("ViewHooks.enableArcAngleBox", views.enableArcAngleBox);
    hooks.Check("ViewHooks.showArcAngle", views.showArcAngle);
    hooks.Check("ViewHooks.newPoint", views.newPoint);
    hooks.Check("ViewHooks.timeLayerBox", views.timeLayerBox);
    hooks.Check("ViewHooks.timeLayerShown", views.timeLayerShown);

    const DataDocHooks& data = GetDataDocHooks();
    hooks.Check("DataDocHooks.loadString", data.loadString);
    hooks.Check("DataDocHooks.messageBox", data.messageBox);
    hooks.Check("DataDocHooks.currentTime", data.currentTime);
    hooks.Check("DataDocHooks.getSilentOpen", data.getSilentOpen);
    hooks.Check("DataDocHooks.setSilentOpen", data.setSilentOpen);
    hooks.Check("DataDocHooks.isFrameVisible", data.isFrameVisible);
    hooks.Check("DataDocHooks.currentProblem", data.currentProblem);
    hooks.Check("DataDocHooks.problemLinksPath", data.problemLinksPath);
    hooks.Check("DataDocHooks.collectProblemsUsingPath", data.collectProblemsUsingPath);
    hooks.Check("DataDocHooks.collectProblemsUsingDoc", data.collectProblemsUsingDoc);
    hooks.Check("DataDocHooks.assignSummary", data.assignSummary);
    hooks.Check("DataDocHooks.readClipboard", data.readClipboard);
    hooks.Check("DataDocHooks.runLabelSheet", data.runLabelSheet);
    hooks.Check("DataTreeHooks.collectMissingNames", GetDataTreeHooks().collectMissingNames);
    hooks.Check("FormulaHooks.loadString", GetFormulaHooks().loadString);
    hooks.Check("FormulaHooks.messageBox", GetFormulaHooks().messageBox);
    hooks.Check("CurveCheckHooks.askYesNo", GetCurveCheckHooks().askYesNo);

    const CircuitDocHooks& circuits = GetCircuitDocHooks();
    hooks.Check("CircuitDocHooks.currentTime", circuits.currentTime);
    hooks.Check("CircuitDocHooks.isSilentOpen", circuits.isSilentOpen);
    hooks.Check("CircuitDocHooks.notifyProblemsOfCircuit", circuits.notifyProblemsOfCircuit);
    hooks.Check("CircuitDocHooks.findOpenCircuit", circuits.findOpenCircuit);
    hooks.Check("CircuitDocHooks.checkBlockLabel", circuits.checkBlockLabel);

    // The problem side keeps its services in one shared instance, so this reads the very object
    // the start filled, not a copy.
    const ProblemSpace::AppServices& services = ProblemSpace::AppServices::Instance();
    hooks.Check("AppServices.runCommand", services.runCommand);
    hooks.Check("AppServices.openCircuitDocument", services.openCircuitDocument);
    hooks.Check("AppServices.newProblemSheet", services.newProblemSheet);
    hooks.Check("AppServices.selectLabelInViews", services.selectLabelInViews);
    hooks.Check("AppServices.activateDocument", services.activateDocument);
    hooks.Check("ProblemTreeHooks.openReferenced", GetProblemTreeHooks().openReferenced);
    hooks.Check("ProblemTreeHooks.bringMainWindowToFront",
                GetProblemTreeHooks().bringMainWindowToFront);
    hooks.Check("ProblemPropertiesHooks.sendResultsCommand",
                GetProblemPropertiesHooks().sendResultsCommand);
    const ProblemSpace::SolveDriverHooks& driver = ProblemSpace::GetSolveDriverHooks();
    hooks.Check("SolveDriverHooks.postCommand", driver.postCommand);
    hooks.Check("SolveDriverHooks.openResults", driver.openResults);
    hooks.Check("SolveDriverHooks.hasResultsWindow", driver.hasResultsWindow);
    hooks.Check("SolveDriverHooks.activateDocument", driver.activateDocument);
    hooks.Check("SolveDriverHooks.closeResults", driver.closeResults);
    hooks.Check("SolveDriverHooks.openModel", driver.openModel);
    // The current dialog is read here by swapping: the setter hands back what was installed
    // before. Until it is put back below, the program has no refine dialog, so nothing that might
    // ask for one may run in between.
    ProblemSpace::RefineSettingsDialog refine = ProblemSpace::SetRefineSettingsDialog({});
    // Checked before the move below, because a moved-from hook no longer tells whether it was
    // filled.
    hooks.Check("SetRefineSettingsDialog", refine);
    // Puts the dialog back, so that the rest of the test and the teardown see the program as the
    // start left it.
    ProblemSpace::SetRefineSettingsDialog(std::move(refine));

    // The list is added to the message only on failure, and then names all the empty hooks
    // together.
    EXPECT_TRUE(hooks.empty.empty()) << "empty after the start:\n" << hooks.List();
}

// Ends the program inside the test body, not in the teardown, so that the hook tables can be
// looked at after the exit. The tables are reached through global accessors and outlive the
// windows, so a hook still filled here could call into something already gone.
TEST_F(ProgramWiringTest, TheEndOfTheProgramEmptiesTheHooksThatReachIt) {
    const char* argv[] = {"Calvex"};
    ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
    // The order is that of a real end: the frame is asked to close, the messages this leaves are
    // handled, and only then does the application exit. The expectations below hold for the state
    // after all three.
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    app.ExitInstance();
    // A sample of one or two hooks from each of several tables, not the full list the first test
    // walks.
    EXPECT_FALSE(DocumentHooks().askToSave);
    EXPECT_FALSE(GetViewHooks().statusBar);
    EXPECT_FALSE(ProblemSpace::AppServices::Instance().runCommand);
    EXPECT_FALSE(GetDataDocHooks().collectProblemsUsingDoc);
    EXPECT_FALSE(GetCircuitDocHooks().notifyProblemsOfCircuit);
    EXPECT_FALSE(ProblemSpace::AppServices::Instance().openCircuitDocument);
    // The core's meshing and block check stay for headless work after the
    // windows.
    EXPECT_TRUE(ModelSpace::GetModelHooks().meshAreaFromBoundary);
    // This hook and the meshing one are expected filled, so the end of the program must clear
    // chosen hooks and not reset whole tables.
    EXPECT_TRUE(GetCircuitDocHooks().checkBlockLabel);
}

}  // namespace
