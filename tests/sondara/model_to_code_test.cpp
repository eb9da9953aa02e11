/*
 * Checks how shapes become C++ source, with no main program involved: the angle computed for an
 * arc, the statements and escapes written, and the input that is refused. One test goes further
 * and puts the written BuildModel between a scripted frame and a small main, compiles and runs the
 * result in a temporary directory, and compares the calls it prints. ModelCodeTestShapes feeds
 * three of the tests, which count on its five edges, six labels and edge numbers, so a change
 * there has to be followed in their expectations.
 */
#include "study/sondara/model_to_code.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace {

using sondara::BasicModelShapes;
using sondara::ModelPoint;

// Arcs of a circle of radius 2 around (1, -1), by the angle swept counter-
// clockwise from the start; the expected angle is the sweep itself.
TEST(SondaraModelToCode, ArcAngleIsTheCounterClockwiseSweep) {
    constexpr double pi = std::numbers::pi;
    const ModelPoint center{1, -1};
    const double radius = 2;
    struct Row {
        const char* name;
        double startAngle;
        double sweep;
    };
    // Several rows are chosen for where the angle wraps. The half from the top runs from pi / 2 to
    // 3 * pi / 2, which atan2 would report as -pi / 2, so a plain difference gives -pi and needs a
    // full turn added. The three quarters from below end at 3 * pi / 4 and must not come out as
    // the shorter way back. The sliver's ends nearly coincide, yet its sweep must not become 0.
    const Row rows[] = {
        {"quarter", 0, pi / 2},
        {"half", 0, pi},
        {"three quarters", 0, 3 * pi / 2},
        {"quarter across the x axis", -pi / 4, pi / 2},
        {"half from the top", pi / 2, pi},
        {"three quarters from below", -3 * pi / 4, 3 * pi / 2},
        {"a sliver", 0.3, 1e-6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both ends are computed from angles and so carry rounding errors, hence the tolerance of
        // 1e-9 on the result below.
        const ModelPoint start{center.x + radius * std::cos(row.startAngle),
                               center.y + radius * std::sin(row.startAngle)};
        const double endAngle = row.startAngle + row.sweep;
        const ModelPoint end{center.x + radius * std::cos(endAngle),
                             center.y + radius * std::sin(endAngle)};
        const double angle = sondara::ModelArcAngle(start, end, center, radius);
        EXPECT_NEAR(angle, row.sweep, 1e-9);
        EXPECT_GE(angle, 0);
        // A full turn lies outside the range: the sweep is at least 0 and less than 2 * pi.
        EXPECT_LT(angle, 2 * pi);
    }
    // Exactly opposite ends on an axis: the cross product is exactly 0.
    EXPECT_EQ(sondara::ModelArcAngle({3, -1}, {-1, -1}, center, radius), pi);
    // A straight edge, and an edge whose ends coincide.
    EXPECT_EQ(sondara::ModelArcAngle({0, 0}, {1, 0.5}, {0, 0}, 0), 0);
    // Coinciding ends could be read as no arc or as a full circle; the rule is 0, even with a
    // radius. The fifth edge of ModelCodeTestShapes relies on it.
    EXPECT_EQ(sondara::ModelArcAngle({3, -1}, {3, -1}, center, radius), 0);
}

// Builds `program` with the project's compiler and runs it; its standard
// output, or a test failure naming the compiler's complaint.
std::string ModelCodeTestRun(const std::string& program) {
    test_support::TempDir dir;
    // The unnamed stream is closed at the end of the statement, so the compiler finds the complete
    // source.
    std::ofstream(dir.File("main.cpp")) << program;
    const std::string exe = dir.File("main");
    const std::string compile = std::string(CALVORA_TEST_CXX) +
                                " -std=c++20 -Wall -Wextra -Werror -o '" + exe + "' '" +
                                dir.File("main.cpp") + "' 2>&1";
    std::string output;
    // Gives the status from pclose, or -1 when the command could not be started. The output is
    // cleared first, so what the compiler printed does not mix with what the program prints.
    auto run = [&](const std::string& command) {
        output.clear();
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return -1;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        return ::pclose(pipe);
    };
    if (run(compile) != 0) {
        ADD_FAILURE() << "the generated code does not compile:\n" << output << "\n" << program;
        // The empty result has no edge lines, so the caller stops at its check of their number.
        return {};
    }
    // A program that hangs is ended after 60 seconds. The status is not looked at; a run that ends
    // early shows in the caller as missing output.
    run("timeout 60 '" + exe + "'");
    return output;
}

// The frame BuildModel is written against, reduced to a main program that
// prints each call it receives: shapes print the path by which they were
// reached, labels between brackets.
constexpr const char* kModelCodeTestFrame = R"(#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
namespace AK {
constexpr int akCritical = -32768, akServerError = 2;
struct Messenger {
    void SetState(const std::string& t, bool&) { std::printf("state %s\n", t.c_str()); }
    void SetError(int code, const std::string& t, bool&) { std::printf("error %d %s\n", code, t.c_str()); }
};
}  // namespace AK
struct World {
    bool open = true;      // the problem holds its model
    bool inFile = false;   // loading the problem's model file gives one
} world;
namespace Calvora {
constexpr int cvAllMeshed = 1;
struct Point { double x, y; };
struct Shape {
    std::string path;
    void SetUserData(int n) { std::printf("%s user %d\n", path.c_str(), n); }
    void SetLabel(const std::string& l) { std::printf("%s label [%s]\n", path.c_str(), l.c_str()); }
};
struct ShapeRange {
    std::string path;
    Shape Item(int i) { return {path + " item " + std::to_string(i)}; }
    ShapeRange Flagged(int n) { return {path + " flagged " + std::to_string(n)}; }
    ShapeRange Nearest(Point p) {
        char at[80];
        std::snprintf(at, sizeof at, " nearest %.9g %.9g", p.x, p.y);
        return {path + at};
    }
    ShapeRange Left() { return {path + " left"}; }
    ShapeRange Right() { return {path + " right"}; }
    void SetLabel(const std::string& l) { std::printf("%s label [%s]\n", path.c_str(), l.c_str()); }
};
struct Shapes {
    void RemoveMesh() { std::printf("remove mesh\n"); }
    void Delete() { std::printf("delete\n"); }
    ShapeRange AddEdge(Point a, Point b, double angle) {
        std::printf("edge %.9g %.9g %.9g %.9g %.9g\n", a.x, a.y, b.x, b.y, angle);
        return {"new edge"};
    }
    void AddVertexXY(double x, double y) { std::printf("vertex %.9g %.9g\n", x, y); }
    ShapeRange Vertices() { return {"vertices"}; }
    ShapeRange Edges() { return {"edges"}; }
    int Meshed() { return 0; }
};
struct Model {
    bool present = false;
    explicit operator bool() const { return present; }
    Calvora::Shapes Shapes() { return {}; }
    bool Saved() { return true; }
};
struct Result {
    explicit operator bool() const { return true; }
    void Close() { std::printf("close result\n"); }
};
struct Problem {
    Calvora::Result Result() { return {}; }
    Calvora::Model Model() { return {world.open}; }
    void LoadModel() { std::printf("load model\n"); world.open = world.inFile; }
};
struct Application { Point PointXY(double x, double y) { return {x, y}; } };
}  // namespace Calvora
namespace Custom {
std::shared_ptr<AK::Messenger> Mess = std::make_shared<AK::Messenger>();
Calvora::Problem Prb;
Calvora::Application CV;
bool Cancel = false;
void ModifyModel() { std::printf("modify\n"); }
}  // namespace Custom
using namespace Custom;
struct Coax {
    bool Built = false, Meshed = false, Saved = false;
    void BuildModel();
};
)";

