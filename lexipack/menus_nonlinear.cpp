// Menus and accelerators of nonlinear materials and time stepping of the scalar solvers.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable NonlinearMenus() { return {nullptr, 0}; }
AccelTable NonlinearAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
