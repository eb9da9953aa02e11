#pragma once
// CMyListCtrl: a report list whose column headers show tips. Each column
// may have a tip (column i's tool on the header, id i + 1); the tools'
// rectangles follow the columns: they are recomputed whenever a header
// item changes (a divider dragged), a column is inserted, deleted or
// resized through the list, the list is resized, and a tip is set.
// The tips are kept in a list that grows with the columns, so a list of
// any width keeps a tip for each of its columns.

#include <string>
#include <vector>

#include "platform/win/list_ctrl.h"
#include "platform/win/tool_tip.h"

class CMyListCtrl : public CListCtrl {
  public:
    // Gives a header column its tip; without a text the column's own
    // heading (up to 256 characters) is the tip. False (nothing added)
    // when the column does not exist or the list is not in report view.
    bool SetColumnTip(int column, const char* text = nullptr);
    // Removes the tips of all columns but the first.
    void DeleteColumnTips();
    // The tip of a column; empty when it has none.
    std::string GetColumnTip(int column) const;
    int GetColumnTipCount() const { return static_cast<int>(m_tipTexts.size()); }
    // Places every tip's rectangle over its column again.
    void RecomputeTipRects();

    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    bool EnsureTips();
    int HeaderItemCount() const;

    CToolTipCtrl m_tips;
    // The tip of column i at index i (empty: none).
    std::vector<std::string> m_tipTexts;
};
