#include "post/eddy/views/ac_picture_dialog.h"

#include <algorithm>
#include <cmath>

#include "base/text_utils.h"
#include "platform/message_box.h"
#include "platform/win/controls.h"
#include "post/eddy/ac_field_picture.h"
#include "post/eddy/ac_quantities.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/local_value_codes.h"
#include "post/eddy/views/ac_field_window.h"

namespace ShowSpaceEddy {

namespace {

// Statics and plain list boxes show texts without their markup.
std::string AcPlain(std::string text) {
    StripFormatting(text);
    return text;
}

// The layer check boxes in the order of m_checks with their layer bits.
struct AcLayerCheck {
    int id;
    int layer;
};
constexpr AcLayerCheck kAcLayerChecks[6] = {
    {CViewDialogHE::kColourMapId, kAcLayerColourMap},
    {CViewDialogHE::kIsolinesId, kAcLayerIsolines},
    {CViewDialogHE::kIsolines90Id, kAcLayerIsolines90},
    {CViewDialogHE::kVectorsId, kAcLayerVectors},
    {CViewDialogHE::kVectors90Id, kAcLayerVectors90},
    {CViewDialogHE::kMeshId, kAcLayerMesh},
};

int AcPositionOf(const std::vector<int>& order, int value) {
    const auto it = std::find(order.begin(), order.end(), value);
    return it == order.end() ? 0 : static_cast<int>(it - order.begin());
}

}  // namespace

std::vector<int> CViewDialogHE::QuantityOrder(int problemKind) {
    std::vector<int> order;
    if (problemKind == 8) {
        order.push_back(0);
        for (int q = 2; q <= 18; ++q) order.push_back(q);
        order.insert(order.end(), {1, 19, 20});
    } else {
        for (int q = 0; q <= 20; ++q) order.push_back(q);
    }
    return order;
}

int CViewDialogHE::VectorKindCount(int problemKind) { return problemKind == 8 ? 5 : 4; }

int CViewDialogHE::VectorQuantity(int problemKind, int vectorKind) {
    switch (vectorKind) {
        case 0:
            return 2;
        case 1:
            return 5;
        case 2:
            return problemKind == 6 ? 13 : 8;
        case 3:
            return problemKind == 6 ? 16 : 11;
        case 4:
            return 14;
        default:
            return 0;
    }
}

CViewDialogHE::CViewDialogHE(const AcPictureDialogValues& values, AcPictureDialogContext context,
                             CWnd* parent)
    : CCVDialog(kTemplateId, parent),
      m_context(std::move(context)),
      m_values(values),
      m_order(QuantityOrder(m_context.problemKind)) {
    if (m_values.colourCode < 0 || m_values.colourCode >= kLocalValueCount) m_values.colourCode = 0;
    if (m_values.vectorKind < 0 || m_values.vectorKind >= VectorKindCount(m_context.problemKind))
        m_values.vectorKind = 0;
    for (int i = 0; i < 6; ++i) m_checks[i] = (m_values.layers & kAcLayerChecks[i].layer) ? 1 : 0;
    const QuantityPart qp = SplitLocalValueCode(m_values.colourCode, m_context.problemKind);
    m_part = qp.p;
    m_quantityPosition = AcPositionOf(m_order, qp.q);
    m_vectorPosition = m_values.vectorKind;
    m_boundCode = m_values.colourCode;
    m_boundKind = m_values.vectorKind;
}

bool CViewDialogHE::OnInitDialog() {
    m_quantityList.SubclassDlgItem(kQuantityListId, this);
    m_vectorList.SubclassDlgItem(kVectorListId, this);
    for (int q : m_order)
        m_quantityList.AddString(m_context.quantityName ? AcPlain(m_context.quantityName(q))
                                                        : std::to_string(q));
    for (int k = 0; k < VectorKindCount(m_context.problemKind); ++k) {
        const int q = VectorQuantity(m_context.problemKind, k);
        m_vectorList.AddString(m_context.quantityName ? AcPlain(m_context.quantityName(q))
                                                      : std::to_string(q));
    }
    const bool result = CCVDialog::OnInitDialog();
    SetDlgItemText(kLengthUnitId, "(" + GetStringListItem(m_context.lengthUnit) + ")");
    SetDlgItemText(kIsolineUnitId,
                   m_context.quantityUnit ? AcPlain(m_context.quantityUnit(0)) : "");
    ShowUnits();
    if (CWnd* button = GetDlgItem(kAutomaticId))
        button->EnableWindow(static_cast<bool>(m_context.automatic));
    return result;
}

void CViewDialogHE::ShowUnits() {
    const int q = m_order[static_cast<std::size_t>(std::clamp<int>(m_quantityPosition, 0, 20))];
    const std::string unit =
        m_context.quantityUnit ? AcPlain(m_context.quantityUnit(q)) : std::string();
    SetDlgItemText(kMinimumUnitId, unit);
    SetDlgItemText(kMaximumUnitId, unit);
}

void CViewDialogHE::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    for (int i = 0; i < 6; ++i) DDX_Check(dx, kAcLayerChecks[i].id, m_checks[i]);
    DDX_Radio(dx, kPartId, m_part);
    DDX_LBIndex(dx, kQuantityListId, m_quantityPosition);
    DDX_LBIndex(dx, kVectorListId, m_vectorPosition);
    AcPictureSettings& s = m_values.settings;
    DDX_Text(dx, kLevelsId, s.levels);
    DDX_Text(dx, kMinimumId, s.range[m_boundCode][0]);
    DDX_Text(dx, kMaximumId, s.range[m_boundCode][1]);
    DDX_Text(dx, kIsolineStepId, s.isolineStep);
    DDX_Text(dx, kGridStepId, s.gridStep);
    DDX_Text(dx, kVectorScaleId, s.vectorScale[m_boundKind]);
    DDX_Text(dx, kPhaseId, m_values.phaseDegrees);
}

