#include "platform/com/remote/connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/remote/variant_codec.h"
#include "platform/com/remote/wire.h"
#include "platform/com/safearray.h"
#include "platform/com/type_info.h"
#include "platform/loadable_module.h"
#include "tests/com_remote/remote_test_support.h"
#include "tests/com_remote/script_object.h"

namespace {

using remotetest::CallByName;
using remotetest::ScriptArgs;
using remotetest::ScriptObject;

constexpr CLSID kRootClass{0x11112222, 0x3333, 0x4444, {1, 2, 3, 4, 5, 6, 7, 8}};

// A server root object with the members the tests call, over a socket
// pair: the server side serves on its own queue thread, the client calls
// from the test's thread.
class ConnectionPair {
  public:
    // `clientReleaseDelayMs`: how long the client's releases may wait for
    // its next call.
    explicit ConnectionPair(
        int clientReleaseDelayMs = Remote::ConnectionOptions::kDefaultReleaseDelayMs) {
        root = ScriptObject::Create();
        child = ScriptObject::Create();
        child->Add("Name", [](const ScriptArgs&, VARIANT* r) {
            Variant name("child");
            return name.Detach(r);
        });
        root->Add("Child", [this](const ScriptArgs&, VARIANT* r) {
            r->vt = VT_DISPATCH;
            r->pdispVal = child.Get();
            child->AddRef();
            return S_OK;
        });
        root->Add("IsChild", [this](const ScriptArgs& a, VARIANT* r) {
            r->vt = VT_BOOL;
            r->boolVal =
                a[0]->vt == VT_DISPATCH && a[0]->pdispVal == static_cast<IDispatch*>(child.Get())
                    ? VARIANT_TRUE
                    : VARIANT_FALSE;
            return S_OK;
        });
        root->Add("Echo", [](const ScriptArgs& a, VARIANT* r) { return VariantCopyInd(r, a[0]); });
        root->Add("SumXY", [](const ScriptArgs& a, VARIANT* r) {
            // Reads the client's point through its proxy: a callback.
            if (a[0]->vt != VT_DISPATCH) return E_INVALIDARG;
            Variant x, y;
            HRESULT hr = CallByName(a[0]->pdispVal, "X", {}, &x, nullptr, DISPATCH_PROPERTYGET);
            if (SUCCEEDED(hr))
                hr = CallByName(a[0]->pdispVal, "Y", {}, &y, nullptr, DISPATCH_PROPERTYGET);
            if (FAILED(hr)) return hr;
            r->vt = VT_R8;
            r->dblVal = x.dblVal + y.dblVal;
            return S_OK;
        });
        root->Add("Fill", [](const ScriptArgs& a, VARIANT* r) {
            // [out] VARIANT, [out] long, [in, out] string.
            VariantClear(a[0]->pvarVal);
            a[0]->pvarVal->vt = VT_ARRAY | VT_I4;
            a[0]->pvarVal->parray = remotetest::MakeCube();
            *a[1]->plVal = 4242;
            BStr grown(Utf8FromBstr(*a[2]->pbstrVal) + "+");
            SysFreeString(*a[2]->pbstrVal);
            *a[2]->pbstrVal = grown.Detach();
            r->vt = VT_I4;
            r->lVal = 1;
            return S_OK;
        });
        root->Add("Fail", [](const ScriptArgs&, VARIANT*) {
            return SetErrorDetails({GUID_NULL, "Calvora", "Problem not found", "", 0x30000 + 10000},
                                   CustomErrorResult(10000));
        });
        root->Add("Throw", [](const ScriptArgs&, VARIANT*) -> HRESULT {
            throw std::runtime_error("a member threw");
        });
        root->Add("MakeMany", [](const ScriptArgs& a, VARIANT* r) {
            const std::int32_t n = a[0]->lVal;
            r->vt = VT_ARRAY | VT_DISPATCH;
            r->parray = SafeArrayCreateVector(VT_DISPATCH, 0, static_cast<std::uint32_t>(n));
            for (std::int32_t i = 0; i < n; ++i) {
                auto made = ScriptObject::Create();
                SafeArrayPutElement(r->parray, &i, static_cast<IDispatch*>(made.Get()));
            }
            return S_OK;
        });
        root->Add("Ping", [](const ScriptArgs&, VARIANT*) { return S_OK; });
        root->Add("EventDuring", [](const ScriptArgs& a, VARIANT* r) {
            // Calls the client's sink from another thread of this process (a
            // chain of its own, as an event is) and answers only once that
            // call has returned: the event reaches the client while its
            // caller waits for this reply.
            if (a.size() != 1 || a[0]->vt != VT_DISPATCH) return E_INVALIDARG;
            IDispatch* sink = a[0]->pdispVal;
            HRESULT eventHr = E_FAIL;
            std::thread raiser([&] {
                Variant arg(std::int32_t{17});
                eventHr = CallByName(sink, "Event", {arg});
            });
            raiser.join();
            r->vt = VT_I4;
            r->lVal = eventHr == S_OK ? 1 : 0;
            return S_OK;
        });
        root->Add("Bounce", [](const ScriptArgs& a, VARIANT* r) {
            // Bounce(sink, n) = n + sink.Back(n - 1), and 0 at n = 0: the
            // client's Back calls Bounce again, so the calls nest 2n deep
            // across the two processes.
            if (a.size() != 2 || a[0]->vt != VT_DISPATCH || a[1]->vt != VT_I4)
                return E_INVALIDARG;
            const std::int32_t n = a[1]->lVal;
            r->vt = VT_I4;
            r->lVal = 0;
            if (n == 0) return S_OK;
            Variant back;
            const HRESULT hr =
                CallByName(a[0]->pdispVal, "Back", {Variant(std::int32_t{n - 1})}, &back);
            if (FAILED(hr)) return hr;
            if (back.vt != VT_I4) return E_UNEXPECTED;
            r->lVal = n + back.lVal;
            return S_OK;
        });
        root->Add("Source", [this](const ScriptArgs&, VARIANT* r) {
            // An object that raises events to the sink it is given, as long
            // as it lives: the sink's reference dies with it.
            auto source = ScriptObject::Create();
            auto slot = std::make_shared<ComPtr<IDispatch>>();
            sinkSlots.push_back(slot);
            source->Add("Advise", [slot](const ScriptArgs& a, VARIANT*) {
                if (a.size() != 1 || a[0]->vt != VT_DISPATCH) return E_INVALIDARG;
                *slot = ComPtr<IDispatch>(a[0]->pdispVal);
                return S_OK;
            });
            r->vt = VT_DISPATCH;
            r->pdispVal = static_cast<IDispatch*>(source.Get());
            r->pdispVal->AddRef();
            return S_OK;
        });
        root->Add("Raise", [this](const ScriptArgs&, VARIANT* r) {
            // Every living source raises one event; answers how many did.
            std::int32_t raised = 0;
            for (const auto& weak : sinkSlots)
                if (auto slot = weak.lock(); slot && *slot) {
                    if (CallByName(slot->Get(), "Event", {}) == S_OK) ++raised;
                }
            r->vt = VT_I4;
            r->lVal = raised;
            return S_OK;
        });
        root->Add("Made", [this](const ScriptArgs& a, VARIANT* r) {
            if (a.size() != 1 || a[0]->vt != VT_I4 || a[0]->lVal < 0 ||
                static_cast<std::size_t>(a[0]->lVal) >= made.size())
                return E_INVALIDARG;
            r->vt = VT_DISPATCH;
            r->pdispVal = made[static_cast<std::size_t>(a[0]->lVal)].Get();
            r->pdispVal->AddRef();
            return S_OK;
        });

        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        std::thread serverSide([&] {
            Remote::ConnectionOptions options;
            options.createInstance = [this](const CLSID& clsid, const IID& iid, IUnknown** out) {
                if (clsid != kRootClass) return REGDB_E_CLASSNOTREG;
                return root->QueryInterface(iid, reinterpret_cast<void**>(out));
            };
            options.closed = [this] { serverClosed = true; };
            std::string error;
            server = Remote::Connection::Open(fds[0], options, &error);
        });
        std::string error;
        Remote::ConnectionOptions clientOptions;
        clientOptions.releaseDelayMs = clientReleaseDelayMs;
        client = Remote::Connection::Open(fds[1], clientOptions, &error);
        serverSide.join();
        EXPECT_TRUE(client) << error;
        EXPECT_TRUE(server);
    }

