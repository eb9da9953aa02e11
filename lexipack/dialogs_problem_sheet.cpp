// Dialog templates of the problem properties sheet and the new-problem dialog.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable ProblemSheetDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
