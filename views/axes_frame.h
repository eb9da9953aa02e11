#pragma once
// CAxesFrame: the document window of an XY plot. Its plot view (CAxesView)
// covers only the plot area; the frame keeps the rectangle the whole
// picture takes, paints the margins around the plot area in the window
// colour and draws the tick labels and axis captions there (only the plain
// margins when the view's layout found no room for them).

#include "views/float_view.h"

class CAxesView;

class CAxesFrame : public CFloatFrame {
  public:
    // `kind`: the automation Window kind of the frame (an XY plot 4, a time
    // plot 7).
    explicit CAxesFrame(std::int32_t kind = kFloatFrameDefaultKind) : CFloatFrame(kind) {}
    // The smallest width the user can narrow the frame to; its height is
    // not limited here.
    static constexpr int kMinTrackWidth = 100;

    // The plot view: the frame's first child that is one.
    CAxesView* GetPlotView() const;

    // Lays out the bars and the pane, then lets the plot view take the
    // pane's rectangle as the whole picture.
    void RecalcLayout(bool notify = true) override;
    void OnPaint() override;
    // Answers WM_GETMINMAXINFO with the frame's least tracking size.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    bool decorationsShown = true;
    int plotWidth = 0;
    int plotHeight = 0;
    int plotLeft = 0;
    int plotTop = 0;
};
