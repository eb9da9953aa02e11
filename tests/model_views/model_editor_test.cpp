// The model editor by mouse and keyboard: edges drawn with rubber bands,
// vertices placed with Enter and double clicks, selection by click and
// rectangle, the keyboard cursor, the modes and the command states, and a
// whole model drawn, labelled, meshed, undone, redone and saved.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/mesh_driver.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "model/model_records.h"
#include "model/model_state.h"
#include "model/views/model_primitives.h"
#include "model/views/model_drop_handler.h"
#include "model/views/model_props.h"
#include "model/views/model_view.h"
#include "platform/mem_file.h"
#include "platform/win/surface.h"
#include "platform/win/input_sim.h"
#include "tests/model/undo_fixtures.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"
#include "ui/view_palette.h"

namespace {

using namespace undo_test;
using ModelSpace::CModelView;
using ModelSpace::SnapResult;
namespace Cmd = ModelViewCommand;

class ModelEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        MeshSpace::InstallMesher();
        InstallModelViewHooks();
        doc = NewModel();
        doc->m_bAutoDelete = false;
        // The window shows about -2..12 in x.
        doc->SetViewParameters(-1.0f, -1.0f, 11.0f, 11.0f);
    }
    void TearDown() override {
        if (frame.m_hWnd != nullptr) frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    void Show() {
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Model", WS_OVERLAPPED,
                                   CRect(0, 0, 480, 420), nullptr, 0));
        view = new CModelView();
        ASSERT_TRUE(view->CreateView(&frame, doc.get()));
        frame.SetActiveView(view);
        frame.ShowWindow(SW_SHOW);
        frame.RecalcLayout();
        WinApp::PumpUntilIdle();
        view->OnInitialUpdate();
        view->ZoomToFit();
        // A grid of one unit that the cursor snaps to, whatever the zoom.
        view->SetUserGrid(ViewGrid(0.0, 0.0, 1.0, 1.0), true, true, false);
        WinApp::PumpUntilIdle();
    }

    // The client pixel of a world point.
    CPoint At(float x, float y) const {
        const CPoint d = view->WorldToDevice(x, y);
        return CPoint(d.x, view->ClientHeight() - 1 - d.y);
    }

    void Command(UINT id) { view->SendMessage(WM_COMMAND, id, 0); }

    // Whether the command is enabled (and its check) for the view now.
    CCmdUI State(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        view->OnCmdMsg(id, -1, &ui, nullptr);
        return ui;
    }

    // A left drag from a to b (world points) with the button held.
    void Drag(FloatPoint a, FloatPoint b, UINT modifiers = 0) {
        const CPoint from = At(a.x, a.y), to = At(b.x, b.y);
        test_support::ModalScript::Run({
            [=, this] { InputSim::MouseMove(view, to, true, modifiers); },
            [=, this] { InputSim::MouseUp(view, to, false, modifiers); },
        });
        InputSim::MouseDown(view, from, false, modifiers);
        WinApp::PumpUntilIdle();
    }

    // A click as the user makes it: the press may start a band or a drag,
    // which waits for the release.
    void ClickAt(FloatPoint p, UINT modifiers = 0) {
        const CPoint at = At(p.x, p.y);
        test_support::ModalScript::Run(
            {[=, this] { InputSim::MouseUp(view, at, false, modifiers); }});
        InputSim::MouseDown(view, at, false, modifiers);
        WinApp::PumpUntilIdle();
    }

    void PutCursor(float x, float y) {
        CPoint screen = At(x, y);
        view->ClientToScreen(&screen);
        SetCursorPos(screen.x, screen.y);
        InputSim::MouseMove(view, At(x, y));
    }

    CPoint CursorClient() const {
        CPoint p = GetCursorPos();
        view->ScreenToClient(&p);
        return p;
    }

    // The polygon a0 -> a1 -> ... -> a0 drawn edge by edge with the mouse.
    void DrawPolygon(const std::vector<FloatPoint>& corners) {
        for (std::size_t i = 0; i < corners.size(); ++i)
            Drag(corners[i], corners[(i + 1) % corners.size()]);
    }

    int LiveVertices() const {
        int n = 0;
        for (const maNode& v : doc->nodes) n += !v.HasFlag(FlagMesh);
        return n;
    }
    int LiveEdges() const {
        int n = 0;
        for (const maEdge& e : doc->edges) n += !e.HasFlag(FlagMesh);
        return n;
    }
    const maNode* VertexAt(float x, float y) const {
        for (const maNode& v : doc->nodes)
            if (!v.HasFlag(FlagMesh) && std::fabs(v.x - x) < 1e-4f && std::fabs(v.y - y) < 1e-4f)
                return &v;
        return nullptr;
    }
    int Selected(int kind) const { return doc->selectedInView[kind]; }

    std::unique_ptr<CModelDocImpl> doc;
    views_test::TestFrame frame;
    CModelView* view = nullptr;
};

// The saved file without its time stamp (the four bytes after the six of
// the signature and version): two saves compared may fall in different
// seconds.
std::vector<std::uint8_t> SavedBytes(CModelDocImpl& doc) {
    CMemFile file;
    file.SetFilePath("/tmp/model.mod");
    SaveModelFile(doc, file);
    std::vector<std::uint8_t> bytes(file.GetData(), file.GetData() + file.GetLength());
    if (bytes.size() >= 10) std::fill(bytes.begin() + 6, bytes.begin() + 10, std::uint8_t{0});
    return bytes;
}

const std::vector<FloatPoint> kOuter = {{0, 0}, {10, 0}, {10, 8}, {0, 8}};
const std::vector<FloatPoint> kHole = {{3, 3}, {6, 3}, {6, 5}, {3, 5}};

