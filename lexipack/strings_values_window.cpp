// String table of the values window: its chapters, items, messages and
// commands.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kValuesWindowStrings[] = {
    // Items and groups.
    {34023, "Field gradient"},
    {35037, "{ga}"},
    {35038, "@x"},
    {35039, "@y"},
    {35049, "Local values"},
    {35050, "Local values\nNo local values"},
    {35055, "Integral values"},
    {35057, "@m\n@m\n@m\n\n"},
    {35112, "Coordinates"},
    {35360, "Geometry"},
    {35361, "Integrals"},
    // Messages.
    {35051,
     "Type the point as two numbers, for example \"0.5 1.2\" or \"0.5; 1.2\" (polar: radius "
     "and angle in degrees)."},
    {35052, "The point lies outside the solved region"},
    {35053, "Click a point in the field picture"},
    {35054, "Draw a contour in the field picture"},
    // Their short forms, for a pane too narrow for the whole texts (35052,
    // 35053, 35054).
    {35042, "Not in a solved block"},
    {35043, "Click a point"},
    {35044, "Draw a contour"},
    // Commands (status line text, then tool tip).
    {32866, "Add the point to the time table\nAdd to time table"},
    {34004, "Close the values pane\nClose values"},
    {35560, "Show this quantity as the colour map\nColour map"},
    {35561, "Show this field vector as arrows\nVectors"},
    {35562, "Show or hide the isolines\nIsolines"},
    {35563, "Type the coordinates of the point\nEnter point"},
    {35611, "Add the point to the time plot\nAdd to time plot"},
    // The stress values pane's headings.
    {34021, "Strains"},
    {34022, "Equivalent stresses"},
    {35119, "Stresses"},
    {35564, "Show or hide the deformed model edges\nDeformed edges"},
    {35565, "Show or hide the deformed grid\nDeformed grid"},
    {35566, "Show or hide the crosses of the principal stresses or strains\nPrincipal crosses"},
};

}  // namespace

StringTable ValuesWindowStrings() {
    return {kValuesWindowStrings, std::size(kValuesWindowStrings)};
}

}  // namespace Lexipack
