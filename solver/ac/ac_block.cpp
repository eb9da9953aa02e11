/*
 * Carries one model area of the AC solve from its stored mesh to a factored interior. The boundary
 * is copied into shared workspace records, LinkMesh joins mesh nodes and coupling items into
 * circular rings, and Assemble puts element terms into both. SplitCouplings then takes the rings
 * apart: couplings of boundary records that are not fixed become kept arrays, and those between
 * interior nodes go to FactorInterior, whose factor SubstituteInterior applies to a right-hand
 * side. Records, rings and kept couplings refer to one another by address, so neither the
 * workspace nor the interior array may move in between.
 */
#include "solver/ac/ac_block.h"

#include <cstdint>
#include <string>

#include "base/file_header.h"
#include "model/area_mesh_reader.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "solver/ac/ac_elimination.h"
#include "solver/solver.h"

namespace SolverSpaceEddy {

namespace {

// A workspace record of `node` with its fixed data and nothing collected.
void LoadRecord(EdgeNode& record, const NodePart& node) {
    record = EdgeNode{};
    record.x = node.x;
    record.y = node.y;
    record.work = node.work;
    record.fixed = node.fixed;
}

// What a record collected, added to the node part it stands for.
void AddCollected(SkeletonNode& node, const EdgeNode& record) {
    node.diagonal += record.diagonal;
    node.secondDiagonal += record.secondDiagonal;
    node.rightSide += record.rightSide;
}

void AddCouplings(Complex& matrix, Complex& preconditioner, const EdgeNode& record) {
    matrix += record.matrixNext;
    preconditioner += record.preconditionerNext;
}

}  // namespace

SolverBlock::SolverBlock() {
    m_active.MakeEmptyList();
    m_eliminated.MakeEmptyList();
}

std::size_t SolverBlock::BoundaryCount() const {
    std::size_t count = 0;
    // The far vertex of an edge is left out because the next loop entry brings it as its own first
    // vertex: three edges with 3 chain nodes each give 3 x 4 = 12.
    for (const LoopEntry& entry : loop) count += 1 + (entry.edge ? entry.edge->ChainCount() : 0);
    return count;
}

// Takes `workspace` for the block's boundary and fills its records in loop
// order through `load`: per loop entry the edge's first vertex in loop
// direction, then its chain nodes in loop order.
template <class Load>
void SolverBlock::LoadBoundary(EdgeNode* workspace, std::size_t capacity, Load load) {
    const std::size_t count = BoundaryCount();
    // Checked before the first write, so a workspace that is too small is left untouched; an empty
    // loop may come with a null workspace.
    if (count > capacity || (count > 0 && workspace == nullptr))
        ThrowBadIndex(std::string(), "AC block boundary of " + std::to_string(count) +
                                         " nodes exceeds the workspace of " +
                                         std::to_string(capacity));
    m_workspace = workspace;
    m_boundary = count;
    std::size_t k = 0;
    for (const LoopEntry& entry : loop) {
        SolverEdge& edge = *entry.edge;
        const VertexNode* first = entry.along ? edge.startVertex : edge.endVertex;
        if (first == nullptr)
            ThrowBadIndex(std::string(), "AC block loop names an edge without ends");
        load(workspace[k++], *first);
        const std::size_t n = edge.ChainCount();
        // Against the edge the nodes run backwards: with n = 3, i = 0, 1, 2 picks nodes 2, 1, 0.
        for (std::size_t i = 0; i < n; ++i)
            load(workspace[k++], edge.Node(entry.along ? i : n - 1 - i));
    }
}

void SolverBlock::LoadWorkspace(EdgeNode* workspace, std::size_t capacity) {
    LoadBoundary(workspace, capacity, LoadRecord);
}

void SolverBlock::LoadWorkingValues(EdgeNode* workspace, std::size_t capacity) {
    LoadBoundary(workspace, capacity, [](EdgeNode& record, const NodePart& node) {
        record.work = node.fixed != 0 ? Complex{} : node.work;
        record.fixed = node.fixed;
        record.product = Complex{};
    });
}

// Walks the loop in the order LoadBoundary used; k is the record of the entry's first vertex, and
// its n chain records follow. The sums are added, not assigned, since blocks sharing an edge each
// bring their part, so a second call for the same assembly would count it twice.
void SolverBlock::StoreWorkspace() {
    std::size_t k = 0;
    for (LoopEntry& entry : loop) {
        SolverEdge& edge = *entry.edge;
        const std::size_t n = edge.ChainCount();
        const EdgeNode& vertexRecord = m_workspace[k];
        VertexNode& vertex = *(entry.along ? edge.startVertex : edge.endVertex);
        if (vertex.fixed == 0) AddCollected(vertex, vertexRecord);
        entry.weight += vertexRecord.weight;
        if (entry.along) {
            // Along the edge a record's coupling matches the node's own: the vertex record couples
            // to the first chain node, or to the far vertex when there is none, which is what the
            // start coupling holds.
            AddCouplings(edge.startMatrix, edge.startPreconditioner, vertexRecord);
            for (std::size_t i = 0; i < n; ++i) {
                const EdgeNode& record = m_workspace[k + 1 + i];
                EdgeNode& node = edge.Node(i);
                AddCollected(node, record);
                node.weight += record.weight;
                AddCouplings(node.matrixNext, node.preconditionerNext, record);
            }
        } else {
            // Against the edge the record of node i (taken in reverse) couples
            // to node i - 1, whose own next-coupling holds that pair; the
            // last record couples to the start vertex (the edge's start
            // coupling), the vertex record to node n - 1.
            if (n == 0) {
                AddCouplings(edge.startMatrix, edge.startPreconditioner, vertexRecord);
            } else {
                // With n = 2 the records are end vertex, node 1, node 0. The first goes to node
                // 1's next-coupling, the second to node 0's, the third to the start coupling.
                EdgeNode& lastNode = edge.Node(n - 1);
                AddCouplings(lastNode.matrixNext, lastNode.preconditionerNext, vertexRecord);
            }
            for (std::size_t r = 0; r < n; ++r) {
                const std::size_t i = n - 1 - r;
                const EdgeNode& record = m_workspace[k + 1 + r];
                EdgeNode& node = edge.Node(i);
                AddCollected(node, record);
                node.otherWeight += record.weight;
                if (i == 0) {
                    AddCouplings(edge.startMatrix, edge.startPreconditioner, record);
                } else {
                    EdgeNode& previous = edge.Node(i - 1);
                    AddCouplings(previous.matrixNext, previous.preconditionerNext, record);
                }
            }
        }
        k += 1 + n;
    }
}

void SolverBlock::LinkMesh(const ModelSpace::AreaMeshReader& mesh) {
    if (static_cast<std::size_t>(mesh.BoundaryCount()) != m_boundary)
        ThrowBadIndex(std::string(), "AC block mesh has " + std::to_string(mesh.BoundaryCount()) +
                                         " boundary nodes, its loop " + std::to_string(m_boundary));
    m_couplings.Reset(false);
    m_items.clear();
    interior.assign(static_cast<std::size_t>(mesh.InteriorCount()), BlockNode{});
    const auto items = static_cast<std::size_t>(mesh.MeshEdgeCount());
    // Assemble and SplitCouplings take the first m_boundary items for boundary segments, so a mesh
    // with edges needs at least that many; one with none is let through.
    if (items > 0 && items < m_boundary)
        ThrowBadIndex(std::string(), "AC block mesh has fewer mesh edges than boundary nodes");
    m_items.reserve(items);
    // The items must all exist before linking, because a half's ring successor may belong to an
    // item further on.
    for (std::size_t i = 0; i < items; ++i) m_items.push_back(m_couplings.Allocate());

    const auto boundary = static_cast<int32_t>(m_boundary);
    const auto nodeOf = [&](int32_t node) -> NodePart* {
        return node < boundary ? static_cast<NodePart*>(&m_workspace[node])
                               : &interior[static_cast<std::size_t>(node - boundary)];
    };
    // The tip number encodes both item and half: tip 7 is half 1 of item 3.
    const auto halfOf = [&](int32_t tip) {
        return &m_items[static_cast<std::size_t>(tip) / 2]->half[tip & 1];
    };
    // Tip t lies in the ring of the node it leaves and names the node it
    // leads to: item i's first half is tip 2i, its second tip 2i + 1.
    for (std::size_t i = 0; i < items; ++i) {
        miEdge& item = *m_items[i];
        const auto t = static_cast<int32_t>(2 * i);
        for (int side = 0; side < 2; ++side) {
            item.half[side].side = static_cast<uint8_t>(side);
            item.half[side].next = halfOf(mesh.Next(t + side));
            item.half[side].node = nodeOf(mesh.Far(t + side));
        }
    }
    for (int32_t node = 0; node < mesh.NodeCount(); ++node) {
        NodePart& part = *nodeOf(node);
        const int32_t first = mesh.FirstTip(node);
        part.ring = first == ModelSpace::AreaMeshReader::kNone ? nullptr : halfOf(first);
        part.ringCount = 0;
        part.marks = 0;
        if (node >= boundary) {
            const auto& record = mesh.Interior(node - boundary);
            part.x = record.x;
            part.y = record.y;
        }
    }
}

void SolverBlock::ReadMesh(CFile& modelFile, const ModelSpace::AreaMeshCounts& counts,
                           ModelSpace::AreaMeshReader& reader, int64_t areaIndex) {
    ReadMeshRecords(modelFile, counts, reader, areaIndex);
    LinkMesh(reader);
}

void SolverBlock::ReadMeshRecords(CFile& modelFile, const ModelSpace::AreaMeshCounts& counts,
                                  ModelSpace::AreaMeshReader& reader, int64_t areaIndex) {
    const std::size_t size = counts.Bytes();
    std::uint8_t* const bytes = reader.Buffer(size);
    if (size != 0) ReadFileExact(modelFile, bytes, size);
    reader.Decode(bytes, size, counts, modelFile.GetFilePath(), areaIndex);
}

void SolverBlock::Assemble(const AcBlockTerms& terms) {
    const auto point = [](const NodePart& n) { return FloatPoint{n.x, n.y}; };
    const auto densityAt = [&terms](const NodePart& u, const NodePart& v) {
        if (!terms.sourceAt) return terms.sourceDensity;
        return terms.sourceAt((static_cast<double>(u.x) + v.x) / 2.0,
                              (static_cast<double>(u.y) + v.y) / 2.0);
    };
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        miEdge& item = *m_items[i];
        NodePart& first = *item.half[0].node;   // boundary segment: record k + 1
        NodePart& second = *item.half[1].node;  // boundary segment: record k
        // Half 1 leads to record i and so lies in the ring of record i + 1; its successor there
        // names the triangle's third corner. The modulo closes the chain: with 5 records, segment
        // 4 joins records 4 and 0.
        if (i < m_boundary) {
            const NodePart& t = *item.half[1].next->node;
            const AcEdgeShare share =
                TriangleEdgeShare(terms.cls, terms.material, point(first), point(second), point(t));
            ApplyBoundarySegment(share, densityAt(first, second), m_workspace[(i + 1) % m_boundary],
                                 m_workspace[i], terms.conductorWeights, terms.conductorArea);
        } else {
            // The two halves lie in the rings of opposite ends, so their successors name the
            // corners on either side of the edge. Both shares are summed first, so the item,
            // source and weights are applied once.
            const NodePart& t1 = *item.half[0].next->node;
            const NodePart& t2 = *item.half[1].next->node;
            AcEdgeShare share = TriangleEdgeShare(terms.cls, terms.material, point(first),
                                                  point(second), point(t1));
            share += TriangleEdgeShare(terms.cls, terms.material, point(first), point(second),
                                       point(t2));
            ApplyInteriorItem(share, densityAt(first, second), item, first, second,
                              terms.conductorWeights, terms.conductorArea);
        }
    }
}

