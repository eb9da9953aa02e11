#pragma once
// The picture of a drawing or plot view on its way to the clipboard, a drag
// or a file.
//
// CViewDataSourceImpl renders a CExportableView into an enhanced metafile
// (clipboard format 14), a metafile picture (3) or a device-independent
// bitmap (8), when a consumer first asks for the format (delayed
// rendering): the view draws itself (OnDraw) into the picture's context
// between BeginMetafileExport / BeginBitmapExport and EndExport. Metafiles
// have a frame of 152.4 mm x 228.6 mm; bitmaps the view's client size or
// the size an automation client set. For other programs the picture also
// goes as PNG and SVG (ClipboardFormatPng, ClipboardFormatSvg): the view
// recorded as for a metafile, framed by the bitmap's size, then replayed
// into a bitmap of that size (PNG) or written as SVG. Rendering fails (no
// data) when the view's window is gone by then.
//
// CViewDataSource is the data source a copy or drag hands over: it holds
// the rendering part, which outlives it while the clipboard keeps its
// providers.
//
// Sizes and paths from automation clients are checked: a picture side is
// capped at kMaxPictureSide pixels and a picture at kMaxPicturePixels in
// all (automation refuses larger sizes before they get here; a picture of
// the client size is scaled down to fit), so that drawing one takes
// bounded memory and time; a file path longer than kMaxExportPath
// characters is refused with an error, never cut to another name.

#include <memory>
#include <string>

#include "platform/win/clipboard.h"
#include "ui/canvas.h"

class CExportableView;

class CViewDataSourceImpl : public std::enable_shared_from_this<CViewDataSourceImpl> {
  public:
    // HIMETRIC size of metafile pictures.
    static constexpr int kMetafileWidthHimetric = 15240;
    static constexpr int kMetafileHeightHimetric = 22860;
    // The largest side of a bitmap an automation client may ask for.
    static constexpr int kMaxPictureSide = 8192;
    // The most pixels of one such bitmap: a 4K screen's worth (32 MB at 32
    // bits a pixel), which a view draws in a few seconds.
    static constexpr long long kMaxPicturePixels = 8LL << 20;
    // Whether a client may ask for a bitmap of `width` x `height` (0 for
    // either: the client size).
    static bool PictureSizeAllowed(long long width, long long height) {
        return width >= 0 && height >= 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
               width * height <= kMaxPicturePixels;
    }
    // `size` with each side capped and, when it holds more pixels than
    // allowed, scaled down (keeping its proportions) to fit.
    static CSize FitPictureSize(CSize size);
    // The longest file path a client may name (the platform's path limit
    // less the terminating zero).
    static constexpr std::size_t kMaxExportPath = 259;

    explicit CViewDataSourceImpl(CExportableView* view);
    virtual ~CViewDataSourceImpl() = default;

    // The block of a clipboard format (14, 3, 8, PNG or SVG); nothing for
    // another format, a destroyed view or a picture that cannot be made.
    virtual std::optional<ClipboardBytes> RenderFormat(UINT format);
    // Offers 14, 3, 8, PNG and SVG for delayed rendering, in that order.
    virtual void OfferFormats(COleDataSource& source);
    // Offers the one format `cf` (14, 3, 8, PNG or SVG); nothing for
    // another.
    virtual void OfferDragFormats(COleDataSource& source, UINT cf);
    // Asks for a file and a picture kind and writes the picture (bitmaps
    // at twice the client size). False when cancelled or not written.
    virtual bool SaveToFile();
    // Width and height when height >= 0 (each side capped, negative taken
    // as 0 = the client size); depth when 4, 8, 16, 24 or 32, then at
    // least 16.
    virtual void SetOptions(int width, int height, int depth);

    // Writes the picture of `kind` (picture_export.h codes) to `path`
    // without a dialog: metafiles in their frame, bitmaps at `size` (the
    // client size doubled when empty). False, with `error` saying why, for
    // a path too long or empty, an unknown kind, a destroyed view, or a
    // writer failure.
    bool SaveToPath(const std::string& path, int kind, CSize size = CSize(),
                    std::string* error = nullptr);

    // Draw into the prepared canvas.
    void DrawToMetafile(CDC* dc);
    void DrawToBitmap();
    // The view drawn as for a metafile of `size` logical units (one a
    // pixel of a 96 dpi screen) into `dc`, which draws in print mode.
    void DrawPicture(CDC* dc, CSize size);
    // The view recorded as a picture of `size` pixels: its frame is that
    // size at 96 dpi and its clip box (0, 0) - size. Nothing for a
    // destroyed view or an empty size.
    std::optional<CMetaFile> RecordPicture(CSize size);
    // The size of the bitmap and PNG pictures: the size an automation
    // client set, else the client size.
    CSize BitmapSize() const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Depth() const { return m_depth; }
    bool ViewAlive() const;
    // The metafile frame in logical units of a screen context.
    static CSize MetafileSize();

  private:
    bool Draw(int kind, CSize size, int depth);

    HWND m_hWnd = nullptr;
    CExportableView* m_pView;
    CCanvas m_canvas;
    int m_width = 0;
    int m_height = 0;
    int m_depth = 24;
};

class CViewDataSource : public COleDataSource {
  public:
    explicit CViewDataSource(CExportableView* view);

    void OfferFormats() { m_impl->OfferFormats(*this); }
    void OfferDragFormats(UINT cf) { m_impl->OfferDragFormats(*this, cf); }
    bool SaveToFile() { return m_impl->SaveToFile(); }
    void SetOptions(int width, int height, int depth) { m_impl->SetOptions(width, height, depth); }
    CViewDataSourceImpl& Impl() { return *m_impl; }

  private:
    std::shared_ptr<CViewDataSourceImpl> m_impl;
};
