/*
 * Gives dialogs and property pages common handling of invalid input, help contexts, tool tips and
 * data exchange. Their WM_COMMAND messages go through DispatchEngineCommand, which sorts them by
 * notification code and hands them to the engine or to the host's own command method. The engine
 * reads the host's validation state: while a value is marked invalid, moving to another control
 * leads back to the faulty one, and OK or a page change is refused. Dialogs and sheets push a help
 * context when they open and pop it once when they close, while pages only set the id in it. The
 * rest works on runs of neighbouring controls and on unit labels.
 */
#include "ui/cv_dialog.h"

#include "base/text_utils.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "ui/help_context.h"

namespace {

// Added to m_nIDHelp to form a help id: 100 gives 0x20064.
constexpr std::uint32_t kResourceHelpBase = 0x20000;
constexpr WORD kCodeSetFocusOrEditUpdate = 6;  // BN_SETFOCUS, CBN_EDITUPDATE
constexpr WORD kCodeSelectionChange = 1;       // LBN_SELCHANGE, CBN_SELCHANGE

// Tool tips of every child control from the host's GetToolTipText.
// The help button shows the help icon.
void SetHelpIcon(CWnd& host) {
    if (CWnd* help = host.GetDlgItem(kHelpButtonId))
        help->SendMessage(BM_SETIMAGE, IMAGE_ICON,
                          reinterpret_cast<LPARAM>(LoadIcon(kHelpIconResource)));
}

template <class Host>
void SetToolTips(Host& host) {
    // Visits the direct children only; an empty text leaves a control without a new tip.
    for (CWnd* w = host.GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
        const std::string tip = host.GetToolTipText(w->GetDlgCtrlID());
        if (!tip.empty()) w->SetToolTip(tip);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The engine.

int CCVDialogEngine::ResolveId(int id) const {
    // -1 stands for the control that has the focus; the answer is 0 when there is none.
    if (id != -1) return id;
    CWnd* focus = CWnd::GetFocus();
    return focus != nullptr ? focus->GetDlgCtrlID() : 0;
}

// Brings the user back to the faulty control with its text selected. The focus change notifies the
// engine again, but OnSetFocusRange ignores the invalid control itself, so this does not recurse.
void CCVDialogEngine::ReportInvalid() {
    CDialog* host = GetHostWindow();
    if (CWnd* control = host->GetDlgItem(GetInvalidControl())) {
        control->SetFocus();
        control->SendMessage(EM_SETSEL, 0, -1);
        control->SendMessage(EM_SCROLLCARET);
    }
    // The warned mark limits the message to one until the user leaves the control again.
    if (GetWarned() == 0) ShowMessageBox(GetErrorText(), MB_OK | MB_ICONEXCLAMATION);
    // Set after the box has closed: the box takes the focus from the control, and the resulting
    // EN_KILLFOCUS clears the mark through OnKillFocusRange.
    SetWarned(1);
}

void CCVDialogEngine::ApplyControls(int) { GetHostWindow()->UpdateData(true); }

void CCVDialogEngine::OnSetFocusRange(int id) {
    id = ResolveId(id);
    // Cancel is exempt, so a dialog with a faulty value can still be abandoned.
    if (id != IDCANCEL && GetInvalid() != 0 && id != GetInvalidControl()) ReportInvalid();
}

void CCVDialogEngine::OnKillFocusRange(int id) {
    // Once the faulty control has been left, the next refusal shows the message again.
    if (ResolveId(id) == GetInvalidControl()) SetWarned(0);
}

void CCVDialogEngine::OnControlNotify(int id) {
    id = ResolveId(id);
    if (id == IDCANCEL || GetInvalid() == 0 || id == GetInvalidControl()) return;
    ReportInvalid();
    // Refills the controls from the members, since the input of the other control is not accepted
    // while a value is invalid.
    GetHostWindow()->UpdateData(false);
}

void CCVDialogEngine::SetDefaultButton(int id) {
    CDialog* host = GetHostWindow();
    // Read before SetDefID replaces it, as the old button has to lose its default border below.
    const int old = host->GetDefID();
    host->SetDefID(id);
    if (id != 0) {
        if (CWnd* button = host->GetDlgItem(id))
            button->SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
    }
    // When the default stays the same, the button must keep the style just set. An id of 0 only
    // takes the border off the old button.
    if (old != 0 && old != id) {
        if (CWnd* button = host->GetDlgItem(old))
            button->SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, 1);
    }
}

void CCVDialogEngine::SubstituteControlText(int id, const CoordinateContext& context) {
    SubstituteControlTextFor(id, context.symmetry, context.polar, context.unit);
}

void CCVDialogEngine::SubstituteControlTextFor(int id, int symmetry, bool polar, int unit) {
    CWnd* control = GetHostWindow()->GetDlgItem(id);
    if (control == nullptr) return;
    // Starts from the text the control shows now, so a repeated call works on the result of the
    // previous one.
    control->SetWindowText(SubstituteAxisNames(control->GetWindowText(), symmetry, polar, unit));
}

void CCVDialogEngine::SetResourceLineText(int id, int line, const CoordinateContext& context) {
    CWnd* control = GetHostWindow()->GetDlgItem(id);
    if (control == nullptr) return;
    // The string resource has the same id as the control and holds several lines, of which one is
    // chosen. Because the text is loaded afresh, the call can be repeated with another line or
    // context.
    const std::string lines = LoadResString(static_cast<unsigned>(id));
    control->SetWindowText(SubstituteAxisNames(GetTextLine(lines, line), context.symmetry,
                                               context.polar, context.unit));
}

// ---------------------------------------------------------------------------
// CCVDialog.

CCVDialog::CCVDialog(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), m_engine(this, &m_validation) {}

// Covers a dialog object that goes away without OK, Cancel or OnDestroy having restored the
// context.
CCVDialog::~CCVDialog() { RestoreHelpContext(); }

bool CCVDialog::OnInitDialog() {
    // Formatted controls first, so the data exchange already sees them.
    m_fmtPools.SubclassFormattedControls(this);
    CDialog::OnInitDialog();
    SetToolTips(*this);
    SetHelpIcon(*this);
    if (CEmbeddedHelpContext* context = GetHelpContext()) {
        // The push comes first, so that the id set below belongs to this dialog and the matching
        // Pop returns to the caller's. The pointer records that a Pop is owed.
        context->Push();
        m_pHelpContext = context;
        context->SetContext(kResourceHelpBase + m_nIDHelp);
    }
    return true;
}

void CCVDialog::RestoreHelpContext() {
    if (m_pHelpContext == nullptr) return;
    CEmbeddedHelpContext* context = m_pHelpContext;
    // OK, Cancel, OnDestroy and the destructor all come here. Clearing the pointer before the Pop
    // makes the first call the only one that pops.
    m_pHelpContext = nullptr;
    // If another help context object has been installed meanwhile, it never got this dialog's push
    // and must not be popped.
    if (context == GetHelpContext()) context->Pop();
}

void CCVDialog::OnOK() {
    // A value already known to be invalid is reported before any new data exchange.
    if (m_validation.invalid != 0) {
        ReportInvalid();
        return;
    }
    // A value the data exchange refuses keeps the dialog open, and with it
    // its help context.
    if (!UpdateData(true)) return;
    RestoreHelpContext();
    EndDialog(IDOK);
}

void CCVDialog::OnCancel() {
    RestoreHelpContext();
    EndDialog(IDCANCEL);
}

void CCVDialog::OnDestroy() {
    RestoreHelpContext();
    CDialog::OnDestroy();
}

std::string CCVDialog::GetToolTipText(int id) {
    return id == kHelpButtonId ? LoadResString(kIdsHelpButtonTip) : std::string();
}

void CCVDialog::OnDialogCommand(int id) {
    if (id == -1) {
        CWnd* focus = GetFocus();
        id = focus != nullptr ? focus->GetDlgCtrlID() : 0;
    }
    switch (id) {
        case IDOK:
            OnOK();
            break;
        case IDCANCEL:
            OnCancel();
            break;
        case ID_HELP:
            ShowHelp(kResourceHelpBase + m_nIDHelp);
            break;
        default:
            // A click on any other control brings the members up to date with the controls.
            UpdateData(true);
            break;
    }
}

namespace {

// The message map shared by dialogs and pages: true when handled.
template <class Host, class Command>
bool DispatchEngineCommand(Host& host, CCVDialogEngine& engine, WPARAM wParam, Command command) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // Must come before the switch, whose BN_CLICKED case would pass the help button on as an
    // ordinary command.
    if (code == BN_CLICKED && id == kHelpButtonId) {
        ShowHelp(kDialogHelpId, HELP_CONTEXT);
        return true;
    }
    switch (code) {
        case EN_SETFOCUS:
            engine.OnSetFocusRange(id);
            return true;
        case EN_KILLFOCUS:
            engine.OnKillFocusRange(id);
            return true;
        // Codes are told apart by number only, not by kind of control: 6 is a button getting the
        // focus or a combo box being edited, and both are treated alike.
        case kCodeSetFocusOrEditUpdate:
            engine.OnControlNotify(id);
            return true;
        case BN_CLICKED:
            command(id);
            return true;
        case kCodeSelectionChange:
            engine.ApplyControls(id);
            return true;
        default:
            (void)host;
            // EN_CHANGE ends here, so typing in an edit box does not start a data exchange at each
            // key.
            return false;
    }
}

}  // namespace

bool CCVDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (lParam == 0 && HIWORD(wParam) == 0) {
        // A command without a control (menu, accelerator).
        OnDialogCommand(LOWORD(wParam));
        return true;
    }
    return DispatchEngineCommand(*this, m_engine, wParam, [this](int id) { OnDialogCommand(id); });
}

