/*
 * Collects the triangles, loads, springs and prescribed displacements of a plane or axisymmetric
 * elastic body and solves for the displacement of its nodes. The adding methods accumulate into
 * per-node arrays in x and y, and Solve does the rest: it refuses a body that can still move
 * rigidly, builds the stiffness matrix in 2 x 2 node blocks, turns polar nodes into their own
 * frame, numbers the free unknowns and hands them to a direct factorisation or to preconditioned
 * conjugate gradients. The result is turned back to x and y at the end. All adding has to come
 * before Solve, which uses up the triangles.
 */
#include "solver/stress/stress_system.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

#include "platform/resources.h"
#include "solver/solver.h"
#include "solver/stress/aggregation_preconditioner.h"
#include "solver/stress/parallel_chunks.h"
#include "solver/stress/sparse_ldlt.h"
#include "solver/stress/sparse_pcg.h"

namespace SolverSpaceStress {

namespace {

using SolverSpace::SolverTextError;

// Message ids of the solve's failures.
constexpr int kMsgNotFiniteNumber = 3085;  // a number of the solution is not finite
constexpr int kMsgIterationLimit = 3086;   // the iteration cap was reached
constexpr int kMsgNoProgress = 3087;       // refinement or iteration stopped gaining
constexpr unsigned kMsgFlatTriangle = 3251;
constexpr unsigned kMsgFreeAxialMotion = 3252;
constexpr unsigned kMsgFreeRotation = 3253;
constexpr unsigned kMsgFreeTranslation = 3254;
constexpr unsigned kMsgStiffnessNotFinite = 3255;
constexpr unsigned kMsgNotStiff = 3256;

// An eigenvalue of the support matrix below this share of the largest (or of
// 1) leaves a rigid-body motion free. Rows are unit directions with lever
// arms scaled to the body's size, so the matrix is well scaled.
constexpr double kFreeMotionShare = 1e-9;

// Six significant digits for the message texts: 0.0123456789 is shown as 0.0123457.
std::string Number(double v) { return FormatText("%.6g", {v}); }

// Rounding noise of a position or component of size `scale` shown as 0.
double Snap(double v, double scale) { return std::fabs(v) <= 1e-9 * scale ? 0.0 : v; }

[[noreturn]] void ThrowText(const std::string& text) { throw SolverTextError(text); }

// Seconds since the clock was last read, for the phase figures.
class PhaseClock {
  public:
    // Each call restarts the count, so successive laps join without gaps and the first one counts
    // from construction. The steady clock is not moved by changes of the system time.
    double Lap() {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - m_last).count();
        m_last = now;
        return seconds;
    }

  private:
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

// Eigenvalues and eigenvectors (columns of v) of a symmetric 3 x 3 matrix by
// cyclic Jacobi rotations.
void SymmetricEigen3(double a[3][3], double lambda[3], double v[3][3]) {
    // v starts as the identity and collects the rotations, while a is overwritten until its
    // diagonal holds the eigenvalues. They come out in no particular order, so callers search for
    // the smallest themselves.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
    // The cap on sweeps also ends the loop when an entry is not a number, since the test for zero
    // below would then never hold.
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off == 0.0) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                // Skipping a zero entry avoids the division by it below and leaves axes that are
                // not coupled exactly as they were.
                if (a[p][q] == 0.0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                // The smaller of the two possible tangents, so a rotation never exceeds 45
                // degrees. For the entries 2, 1, 1, 2 theta is 0 and t is 1, and the diagonal
                // becomes 1 and 3.
                const double t =
                    (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
    for (int i = 0; i < 3; ++i) lambda[i] = a[i][i];
}

// The nodes in the order of a Z-shaped space-filling curve through their
// positions (ties by number). Neighbours in the mesh lie close together in
// this order, whatever the order the mesh numbered them in (the nodes of
// block boundaries come before all block interiors): the products of the
// iteration find their values in nearby memory, and the chunks of rows that
// threads sweep at the same time are compact regions of the mesh with few
// couplings between them.
std::vector<int32_t> SpaceFillingOrder(const std::vector<double>& x, const std::vector<double>& y) {
    const std::size_t n = x.size();
    std::vector<int32_t> order(n);
    if (n == 0) return order;
    const auto [xl, xh] = std::minmax_element(x.begin(), x.end());
    const auto [yl, yh] = std::minmax_element(y.begin(), y.end());
    const double x0 = *xl, y0 = *yl;
    // One size for both axes keeps the cells square. The floor prevents a division by zero when
    // all nodes share one position.
    const double size = std::max({*xh - x0, *yh - y0, 1e-300});
    // Spreads the 16 bits of v to the even bits of the result.
    const auto spread = [](uint64_t v) {
        // Each step doubles the gaps between groups of bits: binary 11 ends up as 101, that is 3
        // becomes 5.
        v = (v | (v << 8)) & 0x00FF00FFu;
        v = (v | (v << 4)) & 0x0F0F0F0Fu;
        v = (v | (v << 2)) & 0x33333333u;
        v = (v | (v << 1)) & 0x55555555u;
        return v;
    };
    const auto cell = [size](double v, double origin) {
        const double scaled = (v - origin) / size * 65535.0;
        // The clamp keeps the cell number within 16 bits, as the spreading needs.
        return static_cast<uint64_t>(std::clamp(scaled, 0.0, 65535.0));
    };
    std::vector<uint64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        // x takes the even bits and y the odd ones: cell (3, 1) gives 5 | 2 = 7.
        const uint64_t code = spread(cell(x[i], x0)) | (spread(cell(y[i], y0)) << 1);
        // The curve code sits in the high half and the node number in the low half, so a plain
        // sort of the keys orders by code, breaks ties by number and carries the node along.
        keys[i] = (code << 32) | static_cast<uint64_t>(i);
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int32_t>(keys[i] & 0xFFFFFFFFu);
    return order;
}

// Finds the root of i's tree; a root is its own parent. On the way each visited entry is pointed
// at its grandparent, which shortens later searches: with the chain 3, 2, 1, 0 a search from 3
// leaves 3 pointing at 1 and answers 0.
int32_t Find(std::vector<int32_t>& parent, int32_t i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
        auto& p = parent[static_cast<std::size_t>(i)];
        p = parent[static_cast<std::size_t>(p)];
        i = p;
    }
    return i;
}

// Free rows per chunk of the iterative solve's matrix.
constexpr int64_t kFreeRowChunk = 16384;

// Calls visit(row, column, value) for every entry of the free part of the
// block rows `k` (unknown numbers `dof`, -1 for prescribed components).
template <class Rows, class Visit>
void ForEachFree(const Rows& k, const LargeVector<int32_t>& dof, Visit&& visit) {
    // Entries come in the order of the block rows, not of the unknown numbers, and both triangles
    // of the matrix are visited. A caller that wants one triangle has to filter.
    const std::size_t un = k.start.size() - 1;
    for (std::size_t i = 0; i < un; ++i) {
        for (int64_t p = k.start[i]; p < k.start[i + 1]; ++p) {
            const auto j = static_cast<std::size_t>(k.column[static_cast<std::size_t>(p)]);
            const std::array<double, 4>& blk = k.block[static_cast<std::size_t>(p)];
            for (std::size_t ci = 0; ci < 2; ++ci) {
                const int32_t r = dof[2 * i + ci];
                if (r < 0) continue;
                for (std::size_t cj = 0; cj < 2; ++cj) {
                    const int32_t q = dof[2 * j + cj];
                    if (q >= 0) visit(r, q, blk[2 * ci + cj]);
                }
            }
        }
    }
}

}  // namespace

// The block-sparse matrix of the node couplings: full rows of 2 x 2 blocks
// (row-major xx, xy, yx, yy), columns sorted.
struct StressSystem::BlockRows {
    // Row i occupies the entries from start[i] up to but not including start[i + 1] in both column
    // and block, so start has one element more than there are nodes.
    LargeVector<int64_t> start;
    LargeVector<int32_t> column;
    LargeVector<std::array<double, 4>> block;

