// The add-in records as the add-in manager reads them from the machine
// part of the registry. The input is decoded into keys and values below
// the add-ins key, one step at a time (the first byte of a step chooses it):
//   0: an add-in key (a name: a length byte and that many bytes),
//   1: a subkey of the last add-in key (a name),
//   2: a value in the last key made (a name, a type byte: 0 text, 1 32-bit
//      number, 2 anything else; then a name-like text, four bytes, or a
//      name-like text as raw data).
// The manager loads every add-in; each record is written back whole into
// an empty add-ins key, loaded again and written again: the second write
// must leave the same keys and values as the first, and the records read
// must be the same.

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/addin_manager.h"
#include "fuzz/fuzz_support.h"
#include "platform/registry/registry.h"

namespace {

struct AddinFuzzInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool More() const { return at < size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string Text() {
        const std::size_t n = std::min<std::size_t>(Byte(), size - at);
        std::string text(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return text;
    }
};

// Every key and value below `key`, sorted, one line each.
void AddinFuzzDump(RegistryStore& store, const std::string& key, std::ostringstream& out) {
    std::vector<RegistryValue> values;
    store.Values(key, &values);
    std::sort(values.begin(), values.end(),
              [](const RegistryValue& a, const RegistryValue& b) { return a.name < b.name; });
    for (const RegistryValue& v : values) {
        out << key << " | " << v.name << " | " << v.type << " |";
        for (std::uint8_t b : v.data) out << ' ' << static_cast<int>(b);
        out << '\n';
    }
    std::vector<std::string> names;
    store.SubkeyNames(key, &names);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        out << key << "\\" << name << '\n';
        AddinFuzzDump(store, key + "\\" + name, out);
    }
}

void AddinFuzzClear() {
    const std::string path = AddinsKeyPath();
    const auto parent = path.substr(0, path.rfind('\\'));
    RegistryKey::Open(RegistryHive::LocalMachine, parent)
        .DeleteSubkeyTree(path.substr(path.rfind('\\') + 1));
}

// The records of a loaded manager written into an empty add-ins key, and
// what the key then holds.
std::string AddinFuzzWrite(const std::vector<CAddin>& records) {
    AddinFuzzClear();
    for (const CAddin& record : records)
        if (!record.SaveToRegistry(true, true, true)) fuzz::Fault("a loaded add-in cannot be written");
    std::ostringstream out;
    AddinFuzzDump(*RegistryStoreFor(RegistryHive::LocalMachine), AddinsKeyPath(), out);
    return out.str();
}

bool AddinFuzzSameCommand(const CAddinCommand& a, const CAddinCommand& b) {
    return a.m_strMenuText == b.m_strMenuText && a.m_strInMenu == b.m_strInMenu &&
           a.m_strStatusLine == b.m_strStatusLine && a.m_nViewFlags == b.m_nViewFlags &&
           a.m_nProblemFlags == b.m_nProblemFlags && a.m_bShowInPopup == b.m_bShowInPopup &&
           a.m_nPopupFlags == b.m_nPopupFlags && a.m_bShowInToolbar == b.m_bShowInToolbar &&
           a.m_nToolbarIconIndex == b.m_nToolbarIconIndex &&
           a.m_bShowTextInToolbar == b.m_bShowTextInToolbar &&
           a.m_bUseShortcut == b.m_bUseShortcut && a.m_nShortcutKey == b.m_nShortcutKey &&
           a.m_nShortcutModifiers == b.m_nShortcutModifiers;
}

bool AddinFuzzSame(const CAddin& a, const CAddin& b) {
    if (a.m_nType != b.m_nType || a.m_strServer != b.m_strServer ||
        a.m_strFriendlyName != b.m_strFriendlyName || a.m_strDescription != b.m_strDescription ||
        a.m_bEnabled != b.m_bEnabled || a.m_strKeyName != b.m_strKeyName ||
        a.m_commands.size() != b.m_commands.size())
        return false;
    for (std::size_t i = 0; i < a.m_commands.size(); ++i)
        if (!AddinFuzzSameCommand(a.m_commands[i], b.m_commands[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    AddinFuzzClear();
    AddinFuzzInput in{data, size};
    std::vector<RegistryStore::KeyedValue> values;
    std::string addin, key;
    const std::string root = AddinsKeyPath();
    auto store = RegistryStoreFor(RegistryHive::LocalMachine);
    while (in.More()) {
        switch (in.Byte() % 3) {
            case 0:
                addin = root + "\\" + in.Text();
                key = addin;
                store->CreateKey("", key);
                break;
            case 1:
                if (addin.empty()) addin = root + "\\A";
                key = addin + "\\" + in.Text();
                store->CreateKey("", key);
                break;
            default: {
                RegistryValue value;
                value.name = in.Text();
                const int type = in.Byte() % 3;
                if (type == 0) {
                    const std::string text = in.Text();
                    value.type = RegType::String;
                    value.data.assign(text.begin(), text.end());
                    value.data.push_back(0);
                } else if (type == 1) {
                    value.type = RegType::Dword;
                    for (int i = 0; i < 4; ++i) value.data.push_back(in.Byte());
                } else {
                    const std::string raw = in.Text();
                    value.type = RegType::Binary;
                    value.data.assign(raw.begin(), raw.end());
                }
                // Names the store refuses are no add-in at all.
                if (!key.empty()) store->SetValues({{key, value}});
                break;
            }
        }
    }

    std::vector<CAddin> first;
    {
        CAddinManager manager;
        manager.LoadAll();
        first = manager.Addins();
    }
    const std::string written = AddinFuzzWrite(first);
    std::vector<CAddin> second;
    {
        CAddinManager manager;
        manager.LoadAll();
        second = manager.Addins();
    }
    if (second.size() != first.size()) fuzz::Fault("written add-ins load as another number");
    // Add-ins of one display name keep no particular order.
    const auto byKey = [](const CAddin& a, const CAddin& b) { return a.m_strKeyName < b.m_strKeyName; };
    std::sort(first.begin(), first.end(), byKey);
    std::sort(second.begin(), second.end(), byKey);
    for (std::size_t i = 0; i < first.size(); ++i)
        if (!AddinFuzzSame(first[i], second[i])) fuzz::Fault("a written add-in loads as another");
    if (AddinFuzzWrite(second) != written) fuzz::Fault("add-ins read back are written otherwise");
    return 0;
}
