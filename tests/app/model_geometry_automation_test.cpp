// A client draws the parallel-plate capacitor through the geometry objects
// in the running program, labels and meshes it, solves the example's
// problem on it and the results meet the analytic answer; the model
// window's Undo takes the whole script back, and a mouse edit in that
// window between two script edits splits them into undo steps of their own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell_registration.h"
#include "examples/example_set.h"
#include "model/model_doc.h"
#include "model/undo.h"
#include "model/views/model_view.h"
#include "platform/win/input_sim.h"
#include "tests/app/automation_program.h"
#include "tests/win/modal_script.h"

namespace {

namespace fs = std::filesystem;
using test_support::AutomationProgram;
using test_support::Call;
using test_support::Get;
using test_support::Number;
using test_support::Put;

class ModelGeometryScript : public AutomationProgram {
  protected:
    // The copied example's model open in its window, and its problem open
    // through the object model.
    void OpenPlate() {
        problemPath = CopyOf("parallel_plate");
        const std::string modelPath =
            (fs::path(problemPath).parent_path() / "parallel_plate.mod").string();
        doc = dynamic_cast<ModelSpace::CModelDocImpl*>(program.OpenDocumentFile(modelPath));
        ASSERT_NE(doc, nullptr) << err.str();
        WinApp::PumpUntilIdle();
        for (CView* v : doc->GetViews())
            if ((view = dynamic_cast<ModelSpace::CModelView*>(v)) != nullptr) break;
        ASSERT_NE(view, nullptr);
        problem = Open("Problems", problemPath);
        ASSERT_TRUE(problem);
        model = Object(problem.Get(), "Model");
        ASSERT_TRUE(model);
        shapes = Object(model.Get(), "Shapes");
        ASSERT_TRUE(shapes);
        // Coordinates cross in the model's length unit.
        const auto unit = static_cast<std::int32_t>(Number(Get(model.Get(), "LengthUnits")));
        perMetre = 1.0 / LengthUnitFactor(unit);
    }

    ComPtr<IDispatch> PointAt(double xMetres, double yMetres) {
        return Object(App(), "PointXY", {Variant(xMetres * perMetre), Variant(yMetres * perMetre)});
    }
    double CountOf(const char* range) {
        ComPtr<IDispatch> r = Object(shapes.Get(), range);
        return r ? Number(Get(r.Get(), "Count")) : -1.0;
    }
    void Command(UINT id) {
        view->SendMessage(WM_COMMAND, id, 0);
        WinApp::PumpUntilIdle();
    }
    // A command of the model window's menus: to its frame.
    // A command of the main window's menus with the model window active.
    void MenuCommand(UINT id) {
        ASSERT_TRUE(doc->ActivateFirstView());
        WinApp::PumpUntilIdle();
        program.GetMainFrame()->SendMessage(WM_COMMAND, id, 0);
        WinApp::PumpUntilIdle();
    }
    // The entity ids of the model's vertices, in order.
    std::vector<double> VertexIds() {
        std::vector<double> ids;
        ComPtr<IDispatch> vertices = Object(shapes.Get(), "Vertices");
        const auto n = static_cast<std::int32_t>(Number(Get(vertices.Get(), "Count")));
        for (std::int32_t i = 1; i <= n; ++i)
            ids.push_back(Number(Get(Object(vertices.Get(), "Item", {Variant(i)}).Get(), "ID")));
        return ids;
    }

