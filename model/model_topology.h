#pragma once
// ModelTopology: the checked topology of a model file as plain index
// arrays, for the readers that build their own records from it (the
// solvers, the post-solve stage, the post-processor).
//
// Read takes the header, the edge, vertex and area records (read in 64 KiB
// chunks into one reused buffer and parsed from memory) and the label
// records, and checks all of it before anything is handed out:
// - counts: not negative, labels addressable by 16 bits, tip references
//   within 32 bits, the records and the label section inside the file;
// - every index and tip reference against its section (-1 none; a label
//   index 0xFFFF also means none);
// - vertex rings: every tip in the ring of exactly one vertex, each ring
//   closes on its first tip, no tip left without a vertex;
// - boundary loops (from a tip, the next tip is its twin's ring link):
//   every tip in at most one loop, each loop closes, outer areas form a
//   tree;
// - meshed areas (area flag kAreaMesh with mesh edges): mesh counts not
//   0xFFFF, at most kMaxMeshEdges mesh edges, the loop's node count (one per
//   tip plus its edge's inner nodes) equal to the record's boundary count
//   and not above its mesh-edge count, and no vertex passed twice by the
//   loop (a slit, dangling edge or hole bridge inside one mesh: each
//   boundary node of a mesh stands for one record of its own);
// - the mesh section (8 bytes per inner node, 4 per mesh edge, 10 per
//   interior node) ends exactly where the labels begin;
// - geometry (model/mesh_geometry_check.h): vertices at finite points, arcs
//   whose ends lie on their circle, every edge's inner nodes along the edge
//   in order, and every area mesh (decoded and checked by AreaMeshReader) a
//   tiling of its boundary polygon by positive triangles, so that a
//   coordinate damaged in the file is refused rather than solved.
// A bad file fails with CArchiveException(badIndex) carrying the path and
// what and where ("area record 3 boundary loop names tip 81 of 40"); a
// short one with CFileException(endOfFile). Nothing is usable after a
// failure.
//
// Read leaves the file at the start of the mesh section. It allocates once
// per array (no allocation per record) and never holds the record section
// whole; of the mesh section it holds the edges' inner nodes and one area
// mesh at a time, so it stays cheap for models with millions of mesh nodes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "model/area_mesh_reader.h"
#include "model/model_file.h"

class CFile;

namespace ModelSpace {

class ModelTopology {
  public:
    static constexpr int32_t kNone = -1;

    struct Edge {
        uint16_t flags = 0;  // as stored
        // Inner nodes as stored: 0xFFFF when the edge stores none.
        uint16_t storedInnerCount = 0;
        float radius = 0.0f;  // 0: straight
        float centreX = 0.0f;
        float centreY = 0.0f;
        int32_t label = kNone;
        // Tip references of the two tips' ring links; after a successful
        // read neither is kNone (every tip lies in a closed ring).
        int32_t next[2] = {kNone, kNone};

        bool Straight() const { return radius == 0.0f; }
        // The inner nodes in the mesh section (0 when none are stored).
        uint16_t InnerCount() const { return storedInnerCount == 0xFFFF ? 0 : storedInnerCount; }
    };

    struct Vertex {
        uint16_t flags = 0;  // as stored
        float x = 0.0f;
        float y = 0.0f;
        int32_t ring = kNone;  // tip reference of the first tip of its ring
        int32_t label = kNone;
    };

    struct Area {
        uint16_t flags = 0;  // as stored
        // The mesh counts of a meshed area (kAreaMesh); 0 for any other.
        // boundaryCount is 0 when the file stores 0xFFFF.
        uint16_t interiorCount = 0;
        uint16_t meshEdgeCount = 0;
        uint16_t boundaryCount = 0;
        // Tip reference of the first tip of its boundary loop; kNone for a
        // lone-vertex record (kAreaLoneNode) or an area without a loop.
        int32_t firstTip = kNone;
        int32_t parent = kNone;  // the enclosing area
        int32_t label = kNone;
        // Nodes of the loop: one per tip plus the inner nodes of its edge.
        int32_t loopNodes = 0;

        bool Meshed() const { return (flags & ModelFile::kAreaMesh) != 0; }
    };

    struct Label {
        uint16_t usage = 0;  // ModelFile::kLabelArea, kLabelEdge, kLabelNode
        char name[ModelFileLabelRecord::kNameBytes + 1] = {};  // zero-terminated
    };

    // Runs body(task) for every task in [0, tasks), perhaps several at once
    // on other threads, and returns when all have ended; a failure of a
    // task is rethrown, the lowest task's when several fail. The solvers
    // pass their worker pool, so that the checks of large meshes run on it.
    using TaskRunner =
        std::function<void(int64_t tasks, const std::function<void(int64_t task)>& body)>;

