// Dialog templates of the contour table (columns 1063, rows 1064, inserted
// row 1066), the XY plot settings (1053-1058, one per problem type; they
// differ in their captions only) and the pages of the grid export wizard
// (welcome 1136, quantities 1081, file 1080, mesh 1271).
//
// Radio groups run from the first button (WS_GROUP) over the buttons that
// follow it. The captions 1190-1193 of the grid page hold axis placeholders
// the page replaces.

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// Style of the self-drawn "CvWnd" check lists 1043 in kColumns and kExportQuantities. WS_GROUP
// closes the group before it, which matters on the quantities page, where the radio pair 1162 and
// 1164 would otherwise run on into the list.
constexpr std::uint32_t kCheckList = WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_GROUP;
// Style of the two lists 1121 and 1122 of the plot settings. With LBS_OWNERDRAWVARIABLE the parent
// is asked for the height of each item and has to paint it, and LBS_NOTIFY reports selection
// changes and double clicks to it. As LBS_HASSTRINGS is not among the flags, such a list box keeps
// a value per item rather than its text.
constexpr std::uint32_t kFmtList =
    WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | WS_GROUP;
// CBS_DROPDOWNLIST lets the user pick an entry but not type one. The height given for such a combo
// box covers its opened list: 1153 at y 82 with height 60 reaches 142, past the Titles box at 100,
// yet closed it takes up a single line.
constexpr std::uint32_t kDropList = WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL | WS_GROUP;

// clang-format off
const DialogControl kColumns[] = {
    {"Static", "&Columns shown:", -1, 7, 7, 130, 8, 0, 0},
    {"CvWnd", "", 1043, 7, 18, 150, 130, kCheckList, 0},
    {"Button", "Check &All", 1135, 7, 152, 72, 14, kPush, 0},
    {"Button", "Check &None", 1136, 85, 152, 72, 14, kPush, 0},
    {"Button", "Titles", -1, 165, 7, 110, 56, kGroupBox, 0},
    {"Button", "&Name", 1107, 172, 20, 96, 10, kCheck | WS_GROUP, 0},
    {"Button", "&Symbol", 1108, 172, 33, 96, 10, kCheck, 0},
    {"Button", "&Unit", 1109, 172, 46, 96, 10, kCheck, 0},
    {"Button", "Widths", -1, 165, 68, 110, 43, kGroupBox, 0},
    {"Button", "Fit the &values", 1137, 172, 81, 96, 10, kFirstRadio, 0},
    {"Button", "Fit the &titles", 1138, 172, 94, 96, 10, kRadio, 0},
    {"Button", "OK", IDOK, 165, 134, 52, 14, kDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 223, 134, 52, 14, kPush, 0},
};

// A caption with an & letter has to stand right before its edit, because its shortcut moves the
// focus to the next control: Alt+P goes to 1138 and Alt+T to 1141. The blank text 801 therefore
// follows the edit it belongs to. WS_GROUP on check box 1142 ends the radio pair 1139 and 1140.
// Ids need to be unique within one dialog only: 1138 is an edit here and a radio button in
// kColumns.
const DialogControl kRows[] = {
    {"Static", "", 35410, 7, 7, 220, 18, 0, 0},
    {"Static", "&Points:", -1, 7, 32, 50, 8, 0, 0},
    {"Edit", "", 1138, 60, 30, 70, 13, kEdit | WS_GROUP, 0},
    {"Static", "S&tep:", -1, 7, 50, 50, 8, 0, 0},
    {"Edit", "", 1141, 60, 48, 70, 13, kEdit, 0},
    {"Static", "", 801, 134, 50, 40, 8, 0, 0},
    {"Button", "Over the &whole contour", 1139, 7, 70, 150, 10, kFirstRadio, 0},
    {"Button", "Per &segment", 1140, 7, 83, 150, 10, kRadio, 0},
    {"Button", "&Last point on the segment's end", 1142, 7, 100, 170, 10, kCheck | WS_GROUP, 0},
    {"Button", "OK", IDOK, 118, 120, 52, 14, kDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 176, 120, 52, 14, kPush, 0},
};

// Edit 1141 and the text 801 to its right have the same ids as the step and its text in kRows, but
// here 1141 takes a distance. Code that handles both dialogs has to know which one is open before
// it reads 1141.
const DialogControl kInsertRow[] = {
    {"Static", "", 35409, 7, 7, 200, 18, 0, 0},
    {"Static", "&Distance:", -1, 7, 32, 50, 8, 0, 0},
    {"Edit", "", 1141, 60, 30, 80, 13, kEdit | WS_GROUP, 0},
    {"Static", "", 801, 144, 32, 40, 8, 0, 0},
    {"Button", "OK", IDOK, 98, 54, 52, 14, kDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 156, 54, 52, 14, kPush, 0},
};

