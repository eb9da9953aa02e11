// The solve path: the input is a model file, written as the model of two fixed
// small problems (plane electrostatics and axisymmetric heat
// transfer, their data files labelling the blocks "Lower" and "Upper", the
// edges "Ground" and "Plate" and the vertex "Pin"). Each problem is opened
// as a batch solve opens it and solved in-process without the mesher: the
// linear solver, then the post-solve stage, and a solved problem's results
// are opened in the post-processor and a value located. A failure must be
// recorded in the problem's solve result and leave no results file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "post/point_location.h"
#include "post/show_doc.h"
#include "problem/problem_doc.h"

namespace {

struct Problems {
    fuzz::SmallProblem electrostatic;
    fuzz::SmallProblem heat;
};

// Both problems in one folder, each with its own copy of the model.
const Problems& Fixed() {
    static const Problems problems = [] {
        const std::string folder = fuzz::WorkFile("solve");
        Problems p;
        p.electrostatic =
            fuzz::BuildSmallProblem(fuzz::SmallProblem::Kind::Electrostatic, folder, "square");
        p.heat = fuzz::BuildSmallProblem(fuzz::SmallProblem::Kind::AxisymmetricHeat, folder,
                                         "square_heat");
        return p;
    }();
    return problems;
}

void Solve(const fuzz::SmallProblem& files) {
    std::filesystem::remove(files.resultsPath);
    CProblemDoc* problem = OpenForBatch(files.problemPath);
    if (problem == nullptr) return;
    const bool solved = fuzz::SolveAndPostSolve(*problem);
    if (!solved) {
        if (!problem->m_SolveResult.Failed()) fuzz::Fault("a failed solve recorded no failure");
        if (std::filesystem::exists(files.resultsPath))
            fuzz::Fault("a failed solve left its results file");
    } else {
        auto doc = std::make_unique<ShowSpace::ShowDoc>();
        doc->m_bAutoDelete = false;
        if (doc->OpenFor(*problem)) {
            fuzz::Refusable([&] { ShowSpace::GetLocalValuesAt(*doc, 0.5f, 0.2f); });
        }
    }
    CloseDocumentIfNoViews(problem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    const Problems& problems = Fixed();
    fuzz::WriteFile(problems.electrostatic.modelPath, fuzz::Bytes(data, size));
    fuzz::WriteFile(problems.heat.modelPath, fuzz::Bytes(data, size));
    Solve(problems.electrostatic);
    Solve(problems.heat);
    return 0;
}
