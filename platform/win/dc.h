#pragma once
// CDC: the device context the program draws through, as the drawing code of
// the views was written against it. A context draws on a surface (a
// window's backing store, a memory bitmap, a printer page) or on nothing
// (a context that only records, or measures).
//
// Coordinates. Drawing calls take logical coordinates; the mapping mode
// turns them into device pixels (LPtoDP):
//     device = (logical - window origin) * viewport extent / window extent
//              + viewport origin
// rounded to the nearest pixel. MM_TEXT is 1:1 with y down; the metric and
// English modes have y up; MM_ANISOTROPIC takes the extents as given (a
// negative extent flips the axis), MM_ISOTROPIC shrinks the viewport extent
// so both axes have the same scale. Regions and clip regions are in device
// pixels; IntersectClipRect and ExcludeClipRect take logical rectangles.
//
// Pixels. Shapes are not antialiased. A line leaves out its last pixel, so
// joined lines draw every pixel once; rectangles, ellipses and fills leave
// out their right and bottom device edges. Raster operations (SetROP2)
// apply to pens and brush fills of shapes: each pixel of one call combines
// once with what is there, so a shape drawn twice in R2_XORPEN or
// R2_NOTXORPEN leaves the pixels exactly as they were. Text and FillRect
// ignore SetROP2; BitBlt, StretchBlt and PatBlt take their own ternary
// raster operation.
//
// Screens of a device-pixel ratio. A context's device pixels are its
// surface's logical pixels (CSurface): mapping, clipping, regions, text
// metrics, GetPixel and blits keep that meaning whatever the surface's
// ratio. On a surface of ratio r the calls draw at its own resolution: a
// one-pixel pen is r device pixels wide and slanted lines step through
// device pixels, curves, fills and text use the finer pixels, patterns and
// single pixels cover their logical pixel's block, and a block blitted from
// a surface of the same ratio keeps every device pixel. Raster operations
// still combine each device pixel once per call.
//
// Text. Strings are UTF-8. Fonts are chosen by face: "MS Sans Serif",
// "Microsoft Sans Serif", "Arial", "Tahoma" and "System" are a sans-serif
// face, "Small Fonts" a narrow sans-serif face, "Times New Roman" a serif
// face, "Courier New" and "Courier" a monospaced one; "Symbol" draws the
// letters a-z and A-Z as the Greek letters that font places there (a alpha,
// r rho, j phi, q theta, ...). Text is drawn upright whatever the mapping
// (a font's escapement turns it). Text metrics and extents are in logical
// units.
//
// Recording. Every call that changes what the context draws or how is
// handed to OnRecord (with the state as it was before the call) when
// recording is on; a recording context (CMetaFileDC) derives from CDC and
// keeps them for replay and export.
//
// A context is used on one thread at a time. Text needs the toolkit: the
// first text call starts it when it does not run (WinApp::EnsureStarted).
// Calls that take a rectangle take it by pointer or by reference.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/gdi_defs.h"
#include "platform/win/gdi_objects.h"

class CSurface;
class CWnd;
struct GdiRecord;

class CDC {
  public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // ---- The surface ----

    // Makes this a memory context: it draws on the bitmap selected into it
    // (a 1 x 1 monochrome bitmap until then). Resolution and printing flag
    // come from `dc` (a 96 dpi screen when null).
    bool CreateCompatibleDC(CDC* dc);
    // Makes the context draw on `surface` (not owned; it must outlive the
    // context's use of it) at the resolution given. The state is reset.
    void AttachSurface(CSurface* surface, int dpiX = kScreenDpi, int dpiY = kScreenDpi);
    // The surface drawn on, or null.
    CSurface* GetSurface() const;
    // Whether the context draws on anything.
    bool HasSurface() const;
    // Marks the context as printing (views draw in their print mode).
    void SetPrinting(bool printing);
    virtual bool IsPrinting() const;
    int GetDeviceCaps(int index) const;

    // ---- Objects ----

