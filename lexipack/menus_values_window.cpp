// Menus of the values window.

#include "lexipack/menu_template.h"

namespace Lexipack {

MenuTable ValuesWindowMenus() { return {nullptr, 0}; }

}  // namespace Lexipack
