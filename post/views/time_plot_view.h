#pragma once
// The time plot window of a transient result: how local quantities at
// chosen points change over time. The abscissa is the time of the result's
// layers, the ordinate the values of the quantities of the current curve
// family (post/time_curve_family.h) at every point of the plot. Each point
// holds its trend, read once from the results file (post/time_point.h), so
// the curves do not follow the layer a field window shows.
//
// Points come from the field window's clicked point (commands 35610,
// 35611), from the values pane (one quantity's curve), or from the point
// dialog (post/views/time_point_dialog.h), which also switches single
// curves per point. A result has at most one time plot: opening it again
// activates it.
//
// Curves: points in order, for each the codes 0-30 of the current family's
// mask that the point's mask also holds, in increasing order; curve n
// takes the drawing palette's curve pen n mod 15; the curve the legend
// selected is drawn twice as wide. The ordinate spans the values shown
// inside the visible time span (UpdateRanges): zooming in on the time axis
// and then changing the points rescales it to that span only. An unset
// range becomes 0 to 1, a flat one v to v + 1.
//
// The frame (CTimePlotFrame) may hold the legend pane (CLegendWndTime,
// post/views/time_legend_wnd.h) at its side.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "post/time_curve_family.h"
#include "post/time_point.h"
#include "views/axes_frame.h"
#include "views/axes_view.h"

class CMenu;
class CMDIFrameWindow;

namespace ShowSpace {

class ShowDoc;
class CTimePointDialog;
class CLegendWndTime;
class CTimePlotFrame;

namespace TimePlotCommand {
inline constexpr UINT kLegend = 34005;
inline constexpr UINT kLegendOff = 34006;
inline constexpr UINT kPointDialog = 35615;
inline constexpr UINT kMonochrome = 35535;
inline constexpr UINT kXYPlot = 35520;
inline constexpr UINT kFirstFamily = 35655;
inline constexpr UINT kLastFamily = 35664;
inline constexpr UINT kNewWindow = 57648;
inline constexpr UINT kRemoveCurve = 35620;
}  // namespace TimePlotCommand

inline constexpr UINT kTimePlotResource = 140;
inline constexpr UINT kTimePlotContextMenu = 1102;
inline constexpr UINT kTimeLegendPaneId = 1082;
inline constexpr int kZoomCursor = 1075;

class TimePlotView : public CAxesView {
  public:
    struct Point {
        CTimePoint at;
        // Bit n set: the curve of code n is drawn for this point (bits 0-30).
        std::uint32_t mask = 0;
    };
    // One curve of the drawing order.
    struct Curve {
        int point = -1;  // pool index
        int code = -1;
    };

    // Grid lines and the closed box (markers are not drawn).
    TimePlotView();
    ~TimePlotView() override;

    ShowDoc* GetShowDoc() const;
    CTimePlotFrame* GetPlotFrame() const;

    // ---- Points (addressed by their pool index) ----
    // The index of the first point within the document's tolerance of
    // (x, y), reading nothing; otherwise a new point (mask 0 means every
    // family's codes) whose trend is read now. -1 when (x, y) lies in no
    // solved block or its values cannot be read (reported).
    int AddPoint(float x, float y, std::uint32_t mask);
    // The point gets the new place and its trend again; -1 when there is
    // no such point or the place lies in no solved block.
    int MovePoint(int index, float x, float y);
    // Frees the point; false when there is none.
    bool RemovePoint(int index);
    void RemoveAllPoints();
    // Null for an index that holds no point.
    Point* GetPoint(int index);
    const Point* GetPoint(int index) const;
    // The pool indexes of the points, in pool order.
    std::vector<int> PointIndexes() const;
    int PointCount() const;

