// Menus and accelerators of the main frame, its bars, the document frames and their automation.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable MainFrameMenus() { return {nullptr, 0}; }
AccelTable MainFrameAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
