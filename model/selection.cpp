/*
 * Keeps which vertices, edges and blocks of a model are selected, and turns that selection into
 * the marks that say what a move carries. There are two separate selections, one for a context
 * with an owner and one for a context without; each has its own flag bit and its own three
 * counters. The document's single-object setters save a record, change its bit and adjust the
 * counter, and the toggles, select-all, clearing and selection by label go through them.
 * SelectionMarks::Compute then reads the bits in a fixed order, vertices, areas, edges and
 * vertices again, because each step builds on marks left by the one before.
 */
#include "model/selection.h"

#include <cstring>
#include <memory>

#include "model/edge_geometry.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/model_state.h"

using namespace ModelOnlySpace;

namespace ModelOnlySpace {

namespace {

// Both marks together mean that a record moves as a whole, so tests compare with the full mask: a
// record with FlagMarkA alone is only partly moved.
constexpr uint16_t kMaskAB = FlagMarkA | FlagMarkB;

void SetBit(uint16_t& flags, uint16_t bit, bool on) {
    flags = on ? static_cast<uint16_t>(flags | bit) : static_cast<uint16_t>(flags & ~bit);
}

// Clearing comes after setting, so a bit given in both masks ends up cleared: flags 0x1 with set
// 0x2 and clear 0x3 give 0.
void ApplyMask(uint16_t& flags, uint16_t set, uint16_t clear) {
    flags = static_cast<uint16_t>((flags | set) & ~clear);
}

// Visits every tip of the loop from `start` (start included). The walk stops
// when it comes back to the start, at a null link, or after `limit` steps,
// so a damaged loop cannot hold it forever.
template <class Visit>
void ForEachOnLoop(maTip* start, int64_t limit, Visit&& visit) {
    maTip* t = start;
    for (int64_t steps = 0; t != nullptr && steps < limit; ++steps) {
        visit(t);
        // The link is read after the visit, so a visitor may change flags but must not relink or
        // free the tip it is given.
        t = t->NextOnContour();
        if (t == start) break;
    }
}

// Visits every tip of a vertex's ring, from its anchor.
template <class Visit>
void ForEachInRing(const maNode& vertex, int64_t limit, Visit&& visit) {
    // A vertex without a ring tip gets no visits. As on a loop, the next link is followed after
    // the visit and must still be intact then.
    maTip* start = vertex.RingTip();
    maTip* t = start;
    for (int64_t steps = 0; t != nullptr && steps < limit; ++steps) {
        visit(t);
        t = t->next;
        if (t == start) break;
    }
}

// The records of a block's family: the top-level record when it has a
// contour, then its children.
template <class Visit>
void ForEachFamilyRecord(maArea* top, int64_t limit, Visit&& visit) {
    // A top-level record's next link leads to its first child, and each child's next link to its
    // sibling, ending at null. The steps count children only, so the top-level record does not use
    // up the limit.
    if (top->contour != nullptr) visit(top);
    int64_t steps = 0;
    for (maArea* child = top->next; child != nullptr && steps < limit; child = child->next) {
        visit(child);
        ++steps;
    }
}

// The vertices a record stands on: its lone vertex, or the vertices its
// contour tips point to.
template <class Visit>
void ForEachRecordVertex(maArea* record, int64_t limit, Visit&& visit) {
    // A record with a lone vertex has no loop to walk. On a loop, a vertex that the contour passes
    // twice is visited twice, so visitors must give the same result when repeated.
    if (maNode* lone = record->LoneVertex()) {
        visit(lone);
        return;
    }
    ForEachOnLoop(record->ContourTip(), limit, [&](maTip* t) {
        if (t->node != nullptr) visit(t->node);
    });
}

bool IsBlock(const maArea& area) { return area.IsTopLevel() && area.contour != nullptr; }

// Where mesher vertices split an edge into pieces, a piece that starts at one of them does not
// count. The piece with a real start stands for the whole chain, and SetEdgeSelected reaches the
// others from it.
bool IsLiveEdge(const maEdge& edge) {
    return !edge.HasFlag(FlagMesh) && (edge.Start() == nullptr || !edge.Start()->HasFlag(FlagMesh));
}

// The owner areas around a vertex: the block of the host record of an
// isolated vertex, else the block of every tip of its ring.
template <class Visit>
void ForEachAreaAround(const maNode& vertex, Visit&& visit) {
    // The same block is visited once for each of its tips in the ring, so a visitor must be
    // repeatable: setting or clearing bits is, flipping them would not be.
    if (vertex.HasFlag(FlagIsolated)) {
        if (maArea* host = vertex.HostArea()) visit(host->Owner());
        return;
    }
    // A ring holds at most every tip of the model; 1 << 24 bounds a damaged
    // ring without knowing the pool.
    ForEachInRing(vertex, int64_t{1} << 24, [&](maTip* t) {
        if (maArea* owner = t->Owner()) visit(owner);
    });
}

}  // namespace

// ---------------------------------------------------------------------------
// Record members

void maNode::MaskAreasAround(uint16_t set, uint16_t clear) {
    ForEachAreaAround(*this, [&](maArea* area) { ApplyMask(area->flags, set, clear); });
}

// The old FlagMarkA is overwritten, not added to: the vertex loses it when no meshed block around
// it carries FlagMarkB. The block marks must therefore be settled before this is called.
void maNode::MarkByMeshedArea() {
    bool found = false;
    ForEachAreaAround(*this, [&](maArea* area) {
        if (area->HasFlag(FlagMesh) && area->HasFlag(FlagMarkB)) found = true;
    });
    SetBit(flags, FlagMarkA, found);
}

// An edge between two real vertices is marked when at least one end moves, since its shape then
// changes. FlagMarkB is always cleared here, so the passes that grant it must run afterwards. An
// edge with a missing end gets neither mark.
void maEdge::MarkAFromEnds() {
    const maNode* s = Start();
    const maNode* e = End();
    bool marked = s != nullptr && e != nullptr && s->HasFlag(FlagMarkA) && e->HasFlag(FlagMarkA);
    const bool onChain =
        s != nullptr && e != nullptr && (s->HasFlag(FlagMesh) || e->HasFlag(FlagMesh));
    if (!marked && s != nullptr && e != nullptr && !onChain) {
        marked = s->HasFlag(FlagMarkA) || e->HasFlag(FlagMarkA);
    } else if (!marked && onChain) {
        // The marking of selected edges and blocks passes over ends that carry FlagMesh, so such
        // an end says nothing about the move. The edge is copied into a scratch edge and the ends
        // of that copy are asked instead.
        ScratchEdge scratch(FloatPoint{}, FloatPoint{}, 0.0f);
        CopyTo(scratch.edge);
        const maNode* us = scratch.edge.Start();
        const maNode* ue = scratch.edge.End();
        marked =
            (us != nullptr && us->HasFlag(FlagMarkA)) || (ue != nullptr && ue->HasFlag(FlagMarkA));
    }
    SetBit(flags, FlagMarkA, marked);
    SetBit(flags, FlagMarkB, false);
}

// Copies the top-level record's two marks to this record, then works out for this record alone
// whether some (FlagAreaWork0400) and whether all (FlagAreaWork0800) of its real vertices move. A
// closer look is needed only when the block is partly moved. For example, if one of four outer
// vertices is marked and none on a hole, the outer record gets FlagAreaWork0400 only and the hole
// gets neither, although both carry FlagMarkA.
void maArea::SummariseMarks(const maArea* top) {
    const bool a = top->HasFlag(FlagMarkA);
    const bool b = top->HasFlag(FlagMarkB);
    SetBit(flags, FlagMarkA, a);
    SetBit(flags, FlagMarkB, b);
    bool some = a;
    bool every = b;
    if (a && !b) {
        bool anyReal = false;
        bool anyMarked = false;
        bool anyUnmarked = false;
        auto look = [&](maNode* vertex) {
            if (vertex->HasFlag(FlagMesh)) return;
            anyReal = true;
            if (vertex->HasFlag(FlagMarkA)) {
                anyMarked = true;
            } else {
                anyUnmarked = true;
            }
        };
        ForEachRecordVertex(this, int64_t{1} << 24, look);
        // A record that stands on mesher vertices only has nothing to judge by and follows its
        // block: it gets both work bits.
        some = !anyReal || anyMarked;
        every = HasFlag(FlagMarkA) && !anyUnmarked;
    }
    SetBit(flags, FlagAreaWork0400, some);
    SetBit(flags, FlagAreaWork0800, every);
}

}  // namespace ModelOnlySpace

