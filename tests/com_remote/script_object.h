#pragma once
// A late-bound test object whose members are lambdas: each test gives the
// members it needs by name. DISPIDs are the members' positions from 1.
// Counts its live instances so that tests see objects being released.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/type_info.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace remotetest {

// Member arguments in call order (the reverse of rgvarg).
using ScriptArgs = std::vector<VARIANT*>;
using ScriptMember = std::function<HRESULT(const ScriptArgs& args, VARIANT* result)>;

inline std::atomic<int> g_liveScriptObjects{0};

class ScriptObjectImpl : public IDispatch, public ISupportErrorInfo {
  public:
    ScriptObjectImpl() { ++g_liveScriptObjects; }
    virtual ~ScriptObjectImpl() { --g_liveScriptObjects; }

    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        if (iid == IID_IUnknown || iid == IID_IDispatch) return static_cast<IDispatch*>(this);
        if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
        return nullptr;
    }
    void Add(std::string name, ScriptMember member) {
        m_members.emplace_back(std::move(name), std::move(member));
    }
    // The thread the last member ran on.
    std::thread::id lastThread;
    // How many name lookups reached the object.
    std::atomic<int> namesAsked{0};

    // The type information the object answers, none when null.
    ComPtr<ITypeInfo> typeInfo;

    HRESULT GetTypeInfoCount(unsigned int* count) override {
        *count = typeInfo ? 1 : 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo** out) override {
        if (!typeInfo) return E_NOTIMPL;
        return typeInfo.CopyTo(out);
    }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR* names, unsigned int count, LCID,
                          DISPID* ids) override {
        ++namesAsked;
        HRESULT hr = S_OK;
        for (unsigned int i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            const std::string name = Utf8FromBstr(reinterpret_cast<BSTR>(names[i]));
            for (std::size_t m = 0; m < m_members.size(); ++m)
                if (i == 0 && m_members[m].first == name) ids[i] = static_cast<DISPID>(m + 1);
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excep, unsigned int*) override {
        if (id < 1 || static_cast<std::size_t>(id) > m_members.size()) return DISP_E_MEMBERNOTFOUND;
        lastThread = std::this_thread::get_id();
        ScriptArgs args;
        for (unsigned int i = params ? params->cArgs : 0; i-- > 0;)
            args.push_back(&params->rgvarg[i]);
        const HRESULT hr = m_members[static_cast<std::size_t>(id - 1)].second(args, result);
        if (FAILED(hr) && excep != nullptr) {
            ErrorDetails details;
            if (TakeErrorDetails(&details)) {
                *excep = EXCEPINFO{};
                excep->scode = hr;
                excep->bstrSource = BstrFromUtf8(details.source);
                excep->bstrDescription = BstrFromUtf8(details.description);
                excep->dwHelpContext = details.helpContext;
                return DISP_E_EXCEPTION;
            }
        }
        return hr;
    }
    HRESULT InterfaceSupportsErrorInfo(const IID&) override { return S_OK; }

  private:
    std::vector<std::pair<std::string, ScriptMember>> m_members;
};

using ScriptObject = ComObject<ScriptObjectImpl>;

// Calls member `name` of `object` late-bound with `args` in call order.
inline HRESULT CallByName(IDispatch* object, const char* name, std::vector<VARIANT> args,
                          VARIANT* result = nullptr, EXCEPINFO* excep = nullptr,
                          std::uint16_t flags = DISPATCH_METHOD) {
    BStr text(name);
    LPOLESTR names[1] = {text.Get()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<unsigned int>(reversed.size()), 0};
    EXCEPINFO local{};
    const HRESULT called = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                                          excep ? excep : &local, nullptr);
    if (excep == nullptr) {
        SysFreeString(local.bstrSource);
        SysFreeString(local.bstrDescription);
        SysFreeString(local.bstrHelpFile);
    }
    // Write back what references received (the copies above share the
    // caller's referenced storage, so nothing else is needed).
    return called;
}

}  // namespace remotetest
