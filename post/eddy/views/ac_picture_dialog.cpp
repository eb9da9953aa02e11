#include "post/eddy/views/ac_picture_dialog.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// The controls a layer alone uses: the run after `after` up to and
// including `last` in the template's window order, enabled while either of
// the layer's switches (indices into m_checks) is on.
struct AcLayerRun {
    int after;
    int last;
    int check1, check2;
};
constexpr AcLayerRun kAcLayerRuns[3] = {
    {CViewDialogHE::kIsolines90Id, CViewDialogHE::kIsolineUnitId, 1, 2},
    {CViewDialogHE::kVectors90Id, CViewDialogHE::kLengthUnitId, 3, 4},
    {CViewDialogHE::kColourMapId, CViewDialogHE::kMaximumUnitId, 0, 0},
};

// The phase of the last automatic settings, kept for the program's run: a
// dialog opened later at another phase computes them afresh.
double g_acAutomaticPhase = std::numeric_limits<double>::quiet_NaN();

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
    // Offered once a value edit has the focus.
    if (CWnd* button = GetDlgItem(kAutomaticId)) button->EnableWindow(false);
    return result;
}

void CViewDialogHE::ShowUnits() {
    const int q = m_order[static_cast<std::size_t>(std::clamp<int>(m_quantityPosition, 0, 20))];
    const std::string unit =
        m_context.quantityUnit ? AcPlain(m_context.quantityUnit(q)) : std::string();
    SetDlgItemText(kMinimumUnitId, unit);
    SetDlgItemText(kMaximumUnitId, unit);
}

float* CViewDialogHE::WordOf(AcPictureSettings& s, int id) const {
    switch (id) {
        case kIsolineStepId:
            return &s.isolineStep;
        case kVectorScaleId:
            return &s.vectorScale[m_boundKind];
        case kGridStepId:
            return &s.gridStep;
        case kMinimumId:
            return &s.range[m_boundCode][0];
        case kMaximumId:
            return &s.range[m_boundCode][1];
        default:
            return nullptr;
    }
}

void CViewDialogHE::EnableLayerRuns(const int before[6], bool all) {
    for (const AcLayerRun& run : kAcLayerRuns) {
        const bool on = m_checks[run.check1] != 0 || m_checks[run.check2] != 0;
        const bool was = before[run.check1] != 0 || before[run.check2] != 0;
        if (!all && on == was) continue;
        CControlRange range{GetDlgItem(run.after), 0, GetDlgItem(run.last)};
        if (!on) {
            // A number that cannot be read would hold the dialog from a
            // control the user can no longer reach: it shows its value again.
            for (const int id :
                 {kIsolineStepId, kVectorScaleId, kGridStepId, kMinimumId, kMaximumId, kLevelsId}) {
                CWnd* edit = GetDlgItem(id);
                double typed = 0.0;
                if (edit == nullptr || !range.Contains(id) ||
                    ParseDoubleText(edit->GetWindowText(), typed))
                    continue;
                CDataExchange load(this, false);
                if (float* word = WordOf(m_values.settings, id))
                    DDX_Text(&load, id, *word);
                else
                    DDX_Text(&load, id, m_values.settings.levels);
            }
            if (range.Contains(m_focusEdit)) OnControlFocus(-1);
        }
        range.Enable(on);
    }
}

void CViewDialogHE::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    int before[6];
    std::copy(std::begin(m_checks), std::end(m_checks), before);
    for (int i = 0; i < 6; ++i) DDX_Check(dx, kAcLayerChecks[i].id, m_checks[i]);
    EnableLayerRuns(before, !dx->m_bSaveAndValidate || !m_filled);
    m_filled = true;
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
    if (id == kAutomaticId && code == BN_CLICKED) {
        OnAutomatic();
        return true;
    }
    if (lParam != 0) {
        if (code == EN_SETFOCUS) OnControlFocus(id);
        // A click or a choice elsewhere takes the focus from the edits.
        if (code == BN_CLICKED || code == LBN_SELCHANGE) OnControlFocus(-1);
    }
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
    return CCVDialog::OnCommand(wParam, lParam);
}

void CViewDialogHE::OnControlFocus(int id) {
    AcPictureSettings scratch;
    m_focusEdit = WordOf(scratch, id) != nullptr ? id : -1;
    if (CWnd* button = GetDlgItem(kAutomaticId))
        button->EnableWindow(m_focusEdit != -1 && static_cast<bool>(m_context.automatic));
}

void CViewDialogHE::OnAutomatic() {
    if (!m_context.automatic) return;
    // The phase as typed; an unreadable text stands for the one last read.
    double phase = m_values.phaseDegrees;
    if (CWnd* edit = GetDlgItem(kPhaseId)) {
        double typed = 0.0;
        if (ParseDoubleText(edit->GetWindowText(), typed) && std::isfinite(typed)) phase = typed;
    }
    if (!m_automaticComputed || phase != g_acAutomaticPhase) {
        g_acAutomaticPhase = phase;
        m_automatic = m_context.automatic(phase);
        m_automaticComputed = true;
    }
    const int id = m_focusEdit;
    float* word = WordOf(m_values.settings, id);
    if (word == nullptr) return;
    *word = *WordOf(m_automatic, id);
    CDataExchange load(this, false);
    DDX_Text(&load, id, *word);
    if (CWnd* edit = GetDlgItem(id)) {
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
    }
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
    const AcPictureDialogValues before = PictureDialogValuesOf(view);
    CViewDialogHE dialog(before, PictureDialogContextOf(view), &view);
    if (dialog.DoModal() != IDOK) return false;
    AcPictureDialogValues result = dialog.GetResult();
    // A range the user typed stays his.
    for (int c = 0; c < kLocalValueCount; ++c)
        if (result.settings.range[c][0] != before.settings.range[c][0] ||
            result.settings.range[c][1] != before.settings.range[c][1])
            view.FixRange(c);
    doc->SetPhaseDegrees(result.phaseDegrees);
    // The ranges kept were made for the quantity and phase shown before: at
    // another phase the instantaneous values move, and a range that no
    // longer holds them paints the whole picture in one colour. Every range
    // the user did not fix is made afresh for what is now shown.
    if (result.colourCode != before.colourCode ||
        doc->GetPhaseDegrees() != before.phaseDegrees) {
        const AcPictureSettings automatic =
            DefaultAcPictureSettings(*doc, view.GetVisibleWorldRect());
        for (int c = 0; c < kLocalValueCount; ++c) {
            if (view.IsRangeFixed(c)) continue;
            result.settings.range[c][0] = automatic.range[c][0];
            result.settings.range[c][1] = automatic.range[c][1];
        }
    }
    view.ApplyAcSettings(result.layers, result.colourCode, result.vectorKind, result.settings);
    doc->UpdateAllViews(nullptr, 0, nullptr);
    return true;
}

}  // namespace ShowSpaceEddy
