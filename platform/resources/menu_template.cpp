/*
 * Looks up menu and accelerator templates by id, each through its own lookup in the current
 * module's table.
 */
#include "platform/resources/menu_template.h"

#include "platform/resources/resource_module.h"

namespace Resources {

const MenuTemplate* FindMenuTemplate(unsigned id) {
    return AskCurrentModule(&ModuleTable::findMenu, id);
}

const AccelTemplate* FindAccelTemplate(unsigned id) {
    return AskCurrentModule(&ModuleTable::findAccelerators, id);
}

}  // namespace Resources
