#pragma once
// The common drawing view of every window that draws a plane picture in
// world units (model editor, circuit editor, field pictures).
//
// CExportableView is the base the picture export (view_data_source.h) and
// the XY plot views share: a view that can draw itself into a foreign
// context between BeginMetafileExport / BeginBitmapExport and EndExport.
//
// CFloatView owns the mapping between world coordinates (floats, y up) and
// the client pixels: logical x runs right and logical y up from the bottom
// pixel row (anisotropic, window extent 1000 x 1000, viewport extent
// 1000 x -1000, viewport origin (0, cy - 1)), and per axis
//     device = floor(s · w + o),   world = (d − o + 0.5) / s.
// Every change of scale or position goes through SetWorldRect (the free
// axis centred or pinned to the extent), ScrollBy or OnSize: zoom to fit,
// zoom by rubber band with a ten-step history, scrolling over the
// document's extent with its own scroll bars, resizing that keeps the scale
// and the bottom-left world point, printing scaled to the page and exports.
//
// CFloatFrame is the document window of these views: commands reach the
// active view first.
//
// CMouseTracker keeps the last mouse positions of a view for automation
// clients.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/geometry.h"
#include "base/observer.h"
#include "platform/com/hresult.h"
#include "platform/com/variant.h"
#include "platform/win/frame_window.h"
#include "platform/win/mdi.h"
#include "ui/child_frame.h"
#include "views/point_stringizer.h"
#include "views/rubber_band.h"
#include "views/view_grid.h"
#include "views/zoom_history.h"

class CPrintDC;
class CDC;
class CClientDC;
class CFloatDoc;
class CRubberBand;
class CSideDockBars;

// Command ids of the drawing and plot views.
namespace ViewCommand {
inline constexpr UINT kZoom = 32835;
inline constexpr UINT kZoomBack = 32836;
inline constexpr UINT kZoomFit = 32837;
inline constexpr UINT kZoomFitCircuit = 32838;
inline constexpr UINT kZoomIn = 32839;
inline constexpr UINT kCopy = 57634;
inline constexpr UINT kSavePicture = 32711;
inline constexpr UINT kRedraw = 35617;
inline constexpr UINT kPrint = 57607;
inline constexpr UINT kPrintDirect = 57608;
inline constexpr UINT kPrintPreview = 57609;
}  // namespace ViewCommand

// Opens the print preview of a view's picture: `drawPage` draws the page on
// a started page of the context; the preview's Print sends the view its
// print command. When no preview can be made the user is told (string
// kIdsNoPrintPreview).
void OpenViewPrintPreview(CWnd* view, std::function<void(CPrintDC& dc)> drawPage);

// A view's Print: asks for the PDF file to print to and runs `print` on
// it; a failure is shown (string kIdsPrintFailed). Cancelling does nothing.
void PrintViewToChosenFile(const std::function<bool(const std::string& path)>& print);

// Texts of the views' printing.
inline constexpr unsigned kIdsNoPrintPreview = 35433;
inline constexpr unsigned kIdsPrintFailed = 35434;
inline constexpr unsigned kIdsPdfFilter = 35435;

class CExportableView : public CViewWindow {
  public:
    // Width and height of the client area.
    virtual CSize GetClientSize() const;
    // Prepares `dc` for a picture of width × height logical units.
    virtual void BeginMetafileExport(CDC* dc, int width, int height) = 0;
    virtual void BeginBitmapExport(CDC* dc, int width, int height) = 0;
    virtual void EndExport(CDC* dc) = 0;
    virtual bool IsMonochrome() const { return false; }
    // The main frame's tool bar of this kind of view (0: none).
    virtual UINT GetContextBarId() const { return 0; }
    // Draws the picture in the prepared context.
    virtual void OnDraw(CDC* dc) = 0;
    // Sets the view's mapping on a paint context before OnDraw.
    virtual void PrepareDC(CDC* /*dc*/) {}

