// String table of the stress-analysis label property pages.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, nullptr},
};

}  // namespace

StringTable StressPagesStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
