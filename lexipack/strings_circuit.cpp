// String table of the coupled circuit of the scalar solvers.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kCircuitStrings[] = {
    {3030,
     "The area label \"%s\" conducts, so the problem's circuit must hold a block element of "
     "that name, but it has none."},
    {3980, "The circuit file %s cannot be read, so the problem cannot be solved: %s"},
    {3981,
     "The circuit element \"%s\" has the value \"%s\", which cannot be used: values must be "
     "finite numbers, and resistors, inductors and capacitors cannot be negative."},
    {3982,
     "The voltage source \"%s\" of the circuit is shorted by wires or other voltage sources, so "
     "its current has no finite value."},
    {3983,
     "The circuit cannot be solved: near circuit node %d a part of it is joined to the rest "
     "only through current sources or empty capacitors, so its voltage is undetermined."},
    {3984,
     "The circuit's block element \"%s\" names no conducting area label of the model (an area "
     "label with a conductivity other than 0)."},
    {3985, "The coupled circuit iteration did not converge within %d steps."},
    {3986,
     "The coupled circuit is solved in time steps: give the problem an output interval and a "
     "time step greater than 0."},
    {3987, "The value of the circuit element \"%s\" cannot be evaluated: %s"},
    {3988,
     "The circuit %s is open, so no current could flow through it and the problem cannot be "
     "solved: %s."},
};

}  // namespace

StringTable CircuitStrings() { return {kCircuitStrings, std::size(kCircuitStrings)}; }

}  // namespace Lexipack
