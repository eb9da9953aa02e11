// Dialog templates of the model editor's property pages, grid and vertex
// dialogs, undo settings and the export's scope.
//
// Value texts of the property pages are formats: "%d" and "%s" stand for
// the values the page fills in, in order (a length is number and unit, an
// area number and unit with the superscript of the "{+2}" markup). The
// pages of one sheet share the common part at the top: label box,
// spacing choice and spacing box with its unit. Figures stand in two
// columns, the whole model and the selection.

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

constexpr std::uint32_t kCombo = WS_TABSTOP | CBS_DROPDOWN | WS_VSCROLL;

// Page size (every page of the sheet is as large as the largest).
constexpr int kPageWidth = 276;
constexpr int kPageHeight = 172;

// Columns of the figures: caption, whole model, selection.
constexpr int kCaptionX = 14;
constexpr int kCaptionW = 96;
constexpr int kModelX = 114;
constexpr int kSelectionX = 192;
constexpr int kValueW = 74;

// The common part of the area, edge and vertex pages.
// clang-format off
#define MODEL_PAGE_COMMON                                                       \
    {"Static", "&Label:", -1, 7, 9, 40, 8, 0, 0},                               \
    {"ComboBox", "", 1039, 50, 7, 130, 80, kCombo, 0},                          \
    {"Button", "Mesh spacing", -1, 7, 25, 262, 30, kGroupBox, 0},               \
    {"Button", "&Automatic", 1037, 14, 38, 64, 10, kFirstRadio, 0},             \
    {"Button", "&Own value:", 1038, 82, 38, 62, 10, kRadio, 0},                 \
    {"ComboBox", "", 1041, 148, 36, 74, 80, kCombo | WS_GROUP, 0},              \
    {"Static", "", 1042, 226, 38, 38, 8, 0, 0}
// clang-format on

// --- Area, one area ---
const DialogControl kAreaOne[] = {
    MODEL_PAGE_COMMON,
    {"Button", "Selected area", -1, 7, 62, 262, 44, kGroupBox, 0},
    {"Static", "Mesh nodes:", -1, kCaptionX, 76, kCaptionW, 8, 0, 0},
    {"Static", "%s", 1072, kModelX, 76, 150, 8, 0, 0},
    {"Static", "Surface:", -1, kCaptionX, 90, kCaptionW, 8, 0, 0},
    {"Static", "%s %s{+2}", 1044, kModelX, 91, 150, 12, 0, 0},
};

// --- Areas, several ---
const DialogControl kAreaSeveral[] = {
    MODEL_PAGE_COMMON,
    {"Button", "Areas", -1, 7, 62, 262, 96, kGroupBox, 0},
    {"Static", "Model", -1, kModelX, 74, kValueW, 8, 0, 0},
    {"Static", "Selection", -1, kSelectionX, 74, kValueW, 8, 0, 0},
    {"Static", "Areas:", -1, kCaptionX, 88, kCaptionW, 8, 0, 0},
    {"Static", "%d", 1072, kModelX, 88, kValueW, 8, 0, 0},
    {"Static", "%d", 1040, kSelectionX, 88, kValueW, 8, 0, 0},
    {"Static", "Labelled areas:", -1, kCaptionX, 100, kCaptionW, 8, 0, 0},
    {"Static", "%d", 1031, kModelX, 100, kValueW, 8, 0, 0},
    {"Static", "%d", 1033, kSelectionX, 100, kValueW, 8, 0, 0},
    {"Static", "Meshed areas:", -1, kCaptionX, 112, kCaptionW, 8, 0, 0},
    {"Static", "%d", 1080, kModelX, 112, kValueW, 8, 0, 0},
    {"Static", "Mesh nodes:", -1, kCaptionX, 124, kCaptionW, 8, 0, 0},
    {"Static", "%s", 1083, kModelX, 124, kValueW, 8, 0, 0},
    {"Static", "%s", 1179, kSelectionX, 124, kValueW, 8, 0, 0},
    {"Static", "Surface:", -1, kCaptionX, 138, kCaptionW, 8, 0, 0},
    {"Static", "%s %s{+2}", 1073, kModelX, 139, kValueW, 12, 0, 0},
    {"Static", "%s %s{+2}", 1045, kSelectionX, 139, kValueW, 12, 0, 0},
};

