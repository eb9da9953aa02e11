/*
 * Builds a project in a staging folder inside the chosen location and renames the finished files
 * into place. Generate sets the order: GeneratorRun first settles the names with the user in a
 * ProjectLayout, then copies the basic files, the caller's writer supplies the source texts, and
 * the moves come last. The layout ties these steps together, since the copies, the writer and the
 * moves all take their target names from it. Expected failures go through GeneratorRun::Fail,
 * which shows the text and yields false, while a cancelled question yields false without a
 * message.
 */
#include "study/sondara/generator.h"

#include <stdlib.h>

#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "platform/registry/registry.h"
#include "study/sondara/sondara_texts.h"

namespace sondara {

namespace fs = std::filesystem;

namespace {

// The numbered names count up as a 16-bit counter would.
constexpr int kGeneratorLastNumber = 32767;

// Looks at the directory entry itself and does not follow a link, so a link whose target is gone
// still counts as existing and its name is not taken for a free one.
bool GeneratorExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Reads the unnamed (default) value of a key under HKEY_CLASSES_ROOT. A missing key, a value that
// is not text and an empty text all come back as "", so callers need a single test. The text is
// cut at its first NUL because registry strings usually store their terminator with the data.
std::string GeneratorRegistryDefault(const std::string& key) {
    RegistryValue value;
    if (RegistryStoreFor(RegistryHive::ClassesRoot)->GetValue(key, "", &value) != RegStatus::Ok)
        return {};
    if (value.type != RegType::String && value.type != RegType::ExpandString) return {};
    std::string text(value.data.begin(), value.data.end());
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

// Removes the staging folder on every exit that does not commit it.
class GeneratorStaging {
  public:
    explicit GeneratorStaging(fs::path path) : m_path(std::move(path)) {}
    // The error code overload keeps the destructor from throwing. Removing a folder that is
    // already gone is no error, so the explicit removals in Generate may run before this one.
    ~GeneratorStaging() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

  private:
    fs::path m_path;
};

// Holds the request and the user interface by reference for one generation, so both must outlive
// it. The questions, the copies and the error messages share them here.
class GeneratorRun {
  public:
    GeneratorRun(const GeneratorRequest& request, GeneratorUi& ui) : m_request(request), m_ui(ui) {}

    // Settles the names from the outside in: the folder first, because the work folder and the
    // source files are looked up inside it. With the name Beam, a CMakeLists.txt in the location,
    // the answer No and Beam2 taken, the folder becomes Beam3; that is new, so no further question
    // comes up. Cancel at any question ends the chain, and nothing is created here.
    bool ChooseLayout(ProjectLayout& layout) {
        const fs::path location(m_request.location);
        layout.folder = location;
        // The project file: No puts the whole project into a free subfolder.
        const fs::path projectFile = location / "CMakeLists.txt";
        if (GeneratorExists(projectFile)) {
            switch (m_ui.Ask(SondaraText(kTextProjectExistsHead) + projectFile.string() +
                             SondaraText(kTextProjectExistsTail))) {
                case GeneratorAnswer::kCancel:
                    return false;
                case GeneratorAnswer::kYes:
                    break;
                case GeneratorAnswer::kNo: {
                    std::optional<fs::path> free = FreeNumbered(
                        [&](int n) { return location / (m_request.name + std::to_string(n)); });
                    if (!free)
                        return Fail(SondaraText(kTextNoFreeName) + projectFile.string() + "'");
                    layout.folder = *free;
                    break;
                }
            }
        }
        // The work folder.
        layout.workFolder = m_request.name + "_Files";
        const fs::path work = layout.folder / layout.workFolder;
        if (GeneratorExists(work)) {
            switch (m_ui.Ask(SondaraText(kTextWorkFolderHead) + work.string() +
                             SondaraText(kTextWorkFolderTail))) {
                case GeneratorAnswer::kCancel:
                    return false;
                case GeneratorAnswer::kYes:
                    layout.reuseWorkFolder = true;
                    break;
                case GeneratorAnswer::kNo: {
                    // The candidate is built from the unchanged base name, since workFolder is
                    // assigned only after the search: Beam_Files leads to "Beam_Files 2", then
                    // "Beam_Files 3".
                    std::optional<fs::path> free = FreeNumbered([&](int n) {
                        return layout.folder / (layout.workFolder + " " + std::to_string(n));
                    });
                    if (!free) return Fail(SondaraText(kTextNoFreeName) + work.string() + "'");
                    layout.workFolder = free->filename().string();
                    break;
                }
            }
        }
        // The class and module files, each pair numbered on its own.
        return ChooseFileBase(layout.folder, m_request.name, kTextClassExistsHead,
                              kTextClassExistsTail, layout.classBase) &&
               ChooseFileBase(layout.folder, "custom", kTextModuleExistsHead, kTextModuleExistsTail,
                              layout.moduleBase);
    }

    // Copies the basic files into the staging work folder; a copy that
    // would land on its own source is left out.
    bool CopyBasicFiles(const ProjectLayout& layout, const fs::path& stagedWork) {
        m_ui.SetStage(SondaraText(kTextCopyingFiles));
        const fs::path work = layout.folder / layout.workFolder;
        const WizardAnswers& a = m_request.answers;
        const std::string& name = m_request.name;
        // A model from the file keeps the basic model to copy before each
        // build; a model built by code needs a model file of the problem's
        // to build in (the basic one will do: the code deletes its shapes).
        const std::string modelFile = name + (a.modelCode ? ".mod" : "_Basic.mod");
        if (!m_request.model.empty() &&
            !Copy(m_request.model, work / modelFile, stagedWork / modelFile, kTextCopyModelHead)) {
            return false;
        }
        // Data that the generated code builds itself is not copied. The extension cannot be null
        // here, because Generate turns away an unknown problem kind before this runs; appending a
        // null pointer to the string would be undefined.
        if (!m_request.data.empty() && !a.dataCode) {
            const std::string file = name + "_Basic." + GeneratorDataExtension(a.problemType);
            if (!Copy(m_request.data, work / file, stagedWork / file, kTextCopyFileHead))
                return false;
        }
        if (!m_request.sketch.empty()) {
            // The extension keeps its leading dot, so it is appended directly to the name; a
            // sketch without an extension gives a file with the bare name.
            std::string extension = fs::path(m_request.sketch).extension().string();
            const std::string file = name + extension;
            if (!Copy(m_request.sketch, work / file, stagedWork / file, kTextCopyFileHead))
                return false;
        }
        return true;
    }

    bool Fail(const std::string& text) {
        m_ui.ShowError(text);
        return false;
    }

  private:
    // Tries the numbers from 2 up, the plain name counting as the first, and returns the first
    // path that does not exist. An empty result means that every number up to the limit is taken.
    std::optional<fs::path> FreeNumbered(const std::function<fs::path(int)>& candidate) {
        for (int n = 2; n <= kGeneratorLastNumber; ++n) {
            fs::path path = candidate(n);
            if (!GeneratorExists(path)) return path;
        }
        return std::nullopt;
    }

    // Chooses a base name shared by a .cpp and a .h file. A number is free only if neither file
    // exists: with Beam.cpp and Beam2.h present, the answer No gives Beam3. Yes keeps the base,
    // and the old files are replaced only when the new ones are moved in.
    bool ChooseFileBase(const fs::path& folder, const std::string& base, int askHead, int askTail,
                        std::string& chosen) {
        auto taken = [&](const std::string& b) {
            return GeneratorExists(folder / (b + ".cpp")) || GeneratorExists(folder / (b + ".h"));
        };
        chosen = base;
        if (!taken(base)) return true;
        switch (m_ui.Ask(SondaraText(askHead) + (folder / (base + ".cpp")).string() +
                         SondaraText(askTail))) {
            case GeneratorAnswer::kCancel:
                return false;
            case GeneratorAnswer::kYes:
                return true;
            case GeneratorAnswer::kNo:
                break;
        }
        for (int n = 2; n <= kGeneratorLastNumber; ++n) {
            if (!taken(base + std::to_string(n))) {
                chosen = base + std::to_string(n);
                return true;
            }
        }
        return Fail(SondaraText(kTextNoFreeName) + (folder / (base + ".cpp")).string() + "'");
    }

    // Compares the source with the final target but writes to the staged path. When both are the
    // same file, as when a basic file is picked from the reused work folder, nothing is staged and
    // the later move leaves that file alone. The three parts of the error text must have
    // consecutive numbers starting at `head`.
    bool Copy(const std::string& source, const fs::path& target, const fs::path& staged, int head) {
        std::error_code ec;
        if (GeneratorExists(target) && fs::equivalent(source, target, ec)) return true;
        if (fs::copy_file(source, staged, fs::copy_options::overwrite_existing, ec)) return true;
        return Fail(SondaraText(head) + source + SondaraText(head + 1) + target.string() +
                    SondaraText(head + 2));
    }

    const GeneratorRequest& m_request;
    GeneratorUi& m_ui;
};

// Moves `from` onto `to`, replacing a file of that name.
bool GeneratorMoveInto(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // A failure here needs no test of its own: the rename sets `ec` afresh and fails itself when
    // the parent folder is missing.
    fs::create_directories(to.parent_path(), ec);
    fs::rename(from, to, ec);
    return !ec;
}

}  // namespace

const char* GeneratorDataExtension(int problemType) {
    static constexpr const char* kExtensions[] = {"des", "dms", "dht", "dht", "dsa",
                                                  "dcf", "dhe", "dms", "dec"};
    // Guards the table index: kind 8 gives "dec", while -1 and 9 give nullptr. Kinds 1 and 7 share
    // an extension, as do 2 and 3, so the kind cannot be told from the extension.
    if (problemType < 0 || problemType >= static_cast<int>(std::size(kExtensions))) return nullptr;
    return kExtensions[problemType];
}

// Goes in two steps, from the messenger's program name to its class id and from that to the type
// library id. Without a class id the second key could not be formed, so the search stops there.
std::string FindStudyTypeLibrary() {
    const std::string clsid = GeneratorRegistryDefault("CVAK.Messenger\\Clsid");
    if (clsid.empty()) return {};
    return GeneratorRegistryDefault("CLSID\\" + clsid + "\\TypeLib");
}

bool Generate(const GeneratorRequest& request, GeneratorUi& ui, const SourceWriter& writer,
              ProjectLayout* layoutOut) {
    GeneratorRun run(request, ui);
    // Every file name below needs the problem kind's data extension.
    if (GeneratorDataExtension(request.answers.problemType) == nullptr) {
        return run.Fail(SondaraText(kTextNoProblemKind));
    }
    ProjectLayout layout;
    if (!run.ChooseLayout(layout)) return false;
    if (FindStudyTypeLibrary().empty()) return run.Fail(SondaraText(kTextNoStudyLibrary));

    // The staging folder lies in the location, so that moving its files into
    // place is a rename on one file system.
    std::error_code ec;
    const fs::path location(request.location);
    // Noted before the folder is created, so that a failure removes the location only if this run
    // made it. fs::remove deletes a folder only when it is empty.
    const bool locationExisted = GeneratorExists(location);
    // The staging folder is made new (mkdtemp, mode 0700): a folder of the
    // same name someone placed in a shared location beforehand is never
    // written into, nor removed with what it holds.
    fs::create_directories(location, ec);
    std::string pattern = (location / (".sondara-" + request.name + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters inside `pattern`, which afterwards holds the real path
    // of the new folder.
    if (::mkdtemp(pattern.data()) == nullptr) {
        if (!locationExisted) fs::remove(location, ec);
        return run.Fail(SondaraText(kTextCreateFolderHead) + pattern +
                        SondaraText(kTextCreateFolderTail));
    }
    GeneratorStaging staging{fs::path(pattern)};
    const fs::path stagedWork = staging.Path() / "work";
    if (!fs::create_directories(stagedWork, ec)) {
        return run.Fail(SondaraText(kTextCreateFolderHead) + staging.Path().string() +
                        SondaraText(kTextCreateFolderTail));
    }
    // The staging folder goes first, because the location can be removed only once it is empty.
    // Waiting for the destructor of `staging` would be too late for that.
    auto failAndClean = [&](const std::string& text) {
        fs::remove_all(staging.Path(), ec);
        if (!locationExisted) fs::remove(location, ec);
        return run.Fail(text);
    };
    // Cleans up without failAndClean, since a failed copy has already shown its message and a
    // second one would follow.
    if (!run.CopyBasicFiles(layout, stagedWork)) {
        fs::remove_all(staging.Path(), ec);
        if (!locationExisted) fs::remove(location, ec);
        return false;
    }

    ui.SetStage(SondaraText(kTextGeneratingCode));
    GeneratedSources sources;
    try {
        sources = writer(request, layout);
    } catch (const std::exception& e) {
        return failAndClean(e.what());
    }
    const fs::path stagedSources = staging.Path() / "project";
    for (const auto& [relative, text] : sources) {
        const fs::path file = stagedSources / relative;
        fs::create_directories(file.parent_path(), ec);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffer, so a write that fails only then, as on a full disk, still
        // shows in the test below.
        out.close();
        if (!out) {
            return failAndClean(SondaraText(kTextProjectAccessHead) + file.string() +
                                SondaraText(kTextProjectAccessTail));
        }
    }

    // Every file is ready: move them into place.
    ui.SetStage(SondaraText(kTextSavingProject));
    const fs::path work = layout.folder / layout.workFolder;
    // A new work folder arrives whole with one rename, even if no basic file was given. An
    // existing one is filled file by file, which keeps its other contents.
    if (!GeneratorExists(work)) {
        if (!GeneratorMoveInto(stagedWork, work)) {
            return failAndClean(SondaraText(kTextCreateFolderHead) + work.string() +
                                SondaraText(kTextCreateFolderTail));
        }
    } else {
        for (const fs::directory_entry& entry : fs::directory_iterator(stagedWork, ec)) {
            const fs::path target = work / entry.path().filename();
            if (!GeneratorMoveInto(entry.path(), target)) {
                return failAndClean(SondaraText(kTextProjectAccessHead) + target.string() +
                                    SondaraText(kTextProjectAccessTail));
            }
        }
    }
    for (const auto& [relative, text] : sources) {
        const fs::path target = layout.folder / relative;
        if (!GeneratorMoveInto(stagedSources / relative, target)) {
            return failAndClean(SondaraText(kTextProjectAccessHead) + target.string() +
                                SondaraText(kTextProjectAccessTail));
        }
    }
    fs::remove_all(staging.Path(), ec);
    // The caller's layout is written only on success; after a failure or a cancel it keeps its old
    // value.
    if (layoutOut) *layoutOut = layout;
    ui.ShowDone(SondaraText(kTextGenerated));
    return true;
}

}  // namespace sondara
