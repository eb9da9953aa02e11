// Dialog templates of the stress-analysis label property pages.
//
// Tab order carries meaning: on the block pages everything after the anchor
// (1051 elasticity, from 1070 loads, from 1074 limits) is enabled only while
// the block has Young's moduli, and on the limits page the shear entries
// follow the anisotropy box, which enables them. On the edge and vertex
// pages each fixed-direction box is followed by its displacement entries,
// and the force and spring entries of a direction are bounded by the
// controls the pages name. Group boxes come before the controls they frame.
//
// Every quantity shows its unit beside it: in its caption, right of its
// edit, above its column or in the title of the group that frames it. A
// vertex's force (31371) and spring stiffness (31372, 31373) are per metre
// of depth in a plane problem and for the whole ring in an axisymmetric one.
// The units of a spring row stand before its last edit in tab order, so
// they are enabled and disabled with their row.

#include <iterator>

#include "lexipack/dialog_template.h"
#include "lexipack/label_page_styles.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

using namespace LabelPageStyles;

// Three columns of caption and edit inside a group box.
constexpr int kCaption1 = 14, kEdit1 = 38;
constexpr int kCaption2 = 90, kEdit2 = 114;
constexpr int kCaption3 = 166, kEdit3 = 190;
constexpr int kCaptionWidth = 22, kEditWidth = 46;

// --- Block: elasticity. The note stands first in tab order, so it is never
// disabled with the values. ---
const DialogControl kElasticity[] = {
    {"Static", "Young's moduli of 0 mean no material: the block is left out.", -1, 7, 138, 236, 8,
     0, 0},
    {"Button", "Young's modulus (N/m\xC2\xB2)", -1, 7, 7, 236, 34, kGroupBox, 0},
    {"Static", "E{-x}:", 31110, kCaption1, 21, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1500, kEdit1, 19, kEditWidth, 13, kEdit | WS_GROUP, 0},
    {"Static", "E{-y}:", 31114, kCaption2, 21, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1501, kEdit2, 19, kEditWidth, 13, kEdit, 0},
    {"Static", "E{-z}:", 31118, kCaption3, 21, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1502, kEdit3, 19, kEditWidth, 13, kEdit, 0},
    {"Button", "Poisson's ratio", 1051, 7, 45, 236, 34, kGroupBox, 0},
    {"Static", "{gn}{-xy}:", 31122, kCaption1, 59, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1505, kEdit1, 57, kEditWidth, 13, kEdit | WS_GROUP, 0},
    {"Static", "{gn}{-yz}:", 31126, kCaption2, 59, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1506, kEdit2, 57, kEditWidth, 13, kEdit, 0},
    {"Static", "{gn}{-zx}:", 31130, kCaption3, 59, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1507, kEdit3, 57, kEditWidth, 13, kEdit, 0},
    {"Button", "Shear modulus (N/m\xC2\xB2)", -1, 7, 83, 236, 34, kGroupBox, 0},
    {"Static", "G{-xy}:", 31134, kCaption1, 97, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1049, kEdit1, 95, kEditWidth, 13, kEdit | WS_GROUP, 0},
    {"Static", "Isotropic: G = E / 2(1 + {gn})", -1, kCaption2, 97, 146, 12, 0, 0},
    {"Button", "&Anisotropic material", 1028, 14, 126, 120, 10, kCheck, 0},
};

// --- Block: allowable stresses ---
const DialogControl kLimits[] = {
    {"Button", "Allowable stresses (N/m\xC2\xB2)", 1074, 7, 7, 236, 118, kGroupBox, 0},
    {"Static", "Tension:", -1, 14, 23, 50, 8, 0, 0},
    {"Static", "{gs}{-x}:", 31140, 66, 21, 24, 12, 0, 0},
    {"Edit", "", 1510, 92, 19, 56, 13, kEdit | WS_GROUP, 0},
    {"Static", "{gs}{-y}:", 31144, 156, 21, 24, 12, 0, 0},
    {"Edit", "", 1511, 180, 19, 56, 13, kEdit, 0},
    {"Static", "Compression:", -1, 14, 43, 50, 8, 0, 0},
    {"Static", "{gs}{-x}:", 31148, 66, 41, 24, 12, 0, 0},
    {"Edit", "", 1512, 92, 39, 56, 13, kEdit | WS_GROUP, 0},
    {"Static", "{gs}{-y}:", 31152, 156, 41, 24, 12, 0, 0},
    {"Edit", "", 1513, 180, 39, 56, 13, kEdit, 0},
    {"Button", "&Anisotropic material", 1028, 14, 62, 120, 10, kCheck, 0},
    {"Static", "Shear:", -1, 14, 81, 50, 8, 0, 0},
    {"Static", "{gt}{-xy} > 0:", 31156, 66, 79, 50, 12, 0, 0},
    {"Edit", "", 1515, 118, 77, 56, 13, kEdit | WS_GROUP, 0},
    {"Static", "{gt}{-xy} < 0:", 31160, 66, 99, 50, 12, 0, 0},
    {"Edit", "", 1514, 118, 97, 56, 13, kEdit, 0},
};

