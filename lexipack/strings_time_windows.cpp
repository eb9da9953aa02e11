// String table of the time windows: the time table with its point bar, the
// time plot with its point dialog and its legend.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kTimeWindowStrings[] = {
    // The document templates: their window titles (line 0).
    {140, "Time Plot\n\n\n\n\n\n"},
    {142, "Time Table\n\n\n\n\n\n"},
    // The time column's unit (the caption, 35678, is the main frame's).
    {35679, "s"},
    // The point bar: its caption when it floats, its labels.
    {35490, "Values in time at"},
    {35491, "x:"},
    {35492, "y:"},
    {35494, "Point"},
    // The point a copied table was taken at (x, y).
    {34011, "Values at x = %s, y = %s"},
    // A point that no solved block holds (x, y).
    {35493, "The point (%s, %s) lies outside the solved region."},
    // The time table's text file shares the contour table's save dialog
    // texts and failure message (35430-35432) and the legend pane its caption
    // (1082).
    // The point dialog: the new-point line, the button's two texts.
    {35616, "(new point)"},
    {35651, "&Add\n&Move"},
    // A legend line (caption, x, y) and the caption of a point's line.
    {35650, "%s at (%s; %s)"},
    {35652, "Point"},
    // Commands (status line text, then tool tip).
    {32854, "Open the time table of the result\nTime table"},
    {32865, "Show the values at the point typed\nApply"},
    {35610, "Open the time plot at the clicked point\nTime plot"},
    {35615, "Add, move and remove the points of the time plot\nPoints"},
    {35620, "Remove the selected curve or point\nRemove"},
};

}  // namespace

StringTable TimeWindowStrings() { return {kTimeWindowStrings, std::size(kTimeWindowStrings)}; }

}  // namespace Lexipack
