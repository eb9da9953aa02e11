#include "app/splash_wnd.h"

#include <mutex>

#include "platform/win/dc.h"
#include "platform/win/image_io.h"

namespace {

std::uint32_t SplashLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

bool Refuse(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
}

std::mutex g_sourceLock;
BitmapResourceSource g_source;

bool g_enabled = false;
CSplashWnd* g_splash = nullptr;

}  // namespace

bool DecodeSplashBitmap(const std::uint8_t* data, std::size_t size, SplashBitmap* out,
                        std::string* error) {
    constexpr std::size_t kInfoHeader = 40;
    if (data == nullptr || size < kInfoHeader) return Refuse(error, "bitmap header cut short");
    const std::uint32_t headerSize = SplashLe32(data);
    if (headerSize < kInfoHeader || headerSize > size)
        return Refuse(error, "bitmap header size " + std::to_string(headerSize) + " is wrong");
    const auto width = static_cast<std::int32_t>(SplashLe32(data + 4));
    const auto rawHeight = static_cast<std::int32_t>(SplashLe32(data + 8));
    const std::uint16_t planes = Le16(data + 12);
    const std::uint16_t bits = Le16(data + 14);
    const std::uint32_t compression = SplashLe32(data + 16);
    const std::uint32_t used = SplashLe32(data + 32);
    if (planes != 1) return Refuse(error, "bitmap has " + std::to_string(planes) + " planes");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return Refuse(error, "bitmap depth " + std::to_string(bits) + " is not supported");
    if (compression != 0) return Refuse(error, "compressed bitmaps are not supported");
    // The most negative height has no positive counterpart.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
        return Refuse(error, "bitmap has no size");
    const bool topDown = rawHeight < 0;
    const std::int64_t height = topDown ? -std::int64_t{rawHeight} : rawHeight;
    if (width > CSurface::kMaxSide || height > CSurface::kMaxSide ||
        std::int64_t{width} * height > CSurface::kMaxPixels)
        return Refuse(error, "bitmap is too large");

    // The colour table: the used count, else the whole table of the depth;
    // a deeper picture may still carry an optimisation table of `used`
    // entries, which the pixels follow.
    std::uint64_t tableCount = used;
    if (bits <= 8) {
        const std::uint32_t full = 1u << bits;
        if (used > full)
            return Refuse(error, "bitmap lists " + std::to_string(used) +
                                     " colours for a depth of " + std::to_string(bits) + " bits");
        if (used == 0) tableCount = full;
    }
    const std::uint64_t tableBytes = tableCount * 4;
    if (tableBytes > size - headerSize) return Refuse(error, "bitmap colour table cut short");
    const std::uint64_t pixelOffset = headerSize + tableBytes;
    const std::uint64_t stride =
        ((std::uint64_t{static_cast<std::uint32_t>(width)} * bits + 31) / 32) * 4;
    if (stride * static_cast<std::uint64_t>(height) > size - pixelOffset)
        return Refuse(error, "bitmap pixels cut short");

    SplashBitmap result;
    result.bitsPerPixel = bits;
    if (bits <= 8) {
        const std::uint8_t* table = data + headerSize;
        result.palette.reserve(tableCount);
        for (std::uint64_t i = 0; i < tableCount; ++i)
            result.palette.push_back(RGB(table[4 * i + 2], table[4 * i + 1], table[4 * i]));
    }
    if (!result.pixels.Create(width, static_cast<int>(height), bits <= 8 ? 8 : 32))
        return Refuse(error, "bitmap is too large");
    const std::uint8_t* pixels = data + pixelOffset;
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint8_t* line = pixels + stride * static_cast<std::uint64_t>(row);
        const int y = static_cast<int>(topDown ? row : height - 1 - row);
        for (int x = 0; x < width; ++x) {
            COLORREF colour = 0;
            if (bits <= 8) {
                const int perByte = 8 / bits;
                const std::uint8_t byte = line[x / perByte];
                const int shift = 8 - bits * (x % perByte + 1);
                const std::size_t index = (byte >> shift) & ((1u << bits) - 1);
                colour = index < result.palette.size() ? result.palette[index] : RGB(0, 0, 0);
            } else {
                const std::uint8_t* p = line + static_cast<std::size_t>(x) * (bits / 8);
                colour = RGB(p[2], p[1], p[0]);
            }
            result.pixels.SetPixel(x, y, colour);
        }
    }
    *out = std::move(result);
    return true;
}

BitmapResourceSource SetBitmapResourceSource(BitmapResourceSource source) {
    std::lock_guard<std::mutex> guard(g_sourceLock);
    BitmapResourceSource previous = std::move(g_source);
    g_source = std::move(source);
    return previous;
}

