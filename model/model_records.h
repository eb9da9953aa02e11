#pragma once
// The records of a geometric model: vertices (maNode), straight and arc
// edges (maEdge, each holding its two ends maTip), contour records (maArea:
// blocks, the contours inside them and the holders of isolated vertices),
// labels (maLabel) and the mesh holders of areas (maAreaCache).
//
// Together they form a planar map:
// - An edge runs from the node of tip 1 (its start S) to the node of tip 0
//   (its end E). An arc runs counterclockwise around its centre from S to E.
// - Tip i leaves the node of tip 1-i and points to its own `node`. The tips
//   leaving one vertex form a circular list through `next`, ordered clockwise
//   around the vertex; the vertex's `ring` points to one of them.
// - The tip after t on its contour is the `next` of t's partner. Every tip of
//   a contour loop has the same `area`, which lies to the left of the tip.
// - Top-level areas (null `parent`) are the blocks and the unbounded region;
//   their children (hole boundaries, lone-vertex holders, mesher pieces) hang
//   in a list through `next`/`prev` (see maArea).
//
// Records live in pools (base/mem_pool.h) and are placement-constructed in
// zero-filled slots. A free slot has bit 0 of its first byte set (FlagFree of
// the flag word) and holds the pool's free-list link in its second
// pointer-sized word; the common head below reserves that word (`poolLink`)
// so that a record copy, which always carries the head along, keeps a free
// slot's link intact on every host.
//
// Every operation that changes a field of a linked record saves the record
// for undo first (SaveNodeState, SaveEdgeState, SaveAreaState,
// SaveLabelState) and skips both the save and the write when the field
// already holds the value. Work marks are the exception: the passes that set
// and clear them write the flag word directly.
//
// Coordinates, radii and spacings are 32-bit floats in metres; geometric
// tests compute in double precision.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/geometry.h"
#include "base/mem_pool.h"
#include "model/attributable_entity.h"
#include "model/mesh_items.h"
#include "model/tip_pool.h"

namespace ModelOnlySpace {

struct maNode;
struct maEdge;
struct maTip;
struct maArea;
struct maLabel;
struct maAreaCache;
struct ScratchEdge;

// ---------------------------------------------------------------------------
// Flag bits of the record flag word.

// Bits shared by vertices, edges and areas.
inline constexpr uint16_t FlagFree = 0x0001;           // the pool's free mark
inline constexpr uint16_t FlagLinked = 0x0002;         // part of the model; undo saves apply
inline constexpr uint16_t FlagSelected = 0x0004;       // selected in the editor views
inline constexpr uint16_t FlagMark = 0x0008;           // work mark (vertices: spacing set)
inline constexpr uint16_t FlagShapeSelected = 0x0010;  // selected through automation
inline constexpr uint16_t FlagMesh = 0x0020;           // mesher's record / area is meshed
inline constexpr uint16_t FlagMarkA = 0x0040;          // selection-mark pass
inline constexpr uint16_t FlagMarkB = 0x0080;          // selection-mark pass

// Vertices.
inline constexpr uint16_t FlagFixedNode = 0x0100;     // a mesh node of a meshed boundary
inline constexpr uint16_t FlagNew = 0x0200;           // made or reshaped by the current edit
inline constexpr uint16_t FlagUserSpacing = 0x0400;   // `spacing` given by the user
inline constexpr uint16_t FlagIsolated = 0x0800;      // no edges; `ring` holds the host area
inline constexpr uint16_t FlagNodeWork1000 = 0x1000;  // work mark

// Edges (FlagNew as for vertices).
inline constexpr uint16_t FlagOwnNodes = 0x0100;      // `meshNodes` holds the exact mesh nodes
inline constexpr uint16_t FlagEdgeWork0400 = 0x0400;  // work marks
inline constexpr uint16_t FlagEdgeWork0800 = 0x0800;
inline constexpr uint16_t FlagEdgeWork1000 = 0x1000;
inline constexpr uint16_t FlagEdgeWork2000 = 0x2000;

// Areas.
inline constexpr uint16_t FlagLoneNode = 0x0100;      // holds one isolated vertex
inline constexpr uint16_t FlagDegenerate = 0x0200;    // the contour encloses nothing
inline constexpr uint16_t FlagAreaWork0400 = 0x0400;  // work marks
inline constexpr uint16_t FlagAreaWork0800 = 0x0800;
inline constexpr uint16_t FlagCollected = 0x1000;  // already in a list of meshed areas

// Labels: FlagLinked and FlagMark as above, and which records carry the label.
inline constexpr uint16_t LabelUsedByArea = 0x0100;  // a top-level area with a contour
inline constexpr uint16_t LabelUsedByEdge = 0x0200;  // an edge whose end is no mesher vertex
inline constexpr uint16_t LabelUsedByNode = 0x0400;  // a vertex without FlagMesh

// The bits that clearing the work marks keeps, and that record copies take
// from their source.
inline constexpr uint16_t NodeKeepMask = 0xEF37;
inline constexpr uint16_t EdgeKeepMask = 0xC337;
inline constexpr uint16_t AreaKeepMask = 0xE337;

// Spacing argument meaning "no default": the smallest normal float, 2^-126.
inline constexpr float kNoDefaultSpacing = 1.17549435e-38f;

// A measure that cannot be taken (the largest float).
inline constexpr double kNoMeasure = 3.4028235e38;

// Label names hold at most 16 characters and a terminating zero.
inline constexpr int kLabelNameSize = 17;

// One interior mesh node of an edge: position and wanted spacing (metres).
struct MeshNodeEntry {
    float x = 0.0f;
    float y = 0.0f;
    float spacing = 0.0f;
};

// The interior mesh nodes of an edge, from its start towards its end.
using MeshNodeList = std::vector<MeshNodeEntry>;

// ---------------------------------------------------------------------------
// Vertex.

struct maNode {
    uint16_t flags = 0;
    int16_t undoStamp = 0;
    uint32_t spare = 0;
    void* poolLink = nullptr;  // the pool's free-list link while the slot is free
    ModelSpace::AttributableEntity entity{0, 0};
    float x = 0.0f;
    float y = 0.0f;
    float spacing = 0.0f;  // wanted mesh spacing (metres); 0 for none
    int16_t label = -1;    // label pool index; -1 for none
    uint32_t spare2 = 0;
    // With edges: one tip of the ring (maTip*). With FlagIsolated: the
    // FlagLoneNode area that holds the vertex (maArea*), or null.
    void* ring = nullptr;

