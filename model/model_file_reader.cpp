// Loading a model file into a document: ModelImporter and its own-format
// reader, and the document operations that loading uses.
//
// Every reference of the file is checked against the count of the section
// it names before it is followed, and the ring and contour links are
// checked to form closed loops (each tip in exactly one ring, one vertex per
// ring, one area per contour loop) before anything walks them, so that a
// damaged file is refused and never leaves a record that points nowhere.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/binary_io.h"
#include "model/area_mesh_io.h"
#include "model/area_mesh_reader.h"
#include "model/attributes.h"
#include "model/checked_model_bytes.h"
#include "model/kernel_grid.h"
#include "model/mesh_geometry_check.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "model/model_file_internal.h"
#include "model/model_record_check.h"
#include "model/model_records.h"
#include "model/undo.h"
#include "platform/byte_order.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/mem_file.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

std::string Num(int64_t value) { return std::to_string(value); }

int16_t LoadI16(const std::uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(LoadLittleEndian(p, 2)));
}

// Every editing grid is made stale once before and once after a run of
// record reads, instead of at every record the reads change: nothing
// searches a grid while records are read.
class RecordReadGridBump {
  public:
    RecordReadGridBump() { KernelGridEpoch::Bump(); }
    ~RecordReadGridBump() { KernelGridEpoch::Bump(); }
    RecordReadGridBump(const RecordReadGridBump&) = delete;
    RecordReadGridBump& operator=(const RecordReadGridBump&) = delete;

  private:
    KernelGridScope quiet;  // the records' own notes of change
};

