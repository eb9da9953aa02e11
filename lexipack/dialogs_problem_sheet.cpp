// Dialog templates of the problem properties sheet and the new-problem dialog.
//
// The pages of the sheet and of the new-problem wizard share their
// controls: each page has one control table and two templates (sheet and
// wizard). The wizard's template puts a heading and a line of instruction
// above the same controls, which move down by the heading's height. The
// tab order is the table order, and the pages find some of their controls
// by it (the runs of controls that are enabled or shown together start
// after a named control), so a control moved in a table must keep its
// neighbours.

#include <iterator>
#include <vector>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// General page: kind, geometry, depth, stress state, frequency, precision
// and the four files. Runs after 1002 (depth), after 1316 (stress state),
// after 1013 (frequency) and after 1010 (circuit) are switched together.
const DialogControl kGeneral[] = {
    {"Static", "Problem &kind:", -1, 7, 7, 110, 8, 0, 0},
    {"ListBox", "", 1000, 7, 17, 110, 92, kTab | LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 0},
    {"Button", "Geometry", -1, 124, 7, 139, 26, kGroupBox, 0},
    {"Button", "&Plane", 1001, 130, 18, 50, 10, kFirstRadio, 0},
    {"Button", "A&xisymmetric", 1002, 186, 18, 72, 10, kRadio, 0},
    {"Static", "&Depth:", -1, 124, 40, 36, 8, WS_GROUP, 0},
    {"Edit", "", 1021, 162, 38, 60, 13, kEdit, 0},
    {"Static", "", 1022, 226, 40, 37, 8, 0, 0},
    {"Button", "Option", 1316, 124, 56, 100, 10, kCheck | WS_GROUP, 0},
    {"Button", "Stress state", -1, 124, 55, 139, 26, kGroupBox, 0},
    {"Button", "Plane s&tress", 1012, 130, 66, 60, 10, kFirstRadio, 0},
    {"Button", "Plane st&rain", 1013, 196, 66, 62, 10, kRadio, 0},
    {"Static", "&Frequency:", -1, 124, 90, 40, 8, WS_GROUP, 0},
    {"Edit", "", 1004, 166, 88, 60, 13, kEdit, 0},
    {"Static", "Hz", 1016, 230, 90, 30, 8, 0, 0},
    {"Button", "Precision", -1, 7, 114, 256, 24, kGroupBox, 0},
    {"Button", "&Low", 1005, 14, 125, 60, 10, kFirstRadio, 0},
    {"Button", "&Medium", 1006, 90, 125, 60, 10, kRadio, 0},
    {"Button", "&High", 1007, 166, 125, 60, 10, kRadio, 0},
    {"Button", "Files", -1, 7, 142, 256, 70, kGroupBox, 0},
    {"Static", "M&odel:", -1, 14, 155, 50, 8, 0, 0},
    {"Edit", "", 1008, 66, 153, 134, 13, kEdit, 0},
    {"Static", "D&ata:", -1, 14, 170, 50, 8, 0, 0},
    {"Edit", "", 1009, 66, 168, 134, 13, kEdit, 0},
    {"Static", "S&econd data:", -1, 14, 185, 50, 8, 0, 0},
    {"Edit", "", 1010, 66, 183, 134, 13, kEdit, 0},
    {"Static", "&Circuit:", -1, 14, 200, 50, 8, 0, 0},
    {"Edit", "", 1019, 66, 198, 134, 13, kEdit, 0},
    {"Button", "&Browse...", 1011, 205, 153, 52, 14, kPush | WS_GROUP, 0},
    {"Button", "&Open", 1018, 205, 170, 52, 14, kPush, 0},
};