    maNode() = default;
    maNode(const maNode&) = delete;
    maNode& operator=(const maNode&) = delete;

    bool HasFlag(uint16_t bit) const { return (flags & bit) != 0; }
    bool IsLive() const { return (flags & FlagFree) == 0; }
    FloatPoint Point() const { return FloatPoint{x, y}; }
    maTip* RingTip() const { return HasFlag(FlagIsolated) ? nullptr : static_cast<maTip*>(ring); }
    maArea* HostArea() const {
        return HasFlag(FlagIsolated) ? static_cast<maArea*>(ring) : nullptr;
    }

    // Writers that save the vertex first and skip an unchanged value.
    void SetFlag(uint16_t bit, bool on);
    void SetRing(void* value);
    void SetSpacing(float value);

    // Copies the source (destination saved first): flags (masked with
    // NodeKeepMask, own FlagLinked kept), `spare` and `poolLink` always; when
    // the source is not free also label, spare2, x, y, spacing and ring. The
    // destination keeps its undoStamp and entity.
    void CopyFrom(const maNode& source);

    // Makes the tips of the ring consistent after the vertex moved or was
    // read: an isolated vertex is handed to its host area
    // (maArea::SetLoneNode); otherwise the partner of every tip of the ring
    // gets `node` = this.
    void RelinkRing();
    // False for an isolated or mesher vertex; otherwise whether an edge of
    // the ring has FlagOwnNodes.
    bool HasFixedMeshEdge() const;
    // False without ring; an isolated vertex: its host area is live; else the
    // edge of the ring anchor is live.
    bool IsAttached() const;
    // The vertex and an edge other than its own (neither end) on which it
    // lies within t.
    bool LiesOnEdge(const maEdge& edge, double t) const;
    // The box of the vertex: its point, widened by `spacing` on every side
    // when marks are asked for and the vertex has FlagUserSpacing.
    FloatRect MarkBox(bool withMarks) const;

