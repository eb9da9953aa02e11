// Dialog templates of the drawing views, XY plots and table views.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable ViewsDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
