#pragma once
// ShowSpaceStress::FieldView: the field view of stress results, one pane of
// the general field window (post/views/field_frame.h) with the stress
// picture (post/stress/stress_picture.h): the colour map of one of the 21
// stored codes (von Mises by default) over the undeformed and deformed
// grid and the deformed model edges, with the displacement arrows and the
// principal crosses as further layers. Zoom, splitting, the contour with
// its table and XY plot (through the stress family, post/stress/
// stress_family.h), the legend and printing are the general window's.
//
// Its settings are the stress record (StressPictureSettings, every record
// checked by ValidateStressPictureSettings before it is taken); the grid
// step and the scales follow the region shown, the colour ranges stay.
// A length-unit change multiplies the ranges of the codes with the
// dimension of a length (0, 12, 13) by the unit's factor; a change of the
// component system takes the document's ranges again.
//
// The picture-state commands (35536/35537) keep the stress settings
// (post/stress/stress_picture_state.h); the picture settings dialog
// (34002) is CViewDialogSA (post/stress/views/stress_settings_dialog.h).
// The values pane (34003) is the stress one (post/stress/views/
// stress_values_wnd.h); the XY plot (35520) the general one through the
// stress family. The calculator wizards (35580, 35581) are disabled.

#include <string>

#include "post/stress/stress_picture.h"
#include "post/views/field_view.h"

class CDocManager;
class CDocTemplate;
class CMDIFrameWindow;
class CProblemDoc;

namespace ShowSpaceStress {

class FieldView : public ShowSpace::FieldView {
  public:
    FieldView() = default;

    ShowDoc* GetStressDoc() const;

    // ---- The stress picture ----
    int GetStressLayers() const { return m_layers; }
    int GetStressQuantity() const { return m_quantity; }
    int GetStressVectorKind() const { return m_vectorKind; }
    int GetPrincipalSelector() const { return m_principal; }
    const StressPictureSettings& GetStressSettings() const { return m_settings; }
    // Takes layers (the six StressLayer bits), the colour-map code (0-20),
    // the vector kind, the principal selector (0 stresses, 1 strains) and
    // the settings; a record the checks refuse leaves the view's settings
    // as they were (the rest is still taken). The legend follows; redraws.
    void ApplyStressSettings(int layers, int quantity, int vectorKind, int principal,
                             const StressPictureSettings& settings);
    // Takes a client's picture (the object model's FieldPicture): as
    // ApplyStressSettings, but all or nothing (false, nothing taken, for
    // unknown layer bits, a code outside 0-20, a principal selector other
    // than 0 and 1 or a record the checks refuse), and an open legend
    // follows while a closed one stays closed (a picture without a colour
    // map closes it).
    bool ApplyClientStressSettings(int layers, int quantity, int vectorKind, int principal,
                                   const StressPictureSettings& settings);
    // The status of the last picture (ShowSpace::PictureStatus as int).
    int GetLastStressStatus() const { return m_lastStatus; }

    // ---- ShowSpace::FieldView ----
    void DrawFieldPicture(CDC* dc) override;
    int GetShownQuantity() const override { return m_quantity; }
    // The stress values pane (post/stress/views/stress_values_wnd.h).
    ShowSpace::CValuesWnd* NewValuesPane() override;
    bool ColourMapOf(int& code, int& levels, double& minimum, double& maximum) const override;
    void SetColourRange(float minimum, float maximum) override;
    void ResetColourRanges() override;
    bool SavePictureState(const std::string& path, std::string* error = nullptr) override;
    bool LoadPictureState(const std::string& path, std::string* error = nullptr) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;
    void SetWorldRect(const FloatRect& rect, bool invalidate) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

  private:
    // `open`: a closed legend pane opens to show the colour map.
    void RefreshLegend(bool open = true);

    int m_layers = kDefaultStressLayers;
    int m_quantity = kDefaultStressQuantity;
    int m_vectorKind = 0;
    int m_principal = 0;
    StressPictureSettings m_settings;
    bool m_ready = false;  // the settings were built from the document
    int m_lastStatus = 0;
};

// The stress field template (resource 143, its documents stress results
// documents), added to the document manager after the general templates
// (headless until its frames are installed); ForgetStressTemplates before
// the manager goes. InstallStressFieldWindowTemplate gives it its frames:
// general field windows inside `main` whose panes are stress field views
// (false before the template is registered). The contour's table and XY
// plot windows of a stress result are the general templates' (they ask
// the stress family).
CDocTemplate* RegisterStressTemplates(CDocManager& manager);
void ForgetStressTemplates();
bool InstallStressFieldWindowTemplate(CMDIFrameWindow* main);
// Opens (or finds) the results of a stress problem (kind 4) in a field
// window through the stress field template; null when the open fails (the
// message has been reported) or no template was registered.
ShowDoc* OpenStressResultWindow(CProblemDoc& problem);

}  // namespace ShowSpaceStress
