/*
 * Checks the BSTR functions and the owning class BStr. A BSTR points at UTF-16 text with its byte
 * length stored just before it and a zero behind it, so it can hold zeros inside and a null
 * pointer counts as empty. The first tests call the plain functions and free each string by hand,
 * the middle ones cover conversion from and to UTF-8, and the last follows one string through BStr
 * as ownership is copied, moved, given up and taken over.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/com/bstr.h"

namespace {

// Reads the length from memory instead of asking the library, so the layout itself is tested. The
// string must not be null.
std::uint32_t StoredByteLength(BSTR b) {
    std::uint32_t len = 0;
    std::memcpy(&len, reinterpret_cast<const char*>(b) - 4, 4);
    return len;
}

// Five UTF-16 units make ten bytes; the stored length leaves out the terminator.
TEST(ComBstr, AllocStringStoresLengthAndTerminator) {
    BSTR b = SysAllocString(u"Hello");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u);
    EXPECT_EQ(SysStringByteLen(b), 10u);
    EXPECT_EQ(StoredByteLength(b), 10u);
    EXPECT_EQ(b[5], u'\0');
    EXPECT_EQ(BstrView(b), u"Hello");
    SysFreeString(b);
}

TEST(ComBstr, EmbeddedZeroIsPartOfTheString) {
    const char16_t text[] = {u'a', u'\0', u'b', u'c', u'\0', u'd'};
    BSTR b = SysAllocStringLen(text, 6);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 6u);
    EXPECT_EQ(b[6], u'\0');
    EXPECT_EQ(BstrView(b), std::u16string_view(text, 6));
    // The length is given because a plain literal would end at its first zero.
    EXPECT_EQ(Utf8FromBstr(b), std::string("a\0bc\0d", 6));
    // A plain terminated copy stops at the first zero.
    BSTR prefix = SysAllocString(b);
    EXPECT_EQ(SysStringLen(prefix), 1u);
    SysFreeString(prefix);
    SysFreeString(b);
}

TEST(ComBstr, AllocationVariants) {
    // A null source with a length reserves that many units, here filled with zeros.
    BSTR zeroed = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(BstrView(zeroed), std::u16string_view(u"\0\0\0", 3));
    SysFreeString(zeroed);

    BSTR odd = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(SysStringByteLen(odd), 3u);
    // Three bytes hold one whole unit, so the unit length rounds down while the byte length stays
    // exact.
    EXPECT_EQ(SysStringLen(odd), 1u);
    EXPECT_EQ(std::memcmp(odd, "abc", 3), 0);
    SysFreeString(odd);

    // An empty text still gets an allocation, unlike the null source below, which yields null.
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    // 0x7FFFFFFF units are 0xFFFFFFFE bytes; with the length field and terminator added, the size
    // no longer fits 32 bits.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFFu), nullptr);  // beyond the size limit
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

// The source lies inside the string being replaced, so the new one must be filled before the old
// one is freed. "tail" starts at unit 7, and two units from its second one give "ai".
TEST(ComBstr, ReAllocFromInsideTheOldString) {
    BSTR b = SysAllocString(u"prefix-tail");
    ASSERT_TRUE(SysReAllocString(&b, b + 7));
    EXPECT_EQ(BstrView(b), u"tail");
    ASSERT_TRUE(SysReAllocStringLen(&b, b + 1, 2));
    EXPECT_EQ(BstrView(b), u"ai");
    // A null source counts as success and leaves the slot null; a null slot is what fails.
    ASSERT_TRUE(SysReAllocString(&b, nullptr));
    EXPECT_EQ(b, nullptr);
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

TEST(ComBstr, Utf8RoundTrip) {
    struct Row {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    const Row rows[] = {
        {"empty", "", u""},
        {"ascii", "abc", u"abc"},
        {"latin",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         u"Gr\u00FC\u00DFe"},
        {"euro", "\xE2\x82\xAC", u"\u20AC"},
        {"cjk", "\xE7\x94\xB5\xE5\x9C\xBA", u"\u7535\u573A"},
        {"outside the BMP", "\xF0\x9D\x84\x9E", std::u16string{char16_t(0xD834), char16_t(0xDD1E)}},
        {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BSTR b = BstrFromUtf8(row.utf8);
        // Holds for the empty row too: empty text gives an empty string, not null.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(BstrView(b), row.utf16);
        EXPECT_EQ(Utf8FromBstr(b), row.utf8);
        SysFreeString(b);
    }
    EXPECT_EQ(Utf8FromBstr(nullptr), "");
}

// Each byte that cannot be decoded gives one U+FFFD, and reading goes on with the next byte. E2 82
// before an x therefore gives two of them and keeps the x.
TEST(ComBstr, InvalidUtf8BecomesReplacementCharacters) {
    const std::u16string r(1, char16_t(0xFFFD));
    struct Row {
        const char* name;
        std::string bytes;
        std::u16string expected;
    };
    const Row rows[] = {
        {"truncated pair", "a\xC3", u"a" + r},
        {"stray continuation", "\x80z", r + u"z"},
        {"overlong slash", "\xC0\xAF", r + r},
        {"surrogate code point", "\xED\xA0\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"lead without continuation", "\xE2\x82x", r + r + u"x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BStr converted(row.bytes);
        EXPECT_EQ(converted.View(), row.expected);
    }
    // An unpaired surrogate in a BSTR becomes U+FFFD in UTF-8.
    BStr lone(std::u16string{u'a', char16_t(0xDC00), u'b'});
    EXPECT_EQ(lone.ToUtf8(),
              "a\xEF\xBF\xBD"
              "b");
    BStr high(std::u16string{char16_t(0xD800)});
    EXPECT_EQ(high.ToUtf8(), "\xEF\xBF\xBD");
}

TEST(ComBstr, OwnerCopiesDeeplyAndMovesOwnership) {
    BStr a("K\xC3\xA4lte");
    // Counts UTF-16 units: the text is six bytes in UTF-8 but five units here.
    EXPECT_EQ(a.Length(), 5u);
    EXPECT_EQ(a.ToUtf8(), "K\xC3\xA4lte");

    BStr copy(a);
    EXPECT_NE(copy.Get(), a.Get());
    EXPECT_EQ(copy.View(), a.View());

    BStr moved(std::move(copy));
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(moved.View(), a.View());

    // Between Detach and Attach the raw pointer is the sole owner, and nothing would free the
    // string if the test stopped here.
    BSTR raw = moved.Detach();
    EXPECT_EQ(moved.Get(), nullptr);
    BStr adopted;
    adopted.Attach(raw);
    EXPECT_EQ(adopted.Get(), raw);

    // Receive frees the held string before the callee fills the slot.
    *adopted.Receive() = SysAllocString(u"new");
    EXPECT_EQ(adopted.View(), u"new");

    // Assignment copies the text into a string of its own, as the different pointers show.
    adopted = a;
    EXPECT_EQ(adopted.View(), a.View());
    EXPECT_NE(adopted.Get(), a.Get());

    // The cast selects the constructor for narrow text, which turns null into no string.
    BStr none(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.Copy(), nullptr);

    BStr blank("");
    // IsEmpty is true for null and for length zero alike; Get tells them apart.
    EXPECT_NE(blank.Get(), nullptr);
    EXPECT_TRUE(blank.IsEmpty());
}

}  // namespace
