#pragma once
// A one-block solver built by hand for the assembly tests: a triangulated
// quadrilateral patch bounded by four model vertices and four model edges
// (walked forwards), with the mesh stream (edge inner nodes, then the block's
// link pairs and interior nodes) written exactly as the model file stores
// it, and a dense oracle of the patch's stiffness computed from shape
// function gradients.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/chunk_arena.h"
#include "base/geometry.h"
#include "platform/mem_file.h"
#include "solver/solver.h"

namespace AssemblyFixture {

using SolverSpace::Solver;

// A triangulated patch. Node ids index `nodes`; the boundary loop runs
// counter-clockwise and starts at the first corner; `corners` are the loop
// positions of the four model vertices.
struct PatchMesh {
    std::vector<FloatPoint> nodes;
    std::vector<int> loop;
    std::array<int, 4> corners{};
    std::vector<int> interior;
    std::vector<std::array<int, 3>> triangles;  // counter-clockwise
};

// An nx x ny grid over [x0, x0 + w] x [y0, y0 + h], each cell split by a
// diagonal (alternating), interior nodes moved by `shift` (a function of the
// grid position) so that the triangles are not all alike.
inline PatchMesh GridPatch(int nx, int ny, float x0, float y0, float w, float h,
                           std::function<FloatPoint(int, int)> shift = {}) {
    PatchMesh m;
    const auto id = [nx](int i, int j) { return j * (nx + 1) + i; };
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            FloatPoint p{x0 + w * static_cast<float>(i) / static_cast<float>(nx),
                         y0 + h * static_cast<float>(j) / static_cast<float>(ny)};
            const bool inside = i > 0 && i < nx && j > 0 && j < ny;
            if (inside && shift) {
                const FloatPoint d = shift(i, j);
                p.x += d.x;
                p.y += d.y;
            }
            m.nodes.push_back(p);
        }
    }
    // Loop: bottom left to right, right side up, top right to left, left down.
    m.corners[0] = 0;
    for (int i = 0; i < nx; ++i) m.loop.push_back(id(i, 0));
    m.corners[1] = static_cast<int>(m.loop.size());
    for (int j = 0; j < ny; ++j) m.loop.push_back(id(nx, j));
    m.corners[2] = static_cast<int>(m.loop.size());
    for (int i = nx; i > 0; --i) m.loop.push_back(id(i, ny));
    m.corners[3] = static_cast<int>(m.loop.size());
    for (int j = ny; j > 0; --j) m.loop.push_back(id(0, j));
    for (int j = 1; j < ny; ++j)
        for (int i = 1; i < nx; ++i) m.interior.push_back(id(i, j));
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
            if ((i + j) % 2 == 0) {
                m.triangles.push_back({a, b, c});
                m.triangles.push_back({a, c, d});
            } else {
                m.triangles.push_back({a, b, d});
                m.triangles.push_back({b, c, d});
            }
        }
    }
    return m;
}

// Little-endian writers for the hand-made stream.
inline void PutF32(std::vector<std::uint8_t>& out, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}
inline void PutI16(std::vector<std::uint8_t>& out, int v) {
    const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    out.push_back(static_cast<std::uint8_t>(bits >> 8));
}

// The block's part of the mesh stream: items (boundary segments first:
// item k joins loop node k to loop node k + 1), their two ring links, and
// the interior nodes with a ring link each. Each node's ring lists its
// neighbours clockwise, so that after the half pointing to P comes the half
// pointing to the third corner of the counter-clockwise triangle (Y, P, Q).
struct BlockStream {
    std::vector<std::pair<int, int>> items;  // (X, Y): first half in X's ring
    std::vector<std::uint8_t> bytes;
};

