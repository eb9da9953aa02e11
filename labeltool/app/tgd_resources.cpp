/*
 * Answers requests for the program's texts, menus, shortcut keys, tool bar drawings and dialog
 * layouts by numeric id, out of constant tables. InstallTgdResources hands the platform one table
 * of lookup functions, and requests by id then come back through those. Menus, shortcuts and
 * bitmaps are looked up in the tables here alone; texts, dialogs and picture strips go on to
 * tables kept by single dialogs and last to the platform's built-in module. The first table that
 * knows an id wins, so a number used again in an earlier table hides the later one. The tables
 * here never change at run time, so pointers into them stay valid for the life of the program and
 * must not be freed.
 */
#include "labeltool/app/tgd_resources.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "labeltool/app/app_strings.h"
#include "labeltool/app/step_dlg_strings.h"
#include "labeltool/app/value_dlg_resources.h"
#include "labeltool/engine/engine_strings.h"
#include "labeltool/app/result_plot.h"
#include "labeltool/app/points_dlg.h"
#include "labeltool/app/serial_recording.h"
// The label trees' pictures and texts.
#include "labeltool/app/label_tree_pictures.h"
#include "labeltool/app/contour_dlg_resources.h"
#include "platform/resources/bitmap_template.h"
#include "platform/resources/dialog_template.h"
#include "platform/resources/menu_template.h"
#include "platform/resources/resource_module.h"
#include "platform/win/list_ctrl.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_defs.h"

