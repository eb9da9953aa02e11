// String table of the magnetostatic label property pages.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, nullptr},
};

}  // namespace

StringTable MagneticPagesStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
