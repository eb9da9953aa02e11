// Working in model windows of the running program: each model window keeps
// the arc angle it shows in the model bar (another model window, or a field
// window's contour dialog, does not change it), and the placement marker
// goes when the pointer leaves the view, for another window or a menu. The
// program is started with its own wiring and driven by real events.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/context_bars.h"
#include "app/main_frame.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/views/model_view.h"
#include "platform/doc_manager.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/win/controls.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "post/show_doc.h"
#include "post/views/field_view.h"
#include "post/views/lines_dialog.h"
#include "problem/problem_doc.h"
#include "tests/app/program_environment.h"
#include "tests/win/modal_script.h"

namespace {

namespace fs = std::filesystem;

const std::string kWorkExampleDir = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";
const std::string kDegree = "\xC2\xB0";

class ModelWindowWorkTest : public ::testing::Test, protected test_support::ProgramEnvironment {
  protected:
    void SetUp() override {
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
            fs::copy_file(kWorkExampleDir + "/" + name, dir.File(name));
        for (const char* copy : {"first.mod", "second.mod"})
            fs::copy_file(kWorkExampleDir + "/coaxial.mod", dir.File(copy));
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

    ModelSpace::CModelView* OpenModel(const std::string& name) {
        CDocument* doc = app.OpenDocumentFile(dir.File(name));
        WinApp::PumpUntilIdle();
        if (doc == nullptr) return nullptr;
        for (CView* v : doc->GetViews())
            if (auto* view = dynamic_cast<ModelSpace::CModelView*>(v)) return view;
        return nullptr;
    }
    // The client pixel of a world point.
    static CPoint At(ModelSpace::CModelView& view, float x, float y) {
        const CPoint d = view.WorldToDevice(x, y);
        return CPoint(d.x, view.ClientHeight() - 1 - d.y);
    }
    // The user clicks into the window to work in it (a click on no object
    // in select mode changes nothing).
    static void WorkIn(ModelSpace::CModelView& view) {
        test_support::ModalScript::Run({[&view] { InputSim::MouseUp(&view, CPoint(3, 3)); }});
        InputSim::MouseDown(&view, CPoint(3, 3));
        WinApp::PumpUntilIdle();
    }
    // Types an angle into the model bar's box and presses Enter.
    void TypeBarAngle(const std::string& text) {
        CComboTool& box = Bar().GetAngleBox();
        box.SetFocus();
        WinApp::PumpUntilIdle();
        box.SetWindowText("");
        InputSim::TypeText(&box, text);
        InputSim::PressKey(&box, VK_RETURN);
        WinApp::PumpUntilIdle();
    }
    CModelBar& Bar() { return *CModelBar::Of(app.GetMainFrame()); }
    // Draws an edge in insert mode with a drag; whether it came out an arc.
    static bool DrawEdgeIsArc(ModelSpace::CModelView& view, FloatPoint a, FloatPoint b) {
        ModelSpace::CModelDocImpl& doc = *view.GetModelDocument();
        std::vector<const ModelOnlySpace::maEdge*> before;
        for (const ModelOnlySpace::maEdge& e : doc.edges) before.push_back(&e);
        view.SendMessage(WM_COMMAND, ModelViewCommand::kInsertMode, 0);
        const CPoint from = At(view, a.x, a.y), to = At(view, b.x, b.y);
        test_support::ModalScript::Run({
            [&view, to] { InputSim::MouseMove(&view, to, true); },
            [&view, to] { InputSim::MouseUp(&view, to); },
        });
        InputSim::MouseDown(&view, from);
        WinApp::PumpUntilIdle();
        view.SendMessage(WM_COMMAND, ModelViewCommand::kSelectMode, 0);
        int arcs = 0;
        int added = 0;
        for (const ModelOnlySpace::maEdge& e : doc.edges) {
            if (std::find(before.begin(), before.end(), &e) != before.end()) continue;
            ++added;
            arcs += e.IsArc();
        }
        EXPECT_GE(added, 1) << "the drag drew an edge";
        return arcs > 0;
    }

    std::vector<std::string> shown;
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned style) {
        shown.push_back(text);
        return (style & 0xF) == MB_YESNO ? IDNO : DefaultMessageBoxAnswer(style);
    }};
    std::ostringstream err;
    CCalvoraApp app;
};

