// String table of the solve progress window and solving from the problem window.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kSolveWindowStrings[] = {
    // The adaptive refinement settings: what the solve is about to do, with
    // the problem's title.
    {3049,
     "The results of %s are not up to date: the problem is solved first. Then its mesh is "
     "refined where the error is largest, and the problem is solved again after each step."},
    {3050,
     "The results of %s are up to date. Its mesh can now be refined where their error is "
     "largest, and the problem solved again after each step."},
};

}  // namespace

StringTable SolveWindowStrings() { return {kSolveWindowStrings, std::size(kSolveWindowStrings)}; }

}  // namespace Lexipack
