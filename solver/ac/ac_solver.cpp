// The AC solver's frame: the entry, the run with its files and failure
// handling, the conductor iteration, the field solve driver, the
// substructured iteration and the results file.

#include "solver/ac/ac_solver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/chunk_arena.h"
#include "base/math_constants.h"
#include "base/numeric.h"
#include "data/labels_ac.h"
#include "platform/file.h"
#include "problem/circuit_netlist.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "solver/ac/ac_circuit.h"
#include "solver/ac/ac_coarse_system.h"
#include "solver/ac/ac_elimination.h"
#include "solver/parallel_chunks.h"
#include "solver/solver.h"
#include "solver/solver_startup.h"
#include "solver/stage_times.h"

namespace SolverSpaceEddy {

namespace {

using SolverSpace::SolverTextError;
using SolverSpace::ThrowMessageId;

constexpr unsigned kTextIteration = 3056;    // "Iteration %d"
constexpr unsigned kTextIterationOf = 3057;  // "Iteration %d of about %d"
constexpr unsigned kTextFinished = 3058;
constexpr unsigned kTextReadingInput = 3063;
// The precision table: inner (field) tolerances by level, then the outer
// (conductor) ones.
constexpr double kTolerances[6] = {1e-10, 1e-17, 1e-30, 1e-5, 1e-10, 1e-15};
// Passes of the conductor iteration beyond its estimate before it gives up.
constexpr int kExtraConductorPasses = 8;

bool Live(const VertexNode& v) { return (v.flags & VertexNodeFlags::kLive) != 0; }
bool Live(const SolverEdge& e) { return (e.flags & SolverEdgeFlags::kLive) != 0; }
bool Live(const SolverBlock& b) { return (b.flags & AcBlockFlags::kLive) != 0; }
// A group member whose master stands for it.
bool StandsForMaster(const VertexNode& v) {
    return (v.flags & VertexNodeFlags::kSlave) != 0 ||
           (v.flags & (VertexNodeFlags::kLinkedMember | VertexNodeFlags::kMasterOrVisited)) ==
               VertexNodeFlags::kLinkedMember;
}
// A block whose nodes carry conductor weights: its conductor's source is
// found by the iteration (0x40) or it is one of a label's separate
// conductors (0x80).
bool ConductorBlock(const SolverBlock& b) {
    return (b.flags & (AcBlockFlags::kOuterSource | AcBlockFlags::kSeparateConductor)) != 0;
}
bool FreeChain(const SolverEdge& e) {
    return Live(e) && (e.flags & SolverEdgeFlags::kPrescribed) == 0;
}

void PutF32(std::vector<std::uint8_t>& out, float value) {
    if (!std::isfinite(value)) ThrowMessageId(kMsgAcIterationNotFinite);
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry, construction, destruction.

namespace {
constexpr std::size_t kResultsBufferBytes = std::size_t{4} << 20;
std::atomic<std::size_t> g_resultsBufferBytes{kResultsBufferBytes};
}  // namespace

void SetResultsBufferBytes(std::size_t bytes) {
    g_resultsBufferBytes = bytes == 0 ? kResultsBufferBytes : bytes;
}

int SolveHarmonicProblem(CProblemDoc& problem, SolveDialog* progress) {
    const SolverSpace::StageTimer timer("solver");
    Solver solver(&problem, progress);
    return solver.Run();
}

Solver::Solver(CProblemDoc* problemDoc, SolveDialog* dialog)
    : problem(problemDoc), progress(dialog) {
    coarseEliminated.MakeEmptyList();
    if (problem == nullptr) return;
    kind = problem->m_nKind;
    axisymmetric = problem->m_nClass == 1;
    magneticAxisymmetric = problem->IsMagneticAxisymmetric();
    omega = static_cast<float>(kTwoPi * problem->m_fFrequency);
    depth = axisymmetric ? 1.0 : problem->m_fDepth;
    precision = std::clamp(problem->m_nPrecision, 0, 2);
}

Solver::~Solver() {
    // A factorization still running ends before anything it works on goes;
    // its failure does not matter any more.
    if (m_coarseFactoring.valid()) m_coarseFactoring.wait();
    if (progress != nullptr) progress->ShowStatusLine();
    // A failed solve leaves no results file.
    if (status != 0)
        SolverSpace::DiscardSolveFile(resultsFile);
    else if (resultsFile != nullptr)
        resultsFile->Abort();
}

void Solver::WaitForCoarseFactor() {
    m_coarseFactored = std::future<void>{};
    if (!m_coarseFactoring.valid()) return;
    std::future<void> factoring = std::move(m_coarseFactoring);
    const std::unique_ptr<CoarseSystem> coarse = std::move(m_coarse);
    factoring.get();
}

void Solver::CheckCancel() {
    if (problem != nullptr) SolverSpace::CheckSolveCancel(*problem, progress);
}

// ---------------------------------------------------------------------------
// The run.

int32_t Solver::Run() {
    if (problem == nullptr) return -1;
    CProblemDoc& doc = *problem;
    if (!SolverSpace::HasResultsPlace(doc)) return -1;
    // What this build cannot solve fails before any file is touched.
    if (kind != kKindAcMagnetic && kind != kKindAcConduction) {
        status = -1;
        SolverSpace::ReportSolveText(
            doc, "The AC solver solves AC magnetics and AC conduction problems only.");
        return -1;
    }
    if (doc.m_nLinks != 0) {
        status = -1;
        SolverSpace::ReportSolveText(
            doc, "Linked (imported) data is not available in this build of the AC solver.");
        return -1;
    }
    {
        SolverSpace::SolveFiles files;
        const bool opened = SolverSpace::OpenSolveFiles(doc, false, files);
        resultsFile = std::move(files.results);
        if (!opened) return -1;
    }

    try {
        CFile modelFile;
        SolverSpace::OpenModelFile(doc, modelFile);
        if (progress != nullptr) {
            progress->FormatMessage(SolveDialog::kStatusLine, kTextReadingInput);
            progress->SetStage(SolveDialog::kStageSolverStarted);
        }
        ReadMesh(modelFile);
        ReadLabelData();
        CreateCircuitModel();
        BindLabels();
        CheckBlocks();
        SetVertexValues();
        CheckSources();
        Assemble(modelFile);
        Solve(kTolerances[precision + 3], kTolerances[precision]);
        WriteResults(*resultsFile);
        SolverSpace::FinishSolveResults(doc, *resultsFile);
        resultsFile.reset();
        modelFile.Close();
        return 0;
    } catch (...) {
        SolverSpace::ReportSolveFailure(doc);
    }
    status = -1;
    return -1;
}

// ---------------------------------------------------------------------------
// The conductor iteration.

namespace {

// Calls visit(node, weight) for every node of block `block` with its
// conductor weight for that block.
template <class Visit>
void ForEachConductorNode(SolverBlock& block, Visit&& visit) {
    for (LoopEntry& entry : block.loop) {
        SolverEdge& edge = *entry.edge;
        visit(static_cast<NodePart&>(entry.along ? *edge.startVertex : *edge.endVertex),
              static_cast<double>(entry.weight));
        for (std::size_t i = 0; i < edge.ChainCount(); ++i) {
            EdgeNode& node = edge.Node(i);
            visit(static_cast<NodePart&>(node),
                  static_cast<double>(entry.along ? node.weight : node.otherWeight));
        }
    }
    for (BlockNode& node : block.interior)
        visit(static_cast<NodePart&>(node), static_cast<double>(node.weight));
}

}  // namespace

void Solver::SetPassSources(int mode, bool keepAside) {
    if (mode == -1 && !keepAside) {
        m_allNodes = {};
        m_backup = {};
    } else if (mode == -1) {
        std::size_t count = 0;
        for (VertexNode& v : vertices)
            if (Live(v)) ++count;
        for (SolverEdge& e : edges)
            if (Live(e)) count += e.ChainCount();
        for (auto& block : blocks)
            if (Live(*block)) count += block->interior.size();
        m_allNodes.clear();
        m_allNodes.reserve(count);
        for (VertexNode& v : vertices)
            if (Live(v)) m_allNodes.push_back(&v);
        for (SolverEdge& e : edges)
            if (Live(e))
                for (std::size_t i = 0; i < e.ChainCount(); ++i) m_allNodes.push_back(&e.Node(i));
        for (auto& block : blocks)
            if (Live(*block))
                for (BlockNode& n : block->interior) m_allNodes.push_back(&n);
        m_backup.resize(m_allNodes.size());
    }
    // Every node its own: in fixed chunks, on the threads in a threaded solve.
    constexpr int64_t kNodeChunk = 16384;
    const auto count = static_cast<int64_t>(m_allNodes.size());
    const int64_t chunks = SolverSpace::ChunkCount(count, kNodeChunk);
    SolverSpace::ParallelTasks(chunks, parallelBlocks, [&](int64_t chunk) {
        const auto end =
            static_cast<std::size_t>(SolverSpace::ChunkBegin(count, chunks, chunk + 1));
        for (auto i = static_cast<std::size_t>(SolverSpace::ChunkBegin(count, chunks, chunk));
             i < end; ++i) {
            if (mode == -1)
                m_backup[i] = m_allNodes[i]->rightSide;
            else
                m_allNodes[i]->rightSide = mode == 0 ? Complex{} : m_backup[i];
        }
    });
    for (std::size_t a = 0; a < blocks.size(); ++a) {
        SolverBlock& block = *blocks[a];
        const int c = blockInfo[a].conductor;
        if (!Live(block) || c < 0 || !ConductorBlock(block)) continue;
        const AcConductor& conductor = conductors[static_cast<std::size_t>(c)];
        const Complex density = conductor.r / conductor.area;
        ForEachConductorNode(block, [&](NodePart& node, double weight) {
            if (node.fixed == 0) node.rightSide += weight * density;
        });
    }
}

void Solver::IntegrateConductors(bool projectSeries) {
    for (AcConductor& c : conductors) c.q = Complex{};
    for (std::size_t a = 0; a < blocks.size(); ++a) {
        SolverBlock& block = *blocks[a];
        const int c = blockInfo[a].conductor;
        if (!Live(block) || c < 0 || !ConductorBlock(block)) continue;
        AcConductor& conductor = conductors[static_cast<std::size_t>(c)];
        ForEachConductorNode(block, [&](NodePart& node, double weight) {
            // A solve of the conductor operator has no prescribed values:
            // its fixed nodes stand for 0.
            if (node.fixed != 0 && !m_withFixedValues) return;
            conductor.q += weight * node.work;
        });
    }
    for (AcConductor& c : conductors) c.q *= Complex(0.0, -static_cast<double>(omega) * c.sigma);
    if (!projectSeries) return;
    // Conductors in series carry one current: the sources they can be given
    // keep their label's voltage (sum of x / S is 0), so only what their
    // induced currents differ from the label's mean (weighted by 1 / S) is
    // left for the iteration to balance.
    std::vector<Complex> mean(blockLabels.size());
    for (const AcConductor& c : conductors)
        if (c.series) mean[static_cast<std::size_t>(c.label)] += c.q / c.area;
    for (AcConductor& c : conductors) {
        if (!c.series) continue;
        const double sum = blockLabels[static_cast<std::size_t>(c.label)].reciprocalAreaSum;
        c.q -= mean[static_cast<std::size_t>(c.label)] / sum;
    }
}

Complex Solver::SourceCurrent(const AcConductor& c) const {
    if (!c.series) return c.x;
    const AcBlockLabel& data = blockLabels[static_cast<std::size_t>(c.label)];
    if ((data.flags & AcLabelBits::kSource) == 0 || !data.source) return c.x;
    return c.x + data.source(0.0, 0.0) *
                     (HEVoltageSourceFactor(c.sigma, axisymmetric, depth) / data.reciprocalAreaSum);
}

std::vector<Complex> Solver::ConductorCurrents() {
    m_withFixedValues = true;
    IntegrateConductors(false);
    std::vector<Complex> currents;
    for (const AcConductor& c : conductors) currents.push_back(SourceCurrent(c) + c.q);
    return currents;
}

void Solver::Solve(double outerTolerance, double innerTolerance) {
    if (circuit != nullptr) {
        SolveWithCircuit(innerTolerance);
        return;
    }
    fieldSolves = 0;
    int outerCount = 0;
    for (AcConductor& c : conductors) {
        c.r = Complex{};
        if (c.outer) {
            ++outerCount;
            if (!(c.area > 0.0) || !std::isfinite(c.area))
                throw SolverTextError(
                    "A conductor of prescribed total current has no area to carry it.");
        }
    }
    m_withFixedValues = true;
    if (outerCount == 0) {
        SetPassSources(-1, false);
        SolveField(1, 1, innerTolerance);
        return;
    }
    // (I + K) x = b: b the prescribed currents less what the fixed sources
    // induce, K x the currents that the sources x induce.
    const auto dot = [&](auto&& u, auto&& v) {
        Complex s;
        for (const AcConductor& c : conductors)
            if (c.outer) s += u(c) * v(c) / (c.sigma * c.area);
        return s;
    };
    const auto norm = [&](auto&& u) {
        double s = 0;
        for (const AcConductor& c : conductors)
            if (c.outer) s += std::norm(u(c));
        return s;
    };
    const auto X = [](const AcConductor& c) { return c.x; };
    const auto R = [](const AcConductor& c) { return c.r; };
    const auto Q = [](const AcConductor& c) { return c.q; };

    // Each label of conductors in series has one unknown fewer: they keep
    // its voltage.
    std::vector<bool> seriesLabel(blockLabels.size(), false);
    for (const AcConductor& c : conductors)
        if (c.series) seriesLabel[static_cast<std::size_t>(c.label)] = true;
    int passes =
        1 + outerCount - static_cast<int>(std::count(seriesLabel.begin(), seriesLabel.end(), true));
    if (passes > 1) passes += 2;
    SetPassSources(-1);
    SolveField(1, passes, innerTolerance);
    IntegrateConductors();
    for (AcConductor& c : conductors) {
        if (!c.outer) continue;
        c.x -= c.q;
        c.r = c.x;
    }
    if (norm(X) == 0.0) return;

    m_withFixedValues = false;
    SetPassSources(0);
    SolveField(2, passes, innerTolerance);
    IntegrateConductors();
    for (AcConductor& c : conductors)
        if (c.outer) c.r = c.q;
    const double rho0 = norm(R);
    Complex a = dot(R, R);
    Complex aPrev, gammaPrev;
    int p = 2;
    double rho = rho0;
    for (AcConductor& c : conductors) {
        c.xPrev = c.x;
        c.rPrev = c.r;
    }
    if (rho0 != 0.0) {
        for (p = 3;; ++p) {
            SetPassSources(0);
            SolveField(p, std::max(passes, p + 1), innerTolerance);
            IntegrateConductors();
            const Complex s = dot(R, Q);
            const Complex e = gammaPrev == Complex{} ? Complex{} : gammaPrev * a / aPrev;
            const Complex gamma = s / a + 1.0 - e;
            if (gamma == Complex{} || !std::isfinite(gamma.real()) || !std::isfinite(gamma.imag()))
                ThrowMessageId(kMsgAcIterationNotFinite);
            for (AcConductor& c : conductors) {
                if (!c.outer) continue;
                const Complex xNew = c.x - (c.r - e * (c.x - c.xPrev)) / gamma;
                const Complex rNew = c.r - (c.q + c.r - e * (c.r - c.rPrev)) / gamma;
                c.xPrev = c.x;
                c.rPrev = c.r;
                c.x = xNew;
                c.r = rNew;
            }
            aPrev = a;
            a = dot(R, R);
            gammaPrev = gamma;
            rho = norm(R);
            if (!std::isfinite(rho)) ThrowMessageId(kMsgAcIterationNotFinite);
            if (rho / rho0 <= outerTolerance || a == Complex{}) break;
            if (p >= passes + kExtraConductorPasses) break;
        }
    }
    // The conductor equations have as many unknowns as conductors: an
    // iteration that has not met them well within that many passes is not
    // converging, and its currents would be wrong.
    if (rho0 != 0.0 && rho / rho0 > std::max(outerTolerance, limits.trueResidualFloor))
        ThrowMessageId(kMsgAcIterationLimit);
    for (AcConductor& c : conductors)
        if (c.outer) c.r = c.x;
    m_withFixedValues = true;
    SetPassSources(1);
    SolveField(p + 1, std::max(passes, p + 1), innerTolerance);
}

void Solver::SolveWithCircuit(double innerTolerance) {
    fieldSolves = 0;
    AcConductorResponse response;
    const double f = axisymmetric ? kTwoPi : 1.0;
    for (std::size_t c = 0; c < conductors.size(); ++c) {
        AcConductor& conductor = conductors[c];
        conductor.r = Complex{};
        if (!conductor.outer) continue;
        if (!(conductor.area > 0.0) || !std::isfinite(conductor.area))
            throw SolverTextError(
                "A conductor of the circuit or of prescribed total current has "
                "no area to carry its current.");
        response.conductors.push_back(static_cast<int>(c));
        response.inCircuit.push_back(conductor.circuit);
        response.conductance.push_back(
            conductor.circuit ? Complex(conductor.sigma * conductor.area / (f * depth), 0.0)
                              : Complex{});
        response.prescribed.push_back(conductor.circuit ? Complex{} : conductor.x);
    }
    const std::size_t n = response.conductors.size();
    const int passes = static_cast<int>(n) + 2;
    const auto driven = [&](std::size_t j) -> AcConductor& {
        return conductors[static_cast<std::size_t>(response.conductors[j])];
    };
    // The fixed sources alone.
    m_withFixedValues = true;
    SetPassSources(-1);
    SolveField(1, passes, innerTolerance);
    IntegrateConductors();
    for (std::size_t j = 0; j < n; ++j) response.q0.push_back(driven(j).q);
    // The induced currents per unit source current of each driven conductor.
    response.k.assign(n * n, Complex{});
    m_withFixedValues = false;
    for (std::size_t j = 0; j < n; ++j) {
        for (AcConductor& c : conductors) c.r = Complex{};
        driven(j).r = Complex(1.0, 0.0);
        SetPassSources(0);
        SolveField(static_cast<int>(j) + 2, passes, innerTolerance);
        IntegrateConductors();
        for (std::size_t i = 0; i < n; ++i) response.k[i * n + j] = driven(i).q;
    }
    const std::vector<Complex> x = circuit->SolveCoupled(response);
    for (AcConductor& c : conductors) c.r = Complex{};
    for (std::size_t j = 0; j < n; ++j) {
        driven(j).r = x[j];
        driven(j).x = x[j];
    }
    m_withFixedValues = true;
    SetPassSources(1);
    SolveField(passes, passes, innerTolerance);
    circuit->ComputeElementResults(ConductorCurrents());
}

// ---------------------------------------------------------------------------
// The field solve driver.

int64_t Solver::IterationLimit() const {
    return std::max<int64_t>(limits.floor,
                             limits.perUnknown * static_cast<int64_t>(m_nodes.size()));
}

void Solver::SolveField(int pass, int passes, double tolerance) {
    const SolverSpace::StageTimer timer("iteration");
    ++fieldSolves;
    if (progress != nullptr) {
        progress->SetProgressPercent(static_cast<int>((pass - 1) * 100.0 / passes + 0.5),
                                     SolveDialog::kStatusBar);
    }
    const double rho0 = StartIteration();
    CheckCancel();
    lastIterations = 1;
    const auto report = [&](int64_t k, double fraction) {
        if (progress == nullptr) return;
        progress->SetIteration(static_cast<int>(k));
        const auto total = static_cast<int>(static_cast<double>(k) / fraction);
        progress->SetIterationTotal(total);
        if (fraction < 0.1)
            progress->SetStatusText(kTextIteration, {static_cast<long long>(k)});
        else
            progress->SetStatusText(kTextIterationOf,
                                    {static_cast<long long>(k), static_cast<long long>(total)});
        if (passes > 1) progress->SetPass(pass);
        progress->SetStage(SolveDialog::kStageIterating);
        progress->SetProgressPercent(static_cast<int>((pass - 1 + fraction) * 100.0 / passes + 0.5),
                                     SolveDialog::kStatusBar);
    };
    report(1, 0.02);
    if (!std::isfinite(rho0)) ThrowMessageId(kMsgAcIterationNotFinite);
    if (rho0 != 0.0) {
        const double logTolerance = std::log(tolerance);
        const int64_t limit = IterationLimit();
        Complex previousRho, divisor;
        double reference = 1.0;
        int64_t lastGain = 1;
        for (int64_t k = 2;; ++k) {
            bool breakdown = false;
            const double g = IterationStep(previousRho, divisor, breakdown) / rho0;
            if (!std::isfinite(g)) ThrowMessageId(kMsgAcIterationNotFinite);
            lastIterations = k;
            if (breakdown) {
                // rho = 0 ends the recurrence; it is a solution only when the
                // residual itself is small.
                if (g > tolerance) ThrowMessageId(kMsgAcIterationStagnated);
                break;
            }
            const double f = std::clamp(std::log(g) / logTolerance, 0.02, 1.0);
            report(k, std::isfinite(f) ? f : 1.0);
            CheckCancel();
            if (!(g > tolerance)) break;
            if (g <= 0.5 * reference) {
                reference = g;
                lastGain = k;
            } else if (k - lastGain >= limits.stagnationWindow) {
                ThrowMessageId(kMsgAcIterationStagnated);
            }
            if (k >= limit) ThrowMessageId(kMsgAcIterationLimit);
        }
        // The recurrence's residual can drift from the true one (and a
        // breakdown stops it anywhere): the solution counts only when the
        // residual recomputed from it is small too.
        const double trueRatio = TrueResidualNorm() / rho0;
        if (!std::isfinite(trueRatio)) ThrowMessageId(kMsgAcIterationNotFinite);
        if (trueRatio > std::max(tolerance, limits.trueResidualFloor))
            ThrowMessageId(kMsgAcIterationStagnated);
    }
    FinishIteration();
    if (progress != nullptr) {
        progress->SetProgressPercent(static_cast<int>(pass * 100.0 / passes + 0.5),
                                     SolveDialog::kStatusBar);
        progress->SetStatusText(kTextFinished);
        progress->SetStage(SolveDialog::kStageIterating2);
    }
}

// ---------------------------------------------------------------------------
// The substructured iteration.

void Solver::CollectIterationNodes() {
    m_nodes.clear();
    m_linked.clear();
    m_slaves.clear();
    for (VertexNode& v : vertices) {
        if (!Live(v) || v.fixed != 0) continue;
        if (v.flags & VertexNodeFlags::kSlave) {
            // A slave of a fixed point has no unknown of its own; the
            // pair's prolongation gives it its value.
            VertexNode* master = CoarseSystem::Representative(&v);
            if (master != nullptr && master != &v && master->fixed == 0)
                m_slaves.emplace_back(&v, master);
            continue;
        }
        if (StandsForMaster(v))
            m_linked.emplace_back(&v, CoarseSystem::Representative(&v));
        else
            m_nodes.push_back(&v);
    }
    for (std::size_t e = 0; e < edges.size(); ++e) {
        SolverEdge& edge = edges[e];
        // A periodic side's chain nodes are interpolated from its pair's
        // common points, which stand for them.
        if (!FreeChain(edge) || (edge.flags & SolverEdgeFlags::kPeriodic) != 0) continue;
        const bool linked = (edge.flags & SolverEdgeFlags::kEqualPotential) != 0;
        SkeletonNode* const master = linked ? CoarseSystem::Representative(edgeMaster[e]) : nullptr;
        if (linked && master == nullptr)
            throw SolverTextError("An equal-potential edge was left out of its group.");
        for (std::size_t i = 0; i < edge.ChainCount(); ++i) {
            if (linked)
                m_linked.emplace_back(&edge.Node(i), master);
            else
                m_nodes.push_back(&edge.Node(i));
        }
    }
    for (PeriodicPair& pair : periodicPairs) pair.CollectNodes(m_nodes);
    const std::size_t n = m_nodes.size();
    // Each vector is first touched on a thread of its own in a threaded
    // solve: at 1M nodes they are megabytes each, and the kernel clears
    // every fresh page at its first touch.
    ArenaVector<Complex>* const vectors[] = {&m_g, &m_v, &m_vPrev, &m_r, &m_rPrev, &m_rKept};
    SolverSpace::ParallelTasks(
        static_cast<int64_t>(std::size(vectors)), parallelBlocks,
        [&](int64_t k) { vectors[static_cast<std::size_t>(k)]->assign(n, Complex{}); });
}

void Solver::GatherLinkedProducts() {
    for (auto& [node, master] : m_linked) {
        master->product += node->product;
        node->product = Complex{};
    }
}

void Solver::GatherLinkedRightSides() {
    for (auto& [node, master] : m_linked) {
        master->rightSide += node->rightSide;
        node->rightSide = Complex{};
    }
}

void Solver::ProlongPeriodic(bool withFixedValues) {
    for (PeriodicPair& pair : periodicPairs) pair.Prolong(withFixedValues);
}

void Solver::SubtractPeriodicKnownPart() {
    bool any = false;
    for (const PeriodicPair& pair : periodicPairs) any |= pair.affine;
    if (!any || !m_withFixedValues) return;
    // g -= P^T S u0, u0 the side values that the fixed points give alone.
    for (NodePart* node : m_nodes) node->work = Complex{};
    for (auto& [node, master] : m_linked) node->work = Complex{};
    for (VertexNode& v : vertices)
        if (Live(v) && v.fixed == 0) v.work = Complex{};
    for (SolverEdge& e : edges)
        if (FreeChain(e))
            for (std::size_t i = 0; i < e.ChainCount(); ++i) e.Node(i).work = Complex{};
    ProlongPeriodic(true);
    ApplySchur();
    GatherPeriodicResults();
    for (std::size_t i = 0; i < m_nodes.size(); ++i) m_g[i] -= m_nodes[i]->product;
}

void Solver::GatherPeriodicResults() {
    for (PeriodicPair& pair : periodicPairs) pair.GatherResult();
}

void Solver::ForEachIndex(std::size_t size, int64_t chunkSize,
                          const std::function<void(std::size_t)>& body) {
    const auto count = static_cast<int64_t>(size);
    const int64_t chunks = SolverSpace::ChunkCount(count, chunkSize);
    SolverSpace::ParallelTasks(chunks, parallelBlocks, [&](int64_t chunk) {
        const auto end =
            static_cast<std::size_t>(SolverSpace::ChunkBegin(count, chunks, chunk + 1));
        for (auto i = static_cast<std::size_t>(SolverSpace::ChunkBegin(count, chunks, chunk));
             i < end; ++i)
            body(i);
    });
}

void Solver::ForEachVertex(const std::function<void(std::size_t)>& body) {
    constexpr int64_t kVertexChunk = 1024;
    ForEachIndex(vertices.size(), kVertexChunk, body);
}

bool Solver::ListVertexEnds() {
    if (m_vertexEndsListed) return !m_vertexEndStart.empty();
    m_vertexEndsListed = true;
    const auto place = [&](const VertexNode* v) {
        const auto first = reinterpret_cast<std::uintptr_t>(vertices.data());
        const auto at = reinterpret_cast<std::uintptr_t>(v);
        if (at < first || at >= first + vertices.size() * sizeof(VertexNode))
            return vertices.size();
        return static_cast<std::size_t>(v - vertices.data());
    };
    std::vector<std::size_t> start(vertices.size() + 1, 0);
    for (const SolverEdge& e : edges)
        for (const VertexNode* v : {e.startVertex, e.endVertex}) {
            if (v == nullptr) continue;
            const std::size_t i = place(v);
            if (i == vertices.size()) return false;
            ++start[i + 1];
        }
    for (std::size_t i = 0; i < vertices.size(); ++i) start[i + 1] += start[i];
    m_vertexEnds.resize(start.back());
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (std::size_t k = 0; k < edges.size(); ++k) {
        if (edges[k].startVertex != nullptr)
            m_vertexEnds[fill[place(edges[k].startVertex)]++] = 2 * k;
        if (edges[k].endVertex != nullptr)
            m_vertexEnds[fill[place(edges[k].endVertex)]++] = 2 * k + 1;
    }
    m_vertexEndStart.assign(start.begin(), start.end());
    return true;
}

void Solver::ClearProducts() {
    ForEachVertex([this](std::size_t v) { vertices[v].product = Complex{}; });
    ForEachEdge([this](std::size_t k) {
        SolverEdge& e = edges[k];
        for (std::size_t i = 0; i < e.ChainCount(); ++i) e.Node(i).product = Complex{};
    });
}

void Solver::ForEachLiveBlock(const std::function<void(SolverBlock&)>& work, bool store,
                              bool cancelAfter) {
    if (!parallelBlocks) {
        for (auto& blockPtr : blocks) {
            SolverBlock& block = *blockPtr;
            if (!Live(block)) continue;
            if (!cancelAfter) CheckCancel();
            work(block);
            if (store) StoreBlockProducts(block);
            if (cancelAfter) CheckCancel();
        }
        return;
    }
    // Every block works in its own workspace; the products reach the
    // skeleton afterwards in block order, so the sums are those of the loop
    // above. The cancel check stays on this thread.
    if (!cancelAfter) CheckCancel();
    SolverSpace::ParallelTasks(static_cast<int64_t>(blocks.size()), true, [&](int64_t b) {
        SolverBlock& block = *blocks[static_cast<std::size_t>(b)];
        if (Live(block)) work(block);
    });
    if (store) StoreAllBlockProducts();
    if (cancelAfter) CheckCancel();
}

void Solver::ListStoreTargets() {
    // Every record's target in block order, grouped by target with a
    // counting sort on the target's place (the vertices, then the edges'
    // chains in edge order): each target keeps its records in block order.
    // A target outside those arrays (none in a solve as Assemble makes it)
    // sends the lists to a stable sort by address, with the same groups.
    const std::size_t vertexCount = vertices.size();
    std::vector<std::size_t> chainStart(edges.size() + 1, 0);
    for (std::size_t e = 0; e < edges.size(); ++e)
        chainStart[e + 1] = chainStart[e] + edges[e].ChainCount();
    const std::size_t keys = vertexCount + chainStart.back();
    const auto vertexKey = [&](const VertexNode* v) {
        const auto first = reinterpret_cast<std::uintptr_t>(vertices.data());
        const auto at = reinterpret_cast<std::uintptr_t>(v);
        if (at < first || at >= first + vertexCount * sizeof(VertexNode)) return keys;
        return static_cast<std::size_t>(v - vertices.data());
    };
    const auto edgeIndex = [&](const SolverEdge* e) {
        const auto first = reinterpret_cast<std::uintptr_t>(edges.data());
        const auto at = reinterpret_cast<std::uintptr_t>(e);
        if (at < first || at >= first + edges.size() * sizeof(SolverEdge)) return edges.size();
        return static_cast<std::size_t>(e - edges.data());
    };
    // visit(key, target, record) for every record, in block order, the key
    // `keys` for a target outside the arrays; stops when visit says false.
    const auto walkRecords = [&](auto&& visit) {
        for (auto& blockPtr : blocks) {
            SolverBlock& block = *blockPtr;
            if (!Live(block)) continue;
            const EdgeNode* const records = workspace.data() + block.workspaceOffset;
            std::size_t k = 0;
            for (LoopEntry& entry : block.loop) {
                SolverEdge& edge = *entry.edge;
                VertexNode* const vertex = entry.along ? edge.startVertex : edge.endVertex;
                const std::size_t e = edgeIndex(&edge);
                const bool inside = e != edges.size();
                if (!visit(inside ? vertexKey(vertex) : keys, static_cast<SkeletonNode*>(vertex),
                           &records[k++]))
                    return false;
                const std::size_t n = edge.ChainCount();
                for (std::size_t r = 0; r < n; ++r, ++k) {
                    const std::size_t place = entry.along ? r : n - 1 - r;
                    if (!visit(inside ? vertexCount + chainStart[e] + place : keys,
                               &edge.Node(place), &records[k]))
                        return false;
                }
            }
        }
        return true;
    };
    // The same for records whose targets all lie in the arrays; false when
    // one does not.
    const auto forEachRecord = [&](auto&& visit) {
        return walkRecords([&](std::size_t key, SkeletonNode* node, const EdgeNode* record) {
            if (key == keys) return false;
            visit(key, node, record);
            return true;
        });
    };
    // From the arena, as the lists: fresh heap pages cost a fault each, and
    // the kernel clears them at their first touch, so the three large
    // arrays are first touched on threads of their own.
    ArenaVector<std::size_t> start;
    ArenaVector<SkeletonNode*> target;
    std::size_t records = 0;
    for (auto& blockPtr : blocks)
        if (Live(*blockPtr)) records += blockPtr->BoundaryCount();
    SolverSpace::ParallelTasks(3, true, [&](int64_t k) {
        if (k == 0) start.assign(keys + 1, 0);
        if (k == 1) target.assign(keys, nullptr);
        if (k == 2) m_storeSources.resize(records);
    });
    const bool indexed = forEachRecord([&](std::size_t key, SkeletonNode* node, const EdgeNode*) {
        ++start[key + 1];
        target[key] = node;
    });
    if (indexed) {
        for (std::size_t key = 0; key < keys; ++key) start[key + 1] += start[key];
        if (start[keys] != records) m_storeSources.resize(start[keys]);
        for (std::size_t key = 0; key < keys; ++key) {
            if (start[key + 1] == start[key]) continue;
            m_storeTargets.push_back(target[key]);
            m_storeStart.push_back(start[key]);
        }
        m_storeStart.push_back(start[keys]);
        forEachRecord([&](std::size_t key, SkeletonNode*, const EdgeNode* record) {
            m_storeSources[start[key]++] = record;
        });
        return;
    }
    m_storeTargets.clear();
    m_storeStart.clear();
    m_storeSources.clear();
    std::vector<std::pair<SkeletonNode*, const EdgeNode*>> pairs;
    walkRecords([&](std::size_t, SkeletonNode* node, const EdgeNode* record) {
        pairs.push_back({node, record});
        return true;
    });
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) {
        return std::less<SkeletonNode*>()(x.first, y.first);
    });
    m_storeSources.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i == 0 || pairs[i].first != pairs[i - 1].first) {
            m_storeTargets.push_back(pairs[i].first);
            m_storeStart.push_back(i);
        }
        m_storeSources.push_back(pairs[i].second);
    }
    m_storeStart.push_back(pairs.size());
}

