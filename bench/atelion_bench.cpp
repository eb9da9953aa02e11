// A parametric study of 16 points solved at 1, 2 and 4 points at once: the
// fixture Coax.so sweeps the coaxial capacitor's inner radius a = 2 ... 17
// mm (b = 20 mm) against real Calvex processes, in a private registry and
// runtime folder. At 1 the points are solved in this process one after the
// other against one Calvex; at 2 and 4 in worker slots (Atelpoint --slot),
// each with one Calvex for the points it runs, started with the session and
// ready before the timed sweep (at 1 the Calvex is started before it too).
// Counters: points, points per second, the speed-up over the 1-point run
// of the same process, and the machine's one-minute load at the end of the
// sweep (the machine may be shared).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/client/activation.h"
#include "platform/com/com_ptr.h"
#include "study/atelion/com/com_bridges.h"
#include "study/atelion/study_controller.h"

extern char** environ;

namespace {

int AtelionBenchRun(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The private registry with everything registered, made once per run.
struct AtelionBenchSetup {
    std::filesystem::path folder;
    std::string library;
    AtelionBenchSetup() {
        namespace fs = std::filesystem;
        // Made new and private (mkdtemp): the folder holds the registry and
        // a library the benchmark loads, and lies in the shared temporary
        // folder.
        std::string pattern = (fs::temp_directory_path() / "atelion-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
        folder = pattern;
        ::setenv("CALVORA_REGISTRY_ROOT", (folder / "registry").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        AtelionBenchRun({CALVORA_CALVEX, "/Regserver"});
        AtelionBenchRun({CALVORA_REGSVR, "/s", CALVORA_AK_MODULE});
        AtelionBenchRun({CALVORA_REGSVR, "/s", CALVORA_RANDOM_MODULE});
        library = (folder / "Coax.so").string();
        fs::copy_file(CALVORA_COAX_MODULE, library, fs::copy_options::overwrite_existing);
        fs::create_directories(folder / "Coax_Files");
        for (const char* ext : {".pbm", ".des", ".mod"})
            fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial" + ext,
                          folder / "Coax_Files" / (std::string("coaxial") + ext),
                          fs::copy_options::overwrite_existing);
    }
    ~AtelionBenchSetup() {
        ComClient::DisconnectAll();
        // The Calvex this process started ends with its last client and
        // writes its profile into the private registry as it goes: the
        // folder is removed once every child has ended.
        while (::waitpid(-1, nullptr, 0) > 0) {
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

AtelionBenchSetup& AtelionBench() {
    static AtelionBenchSetup setup;
    return setup;
}

double g_onePointSeconds = 0;

void BM_CoaxSweep16(benchmark::State& state) {
    AtelionBenchSetup& setup = AtelionBench();
    const int atOnce = static_cast<int>(state.range(0));
    std::int32_t points = 0;
    double seconds = 0;
    for (auto _ : state) {
        Atelion::StudyController controller(Atelion::ComObjectFactory(),
                                            Atelion::ComIteratorFactory());
        if (!controller.RegisterNew(setup.library, CALVORA_REGSVR, false, true)) {
            state.SkipWithError("Coax.so cannot be registered");
            return;
        }
        controller.SetPointSolver(CALVORA_ATELPOINT);
        controller.SetPointsAtOnce(atOnce);
        controller.NewSession2("Coax");
        auto& doc = controller.Doc();
        const auto a = doc.AllParams->Item(std::string("Inner radius"));
        a->IsVariable = true;
        auto v = doc.InitVariable(*a);
        v->Min = 2;
        v->Max = 17;
        v->Step = 1;
        doc.SetVary(0, v);
        doc.VaryCount = 1;
        controller.Iterators().Init(&doc, nullptr);
        // The slots started with the session; the sweep begins once they
        // are ready, as it does for a user who opened the session earlier.
        // At 1 the object's Calvex is started before the sweep too (the
        // object attaches to it), so both sides start from running ones.
        ComPtr<IDispatch> warm;
        if (atOnce == 1 &&
            FAILED(ComClient::CreateObject("Calvora.Application", warm.Receive(), nullptr))) {
            state.SkipWithError("Calvex cannot be started");
            return;
        }
        if (atOnce > 1 && controller.WaitForSlots() != atOnce) {
            state.SkipWithError("not every slot got ready");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        controller.Solve();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        points = doc.ResValues->AllCount();
        if (points != 16 || !doc.PointErrors.empty())
            state.SkipWithError("not every point was solved");
        warm = nullptr;
        ComClient::DisconnectAll();
    }
    if (atOnce == 1) g_onePointSeconds = seconds;
    state.counters["points"] = points;
    state.counters["points_per_s"] = seconds > 0 ? points / seconds : 0;
    if (g_onePointSeconds > 0) state.counters["speedup"] = g_onePointSeconds / seconds;
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
}
BENCHMARK(BM_CoaxSweep16)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
