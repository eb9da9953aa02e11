/*
 * Registering appends an entry and hands back its cookie, revoking finds an entry by cookie and
 * removes it, and lookup scans by class id from the oldest entry. All three share the one list
 * behind Table() and hold its mutex while they touch it. That mutex is not recursive, so an
 * object's AddRef, which runs under it, must not call back into these functions.
 */
#include "platform/com/running_object.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Registration {
    std::uint32_t cookie;
    CLSID clsid;
    IUnknown* object;
    bool strong;
};

struct RunningTable {
    std::mutex lock;
    std::vector<Registration> entries;  // in order of registration
    std::uint32_t nextCookie = 1;
};

RunningTable& Table() {
    static RunningTable table;
    return table;
}

}  // namespace

HRESULT RegisterActiveObject(IUnknown* object, const CLSID& clsid, std::uint32_t flags,
                             std::uint32_t* cookie) {
    if (cookie == nullptr) return E_POINTER;
    *cookie = 0;
    if (object == nullptr || (flags != ACTIVEOBJECT_STRONG && flags != ACTIVEOBJECT_WEAK))
        return E_INVALIDARG;
    RunningTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // Checked before the new entry is appended, since that entry would match itself and make a
    // first registration report a duplicate.
    const bool already = std::any_of(table.entries.begin(), table.entries.end(),
                                     [&](const Registration& r) { return r.clsid == clsid; });
    const bool strong = flags == ACTIVEOBJECT_STRONG;
    if (strong) object->AddRef();
    // Cookies are never 0 and never reused while the process runs.
    if (table.nextCookie == 0) table.nextCookie = 1;
    *cookie = table.nextCookie++;
    table.entries.push_back({*cookie, clsid, object, strong});
    return already ? MK_S_MONIKERALREADYREGISTERED : S_OK;
}

HRESULT RevokeActiveObject(std::uint32_t cookie, void*) {
    IUnknown* release = nullptr;
    {
        RunningTable& table = Table();
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = std::find_if(table.entries.begin(), table.entries.end(),
                               [&](const Registration& r) { return r.cookie == cookie; });
        if (cookie == 0 || it == table.entries.end()) return E_INVALIDARG;
        if (it->strong) release = it->object;
        // Erasing keeps the order of the rest: with cookies 1 and 2 on one class, revoking 1
        // leaves 2 as the entry lookup finds.
        table.entries.erase(it);
    }
    // Outside the lock: the last release may run a destructor that revokes
    // or registers again.
    if (release != nullptr) release->Release();
    return S_OK;
}

HRESULT GetActiveObject(const CLSID& clsid, void*, IUnknown** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    RunningTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    for (const Registration& r : table.entries) {
        if (r.clsid != clsid) continue;
        // Taken under the lock, so a concurrent revoke cannot release a strong entry's reference
        // between the match and this call.
        r.object->AddRef();
        *object = r.object;
        return S_OK;
    }
    return MK_E_UNAVAILABLE;
}