// Coordinates page: Cartesian or polar, and the length unit.
const DialogControl kCoordinates[] = {
    {"Button", "Coordinates", -1, 7, 7, 256, 26, kGroupBox, 0},
    {"Button", "&Cartesian", 1018, 14, 18, 80, 10, kFirstRadio, 0},
    {"Button", "&Polar", 1019, 110, 18, 80, 10, kRadio, 0},
    {"Button", "Length unit", -1, 7, 40, 256, 64, kGroupBox, 0},
    {"Button", "&Metre", 1090, 14, 52, 110, 10, kFirstRadio, 0},
    {"Button", "M&illimetre", 1091, 14, 64, 110, 10, kRadio, 0},
    {"Button", "C&entimetre", 1092, 14, 76, 110, 10, kRadio, 0},
    {"Button", "&Kilometre", 1093, 14, 88, 110, 10, kRadio, 0},
    {"Button", "I&nch", 1094, 140, 52, 110, 10, kRadio, 0},
    {"Button", "&Foot", 1095, 140, 64, 110, 10, kRadio, 0},
    {"Button", "Mi&le", 1096, 140, 76, 110, 10, kRadio, 0},
    {"Button", "Mic&rometre", 1097, 140, 88, 110, 10, kRadio, 0},
};

// Links page: what flows from which problem, and the list of links.
const DialogControl kLinks[] = {
    // The group first: the page enables it and every control after it
    // together, as the problem kind can receive links or not.
    {"Button", "Links", 1085, 7, 64, 256, 84, kGroupBox, 0},
    {"Static", "Coupled &quantity:", -1, 7, 9, 70, 8, 0, 0},
    {"ComboBox", "", 1083, 80, 7, 120, 80, kTab | CBS_DROPDOWNLIST | WS_VSCROLL, 0},
    {"Static", "Source &problem:", -1, 7, 27, 70, 8, 0, 0},
    {"Edit", "", 1081, 80, 25, 120, 13, kEdit, 0},
    {"Button", "&Browse...", 1011, 205, 24, 58, 14, kPush, 0},
    {"Static", "&Time:", -1, 7, 45, 70, 8, 0, 0},
    {"Edit", "", 1082, 80, 43, 60, 13, kEdit, 0},
    {"Static", "s", -1, 144, 45, 20, 8, 0, 0},
    {"Button", "&Add", 31910, 205, 42, 58, 14, kPush, 0},
    {"ListBox", "", 1084, 14, 76, 184, 66,
     kTab | LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_BORDER, 0},
    {"Button", "&Remove", 4, 205, 76, 52, 14, kPush, 0},
    {"Button", "Remove a&ll", 1078, 205, 94, 52, 14, kPush, 0},
};

// Time page: end time, automatic stepping, step, output interval and the
// first output time.
const DialogControl kTime[] = {
    {"Static", "&End time:", -1, 7, 9, 90, 8, 0, 0},
    {"Edit", "", 1225, 100, 7, 70, 13, kEdit, 0},
    {"Static", "s", -1, 174, 9, 20, 8, 0, 0},
    {"Button", "&Automatic time stepping", 1266, 7, 26, 160, 10, kCheck, 0},
    {"Static", "Time &step:", 1267, 7, 43, 90, 8, 0, 0},
    {"Edit", "", 1226, 100, 41, 70, 13, kEdit, 0},
    {"Static", "s", 1268, 174, 43, 20, 8, 0, 0},
    {"Static", "Output &interval:", 1269, 7, 60, 90, 8, 0, 0},
    {"Edit", "", 1227, 100, 58, 70, 13, kEdit, 0},
    {"Static", "s", 1270, 174, 60, 20, 8, 0, 0},
    {"Static", "&First output time:", -1, 7, 77, 90, 8, 0, 0},
    {"Edit", "", 1228, 100, 75, 70, 13, kEdit, 0},
    {"Static", "s", -1, 174, 77, 20, 8, 0, 0},
};

