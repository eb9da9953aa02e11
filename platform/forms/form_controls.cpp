/*
 * Builds the controls of a form and turns their window notifications into the std::function
 * events. Each Create goes through CreateFormControl, which converts twips and assigns an id. User
 * actions arrive in OnChildNotify, which returns true for a notification it has handled and passes
 * the rest to the base class. Several setters raise the event themselves, because the underlying
 * set messages send no notification. CommandButton and Timer also register with their Form and
 * withdraw in their destructors.
 */
#include "platform/forms/form_controls.h"

#include "platform/forms/form.h"
#include "platform/forms/twips.h"
#include "platform/win/win_app.h"

namespace Forms {

namespace {

bool CreateFormControl(CWnd& self, const char* windowClass, const std::string& text,
                       DWORD style, CWnd& container, int left, int top, int width, int height) {
    // The container must have its window first; controls are made from the outside in.
    if (container.m_hWnd == nullptr) return false;
    return self.CreateEx(0, windowClass, text, WS_CHILD | WS_VISIBLE | style,
                         TwipsRect(left, top, width, height), &container, NewControlId());
}

// Whether a notification of the control's own window arrived as WM_COMMAND
// with the code.
bool FormCommandCode(UINT message, WPARAM wParam, WORD code) {
    // WM_COMMAND carries the code in the high word and the control's id in the low word. The id
    // needs no check, as the notification has already been handed to its own control.
    return message == WM_COMMAND && HIWORD(wParam) == code;
}

// Follows the sibling chain to its end; null when the container has no children yet.
CWnd* FormLastChild(const CWnd& container) {
    CWnd* last = nullptr;
    for (CWnd* w = container.GetTopWindow(); w != nullptr; w = w->GetNextWindow()) last = w;
    return last;
}

}  // namespace

UINT NewControlId() {
    // Above the ids dialogs give their buttons, below the menus' range.
    static UINT next = 20000;
    // The ids run from 20000 to 57342 (0xDFFE) and then start over; 0xDFFF itself is not given
    // out.
    if (next >= 0xDFFF) next = 20000;
    return next++;
}

// ---- Label ----

bool Label::Create(CWnd& container, const std::string& caption, int left, int top, int width,
                   int height, Alignment alignment) {
    const DWORD align = alignment == Alignment::kCenter  ? SS_CENTER
                        : alignment == Alignment::kRight ? SS_RIGHT
                                                         : SS_LEFT;
    // WS_GROUP matters even on a label: it closes a run of option buttons made just before it.
    return CreateFormControl(*this, "Static", caption, align | WS_GROUP, container, left, top,
                             width, height);
}

// ---- TextBox ----

bool TextBox::Create(CWnd& container, const std::string& text, int left, int top, int width,
                     int height, bool multiLine) {
    // Without ES_AUTOHSCROLL a multi-line box wraps its lines at the edge; a single-line box
    // scrolls sideways instead.
    const DWORD style = WS_TABSTOP | WS_GROUP | WS_BORDER |
                        (multiLine ? ES_MULTILINE : ES_AUTOHSCROLL);
    return CreateFormControl(*this, "Edit", text, style, container, left, top, width, height);
}

void TextBox::SetText(const std::string& text) {
    // Setting the same text leaves the caret alone and raises nothing. An onChange handler that
    // tidies the text through SetText therefore comes to rest once the text no longer changes.
    if (text == GetWindowText()) return;
    SetWindowText(text);
    // A text set by the program shows from its start, the caret before it.
    SetSel(0, 0);
}

void TextBox::SetFocus() {
    if (m_hWnd == nullptr) return;
    if (!m_inLostFocus) {
        CWnd::SetFocus();
        return;
    }
    // Inside the change of focus away from this box: the focus comes back
    // once that change has ended.
    const HWND hwnd = m_hWnd;
    // The task holds the window handle and not the object, since the box may be gone when it runs;
    // the lookup then finds nothing. The qualified call goes straight to the window's SetFocus,
    // past the check above.
    WinApp::PostTask([hwnd] {
        if (CWnd* wnd = CWnd::FromHandlePermanent(hwnd)) wnd->CWnd::SetFocus();
    });
}

bool TextBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (FormCommandCode(message, wParam, EN_CHANGE)) {
        if (onChange) onChange();
        return true;
    }
    if (FormCommandCode(message, wParam, EN_SETFOCUS)) {
        if (onGotFocus) onGotFocus();
        return true;
    }
    if (FormCommandCode(message, wParam, EN_KILLFOCUS)) {
        if (onLostFocus) {
            // SetFocus reads this flag to tell that it was called from the handler. The handler
            // must not destroy the box, because the flag is written again when it returns.
            m_inLostFocus = true;
            onLostFocus();
            m_inLostFocus = false;
        }
        return true;
    }
    return CEdit::OnChildNotify(message, wParam, lParam, result);
}

