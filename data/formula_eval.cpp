// The formula evaluator and the built-in functions.
//
// Evaluation runs the postfix program of a parsed formula on the context's
// value stack: each operand and each result is pushed, an operation pops its
// operands, a call pops its arguments (a contiguous run of the stack, so a
// call nested in an argument never disturbs the values already evaluated for
// the enclosing call). Every result is tested: a value that is not finite
// throws 206 with the text of the node that made it.

#include <cmath>
#include <numbers>

#include "base/geometry.h"
#include "data/formula_impl.h"

using formula_detail::FormatG;
using formula_detail::Instr;
using formula_detail::InstrKind;

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// The third argument fills the exception's position field. It stays 0 for value errors, while
// CheckCount and the argument tests of max, min and saw put an argument count there.
[[noreturn]] void Throw(int code, std::string text, int position = 0) {
    throw CCalcException(code, position, std::move(text));
}

// For error 203 the position field holds the expected number of arguments, not a place in the
// text: a wrong count for abs throws 203 with the text "abs" and the number 1.
void CheckCount(const char* name, int count, int expected) {
    if (count != expected) Throw(203, name, expected);
}

double Abs(const double* a, int n) {
    CheckCount("abs", n, 1);
    return std::fabs(a[0]);
}

double Sign(const double* a, int n) {
    CheckCount("sign", n, 1);
    return a[0] > 0.0 ? 1.0 : (a[0] < 0.0 ? -1.0 : 0.0);
}

double Max(const double* a, int n) {
    if (n < 2) Throw(203, "max", 2);
    double m = a[0];
    for (int i = 1; i < n; ++i)
        if (a[i] > m) m = a[i];
    return m;
}

double Min(const double* a, int n) {
    if (n < 2) Throw(203, "min", 2);
    double m = a[0];
    for (int i = 1; i < n; ++i)
        if (a[i] < m) m = a[i];
    return m;
}

double Step(const double* a, int n) {
    CheckCount("step", n, 1);
    return a[0] >= 0.0 ? 1.0 : 0.0;
}

// Tests whether the first argument lies between the second and the third, both ends included:
// impulse(2, 2, 5) is 1 and impulse(6, 2, 5) is 0. With the bounds reversed no value can satisfy
// both tests and the result is 0.
double Impulse(const double* a, int n) {
    CheckCount("impulse", n, 3);
    return (a[1] <= a[0] && a[0] <= a[2]) ? 1.0 : 0.0;
}

double Sin(const double* a, int n) {
    CheckCount("sin", n, 1);
    return SinDeg(a[0]);
}

double Cos(const double* a, int n) {
    CheckCount("cos", n, 1);
    return CosDeg(a[0]);
}

double Tan(const double* a, int n) {
    CheckCount("tan", n, 1);
    const double c = CosDeg(a[0]);
    // The test is for an exact zero, so it depends on what CosDeg returns; a tiny non-zero cosine
    // still divides and gives a very large tangent.
    if (c == 0.0) Throw(207, FormatG(a[0]));
    return SinDeg(a[0]) / c;
}

double Asin(const double* a, int n) {
    CheckCount("asin", n, 1);
    if (a[0] < -1.0 || a[0] > 1.0) Throw(208, FormatG(a[0]));
    const double angle = std::asin(a[0]) * kDegreesPerRadian;
    // Negative angles are moved up a full turn: asin(-0.5) is -30 degrees and comes back as 330.
    return angle < 0.0 ? angle + 360.0 : angle;
}

double Acos(const double* a, int n) {
    CheckCount("acos", n, 1);
    if (a[0] < -1.0 || a[0] > 1.0) Throw(209, FormatG(a[0]));
    return std::acos(a[0]) * kDegreesPerRadian;
}

double Atan(const double* a, int n) {
    CheckCount("atan", n, 1);
    const double angle = std::atan(a[0]) * kDegreesPerRadian;
    // Half a turn is added here, not a full one as in Asin, because the tangent repeats every 180
    // degrees: atan(-1) gives 135, not 315.
    return angle < 0.0 ? angle + 180.0 : angle;
}