// A macro, because one array cannot be spliced into the initializer of another. The last entry has
// no comma, so the user adds one when more entries follow. Put no // comment inside: the backslash
// joins the lines first and the comment would swallow the rest. The seven radio buttons are 12
// units apart, from 16 to 88; an eighth at 100 would end at 110, below the frame's end at 4 + 102
// = 106. Of the limits, the minimum has text 35005 and the maximum 35004, against the reading
// order.
#define XY_PLOT_CONTROLS                                                                 \
    {"Button", "Quantity", -1, 7, 4, 130, 102, kGroupBox, 0},                            \
    {"Button", "", 1200, 14, 16, 118, 10, kFirstRadio, 0},                               \
    {"Button", "", 1201, 14, 28, 118, 10, kRadio, 0},                                    \
    {"Button", "", 1202, 14, 40, 118, 10, kRadio, 0},                                    \
    {"Button", "", 1203, 14, 52, 118, 10, kRadio, 0},                                    \
    {"Button", "", 1204, 14, 64, 118, 10, kRadio, 0},                                    \
    {"Button", "", 1205, 14, 76, 118, 10, kRadio, 0},                                    \
    {"Button", "", 1206, 14, 88, 118, 10, kRadio, 0},                                    \
    {"Static", "&Not drawn:", -1, 144, 4, 100, 8, 0, 0},                                 \
    {"ListBox", "", 1121, 144, 14, 110, 70, kFmtList, 0},                                \
    {"Button", "&>", 1047, 258, 18, 24, 14, kPush | WS_GROUP, 0},                        \
    {"Button", "&<", 4, 258, 36, 24, 14, kPush, 0},                                      \
    {"Button", ">&>", 1118, 258, 54, 24, 14, kPush, 0},                                  \
    {"Button", "<&<", 1078, 258, 72, 24, 14, kPush, 0},                                  \
    {"Static", "&Drawn:", -1, 286, 4, 100, 8, 0, 0},                                     \
    {"ListBox", "", 1122, 286, 14, 110, 70, kFmtList, 0},                                \
    {"Button", "Limits", -1, 144, 90, 252, 34, kGroupBox, 0},                            \
    {"Static", "Mi&n:", -1, 150, 104, 22, 8, 0, 0},                                      \
    {"Edit", "", 1111, 174, 102, 56, 13, kEdit | WS_GROUP, 0},                           \
    {"Static", "", 35005, 232, 104, 36, 8, 0, 0},                                        \
    {"Static", "Ma&x:", -1, 270, 104, 22, 8, 0, 0},                                      \
    {"Edit", "", 1109, 294, 102, 56, 13, kEdit, 0},                                      \
    {"Static", "", 35004, 352, 104, 36, 8, 0, 0},                                        \
    {"Button", "&Computed", 1110, 7, 110, 60, 14, kPush | WS_GROUP, 0},                  \
    {"Button", "&Markers", 1123, 7, 132, 80, 10, kCheck | WS_GROUP, 0},                  \
    {"Button", "&Grid lines", 1095, 90, 132, 80, 10, kCheck, 0},                         \
    {"Button", "OK", IDOK, 286, 130, 52, 14, kDefault | WS_GROUP, 0},                    \
    {"Button", "Cancel", IDCANCEL, 344, 130, 52, 14, kPush, 0}

// Five templates share this array: 1053, 1054 and 1056 to 1058. A change to the macro reaches them
// all, and 1055 too through kXYPlotAC. There the extra radio buttons start a group of their own,
// so choosing one of 1210 to 1212 leaves the choice among 1200 to 1206 alone.
const DialogControl kXYPlot[] = {XY_PLOT_CONTROLS};
// The AC results' plot adds the phasor part below; the family names the
// parts of the group shown.
const DialogControl kXYPlotAC[] = {
    XY_PLOT_CONTROLS,
    {"Button", "Value", -1, 7, 148, 389, 24, kGroupBox, 0},
    {"Button", "", 1210, 14, 158, 120, 10, kFirstRadio, 0},
    {"Button", "", 1211, 140, 158, 120, 10, kRadio, 0},
    {"Button", "", 1212, 266, 158, 120, 10, kRadio, 0},
};
#undef XY_PLOT_CONTROLS