inline BlockStream MakeBlockStream(const PatchMesh& m) {
    BlockStream s;
    std::map<std::pair<int, int>, int> itemOf;  // unordered pair -> item
    const auto add = [&](int x, int y) {
        const auto key = std::minmax(x, y);
        if (itemOf.count(key) != 0) return;
        itemOf[key] = static_cast<int>(s.items.size());
        s.items.push_back({x, y});
    };
    const int k = static_cast<int>(m.loop.size());
    for (int i = 0; i < k; ++i) add(m.loop[i], m.loop[(i + 1) % k]);
    for (const auto& t : m.triangles) {
        add(t[0], t[1]);
        add(t[1], t[2]);
        add(t[2], t[0]);
    }
    // Half-link number of node n's half that points to neighbour o.
    const auto halfOf = [&](int n, int o) {
        const int item = itemOf.at(std::minmax(n, o));
        return 2 * item + (s.items[static_cast<std::size_t>(item)].first == n ? 0 : 1);
    };
    std::vector<std::vector<int>> neighbours(m.nodes.size());
    for (const auto& [x, y] : s.items) {
        neighbours[static_cast<std::size_t>(x)].push_back(y);
        neighbours[static_cast<std::size_t>(y)].push_back(x);
    }
    std::vector<int> next(2 * s.items.size(), -1);
    std::vector<int> ringOf(m.nodes.size(), -1);
    for (std::size_t n = 0; n < m.nodes.size(); ++n) {
        auto& ring = neighbours[n];
        const FloatPoint c = m.nodes[n];
        std::sort(ring.begin(), ring.end(), [&](int a, int b) {
            const FloatPoint pa = m.nodes[static_cast<std::size_t>(a)];
            const FloatPoint pb = m.nodes[static_cast<std::size_t>(b)];
            return std::atan2(pa.y - c.y, pa.x - c.x) > std::atan2(pb.y - c.y, pb.x - c.x);
        });
        for (std::size_t r = 0; r < ring.size(); ++r) {
            next[static_cast<std::size_t>(halfOf(static_cast<int>(n), ring[r]))] =
                halfOf(static_cast<int>(n), ring[(r + 1) % ring.size()]);
        }
        if (!ring.empty()) ringOf[n] = halfOf(static_cast<int>(n), ring[0]);
    }
    for (std::size_t i = 0; i < s.items.size(); ++i) {
        PutI16(s.bytes, next[2 * i]);
        PutI16(s.bytes, next[2 * i + 1]);
    }
    for (int n : m.interior) {
        PutF32(s.bytes, m.nodes[static_cast<std::size_t>(n)].x);
        PutF32(s.bytes, m.nodes[static_cast<std::size_t>(n)].y);
        PutI16(s.bytes, ringOf[static_cast<std::size_t>(n)]);
    }
    return s;
}

// Dense symmetric matrix over the patch's node ids.
struct Dense {
    int n = 0;
    std::vector<double> a;
    explicit Dense(int size) : n(size), a(static_cast<std::size_t>(size) * size, 0.0) {}
    double& operator()(int i, int j) { return a[static_cast<std::size_t>(i) * n + j]; }
};

// The solver of one patch: four vertices, four forward edges, one block.
struct PatchSolver {
    PatchMesh mesh;
    BlockStream block;
    std::vector<std::uint8_t> stream;  // edge inner nodes, then the block
    std::unique_ptr<Solver> solver;
    std::unique_ptr<CMemFile> file;
    std::vector<int> copyNode;  // loop order: node id of boundary copy k

