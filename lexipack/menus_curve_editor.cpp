// Menus and accelerators of the curve editor and its dialogs.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable CurveEditorMenus() { return {nullptr, 0}; }
AccelTable CurveEditorAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