void Solver::StoreAllBlockProducts() {
    if (m_storeStart.empty()) ListStoreTargets();
    constexpr int64_t kTargetChunk = 4096;
    const auto targets = static_cast<int64_t>(m_storeTargets.size());
    const int64_t chunks = SolverSpace::ChunkCount(targets, kTargetChunk);
    SolverSpace::ParallelTasks(chunks, true, [&](int64_t chunk) {
        const auto end =
            static_cast<std::size_t>(SolverSpace::ChunkBegin(targets, chunks, chunk + 1));
        for (auto t = static_cast<std::size_t>(SolverSpace::ChunkBegin(targets, chunks, chunk));
             t < end; ++t) {
            SkeletonNode& target = *m_storeTargets[t];
            if (target.fixed != 0) continue;
            for (std::size_t i = m_storeStart[t]; i < m_storeStart[t + 1]; ++i)
                target.product += m_storeSources[i]->product;
        }
    });
}

template <typename T>
T Solver::ChunkedSum(std::size_t count, T seed,
                     const std::function<void(std::size_t, std::size_t, T&)>& body) {
    constexpr int64_t kNodeChunk = 512;
    const auto n = static_cast<int64_t>(count);
    const int64_t chunks = largeSolve ? SolverSpace::ChunkCount(n, kNodeChunk) : 1;
    std::vector<T> parts(static_cast<std::size_t>(chunks), T{});
    parts[0] = seed;
    SolverSpace::ParallelTasks(chunks, parallelBlocks && chunks > 1, [&](int64_t chunk) {
        body(static_cast<std::size_t>(SolverSpace::ChunkBegin(n, chunks, chunk)),
             static_cast<std::size_t>(SolverSpace::ChunkBegin(n, chunks, chunk + 1)),
             parts[static_cast<std::size_t>(chunk)]);
    });
    T sum = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) sum += parts[i];
    return sum;
}