// A basic model with the cases the conversion must keep apart: a straight
// first edge, arcs of a quarter, a half and three quarters of a circle, an
// edge whose ends coincide, isolated vertices on both sides of the axis,
// labels with quotes, backslashes and line breaks, and blocks on either
// side of their edge.
BasicModelShapes ModelCodeTestShapes() {
    constexpr double pi = std::numbers::pi;
    BasicModelShapes shapes;
    // Each arc starts at (3, -1) on the circle of radius 2 around (1, -1). Sweeps of pi / 2, pi
    // and 3 * pi / 2 end at (1, 1), (-1, -1) and (1, -3), up to rounding. The angle stored is the
    // one ModelArcAngle computes from the points, so the tests on the written code cover that step
    // too.
    auto arc = [&](double sweep, const char* label) {
        const ModelPoint c{1, -1};
        const ModelPoint a{c.x + 2, c.y};
        const ModelPoint b{c.x + 2 * std::cos(sweep), c.y + 2 * std::sin(sweep)};
        shapes.edges.push_back({a, b, sondara::ModelArcAngle(a, b, c, 2), label});
    };
    shapes.edges.push_back({{0, 0}, {1, 0.5}, 0, "Top \"lid\""});
    arc(pi / 2, "");
    arc(pi, "back\\slash");
    arc(3 * pi / 2, "");
    // The fifth edge: its radius is 1 but its ends are the same point, so its angle is 0.
    shapes.edges.push_back({{5, 5}, {5, 5}, sondara::ModelArcAngle({5, 5}, {5, 5}, {4, 5}, 1), ""});
    // Vertices that are not isolated come into being with their edges and are written only if they
    // have a label; the isolated ones need an AddVertexXY. The four entries cover both kinds with
    // and without a label. The coordinate 1e-30 makes the writer deal with a very small number
    // that still fits single precision.
    shapes.vertices.push_back({{0, 0}, false, "Ground"});
    shapes.vertices.push_back({{-1.25, 2}, true, "two\nlines"});
    shapes.vertices.push_back({{3, 1e-30}, true, ""});
    shapes.vertices.push_back({{1, 0.5}, false, ""});
    // The number is that of the edge, counted from 1, and the flag picks its left side. Air lies
    // left of the straight first edge, Core right of edge 4, the three-quarter arc.
    shapes.blocks.push_back({"Air", 1, true});
    shapes.blocks.push_back({"Core", 4, false});
    return shapes;
}

