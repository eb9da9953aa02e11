/*
 * Keeps a model document consistent: its pools of nodes, edges, areas and labels, the attributes
 * attached to them and the undo history. An edit runs between BeginOperation, which opens or
 * continues a step and turns recording on, and EndOperation, which ends recording, drops a
 * selection step that saved nothing and clears the work marks. Undo and Redo move through the same
 * history by its count and share FinishUndoRedo to refresh views, tolerance and attributes. The
 * surrounding program is reached through optional hooks, each tested before it is called.
 * Geometric queries take display units, scale them to stored units and scale distances back.
 */
#include "model/model_doc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <numbers>

#include "model/attributes.h"
#include "model/kernel_grid.h"
#include "model/mesh_removal.h"
#include "model/model_file.h"
#include "model/model_records.h"
#include "model/model_state.h"
#include "model/spacing_calc.h"
#include "platform/doc_template.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

// Messages of opening and saving a model.
constexpr int kMessageMissingModel = 1008;
constexpr int kMessagePathInUse = 4016;

}  // namespace

// ---------------------------------------------------------------------------
// Program-wide parts

ModelHooks& GetModelHooks() {
    // Built on the first call and shared by all documents, so a hook set through the returned
    // reference holds for the whole program.
    static ModelHooks hooks;
    return hooks;
}

// Looks the text up through the hook first and falls back to the table below; an unknown number
// gives an empty text. Callers fill in the %s themselves, so "Undo %s" with "Paste" becomes "Undo
// Paste".
std::string ModelResourceText(int id) {
    // A resource module without the text leaves the built-in English one.
    if (const auto& load = GetModelHooks().loadString) {
        std::string text = load(id);
        if (!text.empty()) return text;
    }
    switch (id) {
        case UndoTextId::kProfileSection:
            return "Settings";
        case UndoTextId::kUndoDepthEntry:
            return "UndoDepth";
        case UndoTextId::kNothingToUndo:
            return "Can't Undo";
        case UndoTextId::kNothingToRedo:
            return "Can't Redo";
        case UndoTextId::kUndoFormat:
            return "Undo %s";
        case UndoTextId::kRedoFormat:
            return "Redo %s";
        case UndoTextId::kBatch:
            return "Automation Changes";
        case 32130:
            return "Add Edge";
        case 32131:
            return "Add Node";
        case 32132:
            return "Build Mesh";
        case 32133:
            return "Copy";
        case 32137:
            return "Import DXF";
        case 32138:
            return "Move";
        case 32139:
            return "Remove Mesh";
        case 32141:
            return "Select";
        case 32142:
            return "Select All";
        case 32147:
            return "Clear Selection";
        case kMessageMissingModel:
            return "The model file %s does not exist.\nCreate a new model under this name?";
        case kMessagePathInUse:
            return "Another open model already has the name %s.\nSave the model under another "
                   "name.";
        case 32146:
            return "Set Properties";
        case 32149:
            return "Refine Mesh";
        case 32154:
            return "Cut";
        case 32155:
            return "Paste";
        case 32156:
            return "Drag";
        case 32157:
            return "Drop";
        default:
            return {};
    }
}

// Returns a reference so that callers can set the switch as well as read it. It is one value for
// all documents; IsUpdateDeferred combines it with the document's own batchOpen.
bool& CModelDocImpl::DeferredUpdateSwitch() {
    static bool deferred = false;
    return deferred;
}

void CModelDocImpl::TypedLabelObserver::Notify(const TypedLabel& label) {
    // strnlen stops at the end of the array, so a name that fills it without a terminator is not
    // read past its end.
    document->SelectByLabel(std::string_view(label.name, strnlen(label.name, sizeof label.name)),
                            label.kind);
}

