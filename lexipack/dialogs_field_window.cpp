// Dialog templates of the field window.

#include "lexipack/dialog_template.h"

namespace Lexipack {

DialogTable FieldWindowDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
