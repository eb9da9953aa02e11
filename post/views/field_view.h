#pragma once
// FieldView: one pane of the field window. A drawing view (CFloatView) that
// shows the field of an opened result as a picture over the model: colour
// map of one local quantity, isolines of quantity 0, the arrows of one of
// the two field vectors, the mesh, then the user's contour.
//
// Modes: none, zoom, local values (point picking), contour editing. Zoom
// suspends contour editing; the local-values and contour modes are shared
// by every view of one splitter, and so is the contour (each pane holds a
// copy; an edit is applied to every pane).
//
// Settings: the picture layers, colour and vector quantities, the third
// selection (kept for automation only) and a PictureSettings record. Every
// record a view takes passes ValidatePictureSettings first, so a picture
// never divides by a zero step or loops over a tiny one.
//
// `FieldView`, one pane of the field window: layers, quantities and the `PictureSettings` (every
// record checked by `ValidatePictureSettings` before it is taken), zoom (steps follow the region,
// colour ranges stay; a fitted picture follows the window's size until the user zooms or scrolls,
// `FollowsWindow`), the commands and their update states, splitting (a new pane copies its
// sibling), printing beside the legend in the window's proportions, the picture-state commands
// 35536/35537 over `CStatus`; the main frame's time-layer box (`FillTimeLayerCombo` on the initial
// update and on activation, command 59440 moves the document to the picked layer; the box comes
// through `ViewHooks::timeLayerBox`); `ContourState`, `ResourceLine`.
//
// `field_picture_dc.cpp`: the picture's painter (`BuildFieldPicture` into the view's context:
// level polygons, whole-block fills, mesh, isolines, arrows, model edges in the palette's pens),
// corners mapped to the nearest pixel boundary (`PictureToDevice`).
//
// `field_view_contour.cpp`: the view's mouse (zoom band, picked points, contour editing by click
// and drag with `FieldRubberBand`) and the contour operations, applied to every pane of the
// splitter; the contour's drawing (outline and direction arrows; closed branches that enclose a
// positive area are hatched under them, holes of a ring region left clear).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "post/picture_settings.h"
#include "views/float_view.h"
#include "views/view_grid.h"

class CCmdUI;
class CDC;

namespace ShowSpace {

class ShowDoc;
class FieldFrame;
class CLegendWnd;
class CValuesWnd;
class CContour;
class CBeamMode;
struct EdgeTip;
struct PostBlock;

// The state of a contour for the editing commands: 1 no branch; one open
// branch: 2 when its last part ends at a model vertex, else 3; 4 a closed
// branch and no free part; 0 otherwise.
int ContourState(const CContour& contour);

// Commands of the field view.
namespace FieldCommand {
inline constexpr UINT kZoomMode = 32835;
inline constexpr UINT kZoomOut = 32836;
inline constexpr UINT kZoomFit = 32837;
inline constexpr UINT kZoomIn = 32839;
inline constexpr UINT kSavePicture = 32711;
inline constexpr UINT kCopy = 57634;
inline constexpr UINT kPictureSettings = 34002;
inline constexpr UINT kShowValues = 34003;
inline constexpr UINT kHideValues = 34004;
inline constexpr UINT kShowLegend = 34005;
inline constexpr UINT kHideLegend = 34006;
inline constexpr UINT kPickPoint = 34010;
inline constexpr UINT kContourReverse = 35506;
inline constexpr UINT kContourDelete = 35507;
inline constexpr UINT kContourCloseArc = 35508;
inline constexpr UINT kContourMode = 35509;
inline constexpr UINT kContourUndo = 35511;
inline constexpr UINT kContourByCoordinates = 35512;
inline constexpr UINT kShowIntegrals = 35522;
inline constexpr UINT kMonochrome = 35535;
inline constexpr UINT kSaveState = 35536;
inline constexpr UINT kLoadState = 35537;
// The particle beam mode (post/views/beam_mode.h).
inline constexpr UINT kParticleBeam = 35590;
// The contour's XY plot and table, and the export of the result's values
// (post/views/result_windows.h, post/views/grid_export_wizard.h).
inline constexpr UINT kXYPlot = 35520;
inline constexpr UINT kContourTable = 35523;
inline constexpr UINT kGridExport = 32712;
// The user picked a time in the main frame's time-layer box.
inline constexpr UINT kSetTimeLayer = 59440;
}  // namespace FieldCommand

// The context menu of the field view (menu resource 175, sub-menu 0).
inline constexpr UINT kFieldContextMenu = 175;
// Texts of the contour commands: line n of 35500 names contour mode in
// contour state n; 35501 line 0 "can't undo", line 1 the undo prefix;
// 35502 line k the step undone for edit state k + 3.
inline constexpr unsigned kStrContourModeTexts = 35500;
inline constexpr unsigned kStrUndoTexts = 35501;
inline constexpr unsigned kStrUndoSteps = 35502;

// Line `line` (0-based, lines split at '\n') of resource string `id`;
// empty when there is no such line.
std::string ResourceLine(unsigned id, int line);

class FieldView : public CFloatView {
  public:
    static constexpr int kColourMap = 1, kIsolines = 2, kVectors = 4, kMesh = 8;

