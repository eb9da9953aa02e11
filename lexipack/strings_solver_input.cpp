// String table of the scalar solver input.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable SolverInputStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
