// Dialog template of the impedance wizard's one page (1193): the conductors
// (1187) and the impedance of those chosen, each value in its row of
// caption, symbol, edit and unit, whose texts the values window's items
// take: |Z| (1208, 1209, 1210, 1211), R (1212, 1213, 1188, 1189), X
// (1214, 1190, 1176, 1048) and the inductance X / omega (1215, 1193, 1194,
// 1195).

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace impedance_dialogs {

constexpr std::uint32_t kConductorTree = WS_BORDER | WS_TABSTOP | 0x0037;

// clang-format off
#define IMPEDANCE_ROW(y, captionId, caption, symbolId, symbol, editId, unitId, unit) \
    {"Static", caption, captionId, 7, (y) + 2, 90, 10, 0, 0},                        \
    {"Static", symbol, symbolId, 98, (y) + 2, 40, 10, SS_RIGHT, 0},                  \
    {"Edit", "", editId, 140, (y), 70, 13, kEdit | ES_READONLY, 0},                  \
    {"Static", unit, unitId, 214, (y) + 2, 40, 10, 0, 0}

const DialogControl kImpedanceConductors[] = {
    {"Static", "Impedance", 1049, 7, 4, 266, 14, 0, 0},
    {"Static", "Choose the conductors in series: Z is the sum of their voltages over their "
               "currents.", 1181, 7, 20, 266, 18, 0, 0},
    {"SysTreeView32", "", 1187, 7, 40, 266, 64, kConductorTree, 0},
    IMPEDANCE_ROW(110, 1208, "Impedance", 1209, "|Z| =", 1210, 1211, "Ohm"),
    IMPEDANCE_ROW(125, 1212, "Resistance", 1213, "R =", 1188, 1189, "Ohm"),
    IMPEDANCE_ROW(140, 1214, "Reactance", 1190, "X =", 1176, 1048, "Ohm"),
    IMPEDANCE_ROW(155, 1215, "Inductance", 1193, "L =", 1194, 1195, "H"),
};

#undef IMPEDANCE_ROW
// clang-format on

const DialogTemplate kImpedanceDialogs[] = {
    {1193, "Impedance", 280, 172, 0, kImpedanceConductors, std::size(kImpedanceConductors)},
};

}  // namespace impedance_dialogs

DialogTable ImpedanceWizardDialogs() {
    return {impedance_dialogs::kImpedanceDialogs, std::size(impedance_dialogs::kImpedanceDialogs)};
}

}  // namespace Lexipack
