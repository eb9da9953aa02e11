// Dialog templates of the values window.

#include "lexipack/dialog_template.h"

namespace Lexipack {

DialogTable ValuesWindowDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
