#include "lexipack/menu_template.h"

#include <initializer_list>

namespace Lexipack {

const MenuTemplate* FindMenuTemplate(unsigned id) {
    for (MenuTable table : {ShellMenus(), ProblemSheetMenus(), ProblemTreeMenus(), HelpMenus(),
                            ViewsMenus(), AutomationMenus(), NonlinearMenus(), CircuitMenus(),
                            SolveWindowMenus(), StartupMenus(), MainFrameMenus()}) {
        for (std::size_t i = 0; i < table.count; ++i)
            if (table.entries[i].id == id) return &table.entries[i];
    }
    return nullptr;
}

const AccelTemplate* FindAccelTemplate(unsigned id) {
    for (AccelTable table :
         {ShellAccelerators(), ProblemSheetAccelerators(), ProblemTreeAccelerators(),
          HelpAccelerators(), StartupAccelerators(), MainFrameAccelerators(), ViewsAccelerators(),
          AutomationAccelerators(), NonlinearAccelerators(), CircuitAccelerators(),
          SolveWindowAccelerators()}) {
        for (std::size_t i = 0; i < table.count; ++i)
            if (table.entries[i].id == id) return &table.entries[i];
    }
    return nullptr;
}

}  // namespace Lexipack
