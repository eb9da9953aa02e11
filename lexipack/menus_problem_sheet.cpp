// Menus and accelerators of the problem properties sheet and the new-problem dialog.

#include "lexipack/menu_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {

MenuTable ProblemSheetMenus() { return {nullptr, 0}; }
AccelTable ProblemSheetAccelerators() { return {nullptr, 0}; }

}  // namespace Lexipack
