// Element assembly of the scalar-potential solvers.

#include "solver/element_assembly.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/chunk_arena.h"
#include "base/file_header.h"
#include "base/math_constants.h"
#include "model/area_mesh_reader.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "solver/boundary_assembly.h"
#include "solver/parallel_chunks.h"
#include "solver/solver.h"

// ---- element terms (pure) ----

namespace ElementTerms {

namespace {

// Subtracts in double and rounds once to float, so the edge vectors carry a single rounding error.
FloatPoint Difference(FloatPoint to, FloatPoint from) {
    return FloatPoint{static_cast<float>(static_cast<double>(to.x) - from.x),
                      static_cast<float>(static_cast<double>(to.y) - from.y)};
}

double Dot(FloatPoint u, FloatPoint v) {
    return static_cast<double>(u.x) * v.x + static_cast<double>(u.y) * v.y;
}

double SquaredLength(FloatPoint v) { return Dot(v, v); }

}  // namespace

// Describes the triangle as seen from Y across its edge P-Q: a and b run from Y to P and to Q, e
// from P to Q. L is the cross product of a and b, twice the signed area, positive when Y, P, Q run
// counterclockwise. With Y=(0,0), P=(1,0), Q=(0,1) it is 1 for an area of 1/2. Passing the corners
// in a rotated order keeps the sign; swapping two flips it.
EdgeTriangle MakeEdgeTriangle(FloatPoint y, FloatPoint p, FloatPoint q) {
    EdgeTriangle t;
    t.a = Difference(p, y);
    t.b = Difference(q, y);
    t.e = Difference(q, p);
    t.L = static_cast<double>(t.a.x) * t.b.y - static_cast<double>(t.a.y) * t.b.x;
    return t;
}

// The sum of the corners points the same way as the centroid, so the division by three is left
// out. The corners are summed in double before the result is narrowed to float.
FloatPoint TurnByCentroid(FloatPoint v, FloatPoint y, FloatPoint p, FloatPoint q) {
    const FloatPoint direction{static_cast<float>(static_cast<double>(p.x) + q.x + y.x),
                               static_cast<float>(static_cast<double>(p.y) + q.y + y.y)};
    return RotatePointByDirection(v, direction, 1);
}

// Turns the three vectors by one common direction, taken from the corner positions. L is copied
// from the unturned triangle, so the stiffness still divides by the original area.
EdgeTriangle TurnToCentroidFrame(const EdgeTriangle& t, FloatPoint y, FloatPoint p, FloatPoint q) {
    EdgeTriangle turned = t;
    turned.a = TurnByCentroid(t.a, y, p, q);
    turned.b = TurnByCentroid(t.b, y, p, q);
    turned.e = TurnByCentroid(t.e, y, p, q);
    return turned;
}

// The radius is the y coordinate. A magnetic weight depends on the edge P-Q alone, so the three
// edges of one triangle can have three different weights, while the other axisymmetric weight is
// the same for all of them. With radii P=1, Q=3, Y=5 the magnetic weight is 1/2 and the other is
// 3. An edge lying on the axis gets weight 0 instead of a division by zero.
double TriangleWeight(ElementClass cls, FloatPoint y, FloatPoint p, FloatPoint q) {
    if (!cls.axisymmetric) return 1.0;
    if (cls.magnetic) {
        const double meanRadius = (static_cast<double>(p.y) + q.y) / 2.0;
        return meanRadius == 0.0 ? 0.0 : 1.0 / meanRadius;
    }
    return (static_cast<double>(p.y) + q.y + y.y) / 3.0;
}

// In LinearStiffness cx multiplies a.x*b.x, which stems from the derivative of the potential along
// y. In magnetics that derivative is the x component of the flux density, so the x value stays in
// cx; otherwise it is the y component of the field, so the values change places.
MaterialPair CoefficientPair(bool magnetic, float materialX, float materialY) {
    if (magnetic) return MaterialPair{materialX, materialY};
    return MaterialPair{materialY, materialX};
}

// With equal coefficients this is c*w/2 times the cotangent of the angle at Y. For Y=(0,1),
// P=(0,0), Q=(1,0), c=w=1: a=(0,-1), b=(1,-1), L=1, giving 1/2. A right angle at Y gives 0 and an
// obtuse one a negative value. A triangle without area contributes nothing.
double LinearStiffness(const EdgeTriangle& t, MaterialPair c, double w) {
    if (t.L == 0.0) return 0.0;
    return w * (c.cx * t.a.x * t.b.x + c.cy * t.a.y * t.b.y) / (2.0 * t.L);
}

// Unlike the stiffness this does not depend on the angle at Y, so with positive coefficients,
// weight and L it stays positive for obtuse triangles too. With cx = cy = k it reduces to
// IsotropicPreconditioner. For e=(1,0), L=1, w=1, cy=1 the result is 1/3, whatever cx is.
double LinearPreconditioner(const EdgeTriangle& t, MaterialPair c, double w) {
    if (t.L == 0.0) return 0.0;
    const double ex2 = static_cast<double>(t.e.x) * t.e.x;
    const double ey2 = static_cast<double>(t.e.y) * t.e.y;
    if (ex2 == 0.0 && ey2 == 0.0) return 0.0;
    // A zero difference drops its term whatever the coefficient; a zero
    // coefficient across a nonzero difference blocks the edge entirely.
    double resistance = 0.0;
    if (ey2 != 0.0) {
        if (c.cx == 0.0) return 0.0;
        resistance += ey2 / c.cx;
    }
    if (ex2 != 0.0) {
        if (c.cy == 0.0) return 0.0;
        resistance += ex2 / c.cy;
    }
    return w * t.L / (3.0 * resistance);
}

double IsotropicPreconditioner(const EdgeTriangle& t, double k, double w) {
    const double e2 = SquaredLength(t.e);
    if (t.L == 0.0 || e2 == 0.0) return 0.0;
    return w * t.L * k / (3.0 * e2);
}

// nuPrime is the derivative of nu by the square of the flux density, not by its magnitude. The
// extra Jacobian term is the product of the flux projections on a and b, so exchanging P and Q
// leaves it unchanged and one coupling value can serve both directions. The preconditioner takes a
// scalar instead: nu=100, nuPrime=10 and flux (1,1) give 100 + 10*2/2 = 110.
NonlinearCoefficients NonlinearMagneticCoefficients(const EdgeTriangle& t, Vec2 flux, double nu,
                                                    double nuPrime, double w) {
    NonlinearCoefficients c;
    if (t.L == 0.0) return c;
    c.stiffness = w * nu * Dot(t.a, t.b) / (2.0 * t.L);
    const double aB = t.a.x * flux.x + t.a.y * flux.y;
    const double bB = t.b.x * flux.x + t.b.y * flux.y;
    c.jacobian = c.stiffness + w * nuPrime * aB * bB / t.L;
    const double b2 = flux.x * flux.x + flux.y * flux.y;
    c.preconditioner = IsotropicPreconditioner(t, nu + nuPrime * b2 / 2.0, w);
    return c;
}

// The Jacobian leaves out how k changes with the potential, so it equals the stiffness and the
// matrix stays symmetric.
NonlinearCoefficients NonlinearIsotropicCoefficients(const EdgeTriangle& t, double k, double w) {
    NonlinearCoefficients c;
    if (t.L == 0.0) return c;
    c.stiffness = w * k * Dot(t.a, t.b) / (2.0 * t.L);
    c.jacobian = c.stiffness;
    c.preconditioner = IsotropicPreconditioner(t, k, w);
    return c;
}

// Flux density of linearly interpolated values, constant over the triangle: x is the derivative of
// the potential by y, and y is minus its derivative by x. For Y=(0,0), P=(1,0), Q=(0,1) with
// values 0, 0, 1 the result is (1,0). A triangle without area gives zero flux.
Vec2 FluxDensity(bool axisymmetric, FloatPoint y, FloatPoint p, FloatPoint q, double vy, double vp,
                 double vq) {
    const EdgeTriangle t = MakeEdgeTriangle(y, p, q);
    const double d = t.L;
    if (d == 0.0) return Vec2{};
    if (!axisymmetric) {
        const double dP = vp - vy;
        const double dQ = vq - vy;
        return Vec2{(t.a.x * dQ - t.b.x * dP) / d, (t.a.y * dQ - t.b.y * dP) / d};
    }
    // In the axisymmetric case the unknown is radius times potential, so each corner value is
    // first divided by its own radius; a corner on the axis counts as 0. The x component then
    // gains the mean potential over the mean radius, where both divisions by three cancel.
    const double f = p.y == 0.0f ? 0.0 : vp / p.y;
    const double g = q.y == 0.0f ? 0.0 : vq / q.y;
    const double h = y.y == 0.0f ? 0.0 : vy / y.y;
    const double radiusSum = static_cast<double>(y.y) + q.y + p.y;
    const double mean = radiusSum == 0.0 ? 0.0 : (h + f + g) / radiusSum;
    return Vec2{mean + (t.a.x * (g - h) - (f - h) * t.b.x) / d,
                ((g - h) * t.a.y - (f - h) * t.b.y) / d};
}

// One edge's part of the triangle's mass matrix, entered with the same sign on the diagonals and
// the coupling. For L=1 and unit factors each edge adds 1/24; a corner lies on two edges, so its
// diagonal reaches 1/12 and each coupling 1/24, which is area/6 and area/12.
double MassCoupling(const EdgeTriangle& t, double w, double timeFactor, double capacity) {
    return w * timeFactor * capacity * t.L / 24.0;
}

// Share of each end of one edge. A corner collects it from two edges, L*s/6 in all, which is a
// third of area times density.
double PlaneSourceShare(double L, double s) { return L * s / 12.0; }

// The radius is already integrated in here, so callers must not multiply by the triangle weight
// again. With all radii equal to 1 each share is 4*L*s/48 = L*s/12, the plane value.
SharePair AxisymmetricSourceShares(double L, double s, float py, float qy, float yy) {
    return SharePair{L * s * (2.0 * py + qy + yy) / 48.0, L * s * (2.0 * qy + py + yy) / 48.0};
}

double MagnetShare(FloatPoint d, double hx, double hy) { return (hx * d.x + hy * d.y) / 2.0; }

namespace {

// The three edges of triangle (n0, n1, n2) as (opposite, P, Q) index
// triples, each a rotation of the node order so that L keeps its sign.
constexpr int kEdges[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};

}  // namespace

// Builds the matrix edge by edge, with the edge's far corner in the role of Y. Each k goes to two
// diagonals and, negated, to two couplings, so every row sums to zero up to rounding. For Y=(0,0),
// P=(1,0), Q=(0,1) and unit coefficients the diagonal is 1, 1/2, 1/2, the couplings with Y are
// -1/2 and the one between P and Q is 0.
ElementMatrix LinearElementStiffness(ElementClass cls, MaterialPair c, bool polar, FloatPoint y,
                                     FloatPoint p, FloatPoint q) {
    const FloatPoint nodes[3] = {y, p, q};
    ElementMatrix m;
    for (const auto& edge : kEdges) {
        const FloatPoint ny = nodes[edge[0]], np = nodes[edge[1]], nq = nodes[edge[2]];
        EdgeTriangle t = MakeEdgeTriangle(ny, np, nq);
        // With equal coefficients the stiffness depends on the dot product of a and b alone, which
        // a rotation does not change, so the turn is skipped.
        if (polar && c.cx != c.cy) t = TurnToCentroidFrame(t, ny, np, nq);
        const double k = LinearStiffness(t, c, TriangleWeight(cls, ny, np, nq));
        m.k[edge[1]][edge[1]] += k;
        m.k[edge[2]][edge[2]] += k;
        m.k[edge[1]][edge[2]] -= k;
        m.k[edge[2]][edge[1]] -= k;
    }
    return m;
}

ElementMatrix ElementMass(ElementClass cls, double timeFactor, double capacity, FloatPoint y,
                          FloatPoint p, FloatPoint q) {
    const FloatPoint nodes[3] = {y, p, q};
    ElementMatrix m;
    for (const auto& edge : kEdges) {
        const FloatPoint ny = nodes[edge[0]], np = nodes[edge[1]], nq = nodes[edge[2]];
        const EdgeTriangle t = MakeEdgeTriangle(ny, np, nq);
        const double mass = MassCoupling(t, TriangleWeight(cls, ny, np, nq), timeFactor, capacity);
        m.k[edge[1]][edge[1]] += mass;
        m.k[edge[2]][edge[2]] += mass;
        m.k[edge[1]][edge[2]] += mass;
        m.k[edge[2]][edge[1]] += mass;
    }
    return m;
}

// The three edges together give the plane case L*s/2, the area times the density. Axisymmetric
// magnetics also takes the plane shares here, without the radius weight that ShareOf may apply.
ElementMatrix ElementSource(ElementClass cls, double s, FloatPoint y, FloatPoint p, FloatPoint q) {
    const FloatPoint nodes[3] = {y, p, q};
    ElementMatrix m;
    for (const auto& edge : kEdges) {
        const FloatPoint ny = nodes[edge[0]], np = nodes[edge[1]], nq = nodes[edge[2]];
        const double L = MakeEdgeTriangle(ny, np, nq).L;
        if (cls.axisymmetric && !cls.magnetic) {
            const SharePair shares = AxisymmetricSourceShares(L, s, np.y, nq.y, ny.y);
            m.f[edge[1]] += shares.p;
            m.f[edge[2]] += shares.q;
        } else {
            m.f[edge[1]] += PlaneSourceShare(L, s);
            m.f[edge[2]] += PlaneSourceShare(L, s);
        }
    }
    return m;
}

}  // namespace ElementTerms

