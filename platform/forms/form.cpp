/*
 * Runs a form's life from window creation to destruction and routes its keys, timers and
 * activation to handlers. ShowModal goes through Show and Show through Load, so any of them can be
 * the first call. The C++ object outlives its window: Unload destroys the window but keeps the
 * caption, size and registered timers, and a later Load builds from them again. The m_modal flag
 * links ShowModal with Hide and Unload, either of which ends its loop.
 */
#include "platform/forms/form.h"

#include "platform/forms/form_controls.h"
#include "platform/forms/twips.h"
#include "platform/message_box.h"
#include "platform/win/dc.h"
#include "platform/win/win_app.h"

namespace Forms {

Form::Form(std::string caption, int widthTwips, int heightTwips, BorderStyle border)
    : m_caption(std::move(caption)), m_width(widthTwips), m_height(heightTwips), m_border(border) {}

// A timer that outlives the form must not call back into it: with its id at 0, the Timer
// destructor skips RemoveTimer.
Form::~Form() {
    for (auto& [id, timer] : m_timers) timer->m_id = 0;
}

bool Form::Load() {
    if (m_hWnd != nullptr) return true;
    // A width of 4590 twips less the 90 of the frame leaves 4500, which is 300 pixels at 15 twips
    // to the pixel.
    const CRect client(0, 0, TwipsToPixelsX(ScaleWidth()), TwipsToPixelsY(ScaleHeight()));
    DWORD style = WS_CAPTION | WS_CLIPCHILDREN;
    if (m_border == BorderStyle::kSizable) style |= WS_THICKFRAME | WS_SYSMENU;
    if (!CreateEx(0, kCustomWindowClass, m_caption, style, client, nullptr, 0)) return false;
    CenterWindow();
    CreateControls();
    // Timers set up before the window existed start here. Each already has an id, so Restart does
    // not add to the map being walked.
    for (auto& [id, timer] : m_timers) timer->Restart();
    if (onLoad) onLoad();
    // An onLoad handler may have unloaded the form, so the window is looked at again.
    return m_hWnd != nullptr;
}

bool Form::Show(CWnd* owner) {
    if (!Load()) return false;
    if (owner != nullptr) SetOwner(owner);
    // An owner that waits disabled for this form does not hold it back.
    EnableWindow(true);
    ShowWindow(SW_SHOW);
    return true;
}

bool Form::ShowModal(CWnd* owner) {
    if (!Show(owner)) return false;
    // Hide and Unload end the loop only while this is set. The form object has to survive the
    // loop, as the flag is written again afterwards.
    m_modal = true;
    WinApp::RunModalLoop(this);
    m_modal = false;
    return true;
}

void Form::Hide() {
    if (m_hWnd == nullptr) return;
    // The window and its controls stay, so a caller of ShowModal can still read the fields after a
    // Hide.
    ShowWindow(SW_HIDE);
    if (m_modal && WinApp::IsInModalLoop(this)) WinApp::EndModalLoop(this, 0);
}

bool Form::Unload() {
    if (m_hWnd == nullptr) return true;
    // An onUnload handler that calls Unload again is turned away here.
    if (m_unloading) return false;
    if (onQueryUnload && !onQueryUnload()) return false;
    m_unloading = true;
    if (onUnload) onUnload();
    // The timers stop but stay in the map, so the next Load starts them again.
    for (auto& [id, timer] : m_timers) KillTimer(id);
    if (m_modal && WinApp::IsInModalLoop(this)) WinApp::EndModalLoop(this, 0);
    // Fetched first, because the owner cannot be asked for once the window is gone.
    CWnd* owner = GetOwner();
    DestroyWindow();
    // The marks go with the window; CreateControls or onLoad has to set them again after a new
    // Load.
    m_default = m_cancel = nullptr;
    m_unloading = false;
    // The window the form stood over takes the keys again.
    if (owner != nullptr && CWnd::IsWindow(owner->m_hWnd) && owner->IsWindowEnabled())
        owner->SetFocus();
    return true;
}

void Form::SetCaption(const std::string& caption) {
    m_caption = caption;
    if (m_hWnd != nullptr) SetWindowText(caption);
}

void Form::SetDefaultButton(CommandButton* button) {
    // The old button gives up its default look before the new one takes it; a null button just
    // clears the mark.
    if (m_default != nullptr && m_default != button && m_default->m_hWnd != nullptr)
        m_default->SetButtonStyle(BS_PUSHBUTTON);
    m_default = button;
    if (button != nullptr && button->m_hWnd != nullptr) button->SetButtonStyle(BS_DEFPUSHBUTTON);
}

void Form::SetCancelButton(CommandButton* button) { m_cancel = button; }

void Form::ClearButtonsOf(const CWnd* control) {
    if (m_default == control) m_default = nullptr;
    if (m_cancel == control) m_cancel = nullptr;
}

std::uintptr_t Form::AddTimer(Timer* timer) {
    // Ids start at 1, which leaves 0 to mean "not registered" in Timer.
    const std::uintptr_t id = m_nextTimer++;
    m_timers[id] = timer;
    return id;
}

void Form::RemoveTimer(std::uintptr_t id) {
    m_timers.erase(id);
    if (m_hWnd != nullptr) KillTimer(id);
}

void Form::OnTimer(std::uintptr_t id) {
    auto it = m_timers.find(id);
    if (it != m_timers.end() && it->second->onTimer) it->second->onTimer();
}

// True means the key was used up here; false lets it travel on to the focused control.
bool Form::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN || (msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE))
        return CWnd::PreTranslateMessage(msg);
    CWnd* focus = CWnd::GetFocus();
    // Keys meant for a window outside this form are left alone.
    if (focus != nullptr && focus != this && !IsChild(focus)) return false;
    if (msg->wParam == VK_ESCAPE) {
        if (m_cancel == nullptr || !m_cancel->IsWindowEnabled()) return false;
        m_cancel->Click();
        return true;
    }
    if (focus != nullptr) {
        if (auto* button = dynamic_cast<CommandButton*>(CWnd::FromHandlePermanent(focus->m_hWnd))) {
            // A focused command button wins over the default one. The form is not touched after
            // Click, whose handler may unload it.
            button->Click();
            return true;
        }
        if (focus->GetClassName() == "Edit" && (focus->GetStyle() & ES_MULTILINE) != 0) return false;
    }
    if (m_default == nullptr || !m_default->IsWindowEnabled()) return false;
    m_default->Click();
    return true;
}

