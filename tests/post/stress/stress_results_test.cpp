// The stress results document on the shipped examples: Lame's thick
// cylinder (plane strain) read back through the document against the
// closed-form displacement and stresses, every node against the examples'
// own independent reader; the heated plate (plane stress linked to a heat
// problem) with the linked temperatures and a stress-free expansion; the
// material coefficients against hand-derived elastic laws; damaged own and
// linked results files refused with the framework's file exceptions.

#include "post/stress/stress_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "examples/example_results.h"
#include "platform/file.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "tests/post/family_results_fixture.h"

namespace {

using family_test::SolvedFamily;
using family_test::Thrown;
using ShowSpace::FieldPoint;
using ShowSpace::PostBlock;
using ShowSpace::PostEdge;
using ShowSpace::PostVertex;
using ShowSpaceStress::StressSample;
using ShowSpaceStress::StressTensor;
namespace Setup = Examples::Setup;

// ---------------------------------------------------------------------------
// Material coefficients.

ShowSpaceStress::StressLabel Isotropic(float e, float nu) {
    ShowSpaceStress::StressLabel label;
    // The flags are assigned here rather than added to, so a test that needs the thermal or polar
    // bit must set it after this call.
    label.flags = ShowSpaceStress::StressLabel::kMaterial;
    // All three moduli and all three Poisson ratios are equal, and the shear modulus follows from
    // them: e = 200e9 and nu = 0.3 give 200e9 / 2.6 = 76.9e9. A test that later changes one
    // modulus makes the material directional without touching the shear value.
    label.body.elasticity = ElasticityData{e, e, e, nu, nu, nu, e / (2 * (1 + nu))};
    return label;
}

// Prepares the same steel under three settings and compares the stiffness and thermal coefficients
// with the textbook formulas. Coordinate class 0 is plane strain with flag 1 and plane stress with
// flag 0, while class 1 must give the plane strain numbers although its flag is 0.
TEST(StressMaterial, IsotropicCoefficientsAreHookesLaw) {
    const double E = 200e9, nu = 0.3, alpha = 12e-6;
    struct Row {
        const char* name;
        int coordinateClass;
        std::int32_t flags;
        double c11, c12, c13, beta1;
    };
    // The Lame constants, worked in double apart from the label's floats: lambda = 60e9 / (1.3 *
    // 0.4) = 115.4e9 and mu = 76.9e9, so C11 in plane strain is 269.2e9. Plane stress gives 200e9
    // / 0.91 = 219.8e9 instead. The thermal coefficient is 2.4e6 / 0.4 = 6.0e6 in plane strain and
    // 2.4e6 / 0.7 = 3.43e6 in plane stress.
    const double lambda = E * nu / ((1 + nu) * (1 - 2 * nu)), mu = E / (2 * (1 + nu));
    const Row rows[] = {
        {"plane strain", 0, 1, lambda + 2 * mu, lambda, lambda, E * alpha / (1 - 2 * nu)},
        {"axisymmetric", 1, 0, lambda + 2 * mu, lambda, lambda, E * alpha / (1 - 2 * nu)},
        {"plane stress", 0, 0, E / (1 - nu * nu), nu * E / (1 - nu * nu), 0, E * alpha / (1 - nu)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh label for each row, because PrepareStressMaterial writes its results into the
        // label and would otherwise carry them over to the next case.
        ShowSpaceStress::StressLabel label =
            Isotropic(static_cast<float>(E), static_cast<float>(nu));
        label.flags |= ShowSpaceStress::StressLabel::kThermal;
        label.body.thermalStrain.Expansion() = {float(alpha), float(alpha), float(alpha)};
        ShowSpaceStress::PrepareStressMaterial(label, row.coordinateClass, row.flags);
        EXPECT_NEAR(label.C11, row.c11, 1e-6 * row.c11);
        EXPECT_NEAR(label.C22, row.c11, 1e-6 * row.c11);
        EXPECT_NEAR(label.C12, row.c12, 1e-6 * row.c12);
        // The tolerance is scaled by C11, not C13: the expected C13 is 0 in plane stress, and a
        // tolerance relative to it would demand an exact match.
        EXPECT_NEAR(label.C13, row.c13, 1e-6 * row.c11);
        EXPECT_NEAR(label.beta[0], row.beta1, 1e-6 * row.beta1);
        EXPECT_NEAR(label.beta[1], row.beta1, 1e-6 * row.beta1);
        // No strengths: the strength ratio cannot be formed.
        EXPECT_EQ(label.k, 1.0);
    }
}

// Prepares one label three times with growing changes. The polar bits depend on whether the
// constants differ between the two in-plane directions, not merely on kPolar being set.
TEST(StressMaterial, PolarBitsFollowTheDirectionalConstants) {
    ShowSpaceStress::StressLabel label = Isotropic(200e9f, 0.3f);
    label.flags |= ShowSpaceStress::StressLabel::kPolar;
    ShowSpaceStress::PrepareStressMaterial(label, 0, 1);
    EXPECT_FALSE(label.flags & ShowSpaceStress::StressLabel::kPolarElastic);
    // Only the second modulus changes, so the first is now twice as large and the elastic law
    // depends on direction.
    label.body.elasticity.ey = 100e9f;
    ShowSpaceStress::PrepareStressMaterial(label, 0, 1);
    EXPECT_TRUE(label.flags & ShowSpaceStress::StressLabel::kPolarElastic);
    // Equal tension and compression strengths give the ratio 1, different
    // ones X_t / X_c.
    label.body.limits.value = {100e6f, 100e6f, 0, 400e6f, 400e6f, 0};
    // The ratio is 100e6 / 400e6 = 0.25. Both directions have the same strengths, so the strength
    // bit stays clear even though the elastic constants still differ by direction.
    ShowSpaceStress::PrepareStressMaterial(label, 0, 1);
    EXPECT_DOUBLE_EQ(label.k, 0.25);
    EXPECT_FALSE(label.flags & ShowSpaceStress::StressLabel::kPolarStrength);
}

// ---------------------------------------------------------------------------
// The layer of a transient heat-transfer result nearest to a link's time.

TEST(LinkedHeatReader, TakesTheLayerNearestToTheLinksTime) {
    // Writes a small results file by hand, so that the choice of layer can be checked without
    // solving a transient problem. The reader is given only the problem document, and the results
    // file lies beside it under the same name with the extension .res.
    test_support::TempDir dir;
    CProblemDoc heat;
    heat.m_nKind = 3;
    heat.SetPathName(dir.File("heat.pbm"), false);
    // Three layers of one float each, the float telling the layer apart.
    const std::vector<float> times = {1.0f, 2.0f, 4.0f};
    {
        CFile file;
        ASSERT_TRUE(file.Open(dir.File("heat.res"), CFile::modeCreate | CFile::modeWrite));
        // The header announces three layer times and a record of 4 bytes, which is one float per
        // layer. The layers must follow directly in the same order as the times.
        FinalResultsLayout::WriteHead(file, times, 4);
        for (float layer : {10.0f, 20.0f, 40.0f}) file.Write(&layer, 4);
        file.Close();
    }
    struct Row {
        const char* name;
        double t;
        float layerTime;
    };
    // A tie is an equal distance to two layers: 1.5 lies 0.5 from both 1 and 2, and 3.0 lies 1
    // from both 2 and 4. The earlier layer wins in each case, and times outside the range are
    // clamped to the first or last layer.
    const Row rows[] = {
        {"before the first", -5.0, 1.0f},      {"nearer the first", 1.4, 1.0f},
        {"tie goes earlier", 1.5, 1.0f},       {"exactly the second", 2.0, 2.0f},
        {"tie goes earlier again", 3.0, 2.0f}, {"nearer the last", 3.1, 4.0f},
        {"after the last", 99.0, 4.0f},
    };
    ShowSpaceStress::CResult reader(heat);
    reader.ReadHeader();
    EXPECT_EQ(reader.GetRecordSize(), 4u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One reader serves all rows, and each row reads 4 bytes after seeking. The seek therefore
        // has to be independent of where the previous row left the file.
        reader.SeekNearestLayer(row.t);
        EXPECT_EQ(reader.GetLayerTime(), row.layerTime);
        float value = 0.0f;
        ASSERT_EQ(reader.File().Read(&value, 4), 4u);
        // Comparing the value as well as the time shows that the reported layer and the file
        // position agree: layer time 2 must come with the stored 20.
        EXPECT_EQ(value, 10.0f * row.layerTime);
    }
    // A file shorter than its header says is refused.
    {
        CFile file;
        // Creating the file again empties it, so the header still promises 3 * 4 = 12 bytes of
        // layers but none follow.
        ASSERT_TRUE(file.Open(dir.File("heat.res"), CFile::modeCreate | CFile::modeWrite));
        FinalResultsLayout::WriteHead(file, times, 4);
        file.Close();
    }
    ShowSpaceStress::CResult shortReader(heat);
    try {
        // The refusal has to come from reading the header itself, before any layer is sought.
        shortReader.ReadHeader();
        ADD_FAILURE() << "a short file was read";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::endOfFile);
    }
}

// ---------------------------------------------------------------------------
// The thick cylinder.

class StressResults : public ::testing::Test {
  protected:
    // The example is prepared once for the whole suite and its document is shared. A test that
    // changes display settings or files works on a reopened document and puts back whatever the
    // later tests depend on.
    static void SetUpTestSuite() {
        s_cylinder = new SolvedFamily<ShowSpaceStress::ShowDoc>("thick_cylinder");
    }
    static void TearDownTestSuite() {
        delete s_cylinder;
        s_cylinder = nullptr;
    }
    // A fatal failure here keeps the test body from running, so no test touches the document of an
    // example that could not be prepared, and the reason appears in the output.
    void SetUp() override { ASSERT_TRUE(s_cylinder->Ok()) << s_cylinder->Error(); }