    // Each answers the object selected before (a stock object when the
    // context was fresh), or null when `object` was not created.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    // Memory contexts only: draws on the bitmap from now on.
    CBitmap* SelectObject(CBitmap* bitmap);
    // Selects a copy of the region as the clip region; answers its kind.
    int SelectObject(CRgn* region) { return SelectClipRgn(region); }
    CGdiObject* SelectObject(CGdiObject* object);
    CGdiObject* SelectStockObject(int id);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;
    GdiPenValue GetCurrentPenValue() const;
    GdiBrushValue GetCurrentBrushValue() const;
    LOGFONT GetCurrentFontValue() const;
    // The brush of 50% grey dots (alternate pixels), for trackers drawn
    // with PATINVERT.
    static CBrush* GetHalftoneBrush();

    // ---- State ----

    // Saves the whole state (mapping, objects, colours, modes, clip, current
    // position); answers the level (1 for the first save), 0 on failure.
    virtual int SaveDC();
    // Restores level `saved` (a negative number counts back from the last
    // save); later saves are dropped. False when there is no such level.
    virtual bool RestoreDC(int saved);

    int SetMapMode(int mode);
    int GetMapMode() const;
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint GetWindowOrg() const;
    CSize SetWindowExt(int cx, int cy);
    CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
    CSize GetWindowExt() const;
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint GetViewportOrg() const;
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint OffsetWindowOrg(int dx, int dy);
    CSize SetViewportExt(int cx, int cy);
    CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
    CSize GetViewportExt() const;

    void LPtoDP(POINT* points, int count = 1) const;
    void LPtoDP(RECT* rect) const;
    void LPtoDP(SIZE* size) const;
    void DPtoLP(POINT* points, int count = 1) const;
    void DPtoLP(RECT* rect) const;
    void DPtoLP(SIZE* size) const;

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    int SetROP2(int rop);
    int GetROP2() const;
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const;
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const;
    UINT SetTextAlign(UINT flags);
    UINT GetTextAlign() const;
    int SetArcDirection(int direction);
    int GetArcDirection() const;
    CPoint SetBrushOrg(int x, int y);
    CPoint GetBrushOrg() const;

    // ---- Clipping (answers are region kinds: NULLREGION, SIMPLEREGION,
    // COMPLEXREGION, or RGN_ERROR) ----

    // Null removes the clip region.
    virtual int SelectClipRgn(CRgn* region);
    virtual int SelectClipRgn(CRgn* region, int mode);
    virtual int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(const RECT* r) {
        return IntersectClipRect(r->left, r->top, r->right, r->bottom);
    }
    virtual int ExcludeClipRect(int left, int top, int right, int bottom);
    int ExcludeClipRect(const RECT* r) {
        return ExcludeClipRect(r->left, r->top, r->right, r->bottom);
    }
    // The bounding box of the visible part (the clip region within the
    // surface) in logical units, each corner converted on its own (so with
    // y up, top is above bottom and the rectangle is not ordered).
    virtual int GetClipBox(RECT* rect) const;
    // Copies the clip region (device pixels) into `region`; 0 when there is
    // none, 1 when copied.
    int GetClipRgn(CRgn* region) const;
    virtual bool PtVisible(int x, int y) const;
    virtual bool RectVisible(const RECT* rect) const;

    // ---- Lines and shapes (logical coordinates) ----