    // Both sides end before the objects their calls reach go.
    ~ConnectionPair() {
        if (client) client->Close();
        if (server) server->Close();
        if (server) server->WaitClosed();
        if (client) client->WaitClosed();
    }

    ComPtr<IDispatch> Root() {
        ComPtr<IDispatch> proxy;
        EXPECT_EQ(client->CreateInstance(kRootClass, IID_IDispatch,
                                         reinterpret_cast<void**>(proxy.Receive())),
                  S_OK);
        return proxy;
    }

    ComPtr<ScriptObject> root, child;
    // Objects the root's member Made(i) answers; filled before the calls.
    std::vector<ComPtr<ScriptObject>> made;
    // The sinks the sources made by Source hold, while they live.
    std::vector<std::weak_ptr<ComPtr<IDispatch>>> sinkSlots;
    std::shared_ptr<Remote::Connection> server, client;
    std::atomic<bool> serverClosed{false};
};

IUnknown* IdentityOf(IUnknown* object) {
    ComPtr<IUnknown> identity;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Receive()));
    return identity.Get();
}

TEST(RemoteConnection, OneProxyPerObjectAndHandlesComeHomeAsTheOriginal) {
    ConnectionPair pair;
    ComPtr<IDispatch> root = pair.Root();
    Variant first, second, same;
    ASSERT_EQ(CallByName(root.Get(), "Child", {}, &first), S_OK);
    ASSERT_EQ(CallByName(root.Get(), "Child", {}, &second), S_OK);
    ASSERT_EQ(first.vt, VT_DISPATCH);
    EXPECT_EQ(IdentityOf(first.pdispVal), IdentityOf(second.pdispVal));
    EXPECT_TRUE(Remote::IsRemoteProxy(first.pdispVal));
    EXPECT_EQ(CallByName(root.Get(), "IsChild", {first}, &same), S_OK);
    EXPECT_EQ(same.boolVal, VARIANT_TRUE);
    // The root and the child: two exports, two proxies.
    EXPECT_EQ(pair.client->ProxyCount(), 2u);
    EXPECT_EQ(pair.server->ExportCount(), 2u);
}

// A member called again by name on one object does not ask the other
// process for its id again; a name the object does not know is asked each
// time and fails each time.
TEST(RemoteConnection, AnObjectsMemberIdsAreAskedOnce) {
    ConnectionPair pair;
    ComPtr<IDispatch> root = pair.Root();
    for (int i = 0; i < 3; ++i) {
        Variant back;
        ASSERT_EQ(CallByName(root.Get(), "Echo", {Variant(std::int32_t{i})}, &back), S_OK);
        EXPECT_EQ(back.lVal, i);
    }
    ASSERT_EQ(CallByName(root.Get(), "Ping", {}, nullptr), S_OK);
    ASSERT_EQ(CallByName(root.Get(), "Ping", {}, nullptr), S_OK);
    EXPECT_EQ(pair.root->namesAsked, 2);
    for (int i = 0; i < 2; ++i) {
        Variant none;
        EXPECT_EQ(CallByName(root.Get(), "NoSuchMember", {}, &none), DISP_E_UNKNOWNNAME);
    }
    EXPECT_EQ(pair.root->namesAsked, 4);
    // Another object asks for its own names.
    Variant child;
    ASSERT_EQ(CallByName(root.Get(), "Child", {}, &child), S_OK);
    Variant name;
    ASSERT_EQ(CallByName(child.pdispVal, "Name", {}, &name), S_OK);
    ASSERT_EQ(CallByName(child.pdispVal, "Name", {}, &name), S_OK);
    EXPECT_EQ(pair.child->namesAsked, 1);
}

