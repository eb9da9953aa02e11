// String table of the problem properties sheet and the new-problem dialog.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},  // ids of 0 are not entries
};

}  // namespace

StringTable ProblemSheetStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
