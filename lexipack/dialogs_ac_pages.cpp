// Dialog templates of the AC magnetic and AC conduction label property pages.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable AcPagesDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
