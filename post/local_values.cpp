#include "post/local_values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/float_rounding.h"
#include "base/material_curve.h"
#include "base/math_constants.h"
#include "base/numeric.h"
#include "base/tensor.h"
#include "data/data_item.h"
#include "data/readonly_item.h"
#include "post/point_location.h"
#include "post/quantities.h"
#include "post/results_reader.h"
#include "post/show_doc.h"
#include "problem/problem_doc.h"

namespace ShowSpace {

namespace {

constexpr double kInverseMu0 = 795774.6875;  // 1 / mu0, as a float
constexpr double kEps0 = 8.854187818e-12;

FloatPoint Position(const FieldPoint& p) { return {p.x, p.y}; }
FloatPoint StoredVector(const FieldPoint& p) { return {p.V[0], p.V[1]}; }

double Length(FloatPoint v) { return PairMagnitude(v.x, v.y); }

// Turns V into the material frame (polar components about the point's
// position) when the block has polar material axes.
FloatPoint ToMaterialFrame(const BlockMaterial& mat, const FieldPoint& p, FloatPoint V) {
    return mat.HasPolarAxes() ? RotatePointByDirection(V, Position(p), +1) : V;
}

// (mx Vx - Sx, my Vy - Sy) for V in the material frame.
FloatPoint SecondInMaterialFrame(const BlockMaterial& mat, const float m[2], FloatPoint V) {
    return {static_cast<float>(static_cast<double>(V.x) * m[0] - mat.coercive.x),
            static_cast<float>(static_cast<double>(V.y) * m[1] - mat.coercive.y)};
}

// The rotation from the material frame to the display frame: 0 when they
// agree, +1 display polar and material Cartesian, -1 the opposite.
int DisplayTurn(const FieldContext& ctx, bool materialPolar) {
    if (materialPolar == ctx.polarDisplay) return 0;
    return ctx.polarDisplay ? +1 : -1;
}

// The radius in metres of an axisymmetric point.
double RadiusMetres(const FieldContext& ctx, const FieldPoint& p) {
    return ctx.unitsPerMetre != 0.0 ? p.y / ctx.unitsPerMetre : 0.0;
}

// A tensor read through a context built while the tensors were owed would
// be that of another layer or none: a fault of the caller, never a value.
void RequireCurrentTensors(const FieldContext& ctx) {
    if (!ctx.tensorsCurrent)
        throw std::logic_error("field gradient read before the layer's tensors were recovered");
}

}  // namespace

bool BlockMaterial::HasPolarAxes() const {
    if ((dataFlags & 0x0010) == 0) return false;
    // A curve gives both directions the same value.
    const bool anisotropic = !IsCurve() && m[0] != m[1];
    return anisotropic || coercive.x != 0.0f || coercive.y != 0.0f;
}

BlockMaterial BlockMaterial::Of(const PostBlock* block) {
    BlockMaterial mat;
    if (block == nullptr) return mat;
    mat.blockFlags = block->flags;
    mat.sourceValue = block->sourceValue;
    if (block->group != nullptr) mat.conductorArea = block->group->area;
    const BlockLabelData* data = block->data;
    if (data == nullptr) return mat;
    mat.dataFlags = data->flags;
    mat.m[0] = data->material[0];
    mat.m[1] = data->material[1];
    if ((data->flags & BlockLabelData::kCurve) != 0 && data->curve.Count() > 0)
        mat.curve = &data->curve;
    if ((data->flags & BlockLabelData::kCoercive) != 0) {
        mat.coercive = {data->coercive[0], data->coercive[1]};
        mat.remanent = {data->remanent[0], data->remanent[1]};
    }
    mat.sigma = data->conductivity[0];
    if ((data->flags & BlockLabelData::kSource) != 0) mat.source = &data->source;
    return mat;
}

double CurveValueForKind(const FieldContext& ctx, const MaterialCurve& curve, double scalar,
                         FloatPoint vector) {
    if (ctx.fieldKind == 1) return curve.RatioOfComplex(std::complex<float>(vector.x, vector.y));
    return curve.Value(scalar);
}

void MaterialAt(const FieldContext& ctx, const BlockMaterial& mat, float U, FloatPoint v,
                float out[2]) {
    if (mat.IsCurve()) {
        const float value = static_cast<float>(CurveValueForKind(ctx, *mat.curve, U, v));
        out[0] = out[1] = value;
    } else {
        out[0] = mat.m[0];
        out[1] = mat.m[1];
    }
}

FloatPoint SecondVector(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& p,
                        FloatPoint V) {
    float m[2];
    MaterialAt(ctx, mat, p.U, V, m);
    if (mat.HasPolarAxes()) {
        const FloatPoint polar = RotatePointByDirection(V, Position(p), +1);
        return RotatePointByDirection(SecondInMaterialFrame(mat, m, polar), Position(p), -1);
    }
    return SecondInMaterialFrame(mat, m, V);
}

double EnergyDensity(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& p,
                     FloatPoint V) {
    float m[2];
    MaterialAt(ctx, mat, p.U, V, m);
    if (ctx.fieldKind == 1) {
        if (mat.HasCoercive()) {
            // H and D both in the material frame, as the remanent vector is.
            const FloatPoint H = SecondInMaterialFrame(mat, m, V);
            const double dx = static_cast<double>(mat.remanent.x) - V.x;
            const double dy = static_cast<double>(mat.remanent.y) - V.y;
            if (mat.IsCurve()) {
                const double integral = mat.curve->RatioOfComplexPair(
                    std::complex<float>(V.x, V.y),
                    std::complex<float>(mat.remanent.x, mat.remanent.y));
                return std::fabs(mat.coercive.x * dx + mat.coercive.y * dy - integral);
            }
            return 0.5 * std::fabs(H.x * dx + H.y * dy);
        }
        if (mat.IsCurve()) return mat.curve->RatioOfComplexZero(std::complex<float>(V.x, V.y));
        return 0.5 *
               (static_cast<double>(m[0]) * V.x * V.x + static_cast<double>(m[1]) * V.y * V.y);
    }
    const double s = static_cast<double>(m[0]) * V.x * V.x + static_cast<double>(m[1]) * V.y * V.y;
    return ctx.fieldKind == 3 ? s : 0.5 * s;
}

double CoEnergyDensity(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& p,
                       FloatPoint V) {
    const double energy = EnergyDensity(ctx, mat, p, ToMaterialFrame(mat, p, V));
    if (ctx.fieldKind != 1) return energy;
    const FloatPoint H = SecondVector(ctx, mat, p, V);
    const double product =
        std::fabs(static_cast<double>(H.x) * V.x + static_cast<double>(H.y) * V.y);
    return mat.HasCoercive() ? product + energy : product - energy;
}

double SourceCurrentDensity(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& p,
                            double t) {
    if (mat.IsConducting()) {
        double j = static_cast<double>(mat.sigma) * mat.sourceValue;
        if (ctx.axisymmetricMagnetic) {
            const double r = RadiusMetres(ctx, p);
            if (r == 0.0) return 0.0;
            j /= kTwoPi * r;
        }
        return j;
    }
    if (mat.HasSource() && mat.source != nullptr) {
        // The source's formulas see the model's coordinates in metres, as
        // the solver evaluated them.
        const double L = ctx.unitsPerMetre != 0.0 ? ctx.unitsPerMetre : 1.0;
        double j = mat.source->ValueAt(t, p.x / L, p.y / L, kNotGiven);
        if (mat.IsConductor()) {
            const double area = std::fabs(mat.conductorArea) / (L * L);
            if (area == 0.0) return 0.0;
            j /= area;
        }
        return j;
    }
    return 0.0;
}

double EddyCurrentDensity(const FieldContext& ctx, const BlockMaterial& mat, const FieldPoint& p) {
    if (!mat.IsConducting()) return 0.0;
    double j = -static_cast<double>(mat.sigma) * p.dUdt;
    if (ctx.axisymmetricMagnetic) {
        const double r = RadiusMetres(ctx, p);
        if (r == 0.0) return 0.0;
        j /= r;
    }
    return j;
}

double RelativeMaterialValue(const FieldContext& ctx, const float m[2]) {
    auto convert = [&](double v) {
        switch (ctx.fieldKind) {
            case 1:
                return v != 0.0 ? kInverseMu0 / v : 0.0;
            case 0:
                return v / kEps0;
            case 3:
                return v != 0.0 ? 1.0 / v : 0.0;
            default:
                return v;
        }
    };
    return std::max(convert(m[0]), convert(m[1]));
}

namespace {
// Quantity 0 at a node, as every evaluation gives it.
float PotentialValue(const FieldContext& ctx, const FieldPoint& p) {
    return ctx.axisymmetricMagnetic ? static_cast<float>(kTwoPi * p.U) : p.U;
}
}  // namespace

LocalValues ComputeLocalValues(const FieldContext& ctx, const BlockMaterial& mat,
                               const FieldPoint& p) {
    LocalValues r;
    r.Fill(0.0f);
    const FloatPoint position = Position(p);
    const bool polarAxes = mat.HasPolarAxes();
    const int d = DisplayTurn(ctx, polarAxes);
    const FloatPoint V = ToMaterialFrame(mat, p, StoredVector(p));
    float m[2];
    MaterialAt(ctx, mat, p.U, StoredVector(p), m);

    r[0] = PotentialValue(ctx, p);
    FloatPoint first = V;
    FloatPoint second = SecondInMaterialFrame(mat, m, V);
    r[8] = static_cast<float>(EnergyDensity(ctx, mat, p, V));
    // Stored as floats: hypot's bits, mostly without hypot's cost.
    r[1] = FloatLength(V.x, V.y);
    r[4] = FloatLength(second.x, second.y);
    r[7] = static_cast<float>(RelativeMaterialValue(ctx, m));
    if (ctx.fieldKind == 0) {
        RequireCurrentTensors(ctx);
        const SymTensor2F stored{p.T[0], p.T[1], p.T[2]};
        const SymTensor2F shown = ctx.polarDisplay ? RotateTensor(stored, position, +1) : stored;
        r[9] = shown.xx;
        r[10] = shown.yy;
        r[11] = shown.xy;
        const PrincipalPairF principal = PrincipalValues2(stored);
        r[12] = principal.major;
        r[13] = principal.minor;
    }
    if (ctx.problemKind == 7) {
        const double source = SourceCurrentDensity(ctx, mat, p, ctx.layerTime);
        const double eddy = EddyCurrentDensity(ctx, mat, p);
        const double total = source + eddy;
        r[15] = static_cast<float>(source);
        r[16] = static_cast<float>(eddy);
        r[14] = static_cast<float>(total);
        r[17] = (mat.IsConducting() && mat.sigma != 0.0f)
                    ? static_cast<float>(total * total / mat.sigma)
                    : 0.0f;
        r[18] = mat.sigma;
    }
    if (d != 0) {
        first = RotatePointByDirection(first, position, d);
        second = RotatePointByDirection(second, position, d);
    }
    r[2] = first.x;
    r[3] = first.y;
    r[5] = second.x;
    r[6] = second.y;
    return r;
}

double EvaluateLocalQuantity(const FieldContext& ctx, const BlockMaterial& mat, int code,
                             const FieldPoint& p, float nx, float ny) {
    const FloatPoint position = Position(p);
    const FloatPoint stored = StoredVector(p);
    // The current densities exist only in transient magnetics, as in the
    // record.
    if (code >= 14 && code <= 18 && ctx.problemKind != 7) return 0.0;
    switch (code) {
        case 0:
            return ctx.axisymmetricMagnetic ? kTwoPi * p.U : p.U;
        case 1:
            return Length(stored);
        case 2:
        case 3: {
            const FloatPoint v =
                ctx.polarDisplay ? RotatePointByDirection(stored, position, +1) : stored;
            return code == 2 ? v.x : v.y;
        }
        case 4:
        case 5:
        case 6:
        case 8: {
            const bool materialPolar = !mat.IsCurve() && mat.HasPolarAxes();
            const FloatPoint V =
                materialPolar ? RotatePointByDirection(stored, position, +1) : stored;
            if (code == 8) return EnergyDensity(ctx, mat, p, V);
            float m[2];
            MaterialAt(ctx, mat, p.U, stored, m);
            FloatPoint second = SecondInMaterialFrame(mat, m, V);
            if (code == 4) return Length(second);
            const int d = DisplayTurn(ctx, materialPolar);
            if (d != 0) second = RotatePointByDirection(second, position, d);
            return code == 5 ? second.x : second.y;
        }
        case 7: {
            float m[2];
            MaterialAt(ctx, mat, p.U, stored, m);
            return RelativeMaterialValue(ctx, m);
        }
        case 9:
        case 10:
        case 11: {
            RequireCurrentTensors(ctx);
            const SymTensor2F stored3{p.T[0], p.T[1], p.T[2]};
            const SymTensor2F t = ctx.polarDisplay ? RotateTensor(stored3, position, +1) : stored3;
            return code == 9 ? t.xx : (code == 10 ? t.yy : t.xy);
        }
        case 12:
        case 13: {
            RequireCurrentTensors(ctx);
            const PrincipalPairF pv = PrincipalValues2(SymTensor2F{p.T[0], p.T[1], p.T[2]});
            return code == 12 ? pv.major : pv.minor;
        }
        case 14:
            return SourceCurrentDensity(ctx, mat, p, ctx.layerTime) +
                   EddyCurrentDensity(ctx, mat, p);
        case 15:
            return SourceCurrentDensity(ctx, mat, p, ctx.layerTime);
        case 16:
            return EddyCurrentDensity(ctx, mat, p);
        case 17: {
            if (!mat.IsConducting() || mat.sigma == 0.0f) return 0.0;
            const double total =
                SourceCurrentDensity(ctx, mat, p, ctx.layerTime) + EddyCurrentDensity(ctx, mat, p);
            return total * total / mat.sigma;
        }
        case 18:
            return mat.sigma;
        case 19:
            return static_cast<double>(stored.x) * nx + static_cast<double>(stored.y) * ny;
        case 20:
            return static_cast<double>(nx) * stored.y - static_cast<double>(ny) * stored.x;
        case 21:
        case 22: {
            const FloatPoint T = SecondVector(ctx, mat, p, stored);
            return code == 21 ? static_cast<double>(T.x) * nx + static_cast<double>(T.y) * ny
                              : static_cast<double>(nx) * T.y - static_cast<double>(ny) * T.x;
        }
        default:
            return 0.0;
    }
}

namespace {
// Selects rather than branches, with the same outcome as "if x < lo,
// lo = x" for every value: a NaN never enters, and of two equal values
// (+0 and -0) the one met first stays.
void WidenRange(float& lo, float& hi, float x, bool on) {
    const float l = lo, h = hi;
    lo = (on & (x < l)) != 0 ? x : l;
    hi = (on & (x > h)) != 0 ? x : h;
}
}  // namespace

void WidenRanges(LocalValues& lo, LocalValues& hi, const LocalValues& v,
                 const bool available[LocalValues::kCount]) {
    for (int code = 0; code < LocalValues::kCount; ++code)
        WidenRange(lo[code], hi[code], v[code], available[code]);
}

// ---------------------------------------------------------------------------
// Document forms.

FieldContext ContextOf(const ShowDoc& doc) {
    if (!doc.TensorsStale()) doc.EnsureDerivatives();
    FieldContext ctx;
    ctx.tensorsCurrent = !doc.DerivativesPending();
    const ProblemSummary& summary = doc.GetSummary();
    ctx.problemKind = summary.problemType;
    ctx.fieldKind = doc.GetFieldKind();
    ctx.axisymmetric = doc.IsAxisymmetric();
    ctx.axisymmetricMagnetic = doc.IsAxisymmetricMagnetic();
    ctx.polarDisplay = doc.GetCoordinatesMode() == 1;
    ctx.unitsPerMetre = doc.GetUnitsPerMetre();
    ctx.layerTime = doc.GetLayerTime();
    ctx.problemFlags = summary.flags;
    if (const CProblemDoc* problem = doc.GetProblem()) {
        ctx.depth = problem->m_fDepth;
        ctx.problemFlags = problem->m_nFlags;
    }
    return ctx;
}

LocalValues ComputeLocalValues(ShowDoc& doc, const FieldPoint& p) {
    return ComputeLocalValues(ContextOf(doc), BlockMaterial::Of(doc.GetCurrentBlock()), p);
}

double EvaluateLocalQuantity(ShowDoc& doc, int code, const FieldPoint& p, float nx, float ny) {
    return EvaluateLocalQuantity(ContextOf(doc), BlockMaterial::Of(doc.GetCurrentBlock()), code, p,
                                 nx, ny);
}

namespace {
// Puts a sample's block value and time into the document for one
// evaluation and takes them back out.
class SampleScope {
  public:
    SampleScope(ShowDoc& doc, const CTimeSlice& sample)
        : m_doc(doc), m_block(doc.GetCurrentBlock()), m_time(doc.GetLayerTime()) {
        // The ranges owed are those of the layer's own source values.
        doc.EnsureRanges();
        if (m_block != nullptr) {
            m_value = m_block->sourceValue;
            m_block->sourceValue = sample.blockValue;
        }
        doc.SetLayerTime(sample.time);
    }
    ~SampleScope() {
        m_doc.SetLayerTime(m_time);
        if (m_block != nullptr) m_block->sourceValue = m_value;
    }
    SampleScope(const SampleScope&) = delete;
    SampleScope& operator=(const SampleScope&) = delete;

