/*
 * Checks text conversion between Windows-1252, UTF-8 and UTF-16 against byte strings written out
 * by hand. Tables of named cases drive most tests, and each loop sets a trace so that a failure
 * names its row. Where a result is meant to be UTF-8 text from doubtful input or from a cut, it is
 * passed back through the validity check. The tests share no state and can run in any order.
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// When valid is true, expected equals bytes, since valid text passes through unchanged.
struct Utf8ReadRow {
    const char* name;
    std::string bytes;
    bool valid;
    std::string expected;  // what Utf8FromCp1252OrUtf8 gives
};

// Invalid rows are converted byte by byte: the surrogate ED A0 80 becomes U+00ED, U+00A0 and the
// euro sign, so three bytes grow to seven.
TEST(TextEncoding, ValidUtf8IsKeptAndOtherBytesReadAsCp1252) {
    const Utf8ReadRow rows[] = {
        {"empty", "", true, ""},
        {"ascii", "Model 1", true, "Model 1"},
        {"two-byte e acute", "caf\xC3\xA9", true, "caf\xC3\xA9"},
        {"three-byte euro", "\xE2\x82\xAC", true, "\xE2\x82\xAC"},
        {"four-byte clef", "\xF0\x9D\x84\x9E", true, "\xF0\x9D\x84\x9E"},
        {"largest code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
        // Windows-1252 "café": E9 alone is no UTF-8.
        {"cp1252 e acute", "caf\xE9", false, "caf\xC3\xA9"},
        // 0x80 is the euro sign, 0x9F Y diaeresis, 0x81 undefined (kept as U+0081).
        {"cp1252 euro", "\x80", false, "\xE2\x82\xAC"},
        {"cp1252 Y diaeresis", "\x9F", false, "\xC5\xB8"},
        {"cp1252 undefined 81", "\x81", false, "\xC2\x81"},
        {"cp1252 nbsp and y diaeresis", "\xA0\xFF", false, "\xC2\xA0\xC3\xBF"},
        {"truncated sequence", "a\xC3", false, "a\xC3\x83"},
        {"overlong slash", "\xC0\xAF", false, "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
        // One invalid byte makes the whole text Windows-1252, valid parts too.
        {"mixed text", "\xC3\xA9\xE9", false, "\xC3\x83\xC2\xA9\xC3\xA9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsValidUtf8(row.bytes), row.valid);
        const std::string text = Utf8FromCp1252OrUtf8(row.bytes);
        EXPECT_EQ(text, row.expected);
        // Holds for the invalid rows too: whatever bytes go in, the result must be valid UTF-8.
        EXPECT_TRUE(IsValidUtf8(text));
    }
}

// Each direction is compared with fixed data, not with the other's output, so two errors that
// cancel out still fail. U+1D11E is two UTF-16 units, D834 DD1E, and four UTF-8 bytes.
TEST(TextEncoding, Utf16RoundTrip) {
    struct Row {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    const Row rows[] = {
        {"ascii", u"abc", "abc"},
        {"latin", u"\u00E9\u00FF", "\xC3\xA9\xC3\xBF"},
        {"bmp", u"\u20AC\uFFFD", "\xE2\x82\xAC\xEF\xBF\xBD"},
        {"surrogate pair", u"\U0001D11E", "\xF0\x9D\x84\x9E"},
        {"empty", u"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Utf16ToUtf8(row.utf16), row.utf8);
        EXPECT_EQ(Utf8ToUtf16(row.utf8), row.utf16);
    }
}

TEST(TextEncoding, MalformedInputGivesReplacementCharacters) {
    const char16_t loneHigh[] = {u'a', 0xD834, u'b', 0};
    const char16_t loneLow[] = {0xDD1E, 0};
    // The literal is split because b is a hex digit and would otherwise join the \xBD escape.
    EXPECT_EQ(Utf16ToUtf8(loneHigh),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Utf16ToUtf8(loneLow), "\xEF\xBF\xBD");
    // E9 announces a three-byte sequence, but y cannot continue it: one U+FFFD stands for E9 and y
    // is kept.
    EXPECT_EQ(Utf8ToUtf16("x\xE9y"), (std::u16string{u'x', 0xFFFD, u'y'}));
}

TEST(TextEncoding, CutNeverSplitsACharacter) {
    struct Row {
        const char* name;
        std::string text;
        // A limit in bytes, not characters.
        std::size_t maxBytes;
        std::string expected;
    };
    const std::string euro = "\xE2\x82\xAC";  // 3 bytes
    const Row rows[] = {
        {"fits", "abc", 3, "abc"},
        {"ascii cut", "abcd", 3, "abc"},
        {"zero", "abc", 0, ""},
        {"before euro", "ab" + euro, 2, "ab"},
        {"inside euro by one", "ab" + euro, 3, "ab"},
        {"inside euro by two", "ab" + euro, 4, "ab"},
        {"after euro", "ab" + euro + "c", 5, "ab" + euro},
        {"two-byte split", "a\xC3\xA9", 2, "a"},
        {"four-byte split",
         "\xF0\x9D\x84\x9E"
         "z",
         3, ""},
        {"four-byte whole",
         "\xF0\x9D\x84\x9E"
         "z",
         4, "\xF0\x9D\x84\x9E"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string cut = CutUtf8AtBoundary(row.text, row.maxBytes);
        EXPECT_EQ(cut, row.expected);
        // The cut may be shorter than the limit: 3 bytes of a four-byte character leave nothing.
        EXPECT_LE(cut.size(), row.maxBytes);
        EXPECT_TRUE(IsValidUtf8(cut));
    }
}

}  // namespace
