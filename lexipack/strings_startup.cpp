// String table of start-up, the splash window, the single-instance channel and the batch solve.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStartupStrings[] = {
    {150, "English"},
    // The single-instance channel (a second start handing its files over).
    {1791, "The running Calvex could not open %s."},
    {1792,
     "The running Calvex is busy and did not open %s. Try again when its dialog is closed "
     "or its batch solve has ended."},
    {1793, "The file could not be handed to the running Calvex: %s"},
    {1794, "Files started from the file manager open in new copies of Calvex: %s"},
    {1795, "Calvex is busy: a dialog is open, or a batch solve runs."},
    {1796, "\"%s\" is no command of Calvex."},
    // The batch solve.
    {1797, "%d of the %d problems of the batch could not be solved:\n\n%s"},
    {1798, "%s: %s"},
    {1799, "the solve ended without current results"},
    // "%s": the problem whose solve waits for the user's other run of it.
    {6022, "Waiting for another run of yours that solves %s to finish..."},
};

}  // namespace

StringTable StartupStrings() { return {kStartupStrings, std::size(kStartupStrings)}; }

}  // namespace Lexipack
