/*
 * Runs the picture settings dialog of an AC field view on a private copy of the values, and
 * carries the outcome back to the view and its document. The constructor splits the colour code
 * into a quantity and a part, the controls edit those, and TakeEdits joins them into a code again.
 * The range and scale edits belong to m_boundCode and m_boundKind, which move to a new choice only
 * after the old edits have been read. Whether a range is the user's follows from fixedRange and
 * from comparing the edit texts with m_rangeTexts, so code that refills those edits must remember
 * their texts again.
 */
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
// The positions are fixed by use elsewhere: kAcLayerRuns refers to these entries by index, and
// UpdateAutomaticButton reads m_checks[0] as the colour map. Reordering the table means changing
// both.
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
// A layer with one switch names it twice, as the colour map does with 0, 0, so the either-of-two
// test needs no special case. The isoline run stays enabled if index 1 or index 2 is checked. The
// ranges follow window order, so moving controls in the template can change what a run covers.
constexpr AcLayerRun kAcLayerRuns[3] = {
    {CViewDialogHE::kIsolines90Id, CViewDialogHE::kIsolineUnitId, 1, 2},
    {CViewDialogHE::kVectors90Id, CViewDialogHE::kLengthUnitId, 3, 4},
    {CViewDialogHE::kColourMapId, CViewDialogHE::kMaximumUnitId, 0, 0},
};

// A quantity that is not in the list falls back to position 0, the first entry, so the result is a
// usable index as long as the list has entries.
int AcPositionOf(const std::vector<int>& order, int value) {
    const auto it = std::find(order.begin(), order.end(), value);
    return it == order.end() ? 0 : static_cast<int>(it - order.begin());
}

}  // namespace

// Both orders hold 21 entries, which the clamp to 0..20 in ShowUnits relies on. For kind 8
// quantity 1 moves behind 18: position 1 is quantity 2, position 17 is quantity 18 and position 18
// is quantity 1. A list position must therefore be turned into a quantity through m_order and not
// used as one.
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

// Kinds 2 and 3 depend on the problem: kind 2 gives quantity 13 for problem kind 6 and 8 for the
// others. Kind 4 lies within VectorKindCount for problem kind 8 alone.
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
    // The code and the kind index the range, fixedRange and vectorScale arrays later on, so values
    // out of bounds are replaced by 0 before anything is derived from them.
    if (m_values.colourCode < 0 || m_values.colourCode >= kLocalValueCount) m_values.colourCode = 0;
    if (m_values.vectorKind < 0 || m_values.vectorKind >= VectorKindCount(m_context.problemKind))
        m_values.vectorKind = 0;
    for (int i = 0; i < 6; ++i) m_checks[i] = (m_values.layers & kAcLayerChecks[i].layer) ? 1 : 0;
    // The dialog shows a code as two controls, a list position for the quantity and a radio index
    // for the part. TakeEdits does the reverse with MakeLocalValueCode.
    const QuantityPart qp = SplitLocalValueCode(m_values.colourCode, m_context.problemKind);
    m_part = qp.p;
    m_quantityPosition = AcPositionOf(m_order, qp.q);
    m_vectorPosition = m_values.vectorKind;
    m_boundCode = m_values.colourCode;
    m_boundKind = m_values.vectorKind;
    m_rangePhase = m_values.phaseDegrees;
}

bool CViewDialogHE::OnInitDialog() {
    m_quantityList.SubclassDlgItem(kQuantityListId, this);
    m_vectorList.SubclassDlgItem(kVectorListId, this);
    // The lists are filled before the base class initialises the dialog, because selecting an
    // entry by index needs the entries to be there. Without a name callback the bare quantity
    // number is shown.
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
    // The isoline unit is that of quantity 0 whatever quantity the colour map shows, so it is set
    // once here and ShowUnits leaves it alone.
    SetDlgItemText(kIsolineUnitId,
                   m_context.quantityUnit ? AcPlain(m_context.quantityUnit(0)) : "");
    // These three steps come after the controls have been loaded: the texts remembered here are
    // what later typing is compared with, and the button state depends on that comparison.
    ShowUnits();
    RememberRangeTexts();
    UpdateAutomaticButton();
    return result;
}

