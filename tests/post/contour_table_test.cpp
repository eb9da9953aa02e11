// The contour table's rows without a window: sampling by count and by
// step, over the whole contour and per segment, with the kinds of the
// rows; refused settings; points at a distance; the column order, default
// columns and titles; and the texts the table copies and saves.

#include "post/contour_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "post/contour.h"
#include "post/result_family.h"
#include "tests/post/hand_mesh.h"
#include "tests/post/post_fixture.h"

namespace contour_table_test {

using namespace ShowSpace;
using hand_mesh::GridBlock;
using hand_mesh::HandDoc;

// U = 2x + 3y + 1, V = -grad U: reproduced exactly by the linear elements.
void LinearField(float x, float y, FieldPoint& p) {
    p.U = 2.0f * x + 3.0f * y + 1.0f;
    p.V[0] = -2.0f;
    p.V[1] = -3.0f;
}

struct Straight {
    float x0, y0, x1, y1;
};

// A contour of one branch of straight free parts, each starting where the
// one before ends.
void AddBranch(CContour& contour, const std::vector<Straight>& parts) {
    CBranch* b = contour.AddBranch();
    for (const Straight& s : parts)
        b->AddLinePart(s.x0, s.y0, 0, nullptr, s.x1, s.y1, 0, nullptr, 0.0);
    contour.Recompute();
}

std::vector<double> Distances(const std::vector<TableNode>& rows) {
    std::vector<double> out;
    for (const TableNode& r : rows)
        out.push_back(r.branch->LengthTo(r.part, FloatPoint{r.point.x, r.point.y}));
    return out;
}

class ContourTableTest : public ::testing::Test {
  protected:
    // [0, 30] x [0, 4] in unit cells.
    ContourTableTest() : hand({{0.0f, 0.0f, 1.0f, 1.0f, 30, 4}}) {
        hand.SetField(LinearField);
        family = MakeScalarFamily(hand.Doc());
    }

