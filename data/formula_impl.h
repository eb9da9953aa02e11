#pragma once
// FormulaImpl: the one implementation of `Formula`. Internal to the formula
// sources (formula.cpp, formula_parser.cpp, formula_eval.cpp).
//
// The parser builds an expression tree in a node array (children by index, so
// no node owns another through a pointer and even a very long formula is freed
// without recursion), then flattens the finished tree into a postfix program
// that the evaluator runs with a value stack: evaluation never recurses, so no
// formula text, however long, can exhaust the call stack.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "data/formula.h"

namespace formula_detail {

// Operator codes: bits 1-7 give the precedence class (smaller binds tighter),
// 0x100 marks right associativity, 0x200 an operator that may be unary.
inline constexpr int kOpPlus = 0x208;   // class 4, may be unary
inline constexpr int kOpMinus = 0x209;  // class 4, may be unary
inline constexpr int kOpTimes = 6;      // class 3
inline constexpr int kOpDivide = 7;     // class 3
inline constexpr int kOpPower = 0x104;  // class 2, right-associative

constexpr int OpClass(int code) { return (code >> 1) & 0x7F; }
constexpr bool OpRightAssociative(int code) { return (code & 0x100) != 0; }
constexpr bool OpMayBeUnary(int code) { return (code & 0x200) != 0; }
char OpChar(int code);

// Most entries the parse stack holds.
inline constexpr int kParseStackSize = 32;

// Largest exponent magnitude a number may carry.
inline constexpr int kMaxExponent = 308;

// base^exponent by repeated squaring (negative exponents give the reciprocal).
double PowerInt(double base, int exponent);

// "%lg" of a value.
std::string FormatG(double value);

enum class NodeKind {
    number,     // payload: value
    value,      // payload: index into the values table
    binary,     // payload: operator code; two children when complete
    unary,      // payload: operator code; one child when complete
    call,       // closed call; payload: index into the functions table
    funcName,   // function name still waiting for "("
    openCall,   // call whose ")" has not come yet
    openParen,  // "(" whose ")" has not come yet
};

struct Node {
    NodeKind kind = NodeKind::number;
    double number = 0.0;
    int index = 0;          // value / function index, or operator code
    bool enclosed = false;  // binary operation that stood in parentheses
    int parent = -1;
    std::vector<int> children;
};

enum class InstrKind { number, value, unary, binary, call };

struct Instr {
    InstrKind kind;
    double number;  // number
    int index;      // value index, operator code or function index
    int argc;       // call: argument count
};

}  // namespace formula_detail

class FormulaImpl final : public Formula {
  public:
    FormulaImpl(std::string_view text, std::string_view name);

    const std::string& GetName() const override { return m_name; }
    const std::string& GetText() const override { return m_text; }
    void SetText(std::string_view text) override;
    void Write(CFile& file) const override;
    void Read(CFile& file) override;
    bool Parse() override;
    bool IsParsed() const override { return m_parsed; }
    bool GetValue(std::string_view name, double& value) const override;
    bool SetValue(std::string_view name, double value) override;
    double EvaluateAt(double t) override;
    double Evaluate() const override;
    double Evaluate(EvalContext& context) const override;

    // The parser's position after the last parse (the error position when it
    // failed).
    int GetPosition() const { return m_position; }

  private:
    using Node = formula_detail::Node;
    using NodeKind = formula_detail::NodeKind;

    void Clear();

    // Parser steps (formula_parser.cpp).
    [[noreturn]] void Fail(int code, std::string text) const;
    int NewNode(NodeKind kind);
    void AddChild(int parent, int child);
    void ReplaceInParent(int oldNode, int newNode);
    std::string NodeText(int node) const;
    bool LacksOperand(int node) const;
    bool IsCompleteOperand(int node) const;
    void Push(int node);
    int Top() const { return m_stack.empty() ? -1 : m_stack.back(); }
    void ReadNumber();
    void ReadName();
    void PushOperand(int node);
    void PushOperator(int code);
    void Reduce();
    void OpenParenthesis();
    void CloseParenthesis();
    void Comma();
    void Finish();
    void Compile();

    std::string m_text;
    std::string m_name;
    int m_position = 0;
    bool m_parsed = false;
    int m_root = -1;
    std::vector<Node> m_nodes;
    std::vector<int> m_stack;  // parse stack, at most kParseStackSize entries
    std::vector<formula_detail::Instr> m_program;
};
