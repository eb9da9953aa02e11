// String table of the application and window automation objects.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable AutomationStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
