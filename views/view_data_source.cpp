/*
 * Draws a live view into a picture for the clipboard, a drag or a file. Offering a format only
 * registers a callback; RenderFormat does the drawing when the data is asked for. Metafile and DIB
 * requests, like both save methods, go through the shared m_canvas in the order Draw, read or
 * write, End, while PNG and SVG are replayed from a separate recording. The view may be destroyed
 * between offer and request, so ViewAlive is checked before the view is used.
 */
#include "views/view_data_source.h"

#include <algorithm>
#include <cmath>

#include "platform/document.h"
#include "platform/win/dc.h"
#include "ui/view_palette.h"
#include "views/float_view.h"

namespace {

bool IsPictureTypeForOthers(UINT cf) {
    return cf == ClipboardFormatPng() || cf == ClipboardFormatSvg();
}

// Keep this list in step with the branches of RenderFormat: a format offered here but not handled
// there would deliver an empty block.
bool IsOfferedFormat(UINT cf) {
    return cf == CF_ENHMETAFILE || cf == CF_METAFILEPICT || cf == CF_DIB ||
           IsPictureTypeForOthers(cf);
}

}  // namespace

// The window handle is copied once, so a view that has no window yet at this point never counts as
// alive later.
CViewDataSourceImpl::CViewDataSourceImpl(CExportableView* view)
    : m_hWnd(view != nullptr ? view->m_hWnd : nullptr), m_pView(view) {}

// m_pView may dangle, so it is only compared here, never dereferenced. IsWindow alone isn't
// enough, because Windows can reuse a handle for another window; the handle must still map to this
// very view.
bool CViewDataSourceImpl::ViewAlive() const {
    return m_pView != nullptr && m_hWnd != nullptr && CWnd::IsWindow(m_hWnd) &&
           CWnd::FromHandlePermanent(m_hWnd) == m_pView;
}

// 15240 * 96 / 2540 = 576 and 22860 * 96 / 2540 = 864, both without remainder.
CSize CViewDataSourceImpl::MetafileSize() {
    // HIMETRIC to the logical units of a screen context (96 per inch).
    return CSize(kMetafileWidthHimetric * kScreenDpi / 2540,
                 kMetafileHeightHimetric * kScreenDpi / 2540);
}

// Capping the sides comes first and can change the proportions: 16384 x 100 becomes 8192 x 100.
// Only the scaling below keeps them.
CSize CViewDataSourceImpl::FitPictureSize(CSize size) {
    long long cx = std::clamp<long long>(size.cx, 0, kMaxPictureSide);
    long long cy = std::clamp<long long>(size.cy, 0, kMaxPictureSide);
    if (cx * cy > kMaxPicturePixels) {
        // The square root spreads the reduction over both sides, and rounding down keeps the
        // product within the limit: 8192 x 8192 becomes 2896 x 2896.
        const double scale =
            std::sqrt(static_cast<double>(kMaxPicturePixels) / static_cast<double>(cx * cy));
        cx = std::max<long long>(1, static_cast<long long>(std::floor(cx * scale)));
        cy = std::max<long long>(1, static_cast<long long>(std::floor(cy * scale)));
    }
    return CSize(static_cast<LONG>(cx), static_cast<LONG>(cy));
}

// A negative height leaves the stored size alone, so the depth can be set by itself. If either
// side is stored as 0, BitmapSize falls back to the client size.
void CViewDataSourceImpl::SetOptions(int width, int height, int depth) {
    if (height >= 0) {
        const CSize fitted = FitPictureSize(CSize(std::max(width, 0), height));
        m_width = fitted.cx;
        m_height = fitted.cy;
    }
    // Depths 4 and 8 are accepted but stored as 16; a value outside the list keeps the old depth.
    if (depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32) {
        m_depth = std::max(depth, 16);
    }
}

void CViewDataSourceImpl::DrawToMetafile(CDC* dc) { DrawPicture(dc, MetafileSize()); }