// The name matches the struct Coax in the frame. No model path is set, because the shapes are
// handed over directly.
sondara::GeneratorRequest ModelCodeTestRequest() {
    sondara::GeneratorRequest request;
    request.name = "Coax";
    request.answers.problemType = 0;
    return request;
}

TEST(SondaraModelToCode, WrittenStatementsKeepNumbersInvariantAndTextsEscaped) {
    const std::string text =
        sondara::WriteBuildModelAsCode(ModelCodeTestRequest(), ModelCodeTestShapes());
    // The first edge as a reader checks it by eye: four coordinates, the
    // angle 0, the edge number 1.
    EXPECT_NE(text.find("        Shps.AddEdge(CV.PointXY(0.0, 0.0), CV.PointXY(1.0, 0.5), "
                        "0.0).Item(1).SetUserData(1);\n"),
              std::string::npos)
        << text;
    // Whole numbers keep their ".0", so they stand in the written source as floating-point
    // literals.
    EXPECT_NE(text.find("        Shps.AddVertexXY(-1.25, 2.0);\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SetLabel(\"Top \\\"lid\\\"\");"), std::string::npos) << text;
    // A line break is written as a three-digit octal escape. Such an escape ends after three
    // digits at most, so the text that follows cannot be taken for part of it.
    EXPECT_NE(text.find("SetLabel(\"two\\012lines\");"), std::string::npos) << text;
    // Unlabelled shapes write no label line: one line per label.
    std::size_t labels = 0;
    for (std::size_t at = text.find("SetLabel("); at != std::string::npos;
         at = text.find("SetLabel(", at + 1))
        ++labels;
    // Two each for edges, vertices and blocks; the three unlabelled edges and two unlabelled
    // vertices add none.
    EXPECT_EQ(labels, 6u);
}

