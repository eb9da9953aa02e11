/*
 * Looks up a built-in menu or accelerator template by id, searching the tables of all areas in a
 * fixed order. The two searches are independent, so one id can name both a menu and its keys.
 */
#include "lexipack/menu_template.h"

#include <initializer_list>

#include "lexipack/module.h"

namespace Lexipack {

const MenuTemplate* BuiltInMenu(unsigned id) {
    // The list is built first, so every table function runs on each call, even if the first table
    // holds the id. If two tables shared an id, the earlier one would win.
    for (MenuTable table :
         {ShellMenus(), ProblemSheetMenus(), ProblemTreeMenus(), HelpMenus(), ViewsMenus(),
          AutomationMenus(), NonlinearMenus(), CircuitMenus(), SolveWindowMenus(), StartupMenus(),
          MainFrameMenus(), ModelEditorMenus(), CurveEditorMenus(), LabelPagesMenus(),
          DataTreeMenus(), FieldWindowMenus(), ValuesWindowMenus(), WizardMenus(),
          TimeWindowMenus(),
          ResultTablesMenus(),
          // The circuit window of a result.
          CircuitResultMenus()}) {
        for (std::size_t i = 0; i < table.count; ++i)
            if (table.entries[i].id == id) return &table.entries[i];
    }
    return nullptr;
}

const AccelTemplate* BuiltInAccelerators(unsigned id) {
    // The values window and the wizards have menu tables but no accelerator tables, so they do not
    // appear here.
    for (AccelTable table :
         {ShellAccelerators(), ProblemSheetAccelerators(), ProblemTreeAccelerators(),
          HelpAccelerators(), StartupAccelerators(), MainFrameAccelerators(), ViewsAccelerators(),
          AutomationAccelerators(), NonlinearAccelerators(), CircuitAccelerators(),
          SolveWindowAccelerators(), ModelEditorAccelerators(), CurveEditorAccelerators(),
          LabelPagesAccelerators(), DataTreeAccelerators(), FieldWindowAccelerators(),
          TimeWindowAccelerators(),
          ResultTablesAccelerators(),
          // The circuit window of a result.
          CircuitResultAccelerators()}) {
        // An empty table such as {nullptr, 0} ends the loop at once, so its null pointer is not
        // read.
        for (std::size_t i = 0; i < table.count; ++i)
            if (table.entries[i].id == id) return &table.entries[i];
    }
    return nullptr;
}

}  // namespace Lexipack
