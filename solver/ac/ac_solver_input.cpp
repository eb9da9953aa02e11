// The AC solver's input and assembly: the model's topology, the label data,
// the binding and checks, the prescribed values, and the assembly driver
// with the edge and vertex conditions.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "base/chunk_arena.h"
#include "base/file_header.h"
#include "base/geometry.h"
#include "base/math_constants.h"
#include "data/data_doc.h"
#include "data/label_ranges.h"
#include "data/labels_ac.h"
#include "model/area_mesh_reader.h"
#include "model/model_file.h"
#include "model/model_topology.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "problem/circuit_netlist.h"
#include "problem/problem_doc.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "solver/ac/ac_circuit.h"
#include "solver/ac/ac_coarse_system.h"
#include "solver/ac/ac_conductor_area.h"
#include "solver/ac/ac_element_terms.h"
#include "solver/ac/ac_elimination.h"
#include "solver/ac/ac_solver.h"
#include "solver/parallel_chunks.h"
#include "solver/solver.h"
#include "solver/solver_input.h"
#include "solver/stage_times.h"

namespace SolverSpaceEddy {

namespace {

using SolverSpace::RefuseLabelValue;
using SolverSpace::SolverTextError;
using SolverSpace::ThrowMessageId;

constexpr int kMsgNegativeRadius = 3017;
constexpr unsigned kMsgBlockNotMeshed = 3018;  // "%s": the label name
constexpr int kMsgNoLiveBlock = 3019;
constexpr int kMsgFixedInGroup = 3020;  // + the problem kind
constexpr int kMsgNoExcitation = 3041;
constexpr int kMsgValueOnAxis = 3043;
constexpr unsigned kMsgCircuitBlockUnbound = 3984;  // "%s": the block element
constexpr unsigned kMsgCircuitNoBlock = 3030;       // "%s": a conducting area label
constexpr unsigned kTextBlockProgress = 3053;
constexpr unsigned kTextBoundaries = 3054;

[[noreturn]] void ThrowNotAvailable(const std::string& what) {
    throw SolverTextError(what + " is not available in this build of the AC solver.");
}

// The value of an item at (x, y) at time 0: a number, or a formula.
// A curve of the field value has no meaning for a prescribed value or a
// source and is refused.
double ItemAt(const DataItemSingleRW<float>& item, double x, double y, const std::string& label) {
    if (item.HasCurve())
        throw SolverTextError("The label \"" + label +
                              "\" gives a value by a curve, which the AC solver cannot use.");
    return item.ValueAt(0.0, x, y, kNotGiven);
}

PointValue PolarItem(const DataItemSingleRW<float>& amplitude, const DataItemSingleRW<float>& phase,
                     const std::string& label) {
    return [amplitude, phase, label](double x, double y) {
        return ComplexFromPolarDeg(ItemAt(amplitude, x, y, label), ItemAt(phase, x, y, label));
    };
}

}  // namespace

// ---------------------------------------------------------------------------
// The model's topology.

void Solver::ReadMesh(CFile& modelFile) {
    ModelSpace::ModelTopology topology;
    // The mesh's geometry checks run on the worker pool: they change
    // nothing but which thread finds a fault, and the fault reported is the
    // lowest record's either way. At 1M nodes they took 0.1 s of the
    // calling thread before anything else could start.
    topology.Read(modelFile, modelFile.GetFilePath(),
                  [](int64_t tasks, const std::function<void(int64_t)>& body) {
                      SolverSpace::ParallelTasks(tasks, true, body);
                  });
    const auto& edgeIn = topology.Edges();
    const auto& vertexIn = topology.Vertices();
    const auto& areaIn = topology.Areas();
    const auto& tipVertex = topology.TipVertex();
    const auto& tipArea = topology.TipArea();

    vertices = ArenaVector<VertexNode>(static_cast<std::size_t>(topology.VertexCount()));
    vertexLabel.assign(vertices.size(), -1);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const auto& record = vertexIn[i];
        VertexNode& v = vertices[i];
        v.x = record.x;
        v.y = record.y;
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
            ThrowBadIndex(topology.Path(),
                          "vertex " + std::to_string(i) + " has a coordinate that is not a number");
        if (axisymmetric && v.y < 0.0f) ThrowMessageId(kMsgNegativeRadius);
        vertexLabel[i] = record.label;
    }
    edges = ArenaVector<SolverEdge>(static_cast<std::size_t>(topology.EdgeCount()));
    edgeInfo.assign(edges.size(), EdgeInfo{});
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const auto& record = edgeIn[e];
        EdgeInfo& info = edgeInfo[e];
        info.inner = record.InnerCount();
        info.straight = record.Straight();
        info.label = record.label;
        // Tip 2e leaves the edge's start vertex and runs along the edge, tip
        // 2e + 1 leaves its end vertex.
        edges[e].startVertex = &vertices[static_cast<std::size_t>(tipVertex[2 * e])];
        edges[e].endVertex = &vertices[static_cast<std::size_t>(tipVertex[2 * e + 1])];
        info.side[0] = tipArea[2 * e];
        info.side[1] = tipArea[2 * e + 1];
    }
    blocks.clear();
    blockInfo.assign(static_cast<std::size_t>(topology.AreaCount()), BlockInfo{});
    blocks.resize(blockInfo.size());
    const int64_t tips = topology.TipCount();
    // The blocks are made in chunks of areas, on the threads in a large
    // solve: their records' fresh pages (16,000 blocks at 1M nodes) took
    // 30 ms of clearing on one thread. A loop that does not close fails the
    // lowest such area, as in order.
    int64_t interiorNodes = 0;
    for (std::size_t a = 0; a < blockInfo.size(); ++a) interiorNodes += areaIn[a].interiorCount;
    constexpr int64_t kAreaChunk = 256;
    const auto areaCount = static_cast<int64_t>(blockInfo.size());
    const int64_t areaChunks = SolverSpace::ChunkCount(areaCount, kAreaChunk);
    SolverSpace::ParallelTasks(
        areaChunks, SolverSpace::UseThreads(interiorNodes), [&](int64_t chunk) {
            const auto end =
                static_cast<std::size_t>(SolverSpace::ChunkBegin(areaCount, areaChunks, chunk + 1));
            for (auto a = static_cast<std::size_t>(
                     SolverSpace::ChunkBegin(areaCount, areaChunks, chunk));
                 a < end; ++a) {
                const auto& record = areaIn[a];
                BlockInfo& info = blockInfo[a];
                info.meshed = record.Meshed();
                info.interior = record.interiorCount;
                info.meshEdges = record.meshEdgeCount;
                info.boundary = record.boundaryCount;
                info.label = record.label;
                info.parent = record.parent;
                auto block = std::make_unique<SolverBlock>();
                if (record.firstTip != ModelSpace::ModelTopology::kNone) {
                    int32_t tip = record.firstTip;
                    int64_t steps = 0;
                    do {
                        if (++steps > tips)
                            ThrowBadIndex(topology.Path(), "area record " + std::to_string(a) +
                                                               " loop does not close");
                        block->loop.push_back(LoopEntry{&edges[static_cast<std::size_t>(tip / 2)],
                                                        tip % 2 == 0, 0.0f});
                        tip = topology.LoopNext(tip);
                    } while (tip != record.firstTip);
                }
                blocks[a] = std::move(block);
            }
        });
    modelLabels.assign(static_cast<std::size_t>(topology.LabelCount()), ModelLabel{});
    for (std::size_t i = 0; i < modelLabels.size(); ++i) {
        modelLabels[i].name = topology.Labels()[i].name;
        modelLabels[i].usage = topology.Labels()[i].usage;
    }
}

// ---------------------------------------------------------------------------
// Label data.

