// Dialog templates of the circuit editor: the property pages of a device, a
// block of the field model and a selection.
//
// The group box of a device's page is titled by the page with the device's
// kind; the symbol and unit beside the value are the kind's too. The phase
// row shows only for sources of AC problems.

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

constexpr std::uint32_t kCircuitCombo = WS_TABSTOP | CBS_DROPDOWN | WS_VSCROLL | WS_GROUP;
constexpr int kCircuitPageWidth = 220;
constexpr int kCircuitPageHeight = 104;

// --- A resistor, inductor, capacitor or source: name, value, phase ---
const DialogControl kDevicePage[] = {
    {"Button", "", 1291, 7, 7, 206, 90, kGroupBox, 0},
    {"Static", "&Name:", -1, 14, 24, 52, 8, SS_RIGHT, 0},
    {"Edit", "", 1039, 70, 22, 86, 13, kEdit | WS_GROUP, 0},
    {"Static", "", 1129, 14, 44, 52, 8, SS_RIGHT, 0},
    {"Edit", "", 1131, 70, 42, 86, 13, kEdit, 0},
    {"Static", "", 1288, 160, 44, 48, 8, 0, 0},
    {"Static", "Phase =", 1098, 14, 64, 52, 8, SS_RIGHT, 0},
    {"Edit", "", 1114, 70, 62, 86, 13, kEdit, 0},
    {"Static", "(degrees)", 1289, 160, 64, 48, 8, 0, 0},
    {"Static", "Values are numbers or formulas of t.", -1, 14, 82, 194, 8, 0, 0},
};

// --- A block of the field model: the area label it stands for ---
const DialogControl kBlockPage[] = {
    {"Button", "", 1291, 7, 7, 206, 90, kGroupBox, 0},
    {"Static", "&Area label:", -1, 14, 24, 52, 8, SS_RIGHT, 0},
    {"ComboBox", "", 1292, 70, 22, 136, 80, kCircuitCombo, 0},
    {"Static", "", 1300, 14, 44, 194, 48, 0, 0},
};

// --- Several elements, or a wire ---
const DialogControl kSelectionPage[] = {
    {"Static", "", 1298, 14, 14, 192, 24, 0, 0},
};

const DialogTemplate kCircuitDialogs[] = {
    {1130, "Device", kCircuitPageWidth, kCircuitPageHeight, 0, kDevicePage, std::size(kDevicePage)},
    {1270, "Block", kCircuitPageWidth, kCircuitPageHeight, 0, kBlockPage, std::size(kBlockPage)},
    {1272, "Selection", kCircuitPageWidth, kCircuitPageHeight, 0, kSelectionPage,
     std::size(kSelectionPage)},
};

}  // namespace

DialogTable CircuitDialogs() { return {kCircuitDialogs, std::size(kCircuitDialogs)}; }

}  // namespace Lexipack
