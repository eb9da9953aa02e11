// The help store: its context table and topic strings read within bounds,
// topics kept inside the store, the shipped help set consistent with its
// list, and the search for a named help store with its prompt.

#include "app/help_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/message_box.h"
#include "platform/registry/registry.h"
#include "tests/app/scoped_env.h"
#include "tests/fifo_watchdog.h"
#include "tests/temp_dir.h"
#include "ui/help_context.h"

using test_support::TempDir;

namespace {

// Lowest byte first, the order the help tables use whatever the host's own: 0x70435 becomes 35 04
// 07 00.
std::string Le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// Two levels up from the fixtures folder. The dots are folded in the text alone, without looking
// at the disk, so the path need not exist here.
std::string ShippedHelp() {
    return (std::filesystem::path(CALVORA_FIXTURES_DIR) / ".." / ".." / "help").lexically_normal();
}

TEST(HelpStrings, ReadsWithinTheCapacityItIsGiven) {
    TempDir dir;
    const std::string longText(200, 'a');
    // Offsets in the file: 0 is an empty text, 1 to 5 hold "short", 7 to 206 the long text with
    // its zero at 207, and 208 starts a text that runs to the end of the file. The explicit length
    // 7 keeps the leading zero, where a plain literal would end at once.
    const std::string file = dir.Make(
        kHelpStringsFile, std::string("\0short\0", 7) + longText + std::string(1, '\0') + "unterminated");
    const HelpStrings strings(file);
    // The capacity counts the closing zero, so 200 letters need 201 bytes. A capacity of 64 is
    // refused outright, even for "short", which would need only 6.
    const struct {
        const char* name;
        std::uint32_t offset;
        std::size_t capacity;
        bool found;
        std::string text;
    } rows[] = {
        {"a short text", 1, 100, true, "short"},
        {"the empty text at 0", 0, 100, true, ""},
        {"a text over several pieces", 7, 300, true, longText},
        {"a text one byte too long for the buffer", 7, 200, false, ""},
        {"a text that just fits", 7, 201, true, longText},
        {"capacity of 64 is too small", 1, 64, false, ""},
        {"an offset past the end", 10000, 100, false, ""},
        {"a text without its zero", 208, 100, false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The buffer is guarded: nothing may be written past the capacity.
        std::string buffer(row.capacity + 16, '#');
        EXPECT_EQ(strings.Read(row.offset, buffer.data(), row.capacity), row.found);
        // A refused read must leave an empty text. The buffer starts full of '#', so one left
        // untouched would fail here.
        EXPECT_EQ(std::string(buffer.c_str()), row.text);
        EXPECT_EQ(buffer.substr(row.capacity), std::string(16, '#'));
    }
    char none[100] = "x";
    // A missing file is no error when the object is made; it shows as a failed read, which still
    // clears the caller's buffer.
    EXPECT_FALSE(HelpStrings(dir.File("missing")).Read(0, none, sizeof none));
    EXPECT_EQ(none[0], '\0');
}

TEST(HelpStore, ContextMapReadsRecordsAndCapsTheCountByTheFile) {
    TempDir dir;
    // "/a.htm" starts at offset 1 and "/b.htm" at 8; the records below point at these two offsets.
    const std::string strings = std::string("\0/a.htm\0/b.htm\0", 15);
    dir.Make(kHelpStringsFile, strings);
    dir.Make("a.htm", "<p>A</p>");
    dir.Make("b.htm", "<p>B</p>");
    // Each record is eight bytes, the context id and then the offset of its topic in the strings
    // file, so the three take 24 bytes.
    const std::string records = Le32(0x70435) + Le32(1) + Le32(0x20080) + Le32(8) + Le32(0x70435) +
                                Le32(8);  // a later duplicate loses
    // The table opens with the size of its records in bytes, not their number: 24 gives 3 records,
    // and 27 also gives 3 with 3 bytes over. A size beyond the file is cut to what is there, so 20
    // bytes give 2 whole records. Two bytes cannot hold the size itself, and that alone is a read
    // fault.
    const struct {
        const char* name;
        std::string ivb;
        HRESULT load;
        std::size_t count;
    } rows[] = {
        {"exact count", Le32(24) + records, S_OK, 3},
        {"remainder ignored", Le32(27) + records + "xyz", S_OK, 3},
        {"count beyond the file", Le32(0xFFFFFFF0u) + records, S_OK, 3},
        {"count beyond, odd tail", Le32(0x7FFFFFFFu) + records.substr(0, 20), S_OK, 2},
        {"short count", std::string("\x10\x00", 2), STG_E_READFAULT, 0},
        {"empty table", Le32(0), S_OK, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dir.Make(kHelpMapFile, row.ivb);
        CHelpStore store;
        // Opening succeeds in every row, the damaged table included; the fault appears only when
        // the map is loaded.
        ASSERT_TRUE(store.Open(dir.Path().string()));
        EXPECT_EQ(store.LoadContextMap(), row.load);
        EXPECT_EQ(store.GetContextMap().size(), row.count);
        std::string topic;
        // The id 0x70435 is in the table twice, at offsets 1 and 8. The first record must win, so
        // the topic is "/a.htm" even when all three are loaded.
        const HRESULT hr = store.TopicOfContext(0x70435, &topic);
        if (row.count >= 1) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(topic, "/a.htm");
        } else {
            EXPECT_NE(hr, S_OK);
        }
        if (row.count >= 2) {
            ASSERT_EQ(store.TopicOfContext(0x20080, &topic), S_OK);
            EXPECT_EQ(topic, "/b.htm");
        }
        // An id that is not in a loaded map gives E_FAIL, while a map that failed to load passes
        // its own error on to the lookup.
        EXPECT_EQ(store.TopicOfContext(0x12345, &topic), row.load == S_OK ? E_FAIL : row.load);
    }
    std::filesystem::remove(dir.File(kHelpMapFile));
    CHelpStore store;
    // The folder still opens without its map. A missing map and a store that was never opened give
    // different errors, so a caller can tell them apart.
    ASSERT_TRUE(store.Open(dir.Path().string()));
    EXPECT_EQ(store.LoadContextMap(), STG_E_FILENOTFOUND);
    EXPECT_EQ(CHelpStore().LoadContextMap(), STG_E_PATHNOTFOUND);
}

// Help tables that are FIFOs are refused before they are opened for
// reading: never waited on. No writer ever comes to them.
TEST(HelpStore, TablesThatAreFifosAreRefusedAndNeverWaitedOn) {
    struct Row {
        const char* name;
        const char* file;
        HRESULT (*use)(const std::string& folder);
        HRESULT expected;
    };
    const Row rows[] = {
        {"context map", kHelpMapFile,
         [](const std::string& folder) {
             CHelpStore store;
             // E_FAIL differs from the expected read fault, so a folder that does not open cannot
             // pass for a refused table.
             return store.Open(folder) ? store.LoadContextMap() : E_FAIL;
         },
         STG_E_READFAULT},
        {"topic strings", kHelpStringsFile,
         [](const std::string& folder) {
             char text[100];
             return HelpStrings(folder + "/" + kHelpStringsFile).Read(1, text, sizeof text)
                        ? S_OK
                        : S_FALSE;
         },
         S_FALSE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string fifo = dir.File(row.file);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // This start value matches neither row, so the test fails if the call never stores an
        // answer.
        HRESULT answer = E_UNEXPECTED;
        const bool waited = test_support::ReaderWaitedOnFifo(
            {fifo}, [&] { answer = row.use(dir.Path().string()); });
        EXPECT_FALSE(waited);
        EXPECT_EQ(answer, row.expected);
    }
}

TEST(HelpStore, TopicsStayInsideTheStore) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "help" / "kinds");
    dir.Make("help/index.htm", "i");
    dir.Make("help/kinds/heat.htm", "h");
    // A real file just outside the store: the topics that climb to it must be refused for where
    // they lead, not because nothing is there.
    dir.Make("secret.htm", "s");
    CHelpStore store;
    ASSERT_TRUE(store.Open(dir.File("help")));
    // Expected paths are built on the folder as the store itself gives it, so the rows do not
    // depend on how it writes that path.
    const std::string root = store.GetFolder();
    const struct {
        const char* name;
        std::string topic;
        std::string file;
        std::string anchor;
    } rows[] = {
        {"leading slash", "/index.htm", root + "/index.htm", ""},
        {"no slash, sub-folder, anchor", "kinds/heat.htm#steady", root + "/kinds/heat.htm",
         "steady"},
        {"parent folder", "/../secret.htm", "", ""},
        {"parent inside", "/kinds/../../secret.htm", "", ""},
        {"absolute after the slash", "//etc/passwd", "", ""},
        {"backslash", "\\..\\secret.htm", "", ""},
        {"drive-like", "C:/index.htm", "", ""},
        {"missing", "/none.htm", "", ""},
        {"empty", "", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The start value shows that a topic without an anchor sets the anchor to empty. For a
        // refused topic the anchor is not checked.
        std::string anchor = "unset";
        EXPECT_EQ(store.TopicFile(row.topic, &anchor), row.file);
        if (!row.file.empty()) {
            EXPECT_EQ(anchor, row.anchor);
        }
    }
    // Both a file URL with an anchor and a plain path are accepted. Parent steps are resolved
    // before the answer, and the root folder does not count as being inside itself.
    EXPECT_TRUE(store.Contains("file://" + root + "/index.htm#x"));
    EXPECT_TRUE(store.Contains(root + "/kinds/heat.htm"));
    EXPECT_FALSE(store.Contains(dir.File("secret.htm")));
    EXPECT_FALSE(store.Contains("file://" + root + "/../secret.htm"));
    EXPECT_FALSE(store.Contains(root));

    std::string error;
    EXPECT_FALSE(CHelpStore().Open(dir.File("secret.htm"), &error));
    EXPECT_NE(error.find("not available in this build"), std::string::npos);
}

// The shipped help: its tables say what contexts.txt says, every topic has
// its page, and a dialog of template 1077 maps to its topic in mode 1.
TEST(HelpStore, ShippedHelpSetAgreesWithItsList) {
    CHelpStore store;
    ASSERT_TRUE(store.Open(ShippedHelp()));
    std::ifstream list(ShippedHelp() + "/contexts.txt");
    ASSERT_TRUE(list);
    std::vector<std::pair<std::uint32_t, std::string>> entries;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string id, topic;
        in >> id >> topic;
        // Ids in the list are hexadecimal, with or without 0x in front.
        entries.emplace_back(static_cast<std::uint32_t>(std::stoul(id, nullptr, 16)), topic);
    }
    // A list that read as empty or nearly so would let the loop below pass without checking much.
    ASSERT_GT(entries.size(), 10u);
    ASSERT_EQ(store.LoadContextMap(), S_OK);
    ASSERT_EQ(store.GetContextMap().size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].second);
        // The map keeps the order of the list. The lookup below answers with the first match, so
        // an id listed twice with different topics would fail at its second entry.
        EXPECT_EQ(store.GetContextMap()[i].contextId, entries[i].first);
        std::string topic;
        ASSERT_EQ(store.TopicOfContext(entries[i].first, &topic), S_OK);
        EXPECT_EQ(topic, entries[i].second);
        // The topic may carry an anchor; a non-empty answer means its page exists inside the
        // store.
        EXPECT_FALSE(store.TopicFile(topic).empty());
    }
    // The tables our writer makes from the list are the shipped ones.
    TempDir dir;
    ASSERT_TRUE(WriteHelpTables(dir.Path().string(), entries));
    for (const char* name : {kHelpMapFile, kHelpStringsFile}) {
        std::ifstream a(ShippedHelp() + "/" + name, std::ios::binary);
        std::ifstream b(dir.File(name), std::ios::binary);
        const std::string shipped((std::istreambuf_iterator<char>(a)), {});
        const std::string made((std::istreambuf_iterator<char>(b)), {});
        EXPECT_EQ(shipped, made) << name;
    }

    CEmbeddedHelpContext context;
    // 1077 is 0x435, so the context set is 0x20435, and mode 1 turns it into 0x70435, the id the
    // shipped table must know.
    context.SetContext(0x20000 + 1077);
    ASSERT_EQ(context.MapContext(1), 0x70435u);
    std::string topic;
    ASSERT_EQ(store.TopicOfContext(context.MapContext(1), &topic), S_OK);
    EXPECT_EQ(topic, "/problem_sheet.htm#pages");
}

