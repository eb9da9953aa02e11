/*
 * Finds a toolbar strip by passing the id to the current module's `findBitmap`.
 */
#include "platform/resources/bitmap_template.h"

#include "platform/resources/resource_module.h"

namespace Resources {

const ToolbarBitmap* FindToolbarBitmap(unsigned id) {
    return AskCurrentModule(&ModuleTable::findBitmap, id);
}

}  // namespace Resources
