// Dialog templates of the problem tree view and sending a problem by mail.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable ProblemTreeDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
