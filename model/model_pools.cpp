#include "model/model_pools.h"

#include <algorithm>
#include <new>
#include <vector>

#include "model/kernel_grid.h"
#include "model/record_walk.h"
#include "model/undo.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

// ---------------------------------------------------------------------------
// Cache store

namespace {

struct CacheStoreData {
    MemPoolC<maAreaCache> cachePool{MemPool::kDefaultChunkSize};
    std::vector<maAreaCache*> spare;
};

// Made at first use, destroyed at exit; destroying the cache pool destroys
// every cache with its three pools.
CacheStoreData& Store() {
    static CacheStoreData store;
    return store;
}

void EmptyCache(maAreaCache& cache, bool freeChunks) {
    cache.boundaryNodes.Reset(freeChunks);
    cache.meshNodes.Reset(freeChunks);
    cache.meshEdges.Reset(freeChunks);
}

// Frees an edge's mesh-node storage and leaves a valid empty list, so that
// the slot can be freed, zero-filled or constructed over without a leak.
void ReleaseMeshNodes(maEdge& edge) { MeshNodeList().swap(edge.meshNodes); }

void NotifyEntity(EntityObserver* observer, AttributableEntity* from, AttributableEntity* to) {
    if (observer != nullptr) observer->Notify(RelocationData<AttributableEntity>{from, to});
}

// Frees a record's slot and writes its undo stamp back: the pool's free
// marking leaves the stamp in place, but a slot given back at the carve
// point must keep it too.
template <class Pool, class Record>
void FreeKeepingStamp(Pool& pool, Record* record) {
    const int16_t stamp = record->undoStamp;
    pool.MemPool::Free(record);
    record->undoStamp = stamp;
}

// The words of a slot that allocation keeps while it prepares the slot for
// saving: its flag word (with the free mark), its stamp, `spare` and the
// free-list link.
template <class Record>
struct KeptWords {
    explicit KeptWords(const Record& r)
        : flags(r.flags), stamp(r.undoStamp), spare(r.spare), link(r.poolLink) {}
    void PutBack(Record& r) const {
        r.flags = static_cast<uint16_t>(flags | FlagLinked);
        r.undoStamp = stamp;
        r.spare = spare;
        r.poolLink = link;
    }
    uint16_t flags;
    int16_t stamp;
    uint32_t spare;
    void* link;
};

bool EdgeIsReported(const maEdge& edge) {
    if (edge.HasFlag(FlagMesh)) return false;
    const maNode* start = edge.Start();
    return start == nullptr || !start->HasFlag(FlagMesh);
}

bool AreaIsBlock(const maArea& area) { return area.parent == nullptr && area.contour != nullptr; }

// Gives the caches of every live area of `pool` back to the store, last slot
// first, and clears the areas' cache pointers. The store hands caches out
// last returned first, so the areas of a model rebuilt in the same order
// (the same model reopened, re-meshed after a close) get back the caches
// their predecessors had, with chunk lists already of the sizes their meshes
// need. Returned first slot first, the order would be reversed: the first
// pieces would get the caches of the last ones, every cache would grow to
// the largest of the meshes it ever held, and a rebuild would keep adding
// chunks (fresh memory) that a build of the same model did not need.
// `beforeReturn` sees every live area first, in slot order. Without memory
// for the list (the destructor must not throw) the caches go back in slot
// order.
template <class F>
void ReturnCachesLastFirst(CMaAreaPool& pool, F&& beforeReturn) {
    std::vector<maArea*> live;
    try {
        live.reserve(static_cast<std::size_t>(std::max(pool.GetCount(), 0)));
    } catch (const std::bad_alloc&) {
        for (maArea& area : pool) {
            beforeReturn(area);
            AreaCacheStore::Return(area.cache);
            area.cache = nullptr;
        }
        return;
    }
    for (maArea& area : pool) live.push_back(&area);
    for (maArea* area : live) beforeReturn(*area);
    for (auto it = live.rbegin(); it != live.rend(); ++it) {
        AreaCacheStore::Return((*it)->cache);
        (*it)->cache = nullptr;
    }
}

}  // namespace

maAreaCache* AreaCacheStore::Take() {
    CacheStoreData& store = Store();
    if (!store.spare.empty()) {
        maAreaCache* cache = store.spare.back();
        store.spare.pop_back();
        return cache;
    }
    return store.cachePool.New();
}

void AreaCacheStore::Return(maAreaCache* cache) {
    if (cache == nullptr) return;
    Store().spare.push_back(cache);
    EmptyCache(*cache, false);
}

void AreaCacheStore::ReleaseSpare() {
    CacheStoreData& store = Store();
    while (!store.spare.empty()) {
        maAreaCache* cache = store.spare.back();
        store.spare.pop_back();
        EmptyCache(*cache, true);
        // The cache itself goes back to its pool too: a build cancelled
        // after cutting 16,000 pieces left that many caches behind, and the
        // next build made as many new ones.
        store.cachePool.Delete(cache);
    }
}

