#pragma once
// The post-processor's copy of a solved model: the geometry of the model
// file (vertices, edges with their two tips, blocks), the mesh of every
// solved block, the label records and the label data decoded into read-only
// data items. The results document (post/show_doc.h) owns every array and
// builds them while it opens; every evaluation, drawing and integration
// walks these records.
//
// Units: every coordinate is in display length units (metres from the file
// times the document's display units per metre); field values are SI.
//
// Topology:
// - A vertex's ring is a cycle of edge tips linked by EdgeTip::next (the
//   model's clockwise order); every tip of it names the vertex.
// - A block's ring is the cycle of the tips that bound it: from tip t the
//   next tip of the block's ring is t.NextInBlock() (t.Twin()->next as
//   read). Every tip of it names the block, which lies on the tip's side of
//   its edge.
// - A block mesh is an array of mesh edges, two halves each. A half names
//   its start node and the next half around that node (the halves leaving
//   one node form a cycle). Mesh edge k < boundary count leaves boundary node
//   k: the boundary mesh edges come first, in the order of the block's ring.
//   The boundary nodes a block's halves point at live in the document's
//   shared boundary array, which BuildBoundaryRing refills for each block
//   before it is evaluated.
//
// All indexes and rings come from the file and are checked by the loader
// before they are used; after a successful load every pointer here is valid
// and every ring closes.
//
// The results document's copy of the solved model: `FieldPoint` (the point record of nodes and
// evaluated points), `EdgeNode`, `LocalValues` (19 floats), `HalfEdge`/`MeshEdge` (block meshes: a
// half names its start node and the next half around it), `EdgeTip`, `PostVertex`, `PostEdge`,
// `PostBlock`, `LabelRecord`, the label data records
// `BlockLabelData`/`EdgeLabelData`/`VertexLabelData` and `ConductorGroup`. The label data come
// from each label's decoded record (the scalar kinds through `data/scalar_labels.h`, AC magnetics
// and conduction through their records). The loaders (`ShowDoc::LoadModelGeometry`,
// `LoadLabelData`, `DeriveRegionFlags`, `MarkUsedLabels`, `LoadBlockMeshes`,
// `MergeUnsolvedRegions`, `BuildBoundaryRing`) check every count, tip, label, owner and half-edge
// index and walk every ring with a step limit: a corrupt model file is refused with archive
// exception 5 (file exception 14 when short), never read out of bounds or walked forever.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/material_curve.h"
#include "data/readonly_item.h"

namespace ShowSpace {

struct HalfEdge;
struct EdgeTip;
struct PostVertex;
struct PostEdge;
struct PostBlock;
struct BlockLabelData;
struct EdgeLabelData;
struct VertexLabelData;
struct ConductorGroup;
class BlockTriangleGrid;

// The largest float: a value not computed, or a minimum not yet found; its
// negative a maximum not yet found.
inline constexpr float kNoValue = 3.4028235e38f;

// ---------------------------------------------------------------------------
// Point records.

// The point record shared by mesh nodes and evaluated points.
struct FieldPoint {
    // Bit 2: the record carries dU/dt. Bits 0 and 1: marks the contour
    // walker and the enclosed-block marking set on nodes.
    std::uint8_t flags = 0;
    float x = 0.0f;  // display length units
    float y = 0.0f;
    float U = 0.0f;     // potential
    float dUdt = 0.0f;  // time derivative (transient magnetics)
    // Byte offset of the node's U within a layer record (0 for an evaluated
    // point).
    std::int32_t offset = 0;
    // Running node number (vertices, then edge nodes, then block nodes; 0
    // for an evaluated point).
    std::int32_t number = 0;
    float V[2] = {0.0f, 0.0f};        // field vector V1 (x, y)
    float T[3] = {0.0f, 0.0f, 0.0f};  // symmetric tensor xx, yy, xy
    // A mesh node: one half of its ring of halves. An evaluated point: the
    // half of the triangle that holds it.
    HalfEdge* link = nullptr;

