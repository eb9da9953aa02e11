// Snapshot undo without a window: undo and redo sequences, the modified
// flag against the saved state, menu texts, depths, steps that are
// abandoned, and snapshots freed when no entry names them.

#include "circuit/circuit_undo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "circuit/circuit_doc.h"
#include "platform/document.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "tests/circuit/circuit_test_support.h"
#include "tests/scoped_profile.h"

namespace circuit_undo_test {

using circuit_test::NewDoc;
using circuit_test::PinList;

// A document as opened: unmodified, with its undo manager reading the
// depth from a fresh profile.
struct Fixture {
    // The default of -1000 means that no depth is written, so the manager falls back on its own.
    // The depth has to be in the profile before DeleteContents, since that is when it is read.
    // Clearing the modified flag at the end makes the empty document the saved state.
    explicit Fixture(int depth = -1000) {
        if (depth != -1000)
            AppProfile().WriteProfileInt(LoadResString(550), "CircuitUndoStackDepth", depth);
        doc = NewDoc();
        doc->DeleteContents();  // a fresh undo manager reads the depth
        doc->SetModifiedFlag(false);
    }
    CCircuitDoc& operator*() { return *doc; }
    CCircuitDoc* operator->() { return doc.get(); }
    CircuitUndoManager& undo() { return doc->GetUndoManager(); }
    // Declared before doc so that the profile is in place when the document is made and is still
    // there when the document is destroyed.
    test_support::ScopedProfile profile{"CircuitUndoTest", "Calvex"};
    std::unique_ptr<CCircuitDoc> doc;
    HeadlessCircuitView view;
};

// A failed ASSERT leaves this helper and not the test that called it. A resistor spans 60, so
// calls 100 apart do not touch one another.
void Place(Fixture& f, std::int32_t x) {
    ASSERT_NE(f->PlaceDevice({x, 0}, CircuitCode::kResistor, &f.view), nullptr);
}

TEST(CircuitUndo, PlaceThenUndoLeavesTheDocumentUnmodified) {
    Fixture f;
    Place(f, 0);
    EXPECT_TRUE(f->IsModified());
    EXPECT_EQ(f.view.GetSelection(), (CircuitSelection{0}));
    // The menu text is a format string filled with the name of the step. After the undo the same
    // name moves over to the redo text, in its own format.
    EXPECT_EQ(f.undo().UndoMenuText(), FormatResString(5150, {LoadResString(5119)}));
    f.undo().Undo(&f.view);
    EXPECT_EQ(f->CountElements(), 0);
    EXPECT_FALSE(f->IsModified());
    EXPECT_TRUE(f.view.GetSelection().empty());
    EXPECT_FALSE(f.undo().CanUndo());
    DocumentCommandUI redo;
    f.undo().UpdateRedoCommand(redo);
    EXPECT_TRUE(redo.enabled);
    EXPECT_EQ(redo.text, FormatResString(5151, {LoadResString(5119)}));
    EXPECT_NE(redo.text.find(LoadResString(5119)), std::string::npos);
    DocumentCommandUI undo;
    f.undo().UpdateUndoCommand(undo);
    EXPECT_FALSE(undo.enabled);
}

TEST(CircuitUndo, UndoAndRedoAlternate) {
    Fixture f;
    Place(f, 0);
    const std::vector<std::string> placed = PinList(*f);
    // Several rounds, because a snapshot lost or overwritten while going back and forth would
    // first show on a later pass. The selection has to return with the redo as well.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        f.undo().Undo(&f.view);
        EXPECT_TRUE(PinList(*f).empty());
        EXPECT_FALSE(f->IsModified());
        f.undo().Redo(&f.view);
        EXPECT_EQ(PinList(*f), placed);
        EXPECT_TRUE(f->IsModified());
        EXPECT_EQ(f.view.GetSelection(), (CircuitSelection{0}));
    }
    EXPECT_FALSE(f.undo().CanRedo());
}

