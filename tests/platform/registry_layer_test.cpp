// A user's hive over the read-only system layer of an installed package:
// reads see both, writes reach the user's file only and never copy what
// the system layer already holds.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/temp_dir.h"

namespace registry_layer_test {
namespace {

namespace fs = std::filesystem;

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RegistryValue Text(const std::string& name, const std::string& text) {
    RegistryValue v;
    v.name = name;
    v.type = RegType::String;
    v.data.assign(text.begin(), text.end());
    v.data.push_back(0);
    return v;
}

std::optional<std::string> StringOf(RegistryStore& store, const std::string& key,
                                    const std::string& name) {
    RegistryValue v;
    if (store.GetValue(key, name, &v) != RegStatus::Ok || v.type != RegType::String ||
        v.data.empty())
        return std::nullopt;
    return std::string(v.data.begin(), v.data.end() - 1);
}

// The system layer as a package carries it: the application's class and a
// ProgID, written once through a plain store.
class RegistryLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(m_dir.Path() / "system");
        fs::create_directories(m_dir.Path() / "user");
        RegistryStore system(SystemHive());
        ASSERT_EQ(system.SetValues({
                      {"CLSID\\{B}\\LocalServer32", Text("", "/usr/bin/Calvex")},
                      {"CLSID\\{B}", Text("", "Calvora.Application")},
                      {"Calvora.Application\\CLSID", Text("", "{B}")},
                      {"CLSID\\{D}", Text("", "Calvora.Problem")},
                  }),
                  RegStatus::Ok);
        m_systemText = FileText(SystemHive());
        ASSERT_FALSE(m_systemText.empty());
        m_user = std::make_unique<RegistryStore>(UserHive(),
                                                 std::make_shared<RegistryStore>(SystemHive()));
    }
    void TearDown() override {
        // Whatever the user's store did, the system layer is as written.
        EXPECT_EQ(FileText(SystemHive()), m_systemText);
    }
    std::string SystemHive() const { return (m_dir.Path() / "system" / "hive").string(); }
    std::string UserHive() const { return (m_dir.Path() / "user" / "hive").string(); }

    test_support::TempDir m_dir;
    std::string m_systemText;
    std::unique_ptr<RegistryStore> m_user;
};

TEST_F(RegistryLayer, ReadsSeeBothLayersTheUsersWinning) {
    ASSERT_EQ(m_user->SetValues({{"CLSID\\{C}", Text("", "Mine")}}), RegStatus::Ok);
    ASSERT_EQ(m_user->SetValue("CLSID\\{D}", Text("", "Shadowed")), RegStatus::Ok);
    ASSERT_EQ(m_user->SetValue("CLSID\\{D}", Text("Extra", "x")), RegStatus::Ok);

    struct Row {
        const char* name;
        const char* key;
        const char* value;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"system only", "CLSID\\{B}\\LocalServer32", "", "/usr/bin/Calvex"},
        {"user only", "CLSID\\{C}", "", "Mine"},
        {"both: the user's", "CLSID\\{D}", "", "Shadowed"},
        {"name case ignored across layers", "clsid\\{b}\\localserver32", "", "/usr/bin/Calvex"},
        {"missing in both", "CLSID\\{B}", "Nothing", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StringOf(*m_user, row.key, row.value), row.expected);
    }

    std::vector<std::string> names;
    ASSERT_EQ(m_user->SubkeyNames("CLSID", &names), RegStatus::Ok);
    EXPECT_EQ(names, (std::vector<std::string>{"{B}", "{C}", "{D}"}));
    std::vector<RegistryValue> values;
    ASSERT_EQ(m_user->Values("CLSID\\{D}", &values), RegStatus::Ok);
    ASSERT_EQ(values.size(), 2u);  // the default value once, the user's own first
    EXPECT_EQ(values[0].name, "");
    EXPECT_EQ(values[0].data, Text("", "Shadowed").data);
    EXPECT_EQ(values[1].name, "Extra");

    struct KeyRow {
        const char* name;
        const char* base;
        const char* sub;
        RegStatus expected;
    };
    const KeyRow keys[] = {
        {"key of the system layer", "Calvora.Application", "CLSID", RegStatus::Ok},
        {"key of the user", "CLSID", "{C}", RegStatus::Ok},
        {"missing below a system key", "CLSID", "{E}", RegStatus::NotFound},
        {"base in neither", "Nowhere", "x", RegStatus::KeyDeleted},
    };
    for (const KeyRow& row : keys) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m_user->FindKey(row.base, row.sub), row.expected);
    }
}

