// String table of the AC magnetic and AC conduction label property pages.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

// Captions with several lines are picked per coordinate class (0 plane,
// 1 axisymmetric) and, where told, per component frame and source kind:
// - 31002/31003: line frame + 2 x class (conductivity components of the AC
//   conduction block, named as its permittivity captions 31000/31001);
// - 31300/31301: line frame + 2 x class (permeability components; the
//   model's x axis is z and its y axis r in axisymmetric problems);
// - 31302/31303: the source amplitude and phase captions, line k: 0 total
//   current, 1 current density (both in a block without conductivity),
//   2 total current, 3 the voltage U across the problem's depth l (plane:
//   the solver drives sigma U / l), 4 the voltage per turn (axisymmetric:
//   sigma U / (2 pi r)), the last three in a conducting block;
// - 31304: the first source-kind button, line 0 in a block without
//   conductivity, else line class + 1.
const StringEntry kAcPagesStrings[] = {
    {30009,
     "The conductivity cannot be negative, and in an anisotropic AC conduction block neither "
     "component can be 0."},
    // The point current of AC conduction, line coordinate class: per metre
    // of depth in a plane problem.
    {31345, "I (A/m):\nI (A):"},
    {31002, "{gs}{-x}:\n{gs}{-r}:\n{gs}{-z}:\n{gs}{-{gr}}:"},
    {31003, "{gs}{-y}:\n{gs}{-{gq}}:\n{gs}{-r}:\n{gs}{-{gq}}:"},
    {31300, "{gm}{-x}:\n{gm}{-r}:\n{gm}{-z}:\n{gm}{-{gr}}:"},
    {31301, "{gm}{-y}:\n{gm}{-{gq}}:\n{gm}{-r}:\n{gm}{-{gq}}:"},
    {31302, "I (A):\nj (A/m{+2}):\nI (A):\nU (V):\nU (V):"},
    {31303, "{gf}{-I}:\n{gf}{-j}:\n{gf}{-I}:\n{gf}{-U}:\n{gf}{-U}:"},
    {31304, "Current &density\n&Voltage across depth\n&Voltage per turn"},
};

}  // namespace

StringTable AcPagesStrings() { return {kAcPagesStrings, std::size(kAcPagesStrings)}; }

}  // namespace Lexipack
