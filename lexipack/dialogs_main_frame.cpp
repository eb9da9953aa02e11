// Dialog templates of the main frame, its bars, the document frames and their automation.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable MainFrameDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