void Solver::ReadLabelData() {
    blockLabels.clear();
    edgeLabels.clear();
    vertexLabels.clear();
    // The label in the first data document that holds it; `file` becomes
    // that document's path. Every label's values are checked against their
    // ranges where it is decoded (data/label_ranges.h).
    std::string file;
    const auto find = [&](const std::string& name, int list) -> const DataEditor::Item* {
        for (CDataDoc* doc : {problem->GetDataDoc1(), problem->GetDataDoc2()}) {
            if (doc == nullptr) continue;
            if (const DataEditor::Item* item = doc->FindLabel(name, list)) {
                file = doc->GetPathName();
                return item;
            }
        }
        throw SolverTextError(
            MissingLabelText(list, name, {problem->GetDataDoc1(), problem->GetDataDoc2()}));
    };
    for (ModelLabel& label : modelLabels) {
        if (label.usage & ModelSpace::ModelFile::kLabelArea) {
            const DataEditor::Item& item = *find(label.name, 0);
            AcBlockLabel record;
            record.name = label.name;
            if (kind == kKindAcMagnetic) {
                HEAreaBody body;
                body.Decode(item);
                RefuseLabelValue(RefuseHarmonicBlock(body), 0, label.name, file);
                if (!body.IsEmpty()) {
                    record.flags |= AcLabelBits::kMaterial;
                    if (body.frame == 1) record.flags |= AcLabelBits::kPolar;
                }
                record.k1 = body.reluctivityX;
                record.k2 = body.reluctivityY;
                record.sigma = body.conductivity;
                if (!body.source.IsZero() || body.source.Amplitude().HasFormula()) {
                    record.flags |= AcLabelBits::kSource;
                    record.source =
                        PolarItem(body.source.Amplitude(), body.source.Phase(), label.name);
                }
                if (body.totalCurrent) record.flags |= AcLabelBits::kTotalCurrent;
                if (body.serial) record.flags |= AcLabelBits::kSeparate;
                if (body.source.SourceKind() & DataAreaSourceRW::kOptionC)
                    record.flags |= AcLabelBits::kByRadius;
            } else {
                ECAreaBody body;
                body.Decode(item);
                RefuseLabelValue(RefuseHarmonicBlock(body), 0, label.name, file);
                if (!body.IsEmpty()) {
                    record.flags |= AcLabelBits::kMaterial;
                    if (body.frame == 1) record.flags |= AcLabelBits::kPolar;
                }
                record.k1 = body.permittivityX;
                record.k2 = body.permittivityY;
                record.s1 = body.conductivityX;
                record.s2 = body.conductivityY;
            }
            if (!axisymmetric) record.flags &= static_cast<uint16_t>(~AcLabelBits::kByRadius);
            if ((record.flags & AcLabelBits::kTotalCurrent) && record.sigma != 0 && omega != 0)
                record.flags |= AcLabelBits::kOuterSource;
            label.block = static_cast<int>(blockLabels.size());
            blockLabels.push_back(std::move(record));
        }
        if (label.usage & ModelSpace::ModelFile::kLabelEdge) {
            const DataEditor::Item& item = *find(label.name, 1);
            HEEdgeBody body;
            body.Decode(item);
            RefuseLabelValue(RefuseHarmonicEdge(body), 1, label.name, file);
            AcEdgeLabel record;
            record.kind = body.kind;
            if (body.kind == HEEdgeBody::dirichlet) {
                record.flags |= AcLabelBits::kMaterial;
                const DataItemLinearRW& amplitude = body.dirichletValue.Amplitude();
                const DataItemSingleRW<float>& phase = body.dirichletValue.Phase();
                record.value = PolarItem(amplitude, phase, label.name);
                // In the axisymmetric class the linear value a0 + a1 x + a2 y
                // of the stored coefficients becomes a0 + a1 x y + a2 y^2 / 2.
                const std::string name = label.name;
                record.axialValue = [amplitude, phase, name](double x, double y) {
                    float a0 = 0, ax = 0, ay = 0;
                    amplitude.GetLinear(a0, ax, ay);
                    const double a = a0 + ax * x * y + ay * y * y / 2.0;
                    return ComplexFromPolarDeg(a, ItemAt(phase, x, y, name));
                };
            } else if (body.kind == HEEdgeBody::neumann) {
                record.flags |= AcLabelBits::kSource;
                record.source = PolarItem(body.neumannValue.SubItem(0),
                                          body.neumannValue.SubItem(1), label.name);
            }
            label.edge = static_cast<int>(edgeLabels.size());
            edgeLabels.push_back(std::move(record));
        }
        if (label.usage & ModelSpace::ModelFile::kLabelNode) {
            const DataEditor::Item& item = *find(label.name, 2);
            HENodeBody body;
            body.Decode(item);
            RefuseLabelValue(RefuseHarmonicVertex(body), 2, label.name, file);
            AcVertexLabel record;
            if (body.kind == HENodeBody::dirichlet) {
                record.flags |= AcLabelBits::kMaterial;
                record.value = PolarItem(body.dirichletValue.SubItem(0),
                                         body.dirichletValue.SubItem(1), label.name);
            } else if (body.kind == HENodeBody::loading) {
                record.flags |= AcLabelBits::kSource;
                record.source = PolarItem(body.loadingValue.SubItem(0),
                                          body.loadingValue.SubItem(1), label.name);
            }
            label.vertex = static_cast<int>(vertexLabels.size());
            vertexLabels.push_back(std::move(record));
        }
    }
}

// ---------------------------------------------------------------------------
// The circuit.