    virtual CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    CPoint GetCurrentPosition() const;
    virtual bool LineTo(int x, int y);
    bool LineTo(POINT p) { return LineTo(p.x, p.y); }
    virtual bool Polyline(const POINT* points, int count);
    virtual bool PolylineTo(const POINT* points, int count);
    virtual bool Polygon(const POINT* points, int count);
    virtual bool PolyPolygon(const POINT* points, const int* counts, int polygons);
    virtual bool Rectangle(int left, int top, int right, int bottom);
    bool Rectangle(const RECT* r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    bool Rectangle(const RECT& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
    virtual bool RoundRect(int left, int top, int right, int bottom, int width, int height);
    virtual bool Ellipse(int left, int top, int right, int bottom);
    bool Ellipse(const RECT* r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    bool Ellipse(const RECT& r) { return Ellipse(r.left, r.top, r.right, r.bottom); }
    // Arcs of the ellipse in the box, from the ray through the start point
    // to the ray through the end point, counter-clockwise on the screen
    // (the arc direction); equal rays draw the whole ellipse.
    virtual bool Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                     int yEnd);
    virtual bool ArcTo(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                       int yEnd);
    virtual bool Pie(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                     int yEnd);
    virtual bool Chord(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                       int yEnd);
    virtual COLORREF SetPixel(int x, int y, COLORREF colour);
    bool SetPixelV(int x, int y, COLORREF colour) { return SetPixel(x, y, colour) != CLR_INVALID; }
    COLORREF GetPixel(int x, int y) const;

    // ---- Fills and frames ----

    // Fills with the brush (right and bottom edges left out), ignoring the
    // raster operation.
    virtual void FillRect(const RECT* rect, CBrush* brush);
    void FillRect(const RECT& rect, CBrush* brush) { FillRect(&rect, brush); }
    // Fills with a colour; the background colour becomes that colour.
    void FillSolidRect(const RECT* rect, COLORREF colour);
    void FillSolidRect(const RECT& rect, COLORREF colour) { FillSolidRect(&rect, colour); }
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    // A one-pixel frame of the brush just inside the rectangle.
    virtual void FrameRect(const RECT* rect, CBrush* brush);
    void FrameRect(const RECT& rect, CBrush* brush) { FrameRect(&rect, brush); }
    void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(const RECT& rect, COLORREF topLeft, COLORREF bottomRight) {
        Draw3dRect(&rect, topLeft, bottomRight);
    }
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    // Inverts the pixels (a second call restores them).
    virtual void InvertRect(const RECT* rect);
    void InvertRect(const RECT& rect) { InvertRect(&rect); }
    // The dotted focus frame, drawn by inverting alternate pixels: a second
    // call removes it.
    virtual void DrawFocusRect(const RECT* rect);
    void DrawFocusRect(const RECT& rect) { DrawFocusRect(&rect); }
    // The drag frame of a tracker: `size` pixels thick, drawn with the
    // halftone brush (or `brush`) in PATINVERT; `last` is erased first with
    // `lastSize` (its own brush `lastBrush`) when given.
    void DrawDragRect(const RECT* rect, SIZE size, const RECT* last, SIZE lastSize,
                      CBrush* brush = nullptr, CBrush* lastBrush = nullptr);
    virtual bool FillRgn(CRgn* region, CBrush* brush);
    virtual bool FrameRgn(CRgn* region, CBrush* brush, int width, int height);
    virtual bool InvertRgn(CRgn* region);
    // Fills with the current brush in the raster operation.
    virtual bool PaintRgn(CRgn* region);

    // ---- Paths (recorded in device pixels between BeginPath and EndPath;
    // the drawing calls of the bracket add to the path instead of drawing) ----

    virtual bool BeginPath();
    virtual bool EndPath();
    virtual bool AbortPath();
    virtual bool CloseFigure();
    virtual bool FillPath();
    virtual bool StrokePath();
    virtual bool StrokeAndFillPath();
    virtual bool SelectClipPath(int mode);
    // The path as a region (the path is used up); false without a path.
    bool PathToRegion(CRgn* region);

    // ---- Bit blocks (logical coordinates in both contexts) ----

    // `rop` is a ternary raster operation over the pattern (the selected
    // brush), the source and the destination. A monochrome source drawn on a
    // colour surface takes this context's text colour for black and
    // background colour for white; a colour source drawn on a monochrome
    // surface gives white where it has the source context's background
    // colour and black elsewhere.
    virtual bool BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
                        DWORD rop);
    virtual bool StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
                            int srcWidth, int srcHeight, DWORD rop);
    virtual bool PatBlt(int x, int y, int width, int height, DWORD rop);
    // Draws `pixels` upright (top row at the top of the device rectangle)
    // into the device rectangle of the logical one, stretched to fit, in the
    // raster operation; a monochrome block converts as for BitBlt, colour to
    // monochrome by `sourceBkColour`. Recordings replay blits through it.
    virtual bool StretchDIBits(int x, int y, int width, int height, const CSurface& pixels,
                               DWORD rop, COLORREF sourceBkColour = RGB(255, 255, 255));

