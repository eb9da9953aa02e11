// Dialog templates of the magnetostatic label property pages.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable MagneticPagesDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
