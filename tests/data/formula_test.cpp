/*
 * Tests the formula engine from text to number: operators and built-in functions, parse and
 * calculation errors, variable binding, error messages and the stored form. A formula is created
 * with a kind and a text, has to be parsed before it can be evaluated, and has to be parsed again
 * once its text changes. Evaluation reads variables such as t and x from an EvalContext, either
 * one passed in or the thread's current one, which ScopedEvalContext replaces for the length of a
 * scope. Many cases sit in tables of named rows, and SCOPED_TRACE puts the row's name into a
 * failure. The message tests alter global hooks and therefore run in a fixture that restores them.
 */
#include "data/formula.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "platform/exceptions.h"
#include "platform/mem_file.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRad = kPi / 180.0;  // radians per degree
constexpr double kDeg = 180.0 / kPi;  // degrees per radian

// Parses and evaluates `text` in a context of its own (the thread's bindings
// stay untouched).
double Eval(const std::string& text, EvalContext& context) {
    auto formula = Formula::Create(0, text);
    formula->Parse();
    return formula->Evaluate(context);
}

// Uses a fresh context, so the variables have their initial values and one row cannot influence
// the next.
double Eval(const std::string& text) {
    EvalContext context;
    return Eval(text, context);
}

// The tolerance is relative for expected values above 1 in size and absolute below: 512 may be off
// by 5.12e-10, 0.25 by 1e-12. The order of the arguments matters, since the expected value sets
// the scale.
void ExpectClose(double expected, double actual) {
    EXPECT_NEAR(expected, actual, 1e-12 * std::max(1.0, std::fabs(expected)));
}

// ---------------------------------------------------------------------------
// Operator precedence, associativity, numbers and names

struct ValueRow {
    const char* name;
    // A std::string and not a literal pointer, because one row builds its text from 31 repeated
    // parentheses.
    std::string text;
    double expected;
};

// Unary minus ranks below the power when a number follows but belongs to the operand when a
// parenthesis or call follows: -2^2 is -(2^2) = -4, -(2)^2 is (-2)^2 = 4 and -sin(30)^2 is
// (-0.5)^2 = 0.25. Powers group from the right, so 2^3^2 is 2^9 = 512. An exponent letter without
// digits is dropped, which makes 2e*3 equal 6. The row with 31 parentheses is at the limit of
// nesting; with 32 around an operand the parser reports error 104.
const ValueRow kValueRows[] = {
    {"unary_minus_below_power", "-2^2", -4},
    {"unary_minus_on_parenthesis_is_operand", "-(2)^2", 4},
    {"unary_minus_on_call_is_operand", "-sin(30)^2", 0.25},
    {"power_right_associative", "2^3^2", 512},
    {"minus_left_associative", "2-3-4", -5},
    {"divide_left_associative", "8/4/2", 1},
    {"mixed_times_divide_left_to_right", "8/2*4", 16},
    {"negative_in_parentheses", "2*(-3)", -6},
    {"unary_minus_then_plus", "-2+3", 1},
    {"unary_minus_with_times_then_plus", "-2*3+1", -5},
    {"unary_plus", "+2*3", 6},
    {"times_before_plus", "2+3*4", 14},
    {"parentheses_first", "(2+3)*4", 20},
    {"power_before_times", "2*3^2", 18},
    {"power_before_times_on_the_left", "3^2*2", 18},
    {"power_then_minus_then_times", "10-2^2*3", -2},
    {"enclosed_sum_as_base", "2*(1+2)^2", 18},
    {"enclosed_sum_as_exponent", "2^(1+2)*3", 24},
    {"enclosed_difference_kept_whole", "10-(4-1)", 7},
    {"all_operators", "1+2*3-4/2", 5},
    {"nested_parentheses", "((((1+1))))*2", 4},
    {"blanks_tabs_and_line_ends", " 1 +\t2\r\n* 3 ", 7},
    {"integer", "42", 42},
    {"leading_point", ".5", 0.5},
    {"trailing_point", "5.", 5},
    {"fraction", "1.25", 1.25},
    {"exponent", "1.5e3", 1500},
    {"negative_exponent", "2.5E-2", 0.025},
    {"explicit_positive_exponent", "1e+2", 100},
    {"exponent_letter_alone", "1e", 1},
    {"exponent_letter_before_operator", "2e*3", 6},
    {"largest_exponent", "1e308", 1e308},
    {"smallest_exponent", "1e-308", 1e-308},
    {"long_fraction", "0.1234567890123456789012345", 0.1234567890123456789012345},
    {"upper_case_function", "SIN(90)", 1},
    {"mixed_case_function", "Sin(90)", 1},
    {"upper_case_constant", "PI", kPi},
    {"quoted_name", "\"PI\"", kPi},
    {"quoted_function_name", "\"sqrt\"(4)", 2},
    {"constant_e", "e", std::numbers::e},
    {"empty_argument_in_middle", "max(1,,2)", 2},
    {"empty_argument_first", "max(,1,2)", 2},
    {"empty_argument_last", "max(1,2,)", 2},
    {"nested_call_keeps_outer_arguments", "pow(2, pow(3, 2))", 512},
    {"nested_variadic_calls", "min(1, max(2, 3, 4), 5)", 1},
    {"call_in_sum", "1+max(2,3)*2", 7},
    {"thirty_one_parentheses_fill_the_stack", std::string(31, '(') + "1" + std::string(31, ')'), 1},
};

TEST(FormulaValues, PrecedenceAssociativityNumbersAndNames) {
    for (const ValueRow& row : kValueRows) {
        SCOPED_TRACE(row.name);
        ExpectClose(row.expected, Eval(row.text));
    }
}

TEST(FormulaValues, LongLeftDeepSumEvaluatesWithoutRecursion) {
    // 200000 terms make a tree 200000 levels deep; parse, evaluation and
    // destruction must not depend on the call stack.
    std::string text = "1";
    for (int i = 1; i < 200000; ++i) text += "+1";
    // The partial sums are whole numbers far below 2^53, so the double result is exact and needs
    // no tolerance.
    EXPECT_EQ(200000.0, Eval(text));
}

// ---------------------------------------------------------------------------
// Built-in functions, checked against <cmath>

struct FunctionRow {
    const char* name;
    const char* text;
    double expected;
    bool exact;  // the function promises this exact value
};