    static inline SolvedFamily<ShowSpaceStress::ShowDoc>* s_cylinder = nullptr;
};

// Turns the sampled Cartesian displacement into radial and hoop parts at three angles. By symmetry
// the radial part is the same at every angle and the hoop part vanishes.
TEST_F(StressResults, BoreDisplacementIsLames) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    EXPECT_EQ(doc.GetFieldKind(), 5);
    EXPECT_FALSE(doc.IsLinked());
    const double a = Setup::kCylinderA;
    for (const double degrees : {10.0, 45.0, 80.0}) {
        SCOPED_TRACE(degrees);
        const double t = degrees * Examples::kPi / 180.0;
        // Just inside the steel: the bore's chords lie in the hole.
        const float x = static_cast<float>(a * 1.0001 * std::cos(t));
        const float y = static_cast<float>(a * 1.0001 * std::sin(t));
        StressSample s;
        ASSERT_TRUE(doc.SolutionAt(x, y, s));
        // Projection on the radial direction (cos t, sin t) and on the hoop direction (-sin t, cos
        // t). A purely radial displacement u gives ur = u (cos^2 + sin^2) = u and ut = 0.
        const double ur = s.u[0] * std::cos(t) + s.u[1] * std::sin(t);
        const double ut = -s.u[0] * std::sin(t) + s.u[1] * std::cos(t);
        EXPECT_NEAR(ur, 9.533e-5, 3e-3 * 9.533e-5);
        EXPECT_NEAR(ut, 0.0, 1e-3 * 9.533e-5);
        // The problem has no heat link, so the sample's temperature must be exactly zero rather
        // than merely small.
        EXPECT_EQ(s.temperature, 0.0f);
    }
}

