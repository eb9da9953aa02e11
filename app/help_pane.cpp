/*
 * Shows help topics in a docked pane and decides for each link whether the view may follow it or
 * the program handles it. A context id is mapped by the pane's mode, turned into a topic by the
 * store, then into a file URL for the view. Before the view navigates, it notifies the control,
 * which asks the pane through SwitchUrl. Pane and control share one store, which the pane owns and
 * opens before it makes any window. Mode and follow switch live in one flags word, read from the
 * profile once the control exists.
 */
#include "app/help_pane.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "base/url_parser.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/file_dialog.h"
#include "platform/win/menu.h"
#include "ui/addin_context_menu.h"
#include "ui/help_context.h"

namespace fs = std::filesystem;

namespace {

constexpr int kToolBarHeight = 28;
// The help bar's strip of pictures in the resource module, one per button.
constexpr UINT kHelpBarPictures = 65280;
constexpr int kToolBarGap = 2;

// "%41" and the like decoded; a "%" without two hex digits stays.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the percent sign: in "a%4" the test is 1 + 2 < 3, which
        // fails, so the "%" is copied. The casts matter because isxdigit is undefined for negative
        // char values.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // "%41" gives "41", read in base 16 as 65, the letter A. Both digits are already
            // checked, so stoi cannot throw. The text is decoded once: "%2541" ends as "%41".
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string FileUrl(const std::string& path, const std::string& anchor) {
    std::string url = "file://" + path;
    if (!anchor.empty()) url += "#" + anchor;
    return url;
}

}  // namespace

// ---------------------------------------------------------------------------
// CHHCtrl

bool CHHCtrl::CreateWithHomeContext(CWnd* parent, ISwitchableUrl* handler, const RECT& rect,
                                    std::uint32_t buttonMask, std::uint32_t homeContext) {
    m_homeContext = homeContext;
    // An id of 0 means no home context, so Home then turns to the home topic.
    m_homeByContext = homeContext != 0;
    return CreateCommon(parent, handler, rect, buttonMask);
}

bool CHHCtrl::CreateWithHomeTopic(CWnd* parent, ISwitchableUrl* handler, const RECT& rect,
                                  std::uint32_t buttonMask, const std::string& homeTopic) {
    m_homeTopic = homeTopic;
    return CreateCommon(parent, handler, rect, buttonMask);
}

bool CHHCtrl::CreateCommon(CWnd* parent, ISwitchableUrl* handler, const RECT& rect,
                           std::uint32_t buttonMask) {
    m_handler = handler;
    // Stored before the first Layout call, which reads the mask to decide whether a bar takes
    // space.
    m_buttonMask = buttonMask;
    CRect barRect, viewRect;
    // Rejects an empty rectangle before any window exists, so there is nothing to undo.
    if (!Layout(CRect(rect), &barRect, &viewRect)) return false;
    if (!Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, rect, parent, AFX_IDW_PANE_FIRST))
        return false;
    // Child windows are placed relative to this window, so the layout is done again from 0,0. For
    // a rect from 10,10 to 210,210 the client is 200 by 200, with the bar at 0 to 28 and the view
    // at 30 to 200.
    const CRect client(0, 0, CRect(rect).Width(), CRect(rect).Height());
    Layout(client, &barRect, &viewRect);
    if (buttonMask != 0) {
        m_toolBar = std::make_unique<CToolBar>();
        if (!m_toolBar->Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, kToolBarId)) {
            // The control goes on without a bar; later code tests m_toolBar before using it.
            m_toolBar.reset();
        } else {
            std::vector<UINT> ids;
            // Bit i stands for command 65280 + i, so mask 5 (bits 0 and 2) gives 65280 and 65282.
            // Bits above 5 are ignored.
            for (UINT i = 0; i <= ID_HELP_OPTIONS - ID_HELP_HOME; ++i)
                if ((buttonMask & (1u << i)) != 0) ids.push_back(ID_HELP_HOME + i);
            // Only the full mask, (1 << 6) - 1 = 63, loads the picture strip below, since its
            // pictures match the buttons by position.
            m_toolBar->SetButtons(ids.data(), static_cast<int>(ids.size()));
            // The pictures follow the buttons the mask shows.
            if (buttonMask == (1u << (ID_HELP_OPTIONS - ID_HELP_HOME + 1)) - 1)
                m_toolBar->LoadBitmap(kHelpBarPictures);
            // Options drops its menu from an arrow as well as on a click.
            const int options = m_toolBar->CommandToIndex(ID_HELP_OPTIONS);
            // The index is negative when the mask left Options out.
            if (options >= 0) m_toolBar->SetButtonStyle(options, TBSTYLE_DROPDOWN);
            // Back and Forward start disabled, as nothing has been visited; HVN_COMMANDSTATECHANGE
            // switches them later.
            m_toolBar->EnableButton(ID_HELP_BACK, false);
            m_toolBar->EnableButton(ID_HELP_FORWARD, false);
            m_toolBar->MoveWindow(barRect.left, barRect.top, barRect.Width(), barRect.Height());
        }
    }
    return m_view.Create(WS_VISIBLE, viewRect, this, kBrowserId);
}

