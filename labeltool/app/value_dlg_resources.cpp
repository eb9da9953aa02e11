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
    unsigned id;
    const char* text;
};

// Sorted by id.
constexpr ValueDlgStringRow kValueDlgStrings[] = {
    {133, "Please select some quantity."},
    {134, "Please select some label."},
    {161, "Please specify the %s."},
    {178, "You can delete compound contours only."},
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
    {502, "Opening value dialog..."},
    {512, "maximum deviation"},
    {563, "Block %s is empty. It is impossible to get values for empty blocks in Tagdrift."},
    {593, "Do not use as a goal"},
    {601, "'Close to' value"},
    {824,
     "Please select one label.\n\n(To define contour consisting of several blocks or edges, "
     "you can click 'Add Compound Contour' button)."},
    {825, "Maximum deviation should be non-negative number."},
    {7200, "The compound-contour dialog"},
    {7201, ", %s = %s"},
};

constexpr std::uint32_t kValueDlgTree =
    WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
constexpr std::uint32_t kValueDlgEdit = WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER;
constexpr std::uint32_t kValueDlgCheck = WS_TABSTOP | BS_AUTOCHECKBOX;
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

const DialogControl kValueDlgSerial[] = {
    VALUE_DLG_COMMON,
    {"Button", "Show &Max / Min", 1028, 7, 174, 120, 10, kValueDlgCheck, 0},
};

const DialogControl kValueDlgTolerance[] = {
    VALUE_DLG_COMMON,
    {"Button", "Design Limits", -1, 7, 170, 140, 42, BS_GROUPBOX, 0},
    {"Static", "Max.deviation from nominal:", -1, 13, 182, 128, 8, SS_LEFT, 0},
    {"Edit", "", 1027, 13, 193, 70, 13, kValueDlgEdit, 0},
    {"Button", "In &percents", 1025, 88, 195, 55, 10, kValueDlgCheck, 0},
};

const DialogControl kValueDlgOptimization[] = {
    VALUE_DLG_COMMON,
    {"Button", "Goal Settings", -1, 7, 170, 140, 42, BS_GROUPBOX, 0},
    {"Static", "Goal:", -1, 13, 183, 25, 8, SS_LEFT, 0},
    {"ComboBox", "", 1073, 40, 181, 101, 80, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0},
    {"Edit", "", 1043, 40, 195, 101, 13, kValueDlgEdit, 0},
};
#undef VALUE_DLG_COMMON

const DialogTemplate kValueDlgTemplates[] = {
    {168, "Add Values", 300, 218, kValueDlgModal, kValueDlgSerial, std::size(kValueDlgSerial)},
    {169, "Add Values", 300, 218, kValueDlgModal, kValueDlgTolerance,
     std::size(kValueDlgTolerance)},
    {224, "Add Values", 300, 218, kValueDlgModal, kValueDlgOptimization,
     std::size(kValueDlgOptimization)},
};

}  // namespace

const char* TgdValueDialogString(unsigned id) {
    auto it =
        std::lower_bound(std::begin(kValueDlgStrings), std::end(kValueDlgStrings), id,
                         [](const ValueDlgStringRow& row, unsigned key) { return row.id < key; });
    if (it == std::end(kValueDlgStrings) || it->id != id) return "";
    return it->text;
}

const Resources::DialogTemplate* TgdValueDialogTemplate(unsigned id) {
    for (const DialogTemplate& form : kValueDlgTemplates) {
        if (form.id == id) return &form;
    }
    return nullptr;
}
