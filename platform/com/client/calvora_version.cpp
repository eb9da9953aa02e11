/*
 * Finds a major and minor number in free text and gets that text from an application through
 * late-bound calls. ReadProductVersion asks for two members in turn and hands each text answer to
 * ParseProductVersion; the first that yields a number pair ends the search. The reasons for failed
 * attempts are gathered, so the final error covers both.
 */
#include "platform/com/client/calvora_version.h"

#include <cctype>
#include <charconv>

#include "platform/com/bstr.h"
#include "platform/com/client/late_call.h"

namespace ComClient {

namespace {

// Reads the digits at `text[*at]` into `value`, moving `at` past them.
bool VersionReadNumber(std::string_view text, std::size_t* at, int* value) {
    const char* begin = text.data() + *at;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(begin, end, *value);
    if (ec != std::errc() || stop == begin) return false;
    *at += static_cast<std::size_t>(stop - begin);
    return true;
}

// The cast is needed because std::isdigit is undefined for a negative char, which a byte of a
// non-ASCII UTF-8 character can be.
bool VersionIsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool ParseProductVersion(std::string_view text, ProductVersion* version) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A number is tried only from its first digit, so a rejected 12 is not tried again as 2.
        // In "Build 12 5.10" the 12 has no dot after it and is passed over; 5.10 then gives major
        // 5 and minor 10.
        if (!VersionIsDigit(text[at]) || (at > 0 && VersionIsDigit(text[at - 1]))) continue;
        std::size_t cursor = at;
        ProductVersion found;
        if (!VersionReadNumber(text, &cursor, &found.major)) return false;
        if (cursor + 1 >= text.size() || text[cursor] != '.' || !VersionIsDigit(text[cursor + 1]))
            continue;
        ++cursor;
        if (!VersionReadNumber(text, &cursor, &found.minor)) return false;
        *version = found;
        return true;
    }
    return false;
}

bool ReadProductVersion(IDispatch* application, ProductVersion* version, std::string* shown,
                        std::string* error) {
    std::string failures;
    for (const char* member : {"Name", "Version"}) {
        LateCallResult answer = LateGet(application, member);
        if (!answer.Ok()) {
            failures += (failures.empty() ? "" : "; ") + answer.error;
            continue;
        }
        if (answer.value.vt != VT_BSTR) {
            failures += std::string(failures.empty() ? "" : "; ") + member + ": not a text";
            continue;
        }
        const std::string text = Utf8FromBstr(answer.value.bstrVal);
        // Set before parsing, so the caller also sees a text that held no version.
        if (shown != nullptr) *shown = text;
        if (ParseProductVersion(text, version)) return true;
        failures += std::string(failures.empty() ? "" : "; ") + member + ": \"" + text +
                    "\" holds no version number";
    }
    if (error != nullptr) *error = "The main program's version could not be read: " + failures;
    return false;
}

}  // namespace ComClient
