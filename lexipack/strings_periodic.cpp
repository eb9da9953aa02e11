// String table of the periodic boundaries of the scalar solvers.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

// Supplies the refusals of a periodic boundary, one for each way its edges or mesh nodes fail to
// form two usable sides. By their wording, a single chain is refused by 3076 only when it has
// fewer than two edges, and 3074 starts at three chains. Only 3080 has placeholders: two
// floating-point coordinates, x before y.
const StringEntry kPeriodicStrings[] = {
    {3073,
     "The periodic boundary cannot be solved: more than two periodic edges of one kind meet at a "
     "vertex."},
    {3074,
     "The periodic boundary cannot be solved: the periodic edges of one kind form more than two "
     "separate chains."},
    {3075,
     "The periodic boundary cannot be solved: the periodic edges of one kind form a closed loop."},
    {3076,
     "The periodic boundary cannot be solved: the periodic edges of one kind form a single chain "
     "of fewer than two edges."},
    {3077, "The periodic boundary cannot be solved: one of its two sides has no length."},
    {3078,
     "The periodic boundary cannot be solved: two mesh nodes of a periodic side lie at the same "
     "place."},
    {3079,
     "The periodic boundary cannot be solved: too many mesh nodes lie between two vertices of its "
     "sides."},
    {3080,
     "The periodic boundary cannot be solved: the vertex at (%g, %g) joins an even-periodic and "
     "an odd-periodic boundary. Prescribe its value, or let an edge of another kind separate the "
     "two boundaries."},
};

}  // namespace

// The row count follows the array's initialiser, so adding or removing a message needs no edit
// here.
StringTable PeriodicStrings() { return {kPeriodicStrings, std::size(kPeriodicStrings)}; }

}  // namespace Lexipack