// Angles are in degrees. asin and atan2 move a negative result up by 360 and atan by 180:
// asin(-0.5) is -30 + 360 = 330, atan(-1) is -45 + 180 = 135. saw with three arguments rises from
// 0 towards 1 over the second and rests at 0 for the third: saw(5,2,2) has a period of 4, so 5
// counts as 1 and gives 1/2. Without a third argument there is no rest, and saw(-0.25,1) gives
// 0.75.
const FunctionRow kFunctionRows[] = {
    {"abs_negative", "abs(-3.5)", 3.5, true},
    {"abs_positive", "abs(2)", 2, true},
    {"sign_negative", "sign(-2)", -1, true},
    {"sign_zero", "sign(0)", 0, true},
    {"sign_positive", "sign(0.001)", 1, true},
    {"max_of_four", "max(3,-1,7,2)", 7, true},
    {"min_of_four", "min(3,-1,7,2)", -1, true},
    {"step_at_zero", "step(0)", 1, true},
    {"step_just_below_zero", "step(-1e-9)", 0, true},
    {"impulse_at_lower_end", "impulse(1,1,2)", 1, true},
    {"impulse_at_upper_end", "impulse(2,1,2)", 1, true},
    {"impulse_below", "impulse(0.999,1,2)", 0, true},
    {"impulse_above", "impulse(2.001,1,2)", 0, true},
    {"sin_30_degrees", "sin(30)", std::sin(30 * kRad), false},
    {"sin_90_exact", "sin(90)", 1, true},
    {"sin_180_exact", "sin(180)", 0, true},
    {"sin_minus_90_exact", "sin(-90)", -1, true},
    {"sin_400_degrees", "sin(400)", std::sin(40 * kRad), false},
    {"cos_60_degrees", "cos(60)", std::cos(60 * kRad), false},
    {"cos_90_exact", "cos(90)", 0, true},
    {"cos_270_exact", "cos(270)", 0, true},
    {"cos_360_exact", "cos(360)", 1, true},
    {"tan_45_degrees", "tan(45)", std::tan(45 * kRad), false},
    {"tan_135_degrees", "tan(135)", std::tan(135 * kRad), false},
    {"tan_zero_exact", "tan(0)", 0, true},
    {"asin_half", "asin(0.5)", std::asin(0.5) * kDeg, false},
    {"asin_negative_half_wraps", "asin(-0.5)", std::asin(-0.5) * kDeg + 360, false},
    {"asin_one", "asin(1)", 90, false},
    {"acos_half", "acos(0.5)", std::acos(0.5) * kDeg, false},
    {"acos_minus_one", "acos(-1)", 180, false},
    {"atan_one", "atan(1)", std::atan(1.0) * kDeg, false},
    {"atan_minus_one_wraps", "atan(-1)", std::atan(-1.0) * kDeg + 180, false},
    {"atan2_first_quadrant", "atan2(1,1)", std::atan2(1.0, 1.0) * kDeg, false},
    {"atan2_third_quadrant_wraps", "atan2(-1,-1)", std::atan2(-1.0, -1.0) * kDeg + 360, false},
    {"atan2_negative_x_axis", "atan2(0,-1)", 180, false},
    {"atan2_positive_y_on_axis", "atan2(1,0)", 90, true},
    {"atan2_negative_y_on_axis", "atan2(-1,0)", 270, true},
    {"atan2_origin", "atan2(0,0)", 0, true},
    {"exp_one", "exp(1)", std::exp(1.0), false},
    {"exp_negative", "exp(-2.5)", std::exp(-2.5), false},
    {"log_ten", "log(10)", std::log(10.0), false},
    {"log_one", "log(1)", 0, true},
    {"sqrt_two", "sqrt(2)", std::sqrt(2.0), false},
    {"sqrt_zero", "sqrt(0)", 0, true},
    {"pow_integer", "pow(2,10)", 1024, true},
    {"pow_negative_base_whole_exponent", "pow(-2,3)", -8, true},
    {"pow_fraction", "pow(2,0.5)", std::sqrt(2.0), false},
    {"pow_zero_to_zero", "pow(0,0)", 1, true},
    {"pow_negative_exponent", "pow(4,-0.5)", 0.5, false},
    {"saw_two_arguments", "saw(2.5,1)", 0.5, false},
    {"saw_negative_x", "saw(-0.25,1)", 0.75, false},
    {"saw_three_arguments_rising", "saw(1,2,2)", 0.5, false},
    {"saw_three_arguments_resting", "saw(3,2,2)", 0, true},
    {"saw_three_arguments_next_period", "saw(5,2,2)", 0.5, false},
    {"saw_three_arguments_zero_rest", "saw(1.5,2,0)", 0.75, false},
};

TEST(FormulaFunctions, ValuesMatchTheMathLibrary) {
    for (const FunctionRow& row : kFunctionRows) {
        SCOPED_TRACE(row.name);
        const double value = Eval(row.text);
        // Exact rows guard special cases the tolerance would hide: sin(180) must be 0 itself,
        // whereas std::sin of the converted angle leaves about 1.2e-16, which ExpectClose would
        // accept.
        if (row.exact)
            EXPECT_EQ(row.expected, value);
        else
            ExpectClose(row.expected, value);
    }
}

TEST(FormulaFunctions, EveryBuiltInFunctionIsChecked) {
    const char* const names[] = {"abs",   "sign", "max", "min",  "step", "impulse",
                                 "sin",   "cos",  "tan", "asin", "acos", "atan",
                                 "atan2", "exp",  "log", "sqrt", "pow",  "saw"};
    // Stops the test when the table has another size, before the loop could index past its end.
    ASSERT_EQ(18u, BuiltInFunctions().size());
    for (std::size_t i = 0; i < 18; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(names[i], BuiltInFunctions()[i].name);
        // The order of the names is part of the check: a function's index in the table must equal
        // the number the map gives for its name.
        EXPECT_EQ(static_cast<int>(i), BuiltInFuncsMap().at(names[i]));
        // A function counts as covered when some row's text starts with its name and an opening
        // parenthesis. The parenthesis matters, since without it atan2(1,1) would also cover atan.
        bool covered = false;
        for (const FunctionRow& row : kFunctionRows)
            covered = covered || std::string(row.text).rfind(std::string(names[i]) + "(", 0) == 0;
        EXPECT_TRUE(covered);
    }
}

