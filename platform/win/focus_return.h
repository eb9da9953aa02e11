#pragma once
// A modal window takes the keyboard away from the window the user was
// working in; when it has gone and nothing else took the focus meanwhile,
// the focus goes back there, so the next key reaches that window again.

#include "platform/win/wnd.h"

class ScopedFocusReturn {
  public:
    ScopedFocusReturn() {
        CWnd* focus = CWnd::GetFocus();
        m_before = focus != nullptr ? focus->m_hWnd : nullptr;
    }
    ~ScopedFocusReturn() {
        if (m_before == nullptr || CWnd::GetFocus() != nullptr || !CWnd::IsWindow(m_before)) return;
        CWnd* window = CWnd::FromHandle(m_before);
        if (window != nullptr && window->IsWindowVisible() && window->IsWindowEnabled())
            window->SetFocus();
    }
    ScopedFocusReturn(const ScopedFocusReturn&) = delete;
    ScopedFocusReturn& operator=(const ScopedFocusReturn&) = delete;

  private:
    HWND m_before = nullptr;
};
