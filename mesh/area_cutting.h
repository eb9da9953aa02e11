#pragma once
// Boundary preparation and area cutting: the step of the mesher that turns
// a block (outer contour, holes, lone vertices) into simply connected,
// compact pieces small enough for the advancing front.
//
// Everything it adds is part of the planar map and goes through the
// model's record operations, so undo restores the unmeshed model exactly:
// - Bridging joins every hole and every lone vertex of a block to its outer
//   contour by a straight mesher edge (FlagMesh), so that the block has one
//   contour that touches itself along the bridges.
// - The cutter then splits each piece along straight chords between
//   boundary points until every piece is small and compact; each cut makes
//   a new piece (a child record of the block, see CModelDocImpl::LinkEdge
//   in mesher mode).
// Bridge and cut ends that lie inside an edge become mesher vertices
// (FlagMesh, FlagFixedNode) that split the edge at one of its own mesh
// nodes. Every edge touched gets its own mesh-node list (FlagOwnNodes), and
// the document's node counter (`meshNodeCount`) grows by every edge node
// made, so that it stays the number of mesh nodes of the model.
//
// Determinism: the walks go in pool and contour order, ties keep the first
// candidate found, and nothing depends on addresses; the same model always
// gives the same pieces.
//
// Cancelling: long steps poll a CancelPoll (the stand-in for the Escape key)
// and abandon by throwing the integer kMeshCancelled. What was made so far
// stays in the open undo operation; the caller removes it.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/mem_pool.h"

namespace ModelOnlySpace {
struct maArea;
struct maEdge;
struct maNode;
struct maTip;
}  // namespace ModelOnlySpace

namespace ModelSpace {
class CModelDocImpl;
}  // namespace ModelSpace