    // Isotropic, fit margin 0.1, scroll bars.
    FieldView();
    ~FieldView() override;

    ShowDoc* GetShowDoc() const;
    FieldFrame* GetFieldFrame() const;

    // ---- Picture ----
    int GetPictureLayers() const { return m_layers; }
    int GetColourQuantity() const { return m_colourQuantity; }
    // The code the picture's colour map is of (whether shown or not): what
    // a plot or values pane made from this view starts with. A family's
    // view with a colour map of its own answers its code.
    virtual int GetShownQuantity() const { return m_colourQuantity; }
    // The phasor part (0-2, IResultFamily::SetValuePartSource) the colour
    // map shows, which the tables, plots and exports made from this view
    // take; -1 for a family without parts.
    virtual int GetShownValuePart() const { return -1; }
    // The values pane the field frame makes beside this view (the frame
    // owns it once made): the general chapters here, a family's own in a
    // family's view.
    virtual CValuesWnd* NewValuesPane();
    // The frame has just made its legend pane beside this view: a family's
    // view names its own quantities there (the general legend reads the
    // general catalogue).
    virtual void PrepareLegendPane(CLegendWnd& /*legend*/) {}
    int GetVectorKind() const { return m_vectorKind; }
    int GetThirdSelection() const { return m_thirdSelection; }
    const PictureSettings& GetPictureSettings() const { return Settings(); }
    // The settings dialog's OK and the object model: writes layers,
    // quantities, third selection and settings (the unrounded isoline step
    // set to the isoline step), refreshes the legend pane with drawing when
    // the colour map is on or else closes it, redraws. A record that
    // ValidatePictureSettings refuses leaves the view's settings unchanged
    // (the other values are still taken).
    void ApplyPictureSettings(int layers, int colourQuantity, int vectorKind, int thirdSelection,
                              const PictureSettings& settings);
    // flags bit 0 colour map (quantity >= 0 on, < 0 off; `range` (2 floats)
    // or null replaces its range), bit 2 vectors (kind >= 0 on, else off),
    // bit 1 isolines (isolines >= 0 on, else off).
    void SetPictureLayers(int flags, int colourQuantity, const float* range, int vectorKind,
                          int isolines);
    // The result of the last drawing (PictureStatus as int; 0 ok).
    int GetLastPictureStatus() const { return m_lastStatus; }