// --- Edge, one edge: the end points, then either the straight edge's
// length and direction or the arc's radius, centre and angle (the page
// hides the other set; both sets share their place) ---
const DialogControl kEdgeOne[] = {
    MODEL_PAGE_COMMON,
    {"Button", "Selected edge", -1, 7, 62, 262, 104, kGroupBox, 0},
    {"Static", "@x", -1, kModelX, 74, kValueW, 8, 0, 0},
    {"Static", "@y", -1, kSelectionX, 74, kValueW, 8, 0, 0},
    {"Static", "Start point:", -1, kCaptionX, 86, kCaptionW, 8, 0, 0},
    {"Static", "%s %s", 1053, kModelX, 86, kValueW, 8, 0, 0},
    {"Static", "%s %s", 1157, kSelectionX, 86, kValueW, 8, 0, 0},
    {"Static", "End point:", -1, kCaptionX, 98, kCaptionW, 8, 0, 0},
    {"Static", "%s %s", 1158, kModelX, 98, kValueW, 8, 0, 0},
    {"Static", "%s %s", 1159, kSelectionX, 98, kValueW, 8, 0, 0},
    // Straight edge.
    {"Static", "From start to end point:", 1067, kCaptionX, 114, 200, 8, 0, 0},
    {"Static", "Length:", 1047, kCaptionX, 126, kCaptionW, 8, 0, 0},
    {"Static", "%s %s", 1049, kModelX, 126, kValueW, 8, 0, 0},
    {"Static", "Direction (deg):", 1048, kCaptionX, 138, kCaptionW, 8, 0, 0},
    {"Static", "%s", 1050, kModelX, 138, kValueW, 8, 0, 0},
    // Arc.
    {"Static", "Arc:", 1068, kCaptionX, 114, 200, 8, 0, 0},
    {"Static", "Radius:", 1051, kCaptionX, 126, kCaptionW, 8, 0, 0},
    {"Static", "%s %s", 1056, kModelX, 126, kValueW, 8, 0, 0},
    {"Static", "Centre:", 1069, kCaptionX, 138, kCaptionW, 8, 0, 0},
    {"Static", "%s %s", 1160, kModelX, 138, kValueW, 8, 0, 0},
    {"Static", "%s %s", 1161, kSelectionX, 138, kValueW, 8, 0, 0},
    {"Static", "Arc angle (deg):", 1164, kCaptionX, 150, kCaptionW, 8, 0, 0},
    {"Static", "%s", 1178, kModelX, 150, kValueW, 8, 0, 0},
};

// --- Edges, several ---
const DialogControl kEdgeSeveral[] = {
    MODEL_PAGE_COMMON,
    {"Button", "Edges", -1, 7, 62, 262, 54, kGroupBox, 0},
    {"Static", "Model", -1, kModelX, 74, kValueW, 8, 0, 0},
    {"Static", "Selection", -1, kSelectionX, 74, kValueW, 8, 0, 0},
    {"Static", "Edges:", -1, kCaptionX, 88, kCaptionW, 8, 0, 0},
    {"Static", "%d", 1030, kModelX, 88, kValueW, 8, 0, 0},
    {"Static", "%d", 1035, kSelectionX, 88, kValueW, 8, 0, 0},
    {"Static", "Labelled edges:", -1, kCaptionX, 100, kCaptionW, 8, 0, 0},
    {"Static", "%d", 1031, kModelX, 100, kValueW, 8, 0, 0},
    {"Static", "%d", 1033, kSelectionX, 100, kValueW, 8, 0, 0},
};