    // Binary search in row i, which depends on the sorted columns. The pair must already be in the
    // graph, as nodes of one triangle and a node with itself are; nothing is inserted here, and
    // the assertion is the only check.
    std::array<double, 4>& At(int32_t i, int32_t j) {
        const auto first = column.begin() + start[static_cast<std::size_t>(i)];
        const auto last = column.begin() + start[static_cast<std::size_t>(i) + 1];
        const auto it = std::lower_bound(first, last, j);
        assert(it != last && *it == j);
        return block[static_cast<std::size_t>(it - column.begin())];
    }
};

StressSystem::StressSystem(Formulation formulation, std::vector<double> x, std::vector<double> y)
    : m_formulation(formulation), m_x(std::move(x)), m_y(std::move(y)) {
    assert(m_x.size() == m_y.size());
    // Per-node data is interleaved: component c of node i is at 2 * i + c, and the 2 x 2 spring
    // stiffness of node i starts at 4 * i.
    const std::size_t n = m_x.size();
    m_load.assign(2 * n, 0.0);
    m_springs.assign(4 * n, 0.0);
    m_polar.assign(n, 0);
    m_fixed.assign(2 * n, 0);
    m_prescribed.assign(2 * n, 0.0);
    m_u.assign(2 * n, 0.0);
}

void StressSystem::AddTriangle(const std::array<int32_t, 3>& nodes, const MaterialLaw& law,
                               double bodyX, double bodyY, double temperature) {
    Triangle t;
    double longest = 0.0;
    for (int i = 0; i < 3; ++i) {
        assert(nodes[i] >= 0 && nodes[i] < NodeCount());
        t.x[i] = X(nodes[i]);
        t.y[i] = Y(nodes[i]);
    }
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        longest = std::max(longest, std::hypot(t.x[j] - t.x[i], t.y[j] - t.y[i]));
    }
    // The limit scales with the triangle's size, so units do not matter: legs of 1 and 1e-13 give
    // a double area of 1e-13 against a limit of about 1e-12 and are refused. The absolute value
    // admits both orientations, and the negated comparison also refuses coordinates that are not
    // numbers. In axisymmetric problems y is the radius, so the centroid must lie above the axis.
    if (!(std::fabs(t.DoubleArea()) > 1e-12 * longest * longest) ||
        (m_formulation == Formulation::kAxisymmetric && !(t.CentroidY() > 0.0))) {
        ThrowText(FormatResString(kMsgFlatTriangle, {Number(t.x[0]), Number(t.y[0])}));
    }
    // Only the law added last is compared, byte by byte. Triangles arriving with the same law in a
    // row share one entry, while a law that returns after another one is stored again.
    if (m_laws.empty() || std::memcmp(&m_laws.back(), &law, sizeof law) != 0) m_laws.push_back(law);
    m_elements.push_back(Element{nodes, static_cast<int32_t>(m_laws.size()) - 1});
    ElementVector f{};
    if (bodyX != 0.0 || bodyY != 0.0) f = TriangleBodyForce(t, bodyX, bodyY, m_formulation);
    if (temperature != 0.0) {
        const ElementVector thermal = TriangleThermalLoad(t, law, temperature, m_formulation);
        for (int i = 0; i < 6; ++i) f[i] += thermal[i];
    }
    // Body force and thermal load go in as x and y forces even at polar nodes; Solve turns the
    // summed load later.
    for (int i = 0; i < 3; ++i) AddForce(nodes[i], f[2 * i], f[2 * i + 1]);
}

// Forces add up over calls and are always along x and y, whatever the node's frame.
void StressSystem::AddForce(int32_t node, double fx, double fy) {
    m_load[2 * static_cast<std::size_t>(node)] += fx;
    m_load[2 * static_cast<std::size_t>(node) + 1] += fy;
}

// The four values are the x and y force at i, followed by those at j.
void StressSystem::AddSegmentForces(int32_t i, int32_t j, const std::array<double, 4>& forces) {
    AddForce(i, forces[0], forces[1]);
    AddForce(j, forces[2], forces[3]);
}

