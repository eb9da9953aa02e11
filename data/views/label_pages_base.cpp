/*
 * Gives label pages their shared input handling. Notifications arrive in OnCommand: typing in an
 * edit goes to the derived page's OnEditChanged, which records or clears one pending error in
 * m_validation, and a button gaining the focus may drop that error again. A click on a box of the
 * check group instead runs a full save and reload through the page's data exchange, so
 * ExchangeCheckGroup can settle which box stays checked and which fields are enabled. Derived
 * pages register their group and formula edits beforehand, as both lists start empty.
 */
#include "data/views/label_pages_base.h"

#include <algorithm>

#include "base/numeric.h"
#include "data/views/formula_edit.h"
#include "data/views/label_sheet.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "ui/number_edits.h"

namespace {

// WM_GETDLGCODE bits of buttons. Check boxes answer with DLGC_BUTTON too, so they end a range in
// RangeAfter just as push buttons do.
constexpr LRESULT kButtonCodes =
    DLGC_BUTTON | DLGC_RADIOBUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON;
constexpr WORD kButtonSetFocus = 6;  // BN_SETFOCUS

}  // namespace

float ShownValue(double converted) { return static_cast<float>(RoundToSignificant(converted, 6)); }

CLabelPropertyPage::CLabelPropertyPage(UINT templateId, CDataPropertySheet& sheet)
    : CCVPropertyPage(templateId), m_sheet(sheet) {}