TEST_F(ModelEditorTest, ARectangleWithAHoleDrawnByMouseIsTheModelTheApiBuilds) {
    Show();
    Command(Cmd::kInsertMode);
    ASSERT_TRUE(view->IsInsertMode());
    DrawPolygon(kOuter);
    DrawPolygon(kHole);
    EXPECT_EQ(LiveVertices(), 8);
    EXPECT_EQ(LiveEdges(), 8);
    EXPECT_EQ(doc->OnUpdateUndo().operationName, "Add Edge");

    // The ring and the hole as areas: click inside each in select mode and
    // label them through the document.
    Command(Cmd::kSelectMode);
    ClickAt({1.0f, 1.0f});
    ASSERT_EQ(Selected(2), 1);
    ModelSpace::EditContext context = view->GetEditContext();
    doc->BeginOperation(std::make_unique<ModelSpace::SetPropertiesOperation>(), context);
    doc->SetAreaLabel("Iron", context);
    doc->EndOperation();
    ClickAt({4.5f, 4.0f});
    doc->BeginOperation(std::make_unique<ModelSpace::SetPropertiesOperation>(), context);
    doc->SetAreaLabel("Air", context);
    doc->EndOperation();
    // The bottom edge of the ring carries a boundary condition.
    ClickAt({5.0f, 0.0f});
    ASSERT_EQ(Selected(1), 1);
    doc->BeginOperation(std::make_unique<ModelSpace::SetPropertiesOperation>(), context);
    doc->SetEdgeLabel("Ground", context);
    doc->EndOperation();
    Command(Cmd::kClearSelection);
    EXPECT_EQ(Selected(2), 0);

    Command(Cmd::kBuildMesh);
    bool meshed = false;
    for (const maArea& a : doc->areas) meshed |= a.HasFlag(FlagMesh);
    EXPECT_TRUE(meshed);

    // Every step undone and redone.
    const std::vector<std::uint8_t> drawn = SavedBytes(*doc);
    int steps = 0;
    while (doc->Undo()) ++steps;
    EXPECT_GE(steps, 8 + 3 + 3 + 1 + 1);
    EXPECT_EQ(LiveVertices(), 0);
    while (doc->Redo()) {
    }
    const std::vector<std::uint8_t> redone = SavedBytes(*doc);
    ASSERT_EQ(redone.size(), drawn.size());
    EXPECT_TRUE(redone == drawn)
        << "first difference at "
        << (std::mismatch(redone.begin(), redone.end(), drawn.begin()).first - redone.begin());

    // The same model made through the document's own calls.
    auto direct = NewModel();
    direct->SetViewParameters(-1.0f, -1.0f, 11.0f, 11.0f);
    ModelSpace::EditContext plain = ViewContext();
    plain.owner = view;
    for (const auto* polygon : {&kOuter, &kHole}) {
        for (std::size_t i = 0; i < polygon->size(); ++i) {
            const FloatPoint a = (*polygon)[i], b = (*polygon)[(i + 1) % polygon->size()];
            direct->BeginOperation(std::make_unique<ModelSpace::AddEdgeOperation>(), plain);
            maNode* va = direct->FindOrAddNode(a.x, a.y, view->GetTolerance(), plain);
            maNode* vb = direct->FindOrAddNode(b.x, b.y, view->GetTolerance(), plain);
            direct->InsertEdge(va, vb, 0.0, view->GetTolerance());
            direct->EndOperation();
        }
    }
    for (auto [x, y, name] : {std::tuple{1.0, 1.0, "Iron"}, std::tuple{4.5, 4.0, "Air"}}) {
        direct->BeginOperation(std::make_unique<ModelSpace::SetPropertiesOperation>(), plain);
        direct->ClearSelection(plain);
        direct->SelectObject(ModelSpace::kObjectBlock, direct->AreaAt(x, y), 1, plain);
        direct->SetAreaLabel(name, plain);
        direct->ClearSelection(plain);
        direct->EndOperation();
    }
    direct->BeginOperation(std::make_unique<ModelSpace::SetPropertiesOperation>(), plain);
    direct->SelectObject(ModelSpace::kObjectEdge, direct->NearestEdge(5.0, 0.0, 0.1), 1, plain);
    direct->SetEdgeLabel("Ground", plain);
    direct->ClearSelection(plain);
    direct->EndOperation();
    direct->BeginOperation(std::make_unique<ModelSpace::BuildMeshOperation>(), plain);
    direct->MeshCommand(32812, plain);
    direct->EndOperation();
    EXPECT_EQ(SavedBytes(*direct), drawn);

    // Saved and opened again, the model saves to the same bytes.
    CModelDocImpl reopened;
    CMemFile file;
    file.Attach(drawn);
    file.SetFilePath("/tmp/model.mod");
    LoadModelFile(reopened, file);
    EXPECT_EQ(SavedBytes(reopened), drawn);
}

}  // namespace

namespace {

TEST_F(ModelEditorTest, ARectangleDrawnByKeyboardFollowsTheGrid) {
    Show();
    Command(Cmd::kInsertMode);
    // Shift starts an edge at the snapped cursor; the arrows step it one
    // grid line at a time; releasing Shift inserts it.
    auto keyboardEdge = [&](UINT key, int steps) {
        std::vector<std::function<void()>> script;
        for (int i = 0; i < steps; ++i)
            script.push_back([=, this] { InputSim::PressKey(view, key); });
        script.push_back([this] { InputSim::PressKey(view, VK_SHIFT); });
        test_support::ModalScript::Run(script);
        InputSim::PressKey(view, VK_SHIFT);
        WinApp::PumpUntilIdle();
    };
    PutCursor(1.0f, 1.0f);
    keyboardEdge(VK_RIGHT, 4);
    ASSERT_EQ(LiveEdges(), 1);
    ASSERT_NE(VertexAt(5.0f, 1.0f), nullptr);
    // The cursor goes on from the edge's end.
    PutCursor(5.0f, 1.0f);
    keyboardEdge(VK_UP, 3);
    PutCursor(5.0f, 4.0f);
    keyboardEdge(VK_LEFT, 4);
    PutCursor(1.0f, 4.0f);
    keyboardEdge(VK_DOWN, 3);
    EXPECT_EQ(LiveVertices(), 4);
    EXPECT_EQ(LiveEdges(), 4);
    // One closed area of 4 x 3.
    ClickAt({3.0f, 2.0f});
    Command(Cmd::kSelectMode);
    ClickAt({3.0f, 2.0f});
    EXPECT_EQ(Selected(2), 1);
}

TEST_F(ModelEditorTest, ThePlacementMarkerShowsUnderThePointer) {
    Show();
    Command(Cmd::kInsertMode);
    const COLORREF marker = PaletteRole::MarkerColour(CurrentPalette());
    for (const FloatPoint p : {FloatPoint{2.0f, 2.0f}, FloatPoint{6.0f, 3.0f}}) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        PutCursor(p.x, p.y);
        WinApp::PumpUntilIdle();
        ASSERT_NE(view->GetSurface(), nullptr);
        const CPoint at = At(p.x, p.y);
        EXPECT_EQ(view->GetSurface()->GetPixel(at.x, at.y), marker)
            << "the diamond's centre is where the vertex would go";
    }
}

