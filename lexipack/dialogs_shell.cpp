// Dialog templates of the shell: picture options, about box, and the
// gallery dialog that shows every kind of control.

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

constexpr std::uint32_t kPlainEdit = WS_TABSTOP | ES_AUTOHSCROLL;

// Picture options (size, colour depth, JPEG quality). The quality
// controls follow the JPEG group box up to the spin control, which is how
// the dialog finds them to enable them for JPEG only.
constexpr std::uint32_t kSpinSetsBuddy = 0x2;  // the buddy's text is the position
const DialogControl kCanvasOptions[] = {
    {"Static", "Original size:", -1, 7, 7, 60, 8, 0, 0},
    {"Static", "0", 1305, 70, 7, 30, 8, 0, 0},
    {"Static", "x", -1, 102, 7, 8, 8, 0, 0},
    {"Static", "0", 1306, 112, 7, 30, 8, 0, 0},
    {"Static", "pixels,", -1, 144, 7, 26, 8, 0, 0},
    {"Static", "0", 1307, 172, 7, 14, 8, 0, 0},
    {"Static", "bits", -1, 188, 7, 20, 8, 0, 0},
    {"Static", "&Width:", -1, 7, 24, 40, 8, 0, 0},
    {"Edit", "", 1312, 50, 22, 50, 13, kPlainEdit | WS_GROUP, 0},
    {"Static", "&Height:", -1, 110, 24, 40, 8, 0, 0},
    {"Edit", "", 1313, 152, 22, 50, 13, kPlainEdit, 0},
    {"Static", "&Colours:", -1, 7, 43, 40, 8, 0, 0},
    {"ComboBox", "", 1292, 50, 41, 152, 60, kTab | CBS_DROPDOWNLIST, 0},
    {"Button", "JPEG compression", 1315, 7, 58, 195, 28, BS_GROUPBOX, 0},
    {"Static", "&Quality (1-100):", -1, 14, 70, 60, 8, 0, 0},
    {"Edit", "", 1310, 76, 68, 40, 13, kPlainEdit | ES_NUMBER, 0},
    {"msctls_updown32", "", 1311, 116, 68, 10, 13, kSpinSetsBuddy, 0},
    {"Button", "OK", IDOK, 96, 92, 50, 14, kDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 152, 92, 50, 14, kPush, 0},
};

// About box: two texts, the version and two links.
const DialogControl kAbout[] = {
    {"Static", "", 1270, 10, 10, 220, 10, 0, 0},
    {"Static", "", 1271, 10, 24, 220, 10, 0, 0},
    {"Static", "", 1264, 10, 38, 220, 10, 0, 0},
    {"Static", "https://calvora.example/", 1144, 10, 56, 220, 10, SS_NOTIFY, 0},
    {"Static", "mailto:support@calvora.example", 1143, 10, 70, 220, 10, SS_NOTIFY, 0},
    {"Button", "OK", IDOK, 180, 88, 50, 14, kDefault | WS_GROUP, 0},
};

const DialogTemplate kShellDialogs[] = {
    {1149, "Picture Options", 210, 113, 0, kCanvasOptions, std::size(kCanvasOptions)},
    {100, "About Calvex", 240, 110, 0, kAbout, std::size(kAbout)},
};

}  // namespace

DialogTable ShellDialogs() { return {kShellDialogs, std::size(kShellDialogs)}; }

}  // namespace Lexipack
