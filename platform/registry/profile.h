#pragma once
// The program's settings in the registry: entries grouped in sections under
// HKEY_CURRENT_USER "Software\<company>\<application>\<section>".
//
// Reads never create keys and never fail: a missing entry, or one stored with
// another type, gives the caller's default. Integers are stored as REG_DWORD,
// texts as REG_SZ (REG_EXPAND_SZ is read too, unexpanded), binary data as
// REG_BINARY. Writes create the section's key when needed and answer whether
// the registry took the change. An empty section names the application's key
// itself; a section may name a deeper key ("Settings\Window").

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class RegistryStore;

class Profile {
  public:
    // A profile without a key: reads give defaults, writes fail.
    Profile() = default;
    // With an empty company the key is "Software\<application>".
    Profile(std::string company, std::string application);
    // Keeps its data in `store` (a current-user hive) instead of the
    // process-wide one.
    Profile(std::shared_ptr<RegistryStore> store, std::string company, std::string application);

    // Sets the company part of the key (the program's registry key name).
    void SetRegistryKey(std::string company) { m_company = std::move(company); }
    void SetApplicationName(std::string application) { m_application = std::move(application); }
    // "Software\<company>\<application>", or "" when the profile has no key.
    std::string AppKeyPath() const;

    int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const;
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue = {}) const;
    // False (and `data` emptied) when the entry is missing or not binary.
    bool GetProfileBinary(std::string_view section, std::string_view entry,
                          std::vector<std::uint8_t>* data) const;

    bool WriteProfileInt(std::string_view section, std::string_view entry, int value) const;
    bool WriteProfileString(std::string_view section, std::string_view entry,
                            std::string_view value) const;
    bool WriteProfileBinary(std::string_view section, std::string_view entry,
                            std::span<const std::uint8_t> data) const;

    // Remove one entry, or a whole section with everything below it. Removing
    // what does not exist succeeds.
    bool DeleteProfileEntry(std::string_view section, std::string_view entry) const;
    bool DeleteProfileSection(std::string_view section) const;

  private:
    std::string SectionPath(std::string_view section) const;
    std::shared_ptr<RegistryStore> Store() const;

    std::shared_ptr<RegistryStore> m_store;  // null: the process-wide current-user hive
    std::string m_company;
    std::string m_application;
};

// The running program's profile; the application object gives it its key at
// start-up, and code without access to that object reads its settings here.
Profile& AppProfile();
