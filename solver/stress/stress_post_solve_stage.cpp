/*
 * Turns the solved nodal displacements into strains at the nodes and writes both out as
 * single-precision values. Mesh topology and label data first decide which blocks are active and
 * which edges separate two fields. Each active block then contributes least-squares sums over the
 * mesh neighbours of its nodes, and the sums of boundary nodes are kept per vertex tip or per edge
 * node until the blocks have been read. The steps share one Impl and build on each other in the
 * order ReadMesh, LoadLabelData, ResolveLabels, ReadLayer, WriteLayer. Input and model data are
 * read strictly forwards, so the activity flags must be final before ReadLayer starts.
 */
#include "solver/stress/stress_post_solve_stage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/labels_stress.h"
#include "model/area_mesh_reader.h"
#include "model/model_topology.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"
#include "problem/stage_services.h"
#include "solver/field_fit.h"
#include "solver/sector_fit.h"

namespace SolverSpaceStress {

using ModelSpace::ModelTopology;
using SolverSpace::AddNeighbour;
using SolverSpace::RelativelyEqual;

// Solves the 2 by 2 normal equations of the least-squares gradient for u and v and keeps the
// symmetric part. The matrix comes from u alone, so both sums must be gathered over the same
// neighbours, as FitArea does. The singular case returns early because d would be a zero or
// useless divisor.
StrainTriple SolveStrain(const StrainSums& sums) {
    const SolverSpace::GradientSums& u = sums.u;
    const SolverSpace::GradientSums& v = sums.v;
    if (SolverSpace::IsSingularFit(u)) return {};
    const double d = u.syy * u.sxx - u.sxy * u.sxy;
    StrainTriple e;
    e.xx = (u.syy * u.sxv - u.sxy * u.syv) / d;
    e.yy = (u.sxx * v.syv - u.sxy * v.sxv) / d;
    // Half of du/dy + dv/dx, that is the tensor shear and not the engineering angle. With sxx =
    // syy = 1, sxy = 0, u.syv = 0.004 and v.sxv = 0.002, d is 1 and e.xy is 0.003.
    e.xy = (u.syy * v.sxv + u.sxx * u.syv - u.sxy * (u.sxv + v.syv)) / (2.0 * d);
    return e;
}

namespace {

// True for a formula, even one that would evaluate to zero, or for a non-zero constant; the
// formula is not evaluated here.
bool ItemVaries(const DataItemSingle<float>& item) {
    return item.HasFormula() || item.PlainValue() != 0.0f;
}

// Whether the edge label carries a condition: a prescribed component or a
// surface load.
bool HasCondition(const SAEdgeBody& edge) {
    // A prescribed component counts even when its value is zero, while pressure and the two force
    // components count only when ItemVaries accepts them.
    return edge.fixedX || edge.fixedY || ItemVaries(edge.pressure) ||
           ItemVaries(edge.force.SubItem(0)) || ItemVaries(edge.force.SubItem(1));
}

bool HasThermalStrain(const StressAreaBody& body) { return body.thermalStrain.IsNonZeroIn(0); }

// Formulas are compared as text, so "2*x" and "x*2" count as different, and a formula never equals
// a constant even if their values agree.
bool SameItem(const DataItemSingleRW<float>& a, const DataItemSingleRW<float>& b) {
    return a.HasFormula() == b.HasFormula() &&
           (a.HasFormula() ? a.FormulaText() == b.FormulaText()
                           : RelativelyEqual(a.PlainValue(), b.PlainValue()));
}

// Whether two block labels' materials count as one.
bool SameMaterial(const StressAreaBody& a, const StressAreaBody& b) {
    // Moduli are stored per axis, so equal numbers in different frames do not describe the same
    // material.
    if (a.frame != b.frame) return false;
    const ElasticityData& x = a.elasticity;
    const ElasticityData& y = b.elasticity;
    // ex has its own tolerance of 0.1 % of the larger magnitude: 210000 and 210200 pass (200
    // against 210.2), 210000 and 210300 do not (300 against 210.3). Two zeros pass, since the
    // comparison is strict.
    if (std::fabs(static_cast<double>(x.ex) - y.ex) >
        0.001 *
            std::max(std::fabs(static_cast<double>(x.ex)), std::fabs(static_cast<double>(y.ex))))
        return false;
    const float xs[6] = {x.ey, x.ez, x.nux, x.nuy, x.nuz, x.g};
    const float ys[6] = {y.ey, y.ez, y.nux, y.nuy, y.nuz, y.g};
    for (int i = 0; i < 6; ++i)
        if (!RelativelyEqual(xs[i], ys[i])) return false;
    // Expansion data matters as soon as one side has thermal strain. When neither has, differing
    // expansion coefficients are ignored and the materials can still match.
    if (HasThermalStrain(a) || HasThermalStrain(b)) {
        for (int i = 0; i < 3; ++i)
            if (!RelativelyEqual(a.thermalStrain.Expansion()[static_cast<std::size_t>(i)],
                                 b.thermalStrain.Expansion()[static_cast<std::size_t>(i)]))
                return false;
        if (!SameItem(a.thermalStrain.SubItem(0), b.thermalStrain.SubItem(0))) return false;
    }
    return true;
}

}  // namespace

// Working state of the stage. A tip is one end of an edge: edge e owns tips 2e and 2e + 1, so tip
// / 2 gives the edge and tip % 2 the end, which also selects the side in EdgeNode::strain.
struct StressPostSolveStage::Impl {
    struct Label {
        std::string name;
        std::optional<StressAreaBody> area;
        std::optional<SAEdgeBody> edge;
        std::optional<SANodeBody> vertex;
    };
    struct Vertex {
        double u = 0.0, v = 0.0;
        bool active = false;
        // Controls the output layout: when set, WriteLayer writes several strain triples for the
        // vertex instead of one.
        bool severalSectors = false;
        // Passed to the sector fit; like severalSectors, but counted over true interfaces, so a
        // mere label change does not set it.
        bool interface = false;
        int32_t ring = -1;  // the first tip of its ring whose area is active
    };
    struct EdgeNode {
        float x = 0.0f, y = 0.0f;
        double u = 0.0, v = 0.0;
        // One strain per side of the edge. On a true interface each side is solved from its own
        // block; elsewhere both entries get the same value from the pooled sums below.
        StrainTriple strain[2];
        StrainSums sums;
    };
    struct Edge {
        bool active = false;
        // Controls the file layout: two strain triples per inner node instead of one. It can be
        // set while trueInterface is not, and then the two triples are equal.
        bool twoSided = false;
        // Controls the fit: the sums of the two sides are kept apart. ResolveLabels sets it only
        // on an edge that is also twoSided.
        bool trueInterface = false;
        std::vector<EdgeNode> inner;
    };
    struct InteriorNode {
        float x = 0.0f, y = 0.0f;
        double u = 0.0, v = 0.0;
        StrainTriple strain;
    };
    struct Area {
        bool active = false;
        std::vector<InteriorNode> interior;
    };
    // A boundary node of the block being fitted.
    struct Slot {
        int32_t tip = -1;   // a vertex: the loop tip leaving it
        int32_t edge = -1;  // an inner node: its edge and index
        int32_t index = 0;
        int side = 0;
    };

