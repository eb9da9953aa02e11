// Dialog templates of the picture dialogs: the field picture settings (one
// template per field kind; they differ in the captions of the quantity
// groups and of the two vectors) and the contour by coordinates.
//
// The settings dialog's layer check boxes each head a run of controls that
// follows them in the table (isolines 1094 to 1096, vectors 1098 to 1100,
// colour map 1105 to 35004): the dialog enables a run with its check box,
// so the order of the controls matters. The unit of the grid step (1118)
// stands after 1100 and stays enabled.

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// WS_GROUP makes the check box the start of a new group, which closes the group before it. The
// stress settings put 1136 and 1137 next to each other with this style, so each is a group of its
// own: Tab moves between them, the arrow keys do not. BS_AUTOCHECKBOX lets the box switch its own
// mark on a click, so the dialog has only to read the state and enable or disable the run behind
// it.
constexpr std::uint32_t kFirstCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP;
// A frame without WS_GROUP, so it stays in the group of whatever precedes it. That does no harm
// here because the check box that follows each frame carries WS_GROUP itself. Most frames have an
// empty caption, as the check box inside serves as the title.
constexpr std::uint32_t kPlainGroupBox = BS_GROUPBOX;
// LBS_OWNERDRAWVARIABLE makes the dialog answer WM_MEASUREITEM for each item's height and
// WM_DRAWITEM for its picture. Without LBS_HASSTRINGS the list keeps just the item data, so its
// texts cannot be read back from it. WS_GROUP ends the radio group of the quantities that stands
// before the list (35000 to 35007, or 35020 to 35025); without it the arrow keys would run on from
// the last radio button into the list.
constexpr std::uint32_t kFirstList =
    WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | WS_GROUP;
// CBS_DROPDOWN keeps an edit field above the list, so the arc angle (1135) can be typed as well as
// picked, and its reader must expect free text. As CBS_AUTOHSCROLL is not set, the text can be no
// longer than fits the field. The height of 60 given in the table includes the dropped list.
constexpr std::uint32_t kFirstCombo = WS_TABSTOP | CBS_DROPDOWN | WS_VSCROLL | WS_GROUP;

// clang-format off
// g0-g4: captions of the quantity groups; v0, v1: captions of the vectors.
#define PICTURE_SETTINGS_CONTROLS(g0, g1, g2, g3, g4, v0, v1)                         \
    {"Button", "", -1, 4, 2, 132, 38, kPlainGroupBox, 0},                                  \
    {"Button", "&Isolines", 1094, 10, 10, 110, 10, kFirstCheck, 0},                        \
    {"Static", "S&tep:", -1, 20, 25, 38, 8, WS_GROUP, 0},                             \
    {"Edit", "", 1095, 60, 23, 44, 13, kEdit, 0},                                     \
    {"Static", "", 1096, 106, 25, 28, 8, 0, 0},                                       \
    {"Button", "", -1, 4, 42, 132, 80, kPlainGroupBox, 0},                                 \
    {"Button", "&Vectors", 1098, 10, 50, 110, 10, kFirstCheck, 0},                         \
    {"Button", v0, 1102, 20, 63, 110, 10, kFirstRadio, 0},                            \
    {"Button", v1, 1103, 20, 75, 110, 10, kRadio, 0},                                 \
    {"Static", "Sc&ale:", -1, 20, 91, 38, 8, WS_GROUP, 0},                            \
    {"Edit", "", 1099, 60, 89, 44, 13, kEdit, 0},                                     \
    {"Static", "&Grid step:", -1, 20, 106, 38, 8, 0, 0},                              \
    {"Edit", "", 1100, 60, 104, 44, 13, kEdit, 0},                                    \
    {"Static", "", 1118, 106, 106, 28, 8, 0, 0},                                      \
    {"Button", "", -1, 4, 124, 132, 20, kPlainGroupBox, 0},                                \
    {"Button", "&Mesh", 1108, 10, 130, 110, 10, kFirstCheck, 0},                           \
    {"Button", "", -1, 140, 2, 144, 170, kPlainGroupBox, 0},                               \
    {"Button", "&Colour map", 1105, 146, 10, 120, 10, kFirstCheck, 0},                     \
    {"Button", g0, 35000, 156, 23, 124, 10, kFirstRadio, 0},                          \
    {"Button", g1, 35001, 156, 34, 124, 10, kRadio, 0},                               \
    {"Button", g2, 35002, 156, 45, 124, 10, kRadio, 0},                               \
    {"Button", g3, 35003, 156, 56, 124, 10, kRadio, 0},                               \
    {"Button", g4, 35007, 156, 67, 124, 10, kRadio, 0},                               \
    {"ListBox", "", 1043, 156, 80, 124, 44, kFirstList, 0},                                \
    {"Static", "&Levels:", -1, 156, 130, 34, 8, WS_GROUP, 0},                         \
    {"Edit", "", 1116, 192, 128, 44, 13, kEdit, 0},                                   \
    {"Static", "Mi&n:", -1, 156, 146, 34, 8, 0, 0},                                   \
    {"Edit", "", 1111, 192, 144, 56, 13, kEdit, 0},                                   \
    {"Static", "", 35005, 250, 146, 32, 8, 0, 0},                                     \
    {"Static", "Ma&x:", -1, 156, 161, 34, 8, 0, 0},                                   \
    {"Edit", "", 1109, 192, 159, 56, 13, kEdit, 0},                                   \
    {"Static", "", 35004, 250, 161, 32, 8, 0, 0},                                     \
    {"Button", "&Defaults", 1110, 4, 176, 60, 14, kTab | BS_PUSHBUTTON | WS_GROUP, 0},\
    {"Button", "OK", IDOK, 164, 176, 56, 14, kTab | BS_DEFPUSHBUTTON, 0},             \
    {"Button", "Cancel", IDCANCEL, 228, 176, 56, 14, kTab | BS_PUSHBUTTON, 0}