  private:
    ShowDoc& m_doc;
    PostBlock* m_block;
    double m_time;
    float m_value = 0.0f;
};
}  // namespace

LocalValues LocalValuesAtSample(ShowDoc& doc, const CTimeSlice& sample) {
    SampleScope scope(doc, sample);
    return ComputeLocalValues(doc, sample.point);
}

double ValueAtSample(ShowDoc& doc, int code, const CTimeSlice& sample) {
    SampleScope scope(doc, sample);
    return EvaluateLocalQuantity(doc, code, sample.point, 0.0f, 0.0f);
}

bool IsQuantityUnavailable(const ShowDoc& doc, int code, const PostBlock* block) {
    return IsLocalQuantityUnavailable(doc.GetSummary(), code,
                                      block != nullptr ? static_cast<int>(block->flags) : -1);
}

namespace {
void AvailableCodes(const ShowDoc& doc, const PostBlock* block, bool out[LocalValues::kCount]) {
    for (int code = 0; code < LocalValues::kCount; ++code)
        out[code] = !IsQuantityUnavailable(doc, code, block);
}

// AvailableCodes of the blocks of one pass over a document, taken once for
// each set of block flags met (what they depend on beside the document's
// summary, which a pass does not change).
class AvailableCodesByFlags {
  public:
    explicit AvailableCodesByFlags(const ShowDoc& doc) : m_doc(doc) {}