    // ---- Modes ----
    bool IsZoomMode() const { return m_zoomMode; }
    bool IsLocalValuesMode() const { return m_localValuesMode; }
    bool IsContourMode() const { return m_contourMode; }
    // The particle beam of the view; null for a result whose field carries
    // no particles.
    CBeamMode* GetBeamMode() const { return m_beam.get(); }
    // Command 34010: local-values mode on or off for every view of the
    // splitter.
    void OnPickPointMode();
    // Command 35509: contour mode on or off for every view of the splitter.
    void OnContourMode();
    // Command 32835.
    void OnZoomMode();
    // The object model's zoom: null fits the picture to the window (which
    // it then follows); else the world rectangle, corners in any order,
    // becomes the visible region, or one no wider and taller than 2 pixels
    // zooms in by 2 about its centre. The previous region goes into the
    // zoom history.
    void ZoomForAutomation(const FloatRect* world);
    // Whether the picture follows the window: it was fitted (the first
    // picture of a window, Zoom to Fit, a zoom back to the fitted picture)
    // and the user has not zoomed or scrolled since. Such a picture is
    // fitted again whenever the view changes size with its frame; a
    // picture the user zoomed, or one narrowed by a side pane of a frame
    // that kept its size (FieldFrame::KeepsPictures), keeps its scale and
    // bottom-left point instead.
    bool FollowsWindow() const { return m_followsWindow; }

    // ---- Contour ----
    CContour& GetContour() { return *m_contour; }
    const CContour& GetContour() const { return *m_contour; }
    // Contour operations (every view of the splitter, update hint 2).
    void AddContourPiece(float x0, float y0, int kind0, void* ref0, float x1, float y1, int kind1,
                         void* ref1, double sweep);
    void CloseContourWithArc(double sweep);
    void ReverseContour();
    void DeleteContour();
    void UndoContourStep();
    // A model edge (given by one of its tips) appended to the contour, and
    // the boundary of a block's region taken as contour.
    void AddEdgeToContour(EdgeTip* tip);
    void ContourFromRegion(PostBlock* block);

    ViewGrid& GetSnapGrid() { return m_snapGrid; }
    // The (two equal) picking tolerances.
    double GetPickTolerance() const { return m_pickTolerance; }
    FloatPoint GetLastClickedPoint() const { return m_lastClick; }
    // Whether the user clicked into the picture yet (the point above is
    // only a default until then).
    bool HasClickedPoint() const { return m_hasClick; }

    // ---- Picture state file ----
    // Writes / reads the view's picture state (settings, layers, contour);
    // false with the reason in `error` when the file cannot be written or
    // read. A damaged file changes nothing.
    // A family's view keeps its own settings in the file.
    virtual bool SavePictureState(const std::string& path, std::string* error = nullptr);
    virtual bool LoadPictureState(const std::string& path, std::string* error = nullptr);

    // ---- Time layers ----
    // Refills the main frame's time-layer box (views/view_hooks.h) from this
    // view's result: the entries after the title go; a result without time
    // layers selects the title and disables the box; else one entry per
    // layer in layer order (its time in 9 characters, 5 significant
    // digits, the float time as item data), the current layer's entry
    // selected and the box enabled.
    void FillTimeLayerCombo();
    // Command 59440: the document moves to the layer of the time picked in
    // the box; the views and panes follow through its update hints. A time
    // the result does not hold changes nothing; a layer that cannot be read
    // is reported and the previous layer is read again.
    void OnTimeLayerChosen();
    // Whether this view is the current one of the main frame's active
    // document window.
    bool IsShownInActiveWindow() const;

