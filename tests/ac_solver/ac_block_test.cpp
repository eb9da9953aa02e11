// A block of the AC solver on a real mesh record (written here, decoded and
// checked by ModelSpace::AreaMeshReader): the record-level assembly against
// a dense assembly of whole-triangle matrices, the workspace round trip
// along and against the edges, and the static condensation of the interior
// against a dense solve.

#include "solver/ac/ac_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "model/area_mesh_reader.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"
#include "solver/ac/ac_elimination.h"
#include "solver/solver.h"
#include "tests/ac_solver/ac_test_support.h"

namespace {

using namespace SolverSpaceEddy;
using ac_test::DenseSolve;

// A square of n x n cells, each cut along its rising diagonal, as the mesh
// records of one area: nodes numbered boundary first (counter-clockwise
// from the lower left corner), then the interior; the boundary segments
// first among the mesh edges; every ring clockwise, so that the successor
// of a boundary segment's second tip leads into the area.
struct GridMesh {
    // Cells along one side. With 4 cells there are 16 boundary nodes, 9 interior nodes, 32
    // triangles and 56 edges.
    int n = 0;
    int boundary = 0;
    int interior = 0;
    std::vector<FloatPoint> points;
    std::vector<std::array<int, 3>> triangles;
    std::vector<std::pair<int, int>> edges;  // mesh edge e: tip 2e leaves first, leads to second
    // The encoded form of the mesh: one 16-bit ring link for each tip, then 10 bytes for each
    // interior node (x, y, first tip). Boundary coordinates are not written, since the block takes
    // them from the model's corners and sides.
    std::vector<std::uint8_t> bytes;

