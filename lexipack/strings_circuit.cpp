// String table of periodic boundaries and the coupled circuit of the scalar solvers.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable CircuitStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
