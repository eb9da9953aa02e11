#pragma once
// The formula language of label properties: a short arithmetic expression over
// the time t, the coordinates x, y, their polar forms r (length) and phi
// (angle in degrees, in (-180, 180]), the constants pi and e, and eighteen
// built-in functions whose angles are in degrees.
//
// A formula is parsed once (`Formula::Parse`) and then evaluated many times,
// each time after binding t and, where a point is known, x and y (which also
// binds r and phi):
//
//     auto f = Formula::Create(0, "2*x + t");
//     f->Parse();                          // throws CParseException
//     SetFormulaTime(*f, 1.5);
//     SetFormulaPoint(*f, x, y);
//     double v = f->Evaluate();            // throws CCalcException
//
// Where the bound values live: every evaluation reads its values from an
// `EvalContext`. The calls without a context argument (`Formula::GetValue`,
// `SetValue`, `EvaluateAt`, `Evaluate`, `SetFormulaTime`, `SetFormulaPoint`,
// `EvaluateFormulaText`) use the calling thread's current context
// (`EvalContext::Current()`): binding t through one formula binds it for every
// formula evaluated later on the same thread, but never for another thread.
// Two threads may therefore bind and evaluate at the same time without a lock,
// even on the same parsed formula object. Code that wants bindings of its own
// passes an `EvalContext` explicitly or installs one for a while with
// `ScopedEvalContext`.
//
// A parsed formula is not changed by evaluation, so one parsed object may be
// evaluated from several threads at once as long as each uses its own context
// (the thread's current one or an explicit one). Parsing, `SetText` and `Read`
// change the object and must not overlap any other use of it.
//
// The formula language of label properties. `Formula` (made by `Formula::Create`, one
// implementation `FormulaImpl` in `formula_impl.h`) parses a text once into a tree
// (`formula_parser.cpp`: operator-precedence parser, 32-entry parse stack) and flattens it into a
// postfix program that `formula_eval.cpp` runs without recursion; the eighteen built-in functions
// work in degrees. Errors are `CFormulaException` / `CParseException` (1xx) / `CCalcException`
// (2xx) with code, position and text; messages 41000 + code come from `FormulaHooks::loadString`
// or built-in English texts. Bound values (pi, e, t, x, y, r, phi) live in an `EvalContext`:
// explicit, or the calling thread's current one (`EvalContext::Current`, `ScopedEvalContext`), so
// threads never share bindings. Helpers: `CheckFormulaText`, `SetFormulaTime`, `SetFormulaPoint`
// (x = -FLT_MAX binds nothing), `EvaluateFormulaText`.

#include <cfloat>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exceptions.h"

class CFile;

// The not-given marker of times and coordinates: the most negative float.
// `SetFormulaPoint` binds nothing when x equals it.
inline constexpr double kFormulaNotGiven = -FLT_MAX;

// Index of each entry of the values table, in table order.
enum class FormulaValue : int { pi = 0, e = 1, t = 2, x = 3, y = 4, r = 5, phi = 6 };
inline constexpr int kFormulaValueCount = 7;

// ---------------------------------------------------------------------------
// Errors

// Every formula error: a code (see the table below), a position and a text.
// Thrown by value; catch by reference. `what()` gives the formatted message.
//
//   2    stored form without "="             101  text of blanks only
//   3    Formula::Create with a kind not 0/1 103  unexpected character
//   104  more than 32 parse-stack entries    105  "*", "/", "^" where an operand belongs
//   106  "(" after a complete operand        107  "," outside a function call
//   108  ")" without "(", or "()"            109  number/value after a complete
//   110  function name after a complete           parenthesis or unary operation
//   112  too few arguments                   113  operator without its operand
//   114  too many arguments                  115  function name not followed by "("
//   116  missing ")" at the end, or "," in   117  malformed number
//        plain parentheses                   118  misplaced "." in a number
//   119  exponent beyond 308                 120  unterminated quoted name
//   121  unknown name                        122  empty text
//   201  evaluating an unparsed formula      203  wrong argument count (position =
//   205  division by zero                         the count the function expects)
//   206  a result that is not finite         207  tan where the cosine is 0
//   208  asin outside [-1, 1]                209  acos outside [-1, 1]
//   211  log of a value <= 0                 212  sqrt of a negative value
//   213  pow outside its domain              217  saw with a negative period
//   218  saw with a zero period
//
// Parse errors (1xx) carry the index of the character the parser was looking
// at: the start of an operator, parenthesis, comma or unexpected character;
// the offending character inside a number (117, 118, a second exponent
// letter); the character after a number or name that could not be placed
// (109, 110, 119, 121); the text's length for errors found at its end.
// Calculation errors (2xx) carry position 0, except 203.
class CFormulaException : public CException {
  public:
    CFormulaException(int code, int position, std::string text);

