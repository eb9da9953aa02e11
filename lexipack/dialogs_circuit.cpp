// Dialog templates of periodic boundaries and the coupled circuit of the scalar solvers.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable CircuitDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
