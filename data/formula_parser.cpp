// The formula parser: an operator-precedence parser that reads the text once,
// character by character, and builds the expression tree on a parse stack of
// at most 32 entries. Every rule below also decides which error a malformed
// text gets, so the order of the tests matters.

#include <cstdio>

#include "data/formula_impl.h"

using formula_detail::Instr;
using formula_detail::InstrKind;
using formula_detail::kMaxExponent;
using formula_detail::kOpDivide;
using formula_detail::kOpMinus;
using formula_detail::kOpPlus;
using formula_detail::kOpPower;
using formula_detail::kOpTimes;
using formula_detail::kParseStackSize;
using formula_detail::OpChar;
using formula_detail::OpClass;
using formula_detail::OpMayBeUnary;
using formula_detail::OpRightAssociative;

namespace formula_detail {

char OpChar(int code) {
    switch (code) {
        case kOpPlus:
            return '+';
        case kOpMinus:
            return '-';
        case kOpTimes:
            return '*';
        case kOpDivide:
            return '/';
        case kOpPower:
            return '^';
        default:
            return '?';
    }
}

// For 10^5 the exponent is 101 in binary: the first bit makes result 10, the next only squares up
// to 10000, and the last gives 100000. The loop runs once per bit of the exponent, and exponent 0
// gives 1.
double PowerInt(double base, int exponent) {
    // Work on the magnitude as unsigned so that INT_MIN cannot overflow.
    unsigned n =
        exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
    double result = 1.0;
    double square = base;
    while (n != 0) {
        if ((n & 1u) != 0) result *= square;
        n >>= 1;
        // Skipped after the last bit, as a further square would not be used and could overflow for
        // large exponents.
        if (n != 0) square *= square;
    }
    return exponent < 0 ? 1.0 / result : result;
}

// The format keeps six significant digits, so error texts show rounded values: 0.1234567 appears
// as 0.123457.
std::string FormatG(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%lg", value);
    return buffer;
}

}  // namespace formula_detail

