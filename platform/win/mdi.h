#pragma once
// Multiple-document frames: a main frame whose pane is an MDI client window
// ("MDIClient"), and the document child frames that live inside it, each
// with a caption of its own and the usual minimise, maximise and close
// boxes. The client shows scroll bars while a document window reaches past
// it (the main window made smaller than its documents) and none is
// maximised.
//
// The MDI client speaks the WM_MDI messages (an object that subclasses it
// sees each of them first and may change it before its Default()):
//   WM_MDICREATE (lParam MDICREATESTRUCT*): creates the child window for the
//       object the struct names and answers its handle (null on failure);
//       WS_MAXIMIZE in the style opens it maximised.
//   WM_MDIDESTROY (wParam child): destroys the child window.
//   WM_MDIACTIVATE (wParam child), WM_MDINEXT (wParam child or null, lParam
//       nonzero for the previous one), WM_MDIMAXIMIZE, WM_MDIRESTORE (wParam
//       child), WM_MDITILE, WM_MDICASCADE, WM_MDIICONARRANGE.
//   WM_MDIGETACTIVE: the active child (lParam: int* set to whether it is
//       maximised), null when none.
//   WM_MDISETMENU (wParam the frame's new menu or null to keep it, lParam
//       the window menu; null keeps it, or, with a new frame menu, takes
//       that menu's window pop-up, FindWindowMenuPopup): the menu bar of the
//       main frame; answers the menu it had.
//   WM_MDIREFRESHMENU: the window menu lists the child windows again (the
//       frame sends it whenever a menu of it opens).
// Whenever the active child changes, the child losing and the child gaining
// the activation each get WM_MDIACTIVATE (wParam the one deactivated, lParam
// the one activated); when the active child is destroyed, the next one
// becomes active. The window menu ends with one entry per visible child
// ("&1 title", ...; commands from AFX_IDM_FIRST_MDICHILD, the active one
// checked), listed when a menu of the frame opens, and only then: making,
// activating, renaming or closing a window lists nothing (each list is a
// pass over every window); choosing an entry activates that child. WM_MDICASCADE stacks the children one caption
// height apart, each as large as the stack allows but at least two thirds
// of the client area and never larger than it; WM_MDITILE divides the area
// among them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/frame_window.h"

struct HMENU__;
using HMENU = HMENU__*;

inline constexpr const char* kMdiClientClass = "MDIClient";

// The window commands of the frame.
inline constexpr UINT ID_WINDOW_NEW = 0xE130;
inline constexpr UINT ID_WINDOW_ARRANGE = 0xE131;
inline constexpr UINT ID_WINDOW_CASCADE = 0xE132;
inline constexpr UINT ID_WINDOW_TILE_HORZ = 0xE133;
inline constexpr UINT ID_WINDOW_TILE_VERT = 0xE134;
// The window menu's entries for the child windows, in their order.
inline constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;
inline constexpr int kMaxWindowMenuChildren = 9;

// WM_MDITILE kinds.
inline constexpr UINT MDITILE_VERTICAL = 0x0000;
inline constexpr UINT MDITILE_HORIZONTAL = 0x0001;

struct MDICREATESTRUCT {
    const char* szClass = nullptr;  // null: the layer's self-drawn class
    std::string szTitle;
    int x = 0;
    int y = 0;
    int cx = 0;  // 0: a size of the client's choosing
    int cy = 0;
    DWORD style = 0;
    UINT id = 0;
    // The object that becomes the window's (it is created through its
    // CreateEx, so its WM_CREATE and handlers run).
    CWnd* object = nullptr;
};

class CMDIChildWindow;

class CMDIFrameWindow : public CFrameWindow {
  public:
    // The MDI client window (created by OnCreateClient), or null.
    HWND m_hWndMDIClient = nullptr;
    // The menu bar shown while no child with a menu of its own is active
    // (the frame's menu when the client was made).
    HMENU m_hMenuDefault = nullptr;
    CWnd* GetMDIClient() const { return CWnd::FromHandle(m_hWndMDIClient); }

