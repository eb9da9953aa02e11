// The frame of the linear scalar solver: the entries, the run sequence with
// its time loop, the per-pass assembly driver, the adaptive time step, the
// acceptance of a step, the joining of equipotential vertices, the cancel
// check, the results layers and the reading of imported data.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/chunk_arena.h"
#include "base/file_header.h"
#include "base/math_constants.h"
#include "base/numeric.h"
#include "data/formula.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "solver/boundary_assembly.h"
#include "solver/coupling_pools.h"
#include "solver/element_assembly.h"
#include "solver/install.h"
#include "solver/nonlinear_passes.h"
#include "solver/parallel_chunks.h"
#include "solver/skeleton_cg.h"
#include "solver/solver.h"
#include "solver/solver_startup.h"
#include "solver/stage_times.h"

namespace SolverSpace {

namespace {

// Texts of the run (resource strings).
constexpr unsigned kTextBlockProgress = 3053;  // "%d%s": percentage and '%'
constexpr unsigned kTextSkeleton = 3054;
constexpr unsigned kTextReadingInput = 3063;
constexpr unsigned kTextTime = 3072;              // "%s": the current time
constexpr unsigned kMsgStepCannotAdvance = 3094;  // automatic step of length 0
constexpr unsigned kMsgStepsRejected = 3095;      // the adaptive step never settles

// Consecutive rejected adaptive steps after which the solve gives up: each
// rejection halves the step, so this many mean a step below 2^-60 of the
// first one.
constexpr int kMaxRejectedSteps = 60;

constexpr double kLargestFloat = 3.4028234663852886e38;

bool IsActiveBlock(const SolverBlock& block) { return (block.flags & BlockFlags::kActive) != 0; }
bool EdgeIsActive(const SolverEdge& edge) { return (edge.flags & EdgeFlags::kActive) != 0; }

constexpr std::size_t kLayerGroupBytes = std::size_t{1} << 20;
std::atomic<std::size_t> g_layerGroupBytes{kLayerGroupBytes};

// Whether an edge's own terms (Solver::AssembleEdge) leave its end vertices
// as they are and its assembly touches nothing but its inner nodes and
// coupling: a prescribed edge, or an edge with neither boundary terms nor a
// floating value, between two distinct free vertices. An edge whose nodes
// are still to be allocated is not among them.
bool EdgeTermsStayOnNodes(const SolverEdge& edge) {
    if (edge.innerNodes == nullptr) return false;
    if ((edge.flags & EdgeFlags::kPrescribed) != 0) return true;
    constexpr uint16_t vertexTerms = EdgeFlags::kSurfaceSource | EdgeFlags::kConvection |
                                     EdgeFlags::kFloating | EdgeFlags::kPeriodic;
    if ((edge.flags & vertexTerms) != 0) return false;
    const SolverVertex* const a = edge.StartVertex();
    const SolverVertex* const b = edge.EndVertex();
    return a != nullptr && b != nullptr && a != b && a->fixed == 0 && b->fixed == 0;
}
bool IsActiveVertex(const SolverVertex& v) { return (v.flags & VertexFlags::kActive) != 0; }

// The value of an unknown as the family keeps it: `value` in the nonlinear
// family (`work` holds the last correction there), `work` in the linear one.
double ValueOf(const Solver& solver, const SolverUnknown& n) {
    return solver.setup.nonlinear ? n.value : n.work;
}

// Stores the bits of `value` little-endian at `at`.
template <typename Number>
void PutLittleEndian(std::uint8_t* at, Number value) {
    static_assert(sizeof(Number) == 4 || sizeof(Number) == 8);
    using Bits = std::conditional_t<sizeof(Number) == 8, std::uint64_t, std::uint32_t>;
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &bits, sizeof bits);
    } else {
        for (std::size_t i = 0; i < sizeof bits; ++i)
            at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

// Appends little-endian numbers and hands them to the file in large pieces,
// so that a layer of a million nodes costs a few writes. A number is stored
// with one copy into a fixed buffer (a layer holds a million of them).
class LayerWriter {
  public:
    // `onNonFinite` (may be empty) is called for a value that is not finite
    // before it is written; it is expected to throw.
    explicit LayerWriter(CFile& file, std::function<void()> onNonFinite = {})
        : m_file(file),
          m_onNonFinite(std::move(onNonFinite)),
          m_checks(static_cast<bool>(m_onNonFinite)),
          m_bytes(new std::uint8_t[kBufferBytes]) {}
    ~LayerWriter() = default;
    void F64(double value) {
        if (m_checks && !std::isfinite(value)) m_onNonFinite();
        Store(value);
    }
    void F32(float value) { Store(value); }
    // Writes what is buffered; file errors throw the file exception.
    void Flush() {
        if (m_size == 0) return;
        m_file.Write(m_bytes.get(), static_cast<unsigned>(m_size));
        m_size = 0;
    }

  private:
    template <typename Number>
    void Store(Number value) {
        PutLittleEndian(m_bytes.get() + m_size, value);
        m_size += sizeof value;
        if (m_size >= kFlushBytes) Flush();
    }

    static constexpr std::size_t kFlushBytes = 1 << 20;
    // A flush follows any store that reaches kFlushBytes: one number more
    // always fits.
    static constexpr std::size_t kBufferBytes = kFlushBytes + 16;
    CFile& m_file;
    std::function<void()> m_onNonFinite;
    bool m_checks;
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_size = 0;
};

// Whether an active block with a non-zero conductivity lies beside the edge
// (its nodes then carry a time derivative in transient magnetics).
bool BlockConductingBeside(const SolverEdge& edge) {
    for (const SolverTip& tip : edge.tip) {
        const SolverBlock* block = tip.block;
        if (block != nullptr && IsActiveBlock(*block) && block->blockData != nullptr &&
            block->blockData->conductivity != 0.0f)
            return true;
    }
    return false;
}

bool Conducting(const SolverBlock& block) {
    return block.blockData != nullptr && block.blockData->conductivity != 0.0f;
}

// The block value of a conducting block in transient magnetics: the source
// current density over the conductivity. `initial` takes the source item's
// value at time 0 (the initial layer) instead of the conductor's iterate.
double BlockValue(const Solver& solver, const SolverBlock& block, bool initial) {
    const BlockData& data = *block.blockData;
    const double sigma = data.conductivity;
    const bool perBlock = (block.flags & 0x80) != 0;
    const bool prescribed = (block.flags & 0x40) != 0;
    const ConductorRecord* conductor = block.conductor;
    if (conductor != nullptr && (perBlock || prescribed) && conductor->section != 0) {
        const bool axisymmetric = solver.setup.IsAxisymmetric();
        const double w = axisymmetric ? kTwoPi : 1.0;
        const double current = data.sourceItem.CurrentValue();
        double value;
        // A circuit drives its conductors: the initial state carries the
        // circuit's initial (zero) source currents, not the label's item.
        if (initial && solver.circuit == nullptr) {
            value = perBlock ? current * sigma / data.inverseSectionSum / w : current * w;
        } else {
            const double u = (perBlock || !axisymmetric) ? 1.0 : kTwoPi;
            const double j = perBlock ? current * sigma / data.inverseSectionSum / w : 0.0;
            value = u * conductor->sourceCurrent + j;
        }
        return value / conductor->section / sigma;
    }
    return data.sourceItem.CurrentValue();
}

// Calls `visit(node)` for every node along the block's boundary edges, each
// edge taken from the vertex its tip leaves: that vertex, then the edge's
// inner nodes. `segment(a, b)` (may be a no-op) sees every pair of
// consecutive nodes from the vertex through the inner nodes to the far
// vertex.
template <typename Node, typename Segment>
void ForEachBoundaryNode(SolverBlock& block, Node&& node, Segment&& segment) {
    ForEachLoopTip(block, [&](SolverTip& tip) {
        SolverEdge& edge = *tip.Edge();
        SolverVertex* from = tip.Vertex();
        node(static_cast<SolverUnknown&>(*from));
        const SolverUnknown* previous = from;
        const int n = edge.innerNodes != nullptr ? edge.innerCount : 0;
        for (int k = 0; k < n; ++k) {
            SolverEdgeNode& inner = edge.Inner(tip.side == 0 ? k : n - 1 - k);
            node(static_cast<SolverUnknown&>(inner));
            segment(*previous, inner);
            previous = &inner;
        }
        segment(*previous, *tip.farVertex);
    });
}

// The nonlinear family's material and capacity at the value 0, where its
// curves give them (the explicit estimate of the first step).
void CurveValuesAtZero(const Solver& solver, const BlockData& data, double& k, double& c) {
    double slope = 0.0;
    if ((data.flags & BlockDataFlags::kMaterialCurve) != 0 && data.materialCurve.Count() > 0) {
        if (solver.setup.IsMagnetic())
            data.materialCurve.ValueAndSlopeOfSquare(0.0, k, slope);
        else
            data.materialCurve.ValueAndSlope(0.0, k, slope);
    }
    if ((data.flags & BlockDataFlags::kCapacityCurve) != 0 && data.capacityCurve.Count() > 0)
        data.capacityCurve.ValueAndNonPositiveSlope(0.0, c, slope);
}

// Whether the block takes part in the adaptive time step: active with a
// non-zero dynamic coefficient (conductivity in magnetic problems, else the
// capacity).
bool Participates(const Solver& solver, const SolverBlock& block) {
    if (!IsActiveBlock(block) || block.blockData == nullptr) return false;
    const BlockData& data = *block.blockData;
    const double d = solver.setup.IsMagnetic() ? data.conductivity : data.capacity;
    return d != 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Entries.

void SetLayerGroupBytes(std::size_t bytes) {
    g_layerGroupBytes.store(bytes == 0 ? kLayerGroupBytes : bytes, std::memory_order_relaxed);
}

int SolveLinearProblem(CProblemDoc& problem, SolveDialog* progress) {
    const StageTimer timer("solver");
    Solver solver(&problem, progress);
    // The entry decides the family, whatever the problem's flag says: the
    // linear family refuses material curves when it reads them.
    solver.setup.nonlinear = false;
    return solver.Run();
}

int SolveNonlinearProblem(CProblemDoc& problem, SolveDialog* progress) {
    const StageTimer timer("solver");
    Solver solver(&problem, progress);
    solver.setup.nonlinear = true;
    // The nonlinear family always shows the iteration lines (passes and
    // inner iterations).
    if (progress != nullptr) progress->ShowIterationLines();
    return solver.Run();
}

// ---------------------------------------------------------------------------
// The run.

namespace {

int ProgressLine(const Solver& s) {
    return s.setup.outputInterval == 0 ? SolveDialog::kStatusLine
                                       : SolveDialog::kSecondIterationLine;
}
int ProgressBar(const Solver& s) {
    return s.setup.outputInterval == 0 ? SolveDialog::kStatusBar : SolveDialog::kSecondIterationBar;
}

// The text of kIdsTooManyTimeSteps for the stepper's records.
std::string TooManyStepsText(const TimeStepper& stepper) {
    const TimeStepper::Times& steps = stepper.GetComputationTimes();
    return FormatResString(kIdsTooManyTimeSteps,
                           {static_cast<long long>(TimeStepper::kMaxSteps), steps.first,
                            stepper.GetOutputTimes().end, steps.interval});
}

// Why the stepper's records cannot be solved; empty when they can.
std::string TimeRecordsRefusal(const TimeStepper& stepper) {
    switch (stepper.CheckRecords()) {
        case TimeStepper::RecordCheck::kSound:
            return {};
        case TimeStepper::RecordCheck::kNotFinite:
            return LoadResString(kIdsTimeNotFinite);
        case TimeStepper::RecordCheck::kTooManySteps:
            return TooManyStepsText(stepper);
    }
    return {};
}

}  // namespace

int32_t Solver::Run() {
    if (problem == nullptr) return -1;  // a solver for the input operations only
    CProblemDoc& doc = *problem;
    // 1. The results go beside the problem.
    if (!HasResultsPlace(doc)) return -1;

    // Records that ask for more solves than any run can take (or hold no
    // number) fail here, before a results file exists.
    if (const std::string refusal = TimeRecordsRefusal(timeStepper); !refusal.empty()) {
        ReportSolveText(doc, refusal);
        return -1;
    }
    // 2-4. The import copy (linked problems) and the new results file.
    {
        SolveFiles files;
        const bool opened = OpenSolveFiles(doc, doc.m_nLinks != 0, files);
        importFile = std::move(files.import);
        importPath = std::move(files.importPath);
        resultsFile = std::move(files.results);
        if (!opened) return -1;
    }

    try {
        // 5. The model file.
        CFile modelFile;
        setup.modelPath = OpenModelFile(doc, modelFile);

        // 6. Progress.
        if (progress != nullptr && setup.nonlinear) {
            const bool steady = setup.outputInterval == 0;
            progress->SetPass(1);
            progress->FormatMessage(
                steady ? SolveDialog::kFirstIterationLine : SolveDialog::kSecondIterationLine,
                steady ? kTextSteadyPass : kTextTransientPass, {1});
            progress->SetStage(SolveDialog::kStageIterating);
        } else if (progress != nullptr) {
            progress->FormatMessage(ProgressLine(*this), kTextReadingInput);
            progress->SetStage(SolveDialog::kStageSolverStarted);
        }

        // The automatic steps of a heat problem fed by a transient magnetic
        // one go to the times the source stored.
        if ((linkFlags & LinkFlags::kHeatFromTransient) != 0 && setup.outputInterval != 0 &&
            timeStepper.HasCallerSteps())
            FollowSourceTimes();

        // 7. Input.
        ReadMesh(modelFile);
        LoadLabelData();
        BindLabelData();
        CheckModel();
        labels.clear();
        labels.shrink_to_fit();

        // 8. The time loop; a steady problem runs it once.
        const bool transient = setup.outputInterval != 0;
        const double startTime = timeStepper.GetComputationTimes().first;
        const double endTime = timeStepper.GetComputationTimes().end;
        const int precision = std::clamp(setup.precision, 0, 2);
        int rejected = 0;
        // Caller-chosen steps are counted as they are taken (fixed steps were
        // counted before the run).
        std::int64_t solves = 0;
        for (;;) {
            if (++solves > TimeStepper::kMaxSteps)
                throw SolverTextError(TooManyStepsText(timeStepper));
            if (transient && progress != nullptr) {
                progress->FormatMessage(SolveDialog::kFirstIterationLine, kTextTime,
                                        {NumberToFixedText(timeStepper.GetCurrentTime(), -8, 4)});
                const double span = endTime - startTime;
                const double share =
                    span != 0 ? (timeStepper.GetPreviousTime() - startTime) / span : 0.0;
                progress->SetProgressPercent(static_cast<int>(share * 100 + 0.5),
                                             SolveDialog::kFirstIterationBar);
            }
            UpdateVertexSources();
            CheckSources();
            const double inner = kLinearTolerances[precision];
            const double outer = kLinearTolerances[precision + 3];
            const int64_t meshStart = static_cast<int64_t>(modelFile.GetPosition());
            SetTime(timeStepper.GetCurrentTime());
            if (setup.nonlinear) {
                RunNonlinearPasses(modelFile, meshStart, kNonlinearTargets[precision]);
            } else {
                AssemblePass(modelFile);
                SolveWithConstraints(outer, inner);
            }

            const double step = ProposeStep();
            if (step > 0 || !transient) {
                rejected = 0;
                if (circuit != nullptr) circuit->AcceptStep();
                if (timeStepper.IsOutputTime()) StoreTimeLayer();
                if (timeStepper.IsFinished()) break;
            } else if (step < 0) {
                if (++rejected > kMaxRejectedSteps) ThrowMessageId(kMsgStepsRejected);
            }
            // A caller-chosen step of length 0 (or one that is not a number)
            // would never move the time.
            if (transient && timeStepper.HasCallerSteps() && (step == 0 || !std::isfinite(step)))
                ThrowMessageId(kMsgStepCannotAdvance);
            AdvanceTime(step);
            modelFile.Seek(meshStart, CFile::begin);
        }

        // 9. The header with the layer count.
        FinishResultsFile(*resultsFile, timeStepper.m_nLayers);
        FinishSolveResults(doc, *resultsFile);
        resultsFile.reset();
        modelFile.Close();
        return 0;
    } catch (...) {
        ReportSolveFailure(doc);
    }
    status = -1;
    return -1;
}

// ---------------------------------------------------------------------------
// Cancel check.

void Solver::CheckCancel() {
    if (problem != nullptr) CheckSolveCancel(*problem, progress);
}

// ---------------------------------------------------------------------------
// One assembly pass.

double Solver::AssemblePass(CFile& modelFile) {
    const StageTimer timer("assembly");
    // The last pass's vertex elimination may still be running.
    AwaitSkeletonFactor();
    const bool transient = setup.outputInterval != 0;
    const bool initialLayer = AssemblyState::WritesInitialLayer(*this) && resultsFile != nullptr;

    // 1. The initial layer's header and time.
    std::unique_ptr<LayerWriter> layer;
    if (initialLayer) {
        BeginResultsLayer(*resultsFile, timeStepper.m_nLayers);
        layer = std::make_unique<LayerWriter>(*resultsFile,
                                              [] { ThrowMessageId(kMsgIterationNotFinite); });
        layer->F32(0.0f);
        // The circuit block of the initial state (the circuit as built).
        if (circuit != nullptr) {
            layer->Flush();
            circuit->WriteLayer(*resultsFile);
        }
    }

    // 2. The boundary scratch (first pass of the solve), or cleared sums.
    if (AssemblyState::IsFirstPassOfSolve(*this)) {
        // A solve on threads gives every block copies of its own, so that
        // blocks can be factorized and multiplied at once; alone, the blocks
        // share one set, as long as the largest boundary.
        int64_t interior = 0;
        std::size_t total = 0, largest = 0;
        for (int32_t i = 0; i < blockCount; ++i) {
            const SolverBlock& block = Block(i);
            if (!IsActiveBlock(block)) continue;
            interior += block.interiorCount;
            total += block.boundaryCount;
            largest = std::max<std::size_t>(largest, block.boundaryCount);
        }
        largeSolve = LargeSolve(interior);
        parallelBlocks = UseThreads(interior);
        // Cleared in pieces on the threads when they are used: the first
        // touch of fresh memory is much of what clearing it costs.
        static_assert(std::is_trivially_default_constructible_v<SolverEdgeNode>,
                      "allocating the copies leaves the memory untouched");
        static_assert(std::is_trivially_destructible_v<SolverEdgeNode>,
                      "the arena's copies are given back without destructors");
        const std::size_t count = parallelBlocks ? total : largest;
        SolverEdgeNode* copies = nullptr;
        blockCopies.reset();
        boundaryScratch.reset();
        if (parallelBlocks) {
            const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(SolverEdgeNode);
            blockCopies = std::unique_ptr<SolverEdgeNode[], ArenaCopiesFree>(
                static_cast<SolverEdgeNode*>(ChunkArena::Allocate(bytes)), ArenaCopiesFree{bytes});
            copies = blockCopies.get();
        } else {
            boundaryScratch.reset(new SolverEdgeNode[count]);
            copies = boundaryScratch.get();
        }
        constexpr std::size_t kPiece = std::size_t{1} << 14;
        const int64_t pieces = static_cast<int64_t>((count + kPiece - 1) / kPiece);
        ParallelTasks(pieces, parallelBlocks, [&](int64_t piece) {
            const std::size_t first = static_cast<std::size_t>(piece) * kPiece;
            std::uninitialized_fill_n(copies + first, std::min(kPiece, count - first),
                                      SolverEdgeNode{});
        });
        std::size_t offset = 0;
        for (int32_t i = 0; i < blockCount; ++i) {
            SolverBlock& block = Block(i);
            if (!IsActiveBlock(block)) continue;
            block.boundaryCopies = copies + offset;
            if (parallelBlocks) offset += block.boundaryCount;
        }
    } else {
        for (SolverVertex& v : vertices) {
            if (!IsActiveVertex(v)) continue;
            v.diagonal = 0;
            v.rightSide = 0;
            v.secondDiagonal = 0;
            v.product = 0;
        }
        for (SolverEdge& edge : edges) {
            if (!EdgeIsActive(edge)) continue;
            edge.startCouplingApprox = 0;
            edge.startCouplingTrue = 0;
        }
    }

    // The vertex system's order, found from its pattern while the edges'
    // nodes and the blocks are read and assembled (16 takes it when the
    // pattern is still the same). Started here, where this thread reads
    // alone, it takes less from the blocks' threads.
    StartSkeletonOrder();

    // 3. Imported data of the vertices.
    if (linkFlags != 0) ReadImportedData();

    // 4. The vertices of the initial layer.
    if (layer) {
        for (const SolverVertex& v : vertices) {
            if (!IsActiveVertex(v)) continue;
            layer->F64(v.previousValue);
            if (setup.kind == 7) layer->F64(0.0);
        }
        layer->Flush();
    }

    // 5. The inner nodes of the edges (with their part of the initial layer).
    ReadEdgeMesh(modelFile);

    // 6.
    if (progress != nullptr) progress->SetProgressPercent(0, SolveDialog::kStatusBar);

    // 7. The first automatic step comes from the explicit estimate, whatever
    // the start time: until it is taken the step has no length. An estimate
    // that is not a positive number cannot start the time.
    if (transient && timeStepper.HasCallerSteps() &&
        timeStepper.GetPreviousTime() == timeStepper.GetCurrentTime()) {
        const double first = ProposeStep();
        if (!(first > 0) || !std::isfinite(first)) ThrowMessageId(kMsgStepCannotAdvance);
        AdvanceTime(first);
        // The values and sources read so far belong to the start time; the
        // step solves for its end.
        const double now = timeStepper.GetCurrentTime();
        UpdateVertexSources();
        SetTime(now);
        for (SolverEdge& edge : edges) {
            if (EdgeIsActive(edge) && (edge.flags & EdgeFlags::kPrescribed) &&
                edge.innerNodes != nullptr)
                UpdateEdgeValues(edge);
        }
    }

    // 8. Periodic pairs.
    BuildPeriodicPairs();

    // 9. The blocks: assembly and interior elimination, one block at a time.
    // The nonlinear family sums the squared residuals of the free unknowns.
    const bool nonlinear = setup.nonlinear;
    double norm = 0.0;
    const bool blockProgress = progress != nullptr && (!nonlinear || !transient);
    const int blockLine = nonlinear ? SolveDialog::kSecondIterationLine : ProgressLine(*this);
    const int blockBar = nonlinear ? SolveDialog::kSecondIterationBar : ProgressBar(*this);
    // In a large solve every block assembles into copies of its boundary
    // whose sums start from 0 and reach the skeleton in block order
    // (AddOutBoundary), so a record's sums are the same whether the blocks
    // are assembled one after another or at once; a smaller solve adds to
    // the skeleton's own sums (CopyOutBoundary), one block after another.
    // On threads the blocks read since the last batch are assembled and
    // factorized together on the worker threads (their copies are their
    // own); the file is read in block order on this thread, which also
    // assembles at once a block that touches something shared
    // (AssemblesOnAnyThread). A block's factor is the same either way.
    const SolverBlock::BoundarySums sums =
        largeSolve ? SolverBlock::BoundarySums::kCleared : SolverBlock::BoundarySums::kTaken;
    // A block that a worker may assemble is also copied in and linked there,
    // from its mesh records read beforehand (not when imported values
    // follow each block's records in the other file).
    struct Pending {
        SolverBlock* block;
        bool assembled;
        double norm;  // its interior's squared residuals (nonlinear family)
        const std::uint8_t* records = nullptr;  // its mesh records, when not linked
        bool linked = true;
    };
    std::vector<Pending> batch;
    int64_t batchNodes = 0;
    const std::string file =
        modelFile.GetFilePath().empty() ? setup.modelPath : modelFile.GetFilePath();
    const auto assemble = [&](Pending& pending) {
        SolverBlock& block = *pending.block;
        if (!pending.linked) {
            block.CopyInBoundary(sums);
            LinkBlockMesh(block, pending.records, file);
        }
        AssembleBlock(block);
        // The residual form keeps the prescribed values in the residual:
        // its corrections there are 0.
        DropFixedBoundaryCouplings(block, !nonlinear);
        if (nonlinear) pending.norm = block.InteriorNorm();
        pending.assembled = true;
    };
    // A batch's blocks are assembled, their sums added out in block order
    // (addOutBatch) and their interiors factorized (factorizeBatch), which
    // touches nothing but the blocks themselves and their copies' rings: not
    // the copies' sums that the adding out reads, nor the skeleton it
    // writes. So the adding out may run as the first task beside the
    // factorizations (`addOut`), except for the last batch, whose sums the
    // skeleton's own terms wait for.
    const auto addOutBatch = [&] {
        for (Pending& pending : batch) {
            norm += pending.norm;
            pending.block->AddOutBoundary();
        }
    };
    const auto factorizeBatch = [&](bool addOut) {
        const int64_t first = addOut ? 1 : 0;
        const auto n = static_cast<int64_t>(batch.size());
        ParallelTasks(first + n, true, [&](int64_t task) {
            if (task < first) {
                addOutBatch();
                return;
            }
            SolverBlock& block = *batch[static_cast<std::size_t>(task - first)].block;
            block.SplitCouplings();
            block.FactorizeInterior();
            // Laid out on the thread that factorized: its pages are first
            // touched where the block's products will mostly run too.
            if (largeSolve) block.BuildCompactInterior();
            block.couplings.Reset(true);
        });
        batch.clear();
        batchNodes = 0;
    };
    // `alongside`, when given, runs as one more task after the batch's
    // blocks: a failure of a block, earlier in the file, is the one reported.
    const auto assembleBatch = [&](const std::function<void()>& alongside) {
        const auto n = static_cast<int64_t>(batch.size());
        ParallelTasks(n + (alongside ? 1 : 0), true, [&](int64_t b) {
            if (b == n) {
                alongside();
                return;
            }
            Pending& pending = batch[static_cast<std::size_t>(b)];
            if (!pending.assembled) assemble(pending);
        });
    };
    const auto showBlockProgress = [&](int32_t k) {
        if (!blockProgress) return;
        const long long percent = 100 * (static_cast<long long>(k) + 1);
        progress->FormatMessage(blockLine, kTextBlockProgress,
                                {percent / blockCount, std::string("%")});
        progress->SetProgressPercent(
            static_cast<int>(static_cast<double>(k + 1) / blockCount * 100 + 0.5), blockBar);
        progress->SetStage(SolveDialog::kStageAssembly);
    };
    if (parallelBlocks && linkFlags == 0) {
        // The blocks' records follow one another in the file, inactive ones
        // included. They are read a batch at a time, each batch's as one
        // more task while the batch before is assembled, so that this thread
        // neither waits for the file nor first touches the buffers' pages
        // between batches. A batch ends at the block that brings its
        // interior unknowns to ParallelBatchNodes, or at the last block.
        struct Span {
            int32_t end;        // one past its last block
            std::size_t bytes;  // its blocks' mesh records
            bool full;          // ended by its unknowns, not by the last block
        };
        std::vector<Span> spans;
        std::size_t largest = 0;
        {
            std::size_t bytes = 0;
            int64_t nodes = 0;
            for (int32_t k = 0; k < blockCount; ++k) {
                const SolverBlock& block = Block(k);
                bytes += BlockMeshBytes(block);
                if (IsActiveBlock(block)) nodes += block.interiorCount;
                const bool full = IsActiveBlock(block) && nodes >= ParallelBatchNodes();
                if (full || k + 1 == blockCount) {
                    spans.push_back(Span{k + 1, bytes, full});
                    largest = std::max(largest, bytes);
                    bytes = 0;
                    nodes = 0;
                }
            }
        }
        // Two buffers, one read while the other's blocks are linked; never
        // cleared (every byte is read into before it is decoded).
        ChunkArena::Bytes buffers[2] = {
            ChunkArena::AllocateBytes(std::max<std::size_t>(largest, 1)),
            ChunkArena::AllocateBytes(std::max<std::size_t>(largest, 1))};
        // A read that fails on a worker is made again here, in order, so
        // that its failure comes after everything the blocks before it
        // report.
        bool readFailed = false;
        std::uint64_t readStart = 0;
        const auto readSpan = [&](std::size_t s) {
            const std::size_t bytes = spans[s].bytes;
            if (bytes != 0) ReadFileExact(modelFile, buffers[s % 2].get(), bytes);
        };
        const auto readAhead = [&](std::size_t s) {
            readStart = modelFile.GetPosition();
            try {
                readSpan(s);
                readFailed = false;
            } catch (...) {
                readFailed = true;
            }
        };
        if (!spans.empty()) readSpan(0);
        int32_t k = 0;
        for (std::size_t s = 0; s < spans.size(); ++s) {
            if (s != 0 && readFailed) {
                modelFile.Seek(static_cast<std::int64_t>(readStart), CFile::begin);
                readSpan(s);
            }
            const std::uint8_t* records = buffers[s % 2].get();
            for (; k < spans[s].end; ++k) {
                SolverBlock& block = Block(k);
                if (IsActiveBlock(block)) {
                    CheckCancel();
                    Pending pending{&block, false, 0.0};
                    if (AssemblesOnAnyThread(block)) {
                        pending.linked = false;
                        pending.records = records;
                    } else {
                        block.CopyInBoundary(sums);
                        LinkBlockMesh(block, records, file);
                        assemble(pending);
                    }
                    batch.push_back(pending);
                    batchNodes += block.interiorCount;
                }
                records += BlockMeshBytes(block);
                showBlockProgress(k);
            }
            const bool last = s + 1 == spans.size();
            const std::size_t next = s + 1;
            assembleBatch(last ? std::function<void()>() : [&readAhead, next] { readAhead(next); });
            if (spans[s].full) factorizeBatch(true);
        }
    } else {
        for (int32_t k = 0; k < blockCount; ++k) {
            SolverBlock& block = Block(k);
            if (IsActiveBlock(block)) {
                CheckCancel();
                Pending pending{&block, false, 0.0};
                block.CopyInBoundary(sums);
                ReadBlockMesh(block, modelFile);
                if (parallelBlocks) {
                    if (!AssemblesOnAnyThread(block)) assemble(pending);
                    batch.push_back(pending);
                    batchNodes += block.interiorCount;
                    if (batchNodes >= ParallelBatchNodes()) {
                        assembleBatch({});
                        factorizeBatch(true);
                    }
                } else {
                    assemble(pending);
                    norm += pending.norm;
                    if (largeSolve)
                        block.AddOutBoundary();
                    else
                        block.CopyOutBoundary();
                    block.SplitCouplings();
                    block.FactorizeInterior();
                    if (largeSolve) block.BuildCompactInterior();
                    block.couplings.Reset(true);
                }
            } else {
                const int64_t skip =
                    4 * int64_t{block.meshEdgeCount} + 10 * int64_t{block.interiorCount};
                if (skip != 0) modelFile.Seek(skip, CFile::current);
            }
            showBlockProgress(k);
        }
    }

    // The last batch's interiors are factorized once the vertex system's
    // elimination has started (16).
    assembleBatch({});
    addOutBatch();

    // 10.
    if (progress != nullptr && !nonlinear) {
        progress->FormatMessage(ProgressLine(*this), kTextSkeleton);
        progress->SetStage(SolveDialog::kStageAssembly2);
    }

    // 11. The skeleton changes to the preconditioner diagonals; then the
    // boundary terms of every edge.
    for (SolverVertex& v : vertices) {
        if (IsActiveVertex(v)) std::swap(v.diagonal, v.secondDiagonal);
    }
    const auto swapNodes = [](SolverEdge& edge) {
        if (edge.innerNodes == nullptr) return;
        for (int i = 0; i < edge.innerCount; ++i) {
            SolverEdgeNode& node = edge.Inner(i);
            std::swap(node.diagonal, node.secondDiagonal);
        }
    };
    // On threads (linear family, no periodic pairs) the edges whose own
    // terms leave their end vertices as they are (EdgeTermsStayOnNodes) are
    // assembled and their chains factorized at once, each chain's vertex
    // terms kept aside; the other edges are assembled here in edge order,
    // then every chain's vertex terms are added in edge order. A vertex
    // takes the same terms in the same order as in the loops below, which
    // the critical path to the vertex system's elimination ran on this
    // thread alone (some 10 ms at 1M nodes).
    struct ChainTerms {
        double fromStart = 0.0;
        double toEnd = 0.0;
        bool apart = false;          // assembled and factorized on the threads
        bool chain = false;          // FactorizeChainNodes found a chain
        std::exception_ptr failure;  // its failure, reported in edge order
    };
    std::vector<ChainTerms> chainTerms;
    if (parallelBlocks && !nonlinear && periodicPairs.empty()) {
        chainTerms.resize(edges.size());
        const auto edgeCount = static_cast<int64_t>(edges.size());
        constexpr int64_t kEdgeChunk = 1024;
        const int64_t chunks = ChunkCount(edgeCount, kEdgeChunk);
        // A chain's failure is kept and raised in edge order below, after
        // everything the edges before it report.
        ParallelTasks(chunks, true, [&](int64_t chunk) {
            const int64_t end = ChunkBegin(edgeCount, chunks, chunk + 1);
            for (int64_t k = ChunkBegin(edgeCount, chunks, chunk); k < end; ++k) {
                SolverEdge& edge = edges[static_cast<std::size_t>(k)];
                if (!EdgeIsActive(edge) || !EdgeTermsStayOnNodes(edge)) continue;
                ChainTerms& terms = chainTerms[static_cast<std::size_t>(k)];
                swapNodes(edge);
                if (edge.flags & EdgeFlags::kPrescribed) {
                    AssembleEdge(edge);  // its nodes alone
                } else {
                    try {
                        terms.chain = edge.FactorizeChainNodes(terms.fromStart, terms.toEnd);
                    } catch (...) {
                        terms.failure = std::current_exception();
                    }
                }
                terms.apart = true;
            }
        });
        for (std::size_t k = 0; k < edges.size(); ++k) {
            SolverEdge& edge = edges[k];
            if (!EdgeIsActive(edge) || chainTerms[k].apart) continue;
            swapNodes(edge);
            AssembleEdge(edge);
        }
    } else {
        for (SolverEdge& edge : edges) {
            if (!EdgeIsActive(edge)) continue;
            swapNodes(edge);
            AssembleEdge(edge);
        }
    }

    // 12. Periodic join points, ties and join chains.
    for (PeriodicPair& pair : periodicPairs) pair.Prepare();

    // 13. The preconditioner chains along the edges.
    for (std::size_t k = 0; k < edges.size(); ++k) {
        SolverEdge& edge = edges[k];
        if (!EdgeIsActive(edge)) continue;
        if (edge.flags & (EdgeFlags::kPrescribed | EdgeFlags::kFloating)) continue;
        if (nonlinear) norm += edge.ChainNorm();
        if (edge.flags & EdgeFlags::kPeriodic) continue;
        if (!chainTerms.empty() && chainTerms[k].apart) {
            const ChainTerms& terms = chainTerms[k];
            if (terms.failure) std::rethrow_exception(terms.failure);
            if (!terms.chain) continue;
            if (SolverVertex* const a = edge.StartVertex()) a->diagonal -= terms.fromStart;
            if (SolverVertex* const b = edge.EndVertex()) b->diagonal += terms.toEnd;
            continue;
        }
        edge.FactorizeChain();
    }

    // 14. Vertex terms.
    for (SolverVertex& v : vertices) {
        if (!IsActiveVertex(v)) continue;
        if (v.fixed != 0 || (v.flags & VertexFlags::kPointSource)) AssembleVertex(v);
        if (nonlinear && v.fixed == 0 && !(v.flags & VertexFlags::kFloatingEnd))
            norm += v.rightSide * v.rightSide;
        if ((v.flags & VertexFlags::kPeriodicSlave) && v.ringPrev != nullptr) {
            static_cast<SolverVertex*>(v.ringPrev)->diagonal += v.diagonal;
            v.diagonal = 0;
        }
    }

    // 15. Vertices joined by floating edges become one unknown.
    for (SolverVertex& v : vertices) {
        if (IsActiveVertex(v) && (v.flags & VertexFlags::kFloatingEnd))
            v.flags |= VertexFlags::kEquipotential;
    }
    for (SolverEdge& edge : edges) {
        if (EdgeIsActive(edge) && (edge.flags & EdgeFlags::kFloating))
            edge.flags &= static_cast<uint16_t>(~EdgeFlags::kVisited);
    }
    for (SolverVertex& v : vertices) {
        constexpr uint16_t both = VertexFlags::kFloatingEnd | VertexFlags::kEquipotential;
        if (IsActiveVertex(v) && (v.flags & both) == both) MergeEquipotentials(v);
    }

    // 16. The vertex system; on threads its elimination runs beside the
    // last batch's interiors and the iteration's set-up. Otherwise the
    // blocks come first, as in every other batch (a failing block is then
    // reported before the vertex system is factorized).
    CheckCancel();
    if (!SkeletonFactorRunsBeside()) factorizeBatch(false);
    StartSkeletonFactor();
    factorizeBatch(false);

    // 17. The blocks of the initial layer.
    if (layer) {
        for (int32_t i = 0; i < blockCount; ++i) {
            const SolverBlock& block = Block(i);
            if (!IsActiveBlock(block)) continue;
            const bool dynamic = setup.kind == 7 && Conducting(block);
            if (dynamic) layer->F64(BlockValue(*this, block, true));
            for (int j = 0; j < block.interiorCount; ++j) {
                layer->F64(block.interiorNodes[static_cast<std::size_t>(j)].previousValue);
                if (dynamic) layer->F64(0.0);
            }
        }
        layer->Flush();
    }
    return nonlinear ? norm : 0.0;
}

// ---------------------------------------------------------------------------
// Equipotentials.

void Solver::MergeEquipotentials(SolverVertex& vertex) {
    vertex.flags &= static_cast<uint16_t>(~VertexFlags::kEquipotential);
    // The chain of vertices still to visit, linked through ringNext.
    SolverVertex* chain = &vertex;
    vertex.ringNext = nullptr;
    while (chain != nullptr) {
        SolverVertex& p = *chain;
        chain = static_cast<SolverVertex*>(p.ringNext);
        SolverTip* const first = p.firstTip;
        if (first == nullptr) continue;
        SolverTip* tip = first;
        // The ring of tips leaving p closes (checked when it was read); the
        // bound only guards against a ring broken in memory.
        for (int32_t steps = 0; steps <= TipCount(); ++steps) {
            SolverEdge& edge = *tip->Edge();
            constexpr uint16_t wanted = EdgeFlags::kActive | EdgeFlags::kFloating;
            if ((edge.flags & wanted) == wanted && !(edge.flags & EdgeFlags::kVisited)) {
                SolverVertex& w = *tip->farVertex;
                if (w.flags & VertexFlags::kEquipotential) {
                    w.ringNext = chain;
                    chain = &w;
                    w.ringPrev = &vertex;
                    w.flags &= static_cast<uint16_t>(~VertexFlags::kEquipotential);
                    vertex.diagonal += w.diagonal;
                    vertex.secondDiagonal += w.secondDiagonal;
                    vertex.rightSide += w.rightSide;
                    w.diagonal = 0;
                    w.secondDiagonal = 0;
                    w.rightSide = 0;
                }
                edge.flags |= EdgeFlags::kVisited;
                edge.sharedUnknown = &vertex;
            }
            tip = tip->next;
            if (tip == nullptr || tip == first) break;
        }
    }
    vertex.flags |= VertexFlags::kEquipotential;
}

// ---------------------------------------------------------------------------
// Time steps.

double Solver::EstimateStep() {
    if (timeStepper.GetComputationTimes().interval > 0) return 1.0;
    const double previous = timeStepper.GetPreviousTime();
    const double current = timeStepper.GetCurrentTime();
    if (previous == current) {
        double smallest = kLargestFloat;
        for (int32_t i = 0; i < blockCount; ++i) {
            SolverBlock& block = Block(i);
            if (!Participates(*this, block)) continue;
            const BlockData& data = *block.blockData;
            const double d = setup.IsMagnetic() ? data.conductivity : data.capacity;
            double k = std::max(data.materialX, data.materialY);
            double c = data.capacityFactor;
            if (setup.nonlinear) CurveValuesAtZero(*this, data, k, c);
            ForEachBoundaryNode(
                block, [](SolverUnknown&) {},
                [&](const SolverUnknown& a, const SolverUnknown& b) {
                    const double h =
                        std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
                    const double candidate = h * (c * d * h) / k * 0.25;
                    if (candidate < smallest) smallest = candidate;
                });
        }
        stepEstimate = smallest;
        return stepEstimate;
    }

    // Later steps: how much the rates changed along the boundaries.
    const double dt = current - previous;
    double largest = 0;
    for (int32_t i = 0; i < blockCount; ++i) {
        SolverBlock& block = Block(i);
        if (!Participates(*this, block)) continue;
        ForEachBoundaryNode(
            block,
            [&](SolverUnknown& n) {
                largest = std::max(largest,
                                   (std::fabs(ValueOf(*this, n)) + std::fabs(n.previousValue)) / 2);
            },
            [](const SolverUnknown&, const SolverUnknown&) {});
    }
    double sum = 0;
    long long count = 0;
    for (int32_t i = 0; i < blockCount; ++i) {
        SolverBlock& block = Block(i);
        if (!Participates(*this, block)) continue;
        ForEachBoundaryNode(
            block,
            [&](SolverUnknown& n) {
                const double change = ValueOf(*this, n) - n.previousValue;
                if (!(std::fabs(change) > 0.0001 * largest)) return;
                ++count;
                const double rho = change / dt;
                if (n.rate != 0 && rho != 0)
                    sum += 2 * std::fabs(rho - n.rate) / (std::fabs(rho) + std::fabs(n.rate));
            },
            [](const SolverUnknown&, const SolverUnknown&) {});
    }
    const double d = count != 0 ? sum / static_cast<double>(count) : 0.0;
    double candidate;
    if (d < 0.1)
        candidate = 2 * dt;
    else if (d < 0.2)
        candidate = dt;
    else if (d < 0.4)
        candidate = 0.5 * dt;
    else
        candidate = -0.5 * dt;
    return std::fabs(candidate) > stepEstimate ? candidate : stepEstimate;
}

double Solver::ProposeStep() {
    if (!stepsFollowSource) return EstimateStep();
    if (timeStepper.IsFinished()) return 1.0;
    return timeStepper.StepToNextTime(sourceTimes);
}

void Solver::FollowSourceTimes() {
    if (problem == nullptr) return;
    const CProblemDoc& doc = *problem;
    const ProblemLink* source = nullptr;
    for (int i = 0; i < std::clamp(doc.m_nLinks, 0, kMaxLinks); ++i) {
        const ProblemLink& link = doc.m_Links[i];
        if (link.m_nTag == kLinkTagHeat && link.m_nSourceKind == 7) source = &link;
    }
    if (source == nullptr) return;
    PathBuffer name = source->m_szFile;
    if (!doc.GetPathName().empty()) MakeAbsolutePath(name, doc.GetPathName());
    sourceTimes = ReadResultsTimes(ResultsPathOf(name.str()).str());
    stepsFollowSource = true;
}

void Solver::AdvanceTime(double step) {
    const double previous = timeStepper.GetPreviousTime();
    const double current = timeStepper.GetCurrentTime();
    if (timeStepper.HasCallerSteps() && previous != current && step > 0) {
        const double dt = current - previous;
        for (int32_t i = 0; i < blockCount; ++i) {
            SolverBlock& block = Block(i);
            if (!Participates(*this, block)) continue;
            ForEachBoundaryNode(
                block,
                [this, dt](SolverUnknown& n) {
                    n.rate = (ValueOf(*this, n) - n.previousValue) / dt;
                },
                [](const SolverUnknown&, const SolverUnknown&) {});
        }
    }
    timeStepper.Advance(step);
    if (previous != current) AcceptStep(step >= 0);
}

void Solver::AcceptStep(bool accepted) {
    const bool nonlinear = setup.nonlinear;
    const auto accept = [accepted, nonlinear](SolverUnknown& n) {
        n.rightSide = 0;
        if (accepted) n.previousValue = nonlinear ? n.value : n.work;
        // The nonlinear family starts every step's passes from 0.
        if (nonlinear) n.value = 0;
    };
    for (SolverVertex& v : vertices) {
        if (IsActiveVertex(v)) accept(v);
    }
    for (SolverEdge& edge : edges) {
        if (!EdgeIsActive(edge) || edge.innerNodes == nullptr) continue;
        for (int i = 0; i < edge.innerCount; ++i) accept(edge.Inner(i));
    }
    for (int32_t i = 0; i < blockCount; ++i) {
        SolverBlock& block = Block(i);
        if (!IsActiveBlock(block)) continue;
        if (block.interiorNodes != nullptr) {
            for (int j = 0; j < block.interiorCount; ++j)
                accept(block.interiorNodes[static_cast<std::size_t>(j)]);
        }
        block.factorEntries.Reset(false);
        block.interiorBoundary.Reset(false);
        block.boundaryBoundary.Reset(false);
        block.compact.reset();
    }
    AwaitSkeletonFactor();
    factorPool.Reset(false);
    vertexPlanReady.store(false, std::memory_order_relaxed);
    vertexPlan.Clear();
    firstPass = 1;
}

// ---------------------------------------------------------------------------
// Results.

void Solver::StoreTimeLayer() {
    AwaitSkeletonFactor();
    if (resultsFile == nullptr) return;
    CFile& file = *resultsFile;
    BeginResultsLayer(file, timeStepper.m_nLayers);
    // A value that is not a number (a prescribed value from a formula, a
    // broken solve) fails the solve instead of being stored as a result.
    LayerWriter out(file, [] { ThrowMessageId(kMsgIterationNotFinite); });
    const bool transient = setup.outputInterval != 0;
    const bool magneticTransient = setup.kind == 7;
    const double dt = timeStepper.GetCurrentTime() - timeStepper.GetPreviousTime();
    const auto value = [this](const SolverUnknown& n) { return ValueOf(*this, n); };
    const auto derivative = [dt, &value](const SolverUnknown& n) {
        return dt != 0 ? (value(n) - n.previousValue) / dt : 0.0;
    };
    if (transient) out.F32(static_cast<float>(timeStepper.GetCurrentTime()));
    if (circuit != nullptr) {
        out.Flush();
        CollectCircuitResponses();
        circuit->WriteLayer(file);
    }
    for (const SolverVertex& v : vertices) {
        if (!IsActiveVertex(v)) continue;
        out.F64(value(v));
        if (magneticTransient) out.F64(derivative(v));
    }
    for (const SolverEdge& edge : edges) {
        if (!EdgeIsActive(edge) || edge.innerNodes == nullptr) continue;
        const bool second = magneticTransient && BlockConductingBeside(edge);
        for (int i = 0; i < edge.innerCount; ++i) {
            const SolverEdgeNode& node = edge.Inner(i);
            out.F64(value(node));
            if (second) out.F64(derivative(node));
        }
    }
    if (parallelBlocks && !magneticTransient) {
        // The blocks' values (most of a layer) are laid out on the threads
        // in groups of blocks of about 1 MiB (SetLayerGroupBytes), alternately into
        // one of two buffers, and each group is written while the next is
        // laid out (the write as the first task of the next group's loop);
        // a value that is not finite fails the solve before its group is
        // written. The groups and so the bytes are those of one pass in
        // block order. Two small buffers instead of one for the whole layer:
        // their pages are touched once, not faulted in afresh for every
        // layer's megabytes.
        out.Flush();
        std::vector<std::size_t> first(static_cast<std::size_t>(blockCount) + 1, 0);
        for (int32_t i = 0; i < blockCount; ++i) {
            const SolverBlock& block = Block(i);
            const auto k = static_cast<std::size_t>(i);
            first[k + 1] =
                first[k] +
                (IsActiveBlock(block) ? static_cast<std::size_t>(block.interiorCount) : 0);
        }
        const std::size_t groupLimit = g_layerGroupBytes.load(std::memory_order_relaxed);
        std::vector<int32_t> groupEnds;  // one past each group's last block
        std::size_t largest = 0;
        for (int32_t i = 0, begin = 0; i < blockCount; ++i) {
            const std::size_t bytes =
                (first[static_cast<std::size_t>(i) + 1] - first[static_cast<std::size_t>(begin)]) *
                sizeof(double);
            if (bytes >= groupLimit || i + 1 == blockCount) {
                groupEnds.push_back(i + 1);
                largest = std::max(largest, bytes);
                begin = i + 1;
            }
        }
        const ChunkArena::Bytes buffers[2] = {
            ChunkArena::AllocateBytes(std::max<std::size_t>(largest, 1)),
            ChunkArena::AllocateBytes(std::max<std::size_t>(largest, 1))};
        constexpr int64_t kLayerChunk = 16;  // blocks
        std::vector<char> notFinite;
        const auto groupBegin = [&](std::size_t g) { return g == 0 ? 0 : groupEnds[g - 1]; };
        const auto groupBytes = [&](std::size_t g) {
            return (first[static_cast<std::size_t>(groupEnds[g])] -
                    first[static_cast<std::size_t>(groupBegin(g))]) *
                   sizeof(double);
        };
        const auto writeGroup = [&](std::size_t g) {
            const std::size_t bytes = groupBytes(g);
            if (bytes != 0) file.Write(buffers[g % 2].get(), static_cast<unsigned>(bytes));
        };
        for (std::size_t g = 0; g <= groupEnds.size(); ++g) {
            const bool layout = g < groupEnds.size();
            const bool write = g > 0;
            const int32_t begin = layout ? groupBegin(g) : 0;
            const int32_t blocks = layout ? groupEnds[g] - begin : 0;
            const int64_t chunks = layout ? ChunkCount(blocks, kLayerChunk) : 0;
            const int64_t writes = write ? 1 : 0;
            notFinite.assign(static_cast<std::size_t>(chunks), 0);
            ParallelTasks(writes + chunks, true, [&](int64_t task) {
                if (task < writes) {
                    writeGroup(g - 1);
                    return;
                }
                const int64_t chunk = task - writes;
                std::uint8_t* const base = buffers[g % 2].get();
                const std::size_t origin = first[static_cast<std::size_t>(begin)];
                const auto end =
                    begin + static_cast<int32_t>(ChunkBegin(blocks, chunks, chunk + 1));
                for (auto i = begin + static_cast<int32_t>(ChunkBegin(blocks, chunks, chunk));
                     i < end; ++i) {
                    const SolverBlock& block = Block(i);
                    if (!IsActiveBlock(block)) continue;
                    std::uint8_t* at =
                        base + (first[static_cast<std::size_t>(i)] - origin) * sizeof(double);
                    for (int j = 0; j < block.interiorCount; ++j, at += sizeof(double)) {
                        const double v = value(block.interiorNodes[static_cast<std::size_t>(j)]);
                        if (!std::isfinite(v)) notFinite[static_cast<std::size_t>(chunk)] = 1;
                        PutLittleEndian(at, v);
                    }
                }
            });
            for (const char bad : notFinite)
                if (bad != 0) ThrowMessageId(kMsgIterationNotFinite);
        }
        return;
    }
    for (int32_t i = 0; i < blockCount; ++i) {
        const SolverBlock& block = Block(i);
        if (!IsActiveBlock(block)) continue;
        const bool dynamic = magneticTransient && Conducting(block);
        if (dynamic) out.F64(BlockValue(*this, block, false));
        for (int j = 0; j < block.interiorCount; ++j) {
            const SolverUnknown& node = block.interiorNodes[static_cast<std::size_t>(j)];
            out.F64(value(node));
            if (dynamic) out.F64(derivative(node));
        }
    }
    out.Flush();
}

void Solver::ReadImportedData() {
    if (importFile == nullptr) ThrowEndOfFile(setup.modelPath);
    CFile& file = *importFile;
    const bool firstStep = AssemblyState::IsFirstStep(*this);
    const bool fromTransient = (linkFlags & LinkFlags::kHeatFromTransient) != 0;
    if (firstPass != 0 && firstStep) {
        file.SeekToBegin();
        ReadResultsHeader(file);
        importPosition = static_cast<int64_t>(file.GetPosition());
    } else if (firstPass != 0 && fromTransient) {
        importPosition = static_cast<int64_t>(file.GetPosition());
    } else {
        file.Seek(importPosition, CFile::begin);
    }
    const bool source =
        (linkFlags & (LinkFlags::kImportedHeat | LinkFlags::kHeatFromTransient)) != 0;
    const bool initial =
        (linkFlags & LinkFlags::kInitialValue) != 0 && (firstStep || !fromTransient);
    const bool storeInitial = initial && firstPass != 0 && firstStep;
    const std::size_t perNode = (source ? 4u : 0u) + (initial ? 4u : 0u);
    if (perNode == 0) return;
    std::size_t count = 0;
    for (const SolverVertex& v : vertices) count += IsActiveVertex(v) ? 1 : 0;
    std::vector<std::uint8_t> bytes(perNode * count);
    if (!bytes.empty()) ReadFileExact(file, bytes.data(), bytes.size());
    const std::uint8_t* p = bytes.data();
    for (SolverVertex& v : vertices) {
        if (!IsActiveVertex(v)) continue;
        if (source) {
            v.rightSide = MeshBytes::F32(p);
            p += 4;
        }
        if (initial) {
            if (storeInitial) v.previousValue = MeshBytes::F32(p);
            p += 4;
        }
    }
}

}  // namespace SolverSpace