TEST(HelpStore, FindHelpFolderPrefersTheVariableThenBesideTheProgram) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "bin");
    std::filesystem::create_directories(dir.Path() / "help");
    dir.Make(std::string("help/") + kHelpMapFile, Le32(0));
    const std::string exe = dir.File("bin/Calvex");
    test_support::ScopedEnv variable(kHelpDirVariable, nullptr);
    // The program is in bin, so help is found beside its folder; in the next line the program sits
    // in the top folder, and help is found right beside it.
    EXPECT_EQ(FindHelpFolder(exe), dir.File("help"));
    EXPECT_EQ(FindHelpFolder(dir.File("Calvex")), dir.File("help"));
    variable.Set(dir.File("bin").c_str());
    // The bin folder has no help tables here, yet it is the answer: the variable is taken at its
    // word and wins over the help folder that would otherwise be found.
    EXPECT_EQ(FindHelpFolder(exe), dir.File("bin"));
    variable.Set(nullptr);
    EXPECT_EQ(FindHelpFolder("/nonexistent/x/y/z/Calvex"), "");
}

class FindHelpFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.Path() / "system");
        std::filesystem::create_directories(dir.Path() / "program");
    }
    // Must stay declared before the two variables, whose values are built from it. Members are
    // destroyed in reverse order, so the folder also outlives them.
    TempDir dir;
    test_support::ScopedEnv registry{"CALVORA_REGISTRY_ROOT", dir.File("registry").c_str()};
    test_support::ScopedEnv system{"CALVORA_SYSTEM_DIR", dir.File("system").c_str()};
};

