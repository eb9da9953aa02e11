#include "platform/com/remote/connection.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/com/remote/variant_codec.h"
#include "platform/com/remote/wire.h"
#include "platform/com/running_object.h"
#include "platform/com/type_info.h"
#include "platform/com/typed_proxy.h"
#include "platform/com/variant.h"

namespace Remote {

namespace {

// The interface a proxy answers so that the connection recognises its own
// proxies when they are handed back (never offered to the peer).
constexpr IID kIidRemoteProxy{
    0x6C1B0E52, 0x2F7A, 0x4C41, {0x9A, 0x3D, 0x5E, 0x81, 0x70, 0x2C, 0x44, 0x19}};

// The chain of calls the current thread is serving or waiting in; 0 when it
// is in none (its next call starts a chain of its own).
thread_local std::uint64_t t_remoteChain = 0;
// Nonzero while the thread serves a request: proxies released meanwhile are
// given back in one message when it ends.
thread_local int t_remoteReleaseBatch = 0;
// How deep the thread is in members that peers called (ServingPeerCall).
thread_local int g_peerCallDepth = 0;
std::function<void(bool)>& PeerCallObserver() {
    static std::function<void(bool)> observer;
    return observer;
}
struct PeerCallScope {
    PeerCallScope() {
        if (g_peerCallDepth++ == 0 && PeerCallObserver()) PeerCallObserver()(true);
    }
    ~PeerCallScope() {
        if (--g_peerCallDepth == 0 && PeerCallObserver()) PeerCallObserver()(false);
    }
    PeerCallScope(const PeerCallScope&) = delete;
    PeerCallScope& operator=(const PeerCallScope&) = delete;
};
// Set while the serving loop reads a socket: what the reading hands to the
// queue is kept here and run (or queued) once the socket is given back.
thread_local std::vector<std::function<void()>>* t_remoteLoopTasks = nullptr;

std::uint64_t NewRemoteChain() {
    static const std::uint64_t seed = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
               static_cast<std::uint64_t>(getpid());
    }();
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t chain = seed ^ (++counter * 0x9E3779B97F4A7C15ull);
    return chain == 0 ? 1 : chain;
}

constexpr std::uint32_t kRemoteMaxEnumFetch = 4096;

// A request's writer: room for the header first, which Call fills in, so
// that the arguments are never copied into a second buffer.
WireWriter RemoteRequestWriter() {
    WireWriter writer;
    writer.Data().resize(kMessageHeaderBytes);
    return writer;
}

// The error section of a reply.
struct RemoteError {
    bool present = false;
    ErrorDetails details;
    SCODE scode = 0;
    std::uint16_t code = 0;
};

void WriteRemoteError(WireWriter& writer, const RemoteError& error) {
    writer.U8(error.present ? 1 : 0);
    if (!error.present) return;
    writer.Guid(error.details.guid);
    writer.Text(error.details.source);
    writer.Text(error.details.description);
    writer.Text(error.details.helpFile);
    writer.U32(error.details.helpContext);
    writer.I32(error.scode);
    writer.U16(error.code);
}

bool ReadRemoteError(WireReader& reader, RemoteError* error) {
    std::uint8_t present;
    if (!reader.U8(&present)) return false;
    if (present > 1) return reader.Fail("an error section flag of " + std::to_string(present));
    error->present = present == 1;
    if (!error->present) return true;
    return reader.Guid(&error->details.guid) && reader.Text(&error->details.source) &&
           reader.Text(&error->details.description) && reader.Text(&error->details.helpFile) &&
           reader.U32(&error->details.helpContext) && reader.I32(&error->scode) &&
           reader.U16(&error->code);
}

// How an argument was passed: by value, by a typed reference, or by a
// reference to a VARIANT.
enum class RemoteArgForm : std::uint8_t { kValue = 0, kTypedRef = 1, kVariantRef = 2 };

// Releases what an [in, out] reference held before a new value is stored.
void RemoteClearReferenced(VARIANT& reference) {
    const VARTYPE type = reference.vt & static_cast<VARTYPE>(~VT_BYREF);
    if (type == VT_VARIANT) {
        VariantClear(reference.pvarVal);
        return;
    }
    VARIANT held;
    VariantInit(&held);
    held.vt = type;
    std::memcpy(&held.llVal, reference.byref,
                (type & VT_ARRAY)                             ? sizeof(SAFEARRAY*)
                : type == VT_BSTR                             ? sizeof(BSTR)
                : (type == VT_DISPATCH || type == VT_UNKNOWN) ? sizeof(IUnknown*)
                                                              : VariantScalarSize(type));
    VariantClear(&held);
}

// The type information `object` answers, as the peer finds it in its own
// registry; the failure when the object answers none.
HRESULT RemoteTypeKeyOf(IDispatch* object, RemoteTypeKey* key) {
    ComPtr<ITypeInfo> info;
    ComPtr<ITypeLib> library;
    unsigned int index = 0;
    TYPEATTR* type = nullptr;
    TLIBATTR* attributes = nullptr;
    HRESULT hr;
    try {
        hr = object->GetTypeInfo(0, 0, info.Receive());
        if (SUCCEEDED(hr) && !info) hr = E_NOTIMPL;
        if (SUCCEEDED(hr)) hr = info->GetContainingTypeLib(library.Receive(), &index);
        if (SUCCEEDED(hr)) hr = info->GetTypeAttr(&type);
        if (SUCCEEDED(hr)) hr = library->GetLibAttr(&attributes);
    } catch (const std::exception&) {
        hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) {
        key->iid = type->guid;
        key->libid = attributes->guid;
        key->major = attributes->wMajorVerNum;
        key->minor = attributes->wMinorVerNum;
    }
    if (type != nullptr) info->ReleaseTypeAttr(type);
    if (attributes != nullptr) library->ReleaseTLibAttr(attributes);
    return hr;
}

std::string RemoteTypeBytes(const RemoteTypeKey& key) {
    std::string bytes(2 * sizeof(GUID) + 4, '\0');
    std::memcpy(bytes.data(), &key.iid, sizeof(GUID));
    std::memcpy(bytes.data() + sizeof(GUID), &key.libid, sizeof(GUID));
    std::memcpy(bytes.data() + 2 * sizeof(GUID), &key.major, 2);
    std::memcpy(bytes.data() + 2 * sizeof(GUID) + 2, &key.minor, 2);
    return bytes;
}

}  // namespace

class RemoteProxy;

