/*
 * Moves a control bar between the frame that lays it out and a small tool window of its own.
 * Floating measures the bar, creates the window, reparents the bar into it and lays out both
 * sides; docking puts the bar back at its remembered child index and destroys the window. The
 * window finds its bar by walking its children, so the two keep no pointers to each other that
 * could go stale.
 */
#include "platform/win/mini_frame.h"

#include <QWidget>
#include <algorithm>
#include <cstddef>

#include "platform/win/window_record.h"

namespace {

// CustomizeWindowHint switches off the toolkit's default title-bar buttons, so the close button
// appears only when its own hint is added.
Qt::WindowFlags ToolWindowFlags(bool closeBox) {
    Qt::WindowFlags flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeBox) flags |= Qt::WindowCloseButtonHint;
    return flags;
}

// Gives a top-level window the toolkit's tool-window decoration, with or
// without a close button.
void ApplyToolWindowFlags(HWND hwnd, bool closeBox) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->widget == nullptr) return;
    QWidget* outer = OuterWidget(r);
    // Equal flags end here, which spares a visible window a needless hide and show.
    if (outer->windowFlags() == ToolWindowFlags(closeBox)) return;
    // The toolkit hides a window whose flags change.
    const bool shown = !outer->isHidden();
    outer->setWindowFlags(ToolWindowFlags(closeBox));
    if (shown) outer->show();
}

// The third of five children gives 2. A window without a live parent gives 0, and one missing from
// the list gives the list's size, the position after the last child.
std::size_t IndexInParent(HWND child) {
    HWND__* c = WindowLayer::Live(child);
    HWND__* parent = c != nullptr ? WindowLayer::Live(c->parent) : nullptr;
    if (parent == nullptr) return 0;
    const auto& list = parent->children;
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), c) - list.begin());
}

}  // namespace

// ---------------------------------------------------------------------------
// CMiniFrameWnd.

bool CMiniFrameWnd::Create(CWnd* owner, const std::string& title, const RECT& rect) {
    if (m_hWnd != nullptr || owner == nullptr || !IsWindow(owner->m_hWnd)) return false;
    // An owned window: it goes when its owner goes.
    if (!CreateEx(WS_EX_TOOLWINDOW, kCustomWindowClass, title, kStyle, rect, owner, 0))
        return false;
    // Set only after CreateEx has succeeded: FloatControlBar deletes the object itself when Create
    // fails, so PostNcDestroy must not have done so already.
    m_bOwned = true;
    ApplyToolWindowFlags(m_hWnd, true);
    SetFocusOnClick(false);
    return true;
}

CControlBar* CMiniFrameWnd::GetControlBar() const {
    for (CWnd* w = GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT))
        if (auto* bar = dynamic_cast<CControlBar*>(w)) return bar;
    return nullptr;
}

void CMiniFrameWnd::EnableCloseBox(bool enable) {
    if (m_hWnd == nullptr) return;
    // OnClose goes by the style bit and the user sees the toolkit's button, so both have to change
    // together.
    ModifyStyle(enable ? 0 : WS_SYSMENU, enable ? WS_SYSMENU : 0);
    ApplyToolWindowFlags(m_hWnd, enable);
}

// Does nothing until a bar has been reparented in, so size messages during creation are harmless.
// A 200 by 80 client area gives the requests 200 and then 80; the answers are ignored because the
// calls only tell the bar its size.
void CMiniFrameWnd::RecalcLayout() {
    CControlBar* bar = GetControlBar();
    if (bar == nullptr) return;
    CRect client;
    GetClientRect(&client);
    bar->MoveWindow(client);
    if (client.Width() > 0) bar->CalcDynamicLayout(client.Width(), LM_HORZ);
    if (client.Height() > 0) bar->CalcDynamicLayout(client.Height(), LM_HORZ | LM_LENGTHY);
}

// The cast matters as well as the flag: FloatControlBar marks the bar as floating while its parent
// is still the dock site.
CMiniFrameWnd* CMiniFrameWnd::FromBar(const CControlBar* bar) {
    if (bar == nullptr || !bar->IsFloating()) return nullptr;
    return dynamic_cast<CMiniFrameWnd*>(bar->GetParent());
}

CWnd* CMiniFrameWnd::DockSiteOf(const CControlBar* bar) {
    if (bar == nullptr || !IsWindow(bar->m_hWnd)) return nullptr;
    if (CMiniFrameWnd* mini = FromBar(bar)) return mini->GetWindow(GW_OWNER);
    return bar->GetParent();
}

void CMiniFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

void CMiniFrameWnd::OnClose() {
    if (!HasCloseBox()) return;
    // Handles are kept in locals because the message may delete both the bar and this object;
    // afterwards only the handles are used to find out what still exists.
    const HWND self = m_hWnd;
    if (CControlBar* bar = GetControlBar()) {
        const HWND barHandle = bar->m_hWnd;
        bar->SendMessage(WM_CLOSE);
        // A bar that stays keeps its mini-frame. One that went may have
        // taken the mini-frame (and this object) with it.
        if (IsWindow(barHandle)) return;
    }
    if (CWnd* me = FromHandlePermanent(self)) me->DestroyWindow();
}

void CMiniFrameWnd::PostNcDestroy() {
    if (m_bOwned) delete this;
}

// ---------------------------------------------------------------------------
// Floating and docking.

CMiniFrameWnd* FloatControlBar(CControlBar* bar, CPoint point) {
    if (bar == nullptr || !CWnd::IsWindow(bar->m_hWnd)) return nullptr;
    if (CMiniFrameWnd* mini = CMiniFrameWnd::FromBar(bar)) {
        CRect r;
        mini->GetWindowRect(&r);
        mini->MoveWindow(point.x, point.y, r.Width(), r.Height());
        return mini;
    }
    CWnd* site = bar->GetParent();
    if (site == nullptr) return nullptr;
    // Read before Reparent, which takes the bar out of this list.
    const std::size_t index = IndexInParent(bar->m_hWnd);
    // Asked while floating, a bar answers its most recent floating size.
    bar->SetFloating(true);
    // Measured before the window exists because Create needs the full client rectangle. The
    // floating flag set for this query is taken back if Create fails.
    const CSize size = bar->CalcDynamicLayout(-1, LM_HORZ | LM_MRUWIDTH);
    auto* mini = new CMiniFrameWnd();
    if (!mini->Create(site, bar->GetWindowText(), CRect(point, size))) {
        delete mini;
        bar->SetFloating(false);
        return nullptr;
    }
    mini->m_nDockIndex = index;
    WindowLayer::Reparent(bar->m_hWnd, mini->m_hWnd, 0);
    // The frame stays the bar's owner: its commands are the ones it shows.
    if (bar->GetWindow(GW_OWNER) == nullptr) bar->SetOwner(site);
    // The bar gets its floating size first, then the site closes the gap, and only then is the bar
    // told of its new state.
    mini->RecalcLayout();
    if (auto* frame = dynamic_cast<CFrameWindow*>(site)) frame->RecalcLayout();
    bar->SendMessage(WM_DOCKSTATECHANGED, 1);
    // A hidden bar gets a mini-frame that stays hidden. SW_SHOWNA shows the window without
    // activating it.
    if (bar->GetStyle() & WS_VISIBLE) {
        mini->ShowWindow(SW_SHOWNA);
        // The window system may place a new window by its frame; the
        // client area goes where it was asked.
        mini->MoveWindow(CRect(point, size));
    }
    return mini;
}

bool DockControlBar(CControlBar* bar, DWORD side) {
    CWnd* site = CMiniFrameWnd::DockSiteOf(bar);
    if (site == nullptr) return false;
    DWORD align = side & CBRS_ALIGN_ANY;
    // With side 0, a bar last docked at the top stays at the top; one without alignment bits goes
    // left.
    if (align == 0) align = bar->GetBarStyle() & CBRS_ALIGN_ANY;
    if (align == 0) align = CBRS_ALIGN_LEFT;
    bar->SetBarStyle((bar->GetBarStyle() & ~CBRS_ALIGN_ANY) | align);
    if (CMiniFrameWnd* mini = CMiniFrameWnd::FromBar(bar)) {
        // The bar must leave before DestroyWindow, which would destroy it as a child. The site was
        // looked up at the start because it is found through the mini-frame, which deletes itself
        // here.
        WindowLayer::Reparent(bar->m_hWnd, site->m_hWnd, mini->m_nDockIndex);
        bar->SetFloating(false);
        // Empty now: it goes alone.
        mini->DestroyWindow();
    }
    if (auto* frame = dynamic_cast<CFrameWindow*>(site)) frame->RecalcLayout();
    bar->SendMessage(WM_DOCKSTATECHANGED, 0);
    return true;
}
