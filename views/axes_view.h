#pragma once
// The XY plot windows over the axes engine (plot_axes.h).
//
// CAxesPlot is what curve-drawing code talks to, whatever hosts the plot:
// a context, the layout record and the conversions between world values
// and device pixels counted from the axis origin, y up:
//     pixel = floor(v · scale + offset),   v = (pixel − offset + 0.5) / scale.
//
// CAxesView is a document view whose window covers only the plot area;
// its frame (CAxesFrame, axes_frame.h) paints the margins with the tick
// labels and captions. It zooms by rubber band (commands 32835 and 32836
// with a ten-step history), prints, copies and exports its picture (the
// whole picture, margins included). CAxesCtrl is the self-painting plot
// control of dialogs and property pages (the curve editor): a sunken
// border, the margins, the axes, and rubber bands reported to the parent as
// WM_NOTIFY with a PlotNotify.

#include <string>

#include "platform/win/controls.h"
#include "views/float_view.h"
#include "views/plot_axes.h"
#include "views/point_stringizer.h"
#include "views/rubber_band.h"
#include "views/zoom_history.h"

class CAxesFrame;

class CAxesPlot {
  public:
    // The export or print context when one is set, else the window's own.
    virtual CDC* GetDC() = 0;
    virtual PlotAxes& GetAxes() = 0;
    virtual PlotAxes& GetAxes2() { return GetAxes(); }
    // Corners converted separately: minimum from (left, top), maximum from
    // (right, bottom), not reordered.
    virtual FloatRect DeviceRectToWorld(const RECT& rect) const = 0;
    virtual FloatPoint DeviceToWorld(CPoint point) const = 0;
    // left = x of the minimum, top = its y − 1, right = x of the maximum
    // + 1, bottom = its y.
    virtual CRect WorldRectToDevice(const FloatRect& rect) const = 0;
    virtual CPoint WorldToDevice(FloatPoint point) const = 0;
    virtual void SetWorldRect(const FloatRect& rect, bool invalidate) = 0;

  protected:
    ~CAxesPlot() = default;
};

// The mapping a layout produces, shared by the plot hosts.
struct PlotMapping {
    double scale[2] = {1.0, 1.0};
    double offset[2] = {0.5, 0.5};

    CPoint ToDevice(FloatPoint p) const;
    FloatPoint ToWorld(CPoint p) const;
    CRect RectToDevice(const FloatRect& r) const;
    FloatRect RectToWorld(const RECT& r) const;
};

class CAxesView : public CExportableView, public CAxesPlot, public CTrackingHost {
  public:
    // Axis option flags: bit 0 grid lines, bit 1 the closed box.
    CAxesView(int flags = 3, const char* xCaption = "L", const char* xUnit = "(cm)",
              const char* yCaption = "Displacement {gd} (7", const char* yUnit = "cm)");
    ~CAxesView() override;

    bool CreateView(CWnd* parent, CDocument* doc, UINT id = AFX_IDW_PANE_FIRST,
                    DWORD style = WS_CHILD | WS_VISIBLE, const RECT& rect = CRect()) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;

    // ---- CAxesPlot ----
    CDC* GetDC() override;
    PlotAxes& GetAxes() override { return m_axes; }
    FloatRect DeviceRectToWorld(const RECT& rect) const override { return m_map.RectToWorld(rect); }
    FloatPoint DeviceToWorld(CPoint point) const override { return m_map.ToWorld(point); }
    CRect WorldRectToDevice(const FloatRect& rect) const override {
        return m_map.RectToDevice(rect);
    }
    CPoint WorldToDevice(FloatPoint point) const override { return m_map.ToDevice(point); }
    void SetWorldRect(const FloatRect& rect, bool invalidate) override;

    // ---- CExportableView ----
    CSize GetClientSize() const override;
    void BeginMetafileExport(CDC* dc, int width, int height) override;
    void BeginBitmapExport(CDC* dc, int width, int height) override;
    void EndExport(CDC* dc) override;
    bool IsMonochrome() const override { return m_bMonochrome; }
    UINT GetContextBarId() const override { return 59397; }
    // The axes; derived views draw their curves after it in the same
    // mapping and clip.
    void OnDraw(CDC* dc) override;
    void PrepareDC(CDC* dc) override;

    // ---- Further operations ----
    virtual void SaveState();
    virtual void RestoreState();
    FloatRect GetWorldRect() const { return m_world; }
    FloatRect GetVisibleRect() const { return m_visible; }
    CRect GetVisibleDeviceRect() const { return WorldRectToDevice(m_visible); }
    void SetVisibleRect(const FloatRect& rect) { m_visible = rect; }
    void ClearDrawDC() { m_pDrawDC = nullptr; }
    // Tick labels and captions around the plot of an export or print, with
    // the clip lifted.
    virtual void DrawFrameDecorations(CDC* dc);
    static constexpr int kWindowKind = 6;

    // Placed by the frame: `full` is the rectangle the whole picture takes
    // in the frame's client area; the view lays the axes out for it and
    // shrinks itself to the plot area.
    void PlaceInFrame(const CRect& full);
    // Zoom: 32835 pushes the visible rectangle and zooms to the band (a
    // band of at most 2 x 2 pixels zooms in by 2 around its centre); 32836
    // goes back one step, nothing with an empty history. `rect` is in the
    // view's logical pixels (y up from the axis origin).
    void OnRubberBandDone(UINT command, const RECT& rect);
    // The wheel: a notch moves the plotted range a tick step up or down,
    // with Shift left or right; with Ctrl it zooms the range asked for about
    // the pointer by kWheelZoom per notch (in when turned away from the
    // user) through the zoom history, so zoom back undoes it. The axes then
    // round the range out to whole ticks, as after every zoom.
    static constexpr float kWheelZoom = 1.25f;
    bool OnMouseWheel(UINT flags, short delta, CPoint point) override;

