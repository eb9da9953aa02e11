// Dialog templates of nonlinear materials and time stepping of the scalar solvers.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable NonlinearDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
