/*
 * Turns netlist records into complex circuit elements at one angular frequency, solves node
 * potentials and branch currents together with the field's driven conductors in one dense linear
 * system, and writes the results as bytes. Build, called directly or through Load, fills the
 * elements and sizes the potentials. Block elements must then receive their conductor index before
 * SolveCoupled, which keeps the potentials and the currents of shorts and voltage sources in the
 * model and returns the conductors' source currents. ComputeElementResults completes each
 * element's voltage and current from that kept state, and AppendResults serialises them, so the
 * calls must follow this order.
 */
#include "solver/ac/ac_circuit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "platform/exceptions.h"
#include "problem/circuit_netlist.h"
#include "solver/ac/ac_elimination.h"
#include "solver/coupled_circuit.h"
#include "solver/solver.h"

namespace SolverSpaceEddy {

namespace {

using SolverSpace::SolverTextError;
using SolverSpace::ThrowFormattedMessage;
using SolverSpace::ThrowMessageId;

constexpr unsigned kMsgCircuitUnreadable = 3980;  // "%s %s": path, reason
constexpr unsigned kMsgCircuitBadValue = 3981;    // "%s %s": element, value
constexpr unsigned kMsgCircuitSingular = 3983;    // "%d": circuit node
constexpr unsigned kMsgCircuitFormula = 3987;     // "%s %s": element, formula error
constexpr unsigned kMsgCircuitOpen = 3988;        // "%s %s": path, where it is open
constexpr int kMsgNotFinite = 3085;

// Gives messages a name for every element: one without a label is called by its 1-based position,
// so index 0 becomes "#1".
std::string NameOf(const CircuitElementRecord& record, std::size_t index) {
    return record.label.empty() ? "#" + std::to_string(index + 1) : record.label;
}

// Evaluates a value text to a finite number or throws. A formula error is rethrown with the
// element's name added, because the formula evaluator is handed only the text.
double Evaluate(const CircuitElementRecord& record, std::size_t index, const std::string& text) {
    double v = 0;
    try {
        v = SolverSpace::EvaluateFormulaAt(text, 0.0);
    } catch (const CException& e) {
        ThrowFormattedMessage(kMsgCircuitFormula, {NameOf(record, index), std::string(e.what())});
    }
    // A formula can evaluate without an error and still give infinity or NaN, which would
    // otherwise spread through the whole matrix.
    if (!std::isfinite(v))
        ThrowFormattedMessage(kMsgCircuitBadValue, {NameOf(record, index), text});
    return v;
}

// An empty phase text counts as 0 degrees. Amplitude 10 with phase 90 gives 0 + 10j.
Complex Phasor(const CircuitElementRecord& record, std::size_t index) {
    const double amplitude = Evaluate(record, index, record.value);
    const double phase = record.phase.empty() ? 0.0 : Evaluate(record, index, record.phase);
    return {amplitude * CosDeg(phase), amplitude * SinDeg(phase)};
}

bool Finite(Complex v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }

// The finite test comes after the narrowing, so a double that is finite but too large for a float,
// such as 1e39, fails here too.
void PutF32(std::vector<std::uint8_t>& out, double value) {
    const auto f = static_cast<float>(value);
    if (!std::isfinite(f)) ThrowMessageId(kMsgNotFinite);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    // Shifting the bits out low byte first fixes the byte order whatever the host uses: 1.0f has
    // the bits 3F800000 and is written as 00 00 80 3F.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

}  // namespace

void CircuitModel::Load(const CProblemDoc& problem, double omega) {
    CircuitNetlist netlist;
    if (!netlist.LoadForProblem(problem)) {
        const std::string reason =
            netlist.LastError().empty() ? std::string("the file is missing") : netlist.LastError();
        ThrowFormattedMessage(kMsgCircuitUnreadable, {CircuitPathOf(problem), reason});
    }
    // A netlist that was read but reports an open point is refused before any element is built.
    if (!netlist.OpenPoint().empty())
        ThrowFormattedMessage(kMsgCircuitOpen, {CircuitPathOf(problem), netlist.OpenPoint()});
    Build(netlist.elements, omega);
}

void CircuitModel::Build(const std::vector<CircuitElementRecord>& records, double omega) {
    using Kind = AcCircuitElementKind;
    elements.clear();
    potentials.clear();
    // A numbering from the pins has at most two nodes per element; a number
    // outside that range comes from a damaged file.
    const auto limit = static_cast<std::int64_t>(2 * records.size() + 2);
    // Starting at -1 makes an empty record list end with nodeCount 0 and no potentials.
    int highest = -1;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const CircuitElementRecord& record = records[i];
        AcCircuitElement element;
        element.type = record.type;
        element.name = record.label;
        for (int s = 0; s < 2; ++s) {
            const std::int32_t n = s == 0 ? record.node0 : record.node1;
            if (n < 0 || n >= limit)
                throw SolverTextError("The circuit element \"" + NameOf(record, i) +
                                      "\" names circuit node " + std::to_string(n) +
                                      ", which the circuit does not have.");
            element.node[s] = n;
            highest = std::max(highest, n);
        }
        switch (record.type) {
            case CircuitElementType::kWire:
                element.kind = Kind::kShort;
                break;
            case CircuitElementType::kResistor: {
                const double r = Evaluate(record, i, record.value);
                // Only an exact 0 becomes a short, because SolveCoupled divides by z for an
                // impedance; a short gets its own current unknown instead.
                element.kind = r == 0.0 ? Kind::kShort : Kind::kImpedance;
                element.z = Complex(r, 0.0);
                break;
            }
            case CircuitElementType::kInductor: {
                const double l = Evaluate(record, i, record.value);
                element.z = Complex(0.0, omega * l);
                // The product is tested rather than its factors, so a zero frequency and a zero
                // inductance both give a short. With omega = 100 and L = 0.5, z is 50j.
                element.kind = element.z == Complex{} ? Kind::kShort : Kind::kImpedance;
                break;
            }
            case CircuitElementType::kCapacitor: {
                const double c = Evaluate(record, i, record.value);
                // Testing the product covers a zero frequency and a zero capacitance at once and
                // keeps the division below from dividing by 0. With omega = 100 and C = 0.001, z
                // is -10j.
                if (omega * c == 0.0) {
                    element.kind = Kind::kOpen;
                } else {
                    element.kind = Kind::kImpedance;
                    element.z = Complex(0.0, -1.0 / (omega * c));
                    // A product that is tiny but not 0 can still overflow the reciprocal, and the
                    // element is then reported by name.
                    if (!Finite(element.z))
                        ThrowFormattedMessage(kMsgCircuitBadValue,
                                              {NameOf(record, i), record.value});
                }
                break;
            }
            case CircuitElementType::kVoltageSource:
                element.kind = Kind::kVoltageSource;
                element.e = Phasor(record, i);
                break;
            case CircuitElementType::kCurrentSource:
                element.kind = Kind::kCurrentSource;
                element.sourceI = Phasor(record, i);
                break;
            case CircuitElementType::kBlock:
                // The conductor index keeps its default of -1 here; it has to be set before
                // SolveCoupled, which throws for an index it cannot find in the response.
                element.kind = Kind::kConductor;
                break;
            default:
                throw SolverTextError("The circuit element \"" + NameOf(record, i) +
                                      "\" has the unknown type " + std::to_string(record.type) +
                                      ".");
        }
        elements.push_back(std::move(element));
    }
    nodeCount = highest + 1;
    potentials.assign(static_cast<std::size_t>(nodeCount), Complex{});
}

// Builds a square system in which every unknown has one row of the same index: a node its current
// balance, a short or voltage source its voltage equation, a driven conductor its source current
// equation. The row is then found from the same index tables as the column.
std::vector<Complex> CircuitModel::SolveCoupled(const AcConductorResponse& response) {
    using Kind = AcCircuitElementKind;
    const std::size_t nodes = static_cast<std::size_t>(nodeCount);
    const std::size_t driven = response.conductors.size();
    // Connected parts (through every element that carries current): the
    // lowest node of each is its reference.
    std::vector<std::size_t> parent(nodes);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const auto find = [&](std::size_t a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    };
    for (const AcCircuitElement& e : elements) {
        if (e.kind == Kind::kOpen) continue;
        const std::size_t a = find(static_cast<std::size_t>(e.node[0]));
        const std::size_t b = find(static_cast<std::size_t>(e.node[1]));
        // Linking the higher root to the lower keeps the lowest node of a part as its root, which
        // is what makes find(i) == i the test for a reference node.
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
    // Unknowns: the potentials of the other nodes, the currents of shorts
    // and voltage sources, the driven conductors' source currents.
    std::vector<long> row(nodes, -1);
    // Numbering runs nodes, branches, conductors. Three connected nodes, one voltage source and
    // one driven conductor give rows 0 and 1 to nodes 1 and 2, row 2 to the source current and row
    // 3 to x, so n ends at 4.
    std::size_t n = 0;
    for (std::size_t i = 0; i < nodes; ++i)
        if (find(i) != i) row[i] = static_cast<long>(n++);
    std::vector<long> branchRow(elements.size(), -1);
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i].kind == Kind::kShort || elements[i].kind == Kind::kVoltageSource)
            branchRow[i] = static_cast<long>(n++);
    const std::size_t xBase = n;
    n += driven;
    std::vector<Complex> a(n * n), b(n);
    const auto at = [&](long r, long c) -> Complex& {
        return a[static_cast<std::size_t>(r) * n + static_cast<std::size_t>(c)];
    };
    // Current `value` leaving node `node` (moved to the right-hand side when
    // it is a known current).
    const auto addLeaving = [&](std::int32_t node, long column, Complex value) {
        // A reference node has row -1. Its balance is left out because it follows from the others
        // in its part, and its column is left out because its potential is 0.
        const long r = row[static_cast<std::size_t>(node)];
        if (r >= 0 && column >= 0) at(r, column) += value;
    };
    // Here the value is a known current entering the node, hence the plus sign on the right-hand
    // side.
    const auto injectInto = [&](std::int32_t node, Complex value) {
        const long r = row[static_cast<std::size_t>(node)];
        if (r >= 0) b[static_cast<std::size_t>(r)] += value;
    };
    std::vector<long> drivenOf(elements.size(), -1);
    std::vector<int> uses(driven, 0);  // block elements driving each conductor
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const AcCircuitElement& e = elements[i];
        const long p = row[static_cast<std::size_t>(e.node[0])];
        const long q = row[static_cast<std::size_t>(e.node[1])];
        switch (e.kind) {
            case Kind::kOpen:
                break;
            case Kind::kImpedance: {
                // The current leaving node 0 is y (phi0 - phi1), and the same current enters node
                // 1, which gives the four entries.
                const Complex y = 1.0 / e.z;
                addLeaving(e.node[0], p, y);
                addLeaving(e.node[0], q, -y);
                addLeaving(e.node[1], q, y);
                addLeaving(e.node[1], p, -y);
                break;
            }
            case Kind::kShort:
            case Kind::kVoltageSource: {
                // The index k serves twice: as the column of the branch current in the two node
                // balances and as the row of the voltage equation.
                const long k = branchRow[i];
                addLeaving(e.node[0], k, 1.0);
                addLeaving(e.node[1], k, -1.0);
                // phi1 - phi0 = E
                if (q >= 0) at(k, q) += 1.0;
                if (p >= 0) at(k, p) -= 1.0;
                b[static_cast<std::size_t>(k)] = e.kind == Kind::kVoltageSource ? e.e : Complex{};
                break;
            }
            case Kind::kCurrentSource:
                // The source takes its current out of node 0 and delivers it to node 1.
                injectInto(e.node[0], -e.sourceI);
                injectInto(e.node[1], e.sourceI);
                break;
            case Kind::kConductor: {
                // The element's conductors in series, as driven indexes.
                std::vector<std::size_t> chain;
                chain.push_back(static_cast<std::size_t>(e.conductor));
                for (const int c : e.moreInSeries) chain.push_back(static_cast<std::size_t>(c));
                for (std::size_t& link : chain) {
                    std::size_t j = 0;
                    while (j < driven && response.conductors[j] != static_cast<int>(link)) ++j;
                    // An index missing from the response is refused, and so is a conductor with a
                    // prescribed current, whose row is filled separately further down.
                    if (j == driven || !response.inCircuit[j])
                        throw SolverTextError("The circuit's block element \"" + e.name +
                                              "\" is not bound to a conductor of the model.");
                    link = j;
                    ++uses[j];
                }
                const std::size_t j = chain.front();
                drivenOf[i] = static_cast<long>(j);
                // Its total current x_j + q0_j + sum K_jm x_m leaves node 0.
                for (int s = 0; s < 2; ++s) {
                    const double sign = s == 0 ? 1.0 : -1.0;
                    const long r = row[static_cast<std::size_t>(e.node[s])];
                    if (r < 0) continue;
                    at(r, static_cast<long>(xBase + j)) += sign;
                    for (std::size_t m = 0; m < driven; ++m)
                        at(r, static_cast<long>(xBase + m)) += sign * response.k[j * driven + m];
                    // The induced current q0 is already known, so it moves to the right-hand side
                    // with its sign turned.
                    b[static_cast<std::size_t>(r)] -= sign * response.q0[j];
                }
                // x_j = g_j (phi0 - phi1); for a chain, the voltages
                // x_k / g_k of its conductors add up to phi0 - phi1 (the row
                // scaled by g_j).
                const long xr = static_cast<long>(xBase + j);
                // With conductances 2 and 4 in series the row reads x_j + 0.5 x_k = 2 (phi0 -
                // phi1). For a single conductor the only factor is 1, which leaves x_j = g_j (phi0
                // - phi1).
                for (const std::size_t k : chain)
                    at(xr, static_cast<long>(xBase + k)) +=
                        response.conductance[j] / response.conductance[k];
                if (p >= 0) at(xr, p) -= response.conductance[j];
                if (q >= 0) at(xr, q) += response.conductance[j];
                // The others carry the first one's total current.
                for (std::size_t m = 1; m < chain.size(); ++m) {
                    const std::size_t k = chain[m];
                    const long kr = static_cast<long>(xBase + k);
                    at(kr, kr) += 1.0;
                    at(kr, xr) -= 1.0;
                    // Both totals contain the response to all driven conductors, so equating them
                    // leaves the difference of the two K rows here and the difference of the q0
                    // values on the right.
                    for (std::size_t c = 0; c < driven; ++c)
                        at(kr, static_cast<long>(xBase + c)) +=
                            response.k[k * driven + c] - response.k[j * driven + c];
                    b[static_cast<std::size_t>(kr)] = response.q0[j] - response.q0[k];
                }
                break;
            }
        }
    }
    // A conductor outside the circuit has no element to fill its row, so it gets x_j + sum K_jm
    // x_m = I_j - q0_j. It stays in the system because its x also induces currents in the
    // circuit's conductors.
    for (std::size_t j = 0; j < driven; ++j) {
        if (response.inCircuit[j]) continue;
        const long xr = static_cast<long>(xBase + j);
        at(xr, xr) += 1.0;
        for (std::size_t m = 0; m < driven; ++m)
            at(xr, static_cast<long>(xBase + m)) += response.k[j * driven + m];
        b[static_cast<std::size_t>(xr)] = response.prescribed[j] - response.q0[j];
    }
    // A conductor the circuit names twice would be driven twice.
    for (std::size_t j = 0; j < driven; ++j) {
        // A conductor that no element names would have an empty row, so a count of 0 is refused as
        // well as a count above 1.
        if (!response.inCircuit[j]) continue;
        if (uses[j] != 1)
            throw SolverTextError(
                "A conductor of the model must appear exactly once among the circuit's block "
                "elements.");
    }

    // Gaussian elimination with partial pivoting, rows scaled by their
    // largest entry when the pivot is judged.
    std::vector<double> scale(n, 0.0);
    // Node rows hold admittances while branch rows hold ones, so raw sizes do not compare. The
    // scales are taken once from the untouched matrix and are indexed by stored row, not by pivot
    // position.
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c) scale[r] = std::max(scale[r], std::abs(a[r * n + c]));
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto nodeOfRow = [&](std::size_t r) {
        for (std::size_t i = 0; i < nodes; ++i)
            if (row[i] == static_cast<long>(r)) return static_cast<long long>(i);
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (branchRow[i] == static_cast<long>(r) ||
                drivenOf[i] + static_cast<long>(xBase) == static_cast<long>(r))
                return static_cast<long long>(elements[i].node[0]);
        return 0LL;
    };
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t best = k;
        double bestValue = -1;
        for (std::size_t r = k; r < n; ++r) {
            const double s = scale[order[r]];
            // An empty row has scale 0; counting it as 0 avoids 0 / 0 and lets it end in the
            // singular message.
            const double v = s > 0 ? std::abs(a[order[r] * n + k]) / s : 0.0;
            if (!std::isfinite(v)) ThrowMessageId(kMsgInvalidPivot);
            if (v > bestValue) {
                bestValue = v;
                best = r;
            }
        }
        // The limit is relative to the row's original largest entry, so it does not depend on the
        // units of the row.
        if (!(bestValue > 1e-12)) ThrowFormattedMessage(kMsgCircuitSingular, {nodeOfRow(order[k])});
        // Only the order is swapped and the rows stay in place, so every access to a and b from
        // here on has to go through order.
        std::swap(order[k], order[best]);
        const std::size_t pr = order[k];
        const Complex pivot = a[pr * n + k];
        for (std::size_t r = k + 1; r < n; ++r) {
            const std::size_t rr = order[r];
            const Complex f = a[rr * n + k] / pivot;
            // Circuit rows are mostly zeros, and a zero factor would change nothing.
            if (f == Complex{}) continue;
            for (std::size_t c = k; c < n; ++c) a[rr * n + c] -= f * a[pr * n + c];
            b[rr] -= f * b[pr];
        }
    }
    std::vector<Complex> u(n);
    // Back substitution: u is indexed by unknown, while the equation that yields it sits in stored
    // row order[k].
    for (std::size_t k = n; k-- > 0;) {
        const std::size_t pr = order[k];
        Complex s = b[pr];
        for (std::size_t c = k + 1; c < n; ++c) s -= a[pr * n + c] * u[c];
        u[k] = s / a[pr * n + k];
        if (!Finite(u[k])) ThrowMessageId(kMsgInvalidPivot);
    }
    // Reference nodes have no unknown and are set to 0, which also clears values left from an
    // earlier solve.
    for (std::size_t i = 0; i < nodes; ++i)
        potentials[i] = row[i] >= 0 ? u[static_cast<std::size_t>(row[i])] : Complex{};
    // These currents cannot be derived from the voltage afterwards, since a short has none and a
    // source's is fixed, so they are kept now.
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (branchRow[i] >= 0) elements[i].current = u[static_cast<std::size_t>(branchRow[i])];
    // The conductor unknowns were numbered last, so the tail of u is already in the order of the
    // response.
    return std::vector<Complex>(u.begin() + static_cast<std::ptrdiff_t>(xBase), u.end());
}