struct Connection::State final : std::enable_shared_from_this<Connection::State>,
                                 ObjectMarshaler,
                                 ObjectUnmarshaler {
    struct Export {
        ComPtr<IUnknown> identity;
        ComPtr<IDispatch> dispatch;
        std::uint64_t peerRefs = 0;
        bool typed = false;
        RemoteTypeKey type;
    };
    struct Waiter {
        std::uint32_t callId = 0;
        std::uint64_t chain = 0;
        bool done = false;
        std::vector<std::uint8_t> reply;
        std::deque<std::vector<std::uint8_t>> inbox;
        std::condition_variable wake;
    };

    int fd = -1;
    ConnectionOptions options;
    std::shared_ptr<CallQueue> queue;
    pid_t peerPid = 0;
    // Who reads the socket when no call of this process waits on it: the
    // serving loop (`watch`), or the connection's own thread, which waits
    // on `epollFd` where the socket is registered one-shot, so that a
    // caller reading its own reply takes the socket away from that thread
    // without waking it.
    std::unique_ptr<SocketWatch> watch;
    int epollFd = -1;

    mutable std::mutex mutex;
    std::condition_variable finishedCv;
    bool open = true;
    bool finishing = false;  // Finish has run (once)
    bool finished = false;
    std::string reason;
    std::uint32_t nextCallId = 1;
    std::uint64_t nextHandle = 1;
    std::unordered_map<std::uint64_t, Export> exports;
    std::map<IUnknown*, std::uint64_t> exportByIdentity;
    std::unordered_map<std::uint64_t, RemoteProxy*> proxies;
    std::unordered_map<std::uint32_t, Waiter*> waiters;
    std::unordered_map<std::uint64_t, std::vector<Waiter*>> chainWaiters;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> pendingReleases;
    // When the own thread sends the releases still waiting for a call
    // (max(): none wait for it), and the clock that wakes that thread then
    // (a timer in `epollFd`'s set, set to the deadline by the release that
    // starts the wait). The thread sleeps through releases that a call
    // takes in time: it wakes at the timer, not at every release, and a
    // timer that fires with nothing due is read and let be.
    std::chrono::steady_clock::time_point releaseDeadline =
        std::chrono::steady_clock::time_point::max();
    int releaseTimerFd = -1;
    // One thread at a time reads the socket: the holder of this token (a
    // waiting caller, the own thread or the serving loop). The socket is
    // watched (`armed`) while nobody holds it.
    bool reading = false;
    bool armed = false;
    // The end of the socket has been read (Finish has run or runs).
    bool readEnded = false;
    // When the message begun in `inbound` must be complete (max(): none
    // begun).
    std::chrono::steady_clock::time_point partialDeadline =
        std::chrono::steady_clock::time_point::max();
    // Bytes read and not yet routed: the holder of the token only.
    std::vector<std::uint8_t> inbound;
    std::size_t inboundSize = 0;
    std::mutex sendMutex;
    // Member ids the peer answered for a name on an object of a described
    // type (its type information's bytes, locale, name): another object of
    // that type takes the same id without asking. Failures are not kept.
    std::mutex typeNamesMutex;
    std::map<std::tuple<std::string, LCID, std::u16string>, DISPID> typeNames;

    ~State() {
        if (epollFd >= 0) ::close(epollFd);
        if (releaseTimerFd >= 0) ::close(releaseTimerFd);
        if (watch)
            watch.reset();  // closes the socket once the loop no longer watches it
        else if (fd >= 0)
            ::close(fd);
    }

    HRESULT MarshalObject(IUnknown* object, ObjectRef* ref) override;
    bool UnmarshalObject(const ObjectRef& ref, IUnknown** object, std::string* why) override;

    // Sends a request and waits for its reply (serving the requests of its
    // own chain meanwhile). The reply's payload (after its header) is left
    // in *reply; RPC_E_DISCONNECTED when the connection ends first.
    HRESULT Call(MessageKind kind, WireWriter& request, std::vector<std::uint8_t>* reply);
    bool Send(const std::vector<std::uint8_t>& body);
    void Fail(const std::string& why);
    void ReaderLoop();
    void LoopReadable();
    // Under the lock: whether this thread may take the reading token, and
    // taking and giving it back (the watch follows it).
    bool MayRead() const { return !watch || watch->OnLoopThread(); }
    void TakeReading();
    void GiveBackReading();
    // With the token: waits up to `waitMs` (-1: no limit) for bytes, reads
    // what has come and routes every whole message. False when the
    // connection has ended.
    bool ReadAndRoute(int waitMs);
    void EndRead(const std::string& why);
    void Route(std::vector<std::uint8_t> body);
    // Hands a task to the queue (to the serving loop's list while it reads).
    void ToQueue(std::function<void()> task) {
        if (t_remoteLoopTasks != nullptr)
            t_remoteLoopTasks->push_back(std::move(task));
        else
            queue->Push(std::move(task));
    }
    void Serve(const std::vector<std::uint8_t>& body);
    void ServeRelease(WireReader& reader);
    void Finish();
    void QueueRelease(std::uint64_t handle, std::uint64_t refs);
    void FlushReleases();
    // The waiting releases as messages (taken from the list).
    std::vector<std::vector<std::uint8_t>> TakeReleaseMessages();
    // Sends the waiting releases and then `body` (if any) in one write.
    // With `takeSocket`: called under the send lock before the write; when
    // it answers true (it took the reading token), `giveBack` runs before
    // a write that the socket cannot take at once waits for room.
    bool SendAfterReleases(const std::vector<std::uint8_t>* body,
                           const std::function<bool()>& takeSocket = {},
                           const std::function<void()>& giveBack = {});
    // The export `handle`, or null (the connection is then failed).
    bool FindExport(std::uint64_t handle, Export* out);
    bool IsOpen() const {
        std::lock_guard lock(mutex);
        return open;
    }
};

// ---- The proxy ----

class RemoteProxy final : public IDispatch, public IEnumVARIANT, public ISupportErrorInfo {
  public:
    RemoteProxy(std::shared_ptr<Connection::State> state, const ObjectRef& ref)
        : m_state(std::move(state)),
          m_handle(ref.handle),
          m_dispatch(ref.dispatch),
          m_typeBytes(ref.typed ? RemoteTypeBytes(ref.type) : std::string()),
          m_type(ref.type) {}

    IUnknown* Identity() { return static_cast<IDispatch*>(this); }
    std::uint64_t Handle() const { return m_handle; }
    bool OffersDispatch() const { return m_dispatch; }
    Connection::State* StateOf() const { return m_state.get(); }
    // Under the state's lock: one more reference received for this handle.
    void AddPeerRef() {
        ++m_peerRefs;
        m_refs.fetch_add(1, std::memory_order_relaxed);
    }

    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown) {
            *ppv = Identity();
        } else if (riid == kIidRemoteProxy) {
            *ppv = this;
            AddRef();
            return S_OK;
        } else if (riid == IID_IDispatch && m_dispatch) {
            *ppv = static_cast<IDispatch*>(this);
        } else if (riid == IID_ISupportErrorInfo) {
            *ppv = static_cast<ISupportErrorInfo*>(this);
        } else if (riid == IID_IEnumVARIANT) {
            if (m_enumerates < 0) m_enumerates = SUCCEEDED(RemoteQuery(riid)) ? 1 : 0;
            if (m_enumerates == 0) return E_NOINTERFACE;
            *ppv = static_cast<IEnumVARIANT*>(this);
        } else if (TypedProxyFactory factory = GetTypedProxyFactory(); factory && m_dispatch) {
            // A typed interface of the object model: a typed proxy calls the
            // object through this one, by member name. An object that does
            // not claim the interface (one a script wrote) is taken by its
            // names all the same: that is how scripts hand the program
            // their points and settings.
            const HRESULT hr = RemoteQuery(riid);
            if (hr == RPC_E_DISCONNECTED) return hr;
            return factory(static_cast<IDispatch*>(this), riid, ppv);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    unsigned long AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    unsigned long Release() override;

    // The object's type information from the library registered here under
    // the id and version the object's own process names (asked once).
    HRESULT GetTypeInfoCount(unsigned int* pctinfo) override {
        if (pctinfo == nullptr) return E_POINTER;
        ComPtr<ITypeInfo> info;
        *pctinfo = SUCCEEDED(GetTypeInfo(0, 0, info.Receive())) ? 1 : 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int index, LCID, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(const IID& riid, LPOLESTR* rgszNames, unsigned int cNames, LCID lcid,
                          DISPID* rgDispId) override;
    HRESULT Invoke(DISPID dispIdMember, const IID& riid, LCID lcid, std::uint16_t wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                   unsigned int* puArgErr) override;

    HRESULT Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) override;
    HRESULT Skip(std::uint32_t celt) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** ppEnum) override;

    HRESULT InterfaceSupportsErrorInfo(const IID&) override { return S_OK; }

  private:
    ~RemoteProxy() = default;
    HRESULT RemoteQuery(const IID& iid);
    void BeginPayload(WireWriter& writer) const { writer.U64(m_handle); }

    std::shared_ptr<Connection::State> m_state;
    const std::uint64_t m_handle;
    const bool m_dispatch;
    // The type information the peer said describes the object (empty when
    // it answers none): names are looked up once per type, and the type
    // information is read here without asking.
    const std::string m_typeBytes;
    const RemoteTypeKey m_type;
    std::uint64_t m_peerRefs = 0;  // guarded by the state's mutex
    std::atomic<unsigned long> m_refs{0};
    int m_enumerates = -1;
    // Member ids asked by one name before: an object's ids stay what it
    // answered while it lives, so a script calling a member again (a
    // point after point) does not cross to the other process for the name
    // every time. Failures are not kept.
    std::mutex m_namesMutex;
    std::map<std::pair<LCID, std::u16string>, DISPID> m_names;  // guarded by m_namesMutex
    std::mutex m_typeMutex;
    bool m_typeAsked = false;  // guarded by m_typeMutex, as the two below
    HRESULT m_typeResult = E_NOTIMPL;
    ComPtr<ITypeInfo> m_typeInfo;
};

HRESULT RemoteProxy::GetTypeInfo(unsigned int index, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo == nullptr) return E_POINTER;
    *ppTInfo = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    if (!m_dispatch) return E_NOTIMPL;
    std::lock_guard lock(m_typeMutex);
    if (!m_typeAsked && !m_typeBytes.empty()) {
        ComPtr<ITypeLib> library;
        HRESULT hr = LoadRegTypeLib(m_type.libid, m_type.major, m_type.minor, library.Receive());
        if (SUCCEEDED(hr)) hr = library->GetTypeInfoOfGuid(m_type.iid, m_typeInfo.Receive());
        m_typeAsked = true;
        m_typeResult = hr;
    }
    if (!m_typeAsked) {
        WireWriter payload = RemoteRequestWriter();
        BeginPayload(payload);
        std::vector<std::uint8_t> reply;
        HRESULT hr = m_state->Call(MessageKind::kTypeInfo, payload, &reply);
        if (FAILED(hr) && reply.empty()) return hr;  // asked again when the link is back
        WireReader reader(reply.data(), reply.size());
        IID iid;
        GUID libid;
        std::uint16_t major = 0, minor = 0;
        if (!reader.I32(&hr)) return RPC_E_DISCONNECTED;
        if (SUCCEEDED(hr)) {
            if (!reader.Guid(&iid) || !reader.Guid(&libid) || !reader.U16(&major) ||
                !reader.U16(&minor))
                return E_UNEXPECTED;
            ComPtr<ITypeLib> library;
            hr = LoadRegTypeLib(libid, major, minor, library.Receive());
            if (SUCCEEDED(hr)) hr = library->GetTypeInfoOfGuid(iid, m_typeInfo.Receive());
        }
        m_typeAsked = true;
        m_typeResult = hr;
    }
    if (FAILED(m_typeResult)) return m_typeResult;
    *ppTInfo = m_typeInfo.Get();
    (*ppTInfo)->AddRef();
    return S_OK;
}

