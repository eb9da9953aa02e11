// Dialog templates of the time windows: the time plot's point dialog
// (1231). Its point list is drawn by the dialog's own list window (class
// "CvWnd"): each row shows a point's coordinates and, under the four
// quantity headers 2100-2103, a check box per curve; the lines 2200-2203
// under the headers mark the check columns and are hidden with them. The
// coordinate captions (1156, 1163, 1178, 1179) name the axes and the length
// unit through the "@" placeholders, filled in for the document.

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

constexpr std::uint32_t kTimeDropList = WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP;
constexpr std::uint32_t kHeader = SS_CENTER;
constexpr std::uint32_t kColumnLine = WS_BORDER;

// clang-format off
const DialogControl kTimePoints[] = {
    {"Static", "&Curves:", -1, 7, 7, 32, 8, 0, 0},
    {"ComboBox", "", 1233, 42, 5, 181, 100, kTimeDropList, 0},
    {"Static", "@x (@m)", 1156, 7, 24, 50, 9, kHeader, 0},
    {"Static", "@y (@m)", 1163, 57, 24, 50, 9, kHeader, 0},
    {"Static", "", 2100, 107, 24, 29, 9, kHeader, 0},
    {"Static", "", 2101, 136, 24, 29, 9, kHeader, 0},
    {"Static", "", 2102, 165, 24, 29, 9, kHeader, 0},
    {"Static", "", 2103, 194, 24, 29, 9, kHeader, 0},
    {"Static", "", 2200, 110, 34, 23, 1, kColumnLine, 0},
    {"Static", "", 2201, 139, 34, 23, 1, kColumnLine, 0},
    {"Static", "", 2202, 168, 34, 23, 1, kColumnLine, 0},
    {"Static", "", 2203, 197, 34, 23, 1, kColumnLine, 0},
    {"CvWnd", "", 1043, 7, 37, 216, 72, WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_GROUP, 0},
    {"Static", "&@x (@m):", 1178, 7, 117, 34, 8, 0, 0},
    {"Edit", "", 1176, 42, 115, 66, 13, kEdit | WS_GROUP, 0},
    {"Static", "&@y (@m):", 1179, 116, 117, 34, 8, 0, 0},
    {"Edit", "", 1177, 151, 115, 66, 13, kEdit, 0},
    {"Button", "&Add", 35651, 7, 134, 64, 14, kTab | BS_DEFPUSHBUTTON | WS_GROUP, 0},
    {"Button", "&Remove", 4, 83, 134, 64, 14, kPush, 0},
    {"Button", "Close", IDCANCEL, 159, 134, 64, 14, kPush, 0},
};
// clang-format on

const DialogTemplate kTimeWindowDialogs[] = {
    {1231, "Time Plot Points", 230, 154, WS_VISIBLE, kTimePoints, std::size(kTimePoints)},
};

}  // namespace

DialogTable TimeWindowDialogs() { return {kTimeWindowDialogs, std::size(kTimeWindowDialogs)}; }

}  // namespace Lexipack
