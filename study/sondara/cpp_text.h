#pragma once
// Texts and numbers of the wizard's answers as they appear in generated C++.

#include <string>
#include <string_view>

namespace sondara {

// `text` as a C++ string literal, quotes included: backslash, double quote
// and every control byte are escaped (control bytes as three-digit octal
// escapes, which never swallow a following digit); other bytes, UTF-8
// included, are kept as they stand.
std::string CppStringLiteral(std::string_view text);

// A number typed in the wizard (an invariant decimal, "1", "-0.5", "1e3") as
// a C++ double literal that reads back as the same double, whatever the
// locale of the machine generating or compiling. Throws
// std::invalid_argument, naming `what`, when `text` is not such a number.
std::string CppDoubleLiteral(std::string_view text, std::string_view what);

}  // namespace sondara
