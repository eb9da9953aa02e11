/*
 * Connects clients' sinks to a source object and raises its events at them. Advise stores a sink's
 * IDispatch under a new cookie, Unadvise removes it by that cookie, and Fire walks a copy of the
 * list and calls Invoke on the sinks still connected. The ByRefArgument overloads build arguments
 * a sink can answer through. MakeEventSink wraps a C++ handler as a sink that puts the arguments
 * back in declared order.
 */
#include "platform/com/connection_point.h"

#include <algorithm>

HRESULT ConnectionPoint::QueryInterface(const IID& riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IConnectionPoint::kIid) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* piid) {
    if (piid == nullptr) return E_POINTER;
    *piid = m_events;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (ppCPC == nullptr) return E_POINTER;
    *ppCPC = &m_container;
    // The pointer handed out carries a reference that the caller must release.
    m_container.AddRef();
    return S_OK;
}

// A failed call leaves cookie 0. The counter is raised before use, so the first sink gets 1 and
// the second 2, and Unadvise does not give a number back.
HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD_COOKIE* pdwCookie) {
    if (pdwCookie == nullptr) return E_POINTER;
    *pdwCookie = 0;
    if (pUnkSink == nullptr) return E_POINTER;
    void* raw = nullptr;
    // The event interface itself is a dispatch interface; a sink that only
    // says IDispatch serves as well.
    if (FAILED(pUnkSink->QueryInterface(m_events, &raw)) &&
        FAILED(pUnkSink->QueryInterface(IID_IDispatch, &raw)))
        return CONNECT_E_CANNOTCONNECT;
    // QueryInterface already added the reference held in raw, so Adopt takes it over; the plain
    // ComPtr constructor would add a second one that nothing releases.
    m_sinks.push_back({++m_next, ComPtr<IDispatch>::Adopt(static_cast<IDispatch*>(raw))});
    *pdwCookie = m_next;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD_COOKIE dwCookie) {
    auto it = std::find_if(m_sinks.begin(), m_sinks.end(),
                           [dwCookie](const Sink& s) { return s.cookie == dwCookie; });
    if (it == m_sinks.end()) return CONNECT_E_NOCONNECTION;
    m_sinks.erase(it);
    return S_OK;
}

void ConnectionPoint::Fire(DISPID id, const std::vector<Variant>& given) {
    // Invoke takes its arguments last first. The values stay `given`'s: the
    // sinks see shallow copies they must not free.
    std::vector<VARIANT> args(given.rbegin(), given.rend());
    // The copy holds a reference to each sink, so a handler may call Advise or Unadvise during the
    // event without upsetting the loop or destroying the sink being called.
    const std::vector<Sink> now = m_sinks;
    for (const Sink& sink : now) {
        // With cookies 1, 2 and 3, if sink 1 disconnects sink 2 while handling the event, only 1
        // and 3 are called.
        const bool still = std::any_of(m_sinks.begin(), m_sinks.end(),
                                       [&](const Sink& s) { return s.cookie == sink.cookie; });
        if (!still) continue;
        // Each sink gets the argument array afresh: a callee may not leave
        // its changes in the array itself, only behind the references.
        std::vector<VARIANT> call = args;
        DISPPARAMS params{call.empty() ? nullptr : call.data(), nullptr,
                          static_cast<unsigned>(call.size()), 0};
        Variant result;
        EXCEPINFO info{};
        unsigned argErr = 0;
        const HRESULT hr =
            sink.dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                  &result, &info, &argErr);
        // The strings of a filled EXCEPINFO belong to the caller, so they are freed here.
        if (hr == DISP_E_EXCEPTION) {
            SysFreeString(info.bstrSource);
            SysFreeString(info.bstrDescription);
            SysFreeString(info.bstrHelpFile);
        }
    }
}

// The VARIANT only points at the caller's variable, which must outlive the Fire call.
VARIANT ByRefArgument(VARIANT_BOOL* value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL | VT_BYREF;
    v.pboolVal = value;
    return v;
}

VARIANT ByRefArgument(std::int32_t* value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4 | VT_BYREF;
    v.plVal = value;
    return v;
}

VARIANT ByRefArgument(double* value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8 | VT_BYREF;
    v.pdblVal = value;
    return v;
}

VARIANT ByRefArgument(BSTR* value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR | VT_BYREF;
    v.pbstrVal = value;
    return v;
}

namespace {

// The adapter behind MakeEventSink; ComObject adds its reference count and QueryInterface. It
// offers no names or type information, because events arrive by DISPID.
class CppEventSink : public IDispatch {
  public:
    CppEventSink(const IID& events, EventHandler handler)
        : m_events(events), m_handler(std::move(handler)) {}

    void* GetInterface(const IID& iid) {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_events)
            return static_cast<IDispatch*>(this);
        return nullptr;
    }
    HRESULT GetTypeInfoCount(unsigned int* pctinfo) override {
        if (pctinfo == nullptr) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo != nullptr) *ppTInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, unsigned int, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t, DISPPARAMS* params, VARIANT*,
                   EXCEPINFO*, unsigned int*) override {
        std::vector<VARIANT*> args;
        // The last slot holds the first argument: of three, slots 2, 1, 0 become args 0, 1, 2. The
        // loop reads i - 1 because an unsigned i cannot count below 0.
        if (params != nullptr)
            for (unsigned i = params->cArgs; i > 0; --i) args.push_back(&params->rgvarg[i - 1]);
        if (m_handler) m_handler(id, args);
        return S_OK;
    }

  private:
    IID m_events;
    EventHandler m_handler;
};

}  // namespace

// Create's temporary owns one reference and the returned pointer adds its own, so the count is 1
// once the temporary is gone.
ComPtr<IDispatch> MakeEventSink(const IID& events, EventHandler handler) {
    return ComPtr<IDispatch>(ComObject<CppEventSink>::Create(events, std::move(handler)).Get());
}
