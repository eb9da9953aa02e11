// Drag pictures over a page, wired as the program's pages wire them: a
// list's drag start makes the item's picture and runs the drag, and the
// page's drop target moves the picture with the pointer. The picture
// follows the pointer, hides and shows, and when the drop or Escape ends
// the drag every pixel of the page is as it was. Pictures of several tree
// items made into one follow the pointer the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/clipboard.h"
#include "platform/win/dc.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/image_list.h"
#include "platform/win/input_sim.h"
#include "platform/win/list_ctrl.h"
#include "platform/win/surface.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_app.h"
#include "tests/win/modal_script.h"

namespace {

// Pixels are compared for exact equality, so page, pictures and mask have four distinct colours; a
// blended or shared colour would spoil the counts.
constexpr COLORREF kPageInk = RGB(230, 220, 150);
constexpr COLORREF kDragGreen = RGB(0, 150, 40);
constexpr COLORREF kDragRed = RGB(190, 20, 20);
constexpr COLORREF kDragMask = RGB(255, 0, 255);
constexpr int kDragSide = 16;
// The page's area right of its list, where the picture is dragged.
constexpr int kDropLeft = 210;

// The page's drop target: the picture follows the pointer over the page;
// a drop ends the image drag.
class PageTarget : public COleDropTarget {
  public:
    // The point goes to the image list unchanged, as page client coordinates, the same kind
    // OnNotify gives to DragEnter. The returned move effect matches the one effect DoDragDrop
    // offers.
    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject*, DWORD, CPoint point) override {
        calls.push_back("enter");
        CImageList::DragEnter(wnd, point);
        return DROPEFFECT_MOVE;
    }
    // Moves are not recorded in calls, so the expected lists hold however many moves arrive.
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint point) override {
        CImageList::DragMove(point);
        return DROPEFFECT_MOVE;
    }
    // Leaving takes the picture off the page but does not end the image drag; OnNotify does that
    // once DoDragDrop has returned DROPEFFECT_NONE.
    void OnDragLeave(CWnd* wnd) override {
        calls.push_back("leave");
        CImageList::DragLeave(wnd);
    }
    // The image drag ends here, while DoDragDrop is still running. Returning true accepts the
    // drop, so the drag reports a move and OnNotify does not end the image drag a second time.
    bool OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) override {
        calls.push_back("drop");
        CImageList::EndDrag();
        return true;
    }
    std::vector<std::string> calls;
};

// A self-drawn page holding a list; the list's drag start runs the drag.
class DragPage : public CWnd {
  public:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, kPageInk);
    }
    // Runs the whole drag inside the notification: DoDragDrop returns after the drop or the
    // cancel, so picture, a local, outlives the drag. Every path returns true with a zero result.
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        *result = 0;
        const auto* note = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if (note->hdr.code != LVN_BEGINDRAG) return true;
        POINT topLeft{};
        std::unique_ptr<CImageList> picture = list.CreateDragImage(note->iItem, &topLeft);
        if (picture == nullptr) return true;
        // The hot spot is the pointer's offset inside the picture, both points being in the list's
        // coordinates. With the picture's corner at (2, 20) and the press at (60, 28) it is (58,
        // 8), which keeps the picture under the pointer where it was grabbed.
        hotSpot = CPoint(note->ptAction.x - topLeft.x, note->ptAction.y - topLeft.y);
        // Kept for PictureMiddle, because the picture itself is gone when this handler returns.
        pictureHeight = picture->GetIconSize().cy;
        picture->BeginDrag(0, hotSpot);
        CPoint at = note->ptAction;
        // ptAction is relative to the list, but the picture is dragged over the page, so the point
        // goes through screen coordinates to the page's.
        list.ClientToScreen(&at);
        ScreenToClient(&at);
        CImageList::DragEnter(this, at);
        COleDataSource data;
        data.CacheGlobalData(CF_TEXT, ClipboardBytes{'r', 'o', 'w', 0});
        result_ = data.DoDragDrop(DROPEFFECT_MOVE);
        // After a drop the target has already ended the image drag. A cancelled drag has had just
        // DragLeave, so it is ended here.
        if (result_ == DROPEFFECT_NONE) CImageList::EndDrag();
        return true;
    }

    CListCtrl list;
    CPoint hotSpot;
    int pictureHeight = 0;
    DROPEFFECT result_ = DROPEFFECT_NONE;
};

