#pragma once
// The property pages of the circuit editor:
//   - CCircRCLGenProppage: a resistor, inductor, capacitor or source: its
//     name (at most 16 characters, unique among the devices of kinds 1-5),
//     its value (a number above 0 or a formula, checked while the user
//     types; a non-positive number is refused with message 30024) and, for
//     sources of AC problems (or of a circuit no problem uses), its phase;
//   - CCircCVBlockProppage: a block of the field model: the area label it
//     stands for, chosen from the problem's labels a block may stand for or
//     typed (unique among the blocks);
//   - CCircSelectionProppage: several elements or a wire: how many are
//     selected.
// Refusals keep the sheet open on the offending control. A sheet ended with
// Cancel changes nothing.

#include <cstdint>
#include <string>

#include "data/views/formula_edit.h"
#include "platform/win/controls.h"
#include "ui/cv_dialog.h"

class CCircuitDoc;
class CCircDevice;
class CCommonCircuitView;

namespace CircuitPageIds {
inline constexpr UINT kDeviceTemplate = 1130;
inline constexpr UINT kBlockTemplate = 1270;
inline constexpr UINT kSelectionTemplate = 1272;
inline constexpr int kCaption = 1291;
inline constexpr int kName = 1039;
inline constexpr int kSymbol = 1129;
inline constexpr int kUnit = 1288;
inline constexpr int kValue = 1131;
inline constexpr int kPhaseLabel = 1098;
inline constexpr int kPhase = 1114;
inline constexpr int kPhaseUnit = 1289;
inline constexpr int kLabel = 1292;
inline constexpr int kNote = 1300;
inline constexpr int kSelectionText = 1298;
inline constexpr int kMaxName = 16;
}  // namespace CircuitPageIds

// Texts of the pages.
namespace CircuitPageText {
inline constexpr unsigned kDeviceSheet = 5100;
inline constexpr unsigned kNoProblem = 5101;
inline constexpr unsigned kEnterLabel = 5102;
inline constexpr unsigned kBlockExists = 5103;
inline constexpr unsigned kNoLabels = 5104;
inline constexpr unsigned kEnterName = 5105;
inline constexpr unsigned kNameTaken = 5106;
inline constexpr unsigned kSelectedCount = 5107;
inline constexpr unsigned kSelectionSheet = 5108;
inline constexpr unsigned kValuePositive = 30024;
inline constexpr unsigned kFormulaTip = 40050;
}  // namespace CircuitPageText

class CCircPropSheet : public CCVPropertySheet {
  public:
    CCircPropSheet(UINT captionId, CWnd* parent = nullptr, UINT startPage = 0);
};

class CCircSelectionProppage : public CCVPropertyPage {
  public:
    explicit CCircSelectionProppage(const CCommonCircuitView& view);
    bool OnInitDialog() override;
    bool OnSetActive() override;

  private:
    const CCommonCircuitView& m_view;
};

class CCircRCLGenProppage : public CCVPropertyPage {
  public:
    CCircRCLGenProppage(CCircuitDoc& doc, std::int32_t deviceIndex);

    // Filled before the sheet runs; the name, value and phase texts are the
    // page's answer after OK.
    std::int32_t code = 0;
    std::string caption;
    std::string name;
    std::string symbol;
    std::string unit;
    std::string value;
    std::string phase;

    bool ShowsPhase() const { return m_showPhase; }
    bool HasPendingError() const { return m_validation.invalid != 0; }

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnKillActive() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    std::string GetToolTipText(int id) override;

  private:
    void CheckValue(int id);
    void RefuseName(unsigned messageId, const std::string& argument);

    CCircuitDoc& m_doc;
    std::int32_t m_index;
    bool m_showPhase = false;
    bool m_ready = false;
    std::string m_valueFormula;
    float m_valueNumber = 0.0f;
    std::string m_phaseFormula;
    float m_phaseNumber = 0.0f;
    CEditFormula m_valueEdit;
    CEditFormula m_phaseEdit;
    CEdit m_nameEdit;
};

class CCircCVBlockProppage : public CCVPropertyPage {
  public:
    CCircCVBlockProppage(CCircuitDoc& doc, std::int32_t deviceIndex);

    std::string caption;
    std::string label;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnKillActive() override;

  private:
    void Refuse(const std::string& text);

    CCircuitDoc& m_doc;
    std::int32_t m_index;
    CComboBox m_combo;
};

// The device's sheet (caption 5100) on `device`, a copy of the document's
// device with the same index: true on OK, with the name, value and phase
// texts written into it; false on Cancel, `device` as it was.
bool EditCircuitDeviceProperties(CCircuitDoc& doc, CCircDevice& device);

// The selection page in its sheet (caption 5108); it changes nothing.
void ShowCircuitSelectionSheet(const CCommonCircuitView& view);
