// String table of the help pane, help files and shell registration.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},  // ids of 0 are not entries
};

}  // namespace

StringTable HelpStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
