/*
 * Reads a solved AC layer of complex node values and writes a layer that holds the same values
 * together with gradients fitted from neighbouring nodes. The passes share the arrays in Impl:
 * ReadMesh sizes them, LoadLabelData decodes the labels into tables, ResolveLabels marks areas,
 * edges and vertices, ReadLayer reads values and fits area by area, and WriteLayer puts out the
 * result. Every pass relies on flags or sums left by the ones before it, so their order is fixed.
 * Fits in one area are independent of other areas except along shared edges and at vertices, whose
 * sums are gathered first and solved after the last area. Large meshes have their areas fitted on
 * threads, with the shared sums added serially.
 */
#include "solver/ac/ac_post_solve_stage.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "data/data_doc.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"
#include "problem/stage_services.h"
#include "problem/stage_table.h"
#include "solver/ac/ac_post_stage_impl.h"
#include "solver/parallel_chunks.h"
#include "solver/sector_fit.h"
#include "solver/stage_times.h"

namespace SolverSpaceEddy {

using ModelSpace::ModelTopology;
using SolverSpace::StageReader;
using SolverSpace::StageWriter;

namespace {

// The circuit block's element count is a 16-bit quantity of the netlist.
constexpr int32_t kMaxCircuitElements = 0xFFFF;

}  // namespace

// ---------------------------------------------------------------------------
// Pure helpers.

void AddComplexNeighbour(ComplexSums& sums, FloatPoint node, Complex nodeValue,
                         FloatPoint neighbour, Complex neighbourValue) {
    // The complex fit is run as two real ones: the node and neighbour positions are identical in
    // both calls and only the value part differs.
    SolverSpace::AddNeighbour(sums.re, node, nodeValue.real(), neighbour, neighbourValue.real());
    SolverSpace::AddNeighbour(sums.im, node, nodeValue.imag(), neighbour, neighbourValue.imag());
}

ComplexField SolveComplexGradient(const ComplexSums& sums, SolverSpace::FitClass cls, float nodeY,
                                  Complex nodeValue) {
    // Both parts share the geometric sums; a singular geometry gives zero
    // for both.
    return ComplexField{SolverSpace::SolveGradient(sums.re, cls, nodeY, nodeValue.real()),
                        SolverSpace::SolveGradient(sums.im, cls, nodeY, nodeValue.imag())};
}

// Divides by the radius, so a flux function of 6+2i at y = 2 becomes 3+1i. On the axis the
// quotient is undefined and zero is returned. FieldWriter::Value multiplies by y again when the
// node is written.
Complex PotentialFromFluxFunction(Complex fluxFunction, float y) {
    if (y == 0.0f) return Complex{};
    return fluxFunction / static_cast<double>(y);
}

// The Neumann value holds amplitude and phase as two sub-items. Both are evaluated at the given
// point, so the source can vary along the edge, and are joined into one complex number only
// afterwards.
Complex AcPostCondition::SourceAt(float x, float y) const {
    const auto& amplitude = body.neumannValue.SubItem(0);
    const auto& phase = body.neumannValue.SubItem(1);
    return ComplexFromPolarDeg(amplitude.ValueAt(0.0, x, y, kNotGiven),
                               phase.ValueAt(0.0, x, y, kNotGiven));
}

// Follows NextTip until it is back at the start, listing the starting tip first and once. The
// start must be a valid tip on a closed ring, because nothing else ends the loop. The test stands
// at the end since it would already hold before the first step.
std::vector<int32_t> ACPostSolveStage::Impl::Ring(int32_t first) const {
    std::vector<int32_t> ring;
    int32_t tip = first;
    do {
        ring.push_back(tip);
        tip = NextTip(tip);
    } while (tip != first);
    return ring;
}

// ---------------------------------------------------------------------------
// The stage.

ACPostSolveStage::ACPostSolveStage(CProblemDoc& problem, SolveDialog* progress, bool corrections)
    : PostSolveStage(problem, progress), m_impl(std::make_unique<Impl>()) {
    Impl& m = *m_impl;
    m.kind = problem.m_nKind;
    m.fit.magnetic = problem.IsMagnetic();
    m.fit.axisymmetric = problem.m_nClass == 1;
    // Decides whether stored values are flux functions: if set, ValueFrom divides them by y on
    // reading and FieldWriter::Value multiplies them back on writing. Both ends must use the same
    // flag, or the values change on their way through the stage.
    m.axisMagnetic = problem.IsMagneticAxisymmetric();
    m.corrections = corrections;
    m.hasCircuit = m_bHasCircuit;
}

// Defined here, where Impl is a complete type, because the unique_ptr member has to delete it.
ACPostSolveStage::~ACPostSolveStage() = default;

// Meaningful only after LoadLabelData has computed the count.
std::size_t ACPostSolveStage::ConductorValues() const { return m_impl->conductorValues; }

// Repeats the order and the field counts of WriteLayer without writing: vertices, then inner edge
// nodes, then interior nodes. A change to one must be made in the other too. It needs the node
// lists that ReadLayer fills, so before that call only vertices would appear.
std::vector<WrittenNode> ACPostSolveStage::Layout() const {
    const Impl& m = *m_impl;
    std::vector<WrittenNode> out;
    for (std::size_t v = 0; v < m.vertices.size(); ++v) {
        const Impl::Vertex& vertex = m.vertices[v];
        if (!vertex.active) continue;
        int fields = 1;
        // One field for every two-sided tip and one for the whole inactive surroundings. A ring
        // with two two-sided tips and three tips facing inactive areas therefore has 2 + 1 = 3
        // fields. The branches cannot claim the same tip, since a two-sided edge has active areas
        // on both sides.
        if (vertex.severalSectors) {
            fields = 0;
            bool outside = false;
            for (const int32_t tip : m.Ring(vertex.ring)) {
                if (m.EdgeOf(tip).twoSided) {
                    ++fields;
                } else if (!m.AreaActive(m.TipArea(tip)) && !outside) {
                    ++fields;
                    outside = true;
                }
            }
        }
        const FloatPoint p = m.VertexAt(static_cast<int32_t>(v));
        out.push_back(WrittenNode{p.x, p.y, fields, true});
    }
    for (const Impl::Edge& edge : m.edges) {
        if (!edge.active) continue;
        for (const Impl::EdgeNode& node : edge.inner)
            out.push_back(WrittenNode{node.x, node.y, edge.twoSided ? 2 : 1});
    }
    for (const Impl::Area& area : m.areas) {
        if (!area.active) continue;
        for (const Impl::InteriorNode& node : area.interior)
            out.push_back(WrittenNode{node.x, node.y, 1});
    }
    return out;
}

// Reads the topology before anything else, then resets every per-entity array to its counts. Later
// passes index these arrays by vertex, edge, area or tip number without checking sizes again.
void ACPostSolveStage::ReadMesh(CFile& modelFile) {
    Impl& m = *m_impl;
    // The paths are copied into Impl because its own methods name the file at fault in their error
    // messages.
    m.modelPath = m_strModelPath;
    m.inputPath = m_strInputPath;
    // The geometry checks on the worker pool, as in the solver: the same
    // topology and the same first fault, found sooner on a large mesh.
    m.topology.Read(modelFile, m_strModelPath,
                    [](int64_t tasks, const std::function<void(int64_t)>& body) {
                        SolverSpace::ParallelTasks(tasks, true, body);
                    });
    m_nNodes = m.topology.VertexCount();
    m_nEdges = m.topology.EdgeCount();
    m_nAreas = m.topology.AreaCount();
    m_nLabels = m.topology.LabelCount();
    m.vertices.assign(static_cast<std::size_t>(m_nNodes), Impl::Vertex{});
    // -1 stands for a vertex without a vertex label; ResolveLabels replaces it where there is one.
    m.vertexLabel.assign(static_cast<std::size_t>(m_nNodes), -1);
    m.edges.assign(static_cast<std::size_t>(m_nEdges), Impl::Edge{});
    m.areas.assign(static_cast<std::size_t>(m_nAreas), Impl::Area{});
    // Sums and fields are kept per tip rather than per vertex, because a vertex where several
    // materials meet has a different gradient in each sector.
    m.tipSums.assign(static_cast<std::size_t>(m.topology.TipCount()), ComplexSums{});
    m.tipField.assign(static_cast<std::size_t>(m.topology.TipCount()), ComplexField{});
    m.labels.assign(m.topology.Labels().size(), Impl::Label{});
    for (std::size_t i = 0; i < m.labels.size(); ++i)
        m.labels[i].name = m.topology.Labels()[i].name;
}

// Gives each label a separate running index for every use its bits name, and decodes its data item
// into the table of that use. A label marked for both areas and edges thus fills an entry in two
// tables. It needs the labels that ReadMesh has loaded.
void ACPostSolveStage::LoadLabelData() {
    Impl& m = *m_impl;
    CProblemDoc& problem = *m_pProblem;
    m_nAreaLabels = m_nEdgeLabels = m_nVertexLabels = 0;
    const auto& records = m.topology.Labels();
    // Counting comes first so that the tables get their final size before decoding. ResolveLabels
    // keeps raw pointers into materials and conditions, and those would dangle if either table
    // grew later.
    for (const auto& record : records) {
        if (record.usage & ModelSpace::ModelFile::kLabelArea) ++m_nAreaLabels;
        if (record.usage & ModelSpace::ModelFile::kLabelEdge) ++m_nEdgeLabels;
        if (record.usage & ModelSpace::ModelFile::kLabelNode) ++m_nVertexLabels;
    }
    m.materials.assign(static_cast<std::size_t>(m_nAreaLabels), AcPostMaterial{});
    m.conditions.assign(static_cast<std::size_t>(m_nEdgeLabels), AcPostCondition{});
    m.vertexSources.assign(static_cast<std::size_t>(m_nVertexLabels), 0);
    // The first document wins when both hold the name, and a null document is passed over. A label
    // found in neither ends the stage with an exception, so the reference returned is always to an
    // existing item.
    const auto find = [&](const std::string& name, int list) -> const DataEditor::Item& {
        for (CDataDoc* doc : {problem.GetDataDoc1(), problem.GetDataDoc2()}) {
            if (doc == nullptr) continue;
            if (const DataEditor::Item* item = doc->FindLabel(name, list)) return *item;
        }
        throw StageTextException(
            MissingLabelText(list, name, {problem.GetDataDoc1(), problem.GetDataDoc2()}));
    };
    // Areas, then edges, then vertices, each label by label.
    int next = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!(records[i].usage & ModelSpace::ModelFile::kLabelArea)) continue;
        Impl::Label& label = m.labels[i];
        const DataEditor::Item& item = find(label.name, CDataDoc::kAreaList);
        // Indices count only the labels of this use. With records used as area, edge, area, the
        // first and third get area indices 0 and 1, and the second keeps its default, which later
        // tests read as "no area" when negative.
        label.area = next++;
        AcPostMaterial& material = m.materials[static_cast<std::size_t>(label.area)];
        // Kind 8 has two tensors, permittivity and conductivity. The other kinds have a
        // reluctivity tensor, a scalar conductivity and the two current flags, so tensor[] means
        // something different depending on the kind.
        if (m.kind == 8) {
            ECAreaBody body;
            body.Decode(item);
            // An empty body leaves kPresent clear, and ResolveLabels then keeps every area with
            // this label inactive.
            if (!body.IsEmpty()) material.flags |= AcPostMaterial::kPresent;
            if (body.frame == 1) material.flags |= AcPostMaterial::kPolar;
            material.tensor[0] = body.permittivityX;
            material.tensor[1] = body.permittivityY;
            material.second[0] = body.conductivityX;
            material.second[1] = body.conductivityY;
        } else {
            HEAreaBody body;
            body.Decode(item);
            if (!body.IsEmpty()) material.flags |= AcPostMaterial::kPresent;
            if (body.frame == 1) material.flags |= AcPostMaterial::kPolar;
            if (body.totalCurrent) material.flags |= AcPostMaterial::kTotalCurrent;
            if (body.serial) material.flags |= AcPostMaterial::kSerial;
            material.tensor[0] = body.reluctivityX;
            material.tensor[1] = body.reluctivityY;
            material.conductivity = body.conductivity;
        }
    }
    next = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!(records[i].usage & ModelSpace::ModelFile::kLabelEdge)) continue;
        Impl::Label& label = m.labels[i];
        const DataEditor::Item& item = find(label.name, CDataDoc::kEdgeList);
        label.edge = next++;
        AcPostCondition& condition = m.conditions[static_cast<std::size_t>(label.edge)];
        condition.body.Decode(item);
        switch (condition.body.kind) {
            case HEEdgeBody::dirichlet: {
                condition.flags |= AcPostCondition::kPrescribed;
                float a0 = 0, ax = 0, ay = 0;
                const DataLinearTrigRW& value = condition.body.dirichletValue;
                value.GetLinear(a0, ax, ay);
                // The prescribed value counts as constant only if neither amplitude nor phase has
                // a formula and both slopes are exactly zero. With a0 = 5 and ax = ay = 0 it is
                // constant; ax = 0.1 alone makes it vary.
                condition.constantValue = !value.Amplitude().HasFormula() && ax == 0.0f &&
                                          ay == 0.0f && !value.Phase().HasFormula();
                break;
            }
            case HEEdgeBody::neumann:
                condition.flags |= AcPostCondition::kSurfaceSource;
                break;
            case HEEdgeBody::floating:
                condition.flags |= AcPostCondition::kConstant;
                break;
            case HEEdgeBody::evenPeriodic:
            case HEEdgeBody::oddPeriodic:
                condition.flags |= AcPostCondition::kNoCorrection;
                break;
            default:
                break;
        }
    }
    next = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!(records[i].usage & ModelSpace::ModelFile::kLabelNode)) continue;
        Impl::Label& label = m.labels[i];
        const DataEditor::Item& item = find(label.name, CDataDoc::kVertexList);
        label.vertex = next++;
        HENodeBody body;
        body.Decode(item);
        // The two values are separate bits: ResolveLabels tests the bit of value 2 to mark a point
        // source, while a Dirichlet vertex gets 1.
        uint16_t flags = 0;
        if (body.kind == HENodeBody::dirichlet) flags = 1;
        if (body.kind == HENodeBody::loading) flags = 2;
        m.vertexSources[static_cast<std::size_t>(label.vertex)] = flags;
    }

    // The conductor block's length, from the labels in table order.
    std::vector<ConductorLabel> conductorLabels(m.labels.size());
    // Labels without an area use keep a default entry instead of being left out, so that positions
    // in this list still match the label numbers stored in the areas.
    for (std::size_t i = 0; i < m.labels.size(); ++i) {
        if (m.labels[i].area < 0) continue;
        const AcPostMaterial& material = m.materials[static_cast<std::size_t>(m.labels[i].area)];
        ConductorLabel& c = conductorLabels[i];
        c.area = true;
        c.totalCurrent = (material.flags & AcPostMaterial::kTotalCurrent) != 0;
        c.serial = (material.flags & AcPostMaterial::kSerial) != 0;
        // Conductivity is passed on for kind 6 only; for other kinds the count is made as if it
        // were zero.
        c.conductivity = m.kind == 6 ? material.conductivity : 0.0f;
    }
    std::vector<ConductorArea> conductorAreas;
    conductorAreas.reserve(m.topology.Areas().size());
    for (const auto& area : m.topology.Areas())
        conductorAreas.push_back(ConductorArea{area.label, area.parent});
    // This count sets how many bytes ReadLayer copies ahead of the vertex values. If it were off
    // by one, every value after the block would be read from the wrong place.
    m.conductorValues = ConductorValueCount(conductorLabels, conductorAreas, m.hasCircuit);
}

