// Building meshes in a model window of the running program: a mesh too
// large for the computer is refused in a box before meshing starts;
// Escape pressed while a build runs cancels it (a redraw looking at the key
// meanwhile takes nothing from it), the model keeping no mesh of that build
// and the program none of the memory the build took; the Mesh
// button with nothing to mesh says why on the status bar. The program is
// started with its own wiring and driven by its commands, real clicks and
// real key events.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/context_bars.h"
#include "app/main_frame.h"
#include "mesh/mesh_driver.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/undo.h"
#include "model/views/model_view.h"
#include "platform/doc_manager.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/win/image_io.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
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
    // Builds every block and presses Escape in the view once the build has
    // made `pressAt` nodes (a task that runs while the build delivers the
    // waiting events queues the key when it sees the count); the number of
    // nodes the build had when the key went, 0 when it ended first.
    int32_t BuildAllCancelledAt(int32_t pressAt) {
        int32_t pressedAt = 0;
        std::function<void()> watch = [&] {
            if (!MeshSpace::InteractiveBuildRunning()) return;
            if (model->meshNodeCount >= pressAt) {
                pressedAt = model->meshNodeCount;
                InputSim::QueueKey(view, VK_ESCAPE);
                return;
            }
            WinApp::PostTask(watch);
        };
        WinApp::PostTask(watch);
        BuildAll();
        return pressedAt;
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
    // A real click on the Mesh button of the model bar.
    void ClickMeshButton() {
        CModelBar* bar = CModelBar::Of(app.GetMainFrame());
        ASSERT_NE(bar, nullptr);
        const int button = bar->CommandToIndex(ModelViewCommand::kBuildMesh);
        ASSERT_GE(button, 0);
        CRect place;
        bar->GetItemRect(button, &place);
        InputSim::Click(bar, place.CenterPoint());
        WinApp::PumpUntilIdle();
    }
    // With CALVORA_WALK_PICTURES naming a folder (scripts/screenshots sets
    // it), pictures of the window with its status bar are left there, at
    // 1600 x 1000 and at 900 x 600, where the status bar is narrowest.
    void TakePictures(const std::string& name) {
        const char* folder = std::getenv("CALVORA_WALK_PICTURES");
        if (folder == nullptr || *folder == '\0') return;
        struct Size {
            int width;
            int height;
            const char* suffix;
        };
        for (const Size size : {Size{1600, 1000, ""}, Size{900, 600, "-900x600"}}) {
            app.GetMainFrame()->MoveWindow(0, 0, size.width, size.height);
            WinApp::PumpUntilIdle();
            CSurface picture;
            std::string error;
            const std::string path = std::string(folder) + "/" + name + size.suffix + ".png";
            EXPECT_TRUE(app.GetMainFrame()->RenderToSurface(picture) &&
                        SavePicture(picture, path, PictureFormat::Png, PictureOptions{}, &error))
                << path << ": " << error;
        }
    }
    // The process's resident memory in bytes.
    static int64_t ResidentBytes() {
        long pages[2] = {};
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld %ld", &pages[0], &pages[1]) != 2) pages[1] = 0;
            std::fclose(statm);
        }
        return static_cast<int64_t>(pages[1]) * sysconf(_SC_PAGESIZE);
    }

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

// Escape pressed while the build runs, with a redraw of the model window
// waiting behind it: the redraw looks at Escape too (it stops drawing the
// blocks when the user presses it), but it takes nothing from the build,
// which is cancelled all the same.
TEST_F(ModelWindowMeshTest, ARedrawDuringTheBuildTakesNoEscapeFromIt) {
    SetSpacing(5e-4);
    InputSim::QueueKey(view, VK_ESCAPE);
    view->Invalidate(true);
    BuildAll();
    EXPECT_TRUE(shown.empty()) << shown[0];
    EXPECT_NE(Status().find("cancelled"), std::string::npos) << Status();
    EXPECT_EQ(model->meshNodeCount, 0);
}

// Escape pressed once the build has made 600,000 nodes, as a user presses
// it after watching the count grow: the cancelled build gives back what it
// took (its pieces' pools, the records of its cuts, the pages the
// allocators would keep), so the program's resident memory returns to about
// what it was before the build. The key is queued by a task that runs while
// the build delivers the waiting events, when it sees the count.
TEST_F(ModelWindowMeshTest, ACancelledBuildGivesBackTheMemoryItTook) {
    // About 1.3 x pi (20 mm)^2 / (0.04 mm)^2 = 1,000,000 nodes.
    SetSpacing(4e-5);
    constexpr int32_t kPressAt = 600'000;
    const int64_t before = ResidentBytes();
    ASSERT_GE(BuildAllCancelledAt(kPressAt), kPressAt)
        << "the build ended before the key was pressed";
    EXPECT_TRUE(shown.empty()) << shown[0];
    EXPECT_NE(Status().find("cancelled"), std::string::npos) << Status();
    EXPECT_EQ(model->meshNodeCount, 0);
    EXPECT_EQ(MesherRecords(), 0);
    const int64_t after = ResidentBytes();
    // The nodes made took some 160 MB more than the program had before;
    // what stays is far less: the records the model's pools keep, the undo
    // step of the build and pages shared with what lives on.
    EXPECT_LT(after - before, int64_t{48} << 20)
        << "resident before " << (before >> 20) << " MB, after " << (after >> 20) << " MB";
}

