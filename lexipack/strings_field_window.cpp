// String table of the field window.

#include "lexipack/string_table.h"

namespace Lexipack {

StringTable FieldWindowStrings() { return {nullptr, 0}; }

}  // namespace Lexipack
