#pragma once
// Conversions between the program's text form (UTF-8 in std::string), the
// Windows-1252 bytes that older files hold, and UTF-16 as wide archive texts
// store it. None of these functions throws on malformed input: they always
// produce valid UTF-8 (or UTF-16), replacing what cannot be decoded.

#include <cstddef>
#include <string>
#include <string_view>

// Decodes the UTF-8 sequence that starts at `bytes[pos]` (pos < size).
// Returns its length in bytes (1-4) with the code point in `cp`, or 0 when
// the bytes there are not a well-formed sequence (stray continuation byte,
// truncated, overlong or surrogate sequence, above U+10FFFF); `cp` is then
// unspecified.
std::size_t DecodeUtf8(std::string_view bytes, std::size_t pos, char32_t& cp);

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// True when `bytes` is well-formed UTF-8: no stray continuation bytes, no
// truncated, overlong or surrogate sequences, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Every byte taken as a Windows-1252 character. The five bytes that code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control
// characters of the same value, as Windows itself converts them.
std::string Utf8FromCp1252(std::string_view bytes);

// The reading rule for 8-bit text fields of files: bytes that form valid
// UTF-8 are kept as they are; otherwise the whole text is taken as
// Windows-1252, so that files written by older versions still open.
std::string Utf8FromCp1252OrUtf8(std::string_view bytes);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16. Each byte that does not start a valid sequence becomes
// U+FFFD; characters above U+FFFF become surrogate pairs.
std::u16string Utf8ToUtf16(std::string_view text);

// The longest prefix of `text` of at most `maxBytes` bytes that does not end
// inside a multi-byte character, for storing into a fixed 8-bit field.
// A text that is already short enough is returned whole.
std::string CutUtf8AtBoundary(std::string_view text, std::size_t maxBytes);

// The text with &, <, > and " written as XML character entities, for
// element content and double-quoted attribute values.
std::string XmlEscaped(std::string_view text);