    void OnPaint() override;
};

// The last mouse positions of a view: six slots of flags and two points
// (A: snapped to the first grid, B: to the second), empty until filled.
class CMouseTracker {
  public:
    enum Slot { kCurrent = 0, kClickLeft, kClickRight, kClick, kCorner1, kCorner2, kSlots };
    static constexpr double kEmpty = -3.4028234663852886e38;
    static constexpr int kSelectB = 0x1000;

    struct Entry {
        int flags = 0;
        double ax = kEmpty, ay = kEmpty, bx = kEmpty, by = kEmpty;
        bool IsEmpty() const { return bx == kEmpty; }
    };

    // A click fills the click slots (the left and right ones by flag bits
    // 0 and 1) from the rectangle's minimum corner; a drag the two corners.
    void Record(bool isClick, const FloatRect& world, int flags, const SnapGrid* gridA,
                const SnapGrid* gridB);
    void TrackPoint(double x, double y, int flags, const SnapGrid* gridA, const SnapGrid* gridB);
    void TrackLayers(double x, double y, int flags, const SnapGrid* gridA, const SnapGrid* gridB);
    const Entry& Get(Slot slot) const { return m_slots[slot]; }
    // The point of a slot (B with kSelectB in `selector`); false when empty.
    bool Read(Slot slot, int selector, double* x, double* y, int* flags) const;

  private:
    void Fill(Slot slot, double x, double y, int flags, const SnapGrid* gridA,
              const SnapGrid* gridB);
    Entry m_slots[kSlots];
};