double Atan2(const double* a, int n) {
    CheckCount("atan2", n, 2);
    const double y = a[0];
    const double x = a[1];
    // The vertical axis is answered without std::atan2, which also settles the origin: atan2(0, 0)
    // is 0 whatever the signs of the zeros.
    if (x == 0.0) return y > 0.0 ? 90.0 : (y < 0.0 ? 270.0 : 0.0);
    const double angle = std::atan2(y, x) * kDegreesPerRadian;
    return angle < 0.0 ? angle + 360.0 : angle;
}

double Exp(const double* a, int n) {
    CheckCount("exp", n, 1);
    const double v = std::exp(a[0]);
    // Tested here although Evaluate() tests each result again, because its message would hold only
    // the name; this one holds the argument too, as in exp(1000).
    if (!std::isfinite(v)) Throw(206, "exp(" + FormatG(a[0]) + ")");
    return v;
}

double Log(const double* a, int n) {
    CheckCount("log", n, 1);
    if (a[0] <= 0.0) Throw(211, FormatG(a[0]));
    return std::log(a[0]);
}

double Sqrt(const double* a, int n) {
    CheckCount("sqrt", n, 1);
    if (a[0] < 0.0) Throw(212, FormatG(a[0]));
    return std::sqrt(a[0]);
}

double Pow(const double* a, int n) {
    CheckCount("pow", n, 2);
    const double x = a[0];
    const double y = a[1];
    const std::string args = FormatG(x) + ", " + FormatG(y);
    // Zero to a negative power and a negative base with a fractional exponent get their own code.
    // The ^ operator has no such test: (-8)^0.5 becomes a NaN there and ends as 206.
    if ((x == 0.0 && y < 0.0) || (x < 0.0 && y != std::floor(y))) Throw(213, args);
    const double v = std::pow(x, y);
    if (!std::isfinite(v)) Throw(206, "pow(" + args + ")");
    return v;
}

double Saw(const double* a, int n) {
    // The table marks saw with kOrMore just like max and min, so the upper limit of three
    // arguments is enforced here, at evaluation.
    if (n < 2 || n > 3) Throw(203, "saw", 2);
    std::string args = FormatG(a[0]) + ", " + FormatG(a[1]);
    if (n == 3) args += ", " + FormatG(a[2]);
    const double p1 = a[1];
    // A third argument adds a flat part at 0 after the rise. For saw(5, 2, 2) the period is 4, q
    // is 1.25, f is 0.5 and the phase 0.25, so the result is 0.5; saw(7, 2, 2) has phase 0.75 and
    // gives 0.
    const double period = n == 3 ? a[1] + a[2] : a[1];
    if (p1 < 0.0 || (n == 3 && a[2] < 0.0)) Throw(217, args);
    if (period == 0.0) Throw(218, args);
    const double reciprocal = 1.0 / period;
    const double q = a[0] * reciprocal;
    if (!std::isfinite(q)) Throw(206, "saw(" + args + ")");
    // With two arguments the rising part is the whole period: f is exactly 1
    // (p·(1/p) may round just below it).
    const double f = n == 3 ? p1 * reciprocal : 1.0;
    // Subtracting the floor keeps the phase from going negative for negative input: q = -0.25
    // gives 0.75.
    const double phase = q - std::floor(q);
    // With a rise of length 0, f is 0 and the comparison holds for every phase, so the division by
    // zero is not reached.
    return phase >= f ? 0.0 : phase / f;
}

// Combined by OR with the smallest argument count in the table below; being above the low byte it
// leaves the count readable: 2 | kOrMore is 0x102.
constexpr int kOrMore = 0x100;

}  // namespace