// Edge numbers run on past 16 bits: the 32768th edge and the blocks behind
// it are written like the first.
TEST(SondaraModelToCode, EdgeNumbersRunPastSixteenBits) {
    BasicModelShapes shapes;
    // Edge i runs from (i, 0) to (i + 1, 0) and has the number i + 1. The one starting at 32767 is
    // therefore number 32768, the first beyond a signed 16-bit integer. Only the last edge has a
    // label, so that its number is also seen in the labelling statements.
    for (int i = 0; i < 40000; ++i)
        shapes.edges.push_back({{double(i), 0}, {double(i + 1), 0}, 0, i == 39999 ? "Last" : ""});
    shapes.blocks.push_back({"Far", 40000, true});
    const std::string text = sondara::WriteBuildModelAsCode(ModelCodeTestRequest(), shapes);
    EXPECT_NE(text.find("CV.PointXY(32767.0, 0.0), CV.PointXY(32768.0, 0.0), 0.0).Item(1)."
                        "SetUserData(32768);\n"),
              std::string::npos);
    EXPECT_NE(text.find("Shps.Edges().Flagged(40000).Item(1).SetLabel(\"Last\");\n"),
              std::string::npos);
    EXPECT_NE(text.find("Shps.Edges().Flagged(40000).Left().SetLabel(\"Far\");\n"),
              std::string::npos);
}

