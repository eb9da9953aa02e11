#pragma once
// The user's contour in a field view: branches of straight and circular line
// parts, with length and signed-area bookkeeping, the counted lock other
// windows hold while they depend on it, the planar helpers on line parts and
// the contour walker that cuts a line part into pieces lying in single mesh
// triangles of solved blocks.
//
// Coordinates are display length units (floats, as the results document
// keeps its geometry). Lengths and areas are doubles.
//
// `CContour::BuildFromRegion` adds the region's boundary loops to the contour: where they run
// along the edges of an earlier block contour, those edges leave both the new and the earlier
// loops (`SplitBranchAfter`, `TrimBranch`), a new branch beside a region block the earlier
// contour encloses is reversed, branches that continue one another are joined (`JoinBranches`)
// and the in-contour edge bits renewed: a region beside the contour joins it, and a region it
// holds is taken out. `TrimBranch` clears the in-contour bit of the edges it removes; `SplitBranchAfter`
// clears the used mark of the new branch's edges.
//
// `contour.h/.cpp`, `contour_build.cpp`: the user's contour `CContour` (ring of `CBranch`, chains
// of `CLinePart` in `MemPoolC` pools; lengths, signed areas with exact arcs, closing by pick
// tolerance, trim/reverse/split/join, copy, `Scale`, `AddLinePart` from a sweep angle,
// `AppendEdge`/`CanAppendEdge`/`EdgeUsedByContour`/`MarkContourEdges`, `BuildFromRegion`), the
// counted locks `CLocker`/`CContourLocker`, line-part helpers (`DistanceToLinePart`,
// `IsWithinPart`, `IntersectSegments`, `IntersectSegmentArc`, `SideOfLinePart`,
// `InterpolateOnSegment`, `NormalAt`/`EndNormal`, `ArcPolyline`, `ContourPainter` arrow placement)
// and the walker `CContourWalker` (Start, NextCrossing, NextPiece, EvaluateEnds): a part is cut
// against the triangles of the solved blocks it meets; candidates (part ends, nodes within twice
// the step tolerance, edge crossings) are computed per node or mesh edge alone, so consecutive
// pieces share their end points exactly; where a part runs along a mesh edge the walk mode picks
// the side (bit 0: right).

#include <cstdint>
#include <functional>
#include <vector>

#include "base/geometry.h"
#include "base/mem_pool.h"

namespace ShowSpace {

class ShowDoc;
struct PostVertex;
struct PostEdge;
struct EdgeTip;
struct PostBlock;
struct HalfEdge;
struct FieldPoint;

// Kinds of a line part's start and end (the flags a geometry hit test
// reports for the point): 1 on a model edge, 2 at a model vertex, 4 in a
// block, 0x10 nothing.
enum : int {
    kRefEdge = 1,
    kRefVertex = 2,
    kRefBlock = 4,
    kRefNothing = 0x10,
};

// One straight or circular part of a branch. Bit 0 of the flags word is never
// used (the pool marks free items with it).
struct CLinePart {
    enum : std::uint32_t {
        kMadeByUser = 0x02,  // built by the contour construction
        kFree = 0x04,        // drawn by the user; clear: follows a model edge
        kStepStart = 0x08,   // the start begins an editing step
        kStepEnd = 0x10,     // the end closes an editing step
        kClockwise = 0x20,   // an arc turning clockwise
    };

    std::uint32_t flags = 0;
    // The edge tip an edge part follows (null for a free part).
    EdgeTip* tip = nullptr;
    FloatPoint start;
    FloatPoint end;
    // Kind and referenced item of each end (see kRef*): a PostVertex for 2,
    // a EdgeTip for 1, a PostBlock for 4.
    int startKind = 0;
    void* startRef = nullptr;
    int endKind = 0;
    void* endRef = nullptr;
    FloatPoint centre;
    float radius = 0.0f;  // 0: straight
    CLinePart* next = nullptr;
    CLinePart* prev = nullptr;

