#pragma once
// The circuit results of a results document (CircuitResult) and the values
// of the devices they hand out.
//
// IResult.CircuitResult first brings up the document's circuit window (its
// command 32905), then makes a new CircuitResult on the document's object;
// each call makes a new one. A results document whose problem has no
// circuit answers S_FALSE with Nothing. The object holds the results
// document's object, not the document: once the document is gone its
// members answer error 10032.
//
// Devices is a Devices collection over the circuit copy inside the results
// (the circuit file as it was when the results opened, not the editor's
// document). Its devices answer their solved values as ComplexValue
// objects (imaginary part 0 in transient results): Current the element's
// current; Potential1 and Potential2 the potentials of its two pins, found
// from the solved element voltages by walking the circuit from the
// smallest node of each connected part, which is taken as 0 V; Voltage
// Potential1 minus Potential2. Their puts change nothing (S_FALSE; a Name
// put of the device's own name answers S_OK), Result is the document's
// IResult and Selected is the device's selection in the results' circuit
// windows.

#include <complex>
#include <vector>

#include "corvane/corvane.h"

namespace ShowSpace {
class CShowCircuitDoc;
}

namespace Automation {

class CShowDocThunk;

// A new CircuitResult on the results object `owner`, one reference in *out.
HRESULT NewCircuitResultObject(CShowDocThunk* owner, Corvane::CircuitResult** out);

// The potential of every node of a circuit from its elements' voltages
// (voltage[i] = potential(node0[i]) - potential(node1[i])): the smallest
// node of each connected part is 0, the others follow along the elements
// first reached. Indexed by node number; nodes without elements are 0.
std::vector<std::complex<double>> CircuitNodePotentials(const ShowSpace::CShowCircuitDoc& circuit);

}  // namespace Automation
