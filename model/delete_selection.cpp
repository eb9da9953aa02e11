/*
 * Removes the selected blocks, edges and vertices from a model and joins the two edges at a vertex
 * that can go without leaving a gap. DeleteSelection turns the selection into mark bits, spreads
 * them to dependent edges, asks the user, and then deletes by the marks alone. ModelDragMarks
 * supplies the tests and removal steps, and its Apply and RemoveDependants run similar passes over
 * marks that are already set. The marks and the selection flags live in the model records
 * themselves, so marking must be complete before the first removal.
 */
#include "model/delete_selection.h"

#include <cmath>
#include <memory>
#include <vector>

#include "model/model_records.h"
#include "model/selection.h"
#include "platform/document.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

// In DeleteSelection a vertex with both bits goes together with its edges, while one with
// FlagMarkB alone is only dissolved. Tests for deletion must therefore compare against the whole
// mask; a nonzero result is not enough.
constexpr uint16_t kBothMarks = FlagMarkA | FlagMarkB;

// The largest sweep a dissolved arc may get: 1.9π.
constexpr double kMaxMergedSweep = 5.969026041820607;

// Each round of a "repeat until nothing is removed" loop removes at least
// one edge; more rounds than edges mean a removal that does not take.
int64_t RoundLimit(const CModelDocImpl& doc) { return doc.edges.GetCount() + 1; }

// Bounds a walk over a ring.
int64_t RingLimit(const CModelDocImpl& doc) {
    // Each edge contributes two tips, so a sound ring cannot be longer than this: 10 edges give a
    // limit of 22. A damaged ring that never returns to its start still ends the walk.
    return 2 * static_cast<int64_t>(doc.edges.GetCount()) + 2;
}

// The tips of v's ring in ring order, from its anchor.
std::vector<maTip*> RingOf(const CModelDocImpl& doc, const maNode& v) {
    std::vector<maTip*> ring;
    maTip* const start = v.RingTip();
    maTip* t = start;
    const int64_t limit = RingLimit(doc);
    for (int64_t steps = 0; t != nullptr && steps < limit; ++steps) {
        ring.push_back(t);
        t = t->next;
        if (t == start) break;
    }
    return ring;
}

// An edge divided by mesher vertices is a row of pieces. Pieces that start at a mesh vertex are
// refused, so a pass handles the user-level edge through the piece that starts at a user vertex.
bool IsLiveEdge(const maEdge& e) {
    return !e.HasFlag(FlagMesh) && e.Start() != nullptr && !e.Start()->HasFlag(FlagMesh);
}

// The vertices at the two ends of e's user-level edge.
void UserEnds(const maEdge& e, maNode*& start, maNode*& end) {
    // The user-level edge is built in a local record, so asking for its ends leaves the model
    // untouched.
    maEdge copy;
    e.Init(copy);
    start = copy.Start();
    end = copy.End();
}

std::string BuiltInText(int id) {
    switch (id) {
        case DeleteTextId::kDeleteBlocks:
            return "Delete Blocks";
        case DeleteTextId::kDeleteVertices:
            return "Delete Vertices";
        case DeleteTextId::kDeleteEdges:
            return "Delete Edges";
        case DeleteTextId::kConfirmDependants:
            return "Objects that are not selected will be deleted too.\nDelete them?";
        default:
            return {};
    }
}

std::string Text(int id) {
    std::string text = ModelResourceText(id);
    return text.empty() ? BuiltInText(id) : text;
}

// Re-anchors the contour of the area of tip t at t (its chain head), so
// that no area keeps an anchor on a removed tip.
void ReanchorContour(maTip* t) {
    if (t == nullptr || t->area == nullptr || t->area->HasFlag(FlagLoneNode)) return;
    t->area->SetContour(t->ChainHead());
}

}  // namespace

std::string DeleteSelectionOperation::GetName() const { return Text(NameId()); }

// ---------------------------------------------------------------------------
// Vertex removal

void CModelDocImpl::DeleteVertex(maNode* v) {
    // Takes care of neither ring nor areas, so the caller must have detached the vertex first, as
    // DissolveVertex does.
    if (v == nullptr || !v->IsLive()) return;
    SetVertexSelected(v, false, GetEditContext());
    nodes.DeleteNode(v);
    SetModifiedFlag(true);
}