// ---- CommandButton ----

CommandButton::~CommandButton() {
    if (Form* form = FormOf(this)) form->ClearButtonsOf(this);
}

bool CommandButton::Create(CWnd& container, const std::string& caption, int left, int top,
                           int width, int height) {
    return CreateFormControl(*this, "Button", caption, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
                             container, left, top, width, height);
}

// Has an effect only after Create, since a button without a window belongs to no form.
void CommandButton::SetDefault(bool on) {
    Form* form = FormOf(this);
    if (form == nullptr) return;
    if (on) {
        form->SetDefaultButton(this);
    } else if (form->DefaultButton() == this) {
        form->SetDefaultButton(nullptr);
        SetButtonStyle(BS_PUSHBUTTON);
    }
}

void CommandButton::SetCancel(bool on) {
    Form* form = FormOf(this);
    if (form == nullptr) return;
    if (on) {
        form->SetCancelButton(this);
    } else if (form->CancelButton() == this) {
        form->SetCancelButton(nullptr);
    }
}

bool CommandButton::IsDefault() const {
    const Form* form = FormOf(this);
    return form != nullptr && form->DefaultButton() == this;
}

bool CommandButton::IsCancel() const {
    const Form* form = FormOf(this);
    return form != nullptr && form->CancelButton() == this;
}

// Calls the handler directly, with no message to the window and no test for a disabled button; the
// form tests that before it clicks its default or cancel button.
void CommandButton::Click() {
    if (onClick) onClick();
}

bool CommandButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (FormCommandCode(message, wParam, BN_CLICKED)) {
        Click();
        return true;
    }
    return CButton::OnChildNotify(message, wParam, lParam, result);
}

// ---- CheckBox ----

bool CheckBox::Create(CWnd& container, const std::string& caption, int left, int top, int width,
                      int height) {
    return CreateFormControl(*this, "Button", caption, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP,
                             container, left, top, width, height);
}

void CheckBox::SetValue(int value) {
    // Besides sparing a needless event, this ends the recursion when an onClick handler sets the
    // value it already has.
    if (value == GetCheck()) return;
    // Setting the check by message sends no BN_CLICKED, so the event is raised by hand.
    SetCheck(value);
    if (onClick) onClick();
}

bool CheckBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (FormCommandCode(message, wParam, BN_CLICKED)) {
        // An auto check box has switched its tick before it notifies, so the handler reads the new
        // value.
        if (onClick) onClick();
        return true;
    }
    return CButton::OnChildNotify(message, wParam, lParam, result);
}

// ---- OptionButton ----

bool OptionButton::Create(CWnd& container, const std::string& caption, int left, int top,
                          int width, int height) {
    // A run of option buttons in one container is one group.
    const CWnd* last = FormLastChild(container);
    const bool follows = last != nullptr && dynamic_cast<const OptionButton*>(
                                                CWnd::FromHandlePermanent(last->m_hWnd)) != nullptr;
    return CreateFormControl(*this, "Button", caption,
                             BS_AUTORADIOBUTTON | WS_TABSTOP | (follows ? 0 : WS_GROUP), container,
                             left, top, width, height);
}

