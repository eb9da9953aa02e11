// String table of the data tree and label view, the label sheet and its editing frame.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable DataTreeStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
