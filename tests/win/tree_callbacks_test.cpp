// Tree items whose texts and pictures the parent supplies when the tree
// needs them, and the tips over labels the window cuts off: shown with the
// parent's text, or painted by the owner through the tree's own tip
// window.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/image_list.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/tool_tip.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_app.h"

namespace {

constexpr UINT kCallbackTreeId = 61;
// Tips are on by default with this style. A test that wants none passes TVS_NOTOOLTIPS to Make as
// the extra style.
constexpr DWORD kCallbackTreeStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
constexpr int kCallbackSide = 16;
constexpr COLORREF kCallbackMask = RGB(128, 0, 128);
constexpr COLORREF kCallbackPictures[] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 200)};
// Unlike any other colour this file defines, so a pixel of it in a rendered tip points to
// OwnerTip::OnPaint having filled that spot.
constexpr COLORREF kTipInk = RGB(20, 130, 60);
constexpr const char* kLongText = "a label far too long for this narrow tree to show";

// The parent: answers the tree's requests from its tables, counting them.
class CallbackParent : public CWnd {
  public:
    // Claims every notification with result 0, but fills in an answer only for TVN_GETDISPINFO.
    // The cast comes before the code check, which works because the structure begins with the
    // common header and nothing past hdr is read until the code matches.
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        *result = 0;
        auto* info = reinterpret_cast<NMTVDISPINFO*>(lParam);
        if (info->hdr.code != TVN_GETDISPINFO) return true;
        // Logged before the answer is written, so the mask holds just what the tree asked for,
        // without the TVIF_DI_SETITEM bit that may be added below.
        asked.push_back({info->item.hItem, info->item.mask});
        if (info->item.mask & TVIF_TEXT) {
            // The text lives in the parent; the tree copies it.
            info->item.pszText = texts[info->item.hItem].data();
        }
        // An item with no entry in the table gets one here with picture 0. The text lookup above
        // likewise yields an empty string for an unknown item.
        if (info->item.mask & TVIF_IMAGE) info->item.iImage = images[info->item.hItem];
        if (info->item.mask & TVIF_SELECTEDIMAGE) info->item.iSelectedImage = 0;
        // This flag tells the tree to store the answer in the item, so it stops asking for that
        // part.
        if (keep) info->item.mask |= TVIF_DI_SETITEM;
        return true;
    }
    // Counts requests by bit, not by exact mask: one request for text and picture together counts
    // once for TVIF_TEXT and once for TVIF_IMAGE.
    std::size_t AskedFor(HTREEITEM item, UINT part) const {
        std::size_t n = 0;
        for (const auto& [h, mask] : asked)
            if (h == item && (mask & part)) ++n;
        return n;
    }

    std::map<HTREEITEM, std::string> texts;
    std::map<HTREEITEM, int> images;
    // Grows with every request, those made while painting included, so a test that expects an
    // exact count clears it just before the call it measures.
    std::vector<std::pair<HTREEITEM, UINT>> asked;
    bool keep = false;
};

// A tip the owner paints: the item under the cursor, found as the owner
// finds it, fills the tip, which the owner makes a few pixels taller than
// a row.
class OwnerTip : public CToolTipCtrl {
  public:
    void OnPaint() override {
        CPaintDC dc(this);
        // The cursor comes in screen coordinates, while HitTest works in the tree's client
        // coordinates, hence the conversion.
        CPoint at = GetCursorPos();
        tree->ScreenToClient(&at);
        painted.push_back(tree->HitTest(at));
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, kTipInk);
        // The resize follows the fill, so this paint covers only the old height and the added rows
        // wait for the next one. Once the client area is tall enough the condition is false, which
        // keeps painting from resizing the window again and again.
        if (client.Height() < tree->GetItemHeight() + 6) {
            CRect window;
            GetWindowRect(&window);
            MoveWindow(window.left, window.top, window.Width(), tree->GetItemHeight() + 6);
        }
    }
    // Borrowed, not owned. It must be set before the window can paint, since OnPaint dereferences
    // it without a check.
    CTreeCtrl* tree = nullptr;
    std::vector<HTREEITEM> painted;
};

class TreeCallbacksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(parent.CreateEx(0, kCustomWindowClass, "Tree", WS_OVERLAPPED,
                                    CRect(0, 0, 320, 300), nullptr, 0));
        // A child window counts as visible only while its parent is shown, and the tip tests rely
        // on visibility.
        parent.ShowWindow(SW_SHOW);
        ASSERT_TRUE(pictures.Create(kCallbackSide, kCallbackSide, kCallbackMask));
        // Three solid squares side by side: picture 1 covers x 16 to 31. Only the top left pixel
        // of each has the mask colour, so a sample from the middle gives the picture's own colour.
        CSurface strip(3 * kCallbackSide, kCallbackSide);
        for (int n = 0; n < 3; ++n)
            for (int y = 0; y < kCallbackSide; ++y)
                for (int x = 0; x < kCallbackSide; ++x)
                    strip.SetPixel(n * kCallbackSide + x, y,
                                   x == 0 && y == 0 ? kCallbackMask : kCallbackPictures[n]);
        // Index 0 for the first picture means picture n in the list has the colour
        // kCallbackPictures[n].
        ASSERT_EQ(pictures.Add(strip), 0);
    }
    void TearDown() override {
        tree.DestroyWindow();
        parent.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    // May be called again within a test. The old tree is destroyed first, so item handles and the
    // tip pointer taken from it must not be used afterwards, though the parent's tables and log
    // keep their entries.
    void Make(int width, DWORD extraStyle = 0) {
        if (tree.m_hWnd != nullptr) tree.DestroyWindow();
        ASSERT_TRUE(tree.Create(kCallbackTreeStyle | extraStyle, CRect(10, 10, 10 + width, 280),
                                &parent, kCallbackTreeId));
        WinApp::PumpUntilIdle();
    }
    // Inserts an item whose text the parent supplies.
    HTREEITEM OnRequest(const std::string& text, HTREEITEM under = TVI_ROOT,
                        HTREEITEM after = TVI_LAST) {
        TVINSERTSTRUCT insert;
        insert.hParent = under;
        insert.hInsertAfter = after;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = LPSTR_TEXTCALLBACK;
        const HTREEITEM item = tree.InsertItem(&insert);
        // The table is keyed by the handle, which exists only after the insertion. Until this line
        // runs, the parent would answer a request for this item with an empty string.
        parent.texts[item] = text;
        return item;
    }
    CRect Label(HTREEITEM item) {
        CRect r;
        // The last argument asks for the rectangle of the text alone, not the whole row, in client
        // coordinates.
        EXPECT_TRUE(tree.GetItemRect(item, &r, true));
        return r;
    }
    // How many pixels of the label differ from the window colour.
    int Ink(HTREEITEM item) {
        // Renders the tree afresh, so the count reflects the texts the parent gives now. Anything
        // that is not the window colour counts, which would include a selection highlight.
        CSurface shot;
        EXPECT_TRUE(tree.RenderToSurface(shot));
        const CRect label = Label(item);
        const COLORREF window = GetSysColor(COLOR_WINDOW);
        int n = 0;
        for (int y = label.top; y < label.bottom; ++y)
            for (int x = label.left; x < label.right; ++x)
                if (shot.GetPixel(x, y) != window) ++n;
        return n;
    }

    CallbackParent parent;
    CTreeCtrl tree;
    CImageList pictures;
};

