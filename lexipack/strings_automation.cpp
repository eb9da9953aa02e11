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
    // A model window's view option index outside 0-3.
    {10013, "The option index must be between 0 and 3."},
    {10040, "The window has been closed."},
    {10041, "The application has quit."},
    {10042, "%s is not available in this build."},
    {10043, "There is no document window to do this."},
    {10044, "The application is not running."},
    {10045, "The document could not be saved as %s."},
};

}  // namespace

StringTable AutomationStrings() { return {kAutomationStrings, std::size(kAutomationStrings)}; }

}  // namespace Lexipack
