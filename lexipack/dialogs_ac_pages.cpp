// Dialog templates of the AC magnetic and AC conduction label property pages.
//
// Tab order carries meaning on these pages:
//   - block pages: everything after the second permeability (permittivity)
//     edit 1023 to the end of the page is enabled only while the block has
//     a material;
//   - AC magnetic block: the controls after the source group box 1034 up to
//     the phase unit 1301 are the source that a circuit sets for a
//     conducting block; the conductor radios 31306/31307 follow it;
//   - edge and vertex pages: each check box enables the amplitude and phase
//     row that follows it, up to the next box (so the vertex page's note
//     stands before its boxes in tab order).

#include <iterator>

#include "lexipack/dialog_template.h"
#include "lexipack/label_page_styles.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

using namespace LabelPageStyles;

// --- AC magnetic block (captions 31300/31301 per frame and class, source
// captions 31302/31303 and the source-kind button 31304 per source kind) ---
const DialogControl kAreaHE[] = {
    {"Button", "Relative permeability", 31348, 7, 3, 236, 60, kGroupBox, 0},
    {"Static", "Components:", -1, 14, 17, 48, 8, 0, 0},
    {"Button", "&Cartesian", 1018, 64, 16, 50, 10, kFirstRadio, 0},
    {"Button", "&Polar", 1019, 118, 16, 40, 10, kRadio, 0},
    {"Static", "{gm}{-x}:", 31300, 14, 32, 26, 12, WS_GROUP, 0},
    {"Edit", "", 1022, 42, 30, 70, 13, kEdit | WS_GROUP, 0},
    {"Static", "{gm}{-y}:", 31301, 124, 32, 26, 12, 0, 0},
    {"Edit", "", 1023, 152, 30, 70, 13, kEdit, 0},
    {"Button", "&Anisotropic material", 1028, 14, 47, 96, 10, kCheck, 0},
    {"Button", "&Relative", 1026, 114, 47, 46, 10, kFirstRadio, 0},
    {"Button", "A&bsolute (H/m)", 1027, 162, 47, 76, 10, kRadio, 0},
    {"Static", "Conductivity {gs} (S/m):", -1, 14, 70, 86, 12, WS_GROUP, 0},
    {"Edit", "", 1049, 102, 68, 70, 13, kEdit | WS_GROUP, 0},
    {"Button", "Source", 1034, 7, 86, 236, 58, kGroupBox, 0},
    {"Button", "Current &density", 31304, 14, 98, 104, 10, kFirstRadio, 0},
    {"Button", "&Total current", 31305, 124, 98, 100, 10, kRadio, 0},
    {"Static", "j (A/m{+2}):", 31302, 14, 113, 52, 12, WS_GROUP, 0},
    {"Edit", "", 1102, 68, 111, 76, 13, kEdit | WS_GROUP, 0},
    {"Static", "{gf}{-j}:", 31303, 150, 113, 28, 12, 0, 0},
    {"Edit", "", 1105, 180, 111, 40, 13, kEdit | WS_GROUP, 0},
    {"Static", "°", 1301, 223, 113, 14, 8, 0, 0},
    {"Static", "Conductors:", -1, 14, 129, 48, 8, WS_GROUP, 0},
    {"Button", "In &parallel", 31306, 64, 128, 58, 10, kFirstRadio, 0},
    {"Button", "In &series", 31307, 124, 128, 58, 10, kRadio, 0},
};

// --- AC conduction block (captions 31000-31003 per frame and class; the
// note stands first in tab order, so it is never disabled with the values) ---
const DialogControl kAreaEC[] = {
    {"Static", "A permittivity of 0 means no material: the block is left out.", -1, 7, 114, 236, 8,
     0, 0},
    {"Button", "Relative permittivity", 31347, 7, 3, 236, 60, kGroupBox, 0},
    {"Static", "Components:", -1, 14, 17, 48, 8, 0, 0},
    {"Button", "&Cartesian", 1018, 64, 16, 50, 10, kFirstRadio, 0},
    {"Button", "&Polar", 1019, 118, 16, 40, 10, kRadio, 0},
    {"Static", "{ge}{-x}:", 31000, 14, 32, 26, 12, WS_GROUP, 0},
    {"Edit", "", 1022, 42, 30, 70, 13, kEdit | WS_GROUP, 0},
    {"Static", "{ge}{-y}:", 31001, 124, 32, 26, 12, 0, 0},
    {"Edit", "", 1023, 152, 30, 70, 13, kEdit, 0},
    {"Button", "&Anisotropic material", 1028, 14, 47, 96, 10, kCheck, 0},
    {"Button", "&Relative", 1026, 114, 47, 46, 10, kFirstRadio, 0},
    {"Button", "A&bsolute (F/m)", 1027, 162, 47, 76, 10, kRadio, 0},
    {"Button", "Conductivity (S/m)", -1, 7, 70, 236, 36, kGroupBox, 0},
    {"Static", "{gs}{-x}:", 31002, 14, 86, 26, 12, 0, 0},
    {"Edit", "", 1266, 42, 84, 70, 13, kEdit | WS_GROUP, 0},
    {"Static", "{gs}{-y}:", 31003, 124, 86, 26, 12, 0, 0},
    {"Edit", "", 1267, 152, 84, 70, 13, kEdit, 0},
};

