// Saving a document as a model file: ModelOwnFormatWriter and the document
// operations around a save.
//
// Before anything is written the writer checks that the format can hold the
// model (the 16-bit fields of area meshes and inner-node lists, label
// indexes that name live labels) and that the reader would accept its
// records (ModelRecordCheck), so a model it cannot store is refused whole
// instead of being written with cut, dangling or contradictory values.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/binary_io.h"
#include "base/chunk_arena.h"
#include "base/mem_pool.h"
#include "model/attributes.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "model/model_file_internal.h"
#include "model/model_record_check.h"
#include "model/model_records.h"
#include "model/model_state.h"
#include "model/pool_positions.h"
#include "platform/archive.h"
#include "platform/byte_order.h"
#include "platform/exceptions.h"
#include "platform/file.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

std::string NumberText(int64_t value) { return std::to_string(value); }

// Reopens recording into the newest history entry for the life of the
// object, then closes it under the entry's own name without the entry's
// end-of-recording work. Nothing when there is no entry or an operation is
// open already.
class ResumedEntry {
  public:
    explicit ResumedEntry(CModelDocImpl& document) : doc(document) {
        ModelState* newest = doc.history.Newest();
        if (doc.recording || newest == nullptr || !newest->operation) return;
        name = newest->operation->GetName();
        doc.history.ResumeRecording(doc);
        resumed = true;
    }
    ~ResumedEntry() {
        if (!resumed) return;
        ResumedOperation operation(name);
        doc.EndRecordingWith(&operation);
    }
    ResumedEntry(const ResumedEntry&) = delete;
    ResumedEntry& operator=(const ResumedEntry&) = delete;

  private:
    CModelDocImpl& doc;
    std::string name;
    bool resumed = false;
};

// The record's position in the file, -1 for none.
template <class Pool>
int32_t IndexIn(const PoolPositions<Pool>& positions, const typename Pool::Record* record) {
    return positions.Of(record);
}

}  // namespace

struct ModelOwnFormatWriter::Positions {
    explicit Positions(CModelDocImpl& doc) : nodes(doc.nodes), edges(doc.edges), areas(doc.areas) {}
    PoolPositions<CMaNodePool> nodes;
    PoolPositions<CMaEdgeTipPool> edges;
    PoolPositions<CMaAreaPool> areas;
};

// ---------------------------------------------------------------------------
// Document operations of saving

void CModelDocImpl::PrepareForSave() {
    const ResumedEntry entry(*this);
    if (IsUpdateDeferred()) ApplyPendingUpdates(false);
    // Exact usage bits decide which labels go and which records follow a
    // label that the squeeze moves; stale bits would leave label indexes
    // that name nothing or the wrong label.
    UpdateLabelUse();
    for (maLabel& label : labels) {
        if (!label.HasFlag(LabelUsedByArea | LabelUsedByEdge | LabelUsedByNode)) {
            labels.DeleteLabel(&label);
        }
    }
    // Records the usage count passes over (mesh vertices and edges, inner
    // areas; a damaged file may give any record such flags) must not keep
    // the index of a label that just went: it would name another label, or
    // none, once the labels are squeezed. They lose it; and when one keeps a
    // live label, moved labels renumber every record.
    bool uncounted = false;
    const auto follow = [&](auto& record, bool counted, auto&& clear) {
        if (record.label == -1) return;
        if (LabelAt(record.label) == nullptr) {
            clear(record);
        } else if (!counted) {
            uncounted = true;
        }
    };
    for (maArea& a : areas)
        follow(a, a.parent == nullptr && a.contour != nullptr, [](maArea& r) { r.SetLabel(-1); });
    for (maEdge& e : edges)
        follow(e, e.End() != nullptr && !e.End()->HasFlag(FlagMesh),
               [](maEdge& r) { r.SetLabel(-1); });
    for (maNode& v : nodes) {
        follow(v, !v.HasFlag(FlagMesh), [](maNode& r) {
            SaveNodeState(&r);
            r.label = -1;
        });
    }
    labels.relabelEveryRecord = uncounted;
    labels.nodePool = &nodes;
    labels.edgePool = &edges;
    labels.areaPool = &areas;
    nodes.Squeeze();
    edges.Squeeze();
    areas.Squeeze();
    labels.Squeeze();
}