// Compares just the properties that decide whether the gradient may jump between two areas: the
// frame and the tensors, within a relative tolerance. Two materials that differ only in scalar
// conductivity or in current flags count as the same.
bool ACPostSolveStage::Impl::SameMaterial(const AcPostMaterial& a, const AcPostMaterial& b) const {
    using SolverSpace::RelativelyEqual;
    // The exclusive or leaves the polar bit set only if one material has it and the other does
    // not.
    if (((a.flags ^ b.flags) & AcPostMaterial::kPolar) != 0) return false;
    if (!RelativelyEqual(a.tensor[0], b.tensor[0]) || !RelativelyEqual(a.tensor[1], b.tensor[1]))
        return false;
    // The second tensor is decoded for kind 8 alone, so there is nothing to compare for other
    // kinds.
    if (kind == 8 &&
        (!RelativelyEqual(a.second[0], b.second[0]) || !RelativelyEqual(a.second[1], b.second[1])))
        return false;
    return true;
}

// Works from areas to edges to vertices, as each step reads the flags of the step before: an edge
// looks at the active state of its two areas, and a vertex at the flags of the edges around it.
void ACPostSolveStage::ResolveLabels() {
    Impl& m = *m_impl;
    const ModelTopology& t = m.topology;
    // A negative or too large label number gives null, which the passes below treat as unlabelled.
    const auto labelOf = [&](int32_t label) -> const Impl::Label* {
        if (label < 0 || static_cast<std::size_t>(label) >= m.labels.size()) return nullptr;
        return &m.labels[static_cast<std::size_t>(label)];
    };
    // Areas: active with a material.
    for (std::size_t a = 0; a < m.areas.size(); ++a) {
        Impl::Area& area = m.areas[a];
        const Impl::Label* label = labelOf(t.Areas()[a].label);
        if (label == nullptr || label->area < 0) continue;
        area.material = &m.materials[static_cast<std::size_t>(label->area)];
        const ModelTopology::Area& record = t.Areas()[a];
        // An area without a mesh has no nodes to read: the solver refuses
        // it, and the stage reads nothing for it either.
        area.active = (area.material->flags & AcPostMaterial::kPresent) != 0 && record.Meshed() &&
                      record.firstTip != ModelTopology::kNone;
    }
    // Edges.
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
        Impl::Edge& edge = m.edges[e];
        // Tips 2e and 2e + 1 belong to edge e, one for each side. The same numbering gives the
        // edge as tip / 2 and the side as tip % 2 elsewhere.
        const int32_t a0 = t.TipArea()[2 * e], a1 = t.TipArea()[2 * e + 1];
        const bool side0 = m.AreaActive(a0), side1 = m.AreaActive(a1);
        edge.active = side0 || side1;
        const Impl::Label* label = labelOf(t.Edges()[e].label);
        if (label != nullptr && label->edge >= 0) {
            edge.condition = &m.conditions[static_cast<std::size_t>(label->edge)];
            // The flags are copied to the edge, so that the axis rule below can change them for
            // this edge without touching other edges that share the label.
            edge.conditionFlags = edge.condition->flags;
        }
        if (m.axisMagnetic && t.Edges()[e].Straight() &&
            m.VertexAt(t.TipVertex()[2 * e]).y == 0.0f &&
            m.VertexAt(t.TipVertex()[2 * e + 1]).y == 0.0f) {
            // The axis: the flux function is 0 there, whatever the label.
            edge.conditionFlags |= AcPostCondition::kPrescribed;
            edge.conditionFlags &= static_cast<uint16_t>(
                ~(AcPostCondition::kSurfaceSource | AcPostCondition::kConstant));
            edge.condition = nullptr;
        }
        if (!(side0 && side1)) continue;
        const AcPostMaterial* m0 = m.areas[static_cast<std::size_t>(a0)].material;
        const AcPostMaterial* m1 = m.areas[static_cast<std::size_t>(a1)].material;
        // The same material entry on both sides and no condition means nothing happens at this
        // edge. It then lies inside one sector and a single field is enough.
        if (edge.condition == nullptr && m0 == m1 && edge.conditionFlags == 0) continue;
        // Two-sided decides how many fields are written; true interface decides whether the two
        // sides are fitted apart. Two labels with equal tensors and no condition between them give
        // a two-sided edge that is no true interface: both fields are written, but they are equal
        // because they come from one joint fit.
        edge.twoSided = true;
        edge.trueInterface = (edge.conditionFlags & AcPostCondition::kConditionBits) != 0 ||
                             (m0 != m1 && !m.SameMaterial(*m0, *m1));
    }
    // Vertices.
    for (std::size_t v = 0; v < m.vertices.size(); ++v) {
        Impl::Vertex& vertex = m.vertices[v];
        const ModelTopology::Vertex& record = t.Vertices()[v];
        const Impl::Label* label = labelOf(record.label);
        if (label != nullptr && label->vertex >= 0) {
            m.vertexLabel[v] = label->vertex;
            vertex.pointSource =
                (m.vertexSources[static_cast<std::size_t>(label->vertex)] & 2) != 0;
        }
        const int32_t first = record.ring;
        // A vertex without a ring touches no edge and stays inactive, so no value is read or
        // written for it.
        if (first == ModelTopology::kNone) continue;
        int twoSided = 0, interfaces = 0;
        bool inactive = false;
        for (const int32_t tip : m.Ring(first)) {
            if (m.AreaActive(m.TipArea(tip))) {
                // The ring start is moved to the first tip that faces an active area. WriteLayer
                // takes the field of a single-sector vertex from this very tip.
                if (vertex.ring < 0) vertex.ring = tip;
            } else {
                inactive = true;
            }
            if (m.EdgeOf(tip).twoSided) ++twoSided;
            if (m.EdgeOf(tip).trueInterface) ++interfaces;
        }
        // No tip faces an active area, so the vertex lies wholly outside the solved region.
        if (vertex.ring < 0) continue;
        vertex.active = true;
        // Inactive surroundings count as one divider however many tips face them. One two-sided
        // edge ending at an inner vertex gives 1 and does not split it; the same edge reaching the
        // outer boundary gives 1 + 1 = 2 and does. As the inactive part adds at most 1, several
        // sectors imply at least one two-sided tip, which WriteLayer depends on.
        vertex.severalSectors = twoSided + (inactive ? 1 : 0) > 1;
        vertex.interface = interfaces + (inactive ? 1 : 0) > 1;
        vertex.outer = inactive;
    }
}

