#include "platform/com/client/activation.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/class_objects.h"
#include "platform/com/com_ptr.h"
#include "platform/com/remote/connection.h"
#include "platform/com/remote/endpoint.h"
#include "platform/com/running_object.h"
#include "platform/registry/registry.h"

extern char** environ;

namespace ComClient {

namespace {

std::mutex g_activationMutex;
// The open connection to each serving process, by its socket name.
std::map<std::string, std::shared_ptr<Remote::Connection>> g_activationConnections;
pid_t g_lastStarted = 0;
// The servers this process started that still run (reaped ones leave, so
// a process id the system hands out again is never taken for one of them).
// Never destroyed: the thread that reaps a server may outlive main.
std::set<pid_t>& RunningStarted() {
    static auto* started = new std::set<pid_t>();
    return *started;
}

void ActivationSay(std::string* error, const std::string& text) {
    if (error) *error = text;
}

std::string ActivationClassKey(const CLSID& clsid) { return "CLSID\\" + GuidToString(clsid); }

std::string ActivationServerPath(const CLSID& clsid, const char* kind) {
    const RegistryKey key =
        RegistryKey::Open(RegistryHive::ClassesRoot, ActivationClassKey(clsid) + "\\" + kind);
    if (!key) return {};
    return key.GetString("").value_or(std::string());
}

// A connection to the process behind `entry`, shared with earlier callers.
std::shared_ptr<Remote::Connection> ActivationConnect(const std::string& entry, std::string* error,
                                                      bool* absent) {
    const std::string target = Remote::EntryTarget(entry);
    {
        std::lock_guard lock(g_activationMutex);
        auto it = g_activationConnections.find(target);
        if (!target.empty() && it != g_activationConnections.end()) {
            if (it->second->IsOpen()) {
                if (absent) *absent = false;
                return it->second;
            }
            g_activationConnections.erase(it);
        }
    }
    auto connection = Remote::ConnectToEntry(entry, error, absent);
    if (!connection) return nullptr;
    std::lock_guard lock(g_activationMutex);
    g_activationConnections[target] = connection;
    return connection;
}

// Splits LocalServer32: a quoted path or a first word, then words.
std::vector<std::string> ActivationSplitCommand(const std::string& text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) break;
        std::string word;
        if (text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string::npos) return {};
            word = text.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t') word += text[i++];
        }
        words.push_back(word);
    }
    return words;
}

std::string ActivationTail(const std::string& path, std::size_t most) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() > most) all = "..." + all.substr(all.size() - most);
    return all;
}

