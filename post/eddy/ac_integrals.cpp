#include "post/eddy/ac_integrals.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

#include "post/contour.h"
#include "post/eddy/ac_quantities.h"
#include "post/eddy/field_evaluator.h"
#include "post/eddy/harmonic_results.h"
#include "post/local_values.h"
#include "post/post_mesh.h"

namespace ShowSpaceEddy {

using ShowSpace::FieldPoint;
using ShowSpace::IntegrationOutcome;
using ShowSpace::PostBlock;

namespace {

constexpr double kAcTwoPi = 6.283185307179586;

// Q(a, b) = (Re(a b*), Re(a b), Im(a b)).
struct Triple {
    double c = 0.0, re = 0.0, im = 0.0;
    Triple& operator+=(const Triple& o) {
        c += o.c;
        re += o.re;
        im += o.im;
        return *this;
    }
    Triple operator*(double k) const { return {c * k, re * k, im * k}; }
    Triple operator-() const { return {-c, -re, -im}; }
    Triple operator+(const Triple& o) const { return {c + o.c, re + o.re, im + o.im}; }
    Triple operator-(const Triple& o) const { return {c - o.c, re - o.re, im - o.im}; }
};
Triple Q(ComplexD a, ComplexD b) {
    const ComplexD ab = a * b;
    return {(a * std::conj(b)).real(), ab.real(), ab.imag()};
}
Triple Q(const CVector& a, const CVector& b) { return Q(a[0], b[0]) + Q(a[1], b[1]); }

void AddTriple(double* slot, const Triple& t) {
    slot[0] += t.c;
    slot[1] += t.re;
    slot[2] += t.im;
}
// Slots 7-12: x c, y c, x re, y re, x im, y im.
void AddTripleVector(IntegralResultAC& r, const Triple& x, const Triple& y) {
    r.v[7] += x.c;
    r.v[8] += y.c;
    r.v[9] += x.re;
    r.v[10] += y.re;
    r.v[11] += x.im;
    r.v[12] += y.im;
}
void AddComplex(IntegralResultAC& r, ComplexD z) {
    r.v[2] += z.real();
    r.v[3] += z.imag();
}
void AddComplexVector(IntegralResultAC& r, const CVector& v) {
    r.v[13] += v[0].real();
    r.v[14] += v[1].real();
    r.v[15] += v[0].imag();
    r.v[16] += v[1].imag();
}
CVector Rot(const CVector& v) { return {-v[1], v[0]}; }

// A point record mixed from three (or two) with weights.
FieldPoint Mix(const FieldPoint* const* p, const double* w, int n) {
    FieldPoint out;
    double x = 0, y = 0, u = 0, du = 0, v0 = 0, v1 = 0, t0 = 0, t1 = 0;
    for (int i = 0; i < n; ++i) {
        x += w[i] * p[i]->x;
        y += w[i] * p[i]->y;
        u += w[i] * p[i]->U;
        du += w[i] * p[i]->dUdt;
        v0 += w[i] * p[i]->V[0];
        v1 += w[i] * p[i]->V[1];
        t0 += w[i] * p[i]->T[0];
        t1 += w[i] * p[i]->T[1];
    }
    out.x = static_cast<float>(x);
    out.y = static_cast<float>(y);
    out.U = static_cast<float>(u);
    out.dUdt = static_cast<float>(du);
    out.V[0] = static_cast<float>(v0);
    out.V[1] = static_cast<float>(v1);
    out.T[0] = static_cast<float>(t0);
    out.T[1] = static_cast<float>(t1);
    return out;
}

// Seven-point rule of degree 5 on a triangle (weights sum to 1).
struct TrianglePoint {
    double a, b, c, w;
};
constexpr double kA1 = 0.0597158717897698, kB1 = 0.4701420641051151, kW1 = 0.1323941527885062;
constexpr double kA2 = 0.7974269853530873, kB2 = 0.1012865073234563, kW2 = 0.1259391805448272;
constexpr TrianglePoint kTrianglePoints[7] = {{1.0 / 3, 1.0 / 3, 1.0 / 3, 0.225},
                                              {kA1, kB1, kB1, kW1},
                                              {kB1, kA1, kB1, kW1},
                                              {kB1, kB1, kA1, kW1},
                                              {kA2, kB2, kB2, kW2},
                                              {kB2, kA2, kB2, kW2},
                                              {kB2, kB2, kA2, kW2}};
// Three-point Gauss rule on [0, 1].
constexpr double kG = 0.3872983346207417;  // sqrt(3/5) / 2
constexpr double kSegmentT[3] = {0.5 - kG, 0.5, 0.5 + kG};
constexpr double kSegmentW[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};

bool WeightsByRadius(int code, bool line) {
    if (line) return !(code == 2 || code == 4);
    return !(code == 18 || code == 19 || code == 20 || code == 201 || code == 24);
}

class AcIntegrator {
  public:
    AcIntegrator(ShowDoc& doc, int code)
        : m_doc(doc),
          m_code(code),
          m_ctx(FieldEvaluator::ContextOf(doc)),
          m_axi(doc.IsAxisymmetric()) {}