    ModelTopology topology;
    std::string path;
    std::vector<Label> labels;
    std::vector<Vertex> vertices;
    std::vector<Edge> edges;
    std::vector<Area> areas;
    // Indexed by tip, not by vertex, because each block meeting at a vertex leaves its own sums
    // there; RecoverNodeStrains combines them into tipStrain.
    std::vector<StrainSums> tipSums;
    std::vector<StrainTriple> tipStrain;
    ModelSpace::AreaMeshReader reader;
    // Scratch lists refilled by FitArea for each block. Slots cover the boundary nodes only;
    // points, us and vs run parallel over boundary nodes and then interior nodes, matching the
    // mesh's node numbering.
    std::vector<Slot> slots;
    std::vector<FloatPoint> points;
    std::vector<double> us, vs;

    // Null when the block has no label or its label was not loaded as a block label. Active blocks
    // have a body, because ResolveLabels requires one.
    const StressAreaBody* AreaBody(int32_t area) const {
        const int32_t label = topology.Areas()[static_cast<std::size_t>(area)].label;
        if (label < 0) return nullptr;
        const Label& l = labels[static_cast<std::size_t>(label)];
        return l.area ? &*l.area : nullptr;
    }
    // Accepts a negative index, so the side of an edge without a block counts as inactive.
    bool AreaActive(int32_t area) const {
        return area >= 0 && areas[static_cast<std::size_t>(area)].active;
    }
    // Steps to the next tip around the same vertex. Following it from any tip of a ring comes back
    // to that tip, which the ring walks rely on to end.
    int32_t NextTip(int32_t tip) const {
        return topology.Edges()[static_cast<std::size_t>(tip / 2)].next[tip % 2];
    }
    int32_t TipArea(int32_t tip) const { return topology.TipArea()[static_cast<std::size_t>(tip)]; }
    const Edge& EdgeOf(int32_t tip) const { return edges[static_cast<std::size_t>(tip / 2)]; }
    void FitArea(std::size_t a, SolverSpace::StageReader& input, SolverSpace::StageReader& model);
    void RecoverNodeStrains();
};

StressPostSolveStage::StressPostSolveStage(CProblemDoc& problem, SolveDialog* progress)
    : PostSolveStage(problem, progress), m_impl(std::make_unique<Impl>()) {}

// Defined here because the unique_ptr needs the complete Impl type to delete it.
StressPostSolveStage::~StressPostSolveStage() = default;

// Sizes the per-vertex, per-edge, per-block and per-tip arrays from the topology and resets them,
// so later steps can index them directly by model index.
void StressPostSolveStage::ReadMesh(CFile& modelFile) {
    Impl& m = *m_impl;
    m.path = modelFile.GetFilePath();
    m.topology.Read(modelFile, m.path);
    m_nNodes = m.topology.VertexCount();
    m_nEdges = m.topology.EdgeCount();
    m_nAreas = m.topology.AreaCount();
    m_nLabels = m.topology.LabelCount();
    m.vertices.assign(static_cast<std::size_t>(m_nNodes), Impl::Vertex{});
    m.edges.assign(static_cast<std::size_t>(m_nEdges), Impl::Edge{});
    m.areas.assign(static_cast<std::size_t>(m_nAreas), Impl::Area{});
    m.tipSums.assign(static_cast<std::size_t>(m.topology.TipCount()), StrainSums{});
    m.tipStrain.assign(static_cast<std::size_t>(m.topology.TipCount()), StrainTriple{});
}

void StressPostSolveStage::LoadLabelData() {
    Impl& m = *m_impl;
    CProblemDoc& problem = *m_pProblem;
    m.labels.assign(m.topology.Labels().size(), Impl::Label{});
    m_nAreaLabels = m_nEdgeLabels = m_nVertexLabels = 0;
    for (std::size_t i = 0; i < m.labels.size(); ++i) {
        const ModelTopology::Label& record = m.topology.Labels()[i];
        Impl::Label& label = m.labels[i];
        label.name = record.name;
        // Searches the first data document before the second, so the first wins when both hold the
        // label. A label found in neither ends the stage with an exception naming it.
        const auto find = [&](int list) -> const DataEditor::Item& {
            for (CDataDoc* doc : {problem.GetDataDoc1(), problem.GetDataDoc2()}) {
                if (doc == nullptr) continue;
                if (const DataEditor::Item* item = doc->FindLabel(label.name, list)) return *item;
            }
            throw StageTextException(
                MissingLabelText(list, label.name, {problem.GetDataDoc1(), problem.GetDataDoc2()}));
        };
        // The usage bits are tested independently: one record may serve as block, edge and vertex
        // label at once, each decoded from its own list and counted separately.
        if (record.usage & ModelSpace::ModelFile::kLabelArea) {
            label.area.emplace();
            label.area->Decode(find(CDataDoc::kAreaList));
            ++m_nAreaLabels;
        }
        if (record.usage & ModelSpace::ModelFile::kLabelEdge) {
            label.edge.emplace();
            label.edge->Decode(find(CDataDoc::kEdgeList));
            ++m_nEdgeLabels;
        }
        if (record.usage & ModelSpace::ModelFile::kLabelNode) {
            label.vertex.emplace();
            label.vertex->Decode(find(CDataDoc::kVertexList));
            ++m_nVertexLabels;
        }
    }
}

void StressPostSolveStage::ResolveLabels() {
    Impl& m = *m_impl;
    const ModelTopology& t = m.topology;
    // Blocks come first, since the edge flags below are derived from their activity, and the
    // vertex flags in turn from the edges.
    for (std::size_t a = 0; a < m.areas.size(); ++a) {
        const StressAreaBody* body = m.AreaBody(static_cast<int32_t>(a));
        const ModelTopology::Area& record = t.Areas()[a];
        // Besides elastic constants, a block needs a mesh and a boundary loop, as FitArea walks
        // both. This flag also decides how many displacement pairs are read from the input, so
        // changing the condition shifts the values of later nodes.
        m.areas[a].active = body != nullptr && body->elasticity.IsDefined() && record.Meshed() &&
                            record.meshEdgeCount != 0 && record.firstTip != ModelTopology::kNone;
    }
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
        Impl::Edge& edge = m.edges[e];
        const int32_t a0 = t.TipArea()[2 * e], a1 = t.TipArea()[2 * e + 1];
        edge.active = m.AreaActive(a0) || m.AreaActive(a1);
        if (!edge.active) continue;
        m.vertices[static_cast<std::size_t>(t.TipVertex()[2 * e])].active = true;
        m.vertices[static_cast<std::size_t>(t.TipVertex()[2 * e + 1])].active = true;
        // An edge with a single active side stays one-sided whatever its label says, as there is
        // only one field to report.
        if (!m.AreaActive(a0) || !m.AreaActive(a1)) continue;
        const int32_t label = t.Edges()[e].label;
        const SAEdgeBody* edgeBody = nullptr;
        if (label >= 0 && m.labels[static_cast<std::size_t>(label)].edge)
            edgeBody = &*m.labels[static_cast<std::size_t>(label)].edge;
        const int32_t l0 = t.Areas()[static_cast<std::size_t>(a0)].label;
        const int32_t l1 = t.Areas()[static_cast<std::size_t>(a1)].label;
        const bool differentRecords = l0 != l1;
        // A labelled edge, or one between blocks with different label records, is stored two-sided
        // even if nothing makes the strain jump. For example, two labels with equal materials and
        // no edge condition give twoSided true and trueInterface false.
        edge.twoSided = edgeBody != nullptr || differentRecords;
        if (!edge.twoSided) continue;
        // Strains may jump where the edge carries a condition or the material changes. AreaBody
        // cannot be null here, since both blocks are active.
        edge.trueInterface = (edgeBody != nullptr && HasCondition(*edgeBody)) ||
                             (differentRecords && !SameMaterial(*m.AreaBody(a0), *m.AreaBody(a1)));
    }
    for (std::size_t v = 0; v < m.vertices.size(); ++v) {
        Impl::Vertex& vertex = m.vertices[v];
        if (!vertex.active) continue;
        const int32_t first = t.Vertices()[v].ring;
        int twoSided = 0, interfaces = 0;
        bool inactive = false;
        int32_t tip = first;
        // One full turn around the vertex, counting the separating edges and noting whether some
        // part of the ring is inactive.
        do {
            if (vertex.ring < 0 && m.AreaActive(m.TipArea(tip))) vertex.ring = tip;
            if (!m.AreaActive(m.TipArea(tip))) inactive = true;
            if (m.EdgeOf(tip).twoSided) ++twoSided;
            if (m.EdgeOf(tip).trueInterface) ++interfaces;
            tip = m.NextTip(tip);
        } while (tip != first);
        // A vertex whose edges are all active can still have no active area
        // in its ring only when the file's loops disagree with its rings;
        // the ring's first tip then serves.
        if (vertex.ring < 0) vertex.ring = first;
        // Inactive regions add 1 in total, however many there are. A single two-sided edge in an
        // otherwise active ring gives 1, as the material still connects around its end; two such
        // edges, or one plus an inactive region, give 2 and so several sectors.
        vertex.severalSectors = twoSided + (inactive ? 1 : 0) > 1;
        vertex.interface = interfaces + (inactive ? 1 : 0) > 1;
    }
}