// --- Block: loads ---
const DialogControl kLoads[] = {
    {"Button", "Thermal expansion (1/K)", 1070, 7, 7, 236, 68, kGroupBox, 0},
    {"Static", "{ga}{-x}:", 31170, kCaption1, 21, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1520, kEdit1, 19, kEditWidth, 13, kEdit | WS_GROUP, 0},
    {"Static", "{ga}{-y}:", 31174, kCaption2, 21, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1521, kEdit2, 19, kEditWidth, 13, kEdit, 0},
    {"Static", "{ga}{-z}:", 31178, kCaption3, 21, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1522, kEdit3, 19, kEditWidth, 13, kEdit, 0},
    {"Button", "&Anisotropic expansion", 1028, 14, 38, 120, 10, kCheck, 0},
    {"Static", "Temperature rise {gD}T (K):", -1, 14, 56, 92, 12, 0, 0},
    {"Edit", "", 1042, 108, 54, 128, 13, kEdit | WS_GROUP, 0},
    {"Button", "Body force (N/m\xC2\xB3)", -1, 7, 81, 236, 34, kGroupBox, 0},
    {"Static", "f{-x}:", 31182, kCaption1, 95, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1170, kEdit1, 93, 80, 13, kEdit | WS_GROUP, 0},
    {"Static", "f{-y}:", 31194, 126, 95, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1171, 150, 93, 86, 13, kEdit, 0},
    {"Static", "A value may be a number or a formula of x, y and t.", -1, 7, 124, 236, 8, 0, 0},
};

// --- Edge ---
// clang-format off
#define DISPLACEMENT_ROW(CHECK, CHECK_TEXT, CAPTION, CAPTION_TEXT, A0, AX, XCAPTION, AY, YCAPTION, Y) \
    {"Button", CHECK_TEXT, CHECK, 14, Y + 2, 56, 10, kCheck, 0},                                    \
    {"Static", CAPTION_TEXT, CAPTION, 72, Y + 2, 22, 12, 0, 0},                                     \
    {"Edit", "", A0, 96, Y, 42, 13, kEdit | WS_GROUP, 0},                                           \
    {"Static", "+", -1, 140, Y + 2, 6, 8, 0, 0},                                                    \
    {"Edit", "", AX, 148, Y, 32, 13, kEdit, 0},                                                     \
    {"Static", "{+}x +", XCAPTION, 182, Y + 2, 14, 12, 0, 0},                                        \
    {"Edit", "", AY, 198, Y, 32, 13, kEdit, 0},                                                     \
    {"Static", "{+}y", YCAPTION, 232, Y + 2, 8, 12, 0, 0}
// clang-format on

const DialogControl kEdge[] = {
    {"Static", "Components:", -1, 7, 8, 56, 8, 0, 0},
    {"Button", "&Cartesian", 1018, 74, 7, 64, 10, kFirstRadio, 0},
    {"Button", "&Polar", 1019, 146, 7, 64, 10, kRadio, 0},
    {"Button", "Prescribed displacement", -1, 7, 21, 236, 58, kGroupBox, 0},
    {"Static", "Constant", -1, 96, 32, 32, 8, 0, 0},
    {"Static", "(m)", 799, 128, 32, 20, 8, 0, 0},
    {"Static", "Coefficients", -1, 148, 32, 80, 8, 0, 0},
    DISPLACEMENT_ROW(31350, "&Fixed in {+}x", 31352, "u{-x} =", 1157, 1159, 31186, 1161, 31190, 42),
    DISPLACEMENT_ROW(31351, "F&ixed in {+}y", 31353, "u{-y} =", 1164, 1166, 31198, 1168, 31202, 59),
    {"Static", "Pressure p (N/m\xC2\xB2):", -1, 14, 87, 80, 12, 0, 0},
    {"Edit", "", 1056, 96, 85, 140, 13, kEdit | WS_GROUP, 0},
    {"Button", "Surface force (N/m\xC2\xB2)", 1153, 7, 102, 236, 32, kGroupBox, 0},
    {"Static", "f{-x}:", 31182, kCaption1, 116, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1170, kEdit1, 114, 80, 13, kEdit | WS_GROUP, 0},
    {"Static", "f{-y}:", 31194, 126, 116, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1171, 150, 114, 86, 13, kEdit, 0},
    {"Static", "A value may be a number or a formula of x, y and t.", -1, 7, 138, 236, 8, 0, 0},
};