TEST_F(ModelEditorTest, EnterPlacesAndSelectsAVertexADoubleClickPlacesItUnselected) {
    Show();
    Command(Cmd::kInsertMode);
    PutCursor(2.0f, 2.0f);
    InputSim::PressKey(view, VK_RETURN);
    WinApp::PumpUntilIdle();
    ASSERT_NE(VertexAt(2.0f, 2.0f), nullptr);
    EXPECT_TRUE(VertexAt(2.0f, 2.0f)->HasFlag(FlagSelected));
    EXPECT_EQ(doc->OnUpdateUndo().operationName, "Add Node");

    // A double click: the first click's press draws nothing (no drag), the
    // double click adds the vertex, which stays unselected.
    test_support::ModalScript::Run({[this] { InputSim::MouseUp(view, At(6.0f, 3.0f)); }});
    InputSim::MouseDown(view, At(6.0f, 3.0f));
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(At(6.0f, 3.0f).x, At(6.0f, 3.0f).y));
    WinApp::PumpUntilIdle();
    ASSERT_NE(VertexAt(6.0f, 3.0f), nullptr);
    EXPECT_FALSE(VertexAt(6.0f, 3.0f)->HasFlag(FlagSelected));
    EXPECT_EQ(Selected(0), 0) << "placing a vertex clears the selection";

    // Enter on an existing vertex selects it alone and adds nothing.
    PutCursor(6.0f, 3.0f);
    InputSim::PressKey(view, VK_RETURN);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(LiveVertices(), 2);
    EXPECT_TRUE(VertexAt(6.0f, 3.0f)->HasFlag(FlagSelected));
    EXPECT_FALSE(VertexAt(2.0f, 2.0f)->HasFlag(FlagSelected));
    EXPECT_EQ(doc->OnUpdateUndo().operationName, "Select");
}

TEST_F(ModelEditorTest, DragsThatEndOnTheirStartInsertNothing) {
    Show();
    Command(Cmd::kInsertMode);
    Drag({2, 2}, {6, 2});
    ASSERT_EQ(LiveEdges(), 1);
    Drag({2, 2}, {2, 2});        // from the vertex back onto it
    Drag({4, 6}, {4.0001f, 6});  // within the tolerance, away from vertices
    EXPECT_EQ(LiveEdges(), 1);
    EXPECT_EQ(LiveVertices(), 2);
}

TEST_F(ModelEditorTest, ClicksAndRectanglesSelect) {
    Show();
    Command(Cmd::kInsertMode);
    DrawPolygon({{1, 1}, {5, 1}, {5, 4}, {1, 4}});
    Command(Cmd::kSelectMode);
    const maNode* corner = VertexAt(1.0f, 1.0f);
    const maNode* other = VertexAt(5.0f, 4.0f);

    // A plain click replaces the selection; Ctrl toggles and keeps it.
    ClickAt({1.0f, 1.0f});
    EXPECT_TRUE(corner->HasFlag(FlagSelected));
    ClickAt({5.0f, 4.0f}, InputSim::kControl);
    EXPECT_TRUE(corner->HasFlag(FlagSelected));
    EXPECT_TRUE(other->HasFlag(FlagSelected));
    ClickAt({1.0f, 1.0f}, InputSim::kControl);
    EXPECT_FALSE(corner->HasFlag(FlagSelected));
    EXPECT_TRUE(other->HasFlag(FlagSelected));
    ClickAt({3.0f, 1.0f});  // the bottom edge
    WinApp::PumpUntilIdle();
    EXPECT_EQ(Selected(0), 0);
    EXPECT_EQ(Selected(1), 1);

    // A click on empty space clears; one with nothing selected records
    // nothing.
    ClickAt({8.0f, 8.0f});
    EXPECT_EQ(Selected(0) + Selected(1) + Selected(2), 0);
    const std::string before = doc->OnUpdateUndo().operationName;
    const int entries = doc->history.count;
    ClickAt({8.0f, 8.0f});
    EXPECT_EQ(doc->history.count, entries) << before;

    // A rectangle over vertices and whole edges selects the vertices only.
    Drag({0.5f, 0.5f}, {5.5f, 1.5f});
    EXPECT_EQ(Selected(0), 2);
    EXPECT_EQ(Selected(1), 0);
    // With Shift the next rectangle adds; a rectangle holding no vertex but
    // the whole area selects the area.
    Drag({0.5f, 0.5f}, {5.5f, 4.5f}, InputSim::kShift);
    EXPECT_EQ(Selected(0), 4);
    EXPECT_EQ(Selected(2), 0);
    // With every vertex in it selected, the same rectangle takes the area,
    // and then the edges.
    Drag({0.5f, 0.5f}, {5.5f, 4.5f}, InputSim::kShift);
    EXPECT_EQ(Selected(2), 1);
    EXPECT_EQ(Selected(1), 0);
    Drag({0.5f, 0.5f}, {5.5f, 4.5f}, InputSim::kShift);
    EXPECT_EQ(Selected(1), 4);
    Command(Cmd::kClearSelection);
    EXPECT_EQ(doc->OnUpdateUndo().operationName, "Clear Selection");
    Command(Cmd::kSelectAll);
    EXPECT_EQ(doc->OnUpdateUndo().operationName, "Select All");
    EXPECT_EQ(Selected(0), 4);
    EXPECT_EQ(Selected(1), 4);
    EXPECT_EQ(Selected(2), 1);
}

TEST_F(ModelEditorTest, AVertexNearTheCursorWinsOverAFartherGridPoint) {
    Show();
    InOperation(*doc, ViewContext(), [&] { AddLoneVertex(*doc, 2.3f, 2.0f); });
    // The grid point (2, 2) is 0.25 from the cursor, the vertex 0.05.
    const SnapResult near = view->SnapToGridOrNode(2.25f, 2.0f);
    ASSERT_NE(near.vertex, nullptr);
    EXPECT_FLOAT_EQ(near.point.x, 2.3f);
    // Closer to the grid point than to the vertex: the grid point.
    const SnapResult far = view->SnapToGridOrNode(1.9f, 2.0f);
    EXPECT_EQ(far.vertex, nullptr);
    EXPECT_FLOAT_EQ(far.point.x, 2.0f);
    // Without snapping to the user grid the fine grid of about a pixel is
    // used.
    view->SetUserGrid(ViewGrid(0.0, 0.0, 1.0, 1.0), true, false, false);
    EXPECT_LT(view->GetSnappingGrid().stepX, 0.2);
}