float LoadF32(const std::uint8_t* p) {
    const auto bits = static_cast<uint32_t>(LoadLittleEndian(p, 4));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

std::string LabelUseMismatch(uint16_t stored, uint16_t used) {
    const auto kinds = [](uint16_t bits) {
        std::string text;
        const struct {
            uint16_t bit;
            const char* name;
        } names[] = {{ModelFile::kLabelArea, "blocks"},
                     {ModelFile::kLabelEdge, "edges"},
                     {ModelFile::kLabelNode, "vertices"}};
        for (const auto& n : names) {
            if ((bits & n.bit) == 0) continue;
            if (!text.empty()) text += " and ";
            text += n.name;
        }
        return text.empty() ? std::string("nothing") : text;
    };
    return "is stored as the label of " + kinds(stored) + ", but the records give it to " +
           kinds(used);
}

namespace {

void EmptyMesh(maAreaCache& mesh) {
    mesh.boundaryNodes.Reset(false);
    mesh.meshNodes.Reset(false);
    mesh.meshEdges.Reset(false);
    mesh.nodeCount = 0;
    mesh.edgeCount = 0;
}

// Fallback texts for resource ids that the program has not supplied.
std::string DefaultText(int messageId) {
    switch (messageId) {
        case ModelFile::kMessageReading:
            return "Reading %s...";
        case ModelFile::kMessageWriting:
            return "Saving %s...";
        case ModelFile::kMessageBadMesh:
            return "The mesh stored in the model file is damaged; the meshes have been removed.";
        default:
            return {};
    }
}

std::string MessageText(int messageId) {
    std::string text = ModelResourceText(messageId);
    return text.empty() ? DefaultText(messageId) : text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers

namespace ModelFileDetail {

void ShowStatus(int messageId, const CFile& file) {
    const auto& show = GetModelHooks().showStatusMessage;
    if (!show) return;
    std::string text = MessageText(messageId);
    const std::string title = file.GetFileTitle();
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, title);
    } else {
        text += " " + title;
    }
    show(text);
}

void ClearStatus() {
    try {
        if (const auto& show = GetModelHooks().showStatusMessage) show({});
    } catch (...) {
        // Clearing the status line must not hide the failure being reported.
    }
}

void ShowMessage(int messageId) {
    if (const auto& show = GetModelFileHooks().showMessage) {
        show(messageId);
        return;
    }
    std::cerr << MessageText(messageId) << '\n';
}

int32_t CountStoredMeshNodes(const CModelDocImpl& doc) {
    int64_t total = 0;
    for (const maNode& node : doc.nodes) {
        if (node.HasFlag(FlagFixedNode)) ++total;
    }
    for (const maEdge& edge : doc.edges) {
        if (edge.HasFlag(FlagOwnNodes)) total += static_cast<int64_t>(edge.meshNodes.size());
    }
    for (const maArea& area : doc.areas) {
        if (area.cache != nullptr) total += area.cache->meshNodes.GetCount();
    }
    return static_cast<int32_t>(total);
}

}  // namespace ModelFileDetail

// ---------------------------------------------------------------------------
// Document operations of loading

void CModelDocImpl::PreallocateRecords(int32_t nodeCount, int32_t edgeCount, int32_t areaCount,
                                       int32_t labelCount) {
    if (nodes.GetCount() != 0 || edges.GetCount() != 0 || areas.GetCount() != 0 ||
        labels.GetCount() != 0) {
        throw std::logic_error("a model file loads only into a document with empty pools");
    }
    for (int32_t i = 0; i < nodeCount; ++i) nodes.NewNode();
    for (int32_t i = 0; i < edgeCount; ++i) edges.NewEdge();
    for (int32_t i = 0; i < areaCount; ++i) areas.NewArea();
    for (int32_t i = 0; i < labelCount; ++i) labels.NewLabel();
}

void CModelDocImpl::RegisterMissingAttributeIds() {
    AttributableModel* model = attributes.get();
    if (model == nullptr) return;
    if (entity.id <= 0) model->RegisterEntity(&entity);
    for (maNode& node : nodes) {
        if (!node.HasFlag(FlagMesh) && node.entity.id <= 0) model->RegisterEntity(&node.entity);
    }
    for (maEdge& edge : edges) {
        const maNode* start = edge.tips[1].node;
        const bool auxiliary =
            edge.HasFlag(FlagMesh) || (start != nullptr && start->HasFlag(FlagMesh));
        if (!auxiliary && edge.entity.id <= 0) model->RegisterEntity(&edge.entity);
    }
    for (maArea& area : areas) {
        if (area.parent == nullptr && area.contour != nullptr && area.entity.id <= 0) {
            model->RegisterEntity(&area.entity);
        }
    }
}

// ---------------------------------------------------------------------------
// ModelImporter

ModelImporter::ModelImporter(CModelDocImpl& document, CFile& from)
    : doc(document), file(from), in(std::make_unique<BinaryReader>(from)), source(&from) {}

ModelImporter::~ModelImporter() = default;

void ModelImporter::Refuse(const std::string& detail) const {
    ThrowBadIndex(in->GetPath(), detail);
}

void ModelImporter::Import() {
    const ModelFileDetail::StatusScope status(ModelFile::kMessageReading, file);
    OnFilePath(file.GetFilePath());
    ReadWhole();
    ReadHeader();
    CheckSectionSizes();

    doc.PreallocateRecords(header.nodeCount, header.edgeCount, header.areaCount, header.labelCount);
    for (maNode& node : doc.nodes) nodeAt.push_back(&node);
    for (maEdge& edge : doc.edges) edgeAt.push_back(&edge);
    for (maArea& area : doc.areas) areaAt.push_back(&area);
    for (maLabel& label : doc.labels) labelAt.push_back(&label);
    check =
        std::make_unique<ModelRecordCheck>(header.edgeCount, header.nodeCount, header.areaCount,
                                           [this](const std::string& detail) { Refuse(detail); });

    ReadFromMemory(header.RecordBytes(), [this] {
        const RecordReadGridBump grids;
        for (int32_t i = 0; i < header.edgeCount; ++i) ReadEdge();
        check->CheckRingLinks();
        for (int32_t i = 0; i < header.nodeCount; ++i) ReadNode();
        check->CheckTipsHaveVertices();
        if (!bytesChecked) CheckGeometry();
        for (int32_t i = 0; i < header.areaCount; ++i) ReadArea();
        check->CheckAreaTree();
    });
    NoteLabelUse();
    RelinkChildren();
    DeleteUnattachedNodes();
    ReadMeshes();
    ReadLabels();
    ReadAttributes();
    ReadAttributeGroups();
    FitView();
    doc.meshNodeCount = meshNodeTotal;
    FinishWhole();
}

void ModelImporter::ReadWhole() {
    const std::size_t limit = CheckedModelBytes::Limit();
    if (limit == 0 || file.GetPosition() != 0) return;
    const uint64_t length = file.GetLength();
    if (length > limit) return;
    // One read() for the whole file where the file's read-ahead block would
    // take it in pieces.
    wholeBytes.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < wholeBytes.size()) {
        const unsigned n =
            file.Read(wholeBytes.data() + done, static_cast<unsigned>(wholeBytes.size() - done));
        if (n == 0) ThrowEndOfFile(in->GetPath());
        done += n;
    }
    whole = std::make_unique<CMemFile>(wholeBytes.data(), wholeBytes.size());
    // The header's check names the file it reads.
    whole->SetFilePath(file.GetFilePath());
    in = std::make_unique<BinaryReader>(*whole, in->GetPath());
    source = whole.get();
    bytesChecked = CheckedModelBytes::Matches(wholeBytes);
}