// Nothing to drop: ReadLayer skips the coordinates of inactive edges and leaves their node lists
// empty.
void StressPostSolveStage::DropInactiveEdgeData() {}

// Reads one active block's mesh and interior displacements, then forms the neighbour sums of its
// nodes. Must be called in model order after the vertex and edge displacements are in place,
// because both readers only move forwards and the boundary values are copied from those nodes.
void StressPostSolveStage::Impl::FitArea(std::size_t a, SolverSpace::StageReader& input,
                                         SolverSpace::StageReader& model) {
    const ModelTopology::Area& record = topology.Areas()[a];
    const ModelSpace::AreaMeshCounts counts{record.meshEdgeCount, record.interiorCount,
                                            record.boundaryCount};
    const std::size_t size = counts.Bytes();
    std::uint8_t* const bytes = reader.Buffer(size);
    if (size != 0) model.Read(bytes, size);
    reader.Decode(bytes, size, counts, path, static_cast<int64_t>(a));

    // The boundary nodes in loop order.
    const int32_t boundary = reader.BoundaryCount();
    slots.clear();
    points.clear();
    us.clear();
    vs.clear();
    int32_t tip = record.firstTip;
    // The step limit ends the walk on a loop that never returns to its first tip; the check after
    // it then refuses the file.
    for (int64_t steps = 0; steps <= topology.TipCount(); ++steps) {
        const auto e = static_cast<std::size_t>(tip / 2);
        const int32_t v = topology.TipVertex()[static_cast<std::size_t>(tip)];
        const Vertex& vertex = vertices[static_cast<std::size_t>(v)];
        const ModelTopology::Vertex& at = topology.Vertices()[static_cast<std::size_t>(v)];
        slots.push_back(Slot{tip, -1, 0, tip % 2});
        points.push_back(FloatPoint{at.x, at.y});
        us.push_back(vertex.u);
        vs.push_back(vertex.v);
        const auto n = static_cast<int32_t>(edges[e].inner.size());
        for (int32_t i = 0; i < n; ++i) {
            // Inner nodes are stored from the edge's first end to its second, so a loop leaving
            // from the second end takes them backwards: with n = 3 and an odd tip the order is 2,
            // 1, 0.
            const int32_t index = tip % 2 == 0 ? i : n - 1 - i;
            const EdgeNode& node = edges[e].inner[static_cast<std::size_t>(index)];
            slots.push_back(Slot{-1, static_cast<int32_t>(e), index, tip % 2});
            points.push_back(FloatPoint{node.x, node.y});
            us.push_back(node.u);
            vs.push_back(node.v);
        }
        tip = topology.LoopNext(tip);
        if (tip == record.firstTip) break;
    }
    // Mesh node k is matched to slot k purely by position, so a differing count would attach sums
    // to the wrong nodes. A block with three edges of two inner nodes each must give 3 + 6 = 9.
    if (static_cast<int32_t>(slots.size()) != boundary || tip != record.firstTip) {
        ThrowBadIndex(path, "area record " + std::to_string(a) + " boundary loop holds " +
                                std::to_string(slots.size()) + " nodes where its mesh has " +
                                std::to_string(boundary));
    }
    Area& area = areas[a];
    area.interior.resize(static_cast<std::size_t>(reader.InteriorCount()));
    for (int32_t j = 0; j < reader.InteriorCount(); ++j) {
        InteriorNode& node = area.interior[static_cast<std::size_t>(j)];
        node.x = reader.Interior(j).x;
        node.y = reader.Interior(j).y;
        node.u = input.ReadF64();
        node.v = input.ReadF64();
        points.push_back(FloatPoint{node.x, node.y});
        us.push_back(node.u);
        vs.push_back(node.v);
    }

    // Each node's sums over its mesh neighbours.
    const auto sumsOf = [&](int32_t k) {
        StrainSums sums;
        const int32_t first = reader.FirstTip(k);
        if (first == ModelSpace::AreaMeshReader::kNone) return sums;
        const auto uk = static_cast<std::size_t>(k);
        int32_t t = first;
        for (int32_t steps = 0; steps < reader.TipCount(); ++steps) {
            const auto far = static_cast<std::size_t>(reader.Far(t));
            AddNeighbour(sums.u, points[uk], us[uk], points[far], us[far]);
            AddNeighbour(sums.v, points[uk], vs[uk], points[far], vs[far]);
            t = reader.Next(t);
            if (t == first) break;
        }
        return sums;
    };
    for (int32_t k = 0; k < boundary; ++k) {
        const Slot& slot = slots[static_cast<std::size_t>(k)];
        const StrainSums sums = sumsOf(k);
        // Stored by assignment, not added: the sums of different blocks at a vertex stay apart
        // until the whole ring is known.
        if (slot.tip >= 0) {
            tipSums[static_cast<std::size_t>(slot.tip)] = sums;
            continue;
        }
        Edge& edge = edges[static_cast<std::size_t>(slot.edge)];
        EdgeNode& node = edge.inner[static_cast<std::size_t>(slot.index)];
        // A true interface is solved at once for this block's side. Otherwise the sums are added
        // up, so an edge between two active blocks is fitted over the neighbours from both.
        if (edge.trueInterface)
            node.strain[slot.side] = SolveStrain(sums);
        else
            node.sums.Add(sums);
    }
    // Interior nodes belong to this block alone, so their strain can be solved immediately.
    for (int32_t j = 0; j < reader.InteriorCount(); ++j)
        area.interior[static_cast<std::size_t>(j)].strain = SolveStrain(sumsOf(boundary + j));
}