TEST_F(FindHelpFileTest, LooksInTheProgramFolderTheRegistryAndTheSharedFolder) {
    const std::string program = dir.File("program");
    EXPECT_FALSE(FindHelpFile("Calvex.help", program));

    dir.Make("program/Calvex.help", "");
    // Only the last part of a Windows path counts; the folder in front of it is dropped and the
    // program's folder searched instead.
    EXPECT_EQ(FindHelpFile("C:\\somewhere\\Calvex.help", program), dir.File("program/Calvex.help"));
    std::filesystem::remove(dir.File("program/Calvex.help"));

    std::filesystem::create_directories(dir.Path() / "reg");
    dir.Make("reg/Calvex.help", "");
    // The value is named after the help file and holds the folder to look in, not the full path of
    // the file.
    ASSERT_EQ(
        RegistryKey::Create(RegistryHive::LocalMachine, "Software\\Microsoft\\Windows\\HTML Help")
            .SetString("Calvex.help", dir.File("reg")),
        RegStatus::Ok);
    EXPECT_EQ(FindHelpFile("Calvex.help", program), dir.File("reg/Calvex.help"));
    std::filesystem::remove(dir.File("reg/Calvex.help"));

    std::filesystem::create_directories(dir.Path() / "system" / "Help");
    dir.Make("system/Help/Calvex.help", "");
    // The registry value is still set but its folder no longer has the file, so the search must go
    // on to the shared Help folder.
    EXPECT_EQ(FindHelpFile("Calvex.help", program), dir.File("system/Help/Calvex.help"));
}