// Needs edge.active, so it belongs after ResolveLabels. Only the edge's own pointer and flags are
// cleared; the condition itself stays in the table, where other edges with the label may use it.
void ACPostSolveStage::DropInactiveEdgeData() {
    for (Impl::Edge& edge : m_impl->edges) {
        if (edge.active) continue;
        edge.condition = nullptr;
        edge.conditionFlags = 0;
    }
}

Complex ACPostSolveStage::Impl::ReadValue(StageReader& input, float y, const char* what,
                                          std::size_t index) {
    std::uint8_t bytes[16];
    input.Read(bytes, sizeof bytes);
    return ValueFrom(bytes, y, what, index);
}

// Decodes a 16-byte value without touching a stream or changing the stage, so threads can call it
// at once on bytes already read. The name and index serve only the error message.
Complex ACPostSolveStage::Impl::ValueFrom(const std::uint8_t* bytes, float y, const char* what,
                                          std::size_t index) const {
    double parts[2];
    for (int k = 0; k < 2; ++k) {
        std::uint64_t bits = 0;
        // Builds the number from its lowest byte up, which gives the same result on any byte order
        // of the host. Seven bytes ending in F0, then 3F, become 0x3FF0 in the top bits, which is
        // 1.0 if the other six are zero.
        for (int i = 0; i < 8; ++i) bits |= std::uint64_t{bytes[8 * k + i]} << (8 * i);
        std::memcpy(&parts[k], &bits, sizeof bits);
    }
    const double re = parts[0];
    const double im = parts[1];
    // A value that is not a number, or one no float holds, would reach the
    // post-processors as a NaN or an infinity: the file is refused instead.
    if (!std::isfinite(re) || !std::isfinite(im) || std::fabs(re) > FLT_MAX ||
        std::fabs(im) > FLT_MAX)
        ThrowBadIndex(inputPath, std::string(what) + " " + std::to_string(index) +
                                     " holds a value that is not a finite number");
    const Complex value{re, im};
    return axisMagnetic ? PotentialFromFluxFunction(value, y) : value;
}