    bool IsArc() const { return radius != 0.0f; }
    bool IsFree() const { return (flags & kFree) != 0; }
    // +1 counter-clockwise arc, -1 clockwise arc, 0 straight.
    int ArcSense() const { return radius == 0.0f ? 0 : ((flags & kClockwise) != 0 ? -1 : 1); }

    // Signed sweep angle of an arc from start to end, in radians: in (0, 2π]
    // counter-clockwise, in [-2π, 0) clockwise (a full circle when start and
    // end coincide). 0 for a straight part.
    double SweepAngle() const;
    // Length of the whole part.
    double Length() const { return LengthTo(end); }

    // Length along the part from its start to `p` (for an arc radius times the
    // angle swept to p's direction). A point beyond the start gives 0, beyond
    // the end the full length.
    double LengthTo(FloatPoint p) const;

    // The direction of travel at `p`: for a straight part end - p; for an arc
    // the tangent at p (perpendicular to the radius, length r, pointing along
    // the turning sense). `sense` gets the arc sense (see ArcSense) and
    // `radiusOut` the radius.
    FloatPoint FrameAt(FloatPoint p, int* sense = nullptr, float* radiusOut = nullptr) const;

    // Straight: the midpoint of start and p; arc: the point on the arc at half
    // the angle from the start to p.
    FloatPoint MidPointTo(FloatPoint p) const;

    // The point at parameter s in [0, 1] along the part (arc: at fraction s of
    // the sweep angle). s = 0 and s = 1 give the stored end points exactly.
    FloatPoint PointAt(double s) const;

    // Unit normal at `p`: the direction of travel turned clockwise by a right
    // angle (it points to the right of the part, out of a counter-clockwise
    // branch). A degenerate part gives (0, 0). At the part's exact start or
    // end point it is EndNormal of that end.
    FloatPoint NormalAt(FloatPoint p) const;
    // Unit normal at end 0 (start) or 1 (end). Where the neighbouring part of
    // the branch (or, for a closed chain, the part at its other end) meets
    // this one and their directions differ by less than 45 degrees, the
    // normalised mean of the two parts' normals.
    FloatPoint EndNormal(int which) const;

    // Makes this an edge part following `tip` from its vertex to the far
    // vertex (kinds 2); an arc turns clockwise when walked from its end. The
    // step bits are set where the vertex does not carry the model file's
    // flag. Sets bit 7 (in the contour) of the edge's flags.
    void FollowEdge(EdgeTip& tip);

  private:
    FloatPoint OwnNormalAt(FloatPoint p) const;
};

class CContour;

// A chain of line parts. Bit 0 of the flags word is never used.
struct CBranch {
    enum : std::uint32_t {
        kHasFreePart = 0x02,
        kClosed = 0x04,
    };

    std::uint32_t flags = 0;
    CLinePart* first = nullptr;
    CBranch* prev = nullptr;
    CBranch* next = nullptr;
    CContour* contour = nullptr;
    double length = 0.0;
    // Signed enclosed area, counter-clockwise positive; valid when closed.
    double area = 0.0;

    bool IsClosed() const { return (flags & kClosed) != 0; }
    CLinePart* GetLastPart() const;
    int PartCount() const;

    // Refreshes the free-part and closed bits and, with `withLengths`, the
    // length and (for a closed branch) the signed area. A branch whose free
    // first point lies within 2 pick tolerances of its last point is closed
    // by moving the last point onto the first.
    void Recompute(bool withLengths = true);

    // A new zeroed part appended after the last part (or as the first).
    CLinePart* NewLinePart();
    // Appends a straight (sweep 0) or circular part from start to end; the
    // sweep angle is in radians, negative for a clockwise arc. A part ending
    // exactly at the branch's first point closes the branch.
    CLinePart* AddLinePart(float x1, float y1, int startKind, void* startRef, float x2, float y2,
                           int endKind, void* endRef, double sweep);