// Unit vector from the origin to the node, the first axis of a polar frame: (3, 4) gives (0.6,
// 0.8). At the origin no direction is defined, so the x axis is used instead of dividing by zero.
void StressSystem::Direction(int32_t node, double& c, double& s) const {
    const double x = X(node), y = Y(node), r = std::hypot(x, y);
    if (r == 0.0) {
        c = 1.0;
        s = 0.0;
    } else {
        c = x / r;
        s = y / r;
    }
}

// Adds springs of stiffness k1 and k2 along two perpendicular directions, pulling the node towards
// the displacements d1 and d2. The polar argument concerns this spring alone and does not depend
// on SetPolarFrame, because the stiffness is stored in x and y.
void StressSystem::AddSpring(int32_t node, bool polar, double k1, double d1, double k2, double d2) {
    double c = 1.0, s = 0.0;
    if (polar) Direction(node, c, s);
    // K += R^T diag(k1, k2) R and f += R^T (k1 d1, k2 d2), R the rows of
    // the spring's two directions.
    const double e1[2] = {c, s}, e2[2] = {-s, c};
    // For a polar spring at (0, 2) with k1 = 5 and k2 = 0 the first direction is (0, 1), and only
    // the yy entry grows, by 5.
    double* k = &m_springs[4 * static_cast<std::size_t>(node)];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) k[2 * a + b] += k1 * e1[a] * e1[b] + k2 * e2[a] * e2[b];
    AddForce(node, k1 * d1 * e1[0] + k2 * d2 * e2[0], k1 * d1 * e1[1] + k2 * d2 * e2[1]);
}

// From here on components 0 and 1 of the node mean radial and tangential. The flag is read only in
// FreeMotion and Solve, so it also governs values prescribed before this call.
void StressSystem::SetPolarFrame(int32_t node) { m_polar[static_cast<std::size_t>(node)] = 1; }

// Component is 0 or 1 in the node's own frame. A second call for the same component replaces the
// value, unlike forces and springs, which add up.
void StressSystem::Prescribe(int32_t node, int component, double value) {
    const std::size_t at = 2 * static_cast<std::size_t>(node) + static_cast<std::size_t>(component);
    m_fixed[at] = 1;
    m_prescribed[at] = value;
}

// Returns the refusal text for the first body that can move without strain, or an empty string
// when all are held. Nodes joined by triangles form a body. Every support direction adds the outer
// product of its row (x, y, scaled lever arm) to the body's 3 x 3 matrix, and an eigenvalue near
// zero then marks a rigid motion that no support resists, with its eigenvector as the motion.
std::string StressSystem::FreeMotion() const {
    const int32_t n = NodeCount();
    std::vector<int32_t> parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<unsigned char> meshed(static_cast<std::size_t>(n), 0);
    // The bodies come from the triangles, so this must run before Solve clears them.
    for (const Element& e : m_elements) {
        for (const int32_t node : e.nodes) meshed[static_cast<std::size_t>(node)] = 1;
        const int32_t a = Find(parent, e.nodes[0]);
        for (int i = 1; i < 3; ++i) {
            const int32_t b = Find(parent, e.nodes[i]);
            if (a != b) parent[static_cast<std::size_t>(b)] = a;
        }
    }
    // Per body: its extent and the normal matrix of its holding directions.
    struct Body {
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        double sx = 0, sy = 0;
        int64_t count = 0;
        double m[3][3] = {};
    };
    std::vector<int32_t> bodyOf(static_cast<std::size_t>(n), -1);
    std::vector<Body> bodies;
    for (int32_t i = 0; i < n; ++i) {
        // Nodes that belong to no triangle form no body and keep the number -1.
        if (!meshed[static_cast<std::size_t>(i)]) continue;
        const int32_t root = Find(parent, i);
        // The body number is kept at the root of the tree, so the first node met creates the body
        // and later ones find it there.
        auto& b = bodyOf[static_cast<std::size_t>(root)];
        if (b < 0) {
            b = static_cast<int32_t>(bodies.size());
            // The extent starts at this node and not at zero, which would stretch it to the
            // origin.
            bodies.push_back(Body{X(i), X(i), Y(i), Y(i)});
        }
        bodyOf[static_cast<std::size_t>(i)] = b;
        Body& body = bodies[static_cast<std::size_t>(b)];
        body.x0 = std::min(body.x0, X(i));
        body.x1 = std::max(body.x1, X(i));
        body.y0 = std::min(body.y0, Y(i));
        body.y1 = std::max(body.y1, Y(i));
        body.sx += X(i);
        body.sy += Y(i);
        ++body.count;
    }
    const auto centre = [](const Body& b, double& xc, double& yc, double& size) {
        xc = b.sx / static_cast<double>(b.count);
        yc = b.sy / static_cast<double>(b.count);
        size = std::max({b.x1 - b.x0, b.y1 - b.y0, 1e-300});
    };
    const auto hold = [&](int32_t node, double dx, double dy) {
        const int32_t b = bodyOf[static_cast<std::size_t>(node)];
        // A support on a node outside the mesh holds nothing.
        if (b < 0) return;
        Body& body = bodies[static_cast<std::size_t>(b)];
        double xc, yc, size;
        centre(body, xc, yc, size);
        // The last entry is the movement along the direction under a unit rotation about the
        // centre, divided by the body's size. For a size of 2, a node 1 to the right of the centre
        // held in y gives (0, 1, 0.5).
        const double row[3] = {dx, dy, (-(Y(node) - yc) * dx + (X(node) - xc) * dy) / size};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) body.m[r][c] += row[r] * row[c];
    };
    for (int32_t i = 0; i < n; ++i) {
        double c = 1.0, s = 0.0;
        if (IsPolar(i)) Direction(i, c, s);
        // A prescribed component holds along its axis of the node's frame; the prescribed value
        // plays no part.
        if (IsPrescribed(i, 0)) hold(i, c, s);
        if (IsPrescribed(i, 1)) hold(i, -s, c);
        // A spring holds along each direction of its stiffness.
        const double* k = &m_springs[4 * static_cast<std::size_t>(i)];
        // The stiffness is symmetric, so k[2] equals k[1] and needs no test of its own.
        if (k[0] != 0.0 || k[1] != 0.0 || k[3] != 0.0) {
            double a[3][3] = {{k[0], k[1], 0}, {k[2], k[3], 0}, {0, 0, 0}}, lambda[3], v[3][3];
            SymmetricEigen3(a, lambda, v);
            // The third row and column are zero, so the rotations never touch the third axis and
            // the first two eigenpairs are those of the spring. The vectors have unit length, so a
            // soft spring counts as much as a stiff one.
            for (int e = 0; e < 2; ++e)
                if (lambda[e] > 0.0) hold(i, v[0][e], v[1][e]);
        }
    }

    for (const Body& body : bodies) {
        double xc, yc, size;
        centre(body, xc, yc, size);
        if (m_formulation == Formulation::kAxisymmetric) {
            // With axial symmetry the shift along the axis, here x, is the only motion without
            // strain, since a radial movement stretches the circumference. One matrix entry
            // therefore decides.
            if (body.m[0][0] > kFreeMotionShare) continue;
            return FormatResString(kMsgFreeAxialMotion, {Number(xc), Number(yc)});
        }
        double a[3][3], lambda[3], v[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) a[r][c] = body.m[r][c];
        SymmetricEigen3(a, lambda, v);
        // The floor of 1 keeps the limit meaningful for a body without supports, whose eigenvalues
        // are all zero.
        const double largest = std::max({lambda[0], lambda[1], lambda[2], 1.0});
        int weakest = 0;
        for (int e = 1; e < 3; ++e)
            if (lambda[e] < lambda[weakest]) weakest = e;
        if (lambda[weakest] > kFreeMotionShare * largest) continue;
        double ax = v[0][weakest], ay = v[1][weakest];
        // Undoes the scaling of the lever arm, so omega is a rotation per unit of length, matching
        // ax and ay.
        const double omega = v[2][weakest] / size;
        // With a rotation present, the text names the point that stays at rest. For a body of size
        // 2 pinned only at (xc + 1, yc), the free motion is proportional to (0, -0.5, 1), omega is
        // 0.5, and the point is xc + 0.5 / 0.5 = xc + 1, the pin itself.
        if (std::fabs(v[2][weakest]) > 1e-6) {
            return FormatResString(kMsgFreeRotation,
                                   {Number(xc), Number(yc), Number(Snap(xc - ay / omega, size)),
                                    Number(Snap(yc + ax / omega, size))});
        }
        // The direction with its larger component positive.
        if ((std::fabs(ax) >= std::fabs(ay) ? ax : ay) < 0) {
            ax = -ax;
            ay = -ay;
        }
        return FormatResString(kMsgFreeTranslation, {Number(xc), Number(yc), Number(Snap(ax, 1.0)),
                                                     Number(Snap(ay, 1.0))});
    }
    return {};
}

