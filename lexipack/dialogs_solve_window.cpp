// Dialog templates of the solve progress window and solving from the problem
// window.

#include <iterator>

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// The progress window of a solve. The status-line layout shows 1005 over
// bar 1003; the iteration-lines layout shows 1092 over bar 1093 and 1006
// over bar 1004 in the same place. The Stop button is the dialog's Cancel.
const DialogControl kSolveProgress[] = {
    {"Static", "", 1005, 7, 7, 236, 8, SS_LEFT, 0},
    {"msctls_progress32", "", 1003, 7, 18, 236, 9, WS_BORDER, 0},
    {"Static", "", 1092, 7, 7, 236, 8, SS_LEFT, 0},
    {"msctls_progress32", "", 1093, 7, 18, 236, 9, WS_BORDER, 0},
    {"Static", "", 1006, 7, 31, 236, 8, SS_LEFT, 0},
    {"msctls_progress32", "", 1004, 7, 42, 236, 9, WS_BORDER, 0},
    {"Static", "", 1036, 7, 60, 150, 8, SS_LEFT, 0},
    {"Button", "Stop", IDCANCEL, 193, 57, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};

const DialogTemplate kSolveWindowDialogs[] = {
    {1004, "Solving", 250, 78, WS_VISIBLE, kSolveProgress, std::size(kSolveProgress)},
};

}  // namespace

DialogTable SolveWindowDialogs() { return {kSolveWindowDialogs, std::size(kSolveWindowDialogs)}; }

}  // namespace Lexipack