void OptionButton::SetValue(bool on) {
    // Turning on a button that is already on raises nothing.
    if (m_hWnd == nullptr || on == Value()) return;
    if (on) {
        // The run of siblings this button's group spans.
        CWnd* first = this;
        // Walks back to the sibling that opens the group, or to the very first sibling if none is
        // marked.
        while ((first->GetStyle() & WS_GROUP) == 0) {
            CWnd* previous = first->GetWindow(GW_HWNDPREV);
            if (previous == nullptr) break;
            first = previous;
        }
        for (CWnd* w = first; w != nullptr; w = w->GetNextWindow()) {
            // The next WS_GROUP opens another group. With A, B, C and then a label, turning B on
            // goes back to A, clears A and C and stops at the label. The first button is exempt
            // because it carries the mark itself.
            if (w != first && (w->GetStyle() & WS_GROUP) != 0) break;
            if (auto* option = dynamic_cast<OptionButton*>(CWnd::FromHandlePermanent(w->m_hWnd)))
                if (option != this) option->SetCheck(0);
        }
    }
    SetCheck(on ? 1 : 0);
    // Turning a button off is silent, and so is the clearing of its siblings above.
    if (on && onClick) onClick();
}

bool OptionButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (FormCommandCode(message, wParam, BN_CLICKED)) {
        if (onClick) onClick();
        return true;
    }
    return CButton::OnChildNotify(message, wParam, lParam, result);
}

// ---- Frame ----

bool Frame::Create(CWnd& container, const std::string& caption, int left, int top, int width,
                   int height) {
    // Controls made inside a frame have their own sibling chain, so option buttons in two frames
    // form separate groups. The frame itself is no tab stop.
    return CreateFormControl(*this, "Button", caption, BS_GROUPBOX | WS_GROUP, container, left,
                             top, width, height);
}

// ---- ComboBox ----

bool ComboBox::Create(CWnd& container, int left, int top, int width, int height, Style style) {
    // The list style allows only picking an entry; the other also lets the user type, which is
    // where onChange comes from.
    const DWORD kind = style == Style::kDropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN;
    return CreateFormControl(*this, "ComboBox", "", kind | WS_TABSTOP | WS_GROUP | WS_VSCROLL,
                             container, left, top, width, height);
}

// An index of -1 takes the selection away, and that raises onClick too if an entry was selected.
void ComboBox::SetListIndex(int index) {
    if (index == GetCurSel()) return;
    SetCurSel(index);
    if (onClick) onClick();
}

bool ComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (FormCommandCode(message, wParam, CBN_SELCHANGE)) {
        if (onClick) onClick();
        return true;
    }
    if (FormCommandCode(message, wParam, CBN_EDITCHANGE)) {
        if (onChange) onChange();
        return true;
    }
    if (FormCommandCode(message, wParam, CBN_KILLFOCUS)) {
        // Unlike TextBox, this class does not defer a SetFocus made from the handler.
        if (onLostFocus) onLostFocus();
        return true;
    }
    if (FormCommandCode(message, wParam, CBN_DROPDOWN)) {
        if (onDropDown) onDropDown();
        return true;
    }
    return CComboBox::OnChildNotify(message, wParam, lParam, result);
}

// ---- ListBox ----

bool ListBox::Create(CWnd& container, int left, int top, int width, int height,
                     bool multiSelect) {
    // LBS_NOTIFY is what makes the list report selections and double clicks; without it neither
    // event would be raised. There is no LBS_SORT, so entries keep the order in which they were
    // added.
    const DWORD style = LBS_NOTIFY | WS_TABSTOP | WS_GROUP | WS_VSCROLL | WS_BORDER |
                        (multiSelect ? LBS_EXTENDEDSEL : 0);
    return CreateFormControl(*this, "ListBox", "", style, container, left, top, width, height);
}