    // --- Selection marks (model/selection.cpp); flags written directly ---
    // Applies (flags | set) & ~clear to the owner area of the host of an
    // isolated vertex, otherwise to the owner areas of all tips of its ring.
    void MaskAreasAround(uint16_t set, uint16_t clear);
    // FlagMarkA = whether an area around the vertex (as above) has both
    // FlagMesh and FlagMarkB.
    void MarkByMeshedArea();
};

// ---------------------------------------------------------------------------
// Edge end.

struct maTip {
    int32_t index = 0;       // 0 for tip 0, 1 for tip 1
    maEdge* edge = nullptr;  // the owning edge
    maTip* next = nullptr;   // next tip of the ring it belongs to (itself when alone)
    maNode* node = nullptr;  // the vertex the tip points to
    maArea* area = nullptr;  // the contour record to the tip's left; null until assigned

    // The other tip of the edge.
    inline maTip* Partner() const;
    // The vertex the tip leaves (the node of its partner).
    maNode* From() const { return Partner()->node; }
    // The tip that follows this one on its contour.
    maTip* NextOnContour() const { return Partner()->next; }
    // The tip's block: its area's parent when set, else its area.
    inline maArea* Owner() const;

    // Writers that save the tip's edge first and skip an unchanged value.
    void SetNode(maNode* vertex);
    void SetNext(maTip* tip);
    void SetArea(maArea* record);

    // Takes the tip out of the ring of the vertex it leaves and makes it a
    // ring of its own; the vertex's anchor moves on when it was this tip.
    void RemoveFromRing();

    // --- Linking (model/linking.cpp) ---
    // Puts tip q into this tip's ring right after this tip (saving the
    // edges whose links change). q's own `next` is overwritten: take it out
    // of any ring it belongs to first, or leave a ring that is abandoned.
    void InsertAfter(maTip* q);

    // From this tip along its loop, each tip's `area` becomes `record`, up to
    // the `contour` tip of the area this tip belonged to before.
    void AssignArea(maArea* record);
    // This tip, or the tip of the same index on the first piece of the user
    // edge when the edge or its start vertex is a mesher record.
    maTip* ChainHead();
    // From this tip along its loop: the first tip whose vertex has no FlagMesh.
    maTip* FirstRealTip();
    // From this tip along its loop: the first tip whose area differs from
    // its partner's.
    maTip* FindOtherSide();
};

// ---------------------------------------------------------------------------
// Edge.

struct maEdge {
    uint16_t flags = 0;
    int16_t undoStamp = 0;
    uint32_t spare = 0;
    void* poolLink = nullptr;  // the pool's free-list link while the slot is free
    ModelSpace::AttributableEntity entity{1, 0};
    float radius = 0.0f;  // 0 for a straight edge
    float centreX = 0.0f;
    float centreY = 0.0f;
    // Interior mesh nodes as last computed; -1 when they cannot be (an end
    // without spacing). Equals meshNodes.size() while FlagOwnNodes is set.
    int32_t innerCount = -1;
    int16_t label = -1;
    uint32_t spare2 = 0;
    maTip tips[2];
    // Interior mesh nodes from the start vertex towards the end vertex.
    MeshNodeList meshNodes;

    // A new edge: flags 0, kind 1, innerCount -1, tips with index 0 and 1
    // owned by this edge, no mesh nodes.
    maEdge();
    maEdge(const maEdge&) = delete;
    maEdge& operator=(const maEdge&) = delete;
    ~maEdge() = default;

    // Gives the record the state of a new edge (see the constructor),
    // keeping its undoStamp.
    void InitAsNew();

    bool HasFlag(uint16_t bit) const { return (flags & bit) != 0; }
    bool IsLive() const { return (flags & FlagFree) == 0; }
    bool IsArc() const { return radius != 0.0f; }
    maNode* Start() const { return tips[1].node; }
    maNode* End() const { return tips[0].node; }
    FloatPoint Centre() const { return FloatPoint{centreX, centreY}; }

    // Writers that save the edge first and skip an unchanged value.
    void SetFlag(uint16_t bit, bool on);
    void SetLabel(int16_t value);
    void SetInnerCount(int32_t value);
    void SetRadius(float value);

    // Copies the source (destination saved first): flags (masked with
    // EdgeKeepMask, own FlagLinked kept), `spare` and `poolLink` always; when
    // the source is not free also label, spare2, radius, centre, innerCount,
    // `next`, `node` and `area` of both tips and, unless `withoutMeshNodes`,
    // the mesh-node list. The destination keeps undoStamp, entity and its
    // tips' `index` and `edge`.
    void CopyFrom(const maEdge& source, bool withoutMeshNodes = false);
    // Copies every field of the source, entity and tip links included, and
    // the mesh-node list, into this free-standing record; the tips stay owned
    // by this record, and FlagLinked is cleared.
    void CloneUnlinked(const maEdge& source);

