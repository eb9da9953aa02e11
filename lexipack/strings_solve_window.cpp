// String table of the solve progress window and solving from the problem window.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kSolveWindowStrings[] = {
    {0, ""},
};

}  // namespace

StringTable SolveWindowStrings() { return {kSolveWindowStrings, std::size(kSolveWindowStrings)}; }

}  // namespace Lexipack
