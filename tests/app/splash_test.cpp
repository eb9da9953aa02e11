// The splash window: decoding its bitmap (colour tables honouring the used
// count, damaged bitmaps refused), what it shows, and its life from
// ShowSplashScreen to its timer.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/splash_wnd.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"

namespace {

// A packed bitmap: header, `table` colours, rows bottom first (top first
// with `topDown`), each padded to 4 bytes; `index(x, y)` gives the pixel
// (a table index, or 0x00rrggbb for 24 and 32 bits).
struct DibLayout {
    // The defaults, 4 by 3 pixels at 8 bits, give rows of exactly 4 bytes, so an unchanged layout
    // has no row padding.
    int width = 4;
    int height = 3;
    int bits = 8;
    // The header's used count, written as it stands and not derived from `table`, so a case can
    // make the two disagree. Zero is the bitmap format's way of saying the full table for the
    // depth: 256 colours at 8 bits, 16 at 4.
    std::uint32_t used = 0;
    std::vector<COLORREF> table;
    bool topDown = false;
    // y counts from the top of the picture whichever way the rows are stored. A value must fit in
    // `bits` bits, since MakeDib ORs packed pixels together without masking them.
    std::function<std::uint32_t(int x, int y)> index = [](int x, int y) { return (x + y) % 2; };
};

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The result starts at the 40-byte info header, with no file header before it. The fields fall at
// fixed offsets that the damage cases patch: width at 4, height at 8, planes and depth at 12,
// compression at 16, used count at 32.
std::vector<std::uint8_t> MakeDib(const DibLayout& s) {
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(s.width));
    // A negative height is how the format marks rows stored top first.
    Put32(out, static_cast<std::uint32_t>(s.topDown ? -s.height : s.height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint16_t>(s.bits));
    for (int i = 0; i < 4; ++i) Put32(out, 0);  // compression, size, resolution
    Put32(out, s.used);
    Put32(out, 0);
    for (COLORREF c : s.table) {
        out.push_back(GetBValue(c));
        out.push_back(GetGValue(c));
        out.push_back(GetRValue(c));
        out.push_back(0);
    }
    // Rounds the row up to whole 32-bit words: 7 pixels of 4 bits are 28 bits, (28 + 31) / 32 = 1
    // word, 4 bytes; 3 pixels of 24 bits are 72 bits, 3 words, 12 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(s.width) * s.bits + 31) / 32) * 4;
    for (int row = 0; row < s.height; ++row) {
        const int y = s.topDown ? row : s.height - 1 - row;
        std::vector<std::uint8_t> line(stride, 0);
        for (int x = 0; x < s.width; ++x) {
            const std::uint32_t v = s.index(x, y);
            if (s.bits <= 8) {
                const int perByte = 8 / s.bits;
                // The leftmost pixel takes the highest bits of its byte. At 4 bits x = 0 shifts by
                // 4 and x = 1 by 0; at 1 bit x = 0 shifts by 7; at 8 bits the shift is 0.
                const int shift = 8 - s.bits * (x % perByte + 1);
                line[x / perByte] |= static_cast<std::uint8_t>(v << shift);
            } else {
                // Blue is stored first, then green and red. At 32 bits the fourth byte keeps the
                // zero the line was filled with.
                std::uint8_t* p = &line[static_cast<std::size_t>(x) * (s.bits / 8)];
                p[0] = static_cast<std::uint8_t>(v);
                p[1] = static_cast<std::uint8_t>(v >> 8);
                p[2] = static_cast<std::uint8_t>(v >> 16);
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

// Green falls by one per entry, so the first 256 colours all differ and a wrong index shows as a
// wrong colour. Entry 256 repeats entry 0; entry 2 is RGB(14, 253, 6).
std::vector<COLORREF> Ramp(int count) {
    std::vector<COLORREF> table;
    for (int i = 0; i < count; ++i) table.push_back(RGB(i * 7 % 256, 255 - i % 256, (i * 3) % 256));
    return table;
}

TEST(SplashBitmap, ColourTablesAndPixels) {
    struct Row {
        const char* name;
        DibLayout layout;
        // The number of colours the decoder must report: the used count where it is set, the
        // depth's full table where it is 0, and none at 24 and 32 bits.
        std::size_t paletteSize;
        // Expected colour of pixel (x, y).
        std::function<COLORREF(int x, int y)> colour;
    };
    const std::vector<COLORREF> ramp256 = Ramp(256);
    const std::vector<COLORREF> ramp16 = Ramp(16);
    // Gives the three channels different values, so swapped channels show: x = 1, y = 2 gives
    // 0x204062, that is red 0x20, green 0x40, blue 0x62.
    const auto rgb = [](int x, int y) {
        return static_cast<std::uint32_t>(0x102030 * (x + 1) + y);
    };
    // The layout's value has red in its high byte while a COLORREF has it in the low one, so the
    // channels are taken apart and put together again.
    const auto asColour = [](std::uint32_t v) {
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    };
    // The widths are chosen to leave padding or a partly filled byte in many rows: 5 pixels at 8
    // bits take 8 bytes, 9 pixels at 1 bit run into a second byte. The top-down case has an even
    // height, because turning its 4 rows over changes the parity of y and so inverts every pixel;
    // with 3 rows a flip would not show.
    Row rows[] = {
        {"8 bits, full table",
         {5, 3, 8, 0, ramp256, false, [](int x, int y) { return x * 40 + y; }},
         256,
         [&](int x, int y) { return ramp256[x * 40 + y]; }},
        {"8 bits, 16 used colours",
         {5, 3, 8, 16, ramp16, false, [](int x, int y) { return (x * 3 + y) % 16; }},
         16,
         [&](int x, int y) { return ramp16[(x * 3 + y) % 16]; }},
        {"8 bits, index beyond the used colours draws black",
         {5, 3, 8, 2, Ramp(2), false, [](int x, int) { return x < 2 ? x : 200; }},
         2,
         [&](int x, int) { return x < 2 ? Ramp(2)[x] : RGB(0, 0, 0); }},
        {"4 bits, odd width",
         {7, 2, 4, 0, ramp16, false, [](int x, int y) { return (x + 5 * y) % 16; }},
         16,
         [&](int x, int y) { return ramp16[(x + 5 * y) % 16]; }},
        {"1 bit, top-down rows",
         {9,
          4,
          1,
          0,
          {RGB(0, 0, 0), RGB(255, 255, 255)},
          true,
          [](int x, int y) { return (x + y) % 2; }},
         2,
         [](int x, int y) { return (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0); }},
        {"24 bits, no palette",
         {3, 3, 24, 0, {}, false, rgb},
         0,
         [&](int x, int y) { return asColour(rgb(x, y)); }},
        {"32 bits, no palette",
         {2, 5, 32, 0, {}, false, rgb},
         0,
         [&](int x, int y) { return asColour(rgb(x, y)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint8_t> bytes = MakeDib(row.layout);
        SplashBitmap bitmap;
        std::string error;
        ASSERT_TRUE(DecodeSplashBitmap(bytes.data(), bytes.size(), &bitmap, &error)) << error;
        EXPECT_EQ(bitmap.palette.size(), row.paletteSize);
        EXPECT_EQ(bitmap.bitsPerPixel, row.layout.bits);
        // The size is asserted before the loop below, which reads pixels by the layout's width and
        // height.
        ASSERT_EQ(bitmap.pixels.Width(), row.layout.width);
        ASSERT_EQ(bitmap.pixels.Height(), row.layout.height);
        for (int y = 0; y < row.layout.height; ++y)
            for (int x = 0; x < row.layout.width; ++x)
                EXPECT_EQ(bitmap.pixels.GetPixel(x, y), row.colour(x, y)) << x << "," << y;
    }
}

TEST(SplashBitmap, DamagedBitmapsAreRefused) {
    // Starts from a bitmap that decodes, 40 + 1024 + 12 = 1076 bytes, so that each case differs
    // from it only by its own change.
    const auto with = [](std::function<void(DibLayout&)> change) {
        DibLayout layout;
        layout.table = Ramp(256);
        change(layout);
        return MakeDib(layout);
    };
    // Overwrites four bytes, low byte first. At offset 12 they cover two 16-bit fields, planes in
    // the low half and depth in the high half, which is why those cases give both.
    const auto patched = [&](std::size_t offset, std::uint32_t value) {
        std::vector<std::uint8_t> bytes = with([](DibLayout&) {});
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return bytes;
    };
    const std::vector<std::uint8_t> good = with([](DibLayout&) {});
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* why;
    };
    // The cuts are measured on the 1076 bytes: 39 is one short of the header, 40 + 1000 leaves 250
    // of the 256 colours, and one byte off the end leaves 11 of the 12 pixel bytes. The extreme
    // values probe arithmetic: four bytes for each of 0xFFFFFFFF colours does not fit in 32 bits,
    // and 0x80000000 has no positive counterpart as a 32-bit int.
    const Row rows[] = {
        {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 39), "header"},
        {"header size beyond the data", patched(0, 1u << 20), "header size"},
        {"header size too small", patched(0, 12), "header size"},
        {"more used colours than the depth indexes", with([](DibLayout& s) {
             s.used = 257;
             // All 257 colours are really written, so the data is long enough and only the count
             // is at fault.
             s.table = Ramp(257);
         }),
         "lists 257 colours"},
        {"used count far beyond the data", patched(32, 0xFFFFFFFFu), "lists"},
        {"colour table cut short",
         std::vector<std::uint8_t>(good.begin(), good.begin() + 40 + 1000), "colour table"},
        {"pixels cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), "pixels"},
        {"4-bit table cut short", with([](DibLayout& s) {
             s.bits = 4;
             // Zero asks for 16 colours, 64 bytes after the header, but the three colours and
             // three 4-byte rows come to 24.
             s.used = 0;
             s.table = Ramp(3);
             s.index = [](int, int) { return 0u; };
         }),
         "cut short"},
        {"depth of 7 bits", patched(12, 1 | (7u << 16)), "depth 7"},
        {"two planes", patched(12, 2 | (8u << 16)), "planes"},
        {"compressed", patched(16, 1), "compressed"},
        {"no width", patched(4, 0), "no size"},
        {"no height", patched(8, 0), "no size"},
        {"most negative height", patched(8, 0x80000000u), "no size"},
        {"too wide", patched(4, 40000), "too large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SplashBitmap bitmap;
        std::string error;
        EXPECT_FALSE(DecodeSplashBitmap(row.bytes.data(), row.bytes.size(), &bitmap, &error));
        // The reason is checked too, since a bitmap refused by some other check would otherwise
        // pass unnoticed.
        EXPECT_NE(error.find(row.why), std::string::npos) << error;
    }
    SplashBitmap bitmap;
    // The unchanged bitmap decodes, which ties the refusals above to their changes. The error text
    // may be left out.
    EXPECT_TRUE(DecodeSplashBitmap(good.data(), good.size(), &bitmap));
    EXPECT_FALSE(DecodeSplashBitmap(nullptr, 0, &bitmap));
}

// ---- The window ----

class SplashWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(m_owner.CreateEx(0, kCustomWindowClass, "Main", WS_OVERLAPPED,
                                     CRect(100, 80, 900, 680), nullptr, 0));
        // The source reads m_bitmap when it is asked, so a test may set the bitmap after SetUp. It
        // holds a pointer to the fixture and must be replaced before the fixture goes, which
        // TearDown does.
        m_previous = SetBitmapResourceSource([this](unsigned id) {
            ++m_asked;
            return id == kIdbSplash ? m_bitmap : std::vector<std::uint8_t>{};
        });
    }
    // The splash goes first, while its owner still exists. The switch and the bitmap source
    // outlive a test, so both are put back for the tests that follow.
    void TearDown() override {
        if (CSplashWnd* splash = CSplashWnd::GetSplash()) splash->DestroyWindow();
        CSplashWnd::EnableSplashScreen(false);
        SetBitmapResourceSource(std::move(m_previous));
        m_owner.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    CWnd m_owner;
    // What the source hands out for the splash; left empty, it stands for a missing resource.
    std::vector<std::uint8_t> m_bitmap;
    // Counts requests for any bitmap id, not just the splash's.
    int m_asked = 0;
    BitmapResourceSource m_previous;
};

TEST_F(SplashWindowTest, ShowsItsBitmapCentredOverTheMainFrameUntilItsTimer) {
    // Quadrants of four colours, so that a shift or a flip shows.
    DibLayout layout;
    layout.width = 60;
    layout.height = 40;
    layout.bits = 8;
    layout.used = 4;
    layout.table = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 220), RGB(250, 250, 0)};
    layout.index = [](int x, int y) {
        // Numbers the quadrants 0 to 3, left to right and then down: (30, 20) gives 1 + 2 = 3, the
        // yellow entry.
        return static_cast<std::uint32_t>((x >= 30) + 2 * (y >= 20));
    };
    m_bitmap = MakeDib(layout);

    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(&m_owner);
    CSplashWnd* splash = CSplashWnd::GetSplash();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->GetPalette(), layout.table);
    EXPECT_TRUE(splash->IsWindowVisible());
    EXPECT_EQ(splash->GetOwner(), &m_owner);
    RECT client{};
    splash->GetClientRect(&client);
    EXPECT_EQ(client.right - client.left, 60);
    EXPECT_EQ(client.bottom - client.top, 40);
    RECT frame{}, own{};
    m_owner.GetWindowRect(&frame);
    splash->GetWindowRect(&own);
    // The owner was created from (100, 80) to (900, 680), so the centre is (500, 380). One pixel
    // of slack allows for halving in whole numbers.
    EXPECT_NEAR((own.left + own.right) / 2.0, (frame.left + frame.right) / 2.0, 1.0);
    EXPECT_NEAR((own.top + own.bottom) / 2.0, (frame.top + frame.bottom) / 2.0, 1.0);

    WinApp::PumpUntilIdle();
    CSurface shown;
    ASSERT_TRUE(splash->RenderToSurface(shown));
    // Each quadrant is probed at two opposite corners, on both sides of the seams at x = 29/30 and
    // y = 19/20, so a shift of a single pixel changes a colour.
    const struct {
        int x, y;
        COLORREF colour;
    } probes[] = {{0, 0, RGB(200, 0, 0)},     {29, 19, RGB(200, 0, 0)},  {30, 0, RGB(0, 160, 0)},
                  {59, 19, RGB(0, 160, 0)},   {0, 20, RGB(0, 0, 220)},   {29, 39, RGB(0, 0, 220)},
                  {30, 20, RGB(250, 250, 0)}, {59, 39, RGB(250, 250, 0)}};
    for (const auto& p : probes) EXPECT_EQ(shown.GetPixel(p.x, p.y), p.colour) << p.x << "," << p.y;

    // A second call while it is up does nothing.
    CSplashWnd::ShowSplashScreen(&m_owner);
    EXPECT_EQ(CSplashWnd::GetSplash(), splash);
    // The bitmap was asked for once, so the second call stopped before loading anything.
    EXPECT_EQ(m_asked, 1);

    // Another timer leaves it; its own timer ends it (and the object).
    const HWND hwnd = splash->GetSafeHwnd();
    splash->SendMessage(WM_TIMER, 7);
    EXPECT_TRUE(CWnd::IsWindow(hwnd));
    // From here `splash` must not be used, so the checks go through the handle saved beforehand
    // and GetSplash.
    splash->SendMessage(WM_TIMER, kSplashTimerId);
    EXPECT_FALSE(CWnd::IsWindow(hwnd));
    EXPECT_EQ(CSplashWnd::GetSplash(), nullptr);

    // Gone, it can be shown again.
    CSplashWnd::ShowSplashScreen(&m_owner);
    // The switch is still on from the first showing. This splash is left up for TearDown to
    // destroy.
    EXPECT_NE(CSplashWnd::GetSplash(), nullptr);
}

TEST_F(SplashWindowTest, NoSplashWhenSwitchedOffOrTheBitmapIsMissingOrDamaged) {
    DibLayout layout;
    layout.bits = 24;
    const std::vector<std::uint8_t> good = MakeDib(layout);
    std::vector<std::uint8_t> damaged = good;
    // One byte short: the 4 by 3 picture at 24 bits has 36 pixel bytes and keeps 35.
    damaged.resize(damaged.size() - 1);
    struct Row {
        const char* name;
        bool enabled;
        std::vector<std::uint8_t> bitmap;
        bool shown;
    };
    // The switched-off case has a good bitmap, so only the switch can keep the splash away.
    const Row rows[] = {
        {"switched off", false, good, false},
        {"missing bitmap", true, {}, false},
        {"damaged bitmap", true, damaged, false},
        {"24-bit bitmap", true, good, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_bitmap = row.bitmap;
        // Counted before the call, so a window left behind by a failed showing is noticed even
        // when GetSplash returns null.
        const std::size_t windows = TopLevelWindows().size();
        CSplashWnd::EnableSplashScreen(row.enabled);
        CSplashWnd::ShowSplashScreen(&m_owner);
        CSplashWnd* splash = CSplashWnd::GetSplash();
        EXPECT_EQ(splash != nullptr, row.shown);
        EXPECT_EQ(TopLevelWindows().size(), windows + (row.shown ? 1 : 0));
        if (splash != nullptr) {
            EXPECT_TRUE(splash->GetPalette().empty());
            // The next case needs to start with no splash, as a showing while one is up does
            // nothing.
            splash->DestroyWindow();
        }
        EXPECT_EQ(CSplashWnd::GetSplash(), nullptr);
    }
}

// Runs without the window fixture, so the bitmap comes from the source in force outside it and not
// from m_bitmap.
TEST(SplashBitmap, TheProgramsOwnPictureIsAnEightBitBitmapWithItsTitle) {
    const std::vector<std::uint8_t> bytes = FindBitmapResource(kIdbSplash);
    SplashBitmap bitmap;
    std::string error;
    ASSERT_TRUE(DecodeSplashBitmap(bytes.data(), bytes.size(), &bitmap, &error)) << error;
    EXPECT_EQ(bitmap.bitsPerPixel, 8);
    EXPECT_EQ(bitmap.palette.size(), 256u);
    EXPECT_EQ(bitmap.pixels.Width(), 420);
    // The light title stands out from the dark band behind it (the
    // palette holds the title's colour to within the reduction's error).
    const auto bright = [&](int x, int y) {
        const COLORREF c = bitmap.pixels.GetPixel(x, y);
        // The sum reaches at most 765, so passing 600 takes an average above 200 per channel; a
        // pure yellow, 510, does not count.
        return GetRValue(c) + GetGValue(c) + GetBValue(c) > 600;
    };
    int title = 0;
    for (int x = 0; x < 420; ++x)
        for (int y = 40; y < 110; ++y) title += bright(x, y) ? 1 : 0;
    EXPECT_GT(title, 200);
    // Row 2 lies above the title's rows 40 to 109; every seventh column of it must be dark, so a
    // picture that is bright all over fails.
    for (int x = 0; x < 420; x += 7) EXPECT_FALSE(bright(x, 2)) << x;
    // An id with no bitmap gives an empty result, the same form the fixture's source uses for a
    // missing one.
    EXPECT_TRUE(FindBitmapResource(103).empty());
}

}  // namespace