    // ---- Families ----
    CTimeCurveFamilyCollection& GetFamilies() { return m_families; }
    CTimeCurveFamily* GetCurrentFamily() const { return m_pFamily; }
    int CurrentFamilyIndex() const { return m_families.IndexOf(m_pFamily); }
    // Family n becomes current when n is below the count; then
    // OnFamilyChanged.
    void SelectCurve(int n);
    std::uint32_t AllFamiliesMask() const;
    // Puts the family commands into a menu in place of entry 35655: the
    // key-0 family takes that entry, every other family is inserted right
    // after it (so they follow in reverse order), each with the id 35655 +
    // its index.
    void AddFamilyCommands(CMenu* menu);

    // ---- Updates ----
    // Mode 1: x over the layer times; 2: y over the values shown inside
    // the visible time span; 3: both. The family's limits are stored in
    // every case; true when the visible rectangle changed.
    bool UpdateRanges(int mode, CTimeCurveFamily* family = nullptr);
    // y range, redraw now, legend and point list refilled.
    void OnPointsChanged();
    // The ordinate's caption, then as OnPointsChanged.
    void OnFamilyChanged();
    // The highlighted curve; redrawn at once only when it changed.
    void SetHighlight(int point, int code);
    Curve GetHighlight() const { return m_highlight; }
    // The curves in drawing order (their pens are n mod 15).
    std::vector<Curve> CurveOrder() const;

    // ---- Point dialog ----
    // Command 35615: shows the dialog (made on first use; Close hides it,
    // and the next command shows it again, filled anew).
    CTimePointDialog* ShowPointDialog();
    CTimePointDialog* GetPointDialog() const { return m_pDialog.get(); }

    // One printed page: the plot, and beside it on the right the legend
    // when the frame shows one, as wide on the page as the pane is beside
    // the plot (the plot narrowed by that width). Pens of the print palette
    // (black and white when the plot is).
    void PrintPageWithLegend(CDC& dc);
    bool PrintWithLegendToPdf(const std::string& path);

    bool IsZoomMode() const { return m_bZoomMode; }
    bool IsBlackAndWhite() const { return m_bMonochrome; }
    void SetBlackAndWhite(bool on);
    const std::vector<float>& GetLayerTimes() const { return m_times; }

    // ---- Framework ----
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    void OnDraw(CDC* dc) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    // Escape leaves zoom mode (as a key, and as the character 27).
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnDestroy() override;

  private:
    void SetAxisCaptions(bool abscissa);
    void SetZoomMode(bool on);
    bool UpdateCommand(UINT id, CCmdUI* ui);
    bool RunCommand(UINT id);
    void RefreshPanes();

    std::vector<std::optional<Point>> m_points;
    std::vector<float> m_times;
    CTimeCurveFamilyCollection m_families;
    CTimeCurveFamily* m_pFamily = nullptr;
    Curve m_highlight;
    bool m_bZoomMode = false;
    bool m_bInitialised = false;
    std::unique_ptr<CTimePointDialog> m_pDialog;
};

class CTimePlotFrame : public CAxesFrame {
  public:
    static constexpr std::int32_t kWindowKind = 7;
    CTimePlotFrame();
    ~CTimePlotFrame() override;

    bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr) override;
    void InitialUpdateFrame(CDocument* doc, bool makeVisible) override;
    bool DestroyWindow() override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    TimePlotView* GetTimePlotView() const;
    // The legend pane at the frame's side (made on first use, then filled),
    // and closing it.
    CLegendWndTime* OpenLegendPane();
    void CloseLegendPane();
    CLegendWndTime* GetLegendPane() const;

  private:
    void UpdateTitle();
    bool LegendAlive() const;

    CLegendWndTime* m_pLegend = nullptr;
    HWND m_legendHwnd = nullptr;
};

// Opens (or activates) the time plot of `doc`: the existing one, else the
// time-plot template makes a frame next to the document's first field
// window and gives it its first update. Null when none can be made.
TimePlotView* OpenTimePlot(ShowDoc& doc);

// Makes a time plot window on `doc` in `main` (the time-plot template's
// frame factory); null when it cannot be made.
CTimePlotFrame* CreateTimePlotWindow(CDocument* doc, CMDIFrameWindow* main);

}  // namespace ShowSpace