    HandDoc hand;
    std::unique_ptr<IResultFamily> family;
};

TEST_F(ContourTableTest, SamplingPlacesTheRowsAndTheirKinds) {
    struct Row {
        const char* name;
        std::vector<Straight> parts;
        RowSettings settings;
        std::vector<double> distances;
        std::vector<int> kinds;
    };
    const auto range = [](double from, double step, int n) {
        std::vector<double> v;
        for (int i = 0; i < n; ++i) v.push_back(from + step * i);
        return v;
    };
    std::vector<int> countKinds(21, kRowSample);
    countKinds.front() = kRowBranchStart;
    countKinds.back() = kRowBranchEnd;
    std::vector<double> perSegment = range(0, 2, 6);
    for (double d : range(12, 4, 5)) perSegment.push_back(d);
    perSegment.push_back(30);
    std::vector<int> perSegmentKinds = {1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 2};
    std::vector<double> stepNoSnap = range(0, 3, 4);  // 0, 3, 6, 9 on a part of 10
    // Snapping: the step after 9 would end beyond 10 less a tenth of a
    // step, so the end itself follows.
    std::vector<double> stepSnap = {0, 3, 6, 9, 10};
    const Row rows[] = {
        {"21 points over a contour of 10",
         {{2, 1, 12, 1}},
         RowSettings{TableFlag::kDefault, 21, 1.0},
         range(0, 0.5, 21),
         countKinds},
        {"5 intervals on segments of 10 and 20",
         {{0, 2, 10, 2}, {10, 2, 30, 2}},
         RowSettings{TableFlag::kDefault | TableFlag::kPerSegment, 5, 1.0},
         perSegment,
         perSegmentKinds},
        {"a step that does not divide the part",
         {{0, 3, 10, 3}},
         RowSettings{TableFlag::kDefault | TableFlag::kStepMode, 21, 3.0},
         stepNoSnap,
         {1, 0, 0, 0}},
        {"the same step with the last point on the end",
         {{0, 3, 10, 3}},
         RowSettings{TableFlag::kDefault | TableFlag::kStepMode | TableFlag::kSnapStep, 21, 3.0},
         stepSnap,
         {1, 0, 0, 0, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CContour contour(&hand.Doc());
        AddBranch(contour, row.parts);
        std::vector<TableNode> nodes;
        const FillResult result = FillRows(*family, contour, row.settings, nodes);
        EXPECT_EQ(result.refusal, RowRefusal::None);
        EXPECT_FALSE(result.capped);
        ASSERT_EQ(result.added, static_cast<int>(nodes.size()));
        ASSERT_EQ(nodes.size(), row.distances.size());
        const std::vector<double> l = Distances(nodes);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            SCOPED_TRACE(i);
            // A row within 1 % of a piece's end is that end itself.
            EXPECT_NEAR(l[i], row.distances[i], 0.011);
            EXPECT_EQ(nodes[i].kind, row.kinds[i]);
            // The field is linear: every row carries its exact value.
            const FieldPoint& p = nodes[i].point;
            EXPECT_NEAR(p.U, 2.0f * p.x + 3.0f * p.y + 1.0f, 1e-4f);
            ASSERT_NE(nodes[i].block, nullptr);
        }
        // The first and last points are the contour's ends exactly.
        const Straight& first = row.parts.front();
        EXPECT_EQ(nodes.front().point.x, first.x0);
        EXPECT_EQ(l.front(), 0.0);
        if (row.kinds.back() == kRowBranchEnd) {
            EXPECT_EQ(nodes.back().point.x, row.parts.back().x1);
            EXPECT_EQ(l.back(), row.distances.back());
        }
    }
}

TEST_F(ContourTableTest, SettingsThatMakeNoTableAreRefusedBeforeAnyWalk) {
    struct Row {
        const char* name;
        RowSettings settings;
        RowRefusal refusal;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::uint32_t step = TableFlag::kStepMode;
    const Row rows[] = {
        {"one point", {TableFlag::kDefault, 1, 1.0}, RowRefusal::TooFewPoints},
        {"no points", {TableFlag::kDefault, 0, 1.0}, RowRefusal::TooFewPoints},
        {"one interval per segment", {TableFlag::kPerSegment, 1, 1.0}, RowRefusal::TooFewPoints},
        {"two points", {TableFlag::kDefault, 2, 1.0}, RowRefusal::None},
        {"zero step", {step, 21, 0.0}, RowRefusal::BadStep},
        {"negative step", {step, 21, -1.0}, RowRefusal::BadStep},
        {"step not a number", {step, 21, nan}, RowRefusal::BadStep},
        {"infinite step", {step, 21, inf}, RowRefusal::BadStep},
        {"a million points", {TableFlag::kDefault, 1000000, 1.0}, RowRefusal::TooManyRows},
        {"a tiny step", {step, 21, 1e-6}, RowRefusal::TooManyRows},
        {"just at the limit", {TableFlag::kDefault, kMaxTableRows - 1, 1.0}, RowRefusal::None},
    };
    CContour contour(&hand.Doc());
    AddBranch(contour, {{0, 1, 10, 1}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CheckRowSettings(row.settings, contour), row.refusal);
        if (row.refusal == RowRefusal::None) continue;
        std::vector<TableNode> nodes;
        const FillResult result = FillRows(*family, contour, row.settings, nodes);
        EXPECT_EQ(result.refusal, row.refusal);
        EXPECT_EQ(result.added, 0);
        EXPECT_TRUE(nodes.empty());
    }
}

TEST(ContourTableGaps, RowsOnlyWhereBlocksAreSolved) {
    // Two solved blocks with an unsolved one between them.
    HandDoc hand({{0.0f, 0.0f, 1.0f, 1.0f, 10, 2},
                  {10.0f, 0.0f, 1.0f, 1.0f, 10, 2, false},
                  {20.0f, 0.0f, 1.0f, 1.0f, 10, 2}});
    hand.SetField(LinearField);
    auto family = MakeScalarFamily(hand.Doc());
    CContour contour(&hand.Doc());
    AddBranch(contour, {{0, 1, 30, 1}});
    std::vector<TableNode> nodes;
    FillRows(*family, contour, RowSettings{TableFlag::kDefault, 31, 1.0}, nodes);
    ASSERT_FALSE(nodes.empty());
    for (const TableNode& n : nodes) {
        SCOPED_TRACE(n.point.x);
        EXPECT_FALSE(n.point.x > 10.01f && n.point.x < 19.99f);
        EXPECT_TRUE(n.block != nullptr && n.block->IsSolved());
    }
    // Points at a distance: in a solved block, in the gap, beyond the end.
    struct Row {
        const char* name;
        double s;
        bool found;
    };
    const Row rows[] = {
        {"first block", 3.25, true},         {"the gap", 15.0, false},
        {"second solved block", 25.5, true}, {"the end", 30.0, true},
        {"beyond the end", 30.5, false},     {"negative", -1.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TableNode node;
        ASSERT_EQ(EvaluateAtDistance(*family, contour, row.s, node), row.found);
        if (!row.found) continue;
        EXPECT_NEAR(node.point.x, row.s, 1e-4);
        EXPECT_NEAR(node.point.U, 2.0 * row.s + 3.0 + 1.0, 1e-3);
        EXPECT_EQ(node.kind, kRowInserted);
        EXPECT_NEAR(DistanceAlongContour(contour, node), row.s, 1e-4);
    }
}

TEST_F(ContourTableTest, EveryBranchCountsFromItsOwnStart) {
    CContour contour(&hand.Doc());
    AddBranch(contour, {{0, 1, 4, 1}});
    AddBranch(contour, {{10, 3, 16, 3}});
    std::vector<TableNode> nodes;
    // Over the whole contour of 10: 11 points a step of 1 apart.
    FillRows(*family, contour, RowSettings{TableFlag::kDefault, 11, 1.0}, nodes);
    std::vector<double> l = Distances(nodes);
    ASSERT_EQ(nodes.size(), 12u);
    EXPECT_EQ(nodes[0].kind, kRowBranchStart);
    EXPECT_EQ(nodes[5].kind, kRowBranchStart);
    EXPECT_NEAR(l[4], 4.0, 1e-9);
    EXPECT_NEAR(l[5], 0.0, 1e-9);
    EXPECT_NEAR(l[11], 6.0, 1e-9);
    EXPECT_EQ(nodes[11].kind, kRowBranchEnd);
    EXPECT_NEAR(DistanceAlongContour(contour, nodes[11]), 10.0, 1e-6);
}

TEST_F(ContourTableTest, RowValuesByColumn) {
    CContour contour(&hand.Doc());
    AddBranch(contour, {{2, 1, 12, 1}});
    TableNode node;
    ASSERT_TRUE(EvaluateAtDistance(*family, contour, 2.5, node));
    const std::vector<float> v = BuildRowValues(*family, node);
    ASSERT_EQ(v.size(), 28u);
    struct Row {
        const char* name;
        int id;
        float value;
    };
    // The normal of a part to the right is (0, -1); the field (-2, -3).
    const Row rows[] = {
        {"x", 0, 4.5f},
        {"y", 1, 1.0f},
        {"l", 2, 2.5f},
        {"normal x", 3, 0.0f},
        {"normal y", 4, -1.0f},
        {"potential", 5, 13.0f},
        {"field magnitude", 6, std::sqrt(13.0f)},
        {"field x", 7, -2.0f},
        {"field y", 8, -3.0f},
        {"normal field", 5 + 19, 3.0f},
        {"tangential field", 5 + 20, -2.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(v[row.id], row.value, 1e-4f);
    }
}

TEST_F(ContourTableTest, ColumnsOrderDefaultsAndTitles) {
    const ColumnReorder order(family->ColumnOrder());
    ASSERT_EQ(order.Count(), 28);
    struct Row {
        int position, id;
    };
    // l first, then x, y and the normal; the potential, the first vector
    // and its parts along the normal, the gradient tensor, the second
    // vector, the current densities, the material value and the energy.
    const Row rows[] = {{0, 2},   {1, 0},   {2, 1},  {3, 3},   {4, 4},   {5, 5},   {9, 24},
                        {10, 25}, {11, 14}, {16, 9}, {19, 26}, {21, 19}, {26, 12}, {27, 13}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        EXPECT_EQ(order.Map(row.position), row.id);
    }
    EXPECT_EQ(order.Map(28), 0);
    EXPECT_EQ(order.Map(-1), 0);
    for (int id = 0; id < 28; ++id) EXPECT_EQ(order.Map(order.IndexOf(id)), id) << id;
    EXPECT_EQ(order.IndexOf(40), -1);

    // Without a branch: x, y and the electrostatic codes; with one also l,
    // the normal and the parts along it. The current densities of
    // transient magnetics (codes 14-18) are never offered here.
    CContour empty(&hand.Doc());
    const std::uint32_t none = DefaultColumnMask(*family, order, empty);
    CContour line(&hand.Doc());
    AddBranch(line, {{0, 1, 4, 1}});
    const std::uint32_t some = DefaultColumnMask(*family, order, line);
    for (int id : {0, 1, 5, 6, 13}) {
        EXPECT_TRUE(none & (1u << id)) << id;
        EXPECT_TRUE(some & (1u << id)) << id;
    }
    for (int id : {2, 3, 4, 24, 27}) {
        EXPECT_FALSE(none & (1u << id)) << id;
        EXPECT_TRUE(some & (1u << id)) << id;
    }
    for (int id : {19, 23}) EXPECT_FALSE(some & (1u << id)) << id;

    struct Title {
        const char* name;
        int id;
        std::uint32_t flags;
        std::string text;
    };
    const Title titles[] = {
        {"symbol and unit of x", 0, TableFlag::kDefault, "x (m)"},
        {"name of l", 2, TableFlag::kTitleName, "Distance along the contour"},
        {"normal without unit", 3, TableFlag::kDefault, "n{-x}"},
        {"nothing", 0, 0, ""},
        {"potential, all three", 5, 7, "Potential U (V)"},
        {"unit only", 6, TableFlag::kTitleUnit, "(V/m)"},
    };
    for (const Title& t : titles) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(FormatColumnTitle(*family, t.id, t.flags), t.text);
    }
}

// A cell as the window shows it: the digits its value needs, no more (no
// trailing zeros, so 0.0005 beside 0.0125 reads "0.0005"), at most six
// significant ones and 13 characters, over the magnitudes a table meets.
TEST(ContourTableTexts, ShownCellsHoldTheDigitsTheirValuesNeed) {
    struct Row {
        const char* name;
        double value;
        const char* text;  // the text, when its form is fixed by what it must say
    } const rows[] = {
        {"zero", 0.0, "0"},
        {"half a millimetre in metres", 0.0005, "0.0005"},
        {"a length along a contour", 0.0125, "0.0125"},
        {"a float's 0.0003", static_cast<float>(0.0003), "0.0003"},
        {"a potential", 87.5, "87.5"},
        {"a whole number", 100.0, "100"},
        {"negative", -2.5, "-2.5"},
        {"six digits", 1234.56, "1234.56"},
        {"more than six digits", 9612.3456, "9612.35"},
        {"near 1e-7", 8.6e-8, nullptr},
        {"1e-7", 1e-7, nullptr},
        {"a million", 1e6, nullptr},
        {"above a million", 1.234567e6, nullptr},
        {"a float's displacement", static_cast<float>(8.61e-8), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = TableShownCellText(row.value);
        if (row.text != nullptr) EXPECT_EQ(text, row.text);
        EXPECT_LE(text.size(), 13u);
        EXPECT_EQ(text.find(' '), std::string::npos) << text;
        // Reads back as the value to six significant digits.
        EXPECT_NEAR(std::strtod(text.c_str(), nullptr), row.value, 5e-6 * std::abs(row.value))
            << text;
        // No trailing zero after a decimal point (in the mantissa).
        const std::string mantissa = text.substr(0, text.find_first_of("eE"));
        if (mantissa.find('.') != std::string::npos) {
            EXPECT_NE(mantissa.back(), '0') << text;
            EXPECT_NE(mantissa.back(), '.') << text;
        }
    }
}

TEST(ContourTableTexts, CopyAndFileTextsByteForByte) {
    TableTextContent content;
    content.titles = {"l (m)", "U (V)"};
    content.rows = {{0.0f, 1.5f}, {0.25f, -12345678.0f}, {1e-9f, 2.0f}};
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Row rows[] = {
        {"tabs with titles", TableClipboardText(content, '\t', true),
         "l (m)\tU (V)\r\n0.00000\t1.50000\r\n0.250000\t-12345700.\r\n1.00000e-9\t2.00000"},
        {"Csv without titles", TableClipboardText(content, ';', false),
         "0.00000;1.50000\r\n0.250000;-12345700.\r\n1.00000e-9;2.00000"},
        {"file", TableFileText(content),
         "           l (m)            U (V)\r\n"
         "         0.00000          1.50000\r\n"
         "        0.250000       -12345700.\r\n"
         "      1.00000e-9          2.00000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.text, row.expected);
    }
    EXPECT_EQ(TableClipboardText(TableTextContent{}, '\t', true), "");
}

TEST(ContourTableCoax, ARadialContourTabulatesPotentialAndField) {
    post_test::SolvedExample coax("coaxial");
    ASSERT_TRUE(coax.Ok()) << coax.Error();
    ShowDoc& doc = coax.Doc();
    auto family = MakeScalarFamily(doc);
    const double k = doc.GetUnitsPerMetre();
    const double a = Examples::Setup::kCoaxA, b = Examples::Setup::kCoaxB;
    const double U = Examples::Setup::kCoaxU;
    CContour contour(&doc);
    AddBranch(contour, {{float(0.012 * k), 0.0f, float(0.018 * k), 0.0f}});
    std::vector<TableNode> nodes;
    ASSERT_EQ(FillRows(*family, contour, RowSettings{}, nodes).added, 21);
    for (const TableNode& node : nodes) {
        const std::vector<float> v = BuildRowValues(*family, node);
        const double r = v[0] / k;
        SCOPED_TRACE(r);
        EXPECT_NEAR(v[2], (r - 0.012) * k, 1e-4 * k) << "l";
        const double potential = U * std::log(b / r) / std::log(b / a);
        const double field = U / (r * std::log(b / a));
        EXPECT_NEAR(v[5], potential, 3e-3 * U);
        EXPECT_NEAR(v[6], field, 0.02 * field);
        EXPECT_NEAR(v[7], field, 0.02 * field) << "radial: along x";
        // The normal of the contour is (0, -1): the field is tangential.
        EXPECT_NEAR(v[5 + 19], 0.0, 0.02 * field);
        EXPECT_NEAR(v[5 + 20], field, 0.02 * field);
    }
}

}  // namespace contour_table_test
