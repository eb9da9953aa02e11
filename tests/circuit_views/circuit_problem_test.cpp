// The circuit editor with the problem that uses its circuit (the coil
// example's, on a copy): area labels dragged from the problem's label data
// become blocks, a block whose label is not in order carries a "?" and says
// why in its tool tip, the block page offers the labels a block may stand
// for, and selecting a block tells the problem's label observers.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/observer.h"
#include "circuit/block_label_check.h"
#include "circuit/circuit_undo.h"
#include "circuit/views/circuit_pages.h"
#include "circuit/views/circuit_palette.h"
#include "data/data_doc.h"
#include "data/label_kinds.h"
#include "model/model_doc.h"
#include "platform/win/clipboard.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "problem/circuit_block_check.h"
#include "problem/problem_doc.h"
#include "tests/circuit_views/circuit_window_fixture.h"
#include "tests/temp_dir.h"

namespace {

using namespace circuit_views_test;
using Element = CircuitFileElement;

const std::string kCoilDir = CALVORA_FIXTURES_DIR "/../../examples/coil_circuit";

// Records the label events of a circuit.
class LabelEvents : public Observer<const TypedLabelEvent&> {
  public:
    void Notify(const TypedLabelEvent& event) override {
        names.push_back(event.name);
        kinds.push_back(event.kind);
    }
    std::vector<std::string> names;
    std::vector<int> kinds;
};

class CircuitProblemTest : public CircuitWindowTest {
  protected:
    void SetUp() override {
        CircuitWindowTest::SetUp();
        RegisterLabelKinds();
        InstallCircuitBlockCheck();
        for (const char* name : {"coil_circuit.pbm", "coil_circuit.mod", "coil_circuit.dms"})
            std::filesystem::copy_file(kCoilDir + "/" + name, dir.File(name));
        problem.reset(OpenForBatch(dir.File("coil_circuit.pbm")));
        ASSERT_NE(problem, nullptr);
        problem->m_bAutoDelete = false;
        ASSERT_NE(problem->GetDataDoc1(), nullptr);
    }
    void TearDown() override {
        CloseWindow();
        if (problem) problem->DetachCircuit();
        problem.reset();
        CircuitWindowTest::TearDown();
    }

    // The problem takes the (empty) circuit as its own, as it does when the
    // circuit it names opens.
    void Attach() { problem->AttachCircuit(doc.get()); }

    // Drags the label of list `list` from the problem's data onto the
    // circuit at `at`, as the data tree's drag does; answers the effect.
    DROPEFFECT DropLabel(const std::string& name, int list, FloatPoint at) {
        CDataDoc* data = problem->GetDataDoc1();
        const std::unique_ptr<LabelDataSource> source = data->CopyLabelToDataSource(name, list);
        EXPECT_NE(source, nullptr);
        const std::vector<std::uint8_t>* bytes =
            source != nullptr ? source->GetData(data->GetClipboardFormat()) : nullptr;
        if (bytes == nullptr) return DROPEFFECT_NONE;
        COleDataSource drag;
        drag.CacheGlobalData(data->GetClipboardFormat(), *bytes);
        test_support::ModalScript::Run({
            [this, at] { InputSim::MouseMove(view, At(at.x + 20, at.y + 20), true); },
            [this, at] { InputSim::MouseMove(view, At(at), true); },
            [this, at] { InputSim::MouseUp(view, At(at)); },
        });
        const DROPEFFECT effect = drag.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
        WinApp::PumpUntilIdle();
        return effect;
    }

    test_support::TempDir dir;
    std::unique_ptr<CProblemDoc> problem;
};

TEST_F(CircuitProblemTest, DroppedAreaLabelsBecomeBlocksOnce) {
    Show();
    Attach();
    // A label of the data that no area of the model carries.
    problem->GetDataDoc1()->GetLabelList(CDataDoc::kAreaList)->Add("Spare", LabelBody{});
    struct Row {
        const char* name;
        std::string label;
        int list;
        FloatPoint at;
        std::int32_t blocks;
        std::string message;  // empty: none
        bool taken;
    };
    const Row rows[] = {
        {"an area label makes a block", "Copper", 0, {101, 98}, 1, "", true},
        {"the same label again: the block exists",
         "Copper",
         0,
         {201, 198},
         1,
         FormatResString(CircuitMsg::kBlockExists, {"Copper"}),
         false},
        {"a label no area carries fails the check",
         "Spare",
         0,
         {0, 0},
         1,
         FormatResString(CircuitMsg::kBlockCheckFails, {"Spare", BlockCheckText(2)}),
         false},
        {"an edge label is no block", "Zero", 1, {0, 0}, 1, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        const std::size_t steps = Steps();
        DropLabel(row.label, row.list, row.at);
        EXPECT_EQ(Devices(CircuitCode::kBlock), row.blocks);
        if (row.message.empty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], row.message);
        }
        EXPECT_EQ(Steps(), steps + (row.taken ? 1u : 0u));
        // Whatever happened, the block of the label is the selection.
        if (row.label == "Copper") {
            const CCircDevice* block = DeviceNamed("Copper");
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block->GetPin(0), (CircuitPoint{100, 100}));
            EXPECT_EQ(view->GetSelection(), (CircuitSelection{block->index}));
        }
    }
    EXPECT_EQ(doc->GetUndoManager().UndoEntry()->textId, CircuitUndoText::kPlace);
}

