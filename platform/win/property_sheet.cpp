/*
 * Runs several dialog pages in one window, as a tabbed sheet with OK, Cancel and Apply or as a
 * wizard with Back, Next and Finish. DoModal and Create both go through Build, which sizes the
 * window for the largest page and makes tabs and buttons. ShowPage creates a page's window when it
 * is first shown, so loops over the pages skip those without one. Leaving a page asks its
 * OnKillActive, which may refuse; Cancel does not ask. EndDialog then ends the modal loop or
 * destroys the modeless window.
 */
#include "platform/win/property_sheet.h"

#include <QWidget>
#include <algorithm>

#include "platform/resources/dialog_template.h"
#include "platform/win/controls.h"
#include "platform/win/focus_return.h"
#include "platform/win/win_app.h"
#include "platform/win/window_record.h"

namespace {

// Sheet geometry in dialog units: the margin around pages and buttons, the
// button size and the height of the tab row.
constexpr int kSheetMargin = 7;
constexpr int kSheetButtonWidth = 50;
constexpr int kSheetButtonHeight = 14;
constexpr int kTabHeight = 14;

// Creates a control from its class name and returns its handle, or null on failure. Callers reach
// it later through GetDlgItem with the id.
HWND MakeChild(const char* className, const std::string& text, DWORD style, const CRect& rect,
               CWnd* parent, int id) {
    CWnd maker;
    if (!maker.CreateEx(0, className, text, WS_CHILD | WS_VISIBLE | style, rect, parent,
                        static_cast<UINT>(id)))
        return nullptr;
    // Detaches the handle from the local object, so that the control outlives this function.
    return maker.UnsubclassWindow();
}

}  // namespace

// ---------------------------------------------------------------------------
// CPropertyPage.

CPropertyPage::CPropertyPage(UINT templateId, const std::string& caption)
    : CDialog(templateId), m_strCaption(caption) {}

// False here makes ShowPage stop, with the former page still on view.
bool CPropertyPage::OnSetActive() { return true; }
// Moves the fields into the members. False, when a field does not validate, keeps the user on the
// page and stops OK, Apply, Finish and a page change.
bool CPropertyPage::OnKillActive() { return UpdateData(true); }
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}

// The answer steers StepWizard: 0 goes to the neighbouring page, -1 stays, and another value is
// the template id of the page to go to.
LRESULT CPropertyPage::OnWizardBack() { return 0; }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
// False keeps the wizard open.
bool CPropertyPage::OnWizardFinish() { return true; }

// Applying does the work of OnOK but leaves the sheet open; the sheet disables its Apply button
// once the pages have all agreed.
bool CPropertyPage::OnApply() {
    OnOK();
    m_bModified = false;
    return true;
}

void CPropertyPage::SetModified(bool changed) {
    m_bModified = changed;
    // A page not yet added to a sheet just keeps the flag, and a wizard has no Apply button to
    // find.
    if (m_pSheet != nullptr) {
        if (CWnd* apply = m_pSheet->GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(changed);
    }
}

// The caption given to the constructor wins over the template's; with neither, the tab is blank.
std::string CPropertyPage::GetCaption() const {
    if (!m_strCaption.empty()) return m_strCaption;
    const Resources::DialogTemplate* t = Resources::FindDialogTemplate(m_nIDTemplate);
    return t != nullptr && t->caption != nullptr ? t->caption : std::string();
}

// ---------------------------------------------------------------------------
// CPropertySheet.

CPropertySheet::CPropertySheet() = default;

CPropertySheet::CPropertySheet(const std::string& caption, CWnd* parent, UINT firstPage)
    : m_pParentWnd(parent), m_strCaption(caption), m_nFirstPage(firstPage) {}

// A sheet destroyed while its modal loop runs ends that loop as cancelled.
CPropertySheet::~CPropertySheet() {
    if (m_bModal) WinApp::EndModalLoop(this, IDCANCEL);
}

// The sheet keeps the pointer without owning the page, so the page has to outlive it. Added to an
// open tabbed sheet, the page gets its tab at once, but its window waits until it is first shown.
void CPropertySheet::AddPage(CPropertyPage* page) {
    if (page == nullptr) return;
    page->m_pSheet = this;
    m_pages.push_back(page);
    if (m_hWnd != nullptr) {
        if (CWnd* tabs = GetDlgItem(kSheetTabId)) {
            const std::string caption = page->GetCaption();
            tabs->SendMessage(TCM_INSERTITEM, m_pages.size() - 1,
                              reinterpret_cast<LPARAM>(caption.c_str()));
        }
    }
}

// Null for an index out of range, -1 included, so GetActivePage gives null while no page is
// active.
CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)]
                                                : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(m_nActive); }

