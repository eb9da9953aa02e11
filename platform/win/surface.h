#pragma once
// CSurface: a raster image that device contexts draw on: a window's backing
// store, a memory bitmap, a picture being exported. Pixels are 32-bit
// (x8r8g8b8) whatever depth the surface was asked for; the depth is kept for
// the picture writers, which reduce to it when they save. Raster operations
// (XOR, NOT-XOR) work on it, so a rubber band drawn twice restores the pixels.
//
// Sizes are capped: a surface larger than kMaxSide on a side or kMaxPixels in
// all is refused (Create answers false and the surface stays null), so a
// damaged size from a file or a script cannot exhaust memory.

#include <cstdint>
#include <memory>

#include "platform/win/win_defs.h"

class CSurface {
  public:
    static constexpr int kMaxSide = 32767;
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;  // 1 GiB at 4 bytes

    CSurface();
    // A surface of the size, filled white; null when the size is refused.
    CSurface(int width, int height, int bitsPerPixel = 32);
    ~CSurface();
    CSurface(const CSurface& other);
    CSurface& operator=(const CSurface& other);
    CSurface(CSurface&&) noexcept;
    CSurface& operator=(CSurface&&) noexcept;

    // Makes a white surface of the size; false (and a null surface) when a
    // side is not positive or the size is above the caps.
    bool Create(int width, int height, int bitsPerPixel = 32);
    // Keeps the pixels that still fit; new pixels are white. False when
    // refused (the surface is then unchanged).
    bool Resize(int width, int height);
    void Destroy();

    bool IsNull() const;
    int Width() const;
    int Height() const;
    int BitsPerPixel() const { return m_bitsPerPixel; }

    COLORREF GetPixel(int x, int y) const;  // CLR_INVALID outside
    void SetPixel(int x, int y, COLORREF colour);
    void Fill(COLORREF colour);
    // Whether two surfaces have the same size and pixels.
    bool SamePixels(const CSurface& other) const;

    // The toolkit image behind the surface; only the layer's own sources use
    // it (platform/win/qt_bridge.h).
    struct Impl;
    Impl& GetImpl() const { return *m_impl; }

  private:
    std::unique_ptr<Impl> m_impl;
    int m_bitsPerPixel = 32;
};
