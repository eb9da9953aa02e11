// Dialog templates of start-up, the splash window, the single-instance channel and the batch solve.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable StartupDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
