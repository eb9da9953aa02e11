/*
 * Exercises sondara::Generate end to end on real temporary folders and checks both the files it
 * leaves and the dialogue it holds. A test first points the registry at a scratch root, then
 * builds a request with small basic files, scripts the answers to the expected questions, runs the
 * generator with a stub source writer, and compares folders, layout and messages. The registry
 * root is a process-wide environment variable, so the registry object must exist before Generate
 * runs and must outlive the call. The stub writer puts the layout's chosen names into the file
 * bodies, which makes numbering decisions readable from disk.
 */
#include "study/sondara/generator.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sondara::GeneratorAnswer;

// Builds a registry string value byte by byte, for the class entries written by the registry
// fixture below.
RegistryValue GeneratorTestString(const std::string& text) {
    RegistryValue value;
    value.type = RegType::String;
    value.data.assign(text.begin(), text.end());
    // The terminating zero is part of the stored data, so a three-letter text gives four bytes.
    value.data.push_back(0);
    return value;
}

// A fresh registry for one test, with or without the study library registered.
class GeneratorTestRegistry {
  public:
    // Redirects the registry to this object's own temporary folder by way of the environment. With
    // studyLibrary false the root stays without entries, the state in which Generate reports that
    // the CVAK library is not found.
    explicit GeneratorTestRegistry(bool studyLibrary) {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable is changed.
        if (const char* old = std::getenv("CALVORA_REGISTRY_ROOT")) m_old = old;
        ::setenv("CALVORA_REGISTRY_ROOT", m_root.Path().c_str(), 1);
        if (!studyLibrary) return;
        // The store is fetched only after the variable has been set, so that the entries are meant
        // for the temporary root and not for the one in force before.
        auto store = RegistryStoreFor(RegistryHive::ClassesRoot);
        // The same class id serves as the value of the first entry and as part of the key of the
        // second, so a lookup can go from the program name to the class and on to its type
        // library. The two must stay equal.
        const std::string clsid = "{AC1103F5-0000-47DE-9768-043069770C55}";
        // EXPECT is used because the ASSERT macros return from the enclosing function and cannot
        // be used in a constructor.
        EXPECT_EQ(
            store->SetValues({{"CVAK.Messenger\\Clsid", GeneratorTestString(clsid)},
                              {"CLSID\\" + clsid + "\\TypeLib",
                               GeneratorTestString("{5B2D4C1A-1111-2222-3333-444455556666}")}}),
            RegStatus::Ok);
    }
    // Puts the environment back as it was. The body runs before m_root is destroyed, so the
    // variable no longer names the temporary folder by the time that folder's object goes away.
    ~GeneratorTestRegistry() {
        // An empty m_old stands for no earlier value, and the variable is then removed instead of
        // being set to an empty text.
        if (m_old.empty()) {
            ::unsetenv("CALVORA_REGISTRY_ROOT");
        } else {
            ::setenv("CALVORA_REGISTRY_ROOT", m_old.c_str(), 1);
        }
    }

  private:
    test_support::TempDir m_root;
    // Value of the variable before this object changed it. Fixtures of successive table rows each
    // save and restore it, so the rows do not see each other's root.
    std::string m_old;
};

// Stands in for the dialogs: it answers from a script and keeps whatever text it was shown. A test
// fills the answers before the run and reads the recorded lists after it.
class GeneratorTestUi : public sondara::GeneratorUi {
  public:
    GeneratorAnswer Ask(const std::string& text) override {
        // The question is recorded before the script is looked at, so even an unexpected one can
        // be seen in the list.
        questions.push_back(text);
        // Calling front on an empty deque is undefined, so a missing answer is caught here. The
        // test is marked as failed and the run is told to cancel, which lets it end instead of
        // going on with a made-up choice.
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return GeneratorAnswer::kCancel;
        }
        GeneratorAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ShowError(const std::string& text) override { errors.push_back(text); }
    void ShowDone(const std::string& text) override { done.push_back(text); }
    void SetStage(const std::string& text) override { stages.push_back(text); }