// Reads displacements from the input and geometry from the model in the order vertices, edges,
// blocks. Values are present in the input for active items only, whereas the model holds records
// for inactive ones too, which must be skipped to stay aligned. Output is left to WriteLayer.
void StressPostSolveStage::ReadLayer(SolverSpace::StageReader& input,
                                     SolverSpace::StageReader& model,
                                     SolverSpace::StageWriter& /*output*/) {
    Impl& m = *m_impl;
    for (Impl::Vertex& vertex : m.vertices) {
        if (!vertex.active) continue;
        vertex.u = input.ReadF64();
        vertex.v = input.ReadF64();
    }
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
        Impl::Edge& edge = m.edges[e];
        const int count = m.topology.Edges()[e].InnerCount();
        if (!edge.active) {
            // Two 4-byte coordinates per inner node: an edge with 5 of them skips 40 bytes.
            model.Skip(8ull * static_cast<std::uint64_t>(count));
            continue;
        }
        edge.inner.assign(static_cast<std::size_t>(count), Impl::EdgeNode{});
        // The model stores the coordinates of the whole edge together, and the input does the same
        // for its displacements, hence two passes over the nodes.
        for (Impl::EdgeNode& node : edge.inner) {
            node.x = model.ReadF32();
            node.y = model.ReadF32();
        }
        for (Impl::EdgeNode& node : edge.inner) {
            node.u = input.ReadF64();
            node.v = input.ReadF64();
        }
    }
    for (std::size_t a = 0; a < m.areas.size(); ++a) {
        if (m.areas[a].active) {
            m.FitArea(a, input, model);
        } else {
            const ModelTopology::Area& record = m.topology.Areas()[a];
            model.Skip(ModelSpace::AreaMeshCounts{record.meshEdgeCount, record.interiorCount,
                                                  record.boundaryCount}
                           .Bytes());
        }
        CheckCancel();
        ShowProgress(static_cast<std::int64_t>(a) + 1, static_cast<std::int64_t>(m.areas.size()));
    }
    // Has to wait for the last block, since a vertex or edge node may still receive sums from any
    // block beside it.
    m.RecoverNodeStrains();
}