// Works in the coordinates of the given rectangle and fills both results even when it answers
// false. With buttons, a 200 by 300 rectangle at 0,0 gives a bar from 0 to 28 and a view from 30
// to 300; without them the view gets all of it.
bool CHHCtrl::Layout(const CRect& rect, CRect* toolBar, CRect* browser) const {
    if (m_buttonMask != 0) {
        *toolBar = CRect(rect.left, rect.top, rect.right, rect.top + kToolBarHeight);
        *browser = CRect(rect.left, toolBar->bottom + kToolBarGap, rect.right, rect.bottom);
    } else {
        *toolBar = CRect();
        *browser = rect;
    }
    return rect.Width() > 0 && rect.Height() > 0;
}

void CHHCtrl::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    CRect barRect, viewRect;
    // A size of zero leaves the children where they were.
    if (!Layout(CRect(0, 0, cx, cy), &barRect, &viewRect)) return;
    // A size message can arrive while the control is still being created, before the bar or the
    // view has a window, hence the handle tests.
    if (m_toolBar != nullptr && m_toolBar->GetSafeHwnd() != nullptr)
        m_toolBar->MoveWindow(barRect.left, barRect.top, barRect.Width(), barRect.Height());
    if (m_view.GetSafeHwnd() != nullptr)
        m_view.MoveWindow(viewRect.left, viewRect.top, viewRect.Width(), viewRect.Height());
}

HRESULT CHHCtrl::NavigateToTopic(const std::string& topic) {
    if (m_store == nullptr) return STG_E_FILENOTFOUND;
    std::string anchor;
    // The store returns the file and the anchor separately; FileUrl joins them again for the view.
    const std::string file = m_store->TopicFile(topic, &anchor);
    if (file.empty()) return STG_E_FILENOTFOUND;
    return m_view.Navigate(FileUrl(file, anchor)) ? S_OK : E_FAIL;
}

HRESULT CHHCtrl::NavigateToContext(std::uint32_t contextId) {
    if (m_store == nullptr) return STG_E_PATHNOTFOUND;
    // Recorded before the lookup, so GetLastContext gives the id last asked for even when it has
    // no topic.
    m_lastContext = contextId;
    std::string topic;
    const HRESULT hr = m_store->TopicOfContext(contextId, &topic);
    if (FAILED(hr)) return hr;
    return NavigateToTopic(topic);
}

// The old id stays in m_homeContext and GetHomeContext still returns it; clearing the flag is what
// makes Home use the topic.
void CHHCtrl::SetHomeTopic(const std::string& topic) {
    m_homeTopic = topic;
    m_homeByContext = false;
}

void CHHCtrl::SetHomeContext(std::uint32_t contextId) {
    m_homeContext = contextId;
    m_homeByContext = contextId != 0;
}

