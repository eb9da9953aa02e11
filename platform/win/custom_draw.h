#pragma once
// Custom draw, shared by the controls that offer it (the tree view, the
// list view): the parent hears NM_CUSTOMDRAW at the stages of a paint and
// answers what it wants to hear next, or changes the colours the control
// draws with. Each control's header says what its stages carry.

#include <cstdint>

#include "platform/win/wnd.h"

class CDC;

inline constexpr DWORD CDDS_PREPAINT = 0x00000001;
inline constexpr DWORD CDDS_POSTPAINT = 0x00000002;
inline constexpr DWORD CDDS_ITEM = 0x00010000;
inline constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
// A list view's cell of a column (with CDDS_ITEM).
inline constexpr DWORD CDDS_SUBITEM = 0x00020000;
inline constexpr LRESULT CDRF_DODEFAULT = 0x00;
inline constexpr LRESULT CDRF_NEWFONT = 0x02;
inline constexpr LRESULT CDRF_SKIPDEFAULT = 0x04;
inline constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x10;
inline constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x20;
// At an item's pre-paint: ask again for each of its cells.
inline constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x20;
inline constexpr UINT CDIS_SELECTED = 0x0001;
inline constexpr UINT CDIS_FOCUS = 0x0010;

struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    CDC* dc = nullptr;              // item stages: draws on the item's row (the control says)
    RECT rc{};                      // item stages: the item's row, client coordinates
    std::uintptr_t dwItemSpec = 0;  // the item (HTREEITEM, a list's row index)
    UINT uItemState = 0;            // CDIS_
    LPARAM lItemlParam = 0;
};
