// Dialog templates of the AC results windows: the AC field picture's
// settings (layers at the phase and 90 degrees later, the colour map's
// quantity and part, the vector kind, the phase).

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// BS_AUTOCHECKBOX lets the box toggle itself on a click. WS_GROUP is added only where a group
// starts: 1130 has it and 1131 does not, so the arrow keys move between those two.
constexpr std::uint32_t kAcCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
// Unlike the shared kGroupBox, this one leaves out WS_GROUP. The frame does not start a group; the
// check box that follows each frame (1130, 1133, 1105) does.
constexpr std::uint32_t kAcGroupBox = BS_GROUPBOX;
// WS_GROUP ends the group of the check boxes before the list, so the arrow keys do not run from
// them into it. LBS_NOTIFY tells the dialog about selection changes and double clicks. Without
// LBS_SORT the entries stay in the order they are added, so an index keeps its meaning.
constexpr std::uint32_t kAcList = WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_GROUP;

// clang-format off
const DialogControl kAcPictureSettings[] = {
    {"Button", "", -1, 4, 2, 140, 52, kAcGroupBox, 0},
    {"Button", "&Isolines", 1130, 10, 10, 128, 10, kAcCheck | WS_GROUP, 0},
    {"Button", "Isolines 9&0\xC2\xB0 later", 1131, 10, 22, 128, 10, kAcCheck, 0},
    {"Static", "S&tep:", -1, 20, 38, 38, 8, WS_GROUP, 0},
    {"Edit", "", 1095, 60, 36, 48, 13, kEdit, 0},
    {"Static", "", 1096, 110, 38, 32, 8, 0, 0},
    {"Button", "", -1, 4, 56, 140, 108, kAcGroupBox, 0},
    {"Button", "&Vectors", 1133, 10, 64, 128, 10, kAcCheck | WS_GROUP, 0},
    {"Button", "Vectors 90\xC2\xB0 la&ter", 1132, 10, 76, 128, 10, kAcCheck, 0},
    {"ListBox", "", 35009, 20, 90, 118, 36, kAcList, 0},
    {"Static", "Sc&ale:", -1, 20, 132, 38, 8, WS_GROUP, 0},
    {"Edit", "", 1099, 60, 130, 48, 13, kEdit, 0},
    {"Static", "&Grid step:", -1, 20, 148, 38, 8, 0, 0},
    {"Edit", "", 1100, 60, 146, 48, 13, kEdit, 0},
    {"Static", "", 1118, 110, 148, 32, 8, 0, 0},
    {"Button", "&Mesh", 1108, 10, 170, 128, 10, kAcCheck | WS_GROUP, 0},
    {"Static", "P&hase (\xC2\xB0):", -1, 10, 188, 48, 8, WS_GROUP, 0},
    {"Edit", "", 1114, 60, 186, 48, 13, kEdit, 0},
    {"Button", "", -1, 148, 2, 160, 196, kAcGroupBox, 0},
    {"Button", "&Colour map", 1105, 154, 10, 120, 10, kAcCheck | WS_GROUP, 0},
    {"ListBox", "", 35010, 164, 24, 138, 80, kAcList, 0},
    {"Button", "I&nstantaneous", 1107, 164, 110, 120, 10, kFirstRadio, 0},
    {"Button", "&RMS or mean", 1112, 164, 122, 120, 10, kRadio, 0},
    {"Button", "Am&plitude or peak", 1113, 164, 134, 120, 10, kRadio, 0},
    {"Static", "&Levels:", -1, 164, 152, 34, 8, WS_GROUP, 0},
    {"Edit", "", 1116, 200, 150, 44, 13, kEdit, 0},
    {"Static", "Mi&n:", -1, 164, 168, 34, 8, 0, 0},
    {"Edit", "", 1111, 200, 166, 56, 13, kEdit, 0},
    {"Static", "", 35012, 258, 168, 48, 8, 0, 0},
    {"Static", "Ma&x:", -1, 164, 184, 34, 8, 0, 0},
    {"Edit", "", 1109, 200, 182, 56, 13, kEdit, 0},
    {"Static", "", 35011, 258, 184, 48, 8, 0, 0},
    {"Button", "&Automatic", 1110, 4, 204, 60, 14, kTab | BS_PUSHBUTTON | WS_GROUP, 0},
    {"Button", "OK", IDOK, 188, 204, 56, 14, kTab | BS_DEFPUSHBUTTON, 0},
    {"Button", "Cancel", IDCANCEL, 252, 204, 56, 14, kTab | BS_PUSHBUTTON, 0},
};
// clang-format on

const DialogTemplate kAcResultsDialogs[] = {
    {1041, "Picture Settings", 312, 222, WS_VISIBLE, kAcPictureSettings,
     std::size(kAcPictureSettings)},
};

}  // namespace

// The templates above are local to their source file, and this function is the way to them:
// AllDialogTables calls it, and BuiltInDialog finds 1041 through it. The count follows the array,
// so a new row is enough to add a dialog.
DialogTable AcResultsDialogs() { return {kAcResultsDialogs, std::size(kAcResultsDialogs)}; }

}  // namespace Lexipack