// ---------------------------------------------------------------------------
// Parse errors

struct ErrorRow {
    const char* name;
    std::string text;
    int code;
    // Zero-based offset into the text.
    int position;
    // The part of the text the error quotes, which need not stand at the position: for 2*-3 the
    // position 2 is that of the minus, but the text is the operator before it.
    const char* errorText;
};

// An error found on meeting a token gives that token's offset, such as 2 for the second number in
// "2 3". One found after reading a whole name or number gives the offset behind it, so 2*FOO fails
// at 5, with the name quoted in lower case. 32 parentheses fill the parser's stack: an operand
// after them no longer fits, and a 33rd parenthesis fails at its own offset 32. Exponents above
// 308 are refused for both signs.
const ErrorRow kParseErrorRows[] = {
    {"blanks_only", "   ", 101, 3, ""},
    {"operand_after_number", "2 3", 103, 2, "3"},
    {"unexpected_character", "2 $ 3", 103, 2, "$"},
    {"unexpected_multibyte_character", "1+\xc3\xa9", 103, 2, "\xc3\xa9"},
    {"name_after_closed_call", "sin(1) x", 103, 7, "x"},
    {"second_exponent_letter", "1e5e", 103, 3, "e"},
    {"thirty_two_parentheses_and_operand", std::string(32, '(') + "1" + std::string(32, ')'), 104,
     33, "1"},
    {"thirty_three_parentheses", std::string(33, '('), 104, 32, "("},
    {"times_at_start", "*2", 105, 0, "*"},
    {"power_after_parenthesis", "(^2)", 105, 1, "^"},
    {"divide_after_comma", "max(1,/2)", 105, 6, "/"},
    {"parenthesis_after_value", "x(1)", 106, 1, "x"},
    {"parenthesis_after_closed_call", "sin(1)(2)", 106, 6, "sin"},
    {"comma_outside_call", "1,2", 107, 1, ","},
    {"comma_after_closed_call", "max(1,2),3", 107, 8, ","},
    {"unbalanced_close", "1)", 108, 1, ")"},
    {"empty_parentheses", "()", 108, 1, ")"},
    {"number_after_parenthesis", "(1+2) 3", 109, 7, "3"},
    {"value_after_unary_parenthesis", "-(1) x", 109, 6, "x"},
    {"function_after_unary_parenthesis", "-(1) sin(1)", 110, 8, "sin"},
    {"too_few_arguments", "atan2(1)", 112, 7, "atan2"},
    {"too_few_arguments_at_end", "atan2(1", 112, 7, "atan2"},
    {"operator_before_operator", "2*-3", 113, 2, "*"},
    {"power_before_minus", "2^-1", 113, 2, "^"},
    {"double_minus", "--2", 113, 1, "-"},
    {"operator_at_end", "1+", 113, 2, "+"},
    {"operator_before_close", "(1+)", 113, 3, "+"},
    {"operator_before_comma", "max(1+,2)", 113, 6, "+"},
    {"too_many_arguments", "sin(1,2)", 114, 5, "sin"},
    {"function_without_parenthesis", "sin x", 115, 4, "sin"},
    {"function_before_operator", "sin+1", 115, 3, "sin"},
    {"function_at_end", "2*sin", 115, 5, "sin"},
    {"comma_in_plain_parentheses", "(1,2)", 116, 2, "("},
    {"missing_close_of_call", "sin(1", 116, 5, "sin"},
    {"missing_close_of_parenthesis", "(1", 116, 2, "("},
    {"sign_without_exponent_digit", "1e+", 117, 3, "1e+"},
    {"sign_before_letter", "1e-x", 117, 3, "1e-x"},
    {"point_alone", ".", 117, 1, "."},
    {"exponent_without_mantissa", ".e5", 117, 1, ".e"},
    {"second_point", "1.2.3", 118, 3, "1.2."},
    {"point_in_exponent", "1e2.5", 118, 3, "1e2."},
    {"exponent_too_large", "1e309", 119, 5, "309"},
    {"negative_exponent_too_large", "1e-309", 119, 6, "309"},
    {"unterminated_quote", "1+\"abc", 120, 6, "abc"},
    {"unknown_name", "foo", 121, 3, "foo"},
    {"unknown_name_lower_cased", "2*FOO", 121, 5, "foo"},
    {"empty_text", "", 122, 0, ""},
};

TEST(FormulaParseErrors, CodePositionAndText) {
    for (const ErrorRow& row : kParseErrorRows) {
        SCOPED_TRACE(row.name);
        auto formula = Formula::Create(0, row.text);
        try {
            formula->Parse();
            ADD_FAILURE() << "parsed";
        } catch (const CParseException& e) {
            EXPECT_EQ(row.code, e.GetCode());
            EXPECT_EQ(row.position, e.GetPosition());
            EXPECT_EQ(row.errorText, e.GetText());
        }
        // After a failed parse the formula must count as unparsed, and evaluating it must throw
        // code 201 instead of computing with an incomplete tree.
        EXPECT_FALSE(formula->IsParsed());
        EvalContext context;
        try {
            formula->Evaluate(context);
            ADD_FAILURE() << "evaluated";
        } catch (const CCalcException& e) {
            EXPECT_EQ(201, e.GetCode());
        }
    }
}

// A failed parse does not spoil the object: the same formula can take a new text, parse and
// evaluate it.
TEST(FormulaParseErrors, FailedParseThenGoodTextParses) {
    auto formula = Formula::Create(0, "2*-3");
    EXPECT_THROW(formula->Parse(), CParseException);
    formula->SetText("2*(-3)");
    EXPECT_TRUE(formula->Parse());
    EvalContext context;
    EXPECT_EQ(-6.0, formula->Evaluate(context));
}

// ---------------------------------------------------------------------------
// Calculation errors

struct CalcErrorRow {
    const char* name;
    const char* text;
    int code;
    // Zero except for code 203, a wrong argument count, where this field carries the count
    // expected: 2 for saw.
    int position;
    const char* errorText;
};

