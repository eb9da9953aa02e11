#pragma once
// CSplashWnd: the picture start-up shows over the main frame for four
// seconds.
//
// The picture is bitmap resource 102, a packed device-independent bitmap
// (the 40-byte information header or a longer one, the colour table, the
// pixel rows). Its colour table holds the header's count of used colours,
// or 2 to the power of the depth when that count is 0 (depths up to 8); a
// count above what the depth can index, a table or rows that run past the
// end of the resource, and depths or compressions other than uncompressed
// 1, 4, 8, 24 and 32 bits are refused: then there is no splash. A pixel
// whose index lies beyond a shorter table draws black. Depths up to 8 keep
// the table as the splash's palette; deeper pictures have none.
//
// One splash exists at a time. It is a pop-up owned by the main frame,
// centred over it, painted from its bitmap, and it destroys itself (and
// deletes itself) when its timer fires.
//
// The splash window; `batch_solve.h`: the batch solve of open problems (stops at the first failed
// save) with the check list of `ui/check_list_box.h`.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/gdi_objects.h"
#include "platform/win/surface.h"
#include "platform/win/wnd.h"

inline constexpr unsigned kIdbSplash = 102;
inline constexpr std::uintptr_t kSplashTimerId = 1;
inline constexpr UINT kSplashShowMs = 4000;

// A packed bitmap decoded for the splash.
struct SplashBitmap {
    CSurface pixels;
    // The colour table of a depth up to 8 (its used entries), else empty.
    std::vector<COLORREF> palette;
    int bitsPerPixel = 0;
};

// Decodes a packed bitmap (see the header comment); false with `error`
// (may be null) when it is refused.
bool DecodeSplashBitmap(const std::uint8_t* data, std::size_t size, SplashBitmap* out,
                        std::string* error = nullptr);

// Where bitmap resources come from: the bytes of a resource id, empty when
// there is none. By default the program's own splash picture for 102 and
// nothing for any other id; tests install their own. Answers the previous
// source.
using BitmapResourceSource = std::function<std::vector<std::uint8_t>(unsigned id)>;
BitmapResourceSource SetBitmapResourceSource(BitmapResourceSource source);
std::vector<std::uint8_t> FindBitmapResource(unsigned id);

// The program's splash picture as a packed 8-bit bitmap.
std::vector<std::uint8_t> BuiltInSplashBitmap();

class CSplashWnd : public CWnd {
  public:
    // The program-wide switch (off until start-up sets it from the command
    // line's show-splash flag).
    static void EnableSplashScreen(bool enable);
    static bool IsSplashScreenEnabled();
    // Shows the splash over `parent` unless the switch is off or a splash is
    // up already; the splash paints before the call returns. Nothing (and
    // no message) when its bitmap is missing or refused.
    static void ShowSplashScreen(CWnd* parent);
    // The splash that is up, or null.
    static CSplashWnd* GetSplash();

    // The bitmap and palette the window shows.
    const CBitmap& GetBitmap() const { return m_bitmap; }
    const std::vector<COLORREF>& GetPalette() const { return m_palette; }

  protected:
    int OnCreate(void* createStruct) override;
    void OnPaint() override;
    void OnTimer(std::uintptr_t id) override;
    void PostNcDestroy() override;

  private:
    CSplashWnd() = default;
    ~CSplashWnd() override;
    bool Create(CWnd* parent);

    CBitmap m_bitmap;
    std::vector<COLORREF> m_palette;
};
