// Dialog templates of the heat-transfer label property pages.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable HeatPagesDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
