#include "model/mesh_removal.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "base/geometry.h"
#include "model/kernel_grid.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/record_walk.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

// Work bits of the removal passes.
constexpr uint16_t kDeleteBit = FlagEdgeWork0800;     // edge: goes in pass 4
constexpr uint16_t kRetracedTip0 = FlagEdgeWork1000;  // edge: side of tip 0 retraced
constexpr uint16_t kRetracedTip1 = FlagEdgeWork2000;  // edge: side of tip 1 retraced
constexpr uint16_t kOrphanBit = FlagNodeWork1000;     // vertex: left without edges

uint16_t RetracedBit(const maTip& t) { return t.index == 0 ? kRetracedTip0 : kRetracedTip1; }

// An auxiliary edge, or a piece of a split user edge after the first.
bool IsAuxiliary(const maEdge& e) {
    return e.HasFlag(FlagMesh) || (e.Start() != nullptr && e.Start()->HasFlag(FlagMesh));
}

// A block side is released when its block is listed or not meshed.
bool Released(const maArea* top) { return top->HasFlag(FlagCollected) || !top->HasFlag(FlagMesh); }

// Tips whose side lies in a listed block get that block as their area.
void AssignListedSides(maEdge& e) {
    for (maTip& t : e.tips) {
        if (t.area == nullptr) continue;
        maArea* const top = t.area->Owner();
        if (top->HasFlag(FlagCollected)) t.SetArea(top);
    }
}

// The elapsed-time line of one pass: shown when the pass starts and again
// whenever the number of whole seconds since then changes.
class PassProgress {
  public:
    explicit PassProgress(int messageId)
        : text(messageId), start(std::chrono::steady_clock::now()) {
        Show(text.Step(0, 0, 0));
    }

    // Called for every record a pass visits. The clock is read at every
    // kTickStride-th call: a pass visits every edge and node of the model
    // (a mesh's thousands) at a few nanoseconds each, and reading the clock
    // for each cost more than the visits; a second passed still shows
    // within far less than a millisecond.
    void Tick() {
        if (++ticks < kTickStride) return;
        ticks = 0;
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        if (elapsed == seconds) return;
        seconds = elapsed;
        Show(text.Step(static_cast<int>(elapsed), 0, 0));
    }

  private:
    static constexpr int kTickStride = 64;

    static void Show(const std::string& line) {
        if (const auto& show = GetModelHooks().showStatusMessage) show(line);
    }

    ProgressText text;
    std::chrono::steady_clock::time_point start;
    long long seconds = 0;
    int ticks = 0;  // calls since the clock was last read
};

double CrossZ(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// The first tip of the contour loop from `start` for which test(tip) holds.
template <class Test>
maTip* FindOnContour(maTip* start, Test&& test) {
    return FindAlongLinks(
        start, [](maTip* t) { return t->NextOnContour(); }, test);
}

}  // namespace

// ---------------------------------------------------------------------------
// Status texts

std::string MeshRemovalText(int messageId) {
    switch (messageId) {
        case MeshRemovalTextId::kMarkAreas:
            return "Removing meshes: marking blocks";
        case MeshRemovalTextId::kEdges:
            return "Removing meshes: edges";
        case MeshRemovalTextId::kVertices:
            return "Removing meshes: vertices";
        case MeshRemovalTextId::kDeleteEdges:
            return "Removing meshes: deleting mesh edges";
        case MeshRemovalTextId::kDeleteVertices:
            return "Removing meshes: deleting mesh vertices";
        case MeshRemovalTextId::kClearAreas:
            return "Removing meshes: clearing blocks";
        case MeshRemovalTextId::kLoneVertices:
            return "Removing meshes: lone vertices";
        case MeshRemovalTextId::kRetrace:
            return "Removing meshes: tracing contours";
        default:
            return {};
    }
}

