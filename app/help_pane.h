#pragma once
// The embedded help pane: the program's help topics in a docking frame at
// the right edge of the main frame, following the help context of whatever
// the user works in.
//
// CHHCtrl is the window inside the pane: a tool bar (Home, Back, Forward,
// Print, Close, Options: commands 65280 to 65285) over an HTML view
// (platform/win/html_view.h) that shows the topics of a help store
// (app/help_store.h), by topic path or by help context id.
//
// CEmbeddedHelpFrame is the pane. It has three help modes: 1 the contents
// (context ids mapped into 0x70000 + offset, home 0x70080), 2 context help
// (ids as they are, home 0x20080), 3 the start page (ids mapped into
// 0x80000 + offset, home the topic of string 20070). Its flags (mode in bits
// 0-3, follow switch 0x100; 0x1101 by default) and its start-page switch are
// kept in the profile (section string 560, keys 561 and 562). While it
// follows, every change of the help context shows the mapped topic; a
// context with no topic leaves the page as it is.
//
// Links of the pages are checked before the view follows them:
//   "mainhelp:<topic>"    opens a topic of the store in the system's
//                         browser (the separate help viewer);
//   "examplepath:<file>"  opens an example problem by its path: only from a
//                         page of the help store, only a relative path inside
//                         the examples folder (no "..", no absolute path, no
//                         quotes) naming an existing file; the path goes to
//                         the opener as it is, never into a command text;
//   "its:<store>::<topic>" shows a topic of the pane's store;
//   web and mail links    go to the system's browser or mail program.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/help_store.h"
#include "platform/com/hresult.h"
#include "platform/win/html_view.h"
#include "platform/win/tool_bar.h"
#include "ui/docking_frame.h"

class CEmbeddedHelpContext;
class Profile;

// Ids of the pane's resources and commands.
inline constexpr UINT kIdrHelpPane = 144;             // frame: title, help id 0x20090
inline constexpr UINT kIdrHelpPaneOptions = 1122;     // the options menu
inline constexpr unsigned kIdsHelpPaneSection = 560;  // profile section
inline constexpr unsigned kIdsHelpPaneStartPage = 561;
inline constexpr unsigned kIdsHelpPaneMode = 562;
inline constexpr unsigned kIdsHelpFileMissing = 6000;      // "%s" the help store
inline constexpr unsigned kIdsHelpTopicMissing = 6002;     // "%s" the topic
inline constexpr unsigned kIdsHelpExampleRefused = 6003;   // "%s" the link
inline constexpr unsigned kIdsHelpExampleMissing = 6004;   // "%s" the file
inline constexpr unsigned kIdsHelpNoExampleOpener = 6005;  // not available
inline constexpr unsigned kIdsHelpNoContext = 6006;        // page for an unmapped id
inline constexpr unsigned kIdsHelpStartAddress = 20070;    // home topic of mode 3
inline constexpr UINT ID_HELP_MODE_CONTENTS = 32870;
inline constexpr UINT ID_HELP_MODE_CONTEXT = 32871;
inline constexpr UINT ID_HELP_MODE_START = 32872;
inline constexpr UINT ID_HELP_START_PAGE = 32873;
inline constexpr UINT ID_HELP_FOLLOW = 32874;
inline constexpr UINT ID_HELP_HOME = 65280;
inline constexpr UINT ID_HELP_BACK = 65281;
inline constexpr UINT ID_HELP_FORWARD = 65282;
inline constexpr UINT ID_HELP_PRINT = 65283;
inline constexpr UINT ID_HELP_CLOSE = 65284;
inline constexpr UINT ID_HELP_OPTIONS = 65285;

inline constexpr std::uint32_t kHelpFlagsDefault = 0x1101;
inline constexpr std::uint32_t kHelpFollowFlag = 0x100;

// Answers whether the program handles an address itself (true: the view
// must not navigate).
class ISwitchableUrl {
  public:
    virtual bool SwitchUrl(const std::string& address) = 0;

  protected:
    ~ISwitchableUrl() = default;
};

class CHHCtrl : public CWnd {
  public:
    static constexpr UINT kBrowserId = 59648;
    static constexpr UINT kToolBarId = 1;
    static constexpr std::uint32_t kAllButtons = 63;

    // Tool bar (when `buttonMask` is not 0; bit i shows button 65280 + i)
    // and HTML view in `rect` of `parent`. Home goes to the context id (when
    // not 0) or to the topic. False when the rectangle is empty or a window
    // cannot be made.
    bool CreateWithHomeContext(CWnd* parent, ISwitchableUrl* handler, const RECT& rect,
                               std::uint32_t buttonMask, std::uint32_t homeContext);
    bool CreateWithHomeTopic(CWnd* parent, ISwitchableUrl* handler, const RECT& rect,
                             std::uint32_t buttonMask, const std::string& homeTopic);

    // The store the control shows (kept by the caller, alive while the
    // control is).
    void SetHelpStore(CHelpStore* store) { m_store = store; }
    CHelpStore* GetHelpStore() const { return m_store; }

