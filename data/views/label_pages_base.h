#pragma once
// What every label page shares:
//   - validation while the user types: an edit's change sets or clears the
//     page's pending error (control and message); while it is pending the
//     engine (ui/cv_dialog.h) keeps the focus on that control, the page
//     refuses to be left and OK reports instead of closing;
//   - exemption: a check box or radio button that receives the focus while
//     the error lies on a control of the range that follows it in tab order
//     (up to the next button) drops the error, since that button is about
//     to disable the control;
//   - check-box groups: boxes acting as exclusive options of one kind; the
//     box that became checked is the only one left checked, and each of the
//     first `enabling` boxes enables the controls after it (up to the next
//     button) while checked; clicking a box takes the data, shows them again
//     and puts the focus into the first text field after a checked box;
//   - tooltips: 40050 on formula edits, 40051 on the help button;
//   - label lines: a static shows line n of the string resource of its own
//     id (SetItemTextLine).
//
// `CLabelPropertyPage`, the label pages' conventions (pending error while typing, focus exemption
// of buttons, exclusive check-box groups that enable their fields, formula tooltips 40050,
// resource label lines); `CShownPair` and `ShownValue`: converted values show six significant
// digits and keep their stored bits while the user leaves them. Every quantity on a label page
// shows its unit beside it (caption, text right of the edit, column heading or group title); a
// vertex source's unit follows the coordinate class (per metre of depth in a plane problem). A
// block label without a material (an empty body) opens as vacuum where vacuum is a material
// (relative permittivity or permeability 1, stored on OK); pages whose 0 means "no material"
// (conductivities, Young's moduli) say so.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "ui/cv_dialog.h"

class CDataPropertySheet;
class CEditFormula;
class CEditSync;

inline constexpr unsigned kIdsFormulaTip = 40050;

// A value converted for display (a relative permittivity from the stored
// absolute one, a permeability from a reluctivity, a length in the
// problem's unit, a unit switch): rounded to the six significant digits a
// conversion in single precision is good for, so a stored 4.5 eps0 shows
// as 4.5 and not as 4.5000005. The record's value is never taken from the
// shown one while the user leaves it as shown (CShownPair, ShownFloats).
float ShownValue(double converted);

// Two component values of a block page (permittivities, permeabilities,
// conductivities) shown in a pair of float edits, converted for display
// from the stored ones. Each component has a value (the converted number in
// single precision, or what the user typed) and the number its edit shows,
// ShownValue of the value: a conversion's last-digit noise never shows, and
// a unit switched there and back shows the number it showed before. The
// conversions are not exact inverses in single precision, so a component
// whose shown number the user did not change keeps its stored bits: OK
// without a change leaves the label as it was.
class CShownPair {
  public:
    // The stored values and the converted values shown for them, the
    // start of both.
    void Load(std::array<float, 2> stored, std::array<float, 2> values) {
        m_stored = stored;
        m_value = values;
        m_shown = m_initialShown = {ShownValue(values[0]), ShownValue(values[1])};
        m_touched = {false, false};
    }
    const std::array<float, 2>& Stored() const { return m_stored; }
    // The shown numbers; the float edits read and write them.
    float* ShownData() { return m_shown.data(); }
    float Shown(int index) const { return m_shown[Index(index)]; }
    // The value of a component: converted, scaled or typed.
    float Value(int index) const { return m_value[Index(index)]; }
    // The user typed into component `index` (its edit holds the number);
    // linked values change together.
    void Typed(int index, bool linked) {
        m_touched[Index(index)] = true;
        m_value[Index(index)] = m_shown[Index(index)];
        if (linked) {
            m_touched = {true, true};
            m_value = m_shown;
        }
    }
    // The page set both values (both count as changed).
    void SetBoth(float value) {
        ShowBoth(value);
        m_touched = {true, true};
    }
    // Shows one value in both edits for display only (what the record
    // holds is not taken from them).
    void ShowBoth(float value) {
        m_value = {value, value};
        m_shown.fill(ShownValue(value));
    }
    // The values are being linked: the second edit already shows the first
    // number; the second value takes the first, so it has changed when the
    // first has or when it differed from its start.
    void Link() {
        m_value[1] = m_value[0];
        m_touched[1] = m_touched[0] || m_shown[1] != m_initialShown[1];
    }
    // A unit switch multiplies both values.
    void Scale(float factor) {
        for (std::size_t i = 0; i < 2; ++i) {
            m_value[i] *= factor;
            m_shown[i] = ShownValue(m_value[i]);
        }
    }
    bool AnyTouched() const { return m_touched[0] || m_touched[1]; }
    // Component `index` for the record: the stored bits while it is
    // unchanged (not typed, or, shown in the unit first shown, typed back
    // to the number first shown), else `fromValue` of its value.
    template <class FromValue>
    float Result(int index, bool firstUnit, FromValue fromValue) const {
        const std::size_t i = Index(index);
        const bool unchanged = !m_touched[i] || (firstUnit && m_shown[i] == m_initialShown[i]);
        return unchanged ? m_stored[i] : fromValue(m_value[i]);
    }