    int GetCode() const { return m_code; }
    int GetPosition() const { return m_position; }
    const std::string& GetText() const { return m_text; }

    // Writes the message of this error (message id 41000 + code, formatted
    // with the text and then the position) into `buffer`, cut at a character
    // boundary to fit `capacity` bytes and always terminated. Returns false
    // and writes "Unknown formula error." when there is no message for the
    // code. Nothing is written when `buffer` is null or `capacity` is 0.
    // `helpContext`, when given, receives 0.
    bool GetErrorMessage(char* buffer, std::size_t capacity, unsigned* helpContext = nullptr) const;

    // Shows the message (cut to 300 characters) through
    // `FormulaHooks::messageBox` with the caller's style; returns the hook's
    // answer, or 1 (IDOK) when no hook is set.
    int ReportError(unsigned style = 0) const;

    int m_code;
    int m_position;
    std::string m_text;
};

class CParseException : public CFormulaException {
  public:
    using CFormulaException::CFormulaException;
};

class CCalcException : public CFormulaException {
  public:
    using CFormulaException::CFormulaException;
};

// Formats the message of `error` into `message`; returns whether the code is
// positive.
bool FormatFormulaError(const CFormulaException& error, std::string& message);

// The message format of a formula error code (message id 41000 + code): the
// text of `FormulaHooks::loadString` when it gives one, else the built-in
// English text; empty when neither knows the code. Formats hold at most two
// conversions, filled with the error's text and then its position.
std::string FormulaErrorFormat(int code);

// What the formula errors ask of the rest of the program. Set once at start
// (or by a test), before formulas are used from several threads.
struct FormulaHooks {
    // Loads a resource string by id; an empty result means "not there", and
    // the built-in English text is used. Unset: built-in texts only.
    std::string (*loadString)(unsigned id) = nullptr;
    // Shows a message box with the text and style and returns the answer.
    // Unset: nothing is shown.
    int (*messageBox)(const std::string& text, unsigned style) = nullptr;
};
FormulaHooks& GetFormulaHooks();

// ---------------------------------------------------------------------------
// Built-in tables

// One built-in function. `arguments` holds the argument count in its low byte and
// 0x100 when the function takes that count or more. `function` gets the
// evaluated arguments and their number; it checks the number itself and
// throws CCalcException on a domain error.
struct FormulaFunction {
    const char* name;
    int arguments;
    double (*function)(const double* args, int count);

    int MinArguments() const { return arguments & 0xFF; }
    bool TakesMore() const { return (arguments & 0x100) != 0; }
};

// The eighteen built-in functions, in table order (abs, sign, max, min, step,
// impulse, sin, cos, tan, asin, acos, atan, atan2, exp, log, sqrt, pow, saw).
const std::vector<FormulaFunction>& BuiltInFunctions();

// Name and initial value of each entry of the values table, in the order of
// `FormulaValue`: pi 3.141592653589793, e 2.718281828459045, t, x, y, r and
// phi 0.
struct FormulaValueEntry {
    const char* name;
    double initial;
};
const FormulaValueEntry* BuiltInValues();

// The two tables by name (lower case), built once: name -> index into
// `BuiltInValues()` / `BuiltInFunctions()`. Lookups take a string_view.
using FormulaNameMap = std::map<std::string, int, std::less<>>;
const FormulaNameMap& BuiltInValuesMap();
const FormulaNameMap& BuiltInFuncsMap();

// ---------------------------------------------------------------------------
// Evaluation context

// The values a formula is evaluated with (pi, e, t, x, y, r, phi), plus the
// scratch storage of the evaluator, which is kept and reused so that an
// evaluation allocates nothing once the storage has grown. A context is used
// by one thread at a time.
class EvalContext {
  public:
    // pi and e at their constants, t, x, y, r and phi at 0.
    EvalContext();

