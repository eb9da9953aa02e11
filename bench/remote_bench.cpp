// Automation across processes: a property get's round trip and a 100,000-
// element array, both over a socket pair between two connections of this
// process (the protocol alone) and against a started Calvex (its GUI thread
// serving), in a private registry and runtime folder.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/bench_process.h"
#include "platform/com/client/activation.h"
#include "platform/com/com_object.h"
#include "platform/com/remote/connection.h"
#include "platform/com/safearray.h"

// Times IDispatch::Invoke made through a remote connection, one call per iteration. The two timed
// loops, BenchPropertyGet and BenchArray, take a plain IDispatch and a DISPID, so the same loop
// can run against whichever peer a fixture has connected. The fixtures BenchPair and BenchCalvex
// do their set-up in the constructor and their shutdown in the destructor, both outside the timed
// loop. Their destructors release the interface pointer before the connection beneath it is
// closed.
extern char** environ;

namespace {

// A server object with a property (DISPID 1) and an echo (DISPID 2).
class BenchObjectImpl : public IDispatch {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    // Both interface ids answer the same IDispatch pointer, and no reference is added here.
    void* GetInterface(const IID& iid) noexcept {
        return iid == IID_IUnknown || iid == IID_IDispatch ? static_cast<IDispatch*>(this)
                                                           : nullptr;
    }
    // A count of zero tells callers there is no type information, so members are reached by DISPID
    // alone.
    HRESULT GetTypeInfoCount(unsigned int* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR*, unsigned int, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, unsigned int*) override {
        // Every id other than 1 falls through to the echo, which reads rgvarg[0] without
        // consulting cArgs. The caller must therefore pass an argument and a result.
        if (id == 1) {
            result->vt = VT_I4;
            result->lVal = 42;
            return S_OK;
        }
        return VariantCopy(result, &params->rgvarg[0]);
    }
};

struct BenchPair {
    std::shared_ptr<Remote::Connection> server, client;
    ComPtr<IDispatch> object;
    BenchPair() {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        // The two ends open on separate threads, so neither has to finish before the other can
        // begin.
        std::thread serving([&] {
            Remote::ConnectionOptions options;
            // The class id is ignored, which is why the client can ask for GUID_NULL.
            options.createInstance = [](const CLSID&, const IID& iid, IUnknown** out) {
                return ComObject<BenchObjectImpl>::Create()->QueryInterface(
                    iid, reinterpret_cast<void**>(out));
            };
            std::string error;
            server = Remote::Connection::Open(fds[0], options, &error);
        });
        std::string error;
        client = Remote::Connection::Open(fds[1], {}, &error);
        // The thread uses the local fds and writes the server member by reference, so it must end
        // before the constructor goes on.
        serving.join();
        client->CreateInstance(GUID_NULL, IID_IDispatch,
                               reinterpret_cast<void**>(object.Receive()));
    }
    ~BenchPair() {
        // The object goes first, while its connection is still open. Both ends are then closed
        // before either is waited for, so no wait depends on a close still to come.
        object = nullptr;
        client->Close();
        server->Close();
        server->WaitClosed();
        client->WaitClosed();
    }
};

void BenchPropertyGet(benchmark::State& state, IDispatch* object, DISPID id) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    for (auto _ : state) {
        Variant value;
        if (FAILED(object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                                  nullptr)))
            state.SkipWithError("the property get failed");
        benchmark::DoNotOptimize(value.lVal);
    }
}

void BenchArray(benchmark::State& state, IDispatch* object, DISPID id) {
    Variant array;
    array.vt = VT_ARRAY | VT_R8;
    array.parray = SafeArrayCreateVector(VT_R8, 0, 100000);
    double* data = static_cast<double*>(array.parray->pvData);
    // Filled once, before timing: element i holds i * 0.5, so the last is 49999.5.
    for (int i = 0; i < 100000; ++i) data[i] = i * 0.5;
    for (auto _ : state) {
        DISPPARAMS params{&array, nullptr, 1, 0};
        Variant back;
        if (FAILED(
                object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &back, nullptr, nullptr)))
            state.SkipWithError("the call failed");
        benchmark::DoNotOptimize(back.parray);
    }
    // Each iteration sends the array and gets it back: 2 * 100000 * 8 = 1,600,000 bytes.
    state.SetBytesProcessed(state.iterations() * 2 * 100000 * 8);
}

void BM_PropertyGetSocketPair(benchmark::State& state) {
    BenchPair pair;
    BenchPropertyGet(state, pair.object.Get(), 1);
}
// Real time is reported because the serving work runs outside the calling thread, whose CPU time
// would miss it.
BENCHMARK(BM_PropertyGetSocketPair)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ArrayEchoSocketPair(benchmark::State& state) {
    BenchPair pair;
    BenchArray(state, pair.object.Get(), 2);
}
BENCHMARK(BM_ArrayEchoSocketPair)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Calvex started by activation in a private registry and runtime folder.
struct BenchCalvex {
    std::filesystem::path folder;
    ComPtr<IDispatch> application;
    std::string error;
    BenchCalvex() {
        folder = BenchProcess::MakeTempFolder("calvora-bench-");
        ::setenv("CALVORA_REGISTRY_ROOT", (folder / "registry").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string calvex = CALVORA_CALVEX, regserver = "/Regserver";
        char* argv[] = {calvex.data(), regserver.data(), nullptr};
        pid_t pid = 0;
        // The registration run inherits the variables set above through environ, and is waited for
        // so that it has ended before the object is requested by name.
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0)
            ::waitpid(pid, nullptr, 0);
        ComClient::CreateObject("Calvora.Application", application.Receive(), &error);
    }
    ~BenchCalvex() {
        if (application) {
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            application->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
        }
        // The folder holds the registry and is the runtime folder, so it is removed only after the
        // disconnect. The error_code overload keeps a failed removal from throwing out of the
        // destructor.
        application = nullptr;
        ComClient::DisconnectAll();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

void BM_PropertyGetCalvex(benchmark::State& state) {
    BenchCalvex calvex;
    if (!calvex.application) {
        state.SkipWithError(calvex.error.c_str());
        return;
    }
    // Member 20, the serving process's id.
    BenchPropertyGet(state, calvex.application.Get(), 20);
}
BENCHMARK(BM_PropertyGetCalvex)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