// Needs the complete model and leaves the displacements in m_u. It can be used once per assembled
// model, because the triangles and laws are freed on the way. The poll function may be empty;
// otherwise it is called between the phases and handed to the factorisation, the preconditioner
// and the iteration, and it stops the solve by throwing.
void StressSystem::Solve(double tolerance, const std::function<void()>& poll) {
    // Declared first, so it runs after every array of the solve is freed,
    // whether the solve ends or throws.
    struct ReleaseLargeBlocks {
        ~ReleaseLargeBlocks() { LargeBlocks::ReleaseCache(); }
    } release;
    const auto check = [&poll] {
        if (poll) poll();
    };
    m_phases = PhaseSeconds{};
    PhaseClock total, clock;
    check();
    // Checked before any large array is built. A free rigid motion would make the matrix singular,
    // and here the text can still name the body and its motion.
    if (const std::string refusal = FreeMotion(); !refusal.empty()) ThrowText(refusal);

    const int32_t n = NodeCount();
    const auto un = static_cast<std::size_t>(n);
    // 1. The node graph: every pair of nodes of a triangle, and every node
    // with itself.
    // Rows are gathered with repeats, then each is sorted and compacted.
    BlockRows k;
    {
        LargeVector<int64_t> first(un + 1, 0);
        // The node itself is counted first, so even a node without triangles gets a diagonal
        // block, which the springs are added to below.
        for (std::size_t i = 0; i < un; ++i) first[i + 1] = 1;
        // Each triangle corner brings three entries, repeats included. A node on the shared edge
        // of two triangles gathers 1 + 6 = 7 entries, of which 4 remain once the repeats are
        // dropped.
        for (const Element& e : m_elements)
            for (const int32_t a : e.nodes) first[static_cast<std::size_t>(a) + 1] += 3;
        // Running sums turn the counts into the start of each row.
        for (std::size_t i = 0; i < un; ++i) first[i + 1] += first[i];
        LargeVector<int32_t> gathered(static_cast<std::size_t>(first[un]));
        // A write position per row, advanced as entries arrive, while first keeps the row starts
        // for the sorting.
        LargeVector<int64_t> next(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < un; ++i)
            gathered[static_cast<std::size_t>(next[i]++)] = static_cast<int32_t>(i);
        for (const Element& e : m_elements)
            for (const int32_t a : e.nodes)
                for (const int32_t b : e.nodes)
                    gathered[static_cast<std::size_t>(next[static_cast<std::size_t>(a)]++)] = b;
        next = {};
        // Rows sorted and their repeats dropped in chunks at the same time
        // (k.start holding each row's length), then compacted in place: row i
        // starts at or before its gathered start.
        k.start.assign(un + 1, 0);
        const int64_t chunks = ChunkCount(n, kFreeRowChunk);
        // A chunk touches only the gathered entries and lengths of its own rows, so chunks can run
        // together without locks.
        ParallelChunks(chunks, static_cast<int64_t>(gathered.size()), [&](int64_t chunk, int) {
            const auto lo = static_cast<std::size_t>(ChunkBegin(n, chunks, chunk));
            const auto hi = static_cast<std::size_t>(ChunkBegin(n, chunks, chunk + 1));
            for (std::size_t i = lo; i < hi; ++i) {
                const auto from = gathered.begin() + first[i], to = gathered.begin() + first[i + 1];
                std::sort(from, to);
                k.start[i + 1] = std::unique(from, to) - from;
            }
        });
        int64_t kept = 0;
        for (std::size_t i = 0; i < un; ++i) {
            const auto from = gathered.begin() + first[i];
            kept =
                std::copy(from, from + k.start[i + 1], gathered.begin() + kept) - gathered.begin();
            // The row's length has just been read from this element, and only now may the row's
            // end replace it.
            k.start[i + 1] = kept;
        }
        gathered.resize(static_cast<std::size_t>(kept));
        k.column = std::move(gathered);
        // Blocks must start at zero because the element stiffness is summed into them.
        k.block.assign(k.column.size(), std::array<double, 4>{});
    }
    m_phases.graph = clock.Lap();

    // 2. Element stiffness and springs, in x and y.
    for (const Element& e : m_elements) {
        Triangle t;
        for (int i = 0; i < 3; ++i) {
            t.x[i] = X(e.nodes[i]);
            t.y[i] = Y(e.nodes[i]);
        }
        const ElementMatrix stiffness =
            TriangleStiffness(t, m_laws[static_cast<std::size_t>(e.law)], m_formulation);
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b) {
                // Corner a supplies the two rows and corner b the two columns; row 2 * a + 1 of
                // the 6 x 6 element matrix is the y equation of corner a.
                std::array<double, 4>& blk = k.At(e.nodes[a], e.nodes[b]);
                blk[0] += stiffness[2 * a][2 * b];
                blk[1] += stiffness[2 * a][2 * b + 1];
                blk[2] += stiffness[2 * a + 1][2 * b];
                blk[3] += stiffness[2 * a + 1][2 * b + 1];
            }
        }
    }
    // Frees the element data before the memory-hungry part of the solve.
    m_elements.clear();
    m_elements.shrink_to_fit();
    m_laws.clear();
    m_laws.shrink_to_fit();
    for (int32_t i = 0; i < n; ++i) {
        std::array<double, 4>& blk = k.At(i, i);
        // Springs are stored in x and y, so they have to join the blocks before step 3 turns them.
        for (int c = 0; c < 4; ++c) blk[c] += m_springs[4 * static_cast<std::size_t>(i) + c];
    }
    check();

    // 3. Polar nodes: rows and columns turned into the node's frame,
    // B' = R_i B R_j^T with R = (c s; -s c).
    Values rot(2 * un);
    // Nodes that are not polar get (1, 0), the identity, so later steps can apply the turn without
    // asking for the kind of node.
    for (int32_t i = 0; i < n; ++i) {
        double c = 1.0, s = 0.0;
        if (IsPolar(i)) Direction(i, c, s);
        rot[2 * static_cast<std::size_t>(i)] = c;
        rot[2 * static_cast<std::size_t>(i) + 1] = s;
    }
    const auto turn = [](const std::array<double, 4>& b, double ci, double si, double cj,
                         double sj) {
        // R_i B
        const double m00 = ci * b[0] + si * b[2], m01 = ci * b[1] + si * b[3];
        const double m10 = -si * b[0] + ci * b[2], m11 = -si * b[1] + ci * b[3];
        // (R_i B) R_j^T
        return std::array<double, 4>{m00 * cj + m01 * sj, -m00 * sj + m01 * cj, m10 * cj + m11 * sj,
                                     -m10 * sj + m11 * cj};
    };
    Values load(2 * un);
    for (std::size_t i = 0; i < un; ++i) {
        const double c = rot[2 * i], s = rot[2 * i + 1];
        const double fx = m_load[2 * i], fy = m_load[2 * i + 1];
        // The load is expressed in the node's frame: a force (0, 5) at a polar node at (0, 2)
        // becomes 5 radial and 0 tangential.
        load[2 * i] = c * fx + s * fy;
        load[2 * i + 1] = -s * fx + c * fy;
        // This pass turns the equations of polar nodes and the next one their unknowns. The
        // diagonal block of a polar node goes through both, which keeps the matrix symmetric.
        if (!m_polar[i]) continue;
        for (int64_t p = k.start[i]; p < k.start[i + 1]; ++p)
            k.block[static_cast<std::size_t>(p)] =
                turn(k.block[static_cast<std::size_t>(p)], c, s, 1.0, 0.0);
    }
    for (std::size_t i = 0; i < un; ++i) {
        for (int64_t p = k.start[i]; p < k.start[i + 1]; ++p) {
            const auto j = static_cast<std::size_t>(k.column[static_cast<std::size_t>(p)]);
            if (!m_polar[j]) continue;
            k.block[static_cast<std::size_t>(p)] =
                turn(k.block[static_cast<std::size_t>(p)], 1.0, 0.0, rot[2 * j], rot[2 * j + 1]);
        }
    }

    m_phases.stiffness = clock.Lap();

    // 4. The free unknowns: for the factorisation in nested-dissection order
    // of the nodes, for the iteration along a space-filling curve (see
    // SpaceFillingOrder).
    int32_t free = 0;
    for (const unsigned char fixed : m_fixed)
        if (!fixed) ++free;
    m_freeCount = free;
    // In automatic mode a problem with exactly kDirectLimit free unknowns is still solved
    // directly.
    const bool iterative =
        m_method == Method::kIterative || (m_method == Method::kAuto && free > kDirectLimit);
    std::vector<int32_t> order;
    if (iterative) {
        order = SpaceFillingOrder(m_x, m_y);
    } else {
        std::vector<int64_t> offsets(un + 1, 0);
        std::vector<int32_t> adjacency;
        adjacency.reserve(k.column.size());
        for (std::size_t i = 0; i < un; ++i) {
            for (int64_t p = k.start[i]; p < k.start[i + 1]; ++p) {
                const int32_t j = k.column[static_cast<std::size_t>(p)];
                // The ordering gets the graph without the link of a node to itself.
                if (static_cast<std::size_t>(j) != i) adjacency.push_back(j);
            }
            offsets[i + 1] = static_cast<int64_t>(adjacency.size());
        }
        order = NestedDissection(m_x, m_y, offsets, adjacency);
    }
    LargeVector<int32_t> dof(2 * un, -1);
    {
        int32_t next = 0;
        // The free components of a node get consecutive numbers, on which SolveIteratively relies.
        // If the first node in the order has x prescribed, its y becomes unknown 0 and the next
        // free node takes 1 and 2.
        for (const int32_t node : order)
            for (std::size_t c = 0; c < 2; ++c)
                if (!m_fixed[2 * static_cast<std::size_t>(node) + c])
                    dof[2 * static_cast<std::size_t>(node) + c] = next++;
        assert(next == free);
    }
    order = {};

    // 5. The right side: loads less the prescribed components' stiffness.
    Values rhs(static_cast<std::size_t>(free), 0.0);
    const int64_t nodeChunks = ChunkCount(n, kFreeRowChunk);
    ParallelChunks(nodeChunks, k.start[un], [&](int64_t chunk, int) {
        const auto first = static_cast<std::size_t>(ChunkBegin(n, nodeChunks, chunk));
        const auto last = static_cast<std::size_t>(ChunkBegin(n, nodeChunks, chunk + 1));
        for (std::size_t i = first; i < last; ++i) {
            for (std::size_t ci = 0; ci < 2; ++ci) {
                const int32_t r = dof[2 * i + ci];
                if (r < 0) continue;
                // Known displacements move to the right side: a prescribed 0.01 with a coupling of
                // 200 takes 2 off the load. Blocks, load and prescribed values are all in the node
                // frames at this point.
                double f = load[2 * i + ci];
                for (int64_t p = k.start[i]; p < k.start[i + 1]; ++p) {
                    const auto j = static_cast<std::size_t>(k.column[static_cast<std::size_t>(p)]);
                    const std::array<double, 4>& blk = k.block[static_cast<std::size_t>(p)];
                    for (std::size_t cj = 0; cj < 2; ++cj)
                        if (m_fixed[2 * j + cj]) f -= blk[2 * ci + cj] * m_prescribed[2 * j + cj];
                }
                // An unknown belongs to one node and a node to one chunk, so no two threads write
                // the same element.
                rhs[static_cast<std::size_t>(r)] = f;
            }
        }
    });

    m_usedMethod = iterative ? Method::kIterative : Method::kDirect;
    m_iterations = 0;
    m_phases.freeMatrix = clock.Lap();
    Values x;
    if (iterative) {
        // Solving iteratively empties k once the compressed rows exist, while the direct path
        // leaves it as it is. Nothing below reads k any more.
        x = SolveIteratively(k, dof, rot, rhs, tolerance, poll);
    } else {
        x = SolveDirectly(k, dof, rhs, tolerance, poll);
    }

    // 9. Displacements in x and y.
    for (std::size_t i = 0; i < un; ++i) {
        double local[2];
        for (std::size_t c = 0; c < 2; ++c) {
            const int32_t d = dof[2 * i + c];
            // Prescribed components come straight from their input, in the node's frame like the
            // solved ones.
            local[c] = d >= 0 ? x[static_cast<std::size_t>(d)] : m_prescribed[2 * i + c];
        }
        const double cs = rot[2 * i], sn = rot[2 * i + 1];
        // The inverse of the turn in step 3: a radial 0.1 at a polar node at (0, 2) gives x = 0
        // and y = 0.1.
        m_u[2 * i] = cs * local[0] - sn * local[1];
        m_u[2 * i + 1] = sn * local[0] + cs * local[1];
        // Prescribed values pass through this test as well, not only the solver's output.
        if (!std::isfinite(m_u[2 * i]) || !std::isfinite(m_u[2 * i + 1]))
            SolverSpace::ThrowMessageId(kMsgNotFiniteNumber);
    }
    m_phases.total = total.Lap();
}

