// Dialog templates of the label property pages of every problem kind and the formula edit.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable LabelPagesDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
