// String table of the contour table and XY plot windows, their dialogs and
// legend, and the grid and mesh export.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kResultTablesStrings[] = {
    // Window titles (line 0) of the XY plot and table templates.
    {138, "XY Plot\nXY Plot"},
    {139, "Table\nTable"},
    // The length unit and its label in the row dialogs.
    {800, "@m"},
    {801, "(@m)"},
    // The columns before the quantities (ids 0-4): names as they stand,
    // symbols with the axis names.
    {35058,
     "Coordinate\nCoordinate\nDistance along the contour\nNormal, first component\nNormal, second "
     "component"},
    {35059, "@x\n@y\nl\nn{-@x}\nn{-@y}"},
    // Row dialogs: information texts and the refused numbers.
    {35409, "The contour is %s %s long."},
    {35410, "The contour is %s %s long and has %s segments."},
    {35411, "The step must be greater than 0."},
    {35412, "At least 2 points are needed."},
    {35413, "The distance cannot be negative."},
    {35414, "The distance lies beyond the end of the contour."},
    {35415,
     "No value can be found at this distance: the contour does not run through the solved "
     "region there."},
    {35416, "A table needs at least 2 points."},
    {35417, "The step of the rows must be a number greater than 0."},
    {35418, "These settings make more than 100000 rows: choose fewer points or a longer step."},
    // Saving a table.
    {35430, "Text files (*.txt)|*.txt|All files (*.*)|*.*||"},
    {35431, "Save Table"},
    {35432, "The file %s cannot be written."},
    // Grid and mesh export (35439 is in the views' table).
    {35440, "Mesh files (.msh)|*.msh||"},
    {35441, "Little-endian records\nLittle-endian records, no padding"},
    {35442, "Tab\nComma\nBlank, numbers aligned"},
    {35443, "Export File"},
    {35444, "The grid steps must be numbers greater than 0."},
    {35445, "Choose at least one quantity to export."},
    {35446, "No point of the grid lies in the region of the result."},
    {35447, "The grid has %s x %s = %s points."},
    {35448, "The grid has more points than an export can hold (100 million)."},
    {35449, "The number format cannot be used: the width must be 0 to 64 and the digits 0 to 17."},
    // Commands (status line text, then tool tip).
    {32712, "Export the values on a grid or the whole mesh to a file\nExport"},
    {32805, "Select every row of the table\nSelect All"},
    {33001, "Insert a row at a distance along the contour\nInsert Row"},
    {34006, "Close the legend\nClose Legend"},
    {35521, "Choose the curves and limits of the plot\nPlot Settings"},
    {35526, "Choose how the rows are spaced along the contour\nRows"},
    {35527, "Choose the columns of the table and their titles\nColumns"},
    {35530, "Hide this column\nHide Column"},
    {35531, "Fit the column to its title\nFit to Title"},
    {35532, "Fit the column to its values\nFit to Values"},
    {35535, "Draw in black and white\nBlack and White"},
    {57604, "Save the table as a text file\nSave As"},
    {57632, "Delete the selected rows\nDelete"},
    {57634, "Copy the selection to the clipboard\nCopy"},
    {57635, "Cut the selected rows to the clipboard\nCut"},
    {32711, "Save the picture to a file\nSave Picture"},
    // The legend pane of the XY plot.
    {1082, "Legend"},
};

}  // namespace

StringTable ResultTablesStrings() {
    return {kResultTablesStrings, std::size(kResultTablesStrings)};
}

}  // namespace Lexipack