void CPropertySheet::SetTitle(const std::string& caption) {
    m_strCaption = caption;
    if (m_hWnd != nullptr) SetWindowText(caption);
}

// Adds the sizes up in dialog units and converts them to pixels. With base units of 8 x 16 and a
// largest page of 250 x 150, the sheet is 528 wide, the tabs end at 42, the pages at 342, and the
// height is 398. A wizard's pages start at 14, which makes it 370 high.
bool CPropertySheet::Build(CWnd* parent, DWORD style) {
    const CSize units = GetDialogBaseUnits();
    // A dialog unit is a quarter of the base width across and an eighth of the base height down.
    const auto px = [&](int x) { return x * units.cx / 4; };
    const auto py = [&](int y) { return y * units.cy / 8; };
    // The least page area, which also serves a sheet that has no pages or only small ones.
    int pageWidth = 4 * kSheetButtonWidth, pageHeight = 40;
    for (CPropertyPage* page : m_pages) {
        if (const Resources::DialogTemplate* t =
                Resources::FindDialogTemplate(page->GetTemplateId())) {
            pageWidth = std::max(pageWidth, t->cx);
            pageHeight = std::max(pageHeight, t->cy);
        }
    }
    const int width = px(pageWidth + 2 * kSheetMargin);
    // A wizard has no tabs: its pages start below the margin.
    const int tabBottom = m_bWizard ? py(kSheetMargin) : py(kSheetMargin + kTabHeight);
    const int pageBottom = tabBottom + py(pageHeight);
    const int height = pageBottom + py(2 * kSheetMargin + kSheetButtonHeight);
    if (!CreateEx(0, "#32770", m_strCaption, WS_CAPTION | WS_SYSMENU | style,
                  CRect(0, 0, width, height), parent, 0))
        return false;
    // ShowPage moves each new page window here, so this has to be set before the first page is
    // shown.
    m_pageArea = CRect(px(kSheetMargin), tabBottom, px(kSheetMargin) + px(pageWidth), pageBottom);
    if (!m_bWizard) {
        if (MakeChild(
                "SysTabControl32", "", WS_TABSTOP,
                CRect(px(kSheetMargin), py(kSheetMargin), width - px(kSheetMargin), tabBottom),
                this, kSheetTabId) == nullptr)
            return false;
        CWnd* tabs = GetDlgItem(kSheetTabId);
        for (std::size_t i = 0; i < m_pages.size(); ++i) {
            const std::string caption = m_pages[i]->GetCaption();
            tabs->SendMessage(TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(caption.c_str()));
        }
    }
    // The buttons exist before the first page is shown, so its OnSetActive can already set the
    // wizard's buttons.
    if (!MakeButtons(pageBottom + py(kSheetMargin), width - px(kSheetMargin))) return false;
    // A first page out of range falls back to page 0; a sheet without pages shows none.
    const int first =
        m_nFirstPage < m_pages.size() ? static_cast<int>(m_nFirstPage) : (m_pages.empty() ? -1 : 0);
    if (first >= 0) ShowPage(first);
    // The sheet opens in the middle of its owner, whole on the screen.
    if (m_hWnd != nullptr) CenterWindow();
    // Tested again because the page code that ShowPage runs may have closed the sheet.
    if (m_hWnd != nullptr) OnInitDialog();
    return m_hWnd != nullptr;
}