TEST_F(TreeCallbacksTest, TextsOnRequestShowWhatTheParentAnswers) {
    Make(280);
    const HTREEITEM a = OnRequest("Alpha");
    const HTREEITEM b = tree.InsertItem("Beta");
    const HTREEITEM c = OnRequest("");
    WinApp::PumpUntilIdle();

    struct Row {
        const char* name;
        HTREEITEM item;
        std::string expected;
        std::size_t asks;
    };
    const Row rows[] = {
        {"a text on request", a, "Alpha", 1},
        {"a kept text is not asked for", b, "Beta", 0},
        {"an empty answer", c, "", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the requests logged by painting and by earlier rows, so the count below belongs to
        // this one GetItemText call.
        parent.asked.clear();
        EXPECT_EQ(tree.GetItemText(row.item), row.expected);
        EXPECT_EQ(parent.AskedFor(row.item, TVIF_TEXT), row.asks);
    }

    // The label is as wide as the answer, drawn, and follows a new answer.
    const int alphaWidth = Label(a).Width();
    EXPECT_GT(alphaWidth, Label(c).Width());
    EXPECT_GT(Ink(a), 0);
    EXPECT_EQ(Ink(c), 0) << "nothing to draw";
    // Changing the table tells the tree nothing. The repaint that follows makes it ask again and
    // measure the new text.
    parent.texts[c] = "Gamma, a longer text";
    tree.Invalidate();
    WinApp::PumpUntilIdle();
    EXPECT_GT(Label(c).Width(), alphaWidth);
    EXPECT_GT(Ink(c), 0);

    // An item set to ask from now on, and an answer kept.
    TVITEM change;
    change.mask = TVIF_TEXT;
    change.hItem = b;
    change.pszText = LPSTR_TEXTCALLBACK;
    ASSERT_TRUE(tree.SetItem(&change));
    parent.texts[b] = "Beta asked";
    // Switched on only once the new text is in the table, so the first answer the tree stores is
    // "Beta asked". The second read then comes from the item, which leaves one request in the log.
    parent.keep = true;
    parent.asked.clear();
    EXPECT_EQ(tree.GetItemText(b), "Beta asked");
    parent.texts[b] = "changed later";
    EXPECT_EQ(tree.GetItemText(b), "Beta asked") << "kept";
    EXPECT_EQ(parent.AskedFor(b, TVIF_TEXT), 1u);
    // Back to plain answers, or the next texts read for the other items would be stored too.
    parent.keep = false;

    // Sorting reads the texts on request.
    parent.texts[a] = "Alpha";
    parent.texts[c] = "Zeta";
    // The order by text is Alpha, Beta asked, Mu, Zeta, so the new item lands just before c. Had
    // the tree compared with c's earlier text, "Gamma, a longer text", Mu would have gone last and
    // had no next sibling.
    const HTREEITEM m = tree.InsertItem("Mu", TVI_ROOT, TVI_SORT);
    EXPECT_EQ(tree.GetNextSiblingItem(m), c);
}

TEST_F(TreeCallbacksTest, PicturesOnRequestAreDrawnAndRead) {
    Make(280);
    tree.SetImageList(&pictures, TVSIL_NORMAL);
    TVINSERTSTRUCT insert;
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<char*>("asked picture");
    insert.item.iImage = I_IMAGECALLBACK;
    insert.item.iSelectedImage = 0;
    const HTREEITEM asked = tree.InsertItem(&insert);
    // Set before the messages are pumped, so the paint finds 2 here. The selected picture is 0, so
    // drawing the wrong one of the two would show as another colour.
    parent.images[asked] = 2;
    const HTREEITEM kept = tree.InsertItem("kept picture", 1, 1);
    WinApp::PumpUntilIdle();

    CSurface shot;
    ASSERT_TRUE(tree.RenderToSurface(shot));
    const auto middle = [&](HTREEITEM item) {
        const CRect label = Label(item);
        // The picture stands left of the label, so half its side, 8 pixels, back from the label's
        // edge falls inside it and away from the masked corner.
        return shot.GetPixel(label.left - kCallbackSide / 2, label.CenterPoint().y);
    };
    EXPECT_EQ(middle(asked), kCallbackPictures[2]);
    EXPECT_EQ(middle(kept), kCallbackPictures[1]);
    EXPECT_GT(parent.AskedFor(asked, TVIF_IMAGE), 0u);
    EXPECT_EQ(parent.AskedFor(kept, TVIF_IMAGE), 0u);
    // Neither value is a picture index used here, so the checks below also prove that both were
    // written.
    int image = -5, selected = -5;
    ASSERT_TRUE(tree.GetItemImage(asked, image, selected));
    EXPECT_EQ(image, 2) << "reading the picture asks for it";
    EXPECT_EQ(selected, 0);
    tree.SetImageList(nullptr, TVSIL_NORMAL);
}

TEST_F(TreeCallbacksTest, TipsShowOverLabelsTheWindowCuts) {
    // Narrow enough to cut kLongText while "short" still fits.
    Make(110);
    const HTREEITEM shortItem = tree.InsertItem("short");
    const HTREEITEM longItem = OnRequest(kLongText);
    const HTREEITEM longKept = tree.InsertItem(std::string(kLongText) + " too");
    WinApp::PumpUntilIdle();
    CWnd* tip = tree.GetToolTips();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tree.GetToolTips(), tip) << "one tip window";
    EXPECT_FALSE(tip->IsWindowVisible());

    struct Row {
        const char* name;
        HTREEITEM item;
        int dx;  // from the label's left edge
        bool shows;
        std::string text;
    };
    // The order matters: the tip of the third row is still up when the last row begins, so that
    // row also checks that moving off the label hides it.
    const Row rows[] = {
        {"a label shown whole has none", shortItem, 5, false, ""},
        {"a cut label on request shows the parent's text", longItem, 20, true, kLongText},
        {"a cut kept label", longKept, 20, true, std::string(kLongText) + " too"},
        {"left of the label is not on it", longItem, -8, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CRect label = Label(row.item);
        const CPoint at(label.left + row.dx, label.CenterPoint().y);
        InputSim::MouseMove(&tree, at);
        InputSim::ShowToolTip(&tree, at);
        EXPECT_EQ(tip->IsWindowVisible(), row.shows);
        if (!row.shows) continue;
        EXPECT_EQ(tip->GetWindowText(), row.text);
        // In place over the whole label.
        CRect placed, screenLabel = label;
        tip->GetWindowRect(&placed);
        tree.ClientToScreen(&screenLabel);
        EXPECT_EQ(placed, screenLabel);
        // Its own painting: the tip colours and the text.
        CSurface shot;
        ASSERT_TRUE(tip->RenderToSurface(shot));
        // Sampled near the right edge at half height, where the background is expected rather than
        // a letter.
        EXPECT_EQ(shot.GetPixel(shot.Width() - 2, shot.Height() / 2), GetSysColor(COLOR_INFOBK));
        int ink = 0;
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 1; x < shot.Width() - 1; ++x)
                if (shot.GetPixel(x, y) == GetSysColor(COLOR_INFOTEXT)) ++ink;
        EXPECT_GT(ink, 20);
    }

    // It goes when the pointer leaves the label, leaves the window, or a
    // button is pressed.
    const CRect label = Label(longItem);
    const CPoint on(label.left + 20, label.CenterPoint().y);
    const CRect shortLabel = Label(shortItem);
    const std::vector<std::pair<const char*, std::function<void()>>> endings = {
        {"moving to a label shown whole",
         [&] { InputSim::MouseMove(&tree, shortLabel.CenterPoint()); }},
        {"leaving the window", [&] { InputSim::MouseLeave(&tree); }},
        {"pressing a button", [&] { InputSim::Click(&tree, on); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        InputSim::MouseMove(&tree, on);
        InputSim::ShowToolTip(&tree, on);
        // Each ending starts from a tip that is showing; otherwise the check after it would pass
        // without proving anything.
        ASSERT_TRUE(tip->IsWindowVisible());
        end();
        EXPECT_FALSE(tip->IsWindowVisible());
    }

    // Without tips there is no tip window.
    Make(110, TVS_NOTOOLTIPS);
    const HTREEITEM cut = tree.InsertItem(kLongText);
    EXPECT_EQ(tree.GetToolTips(), nullptr);
    InputSim::ShowToolTip(&tree, CPoint(Label(cut).left + 20, Label(cut).CenterPoint().y));
    // Asked again after the request to show a tip, since that must not create the window on demand
    // either.
    EXPECT_EQ(tree.GetToolTips(), nullptr);
}

TEST_F(TreeCallbacksTest, TheOwnerPaintsTheTip) {
    Make(110);
    tree.InsertItem("short");
    const HTREEITEM longItem = OnRequest(kLongText);
    WinApp::PumpUntilIdle();
    OwnerTip owner;
    owner.tree = &tree;
    // Attaches the owner's class to the tip window the tree already has, so its paint messages
    // reach OwnerTip::OnPaint while the tree still decides when it shows. The tree pointer is set
    // first because a paint may follow at once.
    ASSERT_TRUE(owner.SubclassWindow(tree.GetToolTips()->m_hWnd));

    const CRect label = Label(longItem);
    const CPoint at(label.left + 20, label.CenterPoint().y);
    InputSim::MouseMove(&tree, at);
    InputSim::ShowToolTip(&tree, at);
    ASSERT_TRUE(owner.IsWindowVisible());
    CSurface shot;
    ASSERT_TRUE(owner.RenderToSurface(shot));
    ASSERT_FALSE(owner.painted.empty());
    EXPECT_EQ(owner.painted.back(), longItem) << "the owner found the item under the cursor";
    EXPECT_EQ(shot.GetPixel(shot.Width() / 2, shot.Height() / 2), kTipInk);
    // The owner's own size holds, and the next paint fills it.
    CRect placed;
    owner.GetWindowRect(&placed);
    EXPECT_EQ(placed.Height(), tree.GetItemHeight() + 6);
    ASSERT_TRUE(owner.RenderToSurface(shot));
    EXPECT_EQ(shot.Height(), tree.GetItemHeight() + 6);
    // The bottom row belongs to the part added by the resize. With rows 16 pixels high the tip is
    // 22 high, and row 21 has the owner's colour only if a paint ran after it grew.
    EXPECT_EQ(shot.GetPixel(shot.Width() / 2, shot.Height() - 1), kTipInk);
    // The window belongs to the tree and outlives this local object, so it must be detached before
    // the object goes out of scope; TearDown destroys the window later.
    owner.UnsubclassWindow();
}

}  // namespace
