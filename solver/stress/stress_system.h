#pragma once
// StressSystem: the linear elastic system of one stress problem over its
// mesh nodes, from triangles, loads, springs and prescribed displacements
// to the displacements, solved directly.
//
// Nodes are numbered by the caller (the solver numbers them in the order of
// the results file). Each node has two unknowns, the displacement along x
// and y; a node may be given a polar frame, in which its two components are
// radial and tangential (along and across the direction from the origin to
// the node; at the origin the frame is x and y). Prescribed components are
// given in the node's frame.
//
// Solve:
// - checks that every connected body is held against rigid-body motion by
//   its prescribed components and springs (plane problems: both
//   translations and the rotation; axisymmetric ones: the axial
//   translation), and refuses the problem with a text saying which motion
//   is free and where the body lies, before anything is factorised;
// - eliminates the prescribed components (their stiffness times the
//   prescribed value moved to the right side) and factorises the rest
//   (SparseLdlt in nested-dissection order); a pivot that is not positive
//   or not finite refuses the problem (a part that can still move through a
//   hinge, or material data no stable material has), naming the node;
// - refines the solution against the assembled matrix until the squared
//   residual norm relative to the squared load norm reaches the tolerance,
//   or refinement stops gaining: the rounding limit of double arithmetic,
//   accepted when the relative residual is below kAttainableResidual and a
//   failure (message 3087) above it; a number that is not finite fails with
//   message 3085 and no displacement is kept;
// - above kDirectLimit free unknowns (or when asked by SetMethod)
//   solves iteratively instead: conjugate gradients preconditioned by a
//   smoothed-aggregation multigrid cycle (AggregationPreconditioner) built
//   on the rigid motions of the node frames, to the relative residual
//   kIterativeResidual (or the tolerance when stricter), checked on the
//   residual recomputed from the matrix. Stagnation is accepted like the
//   direct solve's rounding limit only below kAttainableResidual; otherwise
//   the iteration cap fails with message 3086, stagnation and a matrix that
//   is not positive definite (a breakdown of the iteration or of the
//   preconditioner's coarsest factor) with 3087, numbers that are not
//   finite with 3085. The iteration numbers the free unknowns along a
//   space-filling curve through the nodes, and runs the loops of large
//   systems on threads (parallel_chunks.h) with the same numbers for any
//   number of threads.
// Failures are thrown as SolverSpace::SolverMessageError and
// SolverSpace::SolverTextError (solver/solver.h).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "solver/stress/sparse_pcg.h"
#include "solver/stress/stress_element.h"

namespace SolverSpaceStress {

class StressSystem {
  public:
    // The relative residual norm that a solve must reach whatever its
    // tolerance asks beyond double arithmetic.
    static constexpr double kAttainableResidual = 1e-9;
    // Refinement steps after the first solve.
    static constexpr int kMaxRefinements = 8;
    // Free unknowns up to which the automatic choice factorises: beyond
    // them the factor's fill and work grow faster than the iteration's.
    static constexpr int32_t kDirectLimit = 20000;
    // The relative residual the iterative solve reaches whatever a looser
    // tolerance allows, so that its displacements match the direct
    // solve's to the discretisation's accuracy.
    static constexpr double kIterativeResidual = 1e-10;
    static constexpr int kDefaultIterationLimit = 1000;
    // Iterations within which the residual must fall tenfold.
    static constexpr int kStagnationWindow = 60;

    enum class Method { kAuto, kDirect, kIterative };

    StressSystem(Formulation formulation, std::vector<double> x, std::vector<double> y);

    Formulation GetFormulation() const { return m_formulation; }
    int32_t NodeCount() const { return static_cast<int32_t>(m_x.size()); }
    double X(int32_t node) const { return m_x[static_cast<std::size_t>(node)]; }
    double Y(int32_t node) const { return m_y[static_cast<std::size_t>(node)]; }