std::vector<std::uint8_t> FindBitmapResource(unsigned id) {
    BitmapResourceSource source;
    {
        std::lock_guard<std::mutex> guard(g_sourceLock);
        source = g_source;
    }
    if (source) return source(id);
    return id == kIdbSplash ? BuiltInSplashBitmap() : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> BuiltInSplashBitmap() {
    constexpr int kWidth = 420;
    constexpr int kHeight = 240;
    CSurface surface(kWidth, kHeight, 8);
    CDC dc;
    dc.AttachSurface(&surface);
    // A dark band fading to teal, a strip of mesh triangles, the name.
    for (int y = 0; y < kHeight; ++y) {
        const int t = y * 255 / (kHeight - 1);
        dc.FillSolidRect(0, y, kWidth, 1, RGB(16, 32 + t / 4, 64 + t / 3));
    }
    CPen mesh(PS_SOLID, 1, RGB(90, 170, 200));
    CPen* oldPen = dc.SelectObject(&mesh);
    constexpr int kCell = 30;
    for (int x = 0; x <= kWidth; x += kCell) {
        dc.MoveTo(x, kHeight - 60);
        dc.LineTo(x, kHeight);
        dc.MoveTo(x, kHeight - 60);
        dc.LineTo(x + kCell, kHeight - 30);
        dc.MoveTo(x, kHeight - 30);
        dc.LineTo(x + kCell, kHeight);
    }
    for (int y = kHeight - 60; y <= kHeight; y += kCell) {
        dc.MoveTo(0, y);
        dc.LineTo(kWidth, y);
    }
    dc.SelectObject(oldPen);
    CFont title;
    title.CreatePointFont(360, "Arial");
    CFont* oldFont = dc.SelectObject(&title);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    RECT titleRect{0, 40, kWidth, 110};
    dc.DrawText("Calvex", &titleRect, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    CFont subtitle;
    subtitle.CreatePointFont(110, "Arial");
    dc.SelectObject(&subtitle);
    dc.SetTextColor(RGB(200, 230, 240));
    RECT subtitleRect{0, 112, kWidth, 140};
    dc.DrawText("Two-dimensional finite-element analysis", &subtitleRect,
                DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    dc.SelectObject(oldFont);
    return PackedDib(surface, 8);
}

// ---------------------------------------------------------------------------

void CSplashWnd::EnableSplashScreen(bool enable) { g_enabled = enable; }
bool CSplashWnd::IsSplashScreenEnabled() { return g_enabled; }
CSplashWnd* CSplashWnd::GetSplash() { return g_splash; }

void CSplashWnd::ShowSplashScreen(CWnd* parent) {
    if (!g_enabled || g_splash != nullptr) return;
    auto* splash = new CSplashWnd;
    g_splash = splash;
    if (!splash->Create(parent)) {
        delete splash;  // clears g_splash
        return;
    }
    splash->UpdateWindow();
}

CSplashWnd::~CSplashWnd() {
    if (g_splash == this) g_splash = nullptr;
}

bool CSplashWnd::Create(CWnd* parent) {
    const std::vector<std::uint8_t> bytes = FindBitmapResource(kIdbSplash);
    SplashBitmap decoded;
    if (bytes.empty() || !DecodeSplashBitmap(bytes.data(), bytes.size(), &decoded)) return false;
    if (!m_bitmap.CreateFromSurface(decoded.pixels)) return false;
    m_palette = std::move(decoded.palette);
    const CSize size = m_bitmap.GetSize();
    if (!CreateEx(0, kCustomWindowClass, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, size.cx, size.cy),
                  parent, 0))
        return false;
    SetWindowCursor(IDC_ARROW);
    return true;
}

int CSplashWnd::OnCreate(void* createStruct) {
    if (CWnd::OnCreate(createStruct) == -1) return -1;
    // Centred over the owner (over the screen's origin when there is none).
    RECT own{};
    GetWindowRect(&own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    if (CWnd* owner = GetOwner()) {
        RECT area{};
        owner->GetWindowRect(&area);
        MoveWindow((area.left + area.right - width) / 2, (area.top + area.bottom - height) / 2,
                   width, height, false);
    }
    SetTimer(kSplashTimerId, kSplashShowMs);
    return 0;
}

void CSplashWnd::OnPaint() {
    CPaintDC dc(this);
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc)) return;
    const int savedMemory = memory.SaveDC();
    const int savedPaint = dc.SaveDC();
    memory.SelectObject(&m_bitmap);
    // The palette only matters on a palette display; this device is a
    // true-colour one, so the pixels already hold the table's colours.
    const CSize size = m_bitmap.GetSize();
    dc.BitBlt(0, 0, size.cx, size.cy, &memory, 0, 0, SRCCOPY);
    dc.RestoreDC(savedPaint);
    memory.RestoreDC(savedMemory);
}

void CSplashWnd::OnTimer(std::uintptr_t id) {
    if (id == kSplashTimerId) {
        DestroyWindow();
        return;
    }
    CWnd::OnTimer(id);
}

void CSplashWnd::PostNcDestroy() { delete this; }
