// calvora_job_prepare: the first process of a user's job, run fresh by the
// whole-job benchmark (job_bench.cpp): draws the coaxial example of
// examples/example_set.h through the model document, labels it, meshes it
// with the vertex spacing for about <nodes> mesh nodes and saves its model,
// data and problem files into <folder> (created when missing; a results file
// left there is removed, as it would not fit the new mesh).
//
//   calvora_job_prepare <folder> <nodes>
//
// On success prints one line on standard output,
//   nodes <mesh nodes> draw_s <s> mesh_s <s> save_s <s>
// (the seconds of the three steps inside the process, for reading the
// whole-process figures) and exits with 0; a failure is reported on standard
// error with exit status 1, unusable arguments with 2.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/coax_size.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const double target = argc == 3 ? std::strtod(argv[2], &end) : 0.0;
    if (argc != 3 || end == argv[2] || *end != '\0' || !(target >= 100.0 && target <= 1e8)) {
        std::fprintf(stderr, "usage: %s <folder> <nodes, 100 to 1e8>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    try {
        const Examples::Example* coax = Examples::FindExample("coaxial");
        if (coax == nullptr) throw std::runtime_error("no coaxial example");
        std::filesystem::create_directories(folder);
        std::filesystem::remove(std::filesystem::path(folder) / (std::string(coax->name) + ".res"));

        auto start = Clock::now();
        Examples::ProblemBuilder builder(folder, coax->kind, coax->coordinateClass);
        coax->draw(builder);
        builder.Spacing(BenchCoax::SpacingFor(target));
        const double drawSeconds = SecondsSince(start);

        start = Clock::now();
        const int nodes = builder.Mesh();
        const double meshSeconds = SecondsSince(start);

        start = Clock::now();
        builder.Write(coax->name);
        const double saveSeconds = SecondsSince(start);

        std::printf("nodes %d draw_s %.4f mesh_s %.4f save_s %.4f\n", nodes, drawSeconds,
                    meshSeconds, saveSeconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), e.what());
        return 1;
    }
}
