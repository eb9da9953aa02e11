// make_system_registry: writes the read-only system layer of the registry
// into an installed tree (lib/calvora/registry), as the package carries it,
// so that every user's registry finds the program, its add-ins, the study
// servers and the shipped exploring objects before any start.
//
//     make_system_registry PREFIX
//
// PREFIX is where the tree lies now (the install's destination, DESTDIR
// included); the package may put it elsewhere (/usr), and a user may move
// an installed tree.
//
// Every registration runs as a user would run it, through the installed
// programs' and libraries' own entry points, against a private registry,
// home and runtime folder: the register switches of the installed Calvex
// (its classes, document types and add-ins) and TGD (its server), each
// in-process server's registration entry point, and the study program's
// registration of each shipped exploring object (its catalogue entry).
// Paths that name the tree are then written as kRegistryPrefixToken, which
// the layer reads as the folder of the tree it lies in. The desktop files
// the register switch writes into its private home are dropped: the
// package installs its own. Exit 0 when every step succeeded; each failure
// is printed.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/com/module_registration.h"
#include "platform/registry/registry.h"
#include "study/atelion/com/com_bridges.h"
#include "study/atelion/process.h"
#include "study/atelion/study_controller.h"

namespace fs = std::filesystem;

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "make_system_registry: %s\n", what.c_str());
    return 1;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    if (from.empty() || from == to) return text;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Rewrites, below `key`, every text value naming a staged path.
bool RewriteKey(RegistryStore& store, const std::string& key,
                const std::vector<std::pair<std::string, std::string>>& prefixes,
                std::vector<RegistryStore::KeyedValue>* changes) {
    std::vector<RegistryValue> values;
    if (store.Values(key, &values) != RegStatus::Ok) return false;
    for (RegistryValue& v : values) {
        if (v.type != RegType::String && v.type != RegType::ExpandString &&
            v.type != RegType::MultiString)
            continue;
        std::string bytes(v.data.begin(), v.data.end());
        std::string rewritten = bytes;
        for (const auto& [from, to] : prefixes) rewritten = Replaced(rewritten, from, to);
        if (rewritten == bytes) continue;
        v.data.assign(rewritten.begin(), rewritten.end());
        changes->push_back({key, v});
    }
    std::vector<std::string> names;
    if (store.SubkeyNames(key, &names) != RegStatus::Ok) return false;
    for (const std::string& name : names) {
        if (!RewriteKey(store, key.empty() ? name : key + "\\" + name, prefixes, changes))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: make_system_registry PREFIX");
    std::error_code ec;
    fs::path staged = fs::absolute(argv[1], ec).lexically_normal();
    if (staged.filename().empty()) staged = staged.parent_path();
    const std::string finalPrefix = kRegistryPrefixToken;
    const fs::path canonical = fs::canonical(staged, ec);
    if (ec) return Fail(staged.string() + ": " + ec.message());
    const fs::path lib = staged / "lib" / "calvora";
    const fs::path layer = lib / "registry";
    const std::string calvex = (staged / "bin" / "Calvex").string();
    if (access(calvex.c_str(), X_OK) != 0) return Fail(calvex + " is not installed");

    // The layer is made anew: nothing of an earlier install is kept.
    fs::remove_all(layer, ec);
    fs::create_directories(layer, ec);
    if (ec) return Fail(layer.string() + ": " + ec.message());
    std::string pattern = (fs::temp_directory_path() / "calvora-system-registry-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return Fail("cannot make a private folder in " + pattern);
    const fs::path work = pattern;
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{work};
    for (const char* sub : {"home", "data", "config", "cache", "runtime"})
        fs::create_directories(work / sub, ec);
    fs::permissions(work / "runtime", fs::perms::owner_all, ec);
    // This process and the programs it starts register into the layer,
    // with nothing of the caller's settings.
    const std::pair<const char*, std::string> environment[] = {
        {"CALVORA_REGISTRY_ROOT", layer.string()},
        {"CALVORA_SYSTEM_REGISTRY", ""},
        {"HOME", (work / "home").string()},
        {"XDG_DATA_HOME", (work / "data").string()},
        {"XDG_CONFIG_HOME", (work / "config").string()},
        {"XDG_CACHE_HOME", (work / "cache").string()},
        {"XDG_RUNTIME_DIR", (work / "runtime").string()},
        {"QT_QPA_PLATFORM", "offscreen"},
    };
    for (const auto& [name, value] : environment) setenv(name, value.c_str(), 1);
    unsetenv("CALVORA_MODULE_DIR");
    unsetenv("CALVORA_HELP_DIR");

    // The local servers: Calvex (Calvora.Application, its document types
    // and add-ins) and TGD (TGD.SimpleInterface).
    int failures = 0;
    for (const char* program : {"Calvex", "TGD"}) {
        const std::string path = (staged / "bin" / program).string();
        int code = 0;
        if (!Atelion::RunAndWait({path, "/Register"}, 120000, &code) || code != 0)
            failures += Fail(path + " /Register failed (exit code " + std::to_string(code) + ")");
    }

    // The in-process servers, and the shipped exploring objects with the
    // study program's catalogue entry (the objects whose points may be
    // solved side by side say so).
    for (const char* server : {"AK.so", "Random.so", "Sondara.so"}) {
        std::string message;
        if (CallModuleRegistration((lib / server).string(), false, &message) !=
            ModuleRegistrationResult::kDone)
            failures += Fail(message);
    }
    struct Shipped {
        const char* file;
        bool parallel;
    };
    const Shipped objects[] = {{"Coax.so", true}, {"CoaxAsync.so", false}};
    {
        Atelion::StudyController controller(Atelion::ComObjectFactory(),
                                            Atelion::ComIteratorFactory());
        for (const Shipped& object : objects) {
            const std::string path = (lib / "objects" / object.file).string();
            std::string message;
            if (CallModuleRegistration(path, false, &message) != ModuleRegistrationResult::kDone) {
                failures += Fail(message);
                continue;
            }
            if (!controller.RegisterNew(path, "", true, object.parallel))
                failures += Fail(path + ": the study program's catalogue entry was not written");
        }
    }

    // The tree's paths are written as the token.
    std::vector<std::pair<std::string, std::string>> prefixes = {
        {canonical.string(), finalPrefix}, {staged.string(), finalPrefix}};
    for (RegistryHive hive :
         {RegistryHive::ClassesRoot, RegistryHive::CurrentUser, RegistryHive::LocalMachine}) {
        const std::string file = (layer / RegistryHiveFileName(hive)).string();
        if (!fs::exists(file)) continue;
        RegistryStore store(file);
        std::vector<RegistryStore::KeyedValue> changes;
        if (!RewriteKey(store, "", prefixes, &changes) ||
            (!changes.empty() && store.SetValues(changes) != RegStatus::Ok))
            failures += Fail(file + ": the paths could not be rewritten");
    }
    // Only the hives: the stores' lock files are of no use to a reader.
    for (const auto& entry : fs::directory_iterator(layer, ec)) {
        if (entry.path().extension() != ".hive") fs::remove(entry.path(), ec);
        else fs::permissions(entry.path(), fs::perms(0644), ec);
    }
    return failures == 0 ? 0 : 1;
}
