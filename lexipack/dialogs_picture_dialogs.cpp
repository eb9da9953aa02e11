// Dialog templates of the picture dialogs.

#include "lexipack/dialog_template.h"

namespace Lexipack {

DialogTable PictureDialogsDialogs() { return {nullptr, 0}; }

}  // namespace Lexipack
