#pragma once
// Shared helpers of the pool, model-state, undo and document tests: a model
// document with hand-built topology (triangles hanging under the unbounded
// region) and a text snapshot of everything undo must restore.

#include <cstring>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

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

}  // namespace undo_test