// ---------------------------------------------------------------------------
// CCVPropertyPage.

CCVPropertyPage::CCVPropertyPage(UINT templateId)
    : CPropertyPage(templateId), m_engine(this, &m_validation) {}

bool CCVPropertyPage::OnInitDialog() {
    m_fmtPools.SubclassFormattedControls(this);
    const bool result = CPropertyPage::OnInitDialog();
    SetToolTips(*this);
    SetHelpIcon(*this);
    return result;
}

// Sets the id without a push: the sheet has pushed one entry for all its pages, and each page
// overwrites the id when it becomes active.
bool CCVPropertyPage::OnSetActive() {
    m_pHelpContext = GetHelpContext();
    if (m_pHelpContext != nullptr) m_pHelpContext->SetContext(kResourceHelpBase + m_nIDHelp);
    return CPropertyPage::OnSetActive();
}

bool CCVPropertyPage::OnKillActive() {
    if (m_validation.invalid != 0) {
        ReportInvalid();
        // False keeps this page in front until the value is corrected.
        return false;
    }
    if (m_pHelpContext == GetHelpContext()) m_pHelpContext = nullptr;
    return CPropertyPage::OnKillActive();
}

std::string CCVPropertyPage::GetToolTipText(int id) {
    return id == kHelpButtonId ? LoadResString(kIdsHelpButtonTip) : std::string();
}