    std::string problemPath;
    ModelSpace::CModelDocImpl* doc = nullptr;
    ModelSpace::CModelView* view = nullptr;
    ComPtr<IDispatch> problem, model, shapes;
    double perMetre = 1.0;
};

TEST_F(ModelGeometryScript, AClientDrawsMeshesAndSolvesTheParallelPlate) {
    OpenPlate();
    ComPtr<IUnknown> own(doc->GetAutomationObject());
    EXPECT_EQ(Identity(model.Get()), own.As<IUnknown>().Get()) << "the window's model";
    const std::vector<double> original = VertexIds();
    const double edges = CountOf("Edges");
    const double meshed = Number(Get(shapes.Get(), "Meshed"));

    const double w = Examples::Setup::kPlateWidth, d = Examples::Setup::kPlateGap;
    ASSERT_EQ(Call(shapes.Get(), "Delete"), S_OK);
    EXPECT_EQ(Number(Get(shapes.Get(), "Count")), 0.0);
    const double corners[4][2] = {{0, 0}, {w, 0}, {w, d}, {0, d}};
    for (const auto& c : corners)
        ASSERT_TRUE(Object(shapes.Get(), "AddVertexXY",
                           {Variant(c[0] * perMetre), Variant(c[1] * perMetre)}));
    for (int i = 0; i < 4; ++i) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % 4];
        ComPtr<IDispatch> edge = Object(
            shapes.Get(), "AddEdge",
            {Variant(PointAt(a[0], a[1]).Get()), Variant(PointAt(b[0], b[1]).Get()), Variant(0.0)});
        ASSERT_TRUE(edge);
        EXPECT_EQ(Number(Get(edge.Get(), "Count")), 1.0);
        const char* label = a[1] == d && b[1] == d   ? "Plate"
                            : a[1] == 0 && b[1] == 0 ? "Ground"
                                                     : nullptr;
        if (label) EXPECT_EQ(Put(edge.Get(), "Label", Variant(label)), S_OK);
    }
    ASSERT_EQ(Put(Object(shapes.Get(), "Blocks").Get(), "Label", Variant("Dielectric")), S_OK);
    ASSERT_EQ(Call(shapes.Get(), "BuildMesh"), S_OK);
    EXPECT_EQ(CountOf("Vertices"), 4.0);
    EXPECT_EQ(CountOf("Edges"), 4.0);
    EXPECT_EQ(CountOf("Blocks"), 1.0);
    EXPECT_EQ(Number(Get(shapes.Get(), "Meshed")), 1.0);

    const std::vector<double> drawn = VertexIds();
    ASSERT_NE(drawn, original);  // new vertices, new ids

    // One Undo in the model window takes the whole script back.
    MenuCommand(ModelSpace::kCommandUndo);
    EXPECT_EQ(VertexIds(), original);
    EXPECT_EQ(CountOf("Edges"), edges);
    EXPECT_EQ(Number(Get(shapes.Get(), "Meshed")), meshed);
    MenuCommand(ModelSpace::kCommandRedo);
    EXPECT_EQ(VertexIds(), drawn);
    EXPECT_EQ(Number(Get(shapes.Get(), "Meshed")), 1.0);

    test_support::ScriptResult solved;
    test_support::Invoke(solved, problem.Get(), "SolveProblem", DISPATCH_METHOD, {Variant(false)});
    ASSERT_EQ(solved.hr, S_OK) << solved.Description();
    EXPECT_EQ(Get(problem.Get(), "Solved").boolVal, VARIANT_TRUE);
    // V = U y / d at the example's probe points.
    EXPECT_EQ(RunProgram({CALVORA_CHECK_EXAMPLES, files.Path(), "parallel_plate"}), 0);
    EXPECT_TRUE(asked.empty()) << asked.front();
}

TEST_F(ModelGeometryScript, AMouseEditBetweenScriptEditsSplitsTheUndoSteps) {
    OpenPlate();
    const double before = CountOf("Vertices");
    const double w = Examples::Setup::kPlateWidth, d = Examples::Setup::kPlateGap;
    ASSERT_TRUE(Object(shapes.Get(), "AddVertexXY",
                       {Variant(0.25 * w * perMetre), Variant(0.5 * d * perMetre)}));

    // The user places a vertex with a double click in the model window:
    // press, release, double click, release.
    Command(ModelViewCommand::kInsertMode);
    const CPoint device = view->WorldToDevice(static_cast<float>(0.75 * w * perMetre),
                                              static_cast<float>(0.5 * d * perMetre));
    const CPoint at(device.x, view->ClientHeight() - 1 - device.y);
    test_support::ModalScript::Run({[&] { InputSim::MouseUp(view, at); }});
    InputSim::MouseDown(view, at);
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    InputSim::MouseUp(view, at);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(CountOf("Vertices"), before + 2) << "the double click placed a vertex";

    ASSERT_TRUE(Object(shapes.Get(), "AddVertexXY",
                       {Variant(0.5 * w * perMetre), Variant(0.5 * d * perMetre)}));
    EXPECT_EQ(CountOf("Vertices"), before + 3);
    MenuCommand(ModelSpace::kCommandUndo);
    EXPECT_EQ(CountOf("Vertices"), before + 2);
    MenuCommand(ModelSpace::kCommandUndo);
    EXPECT_EQ(CountOf("Vertices"), before + 1);
    MenuCommand(ModelSpace::kCommandUndo);
    EXPECT_EQ(CountOf("Vertices"), before);
}

TEST_F(ModelGeometryScript, SelectingTheWholeModelShowsInItsWindow) {
    OpenPlate();
    const double all = Number(Get(shapes.Get(), "Count"));
    ASSERT_GT(all, 0.0);
    const ModelSpace::EditContext shown = doc->GetEditContext();
    ASSERT_NE(shown.owner, nullptr) << "the window's view";
    ASSERT_EQ(Call(shapes.Get(), "Select", {Variant(true)}), S_OK);
    EXPECT_TRUE(doc->AnySelected(shown, 7));
    EXPECT_FALSE(doc->AnySelected(ModelSpace::EditContext{}, 7)) << "not the automation's set";
    EXPECT_EQ(Number(Get(Object(model.Get(), "Selection").Get(), "Count")), all);
    ASSERT_EQ(Call(shapes.Get(), "Select", {Variant(false)}), S_OK);
    EXPECT_FALSE(doc->AnySelected(shown, 7));
    EXPECT_EQ(Number(Get(Object(model.Get(), "Selection").Get(), "Count")), 0.0);
}

}  // namespace
