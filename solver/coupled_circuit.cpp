/*
 * Turns a netlist into junctions and branches and solves their nodal equations step by step. The
 * constructor evaluates the elements and merges junctions joined by zero-impedance branches; a
 * block's branch may then be split into series pieces. In a step, PrepareStep clears the sums and
 * renews sources and storage terms, Assemble builds and factorizes the matrix, ApplyInverse serves
 * the caller's iteration, and AcceptStep stores the voltages and currents that the next
 * PrepareStep reads. LayerValues recovers the potentials and currents that merging took out of the
 * equations. Branch currents and emfs count positive from end 0 to end 1.
 */
#include "solver/coupled_circuit.h"

#include <cctype>
#include <cmath>
#include <string>

#include "base/binary_io.h"
#include "data/formula.h"
#include "platform/resources.h"
#include "problem/circuit_netlist.h"
#include "problem/results_file.h"
#include "solver/circuit_matrix.h"
#include "solver/skeleton_cg.h"
#include "solver/solver.h"

namespace SolverSpace {

namespace {

// The visited mark of the grounding search.
constexpr std::uint16_t kMarked = 4;

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts are needed because tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string NameOf(const CircuitElementRecord& record, std::size_t index) {
    // An unlabelled element is named by its one-based position, so index 0 reads "#1".
    return record.label.empty() ? "#" + std::to_string(index + 1) : record.label;
}

// Evaluates a record's value, turning formula errors into the circuit's
// message.
template <typename Evaluate>
double Checked(const CircuitElementRecord& record, std::size_t index, Evaluate&& evaluate) {
    try {
        return evaluate();
    } catch (const CException& e) {
        ThrowFormattedMessage(kMsgCircuitFormula, {NameOf(record, index), std::string(e.what())});
    }
}

// A value that a resistor, inductor or capacitor can take: finite, not
// negative. Sources may take any finite value.
void CheckValue(const CircuitElementRecord& record, std::size_t index, double v, bool passive) {
    // Zero passes for passive elements: the constructor and Build turn a zero resistor or inductor
    // into a short and a zero capacitor into an open branch.
    if (!std::isfinite(v) || (passive && v < 0))
        ThrowFormattedMessage(kMsgCircuitBadValue, {NameOf(record, index), record.value});
}

// A source's value at time t; a formula error or a value that is not finite
// fails with the source's name.
double SourceValueAt(const CircuitNetElement& source, double t) {
    double v = 0;
    try {
        v = EvaluateFormulaAt(source.formula, t);
    } catch (const CException& e) {
        ThrowFormattedMessage(kMsgCircuitFormula, {source.label, std::string(e.what())});
    }
    // The check is repeated at each evaluation because a formula that is finite at one time may
    // not be at another.
    if (!std::isfinite(v))
        ThrowFormattedMessage(kMsgCircuitBadValue, {source.label, source.formula});
    return v;
}

void RemoveEnd(CircuitJunction& j, const CircuitBranch* branch, int side) {
    auto& ring = j.branchRing;
    for (auto it = ring.begin(); it != ring.end(); ++it) {
        // The side must match too, since a branch with both ends on one junction appears twice in
        // its ring.
        if (it->branch == branch && it->side == side) {
            ring.erase(it);
            return;
        }
    }
}

}  // namespace

double EvaluateFormulaAt(const std::string& text, double t) {
    std::unique_ptr<Formula> formula = Formula::Create(0, text);
    // The text is parsed anew on each call, so no parsed formula is kept between steps.
    formula->Parse();
    return formula->EvaluateAt(t);
}

double EvaluateElementValue(const CircuitElementRecord& record) {
    std::unique_ptr<Formula> formula = Formula::Create(0, record.value);
    formula->Parse();
    return formula->Evaluate();
}

double EvaluateElementValueAt(const CircuitElementRecord& record, double t) {
    return EvaluateFormulaAt(record.value, t);
}

double CircuitBranch::BranchVoltage() const { return end[0]->value - end[1]->value + emf; }

// ---------------------------------------------------------------------------
// Construction.

CoupledCircuit::CoupledCircuit(const std::vector<CircuitElementRecord>& netlist, double depthFactor)
    : m_depthFactor(depthFactor) {
    // Voltages, resistances and inductances are divided by the depth factor and capacitances
    // multiplied by it, which leaves currents unscaled. With a factor of 2, a source of 10 across
    // a resistance of 4 becomes 5 across 2, and the current stays 2.5.
    const double lz = depthFactor;
    for (std::size_t i = 0; i < netlist.size(); ++i) {
        const CircuitElementRecord& r = netlist[i];
        // Node numbers serve as indexes into netNodes, so negative ones must be refused before the
        // list is extended.
        if (r.node0 < 0 || r.node1 < 0)
            ThrowFormattedMessage(kMsgCircuitBadValue, {NameOf(r, i), std::string("(node)")});
        const std::int32_t highest = std::max(r.node0, r.node1);
        while (static_cast<std::int32_t>(netNodes.size()) <= highest) netNodes.emplace_back();
        CircuitNetElement& e = netElements.emplace_back();
        e.type = r.type;
        e.node0 = r.node0;
        e.node1 = r.node1;
        e.label = r.label;
        switch (r.type) {
            case CircuitElementType::kResistor: {
                const double v = Checked(r, i, [&] { return EvaluateElementValue(r); });
                CheckValue(r, i, v, true);
                e.impedance = v / lz;
                break;
            }
            case CircuitElementType::kInductor: {
                const double v = Checked(r, i, [&] { return EvaluateElementValue(r); });
                CheckValue(r, i, v, true);
                e.inductance = v / lz;
                // Until a step length is known this matters just for being zero or not: Build
                // contracts a zero inductor, and PrepareStep replaces any other value by
                // inductance / dt.
                e.impedance = v / lz;
                break;
            }
            case CircuitElementType::kCapacitor: {
                const double v = Checked(r, i, [&] { return EvaluateElementValue(r); });
                CheckValue(r, i, v, true);
                e.capacitance = v * lz;
                e.impedance = v * lz;
                // No capacitance: no current can pass (an open branch, not a
                // short).
                if (v == 0) e.open = true;
                break;
            }
            case CircuitElementType::kVoltageSource: {
                // Evaluating at time 0 reports a bad formula at construction; PrepareStep
                // evaluates it again for each step.
                const double v = Checked(r, i, [&] { return EvaluateElementValueAt(r, 0.0); });
                CheckValue(r, i, v, false);
                e.hasEmfFormula = true;
                e.emf = v / lz;
                e.formula = r.value;
                break;
            }
            case CircuitElementType::kCurrentSource: {
                const double v = Checked(r, i, [&] { return EvaluateElementValueAt(r, 0.0); });
                CheckValue(r, i, v, false);
                e.currentSource = true;
                e.hasCurrentFormula = true;
                e.current = v;
                e.formula = r.value;
                break;
            }
            case CircuitElementType::kBlock:
                // Being non-zero, this keeps Build from contracting the block before its conductor
                // supplies a real impedance.
                e.impedance = 1;  // replaced at every assembly
                break;
            default:
                e.impedance = 0;  // wires, and anything unknown, connect
                break;
        }
    }
    Build();
}

CoupledCircuit::~CoupledCircuit() = default;

CircuitJunction& CoupledCircuit::NewJunction() {
    CircuitJunction& j = junctions.emplace_back();
    j.index = static_cast<std::int32_t>(junctions.size() - 1);
    return j;
}

void CoupledCircuit::Build() {
    // Numbers that no element uses get a junction as well; Assemble later grounds such a junction
    // as a part of its own, so it adds no empty row.
    for (std::size_t n = 0; n < netNodes.size(); ++n) {
        CircuitJunction& j = NewJunction();
        j.netNode = &netNodes[n];
        j.netNumber = static_cast<std::int32_t>(n);
        netNodes[n].junction = &j;
    }
    for (CircuitNetElement& e : netElements) {
        CircuitBranch& b = branches.emplace_back();
        b.end[0] = netNodes[static_cast<std::size_t>(e.node0)].junction;
        b.end[1] = netNodes[static_cast<std::size_t>(e.node1)].junction;
        b.end[0]->branchRing.push_back({&b, 0});
        b.end[1]->branchRing.push_back({&b, 1});
        b.element = &e;
        b.impedance = e.impedance;
        b.emf = e.emf;
        b.sourceCurrent = e.current;
        b.currentSource = e.currentSource;
        b.open = e.open;
        e.branch = &b;
        // The list, not the emf value, is what survives: PrepareStep rebuilds the emf from it,
        // with the signs that Contract gives to moved sources.
        if (e.hasEmfFormula) b.emfSources.emplace_back(&e, +1);
    }
    // Contraction waits until all rings are complete, because it moves the ends it finds on the
    // absorbed junction and would miss branches added later.
    for (CircuitBranch& b : branches) {
        if (b.impedance == 0 && !b.currentSource && !b.open) Contract(b);
    }
}

void CoupledCircuit::Contract(CircuitBranch& branch) {
    // This takes the branch out of Assemble, MarkComponent and AcceptStep; LayerValues works out
    // its current afterwards.
    branch.conducting = false;
    CircuitJunction& j0 = *branch.end[0];
    CircuitJunction& j1 = *branch.end[1];
    if (&j0 == &j1) {
        // A zero-impedance loop. Without a source it carries nothing; with
        // one (its own emf or one moved onto it) the source is shorted and
        // its current would be unbounded.
        if (!branch.emfSources.empty()) {
            const CircuitNetElement* source = branch.emfSources.front().first;
            ThrowFormattedMessage(kMsgCircuitSourceShorted,
                                  {source->label.empty() ? std::string("?") : source->label});
        }
        branch.sourceCurrent = 0;
        return;
    }
    ContractionRecord& record = contractions.emplace_back();
    record.branch = &branch;
    // The branch leaves both rings first, or it would be moved along with its neighbours and its
    // current would later depend on itself.
    RemoveEnd(j0, &branch, 0);
    RemoveEnd(j1, &branch, 1);
    const double e = branch.emf;
    while (!j1.branchRing.empty()) {
        const BranchEnd end = j1.branchRing.front();
        j1.branchRing.erase(j1.branchRing.begin());
        record.moved.push_back(end);
        CircuitBranch& x = *end.branch;
        // Zero impedance means V1 = V0 + e. A branch starting at the absorbed junction therefore
        // gains e when tied to j0, and one ending there loses it: with e = 5, side 0 gets +5 and
        // side 1 gets -5.
        const int sign = 1 - 2 * end.side;
        x.end[end.side] = &j0;
        x.emf += sign * e;
        j0.branchRing.push_back(end);
        // The signs multiply along successive contractions, so a source moved twice still acts in
        // the right direction.
        for (const auto& [source, s] : branch.emfSources)
            x.emfSources.emplace_back(source, s * sign);
    }
    j1.active = false;
}

// Replaces a branch by n branches in series through n - 1 new junctions: for n = 3, j0 to j1
// becomes j0, a, b, j1. The first piece is the original branch and keeps its element and sources.
// The new pieces get no impedance here; the solver sets it from the conductor bound to each.
// Pointers are held while junctions and branches grow, so their containers must not move existing
// entries.
std::vector<CircuitBranch*> CoupledCircuit::SplitBranch(CircuitBranch& branch, int n) {
    std::vector<CircuitBranch*> pieces{&branch};
    if (n <= 1) return pieces;
    CircuitJunction& j1 = *branch.end[1];
    RemoveEnd(j1, &branch, 1);
    CircuitBranch* last = &branch;
    for (int k = 1; k < n; ++k) {
        CircuitJunction& j = NewJunction();
        last->end[1] = &j;
        j.branchRing.push_back({last, 1});
        CircuitBranch& piece = branches.emplace_back();
        piece.end[0] = &j;
        j.branchRing.push_back({&piece, 0});
        pieces.push_back(&piece);
        last = &piece;
    }
    // The far junction is attached to the last piece, so its other branches are unaffected by the
    // split.
    last->end[1] = &j1;
    j1.branchRing.push_back({last, 1});
    return pieces;
}

// Returns the first block whose label matches regardless of case, or null when there is none; the
// caller turns null into an error.
CircuitBranch* CoupledCircuit::FindBranchByLabel(std::string_view name) {
    for (CircuitNetElement& e : netElements) {
        if (e.type == CircuitElementType::kBlock && SameNoCase(e.label, name)) return e.branch;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Steps.

void CoupledCircuit::PrepareStep(double t, double dt) {
    // Written as a negated comparison so that a NaN step is refused too; dt divides the
    // inductances below.
    if (!(dt > 0) || !std::isfinite(dt)) ThrowFormattedMessage(kMsgCircuitNoTimeStep);
    // Absorbed and grounded junctions are skipped because they are not unknowns; a grounded one
    // keeps its potential of 0.
    for (CircuitJunction& j : junctions) {
        if (!j.active) continue;
        j.diagonal = j.value = j.rightSide = 0;
        j.previousIterate = j.residual = j.previousResidual = j.response = 0;
    }
    for (CircuitBranch& b : branches) {
        b.emf = 0;
        b.history = 0;
        const CircuitNetElement* e = b.element;
        if (e != nullptr && !b.open) {
            if (e->inductance != 0) {
                // Implicit step for v = L di/dt: the current is (voltage + history) / impedance.
                // With inductance 0.2, dt 0.1 and a previous current of 3, the impedance is 2 and
                // the history 6, so zero voltage keeps the current at 3.
                b.impedance = e->inductance / dt;
                b.history = b.current * b.impedance;
            } else if (e->capacitance != 0) {
                // The same form for a capacitor: the current is the change of voltage since the
                // accepted step times C / dt, so an unchanged voltage gives no current.
                b.impedance = dt / e->capacitance;
                b.history = -b.voltage;
            }
            if (e->hasCurrentFormula) b.sourceCurrent = SourceValueAt(*e, t);
        }
        for (const auto& [source, sign] : b.emfSources) {
            if (!source->hasEmfFormula) continue;
            // Sources are scaled here as in the constructor; contracted branches are included
            // because LayerValues needs their emf.
            b.emf += SourceValueAt(*source, t) * sign / m_depthFactor;
        }
    }
}

// Marks the junctions reachable from start with an explicit stack. Each is marked when pushed, not
// when popped, so loops in the circuit cannot push it twice.
void CoupledCircuit::MarkComponent(CircuitJunction& start) {
    std::vector<CircuitJunction*> stack{&start};
    start.workFlags |= kMarked;
    while (!stack.empty()) {
        CircuitJunction& j = *stack.back();
        stack.pop_back();
        for (const BranchEnd& end : j.branchRing) {
            const CircuitBranch& b = *end.branch;
            // Current sources join a part (the ground must see them); an open
            // branch does not.
            if (!b.conducting || b.open) continue;
            CircuitJunction& other = *b.end[1 - end.side];
            if (other.workFlags & kMarked) continue;
            other.workFlags |= kMarked;
            stack.push_back(&other);
        }
    }
}

// Adds to the right sides and diagonals instead of setting them, so PrepareStep must have cleared
// them first; injections that the solver placed there in between, such as known induced currents,
// are kept. Block impedances must also be set before the call.
void CoupledCircuit::Assemble() {
    // 2. Branch terms. A current source only injects; an open branch
    // carries nothing.
    for (CircuitBranch& b : branches) {
        if (!b.conducting || b.open) continue;
        CircuitJunction& j0 = *b.end[0];
        CircuitJunction& j1 = *b.end[1];
        if (b.currentSource) {
            j1.rightSide += b.sourceCurrent;
            j0.rightSide -= b.sourceCurrent;
            continue;
        }
        // With emf 5, no history and impedance 2, the branch drives 2.5 out of j0 and into j1,
        // hence the opposite signs.
        const double q = 1 / b.impedance;
        const double s = (b.emf + b.history) * q;
        j1.rightSide += s;
        j0.rightSide -= s;
        j0.diagonal += q;
        j1.diagonal += q;
    }
    // 3. One ground per connected part, chosen once: the first active
    // junction of the part in junction order.
    if (!grounded) {
        grounded = true;
        for (CircuitJunction& j : junctions) j.workFlags &= static_cast<std::uint16_t>(~kMarked);
        for (CircuitJunction& j : junctions) {
            // Marked junctions already belong to a part that has its ground; a second ground there
            // would force two potentials to be equal.
            if (!j.active || (j.workFlags & kMarked)) continue;
            j.rightSide = 0;
            MarkComponent(j);
            // The ground stays inactive for later steps, so its potential remains the fixed
            // reference of the part.
            j.active = false;
            j.value = 0;
        }
    }
    // PrepareStep does not reset inactive junctions, so without this their branch terms would pile
    // up from step to step.
    for (CircuitJunction& j : junctions) {
        if (!j.active) j.rightSide = 0;
    }
    // 4-6. The active rows and their couplings.
    activeRing.clear();
    for (CircuitJunction& j : junctions) {
        j.workFlags = 0;
        if (j.active) activeRing.push_back(&j);
    }
    // The matrix is rebuilt at each call because impedances change with the step length and the
    // conductor sections, and Factorize uses up its entries.
    matrix = std::make_unique<CircuitMatrix>(activeRing);
    for (CircuitBranch& b : branches) {
        if (!b.conducting || b.open || b.currentSource) continue;
        CircuitJunction& j0 = *b.end[0];
        CircuitJunction& j1 = *b.end[1];
        // A grounded neighbour has potential 0, so its coupling drops out while its conductance
        // stays in the active junction's diagonal.
        if (&j0 == &j1 || !j0.active || !j1.active) continue;
        matrix->AddCoupling(j0, j1, -1 / b.impedance);
    }
    // 7.
    matrix->Factorize();
}

void CoupledCircuit::ApplyInverse() {
    // Solve works in place on the values, so the residual is copied and stays available to the
    // caller's iteration.
    for (CircuitJunction* j : activeRing) j->value = j->residual;
    if (matrix) matrix->Solve();
}

// Must run with the final potentials and before the next PrepareStep, which overwrites the history
// and emf used here.
void CoupledCircuit::AcceptStep() {
    for (CircuitBranch& b : branches) {
        if (!b.conducting || b.open || b.currentSource || b.impedance == 0) continue;
        b.voltage = b.BranchVoltage();
        b.current = (b.history + b.voltage) / b.impedance;
        // A conductor's current also has an induced part: the response of the last field solve
        // plus the share that was put aside as known at the start of the step.
        if (b.conductor != nullptr) b.current += b.conductor->response + b.knownInducedCurrent;
    }
}

std::vector<std::pair<float, float>> CoupledCircuit::LayerValues() {
    // 1. Potentials of the net nodes.
    for (CircuitNetNode& n : netNodes) n.potential = 0;
    for (CircuitJunction& j : junctions) {
        if (j.active && j.netNode != nullptr) j.netNode->potential = j.value;
    }
    // 2. Branch currents.
    for (CircuitBranch& b : branches) {
        // Current sources already hold their prescribed value, and contracted branches wait for
        // the balance below.
        if (b.conducting && !b.currentSource) b.sourceCurrent = b.open ? 0.0 : b.current;
        if (b.element != nullptr) b.element->current = b.sourceCurrent;
    }
    // 3. Contracted branches, newest first: the far junction's potential and
    // the current that Kirchhoff's law gives from the moved ends.
    for (auto it = contractions.rbegin(); it != contractions.rend(); ++it) {
        CircuitBranch& b = *it->branch;
        CircuitJunction& j0 = *b.end[0];
        CircuitJunction& j1 = *b.end[1];
        j1.value = j0.value + b.emf;
        double sum = 0;
        for (const BranchEnd& end : it->moved)
            sum += (1 - 2 * end.side) * end.branch->sourceCurrent;
        b.sourceCurrent = sum;
        if (b.element != nullptr) b.element->current = sum;
        if (j1.netNode != nullptr) j1.netNode->potential = j1.value;
    }
    // 4.
    std::vector<std::pair<float, float>> values;
    values.reserve(netElements.size());
    for (const CircuitNetElement& e : netElements) {
        // Multiplying by the depth factor undoes the scaling made in the constructor; currents
        // were never scaled.
        const double voltage =
            m_depthFactor * (netNodes[static_cast<std::size_t>(e.node0)].potential -
                             netNodes[static_cast<std::size_t>(e.node1)].potential);
        const float v = static_cast<float>(voltage);
        const float c = static_cast<float>(e.current);
        // Tested after narrowing, so a finite double that is too large for a float is caught as
        // well.
        if (!std::isfinite(v) || !std::isfinite(c)) ThrowMessageId(kMsgIterationNotFinite);
        values.emplace_back(v, c);
    }
    return values;
}

void CoupledCircuit::WriteLayer(CFile& file) {
    // The values are computed before the writer is created, so a failure there leaves no partial
    // block in the file.
    const std::vector<std::pair<float, float>> values = LayerValues();
    BinaryWriter writer(file);
    WriteCircuitBlock(writer, values);
}

}  // namespace SolverSpace