// Places the row from the right edge leftwards. In a wizard with base units of 8 x 16 and right at
// 514, Cancel takes 414 to 514, Finish 306 to 406, Next the same place as Finish, and Back 198 to
// 298.
bool CPropertySheet::MakeButtons(int top, int right) {
    const CSize units = GetDialogBaseUnits();
    const int buttonWidth = kSheetButtonWidth * units.cx / 4;
    const int buttonHeight = kSheetButtonHeight * units.cy / 8;
    const int gap = 4 * units.cx / 4;
    struct Button {
        const char* text;
        int id;
        DWORD style;
        bool sharesPlace;  // sits where the button after it sits
    };
    // Left to right; Finish shares Next's place and shows while offered.
    static constexpr Button kSheet[] = {
        {"OK", IDOK, BS_DEFPUSHBUTTON, false},
        {"Cancel", IDCANCEL, BS_PUSHBUTTON, false},
        {"&Apply", ID_APPLY_NOW, BS_PUSHBUTTON | WS_DISABLED, false}};
    static constexpr Button kWizard[] = {
        {"< &Back", ID_WIZBACK, BS_PUSHBUTTON | WS_DISABLED, false},
        {"&Next >", ID_WIZNEXT, BS_DEFPUSHBUTTON | WS_DISABLED, true},
        {"Finish", ID_WIZFINISH, BS_DEFPUSHBUTTON | WS_DISABLED, false},
        {"Cancel", IDCANCEL, BS_PUSHBUTTON, false}};
    const Button* buttons = m_bWizard ? kWizard : kSheet;
    const int count = m_bWizard ? 4 : 3;
    // Help takes the rightmost place and pushes the other buttons one place left.
    if (!m_bWizard && m_bHelpButton) {
        const CRect rect(right - buttonWidth, top, right, top + buttonHeight);
        if (MakeChild("Button", "&Help", WS_TABSTOP | BS_PUSHBUTTON, rect, this, ID_HELP) ==
            nullptr)
            return false;
        right -= buttonWidth + gap;
    }
    for (int i = count - 1; i >= 0; --i) {
        // Undoes the step left that the button after this one made, so both land on the same spot.
        if (i + 1 < count && buttons[i].sharesPlace) right += buttonWidth + gap;
        const CRect rect(right - buttonWidth, top, right, top + buttonHeight);
        if (MakeChild("Button", buttons[i].text, WS_TABSTOP | buttons[i].style, rect, this,
                      buttons[i].id) == nullptr)
            return false;
        right -= buttonWidth + gap;
    }
    // Flags set before the window existed were merely stored; they take effect now.
    if (m_bWizard) SetWizardButtons(m_nWizardButtons);
    return true;
}

// The button that Enter should press: OK in a sheet, Finish or Next in a wizard. Null when it is
// missing, disabled or hidden.
CWnd* CPropertySheet::GetUsableDefaultButton() {
    int id = IDOK;
    if (m_bWizard) id = (m_nWizardButtons & PSWIZB_FINISH) != 0 ? ID_WIZFINISH : ID_WIZNEXT;
    CWnd* button = GetDlgItem(id);
    // Reads the button's own style bit: IsWindowVisible would also depend on the sheet being on
    // screen.
    if (button == nullptr || !button->IsWindowEnabled() || (button->GetStyle() & WS_VISIBLE) == 0)
        return nullptr;
    return button;
}

// Tries the page's start field, then the default button, then the sheet itself, so that the
// keyboard still reaches the sheet when the page has nothing to focus.
void CPropertySheet::FocusActivePage() {
    if (m_hWnd == nullptr) return;
    CPropertyPage* page = GetActivePage();
    if (CWnd* field =
            page != nullptr && page->m_hWnd != nullptr ? page->GetStartField() : nullptr) {
        page->GotoDlgCtrl(field);
    } else if (CWnd* button = GetUsableDefaultButton()) {
        button->SetFocus();
    } else {
        SetFocus();
    }
}