    // ---- CFloatView ----
    void SetWorldRect(const FloatRect& rect, bool invalidate) override;
    // The results' extent (the solved region), not the document's view
    // parameters.
    FloatRect GetDocumentExtent() const override;
    bool IsPolar() const override;
    // The contour arc angle below, in radians.
    double GetArcAngle() const override;
    // The arc angle of new contour pieces in degrees, shared by the field
    // windows: the show bar's angle box and the contour dialog set it. The
    // model windows keep angles of their own, apart from it; a value that
    // is not finite is taken as 0.
    static void SetContourArcAngleDegrees(double degrees);
    static double GetContourArcAngleDegrees();
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    void OnDraw(CDC* dc) override;
    void OnPrint(CDC* dc) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The view became the frame's active one: it becomes the frame's
    // current view and the legend follows it.
    void OnActivated();
    void OnSetFocus(CWnd* oldWnd) override;
    void OnDestroy() override;
    // A picture that follows the window is fitted to the new size (not
    // while its frame keeps the pictures).
    void OnSize(UINT type, int cx, int cy) override;
    // A scroll by the user ends following the window.
    bool OnScroll(UINT scrollCode, UINT pos, bool doScroll = true) override;
    bool OnScrollBy(CSize sizeScroll, bool doScroll = true) override;

    // The legend pane that follows this view (set by CLegendLinker).
    CLegendWnd* GetLinkedLegend() const { return m_legend; }
    void SetLinkedLegend(CLegendWnd* legend) { m_legend = legend; }
    // The view whose settings a new view copies (until its initial update).
    void SetSourceView(FieldView* source) { m_source = source; }
    FieldView* GetSourceView() const { return m_source; }

    // A world point in the picture's logical units: the nearest pixel
    // boundary, so that a colour band's edge falls within half a pixel of
    // where its value lies (WorldToDevice gives the pixel that holds the
    // point).
    CPoint PictureToDevice(float wx, float wy) const;

    // The point under the pointer (client pixels), snapped to the view's
    // grid, in the status bar's coordinates pane with the length unit the
    // results are shown in ("75.2 mm, 29.6 mm", as the model window shows
    // its pointer).
    void ShowPointerCoordinates(CPoint client);

    // Draws the whole field picture into `dc` (screen, print or export).
    // A family's view draws its own picture.
    virtual void DrawFieldPicture(CDC* dc);

    // ---- The colour map, as the legend shows and changes it ----
    // False when the view shows no colour map; else its local code, colour
    // count and range. A family's view answers for its own settings.
    virtual bool ColourMapOf(int& code, int& levels, double& minimum, double& maximum) const;
    // The legend's drag: the colour map's range (refused when empty).
    virtual void SetColourRange(float minimum, float maximum);
    // The legend's reset: the ranges of the region shown, keeping the
    // colour count.
    virtual void ResetColourRanges();
    // Whether the picture shows a colour map (ColourMapOf answers one).
    bool ShowsColourMap() const;

    // A point picked in local-values mode (model units): the values pane
    // shows the values there. A family's view fills its own chapter.
    virtual void ShowLocalValuesAt(double x, double y);

  protected:
    // After every edit of the contour (a piece added or undone, reversed,
    // deleted), once the splitter's views have recomputed it: a family's
    // view lists its own integrals.
    virtual void OnContourEdited() {}

  private:
    void OnLeftButtonDown(CPoint point, UINT keyFlags);
    void OnRightButtonDown(CPoint point);
    void TrackMouseMove(CPoint point);
    bool UpdateCommand(UINT id, CCmdUI* ui);
    bool RunCommand(UINT id);
    void RunStateCommand(bool save);
    // Prints the picture fitted into a part of a printer page.
    void PrintPictureInto(CDC* dc, int left, int top, int width, int height);
    void LeaveZoomMode();
    // Zoom to fit, after which the picture follows the window.
    void FitToWindow();
    // A zoom the user asked for (32835 band or click, 32839, 32836).
    void UserZoom(UINT command, const RECT& rect);
    void NotifyLegend();
    void TakeSettingsFrom(const FieldView& source);
    void ForEachSplitterView(const std::function<void(FieldView&)>& fn);
    void RebuildSettingsFromGlobal(bool keepLevelCount);