namespace {

// Updates every view of the document: through the program's hook when one
// is installed, else through the framework's view list.
void UpdateDocumentViews(CModelDocImpl& doc, int hint, void* object) {
    if (const auto& update = GetModelHooks().updateViews) {
        update(doc, hint, object);
    } else {
        doc.UpdateAllViews(nullptr, hint, object);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Life

CModelDocImpl::CModelDocImpl() : attributes(std::make_unique<AttributableModel>(this)) {
    SetTypeCode(kTypeModel);
    // The tolerance follows the extent, so SetViewParameters computes it again in the same way
    // whenever the extent is set.
    tolerance = FarthestCornerDistance(GetExtentRect()) * kToleranceFactor;
    // One observer serves all three pools, which is how the attributes learn of changes to the
    // records' entities.
    nodes.entityObserver = attributes.get();
    edges.entityObserver = attributes.get();
    areas.entityObserver = attributes.get();
    UndoRecording::RegisterDocument(this);
}

CModelDocImpl::~CModelDocImpl() {
    // A model destroyed without being closed still tells its observers, so
    // no observing pointer is left dangling.
    if (!IsClosed()) CloseWithoutDelete();
    UndoRecording::UnregisterDocument(this);
    // The pools lose their pointers before the observer is destroyed; a pool that still told it
    // afterwards would reach freed memory.
    nodes.entityObserver = nullptr;
    edges.entityObserver = nullptr;
    areas.entityObserver = nullptr;
    attributes.reset();
    history.DeleteAll();
}

// Gives an empty model its first area and creation time. The modified flag is cleared last, so
// that setting up the model does not count as an edit.
bool CModelDocImpl::OnNewDocument() {
    maArea* region = areas.NewArea();
    region->Reset();
    created = static_cast<int64_t>(std::time(nullptr));
    if (const auto& tell = GetModelHooks().notifyProblemsOfModel) tell(*this, GetPathName());
    attributes->RegisterEntity(&entity);
    SetModifiedFlag(false);
    return true;
}

void CModelDocImpl::SetViewParameters(float left, float bottom, float right, float top) {
    CFloatDoc::SetViewParameters(left, bottom, right, top);
    // The base class has stored the new extent by now, so the tolerance is taken from the new
    // values and not the old ones.
    tolerance = FarthestCornerDistance(GetExtentRect()) * kToleranceFactor;
}

void CModelDocImpl::SetViewParameters(const FloatRect& extent) {
    SetViewParameters(extent.x0, extent.y0, extent.x1, extent.y1);
}

// ---------------------------------------------------------------------------
// Interface

EditContext CModelDocImpl::GetEditContext() {
    EditContext context;
    if (const auto& ofViews = GetModelHooks().viewEditContext) {
        // The hook may decline by returning false; whatever it wrote into the local context is
        // then dropped and the document's default is used.
        if (ofViews(*this, context)) return context;
    }
    return defaultContext;
}

FloatRect CModelDocImpl::GetExtentRect() const {
    return FloatRect{GetViewParameter(0), GetViewParameter(1), GetViewParameter(2),
                     GetViewParameter(3)};
}

double CModelDocImpl::GetTolerance() const {
    // Computed from the current extent on each call, independent of the stored tolerance member.
    return FarthestCornerDistance(GetExtentRect()) * kToleranceFactor;
}

// A context with an owner is answered from the view counters, one without from the shape counters.
// The mask bits run against the counter order: 4 is counter 0, 2 is counter 1 and 1 is counter 2,
// so a mask of 5 adds counters 0 and 2.
bool CModelDocImpl::AnySelected(const EditContext& context, int kindMask) const {
    const auto& counters = context.owner != nullptr ? selectedInView : selectedInShapes;
    int64_t sum = 0;
    if (kindMask & 4) sum += counters[0];
    if (kindMask & 2) sum += counters[1];
    if (kindMask & 1) sum += counters[2];
    return sum != 0;
}

// Gives null for a missing index, a record before the pool's mark and a mesh vertex, so callers
// see only vertices of the model itself.
maNode* CModelDocImpl::GetNode(int32_t index) {
    maNode* node = nodes.At(index);
    if (node == nullptr || nodes.IsBeforeMark(node) || node->HasFlag(FlagMesh)) return nullptr;
    return node;
}

maEdge* CModelDocImpl::GetEdge(int32_t index) {
    maEdge* edge = edges.At(index);
    if (edge == nullptr || edges.IsBeforeMark(edge) || edge->HasFlag(FlagMesh)) return nullptr;
    // The edge's own flag is not enough: a piece that starts at a mesh vertex also belongs to the
    // mesh.
    if (edge->Start() != nullptr && edge->Start()->HasFlag(FlagMesh)) return nullptr;
    return edge;
}

// Hands out only areas without a parent and with a contour, the same two conditions under which
// FinishUndoRedo announces an area to the attributes.
maArea* CModelDocImpl::GetArea(int32_t index) {
    maArea* area = areas.At(index);
    if (area == nullptr || areas.IsBeforeMark(area) || area->parent != nullptr ||
        area->contour == nullptr) {
        return nullptr;
    }
    return area;
}

// Both parts are needed: the program-wide switch alone does not defer updates in a document that
// has no batch open.
bool CModelDocImpl::IsUpdateDeferred() const { return batchOpen && DeferredUpdateSwitch(); }

void CModelDocImpl::ApplyPendingUpdates(bool clearSwitch) {
    bool reopened = false;
    ModelState* newest = history.Newest();
    // The updates below change records. Reopening the newest step makes them part of the edit that
    // caused them, so one Undo takes back both. If recording already runs, it is left for its
    // opener to end.
    if (!recording && newest != nullptr && newest->operation) {
        history.ResumeRecording(*this);
        reopened = true;
    }
    UpdateLabelUse();
    SpacingCalc::Run(*this, GetEditContext());
    if (reopened) EndOperation();
    UpdateDocumentViews(*this, 3, nullptr);
    if (clearSwitch) DeferredUpdateSwitch() = false;
}

// Changes how coordinates are shown and not the records: the display conversions simply divide by
// the new unit's factor from now on.
void CModelDocImpl::SetCoordinates(int32_t first, int32_t unit, bool polar) {
    coordinates.first = first;
    coordinates.lengthUnit = unit;
    coordinates.polar = polar;
}

// A null pointer leaves the unit as it is.
void CModelDocImpl::SetLengthUnit(const int32_t* unit) {
    if (unit != nullptr) coordinates.lengthUnit = *unit;
}

void CModelDocImpl::ChangeLengthUnit(int32_t unit) {
    if (unit != coordinates.lengthUnit) SetLengthUnit(&unit);
}

// ---------------------------------------------------------------------------
// Operations

void CModelDocImpl::BeginOperation(std::unique_ptr<UndoableOperation> operation,
                                   const EditContext& context) {
    if (history.depth <= 0) return;  // undo is off: the operation goes
    // A grouping of 0 joins operations into one batch. The first such call pushes a BatchOperation
    // around its operation; the next finds that batch newest and still open, hands it the new
    // inner operation and pushes nothing. One Undo then takes back both.
    const bool join = context.grouping == 0;
    const bool wasOpen = batchOpen;
    bool continuing = false;
    if (join) {
        ModelState* newest = history.Newest();
        // The open flag does not prove that the newest step is a batch, so its type is tested as
        // well; a null operation simply fails the cast.
        auto* open = (wasOpen && newest != nullptr)
                         ? dynamic_cast<BatchOperation*>(newest->operation.get())
                         : nullptr;
        if (open != nullptr) {
            open->SetInner(std::move(operation));
            continuing = true;
        } else {
            auto batch = std::make_unique<BatchOperation>();
            batch->SetInner(std::move(operation));
            operation = std::move(batch);
        }
    }
    // An operation that does not join closes the batch, so a later joining one starts a batch of
    // its own.
    batchOpen = join;
    if (!continuing) {
        // Remembers where in the history the document equals its unmodified form, and must do so
        // before the push moves the count. With count 3 noted here, one edit leads to 4, and the
        // Undo back to 3 finds the document unmodified again.
        if (!IsModified()) history.clean = history.count;
        const int32_t stamp = UndoRecording::NextStamp();
        history.Push(std::make_unique<ModelState>(this, std::move(operation), stamp));
    }
    // Needed for a continued batch too, because the EndOperation after the previous inner
    // operation turned recording off.
    history.ResumeRecording(*this);
}

// With no operation passed, the newest step's own operation is the one that ends.
void CModelDocImpl::EndOperation() { EndRecordingWith(nullptr); }

// Ends the recording of the newest step, through the given operation or else the step's own. Only
// the second case can drop the step. Without a running recording it still clears the marks and
// shows waiting messages, so a call with undo switched off does no harm to the history.
void CModelDocImpl::EndRecordingWith(UndoableOperation* operation) {
    ModelState* newest = history.Newest();
    bool changedNothing = false;
    if (recording && newest != nullptr) {
        UndoableOperation* ending = operation != nullptr ? operation : newest->operation.get();
        // A selection that changed nothing (a click on the one selected
        // object, a label whose objects are selected already or absent) is
        // no step of its own: Undo must reach the edit before it.
        const bool selectionOnly = operation == nullptr && ending->IsSelectionOnly();
        ending->EndRecording(*newest);
        changedNothing = selectionOnly && newest->SavedNothing();
        recording = false;
        // The recorder is shared between documents; it is stopped only when it records for this
        // one.
        if (UndoRecording::RecordingDocument() == this) UndoRecording::Stop();
        if (const auto& wait = GetModelHooks().waitCursor) wait(false);
    }
    // The step is destroyed here, so this has to wait until recording into it has ended.
    if (changedNothing) history.DropNewest();
    // Comes before the messages below because it also empties the status line and would wipe them.
    ClearMarksAndStatus();
    // The mesh went with the edit: said once the operation is over, so the
    // user knows before solving why the mesh must be built again.
    if (meshRemovedBlocks > 0) {
        if (const auto& show = GetModelHooks().showStatusMessage)
            show(MeshRemovedText(meshRemovedBlocks));
        meshRemovedBlocks = 0;
    }
    // Like the mesh count above, the text is reset whether or not a hook showed it, so it cannot
    // turn up after a later operation.
    if (!statusAfterOperation.empty()) {
        if (const auto& show = GetModelHooks().showStatusMessage) show(statusAfterOperation);
        statusAfterOperation.clear();
    }
}

// The history keeps ownership; the pointer is good only as long as the newest step exists.
UndoableOperation* CModelDocImpl::GetCurrentUndoOperation() const {
    ModelState* newest = history.Newest();
    return newest != nullptr ? newest->operation.get() : nullptr;
}

// Takes back steps until one that is not transparent has been undone. With an edit at index 0 and
// a transparent step at index 1, a single call undoes index 1, goes on to index 0 and leaves the
// count at 0.
bool CModelDocImpl::Undo() {
    if (history.count <= 0) return false;
    if (const auto& wait = GetModelHooks().waitCursor) wait(true);
    // An unmodified document is at its clean point now; noting it before the count moves lets the
    // flag below come out right, and lets Redo return to it.
    if (!IsModified()) history.clean = history.count;
    bool transparent = false;
    do {
        --history.count;
        ModelState* e = history.Entry(history.count);
        e->operation->Undo(*e);
        transparent = e->operation->transparent;
    } while (history.count > 0 && transparent);
    // A joining operation that follows must open a new batch and not continue one that has just
    // been undone.
    batchOpen = false;
    SetModifiedFlag(history.clean != history.count);
    FinishUndoRedo();
    return true;
}

// Mirrors Undo: after a step it also repeats the transparent ones directly behind it. From count
// 0, with an edit and then a transparent step, both are redone and the count ends at 2.
bool CModelDocImpl::Redo() {
    if (history.count >= history.end) return false;
    if (const auto& wait = GetModelHooks().waitCursor) wait(true);
    do {
        ModelState* e = history.Entry(history.count);
        // The count moves before the call, as in Undo, so it already stands for the state being
        // restored while the operation works.
        ++history.count;
        e->operation->Redo(*e);
    } while (history.count != history.end && history.Entry(history.count)->operation->transparent);
    SetModifiedFlag(history.clean != history.count);
    FinishUndoRedo();
    return true;
}

void CModelDocImpl::FinishUndoRedo() {
    const ModelHooks& hooks = GetModelHooks();
    UpdateDocumentViews(*this, 0, nullptr);
    // Setting the extent to itself is not idle: it makes SetViewParameters compute the tolerance
    // again for the restored extent.
    SetViewParameters(GetExtentRect());
    if (attributes) {
        for (maNode& node : nodes) {
            // Old and new are the same entity here, so the call presents it to the attributes
            // again in place. Mesh records are left out, in this loop and the next.
            if (!node.HasFlag(FlagMesh)) attributes->ReplaceEntity(&node.entity, &node.entity);
        }
        for (maEdge& edge : edges) {
            const bool auxiliary = edge.HasFlag(FlagMesh) ||
                                   (edge.Start() != nullptr && edge.Start()->HasFlag(FlagMesh));
            if (!auxiliary) attributes->ReplaceEntity(&edge.entity, &edge.entity);
        }
        for (maArea& area : areas) {
            if (area.parent == nullptr && area.contour != nullptr) {
                attributes->ReplaceEntity(&area.entity, &area.entity);
            }
        }
    }
    if (hooks.waitCursor) hooks.waitCursor(false);
    ClearMarksAndStatus();
}

// Passes over transparent steps, because Undo runs through them, and offers the name of the step
// at which it will stop. If only transparent steps remain, the command is shown disabled.
UndoCommandState CModelDocImpl::OnUpdateUndo() const {
    for (int i = history.count - 1; i >= 0; --i) {
        const ModelState* e = history.Entry(i);
        if (e != nullptr && !e->operation->transparent) {
            return UndoCommandState{UndoTextId::kUndoFormat, e->operation->GetName(), true};
        }
    }
    return UndoCommandState{UndoTextId::kNothingToUndo, {}, false};
}

UndoCommandState CModelDocImpl::OnUpdateRedo() const {
    // The entry at the count is the first one that Redo would run, so its name is the one offered.
    if (history.count < history.end) {
        if (const ModelState* e = history.Entry(history.count)) {
            return UndoCommandState{UndoTextId::kRedoFormat, e->operation->GetName(), true};
        }
    }
    return UndoCommandState{UndoTextId::kNothingToRedo, {}, false};
}

namespace {

// Every slot of every chunk of the pool, live or not.
template <class Record, class F>
void ForEachSlot(const MemPool& pool, F f) {
    for (MemPoolChunk* chunk = pool.FirstChunk(); chunk != nullptr; chunk = chunk->next) {
        std::byte* const end = pool.SlotsEnd(chunk);
        // The walk goes by byte address in steps of the pool's element size, not of the record
        // type's size.
        for (std::byte* slot = MemPool::FirstSlot(chunk); slot < end; slot += pool.ElementSize()) {
            f(*reinterpret_cast<Record*>(slot));
        }
    }
}

template <class Record>
void RemapPool(const MemPool& pool, const StampMap& map) {
    ForEachSlot<Record>(pool, [&](Record& r) { r.undoStamp = RemapStamp(map, r.undoStamp); });
}

}  // namespace

// Replaces the undo stamps everywhere the document holds them, with one map. Stamps in records,
// attribute groups and saved states have to stay in the same numbering, so a new place that stores
// a stamp must be added here.
void CModelDocImpl::RemapStamps(const StampMap& map) {
    RemapPool<maNode>(nodes, map);
    RemapPool<maEdge>(edges, map);
    RemapPool<maArea>(areas, map);
    RemapPool<maLabel>(labels, map);
    if (attributes) {
        for (auto& [name, group] : attributes->Groups()) {
            group.undoStamp = RemapStamp(map, group.undoStamp);
        }
    }
    // All slots are visited and not only those below the count, so steps waiting for Redo are
    // renumbered as well.
    for (int i = 0; i < UndoHistory::kSlots; ++i) {
        if (ModelState* e = history.Entry(i)) e->RemapStamps(map);
    }
}

// ---------------------------------------------------------------------------
// Helpers

void CModelDocImpl::ClearNodeMarks() {
    // The mask lists the bits that survive; a flag that has to outlast an operation must be part
    // of it.
    for (maNode& node : nodes) node.flags &= NodeKeepMask;
}

void CModelDocImpl::ClearEdgeMarks() {
    for (maEdge& edge : edges) edge.flags &= EdgeKeepMask;
}

void CModelDocImpl::ClearAreaMarks() {
    for (maArea& area : areas) area.flags &= AreaKeepMask;
}

void CModelDocImpl::ClearMarksAndStatus() {
    ClearNodeMarks();
    ClearEdgeMarks();
    ClearAreaMarks();
    if (const auto& show = GetModelHooks().showStatusMessage) show({});
}

void CModelDocImpl::GetExtent(FloatRect* out, int flag) const {
    if (out == nullptr) return;
    FloatRect extent = FloatRect::Empty();
    for (const maNode& node : nodes) {
        if (node.HasFlag(FlagMesh)) continue;
        extent = FloatRect::Union(extent, node.MarkBox(flag != 0));
    }
    for (const maEdge& edge : edges) {
        // Only arcs are measured: a straight edge lies within the box of its end vertices, which
        // the loop above has counted, while an arc can bulge beyond them.
        if (!edge.IsArc() || edge.Start() == nullptr || edge.End() == nullptr) continue;
        extent = FloatRect::Union(extent, edge.GetBoundingRect(flag != 0));
    }
    if (extent.IsEmpty()) {
        // A model without measurable objects gets a square of one length unit. With a factor of
        // 0.01 it reaches from 0 to 0.01 in stored coordinates, which displays as 0 to 1.
        const auto f = static_cast<float>(LengthUnitFactor(coordinates.lengthUnit));
        extent = FloatRect{0.0f, 0.0f, f, f};
    }
    *out = extent;
}

void CModelDocImpl::NotifyViews(void* object) {
    // Hint 4 goes with a particular object and hint 3 with none.
    UpdateDocumentViews(*this, object != nullptr ? 4 : 3, object);
}

// ---------------------------------------------------------------------------
// Document life and commands

void CModelDocImpl::OnCloseDocument() {
    // The pools are emptied while the attributes still observe them; the observer is detached
    // further down.
    nodes.DeleteAll();
    edges.DeleteAll();
    areas.DeleteAll();
    // An empty path takes the place of the model's name, which opening and saving pass to the same
    // hook.
    if (const auto& tell = GetModelHooks().notifyProblemsOfModel) tell(*this, std::string());
    docObservers.Notify(this);
    DetachEntityObserver(attributes.get());
    ReleaseAutomationObject();
    // The base class closes last, and no member is touched after it.
    CFloatDoc::OnCloseDocument();
}

// Brings the document back to an empty model, for use before new contents arrive. It creates no
// area; OnOpenDocument follows it with OnNewDocument for that.
void CModelDocImpl::DeleteContents() {
    // Nothing of the old contents may be recorded into, or restored from,
    // a history that is about to go.
    if (recording) {
        recording = false;
        if (UndoRecording::RecordingDocument() == this) UndoRecording::Stop();
    }
    // The consumer holds walks over the node and edge pools, so it has to go before they are
    // emptied.
    innerNodes.reset();
    EndDragCopy();
    nodes.DeleteAll();
    edges.DeleteAll();
    areas.DeleteAll();
    labels.Clear(false);
    if (attributes) attributes->Clear();
    history.DeleteAll();
    entity.id = 0;
    meshNodeCount = 0;
    coordinates = ModelCoordinates{};
    topologyChanged = true;
    batchOpen = false;
    selectedInView = {};
    selectedInShapes = {};
    created = 0;
    // Runs through the document's own version, so the tolerance returns to that of the unit square
    // together with the extent.
    SetViewParameters(0.0f, 0.0f, 1.0f, 1.0f);
}

// A second call keeps the existing object. If the hook gives none, nothing is stored and a later
// call tries again.
void CModelDocImpl::CreateAutomationObject() {
    if (PeekAutomationObject() != nullptr) return;
    if (const auto& create = GetModelHooks().createAutomationObject) {
        if (IUnknown* object = create(*this)) SetAutomationObject(object);
    }
}

namespace {

// The commands that the command target sees first: 33100..33103,
// 32700..32709 and the framework's send-mail command.
bool OfferedToTarget(unsigned id) {
    return (id >= 33100 && id <= 33103) || (id >= 32700 && id <= 32709) || id == 57612;
}

}  // namespace

// Returns true when the command was handled. For an update of undo, redo or the undo settings,
// extra must be null or point to an UndoCommandState, since it is cast without a check. Codes
// other than update and execute are refused.
bool CModelDocImpl::OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo) {
    if (OfferedToTarget(id) && commandTarget != nullptr &&
        commandTarget->OnCmdMsg(id, code, extra, handlerInfo)) {
        return true;
    }
    // The document's own commands.
    const bool update = code == kCommandUpdate;
    switch (id) {
        case kCommandUndo:
        case kCommandRedo:
            if (update) {
                if (extra != nullptr) {
                    *static_cast<UndoCommandState*>(extra) =
                        id == kCommandUndo ? OnUpdateUndo() : OnUpdateRedo();
                }
            } else if (code == kCommandExecute) {
                // The result is not passed on: with an empty history nothing happens, yet the
                // command counts as handled.
                if (id == kCommandUndo) {
                    Undo();
                } else {
                    Redo();
                }
            } else {
                return false;
            }
            return true;
        case kCommandUndoSettings:
            if (update) {
                if (extra != nullptr) static_cast<UndoCommandState*>(extra)->enabled = true;
            } else if (code == kCommandExecute) {
                OnUndoSettings();
            } else {
                return false;
            }
            return true;
        default:
            return false;
    }
}

// A null ui means execute and any other means update the menu item, which is how the two cases map
// to the codes of OnCmdMsg.
bool CModelDocImpl::OnDocumentCommand(unsigned id, DocumentCommandUI* ui) {
    if (OfferedToTarget(id) && commandTarget != nullptr &&
        commandTarget->OnCmdMsg(id, ui != nullptr ? kCommandUpdate : kCommandExecute, ui,
                                nullptr)) {
        return true;
    }
    if (id == kCommandUndo || id == kCommandRedo) {
        if (ui == nullptr) return OnCmdMsg(id, kCommandExecute, nullptr, nullptr);
        const UndoCommandState state = id == kCommandUndo ? OnUpdateUndo() : OnUpdateRedo();
        // The menu keeps its shortcut after the tab.
        const std::size_t tab = ui->text.find('\t');
        const std::string shortcut =
            tab == std::string::npos ? std::string() : ui->text.substr(tab);
        // An item "Undo", tab, "Ctrl+Z" with a newest step named "Move" becomes "Undo Move", tab,
        // "Ctrl+Z". A text without %s, as when nothing can be undone, is used as it stands.
        std::string text = ModelResourceText(state.textId);
        if (const std::size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, state.operationName);
        ui->enabled = state.enabled;
        ui->text = text + shortcut;
        ui->textChanged = true;
        return true;
    }
    if (id == kCommandUndoSettings) {
        // An update leaves the item untouched; the settings are available at any time.
        if (ui == nullptr) OnUndoSettings();
        return true;
    }
    return CFloatDoc::OnDocumentCommand(id, ui);
}

namespace {

// The message's text with the first "%s" replaced by `argument`.
std::string FormatMessage(int id, const std::string& argument) {
    std::string text = ModelResourceText(id);
    const std::size_t at = text.find("%s");
    // One replacement only, and the inserted text is not searched again, so a path that itself
    // contains %s stays intact.
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

// Without a message hook the text goes to the error stream and the answer is IDOK, so a program
// without windows takes the agreeing branch of each question.
int AskMessage(int id, const std::string& argument, int buttons) {
    const std::string text = FormatMessage(id, argument);
    if (const auto& ask = GetModelHooks().messageBox) return ask(id, text, buttons);
    std::cerr << text << '\n';
    return IDOK;
}

}  // namespace

bool CModelDocImpl::OnOpenDocument(const std::string& path) {
    std::error_code error;
    // The form with an error code does not throw for a file system error; a path that cannot be
    // examined counts as one without a file.
    if (std::filesystem::is_regular_file(path, error)) {
        const bool opened = CFloatDoc::OnOpenDocument(path);
        if (opened) {
            // The name changes only after a successful load, and before the hook is told, since
            // the hook receives GetPathName.
            SetPathName(path, true);
            if (const auto& tell = GetModelHooks().notifyProblemsOfModel) {
                tell(*this, GetPathName());
            }
        }
        return opened;
    }
    const auto& silent = GetModelHooks().silentOpen;
    // An embedded document or a silent open is not asked about; the new model is then made at
    // once. Cancelling returns before anything is deleted, so the old contents stay.
    const bool ask = !m_bEmbedded && !(silent && silent());
    if (ask && AskMessage(kMessageMissingModel, path, kMessageOkCancel) != IDOK) return false;
    // The new model replaces whatever the document held, as a loaded file
    // does.
    DeleteContents();
    // Set before OnNewDocument, which passes the path on to the hook.
    SetPathName(path, true);
    return OnNewDocument();
}

// Refuses to save under a name that another open document of the same template holds. Saving under
// the model's own name skips that search, and the hook hears only of a new name that was really
// written.
bool CModelDocImpl::OnSaveDocument(const std::string& path) {
    // Decided before the save, because the document's own path may be a different one afterwards.
    const bool newPath = !SameDocumentPath(path, GetPathName());
    if (newPath) {
        if (CDocTemplate* docTemplate = GetDocTemplate()) {
            for (CDocument* other : docTemplate->GetDocuments()) {
                if (other != this && SameDocumentPath(other->GetPathName(), path)) {
                    AskMessage(kMessagePathInUse, path, kMessageOk);
                    return false;
                }
            }
        }
    }
    const bool saved = CFloatDoc::OnSaveDocument(path);
    if (saved && newPath) {
        if (const auto& tell = GetModelHooks().notifyProblemsOfModel) tell(*this, path);
    }
    return saved;
}

void CModelDocImpl::Serialize(CArchive& ar) { SerializeModelFile(*this, ar); }

void CModelDocImpl::OnUndoSettings() {
    // The dialog works on a copy, so the history keeps its depth unless the dialog is confirmed.
    int depth = history.depth;
    const auto& dialog = GetModelHooks().undoSettingsDialog;
    if (dialog && dialog(depth)) history.SetDepth(depth);
}

// Clears the target only if it is the given one, so a late release cannot remove a successor. The
// result is the target held before the call in either case.
CommandTarget* CModelDocImpl::ReleaseCommandTarget(CommandTarget* target) {
    CommandTarget* current = commandTarget;
    if (current == target) commandTarget = nullptr;
    return current;
}

// ---------------------------------------------------------------------------
// Record operations of the document

double NodeDistanceOrMax(const maNode& vertex, double x, double y) {
    // A mesh vertex has no distance for the user; the special value takes its place.
    if (vertex.HasFlag(FlagMesh)) return kNoMeasure;
    return std::hypot(static_cast<double>(vertex.x) - x, static_cast<double>(vertex.y) - y);
}

bool NodeWithinDistance(const maNode& vertex, double x, double y, double tolerance, double margin) {
    return NodeDistanceOrMax(vertex, x, y) < std::fabs(tolerance) + margin;
}

// The borders count as inside: for a rectangle up to x = 1 and a tolerance of 0.1, a vertex at
// 1.05 is in. The mesh flag is not looked at, unlike in NodeDistanceOrMax.
bool NodeInInflatedRect(const maNode& vertex, const FloatRect& rect, double tolerance) {
    const auto t = static_cast<float>(tolerance);
    return rect.x0 - t <= vertex.x && vertex.x <= rect.x1 + t && rect.y0 - t <= vertex.y &&
           vertex.y <= rect.y1 + t;
}

namespace {

// Either sign is enough, the edge's own flag or a start vertex of the mesh; GetEdge draws the same
// line.
bool IsAuxiliaryEdge(const maEdge& edge) {
    return edge.HasFlag(FlagMesh) || (edge.Start() != nullptr && edge.Start()->HasFlag(FlagMesh));
}

// Runs `test` on the edge's user-level copy (chains of mesher vertices
// followed to the real end vertices); the copy's mesh nodes go with it.
template <class Test>
auto OnUserCopy(const maEdge& edge, Test&& test) {
    maEdge copy;
    edge.Init(copy);
    // The copy ends with this function, so a test must return a plain value and nothing that
    // points into the copy.
    return test(static_cast<const maEdge&>(copy));
}

// Products are taken in double and rounded once.
FloatRect Scaled(const FloatRect& rect, double factor) {
    return FloatRect{static_cast<float>(rect.x0 * factor), static_cast<float>(rect.y0 * factor),
                     static_cast<float>(rect.x1 * factor), static_cast<float>(rect.y1 * factor)};
}

FloatPoint ScaledPoint(double x, double y, double factor) {
    return FloatPoint{static_cast<float>(x * factor), static_cast<float>(y * factor)};
}

}  // namespace

double EdgeDistanceOrMax(const maEdge& edge, FloatPoint p) {
    if (IsAuxiliaryEdge(edge)) return kNoMeasure;
    return OnUserCopy(edge, [&](const maEdge& copy) { return copy.DistanceToPoint(p); });
}

// The sign of the dot product decides. An edge from (0, 0) to (1, 0) against the direction (-1, 0)
// gives -1 and so true; a direction at right angles gives 0 and false, as does an edge without
// both ends.
bool EdgeOpposesDirection(const maEdge& edge, double dx, double dy) {
    const maNode* s = edge.Start();
    const maNode* e = edge.End();
    if (s == nullptr || e == nullptr) return false;
    return (static_cast<double>(e->x) - s->x) * dx + (static_cast<double>(e->y) - s->y) * dy < 0.0;
}

// The meaning of the value depends on the kind: for 2 it is the scale factor, for others an angle
// in radians that is kept in degrees. A value of pi / 2 is stored as 90 with its sine and cosine;
// a value of 0 gives no rotation.
void TransformParameters::Set(int32_t transformKind, double px, double py, double value) {
    kind = transformKind;
    x = x2 = static_cast<float>(px);
    y = y2 = static_cast<float>(py);
    if (transformKind == 2) {
        angle = 0.0;
        scale = value;
        sine = 0.0;
        cosine = 1.0;
    } else {
        angle = value * 180.0 / std::numbers::pi;
        scale = 1.0;
        sine = SinDeg(angle);
        cosine = CosDeg(angle);
    }
}

// ---------------------------------------------------------------------------
// Display conversions and geometric tests in the length unit

FloatPoint CModelDocImpl::NodeToDisplay(const maNode* vertex) const {
    if (vertex == nullptr) return FloatPoint{};
    const double f = LengthUnitFactor(coordinates.lengthUnit);
    // Stored coordinates are divided by the factor: at 0.01 a vertex at x = 0.5 displays as 50.
    return FloatPoint{static_cast<float>(vertex->x / f), static_cast<float>(vertex->y / f)};
}

FloatPoint CModelDocImpl::EdgeCentreToDisplay(const maEdge* edge) const {
    if (edge == nullptr) return FloatPoint{};
    const double f = LengthUnitFactor(coordinates.lengthUnit);
    return FloatPoint{static_cast<float>(edge->centreX / f), static_cast<float>(edge->centreY / f)};
}

float CModelDocImpl::EdgeRadiusToDisplay(const maEdge* edge) const {
    if (edge == nullptr) return 0.0f;
    return static_cast<float>(edge->radius / LengthUnitFactor(coordinates.lengthUnit));
}

// The point is multiplied by the factor and the distance divided by it. At a factor of 0.01 the
// point x = 100 is measured at 1.0, and a stored distance of 0.25 comes back as 25.
double CModelDocImpl::AreaDistance(const maArea* area, double x, double y) const {
    if (area == nullptr) return kNoMeasure;
    const double f = LengthUnitFactor(coordinates.lengthUnit);
    return area->DistanceFrom(ScaledPoint(x, y, f)) / f;
}

double CModelDocImpl::EdgeDistance(const maEdge* edge, FloatPoint p) const {
    if (edge == nullptr) return kNoMeasure;
    const double f = LengthUnitFactor(coordinates.lengthUnit);
    return EdgeDistanceOrMax(*edge, ScaledPoint(p.x, p.y, f)) / f;
}

double CModelDocImpl::NodeDistance(const maNode* vertex, double x, double y) const {
    if (vertex == nullptr) return kNoMeasure;
    const double f = LengthUnitFactor(coordinates.lengthUnit);
    return NodeDistanceOrMax(*vertex, x * f, y * f) / f;
}

// The tolerance is in display units and gets scaled, but the margin is passed on unchanged and so
// counts in stored units. EdgeHit and NodeHit follow the same rule.
bool CModelDocImpl::AreaHit(const maArea* area, double x, double y, double tolerance,
                            double margin) const {
    if (area == nullptr) return false;
    const double f = LengthUnitFactor(coordinates.lengthUnit);
    return area->InsideCircle(ScaledPoint(x, y, f), tolerance * f, margin);
}

bool CModelDocImpl::EdgeHit(const maEdge* edge, double x, double y, double tolerance,
                            double margin) const {
    if (edge == nullptr) return false;
    const double f = LengthUnitFactor(coordinates.lengthUnit);
    // Tested on the user-level copy, so an edge that the mesher has divided responds along its
    // whole length.
    return OnUserCopy(*edge, [&](const maEdge& copy) {
        return copy.InsideCircle(ScaledPoint(x, y, f), tolerance * f, margin);
    });
}

bool CModelDocImpl::NodeHit(const maNode* vertex, double x, double y, double tolerance,
                            double margin) const {
    if (vertex == nullptr) return false;
    const double f = LengthUnitFactor(coordinates.lengthUnit);
    return NodeWithinDistance(*vertex, x * f, y * f, tolerance * f, margin);
}

bool CModelDocImpl::AreaInRect(const maArea* area, const FloatRect& rect, double tolerance) const {
    if (area == nullptr) return false;
    const double f = LengthUnitFactor(coordinates.lengthUnit);
    // The rectangle and the tolerance are scaled together, so both must come in the display unit;
    // EdgeInRect and NodeInRect expect the same.
    return area->InsideRect(Scaled(rect, f), tolerance * f);
}

bool CModelDocImpl::EdgeInRect(const maEdge* edge, const FloatRect& rect, double tolerance) const {
    if (edge == nullptr) return false;
    const double f = LengthUnitFactor(coordinates.lengthUnit);
    return OnUserCopy(
        *edge, [&](const maEdge& copy) { return copy.InsideRect(Scaled(rect, f), tolerance * f); });
}

bool CModelDocImpl::NodeInRect(const maNode* vertex, const FloatRect& rect,
                               double tolerance) const {
    if (vertex == nullptr) return false;
    const double f = LengthUnitFactor(coordinates.lengthUnit);
    return NodeInInflatedRect(*vertex, Scaled(rect, f), tolerance * f);
}

// ---------------------------------------------------------------------------
// Collections, entities and observers

void CModelDocImpl::CollectNodeEdges(const maNode* vertex, ObjectList& list) {
    // An isolated vertex adds nothing to the list, and its ring is not walked.
    if (vertex == nullptr || vertex->HasFlag(FlagIsolated)) return;
    maTip* const start = vertex->RingTip();
    // A sound ring holds each tip once; the bound stops a damaged one.
    const int64_t limit = 2 * static_cast<int64_t>(edges.GetCount()) + 2;
    // The walk ends when it is back at its start or meets a null link. With 3 edges the bound is
    // 2·3 + 2 = 8 steps. Mesh edges are passed over without ending the walk, and an edge with both
    // tips in the ring is listed twice.
    maTip* t = start;
    for (int64_t steps = 0; t != nullptr && steps < limit; ++steps) {
        if (!t->edge->HasFlag(FlagMesh)) {
            ObjectListEntry* entry = list.New();
            entry->kind = kObjectEdge;
            entry->object = t->edge;
        }
        t = t->next;
        if (t == start) break;
    }
}

AttributableEntity* CModelDocImpl::FindEntity(int32_t id) {
    return attributes ? attributes->FindEntity(id) : nullptr;
}

// Each missing link gives null: no attributes, no group of that name, no entity with that number.
// A caller cannot tell these cases apart by the result.
CAttribute* CModelDocImpl::GetAttribute(std::u16string_view groupName, int32_t id) {
    if (!attributes) return nullptr;
    AttributeGroup* group = attributes->FindGroup(groupName);
    if (group == nullptr) return nullptr;
    AttributableEntity* entity = attributes->FindEntity(id);
    return entity != nullptr ? group->FindAttribute(entity) : nullptr;
}

void CModelDocImpl::SetEntityObserver(EntityObserver* observer) {
    nodes.entityObserver = observer;
    edges.entityObserver = observer;
    areas.entityObserver = observer;
}

// Each pool is compared on its own, so an observer that has since taken over a pool stays in
// place.
void CModelDocImpl::DetachEntityObserver(EntityObserver* observer) {
    if (nodes.entityObserver == observer) nodes.entityObserver = nullptr;
    if (edges.entityObserver == observer) edges.entityObserver = nullptr;
    if (areas.entityObserver == observer) areas.entityObserver = nullptr;
}

// ---------------------------------------------------------------------------
// Labels

CModelDocImpl::ConstLabelIterator::ConstLabelIterator(const CLabelPool& pool, int usageBit)
    : labelPool(&pool), bit(usageBit) {
    // Moves to the first matching label at once, so HasCurrent is right before any call of Next.
    Reset();
}

bool CModelDocImpl::ConstLabelIterator::HasCurrent() const { return position.Current() != nullptr; }

// Keeps the rule the other methods rely on: the position is either on a label with the wanted
// usage bit or at the end. For bit 1 the mask is 1 shifted by 9, which is 512.
void CModelDocImpl::ConstLabelIterator::SkipToUsed() {
    // Usage bits are 8 + b for b = 0..2; any other b matches no label.
    const uint16_t mask =
        (bit >= 0 && bit <= 2) ? static_cast<uint16_t>(1u << (8 + bit)) : uint16_t{0};
    // With a mask of 0 no label stops the loop, so the iterator is simply empty.
    for (void* p = position.Current(); p != nullptr; p = position.Next()) {
        if ((static_cast<const maLabel*>(p)->flags & mask) != 0) return;
    }
}

const char* CModelDocImpl::ConstLabelIterator::Next() {
    const auto* label = static_cast<const maLabel*>(position.Current());
    if (label == nullptr) return nullptr;
    // The label is held in a local before the position moves on. The returned name lies in the
    // label's record and not in a copy.
    position.Next();
    SkipToUsed();
    return label->name;
}

void CModelDocImpl::ConstLabelIterator::Reset() {
    position.First(*labelPool);
    SkipToUsed();
}

std::unique_ptr<ICVIteratorT<const char>> CModelDocImpl::CreateLabelIterator(int usageBit) {
    // The iterator keeps a pointer to the document's label pool, so the caller, who owns it, must
    // not use it after the document is gone.
    return std::make_unique<ConstLabelIterator>(labels, usageBit);
}

void CModelDocImpl::AddLabelObserver(Observer<const TypedLabel&>* observer) {
    if (observer != nullptr) labelObservers.Add(observer);
}

void CModelDocImpl::RemoveLabelObserver(Observer<const TypedLabel&>* observer) {
    labelObservers.Remove(observer);
}

void CModelDocImpl::NotifyLabelObservers(int32_t labelIndex, int32_t kind) {
    // An index of -1 stands for no label and tells nobody.
    if (labelIndex == -1) return;
    const maLabel* label = labels.At(labelIndex);
    if (label == nullptr || labels.IsBeforeMark(label)) return;
    TypedLabel event;
    // Copies all but the last byte and sets that one to zero, so observers get a terminated name
    // even if the record's own fills its field. The event is local and lasts only as long as the
    // notification.
    std::memcpy(event.name, label->name, kLabelNameSize - 1);
    event.name[kLabelNameSize - 1] = '\0';
    event.kind = kind;
    event.flag = 1;
    // Observers may take themselves off the list while they are told; the
    // list defers such removals to the end of the walk.
    labelObservers.Notify(event);
}

// ---------------------------------------------------------------------------
// Mesher and import support

CModelDocImpl::InnerNodesConsumer::InnerNodesConsumer(CModelDocImpl& doc)
    : inverseFactor(1.0 / LengthUnitFactor(doc.coordinates.lengthUnit)),
      pickDistance(50.0 * doc.tolerance) {
    // Both walks start at the first record. The unit factor and pick distance were taken just
    // above, so a unit or extent changed later does not reach this consumer.
    edgeWalk.First(doc.edges);
    nodeWalk.First(doc.nodes);
}

// Reopens the newest step and starts none of its own, so the mesh nodes are recorded with the
// operation that is already there. The document owns the consumer and lends a pointer to it; a
// previous consumer is destroyed. FinishInnerNodes is the call that ends this recording.
void CModelDocImpl::CreateInnerNodesConsumer(InnerNodesConsumer** out) {
    history.ResumeRecording(*this);
    innerNodes = std::make_unique<InnerNodesConsumer>(*this);
    if (out != nullptr) *out = innerNodes.get();
}

// Closes what CreateInnerNodesConsumer opened; without a consumer it does nothing, so a second
// call is harmless.
void CModelDocImpl::FinishInnerNodes(InnerNodesConsumer** out) {
    if (!innerNodes) return;
    meshNodeCount += innerNodes->count;
    // Runs while recording is still on, so what the hook changes belongs to the same step.
    if (const auto& rebuild = GetModelHooks().rebuildRefinedMeshes) rebuild(*this);
    EndOperation();
    // The file is saved after the operation has ended and its work marks are cleared.
    DoFileSave();
    // Compared before the reset, while the consumer's address is still known; a pointer to
    // anything else is left alone.
    if (out != nullptr && *out == innerNodes.get()) *out = nullptr;
    innerNodes.reset();
}

void CModelDocImpl::ShowAreaWhileMeshing(const maArea* area) {
    const auto& zoom = GetModelHooks().zoomActiveView;
    if (area == nullptr || !zoom) return;
    const FloatRect box = area->GetBoundingRect(false, false);
    if (box.IsEmpty()) return;
    // Shows the box widened by a fifth around its centre. A box from x = 0 to 10 has centre 5 and
    // half width 6, so the view covers -1 to 11.
    const double cx = (static_cast<double>(box.x0) + box.x1) / 2.0;
    const double cy = (static_cast<double>(box.y0) + box.y1) / 2.0;
    const double hw = (static_cast<double>(box.x1) - box.x0) / 2.0 * 1.2;
    const double hh = (static_cast<double>(box.y1) - box.y0) / 2.0 * 1.2;
    zoom(*this, FloatRect{static_cast<float>(cx - hw), static_cast<float>(cy - hh),
                          static_cast<float>(cx + hw), static_cast<float>(cy + hh)});
}

void CModelDocImpl::FitAfterImport(const EditContext& context) {
    // A context without an owner has no view to fit.
    if (context.owner == nullptr) return;
    if (const auto& fit = GetModelHooks().zoomToFit) fit(context.owner);
}

}  // namespace ModelSpace