namespace MeshSpace {

using ModelSpace::CModelDocImpl;

// Answers true when the user asked to stop the running mesh build. An empty
// poll never cancels.
using CancelPoll = std::function<bool()>;

// The integer thrown when a CancelPoll answers true.
inline constexpr int kMeshCancelled = 0;

// The integer (a message id) thrown by AreaCutter::CutAreas when cutting
// stops on a piece whose boundary loop still passes a vertex or an edge
// twice: such a piece cannot be meshed (see CutAreas).
inline constexpr int kSelfTouchingPieceMessage = 32848;

// The status text that shows the document's node counter while meshing.
inline constexpr int kMeshNodeCountTextId = 32849;

// The integers (message ids) thrown when a block's records cannot be meshed
// at all: an edge would get more inner mesh nodes than a model file stores
// for one edge (a spacing far below the edge's length, or a damaged edge),
// or a contour loop does not come back to its start. Either would otherwise
// make the build grow without bound.
inline constexpr int kEdgeNodeLimitMessage = 32850;
inline constexpr int kBrokenContourMessage = 32851;

// Throws kEdgeNodeLimitMessage when `e`, which has no own node list yet,
// would get more than ModelFile::kMaxInnerNodes inner mesh nodes.
void CheckEdgeNodeCount(const ModelOnlySpace::maEdge& e);

// The text of kMeshNodeCountTextId (resource text, or the built-in English
// text) with its "%d" replaced by `count` (appended when it has none).
std::string MeshNodeCountText(int32_t count);

// Shows MeshNodeCountText(count) through ModelHooks::showStatusMessage.
void ShowMeshNodeCount(int32_t count);

// A mesher vertex at (x, y) on `edge`: an end vertex of the edge at that
// point is answered as it is. Otherwise the edge must carry its own
// mesh-node list with an entry at exactly (x, y) (null, and nothing made,
// when it does not), and a new vertex gets FlagMesh,
// FlagFixedNode (the edge node it replaces was counted already), the
// spacing `spacing` when positive, else the edge's interpolated spacing,
// and the edge is split there (CModelDocImpl::SplitMeshedEdge): the edge
// keeps the part from its start to the vertex, a new edge takes the rest.
// Recorded for undo.
ModelOnlySpace::maNode* AddMesherVertex(CModelDocImpl& doc, ModelOnlySpace::maEdge* edge, float x,
                                        float y, float spacing);

// A straight mesher edge from vertex a to vertex b (FlagMesh, no label,
// not selected), linked into the planar map in mesher mode: joining two
// contours merges their records, closing a loop splits the area and the
// new part becomes a piece of the block. The edge then gets its own
// mesh-node list, whose count is added to the document's node counter.
// Recorded for undo.
ModelOnlySpace::maEdge* AddMesherEdge(CModelDocImpl& doc, ModelOnlySpace::maNode* a,
                                      ModelOnlySpace::maNode* b);

// The expected number of mesh nodes of the model once the blocks marked for
// meshing (FlagMark, top-level, with a contour, not meshed) are meshed: the
// document's node counter plus EstimateBlockNodes of each marked block.
double EstimateNodeCount(const CModelDocImpl& doc);

// The expected number of mesh nodes of one block: 1.3 × the integral over
// the block (holes left out) of 1/h², where h is the spacing the mesh is
// expected to have: the spacing its contour edges are laid out with (each
// edge's spacing interpolated between its end vertices, lone vertices'
// own), grown at a fixed rate with the distance from each boundary point
// and never coarser than the block's coarsest boundary spacing. A block of
// one spacing h gets 1.3 × area / h². Points without a positive spacing are
// left out; a block without any adds nothing.
double EstimateBlockNodes(const ModelOnlySpace::maArea& block);

// The tips of the record's contour loop in contour order, starting at its
// contour tip; empty for a lone-vertex record or a record without contour.
// A loop that does not come back to its start throws kBrokenContourMessage
// (after at most about three steps per tip it meets).
std::vector<ModelOnlySpace::maTip*> ContourTips(const ModelOnlySpace::maArea& record);

// One boundary point of a piece: a vertex or an edge node.
struct BoundaryPoint {
    float x = 0.0f;
    float y = 0.0f;
    float spacing = 0.0f;  // wanted mesh spacing (metres)
};

// The boundary ring of a prepared piece, in contour order (the piece on the
// left): for each contour tip its start vertex, then the inner mesh nodes
// of its edge in the direction of travel; the end vertex is the next tip's
// start. This is the order in which the advancing front collects its
// boundary nodes. A lone-vertex record or a record without contour gives
// an empty ring.
std::vector<BoundaryPoint> CollectBoundaryRing(const ModelOnlySpace::maArea& piece);

class AreaCutter {
  public:
    // One boundary point of the ring of the piece being cut. (The links come
    // first so that bit 0 of the first byte, the pool's free mark, stays
    // clear in every live segment.)
    struct Segment {
        Segment* next;               // fine ring
        Segment* prev;               // fine ring
        Segment* coarse;             // next point of the coarse ring of the chord search
        ModelOnlySpace::maTip* tip;  // the contour tip the point belongs to
        // 0 for an edge node; 1 for a vertex, plus the reflex bonus of its
        // corner once the ring is known not to be convex.
        int32_t weight;
        int32_t index;  // position in the ring
        float x;
        float y;
        float spacing;
        double length;  // boundary length from the first point
        double cross;   // running sum of x_i·y_{i+1} − x_{i+1}·y_i from the first point
    };

    // One end of the chosen chord.
    struct ChordEndPoint {
        ModelOnlySpace::maNode* vertex = nullptr;  // when the end is a vertex
        ModelOnlySpace::maEdge* edge = nullptr;    // when it lies inside an edge
        float x = 0.0f;
        float y = 0.0f;
        float spacing = 0.0f;
    };

    // Twice the areas and the perimeters of the two parts a chord makes.
    struct Measures {
        double area1 = 0.0;
        double area2 = 0.0;
        double length1 = 0.0;
        double length2 = 0.0;
    };

