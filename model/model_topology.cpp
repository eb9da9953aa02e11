#include "model/model_topology.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/binary_io.h"
#include "base/chunk_arena.h"
#include "base/geometry.h"
#include "model/area_mesh_reader.h"
#include "model/mesh_geometry_check.h"
#include "model/model_record_check.h"
#include "platform/byte_order.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/mem_file.h"

namespace ModelSpace {

namespace {

std::string TopologyNumberText(int64_t value) { return std::to_string(value); }

}  // namespace

// The steps of one read; texts of failures are made only when one happens.
class ModelTopology::Checker {
  public:
    Checker(ModelTopology& topology, const TaskRunner& run) : t(topology), m_run(run) {}

    void Run(CFile& file);

  private:
    [[noreturn]] void Refuse(const std::string& detail) const { ThrowBadIndex(t.m_path, detail); }
    void CheckCounts(BinaryReader& in, CFile& file) const;
    // A tip reference of record `index`: kNone or a tip of the file.
    int32_t Tip(int32_t reference, const char* record, int32_t index, const char* field) const;
    int32_t LabelIndex(int32_t label, const char* record, int32_t index) const;
    // Reads `count` records of `size` bytes a chunk at a time into one
    // reused buffer and hands each to `use` (index, record).
    template <typename Record, typename Use>
    void ForEachRecord(BinaryReader& fileIn, int32_t count, unsigned size, Use&& use);
    void ReadEdges(BinaryReader& fileIn);
    void ReadVertices(BinaryReader& fileIn);
    void TakeVertex(int32_t index, const ModelFileNodeRecord& record);
    void ReadAreas(BinaryReader& fileIn);
    void TakeArea(int32_t index, const ModelFileAreaRecord& record);
    void WalkLoop(int32_t index, Area& area);
    void CheckAreaTree() const;
    void CheckMeshSection() const;
    void CheckGeometry(BinaryReader& in);
    // The geometry fault of edge `e` (empty: none).
    std::string EdgeFault(int32_t e, const std::vector<FloatPoint>& inner,
                          const std::vector<std::size_t>& innerStart) const;
    // Decodes and checks the mesh of meshed area `index` from its records
    // in `bytes`, with the caller's reader and boundary scratch; a fault is
    // refused. The decoded mesh goes into m_kept when the read keeps them.
    void CheckAreaMesh(const std::uint8_t* bytes, std::size_t size, int32_t index, const Area& area,
                       const std::vector<FloatPoint>& inner,
                       const std::vector<std::size_t>& innerStart, AreaMeshReader& reader,
                       std::vector<FloatPoint>& boundary) const;
    // Runs body(task) for tasks [0, tasks): through the caller's runner, or
    // here in order without one.
    void RunTasks(int64_t tasks, const std::function<void(int64_t)>& body) const;
    void ReadLabels(BinaryReader& in);
    void CheckLabelUse() const;
    // The entity-id table behind the labels, as the model document reads
    // it: none (a file of an older layout ends with its labels), or a count
    // whose entries the file holds. A table cut short is damage the solve
    // must not pass over: the file is no longer one the program wrote.
    void CheckIdTable(BinaryReader& in) const;

