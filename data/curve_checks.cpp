/*
 * Checks an edited curve against the rules of its axes when it is closed. CheckCurveOnClose picks
 * the check by presentation, after setting the curve's empty value from its first node. A check
 * stops at the first failing place and asks one question through the shared hooks. It returns a
 * node index on yes, and -1 when nothing fails or the answer is no.
 */
#include "data/curve_checks.h"

#include <array>
#include <cmath>

#include "base/spline_curve.h"

namespace {

// Without a handler the answer is no, so a failing curve yields -1.
bool Ask(int messageId) {
    const auto& ask = GetCurveCheckHooks().askYesNo;
    return ask ? ask(messageId) : false;
}

// True when the segment cubic of `node`, of length `width`, has a turning
// point strictly inside: a root u of b + 2 c u + 3 d u² with 0 < u < width
// where the second derivative (c + 3 d u) is not 0.
bool HasInteriorTurningPoint(const SplineMisc::splineNode& node, double width) {
    const double b = node.b;
    const double c = node.c;
    const double d = node.d;
    std::array<double, 2> roots{};
    int count = 0;
    if (d == 0) {
        if (c == 0) return false;
        roots[0] = -b / (2 * c);
        count = 1;
    } else {
        // With b = 9, c = -6 and d = 1 this is 36 and the roots are 1 and 3; a segment of width 2
        // turns at 1.
        const double discriminant = 4 * c * c - 12 * d * b;
        if (discriminant < 0) return false;
        const double root = std::sqrt(discriminant);
        roots[0] = (-2 * c - root) / (6 * d);
        roots[1] = (-2 * c + root) / (6 * d);
        count = 2;
    }
    for (int i = 0; i < count; ++i) {
        const double u = roots[i];
        // A root with zero second derivative is a level inflection, where the curve does not turn
        // back.
        if (u > 0 && u < width && c + 3 * d * u != 0) return true;
    }
    return false;
}

}  // namespace

CurveCheckHooks& GetCurveCheckHooks() {
    static CurveCheckHooks hooks;
    return hooks;
}

int CurveValueRuleMessage(int rule, double value, bool yEdit, double offset) {
    if (rule == CurveAxisInfo::kNotNegative && value < 0) return kMsgCurveNegative;
    // Written as a negation so that NaN is refused too.
    if (rule == CurveAxisInfo::kPositive && !(value > 0))
        return yEdit && offset > 0 ? kMsgCurveNotPositiveOffset : kMsgCurveNotPositive;
    return 0;
}

int CheckSwappedCurve(const SplineCurve& curve) {
    for (int i = 1; i < curve.Count(); ++i) {
        const SplineMisc::splineNode& previous = curve.At(i - 1);
        const SplineMisc::splineNode& current = curve.At(i);
        // Equal y values fail as well, since the swapped curve must rise strictly.
        const bool fails = previous.y >= current.y ||
                           HasInteriorTurningPoint(previous, double(current.x) - previous.x);
        if (fails) return Ask(kMsgCurveNotIncreasing) ? i : -1;
    }
    return -1;
}

int CheckDirectCurve(const SplineCurve& curve, const CurveAxisInfo axes[2]) {
    const int xRule = axes[0].rule;
    const int yRule = axes[1].rule;
    const int count = curve.Count();
    if (yRule == CurveAxisInfo::kAnySign || count <= 1) return -1;

    auto fails = [&](double lowest) {
        return lowest < 0 || (yRule == CurveAxisInfo::kPositive && lowest == 0);
    };
    int failing = -1;
    // With x of any sign the curve matters left of its first node too, and a rising start means
    // falling values there.
    if (xRule == CurveAxisInfo::kAnySign) {
        if (curve.At(0).b > 0) failing = 0;
    } else {
        // Otherwise x begins at 0. A value of exactly 0 there fails only if x may be 0 and y must
        // be positive.
        const double atZero = curve.Value(0.0);
        if (atZero < 0 || (atZero == 0 && xRule == CurveAxisInfo::kNotNegative &&
                           yRule == CurveAxisInfo::kPositive))
            failing = 0;
    }
    // Skipped when the start has already failed. The lowest value of the whole segment is tested,
    // as a cubic can dip below both of its nodes.
    for (int i = 0; failing < 0 && i + 1 < count; ++i) {
        double lowest = 0;
        curve.GetRange(curve.At(i).x, curve.At(i + 1).x, &lowest, nullptr);
        if (fails(lowest)) failing = i;
    }
    // A falling slope at the last node means falling values beyond it.
    if (failing < 0 && curve.At(count - 1).b < 0) failing = count - 1;
    if (failing < 0) return -1;
    const int message =
        yRule == CurveAxisInfo::kPositive ? kMsgCurveNotPositiveAsk : kMsgCurveNegativeAsk;
    return Ask(message) ? failing : -1;
}

int CheckCurveOnClose(SplineCurve& curve, const CurveAxisInfo axes[2], int presentation) {
    if (presentation == kCurveSwapped) {
        if (curve.Count() > 0) {
            // A zero slope cannot serve as the empty value here, so the default reluctivity
            // replaces it.
            const float slope = curve.At(0).b;
            curve.SetEmptyValue(slope != 0 ? slope : kCurveDefaultReluctivity);
        }
        return CheckSwappedCurve(curve);
    }
    if (curve.Count() > 0) curve.SetEmptyValue(curve.At(0).y);
    return CheckDirectCurve(curve, axes);
}