// The same large build cancelled three times over, as a user who changes
// his mind more than once: each cancel gives back what its build took, so
// the program does not grow with every cancel. What the first cancel keeps
// (the records of the model's pools, the undo steps) may stay; the second
// and the third reuse it.
TEST_F(ModelWindowMeshTest, RepeatedCancelledBuildsDoNotAddUpInMemory) {
    SetSpacing(4e-5);
    constexpr int32_t kPressAt = 600'000;
    std::vector<int64_t> resident;
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_GE(BuildAllCancelledAt(kPressAt), kPressAt)
            << "the build ended before the key was pressed";
        EXPECT_TRUE(shown.empty()) << shown[0];
        EXPECT_NE(Status().find("cancelled"), std::string::npos) << Status();
        EXPECT_EQ(model->meshNodeCount, 0);
        EXPECT_EQ(MesherRecords(), 0);
        resident.push_back(ResidentBytes());
    }
    EXPECT_LT(resident[2] - resident[0], int64_t{30} << 20)
        << "resident after the first cancel " << (resident[0] >> 20) << " MB, after the third "
        << (resident[2] >> 20) << " MB";
}

// The Mesh button of the model bar on a model whose blocks have no label
// and none selected: it meshes the labelled blocks only, of which there are
// none. The status bar says so (and what to do), no box appears, and no
// mesh is made.
TEST_F(ModelWindowMeshTest, TheMeshButtonWithNothingToMeshSaysWhyOnTheStatusBar) {
    const ModelSpace::EditContext context = view->GetEditContext();
    model->SelectAll(context);
    model->BeginOperation(std::make_unique<ModelSpace::SetPropertiesOperation>(), context);
    model->SetAreaLabel("", context);
    model->EndOperation();
    model->ClearSelection(context);
    WinApp::PumpUntilIdle();
    ASSERT_FALSE(model->AnyBlockWith(4, 0)) << "a block still has a label";
    ASSERT_TRUE(model->AnyBlockWith(1, 0));

    CModelBar* bar = CModelBar::Of(app.GetMainFrame());
    ASSERT_NE(bar, nullptr);
    const int button = bar->CommandToIndex(ModelViewCommand::kBuildMesh);
    ASSERT_GE(button, 0);
    CRect place;
    bar->GetItemRect(button, &place);
    InputSim::Click(bar, place.CenterPoint());
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(shown.empty()) << shown[0];
    EXPECT_EQ(model->meshNodeCount, 0);
    EXPECT_NE(Status().find("No mesh was built: no block has a label"), std::string::npos)
        << Status();

    TakePictures("mesh-nothing-to-mesh");
}

}  // namespace

// The Mesh button on the coaxial example, whose annulus is labelled "Air"
// and whose inner disc (radius 10 mm) has no label: it meshes the labelled
// blocks only, and the status bar names the disc it left without mesh. Once
// the disc is labelled "Copper" through the properties, which leave it
// selected, the button meshes the selection only: the status bar names the
// annulus it left. No box in either case, as nothing failed.
TEST_F(ModelWindowMeshTest, TheMeshButtonNamesTheBlocksItLeftWithoutMesh) {
    struct Row {
        const char* name;
        bool labelDiscAndKeepItSelected;
        const char* said;
        const char* picture;
    };
    const Row rows[] = {
        {"an unlabelled block", false,
         "Left without mesh: a block without label at (0, 0) m (no label).",
         "mesh-left-unlabelled"},
        {"a selection left by labelling", true,
         "Left without mesh: the block \"Air\" at (0, 0) m (not selected).",
         "mesh-left-unselected"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view->SendMessage(WM_COMMAND, MeshSpace::MeshCommandId::kRemoveAll, 0);
        WinApp::PumpUntilIdle();
        ASSERT_EQ(model->meshNodeCount, 0);
        if (row.labelDiscAndKeepItSelected) {
            const ModelSpace::EditContext context = view->GetEditContext();
            model->ClearSelection(context);
            ModelOnlySpace::maArea* disc = model->AreaAt(0.0, 0.0);
            ASSERT_NE(disc, nullptr);
            model->BeginOperation(std::make_unique<ModelSpace::SetPropertiesOperation>(), context);
            model->SetBlockSelected(disc->Owner(), true, context);
            model->SetAreaLabel("Copper", context);
            model->EndOperation();
            WinApp::PumpUntilIdle();
        }
        ClickMeshButton();
        EXPECT_TRUE(shown.empty()) << shown[0];
        EXPECT_GT(model->meshNodeCount, 100);
        EXPECT_EQ(Status().rfind("Mesh built: ", 0), 0u) << Status();
        EXPECT_NE(Status().find(row.said), std::string::npos) << Status();
        TakePictures(row.picture);
    }
}
