// The nonlinear passes of the scalar solvers and the norms they measure.

#include "solver/nonlinear_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/file.h"
#include "problem/solve_dialog.h"
#include "solver/skeleton_cg.h"
#include "solver/solver.h"

namespace SolverSpace {

double PassInnerTolerance(int pass, double ratio, double previousChange, double target) {
    if (!std::isfinite(ratio)) ratio = 1.0;
    double c = previousChange <= 1.0 ? std::min(0.001 * std::min(ratio, previousChange), 1e-9)
                                     : target * 0.0001;
    if (pass > 12) c = std::ldexp(c, -pass);
    // A change of 0 (an exact solution) would ask for a tolerance of 0.
    return std::max(c, kInnerToleranceFloor);
}

double SolverBlock::InteriorNorm() const {
    double sum = 0.0;
    if (interiorNodes == nullptr) return sum;
    for (int i = 0; i < interiorCount; ++i) {
        const double r = interiorNodes[static_cast<std::size_t>(i)].rightSide;
        sum += r * r;
    }
    return sum;
}

double SolverEdge::ChainNorm() const {
    double sum = 0.0;
    if (innerNodes == nullptr) return sum;
    for (int i = 0; i < innerCount; ++i) {
        const double r = Inner(i).rightSide;
        sum += r * r;
    }
    return sum;
}

double Solver::SolveCorrection(double innerTolerance) {
    // The right side is the residual: the solution is the correction of
    // every free value. Conductors of constrained current and a coupled
    // circuit get their source currents from the outer iteration around the
    // correction solves, which accepts the correction itself.
    const double sum =
        SolveWithConstraints(kOuterToInnerTolerance * innerTolerance, innerTolerance);
    firstPass = 0;
    return sum;
}

void Solver::RunNonlinearPasses(CFile& modelFile, int64_t meshStart, double target) {
    const bool steady = setup.outputInterval == 0;
    const int passLine =
        steady ? SolveDialog::kFirstIterationLine : SolveDialog::kSecondIterationLine;
    const unsigned passText = steady ? kTextSteadyPass : kTextTransientPass;
    const int passBar = steady ? SolveDialog::kFirstIterationBar : SolveDialog::kSecondIterationBar;

    // The first pass solves from the start values with fixed tolerances.
    nonlinearPasses = 1;
    ++totalNonlinearPasses;
    const double s0 = AssemblePass(modelFile);
    const double r0 = SolveCorrection(kFirstPassInnerTolerance);
    if (!std::isfinite(r0)) ThrowMessageId(kMsgIterationNotFinite);

    if (r0 != 0.0) {
        // Later passes: the change of each is measured against the first.
        firstPass = 0;
        if (progress != nullptr) progress->SetProgressPercent(5, passBar);
        int withoutDecrease = 0;
        double previousChange = 1.0;
        for (int pass = 2;; ++pass) {
            if (pass > kMaxNonlinearPasses) ThrowMessageId(kMsgPassLimit);
            if (progress != nullptr) {
                progress->SetPass(pass);
                progress->FormatMessage(passLine, passText, {pass});
                progress->SetStage(SolveDialog::kStageIterating);
            }
            // 3b. The residual and Jacobian at the current values.
            modelFile.Seek(meshStart, CFile::begin);
            nonlinearPasses = pass;
            ++totalNonlinearPasses;
            const double s = AssemblePass(modelFile);
            const double ratio = s0 != 0.0 ? s / s0 : 1.0;
            // The inner tolerance follows the change of the pass before.
            const double inner = PassInnerTolerance(pass, ratio, previousChange, target);
            const double change = SolveCorrection(inner) / r0;
            if (!std::isfinite(change)) ThrowMessageId(kMsgIterationNotFinite);
            // Passes that stop decreasing the change end the solve.
            if (change >= previousChange) {
                if (++withoutDecrease >= kMaxPassesWithoutDecrease)
                    ThrowMessageId(kMsgPassesNotConverging);
            } else {
                withoutDecrease = 0;
            }
            // The pass bar shows how far the change is on the way to the
            // target, on a logarithmic scale.
            if (progress != nullptr) {
                const double f =
                    std::clamp(std::log(std::fabs(change)) / std::log(target), 0.02, 1.0);
                progress->SetProgressPercent(
                    static_cast<int>((std::isfinite(f) ? f : 1.0) * 100 + 0.5), passBar);
            }
            if (change < target) break;
            previousChange = change;
        }
    }
    if (progress != nullptr) {
        progress->SetProgressPercent(100, passBar);
        progress->FormatMessage(passLine, kTextPassesDone);
        progress->SetStage(SolveDialog::kStageIterationDone);
    }
}

}  // namespace SolverSpace
