// String table of the scalar solver run and elimination.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable SolverStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