void CModelDocImpl::AfterSave() {
    const ResumedEntry entry(*this);
    SetModifiedFlag(false);
}

// ---------------------------------------------------------------------------
// ModelOwnFormatWriter

ModelOwnFormatWriter::ModelOwnFormatWriter(CModelDocImpl& document, CFile& target)
    : doc(document), file(target), out(std::make_unique<BinaryWriter>(target)) {}

ModelOwnFormatWriter::~ModelOwnFormatWriter() = default;

void ModelOwnFormatWriter::Refuse(const std::string& detail) const {
    throw CArchiveException(CArchiveException::genericException, file.GetFilePath(), detail);
}

int32_t ModelOwnFormatWriter::CheckedLabel(int16_t label, const char* kind, int32_t index) const {
    if (label != -1 && (label < 0 || label >= header.labelCount)) {
        Refuse(std::string(kind) + " " + NumberText(index) + " names label " + NumberText(label) +
               " of " + NumberText(header.labelCount));
    }
    return label;
}

const ModelOwnFormatWriter::Positions& ModelOwnFormatWriter::Indexes() const {
    if (!positions) positions = std::make_unique<Positions>(doc);
    return *positions;
}

int32_t ModelOwnFormatWriter::TipReference(const maTip* tip) const {
    if (tip == nullptr) return -1;
    const int32_t edge = IndexIn(Indexes().edges, static_cast<const maEdge*>(tip->edge));
    return edge < 0 ? -1 : 2 * edge + (tip->index != 0 ? 1 : 0);
}

void ModelOwnFormatWriter::Export() {
    const ModelFileDetail::StatusScope status(ModelFile::kMessageWriting, file);

    // What the format cannot hold is refused before the document changes.
    // A record's name is made only for a refusal: every record passes here.
    int32_t index = 0;
    for (const maEdge& edge : doc.edges) {
        const int32_t edgeIndex = index++;
        if (edge.HasFlag(FlagOwnNodes) &&
            edge.meshNodes.size() > static_cast<std::size_t>(ModelFile::kMaxInnerNodes)) {
            Refuse("edge " + NumberText(edgeIndex) + " has " +
                   NumberText(int64_t(edge.meshNodes.size())) +
                   " inner mesh nodes; a model file holds at most " +
                   NumberText(ModelFile::kMaxInnerNodes));
        }
    }
    index = 0;
    for (const maArea& area : doc.areas) {
        const int32_t areaIndex = index++;
        const auto what = [areaIndex] { return "area " + NumberText(areaIndex); };
        const maAreaCache* mesh = area.cache;
        if (mesh == nullptr) continue;
        if (mesh->meshEdges.GetCount() > ModelFile::kMaxMeshEdges) {
            Refuse(what() + " has " + NumberText(mesh->meshEdges.GetCount()) +
                   " mesh edges; a model file holds at most " +
                   NumberText(ModelFile::kMaxMeshEdges));
        }
        if (mesh->meshNodes.GetCount() > ModelFile::kMaxMeshNodes) {
            Refuse(what() + " has " + NumberText(mesh->meshNodes.GetCount()) +
                   " interior mesh nodes; a model file holds at most " +
                   NumberText(ModelFile::kMaxMeshNodes));
        }
        if (area.HasFlag(FlagMesh) && area.CountBoundaryNodes() > 0xFFFE) {
            Refuse(what() + " has more boundary mesh nodes than a model file holds");
        }
    }

    doc.PrepareForSave();
    // A document the reader would refuse is not written: the save fails and
    // the file on disk stays as it was, rather than be replaced by one that
    // never opens again. The check walks the records as they are stored.
    CheckDocumentRecords(doc, [this](const std::string& detail) {
        Refuse("the model cannot be saved, since the file would not open again: " + detail);
    });
    positions = std::make_unique<Positions>(doc);
    WriteHeaderPlaceholder();
    writtenIndex = 0;
    for (const maEdge& edge : doc.edges) WriteEdge(edge);
    writtenIndex = 0;
    for (const maNode& node : doc.nodes) WriteNode(node);
    writtenIndex = 0;
    for (const maArea& area : doc.areas) WriteArea(area);
    for (const maEdge& edge : doc.edges) {
        if (!edge.HasFlag(FlagOwnNodes)) continue;
        for (const MeshNodeEntry& entry : edge.meshNodes) {
            out->WriteF32(entry.x);
            out->WriteF32(entry.y);
        }
    }
    for (const maArea& area : doc.areas) {
        if (area.HasFlag(FlagMesh)) WriteAreaMesh(area);
    }
    const uint64_t labelOffset = file.GetPosition();
    if (labelOffset > 0xFFFFFFFFu) Refuse("the model file would exceed 4 GiB");
    header.labelOffset = static_cast<uint32_t>(labelOffset);
    for (const maLabel& label : doc.labels) WriteLabel(label);
    doc.GetAttributes()->WriteIds(*out);
    doc.GetAttributes()->WriteGroups(*out);

    file.Seek(0, CFile::begin);
    header.Write(*out);
    file.SeekToEnd();
    doc.created = header.timeStamp;
    doc.AfterSave();
}

