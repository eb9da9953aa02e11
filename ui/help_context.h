#pragma once
// CEmbeddedHelpContext: the help id of whatever the user works in, and a
// stack of saved ids, so the help pane can follow the active dialog, page
// or window. Dialogs and sheets save the current id when they open and
// restore it when they close; pages and frames set their own id when they
// become active.

#include <cstdint>
#include <deque>
#include <functional>

class CEmbeddedHelpContext {
  public:
    // The id of the help pane's own frame (resource 144): the pane never
    // follows itself.
    static constexpr std::uint32_t kPaneFrameId = 0x20090;

    CEmbeddedHelpContext() = default;
    virtual ~CEmbeddedHelpContext() = default;

    // A non-zero id other than the current one and the pane's own becomes
    // current; then (also for 0, which only refreshes) the follower is told.
    virtual void SetContext(std::uint32_t id);
    // Saves the current id (which stays current).
    void Push();
    // Takes the last saved id back (a saved 0 too) and answers it; with
    // nothing saved, answers the current id and changes nothing.
    std::uint32_t Pop();
    std::uint32_t GetContext() const { return m_current; }
    std::size_t GetDepth() const { return m_saved.size(); }
    // The id shown in help mode `mode`: mode 1 maps into 0x70000 + offset,
    // mode 3 into 0x80000 + offset (offset: the id above its 0x10000 base,
    // bases 0 to 0x70000), other modes keep the id.
    std::uint32_t MapContext(int mode) const;

    // Called after every SetContext (the help pane navigates when it
    // follows); empty for none.
    std::function<void(const CEmbeddedHelpContext&)> onChanged;

  private:
    std::uint32_t m_current = 0;
    std::deque<std::uint32_t> m_saved;
};

// The program's help context (the main frame's); null while there is none.
CEmbeddedHelpContext* GetHelpContext();
void SetHelpContext(CEmbeddedHelpContext* context);

// How help is shown for a context id (the application installs it); with
// none installed a help request does nothing.
inline constexpr int HELP_CONTEXT = 1;
using HelpViewer = std::function<void(std::uint32_t contextId, int command)>;
void SetHelpViewer(HelpViewer viewer);
void ShowHelp(std::uint32_t contextId, int command = HELP_CONTEXT);
