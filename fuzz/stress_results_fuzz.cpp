// Stress results as the post-processor reads them: the input is the results
// file of a small solved plane-stress problem (two materials, a held edge, a
// pressure). The stress results document opens it and is asked for the
// solution, the stresses and every local value at points across both
// blocks and on their interface, and for its ranges. A damaged file must be
// refused with the documented exceptions; one that opens must answer.

#include <cstdint>
#include <memory>
#include <utility>

#include "fuzz/fuzz_support.h"
#include "post/stress/stress_results.h"
#include "problem/problem_doc.h"

namespace {

struct Solved {
    fuzz::SmallProblem files;
    CProblemDoc* problem = nullptr;
};

Solved& Problem() {
    static Solved solved = [] {
        Solved s;
        s.files = fuzz::BuildSmallProblem(fuzz::SmallProblem::Kind::PlaneStress,
                                          fuzz::WorkFile("stress"), "stress");
        s.problem = OpenForBatch(s.files.problemPath);
        if (s.problem == nullptr || !fuzz::SolveThroughDriver(*s.problem))
            fuzz::Fault("the fixed stress problem does not solve");
        return s;
    }();
    return solved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    Solved& solved = Problem();
    fuzz::WriteFile(solved.files.resultsPath, fuzz::Bytes(data, size));
    auto doc = std::make_unique<ShowSpaceStress::ShowDoc>();
    doc->m_bAutoDelete = false;
    if (!doc->OpenFor(*solved.problem)) return 0;
    fuzz::Refusable([&] {
        doc->RecomputeAllRanges();
        for (const auto& [x, y] : {std::pair{0.5f, 0.2f}, std::pair{0.3f, 0.7f},
                                   std::pair{0.5f, 0.4f}, std::pair{0.999f, 0.001f}}) {
            ShowSpaceStress::StressSample sample;
            ShowSpace::PostBlock* block = nullptr;
            if (!doc->SolutionAt(x, y, sample, &block) || block == nullptr) continue;
            doc->StressAt(sample, *block, x, y);
            doc->LocalValuesOf(sample, *block, x, y);
            doc->BlockMinimum(*block);
            doc->BlockMaximum(*block);
            for (int code = 0; code < ShowSpaceStress::kStressValueCount; ++code)
                doc->IsValueMissing(code, block);
        }
    });
    return 0;
}