// Objects the server describes by one type (their type information) take
// a member's id from the first of them asked: the type's library is the
// contract of them all. A second object of the type answers its members
// without a name crossing; an object of another type, or of none, is asked
// for its own names; a name the type does not know is asked each time.
TEST(RemoteConnection, MemberIdsAreAskedOncePerDescribedType) {
    const std::string path = FindProgramModule("Corvane.so", CALVORA_BUILT_MODULE_DIR);
    ComPtr<ITypeLib> library;
    ASSERT_EQ(LoadTypeLib(path, library.Receive()), S_OK) << path;
    // Two types of the library with interfaces of their own (a dual
    // interface is listed twice under one id).
    const auto guidOf = [](ITypeInfo* info) {
        TYPEATTR* attributes = nullptr;
        EXPECT_EQ(info->GetTypeAttr(&attributes), S_OK);
        const GUID guid = attributes != nullptr ? attributes->guid : GUID{};
        if (attributes != nullptr) info->ReleaseTypeAttr(attributes);
        return guid;
    };
    ComPtr<ITypeInfo> first, second;
    ASSERT_EQ(library->GetTypeInfo(0, first.Receive()), S_OK);
    for (unsigned int i = 1; i < library->GetTypeInfoCount() && !second; ++i) {
        ComPtr<ITypeInfo> candidate;
        ASSERT_EQ(library->GetTypeInfo(i, candidate.Receive()), S_OK);
        if (guidOf(candidate.Get()) != guidOf(first.Get())) second = candidate;
    }
    ASSERT_TRUE(second);

    ConnectionPair pair;
    struct Row {
        const char* name;
        ITypeInfo* type;
        int namesAskedAfterTwoCalls;  // of "Value", then of "Value" again
    } rows[] = {
        {"first of type A", first.Get(), 1}, {"second of type A", first.Get(), 0},
        {"third of type A", first.Get(), 0}, {"first of type B", second.Get(), 1},
        {"without type", nullptr, 1},        {"another without type", nullptr, 1},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        auto object = ScriptObject::Create();
        // Members in another order on objects of no type: their ids differ.
        if (rows[i].type == nullptr)
            object->Add("Pad", [](const ScriptArgs&, VARIANT*) { return S_OK; });
        object->Add("Value", [i](const ScriptArgs&, VARIANT* r) {
            r->vt = VT_I4;
            r->lVal = static_cast<std::int32_t>(100 + i);
            return S_OK;
        });
        object->typeInfo = ComPtr<ITypeInfo>(rows[i].type);
        pair.made.push_back(object);
    }
    ComPtr<IDispatch> root = pair.Root();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        Variant object;
        ASSERT_EQ(CallByName(root.Get(), "Made", {Variant(static_cast<std::int32_t>(i))}, &object),
                  S_OK);
        ASSERT_EQ(object.vt, VT_DISPATCH);
        for (int call = 0; call < 2; ++call) {
            Variant value;
            ASSERT_EQ(
                CallByName(object.pdispVal, "Value", {}, &value, nullptr, DISPATCH_PROPERTYGET),
                S_OK);
            EXPECT_EQ(value.lVal, static_cast<std::int32_t>(100 + i));
        }
        EXPECT_EQ(pair.made[i]->namesAsked, row.namesAskedAfterTwoCalls);
        // A name unknown to the type crosses every time, and fails.
        const int before = pair.made[i]->namesAsked;
        for (int call = 0; call < 2; ++call)
            EXPECT_EQ(CallByName(object.pdispVal, "NoSuchMember", {}, nullptr), DISP_E_UNKNOWNNAME);
        EXPECT_EQ(pair.made[i]->namesAsked, before + 2);
    }
}

TEST(RemoteConnection, ValuesRoundTripThroughThePeer) {
    ConnectionPair pair;
    ComPtr<IDispatch> root = pair.Root();
    for (const remotetest::NamedValue& row : remotetest::PlainValues()) {
        SCOPED_TRACE(row.name);
        Variant value, back;
        row.make(&value);
        ASSERT_EQ(CallByName(root.Get(), "Echo", {value}, &back), S_OK);
        std::string why;
        EXPECT_TRUE(remotetest::SameValue(value, back, &why)) << why;
    }
}

TEST(RemoteConnection, OutValuesAndMissingOptionalsArrive) {
    ConnectionPair pair;
    ComPtr<IDispatch> root = pair.Root();
    Variant outVariant(std::int32_t{7});
    std::int32_t outLong = 0;
    BSTR inOut = BstrFromUtf8("grow");
    VARIANT byRef[3];
    for (VARIANT& v : byRef) VariantInit(&v);
    byRef[0].vt = VT_BYREF | VT_VARIANT;
    byRef[0].pvarVal = &outVariant;
    byRef[1].vt = VT_BYREF | VT_I4;
    byRef[1].plVal = &outLong;
    byRef[2].vt = VT_BYREF | VT_BSTR;
    byRef[2].pbstrVal = &inOut;
    Variant result;
    ASSERT_EQ(CallByName(root.Get(), "Fill", {byRef[0], byRef[1], byRef[2]}, &result), S_OK);
    Variant cube;
    cube.vt = VT_ARRAY | VT_I4;
    cube.parray = remotetest::MakeCube();
    std::string why;
    EXPECT_TRUE(remotetest::SameValue(outVariant, cube, &why)) << why;
    EXPECT_EQ(outLong, 4242);
    EXPECT_EQ(Utf8FromBstr(inOut), "grow+");
    SysFreeString(inOut);

    // A missing optional argument travels as the error value that marks it.
    Variant missing, echoed;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    ASSERT_EQ(CallByName(root.Get(), "Echo", {missing}, &echoed), S_OK);
    EXPECT_EQ(echoed.vt, VT_ERROR);
    EXPECT_EQ(echoed.scode, DISP_E_PARAMNOTFOUND);
}

TEST(RemoteConnection, CallbacksReachTheCallersObjectOnTheCallersThread) {
    ConnectionPair pair;
    ComPtr<IDispatch> root = pair.Root();
    auto point = ScriptObject::Create();
    point->Add("X", [](const ScriptArgs&, VARIANT* r) {
        r->vt = VT_R8;
        r->dblVal = 2.25;
        return S_OK;
    });
    point->Add("Y", [](const ScriptArgs&, VARIANT* r) {
        r->vt = VT_R8;
        r->dblVal = 4.5;
        return S_OK;
    });
    Variant sum;
    ASSERT_EQ(
        CallByName(root.Get(), "SumXY", {Variant(static_cast<IDispatch*>(point.Get()))}, &sum),
        S_OK);
    EXPECT_EQ(sum.vt, VT_R8);
    EXPECT_DOUBLE_EQ(sum.dblVal, 6.75);
    EXPECT_EQ(point->lastThread, std::this_thread::get_id());
    // The server let go of its proxy of the point when the call ended.
    Variant ping;
    ASSERT_EQ(CallByName(root.Get(), "Ping", {}, &ping), S_OK);
    EXPECT_EQ(pair.client->ExportCount(), 0u);
}

