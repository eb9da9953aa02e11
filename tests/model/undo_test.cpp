/*
 * Checks the undo history of a model document by running edits as operations and comparing the
 * state after undo and redo with what was there before. An edit first saves a record's old state
 * into the entry being recorded and then writes; the entry's stamp on the record keeps a second
 * change from saving it again. Undo and redo move the boundary between done entries (count) and
 * all entries (end). The stamp counter and the recording state are static and shared by all
 * documents, so tests that shift the counter rely on the fixture to reset it.
 */
#include "model/undo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/registry/profile.h"
#include "tests/model/undo_fixtures.h"
#include "tests/temp_dir.h"

namespace {

using namespace undo_test;

// Moves a vertex the way the editing kernel does: save, then write.
void MoveVertex(maNode* v, float x, float y) {
    // The copy must be taken before the writes, since it is the only source of the old position on
    // undo. With no operation open the call saves nothing.
    SaveNodeState(v);
    v->x = x;
    v->y = y;
}

maLabel* AddLabelRecord(CModelDocImpl& doc, const char* name) {
    maLabel* l = doc.labels.NewLabel();
    // strncpy fills the rest of the 16 bytes with zeros, so a short name leaves nothing of an
    // earlier text behind.
    std::strncpy(l->name, name, 16);
    return l;
}

class UndoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The counter outlives a document, and the wrap tests push it close to kMaxStamp. Starting
        // from 0 keeps the stamps of one test independent of those before it.
        UndoRecording::SetStampCounterForTesting(0);
        doc = NewModel();
    }

    // One view operation.
    template <class F>
    void Edit(F edit, std::unique_ptr<UndoableOperation> op = Op()) {
        // The view context keeps operations apart, so with recording on each call adds its own
        // history entry. Tests that need merging call InOperation with BatchContext instead.
        InOperation(*doc, ViewContext(), edit, std::move(op));
    }

    std::unique_ptr<CModelDocImpl> doc;
};

