// The stress examples (thick_cylinder, plate_hole): their analytic answers
// checked against elasticity itself (the strain is the symmetric gradient of
// the displacement; the stresses from Hooke's law meet the loads and the
// free surfaces), the comparison of a solution with them, and the reading of
// the stress layout of the results file from files written here, so that
// every value's place is known, and the files the reader must refuse.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/binary_io.h"
#include "examples/example_results.h"
#include "examples/example_set.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/results_file.h"
#include "tests/temp_dir.h"

namespace {

using namespace Examples;

const Example& Named(const char* name) {
    const Example* e = FindExample(name);
    if (e == nullptr) throw std::runtime_error(std::string("no example ") + name);
    return *e;
}

// Radial, hoop and shear components of a Cartesian tensor at angle theta.
struct Polar {
    double rr, tt, rt;
};
Polar ToPolar(double xx, double yy, double xy, double theta) {
    const double c = std::cos(theta), s = std::sin(theta);
    return {xx * c * c + yy * s * s + 2 * xy * s * c, xx * s * s + yy * c * c - 2 * xy * s * c,
            (yy - xx) * s * c + xy * (c * c - s * s)};
}

// Stresses from strains: plane stress, or plane strain (eps_zz = 0).
struct Stress {
    double xx, yy, xy;
};
Stress Hooke(const Strain& e, bool planeStrain) {
    const double E = Setup::kSteelE, nu = Setup::kSteelNu, mu = E / (2 * (1 + nu));
    if (planeStrain) {
        const double lambda = E * nu / ((1 + nu) * (1 - 2 * nu));
        const double tr = e.xx + e.yy;
        return {lambda * tr + 2 * mu * e.xx, lambda * tr + 2 * mu * e.yy, 2 * mu * e.xy};
    }
    const double k = E / (1 - nu * nu);
    return {k * (e.xx + nu * e.yy), k * (e.yy + nu * e.xx), 2 * mu * e.xy};
}

TEST(StressAnswers, StrainIsTheSymmetricGradientOfTheDisplacement) {
    struct Row {
        const char* example;
        std::vector<Point> points;
    };
    const Row rows[] = {
        {"thick_cylinder", {{0.12, 0.03}, {0.1, 1e-4}, {0.05, 0.15}, {1e-4, 0.19}}},
        {"plate_hole", {{0.012, 0.005}, {1e-4, 0.0101}, {0.03, 0.02}, {0.0101, 1e-4}}},
    };
    for (const Row& row : rows) {
        const Example& e = Named(row.example);
        ASSERT_TRUE(e.IsStress());
        for (const Point& p : row.points) {
            SCOPED_TRACE(std::string(row.example) + " at " + std::to_string(p.x) + ", " +
                         std::to_string(p.y));
            const double h = 1e-7;
            const Vector2 xp = e.displacement({p.x + h, p.y}), xm = e.displacement({p.x - h, p.y});
            const Vector2 yp = e.displacement({p.x, p.y + h}), ym = e.displacement({p.x, p.y - h});
            const Strain s = e.strain(p);
            const double tol = 1e-6 * e.fieldScale;
            EXPECT_NEAR(s.xx, (xp.x - xm.x) / (2 * h), tol);
            EXPECT_NEAR(s.yy, (yp.y - ym.y) / (2 * h), tol);
            EXPECT_NEAR(s.xy, ((yp.x - ym.x) + (xp.y - xm.y)) / (4 * h), tol);
        }
    }
}

// Lame's cylinder in plane strain: the bore carries the pressure, the outer
// surface is free, the symmetry lines do not move across, u(a) = 9.533e-5 m.
TEST(StressAnswers, CylinderMeetsItsLoadsAndSupports) {
    const Example& e = Named("thick_cylinder");
    const double a = Setup::kCylinderA, b = Setup::kCylinderB, p = Setup::kCylinderP;
    EXPECT_NEAR(e.displacement({a, 0}).x, 9.533e-5, 5e-9);
    EXPECT_NEAR(e.valueScale, 9.533e-5, 5e-9);
    for (const double theta : {0.0, 0.4, 1.2, Examples::kPi / 2}) {
        SCOPED_TRACE(theta);
        for (const double r : {a, b}) {
            const Strain s = e.strain({r * std::cos(theta), r * std::sin(theta)});
            const Stress t = Hooke(s, true);
            const Polar q = ToPolar(t.xx, t.yy, t.xy, theta);
            EXPECT_NEAR(q.rr, r == a ? -p : 0.0, 1e-9 * p);
            EXPECT_NEAR(q.rt, 0.0, 1e-9 * p);
        }
    }
    for (const double r : {a, 0.15, b}) {
        EXPECT_NEAR(e.displacement({r, 0}).y, 0.0, 1e-20);
        EXPECT_NEAR(e.displacement({0, r}).x, 0.0, 1e-20);
    }
}

// Kirsch's plate: the hole is free and moves by u_r = (S a / E)(1 + 2 cos
// 2 theta); far away the plate is in uniaxial tension S; the hoop strain at
// theta = 90 degrees is 3 S / E.
TEST(StressAnswers, PlateHoleMeetsKirsch) {
    const Example& e = Named("plate_hole");
    const double a = Setup::kHoleA, S = Setup::kHoleS, E = Setup::kSteelE;
    for (const double theta : {0.0, 0.3, Examples::kPi / 3, 1.3, Examples::kPi / 2}) {
        SCOPED_TRACE(theta);
        const Point at{a * std::cos(theta), a * std::sin(theta)};
        const Vector2 u = e.displacement(at);
        const double ur = u.x * std::cos(theta) + u.y * std::sin(theta);
        EXPECT_NEAR(ur, S * a / E * (1 + 2 * std::cos(2 * theta)), 1e-9 * S * a / E);
        const Stress t = Hooke(e.strain(at), false);
        const Polar q = ToPolar(t.xx, t.yy, t.xy, theta);
        EXPECT_NEAR(q.rr, 0.0, 1e-8 * S);
        EXPECT_NEAR(q.rt, 0.0, 1e-8 * S);
        EXPECT_NEAR(q.tt, S * (1 - 2 * std::cos(2 * theta)), 1e-8 * S);
    }
    const Stress far = Hooke(e.strain({700 * a, 700 * a}), false);
    EXPECT_NEAR(far.xx, S, 1e-5 * S);
    EXPECT_NEAR(far.yy, 0.0, 1e-5 * S);
    EXPECT_NEAR(far.xy, 0.0, 1e-5 * S);
    EXPECT_NEAR(e.strain({0, a}).xx, 3 * S / E, 1e-9 * S / E);
    EXPECT_NEAR(e.fieldScale, 3 * S / E, 1e-12);
    // The lines of symmetry do not move across.
    EXPECT_NEAR(e.displacement({0, 2 * a}).x, 0.0, 1e-20);
    EXPECT_NEAR(e.displacement({2 * a, 0}).y, 0.0, 1e-20);
    // Compared near the hole only.
    ASSERT_NE(e.compared, nullptr);
    EXPECT_TRUE(e.compared({0, 3 * a}));
    EXPECT_FALSE(e.compared({Setup::kHoleW, Setup::kHoleW}));
}

// A node at the exact answer has no error; nodes outside the compared
// region are not counted whatever they hold; the strain error is the tensor
// norm; a NaN never passes.
TEST(StressCompare, ComparedNodesAndErrors) {
    const Example& e = Named("plate_hole");
    const auto exact = [&](Point p) {
        NodeResult n;
        n.x = p.x;
        n.y = p.y;
        n.displacement = e.displacement(p);
        n.strain = e.strain(p);
        return n;
    };
    std::vector<NodeResult> nodes = {exact({0.02, 0.01}), exact({0.01, 0.015})};
    NodeResult far = exact({0.09, 0.09});
    far.displacement.x += 1;
    far.strain.xx = NAN;
    nodes.push_back(far);
    Comparison c = Compare(e, nodes, 0.001);
    EXPECT_EQ(c.nodes, 2);
    EXPECT_EQ(c.fieldNodes, 2);
    EXPECT_EQ(c.maxValueError, 0.0);
    EXPECT_EQ(c.maxFieldError, 0.0);

    nodes[0].displacement.y += 0.01 * e.valueScale;
    nodes[1].strain.xy += 0.02 * e.fieldScale;  // counts twice: sqrt(2) 0.02
    c = Compare(e, nodes, 0.001);
    EXPECT_NEAR(c.maxValueError, 0.01, 1e-9);
    EXPECT_NEAR(c.rmsValueError, 0.01 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(c.maxFieldError, 0.02 * std::sqrt(2.0), 1e-9);

    nodes[1].strain.yy = NAN;
    EXPECT_EQ(Compare(e, nodes, 0.001).maxFieldError, INFINITY);
    // Nodes within the margin of the boundary (the hole, the symmetry lines)
    // are compared by displacement only.
    nodes = {exact({0.0105, 0.0002})};
    nodes[0].strain.xx += e.fieldScale;
    c = Compare(e, nodes, 0.001);
    EXPECT_EQ(c.nodes, 1);
    EXPECT_EQ(c.fieldNodes, 0);
}

TEST(StressCompare, CheckedComponentIsAlongItsDirection) {
    NodeResult n;
    n.x = 1;
    n.y = 0;
    n.displacement = {3, 4};
    n.strain = {1, 2, 0.5};
    NodeResult other = n;
    other.x = 5;
    other.displacement = {-100, -100};
    const std::vector<NodeResult> nodes = {other, n};
    const double r = std::sqrt(0.5);
    struct Row {
        const char* name;
        Vector2 direction;
        bool strain;
        double expected;
    };
    const Row rows[] = {
        {"displacement along x", {1, 0}, false, 3},
        {"displacement along the diagonal", {r, r}, false, 7 * r},
        {"normal strain along y", {0, 1}, true, 2},
        {"normal strain along the diagonal", {r, r}, true, 1.5 + 0.5},
        {"normal strain across the diagonal", {r, -r}, true, 1.5 - 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ComponentCheck check{row.name, {1.1, 0.1}, row.direction, row.strain, 0, 0};
        EXPECT_NEAR(CheckedComponent(check, nodes), row.expected, 1e-12);
    }
    const ComponentCheck check{"none", {0, 0}, {1, 0}, false, 0, 0};
    EXPECT_TRUE(std::isnan(CheckedComponent(check, {})));
}

// ---------------------------------------------------------------------------
// The stress layout of the results file.

// How a synthetic stress results file departs from the layout.
struct StressFault {
    std::uint16_t layerCount = 0;  // as the stress solver leaves it
    std::int32_t recordSize = 0;
    int extraBytes = 0;
    int cutBytes = 0;
};

// Node i: displacement (i, -i), strain (x, y, i / 1000).
void WriteStressResults(const Example& e, const std::string& folder,
                        const StressFault& fault = {}) {
    const MeshNodes mesh = ReadMesh(e.ModelPath(folder));
    const std::string path = e.ResultsPath(folder);
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        WriteResultsHeader(file, ResultsHeader{1700000000, fault.layerCount, fault.recordSize});
        BinaryWriter out(file);
        for (std::size_t i = 0; i < mesh.points.size(); ++i) {
            out.WriteF32(static_cast<float>(i));
            out.WriteF32(-static_cast<float>(i));
            out.WriteF32(static_cast<float>(mesh.points[i].x));
            out.WriteF32(static_cast<float>(mesh.points[i].y));
            out.WriteF32(static_cast<float>(i) / 1000);
        }
        for (int k = 0; k < fault.extraBytes; ++k) out.WriteU8(0);
    }
    if (fault.cutBytes > 0)
        std::filesystem::resize_file(path, std::filesystem::file_size(path) - fault.cutBytes);
}

class StressResultsReader : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }

