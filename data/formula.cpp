/*
 * Turns formula errors into readable messages, keeps the name tables and bound values that
 * formulas use, and stores and reloads formula texts. A message format comes from the string hook
 * or the English table and is then filled with the error's text and position. The values table
 * fixes an index for each name, and an EvalContext keeps its numbers under the same indices; a
 * thread-local pointer decides which context the calls without a context argument use. Replacing
 * or reading a text discards the parse result, so Parse must run again before Evaluate.
 */
#include "data/formula.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "base/binary_io.h"
#include "data/formula_impl.h"
#include "platform/text_encoding.h"

// ---------------------------------------------------------------------------
// Messages

namespace {

constexpr unsigned kFirstMessageId = 41000;
constexpr std::size_t kReportBufferSize = 300;
constexpr const char* kUnknownError = "Unknown formula error.";

// Formats for errors without a position omit the second conversion. A "%s" right before the final
// full stop lets an empty text vanish: code 122 gives "The formula is empty."
struct MessageText {
    int code;
    const char* format;
};

// English texts until the resource library supplies its own. Each format
// takes the error's text and then its position.
constexpr MessageText kMessages[] = {
    {2, "The stored formula \"%s\" has no \"=\" between its name and its text."},
    {3, "Unknown formula kind%s."},
    {101, "The formula consists of blanks only%s."},
    {103, "Unexpected character \"%s\" at position %d."},
    {104, "The formula is nested too deeply at \"%s\" (position %d)."},
    {105, "An operand is expected before \"%s\" at position %d."},
    {106, "\"(\" cannot follow \"%s\" (position %d)."},
    {107, "\"%s\" outside a function call at position %d."},
    {108, "\"%s\" without a matching \"(\", or empty parentheses, at position %d."},
    {109, "An operator is expected before \"%s\" at position %d."},
    {110, "An operator is expected before the function \"%s\" at position %d."},
    {112, "Too few arguments for the function \"%s\" at position %d."},
    {113, "The operator \"%s\" lacks its operand at position %d."},
    {114, "Too many arguments for the function \"%s\" at position %d."},
    {115, "The function \"%s\" must be followed by \"(\" (position %d)."},
    {116, "Missing \")\" after \"%s\" at position %d."},
    {117, "Malformed number \"%s\" at position %d."},
    {118, "Misplaced \".\" in the number \"%s\" at position %d."},
    {119, "The exponent %s is too large (position %d)."},
    {120, "The quoted name \"%s\" is not terminated (position %d)."},
    {121, "Unknown name \"%s\" at position %d."},
    {122, "The formula is empty%s."},
    {201, "The formula has not been parsed%s."},
    {203, "The function \"%s\" expects %d arguments."},
    {205, "Division by zero%s."},
    {206, "The result of \"%s\" is not a finite number."},
    {207, "The tangent of %s degrees is infinite."},
    {208, "asin(%s): the argument is outside [-1, 1]."},
    {209, "acos(%s): the argument is outside [-1, 1]."},
    {211, "log(%s): the argument is not positive."},
    {212, "sqrt(%s): the argument is negative."},
    {213, "pow(%s): the arguments are outside the function's domain."},
    {217, "saw(%s): a period is negative."},
    {218, "saw(%s): the period is zero."},
};

// Read without a lock whenever a message is formatted, which includes the construction of every
// CFormulaException.
FormulaHooks g_hooks;

// Fills `format` with the text and the position: each conversion ("%" with
// optional flags, width, precision and length letters, then a conversion
// letter) takes the next argument, the text first and then the position,
// whatever its letter says; further conversions give nothing; "%%" is "%".
// A format from a resource library therefore can never read an argument that
// is not there.
std::string FillFormat(const std::string& format, const std::string& text, int position) {
    std::string out;
    int argument = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // For "%5.2f", j passes "5.2" and stops at "f". A blank counts as a flag, so "% s" is a
        // conversion too.
        std::size_t j = i + 1;
        // strchr also finds the terminator of its search string, so without the separate test an
        // embedded zero character would pass as a flag.
        while (j < format.size() && format[j] != '\0' &&
               std::strchr("-+ #0123456789.lhLqjzt", format[j]) != nullptr)
            ++j;
        if (j >= format.size()) {  // a lone "%" at the end stays as it is
            // Copies the "%" together with the flags or digits that follow it.
            out.append(format, i, std::string::npos);
            break;
        }
        if (argument == 0)
            out += text;
        else if (argument == 1)
            out += std::to_string(position);
        ++argument;
        // Leaves i on the conversion letter; the loop's increment then steps past it.
        i = j;
    }
    return out;
}

