#pragma once
// UTF-8 as the workbook formats hold it: every text of an .xlsx part and of
// the text form is UTF-8 throughout, and their readers refuse anything else,
// so the writers check a text before they write it.

#include <cstddef>
#include <string_view>

namespace Spreadsheet {

// The length (1 to 4) of the UTF-8 character that starts at `text[at]`
// (at < size), or 0 when the bytes there are no character: a stray, cut or
// overlong sequence, a surrogate, beyond U+10FFFF.
std::size_t Utf8CharLength(std::string_view text, std::size_t at);

// Whether every byte of `text` belongs to a UTF-8 character.
bool IsUtf8Text(std::string_view text);

}  // namespace Spreadsheet