// Samples three radii at two angles and rotates Lame's polar stresses into x and y. Angles off the
// axes and off 45 degrees make sx, sy and txy all differ, so swapped components or a wrong sign
// would show.
TEST_F(StressResults, StressesInsideTheWallAreLames) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    const double a = Setup::kCylinderA, b = Setup::kCylinderB, p = Setup::kCylinderP;
    // Lame's constants for pressure p at the bore and a free outer surface. With B = A b^2 the
    // radial stress A - B / r^2 is 0 at r = b and A (1 - b^2 / a^2) = -p at r = a.
    const double A = p * a * a / (b * b - a * a), B = A * b * b;
    for (const double r : {0.13, 0.15, 0.18}) {
        for (const double degrees : {25.0, 60.0}) {
            SCOPED_TRACE(std::to_string(r) + " m at " + std::to_string(degrees));
            const double t = degrees * Examples::kPi / 180.0, c = std::cos(t), s = std::sin(t);
            const float x = static_cast<float>(r * c), y = static_cast<float>(r * s);
            StressSample sample;
            PostBlock* block = nullptr;
            // The block found with the sample has to be passed on to StressAt, so the lookup asks
            // for both.
            ASSERT_TRUE(doc.SolutionAt(x, y, sample, &block));
            // The displacement against the closed form too.
            const Examples::Vector2 u = Setup::CylinderDisplacement({x, y});
            EXPECT_NEAR(sample.u[0], u.x, 2e-3 * 9.533e-5);
            EXPECT_NEAR(sample.u[1], u.y, 2e-3 * 9.533e-5);
            const StressTensor stress = doc.StressAt(sample, *block, x, y);
            const double rr = A - B / (r * r), tt = A + B / (r * r);
            // The tolerance is a fixed share of the pressure, because the radial stress falls to
            // zero towards the outer surface and a relative tolerance would become meaningless
            // there.
            const double tolerance = 0.02 * p;
            EXPECT_NEAR(stress.sx, rr * c * c + tt * s * s, tolerance);
            EXPECT_NEAR(stress.sy, rr * s * s + tt * c * c, tolerance);
            // The shear comes only from the difference of the principal stresses. The radial
            // stress is the smaller one, so txy is negative in the first quadrant.
            EXPECT_NEAR(stress.txy, (rr - tt) * s * c, tolerance);
            // Plane strain: the axial stress nu (s_rr + s_tt) = 2 nu A.
            EXPECT_NEAR(stress.sz, 2 * Setup::kSteelNu * A, tolerance);
        }
    }
}

