#pragma once
// ACPostSolveStage: the post-solve stage of the AC kinds 6 (AC magnetics)
// and 8 (AC conduction). It reads the AC solver's results file (see
// ac_solver.h: the header, the circuit block when the problem has a
// circuit, the conductor block, then a complex value as two doubles per
// live vertex, chain node and interior node in model order) and writes the
// final results file the AC post-processor reads:
//
//   header (the solver's, unchanged: one layer, no time list)
//   circuit block (copied: a 32-bit count n, then 2n eight-byte values)
//   conductor block (copied: ConductorValueCount eight-byte values)
//   per vertex node:  value (re, im) and one field per sector
//   per edge node:    value, the side-0 field, the side-1 field on two-sided edges
//   per interior node: value and field
//
// all as floats, a field being four floats: x real, y real, x imaginary,
// y imaginary. The field is the negative gradient of the potential (kind
// 8) or the flux density (kind 6), fitted by the weighted least squares of
// solver/field_fit.h to the real and imaginary parts alike; sides, sectors
// and the interface and boundary corrections are those of the scalar
// stage, with complex jumps (the surface source's amplitude and phase).
// Kind 6 corrects vertex nodes only; kind 8 corrects edges and vertices
// except beside a block whose conductivity is zero in both directions.
//
// In axisymmetric magnetic problems the solver's value is the flux function
// r A; the stage fits A = (r A) / r and writes r A back. On the axis A is 0
// (the field there is finite: the fit's limit 2 dA/dr, never a division by
// the radius 0).
//
// Failures (frame: solver/post_solve_stage.h): a value of the solver's file
// that is not a finite number, or a value that would not fit a float, ends
// the stage with an archive exception naming the node, so the final file
// never holds a NaN or an infinity; every failure leaves no results file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "problem/ac_conductors.h"
#include "solver/ac/ac_records.h"
#include "solver/field_fit.h"
#include "solver/post_solve_stage.h"

namespace SolverSpaceEddy {

// A complex field vector: the real and the imaginary vector.
struct ComplexField {
    SolverSpace::FieldVector re;
    SolverSpace::FieldVector im;
};

// The least-squares sums of both parts (the geometric sums are shared; the
// real and imaginary right-hand pairs differ).
struct ComplexSums {
    SolverSpace::GradientSums re;
    SolverSpace::GradientSums im;

    void Add(const ComplexSums& other) {
        re.Add(other.re);
        im.Add(other.im);
    }
};

// Adds one neighbour to the sums of the node at `node` (see AddNeighbour).
void AddComplexNeighbour(ComplexSums& sums, FloatPoint node, Complex nodeValue,
                         FloatPoint neighbour, Complex neighbourValue);

// The field of a fit, each part solved as SolverSpace::SolveGradient does
// (a singular fit gives the zero field).
ComplexField SolveComplexGradient(const ComplexSums& sums, SolverSpace::FitClass cls, float nodeY,
                                  Complex nodeValue);

// The vector potential A from the solver's flux function r A at radius y:
// 0 on the axis, where A vanishes.
Complex PotentialFromFluxFunction(Complex fluxFunction, float y);

// The conductor block's count (problem/ac_conductors.h), under the names
// this stage's callers use.
using ProblemSpace::ConductorArea;
using ProblemSpace::ConductorLabel;
using ProblemSpace::ConductorValueCount;

// One node of the final file as the stage writes it: position, how many
// fields follow its value (1, or one per side or sector) and whether it is
// a model vertex (else a node of an edge or of a block's interior).
struct WrittenNode {
    float x = 0.0f;
    float y = 0.0f;
    int fields = 1;
    bool vertex = false;
};

class ACPostSolveStage : public SolverSpace::PostSolveStage {
  public:
    // `corrections` false leaves every fitted field as the fit gives it (for
    // comparisons; a solve always corrects).
    ACPostSolveStage(CProblemDoc& problem, SolveDialog* progress, bool corrections = true);
    ~ACPostSolveStage() override;

    // After a successful Run: the nodes of the final file in order.
    std::vector<WrittenNode> Layout() const;
    // After a successful Run: the conductor values copied.
    std::size_t ConductorValues() const;

  protected:
    void ReadMesh(CFile& modelFile) override;
    void LoadLabelData() override;
    void ResolveLabels() override;
    void DropInactiveEdgeData() override;
    void ReadLayer(SolverSpace::StageReader& input, SolverSpace::StageReader& model,
                   SolverSpace::StageWriter& output) override;
    void WriteLayer(SolverSpace::StageWriter& output) override;

  private:
    // ReadLayer's areas in a large stage: read in file order a batch at a
    // time, each batch's fits on the worker threads, the numbers and the
    // failure reported those of the plain loop.
    void FitAreasOnThreads(SolverSpace::StageReader& input, SolverSpace::StageReader& model);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The stage's entry: builds the stage, runs it, destroys it (also when the
// run throws) and answers 0 on success, -1 on failure (recorded in the
// problem's solve result).
int RunACPostSolveStage(CProblemDoc& problem, SolveDialog* progress);

}  // namespace SolverSpaceEddy
