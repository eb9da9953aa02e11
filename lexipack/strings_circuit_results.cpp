// String table of the circuit window of a result: its template, the tree
// pane's caption, its commands and the messages that refuse it.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kCircuitResultStrings[] = {
    // The document template: its window title (line 0).
    {146, "Circuit\n\n\n\n\n\n"},
    // The tree pane's caption.
    {1148, "Circuit values"},
    // A circuit edited after the solve (elements solved, elements now).
    {35806,
     "The circuit was changed after the problem was solved: the results hold %s circuit "
     "elements, the circuit has %s. Solve the problem again to see its circuit values."},
    // A circuit file that cannot be read (path, reason).
    {35807, "The circuit %s cannot be read: %s"},
    // The label of an AC value at the display phase (degrees).
    {35808, "At %s deg"},
    // Commands (status line text, then tool tip).
    {32912, "Collapse the item and everything below it\nCollapse all"},
    {32913, "Expand the item and everything below it\nExpand all"},
    {32914, "Show or hide the time plots of the selected devices\nTime plots"},
};

}  // namespace

StringTable CircuitResultStrings() {
    return {kCircuitResultStrings, std::size(kCircuitResultStrings)};
}

}  // namespace Lexipack