std::string MeshRemovedText(int blocks) {
    if (blocks == 1)
        return "The mesh of the changed block was removed: build the mesh again before solving.";
    return "The mesh of " + std::to_string(blocks) +
           " changed blocks was removed: build the mesh again before solving.";
}

ProgressText::ProgressText(int messageId, std::string cycleSet, int periodSteps)
    : cycle(std::move(cycleSet)), period(periodSteps > 0 ? periodSteps : 1) {
    base = ModelResourceText(messageId);
    if (base.empty()) base = MeshRemovalText(messageId);
    current = base;
}

ProgressText::ProgressText(std::string baseText, std::string cycleSet, int periodSteps)
    : base(std::move(baseText)),
      cycle(std::move(cycleSet)),
      period(periodSteps > 0 ? periodSteps : 1),
      current(base) {}

const std::string& ProgressText::Step(int count, int /*unused*/, int start) {
    const long long k = static_cast<long long>(count) - start;
    if (k % period == 0) current = base;
    if (!cycle.empty()) {
        long long slot = (k / period) % static_cast<long long>(cycle.size());
        if (slot < 0) slot += static_cast<long long>(cycle.size());
        current.push_back(cycle[static_cast<std::size_t>(slot)]);
    }
    return current;
}

// ---------------------------------------------------------------------------
// Collectors

void CModelDocImpl::RebuildAreasAround(maNode* v) {
    if (v == nullptr) return;
    std::vector<maArea*> list;
    if (v->HasFlag(FlagIsolated)) {
        if (maArea* host = v->HostArea()) host->CollectMeshed(list);
    } else {
        FindAlongLinks(
            v->RingTip(), [](maTip* t) { return t->next; },
            [&list](maTip* t) {
                if (t->area != nullptr) t->area->CollectMeshed(list);
                return false;
            });
    }
    if (!list.empty()) RemoveMeshes(list);
}

void CModelDocImpl::RebuildAreasAtEdge(maEdge* e) {
    if (e == nullptr) return;
    std::vector<maArea*> list;
    for (maTip& t : e->tips) {
        if (t.area != nullptr) t.area->CollectMeshed(list);
    }
    if (!list.empty()) RemoveMeshes(list);
}

void CModelDocImpl::RebuildAreasOf(maArea* area) {
    if (area == nullptr) return;
    std::vector<maArea*> list;
    area->CollectMeshed(list);
    if (!list.empty()) RemoveMeshes(list);
}

void CModelDocImpl::RebuildAllAreas() {
    std::vector<maArea*> list;
    for (maArea& a : areas) {
        if (a.HasFlag(FlagMarkA) && !a.HasFlag(FlagMarkB)) a.CollectMeshed(list);
    }
    if (!list.empty()) RemoveMeshes(list);
}

void CModelDocImpl::RunAreaCommand(int code, int /*argument*/) {
    std::vector<maArea*> list;
    if (code == AreaCommand::kRemoveAllMeshes || code == AreaCommand::kRemoveUnlabelledMeshes) {
        for (maArea& a : areas) {
            if (a.parent != nullptr || a.contour == nullptr || !a.HasFlag(FlagMesh)) continue;
            if (code == AreaCommand::kRemoveUnlabelledMeshes && a.label != -1) continue;
            a.CollectMeshed(list);
        }
    } else if (code == AreaCommand::kRemoveSelectedMeshes) {
        const uint16_t selected = SelectionFlag(GetEditContext());
        for (maArea& a : areas) {
            if (a.parent == nullptr && a.contour != nullptr && a.HasFlag(selected)) {
                a.CollectMeshed(list);
            }
        }
    } else {
        return;
    }
    if (!list.empty()) RemoveMeshes(list);
    for (maArea* a : list) NotifyViews(a);
    ClearNodeMarks();
    ClearEdgeMarks();
    ClearAreaMarks();
}

// ---------------------------------------------------------------------------
// Loops

