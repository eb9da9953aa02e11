// Menus and accelerators of the label property pages of every problem kind and the formula edit.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable LabelPagesMenus() { return {nullptr, 0}; }
AccelTable LabelPagesAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