void ModelOwnFormatWriter::WriteHeaderPlaceholder() {
    header = ModelFileHeader{};
    header.timeStamp = static_cast<int32_t>(
        static_cast<uint32_t>(doc.IsModified() ? std::time(nullptr) : doc.created));
    header.problemClass = static_cast<int16_t>(doc.coordinates.first);
    header.edgeCount = doc.edges.GetCount();
    header.nodeCount = doc.nodes.GetCount();
    header.areaCount = doc.areas.GetCount();
    header.labelCount = doc.labels.GetCount();
    header.labelOffset = 0;
    FloatRect extent;
    doc.GetExtent(&extent, 0);
    const float width = extent.x1 - extent.x0;
    const float height = extent.y1 - extent.y0;
    const float side = height > width ? height : width;
    header.viewSquare = FloatRect{extent.x0, extent.y0, extent.x0 + side, extent.y0 + side};
    header.lengthScale = 1.0 / LengthUnitFactor(doc.coordinates.lengthUnit);
    header.meshNodeTotal = ModelFileDetail::CountStoredMeshNodes(doc);
    header.attributeGroupCount = doc.GetAttributes()->CountGroups();
    header.reserved = 0;
    header.extensionLength = 0;
    header.Write(*out);
}

void ModelOwnFormatWriter::WriteEdge(const maEdge& edge) {
    ModelFileEdgeRecord record;
    if (edge.HasFlag(FlagOwnNodes)) record.flags |= ModelFile::kEdgeOwnNodes;
    if (edge.HasFlag(FlagMesh)) record.flags |= ModelFile::kEdgeMesh;
    record.radius = edge.radius;
    record.centreX = edge.centreX;
    record.centreY = edge.centreY;
    if (edge.HasFlag(FlagOwnNodes)) {
        const int32_t count = edge.GetSegmentCount();
        record.innerCount = static_cast<uint16_t>(count > 0 ? count : 0);
    }
    record.label = CheckedLabel(edge.label, "edge", writtenIndex++);
    record.next[0] = TipReference(edge.tips[0].next);
    record.next[1] = TipReference(edge.tips[1].next);
    record.Write(*out, header.wide);
}

void ModelOwnFormatWriter::WriteNode(const maNode& node) {
    ModelFileNodeRecord record;
    if (node.HasFlag(FlagFixedNode)) record.flags |= ModelFile::kNodeFixed;
    if (node.HasFlag(FlagUserSpacing)) record.flags |= ModelFile::kNodeUserSpacing;
    if (node.HasFlag(FlagMesh)) record.flags |= ModelFile::kNodeMesh;
    record.x = node.x;
    record.y = node.y;
    record.ring = node.HasFlag(FlagIsolated) ? -1 : TipReference(node.RingTip());
    record.spacing = node.spacing;
    record.label = CheckedLabel(node.label, "vertex", writtenIndex++);
    record.Write(*out, header.wide);
}

