#pragma once
// CircuitNetlist: a problem's circuit as the solvers and the post-solve
// stages read it, a flat list of its elements (type, label, value text,
// phase text, node numbers) with the parsed value of each element and, for
// AC problems, the parsed phase of each source.
//
// It reads the circuit file itself (circuit/circuit_file.h) and numbers the
// nodes from the pin points; no circuit document is made.
//
// Whether a problem has a circuit is decided once, by
// `ProblemCarriesCircuit`: the solvers write the circuit block of every
// results layer exactly when it holds, and every reader of the results
// (post-solve stage, import stage, post-processors) skips or copies that
// block by the same test. A solve of such a problem whose circuit cannot be
// loaded or built fails; it never runs without its circuit.

#include <cstdint>
#include <string>
#include <vector>

#include "circuit/circuit_file.h"
#include "data/readonly_item.h"

class CProblemDoc;

// Element types of the netlist: the device codes of the circuit file.
namespace CircuitElementType = CircuitCode;

struct CircuitElementRecord {
    std::int32_t type = 0;  // CircuitElementType
    std::string label;      // the element's name (a block: its area label)
    std::string value;      // value text: a number or a formula
    std::string phase;      // phase text of sources (AC problems)
    std::int32_t node0 = 0;
    std::int32_t node1 = 0;
};

// The one test of "this problem has a circuit": kind 6 or 7 with a circuit
// file named (CProblemDoc::HasCircuit).
bool ProblemCarriesCircuit(const CProblemDoc& problem);

// The absolute path of the problem's circuit file (empty without one).
std::string CircuitPathOf(const CProblemDoc& problem);

class CircuitNetlist {
  public:
    std::vector<CircuitElementRecord> elements;
    std::vector<DataItemSingleRO<float>> values;  // one per element
    std::vector<DataItemSingleRO<float>> phases;  // one per element (AC problems)
    bool valuesLoaded = false;
    bool phasesLoaded = false;

    // Empty vectors, both flags clear, no error.
    void Clear();
    // False without a circuit (nothing loaded). Otherwise loads the
    // problem's circuit file, with phases for kinds 6 and 8.
    bool LoadForProblem(const CProblemDoc& problem);
    // True on success. False when the file cannot be read: the vectors keep
    // what they held and LastError() says why. A value or phase text that
    // does not parse leaves its item at the default; whoever evaluates the
    // text reports it.
    bool LoadCircuit(const std::string& path, bool withPhases);
    // Reads the file into `out` (cleared first); false with LastError()
    // when it cannot be read.
    bool ReadCircuitFile(const std::string& path, std::vector<CircuitElementRecord>& out);
    // `count` default items in `items`.
    static void ResetValues(std::vector<DataItemSingleRO<float>>& items, std::size_t count);

    // Why the last load failed (the file exception's or archive exception's
    // text); empty after a success.
    const std::string& LastError() const { return m_strError; }

    // Where the circuit last read is open (FindOpenCircuitPoint), empty when
    // it is closed. A solve refuses an open circuit; the result windows
    // still show one as it is drawn.
    const std::string& OpenPoint() const { return m_strOpen; }

  private:
    std::string m_strError;
    std::string m_strOpen;
};
