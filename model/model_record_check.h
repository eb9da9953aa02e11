#pragma once
// ModelRecordCheck: the rules the records of a model file meet before
// anything walks or measures them. The loader refuses a file that breaks
// one; the writer refuses to save a document that would break one, so every
// file it writes opens again.
//
// Topology, on tip references (2 x edge index + tip index):
// - every tip has a ring link and no tip is named by two links: the links are
//   then a permutation of the tips, so every ring and every contour walk
//   comes back to its start;
// - every tip lies in the ring of exactly one vertex;
// - a lone-vertex record has a parent and holds a vertex that has no ring
//   and no other holder;
// - a parent is another record, and a top-level one; every record above
//   index 0 (the unbounded region) has a contour or a lone vertex;
// - every tip lies on the contour loop of exactly one record.
// Geometry, on the values:
// - vertex coordinates are finite, spacings finite and not negative;
// - an arc (radius not 0) has a finite positive radius and a finite centre,
//   and both its end vertices lie on its circle (ArcFault).
//
// A broken rule calls the refusal given at construction, which throws, with
// what and where: "edge record 12 is an arc of radius 1.8e-43 around
// (0, 0), but its start vertex 6 lies 0.42 from the centre".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/geometry.h"

namespace ModelSpace {

class CModelDocImpl;

class ModelRecordCheck {
  public:
    // Throws with `detail`; it must not return.
    using Refusal = std::function<void(const std::string& detail)>;

    // How far an arc's end may lie off its circle, relative to the larger
    // of the radius and the largest coordinate magnitude of the arc (centre
    // and ends). Float coordinates round at about 6e-8 of that size, and
    // moves, copies and splits round the centre and the ends separately;
    // 1e-3 leaves a wide margin for that while a damaged radius or centre
    // (a flipped exponent or sign) misses by far more.
    static constexpr double kArcEndSlack = 1e-3;

    ModelRecordCheck(int32_t edgeCount, int32_t vertexCount, int32_t areaCount, Refusal refuse);

    // --- Topology, in this order ---
    // Notes the ring link of tip reference `tip` (-1: empty). The caller has
    // checked that a link names a tip.
    void SetRingLink(int32_t tip, int32_t next);
    // Refuses an empty link and a tip named by two links.
    void CheckRingLinks();
    // The ring from tip reference `first` belongs to `vertex`; refuses a tip
    // that another vertex's ring holds already.
    void ClaimRing(int32_t vertex, int32_t first);
    // Refuses a tip that no vertex's ring holds.
    void CheckTipsHaveVertices();
    // Notes the parent of an area (-1: top-level); refuses an index out of
    // range and the area itself.
    void SetParent(int32_t area, int32_t parent);
    // Area `area` holds vertex `vertex` as its lone vertex.
    void ClaimLoneVertex(int32_t area, int32_t vertex);
    // The contour loop from tip reference `first` (-1: none) belongs to
    // `area`; refuses a record above index 0 without contour and a tip that
    // another record's loop holds already.
    void ClaimLoop(int32_t area, int32_t first);
    // Refuses a parent that is not top-level and a tip on no loop.
    void CheckAreaTree();

    // The vertex the tip leaves (valid after CheckTipsHaveVertices).
    int32_t TipVertex(int32_t tip) const { return tipVertex[static_cast<std::size_t>(tip)]; }
    // The next tip of the contour loop after `tip`.
    int32_t LoopNext(int32_t tip) const { return tipNext[static_cast<std::size_t>(tip ^ 1)]; }

    // --- Geometry ---
    void CheckVertex(int32_t vertex, FloatPoint point, float spacing) const;
    // `start` and `end`: the vertices tip 0 and tip 1 leave.
    void CheckEdge(int32_t edge, float radius, FloatPoint centre, int32_t startVertex,
                   FloatPoint start, int32_t endVertex, FloatPoint end) const;
    // Why an edge of `radius` and `centre` cannot join `start` to `end`
    // (empty: it can). A straight edge (radius 0) always can.
    static std::string ArcFault(float radius, FloatPoint centre, FloatPoint start, FloatPoint end);

  private:
    [[noreturn]] void Refuse(const std::string& detail) const;

    Refusal refuse;
    int32_t vertexCount;
    std::vector<int32_t> tipNext;
    std::vector<int32_t> tipVertex;
    std::vector<int32_t> tipArea;
    std::vector<int32_t> areaParent;
    // Per vertex: it has a ring or a lone-vertex holder.
    std::vector<uint8_t> vertexHeld;
};

// Runs every rule over the document's live records as the writer would
// store them (pools in order, running indexes as in the file).
void CheckDocumentRecords(const CModelDocImpl& doc, const ModelRecordCheck::Refusal& refuse);

}  // namespace ModelSpace
