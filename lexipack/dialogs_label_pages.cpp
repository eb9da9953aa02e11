// Dialog templates of the label property pages of every problem kind and the formula edit.
//
// The check boxes of the edge and vertex pages stand on the page itself:
// a formatted caption is drawn on the page's background, not a frame's.
//
// Tab order carries meaning on these pages: a check box of a group enables
// the controls after it up to the next button, and a block page enables
// everything after its second value only while the first is not 0.
//
// Every quantity shows its unit beside it: in its caption, right of its
// edit, or in the title of the group that frames it. The permittivity
// group's title (31347) names the unit of the values; the unit of a vertex
// source (31342, 31343) depends on the coordinate class.

#include <iterator>

#include "lexipack/dialog_template.h"
#include "lexipack/label_page_styles.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

using namespace LabelPageStyles;

// --- Electrostatic block ---
const DialogControl kAreaES[] = {
    {"Button", "Relative permittivity", 31347, 7, 7, 236, 90, kGroupBox, 0},
    {"Static", "Components:", -1, 14, 22, 56, 8, 0, 0},
    {"Button", "&Cartesian", 1018, 74, 21, 64, 10, kFirstRadio, 0},
    {"Button", "&Polar", 1019, 146, 21, 64, 10, kRadio, 0},
    {"Static", "{ge}{-x}:", 31000, 14, 40, 24, 12, 0, 0},
    {"Edit", "", 1022, 40, 38, 72, 13, kEdit | WS_GROUP, 0},
    {"Static", "{ge}{-y}:", 31001, 124, 40, 24, 12, 0, 0},
    {"Edit", "", 1023, 150, 38, 72, 13, kEdit, 0},
    {"Button", "&Anisotropic material", 1028, 14, 59, 120, 10, kCheck, 0},
    {"Static", "Values:", -1, 14, 78, 56, 8, 0, 0},
    {"Button", "&Relative", 1026, 74, 77, 64, 10, kFirstRadio, 0},
    {"Button", "A&bsolute (F/m)", 1027, 146, 77, 80, 10, kRadio, 0},
    {"Button", "Volume charge density", -1, 7, 103, 236, 36, kGroupBox, 0},
    {"Static", "{gr} (C/m{+3}):", -1, 14, 119, 52, 12, 0, 0},
    {"Edit", "", 1031, 72, 117, 150, 13, kEdit | WS_GROUP, 0},
};

// --- Current-flow block: conductivities. The note stands first in tab
// order, so it is never disabled with the values. ---
const DialogControl kAreaCF[] = {
    {"Static", "A conductivity of 0 means no material: the block is left out.", -1, 7, 92, 236, 16,
     0, 0},
    {"Button", "Conductivity (S/m)", -1, 7, 7, 236, 76, kGroupBox, 0},
    {"Static", "Components:", -1, 14, 22, 56, 8, 0, 0},
    {"Button", "&Cartesian", 1018, 74, 21, 64, 10, kFirstRadio, 0},
    {"Button", "&Polar", 1019, 146, 21, 64, 10, kRadio, 0},
    {"Static", "{gs}{-x}:", 31005, 14, 40, 24, 12, 0, 0},
    {"Edit", "", 1022, 40, 38, 72, 13, kEdit | WS_GROUP, 0},
    {"Static", "{gs}{-y}:", 31006, 124, 40, 24, 12, 0, 0},
    {"Edit", "", 1023, 150, 38, 72, 13, kEdit, 0},
    {"Button", "&Anisotropic material", 1028, 14, 61, 120, 10, kCheck, 0},
};

// --- Edges: electrostatics and current flow ---
// clang-format off
#define EDGE_PAGE(SECOND)                                                         \
    {"Static", "Boundary condition:", -1, 7, 8, 236, 8, 0, 0},           \
    {"Button", "&Voltage U (V):", 1108, 14, 22, 130, 10, kCheck, 0},              \
    {"Edit", "", 1110, 148, 20, 88, 13, kEdit | WS_GROUP, 0},                     \
    {"Button", SECOND, 1118, 14, 41, 130, 12, kCheck, 0},                         \
    {"Edit", "", 1120, 148, 40, 88, 13, kEdit | WS_GROUP, 0},                     \
    {"Button", "&Floating conductor", 1124, 14, 62, 200, 10, kCheck, 0},          \
    {"Button", "&Even periodicity (U{-1} = U{-2})", 1271, 14, 78, 200, 12, kCheck, 0}, \
    {"Button", "&Odd periodicity (U{-1} = -U{-2})", 1272, 14, 96, 200, 12, kCheck, 0}, \
    {"Static", "A value may be a number or a formula of x, y and t.", -1, 7, 122, 236, 8, 0, 0}
// clang-format on

const DialogControl kEdgeES[] = {EDGE_PAGE("&Surface charge {gs} (C/m{+2}):")};
const DialogControl kEdgeCF[] = {EDGE_PAGE("&Current density j (A/m{+2}):")};

// --- Vertices: electrostatics and current flow ---
// clang-format off
#define NODE_PAGE(SECOND, UNIT, UNIT_ID)                                           \
    {"Static", "Vertex condition:", -1, 7, 8, 236, 8, 0, 0},              \
    {"Static", "A value may be a number or a formula of x, y and t.", -1, 7, 70, 236, 8, 0, 0}, \
    {"Button", "&Voltage U (V):", 1108, 14, 22, 130, 10, kCheck, 0},              \
    {"Edit", "", 1110, 148, 20, 88, 13, kEdit | WS_GROUP, 0},                     \
    {"Button", SECOND, 1118, 14, 42, 130, 10, kCheck, 0},                         \
    {"Edit", "", 1090, 148, 40, 64, 13, kEdit | WS_GROUP, 0},                     \
    {"Static", UNIT, UNIT_ID, 216, 42, 27, 8, 0, 0}
// clang-format on

const DialogControl kNodeES[] = {NODE_PAGE("Point &charge q:", "C/m", 31342)};
const DialogControl kNodeCF[] = {NODE_PAGE("Point &current I:", "A/m", 31343)};

const DialogTemplate kLabelPagesDialogs[] = {
    {1002, "General", kPageWidth, kPageHeight, 0, kAreaCF, std::size(kAreaCF)},
    {1003, "General", kPageWidth, kPageHeight, 0, kAreaES, std::size(kAreaES)},
    {1021, "General", kPageWidth, kPageHeight, 0, kEdgeES, std::size(kEdgeES)},
    {1022, "General", kPageWidth, kPageHeight, 0, kNodeES, std::size(kNodeES)},
    {1023, "General", kPageWidth, kPageHeight, 0, kEdgeCF, std::size(kEdgeCF)},
    {1024, "General", kPageWidth, kPageHeight, 0, kNodeCF, std::size(kNodeCF)},
};

}  // namespace

DialogTable LabelPagesDialogs() { return {kLabelPagesDialogs, std::size(kLabelPagesDialogs)}; }

}  // namespace Lexipack
