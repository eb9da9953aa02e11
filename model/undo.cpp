/*
 * Keeps a bounded list of undo entries and fills the newest one while a document records. An
 * operation brackets the recording; in between, the Save...State hooks store a record in the
 * newest entry and stamp it, so that a record already stamped for this entry is skipped. The hooks
 * share one program-wide recording document and current stamp. In the history, slots below count
 * hold the done entries and slots from count up to end the undone ones, which the next Push
 * discards.
 */
#include "model/undo.h"

#include <algorithm>
#include <map>
#include <vector>

#include "model/attributes.h"
#include "model/kernel_grid.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/model_state.h"
#include "platform/registry/profile.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

// ---------------------------------------------------------------------------
// Operations

void UndoableOperation::SetInner(std::unique_ptr<UndoableOperation>) {}

void UndoableOperation::BeginRecording(ModelState& entry) { UndoRecording::Start(entry.document); }

void UndoableOperation::EndRecording(ModelState&) { UndoRecording::Stop(); }

void UndoableOperation::Undo(ModelState& entry) {
    UndoRecording::Start(entry.document);
    entry.Undo();
    UndoRecording::Stop();
}

void UndoableOperation::Redo(ModelState& entry) {
    UndoRecording::Start(entry.document);
    entry.Redo();
    UndoRecording::Stop();
}

void UndoableOperation::ToggleArea(maArea*) {}
void UndoableOperation::ToggleEdge(maEdge*) {}
void UndoableOperation::ToggleNode(maNode*) {}

BatchOperation::~BatchOperation() = default;

std::string BatchOperation::GetName() const { return ModelResourceText(UndoTextId::kBatch); }

// Takes ownership; an inner operation set earlier is destroyed.
void BatchOperation::SetInner(std::unique_ptr<UndoableOperation> op) { inner = std::move(op); }

// A batch made by BeginOperation always has an inner operation; the base's
// behaviour stands in for a batch that has none yet.
void BatchOperation::BeginRecording(ModelState& entry) {
    if (inner) {
        inner->BeginRecording(entry);
    } else {
        UndoableOperation::BeginRecording(entry);
    }
}

void BatchOperation::EndRecording(ModelState& entry) {
    if (inner) {
        inner->EndRecording(entry);
    } else {
        UndoableOperation::EndRecording(entry);
    }
}

void BatchOperation::Undo(ModelState& entry) {
    if (inner) {
        inner->Undo(entry);
    } else {
        UndoableOperation::Undo(entry);
    }
}

void BatchOperation::Redo(ModelState& entry) {
    if (inner) {
        inner->Redo(entry);
    } else {
        UndoableOperation::Redo(entry);
    }
}

void BatchOperation::Idle() {
    if (inner) inner->Idle();
}

void BatchOperation::ToggleArea(maArea* area) {
    if (inner) inner->ToggleArea(area);
}

void BatchOperation::ToggleEdge(maEdge* edge) {
    if (inner) inner->ToggleEdge(edge);
}

void BatchOperation::ToggleNode(maNode* node) {
    if (inner) inner->ToggleNode(node);
}

std::string StandardOperation::GetName() const { return ModelResourceText(nameId); }

// The closing work runs before the base class stops the recording, so record changes it causes
// still reach the hooks while they can save into this entry.
void StandardOperation::EndRecording(ModelState& entry) {
    CModelDocImpl& doc = *entry.document;
    switch (work) {
        case EndOfRecording::None:
            break;
        case EndOfRecording::ApplyUpdates:
            if (!doc.IsUpdateDeferred()) doc.ApplyPendingUpdates(false);
            break;
        case EndOfRecording::FitExtentAndApplyUpdates: {
            FloatRect extent;
            doc.GetExtent(&extent, 0);
            doc.SetViewParameters(extent);
            if (!doc.IsUpdateDeferred()) doc.ApplyPendingUpdates(false);
            // The marks are cleared even when the updates were deferred.
            doc.ClearNodeMarks();
            doc.ClearEdgeMarks();
            doc.ClearAreaMarks();
            break;
        }
    }
    UndoableOperation::EndRecording(entry);
}

// ---------------------------------------------------------------------------
// History

UndoHistory::UndoHistory() { LoadDepth(); }

UndoHistory::~UndoHistory() { DeleteAll(); }

namespace {

int ClampDepth(int value) { return std::clamp(value, 0, UndoHistory::kSlots); }

}  // namespace

// The stored number is clamped to 0..kSlots, so an edited profile cannot make the depth exceed the
// entry array.
void UndoHistory::LoadDepth() {
    depth = ClampDepth(AppProfile().GetProfileInt(ModelResourceText(UndoTextId::kProfileSection),
                                                  ModelResourceText(UndoTextId::kUndoDepthEntry),
                                                  kDefaultDepth));
}

