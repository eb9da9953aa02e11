/*
 * The block sheet owns one copy of the record and three pages that edit it. The loads and limits
 * pages attach their edits to values inside that copy, while the elasticity page edits its own
 * array of shown numbers and writes it back through Commit. Each activation of a page rereads the
 * anisotropy, makes sure the frame buttons exist and reloads the controls, so a page catches up
 * with what was changed elsewhere. While the user types, OnEditChanged sets or clears a pending
 * error, and DropsPendingError tells which button clicks make that error irrelevant. After the
 * run, DoModal finishes the record.
 */
#include "data/views/label_pages_stress.h"

#include <algorithm>
#include <initializer_list>

#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/property_sheet.h"

namespace {

using namespace StressPageIds;

// G of an isotropic material: E / 2(1 + nu).
float IsotropicShear(float young, float poisson) {
    // Computed in double and rounded once, so equal inputs give the same float each time; the
    // comparison in OnEditChanged relies on that. E = 210 and nu = 0.3 give 105 / 1.3, about
    // 80.77.
    return static_cast<float>(static_cast<double>(young) * 0.5 /
                              (static_cast<double>(poisson) + 1.0));
}

bool IsOneOf(int id, std::initializer_list<int> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Sheet geometry of the frame buttons, in dialog units.
constexpr int kFrameButtonLeft = 7;
constexpr int kFrameButtonWidth = 60;
constexpr int kFrameButtonHeight = 10;
// Button width plus a gap of 7, the same as the left margin: the second button starts at 7 + 67 =
// 74.
constexpr int kFrameButtonStep = 67;

}  // namespace

// ---------------------------------------------------------------------------
// CAreaSAPropsElast

CAreaSAPropsElast::CAreaSAPropsElast(CAreaSAProps& sheet)
    : CLabelPropertyPage(kTemplateId, sheet), m_owner(sheet), m_shear(&m_values.shown[6]) {
    StartOnFirstValue();
    const StressAreaBody& record = sheet.Record();
    const ElasticityData& e = record.elasticity;
    // This order fixes the indices used throughout the page: 0 to 2 are the moduli, 3 to 5 the
    // ratios and 6 is G.
    m_values.stored = {e.ex, e.ey, e.ez, e.nux, e.nuy, e.nuz, e.g};
    m_values.shown = m_values.stored;
    m_anisotropic = record.IsAnisotropic() ? 1 : 0;
    if (m_anisotropic == 0) {
        // What the isotropic page shows: the first modulus and ratio for
        // all three, and the shear modulus they give.
        auto& v = m_values.shown;
        v[1] = v[2] = v[0];
        v[4] = v[5] = v[3];
        v[6] = IsotropicShear(v[0], v[3]);
    }
    // Taken after the isotropic rewrite, not before. A record with E_x = 210 and E_y = 200 that
    // opens as isotropic shows 210 twice; if nobody edits it, shown still equals initial and
    // Commit returns the stored 200.
    m_values.initial = m_values.shown;
    // Both groups edit m_values.shown in place. The ratios begin at element 3, hence the 3 + index
    // wherever a ratio is read.
    m_young.Init(kYoungFirst, kYoungFirst + 2, m_values.shown.data(), 1);
    m_poisson.Init(kPoissonFirst, kPoissonFirst + 2, m_values.shown.data() + 3, 0);
}

bool CAreaSAPropsElast::OnInitDialog() {
    // The edits are attached ahead of the base call, so a data transfer started there finds them
    // with their windows.
    m_young.Subclass(this);
    m_poisson.Subclass(this);
    m_shear.SubclassDlgItem(kShear, this);
    return CLabelPropertyPage::OnInitDialog();
}

bool CAreaSAPropsElast::OnSetActive() {
    // Must be set before UpdateData(false), because DDX_Check writes this member into the check
    // box.
    m_anisotropic = m_owner.Record().IsAnisotropic() ? 1 : 0;
    const bool result = CLabelPropertyPage::OnSetActive();
    m_owner.CreateFrameButtons();
    // SetFrame reloads only the page that is active at the time, so a page opened later gets its
    // captions for the new frame here.
    UpdateData(false);
    return result;
}

void CAreaSAPropsElast::ShowCaptions() {
    const int line = m_owner.CaptionLine();
    const bool polar = m_owner.Record().frame != 0;
    for (int id : {31110, 31114, 31118, 31122, 31126, 31130, 31134})
        SetItemTextLine(id, line, m_owner.CoordinateClass(), polar);
}

// Reads the members the groups report as current, so G follows whichever edit the user typed in:
// current indices 1 and 2 combine shown[1] with shown[5].
void CAreaSAPropsElast::ComputeShear() {
    const auto young = static_cast<std::size_t>(m_young.GetCurrent());
    const auto poisson = static_cast<std::size_t>(3 + m_poisson.GetCurrent());
    m_shear.SetValue(IsotropicShear(m_values.shown[young], m_values.shown[poisson]));
}

void CAreaSAPropsElast::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    // DDX_Check overwrites the member when saving; the old value is what reveals that the box was
    // toggled.
    const int oldAnisotropic = m_anisotropic;
    DDX_Check(dx, kAnisotropic, m_anisotropic);
    // Loading applies the linking every time. Saving does so only after a toggle, so an ordinary
    // save leaves the edits and G alone.
    const bool linkingChanged = !dx->m_bSaveAndValidate || m_anisotropic != oldAnisotropic;
    if (linkingChanged) {
        const bool isotropic = m_anisotropic == 0;
        m_young.SetSync(isotropic);
        m_poisson.SetSync(isotropic);
        m_young.Refresh();
        m_poisson.Refresh();
        if (isotropic) {
            // On a page that opened isotropic with E and nu untouched, this yields the same float
            // as the constructor did, so G still counts as unchanged and keeps its stored bits.
            ComputeShear();
            ClearPendingError();
        } else {
            // Unlinked, G is a value of its own, so its text is refreshed without recomputing it.
            m_shear.UpdateText();
        }
    }
    if (!dx->m_bSaveAndValidate) {
        // With a first modulus of 0 the controls behind the anchor stay disabled; OnEditChanged
        // switches them again as soon as a modulus is typed.
        AllAfter(kElasticAnchor).Enable(m_values.shown[0] != 0.0f);
        ShowCaptions();
        return;
    }
    // Each save reaches the record at once, because the other pages ask it whether the elasticity
    // is defined.
    Commit();
}

