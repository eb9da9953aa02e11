// String table of the solve progress window and solving state.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kProgressStrings[] = {
    {3060, "Elapsed time: %d s"},
    {3098, "The solve failed."},
    {3099, "The solve was stopped."},
};

}  // namespace

StringTable ProgressStrings() { return {kProgressStrings, std::size(kProgressStrings)}; }

}  // namespace Lexipack