void ModelImporter::FinishWhole() {
    if (whole == nullptr) return;
    // Whatever follows the attribute groups stays unread, as before.
    const uint64_t end = whole->GetPosition();
    if (end != file.GetPosition()) file.Seek(static_cast<int64_t>(end), CFile::begin);
    if (!bytesChecked && !meshesDropped) CheckedModelBytes::Keep(std::move(wholeBytes));
}

void ModelImporter::ReadFromMemory(uint64_t bytes, const std::function<void()>& body) {
    // A file read whole is in memory already.
    if (whole != nullptr) {
        body();
        return;
    }
    // Field by field from a disk file, every read is a locked look-up of the
    // file's read-ahead block: the records cost less taken apart in memory.
    std::vector<std::uint8_t> records = in->ReadBytes(static_cast<std::size_t>(bytes));
    CMemFile memory(records.data(), records.size());
    std::unique_ptr<BinaryReader> fromFile =
        std::exchange(in, std::make_unique<BinaryReader>(memory, in->GetPath()));
    struct Restore {
        std::unique_ptr<BinaryReader>& in;
        std::unique_ptr<BinaryReader>& fromFile;
        ~Restore() { in = std::move(fromFile); }
    } restore{in, fromFile};
    body();
}

void ModelImporter::OnFilePath(const std::string&) {}

void ModelImporter::ReadHeader() {
    header.Read(*in);
    const struct {
        const char* what;
        int32_t value;
    } counts[] = {{"edge count", header.edgeCount},
                  {"vertex count", header.nodeCount},
                  {"area count", header.areaCount},
                  {"label count", header.labelCount},
                  {"attribute group count", header.attributeGroupCount}};
    for (const auto& count : counts) {
        if (count.value < 0) Refuse(std::string(count.what) + " " + Num(count.value));
    }
    const int32_t unit = ModelCoordinates::FindUnitIndex(header.lengthScale);
    if (unit < 0) {
        Refuse("length scale " + std::to_string(header.lengthScale) + " matches no length unit");
    }
    doc.created = header.timeStamp;
    doc.SetCoordinates(header.problemClass, unit, false);
    doc.SetViewParameters(header.viewSquare);
    if (header.extensionLength != 0) in->Skip(header.extensionLength);
    OnHeaderRead();
}

void ModelImporter::CheckSectionSizes() {
    if (header.areaCount < 1) Refuse("area count 0: the model has no unbounded region");
    const uint64_t records = header.RecordBytes();
    if (records > in->BytesRemaining()) ThrowEndOfFile(in->GetPath());
    const uint64_t labelsEnd = uint64_t{header.labelOffset} +
                               uint64_t(uint32_t(header.labelCount)) * ModelFileLabelRecord::kSize;
    if (header.labelCount > 0 && labelsEnd > source->GetLength()) ThrowEndOfFile(in->GetPath());
}

void ModelImporter::ClaimRing(int32_t vertex, int32_t first) { check->ClaimRing(vertex, first); }

void ModelImporter::ClaimLoop(int32_t area, int32_t first) { check->ClaimLoop(area, first); }

void ModelImporter::CheckGeometry() {
    // Every tip lies in a vertex's ring now, so both ends of every edge are
    // known. An arc whose radius or centre contradicts its ends would make
    // every measure of it (lengths, mesh nodes, ring order) meaningless.
    for (std::size_t i = 0; i < edgeAt.size(); ++i) {
        const maEdge& edge = *edgeAt[i];
        const auto index = static_cast<int32_t>(i);
        const int32_t start = check->TipVertex(2 * index);
        const int32_t end = check->TipVertex(2 * index + 1);
        check->CheckEdge(index, edge.radius, edge.Centre(), start,
                         nodeAt[static_cast<std::size_t>(start)]->Point(), end,
                         nodeAt[static_cast<std::size_t>(end)]->Point());
    }
}