void CAreaSAPropsElast::OnEditChanged(int id) {
    // Asks the control itself, since m_anisotropic is only brought up to date by a data exchange
    // or an activation.
    const bool anisotropic = IsDlgButtonChecked(kAnisotropic) != 0;
    if (id >= kYoungFirst && id <= kYoungFirst + 2) {
        const int index = id - kYoungFirst;
        // Unreadable text is turned away first; the range test below needs a number that was
        // really typed.
        if (m_young.Edit(index).IsInvalid()) {
            SetPendingError(id, kIdsInvalidNumber);
            return;
        }
        const float young = m_values.shown[static_cast<std::size_t>(index)];
        // Zero passes only while the material is isotropic, where it disables the dependent
        // controls. An anisotropic modulus has to be positive.
        if (young < 0.0f || (young == 0.0f && anisotropic)) {
            SetPendingError(id, kIdsYoungRange);
            return;
        }
        ClearPendingError();
        AllAfter(kElasticAnchor).Enable(young != 0.0f);
        if (!anisotropic) ComputeShear();
        return;
    }
    if (id >= kPoissonFirst && id <= kPoissonFirst + 2) {
        const int index = id - kPoissonFirst;
        if (m_poisson.Edit(index).IsInvalid()) {
            SetPendingError(id, kIdsInvalidNumber);
            return;
        }
        const float poisson = m_values.shown[static_cast<std::size_t>(3 + index)];
        // The range is half open: 0 and 0.499 are accepted, 0.5 is refused.
        if (poisson < 0.0f || poisson >= 0.5f) {
            SetPendingError(id, kIdsPoissonRange);
            return;
        }
        ClearPendingError();
        if (!anisotropic) ComputeShear();
        return;
    }
    if (id != kShear) return;
    if (m_shear.IsInvalid()) {
        SetPendingError(id, kIdsInvalidNumber);
        return;
    }
    const float shear = m_values.shown[6];
    // A positive G is required in both modes, and it also keeps the division by G below from
    // meeting a zero.
    if (shear <= 0.0f) {
        SetPendingError(id, kIdsShearRange);
        return;
    }
    if (!anisotropic) {
        const float young = m_values.shown[static_cast<std::size_t>(m_young.GetCurrent())];
        const float poisson = m_values.shown[static_cast<std::size_t>(3 + m_poisson.GetCurrent())];
        // A G that the ratio already gives changes nothing (E / 2G - 1 is
        // not exact in single precision).
        if (shear != IsotropicShear(young, poisson)) {
            // Solves G = E / 2(1 + nu) for nu. E = 200 with G = 80 gives 100 / 80 - 1 = 0.25. G =
            // 110 gives a negative ratio and G = 60 gives about 0.67, so both are refused: G has
            // to lie above E / 3 and not above E / 2.
            const double derived =
                static_cast<double>(young) * 0.5 / static_cast<double>(shear) - 1.0;
            if (derived < 0.0 || derived >= 0.5) {
                SetPendingError(id, kIdsShearGivesPoisson);
                return;
            }
            // The first ratio has to hold the derived value before the group is linked again, as
            // the other two follow the first.
            m_poisson.Edit(0).SetValue(derived);
            m_poisson.SetSync(true);
        }
    }
    ClearPendingError();
}

