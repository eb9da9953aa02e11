/*
 * Shows how far a run has come and carries the user's wish to stop back to it. Create makes the
 * window known as the active one, the run then calls SetPos, SetText and PeekAndPump between its
 * steps, and DestroyWindow undoes what Create and GoModal set up. Cancelling only raises a flag
 * and hides the window, because the run still uses the object. No method lowers that flag again,
 * so a cancelled object stays cancelled.
 */
#include "labeltool/app/progress_wnd.h"

#include "labeltool/app/analysis_doc.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/win_app.h"

namespace {

// Not owned: set at the end of a successful Create and cleared by DestroyWindow.
CProgressWnd* g_activeProgress = nullptr;
// Raised only while a window is active, and used up by the DestroyWindow that ends the run.
bool g_closeAfterRun = false;

constexpr int kProgressTextLines = 4;
constexpr int kProgressMargin = 10;
constexpr int kProgressTextWidth = 390;

}  // namespace

CProgressWnd::CProgressWnd() : m_strTitle(LoadResString(385)) {}

// Also covers a run left by an exception: the owner is enabled again and the active pointer
// cleared.
CProgressWnd::~CProgressWnd() { DestroyWindow(); }

CProgressWnd* CProgressWnd::Active() { return g_activeProgress; }

bool CProgressWnd::ClosingAfterRun() { return g_closeAfterRun; }

void CProgressWnd::CloseAfterRun() {
    // Without a run the flag must stay down, or the end of some later run would close the main
    // window.
    if (g_activeProgress == nullptr) return;
    g_closeAfterRun = true;
    g_activeProgress->OnCancel();
}

// Falls back to the main window when there is no parent or its window is gone; null when there is
// no main window either.
CWnd* CProgressWnd::OwnerWindow() const {
    if (m_pParent != nullptr && CWnd::IsWindow(m_pParent->m_hWnd)) return m_pParent;
    HWND main = WinApp::MainWindow();
    return main != nullptr ? CWnd::FromHandle(main) : nullptr;
}

bool CProgressWnd::Create(CWnd* parent, const std::string& title) {
    m_pParent = parent;
    m_strTitle = title;
    if (!CreateEx(0, kCustomWindowClass, m_strTitle, WS_POPUP | WS_CAPTION,
                  CRect(0, 0, kProgressTextWidth, 130), OwnerWindow(), 0))
        return false;
    if (!m_text.Create("", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(), this, kIdText) ||
        !m_bar.Create(WS_CHILD | WS_VISIBLE, CRect(), this, kIdBar) ||
        !m_cancel.Create(" " + LoadResString(286) + " ", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                         CRect(), this, kIdCancel)) {
        // The base version is called on purpose: this class's own would store the position of a
        // window that was never placed.
        CWnd::DestroyWindow();
        return false;
    }
    // The layout sets the final size, which centring below depends on.
    UpdateLayout();
    if (m_bKeepPosition)
        RestorePosition();
    else
        CenterWindow(OwnerWindow());
    ShowWindow(SW_SHOWNA);
    g_activeProgress = this;
    return true;
}

void CProgressWnd::UpdateLayout() {
    // The text takes four lines of the window's font; the button's width
    // fits its caption, and the bar fills the row beside it.
    const int lineHeight = 16;
    // With the constants above the text spans 10,10 to 400,74, the button 310,84 to 400,110 and
    // the bar 10,86 to 300,108, which makes a client area of 410 by 120.
    const CRect text(kProgressMargin, kProgressMargin, kProgressMargin + kProgressTextWidth,
                     kProgressMargin + kProgressTextLines * lineHeight);
    const int buttonWidth = 90;
    const int buttonHeight = 26;
    const CRect button(text.right - buttonWidth, text.bottom + kProgressMargin, text.right,
                       text.bottom + kProgressMargin + buttonHeight);
    const CRect bar(text.left, button.top + 2, button.left - kProgressMargin, button.bottom - 2);
    m_text.MoveWindow(text);
    m_cancel.MoveWindow(button);
    m_bar.MoveWindow(bar);
    CRect window;
    GetWindowRect(&window);
    CRect client;
    GetClientRect(&client);
    // The frame is measured as window minus client size and added back, since SetWindowPos takes
    // the outer size.
    const int frameX = window.Width() - client.Width();
    const int frameY = window.Height() - client.Height();
    SetWindowPos(nullptr, 0, 0, text.right + kProgressMargin + frameX,
                 button.bottom + kProgressMargin + frameY, SWP_NOMOVE | SWP_NOZORDER);
}

