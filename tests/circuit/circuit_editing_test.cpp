// The editing steps the circuit view calls, without a window: paste
// targets and offsets, rotating, cutting, wire legs, dragging with wires
// following, copies by dragging, properties and dropped labels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "circuit/circuit_doc.h"
#include "circuit/circuit_tracking.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "tests/circuit/circuit_test_support.h"

namespace circuit_editing_test {

using circuit_test::NewDoc;
using circuit_test::PinList;
using circuit_test::Wire;

// Checks where a paste lands. With right set, the target is 50 right of the largest pin x; of the
// pins sharing x 200, at y 0 and 40, the one at 40 counts, which gives (250, 40). Without it the
// wires play no part and the context point goes to the nearest multiple of 10 on both axes, so
// (33.4, -7.9) becomes (30, -10). An empty circuit falls back to the origin.
TEST(CircuitEditing, PasteTargets) {
    struct Row {
        const char* name;
        std::vector<CCircWire> wires;
        bool right;
        FloatPoint context;
        CircuitPoint target;
    } rows[] = {
        {"empty circuit", {}, true, {}, {0, 0}},
        {"beside the rightmost pin",
         {Wire({0, 0}, {200, 0}), Wire({200, 40}, {200, 0}), Wire({-20, 90}, {150, 90})},
         true,
         {},
         {250, 40}},
        {"here, snapped", {Wire({0, 0}, {200, 0})}, false, {33.4f, -7.9f}, {30, -10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewDoc();
        for (const CCircWire& w : row.wires) doc->AddWire(w);
        EXPECT_EQ(doc->PasteTarget(row.right, row.context), row.target);
    }
}

TEST(CircuitEditing, PasteMovesTheReferenceToTheTargetAndSelects) {
    auto source = NewDoc();
    // The second end, (20, 10), becomes the reference: both ends have the smallest x of the
    // payload, 20, and this one is lower. The resistor's pins are lower still at y 0, but they
    // start at x 30.
    source->AddWire(Wire({20, 40}, {20, 10}));
    source->AddDevice({30, 0}, CircuitCode::kResistor)->name = "R12";
    const std::vector<std::uint8_t> payload = source->CopyToPayload({0, 1});

    auto doc = NewDoc();
    doc->AddDevice({0, 0}, CircuitCode::kResistor)->name = "R1";
    doc->AddDevice({0, 100}, CircuitCode::kResistor)->name = "R12";
    doc->AddWire(Wire({200, 40}, {200, 100}));
    HeadlessCircuitView view;
    // Selected beforehand so that the check below shows the paste replacing the selection, not
    // adding to it.
    view.AddToSelection(0);
    EXPECT_EQ(doc->Paste(&payload, true, {}, &view), 2);
    // The reference (20, 10) lands 50 right of the rightmost pin (200, 100).
    EXPECT_EQ(doc->GetElement(3)->GetPin(0), (CircuitPoint{250, 130}));
    // Both elements move by the same (230, 90), so the resistor's pin goes from (30, 0) to (260,
    // 90) and keeps its place relative to the wire.
    EXPECT_EQ(doc->GetElement(4)->GetPin(0), (CircuitPoint{260, 90}));
    // R12 is taken in this document, so its digits give way to the first free number; R1 is taken
    // too, which leaves R2.
    EXPECT_EQ(doc->GetDevice(4)->name, "R2");
    EXPECT_EQ(view.GetSelection(), (CircuitSelection{3, 4}));
    EXPECT_EQ(doc->GetUndoManager().UndoEntry()->textId, CircuitUndoText::kPaste);
    // Nothing on the clipboard still makes a step, as pasting nothing does.
    EXPECT_EQ(doc->Paste(nullptr, true, {}, &view), 0);
    // Two pastes make two steps, so the AddDevice and AddWire calls above recorded none.
    EXPECT_EQ(doc->GetUndoManager().UndoCount(), 2u);
    // A paste that would land beyond the circuit's coordinates is refused.
    EXPECT_THROW(doc->Paste(&payload, false, {2e9f, 0.0f}, &view), CArchiveException);
    EXPECT_EQ(doc->GetUndoManager().UndoCount(), 2u);
}

TEST(CircuitEditing, RotateTurnsSelectedDevicesOnly) {
    auto doc = NewDoc();
    doc->AddDevice({100, 50}, CircuitCode::kResistor);
    doc->AddWire(Wire({0, 0}, {0, 30}));
    HeadlessCircuitView view;
    view.AddToSelection(1);
    EXPECT_FALSE(CCircuitDoc::SelectionHasDevice(*doc, view.GetSelection()));
    // A selection of wires alone must return false and leave the undo list empty, or the user
    // would undo a step that did nothing.
    EXPECT_FALSE(doc->RotateSelection({0, 1}, &view));
    EXPECT_FALSE(doc->GetUndoManager().CanUndo());
    view.AddToSelection(0);
    EXPECT_TRUE(doc->RotateSelection({0, 1}, &view));
    // The turn is about the centre (130, 50). Pin 0 lies at (-30, 0) from it, which the rotation
    // (0, 1) takes to (0, -30), hence (130, 20).
    EXPECT_EQ(doc->GetElement(0)->GetPin(0), (CircuitPoint{130, 20}));
    EXPECT_EQ(doc->GetElement(1)->GetPin(1), (CircuitPoint{0, 30}));
    // (1, 1) is not a quarter turn and is refused even though a device is now selected.
    EXPECT_FALSE(doc->RotateSelection({1, 1}, &view));
}

TEST(CircuitEditing, CutHandsOutThePayloadAndDeletes) {
    auto doc = NewDoc();
    doc->AddDevice({0, 0}, CircuitCode::kCapacitor);
    doc->AddWire(Wire({40, 0}, {40, 50}));
    HeadlessCircuitView view;
    // Nothing is selected yet, so the cut has no payload to hand out.
    EXPECT_TRUE(doc->CutSelection(&view).empty());
    view.AddToSelection(1);
    const std::vector<std::uint8_t> payload = doc->CutSelection(&view);
    EXPECT_EQ(ReadCircuitPayload(payload).elements.size(), 1u);
    EXPECT_EQ(doc->CountElements(), 1);
    EXPECT_TRUE(view.GetSelection().empty());
    doc->GetUndoManager().Undo(&view);
    EXPECT_EQ(doc->CountElements(), 2);
    // Undo restores the selection as it was before the cut, not just the deleted wire.
    EXPECT_EQ(view.GetSelection(), (CircuitSelection{1}));
}

// The first move away from the start fixes which axis the first leg takes, and later moves only
// stretch the legs. A diagonal first move goes horizontal first, even for (30, 40) where y is the
// longer way. Returning to the start drops the choice: after (50, 0) and (0, 0), the move to (0,
// 20) makes the first leg vertical and leaves the second with length 0.
TEST(CircuitEditing, WireLegsTakeTheirShapeFromTheFirstMove) {
    struct Row {
        const char* name;
        std::vector<CircuitPoint> moves;
        std::string first, second;
    } rows[] = {
        {"down, then right", {{0, -30}, {40, -30}}, "(0,0)-(0,-30)", "(0,-30)-(40,-30)"},
        {"right, then up", {{50, 0}, {50, 20}}, "(0,0)-(50,0)", "(50,0)-(50,20)"},
        {"diagonal first move", {{30, 40}}, "(0,0)-(30,0)", "(30,0)-(30,40)"},
        {"back to the start decides afresh",
         {{50, 0}, {0, 0}, {0, 20}},
         "(0,0)-(0,20)",
         "(0,20)-(0,20)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CircuitWireLegs legs({0, 0});
        for (CircuitPoint p : row.moves) legs.MoveTo(p);
        const auto text = [](const CCircWire& w) {
            return circuit_test::RecordingPainter::Point(w.p0) + "-" +
                   circuit_test::RecordingPainter::Point(w.p1);
        };
        EXPECT_EQ(text(legs.First()), row.first);
        EXPECT_EQ(text(legs.Second()), row.second);
        // The legs stay on their axes.
        EXPECT_TRUE(legs.First().IsHorizontal() ? legs.First().p0.y == legs.First().p1.y
                                                : legs.First().p0.x == legs.First().p1.x);
        EXPECT_TRUE(legs.Second().IsHorizontal() ? legs.Second().p0.y == legs.Second().p1.y
                                                 : legs.Second().p0.x == legs.Second().p1.x);
    }
}

TEST(CircuitEditing, WiresOfLengthZeroAddNoStep) {
    auto doc = NewDoc();
    HeadlessCircuitView view;
    CircuitWireLegs none({10, 10});
    none.MoveTo({10, 10});
    // Both legs have length 0, so Finish adds no wire and reports that with false.
    EXPECT_FALSE(none.Finish(*doc, &view));
    EXPECT_FALSE(doc->GetUndoManager().CanUndo());
    CircuitWireLegs one({0, 0});
    one.MoveTo({0, 40});  // the second leg stays of length 0
    EXPECT_TRUE(one.Finish(*doc, &view));
    EXPECT_EQ(PinList(*doc), (std::vector<std::string>{"(0,0)-(0,40)"}));
    EXPECT_EQ(doc->GetUndoManager().UndoEntry()->textId, CircuitUndoText::kWires);
}

// A resistor (0, 0)-(60, 0) with a wire up from each pin and a wire on from
// the top of the right one.
std::unique_ptr<CCircuitDoc> Ladder() {
    auto doc = NewDoc();
    // The resistor must stay element 0, with the wires as 1 to 3: the tests select it by that
    // index and compare the pin lists in this order.
    doc->AddDevice({0, 0}, CircuitCode::kResistor);
    doc->AddWire(Wire({0, 0}, {0, 50}));
    doc->AddWire(Wire({60, 0}, {60, 50}));
    doc->AddWire(Wire({60, 50}, {120, 50}));
    return doc;
}

TEST(CircuitEditing, DraggedDevicesPullTheirWiresAlong) {
    struct Row {
        const char* name;
        CircuitDrag::Mode mode;
        std::vector<std::string> pins;
    } rows[] = {
        // Moved up by 20: the vertical wires shorten, the far wire stays.
        {"following",
         CircuitDrag::Mode::kMove,
         {"(0,20)-(60,20)", "(0,20)-(0,50)", "(60,20)-(60,50)", "(60,50)-(120,50)"}},
        // Moved right by 30: the wires lean along in x, so the top wire's
        // near end follows too when passes repeat.
        {"following sideways",
         CircuitDrag::Mode::kMove,
         {"(30,0)-(90,0)", "(30,0)-(30,50)", "(90,0)-(90,50)", "(90,50)-(120,50)"}},
    };
    // Matched to the rows by index, so a new row needs its delta at the same position.
    const CircuitPoint deltas[] = {{0, 20}, {30, 0}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        auto doc = Ladder();
        HeadlessCircuitView view;
        view.AddToSelection(0);
        // The drag is grabbed at the resistor's middle, (30, 0), which is no pin; the selection
        // decides what moves.
        CircuitDrag drag(*doc, view.GetSelection(), {30, 0}, row.mode);
        drag.MoveBy(deltas[i]);
        ASSERT_TRUE(drag.Finish(&view));
        // A wire's far end follows only across the wire's axis. Moved by (30, 0), the vertical
        // wires carry their tops to x 30 and 90, and the top wire's near end goes along to (90,
        // 50); being horizontal, it passes on only y motion, here 0, so (120, 50) stays.
        EXPECT_EQ(PinList(*doc), row.pins);
        EXPECT_EQ(doc->GetUndoManager().UndoEntry()->textId, CircuitUndoText::kMove);
    }
}

TEST(CircuitEditing, DraggingASharedNodeMovesEveryWireEnd) {
    // Two wires meet at (50, 0): one horizontal from (0, 0), one vertical
    // up to (50, 40), which a third wire continues to (90, 40).
    for (CircuitDrag::Mode mode : {CircuitDrag::Mode::kMove, CircuitDrag::Mode::kMoveOnePass}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto doc = NewDoc();
        doc->AddWire(Wire({0, 0}, {50, 0}));
        doc->AddWire(Wire({50, 0}, {50, 40}));
        doc->AddWire(Wire({50, 40}, {90, 40}));
        // With an empty selection, the node at the grabbed point (50, 0) is what moves, together
        // with both wire ends that meet there.
        CircuitDrag drag(*doc, {}, {50, 0}, mode);
        drag.MoveBy({10, -10});
        ASSERT_TRUE(drag.Finish(nullptr));
        if (mode == CircuitDrag::Mode::kMove) {
            // The horizontal wire's far end follows in y, the vertical one's
            // in x, and so the third wire's near end moves in x.
            EXPECT_EQ(PinList(*doc),
                      (std::vector<std::string>{"(0,-10)-(60,-10)", "(60,-10)-(60,40)",
                                                "(60,40)-(90,40)"}));
        } else {
            // One pass: the third wire does not follow; the vertical wire's
            // end now lies on it and splits it.
            EXPECT_EQ(PinList(*doc),
                      (std::vector<std::string>{"(0,-10)-(60,-10)", "(60,-10)-(60,40)",
                                                "(60,40)-(90,40)", "(50,40)-(60,40)"}));
        }
    }
}

TEST(CircuitEditing, ControlCopiesTheSelection) {
    auto doc = Ladder();
    HeadlessCircuitView view;
    view.AddToSelection(0);
    CircuitDrag drag(*doc, view.GetSelection(), {30, 0}, CircuitDrag::ModeOf(0));
    // Moved before the mode changes, so the copy below also shows that SetMode keeps the distance
    // already dragged.
    drag.MoveBy({0, -100});
    drag.SetMode(CircuitDrag::ModeOf(kCircuitModControl));  // Control pressed mid-drag
    EXPECT_EQ(drag.GetMode(), CircuitDrag::Mode::kCopy);
    ASSERT_TRUE(drag.Finish(&view));
    EXPECT_EQ(doc->CountElements(), 5);
    // In copy mode the original goes back to, or stays at, its old place; only the new element 4
    // takes the offset.
    EXPECT_EQ(doc->GetElement(0)->GetPin(0), (CircuitPoint{0, 0}));
    EXPECT_EQ(doc->GetElement(4)->GetPin(0), (CircuitPoint{0, -100}));
    EXPECT_EQ(doc->GetDevice(4)->name, "R2");
    EXPECT_EQ(view.GetSelection(), (CircuitSelection{4}));
    EXPECT_EQ(doc->GetUndoManager().UndoEntry()->textId, CircuitUndoText::kCopy);
    // With both keys held, Alt wins over Control.
    EXPECT_EQ(CircuitDrag::ModeOf(kCircuitModAlt | kCircuitModControl),
              CircuitDrag::Mode::kMoveOnePass);
}

// MoveBy adds to the offset so far, so 20 and -20 sum to zero. Finish judges the total rather than
// whether the mouse moved, and neither changes the circuit nor records a step.
TEST(CircuitEditing, ADragThatEndsWhereItBeganChangesNothing) {
    auto doc = Ladder();
    HeadlessCircuitView view;
    view.AddToSelection(0);
    CircuitDrag drag(*doc, view.GetSelection(), {30, 0}, CircuitDrag::Mode::kMove);
    drag.MoveBy({20, 0});
    drag.MoveBy({-20, 0});
    EXPECT_FALSE(drag.Finish(&view));
    EXPECT_FALSE(doc->GetUndoManager().CanUndo());
}

TEST(CircuitEditing, PropertiesChangeTheTextsAsOneStep) {
    auto doc = NewDoc();
    doc->AddDevice({0, 0}, CircuitCode::kVoltageSource);
    HeadlessCircuitView view;
    // The callback edits a device and returns true to accept. Of its changes only the texts reach
    // the document, so the Move inside it must have no effect on the pins.
    ASSERT_TRUE(doc->EditDeviceProperties(
        0,
        [](CCircDevice& d) {
            d.name = "Vin";
            d.value = "230";
            d.third = "90";
            d.Move({500, 500});  // the sheet edits texts only
            return true;
        },
        &view));
    const CCircDevice* d = doc->GetDevice(0);
    EXPECT_EQ(d->name, "Vin");
    EXPECT_EQ(d->value, "230");
    EXPECT_EQ(d->third, "90");
    EXPECT_EQ(d->GetPin(0), (CircuitPoint{0, 0}));
    doc->GetUndoManager().Undo(&view);
    // One undo takes back the three texts together and returns the name that AddDevice had given.
    EXPECT_EQ(doc->GetDevice(0)->name, "V1");
    // The document holds only element 0, so index 5 is refused with false even though the callback
    // would accept.
    EXPECT_FALSE(doc->EditDeviceProperties(
        5, [](CCircDevice&) { return true; }, &view));
}

// Replaces the global label check for the life of the object. The hook captures this, so the
// destructor has to clear it, or a later test would call into a destroyed fixture. The test sets
// code to choose the answer: 0 passes, other values fail.
class DropFixture {
  public:
    DropFixture() {
        GetCircuitDocHooks().checkBlockLabel = [this](const CCircuitDoc&, const std::string& name,
                                                      bool checkModel) {
            checked.push_back(name);
            EXPECT_TRUE(checkModel);
            return code;
        };
    }
    ~DropFixture() { GetCircuitDocHooks().checkBlockLabel = nullptr; }
    int code = 0;
    std::vector<std::string> checked;
};

class ProblemStandIn : public CDocument {};

TEST(CircuitEditing, DroppedLabelsMakeBlocks) {
    DropFixture hooks;
    std::vector<std::string> shown;
    // Answers each message box with OK and keeps its text, so the test runs without a window and
    // can count the messages.
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        shown.push_back(text);
        return kIdOk;
    });
    auto doc = NewDoc();
    HeadlessCircuitView view;
    EXPECT_EQ(doc->DropLabel("Copper", {10, 20}, &view), CCircuitDoc::DropResult::kNoProblem);
    ProblemStandIn problem;
    doc->SetCurrentProblem(&problem);
    hooks.code = 3;
    EXPECT_EQ(doc->DropLabel("Copper", {10, 20}, &view), CCircuitDoc::DropResult::kCheckFails);
    // One message in total, so the earlier drop without a problem showed none; only the failed
    // check did.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(LoadResString(5117)), std::string::npos);
    EXPECT_EQ(doc->CountElements(), 0);
    hooks.code = 0;
    EXPECT_EQ(doc->DropLabel("Copper", {10, 20}, &view), CCircuitDoc::DropResult::kAdded);
    ASSERT_EQ(doc->CountElements(), 1);
    EXPECT_EQ(doc->GetDevice(0)->name, "Copper");
    EXPECT_EQ(doc->GetDevice(0)->code, CircuitCode::kBlock);
    EXPECT_EQ(doc->GetDevice(0)->GetPin(0), (CircuitPoint{10, 20}));
    EXPECT_EQ(doc->GetUndoManager().UndoEntry()->textId, CircuitUndoText::kPlace);
    // Cleared so that the next selection check can only pass if the refused drop itself selects
    // the block that already has this label.
    view.ClearSelection();
    // The point differs from the first drop, so it is the label that counts as existing, not the
    // position.
    EXPECT_EQ(doc->DropLabel("Copper", {100, 20}, &view), CCircuitDoc::DropResult::kExists);
    EXPECT_EQ(view.GetSelection(), (CircuitSelection{0}));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], FormatResString(5103, {"Copper"}));
    EXPECT_EQ(doc->CountElements(), 1);
    EXPECT_EQ(doc->GetBlockLabelStatus(*doc->GetDevice(0)), 0);
    // The status follows the hook's present answer, so a block that passed when dropped can report
    // a failure later.
    hooks.code = 4;
    EXPECT_EQ(doc->GetBlockLabelStatus(*doc->GetDevice(0)), 4);
}

}  // namespace circuit_editing_test
