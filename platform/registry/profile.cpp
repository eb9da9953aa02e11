/*
 * Maps sections and entries onto registry keys and values. Each public read or write first checks
 * that the profile has a key, then builds the section's path and goes to the store through
 * RegistryKey, while deletions call the store directly. Nothing read is cached, so a changed
 * company or application name takes effect at the next call.
 */
#include "platform/registry/profile.h"

#include "platform/registry/registry.h"

Profile::Profile(std::string company, std::string application)
    : m_company(std::move(company)), m_application(std::move(application)) {}

Profile::Profile(std::shared_ptr<RegistryStore> store, std::string company, std::string application)
    : m_store(std::move(store)),
      m_company(std::move(company)),
      m_application(std::move(application)) {}

// An empty answer is the sign for "no key" that the other methods test. Without it, a profile
// lacking an application name would work on the company's key or on "Software" itself.
std::string Profile::AppKeyPath() const {
    if (m_application.empty()) return {};
    std::string path = "Software\\";
    if (!m_company.empty()) path += m_company + "\\";
    return path + m_application;
}

std::string Profile::SectionPath(std::string_view section) const {
    std::string path = AppKeyPath();
    // Without an application key the section is dropped too, so a section name never becomes a
    // path of its own from the root of the hive.
    if (!path.empty() && !section.empty()) {
        path += '\\';
        path += section;
    }
    return path;
}

// The shared store is looked up at each call and not kept in m_store, which stays null for such a
// profile.
std::shared_ptr<RegistryStore> Profile::Store() const {
    return m_store ? m_store : RegistryStoreFor(RegistryHive::CurrentUser);
}

int Profile::GetProfileInt(std::string_view section, std::string_view entry,
                           int defaultValue) const {
    if (AppKeyPath().empty()) return defaultValue;
    const auto value = RegistryKey::Open(Store(), SectionPath(section)).GetDword(entry);
    // The cast undoes the one in WriteProfileInt: -1 is stored as 0xFFFFFFFF and comes back as -1.
    return value ? static_cast<int>(*value) : defaultValue;
}

std::string Profile::GetProfileString(std::string_view section, std::string_view entry,
                                      std::string_view defaultValue) const {
    if (!AppKeyPath().empty()) {
        if (auto value = RegistryKey::Open(Store(), SectionPath(section)).GetString(entry)) {
            return std::move(*value);
        }
    }
    return std::string(defaultValue);
}

bool Profile::GetProfileBinary(std::string_view section, std::string_view entry,
                               std::vector<std::uint8_t>* data) const {
    // Cleared before any test, so a failed read cannot leave the caller's earlier bytes looking
    // like a result.
    data->clear();
    if (AppKeyPath().empty()) return false;
    auto value = RegistryKey::Open(Store(), SectionPath(section)).GetBinary(entry);
    if (!value) return false;
    *data = std::move(*value);
    return true;
}

bool Profile::WriteProfileInt(std::string_view section, std::string_view entry, int value) const {
    if (AppKeyPath().empty()) return false;
    const RegistryKey key = RegistryKey::Create(Store(), SectionPath(section));
    // The key is tested first, so when it could not be created no value is set and the answer is
    // false.
    return key && key.SetDword(entry, static_cast<std::uint32_t>(value)) == RegStatus::Ok;
}

bool Profile::WriteProfileString(std::string_view section, std::string_view entry,
                                 std::string_view value) const {
    if (AppKeyPath().empty()) return false;
    const RegistryKey key = RegistryKey::Create(Store(), SectionPath(section));
    return key && key.SetString(entry, value) == RegStatus::Ok;
}

bool Profile::WriteProfileBinary(std::string_view section, std::string_view entry,
                                 std::span<const std::uint8_t> data) const {
    if (AppKeyPath().empty()) return false;
    const RegistryKey key = RegistryKey::Create(Store(), SectionPath(section));
    return key && key.SetBinary(entry, std::vector<std::uint8_t>(data.begin(), data.end())) ==
                      RegStatus::Ok;
}

bool Profile::DeleteProfileEntry(std::string_view section, std::string_view entry) const {
    if (AppKeyPath().empty()) return false;
    // No key is created on the way, and a missing entry or key counts as success because the entry
    // is gone either way.
    const RegStatus status = Store()->DeleteValue(SectionPath(section), entry);
    return status == RegStatus::Ok || status == RegStatus::NotFound ||
           status == RegStatus::KeyDeleted;
}

bool Profile::DeleteProfileSection(std::string_view section) const {
    if (AppKeyPath().empty()) return false;
    const RegStatus status = Store()->DeleteTree(AppKeyPath(), section);
    return status == RegStatus::Ok || status == RegStatus::NotFound ||
           status == RegStatus::KeyDeleted;
}

// Built at the first call, so it can be used even while other static objects are being set up. It
// starts without a key: until an application name is set, reads give defaults and writes answer
// false.
Profile& AppProfile() {
    static Profile profile;
    return profile;
}
