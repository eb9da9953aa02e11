#pragma once
// CImageList: a row of pictures of one size, named by index from 0, that
// controls draw beside their items (the list view's state images). A
// picture is drawn transparently where it has the list's mask colour.

#include <vector>

#include "platform/win/surface.h"
#include "platform/win/win_defs.h"

class CDC;

inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;

class CImageList {
  public:
    // Pictures of cx x cy pixels; the mask colour is left out when drawn
    // transparently. False for a size that is not positive.
    bool Create(int cx, int cy, COLORREF mask = RGB(255, 0, 255));
    // Adds the pictures of a strip (its width a multiple of the picture
    // width, its height the picture height; a picture cut short at the end
    // is left out). Answers the index of the first, -1 when none fits.
    int Add(const CSurface& strip);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    // The picture size; 0, 0 before Create.
    CSize GetIconSize() const { return CSize(m_cx, m_cy); }
    COLORREF GetMaskColor() const { return m_mask; }
    const CSurface* GetImage(int index) const;
    // Draws picture `index` with its top left at the logical point;
    // ILD_TRANSPARENT keeps the destination where the picture has the mask
    // colour. False for an index out of range.
    bool Draw(CDC* dc, int index, POINT at, UINT style) const;

  private:
    int m_cx = 0;
    int m_cy = 0;
    COLORREF m_mask = RGB(255, 0, 255);
    std::vector<CSurface> m_images;
};
