// Menus and accelerators of the help pane, help files and shell registration.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable HelpMenus() { return {nullptr, 0}; }
AccelTable HelpAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