// The box still has its state from before the click, so checked means it is about to be cleared.
// An error in the first modulus or ratio is kept, because the linked members would take over that
// very value.
bool CAreaSAPropsElast::DropsPendingError(int buttonId) {
    // Linking the values again makes the other members follow the first
    // and G follow E and nu.
    return buttonId == kAnisotropic && IsDlgButtonChecked(kAnisotropic) != 0 &&
           IsOneOf(PendingErrorControl(), {kYoungFirst + 1, kYoungFirst + 2, kPoissonFirst + 1,
                                           kPoissonFirst + 2, kShear});
}

// May run repeatedly: on a save, on OK and after the sheet has closed. Result works from the
// shown, initial and stored arrays and never from the record, and only the constructor fills the
// last two, so a second call writes the same values.
void CAreaSAPropsElast::Commit() {
    ElasticityData& e = m_owner.Record().elasticity;
    e.ex = m_values.Result(0);
    e.ey = m_values.Result(1);
    e.ez = m_values.Result(2);
    e.nux = m_values.Result(3);
    e.nuy = m_values.Result(4);
    e.nuz = m_values.Result(5);
    e.g = m_values.Result(6);
}

void CAreaSAPropsElast::OnOK() {
    Commit();
    CLabelPropertyPage::OnOK();
}

// ---------------------------------------------------------------------------
// CAreaSAPropsLoadings

CAreaSAPropsLoadings::CAreaSAPropsLoadings(CAreaSAProps& sheet)
    : CLabelPropertyPage(kTemplateId, sheet),
      m_owner(sheet),
      m_temperature(sheet.Record().thermalStrain.SubItem(0)),
      m_forceX(sheet.Record().bodyForce.SubItem(0)),
      m_forceY(sheet.Record().bodyForce.SubItem(1)) {
    // The edits of this page refer to values inside the sheet's m_record. That member is declared
    // before the pages, so it is constructed before them and destroyed after them; keep that order
    // in the class.
    StressAreaBody& record = sheet.Record();
    m_anisotropic = record.IsAnisotropic() ? 1 : 0;
    // No conversion takes place here, so the coefficients are edited directly in the record and
    // need no Commit.
    m_expansion.Init(kExpansionFirst, kExpansionFirst + 2, record.thermalStrain.Expansion().data(),
                     0);
    AddFormulaEdit(kTemperatureRise);
    AddFormulaEdit(kForceX);
    AddFormulaEdit(kForceY);
}

