/*
 * Picks lines from newline-separated lists, fills axis and unit placeholders into labels, and
 * removes inline markup or maps it to Unicode. In that markup "{" plus a code letter opens a group
 * and "}" closes it. SubstituteAxisNames gets its unit name through GetStringListItem and
 * GetTextLine; its result can still hold markup such as "{gq}", which MarkupToPlainText turns into
 * a Greek letter.
 */
#include "base/text_utils.h"

#include <algorithm>
#include <array>

#include "platform/text_encoding.h"

std::string GetTextLine(const char* text, int n) {
    if (text == nullptr) return {};
    return GetTextLine(std::string_view(text), n);
}

// Skips n newlines, then cuts at the next one or at the end of the text. For "m\nmm\ncm" and n =
// 1, position becomes 2, end 4, and the line is "mm". A negative n or one past the last line gives
// an empty string, the same answer as an empty line.
std::string GetTextLine(std::string_view text, int n) {
    if (n < 0) return {};
    std::size_t position = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t newline = text.find('\n', position);
        if (newline == std::string_view::npos) return {};
        position = newline + 1;
    }
    const std::size_t end = text.find('\n', position);
    return std::string(text.substr(position, end == std::string_view::npos ? end : end - position));
}

// Keeps a group's content and drops its braces and code: "x{+2} m" becomes "x2 m". Unlike
// MarkupToPlainText it leaves "&" in place and produces no Unicode forms.
void StripFormatting(std::string& text) {
    std::string result;
    result.reserve(text.size());
    std::size_t position = 0;
    for (;;) {
        const std::size_t open = text.find('{', position);
        if (open == std::string::npos) break;
        result.append(text, position, open - position);
        // Skip the "{" and its code letter.
        const std::size_t start = std::min(open + 2, text.size());
        const std::size_t close = text.find('}', start);
        // An unclosed group keeps its content to the end of the text; position then makes the
        // final append add nothing.
        if (close == std::string::npos) {
            result.append(text, start, std::string::npos);
            position = text.size();
            break;
        }
        result.append(text, start, close - start);
        position = close + 1;
    }
    result.append(text, position, std::string::npos);
    text = std::move(result);
}

namespace {

// The Unicode superscript of a character; empty for none.
std::string_view Superscript(char c) {
    static constexpr std::array<std::string_view, 10> kFigures = {
        "\u2070", "\u00B9", "\u00B2", "\u00B3", "\u2074",
        "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    if (c >= '0' && c <= '9') return kFigures[static_cast<std::size_t>(c - '0')];
    if (c == '-') return "\u207B";
    if (c == '+') return "\u207A";
    if (c == 'n') return "\u207F";
    return {};
}

// The Greek letter the "Symbol" face draws for a Latin one; empty for none.
std::string_view SymbolGreek(char c) {
    static constexpr std::string_view kLower[26] = {
        "\u03B1", "\u03B2", "\u03C7", "\u03B4", "\u03B5", "\u03C6", "\u03B3", "\u03B7", "\u03B9",
        "\u03D5", "\u03BA", "\u03BB", "\u03BC", "\u03BD", "\u03BF", "\u03C0", "\u03B8", "\u03C1",
        "\u03C3", "\u03C4", "\u03C5", "\u03D6", "\u03C9", "\u03BE", "\u03C8", "\u03B6"};
    static constexpr std::string_view kUpper[26] = {
        "\u0391", "\u0392", "\u03A7", "\u0394", "\u0395", "\u03A6", "\u0393", "\u0397", "\u0399",
        "\u03D1", "\u039A", "\u039B", "\u039C", "\u039D", "\u039F", "\u03A0", "\u0398", "\u03A1",
        "\u03A3", "\u03A4", "\u03A5", "\u03C2", "\u03A9", "\u039E", "\u03A8", "\u0396"};
    if (c >= 'a' && c <= 'z') return kLower[c - 'a'];
    if (c >= 'A' && c <= 'Z') return kUpper[c - 'A'];
    return {};
}

}  // namespace

// Walks the text byte by byte with a stack of open groups: "10{+-3}" gives "10⁻³" and "{gm}m"
// gives "μm". Bytes of multi-byte UTF-8 characters match no table and pass through unchanged, so
// those characters stay whole.
std::string MarkupToPlainText(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    // The open groups, innermost last: '+', '-' or 'g'.
    std::string groups;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') continue;
        if (c == '{') {
            const char code = i + 1 < text.size() ? text[i + 1] : ' ';
            if (code == '+' || code == '-' || code == 'g') {
                groups.push_back(code);
                ++i;
                continue;
            }
            // As drawn: a "{" without a code drops the text up to the next
            // markup character.
            while (i + 1 < text.size() && text[i + 1] != '{' && text[i + 1] != '}' &&
                   text[i + 1] != '&')
                ++i;
            continue;
        }
        if (c == '}') {
            if (!groups.empty()) groups.pop_back();
            continue;
        }
        // A Greek group inside a superscript reads Greek.
        const char mode = groups.empty() ? ' ' : groups.back();
        std::string_view shown;
        if (mode == 'g') shown = SymbolGreek(c);
        if (mode == '+') shown = Superscript(c);
        // Empty means no special form: text in a "-" group, and characters such as "x" in a
        // superscript, are copied as they are.
        if (shown.empty())
            plain.push_back(c);
        else
            plain.append(shown);
    }
    return plain;
}

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

}  // namespace