std::size_t AreaCacheStore::SpareCount() { return Store().spare.size(); }

// ---------------------------------------------------------------------------
// Vertices

maNode* CMaNodePool::NewNode() {
    auto* p = static_cast<maNode*>(PeekNext());
    const KeptWords<maNode> kept(*p);
    ::new (p) maNode();
    kept.PutBack(*p);
    SaveNodeState(p);
    const int16_t stamp = p->undoStamp;
    auto* node = ::new (Allocate()) maNode();
    node->undoStamp = stamp;
    node->flags |= FlagLinked;
    return node;
}

void CMaNodePool::DeleteNode(maNode* node) {
    if (node == nullptr) return;
    SaveNodeState(node);
    if (!node->HasFlag(FlagMesh)) {
        observers.Notify(node, nullptr);
        NotifyEntity(entityObserver, &node->entity, nullptr);
    }
    FreeKeepingStamp(*this, node);
}

void CMaNodePool::DeleteAll() {
    KernelGridEpoch::Bump();
    for (maNode& node : *this) {
        if (node.HasFlag(FlagMesh)) continue;
        observers.Notify(&node, nullptr);
        NotifyEntity(entityObserver, &node.entity, nullptr);
    }
    MemPool::Reset(false);
}

void CMaNodePool::MoveItem(void* destination, void* source) {
    auto* d = static_cast<maNode*>(destination);
    auto* s = static_cast<maNode*>(source);
    d->flags |= FlagLinked;
    SaveNodeState(s);
    SaveNodeState(d);
    if (d == s) return;
    const int16_t stamp = d->undoStamp;
    ::new (d) maNode();
    d->undoStamp = stamp;
    d->flags = FlagLinked;
    d->CopyFrom(*s);
    d->entity.id = s->entity.id;
    d->RelinkRing();
    if (!s->HasFlag(FlagMesh)) NotifyEntity(entityObserver, &s->entity, &d->entity);
    observers.Notify(s, d);
}

// ---------------------------------------------------------------------------
// Edges

CMaEdgePool::~CMaEdgePool() {
    // The pool's own clearing destroys every live edge, which frees its mesh
    // nodes; nothing else holds storage.
}

maEdge* CMaEdgePool::NewEdge() {
    auto* p = static_cast<maEdge*>(PeekNext());
    const KeptWords<maEdge> kept(*p);
    ReleaseMeshNodes(*p);
    ::new (p) maEdge();
    kept.PutBack(*p);
    SaveEdgeState(p);
    const int16_t stamp = p->undoStamp;
    ReleaseMeshNodes(*p);
    auto* edge = ::new (Allocate()) maEdge();
    edge->undoStamp = stamp;
    edge->flags |= FlagLinked;
    return edge;
}

maEdge* CMaEdgePool::AllocateEdge(MemPoolC<maEdge>& pool) { return pool.New(); }

void CMaEdgePool::DeleteEdge(maEdge* edge) {
    if (edge == nullptr) return;
    SaveEdgeState(edge);
    if (EdgeIsReported(*edge)) {
        observers.Notify(edge, nullptr);
        NotifyEntity(entityObserver, &edge->entity, nullptr);
    }
    ReleaseMeshNodes(*edge);
    FreeKeepingStamp(*this, edge);
}

void CMaEdgePool::DeleteAll() {
    KernelGridEpoch::Bump();
    for (maEdge& edge : *this) {
        if (EdgeIsReported(edge)) {
            observers.Notify(&edge, nullptr);
            NotifyEntity(entityObserver, &edge.entity, nullptr);
        }
        ReleaseMeshNodes(edge);
    }
    MemPool::Reset(false);
}

void CMaEdgePool::MoveItem(void* destination, void* source) {
    auto* d = static_cast<maEdge*>(destination);
    auto* s = static_cast<maEdge*>(source);
    d->flags |= FlagLinked;
    SaveEdgeState(s);
    SaveEdgeState(d);
    if (d == s) return;
    const int16_t stamp = d->undoStamp;
    ReleaseMeshNodes(*d);
    ::new (d) maEdge();
    d->undoStamp = stamp;
    d->flags = FlagLinked;
    d->CopyFrom(*s);
    d->entity.id = s->entity.id;
    for (int i = 0; i < 2; ++i) {
        maTip* t = &s->tips[i];
        maTip* u = &d->tips[i];
        maNode* v = t->node;
        if (v != nullptr && !v->HasFlag(FlagIsolated) && v->ring == &s->tips[1 - i]) {
            v->SetRing(&d->tips[1 - i]);
        }
        maArea* a = t->area;
        if (a != nullptr && !a->HasFlag(FlagLoneNode) && a->contour == t) a->SetContour(u);
        if (t->next != nullptr) {
            // The tip before t in its ring (t itself when alone); a ring that
            // does not lead back to t has none, and nothing names t then.
            maTip* const before = FindAlongLinks(
                t, [](maTip* r) { return r->next; }, [t](maTip* r) { return r->next == t; });
            if (before != nullptr) before->SetNext(u);
        }
        if (u->next != t->next) u->SetNext(t->next);
    }
    if (EdgeIsReported(*s)) NotifyEntity(entityObserver, &s->entity, &d->entity);
    observers.Notify(s, d);
    ReleaseMeshNodes(*s);
}

