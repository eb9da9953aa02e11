#pragma once
// Texts and numbers shared by every part of the label varier: the "no value"
// sentinels that stand in for results that are missing, the 14-character
// number text of its tables, the parsing of numbers typed into edits, and
// printf-style formatting of string-table texts.
//
// The engine and the program around it show messages and status texts only
// through EngineUi (engine_ui.h), so this file has no user interface.

#include <cstdarg>
#include <string>

// No-value sentinels: stored in place of a result that is missing. Each
// has its own text (NoValueText).
inline constexpr double kNoValue = -123456.0;             // nothing computed yet
inline constexpr double kCannotCalculate = -654321.0;     // evaluation failed
inline constexpr double kUnknownLabel = -987654.0;        // the label does not exist
inline constexpr double kCannotMakeContour = -765432.0;   // no contour from the label
inline constexpr double kEmptyContour = -876543.0;        // the contour holds nothing
inline constexpr double kBlockNotAdded = 1.2345654321e121;
inline constexpr double kEdgeNotAdded = 2.3456543211e121;
// A time argument meaning "no time given".
inline constexpr double kNoTime = -1234567.0;

// True when `value` equals one of the seven sentinels exactly.
bool IsNoValue(double value);
// The text of a sentinel: empty for kNoValue and for any number that is no
// sentinel.
std::string NoValueText(double value);

// At most 14 characters: five significant digits (fewer when the text would
// not fit), trailing zeros dropped, fixed notation for moderate exponents and
// otherwise "1.2346e+8" (the point kept also for one digit: "1.e-10"). The
// decimal separator is always '.'. A number that cannot be written in 14
// characters, or one that is not finite, gives fourteen asterisks.
std::string FormatNumber(double value);
// The sentinel's text for a sentinel, else FormatNumber.
std::string NumberToString(double value);

// Parses a number typed by the user. Returns 0 for an empty (or blank) text
// with value 0; 1 when the whole text (up to trailing blanks and tabs) is a
// number, a decimal comma accepted in place of the point ("2,5" is 2.5);
// -1 otherwise, value then holding what the last attempt read.
int ParseDouble(const std::string& text, double& value);
// Parses an integer: 0 for an empty text (value unchanged); otherwise value =
// the leading digits (12abc gives 12, values beyond the int range are
// clamped) and the result is 1, except that a value of 0 from a text other
// than exactly "0" returns 0.
int ParseInt(const std::string& text, int& value);

// printf-style formatting into a new text.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args);
// Formats the string-table text of `id` (an empty format when it is missing).
std::string FormatResourceString(int id, ...);

// Line `n` (from 0) of a text whose lines end with '\n'; empty when there are
// fewer lines.
std::string GetTextLine(const std::string& text, int n);
