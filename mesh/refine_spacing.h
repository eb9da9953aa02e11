#pragma once
// The spacing rules of a refinement pass: how the spacings that the
// refinement stage estimated change the model's vertices and edges.
//
// A pass runs inside the model's refinement consumer
// (CModelDocImpl::CreateInnerNodesConsumer ... FinishInnerNodes): every
// change is recorded into the undo entry the consumer reopened, and the
// consumer's node count collects how many mesh nodes the pass added or
// removed on vertices and edges, so that the document's node counter stays
// the number of mesh nodes of the model.
//
// Records are addressed by their index in pool order (the order of the
// model file): vertex i by -1 - i, edge i by i. Vertices come first, edges
// after them, each in increasing order; an index that goes back or names no
// record is refused (false) without changing anything, so a caller that
// lost its place can never touch the wrong record.
//
// Vertex rule: c := max(minimum spacing, value). A vertex whose spacing is 0
// or above c takes c as a given spacing (FlagUserSpacing, so the automatic
// spacing calculation keeps it), is marked (FlagMark) and counted as a mesh
// node (FlagFixedNode) when it was not one; otherwise nothing changes.
// Edge rule: the values are the wanted spacings of the edge's inner nodes,
// one per node. When some node's spacing is 0 or above its c, or an end
// vertex was marked by this pass, the edge's inner nodes are laid out again
// from its end vertices' spacings.
//
// The minimum spacing is the consumer's pick distance (50 times the model's
// geometric tolerance): no estimate, however small, asks for a spacing the
// model cannot tell from a point.

#include <cstdint>
#include <span>
#include <vector>

#include "model/model_doc.h"

namespace ModelOnlySpace {
struct maNode;
struct maEdge;
}  // namespace ModelOnlySpace

namespace MeshSpace {

class RefineSpacingPass {
  public:
    // Starts a pass over `doc`'s records; `consumer` is the document's
    // running refinement consumer (its pick distance is the minimum
    // spacing, its count collects the node changes).
    RefineSpacingPass(ModelSpace::CModelDocImpl& doc,
                      ModelSpace::CModelDocImpl::InnerNodesConsumer& consumer);
    // Clears the work marks the pass set (they mean "changed by this pass"
    // only while it runs; a mark left behind would read as a selection
    // mark to the editing operations).
    ~RefineSpacingPass();
    RefineSpacingPass(const RefineSpacingPass&) = delete;
    RefineSpacingPass& operator=(const RefineSpacingPass&) = delete;

    // One notification: index -1 - i for vertex i (one value), i for edge i
    // (one value per inner node; fewer values than inner nodes is refused).
    // False, with nothing changed, for an index out of order or range, a
    // missing value or a value that is not a finite positive number.
    bool Notify(int32_t index, std::span<const float> values);

    double MinimumSpacing() const { return m_minimum; }
    std::size_t VertexCount() const { return m_nodes.size(); }
    std::size_t EdgeCount() const { return m_edges.size(); }

  private:
    bool NotifyVertex(std::size_t i, float value);
    bool NotifyEdge(std::size_t i, std::span<const float> values);

    ModelSpace::CModelDocImpl::InnerNodesConsumer& m_consumer;
    double m_minimum;
    std::vector<ModelOnlySpace::maNode*> m_nodes;
    std::vector<ModelOnlySpace::maEdge*> m_edges;
    std::vector<ModelOnlySpace::maNode*> m_markedNodes;
    std::vector<ModelOnlySpace::maEdge*> m_markedEdges;
    // The next index each cursor may take (cursors only move forward).
    std::size_t m_nextNode = 0;
    std::size_t m_nextEdge = 0;
};

}  // namespace MeshSpace
