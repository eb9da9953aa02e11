/*
 * Runs Profile against real hive files in a throwaway folder. The fixture points
 * CALVORA_REGISTRY_ROOT at that folder, so the profile and the registry keys opened by hive share
 * one file there. Tests usually write by one route and read by another: values saved through the
 * profile are checked in the hive for type and bytes, and values of unfitting types are planted
 * through registry keys and read through the profile.
 */
#include "platform/registry/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Must match the names given to m_profile plus the section "Settings"; otherwise Section() looks
// at a key the profile does not write.
constexpr const char* kSettingsKey = "Software\\Norvelle\\Calvora 5.5 Professional\\Settings";

// The test library builds a new fixture for each test, so hive contents do not carry over.
// m_profile is constructed before SetUp changes the environment, so the tests rely on the root
// being looked up when the profile is used, not when it is built.
class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "calvora-profile-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
        // pattern then holds the real folder name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // Saved before the override. The optional keeps a variable that was unset apart from one
        // set to empty, so TearDown can restore either.
        if (const char* old = std::getenv("CALVORA_REGISTRY_ROOT")) m_oldRoot = old;
        ::setenv("CALVORA_REGISTRY_ROOT", m_root.c_str(), 1);
    }
    void TearDown() override {
        if (m_oldRoot) {
            ::setenv("CALVORA_REGISTRY_ROOT", m_oldRoot->c_str(), 1);
        } else {
            ::unsetenv("CALVORA_REGISTRY_ROOT");
        }
        std::error_code ignored;
        // The overload with an error code does not throw on a failed removal, so cleanup cannot
        // fail a test.
        fs::remove_all(m_root, ignored);
    }

    // The section's key read straight from the hive file.
    RegistryKey Section() const {
        // Opens its own store on the file, so it sees what reached the disk and not what m_profile
        // might hold. The key tests false when it does not exist.
        return RegistryKey::Open(
            std::make_shared<RegistryStore>(m_root + "/HKEY_CURRENT_USER.hive"), kSettingsKey);
    }

    Profile m_profile{"Norvelle", "Calvora 5.5 Professional"};
    std::string m_root;
    std::optional<std::string> m_oldRoot;
};

TEST_F(ProfileTest, IntegersRoundTripAsDwordsUnderTheApplicationKey) {
    // INT_MIN has to stay last: the check of name case after the loop expects the value left by
    // the final round.
    const int rows[] = {0, 1, -1, 25, 100, INT_MAX, INT_MIN};
    for (const int value : rows) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(m_profile.WriteProfileInt("Settings", "Depth", value));
        // The default 12345 is not among the rows, so a match cannot come from a failed read.
        EXPECT_EQ(m_profile.GetProfileInt("Settings", "Depth", 12345), value);
        const std::optional<RegistryValue> stored = Section().Get("Depth");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->type, RegType::Dword);
        const auto u = static_cast<std::uint32_t>(value);
        // Low byte first: 25 is stored as 25, 0, 0, 0 and INT_MIN as 0, 0, 0, 128. Shifting builds
        // the bytes the same way on any host.
        EXPECT_EQ(stored->data,
                  (Bytes{static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                         static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)}));
    }
    EXPECT_EQ(m_profile.GetProfileInt("Settings", "Missing", 25), 25);
    EXPECT_EQ(m_profile.GetProfileInt("NoSection", "Depth", -7), -7);
    EXPECT_EQ(m_profile.GetProfileInt("settings", "DEPTH", 0), INT_MIN);  // names ignore case
}

TEST_F(ProfileTest, EntriesOfAnotherTypeGiveTheDefault) {
    const RegistryKey key = RegistryKey::Create(RegistryHive::CurrentUser, kSettingsKey);
    key.SetString("IntAsText", "42");
    // The type is right but the data is two bytes instead of four. Padded, it would read as 1; the
    // expected -1 shows that the length counts too.
    key.Set("ShortDword", RegType::Dword, Bytes{1, 0});
    key.SetDword("TextAsInt", 5);
    key.SetString("BinaryAsText", "abc");
    EXPECT_EQ(m_profile.GetProfileInt("Settings", "IntAsText", -1), -1);
    EXPECT_EQ(m_profile.GetProfileInt("Settings", "ShortDword", -1), -1);
    EXPECT_EQ(m_profile.GetProfileString("Settings", "TextAsInt", "dflt"), "dflt");
    // Starts filled, so the empty result shows that a failed read clears the caller's buffer.
    Bytes data{9};
    EXPECT_FALSE(m_profile.GetProfileBinary("Settings", "BinaryAsText", &data));
    EXPECT_TRUE(data.empty());
}