// Finish excludes Next: with both flags given, Finish is shown in the shared place and Next is
// hidden and disabled. Before the window exists the flags are just stored, and MakeButtons applies
// them.
void CPropertySheet::SetWizardButtons(unsigned flags) {
    m_nWizardButtons = flags;
    if (!m_bWizard || m_hWnd == nullptr) return;
    CWnd* back = GetDlgItem(ID_WIZBACK);
    CWnd* next = GetDlgItem(ID_WIZNEXT);
    CWnd* finish = GetDlgItem(ID_WIZFINISH);
    if (back == nullptr || next == nullptr || finish == nullptr) return;
    const bool finishing = (flags & PSWIZB_FINISH) != 0;
    // Whether the focus is lost for Enter: on a button now taken away, on
    // the sheet itself (its page had no field and no button was offered),
    // or, in a modal sheet, nowhere. Read before the buttons change: the
    // toolkit hands the focus of a button it disables or hides to any
    // neighbour, Cancel too.
    CWnd* focus = GetFocus();
    bool adrift = focus == this || (focus == nullptr && m_bModal);
    if (focus == back) adrift = (flags & PSWIZB_BACK) == 0;
    if (focus == next) adrift = finishing || (flags & PSWIZB_NEXT) == 0;
    if (focus == finish) adrift = !finishing;
    back->EnableWindow((flags & PSWIZB_BACK) != 0);
    next->EnableWindow(!finishing && (flags & PSWIZB_NEXT) != 0);
    finish->EnableWindow(finishing);
    next->ShowWindow(finishing ? SW_HIDE : SW_SHOWNA);
    finish->ShowWindow(finishing ? SW_SHOWNA : SW_HIDE);
    // A sheet still hidden is left alone; DoModal sets the focus after showing it.
    if (adrift && IsWindowVisible()) FocusActivePage();
}

// Direction is -1 for Back and +1 for Next. The flag is checked here as well, since IDOK can ask
// for a step without the button being pressed.
void CPropertySheet::StepWizard(int direction) {
    CPropertyPage* page = GetActivePage();
    if (page == nullptr || (m_nWizardButtons & (direction < 0 ? PSWIZB_BACK : PSWIZB_NEXT)) == 0)
        return;
    // From page 1, an answer of 0 to Next leads to index 2, while an answer of 130 leads to the
    // page whose template id is 130, wherever it stands.
    const LRESULT target = direction < 0 ? page->OnWizardBack() : page->OnWizardNext();
    if (target == -1) return;
    int index = m_nActive + direction;
    if (target != 0) {
        const auto it = std::find_if(m_pages.begin(), m_pages.end(), [target](CPropertyPage* p) {
            return static_cast<LRESULT>(p->GetTemplateId()) == target;
        });
        // An id that no page has leaves the wizard where it is.
        if (it == m_pages.end()) return;
        index = static_cast<int>(it - m_pages.begin());
    }
    // This still asks the page's OnKillActive, after its wizard handler, and does nothing for an
    // index past either end.
    SetActivePage(index);
}

// The active page has to agree twice, first by giving up its fields and then to finishing; only
// then do the pages get OnOK and the wizard closes.
void CPropertySheet::FinishWizard() {
    if ((m_nWizardButtons & PSWIZB_FINISH) == 0) return;
    if (CPropertyPage* active = GetActivePage();
        active != nullptr && (!active->OnKillActive() || !active->OnWizardFinish()))
        return;
    for (CPropertyPage* page : m_pages)
        if (page->m_hWnd != nullptr) page->OnOK();
    EndDialog(ID_WIZFINISH);
}