    ModelTopology& t;
    const TaskRunner& m_run;
    // Per vertex: 1 + the index of the last meshed area whose loop passed it.
    std::vector<int32_t> vertexStamp;
    std::vector<uint8_t> chunk;
    // The decoded meshes being kept (null when they are not): the areas'
    // checks, perhaps on several threads, write disjoint ranges of it.
    DecodedMeshes* m_kept = nullptr;
    std::shared_ptr<const DecodedMeshes> m_checkedMeshes;
};

void ModelTopology::Read(CFile& file, const std::string& path, const TaskRunner& run) {
    m_path = path.empty() ? file.GetFilePath() : path;
    m_stamped = false;
    m_meshes.reset();
    Stamp before;
    const bool stamped = StampOf(file, before);
    Checker(*this, run).Run(file);
    // A file that changed while it was read is never taken for the one read.
    Stamp after;
    m_stamped = stamped && StampOf(file, after) && after == before;
    if (m_stamped) m_stamp = before;
}

bool ModelTopology::StampOf(const CFile& file, Stamp& stamp) {
    // A memory file has no descriptor and no identity to compare.
    if (file.GetHandle() < 0) return false;
    struct stat info;
    if (::fstat(file.GetHandle(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<int64_t>(info.st_size);
    stamp.modifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    return true;
}

bool ModelTopology::ReadFrom(const CFile& file) const {
    Stamp now;
    return m_stamped && StampOf(file, now) && now == m_stamp;
}

void ModelTopology::Checker::CheckCounts(BinaryReader& in, CFile& file) const {
    const ModelFileHeader& h = t.m_header;
    const int32_t counts[4] = {h.edgeCount, h.nodeCount, h.areaCount, h.labelCount};
    static const char* const kWhat[4] = {"edge", "vertex", "area", "label"};
    for (int i = 0; i < 4; ++i) {
        if (counts[i] < 0)
            Refuse("header " + std::string(kWhat[i]) + " count " + TopologyNumberText(counts[i]));
    }
    // Labels are addressed by 16-bit indexes (0xFFFF is none); tip
    // references must fit 32 bits.
    if (h.labelCount > 0xFFFE)
        Refuse("header label count " + TopologyNumberText(h.labelCount) + " above 65534");
    if (h.edgeCount > 0x3FFFFFFF) Refuse("header edge count " + TopologyNumberText(h.edgeCount));
    // The records must be in the file before anything is allocated for them.
    if (h.RecordBytes() > in.BytesRemaining()) ThrowEndOfFile(t.m_path);
    const uint64_t labelEnd =
        uint64_t{h.labelOffset} + uint64_t{ModelFileLabelRecord::kSize} * uint64_t(h.labelCount);
    if (labelEnd > file.GetLength()) ThrowEndOfFile(t.m_path);
}

int32_t ModelTopology::Checker::Tip(int32_t reference, const char* record, int32_t index,
                                    const char* field) const {
    if (reference == kNone) return kNone;
    if (reference < 0 || reference >= t.TipCount()) {
        Refuse(std::string(record) + " " + TopologyNumberText(index) + " " + field + " names tip " +
               TopologyNumberText(reference) + " of " + TopologyNumberText(t.TipCount()));
    }
    return reference;
}

int32_t ModelTopology::Checker::LabelIndex(int32_t label, const char* record, int32_t index) const {
    if (label == kNone || label == 0xFFFF) return kNone;
    if (label < 0 || label >= t.LabelCount()) {
        Refuse(std::string(record) + " " + TopologyNumberText(index) + " names label " +
               TopologyNumberText(label) + " of " + TopologyNumberText(t.LabelCount()));
    }
    return label;
}

template <typename Record, typename Use>
void ModelTopology::Checker::ForEachRecord(BinaryReader& fileIn, int32_t count, unsigned size,
                                           Use&& use) {
    constexpr std::size_t kChunkBytes = 64 * 1024;
    chunk.resize(kChunkBytes);
    const bool wide = t.m_header.wide;
    const auto perChunk = static_cast<int32_t>(kChunkBytes / size);
    Record record;
    for (int32_t i = 0; i < count;) {
        const int32_t n = std::min(count - i, perChunk);
        const std::size_t bytes = static_cast<std::size_t>(n) * size;
        fileIn.ReadBytes(chunk.data(), bytes);
        CMemFile memory(chunk.data(), bytes);
        BinaryReader in(memory, t.m_path);
        for (const int32_t end = i + n; i < end; ++i) {
            record.Read(in, wide);
            use(i, record);
        }
    }
}

void ModelTopology::Checker::ReadEdges(BinaryReader& fileIn) {
    const unsigned size =
        t.m_header.wide ? ModelFileEdgeRecord::kWideSize : ModelFileEdgeRecord::kNarrowSize;
    ForEachRecord<ModelFileEdgeRecord>(
        fileIn, t.EdgeCount(), size, [this](int32_t i, const ModelFileEdgeRecord& record) {
            Edge& edge = t.m_edges[static_cast<std::size_t>(i)];
            edge.flags = record.flags;
            edge.storedInnerCount = record.innerCount;
            edge.radius = record.radius;
            edge.centreX = record.centreX;
            edge.centreY = record.centreY;
            edge.label = LabelIndex(record.label, "edge record", i);
            edge.next[0] = Tip(record.next[0], "edge record", i, "ring link 0");
            edge.next[1] = Tip(record.next[1], "edge record", i, "ring link 1");
        });
}

void ModelTopology::Checker::ReadVertices(BinaryReader& fileIn) {
    const unsigned size =
        t.m_header.wide ? ModelFileNodeRecord::kWideSize : ModelFileNodeRecord::kNarrowSize;
    ForEachRecord<ModelFileNodeRecord>(
        fileIn, t.VertexCount(), size,
        [this](int32_t i, const ModelFileNodeRecord& record) { TakeVertex(i, record); });
    const std::vector<int32_t>& tipVertex = t.m_tipVertex;
    for (std::size_t r = 0; r < tipVertex.size(); ++r) {
        if (tipVertex[r] == kNone) {
            Refuse("edge record " + TopologyNumberText(int64_t(r / 2)) + " end " +
                   TopologyNumberText(int64_t(r % 2)) + " leaves no vertex");
        }
    }
}

void ModelTopology::Checker::TakeVertex(int32_t i, const ModelFileNodeRecord& record) {
    const int64_t tipCount = t.TipCount();
    std::vector<int32_t>& tipVertex = t.m_tipVertex;
    Vertex& vertex = t.m_vertices[static_cast<std::size_t>(i)];
    vertex.flags = record.flags;
    vertex.x = record.x;
    vertex.y = record.y;
    vertex.ring = Tip(record.ring, "vertex record", i, "ring");
    vertex.label = LabelIndex(record.label, "vertex record", i);
    // The ring: every tip once, and it must come back to its first tip.
    const int32_t first = vertex.ring;
    if (first == kNone) return;
    int32_t tip = first;
    int64_t steps = 0;
    do {
        const auto r = static_cast<std::size_t>(tip);
        if (tipVertex[r] != kNone) {
            Refuse("vertex record " + TopologyNumberText(i) + " ring holds tip " +
                   TopologyNumberText(tip) +
                   (tipVertex[r] == i ? std::string(" twice")
                                      : ", which the ring of vertex record " +
                                            TopologyNumberText(tipVertex[r]) + " holds"));
        }
        tipVertex[r] = i;
        tip = t.m_edges[r / 2].next[r % 2];
        if (tip == kNone) {
            Refuse("vertex record " + TopologyNumberText(i) +
                   " ring ends at an edge without a ring link");
        }
        if (++steps > tipCount)
            Refuse("vertex record " + TopologyNumberText(i) + " ring does not close");
    } while (tip != first);
}

void ModelTopology::Checker::ReadAreas(BinaryReader& fileIn) {
    const unsigned size =
        t.m_header.wide ? ModelFileAreaRecord::kWideSize : ModelFileAreaRecord::kNarrowSize;
    ForEachRecord<ModelFileAreaRecord>(
        fileIn, t.AreaCount(), size,
        [this](int32_t i, const ModelFileAreaRecord& record) { TakeArea(i, record); });
}

void ModelTopology::Checker::TakeArea(int32_t i, const ModelFileAreaRecord& record) {
    Area& area = t.m_areas[static_cast<std::size_t>(i)];
    area.flags = record.flags;
    // Only a meshed area has a mesh in the mesh section; the counts of
    // any other area are not used.
    if (area.Meshed()) {
        if (record.meshNodeCount == 0xFFFF || record.meshEdgeCount == 0xFFFF) {
            Refuse("area record " + TopologyNumberText(i) + " mesh counts " +
                   TopologyNumberText(record.meshNodeCount) + " and " +
                   TopologyNumberText(record.meshEdgeCount));
        }
        if (record.meshEdgeCount > ModelFile::kMaxMeshEdges) {
            Refuse("area record " + TopologyNumberText(i) + " mesh edge count " +
                   TopologyNumberText(record.meshEdgeCount) + " above " +
                   TopologyNumberText(ModelFile::kMaxMeshEdges));
        }
        area.interiorCount = record.meshNodeCount;
        area.meshEdgeCount = record.meshEdgeCount;
        area.boundaryCount = record.boundarySize == 0xFFFF ? 0 : record.boundarySize;
    }
    const bool lone = (record.flags & ModelFile::kAreaLoneNode) != 0;
    area.firstTip = lone ? kNone : Tip(record.contour, "area record", i, "boundary loop");
    area.label = LabelIndex(record.label, "area record", i);
    if (record.parent != kNone && (record.parent < 0 || record.parent >= t.AreaCount())) {
        Refuse("area record " + TopologyNumberText(i) + " names outer area " +
               TopologyNumberText(record.parent) + " of " + TopologyNumberText(t.AreaCount()));
    }
    if (record.parent == i)
        Refuse("area record " + TopologyNumberText(i) + " is its own outer area");
    area.parent = record.parent;
    WalkLoop(i, area);
}

void ModelTopology::Checker::WalkLoop(int32_t index, Area& area) {
    const int32_t first = area.firstTip;
    // A meshed area's boundary nodes are counted by its record and stand for
    // one record each in the mesh's boundary copies.
    const bool meshed = area.Meshed() && area.meshEdgeCount != 0;
    int64_t loopNodes = 0;
    if (first != kNone) {
        const int64_t tipCount = t.TipCount();
        const int32_t stamp = index + 1;
        int32_t tip = first;
        int64_t steps = 0;
        do {
            const auto r = static_cast<std::size_t>(tip);
            if (t.m_tipArea[r] != kNone) {
                Refuse("area record " + TopologyNumberText(index) + " boundary loop holds tip " +
                       TopologyNumberText(tip) +
                       (t.m_tipArea[r] == index
                            ? std::string(" twice")
                            : ", which bounds area record " + TopologyNumberText(t.m_tipArea[r])));
            }
            t.m_tipArea[r] = index;
            const Edge& edge = t.m_edges[r / 2];
            loopNodes += 1 + edge.InnerCount();
            if (meshed) {
                const auto v = static_cast<std::size_t>(t.m_tipVertex[r]);
                if (vertexStamp[v] == stamp) {
                    Refuse("area record " + TopologyNumberText(index) +
                           " boundary loop passes vertex record " + TopologyNumberText(int64_t(v)) +
                           " twice");
                }
                vertexStamp[v] = stamp;
            }
            // The next tip of the loop: the twin's ring link.
            tip = edge.next[(r % 2) ^ 1];
            if (tip == kNone) {
                Refuse("area record " + TopologyNumberText(index) +
                       " boundary loop ends at an edge without a ring link");
            }
            if (++steps > tipCount) {
                Refuse("area record " + TopologyNumberText(index) +
                       " boundary loop does not close");
            }
        } while (tip != first);
    }
    area.loopNodes = static_cast<int32_t>(std::min<int64_t>(loopNodes, INT32_MAX));
    if (meshed) {
        if (loopNodes != area.boundaryCount) {
            Refuse("area record " + TopologyNumberText(index) + " boundary loop has " +
                   TopologyNumberText(loopNodes) + " nodes, the record says " +
                   TopologyNumberText(area.boundaryCount));
        }
        if (area.boundaryCount > area.meshEdgeCount) {
            Refuse("area record " + TopologyNumberText(index) + " has " +
                   TopologyNumberText(area.boundaryCount) + " boundary nodes but only " +
                   TopologyNumberText(area.meshEdgeCount) + " mesh edges");
        }
    }
}

void ModelTopology::Checker::CheckAreaTree() const {
    // Every chain of outer areas ends: each area is visited once, marked
    // with the area its walk started from.
    std::vector<int32_t> mark(t.m_areas.size(), kNone);
    for (int32_t i = 0; i < t.AreaCount(); ++i) {
        int32_t a = i;
        while (a != kNone && mark[static_cast<std::size_t>(a)] == kNone) {
            mark[static_cast<std::size_t>(a)] = i;
            a = t.m_areas[static_cast<std::size_t>(a)].parent;
        }
        if (a != kNone && mark[static_cast<std::size_t>(a)] == i) {
            Refuse("area record " + TopologyNumberText(a) + " lies in a cycle of outer areas");
        }
    }
}

void ModelTopology::Checker::CheckMeshSection() const {
    uint64_t bytes = 0;
    for (const Edge& edge : t.m_edges) bytes += 8 * uint64_t{edge.InnerCount()};
    for (const Area& area : t.m_areas) {
        bytes += 4 * uint64_t{area.meshEdgeCount} + 10 * uint64_t{area.interiorCount};
    }
    const uint64_t labelOffset = t.m_header.labelOffset;
    if (t.m_meshStart + bytes != labelOffset) {
        Refuse("the mesh section holds " +
               TopologyNumberText(int64_t(labelOffset) - int64_t(t.m_meshStart)) +
               " bytes, the records need " + TopologyNumberText(int64_t(bytes)));
    }
}

namespace {

// Geometry checks go to the threads in chunks of about this many edges, or
// of area meshes holding about this many bytes of records; a batch of area
// meshes is read (in file order, on the reading thread) before its chunks
// are checked.
constexpr int32_t kEdgeChunk = 4096;
constexpr int64_t kMeshChunkBytes = int64_t{1} << 16;
constexpr std::size_t kMeshBatchBytes = std::size_t{1} << 22;
std::atomic<int32_t> g_edgeChunk{kEdgeChunk};
std::atomic<int64_t> g_meshChunkBytes{kMeshChunkBytes};
std::atomic<std::size_t> g_meshBatchBytes{kMeshBatchBytes};

}  // namespace

void ModelTopology::SetCheckChunks(int32_t edges, int64_t meshBytes, int64_t batchBytes) {
    g_edgeChunk = edges > 0 ? edges : kEdgeChunk;
    g_meshChunkBytes = meshBytes > 0 ? meshBytes : kMeshChunkBytes;
    g_meshBatchBytes = batchBytes > 0 ? static_cast<std::size_t>(batchBytes) : kMeshBatchBytes;
}

void ModelTopology::Checker::RunTasks(int64_t tasks,
                                      const std::function<void(int64_t)>& body) const {
    if (m_run && tasks > 1) {
        m_run(tasks, body);
        return;
    }
    for (int64_t task = 0; task < tasks; ++task) body(task);
}

std::string ModelTopology::Checker::EdgeFault(int32_t e, const std::vector<FloatPoint>& inner,
                                              const std::vector<std::size_t>& innerStart) const {
    const auto point = [this](int32_t tip) {
        const Vertex& v =
            t.m_vertices[static_cast<std::size_t>(t.m_tipVertex[static_cast<std::size_t>(tip)])];
        return FloatPoint{v.x, v.y};
    };
    const Edge& edge = t.m_edges[static_cast<std::size_t>(e)];
    const StoredEdge stored{point(2 * e), point(2 * e + 1), edge.radius,
                            FloatPoint{edge.centreX, edge.centreY}};
    std::string fault =
        ModelRecordCheck::ArcFault(edge.radius, stored.centre, stored.start, stored.end);
    if (fault.empty()) {
        const std::size_t from = innerStart[static_cast<std::size_t>(e)];
        fault =
            EdgeNodesFault(stored, std::span<const FloatPoint>(inner).subspan(
                                       from, innerStart[static_cast<std::size_t>(e) + 1] - from));
    }
    return fault;
}

void ModelTopology::Checker::CheckGeometry(BinaryReader& in) {
    for (int32_t i = 0; i < t.VertexCount(); ++i) {
        const Vertex& v = t.m_vertices[static_cast<std::size_t>(i)];
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
            Refuse("vertex record " + TopologyNumberText(i) + " lies at no point");
        }
    }
    // The inner nodes of every edge, in one array; then each meshed area.
    std::vector<FloatPoint> inner;
    std::vector<std::size_t> innerStart(t.m_edges.size() + 1, 0);
    for (std::size_t e = 0; e < t.m_edges.size(); ++e) {
        innerStart[e + 1] = innerStart[e] + t.m_edges[e].InnerCount();
    }
    {
        // One read for all the points (a read a number cost a call into the
        // file each: 60 ms at 1M nodes), straight into the points' own array
        // and decoded in place: a separate byte buffer grown chunk by chunk
        // was twice its size in fresh pages, faulted in and dropped at once.
        // A file too short for the points is refused before the array is
        // allocated.
        static_assert(sizeof(FloatPoint) == 8, "a point is its two 4-byte floats");
        const std::size_t count = innerStart.back();
        if (count > in.BytesRemaining() / 8) ThrowEndOfFile(in.GetPath());
        inner.resize(count);
        auto* const raw = reinterpret_cast<std::uint8_t*>(inner.data());
        in.ReadBytes(raw, 8 * count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* const at = raw + 8 * i;
            const auto x =
                std::bit_cast<float>(static_cast<std::uint32_t>(LoadLittleEndian(at, 4)));
            const auto y =
                std::bit_cast<float>(static_cast<std::uint32_t>(LoadLittleEndian(at + 4, 4)));
            inner[i].x = x;
            inner[i].y = y;
        }
    }
    // The decoded meshes, when kept: room for every meshed area's arrays
    // at offsets known now, so that the areas' checks fill them in any
    // order.
    std::shared_ptr<DecodedMeshes> kept;
    if (t.m_keepMeshes && t.m_header.labelOffset - t.m_meshStart <= kKeptMeshMaxBytes) {
        kept = std::make_shared<DecodedMeshes>();
        kept->tipStart.assign(t.m_areas.size() + 1, 0);
        kept->interiorStart.assign(t.m_areas.size() + 1, 0);
        for (std::size_t a = 0; a < t.m_areas.size(); ++a) {
            const Area& area = t.m_areas[a];
            const bool meshed = area.Meshed();
            kept->tipStart[a + 1] = kept->tipStart[a] + (meshed ? 2 * area.meshEdgeCount : 0);
            kept->interiorStart[a + 1] = kept->interiorStart[a] + (meshed ? area.interiorCount : 0);
        }
        kept->next = std::make_unique_for_overwrite<int32_t[]>(kept->tipStart.back());
        kept->owner = std::make_unique_for_overwrite<int32_t[]>(kept->tipStart.back());
        kept->interior = std::make_unique_for_overwrite<AreaMeshReader::InteriorNode[]>(
            kept->interiorStart.back());
        m_kept = kept.get();
    }
    // The edges in chunks; the fault of the lowest edge is the one refused.
    const int32_t edges = t.EdgeCount();
    const int32_t edgeChunk = g_edgeChunk.load();
    const int32_t edgeChunks = static_cast<int32_t>((int64_t{edges} + edgeChunk - 1) / edgeChunk);
    std::vector<int32_t> faultEdge(static_cast<std::size_t>(edgeChunks), kNone);
    std::vector<std::string> faults(static_cast<std::size_t>(edgeChunks));
    RunTasks(edgeChunks, [&](int64_t chunk) {
        const auto c = static_cast<std::size_t>(chunk);
        const auto first = static_cast<int32_t>(chunk * edgeChunk);
        const auto last =
            static_cast<int32_t>(std::min<int64_t>(edges, int64_t{first} + edgeChunk));
        for (int32_t e = first; e < last; ++e) {
            std::string fault = EdgeFault(e, inner, innerStart);
            if (!fault.empty()) {
                faultEdge[c] = e;
                faults[c] = std::move(fault);
                return;
            }
        }
    });
    for (std::size_t c = 0; c < faultEdge.size(); ++c) {
        const int32_t e = faultEdge[c];
        if (e == kNone) continue;
        Refuse("edge record " + TopologyNumberText(e) + " from vertex record " +
               TopologyNumberText(t.m_tipVertex[static_cast<std::size_t>(2 * e)]) +
               " to vertex record " +
               TopologyNumberText(t.m_tipVertex[static_cast<std::size_t>(2 * e + 1)]) + ": " +
               faults[c]);
    }

    // The area meshes: a batch of records read in file order, then checked
    // in chunks of consecutive areas, each chunk with a reader of its own. A
    // chunk stops at its first fault, so the lowest failing chunk's is the
    // lowest area's. The next batch is read while a batch is checked, as
    // one more task after the batch's chunks: a fault of the batch (a lower
    // task) is refused before a failure to read the next, and the area
    // refused is the one a check in file order refuses.
    struct MeshRecords {
        int32_t area;
        std::size_t offset;  // in the batch's bytes
        std::size_t size;
    };
    struct Batch {
        std::vector<MeshRecords> records;
        // Read into before it is decoded: never cleared.
        ChunkArena::Bytes bytes;
        std::size_t capacity = 0;
        std::size_t size = 0;
    };
    int32_t nextArea = 0;
    // Reads the next batch's records in file order (none when no meshed
    // area is left): areas until the batch holds the batch's bytes.
    const std::size_t batchLimit = g_meshBatchBytes.load();
    const auto readBatch = [&](Batch& batch) {
        batch.records.clear();
        batch.size = 0;
        for (; nextArea < t.AreaCount() && batch.size < batchLimit; ++nextArea) {
            const int32_t a = nextArea;
            const Area& area = t.m_areas[static_cast<std::size_t>(a)];
            if (!area.Meshed()) continue;
            const AreaMeshCounts counts{area.meshEdgeCount, area.interiorCount,
                                        area.meshEdgeCount != 0 ? area.boundaryCount : 0};
            const std::size_t size = counts.Bytes();
            if (batch.capacity < batch.size + size) {
                // At the first area, and when a batch's last area takes it
                // past the buffer. Twice a batch holds any batch with its
                // last area (an area's records are below 1 MB): a buffer of
                // exactly one batch was outgrown by nearly every batch, each
                // time a fresh buffer and a copy.
                const std::size_t grown = std::max(batch.size + size, 2 * batchLimit);
                ChunkArena::Bytes next = ChunkArena::AllocateBytes(grown);
                if (batch.size != 0) std::memcpy(next.get(), batch.bytes.get(), batch.size);
                batch.bytes = std::move(next);
                batch.capacity = grown;
            }
            if (size != 0) in.ReadBytes(batch.bytes.get() + batch.size, size);
            batch.records.push_back({a, batch.size, size});
            batch.size += size;
        }
    };
    Batch batches[2];
    std::size_t current = 0;
    std::vector<std::size_t> chunkStart;  // per chunk its first entry of the batch
    readBatch(batches[current]);
    while (!batches[current].records.empty()) {
        const Batch& batch = batches[current];
        Batch& ahead = batches[1 - current];
        ahead.records.clear();
        chunkStart.clear();
        const auto chunkLimit = static_cast<std::size_t>(g_meshChunkBytes.load());
        std::size_t chunkBytes = chunkLimit;
        for (std::size_t i = 0; i < batch.records.size(); ++i) {
            if (chunkBytes >= chunkLimit) {
                chunkStart.push_back(i);
                chunkBytes = 0;
            }
            chunkBytes += batch.records[i].size + 1;
        }
        chunkStart.push_back(batch.records.size());
        const auto chunks = static_cast<int64_t>(chunkStart.size() - 1);
        const bool more = nextArea < t.AreaCount();
        RunTasks(chunks + (more ? 1 : 0), [&](int64_t chunk) {
            if (chunk == chunks) {
                readBatch(ahead);
                return;
            }
            const auto c = static_cast<std::size_t>(chunk);
            AreaMeshReader reader;
            std::vector<FloatPoint> boundary;
            for (std::size_t i = chunkStart[c]; i < chunkStart[c + 1]; ++i) {
                const MeshRecords& records = batch.records[i];
                CheckAreaMesh(batch.bytes.get() + records.offset, records.size, records.area,
                              t.m_areas[static_cast<std::size_t>(records.area)], inner, innerStart,
                              reader, boundary);
            }
        });
        current = 1 - current;
    }
    // Every mesh passed its checks; the edges' nodes are needed no more.
    // The topology holds them once the whole read has passed.
    m_kept = nullptr;
    if (kept != nullptr) {
        kept->edgeNodes = std::move(inner);
        kept->edgeNodeStart = std::move(innerStart);
    }
    m_checkedMeshes = std::move(kept);
}

void ModelTopology::Checker::CheckAreaMesh(const std::uint8_t* bytes, std::size_t size,
                                           int32_t index, const Area& area,
                                           const std::vector<FloatPoint>& inner,
                                           const std::vector<std::size_t>& innerStart,
                                           AreaMeshReader& reader,
                                           std::vector<FloatPoint>& boundary) const {
    const AreaMeshCounts counts{area.meshEdgeCount, area.interiorCount,
                                area.meshEdgeCount != 0 ? area.boundaryCount : 0};
    reader.Decode(bytes, size, counts, t.m_path, index);
    if (m_kept != nullptr) {
        const auto a = static_cast<std::size_t>(index);
        const std::span<const int32_t> links = reader.Links(), owners = reader.Owners();
        std::copy(links.begin(), links.end(), m_kept->next.get() + m_kept->tipStart[a]);
        std::copy(owners.begin(), owners.end(), m_kept->owner.get() + m_kept->tipStart[a]);
        for (int32_t j = 0; j < reader.InteriorCount(); ++j)
            m_kept->interior[m_kept->interiorStart[a] + static_cast<std::size_t>(j)] =
                reader.Interior(j);
    }
    if (counts.meshEdges == 0) return;
    // The boundary nodes along the loop: each tip's vertex, then its
    // edge's inner nodes in the tip's direction.
    boundary.clear();
    int32_t tip = area.firstTip;
    do {
        const auto r = static_cast<std::size_t>(tip);
        const Vertex& v = t.m_vertices[static_cast<std::size_t>(t.m_tipVertex[r])];
        boundary.push_back(FloatPoint{v.x, v.y});
        const std::size_t from = innerStart[r / 2], to = innerStart[r / 2 + 1];
        if (r % 2 == 0) {
            boundary.insert(boundary.end(), inner.begin() + static_cast<std::ptrdiff_t>(from),
                            inner.begin() + static_cast<std::ptrdiff_t>(to));
        } else {
            boundary.insert(boundary.end(),
                            inner.rbegin() + static_cast<std::ptrdiff_t>(inner.size() - to),
                            inner.rbegin() + static_cast<std::ptrdiff_t>(inner.size() - from));
        }
        tip = t.LoopNext(tip);
    } while (tip != area.firstTip);
    const std::string fault = MeshTilingFault(reader, boundary);
    if (!fault.empty()) Refuse("area record " + TopologyNumberText(index) + " mesh: " + fault);
}

void ModelTopology::Checker::CheckLabelUse() const {
    // The users the writer counts before it stores a label's bits: top-level
    // areas with a loop, edges whose end is no mesher's vertex, vertices
    // that are not the mesher's. A label index damaged in the file gives a
    // user to another label, and the bits of one of the two disagree; one
    // that clears a label's bits would make the solvers pass over a label
    // its records still name (a block left out of the solve). A label
    // without bits that nothing names is one the solvers pass over.
    std::vector<uint16_t> used(t.m_labels.size(), 0);
    const auto use = [&used](int32_t label, uint16_t bit) {
        if (label != kNone) used[static_cast<std::size_t>(label)] |= bit;
    };
    for (const Area& a : t.m_areas)
        if (a.parent == kNone && a.firstTip != kNone) use(a.label, ModelFile::kLabelArea);
    for (std::size_t e = 0; e < t.m_edges.size(); ++e) {
        const Vertex& end = t.m_vertices[static_cast<std::size_t>(t.m_tipVertex[2 * e + 1])];
        if ((end.flags & ModelFile::kNodeMesh) == 0) use(t.m_edges[e].label, ModelFile::kLabelEdge);
    }
    for (const Vertex& v : t.m_vertices)
        if ((v.flags & ModelFile::kNodeMesh) == 0) use(v.label, ModelFile::kLabelNode);
    const uint16_t kinds = ModelFile::kLabelArea | ModelFile::kLabelEdge | ModelFile::kLabelNode;
    for (std::size_t k = 0; k < t.m_labels.size(); ++k) {
        const uint16_t stored = t.m_labels[k].usage & kinds;
        if (stored != used[k]) {
            Refuse("label record " + TopologyNumberText(int64_t(k)) + " \"" + t.m_labels[k].name +
                   "\" " + LabelUseMismatch(stored, used[k]));
        }
    }
}

void ModelTopology::Checker::CheckIdTable(BinaryReader& in) const {
    if (in.BytesRemaining() == 0) return;
    // Id (4), kind (2), pool index (4) per entry.
    constexpr uint64_t kEntryBytes = 10;
    const int32_t count = in.ReadI32();
    in.ReadI32();  // the next id
    if (count < 0 || uint64_t(uint32_t(count)) > in.BytesRemaining() / kEntryBytes) {
        Refuse("the entity-id table counts " + TopologyNumberText(count) +
               " entries, but the file holds " +
               TopologyNumberText(int64_t(in.BytesRemaining() / kEntryBytes)));
    }
}

void ModelTopology::Checker::ReadLabels(BinaryReader& in) {
    ModelFileLabelRecord record;
    for (Label& label : t.m_labels) {
        record.Read(in);
        label.usage = record.usage;
        const std::size_t n =
            std::min(record.name.size(), std::size_t{ModelFileLabelRecord::kNameBytes});
        std::memcpy(label.name, record.name.data(), n);
        label.name[n] = '\0';
    }
}

void ModelTopology::Checker::Run(CFile& file) {
    BinaryReader fileIn(file, t.m_path);
    ModelFileHeader& h = t.m_header;
    h = ModelFileHeader{};
    h.Read(fileIn);
    if (h.extensionLength != 0) fileIn.Skip(h.extensionLength);
    CheckCounts(fileIn, file);

    t.m_edges.assign(static_cast<std::size_t>(h.edgeCount), Edge{});
    t.m_vertices.assign(static_cast<std::size_t>(h.nodeCount), Vertex{});
    t.m_areas.assign(static_cast<std::size_t>(h.areaCount), Area{});
    t.m_labels.assign(static_cast<std::size_t>(h.labelCount), Label{});
    t.m_tipVertex.assign(static_cast<std::size_t>(t.TipCount()), kNone);
    t.m_tipArea.assign(static_cast<std::size_t>(t.TipCount()), kNone);
    vertexStamp.assign(static_cast<std::size_t>(h.nodeCount), 0);

    // The records are parsed from memory, read a chunk at a time.
    ReadEdges(fileIn);
    ReadVertices(fileIn);
    ReadAreas(fileIn);
    CheckAreaTree();
    t.m_meshStart = file.GetPosition();
    CheckMeshSection();
    CheckGeometry(fileIn);

    file.Seek(static_cast<int64_t>(h.labelOffset), CFile::begin);
    CMemFile labelRecords;
    labelRecords.Attach(fileIn.ReadBytes(std::size_t{ModelFileLabelRecord::kSize} *
                                         static_cast<std::size_t>(h.labelCount)),
                        0);
    BinaryReader labelIn(labelRecords, t.m_path);
    ReadLabels(labelIn);
    CheckLabelUse();
    CheckIdTable(fileIn);
    file.Seek(static_cast<int64_t>(t.m_meshStart), CFile::begin);
    t.m_meshes = std::move(m_checkedMeshes);
}

}  // namespace ModelSpace