    void Piece(PostBlock& block, const FieldPoint& start, const FieldPoint& end,
               IntegralResultAC& r) const {
        const AcMaterial mat = FieldEvaluator::MaterialOf(m_doc, &block);
        const double dx = static_cast<double>(end.x) - start.x;
        const double dy = static_cast<double>(end.y) - start.y;
        const double length = std::hypot(dx, dy);
        r.v[17] += length;
        r.v[19] += m_axi ? length * (static_cast<double>(start.y) + end.y) / 2.0 : length;
        // n: the right normal, of the piece's length.
        const double n[2] = {dy, -dx};
        const bool weigh = m_axi && WeightsByRadius(m_code, true);
        const FieldPoint* ends[2] = {&start, &end};
        for (int k = 0; k < 3; ++k) {
            const double w[2] = {1.0 - kSegmentT[k], kSegmentT[k]};
            const FieldPoint q = Mix(ends, w, 2);
            const PointPhasors f =
                FieldEvaluator::PhasorsOf(m_ctx, mat, FieldEvaluator::PointOf(q));
            const double weight = kSegmentW[k] * (weigh ? q.y : 1.0);
            LineIntegrand(f, q, dx, dy, n, length, weight, r);
        }
    }

    void Triangle(PostBlock& block, const FieldPoint& a, const FieldPoint& b, const FieldPoint& c,
                  IntegralResultAC& r) const {
        const AcMaterial mat = FieldEvaluator::MaterialOf(m_doc, &block);
        const double o = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                         (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
        r.v[21] = o;
        r.v[18] += o;
        if (m_axi) r.v[20] += o * (static_cast<double>(a.y) + b.y + c.y) / 6.0;
        if (!HasAreaIntegrand()) return;
        const bool weigh = m_axi && WeightsByRadius(m_code, false);
        const FieldPoint* corners[3] = {&a, &b, &c};
        for (const TrianglePoint& tp : kTrianglePoints) {
            const double w[3] = {tp.a, tp.b, tp.c};
            const FieldPoint q = Mix(corners, w, 3);
            const PointPhasors f =
                FieldEvaluator::PhasorsOf(m_ctx, mat, FieldEvaluator::PointOf(q));
            const double weight = 0.5 * o * tp.w * (weigh ? q.y : 1.0);
            AreaIntegrand(f, q, mat.conducting, weight, r);
        }
    }

  private:
    bool HasAreaIntegrand() const {
        switch (m_code) {
            case 1:
            case 6:
            case 7:
            case 8:
            case 9:
            case 11:
            case 12:
            case 13:
            case 17:
            case 18:
            case 19:
            case 20:
            case 21:
            case 23:
            case 24:
            case 28:
            case 29:
            case 30:
            case 201:
            case 202:
                return true;
            default:
                return false;
        }
    }

    void LineIntegrand(const PointPhasors& f, const FieldPoint& q, double dx, double dy,
                       const double n[2], double length, double w, IntegralResultAC& r) const {
        const auto dotN = [&](const CVector& v) { return n[0] * v[0] + n[1] * v[1]; };
        switch (m_code) {
            case 0:
                AddComplex(r, w * length * f.potential);
                break;
            case 2:
                AddComplex(r, w * (dx * f.V[0] + dy * f.V[1]));
                break;
            case 4:
                AddComplex(r, w * (dx * f.KV[0] + dy * f.KV[1]));
                break;
            case 3:
                AddComplex(r, w * dotN(f.V));
                break;
            case 5:
                AddComplex(r, w * dotN(f.KV));
                break;
            case 25:
                AddComplex(r, w * dotN(f.jc));
                break;
            case 26:
                AddComplex(r, w * dotN(f.jd));
                break;
            case 27:
                AddComplex(r, w * dotN(f.jt));
                break;
            case 10:
                AddTriple(&r.v[4], Q(f.V, f.KV) * (w * length));
                break;
            case 15:
            case 16: {
                // Maxwell stress T n with T_xx = -T_yy = (V_x KV_x - V_y KV_y) / 2
                // and T_xy = (V_x KV_y + V_y KV_x) / 2.
                const Triple txx = (Q(f.V[0], f.KV[0]) - Q(f.V[1], f.KV[1])) * 0.5;
                const Triple txy = (Q(f.V[0], f.KV[1]) + Q(f.V[1], f.KV[0])) * 0.5;
                const Triple fx = txx * n[0] + txy * n[1];
                const Triple fy = txy * n[0] - txx * n[1];
                if (m_code == 15)
                    AddTripleVector(r, fx * w, fy * w);
                else
                    AddTriple(&r.v[4], (fy * q.x - fx * q.y) * w);
                break;
            }
            case 22:
                AddTriple(&r.v[4], Q(f.ez, dotN(Rot(f.KV))) * w);
                break;
            default:
                break;
        }
    }

    void AreaIntegrand(const PointPhasors& f, const FieldPoint& q, bool conducting, double w,
                       IntegralResultAC& r) const {
        switch (m_code) {
            case 1:
            case 17:
                AddComplex(r, w * f.potential);
                break;
            case 18:
                AddComplex(r, w * f.j);
                break;
            case 19:
                AddComplex(r, w * f.js);
                break;
            case 20:
                AddComplex(r, w * f.je);
                break;
            case 201:
                AddComplex(r, w * (conducting ? f.j : ComplexD(1.0, 0.0)));
                break;
            case 202:
                AddComplex(r, w * (conducting ? f.j : ComplexD(1.0, 0.0)) * f.potential);
                break;
            case 6:
                AddComplexVector(r, {w * f.V[0], w * f.V[1]});
                break;
            case 8:
                AddComplexVector(r, {w * f.KV[0], w * f.KV[1]});
                break;
            case 7:
                AddTriple(&r.v[4], Q(f.V, f.V) * w);
                break;
            case 9:
                AddTriple(&r.v[4], Q(f.KV, f.KV) * w);
                break;
            case 11:
            case 12:
            case 13:
                AddTriple(&r.v[4], Q(f.V, f.KV) * w);
                break;
            case 21:
                AddTriple(&r.v[4], Q(f.j, f.j) * w);
                break;
            case 23: {
                const CVector rot = Rot(f.V);
                AddTripleVector(r, Q(f.j, rot[0]) * w, Q(f.j, rot[1]) * w);
                break;
            }
            case 24: {
                const CVector rot = Rot(f.V);
                AddTriple(&r.v[4], (Q(f.j, rot[1]) * q.x - Q(f.j, rot[0]) * q.y) * w);
                break;
            }
            case 28:
                AddTriple(&r.v[4], Q(f.V, f.jc) * w);
                break;
            case 29:
                AddTriple(&r.v[4], Q(f.V, f.jd) * w);
                break;
            case 30:
                AddTriple(&r.v[4], Q(f.V, f.jt) * w);
                break;
            default:
                break;
        }
    }

    ShowDoc& m_doc;
    int m_code;
    AcContext m_ctx;
    bool m_axi;
};

// The energy flow through pieces of a contour that run along the mesh
// boundary of a label's region (an outer boundary or an interface with
// another label), in AC magnetics. The nodal field there is fitted from the
// neighbours on one side only and lags the face value by about half an
// element, which puts the flow off by some percent where the field changes
// fast (a skin layer). The weak form of the field equation gives the face
// field without that bias: for a mesh node i of the region,
//   R_i = sum over its triangles of ∫ curl(phi_i)·H dA - ∫ phi_i J dA
//       = ∮ phi_i H_t ds over the region's boundary,
// with H the triangle's own field and J its current density (Ampère's law
// on the node's share of the region). With E_z linear along the boundary,
// ∮ E_z conj(H_t) ds = sum_i Q(E_i, R_i) exactly. In the axisymmetric
// class the same R_i (the test function phi_i / r for A) gives
// ∮ E_phi conj(H_t) r ds = sum_i Q(r_i E_i, R_i), r E_phi being linear.
// Each boundary mesh edge takes the share L / 2 of each of its nodes'
// boundary length: a contour round a whole region sums every node once, so
// its flow equals the region's complex power (the loss as the integrals
// sum it, within 0.1 % on a skin layer); where a contour leaves the
// boundary the node's share is split by length. The region is every solved
// block of the piece's label: the joins between blocks of one label are no
// boundary.
class AcBoundaryFlux {
  public:
    explicit AcBoundaryFlux(ShowDoc& doc) : m_doc(doc), m_ctx(FieldEvaluator::ContextOf(doc)) {}

