// Dialog templates of the problem tree view and sending a problem by mail.

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// Sending a problem: one box per file.
const DialogControl kSendProblem[] = {
    {"Static", "Send these files of the problem:", -1, 7, 7, 170, 8, 0, 0},
    {"Button", "&Problem file", 1224, 14, 20, 160, 10, kCheck | WS_GROUP, 0},
    {"Button", "&Model file", 1225, 14, 33, 160, 10, kCheck, 0},
    {"Button", "&Data file", 1226, 14, 46, 160, 10, kCheck, 0},
    {"Button", "&Library file", 1227, 14, 59, 160, 10, kCheck, 0},
    {"Button", "&Results file", 1228, 14, 72, 160, 10, kCheck, 0},
    {"Button", "&Circuit file", 1229, 14, 85, 160, 10, kCheck, 0},
    {"Button", "OK", IDOK, 70, 104, 50, 14, kDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 127, 104, 50, 14, kPush, 0},
};

const DialogTemplate kProblemTreeDialogs[] = {
    {1230, "Send Problem by Mail", 184, 125, 0, kSendProblem, std::size(kSendProblem)},
};

}  // namespace

DialogTable ProblemTreeDialogs() { return {kProblemTreeDialogs, std::size(kProblemTreeDialogs)}; }

}  // namespace Lexipack