    // Appends `edge` as an edge part from the branch's last point (when the
    // branch is empty: from the vertex of `from`, a tip of the edge, else
    // from the edge's first tip) and marks it as a step start; then keeps
    // appending the edge's continuation while the vertex reached carries the
    // model file's flag (a vertex that splits a model edge does not end a
    // step). Stops when the branch is back at its first point. Null when the
    // edge does not touch the branch's last point.
    CLinePart* AppendEdge(PostEdge& edge, EdgeTip* from = nullptr);
    // The branch's length up to point p of part `part` (all earlier parts
    // plus the length within `part`).
    double LengthTo(const CLinePart* part, FloatPoint p) const;
};

// A counted lock. Unlock never takes the count below 0.
class CLocker {
  public:
    virtual ~CLocker() = default;
    virtual void Lock() { ++m_count; }
    // Returns IsLocked after the decrement.
    virtual bool Unlock();
    virtual bool IsLocked() const { return m_count > 0; }
    int Count() const { return m_count; }

  private:
    int m_count = 0;
};

// The lock of a contour: also locks the lock of the frame that shows the
// contour's view (when there is one), so that the frame cannot close while
// the contour is in use.
class CContourLocker : public CLocker {
  public:
    explicit CContourLocker(CLocker* frameLocker = nullptr) : m_frameLocker(frameLocker) {}
    void SetFrameLocker(CLocker* frameLocker) { m_frameLocker = frameLocker; }
    void Lock() override;
    bool Unlock() override;

  private:
    CLocker* m_frameLocker;
};

// The user's contour: a ring of branches. Owned by its field view; other
// windows copy it or lock it.
class CContour {
  public:
    enum : std::uint32_t {
        kHasFreePart = 0x01,
        kHasClosedBranch = 0x02,
    };
    // Editing states (the last editing step, set by the field view).
    enum : int {
        kEditNone = 0,
        kEditPieceAdded = 3,
        kEditRegion = 4,
        kEditEdgeAdded = 5,
        kEditClosedByArc = 7
    };

    // `doc` may be null for a contour used only geometrically.
    explicit CContour(ShowDoc* doc = nullptr, CLocker* frameLocker = nullptr);
    ~CContour();
    CContour(const CContour&) = delete;
    CContour& operator=(const CContour&) = delete;

    // Frees every branch and part and resets flags, totals and the picked
    // point, unless locked. Returns whether the contour is locked (true: it
    // was left unchanged).
    bool Clear();
    // Deep copy of `other` (branches, parts, flags, edit state, totals).
    // Nothing happens when this contour is locked.
    void CopyFrom(const CContour& other);
    // Recomputes every branch (with lengths), the flags and the totals.
    void Recompute();

    // A new zeroed branch at the end of the ring; it becomes the current one.
    CBranch* AddBranch();
    // Unlinks and frees a branch, then recomputes.
    void RemoveBranch(CBranch* branch);
    // Removes the last editing step of `branch` (or of the first branch):
    // the last part and, further back, edge parts that neither are free nor
    // start a step. A branch left empty is removed. Refused (nothing happens)
    // when the contour is locked and the branch has only one part.
    void TrimBranch(CBranch* branch = nullptr);
    // Reverses the order and direction of the branch's parts; its signed area
    // changes sign.
    void ReverseBranch(CBranch* branch);
    // The parts after `part` form a new branch after its own. Both are
    // recomputed. Returns the new branch (null when `part` was the last).
    CBranch* SplitBranchAfter(CLinePart* part);
    // Appends the parts of open branch `second` to open branch `first` when
    // `first` ends at the vertex where `second` starts; `second` is removed.
    // Returns whether they were joined.
    bool JoinBranches(CBranch* first, CBranch* second);

    // Multiplies every coordinate, radius and length by f and every area by
    // f². Nothing for a contour without branches.
    void Scale(double f);

    // Whether an edge may be appended to the current branch: one of its end
    // vertices is the branch's last point (or there is no branch or part
    // yet). When only its first point is, the branch is reversed so that the
    // edge can follow. False otherwise.
    bool CanAppendEdge(const PostEdge& edge);
    // Adds the boundary of the region of `block` (the block and the blocks
    // of its chain) to the contour: one branch per boundary loop, each with
    // the region on its left (counter-clockwise outer loops, clockwise hole
    // loops); for the document's outer region the branches are reversed.
    // Where the new loops run along the edges of an earlier closed branch,
    // those edges leave both (an earlier open branch keeps its edges and
    // only the new loops are cut back), a new branch beside a region block
    // the earlier contour encloses is reversed, branches that continue one
    // another are joined, and the edges' in-contour bits are renewed: a
    // region beside a block contour joins it into one loop round both, and
    // a region the contour holds is taken out (so that taking the same
    // region twice gives the contour back). Refused (false) while locked.
    // Clear the contour first to replace it.
    bool BuildFromRegion(ShowDoc& doc, PostBlock& block);

