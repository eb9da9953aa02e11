// String table of the curve editor and its dialogs.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},
};

}  // namespace

StringTable CurveEditorStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