TEST_F(ModelEditorTest, TheKeyboardCursorStepsAlongTheGrid) {
    Show();
    // From a point between grid lines an arrow jumps to the nearer line
    // beyond the cursor, then whole steps.
    PutCursor(2.4f, 3.0f);
    InputSim::PressKey(view, VK_RIGHT);
    EXPECT_EQ(CursorClient().x, At(3.0f, 3.0f).x);
    InputSim::PressKey(view, VK_RIGHT);
    EXPECT_EQ(CursorClient().x, At(4.0f, 3.0f).x);
    InputSim::PressKey(view, VK_UP);
    EXPECT_EQ(CursorClient().y, At(4.0f, 4.0f).y);
    // Ctrl moves one pixel.
    const CPoint before = CursorClient();
    InputSim::PressKey(view, VK_LEFT, InputSim::kControl);
    EXPECT_EQ(CursorClient(), CPoint(before.x - 1, before.y));
    // The keypad's 6 moves only while Num Lock is off.
    const bool numLockOn = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    if (!numLockOn) InputSim::PressKey(view, VK_NUMLOCK);
    const CPoint withNumLock = CursorClient();
    InputSim::PressKey(view, VK_NUMPAD6);
    EXPECT_EQ(CursorClient(), withNumLock);
    InputSim::PressKey(view, VK_NUMLOCK);
    InputSim::PressKey(view, VK_NUMPAD6);
    EXPECT_GT(CursorClient().x, withNumLock.x);
    InputSim::PressKey(view, VK_NUMLOCK);
}

TEST_F(ModelEditorTest, AKeyboardStepOutOfTheWindowScrollsInstead) {
    Show();
    const FloatRect visible = view->GetVisibleWorldRect();
    PutCursor(visible.x1 - 0.1f, 3.0f);
    const CPoint before = CursorClient();
    InputSim::PressKey(view, VK_RIGHT);
    EXPECT_EQ(CursorClient(), before);
    EXPECT_GT(view->GetVisibleWorldRect().x1, visible.x1);
}

TEST_F(ModelEditorTest, ModesAndEscape) {
    Show();
    Command(Cmd::kInsertMode);
    Command(ViewCommand::kZoom);
    EXPECT_TRUE(view->IsZoomBandMode());
    EXPECT_TRUE(view->IsInsertMode()) << "zoom-band mode lies on top of insert mode";
    // A zoom band keeps the mode for the next one.
    const FloatRect before = view->GetVisibleWorldRect();
    Drag({2, 2}, {5, 5});
    EXPECT_TRUE(view->IsZoomBandMode());
    EXPECT_LT(view->GetVisibleWorldRect().x1 - view->GetVisibleWorldRect().x0,
              before.x1 - before.x0);
    EXPECT_EQ(LiveEdges(), 0) << "the zoom band drew no edge";
    // Escape ends it and the insert mode of before comes back.
    InputSim::PressKey(view, VK_ESCAPE);
    EXPECT_FALSE(view->IsZoomBandMode());
    EXPECT_TRUE(view->IsInsertMode());
    // Outside zoom-band mode Escape is swallowed.
    InputSim::PressKey(view, VK_ESCAPE);
    EXPECT_TRUE(view->IsInsertMode());
    Command(Cmd::kToggleInsert);
    EXPECT_FALSE(view->IsInsertMode());
    EXPECT_EQ(State(Cmd::kSelectMode).m_nCheck, 1);
    EXPECT_EQ(State(Cmd::kInsertMode).m_nCheck, 0);
}

TEST_F(ModelEditorTest, ViewOptionsDependOnEachOther) {
    Show();
    EXPECT_EQ(view->GetViewOptions(), 11);
    Command(Cmd::kToggleMesh + 1);  // boundaries off: the mesh goes too
    EXPECT_EQ(view->GetViewOptions(), 8);
    Command(Cmd::kToggleMesh);  // the mesh on: its boundaries too
    EXPECT_EQ(view->GetViewOptions(), 11);
    Command(Cmd::kToggleMesh + 2);
    EXPECT_EQ(view->GetViewOptions(), 15);
    EXPECT_EQ(State(Cmd::kToggleMesh + 2).m_nCheck, 1);
}

TEST_F(ModelEditorTest, CommandStatesFollowTheModel) {
    Show();
    struct Case {
        UINT id;
        bool empty, drawn, selected, meshed;
    };
    const Case cases[] = {
        {Cmd::kSelectAll, false, true, true, true},
        {Cmd::kClearSelection, false, false, true, false},
        {Cmd::kDelete, false, false, true, false},
        {Cmd::kCopy, false, false, true, false},
        {Cmd::kCut, false, false, true, false},
        {Cmd::kCopyPicture, true, true, false, true},
        {Cmd::kMoveSelection, false, false, true, false},
        {Cmd::kCopySelection, false, false, true, false},
        {32812, false, true, true, true},
        {32813, false, false, false, true},
        {32814, false, true, true, false},
        {32816, false, false, true, false},
        {32817, false, false, false, true},
        {32819, false, false, false, false},
        {Cmd::kProperties, true, true, true, true},
    };
    auto check = [&](int column, const char* name) {
        SCOPED_TRACE(name);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            const bool expected = column == 0   ? c.empty
                                  : column == 1 ? c.drawn
                                  : column == 2 ? c.selected
                                                : c.meshed;
            EXPECT_EQ(State(c.id).m_bEnabled, expected);
        }
    };
    check(0, "empty model");
    Command(Cmd::kInsertMode);
    DrawPolygon({{1, 1}, {5, 1}, {5, 4}, {1, 4}});
    Command(Cmd::kSelectMode);
    check(1, "drawn, nothing selected");
    ClickAt({3.0f, 2.0f});
    check(2, "the area selected");
    // Labelled and meshed: 32811 remeshes only the labelled areas when one
    // has no label, the selected ones when one is selected.
    EXPECT_EQ(view->ResolveBuildMeshCommand(), 32816u);
    Command(Cmd::kClearSelection);
    EXPECT_EQ(view->ResolveBuildMeshCommand(), 32813u);
    ModelSpace::EditContext context = view->GetEditContext();
    doc->BeginOperation(std::make_unique<ModelSpace::SetPropertiesOperation>(), context);
    doc->SelectObject(ModelSpace::kObjectBlock, doc->AreaAt(3.0, 2.0), 1, context);
    doc->SetAreaLabel("Copper", context);
    doc->ClearSelection(context);
    doc->EndOperation();
    EXPECT_EQ(view->ResolveBuildMeshCommand(), 32812u);
    Command(Cmd::kBuildMesh);
    check(3, "labelled and meshed");
}

