#pragma once
// The AC field window: the general field window (post/views/field_frame.h)
// whose panes are AC field views, so that zooming, splitting, the contour
// with its editing, tables, XY plots and exports, the circuit window and
// the wizards are the general window's, served by the AC family
// (post/eddy/ac_family.h).
//
// ShowSpaceEddy::FieldView draws BuildAcFieldPicture (post/eddy/
// ac_field_picture.h): the colour map of any local-value code at any part,
// isolines of the potential and arrows of a vector kind at the document's
// phase and 90 degrees later, the mesh. It opens with the RMS magnitude of
// the field (B or E) as colour map and the potential's isolines, with
// settings derived from the result; the general legend shows its colour
// map with the AC quantity's name, part and unit. Its picture state (commands
// 35536 and 35537) keeps the AC settings (post/eddy/ac_picture_state.h);
// its settings are edited in CViewDialogHE (command 34002, post/eddy/views/
// ac_picture_dialog.h). The values pane holds the AC local and integral
// chapters (post/eddy/views/ac_values_chapter.h): a click in local-values
// mode shows the phasors at the point, and every edit of the contour lists
// its integrals.

#include <array>
#include <memory>
#include <string>

#include "post/eddy/ac_picture_state.h"
#include "post/eddy/local_value_codes.h"
#include "post/views/field_view.h"

class CMDIFrameWindow;

namespace ShowSpace {
class FieldFrame;
struct LegendContent;
}  // namespace ShowSpace

namespace ShowSpaceEddy {

class ShowDoc;
class CLocalValuesChapterHE;
class CIntegralValuesChapterHE;

class FieldView : public ShowSpace::FieldView {
  public:
    FieldView() = default;

    ShowDoc* GetAcDoc() const;

    int GetAcLayers() const { return m_layers; }
    int GetColourCode() const { return m_colourCode; }
    // The part of the colour-map code.
    int GetShownValuePart() const override;
    int GetAcVectorKind() const { return m_vectorKind; }
    const AcPictureSettings& GetAcSettings() const { return m_settings; }
    // Takes a picture: layers (AcLayer bits), colour-map code 0-58, vector
    // kind 0-4 and a settings record, then redraws the view and its legend.
    // Refused (false, nothing taken) when the record cannot make a picture
    // (CheckAcPictureSettings), a code or kind is out of range or layers
    // outside kAcLayerAll are asked for. `openLegend` false (a client's
    // picture): a closed legend stays closed.
    bool ApplyAcSettings(int layers, int colourCode, int vectorKind,
                         const AcPictureSettings& settings, bool openLegend = true);
    // Whether the user fixed the colour range of a code (0-58): typed in the
    // settings dialog or set through the legend. A new quantity or phase
    // gives the other codes their automatic ranges; the legend's automatic
    // range frees them all.
    bool IsRangeFixed(int code) const;
    void FixRange(int code) { SetRangeFixed(code, true); }
    // Fixes or frees one code's range (the dialog's "Automatic" frees it).
    void SetRangeFixed(int code, bool fixed);
    // The result of the last drawing (ShowSpace::PictureStatus as int).
    int GetLastAcStatus() const { return m_lastStatus; }
    // The legend's content for the colour map; false without a colour map.
    bool FillLegendContent(ShowSpace::LegendContent& content) const;

    // The values pane's AC chapters (null while the pane is closed).
    CLocalValuesChapterHE* GetLocalChapter() const;
    CIntegralValuesChapterHE* GetIntegralChapter() const;

    // ---- ShowSpace::FieldView ----
    void DrawFieldPicture(CDC* dc) override;
    bool ColourMapOf(int& code, int& levels, double& minimum, double& maximum) const override;
    void SetColourRange(float minimum, float maximum) override;
    void ResetColourRanges() override;
    // The picture state with a path (false with the reason in `error`; a
    // damaged file changes nothing).
    bool SavePictureState(const std::string& path, std::string* error = nullptr) override;
    bool LoadPictureState(const std::string& path, std::string* error = nullptr) override;
    void ShowLocalValuesAt(double x, double y) override;
    ShowSpace::CValuesWnd* NewValuesPane() override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    // The legend names the AC quantity and part of the frame's current view.
    void PrepareLegendPane(ShowSpace::CLegendWnd& legend) override;

  protected:
    void OnContourEdited() override;

  private:
    AcPictureState MakeState();
    // `open`: a closed legend pane opens to show the colour map.
    void RefreshLegend(bool open = true);
    // The integrals of the contour in the values pane (opened when asked).
    void ListIntegrals(bool open);

    int m_layers = kAcLayerColourMap | kAcLayerIsolines;
    int m_colourCode = 7;
    int m_vectorKind = 0;
    AcPictureSettings m_settings;
    bool m_ready = false;  // the settings were built from the document
    int m_lastStatus = 0;
    std::array<bool, kLocalValueCount> m_fixedRange{};
};

// Makes a general field window of the AC results `doc` in `main` whose
// panes are AC field views and whose values pane holds the AC chapters
// (the caller gives it its initial update); null when it cannot be made.
ShowSpace::FieldFrame* CreateAcFieldWindow(ShowDoc* doc, CMDIFrameWindow* main);
// Gives the AC field template its frames in `main`; false without the
// template.
bool InstallFieldWindowTemplate(CMDIFrameWindow* main);

}  // namespace ShowSpaceEddy