// Six operations over vertices, edges, areas, labels and the document
// settings; after each one the snapshot is kept. Undo walks back through
// every snapshot to the first, redo forward to the last, and a mixed walk
// lands on the same snapshots.
TEST_F(UndoTest, ScriptedEditsUndoAndRedoThroughEverySnapshot) {
    // snap[i] is the state after i operations, snap[0] being the fresh model. The text includes
    // pointer values, so equal snapshots also mean that records came back at the same addresses.
    std::vector<std::string> snap{Snapshot(*doc)};
    Triangle t1, t2, t3;
    maLabel* label = nullptr;

    Edit([&] { t1 = AddTriangle(*doc, 0, 0, 1); });
    snap.push_back(Snapshot(*doc));

    Edit([&] {
        MoveVertex(t1.v[0], -0.5f, -0.25f);
        MoveVertex(t1.v[0], -1.0f, -0.5f);  // second change: saved once
        label = AddLabelRecord(*doc, "Iron");
        t1.e[0]->SetLabel(static_cast<int16_t>(doc->labels.IndexOf(label)));
        t1.e[1]->SetRadius(2.0f);
        // meshNodes and flags are written directly below, not through a setter, so the edge is
        // saved by hand first.
        SaveEdgeState(t1.e[1]);
        t1.e[1]->meshNodes.push_back(MeshNodeEntry{0.5f, 0.5f, 0.1f});
        t1.e[1]->flags |= FlagOwnNodes;
        t1.block->SetLabel(0);
    });
    snap.push_back(Snapshot(*doc));

    Edit([&] { t2 = AddTriangle(*doc, 5, 5, 1); });
    snap.push_back(Snapshot(*doc));

    // Freed slots join the free lists, whose order the snapshot prints too. Undo must therefore
    // restore the allocation state of the pools and not just the contents of the records.
    Edit([&] { DeleteTriangle(*doc, t1); });
    snap.push_back(Snapshot(*doc));

    Edit([&] { t3 = AddTriangle(*doc, 10, 0, 2); });  // reuses t1's slots
    snap.push_back(Snapshot(*doc));

    // Besides records this operation changes plain document fields such as meshNodeCount and the
    // selection counts, with no save call before them. The history entry has to carry these
    // settings itself for the snapshots to match.
    Edit([&] {
        doc->labels.DeleteLabel(label);
        t2.block->SetLabel(-1);
        doc->SetViewParameters(FloatRect{-3, -4, 12, 7});
        doc->SetCoordinates(2, 1, true);
        doc->selectedInView = {1, 2, 3};
        doc->selectedInShapes = {4, 0, 1};
        doc->meshNodeCount = 17;
        doc->topologyChanged = false;
    });
    snap.push_back(Snapshot(*doc));
    ASSERT_EQ(doc->history.count, 6);

    // i is the number of operations still in effect after the undo: the first pass takes back the
    // sixth operation and must give snap[5].
    for (int i = 5; i >= 0; --i) {
        SCOPED_TRACE("undo to " + std::to_string(i));
        ASSERT_TRUE(doc->Undo());
        EXPECT_EQ(Snapshot(*doc), snap[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(doc->Undo());
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE("redo to " + std::to_string(i));
        ASSERT_TRUE(doc->Redo());
        EXPECT_EQ(Snapshot(*doc), snap[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(doc->Redo());

    // Undo, redo, undo again: the second undo rebuilds the redo half.
    struct Step {
        bool undo;
        int expected;
    };
    // The walk starts with all six operations done. Each expected value is again the number still
    // in effect, and so the index of the snapshot to match.
    const Step walk[] = {{true, 5},  {true, 4},  {true, 3},  {false, 4}, {true, 3}, {true, 2},
                         {false, 3}, {false, 4}, {false, 5}, {true, 4},  {true, 3}};
    for (const Step& step : walk) {
        SCOPED_TRACE((step.undo ? "undo to " : "redo to ") + std::to_string(step.expected));
        ASSERT_TRUE(step.undo ? doc->Undo() : doc->Redo());
        EXPECT_EQ(Snapshot(*doc), snap[static_cast<std::size_t>(step.expected)]);
    }
}

TEST_F(UndoTest, RecordChangedTwiceIsSavedOnceAndComesBackFromBeforeTheOperation) {
    Triangle t;
    Edit([&] { t = AddTriangle(*doc, 0, 0, 1); });
    Edit([&] {
        MoveVertex(t.v[1], 3, 3);
        MoveVertex(t.v[1], 4, 4);
        MoveVertex(t.v[1], 5, 5);
    });
    // Three moves give one copy, because the first save stamps the vertex and the later two find
    // the stamp of the running operation.
    EXPECT_EQ(doc->history.Newest()->nodesBefore.copies.size(), 1u);
    ASSERT_TRUE(doc->Undo());
    // Vertex 1 of a triangle at (0, 0) with side 1 starts at (1, 0). Neither (3, 3) nor (4, 4),
    // the positions in between, may come back.
    EXPECT_EQ(t.v[1]->x, 1.0f);
    EXPECT_EQ(t.v[1]->y, 0.0f);
}

TEST_F(UndoTest, AllocationOfANewRecordIsNotSavedAgainWhenChanged) {
    maNode* v = nullptr;
    Edit([&] {
        v = doc->nodes.NewNode();  // its slot is saved here
        MoveVertex(v, 2, 2);       // already stamped: not saved again
    });
    EXPECT_EQ(doc->history.Newest()->nodesBefore.copies.size(), 1u);
    ASSERT_TRUE(doc->Undo());
    // The single copy shows the slot as it was before the allocation, so undo frees the vertex
    // again instead of leaving one at (0, 0).
    EXPECT_EQ(doc->nodes.GetCount(), 0);
}

TEST_F(UndoTest, NothingIsRecordedOutsideAnOperation) {
    Triangle t;
    Edit([&] { t = AddTriangle(*doc, 0, 0, 1); });
    MoveVertex(t.v[0], 7, 7);
    // The three copies are the new vertices of the triangle. The move outside the operation added
    // none, and its write simply stands.
    EXPECT_EQ(doc->history.Newest()->nodesBefore.copies.size(), 3u);
    EXPECT_EQ(t.v[0]->x, 7.0f);
}

TEST_F(UndoTest, HistoryRollsOverAtItsDepthAndTheCleanPointMovesDown) {
    maNode* v = nullptr;
    Edit([&] { v = doc->nodes.NewNode(); });
    const std::string afterFirst = Snapshot(*doc);
    Edit([&] { MoveVertex(v, 1, 0); });
    Edit([&] { MoveVertex(v, 2, 0); });
    doc->SetModifiedFlag(false);  // as a save does
    // Steps 4 to 25 add 22 entries to the three already there, which fills the default depth of 25
    // exactly. Nothing has dropped out yet.
    for (int i = 4; i <= 25; ++i) Edit([&] { MoveVertex(v, static_cast<float>(i), 0); });
    EXPECT_EQ(doc->history.count, 25);
    // clean is the number of done entries at the time of the save, here 3.
    EXPECT_EQ(doc->history.clean, 3);
    const int32_t secondStamp = doc->history.Entry(1)->stamp;

    // The 26th operation pushes out the oldest entry and the rest move down one place. The second
    // operation's entry becomes entry 0, and the saved state is now reached with 2 done entries
    // instead of 3.
    Edit([&] { MoveVertex(v, 26, 0); });
    EXPECT_EQ(doc->history.count, 25);
    EXPECT_EQ(doc->history.end, 25);
    EXPECT_EQ(doc->history.clean, 2);
    EXPECT_EQ(doc->history.Entry(0)->stamp, secondStamp);
    EXPECT_EQ(doc->history.Entry(25), nullptr);

    for (int i = 0; i < 25; ++i) ASSERT_TRUE(doc->Undo());
    EXPECT_FALSE(doc->Undo());
    // The first operation fell out: undo stops at the state after it.
    EXPECT_EQ(Snapshot(*doc), afterFirst);
}

TEST_F(UndoTest, DropOldestLosesACleanPointThatFallsOut) {
    maNode* v = nullptr;
    Edit([&] { v = doc->nodes.NewNode(); });
    EXPECT_EQ(doc->history.clean, 0);
    for (int i = 0; i < 25; ++i) Edit([&] { MoveVertex(v, static_cast<float>(i), 1); });
    // The unmodified state was the one before the first operation. Once that entry is gone no
    // number of undos can reach it, and -1 matches no count.
    EXPECT_EQ(doc->history.clean, -1);
    for (int i = 0; i < 25; ++i) doc->Undo();
    // After 25 undos count is 0, the value clean had at the start, but the first operation is
    // still in effect. The document must therefore stay modified.
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(UndoTest, BatchOfDefaultContextOperationsUndoesAsOne) {
    const std::string before = Snapshot(*doc);
    Triangle t;
    InOperation(*doc, BatchContext(), [&] { t = AddTriangle(*doc, 0, 0, 1); });
    for (int i = 0; i < 4; ++i) {
        InOperation(*doc, BatchContext(), [&] { MoveVertex(t.v[0], -static_cast<float>(i), 0); });
    }
    // Five operations share one entry: the first opens the batch and the four moves join it.
    EXPECT_EQ(doc->history.count, 1);
    EXPECT_TRUE(doc->batchOpen);
    auto* batch = dynamic_cast<BatchOperation*>(doc->GetCurrentUndoOperation());
    ASSERT_NE(batch, nullptr);
    EXPECT_NE(batch->Inner(), nullptr);
    const UndoCommandState state = doc->OnUpdateUndo();
    EXPECT_EQ(state.textId, UndoTextId::kUndoFormat);
    // The menu names the batch as a whole, not the operations inside it, which are called Test.
    EXPECT_EQ(state.operationName, ModelResourceText(UndoTextId::kBatch));
    EXPECT_TRUE(state.enabled);

    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(Snapshot(*doc), before);
    // Undo must also close the batch, or the next default-context operation would try to join an
    // entry that is no longer in effect.
    EXPECT_FALSE(doc->batchOpen);
    EXPECT_FALSE(doc->Undo());

    // After the undo a default-context operation opens a new batch, and a
    // view operation closes it.
    InOperation(*doc, BatchContext(), [&] { doc->nodes.NewNode(); });
    InOperation(*doc, ViewContext(), [&] { doc->nodes.NewNode(); });
    InOperation(*doc, BatchContext(), [&] { doc->nodes.NewNode(); });
    EXPECT_EQ(doc->history.count, 3);
}

TEST_F(UndoTest, TransparentOperationUndoesAndRedoesWithTheOneBelow) {
    maNode* v = nullptr;
    Edit([&] { v = doc->nodes.NewNode(); });
    const std::string s1 = Snapshot(*doc);
    Edit([&] { MoveVertex(v, 1, 1); }, Op("Move"));
    Edit([&] { MoveVertex(v, 2, 2); }, Op("Follow-up", true));
    const std::string s3 = Snapshot(*doc);

    // The menu passes over the transparent entry.
    EXPECT_EQ(doc->OnUpdateUndo().operationName, "Move");
    // One call takes back two entries, so count goes from 3 to 1: the transparent one on top and
    // Move below it. Redo later brings both back in one call as well.
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->history.count, 1);
    EXPECT_EQ(Snapshot(*doc), s1);
    EXPECT_EQ(doc->OnUpdateRedo().operationName, "Move");
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(doc->history.count, 3);
    EXPECT_EQ(Snapshot(*doc), s3);
}

TEST_F(UndoTest, NewOperationAfterUndoDropsTheRedoableEntries) {
    maNode* v = nullptr;
    Edit([&] { v = doc->nodes.NewNode(); });
    Edit([&] { MoveVertex(v, 1, 1); });
    ASSERT_TRUE(doc->Undo());
    EXPECT_TRUE(doc->OnUpdateRedo().enabled);
    Edit([&] { MoveVertex(v, 2, 2); });
    // end was 2 before as well, since the new entry takes the place of the undone one. Only the
    // disabled redo below shows that the old entry is gone.
    EXPECT_EQ(doc->history.end, 2);
    const UndoCommandState redo = doc->OnUpdateRedo();
    EXPECT_FALSE(redo.enabled);
    EXPECT_EQ(redo.textId, UndoTextId::kNothingToRedo);
    EXPECT_FALSE(doc->Redo());
}

TEST_F(UndoTest, MenuTextsOfAnEmptyHistory) {
    // Setting up the model in the fixture runs outside any operation, so the history is still
    // empty here.
    const UndoCommandState undo = doc->OnUpdateUndo();
    EXPECT_EQ(undo.textId, UndoTextId::kNothingToUndo);
    EXPECT_FALSE(undo.enabled);
    EXPECT_EQ(doc->OnUpdateRedo().textId, UndoTextId::kNothingToRedo);
}

TEST_F(UndoTest, SavedThenUndoneAndRedoneEndsNotModified) {
    maNode* v = nullptr;
    Edit([&] { v = doc->nodes.NewNode(); });
    Edit([&] { MoveVertex(v, 1, 1); });
    // The save marks the state with two done entries as clean. Undo leaves one, so the document
    // counts as modified; redo returns to two and clears the flag again.
    doc->SetModifiedFlag(false);
    ASSERT_TRUE(doc->Undo());
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->Redo());
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(UndoTest, SetDepthCases) {
    struct Row {
        const char* name;
        int undone;  // of 6 operations
        int depth;
        int count, end;
        int firstStampIndex;  // which operation's entry is entry 0 (0-based)
    };
    // Too many entries are cut from the redoable end first and then from the oldest done ones.
    // With 3 of 6 undone, depth 5 drops one redoable entry: count stays 3 and end becomes 5. With
    // 2 undone, depth 2 drops both redoable entries and the two oldest, so entry 0 is that of
    // operation 2.
    const Row rows[] = {
        {"above everything", 0, 10, 6, 6, 0},
        {"below the done entries keeps the newest", 0, 4, 4, 4, 2},
        {"between done and end drops redoable above", 3, 5, 3, 5, 0},
        {"below done with redoable", 2, 2, 2, 2, 2},
        {"equal to the done entries", 2, 4, 4, 4, 0},
        {"above the largest is clamped", 0, 150, 6, 6, 0},
        {"negative is clamped to off", 0, -3, 0, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row needs a full history again. NewModel also sets the depth to the default, so
        // the depth given to the previous row has no effect.
        doc = NewModel();
        maNode* v = nullptr;
        std::vector<int32_t> stamps;
        for (int i = 0; i < 6; ++i) {
            Edit([&] {
                if (v == nullptr) v = doc->nodes.NewNode();
                MoveVertex(v, static_cast<float>(i), 0);
            });
            // Entries shift when older ones are dropped, so the stamp and not the index tells
            // which operation an entry belongs to.
            stamps.push_back(doc->history.Newest()->stamp);
        }
        for (int i = 0; i < row.undone; ++i) doc->Undo();
        doc->history.SetDepth(row.depth);
        EXPECT_EQ(doc->history.depth, std::clamp(row.depth, 0, 100));
        EXPECT_EQ(doc->history.count, row.count);
        EXPECT_EQ(doc->history.end, row.end);
        // -1 marks the row in which no entry is left to compare.
        if (row.firstStampIndex >= 0) {
            ASSERT_NE(doc->history.Entry(0), nullptr);
            EXPECT_EQ(doc->history.Entry(0)->stamp,
                      stamps[static_cast<std::size_t>(row.firstStampIndex)]);
        }
        // Dropped entries must be gone from their slots, not merely lie beyond end.
        for (int i = row.end; i < UndoHistory::kSlots; ++i) {
            EXPECT_EQ(doc->history.Entry(i), nullptr) << i;
        }
    }
}

TEST_F(UndoTest, DepthZeroSwitchesRecordingOffAndBackOnStartsANewBatch) {
    maNode* v = nullptr;
    InOperation(*doc, BatchContext(), [&] { v = doc->nodes.NewNode(); });
    InOperation(*doc, BatchContext(), [&] { MoveVertex(v, 1, 1); });
    // The batch is still open at this point, and its entry is dropped along with the rest.
    doc->history.SetDepth(0);
    EXPECT_EQ(doc->history.count, 0);
    EXPECT_EQ(doc->history.end, 0);

    InOperation(*doc, BatchContext(), [&] {
        EXPECT_FALSE(UndoRecording::IsRecording());
        MoveVertex(v, 2, 2);
    });
    EXPECT_EQ(doc->history.count, 0);
    EXPECT_FALSE(doc->Undo());
    // With recording off the edit still takes effect; there is just nothing to undo it with.
    EXPECT_EQ(v->x, 2.0f);

    doc->history.SetDepth(5);
    // The entry of the earlier batch no longer exists, so this operation must open a new one. Its
    // undo leads back to x = 2, the value written while recording was off.
    InOperation(*doc, BatchContext(), [&] { MoveVertex(v, 3, 3); });
    EXPECT_EQ(doc->history.count, 1);
    EXPECT_NE(dynamic_cast<BatchOperation*>(doc->GetCurrentUndoOperation()), nullptr);
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(v->x, 2.0f);
}

TEST_F(UndoTest, ResumedRecordingJoinsTheNewestEntryAndDropsRedoable) {
    maNode* v = nullptr;
    Edit([&] { v = doc->nodes.NewNode(); });
    Edit([&] { MoveVertex(v, 1, 1); });
    Edit([&] { MoveVertex(v, 2, 2); });
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->history.end, 3);

    // Two entries are done and one is redoable. Changing the newest done entry would make the
    // redoable one start from a state that no longer exists, so it is dropped and end falls from 3
    // to 2.
    doc->history.ResumeRecording(*doc);
    EXPECT_EQ(doc->history.end, 2);
    EXPECT_TRUE(UndoRecording::IsRecording());
    MoveVertex(v, 9, 9);  // v already carries the second entry's stamp
    ResumedOperation resumed("Save");
    doc->EndRecordingWith(&resumed);
    EXPECT_FALSE(UndoRecording::IsRecording());
    // The resumed move added no copy. The one copy still holds the vertex from before the second
    // operation, so a single undo takes back both that operation and the resumed change.
    EXPECT_EQ(doc->history.Newest()->nodesBefore.copies.size(), 1u);

    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(v->x, 0.0f);  // the state before the second operation
}

// Stamps: an entry recorded before the counter wraps keeps working after
// it, and a record's stamp never matches a later operation by chance.
TEST_F(UndoTest, RenumberingAtTheWrapKeepsResumedRecordingCorrect) {
    maNode* r = nullptr;
    maNode* q = nullptr;
    Edit([&] {
        r = doc->nodes.NewNode();
        q = doc->nodes.NewNode();
    });
    // An operation gets the counter's next value: the first one after this line receives kMaxStamp
    // itself and the second one makes the counter wrap.
    UndoRecording::SetStampCounterForTesting(UndoRecording::kMaxStamp - 1);
    Edit([&] { MoveVertex(r, 1, 1); });  // entry E, the last stamp before the wrap
    EXPECT_EQ(doc->history.Newest()->stamp, UndoRecording::kMaxStamp);
    Edit([&] { MoveVertex(q, 5, 5); });  // entry N: the counter wraps
    EXPECT_LT(doc->history.Newest()->stamp, 10);
    // At the wrap the three live entries are numbered afresh from 1, oldest first.
    for (int i = 0; i < doc->history.end; ++i) {
        EXPECT_EQ(doc->history.Entry(i)->stamp, i + 1);
    }
    ASSERT_TRUE(doc->Undo());  // N undone
    // A save resumes recording into E and changes r again.
    doc->history.ResumeRecording(*doc);
    // The stamp on r must have been renumbered together with that of E. Otherwise r would look
    // unsaved and be copied again at (1, 1), and undoing E could end there instead of at 0.
    MoveVertex(r, 2, 2);
    ResumedOperation resumed("Save");
    doc->EndRecordingWith(&resumed);
    ASSERT_TRUE(doc->Undo());  // E undone
    EXPECT_EQ(r->x, 0.0f);
    EXPECT_EQ(q->x, 0.0f);
}

TEST_F(UndoTest, StaleStampIsNotMistakenForTheCurrentOneAfter65536Operations) {
    // With one entry kept, the many operations below do not pile up, and the entry that once saved
    // r is long gone when r changes again.
    doc->history.SetDepth(1);
    maNode* r = nullptr;
    maNode* other = nullptr;
    Edit([&] {
        r = doc->nodes.NewNode();
        other = doc->nodes.NewNode();
    });
    Edit([&] { MoveVertex(r, 1, 0); });
    const int32_t firstStamp = doc->history.Newest()->stamp;
    // 65535 further operations: the next one's stamp has the same low 16
    // bits as r's stamp under a plain 32-bit counter.
    for (int i = 0; i < 65535; ++i) Edit([&] { MoveVertex(other, static_cast<float>(i & 7), 0); });
    (void)firstStamp;
    // If the stale stamp on r passed for the current one, neither move would save it and undo
    // would leave x at 3. Saved properly, r comes back with x = 1 from before this operation.
    Edit([&] {
        MoveVertex(r, 2, 0);
        MoveVertex(r, 3, 0);
    });
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(r->x, 1.0f);
}

TEST_F(UndoTest, HandedOutStampsStayPositive) {
    // Three operations use up the stamps to kMaxStamp and the other five come after the wrap, so
    // both sides of it are covered.
    UndoRecording::SetStampCounterForTesting(UndoRecording::kMaxStamp - 3);
    std::vector<int32_t> stamps;
    for (int i = 0; i < 8; ++i) {
        Edit([&] { doc->nodes.NewNode(); });
        stamps.push_back(doc->history.Newest()->stamp);
        // The selection form of a stamp (its negation) differs from every
        // stamp and from 0.
        EXPECT_GE(stamps.back(), 1);
        EXPECT_LE(stamps.back(), UndoRecording::kMaxStamp);
    }
    // Every live slot and image holds a stamp of a live entry or 0.
    for (maNode& n : doc->nodes) {
        // All eight entries fit within the depth, and each made one vertex, so a stamp that
        // matches none of them would be left over from before the renumbering.
        bool known = n.undoStamp == 0;
        for (int i = 0; i < doc->history.end; ++i)
            known |= n.undoStamp == doc->history.Entry(i)->stamp;
        EXPECT_TRUE(known) << n.undoStamp;
    }
}

// The depth read from the profile is clamped into 0..100.
TEST(UndoHistoryProfile, DepthFromTheProfileIsClamped) {
    // The profile is redirected to a temporary directory, so the test neither reads nor changes
    // the user's own settings.
    test_support::TempDir root;
    std::optional<std::string> oldRoot;
    // The value is copied into a string because the pointer from getenv may not survive the setenv
    // call that follows.
    if (const char* old = std::getenv("CALVORA_REGISTRY_ROOT")) oldRoot = old;
    ::setenv("CALVORA_REGISTRY_ROOT", root.Path().c_str(), 1);
    AppProfile().SetRegistryKey("CalvoraUndoTest");
    AppProfile().SetApplicationName("Model");
    const std::string section = ModelResourceText(UndoTextId::kProfileSection);
    const std::string entry = ModelResourceText(UndoTextId::kUndoDepthEntry);

    struct Row {
        const char* name;
        // Zero is a valid depth that turns recording off, so a missing entry needs a state of its
        // own: it gives the default of 25, not 0.
        std::optional<int> stored;
        int expected;
    };
    const Row rows[] = {
        {"absent", std::nullopt, 25},
        {"zero", 0, 0},
        {"largest", 100, 100},
        {"above", 101, 100},
        {"far above", 5000, 100},
        {"negative", -1, 0},
        {"inside", 7, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removing the entry first keeps the value of the previous row from showing through in a
        // row that stores nothing.
        AppProfile().DeleteProfileEntry(section, entry);
        if (row.stored) {
            ASSERT_TRUE(AppProfile().WriteProfileInt(section, entry, *row.stored));
        }
        // The constructor reads the depth from the profile, so the history has to be created after
        // the value is stored.
        UndoHistory history;
        EXPECT_EQ(history.depth, row.expected);
    }
    // SetDepth writes the value back.
    {
        UndoHistory history;
        history.SetDepth(42);
    }
    // The fallback of -1 cannot be mistaken for a written depth, since those lie in 0..100.
    EXPECT_EQ(AppProfile().GetProfileInt(section, entry, -1), 42);

    // The profile object and the environment belong to the whole process, so both are put back for
    // the tests that run later.
    AppProfile().SetRegistryKey("");
    AppProfile().SetApplicationName("");
    // A variable that was not set before is removed again, because an empty value would not be the
    // same as none.
    if (oldRoot) {
        ::setenv("CALVORA_REGISTRY_ROOT", oldRoot->c_str(), 1);
    } else {
        ::unsetenv("CALVORA_REGISTRY_ROOT");
    }
}

}  // namespace
