// Menus and accelerators of the drawing views, XY plots and table views.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable ViewsMenus() { return {nullptr, 0}; }
AccelTable ViewsAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