void ModelOwnFormatWriter::WriteArea(const maArea& area) {
    ModelFileAreaRecord record;
    if (area.HasFlag(FlagMesh)) record.flags |= ModelFile::kAreaMesh;
    if (area.HasFlag(FlagLoneNode)) record.flags |= ModelFile::kAreaLoneNode;
    if (area.cache != nullptr) {
        record.meshNodeCount = static_cast<uint16_t>(area.cache->meshNodes.GetCount());
        record.meshEdgeCount = static_cast<uint16_t>(area.cache->meshEdges.GetCount());
    }
    record.boundarySize = area.HasFlag(FlagMesh) ? static_cast<uint16_t>(area.CountBoundaryNodes())
                                                 : uint16_t{0xFFFF};
    record.parent = area.parent != nullptr
                        ? IndexIn(Indexes().areas, static_cast<const maArea*>(area.parent))
                        : -1;
    if (area.HasFlag(FlagLoneNode)) {
        const maNode* vertex = area.LoneVertex();
        record.contour = vertex != nullptr ? IndexIn(Indexes().nodes, vertex) : -1;
    } else {
        record.contour = TipReference(area.ContourTip());
    }
    record.label = CheckedLabel(area.label, "area", writtenIndex++);
    record.Write(*out, header.wide);
}

namespace {

static_assert(offsetof(miEdge, tips) == 0 && sizeof(miEdge) == 2 * sizeof(miTip),
              "a mesh tip's place in its edge is its index");

// The slots of a pool without free slots, in pool order: every slot before
// the carve point is live. Each chunk's first slot is found through the
// pool's chunk table: following the chunks' own links waits for every
// chunk's header, which has left the caches since the chunk was filled.
// False when the slots up to the carve point do not add up to the pool's
// live count (the pool is then walked by its iterator instead).
struct DenseSlots {
    struct Run {
        const std::byte* first;
        const std::byte* end;
        int32_t firstIndex;
    };
    std::vector<Run> runs;

    bool Take(const MemPool& pool) {
        runs.clear();
        if (pool.HasFreeElements()) return false;
        const MemPoolChunk* const current = pool.CurrentChunk();
        const std::size_t size = pool.ElementSize();
        const auto perChunk = static_cast<int32_t>(pool.ElementsPerChunk());
        if (current == nullptr || size == 0 || perChunk == 0) return pool.GetCount() == 0;
        const auto* const carve = static_cast<const std::byte*>(pool.CarvePoint());
        std::size_t slots = 0;
        for (int32_t chunk = 0; chunk <= current->index; ++chunk) {
            const auto* const first = static_cast<const std::byte*>(pool.At(chunk * perChunk));
            if (first == nullptr) return false;
            const std::byte* const slotsEnd = first + std::size_t(perChunk) * size;
            const std::byte* end = slotsEnd;
            if (chunk == current->index) {
                if (carve < first || carve > slotsEnd) return false;
                end = carve;
            }
            runs.push_back({first, end, chunk * perChunk});
            slots += static_cast<std::size_t>(end - first) / size;
        }
        return slots == static_cast<std::size_t>(pool.GetCount());
    }

    // Visits every slot in pool order. The chunks lie apart in memory, so
    // the processor's own prefetching starts afresh at each one and waits for
    // its first lines; while a chunk is walked, the same place in the next
    // chunk is asked for, so that it is in the caches when the walk gets
    // there (a prefetch never faults, and a run's tail past the next chunk's
    // end only asks for lines nobody reads).
    template <class Item, class Visit>
    void ForEach(std::size_t size, Visit&& visit) const {
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const Run& run = runs[r];
            const std::uintptr_t next =
                r + 1 < runs.size() ? reinterpret_cast<std::uintptr_t>(runs[r + 1].first) : 0;
            for (const std::byte* slot = run.first; slot < run.end; slot += size) {
                if (next != 0)
                    __builtin_prefetch(reinterpret_cast<const void*>(
                        next + static_cast<std::uintptr_t>(slot - run.first)));
                visit(*reinterpret_cast<const Item*>(slot));
            }
        }
    }
};

}  // namespace

