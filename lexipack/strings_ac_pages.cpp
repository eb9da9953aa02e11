// String table of the AC magnetic and AC conduction label property pages.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, nullptr},
};

}  // namespace

StringTable AcPagesStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