TEST_F(ModelEditorTest, ChangingTheUnitRefitsAnEmptyModelOnly) {
    Show();
    const FloatRect empty = view->GetVisibleWorldRect();
    Command(Cmd::kUnitFirst + 1);  // millimetres
    EXPECT_EQ(doc->coordinates.lengthUnit, 1);
    EXPECT_NE(view->GetVisibleWorldRect().x1, empty.x1) << "an empty model's extent is one unit";
    Command(Cmd::kUnitFirst);
    Command(Cmd::kInsertMode);
    view->ZoomToFit();
    view->SetUserGrid(ViewGrid(0.0, 0.0, 1.0, 1.0), true, true, false);
    Drag({0, 0}, {0.5f, 0});
    const FloatRect drawn = view->GetVisibleWorldRect();
    Command(Cmd::kUnitFirst + 2);  // centimetres
    EXPECT_EQ(view->GetVisibleWorldRect().x1, drawn.x1);
    EXPECT_EQ(view->GetVisibleWorldRect().x0, drawn.x0);
}

}  // namespace

namespace {

// A second model window beside the first, to drag into.
class ModelDragTest : public ModelEditorTest {
  protected:
    void TearDown() override {
        if (otherFrame.m_hWnd != nullptr) otherFrame.DestroyWindow();
        ModelEditorTest::TearDown();
    }

    void ShowOther() {
        other = NewModel();
        other->m_bAutoDelete = false;
        other->SetViewParameters(-1.0f, -1.0f, 11.0f, 11.0f);
        ASSERT_TRUE(otherFrame.CreateEx(0, kCustomWindowClass, "Other", WS_OVERLAPPED,
                                        CRect(500, 0, 980, 420), nullptr, 0));
        otherView = new CModelView();
        ASSERT_TRUE(otherView->CreateView(&otherFrame, other.get()));
        otherFrame.SetActiveView(otherView);
        otherFrame.ShowWindow(SW_SHOW);
        otherFrame.RecalcLayout();
        WinApp::PumpUntilIdle();
        otherView->OnInitialUpdate();
        otherView->ZoomToFit();
        otherView->SetUserGrid(ViewGrid(0.0, 0.0, 1.0, 1.0), true, true, false);
        WinApp::PumpUntilIdle();
    }

    // A drag of the selection from a (in the first view) to b in `target`.
    void DragSelection(FloatPoint a, CModelView* target, FloatPoint b, UINT modifiers = 0) {
        const CPoint from = At(a.x, a.y);
        const CPoint d = target->WorldToDevice(b.x, b.y);
        const CPoint to(d.x, target->ClientHeight() - 1 - d.y);
        test_support::ModalScript::Run({
            [=, this] { InputSim::MouseMove(view, from + CPoint(3, 0), true, modifiers); },
            [=] { InputSim::MouseMove(target, to, true, modifiers); },
            [=] { InputSim::MouseUp(target, to, false, modifiers); },
        });
        InputSim::MouseDown(view, from, false, modifiers);
        WinApp::PumpUntilIdle();
    }

    void DrawSelectedSquare() {
        Command(Cmd::kInsertMode);
        DrawPolygon({{1, 1}, {3, 1}, {3, 3}, {1, 3}});
        Command(Cmd::kSelectMode);
        Command(Cmd::kSelectAll);
    }

    static int Vertices(CModelDocImpl& d) {
        int n = 0;
        for (const maNode& v : d.nodes) n += !v.HasFlag(FlagMesh);
        return n;
    }
    static bool HasVertex(CModelDocImpl& d, float x, float y) {
        for (const maNode& v : d.nodes)
            if (!v.HasFlag(FlagMesh) && std::fabs(v.x - x) < 1e-4f && std::fabs(v.y - y) < 1e-4f)
                return true;
        return false;
    }

