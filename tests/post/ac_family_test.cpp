// The AC family behind the contour tables, plots and exports: the rows of
// a table across the copper slab against the skin-effect solution at the
// chosen part, the codes, groups and column order the windows take, and
// the integrals in the general record.

#include "post/eddy/ac_family.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <set>

#include "post/contour.h"
#include "post/contour_integration.h"
#include "post/contour_table.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/local_value_codes.h"
#include "post/local_values.h"
#include "tests/post/family_results_fixture.h"

namespace {

namespace Setup = Examples::Setup;

// The solved slab is built once and shared by the tests of this suite, so a test must not leave
// changes behind in its document.
class AcFamilyOnSlab : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Registration comes first, before a test asks ResultFamilyOf for the document's family.
        ShowSpaceEddy::RegisterAcResultFamily();
        s_slab = new family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>("ac_slab");
    }
    static void TearDownTestSuite() {
        delete s_slab;
        s_slab = nullptr;
    }
    // A fatal failure here skips the test body, so no test reads results from a failed solve.
    void SetUp() override { ASSERT_TRUE(s_slab->Ok()) << s_slab->Error(); }
    // Puts the shared document back to 0 degrees, also after a failed assertion; the table test
    // ends at 45 degrees.
    void TearDown() override { s_slab->Document().SetPhaseDegrees(0.0); }
    static inline family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* s_slab = nullptr;
};

TEST_F(AcFamilyOnSlab, TableRowsAcrossTheSlabShowTheChosenPart) {
    ShowSpaceEddy::ShowDoc& doc = s_slab->Document();
    std::unique_ptr<ShowSpace::IResultFamily> family = ShowSpace::ResultFamilyOf(doc);
    ASSERT_EQ(family->LocalCount(), ShowSpaceEddy::kFamilyLocalCount);
    // The part the owning window would show.
    int shownPart = 0;
    // The lambda holds a reference, so assigning shownPart later changes what the family shows
    // without setting the source again. Below, 0 is the value at the phase angle, 1 the RMS value
    // and 2 the amplitude.
    family->SetValuePartSource([&shownPart] { return shownPart; });
    // The line runs at half height and stops at 0.9 d, short of the slab's faces at -d and d.
    const float d = static_cast<float>(Setup::kAcSlabD),
                y = static_cast<float>(Setup::kAcSlabH / 2);
    ShowSpace::CContour line(&doc);
    ShowSpace::CBranch* branch = line.AddBranch();
    branch->AddLinePart(-0.9f * d, y, 0, nullptr, 0.9f * d, y, 0, nullptr, 0.0);
    // Called once the branch has its part and before the line is used to fill rows.
    line.Recompute();
    ShowSpace::RowSettings settings;
    settings.count = 11;

    struct Row {
        const char* name;
        int part;
        double phase;
        int code;  // family code
        std::function<double(double x)> expected;
    };
    // The exact values are complex and are taken at y = 0 although the line lies at half height;
    // the comparison relies on a solution that depends on x alone.
    const auto a = [](double x) { return Setup::AcSlabValue({x, 0}); };
    const auto by = [](double x) { return Setup::AcSlabBy({x, 0}); };
    // The value at phase p is real * cos p + imag * sin p, which leaves the real part at 0 degrees
    // and the imaginary part at 90. RMS is the amplitude times 1 / sqrt 2. |B| is compared with
    // |B_y| alone, so the slab's field must have no notable x component.
    const Row rows[] = {
        {"A at 0 degrees is its real part", 0, 0.0, 0, [&](double x) { return a(x).real(); }},
        {"A at 90 degrees is its imaginary part", 0, 90.0, 0,
         [&](double x) { return a(x).imag(); }},
        {"A amplitude", 2, 0.0, 0, [&](double x) { return std::abs(a(x)); }},
        {"B_y RMS", 1, 0.0, 4, [&](double x) { return std::abs(by(x)) * 0.7071067811865; }},
        {"|B| amplitude", 2, 0.0, 2, [&](double x) { return std::abs(by(x)); }},
        {"B_y at 30 degrees", 0, 30.0, 4,
         [&](double x) {
             return by(x).real() * std::cos(3.141592653589793 / 6) +
                    by(x).imag() * std::sin(3.141592653589793 / 6);
         }},
    };
    // B_y passes through zero at the centre, where a tolerance relative to the local value would
    // be impossibly tight. The magnitude at the face x = d serves as the scale for each B row; A
    // is 1 at the face, so its scale is 1.
    const double scaleB = std::abs(by(Setup::kAcSlabD));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        shownPart = row.part;
        doc.SetPhaseDegrees(row.phase);
        std::vector<ShowSpace::TableNode> nodes;
        const ShowSpace::FillResult filled = ShowSpace::FillRows(*family, line, settings, nodes);
        // Fatal on a wrong count, since the loop over nodes would pass without checking anything
        // if no row were added.
        ASSERT_EQ(filled.added, 11);
        const double scale = row.code == 0 ? 1.0 : scaleB;
        for (const ShowSpace::TableNode& node : nodes) {
            const std::vector<float> values = ShowSpace::BuildRowValues(*family, node);
            const double x = values[0];
            // Five columns come before the family's values, the first of them x, so family code 4
            // is read from column 9.
            EXPECT_NEAR(values[static_cast<std::size_t>(5 + row.code)], row.expected(x),
                        0.01 * scale)
                << "x = " << x;
        }
    }
    // The column title names the part.
    shownPart = 1;
    EXPECT_NE(
        ShowSpace::FormatColumnTitle(*family, 5 + 2, ShowSpace::TableFlag::kTitleName).find("RMS"),
        std::string::npos);
    EXPECT_EQ(family->ShownPartCaption(0), "RMS");
    shownPart = 0;
    // At part 0 the quantity's name has to carry the phase angle, so it must follow a change in
    // the document.
    doc.SetPhaseDegrees(45.0);
    EXPECT_NE(family->QuantityName(0).find("45"), std::string::npos);
}