void UndoHistory::SaveDepth() const {
    AppProfile().WriteProfileInt(ModelResourceText(UndoTextId::kProfileSection),
                                 ModelResourceText(UndoTextId::kUndoDepthEntry), depth);
}

// Shrinking gives up undone entries before done ones. With count 5 and end 8, a depth of 6 drops
// only slots 6 and 7; a depth of 3 drops all three undone entries and then the two oldest done
// ones, leaving count and end at 3.
void UndoHistory::SetDepth(int newDepth) {
    const int a = ClampDepth(newDepth);
    if (a < end) {
        if (a < count) {
            TruncateFrom(count);
            DropOldest(count - a);
        } else {
            TruncateFrom(a);
        }
        end = a;
    }
    depth = a;
    SaveDepth();
}

void UndoHistory::Push(std::unique_ptr<ModelState> entry) {
    if (depth <= 0) return;  // undo is off: the entry is dropped
    TruncateFrom(count);
    // Makes room for exactly one entry: at depth 3 and count 3 the oldest goes, the rest move down
    // and the new entry lands in slot 2.
    if (count >= depth) DropOldest(count - depth + 1);
    if (count < 0 || count >= kSlots) return;  // depth 0: nothing is kept
    entries[static_cast<std::size_t>(count)] = std::move(entry);
    ++count;
    end = count;
}

// Deletes the entries from i on but leaves count alone, so i must not be below count; DropNewest
// lowers count first for this reason.
void UndoHistory::TruncateFrom(int i) {
    if (i < 0) i = 0;
    for (int k = i; k < end && k < kSlots; ++k) entries[static_cast<std::size_t>(k)].reset();
    if (i < end) end = i;
    // The clean position is a number of done entries. Position 4 survives a cut at 4, since the
    // four entries before it remain, but a cut at 3 makes it unreachable, which -1 records.
    if (i < clean) clean = -1;
}

void UndoHistory::DropNewest() {
    if (count <= 0) return;
    --count;
    TruncateFrom(count);
}

// Only slots below count are moved down and end is set to count, so callers discard the undone
// entries first, as Push and SetDepth do.
void UndoHistory::DropOldest(int n) {
    if (n <= 0) return;
    n = std::min(n, count);
    for (int k = 0; k < n; ++k) entries[static_cast<std::size_t>(k)].reset();
    for (int k = n; k < count; ++k) {
        entries[static_cast<std::size_t>(k - n)] = std::move(entries[static_cast<std::size_t>(k)]);
    }
    count -= n;
    end = count;
    // The clean position moves with the entries: dropping two turns 2 into 0, while 1 becomes -1
    // because that state can no longer be reached by undoing.
    clean -= n;
    if (clean < 0) clean = -1;
}

void UndoHistory::DeleteAll() {
    for (auto& entry : entries) entry.reset();
    count = 0;
    clean = 0;
    end = 0;
}

// Reopens the newest done entry for more changes; without one nothing happens. The undone entries
// go, since they would no longer fit the changed model. Restoring the entry's own stamp keeps
// records it already holds from being saved again in their later state.
void UndoHistory::ResumeRecording(CModelDocImpl& document) {
    ModelState* e = Newest();
    if (e == nullptr) return;
    if (const auto& wait = GetModelHooks().waitCursor) wait(true);
    TruncateFrom(count);
    UndoRecording::SetStamp(*e);
    document.recording = true;
    e->operation->BeginRecording(*e);
}

// The history keeps ownership. The index is checked against the array and not against count, so
// undone entries can be fetched too; an empty slot gives null.
ModelState* UndoHistory::Entry(int i) const {
    if (i < 0 || i >= kSlots) return nullptr;
    return entries[static_cast<std::size_t>(i)].get();
}

// ---------------------------------------------------------------------------
// Recording values

CModelDocImpl* UndoRecording::recordingDocument = nullptr;
int32_t UndoRecording::currentStamp = 0;
// The last stamp handed out, shared by all documents; the first one is 1, which leaves 0 for
// records without a stamp.
int32_t UndoRecording::stampCounter = 0;

namespace {

std::vector<CModelDocImpl*>& OpenDocuments() {
    static std::vector<CModelDocImpl*> documents;
    return documents;
}

}  // namespace

bool UndoRecording::IsRecording() {
    return recordingDocument != nullptr && recordingDocument->recording;
}

void UndoRecording::SetStamp(const ModelState& entry) { currentStamp = entry.stamp; }

int32_t UndoRecording::NextStamp() {
    if (stampCounter >= kMaxStamp || stampCounter < 0) RenumberAll();
    return ++stampCounter;
}

void UndoRecording::RegisterDocument(CModelDocImpl* document) {
    OpenDocuments().push_back(document);
}

void UndoRecording::UnregisterDocument(CModelDocImpl* document) {
    auto& documents = OpenDocuments();
    documents.erase(std::remove(documents.begin(), documents.end(), document), documents.end());
    // Keeps IsRecording from following a pointer to a document that has gone.
    if (recordingDocument == document) recordingDocument = nullptr;
}

