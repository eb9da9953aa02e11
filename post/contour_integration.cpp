#include "post/contour_integration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/math_constants.h"
#include "post/contour.h"
#include "post/integral_tables.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

struct Vec {
    double x = 0.0;
    double y = 0.0;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Norm2(Vec a) { return Dot(a, a); }

Vec StoredV(const FieldPoint& p) { return {p.V[0], p.V[1]}; }
Vec ToVec(FloatPoint p) { return {p.x, p.y}; }

Vec SecondOf(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& p) {
    return ToVec(SecondVector(ctx, mat, p, {p.V[0], p.V[1]}));
}

// The vector of a point in the block's material frame.
FloatPoint MaterialFrameV(const BlockMaterial& mat, const FieldPoint& p) {
    const FloatPoint v{p.V[0], p.V[1]};
    return mat.HasPolarAxes() ? RotatePointByDirection(v, {p.x, p.y}, +1) : v;
}

// sum over i, j, k of a_i b_j r_k times 6 (i = j = k), 2 (two equal) or 1
// (all different): 120 / C times the exact integral of a b r over a
// triangle with linear a, b and r.
template <class Product>
double TripleSum(const Product& ab, const double r[3]) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) {
                const int equal = (i == j) + (j == k) + (i == k);
                const double w = equal == 3 ? 6.0 : (equal == 1 ? 2.0 : 1.0);
                sum += w * ab(i, j) * r[k];
            }
    return sum;
}

// 24 / C times the exact integral of a b over a triangle with linear a, b:
// the sum over i of a_i b_i plus (sum a)(sum b).
template <class Product>
double PairSum(const Product& ab) {
    double diagonal = 0.0;
    double all = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            all += ab(i, j);
            if (i == j) diagonal += ab(i, j);
        }
    return diagonal + all;
}

// The exact integral of a linear scalar q (times r in axisymmetric
// geometry) over a triangle of doubled area C.
double LinearIntegral(bool axisymmetric, double C, const double q[3], const double r[3]) {
    if (!axisymmetric) return C * (q[0] + q[1] + q[2]) / 6.0;
    return C *
           ((q[0] + q[1]) * (r[0] + r[1]) + (q[1] + q[2]) * (r[1] + r[2]) +
            (q[0] + q[2]) * (r[0] + r[2])) /
           24.0;
}

// The exact integral of a product of two linear functions (times r in
// axisymmetric geometry).
template <class Product>
double ProductIntegral(bool axisymmetric, double C, const Product& ab, const double r[3]) {
    if (!axisymmetric) return C * PairSum(ab) / 24.0;
    return C * TripleSum(ab, r) / 120.0;
}

struct StressForce {
    double x = 0.0;
    double y = 0.0;
};

// The Maxwell stress of the pair (V, T) applied to the (unnormalised)
// normal n.
StressForce Traction(Vec V, Vec T, Vec n) {
    const double txx = (T.x * V.x - T.y * V.y) / 2.0;
    const double txy = (V.x * T.y + T.x * V.y) / 2.0;
    const double tyy = -txx;
    return {txx * n.x + txy * n.y, txy * n.x + tyy * n.y};
}