    // --- Shape and measures (angles in radians) ---

    // Centre of the arc of counterclockwise sweep `sweep` from s to e:
    // M + cot(sweep/2)·(-(e.y - s.y)/2, (e.x - s.x)/2), M the chord midpoint.
    static FloatPoint ArcCentre(FloatPoint s, FloatPoint e, double sweep);
    // sweep 0: radius 0 (centre kept); otherwise centre and radius of the
    // arc of that sweep between the current end vertices.
    void SetArcAngle(double sweep);
    // Makes the edge a new one between a and b (b to a for a negative sweep)
    // with the arc of sweep |sweep|: selection, FlagOwnNodes, FlagMesh, mesh
    // nodes and label dropped, innerCount 0, FlagNew set.
    void Reshape(maNode* a, maNode* b, double sweep);
    void SetCentre(FloatPoint centre);
    // Counterclockwise angle around the centre from a to b, in [0, 2π); 0
    // for a straight edge. Without arguments: from the start to the end.
    double SweepAngle() const;
    double SweepAngle(FloatPoint a, FloatPoint b) const;
    // True for a straight edge and for an arc whose sweep is below π.
    bool IsMinorArc() const;
    // Straight: p projects onto the segment. Arc: p lies in the angular
    // sector of the arc (its end directions included).
    bool InSpan(FloatPoint p) const;
    // Length along the edge between two of its points.
    double LengthBetween(FloatPoint a, FloatPoint b) const;
    FloatPoint MidPoint() const;
    // Boxes of the end vertices (maNode::MarkBox) and, for an arc, the
    // extreme points of its circle that lie in its span.
    FloatRect GetBoundingRect(bool withMarks) const;

    // --- Distances and hits ---

    // Distance from p to the edge; the nearest point goes to `nearest`.
    double DistanceToPoint(FloatPoint p, FloatPoint* nearest = nullptr) const;
    // Distance between two edges, with the nearest points on this edge and
    // on the other.
    double DistanceToEdge(const maEdge& other, FloatPoint* nearestOnThis,
                          FloatPoint* nearestOnOther) const;
    bool PassesNear(FloatPoint p, double t) const;
    // PassesNear(v, min(t, 0.1 × distance from v to the nearer end)).
    bool CarriesNode(const maNode& vertex, double t) const;
    // p lies within t of an end vertex that is a mesher vertex.
    bool NearAuxiliaryEnd(FloatPoint p, double t) const;
    // Whether the edge lies in the circle of centre q and radius r (within t).
    bool InsideCircle(FloatPoint q, double r, double t) const;
    // Whether the edge lies in the rectangle widened by m.
    bool InsideRect(const FloatRect& rect, double m) const;
    // Whether the edge touches the rectangle widened by m.
    bool HitsRect(const FloatRect& rect, double m) const;
    // Whether a lies on the stretch of the edge from its start to b.
    bool HitTest(FloatPoint a, FloatPoint b) const;
    // Whether both edges join the same two vertices and cover the same curve
    // within t (the other edge taken as its user-level copy).
    bool CoincidesWith(const maEdge& other, double t) const;

    // --- Intersections ---

    // Number of crossing points (0, 1 or 2) with another edge, written into
    // `out` in order. Touching at ends and shared vertices do not count;
    // tangency within t gives one point.
    int Intersect(const maEdge& other, std::array<FloatPoint, 2>& out, double t) const;
    // Two straight edges.
    int CrossLine(const maEdge& other, std::array<FloatPoint, 2>& out) const;
    // This straight edge and the arc `arc`.
    int CrossArc(const maEdge& arc, std::array<FloatPoint, 2>& out, double t) const;
    // This arc and the arc `other`.
    int CrossArcs(const maEdge& other, std::array<FloatPoint, 2>& out, double t) const;

    // --- Mesh nodes ---