    // STG_E_FILENOTFOUND without a store or when the topic has no file;
    // otherwise the view's answer (S_OK, or E_FAIL when it did not show it).
    HRESULT NavigateToTopic(const std::string& topic);
    // The store's errors (STG_E_PATHNOTFOUND without a store, E_FAIL for an
    // id it does not map), else NavigateToTopic of the mapped topic.
    HRESULT NavigateToContext(std::uint32_t contextId);
    bool Navigate(const std::string& address) { return m_view.Navigate(address); }

    void SetHomeTopic(const std::string& topic);
    void SetHomeContext(std::uint32_t contextId);
    std::uint32_t GetHomeContext() const { return m_homeContext; }
    const std::string& GetHomeTopic() const { return m_homeTopic; }
    bool IsHomeByContext() const { return m_homeByContext; }
    std::uint32_t GetLastContext() const { return m_lastContext; }

    // A tool bar command: Home, Back, Forward, Print (to a PDF file the
    // user names), Close (WM_CLOSE posted to the parent), Options
    // (WM_COMMAND 65285 posted to the parent).
    virtual void OnButton(UINT id);
    // Where Print writes: asks the user (save dialog) by default.
    std::function<std::string()> askPrintPath;

    // The tool bar takes the top 28 pixels (none without buttons), the view
    // starts 2 pixels below it. False for an empty rectangle.
    bool Layout(const CRect& rect, CRect* toolBar, CRect* browser) const;

    CHtmlView& GetView() { return m_view; }
    CToolBar* GetToolBar() { return m_toolBar.get(); }

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnSize(UINT type, int cx, int cy) override;

  private:
    bool CreateCommon(CWnd* parent, ISwitchableUrl* handler, const RECT& rect,
                      std::uint32_t buttonMask);

    CHtmlView m_view;
    std::unique_ptr<CToolBar> m_toolBar;
    ISwitchableUrl* m_handler = nullptr;
    CHelpStore* m_store = nullptr;
    std::uint32_t m_buttonMask = 0;
    std::uint32_t m_lastContext = 0;
    std::string m_homeTopic;
    std::uint32_t m_homeContext = 0;
    bool m_homeByContext = false;
};

// What the pane needs of the program.
struct HelpPaneServices {
    // The program's profile (the pane's flags and start-page switch); with
    // none, defaults are used and nothing is kept.
    Profile* profile = nullptr;
    // The help context the pane follows (the main frame's).
    CEmbeddedHelpContext* context = nullptr;
    // The examples folder and the opener of an example problem by its full
    // path (the document manager's open); answers whether it opened.
    std::string examplesFolder;
    std::function<bool(const std::string& path)> openExample;
    // Told when the pane's window is gone (the owner forgets the pane).
    std::function<void()> onClosed;
};

class CEmbeddedHelpFrame : public CDockingFrame, public ISwitchableUrl {
  public:
    explicit CEmbeddedHelpFrame(HelpPaneServices services);
    ~CEmbeddedHelpFrame() override;

    // Opens the help store at `helpLocation` (message 6000 when it cannot,
    // and false), then loads the frame under `resourceId` in the docking
    // window, adds it there, makes the control and shows the topic of the
    // current help context (or the home page). The frame deletes itself
    // when its window goes.
    virtual bool Create(CWnd* owner, CDockingWnd* parent, const std::string& helpLocation,
                        UINT resourceId = kIdrHelpPane);
    virtual void Close();
    virtual bool IsOpen() const;

    // Shows the topic of a help context id as the current mode maps it
    // (also when the pane does not follow). E_FAIL when there is none.
    HRESULT ShowContext(std::uint32_t contextId);
    // The help context changed (or 0: refresh): shows the mapped topic when
    // the pane follows.
    void OnContextChanged();

    int GetMode() const { return static_cast<int>(m_flags & 0xF); }
    std::uint32_t GetFlags() const { return m_flags; }
    bool IsFollowing() const { return (m_flags & kHelpFollowFlag) != 0; }
    bool WantsStartPage() const { return m_startPage; }
    CHHCtrl& GetControl() { return m_ctrl; }
    CHelpStore& GetStore() { return m_store; }

    bool SwitchUrl(const std::string& address) override;

    bool RedrawCaption(CDockingFrame*) override { return true; }
    CWnd* GetPaneView() const override;
    bool CanClose() override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    void OnDestroy() override;

  private:
    void SetMode(int mode);
    void ApplyModeHome();
    void WriteFlags() const;
    bool OpenExampleLink(const std::string& rest);

    HelpPaneServices m_services;
    std::function<void()> m_restoreContext;  // puts the context's follower back
    CWnd* m_owner = nullptr;
    std::uint32_t m_shownContext = 0;
    CHHCtrl m_ctrl;
    bool m_ctrlCreated = false;
    bool m_startPage = true;
    std::uint32_t m_flags = kHelpFlagsDefault;
    CHelpStore m_store;
};

// The start-page switch of the profile (key string 561, default on).
bool HelpPaneWantsStartPage(const Profile* profile);
// The pane's flags of the profile (key string 562, default 0x1101).
std::uint32_t HelpPaneFlags(const Profile* profile);
