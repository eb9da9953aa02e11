// Dialog templates of the main frame, its bars, the document frames and their automation.

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// Print setup (File > Print Setup): where prints go (a text the program
// sets), the paper and the orientation.
const DialogControl kPrintSetup[] = {
    {"Static", "Printer:", -1, 7, 9, 40, 8, 0, 0},
    {"Static", "", 1539, 50, 9, 213, 18, 0, 0},
    // Wide enough for the longest paper, "Legal (215.9 x 355.6 mm)".
    {"Button", "Paper", -1, 7, 32, 160, 36, kGroupBox, 0},
    {"Static", "Si&ze:", -1, 14, 48, 22, 8, 0, 0},
    {"ComboBox", "", 1540, 38, 46, 122, 80, kTab | CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP, 0},
    {"Button", "Orientation", -1, 173, 32, 90, 36, kGroupBox, 0},
    {"Button", "P&ortrait", 1541, 180, 43, 76, 10, kFirstRadio, 0},
    {"Button", "&Landscape", 1542, 180, 55, 76, 10, kRadio, 0},
    {"Button", "OK", IDOK, 157, 76, 50, 14, kDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 213, 76, 50, 14, kPush, 0},
};

const DialogTemplate kMainFrameDialogs[] = {
    {1538, "Print Setup", 270, 97, 0, kPrintSetup, std::size(kPrintSetup)},
};

}  // namespace

DialogTable MainFrameDialogs() { return {kMainFrameDialogs, std::size(kMainFrameDialogs)}; }

}  // namespace Lexipack
