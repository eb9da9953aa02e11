// Dialog templates of the solve progress window and solving from the problem window.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable SolveWindowDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