// Registering again what the package registered (every start of the
// program does) writes nothing into the user's folder: nothing is left
// there to point at a removed program.
TEST_F(RegistryLayer, WritesOfWhatTheSystemHoldsWriteNothing) {
    bool created = true;
    EXPECT_EQ(m_user->CreateKey("CLSID", "{B}\\LocalServer32", &created), RegStatus::Ok);
    EXPECT_EQ(m_user->SetValue("CLSID\\{B}\\LocalServer32", Text("", "/usr/bin/Calvex")),
              RegStatus::Ok);
    EXPECT_EQ(m_user->SetValues({{"CLSID\\{B}", Text("", "Calvora.Application")},
                                 {"Calvora.Application\\CLSID", Text("", "{B}")}}),
              RegStatus::Ok);
    EXPECT_FALSE(fs::exists(UserHive())) << FileText(UserHive());

    // A different path is the user's own and is kept, alone.
    ASSERT_EQ(m_user->SetValues({{"CLSID\\{B}", Text("", "Calvora.Application")},
                                 {"CLSID\\{B}\\LocalServer32", Text("", "/home/u/bin/Calvex")}}),
              RegStatus::Ok);
    const std::string text = FileText(UserHive());
    EXPECT_NE(text.find("/home/u/bin/Calvex"), std::string::npos) << text;
    EXPECT_EQ(text.find("Calvora.Application"), std::string::npos) << text;
    EXPECT_EQ(StringOf(*m_user, "CLSID\\{B}\\LocalServer32", ""), "/home/u/bin/Calvex");

    // Its removal shows the package's entry again.
    ASSERT_EQ(m_user->DeleteValue("CLSID\\{B}\\LocalServer32", ""), RegStatus::Ok);
    EXPECT_EQ(StringOf(*m_user, "CLSID\\{B}\\LocalServer32", ""), "/usr/bin/Calvex");
}

// A hive written before the package was installed (a -Register of the same
// paths) loses its copies of the package's entries at its next write.
TEST_F(RegistryLayer, CopiesOfTheSystemsEntriesAreDroppedAtTheNextWrite) {
    {
        RegistryStore alone(UserHive());
        ASSERT_EQ(alone.SetValues({{"CLSID\\{B}\\LocalServer32", Text("", "/usr/bin/Calvex")},
                                   {"Software\\Calvora\\Settings", Text("Folder", "/home/u")}}),
                  RegStatus::Ok);
    }
    ASSERT_EQ(m_user->SetValue("Software\\Calvora\\Settings", Text("Zoom", "2")), RegStatus::Ok);
    const std::string text = FileText(UserHive());
    EXPECT_EQ(text.find("/usr/bin/Calvex"), std::string::npos) << text;
    EXPECT_NE(text.find("/home/u"), std::string::npos) << text;
    EXPECT_EQ(StringOf(*m_user, "CLSID\\{B}\\LocalServer32", ""), "/usr/bin/Calvex");
    EXPECT_EQ(StringOf(*m_user, "Software\\Calvora\\Settings", "Zoom"), "2");
}