// --- Vertex, one vertex ---
const DialogControl kNodeOne[] = {
    MODEL_PAGE_COMMON,
    {"Button", "Selected vertex", -1, 7, 62, 262, 68, kGroupBox, 0},
    {"Static", "@x", -1, kModelX, 74, kValueW, 8, 0, 0},
    {"Static", "@y", -1, kSelectionX, 74, kValueW, 8, 0, 0},
    {"Static", "Position:", -1, kCaptionX, 86, kCaptionW, 8, 0, 0},
    {"Static", "%s %s", 1076, kModelX, 86, kValueW, 8, 0, 0},
    {"Static", "%s %s", 1077, kSelectionX, 86, kValueW, 8, 0, 0},
    {"Static", "Radius:", -1, kCaptionX, 100, kCaptionW, 8, 0, 0},
    {"Static", "%s %s", 1080, kModelX, 100, kValueW, 8, 0, 0},
    {"Static", "Angle (deg):", -1, kCaptionX, 112, kCaptionW, 8, 0, 0},
    {"Static", "%s", 1081, kModelX, 112, kValueW, 8, 0, 0},
};

// --- Vertices, several ---
const DialogControl kNodeSeveral[] = {
    MODEL_PAGE_COMMON,
    {"Button", "Vertices", -1, 7, 62, 262, 78, kGroupBox, 0},
    {"Static", "Model", -1, kModelX, 74, kValueW, 8, 0, 0},
    {"Static", "Selection", -1, kSelectionX, 74, kValueW, 8, 0, 0},
    {"Static", "Vertices:", -1, kCaptionX, 88, kCaptionW, 8, 0, 0},
    {"Static", "%d", 1030, kModelX, 88, kValueW, 8, 0, 0},
    {"Static", "%d", 1035, kSelectionX, 88, kValueW, 8, 0, 0},
    {"Static", "Labelled vertices:", -1, kCaptionX, 100, kCaptionW, 8, 0, 0},
    {"Static", "%d", 1031, kModelX, 100, kValueW, 8, 0, 0},
    {"Static", "%d", 1033, kSelectionX, 100, kValueW, 8, 0, 0},
    {"Static", "Free-standing vertices:", -1, kCaptionX, 112, kCaptionW, 8, 0, 0},
    {"Static", "%d", 1036, kModelX, 112, kValueW, 8, 0, 0},
    {"Static", "%d", 1040, kSelectionX, 112, kValueW, 8, 0, 0},
    {"Static", "With own spacing:", -1, kCaptionX, 124, kCaptionW, 8, 0, 0},
    {"Static", "%d", 1032, kModelX, 124, kValueW, 8, 0, 0},
    {"Static", "%d", 1034, kSelectionX, 124, kValueW, 8, 0, 0},
};