TEST_F(AcFamilyOnSlab, CodesGroupsAndColumnsFitTheWindows) {
    ShowSpaceEddy::ShowDoc& doc = s_slab->Document();
    // Made directly and given no part source, so the checks below also cover the default part.
    const auto family = ShowSpaceEddy::MakeAcFamily(doc);
    // Every id fits the table's 32-column mask.
    EXPECT_LE(5 + family->CodeCount(), 32);
    const std::vector<int> order = family->ColumnOrder();
    // Five leading columns and 27 codes fill all 32 places. The set comparison below then shows
    // that no column is listed twice.
    EXPECT_EQ(order.size(), 5u + 27u);
    std::set<int> ids(order.begin(), order.end());
    EXPECT_EQ(ids.size(), order.size());
    const auto groups = family->CurveGroups();
    EXPECT_LE(groups.size(), 13u);
    for (const auto& group : groups) {
        // The sizes are upper limits and groups may be smaller, but each entry must be an existing
        // family code.
        EXPECT_LE(group.size(), 6u);
        for (int code : group) {
            EXPECT_GE(code, 0);
            EXPECT_LT(code, family->CodeCount());
        }
    }
    // In copper everything is offered; the mapping skips the materials.
    EXPECT_FALSE(family->IsUnavailable(10, nullptr));
    // With 32 columns at most and five of them taken, 26 is the highest code possible; 27 is past
    // the end and must be refused.
    EXPECT_TRUE(family->IsUnavailable(27, nullptr));
    // The two numberings are not the same: family code 19 is quantity 21, and quantity 28 is
    // family code 26. A quantity without a family code gives -1.
    EXPECT_EQ(ShowSpaceEddy::FamilyCodeQuantity(19), 21);
    EXPECT_EQ(ShowSpaceEddy::QuantityFamilyCode(28), 26);
    EXPECT_EQ(ShowSpaceEddy::QuantityFamilyCode(19), -1);
    // ValuesAt at the centre: without a window's part the RMS value
    // |A(0)| / sqrt 2, with the amplitude chosen |A(0)|.
    float values[ShowSpace::kMaxFamilyCodes] = {};
    ShowSpace::FieldPoint record;
    ASSERT_TRUE(family->ValuesAt(0.0f, static_cast<float>(Setup::kAcSlabH / 2), values, &record));
    // A = cosh(kx) / cosh(kd) is smallest at the centre, with amplitude 0.72840; the RMS value is
    // 0.72840 * 0.70711 = 0.51506.
    EXPECT_NEAR(values[0], 0.72840 * 0.7071067811865, 1e-3);
    EXPECT_EQ(family->ShownPartCaption(0), "RMS");
    // The part source can be set on a family already in use, and the next ValuesAt call follows
    // it.
    family->SetValuePartSource([] { return 2; });
    ASSERT_TRUE(family->ValuesAt(0.0f, static_cast<float>(Setup::kAcSlabH / 2), values, &record));
    EXPECT_NEAR(values[0], 0.72840, 1e-3);
    EXPECT_EQ(family->ShownPartCaption(0), "amplitude");
    // A point without a value is reported by false; the record argument may be left out.
    EXPECT_FALSE(family->ValuesAt(0.5f, 0.5f, values));
}