    // Spacing at p interpolated between the end spacings by the distances.
    float InterpolateSpacing(FloatPoint p) const;
    // Interior mesh nodes between a (spacing sa) and b (spacing sb).
    int32_t CountBetween(FloatPoint a, float sa, FloatPoint b, float sb) const;
    // Interior mesh nodes of the edge; -1 when an end spacing is missing.
    // `defaultSpacing` replaces a zero end spacing unless it is
    // kNoDefaultSpacing.
    int32_t GetSegmentCount(float defaultSpacing = kNoDefaultSpacing) const;
    // Fixes the mesh nodes: innerCount recomputed, meshNodes filled,
    // FlagOwnNodes set.
    void UpdateSegmentCount();
    // Append the interior nodes for count n and the end spacings sS, sE
    // (kNoDefaultSpacing: the vertex's own): positions only, with spacing,
    // or to a list.
    void CollectMeshNodes(MemPoolT<FloatPoint>& pool, int32_t n, float sS, float sE) const;
    void CollectSpacedNodes(MemPoolT<MeshNodeEntry>& pool, int32_t n, float sS, float sE) const;
    void BuildNodeList(MeshNodeList& list, int32_t n, float sS, float sE) const;
    // Empties the pool (keeping its chunks) and collects the spaced nodes for
    // GetSegmentCount().
    void FillSpacedNodes(MemPoolT<MeshNodeEntry>& pool) const;
    // n points graded geometrically from a (spacing sa) to b (spacing sb).
    void GradePoints(MemPoolT<FloatPoint>& pool, FloatPoint a, float sa, FloatPoint b, float sb,
                     int32_t n) const;
    void GradeSpacedPoints(MemPoolT<MeshNodeEntry>& pool, FloatPoint a, float sa, FloatPoint b,
                           float sb, int32_t n) const;
    void AppendGradedNodes(MeshNodeList& list, FloatPoint a, float sa, FloatPoint b, float sb,
                           int32_t n) const;
    // innerCount 0, list emptied, FlagOwnNodes cleared.
    void DropMeshNodes();
    // After the record is read: FlagOwnNodes from innerCount >= 0; a positive
    // count makes that many zero entries to be filled; otherwise innerCount 0
    // and no entries.
    void PrepareInnerNodes();
    // The first entry at exactly (x, y), or the end of the list.
    MeshNodeList::iterator FindMeshNode(float x, float y);
    MeshNodeList::const_iterator FindMeshNode(float x, float y) const;
    // The list becomes the entries of `other` after the one at (x, y).
    void TakeNodesAfter(const maEdge& other, float x, float y);
    // Only the entries before `position` remain (nothing at the end).
    void KeepNodesBefore(MeshNodeList::iterator position);

    // --- User-level copies across mesher vertices ---

    // Called on the copy: from tip p across mesher vertices to the tip that
    // reaches the real vertex, adding the pieces' counts to innerCount.
    maTip* FollowChain(maTip* p);
    // Makes `copy` (a free-standing record) a user-level copy of this edge.
    void Init(maEdge& copy) const;
    // Init, and links the copy's tips to the real tips at both ends.
    void CopyTo(maEdge& copy) const;

    // A scratch edge from a to b with the given radius (centre left to the
    // caller); its own two vertices have spacing 0.
    static ScratchEdge MakeScratch(FloatPoint a, FloatPoint b, float radius);

    // --- Selection marks (model/selection.cpp); flags written directly ---
    // FlagMarkA set when both end vertices have it, otherwise exactly when
    // the start or end vertex of the user-level copy has it; FlagMarkB
    // cleared.
    void MarkAFromEnds();
};

inline maTip* maTip::Partner() const { return &edge->tips[1 - index]; }

// ---------------------------------------------------------------------------
// Contour record.

struct maArea {
    uint16_t flags = 0;
    int16_t undoStamp = 0;
    uint32_t spare = 0;
    void* poolLink = nullptr;  // the pool's free-list link while the slot is free
    ModelSpace::AttributableEntity entity{2, 0};
    int16_t label = -1;  // only a top-level record's label is the block's
    uint32_t spare2 = 0;
    maArea* parent = nullptr;  // the top-level record above; null for a top-level one
    // Child: the next child (null after the last). Top-level: its first child.
    maArea* next = nullptr;
    // Child: the previous child, or the parent for the first. Top-level: its
    // last child.
    maArea* prev = nullptr;
    // Without FlagLoneNode: one tip of the contour (maTip*), or null. With
    // FlagLoneNode: the isolated vertex held (maNode*).
    void* contour = nullptr;
    maAreaCache* cache = nullptr;  // owned mesh holder (given by the pool)

