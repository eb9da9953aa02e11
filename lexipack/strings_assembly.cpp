// String table of the scalar solver assembly.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kAssemblyStrings[] = {
    {0, ""},
};

}  // namespace

StringTable AssemblyStrings() { return {kAssemblyStrings, std::size(kAssemblyStrings)}; }

}  // namespace Lexipack