void Solver::ForEachEdge(const std::function<void(std::size_t)>& body) {
    constexpr int64_t kEdgeChunk = 256;
    ForEachIndex(edges.size(), kEdgeChunk, body);
}

void Solver::LoadBlock(SolverBlock& block) {
    // The kept couplings never join a fixed record; its working value is
    // cleared all the same, so that nothing prescribed enters a product.
    block.LoadWorkingValues(workspace.data() + block.workspaceOffset,
                            workspace.size() - block.workspaceOffset);
}

void Solver::StoreBlockProducts(SolverBlock& block) {
    EdgeNode* const records = block.Workspace();
    std::size_t k = 0;
    for (LoopEntry& entry : block.loop) {
        SolverEdge& edge = *entry.edge;
        VertexNode& vertex = entry.along ? *edge.startVertex : *edge.endVertex;
        if (vertex.fixed == 0) vertex.product += records[k].product;
        ++k;
        const std::size_t n = edge.ChainCount();
        for (std::size_t r = 0; r < n; ++r, ++k) {
            EdgeNode& node = edge.Node(entry.along ? r : n - 1 - r);
            if (node.fixed == 0) node.product += records[k].product;
        }
    }
}

void Solver::ApplyPreconditioner() {
    ChunkedSum<double>(m_nodes.size(), 0.0, [this](std::size_t first, std::size_t end, double&) {
        for (std::size_t i = first; i < end; ++i) m_nodes[i]->work = m_r[i];
    });
    for (auto& [node, master] : m_linked) node->work = Complex{};
    for (auto& [node, master] : m_slaves) node->work = Complex{};
    // Each chain's forward sweep works its own nodes; what it takes from its
    // end vertices is taken afterwards in edge order.
    m_chainEnds.resize(edges.size());
    ForEachEdge([this](std::size_t k) {
        SolverEdge& e = edges[k];
        ChainEnds& ends = m_chainEnds[k];
        ends.start = ends.end = false;
        if (FreeChain(e)) ends.start = ends.end = e.ForwardChainNodes(ends.toStart, ends.toEnd);
    });
    if (parallelBlocks && ListVertexEnds()) {
        // Each vertex takes its terms in edge order, the vertices at once.
        ForEachVertex([this](std::size_t v) {
            VertexNode& vertex = vertices[v];
            for (std::size_t i = m_vertexEndStart[v]; i < m_vertexEndStart[v + 1]; ++i) {
                const ChainEnds& ends = m_chainEnds[m_vertexEnds[i] / 2];
                if (ends.start) vertex.work -= m_vertexEnds[i] % 2 == 0 ? ends.toStart : ends.toEnd;
            }
        });
    } else {
        for (std::size_t k = 0; k < edges.size(); ++k) {
            const ChainEnds& ends = m_chainEnds[k];
            if (!ends.start) continue;
            if (edges[k].startVertex != nullptr) edges[k].startVertex->work -= ends.toStart;
            if (edges[k].endVertex != nullptr) edges[k].endVertex->work -= ends.toEnd;
        }
    }
    for (PeriodicPair& pair : periodicPairs)
        for (SolverEdge& s : pair.segments) s.ForwardChain();
    for (auto* list : {&m_linked, &m_slaves})
        for (auto& [node, master] : *list) {
            master->work += node->work;
            node->work = Complex{};
        }
    // The chains' forward sweeps above need nothing of the coarse factor
    // (its thread writes the vertices' factor fields, never their working
    // values), so a factorization still running is waited for only here.
    if (SubstituteWhileLaidOut()) {
        // Done with the factor itself.
    } else {
        WaitForCoarseFactor();
        if (!m_coarseSubstitution.Built())
            m_coarseSubstitution.Build(coarseEliminated, coarseFactor, vertices.data(),
                                       vertices.size());
        m_coarseSubstitution.Substitute(coarseEliminated, coarseFactor, parallelBlocks);
    }
    for (auto* list : {&m_linked, &m_slaves})
        for (auto& [node, master] : *list) node->work = master->work;
    // The backward sweeps read the end vertices and write their own nodes.
    ForEachEdge([this](std::size_t k) {
        if (FreeChain(edges[k])) edges[k].BackwardChain();
    });
    for (PeriodicPair& pair : periodicPairs)
        for (SolverEdge& s : pair.segments) s.BackwardChain();
}