    // Adds the flow through the piece when it covers a whole boundary mesh
    // edge of its region; false (nothing added) otherwise.
    bool AddPiece(PostBlock& block, const FieldPoint& start, const FieldPoint& end,
                  IntegralResultAC& r) {
        const RegionFlux& flux = FluxOf(block);
        if (!flux.valid) return false;
        const auto a = flux.nodes.find(KeyOf(start));
        const auto b = flux.nodes.find(KeyOf(end));
        if (a == flux.nodes.end() || b == flux.nodes.end()) return false;
        if (!IsAt(a->second, start) || !IsAt(b->second, end)) return false;
        const auto edge = flux.edges.find(EdgeKeyOf(a->first, b->first));
        if (edge == flux.edges.end() || edge->second.triangles != 1) return false;
        const double dx = static_cast<double>(end.x) - start.x;
        const double dy = static_cast<double>(end.y) - start.y;
        const double length = std::hypot(dx, dy);
        r.v[17] += length;
        r.v[19] +=
            m_ctx.axisymmetric ? length * (static_cast<double>(start.y) + end.y) / 2.0 : length;
        // The region on the left of the direction of travel: the right
        // normal is its outward normal.
        const double side =
            dx * (edge->second.oppositeY - start.y) - dy * (edge->second.oppositeX - start.x);
        const double sign = side > 0.0 ? 1.0 : -1.0;
        const AcMaterial mat = FieldEvaluator::MaterialOf(m_doc, &block);
        const FieldPoint* records[2] = {&start, &end};
        const NodeFlux* nodes[2] = {&a->second, &b->second};
        for (int i = 0; i < 2; ++i) {
            if (nodes[i]->boundaryLength <= 0.0) continue;
            ComplexD ez =
                FieldEvaluator::PhasorsOf(m_ctx, mat, FieldEvaluator::PointOf(*records[i])).ez;
            // The swept surface's radius (E r is linear along the edge there).
            if (m_ctx.axisymmetric) ez *= static_cast<double>(records[i]->y);
            const double share = 0.5 * length / nodes[i]->boundaryLength;
            AddTriple(&r.v[4], Q(ez, nodes[i]->residual) * (sign * share));
        }
        return true;
    }

