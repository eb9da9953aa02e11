#include "platform/clipboard_format.h"

#include <cctype>
#include <map>
#include <mutex>

namespace {

constexpr std::uint32_t kFirstId = 0xC000;
constexpr std::uint32_t kIdCount = 0x4000;

std::string Folded(const std::string& name) {
    std::string out = name;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct Table {
    std::mutex lock;
    std::map<std::string, std::uint16_t> byName;
    std::map<std::uint16_t, std::string> byId;
};

Table& Formats() {
    static Table table;
    return table;
}

}  // namespace

std::uint16_t RegisterClipboardFormat(const std::string& name) {
    const std::string key = Folded(name);
    Table& table = Formats();
    std::lock_guard<std::mutex> guard(table.lock);
    if (auto found = table.byName.find(key); found != table.byName.end()) return found->second;

    // The id is derived from the name alone (FNV-1a), so separate processes
    // agree on it without talking to each other. Two names that hash alike in
    // one process are told apart by probing onwards.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 16777619u;
    }
    std::uint32_t slot = hash % kIdCount;
    for (std::uint32_t tries = 0; tries < kIdCount; ++tries) {
        const auto id = static_cast<std::uint16_t>(kFirstId + (slot + tries) % kIdCount);
        if (table.byId.count(id) == 0) {
            table.byId[id] = name;
            table.byName[key] = id;
            return id;
        }
    }
    return 0;  // every id taken: the system's answer for a failed registration
}

std::string GetClipboardFormatName(std::uint16_t id) {
    Table& table = Formats();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.byId.find(id);
    return found == table.byId.end() ? std::string() : found->second;
}
