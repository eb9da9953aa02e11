/*
 * Gathers the module version and six lookup functions, in positional order, into one constant
 * table that callers share.
 */
#include "lexipack/module.h"

namespace Lexipack {

const Resources::ModuleTable* TablesModule() {
    static constexpr Resources::ModuleTable kTable = {
        Resources::kModuleVersion, &BuiltInString, &BuiltInDialog,       &BuiltInMenu,
        &BuiltInAccelerators,      &BuiltInBitmap, &BuiltInPictureStrip,
    };
    return &kTable;
}

}  // namespace Lexipack
