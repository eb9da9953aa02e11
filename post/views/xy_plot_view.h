#pragma once
// The XY plot window: XYPlotView draws local quantities along the contour
// of one field view (a contour of one branch) against the distance from
// its start, one curve per quantity of the shown group; CXYPlotFrame is its
// document window (template 138) with the legend pane (CLegendWndXY,
// legend_xy.h) docked at its side.
//
// Groups: the family's curve groups (IResultFamily::CurveGroups), each with
// its own ordinate limits and mask of drawn quantities; one group shows at
// a time. The view refreshes when its field view's contour or picture
// changes (hints 2 and 3 from it), when the length unit or the time layer
// changes (hints 4 and 5 from any view); a contour that is not one branch
// of some length closes the window, and so does the field view going.
//
// Drawing: curve n of the group is drawn with the palette's series pen
// n + 1 (black and white when the view is), through every piece of every
// line part the contour walker gives in solved blocks; with the markers
// option, markers every 72 logical units staggered by curve (x = 72 (k + 1)
// / curves + 72 m); vertical lines mark the start of every free or
// step-start part and the contour's end, above the highest curve there.
//
// Commands: 35521 settings (xy_plot_dialog.h), 34005 legend on or off,
// 34006 legend off, 32835 zoom mode, 32836 zoom back, 32839 zoom in at the
// centre, 32711 save the picture, 35535 black and white, 35522 and 35523
// go to the field view, 59440 moves the document to the chosen time.

#include <cstdint>
#include <string>
#include <vector>

#include "post/contour_ranges.h"
#include "post/views/field_view_link.h"
#include "views/axes_frame.h"
#include "views/axes_view.h"

class CMDIFrameWindow;

namespace ShowSpace {

class ShowDoc;
class FieldView;
class IResultFamily;
class CLegendWndXY;
class CXYPlotFrame;

// One group of the plot: its codes (the first is the key that names it),
// its ordinate limits (FLT_MAX and -FLT_MAX while unset) and the mask of
// the codes drawn.
struct XYCurveGroup {
    std::vector<int> codes;
    float min = 3.4028235e38f;
    float max = -3.4028235e38f;
    std::uint32_t mask = 0;

    int Key() const { return codes.empty() ? -1 : codes.front(); }
    bool IsUnset() const { return min == 3.4028235e38f && max == -3.4028235e38f; }
};

namespace XYCommand {
inline constexpr UINT kSettings = 35521;
inline constexpr UINT kLegend = 34005;
inline constexpr UINT kCloseLegend = 34006;
inline constexpr UINT kZoomMode = 32835;
inline constexpr UINT kZoomBack = 32836;
inline constexpr UINT kZoomIn = 32839;
inline constexpr UINT kSavePicture = 32711;
inline constexpr UINT kMonochrome = 35535;
inline constexpr UINT kIntegrals = 35522;
inline constexpr UINT kTable = 35523;
inline constexpr UINT kSetTimeLayer = 59440;
inline constexpr UINT kGridExport = 32712;
}  // namespace XYCommand

// Option bits of the plot.
namespace XYOption {
inline constexpr int kGrid = 0x01;
inline constexpr int kBox = 0x02;
inline constexpr int kMarkers = 0x10;
inline constexpr int kDefault = kGrid | kBox | kMarkers;
}  // namespace XYOption

inline constexpr UINT kXYPlotMenu = 176;
// Markers are this many logical units apart.
inline constexpr int kMarkerSpacing = 72;

class XYPlotView : public CAxesView {
  public:
    XYPlotView();
    ~XYPlotView() override;

    // ---- Before the window is made ----
    // The field view whose contour is plotted; the groups start from the
    // family's table with the field view's colour quantity shown.
    void SetFieldView(FieldView* view);
    // Another plot's field view, current group with its mask, options and
    // black-and-white setting (the other groups start with their key).
    void CopySettingsFrom(const XYPlotView& other);

    FieldView* GetFieldView() const { return m_field.Get(); }
    ShowDoc* GetShowDoc() const;
    IResultFamily* GetFamily() const { return m_family.get(); }
    CXYPlotFrame* GetPlotFrame() const;

    // ---- Groups and options ----
    const std::vector<XYCurveGroup>& GetGroups() const { return m_groups; }
    void SetGroups(const std::vector<XYCurveGroup>& groups) { m_groups = groups; }
    int GetCurrentGroup() const { return m_current; }
    void SetCurrentGroup(int index);
    XYCurveGroup* CurrentGroup();
    int GetOptions() const { return m_flags; }
    void SetOptions(int options) { m_flags = options; }
    bool IsBlackAndWhite() const { return m_bMonochrome; }
    void SetBlackAndWhite(bool on);
    int GetVisibleCurves() const { return m_visibleCurves; }
    bool IsZoomMode() const { return m_zoomMode; }
    // The ranges of the family's codes along the contour (as last
    // refreshed), kPlotRangeCount of them; entries past the family's codes
    // stay empty.
    static constexpr int kPlotRangeCount = 32;
    const FloatRange* GetCodeRanges() const { return m_ranges; }

