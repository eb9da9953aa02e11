// The loaders of the results document: the model file's geometry and mesh,
// the label data, the derived flags and the boundary ring of a block.
//
// Every count, index and ring read from the model file is checked before it
// is used: the topology (records, rings, boundary loops, owners, the mesh
// section's size) by ModelSpace::ModelTopology, the block meshes' halves and
// rings here. A bad file is refused with CArchiveException 5 naming what and
// where; a short file gives CFileException 14.

#include "post/post_mesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/binary_io.h"
#include "data/data_doc.h"
#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "data/readonly_item.h"
#include "data/scalar_labels.h"
#include "model/area_mesh_reader.h"
#include "model/model_file.h"
#include "model/model_topology.h"
#include "model/sealed_topology.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "post/show_doc.h"
#include "problem/problem_doc.h"

namespace ShowSpace {

namespace {

namespace ModelFile = ModelSpace::ModelFile;

std::string Num(std::int64_t n) { return std::to_string(n); }

// The one stored bit kept from edge and vertex flag words. The other bits of those words in the
// document are worked out later by DeriveRegionFlags from labels and neighbouring blocks, so a
// stray bit in the file must not get in here.
constexpr std::uint16_t kFileFlagBit3 = 0x0008;

}  // namespace

// LoadBlockMeshes goes on to index by the count it has just rejected, with no return after the
// call, so this has to leave by an exception.
void ShowDoc::Refuse(const std::string& detail) const { ThrowBadIndex(m_strModelPath, detail); }

// ---------------------------------------------------------------------------
// Geometry.

void ShowDoc::LoadModelGeometry(CFile& modelFile) {
    // The solve of this problem read and checked the model file: its
    // topology is taken when the file holds exactly the bytes it checked
    // (a file changed since, by anyone, is read and checked here).
    std::shared_ptr<const ModelSpace::SealedTopology> sealed;
    // Without a problem there is nothing to share, `sealed` stays null and the file is read below.
    if (m_pProblem != nullptr) {
        // A solve running on another thread holds the problem's lock and
        // replaces what it sealed: then the file is read here afresh.
        std::unique_lock<std::recursive_mutex> lock(m_pProblem->m_Lock, std::try_to_lock);
        // The shared pointer is copied under the lock, so the topology stays alive after the lock
        // is released even if a new solve puts another one in the problem.
        if (lock.owns_lock()) sealed = m_pProblem->m_pCheckedModel;
    }
    std::shared_ptr<const ModelSpace::ModelTopology> checked;
    if (sealed != nullptr) checked = sealed->For(modelFile);
    // Dropped before the choice, so that meshes taken during an earlier load cannot be applied to
    // this model by LoadBlockMeshes.
    m_pTakenTopology.reset();
    if (checked != nullptr) {
        // LoadBlockMeshes reads from the current file position whenever it has no decoded meshes
        // to use, so the file must stand at the start of the mesh section even though nothing was
        // read here.
        modelFile.Seek(static_cast<std::int64_t>(checked->MeshStart()), CFile::begin);
        if (checked->Meshes() != nullptr) m_pTakenTopology = checked;
    } else {
        auto fresh = std::make_shared<ModelSpace::ModelTopology>();
        fresh->Read(modelFile, m_strModelPath);
        checked = std::move(fresh);
    }
    // `checked` holds the topology until the end of the function, and the references taken from
    // here on depend on that.
    const ModelSpace::ModelTopology& topology = *checked;
    const std::vector<std::int32_t>& tipVertex = topology.TipVertex();
    const std::vector<std::int32_t>& tipArea = topology.TipArea();

    m_nEdges = topology.EdgeCount();
    m_nVertices = topology.VertexCount();
    m_nBlocks = topology.AreaCount();
    m_nLabels = topology.LabelCount();
    // The record arrays get their final size before any address in them is handed out. Rings, tips
    // and blocks point at each other's elements, so growing one of these vectors later would leave
    // those pointers dangling.
    m_Edges = std::vector<PostEdge>(static_cast<std::size_t>(m_nEdges));
    m_Vertices = std::vector<PostVertex>(static_cast<std::size_t>(m_nVertices));
    m_Blocks = std::vector<PostBlock>(static_cast<std::size_t>(m_nBlocks));
    m_Labels.assign(static_cast<std::size_t>(m_nLabels), LabelRecord{});
    m_Owner.assign(static_cast<std::size_t>(m_nBlocks), -1);
    // One counter numbers the nodes of the whole model: the vertices here, then in LoadBlockMeshes
    // the interior nodes of solved edges, then those of solved blocks. With 4 vertices (0 to 3), a
    // first solved edge with 2 interior nodes gets 4 and 5.
    m_nNodeCounter = 0;
    m_Extent = FloatRect::Empty();
    MeshChanged();
    m_pOuterRegion = nullptr;

    // Model lengths are multiplied by this on loading, so every later computation on these records
    // works in display units.
    const float upm = static_cast<float>(m_dUnitsPerMetre);
    // A tip reference is twice the edge index plus the side: 7 means tip 1 of edge 3. A negative
    // reference means no tip and gives null. The edge it names may not be filled in yet, since its
    // address alone is needed.
    const auto tipAt = [this](std::int32_t reference) -> EdgeTip* {
        if (reference < 0) return nullptr;
        return &m_Edges[static_cast<std::size_t>(reference / 2)].tip[reference % 2];
    };

    for (std::int32_t i = 0; i < m_nEdges; ++i) {
        const auto& record = topology.Edges()[static_cast<std::size_t>(i)];
        PostEdge& edge = m_Edges[static_cast<std::size_t>(i)];
        // A stored 0xFFFF becomes -1 and other values are taken as they stand. Code that sizes
        // arrays or skips file data asks InnerCount() instead of reading this field.
        edge.count = record.storedInnerCount == 0xFFFF ? -1 : record.storedInnerCount;
        edge.flags = record.flags & kFileFlagBit3;
        edge.radius = record.radius * upm;
        edge.centreX = record.centreX * upm;
        edge.centreY = record.centreY * upm;
        edge.tip[0].next = tipAt(record.next[0]);
        edge.tip[1].next = tipAt(record.next[1]);
        edge.labelIndex = record.label;
    }
    for (std::int32_t i = 0; i < m_nVertices; ++i) {
        const auto& record = topology.Vertices()[static_cast<std::size_t>(i)];
        PostVertex& vertex = m_Vertices[static_cast<std::size_t>(i)];
        vertex.flags = record.flags & kFileFlagBit3;
        vertex.point.x = record.x * upm;
        vertex.point.y = record.y * upm;
        vertex.point.number = m_nNodeCounter++;
        vertex.labelIndex = record.label;
        vertex.ring = tipAt(record.ring);
    }
    for (std::int32_t i = 0; i < m_nBlocks; ++i) {
        const auto& record = topology.Areas()[static_cast<std::size_t>(i)];
        PostBlock& block = m_Blocks[static_cast<std::size_t>(i)];
        block.flags = record.flags & static_cast<std::uint16_t>(~PostBlock::kClearedBits);
        block.innerCount = record.interiorCount;
        block.meshEdgeCount = record.meshEdgeCount;
        block.boundaryCount = record.boundaryCount;
        block.labelIndex = record.label;
        block.ring = tipAt(record.firstTip);
        // The parent is kept as an index for now. DeriveRegionFlags turns it into head and next
        // pointers once it knows which blocks are solved.
        m_Owner[static_cast<std::size_t>(i)] = record.parent;
        // The first block with neither parent nor boundary ring is taken as the outer region; a
        // later one of the same kind does not replace it.
        if (record.parent == -1 && block.ring == nullptr && m_pOuterRegion == nullptr)
            m_pOuterRegion = &block;
    }
    // Every tip leaves its vertex; a tip of a block's boundary ring has the
    // block on its side. The block rings start as read (twin's ring link).
    for (std::size_t r = 0; r < tipVertex.size(); ++r) {
        EdgeTip& tip = m_Edges[r / 2].tip[r % 2];
        tip.vertex = &m_Vertices[static_cast<std::size_t>(tipVertex[r])];
        // Following the edge to its far end and taking the next tip round that vertex gives the
        // next edge of the boundary. The twin's `next` must therefore be set already, which the
        // edge loop has done. MergeUnsolvedRegions later rewires blockNext while `next` keeps the
        // vertex rings whole.
        tip.blockNext = tip.Twin()->next;
        const std::int32_t block = tipArea[r];
        if (block >= 0) tip.block = &m_Blocks[static_cast<std::size_t>(block)];
    }

    for (std::int32_t i = 0; i < m_nLabels; ++i) {
        const auto& record = topology.Labels()[static_cast<std::size_t>(i)];
        LabelRecord& label = m_Labels[static_cast<std::size_t>(i)];
        // The usage bits are independent: a label used for both blocks and edges gets both flags
        // here and one data record of each kind in LoadLabelData.
        if (record.usage & ModelFile::kLabelArea) label.flags |= LabelRecord::kBlock;
        if (record.usage & ModelFile::kLabelEdge) label.flags |= LabelRecord::kEdge;
        if (record.usage & ModelFile::kLabelNode) label.flags |= LabelRecord::kVertex;
        // The name is cut to the length an item name can have, and LoadLabelData searches the data
        // documents with this cut form.
        label.name = std::string(record.name).substr(0, DataEditor::Item::kMaxNameLength);
    }
}

// ---------------------------------------------------------------------------
// Label data.

namespace {

// The conductor bits of a source: bit 0 total current (a conductor), bit 2
// source divided by the radius, bit 1 each block its own conductor.
std::uint16_t ConductorFlags(bool totalCurrent, bool byRadius, bool serial) {
    std::uint16_t flags = 0;
    if (totalCurrent) flags |= BlockLabelData::kConductor;
    if (byRadius) flags |= BlockLabelData::kSourceBit8;
    if (serial) flags |= BlockLabelData::kOwnConductor;
    return flags;
}

// A block label of a scalar kind, from its scalar view.
void DecodeScalarBlockData(BlockLabelData& data, const DataEditor::Item& label, int problemKind) {
    const ScalarBlockLabel block = DecodeScalarBlock(problemKind, label);
    const std::string where = LabelCodec::LabelWhere(label);
    if (block.polar) data.flags |= BlockLabelData::kPolar;
    if (block.material) {
        data.flags |= BlockLabelData::kMaterial;
        // A block has either a curve or two constants. With a curve `material` is left alone, and
        // LoadLabelData looks at kCurve to know which of the two to use for the remanent vector.
        if (block.curve) {
            data.curve = MaterialCurveOf(block.materialCurve, where);
            data.flags |= BlockLabelData::kCurve;
        } else {
            // Current flow's are the conductivities: the local values and
            // integrals compute with them.
            data.material[0] = block.tensor[0];
            data.material[1] = block.tensor[1];
        }
    }
    if (block.magnet) {
        data.coercive[0] = block.coercive[0];
        data.coercive[1] = block.coercive[1];
        data.flags |= BlockLabelData::kCoercive;
    }
    // Stored whether or not the label has a material. DeriveRegionFlags makes a block conducting
    // when this is not 0.
    data.conductivity[0] = block.conductivity;
    if (block.source) {
        data.source.ReadFromEditable(block.sourceItem, where);
        data.flags |= BlockLabelData::kSource;
    }
    data.flags |= ConductorFlags(block.totalCurrent, block.byRadius, block.serial);
}

// The linear material of an AC block label: its axes, whether it has one,
// its two principal values.
void TakeAcTensor(BlockLabelData& data, int frame, bool empty, float x, float y) {
    // The two values are stored even for an empty label. What makes the block count as solved is
    // kMaterial, which DeriveRegionFlags turns into PostBlock::kSolved.
    if (frame == 1) data.flags |= BlockLabelData::kPolar;
    if (!empty) data.flags |= BlockLabelData::kMaterial;
    data.material[0] = x;
    data.material[1] = y;
}

// A block label of AC magnetics (kind 6) or AC conduction (kind 8): the
// linear tensor, the conductivity (AC conduction's in the second place) and,
// for AC magnetics, the source's amplitude and conductor options.
void DecodeAcBlockData(BlockLabelData& data, const DataEditor::Item& label, int problemKind) {
    const std::string where = LabelCodec::LabelWhere(label);
    if (problemKind == 8) {
        ECAreaBody body;
        body.Decode(label.body, where);
        TakeAcTensor(data, body.frame, body.IsEmpty(), body.permittivityX, body.permittivityY);
        // The second place keeps this apart from the conductivity of AC magnetics.
        // DeriveRegionFlags looks at it for kind 8 alone. The return below means that such a label
        // gets no source and no conductor flags.
        data.conductivity[1] = body.conductivityX;
        return;
    }
    HEAreaBody body;
    body.Decode(label.body, where);
    TakeAcTensor(data, body.frame, body.IsEmpty(), body.reluctivityX, body.reluctivityY);
    data.conductivity[0] = body.conductivity;
    const std::uint16_t kind = body.source.SourceKind();
    // A zero source is still recorded when the label asks for total current or serial connection,
    // so its blocks get kHasSource. A zero source with neither option is treated as no source.
    if (!body.source.IsZero() || body.totalCurrent || body.serial) {
        data.source.ReadFromEditable(body.source.Amplitude(), kind, where);
        // The phase is evaluated once, at the origin and time zero arguments, and kept as a single
        // number for the whole label.
        data.sourcePhase = body.source.Phase().ValueAt(0.0, 0.0, 0.0, kNotGiven);
        data.flags |= BlockLabelData::kSource;
    }
    data.flags |= ConductorFlags(body.totalCurrent != 0, (kind & DataAreaSourceRW::kOptionC) != 0,
                                 body.serial != 0);
}

void DecodeBlockBody(BlockLabelData& data, const DataEditor::Item& label, int problemKind) {
    if (problemKind == 6 || problemKind == 8)
        DecodeAcBlockData(data, label, problemKind);
    else
        DecodeScalarBlockData(data, label, problemKind);
}

// The prescribed value and the surface source of an edge label, when set,
// and whether the edge is floating.
void TakeEdgeValues(EdgeLabelData& data, const DataItemLinearRW* prescribed,
                    const DataItemSingleRW<float>* surface, bool floating,
                    const std::string& where) {
    // A null pointer says that the condition is not set: its value is left alone and its flag
    // stays clear, so readers must test the flag before using the value.
    if (prescribed != nullptr) {
        data.linear.ReadFromEditable(*prescribed, where);
        data.flags |= EdgeLabelData::kLinear;
    }
    if (surface != nullptr) {
        data.single.ReadFromEditable(*surface, where);
        data.flags |= EdgeLabelData::kSingle;
    }
    if (floating) data.flags |= EdgeLabelData::kCode140;
}

// An edge label: which conditions are set and their values (AC: the
// amplitudes).
void DecodeEdgeBody(EdgeLabelData& data, const DataEditor::Item& label, int problemKind) {
    const std::string where = LabelCodec::LabelWhere(label);
    if (problemKind == 6 || problemKind == 8) {
        HEEdgeBody body;
        body.Decode(label.body, where);
        // The AC body has a single kind, so at most one of the three arguments takes effect. The
        // scalar path below tests separate members, and nothing here keeps two of them from being
        // set together.
        TakeEdgeValues(
            data, body.kind == HEEdgeBody::dirichlet ? &body.dirichletValue.Amplitude() : nullptr,
            body.kind == HEEdgeBody::neumann ? &body.neumannValue.SubItem(0) : nullptr,
            body.kind == HEEdgeBody::floating, where);
        return;
    }
    const ScalarEdgeLabel edge = DecodeScalarEdge(problemKind, label);
    TakeEdgeValues(data, edge.prescribed ? &edge.value : nullptr,
                   edge.surfaceSource ? &edge.surfaceValue : nullptr, edge.floating, where);
    // One flag covers both exchange conditions, so both items are read as soon as either is set.
    if (edge.convection || edge.radiation) {
        data.convection.ReadFromEditable(edge.convectionItem, where);
        data.radiation.ReadFromEditable(edge.radiationItem, where);
        data.flags |= EdgeLabelData::kExchange;
    }
}

// A vertex label: the prescribed value (item 1) or the load (item 2); AC:
// their amplitudes.
void DecodeVertexBody(VertexLabelData& data, const DataEditor::Item& label, int problemKind) {
    const std::string where = LabelCodec::LabelWhere(label);
    HENodeBody ac;
    NodeBody scalar;
    int kind = NodeBody::none;
    // The pointers lead to members of the two local bodies. Both bodies are declared outside the
    // branches so that the chosen values still exist when they are read at the end.
    const DataItemSingleRW<float>* values[2] = {&scalar.value, &scalar.source};
    if (problemKind == 6 || problemKind == 8) {
        ac.Decode(label.body, where);
        kind = ac.kind;
        values[0] = &ac.dirichletValue.SubItem(0);
        values[1] = &ac.loadingValue.SubItem(0);
    } else {
        scalar.Decode(label.body, where);
        kind = scalar.kind;
    }
    // `kind` may come from either body but is compared with NodeBody's constants below, which
    // works only while the two enumerations agree.
    static_assert(int{HENodeBody::dirichlet} == int{NodeBody::dirichlet} &&
                  int{HENodeBody::loading} == int{NodeBody::loading});
    if (kind == NodeBody::dirichlet) {
        data.item[0].ReadFromEditable(*values[0], where);
        data.flags |= VertexLabelData::kItem1;
    } else if (kind == NodeBody::loading) {
        data.item[1].ReadFromEditable(*values[1], where);
        data.flags |= VertexLabelData::kItem2;
    }
}

}  // namespace

// Sizes the three data arrays from the label flags, counting a label once for each kind it serves.
// Blocks, edges, vertices and conductor groups later hold pointers into these arrays, so they get
// their full size here and must not grow afterwards.
void ShowDoc::AllocateLabelData() {
    m_nBlockLabels = m_nEdgeLabels = m_nVertexLabels = 0;
    for (const LabelRecord& label : m_Labels) {
        if (label.flags & LabelRecord::kBlock) ++m_nBlockLabels;
        if (label.flags & LabelRecord::kEdge) ++m_nEdgeLabels;
        if (label.flags & LabelRecord::kVertex) ++m_nVertexLabels;
    }
    m_BlockData = std::vector<BlockLabelData>(static_cast<std::size_t>(m_nBlockLabels));
    m_EdgeData = std::vector<EdgeLabelData>(static_cast<std::size_t>(m_nEdgeLabels));
    m_VertexData = std::vector<VertexLabelData>(static_cast<std::size_t>(m_nVertexLabels));
}

// Gives each label one data record per kind it is used for and fills it from the data documents.
// It needs the labels from LoadModelGeometry, the problem type in m_Summary and a problem to ask
// for its documents. DeriveRegionFlags must come after it, because it takes the solved state of
// blocks from these records.
void ShowDoc::LoadLabelData() {
    AllocateLabelData();

    CDataDoc* const docs[2] = {m_pProblem->GetDataDoc1(), m_pProblem->GetDataDoc2()};
    // The first document that knows the name wins, so the second serves labels missing from the
    // first. A label found in neither ends the load with message 3011 for a block, 3012 for an
    // edge or 3013 for a vertex, followed by the name.
    const auto find = [&](const std::string& name, int kind) -> const DataEditor::Item& {
        for (CDataDoc* doc : docs) {
            if (doc == nullptr) continue;
            if (const DataEditor::Item* item = doc->FindLabel(name, kind)) return *item;
        }
        throw OpenTextError(LoadResString(3011u + static_cast<unsigned>(kind)) + name);
    };
    // Each counter runs in step with the counts of AllocateLabelData, so the index it gives lies
    // within the matching array. The index 0xFFFF is reserved: DeriveRegionFlags reads it as a
    // label without data of that kind.
    std::uint16_t nextBlock = 0, nextEdge = 0, nextVertex = 0;
    for (LabelRecord& label : m_Labels) {
        if (label.flags & LabelRecord::kBlock) {
            const DataEditor::Item& item = find(label.name, 0);
            label.blockData = nextBlock++;
            BlockLabelData& data = m_BlockData[label.blockData];
            // The record points at the name inside m_Labels, so that array must keep its place as
            // long as the data is in use.
            data.name = &label.name;
            DecodeBlockBody(data, item, m_Summary.problemType);
            if (data.flags & BlockLabelData::kCoercive) {
                const double cx = data.coercive[0], cy = data.coercive[1];
                const double length = std::hypot(cx, cy);
                if (data.flags & BlockLabelData::kCurve) {
                    // The vector keeps its direction and gets the length found on the curve. For
                    // (3, 4) the length is 5; if the curve gives 10, the result is (6, 8). A zero
                    // vector has no direction and would divide by zero, so it is passed over.
                    if (length > 0.0) {
                        const double x = data.curve.InverseOfMagnitude(cx, cy);
                        data.remanent[0] = static_cast<float>(cx * x / length);
                        data.remanent[1] = static_cast<float>(cy * x / length);
                    }
                } else {
                    // A zero constant cannot turn a coercive vector into a
                    // remanent one: that component stays 0.
                    data.remanent[0] =
                        data.material[0] != 0.0f ? static_cast<float>(cx / data.material[0]) : 0.0f;
                    data.remanent[1] =
                        data.material[1] != 0.0f ? static_cast<float>(cy / data.material[1]) : 0.0f;
                }
            }
        }
        if (label.flags & LabelRecord::kEdge) {
            const DataEditor::Item& item = find(label.name, 1);
            label.edgeData = nextEdge++;
            EdgeLabelData& data = m_EdgeData[label.edgeData];
            data.name = &label.name;
            DecodeEdgeBody(data, item, m_Summary.problemType);
        }
        if (label.flags & LabelRecord::kVertex) {
            const DataEditor::Item& item = find(label.name, 2);
            label.vertexData = nextVertex++;
            VertexLabelData& data = m_VertexData[label.vertexData];
            data.name = &label.name;
            DecodeVertexBody(data, item, m_Summary.problemType);
        }
    }
}

// ---------------------------------------------------------------------------
// Derived flags.

namespace {

// Accepts null, so a tip without a block counts as facing a region that was not solved.
bool IsSolved(const PostBlock* block) { return block != nullptr && block->IsSolved(); }

}  // namespace

// Works out everything that follows from labels and neighbourhood, and the order of the steps
// matters. Edges read the solved flag of their blocks, vertices read the flags of their edges, and
// the conductor groups need both the chain heads of step 1 and the conductor flags of step 4.
// Geometry and label data must be loaded; MarkUsedLabels, LoadBlockMeshes and MergeUnsolvedRegions
// use the results.
void ShowDoc::DeriveRegionFlags() {
    const int kind = m_Summary.problemType;
    // 1. Blocks.
    for (std::size_t i = 0; i < m_Blocks.size(); ++i) {
        PostBlock& block = m_Blocks[i];
        block.data = nullptr;
        if (block.labelIndex >= 0) {
            const LabelRecord& label = m_Labels[static_cast<std::size_t>(block.labelIndex)];
            if (label.blockData != 0xFFFF) block.data = &m_BlockData[label.blockData];
        }
        // The derived bits are cleared first, so a flag can be set only by the label the block has
        // now.
        std::uint16_t flags =
            block.flags & static_cast<std::uint16_t>(~(
                              PostBlock::kSolved | PostBlock::kConductor | PostBlock::kConducting |
                              PostBlock::kHasSource | PostBlock::kClearedBits));
        if (const BlockLabelData* data = block.data) {
            if (data->flags & BlockLabelData::kMaterial) flags |= PostBlock::kSolved;
            if (data->flags & BlockLabelData::kConductor) flags |= PostBlock::kConductor;
            const bool conducting =
                data->conductivity[0] != 0.0f || (kind == 8 && data->conductivity[1] != 0.0f);
            if (conducting) flags |= PostBlock::kConducting;
            if (data->flags & BlockLabelData::kSource) flags |= PostBlock::kHasSource;
        }
        block.flags = flags;
        block.next = nullptr;
        block.head = nullptr;
    }
    // A separate pass, because an owner may come before or after its blocks in the array. In one
    // pass, resetting a later owner's `next` would cut off blocks already hung on it.
    for (std::size_t i = 0; i < m_Blocks.size(); ++i) {
        PostBlock& block = m_Blocks[i];
        const std::int32_t owner = m_Owner[i];
        if (owner == -1 || !block.IsSolved() || block.ring == nullptr) continue;
        PostBlock& head = m_Blocks[static_cast<std::size_t>(owner)];
        block.head = &head;
        // Each block goes in directly behind the head, so the chain runs against the array order:
        // blocks 1, 2 and 3 owned by block 0 give 0, 3, 2, 1.
        block.next = head.next;
        head.next = &block;
    }

    // 2. Edges.
    for (PostEdge& edge : m_Edges) {
        const PostBlock* a = edge.tip[0].block;
        const PostBlock* b = edge.tip[1].block;
        const bool sa = IsSolved(a), sb = IsSolved(b);
        edge.data = nullptr;
        if (edge.labelIndex >= 0) {
            const LabelRecord& label = m_Labels[static_cast<std::size_t>(edge.labelIndex)];
            if (label.edgeData != 0xFFFF) edge.data = &m_EdgeData[label.edgeData];
        }
        const bool labelled = edge.data != nullptr;
        std::uint16_t flags = edge.flags & PostEdge::kFileFlag;
        if (sa || sb) {
            flags |= PostEdge::kSolved;
            // Compares label records, not values: two labels with identical materials still
            // differ. Two solved sides with the same label and no edge label give kInner;
            // different labels give kTwoSided and kBoundaryLine; a single solved side gives
            // kBoundaryLine without kTwoSided.
            const bool differ = sa && sb && a->data != b->data;
            if (sa && sb && (labelled || differ)) flags |= PostEdge::kTwoSided;
            if (sa != sb || labelled || differ) flags |= PostEdge::kBoundaryLine;
            if (sa && sb && !(flags & PostEdge::kTwoSided)) flags |= PostEdge::kInner;
        }
        if (edge.data != nullptr)
            flags |=
                static_cast<std::uint16_t>((edge.data->flags & 0x1E) << PostEdge::kLabelBitsShift);
        edge.flags = flags;
    }

    // 3. Vertices.
    for (PostVertex& vertex : m_Vertices) {
        vertex.flags &= PostVertex::kFileFlag;
        vertex.data = nullptr;
        if (vertex.labelIndex >= 0) {
            const LabelRecord& label = m_Labels[static_cast<std::size_t>(vertex.labelIndex)];
            if (label.vertexData != 0xFFFF) vertex.data = &m_VertexData[label.vertexData];
        }
        if (vertex.data != nullptr) {
            if (vertex.data->flags & VertexLabelData::kItem2)
                vertex.flags |= PostVertex::kLabelItem2;
            if (vertex.data->flags & VertexLabelData::kItem1)
                vertex.flags |= PostVertex::kLabelItem1;
        }
        // A vertex without edges keeps its label flags but never becomes solved.
        EdgeTip* const first = vertex.ring;
        if (first == nullptr) continue;
        EdgeTip* head = nullptr;
        int twoSided = 0;
        bool facesUnsolved = false;
        EdgeTip* tip = first;
        do {
            // Remembers the first tip on a solved edge. The vertex ring is then made to start
            // there, so code that begins at vertex.ring begins on a solved edge. The order of the
            // ring does not change.
            if (head == nullptr && (tip->edge->flags & PostEdge::kSolved)) head = tip;
            if (tip->edge->flags & PostEdge::kTwoSided) ++twoSided;
            if (!IsSolved(tip->block)) facesUnsolved = true;
            tip = tip->next;
        } while (tip != first);
        if (head == nullptr) continue;
        vertex.ring = head;
        vertex.flags |= PostVertex::kSolved;
        // One two-sided edge that ends inside the solved region does not separate its sides, since
        // one can walk round its end. A second one does, and so does an unsolved region at the
        // vertex. So 1 + 0 stays single-valued, while 2 + 0 and 1 + 1 are multi-valued.
        if (twoSided + (facesUnsolved ? 1 : 0) > 1) vertex.flags |= PostVertex::kMultiValued;
    }

    // 4. With a circuit every conducting block label is a conductor.
    if (m_bHasCircuit) {
        // Must run before the groups are formed, because step 5 tests this flag in the label data.
        for (BlockLabelData& data : m_BlockData)
            if (data.conductivity[0] != 0.0f || data.conductivity[1] != 0.0f)
                data.flags |= BlockLabelData::kConductor;
    }

    // 5. Conductor groups: one per conductor label, or one per block without
    // owner for labels that make each block its own conductor; a block with
    // an owner shares its owner's group.
    m_Groups.clear();
    // The map is needed only while grouping, so that blocks sharing a label find the same group.
    // The groups live behind unique pointers, so a pointer handed to a block stays valid while
    // m_Groups grows.
    std::map<const BlockLabelData*, ConductorGroup*> byLabel;
    const auto newGroup = [&](BlockLabelData* data) {
        m_Groups.push_back(std::make_unique<ConductorGroup>());
        m_Groups.back()->data = data;
        return m_Groups.back().get();
    };
    for (PostBlock& block : m_Blocks) {
        BlockLabelData* data = block.data;
        block.group = nullptr;
        if (data == nullptr || block.head != nullptr) continue;
        // Tested before kConductor, so it wins when both are set: three blocks without owner under
        // such a label get three groups, where a plain conductor label gives them one.
        if (data->flags & BlockLabelData::kOwnConductor) {
            block.group = newGroup(data);
        } else if (data->flags & BlockLabelData::kConductor) {
            // The first lookup puts a null entry in the map, and the reference lets the new group
            // be stored straight into it. A later block with the same label finds it filled.
            ConductorGroup*& group = byLabel[data];
            if (group == nullptr) group = newGroup(data);
            block.group = group;
        }
    }
    // A second pass, since an owner may stand later in the array than the blocks it owns and its
    // group has to exist first.
    for (PostBlock& block : m_Blocks) {
        if (block.head == nullptr || block.data == nullptr) continue;
        // The owner's group counts even if the block's own label is no conductor. The block's
        // label decides only when the owner has no group.
        if (block.head->group != nullptr) {
            block.group = block.head->group;
        } else if (block.data->flags & BlockLabelData::kConductor) {
            ConductorGroup*& group = byLabel[block.data];
            if (group == nullptr) group = newGroup(block.data);
            block.group = group;
        }
    }
}

// Takes labels away from edges and vertices outside the solved region, then marks the label data
// still in use. It relies on the solved flags of DeriveRegionFlags. A label that sits only on
// unsolved edges therefore ends up without kUsed.
void ShowDoc::MarkUsedLabels() {
    for (PostEdge& edge : m_Edges) {
        if (edge.flags & PostEdge::kSolved) continue;
        edge.flags &= static_cast<std::uint16_t>(~0x0E00);
        edge.data = nullptr;
    }
    for (PostVertex& vertex : m_Vertices) {
        if (vertex.flags & PostVertex::kSolved) continue;
        vertex.flags &=
            static_cast<std::uint16_t>(~(PostVertex::kLabelItem1 | PostVertex::kLabelItem2));
        vertex.data = nullptr;
    }
    // The marks are cleared on all records before any is set, so one from an earlier call cannot
    // survive for a label no longer in use.
    for (EdgeLabelData& data : m_EdgeData)
        data.flags &= static_cast<std::uint16_t>(~EdgeLabelData::kUsed);
    for (VertexLabelData& data : m_VertexData)
        data.flags &= static_cast<std::uint16_t>(~VertexLabelData::kUsed);
    for (PostEdge& edge : m_Edges)
        if (edge.data != nullptr) edge.data->flags |= EdgeLabelData::kUsed;
    for (PostVertex& vertex : m_Vertices)
        if (vertex.data != nullptr) vertex.data->flags |= VertexLabelData::kUsed;
}

// ---------------------------------------------------------------------------
// Meshes.

namespace {

// The float of four little-endian bytes, as BinaryReader::ReadF32 reads it.
float LittleEndianFloat(const std::uint8_t* at) {
    // Put together byte by byte, so the result does not depend on the machine's byte order or on
    // the alignment of `at`. The bytes 00 00 80 3F give 0x3F800000, which is 1.0.
    const std::uint32_t bits = std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 |
                               std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
    return std::bit_cast<float>(bits);
}

}  // namespace

// Fills the nodes of solved edges and the meshes of solved blocks, either from arrays the solve
// already decoded or from the file. Records outside the solved region are still passed over in the
// file, or later ones would be read from the wrong place. DeriveRegionFlags must have run, for the
// solved flags and the conductor groups. The areas are added to the groups without a reset, so
// each call needs freshly made groups.
void ShowDoc::LoadBlockMeshes(CFile& modelFile, bool buildRings) {
    const std::string& path = m_strModelPath;
    BinaryReader in(modelFile, path);
    const float upm = static_cast<float>(m_dUnitsPerMetre);
    // The meshes the solve decoded from these very bytes, when the topology
    // was taken from it and they are the records of these edges and blocks
    // (the document's records come from that topology); else the file's.
    const std::shared_ptr<const ModelSpace::ModelTopology> taken = std::move(m_pTakenTopology);
    const ModelSpace::ModelTopology::DecodedMeshes* kept =
        taken != nullptr ? taken->Meshes() : nullptr;
    // Start arrays have one entry more than there are records, and record e occupies the range
    // from entry e to entry e + 1. Starts 0, 2, 2, 5 describe three edges with 2, 0 and 3 nodes.
    // The sizes are checked first because the loops below read entry e + 1.
    if (kept != nullptr && (kept->edgeNodeStart.size() != m_Edges.size() + 1 ||
                            kept->tipStart.size() != m_Blocks.size() + 1 ||
                            kept->interiorStart.size() != m_Blocks.size() + 1)) {
        // Giving up the decoded arrays is no error: LoadModelGeometry left the file at the mesh
        // section, so everything can still be read from there.
        kept = nullptr;
    }
    if (kept != nullptr) {
        for (std::size_t e = 0; e < m_Edges.size() && kept != nullptr; ++e) {
            if (kept->edgeNodeStart[e + 1] - kept->edgeNodeStart[e] !=
                static_cast<std::size_t>(m_Edges[e].InnerCount()))
                kept = nullptr;
        }
        for (std::size_t b = 0; b < m_Blocks.size() && kept != nullptr; ++b) {
            const PostBlock& block = m_Blocks[b];
            // Every mesh edge has two halves and each has its own entry, hence twice the edge
            // count.
            if (kept->tipStart[b + 1] - kept->tipStart[b] != 2 * std::size_t{block.meshEdgeCount} ||
                kept->interiorStart[b + 1] - kept->interiorStart[b] != block.innerCount)
                kept = nullptr;
        }
    }

    // 1. The shared boundary array: as long as the longest solved ring.
    std::size_t longest = 0;
    for (const PostBlock& block : m_Blocks) {
        if (!block.IsSolved() || block.ring == nullptr) continue;
        std::size_t nodes = 0;
        const EdgeTip* tip = block.ring;
        do {
            // Each edge adds its start vertex and its interior nodes; its end vertex is counted by
            // the next edge. Four edges with 3 interior nodes each make 4 * (1 + 3) = 16 entries.
            // BuildRingOnly lays the ring out in the same way.
            nodes += 1 + static_cast<std::size_t>(tip->edge->InnerCount());
            tip = tip->NextInBlock();
        } while (tip != block.ring);
        longest = std::max(longest, nodes);
    }
    // Kept walks point into the boundary array.
    MeshChanged();
    m_Boundary = std::vector<EdgeNode>(longest);
    // Runs parallel to m_Boundary: entry k tells which tip and which node of its edge slot k was
    // copied from.
    m_BoundarySource.assign(longest, BoundarySource{});

    // 2. Edge nodes: each edge's positions in one read (a short file fails
    // as the reads one number at a time did).
    std::vector<std::uint8_t> positions;
    for (std::size_t e = 0; e < m_Edges.size(); ++e) {
        PostEdge& edge = m_Edges[e];
        const int n = edge.InnerCount();
        if (!(edge.flags & PostEdge::kSolved)) {
            // Two 4-byte floats per node. With decoded arrays the file is not read at all, so
            // there is nothing to skip.
            if (kept == nullptr) in.Skip(8 * static_cast<std::uint64_t>(n));
            continue;
        }
        // Two places more than the interior nodes: index 0 is the start vertex, 1 to n the
        // interior nodes and n + 1 the end vertex. Unsolved edges keep an empty array, which
        // BuildRingOnly tests for.
        edge.nodes = std::vector<EdgeNode>(static_cast<std::size_t>(n) + 2);
        if (kept != nullptr) {
            const FloatPoint* const from = kept->edgeNodes.data() + kept->edgeNodeStart[e];
            for (int i = 1; i <= n; ++i) {
                FieldPoint& p = edge.nodes[static_cast<std::size_t>(i)].point;
                p.x = from[i - 1].x * upm;
                p.y = from[i - 1].y * upm;
                p.number = m_nNodeCounter++;
            }
        } else {
            positions.resize(8 * static_cast<std::size_t>(n));
            if (n > 0) in.ReadBytes(positions.data(), positions.size());
            for (int i = 1; i <= n; ++i) {
                FieldPoint& p = edge.nodes[static_cast<std::size_t>(i)].point;
                const std::uint8_t* at = positions.data() + 8 * static_cast<std::size_t>(i - 1);
                p.x = LittleEndianFloat(at) * upm;
                p.y = LittleEndianFloat(at + 4) * upm;
                p.number = m_nNodeCounter++;
            }
        }
        const PostVertex* ends[2] = {edge.StartVertex(), edge.EndVertex()};
        for (int k = 0; k < 2; ++k) {
            // The end nodes repeat the position and number of their vertex instead of drawing new
            // numbers, so all edges that meet at a vertex agree on its number.
            FieldPoint& p = edge.nodes[k == 0 ? 0 : static_cast<std::size_t>(n) + 1].point;
            p.x = ends[k]->point.x;
            p.y = ends[k]->point.y;
            p.number = ends[k]->point.number;
        }
        // Conductor areas from the edges between different conductor groups.
        PostBlock* sides[2] = {edge.tip[0].block, edge.tip[1].block};
        const bool conductor[2] = {
            sides[0] != nullptr && (sides[0]->flags & PostBlock::kConductor),
            sides[1] != nullptr && (sides[1]->flags & PostBlock::kConductor)};
        ConductorGroup* groups[2] = {sides[0] ? sides[0]->group : nullptr,
                                     sides[1] ? sides[1]->group : nullptr};
        // An edge with the same group on both sides would add and subtract the same amount, so it
        // is left out. The remaining edges bound the group, and their sums may be added in any
        // order.
        if ((conductor[0] || conductor[1]) && groups[0] != groups[1]) {
            double sum = 0.0;
            for (int i = 1; i <= n + 1; ++i) {
                const FieldPoint& a = edge.nodes[static_cast<std::size_t>(i - 1)].point;
                const FieldPoint& b = edge.nodes[static_cast<std::size_t>(i)].point;
                // Each segment gives half the cross product of its end points, in doubles to limit
                // cancellation. A walk through (0,0), (0,1), (1,1), (1,0) and back gives 0 + 0.5 +
                // 0.5 + 0 = 1. Arcs enter as the polyline of their mesh nodes, so the area is that
                // of the mesh.
                sum += 0.5 * (double(b.x) * a.y - double(b.y) * a.x);
            }
            // The two sides see the edge in opposite directions, hence the opposite signs.
            if (conductor[0] && groups[0] != nullptr) groups[0]->area += sum;
            if (conductor[1] && groups[1] != nullptr) groups[1]->area -= sum;
        }
    }

    // 3. Block meshes.
    ModelSpace::AreaMeshReader mesh;
    for (std::size_t b = 0; b < m_Blocks.size(); ++b) {
        PostBlock& block = m_Blocks[b];
        const ModelSpace::AreaMeshCounts counts{block.meshEdgeCount, block.innerCount,
                                                block.boundaryCount};
        const std::size_t size = counts.Bytes();
        if (!block.IsSolved()) {
            if (kept == nullptr) in.Skip(size);
            continue;
        }
        // The decoded arrays: the reader's, or the same ones the solve kept.
        std::span<const std::int32_t> links, owners;
        std::span<const ModelSpace::AreaMeshReader::InteriorNode> interior;
        if (kept != nullptr) {
            links = kept->Next(b);
            owners = kept->Owner(b);
            interior = kept->Interior(b);
        } else {
            std::uint8_t* const bytes = mesh.Buffer(size);
            if (size != 0) in.ReadBytes(bytes, size);
            mesh.Decode(bytes, size, counts, path, static_cast<std::int64_t>(b));
            links = mesh.Links();
            owners = mesh.Owners();
            if (mesh.InteriorCount() > 0)
                interior = {&mesh.Interior(0), static_cast<std::size_t>(mesh.InteriorCount())};
        }
        // Without mesh links the block has no use for boundary slots, and the size check below
        // then passes whatever the stored count says.
        const std::size_t boundary = !links.empty() ? block.boundaryCount : 0;
        // The boundary nodes are the shared array's, as long as the longest
        // solved loop (the loop and the block's count agree in a read file).
        if (boundary > m_Boundary.size()) {
            // Checked before any node address is formed, because nodeAt indexes the shared array
            // with numbers up to this count.
            Refuse("area record " + Num(std::int64_t(b)) + " has " + Num(std::int64_t(boundary)) +
                   " boundary nodes, more than the " + Num(std::int64_t(m_Boundary.size())) +
                   " of the longest loop");
        }

        block.meshEdges = std::vector<MeshEdge>(block.meshEdgeCount);
        block.inner = std::vector<FieldPoint>(block.innerCount);
        for (std::size_t k = 0; k < block.inner.size(); ++k) {
            const auto& record = interior[k];
            FieldPoint& p = block.inner[k];
            p.x = record.x * upm;
            p.y = record.y * upm;
            p.number = m_nNodeCounter++;
        }
        // Decode checked every tip and owner against the counts, so they
        // index as unsigned numbers (no sign fix-up for the halving).
        MeshEdge* const edges = block.meshEdges.data();
        // The lowest bit picks the half and the rest the mesh edge: 7 is half 1 of edge 3.
        const auto halfAt = [edges](std::uint32_t tip) -> HalfEdge* {
            return &edges[tip >> 1].half[tip & 1];
        };
        FieldPoint* const inner = block.inner.data();
        const auto nodeAt = [&](std::uint32_t node) -> FieldPoint* {
            // Boundary nodes come first in the numbering. With 10 of them, node 4 is slot 4 of the
            // shared array and node 12 is interior node 2. All blocks share those slots, so a
            // boundary node reached through a half has this block's position and values only while
            // this block's ring is the one built.
            return node < boundary ? &m_Boundary[node].point : inner + (node - boundary);
        };
        // A half names the node it starts from (whose ring holds it).
        for (std::size_t t = 0; t < links.size(); ++t) {
            HalfEdge& half = *halfAt(static_cast<std::uint32_t>(t));
            half.next = halfAt(static_cast<std::uint32_t>(links[t]));
            half.node = nodeAt(static_cast<std::uint32_t>(owners[t]));
        }
        for (std::size_t k = 0; k < block.inner.size(); ++k) {
            const std::int32_t ring = interior[k].ring;
            // A node without a ring keeps its link unset, so no half can be reached from it.
            if (ring != ModelSpace::AreaMeshReader::kNone)
                block.inner[k].link = halfAt(static_cast<std::uint32_t>(ring));
        }
        block.boundary = m_Boundary.data();
        // All blocks build into the same array, so each ring replaces the one before it.
        // BuildRingOnly is called directly because BuildBoundaryRing may also start the
        // computation of derivatives.
        if (buildRings) BuildRingOnly(block);
    }
    // Where the read of the records would have left the file: at the labels,
    // where the checked mesh section ends.
    if (kept != nullptr)
        modelFile.Seek(static_cast<std::int64_t>(taken->Header().labelOffset), CFile::begin);
}

// ---------------------------------------------------------------------------
// Regions across unsolved edges.

void ShowDoc::MergeUnsolvedRegions() {
    // Removes every unsolved edge that separates two different blocks from their rings, so that
    // the blocks become one region. An unsolved edge has no solved block on either side, so solved
    // regions are not touched. It needs the flags and chains of DeriveRegionFlags. The limit is
    // one more than the number of tips, which a sound ring cannot exceed.
    const std::size_t limit = 2 * m_Edges.size() + 1;
    // The tip whose block ring link leads to `tip` (null when the walk does
    // not come back within the limit).
    const auto predecessor = [&](EdgeTip* tip) -> EdgeTip* {
        // The ring is linked in one direction, so the tip before is found by walking all the way
        // round. A tip alone in its ring is its own predecessor, and the case distinction below
        // relies on that.
        EdgeTip* t = tip;
        for (std::size_t steps = 0; steps < limit; ++steps) {
            if (t->blockNext == tip) return t;
            t = t->blockNext;
            if (t == nullptr) return nullptr;
        }
        return nullptr;
    };
    for (PostEdge& edge : m_Edges) {
        if (edge.flags & PostEdge::kSolved) continue;
        EdgeTip* t0 = &edge.tip[0];
        EdgeTip* t1 = &edge.tip[1];
        // Once two blocks are merged, their tips name the same block, so a second edge between
        // them is passed over here and stays in the joined ring.
        if (t0->block == nullptr || t1->block == nullptr || t0->block == t1->block) continue;
        if (t1->block->head != nullptr) std::swap(t0, t1);
        PostBlock* first = t0->block;
        PostBlock* second = t1->block;

        // The chain: the blocks after `second` go to the end of first's chain.
        bool firstInSecond = false;
        // The blocks owned by `second` now lie in the merged region and move to the chain of
        // `first`. With first, A and second, B, C the result is first, A, B, C, and `second`
        // stands alone. The step counts end the walks even if a chain runs in a circle.
        std::size_t steps = 0;
        for (PostBlock* b = second->next; b != nullptr && steps <= m_Blocks.size();
             b = b->next, ++steps)
            if (b == first) firstInSecond = true;
        // If `first` is already in the chain of `second`, appending that chain to it would close
        // it into a loop.
        if (!firstInSecond && second->next != nullptr) {
            PostBlock* end = first;
            steps = 0;
            while (end->next != nullptr && steps++ <= m_Blocks.size()) end = end->next;
            PostBlock* const head = first->head != nullptr ? first->head : first;
            // The moved blocks must also get the new head, since block.head would otherwise still
            // name `second`, which loses its ring below.
            end->next = second->next;
            second->next = nullptr;
            steps = 0;
            for (PostBlock* b = end->next; b != nullptr && steps++ <= m_Blocks.size(); b = b->next)
                b->head = head;
        }

        // The rings: both tips leave them, and the two rings join.
        EdgeTip* p = predecessor(t0);
        EdgeTip* r = predecessor(t1);
        // A ring that does not come back to its tip cannot be rewired, so both rings stay as they
        // are.
        if (p == nullptr || r == nullptr) continue;
        EdgeTip* q = t0->blockNext;
        EdgeTip* s = t1->blockNext;
        EdgeTip* ring = nullptr;
        // Both rings consist of this edge alone, so nothing is left of them once it is taken out.
        if (p == t0 && r == t1) {
            ring = nullptr;
        } else if (p == t0) {
            r->blockNext = s;
            ring = s;
        } else if (r == t1) {
            p->blockNext = q;
            ring = q;
        } else {
            // With rings t0, q .. p and t1, s .. r, linking p to s and r to q leaves one ring q ..
            // p, s .. r with both tips of the edge left out. The two cases above are the same step
            // when one ring holds only its own tip.
            p->blockNext = s;
            r->blockNext = q;
            ring = q;
        }
        // `second` stays in m_Blocks but has no ring any more, so BlockContainsPoint reports every
        // point as outside it.
        first->ring = ring;
        second->ring = nullptr;
        if (ring != nullptr) {
            EdgeTip* t = ring;
            steps = 0;
            do {
                // The remaining tips must name the merged block, as later edges in this loop
                // compare the blocks of their tips to decide whether they still separate anything.
                t->block = first;
                t = t->blockNext;
            } while (t != nullptr && t != ring && ++steps < limit);
        }
    }
}

// ---------------------------------------------------------------------------
// The boundary ring of a block.

void ShowDoc::BuildBoundaryRing(PostBlock& block) {
    // The derivatives must be there before the ring is built, because BuildRingOnly copies the T
    // values of tips and nodes and a later change would not reach the copies. While
    // m_nTensorsUnread is not 0 the values are copied as they stand.
    if (m_nTensorsUnread == 0) EnsureDerivatives();
    BuildRingOnly(block);
}

// Lays the block's boundary nodes into the shared array in walking order: for each tip its vertex,
// then the interior nodes of its edge. The slot order has to match the boundary node numbers that
// LoadBlockMeshes resolved, since the mesh halves point at the slots. A ring built earlier for
// another block is overwritten. A block without a ring leaves the array as it was.
void ShowDoc::BuildRingOnly(PostBlock& block) {
    block.boundary = m_Boundary.data();
    if (block.ring == nullptr) return;
    const std::size_t capacity = m_Boundary.size();
    std::size_t k = 0;
    const auto put = [&](const EdgeNode& source, EdgeTip* tip, int inner) {
        // The array is as long as the longest ring among solved blocks. An unsolved block may have
        // a longer one, which is cut off here instead of running past the end.
        if (k >= capacity) return;
        EdgeNode& slot = m_Boundary[k];
        slot = source;
        // Slot k is tied to the first half of mesh edge k, so a walk round the node can start
        // there. A block with fewer mesh edges, such as an unsolved one without a mesh, gives
        // null.
        slot.point.link = k < block.meshEdges.size() ? &block.meshEdges[k].half[0] : nullptr;
        m_BoundarySource[k] = BoundarySource{tip, inner};
        ++k;
    };
    EdgeTip* tip = block.ring;
    do {
        PostEdge& edge = *tip->edge;
        EdgeNode vertexNode;
        // The position comes from the vertex but the values from the tip, because a multi-valued
        // vertex can have a different value towards each region that meets there.
        vertexNode.point = tip->vertex->point;
        vertexNode.point.V[0] = tip->V[0];
        vertexNode.point.V[1] = tip->V[1];
        std::copy(std::begin(tip->T), std::end(tip->T), vertexNode.point.T);
        put(vertexNode, tip, 0);
        const int n = edge.InnerCount();
        if (!edge.nodes.empty()) {
            // On a two-sided edge a node keeps one set of values for each side, and a ring that
            // runs along side 1 needs the far set in front. The exchange is made on a copy, so the
            // edge's own nodes do not change.
            const bool swap = tip->side == 1 && (edge.flags & PostEdge::kTwoSided);
            for (int j = 1; j <= n; ++j) {
                // Side 1 walks the edge from its end to its start: with n = 3 the nodes come as 3,
                // 2, 1. The index stored as the source is this i, the position in edge.nodes,
                // while a vertex slot stores 0.
                const int i = tip->side == 0 ? j : n + 1 - j;
                EdgeNode node = edge.nodes[static_cast<std::size_t>(i)];
                if (swap) {
                    std::swap(node.point.V[0], node.farV[0]);
                    std::swap(node.point.V[1], node.farV[1]);
                    for (int c = 0; c < 3; ++c) std::swap(node.point.T[c], node.farT[c]);
                }
                put(node, tip, i);
            }
        }
        tip = tip->NextInBlock();
    } while (tip != block.ring);
}

}  // namespace ShowSpace
