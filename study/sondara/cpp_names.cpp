/*
 * Decides whether a name can stand in generated code, by running it through tests of shape,
 * reserved forms and a word list and refusing it at the first that fails.
 */
#include "study/sondara/cpp_names.h"

#include <algorithm>
#include <array>

namespace sondara {

namespace {

// The size must fit the list: one word more than 97 won't compile, one fewer leaves an empty
// entry, which does no harm because an empty name is refused first.
constexpr std::array<std::string_view, 97> kCppNamesKeywords{
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
    "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr",
    "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
    "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast",
    "struct", "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef",
    "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t",
    "while", "xor", "xor_eq",
    // Not keywords, but a generated file meets them as macros or as the
    // names its own code declares.
    "NULL", "import", "module", "final", "override"};

// Plain ASCII ranges keep the answer independent of the locale and refuse UTF-8 bytes.
bool CppNamesIsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool CppNamesIsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsCppIdentifier(std::string_view name) {
    if (name.empty() || !CppNamesIsLetter(name[0])) return false;
    if (!std::all_of(name.begin(), name.end(),
                     [](char c) { return CppNamesIsLetter(c) || CppNamesIsDigit(c); }))
        return false;
    // "_Abc" is refused, while "_abc" and a lone "_" pass; the size test guards name[1].
    if (name.size() > 1 && name[0] == '_' && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z')))
        return false;
    if (name.find("__") != std::string_view::npos) return false;
    // The comparison minds case: "class" is refused, "Class" passes.
    return std::find(kCppNamesKeywords.begin(), kCppNamesKeywords.end(), name) ==
           kCppNamesKeywords.end();
}

}  // namespace sondara
