#pragma once
// Number formats that show a date or a time, shared by the .xls and .xlsx
// readers: a number in such a format reads as the text the format shows,
// marked CellForm::Date, so that nobody takes a date for the number of days
// it is stored as.

#include <cstdint>
#include <optional>
#include <string>

namespace Spreadsheet {

enum class DateKind { None, Date, Time, DateTime };

// The kind of a number format from its text: years, months or days make a
// date, hours, minutes or seconds a time (an "m" beside "h" or "s" is a
// minute); a quoted or escaped letter, or one in [brackets] such as a
// colour, counts for nothing.
DateKind NumberFormatDateKind(const std::string& format);

// The kind of a built-in number format (the formats 14 to 22 and 45 to 47
// both file formats number alike).
DateKind BuiltInFormatDateKind(std::uint32_t index);

// A date serial number as text: "2021-03-04", "13:45:10" or both, as the
// kind asks. Days count from 1900-01-00 (day 60 being the 1900-02-29 the
// format's calendar holds), or from 1904-01-01 in a workbook that says so.
// None for a value outside years 1900 to 9999 (it stays a number) and for
// DateKind::None.
std::optional<std::string> DateSerialText(double value, DateKind kind, bool from1904);

}  // namespace Spreadsheet
