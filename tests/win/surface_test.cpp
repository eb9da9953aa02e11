// Surfaces whose white pixels are made at their first use (window stores)
// against surfaces made white at once: after the same calls, the same
// sizes, ratio, depth, refusals and device pixels.

#include "platform/win/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/win_defs.h"
#include "tests/win/dc_test_support.h"

namespace {

// Everything a caller can tell about a surface.
void ExpectSameSurface(const CSurface& lazy, const CSurface& eager) {
    // Fatal, because with one surface null and the other not, the pixel loops below would compare
    // nothing meaningful.
    ASSERT_EQ(lazy.IsNull(), eager.IsNull());
    EXPECT_EQ(lazy.Width(), eager.Width());
    EXPECT_EQ(lazy.Height(), eager.Height());
    EXPECT_EQ(lazy.DeviceWidth(), eager.DeviceWidth());
    EXPECT_EQ(lazy.DeviceHeight(), eager.DeviceHeight());
    EXPECT_EQ(lazy.DevicePixelRatio(), eager.DevicePixelRatio());
    EXPECT_EQ(lazy.BitsPerPixel(), eager.BitsPerPixel());
    // Two null surfaces have no pixels, and their sizes, ratio and depth have been compared by
    // now.
    if (eager.IsNull()) return;
    // Differences are counted and reported once, since a failure for each pixel would flood the
    // log: 23 by 17 at ratio 2 is already 46 by 34, or 1564 pixels.
    int differing = 0;
    for (int y = 0; y < eager.DeviceHeight(); ++y)
        for (int x = 0; x < eager.DeviceWidth(); ++x)
            if (lazy.GetDevicePixel(x, y) != eager.GetDevicePixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
    // Asked both ways round, as the answer must not depend on which of the two surfaces is the one
    // asked.
    EXPECT_TRUE(lazy.SamePixels(eager));
    EXPECT_TRUE(eager.SamePixels(lazy));
}

// One way of using a surface. The call may change the surface, and what it leaves behind is
// compared afterwards as well as its answer.
struct UseRow {
    const char* name;
    // Called on both surfaces; answers what the calls answered, so that
    // the answers can be compared too.
    std::function<std::string(CSurface&)> use;
};

std::string BoolText(bool b) { return b ? "true" : "false"; }

// Draws both diagonals one pixel in from the edges, from (1, 1) towards (21, 15) on a surface of
// 23 by 17. The answer is the pixel at (0, 0), outside the lines' end points, so it tells what the
// background holds after drawing.
std::string DrawCross(CSurface& s) {
    CDC dc;
    dc.AttachSurface(&s);
    dc.SelectStockObject(BLACK_PEN);
    dc.MoveTo(1, 1);
    dc.LineTo(s.Width() - 2, s.Height() - 2);
    dc.MoveTo(s.Width() - 2, 1);
    dc.LineTo(1, s.Height() - 2);
    const COLORREF corner = dc.GetPixel(0, 0);
    return std::to_string(corner);
}

// Each row gets a fresh pair of surfaces, so its first call is also the first thing to meet pixels
// that are not made yet. Add a row here for any new operation that reads, writes, copies or
// resizes pixels.
const std::vector<UseRow> kUses = {
    {"nothing", [](CSurface&) { return std::string(); }},
    {"a pixel read", [](CSurface& s) { return std::to_string(s.GetPixel(s.Width() - 1, 0)); }},
    {"a pixel read outside",
     [](CSurface& s) { return std::to_string(s.GetPixel(s.Width(), s.Height())); }},
    {"a device pixel read",
     [](CSurface& s) { return std::to_string(s.GetDevicePixel(s.DeviceWidth() - 1, 1)); }},
    {"a pixel set",
     [](CSurface& s) {
         s.SetPixel(2, 3, RGB(10, 20, 30));
         return std::to_string(s.GetPixel(2, 3));
     }},
    {"a device pixel set",
     [](CSurface& s) {
         s.SetDevicePixel(1, 1, RGB(200, 0, 0));
         return std::to_string(s.GetDevicePixel(1, 1));
     }},
    {"filled",
     [](CSurface& s) {
         s.Fill(RGB(0, 128, 0));
         return std::string();
     }},
    {"drawn on through a context", DrawCross},
    {"made larger, then drawn on",
     [](CSurface& s) { return BoolText(s.Resize(s.Width() + 7, s.Height() + 3)) + DrawCross(s); }},
    {"made smaller", [](CSurface& s) { return BoolText(s.Resize(5, 4)); }},
    {"drawn on, then made larger",
     [](CSurface& s) { return DrawCross(s) + BoolText(s.Resize(s.Width() + 9, s.Height() + 1)); }},
    {"a resize refused (no width)", [](CSurface& s) { return BoolText(s.Resize(0, 5)); }},
    {"a resize refused (too wide)",
     [](CSurface& s) { return BoolText(s.Resize(CSurface::kMaxSide + 1, 5)); }},
    {"a resize refused (too many pixels)",
     [](CSurface& s) { return BoolText(s.Resize(CSurface::kMaxSide, CSurface::kMaxSide)); }},
    {"resized to its own size",
     [](CSurface& s) { return BoolText(s.Resize(s.Width(), s.Height())); }},
    {"copied, the copy drawn on",
     [](CSurface& s) {
         // In the lazy case the copy is taken before the source has made its pixels. Drawing on
         // the copy and then comparing shows whether the two are told apart as they are for an
         // eager surface.
         CSurface copy(s);
         return DrawCross(copy) + BoolText(copy.SamePixels(s));
     }},
    {"assigned from a copy drawn on",
     [](CSurface& s) {
         CSurface copy = s;
         DrawCross(copy);
         // Puts the drawn pixels into a surface that has made none of its own; the caller's
         // comparison then reads them back.
         s = copy;
         return std::string();
     }},
    {"moved out and back",
     [](CSurface& s) {
         // The surface is moved from until the assignment below gives its contents back, so the
         // answer is read from the new holder only.
         CSurface moved(std::move(s));
         const std::string answer = BoolText(moved.IsNull()) + std::to_string(moved.Width());
         s = std::move(moved);
         return answer;
     }},
    {"its device pixels taken",
     [](CSurface& s) {
         const CSurface device = s.DevicePixels();
         return std::to_string(device.Width()) + "x" + std::to_string(device.Height()) + " " +
                std::to_string(device.GetPixel(0, 0));
     }},
    {"its logical pixels taken",
     [](CSurface& s) {
         const CSurface logical = s.LogicalPixels();
         return std::to_string(logical.Width()) + " " + std::to_string(logical.GetPixel(1, 1));
     }},
    {"destroyed",
     [](CSurface& s) {
         // Leaves both surfaces null, the case in which ExpectSameSurface stops after the sizes.
         s.Destroy();
         return std::string();
     }},
};

TEST(Surface, PixelsMadeAtFirstUseAreThoseMadeAtOnce) {
    for (const double ratio : {1.0, 1.5, 2.0}) {
        for (const UseRow& row : kUses) {
            SCOPED_TRACE(std::string(row.name) + " at ratio " + std::to_string(ratio));
            CSurface eager, lazy;
            // At ratio 1.5 these sides come to 34.5 and 25.5 device pixels, so both ways of
            // creating must also round alike.
            ASSERT_TRUE(eager.Create(23, 17, 24, ratio));
            ASSERT_TRUE(lazy.CreateWhiteOnUse(23, 17, 24, ratio));
            // Before any pixel is touched: the sizes alone.
            EXPECT_FALSE(lazy.IsNull());
            EXPECT_EQ(lazy.DeviceWidth(), eager.DeviceWidth());
            EXPECT_EQ(lazy.DeviceHeight(), eager.DeviceHeight());
            // 11 at ratio 1.5 is 16.5, again a value that has to be rounded.
            EXPECT_EQ(lazy.DeviceCoord(11), eager.DeviceCoord(11));
            EXPECT_EQ(row.use(lazy), row.use(eager));
            ExpectSameSurface(lazy, eager);
        }
    }
}

struct SizeRow {
    const char* name;
    int width, height;
    double ratio;
};

// The rows hold no expected result: whatever Create answers is the rule that CreateWhiteOnUse must
// follow, so a changed limit needs no change here unless a row's name stops being true.
TEST(Surface, WhiteOnUseRefusesTheSizesCreateRefuses) {
    // The ratio counts towards the limits: 8193 by 8192 at ratio 2 is 16386 by 16384, about 268
    // million device pixels, four times as many as at ratio 1.
    const SizeRow rows[] = {
        {"smallest", 1, 1, 1.0},
        {"no width", 0, 5, 1.0},
        {"no height", 5, 0, 1.0},
        {"negative", -3, 5, 1.0},
        {"widest side", CSurface::kMaxSide, 1, 1.0},
        {"one past the widest side", CSurface::kMaxSide + 1, 1, 1.0},
        {"widest side at ratio 2", CSurface::kMaxSide, 1, 2.0},
        {"too many pixels", 20000, 20000, 1.0},
        {"too many pixels at ratio 2", 8193, 8192, 2.0},
        {"ratio below the least", 40, 30, 0.01},
        {"ratio not a number", 40, 30, std::nan("")},
    };
    for (const SizeRow& row : rows) {
        SCOPED_TRACE(row.name);
        CSurface eager, lazy;
        const bool made = eager.Create(row.width, row.height, 32, row.ratio);
        EXPECT_EQ(lazy.CreateWhiteOnUse(row.width, row.height, 32, row.ratio), made);
        EXPECT_EQ(lazy.IsNull(), !made);
        // Compared after a refusal too, so a failed call must leave the same sizes behind on both
        // surfaces.
        EXPECT_EQ(lazy.Width(), eager.Width());
        EXPECT_EQ(lazy.DeviceWidth(), eager.DeviceWidth());
        // A NaN is unequal even to itself, so the last row passes only if neither surface reports
        // the NaN it was given as its ratio.
        EXPECT_EQ(lazy.DevicePixelRatio(), eager.DevicePixelRatio());
        // Only the small ones are read whole.
        if (made && std::int64_t{eager.DeviceWidth()} * eager.DeviceHeight() < 100000)
            ExpectSameSurface(lazy, eager);
    }
}

}  // namespace
