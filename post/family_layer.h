#pragma once
// Pieces shared by the layer loaders of the AC and stress results documents
// (post/eddy/harmonic_results.h, post/stress/stress_results.h): the layer record held in
// memory behind a bounds-checked reader, the walk over the sectors of a
// vertex, the end records of the edges and the search for the triangle that
// holds a point.
//
// The records of both families live in the general node records of
// post/post_mesh.h; what each field holds is said by the family's header.
//
// What both families' loaders share: `LayerRecord` (a layer in memory, exact reads with offsets),
// `ForEachSector` (the sector walk of a vertex), `FillEdgeEnds`, `InterpolateAt` (block and
// triangle of a point, every node field interpolated), `ComputeBounds`. `ShowDoc::OpenSteps`,
// `FieldKindFor`, `RecomputeAllRanges` and `ScaleLengthValues` are the virtual hooks the families
// override.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "post/post_mesh.h"

class BinaryReader;
class CFile;
class CMemFile;

namespace ShowSpace {
class ShowDoc;
}

namespace ShowSpaceFamily {

using ShowSpace::EdgeTip;
using ShowSpace::PostBlock;
using ShowSpace::PostEdge;
using ShowSpace::PostVertex;

// One layer record in memory. Reads are exact: reading past the record
// throws file exception 14 naming the results file. Offset() is the
// position from the record's start (what the nodes remember).
class LayerRecord {
  public:
    // Reads `size` bytes from the file's position (file exception 14 with
    // `path` when the file holds fewer).
    LayerRecord(CFile& file, std::uint64_t size, const std::string& path);
    ~LayerRecord();
    LayerRecord(const LayerRecord&) = delete;
    LayerRecord& operator=(const LayerRecord&) = delete;

    float F32();
    std::int32_t I32();
    void Skip(std::uint64_t bytes);
    std::int32_t Offset() const;
    std::uint64_t Size() const { return m_bytes.size(); }
    std::uint64_t Remaining() const;
    const std::string& Path() const { return m_path; }

  private:
    std::vector<std::uint8_t> m_bytes;
    std::string m_path;
    std::unique_ptr<CMemFile> m_file;
    std::unique_ptr<BinaryReader> m_in;
};

// Walks the sectors of a vertex of the solved region in the order of the
// results file: for a vertex that is not multi-valued one record serves its
// whole ring; otherwise the walk starts after the first tip S whose edge is
// two-sided and takes a new record after every tip whose edge is two-sided
// and after the first tip that faces a block outside the solved region, the
// last record being the one stored into S. `read()` reads the next record,
// `assign(tip)` stores the record last read into the tip. A ring walk is
// bounded by the tips the document has.
template <typename Read, typename Assign>
void ForEachSector(PostVertex& vertex, std::size_t tipLimit, Read&& read, Assign&& assign) {
    EdgeTip* const head = vertex.ring;
    if (head == nullptr) return;
    EdgeTip* start = nullptr;
    if (vertex.flags & PostVertex::kMultiValued) {
        EdgeTip* tip = head;
        std::size_t steps = 0;
        do {
            if (tip->edge->flags & PostEdge::kTwoSided) {
                start = tip;
                break;
            }
            tip = tip->next;
        } while (tip != head && ++steps < tipLimit);
    }
    read();
    if (start == nullptr) {
        EdgeTip* tip = head;
        std::size_t steps = 0;
        do {
            assign(tip);
            tip = tip->next;
        } while (tip != head && ++steps < tipLimit);
        return;
    }
    bool unsolvedSeen = false;
    EdgeTip* tip = start;
    for (std::size_t steps = 0; steps < tipLimit; ++steps) {
        tip = tip->next;
        assign(tip);
        if (tip == start) break;
        bool ends = (tip->edge->flags & PostEdge::kTwoSided) != 0;
        if (!ends && !unsolvedSeen && (tip->block == nullptr || !tip->block->IsSolved())) {
            unsolvedSeen = true;
            ends = true;
        }
        if (ends) read();
    }
}

// The tip of the vertex's ring whose block is `block` (the sector that block
// sees), else `fallback`. Bounded by `tipLimit` steps.
const EdgeTip* SectorTipOf(const PostVertex& vertex, const PostBlock* block,
                           const EdgeTip* fallback, std::size_t tipLimit);

// The end records of every edge of the solved region (nodes[0] and
// nodes[count + 1]) take their vertex's node values and, per side, the
// values of the sector of that side's block: the point record (U, dU/dt,
// V, T and the offset) of the vertex, V and T of the sector for side 0,
// farV and farT of the sector for side 1. Coordinates and numbers stay.
void FillEdgeEnds(ShowSpace::ShowDoc& doc);

// Finds the solved block and triangle that hold (x, y): blocks in document
// order whose boundary test is not "outside", the block's ring built, the
// triangle searched in its mesh. The block becomes the document's current
// block; `record` gets the linear interpolation of every field of the
// triangle's node records (U, dU/dt, V, T) and the triangle in its link.
// False (record unchanged) when no solved block holds the point.
bool InterpolateAt(ShowSpace::ShowDoc& doc, float x, float y, ShowSpace::FieldPoint& record,
                   PostBlock** blockOut);

// The number of boundary nodes of a block's ring (what BuildBoundaryRing
// puts into the document's shared array), at most the array's length.
std::size_t BoundaryNodeCount(const ShowSpace::ShowDoc& doc, const PostBlock& block);

// Recomputes each solved block's bounding box from its boundary nodes and
// the document's extent as their union (the rings are rebuilt on the way).
void ComputeBounds(ShowSpace::ShowDoc& doc);

}  // namespace ShowSpaceFamily