bool CAreaSAPropsLoadings::OnInitDialog() {
    m_expansion.Subclass(this);
    m_temperature.SubclassDlgItem(kTemperatureRise, this);
    m_forceX.SubclassDlgItem(kForceX, this);
    m_forceY.SubclassDlgItem(kForceY, this);
    return CLabelPropertyPage::OnInitDialog();
}

bool CAreaSAPropsLoadings::OnSetActive() {
    m_anisotropic = m_owner.Record().IsAnisotropic() ? 1 : 0;
    const bool result = CLabelPropertyPage::OnSetActive();
    m_owner.CreateFrameButtons();
    UpdateData(false);
    return result;
}

void CAreaSAPropsLoadings::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    const int oldAnisotropic = m_anisotropic;
    DDX_Check(dx, kAnisotropic, m_anisotropic);
    // Relinking on every save would be needless; it happens on loading and when the box has
    // changed.
    if (!dx->m_bSaveAndValidate || m_anisotropic != oldAnisotropic) {
        m_expansion.SetSync(m_anisotropic == 0);
        m_expansion.Refresh();
    }
    if (dx->m_bSaveAndValidate) return;
    // Loads can be entered only once the elasticity is defined. The elasticity page commits on
    // each save, so the answer is current when this page is activated.
    const bool defined = m_owner.Record().elasticity.IsDefined();
    // The anchor is switched by itself, since AllAfter covers the controls that follow it.
    if (CWnd* anchor = GetDlgItem(kLoadsAnchor)) anchor->EnableWindow(defined);
    AllAfter(kLoadsAnchor).Enable(defined);
    const int line = m_owner.CaptionLine();
    const bool polar = m_owner.Record().frame != 0;
    for (int id : {31170, 31174, 31178, 31182, 31194})
        SetItemTextLine(id, line, m_owner.CoordinateClass(), polar);
}

// A coefficient is refused only when its text is not a number; unlike the ratios it has no range,
// so negative values pass.
void CAreaSAPropsLoadings::OnEditChanged(int id) {
    if (id >= kExpansionFirst && id <= kExpansionFirst + 2) {
        if (m_expansion.Edit(id - kExpansionFirst).IsInvalid())
            SetPendingError(id, kIdsInvalidNumber);
        else
            ClearPendingError();
    } else if (id == kTemperatureRise) {
        CheckFormulaEdit(m_temperature, id);
    } else if (id == kForceX) {
        CheckFormulaEdit(m_forceX, id);
    } else if (id == kForceY) {
        CheckFormulaEdit(m_forceY, id);
    }
}

// Clearing the box makes the second and third coefficients follow the first, so errors in those
// two lapse while one in the first remains.
bool CAreaSAPropsLoadings::DropsPendingError(int buttonId) {
    return buttonId == kAnisotropic && IsDlgButtonChecked(kAnisotropic) != 0 &&
           IsOneOf(PendingErrorControl(), {kExpansionFirst + 1, kExpansionFirst + 2});
}

// ---------------------------------------------------------------------------
// CAreaSAPropsLimits

CAreaSAPropsLimits::CAreaSAPropsLimits(CAreaSAProps& sheet)
    : CLabelPropertyPage(kTemplateId, sheet),
      m_owner(sheet),
      m_shearPositive(&sheet.Record().limits.value[2]),
      m_shearNegative(&sheet.Record().limits.value[5]) {
    StressAreaBody& record = sheet.Record();
    m_anisotropic = record.IsAnisotropic() ? 1 : 0;
    // The six limits lie in one array: tension at 0 and 1, positive shear at 2, compression at 3
    // and 4, negative shear at 5. Each group therefore gets the address of its first element.
    m_tension.Init(kTensionFirst, kTensionFirst + 1, &record.limits.value[0], 0);
    m_compression.Init(kCompressionFirst, kCompressionFirst + 1, &record.limits.value[3], 0);
}

bool CAreaSAPropsLimits::OnInitDialog() {
    m_tension.Subclass(this);
    m_compression.Subclass(this);
    m_shearPositive.SubclassDlgItem(kShearPositive, this);
    m_shearNegative.SubclassDlgItem(kShearNegative, this);
    return CLabelPropertyPage::OnInitDialog();
}

