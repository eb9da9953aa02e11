// Dialog templates of the magnetostatic label property pages.
//
// Tab order carries meaning on the block page (1244): everything after the
// nonlinear box 1078 is enabled only while the block has a material; the
// controls after the curve button 1086 up to 1027 (anisotropy and units)
// are hidden while the B-H curve replaces the permeability; the controls
// after the frame button 1019 up to 1052 (the conductivity) serve transient
// problems only; the controls after 1052 are the source, which a circuit
// sets for a conducting block. The source caption 31012 and its unit 31013
// follow the source edit 1080 in tab order (they stand left and right of
// it), so that the source can always be typed. The permeability group's
// title (31348) names the unit of the values.

#include <iterator>

#include "lexipack/dialog_template.h"
#include "lexipack/label_page_styles.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

using namespace LabelPageStyles;

// --- Magnetostatic block ---
const DialogControl kAreaMS[] = {
    {"Button", "Relative permeability", 31348, 7, 3, 236, 58, kGroupBox, 0},
    {"Static", "{gm}{-x}:", 31010, 14, 16, 24, 12, 0, 0},
    {"Edit", "", 1022, 40, 14, 72, 13, kEdit | WS_GROUP, 0},
    {"Static", "{gm}{-y}:", 31011, 124, 16, 24, 12, 0, 0},
    {"Edit", "", 1023, 150, 14, 72, 13, kEdit, 0},
    {"Button", "&Nonlinear (B-H curve)", 1078, 14, 31, 110, 10, kCheck, 0},
    {"Button", "B-H &curve...", 1086, 150, 29, 72, 14, kPush, 0},
    {"Button", "&Anisotropic", 1028, 14, 46, 64, 10, kCheck, 0},
    {"Button", "&Relative", 1026, 86, 46, 50, 10, kFirstRadio, 0},
    {"Button", "A&bsolute (H/m)", 1027, 150, 46, 80, 10, kRadio, 0},
    {"Static", "Coercive force H{-c} (A/m):", -1, 7, 68, 94, 12, 0, 0},
    {"Edit", "", 1082, 102, 66, 56, 13, kEdit | WS_GROUP, 0},
    {"Static", "Angle (°):", -1, 164, 68, 38, 12, 0, 0},
    {"Edit", "", 1083, 204, 66, 39, 13, kEdit | WS_GROUP, 0},
    {"Static", "Components:", -1, 7, 85, 48, 8, 0, 0},
    {"Button", "Cartes&ian", 1018, 56, 84, 48, 10, kFirstRadio, 0},
    {"Button", "&Polar", 1019, 106, 84, 36, 10, kRadio, 0},
    {"Static", "{gs}:", -1, 150, 85, 12, 12, 0, 0},
    {"Edit", "", 1049, 164, 82, 52, 13, kEdit | WS_GROUP, 0},
    {"Static", "S/m", 1052, 220, 85, 23, 8, 0, 0},
    {"Button", "Source", -1, 7, 98, 236, 48, kGroupBox, 0},
    {"Edit", "", 1080, 84, 108, 104, 13, kEdit | WS_GROUP, 0},
    {"Static", "A/m{+2}", 31013, 192, 110, 44, 12, 0, 0},
    {"Static", "Current density j:", 31012, 14, 110, 68, 12, 0, 0},
    {"Button", "Current &density", 31030, 14, 123, 76, 10, kFirstRadio, 0},
    {"Button", "&Total current", 31031, 92, 123, 64, 10, kRadio, 0},
    {"Static", "Conductors:", -1, 14, 135, 44, 8, 0, 0},
    {"Button", "&One", 31306, 60, 134, 40, 10, kFirstRadio, 0},
    {"Button", "In &series", 31307, 102, 134, 54, 10, kRadio, 0},
    {"Button", "j ~ 1/&r", 1085, 164, 123, 72, 10, kCheck, 0},
};

// --- Magnetostatic edge (captions 31335 and 31338 per coordinate class) ---
const DialogControl kEdgeMS[] = {
    {"Static", "Boundary condition:", -1, 7, 8, 236, 8, 0, 0},
    {"Button", "Magnetic &potential", 1108, 14, 22, 90, 10, kCheck, 0},
    {"Static", "A{-} (Wb/m):", 31335, 106, 21, 40, 12, 0, 0},
    {"Edit", "", 1110, 148, 20, 88, 13, kEdit | WS_GROUP, 0},
    {"Button", "&Tangential field", 1118, 14, 42, 90, 10, kCheck, 0},
    {"Static", "H{-t} (A/m):", 31338, 106, 41, 40, 12, 0, 0},
    {"Edit", "", 1120, 148, 40, 88, 13, kEdit | WS_GROUP, 0},
    {"Button", "&Zero flux (superconductor)", 1124, 14, 62, 200, 10, kCheck, 0},
    {"Button", "&Even periodicity (A{-1} = A{-2})", 1271, 14, 78, 200, 12, kCheck, 0},
    {"Button", "&Odd periodicity (A{-1} = -A{-2})", 1272, 14, 96, 200, 12, kCheck, 0},
    {"Static", "A value may be a number or a formula of x, y and t.", -1, 7, 122, 236, 8, 0, 0},
};

// --- Magnetostatic vertex (captions 31340 and 31341 per coordinate class) ---
const DialogControl kNodeMS[] = {
    {"Static", "Vertex condition:", -1, 7, 8, 236, 8, 0, 0},
    {"Static", "A value may be a number or a formula of x, y and t.", -1, 7, 70, 236, 8, 0, 0},
    {"Button", "Magnetic &potential", 1108, 14, 22, 90, 10, kCheck, 0},
    {"Static", "A{-} (Wb/m):", 31340, 106, 21, 40, 12, 0, 0},
    {"Edit", "", 1110, 148, 20, 88, 13, kEdit | WS_GROUP, 0},
    {"Button", "Line &current", 1118, 14, 42, 90, 10, kCheck, 0},
    {"Static", "I (A):", 31341, 106, 41, 40, 12, 0, 0},
    {"Edit", "", 1090, 148, 40, 88, 13, kEdit | WS_GROUP, 0},
};

const DialogTemplate kMagneticPagesDialogs[] = {
    {1027, "General", kPageWidth, kPageHeight, 0, kNodeMS, std::size(kNodeMS)},
    {1028, "General", kPageWidth, kPageHeight, 0, kEdgeMS, std::size(kEdgeMS)},
    {1244, "General", kPageWidth, kPageHeight, 0, kAreaMS, std::size(kAreaMS)},
};

}  // namespace

DialogTable MagneticPagesDialogs() {
    return {kMagneticPagesDialogs, std::size(kMagneticPagesDialogs)};
}

}  // namespace Lexipack