void CModelDocImpl::DeleteIsolatedNode(maNode* v) {
    // Unlike DeleteVertex, this also clears away the area that stands for the lone vertex and
    // keeps meshNodeCount in step. A vertex that still has edges is left alone.
    if (v == nullptr || !v->IsLive() || !v->HasFlag(FlagIsolated)) return;
    if (v->HasFlag(FlagFixedNode)) --meshNodeCount;
    if (maArea* holder = v->HostArea()) {
        // The owner's state has to be saved while the holder is still linked to it.
        SaveAreaState(holder->Owner());
        holder->Unlink();
        areas.DeleteArea(holder);
    }
    SetVertexSelected(v, false, GetEditContext());
    nodes.DeleteNode(v);
    SetModifiedFlag(true);
}

// ---------------------------------------------------------------------------
// ModelDragMarks

ModelDragMarks::ModelDragMarks(CModelDocImpl& doc, const EditContext& editContext)
    : tolerance(doc.tolerance),
      document(&doc),
      context(editContext),
      deletedEdge{kBothMarks, 0},
      dissolve{FlagMarkB, FlagMarkA},
      markB(FlagMarkB),
      markA(FlagMarkA) {}

bool ModelDragMarks::TouchesDeleted(const maEdge& e) const {
    maNode* start = nullptr;
    maNode* end = nullptr;
    UserEnds(e, start, end);
    const auto deleted = [](const maNode* v) {
        return v != nullptr && (v->flags & kBothMarks) == kBothMarks;
    };
    return deleted(start) || deleted(end);
}

// Answers whether v can vanish while its two edges become one. An isolated vertex always
// qualifies. Otherwise exactly two edges must remain, with equal labels, radii closer than t and
// different far ends, and the merged edge must still pass through v. Nothing in the model changes.
bool ModelDragMarks::CanDissolve(maNode* v, double t) const {
    if (v == nullptr) return false;
    if (v->HasFlag(FlagIsolated)) return true;
    maTip* pair[2] = {nullptr, nullptr};
    int count = 0;
    for (maTip* tip : RingOf(*document, *v)) {
        const maEdge& e = *tip->edge;
        // Edges already marked for deletion count as gone: a vertex with three edges, one of them
        // marked, has two left and may dissolve.
        if (e.HasFlag(FlagMesh) || (e.flags & kBothMarks) == kBothMarks) continue;
        if (count < 2) pair[count] = tip;
        ++count;
    }
    if (count != 2) return false;
    const maEdge& first = *pair[0]->edge;
    const maEdge& second = *pair[1]->edge;
    maNode* const farSecond = pair[1]->node;
    if (pair[0]->node == farSecond) return false;
    if (first.label != second.label) return false;
    if (std::fabs(static_cast<double>(first.radius) - second.radius) >= t) return false;
    // Equal tip indexes mean that both edges start at v or both end there. Sweeps are
    // counterclockwise from start to end, so such arcs do not continue each other and their angles
    // must not be added.
    if ((first.IsArc() || second.IsArc()) && pair[0]->index == pair[1]->index) return false;

    // The merged edge: the first edge with its end at v moved to the far
    // vertex of the second.
    maEdge merged;
    merged.CopyFrom(first, true);
    // The tip that leaves v points to the first edge's far vertex; its
    // partner points to v.
    merged.tips[1 - pair[0]->index].node = farSecond;
    if (merged.Start() == merged.End()) return false;
    const double sweep = first.SweepAngle() + second.SweepAngle();
    // Arcs of π and 0.95π would give 1.95π, which is above the limit of 1.9π, so the vertex stays.
    if (sweep > kMaxMergedSweep) return false;
    if (merged.IsArc()) merged.SetArcAngle(sweep);
    // With straight edges from (0,0) through v to (10,0), v at (5,0) passes, but v at (5,1) fails
    // for a tolerance of 0.001.
    return merged.CarriesNode(*v, t);
}