namespace {

// These tests compare plain ASCII ranges. Unlike the <cctype> functions they do not depend on the
// locale and accept negative char values, which bytes of UTF-8 text can have.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) { return IsLetter(c) || IsDecimalDigit(c) || c == '_' || c == '@'; }
char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Mantissa digits beyond this value add nothing a double can hold; later
// digits are dropped (and not counted as fraction digits).
constexpr double kMantissaLimit = 1e18;
// Exponent digits are accumulated up to this bound (anything above 308 fails
// anyway) so that a long run of digits cannot overflow.
constexpr int kExponentCap = 999999999;

// The character at `pos` as text: a whole UTF-8 sequence when it starts one.
std::string CharacterAt(const std::string& text, std::size_t pos) {
    std::size_t end = pos + 1;
    // A lead byte collects the continuation bytes after it, up to four bytes in all, and stops
    // early at a byte that is not one or at the end of the text. A stray continuation byte is
    // returned alone.
    if (static_cast<unsigned char>(text[pos]) >= 0xC0) {
        while (end < text.size() && end < pos + 4 &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return text.substr(pos, end - pos);
}

}  // namespace

// The position reported is wherever m_position stands at the time, so a caller that wants another
// place must move it first, as ReadName() does for an unclosed quote.
void FormulaImpl::Fail(int code, std::string text) const {
    throw CParseException(code, m_position, std::move(text));
}

// Growing m_nodes can move all its elements, so references to nodes do not survive this call. That
// is why the parser passes nodes around by index.
int FormulaImpl::NewNode(NodeKind kind) {
    m_nodes.push_back(Node{});
    m_nodes.back().kind = kind;
    return static_cast<int>(m_nodes.size()) - 1;
}

void FormulaImpl::AddChild(int parent, int child) {
    m_nodes[parent].children.push_back(child);
    m_nodes[child].parent = parent;
}

// Puts newNode into the very child slot that oldNode held, which keeps the order of arguments. The
// child list of newNode's former parent is not touched; Reduce() and CloseParenthesis() clear that
// link themselves beforehand.
void FormulaImpl::ReplaceInParent(int oldNode, int newNode) {
    const int parent = m_nodes[oldNode].parent;
    m_nodes[newNode].parent = parent;
    m_nodes[oldNode].parent = -1;
    if (parent < 0) return;
    for (int& child : m_nodes[parent].children)
        if (child == oldNode) child = newNode;
}

std::string FormulaImpl::NodeText(int node) const {
    const Node& n = m_nodes[node];
    switch (n.kind) {
        case NodeKind::number:
            return formula_detail::FormatG(n.number);
        case NodeKind::value:
            return BuiltInValues()[n.index].name;
        case NodeKind::binary:
        case NodeKind::unary:
            return std::string(1, OpChar(n.index));
        case NodeKind::call:
        case NodeKind::funcName:
        case NodeKind::openCall:
            return BuiltInFunctions()[n.index].name;
        case NodeKind::openParen:
            return "(";
    }
    return {};
}

// True for an operator still waiting for its right or only operand. A binary node gets its first
// operand as soon as it is created, so it lacks one while it has a single child.
bool FormulaImpl::LacksOperand(int node) const {
    const Node& n = m_nodes[node];
    return (n.kind == NodeKind::binary && n.children.size() < 2) ||
           (n.kind == NodeKind::unary && n.children.empty());
}

// Fails before anything is pushed when 32 entries are present. Chains such as 1+2+3 do not add up,
// because each operator takes the place of the previous operation; nesting is what fills the
// stack.
void FormulaImpl::Push(int node) {
    if (static_cast<int>(m_stack.size()) >= kParseStackSize) Fail(104, NodeText(node));
    m_stack.push_back(node);
}

bool FormulaImpl::Parse() {
    Clear();
    m_position = 0;
    // An empty text has its own code; a text of blanks only passes here and fails in Finish() with
    // 101.
    if (m_text.empty()) Fail(122, {});
    const int length = static_cast<int>(m_text.size());
    for (;;) {
        while (m_position < length && IsBlank(m_text[m_position])) ++m_position;
        if (m_position >= length) break;
        const char c = m_text[m_position];
        switch (c) {
            case '+':
                // The position moves on after the call, here and in the cases below, so that an
                // error raised inside points at the character itself.
                PushOperator(kOpPlus);
                ++m_position;
                continue;
            case '-':
                PushOperator(kOpMinus);
                ++m_position;
                continue;
            case '*':
                PushOperator(kOpTimes);
                ++m_position;
                continue;
            case '/':
                PushOperator(kOpDivide);
                ++m_position;
                continue;
            case '^':
                PushOperator(kOpPower);
                ++m_position;
                continue;
            case '(':
                OpenParenthesis();
                ++m_position;
                continue;
            case ')':
                CloseParenthesis();
                ++m_position;
                continue;
            case ',':
                Comma();
                ++m_position;
                continue;
            default:
                break;
        }
        const bool number = IsDecimalDigit(c) || c == '.';
        const bool name = IsLetter(c) || c == '_' || c == '"';
        if (!number && !name) Fail(103, CharacterAt(m_text, m_position));
        const int top = Top();
        if (top >= 0) {
            const NodeKind kind = m_nodes[top].kind;
            // Catches two operands in a row early: 2 3 fails with 103 and the text "3". After an
            // enclosed operation, as in (1+2)3, the top is a binary node, so the number is read
            // first and PushOperand() fails with 109.
            if (kind == NodeKind::number || kind == NodeKind::value || kind == NodeKind::call)
                Fail(103, std::string(1, c));
            if (kind == NodeKind::funcName) Fail(115, NodeText(top));
        }
        if (number)
            ReadNumber();
        else
            ReadName();
    }
    Finish();
    Compile();
    m_stack.clear();
    // Set only after Compile() has succeeded; a failure anywhere above leaves by exception before
    // this line.
    m_parsed = true;
    return true;
}

// Reads digits, one optional point and an optional exponent. The whole and fractional digits are
// gathered separately as integers and joined at the end: for 1.25 these are 1 and 25 with two
// fraction digits, giving 1 + 25/100. On return the position is just behind the number.
void FormulaImpl::ReadNumber() {
    const int length = static_cast<int>(m_text.size());
    const int start = m_position;
    // The number up to and including the character looked at.
    auto soFar = [&] { return m_text.substr(start, m_position - start + 1); };
    double integerPart = 0.0;
    double fraction = 0.0;
    int fractionDigits = 0;
    int mantissaDigits = 0;
    bool seenPoint = false;
    bool seenExponent = false;
    int exponentSign = 1;
    int exponent = 0;
    while (m_position < length) {
        const char c = m_text[m_position];
        if (IsDecimalDigit(c)) {
            const int digit = c - '0';
            if (seenExponent) {
                // Above 99999999 another digit could pass the cap, so the value is pinned there;
                // at or below it, exponent * 10 + digit reaches at most 999999999 and fits an int.
                exponent = exponent > kExponentCap / 10 ? kExponentCap : exponent * 10 + digit;
            } else {
                ++mantissaDigits;
                if (!seenPoint) {
                    integerPart = integerPart * 10.0 + digit;
                } else if (fraction < kMantissaLimit) {
                    // Dropped digits must not raise fractionDigits either, or the divisor would
                    // grow without the fraction and the number would come out too small.
                    fraction = fraction * 10.0 + digit;
                    ++fractionDigits;
                }
            }
            ++m_position;
        } else if (c == '.') {
            if (seenPoint || seenExponent) Fail(118, soFar());
            seenPoint = true;
            ++m_position;
        } else if (c == 'e' || c == 'E') {
            if (seenExponent) Fail(103, std::string(1, c));
            // An exponent needs a digit before it, in front of or behind the point: .5e3 is
            // accepted and .e3 fails.
            if (mantissaDigits == 0) Fail(117, soFar());
            seenExponent = true;
            ++m_position;
            if (m_position < length && (m_text[m_position] == '+' || m_text[m_position] == '-')) {
                exponentSign = m_text[m_position] == '-' ? -1 : 1;
                ++m_position;
                // A sign commits to an exponent, so 2e+ is an error, while 2e without a sign is
                // read as 2.
                if (m_position >= length || !IsDecimalDigit(m_text[m_position])) Fail(117, soFar());
            } else if (m_position >= length || !IsDecimalDigit(m_text[m_position])) {
                break;  // an exponent letter without digits: exponent 0
            }
        } else {
            break;
        }
    }
    // Reached without digits by a lone point; 5. and .5 each have one and pass.
    if (mantissaDigits == 0) Fail(117, m_text.substr(start, m_position - start));
    // The limit applies to the magnitude, whatever the sign, and keeps 10 to that power within the
    // range of a double.
    if (exponent > kMaxExponent) Fail(119, std::to_string(exponent));
    const int node = NewNode(NodeKind::number);
    m_nodes[node].number =
        (integerPart + fraction / formula_detail::PowerInt(10.0, fractionDigits)) *
        formula_detail::PowerInt(10.0, exponentSign * exponent);
    PushOperand(node);
}

// Reads a bare or quoted name and looks it up without regard to ASCII case. Quotes admit
// characters that a bare name cannot hold, such as blanks. The position is already behind the name
// when the lookup or PushOperand() fails, so that is the place reported.
void FormulaImpl::ReadName() {
    const int length = static_cast<int>(m_text.size());
    std::string name;
    if (m_text[m_position] == '"') {
        const std::size_t close = m_text.find('"', m_position + 1);
        if (close == std::string::npos) {
            std::string rest = m_text.substr(m_position + 1);
            m_position = length;
            Fail(120, std::move(rest));
        }
        name = m_text.substr(m_position + 1, close - m_position - 1);
        m_position = static_cast<int>(close) + 1;
    } else {
        const int start = m_position;
        while (m_position < length && IsNameChar(m_text[m_position])) ++m_position;
        name = m_text.substr(start, m_position - start);
    }
    for (char& c : name) c = ToLower(c);

    int node = -1;
    // Values are looked up before functions, so a name present in both tables means the value.
    if (const auto v = BuiltInValuesMap().find(name); v != BuiltInValuesMap().end()) {
        node = NewNode(NodeKind::value);
        m_nodes[node].index = v->second;
    } else if (const auto f = BuiltInFuncsMap().find(name); f != BuiltInFuncsMap().end()) {
        node = NewNode(NodeKind::funcName);
        // A function name is pushed as an operand at once, before its parenthesis is seen. It
        // thereby gets its place among the parent's children, and OpenParenthesis() only has to
        // change its kind.
        m_nodes[node].index = f->second;
    } else {
        Fail(121, std::move(name));
    }
    PushOperand(node);
}

// An operand becomes the bottom of an empty stack, or the next child of an
// operator lacking its operand, of an open call or of an open parenthesis.
void FormulaImpl::PushOperand(int node) {
    const int top = Top();
    if (top >= 0) {
        const NodeKind kind = m_nodes[top].kind;
        // A complete operand on top leaves no place for another one; the code tells a function
        // name (110) from a number or value (109).
        if (!LacksOperand(top) && kind != NodeKind::openCall && kind != NodeKind::openParen)
            Fail(m_nodes[node].kind == NodeKind::funcName ? 110 : 109, NodeText(node));
        Push(node);
        AddChild(top, node);
        return;
    }
    Push(node);
}

// A sign is unary only at the start of the text, after an opening parenthesis or in an argument
// that has not begun, as in max(1,-2). Behind another operator it is refused: 2*-3 fails with 113
// and the text "*".
void FormulaImpl::PushOperator(int code) {
    const int top = Top();
    const std::string text(1, OpChar(code));
    if (top < 0 || m_nodes[top].kind == NodeKind::openCall ||
        m_nodes[top].kind == NodeKind::openParen) {
        if (!OpMayBeUnary(code)) Fail(105, text);
        const int node = NewNode(NodeKind::unary);
        m_nodes[node].index = code;
        Push(node);
        if (top >= 0) AddChild(top, node);
        return;
    }
    if (m_nodes[top].kind == NodeKind::funcName) Fail(115, NodeText(top));
    if (LacksOperand(top)) Fail(113, NodeText(top));
    // The top is a complete operand: the operator takes it as its first
    // operand and stands in its place.
    const int node = NewNode(NodeKind::binary);
    m_nodes[node].index = code;
    // Must come before AddChild(), which overwrites the parent of `top`; in the other order the
    // new node would read itself as its parent.
    ReplaceInParent(top, node);
    AddChild(node, top);
    // The operator replaces its operand on the stack without Push(), so the depth does not grow
    // and the limit need not be tested.
    m_stack.back() = node;
    Reduce();
}

// After a binary operator N has taken its first operand: every operation
// below it that binds tighter (or as tight, N being left-associative) is
// completed with that operand and becomes N's first operand instead.
void FormulaImpl::Reduce() {
    // In 2*3+4 the plus first takes 3, so the times node holds 2 and the plus. The times class 3
    // is below the plus class 4, so 3 goes back to the times node, which becomes the first operand
    // of the plus. The stack shrinks from two entries to one.
    const int n = m_stack.back();
    const int newClass = OpClass(m_nodes[n].index);
    const bool right = OpRightAssociative(m_nodes[n].index);
    for (int i = static_cast<int>(m_stack.size()) - 2; i >= 0; --i) {
        const int o = m_stack[i];
        Node& below = m_nodes[o];
        if ((below.kind != NodeKind::binary && below.kind != NodeKind::unary) || below.enclosed)
            break;
        const int oldClass = OpClass(below.index);
        // A smaller class binds tighter. Equal classes give (1-2)-3 for minus, but 2^(3^2) for the
        // right-associative power. A leading sign has class 4, so -2^2 is -(2^2), while -2+3 is
        // (-2)+3.
        if (!(oldClass < newClass || (oldClass == newClass && !right))) break;
        // N is O's last child; N's first operand goes back into O there.
        const int operand = m_nodes[n].children.front();
        m_nodes[n].children.erase(m_nodes[n].children.begin());
        m_nodes[o].children.back() = operand;
        m_nodes[operand].parent = o;
        // Hangs N where O was in the tree. O has already given up N as its child, so no cycle can
        // form.
        ReplaceInParent(o, n);
        m_nodes[n].children.insert(m_nodes[n].children.begin(), o);
        m_nodes[o].parent = n;
        // N moves down into O's entry and the old top is dropped. This keeps the rule that each
        // stack entry is the last child of the one below it, on which the next round relies.
        m_stack[i] = n;
        m_stack.pop_back();
    }
}

void FormulaImpl::OpenParenthesis() {
    const int top = Top();
    if (top >= 0 && m_nodes[top].kind == NodeKind::funcName) {
        // The same node becomes the open call, already linked and on the stack, so neither Push()
        // nor AddChild() is needed.
        m_nodes[top].kind = NodeKind::openCall;
        return;
    }
    // An opening parenthesis is allowed where an operand may start; after a complete operand, as
    // in 2(3), it fails with 106, since multiplication is not implied.
    if (top >= 0 && !LacksOperand(top) && m_nodes[top].kind != NodeKind::openCall &&
        m_nodes[top].kind != NodeKind::openParen)
        Fail(106, NodeText(top));
    const int node = NewNode(NodeKind::openParen);
    Push(node);
    if (top >= 0) AddChild(top, node);
}

// Pops finished operands and operations until the matching opening is on top. Popping loses
// nothing, since each entry is already linked into the tree as a child of the one below.
void FormulaImpl::CloseParenthesis() {
    int result = -1;
    for (;;) {
        const int top = Top();
        if (top < 0) Fail(108, ")");
        Node& node = m_nodes[top];
        if (node.kind == NodeKind::openCall) {
            if (static_cast<int>(node.children.size()) <
                BuiltInFunctions()[node.index].MinArguments())
                Fail(112, NodeText(top));
            node.kind = NodeKind::call;
            m_stack.pop_back();
            result = top;
            break;
        }
        if (node.kind == NodeKind::openParen) {
            // An empty pair of parentheses has no child and fails with the same code as an
            // unmatched closing one.
            if (node.children.size() != 1) Fail(108, ")");
            const int child = node.children.front();
            node.children.clear();
            // The parentheses leave the tree: their content takes their slot in the parent. The
            // emptied node stays in m_nodes, but Compile() walks from the root and does not reach
            // it.
            ReplaceInParent(top, child);
            if (m_nodes[child].kind == NodeKind::binary) m_nodes[child].enclosed = true;
            m_stack.pop_back();
            result = child;
            break;
        }
        if (LacksOperand(top)) Fail(113, NodeText(top));
        if (node.kind == NodeKind::funcName) Fail(115, NodeText(top));
        m_stack.pop_back();
    }
    // A unary sign in front of the parenthesis or call holds it as its whole
    // operand: -(2)^2 is (-2)^2.
    const int top = Top();
    // The unary node is then a complete operand on top of the stack, so the next operator takes
    // the sign together with its content.
    if (top >= 0 && m_nodes[top].kind == NodeKind::unary) return;
    Push(result);
}

// Unwinds the finished argument down to its call. A comma that meets an open parenthesis first, or
// no call at all, is an error, so (1,2) fails with 116 and 1,2 with 107.
void FormulaImpl::Comma() {
    for (;;) {
        const int top = Top();
        if (top < 0) Fail(107, ",");
        const Node& node = m_nodes[top];
        if (node.kind == NodeKind::openCall) {
            const FormulaFunction& function = BuiltInFunctions()[node.index];
            // A function with a fixed count fails at the comma that would start one argument too
            // many: abs(1,2) fails at the comma with 114. Too few arguments show only at the
            // closing parenthesis.
            if (!function.TakesMore() &&
                static_cast<int>(node.children.size()) == function.MinArguments())
                Fail(114, NodeText(top));
            return;  // the call stays on top for its next argument
        }
        if (node.kind == NodeKind::openParen) Fail(116, NodeText(top));
        if (LacksOperand(top)) Fail(113, NodeText(top));
        if (node.kind == NodeKind::funcName) Fail(115, NodeText(top));
        m_stack.pop_back();
    }
}

// Checks the entries from the top down, so the innermost unfinished construct decides the error.
// The position is at the end of the text by now.
void FormulaImpl::Finish() {
    if (m_stack.empty()) Fail(101, {});
    // The bottom entry has no parent and holds the whole tree, so it is saved as the root before
    // the stack is emptied.
    const int bottom = m_stack.front();
    while (!m_stack.empty()) {
        const int top = Top();
        const Node& node = m_nodes[top];
        if (LacksOperand(top)) Fail(113, NodeText(top));
        if (node.kind == NodeKind::funcName) Fail(115, NodeText(top));
        if (node.kind == NodeKind::openCall) {
            // With enough arguments only the closing parenthesis is missing: max(1,2 gives 116,
            // whereas max(1 gives 112.
            const bool enough = static_cast<int>(node.children.size()) >=
                                BuiltInFunctions()[node.index].MinArguments();
            Fail(enough ? 116 : 112, NodeText(top));
        }
        if (node.kind == NodeKind::openParen) Fail(116, NodeText(top));
        m_stack.pop_back();
    }
    m_root = bottom;
}

// Flattens the tree into postfix order (operands before their operation,
// arguments in order before their call), without recursion.
void FormulaImpl::Compile() {
    m_program.clear();
    // Each node yields at most one instruction, so this size is enough and the program does not
    // have to grow during the walk.
    m_program.reserve(m_nodes.size());
    std::vector<std::pair<int, std::size_t>> walk;
    walk.emplace_back(m_root, 0);
    while (!walk.empty()) {
        // Each entry pairs a node with the number of its children already visited. For 2*3 the
        // walk visits the times node, emits 2, returns, emits 3, returns and then emits the times.
        auto& [node, next] = walk.back();
        const Node& n = m_nodes[node];
        if (next < n.children.size()) {
            // The counter is advanced and the child copied before the next emplace_back(), which
            // can move the vector and invalidate both references.
            const int child = n.children[next++];
            walk.emplace_back(child, 0);
            continue;
        }
        // Number and index are copied for every kind, and the evaluator reads just the one its
        // kind uses; argc is filled in for calls alone.
        Instr instr{InstrKind::number, n.number, n.index, 0};
        switch (n.kind) {
            case NodeKind::number:
                instr.kind = InstrKind::number;
                break;
            case NodeKind::value:
                instr.kind = InstrKind::value;
                break;
            case NodeKind::unary:
                instr.kind = InstrKind::unary;
                break;
            case NodeKind::binary:
                instr.kind = InstrKind::binary;
                break;
            case NodeKind::call:
                instr.kind = InstrKind::call;
                instr.argc = static_cast<int>(n.children.size());
                break;
            case NodeKind::funcName:
            case NodeKind::openCall:
            case NodeKind::openParen:
                // Finish() refuses every unfinished construct.
                Fail(113, NodeText(node));
        }
        m_program.push_back(instr);
        walk.pop_back();
    }
}
