/*
 * Cuts strips into pictures of one size, each paired by index with a mask surface, and draws them
 * opaque or transparent. The Add overloads turn their arguments into a call of AddPictures, which
 * refuses until a Create has set the size. Draw asks IsMasked about each pixel when transparent,
 * and IsMasked consults the picture's own mask or, where that is null, the list's mask colour.
 */
#include "platform/win/image_list.h"

#include "platform/win/dc.h"
#include "platform/win/gdi_objects.h"

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kMaskClear = RGB(255, 255, 255);
constexpr COLORREF kMaskInk = RGB(0, 0, 0);

}  // namespace

bool CImageList::Create(int cx, int cy, COLORREF mask) {
    // The size is checked before anything changes, so a refused Create leaves the existing list as
    // it was.
    if (cx <= 0 || cy <= 0 || cx > CSurface::kMaxSide || cy > CSurface::kMaxSide) return false;
    m_cx = cx;
    m_cy = cy;
    m_mask = mask;
    m_masked = true;
    m_images.clear();
    m_masks.clear();
    return true;
}

bool CImageList::Create(int cx, int cy, UINT flags, int initial, int) {
    if (!Create(cx, cy, kMagenta)) return false;
    // Must follow the call above, which turns masking on whatever the flags say.
    m_masked = (flags & ILC_MASK) != 0;
    if (initial > 0 && initial < 4096) {
        m_images.reserve(static_cast<std::size_t>(initial));
        m_masks.reserve(static_cast<std::size_t>(initial));
    }
    return true;
}

bool CImageList::DeleteImageList() {
    m_cx = m_cy = 0;
    m_images.clear();
    m_masks.clear();
    return true;
}

int CImageList::AddPictures(const CSurface& strip, const CSurface* mask, bool maskByColour,
                            COLORREF maskColour) {
    if (m_cx <= 0 || strip.IsNull() || strip.Height() < m_cy) return -1;
    // The mask may be larger than the strip but not smaller, since both are read at the same
    // coordinates.
    if (mask != nullptr &&
        (mask->IsNull() || mask->Width() < strip.Width() || mask->Height() < strip.Height()))
        return -1;
    // Whole pictures only: a strip 50 wide cut at 16 gives 3, and the last 2 columns are ignored.
    const int count = strip.Width() / m_cx;
    if (count <= 0) return -1;
    const int first = GetImageCount();
    for (int n = 0; n < count; ++n) {
        CSurface picture(m_cx, m_cy);
        if (picture.IsNull()) return n > 0 ? first : -1;
        // Stays null when the picture has no mask of its own, which is how IsMasked knows to use
        // the list's colour. It is still pushed below, so that both vectors keep the same indices.
        CSurface own;
        const bool ownMask = mask != nullptr || maskByColour;
        if (ownMask && !own.Create(m_cx, m_cy)) return n > 0 ? first : -1;
        for (int y = 0; y < m_cy; ++y) {
            for (int x = 0; x < m_cx; ++x) {
                const COLORREF c = strip.GetPixel(n * m_cx + x, y);
                picture.SetPixel(x, y, c);
                if (!ownMask) continue;
                bool clear = false;
                if (mask != nullptr) clear = mask->GetPixel(n * m_cx + x, y) == kMaskClear;
                if (maskByColour) clear = c == maskColour;
                own.SetPixel(x, y, clear ? kMaskClear : kMaskInk);
            }
        }
        m_images.push_back(std::move(picture));
        m_masks.push_back(std::move(own));
    }
    return first;
}

int CImageList::Add(const CSurface& strip) { return AddPictures(strip, nullptr, false, 0); }

int CImageList::Add(const CBitmap* bitmap, const CBitmap* mask) {
    const CSurface* pictures = bitmap != nullptr ? bitmap->GetSurface() : nullptr;
    if (pictures == nullptr) return -1;
    if (mask == nullptr) {
        // No mask: every pixel shows.
        CSurface opaque;
        if (!opaque.Create(pictures->Width(), pictures->Height())) return -1;
        // All ink rather than a null mask: with a null one IsMasked would fall back to the list's
        // colour and leave out pixels that happen to match it.
        opaque.Fill(kMaskInk);
        return AddPictures(*pictures, &opaque, false, 0);
    }
    const CSurface* bits = mask->GetSurface();
    if (bits == nullptr) return -1;
    return AddPictures(*pictures, bits, false, 0);
}

int CImageList::Add(const CBitmap* bitmap, COLORREF mask) {
    const CSurface* pictures = bitmap != nullptr ? bitmap->GetSurface() : nullptr;
    if (pictures == nullptr) return -1;
    return AddPictures(*pictures, nullptr, true, mask);
}

const CSurface* CImageList::GetImage(int index) const {
    if (index < 0 || index >= GetImageCount()) return nullptr;
    return &m_images[static_cast<std::size_t>(index)];
}

bool CImageList::IsMasked(int index, int x, int y) const {
    const CSurface* picture = GetImage(index);
    if (picture == nullptr || x < 0 || y < 0 || x >= m_cx || y >= m_cy) return true;
    // A list without masking shows every pixel, even where a mask was stored with the picture.
    if (!m_masked) return false;
    const CSurface& own = m_masks[static_cast<std::size_t>(index)];
    if (!own.IsNull()) return own.GetPixel(x, y) == kMaskClear;
    return picture->GetPixel(x, y) == m_mask;
}

bool CImageList::Draw(CDC* dc, int index, POINT at, UINT style) const {
    const CSurface* picture = GetImage(index);
    if (dc == nullptr || picture == nullptr) return false;
    if ((style & ILD_TRANSPARENT) == 0 || !m_masked)
        return dc->StretchDIBits(at.x, at.y, m_cx, m_cy, *picture, SRCCOPY);
    // The mask keeps the destination (white, AND) where the picture is
    // transparent and clears it elsewhere; the picture, black where
    // transparent, is then ORed in.
    CSurface mask(m_cx, m_cy), ink(m_cx, m_cy);
    if (mask.IsNull() || ink.IsNull()) return false;
    for (int y = 0; y < m_cy; ++y) {
        for (int x = 0; x < m_cx; ++x) {
            const bool clear = IsMasked(index, x, y);
            mask.SetPixel(x, y, clear ? kMaskClear : kMaskInk);
            ink.SetPixel(x, y, clear ? kMaskInk : picture->GetPixel(x, y));
        }
    }
    // The AND must come first: a shown pixel drops to 0 and then takes the picture's colour, while
    // a clear one passes through both unchanged. In the other order the AND would black out the
    // picture just drawn.
    return dc->StretchDIBits(at.x, at.y, m_cx, m_cy, mask, SRCAND) &&
           dc->StretchDIBits(at.x, at.y, m_cx, m_cy, ink, SRCPAINT);
}