// The grid export's pages.
const DialogControl kExportWelcome[] = {
    {"Static", "What do you want to export?", -1, 7, 7, 200, 8, 0, 0},
    {"Button", "The whole &mesh with the values at its nodes", 1293, 14, 24, 190, 10, kFirstRadio,
     0},
    {"Button", "&Values on a rectangular grid of points", 1294, 14, 38, 190, 10, kRadio, 0},
    {"CvWnd", "", 1297, 214, 7, 64, 64, 0, 0},
    {"Static",
     "The grid export writes the chosen quantities at the points of a grid as text or binary "
     "numbers. The mesh export writes the nodes, triangles, labels and edges of the result.",
     -1, 7, 80, 270, 36, 0, 0},
};

// The ids of the limits do not follow the layout: x runs from 1054 to 1055, but y from 1053 to
// 1052, so they cannot be filled by counting upwards. The steps are 1151 for x and 1161 for y.
// Button 1136 has the same number as the welcome page's template, which does no harm, since
// template ids and control ids are looked up separately.
const DialogControl kExportQuantities[] = {
    {"Button", "Grid", -1, 7, 4, 150, 84, kGroupBox, 0},
    {"Static", "@x from:", 1190, 12, 18, 40, 8, 0, 0},
    {"Edit", "", 1054, 52, 16, 44, 13, kEdit | WS_GROUP, 0},
    {"Static", "to:", -1, 100, 18, 10, 8, 0, 0},
    {"Edit", "", 1055, 110, 16, 42, 13, kEdit, 0},
    {"Static", "@y from:", 1191, 12, 36, 40, 8, 0, 0},
    {"Edit", "", 1053, 52, 34, 44, 13, kEdit, 0},
    {"Static", "to:", -1, 100, 36, 10, 8, 0, 0},
    {"Edit", "", 1052, 110, 34, 42, 13, kEdit, 0},
    {"Static", "@x step:", 1192, 12, 54, 40, 8, 0, 0},
    {"Edit", "", 1151, 52, 52, 100, 13, kEdit, 0},
    {"Static", "@y step:", 1193, 12, 72, 40, 8, 0, 0},
    {"Edit", "", 1161, 52, 70, 100, 13, kEdit, 0},
    {"Static", "", 35447, 7, 92, 150, 18, 0, 0},
    {"Button", "Write the &counts line", 1166, 7, 112, 150, 10, kCheck | WS_GROUP, 0},
    {"Button", "Points outside the result", -1, 7, 126, 150, 36, kGroupBox, 0},
    {"Button", "Write &zeros", 1162, 14, 138, 130, 10, kFirstRadio, 0},
    {"Button", "&Leave them out", 1164, 14, 150, 130, 10, kRadio, 0},
    {"Static", "&Quantities:", -1, 164, 4, 110, 8, 0, 0},
    {"CvWnd", "", 1043, 164, 14, 116, 130, kCheckList, 0},
    {"Button", "Check &All", 1135, 164, 148, 56, 14, kPush | WS_GROUP, 0},
    {"Button", "Check &None", 1136, 224, 148, 56, 14, kPush, 0},
};

// Two radio pairs follow each other here, 1145 with 1147 and 1163 with 1168. Only the kFirstRadio
// on 1163 parts them; without it all four would be one group, and choosing an order would clear
// the choice of text or binary. Some ids change their kind between pages: 1043 is an ordinary list
// box here but a check list on the quantities page, 1151 is the width instead of the x step, and
// 1107 is the file name, while the name check box is 1120.
const DialogControl kExportFile[] = {
    {"Button", "File", -1, 7, 4, 130, 36, kGroupBox, 0},
    {"Button", "&Text", 1145, 14, 15, 110, 10, kFirstRadio, 0},
    {"Button", "&Binary", 1147, 14, 27, 110, 10, kRadio, 0},
    {"Static", "Order of the points", 1167, 144, 4, 136, 8, 0, 0},
    {"Button", "&Row by row (binary: doubles)", 1163, 144, 15, 136, 10, kFirstRadio, 0},
    {"Button", "&Column by column (binary: floats)", 1168, 144, 27, 136, 10, kRadio, 0},
    {"Static", "&Separator:", -1, 7, 48, 50, 8, 0, 0},
    {"ListBox", "", 1043, 60, 46, 110, 30, WS_TABSTOP | WS_BORDER | LBS_NOTIFY | WS_GROUP, 0},
    {"Static", "&Format:", -1, 7, 84, 50, 8, 0, 0},
    {"ComboBox", "", 1153, 60, 82, 40, 60, kDropList, 0},
    {"Static", "&Digits:", -1, 106, 84, 30, 8, 0, 0},
    {"ComboBox", "", 1169, 136, 82, 34, 80, kDropList, 0},
    {"Static", "&Width:", -1, 176, 84, 30, 8, 0, 0},
    {"ComboBox", "", 1151, 206, 82, 34, 80, kDropList, 0},
    {"Button", "Titles", -1, 7, 100, 273, 24, kGroupBox, 0},
    {"Button", "&Name", 1120, 14, 110, 50, 10, kCheck | WS_GROUP, 0},
    {"Button", "S&ymbol", 1108, 70, 110, 50, 10, kCheck, 0},
    {"Button", "&Unit", 1109, 126, 110, 50, 10, kCheck, 0},
    {"Button", "&Joined by \"_\"", 1150, 182, 110, 90, 10, kCheck, 0},
    {"Static", "File &name:", -1, 7, 132, 50, 8, 0, 0},
    {"Edit", "", 1107, 60, 130, 160, 13, kEdit | WS_GROUP, 0},
    {"Button", "Br&owse...", 1011, 226, 129, 54, 14, kPush, 0},
    {"Static", "F&older:", -1, 7, 150, 50, 8, 0, 0},
    {"Edit", "", 1146, 60, 148, 220, 13, kEdit, 0},
};