    std::unique_ptr<CModelDocImpl> other;
    views_test::TestFrame otherFrame;
    CModelView* otherView = nullptr;
};

TEST_F(ModelDragTest, WithinOneDocumentADragMovesAndCtrlCopies) {
    Show();
    DrawSelectedSquare();
    DragSelection({1, 1}, view, {6, 1});
    EXPECT_EQ(doc->OnUpdateUndo().operationName, "Drag");
    EXPECT_EQ(Vertices(*doc), 4);
    EXPECT_TRUE(HasVertex(*doc, 6, 1));
    EXPECT_TRUE(HasVertex(*doc, 8, 3));
    EXPECT_FALSE(HasVertex(*doc, 1, 1));
    // Ctrl: a copy; the moved square stays where it is.
    DragSelection({6, 1}, view, {6, 5}, InputSim::kControl);
    EXPECT_EQ(Vertices(*doc), 8);
    EXPECT_TRUE(HasVertex(*doc, 6, 1));
    EXPECT_TRUE(HasVertex(*doc, 8, 7));
    // Undo takes the copy back, then the move.
    doc->Undo();
    EXPECT_EQ(Vertices(*doc), 4);
    doc->Undo();
    EXPECT_TRUE(HasVertex(*doc, 1, 1));
}

// A drag that rests in the band along an edge of the view scrolls the view
// that way, one line per move (the pointer's moves are real mouse events
// with the button held); in the middle it does not scroll. After scrolling,
// the drop lands on the world point under the pointer in the moved picture.
TEST_F(ModelDragTest, ADragNearAnEdgeScrollsTheViewThatWay) {
    struct Row {
        const char* name;
        double fx, fy;  // where the pointer rests, as a fraction of the client size
        int sx, sy;     // sign of the change of the visible rectangle's corner (world)
    } rows[] = {
        {"right edge", 0.99, 0.5, 1, 0},   {"left edge", 0.01, 0.5, -1, 0},
        {"top edge", 0.5, 0.01, 0, 1},     {"bottom edge", 0.5, 0.99, 0, -1},
        {"top right corner", 0.99, 0.01, 1, 1}, {"middle", 0.5, 0.5, 0, 0},
    };
    Show();
    // A frame round the square, so that a part of the drawing leaves room
    // to scroll every way; both are selected and dragged.
    Command(Cmd::kInsertMode);
    DrawPolygon({{-1, -1}, {9, -1}, {9, 9}, {-1, 9}});
    DrawPolygon({{1, 1}, {3, 1}, {3, 3}, {1, 3}});
    Command(Cmd::kSelectMode);
    const FloatRect part{-0.5f, -0.5f, 2.5f, 2.5f};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view->SetWorldRect(part, true);
        WinApp::PumpUntilIdle();
        Command(Cmd::kSelectAll);
        const FloatRect before = view->GetVisibleWorldRect();
        const CPoint from = At(1, 1);
        CRect client;
        view->GetClientRect(&client);
        const CPoint rest(static_cast<int>(row.fx * (client.Width() - 1)),
                          static_cast<int>(row.fy * (client.Height() - 1)));
        FloatRect during{};
        test_support::ModalScript::Run({
            [=, this] { InputSim::MouseMove(view, from + CPoint(3, 0), true); },
            [=, this] { InputSim::MouseMove(view, rest, true); },
            [=, this] { InputSim::MouseMove(view, rest + CPoint(0, 0), true); },
            [=, this] { InputSim::MouseMove(view, rest, true); },
            [&, this] {
                during = view->GetVisibleWorldRect();
                InputSim::PressKey(view, VK_ESCAPE);
            },
        });
        InputSim::MouseDown(view, from);
        WinApp::PumpUntilIdle();
        const float dx = during.x0 - before.x0, dy = during.y0 - before.y0;
        const float width = before.x1 - before.x0, height = before.y1 - before.y0;
        auto sign = [](float d, float size) { return std::fabs(d) < 1e-6f * size ? 0 : d > 0 ? 1 : -1; };
        EXPECT_EQ(sign(dx, width), row.sx) << dx;
        EXPECT_EQ(sign(dy, height), row.sy) << dy;
        // Scrolling keeps the scale.
        EXPECT_NEAR(during.x1 - during.x0, width, 1e-4f * width);
        EXPECT_NEAR(during.y1 - during.y0, height, 1e-4f * height);
        // The cancelled drag changed nothing in the model.
        EXPECT_TRUE(HasVertex(*doc, 1, 1));
        EXPECT_EQ(Vertices(*doc), 8);
    }

    // Scrolled to the right, then dropped on the grid point (2, 1) as the
    // moved picture shows it: the corner (1, 1) goes there, everything one
    // unit to the right.
    view->SetWorldRect(part, true);
    WinApp::PumpUntilIdle();
    Command(Cmd::kSelectAll);
    const CPoint from = At(1, 1);
    CRect client;
    view->GetClientRect(&client);
    const CPoint edge(client.Width() - 2, client.Height() / 2);
    const FloatRect before = view->GetVisibleWorldRect();
    FloatRect after{};
    test_support::ModalScript::Run({
        [=, this] { InputSim::MouseMove(view, from + CPoint(3, 0), true); },
        [=, this] { InputSim::MouseMove(view, edge, true); },
        [=, this] { InputSim::MouseMove(view, edge, true); },
        [&, this] {
            after = view->GetVisibleWorldRect();
            InputSim::MouseMove(view, At(2, 1), true);
        },
        [&, this] { InputSim::MouseUp(view, At(2, 1)); },
    });
    InputSim::MouseDown(view, from);
    WinApp::PumpUntilIdle();
    EXPECT_GT(after.x0, before.x0) << "the drag scrolled";
    EXPECT_EQ(doc->OnUpdateUndo().operationName, "Drag");
    EXPECT_EQ(Vertices(*doc), 8);
    EXPECT_TRUE(HasVertex(*doc, 2, 1));
    EXPECT_TRUE(HasVertex(*doc, 4, 3));
    EXPECT_TRUE(HasVertex(*doc, 0, -1));
    EXPECT_FALSE(HasVertex(*doc, 1, 1));
}

TEST_F(ModelDragTest, ADropOnTheStartPointChangesNothingAndSelectsLikeAClick) {
    Show();
    DrawSelectedSquare();
    const int entries = doc->history.count;
    // Press on the corner and let go there: a click, which selects the
    // corner alone.
    ClickAt({1, 1});
    EXPECT_EQ(Vertices(*doc), 4);
    EXPECT_TRUE(HasVertex(*doc, 1, 1));
    EXPECT_EQ(Selected(0), 1);
    EXPECT_EQ(Selected(1), 0);
    EXPECT_EQ(doc->history.count, entries + 1) << "one selection step, nothing else";
}

// A press on the selection that slips a few pixels before the button is let
// go (as a hand does when clicking a block to label it) is a click: the
// model does not move, even where the slip crosses the line between two
// grid points the drop would snap to, and no step joins the history but
// the click's selection. A pointer moved further is a drag and moves the
// selection one grid step.
TEST_F(ModelDragTest, ASlipOfThePointerWhileClickingMovesNothing) {
    struct Row {
        const char* name;
        int slip;     // pixels to the right between press and release
        float moved;  // world units the square moves
    };
    const Row rows[] = {
        {"one pixel", 1, 0.0f},
        {"two pixels", 2, 0.0f},
        {"the click distance", ModelDropHandler::kClickDistance, 0.0f},
        {"a drag", 3 * ModelDropHandler::kClickDistance, 1.0f},
    };
    Show();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DrawSelectedSquare();
        // On the bottom edge, one pixel left of x = 1.5, where the snap to
        // the unit grid turns from (1, 1) to (2, 1).
        const int unit = At(2, 1).x - At(1, 1).x;
        ASSERT_GT(unit, 6 * ModelDropHandler::kClickDistance) << "the grid is too fine";
        const CPoint press = At(1, 1) + CPoint(unit / 2 - 1, 0);
        const CPoint release = press + CPoint(row.slip, 0);
        const int entries = doc->history.count;
        test_support::ModalScript::Run({
            [=, this] { InputSim::MouseMove(view, release, true); },
            [=, this] { InputSim::MouseUp(view, release); },
        });
        InputSim::MouseDown(view, press);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(Vertices(*doc), 4);
        EXPECT_TRUE(HasVertex(*doc, 1 + row.moved, 1));
        EXPECT_TRUE(HasVertex(*doc, 3 + row.moved, 3));
        if (row.moved == 0.0f) {
            EXPECT_NE(doc->OnUpdateUndo().operationName, "Drag");
            EXPECT_LE(doc->history.count, entries + 1) << "a selection step at most";
        } else {
            EXPECT_EQ(doc->OnUpdateUndo().operationName, "Drag");
        }
        // Back to the drawn square for the next row.
        Command(Cmd::kSelectAll);
        Command(Cmd::kDelete);
        WinApp::PumpUntilIdle();
        ASSERT_EQ(Vertices(*doc), 0);
    }
}

