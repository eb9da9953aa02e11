/*
 * Turns dialog templates into windows and moves values between their controls and C++ variables.
 * Build makes the frame hidden, adds the controls and sends WM_INITDIALOG, which reaches
 * OnInitDialog and loads the members through UpdateData(false). Enter and Escape are turned into
 * button presses that arrive at OnCommand, then at OnOK or OnCancel. A CDataExchange carries the
 * direction and the last control touched through one DoDataExchange; a refused value shows a
 * message and throws, and UpdateData turns the exception into false. A range check therefore has
 * to follow the exchange of the same control.
 */
#include "platform/win/dialog.h"

#include <QWidget>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/resources/dialog_template.h"
#include "platform/win/focus_return.h"
#include "platform/win/win_app.h"
#include "platform/win/window_record.h"

namespace {

// Text of blanks alone gives an empty string, which both number readers refuse. For " 42\n", first
// is 1 and last is 2, so two characters are kept.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A control window of the layer's own (the plain object of its handle
// serves it until a dialog subclasses it).
HWND CreateControlWindow(const char* className, const std::string& text, DWORD style, DWORD exStyle,
                         const CRect& rect, CWnd* parent, int id) {
    CWnd maker;
    if (!maker.CreateEx(exStyle, className, text, style, rect, parent, static_cast<UINT>(id)))
        return nullptr;
    // Detaching hands the handle back to the caller, so the window is no longer tied to the local
    // object that made it.
    return maker.UnsubclassWindow();
}

// The run of siblings from `first` to the window before the next WS_GROUP.
template <class Visit>
void ForEachInGroup(CWnd* first, Visit&& visit) {
    int index = 0;
    for (CWnd* w = first; w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
        // The first window usually carries WS_GROUP itself, so it is left out of the test;
        // otherwise the walk would end before visiting anything.
        if (w != first && (w->GetStyle() & WS_GROUP) != 0) break;
        visit(w, index++);
    }
}

// With few enough digits the binary rounding error stays hidden: 0.1f at 6 digits shows as 0.1,
// not as 0.100000001.
std::string FormatFloat(double value, int digits) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------
// Number reading.

bool ParseIntText(const std::string& text, long long& value) {
    const std::string t = Trimmed(text);
    if (t.empty()) return false;
    const char* begin = t.data();
    // from_chars takes no leading plus sign, so it is stepped over here.
    if (*begin == '+') ++begin;
    const auto [end, ec] = std::from_chars(begin, t.data() + t.size(), value);
    // The whole text must be used up: "12a" reads 12 and stops at the "a", so the answer is false.
    // The output may already hold that 12, so callers may use it only after true.
    return ec == std::errc() && end == t.data() + t.size();
}

bool ParseDoubleText(const std::string& text, double& value) {
    const std::string t = Trimmed(text);
    if (t.empty()) return false;
    const char* begin = t.data();
    if (*begin == '+') ++begin;
    double v = 0;
    const auto [end, ec] =
        std::from_chars(begin, t.data() + t.size(), v, std::chars_format::general);
    // The result is read into a local first, so a refused text leaves the caller's value as it
    // was.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return false;
    // "inf" and "nan" parse as numbers but are no values a field can hold.
    value = v;
    return true;
}

// ---------------------------------------------------------------------------
// CDataExchange.

HWND CDataExchange::PrepareCtrl(int id) {
    // Recorded before the lookup, because Fail and DDV_MaxChars find their control through this
    // id. Clearing the edit flag keeps a failure on a check box or list from being sent an edit's
    // selection message.
    m_idLastControl = id;
    m_bEditLastControl = false;
    return m_pDlgWnd->GetDlgItemHandle(id);
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND h = PrepareCtrl(id);
    // Has to come after PrepareCtrl, which clears the flag.
    m_bEditLastControl = true;
    return h;
}

// The exception leaves DoDataExchange at once, so the controls after the refused one are not read.
// It is thrown even when the last control does not exist and no focus can be set.
void CDataExchange::Fail() {
    if (CWnd* control = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
        control->SetFocus();
        if (m_bEditLastControl) control->SendMessage(EM_SETSEL, 0, -1);
    }
    throw CUserException{};
}

namespace {

// Does not return, since Fail throws; the callers rely on this and store their value right after
// the call without an else. The message is shown first, and the focus moves to the control once it
// has been closed.
void FailWith(CDataExchange* dx, unsigned id, std::initializer_list<FormatArg> args = {}) {
    ShowMessageBox(FormatResString(id, args), MB_OK | MB_ICONEXCLAMATION, id);
    dx->Fail();
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    CWnd* control = CWnd::FromHandle(dx->PrepareEditCtrl(id));
    if (control == nullptr) return;
    if (dx->m_bSaveAndValidate) {
        value = control->GetWindowText();
    } else {
        control->SetWindowText(value);
    }
}

namespace {

// A whole number of type T in an edit: shown as it is, read back only when
// the text is one integer within T's range (else message `refusal`).
template <class T>
void ExchangeInteger(CDataExchange* dx, int id, T& value, unsigned refusal) {
    CWnd* control = CWnd::FromHandle(dx->PrepareEditCtrl(id));
    if (control == nullptr) return;
    if (!dx->m_bSaveAndValidate) {
        control->SetWindowText(std::to_string(value));
        return;
    }
    long long v = 0;
    if (!ParseIntText(control->GetWindowText(), v) ||
        v < static_cast<long long>(std::numeric_limits<T>::min()) ||
        v > static_cast<long long>(std::numeric_limits<T>::max()))
        FailWith(dx, refusal);
    value = static_cast<T>(v);
}

// A floating-point number of type T in an edit, shown with the digits the
// type holds; a finite number beyond T's range is refused too.
template <class T>
void ExchangeReal(CDataExchange* dx, int id, T& value) {
    CWnd* control = CWnd::FromHandle(dx->PrepareEditCtrl(id));
    if (control == nullptr) return;
    if (!dx->m_bSaveAndValidate) {
        control->SetWindowText(FormatFloat(value, std::numeric_limits<T>::digits10));
        return;
    }
    double v = 0;
    if (!ParseDoubleText(control->GetWindowText(), v) ||
        std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max()))
        FailWith(dx, AFX_IDP_PARSE_REAL);
    value = static_cast<T>(v);
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, int& value) {
    ExchangeInteger(dx, id, value, AFX_IDP_PARSE_INT);
}

void DDX_Text(CDataExchange* dx, int id, unsigned& value) {
    ExchangeInteger(dx, id, value, AFX_IDP_PARSE_UINT);
}

void DDX_Text(CDataExchange* dx, int id, float& value) { ExchangeReal(dx, id, value); }

void DDX_Text(CDataExchange* dx, int id, double& value) { ExchangeReal(dx, id, value); }

namespace {

// A value a control answers to one message and takes with another (a
// check state, a selected index).
void ExchangeByMessages(CDataExchange* dx, int id, int& value, UINT get, UINT set) {
    CWnd* control = CWnd::FromHandle(dx->PrepareCtrl(id));
    if (control == nullptr) return;
    if (dx->m_bSaveAndValidate) {
        value = static_cast<int>(control->SendMessage(get));
    } else {
        control->SendMessage(set, static_cast<WPARAM>(value));
    }
}

}  // namespace

void DDX_Check(CDataExchange* dx, int id, int& value) {
    ExchangeByMessages(dx, id, value, BM_GETCHECK, BM_SETCHECK);
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    CWnd* first = CWnd::FromHandle(dx->PrepareCtrl(id));
    if (first == nullptr) return;
    // Reset before the walk, so a group with nothing checked reads as -1. The test for a negative
    // value further down then keeps the first checked button found.
    if (dx->m_bSaveAndValidate) value = -1;
    ForEachInGroup(first, [&](CWnd* w, int index) {
        if ((w->SendMessage(WM_GETDLGCODE) & DLGC_RADIOBUTTON) == 0) return;
        if (dx->m_bSaveAndValidate) {
            if (w->SendMessage(BM_GETCHECK) != 0 && value < 0) value = index;
        } else {
            // Each radio button of the group is set, not just the chosen one, so the one checked
            // before is cleared; a value of -1 clears them all.
            w->SendMessage(BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED);
        }
    });
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    ExchangeByMessages(dx, id, index, CB_GETCURSEL, CB_SETCURSEL);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    ExchangeByMessages(dx, id, index, LB_GETCURSEL, LB_SETCURSEL);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // UpdateData runs this again on each exchange; an object that already has its window is left
    // alone.
    if (control.m_hWnd != nullptr) return;
    HWND h = dx->PrepareCtrl(id);
    if (h == nullptr) return;
    // A control the layer's plain object serves can be taken over.
    if (HWND__* r = WindowLayer::Live(h); r != nullptr && r->object == nullptr)
        control.SubclassWindow(h);
}

// Both limits are allowed values. Nothing is checked while loading, so a member out of range is
// still shown and is refused only when it is read back. The focus goes to the last control
// exchanged, which makes the call order matter.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum) {
    if (dx->m_bSaveAndValidate && (value < minimum || value > maximum))
        FailWith(dx, AFX_IDP_PARSE_INT_RANGE, {minimum, maximum});
}

void DDV_MinMaxUInt(CDataExchange* dx, unsigned value, unsigned minimum, unsigned maximum) {
    if (dx->m_bSaveAndValidate && (value < minimum || value > maximum))
        FailWith(dx, AFX_IDP_PARSE_INT_RANGE, {minimum, maximum});
}

// The limits appear in the message with FLT_DIG digits, the same precision ExchangeReal uses to
// show the field.
void DDV_MinMaxFloat(CDataExchange* dx, float value, float minimum, float maximum) {
    if (dx->m_bSaveAndValidate && (value < minimum || value > maximum))
        FailWith(dx, AFX_IDP_PARSE_REAL_RANGE,
                 {FormatFloat(minimum, FLT_DIG), FormatFloat(maximum, FLT_DIG)});
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minimum, double maximum) {
    if (dx->m_bSaveAndValidate && (value < minimum || value > maximum))
        FailWith(dx, AFX_IDP_PARSE_REAL_RANGE,
                 {FormatFloat(minimum, DBL_DIG), FormatFloat(maximum, DBL_DIG)});
}

// Works in both directions: loading sets the typing limit on the edit last exchanged, reading
// checks the length. The length is counted in chars of the std::string, so a character stored as
// several bytes counts as several.
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count) {
    if (dx->m_bSaveAndValidate) {
        if (static_cast<int>(value.size()) > count)
            FailWith(dx, AFX_IDP_PARSE_STRING_SIZE, {count});
    } else if (CWnd* control =
                   CWnd::FromHandle(dx->m_pDlgWnd->GetDlgItemHandle(dx->m_idLastControl))) {
        control->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(count));
    }
}