// The generated BuildModel compiled against a scripted main program: the
// shapes are rebuilt in order (edges, lone vertices, vertex, edge and block
// labels), arcs keep their angles within single precision, texts arrive as
// they were, and a problem without a model ends in one critical report.
TEST(SondaraModelToCode, GeneratedBuildModelRebuildsTheShapesInOrder) {
    constexpr double pi = std::numbers::pi;
    // Main runs BuildModel three times: with the model open, with a model that appears only on
    // LoadModel, and with none at all. The lines starting with "-- " separate the three parts of
    // the output.
    const std::string program =
        std::string(kModelCodeTestFrame) +
        sondara::WriteBuildModelAsCode(ModelCodeTestRequest(), ModelCodeTestShapes()) + R"(
int main() {
    Coax coax;
    coax.BuildModel();
    std::printf("built %d meshed %d saved %d\n", coax.Built, coax.Meshed, coax.Saved);
    std::printf("-- closed model, in its file\n");
    world.open = false;
    world.inFile = true;
    coax.BuildModel();
    std::printf("built %d\n", coax.Built);
    std::printf("-- no model at all\n");
    world.open = false;
    world.inFile = false;
    coax.BuildModel();
    std::printf("built %d\n", coax.Built);
}
)";
    const std::string output = ModelCodeTestRun(program);
    std::istringstream lines(output);
    std::string line;
    std::vector<double> angles;
    std::string calls;
    while (std::getline(lines, line)) {
        // Only the first run is compared line by line; the other two are searched for single
        // passages further down.
        if (line.rfind("-- ", 0) == 0) break;
        double x0, y0, x1, y1, angle;
        // The angle is taken out of each edge line for a numeric comparison, because its last
        // printed digits depend on the rounding to single precision. What stays in `calls` is the
        // bare word, which still fixes the edge's place in the order.
        if (std::sscanf(line.c_str(), "edge %lf %lf %lf %lf %lf", &x0, &y0, &x1, &y1, &angle) ==
            5) {
            angles.push_back(angle);
            line = "edge";
        }
        calls += line + "\n";
    }
    // Stops the test on a wrong number, as the loop below indexes `expected` by it.
    ASSERT_EQ(angles.size(), 5u) << output;
    const double expected[] = {0, pi / 2, pi, 3 * pi / 2, 0};
    for (std::size_t i = 0; i < angles.size(); ++i) {
        SCOPED_TRACE(i);
        // Between 4 and 8, neighbouring single-precision values lie about 4.8e-7 apart, so
        // rounding 3 * pi / 2 shifts it by at most about 2.4e-7. The next line is stricter:
        // rounded to single precision, both must be the same number.
        EXPECT_NEAR(angles[i], expected[i], 4e-7);
        EXPECT_EQ(static_cast<float>(angles[i]), static_cast<float>(expected[i]));
    }
    // The order matters: edges get their numbers as they are created, and the labels of edges and
    // blocks find them again by those numbers. Vertices are looked up by place, after edges and
    // lone vertices exist. Edges 2, 4 and 5 and two vertices have no label and so no line.
    EXPECT_EQ(calls,
              "close result\n"
              "state Deleting old model\n"
              "remove mesh\n"
              "delete\n"
              "state Building new model\n"
              "edge\nnew edge item 1 user 1\n"
              "edge\nnew edge item 1 user 2\n"
              "edge\nnew edge item 1 user 3\n"
              "edge\nnew edge item 1 user 4\n"
              "edge\nnew edge item 1 user 5\n"
              "vertex -1.25 2\n"
              "vertex 3 1e-30\n"
              "state Labeling vertices\n"
              "vertices nearest 0 0 item 1 label [Ground]\n"
              "vertices nearest -1.25 2 item 1 label [two\nlines]\n"
              "state Labeling edges\n"
              "edges flagged 1 item 1 label [Top \"lid\"]\n"
              "edges flagged 3 item 1 label [back\\slash]\n"
              "state Labeling blocks\n"
              "edges flagged 1 left label [Air]\n"
              "edges flagged 4 right label [Core]\n"
              "modify\n"
              "state Ready\n"
              "built 1 meshed 0 saved 1\n");
    const std::string second = output.substr(output.find("-- closed model"));
    EXPECT_NE(second.find("load model\nstate Deleting old model\n"), std::string::npos) << second;
    // This text reaches to the end of the output, but the third run ends with "built 0", so the
    // match can only come from the second.
    EXPECT_NE(second.find("state Ready\nbuilt 1\n"), std::string::npos) << second;
    const std::string third = output.substr(output.find("-- no model at all"));
    // The code is akCritical + akServerError of the frame: -32768 + 2 = -32766.
    EXPECT_NE(third.find("load model\nerror -32766 Model building caused Calvora error.\n"
                         "The problem has no model to build in.\nbuilt 0\n"),
              std::string::npos)
        << third;
    // Nothing is deleted before it is known that there is a model to build in.
    EXPECT_EQ(third.find("delete"), std::string::npos) << third;
}

TEST(SondaraModelToCode, NumbersOutsideSinglePrecisionAndUnknownEdgesAreRefused) {
    struct Row {
        const char* name;
        void (*spoil)(BasicModelShapes&);
    };
    // Each row spoils one value. 1e39 is finite as a double but exceeds the largest
    // single-precision number, about 3.4e38. With five edges the valid numbers are 1 to 5, so 0
    // and 6 are the nearest invalid ones on either side.
    const Row rows[] = {
        {"infinite coordinate",
         [](BasicModelShapes& s) { s.edges[0].start.x = std::numeric_limits<double>::infinity(); }},
        {"not a number", [](BasicModelShapes& s) { s.vertices[1].point.y = std::nan(""); }},
        {"beyond single precision", [](BasicModelShapes& s) { s.edges[2].end.y = 1e39; }},
        {"block on edge 0", [](BasicModelShapes& s) { s.blocks[0].edge = 0; }},
        {"block past the last edge", [](BasicModelShapes& s) { s.blocks[1].edge = 6; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so one row's bad value cannot cause the exception expected in
        // the next.
        BasicModelShapes shapes = ModelCodeTestShapes();
        row.spoil(shapes);
        EXPECT_THROW(sondara::WriteBuildModelAsCode(ModelCodeTestRequest(), shapes),
                     std::invalid_argument);
    }
}

}  // namespace