const AcPictureSettings* CViewDialogHE::AutomaticAt(double phaseDegrees) {
    if (!m_context.automatic) return nullptr;
    // One result is kept, for the phase last asked for. The returned pointer refers to
    // m_automatic, so a later call with another phase changes what it points to.
    if (!m_automaticComputed || phaseDegrees != m_automaticPhase) {
        m_automatic = m_context.automatic(phaseDegrees);
        m_automaticPhase = phaseDegrees;
        m_automaticComputed = true;
    }
    return &m_automatic;
}

// Reads the phase edit directly instead of through UpdateData, so an unfinished number in some
// other edit neither raises a message nor blocks the answer. Text that does not parse, or parses
// to an infinity or NaN, leaves the stored phase in force.
double CViewDialogHE::TypedPhase() const {
    double phase = m_values.phaseDegrees;
    if (const CWnd* edit = GetDlgItem(kPhaseId)) {
        double typed = 0.0;
        if (ParseDoubleText(edit->GetWindowText(), typed) && std::isfinite(typed)) phase = typed;
    }
    return phase;
}

void CViewDialogHE::RememberRangeTexts() {
    const int ids[2] = {kMinimumId, kMaximumId};
    for (int i = 0; i < 2; ++i)
        if (const CWnd* edit = GetDlgItem(ids[i])) m_rangeTexts[i] = edit->GetWindowText();
}

// The comparison is between texts, not numbers: replacing "1" by "1.0" already counts as typing,
// while typing something and restoring the exact text does not.
bool CViewDialogHE::RangeIsUsers() const {
    if (m_values.fixedRange[static_cast<std::size_t>(m_boundCode)]) return true;
    const int ids[2] = {kMinimumId, kMaximumId};
    for (int i = 0; i < 2; ++i)
        if (const CWnd* edit = GetDlgItem(ids[i]); edit && edit->GetWindowText() != m_rangeTexts[i])
            return true;
    return false;
}

void CViewDialogHE::UpdateAutomaticButton() {
    CWnd* button = GetDlgItem(kAutomaticId);
    if (button == nullptr) return;
    const bool colourMap = m_checks[0] != 0;
    // With a value edit focused the button serves that edit, whatever the colour map switch says.
    // Without one it can only reset the range, which makes sense while the colour map is on and
    // the range is the user's.
    button->EnableWindow(static_cast<bool>(m_context.automatic) &&
                         (m_focusEdit != -1 || (colourMap && RangeIsUsers())));
}

void CViewDialogHE::TakeAutomaticRange() {
    // The phase is noted before the early returns, so OnPhaseLeft does not see the same phase as
    // new again when the range is fixed or there are no automatic settings.
    m_rangePhase = TypedPhase();
    if (m_values.fixedRange[static_cast<std::size_t>(m_boundCode)]) return;
    const AcPictureSettings* automatic = AutomaticAt(m_rangePhase);
    if (automatic == nullptr) return;
    float* range = m_values.settings.range[m_boundCode];
    range[0] = automatic->range[m_boundCode][0];
    range[1] = automatic->range[m_boundCode][1];
    // Only the two range edits are loaded. UpdateData(false) would also overwrite numbers typed
    // into other edits and not yet read.
    CDataExchange load(this, false);
    DDX_Text(&load, kMinimumId, range[0]);
    DDX_Text(&load, kMaximumId, range[1]);
    RememberRangeTexts();
}

void CViewDialogHE::OnPhaseLeft() {
    // Only the instantaneous value moves with the phase; a range the user
    // is typing (or fixed) is his.
    const double phase = TypedPhase();
    if (phase == m_rangePhase) return;
    // Parts 1 and 2 do not move with the phase, so just the phase is noted. With part 0 and an
    // untouched range, going from 0 to 90 degrees fetches the automatic range at 90.
    if (SplitLocalValueCode(m_boundCode, m_context.problemKind).p != 0 || RangeIsUsers()) {
        m_rangePhase = phase;
        return;
    }
    TakeAutomaticRange();
    UpdateAutomaticButton();
}