unsigned long RemoteProxy::Release() {
    std::unique_lock lock(m_state->mutex);
    const unsigned long left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left != 0) return left;
    auto it = m_state->proxies.find(m_handle);
    if (it != m_state->proxies.end() && it->second == this) m_state->proxies.erase(it);
    const std::uint64_t refs = m_peerRefs;
    const bool open = m_state->open;
    lock.unlock();
    if (open && refs != 0) m_state->QueueRelease(m_handle, refs);
    delete this;
    return 0;
}

HRESULT RemoteProxy::RemoteQuery(const IID& iid) {
    WireWriter payload = RemoteRequestWriter();
    BeginPayload(payload);
    payload.Guid(iid);
    std::vector<std::uint8_t> reply;
    HRESULT hr = m_state->Call(MessageKind::kQueryInterface, payload, &reply);
    if (FAILED(hr)) return hr;
    WireReader reader(reply.data(), reply.size());
    if (!reader.I32(&hr)) return RPC_E_DISCONNECTED;
    if (FAILED(hr)) return hr;
    ObjectRef ref;
    if (!ReadObjectRef(reader, &ref)) return E_UNEXPECTED;
    IUnknown* found = nullptr;
    std::string why;
    if (ref.tag != ObjectTag::kNull && m_state->UnmarshalObject(ref, &found, &why))
        found->Release();
    return S_OK;
}

HRESULT RemoteProxy::GetIDsOfNames(const IID&, LPOLESTR* rgszNames, unsigned int cNames, LCID lcid,
                                   DISPID* rgDispId) {
    if (rgszNames == nullptr || rgDispId == nullptr) return E_POINTER;
    if (cNames == 0 || cNames > kMaxNames) return E_INVALIDARG;
    std::pair<LCID, std::u16string> key;
    if (cNames == 1) {
        key = {lcid, rgszNames[0] != nullptr ? std::u16string(rgszNames[0]) : std::u16string()};
        {
            std::lock_guard lock(m_namesMutex);
            if (auto it = m_names.find(key); it != m_names.end()) {
                rgDispId[0] = it->second;
                return S_OK;
            }
        }
        if (!m_typeBytes.empty()) {
            DISPID known = DISPID_UNKNOWN;
            {
                std::lock_guard lock(m_state->typeNamesMutex);
                auto it = m_state->typeNames.find({m_typeBytes, key.first, key.second});
                if (it != m_state->typeNames.end()) known = it->second;
            }
            if (known != DISPID_UNKNOWN) {
                std::lock_guard lock(m_namesMutex);
                m_names.emplace(key, known);
                rgDispId[0] = known;
                return S_OK;
            }
        }
    }
    WireWriter payload = RemoteRequestWriter();
    BeginPayload(payload);
    payload.U32(lcid);
    payload.U32(cNames);
    for (unsigned int i = 0; i < cNames; ++i) {
        BStr name(rgszNames[i] ? std::u16string_view(rgszNames[i]) : std::u16string_view());
        payload.String(name.Get());
    }
    std::vector<std::uint8_t> reply;
    HRESULT hr = m_state->Call(MessageKind::kGetIDsOfNames, payload, &reply);
    if (FAILED(hr) && reply.empty()) return hr;
    WireReader reader(reply.data(), reply.size());
    std::uint32_t count = 0;
    if (!reader.I32(&hr) || !reader.U32(&count) || count != cNames) return E_UNEXPECTED;
    for (unsigned int i = 0; i < cNames; ++i) {
        if (!reader.I32(&rgDispId[i])) return E_UNEXPECTED;
    }
    if (cNames == 1 && hr == S_OK && rgDispId[0] != DISPID_UNKNOWN) {
        if (!m_typeBytes.empty()) {
            std::lock_guard lock(m_state->typeNamesMutex);
            m_state->typeNames.emplace(std::make_tuple(m_typeBytes, key.first, key.second),
                                       rgDispId[0]);
        }
        std::lock_guard lock(m_namesMutex);
        m_names.emplace(std::move(key), rgDispId[0]);
    }
    return hr;
}

HRESULT RemoteProxy::Invoke(DISPID dispIdMember, const IID& riid, LCID lcid, std::uint16_t wFlags,
                            DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                            unsigned int* puArgErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    DISPPARAMS& params = pDispParams ? *pDispParams : none;
    if ((params.cArgs != 0 && params.rgvarg == nullptr) || params.cNamedArgs > params.cArgs ||
        (params.cNamedArgs != 0 && params.rgdispidNamedArgs == nullptr) ||
        params.cArgs > kMaxCallArgs)
        return E_INVALIDARG;
    WireWriter payload = RemoteRequestWriter();
    BeginPayload(payload);
    payload.I32(dispIdMember);
    payload.U32(lcid);
    payload.U16(wFlags);
    payload.U32(params.cArgs);
    for (unsigned int i = 0; i < params.cArgs; ++i) {
        const VARIANT& arg = params.rgvarg[i];
        RemoteArgForm form = RemoteArgForm::kValue;
        if (arg.vt & VT_BYREF)
            form = (arg.vt & VT_TYPEMASK) == VT_VARIANT && !(arg.vt & VT_ARRAY)
                       ? RemoteArgForm::kVariantRef
                       : RemoteArgForm::kTypedRef;
        payload.U8(static_cast<std::uint8_t>(form));
        const HRESULT hr = WriteVariant(payload, arg, m_state.get());
        if (FAILED(hr)) {
            if (puArgErr) *puArgErr = i;
            return hr == DISP_E_BADVARTYPE ? DISP_E_BADVARTYPE : hr;
        }
    }
    payload.U32(params.cNamedArgs);
    for (unsigned int i = 0; i < params.cNamedArgs; ++i) payload.I32(params.rgdispidNamedArgs[i]);
    payload.U8(pVarResult != nullptr ? 1 : 0);

    std::vector<std::uint8_t> reply;
    HRESULT hr = m_state->Call(MessageKind::kInvoke, payload, &reply);
    if (FAILED(hr) && reply.empty()) return hr;
    WireReader reader(reply.data(), reply.size());
    std::uint8_t hasResult = 0;
    if (!reader.I32(&hr) || !reader.U8(&hasResult)) return RPC_E_DISCONNECTED;
    Variant result;
    if (hasResult == 1) {
        VARIANT read;
        if (!ReadVariant(reader, &read, m_state.get())) {
            m_state->Fail("a reply: " + reader.Error());
            return RPC_E_DISCONNECTED;
        }
        result.Attach(&read);
    }
    std::uint32_t outCount = 0;
    if (!reader.U32(&outCount) || outCount > params.cArgs) {
        m_state->Fail("a reply's [out] count");
        return RPC_E_DISCONNECTED;
    }
    for (std::uint32_t k = 0; k < outCount; ++k) {
        std::uint32_t slot = 0;
        VARIANT value;
        if (!reader.U32(&slot) || slot >= params.cArgs || !(params.rgvarg[slot].vt & VT_BYREF) ||
            !ReadVariant(reader, &value, m_state.get())) {
            m_state->Fail("a reply's [out] value: " + reader.Error());
            return RPC_E_DISCONNECTED;
        }
        VARIANT& target = params.rgvarg[slot];
        const VARTYPE referenced = target.vt & static_cast<VARTYPE>(~VT_BYREF);
        if (referenced == VT_VARIANT) {
            VariantClear(target.pvarVal);
            *target.pvarVal = value;
        } else if (value.vt == referenced) {
            RemoteClearReferenced(target);
            std::memcpy(target.byref, &value.llVal,
                        (referenced & VT_ARRAY) || referenced == VT_BSTR ||
                                referenced == VT_DISPATCH || referenced == VT_UNKNOWN
                            ? sizeof(void*)
                            : VariantScalarSize(referenced));
        } else {
            VariantClear(&value);  // a typed slot keeps its type
        }
    }
    std::uint32_t argErr = 0;
    RemoteError error;
    if (!reader.U32(&argErr) || !ReadRemoteError(reader, &error)) {
        m_state->Fail("a reply: " + reader.Error());
        return RPC_E_DISCONNECTED;
    }
    if (puArgErr && (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND ||
                     hr == DISP_E_OVERFLOW || hr == DISP_E_BADVARTYPE))
        *puArgErr = argErr;
    if (error.present) {
        if (hr == DISP_E_EXCEPTION && pExcepInfo) {
            *pExcepInfo = EXCEPINFO{};
            pExcepInfo->wCode = error.code;
            pExcepInfo->scode = error.scode;
            pExcepInfo->bstrSource = BstrFromUtf8(error.details.source);
            pExcepInfo->bstrDescription = BstrFromUtf8(error.details.description);
            pExcepInfo->bstrHelpFile =
                error.details.helpFile.empty() ? nullptr : BstrFromUtf8(error.details.helpFile);
            pExcepInfo->dwHelpContext = error.details.helpContext;
        }
        SetErrorDetails(error.details, hr);
    }
    if (pVarResult && SUCCEEDED(hr)) {
        VariantClear(pVarResult);
        result.Detach(pVarResult);
    }
    return hr;
}