namespace {

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

void Solver::CreateCircuitModel() {
    using namespace AcLabelBits;
    circuit.reset();
    // An AC conduction problem never carries a circuit (CProblemDoc::
    // HasCircuit): a circuit name left from a change of kind is no part of
    // it, hidden in its tree and sheet and ignored by its post-processing,
    // and the solve ignores it too.
    if (problem == nullptr || !ProblemCarriesCircuit(*problem)) return;
    // A circuit drives conductors of a total current through their area,
    // which only AC magnetics has; should another kind ever carry one, it
    // is refused rather than solved as if it had none.
    if (kind != kKindAcMagnetic)
        ThrowNotAvailable(
            "A circuit in an AC conduction problem (\"" + problem->m_szFile[kSlotCircuit].str() +
            "\"; a circuit couples only to the conductors of an AC magnetics problem, which carry "
            "its current through their area, and an AC conduction problem has none: model the "
            "circuit's sources with prescribed potentials)");
    auto model = std::make_unique<CircuitModel>();
    model->Load(*problem, omega);
    for (AcCircuitElement& element : model->elements) {
        if (element.kind != AcCircuitElementKind::kConductor) continue;
        AcBlockLabel* data = nullptr;
        for (const ModelLabel& label : modelLabels)
            if (label.block >= 0 && SameNameIgnoringCase(label.name, element.name))
                data = &blockLabels[static_cast<std::size_t>(label.block)];
        if (data == nullptr || (data->flags & kMaterial) == 0 || data->sigma == 0)
            SolverSpace::ThrowFormattedMessage(kMsgCircuitBlockUnbound, {element.name});
        if (data->flags & kTotalCurrent)
            throw SolverTextError("The area label \"" + data->name +
                                  "\" has a prescribed total current and is also an element of "
                                  "the problem's circuit, which drives its current.");
        data->flags |= kCircuit | kOuterSource;
    }
    // Every conducting area label is a conductor of the circuit: its
    // current is what the circuit lets through it.
    for (const AcBlockLabel& data : blockLabels)
        if ((data.flags & kMaterial) != 0 && data.sigma != 0 && (data.flags & kCircuit) == 0)
            SolverSpace::ThrowFormattedMessage(kMsgCircuitNoBlock, {data.name});
    circuit = std::move(model);
}

void Solver::BindCircuitConductors() {
    if (circuit == nullptr) return;
    for (AcCircuitElement& element : circuit->elements) {
        if (element.kind != AcCircuitElementKind::kConductor) continue;
        // One conductor, or a label's separate conductors in series.
        element.conductor = -1;
        element.moreInSeries.clear();
        for (std::size_t c = 0; c < conductors.size(); ++c) {
            const AcConductor& conductor = conductors[c];
            if (!conductor.circuit || !conductor.used ||
                !SameNameIgnoringCase(blockLabels[static_cast<std::size_t>(conductor.label)].name,
                                      element.name))
                continue;
            if (element.conductor < 0)
                element.conductor = static_cast<int>(c);
            else
                element.moreInSeries.push_back(static_cast<int>(c));
        }
        if (element.conductor < 0)
            SolverSpace::ThrowFormattedMessage(kMsgCircuitBlockUnbound, {element.name});
    }
}

// ---------------------------------------------------------------------------
// Binding and checks.

void Solver::BindLabels() {
    using namespace AcLabelBits;
    const auto modelLabel = [&](int index) -> const ModelLabel* {
        if (index < 0 || static_cast<std::size_t>(index) >= modelLabels.size()) return nullptr;
        return &modelLabels[static_cast<std::size_t>(index)];
    };
    // Blocks.
    for (std::size_t a = 0; a < blocks.size(); ++a) {
        SolverBlock& block = *blocks[a];
        BlockInfo& info = blockInfo[a];
        const ModelLabel* label = modelLabel(info.label);
        info.label = label != nullptr ? label->block : -1;
        block.flags = 0;
        if (info.label < 0) continue;
        const AcBlockLabel& data = blockLabels[static_cast<std::size_t>(info.label)];
        if ((data.flags & kMaterial) == 0) continue;
        if (!info.meshed || block.loop.empty())
            SolverSpace::ThrowFormattedMessage(kMsgBlockNotMeshed, {data.name});
        block.flags = AcBlockFlags::kLive;
        if (data.flags & kSource) block.flags |= AcBlockFlags::kSource;
        if (data.flags & kPolar) block.flags |= AcBlockFlags::kPolarAxes;
        if (data.flags & kTotalCurrent) block.flags |= AcBlockFlags::kTotalCurrent;
        if (data.flags & kOuterSource) block.flags |= AcBlockFlags::kOuterSource;
        // Separate conductors in series under the label's voltage (with a
        // total current, or in a circuit, each has its current found by
        // the outer iteration instead).
        if ((data.flags & kSeparate) && !(data.flags & (kTotalCurrent | kCircuit)))
            block.flags |= AcBlockFlags::kSeparateConductor;
        if (data.flags & kByRadius) block.flags |= AcBlockFlags::kAreaByRadius;
    }
    // Edges: live beside a live block.
    const auto liveArea = [&](int area) {
        return area >= 0 && static_cast<std::size_t>(area) < blocks.size() &&
               (blocks[static_cast<std::size_t>(area)]->flags & AcBlockFlags::kLive) != 0;
    };
    for (std::size_t e = 0; e < edges.size(); ++e) {
        SolverEdge& edge = edges[e];
        EdgeInfo& info = edgeInfo[e];
        const ModelLabel* label = modelLabel(info.label);
        info.label = label != nullptr ? label->edge : -1;
        edge.flags = 0;
        if (!liveArea(info.side[0]) && !liveArea(info.side[1])) continue;
        edge.flags = SolverEdgeFlags::kLive;
        if (info.label >= 0) {
            const AcEdgeLabel& data = edgeLabels[static_cast<std::size_t>(info.label)];
            if (data.flags & kMaterial) edge.flags |= SolverEdgeFlags::kPrescribed;
            if (data.flags & kSource) edge.flags |= kEdgeSurfaceSource;
            if (data.kind == HEEdgeBody::floating) edge.flags |= SolverEdgeFlags::kEqualPotential;
            if (data.kind == HEEdgeBody::evenPeriodic) edge.flags |= SolverEdgeFlags::kPeriodic;
            if (data.kind == HEEdgeBody::oddPeriodic)
                edge.flags |= SolverEdgeFlags::kPeriodic | SolverEdgeFlags::kOddPeriodic;
        }
        if (magneticAxisymmetric && info.straight && edge.startVertex->y == 0.0f &&
            edge.endVertex->y == 0.0f) {
            edge.flags = SolverEdgeFlags::kLive | SolverEdgeFlags::kPrescribed;
            info.onAxis = true;
        }
    }
    // Vertices: live at a live edge; fixed by their label, by the axis or
    // by a prescribed edge.
    for (VertexNode& v : vertices) {
        v.flags = 0;
        v.fixed = 0;
    }
    for (SolverEdge& edge : edges) {
        if ((edge.flags & SolverEdgeFlags::kLive) == 0) continue;
        edge.startVertex->flags |= VertexNodeFlags::kLive;
        edge.endVertex->flags |= VertexNodeFlags::kLive;
    }
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        VertexNode& v = vertices[i];
        const ModelLabel* label = modelLabel(vertexLabel[i]);
        vertexLabel[i] = label != nullptr ? label->vertex : -1;
        if ((v.flags & VertexNodeFlags::kLive) == 0) continue;
        if (vertexLabel[i] >= 0) {
            const AcVertexLabel& data = vertexLabels[static_cast<std::size_t>(vertexLabel[i])];
            if (data.flags & kSource) v.flags |= VertexNodeFlags::kPointSource;
            if (data.flags & kMaterial) v.fixed = 1;
        }
        if (magneticAxisymmetric && v.y == 0.0f) {
            v.fixed = 1;
            v.flags &= static_cast<uint16_t>(~VertexNodeFlags::kPointSource);
        }
    }
    for (SolverEdge& edge : edges) {
        if ((edge.flags & SolverEdgeFlags::kLive) == 0) continue;
        if (edge.flags & SolverEdgeFlags::kPrescribed) {
            edge.startVertex->fixed = 1;
            edge.endVertex->fixed = 1;
        }
        if (edge.flags & SolverEdgeFlags::kEqualPotential) {
            const uint16_t group =
                VertexNodeFlags::kLinkedMember | VertexNodeFlags::kMasterOrVisited;
            edge.startVertex->flags |= group;
            edge.endVertex->flags |= group;
        }
    }
    // Conductors: one per label of a prescribed total current (or of the
    // circuit), one per top-level area of a label of separate conductors.
    conductors.clear();
    const auto liveBlock = [&](std::size_t a) {
        return (blocks[a]->flags & AcBlockFlags::kLive) != 0;
    };
    // Per area: whether a live area of its label refers to it.
    std::vector<bool> livePiece(blocks.size(), false);
    for (std::size_t p = 0; p < blocks.size(); ++p) {
        const int parent = blockInfo[p].parent;
        if (parent >= 0 && static_cast<std::size_t>(parent) < blocks.size() && liveBlock(p) &&
            blockInfo[p].label == blockInfo[static_cast<std::size_t>(parent)].label)
            livePiece[static_cast<std::size_t>(parent)] = true;
    }
    for (std::size_t l = 0; l < blockLabels.size(); ++l) {
        AcBlockLabel& data = blockLabels[l];
        data.reciprocalAreaSum = 0;
        if (data.flags & kSeparate) {
            // Every area of the label that lies in no other area is a
            // conductor of its own (a hole takes its container's, below).
            // At a total current each carries that current; in a circuit
            // its block element drives them in series; otherwise the
            // label's voltage drives them all in series.
            const bool total = (data.flags & kTotalCurrent) != 0;
            const bool inCircuit = (data.flags & kCircuit) != 0;
            for (std::size_t a = 0; a < blocks.size(); ++a) {
                if (blockInfo[a].label != static_cast<int>(l) || blockInfo[a].parent >= 0) continue;
                // A meshed block may be kept in pieces that refer to it:
                // they are parts of its conductor.
                const bool used = liveBlock(a) || livePiece[a];
                AcConductor c;
                c.label = static_cast<int>(l);
                c.block = static_cast<int>(a);
                c.used = used;
                c.sigma = data.sigma;
                c.circuit = inCircuit;
                c.series = c.used && !total && !inCircuit && data.sigma != 0;
                c.outer = c.used && ((data.flags & kOuterSource) != 0 || c.series);
                c.x = c.used && total && data.source ? data.source(0.0, 0.0) : Complex{};
                blockInfo[a].conductor = static_cast<int>(conductors.size());
                conductors.push_back(c);
            }
            continue;
        }
        if ((data.flags & (kTotalCurrent | kCircuit)) == 0) continue;
        // Every such label has its record, in label order (the results
        // file's conductor block has one value for each); one whose blocks
        // are all dead carries no current.
        bool used = false;
        for (std::size_t a = 0; a < blocks.size(); ++a)
            if ((blocks[a]->flags & AcBlockFlags::kLive) &&
                blockInfo[a].label == static_cast<int>(l))
                used = true;
        AcConductor c;
        c.label = static_cast<int>(l);
        c.used = used;
        c.sigma = data.sigma;
        c.outer = used && (data.flags & kOuterSource) != 0;
        c.circuit = (data.flags & kCircuit) != 0;
        c.x = used && !c.circuit && data.source ? data.source(0.0, 0.0) : Complex{};
        const int index = static_cast<int>(conductors.size());
        conductors.push_back(c);
        for (std::size_t a = 0; a < blocks.size(); ++a)
            if ((blocks[a]->flags & AcBlockFlags::kLive) &&
                blockInfo[a].label == static_cast<int>(l))
                blockInfo[a].conductor = index;
    }
    // A hole takes the conductor of the block that contains it.
    for (std::size_t a = 0; a < blocks.size(); ++a) {
        BlockInfo& info = blockInfo[a];
        if (info.parent < 0 || (blocks[a]->flags & AcBlockFlags::kLive) == 0) continue;
        const BlockInfo& outer = blockInfo[static_cast<std::size_t>(info.parent)];
        if (info.conductor < 0 && outer.conductor >= 0 && info.label == outer.label)
            info.conductor = outer.conductor;
    }
    BindCircuitConductors();
}

