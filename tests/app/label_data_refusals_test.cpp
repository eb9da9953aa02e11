// The solve-and-exit start over input that no solve can use: a label item
// of a code its kind does not define, a value outside its physical range,
// an empty data file, a linked problem's results file cut short or of
// another problem, an open circuit, a model whose id table is cut.
// Each fails the run (exit status 1), leaves no results file and says on
// standard error what was wrong and where; the boundary values just inside
// each range solve.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "circuit/circuit_file.h"
#include "data/data_doc.h"
#include "data/label_body.h"
#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "data/labels_magnetic.h"
#include "data/labels_stress.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "tests/temp_dir.h"

namespace {

using Examples::ProblemBuilder;
using test_support::TempDir;

// Runs Calvex -SolveAndExit over the problems; answers the exit status and
// what it wrote to standard error.
int SolveAndExit(const std::vector<std::string>& problems, std::string& err) {
    std::vector<const char*> argv = {"Calvex", "-SolveAndExit"};
    for (const std::string& p : problems) argv.push_back(p.c_str());
    std::ostringstream errors, output;
    CCalvoraApp app;
    app.SetErrorStream(errors);
    app.SetOutputStream(output);
    const int code = app.Run(static_cast<int>(argv.size()), argv.data());
    err = errors.str();
    return code;
}

// The labels of a small problem of one kind: a block "B" (the unit square),
// an edge "E" (its side x = 0) and a vertex "V" (its corner (1, 1)).
struct KindLabels {
    LabelBody block, edge, vertex;
};

// Labels that solve, for every problem kind 0-8.
KindLabels GoodLabels(int kind) {
    switch (kind) {
        case 0:
            return {Examples::Permittivity(8.854e-12f), Examples::PrescribedEdge(1),
                    Examples::PrescribedVertex(0)};
        case 1:
        case 7:
            return {Examples::Permeability(1, 0, false, kind == 7 ? 1e4f : 0),
                    Examples::PrescribedEdge(0), Examples::PrescribedVertex(1e-6f)};
        case 2:
            return {Examples::Conductivity(50), Examples::PrescribedTemperature(100),
                    Examples::PrescribedVertex(20)};
        case 3:
            return {Examples::HeatCapacity(50, 7800, 450), Examples::PrescribedTemperature(100),
                    Examples::PrescribedVertex(20)};
        case 4: {
            SANodeBody vertex;
            vertex.constrainedY = 1;
            LabelBody body;
            vertex.Encode(body);
            return {Examples::ElasticBlock(2e11f, 0.3f), Examples::SupportEdge(true, false), body};
        }
        case 5:
            return {Examples::Resistivity(0.01f), Examples::PrescribedEdge(10),
                    Examples::PrescribedVertex(0)};
        default: {  // 6, 8
            HENodeBody vertex;
            vertex.kind = HENodeBody::dirichlet;
            LabelBody body;
            vertex.Encode(body);
            return {kind == 6 ? Examples::AcMaterial(1, 5.8e7f) : Examples::AcConduction(1e-11f, 1),
                    Examples::AcPrescribed(1), body};
        }
    }
}

// Writes the problem of `kind` with those labels into `folder` as "p";
// answers the problem file.
std::string WriteProblem(const std::string& folder, int kind, const KindLabels& labels,
                         std::int32_t flags = 0, bool meshed = true) {
    std::filesystem::create_directories(folder);
    ProblemBuilder b(folder, kind);
    b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.25);
    b.BlockLabel({0.5, 0.5}, "B").EdgeLabel("E", Examples::OnLine(0, 0, 0, 1));
    b.VertexLabel({1, 1}, "V");
    b.Data(CDataDoc::kAreaList, "B", labels.block);
    b.Data(CDataDoc::kEdgeList, "E", labels.edge);
    b.Data(CDataDoc::kVertexList, "V", labels.vertex);
    b.Flags(flags);
    if (kind == 3) b.Times({0.5f, 1.0f, 0.5f, 0}, {0.0f, 1.0f, 0.1f, 0});
    if (kind == 7) b.Times({1e-3f, 2e-3f, 1e-3f, 0}, {0.0f, 2e-3f, 1e-4f, 0});
    if (meshed) b.Mesh();
    return b.Write("p");
}