HRESULT RemoteProxy::Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) {
    if (rgVar == nullptr) return E_POINTER;
    if (pCeltFetched) *pCeltFetched = 0;
    std::uint32_t fetched = 0;
    while (fetched < celt) {
        const std::uint32_t ask = std::min(celt - fetched, kRemoteMaxEnumFetch);
        WireWriter payload = RemoteRequestWriter();
        BeginPayload(payload);
        payload.U32(ask);
        std::vector<std::uint8_t> reply;
        HRESULT hr = m_state->Call(MessageKind::kEnumNext, payload, &reply);
        if (FAILED(hr) && reply.empty()) return hr;
        WireReader reader(reply.data(), reply.size());
        std::uint32_t got = 0;
        if (!reader.I32(&hr) || !reader.U32(&got) || got > ask) return RPC_E_DISCONNECTED;
        if (FAILED(hr)) {
            for (std::uint32_t i = 0; i < fetched; ++i) VariantClear(&rgVar[i]);
            return hr;
        }
        for (std::uint32_t i = 0; i < got; ++i) {
            if (!ReadVariant(reader, &rgVar[fetched], m_state.get())) {
                for (std::uint32_t j = 0; j < fetched; ++j) VariantClear(&rgVar[j]);
                m_state->Fail("an enumerator's reply: " + reader.Error());
                return RPC_E_DISCONNECTED;
            }
            ++fetched;
        }
        if (got < ask) break;
    }
    if (pCeltFetched) *pCeltFetched = fetched;
    return fetched == celt ? S_OK : S_FALSE;
}

HRESULT RemoteProxy::Skip(std::uint32_t celt) {
    WireWriter payload = RemoteRequestWriter();
    BeginPayload(payload);
    payload.U32(celt);
    std::vector<std::uint8_t> reply;
    HRESULT hr = m_state->Call(MessageKind::kEnumSkip, payload, &reply);
    if (FAILED(hr) && reply.empty()) return hr;
    WireReader reader(reply.data(), reply.size());
    return reader.I32(&hr) ? hr : RPC_E_DISCONNECTED;
}

HRESULT RemoteProxy::Reset() {
    WireWriter payload = RemoteRequestWriter();
    BeginPayload(payload);
    std::vector<std::uint8_t> reply;
    HRESULT hr = m_state->Call(MessageKind::kEnumReset, payload, &reply);
    if (FAILED(hr) && reply.empty()) return hr;
    WireReader reader(reply.data(), reply.size());
    return reader.I32(&hr) ? hr : RPC_E_DISCONNECTED;
}

HRESULT RemoteProxy::Clone(IEnumVARIANT** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = nullptr;
    WireWriter payload = RemoteRequestWriter();
    BeginPayload(payload);
    std::vector<std::uint8_t> reply;
    HRESULT hr = m_state->Call(MessageKind::kEnumClone, payload, &reply);
    if (FAILED(hr) && reply.empty()) return hr;
    WireReader reader(reply.data(), reply.size());
    ObjectRef ref;
    if (!reader.I32(&hr) || !ReadObjectRef(reader, &ref)) return RPC_E_DISCONNECTED;
    if (FAILED(hr)) return hr;
    IUnknown* clone = nullptr;
    std::string why;
    if (ref.tag == ObjectTag::kNull || !m_state->UnmarshalObject(ref, &clone, &why))
        return E_UNEXPECTED;
    hr = clone->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(ppEnum));
    clone->Release();
    return hr;
}

// ---- Marshaling ----

HRESULT Connection::State::MarshalObject(IUnknown* object, ObjectRef* ref) {
    void* raw = nullptr;
    if (SUCCEEDED(object->QueryInterface(kIidRemoteProxy, &raw))) {
        auto* proxy = static_cast<RemoteProxy*>(raw);
        const bool ours = proxy->StateOf() == this;
        const std::uint64_t handle = proxy->Handle();
        const bool dispatch = proxy->OffersDispatch();
        proxy->Release();
        if (ours) {
            *ref = ObjectRef{};
            ref->tag = ObjectTag::kReceiverObject;
            ref->handle = handle;
            ref->dispatch = dispatch;
            return S_OK;
        }
        // A proxy of another connection is exported like any object: calls
        // through it are passed on.
    }
    ComPtr<IUnknown> identity;
    if (FAILED(
            object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Receive()))) ||
        !identity)
        return E_NOINTERFACE;
    // An object sent before is known by its identity.
    const auto sentBefore = [&]() -> bool {
        auto found = exportByIdentity.find(identity.Get());
        if (found == exportByIdentity.end()) return false;
        Export& entry = exports[found->second];
        ++entry.peerRefs;
        *ref = {ObjectTag::kSenderObject, found->second, entry.dispatch != nullptr, entry.typed,
                entry.type};
        return true;
    };
    {
        std::lock_guard lock(mutex);
        if (!open) return RPC_E_DISCONNECTED;
        if (sentBefore()) return S_OK;
    }
    // A new export: its type is asked without the lock, since the object
    // may be a proxy of another connection that asks its own peer.
    Export entry;
    entry.identity = identity;
    identity->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(entry.dispatch.Receive()));
    if (entry.dispatch) entry.typed = SUCCEEDED(RemoteTypeKeyOf(entry.dispatch.Get(), &entry.type));
    std::lock_guard lock(mutex);
    if (!open) return RPC_E_DISCONNECTED;
    // Sent by another thread meanwhile.
    if (sentBefore()) return S_OK;
    entry.peerRefs = 1;
    const std::uint64_t handle = nextHandle++;
    *ref = {ObjectTag::kSenderObject, handle, entry.dispatch != nullptr, entry.typed, entry.type};
    exportByIdentity.emplace(identity.Get(), handle);
    exports.emplace(handle, std::move(entry));
    return S_OK;
}

bool Connection::State::UnmarshalObject(const ObjectRef& ref, IUnknown** object, std::string* why) {
    std::lock_guard lock(mutex);
    if (ref.tag == ObjectTag::kReceiverObject) {
        auto it = exports.find(ref.handle);
        if (it == exports.end()) {
            *why = "a reference to unknown handle " + std::to_string(ref.handle);
            return false;
        }
        if (ref.dispatch && !it->second.dispatch) {
            *why = "an IDispatch reference to an object without IDispatch";
            return false;
        }
        IUnknown* original = ref.dispatch ? static_cast<IUnknown*>(it->second.dispatch.Get())
                                          : it->second.identity.Get();
        original->AddRef();
        *object = original;
        return true;
    }
    auto it = proxies.find(ref.handle);
    RemoteProxy* proxy;
    if (it != proxies.end()) {
        proxy = it->second;
    } else {
        proxy = new RemoteProxy(shared_from_this(), ref);
        proxies.emplace(ref.handle, proxy);
    }
    proxy->AddPeerRef();
    *object = ref.dispatch && proxy->OffersDispatch()
                  ? static_cast<IUnknown*>(static_cast<IDispatch*>(proxy))
                  : proxy->Identity();
    return true;
}

bool Connection::State::FindExport(std::uint64_t handle, Export* out) {
    std::lock_guard lock(mutex);
    auto it = exports.find(handle);
    if (it == exports.end()) return false;
    *out = it->second;
    return true;
}

// ---- Sending and receiving ----

bool Connection::State::Send(const std::vector<std::uint8_t>& body) {
    std::lock_guard lock(sendMutex);
    if (!IsOpen()) return false;
    if (!SendFrame(fd, body)) {
        Fail("the peer stopped reading");
        return false;
    }
    return true;
}

void Connection::State::Fail(const std::string& why) {
    {
        std::lock_guard lock(mutex);
        if (reason.empty() && open) reason = why;
    }
    ::shutdown(fd, SHUT_RDWR);
}

