// String table of the framework's own messages (data exchange).

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kFrameworkStrings[] = {
    {0xF110, "Please enter an integer."},
    {0xF111, "Please enter a number."},
    {0xF112, "Please enter an integer between %d and %d."},
    {0xF113, "Please enter a number between %s and %s."},
    {0xF114, "Please enter no more than %d characters."},
    {0xF116, "Please enter a positive integer."},
};

}  // namespace

StringTable FrameworkStrings() { return {kFrameworkStrings, std::size(kFrameworkStrings)}; }

}  // namespace Lexipack