void CViewDialogHE::ShowUnits() {
    const int q = m_order[static_cast<std::size_t>(std::clamp<int>(m_quantityPosition, 0, 20))];
    const std::string unit =
        m_context.quantityUnit ? AcPlain(m_context.quantityUnit(q)) : std::string();
    SetDlgItemText(kMinimumUnitId, unit);
    SetDlgItemText(kMaximumUnitId, unit);
}

// Finds the range words by m_boundCode and the scale by m_boundKind, so the result changes meaning
// when those change. The levels edit gives null because its value is no float; EnableLayerRuns
// relies on that to handle it separately, and OnControlFocus uses the null to tell value edits
// from other controls.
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
        // A run whose state did not change is skipped unless the caller asks for all of them. On
        // loading, `before` equals m_checks, so without `all` nothing would be enabled or
        // disabled.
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
            // The focused edit is about to be disabled, so the button must stop referring to it.
            if (range.Contains(m_focusEdit)) OnControlFocus(-1);
        }
        range.Enable(on);
    }
}

void CViewDialogHE::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    int before[6];
    // The old switches are copied before DDX_Check overwrites them on saving. The runs are then
    // updated ahead of the numeric edits, so an unreadable number in a layer just switched off is
    // replaced before DDX_Text tries to read it.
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
    const bool typed = RangeIsUsers();
    if (!UpdateData(true)) return false;
    // The flag goes to the code the edits were showing, which at this point can differ from the
    // quantity and part just read.
    if (typed) m_values.fixedRange[static_cast<std::size_t>(m_boundCode)] = true;
    m_part = std::clamp(m_part, 0, 2);
    // A list without a selection reports a negative index, which becomes the first entry here. The
    // bound code and kind are left as they are; OnCommand moves them after comparing old and new.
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
    // Handled ahead of the focus tracking below: a BN_CLICKED would reset m_focusEdit to -1, and
    // OnAutomatic needs to know which edit had the focus before the click.
    if (id == kAutomaticId && code == BN_CLICKED) {
        OnAutomatic();
        return true;
    }
    // A command with a zero lParam comes from a menu or an accelerator and not from a control, so
    // it carries no notification code.
    if (lParam != 0) {
        if (code == EN_SETFOCUS) OnControlFocus(id);
        // A click or a choice elsewhere takes the focus from the edits.
        if (code == BN_CLICKED || code == LBN_SELCHANGE) OnControlFocus(-1);
        // Typing into the range makes it the user's.
        if (code == EN_CHANGE && (id == kMinimumId || id == kMaximumId)) UpdateAutomaticButton();
    }
    if (code == EN_KILLFOCUS && id == kPhaseId) {
        const bool result = CCVDialog::OnCommand(wParam, lParam);
        OnPhaseLeft();
        return result;
    }
    const bool choiceChanged =
        (code == LBN_SELCHANGE && (id == kQuantityListId || id == kVectorListId)) ||
        (code == BN_CLICKED && (id == kPartId || id == 1112 || id == 1113));
    if (choiceChanged) {
        const bool result = CCVDialog::OnCommand(wParam, lParam);
        const int boundCode = m_boundCode;
        // If an edit cannot be read, the bound code and kind stay as they were, so the edits still
        // match the values they were filled from.
        if (TakeEdits()) {
            // The range and scale edits show the new choice's values: a new
            // quantity or part its own range, unless the user fixed it.
            m_boundCode = m_values.colourCode;
            m_boundKind = m_values.vectorKind;
            UpdateData(false);
            // A change of the vector kind alone leaves the colour range as it is.
            if (m_boundCode != boundCode) TakeAutomaticRange();
            // Needed even after TakeAutomaticRange, which returns without remembering the texts
            // when the range is fixed or no automatic settings exist.
            RememberRangeTexts();
            ShowUnits();
            UpdateAutomaticButton();
        }
        return result;
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

void CViewDialogHE::OnControlFocus(int id) {
    // The scratch record serves as a question only: a non-null word means the control is one of
    // the five value edits, and its contents are not read.
    AcPictureSettings scratch;
    m_focusEdit = WordOf(scratch, id) != nullptr ? id : -1;
    UpdateAutomaticButton();
}

void CViewDialogHE::OnAutomatic() {
    // At the phase as typed.
    const AcPictureSettings* automatic = AutomaticAt(TypedPhase());
    if (automatic == nullptr) return;
    const int id = m_focusEdit;
    if (id == -1) {
        // No value edit: the whole range goes back to the automatic one and
        // is the program's again.
        m_values.fixedRange[static_cast<std::size_t>(m_boundCode)] = false;
        TakeAutomaticRange();
        UpdateAutomaticButton();
        return;
    }
    float* word = WordOf(m_values.settings, id);
    if (word == nullptr) return;
    // What the user typed into the other end stays his.
    const bool typed = RangeIsUsers();
    // WordOf takes a record it may hand out for writing, so it gets a copy and the cached
    // automatic settings stay untouched.
    AcPictureSettings source = *automatic;
    *word = *WordOf(source, id);
    CDataExchange load(this, false);
    DDX_Text(&load, id, *word);
    if (id == kMinimumId || id == kMaximumId) {
        const std::string kept[2] = {m_rangeTexts[0], m_rangeTexts[1]};
        RememberRangeTexts();
        const float* range = m_values.settings.range[m_boundCode];
        const bool automaticRange = range[0] == automatic->range[m_boundCode][0] &&
                                    range[1] == automatic->range[m_boundCode][1];
        if (automaticRange) {
            m_values.fixedRange[static_cast<std::size_t>(m_boundCode)] = false;
        } else if (typed) {
            // The other end as typed: still the user's.
            const int other = id == kMinimumId ? 1 : 0;
            m_rangeTexts[other] = kept[other];
        }
    }
    if (CWnd* edit = GetDlgItem(id)) {
        // Taking the focus back from the button makes the edit the current one again, and
        // selecting its whole text lets the next keystroke replace the value.
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
    }
    UpdateAutomaticButton();
}

// Each failed check returns before m_result is assigned and before EndDialog, so the dialog stays
// open and the caller gets values that have passed every check. A phase that is not finite is
// replaced by 0 instead of being reported.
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
    // Without an AC document the phase keeps its default of 0.
    if (const ShowDoc* doc = view.GetAcDoc()) values.phaseDegrees = doc->GetPhaseDegrees();
    for (int c = 0; c < kLocalValueCount; ++c)
        values.fixedRange[static_cast<std::size_t>(c)] = view.IsRangeFixed(c);
    return values;
}

AcPictureDialogContext PictureDialogContextOf(const FieldView& view) {
    AcPictureDialogContext context;
    ShowDoc* doc = view.GetAcDoc();
    // The default context has no callbacks: the lists then show numbers, the units are empty and
    // the automatic button stays disabled.
    if (doc == nullptr) return context;
    context.problemKind = doc->GetProblemKind();
    context.lengthUnit = doc->GetLengthUnit();
    // The callbacks hold a plain pointer to the document, so the context must not outlive it. The
    // visible rectangle is captured by value and stays the one from the moment the context was
    // made.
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
    // A range the user typed stays his; one he gave back to "Automatic" is
    // the program's again.
    for (int c = 0; c < kLocalValueCount; ++c)
        view.SetRangeFixed(c, result.fixedRange[static_cast<std::size_t>(c)]);
    // Set ahead of the automatic settings below, which are computed at the document's current
    // phase.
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
            // The view's flags were updated from the dialog above, so a range fixed in this run is
            // kept and one given back is renewed.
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
