#include "base/program_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/clipboard_format.h"
#include "platform/com/variant.h"

TEST(ProgramValues, LogarithmsOfTwoAndFive) {
    // 2 * 5 = 10, so the two logarithms add up to 1.
    EXPECT_NEAR(g_log10of2 + g_log10of5, 1.0, 1e-15);
    EXPECT_NEAR(std::pow(10.0, g_log10of2), 2.0, 1e-14);
}

TEST(ProgramValues, FarPointIsTheLargestFloat) {
    EXPECT_EQ(kFarPoint.x, std::numeric_limits<float>::max());
    EXPECT_EQ(kFarPoint.y, std::numeric_limits<float>::max());
    EXPECT_TRUE(IsFarPoint(kFarPoint));
    EXPECT_FALSE(IsFarPoint(kUnitSquareMax));
}

TEST(ProgramValues, EmptyVariantIsEmpty) {
    EXPECT_EQ(EmptyVariant().vt, VT_EMPTY);
    EXPECT_EQ(&EmptyVariant(), &EmptyVariant());
}

TEST(ProgramValues, DegreeSignIsOneUtf8Character) {
    EXPECT_STREQ(kDegreeSign, "\u00B0");
}

TEST(ProgramValues, ModelClipboardFormatIsStableAndRegistered) {
    const std::uint16_t id = ModelClipboardFormat();
    EXPECT_GE(id, 0xC000);
    EXPECT_EQ(id, ModelClipboardFormat());
    // Registering the name again, in any case, gives the same id: what two
    // copies of the program rely on to share the format.
    EXPECT_EQ(RegisterClipboardFormat("calvora clipboard format"), id);
    EXPECT_EQ(GetClipboardFormatName(id), "Calvora Clipboard Format");
}

TEST(ClipboardFormat, DistinctNamesGetDistinctIds) {
    const std::uint16_t a = RegisterClipboardFormat("Csv");
    const std::uint16_t b = RegisterClipboardFormat("Calvora Circuit Clipboard Format");
    EXPECT_NE(a, b);
    EXPECT_GE(a, 0xC000);
    EXPECT_GE(b, 0xC000);
    EXPECT_EQ(GetClipboardFormatName(0x1234), "");
}