// The caller reads its own reply: what else comes meanwhile (here a call of
// another chain, as an event is) goes where it belongs, to the queue's
// thread, and the reply still reaches its caller.
TEST(RemoteConnection, AnEventArrivingWhileTheCallerWaitsIsServedAndTheReplyArrives) {
    ConnectionPair pair;
    ComPtr<IDispatch> root = pair.Root();
    auto sink = ScriptObject::Create();
    std::atomic<int> events{0};
    std::atomic<std::int32_t> eventValue{0};
    sink->Add("Event", [&](const ScriptArgs& a, VARIANT*) {
        eventValue = a.size() == 1 && a[0]->vt == VT_I4 ? a[0]->lVal : -1;
        ++events;
        return S_OK;
    });
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Variant raised;
        ASSERT_EQ(CallByName(root.Get(), "EventDuring",
                             {Variant(static_cast<IDispatch*>(sink.Get()))}, &raised),
                  S_OK);
        EXPECT_EQ(raised.vt, VT_I4);
        EXPECT_EQ(raised.lVal, 1);
        EXPECT_EQ(events.load(), round + 1);
        EXPECT_EQ(eventValue.load(), 17);
        // Not a callback of the caller's chain: served by the queue.
        EXPECT_NE(sink->lastThread, std::this_thread::get_id());
    }
}

// Calls that nest across the two processes, each side calling back while
// the other waits: every callback runs on the thread of the call it serves.
TEST(RemoteConnection, CallsNestDeepAcrossBothProcessesOnTheirCallersThreads) {
    ConnectionPair pair;
    ComPtr<IDispatch> root = pair.Root();
    auto sink = ScriptObject::Create();
    std::atomic<int> backs{0};
    std::atomic<bool> otherThread{false};
    const std::thread::id caller = std::this_thread::get_id();
    IDispatch* rootProxy = root.Get();
    IDispatch* sinkItself = static_cast<IDispatch*>(sink.Get());
    sink->Add("Back", [&](const ScriptArgs& a, VARIANT* r) {
        ++backs;
        if (std::this_thread::get_id() != caller) otherThread = true;
        return CallByName(rootProxy, "Bounce", {Variant(sinkItself), *a[0]}, r);
    });
    struct Row {
        const char* name;
        std::int32_t depth;
        std::int32_t sum;  // depth + (depth - 1) + ... + 1
    } rows[] = {{"no callback", 0, 0}, {"one", 1, 1}, {"five", 5, 15}, {"twelve", 12, 78}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        backs = 0;
        Variant sum;
        ASSERT_EQ(CallByName(rootProxy, "Bounce", {Variant(sinkItself), Variant(row.depth)}, &sum),
                  S_OK);
        EXPECT_EQ(sum.vt, VT_I4);
        EXPECT_EQ(sum.lVal, row.sum);
        EXPECT_EQ(backs.load(), row.depth);
        EXPECT_FALSE(otherThread.load());
    }
}