    // Candidate chords by score, highest first; equal scores keep the order
    // in which they were found.
    struct Candidate {
        Segment* p = nullptr;
        Segment* q = nullptr;
    };
    using CandidateTree = std::multimap<double, Candidate, std::greater<double>>;

    // Compactness below which a piece is always cut.
    static constexpr double kMinCompactness = 0.115;
    // The estimate is capped here when the thresholds are derived from it.
    static constexpr double kEstimateCap = 100000.0;

    // T = trunc((min(E, 100000) / 30000 + 1) × 30) (30 to 130) and
    // M = trunc(√(9·T)); E below 0 counts as 0.
    AreaCutter(double estimate, double tolerance);
    AreaCutter(const AreaCutter&) = delete;
    AreaCutter& operator=(const AreaCutter&) = delete;

    // Joins every inner contour and lone vertex of the top-level record
    // `area` to its outer contour, one bridge at a time, always the closest
    // pair first (the hole nearest to the outer contour is joined first;
    // later holes may join earlier ones). Throws kMeshCancelled when the
    // poll asks to stop.
    static void BridgeHoles(CModelDocImpl& doc, ModelOnlySpace::maArea* area,
                            const CancelPoll& cancel = {});

    // Cuts every piece of the list until it needs no cut or no acceptable
    // chord is found; the new pieces are appended to the list and cut in
    // turn. The cutter is made from EstimateNodeCount and the model's
    // tolerance. Shows the node counter after every cut and after every
    // piece. Throws kMeshCancelled when the poll asks to stop, and
    // kMeshTooLargeMessage (mesh/mesh_driver.h) once the node counter passes
    // the model's node limit (CurrentMeshNodeLimit).
    // When cutting stops (no acceptable chord, a cut that splits nothing
    // off, or the cut limit) on a piece that still touches itself, throws
    // kSelfTouchingPieceMessage: meshed as it is, such a piece would get
    // two boundary nodes at one place, which the solver would take for two
    // unknowns. What was cut so far stays in the open operation; the caller
    // removes it, as after a cancel.
    static void CutAreas(CModelDocImpl& doc, std::vector<ModelOnlySpace::maArea*>& pieces,
                         const CancelPoll& cancel = {});

    // The number of cuts after which CutAreas stops, for a node estimate:
    // 10000 + 8 × the estimate (clamped to [0, 1e9]). Every cut leaves two
    // parts of positive area, so cutting ends long before; the bound only
    // guards against a ring that never shrinks.
    static double CutLimit(double estimate);
    // Test hook: a limit of `cuts` (>= 0) replaces the computed one until
    // it is set back to a negative value.
    static void SetCutLimitOverride(double cuts) { cutLimitOverride = cuts; }

    // --- The steps, public for the driver and the tests ---

    void SetCancelPoll(CancelPoll poll) { cancel = std::move(poll); }