    // The group's limits: the union of the ranges of its drawn codes.
    void ComputeGroupRange(XYCurveGroup& group) const;
    // The same for the phasor part `part` (IResultFamily::SetValuePartSource)
    // along the contour, whichever part the plot shows.
    void ComputeGroupRangeForPart(XYCurveGroup& group, int part);

    // ---- Phasor part ----
    // The part the curves, captions and ranges are of: at first the one the
    // field view's colour map shows (or the copied plot's); -1 for a family
    // without parts. Setting it refreshes the ranges and the axes.
    int GetValuePart() const { return m_part; }
    void SetValuePart(int part);
    // Ranges along the contour, the groups' limits, the home x range (the
    // contour's length) and the axes; closes the window when the contour
    // is not one branch of some length.
    void Refresh();
    // Captions, the current group's limits rounded out, the visible
    // rectangle; the legend marks the current group.
    void UpdateAxes();
    // The legend's choice: a stored local code (below the family's
    // LocalCount) makes the group with that key
    // current; a mask other than 0xFFFF becomes the current group's mask.
    void SelectCurves(int code, std::uint32_t mask);
    // Applies the settings dialog's groups, current group and options.
    void ApplySettings(const std::vector<XYCurveGroup>& groups, int current, int options);

    // ---- Drawing ----
    // Markers along the segment from `a` to `b` (logical units, a.x <= b.x)
    // for curve `stagger` of the visible ones, in marker style `style`.
    void DrawMarkers(CDC& dc, CPoint a, CPoint b, int stagger, int style);
    // One marker of a style at a point (also the legend's): 1 mm half
    // sizes; in colour a circle filled with the curve's colour, in black
    // and white a fill by style % 4 and a shape by style / 4 (circle,
    // square, triangle up, triangle down).
    static void DrawCurveMarker(CDC& dc, CPoint at, int style, bool blackAndWhite, bool yUp);
    void OnDraw(CDC* dc) override;
    // One printed page (commands 57607, 57608 and the preview): the plot,
    // and beside it on the right the legend when the frame shows one, as
    // wide on the page as the pane is beside the plot (the plot narrowed by
    // that width). Pens of the print palette, black and white when the plot
    // is; the palette in use before is put back.
    void PrintPageWithLegend(CDC& dc, bool preview = false);
    bool PrintWithLegendToPdf(const std::string& path);

    // ---- Window ----
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnDestroy() override;

    void ShowContextMenu(CPoint screen);
    // The plot point under the pointer (device pixels, y up) in the status
    // bar's coordinates pane, each value with its unit: the length along
    // the contour in the results' length unit, the current group's quantity
    // in its own ("12.5 mm, 9612.4 V/m"), as the axes name them, each with
    // as many decimals as one pixel of the present zoom resolves.
    void ShowPointerCoordinates(CPoint device);

  private:
    void InitGroups(const XYPlotView* source);
    bool UpdateCommand(UINT id, CCmdUI* ui);
    bool RunCommand(UINT id);
    void SetZoomMode(bool on);
    void OnLeftButton(CPoint client);
    void CloseWindow();
    void DrawMarkerLine(CDC& dc, FloatPoint at);

    FieldViewLink m_field;
    std::unique_ptr<IResultFamily> m_family;
    std::vector<XYCurveGroup> m_groups;
    int m_current = 0;
    int m_part = -1;
    int m_visibleCurves = 0;
    bool m_zoomMode = false;
    bool m_contourHold = false;
    bool m_closing = false;
    bool m_initialised = false;
    double m_length = 0.0;
    FloatRange m_ranges[kPlotRangeCount];
    int m_lastMarkerX = -2147483647;
    // What CopySettingsFrom took, applied once the family is known.
    struct Copied {
        bool set = false;
        int current = 0;
        int part = -1;
        std::uint32_t mask = 0;
    } m_copied;
};

class CXYPlotFrame : public CAxesFrame {
  public:
    static constexpr UINT kResourceId = 138;
    static constexpr std::int32_t kWindowKind = 4;
    static constexpr UINT kLegendPaneId = 1082;
    static constexpr UINT kCmdNewWindow = 57648;
    static constexpr UINT kMsgClose = WM_APP + 0x138;

    CXYPlotFrame();
    ~CXYPlotFrame() override;

    XYPlotView* GetPlotView() const;
    // The legend pane: opened (or the open one), closed; null when there is
    // none.
    CLegendWndXY* OpenLegendPane();
    void CloseLegendPane();
    CLegendWndXY* GetLegendPane() const;

    bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr) override;
    void InitialUpdateFrame(CDocument* doc, bool makeVisible) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool DestroyWindow() override;
    // The legend pane never takes more than half the frame (the field
    // window's rule for its side panes), so that a small window still shows
    // the plot.
    void RecalcLayout(bool notify = true) override;

  private:
    void UpdateTitles();

    CLegendWndXY* m_legend = nullptr;
    HWND m_legendHwnd = nullptr;
};

// Makes an XY plot window of `doc` in `main`, its view taking the field
// view (and, from another plot, the settings) of `creating`: a field frame
// or an XY plot frame. Null when it cannot be made. The caller gives it its
// initial update.
CXYPlotFrame* CreateXYPlotWindow(ShowDoc* doc, CMDIFrameWindow* main, CFrameWnd* creating);

}  // namespace ShowSpace
