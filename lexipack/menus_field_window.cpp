// Menus of the field window.

#include "lexipack/menu_template.h"

namespace Lexipack {

MenuTable FieldWindowMenus() { return {nullptr, 0}; }

}  // namespace Lexipack
