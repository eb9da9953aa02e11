/*
 * Describes the add-in's three dialogs as constant tables of controls and hands each one out as a
 * ready template. A table row gives the window class, text, control id, position, size and styles
 * of one control. The dialog classes find their controls by these ids, so an id changed here must
 * change in the class that uses it. Row order matters too: a label stands before the control it
 * names, because in a Windows dialog the label's mnemonic moves the focus on to the next control
 * that can take it.
 */
#include "addins/spectrel/ui/spectrel_templates.h"

#include <iterator>

#include "platform/win/list_ctrl.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_defs.h"

namespace {

using Resources::DialogControl;

// Rows hold just the styles particular to their control; none of the tables names WS_CHILD or
// WS_VISIBLE.
constexpr std::uint32_t kSpectrelTab = WS_TABSTOP;
// ES_READONLY refuses typing, yet the tab stop stays so that the text can be reached and copied
// from the keyboard. The value itself is chosen with the "..." button in the following row.
constexpr std::uint32_t kSpectrelReadOnly = WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER;

// The Harmonics dialog. The list, the spectrum with its scroll bar and the
// approximation controls share the space under the two text rows; the
// view shows one set of them.
const DialogControl kHarmonicsControls[] = {
    {"Static", "&For:", -1, 7, 9, 26, 8, SS_LEFT, 0},
    {"Edit", "", 208, 35, 7, 128, 12, kSpectrelReadOnly, 0},
    {"Button", "...", 209, 166, 7, 16, 12, kSpectrelTab | BS_PUSHBUTTON, 0},
    {"Static", "&View:", 216, 188, 9, 22, 8, SS_LEFT, 0},
    {"ComboBox", "", 212, 212, 7, 99, 60, kSpectrelTab | CBS_DROPDOWNLIST | WS_VSCROLL, 0},
    {"Static", "&Contour corresponds to:", -1, 7, 26, 86, 8, SS_LEFT, 0},
    {"Edit", "", 210, 95, 24, 193, 12, kSpectrelReadOnly, 0},
    {"Button", "...", 211, 292, 24, 19, 12, kSpectrelTab | BS_PUSHBUTTON, 0},
    {"SysListView32", "", 201, 7, 45, 303, 128,
     kSpectrelTab | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, 0},
    {"Button", "", 213, 7, 45, 303, 117, kSpectrelTab | BS_OWNERDRAW, 0},
    {"ScrollBar", "", 214, 7, 162, 303, 11, SBS_HORZ, 0},
    {"Static", "", 222, 7, 42, 303, 1, SS_LEFT | WS_BORDER, 0},
    {"Static", "&Approximation by the first", 224, 7, 48, 92, 8, SS_LEFT, 0},
    {"Edit", "", 226, 100, 46, 30, 12, kSpectrelTab | ES_AUTOHSCROLL | WS_BORDER, 0},
    {"msctls_updown32", "", 223, 130, 46, 10, 12, 0x2, 0},
    {"Static", "harmonics:", 225, 144, 48, 50, 8, SS_LEFT, 0},
    {"Button", "", 219, 7, 62, 303, 111, kSpectrelTab | BS_OWNERDRAW, 0},
    {"Button", "&Close", IDOK, 206, 180, 50, 14, kSpectrelTab | BS_DEFPUSHBUTTON, 0},
    {"Button", "&Help", 9, 260, 180, 50, 14, kSpectrelTab | BS_PUSHBUTTON, 0},
};

// Id 203 must stay equal to CValuesDlg::kTree. The buttons end flush with the tree: 100 + 50 and 7
// + 143 both give 150.
const DialogControl kValuesControls[] = {
    {"Static", "Show &harmonics for:", -1, 7, 7, 125, 8, SS_LEFT, 0},
    {"SysTreeView32", "", 203, 7, 18, 143, 88,
     kSpectrelTab | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
     0},
    {"Button", "OK", IDOK, 46, 113, 50, 14, kSpectrelTab | BS_DEFPUSHBUTTON, 0},
    {"Button", "Cancel", IDCANCEL, 100, 113, 50, 14, kSpectrelTab | BS_PUSHBUTTON, 0},
};

// Ids 208 and 209 also occur in the Harmonics table, for an edit and a button; that does no harm,
// since a control id has to be unique only within its own dialog. The preview is a disabled
// owner-drawn button, so it can show a picture but takes neither clicks nor focus.
const DialogControl kContourControls[] = {
    {"Static",
     "In this dialog, you can specify that the current contour corresponds to the part of the "
     "function period, "
     "not to the whole period.",
     -1, 7, 7, 236, 24, SS_LEFT, 0},
    {"Static", "&Contour corresponds to the:", -1, 7, 35, 236, 8, SS_LEFT, 0},
    {"ComboBox", "", 209, 7, 46, 236, 50, kSpectrelTab | CBS_DROPDOWNLIST | WS_VSCROLL, 0},
    {"Static", "Please specify how does the second half period &depend on the first one:", 218, 7,
     60, 236, 16, SS_LEFT, 0},
    {"ComboBox", "", 208, 7, 77, 236, 50, kSpectrelTab | CBS_DROPDOWNLIST | WS_VSCROLL, 0},
    {"Static", "", -1, 7, 94, 236, 1, SS_LEFT | WS_BORDER, 0},
    {"Static", "&Preview:", -1, 7, 97, 60, 8, SS_LEFT, 0},
    {"Button", "", 217, 7, 106, 236, 48, kSpectrelTab | BS_OWNERDRAW | WS_DISABLED, 0},
    {"Button", "OK", IDOK, 85, 161, 50, 14, kSpectrelTab | BS_DEFPUSHBUTTON, 0},
    {"Button", "Cancel", IDCANCEL, 139, 161, 50, 14, kSpectrelTab | BS_PUSHBUTTON, 0},
    {"Button", "&Help", 9, 193, 161, 50, 14, kSpectrelTab | BS_PUSHBUTTON, 0},
};

}  // namespace

const Resources::DialogTemplate& HarmonicsDialogTemplate() {
    // Built on the first call and kept, so the returned reference stays valid while the program
    // runs. The three sets of controls that share the space end at the same height: the list at 45
    // + 128, the scroll bar at 162 + 11 and the approximation at 62 + 111, each 173. Move one and
    // the others need the same change.
    static const Resources::DialogTemplate t{201,
                                             "Harmonics",
                                             318,
                                             201,
                                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                                             kHarmonicsControls,
                                             std::size(kHarmonicsControls)};
    return t;
}

const Resources::DialogTemplate& ValuesDialogTemplate() {
    // Without WS_THICKFRAME the user cannot resize the dialog, unlike the Harmonics one. The
    // control count comes from std::size, so a new row needs no second edit.
    static const Resources::DialogTemplate t{203,
                                             "Values",
                                             158,
                                             134,
                                             WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                             kValuesControls,
                                             std::size(kValuesControls)};
    return t;
}

const Resources::DialogTemplate& ContourDialogTemplate() {
    // The width of 250 leaves a margin of 7 on both sides of the rows that are 236 wide.
    static const Resources::DialogTemplate t{204,
                                             "Contour",
                                             250,
                                             182,
                                             WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                             kContourControls,
                                             std::size(kContourControls)};
    return t;
}