void ModelImporter::NoteLabelUse() {
    // As the writer counts users before it stores the bits: top-level areas
    // with a contour, edges whose end is no mesher's vertex, vertices that
    // are not the mesher's. A label index damaged in the file moves a user
    // to another label and breaks the stored bits of one of them.
    labelUse.assign(labelAt.size(), 0);
    const auto use = [this](int16_t label, uint16_t bit) {
        if (label >= 0 && static_cast<std::size_t>(label) < labelUse.size())
            labelUse[static_cast<std::size_t>(label)] |= bit;
    };
    for (const maArea* a : areaAt)
        if (a->parent == nullptr && a->contour != nullptr) use(a->label, ModelFile::kLabelArea);
    for (const maEdge* e : edgeAt)
        if (e->End() != nullptr && !e->End()->HasFlag(FlagMesh))
            use(e->label, ModelFile::kLabelEdge);
    for (const maNode* v : nodeAt)
        if (!v->HasFlag(FlagMesh)) use(v->label, ModelFile::kLabelNode);
}

void ModelImporter::RelinkChildren() {
    // Each child goes right after its parent, so the children of one parent
    // end up in the reverse order of their records.
    for (maArea* area : areaAt) {
        if (area->parent != nullptr) area->Relink();
    }
}

void ModelImporter::DeleteUnattachedNodes() {
    for (maNode*& node : nodeAt) {
        if (node->IsAttached()) continue;
        if (node->HasFlag(FlagFixedNode)) --meshNodeTotal;
        doc.nodes.DeleteNode(node);
        node = nullptr;
    }
}

void ModelImporter::ReadMeshes() {
    CheckMeshSectionsSize();
    // The inner nodes of an edge tie its end vertices to the mesh: when they
    // do not run along the edge, a vertex (or the node) moved in the file,
    // and which one cannot be told. Dropping the mesh would keep a vertex
    // that may lie anywhere, so the file is refused.
    {
        const RecordReadGridBump grids;
        ReadInnerNodes();
    }
    if (!bytesChecked) CheckInnerNodes();
    bool damaged = false;
    try {
        ReadAreaMeshes();
    } catch (const CArchiveException&) {
        damaged = true;
    }
    meshBytes.clear();
    if (!damaged) return;
    meshesDropped = true;
    const auto& wait = GetModelHooks().waitCursor;
    if (wait) wait(true);
    ModelFileDetail::ShowMessage(ModelFile::kMessageBadMesh);
    DropMeshes();
    if (wait) wait(false);
    // Without its mesh a block's contours are traced anew from the records
    // the mesher left (auxiliary vertices and edges, split edges). When
    // those are damaged too the result must still be a model the reader
    // accepts; otherwise the file is refused here rather than saved broken.
    CheckDocumentRecords(doc, [this](const std::string& detail) {
        Refuse("without its damaged mesh the model does not hold together: " + detail);
    });
    meshNodeTotal = ModelFileDetail::CountStoredMeshNodes(doc);
    // The sections after the meshes begin at the label offset (checked to
    // lie right behind them).
    source->Seek(header.labelOffset, CFile::begin);
}

void ModelImporter::CheckMeshSectionsSize() {
    // The records say how many bytes the inner-node lists and the area
    // meshes take. They must be in the file before anything is allocated
    // for them, and they must end where the labels begin: a count that does
    // not match the data would otherwise take the bytes of other sections
    // as points and mesh links.
    uint64_t needed = 0;
    for (const maEdge* edge : edgeAt) {
        if (edge->innerCount > 0) needed += 8 * uint64_t(uint32_t(edge->innerCount));
    }
    for (const maArea* area : areaAt) {
        if (!area->HasFlag(FlagMesh)) continue;
        needed += uint64_t{area->cache->edgeCount} * ModelFileMeshEdgeRecord::kSize +
                  uint64_t{area->cache->nodeCount} * ModelFileMeshNodeRecord::kSize;
    }
    if (needed > in->BytesRemaining()) ThrowEndOfFile(in->GetPath());
    const uint64_t start = source->GetPosition();
    if (start + needed != header.labelOffset) {
        Refuse("the inner-node lists and area meshes take " + Num(int64_t(needed)) +
               " bytes from offset " + Num(int64_t(start)) + ", but the labels begin at " +
               Num(header.labelOffset));
    }
}