// Merges the edges A–v and v–B into the kept edge A–B. Only the ring is checked here; whether
// labels, radii and shape allow it is for CanDissolve to establish beforehand.
void ModelDragMarks::DissolveVertex(maNode* v) {
    if (v == nullptr || v->HasFlag(FlagIsolated)) return;
    maTip* const q = v->RingTip();
    if (q == nullptr) return;
    maTip* const r = q->next;
    // Only a vertex between exactly two edges is dissolved.
    if (r == nullptr || r == q || r->next != q) return;
    if (q->node == r->node) return;
    CModelDocImpl& doc = *document;

    maEdge* const keep = q->edge;
    maEdge* const gone = r->edge;
    maTip* const keepFar = q->Partner();  // leaves K's far vertex
    maTip* const goneFar = r->Partner();  // leaves R's far vertex
    maNode* const goneFarVertex = r->node;
    // Labels and sweep are read before any relinking: the block labels are written back at the
    // end, and the sweep depends on ends that are about to move.
    maArea* const side0 = keep->tips[0].area;
    maArea* const side1 = keep->tips[1].area;
    const int16_t label0 = side0 != nullptr ? side0->label : -1;
    const int16_t label1 = side1 != nullptr ? side1->label : -1;
    const double sweep = keep->SweepAngle() + gone->SweepAngle();

    // No contour may stay anchored on a tip of the edge that goes.
    if (r->area != nullptr) r->area->SetContour(keepFar);
    if (goneFar->area != nullptr) goneFar->area->SetContour(q);

    keepFar->SetNode(goneFarVertex);
    keep->SetArcAngle(sweep);

    // q takes goneFar's place in B's ring. It must go in before goneFar comes out, because goneFar
    // marks the position.
    goneFar->InsertAfter(q);
    goneFar->RemoveFromRing();
    if (q->area == nullptr && q->next != nullptr) q->SetArea(q->next->area);

    // Both former tips of v now belong elsewhere or to the edge being deleted, so v must let go of
    // its ring before DeleteVertex.
    v->SetRing(nullptr);
    v->SetFlag(FlagIsolated, true);
    if (side0 != nullptr) side0->SetLabel(label0);
    if (side1 != nullptr) side1->SetLabel(label1);

    doc.SetEdgeSelected(gone, false, doc.GetEditContext());
    doc.edges.DeleteEdge(gone);
    doc.DeleteVertex(v);

    ReanchorContour(&keep->tips[0]);
    ReanchorContour(&keep->tips[1]);
}

void ModelDragMarks::DeleteEdgeAndEnds(maEdge* e) {
    if (e == nullptr) return;
    maNode* ends[2] = {nullptr, nullptr};
    // The ends must be fetched before RemoveEdge, after which the edge can no longer be asked. An
    // end left without edges goes too, unless it has a label or a user spacing.
    UserEnds(*e, ends[0], ends[1]);
    document->RemoveEdge(e);
    for (maNode* v : ends) {
        if (v == nullptr || !v->IsLive() || !v->HasFlag(FlagIsolated)) continue;
        if (v->label != -1 || v->HasFlag(FlagUserSpacing)) continue;
        document->DeleteIsolatedNode(v);
        if (ends[1] == ends[0]) break;
    }
}

void ModelDragMarks::DeleteEdgeAndMarkedEnds(maEdge* e) {
    if (e == nullptr) return;
    maNode* ends[2] = {nullptr, nullptr};
    UserEnds(*e, ends[0], ends[1]);
    document->RemoveEdge(e);
    for (maNode* v : ends) {
        if (v == nullptr || !v->IsLive() || !v->HasFlag(FlagIsolated)) continue;
        // Here the mark decides: an end with FlagMarkA goes even if it has a label or user
        // spacing, and an unmarked end stays although it is now bare.
        if (!v->HasFlag(FlagMarkA) || v->HasFlag(FlagMesh)) continue;
        document->DeleteIsolatedNode(v);
        if (ends[1] == ends[0]) break;
    }
}

