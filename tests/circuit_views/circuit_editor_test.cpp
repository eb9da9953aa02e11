// The circuit editor by mouse and keyboard: placing devices (and the
// question before one replaces another), drawing wires, dragging and
// copying the selection, the band and the click that select, Escape and a
// lost capture that cancel, rotation, deletion, the clipboard, undo and
// redo, all through real events in the editor's window.

#include <gtest/gtest.h>

#include "circuit/circuit_undo.h"
#include "circuit/views/circuit_trackers.h"
#include "platform/win/clipboard.h"
#include "platform/win/menu.h"
#include "tests/circuit_views/circuit_window_fixture.h"

namespace {

using namespace circuit_views_test;
namespace Cmd = CircuitCommand;
using Element = CircuitFileElement;

// A horizontal resistor R1 from (0, 0) to (60, 0).
std::vector<Element> OneResistor() { return {Element::Device(1, "R1", "1", {0, 0})}; }

TEST_F(CircuitWindowTest, PlacingWhereAHorizontalDeviceStartsAsksAndCancelChangesNothing) {
    struct Row {
        const char* name;
        int answer;
        std::int32_t resistors, capacitors;
        std::size_t steps;
    };
    // The accepted row has to be last. The undo after the loop works on the state that row leaves
    // behind.
    const Row rows[] = {
        {"Cancel keeps the resistor and records nothing", kIdCancel, 1, 0, 0},
        {"OK replaces it in one step", kIdOk, 0, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        Load(OneResistor());
        Show();
        // Messages gathered earlier would spoil the count below, so the list is emptied just
        // before the click that should ask.
        boxes.clear();
        answer = row.answer;
        // The commands count device kinds from zero and the device codes from one: offset 2 places
        // a device of code 3, which is what Devices(3) counts below.
        Command(Cmd::kPlaceFirst + 2);  // capacitors
        // A click on the resistor's first pin, left of its body.
        ClickAt({0, 0});
        // An assertion, because the next line reads the first entry and must not run on an empty
        // list.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], LoadResString(CircuitMsg::kReplaceDevice));
        EXPECT_EQ(Devices(1), row.resistors);
        EXPECT_EQ(Devices(3), row.capacitors);
        EXPECT_EQ(Steps(), row.steps);
        // The modified flag has to agree with the undo history: a cancelled question leaves
        // neither a step nor a changed document.
        EXPECT_EQ(doc->IsModified(), row.steps != 0);
    }
    // Undo after the replacement brings the replaced resistor back: the
    // state was taken before the question deleted it.
    Command(Cmd::kUndo);
    // One undo restores both halves of the replacement, which shows that deleting the old device
    // and adding the new one were recorded together.
    EXPECT_EQ(Devices(1), 1);
    EXPECT_EQ(Devices(3), 0);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(CircuitWindowTest, PlacingModeClicksPlaceOnGridPointsExceptOnADeviceBody) {
    // A wire under the click does not stop the placing; a device's body
    // does, and is selected instead.
    Load({Element::Device(1, "R1", "1", {0, 0}), Element::Wire({0, 100}, {200, 100})});
    Show();
    // Offset 1 from the first placing command gives code 2, the inductors counted further down.
    Command(Cmd::kPlaceFirst + 1);  // inductors
    ClickAt({123.4f, 98.2f});
    ASSERT_NE(DeviceNamed("L1"), nullptr);
    // The click at (123.4, 98.2) snaps each coordinate to the nearest multiple of ten: 123.4
    // becomes 120 and 98.2 becomes 100, which is a point on the wire.
    EXPECT_EQ(DeviceNamed("L1")->GetPin(0), (CircuitPoint{120, 100}));
    EXPECT_TRUE(view->IsSelected(DeviceNamed("L1")->index));
    ClickAt({30, 2});
    EXPECT_EQ(Devices(2), 1) << "the click on R1's body placed nothing";
    // The inductor was selected when it was placed, so a count of one also shows that selecting R1
    // dropped it.
    EXPECT_EQ(view->CountSelected(), 1);
    EXPECT_TRUE(view->IsSelected(DeviceNamed("R1")->index));
}

TEST_F(CircuitWindowTest, WireLegsFollowTheFirstMotionAndAnEmptyWireIsNoStep) {
    struct Row {
        const char* name;
        std::vector<FloatPoint> path;
        // The wires expected, as (end, end) pairs in any order; none: no
        // step.
        std::vector<std::pair<CircuitPoint, CircuitPoint>> wires;
    };
    // In both long paths the pointer ends at (100, 0), so the end point cannot tell them apart.
    // Only the direction of the first motion decides whether the corner lies at (50, 0) or at
    // (100, 50).
    const Row rows[] = {
        {"down first: a vertical leg, then a horizontal one",
         {{50, 50}, {50, 40}, {50, 20}, {50, 0}, {80, 0}, {100, 0}},
         {{{50, 50}, {50, 0}}, {{50, 0}, {100, 0}}}},
        {"right first: a horizontal leg, then a vertical one",
         {{50, 50}, {60, 50}, {80, 50}, {100, 50}, {100, 20}, {100, 0}},
         {{{50, 50}, {100, 50}}, {{100, 50}, {100, 0}}}},
        {"away and back to the press point: no wire", {{50, 50}, {50, 20}, {50, 50}}, {}},
        {"pressed and released in place: no wire", {{50, 50}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        // Nothing is loaded after the reset, so the wires found later can only come from the drag.
        Show();
        Command(Cmd::kWireMode);
        Drag(row.path);
        // A corner gives two wires but a single undo step, since one gesture is undone as a whole.
        EXPECT_EQ(Steps(), row.wires.empty() ? 0u : 1u);
        const std::vector<const CCircWire*> wires = Wires();
        // With the number of wires fixed here, finding each expected pair below also rules out
        // extra wires. The loop alone would not notice them.
        ASSERT_EQ(wires.size(), row.wires.size());
        for (const auto& [a, b] : row.wires) {
            // The order of a wire's two ends is not part of the rule being tested, so either
            // orientation counts as a match.
            bool found = false;
            for (const CCircWire* w : wires)
                found = found || (w->p0 == a && w->p1 == b) || (w->p0 == b && w->p1 == a);
            EXPECT_TRUE(found) << a.x << "," << a.y << " - " << b.x << "," << b.y;
        }
    }
}

TEST_F(CircuitWindowTest, DraggingMovesAndControlMidDragCopies) {
    struct Row {
        const char* name;
        // One entry for each motion, so three entries for the four points of the path below. The
        // last one is used again for the release.
        std::vector<UINT> modifiers;  // per motion step
        std::int32_t resistors;
        unsigned undoText;
    };
    // In the second row the drag starts without Control and the key comes down at the second
    // motion. The choice between moving and copying is therefore not fixed when the button is
    // pressed.
    const Row rows[] = {
        {"a plain drag moves", {0, 0, 0}, 1, CircuitUndoText::kMove},
        {"Control pressed on the way copies",
         {0, InputSim::kControl, InputSim::kControl},
         2,
         CircuitUndoText::kCopy},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        Load(OneResistor());
        Show();
        // The resistor is selected first, at a point on its body, so that the press that follows
        // starts a drag of the selection.
        ClickAt({30, 2});
        ASSERT_EQ(view->CountSelected(), 1);
        // From (30, 2) to (70, 82) the pointer travels exactly (40, 80), which is already a whole
        // number of grid steps. The first pin goes from (0, 0) to (40, 80).
        const std::vector<FloatPoint> path = {{30, 2}, {30, 30}, {60, 60}, {70, 82}};
        std::vector<Step> steps;
        for (std::size_t i = 1; i < path.size(); ++i)
            steps.push_back(MoveTo(path[i], row.modifiers[i - 1]));
        // The release carries the modifier of the last motion; letting go of Control here would be
        // a different gesture from the one the row names.
        steps.push_back(ReleaseAt(path.back(), row.modifiers.back()));
        // The path's first point is the press itself, which is why the loop above starts at index
        // 1. The steps then run while the button is down.
        Press(path.front(), std::move(steps));
        EXPECT_EQ(Devices(1), row.resistors);
        // Stops the row before the entry is dereferenced if the drag recorded nothing.
        ASSERT_NE(doc->GetUndoManager().UndoEntry(), nullptr);
        EXPECT_EQ(doc->GetUndoManager().UndoEntry()->textId, row.undoText);
        // The device moved (or its copy lies) by (40, 80) on the grid.
        const CCircDevice* moved = DeviceNamed(row.resistors == 2 ? "R2" : "R1");
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->GetPin(0), (CircuitPoint{40, 80}));
        // After a copy the new device alone is selected, not the one it was copied from.
        EXPECT_EQ(view->CountSelected(), 1);
        EXPECT_TRUE(view->IsSelected(moved->index));
        // A copy must leave the original where it was; without this check a drag that moved both
        // would pass.
        if (row.resistors == 2) EXPECT_EQ(DeviceNamed("R1")->GetPin(0), (CircuitPoint{0, 0}));
    }
}

TEST_F(CircuitWindowTest, EscapeALostCaptureAndASecondButtonLeaveTheCircuitUntouched) {
    struct Row {
        const char* name;
        int mode;
        FloatPoint start;
        Step cancel;  // none: the gesture runs to its end and changes the circuit
    };
    // Declared before the table because two rows capture it by reference. Its window is created
    // and destroyed anew in each pass of the loop.
    CWnd other;
    // The first two rows cancel nothing and must change the circuit. They prove that the gestures
    // used here have an effect, without which the cancelled rows would pass even if dragging did
    // nothing.
    const Row rows[] = {
        {"a drag run to its end moves", CircuitMouseMode::kSelect, {30, 2}, nullptr},
        {"wires drawn to their end are added", CircuitMouseMode::kWires, {100, 100}, nullptr},
        {"Escape while dragging", CircuitMouseMode::kSelect, {30, 2}, Key(VK_ESCAPE)},
        {"Escape while drawing wires", CircuitMouseMode::kWires, {100, 100}, Key(VK_ESCAPE)},
        {"Escape in a selection band", CircuitMouseMode::kSelect, {-50, -50}, Key(VK_ESCAPE)},
        {"the capture taken while dragging",
         CircuitMouseMode::kSelect,
         {30, 2},
         [&other] { other.SetCapture(); }},
        {"the capture taken while drawing wires",
         CircuitMouseMode::kWires,
         {100, 100},
         [&other] { other.SetCapture(); }},
        {"the right button while dragging",
         CircuitMouseMode::kSelect,
         {30, 2},
         [this] {
             // A full click of the other button, press and release, while the first one is still
             // held down.
             InputSim::MouseDown(view, At(80, 80), true);
             InputSim::MouseUp(view, At(80, 80), true);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        Load(OneResistor());
        Show();
        // The window has to exist before it can take the capture from the view. It has no parent,
        // so it is independent of the view's window.
        ASSERT_TRUE(other.CreateEx(0, kCustomWindowClass, "Other", WS_OVERLAPPED,
                                   CRect(600, 0, 700, 100), nullptr, 0));
        if (row.mode == CircuitMouseMode::kWires) Command(Cmd::kWireMode);
        // A start at x = 30 marks the rows that drag the resistor. It must be selected before the
        // snapshots are taken, or the selection compared at the end would differ for a reason
        // other than the gesture.
        if (row.start.x == 30) ClickAt(row.start);
        // Taken after the set-up and before the press, so the comparison below covers the gesture
        // alone.
        const std::vector<CircuitFileElement> before = Records(*doc);
        const std::size_t stepsBefore = Steps();
        const CircuitSelection selection = view->GetSelection();
        // Two motions come before the cancelling step, so the gesture is well under way when it is
        // broken off.
        std::vector<Step> steps = {MoveTo({row.start.x + 20, row.start.y + 40}),
                                   MoveTo({row.start.x + 40, row.start.y + 80})};
        if (row.cancel) steps.push_back(row.cancel);
        // The motion and release after the cancelling step are there on purpose: they must not
        // revive the gesture or commit what it had shown so far.
        steps.push_back(MoveTo({row.start.x + 60, row.start.y + 90}));
        steps.push_back(ReleaseAt({row.start.x + 60, row.start.y + 90}));
        Press(row.start, std::move(steps));
        // In the rows that steal the capture the other window still holds it. It is released here
        // so that the next row's mouse input is not sent to the wrong window.
        if (CWnd::GetCapture() != nullptr) CWnd::ReleaseCapture();
        const bool cancelled = static_cast<bool>(row.cancel);
        // Equality of the records is compared with the flag, so a row without a cancelling step
        // fails if the circuit stayed the same.
        EXPECT_EQ(SameRecords(Records(*doc), before), cancelled);
        EXPECT_EQ(Steps(), stepsBefore + (cancelled ? 0u : 1u));
        if (cancelled) EXPECT_EQ(view->GetSelection(), selection);
        // Holds for every row: neither a finished nor a cancelled gesture may leave its tracker
        // behind.
        EXPECT_EQ(view->GetActiveTracker(), nullptr);
        other.DestroyWindow();
    }
}

TEST_F(CircuitWindowTest, APointerBeyondTheEdgeScrollsTheViewWhileAWireIsDrawn) {
    Show();
    Command(Cmd::kWireMode);
    const FloatRect before = view->GetVisibleWorldRect();
    CRect client;
    view->GetClientRect(&client);
    // Below the window, straight down from the press: the timer's tick
    // scrolls a line down, and the wire's end follows the pointer there.
    const CPoint press = At(50, 50);
    // The same x as the press keeps the motion vertical. Thirty pixels past the client area's
    // lower edge puts the pointer outside the window, where the view has to scroll to follow it.
    const CPoint below(press.x, client.bottom + 30);
    // Measured inside the gesture, right after the tick, so that nothing that happens at the
    // release can add to it.
    float scrolled = 0.0f;
    // The first motion, from y = 50 to 30, sets the direction of the first leg. As the pointer
    // never leaves x = 50, a single vertical wire is expected.
    Press({50, 50}, {MoveTo({50, 30}), [&] { InputSim::MouseMove(view, below, true); },
                     [&] {
                         // The timer message is sent directly, so the test neither waits for real
                         // time nor depends on how many ticks arrive.
                         view->SendMessage(WM_TIMER, kCircuitTrackerTimer);
                         // World y grows upwards, so moving the view down lowers its y0.
                         // Subtracting the new value from the old one gives a positive distance.
                         scrolled = before.y0 - view->GetVisibleWorldRect().y0;
                     },
                     [&] { InputSim::MouseUp(view, below); }});
    EXPECT_GT(scrolled, 0.0f) << "the view moved down";
    const std::vector<const CCircWire*> wires = Wires();
    ASSERT_EQ(wires.size(), 1u);
    // The wire may be stored with either end first, so the lower one is picked by its y.
    const CircuitPoint low = wires[0]->p0.y < wires[0]->p1.y ? wires[0]->p0 : wires[0]->p1;
    EXPECT_EQ(low.x, 50);
    EXPECT_LT(static_cast<float>(low.y), before.y0) << "the end lies below what showed before";
}

TEST_F(CircuitWindowTest, ClicksAndBandsSelect) {
    // R1 (0,0)-(60,0) and a wire (0,60)-(60,60).
    Load({Element::Device(1, "R1", "1", {0, 0}), Element::Wire({0, 60}, {60, 60})});
    Show();
    // The indices stay valid for the whole test, since the rows below change the selection and not
    // the circuit.
    const std::int32_t r1 = DeviceNamed("R1")->index;
    const std::int32_t wire = Wires()[0]->index;
    struct Row {
        const char* name;
        Step act;
        CircuitSelection expected;
    };
    // A sequence, not a set of separate cases: each row starts from the selection the previous one
    // left. Control-click adds the wire to the resistor chosen in the first row, and a later
    // Control-click empties a selection that holds the resistor alone. Rows cannot be moved or
    // dropped singly.
    const Row rows[] = {
        {"a click selects",
         [&] {
             ClickAt({30, 2});
         },
         {r1}},
        {"Control-click adds",
         [&] {
             ClickAt({30, 60}, InputSim::kControl);
         },
         {r1, wire}},
        {"a click on a selected element keeps it alone",
         [&] {
             ClickAt({30, 2});
         },
         {r1}},
        {"Control-click on it deselects",
         [&] {
             ClickAt({30, 2}, InputSim::kControl);
         },
         {}},
        {"a band over one end of the wire takes nothing",
         [&] {
             // This band spans x from -20 to 30 and y from 40 to 80. It holds the wire's end at
             // (0, 60) but not the one at (60, 60).
             Drag({{-20, 40}, {10, 50}, {30, 80}});
         },
         {}},
        {"a band around the wire alone",
         [&] {
             // From (-10, 50) to (70, 70) both ends of the wire are inside, while the resistor's
             // pins at y = 0 are below the band.
             Drag({{-10, 50}, {30, 60}, {70, 70}});
         },
         {wire}},
        {"a band around everything",
         [&] {
             Drag({{-20, -20}, {40, 40}, {80, 80}});
         },
         {r1, wire}},
        {"a click on nothing empties the selection",
         [&] {
             ClickAt({150, 150});
         },
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.act();
        EXPECT_EQ(view->GetSelection(), row.expected);
    }
}

TEST_F(CircuitWindowTest, RotateNeedsADeviceAndDeleteAndUndoRedoFollowTheSelection) {
    Load({Element::Device(1, "R1", "1", {0, 0}), Element::Wire({0, 60}, {60, 60})});
    Show();
    struct Row {
        const char* name;
        FloatPoint click;
        bool rotate;
    };
    // The resistor comes second because its row leaves it selected for the rotation that follows
    // the loop.
    const Row rows[] = {{"a wire alone", {30, 60}, false}, {"a resistor", {30, 2}, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClickAt(row.click);
        for (UINT id : {Cmd::kRotateLeft, Cmd::kRotateHalf, Cmd::kRotateRight})
            EXPECT_EQ(State(id).m_bEnabled, row.rotate) << id;
        // Deleting needs just a selection, so it is enabled for the wire too, unlike the
        // rotations.
        EXPECT_TRUE(State(Cmd::kDelete).m_bEnabled);
    }
    // A quarter turn about the centre (30, 0): the pins go to (30, -30) and
    // (30, 30).
    Command(Cmd::kRotateLeft);
    // Seen from the centre, the first pin lies at (-30, 0). A left turn takes (x, y) to (-y, x),
    // which gives (0, -30), and adding the centre gives (30, -30). The second pin goes from (30,
    // 0) to (0, 30) in the same way.
    EXPECT_EQ(DeviceNamed("R1")->GetPin(0), (CircuitPoint{30, -30}));
    EXPECT_EQ(DeviceNamed("R1")->GetPin(1), (CircuitPoint{30, 30}));
    const CCmdUI undo = State(Cmd::kUndo);
    EXPECT_TRUE(undo.m_bEnabled);
    // The menu text names the step that would be undone, so it is built from the format and the
    // name of the rotation.
    EXPECT_EQ(undo.m_strText, FormatResString(CircuitUndoText::kUndoFormat,
                                              {LoadResString(CircuitUndoText::kRotate)}));
    Command(Cmd::kDelete);
    EXPECT_EQ(Devices(1), 0);
    EXPECT_EQ(view->CountSelected(), 0);
    // The command has to go off along with the selection that the deletion emptied.
    EXPECT_FALSE(State(Cmd::kDelete).m_bEnabled);
    Command(Cmd::kUndo);
    ASSERT_EQ(Devices(1), 1);
    EXPECT_TRUE(view->IsSelected(DeviceNamed("R1")->index)) << "the selection comes back";
    Command(Cmd::kUndo);
    EXPECT_EQ(DeviceNamed("R1")->GetPin(0), (CircuitPoint{0, 0}));
    // Both steps are undone by now, so the document matches what was loaded and no longer counts
    // as modified.
    EXPECT_FALSE(doc->IsModified());
    // Steps come back in their first order: this one repeats the rotation, and the deletion is
    // then next in line, as the menu text below shows.
    Command(Cmd::kRedo);
    EXPECT_EQ(DeviceNamed("R1")->GetPin(0), (CircuitPoint{30, -30}));
    EXPECT_EQ(
        State(Cmd::kRedo).m_strText,
        FormatResString(CircuitUndoText::kRedoFormat, {LoadResString(CircuitUndoText::kDelete)}));
}

TEST_F(CircuitWindowTest, PasteGoesRightOfTheCircuitOrToTheRightClick) {
    // The payload: a capacitor whose first pin is its reference point.
    CCircuitDoc source;
    // The document is a local variable, so it must not delete itself.
    source.m_bAutoDelete = false;
    source.SetRecords({Element::Device(3, "C1", "2", {500, 500})});
    // This view stands in for a selection by hand: index 0 is the capacitor, the source document's
    // one record.
    HeadlessCircuitView picked;
    picked.AddToSelection(0);
    const std::vector<std::uint8_t> payload = source.CopyToPayload(picked.GetSelection());
    ASSERT_FALSE(payload.empty());
    struct Row {
        const char* name;
        std::vector<Element> circuit;
        bool here;
        FloatPoint click;
        CircuitPoint landed;
    };
    // Beside a circuit the pasted reference point lands 50 units right of the rightmost pin and at
    // its height: (200, 40) gives (250, 40). At the right click each coordinate is rounded to the
    // grid instead, so 33.4 becomes 30 and -7.9 becomes -10.
    const Row rows[] = {
        {"beside the rightmost pin (200, 40)",
         {Element::Wire({100, 40}, {200, 40}), Element::Wire({150, 0}, {150, 40})},
         false,
         {},
         {250, 40}},
        {"into an empty circuit", {}, false, {}, {0, 0}},
        {"here, at a right click on (33.4, -7.9)", {}, true, {33.4f, -7.9f}, {30, -10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        Load(row.circuit);
        // Ten pixels a unit, so a pixel holds the right click's point to a
        // twentieth of a unit.
        Show({-20.0f, -30.0f, 60.0f, 50.0f}, 840);
        {
            // The data is placed on the clipboard afresh for each row, under the format the
            // document itself registers, so the paste commands find it.
            COleDataSource clip;
            clip.CacheGlobalData(doc->GetClipboardFormat(), payload);
            ASSERT_TRUE(clip.SetClipboard());
        }
        if (row.here) {
            // Posted before the click because the context menu runs a message loop of its own. The
            // task is picked up in that loop and chooses the item; posted afterwards, it would
            // come too late to close the menu.
            WinApp::PostTask([] { MenuInput::ClickItem(Cmd::kPasteHere); });
            InputSim::Click(view, At(row.click), true);
            WinApp::PumpUntilIdle();
            // With a tenth of a unit to a pixel, rounding costs at most 0.05, and the remaining
            // 0.01 is slack for float arithmetic.
            EXPECT_NEAR(view->GetContextPoint().x, row.click.x, 0.06f);
            EXPECT_NEAR(view->GetContextPoint().y, row.click.y, 0.06f);
        } else {
            Command(Cmd::kPaste);
        }
        // None of the circuits has a capacitor, so the name C1 is free and the pasted device can
        // be found by it.
        const CCircDevice* pasted = DeviceNamed("C1");
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->GetPin(0), row.landed);
        EXPECT_TRUE(view->IsSelected(pasted->index));
        EXPECT_EQ(view->CountSelected(), 1);
        EXPECT_EQ(doc->GetUndoManager().UndoEntry()->textId, CircuitUndoText::kPaste);
    }
}

TEST_F(CircuitWindowTest, CopyCutAndAPayloadThatDoesNotRead) {
    Load(OneResistor());
    Show();
    // Nothing selected: the picture only, and paste stays off.
    {
        // Plain text replaces whatever the clipboard held, so a circuit left there by an earlier
        // test cannot enable the paste commands.
        COleDataSource empty;
        empty.CacheGlobalData(CF_TEXT, {'x', 0});
        ASSERT_TRUE(empty.SetClipboard());
    }
    Command(Cmd::kCopy);
    EXPECT_TRUE(IsClipboardFormatAvailable(ClipboardFormatPng()));
    EXPECT_FALSE(IsClipboardFormatAvailable(doc->GetClipboardFormat()));
    // There is a picture on the clipboard but no circuit, and a picture cannot be pasted into the
    // editor.
    EXPECT_FALSE(State(Cmd::kPaste).m_bEnabled);
    EXPECT_FALSE(State(Cmd::kPasteHere).m_bEnabled);
    // Selected: the circuit with the picture.
    ClickAt({30, 2});
    Command(Cmd::kCopy);
    EXPECT_TRUE(IsClipboardFormatAvailable(doc->GetClipboardFormat()));
    EXPECT_TRUE(IsClipboardFormatAvailable(ClipboardFormatPng()));
    EXPECT_TRUE(State(Cmd::kPaste).m_bEnabled);
    // Cut: the circuit only, and the resistor goes in one step.
    Command(Cmd::kCut);
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(IsClipboardFormatAvailable(doc->GetClipboardFormat()));
    // The copy above had put a picture there. Its absence shows that the cut replaced the whole
    // clipboard content instead of adding to it.
    EXPECT_FALSE(IsClipboardFormatAvailable(ClipboardFormatPng()));
    EXPECT_EQ(doc->GetUndoManager().UndoEntry()->textId, CircuitUndoText::kCut);
    Command(Cmd::kPaste);
    // Besides bringing the resistor back, the paste leaves it selected, and the payload for the
    // next part is made from that selection.
    EXPECT_EQ(Devices(1), 1);
    // A payload cut short is refused whole: a message, nothing pasted, no
    // step.
    std::vector<std::uint8_t> broken = doc->CopyToPayload(view->GetSelection());
    // Taking bytes off the end leaves a believable beginning, so a reader that pasted as it went
    // along would have changed the circuit before it noticed.
    broken.resize(broken.size() - 3);
    {
        COleDataSource clip;
        clip.CacheGlobalData(doc->GetClipboardFormat(), broken);
        ASSERT_TRUE(clip.SetClipboard());
    }
    // The history already holds the cut and the paste, so the steps are compared with a count
    // taken now, not with zero.
    const std::vector<CircuitFileElement> before = Records(*doc);
    const std::size_t steps = Steps();
    boxes.clear();
    Command(Cmd::kPaste);
    // One message for the refusal; the list was cleared just before the command.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(SameRecords(Records(*doc), before));
    EXPECT_EQ(Steps(), steps);
}

TEST_F(CircuitWindowTest, ModesFollowTheirCommandsAndShowTheirCursors) {
    Load({Element::Device(1, "R1", "1", {0, 0}), Element::Wire({0, 60}, {60, 60})});
    Show();
    struct Row {
        const char* name;
        UINT command;
        FloatPoint pointer;
        int cursor;
        // Differs from the cursor's rule: over an element the cursor changes to the moving one
        // while the mark stays with the mode.
        UINT checked;  // the command whose radio mark shows
    };
    // The zoom row must directly follow the wire rows, because the check after Escape expects to
    // return to wire mode.
    const Row rows[] = {
        {"select over nothing", Cmd::kSelectMode, {150, 150}, IDC_ARROW, Cmd::kSelectMode},
        {"select over a wire's end", Cmd::kSelectMode, {60, 60}, IDC_SIZENWSE, Cmd::kSelectMode},
        {"select over an element", Cmd::kSelectMode, {30, 2}, IDC_SIZEALL, Cmd::kSelectMode},
        {"resistors over nothing", Cmd::kPlaceFirst, {150, 150}, 1135, Cmd::kPlaceFirst},
        {"current sources", Cmd::kPlaceFirst + 4, {150, 150}, 1139, Cmd::kPlaceFirst + 4},
        {"blocks", Cmd::kPlaceLast, {150, 150}, 1015, Cmd::kPlaceLast},
        {"placing over a device's body", Cmd::kPlaceFirst, {30, 2}, IDC_SIZEALL, Cmd::kPlaceFirst},
        {"wires over nothing", Cmd::kWireMode, {150, 150}, 1131, Cmd::kWireMode},
        {"wires over a device's body", Cmd::kWireMode, {30, 2}, IDC_SIZEALL, Cmd::kWireMode},
        {"zoom", ViewCommand::kZoom, {150, 150}, kCircuitZoomCursor, ViewCommand::kZoom},
    };
    const UINT radios[] = {Cmd::kSelectMode, Cmd::kPlaceFirst, Cmd::kPlaceFirst + 4,
                           Cmd::kPlaceLast,  Cmd::kWireMode,   ViewCommand::kZoom};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Command(row.command);
        // The cursor is chosen by what lies under the pointer, so it is read after a real motion
        // and not straight after the command.
        InputSim::MouseMove(view, At(row.pointer));
        WinApp::PumpUntilIdle();
        EXPECT_EQ(view->GetWindowCursor(), row.cursor);
        // Each listed command is tested, not just the expected one, so a mark left over from the
        // previous mode is noticed as well.
        for (UINT id : radios) EXPECT_EQ(State(id).m_nCheck, id == row.checked ? 1 : 0) << id;
        // There is nothing to go back from in select mode, so the command is off there and on in
        // each of the other modes.
        EXPECT_EQ(State(Cmd::kBackToSelect).m_bEnabled, row.command != Cmd::kSelectMode);
        // Zoom mode ends with Escape, back in the mode it interrupted.
        if (row.command == ViewCommand::kZoom) {
            InputSim::PressKey(view, VK_ESCAPE);
            EXPECT_EQ(view->GetMouseMode(), CircuitMouseMode::kWires);
        }
    }
    // Zoom mode has ended in wire mode, so this command has a mode to leave.
    Command(Cmd::kBackToSelect);
    EXPECT_EQ(view->GetMouseMode(), CircuitMouseMode::kSelect);
}

}  // namespace