    // The mesh section as the checks decoded it, kept by a read asked to
    // keep it, for a later reader of exactly the same bytes (the results
    // document after a solve takes it only through SealedTopology): each
    // edge's inner node positions, and each meshed area's mesh as
    // AreaMeshReader decodes the area's records (an area with no mesh has
    // none). What a reader takes from here is what it would read and decode
    // from the file.
    struct DecodedMeshes {
        // The inner nodes of every edge, edge after edge; edge e's are
        // [edgeNodeStart[e], edgeNodeStart[e + 1]).
        std::vector<FloatPoint> edgeNodes;
        std::vector<std::size_t> edgeNodeStart;
        // Area a's mesh: AreaMeshReader's Links and Owners at
        // [tipStart[a], tipStart[a + 1]) of `next` and `owner`, its
        // interior nodes at [interiorStart[a], interiorStart[a + 1]).
        // The arrays are tipStart.back() and interiorStart.back() long,
        // every entry written by its area's check (not cleared first: the
        // clearing of fresh memory was most of their cost to the solve).
        std::vector<std::size_t> tipStart;
        std::vector<std::size_t> interiorStart;
        std::unique_ptr<int32_t[]> next;
        std::unique_ptr<int32_t[]> owner;
        std::unique_ptr<AreaMeshReader::InteriorNode[]> interior;

        std::span<const int32_t> Next(std::size_t area) const {
            return {next.get() + tipStart[area], tipStart[area + 1] - tipStart[area]};
        }
        std::span<const int32_t> Owner(std::size_t area) const {
            return {owner.get() + tipStart[area], tipStart[area + 1] - tipStart[area]};
        }
        std::span<const AreaMeshReader::InteriorNode> Interior(std::size_t area) const {
            return {interior.get() + interiorStart[area],
                    interiorStart[area + 1] - interiorStart[area]};
        }
    };
    // Asks the reads after this to keep their decoded meshes (Meshes) when
    // the mesh section holds at most kKeptMeshMaxBytes: a study's model,
    // not one of millions of nodes, whose decoded arrays (about four times
    // its records) would stay in memory as long as the topology does.
    static constexpr uint64_t kKeptMeshMaxBytes = uint64_t{1} << 20;
    void KeepMeshes(bool keep) { m_keepMeshes = keep; }
    // The decoded meshes of the last read, or null: not asked for, a larger
    // section, or a read that failed.
    const DecodedMeshes* Meshes() const { return m_meshes.get(); }

    // Reads and checks the topology of the model file `file`, positioned at
    // its start. `path` names the file in errors (empty: the file's own
    // path). Leaves the file at the start of the mesh section. With `run`
    // the edges' and the area meshes' geometry checks go through it in
    // chunks (the file is still read in order, a batch of area meshes as
    // one more task while the batch before it is checked); the topology and
    // the first fault reported are the same either way.
    void Read(CFile& file, const std::string& path = {}, const TaskRunner& run = {});
    // The chunks of the geometry checks: edges per chunk, and the bytes of
    // mesh records from which a chunk of area meshes ends (defaults when
    // not positive). For tests, which reach several chunks with small files.
    // `batchBytes`: the mesh records read at a time, the next batch while a
    // batch is checked.
    static void SetCheckChunks(int32_t edges, int64_t meshBytes, int64_t batchBytes = 0);

    const ModelFileHeader& Header() const { return m_header; }
    int32_t EdgeCount() const { return m_header.edgeCount; }
    int32_t VertexCount() const { return m_header.nodeCount; }
    int32_t AreaCount() const { return m_header.areaCount; }
    int32_t LabelCount() const { return m_header.labelCount; }
    int64_t TipCount() const { return 2 * int64_t{m_header.edgeCount}; }

    const std::vector<Edge>& Edges() const { return m_edges; }
    const std::vector<Vertex>& Vertices() const { return m_vertices; }
    const std::vector<Area>& Areas() const { return m_areas; }
    const std::vector<Label>& Labels() const { return m_labels; }
    // Per tip reference: the vertex the tip leaves (always a vertex).
    const std::vector<int32_t>& TipVertex() const { return m_tipVertex; }
    // Per tip reference: the area whose boundary loop holds the tip, kNone
    // when no loop does.
    const std::vector<int32_t>& TipArea() const { return m_tipArea; }
    // The next tip of the boundary loop after tip reference `tip`.
    int32_t LoopNext(int32_t tip) const {
        return m_edges[static_cast<std::size_t>(tip / 2)].next[(tip % 2) ^ 1];
    }
    // File offset of the mesh section (right behind the area records).
    uint64_t MeshStart() const { return m_meshStart; }
    // The path errors name.
    const std::string& Path() const { return m_path; }
    // Whether `file` is the very file, unchanged, this topology was read
    // from: same device and inode, length and modification time. A solve
    // hands its solver's topology to its post-solve stage only then, so the
    // mesh is read and checked once per solve.
    bool ReadFrom(const CFile& file) const;

  private:
    class Checker;

    // Which file, and which version of it, the topology was read from.
    struct Stamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = -1;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    static bool StampOf(const CFile& file, Stamp& stamp);

    ModelFileHeader m_header;
    std::string m_path;
    Stamp m_stamp;
    bool m_stamped = false;
    std::vector<Edge> m_edges;
    std::vector<Vertex> m_vertices;
    std::vector<Area> m_areas;
    std::vector<Label> m_labels;
    std::vector<int32_t> m_tipVertex;
    std::vector<int32_t> m_tipArea;
    uint64_t m_meshStart = 0;
    bool m_keepMeshes = false;
    std::shared_ptr<const DecodedMeshes> m_meshes;
};

}  // namespace ModelSpace
