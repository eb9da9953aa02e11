#pragma once
// The mesh spacing of the vertices that have none of their own.
//
// SpacingCalc::Run computes, after the model's vertices or edges changed
// (CModelDocImpl::topologyChanged), the `spacing` of every automatic vertex:
// one without FlagMesh that has neither FlagUserSpacing (a given spacing)
// nor FlagFixedNode (a vertex of a meshed boundary, whose spacing is frozen).
// Those two kinds are fixed: their spacing is an input and never changes.
// Mesher vertices (FlagMesh) take no part.
//
// The vertices are linked into a neighbour graph that depends on their
// positions only (not on the model's edges): each automatic vertex Q is
// linked to the nearest of the vertices after it in the work list, then to
// further ones in order of distance, skipping a vertex T that lies behind a
// vertex M already considered for Q (the angle at M between Q and T is 90°
// or more) and, once Q has a graph edge, a vertex F whose diametral circle
// QF holds another vertex. Two schemes follow:
// - Grading (no vertex has a given spacing): every automatic vertex starts
//   from the default spacing P0 × the larger side of the model's extent and
//   is bounded by P2 × the length of each of its graph edges, by P2 × the
//   length of each straight model edge at it (P3 × the radius for an arc),
//   and by P2 × its distance to every contour edge of the blocks around it
//   that does not end at it. The bounds are then graded along the graph
//   edges (model edges included, with their length along the edge) to the
//   fixed point s_R <= ((k - 1)·L + s_S) / k, k = P1 > 1.
// - Interpolation (some vertex has a given spacing): each automatic
//   vertex's spacing is the mean of its graph neighbours' spacings weighted
//   by the inverse of their distances, fixed vertices acting as boundary
//   values. The symmetric positive definite system is factored by sparse
//   Cholesky elimination in minimum-degree order and solved by forward and
//   backward substitution.
// Every result is rounded to 4 significant digits before it is written to
// its vertex; a vertex whose spacing changes by at least a ten-thousandth
// (relative) has the meshed areas around it rebuilt and is saved for undo
// into the current history entry first. A result that is not a positive
// finite number is never written.
//
// The graph's records are plain and live in pools of 2048-byte chunks; the
// object owns them and releases the whole graph at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "base/mem_pool.h"

namespace ModelOnlySpace {
struct maNode;
}

namespace ModelSpace {
class CModelDocImpl;
struct EditContext;
}  // namespace ModelSpace

// The program-wide mesh-density parameters that the spacing calculation
// and the mesh generator share, by index:
// 0 (P0) the default spacing as a fraction of the model's larger side (0.05);
// 1 (P1) the grading ratio k, greater than 1 (1.4: along a graph edge of
//        length L a spacing s next door allows at most (0.4·L + s) / 1.4);
// 2 (P2) the largest spacing as a fraction of the distance to a neighbour
//        or a nearby edge (0.5: at least two segments across any gap);
// 3 (P3) the largest spacing on an arc as a fraction of its radius (0.25:
//        about 25 segments on a full circle).
class SpacingSettings {
  public:
    static constexpr int kFactorCount = 4;

    static SpacingSettings& Instance();

    // The factor at `index`; 0 for an index outside 0..3.
    double GetFactor(int index) const;
    // Sets the factor at `index`; an index outside 0..3 is ignored.
    void SetFactor(int index, double value);
    // Back to the defaults listed above.
    void Reset();

  private:
    std::array<double, kFactorCount> factors{0.05, 1.4, 0.5, 0.25};
};

class SpacingCalc {
  public:
    // Bit 0 of a record's flag word is the pool's free mark.
    // The node is fixed (its vertex has a given or frozen spacing); the two
    // list heads carry it too, so a walk over the free nodes stops at them.
    static constexpr uint32_t FlagGiven = 0x2;
    // Work marks of the calculation, clear in a new node.
    static constexpr uint32_t kWorkMarks = 0x3C;
    // Elimination: the node is a neighbour of the node being eliminated.
    static constexpr uint32_t FlagNeighbour = 0x4;
    // Elimination: the node has left the graph for the result list.
    static constexpr uint32_t FlagEliminated = 0x8;
    // Grading: the value changed in the last pass / in this pass.
    static constexpr uint32_t FlagChangedLast = 0x10;
    static constexpr uint32_t FlagChangedNow = 0x20;

    // The status message shown while the calculation runs.
    static constexpr int kStatusMessageId = 32841;

    struct stNode;

    // One half of a graph edge, a member of the ring of its near node.
    struct stHalfLink {
        stNode* neighbour;  // the far node
        stHalfLink* next;   // next half of the near node's ring
        int32_t side;       // 0 in the first half of the record, 1 in the second
    };

    // A graph edge between two nodes (or, in the factor pool, one factor
    // entry, of which only `weight` and the first half's `neighbour` are
    // used). Grading: the edge's length in metres. Interpolation: the
    // off-diagonal entry of the system (minus the inverse distance), then
    // the factor entry.
    struct stEdge {
        uint32_t flags;  // always 0; bit 0 is the pool's free mark
        float weight;
        stHalfLink half[2];

        // The record a half-link belongs to.
        static stEdge* Of(stHalfLink* h) {
            return reinterpret_cast<stEdge*>(reinterpret_cast<std::byte*>(h - h->side) -
                                             offsetof(stEdge, half));
        }
    };

