#pragma once
// The AC field window: a frame (resource 143) with one AC field view and
// the general colour legend in its side dock.
//
// ShowSpaceEddy::FieldView draws BuildAcFieldPicture (post/eddy/
// ac_field_picture.h) over the model: the colour map of any local-value
// code at any part, isolines of the potential and arrows of a vector kind
// at the document's phase and 90 degrees later, the mesh. It opens with the
// RMS magnitude of the field (B or E) as colour map and the potential's
// isolines, with settings derived from the result. Its picture state is
// saved to and restored from a picture-state file (commands 35536 and
// 35537, through the file dialog; SavePictureState / RestorePictureState
// with a path for automation); its settings are edited in CViewDialogHE
// (command 34002, post/eddy/views/ac_picture_dialog.h). In local-values
// mode (command 34010) a click shows the values at the point in the values
// pane (the general pane with the AC local and integral chapters,
// post/eddy/views/ac_values_chapter.h). In contour mode (command 35509)
// every click adds a straight piece to the contour (a click within the
// pick tolerance of the branch's start closes it, the next click starts a
// new branch); its integrals are listed in the values pane; command 35507
// deletes it. Edge pieces, arcs, the contour dialogs and the contour's
// tables and plots of the general field window are not available in this
// build for AC results: those commands stay disabled.

#include <memory>
#include <string>

#include "post/eddy/ac_picture_state.h"
#include "views/float_view.h"

class CMDIFrameWindow;

namespace ShowSpace {
class CContour;
class CLegendWnd;
class CValuesWnd;
struct LegendContent;
}  // namespace ShowSpace

namespace ShowSpaceEddy {

class ShowDoc;
class CLocalValuesChapterHE;
class CIntegralValuesChapterHE;

namespace FieldCommand {
inline constexpr UINT kZoomFit = 32837;
inline constexpr UINT kPictureSettings = 34002;
inline constexpr UINT kShowValues = 34003;
inline constexpr UINT kHideValues = 34004;
inline constexpr UINT kPickPoint = 34010;
inline constexpr UINT kContourDelete = 35507;
inline constexpr UINT kContourMode = 35509;
inline constexpr UINT kShowLegend = 34005;
inline constexpr UINT kHideLegend = 34006;
inline constexpr UINT kSaveState = 35536;
inline constexpr UINT kLoadState = 35537;
}  // namespace FieldCommand

class FieldView : public CFloatView {
  public:
    FieldView();
    ~FieldView() override;

    ShowDoc* GetShowDoc() const;

    int GetPictureLayers() const { return m_layers; }
    int GetColourCode() const { return m_colourCode; }
    int GetVectorKind() const { return m_vectorKind; }
    const AcPictureSettings& GetPictureSettings() const { return m_settings; }
    // Takes a picture: layers (AcLayer bits), colour-map code 0-58, vector
    // kind 0-4 and a settings record, then redraws the view and its legend.
    // Refused (false, nothing taken) when the record cannot make a picture
    // (CheckAcPictureSettings), a code or kind is out of range or layers
    // outside kAcLayerAll are asked for.
    bool ApplyPictureSettings(int layers, int colourCode, int vectorKind,
                              const AcPictureSettings& settings);
    // The result of the last drawing (ShowSpace::PictureStatus as int).
    int GetLastPictureStatus() const { return m_lastStatus; }
    // The legend's content for the colour map; false without a colour map.
    bool FillLegendContent(ShowSpace::LegendContent& content) const;

    // The picture state with a path (false with the reason in `error`;
    // a damaged file changes nothing).
    bool SavePictureState(const std::string& path, std::string* error = nullptr);
    bool RestorePictureState(const std::string& path, std::string* error = nullptr);

    // A world point at the nearest pixel boundary.
    CPoint PictureToDevice(float wx, float wy) const;
    void DrawFieldPicture(CDC* dc);

    // ---- CFloatView ----
    FloatRect GetDocumentExtent() const override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    void OnDraw(CDC* dc) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // While the user has not zoomed, the picture is fitted again when the
    // view changes size (a pane opening beside it).
    void OnSize(UINT type, int cx, int cy) override;

    bool IsLocalValuesMode() const { return m_pickMode; }
    bool IsContourMode() const { return m_contourMode; }
    const ShowSpace::CContour* GetContour() const { return m_contour.get(); }
    // A contour click at a world point (what a click in contour mode does).
    void AddContourPoint(float x, float y);
    void DeleteContour();
    // The values at a world point in the frame's values pane (made when
    // missing); false when the point lies in no solved block.
    bool ShowValuesAt(float x, float y);

  private:
    AcPictureState MakeState();
    void RunStateCommand(bool save);
    void RefreshLegend();

    int m_layers = kAcLayerColourMap | kAcLayerIsolines;
    int m_colourCode = 7;
    int m_vectorKind = 0;
    AcPictureSettings m_settings;
    int m_lastStatus = 0;
    bool m_pickMode = false;
    bool m_contourMode = false;
    std::unique_ptr<ShowSpace::CContour> m_contour;
    // The first point of a branch not yet drawn.
    bool m_hasPending = false;
    FloatPoint m_pending{0.0f, 0.0f};
    void ContourChanged();
    void DrawContour(CDC* dc);
};

class FieldFrame : public CFloatFrame {
  public:
    static constexpr UINT kResourceId = 143;
    static constexpr UINT kLegendPaneId = 1073;
    static constexpr UINT kValuesPaneId = 1072;

    FieldFrame();
    ~FieldFrame() override;

    FieldView* GetFieldView() const;
    // The legend pane, made when asked and missing; null when it cannot be
    // made.
    ShowSpace::CLegendWnd* GetLegendPane(bool make);
    void CloseLegendPane();
    // The values pane with the AC local chapter, made when asked and
    // missing; null when it cannot be made.
    ShowSpace::CValuesWnd* GetValuesPane(bool make);
    CLocalValuesChapterHE* GetLocalChapter();
    CIntegralValuesChapterHE* GetIntegralChapter();
    void CloseValuesPane();

    bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr) override;
    void InitialUpdateFrame(CDocument* doc, bool makeVisible) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

  private:
    ShowSpace::CLegendWnd* m_legend = nullptr;
    HWND m_legendHwnd = nullptr;
    ShowSpace::CValuesWnd* m_values = nullptr;
    HWND m_valuesHwnd = nullptr;
};

// Makes an AC field window of `doc` in `main` (the caller gives it its
// initial update); null when it cannot be made.
FieldFrame* CreateFieldWindow(ShowDoc* doc, CMDIFrameWindow* main);
// Gives the AC field template its frames in `main`; false without the
// template.
bool InstallFieldWindowTemplate(CMDIFrameWindow* main);

}  // namespace ShowSpaceEddy
