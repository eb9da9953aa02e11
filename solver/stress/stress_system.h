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
//   message 3085 and no displacement is kept.
// Failures are thrown as SolverSpace::SolverMessageError and
// SolverSpace::SolverTextError (solver/solver.h).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "solver/stress/stress_element.h"

namespace SolverSpaceStress {

class StressSystem {
  public:
    // The relative residual norm that a solve must reach whatever its
    // tolerance asks beyond double arithmetic.
    static constexpr double kAttainableResidual = 1e-9;
    // Refinement steps after the first solve.
    static constexpr int kMaxRefinements = 8;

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

    // The displacement of a node in x and y (after Solve).
    double U(int32_t node) const { return m_u[2 * static_cast<std::size_t>(node)]; }
    double V(int32_t node) const { return m_u[2 * static_cast<std::size_t>(node) + 1]; }
    // Relative residual norm reached (after Solve).
    double ResidualRatio() const { return m_residualRatio; }
    int32_t FreeUnknowns() const { return m_freeCount; }

  private:
    struct Element {
        std::array<int32_t, 3> nodes;
        ElementMatrix k;
    };

    // The unit direction of a node's polar frame (1, 0 at the origin).
    void Direction(int32_t node, double& c, double& s) const;

    Formulation m_formulation;
    std::vector<double> m_x, m_y;
    std::vector<Element> m_elements;
    std::vector<double> m_load;          // 2 per node, x and y
    std::vector<double> m_springs;       // 4 per node: xx, xy, yx, yy (x and y)
    std::vector<unsigned char> m_polar;  // per node
    std::vector<unsigned char> m_fixed;  // 2 per node
    std::vector<double> m_prescribed;    // 2 per node, node frame
    std::vector<double> m_u;             // 2 per node, x and y
    double m_residualRatio = 0.0;
    int32_t m_freeCount = 0;
};

}  // namespace SolverSpaceStress