namespace {

using Resources::AccelEntry;
using Resources::AccelTemplate;
using Resources::DialogControl;
using Resources::DialogTemplate;
using Resources::MenuEntry;
using Resources::MenuTemplate;
using Resources::ToolbarBitmap;

// A plain aggregate of an id and a literal, so that the whole table can be constexpr and needs no
// construction at start-up.
struct TgdWindowStringRow {
    unsigned id;
    // May hold several parts split by newlines: row 129 has seven, from the window title to the
    // file type's name, and a command's row has the status bar prompt, then the tool tip. Their
    // order and number carry the meaning. Texts with %d or %s are formats, so a reworded text must
    // keep the same conversions in the same order.
    const char* text;
};

// Sorted by id; the lookup relies on it (a test checks it). No id of the
// documents' or the engine's tables appears here.
constexpr TgdWindowStringRow kTgdWindowStrings[] = {
    {128, "Calvora Tagdrift"},
    {129,
     "Calvora Serial Analysis\nSerial Analysis\nSerial Calculations\nSerial Analysis Settings "
     "(*.tgd)\n.tgd\nTGD.Document\nTagdrift Serial Analysis Settings"},
    {131,
     "Calvora Tolerance Analysis\nTolerance Analysis\nTolerance Analysis\nTolerance Analysis "
     "Settings (*.kta)\n.kta\nTGD.ToleranceAnalysis\nTagdrift Tolerance Analysis Settings"},
    {132,
     "Calvora Optimization\nOptimization\nOptimization\nOptimization Settings "
     "(*.kva)\n.kva\nTGD.Optimization\nTagdrift Optimization Settings"},
    {136, "Please select one or several problems from the list."},
    {137, "Please select one or several values from the list."},
    {153, "Please select some step or substep."},
    {154, "You cannot delete step 0."},
    {177, "Copy operation is not supported for this page."},
    {190, "After performing step %d"},
    {191, "Are you sure you want to remove %d values?"},
    {192, "Are you sure you want to remove value '%s'?"},
    {198, "Are you sure you want to delete '%s'?"},
    {243, "Step"},
    {282, " %d times"},
    {286, "Cancel"},
    {338, "Start"},
    {339, "Values"},
    {341, "Results"},
    {342, "Plots for Results"},
    {343, "Name"},
    {344, "Show Max / Min"},
    {345, "Step number and how many times this step was repeated"},
    {347, "E&dit Value..."},
    {348, "E&dit Step..."},
    {349, "View &Model"},
    {350, "Dele&te Value"},
    {351, "&Insert Steps..."},
    {352, "View F&ield"},
    {353, "Move &Up"},
    {354, "Dele&te Step"},
    {355, "View &Contours..."},
    {356, "Move Do&wn"},
    {357, " Press \"Get Results\" to update problems and results."},
    {359, "%d model%s opened"},
    {360, "Results for %d problem%s displayed"},
    {361, "Results on contours for %d problem%s displayed"},
    {363, "%d value%s moved"},
    {364, "%d value%s deleted"},
    {365, "Set Base Problem"},
    {366, "Results for %d problem%s copied to clipboard."},
    {367, "There could be some errors during the problem generation."},
    {368, "Some files for generated problems are missing."},
    {369, "%s were changed."},
    {370, "Name of the base problem was changed."},
    {371, "Base problem was changed."},
    {372, "Model for the base problem was changed."},
    {373, "Data of the base problem were changed."},
    {374, "Library data were changed."},
    {377, "Base problem"},
    {385, "Progress"},
    {409,
     "<h3>Serial analysis</h3><p>A serial analysis changes the base problem step by step: each "
     "step moves, rotates or scales labelled shapes, or changes a property of labels, circuit "
     "elements or the problem, and may be repeated. After every step a new problem is generated "
     "and solved.</p><p>Choose the <b>base problem</b> below, add the <b>values</b> you want to "
     "see on the Values page, record the <b>steps</b>, then press <b>Get Results</b>: the "
     "Results page lists every value of every problem, the Plots page draws them.</p>"},
    {436, "Calvora Problems (*.pbm)|*.pbm||"},
    {457,
     "<h3>Tolerance analysis</h3><p>A tolerance analysis asks how much the results spread when "
     "dimensions and properties of the base problem vary at random within their tolerances.</p>"
     "<p>Choose the <b>base problem</b>, add the <b>values</b> with their allowed deviations and "
     "the <b>variations</b> with their tolerances, give the number of runs and press "
     "<b>Simulate</b>. The Statistics page shows the nominal value, the spread and the share of "
     "defects of every value.</p>"},
    {469,
     "<h3>Optimisation</h3><p>An optimisation looks for the dimensions and properties of the "
     "base problem, within their ranges, that bring one value, the goal, to its maximum, its "
     "minimum or close to a target.</p><p>Choose the <b>base problem</b>, add the values and "
     "the goal, add the <b>variations</b> with their ranges and press <b>Do Optimization</b>. "
     "The best run is marked on the Results page.</p>"},
    {503, "Serial Analysis"},
    {504, "Tolerance Analysis"},
    {505,
     "<p><b>Tolerance analysis</b></p><p>Dimensions and properties of the base problem vary at "
     "random within their tolerances; the program solves a number of random runs and shows the "
     "statistics of the values you chose: nominal value, average, standard deviation, "
     "tolerance limits and the share of defects.</p>"},
    {506,
     "<p><b>Serial analysis</b></p><p>The base problem is changed step by step (moves, "
     "rotations, scalings, property changes), a new problem is solved after every step, and the "
     "values you chose are listed and plotted for every step.</p>"},
    {507, "<p>Please select an analysis type.</p>"},
    {510, "Statistics"},
    {511, "Max.Deviation"},
    {513, "Description"},
    {514, "Variation"},
    {516, "Tolerance"},
    {517, "% of Defects"},
    {518, "Std.Deviation"},
    {523, "Lower Tolerance Limit"},
    {524, "Upper Tolerance Limit"},
    {543, "Optimization"},
    {580, "Variations"},
    {581, "Variation"},
    {582, "&Edit Variation..."},
    {583, "Dele&te Variation"},
    {594, "Goal"},
    {595,
     "<p><b>Optimization</b></p><p>The program searches the ranges of the variations you give "
     "for the problem whose goal value is largest, smallest or closest to a target, solving one "
     "problem per trial, and marks the best run.</p>"},
    {813, "Delete is not supported for this page."},
    {900, "%s is not available in this build."},
    {904, "The View Contours window could not be opened."},
    {906, "The help file"},
    {908, "Calvora Tagdrift, version %s"},
    {909, "The label varier of Calvora: serial analyses, tolerance analyses and optimisations of "
          "a Calvex problem."},
    {910, "Record &Steps..."},
    {911, "Add &Variations..."},
    {912, "&Simulate"},
    {913, "&Do Optimization"},
    {914, "Add Va&lues..."},
    {915, "Get &Results"},
    {916, "Add Va&lues && Goal..."},
    {917, "Runs:"},
    {918, "Max &runs:"},
    {919, "%d of %d runs failed"},
    {920, "Save changes to %s?"},
    {921, "%s has changes that are not saved; save or close it first."},
    {57345, "Ready"},
    {61712, "Please enter an integer."},
    {61713, "Please enter a number."},
    {61714, "Please enter an integer between %d and %d."},
    {61715, "Please enter a number between %s and %s."},
    {61716, "Please enter no more than %d characters."},
    {61718, "Please enter a positive integer."},
    {57600, "Create a new analysis\nNew"},
    {57601, "Open an existing analysis\nOpen"},
    {57603, "Save the active analysis\nSave"},
    {57604, "Save the active analysis with a new name\nSave As"},
    {57616, "Open this analysis"},
    {57634, "Copy the selection and put it on the Clipboard\nCopy"},
    {57664, "Display program information, version number and copyright\nAbout"},
    {57665, "Quit the application; prompts to save the analysis\nExit"},
    {57667, "List Help topics\nHelp Topics"},
    {59392, "Show or hide the toolbar\nToggle ToolBar"},
    {59393, "Show or hide the status bar\nToggle StatusBar"},
};

// ---- Menus -------------------------------------------------------------

constexpr std::uint32_t kTgdPopup = Resources::kMenuPopup;
// Separator rows carry a null text and command 0, so code that walks a menu table must look at
// this flag before it reads the text.
constexpr std::uint32_t kTgdSep = Resources::kMenuSeparator;

// The menu macros expand to bare rows of a flat list: a level 0 popup row opens a menu, and the
// level 1 rows after it belong to it until the next level 0 row. This one leaves the File menu
// open, so further level 1 rows or TGD_FILE_TAIL must follow directly. The key named after the tab
// is only shown; the key itself works through the shortcut tables below, so change both together.
#define TGD_FILE_HEAD {0, "&File", 0, kTgdPopup}, {1, "&New\tCtrl+N", 57600, 0}, \
    {1, "&Open...\tCtrl+O", 57601, 0}
// Starts with a separator, so whatever is put before it is set off without a line of its own.
// Entry 57616 is created grayed and cannot be chosen as it stands.
#define TGD_FILE_TAIL {1, nullptr, 0, kTgdSep}, {1, "Recent File", 57616, Resources::kMenuGrayed}, \
    {1, nullptr, 0, kTgdSep}, {1, "E&xit", 57665, 0}
// Commands 59392 and 59393 have rows in the text table too, which give their prompts and tool
// tips; a renumbered command needs its text moved with it.
#define TGD_VIEW_MENU {0, "&View", 0, kTgdPopup}, {1, "&Toolbar", 59392, 0}, \
    {1, "&Status Bar", 59393, 0}
// Comes last in each menu bar built below, which keeps Help at the right end.
#define TGD_HELP_MENU {0, "&Help", 0, kTgdPopup}, {1, "&Help Topics", 57667, 0}, \
    {1, nullptr, 0, kTgdSep}, {1, "&About Calvora Tagdrift...", 57664, 0}
// Puts Save and Save As between the two halves of the File menu. The inner macros are expanded
// where this one is used, not here, so all of them must stay defined until the last menu bar is
// built; the #undef lines come after that.
#define TGD_DOC_FILE TGD_FILE_HEAD, {1, "&Save\tCtrl+S", 57603, 0}, {1, "Save &As...", 57604, 0}, \
    TGD_FILE_TAIL
// Delete is command 32782 and relies on the plain Delete key's row in kTgdDocKeys and
// kTgdOptimizationKeys. The shared shortcut rows do not hold it, so a new table for a window with
// this menu has to add it.
#define TGD_EDIT_MENU {0, "&Edit", 0, kTgdPopup}, {1, "&Copy\tCtrl+C", 57634, 0}, \
    {1, "&Delete\tDel", 32782, 0}

// The menu bar without Save, Save As and Edit, whose commands need an analysis to work on.
const MenuEntry kTgdMainMenu[] = {TGD_FILE_HEAD, TGD_FILE_TAIL, TGD_VIEW_MENU, TGD_HELP_MENU};
// Serves two ids, 129 and 131, so an entry added here appears for both the serial and the
// tolerance analysis.
const MenuEntry kTgdDocMenu[] = {TGD_DOC_FILE, TGD_EDIT_MENU, TGD_VIEW_MENU, TGD_HELP_MENU};
// The document menu with a Tools popup before Help. It repeats the list of macros instead of
// extending kTgdDocMenu, so a popup added to one must be added to the other by hand.
const MenuEntry kTgdOptimizationMenu[] = {
    TGD_DOC_FILE, TGD_EDIT_MENU, TGD_VIEW_MENU, {0, "&Tools", 0, kTgdPopup},
    {1, "&Load Steps from File...\tCtrl+Alt+L", 32787, 0}, TGD_HELP_MENU};
// A context menu: one level 0 popup wraps the commands, as is usual for Win32 menu resources,
// where the first submenu is what gets shown. Command numbers and menu ids are separate sets: 138
// here is the command View Model, while menu 138 in kTgdMenus is the Values popup.
const MenuEntry kTgdResultsPopup[] = {
    {0, "Results", 0, kTgdPopup}, {1, "Get &Results", 148, 0}, {1, nullptr, 0, kTgdSep},
    {1, "View &Model", 138, 0},   {1, "View F&ield", 150, 0},  {1, "View &Contours...", 151, 0}};
// Edit, Delete and the two moves are commands 105 to 108, set apart from Add Values (104), which
// needs no value to act on.
const MenuEntry kTgdValuesPopup[] = {
    {0, "Values", 0, kTgdPopup}, {1, "Add Va&lues...", 104, 0}, {1, nullptr, 0, kTgdSep},
    {1, "&Edit...", 105, 0},     {1, "Dele&te", 106, 0},        {1, "Move &Up", 107, 0},
    {1, "Move Do&wn", 108, 0}};
// Commands 143 to 146 are the steps' own. Number 143 is also the id of the Variations popup in
// kTgdMenus, which does no harm because menus and commands are looked up separately.
const MenuEntry kTgdStepsPopup[] = {
    {0, "Steps", 0, kTgdPopup}, {1, "Record &Steps...", 143, 0}, {1, nullptr, 0, kTgdSep},
    {1, "E&dit...", 145, 0},    {1, "&Insert...", 144, 0},       {1, "Dele&te", 146, 0}};
// One popup for both kinds of analysis that have variations; its commands 32779 to 32781 lie
// directly below the Edit menu's Delete, 32782.
const MenuEntry kTgdVariationsPopup[] = {
    {0, "Variations", 0, kTgdPopup}, {1, "Add Va&riations...", 32779, 0},
    {1, nullptr, 0, kTgdSep},        {1, "&Edit...", 32780, 0},
    {1, "Dele&te", 32781, 0}};

#undef TGD_FILE_HEAD
#undef TGD_FILE_TAIL
#undef TGD_VIEW_MENU
#undef TGD_HELP_MENU
#undef TGD_DOC_FILE
#undef TGD_EDIT_MENU

// Ids 128, 129, 131 and 132 appear again in kTgdAccelerators and in the text table: by the usual
// framework convention one number names a window's menu, shortcuts and title text together, so a
// new kind of window needs a row in each. The other four ids are context menus and have no
// shortcuts. The counts come from std::size, so entries can be added to a menu without touching
// this table.
const MenuTemplate kTgdMenus[] = {
    {128, kTgdMainMenu, std::size(kTgdMainMenu)},
    {129, kTgdDocMenu, std::size(kTgdDocMenu)},
    {131, kTgdDocMenu, std::size(kTgdDocMenu)},
    {132, kTgdOptimizationMenu, std::size(kTgdOptimizationMenu)},
    {137, kTgdResultsPopup, std::size(kTgdResultsPopup)},
    {138, kTgdValuesPopup, std::size(kTgdValuesPopup)},
    {142, kTgdStepsPopup, std::size(kTgdStepsPopup)},
    {143, kTgdVariationsPopup, std::size(kTgdVariationsPopup)},
};

// ---- Shortcuts ---------------------------------------------------------

constexpr std::uint8_t kTgdV = Resources::kAccelVirtKey;
// Each combination repeats kAccelVirtKey, because without that flag the key field is read as a
// character code and not as a virtual key. For letters the virtual key equals the capital's code,
// hence 'N' and not 'n' in the rows below.
constexpr std::uint8_t kTgdCtrl = Resources::kAccelVirtKey | Resources::kAccelControl;
// Tells Shift+Delete (57635) from plain Delete (32782): both rows have key 0x2E and differ in
// nothing but the flags and the command.
constexpr std::uint8_t kTgdShift = Resources::kAccelVirtKey | Resources::kAccelShift;
// In the shared rows only Alt+Backspace uses it; Ctrl+Alt+L adds the Alt flag to kTgdCtrl instead.
constexpr std::uint8_t kTgdAlt = Resources::kAccelVirtKey | Resources::kAccelAlt;

// The shared rows, each as flags, key, command. Four commands have two keys: 57634 (Ctrl+C,
// Ctrl+Insert), 57635 (Ctrl+X, Shift+Delete), 57637 (Ctrl+V, Shift+Insert) and 57643 (Ctrl+Z,
// Alt+Backspace). Only the first of these four also stands in a menu above; the rest, like 57680
// and 57681 on F6, are reached by key alone as far as these tables go.
#define TGD_COMMON_KEYS                                                                        \
    {kTgdCtrl, 'N', 57600}, {kTgdCtrl, 'O', 57601}, {kTgdCtrl, 'S', 57603},                    \
        {kTgdCtrl, 'C', 57634}, {kTgdCtrl, 0x2D /* Insert */, 57634}, {kTgdCtrl, 'X', 57635},  \
        {kTgdShift, 0x2E /* Delete */, 57635}, {kTgdCtrl, 'V', 57637},                         \
        {kTgdShift, 0x2D, 57637}, {kTgdCtrl, 'Z', 57643}, {kTgdAlt, 0x08 /* Back */, 57643},   \
        {kTgdV, 0x75 /* F6 */, 57680}, {kTgdShift, 0x75, 57681}

// The only table with Ctrl+P, and the only one without the Delete command, since its menu bar has
// no Edit menu.
const AccelEntry kTgdMainKeys[] = {TGD_COMMON_KEYS, {kTgdCtrl, 'P', 57607}};
// Adds plain Delete, the key that the Edit menu's entry 32782 shows.
const AccelEntry kTgdDocKeys[] = {TGD_COMMON_KEYS, {kTgdV, 0x2E, 32782}};
// Repeats the Delete row, because the tables do not build on one another, and adds the key for
// Load Steps from File. Its flags are virtual key, Control and Alt together, so plain Ctrl+L stays
// free.
const AccelEntry kTgdOptimizationKeys[] = {
    TGD_COMMON_KEYS, {kTgdV, 0x2E, 32782},
    {static_cast<std::uint8_t>(kTgdCtrl | Resources::kAccelAlt), 'L', 32787}};
#undef TGD_COMMON_KEYS

// Keep the ids in step with the first four rows of kTgdMenus: a menu whose id is missing here
// still shows its key names, but the keys do nothing.
const AccelTemplate kTgdAccelerators[] = {
    {128, kTgdMainKeys, std::size(kTgdMainKeys)},
    {129, kTgdDocKeys, std::size(kTgdDocKeys)},
    {131, kTgdDocKeys, std::size(kTgdDocKeys)},
    {132, kTgdOptimizationKeys, std::size(kTgdOptimizationKeys)},
};

// ---- Tool bar: New, Open, Save, Copy, About ------------------------------
// 16 x 16 drawings; ink: outline #303030, blue #2a62b8, green #2e8b3a.

constexpr char kTgdDrawNew[] =
    "<path d='M3.5 1.5h6l3 3v10h-9z' fill='#fff' stroke='#303030'/>"
    "<path d='M9.5 1.5v3h3' fill='none' stroke='#303030'/>"
    "<path d='M5.5 11.5l2-3 2 1.5 2-4' fill='none' stroke='#2a62b8'/>";
// Outlines run on half pixels: a line one pixel wide centred on 3.5 fills the row from 3 to 4
// exactly, where one centred on 3 would blur over two rows. The lighter front is drawn second, so
// that it covers the lower part of the folder's back.
constexpr char kTgdDrawOpen[] =
    "<path d='M1.5 3.5h5l1 1.5h6v8.5h-12z' fill='#e8b820' stroke='#7a5a00'/>"
    "<path d='M1.5 13.5l2.5-6.5h11.5l-2.5 6.5z' fill='#f6d970' stroke='#7a5a00'/>";
// The label and the shutter have no outline, so they use whole numbers: x 4 with width 7 fills the
// pixels 4 to 10.
constexpr char kTgdDrawSave[] =
    "<path d='M1.5 1.5h11l2 2v11h-13z' fill='#2a62b8' stroke='#1b3f78'/>"
    "<rect x='4' y='2' width='7' height='5' fill='#fff'/>"
    "<rect x='4' y='10' width='8' height='4' fill='#d8d8d8'/>";
// The order of the paths matters: the second sheet has an opaque white fill and hides the first
// one's corner, from 6.5 to 8.5 across and 5.5 to 10.5 down. Drawn the other way round, the wrong
// sheet would lie in front.
constexpr char kTgdDrawCopy[] =
    "<path d='M1.5 1.5h7v9h-7z' fill='#fff' stroke='#303030'/>"
    "<path d='M6.5 5.5h8v9h-8z' fill='#fff' stroke='#303030'/>"
    "<path d='M8.5 8.5h4M8.5 10.5h4M8.5 12.5h3' stroke='#2a62b8'/>";
// Centred on 8, 8: the circle reaches from 1.5 to 14.5, and the letter's two bars are two pixels
// wide, from 7 to 9. The bars come after the circle, which would otherwise cover them.
constexpr char kTgdDrawAbout[] =
    "<circle cx='8' cy='8' r='6.5' fill='#2e8b3a' stroke='#1d5a25'/>"
    "<rect x='7' y='7' width='2' height='5' fill='#fff'/>"
    "<rect x='7' y='4' width='2' height='2' fill='#fff'/>";

// A picture is known by its place here, from 0 for New to 4 for About, so a new one belongs at the
// end unless the tool bar's buttons are renumbered as well.
const char* const kTgdToolbarPictures[] = {kTgdDrawNew, kTgdDrawOpen, kTgdDrawSave, kTgdDrawCopy,
                                           kTgdDrawAbout};
// Bitmap 128 is the only one, and a request for another id gets null from TgdModuleBitmap.
const ToolbarBitmap kTgdBitmaps[] = {{128, kTgdToolbarPictures, std::size(kTgdToolbarPictures)}};

// ---- Dialogs -----------------------------------------------------------

constexpr std::uint32_t kTgdPush = WS_TABSTOP | BS_PUSHBUTTON;
// The button that Enter presses, so a dialog has at most one. BS_DEFPUSHBUTTON is a button type
// and takes the place of BS_PUSHBUTTON; it is not added to it. Rows that follow radio buttons add
// WS_GROUP, which ends the group the arrow keys move in.
constexpr std::uint32_t kTgdDefault = WS_TABSTOP | BS_DEFPUSHBUTTON;
// Keeps the tab stop, so that a text that cannot be edited can still be reached, scrolled and
// copied; ES_AUTOHSCROLL lets a long path run past the right edge.
constexpr std::uint32_t kTgdReadOnly = WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER;
// LVS_SHOWSELALWAYS keeps the selected rows marked while the focus is on a button, so the user
// still sees what the button will act on.
constexpr std::uint32_t kTgdReport = WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS;
// The user can only pick from the list. The height in a combo box's row is that of the opened
// list, not of the closed box: 120 in the forms leaves room for the lines that drop down.
constexpr std::uint32_t kTgdDropList = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
// Unlike kTgdDropList this also takes typed text. The runs box uses it, so whoever reads that box
// must expect input that is not in its list, or not a number.
constexpr std::uint32_t kTgdDropDown = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN;

// Rows give class, text, id, left, top, width, height and style, measured in dialog units, which
// grow with the font. OK starts at 178 and is 50 wide, so it ends at 228, flush with the texts (12
// + 216). The order of the rows is also the tab order, and a label's & key leads to the next
// control after it, so a label must stay directly before its field. Ids need to be unique only
// within one dialog: 1038 is a list in one and a radio button in another.
const DialogControl kTgdAboutControls[] = {
    {"Static", "Calvora Tagdrift", 1052, 12, 10, 216, 10, SS_LEFT, 0},
    {"Static", "", 1053, 12, 24, 216, 26, SS_LEFT, 0},
    {"Static", "Copyright (C) Norvelle", -1, 12, 54, 216, 8, SS_LEFT, 0},
    {"Button", "OK", IDOK, 178, 68, 50, 14, kTgdDefault | WS_GROUP, 0},
};

// The new-analysis dialog: the kinds' list and, in the placeholder 1065,
// the chosen kind's description (an HTML view made over it).
const DialogControl kTgdNewAnalysisControls[] = {
    {"Static", "Choose the &type of analysis:", -1, 5, 5, 283, 8, SS_LEFT, 0},
    {"SysListView32", "", 1038, 5, 15, 283, 37,
     WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS, 0},
    {"Static", "", -1, 5, 56, 283, 1, SS_LEFT | WS_BORDER, 0},
    {"Static", "&Description:", -1, 5, 60, 283, 8, SS_LEFT, 0},
    {"Static", "", 1065, 5, 70, 283, 64, SS_LEFT | WS_BORDER, 0},
    {"Button", "OK", IDOK, 181, 140, 50, 14, kTgdDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 238, 140, 50, 14, kTgdPush, 0},
};

// The repetition settings of a step.
const DialogControl kTgdRepeatControls[] = {
    {"Button", "Rep&eat step   ", 1038, 7, 9, 62, 10, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0},
    {"Edit", "", 1037, 72, 7, 40, 13, WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, 0},
    {"Static", "times", -1, 116, 9, 30, 8, SS_LEFT, 0},
    {"Button", "Repeat &while possible", 1039, 7, 26, 120, 10, BS_AUTORADIOBUTTON, 0},
    {"Button", "OK", IDOK, 154, 7, 50, 14, kTgdDefault | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 154, 24, 50, 14, kTgdPush, 0},
};

// The help file, in an HTML view made over the placeholder.
const DialogControl kTgdHelpControls[] = {
    {"Static", "", kTgdHelpPlaceholder, 5, 5, 390, 240, SS_LEFT | WS_BORDER, 0},
    {"Button", "Close", IDCANCEL, 345, 250, 50, 14, kTgdDefault | WS_GROUP, 0},
};

// The step dialog: labels on the left, the step type's controls on the right
// (the move and property groups share their place), two rows of buttons.
const DialogControl kTgdStepControls[] = {
    {"Static", "&Labels:", 7000, 7, 7, 95, 8, SS_LEFT, 0},
    {"SysTreeView32", "", 1000, 7, 17, 95, 128,
     WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0},
    {"Static", "&Step type:", -1, 108, 7, 135, 8, SS_LEFT, 0},
    {"ComboBox", "", 1048, 108, 17, 135, 60, kTgdDropList, 0},
    {"Button", "Method", 1035, 108, 33, 135, 44, BS_GROUPBOX, 0},
    {"Button", "&Displacement", 1036, 114, 43, 100, 10, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0},
    {"Button", "R&otation", 1037, 114, 53, 100, 10, BS_AUTORADIOBUTTON, 0},
    {"Button", "S&caling", 1038, 114, 63, 100, 10, BS_AUTORADIOBUTTON, 0},
    {"Button", "Displacement Vector", 1051, 108, 80, 135, 60, BS_GROUPBOX, 0},
    {"Static", "dx =", 1007, 114, 93, 22, 8, SS_LEFT, 0},
    {"Edit", "", 1160, 138, 91, 98, 12, WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, 0},
    {"Static", "", 1044, 114, 93, 1, 1, SS_LEFT, 0},
    {"Static", "dy =", 1008, 114, 108, 22, 8, SS_LEFT, 0},
    {"Edit", "", 1161, 138, 106, 98, 12, WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, 0},
    {"Static", "", 1046, 114, 108, 1, 1, SS_LEFT, 0},
    {"Static", "An&gle:", 1164, 114, 123, 24, 8, SS_LEFT, 0},
    {"Edit", "", 1178, 138, 121, 50, 12, WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, 0},
    {"Static", "(deg)", 1043, 192, 123, 46, 8, SS_LEFT, 0},
    {"Static", "Label &Properties:", 1050, 108, 33, 135, 8, SS_LEFT, 0},
    {"SysTreeView32", "", 1049, 108, 43, 135, 56,
     WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0},
    {"Button", "Set Propert&y", 1052, 108, 100, 135, 47, BS_GROUPBOX, 0},
    {"Static", "&Method:", 1010, 114, 112, 34, 8, SS_LEFT, 0},
    {"ComboBox", "", 1053, 150, 110, 88, 60, kTgdDropList, 0},
    {"Static", "Valu&e:", 1165, 114, 124, 34, 8, SS_LEFT, 0},
    {"Edit", "", 1179, 150, 122, 88, 12, WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, 0},
    {"Static", "&Now:", 1166, 114, 136, 34, 8, SS_LEFT, 0},
    {"Edit", "", 1180, 150, 134, 88, 12, kTgdReadOnly, 0},
    {"Button", "&Add Step", 1009, 7, 150, 75, 14, kTgdDefault | WS_GROUP, 0},
    {"Button", "&Repeat Last Step", 1002, 86, 150, 84, 14, kTgdPush, 0},
    {"Button", "Close", IDCANCEL, 193, 150, 50, 14, kTgdPush, 0},
    {"Button", "Add as a S&ubstep", 1006, 7, 168, 75, 14, kTgdPush, 0},
    {"Button", "Repeat &While Possible", 1029, 86, 168, 84, 14, kTgdPush, 0},
};

// The three forms share the base view's controls; each kind adds its page
// and its run box. Pages lie over each other inside the tab 1010; the view
// shows the controls of the page chosen. The right-hand column holds the
// kind's three fixed buttons and the four page buttons.
#define TGD_FORM_COMMON(ADD_VALUES, SECOND, RUN)                                               \
    {"SysTabControl32", "", 1010, 7, 7, 390, 240, WS_TABSTOP, 0},                              \
        {"Button", ADD_VALUES, 1003, 404, 7, 72, 14, kTgdPush, 0},                              \
        {"Button", SECOND, 1001, 404, 24, 72, 14, kTgdPush, 0},                                 \
        {"Button", RUN, 1019, 404, 41, 72, 14, kTgdPush, 0},                                    \
        {"Button", "", 1022, 404, 72, 72, 14, kTgdPush, 0},                                     \
        {"Button", "", 1023, 404, 89, 72, 14, kTgdPush, 0},                                     \
        {"Button", "", 1009, 404, 106, 72, 14, kTgdPush, 0},                                    \
        {"Button", "", 1013, 404, 123, 72, 14, kTgdPush, 0},                                    \
        {"Static", "", 1014, 14, 26, 376, 150, SS_LEFT | WS_BORDER, 0},                         \
        {"SysTabControl32", "", 1100, 14, 180, 376, 14, WS_TABSTOP, 0},                          \
        {"Static", "Base &problem:", 1016, 14, 204, 200, 8, SS_LEFT, 0},                         \
        {"Edit", "", 1000, 14, 214, 300, 13, kTgdReadOnly, 0},                                   \
        {"Button", "&Base Problem...", 1015, 318, 213, 72, 14, kTgdPush, 0},                     \
        {"SysListView32", "", 1012, 14, 26, 376, 214, kTgdReport, 0},                            \
        {"SysListView32", "", 1011, 14, 26, 376, 186, kTgdReport, 0},                            \
        {"Edit", "", 1005, 14, 216, 376, 24,                                                     \
         WS_BORDER | ES_MULTILINE | ES_READONLY, 0},                                             \
        {"Static", "Show as &X:", 1032, 14, 28, 40, 8, SS_LEFT, 0},                              \
        {"ComboBox", "", 1030, 56, 26, 130, 120, kTgdDropList, 0},                               \
        {"Static", "Show as &Y:", 1033, 196, 28, 40, 8, SS_LEFT, 0},                             \
        {"ComboBox", "", 1031, 238, 26, 150, 120, kTgdDropList, 0},                              \
    {                                                                                            \
        "Button", "", 1029, 14, 44, 376, 196, BS_OWNERDRAW, 0                                    \
    }

// The steps tree takes the same rectangle as the list 1012 of the shared rows, 14, 26, 376 by 214,
// which ends at 240 inside the tab's lower edge at 247. Its id must equal CSAView::kIdSteps.
const DialogControl kTgdSerialForm[] = {
    TGD_FORM_COMMON("Add Va&lues...", "Record &Steps...", "Get &Results"),
    {"SysTreeView32", "", 1004, 14, 26, 376, 214,
     WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
     0},
};

// Several controls share places with the common rows and cannot be shown together with them. The
// plot kind 1034 at height 128 lies over the page button 1013, which spans 123 to 137, and the
// histogram value 1036 runs from 56 to 388, across both the X and the Y choice. The statistics
// list ends at 40 + 172 = 212, as list 1011 does, which leaves the text box 1005 at 216 free. The
// ids must match the constants of CTAView and CVariationsView.
const DialogControl kTgdToleranceForm[] = {
    TGD_FORM_COMMON("Add Va&lues...", "Add &Variations...", "&Simulate"),
    {"SysListView32", "", 1017, 14, 26, 376, 214, kTgdReport, 0},
    {"Static", "&Statistical results:", 1024, 14, 28, 120, 8, SS_LEFT, 0},
    {"Static", "", 1025, 190, 28, 200, 8, SS_RIGHT, 0},
    {"SysListView32", "", 1021, 14, 40, 376, 172, kTgdReport, 0},
    {"Static", "Runs:", 1038, 404, 150, 72, 8, SS_LEFT, 0},
    {"ComboBox", "", 1028, 404, 160, 72, 80, kTgdDropDown, 0},
    // The Plots page's plot kind and histogram value (CTAView, CPlotButton).
    {"ComboBox", "", 1034, 404, 128, 72, 60, kTgdDropList, 0},
    {"Static", "V&alue:", 1035, 14, 28, 40, 8, SS_LEFT, 0},
    {"ComboBox", "", 1036, 56, 26, 332, 120, kTgdDropList, 0},
};

// Uses the same ids for the variations list, the runs label and the runs box as the tolerance
// form, because CVariationsView handles both through one set of constants. In captions && shows a
// single ampersand, while a lone & marks the access key.
const DialogControl kTgdOptimizationForm[] = {
    TGD_FORM_COMMON("Add Va&lues && Goal...", "Add &Variations...", "&Do Optimization"),
    {"SysListView32", "", 1017, 14, 26, 376, 214, kTgdReport, 0},
    {"Static", "Max &runs:", 1038, 404, 150, 72, 8, SS_LEFT, 0},
    {"ComboBox", "", 1028, 404, 160, 72, 80, kTgdDropDown, 0},
};
#undef TGD_FORM_COMMON

// Gives a frame of fixed size with a caption and a close box; the help dialog adds WS_THICKFRAME
// so that it can be resized. Nothing in these bits makes a dialog modal: that depends on how it is
// opened.
constexpr std::uint32_t kTgdModal = WS_POPUP | WS_CAPTION | WS_SYSMENU;
// For the three forms, which lie inside another window and so have no caption; their titles in
// kTgdDialogs are empty for that reason.
constexpr std::uint32_t kTgdChildForm = WS_CHILD | WS_VISIBLE;

// The points dialog (CPointsDlg).
const DialogControl kTgdPointsControls[] = {
    {"Static", "", 1035, 7, 7, 172, 8, SS_LEFT, 0},
    {"SysListView32", "", 1034, 7, 18, 172, 98,
     WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, 0},
    {"Button", "Close", IDCANCEL, 129, 122, 50, 14, kTgdDefault | WS_TABSTOP, 0},
};

// Rows give id, caption, width, height, style and the controls with their count. The three forms
// have one size, 482 by 254, fitted to the shared rows: the button column ends at 404 + 72 = 476
// and the tab at 7 + 240 = 247. A wider column or a taller tab needs all three sizes changed. Rows
// may stand in any order, since the search runs through all of them.
const DialogTemplate kTgdDialogs[] = {
    {kTgdIddAbout, "About Calvora Tagdrift", 235, 88, kTgdModal, kTgdAboutControls,
     std::size(kTgdAboutControls)},
    {kTgdIddNewAnalysis, "Start New Tagdrift Analysis", 293, 159, kTgdModal,
     kTgdNewAnalysisControls, std::size(kTgdNewAnalysisControls)},
    {kTgdIddRepeat, "Edit Repetition Settings", 211, 61, kTgdModal, kTgdRepeatControls,
     std::size(kTgdRepeatControls)},
    {kTgdIddHelp, "Calvora Tagdrift Help", 400, 270, kTgdModal | WS_THICKFRAME, kTgdHelpControls,
     std::size(kTgdHelpControls)},
    {kTgdIddToleranceForm, "", 482, 254, kTgdChildForm, kTgdToleranceForm,
     std::size(kTgdToleranceForm)},
    {kTgdIddSerialForm, "", 482, 254, kTgdChildForm, kTgdSerialForm, std::size(kTgdSerialForm)},
    {kTgdIddOptimizationForm, "", 482, 254, kTgdChildForm, kTgdOptimizationForm,
     std::size(kTgdOptimizationForm)},
    // The step dialog.
    {kTgdIddStep, "Record Steps", 250, 186, kTgdModal, kTgdStepControls, std::size(kTgdStepControls)},
    // The points dialog (CPointsDlg).
    {kTgdIddPoints, "Points", 186, 143, kTgdModal, kTgdPointsControls,
     std::size(kTgdPointsControls)},
};

// ---- Lookups -----------------------------------------------------------

template <typename Row, std::size_t N>
const Row* TgdFindById(const Row (&rows)[N], unsigned id) {
    // The template takes the array's length from its type, so it works for each table of rows with
    // an id member and needs no count or end marker. It does not rely on any order; of two rows
    // with one id the first is found.
    for (const Row& row : rows) {
        // The loop variable has to be a reference: with a copy, this would return the address of a
        // local that is gone on return.
        if (row.id == id) return &row;
    }
    // Null tells the caller that the id is unknown here, which lets TgdModuleDialog go on to the
    // next table.
    return nullptr;
}

// Asks one table after another and returns the first text found. The tables report a miss in two
// ways, and each test follows its table: some give an empty text, others null. The results of
// TgdStepDialogString, TgdValueDialogString, TgdAppString and TgdString are read without a null
// test, so these four must return at least an empty text.
const char* TgdModuleString(unsigned id) {
    if (const char* own = TgdWindowString(id); own != nullptr && *own != '\0') return own;
    // The step dialog's texts.
    if (const char* step = TgdStepDialogString(id); *step != '\0') return step;
    // The value dialog's texts.
    if (const char* value = TgdValueDialogString(id); *value != '\0') return value;
    // The result plot's texts (CPlotButton) keep a table of their own.
    if (const char* plot = TgdResultPlotString(id); plot != nullptr) return plot;
    // The points dialog's texts (CPointsDlg).
    if (const char* points = TgdPointsString(id); points != nullptr) return points;
    // Recording steps (the serial view's recording operations).
    if (const char* recording = TgdRecordingString(id); recording != nullptr) return recording;
    // The label tree's texts (CLabelTree).
    if (const char* tree = TgdLabelTreeString(id); tree != nullptr) return tree;
    // The compound-contour and view-contours dialogs' texts.
    if (const char* contour = TgdContourDialogString(id); contour != nullptr) return contour;
    // Win32 string ids have 16 bits, and these two lookups take an int. The bound keeps the casts
    // exact: 0xFFFF is still asked for, 0x10000 goes straight to the built-in module.
    if (id <= 0xFFFF) {
        // The application's texts come before the engine's, so they win where both know an id.
        if (const char* app = TgdAppString(static_cast<int>(id)); *app != '\0') return app;
        if (const char* engine = TgdString(static_cast<int>(id)); *engine != '\0') return engine;
    }
    // The last resort, for texts that belong to the platform's own dialogs. Either the module or
    // its string function may be absent, and the answer is then null, so callers of this function
    // have to be ready for null as well as for a text.
    const Resources::ModuleTable* builtIn = Resources::BuiltInModule();
    return builtIn != nullptr && builtIn->loadString != nullptr ? builtIn->loadString(id)
                                                                 : nullptr;
}

// The parameter is a pointer to a member of ModuleTable that is itself a function pointer, so one
// body serves each kind of resource. T follows from the member passed: &ModuleTable::findDialog
// makes it DialogTemplate, &ModuleTable::findPictureStrip makes it PictureStrip.
template <typename T>
const T* TgdBuiltInFallback(const T* (*Resources::ModuleTable::*lookup)(unsigned), unsigned id) {
    // Fetched anew on each call, so nothing here depends on whether the built-in module was set
    // before or after this one.
    const Resources::ModuleTable* builtIn = Resources::BuiltInModule();
    // A module may leave a kind of resource out by a null entry, and that counts as not found.
    if (builtIn == nullptr || builtIn->*lookup == nullptr) return nullptr;
    // The parentheses are needed: a call binds more tightly than ->*, so without them the compiler
    // would try to call lookup itself.
    return (builtIn->*lookup)(id);
}

// A dialog here hides one with the same id in the later tables, which is how a built-in dialog
// could be replaced; an id picked without checking those tables could do so by accident.
const DialogTemplate* TgdModuleDialog(unsigned id) {
    if (const DialogTemplate* own = TgdFindById(kTgdDialogs, id)) return own;
    // The value dialog's forms.
    if (const DialogTemplate* value = TgdValueDialogTemplate(id)) return value;
    // The compound-contour and view-contours dialogs.
    if (const DialogTemplate* contour = TgdContourDialogTemplate(id)) return contour;
    // Reached for dialogs that this program does not define, such as those the platform brings
    // along; null when the built-in module has none either.
    return TgdBuiltInFallback(&Resources::ModuleTable::findDialog, id);
}

// Unlike dialogs and texts, menus have no fallback: an id outside kTgdMenus gives null.
const MenuTemplate* TgdModuleMenu(unsigned id) { return TgdFindById(kTgdMenus, id); }

// Null here means a window without shortcuts of its own, since the built-in module is not asked.
const AccelTemplate* TgdModuleAccelerators(unsigned id) {
    return TgdFindById(kTgdAccelerators, id);
}

// Also ends with the table here. Drawings for trees are not bitmaps in this sense and go through
// TgdModulePictureStrip.
const ToolbarBitmap* TgdModuleBitmap(unsigned id) { return TgdFindById(kTgdBitmaps, id); }

const Resources::PictureStrip* TgdModulePictureStrip(unsigned id) {
    // The trees' pictures (CLabelTree, the quantity and property trees).
    if (const Resources::PictureStrip* trees = TgdTreePictures(id)) return trees;
    // Strips other than the trees' come from the built-in module, or the answer is null.
    return TgdBuiltInFallback(&Resources::ModuleTable::findPictureStrip, id);
}

}  // namespace