TEST_F(ProfileTest, TextsRoundTripAsStrings) {
    struct Row {
        const char* name;
        std::string text;
    };
    // The empty row must come back as "" and not "dflt", which keeps a stored empty text apart
    // from a missing entry. The odd row holds characters that could break a line-based file.
    const Row rows[] = {
        {"position", "(10,20,800,600)"},
        {"empty", ""},
        {"path", "C:\\Users\\x\\Examples\\"},
        {"odd", "quote \" line\nend ] = ü"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(m_profile.WriteProfileString("Settings", "Folder", row.text));
        EXPECT_EQ(m_profile.GetProfileString("Settings", "Folder", "dflt"), row.text);
        EXPECT_EQ(Section().Get("Folder")->type, RegType::String);
    }
    EXPECT_EQ(m_profile.GetProfileString("Settings", "Missing", "dflt"), "dflt");
    EXPECT_EQ(m_profile.GetProfileString("Settings", "Missing"), "");
    RegistryKey::Create(RegistryHive::CurrentUser, kSettingsKey).SetExpandString("Exp", "%HOME%");
    EXPECT_EQ(m_profile.GetProfileString("Settings", "Exp"), "%HOME%");  // not expanded
}

TEST_F(ProfileTest, BinaryDataRoundTrip) {
    // Holds a zero, a line feed and a carriage return, bytes that handling as text could cut off
    // or change.
    const Bytes data{0, 1, 0, 255, 10, 13};
    ASSERT_TRUE(m_profile.WriteProfileBinary("Settings", "Placement", data));
    Bytes read;
    ASSERT_TRUE(m_profile.GetProfileBinary("Settings", "Placement", &read));
    EXPECT_EQ(read, data);
    EXPECT_EQ(Section().Get("Placement")->type, RegType::Binary);
    ASSERT_TRUE(m_profile.WriteProfileBinary("Settings", "Empty", Bytes{}));
    // Filled again so that an empty result must come from the read. The call still returns true,
    // unlike the one for a missing entry.
    read = {1};
    EXPECT_TRUE(m_profile.GetProfileBinary("Settings", "Empty", &read));
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(m_profile.GetProfileBinary("Settings", "Missing", &read));
}

TEST_F(ProfileTest, DeletesEntriesAndSections) {
    m_profile.WriteProfileInt("Settings", "a", 1);
    m_profile.WriteProfileInt("Settings", "b", 2);
    // A backslash in the section name nests keys, so this value lies in a subkey of Settings and
    // must go when Settings is deleted.
    m_profile.WriteProfileInt("Settings\\Window", "x", 3);
    m_profile.WriteProfileInt("Other", "c", 4);
    EXPECT_TRUE(m_profile.DeleteProfileEntry("Settings", "a"));
    EXPECT_TRUE(m_profile.DeleteProfileEntry("Settings", "a"));  // already gone
    EXPECT_TRUE(m_profile.DeleteProfileEntry("NoSection", "a"));
    EXPECT_EQ(m_profile.GetProfileInt("Settings", "a", -1), -1);
    EXPECT_EQ(m_profile.GetProfileInt("Settings", "b", -1), 2);

    EXPECT_TRUE(m_profile.DeleteProfileSection("Settings"));  // with its subkey
    EXPECT_FALSE(Section());
    EXPECT_EQ(m_profile.GetProfileInt("Settings\\Window", "x", -1), -1);
    EXPECT_EQ(m_profile.GetProfileInt("Other", "c", -1), 4);
    EXPECT_TRUE(m_profile.DeleteProfileSection("Settings"));
}

TEST_F(ProfileTest, ReadsCreateNothing) {
    EXPECT_EQ(m_profile.GetProfileInt("Settings", "Depth", 25), 25);
    EXPECT_EQ(m_profile.GetProfileString("Settings", "Folder", "x"), "x");
    EXPECT_FALSE(fs::exists(m_root + "/HKEY_CURRENT_USER.hive"));
    // This write creates the hive file, so from here on the check is for the Settings key and no
    // longer for the file.
    m_profile.WriteProfileInt("Other", "a", 1);
    m_profile.GetProfileInt("Settings", "Depth", 25);
    EXPECT_FALSE(Section());
}

TEST_F(ProfileTest, KeyPathAndProfileWithoutKey) {
    EXPECT_EQ(m_profile.AppKeyPath(), "Software\\Norvelle\\Calvora 5.5 Professional");
    EXPECT_EQ(Profile("", "Tool").AppKeyPath(), "Software\\Tool");
    // Without names there is no key path: writes are refused and reads give the default, instead
    // of touching the root of the hive.
    const Profile none;
    EXPECT_EQ(none.AppKeyPath(), "");
    EXPECT_FALSE(none.WriteProfileInt("Settings", "a", 1));
    EXPECT_FALSE(none.WriteProfileString("Settings", "a", "x"));
    EXPECT_EQ(none.GetProfileInt("Settings", "a", 3), 3);
    // Has to come before the write below, which creates this file.
    EXPECT_FALSE(fs::exists(m_root + "/HKEY_CURRENT_USER.hive"));

    // An empty section is the application's key itself.
    ASSERT_TRUE(m_profile.WriteProfileInt("", "Top", 8));
    EXPECT_EQ(
        RegistryKey::Open(RegistryHive::CurrentUser, "Software\\Norvelle\\Calvora 5.5 Professional")
            .GetDword("Top"),
        8u);
}

TEST_F(ProfileTest, ProgramProfileIsSharedAndUsesItsOwnStoreWhenGiven) {
    Profile& app = AppProfile();
    app.SetRegistryKey("Norvelle");
    app.SetApplicationName("Calvora 5.5 Professional");
    EXPECT_TRUE(AppProfile().WriteProfileInt("Settings", "Shared", 11));
    EXPECT_EQ(m_profile.GetProfileInt("Settings", "Shared", 0), 11);
    // AppProfile() hands out one object for the whole process, so its names are cleared here to
    // keep them from later tests.
    app = Profile();

    const std::string otherFile = m_root + "/elsewhere.hive";
    const Profile own(std::make_shared<RegistryStore>(otherFile), "Norvelle", "Calvora");
    ASSERT_TRUE(own.WriteProfileInt("S", "v", 5));
    EXPECT_TRUE(fs::exists(otherFile));
    // Same names but the default store: -1 shows that the value went to the given file alone.
    EXPECT_EQ(Profile("Norvelle", "Calvora").GetProfileInt("S", "v", -1), -1);
    EXPECT_EQ(own.GetProfileInt("S", "v", -1), 5);
}

}  // namespace