  private:
    // A mesh node by its running number.
    using Key = std::int32_t;
    struct EdgeHash {
        std::size_t operator()(const std::pair<Key, Key>& e) const {
            return std::hash<std::int64_t>{}((static_cast<std::int64_t>(e.first) << 32) ^
                                             static_cast<std::uint32_t>(e.second));
        }
    };
    struct NodeFlux {
        ComplexD residual;
        double boundaryLength = 0.0;  // half the boundary edges at the node
        float x = 0.0f, y = 0.0f;
    };
    struct EdgeUse {
        int triangles = 0;
        double oppositeX = 0.0, oppositeY = 0.0;
    };
    struct RegionFlux {
        bool valid = false;  // false when a block's mesh could not be walked
        std::unordered_map<Key, NodeFlux> nodes;
        std::unordered_map<std::pair<Key, Key>, EdgeUse, EdgeHash> edges;
    };

    static Key KeyOf(const FieldPoint& p) { return p.number; }
    // An evaluated point carries the number 0, which is also the first
    // vertex's: the position must be the node's too.
    static bool IsAt(const NodeFlux& node, const FieldPoint& p) {
        const float tolerance = 1e-6f * (std::fabs(node.x) + std::fabs(node.y) + 1e-30f);
        return std::fabs(node.x - p.x) <= tolerance && std::fabs(node.y - p.y) <= tolerance;
    }
    static std::pair<Key, Key> EdgeKeyOf(Key a, Key b) {
        return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    }