TEST_F(StressResults, MillimetresScaleCoordinatesAndDisplacementsAlike) {
    // The unit is changed on a separate document, so the one shared by the suite keeps its metres.
    const auto doc = s_cylinder->Reopen();
    ASSERT_NE(doc, nullptr) << s_cylinder->LastOpenError();
    const float x = 0.15f * std::cos(0.6f), y = 0.15f * std::sin(0.6f);
    StressSample metres;
    PostBlock* block = nullptr;
    ASSERT_TRUE(doc->SolutionAt(x, y, metres, &block));
    const StressTensor before = doc->StressAt(metres, *block, x, y);
    doc->OnLengthUnit(ShowSpace::ShowCommand::kFirstLengthUnit + 1);  // millimetre
    EXPECT_EQ(doc->GetLengthUnit(), 1);
    StressSample millimetres;
    // The query coordinates must be given in the shown unit: the point at radius 0.15 m is now
    // asked for at radius 150 mm, and its displacement comes back 1000 times larger.
    ASSERT_TRUE(doc->SolutionAt(1000 * x, 1000 * y, millimetres, &block));
    EXPECT_NEAR(millimetres.u[0], 1000 * metres.u[0], 1e-4 * std::fabs(1000 * metres.u[0]));
    EXPECT_NEAR(millimetres.u[1], 1000 * metres.u[1], 1e-4 * std::fabs(1000 * metres.u[1]));
    // Strain is a length over a length, so the factor 1000 cancels.
    EXPECT_NEAR(millimetres.strain[0], metres.strain[0], 1e-4 * std::fabs(metres.strain[0]));
    // Stresses do not depend on the unit the lengths are shown in.
    const StressTensor after = doc->StressAt(millimetres, *block, 1000 * x, 1000 * y);
    EXPECT_NEAR(after.sx, before.sx, 1e-4 * std::fabs(before.sx));
    EXPECT_NEAR(after.sy, before.sy, 1e-4 * std::fabs(before.sy));
    EXPECT_NEAR(after.sz, before.sz, 1e-4 * std::fabs(before.sz));
    // The problem keeps the unit: the next open starts from it.
    s_cylinder->Problem().m_nLengthUnit = 0;
    s_cylinder->Problem().SetModifiedFlag(false);
}

