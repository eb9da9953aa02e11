#pragma once
// The electric circuit coupled to a transient magnetic solve: its records,
// its construction from the netlist, the per-step companion models, the
// acceptance of a step and the circuit block of every results layer.
//
// The circuit is solved by nodal analysis. The unknowns are the potentials
// of the junctions; inductors and capacitors enter through backward-Euler
// companion models (I = (V + h) / Z); wires, shorts and voltage sources are
// removed beforehand by contracting their two ends into one junction, their
// emf moving onto the branches at the far end. Every conductor of the field
// model bound to a block element is a branch whose current is the
// conductor's total current.
//
// Units: currents are real currents; voltages, resistances and inductances
// are divided by the depth factor Lz, capacitances multiplied by it. The
// results block multiplies the voltages back.
//
// Sound behaviour where the plain method would go wrong, each a refusal with
// its message rather than a wrong answer:
//   - a voltage source shorted by wires (or by other voltage sources) has no
//     finite current: the build fails (kMsgCircuitSourceShorted);
//   - a capacitor of 0 is an open branch (no current), not a short;
//   - a current source is an injection only: it never enters the
//     conductance matrix, even between two active junctions;
//   - values that are not finite, and negative resistors, inductors and
//     capacitors, are refused (kMsgCircuitBadValue);
//   - a junction whose only links to the rest are current sources or open
//     branches has no defined potential: the factorization fails
//     (kMsgCircuitSingular) instead of dividing by a zero pivot.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CFile;
struct CircuitElementRecord;

namespace SolverSpace {

struct ConductorRecord;
class CircuitMatrix;
struct CircuitBranch;
struct CircuitJunction;

// Messages of the coupled circuit.
inline constexpr unsigned kMsgCircuitNoBlock = 3030;         // "%s": conducting label
inline constexpr unsigned kMsgCircuitUnreadable = 3980;      // "%s %s": path, reason
inline constexpr unsigned kMsgCircuitBadValue = 3981;        // "%s %s": element, value
inline constexpr unsigned kMsgCircuitSourceShorted = 3982;   // "%s": voltage source
inline constexpr unsigned kMsgCircuitSingular = 3983;        // "%d": circuit node
inline constexpr unsigned kMsgCircuitBlockUnbound = 3984;    // "%s": block element
inline constexpr unsigned kMsgCircuitIterationLimit = 3985;  // "%d": steps
inline constexpr unsigned kMsgCircuitNoTimeStep = 3986;
inline constexpr unsigned kMsgCircuitFormula = 3987;  // "%s %s": element, formula error
inline constexpr unsigned kMsgCircuitOpen = 3988;     // "%s %s": path, where it is open

// One end of a branch at a junction.
struct BranchEnd {
    CircuitBranch* branch = nullptr;
    int side = 0;  // 0: the branch's first end, 1: its second
};

// One netlist node number.
struct CircuitNetNode {
    CircuitJunction* junction = nullptr;
    double potential = 0;  // filled for the results
};

// One netlist record.
struct CircuitNetElement {
    std::int32_t type = 0;  // CircuitElementType
    std::int32_t node0 = 0;
    std::int32_t node1 = 0;
    CircuitBranch* branch = nullptr;
    double impedance = 0;    // initial impedance; 0 for wires, shorts and voltage sources
    double emf = 0;          // voltage sources: the emf at t = 0 (/ Lz)
    double current = 0;      // current sources: the current at t = 0; then the results' current
    std::string label;       // the element's name (blocks: the area label)
    double inductance = 0;   // L / Lz
    double capacitance = 0;  // C x Lz
    bool hasEmfFormula = false;
    bool hasCurrentFormula = false;
    bool currentSource = false;
    bool open = false;    // a capacitor of 0: carries no current
    std::string formula;  // the value text of sources
};

// One node of the reduced circuit, one row of the conductance matrix while
// active.
struct CircuitJunction {
    std::int32_t index = 0;  // place in the junction list
    double diagonal = 0;     // matrix diagonal; after factorization the reciprocal pivot
    double value = 0;        // substitution work; after the coupled solve the potential
    double rightSide = 0;    // injected currents; the iterate of the coupled solve
    double previousIterate = 0;
    double residual = 0;
    double previousResidual = 0;
    double response = 0;
    bool active = true;  // solved for (false: ground, or contracted away)
    std::uint16_t workFlags = 0;
    std::vector<BranchEnd> branchRing;  // the branch ends at this junction
    CircuitNetNode* netNode = nullptr;  // null for junctions made by SplitBranch
    std::int32_t netNumber = -1;        // its node number, -1 for split junctions
    std::int32_t row = -1;              // its row in the current matrix, -1 when none
};

struct CircuitBranch {
    bool conducting = true;  // takes part in the circuit; cleared when contracted
    bool currentSource = false;
    bool open = false;  // carries no current (a capacitor of 0)
    CircuitJunction* end[2] = {nullptr, nullptr};
    CircuitNetElement* element = nullptr;  // null for series pieces
    ConductorRecord* conductor = nullptr;  // the conductor it carries, or null
    double impedance = 0;                  // Z; 0 for a contracted branch
    double emf = 0;                        // E, from the first end towards the second
    double sourceCurrent = 0;              // current source: its value; results: the branch current
    double history = 0;                    // companion-model history h
    double current = 0;                    // branch current, from end[0] to end[1]
    double voltage = 0;                    // branch voltage
    // The induced current of the conductor that the previous state carries
    // (the field's previous values), found at the start of every solve: the
    // conductor's total current is its source current plus its response plus
    // this.
    double knownInducedCurrent = 0;
    std::vector<std::pair<CircuitNetElement*, int>> emfSources;  // (source, sign)