std::string ResultsOf(const std::string& problem) { return ResultsPathOf(problem).str(); }

class LabelDataRefusals : public ::testing::Test {
  protected:
    // Nobody is asked anything: a message box would be a failure of its own.
    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned) {
        m_asked.push_back(text);
        return kIdCancel;
    }};
    std::vector<std::string> m_asked;
    TempDir m_dir;
};

// Every problem kind, each label list: an item of a code the kind does not
// define is refused when the data file is read, and the solve says so with
// the file, the label and the code instead of solving without it.
TEST_F(LabelDataRefusals, AnUndefinedItemCodeFailsTheSolveOfEveryKind) {
    const char* const lists[3] = {"area label \"B\"", "edge label \"E\"", "vertex label \"V\""};
    for (int kind = 0; kind <= 8; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        {
            const std::string good =
                WriteProblem(m_dir.File("good" + std::to_string(kind)), kind, GoodLabels(kind));
            std::string err;
            EXPECT_EQ(SolveAndExit({good}, err), kExitSolved) << err;
            EXPECT_TRUE(std::filesystem::exists(ResultsOf(good)));
        }
        for (int list = 0; list <= 2; ++list) {
            SCOPED_TRACE(lists[list]);
            KindLabels labels = GoodLabels(kind);
            LabelBody& body = list == 0 ? labels.block : list == 1 ? labels.edge : labels.vertex;
            // Code 134 is an item of no label of any kind.
            LabelBody damaged;
            const float value = 1;
            AppendItem(damaged, &value, sizeof value, 134);
            damaged.insert(damaged.end(), body.begin(), body.end());
            body = damaged;
            const std::string folder =
                m_dir.File("k" + std::to_string(kind) + "l" + std::to_string(list));
            const std::string problem = WriteProblem(folder, kind, labels);
            std::string err;
            EXPECT_EQ(SolveAndExit({problem}, err), kExitSolveFailed);
            EXPECT_FALSE(std::filesystem::exists(ResultsOf(problem)));
            const std::string data = folder + "/p" + Examples::DataExtension(kind);
            EXPECT_NE(err.find("The data file " + data + " cannot be read"), std::string::npos)
                << err;
            EXPECT_NE(err.find(std::string(lists[list]) + ": item 134 at byte 0: code 134 is not "
                                                          "an item of"),
                      std::string::npos)
                << err;
            EXPECT_EQ(err.find("no data for"), std::string::npos) << err;
        }
    }
    EXPECT_TRUE(m_asked.empty());
}

