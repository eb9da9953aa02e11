#include <gtest/gtest.h>

#include "post/views/values_wnd.h"

namespace {

TEST(ValuesWindow, StartsWithoutAPreferredWidthOfItsOwn) {
    ShowSpace::CValuesWnd wnd;
    EXPECT_EQ(wnd.GetPreferredWidth(), 0);
}

}  // namespace