void ModelImporter::ReadInnerNodes() {
    uint64_t bytes = 0;
    for (maEdge* edge : edgeAt) {
        SaveEdgeState(edge);
        edge->PrepareInnerNodes();
        bytes += 8 * uint64_t{edge->meshNodes.size()};
    }
    // CheckMeshSectionsSize made sure the lists are in the file.
    ReadFromMemory(bytes, [this] {
        for (maEdge* edge : edgeAt) {
            for (MeshNodeEntry& entry : edge->meshNodes) {
                entry.x = in->ReadF32();
                entry.y = in->ReadF32();
                entry.spacing = 0.0f;
            }
            meshNodeTotal += static_cast<int32_t>(edge->meshNodes.size());
        }
    });
}

void ModelImporter::CheckInnerNodes() const {
    std::vector<FloatPoint> inner;
    for (std::size_t i = 0; i < edgeAt.size(); ++i) {
        const maEdge& edge = *edgeAt[i];
        if (edge.meshNodes.empty()) continue;
        inner.clear();
        for (const MeshNodeEntry& entry : edge.meshNodes) inner.push_back({entry.x, entry.y});
        const auto index = static_cast<int32_t>(i);
        const StoredEdge stored{edge.Start()->Point(), edge.End()->Point(), edge.radius,
                                edge.Centre()};
        const std::string fault = EdgeNodesFault(stored, inner);
        if (!fault.empty()) {
            Refuse("edge record " + Num(index) + " from vertex record " +
                   Num(check->TipVertex(2 * index)) + " to vertex record " +
                   Num(check->TipVertex(2 * index + 1)) + ": " + fault);
        }
    }
}

void ModelImporter::ReadAreaMeshes() {
    // Each area's mesh is read, bound to its contour and checked before the
    // next one is read, while its records, pools and boundary nodes are
    // still in the caches. A damaged mesh anywhere drops every mesh, so
    // stopping at the first damaged area loses nothing a later area would
    // have decided.
    AreaMeshReader decoded;
    std::vector<FloatPoint> boundary;
    for (std::size_t i = 0; i < areaAt.size(); ++i) {
        maArea& area = *areaAt[i];
        if (!area.HasFlag(FlagMesh)) continue;
        const AreaMeshCounts counts{area.cache->edgeCount, area.cache->nodeCount, 0};
        meshBytes.resize(counts.Bytes());
        in->ReadBytes(meshBytes.data(), meshBytes.size());
        ReadAreaMesh(area, static_cast<int32_t>(i));
        if (!area.cache->FinishLoadedMesh(area.ContourTip(), meshEdgeAt)) {
            Refuse("area record " + Num(int64_t(i)) + ": its mesh does not fit its contour");
        }
        if (!bytesChecked) CheckMeshTiling(i, decoded, boundary);
    }
}

void ModelImporter::CheckMeshTiling(std::size_t i, AreaMeshReader& mesh,
                                    std::vector<FloatPoint>& boundary) const {
    const maArea& area = *areaAt[i];
    if (area.cache->meshEdges.GetCount() == 0) return;
    boundary.clear();
    for (const miNode& node : area.cache->boundaryNodes) boundary.push_back({node.x, node.y});
    const AreaMeshCounts counts{area.cache->edgeCount, area.cache->nodeCount,
                                static_cast<int32_t>(boundary.size())};
    // The same rules the solvers' readers apply to the same records.
    mesh.Decode(meshBytes.data(), meshBytes.size(), counts, in->GetPath(),
                static_cast<int64_t>(i));
    const std::string fault = MeshTilingFault(mesh, boundary);
    if (!fault.empty()) Refuse("area record " + Num(int64_t(i)) + " mesh: " + fault);
}

void ModelImporter::DropMeshes() {
    doc.RunAreaCommand(32818, 0);
    // Whatever the area command leaves meshed (records that are no block)
    // may hold a half-read mesh: it goes too.
    for (maArea& area : doc.areas) {
        if (!area.HasFlag(FlagMesh)) continue;
        EmptyMesh(*area.cache);
        area.SetFlag(FlagMesh, false);
    }
}