void CHHCtrl::OnButton(UINT id) {
    switch (id) {
        case ID_HELP_HOME:
            if (m_store == nullptr) return;
            if (m_homeContext != 0 && m_homeByContext) {
                NavigateToContext(m_homeContext);
            } else if (!m_homeTopic.empty() && m_homeTopic.find(':') == std::string::npos) {
                NavigateToTopic(m_homeTopic);
            } else if (!m_homeTopic.empty()) {
                m_view.Navigate(m_homeTopic);
            }
            return;
        case ID_HELP_BACK:
            m_view.GoBack();
            return;
        case ID_HELP_FORWARD:
            m_view.GoForward();
            return;
        case ID_HELP_PRINT: {
            std::string path;
            if (askPrintPath) {
                path = askPrintPath();
            } else {
                FileDialogRequest request;
                request.save = true;
                request.filter = "PDF files (*.pdf)|*.pdf||";
                request.defaultExtension = "pdf";
                request.overwritePrompt = true;
                path = ShowFileDialog(request);
            }
            // An empty path means no file was chosen, and nothing is printed.
            if (!path.empty()) m_view.PrintToPdf(path);
            return;
        }
        case ID_HELP_CLOSE:
            // Posted rather than sent, so this handler returns before closing starts. The control
            // is a member of the pane, which deletes itself with its window; a direct call could
            // destroy the control while its code still runs.
            if (CWnd* parent = GetParent()) parent->PostMessage(WM_CLOSE);
            return;
        case ID_HELP_OPTIONS:
            // The pane shows the menu when this command reaches its OnCmdMsg, which handles
            // Options itself and does not call OnButton for it, so the command does not circle.
            if (CWnd* parent = GetParent()) parent->PostMessage(WM_COMMAND, ID_HELP_OPTIONS);
            return;
        default:
            return;
    }
}

bool CHHCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Takes the six bar commands, 65280 to 65285; other ids go to the base class.
    if (id >= ID_HELP_HOME && id <= ID_HELP_OPTIONS) {
        OnButton(id);
        return true;
    }
    return CWnd::OnCommand(wParam, lParam);
}

bool CHHCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && m_toolBar && header->hwndFrom == m_toolBar->GetSafeHwnd() &&
        header->code == TBN_DROPDOWN) {
        // For a tool bar notification iItem is the command id, so the arrow takes the same path as
        // a click.
        OnButton(static_cast<UINT>(reinterpret_cast<const NMTOOLBAR*>(lParam)->iItem));
        *result = 0;
        return true;
    }
    // The sender is not known yet, so only the common header may be read until the handle has been
    // compared.
    const auto* nm = reinterpret_cast<const NMHTMLVIEW*>(lParam);
    if (nm == nullptr || nm->hdr.hwndFrom != m_view.GetSafeHwnd())
        return CWnd::OnNotify(wParam, lParam, result);
    switch (nm->hdr.code) {
        // A result of 1 stops the navigation and 0 lets it go on. Without a handler or an address
        // the view navigates.
        case HVN_BEFORENAVIGATE:
            *result =
                m_handler != nullptr && nm->address != nullptr && m_handler->SwitchUrl(nm->address)
                    ? 1
                    : 0;
            return true;
        case HVN_COMMANDSTATECHANGE:
            if (m_toolBar != nullptr) {
                m_toolBar->EnableButton(ID_HELP_BACK, nm->canGoBack != 0);
                m_toolBar->EnableButton(ID_HELP_FORWARD, nm->canGoForward != 0);
            }
            *result = 0;
            return true;
        default:
            *result = 0;
            return true;
    }
}

// ---------------------------------------------------------------------------
// Profile values.

bool HelpPaneWantsStartPage(const Profile* profile) {
    // Without a profile the switch counts as on, the same default as for a missing entry.
    if (profile == nullptr) return true;
    return profile->GetProfileInt(LoadResString(kIdsHelpPaneSection),
                                  LoadResString(kIdsHelpPaneStartPage), 1) != 0;
}

std::uint32_t HelpPaneFlags(const Profile* profile) {
    // 0x1101 holds mode 1 in its low four bits and has the follow switch 0x100 set.
    if (profile == nullptr) return kHelpFlagsDefault;
    return static_cast<std::uint32_t>(profile->GetProfileInt(LoadResString(kIdsHelpPaneSection),
                                                             LoadResString(kIdsHelpPaneMode),
                                                             static_cast<int>(kHelpFlagsDefault)));
}

// ---------------------------------------------------------------------------
// CEmbeddedHelpFrame

CEmbeddedHelpFrame::CEmbeddedHelpFrame(HelpPaneServices services)
    : m_services(std::move(services)) {
    // Reads the member, because the parameter has been moved from by now.
    m_startPage = HelpPaneWantsStartPage(m_services.profile);
}

CEmbeddedHelpFrame::~CEmbeddedHelpFrame() = default;