    // ---- Text ----

    virtual bool TextOut(int x, int y, std::string_view text);
    // `rect` (may be null) is opaqued with the background colour
    // (ETO_OPAQUE) and clips the text (ETO_CLIPPED). `dx` (may be null)
    // gives the advance of each character in logical units.
    virtual bool ExtTextOut(int x, int y, UINT options, const RECT* rect, std::string_view text,
                            const int* dx = nullptr);
    // Tabs move to the next of the stops (logical units from `origin`; a
    // single stop repeats; none means every 8 average character widths).
    // Answers the extent drawn.
    virtual CSize TabbedTextOut(int x, int y, std::string_view text, int tabCount,
                                const int* tabStops, int origin);
    // Lays the text out in the rectangle (DT_ flags: left, center or right;
    // top, vcenter or bottom for a single line; singleline; wordbreak;
    // expandtabs; noprefix ("&" underlines the next character otherwise,
    // "&&" is an ampersand); end ellipsis; noclip; calcrect). Answers the
    // height of the text; with DT_CALCRECT nothing is drawn and the
    // rectangle's right and bottom become those of the text.
    virtual int DrawText(std::string_view text, RECT* rect, UINT format);
    int DrawText(std::string_view text, RECT& rect, UINT format) {
        return DrawText(text, &rect, format);
    }
    CSize GetTextExtent(std::string_view text) const;
    CSize GetOutputTextExtent(std::string_view text) const { return GetTextExtent(text); }
    CSize GetTabbedTextExtent(std::string_view text, int tabCount, const int* tabStops) const;
    bool GetTextMetrics(TEXTMETRIC* metrics) const;
    bool GetOutputTextMetrics(TEXTMETRIC* metrics) const { return GetTextMetrics(metrics); }
    // The face name as the program asked for it.
    std::string GetTextFace() const;

    // ---- Layer-internal ----

    struct Impl;
    Impl& GetImpl() const { return *m_impl; }

  protected:
    // Recording: when on, every drawing and state call is handed to
    // OnRecord before it takes effect (see the header comment).
    void SetRecording(bool on) { m_recording = on; }
    bool IsRecording() const { return m_recording; }
    virtual void OnRecord(const GdiRecord& record);
    // Called after pixels of the surface changed, with their device bounds
    // (window contexts show them).
    virtual void OnSurfaceChanged(const RECT& deviceBounds);
    // Makes the context draw on nothing but measure as a device of the
    // given size and resolution would (recording contexts).
    void SetReferenceDevice(int widthPixels, int heightPixels, int dpiX, int dpiY, int technology);

  private:
    friend struct DcAccess;
    std::unique_ptr<Impl> m_impl;
    bool m_recording = false;
};

// A context on a window's client area for drawing outside WM_PAINT (rubber
// bands, markers): it draws on the window's backing store and shows every
// change. A window without a backing store (a control) gives a context that
// draws nothing.
class CClientDC : public CDC {
  public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

  protected:
    void OnSurfaceChanged(const RECT& deviceBounds) override;
    CWnd* m_pWnd = nullptr;
};

// The whole window; the layer's windows draw their frames themselves, so
// this is the client area.
class CWindowDC : public CClientDC {
  public:
    explicit CWindowDC(CWnd* wnd) : CClientDC(wnd) {}
};

// The context of a WM_PAINT handler: BeginPaint on construction, EndPaint on
// destruction; it draws on the paint surface and is clipped to the part to
// paint (m_ps.rcPaint), also after SelectClipRgn(nullptr).
class CPaintDC : public CDC {
  public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps;

  protected:
    CWnd* m_pWnd = nullptr;
};