// Threads calling through one connection at once: whichever of them reads
// the socket, every reply reaches its own caller.
// A caller takes the socket before its request leaves; a request larger
// than the socket takes at once must give it back before it waits for
// room, or the replies of other callers, which the peer cannot write while
// nobody reads, and this request's rest wait on each other for ever.
TEST(RemoteConnection, RepliesReachTheirCallersWhenThreadsCallAtOnce) {
    const struct {
        const char* name;
        int elements;  // 0: one number; else an array of that many
        int calls;
    } rows[] = {
        {"one number a call", 0, 300},
        {"arrays larger than a socket's buffer", 1 << 20, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConnectionPair pair;
        ComPtr<IDispatch> root = pair.Root();
        constexpr int kThreads = 4;
        std::atomic<int> wrong{0}, failed{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < kThreads; ++t) {
            callers.emplace_back([&, t] {
                for (int i = 0; i < row.calls; ++i) {
                    const std::int32_t sent = t * 100000 + i;
                    Variant arg(sent), back;
                    if (row.elements > 0) {
                        arg = Variant();
                        arg.vt = VT_ARRAY | VT_I4;
                        arg.parray =
                            SafeArrayCreateVector(VT_I4, 0, static_cast<unsigned>(row.elements));
                        void* data = nullptr;
                        SafeArrayAccessData(arg.parray, &data);
                        for (int k = 0; k < row.elements; ++k)
                            static_cast<std::int32_t*>(data)[k] = sent + k;
                        SafeArrayUnaccessData(arg.parray);
                    }
                    if (CallByName(root.Get(), "Echo", {arg}, &back) != S_OK) {
                        ++failed;
                    } else if (row.elements == 0) {
                        if (back.vt != VT_I4 || back.lVal != sent) ++wrong;
                    } else {
                        std::int32_t upper = -1;
                        if (back.vt != (VT_ARRAY | VT_I4) ||
                            FAILED(SafeArrayGetUBound(back.parray, 1, &upper)) ||
                            upper != row.elements - 1) {
                            ++wrong;
                            continue;
                        }
                        void* data = nullptr;
                        SafeArrayAccessData(back.parray, &data);
                        for (int k = 0; k < row.elements; ++k)
                            if (static_cast<std::int32_t*>(data)[k] != sent + k) {
                                ++wrong;
                                break;
                            }
                        SafeArrayUnaccessData(back.parray);
                    }
                }
            });
        }
        for (auto& caller : callers) caller.join();
        EXPECT_EQ(failed.load(), 0);
        EXPECT_EQ(wrong.load(), 0);
    }
}

TEST(RemoteConnection, FailuresKeepTheirTextsAndTheServerGoesOn) {
    ConnectionPair pair;
    ComPtr<IDispatch> root = pair.Root();
    struct Row {
        const char* member;
        HRESULT scode;
        const char* source;
        const char* description;
        std::uint32_t helpContext;
    } rows[] = {
        {"Fail", CustomErrorResult(10000), "Calvora", "Problem not found", 0x30000 + 10000},
        {"Throw", E_FAIL, "", "a member threw", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        EXCEPINFO excep{};
        EXPECT_EQ(CallByName(root.Get(), row.member, {}, nullptr, &excep), DISP_E_EXCEPTION);
        EXPECT_EQ(excep.scode, row.scode);
        EXPECT_EQ(Utf8FromBstr(excep.bstrSource), row.source);
        EXPECT_EQ(Utf8FromBstr(excep.bstrDescription), row.description);
        EXPECT_EQ(excep.dwHelpContext, row.helpContext);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
        ErrorDetails details;
        ASSERT_TRUE(TakeErrorDetails(&details));
        EXPECT_EQ(details.description, row.description);
        EXPECT_EQ(details.helpContext, row.helpContext);
    }
    EXPECT_EQ(CallByName(root.Get(), "Ping", {}), S_OK);
}

TEST(RemoteConnection, ReleasedProxiesReleaseTheExports) {
    ConnectionPair pair;
    ComPtr<IDispatch> root = pair.Root();
    const int before = remotetest::g_liveScriptObjects;
    {
        Variant many;
        ASSERT_EQ(CallByName(root.Get(), "MakeMany", {Variant(std::int32_t{50})}, &many), S_OK);
        EXPECT_EQ(pair.client->ProxyCount(), 51u);
        EXPECT_EQ(pair.server->ExportCount(), 51u);
        EXPECT_EQ(remotetest::g_liveScriptObjects, before + 50);
    }
    // The release travels before the next call: once that call returns,
    // the server has let the objects go.
    ASSERT_EQ(CallByName(root.Get(), "Ping", {}), S_OK);
    EXPECT_EQ(pair.server->ExportCount(), 1u);
    EXPECT_EQ(remotetest::g_liveScriptObjects, before);
}

// Several messages written together arrive whole and in order, also when
// the socket takes them in pieces.
TEST(RemoteWire, MessagesWrittenTogetherArriveWholeAndInOrder) {
    const struct {
        const char* name;
        std::vector<std::size_t> sizes;
    } rows[] = {
        {"one", {16}},
        {"a few small", {16, 20, 13}},
        {"larger than the socket's buffer", {3u << 20, 17, 2u << 20}},
        {"more than one write's parts", {13, 4000, 14, 70000, 13, 13, 100, 5000, 31, 13, 1u << 20, 13}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        std::vector<std::vector<std::uint8_t>> bodies;
        std::vector<const std::vector<std::uint8_t>*> pointers;
        for (std::size_t i = 0; i < row.sizes.size(); ++i) {
            std::vector<std::uint8_t> body(row.sizes[i]);
            for (std::size_t k = 0; k < body.size(); ++k)
                body[k] = static_cast<std::uint8_t>((k * 131 + i * 7) % 251);
            bodies.push_back(std::move(body));
        }
        for (const auto& body : bodies) pointers.push_back(&body);
        std::vector<std::vector<std::uint8_t>> got;
        std::thread reader([&] {
            for (std::size_t i = 0; i < bodies.size(); ++i) {
                std::vector<std::uint8_t> body;
                std::string why;
                if (!Remote::ReadFrame(fds[1], &body, &why)) {
                    ADD_FAILURE() << why;
                    ::shutdown(fds[1], SHUT_RDWR);  // the writer fails instead of waiting
                    break;
                }
                got.push_back(std::move(body));
            }
        });
        EXPECT_TRUE(Remote::SendFrames(fds[0], pointers.data(), pointers.size()));
        reader.join();
        ::close(fds[0]);
        ::close(fds[1]);
        EXPECT_EQ(got, bodies);
    }
}

// Waits until `done` holds, at most a minute (a bound against a hang, not
// a timing): false when it never did.
// A raw peer's greeting both ways, then the header of the first message it
// is sent: false when the other end went away or sent something else.
bool GreetAndReadFirstHeader(int fd, Remote::MessageHeader* header) {
    std::uint8_t greeting[Remote::kGreetingBytes];
    Remote::MakeGreeting(greeting);
    ::send(fd, greeting, sizeof greeting, MSG_NOSIGNAL);
    std::uint8_t theirs[Remote::kGreetingBytes];
    if (!Remote::ReadExactly(fd, theirs, sizeof theirs)) return false;
    std::vector<std::uint8_t> request;
    std::string why;
    if (!Remote::ReadFrame(fd, &request, &why)) return false;
    Remote::WireReader reader(request.data(), request.size());
    return reader.Header(header);
}

bool Eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Releases wait for the caller's next request and travel ahead of it; no
// release is lost when no request comes or the connection ends meanwhile.
TEST(RemoteConnection, WaitingReleasesReachThePeer) {
    enum class Then { kNextCall, kNoCall, kCallThenNoCall, kClientCloses };
    constexpr int kLong = 600000;  // never reached: only the call or the end sends them
    const struct {
        const char* name;
        int delayMs;
        Then then;
    } rows[] = {
        {"ahead of the next call", kLong, Then::kNextCall},
        {"by the connection's thread when no call comes", 1, Then::kNoCall},
        {"at once without a delay", 0, Then::kNoCall},
        // The first releases go with a call, which leaves the connection's
        // thread asleep; the next ones, with no call after them, must still
        // wake it.
        {"by the connection's thread after a call took the ones before", 1,
         Then::kCallThenNoCall},
        {"freed by the peer when the connection ends first", kLong, Then::kClientCloses},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConnectionPair pair(row.delayMs);
        ComPtr<IDispatch> root = pair.Root();
        const int before = remotetest::g_liveScriptObjects;
        {
            Variant many;
            ASSERT_EQ(CallByName(root.Get(), "MakeMany", {Variant(std::int32_t{30})}, &many),
                      S_OK);
            EXPECT_EQ(pair.server->ExportCount(), 31u);
        }
        EXPECT_EQ(pair.client->ProxyCount(), 1u);  // the proxies went at once
        if (row.delayMs == kLong) {
            // Nothing has been sent yet: the peer still holds the objects.
            EXPECT_EQ(pair.server->ExportCount(), 31u);
            EXPECT_EQ(remotetest::g_liveScriptObjects, before + 30);
        }
        switch (row.then) {
            case Then::kNextCall:
                // Sent in the same write before the request: served first.
                ASSERT_EQ(CallByName(root.Get(), "Ping", {}), S_OK);
                EXPECT_EQ(pair.server->ExportCount(), 1u);
                EXPECT_TRUE(Eventually([&] { return remotetest::g_liveScriptObjects == before; }));
                break;
            case Then::kNoCall:
                EXPECT_TRUE(Eventually([&] { return pair.server->ExportCount() == 1u; }));
                EXPECT_TRUE(Eventually([&] { return remotetest::g_liveScriptObjects == before; }));
                ASSERT_EQ(CallByName(root.Get(), "Ping", {}), S_OK);
                break;
            case Then::kCallThenNoCall: {
                ASSERT_EQ(CallByName(root.Get(), "Ping", {}), S_OK);
                {
                    Variant more;
                    ASSERT_EQ(
                        CallByName(root.Get(), "MakeMany", {Variant(std::int32_t{30})}, &more),
                        S_OK);
                    EXPECT_EQ(pair.server->ExportCount(), 31u);
                }
                EXPECT_TRUE(Eventually([&] { return pair.server->ExportCount() == 1u; }));
                EXPECT_TRUE(Eventually([&] { return remotetest::g_liveScriptObjects == before; }));
                ASSERT_EQ(CallByName(root.Get(), "Ping", {}), S_OK);
                break;
            }
            case Then::kClientCloses:
                pair.client->Close();
                pair.server->WaitClosed();
                EXPECT_EQ(pair.server->ExportCount(), 0u);
                EXPECT_EQ(remotetest::g_liveScriptObjects, before);
                EXPECT_EQ(CallByName(root.Get(), "Ping", {}), RPC_E_DISCONNECTED);
                break;
        }
    }
}

TEST(RemoteConnection, AReleasedSourceRaisesNoMoreEvents) {
    // The client's releases wait for its next call: the call that would
    // raise the event finds the source gone.
    for (const int delayMs : {600000, 0}) {
        SCOPED_TRACE(delayMs);
        ConnectionPair pair(delayMs);
        ComPtr<IDispatch> root = pair.Root();
        auto sink = ScriptObject::Create();
        std::atomic<int> events{0};
        sink->Add("Event", [&](const ScriptArgs&, VARIANT*) {
            ++events;
            return S_OK;
        });
        {
            Variant source;
            ASSERT_EQ(CallByName(root.Get(), "Source", {}, &source), S_OK);
            ASSERT_EQ(CallByName(source.pdispVal, "Advise",
                                 {Variant(static_cast<IDispatch*>(sink.Get()))}),
                      S_OK);
            Variant raised;
            ASSERT_EQ(CallByName(root.Get(), "Raise", {}, &raised), S_OK);
            EXPECT_EQ(raised.lVal, 1);
            EXPECT_EQ(events, 1);
            EXPECT_EQ(pair.client->ExportCount(), 1u);  // the sink
        }
        if (delayMs == 0)  // sent at once, but served by the peer's own thread
            EXPECT_TRUE(Eventually([&] { return pair.server->ExportCount() == 1u; }));
        Variant raised;
        ASSERT_EQ(CallByName(root.Get(), "Raise", {}, &raised), S_OK);
        EXPECT_EQ(raised.lVal, 0);
        EXPECT_EQ(events, 1);
        // The source's reference of the sink came back with it (the peer's
        // release waits for no call of its own).
        EXPECT_TRUE(Eventually([&] { return pair.client->ExportCount() == 0u; }));
    }
}

TEST(RemoteConnection, APeerThatGoesAwayReleasesEverythingItHeld) {
    ConnectionPair pair;
    ComPtr<IDispatch> root = pair.Root();
    const int before = remotetest::g_liveScriptObjects;
    Variant many;
    ASSERT_EQ(CallByName(root.Get(), "MakeMany", {Variant(std::int32_t{50})}, &many), S_OK);
    EXPECT_EQ(remotetest::g_liveScriptObjects, before + 50);
    pair.client->Close();
    pair.server->WaitClosed();
    EXPECT_TRUE(pair.serverClosed);
    EXPECT_EQ(pair.server->ExportCount(), 0u);
    EXPECT_EQ(remotetest::g_liveScriptObjects, before);
    // The client's proxies are disconnected, not dangling.
    EXPECT_EQ(CallByName(root.Get(), "Ping", {}), RPC_E_DISCONNECTED);
}

TEST(RemoteConnection, ClosingTheServerSideDisconnectsTheClientsProxies) {
    ConnectionPair pair;
    ComPtr<IDispatch> root = pair.Root();
    Variant child;
    ASSERT_EQ(CallByName(root.Get(), "Child", {}, &child), S_OK);
    pair.server->Close();
    pair.client->WaitClosed();
    Variant name;
    EXPECT_EQ(CallByName(child.pdispVal, "Name", {}, &name, nullptr, DISPATCH_PROPERTYGET),
              RPC_E_DISCONNECTED);
}

// ---- A hostile peer, speaking raw bytes to a serving connection ----

class RawPeer {
  public:
    // `messageMs`: the server's limit for one message (short in the tests
    // of that limit, so that they wait no longer than needed).
    explicit RawPeer(int messageMs = Remote::ConnectionOptions::kDefaultMessageMs) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        m_fd = fds[1];
        std::thread greeter([&] {
            std::uint8_t greeting[Remote::kGreetingBytes];
            Remote::MakeGreeting(greeting);
            ::send(m_fd, greeting, sizeof greeting, MSG_NOSIGNAL);
        });
        Remote::ConnectionOptions options;
        options.messageMs = messageMs;
        options.createInstance = [](const CLSID&, const IID& iid, IUnknown** out) {
            auto object = ScriptObject::Create();
            return object->QueryInterface(iid, reinterpret_cast<void**>(out));
        };
        std::string error;
        server = Remote::Connection::Open(fds[0], options, &error);
        greeter.join();
        std::uint8_t theirs[Remote::kGreetingBytes];
        EXPECT_TRUE(Remote::ReadExactly(m_fd, theirs, sizeof theirs));
    }
    ~RawPeer() {
        ::close(m_fd);
        if (server) server->WaitClosed();
    }
    void SendRaw(const std::vector<std::uint8_t>& bytes) {
        ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void SendBody(const Remote::WireWriter& body) { Remote::SendFrame(m_fd, body.Data()); }
    void CloseWrite() { ::shutdown(m_fd, SHUT_WR); }
    // Makes the server's object of handle 1.
    void CreateObject() {
        Remote::WireWriter w;
        w.Header({Remote::MessageKind::kCreateInstance, 9, 9});
        w.Guid(kRootClass);
        w.Guid(IID_IDispatch);
        SendBody(w);
        std::vector<std::uint8_t> reply;
        std::string why;
        EXPECT_TRUE(Remote::ReadFrame(m_fd, &reply, &why)) << why;
    }
    std::shared_ptr<Remote::Connection> server;

  private:
    int m_fd = -1;
};

Remote::WireWriter RawRequest(Remote::MessageKind kind) {
    Remote::WireWriter writer;
    writer.Header({kind, 1, 77});
    return writer;
}

TEST(RemoteConnection, MalformedInputEndsOnlyThatConnection) {
    ConnectionPair bystander;
    ComPtr<IDispatch> root = bystander.Root();
    struct Row {
        const char* name;
        std::function<void(RawPeer&)> send;
        const char* reason;
    } rows[] = {
        {"oversized length",
         [](RawPeer& p) {
             p.SendRaw({0xFF, 0xFF, 0xFF, 0x7F});
         },
         "a message of"},
        {"length below the header",
         [](RawPeer& p) {
             p.SendRaw({3, 0, 0, 0, 1, 2, 3});
         },
         "a message of 3 bytes"},
        {"truncated",
         [](RawPeer& p) {
             p.SendRaw({40, 0, 0, 0, 5, 1, 0});
             p.CloseWrite();
         },
         "cut short"},
        {"unknown kind",
         [](RawPeer& p) {
             Remote::WireWriter w;
             w.U8(99);
             w.U32(1);
             w.U64(1);
             p.SendBody(w);
         },
         "unknown message kind 99"},
        {"unknown handle",
         [](RawPeer& p) {
             auto w = RawRequest(Remote::MessageKind::kInvoke);
             w.U64(12345);
             w.I32(1);
             w.U32(0);
             w.U16(DISPATCH_METHOD);
             w.U32(0);
             w.U32(0);
             w.U8(1);
             p.SendBody(w);
         },
         "unknown handle 12345"},
        {"unknown type",
         [](RawPeer& p) {
             p.CreateObject();
             auto w = RawRequest(Remote::MessageKind::kInvoke);
             w.U64(1);
             w.I32(1);
             w.U32(0);
             w.U16(DISPATCH_METHOD);
             w.U32(1);
             w.U8(0);
             w.U16(0x77);
             p.SendBody(w);
         },
         "unknown type 119"},
        {"deep nesting",
         [](RawPeer& p) {
             p.CreateObject();
             auto w = RawRequest(Remote::MessageKind::kInvoke);
             w.U64(1);
             w.I32(1);
             w.U32(0);
             w.U16(DISPATCH_METHOD);
             w.U32(1);
             w.U8(0);
             // VARIANT vectors of one element, each holding the next.
             for (unsigned i = 0; i <= Remote::kMaxNesting; ++i) {
                 w.U16(VT_ARRAY | VT_VARIANT);
                 w.U8(1);
                 w.U16(1);
                 w.U32(1);
                 w.I32(0);
             }
             w.U16(VT_EMPTY);
             p.SendBody(w);
         },
         "nested deeper"},
        {"activation request cut short",
         [](RawPeer& p) { p.SendBody(RawRequest(Remote::MessageKind::kGetActiveObject)); },
         "needs 16 bytes"},
        {"reply to no call",
         [](RawPeer& p) { p.SendBody(RawRequest(Remote::MessageKind::kReply)); },
         "a reply to no call"},
        {"release of a handle never given",
         [](RawPeer& p) {
             auto w = RawRequest(Remote::MessageKind::kRelease);
             w.U32(1);
             w.U64(5);
             w.U32(1);
             p.SendBody(w);
         },
         "it does not hold"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawPeer peer;
        ASSERT_TRUE(peer.server);
        row.send(peer);
        peer.server->WaitClosed();
        EXPECT_NE(peer.server->CloseReason().find(row.reason), std::string::npos)
            << peer.server->CloseReason();
        EXPECT_EQ(CallByName(root.Get(), "Ping", {}), S_OK);
    }
}

// A peer that starts a message and then stops, or sends it a byte at a
// time for longer than the limit, is cut off when the limit has passed
// since the message's first byte, however steadily it trickles; the
// connection's reader is free again and other connections go on.
TEST(RemoteConnection, AMessageNotCompleteWithinTheLimitEndsThatConnection) {
    ConnectionPair bystander;
    ComPtr<IDispatch> root = bystander.Root();
    constexpr int kLimitMs = 200;
    struct Row {
        const char* name;
        std::function<void(RawPeer&)> send;
    } rows[] = {
        {"half a length, then silence",
         [](RawPeer& p) {
             p.SendRaw({40, 0});
         }},
        {"the length and half the body, then silence",
         [](RawPeer& p) {
             p.SendRaw({40, 0, 0, 0, 5, 1, 0, 0});
         }},
        {"a byte every 50 ms",
         [](RawPeer& p) {
             p.SendRaw({40, 0, 0, 0});
             // 40 bytes at this pace take 2 s: five times the limit.
             for (int i = 0; i < 40 && p.server->IsOpen(); ++i) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
                 p.SendRaw({0});
             }
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawPeer peer(kLimitMs);
        ASSERT_TRUE(peer.server);
        row.send(peer);
        peer.server->WaitClosed();
        EXPECT_NE(peer.server->CloseReason().find("not complete within 200 ms"), std::string::npos)
            << peer.server->CloseReason();
        EXPECT_EQ(CallByName(root.Get(), "Ping", {}), S_OK);
    }
}

// The limit is one for a message, not for a connection at rest: a peer
// that waits longer than the limit between whole messages is served.
TEST(RemoteConnection, AConnectionAtRestBetweenMessagesStaysOpen) {
    RawPeer peer(100);
    ASSERT_TRUE(peer.server);
    peer.CreateObject();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(peer.server->IsOpen()) << peer.server->CloseReason();
    peer.CreateObject();
    EXPECT_TRUE(peer.server->IsOpen()) << peer.server->CloseReason();
}

// A reply that starts and does not end within the limit fails the call
// that waits for it (the caller reads it itself) and ends the connection.
TEST(RemoteConnection, AReplyNotCompleteWithinTheLimitFailsItsCall) {
    constexpr int kLimitMs = 200;
    struct Row {
        const char* name;
        std::size_t sentOfReply;  // bytes of the framed reply sent
        bool trickle;             // then a byte every 50 ms, for 2 s
    } rows[] = {
        {"half a length, then silence", 2, false},
        {"the length and part of the body, then silence", 9, false},
        {"the length, then a byte every 50 ms", 4, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        const int raw = fds[1];
        std::thread peer([&] {
            Remote::MessageHeader header;
            if (!GreetAndReadFirstHeader(raw, &header)) return;
            // A whole reply would be: length, header, HRESULT, null object.
            Remote::WireWriter reply;
            reply.U32(40);
            reply.Header({Remote::MessageKind::kReply, header.callId, header.chain});
            reply.I32(S_OK);
            ::send(raw, reply.Data().data(), row.sentOfReply, MSG_NOSIGNAL);
            for (int i = 0; row.trickle && i < 40; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const std::uint8_t zero = 0;
                if (::send(raw, &zero, 1, MSG_NOSIGNAL) != 1) break;
            }
        });
        Remote::ConnectionOptions options;
        options.messageMs = kLimitMs;
        std::string error;
        auto client = Remote::Connection::Open(fds[0], options, &error);
        ASSERT_TRUE(client) << error;
        ComPtr<IDispatch> object;
        EXPECT_EQ(client->CreateInstance(kRootClass, IID_IDispatch,
                                         reinterpret_cast<void**>(object.Receive())),
                  RPC_E_DISCONNECTED);
        EXPECT_NE(client->CloseReason().find("not complete within 200 ms"), std::string::npos)
            << client->CloseReason();
        EXPECT_FALSE(client->IsOpen());
        peer.join();
        client->WaitClosed();
        ::close(raw);
    }
}

// A caller whose request is larger than the socket can take gives the
// socket back while it waits for room: a peer that serves on one thread and
// writes its reply before it reads the rest of the request (as it may, once
// it has the call's header) is read meanwhile. A caller that kept the
// socket would wait for room that the peer never makes, and the peer for a
// reader that never comes.
TEST(RemoteConnection, ACallerWaitingForRoomLetsThePeersReplyBeRead) {
    // Each far beyond what a local socket holds in both directions.
    constexpr std::size_t kRequestChars = 4u << 20;
    constexpr std::size_t kReplyChars = 3u << 20;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const int raw = fds[1];
    std::atomic<std::size_t> requestBytesRead{0};
    std::thread peer([&] {
        // The root object: handle 1.
        Remote::MessageHeader header;
        if (!GreetAndReadFirstHeader(raw, &header)) return;
        Remote::WireWriter rootReply;
        rootReply.Header({Remote::MessageKind::kReply, header.callId, header.chain});
        rootReply.I32(S_OK);
        Remote::ObjectRef root;
        root.tag = Remote::ObjectTag::kSenderObject;
        root.handle = 1;
        root.dispatch = true;
        Remote::WriteObjectRef(rootReply, root);
        if (!Remote::SendFrame(raw, rootReply.Data())) return;
        // The call's length and header only; then the whole reply, and only
        // then the rest of the request.
        std::uint8_t head[4 + Remote::kMessageHeaderBytes];
        if (!Remote::ReadExactly(raw, head, sizeof head)) return;
        const std::uint32_t length = static_cast<std::uint32_t>(head[0]) |
                                     (static_cast<std::uint32_t>(head[1]) << 8) |
                                     (static_cast<std::uint32_t>(head[2]) << 16) |
                                     (static_cast<std::uint32_t>(head[3]) << 24);
        Remote::WireReader call(head + 4, Remote::kMessageHeaderBytes);
        if (!call.Header(&header) || header.kind != Remote::MessageKind::kInvoke ||
            length < Remote::kMessageHeaderBytes)
            return;
        Remote::WireWriter reply;
        reply.Header({Remote::MessageKind::kReply, header.callId, header.chain});
        reply.I32(S_OK);
        reply.U8(1);
        Variant answer(std::string(kReplyChars, 'r'));
        if (FAILED(Remote::WriteVariant(reply, answer, nullptr))) return;
        reply.U32(0);  // no [out] values
        reply.U32(0);  // argument error index
        reply.U8(0);   // no error information
        if (!Remote::SendFrame(raw, reply.Data())) return;
        std::vector<std::uint8_t> rest(length - Remote::kMessageHeaderBytes);
        if (Remote::ReadExactly(raw, rest.data(), rest.size()))
            requestBytesRead = sizeof head + rest.size();
    });
    std::string error;
    auto client = Remote::Connection::Open(fds[0], {}, &error);
    EXPECT_TRUE(client) << error;
    ComPtr<IDispatch> object;
    const HRESULT made = client ? client->CreateInstance(kRootClass, IID_IDispatch,
                                                         reinterpret_cast<void**>(object.Receive()))
                                : E_FAIL;
    EXPECT_EQ(made, S_OK);
    if (made != S_OK) {
        // The peer waits for what will not come: let it go.
        ::shutdown(raw, SHUT_RDWR);
        peer.join();
        if (client) client->Close();
        ::close(raw);
        return;
    }
    // A caller stuck with the socket never comes back by itself: after a
    // minute (a bound against the hang, not a timing) both ends are shut,
    // which fails the call.
    std::atomic<bool> returned{false};
    std::thread guard([&] {
        if (!Eventually([&] { return returned.load(); })) {
            ADD_FAILURE() << "the caller and the peer wait for each other";
            ::shutdown(raw, SHUT_RDWR);
            client->Close();
        }
    });
    // By its id: the peer answers no name.
    Variant argument(std::string(kRequestChars, 'q'));
    DISPPARAMS params{&argument, nullptr, 1, 0};
    Variant result;
    const HRESULT hr = object->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                      &result, nullptr, nullptr);
    returned = true;
    guard.join();
    peer.join();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    if (result.vt == VT_BSTR) EXPECT_EQ(SysStringLen(result.bstrVal), kReplyChars);
    // The peer read the whole request after its reply had gone.
    EXPECT_GT(requestBytesRead.load(), 2 * kRequestChars);
    object = ComPtr<IDispatch>();
    client->Close();
    client->WaitClosed();
    ::close(raw);
}

TEST(RemoteConnection, APeerWithoutTheGreetingOrOfAnotherUserIsRefused) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> greeting;
        uid_t allowed;
        const char* reason;
    } rows[] = {
        {"wrong magic", std::vector<std::uint8_t>(Remote::kGreetingBytes, 'x'), geteuid(),
         "does not speak"},
        {"another user", {}, geteuid() + 1, "is not let in"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        if (!row.greeting.empty())
            ::send(fds[1], row.greeting.data(), row.greeting.size(), MSG_NOSIGNAL);
        Remote::ConnectionOptions options;
        options.allowedUser = row.allowed;
        std::string error;
        EXPECT_FALSE(Remote::Connection::Open(fds[0], options, &error, 2000));
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
        ::close(fds[1]);
    }
}

}  // namespace
