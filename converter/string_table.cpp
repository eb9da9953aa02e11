/*
 * Turns a row of the converter's string table into a finished message. FormatResString looks the
 * row up by id and hands its text to FormatRowText, which makes one pass from left to right,
 * resolving backslash escapes and putting in the parameters. Nothing is kept between calls.
 */
#include "converter/string_table.h"

namespace Morphadex {

std::string FormatResString(int id, const std::string& p1, const std::string& p2,
                            const std::string& p3, const std::string& p4) {
    const std::optional<std::string> row = ConverterString(id);
    if (!row) return {};
    return FormatRowText(*row, p1, p2, p3, p4);
}

std::string FormatRowText(const std::string& s, const std::string& p1, const std::string& p2,
                          const std::string& p3, const std::string& p4) {
    const std::string* params[] = {&p1, &p2, &p3, &p4};
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') {
            if (i + 1 >= s.size()) break;  // a trailing backslash is dropped
            // Taking the next character here also moves past it, so an escaped '%' can't start a
            // placeholder: the row text \%1 comes out as a plain %1.
            const char next = s[++i];
            // Message boxes and labels show a line break for it.
            out.push_back(next == 'n' ? '\n' : next);
        } else if (c == '%' && i + 1 < s.size() && s[i + 1] >= '1' && s[i + 1] <= '4') {
            // '3' - '1' is 2, which picks p3. The value goes straight to the output and is not
            // scanned, so a path such as C:\new keeps its backslash and its n.
            out += *params[s[i + 1] - '1'];
            ++i;
        } else {
            // Takes ordinary text as well as a '%' that starts no placeholder: with p1 "steel",
            // "%0: %1" becomes "%0: steel", and "100%" keeps its last character.
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace Morphadex