    static constexpr std::uint8_t kMarkA = 0x01;
    static constexpr std::uint8_t kMarkB = 0x02;
    static constexpr std::uint8_t kHasTimeDerivative = 0x04;
};

// A node along an edge (and the two end records standing for its end
// vertices): the point, the far-side field vector of a two-sided edge and
// three more floats for the far-side tensor.
struct EdgeNode {
    FieldPoint point;
    float farV[2] = {0.0f, 0.0f};
    float farT[3] = {0.0f, 0.0f, 0.0f};
};

// The 19 local values, indexed by local quantity code 0-18.
struct LocalValues {
    static constexpr int kCount = 19;
    std::array<float, kCount> value{};

    void Fill(float v) { value.fill(v); }
    float& operator[](int code) { return value[static_cast<std::size_t>(code)]; }
    float operator[](int code) const { return value[static_cast<std::size_t>(code)]; }
    friend bool operator==(const LocalValues&, const LocalValues&) = default;
};

// ---------------------------------------------------------------------------
// Block meshes.

// One half of a mesh edge. The two halves of an edge lie side by side in its
// MeshEdge; bit 0 of `side` says which one this is.
struct HalfEdge {
    // Bit 0: 0 first half, 1 second half. Bit 1: renderer mark; bit 3:
    // search mark (both cleared by whoever sets them).
    std::uint8_t side = 0;
    HalfEdge* next = nullptr;    // next half around this half's start node
    FieldPoint* node = nullptr;  // the start node

    static constexpr std::uint8_t kSecond = 0x01;
    static constexpr std::uint8_t kRenderMark = 0x02;
    static constexpr std::uint8_t kSearchMark = 0x08;

    // The other half of the same mesh edge (it starts at this half's end).
    HalfEdge* Twin() { return (side & kSecond) ? this - 1 : this + 1; }
    const HalfEdge* Twin() const { return (side & kSecond) ? this - 1 : this + 1; }
    // The node this half ends at.
    FieldPoint* EndNode() const { return Twin()->node; }
    // The next half of this half's triangle (NextInTriangle, here for the
    // loops that walk every triangle of a block).
    HalfEdge* NextInTriangle() const { return Twin()->next; }
};

struct MeshEdge {
    HalfEdge half[2];

    MeshEdge() { half[1].side = HalfEdge::kSecond; }
    MeshEdge(const MeshEdge&) = delete;
    MeshEdge& operator=(const MeshEdge&) = delete;
};

// ---------------------------------------------------------------------------
// Geometry records.

// One end of an edge, seen from the vertex it leaves.
struct EdgeTip {
    std::uint8_t side = 0;            // 0 the edge's first tip (at its start), 1 the second
    EdgeTip* next = nullptr;          // next tip of the vertex's ring
    PostVertex* vertex = nullptr;     // the vertex this tip leaves
    PostBlock* block = nullptr;       // the block on this tip's side, or null
    float V[2] = {0.0f, 0.0f};        // field vector at this end, as this side sees it
    float T[3] = {0.0f, 0.0f, 0.0f};  // tensor at this end
    PostEdge* edge = nullptr;         // the edge of the tip
    // The next tip of the ring of the block on this tip's side: at first
    // Twin()->next; MergeUnsolvedRegions joins rings across edges outside
    // the solved region by relinking this field only (the vertex rings stay
    // as in the file, so the sector order of the results file still holds).
    EdgeTip* blockNext = nullptr;

    EdgeTip* Twin();
    const EdgeTip* Twin() const;
    EdgeTip* NextInBlock() { return blockNext; }
    const EdgeTip* NextInBlock() const { return blockNext; }
};

struct PostVertex {
    FieldPoint point;
    EdgeTip* ring = nullptr;  // first tip of its ring (the first in the solved region once flagged)
    std::uint16_t flags = 0;
    std::int32_t labelIndex = -1;  // the model file's label index, -1 none
    VertexLabelData* data = nullptr;