// Compares the smallest and largest value over the document with Lame's extremes, which lie on the
// two surfaces. The hoop stress, for example, is A + B / b^2 = 2 A outside and A (1 + b^2 / a^2)
// at the bore.
TEST_F(StressResults, RangesBracketLamesValues) {
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    const double a = Setup::kCylinderA, b = Setup::kCylinderB, p = Setup::kCylinderP;
    const double A = p * a * a / (b * b - a * a);
    const ShowSpaceStress::StressValues& low = doc.DocumentMinimum();
    const ShowSpaceStress::StressValues& high = doc.DocumentMaximum();
    struct Row {
        const char* name;
        int code;
        double minimum, maximum, tolerance;
    };
    const Row rows[] = {
        {"displacement: outer and bore radius", 0, Setup::CylinderRadial(b),
         Setup::CylinderRadial(a), 3e-3 * Setup::CylinderRadial(a)},
        {"major principal stress: hoop stress, largest at the bore", 6, 2 * A,
         A * (1 + b * b / (a * a)), 0.03 * p},
        {"minor principal stress: radial, the pressure at the bore", 7, -p, 0.0, 0.03 * p},
        // The one-sided fits at the corners of the bore carry the largest
        // strain errors; 3 % of p as for the principal stresses.
        {"axial stress of plane strain", 8, 2 * Setup::kSteelNu * A, 2 * Setup::kSteelNu * A,
         0.03 * p},
        {"no thermal load", 14, 0, 0, 0},
        {"no out-of-plane strain in plane strain", 20, 0, 0, 0},
    };
    // Rows with tolerance 0 demand exact zeros. The axial stress has the same minimum and maximum
    // because nu (s_rr + s_tt) does not vary with the radius.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(low[row.code], row.minimum, row.tolerance);
        EXPECT_NEAR(high[row.code], row.maximum, row.tolerance);
    }
    // Without strengths the Tsai-Hill criterion has no value anywhere.
    EXPECT_EQ(low[5], ShowSpace::kNoValue);
    // The two ends hold the no-value marker with opposite signs, so the range is empty rather than
    // a range around zero.
    EXPECT_EQ(high[5], -ShowSpace::kNoValue);
}

// In polar coordinates the same cylinder separates cleanly: codes 12 and 13 are the radial and
// hoop displacement, and codes 9, 10 and 11 are the radial, hoop and shear stress.
TEST_F(StressResults, PolarComponentsAreRadialAndHoop) {
    const auto doc = s_cylinder->Reopen();
    ASSERT_NE(doc, nullptr) << s_cylinder->LastOpenError();
    doc->OnCoordinates(ShowSpace::ShowCommand::kPolar);
    // The polar choice is also kept in the problem, which the suite shares, so it is taken back
    // there at once. The open document must stay polar all the same, since the ranges below are
    // read after this.
    s_cylinder->Problem().m_nFlags &= ~kProblemPolar;
    s_cylinder->Problem().SetModifiedFlag(false);
    const double a = Setup::kCylinderA, b = Setup::kCylinderB, p = Setup::kCylinderP;
    const double A = p * a * a / (b * b - a * a);
    const ShowSpaceStress::StressValues& low = doc->DocumentMinimum();
    const ShowSpaceStress::StressValues& high = doc->DocumentMaximum();
    // u_r from the outer to the bore radius, no hoop displacement.
    EXPECT_NEAR(low[12], Setup::CylinderRadial(b), 3e-3 * Setup::CylinderRadial(a));
    EXPECT_NEAR(high[12], Setup::CylinderRadial(a), 3e-3 * Setup::CylinderRadial(a));
    // The hoop displacement should be zero, so its tolerance is taken from the radial displacement
    // at the bore.
    EXPECT_NEAR(low[13], 0.0, 2e-3 * Setup::CylinderRadial(a));
    EXPECT_NEAR(high[13], 0.0, 2e-3 * Setup::CylinderRadial(a));
    // s_rr from -p at the bore to 0 outside, s_tt from 2 A to A (1 + b^2/a^2).
    EXPECT_NEAR(low[9], -p, 0.03 * p);
    EXPECT_NEAR(high[9], 0.0, 0.03 * p);
    EXPECT_NEAR(low[10], 2 * A, 0.03 * p);
    EXPECT_NEAR(high[10], A * (1 + b * b / (a * a)), 0.03 * p);
    // By axial symmetry the radial and hoop directions are principal, so the polar shear vanishes
    // and both ends of its range lie near zero.
    EXPECT_NEAR(low[11], 0.0, 0.03 * p);
    EXPECT_NEAR(high[11], 0.0, 0.03 * p);
}

