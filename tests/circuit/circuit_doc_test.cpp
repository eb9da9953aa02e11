// The circuit document without a window: tidying after edits, node
// numbering, extents, names, replacing at a point, label events, the
// command handler and the modification stamp.

#include "circuit/circuit_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/model_doc.h"
#include "platform/message_box.h"
#include "tests/circuit/circuit_test_support.h"

namespace circuit_doc_test {

using circuit_test::NewDoc;
using circuit_test::PinList;
using circuit_test::Wire;

// Exercises the circuit document directly, with a headless view and scripted message boxes in
// place of a user interface. Circuits are described as lists of wires and devices, which Build
// turns into elements in list order, so a part's position in the list is its slot number. The
// tests then edit, number or query the document and compare pins, nodes, names or selections.
// Observers and command handlers that record what reaches them show the order and the content of
// notifications.
struct Placed {
    bool device;
    std::int32_t code;  // devices
    CircuitPoint a, b;  // wire ends; a device's pin 0 is a
    CircuitPoint turn;  // device rotation, (1, 0) none
};

Placed W(CircuitPoint a, CircuitPoint b) { return {false, 0, a, b, {1, 0}}; }
Placed D(std::int32_t code, CircuitPoint pin0, CircuitPoint turn = {1, 0}) {
    return {true, code, pin0, {}, turn};
}

void Build(CCircuitDoc& doc, const std::vector<Placed>& parts) {
    for (const Placed& p : parts) {
        if (!p.device) {
            doc.AddElement(std::make_unique<CCircWire>(Wire(p.a, p.b)));
            continue;
        }
        // The code must be a known one: AddDevice returns null otherwise, and the result is used
        // unchecked.
        CCircDevice* d = doc.AddDevice(p.a, p.code);
        if (!(p.turn == CircuitPoint{1, 0})) {
            const CircuitPoint before = d->GetPin(0);
            d->Rotate(p.turn);
            // Puts pin 0 back where it was before the turn. A resistor at (50, 0) turned by (0, 1)
            // therefore spans (50, 0) to (50, 60).
            d->Move(before - d->GetPin(0));
        }
    }
}

// For comparisons where the slots of the elements do not matter; takes a copy and leaves the
// caller's list as it was.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(CircuitDoc, NormalisationCases) {
    const CircuitPoint up{0, 1};
    struct Row {
        const char* name;
        std::vector<Placed> parts;
        // Sorting orders the elements, not the two ends within one, so direction still counts: of
        // two reversed duplicates the later one, (0,40)-(0,0), must remain.
        std::vector<std::string> pins;  // every element's pins, sorted
    } rows[] = {
        {"collinear wires join", {W({0, 0}, {50, 0}), W({50, 0}, {100, 0})}, {"(0,0)-(100,0)"}},
        {"a device pin keeps them apart",
         {W({0, 0}, {50, 0}), W({50, 0}, {100, 0}), D(1, {50, 0}, up)},
         {"(0,0)-(50,0)", "(50,0)-(100,0)", "(50,0)-(50,60)"}},
        {"a third wire keeps them apart",
         {W({0, 0}, {50, 0}), W({50, 0}, {100, 0}), W({50, 0}, {50, 30})},
         {"(0,0)-(50,0)", "(50,0)-(100,0)", "(50,0)-(50,30)"}},
        {"a corner is not joined",
         {W({0, 0}, {50, 0}), W({50, 0}, {50, 40})},
         {"(0,0)-(50,0)", "(50,0)-(50,40)"}},
        {"a pin splits a wire it lies on",
         {W({30, -20}, {30, 20}), D(1, {30, 0})},
         {"(30,-20)-(30,0)", "(30,0)-(30,20)", "(30,0)-(90,0)"}},
        {"a wire over a resistor goes", {D(1, {0, 0}), W({0, 0}, {60, 0})}, {"(0,0)-(60,0)"}},
        {"reversed duplicate goes", {W({0, 0}, {0, 40}), W({0, 40}, {0, 0})}, {"(0,40)-(0,0)"}},
        {"zero-length wire goes", {W({10, 10}, {10, 10}), D(3, {100, 0})}, {"(100,0)-(140,0)"}},
        {"overlapping wires become one",
         {W({0, 0}, {50, 0}), W({20, 0}, {80, 0})},
         {"(0,0)-(80,0)"}},
        {"a wire end on another wire splits it",
         {W({0, 0}, {100, 0}), W({40, 0}, {40, 50})},
         {"(0,0)-(40,0)", "(40,0)-(100,0)", "(40,0)-(40,50)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewDoc();
        Build(*doc, row.parts);
        HeadlessCircuitView view;
        // Everything is selected first, so each element that tidying deletes has to be taken out
        // of the selection as well.
        for (const auto& e : doc->GetElements()) view.AddToSelection(e->index);
        doc->Normalize(&view);
        EXPECT_EQ(Sorted(PinList(*doc)), Sorted(row.pins));
        // Deleted elements left the selection.
        for (std::int32_t i : view.GetSelection()) EXPECT_NE(doc->GetElement(i), nullptr);
        // A tidy circuit stays as it is.
        const std::vector<std::string> once = PinList(*doc);
        doc->Normalize(&view);
        EXPECT_EQ(PinList(*doc), once);
    }
}

TEST(CircuitDoc, SplitKeepsTheSlotForThePartAfterThePin) {
    auto doc = NewDoc();
    Build(*doc, {W({30, -20}, {30, 20}), D(1, {30, 0})});
    doc->Normalize(nullptr);
    // Unsorted here, because the slots are the point: the wire's slot 0 keeps the part from the
    // pin onward, the resistor stays in slot 1, and the part before the pin is appended as slot 2.
    EXPECT_EQ(PinList(*doc),
              (std::vector<std::string>{"(30,0)-(30,20)", "(30,0)-(90,0)", "(30,-20)-(30,0)"}));
    doc->RebuildNodes();
    // Two wire ends and the resistor's pin 0 meet here. With the three far ends that makes four
    // nodes.
    EXPECT_EQ(doc->NodePinCount({30, 0}), 3);
    EXPECT_EQ(doc->GetNodeCount(), 4);
}

TEST(CircuitDoc, NodesNumberedInOrderOfFirstAppearance) {
    auto doc = NewDoc();
    // Source (0, 0)-(60, 0), wire (60, 0)-(60, 50), resistor back from
    // (60, 50)... and a wire to nowhere.
    Build(*doc, {D(4, {0, 0}), W({60, 0}, {60, 50}), D(1, {0, 50}), W({0, 50}, {0, 0}),
                 W({60, 50}, {90, 50})});
    std::vector<CCircDeviceData> net;
    ASSERT_TRUE(doc->GetNetlist(net));
    ASSERT_EQ(net.size(), 5u);
    // Numbers are given element by element, pin 0 before pin 1: (0, 0) is 0, (60, 0) is 1, (60,
    // 50) is 2, (0, 50) is 3 and (90, 50) is 4. The resistor meets (0, 50) first, hence {3, 2}.
    const std::vector<std::pair<int, int>> nodes = {{0, 1}, {1, 2}, {3, 2}, {3, 0}, {2, 4}};
    for (std::size_t i = 0; i < net.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(net[i].node0, nodes[i].first);
        EXPECT_EQ(net[i].node1, nodes[i].second);
    }
    EXPECT_EQ(net[0].code, 4);
    // Wires have entries of their own, with code 0 and no name; their two ends remain separate
    // nodes.
    EXPECT_EQ(net[1].code, 0);
    EXPECT_EQ(net[1].name, "");
    EXPECT_EQ(doc->GetNodeCount(), 5);
    // Only the dangling wire's far end is free.
    for (const auto& e : doc->GetElements()) {
        SCOPED_TRACE(e->index);
        EXPECT_EQ(e->free0, false);
        EXPECT_EQ(e->free1, e->index == 4);
    }
    EXPECT_EQ(doc->FindNodeAt({60, 50}), 2);
    // The lookup is exact: one unit beside a node finds nothing.
    EXPECT_EQ(doc->FindNodeAt({61, 50}), -1);
    // The netlist from the records agrees with the document's.
    const std::vector<CCircDeviceData> fromRecords = NumberCircuitNodes(doc->GetRecords());
    for (std::size_t i = 0; i < net.size(); ++i) {
        EXPECT_EQ(fromRecords[i].node0, net[i].node0);
        EXPECT_EQ(fromRecords[i].node1, net[i].node1);
    }
}

TEST(CircuitDoc, ExtentIsAtLeast300Square) {
    struct Row {
        const char* name;
        std::vector<Placed> parts;
        FloatRect extent;
    } rows[] = {
        {"empty", {}, {-150, -150, 150, 150}},
        // A wire's bounds are its rectangle widened by 4.
        {"bounds (0, 0, 100, 20)",
         {W({4, 4}, {4, 16}), W({96, 4}, {96, 16})},
         {-100, -140, 200, 160}},
        {"bounds (0, 0, 400, 20)", {W({4, 4}, {4, 16}), W({396, 4}, {396, 16})}, {0, 0, 400, 20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewDoc();
        Build(*doc, row.parts);
        // Small bounds grow to 300 by 300 about their centre: (0, 0, 100, 20) has its centre at
        // (50, 10), giving -100 to 200 and -140 to 160. The sides are not stretched separately:
        // the circuit 400 wide keeps its height of 20.
        EXPECT_EQ(doc->GetExtent(), row.extent);
    }
}

TEST(CircuitDoc, UniqueNamesPerClass) {
    auto doc = NewDoc();
    doc->AddDevice({0, 0}, 3)->name = "C1";
    doc->AddDevice({0, 100}, 3)->name = "C3";
    // Code 6 belongs to the other class of names, so this "C2" does not block "C2" for capacitors.
    // There C1 and C3 are taken and the gap is filled; in the class of code 6 "C1" is still free.
    doc->AddDevice({0, 200}, 6)->name = "C2";
    EXPECT_EQ(doc->MakeUniqueName("C", false), "C2");
    EXPECT_EQ(doc->MakeUniqueName("C", true), "C1");
    EXPECT_EQ(doc->FindDeviceByName("C3", -1, false)->index, 1);
    // The second argument is a slot to leave out, so a device does not clash with its own name; -1
    // leaves out none.
    EXPECT_EQ(doc->FindDeviceByName("C3", 1, false), nullptr);
    EXPECT_EQ(doc->FindDeviceByName("c3", -1, false), nullptr);
    // New devices are numbered on from their kind's prefix.
    EXPECT_EQ(doc->AddDevice({0, 300}, 3)->name, "C2");
    EXPECT_EQ(doc->AddDevice({0, 400}, 1)->name, "R1");
    // An unknown code adds nothing and returns null.
    EXPECT_EQ(doc->AddDevice({0, 400}, 9), nullptr);
}

TEST(CircuitDoc, ReplacingAtAPointAsksPerDevice) {
    struct Row {
        const char* name;
        std::vector<int> answers;
        bool result;
        int asked;
        // Of four elements, two go when both questions get OK. Cancel at the second question
        // leaves four, so nothing may be deleted until the last answer is in.
        std::int32_t left;  // elements left
    } rows[] = {
        {"OK to both", {kIdOk, kIdOk}, true, 2, 2},
        {"Cancel at the first", {kIdCancel}, false, 1, 4},
        {"Cancel at the second", {kIdOk, kIdCancel}, false, 2, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewDoc();
        // Two horizontal devices start at (0, 0), a vertical one has its
        // pin 0 there too, and one lies elsewhere.
        Build(*doc, {D(1, {0, 0}), D(3, {0, 0}), D(1, {0, 0}, {0, 1}), D(2, {100, 0})});
        HeadlessCircuitView view;
        // A selection from before the questions, to see that it comes back after a Cancel.
        view.AddToSelection(3);
        std::size_t asked = 0;
        std::vector<CircuitSelection> shown;
        ScopedMessageBoxPresenter presenter([&](const std::string&, unsigned) {
            shown.push_back(view.GetSelection());
            // A question beyond the scripted answers gets Cancel, so an unexpected one for the
            // vertical device would turn the result false.
            return asked < row.answers.size() ? row.answers[asked++] : kIdCancel;
        });
        EXPECT_EQ(doc->ConfirmReplaceAtPoint({0, 0}, &view), row.result);
        EXPECT_EQ(static_cast<int>(asked), row.asked);
        EXPECT_EQ(doc->CountElements(), row.left);
        // Each question shows its device selected alone.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0], (CircuitSelection{0}));
        if (!row.result) EXPECT_EQ(view.GetSelection(), (CircuitSelection{3}));
    }
}

class LabelRecorder : public Observer<const TypedLabelEvent&> {
  public:
    void Notify(const TypedLabelEvent& e) override {
        names.push_back(e.name);
        kinds.push_back(e.kind);
        flags.push_back(e.flag);
        // Leaves the observer list while that list is being walked, which the document has to
        // survive.
        if (doc && removeSelf) doc->RemoveLabelObserver(this);
    }
    std::vector<std::string> names;
    std::vector<int> kinds, flags;
    CCircuitDoc* doc = nullptr;
    bool removeSelf = false;
};

TEST(CircuitDoc, BlockSelectionTellsLabelObservers) {
    auto doc = NewDoc();
    LabelRecorder first, second;
    second.doc = doc.get();
    second.removeSelf = true;
    doc->AddLabelObserver(&first);
    // Because this one is told first, its removal happens before the other observer's turn; the
    // first must still get both names.
    doc->AddLabelObserver(&second);  // at the head: told first
    doc->NotifyBlockSelected("Copper");
    doc->NotifyBlockSelected(std::string(20, 'x'));
    // A name is cut to 16 bytes, so the twenty characters arrive as sixteen.
    EXPECT_EQ(first.names, (std::vector<std::string>{"Copper", std::string(16, 'x')}));
    EXPECT_EQ(first.kinds, (std::vector<int>{0, 0}));
    EXPECT_EQ(first.flags, (std::vector<int>{1, 1}));
    EXPECT_EQ(second.names, (std::vector<std::string>{"Copper"}));
    // A name is never cut inside a character.
    doc->NotifyBlockSelected(std::string(15, 'a') + "\xC3\xA9");
    // The last character takes two bytes, 16 and 17. A cut after 16 would leave half of it, so the
    // whole character is dropped and 15 remain.
    EXPECT_EQ(first.names.back(), std::string(15, 'a'));
}

class Handler : public CircuitCommandTarget {
  public:
    bool OnCmdMsg(unsigned id, int code, void* extra, void*) override {
        seen.push_back({id, code});
        // Code -1 asks for the command's state and 0 runs it. Clearing the flag shows that the
        // handler works on the caller's own object.
        if (code == -1 && extra) static_cast<DocumentCommandUI*>(extra)->enabled = false;
        return true;
    }
    std::vector<std::pair<unsigned, int>> seen;
};

TEST(CircuitDoc, ProblemCommandsGoToTheHandlerFirst) {
    auto doc = NewDoc();
    Handler handler, other;
    doc->SetCommandHandler(&handler);
    struct Row {
        // The ids sit at the edges of what is passed on: 33103 goes to the handler and 33104 does
        // not, and likewise 32709 and 32710.
        unsigned id;
        bool forwarded;
    } rows[] = {{33100, true}, {33103, true},  {33104, false}, {32700, true},
                {32709, true}, {32710, false}, {57612, true},  {57611, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        handler.seen.clear();
        // With no state object this is the command itself; the second call passes one and must
        // arrive as code -1.
        doc->OnDocumentCommand(row.id, nullptr);
        DocumentCommandUI ui;
        doc->OnDocumentCommand(row.id, &ui);
        EXPECT_EQ(handler.seen.size(), row.forwarded ? 2u : 0u);
        if (row.forwarded) {
            EXPECT_EQ(handler.seen[0].second, 0);
            EXPECT_EQ(handler.seen[1].second, -1);
            EXPECT_FALSE(ui.enabled);
        }
    }
    // Returns the handler set before the call and clears it only if it is the one named. A target
    // that was never installed therefore cannot remove another's.
    EXPECT_EQ(doc->ReleaseCommandHandler(&other), &handler);
    EXPECT_EQ(doc->GetCommandHandler(), &handler);
    EXPECT_EQ(doc->ReleaseCommandHandler(&handler), &handler);
    EXPECT_EQ(doc->GetCommandHandler(), nullptr);
}

TEST(CircuitDoc, ChangesRenewTheStamp) {
    std::int64_t now = 1000;
    // The hook refers to a local variable, so it has to be cleared before the test returns; later
    // documents would otherwise read a variable that is gone.
    GetCircuitDocHooks().currentTime = [&now] { return now; };
    auto doc = NewDoc();
    EXPECT_EQ(doc->GetTimeStamp(), 1000);
    now = 2000;
    doc->SetModifiedFlag(false);
    // Clearing the flag is not a change: the stamp from creation stays, although the clock has
    // moved on.
    EXPECT_EQ(doc->GetTimeStamp(), 1000);
    doc->SetModifiedFlag(true);
    EXPECT_EQ(doc->GetTimeStamp(), 2000);
    now = 3000;
    // Renews the stamp even though the document already counts as modified, and works without a
    // view.
    doc->CircuitChanged(nullptr);
    EXPECT_EQ(doc->GetTimeStamp(), 3000);
    EXPECT_TRUE(doc->IsModified());
    // The extent went to the view parameters.
    EXPECT_EQ(doc->GetViewParameter(0), -150.0f);
    EXPECT_EQ(doc->GetViewParameter(3), 150.0f);
    GetCircuitDocHooks().currentTime = nullptr;
}

}  // namespace circuit_doc_test