bool Solver::SubstituteWhileLaidOut() {
    if (!m_coarseFactored.valid() || !m_coarseFactoring.valid()) return false;
    // The factor is whole once this is ready; its failure comes out here.
    std::future<void> factored = std::move(m_coarseFactored);
    factored.get();
    if (m_coarseFactoring.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        return false;
    // The factor's thread still lays out the dense arrays and the plan: it
    // reads the pivots' list, reciprocals, counts and the factor's entries,
    // the walk below reads them too and writes only the working values. The
    // plain walk's numbers are those of the dense sweeps, bit for bit.
    SubstituteFactor(coarseEliminated, coarseFactor);
    return true;
}

void Solver::ApplySchur() {
    ClearProducts();
    ApplyChains();
    ForEachLiveBlock(
        [this](SolverBlock& block) {
            LoadBlock(block);
            for (BlockNode& node : block.interior) node.work = Complex{};
            for (const miEdge4& c : block.InteriorBoundary())
                c.other->work += c.value * c.boundary->work;
            block.SubstituteInterior();
            for (const miEdge4& c : block.InteriorBoundary())
                c.boundary->product -= c.value * c.other->work;
            for (const miEdge5& c : block.BoundaryBoundary()) {
                c.boundary->product += c.value * c.other->work;
                c.other->product += c.value * c.boundary->work;
            }
        },
        true, false);
    GatherLinkedProducts();
}

void Solver::ApplyChains() {
    // On threads each vertex takes its own term and then its chains' terms
    // in edge order, the vertices at once, after the chains (which read the
    // vertices' working values only).
    const bool byVertex = parallelBlocks && ListVertexEnds();
    if (!byVertex)
        for (VertexNode& v : vertices)
            if (Live(v) && v.fixed == 0) v.product += v.secondDiagonal * v.work;
    // Each chain's product is its own nodes' but for one term of each end
    // vertex, kept aside and added afterwards in edge order.
    m_chainEnds.resize(edges.size());
    ForEachEdge([this](std::size_t k) {
        SolverEdge& e = edges[k];
        ChainEnds& ends = m_chainEnds[k];
        ends.start = ends.end = false;
        if (!FreeChain(e)) return;
        const std::size_t n = e.ChainCount();
        VertexNode& start = *e.startVertex;
        VertexNode& end = *e.endVertex;
        const auto z = [](const SkeletonNode& p) { return p.fixed != 0 ? Complex{} : p.work; };
        for (std::size_t i = 0; i < n; ++i)
            e.Node(i).product += e.Node(i).secondDiagonal * e.Node(i).work;
        // Links from the start vertex through the chain to the end vertex.
        SkeletonNode* previous = &start;
        Complex coupling = e.startMatrix;
        for (std::size_t i = 0; i <= n; ++i) {
            SkeletonNode* next = i < n ? static_cast<SkeletonNode*>(&e.Node(i)) : &end;
            if (coupling != Complex{}) {
                if (previous->fixed == 0) {
                    if (i == 0) {
                        ends.toStart = coupling * z(*next);
                        ends.start = true;
                    } else {
                        previous->product += coupling * z(*next);
                    }
                }
                if (next->fixed == 0) {
                    if (i == n) {
                        ends.toEnd = coupling * z(*previous);
                        ends.end = true;
                    } else {
                        next->product += coupling * z(*previous);
                    }
                }
            }
            if (i < n) coupling = e.Node(i).matrixNext;
            previous = next;
        }
    });
    if (byVertex) {
        ForEachVertex([this](std::size_t v) {
            VertexNode& vertex = vertices[v];
            if (Live(vertex) && vertex.fixed == 0)
                vertex.product += vertex.secondDiagonal * vertex.work;
            for (std::size_t i = m_vertexEndStart[v]; i < m_vertexEndStart[v + 1]; ++i) {
                const ChainEnds& ends = m_chainEnds[m_vertexEnds[i] / 2];
                if (m_vertexEnds[i] % 2 == 0) {
                    if (ends.start) vertex.product += ends.toStart;
                } else if (ends.end) {
                    vertex.product += ends.toEnd;
                }
            }
        });
        return;
    }
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const ChainEnds& ends = m_chainEnds[k];
        if (ends.start) edges[k].startVertex->product += ends.toStart;
        if (ends.end) edges[k].endVertex->product += ends.toEnd;
    }
}