int CodeFlagsNoDepth(const FieldContext& ctx, int code) {
    return (GetIntegralFlags(ctx.fieldKind, ctx.problemKind, code) & IntegralFlag::kNoDepth) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Integrands

void LinePieceIntegral(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& end,
                       const FieldPoint& start, int code, IntegralResult& r) {
    const Vec t{static_cast<double>(end.x) - start.x, static_cast<double>(end.y) - start.y};
    const double d = std::sqrt(Norm2(t));
    const double r1 = end.y;
    const double r2 = start.y;
    const bool axi = ctx.axisymmetric;
    r[2] += d;
    r[4] += axi ? d * (r1 + r2) / 2.0 : d;
    const Vec nd{t.y, -t.x};

    switch (code) {
        case 0: {
            const double f1 = end.U;
            const double f2 = start.U;
            double value =
                axi ? d * ((2 * r2 + r1) * f2 + (r2 + 2 * r1) * f1) / 6.0 : d * (f1 + f2) / 2.0;
            if (ctx.axisymmetricMagnetic) value *= kTwoPi;
            r[0] += value;
            break;
        }
        case 2:
        case 4: {
            const Vec v1 = code == 2 ? StoredV(end) : SecondOf(ctx, mat, end);
            const Vec v2 = code == 2 ? StoredV(start) : SecondOf(ctx, mat, start);
            r[0] += Dot(0.5 * (v1 + v2), t);
            break;
        }
        case 3:
        case 5: {
            const Vec v1 = code == 3 ? StoredV(end) : SecondOf(ctx, mat, end);
            const Vec v2 = code == 3 ? StoredV(start) : SecondOf(ctx, mat, start);
            r[0] += axi ? (Dot(v1, nd) * (2 * r1 + r2) + Dot(v2, nd) * (r1 + 2 * r2)) / 6.0
                        : Dot(0.5 * (v1 + v2), nd);
            break;
        }
        case 10: {
            const Vec v1 = StoredV(end), v2 = StoredV(start);
            const Vec t1 = SecondOf(ctx, mat, end), t2 = SecondOf(ctx, mat, start);
            const double a11 = Dot(v1, t1), a22 = Dot(v2, t2), a12 = Dot(v1, t2), a21 = Dot(v2, t1);
            r[0] +=
                axi ? d * ((a12 + a21) * (r1 + r2) + a22 * (3 * r2 + r1) + a11 * (3 * r1 + r2)) /
                          12.0
                    : d * (2 * a11 + 2 * a22 + a12 + a21) / 6.0;
            break;
        }
        case 15:
        case 16: {
            const Vec v1 = StoredV(end), v2 = StoredV(start);
            const Vec t1 = SecondOf(ctx, mat, end), t2 = SecondOf(ctx, mat, start);
            const StressForce F1 = Traction(v1, t1, nd);
            const StressForce F2 = Traction(v2, t2, nd);
            const StressForce Fs = Traction(v1 + v2, t1 + t2, nd);
            if (code == 15) {
                if (axi) {
                    r[0] += (2 * r1 * F1.x + 2 * r2 * F2.x + (r1 + r2) * Fs.x) / 12.0;
                    r[1] += (2 * r1 * F1.y + 2 * r2 * F2.y + (r1 + r2) * Fs.y) / 12.0;
                } else {
                    r[0] += (F1.x + F2.x + Fs.x) / 6.0;
                    r[1] += (F1.y + F2.y + Fs.y) / 6.0;
                }
            } else {
                const double x1 = end.x, y1 = end.y, x2 = start.x, y2 = start.y;
                r[0] += (2 * (x1 * F1.y - y1 * F1.x) + 2 * (x2 * F2.y - y2 * F2.x) +
                         (x1 + x2) * Fs.y - (y1 + y2) * Fs.x) /
                        12.0;
            }
            break;
        }
        default:
            break;
    }
}

void TriangleIntegral(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& p1,
                      const FieldPoint& p2, const FieldPoint& p3, int code, IntegralResult& r) {
    const FieldPoint* p[3] = {&p1, &p2, &p3};
    const double C = (static_cast<double>(p2.x) - p1.x) * (static_cast<double>(p3.y) - p1.y) -
                     (static_cast<double>(p3.x) - p1.x) * (static_cast<double>(p2.y) - p1.y);
    const bool axi = ctx.axisymmetric;
    double rr[3];
    for (int i = 0; i < 3; ++i) rr[i] = p[i]->y;
    r[6] = C;
    r[3] += C;
    if (axi) r[5] += C * (rr[0] + rr[1] + rr[2]) / 6.0;

    auto vectors = [&](bool second, Vec out[3]) {
        for (int i = 0; i < 3; ++i) out[i] = second ? SecondOf(ctx, mat, *p[i]) : StoredV(*p[i]);
    };

    switch (code) {
        case 1:
        case 17: {
            double f[3];
            for (int i = 0; i < 3; ++i) {
                f[i] = p[i]->U;
                if (axi && ctx.axisymmetricMagnetic) f[i] = rr[i] != 0.0 ? f[i] / rr[i] : 0.0;
            }
            r[0] += LinearIntegral(axi, C, f, rr);
            break;
        }
        case 6:
        case 8: {
            Vec v[3];
            vectors(code == 8, v);
            const double qx[3] = {v[0].x, v[1].x, v[2].x};
            const double qy[3] = {v[0].y, v[1].y, v[2].y};
            r[0] += LinearIntegral(axi, C, qx, rr);
            r[1] += LinearIntegral(axi, C, qy, rr);
            break;
        }
        case 7:
        case 9: {
            Vec v[3];
            vectors(code == 9, v);
            r[0] += ProductIntegral(
                axi, C, [&](int i, int j) { return Dot(v[i], v[j]); }, rr);
            break;
        }
        case 11:
        case 12:
        case 13:
        case 14: {
            const bool densityForm =
                (code == 13 || code == 14) && (mat.IsCurve() || mat.HasCoercive());
            if (densityForm) {
                double e[3];
                for (int i = 0; i < 3; ++i)
                    e[i] = code == 13 ? EnergyDensity(ctx, mat, *p[i], MaterialFrameV(mat, *p[i]))
                                      : CoEnergyDensity(ctx, mat, *p[i], {p[i]->V[0], p[i]->V[1]});
                r[0] += 2.0 * LinearIntegral(axi, C, e, rr);
                break;
            }
            Vec v[3], t[3];
            vectors(false, v);
            vectors(true, t);
            if (mat.HasCoercive()) {
                double a[3], b[3];
                for (int i = 0; i < 3; ++i) {
                    const FloatPoint vm = MaterialFrameV(mat, *p[i]);
                    a[i] = std::hypot(static_cast<double>(vm.x) - mat.remanent.x,
                                      static_cast<double>(vm.y) - mat.remanent.y);
                    b[i] = std::sqrt(Norm2(t[i]));
                }
                r[0] += ProductIntegral(
                    axi, C, [&](int i, int j) { return a[i] * b[j]; }, rr);
            } else {
                r[0] += ProductIntegral(
                    axi, C, [&](int i, int j) { return Dot(v[i], t[j]); }, rr);
            }
            break;
        }
        case 18:
        case 19:
        case 20:
        case 201: {
            double q[3];
            for (int i = 0; i < 3; ++i) {
                const double source = SourceCurrentDensity(ctx, mat, *p[i], ctx.layerTime);
                const double eddy = EddyCurrentDensity(ctx, mat, *p[i]);
                switch (code) {
                    case 18:
                        q[i] = source + eddy;
                        break;
                    case 19:
                        q[i] = source;
                        break;
                    case 20:
                        q[i] = eddy;
                        break;
                    default:
                        q[i] = mat.IsConducting() ? source + eddy : 1.0;
                        break;
                }
            }
            r[0] += C * (q[0] + q[1] + q[2]) / 6.0;
            break;
        }
        case 21: {
            double q[3];
            for (int i = 0; i < 3; ++i)
                q[i] = SourceCurrentDensity(ctx, mat, *p[i], ctx.layerTime) +
                       EddyCurrentDensity(ctx, mat, *p[i]);
            r[0] += ProductIntegral(
                axi, C, [&](int i, int j) { return q[i] * q[j]; }, rr);
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Scaling

void ScaleContourIntegral(const FieldContext& ctx, std::uint32_t descriptor, IntegralResult& r) {
    const int c = DescriptorCode(descriptor);
    const double L = ctx.unitsPerMetre;
    const bool axi = ctx.axisymmetric;
    const bool tangential = c == 2 || c == 4;
    double a = r[2];
    double b = r[4];
    if (axi) {
        b *= kTwoPi;
        if (!tangential) r.Scale(kTwoPi);
        if (c == 15) r[1] = 0.0;
    }
    a /= L;
    b = axi ? b / (L * L) : b / L;
    r.DivideBy((tangential || !axi) ? L : L * L);
    if (c == 16) r.DivideBy(L);
    r[2] = a;
    r[4] = b;
    if (c == 100) r[0] = a;
    if (c == 101) r[0] = b;
    if (!axi) {
        r.ScaleSecondPair(ctx.depth);
        if (!CodeFlagsNoDepth(ctx, c)) r.ScaleValue(ctx.depth);
    }
}

void ScaleIntegral(const FieldContext& ctx, std::uint32_t descriptor, IntegralResult& r) {
    const int c = DescriptorCode(descriptor);
    const double L = ctx.unitsPerMetre;
    const bool axi = ctx.axisymmetric;
    if (axi) {
        const double volume = kTwoPi * r[5];
        const double doubledArea = r[3];
        if (c == 18 || c == 19 || c == 20 || c == 201)
            r.ScaleValue(L);
        else
            r.Scale(kTwoPi);
        if (ctx.axisymmetricMagnetic && c == 1) r.Scale(L);
        r[5] = volume;
        r[3] = doubledArea;
    } else {
        r[5] = r[3] / 2.0;
    }
    if (L != 1.0) {
        r.DivideBy(axi ? L * L * L : L * L);
        if (axi) r[3] *= L;
    }
    if (c == 17) {
        if (r[3] == 0.0) {
            r[0] = r[1] = 0.0;
        } else {
            r.ScaleValue((axi ? L : 1.0) * 2.0 / r[3]);
        }
    } else if (c == 12 || c == 13 || c == 14) {
        r.DivideBy(2.0);
    } else if (c == 102) {
        r[0] = r[5];
    } else if (c == 103) {
        r[0] = r[3] / 2.0;
    }
    if (!axi) {
        r.ScaleSecondPair(ctx.depth);
        if (!CodeFlagsNoDepth(ctx, c)) r.ScaleValue(ctx.depth);
    }
}

// ---------------------------------------------------------------------------
// Mesh traversal

namespace {

// A triangle of a block mesh, its nodes counter-clockwise.
struct MeshTriangle {
    const FieldPoint* node[3];
};

std::string MeshErrorText(const FieldPoint* where, const char* what) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "Contour integration error:\npoint: (%g, %g)\n%s",
                  where != nullptr ? static_cast<double>(where->x) : 0.0,
                  where != nullptr ? static_cast<double>(where->y) : 0.0, what);
    return buffer;
}

double SignedDoubledArea(const FieldPoint& a, const FieldPoint& b, const FieldPoint& c) {
    return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
           (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
}

// The triangles of a block: the faces of its half-edge map (a face is
// walked by going to the twin and on to the next half around the node
// reached). Every triangle of the mesh is traced with one orientation and
// the face around the block's outside with the other, so the faces of the
// majority orientation are the triangles (each is stored counter-clockwise).
// A face of that orientation with more than three nodes is a hole of the
// block when it runs along the block's boundary and a mesh error when it
// does not; a ring with a null link or a face that does not close is a mesh
// error too. Faces of zero area add nothing and are left out.
IntegrationOutcome CollectTriangles(const PostBlock& block, std::vector<MeshTriangle>& out) {
    out.clear();
    struct Face {
        std::vector<const FieldPoint*> nodes;
        double area = 0.0;
        bool onBoundary = false;
    };
    std::vector<Face> faces;
    std::unordered_set<const HalfEdge*> visited;
    std::unordered_set<const HalfEdge*> boundaryHalves;
    for (std::size_t k = 0; k < block.meshEdges.size() && k < block.boundaryCount; ++k) {
        boundaryHalves.insert(&block.meshEdges[k].half[0]);
        boundaryHalves.insert(&block.meshEdges[k].half[1]);
    }
    const std::size_t limit = 2 * block.meshEdges.size() + 2;
    for (const MeshEdge& edge : block.meshEdges) {
        for (const HalfEdge& start : edge.half) {
            if (visited.count(&start)) continue;
            Face face;
            const HalfEdge* h = &start;
            std::size_t steps = 0;
            do {
                if (h->node == nullptr || h->Twin()->next == nullptr || ++steps > limit)
                    return {IntegrationStatus::MeshError,
                            MeshErrorText(h->node, "a mesh face of the block does not close")};
                visited.insert(h);
                face.nodes.push_back(h->node);
                if (boundaryHalves.count(h)) face.onBoundary = true;
                h = h->Twin()->next;
            } while (h != &start);
            for (std::size_t k = 0; k < face.nodes.size(); ++k) {
                const FieldPoint& a = *face.nodes[k];
                const FieldPoint& b = *face.nodes[(k + 1) % face.nodes.size()];
                face.area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
            }
            faces.push_back(std::move(face));
        }
    }
    int positive = 0;
    int negative = 0;
    for (const Face& f : faces) {
        if (f.nodes.size() != 3 || f.area == 0.0) continue;
        (f.area > 0.0 ? positive : negative) += 1;
    }
    const bool innerPositive = positive >= negative;
    for (const Face& f : faces) {
        if (f.area == 0.0 || (f.area > 0.0) != innerPositive) continue;
        if (f.nodes.size() != 3) {
            if (f.onBoundary) continue;
            return {IntegrationStatus::MeshError,
                    MeshErrorText(f.nodes.front(), "a mesh face of the block is no triangle")};
        }
        MeshTriangle t{{f.nodes[0], f.nodes[1], f.nodes[2]}};
        if (!innerPositive) std::swap(t.node[1], t.node[2]);
        out.push_back(t);
    }
    return {};
}

// A point of a region polygon.
struct PolyPoint {
    double x = 0.0;
    double y = 0.0;
};

struct RegionPolygon {
    std::vector<PolyPoint> points;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounding box
};

// Segments per arc: the chord's distance from the arc stays below 1e-6 of
// the radius.
int ArcSegments(double sweep) {
    const double step = 2.0 * std::acos(1.0 - 1e-6);
    return std::max(4, static_cast<int>(std::ceil(std::fabs(sweep) / step)));
}

void AppendPart(const CLinePart& part, std::vector<PolyPoint>& out) {
    const EdgeTip* tip = part.tip;
    if (!part.IsFree() && tip != nullptr && tip->edge != nullptr && !tip->edge->nodes.empty()) {
        const auto& nodes = tip->edge->nodes;
        const std::size_t n = nodes.size();
        for (std::size_t k = 0; k + 1 < n; ++k) {
            const FieldPoint& p = tip->side == 0 ? nodes[k].point : nodes[n - 1 - k].point;
            out.push_back({p.x, p.y});
        }
        return;
    }
    if (part.IsArc()) {
        const int segments = ArcSegments(part.SweepAngle());
        for (int k = 0; k < segments; ++k) {
            const FloatPoint p = part.PointAt(static_cast<double>(k) / segments);
            out.push_back({p.x, p.y});
        }
        return;
    }
    out.push_back({part.start.x, part.start.y});
}

template <class Fn>
void ForEachPart(const CBranch& branch, Fn&& fn) {
    const int count = branch.PartCount();
    const CLinePart* part = branch.first;
    for (int k = 0; part != nullptr && k < count; ++k, part = part->next) fn(*part);
}

}  // namespace

// The walks of one contour's parts in order, for one state of one
// document's mesh and one way of searching.
struct ContourWalkCache {
    const ShowDoc* doc = nullptr;
    std::uint64_t generation = 0;
    WalkSearch search = WalkSearch::Fastest;
    std::vector<CLinePart> parts;  // as walked, links cleared
    std::vector<CContourWalker> walkers;

    bool Fits(const ShowDoc& d, WalkSearch s, const std::vector<CLinePart>& p) const {
        if (doc != &d || generation != d.MeshGeneration() || search != s ||
            parts.size() != p.size())
            return false;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const CLinePart& a = parts[i];
            const CLinePart& b = p[i];
            // Compared as stored: a coordinate that is not a number never
            // matches, and such a part has no pieces to keep.
            if (a.flags != b.flags || a.tip != b.tip || a.start.x != b.start.x ||
                a.start.y != b.start.y || a.end.x != b.end.x || a.end.y != b.end.y ||
                a.startKind != b.startKind || a.startRef != b.startRef ||
                a.endKind != b.endKind || a.endRef != b.endRef || a.centre.x != b.centre.x ||
                a.centre.y != b.centre.y || a.radius != b.radius)
                return false;
        }
        return true;
    }
};

namespace {

RegionPolygon PolygonOf(const CBranch& branch) {
    RegionPolygon poly;
    ForEachPart(branch, [&](const CLinePart& part) { AppendPart(part, poly.points); });
    if (!poly.points.empty()) {
        poly.x0 = poly.x1 = poly.points[0].x;
        poly.y0 = poly.y1 = poly.points[0].y;
        for (const PolyPoint& p : poly.points) {
            poly.x0 = std::min(poly.x0, p.x);
            poly.x1 = std::max(poly.x1, p.x);
            poly.y0 = std::min(poly.y0, p.y);
            poly.y1 = std::max(poly.y1, p.y);
        }
    }
    return poly;
}

// Clips a polygon by the half-plane left of a -> b (Sutherland-Hodgman).
// The signed integrals over the result equal those over the intersection:
// the zero-width bridges a concave polygon leaves along the clip line
// cancel.
void ClipByEdge(const std::vector<PolyPoint>& in, PolyPoint a, PolyPoint b,
                std::vector<PolyPoint>& out) {
    out.clear();
    const std::size_t n = in.size();
    if (n == 0) return;
    auto side = [&](const PolyPoint& p) {
        return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    };
    for (std::size_t k = 0; k < n; ++k) {
        const PolyPoint& p = in[k];
        const PolyPoint& q = in[(k + 1) % n];
        const double sp = side(p);
        const double sq = side(q);
        if (sp >= 0.0) out.push_back(p);
        if ((sp > 0.0 && sq < 0.0) || (sp < 0.0 && sq > 0.0)) {
            const double s = sp / (sp - sq);
            out.push_back({p.x + s * (q.x - p.x), p.y + s * (q.y - p.y)});
        }
    }
}

// The point record at (x, y) from the linear values of a triangle.
FieldPoint Interpolate(const MeshTriangle& t, double x, double y) {
    const FieldPoint& a = *t.node[0];
    const FieldPoint& b = *t.node[1];
    const FieldPoint& c = *t.node[2];
    const double D = SignedDoubledArea(a, b, c);
    const double wb = ((x - a.x) * (static_cast<double>(c.y) - a.y) -
                       (static_cast<double>(c.x) - a.x) * (y - a.y)) /
                      D;
    const double wc = ((static_cast<double>(b.x) - a.x) * (y - a.y) -
                       (x - a.x) * (static_cast<double>(b.y) - a.y)) /
                      D;
    const double wa = 1.0 - wb - wc;
    auto mix = [&](float fa, float fb, float fc) {
        return static_cast<float>(wa * fa + wb * fb + wc * fc);
    };
    FieldPoint p;
    p.x = static_cast<float>(x);
    p.y = static_cast<float>(y);
    p.U = mix(a.U, b.U, c.U);
    p.dUdt = mix(a.dUdt, b.dUdt, c.dUdt);
    for (int i = 0; i < 2; ++i) p.V[i] = mix(a.V[i], b.V[i], c.V[i]);
    for (int i = 0; i < 3; ++i) p.T[i] = mix(a.T[i], b.T[i], c.T[i]);
    return p;
}

// Hands the part of triangle `t` inside `poly` to `emit` as triangles
// (signed by the polygon's orientation).
template <class Emit>
void ClipTriangle(const MeshTriangle& t, const RegionPolygon& poly, std::vector<PolyPoint>& work1,
                  std::vector<PolyPoint>& work2, Emit&& emit) {
    double tx0 = t.node[0]->x, tx1 = tx0, ty0 = t.node[0]->y, ty1 = ty0;
    for (int i = 1; i < 3; ++i) {
        tx0 = std::min<double>(tx0, t.node[i]->x);
        tx1 = std::max<double>(tx1, t.node[i]->x);
        ty0 = std::min<double>(ty0, t.node[i]->y);
        ty1 = std::max<double>(ty1, t.node[i]->y);
    }
    if (tx1 < poly.x0 || tx0 > poly.x1 || ty1 < poly.y0 || ty0 > poly.y1) return;
    work1 = poly.points;
    for (int i = 0; i < 3; ++i) {
        const FieldPoint& a = *t.node[i];
        const FieldPoint& b = *t.node[(i + 1) % 3];
        ClipByEdge(work1, {a.x, a.y}, {b.x, b.y}, work2);
        std::swap(work1, work2);
        if (work1.size() < 3) return;
    }
    // A triangle wholly inside a counter-clockwise polygon is integrated from
    // its node records.
    double area = 0.0;
    for (std::size_t k = 0; k < work1.size(); ++k) {
        const PolyPoint& a = work1[k];
        const PolyPoint& b = work1[(k + 1) % work1.size()];
        area += a.x * b.y - b.x * a.y;
    }
    const double full = SignedDoubledArea(*t.node[0], *t.node[1], *t.node[2]);
    if (std::fabs(area - full) <= 1e-12 * std::fabs(full)) {
        emit(*t.node[0], *t.node[1], *t.node[2]);
        return;
    }
    if (area == 0.0) return;
    const FieldPoint first = Interpolate(t, work1[0].x, work1[0].y);
    FieldPoint previous = Interpolate(t, work1[1].x, work1[1].y);
    for (std::size_t k = 2; k < work1.size(); ++k) {
        const FieldPoint current = Interpolate(t, work1[k].x, work1[k].y);
        emit(first, previous, current);
        previous = current;
    }
}

// Adds the integral over the part of triangle `t` inside `poly` (signed by
// the polygon's orientation).
void ClippedTriangleIntegral(const FieldContext& ctx, const BlockMaterial& mat,
                             const MeshTriangle& t, const RegionPolygon& poly, int code,
                             IntegralResult& r, std::vector<PolyPoint>& work1,
                             std::vector<PolyPoint>& work2) {
    ClipTriangle(t, poly, work1, work2,
                 [&](const FieldPoint& a, const FieldPoint& b, const FieldPoint& c) {
                     TriangleIntegral(ctx, mat, a, b, c, code, r);
                 });
}

// The closed branches of a contour as polygons.
std::vector<RegionPolygon> RegionPolygonsOf(const CContour& contour) {
    std::vector<RegionPolygon> polygons;
    contour.ForEachBranch([&](const CBranch* branch) {
        if (!branch->IsClosed()) return;
        RegionPolygon poly = PolygonOf(*branch);
        if (poly.points.size() >= 3) polygons.push_back(std::move(poly));
    });
    return polygons;
}

// Hands the triangles of a solved block (or their parts inside the
// polygons) to the sink, the block made current.
IntegrationOutcome WalkBlockPart(ShowDoc& doc, PostBlock& block,
                                 const std::vector<RegionPolygon>* polygons,
                                 const TriangleSink& sink) {
    if (!block.IsSolved()) return {};
    doc.SetCurrentBlock(&block);
    doc.BuildBoundaryRing(block);
    std::vector<MeshTriangle> triangles;
    IntegrationOutcome outcome = CollectTriangles(block, triangles);
    if (!outcome.Ok()) return outcome;
    const auto emit = [&](const FieldPoint& a, const FieldPoint& b, const FieldPoint& c) {
        sink(block, a, b, c);
    };
    std::vector<PolyPoint> work1, work2;
    for (const MeshTriangle& t : triangles) {
        if (polygons == nullptr) {
            emit(*t.node[0], *t.node[1], *t.node[2]);
            continue;
        }
        for (const RegionPolygon& poly : *polygons) ClipTriangle(t, poly, work1, work2, emit);
    }
    return {};
}

// Integrates one block: the whole block, or its part inside the polygons.
// Code 21 goes through a cleared record divided by the block's
// conductivity.
IntegrationOutcome IntegrateBlockPart(ShowDoc& doc, const FieldContext& ctx, int code,
                                      PostBlock& block, const std::vector<RegionPolygon>* polygons,
                                      IntegralResult& r) {
    if (!block.IsSolved()) return {};
    const BlockMaterial mat = BlockMaterial::Of(&block);
    if (code == 21 && (!mat.IsConducting() || mat.sigma == 0.0f)) return {};
    doc.SetCurrentBlock(&block);
    doc.BuildBoundaryRing(block);
    std::vector<MeshTriangle> triangles;
    IntegrationOutcome outcome = CollectTriangles(block, triangles);
    if (!outcome.Ok()) return outcome;
    IntegralResult own;
    IntegralResult& target = code == 21 ? own : r;
    std::vector<PolyPoint> work1, work2;
    for (const MeshTriangle& t : triangles) {
        if (polygons == nullptr) {
            TriangleIntegral(ctx, mat, *t.node[0], *t.node[1], *t.node[2], code, target);
            continue;
        }
        for (const RegionPolygon& poly : *polygons)
            ClippedTriangleIntegral(ctx, mat, t, poly, code, target, work1, work2);
    }
    if (code == 21) {
        own[0] /= mat.sigma;
        r.Add(own);
    }
    return {};
}

// The electric flux (the charge, code 5 of electrostatics) through pieces of
// a contour that run along the mesh boundary of a label's region: a
// conductor's surface, an outer boundary or an interface with another label.
// The nodal field there is fitted from one side only and lags the face
// value by about a third of an element, which puts the charge on a curved
// conductor some percent low. The weak form of Gauss's law gives the face
// flux without that bias: for a mesh node i of the region,
//   R_i = sum over its triangles of ∫ grad(phi_i)·D dA = ∮ phi_i D·n ds
// over the region's boundary (n outward), with D the triangle's own flux
// density from its nodal potentials; in the axisymmetric class both sides
// carry the radius. Each boundary mesh edge takes the share L / 2 of each of
// its nodes' boundary length, so a contour round a whole conductor sums
// every node's R_i once: the charge the solved potentials hold. The region
// is every solved block of the piece's label (joins between blocks of one
// label are no boundary); a region with a charge density, or one whose mesh
// cannot be walked, keeps the nodal integrand.
//
// On a conductor (a mesh edge whose two nodes lie on edges of a fixed
// potential or of a floating conductor) the node's flux belongs to the
// conductor alone: the flux of a natural boundary is 0 in the weak sense,
// and an interface between two labels passes on what it takes from one
// side. There the residual is summed over the triangles of every label
// around the node and shared among the node's conductor mesh edges only
// (each face of such an edge by its half length); shared among every
// boundary edge of one label's region it would leave a part of the
// conductor's charge on the flux-free faces and interfaces beside it.
class EsBoundaryCharge {
  public:
    EsBoundaryCharge(ShowDoc& doc, const FieldContext& ctx) : m_doc(doc), m_ctx(ctx) {}

    // Adds the flux through the piece (running from `start` to `end`) when
    // it covers a whole boundary mesh edge of its block's region; false
    // (nothing added) otherwise.
    bool AddPiece(PostBlock& block, const FieldPoint& start, const FieldPoint& end,
                  IntegralResult& r) {
        // The region's residuals are built only for a piece that can cover
        // one of its mesh edges: one whose ends can both be nodes.
        // A boundary mesh edge of a region lies on the model's edges round
        // its blocks: a piece with an end off every edge (a contour through
        // the inside of a region) covers none, and the region's triangles
        // are not summed for it.
        if (!MayBeOnEdge(start) || !MayBeOnEdge(end)) return false;
        if (!MayBeNode(start) || !MayBeNode(end)) return false;
        const Region& region = RegionOf(block);
        if (!region.valid) return false;
        const auto a = region.nodes.find(start.number);
        const auto b = region.nodes.find(end.number);
        if (a == region.nodes.end() || b == region.nodes.end()) return false;
        if (!IsAt(a->second, start) || !IsAt(b->second, end)) return false;
        const auto edge = region.edges.find(EdgeKey(a->first, b->first));
        if (edge == region.edges.end() || edge->second.triangles != 1) return false;
        const double dx = static_cast<double>(end.x) - start.x;
        const double dy = static_cast<double>(end.y) - start.y;
        const double length = std::hypot(dx, dy);
        r[2] += length;
        r[4] += m_ctx.axisymmetric ? length * (static_cast<double>(start.y) + end.y) / 2.0 : length;
        // The region on the left of the direction of travel: the right
        // normal, along which the nodal integrand counts, is its outward one.
        const double side =
            dx * (edge->second.oppositeY - start.y) - dy * (edge->second.oppositeX - start.x);
        const double sign = side > 0.0 ? 1.0 : -1.0;
        const Conductors& conductors = ConductorNodes();
        if (conductors.valid && conductors.fixed.count(a->first) != 0 &&
            conductors.fixed.count(b->first) != 0) {
            for (const std::int32_t number : {a->first, b->first}) {
                const auto node = conductors.whole.nodes.find(number);
                const auto share = conductors.faceLength.find(number);
                if (node == conductors.whole.nodes.end() || share == conductors.faceLength.end() ||
                    share->second <= 0.0)
                    continue;
                r[0] += sign * node->second.residual * (0.5 * length / share->second);
            }
            return true;
        }
        for (const Node* node : {&a->second, &b->second}) {
            if (node->boundaryLength <= 0.0) continue;
            r[0] += sign * node->residual * (0.5 * length / node->boundaryLength);
        }
        return true;
    }

  private:
    struct Node {
        double residual = 0.0;
        double boundaryLength = 0.0;  // half the boundary mesh edges at the node
        float x = 0.0f, y = 0.0f;
    };
    struct EdgeUse {
        int triangles = 0;
        double oppositeX = 0.0, oppositeY = 0.0;
    };
    struct EdgeHash {
        std::size_t operator()(const std::pair<std::int32_t, std::int32_t>& e) const {
            return std::hash<std::int64_t>{}((static_cast<std::int64_t>(e.first) << 32) ^
                                             static_cast<std::uint32_t>(e.second));
        }
    };
    struct Region {
        bool valid = false;
        // The solved blocks whose triangles it sums.
        int blocks = 0;
        std::unordered_map<std::int32_t, Node> nodes;
        std::unordered_map<std::pair<std::int32_t, std::int32_t>, EdgeUse, EdgeHash> edges;
    };
    // The nodes of the conductors' edges, the residuals over every solved
    // block, and per conductor node the half lengths of its conductor mesh
    // edges, once per face (a triangle of some label on that side).
    struct Conductors {
        bool valid = false;
        std::unordered_set<std::int32_t> fixed;
        Region whole;
        std::unordered_map<std::int32_t, double> faceLength;
    };

    const Conductors& ConductorNodes() {
        if (m_conductorsBuilt) return m_conductors;
        m_conductorsBuilt = true;
        Conductors& c = m_conductors;
        for (const PostEdge& edge : m_doc.m_Edges) {
            const EdgeLabelData* data = edge.data;
            if (data == nullptr || (edge.flags & PostEdge::kSolved) == 0) continue;
            if ((data->flags & (EdgeLabelData::kLinear | EdgeLabelData::kCode140)) == 0) continue;
            for (const EdgeNode& node : edge.nodes) c.fixed.insert(node.point.number);
        }
        if (c.fixed.empty()) return c;
        c.whole.valid = true;
        PostBlock* current = m_doc.GetCurrentBlock();
        for (PostBlock& block : m_doc.m_Blocks) {
            if (!block.IsSolved()) continue;
            // Each label's triangles on their own, so that a join between
            // labels counts as two faces. The region of a label of this one
            // block, when a piece along it built it already, holds the same
            // sums from the same triangles in the same order: it is taken
            // as it is instead of being summed again.
            Region fresh;
            const Region* built = SingleBlockRegion(block);
            if (built == nullptr && !AddBlock(block, fresh)) c.whole.valid = false;
            if (built != nullptr && !built->valid) c.whole.valid = false;
            const Region& own = built != nullptr ? *built : fresh;
            for (const auto& [number, node] : own.nodes) {
                Node& sum = c.whole.nodes[number];
                sum.residual += node.residual;
                sum.x = node.x;
                sum.y = node.y;
            }
            for (const auto& [key, use] : own.edges) {
                if (use.triangles != 1 || c.fixed.count(key.first) == 0 ||
                    c.fixed.count(key.second) == 0)
                    continue;
                const Node& p = own.nodes.at(key.first);
                const Node& q = own.nodes.at(key.second);
                const double half = 0.5 * std::hypot(static_cast<double>(q.x) - p.x,
                                                     static_cast<double>(q.y) - p.y);
                c.faceLength[key.first] += half;
                c.faceLength[key.second] += half;
            }
        }
        // The contour walk goes on in its block.
        if (current != nullptr) {
            m_doc.SetCurrentBlock(current);
            m_doc.BuildBoundaryRing(*current);
        }
        c.valid = c.whole.valid;
        return c;
    }

    // False only when `p` is at no node of its number: an evaluated point
    // carries the number 0 and stands at a node only where a node numbered
    // 0 stands (a node record carries its own number and position).
    bool MayBeNode(const FieldPoint& p) {
        if (p.number != 0) return true;
        if (!m_zeroNodesFound) {
            m_zeroNodesFound = true;
            const auto note = [&](const FieldPoint& n) {
                if (n.number == 0) m_zeroNodes.push_back(Node{0.0, 0.0, n.x, n.y});
            };
            for (const PostVertex& vertex : m_doc.m_Vertices) note(vertex.point);
            for (const PostEdge& edge : m_doc.m_Edges)
                for (const EdgeNode& node : edge.nodes) note(node.point);
            for (const PostBlock& block : m_doc.m_Blocks)
                for (const FieldPoint& node : block.inner) note(node);
        }
        for (const Node& node : m_zeroNodes)
            if (IsAt(node, p)) return true;
        return false;
    }

    // False only when no node of the model's vertices and edges carries the
    // number of `p`. The numbers are marked in a bit per number below the
    // document's node counter, which numbers the nodes as they are read; a
    // number outside, which only a damaged file could give, is kept in a
    // sorted list instead. (A hash set took a node of the heap for each of
    // the thousands of numbers, and sorting them cost more than the
    // look-ups they serve.)
    bool MayBeOnEdge(const FieldPoint& p) {
        if (!m_edgeNumbersFound) {
            m_edgeNumbersFound = true;
            std::size_t count = m_doc.m_Vertices.size();
            for (const PostEdge& edge : m_doc.m_Edges) count += edge.nodes.size();
            // A counter far past the nodes there are (a damaged file) does
            // not size the bits.
            const std::int64_t limit = std::clamp<std::int64_t>(
                m_doc.m_nNodeCounter, 0, 16 * static_cast<std::int64_t>(count) + 1024);
            m_edgeNumberBits.assign(static_cast<std::size_t>(limit), false);
            const auto note = [&](std::int32_t number) {
                if (number >= 0 && number < limit) {
                    m_edgeNumberBits[static_cast<std::size_t>(number)] = true;
                } else {
                    m_otherEdgeNumbers.push_back(number);
                }
            };
            for (const PostVertex& vertex : m_doc.m_Vertices) note(vertex.point.number);
            for (const PostEdge& edge : m_doc.m_Edges)
                for (const EdgeNode& node : edge.nodes) note(node.point.number);
            std::sort(m_otherEdgeNumbers.begin(), m_otherEdgeNumbers.end());
        }
        if (p.number >= 0 && static_cast<std::size_t>(p.number) < m_edgeNumberBits.size())
            return m_edgeNumberBits[static_cast<std::size_t>(p.number)];
        return std::binary_search(m_otherEdgeNumbers.begin(), m_otherEdgeNumbers.end(), p.number);
    }

    static std::pair<std::int32_t, std::int32_t> EdgeKey(std::int32_t a, std::int32_t b) {
        return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
    }
    // An evaluated point carries the number 0, which is also the first
    // vertex's: the position must be the node's too.
    static bool IsAt(const Node& node, const FieldPoint& p) {
        const float tolerance = 1e-6f * (std::fabs(node.x) + std::fabs(node.y) + 1e-30f);
        return std::fabs(node.x - p.x) <= tolerance && std::fabs(node.y - p.y) <= tolerance;
    }

    const Region& RegionOf(PostBlock& block) {
        const void* label = block.data != nullptr ? static_cast<const void*>(block.data) : &block;
        auto found = m_regions.find(label);
        if (found != m_regions.end()) return found->second;
        Region& region = m_regions[label];
        region.valid = true;
        for (PostBlock& member : m_doc.m_Blocks) {
            if (!member.IsSolved()) continue;
            if (member.data != nullptr ? member.data != block.data : &member != &block) continue;
            ++region.blocks;
            if (!AddBlock(member, region)) region.valid = false;
        }
        // The contour walk goes on in the piece's block.
        m_doc.SetCurrentBlock(&block);
        m_doc.BuildBoundaryRing(block);
        for (const auto& [key, use] : region.edges) {
            if (use.triangles != 1) continue;
            Node& a = region.nodes[key.first];
            Node& b = region.nodes[key.second];
            const double half =
                0.5 * std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
            a.boundaryLength += half;
            b.boundaryLength += half;
        }
        return region;
    }

    // The region built already of the label of `block` when that block is
    // the label's only solved one; null otherwise.
    const Region* SingleBlockRegion(const PostBlock& block) const {
        const void* label = block.data != nullptr ? static_cast<const void*>(block.data) : &block;
        const auto found = m_regions.find(label);
        if (found == m_regions.end() || found->second.blocks != 1) return nullptr;
        return &found->second;
    }

    bool AddBlock(PostBlock& block, Region& region) {
        const BlockMaterial mat = BlockMaterial::Of(&block);
        if (mat.HasSource()) return false;
        m_doc.SetCurrentBlock(&block);
        m_doc.BuildBoundaryRing(block);
        std::vector<MeshTriangle> triangles;
        if (!CollectTriangles(block, triangles).Ok()) return false;
        const double L = m_ctx.unitsPerMetre;
        for (const MeshTriangle& t : triangles) {
            const FieldPoint* p[3] = {t.node[0], t.node[1], t.node[2]};
            const double o = SignedDoubledArea(*p[0], *p[1], *p[2]);
            if (o == 0.0) continue;
            // Gradients of the three shape functions (display units).
            double gx[3], gy[3];
            double ex = 0.0, ey = 0.0;
            for (int i = 0; i < 3; ++i) {
                const FieldPoint& j = *p[(i + 1) % 3];
                const FieldPoint& k = *p[(i + 2) % 3];
                gx[i] = (static_cast<double>(j.y) - k.y) / o;
                gy[i] = (static_cast<double>(k.x) - j.x) / o;
                ex -= p[i]->U * gx[i] * L;
                ey -= p[i]->U * gy[i] * L;
            }
            FieldPoint centre;
            centre.x = (p[0]->x + p[1]->x + p[2]->x) / 3.0f;
            centre.y = (p[0]->y + p[1]->y + p[2]->y) / 3.0f;
            centre.U = (p[0]->U + p[1]->U + p[2]->U) / 3.0f;
            const FloatPoint D =
                SecondVector(m_ctx, mat, centre, {static_cast<float>(ex), static_cast<float>(ey)});
            const double weight =
                0.5 * std::fabs(o) * (m_ctx.axisymmetric ? static_cast<double>(centre.y) : 1.0);
            for (int i = 0; i < 3; ++i) {
                Node& node = region.nodes[p[i]->number];
                node.x = p[i]->x;
                node.y = p[i]->y;
                node.residual += (gx[i] * D.x + gy[i] * D.y) * weight;
                const FieldPoint& q = *p[(i + 1) % 3];
                const FieldPoint& opposite = *p[(i + 2) % 3];
                EdgeUse& use = region.edges[EdgeKey(p[i]->number, q.number)];
                ++use.triangles;
                use.oppositeX = opposite.x;
                use.oppositeY = opposite.y;
            }
        }
        return true;
    }

    ShowDoc& m_doc;
    FieldContext m_ctx;
    std::unordered_map<const void*, Region> m_regions;
    bool m_conductorsBuilt = false;
    Conductors m_conductors;
    bool m_edgeNumbersFound = false;
    // The numbers of the nodes on vertices and edges: a bit per number from
    // 0, and the numbers beyond the bits, sorted.
    std::vector<bool> m_edgeNumberBits;
    std::vector<std::int32_t> m_otherEdgeNumbers;
    bool m_zeroNodesFound = false;
    std::vector<Node> m_zeroNodes;  // the nodes numbered 0, where they stand
};

}  // namespace

// ---------------------------------------------------------------------------
// Drivers

IntegrationOutcome IntegrateAlongContour(ShowDoc& doc, std::uint32_t descriptor,
                                         const CContour& contour, IntegralResult& r) {
    return IntegrateAlongContour(doc, descriptor, contour, r, WalkSearch::Fastest);
}

IntegrationOutcome IntegrateAlongContour(ShowDoc& doc, std::uint32_t descriptor,
                                         const CContour& contour, IntegralResult& r,
                                         WalkSearch search) {
    r.Clear();
    if (contour.BranchCount() == 0) return {IntegrationStatus::NoContour, {}};
    // No integral reads the tensor: a client that only integrates does not
    // wait for its recovery.
    const ShowDoc::TensorsUnread tensorsUnread(doc);
    const FieldContext ctx = ContextOf(doc);
    const int code = DescriptorCode(descriptor);
    std::optional<EsBoundaryCharge> boundaryCharge;
    if (ctx.fieldKind == 0 && code == 5) boundaryCharge.emplace(doc, ctx);
    // The walk depends on the parts and the mesh alone: the last contour's
    // is kept on the document, so that the integrals a table asks of one
    // contour walk it once. The values are read from the nodes at each use.
    std::vector<CLinePart> parts;
    contour.ForEachBranch([&](const CBranch* branch) {
        ForEachPart(*branch, [&](const CLinePart& part) {
            parts.push_back(part);
            parts.back().next = parts.back().prev = nullptr;
        });
    });
    std::shared_ptr<ContourWalkCache> walks = doc.m_contourWalks;
    if (!walks || !walks->Fits(doc, search, parts)) {
        walks = std::make_shared<ContourWalkCache>();
        walks->doc = &doc;
        walks->generation = doc.MeshGeneration();
        walks->search = search;
        walks->parts = parts;
        walks->walkers.resize(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            walks->walkers[i].Start(parts[i], doc, 3);
            walks->walkers[i].SetSearch(search);
        }
    }
    const std::uint64_t generation = doc.MeshGeneration();
    for (CContourWalker& walker : walks->walkers) {
        walker.Rewind();
        while (walker.NextCrossing() != 0) {
            PostBlock* block = walker.CurrentBlock();
            if (block == nullptr || !block->IsSolved()) continue;
            doc.SetCurrentBlock(block);
            const BlockMaterial mat = BlockMaterial::Of(block);
            while (walker.NextPiece() != 0) {
                FieldPoint start, end;
                walker.EvaluateEnds(start, end);
                if (boundaryCharge && boundaryCharge->AddPiece(*block, start, end, r)) continue;
                LinePieceIntegral(ctx, mat, end, start, code, r);
            }
        }
    }
    // Kept only when nothing changed the mesh meanwhile.
    if (doc.MeshGeneration() == generation && walks->generation == generation)
        doc.m_contourWalks = std::move(walks);
    ScaleContourIntegral(ctx, descriptor, r);
    return {};
}

IntegrationOutcome IntegrateOverRegion(ShowDoc& doc, std::uint32_t descriptor,
                                       const CContour& contour, IntegralResult& r) {
    r.Clear();
    if (contour.BranchCount() == 0) return {IntegrationStatus::NoContour, {}};
    std::vector<RegionPolygon> polygons;
    contour.ForEachBranch([&](const CBranch* branch) {
        if (!branch->IsClosed()) return;
        RegionPolygon poly = PolygonOf(*branch);
        if (poly.points.size() >= 3) polygons.push_back(std::move(poly));
    });
    if (polygons.empty()) return {IntegrationStatus::NoRegion, {}};
    const ShowDoc::TensorsUnread tensorsUnread(doc);
    const FieldContext ctx = ContextOf(doc);
    const int code = DescriptorCode(descriptor);
    for (PostBlock& block : doc.m_Blocks) {
        IntegrationOutcome outcome = IntegrateBlockPart(doc, ctx, code, block, &polygons, r);
        if (!outcome.Ok()) {
            r.Clear();
            return outcome;
        }
    }
    ScaleIntegral(ctx, descriptor, r);
    return {};
}

IntegrationOutcome IntegrateBlock(ShowDoc& doc, std::uint32_t descriptor, PostBlock& block,
                                  IntegralResult& r) {
    IntegralResult sum = r;
    const ShowDoc::TensorsUnread tensorsUnread(doc);
    IntegrationOutcome outcome =
        IntegrateBlockPart(doc, ContextOf(doc), DescriptorCode(descriptor), block, nullptr, sum);
    if (!outcome.Ok()) {
        r.Clear();
        return outcome;
    }
    r = sum;
    return {};
}

IntegrationOutcome IntegrateOverBlocks(ShowDoc& doc, std::uint32_t descriptor, IntegralResult& r,
                                       const BlockLabelData* label) {
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved() || (label != nullptr && block.data != label)) continue;
        IntegrationOutcome outcome = IntegrateBlock(doc, descriptor, block, r);
        if (!outcome.Ok()) return outcome;
    }
    return {};
}