// The serial form: reads one area's mesh record and values, then fits it at once. The null last
// argument lets the sums of shared edge nodes go straight into the edges, which is allowed only
// while no other area is being fitted.
void ACPostSolveStage::Impl::FitArea(std::size_t a, StageReader& input, StageReader& model) {
    const ModelTopology::Area& record = topology.Areas()[a];
    const ModelSpace::AreaMeshCounts counts{record.meshEdgeCount, record.interiorCount,
                                            record.boundaryCount};
    const std::size_t size = counts.Bytes();
    std::uint8_t* const bytes = scratch.reader.Buffer(size);
    if (size != 0) model.Read(bytes, size);
    std::vector<std::uint8_t>& values = scratch.valueBytes;
    // Two doubles a node, so 10 interior nodes take 160 bytes. Boundary values are not here: they
    // were read with the vertices and edges.
    values.resize(16 * std::size_t{record.interiorCount});
    if (!values.empty()) input.Read(values.data(), values.size());
    FitAreaFrom(a, bytes, size, values.data(), scratch, nullptr);
}

// Fits one area from bytes in memory. Local node numbers run over the boundary in loop order first
// and the interior after it, the order in which points and values are filled. The vertex and edge
// values must already be in place, since boundary nodes take theirs from there.
void ACPostSolveStage::Impl::FitAreaFrom(std::size_t a, const std::uint8_t* mesh,
                                         std::size_t meshBytes, const std::uint8_t* valueBytes,
                                         FitScratch& work, std::vector<EdgeSum>* shared) {
    const ModelTopology::Area& record = topology.Areas()[a];
    const ModelSpace::AreaMeshCounts counts{record.meshEdgeCount, record.interiorCount,
                                            record.boundaryCount};
    ModelSpace::AreaMeshReader& reader = work.reader;
    reader.Decode(mesh, meshBytes, counts, modelPath, static_cast<int64_t>(a));

    // The boundary nodes in loop order.
    const int32_t boundary = reader.BoundaryCount();
    std::vector<Slot>& slots = work.slots;
    std::vector<FloatPoint>& points = work.points;
    std::vector<Complex>& values = work.values;
    // The scratch is reused from area to area, so leftovers of the last one must go. Points and
    // values get an entry for all nodes, slots for boundary nodes only.
    slots.clear();
    points.clear();
    values.clear();
    int32_t tip = record.firstTip;
    // The step limit ends a loop that never comes back to its first tip; the check after the loop
    // then reports it.
    for (int64_t steps = 0; steps <= topology.TipCount(); ++steps) {
        const auto e = static_cast<std::size_t>(tip / 2);
        const int32_t v = TipVertex(tip);
        // A slot with a tip of 0 or more is a vertex node. Inner edge nodes have -1 there and are
        // found by edge and index instead.
        slots.push_back(Slot{tip, -1, 0, tip % 2});
        points.push_back(VertexAt(v));
        values.push_back(vertices[static_cast<std::size_t>(v)].value);
        const auto n = static_cast<int32_t>(edges[e].inner.size());
        for (int32_t i = 0; i < n; ++i) {
            // An odd tip runs along its edge backwards, while the nodes are stored in the even
            // direction. With three inner nodes an even tip visits 0, 1, 2 and an odd one 2, 1, 0.
            const int32_t index = tip % 2 == 0 ? i : n - 1 - i;
            const EdgeNode& node = edges[e].inner[static_cast<std::size_t>(index)];
            slots.push_back(Slot{-1, static_cast<int32_t>(e), index, tip % 2});
            points.push_back(FloatPoint{node.x, node.y});
            values.push_back(node.value);
        }
        tip = topology.LoopNext(tip);
        if (tip == record.firstTip) break;
    }
    // The mesh refers to boundary nodes by position alone, so a count that differs would pair
    // values with the wrong mesh nodes. The fit is refused before any of them is used.
    if (static_cast<int32_t>(slots.size()) != boundary || tip != record.firstTip) {
        ThrowBadIndex(modelPath, "area record " + std::to_string(a) + " boundary loop holds " +
                                     std::to_string(slots.size()) + " nodes where its mesh has " +
                                     std::to_string(boundary));
    }
    Area& area = areas[a];
    area.interior.resize(static_cast<std::size_t>(reader.InteriorCount()));
    for (int32_t j = 0; j < reader.InteriorCount(); ++j) {
        InteriorNode& node = area.interior[static_cast<std::size_t>(j)];
        node.x = reader.Interior(j).x;
        node.y = reader.Interior(j).y;
        node.value = ValueFrom(valueBytes + 16 * static_cast<std::size_t>(j), node.y,
                               "interior node", static_cast<std::size_t>(j));
        points.push_back(FloatPoint{node.x, node.y});
        values.push_back(node.value);
    }

    // Walks once around local node k in this area's mesh and adds every neighbour. A node without
    // tips returns empty sums, and the step limit bounds a ring that does not close.
    const auto sumsOf = [&](int32_t k) {
        ComplexSums sums;
        const int32_t first = reader.FirstTip(k);
        if (first == ModelSpace::AreaMeshReader::kNone) return sums;
        const auto uk = static_cast<std::size_t>(k);
        int32_t t = first;
        for (int32_t steps = 0; steps < reader.TipCount(); ++steps) {
            const auto far = static_cast<std::size_t>(reader.Far(t));
            AddComplexNeighbour(sums, points[uk], values[uk], points[far], values[far]);
            t = reader.Next(t);
            if (t == first) break;
        }
        return sums;
    };
    for (int32_t k = 0; k < boundary; ++k) {
        const Slot& slot = slots[static_cast<std::size_t>(k)];
        const ComplexSums sums = sumsOf(k);
        if (slot.tip >= 0) {
            // Kept unsolved: whether this sector is joined with its neighbours at the vertex is
            // decided in RecoverNodeFields, once the other areas have delivered their sums.
            tipSums[static_cast<std::size_t>(slot.tip)] = sums;
            continue;
        }
        Edge& edge = edges[static_cast<std::size_t>(slot.edge)];
        EdgeNode& node = edge.inner[static_cast<std::size_t>(slot.index)];
        // Across a true interface the gradient may jump, so this side's fit is already final and
        // goes into the entry of its side. Elsewhere both areas add to one sum, and threads must
        // not do that at the same time; with a list given, the sum is only noted there for the
        // caller to add.
        if (edge.trueInterface)
            node.field[slot.side] = SolveComplexGradient(sums, fit, node.y, node.value);
        else if (shared != nullptr)
            shared->push_back(EdgeSum{slot.edge, slot.index, sums});
        else
            node.sums.Add(sums);
    }
    for (int32_t j = 0; j < reader.InteriorCount(); ++j) {
        InteriorNode& node = area.interior[static_cast<std::size_t>(j)];
        // Interior nodes follow the boundary in local numbering, and all their neighbours are in
        // this area, so their gradient can be solved right away.
        node.field = SolveComplexGradient(sumsOf(boundary + j), fit, node.y, node.value);
    }
}