    // The example's files, meshed coarsely, in a folder of its own.
    std::string Built(const Example& e) {
        const std::string folder = m_dir.File(e.name);
        if (std::filesystem::exists(e.ModelPath(folder))) return folder;
        std::filesystem::create_directories(folder);
        e.Build(folder, 4 * e.spacing);
        return folder;
    }

    test_support::TempDir m_registry;
    test_support::TempDir m_dir;
    ScopedMessageBoxPresenter m_presenter{[](const std::string&, unsigned) { return kIdOk; }};
};

TEST_F(StressResultsReader, EveryNodeHoldsItsDisplacementAndStrain) {
    for (const char* name : {"thick_cylinder", "plate_hole"}) {
        SCOPED_TRACE(name);
        const Example& e = Named(name);
        const std::string folder = Built(e);
        for (const std::uint16_t layers : {0, 1}) {
            StressFault fault;
            fault.layerCount = layers;
            WriteStressResults(e, folder, fault);
            const ExampleResults r = ReadLastLayer(e, folder);
            EXPECT_EQ(r.layers, 1);
            EXPECT_TRUE(r.times.empty());
            const std::vector<Point> points = ReadMeshNodes(e.ModelPath(folder));
            ASSERT_EQ(r.nodes.size(), points.size());
            ASSERT_GT(points.size(), 50u);
            for (std::size_t i = 0; i < points.size(); ++i) {
                const NodeResult& n = r.nodes[i];
                ASSERT_EQ(n.x, points[i].x) << i;
                ASSERT_EQ(n.displacement.x, static_cast<float>(i)) << i;
                ASSERT_EQ(n.displacement.y, -static_cast<float>(i)) << i;
                ASSERT_EQ(n.strain.xx, static_cast<float>(points[i].x)) << i;
                ASSERT_EQ(n.strain.yy, static_cast<float>(points[i].y)) << i;
                ASSERT_EQ(n.strain.xy, static_cast<float>(i) / 1000) << i;
            }
        }
    }
}

TEST_F(StressResultsReader, FilesOfAnotherLayoutAreRefused) {
    struct Row {
        const char* name;
        StressFault fault;
    };
    const Row rows[] = {
        {"two layers", {2, 0, 0, 0}},
        {"a record size", {0, 20, 0, 0}},
        {"a float too many", {0, 0, 4, 0}},
        {"a strain component short", {0, 0, 0, 4}},
        {"a scalar layout's length (three floats a node)", {0, 0, 0, -1}},
    };
    const Example& e = Named("thick_cylinder");
    const std::string folder = Built(e);
    const std::size_t nodes = ReadMeshNodes(e.ModelPath(folder)).size();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StressFault fault = row.fault;
        if (fault.cutBytes < 0) fault.cutBytes = static_cast<int>(8 * nodes);
        WriteStressResults(e, folder, fault);
        EXPECT_THROW(ReadLastLayer(e, folder), std::runtime_error);
    }
}

}  // namespace
