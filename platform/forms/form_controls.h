#pragma once
// The standard controls of forms, placed in twips on a form or on a
// container control (Frame, PictureBox), over the window layer's controls.
// Each raises its events through the std::function members named after
// them; an unset event does nothing. Events come from what the user does
// and, where noted, from values set in code as well.
//
// Create places the control (left, top, width, height in twips within its
// container's client area) and answers false when the window cannot be
// made (no container, the toolkit not running).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/controls.h"

namespace Forms {

class Form;

// An id unique among the program's controls, for windows made here.
UINT NewControlId();

class Label : public CStatic {
  public:
    enum class Alignment { kLeft, kCenter, kRight };
    bool Create(CWnd& container, const std::string& caption, int left, int top, int width,
                int height, Alignment alignment = Alignment::kLeft);
    std::string Caption() const { return GetWindowText(); }
    void SetCaption(const std::string& caption) { SetWindowText(caption); }
};

// Focus rule: a LostFocus handler may call SetFocus on the box to keep the
// user in it (a field whose text is not acceptable); the focus returns once
// the change of focus under way has ended, so the trap holds.
class TextBox : public CEdit {
  public:
    bool Create(CWnd& container, const std::string& text, int left, int top, int width,
                int height, bool multiLine = false);
    std::string Text() const { return GetWindowText(); }
    // Raises onChange when the text differs; the text shows from its start.
    void SetText(const std::string& text);
    void SetFocus();

    std::function<void()> onChange;
    std::function<void()> onGotFocus;
    std::function<void()> onLostFocus;

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    bool m_inLostFocus = false;
};

class CommandButton : public CButton {
  public:
    ~CommandButton() override;
    bool Create(CWnd& container, const std::string& caption, int left, int top, int width,
                int height);
    // The default button clicks on Enter, the cancel button on Escape; a
    // form has at most one of each (setting one clears the other's flag).
    void SetDefault(bool on);
    void SetCancel(bool on);
    bool IsDefault() const;
    bool IsCancel() const;
    // The click the user makes (also through Enter, Escape or Space).
    void Click();

    std::function<void()> onClick;

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Value 0 unticked, 1 ticked. Setting a different value in code raises
// onClick as a user's click does.
class CheckBox : public CButton {
  public:
    bool Create(CWnd& container, const std::string& caption, int left, int top, int width,
                int height);
    int Value() const { return GetCheck(); }
    void SetValue(int value);
    std::function<void()> onClick;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Option buttons made one after another in one container form a group: one
// of them is on. Setting one on in code clears the others and raises its
// onClick.
class OptionButton : public CButton {
  public:
    bool Create(CWnd& container, const std::string& caption, int left, int top, int width,
                int height);
    bool Value() const { return GetCheck() != 0; }
    void SetValue(bool on);
    std::function<void()> onClick;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// A captioned box that holds other controls: make them with the frame as
// their container.
class Frame : public CButton {
  public:
    bool Create(CWnd& container, const std::string& caption, int left, int top, int width,
                int height);
};

// ListIndex is 0-based, -1 for none. onClick: the user picked an entry, or
// the program set ListIndex to another entry; onChange: the user edited
// the text of an editable box; onDropDown: the list is about to drop down
// (entries added then show in it).
class ComboBox : public CComboBox {
  public:
    enum class Style { kDropDownCombo, kDropDownList };
    bool Create(CWnd& container, int left, int top, int width, int height,
                Style style = Style::kDropDownCombo);
    void AddItem(const std::string& text) { AddString(text); }
    void RemoveItem(int index) { DeleteString(index); }
    void Clear() { ResetContent(); }
    int ListCount() const { return GetCount(); }
    std::string List(int index) const { return GetLBText(index); }
    int ListIndex() const { return GetCurSel(); }
    void SetListIndex(int index);
    std::string Text() const { return GetWindowText(); }
    void SetText(const std::string& text) { SetWindowText(text); }

    std::function<void()> onClick;
    std::function<void()> onChange;
    std::function<void()> onLostFocus;
    std::function<void()> onDropDown;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// With multiSelect the user selects several entries (Shift and Ctrl);
// Selected tells each entry's state.
class ListBox : public CListBox {
  public:
    bool Create(CWnd& container, int left, int top, int width, int height,
                bool multiSelect = false);
    void AddItem(const std::string& text) { AddString(text); }
    void RemoveItem(int index) { DeleteString(index); }
    void Clear() { ResetContent(); }
    int ListCount() const { return GetCount(); }
    std::string List(int index) const { return GetText(index); }
    int ListIndex() const { return GetCurSel(); }
    void SetListIndex(int index) { SetCurSel(index); }
    bool Selected(int index) const { return GetSel(index) > 0; }
    void SetSelected(int index, bool on) { SetSel(index, on); }
    // The indexes of the selected entries, ascending.
    std::vector<int> SelectedIndexes() const;

    std::function<void()> onClick;
    std::function<void()> onDblClick;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Arrows that step a number within Min to Max; with a buddy text box the
// box shows the number (its onChange tells of each step).
class UpDown : public CSpinButtonCtrl {
  public:
    bool Create(CWnd& container, int left, int top, int width, int height,
                TextBox* buddy = nullptr);
    void SetRange(int minimum, int maximum) { SetRange32(minimum, maximum); }
    int Min() const;
    int Max() const;
    int Value() const { return GetPos32(); }
    void SetValue(int value) { SetPos32(value); }
};

class ProgressBar : public CProgressCtrl {
  public:
    bool Create(CWnd& container, int left, int top, int width, int height);
    void SetRange(int minimum, int maximum) { SetRange32(minimum, maximum); }
    int Value() const { return GetPos(); }
    void SetValue(int value) { SetPos(value); }
};

// Tabs named by text; SelectedItem is 0-based. onClick: the user chose a
// tab, or the program selected another one.
class TabStrip : public CWnd {
  public:
    bool Create(CWnd& container, int left, int top, int width, int height);
    void AddTab(const std::string& caption);
    int TabCount() const;
    int SelectedItem() const;
    void SetSelectedItem(int index);
    std::function<void()> onClick;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Raises onTimer every Interval milliseconds while enabled and its form is
// loaded. No window of its own: the form's timer carries it.
class Timer {
  public:
    explicit Timer(Form& form) : m_form(form) {}
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    void SetInterval(unsigned milliseconds);
    unsigned Interval() const { return m_interval; }
    void SetEnabled(bool on);
    bool Enabled() const { return m_enabled; }
    std::function<void()> onTimer;

  private:
    friend class Form;
    void Restart();
    Form& m_form;
    unsigned m_interval = 0;
    bool m_enabled = true;
    std::uintptr_t m_id = 0;
};

}  // namespace Forms
