// String table of the periodic boundaries of the scalar solvers.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable PeriodicStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