// Starts the class's local server and waits for its entry; under the
// class's start lock.
HRESULT ActivationStartServer(const CLSID& clsid, const std::string& folder,
                              const ActivationOptions& options, std::string* error) {
    const std::string command = ActivationServerPath(clsid, "LocalServer32");
    std::vector<std::string> words = ActivationSplitCommand(command);
    if (words.empty()) {
        ActivationSay(error, "the class " + GuidToString(clsid) + " has no server registered");
        return REGDB_E_CLASSNOTREG;
    }
    struct stat info {};
    if (::stat(words[0].c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(words[0].c_str(), X_OK) != 0) {
        ActivationSay(error, "the server of " + GuidToString(clsid) + " (" + words[0] +
                                 ") is not an executable file");
        return CO_E_SERVER_EXEC_FAILURE;
    }
    words.push_back("/Automation");
    const std::string errPath =
        folder + "/start-" + GuidToString(clsid) + "-" + std::to_string(getpid()) + ".err";
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: the server outlives the client that started it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, words[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (errFd >= 0) ::close(errFd);
    if (spawned != 0) {
        ::unlink(errPath.c_str());
        ActivationSay(error, words[0] + ": " + std::strerror(spawned));
        return CO_E_SERVER_EXEC_FAILURE;
    }
    g_lastStarted = pid;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.startTimeoutMs);
    const std::string entry = Remote::ClassEntryName(clsid);
    for (;;) {
        if (!Remote::EntryTarget(entry).empty()) {
            ::unlink(errPath.c_str());
            // The server's process is reaped when it ends, so that it never
            // lingers as a zombie of this client.
            {
                std::lock_guard lock(g_activationMutex);
                RunningStarted().insert(pid);
            }
            std::thread([pid] {
                ::waitpid(pid, nullptr, 0);
                std::lock_guard lock(g_activationMutex);
                RunningStarted().erase(pid);
            }).detach();
            return S_OK;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            std::string how = WIFEXITED(status)
                                  ? "exit status " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status));
            ActivationSay(error, words[0] + " ended (" + how + ") before it served " +
                                     GuidToString(clsid) + ": " + ActivationTail(errPath, 2000));
            ::unlink(errPath.c_str());
            return CO_E_SERVER_EXEC_FAILURE;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGTERM);
            // A program that never served may never reach the loop that acts
            // on SIGTERM either (it can be waiting on a start of its own):
            // it is given a few seconds, then ended, so none is left behind.
            std::thread([pid] {
                for (int tick = 0; tick < 50; ++tick) {
                    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }).detach();
            ActivationSay(error, words[0] + " did not serve " + GuidToString(clsid) + " within " +
                                     std::to_string(options.startTimeoutMs) +
                                     " ms: " + ActivationTail(errPath, 2000));
            ::unlink(errPath.c_str());
            return CO_E_SERVER_EXEC_FAILURE;
        }
        // Waiting on another process's start-up: there is no event to wait
        // on across processes but the entry it publishes.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Forgets a cached connection (without closing it: objects of it may still
// be in use) so that it is never handed out again.
void ActivationForget(const std::shared_ptr<Remote::Connection>& connection) {
    std::lock_guard lock(g_activationMutex);
    std::erase_if(g_activationConnections,
                  [&](const auto& named) { return named.second == connection; });
}

// One activation through the class's entry, starting the server when none
// runs; `used` is the connection the request went through (null when none
// was reached).
HRESULT ActivationLocalOnce(const CLSID& clsid, const IID& iid, void** object, std::string* error,
                            const ActivationOptions& options,
                            std::shared_ptr<Remote::Connection>* used) {
    bool absent = false;
    const std::string entry = Remote::ClassEntryName(clsid);
    if (auto connection = ActivationConnect(entry, error, &absent)) {
        *used = connection;
        return connection->CreateInstance(clsid, iid, object);
    }
    if (!absent) return CO_E_SERVER_EXEC_FAILURE;
    if (!options.startServer) {
        ActivationSay(error, "no server of " + GuidToString(clsid) + " runs");
        return MK_E_UNAVAILABLE;
    }
    std::string folderError;
    const std::string folder = Remote::EndpointFolder(&folderError);
    if (folder.empty()) {
        ActivationSay(error, folderError);
        return E_ACCESSDENIED;
    }
    // One start per class at a time, across processes: whoever holds the
    // lock starts the server, the rest find it when they get the lock.
    const std::string lockPath = folder + "/start-" + GuidToString(clsid) + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0) {
        if (lockFd >= 0) ::close(lockFd);
        ActivationSay(error, lockPath + ": " + std::strerror(errno));
        return E_ACCESSDENIED;
    }
    HRESULT hr = S_OK;
    auto connection = ActivationConnect(entry, error, &absent);
    if (!connection && absent) {
        hr = ActivationStartServer(clsid, folder, options, error);
        if (SUCCEEDED(hr)) connection = ActivationConnect(entry, error, &absent);
    }
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    if (FAILED(hr)) return hr;
    if (!connection) return CO_E_SERVER_EXEC_FAILURE;
    *used = connection;
    return connection->CreateInstance(clsid, iid, object);
}

HRESULT ActivationLocal(const CLSID& clsid, const IID& iid, void** object, std::string* error,
                        const ActivationOptions& options) {
    // A server that has decided to end (its last client let go) answers
    // CO_E_SERVER_STOPPING, having withdrawn its entry first; one that ended
    // while the request travelled drops the connection. Either way no object
    // was made and the entry no longer leads there, so the next attempt finds
    // the server that took its place or starts one. Each attempt passes over
    // one ending server, so a few attempts are plenty.
    constexpr int kActivationAttempts = 4;
    HRESULT hr = CO_E_SERVER_STOPPING;
    for (int attempt = 0; attempt < kActivationAttempts; ++attempt) {
        std::shared_ptr<Remote::Connection> used;
        hr = ActivationLocalOnce(clsid, iid, object, error, options, &used);
        const bool ending =
            used && (hr == CO_E_SERVER_STOPPING || (hr == RPC_E_DISCONNECTED && !used->IsOpen()));
        if (!ending) return hr;
        ActivationForget(used);
    }
    ActivationSay(
        error, "every server of " + GuidToString(clsid) + " that answered was ending; try again");
    return hr;
}