// The layer names its tree by the token, read as the folder the tree lies
// in: a moved tree's layer names the moved programs.
TEST(RegistryLayerPrefix, TheTokenReadsAsTheTreesFolder) {
    test_support::TempDir dir;
    const std::string system = (dir.Path() / "system").string();
    const std::string user = (dir.Path() / "user").string();
    {
        RegistryStore layer(system);
        ASSERT_EQ(layer.SetValues({
                      {"CLSID\\{B}\\LocalServer32",
                       Text("", std::string("\"") + kRegistryPrefixToken + "/bin/Calvex\"")},
                      {"CLSID\\{B}", Text("Plain", "/usr/bin/Calvex")},
                  }),
                  RegStatus::Ok);
    }
    auto lower = std::make_shared<RegistryStore>(system);
    lower->SetPrefixForToken("/opt/moved");
    RegistryStore own(user, lower);
    EXPECT_EQ(StringOf(own, "CLSID\\{B}\\LocalServer32", ""), "\"/opt/moved/bin/Calvex\"");
    EXPECT_EQ(StringOf(own, "CLSID\\{B}", "Plain"), "/usr/bin/Calvex");
    // The program of the moved tree registering itself writes nothing.
    EXPECT_EQ(own.SetValue("CLSID\\{B}\\LocalServer32", Text("", "\"/opt/moved/bin/Calvex\"")),
              RegStatus::Ok);
    EXPECT_FALSE(fs::exists(user));
}

// The process-wide stores find the layer named by the environment (as an
// installed tree finds the one beside its libraries).
TEST(RegistrySystemFolder, TheStoresOfTheHivesReadThroughTheNamedLayer) {
    test_support::TempDir dir;
    const std::string system = (dir.Path() / "system").string();
    const std::string user = (dir.Path() / "user").string();
    fs::create_directories(system);
    {
        RegistryStore layer(system + "/" + RegistryHiveFileName(RegistryHive::ClassesRoot));
        ASSERT_EQ(layer.SetValues({{"Calvora.Application\\CLSID", Text("", "{B}")}}),
                  RegStatus::Ok);
    }
    const std::optional<std::string> oldRoot =
        getenv("CALVORA_REGISTRY_ROOT") ? std::optional<std::string>(getenv("CALVORA_REGISTRY_ROOT"))
                                        : std::nullopt;
    const std::optional<std::string> oldSystem =
        getenv("CALVORA_SYSTEM_REGISTRY")
            ? std::optional<std::string>(getenv("CALVORA_SYSTEM_REGISTRY"))
            : std::nullopt;
    setenv("CALVORA_REGISTRY_ROOT", user.c_str(), 1);

    struct Row {
        const char* name;
        std::optional<std::string> system;
        bool found;
    };
    const Row rows[] = {
        {"named layer", system, true},
        {"empty name: no layer", std::string(), false},
        // A build tree's library lies in no installed lib/calvora.
        {"unset, in a build tree", std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.system) {
            setenv("CALVORA_SYSTEM_REGISTRY", row.system->c_str(), 1);
        } else {
            unsetenv("CALVORA_SYSTEM_REGISTRY");
        }
        const RegistryKey key = RegistryKey::Open(RegistryHive::ClassesRoot, "Calvora.Application\\CLSID");
        EXPECT_EQ(key.IsOpen(), row.found);
        if (row.found) EXPECT_EQ(key.GetString(""), "{B}");
    }
    EXPECT_FALSE(fs::exists(user + "/" + RegistryHiveFileName(RegistryHive::ClassesRoot)));

    if (oldRoot) {
        setenv("CALVORA_REGISTRY_ROOT", oldRoot->c_str(), 1);
    } else {
        unsetenv("CALVORA_REGISTRY_ROOT");
    }
    if (oldSystem) {
        setenv("CALVORA_SYSTEM_REGISTRY", oldSystem->c_str(), 1);
    } else {
        unsetenv("CALVORA_SYSTEM_REGISTRY");
    }
}

}  // namespace
}  // namespace registry_layer_test
