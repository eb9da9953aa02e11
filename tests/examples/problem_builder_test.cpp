// The problem builder: what it writes opens as the problem it describes, and
// every failing set-up step throws naming the step.

#include "examples/problem_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/labels_stress.h"
#include "platform/message_box.h"
#include "problem/problem_doc.h"
#include "tests/temp_dir.h"

namespace {

using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;

// The unit square that the problems here are drawn on. Its sides lie on x = 0, x = 1, y = 0 and y
// = 1, and the edge selectors below pick sides by those lines. The failing rows count on its
// extent too: (1.5, 0.5) is outside it and (0.5, 0) is on a side but not a corner, so a moved
// corner changes what throws.
const std::vector<Point> kSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

class ProblemBuilderTest : public ::testing::Test {
  protected:
    // Runs after the members are constructed, so the temporary folder exists before its path is
    // put in the environment, and before a test body builds or opens anything. The final 1
    // replaces a value already set outside.
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }
    test_support::TempDir m_registry;
    // Answers OK whatever the text or flags, so a message box raised during a step does not wait
    // for a user.
    ScopedMessageBoxPresenter m_presenter{[](const std::string&, unsigned) { return kIdOk; }};
};

TEST_F(ProblemBuilderTest, WrittenProblemOpensWithItsFilesLabelsAndSettings) {
    struct Row {
        const char* name;
        int kind;
        int coordinateClass;
        const char* dataExtension;
        // A plain function pointer, which the captureless lambdas below convert to; the body is
        // made when the row runs.
        LabelBody (*block)();
        // Whether the time settings are checked after opening; Times is called for every row.
        bool transient;
    };
    const Row rows[] = {
        {"electrostatics, plane", 0, 0, ".des", [] { return Examples::Permittivity(1e-11f); },
         false},
        {"transient heat, axisymmetric", 3, 1, ".dht",
         [] { return Examples::HeatCapacity(1.0f, 2.0f, 3.0f); }, true},
        {"current flow, plane", 5, 0, ".dcf", [] { return Examples::Resistivity(2.0f); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row writes a problem named p, so each needs a fresh folder: otherwise the p.mod of
        // the row before would satisfy the existence check.
        test_support::TempDir dir;
        ProblemBuilder b(dir.Path(), row.kind, row.coordinateClass);
        b.Polygon(kSquare).Spacing(0.25);
        b.BlockLabel({0.5, 0.5}, "Block").EdgeLabel("Side", Examples::OnLineX(0));
        b.VertexLabel({1, 1}, "Corner");
        // The list and name given to Data repeat those of the geometry labels above, one label for
        // each of the three lists.
        b.Data(CDataDoc::kAreaList, "Block", row.block());
        b.Data(CDataDoc::kEdgeList, "Side", Examples::PrescribedEdge(1));
        b.Data(CDataDoc::kVertexList, "Corner", Examples::PrescribedVertex(2));
        // Spacing 0.25 divides sides of length 1, so the mesh must count more than the four
        // corners.
        EXPECT_GT(b.Mesh(), static_cast<int>(kSquare.size()));
        // The two sets of times differ on purpose: the output times start at 0.1 and the steps
        // have interval 0.05. Swapped, they would give a start of 0 and an interval of 0.1, and
        // both checks below would fail.
        b.Precision(2).Depth(0.5f).Times({0.1f, 1.0f, 0.1f, 0}, {0.0f, 1.0f, 0.05f, 0});
        const std::string path = b.Write("p");

        EXPECT_EQ(path, dir.File("p.pbm"));
        EXPECT_EQ(Examples::DataExtension(row.kind), std::string(row.dataExtension));
        EXPECT_TRUE(std::filesystem::exists(dir.File("p.mod")));
        EXPECT_TRUE(std::filesystem::exists(dir.File(std::string("p") + row.dataExtension)));
        OpenedProblem problem(path);
        EXPECT_EQ(problem->m_nKind, row.kind);
        EXPECT_EQ(problem->m_nClass, row.coordinateClass);
        EXPECT_EQ(problem->m_nPrecision, 2);
        // The depth is set on every row but compared for class 0 alone, the plane rows.
        if (row.coordinateClass == 0) {
            EXPECT_FLOAT_EQ(problem->m_fDepth, 0.5f);
        }
        if (row.transient) {
            EXPECT_FLOAT_EQ(problem->m_StepTimes.m_fInterval, 0.05f);
            EXPECT_FLOAT_EQ(problem->m_OutputTimes.m_fStart, 0.1f);
        }
        // The problem names its own files, and the data document it binds
        // holds the labels of all three lists.
        EXPECT_EQ(std::filesystem::path(problem->GetFileName(kSlotModel).str()).filename(),
                  "p.mod");
        CDataDoc* data = problem->GetDataDoc1();
        ASSERT_NE(data, nullptr);
        EXPECT_NE(data->GetLabelList(CDataDoc::kAreaList)->FindByName("Block"), nullptr);
        EXPECT_NE(data->GetLabelList(CDataDoc::kEdgeList)->FindByName("Side"), nullptr);
        EXPECT_NE(data->GetLabelList(CDataDoc::kVertexList)->FindByName("Corner"), nullptr);
    }
}

// The stress label helpers encode what they say (read back through the
// opened problem's data document), the plane-strain flag is kept, and a
// vertex given a finer spacing refines the mesh around it.
TEST_F(ProblemBuilderTest, StressLabelsFlagsAndVertexSpacing) {
    test_support::TempDir dir;
    ProblemBuilder b(dir.Path(), 4);
    b.Polygon(kSquare).Spacing(0.25);
    b.BlockLabel({0.5, 0.5}, "Steel");
    b.EdgeLabel("Roller", Examples::OnLineX(0)).EdgeLabel("Fixed", Examples::OnLineY(0));
    b.EdgeLabel("Pressed", Examples::OnLineX(1)).EdgeLabel("Pulled", Examples::OnLineY(1));
    b.Data(CDataDoc::kAreaList, "Steel", Examples::ElasticBlock(200e9f, 0.3f));
    b.Data(CDataDoc::kEdgeList, "Roller", Examples::SupportEdge(true, false));
    b.Data(CDataDoc::kEdgeList, "Fixed", Examples::SupportEdge(true, true));
    b.Data(CDataDoc::kEdgeList, "Pressed", Examples::PressureEdge(5e6f));
    b.Data(CDataDoc::kEdgeList, "Pulled", Examples::TractionEdge(1e6f, -2e6f));
    // Meshed once with the uniform spacing to have a count to compare with; the second Mesh call
    // works on the same geometry, with the finer corner added.
    const int uniform = b.Mesh();
    b.VertexSpacing({0, 0}, 0.01);
    const int graded = b.Mesh();
    // The margin of 20 keeps a small difference between two meshings from passing as refinement;
    // 0.01 at one corner against 0.25 elsewhere must add clearly more nodes.
    EXPECT_GT(graded, uniform + 20);
    b.Flags(kProblemPlaneStrain);
    OpenedProblem problem(b.Write("s"));
    EXPECT_EQ(problem->m_nKind, 4);
    EXPECT_EQ(problem->m_nFlags & kProblemPlaneStrain, kProblemPlaneStrain);
    CDataDoc* data = problem->GetDataDoc1();
    ASSERT_NE(data, nullptr);
    const auto* steelItem = data->GetLabelList(CDataDoc::kAreaList)->FindByName("Steel");
    ASSERT_NE(steelItem, nullptr);
    StressAreaBody steel;
    steel.Decode(*steelItem);
    EXPECT_EQ(steel.elasticity.ex, 200e9f);
    // One modulus goes in and must come back along the other axes as well, which is what makes the
    // block isotropic.
    EXPECT_EQ(steel.elasticity.ez, 200e9f);
    EXPECT_EQ(steel.elasticity.nuy, 0.3f);
    // The shear modulus is derived, E / (2 (1 + nu)) = 200e9 / 2.6, about 76.9e9, so it is
    // compared to float rounding, while the values passed straight through are compared exactly.
    EXPECT_FLOAT_EQ(steel.elasticity.g, 200e9f / 2.6f);
    EXPECT_FALSE(steel.elasticity.IsOrthotropic());
    // Each row lists the zeros too, so a helper that also sets a support or load it was not asked
    // for fails.
    struct Row {
        const char* label;
        int fixedX, fixedY;
        float pressure, tx, ty;
    };
    const Row rows[] = {
        {"Roller", 1, 0, 0, 0, 0},
        {"Fixed", 1, 1, 0, 0, 0},
        {"Pressed", 0, 0, 5e6f, 0, 0},
        {"Pulled", 0, 0, 0, 1e6f, -2e6f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const auto* item = data->GetLabelList(CDataDoc::kEdgeList)->FindByName(row.label);
        ASSERT_NE(item, nullptr);
        SAEdgeBody edge;
        edge.Decode(*item);
        EXPECT_EQ(edge.fixedX, row.fixedX);
        EXPECT_EQ(edge.fixedY, row.fixedY);
        EXPECT_EQ(edge.pressure.PlainValue(), row.pressure);
        EXPECT_EQ(edge.force.SubItem(0).PlainValue(), row.tx);
        // The components differ in size and sign (1e6 and -2e6), so swapped axes or a lost sign
        // would show.
        EXPECT_EQ(edge.force.SubItem(1).PlainValue(), row.ty);
    }
}

TEST_F(ProblemBuilderTest, FailingStepsThrowNamingTheStep) {
    struct Row {
        const char* name;
        // The whole set-up runs inside the call, since any step may be the one that throws, the
        // constructor included.
        std::function<void(const std::string& folder)> build;
        // A fragment the message must contain: the label, the kind or the place that went wrong.
        const char* says;
    };
    const Row rows[] = {
        {"problem kind beyond the last", [](const std::string& f) { ProblemBuilder b(f, 9); },
         "kind 9"},
        {"data file of a negative kind", [](const std::string&) { Examples::DataExtension(-1); },
         "kind -1"},
        {"no block at the point",
         [](const std::string& f) {
             ProblemBuilder b(f, 0);
             b.Polygon(kSquare).BlockLabel({1.5, 0.5}, "Air");
         },
         "Air"},
        {"no edge on the line",
         [](const std::string& f) {
             // The square ends at y = 1, so no side lies on y = 2.
             ProblemBuilder b(f, 0);
             b.Polygon(kSquare).EdgeLabel("Plate", Examples::OnLineY(2));
         },
         "Plate"},
        {"segment shorter than the edges",
         [](const std::string& f) {
             // The left side runs from (0, 0) to (0, 1) and the segment covers half of it; an edge
             // that overlaps the selection in part must not be labelled.
             ProblemBuilder b(f, 0);
             b.Polygon(kSquare).EdgeLabel("Plate", Examples::OnLine(0, 0, 0, 0.5));
         },
         "Plate"},
        {"no vertex at the point",
         [](const std::string& f) {
             // The middle of the bottom side: being on an edge does not make a point a vertex.
             ProblemBuilder b(f, 0);
             b.Polygon(kSquare).VertexLabel({0.5, 0}, "Tip");
         },
         "Tip"},
        {"no vertex for a spacing",
         [](const std::string& f) {
             ProblemBuilder b(f, 4);
             b.Polygon(kSquare).VertexSpacing({0.5, 0}, 0.01);
         },
         "no vertex for a spacing at (0.5"},
        {"folder missing",
         [](const std::string& f) {
             // The missing folder must not matter until Write: labelling and meshing have to
             // succeed for the message to come from saving.
             ProblemBuilder b(f + "/missing", 0);
             b.Polygon(kSquare).BlockLabel({0.5, 0.5}, "Air").Mesh();
             b.Write("p");
         },
         "cannot save"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        try {
            row.build(dir.Path());
            // Reached when nothing was thrown. It records a failure without leaving the loop, so
            // the remaining rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos) << e.what();
        }
    }
}

// The edge selectors bracket their tolerances.
TEST(ProblemBuilderSelectors, PointsJustInsideAndOutside) {
    struct Row {
        const char* name;
        Examples::PointTest test;
        Point p;
        bool on;
    };
    // The rows pin each tolerance from both sides. A segment accepts a point 1e-6 off and refuses
    // one 3e-6 off. The circle's tolerance scales with its radius: at r = 0.02 an offset of 1.8e-8
    // is on and 4e-8 is off, far less than the segment allows.
    const Row rows[] = {
        {"segment, end", Examples::OnLine(0, 0, 2, 0), {2, 0}, true},
        {"segment, beyond the end", Examples::OnLine(0, 0, 2, 0), {2.001, 0}, false},
        {"segment, just off", Examples::OnLine(0, 0, 2, 0), {1, 1e-6}, true},
        {"segment, off", Examples::OnLine(0, 0, 2, 0), {1, 3e-6}, false},
        {"line x, anywhere along", Examples::OnLineX(1), {1, -50}, true},
        {"line x, off", Examples::OnLineX(1), {1.00001, 0}, false},
        {"line y, on", Examples::OnLineY(-1), {7, -1}, true},
        {"circle, on", Examples::OnCircle(0.02), {0, -0.02}, true},
        {"circle, within 1e-6 r", Examples::OnCircle(0.02), {0.02 * (1 + 9e-7), 0}, true},
        {"circle, beyond 1e-6 r", Examples::OnCircle(0.02), {0.02 * (1 + 2e-6), 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.test(row.p), row.on);
    }
}

}  // namespace