std::string FormatMessage(const CFormulaException& error, bool& known) {
    const std::string format = FormulaErrorFormat(error.m_code);
    // The caller needs this flag because the fallback text is not empty either and would look like
    // a real message.
    known = !format.empty();
    if (!known) return kUnknownError;
    return FillFormat(format, error.m_text, error.m_position);
}

}  // namespace

FormulaHooks& GetFormulaHooks() { return g_hooks; }

std::string FormulaErrorFormat(int code) {
    // A negative code would wrap in the unsigned sum below: -1 would ask for string 40999.
    if (code < 0) return {};
    if (g_hooks.loadString != nullptr) {
        std::string text = g_hooks.loadString(kFirstMessageId + static_cast<unsigned>(code));
        if (!text.empty()) return text;
    }
    for (const MessageText& m : kMessages)
        if (m.code == code) return m.format;
    return {};
}

// FormatMessage reads the three members through *this, so they must be set before the body runs.
// The message is fixed here, whereas GetErrorMessage formats afresh from the members and the
// current hook.
CFormulaException::CFormulaException(int code, int position, std::string text)
    : m_code(code), m_position(position), m_text(std::move(text)) {
    bool known = false;
    m_message = FormatMessage(*this, known);
}

bool CFormulaException::GetErrorMessage(char* buffer, std::size_t capacity,
                                        unsigned* helpContext) const {
    if (helpContext != nullptr) *helpContext = 0;
    bool known = false;
    const std::string message = FormatMessage(*this, known);
    if (buffer != nullptr && capacity > 0) {
        // One byte is kept for the terminator, so a capacity of 1 yields an empty string. The
        // capacity test above stops the subtraction from wrapping at 0, and the copy relies on the
        // cut text being no longer than the limit.
        const std::string cut = CutUtf8AtBoundary(message, capacity - 1);
        std::memcpy(buffer, cut.data(), cut.size());
        buffer[cut.size()] = '\0';
    }
    // Tells whether the code had a format, not whether the text fitted; a shortened message still
    // returns true.
    return known;
}

int CFormulaException::ReportError(unsigned style) const {
    char buffer[kReportBufferSize];
    GetErrorMessage(buffer, sizeof buffer);
    if (g_hooks.messageBox == nullptr) return 1;
    return g_hooks.messageBox(buffer, style);
}

bool FormatFormulaError(const CFormulaException& error, std::string& message) {
    bool known = false;
    message = FormatMessage(error, known);
    // The message is replaced whatever the result. A positive code without a format returns true
    // together with the fallback text.
    return error.m_code > 0;
}

// ---------------------------------------------------------------------------
// Values table and name maps

namespace {

// The order must match FormulaValue, because Set(FormulaValue::t) and SetValue("t") have to reach
// the same slot. With fewer rows than kFormulaValueCount, the last names would be null when the
// map is built.
constexpr FormulaValueEntry kValues[kFormulaValueCount] = {
    {"pi", 3.141592653589793},
    {"e", 2.718281828459045},
    {"t", 0.0},
    {"x", 0.0},
    {"y", 0.0},
    {"r", 0.0},
    {"phi", 0.0},
};

}  // namespace

const FormulaValueEntry* BuiltInValues() { return kValues; }

