// String table of the picture dialogs.

#include "lexipack/string_table.h"

namespace Lexipack {

StringTable PictureDialogsStrings() { return {nullptr, 0}; }

}  // namespace Lexipack
