// Menus and accelerators of periodic boundaries and the coupled circuit of the scalar solvers.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable CircuitMenus() { return {nullptr, 0}; }
AccelTable CircuitAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