void CCVPropertyPage::OnPageCommand(int id) {
    if (id == -1) {
        CWnd* focus = GetFocus();
        id = focus != nullptr ? focus->GetDlgCtrlID() : 0;
    }
    // Cancel discards the input, so it must not start a data exchange that could complain about
    // it.
    if (id == IDCANCEL) return;
    UpdateData(true);
}

bool CCVPropertyPage::OnCommand(WPARAM wParam, LPARAM) {
    // Handled before the dispatch because OnPageCommand, unlike OnDialogCommand, has no case for
    // help.
    if (LOWORD(wParam) == ID_HELP && HIWORD(wParam) == 0) {
        ShowHelp(kResourceHelpBase + m_nIDHelp);
        return true;
    }
    return DispatchEngineCommand(*this, m_engine, wParam, [this](int id) { OnPageCommand(id); });
}

// ---------------------------------------------------------------------------
// CCVPropertySheet.

CCVPropertySheet::CCVPropertySheet(const std::string& caption, CWnd* parent, UINT firstPage)
    : CPropertySheet(caption, parent, firstPage) {}

CCVPropertySheet::CCVPropertySheet(UINT captionId, CWnd* parent, UINT firstPage)
    : CPropertySheet(LoadResString(captionId), parent, firstPage) {}

std::intptr_t CCVPropertySheet::DoModal() {
    CEmbeddedHelpContext* context = GetHelpContext();
    if (context != nullptr) context->Push();
    const std::intptr_t result = CPropertySheet::DoModal();
    // The modal loop has run in between, so the pop happens only if the same context object is
    // still installed.
    if (context != nullptr && context == GetHelpContext()) context->Pop();
    return result;
}

// A modeless sheet outlives this call, so the pushed context is kept in m_pPushed until OnDestroy
// instead of in a local variable as in DoModal.
bool CCVPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle) {
    CEmbeddedHelpContext* context = GetHelpContext();
    if (context != nullptr) {
        context->Push();
        m_pPushed = context;
    }
    if (CPropertySheet::Create(parent, style, exStyle)) return true;
    // A sheet that was not created still owes the Pop. Should OnDestroy have run already,
    // m_pPushed is null and nothing is popped twice.
    OnDestroy();
    return false;
}

