#pragma once
// CListBoxFmt: a list box whose items are formatted texts (subscripts,
// superscripts, Greek letters; formatted_text.h). It stays a list box: the
// items' texts (the markup), their data, the selection and the
// notifications are the list's own; only the items' heights and pictures
// are the class's.

#include "platform/win/controls.h"

class CListBoxFmt : public CListBox {
  public:
    // A list box drawn by this object, with an item height of its own per
    // item (LBS_OWNERDRAWVARIABLE is added to `style`). A template's list
    // box needs that style for SubclassDlgItem.
    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The item's height is that of its rendered text: the normal line with
    // room for a superscript above and a subscript below.
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);
    // Draws the item on its surface in the dialog font: a focus-only action
    // inverts the focus frame; a full draw or a selection change fills the
    // item with the highlight colour (selected) or the window colour and
    // draws the text at its top-left corner (grey when the item is
    // disabled, the highlight text colour when selected, else the window
    // text colour); a full draw adds the focus frame when the item has the
    // focus. The context's colours and modes are as before afterwards.
    virtual void DrawItem(DRAWITEMSTRUCT* item);

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
