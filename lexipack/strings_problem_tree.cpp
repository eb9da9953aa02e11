// String table of the problem tree view and sending a problem by mail.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kStrings[] = {
    {0, ""},  // ids of 0 are not entries
};

}  // namespace

StringTable ProblemTreeStrings() { return {kStrings, std::size(kStrings)}; }

}  // namespace Lexipack
