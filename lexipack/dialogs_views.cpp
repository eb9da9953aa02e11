// Dialog templates of the drawing views, XY plots and table views.

#include <iterator>

#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// --- Copy, move and rotate (the model editor's copy and move commands) ---
// Each number field is an edit between its caption and its unit text, in
// this order, so that the dialog can show or hide the three together. The
// vector and the centre share their rows, as do the three single values;
// only the fields of the chosen kind are shown. Scale and mirror share a
// place: copy never offers scaling, move never mirroring.
constexpr std::uint32_t kCmEdit = WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER;
constexpr std::uint32_t kCmCaption = SS_LEFT;
const DialogControl kCopyMove[] = {
    {"Button", "Transformation", -1, 7, 4, 196, 36, BS_GROUPBOX | WS_GROUP, 0},
    {"Button", "&Translate", 1036, 14, 15, 44, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
    {"Button", "&Rotate", 1037, 60, 15, 44, 10, BS_AUTORADIOBUTTON, 0},
    {"Button", "&Scale", 1040, 106, 15, 44, 10, BS_AUTORADIOBUTTON, 0},
    {"Button", "&Mirror", 1038, 106, 15, 44, 10, BS_AUTORADIOBUTTON, 0},
    {"Static", "", 32855, 14, 27, 186, 9, SS_LEFT | WS_GROUP, 0},
    // Vector (translate).
    {"Static", "", 32850, 7, 48, 90, 9, kCmCaption, 0},
    {"Edit", "", 1176, 98, 46, 60, 13, kCmEdit, 0},
    {"Static", "", 1048, 162, 48, 44, 9, SS_LEFT, 0},
    {"Static", "", 32851, 7, 64, 90, 9, kCmCaption, 0},
    {"Edit", "", 1177, 98, 62, 60, 13, kCmEdit, 0},
    {"Static", "", 1045, 162, 64, 44, 9, SS_LEFT, 0},
    // Centre (rotate, scale, mirror).
    {"Static", "", 32852, 7, 48, 90, 9, kCmCaption, 0},
    {"Edit", "", 1160, 98, 46, 60, 13, kCmEdit, 0},
    {"Static", "", 1044, 162, 48, 44, 9, SS_LEFT, 0},
    {"Static", "", 32853, 7, 64, 90, 9, kCmCaption, 0},
    {"Edit", "", 1161, 98, 62, 60, 13, kCmEdit, 0},
    {"Static", "", 1046, 162, 64, 44, 9, SS_LEFT, 0},
    // The single values.
    {"Static", "Rotation &angle:", -1, 7, 80, 90, 9, kCmCaption, 0},
    {"Edit", "", 1178, 98, 78, 60, 13, kCmEdit, 0},
    {"Static", "(deg)", -1, 162, 80, 44, 9, SS_LEFT, 0},
    {"Static", "Scale &factor:", -1, 7, 80, 90, 9, kCmCaption, 0},
    {"Edit", "", 1180, 98, 78, 60, 13, kCmEdit, 0},
    {"Static", "", -1, 162, 80, 44, 9, SS_LEFT, 0},
    {"Static", "Mirror line a&ngle:", -1, 7, 80, 90, 9, kCmCaption, 0},
    {"Edit", "", 1181, 98, 78, 60, 13, kCmEdit, 0},
    {"Static", "(deg)", -1, 162, 80, 44, 9, SS_LEFT, 0},
    {"Static", "Number of &copies:", -1, 7, 96, 90, 9, kCmCaption, 0},
    {"Edit", "", 1179, 98, 94, 60, 13, kCmEdit, 0},
    {"Static", "", -1, 162, 96, 44, 9, SS_LEFT, 0},
    {"Button", "OK", IDOK, 45, 116, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 105, 116, 50, 14, WS_TABSTOP | BS_PUSHBUTTON, 0},
};

const DialogTemplate kViewsDialogs[] = {
    {1017, "Copy", 210, 137, WS_VISIBLE, kCopyMove, std::size(kCopyMove)},
};

}  // namespace

DialogTable ViewsDialogs() { return {kViewsDialogs, std::size(kViewsDialogs)}; }

}  // namespace Lexipack