    CBranch* GetFirstBranch() const { return m_head; }
    CBranch* GetLastBranch() const { return m_head != nullptr ? m_head->prev : nullptr; }
    CBranch* GetCurrentBranch() const { return m_current; }
    void SetCurrentBranch(CBranch* branch) { m_current = branch; }
    int BranchCount() const { return m_branchCount; }
    std::uint32_t Flags() const { return m_flags; }
    double TotalLength() const { return m_totalLength; }
    double TotalArea() const { return m_totalArea; }
    int EditState() const { return m_editState; }
    void SetEditState(int state) { m_editState = state; }
    // The view's pick tolerance (display units), used to close branches.
    double PickTolerance() const { return m_pickTolerance; }
    void SetPickTolerance(double t) { m_pickTolerance = t; }
    FloatPoint PickedPoint() const { return m_picked; }
    void SetPickedPoint(FloatPoint p) { m_picked = p; }
    ShowDoc* Document() const { return m_doc; }

    CContourLocker& Locker() { return m_locker; }
    bool IsLocked() const { return m_locker.IsLocked(); }

    // Calls `fn` for every branch in ring order.
    template <class Fn>
    void ForEachBranch(Fn&& fn) const {
        CBranch* b = m_head;
        for (int i = 0; b != nullptr && i < m_branchCount; ++i, b = b->next) fn(b);
    }

  private:
    friend struct CBranch;
    CLinePart* AllocatePart();
    void FreePart(CLinePart* part);
    void UnlinkBranch(CBranch* branch);

