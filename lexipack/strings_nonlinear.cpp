// String table of nonlinear materials and time stepping of the scalar solvers.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable NonlinearStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
