#pragma once
// The drawing objects a device context selects: pens, brushes, fonts,
// bitmaps and regions.
//
// An object's value is fixed when it is created (Create...) and shared with
// every context that selects it: a context keeps drawing with the value it
// selected even when the object is deleted or destroyed while selected, so
// a drawing never reads a dead object. Deleting and creating again gives the
// object a new value; contexts that still hold the old one keep it until
// they select something else.
//
// A bitmap is the exception: its value is a surface, and a memory context
// that selects it draws on that very surface.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/gdi_defs.h"

class CDC;
class CSurface;

// The value of a pen: PS_ style bits, width (device pixels for a cosmetic
// pen, logical units for a geometric one) and colour.
struct GdiPenValue {
    UINT style = PS_SOLID;
    LONG width = 0;
    COLORREF colour = 0;

    UINT LineStyle() const { return style & PS_STYLE_MASK; }
    bool IsGeometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC; }
    bool IsNull() const { return LineStyle() == PS_NULL; }
    bool operator==(const GdiPenValue&) const = default;
};

// The value of a brush. A pattern brush (BS_PATTERN) is an 8 x 8
// two-colour pattern, one byte per row, most significant bit leftmost: a
// 0 bit draws in the context's text colour, a 1 bit in its background
// colour (the halftone brush is such a pattern).
struct GdiBrushValue {
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    int hatch = 0;
    std::array<BYTE, 8> pattern{};

    bool IsNull() const { return style == BS_NULL; }
    bool operator==(const GdiBrushValue&) const = default;
};

// The shared value behind an object (see the header comment).
struct GdiObjectData;

class CGdiObject {
  public:
    enum class Kind { None, Pen, Brush, Font, Bitmap, Region };

    CGdiObject();
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    Kind GetKind() const;
    // Whether the object has a value (was created and not deleted).
    bool IsCreated() const { return m_data != nullptr; }
    // An identity of the current value (null when none): two objects with
    // the same handle draw the same.
    const void* GetSafeHandle() const { return m_data.get(); }
    // Drops the value; false when there was none.
    bool DeleteObject();
    // The stock object id when the object is a stock object, else -1.
    int GetStockId() const;

    // Layer-internal: the shared value, and making an object over one.
    const std::shared_ptr<const GdiObjectData>& Data() const { return m_data; }
    void SetData(std::shared_ptr<const GdiObjectData> data) { m_data = std::move(data); }
    // Whether `object` is a live object that still holds `data` (contexts
    // use it to hand back an object they selected before).
    static bool HoldsData(const CGdiObject* object, const GdiObjectData* data);

  protected:
    std::shared_ptr<const GdiObjectData> m_data;
};

class CPen : public CGdiObject {
  public:
    CPen() = default;
    CPen(UINT style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    CPen(UINT style, int width, const LOGBRUSH* brush) { CreatePen(style, width, brush); }
    // Creates a pen. With PS_GEOMETRIC in `style` the width is in logical
    // units (round caps and joins unless the style says otherwise);
    // otherwise the pen is cosmetic and its width is in device pixels.
    bool CreatePen(UINT style, int width, COLORREF colour);
    // The extended form: a geometric or cosmetic pen of a solid brush's
    // colour (a null brush makes a null pen).
    bool CreatePen(UINT style, int width, const LOGBRUSH* brush);
    bool CreatePenIndirect(const LOGPEN* pen);
    bool GetLogPen(LOGPEN* pen) const;
    GdiPenValue Value() const;
};

class CBrush : public CGdiObject {
  public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    CBrush(int hatch, COLORREF colour) { CreateHatchBrush(hatch, colour); }
    bool CreateSolidBrush(COLORREF colour);
    bool CreateHatchBrush(int hatch, COLORREF colour);
    bool CreateBrushIndirect(const LOGBRUSH* brush);
    // An 8 x 8 pattern from the top-left corner of the bitmap: light pixels
    // become 1 bits (background colour), dark ones 0 bits (text colour).
    bool CreatePatternBrush(const class CBitmap* bitmap);
    // A pattern brush from 8 rows of bits.
    bool CreatePatternBrush(const std::array<BYTE, 8>& rows);
    bool CreateSysColorBrush(int index);
    bool GetLogBrush(LOGBRUSH* brush) const;
    GdiBrushValue Value() const;
};

class CFont : public CGdiObject {
  public:
    bool CreateFontIndirect(const LOGFONT* font);
    bool CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                    BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const char* faceName);
    // A font of `pointSize` tenths of a point: its height is converted to
    // logical units of `dc` (a screen of 96 pixels per inch when null).
    bool CreatePointFont(int pointSize, const char* faceName, CDC* dc = nullptr);
    // The same with the height of `font` in tenths of a point.
    bool CreatePointFontIndirect(const LOGFONT* font, CDC* dc = nullptr);
    bool GetLogFont(LOGFONT* font) const;
    LOGFONT Value() const;
};