    // A triangle of three distinct nodes with its material law (in x and
    // y), uniform body force (N/m^3) and temperature difference. A triangle
    // without area (twice its area not above 1e-12 of its longest side
    // squared) is refused with a text naming its corner.
    void AddTriangle(const std::array<int32_t, 3>& nodes, const MaterialLaw& law, double bodyX,
                     double bodyY, double temperature);
    // A force at a node (x and y).
    void AddForce(int32_t node, double fx, double fy);
    // A force on both nodes of a segment (SegmentLoad's four values).
    void AddSegmentForces(int32_t i, int32_t j, const std::array<double, 4>& forces);
    // Springs to ground: stiffness k1 towards displacement d1 along the
    // first direction, k2, d2 along the second (x and y, or radial and
    // tangential when `polar`).
    void AddSpring(int32_t node, bool polar, double k1, double d1, double k2, double d2);
    // The node's components become radial and tangential.
    void SetPolarFrame(int32_t node);
    bool IsPolar(int32_t node) const { return m_polar[static_cast<std::size_t>(node)] != 0; }
    // Prescribes component 0 or 1 (of the node's frame).
    void Prescribe(int32_t node, int component, double value);
    bool IsPrescribed(int32_t node, int component) const {
        return m_fixed[2 * static_cast<std::size_t>(node) + static_cast<std::size_t>(component)] !=
               0;
    }

    // Empty when every body is held; else the text of the refusal.
    std::string FreeMotion() const;

    // Solves; `poll` (may be empty) is called between the stages and during
    // the factorisation, and may throw to abandon the solve.
    void Solve(double tolerance, const std::function<void()>& poll = {});

    // How the next Solve proceeds (default kAuto: by kDirectLimit), and the
    // iteration cap of an iterative solve (at least 1).
    void SetMethod(Method method) { m_method = method; }
    void SetIterationLimit(int limit) { m_iterationLimit = limit < 1 ? 1 : limit; }
    // After Solve: the method used (kDirect or kIterative) and the
    // conjugate-gradient iterations (0 for a direct solve).
    Method UsedMethod() const { return m_usedMethod; }
    int Iterations() const { return m_iterations; }

    // The displacement of a node in x and y (after Solve).
    double U(int32_t node) const { return m_u[2 * static_cast<std::size_t>(node)]; }
    double V(int32_t node) const { return m_u[2 * static_cast<std::size_t>(node) + 1]; }
    // Relative residual norm reached (after Solve).
    double ResidualRatio() const { return m_residualRatio; }
    int32_t FreeUnknowns() const { return m_freeCount; }

    // Wall-clock seconds of the phases of the last Solve, for measurements:
    // the node graph, the element stiffness (springs and node frames
    // included), the free matrix and right side, the preconditioner's
    // set-up, the iteration or the factorisation and refinement, and the
    // whole Solve.
    struct PhaseSeconds {
        double graph = 0, stiffness = 0, freeMatrix = 0, setup = 0, solve = 0, total = 0;
    };
    const PhaseSeconds& Phases() const { return m_phases; }

  private:
    // A triangle and its law (an index into m_laws); its stiffness is
    // computed again during assembly rather than kept, which holds the
    // memory of a million-node mesh to a few bytes per triangle.
    struct Element {
        std::array<int32_t, 3> nodes;
        int32_t law;
    };

    struct BlockRows;

    // The unit direction of a node's polar frame (1, 0 at the origin).
    void Direction(int32_t node, double& c, double& s) const;
    // The free unknowns' values from the assembled rows `k` (node frames),
    // the unknown numbers `dof` (-1 prescribed) and the right side.
    Values SolveDirectly(const BlockRows& k, const LargeVector<int32_t>& dof, const Values& rhs,
                         double tolerance, const std::function<void()>& poll);
    // As SolveDirectly; releases `k` once the free matrix is built. `rot`
    // holds each node frame's cosine and sine.
    Values SolveIteratively(BlockRows& k, const LargeVector<int32_t>& dof, const Values& rot,
                            const Values& rhs, double tolerance, const std::function<void()>& poll);

    Formulation m_formulation;
    std::vector<double> m_x, m_y;
    std::vector<Element> m_elements;
    // Distinct laws; a triangle whose law equals the last one added shares
    // it (triangles come block by block).
    std::vector<MaterialLaw> m_laws;
    std::vector<double> m_load;          // 2 per node, x and y
    std::vector<double> m_springs;       // 4 per node: xx, xy, yx, yy (x and y)
    std::vector<unsigned char> m_polar;  // per node
    std::vector<unsigned char> m_fixed;  // 2 per node
    std::vector<double> m_prescribed;    // 2 per node, node frame
    std::vector<double> m_u;             // 2 per node, x and y
    double m_residualRatio = 0.0;
    int32_t m_freeCount = 0;
    Method m_method = Method::kAuto;
    Method m_usedMethod = Method::kAuto;
    int m_iterationLimit = kDefaultIterationLimit;
    int m_iterations = 0;
    PhaseSeconds m_phases;
};

}  // namespace SolverSpaceStress