    GridMesh(int cells, float x0, float y0, float size) : n(cells) {
        boundary = 4 * n;
        interior = (n - 1) * (n - 1);
        // Maps a grid position (column, row) to its node number. The four side loops each leave
        // their last corner to the next loop, so no corner is numbered twice. With 4 cells the
        // bottom gets 0 to 3, the right side 4 to 7, the top 8 to 11 and the left side 12 to 15,
        // so corner s is node s * n. SquareModel relies on that.
        std::map<std::pair<int, int>, int> index;
        int k = 0;
        for (int i = 0; i < n; ++i) index[{i, 0}] = k++;
        for (int j = 0; j < n; ++j) index[{n, j}] = k++;
        for (int i = n; i > 0; --i) index[{i, n}] = k++;
        for (int j = n; j > 0; --j) index[{0, j}] = k++;
        for (int j = 1; j < n; ++j)
            for (int i = 1; i < n; ++i) index[{i, j}] = k++;
        // k has now counted every node, boundary and interior together, so the node numbers index
        // points without gaps.
        points.resize(static_cast<std::size_t>(k));
        const float h = size / static_cast<float>(n);
        for (const auto& [ij, node] : index)
            points[static_cast<std::size_t>(node)] = {x0 + h * static_cast<float>(ij.first),
                                                      y0 + h * static_cast<float>(ij.second)};
        // Edges already listed, keyed by the smaller node number first so that both directions of
        // an edge give one key. The boundary segments go in before the triangles are walked, which
        // makes segment b mesh edge b with tips 2b and 2b + 1.
        std::map<std::pair<int, int>, bool> seen;
        for (int b = 0; b < boundary; ++b) {
            const int next = (b + 1) % boundary;
            edges.push_back({b, next});
            seen[{std::min(b, next), std::max(b, next)}] = true;
        }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = index[{i, j}], b = index[{i + 1, j}], c = index[{i + 1, j + 1}],
                          d = index[{i, j + 1}];
                // Both triangles run counter-clockwise and share the diagonal from a to c. The
                // sides below are walked in the same sense, with the diagonal taken once.
                triangles.push_back({a, b, c});
                triangles.push_back({a, c, d});
                for (auto [p, q] : {std::pair{a, b}, {b, c}, {c, a}, {c, d}, {d, a}}) {
                    const std::pair<int, int> key{std::min(p, q), std::max(p, q)};
                    // Looking up a new key inserts it as false, so an edge between two triangles
                    // is added at the first one that reaches it and skipped at the second. Its
                    // direction is the one it has in that first triangle.
                    if (!seen[key]) {
                        seen[key] = true;
                        edges.push_back({p, q});
                    }
                }
            }
        // Rings: the tips leaving each node, clockwise.
        std::vector<std::vector<int>> tips(points.size());
        // Each edge puts one tip in the ring of each of its two nodes, so every tip number from 0
        // to 2 * edges - 1 lands in exactly one ring.
        for (std::size_t e = 0; e < edges.size(); ++e) {
            tips[static_cast<std::size_t>(edges[e].first)].push_back(static_cast<int>(2 * e));
            tips[static_cast<std::size_t>(edges[e].second)].push_back(static_cast<int>(2 * e + 1));
        }
        std::vector<int> next(2 * edges.size());
        for (std::size_t node = 0; node < points.size(); ++node) {
            // The direction in which a tip leaves its node. An even tip leads to the edge's second
            // node, an odd one to its first: tip 5 belongs to edge 2, which runs from node 2 to
            // node 3, so it leaves node 3 towards node 2.
            auto angle = [&](int tip) {
                const auto& e = edges[static_cast<std::size_t>(tip / 2)];
                const int far = tip % 2 == 0 ? e.second : e.first;
                const FloatPoint a = points[node], b = points[static_cast<std::size_t>(far)];
                return std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x);
            };
            auto& ring = tips[node];
            // Falling angle is clockwise order. The edges at a grid node point in at most six
            // different directions, so no two angles tie and the order is unique.
            std::sort(ring.begin(), ring.end(), [&](int s, int t) { return angle(s) > angle(t); });
            // A boundary node's ring starts at its own segment's first tip.
            if (static_cast<int>(node) < boundary)
                std::rotate(ring.begin(),
                            std::find(ring.begin(), ring.end(), 2 * static_cast<int>(node)),
                            ring.end());
            // Links each tip to the one after it and the last back to the first. As every tip is
            // in one ring, this fills the whole of next.
            for (std::size_t r = 0; r < ring.size(); ++r)
                next[static_cast<std::size_t>(ring[r])] = ring[(r + 1) % ring.size()];
        }
        // Writes the low byte first, whatever the byte order of the machine, as putFloat does with
        // its four bytes.
        auto put16 = [this](int v) {
            const auto u = static_cast<std::uint16_t>(static_cast<int16_t>(v));
            bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(u >> 8));
        };
        auto putFloat = [this](float f) {
            std::uint32_t u;
            std::memcpy(&u, &f, 4);
            for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<std::uint8_t>(u >> s));
        };
        // The ring links come before all node records, so the link of tip t starts at byte 2 * t.
        // MeshIsReadFromTheModelStream uses this to overwrite a single link.
        for (int t : next) put16(t);
        for (int j = 0; j < interior; ++j) {
            const std::size_t node = static_cast<std::size_t>(boundary + j);
            putFloat(points[node].x);
            putFloat(points[node].y);
            // One tip is enough to find the whole ring of an interior node, because the links lead
            // round from it.
            put16(tips[node].front());
        }
    }

    // The sizes the reader needs to divide up the bytes, in the order edges, interior nodes,
    // boundary nodes. A mesh of 3 cells gives 33, 4 and 12, and so 66 * 2 + 4 * 10 = 172 bytes.
    ModelSpace::AreaMeshCounts Counts() const {
        return {static_cast<int32_t>(edges.size()), interior, boundary};
    }
};

// The model around the square: its four corners and four sides (each with
// the n - 1 nodes between two corners), some sides stored from their loop
// end to their loop start.
struct SquareModel {
    // The sides point to these corners and the block's loop points to the sides, so a model has to
    // stay where it was built: a copy would still point into the first one.
    std::array<VertexNode, 4> corners;
    std::array<SolverEdge, 4> sides;
    SolverBlock block;
    // Reader node index of each model node, in the edge's own order:
    // start vertex, chain nodes, end vertex.
    std::array<std::vector<int>, 4> sequence;