void CProgressWnd::RestorePosition() {
    const int x = TgdProfile().GetProfileInt("Settings", "X", -1);
    const int y = TgdProfile().GetProfileInt("Settings", "Y", -1);
    const std::vector<CRect> screens = GetScreenRects();
    const CRect screen = screens.empty() ? CRect(0, 0, 1024, 768) : screens.front();
    // The default of -1 sends a position never stored to the centre as well. On a screen 1024
    // wide, x = 1023 is still accepted and 1024 is not.
    if (x < 0 || y < 0 || x >= screen.right || y >= screen.bottom) {
        CenterWindow(OwnerWindow());
        return;
    }
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CProgressWnd::SavePosition() {
    CRect window;
    GetWindowRect(&window);
    TgdProfile().WriteProfileInt("Settings", "X", window.left);
    TgdProfile().WriteProfileInt("Settings", "Y", window.top);
}

// Runs no message loop of its own: it returns at once, and the caller goes on working and pumping.
// DestroyWindow enables the owner again.
bool CProgressWnd::GoModal(const std::string& title) {
    m_strTitle = title;
    if (m_hWnd == nullptr && !Create(m_pParent, title)) return false;
    if (CWnd* owner = OwnerWindow()) owner->EnableWindow(false);
    EnableWindow(true);
    m_bModal = true;
    return true;
}

void CProgressWnd::SetRange(int upper) {
    m_nLower = 0;
    m_nUpper = upper;
    m_nStep = 1;
    if (m_hWnd != nullptr) m_bar.SetRange32(0, upper);
}

int CProgressWnd::SetPos(int position) {
    const int old = m_nPos;
    if (m_hWnd == nullptr) return old;
    // The run may take a few more steps before it notices a cancel; the flag keeps those from
    // bringing the window back.
    if (!IsWindowVisible() && !m_bCancelled) ShowWindow(SW_SHOWNA);
    m_nPos = position;
    // Whole percent, rounded down: position 3 of 8 gives 300 / 8 = 37. An empty range gives 0
    // instead of dividing by zero.
    const int percent = m_nLower < m_nUpper ? position * 100 / (m_nUpper - m_nLower) : 0;
    if (percent != m_nPercent) {
        m_nPercent = percent;
        SetWindowText(m_strTitle + " [" + std::to_string(percent) + "%]");
    }
    m_bar.SetPos(position);
    return old;
}

void CProgressWnd::SetText(const std::string& text) {
    if (m_hWnd != nullptr) m_text.SetWindowText(text.substr(0, 511));
}

bool CProgressWnd::PeekAndPump() {
    if (m_hWnd == nullptr) return !m_bCancelled;
    // The user's events reach the windows; the Cancel button, Escape and
    // the main window's close box act on this window through them.
    WinApp::ProcessEvents();
    return !m_bCancelled;
}

void CProgressWnd::OnCancel() {
    m_bCancelled = true;
    if (m_hWnd != nullptr && IsWindowVisible()) ShowWindow(SW_HIDE);
}

bool CProgressWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kIdCancel) {
        OnCancel();
        return true;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CProgressWnd::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == VK_ESCAPE) {
        OnCancel();
        return;
    }
    CWnd::OnKeyDown(key, repeat, flags);
}

// Catches Escape before it is dispatched, so it works while the Cancel button has the focus;
// OnKeyDown sees only keys sent to this window itself.
bool CProgressWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        OnCancel();
        return true;
    }
    return CWnd::PreTranslateMessage(msg);
}

// The base class is not called, so closing the pop-up cancels the run without destroying the
// window under it.
void CProgressWnd::OnClose() { OnCancel(); }

// The position is read while the window still exists, and the owner is enabled before the window
// goes, so that it can take the activation. A second call finds no window and returns false.
bool CProgressWnd::DestroyWindow() {
    if (g_activeProgress == this) g_activeProgress = nullptr;
    if (m_hWnd == nullptr) return false;
    if (m_bKeepPosition) SavePosition();
    if (m_bModal) {
        m_bModal = false;
        if (CWnd* owner = OwnerWindow()) owner->EnableWindow(true);
    }
    const bool destroyed = CWnd::DestroyWindow();
    if (g_closeAfterRun) {
        g_closeAfterRun = false;
        // Posted, not sent, so the main window closes only after the calls now running have
        // returned to the message loop.
        if (HWND main = WinApp::MainWindow()) ::PostMessage(main, WM_CLOSE);
    }
    return destroyed;
}