// ---------------------------------------------------------------------------
// CDialog.

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDHelp(templateId), m_pParentWnd(parent), m_nIDTemplate(templateId) {}

CDialog::~CDialog() {
    if (m_bModal) WinApp::EndModalLoop(this, IDCANCEL);
}

bool CDialog::Build(const Resources::DialogTemplate& t, CWnd* parent, bool child) {
    const CSize units = GetDialogBaseUnits();
    // Multiplying before dividing keeps the fraction until the end: with a base width of 6, 3
    // units give 18 / 4 = 4 pixels, where 3 * (6 / 4) would give 3.
    const auto px = [&](int x) { return x * units.cx / 4; };
    const auto py = [&](int y) { return y * units.cy / 8; };
    // WS_VISIBLE is masked out so that the controls are made and filled before anything is seen.
    // Create and DoModalIndirect show the window afterwards; CreateIndirect leaves that to its
    // caller.
    const DWORD style = child ? (WS_CHILD | (t.style & ~WS_VISIBLE))
                              : (WS_CAPTION | WS_SYSMENU | (t.style & ~(WS_CHILD | WS_VISIBLE)));
    if (!CreateEx(0, "#32770", t.caption != nullptr ? t.caption : "", style,
                  CRect(0, 0, px(t.cx), py(t.cy)), parent, 0))
        return false;
    int defaultId = 0;
    for (std::size_t i = 0; i < t.count; ++i) {
        const Resources::DialogControl& c = t.controls[i];
        const DWORD controlStyle = WS_CHILD | WS_VISIBLE | c.style;
        // Both corners are converted, not the size, so neighbours meet without a gap. With a base
        // width of 6, a control at x 1 of width 1 spans pixels 1 to 3, and one starting at x 2
        // begins at 3.
        const CRect rect(px(c.x), py(c.y), px(c.x + c.cx), py(c.y + c.cy));
        if (CreateControlWindow(c.className, c.text != nullptr ? c.text : "", controlStyle,
                                c.exStyle, rect, this, c.id) == nullptr) {
            // A single control that cannot be made gives up the whole dialog; the half-built
            // window is removed before false is answered.
            DestroyWindow();
            return false;
        }
        const std::string className = c.className;
        // The first default push button in template order wins; later ones are not considered.
        if (defaultId == 0 && className == "Button" && (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            defaultId = c.id;
    }
    // Set before WM_INITDIALOG, so OnInitDialog can still choose another default button.
    if (defaultId != 0) SetDefID(defaultId);
    CRect before;
    GetWindowRect(&before);
    // OnInitDialog may move or even destroy the window, which is why the position was noted before
    // and m_hWnd is tested again after.
    const LRESULT focusFirst = SendMessage(WM_INITDIALOG);
    // A dialog that did not place itself opens in the middle of its owner,
    // whole on the screen.
    if (!child && m_hWnd != nullptr) {
        CRect after;
        GetWindowRect(&after);
        // Only the corner is compared: a dialog that resizes itself but keeps its corner is still
        // centred.
        if (after.TopLeft() == before.TopLeft()) CenterWindow();
    }
    // A nonzero answer asks for the focus to be placed here; OnInitDialog answers false when it
    // has set the focus itself.
    if (focusFirst != 0 && m_hWnd != nullptr) {
        if (CWnd* first = GetStartField()) first->SetFocus();
    }
    return m_hWnd != nullptr;
}

bool CDialog::CreateIndirect(const Resources::DialogTemplate& t, CWnd* parent, bool child) {
    m_nIDTemplate = t.id;
    // A help id given earlier, for example by the constructor, is kept.
    if (m_nIDHelp == 0) m_nIDHelp = t.id;
    return Build(t, parent, child);
}

bool CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDTemplate = templateId;
    if (m_nIDHelp == 0) m_nIDHelp = templateId;
    m_pParentWnd = parent;
    const Resources::DialogTemplate* t = Resources::FindDialogTemplate(templateId);
    if (t == nullptr || !Build(*t, parent, false)) return false;
    ShowWindow(SW_SHOW);
    return true;
}

std::intptr_t CDialog::DoModal() {
    const Resources::DialogTemplate* t = Resources::FindDialogTemplate(m_nIDTemplate);
    if (t == nullptr) return -1;
    return DoModalIndirect(*t);
}

std::intptr_t CDialog::DoModalIndirect(const Resources::DialogTemplate& dialogTemplate) {
    // Declared first, so its destructor runs last, after DestroyWindow, and also when Build fails.
    const ScopedFocusReturn focusReturn;
    const Resources::DialogTemplate* t = &dialogTemplate;
    m_nResult = 0;
    // Set before Build, because OnInitDialog runs inside it and an EndDialog there must take the
    // modal branch. Earlier modal state is dropped before Build for the same reason: done later,
    // it would come after such a call.
    m_bModal = true;
    WinApp::ForgetModalState(this);
    // A dialog without a parent belongs to the window the user works in:
    // it stays in front of it and opens over it.
    if (!Build(*t, m_pParentWnd != nullptr ? m_pParentWnd : GetSafeOwner(), false)) {
        m_bModal = false;
        return -1;
    }
    // Must precede ShowWindow, since Qt ignores a change of modality on a window already visible.
    if (HWND__* r = WindowLayer::Live(m_hWnd); r != nullptr && r->widget != nullptr)
        r->widget->setWindowModality(Qt::ApplicationModal);
    ShowWindow(SW_SHOW);
    const int result = WinApp::RunModalLoop(this);
    // Cleared before the window goes, so an EndDialog reached during its destruction does not try
    // to end a loop that has already returned.
    m_bModal = false;
    DestroyWindow();
    return result;
}

// An override normally calls this first, since it is what loads the members into the controls.
bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::OnOK() {
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Does not destroy the window. A modal one is destroyed by DoModalIndirect after its loop returns;
// a modeless one stays hidden and can be shown again.
void CDialog::EndDialog(int result) {
    m_nResult = result;
    if (m_bModal) {
        WinApp::EndModalLoop(this, result);
    } else {
        ShowWindow(SW_HIDE);
    }
}

// Members are stored as the exchange goes along and are not rolled back: if the third field is
// refused, the first two already hold their new values. Exceptions of other types pass through.
bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return false;
    }
    return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control == nullptr) return;
    control->SetFocus();
    // Only controls that report DLGC_HASSETSEL, such as edits, get their text selected, so that
    // typing replaces it.
    if (control->SendMessage(WM_GETDLGCODE) & DLGC_HASSETSEL)
        control->SendMessage(EM_SETSEL, 0, -1);
}