// Turns the gathered sums into strains: vertices by a sector fit around their ring, edge nodes by
// solving the pooled sums. VertexTips gives the generic fit access to the tips without exposing
// Impl's layout.
void StressPostSolveStage::Impl::RecoverNodeStrains() {
    // The tips of a vertex as the sector fit reads them.
    struct VertexTips {
        Impl& m;

        int32_t Next(int32_t t) const { return m.NextTip(t); }
        bool Active(int32_t t) const { return m.AreaActive(m.TipArea(t)); }
        bool TrueInterface(int32_t t) const { return m.EdgeOf(t).trueInterface; }
        const StrainSums& Sums(int32_t t) const { return m.tipSums[static_cast<std::size_t>(t)]; }
        StrainTriple Solve(const StrainSums& sums) const { return SolveStrain(sums); }
        void SetField(int32_t t, const StrainTriple& strain) const {
            m.tipStrain[static_cast<std::size_t>(t)] = strain;
        }
    };
    VertexTips tips{*this};
    SolverSpace::SectorScratch<int32_t> scratch;
    for (const Vertex& vertex : vertices) {
        if (!vertex.active) continue;
        SolverSpace::FitRingSectors(vertex.ring, vertex.interface, tips, scratch);
    }
    for (Edge& edge : edges) {
        // True interfaces already hold one strain per side from FitArea and their pooled sums are
        // empty, so solving them here would overwrite good values.
        if (!edge.active || edge.trueInterface) continue;
        for (EdgeNode& node : edge.inner) node.strain[0] = node.strain[1] = SolveStrain(node.sums);
    }
}

