#include "platform/win/image_list.h"

#include "platform/win/dc.h"

bool CImageList::Create(int cx, int cy, COLORREF mask) {
    if (cx <= 0 || cy <= 0 || cx > CSurface::kMaxSide || cy > CSurface::kMaxSide) return false;
    m_cx = cx;
    m_cy = cy;
    m_mask = mask;
    m_images.clear();
    return true;
}

int CImageList::Add(const CSurface& strip) {
    if (m_cx <= 0 || strip.IsNull() || strip.Height() < m_cy) return -1;
    const int count = strip.Width() / m_cx;
    if (count <= 0) return -1;
    const int first = GetImageCount();
    for (int n = 0; n < count; ++n) {
        CSurface picture(m_cx, m_cy);
        if (picture.IsNull()) return n > 0 ? first : -1;
        for (int y = 0; y < m_cy; ++y)
            for (int x = 0; x < m_cx; ++x) picture.SetPixel(x, y, strip.GetPixel(n * m_cx + x, y));
        m_images.push_back(std::move(picture));
    }
    return first;
}

const CSurface* CImageList::GetImage(int index) const {
    if (index < 0 || index >= GetImageCount()) return nullptr;
    return &m_images[static_cast<std::size_t>(index)];
}

bool CImageList::Draw(CDC* dc, int index, POINT at, UINT style) const {
    const CSurface* picture = GetImage(index);
    if (dc == nullptr || picture == nullptr) return false;
    if ((style & ILD_TRANSPARENT) == 0)
        return dc->StretchDIBits(at.x, at.y, m_cx, m_cy, *picture, SRCCOPY);
    // The mask keeps the destination (white, AND) where the picture is
    // transparent and clears it elsewhere; the picture, black where
    // transparent, is then ORed in.
    CSurface mask(m_cx, m_cy), ink(m_cx, m_cy);
    if (mask.IsNull() || ink.IsNull()) return false;
    for (int y = 0; y < m_cy; ++y) {
        for (int x = 0; x < m_cx; ++x) {
            const COLORREF c = picture->GetPixel(x, y);
            const bool clear = c == m_mask;
            mask.SetPixel(x, y, clear ? RGB(255, 255, 255) : RGB(0, 0, 0));
            ink.SetPixel(x, y, clear ? RGB(0, 0, 0) : c);
        }
    }
    return dc->StretchDIBits(at.x, at.y, m_cx, m_cy, mask, SRCAND) &&
           dc->StretchDIBits(at.x, at.y, m_cx, m_cy, ink, SRCPAINT);
}