// Selects what would be deleted so that the user sees it, asks, and restores the selection before
// throwing DeletionDeclined on a refusal. Non-interactive calls skip the question, and without a
// message box hook the answer counts as yes.
void ModelDragMarks::ConfirmDependants(uint16_t vertexMask, uint16_t edgeMask) {
    if (context.interactive == 0) return;
    CModelDocImpl& doc = *document;
    const uint16_t sel = CModelDocImpl::SelectionFlag(context);

    // Remember the selection.
    for (maArea& a : doc.areas) {
        if (a.HasFlag(sel)) a.flags |= FlagMark;
    }
    for (maEdge& e : doc.edges) {
        if (e.HasFlag(sel)) e.flags |= FlagMark;
    }
    for (maNode& v : doc.nodes) {
        if (v.HasFlag(sel)) v.flags |= FlagMark;
    }

    // Show what goes.
    for (maEdge& e : doc.edges) {
        if ((e.flags & edgeMask) == edgeMask && IsLiveEdge(e))
            doc.SetEdgeSelected(&e, true, context);
    }
    for (maNode& v : doc.nodes) {
        if (v.HasFlag(FlagMesh)) continue;
        const bool isolated = v.HasFlag(FlagIsolated);
        if (isolated && (v.flags & vertexMask) == vertexMask) {
            doc.SetVertexSelected(&v, true, context);
            continue;
        }
        // Mirrors DeleteEdgeAndEnds: a vertex with a label or user spacing survives the loss of
        // its edges. Others are shown only if every edge goes; with two of three edges marked, the
        // vertex stays.
        if (v.label != -1 || v.HasFlag(FlagUserSpacing)) continue;
        bool alone = isolated;
        if (!isolated) {
            alone = true;
            for (maTip* tip : RingOf(doc, v)) {
                if ((tip->edge->flags & edgeMask) != edgeMask) alone = false;
            }
        }
        if (alone) doc.SetVertexSelected(&v, true, context);
    }
    doc.NotifyViews(nullptr);

    int answer = IDYES;
    if (const auto& box = GetModelHooks().messageBox) {
        answer = box(DeleteTextId::kConfirmDependants, Text(DeleteTextId::kConfirmDependants),
                     kMessageYesNo);
    }

    // Give the selection back.
    doc.ClearSelection(context);
    for (maNode& v : doc.nodes) {
        if (v.HasFlag(FlagMark)) {
            doc.SetVertexSelected(&v, true, context);
            v.flags &= static_cast<uint16_t>(~FlagMark);
        }
    }
    for (maEdge& e : doc.edges) {
        if (e.HasFlag(FlagMark)) {
            doc.SetEdgeSelected(&e, true, context);
            e.flags &= static_cast<uint16_t>(~FlagMark);
        }
    }
    for (maArea& a : doc.areas) {
        if (a.HasFlag(FlagMark)) {
            doc.SetBlockSelected(&a, true, context);
            a.flags &= static_cast<uint16_t>(~FlagMark);
        }
    }
    doc.NotifyViews(nullptr);
    if (answer != IDYES) throw DeletionDeclined{};
}

// Removes edges with mark B first, since that is what isolates vertices and reduces others to two
// edges. Only then can the later passes find vertices to delete or dissolve.
void ModelDragMarks::Apply() {
    CModelDocImpl& doc = *document;
    const int64_t rounds = RoundLimit(doc);
    for (int64_t round = 0, removed = 1; removed != 0 && round < rounds; ++round) {
        removed = 0;
        for (maEdge& e : doc.edges) {
            if (!e.HasFlag(markB) || !IsLiveEdge(e)) continue;
            DeleteEdgeAndEnds(&e);
            removed = 1;
        }
    }
    for (maNode& v : doc.nodes) {
        if ((v.flags & kBothMarks) != kBothMarks || v.HasFlag(FlagMesh)) continue;
        if (v.HasFixedMeshEdge()) doc.RebuildAreasAround(&v);
    }
    for (maNode& v : doc.nodes) {
        if (v.HasFlag(FlagIsolated) && v.HasFlag(markA) && !v.HasFlag(FlagMesh)) {
            doc.DeleteIsolatedNode(&v);
        }
    }
    const uint16_t sel = CModelDocImpl::SelectionFlag(context);
    for (maNode& v : doc.nodes) {
        if (!v.HasFlag(sel) || v.HasFlag(FlagMesh) || v.HasFlag(FlagIsolated)) continue;
        if (CanDissolve(&v, tolerance)) DissolveVertex(&v);
    }
}