// --- Vertex ---
const DialogControl kVertex[] = {
    {"Static", "Components:", -1, 7, 8, 56, 8, 0, 0},
    {"Button", "&Cartesian", 1018, 74, 7, 64, 10, kFirstRadio, 0},
    {"Button", "&Polar", 1019, 146, 7, 64, 10, kRadio, 0},
    {"Button", "Prescribed displacement", -1, 7, 21, 236, 40, kGroupBox, 0},
    {"Button", "&Fixed in {+}x", 31350, 14, 34, 56, 10, kCheck, 0},
    {"Static", "u{-x} =", 31352, 72, 34, 22, 12, 0, 0},
    {"Edit", "", 1176, 96, 32, 56, 13, kEdit | WS_GROUP, 0},
    {"Button", "F&ixed in {+}y", 31351, 14, 48, 56, 10, kCheck, 0},
    {"Static", "u{-y} =", 31353, 72, 48, 22, 12, 0, 0},
    {"Edit", "", 1177, 96, 46, 56, 13, kEdit | WS_GROUP, 0},
    {"Static", "(m)", 1065, 156, 41, 30, 8, 0, 0},
    {"Button", "Concentrated force", 31371, 7, 65, 236, 32, kGroupBox, 0},
    {"Static", "F{-x}:", 31365, kCaption1, 79, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1170, kEdit1, 77, 80, 13, kEdit | WS_GROUP, 0},
    {"Static", "F{-y}:", 31366, 126, 79, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1171, 150, 77, 86, 13, kEdit, 0},
    {"Button", "Springs: stiffness k, spring displacement d", 1034, 7, 101, 236, 42, kGroupBox, 0},
    {"Static", "k{-x}:", 31367, kCaption1, 114, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1022, kEdit1, 112, 50, 13, kEdit | WS_GROUP, 0},
    {"Static", "(N/m{+2})", 31372, 90, 114, 30, 12, 0, 0},
    {"Static", "d{-x}:", 31369, 122, 114, kCaptionWidth, 12, 0, 0},
    {"Static", "(m)", 1067, 200, 114, 36, 8, 0, 0},
    {"Edit", "", 1159, 146, 112, 50, 13, kEdit, 0},
    {"Static", "k{-y}:", 31368, kCaption1, 128, kCaptionWidth, 12, 0, 0},
    {"Edit", "", 1023, kEdit1, 126, 50, 13, kEdit, 0},
    {"Static", "(N/m{+2})", 31373, 90, 128, 30, 12, 0, 0},
    {"Static", "d{-y}:", 31370, 122, 128, kCaptionWidth, 12, 0, 0},
    {"Static", "(m)", 1068, 200, 128, 36, 8, 0, 0},
    {"Edit", "", 1166, 146, 126, 50, 13, kEdit, 0},
};

const DialogTemplate kStressPagesDialogs[] = {
    {1008, "Elasticity", kPageWidth, kPageHeight, 0, kElasticity, std::size(kElasticity)},
    {1009, "Limits", kPageWidth, kPageHeight, 0, kLimits, std::size(kLimits)},
    {1010, "Loads", kPageWidth, kPageHeight, 0, kLoads, std::size(kLoads)},
    {1030, "General", kPageWidth, kPageHeight, 0, kEdge, std::size(kEdge)},
    {1031, "General", kPageWidth, kPageHeight, 0, kVertex, std::size(kVertex)},
};

}  // namespace

DialogTable StressPagesDialogs() { return {kStressPagesDialogs, std::size(kStressPagesDialogs)}; }

}  // namespace Lexipack