// Must run after Assemble, which sets the values, and before StoreWorkspace, which carries the
// changed right-hand sides to the vertices and edges. A value of 2 to a node fixed at 3 takes 6
// from the neighbour's right-hand side.
void SolverBlock::ApplyFixedNeighbours() {
    for (std::size_t k = 0; k < m_boundary; ++k) {
        EdgeNode& record = m_workspace[k];
        if (record.fixed == 0 || record.ring == nullptr) continue;
        miHalfLink* const last = record.ring;
        miHalfLink* h = last;
        do {
            Complex& value = miEdge::Of(h)->value;
            h->node->rightSide -= value * record.work;
            // When the neighbour is a fixed record as well, its own turn finds 0 here and moves
            // nothing back.
            value = Complex{};
            h = h->next;
        } while (h != last);
    }
}

bool SolverBlock::IsInterior(const NodePart* node) const {
    if (interior.empty()) return false;
    const auto* p = static_cast<const BlockNode*>(node);
    return p >= interior.data() && p < interior.data() + interior.size();
}

// The boundary segments' items go first, so that neighbours along the chain do not turn into kept
// couplings. Once the boundary records have shed their rings, the interior rings hold interior
// couplings alone, which is what FactorInterior needs.
void SolverBlock::SplitCouplings() {
    // The boundary segments' values already stand in the records' chain
    // couplings.
    for (std::size_t i = 0; i < m_boundary && i < m_items.size(); ++i)
        FreeCoupling(m_couplings, m_items[i]);
    m_items.clear();
    // The kept couplings are counted first, so that each array is taken at
    // its size. A coupling between two boundary records is kept by the
    // record that comes first, whose walk below frees it.
    std::size_t interiorCount = 0, boundaryCount = 0;
    for (std::size_t k = 0; k < m_boundary; ++k) {
        const EdgeNode& record = m_workspace[k];
        if (record.fixed != 0 || record.ring == nullptr) continue;
        const miHalfLink* h = record.ring;
        do {
            const NodePart* const other = h->node;
            if (IsInterior(other))
                ++interiorCount;
            else if (other->fixed == 0 && static_cast<const EdgeNode*>(other) > &record)
                ++boundaryCount;
            h = h->next;
        } while (h != record.ring);
    }
    m_interiorBoundary.clear();
    m_boundaryBoundary.clear();
    m_interiorBoundary.reserve(interiorCount);
    m_boundaryBoundary.reserve(boundaryCount);
    for (std::size_t k = 0; k < m_boundary; ++k) {
        EdgeNode& record = m_workspace[k];
        // Each FreeCoupling has to take the item out of this ring and move record.ring on, or the
        // loop would not end. The item leaves the other node's ring too, so a later record does
        // not meet the pair again and no order test is needed here, unlike in the count.
        while (record.ring != nullptr) {
            miHalfLink* const h = record.ring;
            miEdge* const item = miEdge::Of(h);
            NodePart* const other = h->node;
            if (record.fixed == 0) {
                if (IsInterior(other))
                    m_interiorBoundary.push_back({&record, other, item->value});
                else if (other->fixed == 0)
                    m_boundaryBoundary.push_back(
                        {&record, static_cast<EdgeNode*>(other), item->value});
            }
            FreeCoupling(m_couplings, item);
        }
        record.ringCount = 0;
    }
    m_eliminated.MakeEmptyList();
    m_active.MakeEmptyList();
    NodePart* last = &m_active;
    for (BlockNode& node : interior) {
        node.marks &= static_cast<uint16_t>(~NodePart::kEliminationMarks);
        unsigned count = 0;
        if (node.ring != nullptr) {
            miHalfLink* h = node.ring;
            do {
                // The count has to fit ringCount: 65535 couplings pass, one more throws.
                if (++count > UINT16_MAX) SolverSpace::ThrowMessageId(kMsgTooManyCouplings);
                h = h->next;
            } while (h != node.ring);
        }
        node.ringCount = static_cast<uint16_t>(count);
        node.prev = last;
        last->next = &node;
        last = &node;
    }
    last->next = &m_active;
    m_active.prev = last;
}