// Writes active vertices, then the inner nodes of active edges, then the interior nodes of active
// blocks, the same order in which the displacements were read.
void StressPostSolveStage::WriteLayer(SolverSpace::StageWriter& output) {
    Impl& m = *m_impl;
    const auto strain = [&output](const StrainTriple& e) {
        output.WriteF32(static_cast<float>(e.xx));
        output.WriteF32(static_cast<float>(e.yy));
        output.WriteF32(static_cast<float>(e.xy));
    };
    for (const Impl::Vertex& vertex : m.vertices) {
        if (!vertex.active) continue;
        output.WriteF32(static_cast<float>(vertex.u));
        output.WriteF32(static_cast<float>(vertex.v));
        // Without several sectors the strain at the first active tip stands for the whole vertex.
        // Otherwise the search for a two-sided edge below is sure to end: an inactive region
        // contributes only 1 to a count that exceeded 1, so at least one such edge exists.
        if (!vertex.severalSectors) {
            strain(m.tipStrain[static_cast<std::size_t>(vertex.ring)]);
            continue;
        }
        // From the first tip on a two-sided edge around the ring: every tip
        // on a two-sided edge, and the first tip facing an inactive region.
        int32_t start = vertex.ring;
        while (!m.EdgeOf(start).twoSided) start = m.NextTip(start);
        bool wroteOutside = false;
        int32_t tip = start;
        // The step comes before the write, so the starting tip is written last. The number of
        // triples equals the count behind severalSectors: two two-sided edges plus an inactive
        // region give three, with wroteOutside keeping further inactive tips out.
        do {
            tip = m.NextTip(tip);
            if (m.EdgeOf(tip).twoSided) {
                strain(m.tipStrain[static_cast<std::size_t>(tip)]);
            } else if (!m.AreaActive(m.TipArea(tip)) && !wroteOutside) {
                strain(m.tipStrain[static_cast<std::size_t>(tip)]);
                wroteOutside = true;
            }
        } while (tip != start);
    }
    for (const Impl::Edge& edge : m.edges) {
        if (!edge.active) continue;
        for (const Impl::EdgeNode& node : edge.inner) {
            output.WriteF32(static_cast<float>(node.u));
            output.WriteF32(static_cast<float>(node.v));
            strain(node.strain[0]);
            // A node on a two-sided edge takes 8 floats (u, v and two triples), others 5. A
            // one-sided edge can use entry 0 whichever side its block lies on, because both
            // entries were set equal.
            if (edge.twoSided) strain(node.strain[1]);
        }
    }
    for (const Impl::Area& area : m.areas) {
        if (!area.active) continue;
        for (const Impl::InteriorNode& node : area.interior) {
            output.WriteF32(static_cast<float>(node.u));
            output.WriteF32(static_cast<float>(node.v));
            strain(node.strain);
        }
    }
}

// Returns 0 on success and -1 otherwise, folding any non-zero result of Run into -1. The stage is
// built inside the try block so that a failing constructor is reported through the problem's
// result too.
int RunStressPostSolveStage(CProblemDoc& problem, SolveDialog* progress) {
    try {
        StressPostSolveStage stage(problem, progress);
        return stage.Run() == 0 ? 0 : -1;
    } catch (const std::exception& e) {
        // Run reports its own failures; anything else still fails the stage
        // (the destructor has removed the files).
        problem.m_SolveResult.SetErrorText(e.what());
        return -1;
    }
}

}  // namespace SolverSpaceStress