// These texts parse and fail in Evaluate. 9e308 passes the parser's exponent limit of 308 but
// exceeds the double range of about 1.8e308, so the error quotes inf. A negative base with a
// fractional exponent gives 206 through the operator ^ but 213 through pow. Quoted arguments are
// formatted values and not a copy of the source, so pow(10,400) comes back as pow(10, 400).
const CalcErrorRow kCalcErrorRows[] = {
    {"saw_with_four_arguments", "saw(1,2,3,4)", 203, 2, "saw"},
    {"division_by_zero", "1/0", 205, 0, "/"},
    {"division_by_computed_zero", "1/(2-2)", 205, 0, "/"},
    {"power_of_negative_base", "(-8)^(1/3)", 206, 0, "^"},
    {"power_overflow", "10^400", 206, 0, "^"},
    {"product_overflow", "1e308*10", 206, 0, "*"},
    {"sum_overflow", "1e308+1e308", 206, 0, "+"},
    {"number_overflow", "9e308", 206, 0, "inf"},
    {"exp_overflow", "exp(1000)", 206, 0, "exp(1000)"},
    {"pow_overflow", "pow(10,400)", 206, 0, "pow(10, 400)"},
    {"saw_quotient_overflow", "saw(1e308,1e-10)", 206, 0, "saw(1e+308, 1e-10)"},
    {"tan_90", "tan(90)", 207, 0, "90"},
    {"tan_minus_270", "tan(-270)", 207, 0, "-270"},
    {"asin_above_one", "asin(1.5)", 208, 0, "1.5"},
    {"asin_below_minus_one", "asin(-1.0001)", 208, 0, "-1.0001"},
    {"acos_below_minus_one", "acos(-2)", 209, 0, "-2"},
    {"log_zero", "log(0)", 211, 0, "0"},
    {"log_negative", "log(-1)", 211, 0, "-1"},
    {"sqrt_negative", "sqrt(-1)", 212, 0, "-1"},
    {"pow_zero_negative_exponent", "pow(0,-1)", 213, 0, "0, -1"},
    {"pow_negative_fraction_exponent", "pow(-8,0.5)", 213, 0, "-8, 0.5"},
    {"saw_negative_period", "saw(1,-2)", 217, 0, "1, -2"},
    {"saw_negative_rest", "saw(1,1,-1)", 217, 0, "1, 1, -1"},
    {"saw_zero_period", "saw(1,0)", 218, 0, "1, 0"},
    {"saw_zero_periods", "saw(1,0,0)", 218, 0, "1, 0, 0"},
};

TEST(FormulaCalcErrors, CodePositionAndText) {
    for (const CalcErrorRow& row : kCalcErrorRows) {
        SCOPED_TRACE(row.name);
        auto formula = Formula::Create(0, row.text);
        // Separates the two stages: a row that does not even parse ends the test here and is not
        // mistaken for a calculation error.
        ASSERT_TRUE(formula->Parse());
        EvalContext context;
        try {
            formula->Evaluate(context);
            ADD_FAILURE() << "evaluated";
        } catch (const CCalcException& e) {
            EXPECT_EQ(row.code, e.GetCode());
            EXPECT_EQ(row.position, e.GetPosition());
            EXPECT_EQ(row.errorText, e.GetText());
        }
        // A failed evaluation leaves the context usable.
        EXPECT_EQ(3.0, Eval("1+2", context));
    }
}

// Evaluate does not parse on demand; it throws until Parse has run for the current text.
TEST(FormulaCalcErrors, UnparsedFormula) {
    auto formula = Formula::Create(0, "1+2");
    EvalContext context;
    try {
        formula->Evaluate(context);
        ADD_FAILURE() << "evaluated";
    } catch (const CCalcException& e) {
        EXPECT_EQ(201, e.GetCode());
        EXPECT_EQ(0, e.GetPosition());
    }
    formula->Parse();
    formula->SetText("1+3");  // a new text must be parsed again
    EXPECT_THROW(formula->Evaluate(context), CCalcException);
}

TEST(FormulaCalcErrors, BoundValueThatIsNotFinite) {
    auto formula = Formula::Create(0, "1+x");
    formula->Parse();
    EvalContext context;
    context.Set(FormulaValue::x, INFINITY);
    try {
        formula->Evaluate(context);
        ADD_FAILURE() << "evaluated";
    } catch (const CCalcException& e) {
        EXPECT_EQ(206, e.GetCode());
        // The error names the variable that holds the infinity, not the sum it enters.
        EXPECT_EQ("x", e.GetText());
    }
}

// Every function checks its own argument count (the parser lets only saw's
// through with a wrong count).
struct CountRow {
    const char* function;
    int given;
    // Comes back in the position field of the exception.
    int expected;
};

const CountRow kCountRows[] = {
    {"abs", 2, 1},     {"sign", 0, 1}, {"max", 1, 2},   {"min", 0, 2}, {"step", 2, 1},
    {"impulse", 2, 3}, {"sin", 2, 1},  {"cos", 0, 1},   {"tan", 2, 1}, {"asin", 2, 1},
    {"acos", 2, 1},    {"atan", 2, 1}, {"atan2", 1, 2}, {"exp", 2, 1}, {"log", 2, 1},
    {"sqrt", 2, 1},    {"pow", 3, 2},  {"saw", 1, 2},   {"saw", 4, 2},
};

TEST(FormulaCalcErrors, WrongArgumentCountGives203WithExpectedCount) {
    // Four values, as many as the largest count in the table. The first, 0.5, is valid input for
    // functions such as asin and log, so a missing count check shows up as a missing exception and
    // not as some other error.
    const double args[4] = {0.5, 1, 2, 3};
    for (const CountRow& row : kCountRows) {
        SCOPED_TRACE(std::string(row.function) + " with " + std::to_string(row.given));
        const FormulaFunction& f = BuiltInFunctions()[BuiltInFuncsMap().at(row.function)];
        try {
            f.function(args, row.given);
            ADD_FAILURE() << "called";
        } catch (const CCalcException& e) {
            EXPECT_EQ(203, e.GetCode());
            EXPECT_EQ(row.expected, e.GetPosition());
            EXPECT_EQ(row.function, e.GetText());
        }
    }
}

// ---------------------------------------------------------------------------
// Values table, binding and the not-given marker

