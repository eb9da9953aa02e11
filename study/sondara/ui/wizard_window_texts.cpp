/*
 * Answers a text id by searching a fixed table row by row and, when no row matches, asking
 * SondaraText, which serves the rest of the program. A second fixed table holds the data file
 * filters and is indexed directly by problem kind. Both tables are compile-time constants, so
 * there is no state to set up and the functions can be called in any order. Each function returns
 * a fresh std::string that the caller owns, so nothing handed out points into the tables.
 */
#include "study/sondara/ui/wizard_window_texts.h"

#include <array>
#include <string_view>

#include "study/sondara/sondara_texts.h"

namespace sondara {

namespace {

// One entry of the text table. The table's length is deduced from its rows, so a new row needs no
// count changed elsewhere. Deduction does need every element to have the same type, which is why
// each row spells out the type name instead of using bare braces.
struct WizardWindowTextRow {
    // The key of the search. It has to be unique in the table, because the first match ends the
    // search and a later row with the same id would never be returned. The rows stand in ascending
    // order, but the lookup does not depend on that. Ids may have gaps, for example from 10070 to
    // 10085.
    int id;
    // Views a string literal, which lives as long as the program, so the view cannot dangle. Some
    // texts are fragments to be joined around a name: 10068 and 10069 give "Are you sure to remove
    // '" + name + "' parameter ?", so their quotes and blanks matter. By the Windows convention
    // for control texts, "&" marks the shortcut letter, as in "&Next >", and "&&" shows one
    // ampersand. In file filters "|" separates each description from its pattern.
    std::string_view text;
};

// The generated project is a C++ project built with CMake: the texts that
// name the project's kind say so.
constexpr std::array kWizardWindowTextRows{
    WizardWindowTextRow{10009, "Help"},
    WizardWindowTextRow{10010, "OK"},
    WizardWindowTextRow{10011, "Cancel"},
    WizardWindowTextRow{10012, "Custom output parameter"},
    WizardWindowTextRow{10013, "Name:"},
    WizardWindowTextRow{10014, "Value:"},
    WizardWindowTextRow{10016, "Calvora ExploringObject Wizard"},
    WizardWindowTextRow{10017, "< &Back"},
    WizardWindowTextRow{10018, "&Next >"},
    WizardWindowTextRow{10019, "&Finish"},
    WizardWindowTextRow{10020, "Welcome to the ExploringObject Wizard"},
    WizardWindowTextRow{10021,
                        "This Wizard will help you to create code template for your "
                        "Calvora Atelion ExploringObject project."},
    WizardWindowTextRow{10022,
                        "For successfully completing this Wizard you will need to have "
                        "defined and saved in Calvora:"},
    WizardWindowTextRow{10023, " \xE2\x80\xA2   Problem data"},
    WizardWindowTextRow{10024, " \xE2\x80\xA2   Geometrical model"},
    WizardWindowTextRow{10025, "To continue, click Next."},
    WizardWindowTextRow{10026, "Wizard Generation File"},
    WizardWindowTextRow{10027,
                        "Here you define the filename. All wizard settings will be saved "
                        "in it or loaded from it."},
    WizardWindowTextRow{10028, "Exploring Object Wizard saving file:"},
    WizardWindowTextRow{10029, "C++ Project"},
    WizardWindowTextRow{10030,
                        "Here you type or choose the name and full path of the new C++ "
                        "project. Your model will be referenced by its project name."},
    WizardWindowTextRow{10031, "Project name and location:"},
    WizardWindowTextRow{10032, "Author:"},
    WizardWindowTextRow{10033, "Implement asynchronous solving (recommended)"},
    WizardWindowTextRow{10034, "Problem"},
    WizardWindowTextRow{10035, "Here you input the properties of your Calvora problem."},
    WizardWindowTextRow{10036, "CV problem type:"},
    WizardWindowTextRow{10037, "CV problem class:"},
    WizardWindowTextRow{10038, "Coordinates:"},
    WizardWindowTextRow{10039, "Length units:"},
    WizardWindowTextRow{10040, "Model, Data && Sketch"},
    WizardWindowTextRow{10041,
                        "Here you define basic Calvora model and data files,  specify how "
                        "this basic files will be included,  define a sketch for your "
                        "model."},
    WizardWindowTextRow{10042, "Basic model file:"},
    WizardWindowTextRow{10043, "Convert basic model into code"},
    WizardWindowTextRow{10044, "Load model from file"},
    WizardWindowTextRow{10045, "Basic data file:"},
    WizardWindowTextRow{10046, "Convert basic data into code"},
    WizardWindowTextRow{10047, "Load data from file"},
    WizardWindowTextRow{10048, "Sketch file:"},
    WizardWindowTextRow{10049, "Create sketch file now"},
    WizardWindowTextRow{10050, "Input Parameters"},
    WizardWindowTextRow{10051,
                        "Here you add your ExploringObject input parameters.  ( The "
                        "parameter names and variables must be unique. )"},
    WizardWindowTextRow{10052, "Input parameters list:"},
    WizardWindowTextRow{10053, "Remove selected parameter"},
    WizardWindowTextRow{10054, "Output Parameters"},
    WizardWindowTextRow{10055, "Here you add your ExploringObject output parameters."},
    WizardWindowTextRow{10056, "Output parameters list:"},
    WizardWindowTextRow{10057, "Standard output parameters:"},
    WizardWindowTextRow{10058, "<"},
    WizardWindowTextRow{10059, "Add custom"},
    WizardWindowTextRow{10060, "Edit"},
    WizardWindowTextRow{10061, "Remove"},
    WizardWindowTextRow{10062, "Completing the Exploring Object Wizard"},
    WizardWindowTextRow{10063,
                        "You have successfully completed the Calvora Atelion Exploring "
                        "Object Wizard."},
    WizardWindowTextRow{10064, "To close this wizard and create the C++ project, click Finish."},
    WizardWindowTextRow{10065, "You must specify project name and location."},
    WizardWindowTextRow{10066,
                        "Input 'Project name and location' on 'General' page of this "
                        "Wizard."},
    WizardWindowTextRow{10067, "Add new parameter ?"},
    WizardWindowTextRow{10068, "Are you sure to remove '"},
    WizardWindowTextRow{10069, "' parameter ?"},
    WizardWindowTextRow{10070, "New out parameter"},
    WizardWindowTextRow{10085, "Project name and location (*)|*"},
    WizardWindowTextRow{10086, "Calvora Model (*.mod)|*.mod"},
    WizardWindowTextRow{10087,
                        "All images |*.bmp;*.gif;*.jpg;*.wmf;*.ico;*.cur|Windows bitmaps "
                        "(*.bmp)|*.bmp|GIF images (*.gif)|*.gif|JPEG images (*.jpg)|*.jpg|"
                        "Windows metafiles (*.wmf)|*.wmf|Icons (*.ico)|*.ico|Cursors "
                        "(*.cur)|*.cur|All files |*.*"},
    WizardWindowTextRow{10088, "Load old Exploring Object Wizard saving ?"},
    WizardWindowTextRow{10089, "Exploring Object Wizard saving files (*.akg)|*.akg"},
    WizardWindowTextRow{10090, "Are you sure to exit ExploringObject Wizard?"},
    WizardWindowTextRow{10093, "Calvora Parametric Atelion ExploringObject Wizard for C++"},
    WizardWindowTextRow{10094, "Are you sure to remove '"},
    WizardWindowTextRow{10095, "' parameter ?"},
    WizardWindowTextRow{10096, "Calvora 5.5"},
    WizardWindowTextRow{10097, "Calvora is starting... Please wait..."},
    WizardWindowTextRow{10098, "Calvora Atelion ExploringObject Wizard"},
    WizardWindowTextRow{10099, "Calvora 5.2"},
    WizardWindowTextRow{10601, "Folder '"},
    WizardWindowTextRow{10602, "' does not exist. Create ?"},
    WizardWindowTextRow{10603, "Error: Can not create folder '"},
    WizardWindowTextRow{10604, "'"},
    WizardWindowTextRow{10608, "Model file '"},
    WizardWindowTextRow{10609, "' does not exist."},
    WizardWindowTextRow{10610, "Data file '"},
    WizardWindowTextRow{10611, "' does not exist."},
    WizardWindowTextRow{10612, "Sketch file '"},
    WizardWindowTextRow{10613, "' does not exist."},
    WizardWindowTextRow{10614, "Error launch Calvora."},
    WizardWindowTextRow{10626, "No parameter selected."},
    WizardWindowTextRow{10627, "Nothing's selected."},
    WizardWindowTextRow{10628, "No parameter selected."},
    WizardWindowTextRow{10629, "No parameter selected."},
    // The lists of the Problem page.
    WizardWindowTextRow{11030, "Electrostatics"},
    WizardWindowTextRow{11031, "Magnetostatics"},
    WizardWindowTextRow{11032, "Heat Transfer"},
    WizardWindowTextRow{11033, "Transient Heat Transfer"},
    WizardWindowTextRow{11034, "Stress Analysis"},
    WizardWindowTextRow{11035, "Current Flow"},
    WizardWindowTextRow{11036, "Time-Harmonic Magnetics"},
    WizardWindowTextRow{11037, "Transient Electromagnetics"},
    WizardWindowTextRow{11038, "Time-Harmonic Electrics"},
    WizardWindowTextRow{11100, "Plane Parallel"},
    WizardWindowTextRow{11101, "Axisymmetric"},
    WizardWindowTextRow{11110, "Meters"},
    WizardWindowTextRow{11111, "Millimeters"},
    WizardWindowTextRow{11112, "Centimeters"},
    WizardWindowTextRow{11113, "Kilometers"},
    WizardWindowTextRow{11114, "Inches"},
    WizardWindowTextRow{11115, "Feet"},
    WizardWindowTextRow{11116, "Miles"},
    WizardWindowTextRow{11117, "Microns"},
    WizardWindowTextRow{11120, "Cartesian"},
    WizardWindowTextRow{11121, "Polar"},
};

// One filter per problem kind, where the position is the kind: the order has to match the problem
// types 11030 to 11038 in the text table, so kind 4 is "Stress Analysis" in both. Some kinds share
// an extension: 2 and 3 both use *.dht, 1 and 7 both use *.dms. The kind therefore cannot be
// worked out from a data file's extension. Adding a kind means changing the array size here, the
// type list above and kWizardProblemKinds together.
constexpr std::array<std::string_view, 9> kWizardDataFilters{
    "CV Data for Electrostatics (*.des)|*.des",
    "CV Data for Magnetostatics (*.dms)|*.dms",
    "CV Data for Heat Transfer (*.dht)|*.dht",
    "CV Data for Transient Heat Transfer (*.dht)|*.dht",
    "CV Data for Stress Analysis (*.dsa)|*.dsa",
    "CV Data for Current Flow (*.dcf)|*.dcf",
    "CV Data for Time Harmonic Magnetics (*.dhe)|*.dhe",
    "CV Data for Transient Electromagnetics (*.dms)|*.dms",
    "CV Data for Time Harmonic Electrics (*.dec)|*.dec",
};

}  // namespace

// The window table is searched before SondaraText, so a row added here with an id that SondaraText
// also knows would hide that other text from the wizard's windows. The search is linear over a
// small table, which is cheap enough for filling a page.
std::string WizardWindowText(int id) {
    for (const WizardWindowTextRow& row : kWizardWindowTextRows) {
        if (row.id == id) return std::string(row.text);
    }
    // Reached for ids without a row here, such as 10015 or 11039. A caller that walks the problem
    // types from 11030 finds nine rows and gets this answer for the tenth id, so the end of its
    // run depends on what SondaraText returns.
    return SondaraText(id);
}

std::string WizardDataFilter(int problemKind) {
    // A problem type of -1 means nothing is chosen yet, so it has to give an empty filter rather
    // than index the array. The size is cast to int to keep the comparison signed; compared as
    // unsigned, -1 would turn into a huge number. With nine filters, 8 is the last kind accepted
    // and 9 gives an empty text.
    if (problemKind < 0 || problemKind >= static_cast<int>(kWizardDataFilters.size())) return {};
    // The cast to an unsigned index follows the range check, so it cannot change the value.
    return std::string(kWizardDataFilters[static_cast<std::size_t>(problemKind)]);
}

}  // namespace sondara
