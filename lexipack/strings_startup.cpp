// String table of start-up, the splash window, the single-instance channel and the batch solve.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},  // ids of 0 are not entries
};

}  // namespace

StringTable StartupStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