// Does not ask the page being left: SetActivePage or the tab's TCN_SELCHANGING has done so before.
// False means that the page could not be created or refused, and the former one stays active.
bool CPropertySheet::ShowPage(int index) {
    CPropertyPage* page = GetPage(index);
    if (page == nullptr) return false;
    // The sheet's buttons and tabs keep the focus they hold; elsewhere in
    // the sheet (a page's control, which goes with its page), or nowhere in
    // a modal sheet, it moves to the page shown. A window outside the sheet
    // keeps it.
    CWnd* focus = GetFocus();
    const bool inSheet = focus != nullptr && (focus == this || IsChild(focus));
    const bool onSheet = inSheet && focus != this && focus->GetParent() == this &&
                         std::find(m_pages.begin(), m_pages.end(), focus) == m_pages.end();
    const bool refocus = (inSheet && !onSheet) || (focus == nullptr && m_bModal);
    // Created on the first visit and merely hidden afterwards, so its fields keep their contents
    // between visits.
    if (page->m_hWnd == nullptr) {
        const Resources::DialogTemplate* t = Resources::FindDialogTemplate(page->GetTemplateId());
        if (t == nullptr || !page->CreateIndirect(*t, this, true)) return false;
        page->MoveWindow(m_pageArea);
    }
    // Asked before the old page is hidden, so that a refusal changes nothing on screen.
    if (!page->OnSetActive()) return false;
    if (CPropertyPage* old = GetActivePage();
        old != nullptr && old != page && old->m_hWnd != nullptr)
        old->ShowWindow(SW_HIDE);
    // Set after the old page was looked up above, which goes by this index.
    m_nActive = index;
    page->ShowWindow(SW_SHOWNA);
    // Brings the tabs in line when the change came from code; a wizard has none.
    if (CWnd* tabs = GetDlgItem(kSheetTabId))
        tabs->SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index));
    if (refocus && IsWindowVisible()) FocusActivePage();
    return true;
}

// Before the window exists this just chooses the page Build will open with. Choosing the active
// page again succeeds without asking it to give up its fields.
bool CPropertySheet::SetActivePage(int index) {
    if (GetPage(index) == nullptr) return false;
    if (index == m_nActive) return true;
    if (m_hWnd == nullptr) {
        m_nFirstPage = static_cast<UINT>(index);
        return true;
    }
    if (CPropertyPage* current = GetActivePage(); current != nullptr && !current->OnKillActive())
        return false;
    return ShowPage(index);
}

// False for a page that is not in this sheet.
bool CPropertySheet::SetActivePage(CPropertyPage* page) {
    const auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it != m_pages.end() && SetActivePage(static_cast<int>(it - m_pages.begin()));
}

// Returns the id the loop was ended with, or -1 when the sheet could not be built. The page
// objects outlive the window, so the caller can read their members afterwards.
std::intptr_t CPropertySheet::DoModal() {
    // Declared first so that it is destroyed last, after the sheet's window is gone.
    const ScopedFocusReturn focusReturn;
    m_bModal = true;
    WinApp::ForgetModalState(this);
    // A sheet without a parent belongs to the window the user works in.
    if (!Build(m_pParentWnd != nullptr ? m_pParentWnd : GetSafeOwner(), 0)) {
        m_bModal = false;
        DestroyWindow();
        return -1;
    }
    // Qt takes up a changed modality only when the widget is next shown, so this comes before
    // ShowWindow.
    if (HWND__* r = WindowLayer::Live(m_hWnd); r != nullptr && r->widget != nullptr)
        r->widget->setWindowModality(Qt::ApplicationModal);
    ShowWindow(SW_SHOW);
    FocusActivePage();
    const int result = WinApp::RunModalLoop(this);
    m_bModal = false;
    DestroyWindow();
    // The page windows went with the sheet, so no page is active and the sheet can be run again.
    m_nActive = -1;
    return result;
}

// Opens the sheet modeless and returns at once; EndDialog then destroys the window directly. The
// last parameter is ignored.
bool CPropertySheet::Create(CWnd* parent, DWORD style, DWORD) {
    m_pParentWnd = parent;
    if (!Build(parent, style)) return false;
    ShowWindow(SW_SHOW);
    return true;
}

