#pragma once
// Shared by the nonlinear magnetic solve tests: the permeability of free
// space, B-H curve points, a cubic H(B) law and the order in which the
// results file lists the solved nodes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/spline_curve.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "problem/problem_doc.h"
#include "solver/solver.h"

namespace nonlinear_test {

inline constexpr double kMu0 = 1.2566370614359173e-6;

// A curve node with its segment cubic y + b t + c t^2 + d t^3.
inline SplineMisc::splineNode Node(float x, float y, float b, float c = 0, float d = 0) {
    SplineMisc::splineNode n;
    n.x = x;
    n.y = y;
    n.b = b;
    n.c = c;
    n.d = d;
    return n;
}

// H(B) = a B + k B^3.
struct CubicHB {
    float a = 0;
    float k = 0;
    double H(double b) const { return a * b + k * b * b * b; }
};

// The nodes of a nonlinear problem's mesh in the order of its results file:
// the active vertices, the active edges' inner nodes, then the active
// blocks' interior nodes.
inline std::vector<Examples::Point> NodeOrder(CProblemDoc& problem) {
    using namespace SolverSpace;
    std::vector<Examples::Point> at;
    Solver layout(SolverSetup::FromProblem(problem));
    layout.setup.nonlinear = true;
    CFile model(problem.m_szFile[kSlotModel].str(), CFile::modeRead);
    layout.ReadMesh(model);
    layout.LoadLabelData();
    layout.BindLabelData();
    layout.CheckModel();
    for (const SolverVertex& v : layout.vertices)
        if (v.flags & VertexFlags::kActive) at.push_back({v.x, v.y});
    const auto f32 = [&model]() {
        float v;
        EXPECT_EQ(model.Read(&v, 4), 4u);
        return v;
    };
    for (const SolverEdge& e : layout.edges) {
        for (int i = 0; i < e.innerCount; ++i) {
            const float x = f32(), y = f32();
            if (e.flags & EdgeFlags::kActive) at.push_back({x, y});
        }
    }
    for (int32_t b = 0; b < layout.blockCount; ++b) {
        const SolverBlock& block = layout.Block(b);
        model.Seek(4 * int64_t{block.meshEdgeCount}, CFile::current);
        for (int j = 0; j < block.interiorCount; ++j) {
            const float x = f32(), y = f32();
            model.Seek(2, CFile::current);
            if (block.flags & BlockFlags::kActive) at.push_back({x, y});
        }
    }
    return at;
}

}  // namespace nonlinear_test