// Steps through the input and model files side by side. Inactive parts have no values in the
// input, yet their records are in the model file, so the model must still be moved past them or
// all later coordinates and meshes would be misread.
void ACPostSolveStage::ReadLayer(StageReader& input, StageReader& model, StageWriter& output) {
    Impl& m = *m_impl;
    // 1. The circuit block, copied.
    if (m.hasCircuit) {
        const int32_t n = input.ReadI32();
        // Checked before the count sizes a buffer: at most 65535 elements of 16 bytes, just under
        // 1 MiB.
        if (n < 0 || n > kMaxCircuitElements)
            ThrowBadIndex(m_strInputPath, "circuit block count " + std::to_string(n));
        output.WriteI32(n);
        std::vector<std::uint8_t> values(16 * static_cast<std::size_t>(n));
        input.Read(values.data(), values.size());
        output.Write(values.data(), values.size());
    }
    // 2. The conductor block, copied unchanged.
    {
        std::vector<std::uint8_t> values(8 * m.conductorValues);
        if (!values.empty()) {
            input.Read(values.data(), values.size());
            output.Write(values.data(), values.size());
        }
    }
    // 3. Vertex nodes.
    for (std::size_t v = 0; v < m.vertices.size(); ++v) {
        Impl::Vertex& vertex = m.vertices[v];
        if (!vertex.active) continue;
        vertex.value = m.ReadValue(input, m.VertexAt(static_cast<int32_t>(v)).y, "vertex node", v);
    }
    // 4. Edges: inner-node coordinates from the model file, values.
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
        Impl::Edge& edge = m.edges[e];
        const int count = m.topology.Edges()[e].InnerCount();
        if (!edge.active) {
            // Two 32-bit floats a node: an edge with three inner nodes is skipped by 24 bytes.
            model.Skip(8ull * static_cast<std::uint64_t>(count));
            continue;
        }
        edge.inner.assign(static_cast<std::size_t>(count), Impl::EdgeNode{});
        for (Impl::EdgeNode& node : edge.inner) {
            node.x = model.ReadF32();
            node.y = model.ReadF32();
        }
        // Coordinates are read first because ReadValue needs y to turn a flux function into a
        // potential.
        for (std::size_t i = 0; i < edge.inner.size(); ++i)
            edge.inner[i].value = m.ReadValue(input, edge.inner[i].y, "edge node", i);
    }
    // 5. Areas: mesh, values, fit.
    int64_t interiorNodes = 0;
    // Counts inactive areas too. The total only chooses between the serial and the threaded path,
    // which store the same kind of sums in the same area order.
    for (const ModelTopology::Area& record : m.topology.Areas())
        interiorNodes += record.interiorCount;
    if (SolverSpace::UseThreads(interiorNodes)) {
        FitAreasOnThreads(input, model);
    } else {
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
            ShowProgress(static_cast<std::int64_t>(a) + 1,
                         static_cast<std::int64_t>(m.areas.size()));
        }
    }
    // Anything behind the last node is not the layout this stage knows.
    const std::uint64_t end = m_pInput->GetLength();
    if (input.Position() != end)
        ThrowBadIndex(m_strInputPath,
                      std::to_string(end - input.Position()) + " bytes behind the last node value");
    // Has to wait for the last area, as any area may still add to the sums of its vertices and
    // edges.
    m.RecoverNodeFields();
}

