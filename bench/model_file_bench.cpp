// calvora_model_file_bench: the model file's save and load on the coaxial
// example meshed with about 3k, 7k and 12k nodes (the sizes of a study
// point, bench/atelion_bench.cpp), in memory so that only the format's own
// work is timed.
//
// BM_ModelSave meshes the model again before every save (untimed), so that
// the save reads a mesh just built, as a point's save does, rather than one
// the previous save left in the caches; BM_ModelSaveAgain saves the same
// model again and again. BM_ModelLoad loads the saved bytes
// into a fresh document each time (the document's making and taking down
// untimed), from memory and from a file on disk. Counters: mesh nodes and the file's bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "bench/coax_size.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "platform/file.h"
#include "platform/mem_file.h"

namespace {

struct MeshedCoax {
    BenchProcess::BenchFolder dir;
    Examples::ProblemBuilder builder;
    int nodes = 0;

    explicit MeshedCoax(double wanted)
        : dir("calvora-model-file-bench-"), builder(dir.Path(), 0, 0) {
        const Examples::Example* example = Examples::FindExample("coaxial");
        if (example == nullptr) throw std::runtime_error("no coaxial example");
        example->draw(builder);
        builder.Spacing(BenchCoax::SpacingFor(wanted));
        nodes = builder.Mesh();
    }
};

std::vector<std::uint8_t> Saved(ModelSpace::CModelDocImpl& doc) {
    CMemFile file;
    ModelSpace::SaveModelFile(doc, file);
    const auto length = static_cast<std::size_t>(file.GetLength());
    std::vector<std::uint8_t> bytes(length);
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<unsigned>(length));
    return bytes;
}

void BM_ModelSave(benchmark::State& state) {
    MeshedCoax coax(static_cast<double>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        coax.builder.Mesh();
        CMemFile file(1 << 20);
        state.ResumeTiming();
        ModelSpace::SaveModelFile(coax.builder.Model(), file);
        state.PauseTiming();
        bytes = static_cast<std::size_t>(file.GetLength());
        state.ResumeTiming();
    }
    state.counters["nodes"] = coax.nodes;
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The same model saved again and again: its records stay in the caches.
void BM_ModelSaveAgain(benchmark::State& state) {
    MeshedCoax coax(static_cast<double>(state.range(0)));
    CMemFile file(1 << 20);
    for (auto _ : state) {
        file.SeekToBegin();
        ModelSpace::SaveModelFile(coax.builder.Model(), file);
    }
    state.counters["nodes"] = coax.nodes;
    state.counters["bytes"] = static_cast<double>(file.GetLength());
}

void BM_ModelLoad(benchmark::State& state) {
    MeshedCoax coax(static_cast<double>(state.range(0)));
    std::vector<std::uint8_t> bytes = Saved(coax.builder.Model());
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<ModelSpace::CModelDocImpl>();
        CMemFile file(bytes.data(), bytes.size());
        state.ResumeTiming();
        ModelSpace::LoadModelFile(*doc, file);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["nodes"] = coax.nodes;
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

// The same from a file on disk, as a program opens a model: the page cache
// holds it after the first round.
void BM_ModelLoadFromDisk(benchmark::State& state) {
    MeshedCoax coax(static_cast<double>(state.range(0)));
    const std::vector<std::uint8_t> bytes = Saved(coax.builder.Model());
    const std::string path = coax.dir.Path() + "/coax.mod";
    {
        CFile out(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        out.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<ModelSpace::CModelDocImpl>();
        state.ResumeTiming();
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
        ModelSpace::LoadModelFile(*doc, file);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["nodes"] = coax.nodes;
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

BENCHMARK(BM_ModelSave)->Arg(3000)->Arg(7000)->Arg(12000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelSaveAgain)->Arg(3000)->Arg(7000)->Arg(12000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelLoad)->Arg(3000)->Arg(7000)->Arg(12000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelLoadFromDisk)->Arg(3000)->Arg(7000)->Arg(12000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