// Each family refuses a value outside its range with the label and the
// value named, and solves the values just inside.
TEST_F(LabelDataRefusals, ValuesOutOfRangeFailTheSolveOfEveryFamily) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        int kind;
        std::function<void(KindLabels&)> change;
        const char* refusal;  // nullptr: solves
        std::int32_t flags = 0;
    };
    const auto block = [](auto record) {
        return [record](KindLabels& l) mutable { record.Encode(l.block); };
    };
    const auto edge = [](auto record) {
        return [record](KindLabels& l) mutable { record.Encode(l.edge); };
    };
    HTEdgeBody cooled;
    cooled.kind = HTEdgeBody::combined;
    cooled.combination = HTEdgeBody::kConvection;
    cooled.convection.Temperature().SetValue(20);
    cooled.convection.Coefficient().SetValue(-0.0305f);
    HTEdgeBody still = cooled;
    still.convection.Coefficient().SetValue(0);
    HTEdgeBody hot;  // radiation with emissivity above 1
    hot.kind = HTEdgeBody::combined;
    hot.combination = HTEdgeBody::kRadiation;
    hot.radiation.Temperature().SetValue(300);
    hot.radiation.Coefficient().SetValue(1.5f);
    HTEdgeBody black = hot;
    black.radiation.Coefficient().SetValue(1);
    const auto elastic = [](float nu) {
        StressAreaBody steel;
        steel.elasticity = {2e11f, 2e11f, 2e11f, nu, nu, nu, 2e11f / (2 * (1 + nu))};
        return steel;
    };
    ESAreaBody glass;
    glass.permittivity1 = 8.854e-12f;
    glass.permittivity2 = 0;
    HEAreaBody copper;
    copper.reluctivityX = copper.reluctivityY = 795774.7f;
    copper.conductivity = -5.8e7f;
    ECAreaBody conductor;
    conductor.permittivityX = conductor.permittivityY = 1e-11f;
    conductor.conductivityX = 1;
    conductor.conductivityY = 0;
    const Row rows[] = {
        {"electrostatics: permittivity 0 in Y only", 0, block(glass),
         "The block label \"B\" cannot be solved: its permittivity in Y is 0 F/m."},
        {"electrostatics: potential not a number", 0,
         [&](KindLabels& l) { l.edge = Examples::PrescribedEdge(nan); },
         "The edge label \"E\" cannot be solved: its potential is nan V."},
        {"electrostatics: a potential formula that does not parse", 0,
         [](KindLabels& l) {
             EdgeBody prescribed;
             prescribed.kind = EdgeBody::dirichlet;
             prescribed.potential.SetFormulaText("2*");
             prescribed.Encode(l.edge);
         },
         "The edge label \"E\" cannot be solved: its formula cannot be read."},
        {"magnetics: negative permeability", 1,
         [](KindLabels& l) { l.block = Examples::Permeability(-1); },
         "The block label \"B\" cannot be solved: its permeability in X is -1.25664e-06 H/m."},
        {"heat: negative convection coefficient", 2, edge(cooled),
         "The edge label \"E\" cannot be solved: its heat transfer coefficient is -0.0305 "
         "W/(m^2 K)."},
        {"heat: convection coefficient 0", 2, edge(still), nullptr},
        {"heat: emissivity 1.5", 2, edge(hot),
         "The edge label \"E\" cannot be solved: its emissivity is 1.5.", kProblemNonlinear},
        {"heat: emissivity 1", 2, edge(black), nullptr, kProblemNonlinear},
        {"transient heat: negative density", 3,
         [](KindLabels& l) { l.block = Examples::HeatCapacity(50, -7800, 450); },
         "The block label \"B\" cannot be solved: its density is -7800 kg/m^3."},
        {"current flow: negative vertex voltage is a value, infinite is not", 5,
         [](KindLabels& l) {
             l.vertex = Examples::PrescribedVertex(std::numeric_limits<float>::infinity());
         },
         "The vertex label \"V\" cannot be solved: its voltage is inf V."},
        {"stress: Poisson's ratio 0.5 in plane strain", 4, block(elastic(0.5f)),
         "The block label \"B\" cannot be solved: its Poisson's ratio nu_xy is 0.5.",
         kProblemPlaneStrain},
        {"stress: Poisson's ratio just below 0.5 in plane strain", 4,
         block(elastic(std::nextafter(0.5f, 0.0f))), nullptr, kProblemPlaneStrain},
        {"stress: Poisson's ratio 0.5 in plane stress", 4, block(elastic(0.5f)), nullptr},
        {"stress: Poisson's ratio 0", 4, block(elastic(0)), nullptr},
        {"stress: negative Young's modulus", 4,
         [](KindLabels& l) { l.block = Examples::ElasticBlock(-2e11f, 0.3f); },
         "The block label \"B\" cannot be solved: its Young's modulus in X is -2e+11 Pa."},
        {"AC magnetics: negative conductivity", 6, block(copper),
         "The block label \"B\" cannot be solved: its conductivity is -5.8e+07 S/m."},
        {"AC conduction: conduction along X only", 8, block(conductor),
         "The block label \"B\" cannot be solved: its conductivity in Y is 0 S/m."},
        {"AC conduction: no conduction", 8,
         [](KindLabels& l) { l.block = Examples::AcConduction(1e-11f, 0); }, nullptr},
        // Magnitudes a float holds but no material, source or load has (a
        // flipped exponent bit), and the largest real ones, which solve.
        {"heat: a heat source of -1.7e38 W/m^3", 2,
         [](KindLabels& l) { l.block = Examples::Conductivity(50, -1.7e38f); },
         "The block label \"B\" cannot be solved: its heat source is -1.7e+38 W/m^3. No "
         "material, source or load has a value of this size"},
        {"heat: a heat source of 1e18 W/m^3", 2,
         [](KindLabels& l) { l.block = Examples::Conductivity(50, 1e18f); }, nullptr},
        {"heat: a temperature of 1.7e35 K", 2,
         [](KindLabels& l) { l.edge = Examples::PrescribedTemperature(1.7e35f); },
         "The edge label \"E\" cannot be solved: its temperature is 1.7e+35 K. No material"},
        {"heat: a temperature of 1e6 K", 2,
         [](KindLabels& l) { l.edge = Examples::PrescribedTemperature(1e6f); }, nullptr},
        {"stress: Young's modulus 9.2e36 Pa", 4,
         [](KindLabels& l) { l.block = Examples::ElasticBlock(9.2e36f, 0.3f); },
         "The block label \"B\" cannot be solved: its Young's modulus in X is 9.2e+36 Pa. No "
         "material"},
        {"stress: Young's modulus 2e11 Pa with its top exponent bit flipped", 4,
         [](KindLabels& l) { l.block = Examples::ElasticBlock(5.877472e-28f, 0.3f); },
         "The block label \"B\" cannot be solved: its Young's modulus in X is 5.87747e-28 Pa. "
         "No material"},
        {"stress: Young's modulus 1.2e12 Pa (diamond)", 4,
         [](KindLabels& l) { l.block = Examples::ElasticBlock(1.2e12f, 0.2f); }, nullptr},
        {"magnetics: relative permeability 1e12", 1,
         [](KindLabels& l) { l.block = Examples::Permeability(1e12); },
         "The block label \"B\" cannot be solved: its relative permeability in X is 1e+12. No "
         "material"},
        {"magnetics: relative permeability 1e6", 1,
         [](KindLabels& l) { l.block = Examples::Permeability(1e6); }, nullptr},
        // The page stores the shown 1e-6 (a float) as a reluctivity in
        // single precision; read back it is 1e-6, the least allowed.
        {"magnetics: relative permeability 1e-6 as the page stores it", 1,
         [](KindLabels& l) { l.block = Examples::Permeability(static_cast<double>(1e-6f)); },
         nullptr},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KindLabels labels = GoodLabels(row.kind);
        row.change(labels);
        const std::string folder = m_dir.File("r" + std::to_string(n++));
        const std::string problem = WriteProblem(folder, row.kind, labels, row.flags);
        std::string err;
        const int code = SolveAndExit({problem}, err);
        if (row.refusal == nullptr) {
            EXPECT_EQ(code, kExitSolved) << err;
            EXPECT_TRUE(std::filesystem::exists(ResultsOf(problem)));
            continue;
        }
        EXPECT_EQ(code, kExitSolveFailed);
        EXPECT_FALSE(std::filesystem::exists(ResultsOf(problem)));
        // The data file comes first, then the label, the value and the rule.
        const std::string data = folder + "/p" + Examples::DataExtension(row.kind) + ": ";
        EXPECT_NE(err.find(data + row.refusal), std::string::npos) << err;
    }
    EXPECT_TRUE(m_asked.empty());
}

