/*
 * Applies a stream of estimated spacings to the model, making vertices finer and dividing edges
 * anew. The constructor lists the records by position, and Notify checks each index against two
 * forward-only cursors before handing it to the vertex or edge step. The vertex step leaves marks
 * that the edge step reads at both tips, which is why vertices must come first. The destructor
 * removes those marks again.
 */
#include "mesh/refine_spacing.h"

#include <algorithm>
#include <cmath>

#include "model/model_records.h"
#include "model/undo.h"

namespace MeshSpace {

using ModelOnlySpace::maEdge;
using ModelOnlySpace::maNode;

namespace {

bool UsableSpacing(float value) { return std::isfinite(value) && value > 0.0f; }

}  // namespace

RefineSpacingPass::RefineSpacingPass(ModelSpace::CModelDocImpl& doc,
                                     ModelSpace::CModelDocImpl::InnerNodesConsumer& consumer)
    : m_consumer(consumer), m_minimum(consumer.pickDistance) {
    // The lists hold plain pointers, so the document's nodes and edges must stay in place while
    // the pass lives.
    m_nodes.reserve(static_cast<std::size_t>(doc.nodes.GetCount()));
    for (maNode& node : doc.nodes) m_nodes.push_back(&node);
    m_edges.reserve(static_cast<std::size_t>(doc.edges.GetCount()));
    for (maEdge& edge : doc.edges) m_edges.push_back(&edge);
}

RefineSpacingPass::~RefineSpacingPass() {
    constexpr uint16_t kClear = static_cast<uint16_t>(~ModelOnlySpace::FlagMark);
    for (maNode* node : m_markedNodes) node->flags &= kClear;
    for (maEdge* edge : m_markedEdges) edge->flags &= kClear;
}

bool RefineSpacingPass::Notify(int32_t index, std::span<const float> values) {
    if (index < 0) {
        // Widened to 64 bits so that negating the lowest int32_t cannot overflow; -1 gives 0 and
        // -3 gives 2.
        const std::size_t i = static_cast<std::size_t>(-(static_cast<int64_t>(index) + 1));
        // Vertices come before every edge and in increasing order.
        if (m_nextEdge != 0 || i < m_nextNode || i >= m_nodes.size()) return false;
        if (values.empty() || !UsableSpacing(values[0])) return false;
        m_nextNode = i + 1;
        return NotifyVertex(i, values[0]);
    }
    const std::size_t i = static_cast<std::size_t>(index);
    if (i < m_nextEdge || i >= m_edges.size()) return false;
    m_nextEdge = i + 1;
    return NotifyEdge(i, values);
}

bool RefineSpacingPass::NotifyVertex(std::size_t i, float value) {
    maNode* node = m_nodes[i];
    // With a minimum of 0.05, a value of 0.01 gives c = 0.05: a spacing of 0.2 drops to 0.05,
    // while one of 0.03 stays.
    const float c = static_cast<float>(std::max(m_minimum, static_cast<double>(value)));
    const float s = node->spacing;
    if (!(s > c || s == 0.0f)) return true;
    using namespace ModelOnlySpace;
    ::SaveNodeState(node);
    if (!node->HasFlag(FlagFixedNode)) {
        ++m_consumer.count;
        node->flags |= FlagFixedNode;
    }
    // Only marks set here are listed, so the destructor leaves a mark that was already present.
    if (!node->HasFlag(FlagMark)) m_markedNodes.push_back(node);
    node->flags |= FlagMark;
    node->spacing = c;
    // A given spacing: the automatic spacing calculation keeps it.
    if (!node->HasFlag(FlagMesh)) node->flags |= FlagUserSpacing;
    return true;
}

bool RefineSpacingPass::NotifyEdge(std::size_t i, std::span<const float> values) {
    using namespace ModelOnlySpace;
    maEdge* edge = m_edges[i];
    const std::size_t inner = edge->meshNodes.size();
    if (values.size() < inner) return false;
    // All values are checked before the first change, so a refusal leaves the edge as it was.
    for (std::size_t k = 0; k < inner; ++k)
        if (!UsableSpacing(values[k])) return false;
    bool finer = false;
    for (std::size_t k = 0; k < inner; ++k) {
        const float c = static_cast<float>(std::max(m_minimum, static_cast<double>(values[k])));
        const float s = edge->meshNodes[k].spacing;
        if (s > c || s == 0.0f) finer = true;
    }
    const auto marked = [](const maNode* n) { return n != nullptr && n->HasFlag(FlagMark); };
    if (!finer && !marked(edge->tips[0].node) && !marked(edge->tips[1].node)) return true;
    ::SaveEdgeState(edge);
    if (!edge->HasFlag(FlagMark)) m_markedEdges.push_back(edge);
    edge->flags |= FlagMark;
    // The old inner nodes leave the count before they are dropped; going from 3 to 7 adds 4
    // overall.
    m_consumer.count -= static_cast<int32_t>(inner);
    edge->DropMeshNodes();
    edge->UpdateSegmentCount();
    m_consumer.count += static_cast<int32_t>(edge->meshNodes.size());
    return true;
}

}  // namespace MeshSpace