HRESULT ActivationInproc(const CLSID& clsid, const IID& iid, void** object, std::string* error,
                         bool* registered) {
    *registered = false;
    const std::string path = ActivationServerPath(clsid, "InprocServer32");
    if (path.empty()) return REGDB_E_CLASSNOTREG;
    *registered = true;
    // The library stays loaded for the life of the process: its objects
    // may be anywhere.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        ActivationSay(error, path + ": " + ::dlerror());
        return CO_E_DLLNOTFOUND;
    }
    using GetClassObject = HRESULT (*)(const CLSID&, const IID&, void**);
    auto entry = reinterpret_cast<GetClassObject>(::dlsym(library, "DllGetClassObject"));
    if (entry == nullptr) {
        ActivationSay(error, path + " has no DllGetClassObject");
        return CO_E_ERRORINDLL;
    }
    ComPtr<IClassFactory> factory;
    HRESULT hr = entry(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Receive()));
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, iid, object);
}

}  // namespace

HRESULT ClassIdFromProgId(const std::string& progId, CLSID* clsid) {
    const RegistryKey key = RegistryKey::Open(RegistryHive::ClassesRoot, progId + "\\CLSID");
    if (!key) return REGDB_E_CLASSNOTREG;
    const std::optional<std::string> text = key.GetString("");
    if (!text || !GuidFromString(*text, clsid)) return REGDB_E_CLASSNOTREG;
    return S_OK;
}

HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** object, std::string* error,
                       const ActivationOptions& options) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // A class this process serves itself.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, object);
    if (hr != REGDB_E_CLASSNOTREG) return hr;
    bool registered = false;
    hr = ActivationInproc(clsid, iid, object, error, &registered);
    if (registered) return hr;
    return ActivationLocal(clsid, iid, object, error, options);
}

HRESULT CreateObject(const std::string& progId, IDispatch** object, std::string* error,
                     const ActivationOptions& options) {
    CLSID clsid;
    if (FAILED(ClassIdFromProgId(progId, &clsid))) {
        ActivationSay(error, "\"" + progId + "\" is not a registered class");
        return REGDB_E_CLASSNOTREG;
    }
    return CreateInstance(clsid, IID_IDispatch, reinterpret_cast<void**>(object), error, options);
}

HRESULT GetActiveObject(const CLSID& clsid, IUnknown** object, std::string* error) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (SUCCEEDED(::GetActiveObject(clsid, nullptr, object))) return S_OK;
    bool absent = false;
    auto connection = ActivationConnect(Remote::RunningEntryName(clsid), error, &absent);
    if (!connection) {
        if (absent) ActivationSay(error, "no running object of " + GuidToString(clsid));
        return MK_E_UNAVAILABLE;
    }
    return connection->GetActiveObject(clsid, object);
}

HRESULT GetActiveObject(const std::string& progId, IDispatch** object, std::string* error) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    CLSID clsid;
    if (FAILED(ClassIdFromProgId(progId, &clsid))) {
        ActivationSay(error, "\"" + progId + "\" is not a registered class");
        return REGDB_E_CLASSNOTREG;
    }
    ComPtr<IUnknown> running;
    const HRESULT hr = GetActiveObject(clsid, running.Receive(), error);
    if (FAILED(hr)) return hr;
    return running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

pid_t LastStartedServer() { return g_lastStarted; }

bool ServerStartedHere(IUnknown* object) {
    const pid_t server = Remote::PeerPidOf(object);
    if (server <= 0) return false;
    std::lock_guard lock(g_activationMutex);
    return RunningStarted().contains(server);
}

void DisconnectAll() {
    std::map<std::string, std::shared_ptr<Remote::Connection>> connections;
    {
        std::lock_guard lock(g_activationMutex);
        connections.swap(g_activationConnections);
    }
    for (auto& [name, connection] : connections) connection->Close();
}

}  // namespace ComClient
