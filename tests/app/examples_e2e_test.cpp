// End to end: the shipped examples solved by the application's
// solve-and-exit start, in-process, on copies in a temporary folder, and
// their final results files compared with the analytic answers (linked
// examples after their sources, the refined one after its refinement); a
// linked example without its source's results; the mesh
// refinement study of the coaxial capacitor; and the batch's handling of
// missing, unreadable and unsolvable problems.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "base/binary_io.h"
#include "circuit/circuit_file_header.h"
#include "data/data_doc.h"
#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "examples/example_results.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "tests/app/calvex_runs.h"
#include "tests/temp_dir.h"

namespace {

using namespace Examples;
using test_support::CopyExample;
using test_support::kExamplesDir;
using test_support::RunCalvex;
using test_support::TempDir;

// The compared (last) layer of a solved example.
std::vector<NodeResult> ResultsOf(const Example& e, const std::string& folder) {
    return ReadLastLayer(e, folder).nodes;
}

// The nodes of a model file, positions only.
std::vector<NodeResult> ResultsOfMesh(const std::string& modelPath) {
    std::vector<NodeResult> nodes;
    for (const Point& p : ReadMesh(modelPath).points) {
        NodeResult n;
        n.x = p.x;
        n.y = p.y;
        nodes.push_back(n);
    }
    return nodes;
}

// Every shipped example, solved in one batch. Linear answers (plate, slab,
// conductor) lie in the finite-element space and come back to the rounding
// of the results file's floats; the others carry the discretisation error
// of linear triangles at the shipped spacing. Fields are compared at nodes
// more than two spacings away from the boundary.
TEST(ExamplesEndToEnd, EveryExampleSolvesToItsAnalyticAnswer) {
    struct Row {
        const char* name;
        double maxValueError;  // relative to the potential's range, every node
        double rmsFieldError;  // relative to the field scale, inner nodes
        double maxFieldError;
    };
    const Row rows[] = {
        {"parallel_plate", 1e-6, 1e-6, 1e-6},  {"coaxial", 1e-3, 5e-3, 2e-2},
        {"spheres", 3e-3, 5e-3, 2e-2},         {"heat_slab", 1e-6, 1e-6, 1e-6},
        {"conductor", 1e-6, 1e-6, 1e-6},       {"two_layers", 1e-6, 1e-6, 1e-6},
        {"current_slab", 2e-3, 6e-3, 3e-2},    {"iron_slab", 3e-3, 6e-3, 3e-2},
        {"line_wire", 3e-3, 1.5e-2, 6e-2},
        {"periodic_sector", 1e-3, 5e-3, 2e-2}, {"transient_slab", 1e-3, 2e-3, 1e-2},
        {"coil_circuit", 2e-3, 6e-3, 3e-2},    {"thick_cylinder", 2e-3, 5e-3, 2e-2},
        {"plate_hole", 5e-2, 2e-2, 4e-2},      {"ac_slab", 2e-3, 5e-3, 2e-2},
        {"round_wire", 3e-3, 1.5e-2, 6e-2},    {"joule_slab", 1e-3, 3e-3, 1e-2},
        {"thermal_plate", 1e-5, 1e-5, 1e-5},   {"refined_lshape", 5e-3, 4e-3, 4e-2},
        {"wire_circuit", 3e-3, 1.5e-2, 6e-2},  {"ac_rod", 2e-3, 5e-3, 2e-2},
    };
    ASSERT_EQ(std::size(rows), AllExamples().size());

    // The batch lists linked sources before their examples and a refined
    // example again for each refinement.
    TempDir dir;
    std::vector<std::string> args = {"-SolveAndExit"};
    for (const Example& e : AllExamples()) {
        CopyExample(e, dir.File(e.name));
        for (const std::string& problem : e.Problems(dir.File(e.name))) args.push_back(problem);
    }
    std::string err;
    ASSERT_EQ(RunCalvex(args, &err), kExitSolved) << err;

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Example* e = FindExample(row.name);
        ASSERT_NE(e, nullptr);
        const std::vector<NodeResult> nodes = ResultsOf(*e, dir.File(e->name));
        ASSERT_GT(nodes.size(), 1000u);
        const Comparison c = Compare(*e, nodes, 2 * e->spacing);
        EXPECT_GT(c.fieldNodes, static_cast<int>(nodes.size()) / 2);
        EXPECT_LE(c.maxValueError, row.maxValueError);
        EXPECT_LE(c.rmsFieldError, row.rmsFieldError);
        EXPECT_LE(c.maxFieldError, row.maxFieldError);
    }