    // The mesh gives the coordinates and reversed[s] tells whether side s is stored against the
    // loop. Side s runs from corner s to corner s + 1 in loop order, and side 3 closes at corner
    // 0.
    SquareModel(const GridMesh& mesh, std::array<bool, 4> reversed) {
        const int n = mesh.n;
        for (int s = 0; s < 4; ++s) {
            VertexNode& c = corners[static_cast<std::size_t>(s)];
            c.x = mesh.points[static_cast<std::size_t>(s * n)].x;
            c.y = mesh.points[static_cast<std::size_t>(s * n)].y;
        }
        for (int s = 0; s < 4; ++s) {
            SolverEdge& e = sides[static_cast<std::size_t>(s)];
            const bool rev = reversed[static_cast<std::size_t>(s)];
            std::vector<int> seq;
            // The nodes of the side in loop order with both corners included. With 4 cells side 3
            // gives 12, 13, 14, 15, 0, where the remainder turns 16 into 0. A reversed side 0
            // becomes 4, 3, 2, 1, 0.
            for (int i = 0; i <= n; ++i) seq.push_back((s * n + i) % mesh.boundary);
            if (rev) std::reverse(seq.begin(), seq.end());
            // A reversed side swaps its end vertices along with its sequence, so seq.front() is
            // the start vertex and seq.back() the end vertex in both cases.
            e.startVertex = &corners[static_cast<std::size_t>(rev ? (s + 1) % 4 : s)];
            e.endVertex = &corners[static_cast<std::size_t>(rev ? s : (s + 1) % 4)];
            e.flags = SolverEdgeFlags::kLive;
            // The corners are vertices of their own, so the chain holds only the n - 1 nodes
            // between them, and none at all when n is 1. Chain node i is therefore entry i + 1 of
            // the sequence.
            e.AllocateChain(static_cast<uint16_t>(n - 1));
            for (int i = 0; i < n - 1; ++i) {
                e.Node(static_cast<std::size_t>(i)).x =
                    mesh.points[static_cast<std::size_t>(seq[static_cast<std::size_t>(i + 1)])].x;
                e.Node(static_cast<std::size_t>(i)).y =
                    mesh.points[static_cast<std::size_t>(seq[static_cast<std::size_t>(i + 1)])].y;
            }
            sequence[static_cast<std::size_t>(s)] = seq;
            // The loop lists the sides in counter-clockwise order however they are stored; the
            // second member tells the block which way to walk each one.
            block.loop.push_back(LoopEntry{&e, !rev, 0.0f});
        }
    }

    // The node part of reader node `node` after StoreWorkspace, with its
    // conductor weight for this block.
    std::pair<const NodePart*, double> ModelNode(int node) {
        for (int s = 0; s < 4; ++s) {
            const auto& seq = sequence[static_cast<std::size_t>(s)];
            const SolverEdge& e = sides[static_cast<std::size_t>(s)];
            const bool along = block.loop[static_cast<std::size_t>(s)].along;
            // Skips the first and last entries, which are corners and are looked up in the second
            // loop.
            for (std::size_t i = 1; i + 1 < seq.size(); ++i)
                if (seq[i] == node) {
                    const EdgeNode& c = e.Node(i - 1);
                    // A chain node has two weight fields, one for the block that runs along the
                    // edge and one for the block that runs against it. Reading the wrong one would
                    // miss the weight this block stored.
                    return {&c, along ? c.weight : c.otherWeight};
                }
        }
        // A corner lies on two sides, but its weight is kept in the loop entry of the side that
        // begins there. That is the stored start of a side taken along the loop and the stored end
        // of a reversed one.
        for (int s = 0; s < 4; ++s)
            if (block.loop[static_cast<std::size_t>(s)].along
                    ? sequence[static_cast<std::size_t>(s)].front() == node
                    : sequence[static_cast<std::size_t>(s)].back() == node)
                return {block.loop[static_cast<std::size_t>(s)].along
                            ? sides[static_cast<std::size_t>(s)].startVertex
                            : sides[static_cast<std::size_t>(s)].endVertex,
                        block.loop[static_cast<std::size_t>(s)].weight};
        // Reached for a number that is not a boundary node; the caller asserts that the pointer is
        // not null.
        return {nullptr, 0.0};
    }
};