HRESULT Connection::State::Call(MessageKind kind, WireWriter& request,
                                std::vector<std::uint8_t>* reply) {
    reply->clear();
    if (request.Size() > kMaxMessageBytes) return E_INVALIDARG;
    Waiter waiter;
    const std::uint64_t outerChain = t_remoteChain;
    waiter.chain = outerChain != 0 ? outerChain : NewRemoteChain();
    {
        std::lock_guard lock(mutex);
        if (!open) return RPC_E_DISCONNECTED;
        waiter.callId = nextCallId++;
        if (nextCallId == 0) nextCallId = 1;
        waiters.emplace(waiter.callId, &waiter);
        chainWaiters[waiter.chain].push_back(&waiter);
    }
    WireWriter header;
    header.Header({kind, waiter.callId, waiter.chain});
    std::copy(header.Data().begin(), header.Data().end(), request.Data().begin());
    // The caller takes the socket before its request leaves when it may
    // read: a peer that answers at once (as one on the same processor
    // does, before this thread runs again) then finds no other thread
    // watching the socket to wake. It gives the socket back before a write
    // waits for room, so that what the peer sends meanwhile is read.
    bool holding = false;
    const auto take = [&] {
        std::lock_guard lock(mutex);
        if (!reading && !readEnded && MayRead()) {
            TakeReading();
            holding = true;
        }
        return holding;
    };
    const auto giveBack = [&] {
        std::lock_guard lock(mutex);
        GiveBackReading();
        holding = false;
    };
    // What this thread let go of reaches the peer ahead of the request.
    SendAfterReleases(&request.Data(), take, giveBack);

    t_remoteChain = waiter.chain;
    std::unique_lock lock(mutex);
    while (!waiter.done && open) {
        if (!waiter.inbox.empty()) {
            std::vector<std::uint8_t> request = std::move(waiter.inbox.front());
            waiter.inbox.pop_front();
            lock.unlock();
            Serve(request);
            lock.lock();
            continue;
        }
        if (holding || (!reading && !readEnded && MayRead())) {
            // The caller reads its own reply: the bytes wake this thread
            // and no other. It keeps the socket until its reply or a
            // request of its chain has come, and routes what else comes
            // meanwhile (other threads' replies, other chains' requests).
            if (!holding) TakeReading();
            holding = false;
            lock.unlock();
            bool going = true;
            for (;;) {
                going = ReadAndRoute(-1);
                std::lock_guard check(mutex);
                if (!going || waiter.done || !waiter.inbox.empty() || !open) break;
            }
            lock.lock();
            GiveBackReading();
            continue;
        }
        waiter.wake.wait(lock);
    }
    if (holding) GiveBackReading();  // the connection ended before the read
    waiters.erase(waiter.callId);
    auto& stack = chainWaiters[waiter.chain];
    std::erase(stack, &waiter);
    if (stack.empty()) chainWaiters.erase(waiter.chain);
    const bool done = waiter.done;
    lock.unlock();
    t_remoteChain = outerChain;
    if (!done) return RPC_E_DISCONNECTED;
    *reply = std::move(waiter.reply);
    return S_OK;
}

void Connection::State::TakeReading() {
    reading = true;
    if (armed && epollFd >= 0) {
        epoll_event event{};
        event.data.fd = fd;
        ::epoll_ctl(epollFd, EPOLL_CTL_MOD, fd, &event);
    }
    armed = false;
}

void Connection::State::GiveBackReading() {
    reading = false;
    // A thread that waits for its reply may read now.
    for (auto& [id, waiter] : waiters) waiter->wake.notify_all();
    if (readEnded) return;
    if (epollFd >= 0 && !armed) {
        // One-shot: the own thread wakes once and must give the socket
        // back (or a caller take it) before it wakes again.
        epoll_event event{};
        event.events = EPOLLIN | EPOLLONESHOT;
        event.data.fd = fd;
        ::epoll_ctl(epollFd, EPOLL_CTL_MOD, fd, &event);
    }
    armed = true;
    if (watch && partialDeadline != std::chrono::steady_clock::time_point::max()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              partialDeadline - std::chrono::steady_clock::now())
                              .count();
        watch->WakeAfter(static_cast<int>(std::clamp<long long>(left + 1, 0, INT_MAX)));
    }
}

void Connection::State::EndRead(const std::string& why) {
    if (!why.empty()) Fail(why);
    {
        std::lock_guard lock(mutex);
        if (readEnded) return;
        readEnded = true;
    }
    // The socket is shut, so the own thread (waiting on it or about to)
    // wakes and ends.
    ::shutdown(fd, SHUT_RDWR);
    if (epollFd >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(epollFd, EPOLL_CTL_MOD, fd, &event);
    }
    if (watch && watch->OnLoopThread()) watch->Stop();
    Finish();
}

bool Connection::State::ReadAndRoute(int waitMs) {
    using Clock = std::chrono::steady_clock;
    const auto lateWhy = [&] {
        return "a message not complete within " + std::to_string(options.messageMs) + " ms";
    };
    Clock::time_point deadline;
    {
        std::lock_guard lock(mutex);
        if (readEnded) return false;
        deadline = partialDeadline;
    }
    // A message begun must end within its limit, however steadily it
    // trickles; between messages the socket may rest as long as it likes.
    int timeout = waitMs;
    if (deadline != Clock::time_point::max()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0) {
            EndRead(lateWhy());
            return false;
        }
        timeout = static_cast<int>(std::min<long long>(
            waitMs < 0 ? left + 1 : std::min<long long>(waitMs, left + 1), INT_MAX));
    }
    // The wait is a poll, never a read that blocks: a socket's waiters are
    // woken when the peer takes bytes this side wrote (room to write), and
    // only a poll for input sleeps through that. A caller blocked in its
    // read would be woken for nothing each time the peer took its request,
    // and the peer would pay for the wake-up.
    if (timeout != 0) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, timeout);
        if (ready < 0 && errno != EINTR) {
            EndRead({});
            return false;
        }
        if (ready <= 0) return true;  // asked again; the limit is looked at then
    }
    // What the socket holds, in as few reads as it takes: a whole message
    // at most once over, and never more than a few megabytes ahead of the
    // routing.
    constexpr std::size_t kChunk = 64 * 1024;
    constexpr std::size_t kAhead = 4u << 20;
    std::size_t readNow = 0;
    for (;;) {
        std::size_t want = kChunk;
        if (inboundSize >= 4) {
            const std::uint32_t length = static_cast<std::uint32_t>(inbound[0]) |
                                         (static_cast<std::uint32_t>(inbound[1]) << 8) |
                                         (static_cast<std::uint32_t>(inbound[2]) << 16) |
                                         (static_cast<std::uint32_t>(inbound[3]) << 24);
            if (length > kMaxMessageBytes || length < kMessageHeaderBytes) {
                EndRead("a message of " + std::to_string(length) + " bytes");
                return false;
            }
            const std::size_t whole = 4 + std::size_t{length};
            if (whole > inboundSize) want = std::max(want, whole - inboundSize);
        }
        if (inbound.size() < inboundSize + want) inbound.resize(inboundSize + want);
        const ssize_t n = ::recv(fd, inbound.data() + inboundSize, want, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            EndRead(inboundSize != 0 ? "a message cut short" : std::string());
            return false;
        }
        inboundSize += static_cast<std::size_t>(n);
        readNow += static_cast<std::size_t>(n);
        // Less than asked: the socket is empty for now.
        if (static_cast<std::size_t>(n) < want || readNow >= kAhead) break;
    }
    // Every whole message, in order.
    std::size_t at = 0;
    bool going = true;
    while (going && inboundSize - at >= 4) {
        const std::uint8_t* head = inbound.data() + at;
        const std::uint32_t length = static_cast<std::uint32_t>(head[0]) |
                                     (static_cast<std::uint32_t>(head[1]) << 8) |
                                     (static_cast<std::uint32_t>(head[2]) << 16) |
                                     (static_cast<std::uint32_t>(head[3]) << 24);
        if (length > kMaxMessageBytes || length < kMessageHeaderBytes) {
            EndRead("a message of " + std::to_string(length) + " bytes");
            return false;
        }
        if (inboundSize - at < 4 + std::size_t{length}) break;
        std::vector<std::uint8_t> body(head + 4, head + 4 + length);
        at += 4 + std::size_t{length};
        // The next message's limit runs from its first byte, read now.
        Route(std::move(body));
        going = IsOpen();
    }
    if (at != 0) {
        std::memmove(inbound.data(), inbound.data() + at, inboundSize - at);
        inboundSize -= at;
    }
    if (inbound.size() > kAhead && inboundSize < kChunk) {
        // A large message has gone: its room goes with it.
        std::vector<std::uint8_t> kept(kChunk);
        std::memcpy(kept.data(), inbound.data(), inboundSize);
        inbound.swap(kept);
    }
    {
        std::lock_guard lock(mutex);
        if (inboundSize == 0)
            partialDeadline = Clock::time_point::max();
        else if (at != 0 || partialDeadline == Clock::time_point::max())
            partialDeadline = options.messageMs > 0
                                  ? Clock::now() + std::chrono::milliseconds(options.messageMs)
                                  : Clock::time_point::max();
    }
    if (!going) {
        EndRead({});
        return false;
    }
    return true;
}

void Connection::State::ReaderLoop() {
    using Clock = std::chrono::steady_clock;
    const auto msUntil = [](Clock::time_point when) {
        return static_cast<int>(std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count() + 1,
            0, INT_MAX));
    };
    for (;;) {
        int timeout = -1;
        bool releasesDue = false;
        {
            std::lock_guard lock(mutex);
            if (readEnded) break;
            if (partialDeadline != Clock::time_point::max()) timeout = msUntil(partialDeadline);
            if (releaseDeadline != Clock::time_point::max()) {
                releasesDue = Clock::now() >= releaseDeadline;
                const int left = msUntil(releaseDeadline);
                timeout = timeout < 0 ? left : std::min(timeout, left);
            }
        }
        if (releasesDue) {
            // No call took them in time.
            FlushReleases();
            continue;
        }
        epoll_event events[2]{};
        const int ready = ::epoll_wait(epollFd, events, 2, timeout);
        if (ready < 0 && errno != EINTR) {
            EndRead("the connection's watch failed");
            break;
        }
        bool socketFired = false;
        for (int i = 0; i < ready; ++i) {
            if (events[i].data.fd == releaseTimerFd) {
                std::uint64_t count;
                [[maybe_unused]] const ssize_t n = ::read(releaseTimerFd, &count, sizeof count);
            } else {
                socketFired = true;
            }
        }
        if (ready > 0 && !socketFired) continue;  // only the release clock changed
        {
            std::lock_guard lock(mutex);
            if (readEnded) break;
            // A caller reads now; it hands the socket back when it is done.
            if (reading) continue;
            if (socketFired) armed = false;  // one-shot: fired
            TakeReading();
        }
        const bool going = ReadAndRoute(0);
        std::lock_guard lock(mutex);
        GiveBackReading();
        if (!going) break;
    }
}