    // A refined example's mesh grew, and most where the field changes
    // fastest: the committed (even) mesh is about as dense at the L-shape's
    // re-entrant corner as far from it.
    for (const Example& e : AllExamples()) {
        if (e.refinements == 0) continue;
        SCOPED_TRACE(e.name);
        const std::vector<NodeResult> shipped =
            ResultsOfMesh(e.ModelPath(kExamplesDir + "/" + e.name));
        const std::vector<NodeResult> nodes = ResultsOf(e, dir.File(e.name));
        EXPECT_GT(nodes.size(), shipped.size() * 5 / 4);
        EXPECT_LT(RefinementRatio(e, shipped), 1.5);
        EXPECT_GE(RefinementRatio(e, nodes), e.refined.ratio);
    }

    // A linked example's source was solved in the same batch (its results
    // are what the example imported).
    for (const Example& e : AllExamples()) {
        if (e.source == nullptr) continue;
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(std::filesystem::exists(e.SourceResultsPath(dir.File(e.name))));
    }

    // The transient examples hold one layer per output time asked for; the
    // coil's circuit current at the last is V / (R + Lz / (sigma S)).
    for (const Example& e : AllExamples()) {
        if (e.layerTimes.empty()) continue;
        SCOPED_TRACE(e.name);
        const ExampleResults r = ReadLastLayer(e, dir.File(e.name));
        EXPECT_EQ(r.layers, static_cast<int>(e.layerTimes.size()));
        EXPECT_TRUE(SameLayerTimes(r.times, e.layerTimes));
        if (e.HasCircuit()) {
            ASSERT_GT(r.circuit.size(), static_cast<std::size_t>(e.circuitElement));
            EXPECT_NEAR(r.circuit[e.circuitElement].second / e.circuitCurrent, 1.0, 1e-3);
            // The current rises to that value: at the first output time (about
            // four of the field's time constants) a little of it still lacks,
            // which a steady solve would not show.
            CFile file(e.ResultsPath(dir.File(e.name)), CFile::modeRead);
            const FinalResultsLayout layout(file);
            layout.SeekLayer(file, 0);
            BinaryReader in(file);
            const CircuitValues first = ReadCircuitBlock(in, 64);
            ASSERT_EQ(first.size(), r.circuit.size());
            EXPECT_LT(first[e.circuitElement].second, (1 - 1e-3) * e.circuitCurrent);
            EXPECT_GT(first[e.circuitElement].second, 0.9 * e.circuitCurrent);
        }
    }

    // The round wire's conductor value is the source current density J_s
    // that drives its 1 A: the impedance J_s / (sigma I) per metre is
    // 2.1990e-4 + 1.0280e-4j ohm (the meshed polygon's area, 0.1 percent
    // below the circle's, raises the resistance by as much).
    const Example* wire = FindExample("round_wire");
    const ExampleResults wireResults = ReadLastLayer(*wire, dir.File(wire->name));
    ASSERT_EQ(wireResults.conductors.size(), 1u);
    const double zRe = wireResults.conductors[0].first / (Setup::kCopperSigma * Setup::kWireI);
    const double zIm = wireResults.conductors[0].second / (Setup::kCopperSigma * Setup::kWireI);
    EXPECT_NEAR(zRe, 2.1990e-4, 0.004 * 2.1990e-4);
    EXPECT_NEAR(zIm, 1.0280e-4, 0.01 * 1.0280e-4);

    // The conductor's current, from the computed field, gives its
    // resistance L / (sigma w t) = 5 ohm.
    const Example* bar = FindExample("conductor");
    double sum = 0;
    int count = 0;
    for (const NodeResult& n : ResultsOf(*bar, dir.File(bar->name))) {
        if (bar->boundaryDistance({n.x, n.y}) <= 2 * bar->spacing) continue;
        sum += n.field.x;
        ++count;
    }
    const double current = Setup::kBarSigma * (sum / count) * Setup::kBarW * Setup::kBarDepth;
    EXPECT_NEAR(Setup::kBarU / current, Setup::kBarR, 1e-5 * Setup::kBarR);
}