// Walks the child windows in tab order. The WS_VISIBLE style bit is tested instead of
// IsWindowVisible because the latter also depends on the parent, which may still be hidden at this
// point.
CWnd* CLabelPropertyPage::GetStartField() {
    if (m_startsOnValue && m_hWnd != nullptr) {
        for (CWnd* w = GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
            const DWORD style = w->GetStyle();
            if ((style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 && w->IsWindowEnabled() &&
                w->GetClassName() == "Edit")
                return w;
        }
    }
    return CCVPropertyPage::GetStartField();
}

bool CLabelPropertyPage::OnSetActive() {
    m_sheet.HideApplyButton();
    return CCVPropertyPage::OnSetActive();
}

std::string CLabelPropertyPage::GetToolTipText(int id) {
    if (std::find(m_formulaIds.begin(), m_formulaIds.end(), id) != m_formulaIds.end())
        return LoadResString(kIdsFormulaTip);
    return CCVPropertyPage::GetToolTipText(id);
}

void CLabelPropertyPage::SetPendingError(int id, const std::string& text) {
    // A new error (another control or none before) is warned about anew.
    if (m_validation.invalid == 0 || m_validation.invalidControl != id) m_validation.warned = 0;
    m_validation.invalid = 1;
    m_validation.invalidControl = id;
    m_validation.errorText = text;
}

void CLabelPropertyPage::SetPendingError(int id, unsigned messageId) {
    SetPendingError(id, LoadResString(messageId));
}

void CLabelPropertyPage::ClearPendingError() { m_validation = CCVValidationState{}; }

CControlRange CLabelPropertyPage::RangeAfter(int id) {
    return CControlRange{GetDlgItem(id), kButtonCodes, nullptr};
}

// With no stop codes the range runs past buttons, unlike RangeAfter.
CControlRange CLabelPropertyPage::AllAfter(int id) {
    return CControlRange{GetDlgItem(id), 0, nullptr};
}

bool CLabelPropertyPage::DropsPendingError(int buttonId) {
    return RangeAfter(buttonId).Contains(m_validation.invalidControl);
}

void CLabelPropertyPage::SetCheckGroup(std::vector<int> ids, int enabling) {
    m_groupIds = std::move(ids);
    m_enabling = enabling;
}

bool CLabelPropertyPage::InCheckGroup(int id) const {
    return std::find(m_groupIds.begin(), m_groupIds.end(), id) != m_groupIds.end();
}

// Kinds count from 1 while the box index counts from 0. Suppose kind is 1 and the user checks the
// third box: saving finds boxes 1 and 3 checked, treats 1 as the old choice and returns 3. The
// following load then clears box 1. If the user clears box 1 instead, nothing is checked and kind
// becomes 0.
void CLabelPropertyPage::ExchangeCheckGroup(CDataExchange* dx, int& kind) {
    const int count = static_cast<int>(m_groupIds.size());
    if (dx->m_bSaveAndValidate) {
        int newlyChecked = 0;
        bool kindStillChecked = false;
        for (int i = 0; i < count; ++i) {
            const bool checked = IsDlgButtonChecked(m_groupIds[static_cast<std::size_t>(i)]) != 0;
            if (!checked) continue;
            if (i + 1 == kind)
                kindStillChecked = true;
            else if (newlyChecked == 0)
                newlyChecked = i + 1;
        }
        if (newlyChecked != 0)
            kind = newlyChecked;
        else if (!kindStillChecked)
            kind = 0;
        return;
    }
    for (int i = 0; i < count; ++i)
        CheckDlgButton(m_groupIds[static_cast<std::size_t>(i)], kind == i + 1 ? 1 : 0);
    // Ranges are switched off first, so a control shared by two ranges ends
    // enabled when the checked box enables it.
    for (int i = 0; i < std::min(m_enabling, count); ++i)
        if (kind != i + 1) RangeAfter(m_groupIds[static_cast<std::size_t>(i)]).Enable(false);
    // A kind beyond m_enabling has no range of its own: with five boxes and m_enabling 4, kind 5
    // leaves the first four ranges disabled.
    if (kind >= 1 && kind <= std::min(m_enabling, count))
        RangeAfter(m_groupIds[static_cast<std::size_t>(kind - 1)]).Enable(true);
}

void CLabelPropertyPage::CheckFormulaEdit(CEditFormula& edit, int id) {
    std::string text;
    if (edit.GetErrorText(&text) != 0)
        SetPendingError(id, text);
    else
        ClearPendingError();
}

void CLabelPropertyPage::SetItemTextLine(int id, int line, int coordinateClass, bool polar) {
    GetEngine().SetResourceLineText(id, line, CoordinateContext{coordinateClass, polar, 0});
}

// Saving must precede loading, since the save picks the winning box and the load unchecks the
// others and switches the ranges. With an error pending the reload is skipped.
void CLabelPropertyPage::OnGroupClicked(int id) {
    UpdateData(true);
    if (m_validation.invalid != 0) return;
    UpdateData(false);
    // The click may have cleared the box, and then there is no field to move to.
    if (IsDlgButtonChecked(id) == 0) return;
    if (CWnd* field = RangeAfter(id).Find(DLGC_HASSETSEL)) {
        field->SetFocus();
        // Selects the whole text, so typing replaces it.
        field->SendMessage(EM_SETSEL, 0, -1);
    }
}

bool CLabelPropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (lParam != 0 && code == EN_CHANGE) {
        // Only what the user types is checked: a text the program sets
        // (also while a control is being attached) is not.
        CWnd* focus = CWnd::GetFocus();
        if (focus != nullptr && focus->m_hWnd == reinterpret_cast<HWND>(lParam)) OnEditChanged(id);
        return true;
    }
    // Cancel keeps the error, and so does the control that owns it.
    if (lParam != 0 && code == kButtonSetFocus && m_validation.invalid != 0 &&
        id != m_validation.invalidControl && id != IDCANCEL && DropsPendingError(id)) {
        ClearPendingError();
        return true;
    }
    if (lParam != 0 && code == BN_CLICKED && InCheckGroup(id)) {
        OnGroupClicked(id);
        return true;
    }
    return CCVPropertyPage::OnCommand(wParam, lParam);
}

// The edit has already written its number into the pair, so Typed runs first and marks the
// component as changed even when the text is then refused. A 0 passes while linked and is refused
// while separate; -1 is refused in both cases.
bool CLabelPropertyPage::CheckTypedComponent(int id, int index, bool linked, CEditSync& values,
                                             CShownPair& pair, unsigned rangeMessage) {
    pair.Typed(index, linked);
    if (values.Edit(index).IsInvalid()) {
        SetPendingError(id, kIdsInvalidNumber);
        return false;
    }
    const float value = pair.Shown(index);
    if (value < 0.0f || (value == 0.0f && !linked)) {
        SetPendingError(id, rangeMessage);
        return false;
    }
    ClearPendingError();
    return true;
}