// --- The whole model ---
const DialogControl kGlobal[] = {
    {"Button", "Areas", -1, 7, 7, 128, 62, kGroupBox, 0},
    {"Static", "Areas:", -1, 14, 19, 72, 8, 0, 0},
    {"Static", "%d", 1039, 88, 19, 44, 8, 0, 0},
    {"Static", "Labelled:", -1, 14, 31, 72, 8, 0, 0},
    {"Static", "%d", 1038, 88, 31, 44, 8, 0, 0},
    {"Static", "Meshed:", -1, 14, 43, 72, 8, 0, 0},
    {"Static", "%d", 1041, 88, 43, 44, 8, 0, 0},
    {"Static", "Mesh nodes:", -1, 14, 55, 72, 8, 0, 0},
    {"Static", "%s", 1040, 88, 55, 44, 8, 0, 0},
    {"Button", "Edges", -1, 7, 73, 128, 38, kGroupBox, 0},
    {"Static", "Edges:", -1, 14, 85, 72, 8, 0, 0},
    {"Static", "%d", 1074, 88, 85, 44, 8, 0, 0},
    {"Static", "Labelled:", -1, 14, 97, 72, 8, 0, 0},
    {"Static", "%d", 1075, 88, 97, 44, 8, 0, 0},
    {"Button", "Vertices", -1, 141, 7, 128, 62, kGroupBox, 0},
    {"Static", "Vertices:", -1, 148, 19, 76, 8, 0, 0},
    {"Static", "%d", 1043, 226, 19, 40, 8, 0, 0},
    {"Static", "Labelled:", -1, 148, 31, 76, 8, 0, 0},
    {"Static", "%d", 1044, 226, 31, 40, 8, 0, 0},
    {"Static", "With own spacing:", -1, 148, 43, 76, 8, 0, 0},
    {"Static", "%d", 1046, 226, 43, 40, 8, 0, 0},
    {"Static", "Free-standing:", -1, 148, 55, 76, 8, 0, 0},
    {"Static", "%d", 1045, 226, 55, 40, 8, 0, 0},
    {"Button", "Extent", -1, 7, 115, 262, 50, kGroupBox, 0},
    {"Static", "@x", -1, kModelX, 127, kValueW, 8, 0, 0},
    {"Static", "@y", -1, kSelectionX, 127, kValueW, 8, 0, 0},
    {"Static", "Lower left:", -1, kCaptionX, 139, kCaptionW, 8, 0, 0},
    {"Static", "%s %s", 1054, kModelX, 139, kValueW, 8, 0, 0},
    {"Static", "%s %s", 1053, kSelectionX, 139, kValueW, 8, 0, 0},
    {"Static", "Upper right:", -1, kCaptionX, 151, kCaptionW, 8, 0, 0},
    {"Static", "%s %s", 1055, kModelX, 151, kValueW, 8, 0, 0},
    {"Static", "%s %s", 1052, kSelectionX, 151, kValueW, 8, 0, 0},
};

#undef MODEL_PAGE_COMMON

// --- Grid: the show box first; every control after it up to the last
// unit text (1188) is enabled only while the grid is shown ---
const DialogControl kGrid[] = {
    {"Button", "&Show grid", 1040, 7, 7, 120, 10, kCheck | WS_GROUP, 0},
    {"Button", "S&nap to grid", 1039, 7, 20, 120, 10, kCheck, 0},
    {"Button", "A&utomatic steps", 1171, 7, 33, 120, 10, kCheck, 0},
    {"Button", "Se&parate steps", 1028, 7, 46, 120, 10, kCheck | BS_NOTIFY, 0},
    {"Static", "Step &@x:", -1, 7, 64, 56, 8, 0, 0},
    {"Edit", "", 1052, 66, 62, 70, 13, kEdit, 0},
    {"Static", "", 1185, 140, 64, 40, 8, 0, 0},
    {"Static", "Step &@y:", -1, 7, 80, 56, 8, 0, 0},
    {"Edit", "", 1053, 66, 78, 70, 13, kEdit, 0},
    {"Static", "", 1186, 140, 80, 40, 8, 0, 0},
    {"Static", "&Origin @x:", -1, 7, 96, 56, 8, 0, 0},
    {"Edit", "", 1159, 66, 94, 70, 13, kEdit, 0},
    {"Static", "", 1187, 140, 96, 40, 8, 0, 0},
    {"Static", "Ori&gin @y:", -1, 7, 112, 56, 8, 0, 0},
    {"Edit", "", 1166, 66, 110, 70, 13, kEdit, 0},
    {"Static", "", 1188, 140, 112, 40, 8, 0, 0},
    {"Button", "OK", IDOK, 34, 134, 56, 14, kTab | BS_DEFPUSHBUTTON | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 98, 134, 56, 14, kTab | BS_PUSHBUTTON, 0},
};

