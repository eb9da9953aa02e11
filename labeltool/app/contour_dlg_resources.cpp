/*
 * Holds the messages and the layouts of three dialogs as constant tables, with one lookup function
 * for each sort. A layout is an array of controls, and a template row ties it to a dialog id,
 * title and size. The control ids are plain numbers that the dialog classes repeat as their own
 * constants, so both places have to change together. A label with an ampersand stands directly
 * before the control it names, because its shortcut key moves the focus to the next control that
 * can take it.
 */
#include "labeltool/app/contour_dlg_resources.h"

#include <cstdint>
#include <iterator>

#include "platform/resources/dialog_template.h"
#include "platform/win/controls.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_defs.h"

namespace {

using Resources::DialogControl;
using Resources::DialogTemplate;

struct ContourDlgStringRow {
    unsigned id;
    const char* text;
};

// The lookup walks the rows from the top, so their order is free, but of two rows with one id only
// the first would be found.
constexpr ContourDlgStringRow kContourDlgStrings[] = {
    {139, "Sorry, it is impossible to use both blocks and edges in one compound contour."},
    {140, "Sorry, after contour was closed, it is impossible to add edges to it."},
    {141, "Add some edges first, please."},
    {142, "Contour is already closed.\n\n(Contours that consist of blocks are always closed)."},
    {143, "Contour is already closed."},
    {144, "Add some edges or blocks first, please."},
    {164, "Sorry, contour is empty."},
    {165, "Please add some labels to the contour."},
    {179, "Please select some contour"},
};

// Lines at the root are needed for the top headings to get their open and close buttons. Showing
// the selection always keeps the chosen label visible while the focus is on a button.
constexpr std::uint32_t kContourDlgTree =
    WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
constexpr std::uint32_t kContourDlgPush = WS_TABSTOP | BS_PUSHBUTTON;
// The button that Enter presses. In the compound-contour dialog this is Add, not OK, so Enter adds
// the selected label.
constexpr std::uint32_t kContourDlgDefault = WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr std::uint32_t kContourDlgModal = WS_POPUP | WS_CAPTION | WS_SYSMENU;

// The compound-contour dialog: the labels on the left, the contour's text
// and the building buttons on the right.
const DialogControl kContourDlgControls[] = {
    {"Static", "La&bel:", -1, 7, 7, 90, 8, SS_LEFT, 0},
    {"SysTreeView32", "", 1000, 7, 17, 90, 119, kContourDlgTree, 0},
    {"Static", "C&ontour:", -1, 103, 7, 74, 8, SS_LEFT, 0},
    {"Edit", "", 1003, 103, 17, 74, 35,
     WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0},
    {"Button", "&Add", 1026, 103, 56, 74, 14, kContourDlgDefault | WS_GROUP, 0},
    {"Button", "&Close Contour", 1030, 103, 72, 74, 14, kContourDlgPush, 0},
    {"Button", "Change &Direction", 1029, 103, 88, 74, 14, kContourDlgPush, 0},
    {"Button", "Delete &Last", 1028, 103, 104, 74, 14, kContourDlgPush, 0},
    {"Button", "OK", IDOK, 103, 122, 35, 14, kContourDlgPush, 0},
    {"Button", "Cancel", IDCANCEL, 142, 122, 35, 14, kContourDlgPush, 0},
};

// The contour choice: one tree, OK and Cancel.
const DialogControl kChooseContourDlgControls[] = {
    {"Static", "&Contour:", -1, 7, 7, 103, 8, SS_LEFT, 0},
    {"SysTreeView32", "", 1000, 7, 17, 103, 93, kContourDlgTree, 0},
    {"Button", "OK", IDOK, 7, 114, 50, 14, kContourDlgDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 60, 114, 50, 14, kContourDlgPush, 0},
};

// The view-contours dialog: the tree on the left, the hint and the buttons
// on the right.
const DialogControl kViewContoursDlgControls[] = {
    {"Static", "&Contour:", -1, 7, 7, 120, 8, SS_LEFT, 0},
    {"SysTreeView32", "", 1000, 7, 17, 120, 140, kContourDlgTree, 0},
    {"Static",
     "Select some contour and press one of the buttons below.\n\nTable or plot of the field "
     "values along the selected contour will be opened in Calvora.",
     -1, 133, 17, 100, 72, SS_LEFT, 0},
    {"Button", "View &Table for Contour", 1067, 133, 103, 100, 14, kContourDlgDefault | WS_GROUP,
     0},
    {"Button", "View X-Y &Plot for Contour", 1068, 133, 120, 100, 14, kContourDlgPush, 0},
    {"Button", "Close", 1069, 133, 143, 100, 14, kContourDlgPush, 0},
};

// Each size leaves a margin of 7 beyond the outermost controls: in the compound-contour dialog the
// right column ends at 103 + 74 = 177, giving width 184, and the OK button at 122 + 14 = 136,
// giving height 143. The control count is taken from the array, so an added row is counted by
// itself.
const DialogTemplate kContourDlgTemplates[] = {
    {kTgdIddChooseContour, "Select Contour", 117, 135, kContourDlgModal, kChooseContourDlgControls,
     std::size(kChooseContourDlgControls)},
    {kTgdIddContour, "Define Compound Contour", 184, 143, kContourDlgModal, kContourDlgControls,
     std::size(kContourDlgControls)},
    {kTgdIddViewContours, "View Contours", 240, 164, kContourDlgModal, kViewContoursDlgControls,
     std::size(kViewContoursDlgControls)},
};

}  // namespace

// Null rather than an empty text marks an id that is not in this table, so the caller can tell the
// two apart. The returned text lives as long as the program.
const char* TgdContourDialogString(unsigned id) {
    for (const ContourDlgStringRow& row : kContourDlgStrings)
        if (row.id == id) return row.text;
    return nullptr;
}

// Dialog ids and message ids are separate ranges that overlap: 140 is the view-contours form here
// and a refusal text in the other lookup.
const Resources::DialogTemplate* TgdContourDialogTemplate(unsigned id) {
    for (const DialogTemplate& dialog : kContourDlgTemplates)
        if (dialog.id == id) return &dialog;
    return nullptr;
}
