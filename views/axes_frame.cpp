#include "views/axes_frame.h"

#include "platform/win/dc.h"
#include "views/axes_view.h"

CAxesView* CAxesFrame::GetPlotView() const {
    for (CWnd* w = GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
        if (auto* view = dynamic_cast<CAxesView*>(w)) return view;
    }
    return nullptr;
}

void CAxesFrame::RecalcLayout(bool notify) {
    CFloatFrame::RecalcLayout(notify);
    CAxesView* view = GetPlotView();
    if (view == nullptr || view->m_hWnd == nullptr) return;
    // The base layout gave the pane its full rectangle: the whole picture.
    CRect full;
    view->GetWindowRect(&full);
    ScreenToClient(&full);
    view->PlaceInFrame(full);
}

LRESULT CAxesFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CFloatFrame::WindowProc(message, wParam, lParam);
    if (message == WM_GETMINMAXINFO && lParam != 0) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = kMinTrackWidth;
        info->ptMinTrackSize.y = 0;
        return 0;
    }
    return result;
}

void CAxesFrame::OnPaint() {
    CPaintDC dc(this);
    CAxesView* view = GetPlotView();
    if (view == nullptr) return;
    const PlotAxes& axes = view->GetAxes();
    const int w = plotWidth, h = plotHeight;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(1000, -1000);
    dc.SetViewportOrg(plotLeft, plotTop + h);
    CBrush window(GetSysColor(COLOR_WINDOW));
    const int below = axes.Y().marginBefore, above = axes.Y().marginAfter;
    const int left = axes.X().marginBefore, right = axes.X().marginAfter;
    // Logical y runs up from the picture's lower edge; rectangles leave out
    // their right and lower device edges, so each strip spans its rows.
    const CRect strips[] = {
        CRect(0, below, w, 0),                  // below the plot
        CRect(0, h, left, below),               // left of the plot
        CRect(left, h, w, h - above),           // above the plot
        CRect(w - right, h - above, w, below),  // right of the plot
    };
    for (const CRect& strip : strips) dc.FillRect(&strip, &window);
    if (decorationsShown) {
        axes.DrawTickLabels(dc, w, h);
        dc.SetViewportExt(1000, 1000);
        axes.DrawCaptions(dc, w, h);
    }
    dc.SetViewportOrg(0, 0);
}