// The five group captions go to 35000, 35001, 35002, 35003 and 35007 in that order. The fifth id
// is not 35004, since 35004 and 35005 are taken by the texts beside the maximum and the minimum;
// an index computed as id minus 35000 would therefore give 7 for the material, not 4. The vectors
// E and D repeat the second and the fourth group here, while in the other four tables they repeat
// the second and the third.
const DialogControl kSettingsElectric[] = {PICTURE_SETTINGS_CONTROLS(
    "&Potential", "&Field strength E", "Field &gradient", "Flux &density D", "Mat&erial",
    "Field st&rength E", "Flux dens&ity D")};
// The material stands fourth, at 35003, and the currents take 35007, which is the material's id in
// the electric table. What a radio id means thus depends on the template it was read from.
const DialogControl kSettingsMagnetic[] = {PICTURE_SETTINGS_CONTROLS(
    "&Potential", "&Flux density B", "Field &strength H", "Mat&erial", "C&urrents",
    "Flux dens&ity B", "Field st&rength H")};
// Same ids and captions as the magnetic table except for the fifth group, 35007. A change to a
// shared caption there has to be repeated here, as each table holds its own expansion of the
// macro.
const DialogControl kSettingsHarmonic[] = {PICTURE_SETTINGS_CONTROLS(
    "&Potential", "&Flux density B", "Field &strength H", "Mat&erial", "C&urrent densities",
    "Flux dens&ity B", "Field st&rength H")};
// Gradient and heat flux density occur twice, as colour map quantities (35001, 35002) and as
// vectors (1102, 1103). The ampersand stands before another letter in the second place, so that
// each of the two has its own access key: G and R, H and U.
const DialogControl kSettingsThermal[] = {PICTURE_SETTINGS_CONTROLS(
    "&Temperature", "&Gradient", "&Heat flux density", "Mat&erial", "&Other",
    "G&radient", "Heat fl&ux density")};
// Follows the thermal table in its last two groups, material at 35003 and other at 35007. The
// vectors 1102 and 1103 show E and J, the quantities of 35001 and 35002.
const DialogControl kSettingsCurrent[] = {PICTURE_SETTINGS_CONTROLS(
    "&Voltage", "&Field strength E", "C&urrent density J", "Mat&erial", "&Other",
    "Field st&rength E", "Current dens&ity J")};