bool CEmbeddedHelpFrame::Create(CWnd* owner, CDockingWnd* parent, const std::string& helpLocation,
                                UINT resourceId) {
    std::string error;
    // Opened before any window is made, so a missing store ends here with only a message.
    if (!m_store.Open(helpLocation, &error)) {
        ShowMessageBox(FormatResString(kIdsHelpFileMissing, {helpLocation}),
                       MB_OK | MB_ICONWARNING);
        return false;
    }
    if (parent == nullptr || !LoadFrame(resourceId, WS_VISIBLE, parent)) return false;
    m_owner = owner;

    CRect client;
    GetClientRect(&client);
    // A new frame may have no size yet, and CreateCommon refuses an empty rectangle. The control
    // gets a provisional size that later size messages correct.
    if (client.IsRectEmpty()) client = CRect(0, 0, 200, 200);
    m_ctrl.SetHelpStore(&m_store);
    // A failure does not end Create: m_ctrlCreated stays false, and IsOpen and GetPaneView then
    // report no usable pane. The home id given here may be replaced by ApplyModeHome once the
    // flags are read.
    m_ctrlCreated = m_ctrl.CreateWithHomeContext(this, this, client, CHHCtrl::kAllButtons, 0x20080);
    if (m_ctrlCreated) {
        m_flags = HelpPaneFlags(m_services.profile);
        ApplyModeHome();
    }
    InitialUpdateFrame(nullptr, true);
    parent->AddFrame(this);
    RecalcLayout();

    if (CEmbeddedHelpContext* context = m_services.context) {
        // The earlier follower is kept, to be called first on each change and put back when the
        // pane goes.
        auto previous = context->onChanged;
        // The callback holds the window handle, not the pane's address. It looks the pane up on
        // each call, so once the window is gone the lookup finds no pane and nothing is touched.
        const HWND self = m_hWnd;
        context->onChanged = [previous, self](const CEmbeddedHelpContext& c) {
            if (previous) previous(c);
            if (auto* pane = dynamic_cast<CEmbeddedHelpFrame*>(CWnd::FromHandlePermanent(self)))
                pane->OnContextChanged();
        };
        // Holds a plain pointer, so the context must outlive the pane's window.
        m_restoreContext = [context, previous] { context->onChanged = previous; };
    }
    if (m_ctrlCreated) {
        const CEmbeddedHelpContext* context = m_services.context;
        m_shownContext = context != nullptr ? context->MapContext(GetMode()) : 0;
        // An id of 0 means there is nothing to show for the current context, so the home id is
        // tried. If that navigation fails too, the Home command takes over, which can also use a
        // home topic.
        if (m_shownContext == 0) m_shownContext = m_ctrl.GetHomeContext();
        if (FAILED(m_ctrl.NavigateToContext(m_shownContext))) m_ctrl.OnButton(ID_HELP_HOME);
    }
    return true;
}

void CEmbeddedHelpFrame::ApplyModeHome() {
    // A mode outside 1 to 3, which a stored profile value may hold, keeps the home set before.
    switch (GetMode()) {
        case 1:
            m_ctrl.SetHomeContext(0x70080);
            break;
        case 2:
            m_ctrl.SetHomeContext(0x20080);
            break;
        case 3:
            m_ctrl.SetHomeTopic(LoadResString(kIdsHelpStartAddress));
            break;
        default:
            break;
    }
}

void CEmbeddedHelpFrame::Close() {
    // Sent, not posted, so the close is handled before this returns. The frame deletes itself with
    // its window, so callers must not use the pane afterwards.
    if (m_hWnd != nullptr) SendMessage(WM_CLOSE);
}

bool CEmbeddedHelpFrame::IsOpen() const { return m_ctrlCreated && m_hWnd != nullptr; }

CWnd* CEmbeddedHelpFrame::GetPaneView() const {
    if (!m_ctrlCreated) return nullptr;
    return &const_cast<CEmbeddedHelpFrame*>(this)->m_ctrl.GetView();
}

bool CEmbeddedHelpFrame::CanClose() {
    // Cleared while the window still exists, so IsOpen is already false and context changes during
    // closing are ignored.
    m_ctrlCreated = false;
    return true;
}

void CEmbeddedHelpFrame::OnDestroy() {
    m_ctrlCreated = false;
    // Unhooks the pane from the context before the base class takes the window down; clearing the
    // function afterwards keeps it from running twice.
    if (m_restoreContext) m_restoreContext();
    m_restoreContext = nullptr;
    CDockingFrame::OnDestroy();
    // Comes last, because the owner drops its pointer to the pane here.
    if (m_services.onClosed) m_services.onClosed();
}