    // Creates the frame, then its MDI client (OnCreateClient).
    bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr) override;
    // Makes the MDI client (CreateClient with the window pop-up of the
    // frame's menu); `windowMenu` is the pop-up that lists the children.
    // False when it cannot be made.
    virtual bool OnCreateClient();
    bool CreateClient(HMENU windowMenu);

    // The active child frame (null when none); `maximized` is set to
    // whether it is maximised.
    CMDIChildWindow* MDIGetActive(bool* maximized = nullptr) const;
    void MDIActivate(CWnd* child);
    void MDIMaximize(CWnd* child);
    void MDIRestore(CWnd* child);
    void MDINext();
    void MDIPrev();
    void MDITile(UINT how = MDITILE_HORIZONTAL);
    void MDICascade();
    void MDIIconArrange();
    HMENU MDISetMenu(HMENU frameMenu, HMENU windowMenu);

    // The active child frame, else the frame itself.
    virtual CFrameWindow* GetActiveFrame();

    // ---- CFrameWnd ----
    CDocument* GetActiveDocument() const override;

    // Commands reach the active child first (its view, then the child),
    // then the frame; the window commands and the window menu's entries
    // are the frame's own.
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CMDIChildWindow : public CFrameWindow {
  public:
    // Creates the child frame inside the frame's MDI client, through
    // WM_MDICREATE (so the client's handler may change the creation), with
    // the title of string `resourceId` (its first line).
    bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr) override;
    // The menu the main frame shows while this child is active (null: the
    // main frame's own).
    void SetSharedMenu(HMENU menu) { m_hMenuShared = menu; }
    HMENU GetSharedMenu() const { return m_hMenuShared; }

    CMDIFrameWindow* GetMDIFrame() const;
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();
    void MDIDestroy();

    // Puts this child's menu (activating; the frame's default menu when the
    // child has none) or the frame's default menu in the frame's menu bar;
    // `menuAlt` names another menu to show instead.
    virtual void OnUpdateFrameMenu(bool activate, CWnd* activateWnd, HMENU menuAlt);
    // WM_MDIACTIVATE: the child became active (`activate`) or stopped being.
    virtual void OnMDIActivate(bool activate, CWnd* activateWnd, CWnd* deactivateWnd);

    // ---- CFrameWnd ----
    // Shows the child and makes it the active one.
    void ActivateFrame(int cmdShow = -1) override;
    bool DestroyWindow() override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  protected:
    HMENU m_hMenuShared = nullptr;
};

// Whether activating the document window now leaves the active one as it
// is: while the program serves another program's call (HoldActivation)
// and a user works in it (neither SetWindowsQuiet nor SetWindowsUnseen),
// a window that is not the active one is shown behind it instead (also one
// made then): the user's window keeps the activation, its maximised state,
// the menu and the keyboard. A program serving clients only activates as
// ever.
bool MdiChildComesInBehind(HWND child);
// The child frames of an MDI client in window order (their creation
// order), living ones only.
std::vector<CMDIChildWindow*> MdiChildren(HWND mdiClient);
// How many passes over every document window of a client the layer has
// made in this process: each MdiChildren list, each window-menu list, and
// the client's own passes (a new window's cascade place, Cascade, the
// successor of a closed active window, whether any is maximised once one
// is restored). Tests count the work of a call with it.
std::uint64_t MdiChildListsMade();
// How many times the layer has told the program that another document
// window became the active one, in this process. Tests count the
// activations of a call with it.
std::uint64_t MdiActivationsAnnounced();
// The window pop-up of a menu bar: the first pop-up holding a window
// command (ID_WINDOW_NEW to ID_WINDOW_TILE_VERT) or a child entry; null
// when it has none.
HMENU FindWindowMenuPopup(HMENU menuBar);