void CViewDataSourceImpl::DrawPicture(CDC* dc, CSize size) {
    if (dc == nullptr || !ViewAlive()) return;
    m_pView->BeginMetafileExport(dc, size.cx, size.cy);
    CViewPalette palette(m_pView->IsMonochrome(), 2 * dc->GetDeviceCaps(LOGPIXELSX));
    // The palette is a local object, so the global pointer must be put back before this method
    // returns, or it would point at a dead object.
    CViewPalette* previous = g_pCurrentPalette;
    g_pCurrentPalette = &palette;
    m_pView->OnDraw(dc);
    g_pCurrentPalette = previous;
    m_pView->EndExport(dc);
}

void CViewDataSourceImpl::DrawToBitmap() {
    if (!ViewAlive()) return;
    CDC* dc = m_canvas.GetDC();
    if (dc == nullptr) return;
    // The canvas's bitmap starts white.
    const CCVImage& image = m_canvas.GetImage();
    // The saved state brackets both the removed clip region and whatever the view changes while
    // drawing; it has to be restored before the context is released.
    dc->SaveDC();
    dc->SelectClipRgn(nullptr);
    // The extent comes from the canvas's own image, so the view is fitted to the bitmap that
    // really exists.
    m_pView->BeginBitmapExport(dc, image.GetWidth(), image.GetHeight());
    m_pView->OnDraw(dc);
    m_pView->EndExport(dc);
    dc->RestoreDC(-1);
    m_canvas.ReleaseDC();
}

// The answer tells only whether the canvas could be prepared, so callers check ViewAlive
// beforehand. They call End after a failure as well as after a success.
bool CViewDataSourceImpl::Draw(int kind, CSize size, int depth) {
    if (!m_canvas.Begin(size, depth, kind)) return false;
    if (IsMetafilePicture(kind)) {
        DrawToMetafile(m_canvas.MetafileDC());
    } else {
        DrawToBitmap();
    }
    return true;
}

CSize CViewDataSourceImpl::BitmapSize() const {
    if (m_width > 0 && m_height > 0) return CSize(m_width, m_height);
    return ViewAlive() ? FitPictureSize(m_pView->GetClientSize()) : CSize();
}

std::optional<CMetaFile> CViewDataSourceImpl::RecordPicture(CSize size) {
    if (!ViewAlive() || size.cx <= 0 || size.cy <= 0) return std::nullopt;
    CEnhDC dc;
    // The frame is in hundredths of a millimetre: 800 pixels give 800 * 2540 / 96 = 21166.67,
    // rounded to 21167.
    const RECT frame{0, 0, static_cast<LONG>(std::lround(size.cx * 2540.0 / kScreenDpi)),
                     static_cast<LONG>(std::lround(size.cy * 2540.0 / kScreenDpi))};
    if (!dc.CreateEnhanced(nullptr, &frame, nullptr)) return std::nullopt;
    dc.SetClip(CRect(0, 0, size.cx, size.cy));
    DrawPicture(&dc, size);
    return dc.CloseEnhanced();
}

std::optional<ClipboardBytes> CViewDataSourceImpl::RenderFormat(UINT format) {
    // PNG and SVG leave m_canvas untouched and return before the canvas steps below.
    if (IsPictureTypeForOthers(format)) {
        const CSize size = BitmapSize();
        std::optional<CMetaFile> picture = RecordPicture(size);
        if (!picture) return std::nullopt;
        if (format == ClipboardFormatPng()) {
            ClipboardBytes png = picture->ToPng(size);
            if (png.empty()) return std::nullopt;
            return png;
        }
        const std::string svg = picture->ToSvg();
        return ClipboardBytes(svg.begin(), svg.end());
    }
    int kind = kPictureScreen;
    CSize size;
    int depth = 24;
    if (format == CF_METAFILEPICT || format == CF_ENHMETAFILE) {
        kind = format == CF_METAFILEPICT ? kPictureWmf : kPictureEmf;
        size = MetafileSize();
    } else if (format == CF_DIB) {
        kind = kPictureBmp;
        size = BitmapSize();
        if (m_depth > 0) depth = m_depth;
    } else {
        return std::nullopt;
    }
    if (!ViewAlive()) return std::nullopt;
    if (!Draw(kind, size, depth)) {
        m_canvas.End();
        return std::nullopt;
    }
    // The block is taken before End closes the picture.
    std::optional<ClipboardBytes> data = m_canvas.GetClipboardData();
    m_canvas.End();
    return data;
}