    bool PrintToPdf(const std::string& path);
    // The picture as one printed page, on a started page of `dc`.
    void PrintPage(CDC& dc);
    // The picture on the clipboard as a bitmap of the size and depth only
    // (the automation's copy; sizes capped as for every client).
    bool CopyPictureToClipboard(int width, int height, int depth);
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CWnd* GetTrackingWindow() override { return this; }
    void SetTrackingBand(CRubberBand* band) override { m_pBand = band; }
    CRubberBand* GetTrackingBand() const override { return m_pBand; }

    CAxesFrame* GetAxesFrame() const;
    const ZoomHistory& GetZoomHistory() const { return m_history; }
    PointStringizer& GetStringizer() { return m_stringizer; }
    int GetFlags() const { return m_flags; }
    const PlotMapping& Mapping() const { return m_map; }
    bool IsExporting() const { return m_bExporting; }

  protected:
    void BeginExport(CDC* dc, int width, int height, double fontFactor);
    // Runs the layout for a picture of the size; answers the shown flag.
    bool RunLayout(int width, int height);
    // A screen point in the plot's pixels (from the axis origin, y up).
    CPoint ScreenToPlot(CPoint point) const;

    int m_flags;
    FloatRect m_world{0.0f, 0.0f, 1.0f, 1.0f};
    FloatRect m_visible{0.5f, 0.5f, 0.5f, 0.5f};
    PlotMapping m_map;
    PlotAxes m_axes;
    PlotAxes m_backup;
    CSize m_client;
    struct Saved {
        FloatRect visible;
        PlotMapping map;
        CSize client;
        int frameWidth = 0, frameHeight = 0;
        bool shown = true;
    } m_saved;
    CDC* m_pDrawDC = nullptr;
    bool m_bMonochrome = false;
    bool m_bExporting = false;
    PointStringizer m_stringizer{1};
    ZoomHistory m_history;
    std::unique_ptr<CClientDC> m_ownDC;
    CRubberBand* m_pBand = nullptr;
    // Without a CAxesFrame (a view in some other frame) the view keeps the
    // frame's part itself.
    int m_ownPlotWidth = 0, m_ownPlotHeight = 0;
    bool m_ownShown = true;
    int m_wheelRest = 0;  // part of a notch not acted on yet
};

// What CAxesCtrl tells its parent when a rubber band ends.
struct PlotNotify {
    NMHDR hdr;
    int left = 0, top = 0, right = 0, bottom = 0;  // plot pixels from the axis origin, y up
};
inline constexpr UINT kPlotNotifyLeft = static_cast<UINT>(-2);
inline constexpr UINT kPlotNotifyRight = static_cast<UINT>(-5);

class CAxesCtrl : public CStatic, public CAxesPlot, public CTrackingHost {
  public:
    CAxesCtrl(int flags = 3, const char* xCaption = "", const char* xUnit = "",
              const char* yCaption = "", const char* yUnit = "");
    ~CAxesCtrl() override;

    // A self-drawn control whose plot is `rect`'s size (the window grows by
    // 4 pixels for the border).
    bool Create(const RECT& rect, CWnd* parent, UINT id);
    // Taking over a static of a dialog: its size becomes the plot size.
    void PreSubclassWindow() override;

    CDC* GetDC() override;
    PlotAxes& GetAxes() override { return m_axes; }
    FloatRect DeviceRectToWorld(const RECT& rect) const override { return m_map.RectToWorld(rect); }
    FloatPoint DeviceToWorld(CPoint point) const override { return m_map.ToWorld(point); }
    CRect WorldRectToDevice(const FloatRect& rect) const override {
        return m_map.RectToDevice(rect);
    }
    CPoint WorldToDevice(FloatPoint point) const override { return m_map.ToDevice(point); }
    void SetWorldRect(const FloatRect& rect, bool invalidate) override;

    // Sets on `dc` the mapping, origin and clip of the plot area for the
    // derived class's painting.
    void ClipToPlotArea(CDC& dc) const;
    // Derived controls draw their curves here (the plot area's mapping and
    // clip are set).
    virtual void DrawPlot(CDC& /*dc*/) {}

    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CWnd* GetTrackingWindow() override { return this; }
    void SetTrackingBand(CRubberBand* band) override { m_pBand = band; }
    CRubberBand* GetTrackingBand() const override { return m_pBand; }

    bool IsShown() const { return m_bShown; }
    CSize PlotSize() const { return CSize(m_width, m_height); }
    FloatRect GetVisibleRect() const { return m_visible; }
    // The rectangle a band may cover (client pixels, y down).
    CRect BandLimit() const;
    // Whether a point (client pixels) lies where a band may start.
    bool InPlotArea(CPoint point) const;

  protected:
    void TakeSize(int width, int height);
    void StartBand(CPoint point, UINT code);

    int m_flags;
    bool m_bShown = true;
    FloatRect m_world{0.0f, 0.0f, 1.0f, 1.0f};
    FloatRect m_visible{0.0f, 0.0f, 1.0f, 1.0f};
    PlotMapping m_map;
    PlotAxes m_axes;
    int m_width = 0;
    int m_height = 0;
    CDC* m_pDrawDC = nullptr;
    CRubberBand* m_pBand = nullptr;
};