// Two model windows: the angle typed into the bar while one is worked in is
// that window's; the other shows and draws with its own, and a field
// window's contour dialog at 180 degrees changes neither.
TEST_F(ModelWindowWorkTest, EachModelWindowKeepsItsOwnArcAngle) {
    // Copies of the model, so that the problem's own stays unchanged.
    ModelSpace::CModelView* first = OpenModel("first.mod");
    ModelSpace::CModelView* second = OpenModel("second.mod");
    ASSERT_NE(first, nullptr) << err.str();
    ASSERT_NE(second, nullptr);

    WorkIn(*first);
    TypeBarAngle("90");
    EXPECT_EQ(first->GetArcAngleDegrees(), 90.0);
    WorkIn(*second);
    EXPECT_EQ(Bar().GetAngleBox().GetWindowText(), "0" + kDegree) << "the bar shows its angle";
    EXPECT_EQ(second->GetArcAngleDegrees(), 0.0);
    EXPECT_FALSE(DrawEdgeIsArc(*second, {0.0f, 0.0f}, {0.002f, 0.002f}));
    WorkIn(*first);
    EXPECT_EQ(Bar().GetAngleBox().GetWindowText(), "90" + kDegree);
    EXPECT_TRUE(DrawEdgeIsArc(*first, {0.0f, 0.0f}, {0.002f, 0.002f}));

    // A contour in the field window, drawn by coordinates with arcs of 180
    // degrees.
    ASSERT_EQ(app.SolveListedProblems({dir.File("coaxial.pbm")}), 0) << err.str();
    auto* problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(dir.File("coaxial.pbm")));
    ASSERT_NE(problem, nullptr);
    problem->AnalyzeResultsCommand();
    WinApp::PumpUntilIdle();
    CMDIChildWindow* field = app.GetMainFrame()->MDIGetActive();
    ASSERT_NE(field, nullptr);
    ASSERT_NE(dynamic_cast<ShowSpace::ShowDoc*>(field->GetActiveDocument()), nullptr);
    using Lines = ShowSpace::LinesDialog;
    const auto item = [](int id) {
        for (CWnd* w = CWnd::GetFocus(); w != nullptr; w = w->GetParent())
            if (CWnd* found = w->GetDlgItem(id); found != nullptr && w->GetDlgItem(IDOK) != nullptr)
                return found;
        return static_cast<CWnd*>(nullptr);
    };
    const auto type = [&item](int id, const std::string& text) {
        CWnd* edit = item(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->SetFocus();
        edit->SetWindowText("");
        InputSim::TypeText(edit, text);
    };
    bool dialogShown = false;
    test_support::ModalScript::Run({
        [&] {
            dialogShown = item(Lines::kAngleBoxId) != nullptr;
            type(Lines::kAngleBoxId, "180");
            type(Lines::kFirstId, "0.012");
            type(Lines::kSecondId, "0");
            InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
        },
        [&] {
            type(Lines::kFirstId, "0.018");
            InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
        },
        [&] { InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE); },
    });
    app.GetMainFrame()->SendMessage(WM_COMMAND, ShowSpace::FieldCommand::kContourByCoordinates);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(dialogShown);
    EXPECT_EQ(ShowSpace::FieldView::GetContourArcAngleDegrees(), 180.0)
        << "the field windows keep the dialog's angle";

    WorkIn(*second);
    EXPECT_EQ(Bar().GetAngleBox().GetWindowText(), "0" + kDegree);
    EXPECT_EQ(second->GetArcAngleDegrees(), 0.0);
    EXPECT_FALSE(DrawEdgeIsArc(*second, {0.0f, 0.0f}, {-0.002f, 0.002f}))
        << "a window that shows 0 draws straight edges";
    EXPECT_EQ(first->GetArcAngleDegrees(), 90.0);
}

