// Dialog templates of the add-in manager: the manager (1262), the command
// dialog (1263), the classes dialog (1264) and the two pages of an
// add-in's properties (1265 description, 1266 general).

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// Report lists (the list view's own style bits): one row selected at a time,
// the selection kept visible while another control has the focus.
constexpr std::uint32_t kAddinReportList =
    WS_TABSTOP | WS_BORDER | WS_GROUP | 0x0001 /* report */ | 0x0004 /* single selection */ |
    0x0008 /* show selection always */ | 0x8000 /* no sort header */;
// The user can only pick from the list, not type. The height given for such a combo box includes
// its opened list, which is why the rows say 60 to 140 and still fit between their neighbours.
constexpr std::uint32_t kAddinDropList = WS_TABSTOP | WS_VSCROLL | WS_GROUP | CBS_DROPDOWNLIST;

// The label stands just before the list so that its Alt key moves the focus there. Ids are local
// to a dialog: 1002 is Properties here but Browse in kAddinGeneral.
const DialogControl kAddinManager[] = {
    {"Static", "&Add-ins:", -1, 7, 7, 180, 8, 0, 0},
    {"SysListView32", "", 1003, 7, 18, 180, 104, kAddinReportList, 0},
    {"Static", "", 1120, 7, 128, 180, 44, WS_BORDER, 0},
    {"Button", "OK", IDOK, 195, 7, 58, 14, kDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 195, 24, 58, 14, kPush, 0},
    {"Button", "A&dd...", 1047, 195, 48, 58, 14, kPush, 0},
    {"Button", "&Properties...", 1002, 195, 65, 58, 14, kPush, 0},
    {"Button", "&Remove", 4, 195, 82, 58, 14, kPush, 0},
};

// The combo boxes 1013 and 1019 have no label; the check box before each one serves as its
// caption. Fields end at 74 + 170 = 244, which leaves a margin of 7 in the width of 251.
const DialogControl kAddinCommand[] = {
    {"Static", "&Menu text:", -1, 7, 9, 64, 8, 0, 0},
    {"Edit", "", 1009, 74, 7, 170, 13, kEdit | WS_GROUP, 0},
    {"Static", "&In menu:", -1, 7, 27, 64, 8, 0, 0},
    {"ComboBox", "", 1010, 74, 25, 90, 120, kAddinDropList, 0},
    {"Static", "&Status line:", -1, 7, 45, 64, 8, 0, 0},
    {"Edit", "", 1001, 74, 43, 170, 13, kEdit | WS_GROUP, 0},
    {"Static", "&Offered in:", -1, 7, 63, 64, 8, 0, 0},
    {"ComboBox", "", 1006, 74, 61, 170, 80, kAddinDropList, 0},
    {"Button", "Show in &context menus", 1012, 7, 82, 120, 10, kCheck | WS_GROUP, 0},
    {"ComboBox", "", 1013, 130, 80, 114, 60, kAddinDropList, 0},
    {"Button", "Show in &tool bar with picture", 1014, 7, 100, 120, 10, kCheck | WS_GROUP, 0},
    {"ComboBox", "", 1019, 130, 98, 50, 140, kAddinDropList, 0},
    {"Static", "S&hortcut:", -1, 7, 120, 64, 8, 0, 0},
    {"msctls_hotkey32", "", 1016, 74, 118, 106, 13, WS_TABSTOP | WS_BORDER | WS_GROUP, 0},
    {"Button", "OK", IDOK, 132, 142, 54, 14, kDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 190, 142, 54, 14, kPush, 0},
};

// The list style has no LBS_SORT, so the classes keep the order in which they are added.
const DialogControl kAddinClasses[] = {
    {"Static", "&Programmable classes:", -1, 7, 7, 160, 8, 0, 0},
    {"ListBox", "", 1037, 7, 18, 160, 118,
     WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_GROUP | LBS_NOTIFY, 0},
    {"Button", "OK", IDOK, 174, 18, 50, 14, kDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 174, 35, 50, 14, kPush, 0},
};

// The description edit does not use kEdit, because ES_AUTOHSCROLL would stop long lines from
// wrapping. Without ES_WANTRETURN, Enter goes to the default button instead of starting a new
// line.
const DialogControl kAddinDescription[] = {
    {"Static", "&Name:", -1, 7, 9, 50, 8, 0, 0},
    {"Edit", "", 1107, 60, 7, 180, 13, kEdit | WS_GROUP, 0},
    {"Static", "&Description:", -1, 7, 27, 50, 8, 0, 0},
    {"Edit", "", 1039, 7, 38, 233, 100,
     WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_GROUP | ES_MULTILINE, 0},
};

// The radio group starts at 1033 and runs until the next WS_GROUP, on the edit 1003, so a control
// put between them must not carry that style.
const DialogControl kAddinGeneral[] = {
    {"Button", "Kind", -1, 7, 4, 233, 26, kGroupBox, 0},
    {"Button", "&Automation class", 1033, 14, 15, 100, 10, kFirstRadio, 0},
    {"Button", "&Program", 1034, 120, 15, 100, 10, kRadio, 0},
    {"Static", "", 1271, 7, 36, 233, 8, 0, 0},
    {"Edit", "", 1003, 7, 47, 175, 13, kEdit | WS_GROUP, 0},
    {"Button", "&Browse...", 1002, 186, 46, 54, 14, kPush | WS_GROUP, 0},
    {"Static", "Co&mmands:", -1, 7, 66, 100, 8, 0, 0},
    {"SysListView32", "", 1035, 7, 77, 175, 64, kAddinReportList, 0},
    {"Button", "A&dd...", 1047, 186, 77, 54, 14, kPush | WS_GROUP, 0},
    {"Button", "&Edit...", 1036, 186, 94, 54, 14, kPush, 0},
    {"Button", "De&lete", 4, 186, 111, 54, 14, kPush, 0},
};

// The pages 1265 and 1266 share the size 247 x 146, as they belong to one property sheet; change
// both together.
const DialogTemplate kAddinDialogs[] = {
    {1262, "Add-in Manager", 260, 178, 0, kAddinManager, std::size(kAddinManager)},
    {1263, "Add-in Command", 251, 163, 0, kAddinCommand, std::size(kAddinCommand)},
    {1264, "Add-in Classes", 231, 143, 0, kAddinClasses, std::size(kAddinClasses)},
    {1265, "Description", 247, 146, 0, kAddinDescription, std::size(kAddinDescription)},
    {1266, "General", 247, 146, 0, kAddinGeneral, std::size(kAddinGeneral)},
};

}  // namespace

// Returns a view of static data, which the caller does not own.
DialogTable AddinDialogs() { return {kAddinDialogs, std::size(kAddinDialogs)}; }

}  // namespace Lexipack
