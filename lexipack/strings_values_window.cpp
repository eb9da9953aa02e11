// String table of the values window.

#include "lexipack/string_table.h"

namespace Lexipack {

StringTable ValuesWindowStrings() { return {nullptr, 0}; }

}  // namespace Lexipack
