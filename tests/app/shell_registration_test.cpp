// Shell registration: the classes-root entries of the document types (taken
// back from another program, left alone when already ours, removed without
// touching another program's), the desktop entry and MIME types under the
// user's data folder, and the cache refresh started with an argument
// vector, never through a shell.

#include "app/shell_registration.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/app/scoped_env.h"
#include "tests/fifo_watchdog.h"
#include "tests/temp_dir.h"

using test_support::TempDir;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string Default(const std::string& key) {
    const RegistryKey k = RegistryKey::Open(RegistryHive::ClassesRoot, key);
    return k ? k.GetString("").value_or("<no value>") : "<no key>";
}

class ShellRegistrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A data folder whose name needs quoting anywhere a shell would see it.
        dataHome = dir.File("data home $HOME \"q\"");
        std::filesystem::create_directories(dataHome);
        dataHomeVariable.Set(dataHome.c_str());
        // Fake cache tools that record their arguments, one per line.
        std::filesystem::create_directories(dir.Path() / "bin");
        for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
            const std::string path = dir.Make(
                std::string("bin/") + tool,
                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.log\"; done\n");
            ::chmod(path.c_str(), 0755);
        }
        path.Set(dir.File("bin").c_str());
    }
    TempDir dir;
    test_support::ScopedEnv registry{"CALVORA_REGISTRY_ROOT", dir.File("registry").c_str()};
    test_support::ScopedEnv dataHomeVariable{"XDG_DATA_HOME", nullptr};
    test_support::ScopedEnv path{"PATH", nullptr};
    std::string dataHome;
};

TEST_F(ShellRegistrationTest, FileTypesComeFromTheDocumentStrings) {
    const std::vector<ShellFileType> types = CalvexFileTypes();
    ASSERT_EQ(types.size(), 10u);
    EXPECT_EQ(types[0].typeId, "Calvora.Problem");
    EXPECT_EQ(types[0].typeName, "Calvora problem");
    EXPECT_EQ(types[0].extension, ".pbm");
    EXPECT_EQ(types[8].extension, ".dec");
    EXPECT_EQ(types[9].typeId, "Calvora.Circuit");
    EXPECT_EQ(types[9].extension, ".kcr");
    EXPECT_EQ(MimeTypeOfExtension(".PBM"), "application/x-calvora-pbm");
}