bool Solver::ApplyOperator(Complex& rho, Complex& sigma) {
    ApplyPreconditioner();
    rho = ChunkedSum<Complex>(m_nodes.size(), Complex{},
                              [this](std::size_t first, std::size_t end, Complex& part) {
                                  for (std::size_t i = first; i < end; ++i)
                                      part += m_nodes[i]->work * m_r[i];
                              });
    if (rho == Complex{}) return false;
    ProlongPeriodic();
    ApplySchur();
    GatherPeriodicResults();
    sigma = ChunkedSum<Complex>(m_nodes.size(), Complex{},
                                [this](std::size_t first, std::size_t end, Complex& part) {
                                    for (std::size_t i = first; i < end; ++i)
                                        part += (m_nodes[i]->product - m_r[i]) * m_nodes[i]->work;
                                });
    return true;
}

double Solver::StartIteration() {
    CollectIterationNodes();
    for (PeriodicPair& pair : periodicPairs) pair.GatherRhs();
    GatherLinkedRightSides();
    ClearProducts();
    ForEachLiveBlock(
        [this](SolverBlock& block) {
            LoadBlock(block);
            for (BlockNode& node : block.interior) node.work = node.rightSide;
            block.SubstituteInterior();
            for (const miEdge4& c : block.InteriorBoundary())
                c.boundary->product -= c.value * c.other->work;
        },
        true, true);
    GatherLinkedProducts();
    GatherPeriodicResults();
    for (std::size_t i = 0; i < m_nodes.size(); ++i)
        m_g[i] = m_nodes[i]->rightSide + m_nodes[i]->product;
    SubtractPeriodicKnownPart();
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        m_v[i] = m_g[i];
        m_vPrev[i] = m_g[i];
        m_r[i] = m_g[i];
        m_rPrev[i] = m_g[i];
    }
    Complex rho, sigma;
    if (!ApplyOperator(rho, sigma)) {
        // rho = (M^-1 g, g) vanishes for g = 0 (nothing to solve), but a
        // complex-symmetric product can vanish for g != 0 too: that is a
        // breakdown, not a solution.
        for (const Complex& g : m_g)
            if (g != Complex{}) ThrowMessageId(kMsgAcIterationStagnated);
        return 0.0;
    }
    double sum = 0;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        m_r[i] = m_nodes[i]->product - m_r[i];
        sum += std::norm(m_r[i]);
    }
    return sum;
}

