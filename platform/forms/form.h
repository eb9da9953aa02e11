#pragma once
// Forms: top-level windows laid out in twips, with the life cycle a form
// has (Load, Show, Hide, Unload) and the events it raises.
//
// A form's Width and Height are its outer size in twips, frame included, as
// form designs give them; its client area (ScaleWidth, ScaleHeight, where
// controls sit) is that less a fixed frame allowance (kFrameWidthTwips
// across, kFrameHeightTwips down), so a design's controls land where the
// design put them whatever the desktop's decoration.
//
// A fixed-dialog border keeps that size: the user cannot drag it larger or
// smaller. Keys: Enter clicks the form's default button (a focused command button:
// that one; a multi-line text box keeps its Enter), Escape its cancel
// button. The close box unloads the form unless `closeBox` is off (a form
// that closes only through its own buttons) or onQueryUnload refuses.
//
// Modeless forms may be shown over an owner that is disabled (a host that
// waits for a plug-in's settings window): the form itself takes input.
// A modal form runs a nested loop until it is hidden or unloaded.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/win/wnd.h"

namespace Forms {

class CommandButton;
class Timer;

enum class BorderStyle { kFixedDialog, kSizable };

inline constexpr int kFrameWidthTwips = 90;
inline constexpr int kFrameHeightTwips = 375;

class Form : public CWnd {
  public:
    Form(std::string caption, int widthTwips, int heightTwips,
         BorderStyle border = BorderStyle::kFixedDialog);
    ~Form() override;

    // Makes the window (hidden, centred on the screen) and its controls
    // (CreateControls), then raises onLoad. True when loaded, also when it
    // was already; false when the window could not be made.
    bool Load();
    bool IsLoaded() const { return m_hWnd != nullptr; }
    // Loads when needed and shows the form; `owner` (may be null or
    // disabled) keeps it above the owner's window.
    bool Show(CWnd* owner = nullptr);
    // Loads when needed, shows the form and waits until it is hidden or
    // unloaded; the program's other windows take no input meanwhile.
    bool ShowModal(CWnd* owner = nullptr);
    void Hide();
    // Raises onQueryUnload (false keeps the form), then onUnload, and
    // destroys the window with its controls (a modal form's wait ends).
    // True when the form is unloaded (also when it was not loaded).
    bool Unload();

    std::string Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int ScaleWidth() const { return m_width - kFrameWidthTwips; }
    int ScaleHeight() const { return m_height - kFrameHeightTwips; }

    // The buttons Enter and Escape click (set through CommandButton).
    CommandButton* DefaultButton() const { return m_default; }
    CommandButton* CancelButton() const { return m_cancel; }
    void SetDefaultButton(CommandButton* button);
    void SetCancelButton(CommandButton* button);

    // Whether the window's close box unloads the form.
    bool closeBox = true;

    std::function<void()> onLoad;
    std::function<bool()> onQueryUnload;  // false keeps the form loaded
    std::function<void()> onUnload;
    std::function<void()> onActivate;
    std::function<void()> onDeactivate;

    // Timers of the form's controls (Timer registers itself).
    std::uintptr_t AddTimer(Timer* timer);
    void RemoveTimer(std::uintptr_t id);

  protected:
    // Creates the form's controls; the window exists by then.
    virtual void CreateControls() {}

    bool PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(std::uintptr_t id) override;
    void OnClose() override;

  private:
    void ClearButtonsOf(const CWnd* control);
    friend class CommandButton;

    std::string m_caption;
    int m_width;
    int m_height;
    BorderStyle m_border;
    CommandButton* m_default = nullptr;
    CommandButton* m_cancel = nullptr;
    bool m_modal = false;
    bool m_unloading = false;
    std::map<std::uintptr_t, Timer*> m_timers;
    std::uintptr_t m_nextTimer = 1;
};

// The form a control belongs to (its top-level window's object), or null.
Form* FormOf(const CWnd* control);

// A message box through the program's one road of message boxes.
int MsgBox(const std::string& text, unsigned style = 0);
// Lets waiting window events run (a long loop stays responsive).
void DoEvents();

}  // namespace Forms