    // The picture settings follow the results' value ranges: the defaults
    // take every quantity's range over the results, a zoom the ranges in
    // the region shown. While the results still owe their ranges (computing
    // them is most of opening a result), those steps wait here in order:
    // every read of the settings settles them first (Settings), and the
    // document settles them before anything they are computed from changes
    // (ShowDoc::OweRangeRead), so a settled record is the one the steps
    // would have made at once. A window nobody looks at, in a program a
    // client drives, may never pay for them; the colour map's legend reads
    // the potential's range alone (ColourMapOf).
    struct SettingsStep {
        bool global;  // GlobalPictureDefaults, else GetPictureRange
        FloatRect visible;
        bool initialising;
        bool keepLevelCount;
    };
    void DeriveSettings(const SettingsStep& step);
    // Applies one step to `settings` from the document's ranges.
    static void ApplySettingsStep(const ShowDoc& doc, PictureSettings& settings,
                                  const SettingsStep& step);
    const PictureSettings& Settings() const;
    PictureSettings& Settings();
    void SettleSettings() const;
    // The settings and the steps still owed, to be put back whole.
    struct SettingsState {
        PictureSettings settings;
        std::vector<SettingsStep> owed;
    };
    SettingsState KeepSettings() const { return {m_settings, m_owedSteps}; }
    void RestoreSettings(SettingsState kept);
    // The settings replaced whole: steps still owed no longer matter.
    void ReplaceSettings(const PictureSettings& settings);
    // With steps owed: the settings they would make, right in `code`'s
    // range and the colour count (the rest is not meant to be read), made
    // from that quantity's range alone (QuantityRangeAlone). False when
    // nothing is owed or the range cannot be had alone.
    bool OwedColourSettings(int code, PictureSettings& out) const;
    // The last answer of OwedColourSettings with what it was made from: the
    // legend asks for the colour map several times while the window is made
    // and laid out (its width, its fill, each fit), from the same settings,
    // steps and layer, or with a step more (a fit). Taken again only when
    // all of them are the same bits and its steps are the first of those
    // owed (the document's mesh generation changes with every layer, unit
    // or coordinates read, as its potential ranges do).
    struct OwedColourAnswer {
        const void* doc = nullptr;
        std::uint64_t generation = 0;
        std::uint32_t offered = 0;
        int code = -1;
        PictureSettings from;
        std::vector<SettingsStep> steps;
        PictureSettings made;
    };
    // How many of the owed steps `answer` stands for: its steps when they
    // are the first owed and the rest matches, else 0.
    std::size_t OwedColourStepsKept(const OwedColourAnswer& answer, const void* doc,
                                    std::uint64_t generation, std::uint32_t offered,
                                    int code) const;
    void EditContourByMouse(CPoint point);
    void ContourEdited();
    void DrawContour(CDC* dc);
    FloatPoint WorldOfClient(CPoint client) const;
    CPoint ClientOfWorld(FloatPoint world) const;

    int m_layers = 0;
    int m_colourQuantity = 0;
    int m_vectorKind = 0;
    int m_thirdSelection = 0;
    // Through Settings(); settled from m_owedSteps on first read.
    mutable PictureSettings m_settings;
    mutable std::vector<SettingsStep> m_owedSteps;
    mutable std::unique_ptr<OwedColourAnswer> m_owedColourAnswer;
    ViewGrid m_snapGrid;
    bool m_zoomMode = false;
    bool m_localValuesMode = false;
    bool m_contourMode = false;
    bool m_savedContourMode = false;
    std::unique_ptr<CContour> m_contour;
    double m_pickTolerance = 0.0;
    FieldView* m_source = nullptr;
    FloatPoint m_lastClick{0.0f, 0.0f};
    bool m_hasClick = false;
    bool m_initialising = false;
    bool m_followsWindow = false;
    // The zoom history starts at a fitted picture: zooming back to its
    // start follows the window again.
    bool m_historyFromFit = false;
    CLegendWnd* m_legend = nullptr;
    int m_lastStatus = 0;
    // The block of the last region step (its undo takes it again).
    PostBlock* m_regionBlock = nullptr;
    std::unique_ptr<CBeamMode> m_beam;
};

}  // namespace ShowSpace