    // Voltage from the end junctions' values and the emf.
    double BranchVoltage() const;
};

struct ContractionRecord {
    CircuitBranch* branch = nullptr;
    std::vector<BranchEnd> moved;  // the ends moved from its second junction to its first
};

class CoupledCircuit {
  public:
    // Builds nets, elements and branches from the netlist records, then
    // contracts every zero-impedance branch. `depthFactor` is Lz. Bad values
    // throw SolverTextError (kMsgCircuitBadValue, kMsgCircuitFormula,
    // kMsgCircuitSourceShorted).
    CoupledCircuit(const std::vector<CircuitElementRecord>& netlist, double depthFactor);
    ~CoupledCircuit();
    CoupledCircuit(const CoupledCircuit&) = delete;
    CoupledCircuit& operator=(const CoupledCircuit&) = delete;

    void Build();
    void Contract(CircuitBranch& branch);
    // Splits `branch` into a series chain of n pieces (n <= 1: itself);
    // piece 0 is the branch.
    std::vector<CircuitBranch*> SplitBranch(CircuitBranch& branch, int n);
    // The branch of the first block element whose label equals `name`
    // ignoring case, or null.
    CircuitBranch* FindBranchByLabel(std::string_view name);

    // Clears the junctions' solve fields and sets the companion models and
    // sources for time t with the step dt (> 0).
    void PrepareStep(double t, double dt);
    // Assembles K and the right side from the branch impedances (conductor
    // branches must have theirs), grounds each connected part once and
    // factorizes.
    void Assemble();
    // Every active junction's value = K^-1 x its residual.
    void ApplyInverse();
    // Branch voltages and currents of the accepted step (the companion
    // models of the next step start from them).
    void AcceptStep();
    // The circuit block of a results layer: per net element (voltage x Lz,
    // current). A value that is not finite throws
    // SolverMessageError{kMsgIterationNotFinite}.
    std::vector<std::pair<float, float>> LayerValues();
    void WriteLayer(CFile& file);

    double DepthFactor() const { return m_depthFactor; }
    std::vector<CircuitJunction*>& ActiveRing() { return activeRing; }
    const CircuitMatrix* Matrix() const { return matrix.get(); }

    std::vector<CircuitJunction*> activeRing;  // rows of K, in junction order
    std::unique_ptr<CircuitMatrix> matrix;
    std::deque<CircuitNetNode> netNodes;
    std::deque<CircuitNetElement> netElements;
    std::deque<CircuitJunction> junctions;
    std::deque<CircuitBranch> branches;
    std::deque<ContractionRecord> contractions;
    bool grounded = false;

  private:
    void MarkComponent(CircuitJunction& start);
    CircuitJunction& NewJunction();

    double m_depthFactor = 1;
};

// Evaluates a value text without time (t unset) or at time t; formula
// errors propagate as the formula language's exceptions.
double EvaluateFormulaAt(const std::string& text, double t);
double EvaluateElementValue(const CircuitElementRecord& record);
double EvaluateElementValueAt(const CircuitElementRecord& record, double t);

}  // namespace SolverSpace