// Labelling a block as a user does: a double click inside the selected
// block, whose first press slips two pixels across the line where the grid
// snap turns, opens the properties; the label typed there is set, and the
// model stays where it was: the history's newest step is the label's, with
// no drag before it.
TEST_F(ModelDragTest, LabellingABlockByADoubleClickThatSlipsMovesNothing) {
    Show();
    DrawSelectedSquare();
    const int unit = At(2, 1).x - At(1, 1).x;
    ASSERT_GT(unit, 6 * ModelDropHandler::kClickDistance) << "the grid is too fine";
    // Inside the square, one pixel left of x = 1.5.
    const CPoint press = At(1, 2) + CPoint(unit / 2 - 1, 0);
    const CPoint release = press + CPoint(2, 0);
    const int entries = doc->history.count;
    test_support::ModalScript::Run({
        [=, this] { InputSim::MouseMove(view, release, true); },
        [=, this] { InputSim::MouseUp(view, release); },
    });
    InputSim::MouseDown(view, press);
    WinApp::PumpUntilIdle();
    // Once the sheet is up (looked for at each turn of its loop): the label
    // typed into the block page's box, then OK.
    int turns = 0;
    bool typed = false;
    std::function<void()> typeLabel = [&] {
        // The sheet is the window round the focus whose shown page has the
        // label box.
        CWnd* box = nullptr;
        for (CWnd* w = CWnd::GetFocus(); w != nullptr && box == nullptr; w = w->GetParent()) {
            for (CWnd* page = w->GetWindow(GW_CHILD); page != nullptr && box == nullptr;
                 page = page->GetWindow(GW_HWNDNEXT)) {
                if (page->IsWindowVisible()) box = page->GetDlgItem(CModelPropertyPage::kLabelId);
            }
        }
        if (box == nullptr) {
            // Not up yet; after many turns the sheet is closed unchanged
            // and the test fails below.
            if (++turns < 2000) {
                WinApp::PostTask(typeLabel);
            } else if (CWnd* focus = CWnd::GetFocus()) {
                InputSim::PressKey(focus, VK_ESCAPE);
            }
            return;
        }
        box->SetFocus();
        InputSim::PressKey(box, 'A', InputSim::kControl);
        InputSim::TypeText(box, "Copper");
        InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
        typed = true;
    };
    WinApp::PostTask(typeLabel);
    view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(release.x, release.y));
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(typed) << "the properties did not open";
    EXPECT_EQ(Vertices(*doc), 4);
    EXPECT_TRUE(HasVertex(*doc, 1, 1)) << "the square moved";
    EXPECT_TRUE(HasVertex(*doc, 3, 3)) << "the square moved";
    const maArea* block = doc->AreaAt(2.0, 2.0);
    ASSERT_NE(block, nullptr);
    const maLabel* label = doc->LabelAt(block->label);
    ASSERT_NE(label, nullptr) << "the label was not set";
    EXPECT_STREQ(label->name, "Copper");
    EXPECT_EQ(doc->OnUpdateUndo().operationName, "Set Properties");
    for (int i = entries; i < doc->history.count; ++i)
        EXPECT_NE(doc->history.Entry(i)->operation->GetName(), "Drag") << i;
}

TEST_F(ModelDragTest, IntoAnotherDocumentADragCopiesAndAltMoves) {
    Show();
    ShowOther();
    DrawSelectedSquare();
    DragSelection({1, 1}, otherView, {5, 5});
    EXPECT_EQ(other->OnUpdateUndo().operationName, "Drop");
    EXPECT_EQ(Vertices(*other), 4);
    EXPECT_TRUE(HasVertex(*other, 5, 5));
    EXPECT_TRUE(HasVertex(*other, 7, 7));
    EXPECT_EQ(Vertices(*doc), 4) << "a copy leaves the source alone";
    // Alt: the source gives its originals up.
    Command(Cmd::kSelectAll);
    DragSelection({1, 1}, otherView, {1, 5}, InputSim::kAlt);
    EXPECT_EQ(Vertices(*other), 8);
    EXPECT_EQ(Vertices(*doc), 0);
}

}  // namespace

namespace {

TEST_F(ModelDragTest, CopyAndPasteThroughTheClipboard) {
    Show();
    ShowOther();
    // Nothing selected: Copy Picture only, and paste stays off.
    EXPECT_FALSE(State(Cmd::kCopy).m_bEnabled);
    EXPECT_TRUE(State(Cmd::kCopyPicture).m_bEnabled);
    Command(Cmd::kCopyPicture);
    EXPECT_FALSE(State(Cmd::kPaste).m_bEnabled);

    DrawSelectedSquare();
    Command(Cmd::kCopy);
    EXPECT_TRUE(State(Cmd::kPaste).m_bEnabled);
    // Into an empty model the copy lands where it was.
    otherView->SendMessage(WM_COMMAND, Cmd::kPaste, 0);
    EXPECT_EQ(other->OnUpdateUndo().operationName, "Paste");
    EXPECT_TRUE(HasVertex(*other, 1, 1));
    EXPECT_TRUE(HasVertex(*other, 3, 3));
    // Into a model with several vertices: right of it by a tenth of its
    // width, at the same height.
    otherView->SendMessage(WM_COMMAND, Cmd::kPaste, 0);
    EXPECT_EQ(Vertices(*other), 8);
    float lowestRight = 1e9f;
    for (const maNode& v : other->nodes)
        if (!v.HasFlag(FlagMesh) && v.x > 3.01f && std::fabs(v.y - 1.0f) < 1e-4f)
            lowestRight = std::min(lowestRight, v.x);
    EXPECT_NEAR(lowestRight, 3.2f, 0.05f);

    // Cut: the selection goes to the clipboard and leaves the model.
    Command(Cmd::kSelectAll);
    Command(Cmd::kCut);
    EXPECT_EQ(doc->OnUpdateUndo().operationName, "Cut");
    EXPECT_EQ(Vertices(*doc), 0);
    Command(Cmd::kPaste);
    EXPECT_EQ(Vertices(*doc), 4);
    EXPECT_TRUE(HasVertex(*doc, 1, 1));
}

}  // namespace