bool CAreaSAPropsLimits::OnSetActive() {
    m_anisotropic = m_owner.Record().IsAnisotropic() ? 1 : 0;
    const bool result = CLabelPropertyPage::OnSetActive();
    m_owner.CreateFrameButtons();
    UpdateData(false);
    return result;
}

void CAreaSAPropsLimits::ShowState() {
    const bool isotropic = m_anisotropic == 0;
    m_tension.SetSync(isotropic);
    m_compression.SetSync(isotropic);
    m_tension.Refresh();
    m_compression.Refresh();
    // Skipped while the elasticity is undefined; otherwise an anisotropic record would enable
    // again the controls that DoDataExchange has just disabled.
    if (m_owner.Record().elasticity.IsDefined()) RangeAfter(kAnisotropic).Enable(!isotropic);
}

void CAreaSAPropsLimits::DoDataExchange(CDataExchange* dx) {
    CLabelPropertyPage::DoDataExchange(dx);
    const int oldAnisotropic = m_anisotropic;
    DDX_Check(dx, kAnisotropic, m_anisotropic);
    if (dx->m_bSaveAndValidate) {
        if (m_anisotropic != oldAnisotropic) ShowState();
        return;
    }
    const bool defined = m_owner.Record().elasticity.IsDefined();
    if (CWnd* anchor = GetDlgItem(kLimitsAnchor)) anchor->EnableWindow(defined);
    AllAfter(kLimitsAnchor).Enable(defined);
    // Has to follow the enabling above, which turns on everything behind the anchor; ShowState
    // then disables the anisotropic controls of an isotropic material.
    ShowState();
    const int line = m_owner.CaptionLine();
    const bool polar = m_owner.Record().frame != 0;
    for (int id : {31140, 31144, 31148, 31152, 31156, 31160})
        SetItemTextLine(id, line, m_owner.CoordinateClass(), polar);
}

void CAreaSAPropsLimits::OnEditChanged(int id) {
    CEditFloat* edit = nullptr;
    if (id >= kTensionFirst && id <= kTensionFirst + 1)
        edit = &m_tension.Edit(id - kTensionFirst);
    else if (id >= kCompressionFirst && id <= kCompressionFirst + 1)
        edit = &m_compression.Edit(id - kCompressionFirst);
    else if (id == kShearPositive)
        edit = &m_shearPositive;
    else if (id == kShearNegative)
        edit = &m_shearNegative;
    // Ids that belong to none of the limits leave the pending error untouched.
    if (edit == nullptr) return;
    if (edit->IsInvalid()) {
        SetPendingError(id, kIdsInvalidNumber);
        return;
    }
    const bool shear = id == kShearPositive || id == kShearNegative;
    const float value = edit->GetValue();
    // Zero is allowed for tension and compression but not for a typed shear limit. For an
    // isotropic page DoModal writes the zero itself.
    if (value < 0.0f || (shear && value == 0.0f)) {
        SetPendingError(id, kIdsAllowableRange);
        return;
    }
    ClearPendingError();
}

// Both shear limits are on the list because an isotropic page disables them and DoModal sets them
// to 0, so a bad entry there no longer matters.
bool CAreaSAPropsLimits::DropsPendingError(int buttonId) {
    return buttonId == kAnisotropic && IsDlgButtonChecked(kAnisotropic) != 0 &&
           IsOneOf(PendingErrorControl(),
                   {kTensionFirst + 1, kCompressionFirst + 1, kShearPositive, kShearNegative});
}

// ---------------------------------------------------------------------------
// CAreaSAProps

CAreaSAProps::CAreaSAProps(const StressAreaBody& record, const DataEditor::Item& label,
                           int coordinateClass, CWnd* parent)
    : CDataPropertySheet(label, parent),
      m_record(record),
      m_class(coordinateClass),
      m_elast(*this),
      m_loads(*this),
      m_limits(*this) {
    AddPage(&m_elast);
    AddPage(&m_loads);
    AddPage(&m_limits);
}

