/*
 * Reads, writes and deletes registry keys and values for the study program. The helpers that take
 * a relative path go through StudyRegistryFullPath and work under HKEY_LOCAL_MACHINE, while
 * QueryRegValue takes any root and a full path. Values travel as RegData, which RegText turns into
 * text where the stored type does not matter. No state is kept between calls: each opens the key
 * it needs.
 */
#include "study/atelion/study_registry.h"

#include <cmath>
#include <limits>

namespace Atelion {

namespace {

// Trailing backslashes are dropped so that DeleteRegTree finds a real name after the last one; an
// empty path therefore yields the study key itself.
std::string StudyRegistryFullPath(std::string_view path) {
    std::string full = kStudyKey;
    full += path;
    while (!full.empty() && full.back() == '\\') full.pop_back();
    return full;
}

}  // namespace

std::vector<std::string> ListRegSubkeys(std::string_view path) {
    const RegistryKey key =
        RegistryKey::Open(RegistryHive::LocalMachine, StudyRegistryFullPath(path));
    if (!key) return {};
    return key.SubkeyNames();
}

bool DeleteRegTree(std::string_view path) {
    const std::string full = StudyRegistryFullPath(path);
    const auto cut = full.rfind('\\');
    const RegistryKey parent = RegistryKey::Open(RegistryHive::LocalMachine, full.substr(0, cut));
    if (!parent || cut == std::string::npos) return false;
    return parent.DeleteSubkeyTree(full.substr(cut + 1)) == RegStatus::Ok;
}

RegData QueryRegValue(RegistryHive hive, std::string_view fullPath, std::string_view name) {
    const RegistryKey key = RegistryKey::Open(hive, fullPath);
    if (!key) return {};
    const auto value = key.Get(name);
    if (!value) return {};
    if (value->type == RegType::String) {
        if (auto text = key.GetString(name)) return *text;
        return {};
    }
    if (value->type == RegType::Dword) {
        // The bits are taken as signed, undoing the cast in WriteRegValue: -1 is stored as
        // 0xFFFFFFFF and comes back as -1.
        if (auto number = key.GetDword(name)) return static_cast<std::int32_t>(*number);
    }
    return {};
}

RegData ReadRegValue(std::string_view path, std::string_view name) {
    return QueryRegValue(RegistryHive::LocalMachine, StudyRegistryFullPath(path), name);
}

bool WriteRegValue(std::string_view path, std::string_view name, const RegData& data) {
    // Tested before Create, so a call without a value leaves no empty key behind.
    if (std::holds_alternative<std::monostate>(data)) return false;
    const RegistryKey key =
        RegistryKey::Create(RegistryHive::LocalMachine, StudyRegistryFullPath(path));
    if (!key) return false;
    if (const auto* number = std::get_if<std::int32_t>(&data))
        return key.SetDword(name, static_cast<std::uint32_t>(*number)) == RegStatus::Ok;
    return key.SetString(name, std::get<std::string>(data)) == RegStatus::Ok;
}

bool WriteRegNumber(std::string_view path, std::string_view name, double value) {
    const double rounded = std::nearbyint(value);
    // Written as a negated test so that NaN, which fails both comparisons, is refused too.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max()))
        return false;
    return WriteRegValue(path, name, static_cast<std::int32_t>(rounded));
}

std::string RegText(const RegData& data) {
    if (const auto* text = std::get_if<std::string>(&data)) return *text;
    if (const auto* number = std::get_if<std::int32_t>(&data)) return std::to_string(*number);
    return {};
}

bool RegisteredClassParallel(std::string_view progId) {
    const std::string id =
        RegText(QueryRegValue(RegistryHive::ClassesRoot, std::string(progId) + "\\CLSID", ""));
    if (id.empty()) return false;
    // Comparing through RegText lets a REG_DWORD 1 and a REG_SZ "1" both count.
    return RegText(QueryRegValue(RegistryHive::ClassesRoot, "CLSID\\" + id, "Parallel")) == "1";
}

}  // namespace Atelion