// False when a page refused or the button is unknown, and the sheet then stays open.
bool CPropertySheet::PressButton(int button) {
    CPropertyPage* active = GetActivePage();
    switch (button) {
        case PSBTN_OK:
            if (active != nullptr && !active->OnKillActive()) return false;
            // Pages never shown have no window and no input, so they are left out.
            for (CPropertyPage* page : m_pages)
                if (page->m_hWnd != nullptr) page->OnOK();
            EndDialog(IDOK);
            return true;
        case PSBTN_CANCEL:
            // Cancel skips OnKillActive: invalid input must not keep the user from leaving.
            for (CPropertyPage* page : m_pages)
                if (page->m_hWnd != nullptr) page->OnCancel();
            EndDialog(IDCANCEL);
            return true;
        case PSBTN_APPLYNOW:
            if (active != nullptr && !active->OnKillActive()) return false;
            // Stops at the first page that refuses. The pages before it have been applied by then,
            // and the Apply button stays as it was.
            for (CPropertyPage* page : m_pages)
                if (page->m_hWnd != nullptr && !page->OnApply()) return false;
            if (CWnd* apply = GetDlgItem(ID_APPLY_NOW)) apply->EnableWindow(false);
            return true;
        default:
            return false;
    }
}

void CPropertySheet::EndDialog(int result) {
    // A modal sheet just ends its loop here; DoModal destroys the window once the loop has
    // returned.
    if (m_bModal) {
        WinApp::EndModalLoop(this, result);
    } else {
        DestroyWindow();
    }
}

// The base class gets the command first, and of what is left only clicks count. A wizard handles
// its own buttons and then shares Cancel and Help with the tabbed sheet below.
bool CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CWnd::OnCommand(wParam, lParam)) return true;
    if (HIWORD(wParam) != BN_CLICKED) return false;
    if (m_bWizard) {
        switch (LOWORD(wParam)) {
            case ID_WIZBACK:
                StepWizard(-1);
                return true;
            case ID_WIZNEXT:
                StepWizard(+1);
                return true;
            case ID_WIZFINISH:
                FinishWizard();
                return true;
            case IDOK:
                // A wizard has no OK: it means the button that goes forward.
                if ((m_nWizardButtons & PSWIZB_FINISH) != 0)
                    FinishWizard();
                else
                    StepWizard(+1);
                return true;
            default:
                break;
        }
    }
    switch (LOWORD(wParam)) {
        case IDOK:
            PressButton(PSBTN_OK);
            return true;
        case IDCANCEL:
            PressButton(PSBTN_CANCEL);
            return true;
        case ID_APPLY_NOW:
            PressButton(PSBTN_APPLYNOW);
            return true;
        case ID_HELP:
            // Help belongs to the page on view, so the command is passed on to it.
            if (CPropertyPage* page = GetActivePage()) page->SendMessage(WM_COMMAND, ID_HELP, 0);
            return true;
        default:
            return false;
    }
}

// A tab change comes in two steps: TCN_SELCHANGING asks the page being left, and TCN_SELCHANGE
// shows the new one.
bool CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->idFrom == static_cast<std::uintptr_t>(kSheetTabId)) {
        // A result of 1 makes the tab control keep its selection.
        if (header->code == TCN_SELCHANGING) {
            CPropertyPage* current = GetActivePage();
            *result = current != nullptr && !current->OnKillActive() ? 1 : 0;
            return true;
        }
        if (header->code == TCN_SELCHANGE) {
            // The control has already moved its selection, so when the page cannot be shown the
            // tab of the active page is selected again.
            const int index = static_cast<int>(GetDlgItem(kSheetTabId)->SendMessage(TCM_GETCURSEL));
            if (!ShowPage(index) && m_nActive >= 0)
                GetDlgItem(kSheetTabId)->SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(m_nActive));
            *result = 0;
            return true;
        }
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

bool CPropertySheet::PreTranslateMessage(MSG* msg) {
    if (!m_bWizard) return HandleDialogKeys(*this, msg, IDOK);
    // Enter goes forward; with neither Finish nor Next offered it meets the
    // disabled Next and does nothing.
    return HandleDialogKeys(*this, msg,
                            (m_nWizardButtons & PSWIZB_FINISH) != 0 ? ID_WIZFINISH : ID_WIZNEXT);
}

// Lets a page set the wizard buttons by message, with the flags in lParam, as well as by calling
// SetWizardButtons.
LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PSM_SETWIZBUTTONS) {
        SetWizardButtons(static_cast<unsigned>(lParam));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// Closing from the title bar counts as Cancel, so the pages get their OnCancel.
void CPropertySheet::OnClose() { PressButton(PSBTN_CANCEL); }
