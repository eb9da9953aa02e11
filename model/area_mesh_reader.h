#pragma once
// AreaMeshReader: one area's mesh records of a model file, decoded and
// checked, as plain index arrays that the solver, the post-solve stage and
// the post-processor link into their own records.
//
// An area's mesh is stored as `meshEdges` mesh-edge records (4 bytes: the
// ring links of its two mesh tips, signed 16-bit, -1 none) followed by
// `interior` interior-node records (10 bytes: x, y floats and the mesh tip
// of the node's ring). Mesh tip t is half t % 2 of mesh edge t / 2. The
// nodes of a mesh are numbered boundary first: node k < boundary is the
// area's k-th boundary node (in the order of its boundary loop), node
// boundary + j is interior node j. The ring of boundary node k starts at
// mesh tip 2k, that of an interior node at the tip its record names.
//
// Decode refuses, with CArchiveException(badIndex) carrying the path and
// what and where ("area record 3 mesh edge 7 names mesh tip 90 of 64"):
// - counts the format cannot hold (more than ModelFile::kMaxMeshEdges mesh
//   edges or kMaxMeshNodes interior nodes), and more boundary nodes than
//   mesh edges in a mesh that has mesh edges;
// - a ring link or node ring naming no mesh tip of the area;
// - a ring that does not come back to its first tip (open, or running into
//   a loop that bypasses it), and a tip in the rings of two nodes;
// - a mesh tip in no node's ring, a mesh edge joining a node to itself, and
//   a boundary segment (mesh edge k < boundary) that does not run from
//   boundary node k to boundary node k + 1 (the last back to 0): the
//   readers treat those edges as the boundary of the mesh.
// Bytes short of what the counts ask for fail with
// CFileException(endOfFile). After a failure nothing of the reader is
// usable.
//
// A mesh without mesh edges has no rings: its nodes have no first tip
// (its boundary count is kept for the numbering of its nodes).
//
// The arrays are kept between calls, so decoding area after area allocates
// only when an area is larger than every one before it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ModelSpace {

// What an area record says of its mesh.
struct AreaMeshCounts {
    int32_t meshEdges = 0;
    int32_t interior = 0;
    int32_t boundary = 0;

    // Bytes of the records (0 for negative counts, which Decode refuses).
    std::size_t Bytes() const;
};

class AreaMeshReader {
  public:
    static constexpr int32_t kNone = -1;
    static constexpr unsigned kMeshEdgeBytes = 4;
    static constexpr unsigned kMeshNodeBytes = 10;

    struct InteriorNode {
        float x = 0.0f;
        float y = 0.0f;
        int32_t ring = kNone;  // first mesh tip of its ring; kNone: no ring
    };

    // A buffer of at least `bytes` bytes owned by the reader, for a caller
    // that reads the records itself before decoding them. Valid until the
    // next call of Buffer.
    std::uint8_t* Buffer(std::size_t bytes);

    // Decodes and checks the mesh records in `bytes` (`size` bytes, at
    // least counts.Bytes(); the rest is ignored). `path` and `areaIndex`
    // name the file and the area record in errors. `bytes` may be Buffer().
    void Decode(const std::uint8_t* bytes, std::size_t size, const AreaMeshCounts& counts,
                const std::string& path, int64_t areaIndex);

    int32_t MeshEdgeCount() const { return m_counts.meshEdges; }
    int32_t InteriorCount() const { return m_counts.interior; }
    int32_t BoundaryCount() const { return m_counts.boundary; }
    int32_t NodeCount() const { return m_counts.boundary + m_counts.interior; }
    int32_t TipCount() const { return 2 * m_counts.meshEdges; }

    // The next mesh tip of the ring holding `tip` (never kNone after a
    // successful Decode).
    int32_t Next(int32_t tip) const { return m_next[static_cast<std::size_t>(tip)]; }
    // The node whose ring holds `tip`: the node the tip leaves.
    int32_t Owner(int32_t tip) const { return m_owner[static_cast<std::size_t>(tip)]; }
    // The node `tip` leads to (the owner of the other tip of its edge).
    int32_t Far(int32_t tip) const { return m_owner[static_cast<std::size_t>(tip ^ 1)]; }
    // The first mesh tip of node `node`'s ring, kNone when it has none.
    int32_t FirstTip(int32_t node) const;
    const InteriorNode& Interior(int32_t j) const {
        return m_interior[static_cast<std::size_t>(j)];
    }
    // Next and Owner of every mesh tip, by tip.
    std::span<const int32_t> Links() const { return {m_next.data(), TipSize()}; }
    std::span<const int32_t> Owners() const { return {m_owner.data(), TipSize()}; }

  private:
    class Check;

    std::size_t TipSize() const { return static_cast<std::size_t>(TipCount()); }

    AreaMeshCounts m_counts;
    std::vector<std::uint8_t> m_bytes;
    std::vector<int32_t> m_next;
    std::vector<int32_t> m_owner;
    std::vector<InteriorNode> m_interior;
};

}  // namespace ModelSpace
