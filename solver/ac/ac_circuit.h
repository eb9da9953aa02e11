#pragma once
// The electric circuit of an AC magnetics problem (kind 6), solved together
// with the field.
//
// The circuit is the problem's netlist (CircuitNetlist) with complex element
// values at the solver's angular frequency:
//   wire: a short; resistor R: Z = R; inductor L: Z = j omega L (a short at
//   omega = 0); capacitor C: Z = -j / (omega C) (open at omega = 0 or for
//   C = 0); voltage source: E = amplitude (cos phase, sin phase), phase in
//   degrees; current source: I likewise; block: a conductor of the field
//   model, named by its area label.
// Every element has an explicit kind (AcCircuitElementKind), so no value
// doubles as a marker: a resistor of -1 ohm is a resistor.
//
// Units are physical: volts, amperes, ohms. A conductor of conductivity
// sigma and area S (in the axisymmetric class the integral of dA / r) driven
// by the voltage V across it carries the source current x = g V with
// g = sigma S / (f k) (f = 2 pi and k = 1 in the axisymmetric class, f = 1
// and k the depth otherwise), and in total x plus the current its field
// induces.
//
// The coupling is solved directly rather than iterated: the field is linear
// in the conductors' source currents, so the solver measures the induced
// currents q0 of the fixed sources and one column of the response K per
// driven conductor (n + 1 field solves), and `SolveCoupled` solves the
// circuit's modified nodal equations together with the conductor equations
//   x_c = g_c (phi_a - phi_b)                         (circuit conductor)
//   x_c + q0_c + sum_j K_cj x_j = I_c                  (prescribed current)
// A block element whose label's blocks are separate conductors drives them
// in series: sum_k x_k / g_k = phi_a - phi_b, and every one of them carries
// the first one's total current.
// in one dense complex elimination with partial pivoting. The conductor
// currents x_c + q0_c + (K x)_c enter Kirchhoff's current law at their
// nodes. Each connected part of the circuit has its lowest node as the
// reference (potential 0).
//
// Failures, each a reported message rather than a wrong answer:
//   - an unreadable circuit file: message 3980 (path, reason);
//   - a node number below 0 or beyond what the element count allows: a text;
//   - a value that does not evaluate: 3987; a value that is not finite:
//     3981;
//   - a block element naming no conducting area label with live blocks:
//     3984;
//   - a singular system (a part joined to the rest only by current sources
//     or open branches, a loop of voltage sources or shorts, a short across
//     a current source): 3983 with a node number near it; a pivot that is
//     not a finite number: 3084.

#include <cstdint>
#include <string>
#include <vector>

#include "solver/ac/ac_records.h"

class CProblemDoc;
struct CircuitElementRecord;

namespace SolverSpaceEddy {

enum class AcCircuitElementKind : std::uint8_t {
    kShort,          // a wire, or an element whose impedance is 0
    kImpedance,      // resistor, inductor, capacitor
    kOpen,           // carries no current (capacitor at 0 Hz or of 0 F)
    kVoltageSource,  // potential of node 1 = potential of node 0 + E
    kCurrentSource,  // drives I from node 0 through itself to node 1
    kConductor,      // a conductor of the field model
};

struct AcCircuitElement {
    AcCircuitElementKind kind = AcCircuitElementKind::kShort;
    std::int32_t type = 0;  // the netlist's element type (CircuitCode)
    std::int32_t node[2] = {0, 0};
    Complex z;           // kImpedance
    Complex e;           // kVoltageSource
    Complex sourceI;     // kCurrentSource
    std::string name;    // the element's name (kConductor: the area label)
    int conductor = -1;  // kConductor: the solver's conductor record
    // kConductor naming a label whose blocks are separate conductors: the
    // label's further conductors, in series after `conductor` between the
    // element's two nodes (one current through all, the element's voltage
    // shared among them).
    std::vector<int> moreInSeries;
    Complex voltage;  // results: potential of node 0 minus node 1
    Complex current;  // results: from node 0 through the element to node 1
};

// The field's answer to the driven conductors, measured by the solver.
struct AcConductorResponse {
    // Solver conductor index of each driven conductor.
    std::vector<int> conductors;
    // Per driven conductor: g (circuit conductor) or the prescribed total
    // current (any other), and which of the two it is.
    std::vector<Complex> conductance, prescribed;
    std::vector<bool> inCircuit;
    std::vector<Complex> q0;  // induced currents of the fixed sources
    std::vector<Complex> k;   // n x n, row-major: induced current of c per unit source of j
};

class CircuitModel {
  public:
    // Builds the elements from netlist records. `omega` is the angular
    // frequency. Throws SolverSpace::SolverTextError or SolverMessageError
    // as listed above.
    void Build(const std::vector<CircuitElementRecord>& records, double omega);
    // Loads the problem's circuit file and builds it; a file that cannot be
    // read fails with message 3980.
    void Load(const CProblemDoc& problem, double omega);

    // Solves the circuit with the conductor equations; answers each driven
    // conductor's source current x (in the order of `response`) and keeps
    // the node potentials.
    std::vector<Complex> SolveCoupled(const AcConductorResponse& response);
    // Element voltages and currents from the potentials of SolveCoupled and
    // the conductors' total currents (indexed by solver conductor).
    void ComputeElementResults(const std::vector<Complex>& conductorCurrents);
    // The results file's circuit block: a 32-bit element count, then per
    // element its voltage and current, each as two little-endian floats
    // (real, imaginary). Values that are not finite fail with 3085.
    void AppendResults(std::vector<std::uint8_t>& out) const;

    std::vector<AcCircuitElement> elements;
    std::vector<Complex> potentials;  // per netlist node
    int nodeCount = 0;
};

}  // namespace SolverSpaceEddy