// A square of ink whose top left 4 by 4 corner has the mask colour, so 256 - 16 = 240 pixels of
// ink show when it is drawn. The corner makes a picture drawn without its mask noticeable.
CSurface DragStrip(COLORREF ink) {
    CSurface strip(kDragSide, kDragSide);
    for (int y = 0; y < kDragSide; ++y)
        for (int x = 0; x < kDragSide; ++x) strip.SetPixel(x, y, x < 4 && y < 4 ? kDragMask : ink);
    return strip;
}

// Pixels of `colour` in the page's area right of the list.
int CountInDropArea(const CSurface& shot, COLORREF colour) {
    // Starting at kDropLeft keeps out the list, whose rows show the same green images and whose
    // right edge is at 200.
    int n = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = kDropLeft; x < shot.Width(); ++x)
            if (shot.GetPixel(x, y) == colour) ++n;
    return n;
}

class DragImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(page.CreateEx(0, kCustomWindowClass, "Page", WS_OVERLAPPED,
                                  CRect(0, 0, 400, 300), nullptr, 0));
        ASSERT_TRUE(page.list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT,
                                     CRect(10, 10, 200, 200), &page, 5));
        page.list.InsertColumn(0, "Name", LVCFMT_LEFT, 150);
        ASSERT_TRUE(pictures.Create(kDragSide, kDragSide, kDragMask));
        ASSERT_EQ(pictures.Add(DragStrip(kDragGreen)), 0);
        page.list.SetImageList(&pictures, LVSIL_SMALL);
        page.list.InsertItem(LVIF_TEXT | LVIF_IMAGE, 0, "alpha", 0, 0, 0, 0);
        page.list.InsertItem(LVIF_TEXT | LVIF_IMAGE, 1, "beta", 0, 0, 0, 0);
        ASSERT_TRUE(target.Register(&page));
        page.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        // Runs also when a failed assertion left a test in mid-drag, so that no image drag carries
        // over into the next test.
        CImageList::EndDrag();
        target.Revoke();
        // The list is detached from pictures first, because pictures is declared after page and is
        // therefore destroyed before it.
        page.list.SetImageList(nullptr, LVSIL_SMALL);
        page.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    CSurface Shot() {
        CSurface shot;
        // EXPECT, not ASSERT: a fatal assertion returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(page.RenderToSurface(shot));
        return shot;
    }
    // The middle of the dragged item's picture with the pointer at `p`.
    CPoint PictureMiddle(CPoint p) const {
        // Valid once OnNotify has set hotSpot and pictureHeight. Pointer minus hot spot is the
        // picture's corner; half the image's side and half the height lead to the middle of the
        // image, clear of the masked corner. With hot spot (58, 8), height 18 and the pointer at
        // (330, 60) the result is (280, 61).
        return CPoint(p.x - page.hotSpot.x + kDragSide / 2,
                      p.y - page.hotSpot.y + page.pictureHeight / 2);
    }

    DragPage page;
    PageTarget target;
    CImageList pictures;
};

