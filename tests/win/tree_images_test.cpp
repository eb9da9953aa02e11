// The tree control's normal image list: the image drawn left of each label
// (read back as pixels), the label and hit tests moved by the image width,
// the selected image of a selected item, and image lists made from the
// resource module's pixel pictures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/image_list.h"
#include "platform/win/image_list_resource.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_app.h"

namespace {

constexpr UINT kImagesTreeId = 41;
constexpr DWORD kImagesTreeStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES |
                             TVS_LINESATROOT | TVS_SHOWSELALWAYS;
constexpr int kSide = 16;
constexpr COLORREF kMask = RGB(128, 0, 128);
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kGreen = RGB(0, 160, 0);
constexpr COLORREF kBlue = RGB(0, 0, 200);

// A parent that counts the clicks its tree reports.
class ImagesParent : public CWnd {
  public:
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        if (reinterpret_cast<NMHDR*>(lParam)->code == NM_CLICK) ++clicks;
        *result = 0;
        return true;
    }
    int clicks = 0;
};

class TreeImagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(parent.CreateEx(0, kCustomWindowClass, "Tree", WS_OVERLAPPED,
                                    CRect(0, 0, 320, 300), nullptr, 0));
        parent.ShowWindow(SW_SHOW);
        ASSERT_TRUE(tree.Create(kImagesTreeStyle, CRect(10, 10, 300, 280), &parent, kImagesTreeId));
        // Three solid pictures (red, green, blue), each with its top left
        // pixel in the mask colour.
        ASSERT_TRUE(images.Create(kSide, kSide, kMask));
        CSurface strip(3 * kSide, kSide);
        const COLORREF colours[] = {kRed, kGreen, kBlue};
        for (int n = 0; n < 3; ++n)
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    strip.SetPixel(n * kSide + x, y, x == 0 && y == 0 ? kMask : colours[n]);
        ASSERT_EQ(images.Add(strip), 0);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        tree.DestroyWindow();
        parent.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    CRect Label(HTREEITEM item) {
        CRect r;
        EXPECT_TRUE(tree.GetItemRect(item, &r, true));
        return r;
    }
    // The top left pixel of the image place left of the label.
    CPoint ImageCorner(HTREEITEM item) {
        const CRect label = Label(item);
        return CPoint(label.left - kSide, label.top + (label.Height() - kSide) / 2);
    }
    COLORREF Shown(CPoint p, int dx = 0, int dy = 0) {
        CSurface shown;
        EXPECT_TRUE(tree.RenderToSurface(shown));
        return shown.GetPixel(p.x + dx, p.y + dy);
    }

    ImagesParent parent;
    CTreeCtrl tree;
    CImageList images;
};

TEST_F(TreeImagesTest, TheImageIsDrawnLeftOfTheLabelWhichMovesByItsWidth) {
    const HTREEITEM a = tree.InsertItem("Alpha", 0, 1);
    const HTREEITEM b = tree.InsertItem("Beta", 2, 2);
    const HTREEITEM none = tree.InsertItem("Gamma", 7, 7);  // no such image
    const CRect plainA = Label(a);
    const CPoint plainMiddle(plainA.left + kSide / 2, plainA.CenterPoint().y);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(Shown(CPoint(plainA.left - 1, plainA.CenterPoint().y)), window);

    EXPECT_EQ(tree.SetImageList(&images, TVSIL_NORMAL), nullptr);
    EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL), &images);
    EXPECT_EQ(tree.SetImageList(&images, TVSIL_STATE), nullptr) << "no state images";
    EXPECT_EQ(tree.GetImageList(TVSIL_STATE), nullptr);
    WinApp::PumpUntilIdle();

    const CRect withA = Label(a);
    EXPECT_EQ(withA.left, plainA.left + kSide);
    EXPECT_EQ(withA.Width(), plainA.Width()) << "the label keeps its width";
    EXPECT_GE(tree.GetItemHeight(), kSide) << "rows hold a whole image";

    struct Probe {
        const char* name;
        HTREEITEM item;
        int dx, dy;
        COLORREF expected;
    };
    const Probe probes[] = {
        {"alpha's image", a, kSide / 2, kSide / 2, kRed},
        {"its last pixel", a, kSide - 1, kSide - 1, kRed},
        {"its mask pixel shows the window", a, 0, 0, window},
        {"beta's image", b, kSide / 2, kSide / 2, kBlue},
        {"an image number outside the list shows nothing", none, kSide / 2, kSide / 2, window},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(Shown(ImageCorner(p.item), p.dx, p.dy), p.expected);
    }
    // The label's text is drawn in the moved label, after the image.
    CSurface shown;
    ASSERT_TRUE(tree.RenderToSurface(shown));
    int text = 0;
    for (int y = withA.top; y < withA.bottom; ++y)
        for (int x = withA.left; x < withA.right; ++x)
            text += shown.GetPixel(x, y) != window ? 1 : 0;
    EXPECT_GT(text, 10);

    // Taking the list away gives the labels their place back.
    EXPECT_EQ(tree.SetImageList(nullptr, TVSIL_NORMAL), &images);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(Label(a).left, plainA.left);
    EXPECT_NE(Shown(plainMiddle), kRed);
}

