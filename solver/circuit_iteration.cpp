// The circuit inside the solver: its creation from the problem's netlist,
// the binding of the conductors to block elements, the per-step preparation
// and assembly, and the circuit-coupled outer iteration.
//
// The coupled solve finds the currents injected at the circuit's junctions
// (the iterate x) such that K V + (induced currents of the conductors) = b,
// with V = K^-1 x: three-term conjugate gradients preconditioned by the
// circuit's own conductance matrix K, one substitution with K's factor and
// one inner field solve per step. The iteration is bounded
// (kMsgCircuitIterationLimit) and a number that is not finite fails the
// solve (kMsgIterationNotFinite); neither ends as a success.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/math_constants.h"
#include "problem/circuit_netlist.h"
#include "solver/circuit_matrix.h"
#include "solver/coupled_circuit.h"
#include "solver/skeleton_cg.h"
#include "solver/solver.h"

namespace SolverSpace {

namespace {

double Sigma(const ConductorRecord& c) {
    return c.label != nullptr ? static_cast<double>(c.label->conductivity) : 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and binding.

void Solver::CreateCircuit() {
    circuit.reset();
    if (problem == nullptr || !ProblemCarriesCircuit(*problem)) return;
    // The problem names a circuit: the solve runs with it or not at all.
    CircuitNetlist netlist;
    if (!netlist.LoadForProblem(*problem))
        ThrowFormattedMessage(kMsgCircuitUnreadable,
                              {CircuitPathOf(*problem), netlist.LastError()});
    if (!netlist.OpenPoint().empty())
        ThrowFormattedMessage(kMsgCircuitOpen, {CircuitPathOf(*problem), netlist.OpenPoint()});
    InstallCircuit(netlist.elements);
}

void Solver::InstallCircuit(const std::vector<CircuitElementRecord>& netlist) {
    circuit = std::make_unique<CoupledCircuit>(netlist, setup.DepthFactor());
}

void Solver::BindCircuitConductors() {
    if (circuit == nullptr) return;
    // The active conductors grouped by label, labels in the order of their
    // first conductor.
    std::vector<BlockData*> labels;
    std::map<BlockData*, std::vector<ConductorRecord*>> byLabel;
    for (ConductorRecord& c : conductors) {
        if (!c.IsActive() || c.label == nullptr) continue;
        auto& group = byLabel[c.label];
        if (group.empty()) labels.push_back(c.label);
        group.push_back(&c);
    }
    std::vector<const CircuitBranch*> bound;
    for (BlockData* label : labels) {
        CircuitBranch* branch = circuit->FindBranchByLabel(label->name);
        if (branch == nullptr) ThrowFormattedMessage(kMsgCircuitNoBlock, {label->name});
        const std::vector<ConductorRecord*>& group = byLabel[label];
        if (label->flags & BlockDataFlags::kSeriesConductor) {
            const std::vector<CircuitBranch*> pieces =
                circuit->SplitBranch(*branch, static_cast<int>(group.size()));
            for (std::size_t i = 0; i < group.size(); ++i) {
                group[i]->branch = pieces[i];
                pieces[i]->conductor = group[i];
            }
        } else {
            for (ConductorRecord* c : group) {
                c->branch = branch;
                branch->conductor = c;
            }
        }
        // The circuit's initial state carries no current.
        for (ConductorRecord* c : group) c->sourceCurrent = 0;
        bound.push_back(branch);
    }
    // A block element that no conducting label of the model takes would
    // stand in the circuit as a made-up resistance: refuse it.
    for (const CircuitNetElement& e : circuit->netElements) {
        if (e.type != CircuitElementType::kBlock) continue;
        if (std::find(bound.begin(), bound.end(), e.branch) == bound.end())
            ThrowFormattedMessage(kMsgCircuitBlockUnbound, {e.label});
    }
}

// ---------------------------------------------------------------------------
// Per step.

void Solver::PrepareCircuitStep(double t) {
    circuit->PrepareStep(t, timeStepper.GetCurrentTime() - timeStepper.GetPreviousTime());
}

void Solver::AssembleCircuit() {
    if (circuit == nullptr) return;
    const double w = setup.IsAxisymmetric() ? kTwoPi : 1.0;
    for (ConductorRecord& c : conductors) {
        if (c.branch == nullptr) continue;
        const double z = w / (Sigma(c) * c.section);
        if (!std::isfinite(z) || !(z > 0))
            ThrowFormattedMessage(kMsgCircuitBadValue,
                                  {std::string(c.label->name), std::to_string(c.section)});
        c.branch->impedance = z;
    }
    circuit->Assemble();
}

void Solver::SetCircuitConductorSources(int mode) {
    for (ConductorRecord& c : conductors) {
        if (c.branch == nullptr) continue;
        const CircuitBranch& b = *c.branch;
        const double g = Sigma(c) * c.section / (setup.IsAxisymmetric() ? kTwoPi : 1.0);
        double v = b.end[0]->value - b.end[1]->value;
        if (mode != 0) v += b.emf;
        c.direction = c.sourceCurrent = v * g;
    }
    SetConductorSources(mode);
    if (mode != -1) return;
    for (ConductorRecord& c : conductors) {
        if (c.branch == nullptr) continue;
        CircuitBranch& b = *c.branch;
        // The previous state's induced current: a known injection now, and
        // part of the branch current when the step is accepted.
        const double known = c.sourceCurrent - c.direction;
        b.end[0]->rightSide += known;
        b.end[1]->rightSide -= known;
        b.knownInducedCurrent = -known;
    }
}

void Solver::CollectCircuitResponses() {
    ComputeConductorResponses();
    for (CircuitJunction& j : circuit->junctions) j.response = 0;
    const double w = setup.IsAxisymmetric() ? kTwoPi : 1.0;
    for (ConductorRecord& c : conductors) {
        if (c.branch == nullptr) continue;
        const CircuitBranch& b = *c.branch;
        b.end[0]->response += c.response;
        b.end[1]->response -= c.response;
        c.sourceCurrent = (b.end[0]->value - b.end[1]->value + b.emf) * Sigma(c) * c.section / w;
    }
}

// ---------------------------------------------------------------------------
// The coupled solve.

double Solver::SolveWithCircuit(double outerTolerance, double innerTolerance) {
    CoupledCircuit& c = *circuit;
    // 1.
    PrepareCircuitStep(timeStepper.GetCurrentTime());
    for (ConductorRecord& conductor : conductors) conductor.sourceCurrent = 0;

    // 2. The field driven by the branch emfs alone; then K.
    SetCircuitConductorSources(-1);
    SolveLinearSystem(innerTolerance);
    CollectCircuitResponses();
    AssembleCircuit();
    firstPass = 0;

    const std::vector<CircuitJunction*>& active = c.ActiveRing();
    const auto finiteOrFail = [](double x) {
        if (!std::isfinite(x)) ThrowMessageId(kMsgIterationNotFinite);
    };

    // 3. The first residual.
    double s0 = 0;
    for (CircuitJunction* j : active) {
        j->rightSide -= j->response;
        j->residual = j->rightSide;
        s0 += j->residual * j->residual;
    }
    finiteOrFail(s0);
    if (s0 != 0) {
        // 4.
        c.ApplyInverse();
        SetCircuitConductorSources(0);
        SolveLinearSystem(innerTolerance);
        CollectCircuitResponses();
        double q0 = 0;
        for (CircuitJunction* j : active) {
            j->residual = j->response;
            q0 += j->residual * j->residual;
        }
        finiteOrFail(q0);
        double gamma = 0, rhoPrevious = 1;
        // 5.
        if (q0 != 0) {
            const std::int64_t limit = std::max<std::int64_t>(
                circuitLimits.floor,
                circuitLimits.perJunction * static_cast<std::int64_t>(active.size()));
            for (std::int64_t step = 1;; ++step) {
                if (step > limit)
                    ThrowFormattedMessage(kMsgCircuitIterationLimit,
                                          {static_cast<long long>(limit)});
                c.ApplyInverse();
                SetCircuitConductorSources(0);
                SolveLinearSystem(innerTolerance);
                CollectCircuitResponses();
                double h = 0, rho = 0;
                for (CircuitJunction* j : active) {
                    h += j->response * j->value;
                    rho += j->residual * j->value;
                }
                finiteOrFail(h);
                finiteOrFail(rho);
                // A vanishing inner product means the residual is already
                // zero in the K^-1 norm: the iterate stands.
                if (rho == 0) break;
                const double t = gamma * rho / rhoPrevious;
                const double alpha = h / rho + 1 - t;
                if (!std::isfinite(alpha) || alpha == 0) ThrowMessageId(kMsgIterationNotFinite);
                gamma = alpha;
                rhoPrevious = rho;
                double z = 0;
                for (CircuitJunction* j : active) {
                    const double x = j->rightSide;
                    const double r = j->residual;
                    j->rightSide = x - (r - t * (x - j->previousIterate)) / alpha;
                    j->previousIterate = x;
                    j->residual = r - (r + j->response - t * (r - j->previousResidual)) / alpha;
                    j->previousResidual = r;
                    z += j->residual * j->residual;
                }
                finiteOrFail(z);
                if (z / q0 <= outerTolerance) break;
            }
        }
        // 6. The potentials of the iterate, and the field they drive.
        for (CircuitJunction* j : active) j->residual = j->rightSide;
        c.ApplyInverse();
        for (CircuitJunction* j : active) finiteOrFail(j->value);
        SetCircuitConductorSources(1);
        SolveLinearSystem(innerTolerance);
    }

    // 7.
    if (setup.nonlinear) {
        // The responses come from the correction: the known part of the
        // induced current that SetCircuitConductorSources(-1) put aside
        // already covers the values of the pass (previousValue - value), so
        // the branch current at the step's acceptance is their sum.
        CollectCircuitResponses();
        return AcceptCorrection();
    }
    CollectCircuitResponses();
    return 0;
}

}  // namespace SolverSpace