void Solver::CheckBlocks() {
    bool anyLive = false;
    for (const auto& block : blocks) anyLive |= (block->flags & AcBlockFlags::kLive) != 0;
    if (!anyLive) ThrowMessageId(kMsgNoLiveBlock);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        VertexNode& v = vertices[i];
        if ((v.flags & VertexNodeFlags::kLive) == 0) {
            v.fixed = 0;
            v.flags = 0;
            vertexLabel[i] = -1;
        }
        if (v.fixed != 0 && (v.flags & VertexNodeFlags::kLinkedMember))
            ThrowMessageId(kMsgFixedInGroup + kind);
    }
    for (std::size_t e = 0; e < edges.size(); ++e) {
        SolverEdge& edge = edges[e];
        if ((edge.flags & SolverEdgeFlags::kLive) == 0) {
            edge.flags = 0;
            edgeInfo[e].label = -1;
            continue;
        }
        // A nonzero prescribed value where the axis holds the potential at 0.
        if (magneticAxisymmetric && (edge.flags & SolverEdgeFlags::kPrescribed) &&
            !edgeInfo[e].onAxis) {
            for (const VertexNode* v : {edge.startVertex, edge.endVertex})
                if (v->y == 0.0f && std::abs(EdgeValueAt(edgeInfo[e].label, v->x, v->y)) != 0.0)
                    ThrowMessageId(kMsgValueOnAxis);
        }
    }
}

Complex Solver::EdgeValueAt(int label, double x, double y) const {
    if (label < 0) return {};
    const AcEdgeLabel& data = edgeLabels[static_cast<std::size_t>(label)];
    if ((data.flags & AcLabelBits::kMaterial) == 0) return {};
    return axisymmetric ? data.axialValue(x, y) : data.value(x, y);
}

void Solver::SetVertexValues() {
    std::vector<Complex> sum(vertices.size());
    std::vector<int> count(vertices.size(), 0);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const SolverEdge& edge = edges[e];
        if ((edge.flags & SolverEdgeFlags::kLive) == 0 ||
            (edge.flags & SolverEdgeFlags::kPrescribed) == 0)
            continue;
        const int label = edgeInfo[e].onAxis ? -1 : edgeInfo[e].label;
        for (const VertexNode* v : {edge.startVertex, edge.endVertex}) {
            const auto i = static_cast<std::size_t>(v - vertices.data());
            sum[i] += EdgeValueAt(label, v->x, v->y);
            ++count[i];
        }
    }
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        VertexNode& v = vertices[i];
        v.work = Complex{};
        if (v.fixed == 0) continue;
        const int label = vertexLabel[i];
        if (magneticAxisymmetric && v.y == 0.0f) {
            v.work = Complex{};
        } else if (label >= 0 &&
                   (vertexLabels[static_cast<std::size_t>(label)].flags & AcLabelBits::kMaterial)) {
            v.work = vertexLabels[static_cast<std::size_t>(label)].value(v.x, v.y);
        } else if (count[i] > 0) {
            v.work = sum[i] / static_cast<double>(count[i]);
        }
    }
}

void Solver::CheckSources() {
    if (omega != 0) {
        for (std::size_t a = 0; a < blocks.size(); ++a) {
            if ((blocks[a]->flags & AcBlockFlags::kLive) == 0) continue;
            const AcBlockLabel& data = blockLabels[static_cast<std::size_t>(blockInfo[a].label)];
            const bool conducting =
                kind == kKindAcMagnetic ? data.sigma != 0 : (data.s1 != 0 || data.s2 != 0);
            if (conducting) return;
        }
    }
    for (const VertexNode& v : vertices)
        if ((v.flags & VertexNodeFlags::kLive) && v.fixed != 0) return;
    ThrowMessageId(kMsgNoExcitation);
}

// ---------------------------------------------------------------------------
// Assembly.

void Solver::SetEdgeNodeValues(std::size_t e) {
    SolverEdge& edge = edges[e];
    const int label = edgeInfo[e].onAxis ? -1 : edgeInfo[e].label;
    for (std::size_t i = 0; i < edge.ChainCount(); ++i) {
        EdgeNode& node = edge.Node(i);
        node.fixed = 1;
        node.work = EdgeValueAt(label, node.x, node.y);
    }
}

void Solver::ReadEdgeNodes(CFile& modelFile) {
    // The chain nodes of all edges, live or not, in one read; each live
    // edge's chain made from its records on its own (in fixed chunks, on the
    // threads in a threaded solve), the prescribed values then set in edge
    // order (a value's formula binds its values in the label).
    std::vector<std::size_t> first(edges.size() + 1, 0);
    for (std::size_t e = 0; e < edges.size(); ++e) first[e + 1] = first[e] + 8 * edgeInfo[e].inner;
    std::vector<std::uint8_t> bytes(first.back());
    if (!bytes.empty()) ReadFileExact(modelFile, bytes.data(), bytes.size());
    const std::string path = modelFile.GetFilePath();
    constexpr int64_t kEdgeChunk = 1024;
    const auto count = static_cast<int64_t>(edges.size());
    const int64_t chunks = SolverSpace::ChunkCount(count, kEdgeChunk);
    SolverSpace::ParallelTasks(chunks, parallelBlocks, [&](int64_t chunk) {
        const auto end =
            static_cast<std::size_t>(SolverSpace::ChunkBegin(count, chunks, chunk + 1));
        for (auto e = static_cast<std::size_t>(SolverSpace::ChunkBegin(count, chunks, chunk));
             e < end; ++e) {
            SolverEdge& edge = edges[e];
            if ((edge.flags & SolverEdgeFlags::kLive) == 0)
                edge.AllocateChain(0);
            else
                edge.DecodeChain(bytes.data() + first[e], edgeInfo[e].inner, axisymmetric, path);
        }
    });
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const SolverEdge& edge = edges[e];
        if ((edge.flags & SolverEdgeFlags::kLive) != 0 &&
            (edge.flags & SolverEdgeFlags::kPrescribed) != 0)
            SetEdgeNodeValues(e);
    }
    // Conductor areas measured along edges (a conductor whose elements do
    // not build its area up themselves).
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const SolverEdge& edge = edges[e];
        if ((edge.flags & SolverEdgeFlags::kLive) == 0) continue;
        EdgeConductorSide side[2];
        for (int s = 0; s < 2; ++s) {
            const int area = edgeInfo[e].side[s];
            if (area < 0) continue;
            const BlockInfo& info = blockInfo[static_cast<std::size_t>(area)];
            side[s].blockFlags = blocks[static_cast<std::size_t>(area)]->flags;
            if (info.conductor >= 0) {
                side[s].conductor = &conductors[static_cast<std::size_t>(info.conductor)];
                side[s].conductorArea = &conductors[static_cast<std::size_t>(info.conductor)].area;
            }
        }
        AddEdgeConductorAreas(edge, side[0], side[1], axisymmetric);
    }
    // Conductors in series share their label's voltage in proportion to
    // 1 / S: the label keeps the sum of their reciprocal areas.
    for (const AcConductor& c : conductors) {
        if (!c.series) continue;
        if (!(c.area > 0.0) || !std::isfinite(c.area))
            throw SolverTextError("A conductor of the area label \"" +
                                  blockLabels[static_cast<std::size_t>(c.label)].name +
                                  "\" has no area to carry its current.");
        blockLabels[static_cast<std::size_t>(c.label)].reciprocalAreaSum += 1.0 / c.area;
    }
}

