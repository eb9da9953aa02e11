// Menus and accelerators of the data tree and label view, the label sheet and its editing frame.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable DataTreeMenus() { return {nullptr, 0}; }
AccelTable DataTreeAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