// The file name 1107, the browse button 1011 and the folder 1146 have the same ids as in
// kExportFile and stand 78 units higher, for example 130 - 52 for the file name. Keep the ids
// equal in both arrays if code is to treat the two pages alike.
const DialogControl kExportMesh[] = {
    {"Static",
     "The mesh file lists the nodes with their coordinates, the triangles with the potential and "
     "field at their corners, the block labels with their materials and the edges with the "
     "labels on both sides.",
     -1, 7, 7, 273, 36, 0, 0},
    {"Static", "File &name:", -1, 7, 54, 50, 8, 0, 0},
    {"Edit", "", 1107, 60, 52, 160, 13, kEdit | WS_GROUP, 0},
    {"Button", "Br&owse...", 1011, 226, 51, 54, 14, kPush, 0},
    {"Static", "F&older:", -1, 7, 72, 50, 8, 0, 0},
    {"Edit", "", 1146, 60, 70, 220, 13, kEdit, 0},
};
// clang-format on

constexpr std::uint32_t kModal = WS_VISIBLE;

// Each row names its control array twice, once as the data and once for the count, and both have
// to be the same array. The count follows when controls are added, but the size does not. In Rows,
// Cancel ends at 176 + 52 = 228 and 120 + 14 = 134, and a margin of 7 gives 235 by 141. The four
// export pages share the size 287 by 168 and leave out WS_VISIBLE.
const DialogTemplate kResultTablesDialogs[] = {
    {1063, "Columns", 282, 172, kModal, kColumns, std::size(kColumns)},
    {1064, "Rows", 235, 141, kModal, kRows, std::size(kRows)},
    {1066, "Insert Row", 215, 75, kModal, kInsertRow, std::size(kInsertRow)},
    {1053, "Plot Settings", 403, 151, kModal, kXYPlot, std::size(kXYPlot)},
    {1054, "Plot Settings", 403, 151, kModal, kXYPlot, std::size(kXYPlot)},
    {1055, "Plot Settings", 403, 178, kModal, kXYPlotAC, std::size(kXYPlotAC)},
    {1056, "Plot Settings", 403, 151, kModal, kXYPlot, std::size(kXYPlot)},
    {1057, "Plot Settings", 403, 151, kModal, kXYPlot, std::size(kXYPlot)},
    {1058, "Plot Settings", 403, 151, kModal, kXYPlot, std::size(kXYPlot)},
    {1136, "Export", 287, 168, 0, kExportWelcome, std::size(kExportWelcome)},
    {1081, "Export: Quantities", 287, 168, 0, kExportQuantities, std::size(kExportQuantities)},
    {1080, "Export: File", 287, 168, 0, kExportFile, std::size(kExportFile)},
    {1271, "Export: Mesh File", 287, 168, 0, kExportMesh, std::size(kExportMesh)},
};

}  // namespace

// The one way to these templates from outside, since the arrays are local to this file. They have
// static storage, so the address handed out stays valid while the program runs, and the caller has
// nothing to free.
DialogTable ResultTablesDialogs() {
    // std::size accepts only the array itself and fails to compile on a plain pointer, so the
    // count, 13 at present, cannot drift from the table.
    return {kResultTablesDialogs, std::size(kResultTablesDialogs)};
}

}  // namespace Lexipack