void Solver::RecordArray::Assign(std::size_t count, bool parallel) {
    static_assert(std::is_trivially_destructible_v<EdgeNode>,
                  "the records are freed without destroying them");
    m_records.reset();
    m_size = 0;
    if (count == 0) return;
    const std::size_t bytes = count * sizeof(EdgeNode);
    m_records = std::unique_ptr<EdgeNode, Free>(static_cast<EdgeNode*>(ChunkArena::Allocate(bytes)),
                                                Free{bytes});
    m_size = count;
    constexpr std::size_t kPiece = std::size_t{1} << 13;
    const auto pieces = static_cast<int64_t>((count + kPiece - 1) / kPiece);
    EdgeNode* const records = m_records.get();
    SolverSpace::ParallelTasks(pieces, parallel, [&](int64_t piece) {
        const std::size_t first = static_cast<std::size_t>(piece) * kPiece;
        const std::size_t end = std::min(count, first + kPiece);
        for (std::size_t i = first; i < end; ++i) new (records + i) EdgeNode{};
    });
}

void Solver::Assemble(CFile& modelFile) {
    const SolverSpace::StageTimer timer("assembly");
    // 1. The shared workspace, sized for the largest live block.
    std::size_t largest = 0;
    for (std::size_t a = 0; a < blocks.size(); ++a)
        if (blocks[a]->flags & AcBlockFlags::kLive)
            largest = std::max(largest, std::size_t{blockInfo[a].boundary});
    // The threads are decided first: the chains are read on them.
    {
        int64_t interior = 0;
        for (std::size_t a = 0; a < blocks.size(); ++a)
            if (blocks[a]->flags & AcBlockFlags::kLive) interior += blockInfo[a].interior;
        parallelBlocks = SolverSpace::UseThreads(interior);
        largeSolve = SolverSpace::LargeSolve(interior);
    }
    // The chains are read first: the loop's node count needs them.
    ReadEdgeNodes(modelFile);
    BuildPeriodicPairs();
    for (std::size_t a = 0; a < blocks.size(); ++a)
        if (blocks[a]->flags & AcBlockFlags::kLive)
            largest = std::max(largest, blocks[a]->BoundaryCount());
    // A solve on threads gives every block a workspace of its own, so that
    // blocks can be assembled, factorized and multiplied at once; alone, the
    // blocks share one, as long as the largest boundary.
    int64_t interior = 0;
    std::size_t total = 0;
    for (std::size_t a = 0; a < blocks.size(); ++a) {
        if (!(blocks[a]->flags & AcBlockFlags::kLive)) continue;
        interior += blockInfo[a].interior;
        total += blocks[a]->BoundaryCount();
    }
    parallelBlocks = SolverSpace::UseThreads(interior);
    m_storeTargets.clear();
    m_storeStart.clear();
    m_storeSources.clear();
    workspace.Assign(parallelBlocks ? total : largest, parallelBlocks);
    {
        std::size_t offset = 0;
        for (auto& blockPtr : blocks) {
            blockPtr->workspaceOffset = offset;
            if (parallelBlocks && (blockPtr->flags & AcBlockFlags::kLive))
                offset += blockPtr->BoundaryCount();
        }
    }
    if (progress != nullptr) progress->SetProgressPercent(0, SolveDialog::kStatusBar);

    // 2. Block by block: assembly and interior elimination. On threads the
    // blocks read since the last batch are assembled and factorized together:
    // the reading stays in file order, and what each block collected on its
    // boundary is added to the skeleton in block order, so every sum is that
    // of the plain loop. A block whose assembly adds to something shared
    // (its conductor's area) or evaluates a source formula is assembled on
    // this thread as it is read.
    const AcElementClass cls{kind, axisymmetric};
    ModelSpace::AreaMeshReader reader;
    const auto count = static_cast<long long>(blocks.size());
    // A block that a worker assembles is also loaded, decoded and linked
    // there, from the records read here in file order.
    struct Pending {
        SolverBlock* block;
        AcBlockTerms terms;
        bool assembled;
        ModelSpace::AreaMeshCounts counts;
        int64_t area;
        const std::uint8_t* records;  // its mesh records, read beforehand
    };
    const std::string path = modelFile.GetFilePath();
    std::vector<Pending> batch;
    // The batch's decoded meshes, linked on the threads; kept from batch to
    // batch so that their buffers are reused.
    std::vector<std::unique_ptr<ModelSpace::AreaMeshReader>> meshes;
    // A block's interior factorization reads and writes nothing but the
    // block's own records and workspace, and nothing before the iteration
    // reads its factor. So each batch's factorizations run in the same pool
    // loop as the next batch's assembly (one loop a batch, its tasks first,
    // so that a failure of theirs is the one reported, as when they ran
    // first), and the last batch's run beside the coarse system's
    // factorization. A failure met before deferred factorizations have run
    // lets them run first: their failure, which came first in file order,
    // is the one reported.
    std::vector<SolverBlock*> toFactor;
    const auto factorBlocks = [](const std::vector<SolverBlock*>& list) {
        SolverSpace::ParallelTasks(static_cast<int64_t>(list.size()), true, [&](int64_t b) {
            SolverBlock& block = *list[static_cast<std::size_t>(b)];
            block.SplitCouplings();
            block.FactorInterior();
        });
    };
    const auto factorFirst = [&](std::exception_ptr failure) {
        const std::vector<SolverBlock*> list = std::move(toFactor);
        toFactor.clear();
        factorBlocks(list);
        std::rethrow_exception(failure);
    };
    // What a batch's blocks collected on their boundary is added to the
    // skeleton in block order by the first task of the next batch's loop,
    // beside the other tasks: it writes the skeleton's sums, which neither
    // the factorizations (the blocks' own rings and interiors) nor the next
    // blocks' loads (the skeleton's places, values and fixed marks) touch,
    // and nothing reads them before the skeleton's condensation. The last
    // batch's are added after its loop.
    const auto storeBlocks = [](const std::vector<SolverBlock*>& list) {
        for (SolverBlock* block : list) block->StoreWorkspace();
    };
    // `alongside`, when given, runs as the loop's last task: a failure of
    // the batch's blocks, earlier in the file, is the one reported.
    const auto finishBatch = [&](const std::function<void()>& alongside) {
        const std::vector<SolverBlock*> factoring = std::move(toFactor);
        toFactor.clear();
        const auto f = static_cast<int64_t>(factoring.size());
        const auto n = static_cast<int64_t>(batch.size());
        const int64_t s = f != 0 ? 1 : 0;
        const int64_t more = alongside ? 1 : 0;
        SolverSpace::ParallelTasks(s + f + n + more, true, [&](int64_t task) {
            if (task == s + f + n) {
                alongside();
                return;
            }
            if (task < s) {
                storeBlocks(factoring);
                return;
            }
            task -= s;
            if (task < f) {
                SolverBlock& block = *factoring[static_cast<std::size_t>(task)];
                block.SplitCouplings();
                block.FactorInterior();
                return;
            }
            const auto b = static_cast<std::size_t>(task - f);
            Pending& p = batch[b];
            if (p.assembled) return;
            ModelSpace::AreaMeshReader& mesh = *meshes[b];
            mesh.Decode(p.records, p.counts.Bytes(), p.counts, path, p.area);
            p.block->LoadWorkspace(workspace.data() + p.block->workspaceOffset,
                                   workspace.size() - p.block->workspaceOffset);
            p.block->LinkMesh(mesh);
            p.block->Assemble(p.terms);
            p.block->ApplyFixedNeighbours();
        });
        for (Pending& p : batch) toFactor.push_back(p.block);
        batch.clear();
    };
    long long shownPercent = -1;
    int shownBar = -1;
    const auto showProgress = [&](std::size_t a) {
        if (progress == nullptr) return;
        // Shown when a figure changes: at 1M the blocks are 16,000, and
        // formatting the line for each took 10 ms of the reading thread.
        const auto done = static_cast<long long>(a + 1);
        const long long percent = done * 100 / count;
        const auto bar =
            static_cast<int>(static_cast<double>(done) / static_cast<double>(count) * 100 + 0.5);
        if (percent != shownPercent || bar != shownBar) {
            shownPercent = percent;
            shownBar = bar;
            progress->FormatMessage(SolveDialog::kStatusLine, kTextBlockProgress,
                                    {percent, std::string("%")});
            progress->SetProgressPercent(bar, SolveDialog::kStatusBar);
            progress->SetStage(SolveDialog::kStageAssembly);
        }
    };
    // A live block's terms, made in block order (a source formula or a
    // material may be refused, and the first block refused is reported).
    const auto blockTerms = [&](std::size_t a) {
        const SolverBlock& block = *blocks[a];
        const BlockInfo& info = blockInfo[a];
        const AcBlockLabel& data = blockLabels[static_cast<std::size_t>(info.label)];
        AcBlockTerms terms;
        terms.cls = cls;
        terms.material = MakeBlockMaterial(kind, data.k1, data.k2, data.sigma, data.s1, data.s2,
                                           omega, (block.flags & AcBlockFlags::kPolarAxes) != 0);
        AcConductor* conductor =
            info.conductor >= 0 ? &conductors[static_cast<std::size_t>(info.conductor)] : nullptr;
        if (block.flags & AcBlockFlags::kSource) {
            AcBlockSource setting;
            setting.blockFlags = block.flags;
            setting.labelFlags = data.flags;
            setting.sigma = kind == kKindAcMagnetic ? data.sigma : 0.0;
            setting.circuit = (data.flags & AcLabelBits::kCircuit) != 0;
            setting.conductorArea = conductor != nullptr ? conductor->area : 0.0;
            setting.labelReciprocalAreaSum = data.reciprocalAreaSum;
            setting.axisymmetric = axisymmetric;
            setting.depth = depth;
            bool perEdge = false;
            const Complex given = data.source ? data.source(0.0, 0.0) : Complex{};
            terms.sourceDensity = BlockSourceDensity(given, setting, perEdge);
            if (perEdge) terms.sourceAt = data.source;
        }
        terms.conductorWeights =
            (block.flags & (AcBlockFlags::kOuterSource | AcBlockFlags::kSeparateConductor)) != 0;
        terms.conductorArea = (block.flags & AcBlockFlags::kOuterSource) && conductor != nullptr
                                  ? &conductor->area
                                  : nullptr;
        return terms;
    };
    const auto countsOf = [&](std::size_t a) {
        const BlockInfo& info = blockInfo[a];
        return ModelSpace::AreaMeshCounts{info.meshEdges, info.interior, info.boundary};
    };
    // A dead block's records are passed over as the plain loop does.
    const auto skipDead = [&](std::size_t a) {
        const BlockInfo& info = blockInfo[a];
        const int64_t skip = 4 * int64_t{info.meshEdges} + 10 * int64_t{info.interior};
        if (skip != 0) modelFile.Seek(skip, CFile::current);
    };
    // Two buffers for the blocks' mesh records on threads, one read into
    // while the other's blocks are decoded; never cleared (every byte decoded
    // is read first). They outlive the loop: the last batch is assembled
    // after it.
    ChunkArena::Bytes buffers[2];
    try {
        if (parallelBlocks) {
            // The blocks' records follow one another in the file, dead ones
            // included. They are read a batch at a time, each batch's as the
            // last task of the loop that assembles the batch before, so that
            // this thread neither waits for the file nor first touches a
            // growing buffer between batches. A batch ends at the live block
            // that brings its interior unknowns to ParallelBatchNodes, or at
            // the last block.
            struct Span {
                std::size_t end;    // one past its last block
                std::size_t bytes;  // its blocks' mesh records
                bool full;          // ended by its unknowns, not by the last block
            };
            std::vector<Span> spans;
            std::size_t largest = 0;
            {
                std::size_t bytes = 0;
                int64_t nodes = 0;
                for (std::size_t a = 0; a < blocks.size(); ++a) {
                    const bool live = (blocks[a]->flags & AcBlockFlags::kLive) != 0;
                    bytes += countsOf(a).Bytes();
                    if (live) nodes += blockInfo[a].interior;
                    const bool full = live && nodes >= SolverSpace::ParallelBatchNodes();
                    if (full || a + 1 == blocks.size()) {
                        spans.push_back(Span{a + 1, bytes, full});
                        largest = std::max(largest, bytes);
                        bytes = 0;
                        nodes = 0;
                    }
                }
            }
            for (ChunkArena::Bytes& buffer : buffers)
                buffer = ChunkArena::AllocateBytes(std::max<std::size_t>(largest, 1));
            const auto readSpan = [&](std::size_t s) {
                if (spans[s].bytes != 0)
                    ReadFileExact(modelFile, buffers[s % 2].get(), spans[s].bytes);
            };
            // A span whose read failed is read again block by block as the
            // plain loop reads it (dead blocks passed over); the blocks before
            // the one whose read fails are still made, so that a failure of
            // theirs, earlier in the file, is the one reported.
            std::exception_ptr readFailure;
            const auto readInOrder = [&](std::size_t s, std::size_t first) {
                std::uint8_t* at = buffers[s % 2].get();
                for (std::size_t a = first; a < spans[s].end; ++a) {
                    const std::size_t size = countsOf(a).Bytes();
                    try {
                        if ((blocks[a]->flags & AcBlockFlags::kLive) == 0)
                            skipDead(a);
                        else if (size != 0)
                            ReadFileExact(modelFile, at, size);
                    } catch (...) {
                        readFailure = std::current_exception();
                        return a;
                    }
                    at += size;
                }
                return spans[s].end;
            };
            bool readFailed = false;
            std::uint64_t readStart = modelFile.GetPosition();
            const auto readAhead = [&](std::size_t s) {
                readStart = modelFile.GetPosition();
                try {
                    readSpan(s);
                    readFailed = false;
                } catch (...) {
                    readFailed = true;
                }
            };
            readAhead(0);
            std::size_t a = 0;
            for (std::size_t s = 0; s < spans.size(); ++s) {
                std::size_t readable = spans[s].end;
                if (readFailed) {
                    modelFile.Seek(static_cast<std::int64_t>(readStart), CFile::begin);
                    readable = readInOrder(s, a);
                    readFailed = false;
                }
                const std::uint8_t* records = buffers[s % 2].get();
                for (; a < readable; ++a) {
                    SolverBlock& block = *blocks[a];
                    const ModelSpace::AreaMeshCounts counts = countsOf(a);
                    if (block.flags & AcBlockFlags::kLive) {
                        CheckCancel();
                        AcBlockTerms terms = blockTerms(a);
                        const bool alone = terms.conductorArea != nullptr || terms.sourceAt;
                        if (meshes.size() <= batch.size())
                            meshes.push_back(std::make_unique<ModelSpace::AreaMeshReader>());
                        if (alone) {
                            ModelSpace::AreaMeshReader& mesh = *meshes[batch.size()];
                            block.LoadWorkspace(workspace.data() + block.workspaceOffset,
                                                workspace.size() - block.workspaceOffset);
                            mesh.Decode(records, counts.Bytes(), counts, path,
                                        static_cast<int64_t>(a));
                            block.LinkMesh(mesh);
                            block.Assemble(terms);
                            block.ApplyFixedNeighbours();
                        }
                        batch.push_back({&block, std::move(terms), alone, counts,
                                         static_cast<int64_t>(a), records});
                    }
                    records += counts.Bytes();
                    showProgress(a);
                }
                if (readFailure) {
                    // The blocks read so far are made as the plain loop makes
                    // them before it reaches the record it cannot read.
                    finishBatch({});
                    std::rethrow_exception(readFailure);
                }
                if (spans[s].full) {
                    const std::size_t next = s + 1;
                    if (next < spans.size())
                        finishBatch([&readAhead, next] { readAhead(next); });
                    else
                        finishBatch({});
                }
            }
        } else {
            for (std::size_t a = 0; a < blocks.size(); ++a) {
                SolverBlock& block = *blocks[a];
                if (block.flags & AcBlockFlags::kLive) {
                    CheckCancel();
                    const AcBlockTerms terms = blockTerms(a);
                    block.LoadWorkspace(workspace.data() + block.workspaceOffset,
                                        workspace.size() - block.workspaceOffset);
                    block.ReadMesh(modelFile, countsOf(a), reader, static_cast<int64_t>(a));
                    block.Assemble(terms);
                    block.ApplyFixedNeighbours();
                    block.StoreWorkspace();
                    block.SplitCouplings();
                    block.FactorInterior();
                } else {
                    skipDead(a);
                }
                showProgress(a);
            }
        }
        finishBatch({});
        storeBlocks(toFactor);
    } catch (...) {
        if (toFactor.empty()) throw;
        factorFirst(std::current_exception());
    }
    if (progress != nullptr) {
        progress->FormatMessage(SolveDialog::kStatusLine, kTextBoundaries);
        progress->SetStage(SolveDialog::kStageAssembly2);
    }

    // The skeleton's conditions and the coarse system, the last batch's
    // blocks factorized meanwhile (on threads beside the coarse system's
    // own factorization).
    try {
        CondenseSkeleton();
    } catch (...) {
        if (toFactor.empty()) throw;
        factorFirst(std::current_exception());
    }
    if (!parallelBlocks) {
        factorBlocks(toFactor);
        return;
    }
    // The block products' store targets are listed in the same loop, as its
    // first task (the longest: tens of milliseconds at 1M nodes, which the
    // calling thread spent alone at the iteration's first store while the
    // workers waited). The lists take only the records' and targets'
    // addresses, which nothing changes from here on; the factorizations
    // write the blocks' own rings, interiors and records' values. A failure
    // to list them leaves the lists empty, and the first store lists them
    // again, where its failure is reported as before.
    const auto f = static_cast<int64_t>(toFactor.size());
    SolverSpace::ParallelTasks(f + 1, true, [&](int64_t task) {
        if (task == 0) {
            try {
                ListStoreTargets();
            } catch (...) {
                m_storeTargets.clear();
                m_storeStart.clear();
                m_storeSources.clear();
            }
            return;
        }
        SolverBlock& block = *toFactor[static_cast<std::size_t>(task - 1)];
        block.SplitCouplings();
        block.FactorInterior();
    });
}

