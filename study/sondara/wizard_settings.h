#pragma once
// WizardAnswers: what one run of the exploring-object wizard answers, as its
// pages hold it; WizardSettingsFile: the ".akg" file that keeps those answers
// between runs.
//
// The file is CR LF text: a fixed header, a [GENERAL] section of "KEY=value"
// lines, one [INPUT] record per parameter, one [OUTPUT] record per output and
// "[END]". Values are written as they stand (no quoting), so a value may hold
// "=" and keep leading and trailing blanks; a value holding a line break
// cannot be written and fails the save before the file is touched.

#include <functional>
#include <string>
#include <vector>

namespace sondara {

// The number of entries of the Problem page's lists: a list index read from a
// file must lie in -1 (nothing chosen) to the last entry.
inline constexpr int kWizardProblemKinds = 9;
inline constexpr int kWizardProblemClasses = 2;
inline constexpr int kWizardCoordinateKinds = 2;
inline constexpr int kWizardLengthUnits = 8;

// One input parameter row: every field is the text the input list shows.
struct WizardInput {
    std::string description;
    std::string type;  // "Geometrical", "Physical", "Postprocess" or "Problem"
    std::string variable;
    std::string unit;
    std::string min;
    std::string max;
    std::string defaultValue;
    bool operator==(const WizardInput&) const = default;
};

// One output entry: a catalogue entry has a key (i0, p3, i1900, ...), a
// custom one none.
struct WizardOutput {
    std::string name;
    std::string key;
    int icon = 0;       // 1 local value, 2 integral or geometric, 3 custom; 0 none
    std::string value;  // the code expression
    bool operator==(const WizardOutput&) const = default;
};

struct WizardAnswers {
    // Name page.
    std::string location;  // the project path typed
    std::string author;
    int asynchronous = 0;  // the check box: 0 or 1
    // Problem page: list indexes, -1 when nothing is chosen.
    int problemType = -1;
    int problemClass = -1;
    int coordinates = -1;
    int lengthUnits = -1;
    // Data page.
    std::string model;
    bool modelCode = false;  // generate the model as code, else load the file
    std::string data;
    bool dataCode = false;
    std::string sketch;
    // Input and output pages, in list order (the input list's trailing
    // "<new>" row is not a parameter and is not held here).
    std::vector<WizardInput> inputs;
    std::vector<WizardOutput> outputs;
    bool operator==(const WizardAnswers&) const = default;
};

// The fields whose page check runs when a file sets them, as when the user
// leaves the field.
enum class WizardCheckedField { kLocation, kModel, kData, kSketch };

namespace WizardSettingsFile {

// Writes `answers` to `path`. An empty path writes nothing and succeeds.
// The file is written beside and renamed into place, so a failed save leaves
// an existing file as it was. On failure returns false with the message in
// `error` (10634/10635 the file cannot be created, 10636 a write failure).
bool Save(const std::string& path, const WizardAnswers& answers, std::string* error);

// Reads `path` into `answers`, adding to what they hold: general answers are
// replaced line by line, parameters and outputs are appended. `checkField`,
// when given, runs after each checked field is set. On failure returns false
// with the message in `error`; what was applied before the failure stays.
// Refused as read failures (10632): a known key without "=", a bad integer, a
// list index or check-box value the control does not take, a variable name
// that is not a C++ identifier or repeats one already in the list, a bound
// that is not a number, an output key already held. A value holding a CR
// (10695) and an input without a variable name (10694) are refused too: Save
// could not write them back as they were read. A foreign APPLICATION gives
// 10633 at once; a file without "[END]" is read and then refused.
bool Load(const std::string& path, WizardAnswers& answers, std::string* error,
          const std::function<void(WizardCheckedField, WizardAnswers&)>& checkField = {});
// Load's reading of the file's whole text.
bool Read(const std::string& text, WizardAnswers& answers, std::string* error,
          const std::function<void(WizardCheckedField, WizardAnswers&)>& checkField = {});

// The text Save writes for `answers` (CR LF lines).
std::string Text(const WizardAnswers& answers);

}  // namespace WizardSettingsFile

}  // namespace sondara
