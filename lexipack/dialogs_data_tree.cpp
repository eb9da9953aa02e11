// Dialog templates of the data tree and label view, the label sheet and its editing frame.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable DataTreeDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