// An empty data file is damaged: the solve says the file cannot be read,
// not that it misses a label.
TEST_F(LabelDataRefusals, AnEmptyDataFileIsReportedAsSuch) {
    const std::string problem = WriteProblem(m_dir.File("empty"), 2, GoodLabels(2));
    const std::string data = m_dir.File("empty/p.dht");
    std::filesystem::resize_file(data, 0);
    std::string err;
    EXPECT_EQ(SolveAndExit({problem}, err), kExitSolveFailed);
    EXPECT_FALSE(std::filesystem::exists(ResultsOf(problem)));
    EXPECT_NE(err.find("The data file " + data +
                       " cannot be read, so the problem cannot be "
                       "solved: " +
                       data + ": unexpected end of file"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("no data for"), std::string::npos) << err;
}

// A linked problem's results file cut short after it was solved on the
// common mesh is damaged, not solved on another mesh.
TEST_F(LabelDataRefusals, ATruncatedSourceResultsFileIsDamaged) {
    const Examples::Example* joule = Examples::FindExample("joule_slab");
    ASSERT_NE(joule, nullptr);
    const std::string folder = m_dir.File("joule");
    std::filesystem::create_directories(folder);
    joule->Build(folder, joule->spacing);
    const std::vector<std::string> problems = joule->Problems(folder);
    ASSERT_EQ(problems.size(), 2u);
    std::string err;
    ASSERT_EQ(SolveAndExit({problems[0]}, err), kExitSolved) << err;
    const std::string source = ResultsOf(problems[0]);
    std::filesystem::resize_file(source, std::filesystem::file_size(source) * 3 / 4);
    EXPECT_EQ(SolveAndExit({problems[1]}, err), kExitSolveFailed);
    EXPECT_FALSE(std::filesystem::exists(ResultsOf(problems[1])));
    EXPECT_NE(err.find("The results file " + source + " of the linked problem"), std::string::npos)
        << err;
    EXPECT_NE(err.find("is damaged"), std::string::npos) << err;
    EXPECT_EQ(err.find("another model"), std::string::npos) << err;
}

// A relative permeability refused for lying below 1e-6 shows as a number
// below 1e-6, never as "1e-06" beside a rule that says 1e-6 is allowed.
TEST_F(LabelDataRefusals, APermeabilityBelowTheLeastShowsBelowIt) {
    constexpr double kMu0 = 1.2566370614359173e-6;
    const float atLeast = static_cast<float>(1.0 / (static_cast<double>(1e-6f) * kMu0));
    struct Row {
        const char* name;
        int floatSteps;  // reluctivity steps above the page's 1e-6
        bool refused;
    } rows[] = {{"the page's 1e-6", 0, false},
                {"one float step up: still 1e-6 as stored", 1, false},
                {"sixteen steps up", 16, true},
                {"a thousand steps up", 1000, true}};
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        float nu = atLeast;
        for (int i = 0; i < row.floatSteps; ++i) nu = std::nextafter(nu, 1e30f);
        MSAreaBody body;
        body.reluctivity1 = body.reluctivity2 = nu;
        KindLabels labels = GoodLabels(1);
        body.Encode(labels.block);
        const std::string problem = WriteProblem(m_dir.File("mu" + std::to_string(n++)), 1, labels);
        std::string err;
        const int code = SolveAndExit({problem}, err);
        if (!row.refused) {
            EXPECT_EQ(code, kExitSolved) << err;
            continue;
        }
        EXPECT_EQ(code, kExitSolveFailed);
        const std::string prefix = "its relative permeability in X is ";
        const std::size_t at = err.find(prefix);
        ASSERT_NE(at, std::string::npos) << err;
        const double shown = std::strtod(err.c_str() + at + prefix.size(), nullptr);
        EXPECT_LT(shown, 1e-6) << err;
        EXPECT_GT(shown, 0.99e-6) << err;
        EXPECT_NE(err.find("No material has a relative permeability below 0.000001"),
                  std::string::npos)
            << err;
    }
    EXPECT_TRUE(m_asked.empty());
}