void Solver::CondenseSkeleton() {
    // 3. The preconditioner's diagonal takes the first place.
    for (VertexNode& v : vertices)
        if (v.flags & VertexNodeFlags::kLive) std::swap(v.diagonal, v.secondDiagonal);
    ForEachEdge([this](std::size_t k) {
        SolverEdge& edge = edges[k];
        if ((edge.flags & SolverEdgeFlags::kLive) == 0) return;
        for (std::size_t i = 0; i < edge.ChainCount(); ++i)
            std::swap(edge.Node(i).diagonal, edge.Node(i).secondDiagonal);
    });
    // 4. Edge conditions, then the chains' condensation.
    for (std::size_t e = 0; e < edges.size(); ++e)
        if (edges[e].flags & SolverEdgeFlags::kLive) ApplyEdgeCondition(e);
    MergePeriodicSides();
    // Each chain condensed on its own (in fixed chunks of edges, on the
    // threads in a threaded solve); what the chains take from their end
    // vertices' diagonals is taken afterwards in edge order, the end
    // vertex's before the start vertex's, as CondenseChain does.
    m_chainEnds.assign(edges.size(), ChainEnds{});
    ForEachEdge([this](std::size_t k) {
        SolverEdge& edge = edges[k];
        if ((edge.flags & SolverEdgeFlags::kLive) &&
            (edge.flags & (SolverEdgeFlags::kPrescribed | SolverEdgeFlags::kEqualPotential |
                           SolverEdgeFlags::kPeriodic)) == 0) {
            ChainEnds& ends = m_chainEnds[k];
            ends.start = ends.end = edge.CondenseChainNodes(ends.toStart, ends.toEnd);
        }
    });
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const ChainEnds& ends = m_chainEnds[k];
        if (!ends.start) continue;
        if (edges[k].endVertex != nullptr) edges[k].endVertex->diagonal -= ends.toEnd;
        if (edges[k].startVertex != nullptr) edges[k].startVertex->diagonal -= ends.toStart;
    }
    // 5. Vertex conditions.
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        VertexNode& v = vertices[i];
        if ((v.flags & VertexNodeFlags::kLive) &&
            (v.fixed != 0 || (v.flags & VertexNodeFlags::kPointSource)))
            ApplyVertexCondition(v, i);
    }
    // A periodic slave's preconditioner diagonal belongs to its point.
    for (VertexNode& v : vertices) {
        if ((v.flags & VertexNodeFlags::kLive) == 0 || (v.flags & VertexNodeFlags::kSlave) == 0 ||
            v.fixed != 0)
            continue;
        VertexNode* master = CoarseSystem::Representative(&v);
        if (master != &v && master->fixed == 0) master->diagonal += v.diagonal;
        v.diagonal = Complex{};
    }
    // 6. Vertices joined by equal-potential edges become one node, kept by
    // the first of each group in array order.
    edgeMaster.assign(edges.size(), nullptr);
    for (VertexNode& v : vertices)
        if ((v.flags & VertexNodeFlags::kLive) && (v.flags & VertexNodeFlags::kLinkedMember))
            v.flags |= VertexNodeFlags::kMasterOrVisited;
    for (VertexNode& v : vertices)
        if ((v.flags & VertexNodeFlags::kLive) && (v.flags & VertexNodeFlags::kLinkedMember) &&
            (v.flags & VertexNodeFlags::kMasterOrVisited))
            MergeLinkedNodes(v);
    // 7. The coarse vertex system. On threads its factorization runs on a
    // thread of its own while the solve goes on up to the first use of the
    // factor.
    CheckCancel();
    WaitForCoarseFactor();
    m_coarseSubstitution = CoarseSubstitution{};
    m_coarse = std::make_unique<CoarseSystem>(vertices.data(), vertices.size());
    CoarseSystem& coarse = *m_coarse;
    for (SolverEdge& edge : edges) coarse.AddEdge(edge);
    for (PeriodicPair& pair : periodicPairs)
        for (SolverEdge& segment : pair.segments) {
            if (segment.startVertex == segment.endVertex) {
                if (segment.startVertex->fixed == 0)
                    segment.startVertex->diagonal += 2.0 * segment.startPreconditioner;
            } else {
                coarse.AddCoupling(*segment.startVertex, *segment.endVertex,
                                   segment.startPreconditioner);
            }
        }
    if (parallelBlocks) {
        // The thread takes the system itself, not the member: the wait that
        // ends it moves the member away, maybe before the thread has begun.
        // Its substitution's arrays and plan are laid out there too: they
        // read the factor alone (the pivots' reciprocals and counts, the
        // vertices' addresses).
        // The iteration's first substitution waits for the factor alone.
        std::promise<void> factored;
        m_coarseFactored = factored.get_future();
        m_coarseFactoring = std::async(std::launch::async, [this, system = m_coarse.get(),
                                                            factored = std::move(factored)]() mutable {
            try {
                system->Factor(coarseEliminated, coarseFactor);
            } catch (...) {
                factored.set_exception(std::current_exception());
                throw;
            }
            factored.set_value();
            m_coarseSubstitution.Build(coarseEliminated, coarseFactor, vertices.data(),
                                       vertices.size(), 0, true);
        });
    } else {
        coarse.Factor(coarseEliminated, coarseFactor);
        m_coarse.reset();
    }
}