// The coaxial capacitor on three meshes (spacings 2, 1 and 0.5 mm; about
// 280, 1100 and 4500 nodes). Observed: the root-mean-square nodal potential
// error 8.8e-4, 1.8e-4, 4.4e-5 of the applied voltage, orders 2.3 and 2.0,
// as linear triangles give; the root-mean-square error of the fitted field
// at the nodes off the boundary 4.9e-3, 2.1e-3, 1.3e-3 of the field at the
// inner conductor, orders 1.2 and 0.7 (a fourth mesh, 0.25 mm, gives 5.8e-4,
// order 1.2 again). That is the fit's own first order: its weighted
// least-squares gradient over a node's unsymmetric star of neighbours errs
// by about h times the field's curvature, largest next to the inner
// conductor where the field bends most, and the step from one order to the
// next follows how symmetric the stars of each mesh happen to be. Fitting
// the exact potential at the same nodes gives the same errors within 5
// percent, so none of it comes from the solution. The nodes on the
// conductors themselves, fitted from one side, err by 4.1e-2, 2.1e-2,
// 1.1e-2 (root mean square), order 1.0.
TEST(ExamplesEndToEnd, CoaxialErrorFallsWithTheSquareOfTheSpacing) {
    const Example* coax = FindExample("coaxial");
    ASSERT_NE(coax, nullptr);
    const double spacings[] = {2e-3, 1e-3, 5e-4};
    TempDir dir;
    std::vector<std::string> problems;
    std::vector<std::string> folders;
    for (double h : spacings) {
        const std::string folder = dir.File("h" + std::to_string(folders.size()));
        std::filesystem::create_directories(folder);
        coax->Build(folder, h);
        folders.push_back(folder);
        problems.push_back(coax->ProblemPath(folder));
    }
    CCalvoraApp app;
    std::ostringstream err;
    app.SetErrorStream(err);
    ASSERT_EQ(app.SolveListedProblems(problems), 0) << err.str();

    std::vector<Comparison> levels;
    for (const std::string& folder : folders) {
        levels.push_back(Compare(*coax, ResultsOf(*coax, folder), 2 * spacings[levels.size()]));
    }
    for (std::size_t k = 1; k < levels.size(); ++k) {
        SCOPED_TRACE("level " + std::to_string(k));
        const double valueOrder = std::log2(levels[k - 1].rmsValueError / levels[k].rmsValueError);
        const double fieldOrder = std::log2(levels[k - 1].rmsFieldError / levels[k].rmsFieldError);
        EXPECT_GT(valueOrder, 1.6);
        EXPECT_GT(fieldOrder, 0.5);
    }
}