void ModelDragMarks::RemoveDependants() {
    CModelDocImpl& doc = *document;
    const int64_t rounds = RoundLimit(doc);
    for (int64_t round = 0, removed = 1; removed != 0 && round < rounds; ++round) {
        removed = 0;
        for (maEdge& e : doc.edges) {
            // Edges that also carry mark B are left to Apply.
            if (!e.HasFlag(markA) || e.HasFlag(markB) || !IsLiveEdge(e)) continue;
            DeleteEdgeAndMarkedEnds(&e);
            removed = 1;
        }
    }
}

// ---------------------------------------------------------------------------
// The deletion

void CModelDocImpl::DeleteSelection(const EditContext& context) {
    bool opened = false;
    try {
        SelectionMarks::Compute(*this, context);
        int nameId = DeleteTextId::kDeleteVertices;
        if (AnySelected(context, 1)) {
            nameId = DeleteTextId::kDeleteBlocks;
        } else if (AnySelected(context, 2)) {
            nameId = DeleteTextId::kDeleteEdges;
        }
        ModelDragMarks marks(*this, context);
        const uint16_t sel = SelectionFlag(context);

        for (maNode& v : nodes) {
            if (!v.HasFlag(sel) || v.HasFlag(FlagMesh)) continue;
            if (!marks.CanDissolve(&v, tolerance)) continue;
            // Clearing FlagMarkA turns deletion into dissolving. This has to precede the edge pass
            // below, where TouchesDeleted would otherwise condemn the edges of a vertex that can
            // simply be merged away.
            v.flags |= FlagMarkB;
            v.flags &= static_cast<uint16_t>(~FlagMarkA);
        }

        bool dependants = false;
        for (maEdge& e : edges) {
            if (!IsLiveEdge(e) || (e.flags & kBothMarks) == kBothMarks) continue;
            if (!marks.TouchesDeleted(e)) continue;
            e.flags |= kBothMarks;
            dependants = true;
        }
        // Asked before the operation opens, so a refusal leaves no undo step behind.
        if (dependants) marks.ConfirmDependants(FlagMarkA, kBothMarks);

        if (context.interactive != 0) {
            BeginOperation(std::make_unique<DeleteSelectionOperation>(nameId), context);
            opened = true;
        }
        // The selection has served its purpose; from here on the marks alone decide what goes.
        ClearSelection(context);

        for (maNode& v : nodes) {
            if (v.HasFlag(FlagIsolated) && v.HasFlag(FlagMarkB)) DeleteIsolatedNode(&v);
        }
        // The loop ends with the first pass that finds no marked edge. The limit is taken before
        // anything is removed, so 3 edges allow 4 rounds.
        const int64_t rounds = RoundLimit(*this);
        for (int64_t round = 0, removed = 1; removed != 0 && round < rounds; ++round) {
            removed = 0;
            for (maEdge& e : edges) {
                if ((e.flags & kBothMarks) != kBothMarks || e.HasFlag(FlagMesh)) continue;
                marks.DeleteEdgeAndEnds(&e);
                removed = 1;
            }
        }
        for (maNode& v : nodes) {
            if (v.HasFlag(FlagMarkB) && v.HasFixedMeshEdge()) RebuildAreasAround(&v);
        }
        for (maNode& v : nodes) {
            if (marks.dissolve.Matches(v.flags) && !v.HasFlag(FlagMesh)) marks.DissolveVertex(&v);
        }
        // Catches vertices that became isolated only through the edge removal, including labelled
        // ones that DeleteEdgeAndEnds spared; being marked themselves, they go after all.
        for (maNode& v : nodes) {
            if (v.HasFlag(FlagIsolated) && v.HasFlag(FlagMarkB)) DeleteIsolatedNode(&v);
        }
        if (opened) {
            // Reset before the call, so that an exception from EndOperation does not make the
            // handler end the operation a second time.
            opened = false;
            EndOperation();
        }
        NotifyAllLabelsUse();
    } catch (...) {
        // The deletion ends silently. What changed so far stays one
        // undoable step; a deletion declined before anything changed
        // leaves no work marks behind.
        if (opened) {
            try {
                EndOperation();
            } catch (...) {
            }
        } else if (context.interactive != 0) {
            ClearNodeMarks();
            ClearEdgeMarks();
            ClearAreaMarks();
        }
    }
}

}  // namespace ModelSpace
