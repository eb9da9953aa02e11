// Dialog templates of the solve progress window and solving from the problem
// window (the adaptive refinement settings).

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

// Adaptive refinement settings. 3050 says what the solve is about to do;
// the group box 1281 starts the run of controls up to the node limit 1279
// that only the second choice (refine) enables. Each step count has its
// spin control right after its edit.
constexpr std::uint32_t kRefineEdit = WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER;
constexpr std::uint32_t kRefineSpinStyle = 0x2;  // the buddy's text is the position
const DialogControl kRefineSettings[] = {
    {"Static", "", 3050, 7, 7, 226, 26, SS_LEFT, 0},
    {"Button", "S&olve without refining the mesh", 1270, 7, 38, 226, 10,
     BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
    {"Button", "&Refine the mesh where the error is largest", 1271, 7, 51, 226, 10,
     BS_AUTORADIOBUTTON, 0},
    {"Button", "Refinement", 1281, 7, 66, 226, 80, BS_GROUPBOX | WS_GROUP, 0},
    {"Static", "&Minimum number of steps (1 to 10):", -1, 14, 80, 150, 8, SS_LEFT, 0},
    {"Edit", "", 1273, 168, 78, 44, 13, kRefineEdit | WS_GROUP, 0},
    {"msctls_updown32", "", 1282, 212, 78, 10, 13, kRefineSpinStyle, 0},
    {"Static", "Ma&ximum number of steps (1 to 10):", -1, 14, 97, 150, 8, SS_LEFT, 0},
    {"Edit", "", 1275, 168, 95, 44, 13, kRefineEdit, 0},
    {"msctls_updown32", "", 1283, 212, 95, 10, 13, kRefineSpinStyle, 0},
    {"Static", "Mesh nodes of the model now:", -1, 14, 114, 150, 8, SS_LEFT, 0},
    {"Static", "0", 1277, 168, 114, 54, 8, SS_LEFT, 0},
    {"Static", "More steps while the nodes stay &below:", -1, 14, 130, 150, 8, SS_LEFT, 0},
    {"Edit", "", 1279, 168, 128, 54, 13, kRefineEdit, 0},
    {"Button", "OK", IDOK, 123, 154, 52, 14, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 181, 154, 52, 14, WS_TABSTOP | BS_PUSHBUTTON, 0},
};

const DialogTemplate kSolveWindowDialogs[] = {
    {1004, "Solving", 250, 78, WS_VISIBLE, kSolveProgress, std::size(kSolveProgress)},
    {1123, "Adaptive Refinement", 240, 175, WS_VISIBLE, kRefineSettings,
     std::size(kRefineSettings)},
};

}  // namespace

DialogTable SolveWindowDialogs() { return {kSolveWindowDialogs, std::size(kSolveWindowDialogs)}; }

}  // namespace Lexipack
