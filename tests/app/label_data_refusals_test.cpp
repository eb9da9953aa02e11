// The solve-and-exit start over label data that no solve can use: a label
// item of a code its kind does not define, a value outside its physical
// range, an empty data file, a linked problem's results file cut short.
// Each fails the run (exit status 1), leaves no results file and says on
// standard error what was wrong and where; the boundary values just inside
// each range solve.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "data/data_doc.h"
#include "data/label_body.h"
#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "data/labels_stress.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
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
