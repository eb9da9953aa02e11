// Menus and accelerators of the solve progress window and solving from the problem window.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable SolveWindowMenus() { return {nullptr, 0}; }
AccelTable SolveWindowAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
