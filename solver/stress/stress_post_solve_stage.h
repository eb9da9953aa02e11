#pragma once
// StressPostSolveStage: the post-solve stage of stress problems (kind 4).
// It reads the stress solver's results file (x and y displacement as
// doubles per node, see stress_solver.h) and writes the final results file:
// per node the displacement (two floats) and the fitted strain (xx, yy, xy
// as three floats; xy half the engineering shear), with one strain per side
// at inner nodes of two-sided edges and one per sector at vertices where
// several regions meet. The strain is the symmetric part of the gradient
// that the weighted least-squares fit of solver/field_fit.h gives for each
// displacement component over a node's neighbours inside one block; there
// are no interface corrections. A stress result has one layer and no time
// list.
//
// The frame (files, numbered copy, header, progress, cancel, failures and
// their reports) is SolverSpace::PostSolveStage. The mesh comes through
// ModelSpace::ModelTopology and AreaMeshReader (every index checked); the
// active blocks, edges and vertices are those of the stress solver (blocks
// whose label has all three moduli, edges and vertices beside them), so the
// layer is read in the solver's node order.
//
// Sides and sectors: an edge between two active blocks is two-sided when it
// has a label or the blocks have different labels; it is a true interface
// when its label has a condition (prescribed displacement, traction or
// pressure) or the two labels' materials differ (polar axes, an elastic
// constant beyond the relative tolerance 0.001, thermal strain). Strains of
// nodes on true interfaces come from each side's block alone; elsewhere the
// fits of all blocks around a node are summed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "solver/post_solve_stage.h"

struct StressAreaBody;
struct SAEdgeBody;

namespace SolverSpaceStress {

// Strain (xx, yy, xy), xy half the engineering shear strain.
struct StrainTriple {
    double xx = 0.0;
    double yy = 0.0;
    double xy = 0.0;
};

// The least-squares sums of both displacement components (their geometric
// parts are the same).
struct StrainSums {
    SolverSpace::GradientSums u;
    SolverSpace::GradientSums v;

    void Add(const StrainSums& other) {
        u.Add(other.u);
        v.Add(other.v);
    }
};

// The strain of a fit; a singular fit gives zero strain.
StrainTriple SolveStrain(const StrainSums& sums);

class StressPostSolveStage : public SolverSpace::PostSolveStage {
  public:
    StressPostSolveStage(CProblemDoc& problem, SolveDialog* progress);
    ~StressPostSolveStage() override;

  protected:
    void ReadMesh(CFile& modelFile) override;
    void LoadLabelData() override;
    void ResolveLabels() override;
    void DropInactiveEdgeData() override;
    void ReadLayer(SolverSpace::StageReader& input, SolverSpace::StageReader& model,
                   SolverSpace::StageWriter& output) override;
    void WriteLayer(SolverSpace::StageWriter& output) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The stage's entry: builds the stage, runs it, destroys it (also when the
// run throws) and answers 0 on success, -1 on failure.
int RunStressPostSolveStage(CProblemDoc& problem, SolveDialog* progress);

}  // namespace SolverSpaceStress