TEST_F(StressResults, EveryNodeHoldsWhatTheResultsFileSays) {
    const Examples::ExampleResults file =
        Examples::ReadLastLayer(s_cylinder->Example(), s_cylinder->Folder());
    // Nodes are looked up by position, as the two readers need not number them alike. The
    // coordinates are narrowed to float to match those of the document's points, which makes an
    // exact lookup possible. The map points into file.nodes, which must stay unchanged while it is
    // in use.
    std::map<std::pair<float, float>, const Examples::NodeResult*> byPosition;
    for (const Examples::NodeResult& n : file.nodes)
        byPosition[{static_cast<float>(n.x), static_cast<float>(n.y)}] = &n;
    ShowSpaceStress::ShowDoc& doc = s_cylinder->Document();
    int compared = 0;
    // Starts below zero so that an offset of 0 is accepted for the first node.
    std::int32_t lastOffset = -1;
    // A failed ASSERT leaves only this lambda, not the test. A node without a partner is then not
    // counted, and the total at the end fails as well.
    const auto check = [&](const FieldPoint& p) {
        const auto it = byPosition.find({p.x, p.y});
        ASSERT_NE(it, byPosition.end()) << p.x << ", " << p.y;
        const Examples::NodeResult& n = *it->second;
        const StressSample s = ShowSpaceStress::SampleOf(p);
        // Values are compared exactly after narrowing to float: both sides stem from the same
        // stored results, so there is no rounding to allow for.
        EXPECT_EQ(s.u[0], static_cast<float>(n.displacement.x));
        EXPECT_EQ(s.u[1], static_cast<float>(n.displacement.y));
        EXPECT_EQ(s.strain[0], static_cast<float>(n.strain.xx));
        EXPECT_EQ(s.strain[1], static_cast<float>(n.strain.yy));
        EXPECT_EQ(s.strain[2], static_cast<float>(n.strain.xy));
        // The offsets must rise strictly through vertices, edges and blocks. That ties the walk to
        // the order of the file and rules out visiting a record twice.
        EXPECT_GT(p.offset, lastOffset);
        lastOffset = p.offset;
        ++compared;
    };
    for (const PostVertex& vertex : doc.m_Vertices)
        if (vertex.flags & PostVertex::kSolved) check(vertex.point);
    // The loop starts at 1 because the ends of an edge are vertices, which have been checked
    // already; counting them again would break both the rising offsets and the total.
    for (const PostEdge& edge : doc.m_Edges)
        for (int i = 1; i <= edge.InnerCount() && (edge.flags & PostEdge::kSolved); ++i)
            check(edge.nodes[static_cast<std::size_t>(i)].point);
    for (const PostBlock& block : doc.m_Blocks)
        for (const FieldPoint& p : block.inner) check(p);
    // With the strictly rising offsets, an equal count means that no node of the file was left
    // out. The lower bound of 2000 keeps the test from passing on an almost empty result.
    EXPECT_EQ(compared, static_cast<int>(file.nodes.size()));
    EXPECT_GT(compared, 2000);
}

// Applies each damage to a fresh copy of the good bytes, reopens the document and compares the
// kind of exception. The loop uses only non-fatal checks, so it reaches the restoring write at the
// end even if a row fails.
TEST_F(StressResults, DamagedResultsFilesAreRefused) {
    const std::string path = s_cylinder->ResultsPath();
    const std::vector<char> good = family_test::ReadAll(path);
    ASSERT_GT(good.size(), 44u);
    for (const family_test::Damage& row : family_test::ResultsDamages()) {
        SCOPED_TRACE(row.name);
        std::vector<char> bytes = good;
        row.apply(bytes);
        family_test::WriteAll(path, bytes);
        const auto doc = s_cylinder->Reopen();
        // The table may also hold changes that do no harm, marked Nothing; for those the document
        // must still open.
        EXPECT_EQ(doc != nullptr, row.expected == Thrown::Nothing) << s_cylinder->LastOpenError();
        std::string named;
        EXPECT_EQ(family_test::Classify(s_cylinder->LastOpenException(), &named), row.expected)
            << s_cylinder->LastOpenError();
        // The exception has to name the damaged file, which can only be asked where one was
        // thrown.
        if (row.expected != Thrown::Nothing) {
            EXPECT_EQ(named, path);
        }
    }
    // The other tests reopen from the same folder, so the good bytes go back, and one more open
    // proves that the file is whole again.
    family_test::WriteAll(path, good);
    EXPECT_NE(s_cylinder->Reopen(), nullptr) << s_cylinder->LastOpenError();
}