#undef PICTURE_SETTINGS_CONTROLS

// --- Contour by coordinates: each OK adds a point to the contour ---
const DialogControl kLines[] = {
    {"Static", "Type the next point of the contour:", -1, 7, 7, 190, 8, 0, 0},
    {"Static", "&@x:", 35040, 7, 24, 30, 10, 0, 0},
    {"Edit", "", 1176, 40, 22, 80, 13, kEdit, 0},
    {"Static", "", 1048, 124, 24, 70, 8, 0, 0},
    {"Static", "&@y:", 35041, 7, 40, 30, 10, 0, 0},
    {"Edit", "", 1177, 40, 38, 80, 13, kEdit, 0},
    {"Static", "", 1045, 124, 40, 70, 8, 0, 0},
    {"Static", "A&rc angle:", -1, 7, 57, 40, 8, 0, 0},
    {"ComboBox", "", 1135, 50, 55, 70, 60, kFirstCombo, 0},
    {"Button", "&Add", IDOK, 7, 78, 56, 14, kTab | BS_DEFPUSHBUTTON | WS_GROUP, 0},
    {"Button", "&Undo", 4, 69, 78, 56, 14, kTab | BS_PUSHBUTTON, 0},
    {"Button", "Re&verse", 1137, 131, 78, 56, 14, kTab | BS_PUSHBUTTON, 0},
    {"Button", "Close", IDCANCEL, 193, 78, 56, 14, kTab | BS_PUSHBUTTON, 0},
};
// --- Picture settings of stress results (template 1042). Each layer check
// box heads the run of controls it enables, in table order: after the
// deformed edges (1137) up to the deformation scale (1146), after the
// vectors (1098) up to their scale (1099), after the crosses (1106) up to
// their scale (1112), after the colour map (1105) up to the maximum's unit
// (35027), after the mesh (1108) up to the grid step's unit (1118).
const DialogControl kSettingsStress[] = {
    {"Button", "Deformed shape", -1, 4, 2, 148, 50, kPlainGroupBox, 0},
    {"Button", "Deformed &grid", 1136, 10, 12, 130, 10, kFirstCheck, 0},
    {"Button", "Deformed &edges", 1137, 10, 24, 130, 10, kFirstCheck, 0},
    {"Static", "Sc&ale:", -1, 20, 38, 38, 8, WS_GROUP, 0},
    {"Edit", "", 1146, 62, 36, 56, 13, kEdit, 0},
    {"Button", "", -1, 4, 54, 148, 34, kPlainGroupBox, 0},
    {"Button", "&Displacement vectors", 1098, 10, 60, 130, 10, kFirstCheck, 0},
    {"Static", "Scale:", -1, 20, 74, 38, 8, WS_GROUP, 0},
    {"Edit", "", 1099, 62, 72, 56, 13, kEdit, 0},
    {"Button", "", -1, 4, 90, 148, 48, kPlainGroupBox, 0},
    {"Button", "&Principal crosses", 1106, 10, 96, 130, 10, kFirstCheck, 0},
    {"Button", "S&tresses", 1138, 20, 108, 56, 10, kFirstRadio, 0},
    {"Button", "St&rains", 1139, 80, 108, 56, 10, kRadio, 0},
    {"Static", "Scale:", -1, 20, 123, 38, 8, WS_GROUP, 0},
    {"Edit", "", 1112, 62, 121, 56, 13, kEdit, 0},
    {"Button", "", -1, 4, 140, 148, 36, kPlainGroupBox, 0},
    {"Button", "&Mesh", 1108, 10, 146, 130, 10, kFirstCheck, 0},
    {"Static", "Gr&id step:", -1, 20, 161, 40, 8, WS_GROUP, 0},
    {"Edit", "", 1100, 62, 159, 56, 13, kEdit, 0},
    {"Static", "", 1118, 120, 161, 30, 8, 0, 0},
    {"Button", "", -1, 156, 2, 144, 174, kPlainGroupBox, 0},
    {"Button", "&Colour map", 1105, 162, 10, 120, 10, kFirstCheck, 0},
    {"Button", "Displacement", 35020, 172, 22, 120, 10, kFirstRadio, 0},
    {"Button", "Strain", 35021, 172, 32, 120, 10, kRadio, 0},
    {"Button", "Stress", 35022, 172, 42, 120, 10, kRadio, 0},
    {"Button", "Equivalent stress", 35023, 172, 52, 120, 10, kRadio, 0},
    {"Button", "Tsai-Hill criterion", 35024, 172, 62, 120, 10, kRadio, 0},
    {"Button", "Temperature difference", 35025, 172, 72, 120, 10, kRadio, 0},
    {"ListBox", "", 1043, 172, 84, 122, 44, kFirstList, 0},
    {"Static", "&Levels:", -1, 172, 133, 34, 8, WS_GROUP, 0},
    {"Edit", "", 1116, 208, 131, 44, 13, kEdit, 0},
    {"Static", "Mi&n:", -1, 172, 148, 34, 8, 0, 0},
    {"Edit", "", 1111, 208, 146, 56, 13, kEdit, 0},
    {"Static", "", 35028, 266, 148, 32, 8, 0, 0},
    {"Static", "Ma&x:", -1, 172, 163, 34, 8, 0, 0},
    {"Edit", "", 1109, 208, 161, 56, 13, kEdit, 0},
    {"Static", "", 35027, 266, 163, 32, 8, 0, 0},
    {"Button", "&Defaults", 1110, 4, 182, 60, 14, kTab | BS_PUSHBUTTON | WS_GROUP, 0},
    {"Button", "OK", IDOK, 180, 182, 56, 14, kTab | BS_DEFPUSHBUTTON, 0},
    {"Button", "Cancel", IDCANCEL, 244, 182, 56, 14, kTab | BS_PUSHBUTTON, 0},
};
// clang-format on