void Connection::State::LoopReadable() {
    // Alive until the tasks below have run, whoever lets go meanwhile.
    std::shared_ptr<State> self = shared_from_this();
    {
        std::lock_guard lock(mutex);
        if (reading || readEnded) return;
        TakeReading();
    }
    // Requests that no waiting call takes run here at once when no call is
    // running, once the socket has been given back (a request may call
    // back and read its own replies).
    std::vector<std::function<void()>> tasks;
    t_remoteLoopTasks = &tasks;
    ReadAndRoute(0);
    t_remoteLoopTasks = nullptr;
    {
        std::lock_guard lock(mutex);
        GiveBackReading();
    }
    for (auto& task : tasks) queue->RunNowOrPush(std::move(task));
}

void Connection::State::Route(std::vector<std::uint8_t> body) {
    WireReader reader(body.data(), body.size());
    MessageHeader header;
    if (!reader.Header(&header)) return Fail(reader.Error());
    if (header.kind == MessageKind::kRelease) {
        // Ordered with the replies: a release the peer sent before a reply
        // is in the table before the caller sees the reply.
        ServeRelease(reader);
        return;
    }
    std::unique_lock lock(mutex);
    if (header.kind == MessageKind::kReply) {
        auto it = waiters.find(header.callId);
        if (it == waiters.end()) {
            lock.unlock();
            Fail("a reply to no call");
            return;
        }
        it->second->reply.assign(body.begin() + kMessageHeaderBytes, body.end());
        it->second->done = true;
        it->second->wake.notify_all();
        return;
    }
    if (header.chain != 0 && header.kind != MessageKind::kRelease) {
        auto it = chainWaiters.find(header.chain);
        if (it != chainWaiters.end() && !it->second.empty()) {
            Waiter* innermost = it->second.back();
            innermost->inbox.push_back(std::move(body));
            innermost->wake.notify_all();
            return;
        }
    }
    lock.unlock();
    ToQueue([state = shared_from_this(), body = std::move(body)] { state->Serve(body); });
}

void Connection::State::QueueRelease(std::uint64_t handle, std::uint64_t refs) {
    std::chrono::steady_clock::time_point wakeAt = std::chrono::steady_clock::time_point::max();
    {
        std::lock_guard lock(mutex);
        if (!open) return;
        while (refs > 0) {
            const auto part =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(refs, 0xFFFFFFFFu));
            pendingReleases.emplace_back(handle, part);
            refs -= part;
        }
        if (t_remoteReleaseBatch != 0) return;  // the reply carries them
        if (releaseTimerFd >= 0 && options.releaseDelayMs > 0) {
            // They wait for this or another thread's next call; the own
            // thread sends them if none comes in time.
            if (releaseDeadline == std::chrono::steady_clock::time_point::max()) {
                releaseDeadline = std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(options.releaseDelayMs);
                wakeAt = releaseDeadline;
            }
        }
    }
    if (wakeAt != std::chrono::steady_clock::time_point::max()) {
        // The steady clock is the monotonic one, so the timer fires at the
        // deadline itself. A deadline set later by another thread may set
        // the timer before this one does: the timer then fires early, and
        // the own thread waits out the rest of the deadline it reads.
        const auto since = wakeAt.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(seconds.count());
        when.it_value.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
        ::timerfd_settime(releaseTimerFd, TFD_TIMER_ABSTIME, &when, nullptr);
        return;
    }
    if (t_remoteReleaseBatch == 0 && (releaseTimerFd < 0 || options.releaseDelayMs <= 0))
        FlushReleases();
}

std::vector<std::vector<std::uint8_t>> Connection::State::TakeReleaseMessages() {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> releases;
    {
        std::lock_guard lock(mutex);
        releases.swap(pendingReleases);
        releaseDeadline = std::chrono::steady_clock::time_point::max();
    }
    std::vector<std::vector<std::uint8_t>> messages;
    for (std::size_t start = 0; start < releases.size(); start += kMaxReleases) {
        const std::size_t count = std::min<std::size_t>(kMaxReleases, releases.size() - start);
        WireWriter message;
        message.Header({MessageKind::kRelease, 0, 0});
        message.U32(static_cast<std::uint32_t>(count));
        for (std::size_t i = start; i < start + count; ++i) {
            message.U64(releases[i].first);
            message.U32(releases[i].second);
        }
        messages.push_back(message.Data());
    }
    return messages;
}

void Connection::State::FlushReleases() { SendAfterReleases(nullptr); }

bool Connection::State::SendAfterReleases(const std::vector<std::uint8_t>* body,
                                          const std::function<bool()>& takeSocket,
                                          const std::function<void()>& giveBack) {
    // Taken and written under the send lock, so that releases another
    // thread takes later cannot overtake these.
    std::lock_guard lock(sendMutex);
    const std::vector<std::vector<std::uint8_t>> releases = TakeReleaseMessages();
    std::vector<const std::vector<std::uint8_t>*> bodies;
    bodies.reserve(releases.size() + 1);
    for (const auto& message : releases) bodies.push_back(&message);
    if (body != nullptr) bodies.push_back(body);
    if (bodies.empty()) return true;
    if (!IsOpen()) return false;
    // The socket is taken only once this thread holds the send lock: a
    // thread that waits for the lock must not keep the socket unread
    // while the lock's holder waits for room.
    const bool took = takeSocket && takeSocket();
    if (!(took ? SendFrames(fd, bodies.data(), bodies.size(), giveBack)
               : SendFrames(fd, bodies.data(), bodies.size()))) {
        Fail("the peer stopped reading");
        return false;
    }
    return true;
}

void Connection::State::ServeRelease(WireReader& reader) {
    std::uint32_t count;
    if (!reader.U32(&count)) return Fail(reader.Error());
    if (count > kMaxReleases || !reader.CanHold(count, 12))
        return Fail("a release list of " + std::to_string(count));
    std::vector<ComPtr<IUnknown>> released;
    {
        std::lock_guard lock(mutex);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint64_t handle;
            std::uint32_t refs;
            reader.U64(&handle);
            reader.U32(&refs);
            auto it = exports.find(handle);
            if (it == exports.end() || refs == 0 || refs > it->second.peerRefs) {
                if (reason.empty())
                    reason = "a release of " + std::to_string(refs) + " references of handle " +
                             std::to_string(handle) + " it does not hold";
                ::shutdown(fd, SHUT_RDWR);
                break;
            }
            it->second.peerRefs -= refs;
            if (it->second.peerRefs == 0) {
                exportByIdentity.erase(it->second.identity.Get());
                released.push_back(std::move(it->second.identity));
                released.push_back(ComPtr<IUnknown>(it->second.dispatch.Get()));
                exports.erase(it);
            }
        }
    }
    // The table is up to date at once; the objects themselves are let go on
    // the serving thread, where they live (their destructors may call out).
    bool none;
    {
        std::lock_guard lock(mutex);
        none = exports.empty();
    }
    if (!released.empty())
        ToQueue([released = std::move(released), none, hook = options.allReleased]() mutable {
            released.clear();
            if (none && hook) hook();
        });
}

void Connection::State::Finish() {
    std::unordered_map<std::uint64_t, Export> orphans;
    {
        std::lock_guard lock(mutex);
        if (finishing) return;
        finishing = true;
        open = false;
        for (auto& [id, waiter] : waiters) waiter->wake.notify_all();
        orphans.swap(exports);
        exportByIdentity.clear();
        pendingReleases.clear();
    }
    // The peer's references die with it; the objects are let go on the
    // serving thread, where they live.
    auto shared = shared_from_this();
    ToQueue([shared, orphans = std::move(orphans)]() mutable {
        orphans.clear();
        if (shared->options.closed) shared->options.closed();
        {
            std::lock_guard lock(shared->mutex);
            shared->finished = true;
        }
        shared->finishedCv.notify_all();
    });
}

// ---- Serving the peer's requests ----