TEST_F(TreeImagesTest, ASelectedItemShowsItsSelectedImage) {
    tree.SetImageList(&images, TVSIL_NORMAL);
    const HTREEITEM a = tree.InsertItem("Alpha", 0, 1);
    const HTREEITEM b = tree.InsertItem("Beta", 0, 1);
    WinApp::PumpUntilIdle();
    const CPoint middle(kSide / 2, kSide / 2);
    EXPECT_EQ(Shown(ImageCorner(a), middle.x, middle.y), kRed);
    tree.SelectItem(a);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(Shown(ImageCorner(a), middle.x, middle.y), kGreen);
    EXPECT_EQ(Shown(ImageCorner(b), middle.x, middle.y), kRed);
    // A changed image is drawn at the next paint.
    tree.SetItemImage(b, 2, 2);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(Shown(ImageCorner(b), middle.x, middle.y), kBlue);
}

TEST_F(TreeImagesTest, TheImageIsHitAsTheItemsIcon) {
    tree.InsertItem("Alpha", 0, 0);
    const HTREEITEM b = tree.InsertItem("Beta", 0, 0);
    const HTREEITEM b1 = tree.InsertItem("Child", 0, 0, b);
    tree.SetImageList(&images, TVSIL_NORMAL);
    WinApp::PumpUntilIdle();
    const CRect label = Label(b);
    const CPoint icon = ImageCorner(b) + CPoint(kSide / 2, kSide / 2);
    struct Case {
        const char* name;
        CPoint point;
        HTREEITEM item;
        UINT flags;
    };
    const Case cases[] = {
        {"the image", icon, b, TVHT_ONITEMICON},
        {"the image's first column", CPoint(label.left - kSide, icon.y), b, TVHT_ONITEMICON},
        {"the label's first column", CPoint(label.left, icon.y), b, TVHT_ONITEMLABEL},
        {"the button left of the image", CPoint(label.left - kSide - 4, icon.y), b,
         TVHT_ONITEMBUTTON},
        {"right of the label", CPoint(label.right + 4, icon.y), b, TVHT_ONITEMRIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UINT flags = 0;
        EXPECT_EQ(tree.HitTest(c.point, &flags), c.item);
        EXPECT_EQ(flags, c.flags);
    }
    // A click on the image is a click on the item: told, and the caret moves.
    InputSim::Click(&tree, icon);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(parent.clicks, 1);
    EXPECT_EQ(tree.GetSelectedItem(), b);
    // A double click there toggles the item as one on its label does.
    InputSim::DoubleClick(&tree, icon);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(tree.GetItemState(b, TVIS_EXPANDED) & TVIS_EXPANDED);
    CRect child;
    ASSERT_TRUE(tree.GetItemRect(b1, &child, true));
    EXPECT_EQ(child.left, label.left + static_cast<int>(tree.GetIndent()));
}

TEST(ImageListResource, BitmapsOfTheModuleAreCutIntoImages) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    CImageList list;
    ASSERT_TRUE(LoadImageListBitmap(list, 192, 16, kMask));
    EXPECT_EQ(list.GetIconSize(), CSize(16, 16));
    EXPECT_EQ(list.GetMaskColor(), kMask);
    EXPECT_GE(list.GetImageCount(), 28);
    // The pictures the values window uses are drawn; the unused first one
    // is all mask.
    for (int index : {1, 2, 3, 4, 6, 7, 8, 9, 19, 21, 22, 24, 25, 26, 27}) {
        SCOPED_TRACE(index);
        const CSurface* picture = list.GetImage(index);
        ASSERT_NE(picture, nullptr);
        int ink = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) ink += picture->GetPixel(x, y) != kMask ? 1 : 0;
        EXPECT_GT(ink, 10);
    }
    const CSurface* empty = list.GetImage(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetPixel(8, 8), kMask);
    // Open and closed groups differ.
    EXPECT_FALSE(list.GetImage(2)->SamePixels(*list.GetImage(3)));

    CImageList missing;
    EXPECT_FALSE(LoadImageListBitmap(missing, 1, 16, kMask)) << "no strip of that id";
    EXPECT_EQ(missing.GetImageCount(), 0);
    EXPECT_FALSE(LoadImageListBitmap(missing, 192, 0, kMask)) << "no width";
    EXPECT_EQ(missing.GetImageCount(), 0);
}

TEST(ImageListResource, ToolBarDrawingsBecomeMaskedImages) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    CImageList list;
    // The add-in pictures: 27 drawings; the first a blue disc in the middle.
    ASSERT_TRUE(LoadImageListToolbarBitmap(list, 133, kMask));
    EXPECT_EQ(list.GetIconSize(), CSize(16, 16));
    ASSERT_EQ(list.GetImageCount(), 27);
    const CSurface* disc = list.GetImage(0);
    ASSERT_NE(disc, nullptr);
    EXPECT_TRUE(list.IsMasked(0, 0, 0)) << "the corner outside the disc";
    EXPECT_FALSE(list.IsMasked(0, 8, 8));
    const COLORREF centre = disc->GetPixel(8, 8);
    EXPECT_GT(GetBValue(centre), GetRValue(centre));
    EXPECT_FALSE(list.GetImage(0)->SamePixels(*list.GetImage(1)));

    CImageList missing;
    EXPECT_FALSE(LoadImageListToolbarBitmap(missing, 1, kMask)) << "no bitmap of that id";
    EXPECT_EQ(missing.GetImageCount(), 0);
}

}  // namespace