class CBitmap : public CGdiObject {
  public:
    // A white bitmap of the size. `bitsPerPixel` is kept for the picture
    // writers; 1 makes a monochrome bitmap (see CDC::BitBlt). With `bits`,
    // the rows (top row first, each padded to 16 bits as device-dependent
    // bitmaps are) are copied in: 1 bit per pixel (1 = white) or 32
    // (0x00rrggbb); other depths are refused when bits are given.
    bool CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                      const void* bits = nullptr);
    // A bitmap of the depth and device-pixel ratio of the surface `dc`
    // draws on (monochrome for a memory context that still has its initial
    // bitmap), so that a block copied from a window and back keeps every
    // device pixel. Its size is logical, as the window's is.
    bool CreateCompatibleBitmap(CDC* dc, int width, int height);
    // A bitmap holding a copy of the surface.
    bool CreateFromSurface(const CSurface& surface);
    bool GetBitmap(BITMAP* bitmap) const;
    CSize GetSize() const;
    // The pixels; null before creation.
    CSurface* GetSurface() const;
};

class CRgn : public CGdiObject {
  public:
    CRgn();
    ~CRgn() override;

    bool CreateRectRgn(int left, int top, int right, int bottom);
    bool CreateRectRgnIndirect(const RECT* rect) {
        return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
    }
    bool CreateEllipticRgn(int left, int top, int right, int bottom);
    bool CreateEllipticRgnIndirect(const RECT* rect) {
        return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
    }
    // `mode` ALTERNATE or WINDING.
    bool CreatePolygonRgn(const POINT* points, int count, int mode);
    bool CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int mode);
    // Sets the region to the combination of two regions (RGN_AND, RGN_OR,
    // RGN_XOR, RGN_DIFF; RGN_COPY copies `a`); answers the region kind
    // (NULLREGION, SIMPLEREGION, COMPLEXREGION) or RGN_ERROR. The region
    // must have been created before (as GDI requires).
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    int CopyRgn(const CRgn* source) { return CombineRgn(source, nullptr, RGN_COPY); }
    void SetRectRgn(int left, int top, int right, int bottom);
    int OffsetRgn(int dx, int dy);
    bool PtInRegion(int x, int y) const;
    bool RectInRegion(const RECT* rect) const;
    bool EqualRgn(const CRgn* other) const;
    // The bounding box; answers the region kind.
    int GetRgnBox(RECT* rect) const;
    // The rectangles the region is made of (top to bottom, left to right).
    std::vector<RECT> GetRects() const;

    struct Impl;
    Impl& GetImpl() const { return *m_impl; }

  private:
    std::unique_ptr<Impl> m_impl;
};

// A stock object (WHITE_BRUSH ... DEFAULT_GUI_FONT); null for an unknown id.
// Stock objects live for the whole run.
CGdiObject* GetStockObject(int id);
