// The AC results document on the shipped round wire (plane AC magnetics):
// the complex potential and flux density read back through the document
// and interpolated at points against the analytic Bessel solution, the
// conductor value against the analytic impedance, every node against the
// examples' own independent reader, and damaged results files refused with
// the framework's file exceptions.

#include "post/eddy/harmonic_results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <utility>

#include "examples/example_results.h"
#include "tests/post/family_results_fixture.h"

namespace {

using family_test::SolvedFamily;
using family_test::Thrown;
using ShowSpace::FieldPoint;
using ShowSpace::PostBlock;
using ShowSpace::PostEdge;
using ShowSpace::PostVertex;
using ShowSpaceEddy::HarmonicSample;
namespace Setup = Examples::Setup;

class HarmonicResults : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_wire = new SolvedFamily<ShowSpaceEddy::ShowDoc>("round_wire");
    }
    static void TearDownTestSuite() {
        delete s_wire;
        s_wire = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_wire->Ok()) << s_wire->Error(); }

    static inline SolvedFamily<ShowSpaceEddy::ShowDoc>* s_wire = nullptr;
};

TEST_F(HarmonicResults, PotentialAndFluxDensityMatchTheBesselSolution) {
    ShowSpaceEddy::ShowDoc& doc = s_wire->Document();
    EXPECT_EQ(doc.GetFieldKind(), 4);
    const double a = Setup::kWireA;
    struct Row {
        const char* name;
        double r;
        double angle;  // degrees
    };
    const Row rows[] = {
        {"wire centre region", 0.3 * a, 20},     {"inside, near the surface", 0.85 * a, 115},
        {"just outside", 1.3 * a, 200},          {"air, mid way", 2.4 * a, 290},
        {"air, near the far edge", 3.5 * a, 45},
    };
    // The potential's scale: its value at the wire's centre.
    const double valueScale = std::abs(Setup::WireValue({0, 0}));
    const double fieldScale = std::abs(Setup::WireBPhi(a));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double t = row.angle * Examples::kPi / 180.0;
        const Examples::Point p{row.r * std::cos(t), row.r * std::sin(t)};
        HarmonicSample s;
        PostBlock* block = nullptr;
        ASSERT_TRUE(doc.SolutionAt(static_cast<float>(p.x), static_cast<float>(p.y), s, &block));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(doc.GetCurrentBlock(), block);
        const std::complex<double> A = Setup::WireValue(p);
        EXPECT_LT(std::abs(std::complex<double>(s.value) - A), 3e-3 * valueScale)
            << s.value << " against " << A;
        // B = B_phi (-sin t, cos t).
        const std::complex<double> b = Setup::WireBPhi(row.r);
        const std::complex<double> bx = -b * std::sin(t), by = b * std::cos(t);
        const double error = std::hypot(std::abs(std::complex<double>(s.field[0]) - bx),
                                        std::abs(std::complex<double>(s.field[1]) - by));
        EXPECT_LT(error, 0.03 * fieldScale)
            << s.field[0] << ", " << s.field[1] << " against " << bx << ", " << by;
    }
    // Outside the model there is nothing to interpolate.
    HarmonicSample untouched;
    untouched.value = {7.0f, 7.0f};
    EXPECT_FALSE(doc.SolutionAt(0.05f, 0.05f, untouched));
    EXPECT_EQ(untouched.value, ShowSpaceEddy::Complex(7.0f, 7.0f));
}

TEST_F(HarmonicResults, ConductorValueGivesTheWiresImpedance) {
    ShowSpaceEddy::ShowDoc& doc = s_wire->Document();
    ASSERT_EQ(doc.Conductors().size(), 1u);
    const ShowSpaceEddy::Conductor& wire = doc.Conductors().front();
    ASSERT_EQ(wire.blocks.size(), 1u);
    EXPECT_EQ(doc.ConductorOf(*wire.blocks.front()), &wire);
    // The conductor block is the first thing of the record.
    EXPECT_EQ(wire.offset, 0);
    const std::complex<double> z =
        std::complex<double>(wire.value) / (Setup::kCopperSigma * Setup::kWireI);
    const std::complex<double> expected = Setup::WireImpedance();
    EXPECT_NEAR(z.real(), expected.real(), 4e-3 * expected.real());
    EXPECT_NEAR(z.imag(), expected.imag(), 1e-2 * expected.imag());
    EXPECT_TRUE(doc.CircuitBlock().empty());
}

