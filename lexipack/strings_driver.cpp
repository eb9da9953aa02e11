// String table of the solve driver.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable DriverStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