    maArea() = default;
    maArea(const maArea&) = delete;
    maArea& operator=(const maArea&) = delete;

    bool HasFlag(uint16_t bit) const { return (flags & bit) != 0; }
    bool IsLive() const { return (flags & FlagFree) == 0; }
    bool IsTopLevel() const { return parent == nullptr; }
    maTip* ContourTip() const {
        return HasFlag(FlagLoneNode) ? nullptr : static_cast<maTip*>(contour);
    }
    maNode* LoneVertex() const {
        return HasFlag(FlagLoneNode) ? static_cast<maNode*>(contour) : nullptr;
    }
    // The block the record belongs to: its parent when set, else itself.
    maArea* Owner() { return parent != nullptr ? parent : this; }
    const maArea* Owner() const { return parent != nullptr ? parent : this; }

    // Writers that save the record first and skip an unchanged value.
    void SetFlag(uint16_t bit, bool on);
    void SetLabel(int16_t value);
    void SetParent(maArea* value);
    void SetNext(maArea* value);
    void SetPrev(maArea* value);
    void SetContour(void* value);

    // Copies the source (destination saved first): flags (masked with
    // AreaKeepMask, own FlagLinked kept), `spare` and `poolLink` always; when
    // the source is not free also label, spare2, parent, next, prev and
    // contour. The destination keeps undoStamp, entity and cache.
    void CopyFrom(const maArea& source);

    // --- Tree of records ---

    // Inserts q right after this record (after a top-level record: as its
    // first child).
    void InsertAfter(maArea* q);
    // Takes a child out of its parent's list (parent kept); nothing for a
    // top-level record.
    void Unlink();
    // After loading: a child is inserted right after its parent.
    void Relink();
    // Redirects the tree links pointing to this record to s.
    void ReplaceWith(maArea* s);
    // Moves the records after q in its list to the end of this record's
    // children.
    void AdoptChildren(maArea* q);
    // Relinks `list` (list[0] == this) as this record and its children.
    void BuildFamily(const std::vector<maArea*>& list);
    // Drops selection, FlagMesh and label; with p, inserts the record after
    // p, without p clears next, prev and parent.
    void Detach(maArea* p);
    // Detach(null), contour null, FlagLoneNode and FlagDegenerate cleared.
    void Reset();
    // Holds `vertex` (FlagLoneNode and FlagDegenerate set), or no vertex
    // (both cleared) when null.
    void SetLoneNode(maNode* vertex);

    // --- Contours ---

    // Empties the boundary points, claims the contour (or lone vertex) and
    // recomputes FlagDegenerate.
    void RefreshState();
    // Gives `a`'s identity to this record's contour or lone vertex.
    void AssignContourTo(maArea* a);
    // Takes tip p out of the contour (see maTip::RemoveFromRing); a tip alone
    // in its ring turns the record into its vertex's lone-node holder.
    void ReleaseTip(maTip* p);
    // Mesh nodes on the contour: per edge its interior nodes plus one vertex.
    int32_t CountBoundaryNodes() const;
    // Appends the owner to `list` when it is meshed and not yet collected.
    void CollectMeshed(std::vector<maArea*>& list);

    // --- Contour searches (first hit along the loop, or null) ---

    maNode* MarkedVertex() const;
    maNode* UnmarkedVertex() const;
    maNode* VertexOutsideRect(const FloatRect& rect, double m) const;
    maNode* VertexInsideRect(const FloatRect& rect, double m) const;
    maTip* EdgeHittingRect(const FloatRect& rect, double m) const;
    maTip* ArcOutsideRect(const FloatRect& rect, double m) const;

    // --- Measures and tests ---

    // Enclosed area, positive for a counterclockwise contour (square metres).
    double SignedArea() const;
    // 2 inside, 1 on the boundary, 0 outside.
    int Locate(FloatPoint p) const;
    // 0 inside the block, else the distance to its boundary; kNoMeasure when
    // it cannot be measured.
    double DistanceFrom(FloatPoint p) const;
    FloatRect GetBoundingRect(bool withMarks, bool whole) const;
    bool InsideCircle(FloatPoint centre, double r, double t) const;
    bool IntersectsRect(const FloatRect& rect, double m) const;
    bool InsideRect(const FloatRect& rect, double m) const;