IntegrationOutcome IntegrateOverConductor(ShowDoc& doc, std::uint32_t descriptor, IntegralResult& r,
                                          const ConductorGroup* group) {
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved() || group == nullptr || block.group != group) continue;
        IntegrationOutcome outcome = IntegrateBlock(doc, descriptor, block, r);
        if (!outcome.Ok()) return outcome;
    }
    return {};
}

IntegrationOutcome WalkContourPieces(ShowDoc& doc, const CContour& contour,
                                     const ContourPieceSink& sink) {
    if (contour.BranchCount() == 0) return {IntegrationStatus::NoContour, {}};
    contour.ForEachBranch([&](const CBranch* branch) {
        ForEachPart(*branch, [&](const CLinePart& part) {
            CContourWalker walker;
            walker.Start(part, doc, 3);
            while (walker.NextCrossing() != 0) {
                PostBlock* block = walker.CurrentBlock();
                if (block == nullptr || !block->IsSolved()) continue;
                doc.SetCurrentBlock(block);
                while (walker.NextPiece() != 0) {
                    FieldPoint start, end;
                    walker.EvaluateEnds(start, end);
                    sink(*block, start, end);
                }
            }
        });
    });
    return {};
}

IntegrationOutcome WalkRegionTriangles(ShowDoc& doc, const CContour& contour,
                                       const TriangleSink& sink) {
    if (contour.BranchCount() == 0) return {IntegrationStatus::NoContour, {}};
    const std::vector<RegionPolygon> polygons = RegionPolygonsOf(contour);
    if (polygons.empty()) return {IntegrationStatus::NoRegion, {}};
    for (PostBlock& block : doc.m_Blocks) {
        IntegrationOutcome outcome = WalkBlockPart(doc, block, &polygons, sink);
        if (!outcome.Ok()) return outcome;
    }
    return {};
}

IntegrationOutcome WalkBlockTriangles(ShowDoc& doc, PostBlock& block, const TriangleSink& sink) {
    return WalkBlockPart(doc, block, nullptr, sink);
}

int RegionContainsPoint(const CBranch& branch, FloatPoint p) {
    const RegionPolygon poly = PolygonOf(branch);
    const std::size_t n = poly.points.size();
    if (n < 3) return 0;
    bool inside = false;
    for (std::size_t k = 0; k < n; ++k) {
        const PolyPoint& a = poly.points[k];
        const PolyPoint& b = poly.points[(k + 1) % n];
        const double cross = (a.x - p.x) * (b.y - p.y) - (b.x - p.x) * (a.y - p.y);
        const bool withinX = std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x);
        const bool withinY = std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
        if (cross == 0.0 && withinX && withinY) return 1;
        if ((a.y > p.y) != (b.y > p.y)) {
            const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x > p.x) inside = !inside;
        }
    }
    return inside ? 2 : 0;
}

}  // namespace ShowSpace