namespace ModelSpace {

namespace {

// Counters are array indices and masks are bits for AnySelected, and they run in opposite order:
// the mask is 4 >> counter, so vertices are 0 and 4, edges 1 and 2, blocks 2 and 1. Mixing them up
// would test the wrong kind.
constexpr int kVertexCounter = 0;
constexpr int kEdgeCounter = 1;
constexpr int kAreaCounter = 2;
constexpr int kVertexMask = 4;
constexpr int kEdgeMask = 2;
constexpr int kAreaMask = 1;

// Upper bound of any walk over rings, loops and child lists of a model:
// every tip is met at most once by a sound walk.
int64_t WalkLimit(const CModelDocImpl& doc) {
    // Each edge has two tips, so 10 edges and 3 areas give 20 + 3 + 2 = 25 steps. The cast comes
    // before the doubling so that a large edge count cannot overflow 32 bits.
    return 2 * static_cast<int64_t>(doc.edges.GetCount()) + doc.areas.GetCount() + 2;
}

// Sets `bit` to `on` on every vertex of the context's selection (see
// ModelSelection::ForEachSelected).
void MarkSelectionVertices(CModelDocImpl& doc, const EditContext& context, uint16_t bit, bool on) {
    // A vertex is reached if it is selected itself, is an end of a selected edge or lies on a
    // record of a selected block, holes and lone vertices included. Vertices reached twice do no
    // harm because the bit is set to a fixed value.
    const uint16_t sel = CModelDocImpl::SelectionFlag(context);
    const int64_t limit = WalkLimit(doc);
    if (doc.AnySelected(context, kVertexMask)) {
        for (maNode& vertex : doc.nodes) {
            if (vertex.HasFlag(sel)) SetBit(vertex.flags, bit, on);
        }
    }
    // Mesher vertices are passed over. A selected chain still has its real ends marked, because
    // its outer pieces carry the selection bit too.
    auto markReal = [&](maNode* vertex) {
        if (vertex != nullptr && !vertex->HasFlag(FlagMesh)) SetBit(vertex->flags, bit, on);
    };
    if (doc.AnySelected(context, kEdgeMask)) {
        for (maEdge& edge : doc.edges) {
            if (!edge.HasFlag(sel)) continue;
            markReal(edge.Start());
            markReal(edge.End());
        }
    }
    if (doc.AnySelected(context, kAreaMask)) {
        for (maArea& area : doc.areas) {
            if (!IsBlock(area) || !area.HasFlag(sel)) continue;
            ForEachFamilyRecord(&area, limit, [&](maArea* record) {
                ForEachRecordVertex(record, limit, markReal);
            });
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// SelectOperation

std::string SelectOperation::GetName() const { return ModelResourceText(nameId); }

// KeepChangedFlips has to run before selectionOnly is reset, and before the base class ends the
// recording. The reset makes the setting hold for one recording only.
void SelectOperation::EndRecording(ModelState& entry) {
    CModelDocImpl& doc = *entry.document;
    if (selectionOnly) entry.KeepChangedFlips(flag);
    if (!doc.IsUpdateDeferred()) doc.NotifyViews(nullptr);
    selectionOnly = false;
    UndoableOperation::EndRecording(entry);
}

// The three toggles flip the bit with exclusive or, so a second call restores the first state.
// Unlike the document's setters they leave the selection counters alone and do not follow an
// edge's chain: each piece needs its own call.
void SelectOperation::ToggleArea(maArea* area) {
    if (area != nullptr) area->flags ^= flag;
}

void SelectOperation::ToggleEdge(maEdge* edge) {
    if (edge != nullptr) edge->flags ^= flag;
}

void SelectOperation::ToggleNode(maNode* node) {
    if (node != nullptr) node->flags ^= flag;
}

// ---------------------------------------------------------------------------
// Visitors

void ModelSelection::ForEachSelected(CModelDocImpl& doc, const EditContext& context, bool value) {
    MarkSelectionVertices(doc, context, FlagMark, value);
}

// Called with true and later with false, this reaches the same edges only if the selection has not
// changed in between; otherwise some keep FlagMark.
void ModelSelection::MarkSelectedEdges(CModelDocImpl& doc, const EditContext& context, bool value) {
    const uint16_t sel = CModelDocImpl::SelectionFlag(context);
    const int64_t limit = WalkLimit(doc);
    if (doc.AnySelected(context, kEdgeMask)) {
        for (maEdge& edge : doc.edges) {
            if (edge.HasFlag(sel)) SetBit(edge.flags, FlagMark, value);
        }
    }
    if (doc.AnySelected(context, kAreaMask)) {
        for (maArea& area : doc.areas) {
            if (!IsBlock(area) || !area.HasFlag(sel)) continue;
            ForEachFamilyRecord(&area, limit, [&](maArea* record) {
                ForEachOnLoop(record->ContourTip(), limit, [&](maTip* t) {
                    // An edge with the block on both sides is met twice on its loops, which is
                    // harmless since the value is fixed.
                    if (IsLiveEdge(*t->edge)) SetBit(t->edge->flags, FlagMark, value);
                });
            });
        }
    }
}

// ---------------------------------------------------------------------------
// Selection marks

void SelectionMarks::Compute(CModelDocImpl& doc, const EditContext& context) {
    // The order matters: areas are judged by their marked vertices, edges by vertex and area
    // marks, and the last step by finished edge marks. No step clears FlagMarkA on a vertex, so a
    // vertex that carries it beforehand counts as moving as well.
    MarkSelectedVertices(doc, context);
    MarkAreas(doc, context);
    MarkEdges(doc, context);
    MarkVertices(doc, context);
}

void SelectionMarks::MarkSelectedVertices(CModelDocImpl& doc, const EditContext& context) {
    MarkSelectionVertices(doc, context, FlagMarkA, true);
}

void SelectionMarks::MarkAreas(CModelDocImpl& doc, const EditContext& context) {
    const uint16_t sel = CModelDocImpl::SelectionFlag(context);
    const int64_t limit = WalkLimit(doc);
    for (maArea& area : doc.areas) {
        // Each block starts as wholly moved but not touched. The next two passes correct this: a
        // marked real vertex gives its blocks FlagMarkA, an unmarked one takes FlagMarkB away. A
        // square with one marked corner ends with FlagMarkA only; with all four marked it has
        // both.
        if (IsBlock(area)) ApplyMask(area.flags, FlagMarkB, FlagMarkA);
    }
    for (maNode& vertex : doc.nodes) {
        if (!vertex.HasFlag(FlagMesh) && vertex.HasFlag(FlagMarkA)) {
            vertex.MaskAreasAround(FlagMarkA, 0);
        }
    }
    for (maNode& vertex : doc.nodes) {
        if (!vertex.HasFlag(FlagMesh) && !vertex.HasFlag(FlagMarkA)) {
            vertex.MaskAreasAround(0, FlagMarkB);
        }
    }
    // A selected block gets both marks whatever its vertices say. Without this, a selected block
    // standing only on mesher vertices would lack FlagMarkA, since the passes above skip those.
    if (doc.AnySelected(context, kAreaMask)) {
        for (maArea& area : doc.areas) {
            if (area.HasFlag(sel)) ApplyMask(area.flags, kMaskAB, 0);
        }
    }
    for (maArea& top : doc.areas) {
        if (!top.IsTopLevel()) continue;
        // Runs last because it copies the top-level marks to the children, and they must be final
        // by then.
        ForEachFamilyRecord(&top, limit, [&](maArea* record) { record->SummariseMarks(&top); });
    }
}

void SelectionMarks::MarkEdges(CModelDocImpl& doc, const EditContext& context) {
    const uint16_t sel = CModelDocImpl::SelectionFlag(context);
    for (maEdge& edge : doc.edges) {
        // Has to come first: it clears FlagMarkB, which the passes below then grant.
        if (!edge.HasFlag(FlagMesh)) edge.MarkAFromEnds();
    }
    if (doc.AnySelected(context, kAreaMask)) {
        for (maEdge& edge : doc.edges) {
            if (edge.HasFlag(FlagMesh)) continue;
            const maArea* left = edge.tips[0].Owner();
            const maArea* right = edge.tips[1].Owner();
            // One selected side is enough here, so the border of a selected block moves whole even
            // where its neighbour stays.
            if ((left != nullptr && left->HasFlag(sel)) ||
                (right != nullptr && right->HasFlag(sel))) {
                ApplyMask(edge.flags, kMaskAB, 0);
            }
        }
    }
    for (maEdge& edge : doc.edges) {
        if (!edge.HasFlag(FlagMesh)) continue;
        const maArea* left = edge.tips[0].Owner();
        const maArea* right = edge.tips[1].Owner();
        // A mesher edge moves only when the blocks on both of its sides are wholly moved. Inside
        // one block both sides name the same block.
        if (left != nullptr && right != nullptr && left->HasFlag(FlagMarkB) &&
            right->HasFlag(FlagMarkB)) {
            ApplyMask(edge.flags, kMaskAB, 0);
        }
    }
    if (doc.AnySelected(context, kEdgeMask)) {
        for (maEdge& edge : doc.edges) {
            if (edge.HasFlag(sel)) ApplyMask(edge.flags, kMaskAB, 0);
        }
    }
}

void SelectionMarks::MarkVertices(CModelDocImpl& doc, const EditContext& context) {
    const uint16_t sel = CModelDocImpl::SelectionFlag(context);
    auto setEnds = [](maEdge& edge, bool on) {
        if (maNode* s = edge.Start()) SetBit(s->flags, FlagMarkB, on);
        if (maNode* e = edge.End()) SetBit(e->flags, FlagMarkB, on);
    };
    // The two loops cannot be swapped or merged: the second takes FlagMarkB back from the ends of
    // each edge that does not move whole. A vertex with three edges, two of them wholly moved, is
    // set by the first loop and cleared by the second, so the mark survives only where all its
    // edges move whole.
    for (maEdge& edge : doc.edges) {
        if ((edge.flags & kMaskAB) == kMaskAB) setEnds(edge, true);
    }
    for (maEdge& edge : doc.edges) {
        if ((edge.flags & kMaskAB) != kMaskAB) setEnds(edge, false);
    }
    // Isolated vertices have no edges to take a mark from, so the block that hosts them decides.
    if (doc.AnySelected(context, kAreaMask)) {
        for (maNode& vertex : doc.nodes) {
            if (!vertex.HasFlag(FlagIsolated)) continue;
            const maArea* host = vertex.HostArea();
            if (host != nullptr && host->Owner()->HasFlag(sel))
                SetBit(vertex.flags, FlagMarkB, true);
        }
    }
    // Comes last so that a directly selected vertex keeps FlagMarkB even when one of its edges
    // stays partly behind.
    if (doc.AnySelected(context, kVertexMask)) {
        for (maNode& vertex : doc.nodes) {
            if (vertex.HasFlag(sel)) SetBit(vertex.flags, FlagMarkB, true);
        }
    }
}

// ---------------------------------------------------------------------------
// The document's selection operations

uint16_t CModelDocImpl::SelectionFlag(const EditContext& context) {
    // The flag and the counters of SelectionCounters must be chosen from the same context, or one
    // selection's bits would be counted in the other's totals.
    return context.owner != nullptr ? FlagSelected : FlagShapeSelected;
}

std::array<int32_t, 3>& CModelDocImpl::SelectionCounters(const EditContext& context) {
    return context.owner != nullptr ? selectedInView : selectedInShapes;
}

// Returns whether the vertex is selected afterwards. A vertex already in the wanted state returns
// early, which keeps the counter from being changed twice; a mesher vertex is refused.
bool CModelDocImpl::SetVertexSelected(maNode* vertex, bool state, const EditContext& context) {
    if (vertex == nullptr) return false;
    const uint16_t sel = SelectionFlag(context);
    if (vertex->HasFlag(sel) == state) return state;
    if (vertex->HasFlag(FlagMesh)) return false;
    // Must precede the change: the saved state is meant to hold the old bit.
    SaveNodeState(vertex);
    SetBit(vertex->flags, sel, state);
    SelectionCounters(context)[kVertexCounter] += state ? 1 : -1;
    return state;
}

bool CModelDocImpl::SetBlockSelected(maArea* block, bool state, const EditContext& context) {
    if (block == nullptr) return false;
    // A child record, such as a hole, stands for its whole block: the bit and the count live on
    // the top-level record. One without a contour cannot be selected and returns its present
    // state.
    maArea* top = block->Owner();
    const uint16_t sel = SelectionFlag(context);
    if (top->HasFlag(sel) == state || top->contour == nullptr) return top->HasFlag(sel);
    SaveAreaState(top);
    SetBit(top->flags, sel, state);
    SelectionCounters(context)[kAreaCounter] += state ? 1 : -1;
    return state;
}

// Selects or clears an edge together with the pieces joined to it across mesher vertices, and
// counts them as one. If mesher vertices split an edge into three pieces, calling this on the
// middle one flips all three, while the counter moves by 1.
bool CModelDocImpl::SetEdgeSelected(maEdge* edge, bool state, const EditContext& context) {
    if (edge == nullptr) return false;
    const uint16_t sel = SelectionFlag(context);
    if (edge->HasFlag(sel) == state) return state;
    if (edge->HasFlag(FlagMesh)) return false;
    auto flip = [&](maEdge* piece) {
        // A closed chain is walked from both ends and meets the same pieces again; this test keeps
        // them from being saved a second time, when they already hold the new bit.
        if (piece->HasFlag(sel) == state) return;
        SaveEdgeState(piece);
        SetBit(piece->flags, sel, state);
    };
    flip(edge);
    // The pieces joined to the edge across mesher vertices, at both ends:
    // from a tip that reaches a mesher vertex, the next piece is the first
    // following tip of that vertex's ring whose edge is no mesher edge.
    const int64_t limit = WalkLimit(*this);
    for (maTip& end : edge->tips) {
        maTip* p = &end;
        for (int64_t steps = 0; steps < limit; ++steps) {
            // A tip's node is the vertex it points to. A real vertex, or none, ends the chain on
            // this side.
            if (p->node == nullptr || !p->node->HasFlag(FlagMesh)) break;
            maTip* const partner = p->Partner();
            maTip* piece = partner->next;
            int64_t guard = 0;
            while (piece != nullptr && piece != partner && piece->edge->HasFlag(FlagMesh) &&
                   ++guard < limit) {
                piece = piece->next;
            }
            // Stops when the ring holds no further piece or the chain has closed on the edge it
            // began with.
            if (piece == nullptr || piece == partner || piece->edge == edge ||
                piece->edge->HasFlag(FlagMesh)) {
                break;
            }
            flip(piece->edge);
            // The piece leaves the vertex just passed, so its node is the far end and the walk
            // goes on from there.
            p = piece;
        }
    }
    SelectionCounters(context)[kEdgeCounter] += state ? 1 : -1;
    return state;
}

void CModelDocImpl::ToggleVertex(maNode* vertex, const EditContext& context) {
    if (vertex != nullptr)
        SetVertexSelected(vertex, !vertex->HasFlag(SelectionFlag(context)), context);
}

void CModelDocImpl::ToggleEdge(maEdge* edge, const EditContext& context) {
    if (edge != nullptr) SetEdgeSelected(edge, !edge->HasFlag(SelectionFlag(context)), context);
}

void CModelDocImpl::ToggleBlock(maArea* block, const EditContext& context) {
    if (block != nullptr) {
        SetBlockSelected(block, !block->Owner()->HasFlag(SelectionFlag(context)), context);
    }
}

// A negative state toggles, zero clears and a positive one selects. Kinds other than block, edge
// and vertex do nothing.
void CModelDocImpl::SelectObject(int32_t kind, void* object, int state,
                                 const EditContext& context) {
    if (object == nullptr) return;
    // Observers hear of a label only in the selection with an owner, and only when the object is
    // not selected yet. The flag must be read before the change below; an unknown kind leaves
    // `selected` true and so notifies no one.
    if (state != 0 && context.owner != nullptr) {
        int32_t label = -1;
        bool selected = true;
        switch (kind) {
            case kObjectBlock: {
                const maArea* top = static_cast<maArea*>(object)->Owner();
                label = top->label;
                selected = top->HasFlag(FlagSelected);
                break;
            }
            case kObjectEdge:
                label = static_cast<maEdge*>(object)->label;
                selected = static_cast<maEdge*>(object)->HasFlag(FlagSelected);
                break;
            case kObjectVertex:
                label = static_cast<maNode*>(object)->label;
                selected = static_cast<maNode*>(object)->HasFlag(FlagSelected);
                break;
            default:
                break;
        }
        if (!selected) NotifyLabelObservers(label, kind);
    }
    switch (kind) {
        case kObjectBlock:
            if (state < 0) {
                ToggleBlock(static_cast<maArea*>(object), context);
            } else {
                SetBlockSelected(static_cast<maArea*>(object), state != 0, context);
            }
            break;
        case kObjectEdge:
            if (state < 0) {
                ToggleEdge(static_cast<maEdge*>(object), context);
            } else {
                SetEdgeSelected(static_cast<maEdge*>(object), state != 0, context);
            }
            break;
        case kObjectVertex:
            if (state < 0) {
                ToggleVertex(static_cast<maNode*>(object), context);
            } else {
                SetVertexSelected(static_cast<maNode*>(object), state != 0, context);
            }
            break;
        default:
            break;
    }
}

void CModelDocImpl::SelectAll(const EditContext& context) {
    const uint16_t sel = SelectionFlag(context);
    for (maNode& vertex : nodes) {
        if (!vertex.HasFlag(FlagMesh) && !vertex.HasFlag(sel))
            SetVertexSelected(&vertex, true, context);
    }
    for (maEdge& edge : edges) {
        // Pieces starting at a mesher vertex are left out, because selecting the piece with the
        // real start flips them too.
        if (IsLiveEdge(edge) && !edge.HasFlag(sel)) SetEdgeSelected(&edge, true, context);
    }
    for (maArea& area : areas) {
        if (IsBlock(area) && !area.HasFlag(sel)) SetBlockSelected(&area, true, context);
    }
}

void CModelDocImpl::ClearSelection(const EditContext& context) {
    const uint16_t sel = SelectionFlag(context);
    if (AnySelected(context, kAreaMask)) {
        for (maArea& area : areas) {
            if (area.HasFlag(sel)) SetBlockSelected(&area, false, context);
            // The setter lowers the counter, so the loop can end once the last selected block is
            // cleared instead of going through the whole pool. The edge and vertex loops do the
            // same.
            if (!AnySelected(context, kAreaMask)) break;
        }
    }
    if (AnySelected(context, kEdgeMask)) {
        for (maEdge& edge : edges) {
            if (edge.HasFlag(sel)) SetEdgeSelected(&edge, false, context);
            if (!AnySelected(context, kEdgeMask)) break;
        }
    }
    if (AnySelected(context, kVertexMask)) {
        for (maNode& vertex : nodes) {
            if (vertex.HasFlag(sel)) SetVertexSelected(&vertex, false, context);
            if (!AnySelected(context, kVertexMask)) break;
        }
    }
}

// The operation begins before the old selection is cleared, so clearing and selecting belong to
// one operation. A name that matches no label, or an unknown kind, leaves the selection empty, and
// the operation is still ended.
void CModelDocImpl::SelectByLabel(std::string_view name, int32_t kind) {
    const EditContext context = GetEditContext();
    BeginOperation(std::make_unique<SelectOperation>(kSelectByLabelName, SelectionFlag(context)),
                   context);
    ClearSelection(context);
    int32_t index = -1;
    if (kind >= kObjectBlock && kind <= kObjectVertex) {
        // Each kind has its own usage bit from bit 8 up, so a kind of value 1 would test 1 << 9 =
        // 0x0200. A label with the right name but used for another kind is passed over.
        const auto usage = static_cast<uint16_t>(1u << (8 + kind));
        for (maLabel& label : labels) {
            // The length is bounded because a name that fills the whole array need not have a
            // terminating zero.
            const std::string_view labelName(label.name, strnlen(label.name, kLabelNameSize));
            if (label.HasFlag(usage) && labelName == name) {
                index = labels.IndexOf(&label);
                break;
            }
        }
    }
    if (index != -1) {
        switch (kind) {
            case kObjectBlock:
                for (maArea& area : areas) {
                    if (IsBlock(area) && area.label == index)
                        SetBlockSelected(&area, true, context);
                }
                break;
            case kObjectEdge:
                for (maEdge& edge : edges) {
                    if (IsLiveEdge(edge) && edge.label == index)
                        SetEdgeSelected(&edge, true, context);
                }
                break;
            case kObjectVertex:
                for (maNode& vertex : nodes) {
                    if (!vertex.HasFlag(FlagMesh) && vertex.label == index) {
                        SetVertexSelected(&vertex, true, context);
                    }
                }
                break;
            default:
                break;
        }
    }
    EndOperation();
}

}  // namespace ModelSpace