namespace {

// Looks at the control's own style bits and not at whether it shows on screen, because Build asks
// for the start field while the dialog is still hidden.
bool TakesFocus(CWnd* w) {
    const DWORD style = w->GetStyle();
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

bool IsRadioButton(CWnd* w) {
    const DWORD type = w->GetStyle() & BS_TYPEMASK;
    // The low style bits mean something else in other window classes, so the class name has to
    // match too.
    return (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) && w->GetClassName() == "Button";
}

}  // namespace

CWnd* CDialog::GetFirstField() {
    CWnd* first = GetWindow(GW_CHILD);
    while (first != nullptr && !TakesFocus(first)) first = first->GetWindow(GW_HWNDNEXT);
    if (first == nullptr || !IsRadioButton(first)) return first;
    // The group runs up to the next control that starts one.
    for (CWnd* w = first; w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
        if (w != first && (w->GetStyle() & WS_GROUP) != 0) break;
        // The checked button needs no WS_TABSTOP of its own, as often only one button of a group
        // has it. With A, B and C in the group and B checked, the answer is B; with none checked
        // it is A.
        if (IsRadioButton(w) && w->IsWindowEnabled() && (w->GetStyle() & WS_VISIBLE) != 0 &&
            w->SendMessage(BM_GETCHECK) == BST_CHECKED)
            return w;
    }
    return first;
}

CWnd* CDialog::GetStartField() {
    if (m_nStartFieldId != 0)
        if (CWnd* named = GetDlgItem(m_nStartFieldId); named != nullptr && TakesFocus(named))
            return named;
    return GetFirstField();
}

void CDialog::NextDlgCtrl() {
    CWnd* focus = GetFocus();
    CWnd* start = focus != nullptr && IsChild(focus) ? focus : nullptr;
    CWnd* w = start != nullptr ? start->GetWindow(GW_HWNDNEXT) : GetWindow(GW_CHILD);
    // Two passes make the search wrap: with A, B, C and the focus on C, the first finds nothing
    // and the second starts at A. The bound also ends the search when no control takes the focus.
    for (int guard = 0; guard < 2; ++guard) {
        for (; w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
            if (TakesFocus(w)) {
                GotoDlgCtrl(w);
                return;
            }
        }
        w = GetWindow(GW_CHILD);
    }
}

void CDialog::PrevDlgCtrl() {
    CWnd* focus = GetFocus();
    CWnd* start = focus != nullptr && IsChild(focus) ? focus : nullptr;
    // The last sibling is reached through the first child; it is the start when no control has the
    // focus, and the point to wrap to.
    CWnd* last =
        GetWindow(GW_CHILD) != nullptr ? GetWindow(GW_CHILD)->GetWindow(GW_HWNDLAST) : nullptr;
    CWnd* w = start != nullptr ? start->GetWindow(GW_HWNDPREV) : last;
    for (int guard = 0; guard < 2; ++guard) {
        for (; w != nullptr; w = w->GetWindow(GW_HWNDPREV)) {
            if (TakesFocus(w)) {
                GotoDlgCtrl(w);
                return;
            }
        }
        w = last;
    }
}

// The answer packs two words: the id in the low one counts only when the high one is DC_HASDEFID.
int CDialog::GetDefID() const {
    const LRESULT answer = SendMessage(DM_GETDEFID);
    return HIWORD(static_cast<std::uintptr_t>(answer)) == DC_HASDEFID
               ? LOWORD(static_cast<std::uintptr_t>(answer))
               : 0;
}

void CDialog::SetDefID(int id) { SendMessage(DM_SETDEFID, static_cast<WPARAM>(id)); }

void CDialog::SetDlgItemText(int id, const std::string& text) {
    if (CWnd* w = GetDlgItem(id)) w->SetWindowText(text);
}

// A missing control reads as empty text, just like an empty one.
std::string CDialog::GetDlgItemText(int id) const {
    CWnd* w = GetDlgItem(id);
    return w != nullptr ? w->GetWindowText() : std::string();
}

void CDialog::SetDlgItemInt(int id, int value) { SetDlgItemText(id, std::to_string(value)); }

void CDialog::CheckDlgButton(int id, int check) {
    if (CWnd* w = GetDlgItem(id)) w->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
}

int CDialog::IsDlgButtonChecked(int id) const {
    CWnd* w = GetDlgItem(id);
    return w != nullptr ? static_cast<int>(w->SendMessage(BM_GETCHECK)) : 0;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The answer goes back to the SendMessage in Build, which decides from it who places the
    // focus.
    if (message == WM_INITDIALOG) return OnInitDialog() ? 1 : 0;
    return CWnd::WindowProc(message, wParam, lParam);
}

bool CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The base class goes first, so a handler it finds for IDOK or IDCANCEL replaces OnOK or
    // OnCancel.
    if (CWnd::OnCommand(wParam, lParam)) return true;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code != BN_CLICKED) return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