    static constexpr std::uint16_t kSolved = 0x0001;  // some edge around it is in the solved region
    static constexpr std::uint16_t kMultiValued = 0x0004;  // one field vector per sector
    static constexpr std::uint16_t kFileFlag = 0x0008;     // the model file's mesh flag
    static constexpr std::uint16_t kLabelItem2 = 0x0020;   // its label sets the second item
    static constexpr std::uint16_t kLabelItem1 = 0x0040;   // its label sets the first item
};

struct PostEdge {
    std::uint16_t flags = 0;
    float radius = 0.0f;  // 0 for a straight edge
    float centreX = 0.0f;
    float centreY = 0.0f;
    // Interior nodes, -1 when the file stores none.
    std::int32_t count = -1;
    // count + 2 records once the mesh is loaded (only for edges in the solved
    // region): [0] the start vertex, [count + 1] the end vertex.
    std::vector<EdgeNode> nodes;
    EdgeTip tip[2];
    std::int32_t labelIndex = -1;
    EdgeLabelData* data = nullptr;
    // Scratch of the layer reader (electrostatics).
    std::vector<float> scratch;

    PostEdge() {
        tip[0].side = 0;
        tip[1].side = 1;
        tip[0].edge = tip[1].edge = this;
    }
    PostEdge(const PostEdge&) = delete;
    PostEdge& operator=(const PostEdge&) = delete;

    int InnerCount() const { return count < 0 ? 0 : count; }
    PostVertex* StartVertex() const { return tip[0].vertex; }
    PostVertex* EndVertex() const { return tip[1].vertex; }

    static constexpr std::uint16_t kSolved = 0x0001;        // a block on either side is solved
    static constexpr std::uint16_t kTwoSided = 0x0004;      // a second field vector per node
    static constexpr std::uint16_t kFileFlag = 0x0008;      // the model file's mesh flag
    static constexpr std::uint16_t kBoundaryLine = 0x0030;  // bits 4 and 5
    static constexpr std::uint16_t kScratchBits = 0x01C0;   // bits 6-8, cleared
    static constexpr std::uint16_t kLabelBitsShift = 8;     // label data bits 1-4 -> bits 9-12
    static constexpr std::uint16_t kLabelBits = 0x1E00;
    static constexpr std::uint16_t kInner = 0x2000;  // both sides solved, not two-sided
};

struct PostBlock {
    std::uint16_t flags = 0;
    EdgeTip* ring = nullptr;  // first tip of its boundary ring; null without boundary
    std::uint16_t innerCount = 0;
    std::uint16_t meshEdgeCount = 0;
    std::uint16_t boundaryCount = 0;
    std::vector<FieldPoint> inner;    // inner mesh nodes
    EdgeNode* boundary = nullptr;     // the document's shared boundary array
    std::vector<MeshEdge> meshEdges;  // boundary mesh edges first
    PostBlock* next = nullptr;        // next block of its chain
    PostBlock* head = nullptr;        // its chain's head (at first its owner), null none
    ConductorGroup* group = nullptr;
    BlockLabelData* data = nullptr;
    std::int32_t labelIndex = -1;
    float sourceValue = 0.0f;       // source voltage value of the layer (kind 7, conducting)
    std::int32_t sourceOffset = 0;  // its offset in a layer record
    FloatRect bounds;               // bounding box of its boundary nodes
    // The block's value ranges, filled on first need: read them through
    // ShowDoc::BlockRangeMinimum and BlockRangeMaximum.
    LocalValues minimum;
    LocalValues maximum;
    // Where the contour walker looks for the triangles near a part; built
    // on first use (block_triangle_grid.h).
    std::shared_ptr<BlockTriangleGrid> triangleGrid;

    PostBlock() {
        minimum.Fill(kNoValue);
        maximum.Fill(-kNoValue);
    }
    PostBlock(const PostBlock&) = delete;
    PostBlock& operator=(const PostBlock&) = delete;

    bool IsSolved() const { return (flags & kSolved) != 0; }