// The dense system of the mesh from whole-triangle matrices.
struct DenseAssembly {
    // Declared ahead of the arrays because members are initialised in order of declaration and the
    // arrays take their lengths from it.
    std::size_t size;
    std::vector<Complex> k;
    std::vector<Complex> load;
    std::vector<double> weight;

    // Adds up one full 3 x 3 matrix per triangle, without rings, records or workspace, so that a
    // mistake in the block's edge-by-edge assembly is not repeated here. Entries of nodes that
    // share no triangle stay zero.
    DenseAssembly(const GridMesh& mesh, const AcBlockTerms& terms)
        : size(mesh.points.size()), k(size * size), load(size), weight(size) {
        for (const auto& tri : mesh.triangles) {
            const FloatPoint p[3] = {mesh.points[static_cast<std::size_t>(tri[0])],
                                     mesh.points[static_cast<std::size_t>(tri[1])],
                                     mesh.points[static_cast<std::size_t>(tri[2])]};
            const AcElementMatrix e =
                TriangleElementMatrix(terms.cls, terms.material, p[0], p[1], p[2]);
            // The absolute value makes this independent of the sense in which the triangle is
            // listed.
            const double twiceArea =
                std::fabs((static_cast<double>(p[1].x) - p[0].x) * (p[2].y - p[0].y) -
                          (static_cast<double>(p[2].x) - p[0].x) * (p[1].y - p[0].y));
            for (int a = 0; a < 3; ++a) {
                const auto ia = static_cast<std::size_t>(tri[static_cast<std::size_t>(a)]);
                for (int b = 0; b < 3; ++b)
                    k[ia * size + static_cast<std::size_t>(tri[static_cast<std::size_t>(b)])] +=
                        e.k[a][b];
                weight[ia] += e.weight[a];
                if (!terms.sourceAt) {
                    load[ia] += e.load[a] * terms.sourceDensity;
                } else {
                    // A density given per edge: C / 12 x J at the middle of
                    // each of the node's two edges in the triangle.
                    for (int b = 0; b < 3; ++b) {
                        if (b == a) continue;
                        const FloatPoint q = p[b];
                        // With a constant density J the two edges give 2 * C / 12 * J = C / 6 * J,
                        // which is a third of the triangle's area times J, the usual share of one
                        // corner.
                        load[ia] += twiceArea / 12.0 *
                                    terms.sourceAt((static_cast<double>(p[a].x) + q.x) / 2.0,
                                                   (static_cast<double>(p[a].y) + q.y) / 2.0);
                    }
                }
            }
        }
    }
    Complex At(int a, int b) const {
        return k[static_cast<std::size_t>(a) * size + static_cast<std::size_t>(b)];
    }
};

// The tolerance is absolute, 1e-9 of the given scale, so entries that should be zero can be
// compared too. A NaN fails, since no comparison with it holds.
void ExpectClose(Complex value, Complex expected, double scale, const char* what) {
    EXPECT_LE(std::abs(value - expected), 1e-9 * scale)
        << what << ": " << value << " vs " << expected;
}