// --- Vertices by coordinates: each Add puts one vertex ---
const DialogControl kNodes[] = {
    {"Static", "Type the point of the new vertex:", -1, 7, 7, 180, 8, 0, 0},
    {"Static", "&@x:", 35040, 7, 24, 30, 10, 0, 0},
    {"Edit", "", 1176, 40, 22, 80, 13, kEdit, 0},
    {"Static", "", 1048, 124, 24, 60, 8, 0, 0},
    {"Static", "&@y:", 35041, 7, 40, 30, 10, 0, 0},
    {"Edit", "", 1177, 40, 38, 80, 13, kEdit, 0},
    {"Static", "", 1045, 124, 40, 60, 8, 0, 0},
    {"Button", "&Add", IDOK, 40, 60, 56, 14, kTab | BS_DEFPUSHBUTTON | WS_GROUP, 0},
    {"Button", "Close", IDCANCEL, 104, 60, 56, 14, kTab | BS_PUSHBUTTON, 0},
};

// --- Undo settings: the number of undoable steps the model keeps ---
constexpr std::uint32_t kUndoSpinStyle = 0x2;  // the buddy's text is the position
const DialogControl kUndoSettings[] = {
    {"Static", "&Undo steps kept (0 to 100):", -1, 7, 9, 108, 8, 0, 0},
    {"Edit", "", 1262, 118, 7, 34, 13, kEdit | WS_GROUP, 0},
    {"msctls_updown32", "", 1260, 152, 7, 10, 13, kUndoSpinStyle, 0},
    {"Static", "0 switches undo off.", -1, 7, 26, 155, 8, 0, 0},
    {"Button", "OK", IDOK, 50, 42, 54, 14, kDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 110, 42, 54, 14, kPush, 0},
};

// --- Export scope: asked after the export's file is chosen, when part of
// the model is selected; the OK button's text is set from string 32779 ---
const DialogControl kExportScope[] = {
    {"Static", "File:", -1, 7, 8, 24, 8, 0, 0},
    {"Static", "", 1141, 32, 8, 171, 8, 0, 0},
    {"Button", "Write", -1, 7, 22, 196, 40, kGroupBox, 0},
    {"Button", "The &whole model", 1139, 14, 34, 184, 10, kFirstRadio, 0},
    {"Button", "The &selection only", 1140, 14, 47, 184, 10, kRadio, 0},
    {"Button", "OK", IDOK, 93, 70, 54, 14, kDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 149, 70, 54, 14, kPush, 0},
};

const DialogTemplate kModelPropsDialogs[] = {
    {1007, "Area", kPageWidth, kPageHeight, 0, kAreaOne, std::size(kAreaOne)},
    {1013, "Areas", kPageWidth, kPageHeight, 0, kAreaSeveral, std::size(kAreaSeveral)},
    {1011, "Edge", kPageWidth, kPageHeight, 0, kEdgeOne, std::size(kEdgeOne)},
    {1014, "Edges", kPageWidth, kPageHeight, 0, kEdgeSeveral, std::size(kEdgeSeveral)},
    {1012, "Vertex", kPageWidth, kPageHeight, 0, kNodeOne, std::size(kNodeOne)},
    {1015, "Vertices", kPageWidth, kPageHeight, 0, kNodeSeveral, std::size(kNodeSeveral)},
    {1019, "Model", kPageWidth, kPageHeight, 0, kGlobal, std::size(kGlobal)},
    {1035, "Grid", 188, 155, WS_VISIBLE, kGrid, std::size(kGrid)},
    {1062, "Add Vertices", 194, 81, WS_VISIBLE, kNodes, std::size(kNodes)},
    {1111, "Undo Settings", 170, 63, WS_VISIBLE, kUndoSettings, std::size(kUndoSettings)},
    {1089, "Export", 210, 91, WS_VISIBLE, kExportScope, std::size(kExportScope)},
};

}  // namespace

DialogTable ModelPropsDialogs() { return {kModelPropsDialogs, std::size(kModelPropsDialogs)}; }

}  // namespace Lexipack
