#pragma once
// CLegendWndXY: the legend pane of the XY plot (pane 1082 in the plot
// frame's side dock). A tree with one top item per quantity group of the
// plot and one child per quantity: a radio button marks the shown group, a
// check box per quantity whether its curve is drawn, and a drawn curve's
// item carries a sample of its pen (and marker). Clicking a radio or check
// box (or Space on the selected item, or expanding a collapsed group)
// changes the plot. Item texts are formatted texts (sub- and superscripts),
// drawn as such in the tree and its tips.
//
// Commands: 57634 copies the legend as a picture (an enhanced metafile and
// a metafile picture, rendered when read; 6 inches wide times the pane's
// share of the frame, 4 inches high; PNG and SVG for other programs),
// 34006 closes the pane, 35535 is the plot's black-and-white switch. The
// right button opens menu 1079.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/frame_window.h"
#include "platform/win/image_list.h"
#include "platform/win/metafile_dc.h"
#include "platform/win/tool_tip.h"
#include "platform/win/tree_ctrl.h"

namespace ShowSpace {

class XYPlotView;
class CLegendWndXY;

// The legend's tip: the formatted text of the item under the pointer.
class LegendXYToolTip : public CToolTipCtrl {
  public:
    explicit LegendXYToolTip(CLegendWndXY& legend) : m_legend(legend) {}
    void OnPaint() override;

  private:
    CLegendWndXY& m_legend;
};

class CLegendWndXY : public CCtrlView {
  public:
    static constexpr UINT kContextMenu = 1079;
    static constexpr UINT kCmdCopy = 57634;
    static constexpr UINT kCmdClose = 34006;
    static constexpr UINT kCmdMonochrome = 35535;
    static constexpr std::size_t kMaxItems = 70;
    // Item data of a group item: this plus the group's key.
    static constexpr LPARAM kGroupBase = 1000;
    // The copied picture: 6 by 4 inches, the width times the legend's share
    // of the plot frame (HIMETRIC).
    static constexpr int kPictureWidth = 15240;
    static constexpr int kPictureHeight = 10160;

    CLegendWndXY();
    ~CLegendWndXY() override;

    CTreeCtrl& GetTreeCtrl();
    // The plot the legend shows; the legend fills itself for it.
    void SetPlot(XYPlotView* plot);
    XYPlotView* GetPlot() const;

    // Expands the current group, collapses the others, and selects the
    // current group's item unless one of its children is selected.
    void MarkCurrentCurve();
    // Acts on an item: a group item makes its group current, a quantity
    // item switches its curve.
    void ActOnItem(HTREEITEM item);
    // The item's formatted text (markup kept); empty when it is not the
    // legend's.
    std::string ItemText(HTREEITEM item) const;
    const std::vector<std::pair<HTREEITEM, std::string>>& Items() const { return m_items; }
    bool IsInitialised() const { return m_initialised; }

    // Draws the legend for a page or picture: the group's name, then the
    // symbol and pen sample of every drawn curve, in `rect` of `dc` (text
    // mapping). `preview` draws at the page's own size, otherwise half as
    // large again.
    void Print(CDC& dc, const CRect& rect, bool preview);
    // The copy's picture, or nothing when the legend or its plot is gone.
    std::optional<CMetaFile> RenderPicture() const;
    // 57634: puts the picture on the clipboard; false when there is
    // nothing to copy.
    bool OnEditCopy();

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDestroy() override;
    bool CreateView(CWnd* parent, CDocument* doc, UINT id = AFX_IDW_PANE_FIRST,
                    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER,
                    const RECT& rect = CRect()) override;

  private:
    void Fill();
    HTREEITEM InsertCurveItem(const std::string& text, LPARAM data, HTREEITEM parent);
    LRESULT CustomDraw(NMTVCUSTOMDRAW& draw);
    void ShowContextMenu(CPoint screen);
    XYPlotView* FindPlot() const;

    CTreeCtrl m_tree;
    HWND m_plotHwnd = nullptr;
    XYPlotView* m_plot = nullptr;
    CImageList m_images;
    LegendXYToolTip m_tip;
    bool m_initialised = false;
    std::vector<std::pair<HTREEITEM, std::string>> m_items;
};

}  // namespace ShowSpace