void ACPostSolveStage::FitAreasOnThreads(StageReader& input, StageReader& model) {
    Impl& m = *m_impl;
    // The areas go in batches: each batch's mesh records and values are read
    // in file order (both files are read as the plain loop reads them), its
    // areas fitted at once on the threads, each in a scratch of its thread,
    // and the sums that an edge's inner node gets from the areas on its two
    // sides added afterwards in area order, as the plain loop adds them. A
    // failure is the lowest area's: a batch whose reading fails has the
    // areas before the unreadable one fitted first.
    const int64_t batchNodes = SolverSpace::ParallelBatchNodes();
    const std::size_t areaCount = m.areas.size();
    std::vector<Impl::FitScratch> scratch(static_cast<std::size_t>(SolverSpace::SlotCount()));
    // From the arena, as the stage's other arrays: megabytes a batch.
    ArenaVector<std::uint8_t> meshBytes, valueBytes;
    // Running offsets: area k of the batch owns the bytes from entry k up to entry k + 1. Areas of
    // 100 bytes, inactive, and 60 bytes give 0, 100, 100, 160, so an inactive area has an empty
    // range.
    std::vector<std::size_t> meshAt, valueAt;  // per area of the batch; one more at the end
    std::vector<std::vector<Impl::EdgeSum>> shared;
    std::vector<std::exception_ptr> failures;
    for (std::size_t first = 0; first < areaCount;) {
        // The batch: areas up to the one that brings its interior nodes to
        // the solver's batch (ParallelBatchNodes).
        std::size_t end = first;
        int64_t nodes = 0;
        meshAt.assign(1, 0);
        valueAt.assign(1, 0);
        // The first area is taken whatever its size, so the outer loop always moves on. With a
        // limit of 1000 and areas of 600 nodes, the batch takes two: the second enters at 600, and
        // at 1200 the loop stops.
        while (end < areaCount && (end == first || nodes < batchNodes)) {
            const ModelTopology::Area& record = m.topology.Areas()[end];
            const bool active = m.areas[end].active;
            const std::size_t mesh = ModelSpace::AreaMeshCounts{record.meshEdgeCount,
                                                                record.interiorCount,
                                                                record.boundaryCount}
                                         .Bytes();
            meshAt.push_back(meshAt.back() + (active ? mesh : 0));
            valueAt.push_back(valueAt.back() + (active ? 16 * std::size_t{record.interiorCount} : 0));
            if (active) nodes += record.interiorCount;
            ++end;
        }
        meshBytes.resize(std::max<std::size_t>(meshAt.back(), 1));
        valueBytes.resize(std::max<std::size_t>(valueAt.back(), 1));
        // Read in file order; an area whose records cannot be read ends the
        // batch there, its failure reported after the areas before it.
        std::exception_ptr readFailure;
        std::size_t readable = first;
        // Only this thread touches the streams. After a failure nothing more is read, and readable
        // is left at the area that failed, so the fit below covers exactly the areas before it.
        for (; readable < end; ++readable) {
            const std::size_t k = readable - first;
            const ModelTopology::Area& record = m.topology.Areas()[readable];
            try {
                if (!m.areas[readable].active) {
                    model.Skip(ModelSpace::AreaMeshCounts{record.meshEdgeCount,
                                                          record.interiorCount,
                                                          record.boundaryCount}
                                   .Bytes());
                    continue;
                }
                if (meshAt[k + 1] != meshAt[k])
                    model.Read(meshBytes.data() + meshAt[k], meshAt[k + 1] - meshAt[k]);
                if (valueAt[k + 1] != valueAt[k])
                    input.Read(valueBytes.data() + valueAt[k], valueAt[k + 1] - valueAt[k]);
            } catch (...) {
                readFailure = std::current_exception();
                break;
            }
        }
        const std::size_t count = readable - first;
        shared.resize(count);
        // Lists kept from the last batch still hold its sums, which would be added a second time
        // if they were not cleared.
        for (std::vector<Impl::EdgeSum>& list : shared) list.clear();
        failures.assign(count, nullptr);
        SolverSpace::ParallelChunks(static_cast<int64_t>(count), [&](int64_t chunk, int slot) {
            const auto k = static_cast<std::size_t>(chunk);
            const std::size_t a = first + k;
            if (!m.areas[a].active) return;
            // An exception must not leave the worker, and several areas may fail at once. Each
            // failure is stored in its own place and the choice is left to the serial loop below.
            try {
                m.FitAreaFrom(a, meshBytes.data() + meshAt[k], meshAt[k + 1] - meshAt[k],
                              valueBytes.data() + valueAt[k],
                              scratch[static_cast<std::size_t>(slot)], &shared[k]);
            } catch (...) {
                failures[k] = std::current_exception();
            }
        });
        for (std::size_t k = 0; k < count; ++k) {
            // Going through the areas in ascending order makes the lowest failure the one
            // reported, whichever thread failed first.
            if (failures[k]) std::rethrow_exception(failures[k]);
            for (const Impl::EdgeSum& sum : shared[k])
                m.edges[static_cast<std::size_t>(sum.edge)]
                    .inner[static_cast<std::size_t>(sum.index)]
                    .sums.Add(sum.sums);
            CheckCancel();
            ShowProgress(static_cast<std::int64_t>(first + k) + 1,
                         static_cast<std::int64_t>(areaCount));
        }
        if (readFailure) std::rethrow_exception(readFailure);
        first = end;
    }
}

