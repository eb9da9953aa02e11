// Every writer of the program in a folder another user can write: the
// documents' saves, the results of a solve, the model's exports, the
// results' export and the picture state, each driven through the object
// model as a script does. While each writes, "the other user" (a hook at
// the moment the new file stands under a name in the folder) puts a link to
// one of the user's private files, or a file of their own of mode 0666,
// under that name. The user's file keeps its bytes and mode, the other
// file its mode, and the call either lands the new bytes at the name (a
// regular file, not a link) or fails with a sentence naming the file; the
// old file is then as it was. And every refusal of a save through the
// object model says what and why.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/temporary_file.h"
#include "tests/app/automation_program.h"

namespace {

namespace fs = std::filesystem;

using test_support::AutomationProgram;
using test_support::Get;
using test_support::Invoke;
using test_support::Put;
using test_support::ScriptResult;

std::string ReadRaw(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteRaw(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

unsigned ModeOf(const fs::path& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// What the other user puts under the new file's name.
struct Put_ {
    const char* name;
    std::function<void(const fs::path& at, const fs::path& victim)> put;
};

// Installs the other user for a scope: at each moment a new file of
// `targetName` gets a name in the folder, `put` acts on it.
class OtherUser {
  public:
    OtherUser(const std::string& targetName, const Put_& put, const fs::path& victim)
        : m_previous(TemporaryFile::SetNameHookForTesting(
              [this, prefix = "." + targetName + ".saving-", &put, victim](
                  const std::string& path, TemporaryFile::NameMoment moment) {
                  if (moment != TemporaryFile::NameMoment::kNamed) return;
                  if (fs::path(path).filename().string().rfind(prefix, 0) != 0) return;
                  ++acted;
                  put.put(path, victim);
              })) {}
    ~OtherUser() { TemporaryFile::SetNameHookForTesting(std::move(m_previous)); }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    int acted = 0;

  private:
    TemporaryFile::NameHook m_previous;
};

// The objects of an open problem a writer works on (null when not open).
struct Documents {
    ComPtr<IDispatch> problem, model, data, result;
};

class SharedFolderWriters : public AutomationProgram {
  public:
    // A fresh copy of the coaxial example in folder `folder`, opened: the
    // problem object.
    ComPtr<IDispatch> OpenCopy(const std::string& folder) {
        const std::string path = CopyOf("coaxial", folder);
        return Open("Problems", path);
    }
    ComPtr<IDispatch> Member(IDispatch* object, const std::string& name) {
        return test_support::Object(object, name);
    }
    // Export settings from `maker`, writing `file` in `format`.
    ComPtr<IDispatch> Settings(IDispatch* maker, const fs::path& file, int format) {
        ComPtr<IDispatch> settings = Member(maker, "CreateExportSettings");
        if (!settings) return nullptr;
        EXPECT_EQ(Put(settings.Get(), "FileName", Variant(file.string())), S_OK);
        EXPECT_EQ(Put(settings.Get(), "Format", Variant(format)), S_OK);
        return settings;
    }
};

TEST_F(SharedFolderWriters, NoWriterGivesAwayOrWritesThroughWhatAnotherUserPutsAtItsName) {
    // The user's private file, outside the shared folder.
    const fs::path home = files.Path() / "home";
    fs::create_directory(home);
    const fs::path victim = home / "private.txt";
    WriteRaw(victim, "victim private\n");
    fs::permissions(victim, static_cast<fs::perms>(0600), fs::perm_options::replace);

    const Put_ puts[] = {
        {"a link to the user's private file",
         [](const fs::path& at, const fs::path& target) {
             const fs::path link = at.parent_path() / ".swap-link";
             fs::remove(link);
             fs::create_symlink(target, link);
             fs::rename(link, at);
         }},
        {"another user's file of mode 0666",
         [](const fs::path& at, const fs::path&) {
             const fs::path other = at.parent_path() / ".swap-file";
             WriteRaw(other, "planted");
             fs::permissions(other, static_cast<fs::perms>(0666), fs::perm_options::replace);
             if (::geteuid() == 0) EXPECT_EQ(::chown(other.c_str(), 65534, 65534), 0);
             fs::rename(other, at);
         }},
    };

    struct Writer {
        const char* name;
        const char* file;  // the file it writes, in the problem's folder
        // Writes it; answers the call's result.
        std::function<void(SharedFolderWriters& t, const Documents& d, const fs::path& file,
                           ScriptResult& result)>
            write;
        bool solvedFirst;  // the results are open before the write
    };
    const Writer writers[] = {
        {"Model.Save", "coaxial.mod",
         [](SharedFolderWriters&, const Documents& d, const fs::path&, ScriptResult& r) {
             Invoke(r, d.model.Get(), "Save", DISPATCH_METHOD);
         },
         false},
        {"Model.SaveAs", "renamed.mod",
         [](SharedFolderWriters&, const Documents& d, const fs::path& file, ScriptResult& r) {
             Invoke(r, d.model.Get(), "SaveAs", DISPATCH_METHOD, {Variant(file.string())});
         },
         false},
        {"DataDoc.Save", "coaxial.des",
         [](SharedFolderWriters&, const Documents& d, const fs::path&, ScriptResult& r) {
             Invoke(r, d.data.Get(), "Save", DISPATCH_METHOD);
         },
         false},
        {"Problem.Save", "coaxial.pbm",
         [](SharedFolderWriters&, const Documents& d, const fs::path&, ScriptResult& r) {
             Invoke(r, d.problem.Get(), "Save", DISPATCH_METHOD);
         },
         false},
        {"Problem.SolveProblem (its results)", "coaxial.res",
         [](SharedFolderWriters&, const Documents& d, const fs::path&, ScriptResult& r) {
             Invoke(r, d.problem.Get(), "SolveProblem", DISPATCH_METHOD, {Variant(false)});
         },
         false},
        {"Model.Export as mesh text", "shapes.txt",
         [](SharedFolderWriters& t, const Documents& d, const fs::path& file, ScriptResult& r) {
             ComPtr<IDispatch> settings = t.Settings(d.model.Get(), file, 1);
             Invoke(r, d.model.Get(), "Export", DISPATCH_METHOD, {Variant(settings.Get())});
         },
         false},
        {"Model.Export as a DXF drawing", "shapes.dxf",
         [](SharedFolderWriters& t, const Documents& d, const fs::path& file, ScriptResult& r) {
             ComPtr<IDispatch> settings = t.Settings(d.model.Get(), file, 2);
             Invoke(r, d.model.Get(), "Export", DISPATCH_METHOD, {Variant(settings.Get())});
         },
         false},
        {"Result.Export on a grid", "grid.txt",
         [](SharedFolderWriters& t, const Documents& d, const fs::path& file, ScriptResult& r) {
             ComPtr<IDispatch> settings = t.Settings(d.result.Get(), file, 0);
             Invoke(r, d.result.Get(), "Export", DISPATCH_METHOD,
                    {Variant(settings.Get()), Variant(static_cast<IDispatch*>(nullptr))});
         },
         true},
        {"FieldWindow.SavePictureState", "state.pst",
         [](SharedFolderWriters& t, const Documents& d, const fs::path& file, ScriptResult& r) {
             ComPtr<IDispatch> windows = t.Member(d.result.Get(), "Windows");
             ASSERT_TRUE(windows);
             ComPtr<IDispatch> window =
                 test_support::Object(windows.Get(), "Item", {Variant(std::int32_t{1})});
             ASSERT_TRUE(window);
             // Shown, the window holds its field view.
             ASSERT_EQ(Put(window.Get(), "Visible", Variant(true)), S_OK);
             Invoke(r, window.Get(), "SavePictureState", DISPATCH_METHOD, {Variant(file.string())});
         },
         true},
    };

    struct Way {
        const char* name;
        bool unnamed;
    };
    const Way ways[] = {{"unnamed new files", true}, {"named new files", false}};
    int folderNumber = 0;
    for (const Way& way : ways) {
        const bool previous = TemporaryFile::SetUnnamedFilesForTesting(way.unnamed);
        for (const Writer& writer : writers) {
            for (const Put_& put : puts) {
                SCOPED_TRACE(std::string(way.name) + ", " + writer.name + ", " + put.name);
                const std::string folderName = "shared" + std::to_string(folderNumber++);
                ComPtr<IDispatch> problem = OpenCopy(folderName);
                ASSERT_TRUE(problem);
                const fs::path folder = files.Path() / folderName;
                // Shared: anyone may write the folder.
                fs::permissions(folder, static_cast<fs::perms>(0777), fs::perm_options::replace);
                if (writer.solvedFirst) {
                    ScriptResult solved;
                    Invoke(solved, problem.Get(), "SolveProblem", DISPATCH_METHOD,
                           {Variant(false)});
                    ASSERT_EQ(solved.hr, S_OK) << solved.Description();
                    ScriptResult analyzed;
                    Invoke(analyzed, problem.Get(), "AnalyzeResults", DISPATCH_METHOD);
                    ASSERT_EQ(analyzed.hr, S_OK) << analyzed.Description();
                }
                Documents docs;
                docs.problem = problem;
                ScriptResult loaded;
                Invoke(loaded, problem.Get(), "LoadModel", DISPATCH_METHOD);
                ASSERT_TRUE(SUCCEEDED(loaded.hr)) << loaded.Description();
                docs.model = Member(problem.Get(), "Model");
                docs.data = Member(problem.Get(), "DataDoc");
                ASSERT_TRUE(docs.model && docs.data);
                if (writer.solvedFirst) {
                    docs.result = Member(problem.Get(), "Result");
                    ASSERT_TRUE(docs.result);
                }
                const fs::path file = folder / writer.file;
                // The old file the write replaces: where the example has
                // none, the writer's own first write makes it.
                if (!fs::exists(file)) {
                    ScriptResult first;
                    writer.write(*this, docs, file, first);
                    ASSERT_TRUE(SUCCEEDED(first.hr)) << first.Description();
                    ASSERT_TRUE(fs::is_regular_file(file));
                }
                const std::string old = ReadRaw(file);
                const unsigned oldMode = ModeOf(file);

                ScriptResult result;
                int acted = 0;
                {
                    OtherUser other(writer.file, put, victim);
                    writer.write(*this, docs, file, result);
                    acted = other.acted;
                }
                EXPECT_GE(acted, 1) << "the other user met the writer's new file";

                // The user's private file is untouched.
                EXPECT_EQ(ReadRaw(victim), "victim private\n");
                EXPECT_EQ(ModeOf(victim), 0600u);
                // The other user's planted files keep their mode.
                for (const auto& entry : fs::directory_iterator(folder)) {
                    if (fs::is_symlink(entry.symlink_status())) continue;
                    if (ReadRaw(entry.path()) == "planted")
                        EXPECT_EQ(ModeOf(entry.path()), 0666u) << entry.path();
                }
                // The name holds the user's bytes, or the call said it failed.
                const HRESULT hr = result.hr == DISP_E_EXCEPTION ? result.info.scode : result.hr;
                const std::string said = result.Description();
                if (SUCCEEDED(hr) && said.empty()) {
                    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
                    EXPECT_NE(ReadRaw(file), "planted");
                } else {
                    EXPECT_TRUE(FAILED(hr)) << std::hex << hr << " " << said;
                    EXPECT_NE(said.find(file.string()), std::string::npos) << said;
                    EXPECT_NE(said.find("not saved"), std::string::npos) << said;
                    EXPECT_FALSE(fs::is_symlink(file)) << "the old file keeps its name";
                    EXPECT_EQ(ReadRaw(file), old);
                    EXPECT_EQ(ModeOf(file), oldMode);
                }
                ScriptResult closed;
                Invoke(closed, problem.Get(), "Close", DISPATCH_METHOD,
                       {Variant(false), Variant(std::string())});
            }
        }
        TemporaryFile::SetUnnamedFilesForTesting(previous);
    }
}

// A save through the object model that cannot be made answers
// STG_E_CANTSAVE with a sentence naming the file and the reason, never a
// bare code.
TEST_F(SharedFolderWriters, EveryRefusedSaveSaysWhatAndWhy) {
    ComPtr<IDispatch> problem = OpenCopy("refusals");
    ASSERT_TRUE(problem);
    ScriptResult loaded;
    Invoke(loaded, problem.Get(), "LoadModel", DISPATCH_METHOD);
    ASSERT_TRUE(SUCCEEDED(loaded.hr)) << loaded.Description();
    const fs::path folder = files.Path() / "refusals";
    fs::create_directory(folder / "a folder.mod");
    WriteRaw(folder / "a folder.mod" / "inside", "keeps the folder full");
    struct Row {
        const char* name;
        const char* object;  // the problem's member that gives the document
        const char* member;
        std::vector<Variant> args;
        std::string says;    // a part of the description
        bool modifiedFirst;  // a change to save is made first (Close saves only changes)
    };
    const std::string missing = (folder / "no such folder" / "coaxial.mod").string();
    const std::string aFolder = (folder / "a folder.mod").string();
    const Row rows[] = {
        {"SaveAs into a folder that does not exist",
         "Model",
         "SaveAs",
         {Variant(missing)},
         missing,
         false},
        {"SaveAs over a folder", "Model", "SaveAs", {Variant(aFolder)}, aFolder, false},
        {"SaveAs with no name", "Model", "SaveAs", {Variant(std::string())}, "SaveAs", false},
        {"DataDoc.SaveAs into a folder that does not exist",
         "DataDoc",
         "SaveAs",
         {Variant((folder / "no such folder" / "coaxial.des").string())},
         "no such folder",
         false},
        {"Close saving into a folder that does not exist",
         "Model",
         "Close",
         {Variant(true), Variant(missing)},
         missing,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<IDispatch> document = Member(problem.Get(), row.object);
        ASSERT_TRUE(document);
        if (row.modifiedFirst) EXPECT_EQ(Put(document.Get(), "Saved", Variant(false)), S_OK);
        ScriptResult result;
        Invoke(result, document.Get(), row.member, DISPATCH_METHOD, row.args);
        const HRESULT hr = result.hr == DISP_E_EXCEPTION ? result.info.scode : result.hr;
        EXPECT_EQ(hr, STG_E_CANTSAVE);
        const std::string said = result.Description();
        EXPECT_NE(said.find(row.says), std::string::npos) << said;
    }
    EXPECT_TRUE(fs::is_directory(folder / "a folder.mod"));

    // A document never saved has no file to save to.
    ComPtr<IDispatch> models = test_support::Object(App(), "Models");
    ASSERT_TRUE(models);
    ScriptResult added;
    Invoke(added, models.Get(), "Add", DISPATCH_METHOD);
    ASSERT_EQ(added.hr, S_OK) << added.Description();
    ASSERT_EQ(added.value.vt, VT_DISPATCH);
    ScriptResult saved;
    Invoke(saved, added.value.pdispVal, "Save", DISPATCH_METHOD);
    EXPECT_EQ(saved.hr == DISP_E_EXCEPTION ? saved.info.scode : saved.hr, STG_E_CANTSAVE);
    EXPECT_NE(saved.Description().find("SaveAs"), std::string::npos) << saved.Description();
}

}  // namespace