bool HandleDialogKeys(CWnd& dialog, MSG* msg, int defaultId) {
    if (msg->message != WM_KEYDOWN) return false;
    // Keys meant for windows outside this dialog are left alone.
    if (msg->hwnd != dialog.m_hWnd && !dialog.IsChild(CWnd::FromHandle(msg->hwnd))) return false;
    const auto click = [&dialog](int id) {
        const HWND control = dialog.GetDlgItemHandle(id);
        CWnd* object = CWnd::FromHandle(control);
        // A disabled button swallows its key: nothing is sent, yet the caller still reports the
        // key as handled. With no such control the command goes out anyway, so Escape cancels a
        // dialog that has no Cancel button.
        if (object != nullptr && !object->IsWindowEnabled()) return;
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                           reinterpret_cast<LPARAM>(control));
    };
    if (msg->wParam == VK_ESCAPE) {
        CWnd* focus = CWnd::FromHandle(msg->hwnd);
        // A control that wants all keys gets Escape itself.
        if (focus != nullptr && focus != &dialog &&
            (focus->SendMessage(WM_GETDLGCODE) & DLGC_WANTALLKEYS))
            return false;
        click(IDCANCEL);
        return true;
    }
    if (msg->wParam != VK_RETURN) return false;
    CWnd* focus = CWnd::FromHandle(msg->hwnd);
    if (focus != nullptr && focus != &dialog) {
        // The ES_MULTILINE bit has other meanings outside edits, hence the class name test.
        if ((focus->GetStyle() & ES_MULTILINE) && focus->GetClassName() == "Edit") return false;
        if (focus->SendMessage(WM_GETDLGCODE) & DLGC_WANTALLKEYS) return false;
        const LRESULT code = focus->SendMessage(WM_GETDLGCODE);
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            // A push button of a page is the page's to press.
            focus->SendMessage(BM_CLICK);
            return true;
        }
    }
    click(defaultId != 0 ? defaultId : IDOK);
    return true;
}

bool CDialog::PreTranslateMessage(MSG* msg) {
    // A child dialog, such as a page in a sheet, leaves Enter and Escape to the window around it.
    if ((GetStyle() & WS_CHILD) != 0) return false;
    return HandleDialogKeys(*this, msg, GetDefID());
}

// Goes through WM_COMMAND and not straight to OnCancel, so an OnCommand handler for IDCANCEL sees
// the close button too.
void CDialog::OnClose() { SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }
