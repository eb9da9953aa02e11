/*
 * Pins down the numeric and textual forms of result codes and GUIDs. Result codes are checked
 * against their published values, then taken apart and put together from severity, facility and
 * code. GUIDs are formatted, parsed, turned into bytes and back, and ordered. These values are
 * shared with other programs and stored data, so a failure here points to a broken contract and
 * not just to a changed detail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

namespace {

TEST(ComHResult, StandardValues) {
    struct Row {
        const char* name;
        HRESULT value;
        std::uint32_t expected;
    };
    // Each name serves twice: as the trace label and as the exact text expected from HResultName.
    // A constant added here therefore needs its name known to that function too.
    const Row rows[] = {
        {"S_FALSE", S_FALSE, 1u},
        {"E_NOTIMPL", E_NOTIMPL, 0x80004001u},
        {"E_NOINTERFACE", E_NOINTERFACE, 0x80004002u},
        {"E_POINTER", E_POINTER, 0x80004003u},
        {"E_ABORT", E_ABORT, 0x80004004u},
        {"E_FAIL", E_FAIL, 0x80004005u},
        {"E_UNEXPECTED", E_UNEXPECTED, 0x8000FFFFu},
        {"E_ACCESSDENIED", E_ACCESSDENIED, 0x80070005u},
        {"E_HANDLE", E_HANDLE, 0x80070006u},
        {"E_OUTOFMEMORY", E_OUTOFMEMORY, 0x8007000Eu},
        {"E_INVALIDARG", E_INVALIDARG, 0x80070057u},
        {"CLASS_E_NOAGGREGATION", CLASS_E_NOAGGREGATION, 0x80040110u},
        {"CLASS_E_CLASSNOTAVAILABLE", CLASS_E_CLASSNOTAVAILABLE, 0x80040111u},
        {"REGDB_E_CLASSNOTREG", REGDB_E_CLASSNOTREG, 0x80040154u},
        {"DISP_E_UNKNOWNINTERFACE", DISP_E_UNKNOWNINTERFACE, 0x80020001u},
        {"DISP_E_MEMBERNOTFOUND", DISP_E_MEMBERNOTFOUND, 0x80020003u},
        {"DISP_E_PARAMNOTFOUND", DISP_E_PARAMNOTFOUND, 0x80020004u},
        {"DISP_E_TYPEMISMATCH", DISP_E_TYPEMISMATCH, 0x80020005u},
        {"DISP_E_UNKNOWNNAME", DISP_E_UNKNOWNNAME, 0x80020006u},
        {"DISP_E_NONAMEDARGS", DISP_E_NONAMEDARGS, 0x80020007u},
        {"DISP_E_BADVARTYPE", DISP_E_BADVARTYPE, 0x80020008u},
        {"DISP_E_EXCEPTION", DISP_E_EXCEPTION, 0x80020009u},
        {"DISP_E_OVERFLOW", DISP_E_OVERFLOW, 0x8002000Au},
        {"DISP_E_BADINDEX", DISP_E_BADINDEX, 0x8002000Bu},
        {"DISP_E_UNKNOWNLCID", DISP_E_UNKNOWNLCID, 0x8002000Cu},
        {"DISP_E_ARRAYISLOCKED", DISP_E_ARRAYISLOCKED, 0x8002000Du},
        {"DISP_E_BADPARAMCOUNT", DISP_E_BADPARAMCOUNT, 0x8002000Eu},
        {"DISP_E_PARAMNOTOPTIONAL", DISP_E_PARAMNOTOPTIONAL, 0x8002000Fu},
        {"DISP_E_BADCALLEE", DISP_E_BADCALLEE, 0x80020010u},
        {"DISP_E_NOTACOLLECTION", DISP_E_NOTACOLLECTION, 0x80020011u},
        {"DISP_E_DIVBYZERO", DISP_E_DIVBYZERO, 0x80020012u},
        {"TYPE_E_ELEMENTNOTFOUND", TYPE_E_ELEMENTNOTFOUND, 0x8002802Bu},
        {"STG_E_FILENOTFOUND", STG_E_FILENOTFOUND, 0x80030002u},
        {"STG_E_PATHNOTFOUND", STG_E_PATHNOTFOUND, 0x80030003u},
        {"STG_E_READFAULT", STG_E_READFAULT, 0x8003001Eu},
        {"STG_E_CANTSAVE", STG_E_CANTSAVE, 0x80030103u},
        {"RPC_E_DISCONNECTED", RPC_E_DISCONNECTED, 0x80010108u},
        {"RPC_E_CANTCALLOUT_ININPUTSYNCCALL", RPC_E_CANTCALLOUT_ININPUTSYNCCALL, 0x8001010Du},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<std::uint32_t>(row.value), row.expected);
        EXPECT_EQ(HResultName(row.value), row.name);
        // The top bit alone decides failure, so as an unsigned number each failing code is at
        // least 0x80000000. S_FALSE is 1 and counts as success.
        EXPECT_EQ(FAILED(row.value), row.expected >= 0x80000000u);
        EXPECT_EQ(SUCCEEDED(row.value), row.expected < 0x80000000u);
    }
}

TEST(ComHResult, ComposedAndUnnamedResults) {
    // The id lands in the low 16 bits below 0x8004: 10000 is 0x2710, which gives 0x80042710.
    EXPECT_EQ(CustomErrorResult(10000), static_cast<HRESULT>(0x80042710u));
    EXPECT_EQ(CustomErrorResult(10032), static_cast<HRESULT>(0x80042730u));
    // Severity is bit 31, the facility starts at bit 16 and the code fills the low word:
    // 0x80000000 + 0x00020000 + 9 = 0x80020009.
    EXPECT_EQ(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_DISPATCH, 9), DISP_E_EXCEPTION);
    EXPECT_EQ(MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 1), S_FALSE);
    EXPECT_EQ(HRESULT_FACILITY(E_INVALIDARG), FACILITY_WIN32);
    EXPECT_EQ(HRESULT_CODE(E_INVALIDARG), 0x57u);
    EXPECT_EQ(HRESULT_SEVERITY(E_FAIL), 1u);
    // Codes without a name fall back to 0x and eight hex digits, padded with zeros, so small
    // success values keep the same width.
    EXPECT_EQ(HResultName(static_cast<HRESULT>(0x80042711u)), "0x80042711");
    EXPECT_EQ(HResultName(2), "0x00000002");
}

TEST(ComGuid, StandardInterfaceIds) {
    EXPECT_EQ(GuidToString(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(GuidToString(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(ComGuid, ParseAcceptsStandardForms) {
    const GUID expected{
        0x9DE19F70, 0x1A2B, 0x3C4D, {0x8E, 0x9F, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}};
    struct Row {
        const char* name;
        const char* text;
    };
    // Braces are optional and the case of the digits is free on input. Output has one form only,
    // braced and upper case, as the check after the loop shows.
    const Row rows[] = {
        {"braced upper", "{9DE19F70-1A2B-3C4D-8E9F-A0B1C2D3E4F5}"},
        {"braced lower", "{9de19f70-1a2b-3c4d-8e9f-a0b1c2d3e4f5}"},
        {"bare", "9DE19F70-1A2B-3C4D-8E9F-A0B1C2D3E4F5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GUID g = GUID_NULL;
        ASSERT_TRUE(GuidFromString(row.text, &g));
        EXPECT_TRUE(IsEqualGUID(g, expected));
    }
    EXPECT_EQ(GuidToString(expected), "{9DE19F70-1A2B-3C4D-8E9F-A0B1C2D3E4F5}");
}

TEST(ComGuid, ParseRefusesMalformedTexts) {
    struct Row {
        const char* name;
        const char* text;
    };
    // Each row breaks one rule. "hyphen moved" keeps the total length right, so counting
    // characters is not enough. The sign and the blank are there because common number parsers
    // accept them, while a GUID field takes hex digits only.
    const Row rows[] = {
        {"empty", ""},
        {"one brace", "{9DE19F70-1A2B-3C4D-8E9F-A0B1C2D3E4F5"},
        {"braces swapped", "}9DE19F70-1A2B-3C4D-8E9F-A0B1C2D3E4F5{"},
        {"short", "{9DE19F70-1A2B-3C4D-8E9F-A0B1C2D3E4F}"},
        {"long", "{9DE19F70-1A2B-3C4D-8E9F-A0B1C2D3E4F55}"},
        {"hyphen moved", "{9DE19F7-01A2B-3C4D-8E9F-A0B1C2D3E4F5}"},
        {"non-digit", "{9DE19F70-1A2B-3C4D-8E9F-A0B1C2D3E4G5}"},
        {"sign in field", "{+DE19F70-1A2B-3C4D-8E9F-A0B1C2D3E4F5}"},
        {"blank inside", "{9DE19F70-1A2B-3C4D-8E9F-A0B1C2D3E4 5}"},
    };
    // Every field differs and none is zero, so even a partial write before the refusal would show.
    const GUID sentinel{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GUID g = sentinel;
        EXPECT_FALSE(GuidFromString(row.text, &g));
        EXPECT_EQ(g, sentinel);
    }
}

TEST(ComGuid, BytesAreLittleEndianFields) {
    const GUID g{0x00020400, 0x0102, 0x0304, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    std::uint8_t bytes[kGuidByteSize];
    GuidToBytes(g, bytes);
    // The first three fields are stored low byte first: 0x00020400 becomes 00 04 02 00, and 0x0102
    // becomes 02 01. The last eight bytes are an array and keep their order.
    const std::uint8_t expected[kGuidByteSize] = {0x00, 0x04, 0x02, 0x00, 0x02, 0x01, 0x04, 0x03,
                                                  0xC0, 0,    0,    0,    0,    0,    0,    0x46};
    for (std::size_t i = 0; i < kGuidByteSize; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bytes[i], expected[i]);
    }
    // Reads the hand-written bytes, not the output of GuidToBytes, so two matching mistakes could
    // not cancel out.
    EXPECT_EQ(GuidFromBytes(expected), g);
}

TEST(ComGuid, OrderingIsTotalAndUsableAsKey) {
    // a and b differ only in the very last byte, so that byte has to count. c has a larger second
    // field but a smaller last byte than b, so the earlier field has to decide.
    const GUID a{1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    const GUID b{1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    const GUID c{1, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_FALSE(IsEqualGUID(a, b));
    // Inserted out of order on purpose; walking the map must give 1, 2, 3.
    std::map<GUID, int> byId{{c, 3}, {a, 1}, {b, 2}};
    int expected = 1;
    for (const auto& [id, value] : byId) EXPECT_EQ(value, expected++);
}

}  // namespace
