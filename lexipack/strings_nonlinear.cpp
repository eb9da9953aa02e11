// String table of nonlinear materials and time stepping of the scalar solvers.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kNonlinearStrings[] = {
    // Progress and failures of the nonlinear passes.
    {3068,
     "The nonlinear iteration does not converge: the change did not decrease in five passes "
     "in a row. Check the material curves of the model."},
    {3069, "Nonlinear pass %d"},
    {3092,
     "The nonlinear iteration did not converge within its pass limit. Check the material "
     "curves of the model."},
};

}  // namespace

StringTable NonlinearStrings() { return {kNonlinearStrings, std::size(kNonlinearStrings)}; }

}  // namespace Lexipack