// Factorises the free matrix, solves, and improves the solution with residuals taken from the
// assembled blocks, which reveal the rounding errors of the factor. Failure of the factorisation
// is reported with the position of the node concerned.
Values StressSystem::SolveDirectly(const BlockRows& k, const LargeVector<int32_t>& dof,
                                   const Values& solveRhs, double tolerance,
                                   const std::function<void()>& poll) {
    const auto check = [&poll] {
        if (poll) poll();
    };
    PhaseClock clock;
    const auto un = static_cast<std::size_t>(NodeCount());
    const int32_t free = m_freeCount;
    const auto forEachFree = [&](auto&& visit) { ForEachFree(k, dof, visit); };
    const std::vector<double> rhs(solveRhs.begin(), solveRhs.end());

    // 6. The upper triangle of the free part in compressed columns.
    UpperColumns a;
    a.n = free;
    a.start.assign(static_cast<std::size_t>(free) + 1, 0);
    forEachFree([&](int32_t r, int32_t q, double) {
        // Counts go one place further on, so the running sum below turns them into column starts
        // without a second array.
        if (r <= q) ++a.start[static_cast<std::size_t>(q) + 1];
    });
    for (std::size_t q = 0; q < static_cast<std::size_t>(free); ++q) a.start[q + 1] += a.start[q];
    a.index.resize(static_cast<std::size_t>(a.start.back()));
    a.value.resize(a.index.size());
    {
        std::vector<int64_t> next(a.start.begin(), a.start.end() - 1);
        forEachFree([&](int32_t r, int32_t q, double v) {
            // The matrix is symmetric, so entries below the diagonal repeat those above. The test
            // must match the one used for counting, or the columns would overrun. Rows within a
            // column stay in visiting order and are not sorted.
            if (r > q) return;
            const auto at = static_cast<std::size_t>(next[static_cast<std::size_t>(q)]++);
            a.index[at] = r;
            a.value[at] = v;
        });
    }
    check();

    // 7. Factorisation.
    m_phases.freeMatrix += clock.Lap();
    SparseLdlt factor;
    const SparseLdlt::Status status = factor.Factorize(a, poll);
    // The factor replaces the compressed copy, and the residuals are computed from the block rows.
    a = UpperColumns{};
    if (status != SparseLdlt::Status::kFactored) {
        // The node of the failed column.
        int32_t at = 0;
        // The failed column is an unknown number; looking it up in dof leads back to the node, as
        // two entries belong to each node.
        for (std::size_t i = 0; i < 2 * un; ++i)
            if (dof[i] == factor.FailedColumn()) at = static_cast<int32_t>(i / 2);
        ThrowText(FormatResString(
            status == SparseLdlt::Status::kNotFinite ? kMsgStiffnessNotFinite : kMsgNotStiff,
            {Number(X(at)), Number(Y(at))}));
    }
    check();

    // 8. Solve and refine against the assembled free part.
    const auto residual = [&](const std::vector<double>& x, std::vector<double>& r) {
        r = rhs;
        forEachFree([&](int32_t row, int32_t col, double v) {
            r[static_cast<std::size_t>(row)] -= v * x[static_cast<std::size_t>(col)];
        });
    };
    const auto squaredNorm = [](const std::vector<double>& v) {
        double s = 0.0;
        for (const double e : v) s += e * e;
        return s;
    };
    m_phases.setup = clock.Lap();
    const double rhsNorm = squaredNorm(rhs);
    std::vector<double> x = rhs;
    factor.Solve(x);
    std::vector<double> r;
    residual(x, r);
    // Ratio of squared norms. A right side of zero counts as solved, so the zero solution passes
    // without refinement or a division by zero.
    double ratio = rhsNorm > 0.0 ? squaredNorm(r) / rhsNorm : 0.0;
    // Refinement is cheap beside the factorisation: it runs to the rounding
    // limit whatever the tolerance, which is then only checked.
    for (int step = 0; step < kMaxRefinements && ratio > 0.0 && std::isfinite(ratio); ++step) {
        // The correction solves the same system for what is left over, at the cost of one pass
        // through the factor.
        std::vector<double> dx = r;
        factor.Solve(dx);
        std::vector<double> trial = x;
        for (std::size_t i = 0; i < trial.size(); ++i) trial[i] += dx[i];
        std::vector<double> trialResidual;
        residual(trial, trialResidual);
        const double trialRatio = rhsNorm > 0.0 ? squaredNorm(trialResidual) / rhsNorm : 0.0;
        // A step that does not reduce the residual is dropped and the previous solution kept; the
        // negated comparison treats a value that is not a number in the same way.
        if (!(trialRatio < ratio)) break;
        // A step has to cut the squared residual to less than a quarter, which halves the norm,
        // for another to follow. Going from 1e-28 to 4e-29 is accepted, but it is the last step.
        const bool gaining = trialRatio < 0.25 * ratio;
        x.swap(trial);
        r.swap(trialResidual);
        ratio = trialRatio;
        if (!gaining) break;
    }
    for (const double v : x)
        if (!std::isfinite(v)) SolverSpace::ThrowMessageId(kMsgNotFiniteNumber);
    if (!std::isfinite(ratio)) SolverSpace::ThrowMessageId(kMsgNotFiniteNumber);
    m_residualRatio = std::sqrt(ratio);
    m_phases.solve = clock.Lap();
    // Missing the tolerance alone is no failure. At the finest level it asks for a residual share
    // of 1e-15, which rounding may not allow, so the share must also exceed kAttainableResidual.
    // The tolerance bounds the squared ratio and the other limit its root.
    if (ratio > tolerance && m_residualRatio > kAttainableResidual)
        SolverSpace::ThrowMessageId(kMsgNoProgress);
    return Values(x.begin(), x.end());
}

