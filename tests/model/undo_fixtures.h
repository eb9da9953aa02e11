#pragma once
// Shared helpers of the pool, model-state, undo and document tests: a model
// document with hand-built topology (triangles hanging under the unbounded
// region) and a text snapshot of everything undo must restore.

#include <cmath>
#include <cstring>
#include <iomanip>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/model_state.h"

namespace undo_test {

using namespace ModelSpace;
using namespace ModelOnlySpace;

// A context of a model view: not merged into a batch.
inline EditContext ViewContext() {
    EditContext c;
    c.interactive = 0;
    c.grouping = 1;
    return c;
}

// The document's default context: operations join one batch.
inline EditContext BatchContext() { return EditContext{}; }

// An operation without end-of-recording work.
class TestOperation : public UndoableOperation {
  public:
    explicit TestOperation(std::string n = "Test", bool isTransparent = false)
        : UndoableOperation(isTransparent), name(std::move(n)) {}
    std::string GetName() const override { return name; }

  private:
    std::string name;
};

inline std::unique_ptr<UndoableOperation> Op(std::string name = "Test", bool transparent = false) {
    return std::make_unique<TestOperation>(std::move(name), transparent);
}

// A triangle A(x, y), B(x + s, y), C(x, y + s): edges A->B, B->C, C->A, the
// block to their left and the hole record that bounds it from outside,
// hung under the unbounded region as its first child.
struct Triangle {
    maNode* v[3] = {};
    maEdge* e[3] = {};
    maArea* block = nullptr;
    maArea* hole = nullptr;
};

inline maArea* Region(CModelDocImpl& doc) { return doc.areas.At(0); }

// Must run inside an operation (or outside, for set-up without undo).
inline Triangle AddTriangle(CModelDocImpl& doc, float x, float y, float s) {
    Triangle t;
    const float px[3] = {x, x + s, x};
    const float py[3] = {y, y, y + s};
    for (int i = 0; i < 3; ++i) {
        t.v[i] = doc.nodes.NewNode();
        t.v[i]->x = px[i];
        t.v[i]->y = py[i];
    }
    for (int i = 0; i < 3; ++i) t.e[i] = doc.edges.NewEdge();
    // Edge i runs from v[i] to v[(i + 1) % 3]: tip 1 points to the start,
    // tip 0 to the end.
    for (int i = 0; i < 3; ++i) {
        t.e[i]->tips[1].node = t.v[i];
        t.e[i]->tips[0].node = t.v[(i + 1) % 3];
    }
    // Vertex v[i] is left by tip 0 of e[i] and tip 1 of e[i - 1].
    for (int i = 0; i < 3; ++i) {
        maTip* out = &t.e[i]->tips[0];
        maTip* in = &t.e[(i + 2) % 3]->tips[1];
        out->next = in;
        in->next = out;
        t.v[i]->ring = out;
    }
    t.block = doc.areas.NewArea();
    t.hole = doc.areas.NewArea();
    for (int i = 0; i < 3; ++i) {
        t.e[i]->tips[0].area = t.block;
        t.e[i]->tips[1].area = t.hole;
    }
    t.block->contour = &t.e[0]->tips[0];
    t.hole->contour = &t.e[0]->tips[1];
    maArea* region = Region(doc);
    maArea* first = region->next;
    t.hole->parent = region;
    t.hole->prev = region;
    t.hole->next = first;
    if (first != nullptr) {
        first->SetPrev(t.hole);
    } else {
        region->SetPrev(t.hole);
    }
    region->SetNext(t.hole);
    return t;
}

// Takes the triangle out of the region's list and deletes its records.
inline void DeleteTriangle(CModelDocImpl& doc, const Triangle& t) {
    maArea* region = Region(doc);
    maArea* prev = t.hole->prev;
    maArea* next = t.hole->next;
    if (prev == region) {
        region->SetNext(next);
    } else {
        prev->SetNext(next);
    }
    if (next != nullptr) {
        next->SetPrev(prev);
    } else {
        region->SetPrev(prev == region ? nullptr : prev);
    }
    doc.areas.DeleteArea(t.hole);
    doc.areas.DeleteArea(t.block);
    for (maEdge* e : t.e) doc.edges.DeleteEdge(e);
    for (maNode* v : t.v) doc.nodes.DeleteNode(v);
}

// The allocation state of a pool: live count, free-list head, carve point
// and current chunk (as running indexes), then the free list in order.
inline void PoolState(std::ostream& out, const char* name, const MemPool& pool) {
    out << name << ": live " << pool.GetCount() << " head " << pool.IndexOf(pool.FreeHead())
        << " carve " << pool.IndexOf(pool.CarvePoint()) << " chunk "
        << (pool.CurrentChunk() ? pool.CurrentChunk()->index : -1) << " free [";
    const void* p = pool.FreeHead();
    for (int guard = 0; p != pool.CarvePoint() && p != nullptr && guard < 100000; ++guard) {
        out << pool.IndexOf(p) << ' ';
        void* next = nullptr;
        std::memcpy(&next, static_cast<const std::byte*>(p) + sizeof(void*), sizeof next);
        p = next;
    }
    out << "]\n";
}

inline std::string Hex(const void* p) {
    std::ostringstream s;
    s << p;
    return s.str();
}

// Everything undo restores: pool states and every field of every live
// record (the area's cache only as present or not), and the document
// settings.
inline std::string Snapshot(CModelDocImpl& doc) {
    std::ostringstream out;
    out << std::setprecision(9);
    PoolState(out, "nodes", doc.nodes);
    for (maNode& n : doc.nodes) {
        out << " N" << doc.nodes.IndexOf(&n) << " f" << n.flags << " s" << n.undoStamp << " sp"
            << n.spare << " k" << n.entity.kind << " id" << n.entity.id << " (" << n.x << ',' << n.y
            << ") sc" << n.spacing << " l" << n.label << " s2" << n.spare2 << " r" << Hex(n.ring)
            << '\n';
    }
    PoolState(out, "edges", doc.edges);
    for (maEdge& e : doc.edges) {
        out << " E" << doc.edges.IndexOf(&e) << " f" << e.flags << " s" << e.undoStamp << " sp"
            << e.spare << " k" << e.entity.kind << " id" << e.entity.id << " r" << e.radius << " c("
            << e.centreX << ',' << e.centreY << ") n" << e.innerCount << " l" << e.label << " s2"
            << e.spare2;
        for (const maTip& t : e.tips) {
            out << " [" << t.index << ' ' << Hex(t.edge) << ' ' << Hex(t.next) << ' ' << Hex(t.node)
                << ' ' << Hex(t.area) << ']';
        }
        out << " m";
        for (const MeshNodeEntry& m : e.meshNodes)
            out << '(' << m.x << ',' << m.y << ',' << m.spacing << ')';
        out << '\n';
    }
    PoolState(out, "areas", doc.areas);
    for (maArea& a : doc.areas) {
        out << " A" << doc.areas.IndexOf(&a) << " f" << a.flags << " s" << a.undoStamp << " sp"
            << a.spare << " k" << a.entity.kind << " id" << a.entity.id << " l" << a.label << " s2"
            << a.spare2 << " p" << Hex(a.parent) << " n" << Hex(a.next) << " v" << Hex(a.prev)
            << " c" << Hex(a.contour) << " cache" << (a.cache != nullptr) << '\n';
    }
    PoolState(out, "labels", doc.labels);
    for (maLabel& l : doc.labels) {
        out << " L" << doc.labels.IndexOf(&l) << " f" << l.flags << " s" << l.undoStamp << " sp"
            << l.spare << " '" << l.name << "'\n";
    }
    const FloatRect x = doc.GetExtentRect();
    out << "doc: mesh " << doc.meshNodeCount << " tol " << doc.tolerance << " coord "
        << doc.coordinates.first << ',' << doc.coordinates.lengthUnit << ','
        << doc.coordinates.polar << " topo " << doc.topologyChanged << " sel "
        << doc.selectedInView[0] << doc.selectedInView[1] << doc.selectedInView[2] << ' '
        << doc.selectedInShapes[0] << doc.selectedInShapes[1] << doc.selectedInShapes[2]
        << " batch " << doc.batchOpen << " extent " << x.x0 << ',' << x.y0 << ',' << x.x1 << ','
        << x.y1 << " modified " << doc.IsModified() << '\n';
    return out.str();
}

// A fresh model (one unbounded region) with the default depth. Every pool
// gets its first chunk now: an allocation state taken before a pool had a
// chunk comes back as the equivalent empty state at the first slot of the
// first chunk (pools keep their chunks), and snapshots compare the two
// literally.
inline std::unique_ptr<CModelDocImpl> NewModel() {
    auto doc = std::make_unique<CModelDocImpl>();
    doc->OnNewDocument();
    doc->history.depth = UndoHistory::kDefaultDepth;
    doc->nodes.PeekNext();
    doc->edges.PeekNext();
    doc->labels.PeekNext();
    return doc;
}

// Runs `edit` inside one operation and marks the document modified, as the
// editing kernel does with every change.
template <class F>
void InOperation(CModelDocImpl& doc, const EditContext& context, F edit,
                 std::unique_ptr<UndoableOperation> op = Op()) {
    doc.BeginOperation(std::move(op), context);
    edit();
    doc.SetModifiedFlag(true);
    doc.EndOperation();
}

// ---------------------------------------------------------------------------
// Planar maps built through the document (linking and mesh removal tests).

// A new vertex at (x, y) held by a new lone-vertex record under `host` (the
// block that holds the point; the unbounded region when null), as the
// editing kernel makes one. Must run inside an operation.
inline maNode* AddLoneVertex(CModelDocImpl& doc, float x, float y, maArea* host = nullptr) {
    if (host == nullptr) host = Region(doc);
    maNode* v = doc.nodes.NewNode();
    v->x = x;
    v->y = y;
    v->flags |= FlagIsolated;
    maArea* holder = doc.areas.NewArea();
    holder->SetLoneNode(v);
    v->ring = holder;
    host->InsertAfter(holder);
    return v;
}

// A new straight edge from a to b (or an arc of counterclockwise sweep
// `sweep` radians), linked into the map in `mode`.
inline maEdge* LinkNewEdge(CModelDocImpl& doc, maNode* a, maNode* b, double sweep = 0.0,
                           int mode = 0) {
    maEdge* e = doc.edges.NewEdge();
    e->tips[1].node = a;
    e->tips[0].node = b;
    if (sweep != 0.0) e->SetArcAngle(sweep);
    doc.LinkEdge(e, mode);
    return e;
}

// The area of a block: its contour less the contours of its children.
inline double BlockArea(const maArea& block) {
    double area = block.SignedArea();
    for (const maArea* c = block.next; c != nullptr; c = c->next) {
        if (!c->HasFlag(FlagLoneNode) && c->contour != nullptr) area += c->SignedArea();
    }
    return area;
}

// The children of a top-level record, in list order.
inline std::vector<maArea*> Children(const maArea& top) {
    std::vector<maArea*> list;
    for (maArea* c = top.next; c != nullptr && list.size() < 100000; c = c->next) list.push_back(c);
    return list;
}

// The block that holds an isolated vertex (its holder's parent).
inline maArea* HostBlock(const maNode& v) {
    maArea* holder = v.HostArea();
    return holder != nullptr ? holder->Owner() : nullptr;
}

// The angle at which a tip leaves its vertex (an arc: its tangent).
inline double LeavingAngle(const maTip& t) {
    const maEdge& e = *t.edge;
    const maNode* from = t.From();
    if (!e.IsArc()) return std::atan2(t.node->y - from->y, t.node->x - from->x);
    const double rx = from->x - e.centreX;
    const double ry = from->y - e.centreY;
    return t.index == 0 ? std::atan2(rx, -ry) : std::atan2(-rx, ry);
}

// Every violation of the planar-map invariants, as text (empty when the map
// is sound): vertices are isolated and held by a lone-vertex record, or have
// a closed ring of live tips that leave them, ordered clockwise; every tip
// lies in exactly one ring, that of the vertex it leaves; every contour
// loop has one live area, which is the record whose contour lies on it;
// FlagDegenerate says whether a loop has itself on both sides; blocks run
// counterclockwise and children are holes or degenerate; the tree of
// records is consistent; own mesh-node counts and label indexes are valid.
inline std::vector<std::string> PlanarMapFaults(CModelDocImpl& doc) {
    std::vector<std::string> faults;
    const auto fault = [&faults](const std::string& what) { faults.push_back(what); };
    const auto name = [&doc](const void* record, char kind) {
        std::ostringstream s;
        if (kind == 'N') s << 'N' << doc.nodes.IndexOf(static_cast<const maNode*>(record));
        if (kind == 'E') s << 'E' << doc.edges.IndexOf(static_cast<const maEdge*>(record));
        if (kind == 'A') s << 'A' << doc.areas.IndexOf(static_cast<const maArea*>(record));
        return s.str();
    };
    const auto labelOk = [&doc](int16_t label) {
        if (label == -1) return true;
        const maLabel* l = doc.labels.At(label);
        return l != nullptr && l->IsLive();
    };
    constexpr int kLimit = 100000;

    std::set<const maTip*> inRing;
    for (maNode& v : doc.nodes) {
        const std::string n = name(&v, 'N');
        if (!labelOk(v.label)) fault(n + ": bad label");
        if (v.HasFlag(FlagIsolated)) {
            const maArea* h = v.HostArea();
            if (h == nullptr || !h->IsLive() || !h->HasFlag(FlagLoneNode) || h->contour != &v ||
                !h->HasFlag(FlagDegenerate) || h->parent == nullptr) {
                fault(n + ": isolated without a sound lone-vertex holder");
            }
            continue;
        }
        maTip* first = v.RingTip();
        if (first == nullptr) {
            fault(n + ": no ring");
            continue;
        }
        std::vector<maTip*> ring;
        maTip* t = first;
        do {
            ring.push_back(t);
            t = t->next;
        } while (t != nullptr && t != first && ring.size() < kLimit);
        if (t != first) {
            fault(n + ": ring not closed");
            continue;
        }
        int rises = 0;
        for (std::size_t k = 0; k < ring.size(); ++k) {
            maTip* tip = ring[k];
            if (!tip->edge->IsLive()) fault(n + ": ring holds a tip of a free edge");
            if (tip->From() != &v) fault(n + ": ring holds a tip that leaves another vertex");
            if (!inRing.insert(tip).second) fault(n + ": tip in two rings");
            if (ring.size() > 1 &&
                LeavingAngle(*ring[(k + 1) % ring.size()]) > LeavingAngle(*tip)) {
                ++rises;
            }
        }
        if (ring.size() > 1 && rises != 1) fault(n + ": ring not ordered clockwise");
    }

    // Tips reached by walking the contour loop of some record.
    std::map<const maTip*, const maArea*> traced;
    for (maArea& a : doc.areas) {
        maTip* start = a.ContourTip();
        if (start == nullptr) continue;
        maTip* t = start;
        int steps = 0;
        do {
            if (!traced.emplace(t, &a).second) fault(name(&a, 'A') + ": loop shared by two records");
            t = t->NextOnContour();
        } while (t != nullptr && t != start && ++steps < kLimit);
        if (t != start) fault(name(&a, 'A') + ": contour loop not closed");
    }

    for (maEdge& e : doc.edges) {
        const std::string n = name(&e, 'E');
        if (!labelOk(e.label)) fault(n + ": bad label");
        if (e.HasFlag(FlagOwnNodes) &&
            e.innerCount != static_cast<int32_t>(e.meshNodes.size())) {
            fault(n + ": innerCount differs from its own mesh nodes");
        }
        for (maTip& t : e.tips) {
            const std::string tn = n + "." + std::to_string(t.index);
            if (t.edge != &e) fault(tn + ": wrong owner");
            if (t.node == nullptr || !t.node->IsLive()) {
                fault(tn + ": no live vertex");
                continue;
            }
            if (inRing.count(&t) == 0) fault(tn + ": not in the ring of the vertex it leaves");
            if (t.area == nullptr || !t.area->IsLive()) {
                fault(tn + ": no live area");
                continue;
            }
            if (t.NextOnContour()->area != t.area) fault(tn + ": loop with two areas");
            const auto it = traced.find(&t);
            if (it == traced.end() || it->second != t.area) {
                fault(tn + ": its area's contour does not run through it");
            }
        }
    }

    const maArea* region = Region(doc);
    if (region == nullptr || region->parent != nullptr || region->contour != nullptr ||
        region->label != -1) {
        fault("the first area record is not the unbounded region");
    }
    for (maArea& a : doc.areas) {
        const std::string n = name(&a, 'A');
        if (!labelOk(a.label)) fault(n + ": bad label");
        if (a.parent != nullptr) {
            if (!a.parent->IsLive() || a.parent->parent != nullptr) {
                fault(n + ": parent is not a live top-level record");
                continue;
            }
            bool listed = false;
            int steps = 0;
            for (maArea* c = a.parent->next; c != nullptr && steps < kLimit; c = c->next, ++steps) {
                listed = listed || c == &a;
            }
            if (!listed) fault(n + ": not in its parent's list");
        } else {
            const maArea* before = &a;
            int steps = 0;
            for (maArea* c = a.next; c != nullptr && steps < kLimit; c = c->next, ++steps) {
                if (c->parent != &a) fault(name(c, 'A') + ": child with another parent");
                if (c->prev != before) fault(name(c, 'A') + ": broken prev link");
                before = c;
            }
            if (a.prev != (a.next == nullptr ? nullptr : before)) {
                fault(n + ": prev is not the last child");
            }
            if (&a != region && a.contour == nullptr) fault(n + ": top-level record without contour");
        }
        if (a.HasFlag(FlagLoneNode)) {
            const maNode* v = a.LoneVertex();
            if (v == nullptr || !v->HasFlag(FlagIsolated) || v->ring != &a) {
                fault(n + ": lone-vertex holder not held back");
            }
            continue;
        }
        maTip* start = a.ContourTip();
        if (start == nullptr) continue;
        if (start->area != &a) fault(n + ": contour tip belongs to another record");
        bool bounded = false;
        maTip* t = start;
        int steps = 0;
        do {
            bounded = bounded || t->Partner()->area != &a;
            t = t->NextOnContour();
        } while (t != nullptr && t != start && ++steps < kLimit);
        if (a.HasFlag(FlagDegenerate) == bounded) fault(n + ": FlagDegenerate wrong");
        const double area = a.SignedArea();
        if (a.parent == nullptr && !(area > 0)) fault(n + ": block does not run counterclockwise");
        if (a.parent != nullptr && !a.HasFlag(FlagMesh) && area > 1e-9) {
            fault(n + ": child contour runs counterclockwise");
        }
    }
    return faults;
}

// Joins the faults into one message for an assertion.
inline std::string FaultText(const std::vector<std::string>& faults) {
    std::string text;
    for (const std::string& f : faults) text += f + "\n";
    return text;
}

}  // namespace undo_test
