// String table of the scalar solver assembly.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable AssemblyStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
