// Menus and accelerators of the model editor's property pages, grid and vertex dialogs.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable ModelPropsMenus() { return {nullptr, 0}; }
AccelTable ModelPropsAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