// Gives an empty text for an unknown id, never null, so a caller may use the result directly. An
// id that is missing therefore shows as a blank and not as an error. TgdModuleString takes the
// empty text as the sign to ask the next table.
const char* TgdWindowString(unsigned id) {
    auto it = std::lower_bound(
        std::begin(kTgdWindowStrings), std::end(kTgdWindowStrings), id,
        [](const TgdWindowStringRow& row, unsigned key) { return row.id < key; });
    // The search stops at the first row whose id is not smaller than the one asked for, which need
    // not be the same id: 130 stops at row 131 and must give the empty text. The end test has to
    // come first, because there is no row to read at the end.
    if (it == std::end(kTgdWindowStrings) || it->id != id) return "";
    return it->text;
}

// Hands out the same table on each call, so callers may keep the pointer and compare it.
const Resources::ModuleTable* TgdResourceModule() {
    // Filled by position, so the functions must stand in the order of ModuleTable's fields, with
    // the version first. Being a static constant it exists before any code runs and outlives each
    // window that loads from it.
    static constexpr Resources::ModuleTable kTable = {
        Resources::kModuleVersion, &TgdModuleString, &TgdModuleDialog,      &TgdModuleMenu,
        &TgdModuleAccelerators,    &TgdModuleBitmap, &TgdModulePictureStrip,
    };
    return &kTable;
}

// Has to run before the first window, menu or text of this program is loaded by id, because until
// then the platform does not know these tables. A second call only sets the same pointer again.
void InstallTgdResources() { Resources::SetLoadedModule(TgdResourceModule()); }
