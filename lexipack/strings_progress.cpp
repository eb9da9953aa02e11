// String table of the solve progress window and solving state.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable ProgressStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