    // The calling thread's current context: the one installed by the
    // innermost live `ScopedEvalContext` of this thread, else the thread's own
    // (created on first use, starting as a new context does).
    static EvalContext& Current();

    // Looks a name up in the values table (exact, lower-case names); false
    // when it is not there.
    bool GetValue(std::string_view name, double& value) const;
    // Sets a value by name; false when the name is not there (no name is ever
    // added).
    bool SetValue(std::string_view name, double value);

    double Get(FormulaValue which) const { return m_values[static_cast<int>(which)]; }
    void Set(FormulaValue which, double value) { m_values[static_cast<int>(which)] = value; }

    // Binds t (the not-given marker is bound like any other value).
    void SetTime(double t) { Set(FormulaValue::t, t); }

    // Binds x and y, then r = |(x, y)| and phi = the angle of (x, y) in
    // degrees in (-180, 180] (0 for the zero vector). When x equals
    // `kFormulaNotGiven` nothing is bound; y is not tested.
    void SetPoint(double x, double y);

  private:
    friend class FormulaImpl;
    double m_values[kFormulaValueCount];
    std::vector<double> m_stack;  // evaluator's value stack, reused
};

// Makes `context` the calling thread's current context until destroyed; the
// previous one is current again afterwards. Scopes nest and belong to the
// thread that made them.
class ScopedEvalContext {
  public:
    explicit ScopedEvalContext(EvalContext& context);
    ~ScopedEvalContext();
    ScopedEvalContext(const ScopedEvalContext&) = delete;
    ScopedEvalContext& operator=(const ScopedEvalContext&) = delete;

  private:
    EvalContext* m_previous;
};

// ---------------------------------------------------------------------------
// Formula

class Formula {
  public:
    virtual ~Formula() = default;

    virtual const std::string& GetName() const = 0;
    virtual const std::string& GetText() const = 0;
    // Replaces the text; the formula becomes unparsed.
    virtual void SetText(std::string_view text) = 0;

    // Stored form: a 4-byte little-endian length L, then L bytes: the name,
    // "=", the text (no terminator).
    virtual void Write(CFile& file) const = 0;
    // Reads the stored form: the bytes before the first "=" become the name,
    // those after it the text; the formula becomes unparsed. No "=":
    // CFormulaException 2. A length beyond the file's end: CFileException
    // endOfFile (nothing is allocated for it).
    virtual void Read(CFile& file) = 0;

    // Parses the text into a tree; returns true or throws CParseException.
    // A failed parse leaves the formula unparsed.
    virtual bool Parse() = 0;
    virtual bool IsParsed() const = 0;

    // The current thread's values table (see the top of this file).
    virtual bool GetValue(std::string_view name, double& value) const = 0;
    virtual bool SetValue(std::string_view name, double value) = 0;
    // Binds t in the current thread's context, then evaluates.
    virtual double EvaluateAt(double t) = 0;
    // Evaluates with the current thread's context. Throws CCalcException 201
    // when the formula is not parsed, or the error of the evaluation.
    virtual double Evaluate() const = 0;
    // Evaluates with the given context.
    virtual double Evaluate(EvalContext& context) const = 0;

    // Creates a formula with the given text and name (empty: none). Kind must
    // be 0 or 1 (the same object); any other throws CFormulaException 3.
    static std::unique_ptr<Formula> Create(int kind = 0, std::string_view text = {},
                                           std::string_view name = {});
};

// Creates a formula of `kind`, sets the text and parses it. True when it
// parses; otherwise false, with the formatted error in `message` when given.
bool CheckFormulaText(std::string_view text, std::string* message = nullptr, int kind = 0);

// `Formula::SetValue` of t.
void SetFormulaTime(Formula& formula, double t);

// Binds the point through `Formula::SetValue` (the current thread's context for
// every formula made by `Formula::Create`), as `EvalContext::SetPoint` does.
void SetFormulaPoint(Formula& formula, double x, double y);

// Parses `text`, binds t and the point (`SetFormulaPoint`) in the current
// thread's context and evaluates; 0 on any formula error.
double EvaluateFormulaText(std::string_view text, double t, double x, double y);
