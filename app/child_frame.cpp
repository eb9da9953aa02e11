#include "app/child_frame.h"

#include "app/main_frame.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"

// ---------------------------------------------------------------------------
// CMDIClient.

CMDIClient::CMDIClient() {
    m_bMaximized = AppProfile().GetProfileInt(LoadResString(CMainFrame::kIdsSettingsSection),
                                              "MDIMaximized", 1) != 0;
}

void CMDIClient::RefreshFlag() {
    if (CMainFrame* main = GetMainFrame()) {
        bool maximized = false;
        if (main->MDIGetActive(&maximized) != nullptr) m_bMaximized = maximized;
    }
}

bool CMDIClient::AnyWindowShown() const {
    // Nothing inside a hidden client shows (a program a client keeps out
    // of sight), and a shown active window answers at once: only without
    // one are the windows looked at. A pass over every window at each new
    // one would make opening n windows cost the square of n.
    if (!IsWindowVisible()) return false;
    CMainFrame* main = GetMainFrame();
    CMDIChildWindow* active = main != nullptr ? main->MDIGetActive() : nullptr;
    if (active != nullptr && active->IsWindowVisible()) return true;
    for (CMDIChildWindow* child : MdiChildren(m_hWnd))
        if (child->IsWindowVisible()) return true;
    return false;
}

LRESULT CMDIClient::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MDICREATE: {
            // A window shown already keeps its state for the new one; with
            // none shown the flag decides.
            if (m_bMaximized && !AnyWindowShown())
                if (auto* create = reinterpret_cast<MDICREATESTRUCT*>(lParam))
                    create->style |= WS_MAXIMIZE;
            return CWnd::WindowProc(message, wParam, lParam);
        }
        case WM_MDIDESTROY: {
            if (CWnd* child = CWnd::FromHandle(reinterpret_cast<HWND>(wParam));
                child != nullptr && child->IsWindowVisible())
                RefreshFlag();
            CWnd::WindowProc(message, wParam, lParam);
            return 0;
        }
        case WM_MDIRESTORE:
        case WM_MDIMAXIMIZE:
        case WM_MDITILE:
        case WM_MDICASCADE:
        case WM_MDIICONARRANGE:
        case WM_MDIACTIVATE:
        case WM_MDISETMENU:
            RefreshFlag();
            return CWnd::WindowProc(message, wParam, lParam);
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// The host of the document windows.

namespace {

class ChildFrameLink : public CChildFrameAutomation {
  public:
    ChildFrameLink(CFrameWindow* frame, std::int32_t kind) : link(frame, kind) {}
    FrameAutomationLink link;
};

}  // namespace

void InstallChildFrameHost() {
    ChildFrameHost& host = GetChildFrameHost();
    host.mainFrame = []() -> CMDIFrameWindow* { return GetMainFrame(); };
    host.activeDockingFrame = []() -> HWND {
        CMainFrame* main = GetMainFrame();
        return main != nullptr ? main->GetFrameActivationHwnd() : nullptr;
    };
    host.takeRoutingBack = [] {
        if (CMainFrame* main = GetMainFrame()) main->SetFrameActivationHwnd(nullptr);
    };
    host.activateDockedFrame = [] {
        if (CMainFrame* main = GetMainFrame()) main->ActivateDockedFrame();
    };
    host.frameGone = [] {
        if (CMainFrame* main = GetMainFrame()) main->DropStaleCoordinates();
    };
    host.makeAutomation = [](CFrameWindow* frame,
                             std::int32_t kind) -> std::unique_ptr<CChildFrameAutomation> {
        return std::make_unique<ChildFrameLink>(frame, kind);
    };
}

FrameAutomationLink* AutomationLinkOf(CChildFrame& frame) {
    auto* link = dynamic_cast<ChildFrameLink*>(frame.GetAutomation());
    return link != nullptr ? &link->link : nullptr;
}
