/*
 * Lets one edit control hold either a number or a formula, checked at each change the user types.
 * A number goes through the float edit into the bound value and empties the formula text; other
 * text is stored only if it parses, and otherwise raises the invalid flag and leaves its message
 * for GetErrorText. UpdateText goes the other way, from the stored formula or value to the window.
 */
#include "data/views/formula_edit.h"

#include "data/data_item.h"
#include "data/formula.h"

CEditFormula::CEditFormula(std::string* formula, float* value, int zeroMode)
    : CEditFloat(value), m_pFormula(formula != nullptr ? formula : &m_ownFormula) {
    SetZeroMode(zeroMode);
}

CEditFormula::CEditFormula(DataItemSingleRW<float>& item, int zeroMode)
    : CEditFloat(&item.ValueRef()), m_pFormula(&item.FormulaTextRef()), m_pItem(&item) {
    SetZeroMode(zeroMode);
}

int CEditFormula::GetErrorText(std::string* text) {
    if (m_bNumberOnly) return CEditFloat::GetErrorText(text);
    if (m_nInvalid != 0 && text != nullptr) *text = m_error;
    return m_nInvalid;
}

void CEditFormula::UpdateText() {
    if (m_bNumberOnly || m_pFormula->empty()) {
        CEditFloat::UpdateText();
        return;
    }
    m_nInvalid = 0;
    SetWindowText(*m_pFormula);
}

bool CEditFormula::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (m_bNumberOnly || message != WM_COMMAND || HIWORD(wParam) != EN_CHANGE)
        return CEditFloat::OnChildNotify(message, wParam, lParam, result);
    // A text the program set is not read, and the page is not told.
    if (GetFocus() != this) return true;
    if (ReadText(1.0)) {
        // A number: the value holds it already.
        m_pFormula->clear();
        // Writing the item's own value back is not idle: SetValue drops the formula and curve
        // bits, which emptying the string alone would leave set.
        if (m_pItem != nullptr) m_pItem->SetValue(m_pItem->PlainValue());
        m_error.clear();
        return false;
    }
    const std::string text = GetWindowText();
    std::string error;
    if (CheckFormulaText(text, &error)) {
        if (m_pItem != nullptr)
            m_pItem->SetFormulaText(text);
        else
            *m_pFormula = text;
        m_nInvalid = 0;
        m_error.clear();
    } else {
        // The last valid number or formula stays in place.
        m_nInvalid = 1;
        m_error = error;
    }
    return false;
}
