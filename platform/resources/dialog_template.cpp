/*
 * Finds a dialog template by passing the id to the current module's `findDialog`.
 */
#include "platform/resources/dialog_template.h"

#include "platform/resources/resource_module.h"

namespace Resources {

const DialogTemplate* FindDialogTemplate(unsigned id) {
    return AskCurrentModule(&ModuleTable::findDialog, id);
}

}  // namespace Resources