// In insert mode the marker follows the pointer over the active model view
// and goes when the pointer leaves for another window or a menu takes the
// keyboard; a command run meanwhile does not bring it back, the pointer's
// next move over the view does.
TEST_F(ModelWindowWorkTest, ThePlacementMarkerGoesWhenThePointerLeavesTheView) {
    ModelSpace::CModelView* view = OpenModel("coaxial.mod");
    ASSERT_NE(view, nullptr) << err.str();
    view->SetFocus();
    view->SendMessage(WM_COMMAND, ModelViewCommand::kInsertMode, 0);
    const CPoint inside(view->ClientWidth() / 3, view->ClientHeight() / 3);
    const auto enter = [view, inside] {
        CPoint screen = inside;
        view->ClientToScreen(&screen);
        SetCursorPos(screen.x, screen.y);
        InputSim::MouseMove(view, inside);
        WinApp::PumpUntilIdle();
    };
    struct Row {
        const char* name;
        bool menu;
    };
    const Row rows[] = {{"the pointer goes to another window", false},
                        {"a menu of the menu bar opens", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view->SetFocus();
        enter();
        ASSERT_TRUE(view->IsPlacementMarkerShown());
        bool hiddenWhileOpen = false;
        if (row.menu) {
            WinApp::PostTask([view, &hiddenWhileOpen] {
                hiddenWhileOpen = MenuInput::IsOpen() && !view->IsPlacementMarkerShown();
                MenuInput::PressKey(VK_ESCAPE);
            });
            MenuInput::OpenMenuBarEntry(app.GetMainFrame()->m_hWnd, 0);
            WinApp::PumpUntilIdle();
            EXPECT_TRUE(hiddenWhileOpen);
        } else {
            InputSim::MouseLeave(view);
            WinApp::PumpUntilIdle();
            EXPECT_FALSE(view->IsPlacementMarkerShown());
            // A command from the menu bar, with the pointer away.
            app.GetMainFrame()->SendMessage(WM_COMMAND, ModelViewCommand::kZoomToModel);
            WinApp::PumpUntilIdle();
        }
        EXPECT_FALSE(view->IsPlacementMarkerShown());
        view->SetFocus();
        enter();
        EXPECT_TRUE(view->IsPlacementMarkerShown()) << "back with the pointer";
    }
}

// The pointer's coordinates in the status bar are the model point in the
// document's length unit, for every unit the view offers: a point at x
// metres reads x / (metres per unit) units.
TEST_F(ModelWindowWorkTest, TheStatusBarShowsThePointerInTheModelsLengthUnit) {
    ModelSpace::CModelView* view = OpenModel("coaxial.mod");
    ASSERT_NE(view, nullptr) << err.str();
    struct Row {
        const char* unit;
        double metresPerUnit;
    };
    const Row rows[] = {{"m", 1.0},     {"mm", 0.001},  {"cm", 0.01},   {"km", 1000.0},
                        {"in", 0.0254}, {"ft", 0.3048}, {"mi", 1609.0}, {"\xC2\xB5m", 1e-6}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.unit);
        view->SendMessage(WM_COMMAND, ModelViewCommand::kUnitFirst + static_cast<UINT>(i), 0);
        WinApp::PumpUntilIdle();
        const FloatRect seen = view->GetVisibleWorldRect();
        const float wx = seen.x0 + 0.6f * (seen.x1 - seen.x0);
        const float wy = seen.y0 + 0.3f * (seen.y1 - seen.y0);
        InputSim::MouseMove(view, At(*view, wx, wy));
        WinApp::PumpUntilIdle();
        const std::string text = app.GetMainFrame()->GetStatusBar().GetPaneText(1);
        double x = 0.0, y = 0.0;
        char ux[8] = {}, uy[8] = {};
        ASSERT_EQ(std::sscanf(text.c_str(), "%lf %7[^,], %lf %7s", &x, ux, &y, uy), 4) << text;
        EXPECT_EQ(std::string(ux), row.unit) << text;
        EXPECT_EQ(std::string(uy), row.unit) << text;
        // The shown point is snapped to the grid: a few pixels at most.
        const double slack = 0.02 * (seen.x1 - seen.x0) / row.metresPerUnit;
        EXPECT_NEAR(x, wx / row.metresPerUnit, slack) << text;
        EXPECT_NEAR(y, wy / row.metresPerUnit, slack) << text;
    }
}