TEST_F(DragImageTest, TheItemsPictureFollowsThePointerAndLeavesNoTrace) {
    struct Row {
        const char* name;
        bool escape;
        DROPEFFECT result;
        std::vector<std::string> calls;
    };
    // A drop ends with "drop" and no "leave"; Escape ends with "leave" and no "drop".
    const Row rows[] = {
        {"dropped", false, DROPEFFECT_MOVE, {"enter", "drop"}},
        {"cancelled with Escape", true, DROPEFFECT_NONE, {"enter", "leave"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows use the same page and target, so the calls of the previous drag must go.
        target.calls.clear();
        CRect label;
        ASSERT_TRUE(page.list.GetItemRect(0, &label, LVIR_LABEL));
        const CPoint press = label.CenterPoint();
        InputSim::MouseDown(&page.list, press);
        // Taken after the press, so whatever the press changes in the list belongs to the baseline
        // that the last comparison uses.
        const CSurface before = Shot();
        ASSERT_EQ(CountInDropArea(before, kDragGreen), 0);

        // The points lie 170 pixels apart in height, far more than the picture's, so the second
        // position cannot cover the middle of the first.
        const CPoint first(330, 60), second(370, 230);
        const int pictureArea = kDragSide * kDragSide - 16;  // less the masked corner
        std::vector<std::function<void()>> steps = {
            [&] { InputSim::MouseMove(&page, first, true); },
            [&] {
                const CSurface shot = Shot();
                EXPECT_EQ(shot.GetPixel(PictureMiddle(first).x, PictureMiddle(first).y),
                          kDragGreen);
                // An exact count catches both faults: a remnant of an earlier picture raises it
                // above 240, a clipped picture lowers it.
                EXPECT_EQ(CountInDropArea(shot, kDragGreen), pictureArea) << "one picture";
                CImageList::DragShowNolock(false);
            },
            [&] {
                EXPECT_EQ(CountInDropArea(Shot(), kDragGreen), 0) << "hidden";
                CImageList::DragShowNolock(true);
            },
            [&] { InputSim::MouseMove(&page, second, true); },
            [&] {
                const CSurface shot = Shot();
                EXPECT_EQ(shot.GetPixel(PictureMiddle(second).x, PictureMiddle(second).y),
                          kDragGreen);
                EXPECT_EQ(shot.GetPixel(PictureMiddle(first).x, PictureMiddle(first).y), kPageInk)
                    << "the page shows again where the picture was";
                EXPECT_EQ(CountInDropArea(shot, kDragGreen), pictureArea);
            },
            [&] {
                if (row.escape) {
                    InputSim::PressKey(&page, VK_ESCAPE);
                } else {
                    InputSim::MouseUp(&page, second);
                }
            },
        };
        // The steps must be in place before the move that starts the drag, since they are what
        // ends it. They capture locals by reference, which stay alive until the drag is over.
        test_support::ModalScript::Run(steps);
        // The move past the drag distance starts the drag; it runs until
        // the steps end it.
        InputSim::MouseMove(&page.list, CPoint(press.x + 10, press.y), true);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(page.result_, row.result);
        EXPECT_EQ(target.calls, row.calls);
        const CSurface after = Shot();
        EXPECT_TRUE(after.SamePixels(before)) << "every pixel as before the drag";
    }
}

// Drives the image list by hand, with no data source or drop target, so each effect of enter,
// move, leave and end can be checked separately.
TEST_F(DragImageTest, SeveralItemsFollowThePointerAsOnePicture) {
    CImageList treePictures;
    ASSERT_TRUE(treePictures.Create(kDragSide, kDragSide, kDragMask));
    ASSERT_EQ(treePictures.Add(DragStrip(kDragRed)), 0);
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(10, 210, 200, 290), &page, 6));
    tree.SetImageList(&treePictures, TVSIL_NORMAL);
    // The order matters: the shorter label comes first, which leaves a strip right of it that the
    // combined picture has to mask out.
    const HTREEITEM items[] = {tree.InsertItem("first item", 0, 0),
                               tree.InsertItem("the second, wider item", 0, 0)};
    WinApp::PumpUntilIdle();
    const CSurface before = Shot();

    // Each item's own picture: its image and label, as wide and high as
    // they show.
    std::vector<std::unique_ptr<CImageList>> parts;
    // The combined picture is as wide as the widest part and as high as the sum. Parts of 76 by 18
    // and 146 by 18 give 146 by 36.
    int width = 0, height = 0;
    for (HTREEITEM item : items) {
        parts.push_back(tree.CreateDragImage(item));
        ASSERT_NE(parts.back(), nullptr);
        CRect label;
        ASSERT_TRUE(tree.GetItemRect(item, &label, true));
        const CSize size = parts.back()->GetIconSize();
        EXPECT_EQ(size.cx, kDragSide + label.Width());
        EXPECT_EQ(size.cy, tree.GetItemHeight());
        width = std::max(width, static_cast<int>(size.cx));
        height += size.cy;
    }
    // One picture of them, one under the other on the window colour, with
    // a mask that leaves out what lies right of the narrower one.
    CBitmap colour, mask;
    ASSERT_TRUE(colour.CreateBitmap(width, height, 1, 32));
    ASSERT_TRUE(mask.CreateBitmap(width, height, 1, 1));
    CDC dc;
    dc.AttachSurface(colour.GetSurface());
    dc.FillSolidRect(0, 0, width, height, GetSysColor(COLOR_WINDOW));
    int y = 0;
    for (const auto& part : parts) {
        ASSERT_TRUE(part->Draw(&dc, 0, POINT{0, y}, ILD_NORMAL));
        // Black in the mask marks pixels that show. The part's full rectangle is blackened, so
        // whatever Draw leaves out shows the window colour filled in before. The strip beside the
        // narrower part is not written and relies on the new mask bitmap reading as masked out
        // there.
        for (int row = 0; row < part->GetIconSize().cy; ++row)
            for (int x = 0; x < part->GetIconSize().cx; ++x)
                mask.GetSurface()->SetPixel(x, y + row, RGB(0, 0, 0));
        y += part->GetIconSize().cy;
    }
    CImageList several;
    ASSERT_TRUE(several.Create(width, height, ILC_COLOR32 | ILC_MASK, 0, 1));
    ASSERT_EQ(several.Add(&colour, &mask), 0);

    const int rowHeight = tree.GetItemHeight();
    // The colour at the middle of an item's image, for a picture whose corner is at topLeft. With
    // rows 18 high and the corner at (220, 40), item 1 is read at (228, 67).
    const auto redAt = [&](const CSurface& shot, CPoint topLeft, int item) {
        return shot.GetPixel(topLeft.x + kDragSide / 2,
                             topLeft.y + item * rowHeight + rowHeight / 2);
    };
    // A hot spot of (0, 0) puts the picture's corner right at the pointer, so at and moved serve
    // below as corners too.
    ASSERT_TRUE(several.BeginDrag(0, CPoint(0, 0)));
    const CPoint at(kDropLeft + 10, 40);
    ASSERT_TRUE(CImageList::DragEnter(&page, at));
    CSurface shot = Shot();
    EXPECT_EQ(redAt(shot, at, 0), kDragRed);
    EXPECT_EQ(redAt(shot, at, 1), kDragRed);
    const int narrower = static_cast<int>(parts[0]->GetIconSize().cx);
    // With a first part 76 wide this reads (298, 42), just right of it, where the page must show
    // through. The next check reads the same column one row lower, inside the wider part.
    EXPECT_EQ(shot.GetPixel(at.x + narrower + 2, at.y + 2), kPageInk) << "masked out";
    EXPECT_EQ(shot.GetPixel(at.x + narrower + 2, at.y + rowHeight + 2), GetSysColor(COLOR_WINDOW))
        << "the wider item's label background";
    // The new left edge is 60 pixels further right, beyond the image's old place, so the old
    // sample point must show the page again.
    const CPoint moved(at.x + 60, at.y + 100);
    ASSERT_TRUE(CImageList::DragMove(moved));
    shot = Shot();
    EXPECT_EQ(redAt(shot, moved, 1), kDragRed);
    EXPECT_EQ(redAt(shot, at, 0), kPageInk);
    // Leaving hides the picture but keeps the drag, so the DragEnter below shows it again without
    // another BeginDrag.
    ASSERT_TRUE(CImageList::DragLeave(&page));
    EXPECT_TRUE(Shot().SamePixels(before));
    ASSERT_TRUE(CImageList::DragEnter(&page, at));
    EXPECT_FALSE(Shot().SamePixels(before));
    // Ended while the picture is showing, so EndDrag itself has to restore the page.
    CImageList::EndDrag();
    EXPECT_TRUE(Shot().SamePixels(before));
    EXPECT_FALSE(CImageList::DragMove(at)) << "no drag any more";
    // The page outlives these locals, so its child window is taken down here and not left to
    // TearDown.
    tree.SetImageList(nullptr, TVSIL_NORMAL);
    tree.DestroyWindow();
}

}  // namespace
