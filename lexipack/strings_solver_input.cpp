// String table of the solvers' input.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kSolverInputStrings[] = {
    // Labels missing from both data documents; the label's name follows.
    {3011, "The data documents hold no data for the block label "},
    {3012, "The data documents hold no data for the edge label "},
    {3013, "The data documents hold no data for the vertex label "},
    {3017, "A node of the axisymmetric model lies at a negative radius."},
    {3018, "The block with the label \"%s\" has no mesh. Build the mesh before solving."},
    {3019, "No block of the model has material data: there is nothing to solve."},
    // A prescribed value at the end of an edge of constant value, by problem
    // kind (3020 + kind).
    {3020, "A vertex at the end of a floating conductor has a prescribed potential."},
    {3021, "A vertex at the end of an edge of constant vector potential has a prescribed value."},
    {3022, "A vertex at the end of an edge of constant temperature has a prescribed temperature."},
    {3023, "A vertex at the end of an edge of constant temperature has a prescribed temperature."},
    {3025, "A vertex at the end of an edge of constant voltage has a prescribed voltage."},
    {3027, "A vertex at the end of an edge of constant vector potential has a prescribed value."},
    {3041,
     "The problem is not determined: no prescribed value, boundary exchange or other condition "
     "fixes the solution."},
    {3043,
     "A vertex on the axis touches a block whose source is a conductor current or is divided by "
     "the radius."},
    // A label value out of its range (data/label_ranges.h): the label's
    // kind and name, the property, the value with its unit, then the rule.
    // A data file, when known, goes before it ("path: ").
    {3120, "The %s \"%s\" cannot be solved: its %s is %s. %s"},
    {3121, "A value of a label must be a finite number."},
    {3122,
     "Poisson's ratio must be above -1, and in plane strain and axisymmetric problems below "
     "0.5."},
    {3123,
     "With these Young's moduli and Poisson's ratios the material would not be stiff in every "
     "direction."},
    {3124, "The conductivity cannot be negative."},
    // A label formula that does not parse: the label's kind and name, then
    // the formula's own error.
    {3127, "The %s \"%s\" cannot be solved: its formula cannot be read. %s"},
    // A label value out of its range: the magnetic materials' permeability.
    {3128,
     "No material has a relative permeability below 0.000001; a superconductor is a region the "
     "field does not enter."},
    // A label value of a size no material, source or load has.
    {3130,
     "No material, source or load has a value of this size: the value is damaged, or was "
     "given in another unit."},
    // What follows a label missing from the data documents (3011-3013 and
    // its name): the data files the solve read (full paths), or that there
    // was none.
    {3132, "Data files read: %s"},
    {3133, "The problem names no data file."},
};

}  // namespace

StringTable SolverInputStrings() { return {kSolverInputStrings, std::size(kSolverInputStrings)}; }

}  // namespace Lexipack