std::vector<int> ListBox::SelectedIndexes() const {
    std::vector<int> out;
    for (int i = 0, n = GetCount(); i < n; ++i)
        if (GetSel(i) > 0) out.push_back(i);
    return out;
}

bool ListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (FormCommandCode(message, wParam, LBN_SELCHANGE)) {
        if (onClick) onClick();
        return true;
    }
    if (FormCommandCode(message, wParam, LBN_DBLCLK)) {
        // The first click of a double click may already have raised onClick.
        if (onDblClick) onDblClick();
        return true;
    }
    return CListBox::OnChildNotify(message, wParam, lParam, result);
}

// ---- UpDown ----

bool UpDown::Create(CWnd& container, int left, int top, int width, int height, TextBox* buddy) {
    // UDS_SETBUDDYINT lets the arrows write their number into the buddy. The buddy can be attached
    // only once this window exists, hence the two steps.
    if (!CreateFormControl(*this, "msctls_updown32", "",
                           (buddy != nullptr ? UDS_SETBUDDYINT : 0) | WS_GROUP, container, left,
                           top, width, height))
        return false;
    if (buddy != nullptr) SetBuddy(buddy);
    return true;
}

int UpDown::Min() const {
    // The zeros stand as the answer if the range query fills in nothing.
    int lower = 0, upper = 0;
    GetRange32(lower, upper);
    return lower;
}

int UpDown::Max() const {
    int lower = 0, upper = 0;
    GetRange32(lower, upper);
    return upper;
}

// ---- ProgressBar ----

bool ProgressBar::Create(CWnd& container, int left, int top, int width, int height) {
    return CreateFormControl(*this, "msctls_progress32", "", WS_GROUP, container, left, top,
                             width, height);
}

// ---- TabStrip ----

bool TabStrip::Create(CWnd& container, int left, int top, int width, int height) {
    return CreateFormControl(*this, "SysTabControl32", "", WS_TABSTOP | WS_GROUP, container,
                             left, top, width, height);
}

void TabStrip::AddTab(const std::string& caption) {
    // Taking the present count as the index puts the tab at the end: the first gets 0, the next 1.
    SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(TabCount()),
                reinterpret_cast<LPARAM>(caption.c_str()));
}

int TabStrip::TabCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }

int TabStrip::SelectedItem() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }

void TabStrip::SetSelectedItem(int index) {
    // An index outside 0 to TabCount() - 1 is ignored, so -1 cannot clear the selection here.
    if (index == SelectedItem() || index < 0 || index >= TabCount()) return;
    SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index));
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so a change made in code raises the event itself.
    if (onClick) onClick();
}

bool TabStrip::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // This control reports through WM_NOTIFY, whose code sits in the header that lParam points to,
    // and not in wParam as with WM_COMMAND.
    if (message == WM_NOTIFY && lParam != 0 &&
        reinterpret_cast<const NMHDR*>(lParam)->code == TCN_SELCHANGE) {
        if (onClick) onClick();
        return true;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, result);
}

// ---- Timer ----

Timer::~Timer() {
    // The id is 0 when the timer never registered or when the form went first; the form reference
    // must not be used in the second case.
    if (m_id != 0) m_form.RemoveTimer(m_id);
}

void Timer::SetInterval(unsigned milliseconds) {
    // An interval of 0 stops the timer, even while it is enabled.
    m_interval = milliseconds;
    Restart();
}

void Timer::SetEnabled(bool on) {
    m_enabled = on;
    Restart();
}

void Timer::Restart() {
    // Registers on the first setter call and keeps the same id from then on. Before the form is
    // loaded nothing more happens; Load calls Restart again once the window is there.
    if (m_id == 0) m_id = m_form.AddTimer(this);
    if (m_form.m_hWnd == nullptr) return;
    if (m_enabled && m_interval > 0) {
        // Starting the timer anew under its own id replaces the running one, so a setter call also
        // begins a fresh period.
        m_form.SetTimer(m_id, m_interval);
    } else {
        m_form.KillTimer(m_id);
    }
}

}  // namespace Forms