void Solver::ApplyEdgeCondition(std::size_t e) {
    SolverEdge& edge = edges[e];
    const std::size_t n = edge.ChainCount();
    if (edge.flags & SolverEdgeFlags::kPrescribed) {
        for (std::size_t i = 0; i < n; ++i) {
            EdgeNode& node = edge.Node(i);
            node.diagonal = Complex(1.0, 0.0);
            node.secondDiagonal = Complex{};
            node.rightSide = node.work;
        }
        return;
    }
    VertexNode& start = *edge.startVertex;
    VertexNode& end = *edge.endVertex;
    // Records -1 .. n from the start vertex to the end vertex.
    const auto record = [&](std::ptrdiff_t i) -> SkeletonNode& {
        if (i < 0) return start;
        if (static_cast<std::size_t>(i) >= n) return end;
        return edge.Node(static_cast<std::size_t>(i));
    };
    if (edge.flags & kEdgeSurfaceSource) {
        const AcEdgeLabel& data = edgeLabels[static_cast<std::size_t>(edgeInfo[e].label)];
        const auto valueAt = [&](const NodePart& p) {
            Complex s = data.source(p.x, p.y);
            if (kind == kKindAcConduction && omega != 0)
                s = Complex(s.imag() / omega, -s.real() / omega);
            return s;
        };
        for (std::ptrdiff_t i = -1; i < static_cast<std::ptrdiff_t>(n); ++i) {
            SkeletonNode& a = record(i);
            SkeletonNode& b = record(i + 1);
            const double length =
                std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
            const Complex sa = valueAt(a), sb = valueAt(b);
            if (axisymmetric && kind == kKindAcConduction) {
                const double ya = a.y, yb = b.y;
                a.rightSide += length * (ya * sa / 3.0 + yb * sb / 6.0);
                b.rightSide += length * (yb * sb / 3.0 + ya * sa / 6.0);
            } else {
                a.rightSide += length * (sa / 3.0 + sb / 6.0);
                b.rightSide += length * (sb / 3.0 + sa / 6.0);
            }
        }
    }
    if (edge.flags & SolverEdgeFlags::kEqualPotential) {
        // One potential along the edge: every row of the chain is summed
        // into the start vertex's (the end vertex joins its group later),
        // so each coupling inside the group becomes diagonal on both sides.
        // The preconditioner is summed the same way, which keeps its
        // diagonal what the group's own rows give.
        for (std::ptrdiff_t i = -1; i < static_cast<std::ptrdiff_t>(n); ++i) {
            SkeletonNode& a = record(i);
            SkeletonNode& b = record(i + 1);
            Complex& matrix =
                i < 0 ? edge.startMatrix : edge.Node(static_cast<std::size_t>(i)).matrixNext;
            Complex& pre = i < 0 ? edge.startPreconditioner
                                 : edge.Node(static_cast<std::size_t>(i)).preconditionerNext;
            a.secondDiagonal += matrix;
            b.secondDiagonal += matrix;
            a.diagonal += pre;
            b.diagonal += pre;
            matrix = Complex{};
            pre = Complex{};
        }
        for (std::size_t i = 0; i < n; ++i) {
            EdgeNode& node = edge.Node(i);
            start.secondDiagonal += node.secondDiagonal;
            start.diagonal += node.diagonal;
            start.rightSide += node.rightSide;
            node.secondDiagonal = Complex{};
            node.diagonal = Complex{};
            node.rightSide = Complex{};
        }
        return;
    }
    // Couplings to a fixed end vertex become right-hand sides.
    if (start.fixed != 0) {
        NodePart& next = record(0);
        if (next.fixed == 0) next.rightSide -= edge.startMatrix * start.work;
        edge.startMatrix = Complex{};
        edge.startPreconditioner = Complex{};
    }
    if (end.fixed != 0) {
        if (n == 0) {
            if (start.fixed == 0) start.rightSide -= edge.startMatrix * end.work;
            edge.startMatrix = Complex{};
            edge.startPreconditioner = Complex{};
        } else {
            EdgeNode& last = edge.Node(n - 1);
            last.rightSide -= last.matrixNext * end.work;
            last.matrixNext = Complex{};
            last.preconditionerNext = Complex{};
        }
    }
}