int CAreaSAProps::CaptionLine() const {
    // Each input counts only as zero or nonzero, so the result is 0 to 3: a polar frame with a
    // nonzero coordinate class gives 1 + 2 = 3.
    return (m_record.frame != 0 ? 1 : 0) + 2 * (m_class != 0 ? 1 : 0);
}

void CAreaSAProps::CreateFrameButtons() {
    // Every page calls this on activation. The first call that finds the sheet's window and its OK
    // button creates the pair, and later ones return here.
    if (m_cartesian.m_hWnd != nullptr || m_hWnd == nullptr) return;
    CWnd* ok = GetDlgItem(IDOK);
    if (ok == nullptr) return;
    CRect okRect;
    ok->GetWindowRect(&okRect);
    // Child windows are placed in client coordinates, while GetWindowRect reports screen
    // coordinates.
    ScreenToClient(&okRect);
    const CSize units = GetDialogBaseUnits();
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height. With base units of 8 by 16, the button of 60 by 10 becomes 120 by 20 pixels.
    const auto px = [&](int x) { return x * units.cx / 4; };
    const auto py = [&](int y) { return y * units.cy / 8; };
    const int left = px(kFrameButtonLeft);
    const CRect first(left, okRect.top, left + px(kFrameButtonWidth),
                      okRect.top + py(kFrameButtonHeight));
    CRect second = first;
    second.OffsetRect(px(kFrameButtonStep), 0);
    // BS_NOTIFY is needed for the focus notification that OnCommand handles.
    constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | BS_NOTIFY;
    // Only the first button starts a group, which puts both in one group where checking one clears
    // the other.
    m_cartesian.Create(LoadResString(kIdsFrameCartesian), kStyle | WS_GROUP | WS_TABSTOP, first,
                       this, kFrame);
    m_polar.Create(LoadResString(kIdsFramePolar), kStyle, second, this, kFramePolar);
    m_cartesian.SetCheck(m_record.frame == 0 ? BST_CHECKED : BST_UNCHECKED);
    m_polar.SetCheck(m_record.frame != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void CAreaSAProps::SetFrame(int frame) {
    auto* page = dynamic_cast<CLabelPropertyPage*>(GetActivePage());
    // A page holding a refused value keeps it, and the frame stays.
    if (page != nullptr && page->HasPendingError()) frame = m_record.frame;
    m_record.frame = frame;
    // An automatic radio button has already moved its mark when the click arrives, so after a
    // refusal these two calls put it back.
    m_cartesian.SetCheck(frame == 0 ? BST_CHECKED : BST_UNCHECKED);
    m_polar.SetCheck(frame != 0 ? BST_CHECKED : BST_UNCHECKED);
    // Reloads the captions for the new frame; with an error pending this is skipped and the
    // refused text stays in its edit.
    if (page != nullptr && !page->HasPendingError()) page->UpdateData(false);
}

bool CAreaSAProps::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // A nonzero lParam means the message comes from a control, not from a menu or accelerator that
    // happens to share the id.
    if (lParam != 0 && (id == kFrame || id == kFramePolar)) {
        const WORD code = HIWORD(wParam);
        if (code == BN_CLICKED) {
            SetFrame(id == kFramePolar ? 1 : 0);
        } else if (code == 6) {  // BN_SETFOCUS
            auto* page = dynamic_cast<CLabelPropertyPage*>(GetActivePage());
            // Moving to a frame button with a refused value pending reports that value straight
            // away, before any click.
            if (page != nullptr && page->HasPendingError()) page->ReportInvalid();
        }
        return true;
    }
    return CDataPropertySheet::OnCommand(wParam, lParam);
}

std::intptr_t CAreaSAProps::DoModal() {
    const std::intptr_t result = CDataPropertySheet::DoModal();
    m_elast.Commit();
    if (!m_limits.IsAnisotropic()) {
        // Elements 2 and 5 are the two shear limits. The limits page's own flag decides, so its
        // check box counts even if the record was anisotropic at first.
        m_record.limits.value[2] = 0.0f;
        m_record.limits.value[5] = 0.0f;
    }
    return result;
}