// A linked example imports its source's results: without them (the source
// not solved, or listed after the example) the example's solve fails and
// leaves no results, instead of solving the heat problem without its heat;
// with the source listed first the batch solves both.
TEST(ExamplesEndToEnd, LinkedExampleNeedsItsSourceSolvedFirst) {
    TempDir dir;
    const Example* joule = FindExample("joule_slab");
    ASSERT_NE(joule, nullptr);
    ASSERT_NE(joule->source, nullptr);
    const std::string folder = dir.File(joule->name);
    CopyExample(*joule, folder);
    const std::string target = joule->ProblemPath(folder);
    const std::string source = joule->SourceProblemPath(folder);

    struct Row {
        const char* name;
        std::vector<std::string> listed;
        int exitCode;
        bool targetSolved;
    };
    const Row rows[] = {
        {"example alone", {target}, kExitSolveFailed, false},
        {"example before its source", {target, source}, kExitSolveFailed, false},
        {"source first", {source, target}, kExitSolved, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(joule->ResultsPath(folder));
        std::filesystem::remove(joule->SourceResultsPath(folder));
        std::vector<std::string> args = {"-SolveAndExit"};
        args.insert(args.end(), row.listed.begin(), row.listed.end());
        std::string err;
        EXPECT_EQ(RunCalvex(args, &err), row.exitCode) << err;
        EXPECT_EQ(std::filesystem::exists(joule->ResultsPath(folder)), row.targetSolved);
        if (!row.targetSolved) {
            EXPECT_NE(err.find(target), std::string::npos) << err;
            continue;
        }
        // The middle of the bar is 25 K above its ends.
        const auto results = ResultsOf(*joule, folder);
        const NodeResult* middle = NearestNode(results, {0.05, 0.0125});
        ASSERT_NE(middle, nullptr);
        EXPECT_NEAR(middle->value, Setup::kJouleT0 + 25.0, 0.01);
    }
}

// How the batch treats each kind of listed file, and its exit status.
TEST(ExamplesEndToEnd, BatchReportsWhatItCouldNotSolve) {
    TempDir dir;
    const Example* plate = FindExample("parallel_plate");
    CopyExample(*plate, dir.File("good"));
    const std::string good = plate->ProblemPath(dir.File("good"));
    // A problem whose model file is gone.
    CopyExample(*plate, dir.File("nomodel"));
    std::filesystem::remove(plate->ModelPath(dir.File("nomodel")));
    const std::string noModel = plate->ProblemPath(dir.File("nomodel"));
    // A problem whose model file is cut short behind its header.
    CopyExample(*plate, dir.File("cut"));
    std::filesystem::resize_file(plate->ModelPath(dir.File("cut")), 300);
    const std::string cut = plate->ProblemPath(dir.File("cut"));
    // A file that is no problem file at all.
    const std::string garbage = dir.Make("garbage.pbm", "this is not a problem file");

    struct Row {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> reported;  // texts standard error must hold
        bool goodSolved;
    };
    const Row rows[] = {
        {"one good problem", {"-SolveAndExit", good}, kExitSolved, {}, true},
        {"switch in any case, problem listed twice",
         {"/solveandexit", good, good},
         kExitSolved,
         {},
         true},
        {"pattern without a match",
         {"-SolveAndExit", dir.File("none*.pbm")},
         kExitSolveFailed,
         {dir.File("none*.pbm"), "no file matches"},
         false},
        {"missing file, then the good one",
         {"-SolveAndExit", dir.File("missing.pbm"), good},
         kExitSolveFailed,
         {dir.File("missing.pbm"), "no such file"},
         true},
        {"switch alone", {"-SolveAndExit"}, kExitSolved, {}, false},
        {"missing model, then the good one",
         {"-SolveAndExit", noModel, good},
         kExitSolveFailed,
         {noModel},
         true},
        {"truncated model", {"-SolveAndExit", cut}, kExitSolveFailed, {cut}, false},
        {"unreadable problem file", {"-SolveAndExit", garbage}, kExitSolveFailed, {garbage}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(dir.File("good/parallel_plate.res"));
        std::string err;
        EXPECT_EQ(RunCalvex(row.args, &err), row.exitCode) << err;
        for (const std::string& text : row.reported)
            EXPECT_NE(err.find(text), std::string::npos) << err;
        EXPECT_EQ(std::filesystem::exists(dir.File("good/parallel_plate.res")), row.goodSolved);
        // A failed solve leaves no results behind.
        EXPECT_FALSE(std::filesystem::exists(dir.File("cut/parallel_plate.res")));
    }
}

// Problems that use what this build cannot solve fail with a message naming
// it, leave no results file and make the batch fail, instead of being solved
// as some other problem.
TEST(ExamplesEndToEnd, WhatThisBuildCannotSolveFailsTheBatch) {
    TempDir dir;
    const TimeRecord output{0.0f, 1.0f, 0.5f, 0.0f};
    const TimeRecord steps{0.0f, 1.0f, 0.5f, 0.0f};
    // A unit square, 0 V on the left and 100 V on the right; top and bottom
    // take `sides`.
    const auto square = [&](const std::string& name, int kind, LabelBody block, LabelBody sides,
                            const std::function<void(ProblemBuilder&)>& more = {}) {
        const std::string folder = dir.File(name);
        std::filesystem::create_directories(folder);
        ProblemBuilder b(folder, kind);
        b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.1);
        b.BlockLabel({0.5, 0.5}, "Block");
        b.EdgeLabel("Left", OnLineX(0)).EdgeLabel("Right", OnLineX(1));
        b.EdgeLabel("Sides", OnLineY(0)).EdgeLabel("Sides", OnLineY(1));
        b.Data(CDataDoc::kAreaList, "Block", std::move(block));
        const bool heat = kind == 2 || kind == 3;
        const bool ac = kind == 6 || kind == 8;
        const auto prescribed = [heat, ac](float value) {
            return heat ? PrescribedTemperature(value)
                   : ac ? AcPrescribed(value)
                        : PrescribedEdge(value);
        };
        b.Data(CDataDoc::kEdgeList, "Left", prescribed(0));
        b.Data(CDataDoc::kEdgeList, "Right", prescribed(100));
        b.Data(CDataDoc::kEdgeList, "Sides", std::move(sides));
        if (more) more(b);
        b.Mesh();
        return b.Write(name);
    };
    // The problem at `path` given a link to the temperature field of another
    // problem.
    const auto linked = [](const std::string& path) {
        OpenedProblem problem(path);
        problem->m_nLinks = 1;
        problem->m_Links[0].m_nTag = 20;
        problem->m_Links[0].m_nSourceKind = 2;
        problem->m_Links[0].m_szFile = PathBuffer("heat.pbm");
        if (!problem->OnSaveDocument(path)) throw std::runtime_error("cannot save " + path);
        return path;
    };
    const std::string circuit = dir.Make("drive.cir", "");
    {
        CFile file(circuit, CFile::modeCreate | CFile::modeWrite);
        WriteCircuitHeader(1700000000, file);
    }

    struct Row {
        const char* name;
        std::string problem;
        std::vector<std::string> reported;
    };
    const Row rows[] = {
        {"a coil in a circuit",
         square("coil", 7, Permeability(1, 1000, true, 5.8e7f), PrescribedEdge(0),
                [&](ProblemBuilder& b) { b.Times(output, steps).Circuit(circuit); }),
         // A circuit file with a header and nothing else.
         {"The circuit file " + circuit, "cannot be read"}},
        // Data imported from a linked problem: the AC solver has no import
        // stage in this build.
        {"AC magnetics with linked data",
         linked(square("ac", 6, AcMaterial(1, 0, 1e6f), AcEdgeOfKind(0))),
         {"not available in this build"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string err;
        EXPECT_EQ(RunCalvex({"-SolveAndExit", row.problem}, &err), kExitSolveFailed);
        EXPECT_NE(err.find(row.problem), std::string::npos) << err;
        for (const std::string& text : row.reported)
            EXPECT_NE(err.find(text), std::string::npos) << err;
        const std::filesystem::path results =
            std::filesystem::path(row.problem).replace_extension(".res");
        EXPECT_FALSE(std::filesystem::exists(results));
    }
}

// A transient problem whose output interval is 0 (a new problem's time
// records, never set) is solved once, as the steady problem at its start
// time: its results hold one layer without a time, as a steady problem's.
TEST(ExamplesEndToEnd, TransientProblemsWithoutOutputIntervalSolveAsSteady) {
    TempDir dir;
    struct Row {
        const char* name;
        int kind;
    };
    const Row rows[] = {{"transient heat transfer", 3}, {"transient magnetics", 7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = dir.File(std::to_string(row.kind));
        std::filesystem::create_directories(folder);
        ProblemBuilder b(folder, row.kind);
        b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.1);
        b.BlockLabel({0.5, 0.5}, "Block");
        b.EdgeLabel("Left", OnLineX(0)).EdgeLabel("Right", OnLineX(1));
        if (row.kind == 3) {
            b.Data(CDataDoc::kAreaList, "Block", HeatCapacity(1, 1000, 4));
            b.Data(CDataDoc::kEdgeList, "Left", PrescribedTemperature(0));
            b.Data(CDataDoc::kEdgeList, "Right", PrescribedTemperature(100));
        } else {
            // A conductor of 1000 A in total between two edges held at 0.
            b.Data(CDataDoc::kAreaList, "Block", Permeability(1, 1000, true, 5.8e7f));
            b.Data(CDataDoc::kEdgeList, "Left", PrescribedEdge(0));
            b.Data(CDataDoc::kEdgeList, "Right", PrescribedEdge(0));
        }
        b.Mesh();
        const std::string path = b.Write("untimed");
        std::string err;
        EXPECT_EQ(RunCalvex({"-SolveAndExit", path}, &err), kExitSolved) << err;
        const std::string results = ResultsPathOf(path).str();
        ASSERT_TRUE(std::filesystem::exists(results));
        CFile file(results, CFile::modeRead);
        const FinalResultsLayout layout(file);
        EXPECT_EQ(layout.GetLayerCount(), 1u);
        EXPECT_TRUE(layout.GetTimes().empty());
    }
}

// Damaged copies of the transient slab's files whose damage left a sound
// problem: each solves, in the steps its time records ask for, to the
// analytic answer of the problem its files now hold. One byte past the end
// of the data file's name in the problem file is ignored as every byte after
// a name's terminator is; one byte of the steel's density turns 7800 into
// 3500 kg/m3, a density real materials have, which must be taken as stored.
TEST(ExamplesEndToEnd, DamagedFilesThatStaySoundSolveToTheirAnswers) {
    struct Row {
        const char* name;
        const char* fixture;  // under the fixtures' damaged/, replaces its namesake
        const char* replaces;
        double density;  // kg/m3, of the problem the files hold
    };
    const Row rows[] = {
        {"byte after the data file's name", "transient-slab-data-name-tail.pbm",
         "transient_slab.pbm", 7800.0},
        {"density 7800 turned into 3500", "transient-slab-density-3500.dht", "transient_slab.dht",
         3500.0},
    };
    const Example* e = FindExample("transient_slab");
    ASSERT_NE(e, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string folder = dir.File(e->name);
        CopyExample(*e, folder);
        const std::string damaged = folder + "/" + row.replaces;
        std::filesystem::remove(damaged);
        std::filesystem::copy_file(std::string(CALVORA_FIXTURES_DIR) + "/damaged/" + row.fixture,
                                   damaged);
        std::string err;
        ASSERT_EQ(RunCalvex({"-SolveAndExit", e->ProblemPath(folder)}, &err), kExitSolved) << err;

        // The work was what the records ask for: one layer per output time.
        const ExampleResults r = ReadLastLayer(*e, folder);
        EXPECT_EQ(r.layers, static_cast<int>(e->layerTimes.size()));
        EXPECT_TRUE(SameLayerTimes(r.times, e->layerTimes));

        // The slab heated on one face, x = 0 held at T1 from t = 0, no flux
        // at x = L: T = T1 (1 - sum 4 / ((2n+1) pi) sin(l x) exp(-l^2 a t)),
        // l = (2n+1) pi / (2L), a = k / (rho c), at the last output time.
        const double alpha = Setup::kTransientK / (row.density * Setup::kTransientC);
        const double t = Setup::kTransientEnd;
        double worst = 0;
        ASSERT_GT(r.nodes.size(), 1000u);
        for (const NodeResult& n : r.nodes) {
            double sum = 0;
            for (int k = 0; k <= 200; ++k) {
                const double l = (2 * k + 1) * kPi / (2 * Setup::kTransientL);
                sum += 4 / ((2 * k + 1) * kPi) * std::sin(l * n.x) * std::exp(-l * l * alpha * t);
            }
            worst = std::max(worst, std::abs(n.value - Setup::kTransientT1 * (1 - sum)));
        }
        EXPECT_LE(worst / Setup::kTransientT1, 1e-3);
    }
}

TEST(ExamplesEndToEnd, HelpNamesTheExitStatus) {
    std::vector<const char*> argv = {"Calvex", "--help"};
    std::ostringstream out, err;
    CCalvoraApp app;
    app.SetOutputStream(out);
    app.SetErrorStream(err);
    EXPECT_EQ(app.Run(2, argv.data()), kExitSolved);
    EXPECT_NE(out.str().find("-SolveAndExit"), std::string::npos);
    EXPECT_NE(out.str().find("Exit status"), std::string::npos);
    EXPECT_TRUE(err.str().empty());
    // The synopsis (the first line and the indented lines under it, which
    // the manual page takes as its SYNOPSIS) shows every way to start it.
    const std::string text = out.str();
    const std::string synopsis = text.substr(0, text.find("\n\n"));
    const char* forms[] = {
        "Usage: Calvex [<document>...]\n",
        "\n       Calvex -SolveAndExit [-verbose] <problem file or pattern>...\n",
        "\n       Calvex -p <document or pattern>...\n",
        "\n       Calvex -pt <document> <printer> [<driver> [<port>]]\n",
        "\n       Calvex -Register | -Unregister\n",
        "\n       Calvex /Automation",
    };
    for (const char* form : forms) EXPECT_NE(synopsis.find(form), std::string::npos) << form;
    EXPECT_NE(text.find("Calvex /Automation (also -Automation)\n"), std::string::npos);
}

}  // namespace
