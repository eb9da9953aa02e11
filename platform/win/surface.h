#pragma once
// CSurface: a raster image that device contexts draw on: a window's backing
// store, a memory bitmap, a picture being exported. Pixels are 32-bit
// (x8r8g8b8) whatever depth the surface was asked for; the depth is kept for
// the picture writers, which reduce to it when they save. Raster operations
// (XOR, NOT-XOR) work on it, so a rubber band drawn twice restores the pixels.
//
// Logical and device pixels. A surface has a logical size (Width, Height),
// which is what every drawing call, clip rectangle and client rectangle
// measures in, and a device-pixel ratio: the backing store of a window on a
// screen of ratio 2 holds two device pixels each way for every logical one,
// so that lines, curves and text are drawn at the screen's own resolution.
// Logical pixel (x, y) covers the device pixels from DeviceCoord(x) to
// DeviceCoord(x + 1) (less one) on each axis. GetPixel and SetPixel speak
// logical pixels (GetPixel samples the first device pixel of the logical
// one); DevicePixels hands out the device image itself. Surfaces the program
// makes for pictures and bitmaps have ratio 1 unless asked otherwise.
//
// Sizes are capped: a surface larger than kMaxSide on a side or kMaxPixels in
// all (device pixels) is refused (Create answers false and the surface stays
// null), so a damaged size from a file or a script cannot exhaust memory.

#include <cstdint>
#include <memory>

#include "platform/win/win_defs.h"

class CSurface {
  public:
    static constexpr int kMaxSide = 32767;
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;  // 1 GiB at 4 bytes
    // Ratios outside this range are taken as its nearest end.
    static constexpr double kMinRatio = 0.25;
    static constexpr double kMaxRatio = 8.0;

    CSurface();
    // A surface of the size, filled white; null when the size is refused.
    CSurface(int width, int height, int bitsPerPixel = 32, double devicePixelRatio = 1.0);
    ~CSurface();
    CSurface(const CSurface& other);
    CSurface& operator=(const CSurface& other);
    CSurface(CSurface&&) noexcept;
    CSurface& operator=(CSurface&&) noexcept;

    // Makes a white surface of the logical size at the ratio; false (and a
    // null surface) when a side is not positive or the device size is above
    // the caps.
    bool Create(int width, int height, int bitsPerPixel = 32, double devicePixelRatio = 1.0);
    // As Create, but the white pixels are made when first read or drawn on
    // (a window's store that nobody draws on or looks at costs no memory and
    // no filling). The sizes, the ratio and the refusals are Create's at
    // once; if the pixels' memory cannot be had at their first use, the
    // surface becomes null then.
    bool CreateWhiteOnUse(int width, int height, int bitsPerPixel = 32,
                          double devicePixelRatio = 1.0);
    // Keeps the pixels that still fit (and the ratio); new pixels are white.
    // False when refused (the surface is then unchanged).
    bool Resize(int width, int height);
    // Gives the pixels' memory back and keeps the sizes and the ratio: the
    // surface reads as white again and makes its pixels anew when next drawn
    // on or read (as after CreateWhiteOnUse). A window nobody can see keeps
    // no pixels this way, and contexts on it stay valid.
    void ReleasePixels();
    // Whether the pixels' memory is held now (not null, not white on use).
    bool HoldsPixels() const;
    void Destroy();

    bool IsNull() const;
    // The logical size.
    int Width() const;
    int Height() const;
    int BitsPerPixel() const { return m_bitsPerPixel; }

    // Device pixels per logical pixel on each axis (1 for a null surface).
    double DevicePixelRatio() const;
    // The device size.
    int DeviceWidth() const;
    int DeviceHeight() const;
    // The device coordinate where logical coordinate `v` begins (monotonic,
    // so logical pixels tile the device image without gaps or overlaps).
    int DeviceCoord(int v) const;

    COLORREF GetPixel(int x, int y) const;         // logical; CLR_INVALID outside
    void SetPixel(int x, int y, COLORREF colour);  // every device pixel of it
    COLORREF GetDevicePixel(int x, int y) const;   // device; CLR_INVALID outside
    void SetDevicePixel(int x, int y, COLORREF colour);
    void Fill(COLORREF colour);
    // Whether two surfaces have the same sizes, ratio and device pixels.
    bool SamePixels(const CSurface& other) const;

    // A surface of ratio 1 holding the device pixels (DeviceWidth x
    // DeviceHeight), for proofs and pictures at the screen's resolution.
    CSurface DevicePixels() const;
    // A surface of ratio 1 and the logical size, each pixel sampled as
    // GetPixel samples it (a copy of this surface when its ratio is 1).
    CSurface LogicalPixels() const;

    // The toolkit image behind the surface (device pixels); only the
    // layer's own sources use it (platform/win/qt_bridge.h).
    struct Impl;
    Impl& GetImpl() const { return *m_impl; }

  private:
    std::unique_ptr<Impl> m_impl;
    int m_bitsPerPixel = 32;
};
