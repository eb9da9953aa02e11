/*
 * Converts the cell references in a formula between A1 and R1C1 notation, and parses texts that
 * consist of a single reference. Both formula converters pass a lambda to RefRewrite, which walks
 * the text once, copies quoted runs through and offers the lambda the places where a word or a '$'
 * starts. The lambda matches with RefMatchA1 or RefMatchPart, asks RefEndsHere whether the match
 * may stop there, and appends the replacement. It answers the number of characters used; 0 means
 * no reference, and then it must not have touched the output.
 */
#include "platform/spreadsheet/references.h"

#include <cctype>
#include <limits>

namespace Spreadsheet {

namespace {

constexpr std::int64_t kRefMaxIndex = std::numeric_limits<std::int32_t>::max();

// The dot counts as part of a word, so the 5 of "1.5" starts no new word and "A1.x" is not taken
// for a reference to A1.
bool RefIsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
}

// Reads decimal digits at `i` into `value` (at most ten, within 32 bits);
// answers the count read, 0 when there is none or the number is too large.
std::size_t RefReadDigits(std::string_view s, std::size_t i, std::int64_t* value) {
    std::size_t j = i;
    std::int64_t v = 0;
    // The cap on digits keeps v far inside 64 bits, so the range check below sees the number
    // unspoiled by overflow: 2147483648 is read in full and then refused.
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) && j - i < 11) {
        v = v * 10 + (s[j] - '0');
        ++j;
    }
    if (j == i || v > kRefMaxIndex) return 0;
    *value = v;
    return j - i;
}

struct A1Match {
    std::size_t length = 0;
    bool absColumn = false, absRow = false;
    std::int32_t column = 0, row = 0;
};

// Every failure returns a fresh A1Match, so a length of 0 is the one sign to test. What follows
// the match is not examined here; callers use RefEndsHere or compare the length with the whole
// text.
A1Match RefMatchA1(std::string_view s, std::size_t i) {
    A1Match m;
    std::size_t j = i;
    if (j < s.size() && s[j] == '$') {
        m.absColumn = true;
        ++j;
    }
    std::int64_t column = 0;
    std::size_t letters = 0;
    while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j])) && letters < 4) {
        // The letters act as base-26 digits that run from 1 to 26: "AB" gives 1 * 26 + 2 = 28.
        // Three letters reach at most 18278, so the cast to 32 bits below loses nothing.
        column = column * 26 + (std::toupper(static_cast<unsigned char>(s[j])) - 'A' + 1);
        ++j;
        ++letters;
    }
    if (letters == 0 || letters > 3) return {};
    if (j < s.size() && s[j] == '$') {
        m.absRow = true;
        ++j;
    }
    std::int64_t row = 0;
    const std::size_t digits = RefReadDigits(s, j, &row);
    if (digits == 0 || row < 1) return {};
    j += digits;
    m.length = j - i;
    m.column = static_cast<std::int32_t>(column);
    m.row = static_cast<std::int32_t>(row);
    return m;
}

// A bare letter leaves `present` false, `relative` true and `value` 0, so it computes like an
// offset of 0, yet ParseAbsoluteR1C1 refuses it.
struct R1C1Part {
    bool present = false;  // a number or an offset follows the letter
    bool relative = false;
    std::int64_t value = 0;
};

// One "R..." or "C..." part at `i` (the letter included); 0 when absent.
std::size_t RefMatchPart(std::string_view s, std::size_t i, char letter, R1C1Part* part) {
    if (i >= s.size() || s[i] != letter) return 0;
    std::size_t j = i + 1;
    if (j < s.size() && s[j] == '[') {
        std::size_t k = j + 1;
        bool negative = false;
        if (k < s.size() && s[k] == '-') {
            negative = true;
            ++k;
        }
        std::int64_t v = 0;
        const std::size_t digits = RefReadDigits(s, k, &v);
        if (digits == 0 || k + digits >= s.size() || s[k + digits] != ']') return 0;
        part->present = true;
        part->relative = true;
        part->value = negative ? -v : v;
        // The length covers letter, brackets, sign and digits: for "R[-12]", k is i + 3 and two
        // digits follow, which gives 6.
        return k + digits + 1 - i;
    }
    std::int64_t v = 0;
    const std::size_t digits = RefReadDigits(s, j, &v);
    if (digits > 0) {
        // Absolute numbers count from 1, so "R0" is no reference, while the offset in "R[0]" is
        // accepted above.
        if (v < 1) return 0;
        part->present = true;
        part->value = v;
        return 1 + digits;
    }
    part->relative = true;  // "R" alone: the formula's own row
    return 1;
}

// Where a reference may end: not inside a longer word, not a function name,
// not a sheet name.
bool RefEndsHere(std::string_view s, std::size_t end) {
    if (end >= s.size()) return true;
    const char c = s[end];
    // "LOG10(" matches as column LOG, row 10, and only the parenthesis after it shows that it is a
    // function.
    return !RefIsWordChar(c) && c != '(' && c != '!' && c != '$' && c != '[';
}

