#pragma once
// Generator: turns the wizard's answers into an exploring-object project on
// disk: a project folder with CMakeLists.txt, the class files <name>.h/.cpp,
// the module files custom.h/.cpp, and the work folder <name>_Files holding
// copies of the basic model, data and sketch.
//
// Nothing is written until every question is answered, the study library is
// found registered and every file exists in a staging folder beside the
// project: only then are the files moved into place ("Overwrite? Yes"
// replaces an old file at that moment), so a failed or cancelled generation
// leaves the project folder as it was. The success message comes only after
// the last file is in place.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "study/sondara/wizard_settings.h"

namespace sondara {

enum class GeneratorAnswer { kYes, kNo, kCancel };

// What the generator shows the user: the progress window and message boxes.
class GeneratorUi {
  public:
    virtual ~GeneratorUi() = default;
    // A question with Yes, No and Cancel and the exclamation icon.
    virtual GeneratorAnswer Ask(const std::string& text) = 0;
    // A failure, with the error icon.
    virtual void ShowError(const std::string& text) = 0;
    // The closing message of a successful generation.
    virtual void ShowDone(const std::string& text) = 0;
    // The progress window's stage label.
    virtual void SetStage(const std::string& text) = 0;
};

struct GeneratorRequest {
    std::string name;      // class name, base of every file name
    std::string location;  // the project folder the user chose
    WizardAnswers answers;
    // Full paths of the basic files, "" when not given.
    std::string model;
    std::string data;
    std::string sketch;
};

// The names chosen before anything is written.
struct ProjectLayout {
    std::filesystem::path folder;  // the location, or its free subfolder <name>2, <name>3, ...
    std::string workFolder;        // "<name>_Files", or that and " 2", " 3", ...
    bool reuseWorkFolder = false;  // the user chose to use the existing work folder
    std::string classBase;         // "<name>", or "<name>2", ...
    std::string moduleBase;        // "custom", or "custom2", ...
};

// The project's source files: a path relative to the project folder, and its text.
using GeneratedSources = std::vector<std::pair<std::string, std::string>>;
// Writes the sources of a project; throws std::exception to fail the
// generation (its what() is shown).
using SourceWriter = std::function<GeneratedSources(const GeneratorRequest&, const ProjectLayout&)>;

// The extension of the data file of problem kind 0-8 ("des", "dms", ...);
// nullptr outside.
const char* GeneratorDataExtension(int problemType);

// The type library id of the registered study library (read through the
// messenger's class id under HKEY_CLASSES_ROOT), "" when it is not registered.
std::string FindStudyTypeLibrary();

// Generates the project. Returns true when every file is in place (the user
// has been told); false when the user cancelled or a step failed (the failure
// has been shown), and then nothing was written. `layout`, when given,
// receives the names chosen.
bool Generate(const GeneratorRequest& request, GeneratorUi& ui, const SourceWriter& writer,
              ProjectLayout* layout = nullptr);

}  // namespace sondara
