// The outer iteration of the scalar solvers: conductors whose total current
// is prescribed, or equal in every member of a closed series loop, around
// the inner solve of the skeleton.
//
// The unknowns of the outer iteration are the conductors' source currents;
// every outer step changes only the right-hand side of the assembled system
// and runs one inner solve. Without active conductors the whole operation is
// one inner solve on the assembled right side.

#include <cmath>
#include <cstdint>

#include "data/data_item.h"
#include "solver/parallel_chunks.h"
#include "solver/solver.h"

namespace SolverSpace {

namespace {

bool IsActiveBlock(const SolverBlock* block) {
    return block != nullptr && (block->flags & BlockFlags::kActive) != 0;
}

// The conductor whose source density the block carries, or null: the block
// is a conductor block (flags 0x40 or 0x80) of an active conductor with an
// area.
ConductorRecord* ConductorOf(const SolverBlock* block) {
    if (!IsActiveBlock(block)) return nullptr;
    if ((block->flags & (BlockFlags::kPrescribedCurrent | BlockFlags::kSeriesConductor)) == 0)
        return nullptr;
    ConductorRecord* conductor = block->conductor;
    if (conductor == nullptr || !conductor->IsActive() || conductor->section == 0) return nullptr;
    return conductor;
}

// Source density of a conductor block: its conductor's `direction` over the
// section.
double DensityOf(const ConductorRecord& conductor) {
    return conductor.direction / conductor.section;
}

double SigmaOfBlock(const ConductorRecord& conductor) {
    return conductor.label != nullptr ? conductor.label->conductivity : 0.0;
}

// Records per chunk of the mode steps (vertices, edges; blocks a 64th of it).
constexpr int64_t kModeStepChunk = 16384;

// The mode step of the right side: -1 saves it, 0 clears it, 1 restores it.
void ModeStep(SolverUnknown& node, int mode) {
    switch (mode) {
        case -1:
            node.savedRightSide = node.rightSide;
            break;
        case 0:
            node.rightSide = 0;
            break;
        case 1:
            node.rightSide = node.savedRightSide;
            break;
        default:
            break;
    }
}

// Calls visit(node, weight, conductor, prescribed) for every node of every
// conductor block with its area weight in that block: the vertices the
// block's tips leave, the inner nodes of the edges beside it and its
// interior nodes; `prescribed` says that the node's value is prescribed (a
// fixed vertex, an inner node of a prescribed edge). With `skipFixed` those
// nodes are left out (a fixed vertex's right side holds its value, which a
// source must not change; no solve changes their values).
template <typename Visit>
void ForEachConductorNode(Solver& solver, Visit&& visit, bool skipFixed = false) {
    for (SolverEdge& edge : solver.edges) {
        if ((edge.flags & EdgeFlags::kActive) == 0) continue;
        ConductorRecord* sides[2] = {ConductorOf(edge.tip[0].block),
                                     ConductorOf(edge.tip[1].block)};
        if (sides[0] == nullptr && sides[1] == nullptr) continue;
        for (int s = 0; s < 2; ++s) {
            SolverVertex* vertex = edge.tip[s].Vertex();
            const bool fixed = vertex->fixed != 0;
            if (sides[s] == nullptr || (skipFixed && fixed)) continue;
            visit(static_cast<SolverUnknown&>(*vertex), static_cast<double>(edge.tip[s].areaWeight),
                  *sides[s], fixed);
        }
        if (edge.innerNodes == nullptr) continue;
        const bool prescribed = (edge.flags & EdgeFlags::kPrescribed) != 0;
        if (skipFixed && prescribed) continue;
        for (int i = 0; i < edge.innerCount; ++i) {
            SolverEdgeNode& node = edge.Inner(i);
            if (sides[0] != nullptr)
                visit(node, static_cast<double>(node.areaWeight), *sides[0], prescribed);
            if (sides[1] != nullptr)
                visit(node, static_cast<double>(node.otherAreaWeight), *sides[1], prescribed);
        }
    }
    for (int32_t b = 0; b < solver.blockCount; ++b) {
        SolverBlock& block = solver.Block(b);
        ConductorRecord* conductor = ConductorOf(&block);
        if (conductor == nullptr || block.interiorNodes == nullptr) continue;
        for (int j = 0; j < block.interiorCount; ++j) {
            SolverUnknown& node = block.interiorNodes[static_cast<std::size_t>(j)];
            visit(node, static_cast<double>(node.areaWeight), *conductor, false);
        }
    }
}

// Series projection: afterwards the members' q / section of every series
// label sum to zero.
template <typename Field>
void ProjectSeries(Solver& solver, Field field) {
    for (BlockData& data : solver.blockData) data.seriesSum = 0;
    for (ConductorRecord& c : solver.conductors) {
        if ((c.flags & ConductorRecord::kSeries) && c.label != nullptr && c.section != 0)
            c.label->seriesSum += c.*field / c.section;
    }
    for (ConductorRecord& c : solver.conductors) {
        if ((c.flags & ConductorRecord::kSeries) && c.label != nullptr &&
            c.label->inverseSectionSum != 0)
            c.*field -= c.label->seriesSum / c.label->inverseSectionSum;
    }
}

}  // namespace

void Solver::SetConductorSources(int mode) {
    // Each node's step touches that node alone, so the vertices, the edges
    // and the blocks are stepped in chunks, on the threads in a threaded
    // solve (a pass over every node's record, some 1M at the large sizes).
    const auto vertexCount = static_cast<int64_t>(vertices.size());
    const auto edgeCount = static_cast<int64_t>(edges.size());
    const int64_t vertexChunks = ChunkCount(vertexCount, kModeStepChunk);
    const int64_t edgeChunks = ChunkCount(edgeCount, kModeStepChunk);
    const int64_t blockChunks = ChunkCount(blockCount, kModeStepChunk / 64);
    ParallelTasks(vertexChunks + edgeChunks + blockChunks, parallelBlocks, [&](int64_t task) {
        if (task < vertexChunks) {
            const int64_t end = ChunkBegin(vertexCount, vertexChunks, task + 1);
            for (int64_t k = ChunkBegin(vertexCount, vertexChunks, task); k < end; ++k) {
                SolverVertex& v = vertices[static_cast<std::size_t>(k)];
                if ((v.flags & VertexFlags::kActive) == 0) continue;
                ModeStep(v, mode);
                v.product = 0;
            }
            return;
        }
        task -= vertexChunks;
        if (task < edgeChunks) {
            const int64_t end = ChunkBegin(edgeCount, edgeChunks, task + 1);
            for (int64_t k = ChunkBegin(edgeCount, edgeChunks, task); k < end; ++k) {
                SolverEdge& edge = edges[static_cast<std::size_t>(k)];
                if ((edge.flags & EdgeFlags::kActive) == 0 || edge.innerNodes == nullptr) continue;
                for (int i = 0; i < edge.innerCount; ++i) {
                    SolverEdgeNode& node = edge.Inner(i);
                    ModeStep(node, mode);
                    node.product = 0;
                }
            }
            return;
        }
        task -= edgeChunks;
        const int64_t end = ChunkBegin(blockCount, blockChunks, task + 1);
        for (int64_t b = ChunkBegin(blockCount, blockChunks, task); b < end; ++b) {
            SolverBlock& block = Block(static_cast<int32_t>(b));
            if (!IsActiveBlock(&block) || block.interiorNodes == nullptr) continue;
            for (int j = 0; j < block.interiorCount; ++j)
                ModeStep(block.interiorNodes[static_cast<std::size_t>(j)], mode);
        }
    });
    // The conductors' source densities.
    ForEachConductorNode(
        *this,
        [](SolverUnknown& node, double weight, ConductorRecord& c, bool) {
            node.rightSide += weight * DensityOf(c);
        },
        true);
    if (mode != -1) return;
    // The known part of the induced current (the previous step's values)
    // goes into the iterate. A steady solve has no induced current.
    const double dt = timeStepper.GetCurrentTime() - timeStepper.GetPreviousTime();
    if (setup.outputInterval == 0 || dt == 0) return;
    // Every value the solve does not find is known: the previous step's
    // values, the prescribed values of this step and, in the nonlinear
    // family (which solves for a correction of `value`), the values of this
    // pass. The responses cover the solved part alone, so the outer
    // iteration's operator is linear in its source currents.
    const bool nonlinear = setup.nonlinear;
    ForEachConductorNode(*this, [dt, nonlinear](SolverUnknown& node, double weight,
                                                ConductorRecord& c, bool prescribed) {
        const double base = nonlinear ? node.value : (prescribed ? node.work : 0.0);
        c.sourceCurrent -= (node.previousValue - base) * weight * SigmaOfBlock(c) / dt;
    });
    ProjectSeries(*this, &ConductorRecord::sourceCurrent);
}

void Solver::ComputeConductorResponses() {
    for (ConductorRecord& c : conductors) {
        if (c.IsActive()) c.response = 0;
    }
    // Prescribed nodes keep their values in every solve: their part of the
    // induced current is known (SetConductorSources, mode -1).
    ForEachConductorNode(
        *this,
        [](SolverUnknown& node, double weight, ConductorRecord& c, bool) {
            c.response += weight * node.work;
        },
        true);
    // Induced currents need a time step; a steady solve induces none.
    const double dt = timeStepper.GetCurrentTime() - timeStepper.GetPreviousTime();
    for (ConductorRecord& c : conductors) {
        if (!c.IsActive()) continue;
        c.response =
            (setup.outputInterval == 0 || dt == 0) ? 0.0 : -(SigmaOfBlock(c) / dt) * c.response;
    }
    ProjectSeries(*this, &ConductorRecord::response);
}

double Solver::SolveWithConstraints(double outerTolerance, double innerTolerance) {
    // 1. A coupled circuit decides the conductors' currents.
    if (circuit != nullptr) return SolveWithCircuit(outerTolerance, innerTolerance);
    // 2-3. The iterate starts from the prescribed currents; series members
    // from 0.
    int32_t active = 0;
    const double time = timeStepper.GetCurrentTime();
    for (ConductorRecord& c : conductors) {
        if (!c.IsActive()) continue;
        ++active;
        c.sourceCurrent = c.label != nullptr
                              ? c.label->sourceItem.ValueAt(time, kNotGiven, kNotGiven, kNotGiven)
                              : 0.0;
        c.previousSource = c.direction = c.previousDirection = 0;
        if (c.flags & ConductorRecord::kSeries) c.sourceCurrent = 0;
    }
    // 4. The step limit.
    int32_t seriesLabels = 0;
    for (const BlockData& data : blockData) {
        if ((data.flags & BlockDataFlags::kSeriesConductor) &&
            !(data.flags & BlockDataFlags::kTotalCurrent))
            ++seriesLabels;
    }
    int32_t limit = 1 + active - seriesLabels;
    if (limit > 1) limit += 2;

    // 5. The first solve, on the assembled right side.
    SetConductorSources(-1);
    SolveLinearSystem(innerTolerance);
    ComputeConductorResponses();
    firstPass = 0;

    // 6. The first residual.
    double s0 = 0;
    for (ConductorRecord& c : conductors) {
        if (!c.IsActive()) continue;
        c.sourceCurrent -= c.response;
        c.direction = c.sourceCurrent;
        s0 += c.sourceCurrent * c.sourceCurrent;
    }
    if (s0 == 0) return setup.nonlinear ? AcceptCorrection() : 0.0;

    // 7.
    const auto weight = [](const ConductorRecord& c) { return SigmaOfBlock(c) * c.section; };
    SetConductorSources(0);
    SolveLinearSystem(innerTolerance);
    ComputeConductorResponses();
    double q0 = 0, rho = 0;
    for (ConductorRecord& c : conductors) {
        if (!c.IsActive()) continue;
        c.direction = c.response;
        q0 += c.response * c.response;
        rho += c.response * c.response / weight(c);
    }
    double rhoPrevious = rho;
    double gamma = 0;

    // 8. Conjugate gradients on the conductor currents.
    for (int32_t k = 1;; ++k) {
        SetConductorSources(0);
        SolveLinearSystem(innerTolerance);
        ComputeConductorResponses();
        double s = 0;
        for (const ConductorRecord& c : conductors) {
            if (c.IsActive()) s += c.response * c.direction / weight(c);
        }
        const double t = gamma * rho / rhoPrevious;
        const double alpha = s / rho + 1 - t;
        gamma = alpha;
        rhoPrevious = rho;
        rho = 0;
        double z = 0;
        for (ConductorRecord& c : conductors) {
            if (!c.IsActive()) continue;
            const double source = c.sourceCurrent;
            const double direction = c.direction;
            c.sourceCurrent = source - (direction - t * (source - c.previousSource)) / alpha;
            c.previousSource = source;
            c.direction = direction -
                          (c.response + direction - t * (direction - c.previousDirection)) / alpha;
            c.previousDirection = direction;
            rho += c.direction * c.direction / weight(c);
            z += c.direction * c.direction;
        }
        const double ratio = z / q0;
        if (!(ratio > outerTolerance)) break;  // also when the ratio is not a number
        if (k >= limit - 2) break;
    }

    // 9. The final solve with the constrained sources.
    for (ConductorRecord& c : conductors) {
        if (c.IsActive()) c.direction = c.sourceCurrent;
    }
    SetConductorSources(1);
    SolveLinearSystem(innerTolerance);
    return setup.nonlinear ? AcceptCorrection() : 0.0;
}

}  // namespace SolverSpace
