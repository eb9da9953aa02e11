/*
 * Turns each registry call into one or more operations on a RegistryStore. A call first runs
 * Resolve, which maps its HKEY to a store, a path and rights; most calls then test those rights
 * with Has, work on the store and translate its status through ToError. The handle table is the
 * state that calls share here, and its mutex is held just for lookups, inserts and removals, not
 * during store work. Handles enter the table through NewHandle and leave it through RegCloseKey.
 */
#include "platform/registry/win_registry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/registry/registry.h"

// An open key: the store it lives in, its path there and the rights it was
// opened with. Owned by the handle table below; HKEY values point at these.
struct HKEY__ {
    std::shared_ptr<RegistryStore> store;
    std::string path;
    REGSAM access = 0;
};

namespace {

// Maps each open handle to the object it points at. The key is the object's own address, so a
// lookup compares pointer values and an unknown or closed handle is rejected without being
// dereferenced.
struct HandleTable {
    std::mutex mutex;
    std::unordered_map<HKEY, std::unique_ptr<HKEY__>> open;
};

HandleTable& Handles() {
    // Built on first use; C++ makes this initialization thread-safe, so the first calls may come
    // from several threads.
    static HandleTable table;
    return table;
}

// A copy of what a handle names, taken under the table's lock so that a
// concurrent RegCloseKey cannot pull it away during a call.
struct KeyRef {
    std::shared_ptr<RegistryStore> store;
    std::string path;
    REGSAM access = 0;
};

// Recognizes the predefined keys by numeric value alone, since they point at no object. `*hive` is
// left unset when the result is false, so callers must test the result first.
bool PredefinedHive(HKEY key, RegistryHive* hive) {
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    switch (value) {
        case 0x80000000u:
            *hive = RegistryHive::ClassesRoot;
            return true;
        case 0x80000001u:
            *hive = RegistryHive::CurrentUser;
            return true;
        case 0x80000002u:
            *hive = RegistryHive::LocalMachine;
            return true;
        default:
            return false;
    }
}

// Fills `ref` for a predefined or an open key. Predefined keys are tested first because they never
// enter the table; they get an empty path, meaning the hive's root, and every right. On false,
// `ref` keeps its defaults.
bool Resolve(HKEY key, KeyRef* ref) {
    RegistryHive hive;
    if (PredefinedHive(key, &hive)) {
        ref->store = RegistryStoreFor(hive);
        ref->path.clear();
        ref->access = KEY_ALL_ACCESS;
        return true;
    }
    HandleTable& table = Handles();
    // Held until all three fields are copied; a close in between would otherwise destroy the
    // object being read.
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.open.find(key);
    if (it == table.open.end()) return false;
    ref->store = it->second->store;
    ref->path = it->second->path;
    ref->access = it->second->access;
    return true;
}

HKEY NewHandle(std::shared_ptr<RegistryStore> store, std::string path, REGSAM access) {
    auto handle = std::make_unique<HKEY__>();
    handle->store = std::move(store);
    handle->path = std::move(path);
    handle->access = access;
    // Taken before the move below, which leaves `handle` null. The object itself does not move, so
    // this address stays valid as both table key and caller's handle.
    HKEY raw = handle.get();
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.open.emplace(raw, std::move(handle));
    return raw;
}

// Builds the path a new handle stores, dropping one trailing backslash: base "A" with sub "B\"
// gives "A\B". An empty sub gives the base itself, and an empty base (a hive's root) gives the sub
// without a leading backslash.
std::string JoinPath(const std::string& base, std::string sub) {
    if (!sub.empty() && sub.back() == '\\') sub.pop_back();
    if (sub.empty()) return base;
    if (base.empty()) return sub;
    return base + '\\' + sub;
}

// Several statuses share a code: HasSubkeys and AccessDenied both become 5, InvalidName and
// InvalidData both 87, so callers cannot tell those pairs apart.
LONG ToError(RegStatus status) {
    switch (status) {
        case RegStatus::Ok:
            return ERROR_SUCCESS;
        case RegStatus::NotFound:
            return ERROR_FILE_NOT_FOUND;
        case RegStatus::KeyDeleted:
            return ERROR_KEY_DELETED;
        case RegStatus::HasSubkeys:
            return ERROR_ACCESS_DENIED;
        case RegStatus::InvalidName:
            return ERROR_INVALID_PARAMETER;
        case RegStatus::InvalidData:
            return ERROR_INVALID_PARAMETER;
        case RegStatus::AccessDenied:
            return ERROR_ACCESS_DENIED;
        case RegStatus::IoError:
            return ERROR_WRITE_FAULT;
    }
    // Reached only for a value outside the cases above.
    return ERROR_WRITE_FAULT;
}

// Every requested bit must be present, not just one. A KEY_READ handle (0x20019) fails for
// KEY_SET_VALUE (0x0002), since the masks share no bit.
bool Has(const KeyRef& ref, REGSAM rights) { return (ref.access & rights) == rights; }

// Copies `text` and its NUL into a caller's buffer of *size bytes; *size
// becomes the length without NUL. False (nothing written) when it does not fit.
bool GiveName(const std::string& text, char* buffer, DWORD* size) {
    // Equality fails too, because the NUL needs a byte: a 3-byte name needs *size of at least 4. A
    // size of 0 therefore never fits.
    if (text.size() >= *size) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    *size = static_cast<DWORD>(text.size());
    return true;
}

// Reports an empty class. Without a size pointer the buffer's capacity is unknown, so nothing is
// written.
void GiveEmptyClass(char* keyClass, DWORD* classSize) {
    if (!classSize) return;
    if (keyClass && *classSize > 0) keyClass[0] = '\0';
    *classSize = 0;
}

DWORD SizeOf(const std::vector<std::uint8_t>& data) {
    // Values are set through DWORD sizes, so their data always fit one.
    return static_cast<DWORD>(data.size());
}

}  // namespace

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD /*reserved*/, const char* /*keyClass*/,
                    DWORD /*options*/, REGSAM samDesired, const void* /*securityAttributes*/,
                    HKEY* result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyRef ref;
    if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
    if (!subKey) return ERROR_INVALID_PARAMETER;
    // Looking first lets an existing key be opened without KEY_CREATE_SUB_KEY; that right is
    // required of the parent handle only when the key is missing.
    const RegStatus found = ref.store->FindKey(ref.path, subKey);
    bool created = false;
    if (found == RegStatus::NotFound) {
        if (!Has(ref, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        const RegStatus status = ref.store->CreateKey(ref.path, subKey, &created);
        if (status != RegStatus::Ok) return ToError(status);
    } else if (found != RegStatus::Ok) {
        return ToError(found);
    }
    *result = NewHandle(ref.store, JoinPath(ref.path, subKey), samDesired);
    // Follows what CreateKey reported rather than the earlier lookup, which may be outdated by
    // then. `created` stays false when the key was found at once.
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegCreateKey(HKEY key, const char* subKey, HKEY* result) {
    return RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                          result, nullptr);
}

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD /*options*/, REGSAM samDesired,
                  HKEY* result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyRef ref;
    if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
    // A null name becomes "", for which JoinPath returns the parent's own path.
    const std::string sub = subKey ? subKey : "";
    const RegStatus status = ref.store->FindKey(ref.path, sub);
    if (status != RegStatus::Ok) return ToError(status);
    *result = NewHandle(ref.store, JoinPath(ref.path, sub), samDesired);
    return ERROR_SUCCESS;
}

LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result) {
    return RegOpenKeyEx(key, subKey, 0, KEY_ALL_ACCESS, result);
}

// Closing removes the handle from the table, so a second close answers ERROR_INVALID_HANDLE. Calls
// that have already resolved it carry on with their own KeyRef.
LONG RegCloseKey(HKEY key) {
    RegistryHive hive;
    if (PredefinedHive(key, &hive)) return ERROR_SUCCESS;
    // Must stay declared before the lock: locals are destroyed in reverse order.
    std::unique_ptr<HKEY__> closing;  // destroyed after the lock is released
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.open.find(key);
    if (it == table.open.end()) return ERROR_INVALID_HANDLE;
    // Moved out before the erase, which would otherwise destroy the object while the mutex is
    // held.
    closing = std::move(it->second);
    table.open.erase(it);
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD /*reserved*/, DWORD type, const BYTE* data,
                   DWORD size) {
    KeyRef ref;
    if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
    if (!Has(ref, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!data && size > 0) return ERROR_INVALID_PARAMETER;
    RegistryValue value;
    value.name = name ? name : "";
    value.type = type;
    // Skipped for size 0, where `data` may be null; the value then keeps its empty data.
    if (size > 0) value.data.assign(data, data + size);
    return ToError(ref.store->SetValue(ref.path, value));
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                     DWORD* size) {
    KeyRef ref;
    if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
    if (!Has(ref, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    RegistryValue value;
    const RegStatus status = ref.store->GetValue(ref.path, name ? name : "", &value);
    if (status != RegStatus::Ok) return ToError(status);
    // Written before the size check, so the caller learns the type even when the answer is
    // ERROR_MORE_DATA.
    if (type) *type = value.type;
    if (!size) return ERROR_SUCCESS;
    const DWORD needed = SizeOf(value.data);
    // With 6 bytes stored and a 4-byte buffer, nothing is copied and *size becomes 6; the caller
    // can retry with that size.
    if (data) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (needed > 0) std::memcpy(data, value.data.data(), needed);
    }
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* /*reserved*/,
                  char* keyClass, DWORD* classSize, void* /*lastWriteTime*/) {
    KeyRef ref;
    if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
    if (!Has(ref, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> names;
    // The list is fetched anew on each call, so `index` counts within the key's present subkeys.
    // Adding or deleting subkeys during an enumeration can make an index name a different one.
    const RegStatus status = ref.store->SubkeyNames(ref.path, &names);
    if (status != RegStatus::Ok) return ToError(status);
    if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
    if (!GiveName(names[index], name, nameSize)) return ERROR_MORE_DATA;
    GiveEmptyClass(keyClass, classSize);
    return ERROR_SUCCESS;
}

LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD nameSize) {
    // `nameSize` is this function's own copy, so the length written back is lost to the caller,
    // who finds the name's end by its NUL.
    return RegEnumKeyEx(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* /*reserved*/,
                  DWORD* type, BYTE* data, DWORD* dataSize) {
    KeyRef ref;
    if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
    if (!Has(ref, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (!name || !nameSize || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
    std::vector<RegistryValue> values;
    const RegStatus status = ref.store->Values(ref.path, &values);
    if (status != RegStatus::Ok) return ToError(status);
    if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
    const RegistryValue& value = values[index];
    // Tested here as well as in GiveName, because the data's fit must also be known before the
    // name is written. `*dataSize` is not updated on this path.
    if (value.name.size() >= *nameSize) return ERROR_MORE_DATA;
    const DWORD needed = SizeOf(value.data);
    if (data && *dataSize < needed) {
        if (type) *type = value.type;
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    // The result can be ignored: the check above has already established that the name fits.
    GiveName(value.name, name, nameSize);
    if (type) *type = value.type;
    if (data && needed > 0) std::memcpy(data, value.data.data(), needed);
    if (dataSize) *dataSize = needed;
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classSize, DWORD* /*reserved*/,
                     DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                     DWORD* maxValueNameLength, DWORD* maxValueLength,
                     DWORD* securityDescriptorSize, void* /*lastWriteTime*/) {
    KeyRef ref;
    if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
    if (!Has(ref, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    std::vector<std::string> names;
    std::vector<RegistryValue> list;
    RegStatus status = ref.store->SubkeyNames(ref.path, &names);
    // Values are read only if the subkeys could be. Outputs are written after both reads succeed,
    // so a failure leaves them untouched.
    if (status == RegStatus::Ok) status = ref.store->Values(ref.path, &list);
    if (status != RegStatus::Ok) return ToError(status);
    // These stay 0 for a key without subkeys or values. Name lengths leave out the NUL: names of 2
    // and 5 bytes give 5, so a buffer for RegEnumKeyEx needs 6.
    DWORD longestKey = 0, longestName = 0, largestData = 0;
    for (const std::string& n : names) longestKey = std::max(longestKey, DWORD(n.size()));
    for (const RegistryValue& v : list) {
        longestName = std::max(longestName, DWORD(v.name.size()));
        largestData = std::max(largestData, SizeOf(v.data));
    }
    GiveEmptyClass(keyClass, classSize);
    if (subKeys) *subKeys = static_cast<DWORD>(names.size());
    if (maxSubKeyLength) *maxSubKeyLength = longestKey;
    if (maxClassLength) *maxClassLength = 0;
    if (values) *values = static_cast<DWORD>(list.size());
    if (maxValueNameLength) *maxValueNameLength = longestName;
    if (maxValueLength) *maxValueLength = largestData;
    if (securityDescriptorSize) *securityDescriptorSize = 0;
    return ERROR_SUCCESS;
}

LONG RegDeleteKey(HKEY key, const char* subKey) {
    KeyRef ref;
    if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
    // An empty name would mean `key` itself, which this function does not delete.
    if (!subKey || !*subKey) return ERROR_INVALID_PARAMETER;
    return ToError(ref.store->DeleteKey(ref.path, subKey));
}

LONG RegDeleteValue(HKEY key, const char* name) {
    KeyRef ref;
    if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
    if (!Has(ref, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return ToError(ref.store->DeleteValue(ref.path, name ? name : ""));
}

LONG RegDeleteTree(HKEY key, const char* subKey) {
    KeyRef ref;
    if (!Resolve(key, &ref)) return ERROR_INVALID_HANDLE;
    // Null and "" both select the contents of `key`, passed to the store as "". The required mask
    // is then 0x000B instead of 0x0009.
    const bool ownContents = !subKey || !*subKey;
    REGSAM needed = KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
    if (ownContents) needed |= KEY_SET_VALUE;
    if (!Has(ref, needed)) return ERROR_ACCESS_DENIED;
    return ToError(ref.store->DeleteTree(ref.path, ownContents ? "" : subKey));
}