    // The block's codes; valid until the next call.
    const bool* For(const PostBlock& block) {
        for (const Entry& entry : m_entries)
            if (entry.flags == block.flags) return entry.available;
        Entry& entry = m_entries.emplace_back();
        entry.flags = block.flags;
        AvailableCodes(m_doc, &block, entry.available);
        return entry.available;
    }

  private:
    struct Entry {
        std::uint16_t flags = 0;
        bool available[LocalValues::kCount] = {};
    };
    const ShowDoc& m_doc;
    std::vector<Entry> m_entries;
};

void WidenBlockRanges(ShowDoc& doc, PostBlock& block, const bool available[LocalValues::kCount]) {
    doc.SetCurrentBlock(&block);
    const FieldContext ctx = ContextOf(doc);
    const BlockMaterial mat = BlockMaterial::Of(&block);
    // Widened in locals, which nothing else can reach while the nodes are
    // visited, and stored once.
    LocalValues lo = block.minimum;
    LocalValues hi = block.maximum;
    auto visit = [&](const FieldPoint& p) {
        WidenRanges(lo, hi, ComputeLocalValues(ctx, mat, p), available);
    };
    if (block.boundary != nullptr)
        for (int k = 0; k < block.boundaryCount; ++k) visit(block.boundary[k].point);
    for (const FieldPoint& p : block.inner) visit(p);
    block.minimum = lo;
    block.maximum = hi;
}

void MergeBlockRanges(ShowDoc& doc, AvailableCodesByFlags& codes) {
    LocalValues& lo = doc.MinimumRecord();
    LocalValues& hi = doc.MaximumRecord();
    lo.Fill(kNoValue);
    hi.Fill(-kNoValue);
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved()) continue;
        const bool* available = codes.For(block);
        WidenRanges(lo, hi, block.minimum, available);
        WidenRanges(lo, hi, block.maximum, available);
    }
}

}  // namespace

