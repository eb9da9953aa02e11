#pragma once
// Model edits for the model tests, shared by the files that draw through the
// editing kernel: vertices and edges added (each in its own operation, or
// bare for the tests that hold no operation), records found again by
// position, the blocks of a model, and an edit checked to undo and redo.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/transforms.h"
#include "tests/model/undo_fixtures.h"

namespace model_edit_test {

using namespace ModelSpace;
using namespace ModelOnlySpace;

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kPick = 1e-4;

// A vertex and an edge added outside any operation, with the pick tolerance.
inline maNode* V(CModelDocImpl& doc, double x, double y) {
    return doc.FindOrAddNode(x, y, kPick, EditContext{});
}
inline void E(CModelDocImpl& doc, maNode* a, maNode* b, double sweep = 0.0) {
    doc.InsertEdge(a, b, sweep, kPick);
}

// A vertex and an edge added in an operation of their own, as a view adds them.
inline maNode* Vertex(CModelDocImpl& doc, double x, double y) {
    maNode* v = nullptr;
    undo_test::InOperation(doc, undo_test::ViewContext(),
                           [&] { v = doc.FindOrAddNode(x, y, 1e-3, undo_test::ViewContext()); });
    return v;
}
inline void Edge(CModelDocImpl& doc, maNode* a, maNode* b, double angle = 0.0) {
    undo_test::InOperation(doc, undo_test::ViewContext(),
                           [&] { doc.InsertEdge(a, b, angle, 1e-3); });
}

inline maNode* VertexAt(CModelDocImpl& doc, double x, double y) {
    for (maNode& v : doc.nodes) {
        if (std::hypot(v.x - x, v.y - y) < 1e-5) return &v;
    }
    return nullptr;
}
inline maEdge* EdgeBetween(CModelDocImpl& doc, const maNode* a, const maNode* b) {
    for (maEdge& e : doc.edges) {
        if ((e.Start() == a && e.End() == b) || (e.Start() == b && e.End() == a)) return &e;
    }
    return nullptr;
}

// The block to the left of the edge from a to b.
inline maArea* BlockLeftOf(CModelDocImpl& doc, const maNode* a, const maNode* b) {
    maEdge* e = EdgeBetween(doc, a, b);
    if (e == nullptr) return nullptr;
    return e->Start() == a ? e->tips[0].Owner() : e->tips[1].Owner();
}

inline TransformParameters Params(std::int32_t kind, float x, float y, double value) {
    TransformParameters p;
    p.Set(kind, x, y, value);
    return p;
}

inline void ClearMarks(CModelDocImpl& doc) {
    doc.ClearNodeMarks();
    doc.ClearEdgeMarks();
    doc.ClearAreaMarks();
}

// The top-level blocks (those with a contour), and how many there are.
inline std::vector<maArea*> Blocks(CModelDocImpl& doc) {
    std::vector<maArea*> list;
    for (maArea& a : doc.areas) {
        if (a.parent == nullptr && a.contour != nullptr) list.push_back(&a);
    }
    return list;
}
inline int BlockCount(CModelDocImpl& doc) {
    int n = 0;
    for (maArea& a : doc.areas) n += a.parent == nullptr && a.contour != nullptr ? 1 : 0;
    return n;
}

// A closed polygon through the corners.
inline void Polygon(CModelDocImpl& doc, const std::vector<FloatPoint>& corners) {
    std::vector<maNode*> v;
    for (FloatPoint p : corners) v.push_back(Vertex(doc, p.x, p.y));
    for (std::size_t i = 0; i < v.size(); ++i) Edge(doc, v[i], v[(i + 1) % v.size()]);
}
// A 4 x 2 rectangle split into two squares by the edge x = 2.
inline std::unique_ptr<CModelDocImpl> TwoBlocks() {
    auto doc = undo_test::NewModel();
    Polygon(*doc, {{0, 0}, {4, 0}, {4, 2}, {0, 2}});
    Edge(*doc, Vertex(*doc, 2, 0), Vertex(*doc, 2, 2));
    return doc;
}

// Little-endian fields written over a byte stream in place.
inline void PutI32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}
inline void PutF32(std::vector<std::uint8_t>& b, std::size_t at, float v) {
    std::memcpy(b.data() + at, &v, 4);
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The edit changes the model, undoes to the state before it and redoes to
// the state after it, the planar map sound at every step.
inline void CheckUndoRedo(CModelDocImpl& doc, const std::function<void()>& edit) {
    using undo_test::Snapshot;
    const std::string before = Snapshot(doc);
    undo_test::InOperation(doc, undo_test::ViewContext(), edit);
    EXPECT_EQ(undo_test::FaultText(undo_test::PlanarMapFaults(doc)), "");
    const std::string after = Snapshot(doc);
    ASSERT_NE(before, after);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Snapshot(doc), before);
    EXPECT_EQ(undo_test::FaultText(undo_test::PlanarMapFaults(doc)), "");
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(Snapshot(doc), after);
    EXPECT_EQ(undo_test::FaultText(undo_test::PlanarMapFaults(doc)), "");
}

}  // namespace model_edit_test
