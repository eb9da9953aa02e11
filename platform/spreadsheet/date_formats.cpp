// Date and time number formats (the rules are in date_formats.h).

#include "platform/spreadsheet/date_formats.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace Spreadsheet {

// Collects two flags over the whole text and combines them at the end: "yyyy-mm-dd hh:mm" sets
// both and gives DateTime.
DateKind NumberFormatDateKind(const std::string& format) {
    bool date = false, time = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '"') {
            const std::size_t end = format.find('"', i + 1);
            // A quote or bracket that is never closed ends the scan; what was found before it
            // still counts.
            if (end == std::string::npos) break;
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {
            // Each of these signs takes the next character as its operand, so a letter there is no
            // date part.
            ++i;
        } else if (c == '[') {
            const std::size_t end = format.find(']', i + 1);
            if (end == std::string::npos) break;
            // Elapsed hours, minutes and seconds: "[h]", "[mm]", "[ss]".
            const std::string inner = format.substr(i + 1, end - i - 1);
            // A colour such as "[Red]" has letters outside this set and sets nothing.
            if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string::npos)
                time = true;
            i = end;
        } else if (c == 'y' || c == 'Y' || c == 'd' || c == 'D') {
            date = true;
        } else if (c == 'h' || c == 'H' || c == 's' || c == 'S') {
            time = true;
        } else if (c == 'm' || c == 'M') {
            // A month unless an hour stands before it or a second after it.
            const std::size_t before = format.find_last_of("hHdDyYsS", i);
            const std::size_t after = format.find_first_of("hHdDyYsS", i);
            const bool minute =
                (before != std::string::npos && (format[before] == 'h' || format[before] == 'H')) ||
                (after != std::string::npos && (format[after] == 's' || format[after] == 'S'));
            (minute ? time : date) = true;
        }
    }
    if (date && time) return DateKind::DateTime;
    if (date) return DateKind::Date;
    if (time) return DateKind::Time;
    return DateKind::None;
}

DateKind BuiltInFormatDateKind(std::uint32_t index) {
    if (index >= 14 && index <= 17) return DateKind::Date;
    if ((index >= 18 && index <= 21) || (index >= 45 && index <= 47)) return DateKind::Time;
    if (index == 22) return DateKind::DateTime;
    return DateKind::None;
}

std::optional<std::string> DateSerialText(double value, DateKind kind, bool from1904) {
    using namespace std::chrono;
    // Written as a negation so that NaN is refused too. Counting from 1900, 2958465 is 9999-12-31.
    if (!(value >= 0) || value >= 2958466) return std::nullopt;
    double wholeDays = std::floor(value);
    long long seconds = std::llround((value - wholeDays) * 86400);
    // Rounding can reach a full day: 1.999999 gives 86400 seconds, which becomes day 2 at 00:00:00
    // instead of day 1 at 24:00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        wholeDays += 1;
    }
    const auto days = static_cast<long long>(wholeDays);
    char text[40];
    std::string date;
    if (from1904) {
        // Day 0 is 1904-01-01 itself, and no day needs skipping in this count.
        const year_month_day ymd{sys_days{year{1904} / January / 1} + std::chrono::days{days}};
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
        date = text;
    } else if (days == 60) {
        // The real calendar has no such day, so the text is fixed instead of computed.
        date = "1900-02-29";
    } else {
        // Day 1 is 1900-01-01; after the day that never was, one fewer.
        const long long shift = days < 60 ? days : days - 1;
        const year_month_day ymd{sys_days{year{1899} / December / 31} + std::chrono::days{shift}};
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
        date = text;
    }
    // Reuses the buffer, which `date` has already copied. A fraction of 0.5 is 43200 seconds,
    // "12:00:00".
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    switch (kind) {
        case DateKind::Date:
            return date;
        case DateKind::Time:
            return std::string(text);
        case DateKind::DateTime:
            return date + " " + text;
        case DateKind::None:
            break;
    }
    return std::nullopt;
}

}  // namespace Spreadsheet