    PatchSolver(const PatchMesh& patch, const SolverSpace::SolverSetup& setup, float materialX,
                float materialY)
        : mesh(patch) {
        using namespace SolverSpace;
        solver = std::make_unique<Solver>(setup);
        Solver& s = *solver;
        s.vertexCount = 4;
        s.edgeCount = 4;
        s.blockCount = 1;
        s.vertices.resize(4);
        s.edges.resize(4);
        s.blocks = SolverBlocks::Make(1, false);
        s.blockData.resize(1);
        s.blockDataCount = 1;
        BlockData& data = s.blockData[0];
        data.flags = BlockDataFlags::kMaterial;
        data.materialX = materialX;
        data.materialY = materialY;
        SolverBlock& b = s.blocks[0];
        const int k = static_cast<int>(mesh.loop.size());
        for (int e = 0; e < 4; ++e) {
            SolverVertex& v = s.vertices[static_cast<std::size_t>(e)];
            const FloatPoint p = mesh.nodes[static_cast<std::size_t>(mesh.loop[mesh.corners[e]])];
            v.x = p.x;
            v.y = p.y;
            v.flags = VertexFlags::kActive;
            v.labelIndex = 0xFFFF;
            SolverEdge& edge = s.edges[static_cast<std::size_t>(e)];
            const int from = mesh.corners[e];
            const int to = e < 3 ? mesh.corners[e + 1] : k;
            edge.innerCount = static_cast<uint16_t>(to - from - 1);
            edge.flags = EdgeFlags::kActive | EdgeFlags::kStraight;
            edge.labelIndex = 0xFFFF;
        }
        for (int e = 0; e < 4; ++e) {
            SolverEdge& edge = s.edges[static_cast<std::size_t>(e)];
            SolverEdge& nextEdge = s.edges[static_cast<std::size_t>((e + 1) % 4)];
            SolverEdge& prevEdge = s.edges[static_cast<std::size_t>((e + 3) % 4)];
            edge.tip[0].farVertex = &s.vertices[static_cast<std::size_t>((e + 1) % 4)];
            edge.tip[1].farVertex = &s.vertices[static_cast<std::size_t>(e)];
            edge.tip[0].block = &b;
            edge.tip[1].block = nullptr;
            edge.tip[1].next = &nextEdge.tip[0];
            edge.tip[0].next = &prevEdge.tip[1];
            s.vertices[static_cast<std::size_t>(e)].firstTip = &edge.tip[0];
        }
        b.flags = BlockFlags::kActive;
        b.blockData = &data;
        b.firstTip = &s.edges[0].tip[0];
        b.boundaryCount = static_cast<uint16_t>(k);
        b.interiorCount = static_cast<uint16_t>(mesh.interior.size());
        block = MakeBlockStream(mesh);
        b.meshEdgeCount = static_cast<uint16_t>(block.items.size());
        s.boundaryScratch.reset(new SolverEdgeNode[static_cast<std::size_t>(k)]());
        b.boundaryCopies = s.boundaryScratch.get();
        copyNode = mesh.loop;

        for (int e = 0; e < 4; ++e) {
            const int from = mesh.corners[e];
            const int to = e < 3 ? mesh.corners[e + 1] : k;
            for (int pos = from + 1; pos < to; ++pos) {
                PutF32(stream, mesh.nodes[static_cast<std::size_t>(mesh.loop[pos])].x);
                PutF32(stream, mesh.nodes[static_cast<std::size_t>(mesh.loop[pos])].y);
            }
        }
        stream.insert(stream.end(), block.bytes.begin(), block.bytes.end());
        file = std::make_unique<CMemFile>(stream.data(), stream.size());
    }

    SolverSpace::SolverBlock& Block() { return solver->blocks[0]; }
    SolverSpace::SolverEdgeNode& Copy(int k) { return Block().boundaryCopies[k]; }
    SolverSpace::SolverUnknown& Interior(int j) {
        return Block().interiorNodes[static_cast<std::size_t>(j)];
    }
    int LoopSize() const { return static_cast<int>(mesh.loop.size()); }

    // The node id of an unknown of the block (copy or interior), -1 for none.
    int NodeOf(const SolverSpace::SolverUnknown* u) {
        SolverSpace::SolverBlock& b = Block();
        for (int k = 0; k < LoopSize(); ++k) {
            if (u == &b.boundaryCopies[k]) return mesh.loop[static_cast<std::size_t>(k)];
        }
        for (std::size_t j = 0; j < mesh.interior.size(); ++j) {
            if (u == &b.interiorNodes[j]) return mesh.interior[j];
        }
        return -1;
    }

    // Reads the edge meshes, copies the boundary in, reads and assembles the
    // block (the first part of one assembly pass).
    void ReadAndAssemble() {
        ReadEdges();
        AssembleTheBlock();
    }
    void ReadEdges() { solver->ReadEdgeMesh(*file); }
    void AssembleTheBlock() {
        Block().CopyInBoundary();
        solver->ReadBlockMesh(Block(), *file);
        solver->AssembleBlock(Block());
    }