TEST(CircuitUndo, RedoEveryUndoneStep) {
    Fixture f;
    Place(f, 0);
    const auto one = PinList(*f);
    Place(f, 100);
    const auto two = PinList(*f);
    f.undo().Undo(&f.view);
    f.undo().Undo(&f.view);
    EXPECT_TRUE(PinList(*f).empty());
    f.undo().Redo(&f.view);
    EXPECT_EQ(PinList(*f), one);
    // An undo between the redos must not shorten the redo list: both steps can still be redone
    // afterwards.
    f.undo().Undo(&f.view);
    EXPECT_TRUE(PinList(*f).empty());
    f.undo().Redo(&f.view);
    f.undo().Redo(&f.view);
    EXPECT_EQ(PinList(*f), two);
    EXPECT_FALSE(f.undo().CanRedo());
    f.undo().Undo(&f.view);
    EXPECT_EQ(PinList(*f), one);
}

TEST(CircuitUndo, ANewStepDropsTheUndoneOnes) {
    Fixture f;
    Place(f, 0);
    Place(f, 100);
    Place(f, 200);
    f.undo().Undo(&f.view);
    f.undo().Undo(&f.view);
    EXPECT_EQ(f.undo().RedoCount(), 2u);
    Place(f, 300);
    EXPECT_FALSE(f.undo().CanRedo());
    EXPECT_EQ(f.undo().RedoCount(), 0u);
    // Of three steps two were undone, which leaves one; the new step makes two.
    EXPECT_EQ(f.undo().UndoCount(), 2u);
    f.undo().Undo(&f.view);
    EXPECT_EQ(PinList(*f), (std::vector<std::string>{"(0,0)-(60,0)"}));
}