// Takes each row through load, link, assemble, apply the prescribed values, store, split, factor
// and substitute. Each step works on what the earlier ones left in the workspace and the interior
// nodes, so the order cannot be changed freely.
TEST(AcBlockTest, AssemblyCondensationAndRoundTrip) {
    struct Row {
        const char* name;
        AcElementClass cls;
        AcBlockMaterial material;
        float y0;
        bool perEdgeSource;
        std::array<bool, 4> reversed;  // sides stored against the loop
        int cells = 4;                 // per side
        int keptBoundaryPairs = 1;     // the lower right corner's diagonal joins two free nodes
    };
    const Row rows[] = {
        {"plane AC magnetics, sides along the loop",
         {kKindAcMagnetic, false},
         MakeBlockMaterial(6, 2.0f, 0.5f, 3.0f, 0, 0, 7.0f, false),
         0.5f,
         false,
         {false, false, false, false}},
        {"plane AC magnetics, two sides against the loop",
         {kKindAcMagnetic, false},
         MakeBlockMaterial(6, 2.0f, 0.5f, 3.0f, 0, 0, 7.0f, false),
         0.5f,
         false,
         {true, false, true, false}},
        {"axisymmetric conductor touching the axis",
         {kKindAcMagnetic, true},
         MakeBlockMaterial(6, 1.0f, 1.0f, 4.0f, 0, 0, 2.0f, false),
         0.0f,
         false,
         {false, true, true, false}},
        {"AC conduction, density per edge",
         {kKindAcConduction, false},
         MakeBlockMaterial(8, 3.0f, 1.0f, 0, 2.0f, 5.0f, 3.0f, false),
         0.5f,
         true,
         {false, false, false, true}},
        {"one cell: no interior node, no chain node",
         {kKindAcMagnetic, false},
         MakeBlockMaterial(6, 2.0f, 0.5f, 3.0f, 0, 0, 7.0f, false),
         0.5f,
         false,
         {false, true, false, false},
         1,
         0},
        {"axisymmetric AC conduction",
         {kKindAcConduction, true},
         MakeBlockMaterial(8, 3.0f, 1.0f, 0, 2.0f, 5.0f, 3.0f, false),
         0.25f,
         false,
         {true, true, true, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GridMesh mesh(row.cells, 0.25f, row.y0, 1.0f);
        ModelSpace::AreaMeshReader reader;
        reader.Decode(mesh.bytes.data(), mesh.bytes.size(), mesh.Counts(), "square", 0);

        double area = 0.0;
        AcBlockTerms terms;
        terms.cls = row.cls;
        terms.material = row.material;
        terms.sourceDensity = Complex(2.0, -1.0);
        // A density that varies with both coordinates shows whether each edge is sampled at its
        // own midpoint; a constant one would hide a wrong point. DenseAssembly then uses this
        // function in place of sourceDensity.
        if (row.perEdgeSource)
            terms.sourceAt = [](double x, double y) { return Complex(1.0 + x, y * y); };
        terms.conductorWeights = true;
        terms.conductorArea = &area;
        const DenseAssembly dense(mesh, terms);
        // The largest matrix entry serves as the scale for all matrix comparisons, so small
        // couplings are not held to a relative error of their own.
        double scale = 0.0;
        for (const Complex& v : dense.k) scale = std::max(scale, std::abs(v));

        SquareModel model(mesh, row.reversed);
        SolverBlock& block = model.block;
        ASSERT_EQ(block.BoundaryCount(), static_cast<std::size_t>(mesh.boundary));
        // Three nodes more than the boundary needs, so the block must go by its own boundary count
        // and not by the length of the workspace.
        std::vector<EdgeNode> workspace(static_cast<std::size_t>(mesh.boundary) + 3);
        block.LoadWorkspace(workspace.data(), workspace.size());
        for (int b = 0; b < mesh.boundary; ++b) {
            EXPECT_EQ(workspace[static_cast<std::size_t>(b)].x,
                      mesh.points[static_cast<std::size_t>(b)].x);
            EXPECT_EQ(workspace[static_cast<std::size_t>(b)].y,
                      mesh.points[static_cast<std::size_t>(b)].y);
        }
        block.LinkMesh(reader);
        block.Assemble(terms);

        // Records against the dense assembly.
        const auto indexOf = [&](const NodePart* p) {
            // Turns a node pointer back into a mesh number: a node inside the workspace is a
            // boundary node at that offset, any other is taken as an element of block.interior,
            // numbered after the boundary.
            const auto* e = static_cast<const EdgeNode*>(p);
            if (e >= workspace.data() && e < workspace.data() + mesh.boundary)
                return static_cast<int>(e - workspace.data());
            return mesh.boundary +
                   static_cast<int>(static_cast<const BlockNode*>(p) - block.interior.data());
        };
        for (int b = 0; b < mesh.boundary; ++b) {
            const EdgeNode& r = workspace[static_cast<std::size_t>(b)];
            ExpectClose(r.diagonal, dense.At(b, b), scale, "boundary diagonal");
            // Each record holds the coupling to the next node round the boundary; the last one
            // wraps round to node 0.
            ExpectClose(r.matrixNext, dense.At(b, (b + 1) % mesh.boundary), scale,
                        "chain coupling");
            ExpectClose(r.rightSide, dense.load[static_cast<std::size_t>(b)], 1.0, "boundary load");
            // Relative to the weight, with a small absolute part so that a weight of zero does not
            // demand exact equality.
            EXPECT_NEAR(r.weight, dense.weight[static_cast<std::size_t>(b)],
                        1e-6 * dense.weight[static_cast<std::size_t>(b)] + 1e-12);
            EXPECT_TRUE(std::isfinite(r.weight));
        }
        for (std::size_t j = 0; j < block.interior.size(); ++j) {
            const int node = mesh.boundary + static_cast<int>(j);
            ExpectClose(block.interior[j].diagonal, dense.At(node, node), scale,
                        "interior diagonal");
            ExpectClose(block.interior[j].rightSide, dense.load[static_cast<std::size_t>(node)],
                        1.0, "interior load");
        }
        // Starts after the boundary segments, which are the first items and whose couplings were
        // checked above through matrixNext.
        for (std::size_t i = static_cast<std::size_t>(mesh.boundary); i < block.Items().size();
             ++i) {
            const miEdge& item = *block.Items()[i];
            ExpectClose(item.value,
                        dense.At(indexOf(item.half[0].node), indexOf(item.half[1].node)), scale,
                        "item value");
        }
        double weightSum = 0.0;
        for (double w : dense.weight) weightSum += w;
        EXPECT_NEAR(area, weightSum, 1e-6 * weightSum);
        EXPECT_TRUE(std::isfinite(area));

        // The left side is prescribed; its couplings go to the right side.
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<Complex> x(mesh.points.size());
        for (int b = 0; b < mesh.boundary; ++b) {
            x[static_cast<std::size_t>(b)] = Complex(u(rng), u(rng));
            EdgeNode& r = workspace[static_cast<std::size_t>(b)];
            // The exact comparison holds because the left side's x is 0.25 plus zero times the
            // cell width, with no rounding.
            if (r.x == 0.25f) r.fixed = 1;
            // The same random values serve as the prescribed values on the left side, as the trial
            // solution at the free boundary nodes and as x_B in the dense solve below.
            r.work = x[static_cast<std::size_t>(b)];
        }
        block.ApplyFixedNeighbours();
        block.StoreWorkspace();

        // The model's nodes and edges got what the dense assembly says,
        // whichever way each side is stored.
        for (int b = 0; b < mesh.boundary; ++b) {
            const auto [node, weight] = model.ModelNode(b);
            ASSERT_NE(node, nullptr);
            // Only free nodes are compared, so the test asks nothing of the diagonal of a
            // prescribed node.
            if (node->fixed == 0 && workspace[static_cast<std::size_t>(b)].fixed == 0) {
                ExpectClose(node->diagonal, dense.At(b, b), scale, "stored diagonal");
            }
            EXPECT_NEAR(weight, dense.weight[static_cast<std::size_t>(b)],
                        1e-6 * dense.weight[static_cast<std::size_t>(b)] + 1e-12);
        }
        for (int s = 0; s < 4; ++s) {
            const SolverEdge& e = model.sides[static_cast<std::size_t>(s)];
            const auto& seq = model.sequence[static_cast<std::size_t>(s)];
            // Both indices follow the stored direction, so a reversed side must have its couplings
            // turned round as well. With one cell there is no chain, and startMatrix joins the two
            // corners directly.
            ExpectClose(e.startMatrix, dense.At(seq[0], seq[1]), scale, "start coupling");
            for (std::size_t i = 0; i < e.ChainCount(); ++i)
                ExpectClose(e.Node(i).matrixNext, dense.At(seq[i + 1], seq[i + 2]), scale,
                            "stored chain coupling");
        }

        // Static condensation: the interior solved through its factor and
        // the kept couplings equals the dense solve of
        // A_II x_I = b_I - A_IB x_B.
        block.SplitCouplings();
        // Besides the sides, only two cell diagonals join two boundary nodes. With 4 cells these
        // are 3 to 5 at the lower right and 13 to 11 at the upper left. Node 13 is on the
        // prescribed left side, so one pair is left. With a single cell the only diagonal starts
        // at the prescribed node 0, which leaves none.
        EXPECT_EQ(block.BoundaryBoundary().size(), static_cast<std::size_t>(row.keptBoundaryPairs));
        // Counted before they are taken: each array holds its couplings and
        // no more (a block's few boundary pairs once took a 2 KiB chunk).
        EXPECT_EQ(block.BoundaryBoundary().capacity(), block.BoundaryBoundary().size());
        EXPECT_EQ(block.InteriorBoundary().capacity(), block.InteriorBoundary().size());
        block.FactorInterior();
        if (block.interior.empty()) {
            EXPECT_EQ(block.FactorCount(), 0u);
        }
        // The right sides already contain the share of the prescribed nodes from
        // ApplyFixedNeighbours. The loop below subtracts the kept couplings, and both together
        // make b_I - A_IB x_B.
        for (BlockNode& node : block.interior) node.work = node.rightSide;
        for (const miEdge4& kept : block.InteriorBoundary())
            kept.other->work -= kept.value * kept.boundary->work;
        // Works in place: work goes in as the right side and comes out as the solution.
        block.SubstituteInterior();

        const std::size_t ni = block.interior.size();
        std::vector<Complex> aii(ni * ni);
        std::vector<Complex> bi(ni);
        for (std::size_t i = 0; i < ni; ++i) {
            const int row_i = mesh.boundary + static_cast<int>(i);
            bi[i] = dense.load[static_cast<std::size_t>(row_i)];
            for (std::size_t j = 0; j < ni; ++j)
                aii[i * ni + j] = dense.At(row_i, mesh.boundary + static_cast<int>(j));
            // Here the whole boundary is subtracted at once, prescribed and free nodes alike, from
            // the load as it was first assembled.
            for (int b = 0; b < mesh.boundary; ++b)
                bi[i] -= dense.At(row_i, b) * x[static_cast<std::size_t>(b)];
        }
        const std::vector<Complex> xi = DenseSolve(aii, bi);
        // The largest solution value, so the 1e-12 below is relative to the whole solution. With
        // no interior node the system is empty and nothing is compared.
        double size = 0.0;
        for (const Complex& v : xi) size = std::max(size, std::abs(v));
        for (std::size_t i = 0; i < ni; ++i)
            EXPECT_LE(std::abs(block.interior[i].work - xi[i]), 1e-12 * size) << i;
    }
}

// The mesh has 12 boundary nodes and the model's loop only 8. The block must refuse to link them,
// as the rings would otherwise name boundary nodes that the workspace does not have.
TEST(AcBlockTest, MeshOfAnotherBoundaryIsRefused) {
    const GridMesh mesh(3, 0.0f, 1.0f, 1.0f);
    ModelSpace::AreaMeshReader reader;
    reader.Decode(mesh.bytes.data(), mesh.bytes.size(), mesh.Counts(), "square", 0);
    const GridMesh other(2, 0.0f, 1.0f, 1.0f);
    SquareModel model(other, {false, false, false, false});
    std::vector<EdgeNode> workspace(model.block.BoundaryCount());
    model.block.LoadWorkspace(workspace.data(), workspace.size());
    EXPECT_ANY_THROW(model.block.LinkMesh(reader));
    // A workspace too small for the boundary.
    EXPECT_ANY_THROW(model.block.LoadWorkspace(workspace.data(), workspace.size() - 1));
}

TEST(AcBlockTest, MeshIsReadFromTheModelStream) {
    const GridMesh mesh(3, 0.0f, 1.0f, 1.0f);
    struct Row {
        const char* name;
        // Three bytes remove the last node's first tip and one byte of its y, so the links are
        // whole and the data ends inside the final record.
        std::size_t cut;  // bytes missing at the end
        int corruptTip;   // a ring link overwritten with 999, or -1
        int expected;     // 0 read, 1 end of file, 2 bad index
    };
    const Row rows[] = {
        {"whole records", 0, -1, 0},
        {"short by three bytes", 3, -1, 1},
        {"a ring link past the tips", 0, 5, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> bytes = mesh.bytes;
        if (row.corruptTip >= 0) {
            // 999 is 0x03E7, written as E7 and then 03. The tips of this mesh end at 65, so the
            // link fits its 16 bits but names no tip.
            bytes[static_cast<std::size_t>(2 * row.corruptTip)] = 999 & 0xFF;
            bytes[static_cast<std::size_t>(2 * row.corruptTip + 1)] = 999 >> 8;
        }
        bytes.resize(bytes.size() - row.cut);
        CMemFile file(bytes.data(), bytes.size());
        SquareModel model(mesh, {false, false, false, false});
        std::vector<EdgeNode> workspace(model.block.BoundaryCount());
        model.block.LoadWorkspace(workspace.data(), workspace.size());
        ModelSpace::AreaMeshReader reader;
        try {
            model.block.ReadMesh(file, mesh.Counts(), reader, 7);
            // Reached only if nothing was thrown, so it also fails the rows that expect an
            // exception.
            EXPECT_EQ(row.expected, 0);
            EXPECT_EQ(model.block.interior.size(), 4u);
            EXPECT_EQ(model.block.Items().size(), mesh.edges.size());
            // Node 12 is the first after the 12 boundary nodes, so this shows that interior nodes
            // keep their order in the stream.
            EXPECT_EQ(model.block.interior[0].x, mesh.points[12].x);
        } catch (const CFileException& e) {
            EXPECT_EQ(row.expected, 1);
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
        } catch (const CArchiveException& e) {
            EXPECT_EQ(row.expected, 2);
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        }
    }
}

TEST(AcBlockTest, ChainNodesAreReadFromTheModelStream) {
    // Packs the values as consecutive 4-byte floats in the machine's byte order; each chain node
    // takes two of them, x and then y.
    auto floats = [](std::vector<float> values) {
        std::vector<std::uint8_t> bytes(values.size() * 4);
        std::memcpy(bytes.data(), values.data(), bytes.size());
        return bytes;
    };
    const float nan = std::nanf("");
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool axisymmetric;
        int expected;  // 0 read, 14 end of file, 5 bad index, 3017 negative radius
    };
    // Each row asks for two nodes, which need four floats. The same negative y is refused in the
    // axisymmetric case, where y is the radius, and accepted in the plane one.
    const Row rows[] = {
        {"two nodes", floats({1.0f, 2.0f, 3.0f, 4.0f}), true, 0},
        {"short", floats({1.0f, 2.0f, 3.0f}), false, 14},
        {"negative radius", floats({1.0f, 2.0f, 3.0f, -0.5f}), true, 3017},
        {"negative y in the plane class", floats({1.0f, 2.0f, 3.0f, -0.5f}), false, 0},
        {"not a number", floats({1.0f, 2.0f, nan, 1.0f}), false, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> bytes = row.bytes;
        CMemFile file(bytes.data(), bytes.size());
        SolverEdge edge;
        // The flags are set before the read, because the check on fixed below expects the nodes to
        // take their state from the edge as they are read.
        edge.flags = SolverEdgeFlags::kLive | SolverEdgeFlags::kPrescribed;
        // Stays 0 when nothing is thrown; otherwise it takes the number carried by whichever
        // exception arrives, so one comparison covers every outcome.
        int result = 0;
        try {
            edge.ReadChain(file, 2, row.axisymmetric);
        } catch (const CFileException& e) {
            result = e.m_cause;
        } catch (const CArchiveException& e) {
            result = e.m_cause;
        } catch (const SolverSpace::SolverMessageError& e) {
            result = e.id;
        }
        EXPECT_EQ(result, row.expected);
        if (result == 0) {
            ASSERT_EQ(edge.ChainCount(), 2);
            EXPECT_EQ(edge.Node(1).x, 3.0f);
            EXPECT_EQ(edge.Node(0).y, 2.0f);
            EXPECT_EQ(edge.Node(1).fixed, 1) << "nodes of a prescribed edge are fixed";
        }
    }
}

}  // namespace
