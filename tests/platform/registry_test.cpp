/*
 * Checks a file-backed registry through its C++ interface (stores and keys) and through the
 * Win32-style functions laid over it. The base fixture gives a test a private temporary folder,
 * points the registry root at it through an environment variable and collects damage reports in
 * memory, so the variable must be set before a key is opened by hive. Tests usually write through
 * one store and read back through a new one over the same file, which shows that the data reached
 * the disk and not just a cache. The Win32 fixture builds on the first and also tracks the handles
 * it opens, closing them before the folder goes away.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/win_registry.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Sets an environment variable for a scope and restores it afterwards.
class RegistryScopedEnv {
  public:
    // The old value is copied into a string because the pointer from getenv may stop being valid
    // once setenv changes the variable. If the variable was not set, m_old stays empty, which the
    // destructor takes as a request to unset it again.
    RegistryScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        Set(value);
    }
    // Scopes may nest, as when a test overrides the root that the fixture has already set. C++
    // destroys locals in reverse order, so each scope puts back what it found.
    ~RegistryScopedEnv() { Set(m_old ? m_old->c_str() : nullptr); }
    // Null and "" mean different things here: null removes the variable, while "" leaves it set
    // but empty. The root folder test relies on that difference.
    void Set(const char* value) {
        if (value) {
            ::setenv(m_name, value, 1);
        } else {
            ::unsetenv(m_name);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive this object. The callers pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// Gives back the path of a new, unique folder, or an empty string if it could not be made. mkdtemp
// overwrites the six X characters in place, which is why the pattern lives in a modifiable string.
std::string MakeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "calvora-registry-XXXXXX").string();
    const char* dir = ::mkdtemp(pattern.data());
    return dir ? std::string(dir) : std::string();
}

// A file that cannot be opened reads as an empty string. Comparing the result with non-empty
// expected content therefore also shows that the file exists.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content. The folder must already exist, since ofstream makes none. The stream
// closes on return, so a store that reads the file afterwards finds the bytes there.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Turns text into raw bytes without adding a terminator: B("abc") is three bytes. For data with
// NULs inside, pass a string_view with an explicit length, because a plain literal would stop at
// its first NUL.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Every test runs against a fresh registry root of its own.
class RegistryTest : public ::testing::Test {
  protected:
    // Order matters: the folder must exist before the variable can name it. A failed assertion
    // here makes the framework skip the test body, so no test runs against the user's real
    // registry root.
    void SetUp() override {
        m_root = MakeTempDir();
        ASSERT_FALSE(m_root.empty());
        m_env.emplace("CALVORA_REGISTRY_ROOT", m_root.c_str());
        // The reporter is shared by all stores, so m_reports also gathers what a store made inside
        // a test reports. The lambda captures this fixture, so it must be removed before the
        // fixture is destroyed.
        SetRegistryDamageReporter([this](const std::string& text) { m_reports.push_back(text); });
    }
    // The reporter goes first, since it points into this object. The environment is restored
    // before the folder is removed, and the error_code overload keeps a failed removal from
    // throwing out of the teardown.
    void TearDown() override {
        SetRegistryDamageReporter({});
        m_env.reset();
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // An empty argument stands for the test's own root. Tests that need several separate hives
    // pass a folder of their own.
    std::string HivePath(const std::string& dir = {}) const {
        return (dir.empty() ? m_root : dir) + "/HKEY_CURRENT_USER.hive";
    }
    // A store of its own over the current-user hive file: it shares nothing
    // in memory with any other store, as if it lived in another process.
    std::shared_ptr<RegistryStore> FreshStore(const std::string& dir = {}) const {
        return std::make_shared<RegistryStore>(HivePath(dir));
    }

    std::string m_root;
    // Optional because the scope can begin only after SetUp has made the folder, and has to end in
    // TearDown before the fixture itself is destroyed.
    std::optional<RegistryScopedEnv> m_env;
    // One entry per report, in order of arrival. Tests that loop over rows clear it so that the
    // counts apply to a single row.
    std::vector<std::string> m_reports;
};

TEST_F(RegistryTest, CreatesKeysAndReadsTypedValuesBackFromTheFile) {
    bool created = false;
    const RegistryKey key =
        RegistryKey::Create(RegistryHive::CurrentUser, "Software\\Norvelle\\Calvora", &created);
    ASSERT_TRUE(key);
    EXPECT_TRUE(created);
    // The flag is still true from the first call, so reading false afterwards proves that the
    // second call wrote to it and found the key already there.
    RegistryKey::Create(RegistryHive::CurrentUser, "Software\\Norvelle\\Calvora", &created);
    EXPECT_FALSE(created);

    EXPECT_EQ(key.SetDword("Dword", 0xDEADBEEF), RegStatus::Ok);
    EXPECT_EQ(key.SetQword("Qword", 0x0123456789ABCDEFull), RegStatus::Ok);
    EXPECT_EQ(key.SetString("Text", "hello"), RegStatus::Ok);
    EXPECT_EQ(key.SetExpandString("Path", "%HOME%\\x"), RegStatus::Ok);
    EXPECT_EQ(key.SetMultiString("List", {"one", "two"}), RegStatus::Ok);
    EXPECT_EQ(key.SetBinary("Blob", Bytes{0, 1, 255}), RegStatus::Ok);
    EXPECT_EQ(key.SetString("", "default"), RegStatus::Ok);

    // Reading through the first store could be satisfied from memory. A new store has to parse the
    // hive file, so the checks below cover both the writing and the parsing.
    const RegistryKey reread = RegistryKey::Open(FreshStore(), "Software\\Norvelle\\Calvora");
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread.GetDword("Dword"), 0xDEADBEEFu);
    EXPECT_EQ(reread.GetQword("Qword"), 0x0123456789ABCDEFull);
    EXPECT_EQ(reread.GetString("Text"), "hello");
    EXPECT_EQ(reread.GetString("Path"), "%HOME%\\x");
    EXPECT_EQ(reread.GetMultiString("List"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(reread.GetBinary("Blob"), (Bytes{0, 1, 255}));
    EXPECT_EQ(reread.GetString(""), "default");
    EXPECT_EQ(reread.Get("Dword")->data, (Bytes{0xEF, 0xBE, 0xAD, 0xDE}));  // little-endian
    EXPECT_EQ(reread.Get("Text")->data, B(std::string_view("hello", 6)));   // with its NUL

    // Typed reads refuse other types.
    EXPECT_FALSE(reread.GetDword("Text"));
    EXPECT_FALSE(reread.GetString("Dword"));
    EXPECT_FALSE(reread.GetBinary("Dword"));
    // A 32-bit value is not widened to 64 bits: the stored type has to match the getter exactly.
    EXPECT_FALSE(reread.GetQword("Dword"));
    EXPECT_FALSE(reread.GetDword("Missing"));

    // Creating the full path also created the keys above it, so the intermediate key can be opened
    // by itself.
    EXPECT_TRUE(RegistryKey::Open(FreshStore(), "Software\\Norvelle"));
    EXPECT_FALSE(RegistryKey::Open(FreshStore(), "Software\\Other"));
}

// Lookups ignore case beyond ASCII, but the spelling used at creation is the one that is kept and
// listed. In each row, lookup is the created name with the case of its letters swapped.
TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirCreatedCase) {
    struct Row {
        const char* name;
        const char* created;
        const char* lookup;
    };
    const Row rows[] = {
        {"ascii", "Norvelle", "nORVELLE"},      {"latin-1", "Grüße", "GRÜßE"},
        {"latin extended", "Łódź", "łÓDŹ"},     {"greek", "Ωμεγας", "ωΜΕΓΑΣ"},
        {"cyrillic", "Кириллица", "кИРИЛЛИЦА"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's label names its parent key, which keeps the rows from seeing each other's
        // subkeys.
        const RegistryKey parent = RegistryKey::Create(RegistryHive::CurrentUser, row.name);
        ASSERT_TRUE(parent.CreateSubkey(row.created));
        // Starts as true so that the false expected below must come from the call.
        bool created = true;
        EXPECT_TRUE(parent.CreateSubkey(row.lookup, &created));
        EXPECT_FALSE(created);
        const RegistryKey found = parent.OpenSubkey(row.lookup);
        ASSERT_TRUE(found);
        // Comparing the whole list checks two things at once: no second key appeared under the
        // other spelling, and the first spelling was not overwritten.
        EXPECT_EQ(parent.SubkeyNames(), std::vector<std::string>{row.created});

        // The same rule for value names: the second write lands on the first value, so one value
        // remains, with the created spelling and the data 2.
        EXPECT_EQ(found.SetDword(row.created, 1), RegStatus::Ok);
        EXPECT_EQ(found.SetDword(row.lookup, 2), RegStatus::Ok);
        const std::vector<RegistryValue> values =
            RegistryKey::Open(FreshStore(), found.Path()).Values();
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0].name, row.created);
        EXPECT_EQ(found.GetDword(row.created), 2u);
    }
    // Letters without a simple case pair are not folded.
    const RegistryKey root = RegistryKey::Create(RegistryHive::CurrentUser, "distinct");
    // The upper-case form of "ß" is the two letters "SS", which a one-to-one mapping cannot
    // produce. "STRASSE" is therefore a different name, and the lookup must fail.
    root.CreateSubkey("straße");
    EXPECT_FALSE(root.OpenSubkey("STRASSE"));
}

TEST_F(RegistryTest, EnumerationOrderIsStable) {
    const RegistryKey key = RegistryKey::Create(RegistryHive::CurrentUser, "Order");
    for (const char* name : {"b", "A", "_x", "C", "a1"}) ASSERT_TRUE(key.CreateSubkey(name));
    // Sorted by upper-case form: '_' comes after the letters.
    const std::vector<std::string> expected{"A", "a1", "b", "C", "_x"};
    // Folding to lower case instead would break this order: '_' is 0x5F, which lies after 'Z'
    // (0x5A) but before 'a' (0x61), so "_x" would move to the front.
    EXPECT_EQ(key.SubkeyNames(), expected);
    EXPECT_EQ(RegistryKey::Open(FreshStore(), "Order").SubkeyNames(), expected);

    // Values are listed in the order they were first written, unlike subkeys, which are sorted.
    // The names run backwards through the alphabet so that a sorted result could not pass.
    key.SetDword("z", 1);
    key.SetDword("y", 2);
    key.SetDword("x", 3);
    key.SetDword("Z", 4);  // replaces "z" in place
    std::vector<std::string> names;
    for (const RegistryValue& v : RegistryKey::Open(FreshStore(), "Order").Values()) {
        names.push_back(v.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"z", "y", "x"}));
}

TEST_F(RegistryTest, DeletesValuesKeysAndTrees) {
    const RegistryKey top = RegistryKey::Create(RegistryHive::CurrentUser, "Top");
    // One call creates both levels. The handle points at the leaf and is kept on purpose, to be
    // used again after the leaf has been deleted.
    const RegistryKey mid = top.CreateSubkey("Mid\\Leaf");
    ASSERT_TRUE(mid);
    mid.SetDword("v", 1);

    // A plain delete refuses a key that still has subkeys, and the next check shows that the
    // refusal left the tree as it was.
    EXPECT_EQ(top.DeleteSubkey("Mid"), RegStatus::HasSubkeys);
    EXPECT_TRUE(top.OpenSubkey("Mid\\Leaf"));
    EXPECT_EQ(top.DeleteSubkey("Missing"), RegStatus::NotFound);
    // With a path of several names, just the last one is removed: "Mid" must still be there
    // afterwards.
    EXPECT_EQ(top.DeleteSubkey("mid\\LEAF"), RegStatus::Ok);
    EXPECT_TRUE(top.OpenSubkey("Mid"));
    EXPECT_FALSE(top.OpenSubkey("Mid\\Leaf"));

    // Builds three more levels below "Mid" so that the tree delete has something deep to remove.
    // Looking through a fresh store then shows that the file lost the subtree but kept "Top".
    top.CreateSubkey("Mid\\A\\B\\C").SetString("deep", "x");
    EXPECT_EQ(top.DeleteSubkeyTree("MID"), RegStatus::Ok);
    EXPECT_FALSE(RegistryKey::Open(FreshStore(), "Top\\Mid"));
    EXPECT_TRUE(RegistryKey::Open(FreshStore(), "Top"));
    EXPECT_EQ(top.DeleteSubkeyTree("Mid"), RegStatus::NotFound);

    top.SetDword("keep", 1);
    top.SetDword("drop", 2);
    // Value names ignore case here too, so "DROP" removes "drop" and the next call finds nothing
    // left to delete.
    EXPECT_EQ(top.DeleteValue("DROP"), RegStatus::Ok);
    EXPECT_EQ(top.DeleteValue("drop"), RegStatus::NotFound);
    EXPECT_EQ(RegistryKey::Open(FreshStore(), "Top").Values().size(), 1u);

    // Operations through a key that someone deleted.
    EXPECT_EQ(mid.SetDword("v", 2), RegStatus::KeyDeleted);
    EXPECT_EQ(mid.DeleteValue("v"), RegStatus::KeyDeleted);
    EXPECT_FALSE(mid.Exists());
    // An empty name would mean the key itself, which cannot be deleted through its own handle this
    // way.
    EXPECT_EQ(top.DeleteSubkey(""), RegStatus::InvalidName);
}

// Takes characters that have a meaning in the hive's text format, or that are not valid text at
// all, and checks that they come back byte for byte both as names and as data.
TEST_F(RegistryTest, OddCharactersRoundTripInNamesAndTexts) {
    struct Row {
        const char* name;
        std::string text;
        bool validKeyName;  // a single key name (no backslash)
    };
    const Row rows[] = {
        {"quotes", "say \"hi\"", true},
        {"backslashes", "C:\\dir\\", false},
        {"line ends", "one\ntwo\r\nthree\r", true},
        {"tab", "a\tb", true},
        {"bracket", "]", true},
        {"header look-alike", "[Software\\Evil]", false},
        {"header bracket pair", "[x]", true},
        {"equals", "a=b", true},
        {"at sign", "@", true},
        {"percent", "%41%", true},
        {"comment look-alike", ";not a comment", true},
        {"value look-alike", "dword:0000002a", true},
        {"non-ASCII", "Grüße 日本 😀", true},
        {"not UTF-8", "\xff\xfe\xc3 \xe2\x82", true},
        {"control bytes", "\x01\x1f\x7f", true},
        {"spaces", "  padded  ", true},
    };
    const RegistryKey key = RegistryKey::Create(RegistryHive::CurrentUser, "Odd");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same text serves as value name and as data, so one call exercises the encoding of
        // both.
        ASSERT_EQ(key.SetString(row.text, row.text), RegStatus::Ok);
        if (row.validKeyName) {
            ASSERT_TRUE(key.CreateSubkey(row.text));
        }
    }
    // Goes through Set with raw bytes because the data contains a NUL in the middle as well as at
    // the end. The explicit length 4 keeps "b" and the final NUL.
    key.Set("text with NUL", RegType::String, B(std::string_view("a\0b\0", 4)));

    // The store is held in a variable so that its damage report can be asked for after it has read
    // the file.
    const auto store = FreshStore();
    const RegistryKey reread = RegistryKey::Open(store, "Odd");
    ASSERT_TRUE(reread);
    EXPECT_EQ(store->DamageReport(), "");
    const std::vector<std::string> subkeys = reread.SubkeyNames();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(reread.GetString(row.text), row.text);
        if (row.validKeyName) {
            EXPECT_TRUE(reread.OpenSubkey(row.text));
            // OpenSubkey ignores case, so finding the key is not enough. Searching the listed
            // names confirms the exact bytes.
            EXPECT_NE(std::find(subkeys.begin(), subkeys.end(), row.text), subkeys.end());
        }
    }
    EXPECT_EQ(reread.Get("text with NUL")->data, B(std::string_view("a\0b\0", 4)));
    EXPECT_EQ(m_reports, std::vector<std::string>{});
}

// The type is a label and puts no limit on the data. The rows pair types with lengths and endings
// that do not fit them, such as a dword of 3 or 5 bytes or a text without a NUL, and neither part
// may be corrected on the way through the file.
TEST_F(RegistryTest, ValueBytesArePreservedExactlyWhateverTheType) {
    Bytes all(256);
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    struct Row {
        const char* name;
        std::uint32_t type;
        Bytes data;
    };
    const Row rows[] = {
        {"every byte", RegType::Binary, all},
        {"empty binary", RegType::Binary, {}},
        {"text without NUL", RegType::String, B("abc")},
        {"text with inner NULs", RegType::String, B(std::string_view("a\0b\0", 4))},
        {"empty text data", RegType::String, {}},
        {"text of bytes", RegType::String, all},
        {"expand text", RegType::ExpandString, B(std::string_view("%A%\0", 4))},
        {"short dword", RegType::Dword, {1, 2, 3}},
        {"long dword", RegType::Dword, {1, 2, 3, 4, 5}},
        {"dword", RegType::Dword, {0xff, 0, 0, 0x80}},
        {"qword", RegType::Qword, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"short qword", RegType::Qword, {1, 2, 3, 4}},
        {"multi", RegType::MultiString, B(std::string_view("a\0bc\0\0", 6))},
        {"empty multi", RegType::MultiString, {0}},
        {"multi with empty text", RegType::MultiString, B(std::string_view("a\0\0\0", 4))},
        {"multi without end", RegType::MultiString, B("ab")},
        {"none", RegType::None, {}},
        {"big type code", 0x12345678u, {9, 8, 7}},
        {"big-endian dword", 5u, {0, 0, 0, 42}},
    };
    const RegistryKey key = RegistryKey::Create(RegistryHive::CurrentUser, "Bytes");
    // All rows are written before one is read back, so a badly written entry that disturbs its
    // neighbours is noticed as well.
    for (const Row& row : rows) ASSERT_EQ(key.Set(row.name, row.type, row.data), RegStatus::Ok);
    const RegistryKey reread = RegistryKey::Open(FreshStore(), "Bytes");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<RegistryValue> v = reread.Get(row.name);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->type, row.type);
        EXPECT_EQ(v->data, row.data);
    }
    EXPECT_EQ(m_reports, std::vector<std::string>{});
}

TEST_F(RegistryTest, HiveFileIsReadableText) {
    const RegistryKey key = RegistryKey::Create(RegistryHive::CurrentUser, "Software\\Norvelle");
    key.SetDword("Answer", 42);
    key.SetString("Name", "a \"b\"");
    const std::string text = ReadFile(HivePath());
    // rfind with position 0 can match only at the start of the text, which makes it a test for the
    // prefix.
    EXPECT_EQ(text.rfind("CALVORA REGISTRY 1\n", 0), 0u);
    EXPECT_NE(text.find("\n[Software\\Norvelle]\n"), std::string::npos);
    // 42 is 0x2a, padded to eight hex digits. The line breaks around each searched text make it
    // match a whole line and not part of a longer one.
    EXPECT_NE(text.find("\n\"Answer\"=dword:0000002a\n"), std::string::npos);
    EXPECT_NE(text.find("\n\"Name\"=\"a \\\"b\\\"\"\n"), std::string::npos);
}

// Follows one damaged hive through its life: it reads as empty, is reported once, stays untouched
// while it is only read, and is copied aside when the first write replaces it.
TEST_F(RegistryTest, DamagedHiveReadsEmptyIsReportedAndKeptBeforeTheNextWrite) {
    const std::string sig = "CALVORA REGISTRY 1\n";
    std::string deepHeader = "k";
    // Gives 100001 nested names, far over the limit of 512 levels that another test pins down. The
    // parser must refuse it as damage like the other rows, without running out of stack.
    for (int i = 0; i < 100000; ++i) deepHeader += "\\k";
    struct Row {
        const char* name;
        std::string content;
    };
    // The damage usually sits after a good signature and often after a good "[Key]" header, so a
    // parser that kept what it had read up to the bad line would fail the checks below. The "cut
    // mid-line" row has no final line break, like a file whose writing was interrupted.
    const Row rows[] = {
        {"wrong signature", "REGEDIT4\n[Key]\n"},
        {"binary junk", std::string("\0\x01\x02 CALVORA\xff", 12)},
        {"short dword", sig + "[Key]\n\"a\"=dword:00000\n"},
        {"cut mid-line", sig + "[Key]\n\"a\"=dword:0000"},
        {"unterminated text", sig + "[Key]\n\"a\"=\"open\n"},
        {"bad hex byte", sig + "[Key]\n\"a\"=hex:0g\n"},
        {"bad hex type", sig + "[Key]\n\"a\"=hex(zz):00\n"},
        {"value before header", sig + "\"a\"=dword:00000001\n"},
        {"unknown escape", sig + "[Key]\n\"a\"=\"bad \\q\"\n"},
        {"short \\x escape", sig + "[Key]\n\"a\"=\"\\x4\"\n"},
        {"bad percent in header", sig + "[Bad%zzName]\n"},
        {"empty key name", sig + "[A\\\\B]\n"},
        {"unterminated header", sig + "[Key\n"},
        {"text after value", sig + "[Key]\n\"a\"=dword:00000001 x\n"},
        {"empty text in multi", sig + "[Key]\n\"a\"=multi:\"\",\"x\"\n"},
        {"unknown form", sig + "[Key]\n\"a\"=float:1.5\n"},
        {"empty quoted name", sig + "[Key]\n\"\"=dword:00000001\n"},
        {"garbage line", sig + "[Key]\nhello\n"},
        {"key nested too deep", sig + "[" + deepHeader + "]\n"},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A folder per row keeps the ".bad" copies apart. In a shared folder, later copies would
        // get numbered names.
        const std::string dir = m_root + "/" + std::to_string(index++);
        fs::create_directories(dir);
        WriteFile(HivePath(dir), row.content);
        m_reports.clear();

        const auto store = FreshStore(dir);
        // The root key opens even when the file is damaged, so callers see an empty registry and
        // not an error.
        const RegistryKey root = RegistryKey::Open(store, "");
        ASSERT_TRUE(root);
        EXPECT_TRUE(root.SubkeyNames().empty());
        // "Key" appears intact in many rows, but damage anywhere discards the whole file and not
        // just the lines after it.
        EXPECT_FALSE(RegistryKey::Open(store, "Key"));
        EXPECT_NE(store->DamageReport(), "");
        ASSERT_EQ(m_reports.size(), 1u);  // once per version of the file
        EXPECT_NE(m_reports[0].find(HivePath(dir)), std::string::npos);
        EXPECT_EQ(ReadFile(HivePath(dir)), row.content);  // reading never rewrites

        // The first successful write is the moment at which the old bytes would be lost, so they
        // must be in the ".bad" file by the time it returns.
        ASSERT_EQ(root.CreateSubkey("New").SetDword("v", 7), RegStatus::Ok);
        EXPECT_EQ(ReadFile(HivePath(dir) + ".bad"), row.content);
        // A fresh store has to find a well-formed file that holds the new key and nothing from the
        // damaged one.
        const auto after = FreshStore(dir);
        EXPECT_EQ(after->DamageReport(), "");
        EXPECT_EQ(RegistryKey::Open(after, "").SubkeyNames(), std::vector<std::string>{"New"});
        EXPECT_EQ(RegistryKey::Open(after, "New").GetDword("v"), 7u);
    }
}

// The first copy may be the one worth recovering, so a later copy takes a numbered name and leaves
// it alone.
TEST_F(RegistryTest, SecondDamagedCopyDoesNotReplaceTheFirst) {
    const auto store = FreshStore();
    WriteFile(HivePath(), "first damage\n");
    // The store existed before the file was damaged, so it has to notice the new content by itself
    // before it writes.
    ASSERT_TRUE(RegistryKey::Create(store, "A"));
    WriteFile(HivePath(), "second damage\n");
    ASSERT_TRUE(RegistryKey::Create(store, "B"));
    EXPECT_EQ(ReadFile(HivePath() + ".bad"), "first damage\n");
    EXPECT_EQ(ReadFile(HivePath() + ".bad.1"), "second damage\n");
    // "A" was in the file that the second damage overwrote, so only "B" is left.
    EXPECT_EQ(RegistryKey::Open(FreshStore(), "").SubkeyNames(), std::vector<std::string>{"B"});
}

TEST_F(RegistryTest, UnreadableHiveIsReportedAndNeverReplaced) {
    // The path of the hive becomes a folder that is not empty, so it can be neither read as a file
    // nor replaced by a rename.
    fs::create_directories(HivePath() + "/inside");  // a folder where the file should be
    const auto store = FreshStore();
    const RegistryKey root = RegistryKey::Open(store, "");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root.SubkeyNames().empty());
    // Failing to read is not the same as finding damage: the store cannot know what it would
    // destroy, so writes fail and no ".bad" copy is made.
    EXPECT_EQ(store->CreateKey("", "New"), RegStatus::IoError);
    EXPECT_EQ(root.SetDword("v", 1), RegStatus::IoError);
    EXPECT_TRUE(fs::is_directory(HivePath() + "/inside"));
    EXPECT_FALSE(fs::exists(HivePath() + ".bad"));
    EXPECT_NE(store->DamageReport(), "");
    EXPECT_EQ(m_reports.size(), 1u);  // not again for every read of the same file
}

TEST_F(RegistryTest, EmptyOrMissingHiveIsEmptyWithoutDamage) {
    const auto store = FreshStore();
    EXPECT_TRUE(RegistryKey::Open(store, "").SubkeyNames().empty());
    EXPECT_FALSE(fs::exists(HivePath()));  // reading creates nothing
    // A file of zero length counts as a new hive, although it lacks the signature that other
    // content must start with.
    WriteFile(HivePath(), "");
    EXPECT_TRUE(RegistryKey::Open(FreshStore(), "").SubkeyNames().empty());
    EXPECT_EQ(store->DamageReport(), "");
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(RegistryTest, ReadersSeeWhatOtherStoresWrote) {
    const auto reader = FreshStore();
    const auto writer = FreshStore();
    const RegistryKey w = RegistryKey::Create(writer, "Shared");
    w.SetDword("n", 1);
    const RegistryKey r = RegistryKey::Open(reader, "Shared");
    ASSERT_TRUE(r);
    EXPECT_EQ(r.GetDword("n"), 1u);
    // Dwords are written with eight hex digits, so the file's length does not change between
    // rounds. A reader that compared only sizes would keep returning the old number.
    for (std::uint32_t n = 2; n < 6; ++n) {  // same file size every time
        w.SetDword("n", n);
        EXPECT_EQ(r.GetDword("n"), n);
    }
    EXPECT_EQ(RegistryKey::Open(writer, "").DeleteSubkeyTree("Shared"), RegStatus::Ok);
    // The reader's key outlives the data it refers to: it follows the path, so it reports the key
    // as gone now and finds it again once it has been recreated.
    EXPECT_FALSE(r.Exists());
    RegistryKey::Create(writer, "Shared").SetDword("n", 9);
    EXPECT_EQ(r.GetDword("n"), 9u);  // a key made again under the same path
    // With the file gone the hive counts as empty, and the reader must not go on answering from
    // what it remembers.
    fs::remove(HivePath());
    EXPECT_FALSE(r.Exists());
}

// Writes `count` keys "<prefix>\k<i>", each with one value, through `store`.
bool WriteKeys(const std::shared_ptr<RegistryStore>& store, const std::string& prefix, int count) {
    // Each round makes two changes, the key and its value, which gives two writers many chances to
    // interleave. The result is returned and not asserted, because the callers run this on other
    // threads and in a forked child.
    for (int i = 0; i < count; ++i) {
        const RegistryKey key = RegistryKey::Create(store, prefix + "\\k" + std::to_string(i));
        if (!key || key.SetDword("i", static_cast<std::uint32_t>(i)) != RegStatus::Ok) return false;
    }
    return true;
}

void ExpectKeys(const std::shared_ptr<RegistryStore>& store, const std::string& prefix, int count) {
    SCOPED_TRACE(prefix);
    const RegistryKey key = RegistryKey::Open(store, prefix);
    ASSERT_TRUE(key);
    // Comparing the count catches extra keys. The loop then catches missing keys and values that
    // ended up under the wrong key.
    EXPECT_EQ(key.SubkeyNames().size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(key.OpenSubkey("k" + std::to_string(i)).GetDword("i"),
                  static_cast<std::uint32_t>(i));
    }
}

// Two stores over one file share no memory, so each write must take in what the other has stored
// since. A store that rewrote the file from its own older picture would drop keys of the other
// prefix.
TEST_F(RegistryTest, ConcurrentWritersOfTwoStoresBothSurvive) {
    constexpr int kCount = 40;
    // Each thread writes just its own flag, and both are read after the joins, so they need no
    // lock.
    bool okA = false, okB = false;
    std::thread a([&] { okA = WriteKeys(FreshStore(), "A", kCount); });
    std::thread b([&] { okB = WriteKeys(FreshStore(), "B", kCount); });
    a.join();
    b.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
    ExpectKeys(FreshStore(), "A", kCount);
    ExpectKeys(FreshStore(), "B", kCount);
}

// The same contest between processes, where a lock held only in memory could not keep the writers
// apart.
TEST_F(RegistryTest, ConcurrentWritersOfTwoProcessesBothSurvive) {
    constexpr int kCount = 40;
    // Worked out before the fork, so parent and child are sure to use the same file.
    const std::string hive = HivePath();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not fall back into the test framework: returning would run TearDown and
    // delete the folder while the parent is still using it. _exit also skips exit handlers and
    // buffers copied from the parent, and the exit code carries the result back.
    if (child == 0) {
        const bool ok = WriteKeys(std::make_shared<RegistryStore>(hive), "Child", kCount);
        ::_exit(ok ? 0 : 1);
    }
    const bool ok = WriteKeys(FreshStore(), "Parent", kCount);
    int status = 0;
    // Waiting comes before the checks on the content, since the child may still be writing after
    // the parent has finished.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(ok);
    // The exit code has a meaning only if the child ended normally, so a child killed by a signal
    // must fail here first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ExpectKeys(FreshStore(), "Child", kCount);
    ExpectKeys(FreshStore(), "Parent", kCount);
}

// The rows go down the order of precedence: the explicit root, then an absolute XDG folder, then
// ".config" under the home folder. Null stands for an unset variable, and an empty root counts as
// unset.
TEST_F(RegistryTest, RootFolderFollowsTheEnvironment) {
    struct Row {
        const char* name;
        const char* root;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Row rows[] = {
        {"explicit root", "/r", "/x", "/h", "/r"},
        {"empty root uses XDG", "", "/x", "/h", "/x/calvora/registry"},
        {"XDG", nullptr, "/x", "/h", "/x/calvora/registry"},
        {"relative XDG is ignored", nullptr, "rel", "/h", "/h/.config/calvora/registry"},
        {"home", nullptr, nullptr, "/h", "/h/.config/calvora/registry"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // These three undo themselves at the end of each round, so no row inherits settings from
        // the one before.
        RegistryScopedEnv root("CALVORA_REGISTRY_ROOT", row.root);
        RegistryScopedEnv xdg("XDG_CONFIG_HOME", row.xdg);
        RegistryScopedEnv home("HOME", row.home);
        EXPECT_EQ(RegistryRootFolder(), row.expected);
    }
    // The fixture's own root must be in force again, which also confirms that the scopes above
    // restored it.
    EXPECT_EQ(RegistryRootFolder(), m_root);
}

TEST_F(RegistryTest, EnvironmentVariableMovesTheStore) {
    ASSERT_TRUE(RegistryKey::Create(RegistryHive::CurrentUser, "Moved").SetDword("v", 1) ==
                RegStatus::Ok);
    EXPECT_TRUE(fs::exists(m_root + "/HKEY_CURRENT_USER.hive"));
    EXPECT_FALSE(RegistryKey::Open(RegistryHive::LocalMachine, "Moved"));  // hives are apart
    EXPECT_FALSE(RegistryKey::Open(RegistryHive::ClassesRoot, "Moved"));

    const std::string other = m_root + "/other";
    {
        // The root changes after the current-user hive has already been used. Opening by hive must
        // therefore look at the variable again and not hold on to the first store it made.
        RegistryScopedEnv moved("CALVORA_REGISTRY_ROOT", other.c_str());
        EXPECT_FALSE(RegistryKey::Open(RegistryHive::CurrentUser, "Moved"));
        ASSERT_TRUE(RegistryKey::Create(RegistryHive::LocalMachine, "There"));
        EXPECT_TRUE(fs::exists(other + "/HKEY_LOCAL_MACHINE.hive"));  // folder made on write
    }
    // Back under the first root, the earlier key is visible again and the one made under the other
    // root is not.
    EXPECT_TRUE(RegistryKey::Open(RegistryHive::CurrentUser, "Moved"));
    EXPECT_FALSE(RegistryKey::Open(RegistryHive::LocalMachine, "There"));
}

// A store makes its folder (and the folders above it) when it first
// writes into a folder it has never seen, as on a first run; a folder it has
// used and that was removed since is not made again: a program that ends
// after its owner took the folder away (a test's private folder, settings a
// user cleared) would otherwise bring it back. The write fails and says so.
TEST_F(RegistryTest, AFolderRemovedWhileInUseIsNotMadeAgain) {
    struct Row {
        const char* name;
        bool usedBefore;  // a write, or a read of an existing hive, before the removal
        bool readOnly;    // the use before was a read
        bool madeAgain;
    };
    const Row rows[] = {
        {"never used: made with its parents", false, false, true},
        {"written, then removed", true, false, false},
        {"read, then removed", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Two levels are used so that the first row also checks that missing parent folders are
        // made.
        const std::string parent = m_root + "/private";
        const std::string dir = parent + "/registry";
        if (row.usedBefore) {
            fs::create_directories(dir);
            // An empty file is a valid, empty hive. Reading it is enough for the store to count
            // the folder as used.
            if (row.readOnly) WriteFile(HivePath(dir), "");
        }
        const auto store = FreshStore(dir);
        if (row.usedBefore) {
            if (row.readOnly) {
                EXPECT_FALSE(RegistryKey::Open(store, "Software\\Absent"));
            } else {
                ASSERT_EQ(RegistryKey::Create(store, "Software\\Before").SetDword("v", 1),
                          RegStatus::Ok);
            }
            std::error_code ec;
            fs::remove_all(parent, ec);
        }
        m_reports.clear();
        // Only success or failure matters here, so one status covers both the creation of the key
        // and the write of its value.
        const RegStatus status = RegistryKey::Create(store, "Software\\After").SetDword("v", 2);
        EXPECT_EQ(status == RegStatus::Ok, row.madeAgain);
        EXPECT_EQ(fs::exists(dir), row.madeAgain);
        EXPECT_EQ(fs::exists(parent), row.madeAgain);
        if (!row.madeAgain) {
            ASSERT_EQ(m_reports.size(), 1u);
            // The report has to name the folder, so that a user can tell which settings were not
            // saved.
            EXPECT_NE(m_reports[0].find(dir), std::string::npos) << m_reports[0];
        }
        std::error_code ec;
        // The first row leaves the folder behind, and the next row must start without it.
        fs::remove_all(parent, ec);
    }
}

TEST_F(RegistryTest, InvalidNamesAreRefused) {
    struct Row {
        const char* name;
        std::string path;
        bool valid;
    };
    std::string twoByte255;
    // "é" takes two bytes in UTF-8, so this name has 510 bytes but 255 characters. It is accepted,
    // which shows that the limit counts characters.
    for (int i = 0; i < 255; ++i) twoByte255 += "é";
    std::string deep512 = "d";
    // Starts at 1 because the string already holds one name, which gives exactly 512 levels.
    for (int i = 1; i < 512; ++i) deep512 += "\\d";
    const Row rows[] = {
        {"plain", "a\\b", true},
        {"trailing backslash", "a\\b\\", true},
        {"empty name inside", "a\\\\b", false},
        {"leading backslash", "\\a", false},
        {"only backslashes", "\\\\", false},
        {"255 characters", std::string(255, 'x'), true},
        {"256 characters", std::string(256, 'x'), false},
        {"255 two-byte characters", twoByte255, true},
        {"NUL", std::string("a\0b", 3), false},
        {"512 deep", deep512, true},
        {"513 deep", deep512 + "\\d", false},
    };
    const auto store = FreshStore();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(store->CreateKey("", row.path),
                  row.valid ? RegStatus::Ok : RegStatus::InvalidName);
        // Lookup applies the same rules as creation: a bad path is reported as an invalid name and
        // not merely as not found.
        EXPECT_EQ(store->FindKey("", row.path), row.valid ? RegStatus::Ok : RegStatus::InvalidName);
    }
    const RegistryKey key = RegistryKey::Create(store, "Names");
    EXPECT_EQ(key.SetDword(std::string("a\0b", 3), 1), RegStatus::InvalidName);
    // Value names have a limit of their own, 16383 characters, far above the 255 allowed for a key
    // name.
    EXPECT_EQ(key.SetDword(std::string(16383, 'v'), 1), RegStatus::Ok);
    EXPECT_EQ(key.SetDword(std::string(16384, 'v'), 1), RegStatus::InvalidName);
    // In a multi-string, an empty text would look like the end of the list, so it is refused and
    // not stored cut short.
    EXPECT_EQ(key.SetMultiString("m", {"a", ""}), RegStatus::InvalidData);
    // The five are "a" (shared by the first two rows), the two names of 255 characters, "d" and
    // "Names". The refused paths left nothing behind.
    EXPECT_EQ(RegistryKey::Open(FreshStore(), "").SubkeyNames().size(), 5u);
    // The depth limit applies to base and path together: 512 levels plus "e" make 513.
    EXPECT_EQ(store->CreateKey(deep512, "e"), RegStatus::InvalidName);  // 513 with the base
}

// ------------------------------------------------------------------------
// The Win32-style functions.

class WinRegistryTest : public RegistryTest {
  protected:
    // Remembers the handle for TearDown, so callers need not close it. The check is an EXPECT
    // because the fatal ASSERT forms work only in functions that return void.
    HKEY Create(HKEY parent, const char* path, REGSAM rights = KEY_ALL_ACCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, rights, nullptr,
                                 &key, nullptr),
                  ERROR_SUCCESS);
        m_open.push_back(key);
        return key;
    }
    // Handles are closed while the root folder and its environment variable are still in place.
    // The base teardown takes both away.
    void TearDown() override {
        for (HKEY key : m_open) RegCloseKey(key);
        RegistryTest::TearDown();
    }
    std::vector<HKEY> m_open;
};

TEST_F(WinRegistryTest, CreateOpenAndClose) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Norvelle\\App", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);  // already closed

    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "software\\NORVELLE\\app", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    HKEY same = nullptr;
    // A null path opens the key itself again, under a second handle. The two are closed
    // separately, and both closes must succeed.
    EXPECT_EQ(RegOpenKeyEx(key, nullptr, 0, KEY_READ, &same), ERROR_SUCCESS);
    EXPECT_NE(same, key);
    EXPECT_EQ(RegCloseKey(same), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Holds an arbitrary address so that null afterwards proves the failed open cleared the
    // output.
    HKEY missing = reinterpret_cast<HKEY>(&disposition);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nothing", 0, KEY_READ, &missing),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Norvelle", 0, KEY_READ, &missing),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Norvelle", &missing), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(missing), ERROR_SUCCESS);
    EXPECT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, "CLSID", &missing), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(missing), ERROR_SUCCESS);

    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    // Creating needs a path, whereas opening accepts a null one, as shown above.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, nullptr, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &missing, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);  // predefined: nothing to do
}

TEST_F(WinRegistryTest, BadHandlesAreRefusedWithoutBeingUsed) {
    // A valid address that is no key: refusing null is not enough, and the functions must not read
    // through a handle before they know it.
    int notAKey = 0;
    const HKEY handles[] = {nullptr, reinterpret_cast<HKEY>(&notAKey),
                            reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u))};
    for (HKEY bad : handles) {
        HKEY out = nullptr;
        // Serves as the size argument and also as the four bytes of data for the set call.
        DWORD size = 4;
        char name[8];
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegOpenKeyEx(bad, "x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegSetValueEx(bad, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), 4),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryValueEx(bad, "v", nullptr, nullptr, nullptr, &size),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumKeyEx(bad, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteTree(bad, "x"), ERROR_INVALID_HANDLE);
    }
}

TEST_F(WinRegistryTest, QueryValueFollowsTheMoreDataProtocol) {
    // The stored size is 6, five letters and the NUL, and the rows walk the buffer size around
    // that number.
    HKEY key = Create(HKEY_CURRENT_USER, "Query");
    ASSERT_EQ(RegSetValueEx(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>("hello"), 6),
              ERROR_SUCCESS);
    struct Row {
        const char* name;
        bool withBuffer;
        DWORD size;
        LONG result;
        DWORD sizeAfter;
        bool copied;
    };
    const Row rows[] = {
        {"size only", false, 0, ERROR_SUCCESS, 6, false},
        {"size only, any size in", false, 100, ERROR_SUCCESS, 6, false},
        {"zero buffer", true, 0, ERROR_MORE_DATA, 6, false},
        {"one byte short", true, 5, ERROR_MORE_DATA, 6, false},
        {"exact", true, 6, ERROR_SUCCESS, 6, true},
        {"larger", true, 10, ERROR_SUCCESS, 6, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BYTE buffer[16];
        // The filler shows which bytes a call has touched, so a partial copy into a short buffer
        // would be visible.
        std::fill(std::begin(buffer), std::end(buffer), BYTE{0xAA});
        DWORD type = 0;
        DWORD size = row.size;
        EXPECT_EQ(
            RegQueryValueEx(key, "TEXT", nullptr, &type, row.withBuffer ? buffer : nullptr, &size),
            row.result);
        EXPECT_EQ(type, REG_SZ);
        // The needed size comes back even when the buffer is too small, so a caller can allocate
        // and ask again.
        EXPECT_EQ(size, row.sizeAfter);
        if (row.copied) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), std::string("hello", 6));
        } else {
            EXPECT_EQ(buffer[0], 0xAA);
        }
        EXPECT_EQ(buffer[6], 0xAA);  // nothing past the data
    }
    BYTE buffer[8];
    // Without a size the function cannot know how much room the buffer has, so it refuses.
    EXPECT_EQ(RegQueryValueEx(key, "Text", nullptr, nullptr, buffer, nullptr),
              ERROR_INVALID_PARAMETER);
    DWORD size = sizeof buffer;
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, buffer, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);  // no default value yet

    const DWORD answer = 42;
    // An empty name and a null name both mean the default value: it is written with one here and
    // read with the other below.
    ASSERT_EQ(RegSetValueEx(key, "", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&answer), 4),
              ERROR_SUCCESS);
    DWORD read = 0, type = 0;
    size = sizeof read;
    EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(read, 42u);
    EXPECT_EQ(type, REG_DWORD);

    // Null data is allowed only with size 0. The same call with size 4, further down, is refused.
    EXPECT_EQ(RegSetValueEx(key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    // Starts at 99 so that the 0 must come from the call.
    size = 99;
    EXPECT_EQ(RegQueryValueEx(key, "Empty", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(RegSetValueEx(key, "Bad", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
}

TEST_F(WinRegistryTest, EnumeratesSubkeysAndValues) {
    HKEY key = Create(HKEY_CURRENT_USER, "Enum");
    for (const char* name : {"beta", "Alpha", "gamma"}) Create(key, name);
    const char* expected[] = {"Alpha", "beta", "gamma"};
    char name[32];
    for (DWORD i = 0; i < 3; ++i) {
        // The size goes in as the room available, NUL included, and comes out as the length
        // without it, so it has to be reset in each round.
        DWORD size = sizeof name;
        ASSERT_EQ(RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_STREQ(name, expected[i]);
        EXPECT_EQ(size, std::strlen(expected[i]));
    }
    DWORD size = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(key, 3, name, &size, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    size = 5;  // "Alpha" needs 6 with its NUL
    EXPECT_EQ(RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    size = 6;
    EXPECT_EQ(RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegEnumKey(key, 1, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, "beta");

    const DWORD seven = 7;
    RegSetValueEx(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4);
    // The default value has no name and is listed under an empty one. It keeps its place in the
    // order of writing, between the other two.
    RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("dflt"), 5);
    RegSetValueEx(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("text"), 5);
    struct Expect {
        const char* name;
        DWORD type;
        std::string data;
    };
    const Expect values[] = {{"Number", REG_DWORD, std::string("\x07\0\0\0", 4)},
                             {"", REG_SZ, std::string("dflt", 5)},
                             {"Name", REG_SZ, std::string("text", 5)}};
    for (DWORD i = 0; i < 3; ++i) {
        SCOPED_TRACE(values[i].name);
        BYTE data[16];
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        ASSERT_EQ(RegEnumValue(key, i, name, &nameSize, nullptr, &type, data, &dataSize),
                  ERROR_SUCCESS);
        EXPECT_STREQ(name, values[i].name);
        EXPECT_EQ(type, values[i].type);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), dataSize), values[i].data);
    }
    // "dflt" with its NUL needs 5 bytes and only 4 are offered, so the call fails but still tells
    // the size needed.
    BYTE data[4];
    DWORD nameSize = sizeof name, dataSize = 4;
    EXPECT_EQ(RegEnumValue(key, 1, name, &nameSize, nullptr, nullptr, data, &dataSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 5u);
    nameSize = 4;  // "Name" needs 5
    dataSize = 0;
    // No data is asked for here, so the short name buffer alone must cause the error.
    EXPECT_EQ(RegEnumValue(key, 2, name, &nameSize, nullptr, nullptr, nullptr, &dataSize),
              ERROR_MORE_DATA);
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValue(key, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    // Name lengths leave out the NUL and data sizes count it: 5 for "Alpha", 6 for "Number", and 5
    // for the bytes of "dflt" or "text".
    DWORD subKeys = 0, maxKey = 0, count = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, &maxKey, nullptr, &count,
                              &maxName, &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(maxKey, 5u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(maxName, 6u);
    EXPECT_EQ(maxData, 5u);
}

TEST_F(WinRegistryTest, DeletesKeysTreesAndValues) {
    HKEY key = Create(HKEY_CURRENT_USER, "Del");
    Create(key, "Parent\\Child");
    // The Win32 layer reports a key that still has subkeys as access denied, and the open below
    // shows that nothing was removed.
    EXPECT_EQ(RegDeleteKey(key, "Parent"), ERROR_ACCESS_DENIED);
    HKEY probe = nullptr;
    EXPECT_EQ(RegOpenKeyEx(key, "Parent\\Child", 0, KEY_READ, &probe), ERROR_SUCCESS);
    RegCloseKey(probe);
    EXPECT_EQ(RegDeleteTree(key, "PARENT"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyEx(key, "Parent", 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTree(key, "Parent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(key, "Parent"), ERROR_FILE_NOT_FOUND);
    // Neither an empty nor a null name may delete the key behind the handle. Only the tree delete
    // gives null a meaning.
    EXPECT_EQ(RegDeleteKey(key, ""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKey(key, nullptr), ERROR_INVALID_PARAMETER);

    Create(key, "Leaf");
    EXPECT_EQ(RegDeleteKey(key, "leaf"), ERROR_SUCCESS);

    const DWORD one = 1;
    RegSetValueEx(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    EXPECT_EQ(RegDeleteValue(key, "V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "v"), ERROR_FILE_NOT_FOUND);

    // A tree delete without a subkey empties the key and keeps it.
    Create(key, "A\\B");
    RegSetValueEx(key, "w", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    EXPECT_EQ(RegDeleteTree(key, nullptr), ERROR_SUCCESS);
    const RegistryKey emptied = RegistryKey::Open(FreshStore(), "Del");
    ASSERT_TRUE(emptied);
    EXPECT_TRUE(emptied.SubkeyNames().empty());
    EXPECT_TRUE(emptied.Values().empty());
}

// Each row opens the same key with certain rights and tries one operation. The rights belong to
// the handle, so the same key gives different answers.
TEST_F(WinRegistryTest, AccessRightsOfTheHandleAreChecked) {
    HKEY setup = Create(HKEY_CURRENT_USER, "Rights\\Existing");
    const DWORD one = 1;
    RegSetValueEx(setup, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    enum class Op { Query, Set, DeleteValue, EnumKeys, CreateNew, OpenExisting };
    struct Row {
        const char* name;
        REGSAM rights;
        Op op;
        LONG result;
    };
    const Row rows[] = {
        {"read may query", KEY_READ, Op::Query, ERROR_SUCCESS},
        {"read may not set", KEY_READ, Op::Set, ERROR_ACCESS_DENIED},
        {"read may not delete values", KEY_READ, Op::DeleteValue, ERROR_ACCESS_DENIED},
        {"read may enumerate", KEY_READ, Op::EnumKeys, ERROR_SUCCESS},
        {"read may not create", KEY_READ, Op::CreateNew, ERROR_ACCESS_DENIED},
        {"read may open through create", KEY_READ, Op::OpenExisting, ERROR_SUCCESS},
        {"write may not query", KEY_WRITE, Op::Query, ERROR_ACCESS_DENIED},
        {"write may set", KEY_WRITE, Op::Set, ERROR_SUCCESS},
        {"write may not enumerate", KEY_WRITE, Op::EnumKeys, ERROR_ACCESS_DENIED},
        {"write may create", KEY_WRITE, Op::CreateNew, ERROR_SUCCESS},
    };
    // Counts all rows and not just those that create something. The check after the loop depends
    // on that.
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Rights", 0, row.rights, &key), ERROR_SUCCESS);
        HKEY sub = nullptr;
        char name[32];
        DWORD size = sizeof name;
        const std::string fresh = "New" + std::to_string(index++);
        LONG result = -1;
        switch (row.op) {
            case Op::Query:
                result = RegQueryValueEx(key, nullptr, nullptr, nullptr, nullptr, &size);
                // Only the right to ask is tested, so a missing default value counts as success.
                // The row without that right still expects a denial, so rights are checked before
                // the value is looked up.
                if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;  // no default value
                break;
            case Op::Set:
                result =
                    RegSetValueEx(key, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
                break;
            case Op::DeleteValue:
                // "x" has not been written yet when the read-only row gets here, so the denial
                // must come from the rights and not from a failed search.
                result = RegDeleteValue(key, "x");
                break;
            case Op::EnumKeys:
                result = RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
                break;
            case Op::CreateNew:
                result = RegCreateKeyEx(key, fresh.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &sub,
                                        nullptr);
                break;
            case Op::OpenExisting:
                // The key exists, so the create call only opens it and the right to create subkeys
                // is not needed.
                result = RegCreateKeyEx(key, "Existing", 0, nullptr, 0, KEY_READ, nullptr, &sub,
                                        nullptr);
                break;
        }
        EXPECT_EQ(result, row.result);
        if (sub) RegCloseKey(sub);
        RegCloseKey(key);
    }
    // "read may not create" is the fifth row, so its index is 4 and its key would have been
    // "New4".
    EXPECT_FALSE(RegistryKey::Open(FreshStore(), "Rights\\New4"));  // the refused create
}

TEST_F(WinRegistryTest, HandleOfADeletedKeyReportsKeyDeleted) {
    // The handle stays open while its key disappears together with the parent, and TearDown still
    // closes it afterwards.
    HKEY key = Create(HKEY_CURRENT_USER, "Gone\\Sub");
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Gone"), ERROR_SUCCESS);
    const DWORD one = 1;
    DWORD size = 4;
    char name[8];
    HKEY out = nullptr;
    EXPECT_EQ(RegSetValueEx(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryValueEx(key, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
              ERROR_KEY_DELETED);
    // Creating below a deleted key must not rebuild the missing path above it. The fresh store at
    // the end confirms that.
    EXPECT_EQ(RegCreateKeyEx(key, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_FALSE(RegistryKey::Open(FreshStore(), "Gone"));  // nothing was recreated
}

TEST_F(WinRegistryTest, BothInterfacesShareOneStore) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "software\\Norvelle\\Calvora 5.5 Professional\\AddIns");
    const DWORD seven = 7;
    ASSERT_EQ(
        RegSetValueEx(key, "LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4),
        ERROR_SUCCESS);
    // Opens the key by hive with another spelling of the path, so it must reach the data that the
    // Win32 call has just written.
    const RegistryKey same = RegistryKey::Open(
        RegistryHive::LocalMachine, "SOFTWARE\\Norvelle\\Calvora 5.5 Professional\\AddIns");
    ASSERT_TRUE(same);
    EXPECT_EQ(same.GetDword("loadbehavior"), 7u);
    ASSERT_EQ(same.SetString("Server", "Addin.Server"), RegStatus::Ok);
    char text[32];
    DWORD size = sizeof text, type = 0;
    ASSERT_EQ(RegQueryValueEx(key, "Server", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Twelve characters and the NUL: the C++ setter stores the terminator that Win32 callers
    // expect.
    EXPECT_EQ(size, 13u);
    EXPECT_STREQ(text, "Addin.Server");
}

}  // namespace