class CFloatView : public CExportableView,
                   public MultiPointableObject<CFloatView>,
                   public CTrackingHost {
  public:
    static constexpr int kIsotropic = 7;
    static constexpr int kAnisotropic = 8;

    CFloatView(double fitMargin = 0.05, double scrollMargin = 0.05, int kind = kIsotropic,
               bool hasScrollBars = true);
    ~CFloatView() override;
    ListType& GetObserverList() override;

    // ---- Creation ----
    // Creates the window (with both scroll bars when the view has them).
    bool CreateView(CWnd* parent, CDocument* doc, UINT id = AFX_IDW_PANE_FIRST,
                    DWORD style = WS_CHILD | WS_VISIBLE, const RECT& rect = CRect()) override;
    void OnInitialUpdate() override;
    // Hint 1: the extent changed (scroll bars follow); others repaint.
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;

    // ---- Conversions (single precision, rounded at every step) ----
    FloatPoint DeviceToWorld(int x, int y) const;
    CPoint WorldToDevice(float wx, float wy) const;
    CRect WorldRectToDevice(const FloatRect& r) const;
    FloatRect DeviceRectToWorld(const RECT& r) const;
    // A client point through the context's logical mapping (the view's own
    // when null), then to world.
    FloatPoint ClientToWorld(CPoint point, CDC* dc = nullptr) const;
    // The export or print context when one is set, else the view's own.
    CDC* GetDrawDC() const;
    // DeviceRectToWorld of the client rectangle; clears the was-maximised
    // flag.
    FloatRect GetVisibleRect();

    // ---- CExportableView ----
    CSize GetClientSize() const override;
    void BeginMetafileExport(CDC* dc, int width, int height) override;
    void BeginBitmapExport(CDC* dc, int width, int height) override;
    void EndExport(CDC* dc) override;
    bool IsMonochrome() const override { return m_bMonochrome; }
    void OnDraw(CDC* dc) override;
    void PrepareDC(CDC* dc) override;

    // ---- Further virtual operations ----
    virtual bool IsPolar() const { return false; }
    virtual double GetArcAngle() const { return 0.0; }
    virtual FloatPoint SnapPoint(FloatPoint world) const { return world; }
    virtual void FitRectToSize(const FloatRect& rect, CSize size, bool invalidate);
    virtual void SetWorldRect(const FloatRect& rect, bool invalidate);
    virtual void SaveViewState();
    virtual void RestoreViewState();
    virtual FloatRect GetVisibleWorldRect() const { return m_visible; }
    virtual void SetVisibleWorldRect(const FloatRect& rect) { m_visible = rect; }
    virtual CRect GetVisibleDeviceRect() const { return WorldRectToDevice(GetVisibleWorldRect()); }
    virtual void SetDrawDC(CDC* dc) { m_pDrawDC = dc; }
    virtual void ClearDrawDC() { m_pDrawDC = nullptr; }
    // The document's extent (its four view parameters); (0, 0, 1, 1)
    // without a document.
    virtual FloatRect GetDocumentExtent() const;

    // ---- Zoom and scroll ----
    void ZoomToFit();
    // Commands 32835 (zoom in: a band of at most 2 x 2 units zooms by 2
    // around its centre) and 32836 (zoom back; an empty history shows twice
    // the visible area).
    void OnRubberBandDone(UINT command, const RECT& rect);
    // Scroll code: horizontal SB_ code in the low byte, vertical in the
    // high byte (0xFF: none). Answers whether the view moved.
    bool OnScroll(UINT scrollCode, UINT pos, bool doScroll = true) override;
    bool OnScrollBy(CSize sizeScroll, bool doScroll = true) override;
    // World units; clamped to the scrollable area.
    bool ScrollBy(double dx, double dy, bool doScroll);
    // The mouse wheel scrolls as the scroll bars' arrows do, one line per
    // notch (with Shift, horizontally); with Ctrl it zooms about the
    // pointer by kWheelZoom per notch (in when turned away from the user),
    // each turn a step of the zoom history. Part notches add up.
    static constexpr float kWheelZoom = 1.25f;
    bool OnMouseWheel(UINT flags, short delta, CPoint point) override;
    // Zooms by `factor` (above 1: in) keeping the world point under the
    // client point where it is; the rectangle before goes to the history.
    void ZoomAbout(CPoint point, float factor);
    // Flag 2: pages (and scroll factors); flag 4: positions.
    void UpdateScrollBars(int flags);
    // The scrollable world area: the extent grown by the scroll margin.
    FloatRect GetScrollArea() const;

    // ---- Mouse tracking for automation ----
    // The automation entries over the tracker: the current position, the
    // two corners of the last dragged rectangle, the last click. `useB`
    // selects the points snapped to the second grid. E_POINTER for a
    // missing required out pointer, S_FALSE for an empty slot; `ok` becomes
    // VARIANT_TRUE when a point object was made.
    HRESULT GetTrackedPoint(VARIANT_BOOL useB, int* flagsOut, IDispatch** pointOut);
    HRESULT GetTrackedRect(VARIANT_BOOL useB, IDispatch** corner1, IDispatch** corner2,
                           int* flagsOut, VARIANT_BOOL* ok);
    HRESULT GetTrackedClick(VARIANT_BOOL useB, IDispatch** pointOut, int* flagsOut,
                            VARIANT_BOOL* ok);
    void TrackDeviceRect(const RECT& rect, int flags, const SnapGrid* gridA, const SnapGrid* gridB);
    CMouseTracker& GetMouseTracker() { return m_tracker; }
    // The rubber line of an edge being drawn (straight, or the arc of
    // GetArcAngle), in raster operation `rop`.
    void DrawRubberLine(CDC* dc, const POINT points[2], int rop);

    // ---- Printing and pictures ----
    // Prints the view to a PDF file (one page); false when it cannot be
    // written.
    bool PrintToPdf(const std::string& path);
    // Draws the picture into a printer context (page already started).
    virtual void OnPrint(CDC* dc);
    // Copies the picture to the clipboard in every picture format; with a
    // size, as a bitmap of that size and depth only (automation).
    void OnEditCopy();
    bool CopyPictureToClipboard(int width, int height, int depth);
    // Asks for a file and format and saves the picture.
    bool OnSavePicture();

    // ---- Messages ----
    // While a rubber band tracks, the view's messages go to it first.
    CWnd* GetTrackingWindow() override { return this; }
    void SetTrackingBand(CRubberBand* band) override { m_pBand = band; }
    CRubberBand* GetTrackingBand() const override { return m_pBand; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnDestroy() override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    bool OnEraseBkgnd(void* dc) override;

    // ---- State, for derived views and tests ----
    float OriginX() const { return m_ox; }
    float OriginY() const { return m_oy; }
    float ScaleX() const { return m_sx; }
    float ScaleY() const { return m_sy; }
    int ClientWidth() const { return m_cx; }
    int ClientHeight() const { return m_cy; }
    const ZoomHistory& GetZoomHistory() const { return m_history; }
    PointStringizer& GetStringizer() { return m_stringizer; }
    int GetViewKind() const { return m_kind; }
    bool HasScrollBars() const { return m_bHasScrollBars; }
    bool IsExporting() const { return m_bMetafileExport || m_bBitmapExport; }
    void SetMonochrome(bool on) { m_bMonochrome = on; }

  protected:
    // Sets the y-up mapping with viewport origin (0, height - 1).
    static void SetYUpMapping(CDC& dc, int height);
    CFloatDoc* GetFloatDoc() const;

    double m_fitMargin;
    double m_scrollMargin;
    int m_kind;
    bool m_bHasScrollBars;
    CMouseTracker m_tracker;
    ZoomHistory m_history;
    float m_kx = 1.0f, m_ky = 1.0f;
    int m_frameLeft = 0, m_frameBottom = 0, m_frameWidth = 0, m_frameHeight = 0;
    bool m_bWasMaximized = false;
    int m_cx = 0, m_cy = 0;
    PointStringizer m_stringizer{1};
    float m_ox = 0.5f, m_oy = 0.5f;
    float m_sx = 1.0f, m_sy = 1.0f;
    FloatRect m_visible{0.5f, 0.5f, 0.5f, 0.5f};
    CDC* m_pDrawDC = nullptr;
    bool m_bMonochrome = false;
    bool m_bMetafileExport = false;
    bool m_bBitmapExport = false;
    struct SavedState {
        float ox = 0.5f, oy = 0.5f, sx = 1.0f, sy = 1.0f;
        FloatRect visible;
        int cx = 0, cy = 0;
    } m_saved;
    std::unique_ptr<CClientDC> m_ownDC;
    ObserverList<const CFloatView*> m_observers;
    CRubberBand* m_pBand = nullptr;
    int m_wheelRest = 0;  // wheel turning short of a notch
};

// The automation Window kind of a plain document window.
inline constexpr std::int32_t kFloatFrameDefaultKind = 6;

class CFloatFrame : public CChildFrame {
  public:
    // `kind`: the automation Window kind of the frame (model 1, field 3, a
    // plain document window 6).
    explicit CFloatFrame(std::int32_t kind = kFloatFrameDefaultKind);
    static constexpr std::int32_t kWindowKind = kFloatFrameDefaultKind;
    ~CFloatFrame() override;
    // Makes the left (59424) and right (59425) side docking windows.
    bool EnableDockingBars();
    CSideDockBars& GetSideDockBars() { return *m_sideBars; }

    // The view that commands and automation reach first.
    virtual CViewWindow* GetActiveView() const { return GetActiveViewWindow(); }
    // Commands go to the active view first, then the frame.
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    // Automation: copy and copy picture; false (E_NOTIMPL) when the active
    // view is not a drawing view.
    bool CopyActiveView();
    bool CopyActiveViewPicture(int width, int height, int depth);

  protected:
    // Window > New Window: another window of the active document, made by
    // its template.
    void OnNewWindow();

  private:
    std::unique_ptr<CSideDockBars> m_sideBars;
};