    // The node of one vertex.
    struct stNode {
        uint32_t flags;
        ModelOnlySpace::maNode* vertex;
        stNode* next;
        stNode* prev;
        // Interpolation: the diagonal entry of the system; after the node's
        // elimination its factor diagonal.
        float diagonal;
        // Spacing in metres; interpolation: the right-hand side, then the
        // solution.
        float value;
        stHalfLink* links;  // one half-link of the node's ring, null without graph edges
        // Graph edges at the node (its degree); after elimination the number
        // of factor entries made for the node.
        int32_t linkCount;
    };

    // Builds the three pools and the two list heads and keeps the four
    // parameters; with `grading`, computes defaultSpacing = P0 × the larger
    // side of the document's extent.
    SpacingCalc(bool grading, ModelSpace::CModelDocImpl* document, double p0, double p1, double p2,
                double p3);
    // The same with the parameters of a settings object (indexes 0 to 3).
    SpacingCalc(bool grading, ModelSpace::CModelDocImpl* document, const SpacingSettings& settings);
    // Frees the list heads, then the factor, link and node pools whole.
    ~SpacingCalc();
    SpacingCalc(const SpacingCalc&) = delete;
    SpacingCalc& operator=(const SpacingCalc&) = delete;

    // Recomputes the spacing of the automatic vertices when the document's
    // topologyChanged is set (and clears it); see the file comment. Does
    // nothing else when no vertex is automatic. A framework or memory
    // exception is reported with its own message (ReportHook) and the
    // vertices keep their spacings; any other exception is absorbed. The
    // context is not read. The parameters come from SpacingSettings.
    static void Run(ModelSpace::CModelDocImpl& doc, const ModelSpace::EditContext& context);

    // Where Run reports a failure. Empty: the text goes to standard error.
    static std::function<void(std::string_view message)>& ReportHook();

    // --- Steps of Run, public for the tests ---

    // Makes the node of a vertex: a fixed node (FlagUserSpacing or
    // FlagFixedNode) goes in at the back of the work list, a free one at the
    // front. Grading: a fixed node starts from its vertex's spacing and a
    // free one from defaultSpacing; interpolation: both from 0. A memory
    // failure of the pool leaves before any list changed.
    stNode* AddNode(ModelOnlySpace::maNode* vertex);
    // Links two nodes by a graph edge of the given value (kept as a float):
    // each half goes in just after the half the node's `links` points to,
    // `links` points to it, and both degrees grow by 1.
    stEdge* AddEdge(stNode* first, stNode* second, double value);
    // The graph edge between two nodes, or null.
    static stEdge* FindEdge(const stNode* n, const stNode* neighbour);

    // Links every free node to its neighbours (see the file comment), then
    // takes the fixed nodes off the work list. Grading: each link bounds the
    // free ends by P2 × its length, and ApplyEdgeBounds follows.
    // Interpolation: a fixed neighbour with a positive spacing adds 1/L to
    // the free node's diagonal and spacing/L to its right-hand side (one
    // without spacing gives no value to interpolate and is left out); a free
    // neighbour makes a graph edge of value -1/L and adds 1/L to both
    // diagonals. A neighbour at the same point as the node is never linked.
    void BuildGraph();
    // Grading: the model edges at free vertices become graph edges (or
    // shorten the existing one) with their length along the edge and bound
    // their free ends (P2 × length, P3 × radius for an arc); each free
    // vertex is bounded by P2 × its distance to the contour edges of the
    // blocks around it (a lone vertex: of its enclosing block) that do not
    // end at it.
    void ApplyEdgeBounds();
    // Grading: lowers the free values pass by pass until, along every graph
    // edge, s_R <= ((k - 1)·L + s_S) / k for each free end R; then hands the
    // work list over to resultHead.
    void Grade();
    // Interpolation: Cholesky factorisation in minimum-degree order; moves
    // the free nodes to the result list in elimination order and empties the
    // link pool.
    void Factor();
    // Eliminates N (and every neighbour whose remaining neighbours are all
    // neighbours of N, right after it); returns the node of the work list
    // after N at which the walk continues (the head at the end).
    stNode* EliminateNode(stNode* node);
    // Interpolation: forward and backward substitution over the result list.
    void Solve();
    // Rounds each result to 4 significant digits and writes it back.
    void WriteBack();

    // The free nodes of the work list, from the front.
    template <class F>
    void ForEachFree(F f) {
        for (stNode* n = workHead->next; (n->flags & FlagGiven) == 0;) {
            stNode* next = n->next;
            f(n);
            n = next;
        }
    }

    // --- Data ---
    ModelSpace::CModelDocImpl* doc = nullptr;
    // Head of the work list; null once the list was handed to resultHead.
    std::unique_ptr<stNode> workHead;
    std::unique_ptr<stNode> resultHead;
    MemPoolT<stNode, stNode> nodePool{MemPool::kDefaultChunkSize};
    MemPoolT<stEdge, stEdge> linkPool{MemPool::kDefaultChunkSize};
    MemPoolT<stEdge, stEdge> factorPool{MemPool::kDefaultChunkSize};
    // Nonzero in the grading scheme, zero in the interpolation scheme.
    int32_t noUserSpacing = 0;
    double defaultSpacing = 0.0;  // metres; set in the grading scheme only
    // P0 to P3 (see SpacingSettings).
    std::array<double, SpacingSettings::kFactorCount> factors{};

  private:
    // Takes the half of `n`'s ring that leads to `neighbour` out of the ring;
    // null when there is none.
    static stHalfLink* Unhook(stNode* n, const stNode* neighbour);
    // Takes the node out of the work list and appends it to the result list.
    void MoveToResult(stNode* n);
    // The elimination of one node without the follow-up of its neighbours;
    // its former neighbours are appended to `around`.
    void EliminateOne(stNode* node, std::vector<stNode*>& around);
};