void Solver::MergeLinkedNodes(VertexNode& master) {
    using namespace VertexNodeFlags;
    // The edges at each vertex, once per solve.
    if (m_vertexEdges.empty()) {
        m_vertexEdges.assign(vertices.size(), {});
        for (std::size_t e = 0; e < edges.size(); ++e) {
            m_vertexEdges[static_cast<std::size_t>(edges[e].startVertex - vertices.data())]
                .push_back(e);
            m_vertexEdges[static_cast<std::size_t>(edges[e].endVertex - vertices.data())].push_back(
                e);
        }
    }
    master.flags &= static_cast<uint16_t>(~kMasterOrVisited);
    std::vector<VertexNode*> pending{&master};
    while (!pending.empty()) {
        VertexNode& p = *pending.back();
        pending.pop_back();
        for (const std::size_t e : m_vertexEdges[static_cast<std::size_t>(&p - vertices.data())]) {
            SolverEdge& edge = edges[e];
            if ((edge.flags & SolverEdgeFlags::kLive) == 0 ||
                (edge.flags & SolverEdgeFlags::kEqualPotential) == 0 || edgeMaster[e] != nullptr)
                continue;
            edgeMaster[e] = &master;
            VertexNode& q = edge.startVertex == &p ? *edge.endVertex : *edge.startVertex;
            if ((q.flags & kMasterOrVisited) == 0) continue;
            q.flags &= static_cast<uint16_t>(~kMasterOrVisited);
            q.prev = &master;
            master.diagonal += q.diagonal;
            master.secondDiagonal += q.secondDiagonal;
            master.rightSide += q.rightSide;
            q.diagonal = q.secondDiagonal = q.rightSide = Complex{};
            pending.push_back(&q);
        }
    }
    master.flags |= kMasterOrVisited;
}

void Solver::ApplyVertexCondition(VertexNode& v, std::size_t index) {
    if (v.fixed != 0) {
        v.diagonal = Complex(1.0, 0.0);
        v.secondDiagonal = Complex{};
        v.rightSide = v.work;
        return;
    }
    if ((v.flags & VertexNodeFlags::kPointSource) == 0) return;
    const int label = vertexLabel[index];
    if (label < 0) return;
    const Complex value = vertexLabels[static_cast<std::size_t>(label)].source(v.x, v.y);
    if (kind == kKindAcMagnetic) {
        v.rightSide += value;
    } else if (omega != 0) {
        const double f = axisymmetric ? kTwoPi : 1.0;
        v.rightSide -= Complex(0.0, 1.0) * value / (static_cast<double>(omega) * f);
    }
}

}  // namespace SolverSpaceEddy
