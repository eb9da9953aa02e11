// Dialog templates of the model editor (its view, menus and gestures).

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

DialogTable ModelEditorDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