bool CViewDialogHE::TakeEdits() {
    // The edits belong to the bound code and kind; the choice read with
    // them may name new ones.
    if (!UpdateData(true)) return false;
    m_part = std::clamp(m_part, 0, 2);
    m_quantityPosition = std::clamp(m_quantityPosition, 0, static_cast<int>(m_order.size()) - 1);
    m_vectorPosition = std::clamp(m_vectorPosition, 0, VectorKindCount(m_context.problemKind) - 1);
    const int q = m_order[static_cast<std::size_t>(m_quantityPosition)];
    m_values.colourCode = MakeLocalValueCode(q, m_part, m_context.problemKind);
    m_values.vectorKind = m_vectorPosition;
    int layers = 0;
    for (int i = 0; i < 6; ++i)
        if (m_checks[i]) layers |= kAcLayerChecks[i].layer;
    m_values.layers = layers;
    return true;
}

bool CViewDialogHE::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    const bool choiceChanged =
        (code == LBN_SELCHANGE && (id == kQuantityListId || id == kVectorListId)) ||
        (code == BN_CLICKED && (id == kPartId || id == 1112 || id == 1113));
    if (choiceChanged) {
        const bool result = CCVDialog::OnCommand(wParam, lParam);
        if (TakeEdits()) {
            // The range and scale edits show the new choice's values.
            m_boundCode = m_values.colourCode;
            m_boundKind = m_values.vectorKind;
            UpdateData(false);
            ShowUnits();
        }
        return result;
    }
    if (id == kAutomaticId && code == BN_CLICKED) {
        OnAutomatic();
        return true;
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

void CViewDialogHE::OnAutomatic() {
    if (!m_context.automatic || !TakeEdits()) return;
    const AcPictureSettings automatic = m_context.automatic(m_values.phaseDegrees);
    AcPictureSettings& s = m_values.settings;
    s.range[m_boundCode][0] = automatic.range[m_boundCode][0];
    s.range[m_boundCode][1] = automatic.range[m_boundCode][1];
    s.isolineStep = automatic.isolineStep;
    s.gridStep = automatic.gridStep;
    s.vectorScale[m_boundKind] = automatic.vectorScale[m_boundKind];
    UpdateData(false);
}

void CViewDialogHE::OnOK() {
    if (!TakeEdits()) return;
    if (!std::isfinite(m_values.phaseDegrees)) m_values.phaseDegrees = 0.0;
    if (const std::string problem = CheckAcPictureSettings(m_values.settings); !problem.empty()) {
        ShowMessageBox(problem, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_result = m_values;
    EndDialog(IDOK);
}

AcPictureDialogValues PictureDialogValuesOf(const FieldView& view) {
    AcPictureDialogValues values;
    values.layers = view.GetAcLayers();
    values.colourCode = view.GetColourCode();
    values.vectorKind = view.GetAcVectorKind();
    values.settings = view.GetAcSettings();
    if (const ShowDoc* doc = view.GetAcDoc()) values.phaseDegrees = doc->GetPhaseDegrees();
    return values;
}

AcPictureDialogContext PictureDialogContextOf(const FieldView& view) {
    AcPictureDialogContext context;
    ShowDoc* doc = view.GetAcDoc();
    if (doc == nullptr) return context;
    context.problemKind = doc->GetProblemKind();
    context.lengthUnit = doc->GetLengthUnit();
    context.quantityName = [doc](int q) { return AcQuantityName(*doc, q); };
    context.quantityUnit = [doc](int q) { return AcQuantityUnit(*doc, q); };
    const FloatRect visible = view.GetVisibleWorldRect();
    context.automatic = [doc, visible](double phase) {
        // The automatic values at the dialog's phase; the document's own
        // phase comes back afterwards.
        const double kept = doc->GetPhaseDegrees();
        doc->SetPhaseDegrees(phase);
        AcPictureSettings s = DefaultAcPictureSettings(*doc, visible);
        doc->SetPhaseDegrees(kept);
        return s;
    };
    return context;
}

bool RunAcPictureSettingsDialog(FieldView& view) {
    ShowDoc* doc = view.GetAcDoc();
    if (doc == nullptr) return false;
    CViewDialogHE dialog(PictureDialogValuesOf(view), PictureDialogContextOf(view), &view);
    if (dialog.DoModal() != IDOK) return false;
    const AcPictureDialogValues& result = dialog.GetResult();
    doc->SetPhaseDegrees(result.phaseDegrees);
    view.ApplyAcSettings(result.layers, result.colourCode, result.vectorKind, result.settings);
    doc->UpdateAllViews(nullptr, 0, nullptr);
    return true;
}

}  // namespace ShowSpaceEddy