void ModelOwnFormatWriter::WriteAreaMesh(const maArea& area) {
    maAreaCache& mesh = *area.cache;
    // Mesh-tip references count mesh edges by their position in pool order,
    // which is also the order the reader allocates them in. In a pool
    // without free slots (the usual case: meshes are built and saved whole)
    // the position is the pool's running index, and a tip's reference
    // follows from its address alone: the chunk that holds it gives the
    // running index of its first slot, the offset in the chunk the slot and
    // the place in the edge the tip's index. The tips lead to edges all
    // over the area's chunks, which were last touched when the area was
    // meshed; reading nothing behind them spares a cache miss per tip.
    // Otherwise the positions are looked up by address in a sorted table.
    const bool dense = !mesh.meshEdges.HasFreeElements();
    const int32_t edgeCount = mesh.meshEdges.GetCount();
    const auto byAddress = [](const EdgePosition& a, const EdgePosition& b) {
        return std::less<const miEdge*>()(a.edge, b.edge);
    };
    meshEdgeOrder.clear();
    // The chunks of a dense pool by address, each with the running index of
    // its first slot: the area's many small chunks are found by a binary
    // search, the last one found tried first (tips mostly lead to edges
    // made just before or after their own).
    meshEdgeChunks.clear();
    const std::size_t edgeSize = mesh.meshEdges.ElementSize();
    // The slot runs are kept per thread from area to area (a save writes
    // area after area, each with runs of its own).
    thread_local DenseSlots edgeSlots;
    thread_local DenseSlots nodeSlots;
    const bool edgesDense = dense && edgeSlots.Take(mesh.meshEdges);
    if (edgesDense) {
        // A tip may lead anywhere in its chunk's slots (one beyond the live
        // edges is refused by its position).
        const std::size_t chunkBytes = mesh.meshEdges.ElementsPerChunk() * edgeSize;
        for (const DenseSlots::Run& run : edgeSlots.runs) {
            const auto first = reinterpret_cast<std::uintptr_t>(run.first);
            meshEdgeChunks.push_back({first, first + chunkBytes, run.firstIndex});
        }
        std::sort(meshEdgeChunks.begin(), meshEdgeChunks.end(),
                  [](const ChunkSlots& a, const ChunkSlots& b) { return a.first < b.first; });
    }
    if (!edgesDense) {
        int32_t position = 0;
        for (const miEdge& edge : mesh.meshEdges) meshEdgeOrder.push_back({&edge, position++});
        std::sort(meshEdgeOrder.begin(), meshEdgeOrder.end(), byAddress);
    }
    const auto outside = [&]() {
        Refuse("area " + NumberText(IndexIn(Indexes().areas, &area)) +
               ": a mesh tip links outside its mesh");
    };
    std::size_t lastChunk = 0;
    // A tip's reference in a dense pool of `slotSize`-byte slots. The usual
    // size comes as a constant, so that its division is a multiplication.
    const auto denseReferenceFor = [&](auto slotSize) {
        return [&, slotSize](const miTip* tip) -> int16_t {
            if (tip == nullptr) return -1;
            const auto address = reinterpret_cast<std::uintptr_t>(tip);
            if (lastChunk >= meshEdgeChunks.size() || address < meshEdgeChunks[lastChunk].first ||
                address >= meshEdgeChunks[lastChunk].end) {
                auto it = std::upper_bound(
                    meshEdgeChunks.begin(), meshEdgeChunks.end(), address,
                    [](std::uintptr_t a, const ChunkSlots& chunk) { return a < chunk.first; });
                if (it == meshEdgeChunks.begin()) outside();
                --it;
                if (address >= it->end) outside();
                lastChunk = static_cast<std::size_t>(it - meshEdgeChunks.begin());
            }
            const ChunkSlots& chunk = meshEdgeChunks[lastChunk];
            const std::size_t offset = address - chunk.first;
            const std::size_t slot = offset / slotSize;
            const std::size_t within = offset - slot * slotSize;
            // An address inside an edge that is no tip of it links nowhere.
            if (within != 0 && within != sizeof(miTip)) outside();
            const int32_t position = chunk.firstIndex + static_cast<int32_t>(slot);
            if (position >= edgeCount) outside();
            return static_cast<int16_t>(2 * position + (within != 0 ? 1 : 0));
        };
    };
    const auto sparseReference = [&](const miTip* tip) -> int16_t {
        if (tip == nullptr) return -1;
        const auto* edge = reinterpret_cast<const miEdge*>(tip - tip->index);
        const auto it = std::lower_bound(meshEdgeOrder.begin(), meshEdgeOrder.end(),
                                         EdgePosition{edge, 0}, byAddress);
        if (it == meshEdgeOrder.end() || it->edge != edge) outside();
        return static_cast<int16_t>(2 * it->position + tip->index);
    };
    // The records are laid out in one buffer per area and written in one
    // piece: field by field, the writes cost more than the values.
    const std::size_t bytes =
        std::size_t{ModelFileMeshEdgeRecord::kSize} * mesh.meshEdges.GetCount() +
        std::size_t{ModelFileMeshNodeRecord::kSize} * mesh.meshNodes.GetCount();
    meshBytes.resize(bytes);
    uint8_t* at = meshBytes.data();
    const auto put16 = [&at](int16_t value) {
        StoreLittleEndian(at, static_cast<uint16_t>(value), 2);
        at += 2;
    };
    const auto putF32 = [&at](float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        StoreLittleEndian(at, bits, 4);
        at += 4;
    };
    const auto writeRecords = [&](const auto& reference) {
        const auto putEdge = [&](const miEdge& edge) {
            put16(reference(edge.tips[0].next));
            put16(reference(edge.tips[1].next));
        };
        const auto putNode = [&](const miNode& node) {
            putF32(node.x);
            putF32(node.y);
            put16(reference(node.ring));
        };
        // The pools' own slots are walked directly where every slot is live.
        if (edgesDense) {
            edgeSlots.ForEach<miEdge>(edgeSize, putEdge);
        } else {
            for (const miEdge& edge : mesh.meshEdges) putEdge(edge);
        }
        if (nodeSlots.Take(mesh.meshNodes)) {
            nodeSlots.ForEach<miNode>(mesh.meshNodes.ElementSize(), putNode);
        } else {
            for (const miNode& node : mesh.meshNodes) putNode(node);
        }
    };
    if (edgesDense && edgeSize == sizeof(miEdge)) {
        writeRecords(denseReferenceFor(std::integral_constant<std::size_t, sizeof(miEdge)>{}));
    } else if (edgesDense) {
        writeRecords(denseReferenceFor(edgeSize));
    } else {
        writeRecords(sparseReference);
    }
    assert(at == meshBytes.data() + bytes);
    out->WriteBytes(meshBytes.data(), bytes);
}

