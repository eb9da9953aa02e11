// Dialog templates of start-up, the splash window, the single-instance channel and the batch solve.

#include <iterator>

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// Batch solve: the open problems with check boxes (a self-drawn check list,
// class "CvWnd"), OK and Cancel.
const DialogControl kBatchSolve[] = {
    {"Static", "&Problems to solve:", -1, 7, 7, 186, 8, 0, 0},
    {"CvWnd", "", 1043, 7, 18, 186, 100, WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_GROUP, 0},
    {"Button", "Solve", IDOK, 87, 124, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 143, 124, 50, 14, WS_TABSTOP | BS_PUSHBUTTON, 0},
};

const DialogTemplate kStartupDialogs[] = {
    {1077, "Batch Solve", 200, 145, 0, kBatchSolve, std::size(kBatchSolve)},
};

}  // namespace

DialogTable StartupDialogs() { return {kStartupDialogs, std::size(kStartupDialogs)}; }

}  // namespace Lexipack
