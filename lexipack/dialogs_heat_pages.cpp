// Dialog templates of the heat-transfer label property pages.
//
// Tab order carries meaning here as on the other label pages:
//   - block (1018): everything after the conductivity box 1096 is enabled
//     only while the block has a material; each curve box (1096, 1097,
//     1098) is followed by its curve button and then by the controls of the
//     constant value (up to 1087, 1091, 1052), which the button replaces
//     while the box is checked;
//   - edge (1025): each check box enables the controls after it up to the
//     next button.

#include <iterator>

#include "lexipack/dialog_template.h"
#include "lexipack/label_page_styles.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

using namespace LabelPageStyles;

// --- Block: conductivity, heat source, specific heat and density. The note
// stands first in tab order, so it is never disabled with the values. ---
const DialogControl kAreaHT[] = {
    {"Static", "A thermal conductivity of 0 means no material: the block is left out.", -1, 7, 137,
     236, 8, 0, 0},
    {"Button", "Thermal conductivity (W/(K m))", -1, 7, 2, 236, 63, kGroupBox, 0},
    {"Static", "Components:", -1, 14, 15, 56, 8, 0, 0},
    {"Button", "&Cartesian", 1018, 74, 14, 64, 10, kFirstRadio, 0},
    {"Button", "&Polar", 1019, 146, 14, 64, 10, kRadio, 0},
    {"Static", "{gl}{-x}:", 31015, 14, 31, 24, 12, 0, 0},
    {"Edit", "", 1022, 40, 29, 72, 13, kEdit | WS_GROUP, 0},
    {"Static", "{gl}{-y}:", 31016, 124, 31, 24, 12, 0, 0},
    {"Edit", "", 1023, 150, 29, 72, 13, kEdit, 0},
    {"Button", "&Anisotropic", 1028, 14, 49, 76, 10, kCheck, 0},
    {"Button", "&Nonlinear: {gl}(T)", 1096, 96, 49, 84, 10, kCheck, 0},
    {"Button", "C&urve...", 1093, 184, 47, 52, 14, kPush, 0},
    {"Static", "constant", 1087, 184, 49, 52, 8, 0, 0},
    {"Button", "Heat source and heat capacity", -1, 7, 68, 236, 64, kGroupBox, 0},
    {"Static", "Heat source q:", -1, 14, 82, 58, 8, 0, 0},
    {"Button", "q(&T)", 1097, 204, 82, 34, 10, kCheck, 0},
    {"Button", "Cu&rve...", 1094, 74, 79, 52, 14, kPush, 0},
    {"Edit", "", 1090, 74, 80, 86, 13, kEdit | WS_GROUP, 0},
    {"Static", "W/m{+3}", 1091, 164, 81, 36, 12, 0, 0},
    {"Static", "Specific heat c:", -1, 14, 99, 58, 8, 0, 0},
    {"Button", "c(T&)", 1098, 204, 99, 34, 10, kCheck, 0},
    {"Button", "Cur&ve...", 1095, 74, 96, 52, 14, kPush, 0},
    {"Edit", "", 1100, 74, 97, 86, 13, kEdit | WS_GROUP, 0},
    {"Static", "J/(kg K)", 1052, 164, 99, 36, 8, 0, 0},
    {"Static", "Density {gr}:", -1, 14, 115, 58, 12, 0, 0},
    {"Edit", "", 1103, 74, 114, 86, 13, kEdit | WS_GROUP, 0},
    {"Static", "kg/m{+3}", -1, 164, 115, 36, 12, 0, 0},
};

// --- Edge: temperature, heat flux, convection, radiation, floating, periodic.
// Each value shows its unit beside it. ---
const DialogControl kEdgeHT[] = {
    {"Static", "Boundary condition:", -1, 7, 6, 236, 8, 0, 0},
    {"Button", "&Temperature T (K):", 1137, 14, 20, 130, 10, kCheck, 0},
    {"Edit", "", 1110, 148, 18, 88, 13, kEdit | WS_GROUP, 0},
    {"Button", "Heat &flux q (W/m{+2}):", 1135, 14, 37, 130, 12, kCheck, 0},
    {"Edit", "", 1120, 148, 36, 88, 13, kEdit | WS_GROUP, 0},
    {"Button", "&Convection", 1125, 14, 56, 58, 10, kCheck, 0},
    {"Static", "{ga}:", -1, 74, 56, 10, 10, 0, 0},
    {"Edit", "", 1128, 86, 54, 42, 13, kEdit | WS_GROUP, 0},
    {"Static", "W/(m{+2}K)", -1, 130, 55, 34, 12, 0, 0},
    {"Static", "T{-a}:", -1, 166, 55, 14, 12, 0, 0},
    {"Edit", "", 1140, 182, 54, 44, 13, kEdit, 0},
    {"Static", "K", -1, 229, 56, 8, 8, 0, 0},
    {"Button", "&Radiation", 1130, 14, 74, 58, 10, kCheck, 0},
    {"Static", "{ge}:", -1, 74, 74, 10, 10, 0, 0},
    {"Edit", "", 1133, 86, 72, 42, 13, kEdit | WS_GROUP, 0},
    {"Static", "T{-a}:", -1, 166, 73, 14, 12, 0, 0},
    {"Edit", "", 1143, 182, 72, 44, 13, kEdit, 0},
    {"Static", "K", -1, 229, 74, 8, 8, 0, 0},
    {"Button", "&Isothermal, unknown temperature (floating)", 1146, 14, 92, 220, 10, kCheck, 0},
    {"Button", "&Even periodicity (T{-1} = T{-2})", 1271, 14, 105, 200, 12, kCheck, 0},
    {"Button", "&Odd periodicity (T{-1} = -T{-2})", 1272, 14, 119, 200, 12, kCheck, 0},
    {"Static", "{ge} from 0 to 1. Values may be numbers or formulas of x, y and t.", -1, 7, 134,
     240, 12, 0, 0},
};

// --- Vertex: prescribed temperature, point heat source (its unit 31344 per
// coordinate class: W per metre of depth in a plane problem, W in an
// axisymmetric one) ---
const DialogControl kNodeHT[] = {
    {"Static", "Vertex condition:", -1, 7, 8, 236, 8, 0, 0},
    {"Static", "A value may be a number or a formula of x, y and t.", -1, 7, 70, 236, 8, 0, 0},
    {"Button", "&Temperature T (K):", 1108, 14, 22, 130, 10, kCheck, 0},
    {"Edit", "", 1110, 148, 20, 88, 13, kEdit | WS_GROUP, 0},
    {"Button", "Heat &source Q:", 1118, 14, 42, 130, 10, kCheck, 0},
    {"Edit", "", 1090, 148, 40, 64, 13, kEdit | WS_GROUP, 0},
    {"Static", "W/m", 31344, 216, 42, 27, 8, 0, 0},
};

const DialogTemplate kHeatPagesDialogs[] = {
    {1018, "General", kPageWidth, kPageHeight, 0, kAreaHT, std::size(kAreaHT)},
    {1025, "General", kPageWidth, kPageHeight, 0, kEdgeHT, std::size(kEdgeHT)},
    {1026, "General", kPageWidth, kPageHeight, 0, kNodeHT, std::size(kNodeHT)},
};

}  // namespace

DialogTable HeatPagesDialogs() { return {kHeatPagesDialogs, std::size(kHeatPagesDialogs)}; }

}  // namespace Lexipack
