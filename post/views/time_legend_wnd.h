#pragma once
// CLegendWndTime: the time plot's legend, a tree in a pane at the plot
// frame's side. One top item per point of the plot (its coordinates); for
// a family of several quantities one child per drawn curve of that point,
// for a family of one quantity the point's line is the curve itself. Each
// curve's item shows a sample of its curve's pen as its picture (curve n,
// pen n mod 15, as the plot draws it).
//
// Selecting a curve highlights it in the plot; Delete (or command 35620)
// hides a curve for its point, or removes a point with all its curves;
// Insert opens the plot's point dialog. The right button opens menu 1101
// with the plot's family commands. Copy (57634) puts the legend on the
// clipboard as a picture 4 inches high whose width keeps the pane's share
// of the frame's width (6 inches for a pane as wide as the frame),
// rendered when a program reads it and only while the legend and its plot
// still exist.

#include <cstdint>
#include <string>

#include "platform/win/clipboard.h"
#include "platform/win/frame_window.h"
#include "platform/win/image_list.h"
#include "platform/win/tree_ctrl.h"
#include "post/views/time_plot_view.h"
#include "ui/docking_wnd.h"

class CDC;

namespace ShowSpace {

class CLegendWndTime : public CCtrlView, public CPreferredWidthView {
  public:
    static constexpr UINT kContextMenu = 1101;
    static constexpr unsigned kIdsLine = 35650;
    static constexpr unsigned kIdsPoint = 35652;
    // Six by four inches in HIMETRIC units: a copy's size for a pane as
    // wide as the plot's frame.
    static constexpr int kCopyWidth = 15240;
    static constexpr int kCopyHeight = 10160;
    // Full-row select, selection always shown, no drag and drop.
    static constexpr DWORD kTreeStyle = TVS_FULLROWSELECT | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP;

    explicit CLegendWndTime(TimePlotView* plot);
    ~CLegendWndTime() override;

    // The plot, while its window exists.
    TimePlotView* GetPlot() const;
    CTreeCtrl& GetTreeCtrl();

    // Rebuilds the items from the plot's points and current family.
    void Fill();
    // The plot's black and white changed: the pictures are made again and
    // the items refilled.
    void OnPaletteChanged();
    // The selected item's point (pool index) and code as the highlight
    // takes them: code -1 for a point item with children.
    bool SelectionCurve(int& point, int& code);
    // Command 35620: the selected curve's bit cleared for its point, or the
    // selected point removed.
    void RemoveSelected();
    // Copies the legend as a picture (both metafile formats); false when
    // there is nothing to copy.
    bool CopyToClipboard();
    // The legend into `dc` within `rect` (a printer's or a picture's
    // units), texts 8 points high in the device's resolution.
    void Print(CDC* dc, const CRect& rect);
    // The picture a copy gets: its size in HIMETRIC units.
    CSize CopySize() const;

    int GetPreferredWidth() const override;

    // ---- Framework ----
    bool CreateView(CWnd* parent, CDocument* doc, UINT id = AFX_IDW_PANE_FIRST,
                    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER,
                    const RECT& rect = CRect()) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    void OnDestroy() override;

  private:
    void BuildImages();
    void OnSelectionChanged();
    void ShowContextMenu(CPoint screen);
    bool OnKey(UINT key);
    // Renders a copy for a metafile format (14 or 3); empty when the legend
    // or its plot went.
    ClipboardBytes RenderCopy(UINT format);

    TimePlotView* m_plot;
    HWND m_plotHwnd = nullptr;
    CTreeCtrl m_tree;  // a handle on the view's own window
    CImageList m_images;
    bool m_bInitialised = false;
};

}  // namespace ShowSpace
