// Dialog templates of the curve editor and its dialogs.
//
// The curve editor (1029): the title line across the top; on the left the
// two number edits under their captions, which also head the two columns
// of the point list below them (abscissa right-aligned at the middle,
// value at the right edge), then the add/replace and delete buttons; on
// the right the plot (a self-drawn window that the dialog takes over),
// the zoom buttons, OK and Cancel.

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

constexpr std::uint32_t kList =
    WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE;

const DialogControl kCurveEdit[] = {
    {"Static", "", 1049, 7, 6, 366, 9, 0, 0},
    {"Static", "", 1156, 7, 20, 60, 8, 0, 0},
    {"Static", "", 1163, 70, 20, 60, 8, 0, 0},
    {"Edit", "", 1176, 7, 30, 60, 13, kEdit | WS_GROUP, 0},
    {"Edit", "", 1177, 70, 30, 60, 13, kEdit, 0},
    {"ListBox", "", 1043, 7, 48, 123, 122, kList, 0},
    {"Button", "&Add", 31905, 7, 174, 60, 14, kTab, 0},
    {"Button", "&Delete", 4, 70, 174, 60, 14, kTab, 0},
    {"CvWnd", "", 1046, 140, 20, 229, 146, 0, 0},
    {"Button", "Zoom &in", 1090, 140, 174, 50, 14, kTab, 0},
    {"Button", "Zoom &out", 1091, 194, 174, 50, 14, kTab, 0},
    {"Button", "OK", 1092, 269, 174, 50, 14, kTab, 0},
    {"Button", "Cancel", IDCANCEL, 323, 174, 50, 14, kTab, 0},
};

const DialogTemplate kCurveEditorDialogs[] = {
    {1029, "Curve", 380, 195, 0, kCurveEdit, std::size(kCurveEdit)},
};

}  // namespace

DialogTable CurveEditorDialogs() { return {kCurveEditorDialogs, std::size(kCurveEditorDialogs)}; }

}  // namespace Lexipack