void Connection::State::Serve(const std::vector<std::uint8_t>& body) {
    WireReader reader(body.data(), body.size());
    MessageHeader header;
    if (!reader.Header(&header)) return Fail(reader.Error());
    if (!IsOpen()) return;

    const std::uint64_t outerChain = t_remoteChain;
    t_remoteChain = header.chain;
    ++t_remoteReleaseBatch;
    WireWriter reply;
    reply.Header({MessageKind::kReply, header.callId, header.chain});
    bool ok = true;
    std::string why;
    switch (header.kind) {
        case MessageKind::kCreateInstance:
        case MessageKind::kGetActiveObject: {
            CLSID clsid;
            IID iid = IID_IDispatch;
            ok = reader.Guid(&clsid) &&
                 (header.kind == MessageKind::kGetActiveObject || reader.Guid(&iid));
            if (!ok) break;
            ComPtr<IUnknown> object;
            HRESULT hr;
            try {
                if (header.kind == MessageKind::kCreateInstance)
                    hr = options.createInstance
                             ? options.createInstance(clsid, iid, object.Receive())
                             : REGDB_E_CLASSNOTREG;
                else
                    hr = options.getActiveObject ? options.getActiveObject(clsid, object.Receive())
                                                 : MK_E_UNAVAILABLE;
            } catch (const std::exception& e) {
                hr = SetErrorDetails({GUID_NULL, "Automation", e.what(), {}, 0}, E_FAIL);
            }
            ObjectRef ref;
            if (SUCCEEDED(hr) && object) hr = MarshalObject(object.Get(), &ref);
            reply.I32(hr);
            WriteObjectRef(reply, SUCCEEDED(hr) ? ref : ObjectRef{});
            break;
        }
        case MessageKind::kQueryInterface: {
            std::uint64_t handle;
            IID iid;
            Export entry;
            if (!(ok = reader.U64(&handle) && reader.Guid(&iid))) break;
            if (!(ok = FindExport(handle, &entry))) {
                why = "a call on unknown handle " + std::to_string(handle);
                break;
            }
            ComPtr<IUnknown> asked;
            HRESULT hr =
                entry.identity->QueryInterface(iid, reinterpret_cast<void**>(asked.Receive()));
            ObjectRef ref;
            if (SUCCEEDED(hr)) hr = MarshalObject(entry.identity.Get(), &ref);
            reply.I32(hr);
            WriteObjectRef(reply, SUCCEEDED(hr) ? ref : ObjectRef{});
            break;
        }
        case MessageKind::kGetIDsOfNames: {
            std::uint64_t handle;
            std::uint32_t lcid, count;
            Export entry;
            if (!(ok = reader.U64(&handle) && reader.U32(&lcid) && reader.U32(&count))) break;
            if (count == 0 || count > kMaxNames || !reader.CanHold(count, 4)) {
                ok = reader.Fail("a lookup of " + std::to_string(count) + " names");
                break;
            }
            if (!(ok = FindExport(handle, &entry) && entry.dispatch)) {
                why = "a name lookup on unknown handle " + std::to_string(handle);
                break;
            }
            std::vector<BStr> names(count);
            for (auto& name : names) {
                BSTR read;
                if (!(ok = reader.String(&read))) break;
                name.Attach(read);
            }
            if (!ok) break;
            std::vector<LPOLESTR> pointers;
            for (auto& name : names) {
                if (name.Get() == nullptr) name = BStr(std::u16string_view());
                pointers.push_back(name.Get());
            }
            std::vector<DISPID> ids(count, DISPID_UNKNOWN);
            HRESULT hr;
            try {
                hr = entry.dispatch->GetIDsOfNames(IID_NULL, pointers.data(), count, lcid,
                                                   ids.data());
            } catch (const std::exception&) {
                hr = E_FAIL;
            }
            reply.I32(hr);
            reply.U32(count);
            for (DISPID id : ids) reply.I32(id);
            break;
        }
        case MessageKind::kInvoke: {
            std::uint64_t handle;
            DISPID member;
            std::uint32_t lcid, argCount, namedCount;
            std::uint16_t flags;
            Export entry;
            if (!(ok = reader.U64(&handle) && reader.I32(&member) && reader.U32(&lcid) &&
                       reader.U16(&flags) && reader.U32(&argCount)))
                break;
            if (argCount > kMaxCallArgs || !reader.CanHold(argCount, 3)) {
                ok = reader.Fail("a call of " + std::to_string(argCount) + " arguments");
                break;
            }
            if (!(ok = FindExport(handle, &entry) && entry.dispatch)) {
                why = "a call on unknown handle " + std::to_string(handle);
                break;
            }
            // Referenced values live in `storage`; the arguments refer to them.
            std::vector<Variant> storage(argCount);
            std::vector<VARIANT> args(argCount);
            std::vector<RemoteArgForm> forms(argCount, RemoteArgForm::kValue);
            for (std::uint32_t i = 0; ok && i < argCount; ++i) {
                std::uint8_t form;
                VariantInit(&args[i]);
                if (!(ok = reader.U8(&form))) break;
                if (form > 2) {
                    ok = reader.Fail("an argument form of " + std::to_string(form));
                    break;
                }
                forms[i] = static_cast<RemoteArgForm>(form);
                VARIANT value;
                if (!(ok = ReadVariant(reader, &value, this))) break;
                storage[i].Attach(&value);
                if (forms[i] == RemoteArgForm::kValue) {
                    args[i] = storage[i];
                } else if (forms[i] == RemoteArgForm::kVariantRef) {
                    args[i].vt = VT_BYREF | VT_VARIANT;
                    args[i].pvarVal = &storage[i];
                } else {
                    if (storage[i].vt == VT_EMPTY || storage[i].vt == VT_NULL) {
                        ok = reader.Fail("a typed reference to an empty value");
                        break;
                    }
                    args[i].vt = VT_BYREF | storage[i].vt;
                    args[i].byref = &storage[i].llVal;
                }
            }
            if (!ok || !(ok = reader.U32(&namedCount))) break;
            if (namedCount > argCount) {
                ok = reader.Fail("more named arguments than arguments");
                break;
            }
            std::vector<DISPID> named(namedCount);
            for (auto& id : named)
                if (!(ok = reader.I32(&id))) break;
            std::uint8_t wantResult = 0;
            if (!ok || !(ok = reader.U8(&wantResult))) break;

            DISPPARAMS params{args.data(), named.data(), argCount, namedCount};
            Variant result;
            EXCEPINFO excep{};
            unsigned int argErr = 0;
            HRESULT hr;
            ErrorDetails leftover;
            TakeErrorDetails(&leftover);  // an earlier call's information is not this one's
            try {
                const PeerCallScope peerCall;
                hr = entry.dispatch->Invoke(member, IID_NULL, lcid, flags, &params,
                                            wantResult ? &result : nullptr, &excep, &argErr);
            } catch (const std::exception& e) {
                // A member that throws is answered as a failure with its text;
                // the server goes on.
                hr = DISP_E_EXCEPTION;
                SysFreeString(excep.bstrSource);
                SysFreeString(excep.bstrDescription);
                SysFreeString(excep.bstrHelpFile);
                excep = EXCEPINFO{};
                excep.scode = E_FAIL;
                excep.bstrDescription = BstrFromUtf8(e.what());
            }
            if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
            RemoteError error;
            if (hr == DISP_E_EXCEPTION) {
                error.present = true;
                error.details.source = Utf8FromBstr(excep.bstrSource);
                error.details.description = Utf8FromBstr(excep.bstrDescription);
                error.details.helpFile = Utf8FromBstr(excep.bstrHelpFile);
                error.details.helpContext = excep.dwHelpContext;
                error.scode = excep.scode;
                error.code = excep.wCode;
            } else if (FAILED(hr)) {
                error.present = TakeErrorDetails(&error.details);
                error.scode = hr;
            }
            SysFreeString(excep.bstrSource);
            SysFreeString(excep.bstrDescription);
            SysFreeString(excep.bstrHelpFile);

            WireWriter& body = reply;
            HRESULT writeHr = S_OK;
            body.I32(hr);
            body.U8(wantResult && SUCCEEDED(hr) ? 1 : 0);
            if (wantResult && SUCCEEDED(hr)) writeHr = WriteVariant(body, result, this);
            std::uint32_t refCount = 0;
            for (auto form : forms) refCount += form != RemoteArgForm::kValue ? 1 : 0;
            body.U32(refCount);
            for (std::uint32_t i = 0; SUCCEEDED(writeHr) && i < argCount; ++i) {
                if (forms[i] == RemoteArgForm::kValue) continue;
                body.U32(i);
                writeHr = WriteVariant(body, storage[i], this);
            }
            body.U32(argErr);
            WriteRemoteError(body, error);
            if (FAILED(writeHr)) {
                // The member's result cannot travel: answer that instead.
                body.Data().resize(kMessageHeaderBytes);
                body.I32(writeHr);
                body.U8(0);
                body.U32(0);
                body.U32(0);
                RemoteError none;
                WriteRemoteError(body, none);
            }
            break;
        }
        case MessageKind::kEnumNext:
        case MessageKind::kEnumSkip:
        case MessageKind::kEnumReset:
        case MessageKind::kEnumClone: {
            std::uint64_t handle;
            std::uint32_t count = 0;
            Export entry;
            if (!(ok = reader.U64(&handle))) break;
            if ((header.kind == MessageKind::kEnumNext || header.kind == MessageKind::kEnumSkip) &&
                !(ok = reader.U32(&count)))
                break;
            if (!(ok = FindExport(handle, &entry))) {
                why = "an enumeration of unknown handle " + std::to_string(handle);
                break;
            }
            ComPtr<IEnumVARIANT> enumerator;
            HRESULT hr = entry.identity->QueryInterface(
                IID_IEnumVARIANT, reinterpret_cast<void**>(enumerator.Receive()));
            if (header.kind == MessageKind::kEnumNext) {
                if (count > kRemoteMaxEnumFetch) {
                    ok = reader.Fail("an enumeration of " + std::to_string(count) + " items");
                    break;
                }
                std::vector<Variant> items(count);
                std::uint32_t fetched = 0;
                if (SUCCEEDED(hr)) hr = enumerator->Next(count, items.data(), &fetched);
                if (fetched > count) fetched = count;
                WireWriter body;
                HRESULT writeHr = S_OK;
                for (std::uint32_t i = 0; SUCCEEDED(writeHr) && i < fetched; ++i)
                    writeHr = WriteVariant(body, items[i], this);
                if (FAILED(writeHr)) {
                    hr = writeHr;
                    fetched = 0;
                }
                reply.I32(hr);
                reply.U32(SUCCEEDED(hr) ? fetched : 0);
                if (SUCCEEDED(hr)) reply.Bytes(body.Data().data(), body.Size());
            } else if (header.kind == MessageKind::kEnumClone) {
                ComPtr<IEnumVARIANT> clone;
                if (SUCCEEDED(hr)) hr = enumerator->Clone(clone.Receive());
                ObjectRef ref;
                if (SUCCEEDED(hr) && clone) hr = MarshalObject(clone.Get(), &ref);
                reply.I32(hr);
                WriteObjectRef(reply, SUCCEEDED(hr) ? ref : ObjectRef{});
            } else {
                if (SUCCEEDED(hr))
                    hr = header.kind == MessageKind::kEnumSkip ? enumerator->Skip(count)
                                                               : enumerator->Reset();
                reply.I32(hr);
            }
            break;
        }
        case MessageKind::kTypeInfo: {
            // Which interface of which registered library describes the
            // object: the client reads that library itself, so type
            // information never travels.
            std::uint64_t handle;
            Export entry;
            if (!(ok = reader.U64(&handle))) break;
            if (!(ok = FindExport(handle, &entry) && entry.dispatch)) {
                why = "a type lookup on unknown handle " + std::to_string(handle);
                break;
            }
            RemoteTypeKey key;
            const HRESULT hr = RemoteTypeKeyOf(entry.dispatch.Get(), &key);
            reply.I32(hr);
            if (SUCCEEDED(hr)) {
                reply.Guid(key.iid);
                reply.Guid(key.libid);
                reply.U16(key.major);
                reply.U16(key.minor);
            }
            break;
        }
        case MessageKind::kRelease:  // taken by the reader
        case MessageKind::kReply:
            ok = false;
            break;
    }
    if (ok && reader.Remaining() != 0) ok = reader.Fail("bytes after a request");
    if (ok) {
        // What the call let go of is given back before its reply, in the
        // same write.
        SendAfterReleases(&reply.Data());
    } else {
        Fail(!why.empty() ? why : reader.Error().empty() ? "a malformed request" : reader.Error());
    }
    --t_remoteReleaseBatch;
    t_remoteChain = outerChain;
    if (t_remoteReleaseBatch == 0) FlushReleases();
}