double Solver::IterationStep(Complex& previousRho, Complex& divisor, bool& breakdown) {
    Complex rho, sigma;
    double sum = 0;
    breakdown = false;
    if (!ApplyOperator(rho, sigma)) {
        breakdown = true;
        for (const Complex& r : m_r) sum += std::norm(r);
        return sum;
    }
    const Complex q = divisor == Complex{} ? Complex{} : divisor * rho / previousRho;
    const Complex d = sigma / rho + 1.0 - q;
    if (d == Complex{}) {
        breakdown = true;
        for (const Complex& r : m_r) sum += std::norm(r);
        return sum;
    }
    divisor = d;
    sum = ChunkedSum<double>(m_nodes.size(), sum,
                             [&](std::size_t first, std::size_t end, double& part) {
                                 for (std::size_t i = first; i < end; ++i) {
                                     const Complex v = m_v[i], r = m_r[i];
                                     const Complex y = m_nodes[i]->product;
                                     m_v[i] = v - (r - q * (v - m_vPrev[i])) / d;
                                     m_vPrev[i] = v;
                                     m_r[i] = r - (y - q * (r - m_rPrev[i])) / d;
                                     m_rPrev[i] = r;
                                     part += std::norm(m_r[i]);
                                 }
                             });
    previousRho = rho;
    return sum;
}