  private:
    static std::size_t Index(int index) { return index == 0 ? 0 : 1; }

    std::array<float, 2> m_stored{};
    std::array<float, 2> m_value{};
    std::array<float, 2> m_shown{};
    std::array<float, 2> m_initialShown{};
    std::array<bool, 2> m_touched{};
};

class CLabelPropertyPage : public CCVPropertyPage {
  public:
    CLabelPropertyPage(UINT templateId, CDataPropertySheet& sheet);

    // Removes the sheet's Apply button.
    bool OnSetActive() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    std::string GetToolTipText(int id) override;

    bool HasPendingError() const { return m_validation.invalid != 0; }
    int PendingErrorControl() const {
        return m_validation.invalid != 0 ? m_validation.invalidControl : -1;
    }
    const std::string& PendingErrorText() const { return m_validation.errorText; }

    // Where the focus starts: on a page that asks for values first (a
    // block's material), its first value edit that takes the tab key, so
    // that a value typed at once lands there; else the first field.
    CWnd* GetStartField() override;

    // The modal run of the page's sheet has ended, whatever its answer: a
    // page that shows values in another form (relative permittivities, the
    // problem's length unit) puts its record back in the stored form here.
    // By default nothing.
    virtual void OnSheetClosed() {}

  protected:
    // The page opens on its first value edit (GetStartField): block pages,
    // whose choices of form (components, a curve) come before the values a
    // user fills first.
    void StartOnFirstValue() { m_startsOnValue = true; }

    void SetPendingError(int id, const std::string& text);
    void SetPendingError(int id, unsigned messageId);
    void ClearPendingError();

    // An edit's text was changed by the user: check it and set or clear the
    // pending error.
    virtual void OnEditChanged(int id) { (void)id; }
    // A button receives the focus while an error is pending: true drops
    // the error. By default, when the error lies in the range after it.
    virtual bool DropsPendingError(int buttonId);

    // The controls after `id` in tab order up to the next button.
    CControlRange RangeAfter(int id);
    // The controls after `id` to the end of the page.
    CControlRange AllAfter(int id);

    // The check-box group (ids in tab order); the first `enabling` boxes
    // enable the ranges after them.
    void SetCheckGroup(std::vector<int> ids, int enabling);
    bool InCheckGroup(int id) const;
    // `kind` 0: no box checked, i + 1: box i. Saving: the box that became
    // checked wins, a cleared box of the kind gives 0. Loading: checks the
    // box of the kind and enables the ranges.
    void ExchangeCheckGroup(CDataExchange* dx, int& kind);
    // The line of the resource of the control's own id.
    void SetItemTextLine(int id, int line, int coordinateClass, bool polar);

    // Component `index` of a pair of float edits was typed into (`linked`:
    // both values follow it): refuses a text that is no number (32775) and
    // a negative value, or 0 while the values are separate (`rangeMessage`),
    // as the pending error of `id`; else clears it. True when valid.
    bool CheckTypedComponent(int id, int index, bool linked, CEditSync& values, CShownPair& pair,
                             unsigned rangeMessage);

    // The pending error of a formula edit's text, or none.
    void CheckFormulaEdit(CEditFormula& edit, int id);

    void AddFormulaEdit(int id) { m_formulaIds.push_back(id); }

    CDataPropertySheet& m_sheet;

  private:
    void OnGroupClicked(int id);

    std::vector<int> m_groupIds;
    int m_enabling = 0;
    bool m_startsOnValue = false;
    std::vector<int> m_formulaIds;
};
