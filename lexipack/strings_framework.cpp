// String table of the framework's own messages (documents, data exchange).

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

// Supplies messages for document failures and for refused input, under hexadecimal ids. The two
// range messages differ in their arguments: 0xF112 takes integers, while 0xF113 takes strings, so
// its limits must be turned into text first.
const StringEntry kFrameworkStrings[] = {
    {0xF100, "The file name is not valid: %s"},
    {0xF101, "The document could not be opened.\n%s"},
    {0xF102, "The document could not be saved.\n%s"},
    {0xF103, "Save changes to %s?"},
    {0xF104, "A new document could not be created."},
    {0xF110, "Please enter an integer."},
    {0xF111, "Please enter a number."},
    {0xF112, "Please enter an integer between %d and %d."},
    {0xF113, "Please enter a number between %s and %s."},
    {0xF114, "Please enter no more than %d characters."},
    {0xF116, "Please enter a positive integer."},
};

}  // namespace

// The array has static storage, so its address stays valid after the return.
StringTable FrameworkStrings() { return {kFrameworkStrings, std::size(kFrameworkStrings)}; }

}  // namespace Lexipack
