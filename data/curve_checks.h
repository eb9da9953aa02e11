#pragma once
// The checks the curve editor runs on a curve before it closes, without the
// editor's window: the closing adjustment of the constant value, the check of
// a swapped curve (a B-H curve shown as B over H: it must rise and never turn
// between its points) and the check of a direct curve against its sign rules.
// The yes/no questions of the checks go through CurveCheckHooks.

#include <functional>
#include <string>

class SplineCurve;

// One axis of a curve as the opening page describes it: [0] the abscissa x,
// [1] the value y.
struct CurveAxisInfo {
    // Sign rules of an axis.
    static constexpr int kAnySign = 0;
    static constexpr int kNotNegative = 1;
    static constexpr int kPositive = 2;

    std::string caption;
    std::string unit;
    int rule = kAnySign;
    double extent = 0;  // the range shown when the curve gives none
    std::string name;   // first record only: the label's name (title)
};

// Presentations of the curve editor.
inline constexpr int kCurveDirect = 0;   // x horizontal, y vertical
inline constexpr int kCurveSwapped = 1;  // y - offset horizontal, x vertical; first point fixed

// Message ids of the curve editor.
inline constexpr int kMsgCurveNegative = 30023;           // negative value under rule 1
inline constexpr int kMsgCurveNotPositive = 30024;        // value not above 0 under rule 2
inline constexpr int kMsgCurveNotIncreasing = 30025;      // swapped curve not increasing (question)
inline constexpr int kMsgCurveNotPositiveAsk = 30026;     // direct curve leaves rule 2 (question)
inline constexpr int kMsgCurveNegativeAsk = 30027;        // direct curve leaves rule 1 (question)
inline constexpr int kMsgCurveNotPositiveOffset = 30029;  // y not above 0 with an offset

// 1/mu0 in single precision: the constant value of a swapped curve whose
// first slope is 0.
inline constexpr float kCurveDefaultReluctivity = 795774.6875f;

struct CurveCheckHooks {
    // Asks the yes/no question of the message id; true for yes. Unset: no
    // (accept the curve as it is), which is also the answer of unattended
    // runs.
    std::function<bool(int messageId)> askYesNo;
};
CurveCheckHooks& GetCurveCheckHooks();

// The message id of an edit's value under a sign rule, 0 when it holds:
// rule 1 and a negative value 30023; rule 2 and a value not above 0: 30029
// for the y edit with an offset above 0, else 30024.
int CurveValueRuleMessage(int rule, double value, bool yEdit, double offset);

// Swapped presentation: for each pair of neighbouring points i - 1, i (from
// i = 1), a value that does not rise (y(i-1) >= y(i)) or a turning point of
// the segment strictly inside it asks 30025: yes answers i, no answers -1
// and ends the check. -1 when every segment passes.
int CheckSwappedCurve(const SplineCurve& curve);

// Direct presentation: -1 when the value's rule is 0 or the curve has at
// most one point. Otherwise the first failing place: rule 0 on x and a
// positive first slope (index 0); a rule on x and a negative value at x = 0,
// or 0 there under rules 1 (x) and 2 (y) (index 0); a segment i whose lowest
// value is negative, or 0 under rule 2 (index i); a negative last slope
// (index count - 1). It asks 30026 (rule 2) or 30027 (rule 1): yes answers
// the index, no -1.
int CheckDirectCurve(const SplineCurve& curve, const CurveAxisInfo axes[2]);

// The editor's closing step: sets the constant value (swapped: the first
// point's slope, or kCurveDefaultReluctivity when it is 0; direct: the first
// point's value when there is a point), then checks the curve. -1 lets the
// editor close; otherwise the index of the point to show.
int CheckCurveOnClose(SplineCurve& curve, const CurveAxisInfo axes[2], int presentation);
