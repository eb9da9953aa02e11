// String table of the heat-transfer label property pages.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, nullptr},
};

}  // namespace

StringTable HeatPagesStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