int CModelDocImpl::LoopOrientation(maTip* start) {
    if (start == nullptr) return 0;
    const LoopMeasure loop = MeasureLoop(start);
    if (loop.sameRecord) return 0;
    return loop.twiceArea > 0 ? 1 : -1;
}

CModelDocImpl::LoopMeasure CModelDocImpl::MeasureLoop(maTip* start) {
    LoopMeasure loop;
    if (start == nullptr) return loop;
    bool sameRecord = true;
    double twice = 0.0;
    LinkWalk<maTip> walk(start);
    do {
        maTip* const t = walk.Current();
        if (t->area != t->Partner()->area) sameRecord = false;
        const FloatPoint v = t->From()->Point();
        const FloatPoint w = t->node->Point();
        twice += CrossZ(v.x, v.y, w.x, w.y);
        const maEdge& e = *t->edge;
        if (e.IsArc()) {
            const double ax = static_cast<float>(v.x - e.centreX);
            const double ay = static_cast<float>(v.y - e.centreY);
            const double bx = static_cast<float>(w.x - e.centreX);
            const double by = static_cast<float>(w.y - e.centreY);
            const double cross = CrossZ(ax, ay, bx, by);
            double theta = PositiveAngle(ax * bx + ay * by, cross);
            if (t->index == 1) theta -= 2.0 * std::numbers::pi;
            const double r = e.radius;
            twice += r * r * theta - cross;
        }
    } while (walk.Step(walk.Current()->NextOnContour()));
    loop.sameRecord = sameRecord;
    loop.twiceArea = twice;
    return loop;
}

void CModelDocImpl::AssignLoop(maTip* start, maArea* record, bool setArea) {
    if (start == nullptr || record == nullptr) return;
    maTip* anchor = nullptr;
    LinkWalk<maTip> walk(start);
    do {
        maTip* const t = walk.Current();
        if (setArea) t->SetArea(record);
        t->edge->flags |= RetracedBit(*t);
        if (!IsAuxiliary(*t->edge)) anchor = t;
    } while (walk.Step(walk.Current()->NextOnContour()));
    record->SetContour(anchor != nullptr ? anchor : start);
}

// ---------------------------------------------------------------------------
// The removal