// Ctrl with the wheel zooms the model window about the pointer: the model
// point under it stays under it, in and out, wherever the pointer is.
TEST_F(ModelWindowWorkTest, CtrlWheelZoomsTheModelAboutThePointer) {
    ModelSpace::CModelView* view = OpenModel("coaxial.mod");
    ASSERT_NE(view, nullptr) << err.str();
    const int w = view->ClientWidth(), h = view->ClientHeight();
    struct Row {
        const char* name;
        CPoint at;
        int delta;
    };
    const Row rows[] = {{"in, upper left", CPoint(w / 4, h / 4), WHEEL_DELTA},
                        {"in, lower right", CPoint(3 * w / 4, 2 * h / 3), WHEEL_DELTA},
                        {"out, upper right", CPoint(2 * w / 3, h / 5), -WHEEL_DELTA}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FloatPoint under = view->ClientToWorld(row.at);
        const float scale = view->ScaleX();
        InputSim::Wheel(view, row.at, row.delta, InputSim::kControl);
        WinApp::PumpUntilIdle();
        ASSERT_NE(view->ScaleX(), scale) << "the view zoomed";
        const FloatPoint after = view->ClientToWorld(row.at);
        EXPECT_LE(std::abs(after.x - under.x) * view->ScaleX(), 2.0f);
        EXPECT_LE(std::abs(after.y - under.y) * view->ScaleY(), 2.0f);
    }
}

// A vertex placed inside a meshed block takes that block's mesh away, as
// every edit of a meshed block does; the status bar says so, since the
// next solve needs the mesh again. A vertex placed outside every meshed
// block leaves the mesh and says nothing of it.
TEST_F(ModelWindowWorkTest, AVertexInAMeshedBlockSaysTheMeshWasRemoved) {
    struct Row {
        const char* name;
        float x, y;  // metres; the window's corner when not inside
        bool inMeshedBlock;
    };
    const Row rows[] = {{"between the conductors", 0.0f, 0.016f, true},
                        {"in the window's corner, outside the model", 0.0f, 0.0f, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelSpace::CModelView* view = OpenModel("coaxial.mod");
        ASSERT_NE(view, nullptr) << err.str();
        ModelSpace::CModelDocImpl& doc = *view->GetModelDocument();
        ASSERT_GT(doc.meshNodeCount, 0) << "the example comes meshed";
        // The user's vertices (the mesh's own go with it).
        const auto userVertices = [&doc] {
            int n = 0;
            for (const ModelOnlySpace::maNode& v : doc.nodes)
                n += !v.HasFlag(ModelOnlySpace::FlagMesh);
            return n;
        };
        const int vertices = userVertices();
        WorkIn(*view);
        view->SendMessage(WM_COMMAND, ModelViewCommand::kInsertMode, 0);
        const CPoint at = row.inMeshedBlock ? At(*view, row.x, row.y) : CPoint(4, 4);
        // The pointer there, and Enter places the vertex at it.
        CPoint screen = at;
        view->ClientToScreen(&screen);
        SetCursorPos(screen.x, screen.y);
        InputSim::MouseMove(view, at);
        WinApp::PumpUntilIdle();
        InputSim::PressKey(view, VK_RETURN);
        WinApp::PumpUntilIdle();
        view->SendMessage(WM_COMMAND, ModelViewCommand::kSelectMode, 0);
        EXPECT_EQ(userVertices(), vertices + 1) << "a vertex was placed";
        const std::string status = app.GetMainFrame()->GetStatusBar().GetPaneText(0);
        const bool saysRemoved =
            status.find("mesh") != std::string::npos && status.find("removed") != std::string::npos;
        EXPECT_EQ(saysRemoved, row.inMeshedBlock) << status;
        EXPECT_EQ(doc.meshNodeCount > 0, !row.inMeshedBlock) << "the mesh rule holds";
        app.GetDocManager()->CloseAllDocuments(true);
        WinApp::PumpUntilIdle();
    }
}

}  // namespace
