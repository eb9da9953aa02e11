// Dialog templates of the curve editor and its dialogs.

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable CurveEditorDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