// Syntax tree nodes and compiled instructions refer to a function by its index here. The table is
// built on the first call and stays constant, so an index stored by a parse keeps its meaning.
const std::vector<FormulaFunction>& BuiltInFunctions() {
    static const std::vector<FormulaFunction> functions = {
        {"abs", 1, Abs},           {"sign", 1, Sign}, {"max", 2 | kOrMore, Max},
        {"min", 2 | kOrMore, Min}, {"step", 1, Step}, {"impulse", 3, Impulse},
        {"sin", 1, Sin},           {"cos", 1, Cos},   {"tan", 1, Tan},
        {"asin", 1, Asin},         {"acos", 1, Acos}, {"atan", 1, Atan},
        {"atan2", 2, Atan2},       {"exp", 1, Exp},   {"log", 1, Log},
        {"sqrt", 1, Sqrt},         {"pow", 2, Pow},   {"saw", 2 | kOrMore, Saw},
    };
    return functions;
}

namespace {

std::string InstrText(const Instr& instr) {
    switch (instr.kind) {
        case InstrKind::number:
            return FormatG(instr.number);
        case InstrKind::value:
            return BuiltInValues()[instr.index].name;
        case InstrKind::unary:
        case InstrKind::binary:
            return std::string(1, formula_detail::OpChar(instr.index));
        case InstrKind::call:
            return BuiltInFunctions()[instr.index].name;
    }
    return {};
}

// Returns the value stack to its height at the start of an evaluation, also
// when the evaluation throws.
class StackRestore {
  public:
    // Remembers the height instead of clearing the stack, so values already on it when an
    // evaluation starts survive that evaluation.
    StackRestore(std::vector<double>& stack) : m_stack(stack), m_height(stack.size()) {}
    ~StackRestore() { m_stack.resize(m_height); }
    StackRestore(const StackRestore&) = delete;
    StackRestore& operator=(const StackRestore&) = delete;

  private:
    std::vector<double>& m_stack;
    std::size_t m_height;
};

}  // namespace

double FormulaImpl::Evaluate(EvalContext& context) const {
    if (!m_parsed) throw CCalcException(201, 0, {});
    std::vector<double>& stack = context.m_stack;
    const StackRestore restore(stack);
    // The formula 2*3+4 is compiled to 2 3 * 4 + and leaves the stack as 2, then 2 3, then 6, then
    // 6 4, then 10.
    for (const Instr& instr : m_program) {
        double value = 0.0;
        switch (instr.kind) {
            case InstrKind::number:
                value = instr.number;
                break;
            case InstrKind::value:
                value = context.m_values[instr.index];
                break;
            case InstrKind::unary:
                value = instr.index == formula_detail::kOpMinus ? -stack.back() : stack.back();
                stack.pop_back();
                break;
            case InstrKind::binary: {
                // The right operand was pushed last and so comes off first; for 7-2 this is b = 2
                // and then a = 7.
                const double b = stack.back();
                stack.pop_back();
                const double a = stack.back();
                stack.pop_back();
                switch (instr.index) {
                    case formula_detail::kOpPlus:
                        value = a + b;
                        break;
                    case formula_detail::kOpMinus:
                        value = a - b;
                        break;
                    case formula_detail::kOpTimes:
                        value = a * b;
                        break;
                    case formula_detail::kOpDivide:
                        if (b == 0.0) throw CCalcException(205, 0, "/");
                        value = a / b;
                        break;
                    case formula_detail::kOpPower:
                        value = std::pow(a, b);
                        break;
                    default:
                        break;
                }
                break;
            }
            case InstrKind::call: {
                // The arguments lie in order at the top, so the function can read them in place
                // through a pointer to the first one.
                const std::size_t first = stack.size() - static_cast<std::size_t>(instr.argc);
                value = BuiltInFunctions()[instr.index].function(stack.data() + first, instr.argc);
                // The arguments may go only after the call has returned, since the function reads
                // them directly from the stack.
                stack.resize(first);
                break;
            }
        }
        if (!std::isfinite(value)) throw CCalcException(206, 0, InstrText(instr));
        stack.push_back(value);
    }
    // One value is left above the starting height. It is copied into the return value before the
    // destructor of `restore` cuts the stack back.
    return stack.back();
}