// Copies the free part into scalar rows, builds the multigrid preconditioner from the matrix and
// the rigid motions, and runs conjugate gradients. It takes k by non-const reference because it
// frees the blocks as soon as the copy is made.
Values StressSystem::SolveIteratively(BlockRows& k, const LargeVector<int32_t>& dof,
                                      const Values& rot, const Values& rhs, double tolerance,
                                      const std::function<void()>& poll) {
    const auto check = [&poll] {
        if (poll) poll();
    };
    PhaseClock clock;
    const int32_t n = NodeCount();
    const auto un = static_cast<std::size_t>(n);
    const auto free = static_cast<std::size_t>(m_freeCount);

    // 6. The free part, both triangles, in compressed rows: each row from
    // its node's block row, rows in chunks at the same time.
    LargeVector<int64_t> entryOf(free + 1, 0);  // per free row: node * 2 + component
    // Inverts dof, so each row can be built on its own from its unknown number: entry 7 stands for
    // node 3, component 1.
    for (std::size_t e = 0; e < 2 * un; ++e)
        if (dof[e] >= 0) entryOf[static_cast<std::size_t>(dof[e])] = static_cast<int64_t>(e);
    RowMatrix a;
    a.rows = a.cols = m_freeCount;
    a.start.assign(free + 1, 0);
    const int64_t chunks = ChunkCount(m_freeCount, kFreeRowChunk);
    const auto rowsOf = [&](int64_t chunk, std::size_t& first, std::size_t& last) {
        first = static_cast<std::size_t>(ChunkBegin(m_freeCount, chunks, chunk));
        last = static_cast<std::size_t>(ChunkBegin(m_freeCount, chunks, chunk + 1));
    };
    ParallelChunks(chunks, k.start[un], [&](int64_t chunk, int) {
        std::size_t first, last;
        rowsOf(chunk, first, last);
        for (std::size_t r = first; r < last; ++r) {
            const auto node = static_cast<std::size_t>(entryOf[r]) / 2;
            int64_t count = 0;
            for (int64_t p = k.start[node]; p < k.start[node + 1]; ++p) {
                const auto j = static_cast<std::size_t>(k.column[static_cast<std::size_t>(p)]);
                // Both rows of a node have the same length, since it depends only on which
                // components of the neighbours are free.
                count += (dof[2 * j] >= 0) + (dof[2 * j + 1] >= 0);
            }
            a.start[r + 1] = count;
        }
    });
    for (std::size_t r = 0; r < free; ++r) a.start[r + 1] += a.start[r];
    a.column.resize(static_cast<std::size_t>(a.start.back()));
    a.value.resize(a.column.size());
    ParallelChunks(chunks, k.start[un], [&](int64_t chunk, int) {
        std::size_t first, last;
        rowsOf(chunk, first, last);
        for (std::size_t r = first; r < last; ++r) {
            const auto node = static_cast<std::size_t>(entryOf[r]) / 2;
            const auto ci = static_cast<std::size_t>(entryOf[r]) % 2;
            // Row starts are final by now, so each row fills its own range and the chunks do not
            // overlap.
            auto at = static_cast<std::size_t>(a.start[r]);
            for (int64_t p = k.start[node]; p < k.start[node + 1]; ++p) {
                const auto j = static_cast<std::size_t>(k.column[static_cast<std::size_t>(p)]);
                const std::array<double, 4>& blk = k.block[static_cast<std::size_t>(p)];
                for (std::size_t cj = 0; cj < 2; ++cj) {
                    const int32_t q = dof[2 * j + cj];
                    if (q < 0) continue;
                    // Columns follow the order of the neighbouring nodes and are therefore not
                    // sorted by unknown number.
                    a.column[at] = q;
                    a.value[at++] = blk[2 * ci + cj];
                }
            }
        }
    });
    entryOf = {};
    k = BlockRows{};

    // 7. The rigid motions in the node frames: both translations and the
    // rotation about the middle of the nodes, its lever arms scaled to the
    // size of the mesh.
    LargeVector<int32_t> nodeOf(free, 0);
    Values modes(AggregationPreconditioner::kModes * free, 0.0);
    {
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        // An empty range has no smallest element to read, so without nodes the box stays at zero.
        if (n > 0) {
            const auto [xl, xh] = std::minmax_element(m_x.begin(), m_x.end());
            const auto [yl, yh] = std::minmax_element(m_y.begin(), m_y.end());
            x0 = *xl;
            x1 = *xh;
            y0 = *yl;
            y1 = *yh;
        }
        const double xc = (x0 + x1) / 2, yc = (y0 + y1) / 2;
        const double size = std::max({x1 - x0, y1 - y0, 1e-300});
        for (std::size_t i = 0; i < un; ++i) {
            const double cs = rot[2 * i], sn = rot[2 * i + 1];
            const double cartesian[3][2] = {
                {1.0, 0.0}, {0.0, 1.0}, {-(m_y[i] - yc) / size, (m_x[i] - xc) / size}};
            // The preconditioner's node numbers follow the unknowns' order:
            // a node is numbered by its first unknown.
            const int32_t first = dof[2 * i] >= 0 ? dof[2 * i] : dof[2 * i + 1];
            for (std::size_t c = 0; c < 2; ++c) {
                const int32_t d = dof[2 * i + c];
                if (d < 0) continue;
                nodeOf[static_cast<std::size_t>(d)] = first;
                for (std::size_t m = 0; m < 3; ++m) {
                    const double vx = cartesian[m][0], vy = cartesian[m][1];
                    // The motions are turned like the load in step 3, since the matrix is in the
                    // node frames; in x and y they would not be rigid motions of it. Each unknown
                    // holds its three values side by side.
                    modes[3 * static_cast<std::size_t>(d) + m] =
                        c == 0 ? cs * vx + sn * vy : -sn * vx + cs * vy;
                }
            }
        }
    }
    check();

    // 8. Conjugate gradients preconditioned by the multigrid cycle.
    m_phases.freeMatrix += clock.Lap();
    AggregationPreconditioner preconditioner;
    // Nodes numbered in the unknowns' order, from their first unknowns (a
    // node's unknowns are consecutive).
    int32_t nodes = 0;
    // An unknown that is its own first starts a new node. Each entry is read before it is
    // overwritten, so one array is enough: 0, 0, 2, 3, 3 becomes 0, 0, 1, 2, 2.
    for (std::size_t d = 0; d < free; ++d) {
        if (nodeOf[d] == static_cast<int32_t>(d)) ++nodes;
        nodeOf[d] = nodes - 1;
    }
    if (!preconditioner.Build(a, nodeOf, nodes, modes, poll))
        SolverSpace::ThrowMessageId(kMsgNoProgress);
    m_phases.setup = clock.Lap();
    // The numbering and the motions served the build alone and are freed before the iteration
    // takes its memory.
    nodeOf = {};
    modes = {};
    PcgLimits limits;
    // The tolerance is for squared norms and the iteration's target for the norm, hence the root:
    // 1e-10 asks for 1e-5. A coarse level is tightened to kIterativeResidual.
    limits.target = std::min(std::sqrt(tolerance), kIterativeResidual);
    limits.maxIterations = m_iterationLimit;
    limits.stagnationWindow = kStagnationWindow;
    Values x;
    const PcgOutcome outcome = SolvePcg(
        a, rhs, x, [&preconditioner](const Values& r, Values& z) { preconditioner.Apply(r, z); },
        limits, poll);
    // Stored before the outcome is judged, so the figures are also set when the solve fails.
    m_iterations = outcome.iterations;
    m_residualRatio = outcome.trueResidual;
    m_phases.solve = clock.Lap();
    switch (outcome.status) {
        case PcgStatus::kConverged:
            break;
        case PcgStatus::kStagnated:
            // The rounding limit, as the direct solve's refinement meets it.
            if (outcome.trueResidual <= kAttainableResidual) break;
            SolverSpace::ThrowMessageId(kMsgNoProgress);
        case PcgStatus::kIterationCap:
            SolverSpace::ThrowMessageId(kMsgIterationLimit);
        case PcgStatus::kBreakdown:
            SolverSpace::ThrowMessageId(kMsgNoProgress);
        case PcgStatus::kNotFinite:
            SolverSpace::ThrowMessageId(kMsgNotFiniteNumber);
    }
    return x;
}

}  // namespace SolverSpaceStress
