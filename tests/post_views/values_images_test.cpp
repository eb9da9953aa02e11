// The values window's images: bitmap 192 attached to its tree, each item's
// picture drawn left of its label (read back as pixels), groups switching
// between their closed and open pictures, and an integral sub-tree opened
// and closed by a click on its picture.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/win/image_list.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/views/integral_chapter.h"
#include "post/views/local_values_chapter.h"
#include "post/views/values_wnd.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"

namespace {

using namespace ShowSpace;
using post_views_test::kPi;
// The side in pixels of one picture in the tree's list. The probes below place and scan with it,
// so the first test holds the list's real icon size against it.
constexpr int kSide = 16;
// Marks the pixels a picture leaves out. ShowsImage passes over them, because the tree's own
// background appears there.
constexpr COLORREF kMask = RGB(128, 0, 128);

// Puts a fresh values window in a plain frame for each test, on the solved example the suite
// shares. Layout and initial update come before the queue is pumped, so a test starts with item
// rectangles it can measure and click.
class ValuesImages : public post_test::SolvedCoaxSuite {
  protected:
    void SetUp() override {
        ASSERT_TRUE(s_example->Ok()) << s_example->Error();
        ASSERT_TRUE(WinApp::EnsureStarted());
        frame = new CFrameWindow;
        ASSERT_TRUE(frame->CreateEx(0, kCustomWindowClass, "Values", WS_OVERLAPPED,
                                    CRect(0, 0, 460, 720), nullptr, 0));
        wnd = new CValuesWnd;
        ASSERT_TRUE(wnd->CreateView(frame, &Doc()));
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
        wnd->OnInitialUpdate();
        WinApp::PumpUntilIdle();
    }
    // The test framework runs this even after SetUp stopped at a failed assertion, so the frame
    // may still be null here.
    void TearDown() override {
        if (frame != nullptr) frame->DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    ShowDoc& Doc() { return s_example->Doc(); }
    CTreeCtrl& Tree() { return wnd->GetTreeCtrl(); }

    CRect Label(const CValuesItem* item) {
        CRect r;
        EXPECT_TRUE(Tree().GetItemRect(item->GetTreeItem(), &r, true));
        return r;
    }
    // Works back from the label: the picture ends where the text begins and is centred on its
    // height. A label at left 40, top 100 and 20 high puts the corner at (24, 102).
    CPoint ImageCorner(const CValuesItem* item) {
        const CRect label = Label(item);
        return CPoint(label.left - kSide, label.top + (label.Height() - kSide) / 2);
    }
    // Whether the tree shows picture `index` of its list at the item's
    // image place: every pixel the picture does not leave out.
    bool ShowsImage(const CValuesItem* item, int index) {
        const CImageList* list = Tree().GetImageList(TVSIL_NORMAL);
        const CSurface* picture = list != nullptr ? list->GetImage(index) : nullptr;
        CSurface shown;
        // The tree is rendered anew on each call, so the answer follows the latest click. A
        // missing picture or a failed rendering also gives false, so a negative check means
        // something only beside a positive one.
        if (picture == nullptr || !Tree().RenderToSurface(shown)) return false;
        const CPoint at = ImageCorner(item);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const COLORREF c = picture->GetPixel(x, y);
                if (c != kMask && shown.GetPixel(at.x + x, at.y + y) != c) return false;
            }
        }
        return true;
    }
    // Reads the index stored in the item, which is separate from the pixels drawn; the tests check
    // both.
    int ImageOf(const CValuesItem* item) {
        int image = -1, selected = -1;
        Tree().GetItemImage(item->GetTreeItem(), image, selected);
        return image;
    }
    bool Expanded(const CValuesItem* item) {
        return (Tree().GetItemState(item->GetTreeItem(), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    }
    void ClickAt(CPoint point) {
        InputSim::Click(wnd, point);
        WinApp::PumpUntilIdle();
    }

    CFrameWindow* frame = nullptr;
    CValuesWnd* wnd = nullptr;
};

TEST_F(ValuesImages, TheChaptersShowTheirPicturesLeftOfTheirLabels) {
    const CImageList* list = Tree().GetImageList(TVSIL_NORMAL);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetIconSize(), CSize(kSide, kSide));
    EXPECT_EQ(list->GetMaskColor(), kMask);
    EXPECT_GE(list->GetImageCount(), ValuesImage::kCount);
    const CValuesItem* local = wnd->GetLocalChapter()->GetRootItem();
    const CValuesItem* integrals = wnd->GetIntegralChapter()->GetRootItem();
    ASSERT_NE(local, nullptr);
    ASSERT_NE(integrals, nullptr);
    EXPECT_TRUE(ShowsImage(local, ValuesImage::kPoint));
    EXPECT_TRUE(ShowsImage(integrals, ValuesImage::kIntegralRoot));
    EXPECT_FALSE(ShowsImage(local, ValuesImage::kIntegralRoot)) << "the probe tells them apart";
    UINT flags = 0;
    // (8, 8) is the middle of the 16 pixel picture, and the hit there must count as the icon, not
    // as the label.
    EXPECT_EQ(Tree().HitTest(ImageCorner(local) + CPoint(8, 8), &flags), local->GetTreeItem());
    EXPECT_EQ(flags, TVHT_ONITEMICON);

    // A second initial update attaches nothing new.
    wnd->OnInitialUpdate();
    EXPECT_EQ(Tree().GetImageList(TVSIL_NORMAL), list);
}

TEST_F(ValuesImages, GroupsSwitchBetweenTheirClosedAndOpenPictures) {
    const double k = Doc().GetUnitsPerMetre();
    // Before a point is given the local chapter has just its root, and the groups looked up below
    // would not be found.
    wnd->ShowLocalValuesAt(0.012 * k, 0.0);
    WinApp::PumpUntilIdle();
    struct Group {
        const char* name;
        int key;
        int closed, open;
    };
    const Group groups[] = {
        {"coordinates", ValuesKey::kCoordinatesGroup, ValuesImage::kGroupClosed,
         ValuesImage::kGroupOpen},
        {"field strength", 1, ValuesImage::kVectorClosed, ValuesImage::kVectorOpen},
    };
    for (const Group& g : groups) {
        SCOPED_TRACE(g.name);
        const CValuesItem* group = wnd->GetLocalChapter()->FindItem(g.key);
        ASSERT_NE(group, nullptr);
        // The user's clicks on the group's button, twice: open, then closed,
        // whichever state it starts in.
        const CRect label = Label(group);
        // The button sits in the indent column left of the picture, so its middle is half an
        // indent further left. With a label at 60 and an indent of 20 that is 60 - 16 - 10 = 34.
        const CPoint button(label.left - kSide - static_cast<int>(Tree().GetIndent()) / 2,
                            label.CenterPoint().y);
        for (int click = 0; click < 2; ++click) {
            const bool was = Expanded(group);
            ClickAt(button);
            ASSERT_NE(Expanded(group), was);
            const int expected = Expanded(group) ? g.open : g.closed;
            EXPECT_EQ(ImageOf(group), expected);
            EXPECT_TRUE(ShowsImage(group, expected));
            EXPECT_FALSE(ShowsImage(group, Expanded(group) ? g.closed : g.open));
        }
    }
}

TEST_F(ValuesImages, AClickOnASubTreesPictureOpensAndClosesIt) {
    ShowDoc& doc = Doc();
    const double k = doc.GetUnitsPerMetre();
    CContour circle(&doc);
    CBranch* b = circle.AddBranch();
    const float r = static_cast<float>(0.015 * k);
    // An arc is given by its two ends and its sweep; a full circle in one piece would have equal
    // ends and no defined centre, hence two halves of pi each.
    b->AddLinePart(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
    b->AddLinePart(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPi);
    circle.Recompute();
    wnd->SetContour(&circle);
    wnd->ShowIntegrals();
    WinApp::PumpUntilIdle();
    auto* length = dynamic_cast<CValuesSubTree*>(
        wnd->GetIntegralChapter()->FindItem(ValuesKey::kIntegralBase + 100));
    ASSERT_NE(length, nullptr);
    ASSERT_FALSE(Expanded(length));
    EXPECT_TRUE(ShowsImage(length, ValuesImage::kSubTreeClosed));

    // A click on the label only selects.
    ClickAt(Label(length).CenterPoint());
    EXPECT_FALSE(Expanded(length));
    EXPECT_TRUE(length->Children().empty());

    // Serves for the closing click too: the value's line opens below its parent, so the picture
    // does not move.
    const CPoint icon = ImageCorner(length) + CPoint(kSide / 2, kSide / 2);
    ClickAt(icon);
    EXPECT_TRUE(Expanded(length));
    ASSERT_EQ(length->Children().size(), 1u);
    // The length is about 0.0942 k and the tolerance 0.0001 k, roughly a tenth of a percent.
    EXPECT_NEAR(length->Children()[0]->m_dValue, 2 * kPi * 0.015 * k, 1e-3 * 0.1 * k);
    EXPECT_EQ(ImageOf(length), ValuesImage::kSubTreeOpen);
    EXPECT_TRUE(ShowsImage(length, ValuesImage::kSubTreeOpen));

    ClickAt(icon);
    EXPECT_FALSE(Expanded(length));
    EXPECT_EQ(ImageOf(length), ValuesImage::kSubTreeClosed);
    EXPECT_TRUE(ShowsImage(length, ValuesImage::kSubTreeClosed));
    // The circle is a local of this test and is gone before TearDown destroys the window, so the
    // window has to let go of it here.
    wnd->SetContour(nullptr);
}

}  // namespace
