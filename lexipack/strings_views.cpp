// String table of the drawing views, XY plots and table views.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable ViewsStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