    std::uint32_t m_flags = 0;
    int m_branchCount = 0;
    int m_editState = kEditNone;
    MemPoolC<CBranch> m_branches;
    MemPoolC<CLinePart> m_parts;
    CBranch* m_head = nullptr;
    CBranch* m_current = nullptr;
    double m_totalLength = 0.0;
    double m_totalArea = 0.0;
    ShowDoc* m_doc = nullptr;
    CContourLocker m_locker;
    double m_pickTolerance = 0.0;
    FloatPoint m_picked{3.4028235e38f, 3.4028235e38f};
};

// ---------------------------------------------------------------------------
// Planar helpers on line parts.

// Distance of p from the part: for an arc |distance to centre - r| when p lies
// within the arc's angle, else the distance to the nearer end; for a straight
// part the perpendicular distance when the foot lies on the segment, else the
// distance to the nearer end.
double DistanceToLinePart(FloatPoint p, const CLinePart& part);

// A box holding every point of an arc (and of its float points as PointAt
// gives them): its ends and the points of its circle on the axes through
// the centre that it passes, those within a millionth of a radian of its
// ends taken as well, so that no rounding of the angles leaves one out. The
// whole circle's box for a full turn.
FloatRect ArcBox(const CLinePart& part);

// True when p lies in the part's span: straight, the projection parameter of
// p lies in [0, length²]; arc, p's direction lies in the arc's angular range.
bool IsWithinPart(const CLinePart& part, FloatPoint p);

// Values at P on segment S-E from a at S and b at E:
// a + sqrt(|P - S|² / |E - S|²) (b - a), componentwise in floats. A
// degenerate segment gives a.
FloatPoint InterpolateOnSegment(FloatPoint p, FloatPoint s, FloatPoint e, FloatPoint a,
                                FloatPoint b);
float InterpolateScalarOnSegment(FloatPoint p, FloatPoint s, FloatPoint e, float a, float b);
void InterpolateTensorOnSegment(FloatPoint p, FloatPoint s, FloatPoint e, const float a[3],
                                const float b[3], float out[3]);

// The crossing of two straight parts: 1 with `out` when they cross with both
// parameters in (0, 1] (a crossing at either start does not count; parallel
// parts never cross), else 0.
int IntersectSegments(const CLinePart& a, const CLinePart& b, FloatPoint* out);

// The crossing of straight part `seg` with arc part `arc` within tolerance
// `tol`: a point on the segment (parameter in [0, 1]) whose distance from the
// centre is r and which lies in the arc's span. When there are two, the one
// nearer to parameter `near` of the segment. 1 with `out`, else 0.
int IntersectSegmentArc(const CLinePart& seg, const CLinePart& arc, double tol, FloatPoint* out,
                        double nearParam = 0.0);

// The turn from direction u to direction v: +1 when v lies counter-clockwise
// of u, -1 clockwise, 0 aligned. Arc senses (+1, -1, 0 straight) and radii
// decide between directions that are tangent within the tolerance. With
// `nearZero`, a cross product whose square is below 2^-46 |u|²|v|² counts as
// 0.
int SideOfLinePart(FloatPoint u, int senseU, double radiusU, FloatPoint v, int senseV,
                   double radiusV, double tol, bool nearZero);

inline bool PointsEqual(FloatPoint a, FloatPoint b) { return a.x == b.x && a.y == b.y; }

// Direction from `vertex` along the edge of `tip`: towards the edge's first
// mesh node next to the vertex for an arc (its far vertex when it has
// none), towards the far vertex for a straight edge.
FloatPoint StartDirection(const EdgeTip& tip, const PostVertex& vertex);

// Edge flag bits the contour keeps on the document's edges.
inline constexpr std::uint16_t kEdgeUsedMark = 0x0040;   // used by the region builder
inline constexpr std::uint16_t kEdgeInContour = 0x0080;  // an edge part follows it

// Clears the in-contour bit of every edge of the document, then sets it on
// the edge of every edge part of the contour.
void MarkContourEdges(ShowDoc& doc, const CContour& contour);

// Block flag bits the contour keeps on the document's blocks.
inline constexpr std::uint16_t kBlockInRegion = 0x0020;  // the clicked region
inline constexpr std::uint16_t kBlockEnclosed = 0x0040;  // enclosed by (or met by) the contour
inline constexpr std::uint16_t kBlockWalked = 0x0080;    // a free part passes through it

// Marks the blocks the contour encloses. Clears the edges' used bit and the
// blocks' bits above, renews the in-contour bits of the edges, then takes
// the closed branches in order up to the first open one: the blocks a free
// part of the branch passes get kBlockEnclosed | kBlockWalked, the block
// beside each edge part kBlockEnclosed and the part's end vertices point
// flag 1 (flag 2 cleared); a branch of edge parts only with positive area
// floods kBlockEnclosed from the blocks beside its parts across every edge
// that is not in the contour. When `clicked` is the outer region, every
// block with a ring whose chain head is not the outer region gets
// kBlockInRegion.
void MarkEnclosedBlocks(ShowDoc& doc, const CContour& contour, const PostBlock* clicked = nullptr);

// True when one of the branch's edge parts lies on the edge of `tip` or on
// the edges it continues into through vertices that carry the model file's
// flag (the step the edge belongs to).
bool EdgeUsedByContour(const CBranch& branch, const EdgeTip& tip);

// The points of an arc drawn as a polyline from start towards end around
// the centre (clockwise or not), with angular step 1 / sqrt(2 r scale + 1)
// for a view of `scale` device units per world unit; a full circle when
// start equals end. The last point is exactly `end`.
std::vector<FloatPoint> ArcPolyline(FloatPoint start, FloatPoint end, FloatPoint centre,
                                    bool clockwise, double scale);

// Arrow placement of a part's direction mark, in world units; u is the
// painter's unit (pen width over view scale).
struct ContourArrowShape {
    double length = 0.0;
    double width = 0.0;
    double notch = 0.0;
};
struct ContourPainter {
    double unit = 1.0;
    ContourArrowShape arrow;
    FloatPoint tip;
    FloatPoint base;