TEST_F(CircuitProblemTest, WithoutAProblemNoLabelIsTaken) {
    Show();
    EXPECT_EQ(DropLabel("Copper", 0, {0, 0}), DROPEFFECT_NONE);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Steps(), 0u);
}

TEST_F(CircuitProblemTest, ABlockWhoseLabelIsNotInOrderShowsWhy) {
    Load({Element::Device(6, "Copper", "", {0, 0}), Element::Device(6, "Iron", "", {0, 100})});
    Show({-100.0f, -100.0f, 300.0f, 300.0f});
    Attach();
    view->Invalidate(true);
    WinApp::PumpUntilIdle();
    struct Row {
        const char* name;
        FloatPoint at;
        std::string tip;
        bool marker;
    };
    const Row rows[] = {
        {"a label in order", {30, 0}, "", false},
        {"a label in neither model nor data", {30, 100}, BlockCheckText(1), true},
    };
    CSurface picture;
    ASSERT_TRUE(view->RenderToSurface(picture));
    const COLORREF marker = CurrentPalette().Brush2(4).Value().colour;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InputSim::MouseMove(view, At(row.at));
        WinApp::PumpUntilIdle();
        EXPECT_EQ(InputSim::ShowToolTip(view, At(row.at)), row.tip);
        // The same through the tool's id (the element's index + 1).
        const std::int32_t index = view->HitTestElement(view->ClientToWorldInt(At(row.at)));
        ASSERT_GE(index, 0);
        EXPECT_EQ(view->ToolTipForTool(index + 1), row.tip);
        // The "?" stands on a yellow disc at the body's centre; its text
        // covers the very centre, so the disc shows a few pixels off it.
        const CPoint c = At(row.at.x + 5, row.at.y + 5);
        EXPECT_EQ(picture.GetPixel(c.x, c.y) == marker, row.marker);
    }
    // Ids beyond the elements, and 0, ask for nothing.
    for (const std::int32_t id : {0, 3, -1, 1000}) EXPECT_EQ(view->ToolTipForTool(id), "") << id;
}

TEST_F(CircuitProblemTest, TheBlockPageOffersTheLabelsABlockMayStandFor) {
    struct Row {
        const char* name;
        bool copperInData;
        std::vector<std::string> offered;
        std::string note;
    };
    const Row rows[] = {
        {"the model's conducting label", true, {"Copper"}, ""},
        {"none in the data: nothing offered, a label still typed",
         false,
         {},
         LoadResString(CircuitPageText::kNoLabels)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        if (!row.copperInData) problem->GetDataDoc1()->DeleteLabel("Copper", CDataDoc::kAreaList);
        Load({Element::Device(6, "B", "", {0, 0})});
        Show();
        Attach();
        ClickAt({30, 0});
        std::vector<std::string> offered;
        std::string note = "<none>";
        test_support::ModalScript::Run({[&] {
            CWnd* focus = CWnd::GetFocus();
            ASSERT_NE(focus, nullptr);
            CWnd* sheet = focus->GetTopLevelParent();
            for (CWnd* page = sheet->GetWindow(GW_CHILD); page != nullptr;
                 page = page->GetWindow(GW_HWNDNEXT)) {
                auto* box = dynamic_cast<CComboBox*>(page->GetDlgItem(CircuitPageIds::kLabel));
                if (box == nullptr) continue;
                for (int i = 0; i < box->GetCount(); ++i) offered.push_back(box->GetLBText(i));
                note = page->GetDlgItem(CircuitPageIds::kNote)->GetWindowText();
                box->SetFocus();
                box->SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
                InputSim::TypeText(box, "Copper");
            }
            InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
        }});
        view->SendMessage(WM_COMMAND, CircuitCommand::kProperties, 0);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(offered, row.offered);
        EXPECT_EQ(note, row.note);
        EXPECT_TRUE(boxes.empty());
        EXPECT_NE(DeviceNamed("Copper"), nullptr) << "the typed label is taken";
    }
}

TEST_F(CircuitProblemTest, ASingleSelectedBlockTellsTheLabelObservers) {
    Load({Element::Device(6, "Copper", "", {0, 0}), Element::Device(1, "R1", "1", {0, 100})});
    Show();
    Attach();
    LabelEvents events;
    doc->AddLabelObserver(&events);
    struct Row {
        const char* name;
        Step act;
        std::vector<std::string> told;
    };
    const Row rows[] = {
        {"a click on the block",
         [&] {
             ClickAt({30, 0});
         },
         {"Copper"}},
        {"a click on the resistor",
         [&] {
             ClickAt({30, 100});
         },
         {}},
        {"a right click on the block",
         [&] {
             WinApp::PostTask([] { MenuInput::PressKey(VK_ESCAPE); });
             InputSim::Click(view, At(30, 0), true);
             WinApp::PumpUntilIdle();
         },
         {"Copper"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        events.names.clear();
        events.kinds.clear();
        row.act();
        EXPECT_EQ(events.names, row.told);
        for (int kind : events.kinds) EXPECT_EQ(kind, 0);
    }
    doc->RemoveLabelObserver(&events);
    // The problem observes its circuit's label events while it uses it.
    problem->DetachCircuit();
    EXPECT_EQ(doc->GetCommandHandler(), nullptr);
    EXPECT_EQ(doc->GetCurrentProblem(), nullptr);
}

}  // namespace
