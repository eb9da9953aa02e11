#pragma once
// CAxesViewAlone: an XY plot view that draws its whole picture itself
// (plot, ticks, tick labels, captions) inside an ordinary frame, with its
// own zoom mode: a left-button rubber band that shows the world point under
// its corner, a ten-step history, printing and picture export. The
// circuit time plots derive from it.
//
// PlotCurve is a polyline of world points with a pen style; CCurvePen the
// pen of a style (one of the palette's fifteen curve pens, borrowed, or a
// pen of its own); PlotCaption the texts that describe a curve or an axis.

#include <string>
#include <vector>

#include "platform/win/gdi_objects.h"
#include "views/axes_view.h"

class CAxesViewAlone;

// Index 0..14 names a curve pen of the drawing palette; any other index an
// explicit pen of colour, width and style.
struct CurvePenStyle {
    int index = 0;
    COLORREF colour = 0;
    int width = 0;
    int style = 0;
};

class CCurvePen {
  public:
    static constexpr int kPaletteCurvePens = 15;
    explicit CCurvePen(const CurvePenStyle& style);
    ~CCurvePen() = default;
    CCurvePen(const CCurvePen&) = delete;
    CCurvePen& operator=(const CCurvePen&) = delete;

    CPen* GetPen() { return m_pPen; }
    bool IsOwn() const { return m_pPen == &m_own; }

  private:
    CPen m_own;
    CPen* m_pPen = nullptr;
};

class PlotCurve {
  public:
    void SetStyleIndex(int index) { m_style.index = index; }
    void SetStyle(const CurvePenStyle& style) { m_style = style; }
    // The style; for a palette index, colour, width and style are read from
    // the palette pen, otherwise the stored fields with index −1.
    CurvePenStyle GetPenStyle() const;
    // Minimum corner at the largest float and maximum at minus it for an
    // empty curve; else the points' bounds.
    FloatRect GetBounds() const;
    // A polyline through the points in the plot's context and mapping.
    bool Draw(CAxesPlot& plot) const;

    std::vector<FloatPoint> points;

  private:
    CurvePenStyle m_style;
};

class PlotCaption {
  public:
    // Each non-zero id loads that resource string.
    PlotCaption(unsigned unitId = 0, unsigned nameId = 0, unsigned descriptionId = 0);

    std::string unit = " ";
    std::string name;
    std::string description;
    void* owner = nullptr;
    float scale = 1.0f;
};

class CAlonePlotRubberBand : public CRubberBand {
  public:
    CAlonePlotRubberBand(CAxesViewAlone* view, CPoint start);
    // Shows the world point under the moving corner in the status bar, then
    // draws.
    void Draw(CDC* dc, const RECT& last, bool hasLast, bool visible) override;

  private:
    CAxesViewAlone* m_pAlone;
};

class CAxesViewAlone : public CExportableView, public CAxesPlot, public CTrackingHost {
  public:
    static constexpr int kInset = 4;
    // Axis option flags: bit 0 grid, bit 1 closed box (bit 4 not read).
    CAxesViewAlone();
    ~CAxesViewAlone() override;

    void SetAxisCaptions(const char* xCaption, const char* xUnit, const char* yCaption,
                         const char* yUnit);
    FloatPoint ClientToWorld(CPoint point, CDC* dc = nullptr) const;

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
    void BeginMetafileExport(CDC* dc, int width, int height) override;
    void BeginBitmapExport(CDC* dc, int width, int height) override;
    void EndExport(CDC* dc) override;
    bool IsMonochrome() const override { return m_bMonochrome; }
    // Background, captions, tick labels, axes; ends with the plot area's
    // mapping and clip set for the derived views' curves.
    void OnDraw(CDC* dc) override;

    void SaveState();
    void RestoreState();
    FloatRect GetWorldRect() const { return m_world; }
    FloatRect GetVisibleRect() const { return m_visible; }
    // The picture size: the stored one while a context is set, else the
    // client size less 2 pixels each way.
    CSize GetPictureSize() const;
    bool IsShown() const { return m_bShown; }
    bool InZoomMode() const { return m_bZoomMode; }
    const ZoomHistory& GetZoomHistory() const { return m_history; }
    PointStringizer& GetStringizer() { return m_stringizer; }
    int GetFlags() const { return m_flags; }

    // Zoom with a band in client pixels (y down): 32835 pushes the world
    // rectangle and zooms (a band of at most 2 x 2 zooms in by 2), 32836
    // goes back (nothing with an empty history).
    void OnRubberBandDone(UINT command, const RECT& rect);
    bool PrintToPdf(const std::string& path);

    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd* oldWnd) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CWnd* GetTrackingWindow() override { return this; }
    void SetTrackingBand(CRubberBand* band) override { m_pBand = band; }
    CRubberBand* GetTrackingBand() const override { return m_pBand; }

  protected:
    void Relayout();
    void BeginExport(CDC* dc, int width, int height, double fontFactor);

    PlotAxes m_axes;
    CSize m_picture;
    PlotMapping m_map;
    FloatRect m_visible{0.0f, 0.0f, 1.0f, 1.0f};
    FloatRect m_world{0.0f, 0.0f, 1.0f, 1.0f};
    bool m_bZoomMode = false;
    ZoomHistory m_history;
    PointStringizer m_stringizer{1};
    int m_flags = 19;
    CDC* m_pDrawDC = nullptr;
    bool m_bMonochrome = false;
    bool m_bShown = true;
    struct Saved {
        PlotMapping map;
        FloatRect visible;
        PlotAxes axes;
        CSize picture;
        bool shown = true;
        bool valid = false;
    } m_saved;
    std::unique_ptr<CClientDC> m_ownDC;
    CRubberBand* m_pBand = nullptr;
};