double Solver::TrueResidualNorm() {
    // z = M^-1 v, y = S z: the residual S M^-1 v - g, with the recurrence's
    // residual kept aside.
    m_rKept = m_r;
    m_r = m_v;
    ApplyPreconditioner();
    ProlongPeriodic();
    ApplySchur();
    GatherPeriodicResults();
    m_r = m_rKept;
    double sum = 0;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) sum += std::norm(m_nodes[i]->product - m_g[i]);
    return sum;
}

void Solver::FinishIteration() {
    // The boundary solution x_B = M^-1 v, then each interior from it.
    m_r = m_v;
    ApplyPreconditioner();
    // The known part of the side values belongs to the fixed values, which
    // a solve of the conductors' sources alone leaves out.
    ProlongPeriodic(m_withFixedValues);
    ForEachLiveBlock(
        [this](SolverBlock& block) {
            LoadBlock(block);
            for (BlockNode& node : block.interior) node.work = node.rightSide;
            for (const miEdge4& c : block.InteriorBoundary())
                c.other->work -= c.value * c.boundary->work;
            block.SubstituteInterior();
        },
        false, false);
}

// ---------------------------------------------------------------------------
// The results file.

void Solver::WriteResults(CFile& file) {
    // A solve that needed no substitution still fails with its factor.
    WaitForCoarseFactor();
    file.SeekToBegin();
    WriteResultsHeader(file, ResultsHeader{ResultsTimeNow(), 0, 0});
    if (progress != nullptr) {
        progress->SetStatusText(kTextFinished);
        progress->SetStage(SolveDialog::kStageIterationDone);
    }
    std::vector<std::uint8_t> bytes;
    if (circuit != nullptr) circuit->AppendResults(bytes);
    for (const AcConductor& c : conductors) {
        if (!c.used) {
            PutF32(bytes, 0.0f);
            PutF32(bytes, 0.0f);
            continue;
        }
        if (!(c.area > 0.0) || !std::isfinite(c.area))
            throw SolverTextError(
                "A conductor of prescribed total current has no area to carry it.");
        const Complex density = SourceCurrent(c) / c.area;
        PutF32(bytes, static_cast<float>(density.real()));
        PutF32(bytes, static_cast<float>(density.imag()));
    }
    if (!bytes.empty()) file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));

    // The nodes' values: the live vertices, the chains of the live edges and
    // the interiors of the live blocks, in that order, through a buffer of a
    // few megabytes. The blocks (nine in ten nodes at 1M) go in groups that
    // fill the buffer, each block of a group put at its known place on the
    // threads in a threaded solve: the file gets the bytes of a walk in
    // order, and a value that is not a finite number fails the solve as
    // there. A threaded solve has two buffers: a full one is written by the
    // first task of the loop that fills the other (the calling thread wrote
    // 18 MB at 1M nodes alone, a few milliseconds a buffer, while the
    // workers waited), so the writes keep their order, and a failed write
    // is reported before a value of the group after it, as in the walk.
    constexpr std::size_t kNodeBytes = 16;
    const auto putNode = [](std::uint8_t* out, const NodePart& node) {
        const double parts[2] = {node.work.real(), node.work.imag()};
        for (const double value : parts) {
            if (!std::isfinite(value)) ThrowMessageId(kMsgAcIterationNotFinite);
            std::uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            for (int i = 0; i < 8; ++i) *out++ = static_cast<std::uint8_t>(bits >> (8 * i));
        }
    };
    const auto blockBytes = [&](std::size_t b) {
        return Live(*blocks[b]) ? blocks[b]->interior.size() * kNodeBytes : 0;
    };
    std::size_t capacity = g_resultsBufferBytes.load();
    for (std::size_t b = 0; b < blocks.size(); ++b) capacity = std::max(capacity, blockBytes(b));
    ChunkArena::Bytes buffers[2];
    buffers[0] = ChunkArena::AllocateBytes(capacity);
    if (parallelBlocks) buffers[1] = ChunkArena::AllocateBytes(capacity);
    std::uint8_t* out = buffers[0].get();
    std::size_t used = 0;
    const auto flush = [&] {
        if (used != 0) file.Write(out, static_cast<unsigned>(used));
        used = 0;
    };
    const auto put = [&](const NodePart& node) {
        if (used + kNodeBytes > capacity) flush();
        putNode(out + used, node);
        used += kNodeBytes;
    };
    for (const VertexNode& v : vertices)
        if (Live(v)) put(v);
    for (const SolverEdge& e : edges)
        if (Live(e))
            for (std::size_t i = 0; i < e.ChainCount(); ++i) put(e.Node(i));
    std::vector<std::size_t> at;  // each block's place in the buffer
    for (std::size_t first = 0; first < blocks.size();) {
        // The full buffer to write beside this group's loop (none: written
        // here, or nothing to write).
        const std::uint8_t* pending = nullptr;
        std::size_t pendingBytes = 0;
        if (used + blockBytes(first) > capacity) {
            if (buffers[1] && used != 0) {
                pending = out;
                pendingBytes = used;
                out = out == buffers[0].get() ? buffers[1].get() : buffers[0].get();
                used = 0;
            } else {
                flush();
            }
        }
        at.clear();
        std::size_t end = first;
        for (; end < blocks.size() && used + blockBytes(end) <= capacity; ++end) {
            at.push_back(used);
            used += blockBytes(end);
        }
        constexpr int64_t kBlockChunk = 64;
        const auto count = static_cast<int64_t>(end - first);
        const int64_t chunks = SolverSpace::ChunkCount(count, kBlockChunk);
        const int64_t write = pending != nullptr ? 1 : 0;
        std::uint8_t* const group = out;
        SolverSpace::ParallelTasks(write + chunks, parallelBlocks, [&](int64_t task) {
            if (task < write) {
                file.Write(pending, static_cast<unsigned>(pendingBytes));
                return;
            }
            const int64_t chunk = task - write;
            const auto stop =
                static_cast<std::size_t>(SolverSpace::ChunkBegin(count, chunks, chunk + 1));
            for (auto k = static_cast<std::size_t>(SolverSpace::ChunkBegin(count, chunks, chunk));
                 k < stop; ++k) {
                const SolverBlock& block = *blocks[first + k];
                if (!Live(block)) continue;
                std::uint8_t* place = group + at[k];
                for (const BlockNode& n : block.interior) {
                    putNode(place, n);
                    place += kNodeBytes;
                }
            }
        });
        first = end;
    }
    flush();
}

}  // namespace SolverSpaceEddy