void UndoRecording::SetStampCounterForTesting(int32_t value) {
    stampCounter = std::clamp(value, 0, kMaxStamp);
}

// Renumbers each document's entries from 1, undone ones included, and has the document translate
// its records' stamps by the same map. Stamps 120 and 340 become 1 and 2. Documents may share
// numbers afterwards; the counter continues from the largest, so with 3 and 5 entries the next
// stamp is 6.
void UndoRecording::RenumberAll() {
    int32_t highest = 0;
    for (CModelDocImpl* doc : OpenDocuments()) {
        StampMap map;
        int32_t next = 0;
        for (int i = 0; i < doc->history.end; ++i) {
            ModelState* e = doc->history.Entry(i);
            if (e == nullptr) continue;
            const int32_t renumbered = ++next;
            map[static_cast<int16_t>(e->stamp)] = static_cast<int16_t>(renumbered);
            // Compared before the entry's stamp is overwritten, so that a recording in progress
            // keeps matching its own entry.
            if (recordingDocument == doc && currentStamp == e->stamp) currentStamp = renumbered;
            e->stamp = renumbered;
        }
        doc->RemapStamps(map);
        highest = std::max(highest, next);
    }
    stampCounter = highest;
}

}  // namespace ModelSpace

// ---------------------------------------------------------------------------
// Record hooks

using ModelSpace::CModelDocImpl;
using ModelSpace::ModelState;
using ModelSpace::UndoRecording;

namespace {

// The newest done entry of the recording document, or null when nothing
// records.
ModelState* RecordingEntry() {
    if (!UndoRecording::IsRecording()) return nullptr;
    return UndoRecording::RecordingDocument()->history.Newest();
}

// The shared rule of the vertex, edge and area hooks.
template <class Record, class Save>
int SaveRecord(Record* record, Save save) {
    if (record == nullptr || !UndoRecording::IsRecording()) return 0;
    const int32_t stamp = UndoRecording::CurrentStamp();
    // The first state saved is the one undo has to restore; a later save would replace it with an
    // intermediate state.
    if (ModelSpace::StampMatches(record->undoStamp, stamp)) return 0;
    if ((record->flags & FlagLinked) == 0) return 0;
    ModelState* entry = RecordingEntry();
    if (entry == nullptr) return 0;
    const bool selectionOnly = entry->operation->IsSelectionOnly();
    // Saving comes before stamping: if it throws, the record stays unstamped and the next call
    // tries again.
    save(*entry, record);
    if (selectionOnly) {
        const auto negated = static_cast<int16_t>(-stamp);
        // Selection-only changes toggle the stamp: with stamp 7, a record holding -7 goes back to
        // 0 and one with another value gets -7. The result can thus be 0 although the record was
        // saved.
        record->undoStamp = record->undoStamp == negated ? int16_t{0} : negated;
    } else {
        record->undoStamp = static_cast<int16_t>(stamp);
    }
    return record->undoStamp;
}

}  // namespace

int SaveNodeState(maNode* node) {
    // Noted before any check, so it also happens when nothing is recording.
    ModelSpace::KernelGridEpoch::NoteRecordChange();
    return SaveRecord(node, [](ModelState& e, maNode* r) { e.SaveNode(r); });
}

int SaveEdgeState(maEdge* edge) {
    ModelSpace::KernelGridEpoch::NoteRecordChange();
    return SaveRecord(edge, [](ModelState& e, maEdge* r) { e.SaveEdge(r); });
}

int SaveAreaState(maArea* area) {
    return SaveRecord(area, [](ModelState& e, maArea* r) { e.SaveArea(r); });
}

// Follows the rule of SaveRecord without its selection-only case: a saved label always gets the
// positive stamp.
int SaveLabelState(maLabel* label) {
    if (label == nullptr || !UndoRecording::IsRecording()) return 0;
    const int32_t stamp = UndoRecording::CurrentStamp();
    if (ModelSpace::StampMatches(label->undoStamp, stamp)) return 0;
    if ((label->flags & FlagLinked) == 0) return 0;
    ModelState* entry = RecordingEntry();
    if (entry == nullptr) return 0;
    entry->SaveLabel(label);
    label->undoStamp = static_cast<int16_t>(stamp);
    return label->undoStamp;
}

// Unlike the other hooks, this one does not require FlagLinked, so any group not yet stamped for
// the entry is saved.
int SaveAttributeGroupState(ModelSpace::AttributeGroup* group) {
    if (group == nullptr || !UndoRecording::IsRecording()) return 0;
    const int32_t stamp = UndoRecording::CurrentStamp();
    if (ModelSpace::StampMatches(group->undoStamp, stamp)) return 0;
    ModelState* entry = RecordingEntry();
    if (entry == nullptr) return 0;
    entry->SaveAttributeGroup(group);
    group->undoStamp = static_cast<int16_t>(stamp);
    return group->undoStamp;
}
