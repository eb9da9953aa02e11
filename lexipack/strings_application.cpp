// String table of the application shell.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable ApplicationStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