// A depth of n keeps n + 1 steps. Depths are clamped to 0 through 100, so 500 acts as 100, and
// since five steps are made all five are kept.
TEST(CircuitUndo, DepthBoundsTheStepsKept) {
    struct Row {
        const char* name;
        int profileDepth;
        int kept;
    } rows[] = {
        {"depth 2 keeps three", 2, 3},
        {"depth 0 keeps one", 0, 1},
        {"depth -2 counts as 0", -2, 1},
        {"depth 500 counts as 100", 500, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f(row.profileDepth);
        EXPECT_EQ(f.undo().GetDepth(), std::clamp(row.profileDepth, 0, 100));
        for (int i = 0; i < 5; ++i) Place(f, 100 * i);
        int undone = 0;
        while (f.undo().CanUndo()) {
            f.undo().Undo(&f.view);
            ++undone;
        }
        EXPECT_EQ(undone, row.kept);
        // Devices placed by steps that fell out of the history stay in the document: with depth 2,
        // three of the five are undone and two remain.
        EXPECT_EQ(f->CountElements(), 5 - row.kept);
        // Snapshots of dropped steps were freed: the kept undo states, the
        // redo states and the present one remain at most.
        EXPECT_LE(f.undo().SnapshotCount(), 2u * static_cast<std::size_t>(row.kept) + 1);
    }
}

TEST(CircuitUndo, SetDepthTrimsAndIsKept) {
    Fixture f;
    for (int i = 0; i < 6; ++i) Place(f, 100 * i);
    f.undo().SetDepth(1);
    EXPECT_EQ(f.undo().UndoCount(), 2u);
    f.undo().SetDepth(-5);
    EXPECT_EQ(f.undo().GetDepth(), 0);
    EXPECT_EQ(f.undo().UndoCount(), 1u);
    // The fallback of 99 would come back if nothing had been stored, so the 0 proves that the
    // clamped depth, not the -5 passed in, was written to the profile.
    EXPECT_EQ(AppProfile().GetProfileInt(LoadResString(550), "CircuitUndoStackDepth", 99), 0);
    f.undo().SetDepth(250);
    EXPECT_EQ(f.undo().GetDepth(), 100);
}

// The flag compares the present state with the saved one, wherever that lies in the history.
// Leaving it in either direction sets the flag and coming back clears it, so an undo can make a
// document modified.
TEST(CircuitUndo, UndoAfterASaveFollowsTheSavedState) {
    Fixture f;
    Place(f, 0);
    f->SetModifiedFlag(false);  // saved here
    Place(f, 100);
    f.undo().Undo(&f.view);
    EXPECT_FALSE(f->IsModified()) << "back at the saved state";
    f.undo().Undo(&f.view);
    EXPECT_TRUE(f->IsModified()) << "before the saved state";
    f.undo().Redo(&f.view);
    EXPECT_FALSE(f->IsModified());
    f.undo().Redo(&f.view);
    EXPECT_TRUE(f->IsModified());
}

TEST(CircuitUndo, AbandonedStepsLeaveTheHistoryAsItWas) {
    Fixture f;
    Place(f, 0);
    Place(f, 100);
    f.undo().Undo(&f.view);  // one redo waiting
    const auto before = PinList(*f);
    const std::size_t snapshots = f.undo().SnapshotCount();

    // Placing refused: Cancel at the question about the device there.
    {
        // The braces end the presenter's life, so its Cancel does not answer questions asked later
        // in the test.
        ScopedMessageBoxPresenter cancel([](const std::string&, unsigned) { return kIdCancel; });
        EXPECT_EQ(f->PlaceDevice({0, 0}, CircuitCode::kCapacitor, &f.view), nullptr);
    }
    // Properties cancelled.
    EXPECT_FALSE(f->EditDeviceProperties(
        0, [](CCircDevice&) { return false; }, &f.view));
    // A damaged payload.
    const std::vector<std::uint8_t> damaged = {1, 2, 3};
    EXPECT_THROW(f->Paste(&damaged, true, {}, &f.view), CArchiveException);
    // A steps made and dropped.
    { CircuitUndoStep dropped(*f, &f.view); }

    EXPECT_EQ(PinList(*f), before);
    // An equal count shows that the abandoned steps left no snapshot behind.
    EXPECT_EQ(f.undo().SnapshotCount(), snapshots);
    // A finished step would have dropped the waiting redo, as ANewStepDropsTheUndoneOnes shows.
    // That it survives is the proof that none of these four attempts entered the history.
    ASSERT_TRUE(f.undo().CanRedo());
    f.undo().Redo(&f.view);
    EXPECT_EQ(PinList(*f), (std::vector<std::string>{"(0,0)-(60,0)", "(100,0)-(160,0)"}));
}

// Placing over the resistor removes it and adds the capacitor in one step, so a single undo takes
// back both. The name is checked as well, because a newly made resistor would have the same pins.
TEST(CircuitUndo, ReplacedDevicesComeBack) {
    Fixture f;
    Place(f, 0);
    ScopedMessageBoxPresenter ok([](const std::string&, unsigned) { return kIdOk; });
    ASSERT_NE(f->PlaceDevice({0, 0}, CircuitCode::kCapacitor, &f.view), nullptr);
    EXPECT_EQ(PinList(*f), (std::vector<std::string>{"(0,0)-(40,0)"}));
    f.undo().Undo(&f.view);
    EXPECT_EQ(PinList(*f), (std::vector<std::string>{"(0,0)-(60,0)"}));
    EXPECT_EQ(f->GetDevice(0)->name, "R1");
}

TEST(CircuitUndo, SnapshotsNoEntryNamesAreFreed) {
    Fixture f;
    for (int i = 0; i < 60; ++i) Place(f, 100 * i);
    // Depth 25: 26 entries, each naming its state; nothing else is kept.
    EXPECT_EQ(f.undo().UndoCount(), 26u);
    EXPECT_EQ(f.undo().SnapshotCount(), 26u);
    f.undo().Undo(&f.view);
    f.undo().Undo(&f.view);
    Place(f, -500);
    // Two undos leave 24 entries and the new step makes 25. The snapshots that served the dropped
    // redos, and the state kept for returning to the present, must be gone, so the counts agree
    // again.
    EXPECT_EQ(f.undo().SnapshotCount(), f.undo().UndoCount());
}

}  // namespace circuit_undo_test