void SolverBlock::FactorInterior() {
    // Factor targets are stored as 16-bit indices, so 65536 nodes, numbered 0 to 65535, are the
    // most a block can hold.
    if (interior.size() > std::size_t{UINT16_MAX} + 1)
        SolverSpace::ThrowMessageId(kMsgTooManyCouplings);
    MemPoolT<miEdge3> factor;
    EliminateByMinimumDegree(m_eliminated, m_active, m_couplings, factor);
    m_couplings.Reset(true);
    const auto count = static_cast<std::size_t>(factor.GetCount());
    m_factorValues.clear();
    m_factorTargets.clear();
    m_factorValues.reserve(count);
    m_factorTargets.reserve(count);
    // The pool holds the entries in the order of the elimination, pivot
    // after pivot, as the eliminated list runs.
    for (const miEdge3& entry : factor) {
        // Entries are turned from pointers into indices before the local pool goes away, and a
        // target outside the interior would give a meaningless index.
        if (!IsInterior(entry.node)) SolverSpace::ThrowMessageId(kMsgBrokenFactor);
        m_factorValues.push_back(entry.value);
        m_factorTargets.push_back(
            static_cast<uint16_t>(static_cast<const BlockNode*>(entry.node) - interior.data()));
    }
    // SubstituteInterior finds each pivot's entries by running sums of ringCount, so these must
    // add up to the entry count exactly.
    std::size_t listed = 0;
    for (const NodePart* p = m_eliminated.next; p != &m_eliminated; p = p->next)
        listed += p->ringCount;
    if (listed != count) SolverSpace::ThrowMessageId(kMsgBrokenFactor);
}

