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
    {"Static", "", 1539, 50, 9, 173, 18, 0, 0},
    {"Button", "Paper", -1, 7, 32, 120, 36, kGroupBox, 0},
    {"Static", "Si&ze:", -1, 14, 48, 22, 8, 0, 0},
    {"ComboBox", "", 1540, 38, 46, 82, 80, kTab | CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP, 0},
    {"Button", "Orientation", -1, 133, 32, 90, 36, kGroupBox, 0},
    {"Button", "P&ortrait", 1541, 140, 43, 76, 10, kFirstRadio, 0},
    {"Button", "&Landscape", 1542, 140, 55, 76, 10, kRadio, 0},
    {"Button", "OK", IDOK, 117, 76, 50, 14, kDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 173, 76, 50, 14, kPush, 0},
};

const DialogTemplate kMainFrameDialogs[] = {
    {1538, "Print Setup", 230, 97, 0, kPrintSetup, std::size(kPrintSetup)},
};

}  // namespace

DialogTable MainFrameDialogs() { return {kMainFrameDialogs, std::size(kMainFrameDialogs)}; }

}  // namespace Lexipack
