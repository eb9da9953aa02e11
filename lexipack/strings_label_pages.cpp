// String table of the label property pages of every problem kind and the formula edit.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

// Component captions (31000-31006) hold one line per frame + 2 x coordinate
// class: plane Cartesian, plane polar, axisymmetric, axisymmetric polar.
// The permittivity group's title (31347) has one line per unit (relative,
// absolute); the units of a vertex source (31342, 31343) one per coordinate
// class: in a plane problem a vertex stands for a line along the depth and
// its source is given per metre of depth.
const StringEntry kLabelPagesStrings[] = {
    {1003, "Block Label"},
    {1004, "Edge Label"},
    {1005, "Vertex Label"},
    {30000,
     "The permittivity cannot be negative, and it can be 0 only when both components are "
     "equal (no material)."},
    {30008,
     "The conductivity cannot be negative, and it can be 0 only when both components are "
     "equal (no material)."},
    {31000, "{ge}{-x}:\n{ge}{-r}:\n{ge}{-z}:\n{ge}{-{gr}}:"},
    {31001, "{ge}{-y}:\n{ge}{-{gq}}:\n{ge}{-r}:\n{ge}{-{gq}}:"},
    {31342, "C/m\nC"},
    {31343, "A/m\nA"},
    {31347, "Relative permittivity\nPermittivity (F/m)"},
    {31005, "{gs}{-x}:\n{gs}{-r}:\n{gs}{-z}:\n{gs}{-{gr}}:"},
    {31006, "{gs}{-y}:\n{gs}{-{gq}}:\n{gs}{-r}:\n{gs}{-{gq}}:"},
    {40050, "A number, or a formula of x, y, t, r and phi such as 2*x+1"},
};

}  // namespace

StringTable LabelPagesStrings() { return {kLabelPagesStrings, std::size(kLabelPagesStrings)}; }

}  // namespace Lexipack
