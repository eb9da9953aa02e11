// String table of the heat-transfer label property pages.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

// 824-831: the axes of the block's temperature curves in the curve editor
// (plain text: the editor's captions show no markup).
// 31015/31016: one line per frame + 2 x coordinate class (plane Cartesian,
// plane polar, axisymmetric, axisymmetric polar); in axisymmetric problems
// the model's x axis is z and its y axis r.
const StringEntry kHeatPagesStrings[] = {
    {824, "T"},
    {825, "K"},
    {826, "k"},
    {827, "W/(K*m)"},
    {828, "q"},
    {829, "W/m^3"},
    {830, "c"},
    {831, "J/(kg*K)"},
    {30007,
     "The thermal conductivity cannot be negative, and it can be 0 only when both components "
     "are equal (no material)."},
    {30010, "The heat transfer coefficient cannot be negative."},
    {30011, "The emissivity must lie between 0 and 1."},
    {30012, "The specific heat cannot be negative."},
    {30013, "The density cannot be negative."},
    // The unit of a vertex heat source, line coordinate class.
    {31344, "W/m\nW"},
    {31015, "{gl}{-x}:\n{gl}{-r}:\n{gl}{-z}:\n{gl}{-{gr}}:"},
    {31016, "{gl}{-y}:\n{gl}{-{gq}}:\n{gl}{-r}:\n{gl}{-{gq}}:"},
};

}  // namespace

StringTable HeatPagesStrings() { return {kHeatPagesStrings, std::size(kHeatPagesStrings)}; }

}  // namespace Lexipack