TEST_F(HarmonicResults, EveryNodeHoldsWhatTheResultsFileSays) {
    // The examples' checker reads the same file on its own (node order from
    // the model file, layout from the model's labels): every node value
    // and, where the node has one field, the field must agree exactly.
    const Examples::ExampleResults file =
        Examples::ReadLastLayer(s_wire->Example(), s_wire->Folder());
    std::map<std::pair<float, float>, const Examples::NodeResult*> byPosition;
    for (const Examples::NodeResult& n : file.nodes)
        byPosition[{static_cast<float>(n.x), static_cast<float>(n.y)}] = &n;
    ShowSpaceEddy::ShowDoc& doc = s_wire->Document();
    int compared = 0, fields = 0;
    std::int32_t lastOffset = -1;
    const auto check = [&](const FieldPoint& p, const float* v, const float* t, bool field) {
        const auto it = byPosition.find({p.x, p.y});
        ASSERT_NE(it, byPosition.end()) << p.x << ", " << p.y;
        const Examples::NodeResult& n = *it->second;
        const HarmonicSample s = ShowSpaceEddy::SampleOf(p, v, t);
        EXPECT_EQ(s.value.real(), static_cast<float>(n.value));
        EXPECT_EQ(s.value.imag(), static_cast<float>(n.valueIm));
        // Offsets grow with the file order of the nodes.
        EXPECT_GT(p.offset, lastOffset);
        lastOffset = p.offset;
        ++compared;
        if (!field) return;
        EXPECT_EQ(s.field[0], ShowSpaceEddy::Complex(static_cast<float>(n.field.x),
                                                     static_cast<float>(n.fieldIm.x)));
        EXPECT_EQ(s.field[1], ShowSpaceEddy::Complex(static_cast<float>(n.field.y),
                                                     static_cast<float>(n.fieldIm.y)));
        ++fields;
    };
    for (const PostVertex& vertex : doc.m_Vertices)
        if (vertex.flags & PostVertex::kSolved)
            check(vertex.point, vertex.point.V, vertex.point.T,
                  !(vertex.flags & PostVertex::kMultiValued));
    for (const PostEdge& edge : doc.m_Edges)
        for (int i = 1; i <= edge.InnerCount() && (edge.flags & PostEdge::kSolved); ++i) {
            const auto& node = edge.nodes[static_cast<std::size_t>(i)];
            check(node.point, node.point.V, node.point.T, true);
        }
    for (const PostBlock& block : doc.m_Blocks)
        for (const FieldPoint& p : block.inner) check(p, p.V, p.T, true);
    EXPECT_EQ(compared, static_cast<int>(file.nodes.size()));
    EXPECT_GT(fields, compared / 2);
    // The wire's surface is a two-sided edge between copper and air, and
    // its vertices hold a field per side: a sector walk out of step would
    // shift every value after it.
    bool twoSided = false, multiValued = false;
    for (const PostEdge& edge : doc.m_Edges)
        if (edge.flags & PostEdge::kTwoSided) twoSided = true;
    for (const PostVertex& vertex : doc.m_Vertices)
        if (vertex.flags & PostVertex::kMultiValued) multiValued = true;
    EXPECT_TRUE(twoSided);
    EXPECT_TRUE(multiValued);
}

TEST_F(HarmonicResults, ResultWithoutTimeLayersSelectsNothingByTime) {
    ShowSpaceEddy::ShowDoc& doc = s_wire->Document();
    ShowSpaceEddy::CResult* result = doc.GetHarmonicResult();
    ASSERT_NE(result, nullptr);
    // The file is released once the solution is read.
    EXPECT_FALSE(result->IsOpen());
    EXPECT_EQ(result->GetLayerCount(), 0);
    EXPECT_EQ(result->SelectLayerByTime(0.0), nullptr);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(HarmonicResults, DamagedResultsFilesAreRefused) {
    const std::string path = s_wire->ResultsPath();
    const std::vector<char> good = family_test::ReadAll(path);
    ASSERT_GT(good.size(), 44u);
    for (const family_test::Damage& row : family_test::ResultsDamages()) {
        SCOPED_TRACE(row.name);
        std::vector<char> bytes = good;
        row.apply(bytes);
        family_test::WriteAll(path, bytes);
        const auto doc = s_wire->Reopen();
        EXPECT_EQ(doc != nullptr, row.expected == Thrown::Nothing) << s_wire->LastOpenError();
        std::string named;
        EXPECT_EQ(family_test::Classify(s_wire->LastOpenException(), &named), row.expected)
            << s_wire->LastOpenError();
        if (row.expected != Thrown::Nothing) {
            EXPECT_EQ(named, path);
        }
    }
    std::filesystem::remove(path);
    EXPECT_EQ(s_wire->Reopen(), nullptr);
    EXPECT_EQ(family_test::Classify(s_wire->LastOpenException()), Thrown::File14);
    family_test::WriteAll(path, good);
    EXPECT_NE(s_wire->Reopen(), nullptr) << s_wire->LastOpenError();
}

TEST_F(HarmonicResults, OtherKindsAreRefusedWithAText) {
    // The stress and general kinds have documents of their own.
    CProblemDoc& problem = s_wire->Problem();
    const int kind = problem.m_nKind;
    problem.m_nKind = 4;
    const auto doc = s_wire->Reopen();
    problem.m_nKind = kind;
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(family_test::Classify(s_wire->LastOpenException()), Thrown::Other);
    EXPECT_NE(s_wire->LastOpenError().find("kind 4"), std::string::npos) << s_wire->LastOpenError();
}

}  // namespace