void ComputeBlockRanges(ShowDoc& doc, PostBlock& block) {
    bool available[LocalValues::kCount];
    AvailableCodes(doc, &block, available);
    WidenBlockRanges(doc, block, available);
}

void ComputeDocumentRanges(ShowDoc& doc) {
    AvailableCodesByFlags codes(doc);
    MergeBlockRanges(doc, codes);
}

void RangesInRect(const ShowDoc& doc, const FloatRect& rect, LocalValues& lo, LocalValues& hi) {
    for (const PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved() || block.bounds.IsEmpty()) continue;
        const FloatRect& b = block.bounds;
        if (b.x1 < rect.x0 || b.x0 > rect.x1 || b.y1 < rect.y0 || b.y0 > rect.y1) continue;
        bool available[LocalValues::kCount];
        AvailableCodes(doc, &block, available);
        WidenRanges(lo, hi, doc.BlockRangeMinimum(block), available);
        WidenRanges(lo, hi, doc.BlockRangeMaximum(block), available);
    }
}

namespace {

// The nodes BuildRingOnly puts into the shared array for `block`, in its
// order: each tip's vertex, then its edge's nodes from that end (only the
// potential is read, which the two-sided swap leaves alone). `visit` takes
// each node's record.
template <class Visit>
void ForEachRingNode(const PostBlock& block, Visit&& visit) {
    const EdgeTip* tip = block.ring;
    do {
        visit(tip->vertex->point);
        const PostEdge& edge = *tip->edge;
        if (!edge.nodes.empty()) {
            const int n = edge.InnerCount();
            for (int j = 1; j <= n; ++j) {
                const int i = tip->side == 0 ? j : n + 1 - j;
                visit(edge.nodes[static_cast<std::size_t>(i)].point);
            }
        }
        tip = tip->NextInBlock();
    } while (tip != block.ring);
}

// Whether every solved block's boundary nodes can be read from its ring in
// place: its ring lists exactly its boundary count of nodes, all of them
// within the shared array, as in every layer as read (regions merged
// across unsolved edges may leave a block without a ring of its own, whose
// nodes are then what the shared array last held), and a block is current,
// which the walk through the shared array would leave current.
bool RingsReadInPlace(const ShowDoc& doc) {
    if (doc.GetCurrentBlock() == nullptr || doc.m_Boundary.empty()) return false;
    for (const PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved()) continue;
        if (block.ring == nullptr || block.boundary != doc.m_Boundary.data() ||
            block.boundaryCount > doc.m_Boundary.size())
            return false;
        std::size_t count = 0;
        ForEachRingNode(block, [&count](const FieldPoint&) { ++count; });
        if (count != block.boundaryCount) return false;
    }
    return true;
}

}  // namespace