    // Sizes the arrow for a length L to mark.
    void SizeArrow(double L);
    // Places the arrow of a part: 1 with `tip` (three quarters along) and
    // `base` (one arrow length back along the part), or 0 when the part is
    // too short for an arrow.
    int DrawLinePart(const CLinePart& part);
};

// ---------------------------------------------------------------------------
// The contour walker.

// A position of the walk on the mesh: kind 1 on a mesh edge (`half` is the
// half-edge), 2 at a mesh node (`node` is the node record), 4 inside a
// triangle (`half` is a half of the triangle).
struct WalkPosition {
    FloatPoint p;
    int kind = 0;
    const HalfEdge* half = nullptr;
    const FieldPoint* node = nullptr;
    double param = 0.0;  // parameter along the walked part, 0..1
};

// One piece of a part: it lies in the triangle of `triangle` in `block`.
struct WalkPiece {
    PostBlock* block = nullptr;
    const HalfEdge* triangle = nullptr;
    WalkPosition from;
    WalkPosition to;
};

struct PieceCandidate;

// How the walker finds the triangles a drawn part passes through: through
// the block's triangle grid (block_triangle_grid.h), by testing the box of
// every triangle of a block near the part before cutting it
// (BlockTriangleGrid::Scan), each block the faster way for its size
// (Fastest: the grid only for a block it pays for), or by cutting the part
// against every triangle of every block near it. All find the same pieces;
// the last stays as the reference the others are checked against.
enum class WalkSearch : int { Fastest, Grid, Boxes, EveryTriangle };

class CContourWalker {
  public:
    using BlockFilter = std::function<bool(const PostBlock&)>;

    CContourWalker() = default;

    // Starts the walk of `part` over the solved blocks of `doc`. Mode bit 0
    // with bit 1: where the part runs along a boundary between two solved
    // blocks, the block on the part's right is walked; otherwise the one on
    // its left. The block marking uses mode 0; tables, plots and integrals 3.
    void Start(const CLinePart& part, ShowDoc& doc, int mode);
    // Before the first NextCrossing or NextPiece; Fastest unless set.
    void SetSearch(WalkSearch search) { m_search = search; }
    // Back before the part's first piece, keeping the pieces found: valid
    // while the document's mesh stays as it was (ShowDoc::MeshGeneration).
    void Rewind();
    // Moves to the next solved block along the part that passes the filter.
    // 0 at the end of the part.
    int NextCrossing(const BlockFilter* filter = nullptr);
    // Moves to the next piece inside the current block; 0 when the block is
    // done.
    int NextPiece();
    // Field records at the two ends of the current piece: at a mesh node the
    // node's record (the walked block's side of it), elsewhere the record
    // interpolated in the piece's triangle.
    void EvaluateEnds(FieldPoint& start, FieldPoint& end) const;

    // The crossing of `part` with the mesh segment between the end nodes of
    // `half`, within the step tolerance: 1 with the point. When there is
    // none but the part's end lies within the step tolerance of that
    // segment, the part's end and 1; otherwise 0.
    int CrossNode(const CLinePart& part, const HalfEdge& half, FloatPoint* out) const;

    PostBlock* CurrentBlock() const { return m_block; }
    const WalkPiece& Piece() const { return m_piece; }
    const CLinePart& Part() const { return m_part; }
    double GeometricTolerance() const { return m_docTol; }
    double StepTolerance() const { return m_stepTol; }

  private:
    void Collect();
    void CollectAlongArcEdges(std::vector<PieceCandidate>& found);

    ShowDoc* m_doc = nullptr;
    CLinePart m_part;
    int m_mode = 0;
    double m_docTol = 0.0;
    double m_stepTol = 0.0;
    std::vector<WalkPiece> m_pieces;  // in order along the part
    std::size_t m_groupBegin = 0;     // first piece of the current block
    std::size_t m_groupEnd = 0;
    std::size_t m_next = 0;  // next piece to hand out
    PostBlock* m_block = nullptr;
    WalkPiece m_piece;
    bool m_collected = false;
    WalkSearch m_search = WalkSearch::Fastest;
};

}  // namespace ShowSpace
