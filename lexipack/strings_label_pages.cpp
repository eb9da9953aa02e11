// String table of the label property pages of every problem kind and the formula edit.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable LabelPagesStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