void ModelImporter::ReadLabels() {
    if (header.labelCount == 0) return;
    source->Seek(header.labelOffset, CFile::begin);
    for (int32_t i = 0; i < header.labelCount; ++i) ReadLabel();
    // The usage bits stored in the records are not read back.
    doc.UpdateLabelUse();
}

void ModelImporter::ReadAttributes() {
    doc.GetAttributes()->ReadIds(*in);
    doc.RegisterMissingAttributeIds();
}

void ModelImporter::ReadAttributeGroups() {
    doc.GetAttributes()->ReadGroups(*in, header.attributeGroupCount);
}

void ModelImporter::FitView() {
    FloatRect contents;
    doc.GetExtent(&contents, 0);
    FloatRect view = FloatRect::Intersect(doc.GetExtentRect(), contents);
    // A view square that misses the contents would leave an empty view.
    if (view.IsEmpty()) view = contents;
    doc.SetViewParameters(view);
}

void ModelImporter::OnHeaderRead() {}

void ModelImporter::OnNodeRead(int32_t, maNode&, const ModelFileNodeRecord&) {}

void ModelImporter::OnEdgeRead(int32_t index, maEdge& edge, const ModelFileEdgeRecord&) {
    for (int k = 0; k < 2; ++k) {
        if (edge.tips[k].next == nullptr) {
            Refuse("edge record " + Num(index) + " ring link " + Num(k) + " is empty");
        }
    }
}

void ModelImporter::OnAreaRead(int32_t index, maArea& area, const ModelFileAreaRecord& record) {
    if ((record.flags & ModelFile::kAreaLoneNode) != 0 && area.parent == nullptr) {
        Refuse("area record " + Num(index) + " holds a lone vertex but has no parent");
    }
    if (!area.HasFlag(FlagLoneNode) && area.contour == nullptr && index > 0) {
        Refuse("area record " + Num(index) + " has no contour");
    }
}

void ModelImporter::OnLabelRead(int32_t index, maLabel&, const ModelFileLabelRecord& record) {
    const uint16_t stored =
        record.usage & (ModelFile::kLabelArea | ModelFile::kLabelEdge | ModelFile::kLabelNode);
    const uint16_t used = labelUse[static_cast<std::size_t>(index)];
    if (stored != used) {
        Refuse("label record " + Num(index) + " \"" +
               record.name.substr(0, record.name.find('\0')) + "\" " +
               LabelUseMismatch(stored, used));
    }
}

// ---------------------------------------------------------------------------
// ModelOwnFormatReader

std::string ModelOwnFormatReader::RecordPlace::Text() const {
    std::string text = std::string(kind) + " " + Num(index) + field;
    if (fieldIndex >= 0) text += " " + Num(fieldIndex);
    return text;
}

maTip* ModelOwnFormatReader::ResolveTip(int32_t reference, const RecordPlace& where) {
    if (reference == -1) return nullptr;
    const int64_t tips = 2 * static_cast<int64_t>(header.edgeCount);
    if (reference < 0 || reference >= tips) {
        Refuse(where.Text() + " names tip " + Num(reference) + " of " + Num(tips));
    }
    return &edgeAt[static_cast<std::size_t>(reference / 2)]->tips[reference % 2];
}

int16_t ModelOwnFormatReader::CheckLabel(int32_t label, const RecordPlace& where) const {
    if (label == -1) return -1;
    // Records keep label indexes in 16 bits.
    if (label < 0 || label >= header.labelCount || label > 0x7FFF) {
        Refuse(where.Text() + " names label " + Num(label) + " of " + Num(header.labelCount));
    }
    return static_cast<int16_t>(label);
}

void ModelOwnFormatReader::ReadEdge() {
    const int32_t index = edgeIndex;
    const RecordPlace where{"edge record", index};
    ModelFileEdgeRecord record;
    record.Read(*in, header.wide);
    maEdge& edge = *edgeAt[static_cast<std::size_t>(index)];
    SaveEdgeState(&edge);
    edge.flags = static_cast<uint16_t>((edge.flags & FlagLinked) |
                                       ((record.flags & ModelFile::kEdgeMesh) ? FlagMesh : 0));
    edge.radius = record.radius;
    edge.centreX = record.centreX;
    edge.centreY = record.centreY;
    edge.label = CheckLabel(record.label, where);
    edge.innerCount =
        ((record.flags & ModelFile::kEdgeOwnNodes) != 0 && record.innerCount != 0xFFFF)
            ? int32_t{record.innerCount}
            : -1;
    for (int k = 0; k < 2; ++k) {
        edge.tips[k].next = ResolveTip(record.next[k], {"edge record", index, " ring link", k});
        check->SetRingLink(2 * index + k, record.next[k]);
    }
    OnEdgeRead(index, edge, record);
    ++edgeIndex;
}