TEST_F(FindHelpFileTest, ThePromptRetriesOnOkAndCancelMeansNotFound) {
    const std::string target = dir.File("media/Calvex.help");
    // The entry under [Other] must be passed over. After the comma comes the prompt to show while
    // the path is missing. The section is found as [FILES] here and as [files] further down, so
    // its case does not matter.
    dir.Make("system/hh.ini", "[Other]\nCalvex.help=nothing\n[FILES]\nCalvex.help=" + target +
                                  ",Insert the help disc\n");
    std::vector<std::string> prompts;
    int okAnswers = 0;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned style) {
        prompts.push_back(text);
        EXPECT_EQ(style & 0xF, MB_OKCANCEL);
        // Starting at 0 the first prompt is cancelled. Starting at 2 the first OK leaves 1 and the
        // file still missing, so the prompt comes again; the second leaves 0 and creates the file
        // before answering.
        if (okAnswers-- > 0) {
            // The second OK finds the medium in place.
            if (okAnswers == 0) {
                std::filesystem::create_directories(dir.Path() / "media");
                std::ofstream(target) << "";
            }
            return kIdOk;
        }
        return kIdCancel;
    });
    EXPECT_FALSE(FindHelpFile("Calvex.help", dir.File("program"))) << "Cancel gives up";
    EXPECT_EQ(prompts, std::vector<std::string>{"Insert the help disc"});

    prompts.clear();
    okAnswers = 2;
    EXPECT_EQ(FindHelpFile("Calvex.help", dir.File("program")), target);
    EXPECT_EQ(prompts.size(), 2u);

    // Without a prompt a missing path is simply not found.
    std::filesystem::remove(target);
    // With no comma and no prompt text there is nothing to ask the user, so the presenter must not
    // be called at all.
    dir.Make("system/hh.ini", "[files]\nCalvex.help=" + target + "\n");
    prompts.clear();
    EXPECT_FALSE(FindHelpFile("Calvex.help", dir.File("program")));
    EXPECT_TRUE(prompts.empty());
}

}  // namespace
