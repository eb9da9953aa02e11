// The stress family's integrals along the user's contour: the force the
// stresses transmit through it, their torque about the origin and the
// elongation; and the geometric region integrals.

#include <cmath>

#include "post/contour.h"
#include "post/integral_tables.h"
#include "post/local_values.h"
#include "post/stress/stress_family.h"
#include "post/stress/stress_results.h"

namespace ShowSpaceStress {

using ShowSpace::CContour;
using ShowSpace::FieldPoint;
using ShowSpace::IntegralResult;
using ShowSpace::IntegrationOutcome;
using ShowSpace::IntegrationStatus;
using ShowSpace::PostBlock;

namespace {

constexpr double kStressTwoPi = 6.283185307179586;

struct StressVec2 {
    double x = 0.0, y = 0.0;
};

double CrossOf(StressVec2 p, StressVec2 f) { return p.x * f.y - p.y * f.x; }

// One straight piece from A to B inside one triangle of `block`: the
// stress and strain vary linearly along it, so every integral below is
// exact for the mesh's interpolation. In the axisymmetric class y is the
// radius and the integrands carry it.
void StressPieceIntegral(const ShowDoc& doc, const PostBlock& block, const FieldPoint& a,
                         const FieldPoint& b, int code, bool axisymmetric, IntegralResult& r) {
    const StressVec2 pa{a.x, a.y}, pb{b.x, b.y};
    const StressVec2 d{pb.x - pa.x, pb.y - pa.y};
    const double length = std::hypot(d.x, d.y);
    const double ra = a.y, rb = b.y;
    r[2] += length;
    r[4] += axisymmetric ? length * (ra + rb) / 2.0 : length;
    if (code < 22 || code > 24) return;
    // The right-hand normal, as long as the piece: outward on a
    // counter-clockwise contour.
    const StressVec2 n{d.y, -d.x};
    StressVec2 fa, fb;
    if (code == 24) {
        // The strain applied to the piece: its elongation vector.
        const StressSample sa = SampleOf(a), sb = SampleOf(b);
        fa = {sa.strain[0] * d.x + sa.strain[2] * d.y, sa.strain[1] * d.y + sa.strain[2] * d.x};
        fb = {sb.strain[0] * d.x + sb.strain[2] * d.y, sb.strain[1] * d.y + sb.strain[2] * d.x};
    } else {
        // The traction of the Cartesian stresses on the normal.
        const StressTensor ta = doc.StressAt(SampleOf(a), block, a.x, a.y);
        const StressTensor tb = doc.StressAt(SampleOf(b), block, b.x, b.y);
        fa = {ta.sx * n.x + ta.txy * n.y, ta.txy * n.x + ta.sy * n.y};
        fb = {tb.sx * n.x + tb.txy * n.y, tb.txy * n.x + tb.sy * n.y};
    }
    if (code == 23) {
        if (axisymmetric) {
            const StressVec2 ps{pa.x + pb.x, pa.y + pb.y};
            const StressVec2 fs{fa.x + fb.x, fa.y + fb.y};
            r[0] += (2.0 * ra * CrossOf(pa, fa) + 2.0 * rb * CrossOf(pb, fb) +
                     (ra + rb) * CrossOf(ps, fs)) /
                    12.0;
        } else {
            const StressVec2 qa{2.0 * pa.x + pb.x, 2.0 * pa.y + pb.y};
            const StressVec2 qb{2.0 * pb.x + pa.x, 2.0 * pb.y + pa.y};
            r[0] += (CrossOf(qa, fa) + CrossOf(qb, fb)) / 6.0;
        }
        return;
    }
    if (axisymmetric) {
        const double wa = 2.0 * ra + rb, wb = 2.0 * rb + ra;
        r[0] += (wa * fa.x + wb * fb.x) / 6.0;
        r[1] += (wa * fa.y + wb * fb.y) / 6.0;
    } else {
        r[0] += (fa.x + fb.x) / 2.0;
        r[1] += (fa.y + fb.y) / 2.0;
    }
}

// From display units to SI: d display units per metre. The force is per
// unit area times a length (N per metre of depth, then times the depth),
// the torque one length more, the elongation a length.
void ScaleStressContourIntegral(const ShowDoc& doc, int code, IntegralResult& r) {
    const bool axisymmetric = doc.IsAxisymmetric();
    const double d = doc.GetUnitsPerMetre();
    const double a = r[2];
    double b = r[4];
    if (axisymmetric) {
        b *= kStressTwoPi;
        r.Scale(kStressTwoPi);
    }
    const double e = axisymmetric ? b / d / d : b / d;
    r.DivideBy(axisymmetric ? d * d : d);
    if (code == 23) r.DivideBy(d);
    if (code == 24) r.Scale(d);
    r[2] = a / d;
    r[4] = e;
    if (code == 100) r[0] = a / d;
    if (code == 101) r[0] = e;
    if (!axisymmetric) {
        const double depth = ShowSpace::ContextOf(doc).depth;
        r.ScaleSecondPair(depth);
        if ((StressIntegralFlags(code) & ShowSpace::IntegralFlag::kNoDepth) == 0)
            r.ScaleValue(depth);
    }
}

}  // namespace

IntegrationOutcome IntegrateAlongContourSA(ShowDoc& doc, int code, const CContour& contour,
                                           IntegralResult& r) {
    r.Clear();
    if (contour.BranchCount() == 0) return {IntegrationStatus::NoContour, {}};
    const bool axisymmetric = doc.IsAxisymmetric();
    contour.ForEachBranch([&](const ShowSpace::CBranch* branch) {
        for (const ShowSpace::CLinePart* part = branch->first; part != nullptr; part = part->next) {
            ShowSpace::CContourWalker walker;
            walker.Start(*part, doc, 3);
            while (walker.NextCrossing() != 0) {
                PostBlock* block = walker.CurrentBlock();
                if (block == nullptr || !block->IsSolved()) continue;
                doc.SetCurrentBlock(block);
                while (walker.NextPiece() != 0) {
                    FieldPoint start, end;
                    walker.EvaluateEnds(start, end);
                    StressPieceIntegral(doc, *block, start, end, code, axisymmetric, r);
                }
            }
        }
    });
    ScaleStressContourIntegral(doc, code, r);
    return {};
}

IntegrationOutcome IntegrateOverContourRegionSA(ShowDoc& doc, int code, const CContour& contour,
                                                IntegralResult& r) {
    // The region's area and volume come from the general geometric
    // integral; a stress code keeps a zero value beside them.
    const int geometric = code == 103 ? 103 : 102;
    const std::uint32_t descriptor =
        static_cast<std::uint32_t>(geometric) |
        (static_cast<std::uint32_t>(StressIntegralFlags(geometric)) << 16);
    IntegrationOutcome outcome = ShowSpace::IntegrateOverRegion(doc, descriptor, contour, r);
    if (!outcome.Ok()) {
        r.Clear();
        return outcome;
    }
    if (code != geometric) r[0] = r[1] = 0.0;
    return outcome;
}

}  // namespace ShowSpaceStress