// Name page of the new-problem wizard: folder, name, and an open problem
// whose settings the new one takes.
const DialogControl kName[] = {
    {"Static", "F&older:", -1, 7, 9, 60, 8, 0, 0},
    {"Edit", "", 1146, 70, 7, 193, 13, kEdit, 0},
    {"Static", "Problem &name:", -1, 7, 27, 60, 8, 0, 0},
    {"Edit", "", 1107, 70, 25, 130, 13, kEdit, 0},
    {"Button", "&Browse...", 1011, 205, 24, 58, 14, kPush, 0},
    {"Button", "&Take the settings from an open problem:", 1216, 7, 48, 200, 10, kCheck, 0},
    {"ComboBox", "", 1217, 17, 62, 246, 80, kTab | CBS_DROPDOWNLIST | WS_VSCROLL, 0},
};

constexpr int kSheetPageWidth = 270;
constexpr int kSheetPageHeight = 218;

// The wizard's heading (made bold by the page) and its instruction, two
// lines at most; the page's controls start below them.
constexpr int kWizardHeadingId = 1290;
constexpr int kWizardInstructionId = 1291;
constexpr int kWizardHeaderHeight = 36;

// A wizard page: the heading and the instruction, then the controls of
// `base` moved down by the header.
template <std::size_t N>
std::vector<DialogControl> WizardControls(const char* heading, const char* instruction,
                                          const DialogControl (&base)[N]) {
    std::vector<DialogControl> controls = {
        {"Static", heading, kWizardHeadingId, 7, 5, 256, 10, 0, 0},
        {"Static", instruction, kWizardInstructionId, 7, 16, 256, 16, 0, 0},
    };
    for (const DialogControl& control : base) {
        DialogControl moved = control;
        moved.y += kWizardHeaderHeight;
        controls.push_back(moved);
    }
    return controls;
}

const std::vector<DialogTemplate>& ProblemSheetTemplates() {
    static const std::vector<DialogControl> name = WizardControls(
        "Where the new problem goes",
        "Choose the folder and the name of the problem file. Its model and data files are "
        "made beside it, with the same name.",
        kName);
    static const std::vector<DialogControl> general = WizardControls(
        "What the problem solves",
        "Choose the kind of problem, plane or axisymmetric geometry and the precision of the "
        "solution.",
        kGeneral);
    static const std::vector<DialogControl> coordinates = WizardControls(
        "Coordinates and length unit",
        "Choose how points are given and the unit of lengths: the model window shows and "
        "takes every length in this unit.",
        kCoordinates);
    static const std::vector<DialogControl> time = WizardControls(
        "Time of the transient solve",
        "Set when the solve ends, its time step, and the times at which results are kept.", kTime);
    constexpr int wizardHeight = kSheetPageHeight + kWizardHeaderHeight;
    static const std::vector<DialogTemplate> templates = {
        {1005, "General", kSheetPageWidth, kSheetPageHeight, 0, kGeneral, std::size(kGeneral)},
        {1075, "General", kSheetPageWidth, wizardHeight, 0, general.data(), general.size()},
        {1006, "Coordinates", kSheetPageWidth, kSheetPageHeight, 0, kCoordinates,
         std::size(kCoordinates)},
        {1076, "Coordinates", kSheetPageWidth, wizardHeight, 0, coordinates.data(),
         coordinates.size()},
        {1034, "Links", kSheetPageWidth, kSheetPageHeight, 0, kLinks, std::size(kLinks)},
        {1096, "Time", kSheetPageWidth, kSheetPageHeight, 0, kTime, std::size(kTime)},
        {1097, "Time", kSheetPageWidth, wizardHeight, 0, time.data(), time.size()},
        {1074, "Name", kSheetPageWidth, wizardHeight, 0, name.data(), name.size()},
    };
    return templates;
}

}  // namespace

DialogTable ProblemSheetDialogs() {
    const std::vector<DialogTemplate>& templates = ProblemSheetTemplates();
    return {templates.data(), templates.size()};
}

}  // namespace Lexipack