    // Answers in the order the questions come. Ask removes them from the front, so what is left
    // after a run was not asked for.
    std::deque<GeneratorAnswer> answers;
    std::vector<std::string> questions, errors, done, stages;
};

// Creates a file with exactly this text, replacing an existing one.
void GeneratorTestWrite(const fs::path& path, const std::string& text) {
    // Missing parent folders are made on the way, so writing "X_Files/old.txt" is enough to make
    // the work folder exist. Folders already there are left alone.
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before the function returns. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the whole content of a file. A file that cannot be opened gives an empty string, so a
// missing file shows up as a mismatch wherever some text is expected.
std::string GeneratorTestRead(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file and folder under `root` with the files' contents.
std::map<std::string, std::string> GeneratorTestTree(const fs::path& root) {
    // A map sorts by relative path, so two trees compare equal whatever order the directory
    // iterator delivers.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        // Folders get a marker text in place of content, so an empty folder that was added or
        // removed also changes the result.
        tree[relative] = entry.is_directory() ? "<folder>" : GeneratorTestRead(entry.path());
    }
    return tree;
}

// Sources that name the layout's choices, so that a test sees which names
// reached the writer.
sondara::GeneratedSources GeneratorTestSources(const sondara::GeneratorRequest& request,
                                               const sondara::ProjectLayout& layout) {
    // For a layout with work folder "X_Files 3" this gives "work X_Files 3", the text the tests
    // look for in the project file and in both .cpp files.
    const std::string work = "work " + layout.workFolder;
    // File names follow the layout while the class text follows the request: with classBase "X2"
    // and name "X" the header is X2.h and still says "class X".
    return {{"CMakeLists.txt", "project " + request.name + "\n" + work},
            {layout.classBase + ".h", "class " + request.name},
            {layout.classBase + ".cpp", work},
            {layout.moduleBase + ".h", "module"},
            {layout.moduleBase + ".cpp", work}};
}

// One ready-to-run request with its own temporary folder. The basic files lie beside the project
// location and not in it, so a listing of the location shows only what the test or the run put
// there.
struct GeneratorTestProject {
    // Must stay declared ahead of basics and location, whose initializers call dir.Path(); members
    // are initialized in declaration order.
    test_support::TempDir dir;
    fs::path basics = dir.Path() / "basics";
    fs::path location = dir.Path() / "project";
    sondara::GeneratorRequest request;

    GeneratorTestProject() {
        GeneratorTestWrite(basics / "coax.mod", "model");
        GeneratorTestWrite(basics / "coax.des", "data");
        GeneratorTestWrite(basics / "plan.png", "sketch");
        fs::create_directories(location);
        // The name is the stem of the expected results: X_Files, X.h, X_Basic.mod.
        request.name = "X";
        request.location = location.string();
        // Zero is a valid kind, the one whose data file ends in .des. A negative value counts as
        // no choice and makes the run fail.
        request.answers.problemType = 0;
        request.model = (basics / "coax.mod").string();
        request.data = (basics / "coax.des").string();
        request.sketch = (basics / "plan.png").string();
    }
};

// An empty location leaves nothing to ask about, so no answers are scripted and any question would
// fail the test. Comparing the complete tree also catches extra files, such as a staging folder
// left behind. The copies are renamed after the project, while the sketch keeps its extension:
// plan.png becomes X_Files/X.png.
TEST(SondaraGenerator, FreshFolderGetsProjectAndWorkCopies) {
    GeneratorTestRegistry registry(true);
    GeneratorTestProject project;
    GeneratorTestUi ui;
    sondara::ProjectLayout layout;
    ASSERT_TRUE(sondara::Generate(project.request, ui, GeneratorTestSources, &layout));
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(ui.done,
              std::vector<std::string>{"Your ExploringObject project was successfully created."});
    EXPECT_EQ(GeneratorTestTree(project.location),
              (std::map<std::string, std::string>{{"CMakeLists.txt", "project X\nwork X_Files"},
                                                  {"X.h", "class X"},
                                                  {"X.cpp", "work X_Files"},
                                                  {"custom.h", "module"},
                                                  {"custom.cpp", "work X_Files"},
                                                  {"X_Files", "<folder>"},
                                                  {"X_Files/X_Basic.mod", "model"},
                                                  {"X_Files/X_Basic.des", "data"},
                                                  {"X_Files/X.png", "sketch"}}));
}

// The files are staged in a folder the run makes new: a folder someone
// placed in a shared location under the name staging once had, open to
// everyone and holding a file, is neither written into nor removed, and
// the project is made beside it.
TEST(SondaraGenerator, AStagingFolderPlacedBeforehandIsNeverTakenOver) {
    GeneratorTestRegistry registry(true);
    GeneratorTestProject project;
    // Takes the id of the running process, so in process 4711 the folder would be
    // ".sondara-4711-X". Generate runs in this same process, which is what would make the names
    // collide.
    const fs::path planted =
        project.location / (".sondara-" + std::to_string(::getpid()) + "-" + project.request.name);
    GeneratorTestWrite(planted / "work" / "keep.txt", "someone's");
    fs::permissions(planted, fs::perms::all);
    GeneratorTestUi ui;
    sondara::ProjectLayout layout;
    ASSERT_TRUE(sondara::Generate(project.request, ui, GeneratorTestSources, &layout));
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(GeneratorTestRead(planted / "work" / "keep.txt"), "someone's");
    EXPECT_EQ(GeneratorTestRead(project.location / "X_Files/X_Basic.mod"), "model");
    EXPECT_FALSE(fs::exists(planted / "project")) << "nothing was staged in the planted folder";
    // Only the planted folder is left beside the project: the run's own
    // staging folder went with the run.
    int staging = 0;
    // With start position 0, rfind can match only at the beginning, so the comparison is a prefix
    // test and its result adds 0 or 1 to the count.
    for (const auto& e : fs::directory_iterator(project.location))
        staging += e.path().filename().string().rfind(".sondara-", 0) == 0;
    EXPECT_EQ(staging, 1);
}

// Files present before the run, the answers given, and what the run chose.
TEST(SondaraGenerator, ExistingNamesAreAskedAndNumbered) {
    // One scenario: what lies in the location, the scripted replies, and the layout expected from
    // them. The workFolder, classBase and moduleBase are names inside the resulting project
    // folder.
    struct Row {
        const char* name;
        std::vector<std::string> present;  // files ("/" ending: folders) in the location
        std::deque<GeneratorAnswer> answers;
        std::string folder;  // relative to the location, "" for the location itself
        std::string workFolder, classBase, moduleBase;
        bool reuse;
    };
    using A = GeneratorAnswer;
    // Answers follow the order project file, work folder, class, module, with a question only
    // where a name is taken. In the third row X.cpp blocks "X", so No gives X2; custom.h and
    // custom2.cpp block the first two module names, so No gives custom3. In the first row the No
    // moves everything to X2, where X.cpp and custom.h no longer clash, and one answer is enough.
    const Row rows[] = {
        {"project file, No: a subfolder",
         {"CMakeLists.txt", "X.cpp", "custom.h"},
         {A::kNo},
         "X2",
         "X_Files",
         "X",
         "custom",
         false},
        {"project file and X2 taken: X3",
         {"CMakeLists.txt", "X2/"},
         {A::kNo},
         "X3",
         "X_Files",
         "X",
         "custom",
         false},
        {"project Yes, class and module No",
         {"CMakeLists.txt", "X.cpp", "custom.h", "custom2.cpp"},
         {A::kYes, A::kNo, A::kNo},
         "",
         "X_Files",
         "X2",
         "custom3",
         false},
        {"work folders taken: the next number",
         {"X_Files/", "X_Files 2/"},
         {A::kNo},
         "",
         "X_Files 3",
         "X",
         "custom",
         false},
        {"work folder used as it is",
         {"X_Files/old.txt"},
         {A::kYes},
         "",
         "X_Files",
         "X",
         "custom",
         true},
        {"class and module Yes",
         {"X.h", "custom.cpp"},
         {A::kYes, A::kYes},
         "",
         "X_Files",
         "X",
         "custom",
         false},
    };
    GeneratorTestRegistry registry(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so files from one scenario cannot cause questions in the next.
        GeneratorTestProject project;
        for (const std::string& present : row.present) {
            if (present.ends_with("/")) {
                fs::create_directories(project.location / present);
            } else {
                // The content holds the file's own name, so the later check can tell an untouched
                // file from one that was overwritten or swapped.
                GeneratorTestWrite(project.location / present, "old " + present);
            }
        }
        GeneratorTestUi ui;
        // A copy is needed because Ask empties its queue, while the row's answers are still
        // counted afterwards.
        ui.answers = row.answers;
        sondara::ProjectLayout layout;
        ASSERT_TRUE(sondara::Generate(project.request, ui, GeneratorTestSources, &layout));
        // Catches scripted answers that were not used. The opposite case, a question too many,
        // already fails inside Ask.
        EXPECT_EQ(ui.questions.size(), row.answers.size());
        // Appending an empty name to a path adds a trailing separator, and the result would not
        // compare equal to the location, hence the separate case.
        EXPECT_EQ(layout.folder,
                  row.folder.empty() ? project.location : project.location / row.folder);
        EXPECT_EQ(layout.workFolder, row.workFolder);
        EXPECT_EQ(layout.classBase, row.classBase);
        EXPECT_EQ(layout.moduleBase, row.moduleBase);
        EXPECT_EQ(layout.reuseWorkFolder, row.reuse);
        // The chosen work folder is the one every generated path names, and
        // it holds the copies.
        EXPECT_EQ(GeneratorTestRead(layout.folder / "CMakeLists.txt"),
                  "project X\nwork " + row.workFolder);
        EXPECT_EQ(GeneratorTestRead(layout.folder / (row.classBase + ".cpp")),
                  "work " + row.workFolder);
        EXPECT_EQ(GeneratorTestRead(layout.folder / row.workFolder / "X_Basic.mod"), "model");
        // A project put into a subfolder leaves the old files as they were.
        for (const std::string& present : row.present) {
            const fs::path path = project.location / present;
            // Folders have no text to compare, and a project placed in the location itself may
            // overwrite files there after a Yes.
            if (present.ends_with("/") || row.folder.empty()) continue;
            EXPECT_EQ(GeneratorTestRead(path), "old " + present);
        }
        // Using an existing work folder adds the copies to it; a file with an unrelated name has
        // to survive.
        if (row.reuse)
            EXPECT_EQ(GeneratorTestRead(project.location / "X_Files/old.txt"),
                      "old X_Files/old.txt");
    }
}

// Pins the exact wording and order of the four questions. Only the headers X.h and custom.h exist
// here, which shows that either file of a pair raises the question and that its text names the
// .cpp.
TEST(SondaraGenerator, QuestionsNameTheExistingPaths) {
    GeneratorTestRegistry registry(true);
    GeneratorTestProject project;
    GeneratorTestWrite(project.location / "CMakeLists.txt", "old");
    // Any file inside is enough to make the work folder exist.
    GeneratorTestWrite(project.location / "X_Files/a", "old");
    GeneratorTestWrite(project.location / "X.h", "old");
    GeneratorTestWrite(project.location / "custom.h", "old");
    GeneratorTestUi ui;
    ui.answers = {GeneratorAnswer::kYes, GeneratorAnswer::kYes, GeneratorAnswer::kYes,
                  GeneratorAnswer::kYes};
    // The layout argument is left out here, so the function has to work without a place to return
    // its choices.
    ASSERT_TRUE(sondara::Generate(project.request, ui, GeneratorTestSources));
    const std::string at = project.location.string();
    EXPECT_EQ(
        ui.questions,
        (std::vector<std::string>{
            "Project file '" + at + "/CMakeLists.txt' already exists. Overwrite ?",
            "ExploringObject needs for temporary files storing. Folder '" + at +
                "/X_Files' already exists. Files in this folder may be overwritten. Click Yes "
                "for using this folder. Click No for creating new folder.",
            "Class module '" + at + "/X.cpp' already exists. Overwrite ?",
            "Module '" + at + "/custom.cpp' already exists. Overwrite ?"}));
    EXPECT_EQ(GeneratorTestRead(project.location / "CMakeLists.txt"), "project X\nwork X_Files");
}

// A run that does not finish leaves the location exactly as it was, even
// after "Overwrite? Yes".
TEST(SondaraGenerator, FailedOrCancelledRunsLeaveNothing) {
    // One way for a run to stop early. An error of "*" marks a message that contains temporary
    // paths and so cannot be written into the table; it is put together in the check below.
    struct Row {
        const char* name;
        bool studyLibrary;
        std::deque<GeneratorAnswer> answers;
        bool writerThrows;
        bool modelMissing;
        std::string error;  // "" : none shown
    };
    using A = GeneratorAnswer;
    // The location holds all four clashing items, so up to four answers are scripted. The number
    // of questions is not checked, because a run may fail before it has asked them all. The cancel
    // rows expect no error: stopping by choice is silent. The last row says No to the work folder,
    // which is why its message speaks of "X_Files 2".
    const Row rows[] = {
        {"cancel at the project file", true, {A::kCancel}, false, false, ""},
        {"cancel at the work folder", true, {A::kYes, A::kCancel}, false, false, ""},
        {"cancel at the class", true, {A::kYes, A::kYes, A::kCancel}, false, false, ""},
        {"cancel at the module", true, {A::kYes, A::kYes, A::kNo, A::kCancel}, false, false, ""},
        {"study library not registered",
         false,
         {A::kYes, A::kYes, A::kYes, A::kYes},
         false,
         false,
         "Error: CVAK library not found."},
        {"a section writer fails",
         true,
         {A::kYes, A::kYes, A::kYes, A::kYes},
         true,
         false,
         "section failed"},
        {"no problem kind chosen",
         true,
         {A::kYes, A::kYes, A::kYes, A::kYes},
         false,
         false,
         "Error: choose the problem type on the Problem page."},
        {"the basic model cannot be copied",
         true,
         {A::kYes, A::kNo, A::kYes, A::kYes},
         false,
         true,
         "*"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built inside the loop because the rows differ in whether the library is registered.
        GeneratorTestRegistry registry(row.studyLibrary);
        GeneratorTestProject project;
        GeneratorTestWrite(project.location / "CMakeLists.txt", "old project");
        GeneratorTestWrite(project.location / "X_Files/X_Basic.mod", "old model");
        GeneratorTestWrite(project.location / "X.h", "old class");
        GeneratorTestWrite(project.location / "custom.h", "old module");
        // No file of this name was created, so the copy has to fail.
        if (row.modelMissing) project.request.model = (project.basics / "none.mod").string();
        // The table has no column for the problem kind, so this row is recognized by the start of
        // its expected message.
        if (row.error.starts_with("Error: choose")) project.request.answers.problemType = -1;
        // Taken after the setup and right before the run. Comparing with it later covers contents
        // as well as names, so an overwritten file counts as a change.
        const auto before = GeneratorTestTree(project.location);
        GeneratorTestUi ui;
        ui.answers = row.answers;
        // Wraps the stub writer so that a row can make it throw. Generate has to turn the
        // exception into a shown error and a false result, since an escaping one would fail the
        // test.
        auto writer = [&](const sondara::GeneratorRequest& r, const sondara::ProjectLayout& l) {
            if (row.writerThrows) throw std::runtime_error("section failed");
            return GeneratorTestSources(r, l);
        };
        EXPECT_FALSE(sondara::Generate(project.request, ui, writer));
        EXPECT_EQ(GeneratorTestTree(project.location), before);
        EXPECT_TRUE(ui.done.empty());
        if (row.error.empty()) {
            EXPECT_TRUE(ui.errors.empty());
        } else if (row.error == "*") {
            // ASSERT guards the access to element 0 below.
            ASSERT_EQ(ui.errors.size(), 1u);
            // The message names the final destination of the copy, not a path in the staging
            // folder.
            EXPECT_EQ(ui.errors[0], "Error: copying '" + project.request.model + "' to '" +
                                        (project.location / "X_Files 2/X_Basic.mod").string() +
                                        "' failed.");
        } else {
            EXPECT_EQ(ui.errors, std::vector<std::string>{row.error});
        }
    }
}

// Checks which files reach the work folder for a problem kind and for model or data built by code.
// The source data file is coax.des in every row, so an expected ending such as .dsa for kind 4
// comes from the kind and not from the source name. With modelCode the model is X.mod instead of
// X_Basic.mod; with dataCode no data file is copied.
TEST(SondaraGenerator, BasicFilesByProblemKindAndSource) {
    struct Row {
        const char* name;
        int problemType;
        bool modelCode, dataCode;
        bool sketch;
        std::vector<std::string> workFiles;
    };
    const Row rows[] = {
        {"electrostatics", 0, false, false, true, {"X.png", "X_Basic.des", "X_Basic.mod"}},
        {"stress copies dsa", 4, false, false, false, {"X_Basic.dsa", "X_Basic.mod"}},
        {"current flow copies dcf", 5, false, false, false, {"X_Basic.dcf", "X_Basic.mod"}},
        {"time-harmonic electrics", 8, false, false, false, {"X_Basic.dec", "X_Basic.mod"}},
        // Built by code, the model still needs the problem's model file to
        // build in: the basic model, under the problem's name.
        {"model into code: the problem's model file", 1, true, false, false,
         {"X.mod", "X_Basic.dms"}},
        {"all into code", 2, true, true, false, {"X.mod"}},
    };
    GeneratorTestRegistry registry(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GeneratorTestProject project;
        project.request.answers.problemType = row.problemType;
        project.request.answers.modelCode = row.modelCode;
        project.request.answers.dataCode = row.dataCode;
        // Without a sketch path no picture is expected, so X.png appears only in the first row.
        if (!row.sketch) project.request.sketch.clear();
        GeneratorTestUi ui;
        ASSERT_TRUE(sondara::Generate(project.request, ui, GeneratorTestSources));
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(project.location / "X_Files"))
            files.push_back(entry.path().filename().string());
        // The iterator's order is unspecified, so the names are sorted to match the table. There
        // X.png precedes X_Basic.des because a dot sorts before an underscore.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, row.workFiles);
    }
}

// Covers a request whose basic model is already the file the run would write. Its content must
// survive the run, while the data file is still copied in from the basics folder.
TEST(SondaraGenerator, BasicModelThatIsTheWorkCopyIsKept) {
    GeneratorTestRegistry registry(true);
    GeneratorTestProject project;
    GeneratorTestWrite(project.location / "X_Files/X_Basic.mod", "the work copy");
    project.request.model = (project.location / "X_Files/X_Basic.mod").string();
    GeneratorTestUi ui;
    // Only the work folder exists beforehand, so a single Yes covers the run. It keeps X_Files in
    // use, which makes source and destination the same file.
    ui.answers = {GeneratorAnswer::kYes};
    ASSERT_TRUE(sondara::Generate(project.request, ui, GeneratorTestSources));
    EXPECT_EQ(GeneratorTestRead(project.location / "X_Files/X_Basic.mod"), "the work copy");
    EXPECT_EQ(GeneratorTestRead(project.location / "X_Files/X_Basic.des"), "data");
}

}  // namespace