void ModelOwnFormatWriter::WriteLabel(const maLabel& label) {
    ModelFileLabelRecord record;
    if (label.HasFlag(LabelUsedByArea)) record.usage |= ModelFile::kLabelArea;
    if (label.HasFlag(LabelUsedByEdge)) record.usage |= ModelFile::kLabelEdge;
    if (label.HasFlag(LabelUsedByNode)) record.usage |= ModelFile::kLabelNode;
    record.name.assign(label.name, strnlen(label.name, ModelFileLabelRecord::kNameBytes));
    record.Write(*out);
}

// ---------------------------------------------------------------------------
// Entry points

namespace {

// The writer's file (see SaveModelFile in model/model_file.h).
//
// The writer puts out a few bytes per field; a large mesh written that way
// straight to disk spends its time in system calls. Gathering the whole file
// in memory first cost the kernel's clearing of as many fresh pages as the
// file has bytes (a 1M-node model file is 24 MB) and a copy of it all; the
// staging buffer is cleared once and stays in the caches. A file that fits
// it (every model up to some 300,000 mesh nodes) still reaches the target in
// one write. Documents save into a temporary file beside their own and
// rename it only on success, so a save that fails half-way leaves the
// user's file as it was either way.
class StagedFile final : public CFile {
  public:
    StagedFile(CFile& target, std::size_t stageBytes)
        : m_target(target),
          m_start(target.GetPosition()),
          m_stageBytes(std::max<std::size_t>(stageBytes, 1)),
          m_buffer(static_cast<uint8_t*>(ChunkArena::Allocate(m_stageBytes))) {
        SetFilePath(target.GetFilePath());
    }
    ~StagedFile() override { ChunkArena::Free(m_buffer, m_stageBytes); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool Open(const std::string&, unsigned, CFileException* = nullptr) override { return false; }
    bool IsOpen() const override { return true; }
    unsigned Read(void*, unsigned) override { Unsupported("read"); }

    void Write(const void* data, unsigned count) override {
        const auto* in = static_cast<const uint8_t*>(data);
        // Bytes before the staged ones have reached the target already: they
        // are written there in place (only the header comes back this far).
        if (m_position < m_handed && count > 0) {
            const auto n = static_cast<unsigned>(std::min<uint64_t>(count, m_handed - m_position));
            m_target.Seek(static_cast<int64_t>(m_start + m_position), CFile::begin);
            m_target.Write(in, n);
            m_target.Seek(static_cast<int64_t>(m_start + m_handed), CFile::begin);
            in += n;
            count -= n;
            m_position += n;
        }
        while (count > 0) {
            if (m_position - m_handed == m_stageBytes) HandOver();
            const std::size_t at = static_cast<std::size_t>(m_position - m_handed);
            const std::size_t n = std::min<std::size_t>(count, m_stageBytes - at);
            std::memcpy(m_buffer + at, in, n);
            in += n;
            count -= static_cast<unsigned>(n);
            m_position += n;
            m_length = std::max(m_length, m_position);
        }
    }

    uint64_t Seek(int64_t offset, SeekPosition from) override {
        const int64_t base = from == begin     ? 0
                             : from == current ? static_cast<int64_t>(m_position)
                                               : static_cast<int64_t>(m_length);
        const int64_t target = base + offset;
        // The writer only returns to bytes it has written.
        if (target < 0 || static_cast<uint64_t>(target) > m_length) Unsupported("seek");
        m_position = static_cast<uint64_t>(target);
        return m_position;
    }
    uint64_t GetPosition() const override { return m_position; }
    uint64_t GetLength() const override { return m_length; }
    void SetLength(uint64_t) override { Unsupported("resize"); }
    void Flush() override {}
    void Close() override {}
    void Abort() override {}

    // Hands the staged bytes to the target; the target's position is then at
    // the end of the file.
    void Finish() {
        if (m_length > m_handed) HandOver();
    }

  private:
    [[noreturn]] void Unsupported(const char* what) const {
        throw CArchiveException(CArchiveException::genericException, GetFilePath(),
                                std::string("the model writer cannot ") + what + " here");
    }

    void HandOver() {
        const auto n = static_cast<unsigned>(m_length - m_handed);
        m_target.Write(m_buffer, n);
        // A full stage of a large file starts on its way to the disk while
        // the next one is written, so that the save's closing flush waits
        // for the last stage rather than the whole file.
        if (n == m_stageBytes) m_target.StartWriteBack(m_start + m_handed, n);
        m_handed += n;
    }

    CFile& m_target;
    const uint64_t m_start;
    const std::size_t m_stageBytes;
    uint8_t* const m_buffer;
    uint64_t m_handed = 0;  // bytes given to the target, from the start
    uint64_t m_position = 0;
    uint64_t m_length = 0;
};

}  // namespace

void SaveModelFile(CModelDocImpl& doc, CFile& file) {
    SaveModelFile(doc, file, kModelSaveStageBytes);
}

void SaveModelFile(CModelDocImpl& doc, CFile& file, std::size_t stageBytes) {
    StagedFile staged(file, stageBytes);
    ModelOwnFormatWriter writer(doc, staged);
    writer.Export();
    staged.Finish();
}

void SerializeModelFile(CModelDocImpl& doc, CArchive& ar) {
    // Both work on the archive's file directly; the archive's own buffer is
    // emptied first and, after storing, flushed again.
    ar.Flush();
    CFile* file = ar.GetFile();
    if (ar.IsLoading()) {
        LoadModelFile(doc, *file);
    } else {
        SaveModelFile(doc, *file);
        ar.Flush();
    }
}

}  // namespace ModelSpace