namespace {

// The newest visible top-level window: the dialog a command opened.
CWnd* ActiveDialog() {
    const std::vector<HWND> windows = TopLevelWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        CWnd* w = CWnd::FromHandle(*it);
        if (w != nullptr && w->IsWindowVisible()) return w;
    }
    return nullptr;
}

TEST_F(ModelEditorTest, TheGridDialogSetsTheGridTheCursorSnapsTo) {
    Show();
    test_support::ModalScript::Run({[] {
        CWnd* edit = ActiveDialog()->GetDlgItem(1052);
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(edit, "0.5");
        InputSim::PressKey(edit, VK_RETURN);
    }});
    Command(Cmd::kGridDialog);
    EXPECT_DOUBLE_EQ(view->GetUserGrid().stepX, 0.5);
    EXPECT_DOUBLE_EQ(view->GetUserGrid().stepY, 0.5);
    EXPECT_TRUE(view->IsSnappingToUserGrid());
    const SnapResult snapped = view->SnapToGridOrNode(2.3f, 2.2f);
    EXPECT_FLOAT_EQ(snapped.point.x, 2.5f);
    EXPECT_FLOAT_EQ(snapped.point.y, 2.0f);
}

TEST_F(ModelEditorTest, EnterInSelectModeSelectsAndOpensTheProperties) {
    Show();
    Command(Cmd::kInsertMode);
    DrawPolygon({{1, 1}, {5, 1}, {5, 4}, {1, 4}});
    Command(Cmd::kSelectMode);
    std::string caption;
    test_support::ModalScript::Run({[&] {
        CWnd* sheet = ActiveDialog();
        caption = sheet->GetWindowText();
        sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
    }});
    PutCursor(3.0f, 2.0f);
    InputSim::PressKey(view, VK_RETURN);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(Selected(2), 1);
    EXPECT_FALSE(caption.empty());
    EXPECT_NE(caption, "Model") << "the property sheet opened";
}

}  // namespace

namespace {

TEST_F(ModelEditorTest, ARightClickOnAnObjectKeepsTheSelectionForItsMenu) {
    Show();
    Command(Cmd::kInsertMode);
    DrawPolygon({{1, 1}, {5, 1}, {5, 4}, {1, 4}});
    Command(Cmd::kSelectMode);
    ClickAt({1, 1});
    ASSERT_EQ(Selected(0), 1);
    // On another object: the selection stays as it was.
    view->SelectAtPoint(true, false, FloatPoint{3.0f, 1.0f});
    EXPECT_EQ(Selected(0), 1);
    EXPECT_EQ(Selected(1), 0);
    // On empty space the right click clears, as the left one does.
    view->SelectAtPoint(true, false, FloatPoint{8.0f, 8.0f});
    EXPECT_EQ(Selected(0), 0);
}

TEST_F(ModelEditorTest, AKeyboardZoomBandKeepsZoomBandMode) {
    Show();
    Command(ViewCommand::kZoom);
    const FloatRect before = view->GetVisibleWorldRect();
    PutCursor(2.0f, 2.0f);
    test_support::ModalScript::Run({
        [this] { InputSim::PressKey(view, VK_RIGHT); },
        [this] { InputSim::PressKey(view, VK_UP); },
        [this] { InputSim::PressKey(view, VK_SHIFT); },
    });
    InputSim::PressKey(view, VK_SHIFT);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(view->IsZoomBandMode());
    EXPECT_LT(view->GetVisibleWorldRect().x1 - view->GetVisibleWorldRect().x0,
              before.x1 - before.x0);
}

}  // namespace

namespace {

// A step the user cannot see is no step: Ctrl+Z after a click that changed
// no selection undoes the edit before the click, and the step a click did
// make puts back exactly the selection it found.
TEST_F(ModelEditorTest, ASelectionThatChangesNothingIsNoUndoStep) {
    Show();
    Command(Cmd::kInsertMode);
    DrawPolygon({{1, 1}, {5, 1}, {5, 4}, {1, 4}});
    Command(Cmd::kSelectMode);
    const maNode* corner = VertexAt(1.0f, 1.0f);
    ASSERT_EQ(doc->OnUpdateUndo().operationName, "Add Edge");
    const int afterDrawing = doc->history.count;

    ClickAt({1.0f, 1.0f});
    ASSERT_TRUE(corner->HasFlag(FlagSelected));
    ASSERT_EQ(doc->history.count, afterDrawing + 1);

    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"a click on the one selected vertex", [&] { ClickAt({1.0f, 1.0f}); }},
        {"the same rectangle around it again", [&] { Drag({0.5f, 0.5f}, {1.5f, 1.5f}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_TRUE(corner->HasFlag(FlagSelected));
        EXPECT_EQ(doc->history.count, afterDrawing + 1);
    }
    // A click into empty space clears the selection: a change, so a step;
    // the same click again finds nothing to clear.
    ClickAt({8.0f, 8.0f});
    EXPECT_EQ(Selected(0), 0);
    EXPECT_EQ(doc->history.count, afterDrawing + 2);
    ClickAt({8.0f, 8.0f});
    EXPECT_EQ(doc->history.count, afterDrawing + 2);

    // Undo walks back through the two real selection steps to the drawing.
    ASSERT_TRUE(doc->Undo());
    EXPECT_TRUE(corner->HasFlag(FlagSelected));
    EXPECT_EQ(Selected(0), 1);
    ASSERT_TRUE(doc->Undo());
    EXPECT_FALSE(corner->HasFlag(FlagSelected)) << "the click found nothing selected";
    EXPECT_EQ(Selected(0), 0);
    EXPECT_EQ(doc->OnUpdateUndo().operationName, "Add Edge");
}

}  // namespace