// Solves what the area fits left open: vertex sectors, and inner nodes of edges that are no true
// interface. It reads the complete sums, and WriteLayer reads the fields it leaves in the tips and
// edge nodes.
void ACPostSolveStage::Impl::RecoverNodeFields() {
    // The tips of one vertex as the sector fit reads them.
    struct VertexTips {
        // The adapter refers to the stage's data and adds the y and value of one vertex, which are
        // the same for all its tips. The fit can so walk the ring by tip number and store its
        // results directly.
        Impl& m;
        float y;
        Complex value;

        int32_t Next(int32_t t) const { return m.NextTip(t); }
        bool Active(int32_t t) const { return m.AreaActive(m.TipArea(t)); }
        bool TrueInterface(int32_t t) const { return m.EdgeOf(t).trueInterface; }
        const ComplexSums& Sums(int32_t t) const { return m.tipSums[static_cast<std::size_t>(t)]; }
        ComplexField Solve(const ComplexSums& sums) const {
            return SolveComplexGradient(sums, m.fit, y, value);
        }
        void SetField(int32_t t, const ComplexField& field) const {
            m.tipField[static_cast<std::size_t>(t)] = field;
        }
    };
    SolverSpace::SectorScratch<int32_t> scratch;
    for (const Vertex& vertex : vertices) {
        if (!vertex.active) continue;
        VertexTips tips{*this, VertexAt(TipVertex(vertex.ring)).y, vertex.value};
        // Starts at a tip facing an active area, as ResolveLabels has arranged; the interface flag
        // tells the fit whether the ring is divided.
        SolverSpace::FitRingSectors(vertex.ring, vertex.interface, tips, scratch);
    }
    for (Edge& edge : edges) {
        // Nodes of true interfaces already have a field for each side from FitAreaFrom and nothing
        // in their joint sums, so solving them here would overwrite good results.
        if (!edge.active || edge.trueInterface) continue;
        // Both sides get the joint fit. An edge with only one active area therefore has its field
        // in entry 0 whichever side that area lies on, and WriteLayer can take entry 0 for it.
        for (EdgeNode& node : edge.inner)
            node.field[0] = node.field[1] =
                SolveComplexGradient(node.sums, fit, node.y, node.value);
    }
}