HRESULT CEmbeddedHelpFrame::ShowContext(std::uint32_t contextId) {
    if (!IsOpen()) return E_FAIL;
    // A temporary context does the mapping, so the shared one keeps its value and its followers
    // are not called.
    CEmbeddedHelpContext mapper;
    mapper.SetContext(contextId);
    m_shownContext = mapper.MapContext(GetMode());
    return m_ctrl.NavigateToContext(m_shownContext);
}

void CEmbeddedHelpFrame::OnContextChanged() {
    if (!IsOpen() || !IsFollowing() || m_services.context == nullptr) return;
    m_shownContext = m_services.context->MapContext(GetMode());
    // The result is dropped on purpose: an id without a topic leaves the current page in place.
    m_ctrl.NavigateToContext(m_shownContext);
}

void CEmbeddedHelpFrame::SetMode(int mode) {
    // Replaces the low four bits and keeps the rest: 0x1101 with mode 2 becomes 0x1102. The mode
    // must fit in four bits or it would spill into other flags.
    m_flags = (m_flags & ~0xFu) | static_cast<std::uint32_t>(mode);
    ApplyModeHome();
    // Comes after the new flags and home are set, since a follower called by this change maps
    // through GetMode.
    if (m_services.context != nullptr) m_services.context->SetContext(0);
    // Writes the whole word, so a follow switch toggled earlier is stored along with the mode.
    WriteFlags();
}

void CEmbeddedHelpFrame::WriteFlags() const {
    if (m_services.profile == nullptr) return;
    m_services.profile->WriteProfileInt(LoadResString(kIdsHelpPaneSection),
                                        LoadResString(kIdsHelpPaneMode), static_cast<int>(m_flags));
}

bool CEmbeddedHelpFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // Add-in commands are offered first; what they take never reaches the pane's own ids.
    if (HandleAddinContextCommand(id, code, extra, 3)) return true;
    // The extra pointer is a CCmdUI only for an update request, so it is cast for that code alone.
    auto* ui = code == CN_UPDATE_COMMAND_UI ? static_cast<CCmdUI*>(extra) : nullptr;
    if (id >= ID_HELP_MODE_CONTENTS && id <= ID_HELP_FOLLOW) {
        if (code == CN_UPDATE_COMMAND_UI) {
            if (ui == nullptr) return true;
            if (id <= ID_HELP_MODE_START)
                ui->SetCheck(GetMode() == static_cast<int>(id - ID_HELP_MODE_CONTENTS) + 1 ? 1 : 0);
            else if (id == ID_HELP_START_PAGE)
                ui->SetCheck(m_startPage ? 1 : 0);
            else
                ui->SetCheck(IsFollowing() ? 1 : 0);
            return true;
        }
        if (code != CN_COMMAND) return false;
        if (id <= ID_HELP_MODE_START) {
            // The ids are consecutive: 32871 - 32870 + 1 = 2, the context mode.
            SetMode(static_cast<int>(id - ID_HELP_MODE_CONTENTS) + 1);
        } else if (id == ID_HELP_START_PAGE) {
            m_startPage = !m_startPage;
            if (m_services.profile != nullptr)
                m_services.profile->WriteProfileInt(LoadResString(kIdsHelpPaneSection),
                                                    LoadResString(kIdsHelpPaneStartPage),
                                                    m_startPage ? 1 : 0);
        } else {
            // Kept with the next change of mode only.
            m_flags ^= kHelpFollowFlag;
        }
        return true;
    }
    // Claims 32 ids, 65280 to 65311, though the last one in use is 65285. Those above it are shown
    // disabled, and OnButton ignores them.
    if (id >= ID_HELP_HOME && id <= ID_HELP_HOME + 31) {
        if (code == CN_UPDATE_COMMAND_UI) {
            if (ui == nullptr) return true;
            if (id == ID_HELP_BACK)
                ui->Enable(m_ctrlCreated && m_ctrl.GetView().CanGoBack());
            else if (id == ID_HELP_FORWARD)
                ui->Enable(m_ctrlCreated && m_ctrl.GetView().CanGoForward());
            else
                ui->Enable(id <= ID_HELP_OPTIONS);
            return true;
        }
        if (code != CN_COMMAND) return false;
        if (id == ID_HELP_OPTIONS) {
            CMenu menu;
            if (menu.LoadMenu(kIdrHelpPaneOptions)) {
                if (CMenu* popup = menu.GetSubMenu(0)) {
                    // Add-in entries go in before the menu is shown, and the pane is the menu's
                    // owner, so the choice comes back as a command to this frame.
                    OfferAddinContextCommands(popup, "EmbeddedHelp");
                    const CPoint at = GetCursorPos();
                    popup->TrackPopupMenu(TPM_RIGHTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
                }
            }
            return true;
        }
        // Closing is only posted by OnButton, so the flag is cleared here to make the pane count
        // as closed at once.
        if (id == ID_HELP_CLOSE) m_ctrlCreated = false;
        m_ctrl.OnButton(id);
        return true;
    }
    return CDockingFrame::OnCmdMsg(id, code, extra, handlerInfo);
}

