// The registry hive file: the input is a whole hive file as another process
// (or a damaged disk) left it. What the store lists must be what it answers
// when asked by name; a write must keep a damaged file aside (never
// overwrite it unseen) and leave a hive that reads back with the new value
// and, when the old file parsed, with everything it held.

#include <strings.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/registry/registry.h"

namespace {

struct Listed {
    std::string key;
    RegistryValue value;
};

// Walks the keys breadth first (at most `limit` keys): every listed subkey
// must be found, every listed value answered with the same type and data.
std::vector<Listed> Walk(RegistryStore& store, std::vector<std::string>* keys, std::size_t limit) {
    std::vector<Listed> values;
    keys->assign(1, "");
    for (std::size_t k = 0; k < keys->size() && k < limit; ++k) {
        const std::string key = (*keys)[k];
        std::vector<std::string> names;
        if (store.SubkeyNames(key, &names) != RegStatus::Ok)
            fuzz::Fault("a listed key cannot be enumerated: " + key);
        for (const std::string& name : names) {
            if (store.FindKey(key, name) != RegStatus::Ok)
                fuzz::Fault("a listed subkey is not found: " + key + "\\" + name);
            keys->push_back(key.empty() ? name : key + "\\" + name);
        }
        std::vector<RegistryValue> list;
        if (store.Values(key, &list) != RegStatus::Ok)
            fuzz::Fault("a listed key's values cannot be enumerated: " + key);
        for (const RegistryValue& value : list) {
            RegistryValue again;
            if (store.GetValue(key, value.name, &again) != RegStatus::Ok ||
                again.type != value.type || again.data != value.data)
                fuzz::Fault("a listed value does not read back: " + key + " " + value.name);
            values.push_back({key, value});
        }
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    SetRegistryDamageReporter([](const std::string&) {});
    const std::filesystem::path folder = fuzz::WorkFolder() / "hive";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "fuzz.hive").string();
    fuzz::WriteFile(path, fuzz::Bytes(data, size));

    std::vector<Listed> before;
    std::vector<std::string> keys;
    bool damaged = false;
    {
        RegistryStore store(path);
        before = Walk(store, &keys, 256);
        damaged = !store.DamageReport().empty();
        if (damaged && (!before.empty() || keys.size() > 1))
            fuzz::Fault("a damaged hive lists keys or values");
        RegistryValue value;
        value.name = "Written";
        value.type = RegType::Dword;
        value.data = {1, 2, 3, 4};
        if (store.CreateKey("", "Fuzz") != RegStatus::Ok ||
            store.SetValue("Fuzz", value) != RegStatus::Ok)
            fuzz::Fault("a value cannot be written over the hive");
    }
    if (damaged && !std::filesystem::exists(path + ".bad"))
        fuzz::Fault("a damaged hive was overwritten without a copy kept");
    RegistryStore again(path);
    RegistryValue read;
    if (again.GetValue("Fuzz", "Written", &read) != RegStatus::Ok ||
        read.data != std::vector<std::uint8_t>{1, 2, 3, 4})
        fuzz::Fault("the value written does not read back");
    if (!again.DamageReport().empty()) fuzz::Fault("the hive written reads as damaged");
    if (!damaged && keys.size() < 256) {
        for (const Listed& listed : before) {
            // The one value the write replaced.
            if (strcasecmp(listed.key.c_str(), "Fuzz") == 0 &&
                strcasecmp(listed.value.name.c_str(), "Written") == 0)
                continue;
            RegistryValue value;
            if (again.GetValue(listed.key, listed.value.name, &value) != RegStatus::Ok ||
                value.type != listed.value.type || value.data != listed.value.data)
                fuzz::Fault("a value of the hive was lost by a write: " + listed.key);
        }
    }
    return 0;
}