namespace {

// Writes floats, refusing any that is not finite (a fit of finite values
// stays finite; this guards the file whatever happens upstream).
class FieldWriter {
  public:
    // The path is held by reference, so the string must outlive the writer.
    FieldWriter(StageWriter& out, const std::string& path) : m_out(out), m_path(path) {}

    void Value(Complex v, float y, bool timesRadius) {
        // Turns the potential back into the flux function, so 3+1i at y = 2 is written as 6+2i.
        if (timesRadius) v *= static_cast<double>(y);
        Put(v.real());
        Put(v.imag());
    }
    // The gradient of the real part comes before that of the imaginary part, x before y. A node
    // with one field thus takes two floats for its value and four here, 24 bytes in all.
    void Field(const ComplexField& f) {
        Put(f.re.x);
        Put(f.re.y);
        Put(f.im.x);
        Put(f.im.y);
    }

  private:
    void Put(double value) {
        const auto f = static_cast<float>(value);
        // Tested after the narrowing, because a finite double such as 1e39 has no finite float.
        if (!std::isfinite(f))
            ThrowBadIndex(m_path, "value " + std::to_string(m_count) +
                                      " of the layer is not a finite number");
        m_out.WriteF32(f);
        ++m_count;
    }
    StageWriter& m_out;
    const std::string& m_path;
    // Numbers the floats from 0 through this writer only; the circuit and conductor blocks copied
    // earlier are not counted.
    std::uint64_t m_count = 0;
};

}  // namespace

void ACPostSolveStage::WriteLayer(StageWriter& output) {
    Impl& m = *m_impl;
    FieldWriter out(output, m_strOutputPath);
    // 1. Vertex nodes (the circuit and conductor blocks are already copied).
    for (std::size_t v = 0; v < m.vertices.size(); ++v) {
        const Impl::Vertex& vertex = m.vertices[v];
        if (!vertex.active) continue;
        // Stands ahead of the writes so that whatever the correction changes at this node still
        // gets into the file.
        if (m.corrections && (vertex.interface || vertex.outer)) m.CorrectVertexNode(v);
        out.Value(vertex.value, m.VertexAt(static_cast<int32_t>(v)).y, m.axisMagnetic);
        if (!vertex.severalSectors) {
            out.Field(m.tipField[static_cast<std::size_t>(vertex.ring)]);
            continue;
        }
        // From the first tip on a two-sided edge once around: every
        // two-sided tip, and the first tip facing an inactive area.
        int32_t start = vertex.ring;
        while (!m.EdgeOf(start).twoSided) start = m.NextTip(start);
        bool outsideWritten = false;
        int32_t tip = start;
        do {
            // Steps before it writes, so the starting tip comes last. If tips a, b, c form the
            // ring and a and c are two-sided, c is written first and a second.
            tip = m.NextTip(tip);
            if (m.EdgeOf(tip).twoSided) {
                out.Field(m.tipField[static_cast<std::size_t>(tip)]);
            } else if (!m.AreaActive(m.TipArea(tip)) && !outsideWritten) {
                out.Field(m.tipField[static_cast<std::size_t>(tip)]);
                outsideWritten = true;
            }
        } while (tip != start);
    }
    // 2. Edges.
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
        Impl::Edge& edge = m.edges[e];
        if (!edge.active) continue;
        // Only an edge with one active side can be meant here, since edges without any were passed
        // over above.
        const bool bordersInactive = !m.AreaActive(m.TipArea(2 * static_cast<int32_t>(e))) ||
                                     !m.AreaActive(m.TipArea(2 * static_cast<int32_t>(e) + 1));
        // Edge nodes are corrected for kind 8 alone, whereas the vertex correction above applies
        // to every kind.
        if (m.corrections && m.kind == 8 && (edge.trueInterface || bordersInactive))
            m.CorrectEdgeNodes(e);
        for (const Impl::EdgeNode& node : edge.inner) {
            out.Value(node.value, node.y, m.axisMagnetic);
            out.Field(node.field[0]);
            // The second field is written exactly where Layout counts two, even if both are equal.
            if (edge.twoSided) out.Field(node.field[1]);
        }
    }
    // 3. Areas.
    for (const Impl::Area& area : m.areas) {
        if (!area.active) continue;
        for (const Impl::InteriorNode& node : area.interior) {
            out.Value(node.value, node.y, m.axisMagnetic);
            out.Field(node.field);
        }
    }
}

// ---------------------------------------------------------------------------
// Entry.

int RunACPostSolveStage(CProblemDoc& problem, SolveDialog* progress) {
    // Declared outside the try block, so the time measured includes the destruction of the stage.
    const SolverSpace::StageTimer timer("post");
    try {
        ACPostSolveStage stage(problem, progress);
        // Any result of Run other than 0 is reported to the caller as -1.
        return stage.Run() == 0 ? 0 : -1;
    } catch (const std::exception& e) {
        // Run reports its own failures; anything else still fails the stage
        // (the destructor has removed the files).
        problem.m_SolveResult.SetErrorText(e.what());
        return -1;
    }
}

}  // namespace SolverSpaceEddy
