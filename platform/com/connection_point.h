#pragma once
// Connection points: how an automation object raises events at the sinks
// its clients connect.
//
// A source object offers IConnectionPointContainer; FindConnectionPoint
// answers the connection point of one event interface (a dispatch-only
// interface: its events are DISPIDs). A client connects a sink with Advise
// (the sink must answer QueryInterface for the event interface's IID or for
// IDispatch) and gets a cookie for Unadvise.
//
// ConnectionPoint::Fire raises one event synchronously: it calls Invoke
// (DISPATCH_METHOD) of every sink connected when the call began and still
// connected, in the order they connected, and returns when all have
// returned. Arguments are given in their declared order; an argument passed
// by reference is a VT_BYREF VARIANT pointing at the caller's own value, so
// what a sink writes there is what the caller finds afterwards. A sink's
// failure does not stop the others and is not the source's failure.
//
// A sink may be any IDispatch (another process's proxy, a script object)
// or a C++ object made with MakeEventSink.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

using DWORD_COOKIE = std::uint32_t;

inline constexpr HRESULT CONNECT_E_NOCONNECTION =
    hresult_detail::HResultOf(0x80040200u);  // an unknown cookie
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT =
    hresult_detail::HResultOf(0x80040202u);  // the sink offers neither interface

struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
    static constexpr IID kIid{
        0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
    virtual HRESULT GetConnectionInterface(IID* piid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD_COOKIE* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD_COOKIE dwCookie) = 0;

  protected:
    ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID kIid{
        0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
    // CONNECT_E_NOCONNECTION for an interface the object raises no events of.
    virtual HRESULT FindConnectionPoint(const IID& riid, IConnectionPoint** ppCP) = 0;

  protected:
    ~IConnectionPointContainer() = default;
};

// The connection point of one event interface, owned by its source object
// (`container`, whose lifetime it shares: it forwards its references there).
class ConnectionPoint : public IConnectionPoint {
  public:
    ConnectionPoint(IUnknown& owner, IConnectionPointContainer& container, const IID& events)
        : m_owner(owner), m_container(container), m_events(events) {}

    HRESULT QueryInterface(const IID& riid, void** ppv) override;
    unsigned long AddRef() override { return m_owner.AddRef(); }
    unsigned long Release() override { return m_owner.Release(); }
    HRESULT GetConnectionInterface(IID* piid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD_COOKIE* pdwCookie) override;
    HRESULT Unadvise(DWORD_COOKIE dwCookie) override;

    // Raises event `id` with `args` in declared order (see above).
    void Fire(DISPID id, const std::vector<Variant>& args = {});
    std::size_t SinkCount() const { return m_sinks.size(); }
    const IID& EventInterface() const { return m_events; }

  private:
    struct Sink {
        DWORD_COOKIE cookie;
        ComPtr<IDispatch> dispatch;
    };
    IUnknown& m_owner;
    IConnectionPointContainer& m_container;
    IID m_events;
    std::vector<Sink> m_sinks;
    DWORD_COOKIE m_next = 0;
};

// A by-reference argument for Fire: the sinks write through it.
VARIANT ByRefArgument(VARIANT_BOOL* value);
VARIANT ByRefArgument(std::int32_t* value);
VARIANT ByRefArgument(double* value);
VARIANT ByRefArgument(BSTR* value);

// A C++ sink of an event interface: `handler` receives each event's DISPID
// and its arguments in declared order (by-reference ones as VT_BYREF
// VARIANTs it may write through).
using EventHandler = std::function<void(DISPID id, std::vector<VARIANT*>& args)>;
ComPtr<IDispatch> MakeEventSink(const IID& events, EventHandler handler);