// Solves in place: work holds the right-hand side on entry and the solution on return. The factor
// is only read, so one factorization serves many calls.
void SolverBlock::SubstituteInterior() {
    // Forward: L z = b, then z *= D^-1.
    const Complex* const values = m_factorValues.data();
    const uint16_t* const targets = m_factorTargets.data();
    BlockNode* const nodes = interior.data();
    std::size_t at = 0;
    for (NodePart* p = m_eliminated.next; p != &m_eliminated; p = p->next) {
        const std::size_t n = p->ringCount;
        const Complex w = p->work;
        const std::size_t end = at + n;
        // A zero adds nothing to later nodes and stays zero after the scaling, so its entries are
        // skipped; the cursor must still pass them.
        if (w == Complex{}) {
            at = end;
            continue;
        }
        for (; at < end; ++at) nodes[targets[at]].work -= values[at] * w;
        p->work = w * p->diagonal;
    }
    // Backward: L^T x = z, each pivot's entries from its last.
    for (NodePart* p = m_eliminated.prev; p != &m_eliminated; p = p->prev) {
        const std::size_t n = p->ringCount;
        Complex w = p->work;
        // The cursor starts where the forward pass ended, at the entry count. With ring counts 2,
        // 1, 0 it is 3: the last pivot reads nothing, the second reads entry 2, the first entries
        // 1 and 0.
        const std::size_t first = at - n;
        while (at > first) {
            --at;
            w -= nodes[targets[at]].work * values[at];
        }
        p->work = w;
    }
}

}  // namespace SolverSpaceEddy
