// Menus and accelerators of start-up, the splash window, the single-instance channel and the batch
// solve.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable StartupMenus() { return {nullptr, 0}; }
AccelTable StartupAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