const FormulaNameMap& BuiltInValuesMap() {
    // The language runs this initialiser once even if several threads arrive together, and the map
    // is only read afterwards, so lookups need no lock.
    static const FormulaNameMap map = [] {
        FormulaNameMap m;
        for (int i = 0; i < kFormulaValueCount; ++i) m.emplace(kValues[i].name, i);
        return m;
    }();
    return map;
}

const FormulaNameMap& BuiltInFuncsMap() {
    static const FormulaNameMap map = [] {
        FormulaNameMap m;
        const auto& functions = BuiltInFunctions();
        // The mapped number is the position in the vector. emplace keeps the first entry if a name
        // occurs twice.
        for (std::size_t i = 0; i < functions.size(); ++i)
            m.emplace(functions[i].name, static_cast<int>(i));
        return m;
    }();
    return map;
}

// ---------------------------------------------------------------------------
// Evaluation context

namespace {

// Not owned. Null means that no scope is active on this thread, and Current falls back to the
// thread's own context.
thread_local EvalContext* t_current = nullptr;

// The angle of (x, y) in degrees, in (-180, 180]; 0 for the zero vector.
double PolarAngleDegrees(double x, double y) {
    // atan2 would give 180 or -180 degrees for a zero vector whose x is a negative zero.
    if (x == 0.0 && y == 0.0) return 0.0;
    const double phi = std::atan2(y, x) * (180.0 / std::numbers::pi);
    // atan2 gives -pi for a negative zero y beside a negative x.
    return phi <= -180.0 ? phi + 360.0 : phi;
}

EvalContext& ThreadContext() {
    thread_local EvalContext context;
    return context;
}

}  // namespace

EvalContext::EvalContext() {
    for (int i = 0; i < kFormulaValueCount; ++i) m_values[i] = kValues[i].initial;
}

EvalContext& EvalContext::Current() { return t_current != nullptr ? *t_current : ThreadContext(); }

bool EvalContext::GetValue(std::string_view name, double& value) const {
    const auto& map = BuiltInValuesMap();
    const auto it = map.find(name);
    if (it == map.end()) return false;
    value = m_values[it->second];
    return true;
}

// Setting x or y by name leaves r and phi at their former values; SetPoint updates all four
// together.
bool EvalContext::SetValue(std::string_view name, double value) {
    const auto& map = BuiltInValuesMap();
    const auto it = map.find(name);
    if (it == map.end()) return false;
    m_values[it->second] = value;
    return true;
}

void EvalContext::SetPoint(double x, double y) {
    // The marker is a float value held exactly in a double, so plain equality is enough. A point
    // bound earlier stays in force.
    if (x == kFormulaNotGiven) return;
    Set(FormulaValue::x, x);
    Set(FormulaValue::y, y);
    // For (3, 4), r becomes 5 and phi about 53.13. hypot also avoids overflow from squaring large
    // coordinates.
    Set(FormulaValue::r, std::hypot(x, y));
    Set(FormulaValue::phi, PolarAngleDegrees(x, y));
}

// The context must outlive the scope, since just its address is kept.
ScopedEvalContext::ScopedEvalContext(EvalContext& context) : m_previous(t_current) {
    t_current = &context;
}

// Scopes must end in reverse order on their own thread: with B inside A, ending B brings A back,
// and ending A restores what preceded it.
ScopedEvalContext::~ScopedEvalContext() { t_current = m_previous; }

// ---------------------------------------------------------------------------
// Formula

std::unique_ptr<Formula> Formula::Create(int kind, std::string_view text, std::string_view name) {
    // Both kinds give the same object, and the text is stored unparsed.
    if (kind != 0 && kind != 1) throw CFormulaException(3, 0, {});
    return std::make_unique<FormulaImpl>(text, name);
}

FormulaImpl::FormulaImpl(std::string_view text, std::string_view name)
    : m_text(text), m_name(name) {}

// Drops everything derived from the text but keeps the text and the name.
void FormulaImpl::Clear() {
    m_parsed = false;
    m_root = -1;
    m_nodes.clear();
    m_stack.clear();
    m_program.clear();
}

