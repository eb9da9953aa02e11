#pragma once
// The time plot's point dialog (template 1231, modeless, owned by the plot
// view): the curve family in a drop list, the plot's points in a list with
// one check box per curve of the family (at most the family's first four
// codes), and two coordinate edits with Add/Move (35651) and Remove (4).
//
// The list's first line stands for a new point; selecting a point shows
// its coordinates in the edits. Add/Move is enabled on the new-point line,
// or when the typed point lies farther than the document's tolerance from
// the selected one; a point in no solved block is refused with message
// 35493 and nothing changes. A click on a check box switches that curve of
// that point; the plot, its legend and the list follow at once.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/wnd.h"
#include "ui/cv_dialog.h"
#include "ui/number_edits.h"

namespace ShowSpace {

class TimePlotView;

// The point list: a self-drawn list of rows 22 pixels high (a dialog names
// it by the class "CvWnd"). Each row carries a data word; the owner draws
// the rows (DrawRow) and hears of clicks before the list selects.
class CListBoxFlags : public CWnd {
  public:
    static constexpr int kItemHeight = 22;

    class Owner {
      public:
        virtual void DrawRow(CDC& dc, int index, const CRect& rect, bool selected,
                             bool focused) = 0;
        // A click at `point` (client coordinates) on row `index`, before
        // the row is selected.
        virtual void ClickRow(int index, CPoint point) = 0;

      protected:
        ~Owner() = default;
    };

    void SetOwner(Owner* owner) { m_pOwner = owner; }

    int AddString(const std::string& text, std::uintptr_t data);
    void ResetContent();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    std::string GetText(int index) const;
    std::uintptr_t GetItemData(int index) const;
    // -1 when no row is selected.
    int GetCurSel() const { return m_selected; }
    // Selects a row (-1 none) without telling the parent.
    void SetCurSel(int index);
    int GetTopIndex() const { return m_top; }
    void SetTopIndex(int index);
    // The row at a client point, -1 below the rows.
    int ItemFromPoint(CPoint point) const;
    CRect GetItemRect(int index) const;

  protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    bool OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;

  private:
    struct Item {
        std::string text;
        std::uintptr_t data = 0;
    };
    // Selects a row as the user did: the parent hears LBN_SELCHANGE.
    void SelectByUser(int index);
    int VisibleRows() const;
    int MaxTop() const;
    void UpdateScrollBar();
    void EnsureVisible(int index);

    std::vector<Item> m_items;
    int m_selected = -1;
    int m_top = 0;
    Owner* m_pOwner = nullptr;
};

class CTimePointDialog : public CCVDialog, public CListBoxFlags::Owner {
  public:
    static constexpr UINT kTemplateId = 1231;
    static constexpr int kFamilyBox = 1233;
    static constexpr int kPointList = 1043;
    static constexpr int kEditX = 1176;
    static constexpr int kEditY = 1177;
    // The captions of the coordinates: the list's headers and the edits'.
    static constexpr int kHeaderX = 1156;
    static constexpr int kHeaderY = 1163;
    static constexpr int kCaptionX = 1178;
    static constexpr int kCaptionY = 1179;
    static constexpr int kAddMove = 35651;
    static constexpr int kRemove = 4;
    static constexpr unsigned kIdsNewPoint = 35616;
    static constexpr unsigned kIdsAddMove = 35651;
    static constexpr int kColumns = 6;
    // The side of the check box's square a click may hit.
    static constexpr int kCheckHit = 17;

    // A column of the point list: its kind (-2 x, -3 y, a quantity code,
    // -1 none), its header and second control, and its edges in the
    // list's client coordinates (measured from the headers).
    struct Column {
        int kind = -1;
        int header = 0;
        int second = 0;
        int left = 0;
        int right = 0;
    };
    static constexpr int kKindX = -2, kKindY = -3;

    explicit CTimePointDialog(TimePlotView& view);

    // The family shown (its index in the plot's collection); the columns
    // and the list follow when the dialog exists.
    void SetFamilyIndex(int index);
    int GetFamilyIndex() const { return m_family; }
    // Refills the list from the plot's points (the new-point line first).
    void FillPoints();
    CListBoxFlags& GetPointList() { return m_list; }
    const Column& GetColumn(int index) const { return m_columns[index]; }
    // The pool index of the point on a list line; -1 for the new-point
    // line or a line that holds none.
    int PointOfLine(int line) const;
    // The check box of a column in a row (client coordinates of the list).
    CRect CheckRect(int line, int column) const;

    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

    // ---- CListBoxFlags::Owner ----
    void DrawRow(CDC& dc, int index, const CRect& rect, bool selected, bool focused) override;
    void ClickRow(int index, CPoint point) override;

  private:
    void FillFamilies();
    void FillColumns();
    void MeasureColumns();
    void UpdateButtons();
    void OnSelectionChanged();
    void OnFamilyChosen();
    void OnAddMove();
    void OnRemove();
    void OnNumberChanged(int id);
    bool CanAddMove() const;

    TimePlotView& m_view;
    int m_family = 0;
    CListBoxFlags m_list;
    float m_x = 0.0f;
    float m_y = 0.0f;
    CEditFloat m_editX;
    CEditFloat m_editY;
    Column m_columns[kColumns];
    bool m_bReady = false;
};

}  // namespace ShowSpace
