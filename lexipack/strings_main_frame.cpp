// String table of the main frame, its bars, the document frames and their automation.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},  // ids of 0 are not entries
};

}  // namespace

StringTable MainFrameStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
