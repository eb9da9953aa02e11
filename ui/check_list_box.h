#pragma once
// CCheckListBox: a list whose items carry a check box, drawn by the window
// itself (a self-drawn window of kCustomWindowClass; a dialog template names
// it by that class and the dialog subclasses the control).
//
// Items are rows of one height: the check box picture, then the text. A
// click on a row selects it; a click on its check box also toggles the
// check; Space toggles the selected row; Up and Down move the selection.
// Rows that do not fit scroll: made with WS_VSCROLL, the list shows its
// bar when it holds more rows than it shows, scrolls by the bar, the wheel
// and the keys, and keeps the selected row in view.
// A toggle by the user tells the parent with WM_COMMAND (control id,
// CLBN_CHKCHANGE).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/wnd.h"

inline constexpr WORD CLBN_CHKCHANGE = 40;

class CCheckListBox : public CWnd {
  public:
    int AddString(const std::string& text);
    void ResetContent();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // Empty for an index outside the list.
    std::string GetText(int index) const;
    // 0 for an index outside the list.
    std::uintptr_t GetItemData(int index) const;
    bool SetItemData(int index, std::uintptr_t data);
    // 1 checked, 0 not; -1 for an index outside the list.
    int GetCheck(int index) const;
    bool SetCheck(int index, int check);
    // -1 when no row is selected.
    int GetCurSel() const { return m_selected; }
    bool SetCurSel(int index);

    // The first row shown.
    int GetTopIndex() const { return m_top; }
    void SetTopIndex(int index);

    // The row height in pixels and the rectangle of a row's check box, in
    // client coordinates (above or below the client area when the row is
    // scrolled out of view).
    int GetItemHeight() const;
    CRect GetCheckBoxRect(int index) const;

  protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    bool OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnSize(UINT type, int cx, int cy) override;
    int OnCreate(void* createStruct) override;
    void PreSubclassWindow() override;

  private:
    struct Item {
        std::string text;
        std::uintptr_t data = 0;
        bool checked = false;
    };
    bool IsValid(int index) const { return index >= 0 && index < GetCount(); }
    void Toggle(int index);
    // Rows that fit in the client area (at least 1).
    int VisibleRows() const;
    int MaxTop() const;
    void UpdateScrollBar();
    void EnsureVisible(int index);

    std::vector<Item> m_items;
    int m_selected = -1;
    int m_top = 0;
    // Made with WS_VSCROLL (the layer clears the style bit while the bar
    // is hidden, so it is remembered from the start).
    bool m_bScrollBar = false;
};