const std::vector<std::array<float, 2>>& PotentialBlockRanges(const ShowDoc& doc) {
    std::vector<std::array<float, 2>>& ranges = doc.PotentialRangeCache();
    if (!ranges.empty() || doc.m_Blocks.empty()) return ranges;
    if (RingsReadInPlace(doc)) {
        // The same nodes in the same order as through the shared array, read
        // where they are: no ring is copied and the current block and its
        // ring stay as they are.
        const ShowDoc::TensorsUnread unread(doc);
        const FieldContext ctx = ContextOf(doc);
        AvailableCodesByFlags codes(doc);
        ranges.assign(doc.m_Blocks.size(), {kNoValue, -kNoValue});
        for (std::size_t i = 0; i < doc.m_Blocks.size(); ++i) {
            const PostBlock& block = doc.m_Blocks[i];
            if (!block.IsSolved()) continue;
            const bool on = codes.For(block)[0];
            float lo = kNoValue, hi = -kNoValue;
            ForEachRingNode(block, [&](const FieldPoint& p) {
                WidenRange(lo, hi, PotentialValue(ctx, p), on);
            });
            for (const FieldPoint& p : block.inner) WidenRange(lo, hi, PotentialValue(ctx, p), on);
            ranges[i] = {lo, hi};
        }
        return ranges;
    }
    // The walk of ComputeBlockRanges over each block's ring and inner nodes,
    // for quantity 0 alone: it reads no tensor, so none is recovered. Like
    // the full ranges, it leaves the current block and its ring as they were.
    ShowDoc& self = const_cast<ShowDoc&>(doc);
    const ShowDoc::TensorsUnread unread(doc);
    PostBlock* const current = self.GetCurrentBlock();
    AvailableCodesByFlags codes(doc);
    ranges.assign(doc.m_Blocks.size(), {kNoValue, -kNoValue});
    for (std::size_t i = 0; i < doc.m_Blocks.size(); ++i) {
        PostBlock& block = self.m_Blocks[i];
        if (!block.IsSolved()) continue;
        self.BuildBoundaryRing(block);
        self.SetCurrentBlock(&block);
        const FieldContext ctx = ContextOf(doc);
        const bool on = codes.For(block)[0];
        float lo = kNoValue, hi = -kNoValue;
        if (block.boundary != nullptr)
            for (int k = 0; k < block.boundaryCount; ++k)
                WidenRange(lo, hi, PotentialValue(ctx, block.boundary[k].point), on);
        for (const FieldPoint& p : block.inner) WidenRange(lo, hi, PotentialValue(ctx, p), on);
        ranges[i] = {lo, hi};
    }
    if (current != nullptr && current != self.GetCurrentBlock()) {
        self.BuildBoundaryRing(*current);
        self.SetCurrentBlock(current);
    }
    return ranges;
}

