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

constexpr std::uint32_t kFirstCheck = BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP;
constexpr std::uint32_t kPlainGroupBox = BS_GROUPBOX;
constexpr std::uint32_t kFirstList =
    WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | WS_GROUP;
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

const DialogControl kSettingsElectric[] = {PICTURE_SETTINGS_CONTROLS(
    "&Potential", "&Field strength E", "Field &gradient", "Flux &density D", "Mat&erial",
    "Field st&rength E", "Flux dens&ity D")};
const DialogControl kSettingsMagnetic[] = {PICTURE_SETTINGS_CONTROLS(
    "&Potential", "&Flux density B", "Field &strength H", "Mat&erial", "C&urrents",
    "Flux dens&ity B", "Field st&rength H")};
const DialogControl kSettingsHarmonic[] = {PICTURE_SETTINGS_CONTROLS(
    "&Potential", "&Flux density B", "Field &strength H", "Mat&erial", "C&urrent densities",
    "Flux dens&ity B", "Field st&rength H")};
const DialogControl kSettingsThermal[] = {PICTURE_SETTINGS_CONTROLS(
    "&Temperature", "&Gradient", "&Heat flux density", "Mat&erial", "&Other",
    "G&radient", "Heat fl&ux density")};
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
// clang-format on

constexpr int kSettingsWidth = 288;
constexpr int kSettingsHeight = 194;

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
};

}  // namespace

DialogTable PictureDialogsDialogs() {
    return {kPictureDialogsDialogs, std::size(kPictureDialogsDialogs)};
}

}  // namespace Lexipack