void CModelDocImpl::RemoveMeshes(const std::vector<maArea*>& list) {
    // Removing meshes joins edge chains without the kernel's grid hearing
    // of each change: every grid is stale on the way in and on the way out.
    struct MeshRemovalGridBump {
        MeshRemovalGridBump() { KernelGridEpoch::Bump(); }
        ~MeshRemovalGridBump() { KernelGridEpoch::Bump(); }
    } gridBump;
    // 1. Mark the listed blocks.
    {
        PassProgress progress(MeshRemovalTextId::kMarkAreas);
        for (maArea* a : list) a->flags |= FlagCollected;
    }

    // 2. Edges: mark the auxiliary ones of released sides for deletion, give
    // listed sides their block back, make split user edges whole and drop
    // the mesh nodes of edges that no meshed block keeps.
    {
        PassProgress progress(MeshRemovalTextId::kEdges);
        for (maEdge& e : edges) {
            progress.Tick();
            if (e.tips[0].area == nullptr || e.tips[1].area == nullptr) continue;
            const bool released =
                Released(e.tips[0].area->Owner()) && Released(e.tips[1].area->Owner());
            const bool auxiliary = IsAuxiliary(e);
            if (auxiliary && released) {
                e.flags |= kDeleteBit;
                continue;
            }
            AssignListedSides(e);
            if (!released || auxiliary) continue;
            maNode* const end = e.End();
            if (end != nullptr && end->HasFlag(FlagMesh)) {
                // The first piece of a split user edge: it runs to the real
                // end again and takes the last piece's place in that
                // vertex's ring (the last piece goes in pass 4).
                end->flags |= kOrphanBit;
                maEdge copy;
                e.CopyTo(copy);
                maNode* const realEnd = copy.tips[0].node;
                maTip* const lastTip = copy.tips[1].next;
                if (realEnd != nullptr && realEnd != end && lastTip != nullptr) {
                    e.tips[0].SetNode(realEnd);
                    lastTip->InsertAfter(&e.tips[1]);
                }
                AssignListedSides(e);
            }
            if (e.HasFlag(FlagOwnNodes)) {
                if (e.innerCount > 0) meshNodeCount -= e.innerCount;
                e.DropMeshNodes();
            }
        }
    }

    // 3. Vertices: take the deleted edges out of the rings; fixed nodes that
    // no other meshed block keeps lose the mark; vertices left without edges
    // become orphans (user vertices hosted by their block).
    {
        PassProgress progress(MeshRemovalTextId::kVertices);
        std::vector<maTip*> ring;
        for (maNode& v : nodes) {
            progress.Tick();
            if ((v.flags & kOrphanBit) != 0 || v.HasFlag(FlagIsolated)) continue;
            maTip* const first = v.RingTip();
            if (first == nullptr) continue;
            ring.clear();
            FindAlongLinks(
                first, [](maTip* t) { return t->next; },
                [&ring](maTip* t) {
                    ring.push_back(t);
                    return false;
                });
            maArea* const firstOwner = first->Owner();
            bool keptByOther = false;
            maTip* last = nullptr;
            for (maTip* tip : ring) {
                if ((tip->edge->flags & kDeleteBit) != 0) {
                    tip->RemoveFromRing();
                    continue;
                }
                last = tip;
                const maArea* owner = tip->Owner();
                if (owner != nullptr && owner->HasFlag(FlagMesh) &&
                    !owner->HasFlag(FlagCollected)) {
                    keptByOther = true;
                }
            }
            if (!keptByOther && v.HasFlag(FlagFixedNode)) {
                --meshNodeCount;
                v.SetFlag(FlagFixedNode, false);
            }
            if (last == nullptr) {
                if (!v.HasFlag(FlagMesh)) {
                    v.SetRing(firstOwner);
                    v.SetFlag(FlagIsolated, true);
                }
                v.flags |= kOrphanBit;
            } else {
                v.SetRing(last);
            }
        }
    }

    // 4. Delete the marked edges.
    {
        PassProgress progress(MeshRemovalTextId::kDeleteEdges);
        for (maEdge& e : edges) {
            progress.Tick();
            if ((e.flags & kDeleteBit) == 0) continue;
            if (e.HasFlag(FlagOwnNodes) && e.innerCount > 0) meshNodeCount -= e.innerCount;
            edges.DeleteEdge(&e);
        }
    }

    // 5. Delete the orphaned auxiliary vertices.
    {
        PassProgress progress(MeshRemovalTextId::kDeleteVertices);
        for (maNode& v : nodes) {
            progress.Tick();
            if (!v.HasFlag(FlagMesh) || (v.flags & kOrphanBit) == 0) continue;
            if (v.HasFlag(FlagFixedNode)) --meshNodeCount;
            nodes.DeleteNode(&v);
        }
    }

    // 6. Clear the listed blocks: mesh, pieces and inner contours go (pass 8
    // traces the inner contours anew).
    {
        PassProgress progress(MeshRemovalTextId::kClearAreas);
        std::vector<maArea*> children;
        for (maArea* a : list) {
            progress.Tick();
            if (a->cache != nullptr) {
                meshNodeCount -= a->cache->meshNodes.GetCount();
                a->cache->boundaryNodes.Reset(false);
                a->cache->meshNodes.Reset(false);
                a->cache->meshEdges.Reset(false);
            }
            children.clear();
            FindAlongLinks(
                a->next, [](maArea* c) { return c->next; },
                [&children](maArea* c) {
                    children.push_back(c);
                    return false;
                });
            for (maArea* c : children) {
                if (c->cache != nullptr) meshNodeCount -= c->cache->meshNodes.GetCount();
                // A lone vertex holder is made anew in pass 7.
                if (maNode* lone = c->LoneVertex()) {
                    lone->SetRing(a);
                    lone->SetFlag(FlagIsolated, true);
                    lone->flags |= kOrphanBit;
                }
                areas.DeleteArea(c);
            }
            SaveAreaState(a);
            a->SetNext(nullptr);
            a->SetPrev(nullptr);
            a->SetFlag(FlagMesh, false);
        }
    }

    // 7. Every orphaned user vertex becomes a lone vertex of its block.
    {
        PassProgress progress(MeshRemovalTextId::kLoneVertices);
        for (maNode& v : nodes) {
            progress.Tick();
            if ((v.flags & kOrphanBit) == 0) continue;
            v.flags &= static_cast<uint16_t>(~kOrphanBit);
            maArea* const host = v.HostArea();
            if (host == nullptr) continue;
            maArea* const holder = areas.NewArea();
            holder->Detach(host->Owner());
            holder->SetLoneNode(&v);
            v.SetRing(holder);
            v.SetFlag(FlagIsolated, true);
        }
    }

    // 8. Retrace the contours of the listed blocks: the outer loop stays the
    // block's, every other loop becomes a child (degenerate when it encloses
    // nothing).
    //
    // In a sound model exactly one loop of a block runs counterclockwise:
    // the outer one. Coordinates the file damaged (or a block squeezed to
    // nothing) can leave none or several; the block still takes exactly one
    // loop, the one of the largest signed area, so every record's contour
    // runs through its own tips and the model stays one the reader accepts.
    {
        PassProgress progress(MeshRemovalTextId::kRetrace);
        struct Loop {
            maTip* start;
            maArea* block;
            LoopMeasure measure;
        };
        std::vector<Loop> loops;
        for (maEdge& e : edges) {
            progress.Tick();
            for (maTip& t : e.tips) {
                if ((e.flags & RetracedBit(t)) != 0) continue;
                maArea* const a = t.area;
                if (a == nullptr || a->parent != nullptr || !a->HasFlag(FlagCollected) ||
                    a->contour == nullptr) {
                    continue;
                }
                loops.push_back(Loop{&t, a, MeasureLoop(&t)});
                FindOnContour(&t, [](maTip* u) {
                    u->edge->flags |= RetracedBit(*u);
                    return false;
                });
            }
        }
        // The outer loop of each block: a bounded one before one with the
        // same block on both sides, then the larger signed area.
        const auto better = [](const LoopMeasure& x, const LoopMeasure& y) {
            if (x.sameRecord != y.sameRecord) return !x.sameRecord;
            return x.twiceArea > y.twiceArea;
        };
        std::unordered_map<const maArea*, std::size_t> outer;
        for (std::size_t i = 0; i < loops.size(); ++i) {
            const auto [it, fresh] = outer.emplace(loops[i].block, i);
            if (!fresh && better(loops[i].measure, loops[it->second].measure)) it->second = i;
        }
        for (std::size_t i = 0; i < loops.size(); ++i) {
            progress.Tick();
            const Loop& loop = loops[i];
            if (outer[loop.block] == i) {
                AssignLoop(loop.start, loop.block, false);
                continue;
            }
            maArea* const child = areas.NewArea();
            child->Detach(loop.block);
            child->SetFlag(FlagDegenerate, loop.measure.sameRecord);
            AssignLoop(loop.start, child, true);
        }
        for (maEdge& e : edges) e.flags &= static_cast<uint16_t>(~(kRetracedTip0 | kRetracedTip1));
    }

    // 9. Unmark the listed blocks.
    {
        PassProgress progress(MeshRemovalTextId::kMarkAreas);
        for (maArea* a : list) a->flags &= static_cast<uint16_t>(~FlagCollected);
    }

    meshRemovedBlocks += static_cast<int>(list.size());
    SetModifiedFlag(true);
    if (const auto& show = GetModelHooks().showStatusMessage) show({});
}

}  // namespace ModelSpace