void FormulaImpl::SetText(std::string_view text) {
    // Assigned before Clear, so a failed allocation leaves the old text with its matching parse
    // result.
    m_text.assign(text);
    Clear();
}

void FormulaImpl::Write(CFile& file) const {
    // Added in 64 bits so that the sum cannot wrap before the check, which runs before a byte is
    // written. Name "r" with text "x+1" gives 1 + 1 + 3 = 5. The name must not contain "=",
    // because Read splits at the first one.
    const std::uint64_t length = std::uint64_t{m_name.size()} + 1 + m_text.size();
    if (length > UINT32_MAX) ThrowBadIndex({}, "formula text too long to store");
    BinaryWriter writer(file);
    writer.WriteU32(static_cast<std::uint32_t>(length));
    writer.WriteBytes(m_name.data(), m_name.size());
    writer.WriteU8('=');
    writer.WriteBytes(m_text.data(), m_text.size());
}

void FormulaImpl::Read(CFile& file) {
    BinaryReader reader(file);
    const std::uint32_t length = reader.ReadU32();
    const std::vector<std::uint8_t> bytes = reader.ReadBytes(length);
    const std::string_view stored(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A failed read above leaves the formula as it was. When the separator is missing, the formula
    // is already unparsed but keeps its old name and text.
    Clear();
    const std::size_t separator = stored.find('=');
    if (separator == std::string_view::npos) throw CFormulaException(2, 0, {});
    // The stored view points into the byte buffer, which must live until both conversions are
    // done. Further "=" signs stay in the text, and a leading one gives an empty name.
    m_name = Utf8FromCp1252OrUtf8(stored.substr(0, separator));
    m_text = Utf8FromCp1252OrUtf8(stored.substr(separator + 1));
}

bool FormulaImpl::GetValue(std::string_view name, double& value) const {
    return EvalContext::Current().GetValue(name, value);
}

bool FormulaImpl::SetValue(std::string_view name, double value) {
    return EvalContext::Current().SetValue(name, value);
}

double FormulaImpl::EvaluateAt(double t) {
    EvalContext& context = EvalContext::Current();
    // The time stays bound after the call, for later evaluations in this context too.
    context.SetTime(t);
    return Evaluate(context);
}

double FormulaImpl::Evaluate() const { return Evaluate(EvalContext::Current()); }

// ---------------------------------------------------------------------------
// Free helpers

bool CheckFormulaText(std::string_view text, std::string* message, int kind) {
    try {
        // Created inside the try block so that a bad kind is reported like a parse error.
        // Exceptions other than formula errors pass through, and on success the message is left
        // untouched.
        std::unique_ptr<Formula> formula = Formula::Create(kind);
        formula->SetText(text);
        return formula->Parse();
    } catch (const CFormulaException& error) {
        if (message != nullptr) FormatFormulaError(error, *message);
        return false;
    }
}

void SetFormulaTime(Formula& formula, double t) { formula.SetValue("t", t); }

void SetFormulaPoint(Formula& formula, double x, double y) {
    // Tested before the first SetValue, so a missing point changes none of the four values.
    if (x == kFormulaNotGiven) return;
    formula.SetValue("x", x);
    formula.SetValue("y", y);
    formula.SetValue("r", std::hypot(x, y));
    formula.SetValue("phi", PolarAngleDegrees(x, y));
}

double EvaluateFormulaText(std::string_view text, double t, double x, double y) {
    try {
        std::unique_ptr<Formula> formula = Formula::Create(0);
        formula->SetText(text);
        // Parsing comes before binding, so a text that does not parse leaves the thread's values
        // alone, while a calculation error leaves the new ones bound.
        formula->Parse();
        SetFormulaTime(*formula, t);
        SetFormulaPoint(*formula, x, y);
        return formula->Evaluate();
    } catch (const CFormulaException&) {
        // The caller cannot tell this from a genuine result of 0; CheckFormulaText reports parse
        // errors separately.
        return 0.0;
    }
}
