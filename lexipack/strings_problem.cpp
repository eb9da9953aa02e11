// String table of the problem document and problem file.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable ProblemStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
