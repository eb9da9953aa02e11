// String table of the stage services, results file and time steps.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable StageStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
