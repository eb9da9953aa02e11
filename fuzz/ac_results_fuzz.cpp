// AC results as the post-processor reads them: the input is the results
// file of a small solved AC magnetics problem (copper below air, two
// prescribed edges). The AC results document opens it and is asked for the
// complex solution at points across both blocks and on their interface, for
// its conductors and ranges. A damaged file must be refused with the
// documented exceptions; one that opens must answer.

#include <cstdint>
#include <memory>
#include <utility>

#include "fuzz/fuzz_support.h"
#include "post/eddy/harmonic_results.h"
#include "post/point_location.h"
#include "problem/problem_doc.h"

namespace {

struct Solved {
    fuzz::SmallProblem files;
    CProblemDoc* problem = nullptr;
};

Solved& Problem() {
    static Solved solved = [] {
        Solved s;
        s.files = fuzz::BuildSmallProblem(fuzz::SmallProblem::Kind::AcMagnetics,
                                          fuzz::WorkFile("ac"), "ac");
        s.problem = OpenForBatch(s.files.problemPath);
        if (s.problem == nullptr || !fuzz::SolveThroughDriver(*s.problem))
            fuzz::Fault("the fixed AC problem does not solve");
        return s;
    }();
    return solved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    Solved& solved = Problem();
    fuzz::WriteFile(solved.files.resultsPath, fuzz::Bytes(data, size));
    auto doc = std::make_unique<ShowSpaceEddy::ShowDoc>();
    doc->m_bAutoDelete = false;
    if (!doc->OpenFor(*solved.problem)) return 0;
    fuzz::Refusable([&] {
        doc->RecomputeAllRanges();
        doc->GetFrequency();
        for (const ShowSpaceEddy::Conductor& conductor : doc->Conductors()) (void)conductor.value;
        for (const auto& [x, y] : {std::pair{0.5f, 0.2f}, std::pair{0.3f, 0.7f},
                                   std::pair{0.5f, 0.4f}, std::pair{0.999f, 0.001f}}) {
            ShowSpaceEddy::HarmonicSample sample;
            ShowSpace::PostBlock* block = nullptr;
            if (doc->SolutionAt(x, y, sample, &block) && block != nullptr) doc->ConductorOf(*block);
            ShowSpace::GetLocalValuesAt(*doc, x, y);
        }
    });
    return 0;
}