// --- Edges: one check box a condition; amplitude and phase rows ---
// clang-format off
#define AC_EDGE_PAGE(FIRST, FIRST_CAPTION, SECOND, SECOND_CAPTION, FLOATING, EVEN, ODD)   \
    {"Static", "Boundary condition:", -1, 7, 6, 236, 8, 0, 0},                           \
    {"Button", FIRST, 1108, 14, 18, 160, 10, kCheck, 0},                                  \
    {"Static", FIRST_CAPTION, 31335, 26, 33, 52, 12, 0, 0},                               \
    {"Edit", "", 1110, 80, 31, 90, 13, kEdit | WS_GROUP, 0},                              \
    {"Static", "{gf}:", -1, 176, 33, 12, 12, 0, 0},                                       \
    {"Edit", "", 1126, 190, 31, 36, 13, kEdit | WS_GROUP, 0},                             \
    {"Static", "°", -1, 229, 33, 12, 8, 0, 0},                                            \
    {"Button", SECOND, 1118, 14, 50, 160, 10, kCheck, 0},                                 \
    {"Static", SECOND_CAPTION, 31338, 26, 65, 52, 12, 0, 0},                              \
    {"Edit", "", 1120, 80, 63, 90, 13, kEdit | WS_GROUP, 0},                              \
    {"Static", "{gf}:", -1, 176, 65, 12, 12, 0, 0},                                       \
    {"Edit", "", 1129, 190, 63, 36, 13, kEdit | WS_GROUP, 0},                             \
    {"Static", "°", -1, 229, 65, 12, 8, 0, 0},                                            \
    {"Button", FLOATING, 1124, 14, 84, 200, 10, kCheck, 0},                               \
    {"Button", EVEN, 1271, 14, 98, 200, 12, kCheck, 0},                                   \
    {"Button", ODD, 1272, 14, 114, 200, 12, kCheck, 0},                                   \
    {"Static", "Amplitudes and phases may be numbers or formulas of x and y.", -1, 7, 134,  \
     236, 8, 0, 0}
// clang-format on

const DialogControl kEdgeHE[] = {
    AC_EDGE_PAGE("Magnetic &potential", "{gF} (Wb):", "&Tangential field",
                 "H{-t} (A/m):", "&Zero flux (superconductor)", "&Even periodicity (A{-1} = A{-2})",
                 "&Odd periodicity (A{-1} = -A{-2})")};
const DialogControl kEdgeEC[] = {AC_EDGE_PAGE(
    "&Voltage", "U (V):", "&Surface current density", "j (A/m{+2}):", "&Floating conductor",
    "&Even periodicity (U{-1} = U{-2})", "&Odd periodicity (U{-1} = -U{-2})")};

// --- Vertices: prescribed value and concentrated source, each an
// amplitude and a phase ---
// clang-format off
#define AC_NODE_PAGE(FIRST, FIRST_CAPTION, FIRST_ID, SECOND, SECOND_CAPTION, SECOND_ID)   \
    {"Static", "Vertex condition:", -1, 7, 6, 236, 8, 0, 0},                             \
    {"Static", "Amplitudes and phases may be numbers or formulas of x and y.", -1, 7, 88,   \
     236, 8, 0, 0},                                                                       \
    {"Button", FIRST, 1108, 14, 18, 160, 10, kCheck, 0},                                  \
    {"Static", FIRST_CAPTION, FIRST_ID, 26, 33, 52, 12, 0, 0},                            \
    {"Edit", "", 1110, 80, 31, 90, 13, kEdit | WS_GROUP, 0},                              \
    {"Static", "{gf}:", -1, 176, 33, 12, 12, 0, 0},                                       \
    {"Edit", "", 1126, 190, 31, 36, 13, kEdit | WS_GROUP, 0},                             \
    {"Static", "°", -1, 229, 33, 12, 8, 0, 0},                                            \
    {"Button", SECOND, 1118, 14, 50, 160, 10, kCheck, 0},                                 \
    {"Static", SECOND_CAPTION, SECOND_ID, 26, 65, 52, 12, 0, 0},                          \
    {"Edit", "", 1090, 80, 63, 90, 13, kEdit | WS_GROUP, 0},                              \
    {"Static", "{gf}:", -1, 176, 65, 12, 12, 0, 0},                                       \
    {"Edit", "", 1105, 190, 63, 36, 13, kEdit | WS_GROUP, 0},                             \
    {"Static", "°", -1, 229, 65, 12, 8, 0, 0}
// clang-format on

const DialogControl kNodeHE[] = {
    AC_NODE_PAGE("Magnetic &potential", "{gF} (Wb):", 31335, "Line &current", "I (A):", 31341)};
// The point current's caption 31345 names its unit per coordinate class.
const DialogControl kNodeEC[] = {
    AC_NODE_PAGE("&Voltage", "U (V):", 31335, "Point &current", "I (A/m):", 31345)};

const DialogTemplate kAcPagesDialogs[] = {
    {1020, "General", kPageWidth, kPageHeight, 0, kAreaHE, std::size(kAreaHE)},
    {1032, "General", kPageWidth, kPageHeight, 0, kEdgeHE, std::size(kEdgeHE)},
    {1033, "General", kPageWidth, kPageHeight, 0, kNodeHE, std::size(kNodeHE)},
    {1267, "General", kPageWidth, kPageHeight, 0, kNodeEC, std::size(kNodeEC)},
    {1268, "General", kPageWidth, kPageHeight, 0, kEdgeEC, std::size(kEdgeEC)},
    {1269, "General", kPageWidth, kPageHeight, 0, kAreaEC, std::size(kAreaEC)},
};

}  // namespace

DialogTable AcPagesDialogs() { return {kAcPagesDialogs, std::size(kAcPagesDialogs)}; }

}  // namespace Lexipack
