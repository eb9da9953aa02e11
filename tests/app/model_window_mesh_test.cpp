// Building meshes in a model window of the running program: a mesh too
// large for the computer is refused in a box before meshing starts, and
// Escape pressed while a build runs cancels it, the model keeping no mesh
// of that build. The program is started with its own wiring and driven by
// its commands and real key events.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "mesh/mesh_driver.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/undo.h"
#include "model/views/model_view.h"
#include "platform/doc_manager.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/app/program_environment.h"

namespace {

namespace fs = std::filesystem;

const std::string kCoaxDir = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";

class ModelWindowMeshTest : public ::testing::Test, protected test_support::ProgramEnvironment {
  protected:
    void SetUp() override {
        fs::copy_file(kCoaxDir + "/coaxial.mod", dir.File("coaxial.mod"));
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        CDocument* doc = app.OpenDocumentFile(dir.File("coaxial.mod"));
        WinApp::PumpUntilIdle();
        ASSERT_NE(doc, nullptr) << err.str();
        for (CView* v : doc->GetViews())
            if (auto* found = dynamic_cast<ModelSpace::CModelView*>(v)) view = found;
        ASSERT_NE(view, nullptr);
        model = view->GetModelDocument();
    }
    void TearDown() override {
        if (app.GetMainFrame() != nullptr) {
            app.GetDocManager()->CloseAllDocuments(true);
            app.GetMainFrame()->SendMessage(WM_CLOSE);
        }
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }

    // Every vertex gets the spacing (in the model's unit), as the
    // properties sheet gives it to the selection: in one operation.
    void SetSpacing(double value) {
        const ModelSpace::EditContext context = view->GetEditContext();
        model->SelectAll(context);
        model->BeginOperation(std::make_unique<ModelSpace::SetPropertiesOperation>(), context);
        model->SetSelectionSpacing(value, context);
        model->EndOperation();
        model->ClearSelection(context);
        WinApp::PumpUntilIdle();
    }
    // The model bar's Build Mesh command for every block.
    void BuildAll() {
        view->SendMessage(WM_COMMAND, MeshSpace::MeshCommandId::kBuildAll, 0);
        WinApp::PumpUntilIdle();
    }
    int MesherRecords() const {
        int n = 0;
        for (const ModelOnlySpace::maNode& v : model->nodes)
            n += v.HasFlag(ModelOnlySpace::FlagMesh);
        for (const ModelOnlySpace::maEdge& e : model->edges)
            n += e.HasFlag(ModelOnlySpace::FlagMesh);
        return n;
    }
    std::string Status() { return app.GetMainFrame()->GetStatusBar().GetPaneText(0); }

    std::vector<std::string> shown;
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned style) {
        shown.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    std::ostringstream err;
    CCalvoraApp app;
    ModelSpace::CModelView* view = nullptr;
    ModelSpace::CModelDocImpl* model = nullptr;
};

// The coaxial example (radii 10 mm and 20 mm, drawn in metres) at 2 um:
// about 4e8 nodes. One box says so, naming the spacing, and the model has no
// mesh and no mesher record.
TEST_F(ModelWindowMeshTest, AMeshTooLargeIsRefusedInABoxBeforeMeshing) {
    ASSERT_EQ(*model->GetLengthUnit(), 0) << "the example is drawn in metres";
    SetSpacing(2e-6);
    BuildAll();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("The mesh was not built"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("spacing of 2e-06 m"), std::string::npos) << shown[0];
    EXPECT_EQ(model->meshNodeCount, 0);
    EXPECT_EQ(MesherRecords(), 0);

    // Half a millimetre meshes, without a box.
    shown.clear();
    SetSpacing(5e-4);
    BuildAll();
    EXPECT_TRUE(shown.empty()) << shown[0];
    EXPECT_GT(model->meshNodeCount, 100);
}

// Escape pressed while the build runs (its events wait in the queue until
// the build looks at them) cancels it: no box, the status bar says so, and
// the model holds no mesh and none of the mesher's cuts. Without the key the
// same build finishes.
TEST_F(ModelWindowMeshTest, EscapeCancelsAMeshBuildInTheWindow) {
    SetSpacing(5e-4);
    InputSim::QueueKey(view, VK_ESCAPE);
    BuildAll();
    EXPECT_TRUE(shown.empty()) << shown[0];
    EXPECT_NE(Status().find("cancelled"), std::string::npos) << Status();
    EXPECT_EQ(model->meshNodeCount, 0);
    EXPECT_EQ(MesherRecords(), 0);

    BuildAll();
    EXPECT_TRUE(shown.empty()) << shown[0];
    EXPECT_GT(model->meshNodeCount, 1000);
    EXPECT_GT(MesherRecords(), 0) << "the ring's hole is bridged";
}

}  // namespace