    const RegionFlux& FluxOf(PostBlock& block) {
        const void* label = block.data != nullptr ? static_cast<const void*>(block.data) : &block;
        auto found = m_regions.find(label);
        if (found != m_regions.end()) return found->second;
        RegionFlux& flux = m_regions[label];
        flux.valid = true;
        for (PostBlock& member : m_doc.m_Blocks) {
            if (!member.IsSolved()) continue;
            if (member.data != nullptr ? member.data != block.data : &member != &block) continue;
            if (!AddBlock(member, flux)) flux.valid = false;
        }
        // The contour walk goes on in the piece's block.
        m_doc.SetCurrentBlock(&block);
        m_doc.BuildBoundaryRing(block);
        for (const auto& [key, use] : flux.edges) {
            if (use.triangles != 1) continue;
            NodeFlux& a = flux.nodes[key.first];
            NodeFlux& b = flux.nodes[key.second];
            const double half =
                0.5 * std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
            a.boundaryLength += half;
            b.boundaryLength += half;
        }
        return flux;
    }

    bool AddBlock(PostBlock& block, RegionFlux& flux) {
        const AcMaterial mat = FieldEvaluator::MaterialOf(m_doc, &block);
        const double d = m_ctx.unitsPerMetre;
        const bool walked =
            ShowSpace::WalkBlockTriangles(
                m_doc, block,
                [&](PostBlock&, const FieldPoint& p0, const FieldPoint& p1, const FieldPoint& p2) {
                    const FieldPoint* p[3] = {&p0, &p1, &p2};
                    const double o = (static_cast<double>(p1.x) - p0.x) * (p2.y - p0.y) -
                                     (static_cast<double>(p2.x) - p0.x) * (p1.y - p0.y);
                    if (o == 0.0) return;
                    ComplexD a[3];
                    for (int i = 0; i < 3; ++i) a[i] = FieldEvaluator::PointOf(*p[i]).potential;
                    // Gradients of the three shape functions (display units).
                    double gx[3], gy[3];
                    for (int i = 0; i < 3; ++i) {
                        const FieldPoint& j = *p[(i + 1) % 3];
                        const FieldPoint& k = *p[(i + 2) % 3];
                        gx[i] = (static_cast<double>(j.y) - k.y) / o;
                        gy[i] = (static_cast<double>(k.x) - j.x) / o;
                    }
                    ComplexD ax, ay;
                    for (int i = 0; i < 3; ++i) {
                        ax += gx[i] * a[i];
                        ay += gy[i] * a[i];
                    }
                    // The triangle's own flux density (SI): d (dA/dy, -dA/dx) in
                    // plane problems, d^2 (d(rA)/dy, -d(rA)/dx) / y in the
                    // axisymmetric class, where the potential is r A.
                    const double area = 0.5 * std::fabs(o);
                    ComplexD stiff[3], current[3];
                    for (const TrianglePoint& tp : kTrianglePoints) {
                        const double w[3] = {tp.a, tp.b, tp.c};
                        const FieldPoint q = Mix(p, w, 3);
                        AcPoint own = FieldEvaluator::PointOf(q);
                        const double scale = m_ctx.axisymmetric ? d * d / own.y : d;
                        own.field = {scale * ay, -scale * ax};
                        const PointPhasors f = FieldEvaluator::PhasorsOf(m_ctx, mat, own);
                        for (int i = 0; i < 3; ++i) {
                            // curl(phi) = (dphi/dy, -dphi/dx).
                            stiff[i] += tp.w * area * (gy[i] * f.KV[0] - gx[i] * f.KV[1]);
                            current[i] += tp.w * area * w[i] * f.j;
                        }
                    }
                    for (int i = 0; i < 3; ++i) {
                        // Lengths in display units: the current term is brought to
                        // them by 1/d.
                        NodeFlux& node = flux.nodes[KeyOf(*p[i])];
                        node.residual += stiff[i] - current[i] / d;
                        node.x = p[i]->x;
                        node.y = p[i]->y;
                        const FieldPoint& j = *p[(i + 1) % 3];
                        const FieldPoint& k = *p[(i + 2) % 3];
                        EdgeUse& use = flux.edges[EdgeKeyOf(KeyOf(j), KeyOf(k))];
                        ++use.triangles;
                        use.oppositeX = p[i]->x;
                        use.oppositeY = p[i]->y;
                    }
                })
                .Ok();
        return walked;
    }

