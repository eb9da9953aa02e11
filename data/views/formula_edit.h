#pragma once
// The formula edit of the label pages: a float edit (ui/number_edits.h)
// whose text may also be a formula of t, x, y, r, phi (data/formula.h).
//
// While the text is one number the edit behaves as a float edit: the number
// goes into the bound value and the formula text is emptied (an item's
// formula and curve-in-use bits are cleared). Any other text is checked as
// a formula on every keystroke. A formula that parses becomes the formula
// text (an item gets its formula bit); one that does not sets the invalid
// flag and the formula error's message, and the bound value, formula text
// and item stay as the last valid text left them: an invalid text is never
// stored, so a page that drops the pending error (a check box that disables
// the edit) keeps a valid property.
//
// The number-only switch makes it a plain float edit (a formula text is
// then simply not a number, message 32775).

#include <string>

#include "ui/number_edits.h"

template <typename T>
class DataItemSingleRW;

class CEditFormula : public CEditFloat {
  public:
    // Over a plain value and the string that holds its formula (empty: the
    // value is a number); either may be null for the control's own storage.
    CEditFormula(std::string* formula, float* value, int zeroMode = 0);
    // Over an editable data item: its value, its formula text and its flags.
    explicit CEditFormula(DataItemSingleRW<float>& item, int zeroMode = 0);

    // Nonzero while the text is neither a number nor a formula that parses;
    // then `text` (when given) receives the formula error's message (with
    // the switch on: message 32775).
    int GetErrorText(std::string* text) override;
    // Clears the invalid flag; shows the formula text, or the value when
    // there is none or the switch is on.
    void UpdateText() override;

    void SetNumberOnly(bool on) { m_bNumberOnly = on; }
    bool IsNumberOnly() const { return m_bNumberOnly; }
    // The last valid formula text (empty while the value is a number).
    const std::string& GetFormulaText() const { return *m_pFormula; }

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    std::string* m_pFormula;
    std::string m_ownFormula;
    DataItemSingleRW<float>* m_pItem = nullptr;
    bool m_bNumberOnly = false;
    std::string m_error;  // the message of the last formula error
};