    // One pass with every node's `value` (nonlinear family) and
    // `previousValue` taken from u (by node id): skeleton values are set
    // before the boundary is copied in, interior values once the block's
    // nodes exist.
    void AssembleWithValues(const std::vector<double>& u, const std::vector<double>& previous) {
        using namespace SolverSpace;
        ReadEdges();
        Solver& s = *solver;
        const int k = LoopSize();
        for (int e = 0; e < 4; ++e) {
            const int from = mesh.corners[e];
            const int to = e < 3 ? mesh.corners[e + 1] : k;
            SolverVertex& v = s.vertices[static_cast<std::size_t>(e)];
            const auto node = static_cast<std::size_t>(mesh.loop[static_cast<std::size_t>(from)]);
            v.value = u[node];
            v.previousValue = previous[node];
            SolverEdge& edge = s.edges[static_cast<std::size_t>(e)];
            for (int pos = from + 1; pos < to; ++pos) {
                const auto id = static_cast<std::size_t>(mesh.loop[static_cast<std::size_t>(pos)]);
                edge.Inner(pos - from - 1).value = u[id];
                edge.Inner(pos - from - 1).previousValue = previous[id];
            }
        }
        Block().CopyInBoundary();
        solver->ReadBlockMesh(Block(), *file);
        for (std::size_t j = 0; j < mesh.interior.size(); ++j) {
            const auto id = static_cast<std::size_t>(mesh.interior[j]);
            Interior(static_cast<int>(j)).value = u[id];
            Interior(static_cast<int>(j)).previousValue = previous[id];
        }
        solver->AssembleBlock(Block());
    }

    // Right sides of the assembled block by node id.
    std::vector<double> RightSides() {
        std::vector<double> r(mesh.nodes.size(), 0.0);
        for (int c = 0; c < LoopSize(); ++c)
            r[static_cast<std::size_t>(copyNode[static_cast<std::size_t>(c)])] += Copy(c).rightSide;
        for (std::size_t j = 0; j < mesh.interior.size(); ++j)
            r[static_cast<std::size_t>(mesh.interior[j])] +=
                Interior(static_cast<int>(j)).rightSide;
        return r;
    }

    // Operator matrix of the assembled block over node ids: diagonals,
    // item values and the chain couplings of the boundary copies.
    Dense AssembledOperator();
};

inline Dense PatchSolver::AssembledOperator() {
    Dense k(static_cast<int>(mesh.nodes.size()));
    for (int c = 0; c < LoopSize(); ++c) {
        const int n = copyNode[static_cast<std::size_t>(c)];
        const int m = copyNode[static_cast<std::size_t>((c + 1) % LoopSize())];
        k(n, n) += Copy(c).diagonal;
        k(n, m) += Copy(c).nextCouplingTrue;
        k(m, n) += Copy(c).nextCouplingTrue;
    }
    for (std::size_t j = 0; j < mesh.interior.size(); ++j) {
        const int n = mesh.interior[j];
        k(n, n) += Interior(static_cast<int>(j)).diagonal;
    }
    for (SolverSpace::miEdge& item : Block().couplings) {
        const int p = NodeOf(item.half[1].unknown), q = NodeOf(item.half[0].unknown);
        k(p, q) += item.value;
        k(q, p) += item.value;
    }
    return k;
}

// Independent stiffness of the patch: for every triangle the integral of
// kx dNi/dx dNj/dx + ky dNi/dy dNj/dy (times the centroid radius when
// `radiusWeighted`), with kx acting on x derivatives.
inline Dense OracleStiffness(const PatchMesh& m, double kx, double ky, bool radiusWeighted) {
    Dense k(static_cast<int>(m.nodes.size()));
    for (const auto& t : m.triangles) {
        double x[3], y[3];
        for (int i = 0; i < 3; ++i) {
            x[i] = m.nodes[static_cast<std::size_t>(t[i])].x;
            y[i] = m.nodes[static_cast<std::size_t>(t[i])].y;
        }
        const double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        double gx[3], gy[3];
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3, l = (i + 2) % 3;
            gx[i] = (y[j] - y[l]) / det;
            gy[i] = (x[l] - x[j]) / det;
        }
        double weight = det / 2.0;
        if (radiusWeighted) weight *= (y[0] + y[1] + y[2]) / 3.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                k(t[i], t[j]) += weight * (kx * gx[i] * gx[j] + ky * gy[i] * gy[j]);
    }
    return k;
}

}  // namespace AssemblyFixture