    ShowDoc& m_doc;
    AcContext m_ctx;
    std::unordered_map<const void*, RegionFlux> m_regions;
};

// Integrates whole blocks; code 21 divides each conducting block's sum by
// its conductivity and leaves out the others.
IntegrationOutcome IntegrateBlocksAC(ShowDoc& doc, int code, IntegralResultAC& r,
                                     const std::function<bool(const PostBlock&)>& take) {
    const AcIntegrator integrator(doc, code);
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved() || !take(block)) continue;
        const AcMaterial mat = FieldEvaluator::MaterialOf(doc, &block);
        if (code == 21 && (!mat.conducting || mat.sigma[0] == 0.0)) continue;
        IntegralResultAC own;
        IntegrationOutcome outcome = ShowSpace::WalkBlockTriangles(
            doc, block,
            [&](PostBlock& b, const FieldPoint& p, const FieldPoint& q, const FieldPoint& s) {
                integrator.Triangle(b, p, q, s, own);
            });
        if (!outcome.Ok()) return outcome;
        if (code == 21)
            for (int i = 4; i <= 6; ++i) own.v[i] /= mat.sigma[0];
        r.Add(own);
    }
    return {};
}

double DepthOf(const ShowDoc& doc) { return ShowSpace::ContextOf(doc).depth; }

}  // namespace

IntegrationOutcome IntegrateAlongContourAC(ShowDoc& doc, int code,
                                           const ShowSpace::CContour& contour,
                                           IntegralResultAC& r) {
    r.Clear();
    const AcIntegrator integrator(doc, code);
    // The flow along a block's boundary from the weak form (AcBoundaryFlux);
    // elsewhere the fitted fields are centred and serve.
    std::optional<AcBoundaryFlux> boundary;
    if (code == 22 && doc.GetProblemKind() == 6) boundary.emplace(doc);
    IntegrationOutcome outcome = ShowSpace::WalkContourPieces(
        doc, contour, [&](PostBlock& block, const FieldPoint& start, const FieldPoint& end) {
            if (boundary && boundary->AddPiece(block, start, end, r)) return;
            integrator.Piece(block, start, end, r);
        });
    if (!outcome.Ok()) {
        r.Clear();
        return outcome;
    }
    ScaleContourIntegralAC(doc, code, r);
    return {};
}

IntegrationOutcome IntegrateOverContourRegionAC(ShowDoc& doc, int code,
                                                const ShowSpace::CContour& contour,
                                                IntegralResultAC& r) {
    r.Clear();
    const AcIntegrator integrator(doc, code);
    // Code 21 sums each block apart, divided by its conductivity.
    PostBlock* current = nullptr;
    IntegralResultAC own;
    double sigma = 0.0;
    const auto flush = [&] {
        if (current != nullptr && code == 21 && sigma != 0.0) {
            for (int i = 4; i <= 6; ++i) own.v[i] /= sigma;
            r.Add(own);
        }
        own.Clear();
    };
    IntegrationOutcome outcome = ShowSpace::WalkRegionTriangles(
        doc, contour,
        [&](PostBlock& block, const FieldPoint& a, const FieldPoint& b, const FieldPoint& c) {
            if (code != 21) {
                integrator.Triangle(block, a, b, c, r);
                return;
            }
            if (&block != current) {
                flush();
                current = &block;
                const AcMaterial mat = FieldEvaluator::MaterialOf(doc, &block);
                sigma = mat.conducting ? mat.sigma[0] : 0.0;
            }
            integrator.Triangle(block, a, b, c, own);
        });
    flush();
    if (!outcome.Ok()) {
        r.Clear();
        return outcome;
    }
    ScaleRegionIntegralAC(doc, code, r);
    return {};
}

