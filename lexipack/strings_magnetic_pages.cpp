// String table of the magnetostatic label property pages.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

// Captions with several lines are picked per coordinate class (0 plane,
// 1 axisymmetric; the model's x axis is z and its y axis r there) and, where
// told, per component frame and source kind:
// - 31010/31011: line frame + 2 x class (permeability components);
// - 31012/31013: line total current + 2 x class + 4 when the area conducts
//   in a transient problem (source caption and its unit);
// - 31030/31031: line class + 2 when the area conducts (source kind buttons);
// - 31335/31338 (edge) and 31340/31341 (vertex): line class;
// - 31348, the permeability group's title (also on the AC magnetic block
//   page): line unit (relative, H/m).
const StringEntry kMagneticPagesStrings[] = {
    {820, "B"},
    {821, "T"},
    {822, "H"},
    {823, "A/m"},
    {30006,
     "The permeability cannot be negative, and it can be 0 only when both components are "
     "equal (no material)."},
    {30028,
     "The curve of this label has been changed. Close the window and discard the changes of "
     "the curve?"},
    {31348, "Relative permeability\nPermeability (H/m)"},
    {31010, "{gm}{-x}:\n{gm}{-r}:\n{gm}{-z}:\n{gm}{-{gr}}:"},
    {31011, "{gm}{-y}:\n{gm}{-{gq}}:\n{gm}{-r}:\n{gm}{-{gq}}:"},
    {31012,
     "Current density j:\nTotal current I:\nCurrent density j:\nTotal current I:\n"
     "Voltage U:\nTotal current I:\nVoltage per turn U:\nTotal current I:"},
    {31013, "A/m{+2}\nA\nA/m{+2}\nA\nV\nA\nV\nA"},
    {31030, "Current &density\nCurrent &density\n&Voltage\n&Voltage per turn"},
    {31031, "&Total current\n&Total current\n&Total current\n&Total current"},
    {31335, "A (Wb/m):\n{gF} (Wb):"},
    {31338, "H{-t} (A/m):\nH{-t} (A/m):"},
    {31340, "A (Wb/m):\n{gF} (Wb):"},
    {31341, "I (A):\nI (A):"},
    {40052,
     "Set by the circuit: a conducting block of a problem with a circuit takes its "
     "source from the circuit"},
};

}  // namespace

StringTable MagneticPagesStrings() {
    return {kMagneticPagesStrings, std::size(kMagneticPagesStrings)};
}

}  // namespace Lexipack