// A circuit that leaves a device pin or a wire end connected to nothing, or
// a source in no closed loop, carries no current whatever its values: the
// solve refuses it, naming where it is open, instead of answering zero. The
// wire-circuit example (source E1, resistor R1 and the wire's block in a
// loop closed by three wires) is changed one element at a time.
TEST_F(LabelDataRefusals, AnOpenCircuitFailsTheSolveNamingWhereItIsOpen) {
    const Examples::Example* example = Examples::FindExample("wire_circuit");
    ASSERT_NE(example, nullptr);
    using Elements = std::vector<CircuitFileElement>;
    struct Row {
        const char* name;
        std::function<void(Elements&)> change;
        const char* refusal;  // nullptr: solves
    };
    const Row rows[] = {
        {"the example as shipped", [](Elements&) {}, nullptr},
        {"a wire end moved along its wire (a flipped byte)",
         [](Elements& e) { e[5].end0.y -= 16; },
         "is open, so no current could flow through it and the problem cannot be solved: the "
         "end (0, 200) of the wire from (180, 200) to (0, 200) connects to nothing"},
        {"the resistor moved off its pins",
         [](Elements& e) { e[1] = CircuitFileElement::Device(1, "R1", e[1].value, {60, 40}); },
         "pin 1 of the voltage source \"E1\" at (60, 0) connects to nothing"},
        {"a second source between the loop and a loop of its own", [](Elements& e) {
             e.push_back(CircuitFileElement::Device(4, "E2", "1", {0, 0}, {-1, 0}));
             e.push_back(CircuitFileElement::Device(1, "R2", "1", {-60, 0}, {0, 1}));
             e.push_back(CircuitFileElement::Wire({-60, 60}, {-60, 0}));
         },
         "the voltage source \"E2\" drives no closed loop"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = m_dir.File("circuit" + std::to_string(n++));
        std::filesystem::create_directories(folder);
        example->Build(folder, example->spacing);
        const std::string path = folder + "/wire_circuit.kcr";
        CircuitFileContent content;
        {
            CFile file(path, CFile::modeRead);
            content = ReadCircuitFile(file);
        }
        ASSERT_EQ(content.elements.size(), 6u);
        row.change(content.elements);
        {
            CFile file(path, CFile::modeCreate | CFile::modeWrite);
            WriteCircuitFile(file, content.stamp, content.elements);
        }
        const std::string problem = folder + "/wire_circuit.pbm";
        std::string err;
        const int code = SolveAndExit({problem}, err);
        if (row.refusal == nullptr) {
            EXPECT_EQ(code, kExitSolved) << err;
            continue;
        }
        EXPECT_EQ(code, kExitSolveFailed);
        EXPECT_FALSE(std::filesystem::exists(ResultsOf(problem)));
        EXPECT_NE(err.find("The circuit " + path), std::string::npos) << err;
        EXPECT_NE(err.find(row.refusal), std::string::npos) << err;
    }
    EXPECT_TRUE(m_asked.empty());
}

// The results file of a linked problem replaced by the results of another
// problem of the same mesh (the heat results of the Joule bar in place of
// its current flow's) has the right size and is newer than every file of
// its source; it contradicts the source's prescribed voltages, so the
// import refuses it rather than heat the bar with temperatures.
TEST_F(LabelDataRefusals, ForeignResultsOfTheRightSizeAreRefusedByTheImport) {
    const Examples::Example* joule = Examples::FindExample("joule_slab");
    ASSERT_NE(joule, nullptr);
    const auto build = [&](const std::string& name) {
        const std::string folder = m_dir.File(name);
        std::filesystem::create_directories(folder);
        joule->Build(folder, joule->spacing);
        return joule->Problems(folder);
    };
    std::string err;
    // The sound source results: the heat problem solves from them.
    const std::vector<std::string> sound = build("sound");
    ASSERT_EQ(sound.size(), 2u);
    ASSERT_EQ(SolveAndExit({sound[0]}, err), kExitSolved) << err;
    EXPECT_EQ(SolveAndExit({sound[1]}, err), kExitSolved) << err;
    // The heat results put in the place of the current flow's.
    const std::vector<std::string> problems = build("foreign");
    ASSERT_EQ(SolveAndExit(problems, err), kExitSolved) << err;
    const std::string source = ResultsOf(problems[0]);
    std::filesystem::copy_file(ResultsOf(problems[1]), source,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(ResultsOf(problems[1]));
    EXPECT_EQ(SolveAndExit({problems[1]}, err), kExitSolveFailed);
    EXPECT_FALSE(std::filesystem::exists(ResultsOf(problems[1])));
    EXPECT_NE(err.find("The results file " + source +
                       " is not the results of the linked problem"),
              std::string::npos)
        << err;
    // A voltage the current flow prescribes at its ends, and the
    // temperature found there.
    EXPECT_NE(err.find("prescribes "), std::string::npos) << err;
    EXPECT_NE(err.find(", but the file holds "), std::string::npos) << err;
}

// A model file whose entity-id table is cut short is damaged, also where
// the cut leaves the table's count with none of its entries.
TEST_F(LabelDataRefusals, AModelWhoseIdTableIsCutIsRefused) {
    const Examples::Example* slab = Examples::FindExample("heat_slab");
    ASSERT_NE(slab, nullptr);
    struct Row {
        const char* name;
        int entriesLeft;  // -1: the whole file
    } rows[] = {{"whole", -1}, {"cut after the count", 0}, {"cut after one entry", 1}};
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = m_dir.File("ids" + std::to_string(n++));
        std::filesystem::create_directories(folder);
        slab->Build(folder, slab->spacing);
        const std::string model = folder + "/heat_slab.mod";
        std::vector<char> bytes;
        {
            std::ifstream in(model, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // The table ends the file: its count, the next id, then 10 bytes
        // per entry.
        std::int32_t count = -1;
        for (std::int32_t c = 1; c < 10000 && count < 0; ++c) {
            const std::size_t at = bytes.size() - 8 - 10 * static_cast<std::size_t>(c);
            if (at >= bytes.size()) break;
            std::int32_t stored = 0;
            std::memcpy(&stored, bytes.data() + at, 4);
            if (stored == c) count = c;
        }
        ASSERT_GT(count, 1);
        if (row.entriesLeft >= 0) {
            std::filesystem::resize_file(
                model, bytes.size() - 10 * static_cast<std::size_t>(count - row.entriesLeft));
        }
        const std::string problem = folder + "/heat_slab.pbm";
        std::string err;
        const int code = SolveAndExit({problem}, err);
        if (row.entriesLeft < 0) {
            EXPECT_EQ(code, kExitSolved) << err;
            continue;
        }
        EXPECT_EQ(code, kExitSolveFailed);
        EXPECT_FALSE(std::filesystem::exists(ResultsOf(problem)));
        EXPECT_NE(err.find("the entity-id table counts " + std::to_string(count) + " entries"),
                  std::string::npos)
            << err;
    }
    EXPECT_TRUE(m_asked.empty());
}

}  // namespace

// A model whose labelled block has no mesh is refused by every kind's solver,
// and the refused solve leaves no results file (not even an empty one) that a
// later reader could take for results.
TEST_F(LabelDataRefusals, AnUnmeshedBlockFailsTheSolveAndLeavesNoResults) {
    for (int kind = 0; kind <= 8; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const std::string problem = WriteProblem(m_dir.File("bare" + std::to_string(kind)), kind,
                                                 GoodLabels(kind), 0, false);
        std::string err;
        EXPECT_EQ(SolveAndExit({problem}, err), kExitSolveFailed);
        EXPECT_NE(err.find("has no mesh"), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(ResultsOf(problem)));
    }
}
