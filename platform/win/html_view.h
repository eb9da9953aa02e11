#pragma once
// The HTML view control: window class "CvHtmlView" and its wrapper
// CHtmlView, a browser for local HTML pages (help topics).
//
// Addresses. The view shows local files only: "file:" URLs, absolute paths
// and addresses relative to the page shown (links of a page are resolved
// against its address), each with an optional "#anchor" the view scrolls
// to. "about:blank" shows an empty page. Any other address (a web address,
// a private scheme of the owner) is not loaded: the navigation fails with
// HVN_NAVIGATEERROR and the page stays as it was. A page file larger than
// kMaxPageBytes is refused the same way.
//
// Navigation. Every navigation, whether asked with HVM_NAVIGATE, by a click
// on a link or by Back / Forward, first asks the parent (WM_NOTIFY,
// HVN_BEFORENAVIGATE with the resolved address); a nonzero answer vetoes it
// and nothing changes. This is where an owner takes the addresses it
// handles itself. After a page is shown the parent gets
// HVN_NAVIGATECOMPLETE; whenever going back or forward becomes possible or
// impossible it gets HVN_COMMANDSTATECHANGE with both states.
//
// History. A navigation to a new address drops the forward history and
// appends the page; Back and Forward move through it.
//
// Messages (all answer 0 when they cannot do what they ask):
//   HVM_NAVIGATE      lParam: const char* address      1 when shown
//   HVM_GOBACK, HVM_GOFORWARD                          1 when moved
//   HVM_CANGOBACK, HVM_CANGOFORWARD                    1 or 0
//   HVM_RELOAD                                         1 when shown again
//   HVM_GETADDRESS    wParam: capacity, lParam: char*  length of the address
//   HVM_GETPLAINTEXT  wParam: capacity, lParam: char*  length of the text
//     (both copy at most capacity - 1 bytes and a NUL; a null buffer or
//     capacity 0 only asks the length)
//   HVM_SETHTML       lParam: const char* html          shows a text that is
//     not a page of its own (a message): no history, no notifications,
//     the address becomes "about:blank"
//   HVM_GETLINKCOUNT                                   links of the page
//   HVM_GETLINK       wParam: index, lParam: HVLINK*    1 when it exists
//   HVM_PRINTTOPDF    lParam: const char* path          1 when written
//
// The behaviour lives in CHtmlView (or a class derived from it): a window of
// the class made without it is a plain self-drawn window.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/win/wnd.h"

inline constexpr const char* kHtmlViewClass = "CvHtmlView";

inline constexpr UINT HVM_FIRST = WM_USER + 0x300;
inline constexpr UINT HVM_NAVIGATE = HVM_FIRST + 0;
inline constexpr UINT HVM_GOBACK = HVM_FIRST + 1;
inline constexpr UINT HVM_GOFORWARD = HVM_FIRST + 2;
inline constexpr UINT HVM_CANGOBACK = HVM_FIRST + 3;
inline constexpr UINT HVM_CANGOFORWARD = HVM_FIRST + 4;
inline constexpr UINT HVM_RELOAD = HVM_FIRST + 5;
inline constexpr UINT HVM_GETADDRESS = HVM_FIRST + 6;
inline constexpr UINT HVM_GETPLAINTEXT = HVM_FIRST + 7;
inline constexpr UINT HVM_SETHTML = HVM_FIRST + 8;
inline constexpr UINT HVM_GETLINKCOUNT = HVM_FIRST + 9;
inline constexpr UINT HVM_GETLINK = HVM_FIRST + 10;
inline constexpr UINT HVM_PRINTTOPDF = HVM_FIRST + 11;

// Notification codes (WM_NOTIFY, the header followed by the address).
inline constexpr UINT HVN_FIRST = 0u - 1300u;
inline constexpr UINT HVN_BEFORENAVIGATE = HVN_FIRST - 0;  // answer nonzero to veto
inline constexpr UINT HVN_NAVIGATECOMPLETE = HVN_FIRST - 1;
inline constexpr UINT HVN_NAVIGATEERROR = HVN_FIRST - 2;
inline constexpr UINT HVN_COMMANDSTATECHANGE = HVN_FIRST - 3;

struct NMHTMLVIEW {
    NMHDR hdr;
    const char* address;  // the resolved address (valid during the notification)
    int canGoBack;        // HVN_COMMANDSTATECHANGE: the history's states
    int canGoForward;
};

// One link of the page shown.
struct HVLINK {
    char href[1040];  // the link's target as written in the page, cut to fit
    RECT rect;        // where its first character is, in client coordinates
};

class CHtmlView : public CWnd {
  public:
    static constexpr std::size_t kMaxPageBytes = 8u << 20;

    CHtmlView();
    ~CHtmlView() override;

    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(kHtmlViewClass, "", style | WS_CHILD, rect, parent, id);
    }

    bool Navigate(const std::string& address) {
        return SendMessage(HVM_NAVIGATE, 0, reinterpret_cast<LPARAM>(address.c_str())) != 0;
    }
    bool GoBack() { return SendMessage(HVM_GOBACK) != 0; }
    bool GoForward() { return SendMessage(HVM_GOFORWARD) != 0; }
    bool CanGoBack() const { return SendMessage(HVM_CANGOBACK) != 0; }
    bool CanGoForward() const { return SendMessage(HVM_CANGOFORWARD) != 0; }
    bool Reload() { return SendMessage(HVM_RELOAD) != 0; }
    std::string GetAddress() const { return ReadText(HVM_GETADDRESS); }
    std::string GetPlainText() const { return ReadText(HVM_GETPLAINTEXT); }
    void SetHtml(const std::string& html) {
        SendMessage(HVM_SETHTML, 0, reinterpret_cast<LPARAM>(html.c_str()));
    }
    int GetLinkCount() const { return static_cast<int>(SendMessage(HVM_GETLINKCOUNT)); }
    bool GetLink(int index, HVLINK* link) const {
        return SendMessage(HVM_GETLINK, static_cast<WPARAM>(index),
                           reinterpret_cast<LPARAM>(link)) != 0;
    }
    bool PrintToPdf(const std::string& path) {
        return SendMessage(HVM_PRINTTOPDF, 0, reinterpret_cast<LPARAM>(path.c_str())) != 0;
    }

    // The class behaviour.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    std::string ReadText(UINT message) const;
    struct Impl;
    std::unique_ptr<Impl> m_impl;  // lives from WM_CREATE to WM_DESTROY
};