// ---------------------------------------------------------------------------
// The heated plate: temperatures of the linked heat problem.

class LinkedStressResults : public ::testing::Test {
  protected:
    // This example brings two problems, the stress problem and the heat problem it is linked to,
    // and the tests below damage the files of the latter.
    static void SetUpTestSuite() {
        s_plate = new SolvedFamily<ShowSpaceStress::ShowDoc>("thermal_plate");
    }
    static void TearDownTestSuite() {
        delete s_plate;
        s_plate = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_plate->Ok()) << s_plate->Error(); }

    static inline SolvedFamily<ShowSpaceStress::ShowDoc>* s_plate = nullptr;
};

// Visits vertices, edges and blocks as the document holds them and checks the temperature stored
// in each point's U. The plate is uniformly hot, so one expected value serves for all nodes.
TEST_F(LinkedStressResults, TemperaturesComeFromTheHeatProblem) {
    ShowSpaceStress::ShowDoc& doc = s_plate->Document();
    ASSERT_TRUE(doc.IsLinked());
    EXPECT_EQ(doc.GetHeatLink(), 0);
    // Every node of the plate reads the heat problem's 120 degrees: a walk
    // out of step with the heat file would read a field component instead.
    int nodes = 0;
    const auto check = [&](const FieldPoint& p) {
        EXPECT_NEAR(p.U, Setup::kThermalHot, 1e-3) << p.x << ", " << p.y;
        ++nodes;
    };
    for (const PostVertex& vertex : doc.m_Vertices)
        if (vertex.flags & PostVertex::kSolved) check(vertex.point);
    for (const PostEdge& edge : doc.m_Edges)
        for (int i = 1; i <= edge.InnerCount() && (edge.flags & PostEdge::kSolved); ++i)
            check(edge.nodes[static_cast<std::size_t>(i)].point);
    for (const PostBlock& block : doc.m_Blocks) {
        // An unsolved block has no results to compare and need not be linked, so it is passed over
        // before the link is checked.
        if (!block.IsSolved()) continue;
        EXPECT_TRUE(doc.IsHeatLinked(block));
        for (const FieldPoint& p : block.inner) check(p);
    }
    // Without a lower bound the test would pass if the walk found no nodes at all.
    EXPECT_GT(nodes, 1000);
}

// A uniformly heated plate that is free to expand has the displacement (e x, e y) and no stress.
// Points inside and at the far corner check this for the sampled values, the temperature
// difference and the resulting stresses.
TEST_F(LinkedStressResults, FreeExpansionIsStressFree) {
    ShowSpaceStress::ShowDoc& doc = s_plate->Document();
    const double W = Setup::kThermalW, H = Setup::kThermalH, e = Setup::kThermalStrain;
    const Examples::Point points[] = {{0.3 * W, 0.4 * H}, {0.77 * W, 0.9 * H}, {W, H}};
    for (const Examples::Point& q : points) {
        SCOPED_TRACE(std::to_string(q.x) + ", " + std::to_string(q.y));
        const float x = static_cast<float>(q.x), y = static_cast<float>(q.y);
        StressSample s;
        PostBlock* block = nullptr;
        ASSERT_TRUE(doc.SolutionAt(x, y, s, &block));
        EXPECT_NEAR(s.temperature, Setup::kThermalHot, 1e-3);
        // Both components share a tolerance based on the plate's width, so the check is equally
        // strict in absolute terms for each.
        EXPECT_NEAR(s.u[0], e * q.x, 1e-4 * e * W);
        EXPECT_NEAR(s.u[1], e * q.y, 1e-4 * e * W);
        EXPECT_NEAR(s.strain[0], e, 1e-4 * e);
        EXPECT_NEAR(s.strain[1], e, 1e-4 * e);
        // The label is dereferenced just below, so a missing one has to end the test here.
        const ShowSpaceStress::StressLabel* label = doc.LabelOf(*block);
        ASSERT_NE(label, nullptr);
        EXPECT_NEAR(doc.TemperatureDifference(s, *label, x, y),
                    Setup::kThermalHot - Setup::kThermalReference, 1e-3);
        // E alpha dT would be 240 MPa: the thermal stress cancels Hooke's.
        const StressTensor stress = doc.StressAt(s, *block, x, y);
        // The allowed 0.1 MPa is 1/2400 of the 240 MPa that would remain if the thermal part were
        // left out.
        EXPECT_NEAR(stress.sx, 0.0, 0.1e6);
        EXPECT_NEAR(stress.sy, 0.0, 0.1e6);
        EXPECT_NEAR(stress.txy, 0.0, 0.1e6);
        EXPECT_EQ(stress.sz, 0.0);  // plane stress
    }
    // The ranges over every node: dT = 100 K everywhere, no equivalent
    // stress to speak of, and the plate thickens freely like it lengthens
    // (out-of-plane strain alpha dT).
    const ShowSpaceStress::StressValues& low = doc.DocumentMinimum();
    const ShowSpaceStress::StressValues& high = doc.DocumentMaximum();
    EXPECT_NEAR(low[14], Setup::kThermalHot - Setup::kThermalReference, 1e-3);
    EXPECT_NEAR(high[14], Setup::kThermalHot - Setup::kThermalReference, 1e-3);
    EXPECT_LT(high[2], 0.1e6);
    EXPECT_NEAR(low[20], e, 1e-3 * e);
    EXPECT_NEAR(high[20], e, 1e-3 * e);
}