LRESULT Form::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            CPaintDC dc(this);
            CRect client;
            GetClientRect(&client);
            dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
            return 0;
        }
        case WM_GETMINMAXINFO:
            // A fixed border keeps the size the design gives.
            if (m_border == BorderStyle::kFixedDialog && lParam != 0) {
                const CSize size(TwipsToPixelsX(ScaleWidth()), TwipsToPixelsY(ScaleHeight()));
                auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
                // Equal smallest and largest sizes leave no room to drag. They repeat the sum in
                // Load, so the two must change together.
                info->ptMinTrackSize = POINT{size.cx, size.cy};
                info->ptMaxTrackSize = POINT{size.cx, size.cy};
                return 0;
            }
            return CWnd::WindowProc(message, wParam, lParam);
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                if (onDeactivate) onDeactivate();
            } else if (onActivate) {
                onActivate();
            }
            return 0;
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}

void Form::OnClose() {
    // The base class is not called, so a refused close leaves the window as it is.
    if (closeBox) Unload();
}

// Climbs to the top-level window, so a control inside a Frame finds its form too. The result is
// null before the control has a window and when the top window is not a Form.
Form* FormOf(const CWnd* control) {
    if (control == nullptr || control->m_hWnd == nullptr) return nullptr;
    CWnd* top = control->GetTopLevelParent();
    return top != nullptr ? dynamic_cast<Form*>(CWnd::FromHandlePermanent(top->m_hWnd)) : nullptr;
}

int MsgBox(const std::string& text, unsigned style) { return ShowMessageBox(text, style); }

// Handlers can run inside this call, even one that unloads the caller's form, so a loop should
// check its state again afterwards.
void DoEvents() { WinApp::ProcessEvents(); }

}  // namespace Forms