TEST_F(AcFamilyOnSlab, IntegralsAnswerInTheGeneralRecord) {
    ShowSpaceEddy::ShowDoc& doc = s_slab->Document();
    const auto family = ShowSpaceEddy::MakeAcFamily(doc);
    const float d = static_cast<float>(Setup::kAcSlabD), h = static_cast<float>(Setup::kAcSlabH);
    ShowSpace::CContour box(&doc);
    ShowSpace::CBranch* b = box.AddBranch();
    // The fifth point repeats the first, so four parts close the outline, running
    // counter-clockwise around the whole slab.
    const FloatPoint p[5] = {{-d, 0}, {d, 0}, {d, h}, {-d, h}, {-d, 0}};
    for (int i = 0; i < 4; ++i)
        b->AddLinePart(p[i].x, p[i].y, 0, nullptr, p[i + 1].x, p[i + 1].y, 0, nullptr, 0.0);
    box.Recompute();
    ShowSpace::IntegralResult r;
    ASSERT_TRUE(family->IntegrateOver(21, box, r).Ok());
    const double depth = ShowSpace::ContextOf(doc).depth;
    // This integral covers the model's depth, so it is divided by depth before the comparison with
    // a value per metre.
    EXPECT_NEAR(r[0] / depth, 7.1434e8, 0.01 * 7.1434e8);
    // The eddy current through the slab's cross-section (not per depth):
    // -j omega sigma times the integral of A = cosh(kx) / cosh(kd).
    ASSERT_TRUE(family->IntegrateOver(20, box, r).Ok());
    const double delta = Setup::SkinDepth();
    const std::complex<double> k(1.0 / delta, 1.0 / delta);
    // Integrating cosh(kx) / cosh(kd) from -d to d gives 2 sinh(kd) / (k cosh(kd)); the height h
    // completes the area integral, as A does not vary with y. Here k = (1 + j) / delta.
    const std::complex<double> integralA = 2.0 * std::sinh(k * Setup::kAcSlabD) /
                                           (k * std::cosh(k * Setup::kAcSlabD)) * Setup::kAcSlabH;
    const std::complex<double> eddy =
        std::complex<double>(0,
                             -2 * 3.141592653589793 * Setup::kAcFrequency * Setup::kCopperSigma) *
        integralA;
    // The record holds the real part in r[0] and the imaginary part in r[1]. Both are allowed 1%
    // of the magnitude, so the smaller part is not held to a tighter limit than the solution as a
    // whole.
    EXPECT_NEAR(r[0], eddy.real(), 0.01 * std::abs(eddy));
    EXPECT_NEAR(r[1], eddy.imag(), 0.01 * std::abs(eddy));
}

}  // namespace