// The stress problem's own results stay intact here; only the heat file is damaged. The open must
// still fail, and the exception must name the heat file, not the stress file.
TEST_F(LinkedStressResults, DamagedHeatResultsAreRefused) {
    const std::string path = s_plate->SourceResultsPath();
    const std::vector<char> good = family_test::ReadAll(path);
    struct Row {
        const char* name;
        void (*apply)(std::vector<char>& bytes);
        Thrown expected;
    };
    // Values are 4 bytes long, so the first two rows leave the file exactly one value short or one
    // value too long. The two are told apart: missing data is a file exception, surplus data an
    // archive exception.
    const Row rows[] = {
        {"last temperature cut", [](std::vector<char>& b) { b.resize(b.size() - 4); },
         Thrown::File14},
        {"a value too many", [](std::vector<char>& b) { b.insert(b.end(), 4, '\0'); },
         Thrown::Archive5},
        {"43 bytes", [](std::vector<char>& b) { b.resize(43); }, Thrown::File14},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<char> bytes = good;
        row.apply(bytes);
        family_test::WriteAll(path, bytes);
        EXPECT_EQ(s_plate->Reopen(), nullptr);
        std::string named;
        EXPECT_EQ(family_test::Classify(s_plate->LastOpenException(), &named), row.expected)
            << s_plate->LastOpenError();
        EXPECT_EQ(named, path);
    }
    // Puts the heat results back for the other tests of the suite and confirms that the linked
    // document opens again.
    family_test::WriteAll(path, good);
    EXPECT_NE(s_plate->Reopen(), nullptr) << s_plate->LastOpenError();
}

TEST_F(LinkedStressResults, BlockLabelWithoutHeatDataIsRefusedWithItsName) {
    // The heat problem's data renamed from "Steel": the stress block label
    // has no heat data, so no temperatures can be given for it.
    const std::string path = s_plate->SourceDataPath();
    const std::vector<char> good = family_test::ReadAll(path);
    std::vector<char> renamed = good;
    const std::string from = "Steel";
    const auto at = std::search(renamed.begin(), renamed.end(), from.begin(), from.end());
    // This has to hold before anything is written: if the name is not found, the test ends with
    // the file still untouched.
    ASSERT_NE(at, renamed.end());
    *(at + 4) = 'x';
    // The new name "Steex" has the same length as the old one, so everything after it in the data
    // file keeps its place and only the match by name fails.
    family_test::WriteAll(path, renamed);
    EXPECT_EQ(s_plate->Reopen(), nullptr);
    EXPECT_EQ(family_test::Classify(s_plate->LastOpenException()), Thrown::Other);
    // The message must quote the label's name as the stress problem knows it, so a user can see
    // which material lacks heat data.
    EXPECT_NE(s_plate->LastOpenError().find("\"Steel\""), std::string::npos)
        << s_plate->LastOpenError();
    family_test::WriteAll(path, good);
    EXPECT_NE(s_plate->Reopen(), nullptr) << s_plate->LastOpenError();
}

}  // namespace
