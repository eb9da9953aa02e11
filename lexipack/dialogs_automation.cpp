// Dialog templates of the application and window automation objects.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable AutomationDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
