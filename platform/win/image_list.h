#pragma once
// CImageList: a row of pictures of one size, named by index from 0, that
// controls draw beside their items (list and tree images, state images).
// A list made with a mask (ILC_MASK, or the mask-colour Create) draws
// transparently: a picture added from a strip leaves out the pixels of the
// list's mask colour; one added with a mask of its own (Add with a mask
// bitmap or a mask colour) leaves out what its mask says.
//
// Dragging. One picture at a time follows the pointer over a window while
// something is dragged (BeginDrag, then DragEnter / DragMove /
// DragShowNolock / DragLeave, EndDrag). The picture floats above the window
// and its child windows without drawing into any of them, so hiding it or
// ending the drag leaves every pixel beneath as it was (the window keeps
// painting while the picture is over it). Points are relative to the
// window's top left corner (its window rectangle), or the screen's with no
// window; the picture's top left lies at the point less the hot spot given
// to BeginDrag.

#include <memory>
#include <vector>

#include "platform/win/surface.h"
#include "platform/win/win_defs.h"

class CBitmap;
class CDC;
class CWnd;

inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;

// Create flags: a mask, and the colour depth (kept for the picture
// writers; pixels are 32-bit here).
inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR = 0x0000;
inline constexpr UINT ILC_COLOR4 = 0x0004;
inline constexpr UINT ILC_COLOR8 = 0x0008;
inline constexpr UINT ILC_COLOR16 = 0x0010;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;

class CImageList {
  public:
    // Pictures of cx x cy pixels with a mask: the mask colour is left out
    // when drawn transparently. False for a size that is not positive.
    bool Create(int cx, int cy, COLORREF mask = RGB(255, 0, 255));
    // Pictures of cx x cy pixels, with a mask when `flags` holds ILC_MASK
    // (then pictures added from a strip leave out magenta, RGB(255, 0,
    // 255)). `initial` and `grow` are room hints.
    bool Create(int cx, int cy, UINT flags, int initial, int grow);
    // Empties the list and forgets its size (Create makes it again).
    bool DeleteImageList();
    // Adds the pictures of a strip (its width a multiple of the picture
    // width, its height the picture height; a picture cut short at the end
    // is left out). Answers the index of the first, -1 when none fits.
    int Add(const CSurface& strip);
    // Adds the pictures of a bitmap strip with a monochrome mask strip of
    // the same size (white: left out), or without one (null: opaque).
    int Add(const CBitmap* bitmap, const CBitmap* mask);
    // Adds the pictures of a bitmap strip, leaving out the pixels of
    // `mask`.
    int Add(const CBitmap* bitmap, COLORREF mask);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    // The picture size; 0, 0 before Create.
    CSize GetIconSize() const { return CSize(m_cx, m_cy); }
    COLORREF GetMaskColor() const { return m_mask; }
    const CSurface* GetImage(int index) const;
    // Whether the pixel at (x, y) of picture `index` is left out when the
    // picture is drawn transparently (true outside the picture).
    bool IsMasked(int index, int x, int y) const;
    // Draws picture `index` with its top left at the logical point;
    // ILD_TRANSPARENT keeps the destination where the picture is masked.
    // False for an index out of range.
    bool Draw(CDC* dc, int index, POINT at, UINT style) const;

    // ---- Dragging (one drag at a time, for the whole program) ----

    // Takes picture `index` as the drag picture, the pointer at `hotSpot`
    // inside it; ends a drag that was running. False for a bad index.
    bool BeginDrag(int index, CPoint hotSpot);
    // Shows the picture over `lock` (the screen when null) at `point`.
    // False without BeginDrag.
    static bool DragEnter(CWnd* lock, CPoint point);
    // Moves it to `point` (same coordinates as DragEnter).
    static bool DragMove(CPoint point);
    // Hides or shows it again, where it is, without leaving the window.
    static bool DragShowNolock(bool show);
    // Takes it off the window; DragEnter may show it again.
    static bool DragLeave(CWnd* lock);
    // Ends the drag: the picture is gone.
    static void EndDrag();

  private:
    int AddPictures(const CSurface& strip, const CSurface* mask, bool maskByColour,
                    COLORREF maskColour);

    int m_cx = 0;
    int m_cy = 0;
    COLORREF m_mask = RGB(255, 0, 255);
    bool m_masked = true;
    std::vector<CSurface> m_images;
    // Per picture: its own mask (white: left out), null to use the list's
    // mask colour.
    std::vector<CSurface> m_masks;
};