bool QuantityRangeAlone(const ShowDoc& doc, int code, const FloatRect* rect, float& lo,
                        float& hi) {
    lo = kNoValue;
    hi = -kNoValue;
    if (code < 0 || code >= LocalValues::kCount) return false;
    if (!doc.RangesPending() && !doc.DerivativesPending()) {
        if (rect == nullptr) {
            lo = doc.RangeMinimum()[code];
            hi = doc.RangeMaximum()[code];
        } else {
            LocalValues l, h;
            l.Fill(kNoValue);
            h.Fill(-kNoValue);
            RangesInRect(doc, *rect, l, h);
            lo = l[code];
            hi = h[code];
        }
        return true;
    }
    if (code != 0) return false;
    // The merge of the blocks' records as the full ranges make it
    // (MergeBlockRanges, RangesInRect), for quantity 0.
    const std::vector<std::array<float, 2>>& blocks = PotentialBlockRanges(doc);
    AvailableCodesByFlags codes(doc);
    for (std::size_t i = 0; i < doc.m_Blocks.size(); ++i) {
        const PostBlock& block = doc.m_Blocks[i];
        if (!block.IsSolved()) continue;
        if (rect != nullptr) {
            const FloatRect& b = block.bounds;
            if (b.IsEmpty() || b.x1 < rect->x0 || b.x0 > rect->x1 || b.y1 < rect->y0 ||
                b.y0 > rect->y1)
                continue;
        }
        const bool on = codes.For(block)[0];
        WidenRange(lo, hi, blocks[i][0], on);
        WidenRange(lo, hi, blocks[i][1], on);
    }
    return true;
}

