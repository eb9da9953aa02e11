// Dialog templates of the help pane, help files and shell registration.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable HelpDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