constexpr int kSettingsWidth = 288;
// Leaves a margin of 4 dialog units: the bottom buttons end at 176 + 14 = 190, and Cancel ends at
// 228 + 56 = 284 of the width of 288. Controls added to the macro below or beside these need both
// sizes raised, for all five templates at once. The stress settings are larger and give their size
// in their own entry.
constexpr int kSettingsHeight = 194;

// All the settings templates bear the same title, so just the id in front tells them apart. The
// ids are not in ascending order (1234 stands before 1038), so a search has to compare them one by
// one. std::size takes each count from its array, so a control added to a table is counted without
// a change here. WS_VISIBLE shows these dialogs as soon as they are created.
const DialogTemplate kPictureDialogsDialogs[] = {
    {1040, "Picture Settings", kSettingsWidth, kSettingsHeight, WS_VISIBLE, kSettingsElectric,
     std::size(kSettingsElectric)},
    {1036, "Picture Settings", kSettingsWidth, kSettingsHeight, WS_VISIBLE, kSettingsMagnetic,
     std::size(kSettingsMagnetic)},
    {1234, "Picture Settings", kSettingsWidth, kSettingsHeight, WS_VISIBLE, kSettingsHarmonic,
     std::size(kSettingsHarmonic)},
    {1038, "Picture Settings", kSettingsWidth, kSettingsHeight, WS_VISIBLE, kSettingsThermal,
     std::size(kSettingsThermal)},
    {1039, "Picture Settings", kSettingsWidth, kSettingsHeight, WS_VISIBLE, kSettingsCurrent,
     std::size(kSettingsCurrent)},
    {1067, "Contour by Coordinates", 256, 98, WS_VISIBLE, kLines, std::size(kLines)},
    // The picture settings of stress results.
    {1042, "Picture Settings", 304, 200, WS_VISIBLE, kSettingsStress, std::size(kSettingsStress)},
};

}  // namespace

// Hands out a pointer into the constant table above, which lives as long as the program; the
// caller has nothing to free, and nothing is built on the call.
DialogTable PictureDialogsDialogs() {
    // The count comes from the array itself, at present 7: five field kinds, the contour and the
    // stress settings. A new template needs only an entry in the table.
    return {kPictureDialogsDialogs, std::size(kPictureDialogsDialogs)};
}

}  // namespace Lexipack
