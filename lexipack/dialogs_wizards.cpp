// Dialog templates of the calculator wizards: the pages of the capacitance
// wizard (1190 welcome, 1191 electrodes, 1192 charge, 1093 complete) and of
// the inductance wizard (1084 welcome, 1087 energy, 1086 flux, 1085
// current, 1088 complete).
//
// Every page opens with its heading (1049, the large font of string 35454)
// and a line under it (1181, string 35455). A page that yields a value
// shows it in 1184 between its caption (1183), symbol (1182) and unit
// (1185): the values window's item takes those texts. Label trees are 1187
// (and the inductance's forward and return lists 1054 and 1055); the
// number of turns is 1195.

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace wizard_dialogs {

// Tree styles: buttons, lines, lines at the root, no drag by the tree
// itself, selection shown always; the inductance's lists select whole rows
// without buttons and lines.
constexpr std::uint32_t kLabelTree = WS_BORDER | WS_TABSTOP | 0x0037;
// Unlike kLabelTree, this style lacks the 0x0010 bit that keeps the tree from starting drags,
// because the flux page tells the user to drag labels between its lists. The button and line bits
// are also left out: a tree view does not combine whole-row selection with lines.
constexpr std::uint32_t kLabelList = WS_BORDER | WS_TABSTOP | 0x1000 | 0x0020;
// Sets a symbol flush against its edit: in a value row the symbol ends at 98 + 40 = 138 and the
// edit starts at 140.
constexpr std::uint32_t kRight = SS_RIGHT;

// In dialog units. The headings span 7 to 273, which leaves the same margin of 7 on both sides; a
// wider page needs wider headings, trees and texts as well.
constexpr int kPageWidth = 280;
// The lowest controls are the edits at y 130 with a height of 13, ending at 143, so 7 units remain
// below them. A value row placed lower than 130 eats into that margin.
constexpr int kPageHeight = 150;

// clang-format off
#define WIZARD_HEADING(heading, line)                                   \
    {"Static", heading, 1049, 7, 4, 266, 14, 0, 0},                     \
    {"Static", line, 1181, 7, 20, 266, 18, 0, 0}

// The value row of a page at height y: caption, symbol, edit, unit.
#define VALUE_ROW(y, caption, symbol, unit)                             \
    {"Static", caption, 1183, 7, (y) + 2, 90, 10, 0, 0},                \
    {"Static", symbol, 1182, 98, (y) + 2, 40, 10, kRight, 0},           \
    {"Edit", "", 1184, 140, (y), 70, 13, kEdit, 0},                     \
    {"Static", unit, 1185, 214, (y) + 2, 40, 10, 0, 0}

// Has only text: no tree and no value row, so a lookup of 1184 or 1187 on this page finds no
// control. The long text is one string made of adjacent literals, so each piece needs its own
// trailing space, and the two line breaks start the second paragraph.
const DialogControl kCapacitanceWelcome[] = {
    WIZARD_HEADING("Capacitance", "The capacitance of electrodes, from the solved field."),
    {"Static",
     "On the next pages choose the electrodes whose potentials make the voltage U, then the "
     "charges that make Q, and compute the energy W of the field. The last page shows "
     "C = Q / U and C = 2 W / U².\n\nTo take the charge an electrode carries, draw a "
     "contour around it in the field picture before starting: the contour's flux of D is "
     "offered as a charge.",
     -1, 7, 44, 266, 90, 0, 0},
};

// The tree ends at 40 + 84 = 124, above the value row at 130. VALUE_ROW(130, ...) puts the edit at
// 130 and the three texts at 132, which centres the 10-unit texts roughly on the 13-unit edit. The
// tree and row ids recur on other pages, so a control must be looked up in its own page's window.
const DialogControl kElectrodes[] = {
    WIZARD_HEADING("Electrodes", "Choose the electrodes: U is the highest potential less the "
                                 "lowest (one electrode stands against 0 V)."),
    {"SysTreeView32", "", 1187, 7, 40, 266, 84, kLabelTree, 0},
    VALUE_ROW(130, "Voltage", "U =", "V"),
};

// Two rows stand below the tree, so it is only 66 high and ends at 106. The energy row is written
// out because a second VALUE_ROW would repeat the ids 1182 to 1185; it uses 1186, 1188, 1189 and
// 1190 instead. Its unit is 16 wide rather than 40, ending at 230, to make room for the button at
// 232. Control 1190 does not clash with the welcome page's template 1190, since control ids and
// template ids are looked up separately.
const DialogControl kCharge[] = {
    WIZARD_HEADING("Charge and energy", "Choose the charges that make Q; the energy button "
                                        "integrates the field's energy W."),
    {"SysTreeView32", "", 1187, 7, 40, 266, 66, kLabelTree, 0},
    VALUE_ROW(112, "Charge", "Q =", "C"),
    {"Static", "Energy", 1186, 7, 131, 90, 10, 0, 0},
    {"Static", "W =", 1188, 98, 131, 40, 10, kRight, 0},
    {"Edit", "", 1189, 140, 129, 70, 13, kEdit, 0},
    {"Static", "J", 1190, 214, 131, 16, 10, 0, 0},
    {"Button", "&Energy", 1175, 232, 128, 42, 14, kPush, 0},
};

// Shows the three inputs and the capacitance by both formulas, all read-only, so they can be
// copied but not typed over. With Q = 2e-9 C, U = 10 V and W = 1e-8 J, Q / U gives 2e-10 F and 2 W
// / U squared gives 2e-8 / 100, also 2e-10 F. The first result sits in 1207, not in 1184, although
// its caption, symbol and unit keep the usual ids. Here 1187 is the second result's edit, not a
// tree.
const DialogControl kCapacitanceComplete[] = {
    WIZARD_HEADING("Capacitance", "From the charge and from the energy."),
    {"Static", "Charge Q =", -1, 7, 46, 130, 10, kRight, 0},
    {"Edit", "", 1205, 140, 44, 70, 13, kEdit | ES_READONLY, 0},
    {"Static", "C", -1, 214, 46, 40, 10, 0, 0},
    {"Static", "Voltage U =", -1, 7, 62, 130, 10, kRight, 0},
    {"Edit", "", 1206, 140, 60, 70, 13, kEdit | ES_READONLY, 0},
    {"Static", "V", -1, 214, 62, 40, 10, 0, 0},
    {"Static", "Energy W =", -1, 7, 78, 130, 10, kRight, 0},
    {"Edit", "", 1175, 140, 76, 70, 13, kEdit | ES_READONLY, 0},
    {"Static", "J", -1, 214, 78, 40, 10, 0, 0},
    {"Static", "Capacitance", 1183, 7, 102, 60, 10, 0, 0},
    {"Static", "C", 1182, 70, 102, 30, 10, kRight, 0},
    {"Static", "= Q / U =", -1, 101, 102, 36, 10, kRight, 0},
    {"Edit", "", 1207, 140, 100, 70, 13, kEdit | ES_READONLY, 0},
    {"Static", "F", 1185, 214, 102, 40, 10, 0, 0},
    {"Static", "C = 2 W / U{+2} =", -1, 60, 118, 77, 10, kRight, 0},
    {"Edit", "", 1187, 140, 116, 70, 13, kEdit | ES_READONLY, 0},
    {"Static", "F", -1, 214, 118, 40, 10, 0, 0},
};

// The choice between 1174 (flux) and 1176 (energy) decides which formula gives L. For I = 2 A, a
// linkage of 0.4 Wb gives 0.4 / 2 = 0.2 H, and a stored energy of 0.4 J gives 0.8 / 4 = 0.2 H.
const DialogControl kInductanceWelcome[] = {
    WIZARD_HEADING("Inductance", "The inductance of a coil, from the solved field."),
    {"Static", "Compute the inductance", -1, 7, 46, 266, 10, 0, 0},
    {"Button", "from the &flux linkage: L = |{gY} / I|", 1174, 17, 60, 250, 12, kFirstRadio, 0},
    {"Button", "from the stored &energy: L = 2 W / I{+2}", 1176, 17, 74, 250, 12, kRadio, 0},
    {"Static",
     "By flux linkage you put the labels of the coil's forward and return conductors (or the "
     "region of a closed contour, or the symmetry mark) into two lists.",
     -1, 7, 96, 266, 30, 0, 0},
};

// Needs no tree, because the energy covers every solved block and there is nothing to choose. The
// value row at 70 leaves a gap below the button, which ends at 60.
const DialogControl kEnergy[] = {
    WIZARD_HEADING("Energy", "The energy stored in the field of every solved block."),
    {"Button", "&Compute", 1127, 7, 46, 60, 14, kPush, 0},
    VALUE_ROW(70, "Energy", "W =", "J"),
};

// The upper arrow pair, 1193 and 1194, stands beside the forward list, and the lower pair, 1191
// and 1192, beside the return list, so the smaller ids belong to the lower list. The bottom row is
// written out because VALUE_ROW's caption would run from 7 to 97, over the turns field at 38 to
// 78. It keeps the ids 1182 to 1185, which the value lookup relies on.
const DialogControl kFlux[] = {
    WIZARD_HEADING("Flux linkage", "Move the labels of the coil's forward and return conductors "
                                   "into the lists (buttons, or drag them)."),
    {"SysTreeView32", "", 1187, 7, 40, 112, 84, kLabelList, 0},
    {"Button", ">", 1193, 124, 46, 22, 14, kPush, 0},
    {"Button", "<", 1194, 124, 62, 22, 14, kPush, 0},
    {"Button", ">", 1191, 124, 90, 22, 14, kPush, 0},
    {"Button", "<", 1192, 124, 106, 22, 14, kPush, 0},
    {"Static", "Forward:", -1, 151, 40, 60, 8, 0, 0},
    {"SysTreeView32", "", 1054, 151, 49, 122, 32, kLabelList, 0},
    {"Static", "Return:", -1, 151, 84, 60, 8, 0, 0},
    {"SysTreeView32", "", 1055, 151, 93, 122, 32, kLabelList, 0},
    {"Static", "&Turns:", -1, 7, 132, 30, 10, 0, 0},
    {"Edit", "", 1195, 38, 130, 40, 13, kEdit, 0},
    {"Static", "Flux", 1183, 84, 132, 30, 10, 0, 0},
    {"Static", "{gY} =", 1182, 114, 132, 24, 10, kRight, 0},
    {"Edit", "", 1184, 140, 130, 70, 13, kEdit, 0},
    {"Static", "Wb", 1185, 214, 132, 40, 10, 0, 0},
};

// The bottom row has the same places and ids as on the flux page, the turns in 1195 included; only
// the caption, symbol and unit differ. The tree takes the buttons-and-lines style, since labels
// are chosen here and not dragged to another list.
const DialogControl kCurrent[] = {
    WIZARD_HEADING("Current", "Choose the conductors that carry the coil's current."),
    {"SysTreeView32", "", 1187, 7, 40, 266, 84, kLabelTree, 0},
    {"Static", "&Turns:", -1, 7, 132, 30, 10, 0, 0},
    {"Edit", "", 1195, 38, 130, 40, 13, kEdit, 0},
    {"Static", "Current", 1183, 84, 132, 30, 10, 0, 0},
    {"Static", "I =", 1182, 114, 132, 24, 10, kRight, 0},
    {"Edit", "", 1184, 140, 130, 70, 13, kEdit, 0},
    {"Static", "A", 1185, 214, 132, 40, 10, 0, 0},
};

// The first row's caption, symbol and unit have ids of their own, 35375 to 35377, so that code can
// reach and change them; the current row's texts share -1 and cannot be told apart by id. The
// result is a normal value row, so its edit 1184 is not read-only, unlike the two above it.
const DialogControl kInductanceComplete[] = {
    WIZARD_HEADING("Inductance", "From the chosen method."),
    {"Static", "Flux linkage", 35375, 7, 48, 90, 10, 0, 0},
    {"Static", "{gY} =", 35376, 98, 48, 40, 10, kRight, 0},
    {"Edit", "", 1175, 140, 46, 70, 13, kEdit | ES_READONLY, 0},
    {"Static", "Wb", 35377, 214, 48, 40, 10, 0, 0},
    {"Static", "Current", -1, 7, 64, 90, 10, 0, 0},
    {"Static", "I =", -1, 98, 64, 40, 10, kRight, 0},
    {"Edit", "", 1080, 140, 62, 70, 13, kEdit | ES_READONLY, 0},
    {"Static", "A", -1, 214, 64, 40, 10, 0, 0},
    VALUE_ROW(88, "Inductance", "L =", "H"),
};
#undef VALUE_ROW
#undef WIZARD_HEADING
// clang-format on

const DialogTemplate kWizardDialogs[] = {
    {1190, "Welcome", kPageWidth, kPageHeight, 0, kCapacitanceWelcome,
     std::size(kCapacitanceWelcome)},
    {1191, "Electrodes", kPageWidth, kPageHeight, 0, kElectrodes, std::size(kElectrodes)},
    {1192, "Charge", kPageWidth, kPageHeight, 0, kCharge, std::size(kCharge)},
    {1093, "Capacitance", kPageWidth, kPageHeight, 0, kCapacitanceComplete,
     std::size(kCapacitanceComplete)},
    {1084, "Welcome", kPageWidth, kPageHeight, 0, kInductanceWelcome,
     std::size(kInductanceWelcome)},
    {1087, "Energy", kPageWidth, kPageHeight, 0, kEnergy, std::size(kEnergy)},
    {1086, "Flux Linkage", kPageWidth, kPageHeight, 0, kFlux, std::size(kFlux)},
    {1085, "Current", kPageWidth, kPageHeight, 0, kCurrent, std::size(kCurrent)},
    {1088, "Inductance", kPageWidth, kPageHeight, 0, kInductanceComplete,
     std::size(kInductanceComplete)},
};

}  // namespace wizard_dialogs

// Hands out a view of the static page table, not a copy: the pointer stays good for the life of
// the program and the caller must not free it.
DialogTable WizardDialogs() {
    // The count follows the array, so a new page needs only its own row in kWizardDialogs.
    return {wizard_dialogs::kWizardDialogs, std::size(wizard_dialogs::kWizardDialogs)};
}

}  // namespace Lexipack