    static constexpr std::uint16_t kSolved = 0x0001;       // its label data has a material
    static constexpr std::uint16_t kConducting = 0x0008;   // conductivity not 0
    static constexpr std::uint16_t kHasSource = 0x0010;    // its label sets a source
    static constexpr std::uint16_t kClearedBits = 0x0660;  // bits 5, 6, 9, 10
    static constexpr std::uint16_t kConductor = 0x0100;    // its label data is a conductor
    // Flag bits of the model file's area record kept on the block.
    static constexpr std::uint16_t kFileMeshed = 0x0004;
};

// Where a node of the shared boundary array came from: the tip of the
// block's ring it belongs to and its index along the tip's edge (0: the
// vertex the tip leaves, else the edge's node record 1..count).
struct BoundarySource {
    EdgeTip* tip = nullptr;
    int inner = 0;
};

// A label of the model file.
struct LabelRecord {
    std::uint8_t flags = 0;  // kBlock, kEdge, kVertex (one name can be all three)
    std::uint16_t vertexData = 0xFFFF;
    std::uint16_t edgeData = 0xFFFF;
    std::uint16_t blockData = 0xFFFF;
    std::string name;  // at most 16 bytes

    static constexpr std::uint8_t kVertex = 0x01;
    static constexpr std::uint8_t kEdge = 0x02;
    static constexpr std::uint8_t kBlock = 0x04;
};

// ---------------------------------------------------------------------------
// Label data.

struct BlockLabelData {
    // Bit 0 material set, 1 source set, 3 material is a curve, 4 material
    // axes polar, 7 conductor, 8-9 source kind bits, 11 coercive vector set.
    std::uint16_t flags = 0;
    float material[2] = {0.0f, 0.0f};  // x and y constants
    DataAreaSourceRO source;
    MaterialCurve curve;  // when bit 3
    float coercive[2] = {0.0f, 0.0f};
    float remanent[2] = {0.0f, 0.0f};
    float conductivity[2] = {0.0f, 0.0f};  // the second only for kind 8
    float sourcePhase = 0.0f;              // AC magnetics: the source's phase, degrees
    const std::string* name = nullptr;

    static constexpr std::uint16_t kMaterial = 0x0001;
    static constexpr std::uint16_t kSource = 0x0002;
    static constexpr std::uint16_t kCurve = 0x0008;
    static constexpr std::uint16_t kPolar = 0x0010;
    static constexpr std::uint16_t kConductor = 0x0080;
    static constexpr std::uint16_t kSourceBit8 = 0x0100;
    static constexpr std::uint16_t kOwnConductor = 0x0200;  // each block its own conductor
    static constexpr std::uint16_t kCoercive = 0x0800;
};

struct EdgeLabelData {
    // Bit 0 used by an edge of the solved region; bits 1-4 which items are
    // set (1 linear, 2 single, 3 convection/radiation, 4 code 140).
    std::uint16_t flags = 0;
    DataItemLinearRO linear;
    DataItemSingleRO<float> single;
    DataEdgeThirdRO convection{122};
    DataEdgeRadRO radiation{131, 5.6703e-8};
    const std::string* name = nullptr;

    static constexpr std::uint16_t kUsed = 0x0001;
    static constexpr std::uint16_t kLinear = 0x0002;
    static constexpr std::uint16_t kSingle = 0x0004;
    static constexpr std::uint16_t kExchange = 0x0008;
    static constexpr std::uint16_t kCode140 = 0x0010;
};

struct VertexLabelData {
    // Bit 0 used by a vertex of the solved region; bits 1-2 which items are
    // set.
    std::uint16_t flags = 0;
    DataItemSingleRO<float> item[2];
    const std::string* name = nullptr;

    static constexpr std::uint16_t kUsed = 0x0001;
    static constexpr std::uint16_t kItem1 = 0x0002;
    static constexpr std::uint16_t kItem2 = 0x0004;
};

// One conductor: the blocks of a conductor label (or one block whose label
// makes each block its own conductor). Zeroed when made.
struct ConductorGroup {
    std::int32_t first = 0;  // filled and read by the circuit and integral code
    BlockLabelData* data = nullptr;
    double area = 0.0;  // signed area, display units squared
    double last = 0.0;  // filled and read by the circuit and integral code
};

// ---------------------------------------------------------------------------
// Ring helpers.

inline EdgeTip* EdgeTip::Twin() { return &edge->tip[side ^ 1]; }
inline const EdgeTip* EdgeTip::Twin() const { return &edge->tip[side ^ 1]; }

}  // namespace ShowSpace