    // Builds the ring and decides: a self-touching piece always needs a
    // cut; fewer than M points never; otherwise compactness c < 0.115 or
    // N·c·N > T (which alone sets too-big). Polls for cancelling first.
    bool NeedsCut(ModelOnlySpace::maArea* piece);
    // The ring of the piece's contour, its perimeter and twice its area,
    // the convex and self-touching flags (self-touching: an edge has the
    // piece on both sides, or the loop passes a vertex twice); edges
    // without their own mesh-node list get one (their nodes are counted in
    // NewNodeCount). A piece without contour gives an empty ring.
    void BuildRing(ModelOnlySpace::maArea* piece);
    // Searches the chord on the ring built last (coarse search, then a
    // refinement around its ends); records it and answers true when one is
    // found.
    bool FindCut(ModelOnlySpace::maArea* piece);
    // The best pair of the coarse ring with minimum ring gap `gap`; false
    // when none is valid.
    bool BestChord(int gap);
    // Rescans the fine points around both ends of the chosen coarse chord;
    // a chord found there replaces it.
    void RefineChord(int gap);
    // Scores the pairs: P over `first`, Q over the points of `first` after
    // P (second == null) or over `second`. The best pair and score go to
    // BestP/BestQ/BestScore. With a tree, each P's best pair is filed in it
    // and the running best starts again from 0.
    void ScanChords(bool validate, int gap, const std::vector<Segment*>& first,
                    const std::vector<Segment*>* second, CandidateTree* tree);
    bool IsValidChord(const Segment* p, const Segment* q) const;
    // No point strictly after p and before q along the ring sees the chord
    // at an angle over 120 degrees.
    bool ClearOfPoints(const Segment* p, const Segment* q) const;
    // The straight chord crosses no contour edge of the piece other than
    // within the tolerance of its ends.
    bool ClearOfBoundary(const Segment* p, const Segment* q) const;
    Measures PieceMeasures(const Segment* p, const Segment* q) const;
    // Stores both ends of the pair and records the piece for undo.
    void RecordChord(ModelOnlySpace::maArea* piece, const Segment* p, const Segment* q);
    const ChordEndPoint& ChordEnd(int i) const { return ends[i != 0 ? 1 : 0]; }

    // --- State, for the driver and the tests ---
    int32_t SizeThreshold() const { return sizeThreshold; }
    int32_t MinPoints() const { return minPoints; }
    int32_t PointCount() const { return count; }
    double Perimeter() const { return perimeter; }
    double TwiceArea() const { return twiceArea; }
    bool IsConvex() const { return convex; }
    bool IsSelfTouching() const { return selfTouching; }
    bool IsTooBig() const { return tooBig; }
    int32_t NewNodeCount() const { return newNodes; }
    // Hands the count of edge nodes made since the last call to the caller.
    int32_t TakeNewNodeCount();
    const Segment* FirstSegment() const { return first; }
    // The points of the ring in ring order.
    std::vector<Segment*> RingSegments() const;
    const Segment* BestP() const { return bestP; }
    const Segment* BestQ() const { return bestQ; }
    double BestScore() const { return bestScore; }

  private:
    // The vertices at both ends, made where they are none yet. When both
    // lie inside one edge, the one nearer the edge's end is made first, so
    // that the other still lies inside the same edge record.
    static void MakeEndVertices(CModelDocImpl& doc, const ChordEndPoint (&ends)[2],
                                ModelOnlySpace::maNode* (&vertices)[2]);
    // Makes the recorded chord: its end vertices, then the cut edge.
    // Answers the piece on the far side, or null when the edge split
    // nothing off.
    ModelOnlySpace::maArea* MakeCut(CModelDocImpl& doc, ModelOnlySpace::maArea* piece);
    void BuildCoarseRing(int step, std::vector<Segment*>& out);
    Segment* Append(ModelOnlySpace::maTip* tip, int32_t weight, float x, float y, float spacing);
    void PollCancel() const;

    MemPoolT<Segment> pool{2048};
    double perimeter = 0.0;
    double twiceArea = 0.0;
    ChordEndPoint ends[2];
    Segment* first = nullptr;
    Segment* last = nullptr;
    int32_t count = 0;
    double tolerance = 0.0;
    int32_t sizeThreshold = 0;
    int32_t minPoints = 0;
    int32_t newNodes = 0;
    bool convex = false;
    bool selfTouching = false;
    bool tooBig = true;

    // The contour tips of the ring's piece, in contour order.
    std::vector<ModelOnlySpace::maTip*> contour;
    // The start vertices of those tips (sorted once the ring is built).
    std::vector<const ModelOnlySpace::maNode*> loopVertices;
    // The coarse ring of the last search.
    std::vector<Segment*> coarseRing;
    int32_t coarseStep = 1;
    Segment* bestP = nullptr;
    Segment* bestQ = nullptr;
    double bestScore = 0.0;
    CancelPoll cancel;

    static double cutLimitOverride;
};

}  // namespace MeshSpace
