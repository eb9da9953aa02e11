// String table of the application and window automation objects.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kAutomationStrings[] = {
    // The application's title: its Name is this text and the version.
    {57344, "Calvex"},
    {10000, "The index of the item is empty."},
    {10001, "The index is outside the items of the collection."},
    // The problem object's settings.
    {10002, "The problem kind must be between 0 and 8."},
    {10003, "The class must be 0 (plane-parallel) or 1 (axisymmetric)."},
    {10008, "The length unit must be between 0 and 7."},
    {10009, "The plane strain setting must be 0 or 1."},
    {10010, "The coordinates must be 0 (Cartesian) or 1 (polar)."},
    {10011, "The problem is not solved."},
    {10012, "The label kind must be 1 (vertex), 2 (edge) or 3 (block)."},
    {10031, "The precision must be between 0 and 2."},
    {10032, "The document of this object has been closed."},
    // A model window's view option index outside 0-3.
    {10013, "The option index must be between 0 and 3."},
    {10040, "The window has been closed."},
    {10041, "The application has quit."},
    {10042, "%s is not available in this build."},
    {10043, "There is no document window to do this."},
    {10044, "The application is not running."},
    {10045, "The document could not be saved as %s."},
    {10046, "The value is not a finite number."},
    {10047,
     "The problem is being solved: its kind and its files cannot change until the solve has "
     "ended."},
    {10048, "There is no document template for documents of this kind."},
    {10049, "The modified documents of the problem could not be saved: %s"},
    {10050, "There is no file %s to open."},
    {10051, "%s open documents are named \"%s\" (%s): give the full path of the one meant."},
    // Links.
    {20004, "This kind of link is not allowed for the problem's kind."},
    // The geometry objects: shapes, ranges and export settings.
    {10014, "The mesh spacing must not be negative."},
    {10015, "The kind of a copy must be 0 (shift), 1 (rotation) or 3 (mirror)."},
    {10016, "The kind of a move must be 0 (shift), 1 (rotation) or 2 (scaling)."},
    {10017, "The number of copies must be at least 1."},
    {10036, "The export setting is outside the values this export allows."},
    // The results objects: integrals.
    {10020, "The quantity is not an integral quantity."},
    {10021, "The results do not offer this integral."},
    // The results objects: contours and quantities.
    {10035, "The array of quantity ids must have one dimension."},
    {10028, "The quantity is a value at a point: give the point."},
    {10029, "The point lies outside the solved region."},
    {10024, "The index of a colour range must be 0 (lower bound) or 1 (upper bound)."},
    {30031, "The component must be 0, 1 or 2."},
    // The results objects: the XY plot and table windows.
    {10022, "No field window of the results has a contour of one branch to plot along."},
    {10023, "No field window of the results has a contour to tabulate."},
    {10025, "The quantity id of a column must be between 0 and 1004."},
};

}  // namespace

StringTable AutomationStrings() { return {kAutomationStrings, std::size(kAutomationStrings)}; }

}  // namespace Lexipack
