// Menus and accelerators of the problem tree view and sending a problem by mail.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable ProblemTreeMenus() { return {nullptr, 0}; }
AccelTable ProblemTreeAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
