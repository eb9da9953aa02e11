/*
 * Tests the refinement stage in two ways: its pure rules on tables of numbers, then whole runs on
 * files in a temporary folder. For a run, Make draws, labels, meshes and saves a model, Solve
 * reads that file back and writes matching results, and RefineStage works from both. Run answers 1
 * when it refined, 0 when nothing needed refining and -1 on failure. Solve must follow Make and be
 * repeated after a refinement, because the results hold one record per mesh node. The problems of
 * a test share one data document, which the fixture owns.
 */
#include "problem/refinement_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/file_header.h"
#include "data/data_doc.h"
#include "data/data_docs.h"
#include "data/label_body.h"
#include "model/area_mesh_reader.h"
#include "model/model_topology.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "tests/mesh/mesher_test_support.h"
#include "tests/temp_dir.h"

using namespace ProblemSpace;

namespace {

using namespace mesher_test;

// Goes into the "Air" label and the energy integral. The solver's matrix leaves it out: with one
// uniform material and no source term, a constant factor cancels from the equations.
constexpr double kEps = 8.854187817e-12;

// ---------------------------------------------------------------------------
// Pure rules

TEST(RefinementRules, FirstCountingLayer) {
    struct Row {
        const char* name;
        std::uint32_t layers;
        // A negative interval is the automatic one: the first tenth of the layers is left out,
        // rounded down, so 9 layers start at 0, 10 at 1 and 20 at 2. A positive interval drops
        // just layer 0.
        float interval;
        // When true, counting starts at layer 0 even where the interval alone would skip some: 20
        // automatic layers give 0 instead of 2.
        bool useFirst;
        std::uint32_t expected;
    } rows[] = {
        {"steady: one layer", 1, 0.0f, false, 0},
        {"ten layers, automatic interval: from 10/10", 10, -1.0f, false, 1},
        {"twenty layers, automatic interval: from 20/10", 20, -1.0f, false, 2},
        {"nine layers, automatic interval: from 0", 9, -1.0f, false, 0},
        {"fixed interval skips the initial layer", 20, 0.5f, false, 1},
        {"an initial state that counts", 20, -1.0f, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FirstCountingLayer(row.layers, row.interval, row.useFirst), row.expected);
    }
}

// The rows fit a divisor of 1 + 10 d, where d is the distance of the end value from the segment's
// mean, divided by the model's mean and capped at 0.5. So d = 0.1 gives 1.2 / 2 and d = 0.5 or
// more gives 1.2 / 6.
TEST(RefinementRules, SegmentEndSpacing) {
    struct Row {
        const char* name;
        // The means differ on purpose (3.0 and 1.0), so a rule that divided by the segment's mean
        // would fail: 0.1 / 3.0 would not halve the length.
        double atEnd, mean, modelMean;
        double expected;  // for a segment of length 1.2
    } rows[] = {
        {"smooth field keeps the length", 3.0, 3.0, 1.0, 1.2},
        {"a tenth of the mean: halves", 3.1, 3.0, 1.0, 1.2 / 2.0},
        {"half the mean: a sixth", 3.5, 3.0, 1.0, 1.2 / 6.0},
        {"more than half the mean: still a sixth", 30.0, 3.0, 1.0, 1.2 / 6.0},
        {"below the mean alike", 2.9, 3.0, 1.0, 1.2 / 2.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(SegmentEndSpacing(1.2, row.atEnd, row.mean, row.modelMean), row.expected,
                    1e-12);
    }
}

// The expected value is the root of kx gx² + ky gy², so the tensor enters once and not squared:
// for (3, 4) with kx = 1 and ky = 4 that is 1 * 9 + 4 * 16 = 73 under the root.
TEST(RefinementRules, LinearFieldMeasure) {
    struct Row {
        const char* name;
        double gx, gy, kx, ky;
        bool polar;
        double x, y;
        double expected;
    } rows[] = {
        {"isotropic", 3, 4, 2, 2, false, 0, 0, std::sqrt(2.0 * 25)},
        {"anisotropic", 3, 4, 1, 4, false, 0, 0, std::sqrt(9.0 + 64)},
        // At (0, 1) the radial direction is y: kx acts on gy.
        {"polar axes turn the tensor", 3, 4, 1, 4, true, 0, 1, std::sqrt(16.0 + 4 * 9)},
        {"polar, equal diagonal: no turn", 3, 4, 2, 2, true, 0, 1, std::sqrt(2.0 * 25)},
        {"polar at the origin: as Cartesian", 3, 4, 1, 4, true, 0, 0, std::sqrt(9.0 + 64)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The position matters only for polar axes with unequal kx and ky; at the origin there is
        // no radial direction, so the Cartesian form is expected.
        EXPECT_NEAR(LinearFieldMeasure(row.gx, row.gy, row.kx, row.ky, row.polar, row.x, row.y),
                    row.expected, 1e-12);
    }
}

// ---------------------------------------------------------------------------
// A solved problem on disk: model drawn and meshed, one data document, and a
// results file written by the small first-order solver below.

// A polygon block labelled "Air" whose edges on the lines given take the
// potentials given (edge labels "Zero" and "One"); the rest is insulated.
struct Shape {
    std::vector<Pt> polygon;
    // Given to every vertex of the drawn model, except one at the origin when atOrigin is
    // positive.
    double spacing;
    std::function<bool(Pt)> zero;  // both ends of an edge at potential 0
    std::function<bool(Pt)> one;   // both ends of an edge at potential 1
    double atOrigin = 0;           // the spacing of a vertex at (0, 0), when > 0
};

// Holds the documents and files of one test. A test may call Make several times, but needs a
// different name for each, since the name makes the file paths.
class RefinementStageTest : public MesherTest {
  protected:
    void SetUp() override {
        MesherTest::SetUp();
        data = CreateDataDocument(0, true);
        LabelBody air;
        // Two equal components make the material isotropic, which is what the scalar equation in
        // Solve assumes.
        const float epsilon[2] = {static_cast<float>(kEps), static_cast<float>(kEps)};
        AppendItem(air, epsilon, sizeof epsilon, 0);
        data->GetLabelList(CDataDoc::kAreaList)->Add("Air", air);
        // The edge labels carry empty bodies: Solve recognises "Zero" and "One" by name and
        // supplies the potentials itself.
        data->GetLabelList(CDataDoc::kEdgeList)->Add("Zero", LabelBody{});
        data->GetLabelList(CDataDoc::kEdgeList)->Add("One", LabelBody{});
    }
    void TearDown() override {
        // The problems only borrow the data document. The link is cut here, before the fixture's
        // members are destroyed.
        for (auto& p : problems) p->m_pDataDoc[0] = nullptr;
        MesherTest::TearDown();
    }

    // Draws, labels, meshes and saves the model; answers the problem.
    CProblemDoc& Make(const std::string& name, const Shape& s) {
        auto doc = NewModel();
        DrawPolygon(*doc, s.polygon);
        // Labels and spacings are set inside one operation, and meshing comes after it because the
        // mesher needs both.
        InOperation(*doc, ViewContext(), [&] {
            double cx = 0, cy = 0;
            // A point inside: the centroid of the first three corners is
            // inside every convex corner's triangle, which the shapes here
            // have first.
            for (int i = 0; i < 3; ++i) {
                cx += s.polygon[i].x / 3;
                cy += s.polygon[i].y / 3;
            }
            maArea* area = doc->AreaAt(cx, cy);
            area->Owner()->label = static_cast<int16_t>(doc->FindOrAddLabel("Air"));
            const auto zero = static_cast<int16_t>(doc->FindOrAddLabel("Zero"));
            const auto one = static_cast<int16_t>(doc->FindOrAddLabel("One"));
            for (maEdge& e : doc->edges) {
                const Pt a{e.tips[0].node->x, e.tips[0].node->y};
                const Pt b{e.tips[1].node->x, e.tips[1].node->y};
                // Both tips must satisfy the predicate. On the unit square the edges y = 0 and y =
                // 1 have one tip on each potential line, so they get no label and stay insulated.
                if (s.zero(a) && s.zero(b)) e.label = zero;
                if (s.one(a) && s.one(b)) e.label = one;
            }
            for (maNode& v : doc->nodes) {
                // The exact comparison with 0 works because the corner is drawn at exactly (0, 0).
                const bool origin = v.x == 0 && v.y == 0 && s.atOrigin > 0;
                v.spacing = static_cast<float>(origin ? s.atOrigin : s.spacing);
                v.flags |= FlagUserSpacing;
            }
            doc->UpdateLabelUse();
        });
        // Meshing has to precede the save: Solve and the stage read the mesh from the model file,
        // not from this document, which is gone when Make returns.
        EXPECT_TRUE(MeshSpace::RunMeshCommand(*doc, MeshSpace::MeshCommandId::kBuildAllLabelled,
                                              ViewContext()));
        const std::string modelPath = dir.File(name + ".mod");
        EXPECT_TRUE(doc->OnSaveDocument(modelPath));
        auto problem = std::make_unique<CProblemDoc>();
        // The unique_ptr owns the document, so it must not delete itself.
        problem->m_bAutoDelete = false;
        problem->SetKind(0);
        problem->SetPathName(dir.File(name + ".pbm"), false);
        problem->SetFileName(kSlotModel, std::string_view(modelPath));
        problem->m_pDataDoc[0] = data.get();
        problems.push_back(std::move(problem));
        // The reference stays valid when later calls grow the vector, since only the pointers move
        // and not the documents.
        return *problems.back();
    }

    // Solves -div(eps grad u) = 0 with first-order triangles on the model
    // file's mesh (potentials 0 and 1 on the labelled edges), writes the
    // results file in the final layout (every node: value and field vector,
    // the mean of the gradients of its triangles) and answers the energy
    // 1/2 eps |grad u|^2 integrated over the mesh.
    double Solve(CProblemDoc& problem) {
        CFile model(problem.m_szFile[kSlotModel].str(), CFile::modeRead);
        // The model is read strictly in file order: topology, then the inner nodes of the edges,
        // then the mesh of each block. Node numbers are given in the same order, and the results
        // are written in it.
        ModelSpace::ModelTopology t;
        t.Read(model);
        std::vector<double> X, Y;
        // Nodes on unlabelled edges stay at -1. Nothing is added for them in the equations, which
        // makes those edges insulated, the natural condition of this method.
        std::vector<int> fixed;  // -1 free, else the potential
        for (const auto& v : t.Vertices()) {
            X.push_back(v.x);
            Y.push_back(v.y);
            fixed.push_back(-1);
        }
        std::map<int32_t, int> labelValue;
        for (std::size_t i = 0; i < t.Labels().size(); ++i) {
            const std::string n = t.Labels()[i].name;
            if (n == "Zero") labelValue[static_cast<int32_t>(i)] = 0;
            if (n == "One") labelValue[static_cast<int32_t>(i)] = 1;
        }
        std::vector<int> edgeFirst;
        for (std::size_t e = 0; e < t.Edges().size(); ++e) {
            // Number of the edge's first inner node; the others follow consecutively from tip 0
            // towards tip 1.
            edgeFirst.push_back(static_cast<int>(X.size()));
            const auto it = labelValue.find(t.Edges()[e].label);
            const int value = it == labelValue.end() ? -1 : it->second;
            for (int i = 0; i < t.Edges()[e].InnerCount(); ++i) {
                float xy[2];
                ReadFileExact(model, xy, 8);
                X.push_back(xy[0]);
                Y.push_back(xy[1]);
                fixed.push_back(value);
            }
            // Edge e owns tips 2e and 2e + 1. Only labelled edges write to their end vertices, so
            // a corner shared with an insulated edge keeps its potential whichever edge comes
            // first.
            if (value >= 0) {
                fixed[static_cast<std::size_t>(t.TipVertex()[2 * e])] = value;
                fixed[static_cast<std::size_t>(t.TipVertex()[2 * e + 1])] = value;
            }
        }
        std::vector<std::array<int, 3>> triangles;
        std::vector<int> interiorFirst(t.Areas().size(), -1);
        ModelSpace::AreaMeshReader mesh;
        for (std::size_t a = 0; a < t.Areas().size(); ++a) {
            const auto& ar = t.Areas()[a];
            const ModelSpace::AreaMeshCounts c{ar.meshEdgeCount, ar.interiorCount,
                                               ar.boundaryCount};
            std::uint8_t* bytes = mesh.Buffer(c.Bytes());
            if (c.Bytes() != 0) ReadFileExact(model, bytes, c.Bytes());
            // The skip comes after the read, so that the file position stays right for the next
            // block.
            if (c.meshEdges == 0) continue;
            mesh.Decode(bytes, c.Bytes(), c, "model", static_cast<int64_t>(a));
            // Maps the block's own node numbers to the global ones: first the boundary nodes in
            // loop order, then the interior nodes. The order must match the numbering in the
            // decoded mesh.
            std::vector<int> global;
            int32_t tip = ar.firstTip;
            do {
                global.push_back(t.TipVertex()[static_cast<std::size_t>(tip)]);
                // An edge walked from its second tip yields its inner nodes backwards. With three
                // nodes numbered from 10, side 0 gives 10, 11, 12 and side 1 gives 12, 11, 10.
                const int e = tip / 2, side = tip % 2, n = t.Edges()[e].InnerCount();
                for (int j = 0; j < n; ++j)
                    global.push_back(edgeFirst[e] + (side == 0 ? j : n - 1 - j));
                tip = t.LoopNext(tip);
            } while (tip != ar.firstTip);
            interiorFirst[a] = static_cast<int>(X.size());
            for (int j = 0; j < mesh.InteriorCount(); ++j) {
                global.push_back(static_cast<int>(X.size()));
                X.push_back(mesh.Interior(j).x);
                Y.push_back(mesh.Interior(j).y);
                fixed.push_back(-1);
            }
            // The mesh stores links and not triangles, so these are recovered from the rings: two
            // successive neighbours of a node form a triangle with it if they are linked
            // themselves. The same triangle turns up from each of its corners, and the sorted key
            // lets it in once.
            std::set<std::array<int, 3>> seen;
            for (int n0 = 0; n0 < mesh.NodeCount(); ++n0) {
                const int32_t first = mesh.FirstTip(n0);
                int32_t k = first;
                do {
                    const int n1 = mesh.Far(k), n2 = mesh.Far(mesh.Next(k));
                    k = mesh.Next(k);
                    // A ring with a single link returns to the same neighbour, which spans no
                    // triangle.
                    if (n1 == n2) continue;
                    // Searches the ring of n1 for n2. This rejects the gap at a boundary node,
                    // where the last and first neighbours follow each other in the ring but need
                    // not be joined.
                    bool adjacent = false;
                    const int32_t f = mesh.FirstTip(n1);
                    int32_t q = f;
                    do {
                        adjacent |= mesh.Far(q) == n2;
                        q = mesh.Next(q);
                    } while (q != f);
                    std::array<int, 3> key{global[n0], global[n1], global[n2]};
                    std::array<int, 3> sorted = key;
                    std::sort(sorted.begin(), sorted.end());
                    if (adjacent && seen.insert(sorted).second) triangles.push_back(key);
                } while (k != first);
            }
        }
        // Conjugate gradients with the diagonal on the free nodes.
        const std::size_t n = X.size();
        std::vector<std::map<int, double>> K(n);
        // Fills b and c with the x and y derivatives of the three corner functions and answers the
        // area. The corners (0,0), (1,0), (0,1) give b = (-1, 1, 0), c = (-1, 0, 1) and area 0.5.
        const auto gradients = [&](const std::array<int, 3>& tr, double b[3], double c[3]) {
            // Twice the signed area. Its sign cancels in b and c, so triangles may run either way
            // round; only the answered area needs the absolute value.
            const double area2 = (X[tr[1]] - X[tr[0]]) * (Y[tr[2]] - Y[tr[0]]) -
                                 (X[tr[2]] - X[tr[0]]) * (Y[tr[1]] - Y[tr[0]]);
            for (int i = 0; i < 3; ++i) {
                const int j = tr[(i + 1) % 3], k = tr[(i + 2) % 3];
                b[i] = (Y[j] - Y[k]) / area2;
                c[i] = (X[k] - X[j]) / area2;
            }
            return std::fabs(area2) / 2;
        };
        for (const auto& tr : triangles) {
            double b[3], c[3];
            const double area = gradients(tr, b, c);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) K[tr[i]][tr[j]] += area * (b[i] * b[j] + c[i] * c[j]);
        }
        // u starts at the given potentials and at 0 on the free nodes; r is the residual, z the
        // residual divided by the diagonal, p the search direction and q the matrix times p.
        std::vector<double> u(n, 0.0), r(n, 0.0), p(n, 0.0), q(n, 0.0), z(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            if (fixed[i] >= 0) u[i] = fixed[i];
        // The free-free couplings as compressed rows.
        std::vector<std::size_t> rowStart{0};
        std::vector<int> column;
        std::vector<double> coupling;
        for (std::size_t i = 0; i < n; ++i) {
            if (fixed[i] < 0)
                for (const auto& [j, k] : K[i])
                    if (fixed[j] < 0) {
                        column.push_back(j);
                        coupling.push_back(k);
                    }
            // Pushed for fixed nodes too, as an empty row, so rowStart has n + 1 entries and apply
            // yields 0 there.
            rowStart.push_back(column.size());
        }
        const auto apply = [&](const std::vector<double>& v, std::vector<double>& out) {
            for (std::size_t i = 0; i < n; ++i) {
                double sum = 0;
                for (std::size_t e = rowStart[i]; e < rowStart[i + 1]; ++e)
                    sum += coupling[e] * v[column[e]];
                out[i] = sum;
            }
        };
        // The known potentials move to the right-hand side. As the free nodes start at 0, this is
        // already the full initial residual.
        for (std::size_t i = 0; i < n; ++i) {
            if (fixed[i] >= 0) continue;
            for (const auto& [j, k] : K[i])
                if (fixed[j] >= 0) r[i] -= k * u[j];
        }
        double rz = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Fixed nodes get 0 here and in the loop, so their direction stays 0 and their
            // potential never changes.
            z[i] = fixed[i] < 0 ? r[i] / K[i][static_cast<int>(i)] : 0;
            p[i] = z[i];
            rz += r[i] * z[i];
        }
        const double start = rz;
        // The limit is relative and on a squared quantity, so the scaled residual falls by about
        // 1e-13. If start is 0 the loop is not entered, which also avoids dividing by a zero pq.
        for (int it = 0; it < 20000 && rz > 1e-26 * start; ++it) {
            apply(p, q);
            double pq = 0;
            for (std::size_t i = 0; i < n; ++i) pq += p[i] * q[i];
            const double alpha = rz / pq;
            double next = 0;
            for (std::size_t i = 0; i < n; ++i) {
                u[i] += alpha * p[i];
                r[i] -= alpha * q[i];
                z[i] = fixed[i] < 0 ? r[i] / K[i][static_cast<int>(i)] : 0;
                next += r[i] * z[i];
            }
            // Needs the old rz for the ratio, so rz is replaced only afterwards.
            for (std::size_t i = 0; i < n; ++i) p[i] = z[i] + next / rz * p[i];
            rz = next;
        }
        // Energy and nodal vectors.
        std::vector<double> gx(n, 0.0), gy(n, 0.0), weight(n, 0.0);
        double energy = 0;
        for (const auto& tr : triangles) {
            double b[3], c[3];
            const double area = gradients(tr, b, c);
            double ex = 0, ey = 0;
            for (int i = 0; i < 3; ++i) {
                ex += b[i] * u[tr[i]];
                ey += c[i] * u[tr[i]];
            }
            // The gradient is constant within a first-order triangle, so the product with the area
            // is the exact integral.
            energy += 0.5 * kEps * (ex * ex + ey * ey) * area;
            for (int i = 0; i < 3; ++i) {
                // The mean is weighted by area. The division in write relies on every node
                // belonging to at least one triangle.
                gx[tr[i]] += area * ex;
                gy[tr[i]] += area * ey;
                weight[tr[i]] += area;
            }
        }
        // Creating the file replaces earlier results, which lets a test solve the same problem
        // again after its model was refined.
        CFile results(ResultsPathOf(problem.GetPathName()).str(),
                      CFile::modeCreate | CFile::modeWrite);
        ResultsHeader header;
        header.layerCount = 1;
        WriteResultsHeader(results, header);
        const auto write = [&](std::size_t i) {
            const float record[3] = {static_cast<float>(u[i]),
                                     static_cast<float>(gx[i] / weight[i]),
                                     static_cast<float>(gy[i] / weight[i])};
            results.Write(record, sizeof record);
        };
        // Every vertex, edge node and interior node is solved and has one
        // vector: vertices, edge nodes, then the blocks' interior nodes.
        for (std::size_t i = 0; i < n; ++i) write(i);
        return energy;
    }

    // Answers the whole file as raw bytes, for comparison and patching; a file that can't be
    // opened gives an empty string.
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Declared first and so destroyed last, after the documents that refer to files in it.
    test_support::TempDir dir;
    std::unique_ptr<CDataDoc> data;
    std::vector<std::unique_ptr<CProblemDoc>> problems;
    // Takes the place of real message boxes: each text is recorded for the tests to count, and the
    // default answer is returned so that no run waits for a user.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned style) {
        boxes.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    std::vector<std::string> boxes;
};

// Potential 1 on the left side and 0 on the right, with the other two insulated, gives a field
// that first-order triangles represent exactly.
const Shape kSquare{Rect(0, 0, 1, 1), 0.1, [](Pt p) { return p.x > 1 - 1e-9; },
                    [](Pt p) { return p.x < 1e-9; }};

// The two edges meeting at the re-entrant corner (0, 0) are at 0, the top and left edges at 1. The
// edges from (-1, -1) to (0, -1) and from (1, 0) to (1, 1) are insulated. The field is singular at
// (0, 0), so refinement has a clear target.
const Shape kLShape{{{-1, -1}, {0, -1}, {0, 0}, {1, 0}, {1, 1}, {-1, 1}},
                    0.2,
                    [](Pt p) {
                        return (std::fabs(p.x) < 1e-9 && p.y < 1e-9) ||
                               (std::fabs(p.y) < 1e-9 && p.x > -1e-9);
                    },
                    [](Pt p) { return std::fabs(p.y - 1) < 1e-9 || std::fabs(p.x + 1) < 1e-9; }};

TEST_F(RefinementStageTest, UniformFieldLeavesTheModelUntouched) {
    CProblemDoc& problem = Make("uniform", kSquare);
    // u = 1 - x exactly: every gradient is (-1, 0).
    Solve(problem);
    const std::string before = Bytes(problem.m_szFile[kSlotModel].str());
    RefineStage stage(problem, nullptr);
    EXPECT_EQ(stage.Run(), 0) << problem.m_SolveResult.GetText();
    EXPECT_FALSE(problem.m_SolveResult.Failed());
    // A positive mean shows that the field was really read, so the answer 0 comes from its
    // uniformity and not from an empty field.
    EXPECT_GT(stage.LastMean(), 0.0);
    EXPECT_EQ(Bytes(problem.m_szFile[kSlotModel].str()), before);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RefinementStageTest, ZeroFieldMeansNoRefinement) {
    CProblemDoc& problem = Make("zero", kSquare);
    Solve(problem);
    // Every value and vector 0: the mean field measure is 0.
    const std::string results = ResultsPathOf(problem.GetPathName()).str();
    std::string bytes = Bytes(results);
    // The header is kept and the length unchanged, so the file still passes as a complete set of
    // results.
    std::fill(bytes.begin() + ResultsFormat::kHeaderSize, bytes.end(), '\0');
    std::ofstream(results, std::ios::binary | std::ios::trunc) << bytes;
    const std::string before = Bytes(problem.m_szFile[kSlotModel].str());
    RefineStage stage(problem, nullptr);
    EXPECT_EQ(stage.Run(), 0) << problem.m_SolveResult.GetText();
    EXPECT_EQ(stage.LastMean(), 0.0);
    // With a zero mean there is nothing to relate a deviation to, and the vertex is left at the
    // largest float, a spacing that restricts nothing.
    EXPECT_EQ(stage.VertexSpacing(0), FLT_MAX);
    EXPECT_EQ(Bytes(problem.m_szFile[kSlotModel].str()), before);
}

TEST_F(RefinementStageTest, LayersFollowTheFileAndTheTransientSettings) {
    // Files of several layers, each layer zero except those listed, which
    // hold the field of the L-shape (which needs refinement). The file's
    // own time list and record size place the layers, whatever the problem
    // says; the problem's output interval chooses which layers count.
    struct Row {
        const char* name;
        int kind;
        float interval;
        std::uint32_t layers;
        // One counting layer with the field is enough for an answer of 1; if the field lies only
        // in skipped layers, the answer is 0.
        std::vector<std::uint32_t> withField;
        int expected;
    } rows[] = {
        {"steady problem, file of three layers", 0, 0.0f, 3, {2}, 1},
        {"fixed interval: layer 0 does not count", 3, 0.1f, 3, {0}, 0},
        {"fixed interval: layer 1 counts", 3, 0.1f, 3, {1}, 1},
        {"automatic interval, 20 layers: layer 1 does not count", 3, -1.0f, 20, {1}, 0},
        {"automatic interval, 20 layers: layer 2 counts", 3, -1.0f, 20, {2}, 1},
        {"automatic interval, 20 layers: the last layer counts", 3, -1.0f, 20, {19}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs its own model, because a row that refines rewrites the file. The growing
        // count keeps the names apart.
        CProblemDoc& problem = Make("layers" + std::to_string(problems.size()), kLShape);
        Solve(problem);
        const std::string results = ResultsPathOf(problem.GetPathName()).str();
        const std::string one = Bytes(results);
        // Solve writes a single layer straight after the header, so the rest of the file is
        // exactly one layer's record.
        const std::string field = one.substr(ResultsFormat::kHeaderSize);
        const std::string zero(field.size(), '\0');
        {
            // The inner scope closes the file before the stage opens it.
            CFile file(results, CFile::modeCreate | CFile::modeWrite);
            std::vector<float> times;
            for (std::uint32_t i = 0; i < row.layers; ++i) times.push_back(0.1f * i);
            FinalResultsLayout::WriteHead(file, times, static_cast<std::int32_t>(field.size()));
            for (std::uint32_t i = 0; i < row.layers; ++i) {
                const bool withField =
                    std::find(row.withField.begin(), row.withField.end(), i) != row.withField.end();
                const std::string& record = withField ? field : zero;
                file.Write(record.data(), static_cast<unsigned>(record.size()));
            }
        }
        problem.SetKind(row.kind);
        problem.m_OutputTimes.m_fInterval = row.interval;
        RefineStage stage(problem, nullptr);
        EXPECT_EQ(stage.Run(), row.expected) << problem.m_SolveResult.GetText();
        EXPECT_FALSE(problem.m_SolveResult.Failed());
    }
}

TEST_F(RefinementStageTest, FailuresAnswerMinusOneWithAText) {
    enum class Damage { kNoResults, kShortResults, kLongResults, kBadMeshLink, kMissingLabel };
    struct Row {
        const char* name;
        Damage damage;
    } rows[] = {
        {"no results file", Damage::kNoResults},
        {"layer record cut short", Damage::kShortResults},
        {"layer record longer than the model's records", Damage::kLongResults},
        {"mesh link outside the block's mesh", Damage::kBadMeshLink},
        {"label missing from the data documents", Damage::kMissingLabel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CProblemDoc& problem = Make(std::string("fail") + std::to_string(problems.size()), kSquare);
        Solve(problem);
        const std::string results = ResultsPathOf(problem.GetPathName()).str();
        const std::string modelPath = problem.m_szFile[kSlotModel].str();
        // Must outlive the run, since the problem holds only a plain pointer to it.
        std::unique_ptr<CDataDoc> other;
        switch (row.damage) {
            case Damage::kNoResults:
                std::filesystem::remove(results);
                break;
            case Damage::kShortResults:
                // Takes away one float, so the last node's record is incomplete.
                std::filesystem::resize_file(results, std::filesystem::file_size(results) - 4);
                break;
            case Damage::kLongResults:
                // Adds 12 bytes, one whole node record of three floats. The file still divides
                // evenly into records, and only the comparison with the model's node count can
                // reveal the excess.
                std::filesystem::resize_file(results, std::filesystem::file_size(results) + 12);
                break;
            case Damage::kBadMeshLink: {
                // The first mesh edge of the block names a ring link far
                // outside its mesh.
                CFile file(modelPath, CFile::modeRead);
                ModelSpace::ModelTopology t;
                t.Read(file);
                std::uint64_t offset = t.MeshStart();
                // The inner nodes of the edges come before the first block's mesh, at 8 bytes
                // each: four edges of nine nodes would move the offset on by 288.
                for (const auto& e : t.Edges()) offset += 8 * e.InnerCount();
                file.Close();
                std::string bytes = Bytes(modelPath);
                const std::int16_t bad = 0x7000;
                std::memcpy(&bytes[offset], &bad, 2);
                std::ofstream(modelPath, std::ios::binary | std::ios::trunc) << bytes;
                break;
            }
            case Damage::kMissingLabel:
                // Created like the fixture's document but given no labels, so "Air" can't be found
                // in it.
                other = CreateDataDocument(0, true);
                problem.m_pDataDoc[0] = other.get();
                break;
        }
        // Clears what building the problem may have shown, so that the count below covers the run
        // alone.
        boxes.clear();
        RefineStage stage(problem, nullptr);
        EXPECT_EQ(stage.Run(), -1);
        EXPECT_TRUE(problem.m_SolveResult.Failed());
        EXPECT_FALSE(problem.m_SolveResult.GetText().empty());
        EXPECT_EQ(boxes.size(), 1u);
        if (row.damage == Damage::kMissingLabel) {
            EXPECT_NE(problem.m_SolveResult.GetText().find("Air"), std::string::npos);
        }
        // Points back to the shared document before the replacement is destroyed at the end of
        // this pass.
        problem.m_pDataDoc[0] = data.get();
    }
}

TEST_F(RefinementStageTest, LShapeRefinesTheReentrantCornerAndTheErrorFalls) {
    // The reference: a mesh much finer than any refined one below, graded
    // down to a spacing of 0.2 mm at the re-entrant corner.
    Shape fine = kLShape;
    fine.spacing = 0.05;
    fine.atOrigin = 0.0005;
    // The energy serves as the measure of accuracy, a single number that can be compared between
    // different meshes.
    const double reference = Solve(Make("reference", fine));
    int32_t referenceNodes = 0;
    problems.back()->GetNodeCount(referenceNodes);

    CProblemDoc& problem = Make("lshape", kLShape);
    // Reads the spacing from the saved model, which is where the stage leaves its result, together
    // with the floor of 50 times the model's tolerance. The exact comparison suits corners at
    // whole coordinates.
    const auto cornerSpacing = [&](double x, double y) {
        ModelSpace::CModelDocImpl doc;
        doc.m_bAutoDelete = false;
        EXPECT_TRUE(doc.OnOpenDocument(problem.m_szFile[kSlotModel].str()));
        for (const maNode& v : doc.nodes)
            if (v.x == x && v.y == y)
                return std::pair<double, double>(v.spacing, 50 * doc.tolerance);
        ADD_FAILURE() << "no vertex at " << x << ", " << y;
        return std::pair<double, double>(0, 0);
    };
    double error = Solve(problem) - reference;
    int32_t nodes = 0;
    problem.GetNodeCount(nodes);
    double corner = cornerSpacing(0, 0).first;
    const double outer = cornerSpacing(1, 1).first;
    // The passes build on each other: every stage refines the model saved by the one before, using
    // the results just solved on that model's mesh.
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        RefineStage stage(problem, nullptr);
        // Stops the test at once, since without a refinement the comparisons below would mean
        // nothing.
        ASSERT_EQ(stage.Run(), 1) << problem.m_SolveResult.GetText();
        const double nextError = Solve(problem) - reference;
        int32_t nextNodes = 0;
        problem.GetNodeCount(nextNodes);
        const auto [nextCorner, floor] = cornerSpacing(0, 0);
        // More nodes, a smaller error (the reference's own error is far
        // below these), a finer re-entrant corner, never below the floor.
        EXPECT_GT(nextNodes, nodes);
        // First-order solutions approach the true energy from above, so a coarser mesh should lie
        // above the reference. A negative value would mean that the reference is no longer the
        // better of the two.
        EXPECT_GT(nextError, 0.0);
        EXPECT_LT(nextError, error);
        EXPECT_LT(nextCorner, corner);
        EXPECT_GE(nextCorner, floor);
        error = nextError;
        nodes = nextNodes;
        corner = nextCorner;
    }
    // Confirms that the reference is still much finer than the last refined mesh, which the error
    // comparisons rest on.
    EXPECT_GT(referenceNodes, 4 * nodes);
    // The re-entrant corner is far finer than a convex corner on the same
    // insulated edge.
    EXPECT_LT(corner, outer / 10);
    // The line above uses the spacing from before the passes; this one uses what they left at (1,
    // 1), so the contrast must also hold within the final model.
    EXPECT_LT(corner, cornerSpacing(1, 1).first / 10);
}

}  // namespace