// ---- Connection ----

std::shared_ptr<Connection> Connection::Open(int fd, ConnectionOptions options, std::string* error,
                                             int greetingMs) {
    auto refuse = [&](const std::string& why) -> std::shared_ptr<Connection> {
        ::close(fd);
        if (error) *error = why;
        return nullptr;
    };
    uid_t peerUid = 0;
    pid_t peerPid = 0;
    if (!PeerUser(fd, &peerUid, &peerPid)) return refuse("the peer's credentials cannot be read");
    const uid_t allowed =
        options.allowedUser == static_cast<uid_t>(-1) ? geteuid() : options.allowedUser;
    if (peerUid != allowed)
        return refuse("a process of user " + std::to_string(peerUid) + " is not let in");
    std::uint8_t greeting[kGreetingBytes];
    MakeGreeting(greeting);
    if (::send(fd, greeting, sizeof greeting, MSG_NOSIGNAL) !=
        static_cast<ssize_t>(sizeof greeting))
        return refuse("the peer went away before the greeting");
    pollfd wait{fd, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(greetingMs);
    std::uint8_t peer[kGreetingBytes];
    std::size_t got = 0;
    while (got < sizeof peer) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return refuse("the peer did not greet in time");
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = ::recv(fd, peer + got, sizeof peer - got, 0);
        if (n <= 0) return refuse("the peer closed the connection before its greeting");
        got += static_cast<std::size_t>(n);
    }
    std::string why;
    if (!CheckGreeting(peer, nullptr, &why)) return refuse(why);

    auto state = std::make_shared<State>();
    state->fd = fd;
    state->queue = options.queue ? options.queue : CallQueue::Create();
    state->options = std::move(options);
    state->peerPid = peerPid;
    std::shared_ptr<Connection> connection(new Connection());
    connection->m_state = state;
    connection->m_peerPid = peerPid;
    if (const SocketWatcher& watcher = state->queue->Watcher()) {
        std::weak_ptr<State> weak = state;
        state->watch = watcher(fd, [weak] {
            if (auto alive = weak.lock()) alive->LoopReadable();
        });
    }
    if (state->watch) {
        std::lock_guard lock(state->mutex);
        state->armed = true;
    } else {
        state->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event event{};
        event.events = EPOLLIN | EPOLLONESHOT;
        event.data.fd = fd;
        if (state->epollFd < 0 || ::epoll_ctl(state->epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
            if (error) *error = "the connection's socket cannot be watched";
            return nullptr;  // the state closes the socket
        }
        // Releases wait for the next call at most the delay; this wakes the
        // own thread when the delay is over.
        state->releaseTimerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.fd = state->releaseTimerFd;
        if (state->releaseTimerFd < 0 ||
            ::epoll_ctl(state->epollFd, EPOLL_CTL_ADD, state->releaseTimerFd, &wake) != 0) {
            if (error) *error = "the connection's socket cannot be watched";
            return nullptr;
        }
        {
            std::lock_guard lock(state->mutex);
            state->armed = true;
        }
        std::thread([state] { state->ReaderLoop(); }).detach();
    }
    return connection;
}

Connection::~Connection() { Close(); }

HRESULT Connection::CreateInstance(const CLSID& clsid, const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    WireWriter payload = RemoteRequestWriter();
    payload.Guid(clsid);
    payload.Guid(iid);
    std::vector<std::uint8_t> reply;
    HRESULT hr = m_state->Call(MessageKind::kCreateInstance, payload, &reply);
    if (FAILED(hr) && reply.empty()) return hr;
    WireReader reader(reply.data(), reply.size());
    ObjectRef ref;
    if (!reader.I32(&hr) || !ReadObjectRef(reader, &ref)) return RPC_E_DISCONNECTED;
    if (FAILED(hr)) return hr;
    if (ref.tag == ObjectTag::kNull) return E_NOINTERFACE;
    IUnknown* made = nullptr;
    std::string why;
    if (!m_state->UnmarshalObject(ref, &made, &why)) return E_UNEXPECTED;
    hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

HRESULT Connection::GetActiveObject(const CLSID& clsid, IUnknown** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    WireWriter payload = RemoteRequestWriter();
    payload.Guid(clsid);
    std::vector<std::uint8_t> reply;
    HRESULT hr = m_state->Call(MessageKind::kGetActiveObject, payload, &reply);
    if (FAILED(hr) && reply.empty()) return hr;
    WireReader reader(reply.data(), reply.size());
    ObjectRef ref;
    if (!reader.I32(&hr) || !ReadObjectRef(reader, &ref)) return RPC_E_DISCONNECTED;
    if (FAILED(hr)) return hr;
    if (ref.tag == ObjectTag::kNull) return MK_E_UNAVAILABLE;
    std::string why;
    return m_state->UnmarshalObject(ref, object, &why) ? S_OK : E_UNEXPECTED;
}

void Connection::Close() {
    if (!m_state) return;
    m_state->Fail({});
    // Read by a serving loop, the end could wait for the loop's next turn:
    // the calls waiting on the connection fail now.
    if (m_state->watch) m_state->Finish();
}

bool Connection::IsOpen() const { return m_state->IsOpen(); }

void Connection::WaitClosed() {
    std::unique_lock lock(m_state->mutex);
    m_state->finishedCv.wait(lock, [&] { return m_state->finished; });
}

std::string Connection::CloseReason() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->reason;
}

std::size_t Connection::ExportCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->exports.size();
}

std::size_t Connection::ProxyCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->proxies.size();
}

bool ServingPeerCall() { return g_peerCallDepth > 0; }

void SetPeerCallObserver(std::function<void(bool serving)> observer) {
    PeerCallObserver() = std::move(observer);
}

bool IsRemoteProxy(IUnknown* object) {
    void* raw = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(kIidRemoteProxy, &raw))) return false;
    static_cast<RemoteProxy*>(raw)->Release();
    return true;
}

pid_t PeerPidOf(IUnknown* object) {
    void* raw = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(kIidRemoteProxy, &raw))) return 0;
    auto* proxy = static_cast<RemoteProxy*>(raw);
    const pid_t pid = proxy->StateOf()->peerPid;
    proxy->Release();
    return pid;
}

}  // namespace Remote
