/*
 * Holds the texts and dialog forms of the value and variation dialogs as constant tables and finds
 * an entry by its number. A form is an array of controls: a block shared through a macro, followed
 * by the controls that only that form has. A template row ties such an array to a form number,
 * title and size, and the lookup hands out a pointer to that row. The control numbers must agree
 * with the constants the dialogs use, such as 1042, which is kIdPhase in CValueDlg. Nothing here
 * changes at run time, so the two lookups can be called in any order.
 */
#include "labeltool/app/value_dlg_resources.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/resources/dialog_template.h"
#include "platform/win/controls.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_defs.h"

namespace {

using Resources::DialogControl;
using Resources::DialogTemplate;

struct ValueDlgStringRow {
    // Must be unique and ascending over the table, because the lookup is a binary search. A row
    // out of order may not be found, and of two rows with the same number only the first would be
    // returned.
    unsigned id;
    // An & marks the letter that follows as the keyboard mnemonic. The %s places have to be
    // matched by whoever formats the text: one in 161 and 563, two in 7201. A multi-line edit such
    // as control 1065 breaks lines at \r\n by default, so a text meant for one needs the pair and
    // not a bare \n.
    const char* text;
};

// Sorted by id.
constexpr ValueDlgStringRow kValueDlgStrings[] = {
    // The value dialog and the variation dialogs.
    {130, "Please select one or several labels."},
    {133, "Please select some quantity."},
    {134, "Please select some label."},
    {155, "Please select some property."},
    {157, "Property value should be a number."},
    {161, "Please specify the %s."},
    {178, "You can delete compound contours only."},
    {288, "&Angle:"},
    {289, "(deg)"},
    {290, "&Factor:"},
    {293, "Data file is not available"},
    {294, "Data file is empty."},
    {295, "Not a data label."},
    {296, "Tim&e:"},
    {297, "Phas&e:"},
    {298, "Edit Value"},
    {362, "Compound Contours"},
    {383, " for "},
    {384, "time"},
    {386, "phase"},
    {387, " (Max/Min)"},
    {430, "Vertex Labels"},
    {431, "Edge Labels"},
    {432, "Block Labels"},
    {433, "None defined"},
    {454, "General"},
    {455, "Problem Properties"},
    {502, "Opening value dialog..."},
    {512, "maximum deviation"},
    {534, "Geometric variation"},
    {535, "Property variation"},
    {536, "Edit Variation"},
    {537, "Center and Angle Variation"},
    {538, "Center and Factor Variation"},
    {539, "Displacement Variation"},
    {548, "Change property at random amount.\r\nYou should specify the maximum variation."},
    {549,
     "Move in random direction at random distance.\r\nYou should specify the maximum distance."},
    {550,
     "Move in specified direction at random distance. You should specify the maximum displacement. "
     "(Displacement will vary from (-dx, -dy) to (dx, dy))."},
    {551,
     "Rotate around (x0, y0) at random angle.\r\nYou should specify the center and maxiumum "
     "rotation angle."},
    {552,
     "Scale with center (x0, y0) at random factor.\r\nYou should specify the center and maxiumum "
     "scale factor."},
    {563, "Block %s is empty. It is impossible to get values for empty blocks in Tagdrift."},
    {575, "Specify the limits for the property variation."},
    {576, "Block can be moved in any direction.\r\nSpecify the maximum distance."},
    {577, "Specify two maximum displacements (dx1,dy1) and (dx2,dy2)."},
    {578, "Rotation around (x0, y0).\r\nSpecify the center and maxiumum/minimum rotation angles."},
    {579,
     "Scaling with center (x0, y0).\r\nSpecify the center and maxiumum/minimum scale factors."},
    {585, "Geometric variation"},
    {586, "Property variation"},
    {593, "Do not use as a goal"},
    {601, "'Close to' value"},
    {800, "No labels selected"},
    {801, "Select one label, please."},
    {802, "Data file is not available."},
    {803, "Data file is empty."},
    {804, "Library label. Properties cannot be changed."},
    {818, "Please specify the variation."},
    {819, "Variation for property should be positive."},
    {820, "dr should be positive."},
    {821, "dx or dy should be not equal to zero."},
    {822, "Variation for angle should be positive."},
    {823, "Variation for scale should be positive."},
    {824,
     "Please select one label.\n\n(To define contour consisting of several blocks or edges, "
     "you can click 'Add Compound Contour' button)."},
    {825, "Maximum deviation should be non-negative number."},
    {831, "'From' value should be not more then 'to' value."},
    {832, "Some of the offset values should be not zero."},
    {7201, ", %s = %s"},
};

// TVS_SHOWSELALWAYS keeps the selected item marked when the focus moves on; without it the chosen
// label would look unselected while the user works in the quantity tree. TVS_LINESATROOT is needed
// for the top-level items to get expand buttons too.
constexpr std::uint32_t kValueDlgTree =
    WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
// Without ES_AUTOHSCROLL an edit accepts only as much text as fits its width, which matters for
// the narrow fields of 40 to 45 units.
constexpr std::uint32_t kValueDlgEdit = WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER;
// The automatic style makes the box toggle itself on a click, so the dialog only has to read its
// state.
constexpr std::uint32_t kValueDlgCheck = WS_TABSTOP | BS_AUTOCHECKBOX;
// WS_GROUP starts the radio group at 1036. Buttons 1037 and 1038 follow without the flag and so
// belong to the same group, which lets Windows clear the other two when one is chosen. A second
// set of radio buttons would need a WS_GROUP of its own.
constexpr std::uint32_t kVariationDlgFirstRadio = WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON;
// WS_SYSMENU gives the caption its close box, which sends IDCANCEL, the same command as the Close
// button and the Esc key.
constexpr std::uint32_t kValueDlgModal = WS_POPUP | WS_CAPTION | WS_SYSMENU;

// The controls every form shares: the label tree, the three quantity trees
// over each other, the time or phase, the buttons.
#define VALUE_DLG_COMMON                                                                      \
    {"Static", "&Label:", -1, 7, 7, 140, 8, SS_LEFT, 0},                                      \
        {"SysTreeView32", "", 1000, 7, 17, 140, 150, kValueDlgTree, 0},                       \
        {"Static", "&Quantity:", -1, 153, 7, 140, 8, SS_LEFT, 0},                             \
        {"SysTreeView32", "", 1002, 153, 17, 140, 128, kValueDlgTree, 0},                     \
        {"SysTreeView32", "", 1004, 153, 17, 140, 128, kValueDlgTree, 0},                     \
        {"SysTreeView32", "", 1003, 153, 17, 140, 128, kValueDlgTree, 0},                     \
        {"Static", "&Time:", 1064, 153, 151, 30, 8, SS_LEFT, 0},                              \
        {"Edit", "", 1042, 185, 149, 108, 13, kValueDlgEdit, 0},                              \
        {"ComboBox", "", 1066, 185, 149, 108, 80, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN, 0}, \
        {"Button", "Add C&ompound Contour...", 1005, 153, 172, 140,                           \
         14,       WS_TABSTOP | BS_PUSHBUTTON, 0},                                            \
        {"Button", "&Add", 1026, 153, 192, 68, 14, WS_TABSTOP | BS_DEFPUSHBUTTON, 0}, {       \
        "Button", "Close", IDCANCEL, 225, 192, 68, 14, WS_TABSTOP | BS_PUSHBUTTON, 0          \
    }

// The common block supplies 12 controls and this form adds one. The macro ends without a comma, so
// the comma after it is required here and in the other arrays.
const DialogControl kValueDlgSerial[] = {
    VALUE_DLG_COMMON,
    {"Button", "Show &Max / Min", 1028, 7, 174, 120, 10, kValueDlgCheck, 0},
};

// The group box takes the strip below the label tree: the tree ends at 17 + 150 = 167, the box
// runs from 170 to 212, and the form is 218 high. Inside it the edit spans 13 to 83 and the check
// box 88 to 143, short of the box's right edge at 147.
const DialogControl kValueDlgTolerance[] = {
    VALUE_DLG_COMMON,
    {"Button", "Design Limits", -1, 7, 170, 140, 42, BS_GROUPBOX, 0},
    {"Static", "Max.deviation from nominal:", -1, 13, 182, 128, 8, SS_LEFT, 0},
    {"Edit", "", 1027, 13, 193, 70, 13, kValueDlgEdit, 0},
    {"Button", "In &percents", 1025, 88, 195, 55, 10, kValueDlgCheck, 0},
};

// Goal list 1073 is a CBS_DROPDOWNLIST, so a goal can only be picked, while time combo 1066 in the
// common block is a CBS_DROPDOWN and also takes typed text. A combo's height of 80 includes its
// opened list, which is why it may reach past the controls below it and even past the form.
const DialogControl kValueDlgOptimization[] = {
    VALUE_DLG_COMMON,
    {"Button", "Goal Settings", -1, 7, 170, 140, 42, BS_GROUPBOX, 0},
    {"Static", "Goal:", -1, 13, 183, 25, 8, SS_LEFT, 0},
    {"ComboBox", "", 1073, 40, 181, 101, 80, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0},
    {"Edit", "", 1043, 40, 195, 101, 13, kValueDlgEdit, 0},
};
#undef VALUE_DLG_COMMON

// The variation dialogs: the label tree and type on the left; on the right
// either the geometric controls or the property tree and its range, both
// sets in the same place (the dialog shows one).
#define VARIATION_DLG_COMMON(VARIATION, PERCENT, WIDTH, DIRECTION)                               \
    {"Static", "&Labels:", 7000, 7, 7, 150, 8, SS_LEFT, 0},                                      \
        {"SysTreeView32", "", 1000, 7, 17, 150, 148, kValueDlgTree, 0},                          \
        {"Static", "&Type:", -1, 7, 172, 30, 8, SS_LEFT, 0},                                     \
        {"ComboBox", "", 1048, 40, 170, 117, 60, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0}, \
        {"Static", "Description:", -1, 7, 188, 150, 8, SS_LEFT, 0},                              \
        {"Edit", "", 1065, 7, 198, 150, 30, WS_BORDER | ES_MULTILINE | ES_READONLY, 0},          \
        {"Button", "Method", 1035, 165, 7, 158, 26, BS_GROUPBOX, 0},                             \
        {"Button", "&Displacement", 1036, 170, 18, 60, 10, kVariationDlgFirstRadio, 0},          \
        {"Button", "R&otation", 1037, 232, 18, 44, 10, BS_AUTORADIOBUTTON, 0},                   \
        {"Button", "S&caling", 1038, 278, 18, 42, 10, BS_AUTORADIOBUTTON, 0},                    \
        {"Button", DIRECTION, 1009, 165, 38, 150, 10, kValueDlgCheck, 0},                        \
        {"Button", "Displacement Vector Variation", 1051, 165, 52, 158, 80, BS_GROUPBOX, 0},     \
        {"Static", "dx =", 1007, 171, 66, 25, 8, SS_LEFT, 0},                                    \
        {"Edit", "", 1160, 198, 64, 80, 13, kValueDlgEdit, 0},                                   \
        {"Static", "", 1044, 282, 66, 30, 8, SS_LEFT, 0},                                        \
        {"Static", "dy =", 1008, 171, 82, 25, 8, SS_LEFT, 0},                                    \
        {"Edit", "", 1161, 198, 80, 80, 13, kValueDlgEdit, 0},                                   \
        {"Static", "", 1046, 282, 82, 30, 8, SS_LEFT, 0},                                        \
        {"Static", "An&gle:", 1164, 171, 114, 25, 8, SS_LEFT, 0},                                \
        {"Static", "(deg)", 1043, 292, 114, 28, 8, SS_LEFT, 0},                                  \
        {"Static", "Label &Properties:", 1050, 165, 7, 158, 8, SS_LEFT, 0},                      \
        {"SysTreeView32", "", 1049, 165, 17, 158, 96, kValueDlgTree, 0},                         \
        {"Button", "Value Variation", 1052, 165, 118, 158, 72, BS_GROUPBOX, 0},                  \
        {"Static", VARIATION, 1165, 171, 132, 42, 8, SS_LEFT, 0},                                \
        {"Static", "&Nominal:", 1166, 171, 148, 42, 8, SS_LEFT, 0},                              \
        {"Edit", "", 1180, 215, 146, 102, 13, kValueDlgEdit | ES_READONLY, 0},                   \
        {"Button", PERCENT, 1025, 171, 163, WIDTH, 10, kValueDlgCheck, 0},                       \
        {"Button", "&Add", 1003, 199, 214, 60, 14, WS_TABSTOP | BS_DEFPUSHBUTTON, 0}, {          \
        "Button", "Close", IDCANCEL, 263, 214, 60, 14, WS_TABSTOP | BS_PUSHBUTTON, 0             \
    }

// Each quantity has one field here: 1178 on the angle row and 1179 in the value group. They stay
// out of the common block because the other variation form uses the same numbers with different
// positions and widths.
const DialogControl kToleranceDlgForm[] = {
    VARIATION_DLG_COMMON("&Variation:", "Specify variation in &percents", 146,
                         "In random &direction"),
    {"Edit", "", 1178, 198, 112, 80, 13, kValueDlgEdit, 0},
    {"Edit", "", 1179, 215, 130, 102, 13, kValueDlgEdit, 0},
};

// Ranges take two fields, the lower end on the left: 1181 to 1178 on the angle row, 1079 to 1179
// in the value group. So 1178 and 1179 are the upper ends here, but the single values in the
// tolerance form. The dy2 label and edit (1011, 1163) lie on the same spot as the angle label and
// its range (1164, 1181, 1178), so only one of the two sets can be shown at a time.
const DialogControl kVariationDlgForm[] = {
    VARIATION_DLG_COMMON("&From/To:", "In &percents of nominal", 146, "In any &direction"),
    {"Static", "dx2 =", 1010, 171, 98, 25, 8, SS_LEFT, 0},
    {"Edit", "", 1162, 198, 96, 80, 13, kValueDlgEdit, 0},
    {"Static", "dy2 =", 1011, 171, 114, 25, 8, SS_LEFT, 0},
    {"Edit", "", 1163, 198, 112, 80, 13, kValueDlgEdit, 0},
    {"Edit", "", 1181, 198, 112, 40, 13, kValueDlgEdit, 0},
    {"Static", " -", 1083, 240, 114, 8, 8, SS_LEFT, 0},
    {"Edit", "", 1178, 250, 112, 40, 13, kValueDlgEdit, 0},
    {"Edit", "", 1079, 215, 130, 45, 13, kValueDlgEdit, 0},
    {"Static", " --", 1080, 262, 132, 10, 8, SS_LEFT, 0},
    {"Edit", "", 1179, 274, 130, 43, 13, kValueDlgEdit, 0},
    {"Button", "&Relative to nominal", 1081, 171, 175, 146, 10, kValueDlgCheck, 0},
};
#undef VARIATION_DLG_COMMON

// Sizes follow from the controls plus a margin: the value forms' right column ends at 153 + 140 =
// 293, and 7 more give 300; the variation forms end at 165 + 158 = 323, giving 330. A row holds
// only a pointer to its array, so the length goes with it, and std::size keeps it right when
// controls are added.
const DialogTemplate kValueDlgTemplates[] = {
    {168, "Add Values", 300, 218, kValueDlgModal, kValueDlgSerial, std::size(kValueDlgSerial)},
    {169, "Add Values", 300, 218, kValueDlgModal, kValueDlgTolerance,
     std::size(kValueDlgTolerance)},
    {224, "Add Values", 300, 218, kValueDlgModal, kValueDlgOptimization,
     std::size(kValueDlgOptimization)},
    {186, "Add Variations", 330, 234, kValueDlgModal, kToleranceDlgForm,
     std::size(kToleranceDlgForm)},
    {196, "Add Variations", 330, 234, kValueDlgModal, kVariationDlgForm,
     std::size(kVariationDlgForm)},
};

}  // namespace

// An unknown number gives an empty string and not null, so the result can be used as text without
// a null test. The pointer refers to constant data, stays valid for the whole run and must not be
// freed.
const char* TgdValueDialogString(unsigned id) {
    // Finds the first row whose number is not below id. For 134 that is its own row; for 131 it is
    // the row of 133, so a hit still has to be confirmed.
    auto it =
        std::lower_bound(std::begin(kValueDlgStrings), std::end(kValueDlgStrings), id,
                         [](const ValueDlgStringRow& row, unsigned key) { return row.id < key; });
    // The end test must come first: for a number above 7201 the search returns the end, which may
    // not be dereferenced.
    if (it == std::end(kValueDlgStrings) || it->id != id) return "";
    return it->text;
}

// Unlike the text lookup this returns null for an unknown number, so the caller has to test the
// result. The template found is shared constant data, not a copy.
const Resources::DialogTemplate* TgdValueDialogTemplate(unsigned id) {
    // The rows are not in number order (224 stands before 186), so they are scanned one by one; a
    // new form can be added at any place.
    for (const DialogTemplate& form : kValueDlgTemplates) {
        if (form.id == id) return &form;
    }
    return nullptr;
}