TEST_F(ShellRegistrationTest, ClassesRootTableAndExtensionsTakenBack) {
    const std::vector<ShellFileType> types = {{"Calvora.Problem", "Calvora problem", ".pbm", ""},
                                              {"Calvora.Model", "", ".mod", ""},
                                              {"Calvora.DataES", "ES", ".des", ""}};
    // Another program took .mod; .des is already ours and keeps its keys.
    RegistryKey::Create(RegistryHive::ClassesRoot, ".mod").SetString("", "Other.Type");
    RegistryKey::Create(RegistryHive::ClassesRoot, ".des").SetString("", "Calvora.DataES");
    const std::string exe = "/opt/calvora/bin/Calvex";
    std::string error;
    ASSERT_TRUE(RegisterShellFileTypes(types, exe, 2, &error)) << error;

    const struct {
        std::string key;
        std::string value;
    } rows[] = {
        {"Calvora.Problem", "Calvora problem"},
        {"Calvora.Problem\\DefaultIcon", exe + ",1"},
        {"Calvora.Problem\\shell\\open\\ddeexec", "[open(\"%1\")]"},
        {"Calvora.Problem\\shell\\open\\command", "\"" + exe + "\" \"%1\""},
        {"Calvora.Model", "Calvora.Model"},
        {"Calvora.Model\\DefaultIcon", exe + ",0"},  // beyond the two icons
        {"Calvora.DataES\\DefaultIcon", exe + ",0"},
        {".pbm", "Calvora.Problem"},
        {".mod", "Calvora.Model"},
        {".des", "Calvora.DataES"},
        {".des\\ShellNew", "<no key>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(Default(row.key), row.value);
    }
    EXPECT_EQ(RegistryKey::Open(RegistryHive::ClassesRoot, ".pbm\\ShellNew").GetString("NullFile"),
              "");

    // Another program takes .pbm; unregistering leaves it that program's.
    RegistryKey::Create(RegistryHive::ClassesRoot, ".pbm").SetString("", "Other.Type");
    ASSERT_TRUE(UnregisterShellFileTypes(types, &error)) << error;
    EXPECT_EQ(Default(".pbm"), "Other.Type");
    EXPECT_EQ(Default(".mod"), "<no key>");
    EXPECT_EQ(Default("Calvora.Problem"), "<no key>");
    EXPECT_EQ(Default("Calvora.DataES"), "<no key>");

    EXPECT_FALSE(RegisterShellFileTypes(types, "/opt/a\"b/Calvex", 0, &error));
    EXPECT_EQ(Default("Calvora.Problem"), "<no key>");
}

TEST_F(ShellRegistrationTest, RegisterWritesDesktopFilesAndRunsTheToolsWithoutAShell) {
    const std::string exe = "/opt/my apps/Calvex $1 `x` \\ 100%";
    std::string error;
    ASSERT_TRUE(RegisterShell(exe, &error)) << error;
    const std::string desktop = ReadFile(dataHome + "/applications/calvora-calvex.desktop");
    EXPECT_NE(desktop.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(desktop.find("Exec=\"/opt/my apps/Calvex \\\\$1 \\\\`x\\\\` \\\\\\\\ 100%%\" %f\n"),
              std::string::npos)
        << desktop;
    EXPECT_NE(desktop.find("MimeType=application/x-calvora-pbm;application/x-calvora-mod;"),
              std::string::npos);
    EXPECT_NE(desktop.find("application/x-calvora-kcr;"), std::string::npos) << desktop;
    const std::string mime = ReadFile(dataHome + "/mime/packages/calvora-calvex.xml");
    EXPECT_NE(mime.find("<mime-type type=\"application/x-calvora-kcr\">\n"
                        "    <comment>Calvora circuit</comment>\n"
                        "    <glob pattern=\"*.kcr\"/>"),
              std::string::npos)
        << mime;
    EXPECT_NE(mime.find("<mime-type type=\"application/x-calvora-dhe\">\n"
                        "    <comment>Calvora AC magnetics data</comment>\n"
                        "    <glob pattern=\"*.dhe\"/>"),
              std::string::npos)
        << mime;
    EXPECT_EQ(Default(".pbm"), "Calvora.Problem");
    // Each tool got exactly one argument: the folder, as it is.
    EXPECT_EQ(ReadFile(dir.File("bin/update-mime-database.log")), dataHome + "/mime\n");
    EXPECT_EQ(ReadFile(dir.File("bin/update-desktop-database.log")), dataHome + "/applications\n");

    ASSERT_TRUE(UnregisterShell(exe, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(dataHome + "/applications/calvora-calvex.desktop"));
    EXPECT_FALSE(std::filesystem::exists(dataHome + "/mime/packages/calvora-calvex.xml"));
    EXPECT_EQ(Default(".pbm"), "<no key>");
    EXPECT_EQ(ReadFile(dir.File("bin/update-mime-database.log")),
              dataHome + "/mime\n" + dataHome + "/mime\n");
}

// A program of an installed tree whose own desktop entry and MIME types lie
// in a folder the desktop reads (the package's, in /usr/share) writes no
// copy of them into the user's data folder, where it would outlive the
// package; any other program writes its own.
TEST_F(ShellRegistrationTest, TheTreesOwnDesktopFilesServeInsteadOfACopy) {
    const std::string tree = dir.File("tree");
    for (const char* folder : {"tree/share/applications", "tree/share/mime/packages",
                               "bare/share/applications"})
        std::filesystem::create_directories(dir.File(folder));
    dir.Make("tree/share/applications/calvora-calvex.desktop", "[Desktop Entry]\n");
    dir.Make("tree/share/mime/packages/calvora-calvex.xml", "<mime-info/>\n");
    dir.Make("bare/share/applications/calvora-calvex.desktop", "[Desktop Entry]\n");
    struct Row {
        const char* name;
        std::string exe;
        std::optional<std::string> dataDirs;  // none: unset
        bool copied;
    };
    const Row rows[] = {
        {"the tree's share is read by the desktop", tree + "/bin/Calvex",
         "/nonexistent:" + tree + "/share/", false},
        {"unset: /usr/local/share and /usr/share only", tree + "/bin/Calvex", std::nullopt, true},
        {"another data folder", tree + "/bin/Calvex", "/usr/share", true},
        {"a tree without both files", dir.File("bare") + "/bin/Calvex",
         dir.File("bare") + "/share", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::ScopedEnv dataDirs{"XDG_DATA_DIRS",
                                         row.dataDirs ? row.dataDirs->c_str() : nullptr};
        std::string error;
        ASSERT_TRUE(RegisterShell(row.exe, &error)) << error;
        EXPECT_EQ(std::filesystem::exists(dataHome + "/applications/calvora-calvex.desktop"),
                  row.copied);
        EXPECT_EQ(std::filesystem::exists(dataHome + "/mime/packages/calvora-calvex.xml"),
                  row.copied);
        // The document types are the registry's either way.
        EXPECT_EQ(Default(".pbm"), "Calvora.Problem");
        ASSERT_TRUE(UnregisterShell(row.exe, &error)) << error;
    }
}

// The desktop entry and MIME types the package installs for every user
// name the same types as a user's own registration writes: one MIME type
// per document template, with its glob and its name.
TEST_F(ShellRegistrationTest, TheInstalledDesktopFilesNameTheTemplatesTypes) {
    const std::string packaging = std::string(CALVORA_FIXTURES_DIR) + "/../../packaging";
    const std::string installedMime = ReadFile(packaging + "/calvora-calvex.xml");
    const std::string installedDesktop = ReadFile(packaging + "/calvora-calvex.desktop");
    ASSERT_FALSE(installedMime.empty());
    ASSERT_FALSE(installedDesktop.empty());
    auto mimeLine = [](const std::string& desktop) {
        const auto start = desktop.find("\nMimeType=");
        if (start == std::string::npos) return std::string("<none>");
        return desktop.substr(start + 1, desktop.find('\n', start + 1) - start - 1);
    };
    const std::vector<ShellFileType> types = CalvexFileTypes();
    ASSERT_EQ(types.size(), 10u);
    std::size_t entries = 0;
    for (std::size_t at = installedMime.find("<mime-type "); at != std::string::npos;
         at = installedMime.find("<mime-type ", at + 1))
        ++entries;
    EXPECT_EQ(entries, types.size());
    for (const ShellFileType& type : types) {
        SCOPED_TRACE(type.extension);
        const std::string mime = MimeTypeOfExtension(type.extension);
        const auto entry = installedMime.find("<mime-type type=\"" + mime + "\">");
        ASSERT_NE(entry, std::string::npos);
        const std::string body =
            installedMime.substr(entry, installedMime.find("</mime-type>", entry) - entry);
        EXPECT_NE(body.find("<comment>" + type.typeName + "</comment>"), std::string::npos) << body;
        EXPECT_NE(body.find("<glob pattern=\"*" + type.extension + "\"/>"), std::string::npos)
            << body;
    }
    std::string error;
    ASSERT_TRUE(RegisterShell("/usr/bin/Calvex", &error)) << error;
    EXPECT_EQ(mimeLine(installedDesktop),
              mimeLine(ReadFile(dataHome + "/applications/calvora-calvex.desktop")));
    EXPECT_NE(installedDesktop.find("\nExec=Calvex %f\n"), std::string::npos) << installedDesktop;
}

// The output of a command run through the shell (its own quoting).
std::string CommandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return "<not started>";
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

// Where update-desktop-database is not installed, nothing builds the
// applications folder's MIME cache, and the desktop (GIO, which file
// managers use) finds no program for a document: the user's mimeapps.list
// names Calvex for its types, keeping the user's other lines, and
// unregistering takes out only what names Calvex.
TEST_F(ShellRegistrationTest, WithoutTheDesktopDatabaseToolTheDesktopStillFindsCalvex) {
    ASSERT_EQ(::access("/usr/bin/gio", X_OK), 0)
        << "gio (Debian package libglib2.0-bin, scripts/setup) is not installed";
    // A plain private tree GIO reads alone; no cache tool on PATH.
    const std::string xdg = dir.File("xdg");
    for (const char* folder : {"xdg/data/applications", "xdg/config", "xdg/dirs"})
        std::filesystem::create_directories(dir.File(folder));
    dataHomeVariable.Set((xdg + "/data").c_str());
    path.Set(dir.File("nothing-here").c_str());
    const std::string mimeApps = xdg + "/data/applications/mimeapps.list";
    // The user's own lines: a default for another type, and another
    // program's default for one of ours.
    std::ofstream(mimeApps) << "[Default Applications]\ntext/plain=editor.desktop;\n"
                               "application/x-calvora-mod=other.desktop;\n";
    const std::string gio = "/usr/bin/env -i PATH=/usr/bin:/bin HOME='" + xdg +
                            "' XDG_DATA_HOME='" + xdg + "/data' XDG_CONFIG_HOME='" + xdg +
                            "/config' XDG_DATA_DIRS='" + xdg + "/dirs' gio mime ";

    // GIO offers only an entry whose program is there.
    std::filesystem::create_directories(dir.File("calvora/bin"));
    const std::string exe = dir.Make("calvora/bin/Calvex", "#!/bin/sh\n");
    ::chmod(exe.c_str(), 0755);
    std::string error;
    ASSERT_TRUE(RegisterShell(exe, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(xdg + "/data/applications/mimeinfo.cache"));
    const struct {
        const char* type;
        const char* defaultOne;
    } rows[] = {
        {"application/x-calvora-pbm", "calvora-calvex.desktop"},
        {"application/x-calvora-kcr", "calvora-calvex.desktop"},
        // Another program's default for one of ours is taken back, as the
        // classes root takes back an extension.
        {"application/x-calvora-mod", "calvora-calvex.desktop"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const std::string answer = CommandOutput(gio + row.type);
        const std::string line = answer.substr(0, answer.find('\n'));
        EXPECT_EQ(line.rfind("Default application for ", 0), 0u) << answer;
        EXPECT_NE(line.find(row.type), std::string::npos) << answer;
        EXPECT_NE(line.find(std::string(": ") + row.defaultOne), std::string::npos) << answer;
    }
    const std::string written = ReadFile(mimeApps);
    EXPECT_NE(written.find("text/plain=editor.desktop;\n"), std::string::npos) << written;
    EXPECT_NE(written.find("application/x-calvora-mod=calvora-calvex.desktop;other.desktop;\n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("[Added Associations]\n"), std::string::npos) << written;
    // Registering again adds nothing twice.
    ASSERT_TRUE(RegisterShell(exe, &error)) << error;
    EXPECT_EQ(ReadFile(mimeApps), written);

    ASSERT_TRUE(UnregisterShell(exe, &error)) << error;
    EXPECT_EQ(ReadFile(mimeApps),
              "[Default Applications]\ntext/plain=editor.desktop;\n"
              "application/x-calvora-mod=other.desktop;\n\n[Added Associations]\n");
    EXPECT_EQ(CommandOutput(gio + "application/x-calvora-pbm").find("calvora-calvex.desktop"),
              std::string::npos);
    // A file that held only ours goes with them.
    std::filesystem::remove(mimeApps);
    ASSERT_TRUE(RegisterShell(exe, &error)) << error;
    ASSERT_TRUE(UnregisterShell(exe, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(mimeApps));

    // Whatever the user's file looks like, our lines join each section's
    // own lines: blank lines only ever part two sections (a run of them
    // ends at a section's head or at the end of the file).
    const struct {
        const char* name;
        const char* before;
    } layouts[] = {
        {"one section", "[Default Applications]\ntext/plain=editor.desktop;\n"},
        {"blank line before the next section",
         "[Default Applications]\ntext/plain=editor.desktop;\n\n"
         "[Added Associations]\ntext/plain=editor.desktop;\n"},
        {"blank lines at the end", "[Default Applications]\ntext/plain=editor.desktop;\n\n \n"},
        {"a section of blank lines only", "[Default Applications]\n\n\n[Added Associations]\n"},
        {"no file", nullptr},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::filesystem::remove(mimeApps);
        if (layout.before != nullptr) std::ofstream(mimeApps) << layout.before;
        ASSERT_TRUE(RegisterShell(exe, &error)) << error;
        std::istringstream in(ReadFile(mimeApps));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].find_first_not_of(" \t") != std::string::npos) continue;
            const bool blankNext = lines[i + 1].find_first_not_of(" \t") == std::string::npos;
            EXPECT_TRUE(blankNext || lines[i + 1].front() == '[')
                << "a blank line inside a section, before line " << i + 2 << ":\n"
                << ReadFile(mimeApps);
        }
        if (layout.before != nullptr) {
            EXPECT_EQ(lines.front(), "[Default Applications]");
            if (std::string(layout.before).find("editor") != std::string::npos)
                EXPECT_EQ(lines.at(1), "text/plain=editor.desktop;");
        }
        for (const char* section : {"[Default Applications]", "[Added Associations]"})
            EXPECT_EQ(std::count(lines.begin(), lines.end(), section), 1) << section;
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "application/x-calvora-pbm=calvora-calvex.desktop;"),
                  2);
        ASSERT_TRUE(UnregisterShell(exe, &error)) << error;
    }
}

// The user's MIME defaults file that is a FIFO is refused in the open's
// words, before it is opened for reading: never waited on, and left as it
// is. No writer ever comes to it.
TEST_F(ShellRegistrationTest, AMimeDefaultsFileThatIsAFifoIsRefusedInWords) {
    std::filesystem::create_directories(dataHome + "/applications");
    const std::string fifo = dataHome + "/applications/mimeapps.list";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(dir.File("calvora/bin"));
    const std::string exe = dir.Make("calvora/bin/Calvex", "#!/bin/sh\n");
    ::chmod(exe.c_str(), 0755);
    struct Row {
        const char* name;
        bool (*use)(const std::string&, std::string*);
    };
    const Row rows[] = {{"register", RegisterShell}, {"unregister", UnregisterShell}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool done = true;
        std::string error;
        const bool waited =
            test_support::ReaderWaitedOnFifo({fifo}, [&] { done = row.use(exe, &error); });
        EXPECT_FALSE(waited);
        EXPECT_FALSE(done);
        EXPECT_NE(error.find(fifo + " is a named pipe (FIFO), not a regular file"),
                  std::string::npos)
            << error;
        struct stat info;
        ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    }
}

TEST_F(ShellRegistrationTest, MissingToolsAndBadPaths) {
    path.Set(dir.File("nothing-here").c_str());
    std::string error;
    EXPECT_TRUE(RegisterShell("/opt/Calvex", &error)) << "the cache tools are optional";
    EXPECT_EQ(RunProgram({"update-mime-database", "x"}), -1);
    for (const char* bad : {"", "Calvex", "/opt/Cal\nvex"}) {
        SCOPED_TRACE(bad);
        error.clear();
        EXPECT_FALSE(RegisterShell(bad, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(RunProgram({"/bin/sh", "-c", "exit 3"}), 3);
    const std::string self = CurrentProgramPath();
    EXPECT_EQ(std::filesystem::path(self).filename(), "calvora_app_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(self));
}

}  // namespace
