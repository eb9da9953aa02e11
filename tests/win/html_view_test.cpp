// The HTML view control: local pages by address and by link clicks, the
// parent's veto before every navigation, the history with its command
// states, refused addresses, bounded text reads and printing.

#include "platform/win/html_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/temp_dir.h"

namespace {

// The view's parent: records the notifications and vetoes the addresses
// that start with one of `veto`.
class Owner : public CWnd {
  public:
    // Returns true on each path, so the view counts the notification as handled and reads its
    // answer from `result`: 1 refuses, 0 lets it go on. A null address is recorded as an empty
    // string.
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        const auto* nm = reinterpret_cast<const NMHTMLVIEW*>(lParam);
        const std::string address = nm->address != nullptr ? nm->address : "";
        switch (nm->hdr.code) {
            case HVN_BEFORENAVIGATE:
                // Recorded before the veto is looked at, so a refused address appears in `asked`
                // too.
                asked.push_back(address);
                for (const std::string& prefix : veto)
                    if (address.rfind(prefix, 0) == 0) {
                        *result = 1;
                        // Leaving here keeps the 1 just stored; falling out of the switch would
                        // overwrite it with 0 and let the navigation through.
                        return true;
                    }
                break;
            case HVN_NAVIGATECOMPLETE:
                completed.push_back(address);
                break;
            case HVN_NAVIGATEERROR:
                failed.push_back(address);
                break;
            case HVN_COMMANDSTATECHANGE:
                states.push_back({nm->canGoBack != 0, nm->canGoForward != 0});
                break;
            default:
                break;
        }
        *result = 0;
        return true;
    }
    // Plain prefixes, compared from the first character: "file:" refuses every local page,
    // "examplepath:" just the links of that scheme.
    std::vector<std::string> veto;
    std::vector<std::string> asked, completed, failed;
    // Pairs of can-go-back and can-go-forward, in the order in which the view reported them.
    std::vector<std::pair<bool, bool>> states;
};

// The members are destroyed in reverse order, so the view goes before its parent and both go
// before the folder holding the pages.
class HtmlViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(owner.CreateEx(0, kCustomWindowClass, "Owner", WS_OVERLAPPED,
                                   CRect(0, 0, 500, 400), nullptr, 0));
        owner.ShowWindow(SW_SHOW);
        ASSERT_TRUE(view.Create(WS_VISIBLE, CRect(0, 0, 500, 400), &owner, 7));
        // The page carries one relative link and one with a scheme of its own, which the link test
        // needs to tell resolving from passing through. Its text also differs from the second
        // page's, so a text read shows which page is up.
        first = dir.Make("first.htm",
                         "<html><body><p><a href=\"second.htm\">Second page</a></p>"
                         "<p><a href=\"examplepath:magnet.pbm\">Example</a></p>"
                         "<p>First text</p></body></html>");
        second = dir.Make("second.htm",
                          "<html><body><h1 id=\"top\">Second</h1>"
                          "<p>Second text</p></body></html>");
    }
    void TearDown() override {
        owner.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    // Clicks the link of the page shown whose target is `href`.
    bool ClickLink(const std::string& href) {
        // Compares with the href as the page wrote it, for example "second.htm" and not the
        // resolved file address. The answer is false when no link has that target, so callers
        // assert it to be sure that a click was made.
        for (int i = 0; i < view.GetLinkCount(); ++i) {
            HVLINK link{};
            if (!view.GetLink(i, &link) || href != link.href) continue;
            const CRect r(link.rect);
            // One pixel in from the left edge and halfway down, which lies inside the link however
            // long its text is.
            const CPoint at(r.left + 1, r.top + r.Height() / 2);
            InputSim::WindowMouseDown(&view, at);
            InputSim::WindowMouseUp(&view, at);
            // Lets everything the click set off run to its end, so callers can look at the view
            // and the parent's records at once.
            WinApp::PumpUntilIdle();
            return true;
        }
        return false;
    }

    test_support::TempDir dir;
    Owner owner;
    CHtmlView view;
    std::string first, second;
};

TEST_F(HtmlViewTest, NavigatesToAPageAndReadsItsAddressAndText) {
    ASSERT_TRUE(view.Navigate(first));
    EXPECT_EQ(view.GetAddress(), "file://" + first);
    EXPECT_NE(view.GetPlainText().find("First text"), std::string::npos);
    ASSERT_EQ(owner.asked.size(), 1u);
    EXPECT_EQ(owner.asked[0], "file://" + first);
    // One navigation was asked for and completed under the same address, so the two lists match
    // entry for entry.
    EXPECT_EQ(owner.completed, owner.asked);
    EXPECT_EQ(view.GetLinkCount(), 2);

    // A bounded read: the buffer holds capacity - 1 bytes and a NUL, the
    // answer is the full length.
    char small[8];
    std::memset(small, 'x', sizeof small);
    const LRESULT length =
        view.SendMessage(HVM_GETADDRESS, sizeof small, reinterpret_cast<LPARAM>(small));
    EXPECT_EQ(length, static_cast<LRESULT>(("file://" + first).size()));
    EXPECT_EQ(std::string(small), "file://");
}