TEST(FormulaBinding, InitialValuesAndLookup) {
    EvalContext context;
    const struct {
        const char* name;
        double expected;
    } rows[] = {{"pi", kPi}, {"e", std::numbers::e}, {"t", 0}, {"x", 0}, {"y", 0}, {"r", 0},
                {"phi", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // No row expects -1, so a lookup that reports success without writing a value is caught.
        double value = -1;
        ASSERT_TRUE(context.GetValue(row.name, value));
        EXPECT_EQ(row.expected, value);
        EXPECT_EQ(row.expected, Eval(row.name, context));
    }
    // The 7 must survive the failed lookups, which may not touch their output.
    double value = 7;
    EXPECT_FALSE(context.GetValue("z", value));
    // Lookup by name is case-sensitive. It is the parser that lowers names, which is why the text
    // PI evaluates although this lookup fails.
    EXPECT_FALSE(context.GetValue("PI", value));
    EXPECT_FALSE(context.SetValue("z", 1));  // no new names
    EXPECT_EQ(7.0, value);
    EXPECT_THROW(Formula::Create(0, "z")->Parse(), CParseException);
}

TEST(FormulaBinding, BoundValuesReachTheFormula) {
    EvalContext context;
    context.SetTime(2);
    context.SetPoint(3, 4);
    // The factors keep the variables apart: 2000 + 300 + 40 + 5, where r = 5 follows from the
    // point (3, 4).
    EXPECT_EQ(2.0 * 1000 + 3 * 100 + 4 * 10 + 5, Eval("t*1000 + x*100 + y*10 + r", context));
    ExpectClose(std::atan2(4.0, 3.0) * kDeg, Eval("phi", context));
    EXPECT_TRUE(context.SetValue("pi", 3));  // the context's own copy
    EXPECT_EQ(3.0, Eval("pi", context));
    EXPECT_EQ(kPi, Eval("pi"));
}

struct PointRow {
    const char* name;
    double x, y;
    double r, phi;
};

// The bound phi keeps its sign, unlike the result of the function atan2, which is wrapped into 0
// to 360: the point (-1, -1) gives -135 and not 225. std::atan2(-0.0, -1) is minus pi, so the
// negative zero row makes sure that such a point still gets 180. In the last row -FLT_MAX, the
// marker for an argument not given, is bound for y like any number and pulls phi to -90.
const PointRow kPointRows[] = {
    {"first_quadrant", 3, 4, 5, std::atan2(4.0, 3.0) * kDeg},
    {"origin", 0, 0, 0, 0},
    {"negative_x_axis", -1, 0, 1, 180},
    {"negative_x_axis_negative_zero_y", -1, -0.0, 1, 180},
    {"negative_y_axis", 0, -2, 2, -90},
    {"third_quadrant", -1, -1, std::sqrt(2.0), -135},
    {"second_quadrant", -1, 1, std::sqrt(2.0), 135},
    {"y_not_given_is_bound", 1, -FLT_MAX, std::hypot(1.0, -FLT_MAX), -90},
};

TEST(FormulaBinding, PolarFormsOfThePoint) {
    for (const PointRow& row : kPointRows) {
        SCOPED_TRACE(row.name);
        EvalContext context;
        context.SetPoint(row.x, row.y);
        EXPECT_EQ(row.x, context.Get(FormulaValue::x));
        EXPECT_EQ(row.y, context.Get(FormulaValue::y));
        ExpectClose(row.r, context.Get(FormulaValue::r));
        ExpectClose(row.phi, context.Get(FormulaValue::phi));
        // SetFormulaPoint binds the same values into the thread's context.
        EvalContext thread;
        // From here to the end of the pass SetFormulaPoint writes into `thread`. The formula stays
        // unparsed, since binding needs no parsed text.
        ScopedEvalContext scope(thread);
        auto formula = Formula::Create(0, "phi");
        SetFormulaPoint(*formula, row.x, row.y);
        // Compares the whole table and not just the point, so a binding that also changed t or a
        // constant would show.
        for (int i = 0; i < kFormulaValueCount; ++i)
            EXPECT_EQ(context.Get(static_cast<FormulaValue>(i)),
                      thread.Get(static_cast<FormulaValue>(i)));
    }
}

TEST(FormulaBinding, NotGivenXBindsNothing) {
    EvalContext context;
    ScopedEvalContext scope(context);
    auto formula = Formula::Create(0, "x");
    // Sets the values that must survive the next call. If that call bound y = 7 on its own, y, r
    // and phi would all differ below.
    SetFormulaPoint(*formula, 3, 4);
    SetFormulaPoint(*formula, -FLT_MAX, 7);  // only x is tested: y is ignored too
    EXPECT_EQ(3.0, context.Get(FormulaValue::x));
    EXPECT_EQ(4.0, context.Get(FormulaValue::y));
    EXPECT_EQ(5.0, context.Get(FormulaValue::r));
    ExpectClose(std::atan2(4.0, 3.0) * kDeg, context.Get(FormulaValue::phi));
}

// Time is treated differently from x: the marker -FLT_MAX replaces the 4 bound before it and comes
// back as the value of t. EvaluateAt binds its argument as t and leaves it bound.
TEST(FormulaBinding, NotGivenTimeIsBoundAsGiven) {
    EvalContext context;
    ScopedEvalContext scope(context);
    auto formula = Formula::Create(0, "t");
    formula->Parse();
    SetFormulaTime(*formula, 4);
    SetFormulaTime(*formula, -FLT_MAX);
    EXPECT_EQ(static_cast<double>(-FLT_MAX), formula->Evaluate());
    EXPECT_EQ(2.5, formula->EvaluateAt(2.5));
    EXPECT_EQ(2.5, context.Get(FormulaValue::t));
}

// Bindings belong to the thread's current context and not to a formula, so EvaluateAt(5) on the
// first formula leaves t = 5 for the second. Code that evaluates formulas in turn has to reckon
// with values left by the one before.
TEST(FormulaBinding, OneBindingServesEveryFormulaOfTheThread) {
    EvalContext context;
    ScopedEvalContext scope(context);
    auto first = Formula::Create(0, "2*t");
    first->Parse();
    EXPECT_EQ(10.0, first->EvaluateAt(5));
    auto second = Formula::Create(0, "t");
    second->Parse();
    EXPECT_EQ(5.0, second->Evaluate());
    double t = 0;
    EXPECT_TRUE(second->GetValue("t", t));
    EXPECT_EQ(5.0, t);
}

TEST(FormulaBinding, EvaluateFormulaText) {
    EvalContext context;
    ScopedEvalContext scope(context);
    context.SetPoint(1, 2);
    // The numbers after the text are t, x and y. With x not given, t is bound and the point set
    // above stays in place, together with its r and phi.
    EXPECT_EQ(6.0, EvaluateFormulaText("t*2", 3, -FLT_MAX, 0));
    EXPECT_EQ(1.0, context.Get(FormulaValue::x));
    EXPECT_EQ(2.0, context.Get(FormulaValue::y));
    ExpectClose(std::sqrt(5.0), context.Get(FormulaValue::r));
    ExpectClose(std::atan2(2.0, 1.0) * kDeg, context.Get(FormulaValue::phi));
    EXPECT_EQ(3.0, context.Get(FormulaValue::t));

    EXPECT_EQ(7.0 + 5, EvaluateFormulaText("t + r", 7, 3, 4));
    // Failures give 0 instead of an exception, and a valid text can give 0 too. A caller that has
    // to tell a broken text apart can ask CheckFormulaText.
    EXPECT_EQ(0.0, EvaluateFormulaText("2*-x", 1, 1, 1));     // parse error
    EXPECT_EQ(0.0, EvaluateFormulaText("1/(x-1)", 1, 1, 1));  // calculation error
    EXPECT_EQ(0.0, EvaluateFormulaText("", 1, 1, 1));
}

TEST(FormulaBinding, ScopesNestAndRestore) {
    EvalContext outer;
    EvalContext inner;
    outer.SetTime(1);
    inner.SetTime(2);
    // Remembers the context the thread had at the start, which must be current again when both
    // scopes have ended.
    EvalContext* const threadOwn = &EvalContext::Current();
    {
        ScopedEvalContext a(outer);
        EXPECT_EQ(&outer, &EvalContext::Current());
        {
            ScopedEvalContext b(inner);
            EXPECT_EQ(&inner, &EvalContext::Current());
            // The binding goes to the innermost scope: t in `inner` changes from 2 to 5, which is
            // checked again after the scopes have ended.
            EXPECT_EQ(5.0, EvaluateFormulaText("t", 5, -FLT_MAX, 0));
        }
        EXPECT_EQ(&outer, &EvalContext::Current());
        // C++ does not fix which factor is evaluated first. Here it makes no difference, since the
        // call binds t = 1 and `outer` already holds 1.
        EXPECT_EQ(1.0, EvaluateFormulaText("t", 1, -FLT_MAX, 0) * outer.Get(FormulaValue::t));
    }
    EXPECT_EQ(5.0, inner.Get(FormulaValue::t));
    EXPECT_EQ(threadOwn, &EvalContext::Current());
}

// ---------------------------------------------------------------------------
// Two threads

TEST(FormulaThreads, BindingsOfOneThreadNeverReachAnother) {
    auto formula = Formula::Create(0, "t*1000 + x*100 + y*10 + r");
    ASSERT_TRUE(formula->Parse());
    // Strict alternation: A binds, then B binds, then A evaluates. With one
    // shared table A would see B's values.
    std::binary_semaphore aMayGo(0), bMayGo(0);
    // Each result is written by one thread and read after both joins, so no lock is needed.
    double resultA = 0, resultB = 0;
    std::thread a([&] {
        SetFormulaTime(*formula, 1);
        SetFormulaPoint(*formula, 3, 4);  // r = 5
        bMayGo.release();
        aMayGo.acquire();
        resultA = formula->Evaluate();
        // The second release of bMayGo cannot overtake B's first acquire, because A gets here
        // after B has released aMayGo. The count therefore stays within a binary semaphore's limit
        // of 1.
        bMayGo.release();
    });
    std::thread b([&] {
        bMayGo.acquire();
        SetFormulaTime(*formula, 2);
        SetFormulaPoint(*formula, 6, 8);  // r = 10
        aMayGo.release();
        bMayGo.acquire();
        resultB = formula->Evaluate();
    });
    a.join();
    b.join();
    // A must get 1345 and B 2690. With B's bindings A would have computed 2690 as well.
    EXPECT_EQ(1000.0 + 300 + 40 + 5, resultA);
    EXPECT_EQ(2000.0 + 600 + 80 + 10, resultB);
}

TEST(FormulaThreads, ConcurrentEvaluationsEachGetTheirOwnResults) {
    // One parsed formula, two threads binding and evaluating at once: each
    // through its thread's own bindings and each through an explicit context.
    auto formula = Formula::Create(0, "max(t, x) * 2 + pow(y, 2) - sin(phi)*0");
    // The parse has to be finished before the threads start, since they share the formula without
    // a lock.
    ASSERT_TRUE(formula->Parse());
    constexpr int kRounds = 20000;
    // One counter for each thread, so the increments do not race.
    int wrong[2] = {0, 0};
    auto work = [&](int id) {
        EvalContext own;
        for (int i = 0; i < kRounds; ++i) {
            // The threads bind different values in the same round. For i = 100 the first expects
            // max(100, -1)*2 + 4 = 204 and the second max(-100, 50)*2 + 9 = 109. The sine term
            // reads phi but adds nothing.
            const double t = id == 0 ? i : -i;
            const double x = id == 0 ? -1.0 : 0.5 * i;
            const double y = id == 0 ? 2.0 : 3.0;
            const double expected = std::max(t, x) * 2 + y * y;
            SetFormulaTime(*formula, t);
            SetFormulaPoint(*formula, x, y);
            // Exact comparison is possible because the values are small multiples of 0.5, which a
            // double holds without rounding.
            if (formula->Evaluate() != expected) ++wrong[id];
            own.SetTime(t);
            own.SetPoint(x, y);
            if (formula->Evaluate(own) != expected) ++wrong[id];
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(0, wrong[0]);
    EXPECT_EQ(0, wrong[1]);
}

// ---------------------------------------------------------------------------
// Creation, checking and messages

TEST(FormulaCreate, KindsNameAndText) {
    for (int kind : {0, 1}) {
        auto formula = Formula::Create(kind, "1+x", "k");
        EXPECT_EQ("1+x", formula->GetText());
        EXPECT_EQ("k", formula->GetName());
        EXPECT_FALSE(formula->IsParsed());
    }
    // The neighbours on either side of the valid kinds 0 and 1. Create itself throws code 3, so no
    // formula comes into being.
    for (int kind : {-1, 2}) {
        SCOPED_TRACE(kind);
        try {
            Formula::Create(kind, "1");
            ADD_FAILURE() << "created";
        } catch (const CFormulaException& e) {
            EXPECT_EQ(3, e.GetCode());
            EXPECT_EQ(0, e.GetPosition());
            EXPECT_EQ("", e.GetText());
        }
    }
}

TEST(FormulaCreate, CheckFormulaText) {
    std::string message = "unchanged";
    EXPECT_TRUE(CheckFormulaText("2*x+sin(t)", &message));
    // On success the message keeps its old content, so a caller must go by the return value and
    // not by whether the message is empty.
    EXPECT_EQ("unchanged", message);
    EXPECT_FALSE(CheckFormulaText("2*-x", &message));
    std::string expected;
    // The expected text is produced by FormatFormulaError, so rewording a message does not break
    // this test.
    FormatFormulaError(CParseException(113, 2, "*"), expected);
    EXPECT_EQ(expected, message);
    EXPECT_FALSE(CheckFormulaText("2*-x"));  // no message wanted
    // The text is valid; the last argument is the kind, and 5 does not exist. The failure to
    // create a formula is turned into false and a message just like a parse error.
    EXPECT_FALSE(CheckFormulaText("1", &message, 5));
    FormatFormulaError(CFormulaException(3, 0, ""), expected);
    EXPECT_EQ(expected, message);
    // Only the parse is checked: a division by zero is a valid text.
    EXPECT_TRUE(CheckFormulaText("1/0"));
}

// Saves the global formula hooks before a test and puts them back afterwards, so that a text
// source or message box installed by one test does not reach the next.
class FormulaMessages : public ::testing::Test {
  protected:
    void SetUp() override { m_saved = GetFormulaHooks(); }
    // gtest also calls this after a failed ASSERT, where a restoring line at the end of the test
    // body would be skipped.
    void TearDown() override { GetFormulaHooks() = m_saved; }
    FormulaHooks m_saved;
};

TEST_F(FormulaMessages, BuiltInTextsCarryTextAndPosition) {
    const int codes[] = {103, 104, 105, 106, 107, 108, 109, 110, 112,
                         113, 114, 115, 116, 117, 118, 119, 120, 121};
    for (int code : codes) {
        SCOPED_TRACE(code);
        // Both values are marks that the fixed wording is unlikely to contain, so finding them
        // shows that text and position were filled in.
        const CParseException e(code, 12345, "TOKEN");
        char buffer[300];
        EXPECT_TRUE(e.GetErrorMessage(buffer, sizeof buffer));
        const std::string message = buffer;
        EXPECT_NE(std::string::npos, message.find("TOKEN"));
        EXPECT_NE(std::string::npos, message.find("12345"));
        EXPECT_STREQ(buffer, e.what());
    }
    // The exception class does not decide the text, the code does: parser codes such as 101 and
    // 122 get their message through a CCalcException too.
    for (int code : {2, 3, 101, 122, 201, 203, 205, 206, 207, 208, 209, 211, 212, 213, 217, 218}) {
        SCOPED_TRACE(code);
        std::string message;
        EXPECT_TRUE(FormatFormulaError(CCalcException(code, 0, "ARG"), message));
        EXPECT_FALSE(message.empty());
        EXPECT_NE("Unknown formula error.", message);
    }
}

TEST_F(FormulaMessages, UnknownCode) {
    // Gaps between known codes, one code beyond them, and zero and a negative value.
    for (int code : {0, 1, 102, 111, 204, 999, -5}) {
        SCOPED_TRACE(code);
        const CFormulaException e(code, 0, "x");
        char buffer[64];
        EXPECT_FALSE(e.GetErrorMessage(buffer, sizeof buffer));
        EXPECT_STREQ("Unknown formula error.", buffer);
        std::string message;
        // FormatFormulaError returns true for the positive codes here even though it has no text
        // for them, while GetErrorMessage returns false for the whole list. Its result is
        // therefore no test for a known code.
        EXPECT_EQ(code > 0, FormatFormulaError(e, message));
        EXPECT_EQ("Unknown formula error.", message);
    }
}

TEST_F(FormulaMessages, ResourceTextsAndHostileFormats) {
    // Texts are requested under 41000 plus the error code, so 41121 serves code 121. An empty
    // result means that the hook has no text for the code.
    GetFormulaHooks().loadString = [](unsigned id) -> std::string {
        if (id == 41121) return "E%s@%d";
        if (id == 41113) return "%s %d %s %n %x %";
        if (id == 41004) return "hook-only text";
        return {};
    };
    std::string message;
    FormatFormulaError(CParseException(121, 3, "foo"), message);
    EXPECT_EQ("Efoo@3", message);
    FormatFormulaError(CParseException(113, 2, "*"), message);
    // The first %s takes the text and the first %d the position. The second %s, the %n and the %x
    // vanish and leave the blanks around them, and the lone % at the end is kept. Handing such a
    // text straight to printf would make it look for arguments that do not exist.
    EXPECT_EQ("* 2    %", message);
    EXPECT_TRUE(FormatFormulaError(CFormulaException(4, 0, ""), message));
    EXPECT_EQ("hook-only text", message);
    // Codes the hook does not know fall back to the built-in texts.
    FormatFormulaError(CParseException(122, 0, ""), message);
    EXPECT_NE("Unknown formula error.", message);
}

TEST_F(FormulaMessages, BufferIsCutAndTerminated) {
    GetFormulaHooks().loadString = [](unsigned) -> std::string { return "%s"; };
    const CParseException e(121, 0, "abcdef");
    char buffer[8];
    std::memset(buffer, 'Z', sizeof buffer);
    // The size includes the terminating zero: 5 leaves room for four characters, and buffer[5],
    // the first byte beyond, must keep its Z.
    EXPECT_TRUE(e.GetErrorMessage(buffer, 5));
    EXPECT_STREQ("abcd", buffer);
    EXPECT_EQ('Z', buffer[5]);
    // Never inside a UTF-8 character.
    const CParseException accented(121, 0, "a\xc3\xa9");
    // Size 3 leaves two bytes for text. The accented letter needs two bytes after the a, so it is
    // dropped whole instead of being cut in half.
    EXPECT_TRUE(accented.GetErrorMessage(buffer, 3));
    EXPECT_STREQ("a", buffer);
    EXPECT_TRUE(e.GetErrorMessage(nullptr, 10));  // nothing written, no crash
    buffer[0] = 'Z';
    // With size 0 there is no room even for the terminator, so the buffer stays as it is, yet the
    // call still returns true because the code has a text.
    EXPECT_TRUE(e.GetErrorMessage(buffer, 0));
    EXPECT_EQ('Z', buffer[0]);
}

TEST_F(FormulaMessages, ReportErrorShowsTheMessageWithTheStyle) {
    // Static, so that the lambda below can reach both variables without a capture.
    static std::string shown;
    static unsigned shownStyle = 0;
    GetFormulaHooks().loadString = [](unsigned) -> std::string { return "%s"; };
    GetFormulaHooks().messageBox = [](const std::string& text, unsigned style) {
        shown = text;
        shownStyle = style;
        return 6;
    };
    const CParseException e(121, 0, std::string(400, 'q'));
    // The return value of the message box hook is passed through to the caller.
    EXPECT_EQ(6, e.ReportError(0x30));
    // Of the 400 characters 299 arrive, the last place being taken by the terminating zero.
    EXPECT_EQ(std::string(299, 'q'), shown);  // a 300-character buffer
    EXPECT_EQ(0x30u, shownStyle);
    // Without a message box hook ReportError returns 1 on its own.
    GetFormulaHooks().messageBox = nullptr;
    EXPECT_EQ(1, e.ReportError(0));
}

// ---------------------------------------------------------------------------
// Stored form

std::vector<std::uint8_t> Stored(const std::string& bytes, std::uint32_t length) {
    // `length` is passed apart from the bytes so that a test can store a count that disagrees with
    // them. It is written as four bytes, lowest first: 7 becomes 07 00 00 00.
    std::vector<std::uint8_t> out;
    out.reserve(4 + bytes.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(length >> shift));
    for (char c : bytes) out.push_back(static_cast<std::uint8_t>(c));
    return out;
}

TEST(FormulaStoredForm, WriteGivesLengthNameEqualsText) {
    auto formula = Formula::Create(0, "2*x", "rho");
    CMemFile file;
    formula->Write(file);
    const std::vector<std::uint8_t> bytes = file.Detach();
    // The stored length covers name, equals sign and text: 3 + 1 + 3 = 7.
    EXPECT_EQ(Stored("rho=2*x", 7), bytes);
}

struct ReadRow {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* formulaName;
    const char* text;
};

// The length decides where a record ends: with 3, k=1trailing yields the name k and the text 1.
// The first equals sign splits the record, so a=b=c has the text b=c. File bytes are read as
// Windows-1252 and held as UTF-8, which turns the single byte B0 into C2 B0.
const ReadRow kReadRows[] = {
    {"name_and_text", Stored("rho=2*x", 7), "rho", "2*x"},
    {"no_name", Stored("=t", 2), "", "t"},
    {"first_equals_separates", Stored("a=b=c", 5), "a", "b=c"},
    {"empty_text", Stored("n=", 2), "n", ""},
    {"bytes_after_the_record_stay", Stored("k=1trailing", 3), "k", "1"},
    {"windows_1252_text", Stored("k=\xb0", 3), "k", "\xc2\xb0"},
};

TEST(FormulaStoredForm, Read) {
    for (const ReadRow& row : kReadRows) {
        SCOPED_TRACE(row.name);
        auto formula = Formula::Create(0, "1");
        // Parsed beforehand, so that the last check shows Read putting the formula back to
        // unparsed.
        formula->Parse();
        CMemFile file;
        file.Attach(row.bytes);
        formula->Read(file);
        EXPECT_EQ(row.formulaName, formula->GetName());
        EXPECT_EQ(row.text, formula->GetText());
        EXPECT_FALSE(formula->IsParsed());
    }
}

TEST(FormulaStoredForm, RoundTrip) {
    auto written = Formula::Create(0, "saw(t, 2) * \"PI\"", "name");
    CMemFile file;
    written->Write(file);
    // Writing leaves the position behind the record, and the read has to start at its length.
    file.SeekToBegin();
    auto read = Formula::Create(0);
    read->Read(file);
    EXPECT_EQ(written->GetName(), read->GetName());
    EXPECT_EQ(written->GetText(), read->GetText());
    // The reader must stop exactly at the end of the record, where a following one would begin.
    EXPECT_EQ(file.GetLength(), file.GetPosition());
}

// Two kinds of failure are kept apart: a complete record without an equals sign is a formula error
// with code 2, while a record cut short is a file error. In the second case the formula must keep
// its old text.
TEST(FormulaStoredForm, BadInput) {
    {
        SCOPED_TRACE("no_equals");
        CMemFile file;
        file.Attach(Stored("abc", 3));
        auto formula = Formula::Create(0);
        try {
            formula->Read(file);
            ADD_FAILURE() << "read";
        } catch (const CFormulaException& e) {
            EXPECT_EQ(2, e.GetCode());
            EXPECT_EQ(0, e.GetPosition());
        }
    }
    // The lengths are one byte too many and far too many; the last two rows end within the length
    // itself. An allocation failure on the huge length would be another exception type, escape the
    // catch below and fail the test.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } shortRows[] = {
        {"length_beyond_end", Stored("a=b", 4)},
        {"huge_length", Stored("a=b", 0xFFFFFFFFu)},
        {"truncated_length", {3, 0}},
        {"empty_file", {}},
    };
    for (const auto& row : shortRows) {
        SCOPED_TRACE(row.name);
        CMemFile file;
        file.Attach(row.bytes);
        auto formula = Formula::Create(0, "keep", "kept");
        try {
            formula->Read(file);
            ADD_FAILURE() << "read";
        } catch (const CFileException& e) {
            EXPECT_EQ(CFileException::endOfFile, e.m_cause);
        }
        EXPECT_EQ("keep", formula->GetText());
    }
}

}  // namespace