void RecomputeRanges(ShowDoc& doc) {
    AvailableCodesByFlags codes(doc);
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved()) continue;
        block.minimum.Fill(kNoValue);
        block.maximum.Fill(-kNoValue);
        doc.BuildBoundaryRing(block);
        WidenBlockRanges(doc, block, codes.For(block));
    }
    MergeBlockRanges(doc, codes);
}

void InstallRangeSteps() {
    static const bool installed = [] {
        // The ranges read the tensors, which the document recovers first.
        InstallDerivativeSteps();
        LayerSteps& steps = GetLayerSteps();
        auto previousRanges = std::move(steps.ranges);
        steps.ranges = [previousRanges](ShowDoc& doc) {
            if (previousRanges) previousRanges(doc);
            RecomputeRanges(doc);
        };
        return true;
    }();
    (void)installed;
}

namespace {
// The evaluation installs its layer steps when the program starts.
const bool kRangeStepsInstalled = (InstallRangeSteps(), true);
}  // namespace

// ---------------------------------------------------------------------------

float Pow10Step(float value, int digits) {
    if (value == 0.0f) return 0.0f;
    return static_cast<float>(
        std::pow(10.0, std::floor(std::log10(std::fabs(static_cast<double>(value)))) - digits + 1));
}

void NiceRange(float& lo, float& hi) {
    if (lo == kNoValue && hi == -kNoValue) lo = hi = 0.0f;
    if (hi < lo) std::swap(lo, hi);
    if (hi - lo == 0.0f && lo == 0.0f) {
        lo = -0.001f;
        hi = 0.001f;
    }
    const float step = Pow10Step(lo, 3);
    if (step >= hi - lo) {
        lo -= step;
        hi += step;
    }
    const float a = static_cast<float>(RoundToSignificant(lo, 3));
    lo = a <= lo ? a : a - step;
    const float b = static_cast<float>(RoundToSignificant(hi, 3));
    hi = b >= hi ? b : b + step;
}

int VectorCodeOfMode(int mode) { return mode == 0 ? 1 : (mode == 1 ? 4 : 0); }

float VectorMagnitudeOfRecord(int index, const LocalValues& record) {
    return index == 0 ? record[1] : (index == 1 ? record[4] : 0.0f);
}

}  // namespace ShowSpace
