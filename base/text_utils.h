#pragma once
// Helpers for program texts: lines of multi-line texts, removal of the
// formatted-text markup ("{" + code letter ... "}"), the axis-name
// placeholders "@x", "@y", "@z" and "@m", and trimming into fixed fields.
// Texts are UTF-8 byte strings; every operation is bounds-checked and accepts
// any input.

#include <cstddef>
#include <string>
#include <string_view>

// Line n (from 0) of the text; lines end at '\n', the last one need not. An
// empty text for a null text, a negative n or a text with fewer lines.
std::string GetTextLine(const char* text, int n);
std::string GetTextLine(std::string_view text, int n);

// Removes the markup in place: every "{", the code letter after it and the
// next "}" go, the enclosed text stays. Switches do not nest; an unterminated
// switch keeps its enclosed text to the end.
void StripFormatting(std::string& text);

// The markup as plain text, for places that draw no markup (the status
// bar): figures, signs and "n" of a superscript become their Unicode
// superscripts ("m{+2}" reads "m\u00B2"), the letters of a Greek group the
// Greek letters the "Symbol" face shows for them ("{gW}" reads
// "\u03A9"); a subscript's text and any other stays as it is, and the markup
// characters go ("&" too).
std::string MarkupToPlainText(std::string_view text);

// The text without leading and trailing white space, cut to at most `width`
// bytes. The cut never splits a UTF-8 sequence, so the result may be a few
// bytes shorter than `width`.
std::string TrimmedFixedCopy(std::string_view text, std::size_t width);

// "(" + text + ")", or an empty text for a null or empty text (unit suffixes).
std::string Parenthesize(const char* text);
std::string Parenthesize(std::string_view text);

// The text with the character appended.
std::string AppendCharacter(std::string text, char c);

// Line `index` of the list of length-unit names, in the order of the model's
// length-unit indexes (0 metre, 1 millimetre, 2 centimetre, 3 kilometre,
// 4 inch, 5 foot, 6 mile, 7 micrometre); empty for an index outside the list.
std::string GetStringListItem(int index);

// The list of length-unit names behind `GetStringListItem`, one per line.
std::string_view LengthUnitNamesText();

// The text with the placeholders replaced by the axis names of the coordinate
// system and the name of the length unit:
//             plane        plane polar   axisymmetric  axisymmetric polar
//   "@x"      "x"          "r"           "z"           "{gr}"
//   "@y"      "y"          "{gq}"        "r"           "{gj}"
//   "@z"      "z"          "z"           "{gq}"        "{gq}"
//   "@m"      the name of length unit `unitIndex` (`GetStringListItem`)
// `symmetry` is 0 for plane problems, anything else axisymmetric. An "&"
// (accelerator mark) directly before a placeholder stays before a plain name
// and is dropped before a name in markup.
std::string SubstituteAxisNames(std::string_view text, int symmetry, bool polar, int unitIndex);