// ---- assembly into the records ----

namespace SolverSpace {

namespace AssemblyState {

bool IsTransient(const Solver& solver) { return solver.setup.outputInterval != 0.0; }

// A steady solve counts as being in its first step throughout. For a transient one the step's
// start time is compared exactly with the first computation time.
bool IsFirstStep(const Solver& solver) {
    return !IsTransient(solver) ||
           solver.timeStepper.GetPreviousTime() == solver.timeStepper.GetComputationTimes().first;
}

bool IsFirstPassOfSolve(const Solver& solver) {
    return solver.firstPass != 0 && IsFirstStep(solver);
}

// The layer is written when output begins at time zero, and just in the first pass, so later
// nonlinear passes do not repeat it.
bool WritesInitialLayer(const Solver& solver) {
    return IsTransient(solver) && IsFirstPassOfSolve(solver) &&
           solver.timeStepper.GetOutputTimes().first == 0.0;
}

double CurrentTime(const Solver& solver) { return solver.timeStepper.GetCurrentTime(); }

// Zero for a steady problem, which SetUpBlock takes as having no time term.
double TimeStep(const Solver& solver) {
    if (!IsTransient(solver)) return 0.0;
    return solver.timeStepper.GetCurrentTime() - solver.timeStepper.GetPreviousTime();
}

}  // namespace AssemblyState

namespace MeshBytes {

float F32(const std::uint8_t* p) {
    const std::uint32_t bits = U32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Writes the low byte first by shifting, so the file layout does not depend on the byte order of
// the machine.
void PutF64(std::uint8_t* p, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace MeshBytes

namespace {

using ElementTerms::EdgeTriangle;
using ElementTerms::MaterialPair;

// Scratch storage reused from block to block and pass to pass, so that the
// streaming reads allocate nothing once the largest block has been seen.
struct AssemblyScratch {
    std::vector<std::uint8_t> importBytes;
    std::vector<miEdge*> items;
    ModelSpace::AreaMeshReader mesh;
};

// One scratch per thread. Its contents last until the next use on the same thread, so pointers
// into it must not be kept from one block to the next.
AssemblyScratch& Scratch() {
    thread_local AssemblyScratch scratch;
    return scratch;
}

FloatPoint At(const SolverUnknown& node) { return FloatPoint{node.x, node.y}; }

std::string FileNameOf(const Solver& solver, const CFile& file) {
    return file.GetFilePath().empty() ? solver.setup.modelPath : file.GetFilePath();
}

// Bytes of imported data per node: a nodal source (any link bit other than
// the initial value) and an initial value (imported state, unless it is heat
// of a transient magnetic problem read after the first step).
struct ImportLayout {
    bool source = false;
    bool initial = false;
    bool storeInitial = false;  // the initial value becomes previousValue
    // Gives 0, 4 or 8. When both values are present the source comes first.
    std::size_t BytesPerNode() const { return (source ? 4u : 0u) + (initial ? 4u : 0u); }
};

ImportLayout ImportLayoutOf(const Solver& solver) {
    ImportLayout layout;
    const int32_t flags = solver.linkFlags;
    layout.source = (flags & ~LinkFlags::kInitialValue) != 0;
    layout.initial =
        (flags & LinkFlags::kInitialValue) != 0 &&
        (AssemblyState::IsFirstStep(solver) || (flags & LinkFlags::kHeatFromTransient) == 0);
    // The initial value can be present in the file without being stored. In a later pass of the
    // first step `initial` is true and `storeInitial` false, and the reader still has to step over
    // its four bytes.
    layout.storeInitial = layout.initial && AssemblyState::IsFirstPassOfSolve(solver);
    return layout;
}

// Reads the imported values of `count` nodes in one piece and gives them to
// node(i) for i = 0 .. count - 1.
template <typename NodeAt>
void ReadImportedValues(Solver& solver, const ImportLayout& layout, std::size_t count,
                        NodeAt&& node) {
    // Nothing is read when the layout carries no values, so a missing import file matters just
    // when there is data to fetch; it is then reported as an early end of the model file.
    const std::size_t perNode = layout.BytesPerNode();
    if (perNode == 0 || count == 0) return;
    if (solver.importFile == nullptr) ThrowEndOfFile(solver.setup.modelPath);
    std::vector<std::uint8_t>& bytes = Scratch().importBytes;
    bytes.resize(perNode * count);
    ReadFileExact(*solver.importFile, bytes.data(), bytes.size());
    const std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < count; ++i) {
        SolverUnknown& n = node(i);
        if (layout.source) {
            n.rightSide = MeshBytes::F32(p);
            p += 4;
        }
        // The cursor moves on even when the value is dropped; otherwise the next node would read
        // this node's initial value as its own data.
        if (layout.initial) {
            if (layout.storeInitial) n.previousValue = MeshBytes::F32(p);
            p += 4;
        }
    }
}

}  // namespace

std::size_t Solver::BlockMeshBytes(const SolverBlock& block) {
    return ModelSpace::AreaMeshCounts{block.meshEdgeCount, block.interiorCount, block.boundaryCount}
        .Bytes();
}

// Reads the block's bytes, links them into records, then applies the imported values. The import
// must come last: LinkBlockMesh allocates the interior nodes or, in later passes, zeroes their
// rightSide, which would wipe out an imported source.
void Solver::ReadBlockMesh(SolverBlock& block, CFile& modelFile) {
    const std::size_t size = BlockMeshBytes(block);
    std::uint8_t* const bytes = Scratch().mesh.Buffer(size);
    if (size != 0) ReadFileExact(modelFile, bytes, size);
    LinkBlockMesh(block, bytes, FileNameOf(*this, modelFile));
    if (linkFlags != 0) {
        SolverUnknown* const nodes = block.interiorNodes.get();
        ReadImportedValues(*this, ImportLayoutOf(*this), block.interiorCount,
                           [nodes](std::size_t i) -> SolverUnknown& { return nodes[i]; });
    }
}

// Turns the decoded mesh into coupling rings. Mesh edge i is the i-th item of the pool, and its
// two tips 2i and 2i+1 are the item's halves. CopyInBoundary must have filled the pool with the
// boundary segments first, and `block` must be an element of `blocks`, as its index is found by
// pointer subtraction.
void Solver::LinkBlockMesh(SolverBlock& block, const std::uint8_t* bytes, const std::string& file) {
    const bool firstOfSolve = AssemblyState::IsFirstPassOfSolve(*this);
    const std::size_t blockIndex = static_cast<std::size_t>(&block - blocks.get());
    // Later passes keep the nodes, and with them value and previousValue, which the nonlinear
    // residual and the time term need; just the accumulated fields are cleared below.
    if (firstOfSolve || block.interiorNodes == nullptr) block.AllocateInteriorNodes();

    // The pool holds the boundary segments from CopyInBoundary, in slot
    // order; the remaining mesh edges follow them.
    std::vector<miEdge*>& items = Scratch().items;
    items.clear();
    for (miEdge& item : block.couplings) items.push_back(&item);
    const std::size_t itemCount = block.meshEdgeCount;
    if (items.size() > itemCount) {
        ThrowBadIndex(file, "area record " + std::to_string(blockIndex) + " has " +
                                std::to_string(items.size()) + " boundary nodes but only " +
                                std::to_string(itemCount) + " mesh edges");
    }

    ModelSpace::AreaMeshReader& mesh = Scratch().mesh;
    const ModelSpace::AreaMeshCounts counts{block.meshEdgeCount, block.interiorCount,
                                            block.boundaryCount};
    // Decoding comes before the missing items are allocated, and all items must exist before any
    // is linked, since a `next` may lead to an item further on in the list.
    mesh.Decode(bytes, counts.Bytes(), counts, file, static_cast<int64_t>(blockIndex));
    while (items.size() < itemCount) items.push_back(block.couplings.Allocate());

    const std::size_t interior = block.interiorCount;
    const int32_t boundary = mesh.BoundaryCount();
    SolverUnknown* const nodes = block.interiorNodes.get();
    // Node numbers count the boundary nodes first, then the interior ones. With 4 boundary nodes,
    // node 3 is boundaryCopies[3] and node 6 is the interior node 2.
    const auto unknownOf = [&](int32_t node) -> SolverUnknown* {
        return node < boundary ? static_cast<SolverUnknown*>(&block.boundaryCopies[node])
                               : &nodes[node - boundary];
    };
    // Tip 7, for example, is half 1 of item 3.
    const auto halfOf = [&](int32_t tip) {
        return &items[static_cast<std::size_t>(tip) / 2]->half[tip & 1];
    };
    // A half-link's unknown is the node at its far end.
    for (std::size_t i = 0; i < itemCount; ++i) {
        miEdge& item = *items[i];
        const auto t = static_cast<int32_t>(2 * i);
        item.half[0].side = 0;
        item.half[1].side = 1;
        item.half[0].next = halfOf(mesh.Next(t));
        item.half[1].next = halfOf(mesh.Next(t + 1));
        item.half[0].unknown = unknownOf(mesh.Far(t));
        item.half[1].unknown = unknownOf(mesh.Far(t + 1));
    }
    for (std::size_t j = 0; j < interior; ++j) {
        SolverUnknown& node = nodes[j];
        // The assembly adds to these fields, so what the former pass left must go. In the first
        // pass the nodes have just been allocated.
        if (!firstOfSolve) {
            node.diagonal = 0.0;
            node.rightSide = 0.0;
            node.work = 0.0;
        }
        const ModelSpace::AreaMeshReader::InteriorNode& record =
            mesh.Interior(static_cast<int32_t>(j));
        node.x = record.x;
        node.y = record.y;
        // The stored ring entry becomes the tail; a node without half-links gets a null tail, the
        // empty ring that Find and AppendToRing expect.
        node.couplingTail =
            record.ring == ModelSpace::AreaMeshReader::kNone ? nullptr : halfOf(record.ring);
    }
}

namespace {

// Whether a block beside the edge is active and conducting (its inner nodes
// carry a second initial-layer value in transient magnetics).
bool ConductingBeside(const SolverEdge& edge) {
    for (const SolverTip& tip : edge.tip) {
        const SolverBlock* block = tip.block;
        if (block != nullptr && (block->flags & BlockFlags::kActive) != 0 &&
            block->blockData != nullptr && block->blockData->conductivity != 0.0f) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Reads the inner nodes of the skeleton edges and prepares them for a pass. Edges are handled in
// array order, because the mesh bytes, the imported values and the initial result layer all follow
// that order with no index of their own.
void Solver::ReadEdgeMesh(CFile& modelFile) {
    const bool firstOfSolve = AssemblyState::IsFirstPassOfSolve(*this);
    const bool initialLayer = AssemblyState::WritesInitialLayer(*this) && resultsFile != nullptr;
    const bool axisymmetric = setup.IsAxisymmetric();
    const ImportLayout layout = linkFlags != 0 ? ImportLayoutOf(*this) : ImportLayout{};

    // In the first pass of a solve on threads the active edges' nodes are
    // allocated on them first: touching fresh memory the first time is most
    // of what allocating it costs. Where each array lies changes nothing.
    if (firstOfSolve) {
        // The interior nodes of the active blocks serve as the measure of the problem's size when
        // deciding whether threads pay off.
        int64_t interior = 0;
        for (int32_t i = 0; i < blockCount; ++i)
            if ((Block(i).flags & BlockFlags::kActive) != 0) interior += Block(i).interiorCount;
        if (UseThreads(interior)) {
            constexpr int64_t kEdgeChunk = 512;
            const auto count = static_cast<int64_t>(edges.size());
            const int64_t chunks = ChunkCount(count, kEdgeChunk);
            ParallelTasks(chunks, true, [&](int64_t chunk) {
                const auto end = static_cast<std::size_t>(ChunkBegin(count, chunks, chunk + 1));
                for (auto e = static_cast<std::size_t>(ChunkBegin(count, chunks, chunk)); e < end;
                     ++e)
                    if ((edges[e].flags & EdgeFlags::kActive) != 0) edges[e].AllocateInnerNodes();
            });
        }
    }

    // The inner nodes of all edges, active or not, in one read.
    std::size_t total = 0;
    // Each node takes two 4-byte floats, hence 8 bytes. Inactive edges are counted too, as their
    // nodes are in the file.
    for (const SolverEdge& edge : edges) total += edge.innerCount;
    // Not cleared (every byte is read into), and from the arena's kept
    // mappings: a vector's fresh pages were cleared on this thread while the
    // workers waited.
    const ChunkArena::Bytes bytes = ChunkArena::AllocateBytes(8 * total);
    if (total != 0) ReadFileExact(modelFile, bytes.get(), 8 * total);

    std::vector<std::uint8_t> layer;
    const std::uint8_t* p = bytes.get();
    for (SolverEdge& edge : edges) {
        const int n = edge.innerCount;
        if ((edge.flags & EdgeFlags::kActive) == 0) {
            // Steps over the nodes of an inactive edge, so that the next edge finds its own
            // coordinates. No import data is read for such an edge.
            p += 8 * static_cast<std::size_t>(n);
            continue;
        }
        if (firstOfSolve || edge.innerNodes == nullptr) {
            edge.AllocateInnerNodes();
        } else {
            // Clears what the assembly and the solver accumulate but leaves value and
            // previousValue, from which the next pass continues. This must precede the import
            // below, which may set rightSide.
            for (int i = 0; i < n; ++i) {
                SolverEdgeNode& node = edge.Inner(i);
                node.secondDiagonal = 0.0;
                node.diagonal = 0.0;
                node.product = 0.0;
                node.rightSide = 0.0;
                node.startMultiplier = 0.0;
                node.nextCouplingApprox = 0.0;
                node.nextCouplingTrue = 0.0;
            }
        }
        for (int i = 0; i < n; ++i, p += 8) {
            SolverEdgeNode& node = edge.Inner(i);
            node.x = MeshBytes::F32(p);
            node.y = MeshBytes::F32(p + 4);
            // The y coordinate is the radius in an axisymmetric problem, so a negative one stops
            // the solve. Zero, a node on the axis, is accepted.
            if (axisymmetric && node.y < 0.0f) ThrowMessageId(3017);
        }
        if (linkFlags != 0) {
            ReadImportedValues(*this, layout, static_cast<std::size_t>(n),
                               [&edge](std::size_t i) -> SolverUnknown& {
                                   return edge.Inner(static_cast<int>(i));
                               });
        }
        // Collects previousValue as a double for each node, followed by a zero where the edge
        // carries a second value. Three nodes take 24 bytes, or 48 with the second value.
        if (initialLayer && n > 0) {
            const bool second = setup.kind == 7 && ConductingBeside(edge);
            const std::size_t start = layer.size();
            layer.resize(start + static_cast<std::size_t>(n) * (second ? 16 : 8));
            std::uint8_t* out = layer.data() + start;
            for (int i = 0; i < n; ++i) {
                MeshBytes::PutF64(out, edge.Inner(i).previousValue);
                out += 8;
                if (second) {
                    MeshBytes::PutF64(out, 0.0);
                    out += 8;
                }
            }
        }
        const bool prescribed = (edge.flags & EdgeFlags::kPrescribed) != 0;
        // The flag is written in both cases, so one left from an earlier pass does not survive.
        // The prescribed values follow once coordinates and imported data are in place.
        for (int i = 0; i < n; ++i) edge.Inner(i).fixed = prescribed ? 1 : 0;
        if (prescribed) UpdateEdgeValues(edge);
        if (firstOfSolve) AccumulateEdgeSections(*this, edge);
    }
    // The sections are finished once, after every active edge has added its part.
    if (firstOfSolve) FinishConductorSections(*this);
    // One write after the loop puts the whole layer into the file in edge order.
    if (!layer.empty()) resultsFile->Write(layer.data(), static_cast<unsigned>(layer.size()));
}

namespace {

// What one block's assembly needs, worked out once per block.
struct BlockTerms {
    ElementTerms::ElementClass cls;
    // Already in the order of CoefficientPair: outside magnetics cx holds materialY and cy holds
    // materialX.
    MaterialPair material;
    bool nonlinear = false;                        // residual form (the nonlinear family)
    const MaterialCurve* materialCurve = nullptr;  // nonlinear family, material by a curve
    const MaterialCurve* capacityCurve = nullptr;  // nonlinear family, capacity by a curve
    bool polarStiffness = false;                   // turn the vectors (polar axes, unequal values)
    bool polar = false;                            // polar axes
    // Conductivity (magnetics) or capacity divided by the time step; 0 switches the whole time
    // term off.
    double timeFactor = 0.0;
    // Second factor of the mass term, replaced per triangle by the curve's value when
    // capacityCurve is set.
    double capacity = 0.0;
    bool source = false;
    bool valueDependentSource = false;
    // The density is then evaluated at the midpoint of each edge, and `density` goes unused.
    bool perEdgeSource = false;
    double density = 0.0;
    const DataAreaSourceRO* sourceItem = nullptr;
    double time = 0.0;
    bool magneticSourceByRadius = false;
    bool magnet = false;
    bool interiorMagnet = false;
    double hx = 0.0, hy = 0.0;
    bool areaWeights = false;
    ConductorRecord* section = nullptr;  // conductor whose section grows with the area weights
};

// Requires block.blockData to be non-null, which AssembleBlock checks before the call.
BlockTerms SetUpBlock(const Solver& solver, const SolverBlock& block) {
    const BlockData& data = *block.blockData;
    const SolverSetup& setup = solver.setup;
    BlockTerms terms;
    terms.cls = ElementTerms::ElementClass{setup.IsMagnetic(), setup.IsAxisymmetric()};
    terms.material =
        ElementTerms::CoefficientPair(terms.cls.magnetic, data.materialX, data.materialY);
    terms.nonlinear = setup.nonlinear;
    if (terms.nonlinear) {
        // The flag alone is not enough: a curve without points leaves the constant value in use.
        if ((data.flags & BlockDataFlags::kMaterialCurve) != 0 && data.materialCurve.Count() > 0) {
            terms.materialCurve = &data.materialCurve;
        }
        if ((data.flags & BlockDataFlags::kCapacityCurve) != 0 && data.capacityCurve.Count() > 0) {
            terms.capacityCurve = &data.capacityCurve;
        }
    }
    terms.polar = (block.flags & BlockFlags::kPolarAxes) != 0;
    terms.polarStiffness = terms.polar && data.materialX != data.materialY;
    terms.time = AssemblyState::CurrentTime(solver);

    // A step that does not move the time has no time term (rather than an
    // infinite one).
    const double dt = AssemblyState::TimeStep(solver);
    if (dt > 0.0) {
        // For example, a conductivity of 10 with a step of 0.5 gives a time factor of 20.
        const double coefficient = terms.cls.magnetic ? data.conductivity : data.capacity;
        terms.timeFactor = coefficient / dt;
        terms.capacity = data.capacityFactor;
    }

    const double sigma = data.conductivity;
    if ((block.flags & BlockFlags::kSource) != 0) {
        terms.source = true;
        double s0 = data.sourceItem.CurrentValue();
        const ConductorRecord* conductor = block.conductor;
        const double section = conductor != nullptr ? conductor->section : 0.0;
        // The order of these cases matters. A circuit takes precedence in conducting blocks, which
        // then enter no density of their own here; next come totals to be spread over a conductor,
        // then conducting blocks, and what remains is a plain density.
        if (solver.circuit != nullptr && sigma != 0.0) {
            s0 = 0.0;
        } else if ((block.flags & BlockFlags::kTotalCurrent) != 0) {
            if ((block.flags & BlockFlags::kPrescribedCurrent) != 0) {
                s0 = 0.0;
            } else {
                // A conductor without area carries no density.
                s0 = section != 0.0 ? s0 / section : 0.0;
            }
        } else if (sigma != 0.0) {
            // The conductor takes the part of the value that corresponds to its share of the
            // summed sections. With s0=10, section=2 and inverse sum 0.25 the product is 0.5 and
            // s0 becomes 20; a zero product gives 0.
            if ((data.flags & BlockDataFlags::kSeriesConductor) != 0) {
                const double product = section * data.inverseSectionSum;
                s0 = product != 0.0 ? s0 / product : 0.0;
            }
            // The path around the axis is 2*pi*r long. Here the value is divided by 2*pi; the 1/r
            // follows per triangle through magneticSourceByRadius, which is set because sigma is
            // not zero.
            if (setup.IsAxisymmetric()) {
                s0 = s0 * sigma * 0.5 / kPi;
            } else {
                s0 = s0 * sigma / setup.DepthFactor();
            }
        } else {
            // A density: evaluated per edge when it may vary in space.
            terms.perEdgeSource = data.sourceItem.GetFormula() != nullptr;
            terms.sourceItem = &data.sourceItem;
        }
        terms.density = s0;
        terms.magneticSourceByRadius =
            terms.cls.magnetic && terms.cls.axisymmetric &&
            ((block.flags & BlockFlags::kSourceByRadius) != 0 || sigma != 0.0);
        terms.valueDependentSource = terms.nonlinear && !terms.cls.magnetic &&
                                     (data.flags & BlockDataFlags::kValueDependentSource) != 0;
        if (terms.valueDependentSource) terms.sourceItem = &data.sourceItem;
    }
    if (terms.cls.magnetic && (block.flags & BlockFlags::kMagnet) != 0) {
        terms.magnet = true;
        // Uniform magnetization cancels on interior edges; turned (polar)
        // magnetization does not.
        terms.interiorMagnet = terms.polar;
        terms.hx = data.coerciveForce[0];
        terms.hy = data.coerciveForce[1];
    }
    // areaWeight and the conductor section are running sums, so they are gathered in the first
    // pass alone; another pass would count the same triangles twice.
    if (AssemblyState::IsFirstPassOfSolve(solver) &&
        (block.flags & (BlockFlags::kPrescribedCurrent | BlockFlags::kSeriesConductor)) != 0) {
        terms.areaWeights = true;
        if ((block.flags & BlockFlags::kPrescribedCurrent) != 0) terms.section = block.conductor;
    }
    return terms;
}

// The contributions of one triangle (Y, P, Q) through its edge P-Q; the
// caller enters them.
struct TriangleShare {
    double stiffness = 0.0;       // K: operator of the residual
    double jacobian = 0.0;        // K': entered into the matrix
    double preconditioner = 0.0;  // A (boundary segments only)
    double mass = 0.0;            // m
    double sourceP = 0.0, sourceQ = 0.0;
    double sourceSlope = 0.0;  // j of a value-dependent source
    double magnet = 0.0;
    double L = 0.0;
};

// Works out the terms of the triangle (Y, P, Q) for its edge P-Q without changing any record. The
// ...P and ...Q results refer to the order of the arguments, so a caller that passes the ends
// reversed has to swap them back.
TriangleShare ShareOf(const BlockTerms& terms, const SolverUnknown& y, const SolverUnknown& p,
                      const SolverUnknown& q, bool segment, double density) {
    TriangleShare share;
    const FloatPoint fy = At(y), fp = At(p), fq = At(q);
    const EdgeTriangle t = ElementTerms::MakeEdgeTriangle(fy, fp, fq);
    share.L = t.L;
    const double w = ElementTerms::TriangleWeight(terms.cls, fy, fp, fq);
    const double mean = terms.nonlinear ? (p.value + q.value + y.value) / 3.0 : 0.0;

    if (terms.materialCurve != nullptr) {
        ElementTerms::NonlinearCoefficients c;
        double value = 0.0, slope = 0.0;
        // The magnetic curve is looked up by the square of the flux density, other curves by the
        // mean of the three corner values.
        if (terms.cls.magnetic) {
            const ElementTerms::Vec2 b = ElementTerms::FluxDensity(terms.cls.axisymmetric, fy, fp,
                                                                   fq, y.value, p.value, q.value);
            terms.materialCurve->ValueAndSlopeOfSquare(b.x * b.x + b.y * b.y, value, slope);
            c = ElementTerms::NonlinearMagneticCoefficients(t, b, value, slope, w);
        } else {
            terms.materialCurve->ValueAndSlope(mean, value, slope);
            c = ElementTerms::NonlinearIsotropicCoefficients(t, value, w);
        }
        share.stiffness = c.stiffness;
        share.jacobian = c.jacobian;
        if (segment) share.preconditioner = c.preconditioner;
    } else {
        const EdgeTriangle turned =
            terms.polarStiffness ? ElementTerms::TurnToCentroidFrame(t, fy, fp, fq) : t;
        // Without a curve the material does not depend on the solution, so the Jacobian is the
        // stiffness itself.
        share.stiffness = ElementTerms::LinearStiffness(turned, terms.material, w);
        share.jacobian = share.stiffness;
        if (segment)
            share.preconditioner = ElementTerms::LinearPreconditioner(turned, terms.material, w);
    }

    if (terms.timeFactor != 0.0) {
        double capacity = terms.capacity;
        if (terms.capacityCurve != nullptr) {
            double slope = 0.0;
            terms.capacityCurve->ValueAndNonPositiveSlope(mean, capacity, slope);
        }
        share.mass = ElementTerms::MassCoupling(t, w, terms.timeFactor, capacity);
    }

    if (terms.source) {
        if (terms.cls.magnetic) {
            // The plane share is used in axisymmetric magnetics too; the factor w, here one over
            // the mean radius of the edge, is applied just to sources that fall off with the
            // radius.
            double s = ElementTerms::PlaneSourceShare(t.L, density);
            if (terms.magneticSourceByRadius) s *= w;
            share.sourceP = share.sourceQ = s;
        } else if (terms.valueDependentSource) {
            double value = 0.0, slope = 0.0;
            terms.sourceItem->CurveValueAndSlope(value, slope, mean, terms.cls.magnetic);
            // The slope is spread like a mass term, L/24 per edge, while the value uses L/12. For
            // L=w=1 and slope 1 a corner's row holds 2/24 on the diagonal and 1/24 for each of two
            // neighbours, 1/6 in all, which matches the growth of its source, 2/12, when all three
            // values rise by one.
            share.sourceP = share.sourceQ = w * t.L * value / 12.0;
            share.sourceSlope = w * t.L * slope / 24.0;
        } else if (terms.cls.axisymmetric) {
            const auto shares =
                ElementTerms::AxisymmetricSourceShares(t.L, density, fp.y, fq.y, fy.y);
            share.sourceP = shares.p;
            share.sourceQ = shares.q;
        } else {
            share.sourceP = share.sourceQ = ElementTerms::PlaneSourceShare(t.L, density);
        }
    }

    // Here d runs from Q to P. The triangle on the other side of an edge sees it reversed, so
    // equal magnetization cancels in the sum. In polar axes each triangle turns d by its own
    // centroid and a remainder stays.
    if (terms.magnet && (segment || terms.interiorMagnet)) {
        FloatPoint d{static_cast<float>(static_cast<double>(fp.x) - fq.x),
                     static_cast<float>(static_cast<double>(fp.y) - fq.y)};
        if (terms.polar) d = ElementTerms::TurnByCentroid(d, fy, fp, fq);
        share.magnet = ElementTerms::MagnetShare(d, terms.hx, terms.hy);
    }
    return share;
}

// Gives both ends a share of the triangles beside the edge, sumL being the sum of their L. In the
// plane case a triangle with L=1 adds 1/12 at two ends of three edges, so the section grows by
// 1/2, its area.
void AddAreaWeights(const BlockTerms& terms, SolverUnknown& p, SolverUnknown& q, double sumL) {
    const double g = sumL / 12.0;
    double gp = g, gq = g;
    if (terms.cls.axisymmetric) {
        // A node on the axis has no finite 1/r share; it takes none.
        gp = p.y != 0.0f ? g / p.y : 0.0;
        gq = q.y != 0.0f ? g / q.y : 0.0;
    }
    p.areaWeight = static_cast<float>(p.areaWeight + gp);
    q.areaWeight = static_cast<float>(q.areaWeight + gq);
    if (terms.section != nullptr) terms.section->section += gp + gq;
}

}  // namespace

// Tells whether AssembleBlock may run for this block on a worker. A conductor's section is a
// record outside the block that assembly adds to, so such blocks are excluded, as are sources that
// evaluate a formula or depend on the solution. Blocks that AssembleBlock leaves at once qualify.
bool Solver::AssemblesOnAnyThread(const SolverBlock& block) const {
    if (block.blockData == nullptr || (block.flags & BlockFlags::kActive) == 0) return true;
    if (block.conductor != nullptr) return false;
    const BlockData& data = *block.blockData;
    if ((block.flags & BlockFlags::kSource) != 0) {
        if (data.sourceItem.GetFormula() != nullptr) return false;
        if (setup.nonlinear && (data.flags & BlockDataFlags::kValueDependentSource) != 0)
            return false;
    }
    return true;
}

// Walks the block's edges once and adds the triangles on both sides of each to the matrix and the
// right side. Boundary nodes are the block's own copies, whose sums reach the skeleton through
// AddOutBoundary. LinkBlockMesh must have run, since the third corners are found through the
// rings.
void Solver::AssembleBlock(SolverBlock& block) {
    if (block.blockData == nullptr || (block.flags & BlockFlags::kActive) == 0) return;
    const BlockTerms terms = SetUpBlock(*this, block);
    const std::size_t segments = block.boundaryCount;
    std::size_t index = 0;
    for (miEdge& item : block.couplings) {
        // Relies on slot order: the first boundaryCount items are the boundary segments, the
        // others interior edges.
        const bool segment = index++ < segments;
        SolverUnknown* const p = item.half[1].unknown;
        SolverUnknown* const q = item.half[0].unknown;
        if (p == nullptr || q == nullptr) continue;
        // half[1] lies in Q's ring and its successor there leads to the third corner of one
        // triangle; half[0] does the same in P's ring for the other. A boundary segment has one
        // triangle inside the block, so its second corner is not looked up.
        SolverUnknown* const y1 =
            item.half[1].next != nullptr ? item.half[1].next->unknown : nullptr;
        SolverUnknown* const y2 =
            (!segment && item.half[0].next != nullptr) ? item.half[0].next->unknown : nullptr;

        double density = terms.density;
        if (terms.perEdgeSource) {
            density =
                terms.sourceItem->ValueAt(terms.time, (static_cast<double>(p->x) + q->x) / 2.0,
                                          (static_cast<double>(p->y) + q->y) / 2.0, kNotGiven);
        }
        // Both start with all terms zero, so a side without a triangle adds nothing to the sums
        // below.
        TriangleShare first, second;
        if (y1 != nullptr) first = ShareOf(terms, *y1, *p, *q, segment, density);
        if (y2 != nullptr) {
            // The second triangle is (Y2, Q, P): its P-side share goes to Q.
            second = ShareOf(terms, *y2, *q, *p, false, density);
            std::swap(second.sourceP, second.sourceQ);
        }

        const double jacobian = first.jacobian + second.jacobian;
        const double mass = first.mass + second.mass;
        const double slope = first.sourceSlope + second.sourceSlope;
        // Matrix: stiffness (Jacobian) and mass, less the slope of a
        // value-dependent source.
        const double diagonal = jacobian + mass - slope;
        // Stiffness enters the coupling negated, mass and source slope with the same sign as on
        // the diagonal. A Jacobian of 0.5 with mass 0.25 and no slope gives 0.75 on the diagonals
        // and -0.25 here.
        const double coupling = -jacobian + mass - slope;
        p->diagonal += diagonal;
        q->diagonal += diagonal;
        if (segment) {
            // The casts hold because both ends of a segment are boundary copies, which are edge
            // nodes. The coupling is kept in P as the link to the next node of the chain, once in
            // the true form and once in the preconditioner's; item.value is left alone.
            auto& ps = static_cast<SolverEdgeNode&>(*p);
            auto& qs = static_cast<SolverEdgeNode&>(*q);
            // Half the mass goes to each diagonal and half to the coupling, so the two sum to the
            // full mass, less twice the slope, while the preconditioner terms cancel.
            const double approx = first.preconditioner + mass / 2.0 - slope;
            ps.secondDiagonal += approx;
            qs.secondDiagonal += approx;
            ps.nextCouplingApprox += -first.preconditioner + mass / 2.0 - slope;
            ps.nextCouplingTrue += coupling;
        } else {
            item.value += coupling;
        }

        if (terms.nonlinear) {
            // Right side = minus the residual: the stiffness acting on the
            // current values, and the time term on the change of the step.
            const double flow = (first.stiffness + second.stiffness) * (p->value - q->value);
            // With a stiffness of 0.5 and values 3 at P and 1 at Q the flow is 1: P's right side
            // loses 1 and Q's gains 1, so the two changes cancel.
            p->rightSide -= flow;
            q->rightSide += flow;
            if (mass != 0.0) {
                // Both ends receive the same amount, as mass enters diagonal and coupling alike.
                // It vanishes while the values still equal those of the previous step.
                const double change =
                    mass * (p->previousValue - p->value + q->previousValue - q->value);
                p->rightSide += change;
                q->rightSide += change;
            }
        } else if (mass != 0.0) {
            // In the linear form the unknown is the potential itself, so the whole previous value
            // goes to the right side instead of the change.
            const double previous = mass * (p->previousValue + q->previousValue);
            p->rightSide += previous;
            q->rightSide += previous;
        }
        // The source shares were brought into P, Q order above. The magnet term needs no swap,
        // because a triangle gives both ends of the edge the same amount.
        p->rightSide += first.sourceP + second.sourceP + first.magnet + second.magnet;
        q->rightSide += first.sourceQ + second.sourceQ + first.magnet + second.magnet;
        if (terms.areaWeights) AddAreaWeights(terms, *p, *q, first.L + second.L);
    }
}

}  // namespace SolverSpace