void ModelOwnFormatReader::ReadNode() {
    const int32_t index = nodeIndex;
    const RecordPlace where{"vertex record", index};
    ModelFileNodeRecord record;
    record.Read(*in, header.wide);
    maNode& node = *nodeAt[static_cast<std::size_t>(index)];
    SaveNodeState(&node);
    uint16_t flags = node.flags & FlagLinked;
    if (record.flags & ModelFile::kNodeFixed) flags |= FlagFixedNode;
    if (record.flags & ModelFile::kNodeUserSpacing) flags |= FlagUserSpacing;
    if (record.flags & ModelFile::kNodeMesh) flags |= FlagMesh;
    node.flags = flags;
    check->CheckVertex(index, FloatPoint{record.x, record.y}, record.spacing);
    node.x = record.x;
    node.y = record.y;
    node.spacing = record.spacing;
    node.label = CheckLabel(record.label, where);
    maTip* ring = ResolveTip(record.ring, {"vertex record", index, " ring"});
    node.ring = ring;
    if (ring != nullptr) {
        ClaimRing(index, record.ring);
        node.RelinkRing();
    }
    if (node.HasFlag(FlagFixedNode)) ++meshNodeTotal;
    OnNodeRead(index, node, record);
    ++nodeIndex;
}

void ModelOwnFormatReader::ReadArea() {
    const int32_t index = areaIndex;
    const RecordPlace where{"area record", index};
    ModelFileAreaRecord record;
    record.Read(*in, header.wide);
    maArea& area = *areaAt[static_cast<std::size_t>(index)];
    SaveAreaState(&area);
    area.flags = static_cast<uint16_t>((area.flags & FlagLinked) |
                                       ((record.flags & ModelFile::kAreaMesh) ? FlagMesh : 0));
    area.cache->nodeCount = record.meshNodeCount;
    area.cache->edgeCount = record.meshEdgeCount;
    area.label = CheckLabel(record.label, where);
    area.next = nullptr;
    area.prev = nullptr;
    area.parent = nullptr;
    check->SetParent(index, record.parent);
    if (record.parent != -1) area.parent = areaAt[static_cast<std::size_t>(record.parent)];
    area.contour = nullptr;
    if ((record.flags & ModelFile::kAreaLoneNode) != 0) {
        check->ClaimLoneVertex(index, record.contour);
        maNode* vertex = nodeAt[static_cast<std::size_t>(record.contour)];
        area.SetLoneNode(vertex);
        vertex->SetRing(&area);
        vertex->SetFlag(FlagIsolated, true);
    } else if (maTip* contour = ResolveTip(record.contour, {"area record", index, " contour"})) {
        ClaimLoop(index, record.contour);
        area.contour = contour;
        area.RefreshState();
    }
    OnAreaRead(index, area, record);
    meshNodeTotal += record.meshNodeCount == 0xFFFF ? -1 : int32_t{record.meshNodeCount};
    ++areaIndex;
}

void ModelOwnFormatReader::ReadAreaMesh(maArea& area, int32_t index) {
    maAreaCache& mesh = *area.cache;
    mesh.AllocateStoredEdges(meshEdgeAt);
    mesh.AllocateStoredNodes();
    // The area's records were read whole (CheckMeshSectionsSize made sure
    // they are there); they are taken apart here rather than field by field
    // from the file.
    const std::vector<std::uint8_t>& bytes = meshBytes;
    const std::size_t edgeBytes = meshEdgeAt.size() * ModelFileMeshEdgeRecord::kSize;
    if (bytes.size() < edgeBytes + std::size_t{ModelFileMeshNodeRecord::kSize} *
                                       static_cast<std::size_t>(mesh.meshNodes.GetCount())) {
        ThrowEndOfFile(in->GetPath());
    }
    ReadMeshEdges(area, index, bytes.data());
    ReadMeshNodes(area, index, bytes.data() + edgeBytes);
}

