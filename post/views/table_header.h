#pragma once
// CListHeaderCtrl: the column header of the contour table. It draws its
// own items, so that column titles with sub- and superscripts (formatted
// text) show as such, shortened with "..." to the column's width without
// ever cutting into a markup group; it is 5 pixels taller than a plain
// header for them. A right click on an item makes that column the table's
// context column and opens the header's context menu (178).

#include <functional>
#include <string>

#include "platform/win/header_ctrl.h"

class CDC;

namespace ShowSpace {

class CListHeaderCtrl : public CHeaderCtrl {
  public:
    // The title of the column whose header item carries `data` (the item's
    // data word), and what a right click on item `index` does.
    std::function<std::string(LPARAM data)> titleOf;
    std::function<void(int index, CPoint screen)> onRightClick;

    // Adds the owner-draw and string format bits to every item.
    void UpdateItemFormats();

    // The text shortened to fit `width` pixels with `margin` to spare: cut
    // from the end a character at a time until it fits with "..." after
    // it; a markup group at the end ("{...}") goes whole, with the
    // character before it. Empty when not even "..." fits.
    static std::string FitText(CDC& dc, const std::string& text, int width, int margin);
    // Pixels kept free on each side of a title.
    static constexpr int kTextInset = 6;
    // Width and height of a formatted text as the renderer draws it (0 x 0
    // for an empty text), and the drawing with its top left at (x, y).
    static CSize MeasureFormattedText(CDC& dc, const std::string& text);
    static void DrawBitmapText(CDC& dc, int x, int y, const std::string& text);

    // The item under a header point: widths added from the left, a point
    // on a boundary belonging to the item on its left; -1 for none.
    int ItemAtPoint(CPoint client) const;

    void DrawItem(DRAWITEMSTRUCT* item) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace ShowSpace