    // --- Selection marks (model/selection.cpp); flags written directly ---
    // This record, of the family of the top-level record `top`, takes top's
    // FlagMarkA and FlagMarkB, also into 0x0400 (a vertex of the block is
    // marked) and 0x0800 (every vertex is). When top has FlagMarkA without
    // FlagMarkB, 0x0400 and 0x0800 are worked out from this record's own
    // contour vertices that are no mesher vertices.
    void SummariseMarks(const maArea* top);
};

inline maArea* maTip::Owner() const {
    return area == nullptr ? nullptr : (area->parent != nullptr ? area->parent : area);
}

// ---------------------------------------------------------------------------
// Label.

struct maLabel {
    uint16_t flags = 0;
    int16_t undoStamp = 0;
    uint32_t spare = 0;
    void* poolLink = nullptr;  // the pool's free-list link while the slot is free
    char name[kLabelNameSize] = {};

    maLabel() = default;
    maLabel(const maLabel&) = delete;
    maLabel& operator=(const maLabel&) = delete;

    bool HasFlag(uint16_t bit) const { return (flags & bit) != 0; }
    bool IsLive() const { return (flags & FlagFree) == 0; }

    // Copies the source (destination saved first): the flag word (own
    // FlagLinked kept), `spare` and `poolLink` always; the name when the
    // source is not free. The destination keeps its undoStamp.
    void CopyFrom(const maLabel& source);
};

// ---------------------------------------------------------------------------
// Mesh holder of an area.

struct maAreaCache {
    uint16_t flags = 0;     // bit 0: the pool's free mark
    uint16_t reserved = 0;  // 0 when made
    uint32_t spare = 0;
    // The contour's points in contour order, filled when the area is meshed,
    // emptied whenever the area's contour is reassigned.
    MemPoolT<miNode> boundaryNodes{MemPool::kDefaultChunkSize};
    // Interior mesh nodes.
    MemPoolT<miNode> meshNodes{MemPool::kDefaultChunkSize};
    // Mesh edges (and their tips).
    TipPoolT<miTip, MemPoolT<miEdge>> meshEdges{MemPool::kDefaultChunkSize};
    // Mesh-node and mesh-edge counts announced by the model file while the
    // area is read.
    uint16_t nodeCount = 0;
    uint16_t edgeCount = 0;

    maAreaCache() = default;
    maAreaCache(const maAreaCache&) = delete;
    maAreaCache& operator=(const maAreaCache&) = delete;

    // Moves the mesh of `other` into this cache by handing over chunks: for
    // each of the three pools this one takes the other's chunks, and the
    // other is left empty.
    void TakeFrom(maAreaCache& other);

    // --- Mesh loading (model/area_mesh_io.cpp) ---
    // Allocates as many mesh edges as `edgeCount` announces (tips numbered 0
    // and 1, links empty) and answers that count. `inPoolOrder` is then
    // every mesh edge of the pool in pool order (the order the model file
    // numbers them in).
    int32_t AllocateStoredEdges(std::vector<miEdge*>& inPoolOrder);
    // Allocates as many interior mesh nodes as `nodeCount` announces.
    void AllocateStoredNodes();
    // Gives boundary node i, for every i, tip 0 of mesh edge i of `edges`
    // (the pool's edges in pool order; the tip that leaves the node) as its
    // ring entry. False, changing nothing, when there are more boundary
    // nodes than mesh edges.
    bool AttachBoundaryEdges(std::span<miEdge* const> edges);
    // Records every boundary node as the `node` of the opposite tip of every
    // mesh tip of its ring. False when a ring is open (a null link, or a
    // walk longer than the mesh has tips) or a tip lies in two nodes' rings.
    bool BindNodeRings();
    // Completes a mesh read from a model file, which stores only interior
    // nodes: when the mesh has no boundary nodes, collects them from the
    // contour (AreaMesh::CollectBoundaryNodes), attaches them to the mesh
    // edges and binds their rings. False when the mesh does not fit its
    // contour: more boundary nodes than mesh edges, a broken ring, or a mesh
    // tip left without its node. `edges` are the pool's mesh edges in pool
    // order (AllocateStoredEdges gives them).
    bool FinishLoadedMesh(maTip* contourStart, std::span<miEdge* const> edges);
};

// The model's code names the user-level views of vertices and edges.
using ModelNode = maNode;
using ModelEdge = maEdge;

}  // namespace ModelOnlySpace