// True keeps the view on its page, also when a handled link fails and only a message appears.
// Other schemes, among them the file URLs NavigateToTopic builds, give false, so a topic opened
// from here does not loop.
bool CEmbeddedHelpFrame::SwitchUrl(const std::string& address) {
    URLParser parser(address);
    const std::string& scheme = parser.GetScheme();
    if (scheme == "mainhelp") {
        std::string anchor;
        const std::string file = m_store.TopicFile(PercentDecoded(parser.GetRest()), &anchor);
        if (file.empty())
            ShowMessageBox(FormatResString(kIdsHelpTopicMissing, {parser.GetRest()}),
                           MB_OK | MB_ICONWARNING);
        else
            ShellOpen(FileUrl(file, anchor));
        return true;
    }
    if (scheme == "its") {
        // "its:<store>::<topic>": a topic of our store, whatever store it names.
        const std::string rest = parser.GetRest();
        const auto split = rest.find("::");
        // In "its:x::/a%20b.htm" the part after "::" becomes "/a b.htm". The npos test must come
        // first, or substr would get a meaningless position.
        if (split == std::string::npos ||
            FAILED(m_ctrl.NavigateToTopic(PercentDecoded(rest.substr(split + 2)))))
            ShowMessageBox(FormatResString(kIdsHelpTopicMissing, {rest}), MB_OK | MB_ICONWARNING);
        return true;
    }
    if (scheme == "examplepath") {
        OpenExampleLink(parser.GetRest());
        return true;
    }
    if (scheme == "http" || scheme == "https" || scheme == "mailto") {
        ShellOpen(address);
        return true;
    }
    return false;
}

bool CEmbeddedHelpFrame::OpenExampleLink(const std::string& rest) {
    // Only a page of our own help may open examples: a page from elsewhere
    // must not make the program open files.
    const std::string page = PercentDecoded(m_ctrl.GetView().GetAddress());
    std::string relative = PercentDecoded(rest);
    // The test for an empty path also guards the front() call below, which is undefined on an
    // empty string.
    bool safe = m_store.Contains(page) && !relative.empty() && relative.size() < 260;
    for (char& c : relative) {
        // Backslashes become slashes before the tests below, so "\a" counts as absolute and "..\a"
        // splits into parts.
        if (c == '\\') c = '/';
        if (c == '"' || c == '\'' || static_cast<unsigned char>(c) < 0x20) safe = false;
    }
    if (safe && (relative.front() == '/' || relative.find(':') != std::string::npos)) safe = false;
    // Whole parts are compared, so "a/../b" is refused while "a..b" passes.
    if (safe)
        for (const auto& part : fs::path(relative))
            if (part == "..") safe = false;
    if (!safe || m_services.examplesFolder.empty()) {
        ShowMessageBox(FormatResString(kIdsHelpExampleRefused, {rest}), MB_OK | MB_ICONWARNING);
        return false;
    }
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(m_services.examplesFolder, ec);
    // Resolves symbolic links in the part of the path that exists, so a link that leads out of the
    // folder fails the prefix test.
    const fs::path path = fs::weakly_canonical(folder / relative, ec);
    // The closing slash keeps a sibling from matching: with the folder "/ex", the path "/ex2/a"
    // begins with "/ex" but not with "/ex/".
    const std::string folderText = folder.string() + "/";
    if (ec || path.string().compare(0, folderText.size(), folderText) != 0 ||
        !fs::is_regular_file(path, ec)) {
        ShowMessageBox(FormatResString(kIdsHelpExampleMissing, {relative}), MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!m_services.openExample) {
        ShowMessageBox(LoadResString(kIdsHelpNoExampleOpener), MB_OK | MB_ICONWARNING);
        return false;
    }
    // The opener gets the resolved full path, not the link's text, and its answer becomes the
    // result.
    return m_services.openExample(path.string());
}