void ModelOwnFormatReader::ReadMeshEdges(maArea&, int32_t index, const std::uint8_t* records) {
    const auto where = [index] { return "area record " + Num(index) + " mesh edge "; };
    const std::vector<miEdge*>& at = meshEdgeAt;
    const auto tips = static_cast<int32_t>(2 * at.size());
    // Bytes checked before passed the ring links' check below: each tip's
    // link is kept for it only when it runs.
    const bool checkRings = !bytesChecked;
    std::vector<int32_t>& next = meshTipNext;
    if (checkRings) next.assign(static_cast<std::size_t>(tips), -1);
    const std::uint8_t* p = records;
    for (std::size_t j = 0; j < at.size(); ++j, p += ModelFileMeshEdgeRecord::kSize) {
        const int16_t links[2] = {LoadI16(p), LoadI16(p + 2)};
        for (int k = 0; k < 2; ++k) {
            const int32_t r = links[k];
            miTip& tip = at[j]->tips[k];
            tip.index = k;
            tip.next = nullptr;
            if (r == -1) continue;
            if (r < 0 || r >= tips) {
                Refuse(where() + Num(int64_t(j)) + " ring link " + Num(k) + " names mesh tip " +
                       Num(r) + " of " + Num(tips));
            }
            tip.next = &at[static_cast<std::size_t>(r / 2)]->tips[r % 2];
            if (checkRings) next[2 * j + static_cast<std::size_t>(k)] = r;
        }
        if (links[0] == -1 && links[1] == -1) {
            Refuse(where() + Num(int64_t(j)) + " has no ring links");
        }
    }
    if (!checkRings) return;
    // Every mesh tip lies in the ring of the node it leaves: the links must
    // name each tip exactly once.
    std::vector<uint8_t>& named = meshTipNamed;
    named.assign(next.size(), 0);
    for (std::size_t t = 0; t < next.size(); ++t) {
        if (next[t] == -1) {
            Refuse(where() + Num(int64_t(t / 2)) + " ring link " + Num(int64_t(t % 2)) +
                   " is empty");
        }
        uint8_t& seen = named[static_cast<std::size_t>(next[t])];
        if (seen != 0) {
            Refuse(where() + Num(int64_t(t / 2)) + " ring link " + Num(int64_t(t % 2)) +
                   " names mesh tip " + Num(next[t]) + " a second time");
        }
        seen = 1;
    }
}

void ModelOwnFormatReader::ReadMeshNodes(maArea& area, int32_t index, const std::uint8_t* records) {
    maAreaCache& mesh = *area.cache;
    const auto where = [index] { return "area record " + Num(index) + " mesh node "; };
    const std::vector<miEdge*>& at = meshEdgeAt;
    const auto tips = static_cast<int32_t>(2 * at.size());
    int32_t j = 0;
    const std::uint8_t* p = records;
    for (miNode& node : mesh.meshNodes) {
        node.x = LoadF32(p);
        node.y = LoadF32(p + 4);
        const int32_t ring = LoadI16(p + 8);
        p += ModelFileMeshNodeRecord::kSize;
        if (ring < 0 || ring >= tips) {
            Refuse(where() + Num(j) + " ring names mesh tip " + Num(ring) + " of " + Num(tips));
        }
        node.ring = &at[static_cast<std::size_t>(ring / 2)]->tips[ring % 2];
        if (!AreaMesh::BindRing(node, tips)) {
            Refuse(where() + Num(j) + " ring holds a mesh tip of another node");
        }
        ++j;
    }
}

void ModelOwnFormatReader::ReadLabel() {
    ModelFileLabelRecord record;
    record.Read(*in);
    maLabel& label = *labelAt[static_cast<std::size_t>(labelIndex)];
    SaveLabelState(&label);
    std::memset(label.name, 0, sizeof label.name);
    std::memcpy(label.name, record.name.data(),
                std::min<std::size_t>(record.name.size(), ModelFileLabelRecord::kNameBytes));
    OnLabelRead(labelIndex, label, record);
    ++labelIndex;
}

// ---------------------------------------------------------------------------
// Entry point

void LoadModelFile(CModelDocImpl& doc, CFile& file) {
    ModelOwnFormatReader reader(doc, file);
    reader.Import();
}

}  // namespace ModelSpace
