#pragma once
// CPlotButton: the owner-drawn picture of the Plots page (button 1029 of
// every analysis form). It draws either an X-Y plot of two columns of the
// results table (a value, a variation column or the step/run number) with
// one marker per generated problem, or, for a tolerance analysis whose plot
// kind is "Histogram", the distribution of one value over the random runs
// with its normal curve, statistics marks and legends.
//
// All computing happens in Update (the view calls it when the page is
// shown, a choice changes or the results change); painting only draws what
// the last Update left. Conditions that leave nothing to draw set a message
// that is drawn in place of the picture; no box is ever shown. A click on a
// marker makes its problem the only selected row of the results list.

#include <string>
#include <utility>
#include <vector>

#include "base/axis_ticks.h"
#include "platform/win/controls.h"

class CDC;
class CTGDView;

// The Y axis of an X-Y plot over [minY, maxY]: `count` intervals of `step`
// from `start` (span = count * step). All values equal give 4 intervals
// starting at that value, a step of a quarter of its decade (0.25 for 0).
struct TgdPlotAxis {
    int count = 0;
    double start = 0, step = 0, span = 0;
};
TgdPlotAxis ComputeTgdPlotAxis(double minY, double maxY);
// The text of a tick of `ticks` at `value`: as many decimals as the step
// has (none for a step of 1 or more), with an exponent when the ticks
// reach 1e6 or stay below 1e-3, and never "-0".
std::string TgdPlotTickText(double value, const AxisTicks& ticks);
// The plot's own texts (messages, hover texts, legends) by string id;
// null for an id it does not hold.
const char* TgdResultPlotString(unsigned id);
// The number of bins the histogram aims at for `runs` successful runs.
int TgdHistogramBinTarget(int runs);

class CPlotButton : public CButton {
  public:
    explicit CPlotButton(CTGDView& view) : m_view(view) {}

    void Update();
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    // Over a marker, bar, mark or legend the control's tip is its hover text.
    void OnMouseMove(UINT flags, CPoint point) override;

    // What the last Update decided (tests, gallery).
    bool IsValid() const { return m_bValid; }
    const std::string& GetPlotMessage() const { return m_strMessage; }
    bool IsHistogram() const { return m_bHistogram; }
    const TgdPlotAxis& GetAxis() const { return m_axis; }
    // The X axis of an X-Y plot: round ticks over the frame's width (whole
    // numbers for the step or run number), and the labels drawn under the
    // frame, each centred on its tick; none for a histogram.
    const AxisTicks& GetXTicks() const { return m_xTicks; }
    struct TickLabel {
        CRect rect;
        std::string text;
        int tickX = 0;
    };
    const std::vector<TickLabel>& GetXLabels() const { return m_xLabels; }
    const std::vector<CRect>& GetMarkers() const { return m_markers; }
    const std::vector<int>& GetBinCounts() const { return m_binCounts; }
    const std::vector<double>& GetBinEdges() const { return m_binEdges; }
    // The hover text of the first area holding the point; empty when none.
    std::string HoverTextAt(CPoint point) const;

  private:
    void Layout();
    void ComputeXY();
    void ChooseXTicks(double minX, double maxX, bool wholeNumbers);
    void ComputeHistogram();
    void DrawPlot(CDC& dc);
    void DrawHistogram(CDC& dc);
    void DrawInfo(CDC& dc);
    void Invalid(std::string message);
    int HistX(double a) const;
    std::string ValuesText(int problem) const;

    CTGDView& m_view;
    bool m_bValid = false;
    bool m_bHistogram = false;
    std::string m_strMessage;
    int m_nProblems = 0;
    std::vector<double> m_x, m_y;
    std::vector<CRect> m_markers;
    std::vector<std::pair<CRect, std::string>> m_tips;
    TgdPlotAxis m_axis;
    double m_minX = 0, m_maxX = 0;
    AxisTicks m_xTicks;
    std::vector<TickLabel> m_xLabels;
    // Histogram.
    int m_nValue = 0;
    double m_dBinWidth = 0, m_dXStart = 0, m_dPixelsPerUnit = 0, m_dPixelsPerRun = 0;
    double m_dSpecTolerance = 0;
    int m_nMaxCount = 0;
    std::vector<double> m_binEdges;
    std::vector<int> m_binCounts;
    std::vector<CRect> m_bars;
    std::vector<POINT> m_curve;
    std::vector<CRect> m_statMarks, m_specMarks;
    CRect m_nominalLegend, m_toleranceLegend, m_averageLegend, m_sdLegend, m_failedLegend;
    int m_cx = 6, m_cy = 13;
    CRect m_client, m_frame, m_text, m_info, m_textArea;
    std::string m_xTitle, m_yTitle;
};
