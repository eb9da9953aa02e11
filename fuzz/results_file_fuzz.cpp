// The results file: the input is a whole results file, read the two ways
// the program reads one.
// - The layout readers of the solve stages: the header, the final layout
//   with its time list and layer offsets, a circuit block.
// - The post-processor: the bytes become the results file of a small solved
//   heat problem, opened as a steady problem (kind 2) and as a transient one
//   (kind 3, the same record layout), the first, second and last layers
//   selected, values located and a point's trend read through all layers.
//   A layer offset handed out must lie inside the file.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "fuzz/fuzz_support.h"
#include "platform/mem_file.h"
#include "post/point_location.h"
#include "post/results_reader.h"
#include "post/show_doc.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"

namespace {

// The solved problem whose results file the input replaces, made once.
struct Solved {
    fuzz::SmallProblem files;
    CProblemDoc* problem = nullptr;
    ~Solved() {
        if (problem != nullptr) CloseDocumentIfNoViews(problem);
    }
};

Solved& Problem() {
    static Solved solved;
    static const bool made = [] {
        Solved& s = solved;
        s.files = fuzz::BuildSmallProblem(fuzz::SmallProblem::Kind::AxisymmetricHeat,
                                          fuzz::WorkFile("results"), "heat");
        s.problem = OpenForBatch(s.files.problemPath);
        if (s.problem == nullptr || !fuzz::SolveAndPostSolve(*s.problem))
            fuzz::Fault("the fixed heat problem does not solve");
        return true;
    }();
    (void)made;
    return solved;
}

void Layouts(const std::uint8_t* data, std::size_t size) {
    const auto file = [&] {
        auto f = std::make_unique<CMemFile>();
        f->Attach(std::vector<std::uint8_t>(data, data + size));
        f->SetFilePath("fuzz.res");
        return f;
    };
    fuzz::Refusable([&] {
        auto f = file();
        ReadResultsHeader(*f);
        BinaryReader in(*f, "fuzz.res");
        ReadCircuitBlock(in, 64);
    });
    fuzz::Refusable([&] {
        auto f = file();
        const FinalResultsLayout layout(*f);
        const std::uint32_t n = layout.GetLayerCount();
        if (FinalResultsLayout::HasTimeList(n) && layout.GetTimes().size() != n)
            fuzz::Fault("a time list of another length than the layer count");
        for (std::uint32_t i : {0u, n / 2, n - 1}) {
            if (i >= n) continue;
            layout.SeekLayer(*f, i);
            if (f->GetPosition() > size) fuzz::Fault("a layer offset beyond the file");
        }
    });
}

void PostProcessor(CProblemDoc& problem, int kind) {
    problem.m_nKind = kind;
    auto doc = std::make_unique<ShowSpace::ShowDoc>();
    doc->m_bAutoDelete = false;
    if (!doc->OpenFor(problem)) return;
    fuzz::Refusable([&] {
        ShowSpace::CResult* result = doc->GetResult();
        if (result == nullptr) return;
        const int layers = static_cast<int>(result->GetLayers().size());
        for (const ShowSpace::TimeLayer& layer : result->GetLayers()) {
            if (layer.offset < 0 ||
                static_cast<std::uint64_t>(layer.offset) > result->File().GetLength())
                fuzz::Fault("a layer offset beyond the file");
        }
        for (int n : {0, -1, 1, layers - 1}) {
            if (n > 0 && n >= layers) continue;
            result->SelectLayer(n);
        }
        if (layers > 0) result->SelectLayerByTime(result->GetLayers().front().time);
        for (const auto& [x, y] : {std::pair{0.5f, 0.2f}, std::pair{0.3f, 0.7f}}) {
            ShowSpace::FieldPoint record;
            ShowSpace::PostBlock* block = nullptr;
            ShowSpace::GetLocalValuesAt(*doc, x, y, &record, &block);
            if (block != nullptr && record.link != nullptr) {
                ShowSpace::CTimeTrend trend;
                trend.Read(*doc, block, record.link, x, y);
            }
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    Solved& solved = Problem();
    Layouts(data, size);
    fuzz::WriteFile(solved.files.resultsPath, fuzz::Bytes(data, size));
    for (int kind : {2, 3}) PostProcessor(*solved.problem, kind);
    solved.problem->m_nKind = 2;
    return 0;
}
