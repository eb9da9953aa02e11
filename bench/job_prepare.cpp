// calvora_job_prepare: the first process of a user's job, run fresh by the
// whole-job benchmark (job_bench.cpp): draws an example of
// examples/example_set.h (the coaxial capacitor, or the AC slab with
// "ac_slab") through the model document, labels it, meshes it with the
// vertex spacing for about <nodes> mesh nodes and saves its model, data and
// problem files into <folder> (created when missing; a results file left
// there is removed, as it would not fit the new mesh).
//
//   calvora_job_prepare <folder> <nodes> [coaxial | ac_slab]
//
// On success prints one line on standard output,
//   nodes <mesh nodes> draw_s <s> mesh_s <s> save_s <s>
// (the seconds of the three steps inside the process, for reading the
// whole-process figures) and exits with 0 without taking the model down; a
// failure is reported on standard error with exit status 1, unusable
// arguments with 2.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench/coax_size.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The vertex spacing for about `nodes` mesh nodes of the example, or 0 for
// an example the benchmark does not size.
double SpacingFor(const std::string& example, double nodes) {
    if (example == "coaxial") return BenchCoax::SpacingFor(nodes);
    if (example == "ac_slab") {
        constexpr double kArea = 2 * Examples::Setup::kAcSlabD * Examples::Setup::kAcSlabH;
        return std::sqrt(kArea * BenchCoax::kDensity / nodes);
    }
    return 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const double target = argc == 3 || argc == 4 ? std::strtod(argv[2], &end) : 0.0;
    const std::string exampleName = argc == 4 ? argv[3] : "coaxial";
    if ((argc != 3 && argc != 4) || end == argv[2] || *end != '\0' ||
        !(target >= 100.0 && target <= 1e8) || SpacingFor(exampleName, target) <= 0.0) {
        std::fprintf(stderr, "usage: %s <folder> <nodes, 100 to 1e8> [coaxial | ac_slab]\n",
                     argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    try {
        const Examples::Example* example = Examples::FindExample(exampleName);
        if (example == nullptr) throw std::runtime_error("no example " + exampleName);
        std::filesystem::create_directories(folder);
        std::filesystem::remove(std::filesystem::path(folder) /
                                (std::string(example->name) + ".res"));

        auto start = Clock::now();
        Examples::ProblemBuilder builder(folder, example->kind, example->coordinateClass);
        example->draw(builder);
        builder.Spacing(SpacingFor(exampleName, target));
        const double drawSeconds = SecondsSince(start);

        start = Clock::now();
        const int nodes = builder.Mesh();
        const double meshSeconds = SecondsSince(start);

        start = Clock::now();
        builder.Write(example->name);
        const double saveSeconds = SecondsSince(start);

        std::printf("nodes %d draw_s %.4f mesh_s %.4f save_s %.4f\n", nodes, drawSeconds,
                    meshSeconds, saveSeconds);
        // The files are written and closed: taking the model down record by
        // record (a million mesh nodes, the undo history) would only make the
        // user wait for memory the system reclaims at once.
        if (std::fflush(stdout) != 0) return 1;
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), e.what());
        return 1;
    }
}