IntegrationOutcome IntegrateOverAreasAC(ShowDoc& doc, int code, IntegralResultAC& r,
                                        const ShowSpace::BlockLabelData* label) {
    return IntegrateBlocksAC(doc, code, r, [&](const PostBlock& block) {
        return label == nullptr || block.data == label;
    });
}

IntegrationOutcome IntegrateOverConductorAC(ShowDoc& doc, int code, IntegralResultAC& r,
                                            const Conductor& conductor) {
    return IntegrateBlocksAC(
        doc, code, r, [&](const PostBlock& block) { return doc.ConductorOf(block) == &conductor; });
}

void ScaleContourIntegralAC(const ShowDoc& doc, int code, IntegralResultAC& r) {
    const double d = doc.GetUnitsPerMetre() > 0.0 ? doc.GetUnitsPerMetre() : 1.0;
    const bool axi = doc.IsAxisymmetric();
    const bool tangential = code == 2 || code == 4;
    const double a = r.v[17];
    double b = r.v[19];
    if (axi) {
        b *= kAcTwoPi;
        if (!tangential) r.Scale(kAcTwoPi);
        if (code == 15) r.v[8] = r.v[10] = r.v[12] = 0.0;
    }
    const double e = axi ? b / d / d : b / d;
    r.Divide(axi && !tangential ? d * d : d);
    if (code == 16) r.Divide(d);
    r.v[17] = a / d;
    r.v[19] = e;
    if (code == 100) r.v[0] = a / d;
    if (code == 101) r.v[0] = e;
    if (!axi) {
        const double depth = DepthOf(doc);
        r.ScaleExtent(depth);
        if (!(GetIntegralDescriptor(code, doc.GetProblemKind()) & 0x200)) r.ScaleValues(depth);
    }
}

void ScaleRegionIntegralAC(const ShowDoc& doc, int code, IntegralResultAC& r) {
    const double d = doc.GetUnitsPerMetre() > 0.0 ? doc.GetUnitsPerMetre() : 1.0;
    const bool axi = doc.IsAxisymmetric();
    if (axi) {
        const double area2 = r.v[18], volume = r.v[20];
        if (code == 18 || code == 19 || code == 20 || code == 201) {
            // Cross-section integrals: no 2 pi r, one length less.
            r.v[2] *= d;
            r.v[3] *= d;
        } else {
            r.Scale(kAcTwoPi);
        }
        if (code == 23) r.v[8] = r.v[10] = r.v[12] = 0.0;
        r.v[20] = volume * kAcTwoPi;
        r.v[18] = area2;
    } else {
        r.v[20] = r.v[18] / 2.0;
    }
    if (d != 1.0) {
        r.Divide(axi ? d * d * d : d * d);
        if (axi) r.v[18] *= d;
    }
    if (code == 24) {
        for (int i = 4; i <= 6; ++i) r.v[i] /= d;
    } else {
        if (code >= 12 && code <= 14) r.Scale(0.5);
        if (code == 102) r.v[0] = r.v[20];
        if (code == 103) r.v[0] = r.v[18] / 2.0;
        if (code == 17) {
            // The mean over the cross-section (axisymmetric: of 2 pi r a).
            const double k = r.v[18] == 0.0 ? 0.0 : 2.0 / r.v[18];
            r.v[2] *= k;
            r.v[3] *= k;
        }
    }
    if (!axi) {
        const double depth = DepthOf(doc);
        r.ScaleExtent(depth);
        if (!(GetIntegralDescriptor(code, doc.GetProblemKind()) & 0x200)) r.ScaleValues(depth);
    }
}

}  // namespace ShowSpaceEddy