void CViewDataSourceImpl::OfferFormats(COleDataSource& source) {
    OfferDragFormats(source, CF_ENHMETAFILE);
    OfferDragFormats(source, CF_METAFILEPICT);
    OfferDragFormats(source, CF_DIB);
    OfferDragFormats(source, ClipboardFormatPng());
    OfferDragFormats(source, ClipboardFormatSvg());
}

void CViewDataSourceImpl::OfferDragFormats(COleDataSource& source, UINT cf) {
    if (!IsOfferedFormat(cf)) return;
    // The callback owns a share of this object, which keeps the renderer alive after the data
    // source is gone. shared_from_this needs an object already held by a shared_ptr, as
    // CViewDataSource creates it.
    std::shared_ptr<CViewDataSourceImpl> self = shared_from_this();
    source.DelayRenderData(cf, [self, cf]() -> ClipboardBytes {
        std::optional<ClipboardBytes> data = self->RenderFormat(cf);
        // The callback has no way to report failure, so a picture that can't be made arrives as an
        // empty block.
        return data ? std::move(*data) : ClipboardBytes();
    });
}

bool CViewDataSourceImpl::SaveToFile() {
    if (!ViewAlive()) return false;
    std::string proposed;
    if (CDocument* doc = m_pView->GetDocument()) proposed = doc->GetPathName();
    const CSize client = m_pView->GetClientSize();
    CSize size(2 * client.cx, 2 * client.cy);
    if (!m_canvas.SelectExportFile(proposed, size, m_pView)) return false;
    // The kind is read only after the dialog has succeeded. Metafile kinds then ignore the pixel
    // size and use their fixed frame.
    const int kind = m_canvas.m_nFormat;
    const CSize drawSize = IsMetafilePicture(kind) ? MetafileSize() : size;
    if (!Draw(kind, drawSize, 24)) {
        m_canvas.End();
        return false;
    }
    const bool written = m_canvas.SaveToFile();
    m_canvas.End();
    return written;
}

// The arguments and the view are checked before the canvas is touched, so those refusals need no
// End.
bool CViewDataSourceImpl::SaveToPath(const std::string& path, int kind, CSize size,
                                     std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    if (path.empty()) return fail("no file name was given");
    if (path.size() > kMaxExportPath) {
        return fail("the file name is longer than " + std::to_string(kMaxExportPath) +
                    " characters");
    }
    if (!IsMetafilePicture(kind) && !IsRasterPicture(kind)) {
        return fail("the picture format is not known");
    }
    if (!ViewAlive()) return fail("the window is closed");
    CSize drawSize = size;
    if (IsMetafilePicture(kind)) {
        drawSize = MetafileSize();
    } else if (drawSize.cx <= 0 || drawSize.cy <= 0) {
        const CSize client = m_pView->GetClientSize();
        drawSize = CSize(2 * client.cx, 2 * client.cy);
    }
    // Doubling can exceed the pixel limit: a 3840 x 2160 client area doubles to 7680 x 4320 and is
    // scaled to 3861 x 2172.
    if (!IsMetafilePicture(kind)) drawSize = FitPictureSize(drawSize);
    m_canvas.SetFileName(path);
    if (!Draw(kind, drawSize, 24)) {
        // The canvas's error text is copied before End, here and after a failed write.
        const std::string why = m_canvas.GetLastError();
        m_canvas.End();
        return fail(why.empty() ? "the picture could not be made" : why);
    }
    const bool written = m_canvas.SaveToFile();
    if (!written) fail(m_canvas.GetLastError());
    m_canvas.End();
    return written;
}

CViewDataSource::CViewDataSource(CExportableView* view)
    : m_impl(std::make_shared<CViewDataSourceImpl>(view)) {}