TEST_F(HtmlViewTest, LinkClicksAreResolvedAgainstThePageAndAskTheParent) {
    ASSERT_TRUE(view.Navigate(first));
    // Set after the first page is loaded and limited to one scheme, so the later click on the
    // relative link still gets through.
    owner.veto = {"examplepath:"};
    ASSERT_TRUE(ClickLink("examplepath:magnet.pbm"));
    EXPECT_EQ(owner.asked.back(), "examplepath:magnet.pbm") << "a scheme of its own stays";
    EXPECT_EQ(view.GetAddress(), "file://" + first) << "the veto keeps the page";

    ASSERT_TRUE(ClickLink("second.htm"));
    EXPECT_EQ(owner.asked.back(), "file://" + second);
    EXPECT_EQ(view.GetAddress(), "file://" + second);
    EXPECT_NE(view.GetPlainText().find("Second text"), std::string::npos);
}

TEST_F(HtmlViewTest, HistoryMovesBackAndForwardAndReportsItsStates) {
    // Nothing has been shown yet, so there is nowhere to go back to, and this try must not report
    // a state either, as the list of states below has no entry for it.
    EXPECT_FALSE(view.GoBack());
    ASSERT_TRUE(view.Navigate(first));
    ASSERT_TRUE(view.Navigate(second));
    EXPECT_TRUE(view.CanGoBack());
    EXPECT_FALSE(view.CanGoForward());
    ASSERT_TRUE(view.GoBack());
    EXPECT_EQ(view.GetAddress(), "file://" + first);
    EXPECT_TRUE(view.CanGoForward());
    ASSERT_TRUE(view.GoForward());
    EXPECT_EQ(view.GetAddress(), "file://" + second);
    ASSERT_TRUE(view.GoBack());
    // A new page drops the forward history.
    ASSERT_TRUE(view.Navigate(second + "#top"));
    EXPECT_FALSE(view.CanGoForward());
    // The first page leaves both commands disabled and adds no entry. Then follow the second page
    // (back), Back (forward), Forward (back), Back again (forward) and the page with "#top"
    // (back): five changes in all.
    const std::vector<std::pair<bool, bool>> expected = {
        {true, false}, {false, true}, {true, false}, {false, true}, {true, false}};
    EXPECT_EQ(owner.states, expected);

    // A vetoed Back leaves the history where it was.
    owner.veto = {"file:"};
    EXPECT_FALSE(view.GoBack());
    EXPECT_EQ(view.GetAddress(), "file://" + second + "#top");
}

TEST_F(HtmlViewTest, AddressesItCannotShowFailAndKeepThePage) {
    ASSERT_TRUE(view.Navigate(first));
    const std::string big = dir.File("big.htm");
    // The file is made with one byte and then stretched to one byte over the limit, the smallest
    // size that must be refused.
    std::filesystem::resize_file(dir.Make("big.htm", "x"), CHtmlView::kMaxPageBytes + 1);
    const struct {
        const char* name;
        std::string address;
    } rows[] = {
        {"web address", "http://example.org/"},
        {"private scheme", "mainhelp:index.htm"},
        {"missing file", dir.File("none.htm")},
        {"a folder", dir.Path().string()},
        {"oversized page", big},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Counted per row, so each refused address has to report exactly one failure and not
        // merely leave some failure behind.
        const std::size_t failures = owner.failed.size();
        EXPECT_FALSE(view.Navigate(row.address));
        EXPECT_EQ(owner.failed.size(), failures + 1);
        EXPECT_EQ(view.GetAddress(), "file://" + first);
    }
    // Just one page was shown successfully; a single failure put into the history would make Back
    // possible here.
    EXPECT_FALSE(view.CanGoBack()) << "failures add no history";
}

TEST_F(HtmlViewTest, SetHtmlShowsAMessageWithoutHistoryAndPrintsToPdf) {
    ASSERT_TRUE(view.Navigate(first));
    const std::size_t asked = owner.asked.size();
    view.SetHtml("<p>Topic not found</p>");
    EXPECT_EQ(view.GetAddress(), "about:blank");
    EXPECT_EQ(view.GetPlainText(), "Topic not found");
    // Showing HTML directly is no navigation, so the parent is not asked and the count stays as it
    // was.
    EXPECT_EQ(owner.asked.size(), asked);
    EXPECT_FALSE(view.CanGoForward());

    const std::string pdf = dir.File("page.pdf");
    ASSERT_TRUE(view.PrintToPdf(pdf));
    std::ifstream in(pdf, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
}

TEST_F(HtmlViewTest, TheParentMayDestroyTheViewWhileItIsAsked) {
    // Destroys the view first and then lets the base class answer 0, which permits the navigation.
    // The call can therefore fail just because the window is gone, not because of a veto.
    struct Destroyer : Owner {
        bool OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
            if (reinterpret_cast<const NMHDR*>(l)->code == HVN_BEFORENAVIGATE && target != nullptr)
                target->DestroyWindow();
            return Owner::OnNotify(w, l, result);
        }
        // Stays null while the windows are created, so the hook does nothing until the test sets
        // it.
        CHtmlView* target = nullptr;
    } destroyer;
    ASSERT_TRUE(destroyer.CreateEx(0, kCustomWindowClass, "", WS_OVERLAPPED, CRect(0, 0, 200, 200),
                                   nullptr, 0));
    CHtmlView doomed;
    ASSERT_TRUE(doomed.Create(WS_VISIBLE, CRect(0, 0, 200, 200), &destroyer, 1));
    destroyer.target = &doomed;
    EXPECT_FALSE(doomed.Navigate(first));
    // The view object outlives its window, and its handle must have been cleared by the time
    // Navigate returns.
    EXPECT_EQ(doomed.GetSafeHwnd(), nullptr);
    destroyer.DestroyWindow();
}

}  // namespace
