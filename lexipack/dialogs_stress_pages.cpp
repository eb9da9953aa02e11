// Dialog templates of the stress-analysis label property pages.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable StressPagesDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