std::string TrimmedFixedCopy(std::string_view text, std::size_t width) {
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kWhiteSpace);
    // Trimming comes before the cut, so leading blanks use up none of the width.
    return CutUtf8AtBoundary(text.substr(first, last - first + 1), width);
}

std::string Parenthesize(const char* text) {
    if (text == nullptr) return {};
    return Parenthesize(std::string_view(text));
}

std::string Parenthesize(std::string_view text) {
    if (text.empty()) return {};
    std::string result;
    result.reserve(text.size() + 2);
    result += '(';
    result += text;
    result += ')';
    return result;
}

std::string AppendCharacter(std::string text, char c) {
    text.push_back(c);
    return text;
}

std::string_view LengthUnitNamesText() {
    // Stand-in for the unit-name string list of the resource module; the
    // order follows the model's length-unit indexes. "{gm}" is the markup
    // for the Greek letter mu.
    return "m\nmm\ncm\nkm\nin\nft\nmi\n{gm}m";
}

std::string GetStringListItem(int index) { return GetTextLine(LengthUnitNamesText(), index); }

namespace {

// The search resumes behind the inserted text, so a replacement that contains `what` is not
// replaced again. `what` must not be empty, since an empty one is found at every position.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
    std::size_t position = 0;
    while ((position = text.find(what, position)) != std::string::npos) {
        text.replace(position, what.size(), with);
        position += with.size();
    }
}

// Axis names by placeholder (rows) and coordinate system (columns:
// 2 × axisymmetric + polar).
constexpr std::array<std::array<std::string_view, 4>, 3> kAxisNames = {{
    {"x", "r", "z", "{gr}"},
    {"y", "{gq}", "r", "{gj}"},
    {"z", "z", "{gq}", "{gq}"},
}};

}  // namespace

std::string SubstituteAxisNames(std::string_view text, int symmetry, bool polar, int unitIndex) {
    // A plane polar system uses column 1, where "@x" becomes "r" and "@y" becomes "{gq}"; an
    // axisymmetric polar one uses 2 + 1 = 3.
    const std::size_t column = (symmetry != 0 ? 2u : 0u) + (polar ? 1u : 0u);
    // Must outlive `names`, which holds a view of it. An index outside the list gives an empty
    // name, and "@m" then disappears from the text.
    const std::string unitName = GetStringListItem(unitIndex);
    const std::array<std::string_view, 4> placeholders = {"@x", "@y", "@z", "@m"};
    const std::array<std::string_view, 4> names = {kAxisNames[0][column], kAxisNames[1][column],
                                                   kAxisNames[2][column], unitName};
    std::string result(text);
    for (std::size_t i = 0; i < placeholders.size(); ++i) {
        const std::string_view name = names[i];
        if (!name.empty() && name.front() == '{') {
            // Takes the "&" away together with the placeholder before the general pass, which
            // would otherwise leave it in front of the group: in column 1 "&@y" becomes "{gq}",
            // not "&{gq}". Before a plain name the "&" stays.
            ReplaceAll(result, std::string("&") + std::string(placeholders[i]), name);
        }
        ReplaceAll(result, placeholders[i], name);
    }
    return result;
}