// ---------------------------------------------------------------------------
// Areas

CMaAreaPool::~CMaAreaPool() {
    // Caches outlive the pools: the live areas hand theirs back.
    ReturnCachesLastFirst(*this, [](maArea&) {});
}

maArea* CMaAreaPool::NewArea() {
    auto* p = static_cast<maArea*>(PeekNext());
    const KeptWords<maArea> kept(*p);
    ::new (p) maArea();
    kept.PutBack(*p);
    SaveAreaState(p);
    const int16_t stamp = p->undoStamp;
    auto* area = ::new (Allocate()) maArea();
    area->undoStamp = stamp;
    area->flags |= FlagLinked;
    area->cache = AreaCacheStore::Take();
    return area;
}

void CMaAreaPool::DeleteArea(maArea* area) {
    if (area == nullptr) return;
    SaveAreaState(area);
    AreaCacheStore::Return(area->cache);
    area->cache = nullptr;
    if (AreaIsBlock(*area)) {
        observers.Notify(area, nullptr);
        NotifyEntity(entityObserver, &area->entity, nullptr);
    }
    FreeKeepingStamp(*this, area);
}

void CMaAreaPool::DeleteAll() {
    ReturnCachesLastFirst(*this, [this](maArea& area) {
        if (AreaIsBlock(area)) {
            observers.Notify(&area, nullptr);
            NotifyEntity(entityObserver, &area.entity, nullptr);
        }
    });
    MemPool::Reset(false);
}

void CMaAreaPool::MoveItem(void* destination, void* source) {
    auto* d = static_cast<maArea*>(destination);
    auto* s = static_cast<maArea*>(source);
    d->flags |= FlagLinked;
    SaveAreaState(s);
    SaveAreaState(d);
    if (d == s) return;
    maAreaCache* cache = AreaCacheStore::Take();
    EmptyCache(*cache, true);
    const int16_t stamp = d->undoStamp;
    ::new (d) maArea();
    d->undoStamp = stamp;
    d->cache = cache;
    if (s->cache != nullptr) d->cache->TakeFrom(*s->cache);
    d->flags = FlagLinked;
    d->CopyFrom(*s);
    d->entity.id = s->entity.id;
    if (s->contour != nullptr) s->AssignContourTo(d);
    s->ReplaceWith(d);
    if (AreaIsBlock(*s)) NotifyEntity(entityObserver, &s->entity, &d->entity);
    observers.Notify(s, d);
    AreaCacheStore::Return(s->cache);
    s->cache = nullptr;
}

// ---------------------------------------------------------------------------
// Labels

maLabel* CLabelPool::NewLabel() {
    auto* p = static_cast<maLabel*>(PeekNext());
    const KeptWords<maLabel> kept(*p);
    ::new (p) maLabel();
    kept.PutBack(*p);
    SaveLabelState(p);
    const int16_t stamp = p->undoStamp;
    auto* label = ::new (Allocate()) maLabel();
    label->undoStamp = stamp;
    label->flags |= FlagLinked;
    return label;
}

void CLabelPool::DeleteLabel(maLabel* label) {
    if (label == nullptr) return;
    SaveLabelState(label);
    FreeKeepingStamp(*this, label);
}

void CLabelPool::MoveItem(void* destination, void* source) {
    auto* d = static_cast<maLabel*>(destination);
    auto* s = static_cast<maLabel*>(source);
    d->flags |= FlagLinked;
    SaveLabelState(s);
    SaveLabelState(d);
    if (d == s) return;
    const int16_t stamp = d->undoStamp;
    ::new (d) maLabel();
    d->undoStamp = stamp;
    d->flags = FlagLinked;
    d->CopyFrom(*s);

    const int32_t b = IndexOf(s);
    const auto c = static_cast<int16_t>(IndexOf(d));
    if ((s->HasFlag(LabelUsedByArea) || relabelEveryRecord) && areaPool != nullptr) {
        for (maArea& area : *areaPool) {
            if (area.label == b && area.label != c) area.SetLabel(c);
        }
    }
    if ((s->HasFlag(LabelUsedByEdge) || relabelEveryRecord) && edgePool != nullptr) {
        for (maEdge& edge : *edgePool) {
            if (edge.label == b && edge.label != c) edge.SetLabel(c);
        }
    }
    if ((s->HasFlag(LabelUsedByNode) || relabelEveryRecord) && nodePool != nullptr) {
        for (maNode& node : *nodePool) {
            if (node.label == b && node.label != c) {
                SaveNodeState(&node);
                node.label = c;
            }
        }
    }
}

}  // namespace ModelSpace