// Expects total currents, not the source currents SolveCoupled returns, which lack the induced
// part.
void CircuitModel::ComputeElementResults(const std::vector<Complex>& conductorCurrents) {
    using Kind = AcCircuitElementKind;
    for (AcCircuitElement& e : elements) {
        // Node 0 minus node 1 is the opposite of the source equation, so a voltage source with E =
        // 5 reports -5.
        e.voltage = potentials[static_cast<std::size_t>(e.node[0])] -
                    potentials[static_cast<std::size_t>(e.node[1])];
        switch (e.kind) {
            case Kind::kOpen:
                e.current = Complex{};
                break;
            case Kind::kImpedance:
                e.current = e.voltage / e.z;
                break;
            case Kind::kShort:
            case Kind::kVoltageSource:
                break;  // found by the nodal solve
            case Kind::kCurrentSource:
                e.current = e.sourceI;
                break;
            case Kind::kConductor:
                // The first conductor's current stands for a whole series chain, because the solve
                // makes all its totals equal. An index outside the list gives 0.
                e.current = e.conductor >= 0 &&
                                    static_cast<std::size_t>(e.conductor) < conductorCurrents.size()
                                ? conductorCurrents[static_cast<std::size_t>(e.conductor)]
                                : Complex{};
                break;
        }
    }
}

// Appends 4 bytes for the count and 16 for each element, so three elements take 52 bytes. Records
// carry no name or index, which makes the order of the elements the only link back to them.
void CircuitModel::AppendResults(std::vector<std::uint8_t>& out) const {
    const auto count = static_cast<std::uint32_t>(elements.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    for (const AcCircuitElement& e : elements) {
        PutF32(out, e.voltage.real());
        PutF32(out, e.voltage.imag());
        PutF32(out, e.current.real());
        PutF32(out, e.current.imag());
    }
}

}  // namespace SolverSpaceEddy