// Copies a quoted run (double-quoted text or a quoted sheet name) starting
// at `i`; a doubled quote stays inside the run. Answers the index after it.
std::size_t RefCopyQuoted(std::string_view s, std::size_t i, std::string* out) {
    const char quote = s[i];
    out->push_back(quote);
    std::size_t j = i + 1;
    while (j < s.size()) {
        out->push_back(s[j]);
        if (s[j] == quote) {
            if (j + 1 < s.size() && s[j + 1] == quote) {
                out->push_back(quote);
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    // Without a closing quote the rest of the text has been copied, and this index ends the
    // caller's loop.
    return j;
}

template <typename Convert>
std::string RefRewrite(std::string_view formula, Convert convert) {
    std::string out;
    out.reserve(formula.size() + 8);
    std::size_t i = 0;
    while (i < formula.size()) {
        const char c = formula[i];
        if (c == '"' || c == '\'') {
            i = RefCopyQuoted(formula, i, &out);
            continue;
        }
        const bool wordStart = i == 0 || !RefIsWordChar(formula[i - 1]);
        if (wordStart && (RefIsWordChar(c) || c == '$')) {
            const std::size_t used = convert(formula, i, &out);
            if (used > 0) {
                i += used;
                continue;
            }
            // Not a reference: the whole word goes over unchanged.
            std::size_t j = i;
            if (formula[j] == '$') {
                out.push_back('$');
                ++j;
            }
            while (j < formula.size() && RefIsWordChar(formula[j])) out.push_back(formula[j++]);
            i = j;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

}  // namespace

std::string ColumnLetters(std::int32_t column) {
    std::string letters;
    std::int64_t n = column;
    while (n > 0) {
        // Taking 1 off before dividing allows for digits that start at 1. For 28, 27 % 26 = 1
        // gives 'B', then n = 27 / 26 = 1 gives 'A', so "AB"; 26 stays the single letter 'Z'.
        const std::int64_t digit = (n - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + digit));
        n = (n - 1) / 26;
    }
    return letters;
}

std::optional<CellAddress> ParseA1(std::string_view text) {
    const A1Match m = RefMatchA1(text, 0);
    // A match that stops short of the end, as in "B3:C4", is refused.
    if (m.length == 0 || m.length != text.size()) return std::nullopt;
    return CellAddress{m.row, m.column};
}

std::optional<CellAddress> ParseAbsoluteR1C1(std::string_view text) {
    R1C1Part row, column;
    const std::size_t r = RefMatchPart(text, 0, 'R', &row);
    if (r == 0 || !row.present || row.relative) return std::nullopt;
    const std::size_t c = RefMatchPart(text, r, 'C', &column);
    if (c == 0 || !column.present || column.relative || r + c != text.size()) return std::nullopt;
    return CellAddress{static_cast<std::int32_t>(row.value),
                       static_cast<std::int32_t>(column.value)};
}

// For a formula in row 5, column 3, "B3" becomes "R[-2]C[-1]", "$B$3" becomes "R3C2", and "C5",
// the cell itself, becomes "RC".
std::string FormulaA1ToR1C1(std::string_view formula, std::int32_t row, std::int32_t column) {
    return RefRewrite(formula, [&](std::string_view s, std::size_t i, std::string* out) {
        const A1Match m = RefMatchA1(s, i);
        if (m.length == 0 || !RefEndsHere(s, i + m.length)) return std::size_t{0};
        auto part = [&](char letter, bool absolute, std::int64_t value, std::int64_t base) {
            out->push_back(letter);
            if (absolute) {
                *out += std::to_string(value);
            } else if (value != base) {
                *out += "[" + std::to_string(value - base) + "]";
            }
        };
        part('R', m.absRow, m.row, row);
        part('C', m.absColumn, m.column, column);
        return m.length;
    });
}

std::string FormulaR1C1ToA1(std::string_view formula, std::int32_t row, std::int32_t column) {
    return RefRewrite(formula, [&](std::string_view s, std::size_t i, std::string* out) {
        R1C1Part r, c;
        const std::size_t rl = RefMatchPart(s, i, 'R', &r);
        if (rl == 0) return std::size_t{0};
        const std::size_t cl = RefMatchPart(s, i + rl, 'C', &c);
        // Both parts are required, so a lone "R1" is copied unchanged.
        if (cl == 0 || !RefEndsHere(s, i + rl + cl)) return std::size_t{0};
        const std::int64_t rowAt = r.relative ? row + r.value : r.value;
        const std::int64_t columnAt = c.relative ? column + c.value : c.value;
        // In row 5, "R[-5]C" leads to row 0 and becomes "#REF!" as a whole. The sums are 64-bit,
        // so a large offset cannot wrap round before this test, and the upper bound keeps the cast
        // below exact.
        if (rowAt < 1 || rowAt > kRefMaxIndex || columnAt < 1 || columnAt > kRefMaxIndex) {
            *out += "#REF!";
            return rl + cl;
        }
        if (!c.relative) out->push_back('$');
        *out += ColumnLetters(static_cast<std::int32_t>(columnAt));
        if (!r.relative) out->push_back('$');
        *out += std::to_string(rowAt);
        return rl + cl;
    });
}

}  // namespace Spreadsheet
