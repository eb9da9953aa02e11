// Menus and accelerators of the application and window automation objects.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable AutomationMenus() { return {nullptr, 0}; }
AccelTable AutomationAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