void CCVPropertySheet::OnDestroy() {
    // A modeless sheet gives its context back once, however it closes.
    if (m_pPushed != nullptr) {
        CEmbeddedHelpContext* context = m_pPushed;
        m_pPushed = nullptr;
        if (context == GetHelpContext()) context->Pop();
    }
    CPropertySheet::OnDestroy();
}

void CCVPropertySheet::HideApplyButton() {
    // A second run would move the buttons again, hence the flag.
    if (m_applyHidden || m_hWnd == nullptr) return;
    CWnd* ok = GetDlgItem(IDOK);
    CWnd* cancel = GetDlgItem(IDCANCEL);
    CWnd* apply = GetDlgItem(ID_APPLY_NOW);
    if (ok == nullptr || cancel == nullptr || apply == nullptr) return;
    m_applyHidden = true;
    CRect cancelRect, applyRect;
    cancel->GetWindowRect(&cancelRect);
    apply->GetWindowRect(&applyRect);
    // MoveWindow takes a child's position in the parent's client coordinates, while GetWindowRect
    // gives screen coordinates.
    ScreenToClient(&cancelRect);
    ScreenToClient(&applyRect);
    apply->ShowWindow(SW_HIDE);
    // Hiding alone would leave the button's shortcut key working.
    apply->EnableWindow(false);
    // Both rectangles were read before any move, so each button takes its neighbour's old place:
    // with OK, Cancel and Apply at x 100, 180 and 260, Cancel goes to 260 and OK to 180.
    cancel->MoveWindow(applyRect);
    ok->MoveWindow(cancelRect);
}

// ---------------------------------------------------------------------------
// Control ranges and unit labels.

namespace {

template <class Visit>
void WalkRange(const CControlRange& range, Visit&& visit) {
    // The range starts after `first`, which is not visited itself, and includes `last`. Without a
    // `last` it runs to the final sibling, unless a control matching stopMask, itself not visited,
    // or the visitor ends it earlier.
    if (range.first == nullptr) return;
    for (CWnd* w = range.first->GetWindow(GW_HWNDNEXT); w != nullptr;
         w = w->GetWindow(GW_HWNDNEXT)) {
        LRESULT code = w->SendMessage(WM_GETDLGCODE);
        // A control that gives no dialog code counts as static, so that masks with DLGC_STATIC
        // match it too.
        if (code == 0) code = DLGC_STATIC;
        if (range.stopMask != 0 && (code & range.stopMask) != 0) return;
        if (!visit(w, code)) return;
        if (w == range.last) return;
    }
}

}  // namespace

void CControlRange::Enable(bool enable) {
    WalkRange(*this, [&](CWnd* w, LRESULT) {
        w->EnableWindow(enable);
        return true;
    });
}

// The argument means hide: Show(true) disables and hides the controls, Show(false) enables and
// shows them.
void CControlRange::Show(bool hide) {
    WalkRange(*this, [&](CWnd* w, LRESULT) {
        w->EnableWindow(!hide);
        w->ShowWindow(hide ? SW_HIDE : SW_SHOW);
        return true;
    });
}

// Returns the first control whose dialog code shares at least one bit with codeMask, or null when
// none does.
CWnd* CControlRange::Find(LRESULT codeMask) const {
    CWnd* found = nullptr;
    WalkRange(*this, [&](CWnd* w, LRESULT code) {
        if ((code & codeMask) == 0) return true;
        found = w;
        return false;
    });
    return found;
}

bool CControlRange::Contains(int id) const {
    bool found = false;
    WalkRange(*this, [&](CWnd* w, LRESULT) {
        found = w->GetDlgCtrlID() == id;
        return !found;
    });
    return found;
}

void SetCoordinateUnitLabels(CWnd* dialog, int firstId, int secondId, int unit, bool polar) {
    if (dialog == nullptr) return;
    const auto inParentheses = [](const std::string& name) {
        // An empty name gives an empty label instead of a bare pair of parentheses.
        return name.empty() ? std::string() : "(" + name + ")";
    };
    const std::string length = inParentheses(GetStringListItem(unit));
    // The first label gets the length unit in both systems; only the second depends on `polar`.
    // Either control may be absent.
    if (CWnd* first = dialog->GetDlgItem(firstId)) first->SetWindowText(length);
    if (CWnd* second = dialog->GetDlgItem(secondId))
        second->SetWindowText(polar ? inParentheses(LoadResString(810)) : length);
}
