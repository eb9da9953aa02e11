// The list view of forms through real events: keys, in-place editing that
// a handler may refuse, clicks, the hit test and the drop highlight.

#include "platform/forms/list_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/number_text.h"
#include "platform/forms/twips.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

using namespace Forms;

// Gives each test a loaded, visible form with an empty list on it. Events are pumped after showing
// because the tests take item rectangles and send mouse input, which need a finished layout.
class ListViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(form.Load());
        ASSERT_TRUE(list.Create(form, 240, 480, 3015, 2775, ListView::View::kSmallIcons, true));
        form.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        form.Unload();
        WinApp::PumpUntilIdle();
    }
    // Clicks aimed here meet the item's text and not its picture or tick box. The point is in the
    // list's client coordinates.
    CPoint LabelCentre(int index) const {
        CRect r;
        list.GetItemRect(index, &r, LVIR_LABEL);
        return r.CenterPoint();
    }
    Form form{"List", 6900, 6450};
    // Declared after the form, so it is destroyed before it.
    ListView list;
};

TEST_F(ListViewTest, KeysNameItemsWithoutRegardToCase) {
    EXPECT_EQ(list.Add("first", "P1"), 0);
    EXPECT_EQ(list.Add("second", "p2"), 1);
    EXPECT_EQ(list.Add("unkeyed"), 2);
    // Keys are compared without case, so "p1" collides with "P1" and the call reports -1 instead
    // of an index.
    EXPECT_EQ(list.Add("again", "p1"), -1) << "a key is unique";
    // Inserting at 0 moves the others down: P1 goes from 0 to 1 and p2 from 1 to 2, and the table
    // below expects their keys to follow.
    EXPECT_EQ(list.Add("inserted", "front", -1, 0), 0);
    struct Row {
        const char* name;
        const char* key;
        int index;
    } rows[] = {{"exact", "P1", 1}, {"other case", "P2", 2}, {"missing", "p9", -1},
                {"empty is no key", "", -1}, {"inserted", "FRONT", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(list.Find(row.key), row.index);
    }
    // This takes away P1. The key p2 must now lead to index 1, and the removed key to nothing.
    list.Remove(1);
    EXPECT_EQ(list.Find("p1"), -1);
    EXPECT_EQ(list.Find("p2"), 1);
    EXPECT_EQ(list.Text(1), "second");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Find("p2"), -1);
}

TEST_F(ListViewTest, EditingATextInPlaceAsksTheHandler) {
    for (const char* t : {"1.0000e+00", "2.0000e+00"}) list.Add(t);
    std::vector<std::string> asked;
    // The handler refuses a text by setting `cancel`, which here happens for everything that is
    // not a number.
    list.onAfterLabelEdit = [&](int index, const std::string& text, bool& cancel) {
        asked.push_back(std::to_string(index) + " " + text);
        cancel = !IsNumeric(text);
    };
    // `asks` is a running total. Escape must not ask the handler at all, so it stays at 2 in the
    // last row. The text shown is "5" throughout because the first row has changed the item.
    struct Row {
        const char* name;
        const char* typed;
        UINT endKey;
        const char* shown;
        std::size_t asks;
    } rows[] = {
        {"a number is taken", "5", VK_RETURN, "5", 1},
        {"a refused text keeps the old one", "abc", VK_RETURN, "5", 2},
        {"escape abandons", "7", VK_ESCAPE, "5", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InputSim::SystemDoubleClick(&list, LabelCentre(1));
        WinApp::PumpUntilIdle();
        ASSERT_TRUE(list.IsEditing());
        // While an item is edited the focus is in a separate box, which is reached here through
        // the focus.
        CWnd* box = CWnd::GetFocus();
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box, &list);
        // The box is emptied so that the typed characters make up the whole new text.
        box->SetWindowText("");
        InputSim::TypeText(box, row.typed);
        InputSim::PressKey(box, row.endKey);
        WinApp::PumpUntilIdle();
        EXPECT_FALSE(list.IsEditing());
        EXPECT_EQ(list.Text(1), row.shown);
        EXPECT_EQ(asked.size(), row.asks);
        // However the edit ends, the focus has to return to the list so that its keys work again.
        EXPECT_EQ(CWnd::GetFocus(), &list);
    }
    EXPECT_EQ(asked.front(), "1 5");
    EXPECT_EQ(list.Text(0), "1.0000e+00");
}

TEST_F(ListViewTest, ClicksHitTestAndDropHighlight) {
    for (const char* t : {"a", "b", "c"}) list.Add(t);
    std::vector<int> clicked;
    list.onItemClick = [&](int index) { clicked.push_back(index); };
    std::vector<UINT> released;
    list.onKeyUp = [&](UINT key) { released.push_back(key); };
    // The mouse must add nothing to `released`, which is expected to hold only the key pressed
    // afterwards.
    InputSim::Click(&list, LabelCentre(2));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(clicked, std::vector<int>{2});
    EXPECT_EQ(list.SelectedIndex(), 2);
    InputSim::PressKey(&list, VK_UP);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(list.SelectedIndex(), 1);
    EXPECT_EQ(released, std::vector<UINT>{VK_UP});
    const CPoint at = LabelCentre(1);
    // The hit test takes twips, so the pixel position is converted first.
    EXPECT_EQ(list.HitTestTwips(PixelsToTwipsX(at.x), PixelsToTwipsY(at.y)), 1);
    // The list is 2775 twips high, so this point is still inside it but below its three items.
    EXPECT_EQ(list.HitTestTwips(10, 2700), -1);
    list.SetDropHighlight(2);
    EXPECT_EQ(list.DropHighlight(), 2);
    list.SetDropHighlight(-1);
    EXPECT_EQ(list.DropHighlight(), -1);
}

TEST_F(ListViewTest, SmallPicturesShowBeforeTheTexts) {
    ImageList images(16, 16);
    // Each picture is one solid colour, so a single pixel is enough to recognise it later. Red
    // gets index 0 and blue index 1, the numbers the items below refer to.
    for (COLORREF c : {RGB(255, 0, 0), RGB(0, 0, 255)}) {
        CSurface picture(16, 16);
        picture.Fill(c);
        images.Add(picture);
    }
    EXPECT_EQ(images.Count(), 2);
    list.SetSmallIcons(&images);
    list.Add("red", "", 0);
    list.Add("blue", "", 1);
    WinApp::PumpUntilIdle();
    CSurface shown;
    ASSERT_TRUE(list.RenderToSurface(shown));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CRect icon;
        ASSERT_TRUE(list.GetItemRect(i, &icon, LVIR_ICON));
        // The middle of the picture is read from a rendering of the list, so the test covers what
        // is drawn and not merely what is stored.
        const COLORREF c = shown.GetPixel(icon.CenterPoint().x, icon.CenterPoint().y);
        EXPECT_EQ(c, i == 0 ? RGB(255, 0, 0) : RGB(0, 0, 255));
    }
    // `images` is a local that dies before the fixture's list, so the list is made to let go of it
    // first.
    list.SetSmallIcons(nullptr);
}

}  // namespace

namespace {

TEST_F(ListViewTest, CheckBoxesTickOnAClickOrSpace) {
    list.SetCheckBoxes(true);
    for (const char* t : {"Current", "Turns", "Gap"}) list.Add(t);
    std::vector<int> ticked;
    list.onItemCheck = [&](int index) { ticked.push_back(index); };
    WinApp::PumpUntilIdle();
    CRect icon;
    ASSERT_TRUE(list.GetItemRect(1, &icon, LVIR_ICON));
    CRect bounds;
    ASSERT_TRUE(list.GetItemRect(1, &bounds, LVIR_BOUNDS));
    ASSERT_GT(icon.left, bounds.left) << "the box takes room before the picture";
    // The tick box lies between the row's left edge and its picture, so the point halfway between
    // the two falls on it.
    InputSim::Click(&list, CPoint((bounds.left + icon.left) / 2, icon.CenterPoint().y));
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(list.Checked(1));
    InputSim::Click(&list, LabelCentre(2));
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(list.Checked(2)) << "a click on the text only selects";
    // The click before has selected item 2, and Space ticks the selected item.
    InputSim::PressKey(&list, VK_SPACE);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(list.Checked(2));
    EXPECT_EQ(ticked, (std::vector<int>{1, 2}));
    list.SetChecked(1, false);
    EXPECT_FALSE(list.Checked(1));
    EXPECT_EQ(ticked.size(), 2u) << "a tick set in code raises nothing";
    // What the user sees: the ticked box has ink inside, the empty one none.
    CSurface shown;
    ASSERT_TRUE(list.RenderToSurface(shown));
    // Counts purely black pixels where the tick is drawn. The margin of 5 on each side leaves out
    // the box's own outline, which would otherwise count as ink in an empty box too.
    auto inkInBox = [&](int index) {
        CRect b, i;
        list.GetItemRect(index, &b, LVIR_BOUNDS);
        list.GetItemRect(index, &i, LVIR_ICON);
        int dark = 0;
        for (int y = i.top + 5; y < i.bottom - 5; ++y)
            for (int x = b.left + 5; x < i.left - 5; ++x)
                if (shown.GetPixel(x, y) == RGB(0, 0, 0)) ++dark;
        return dark;
    };
    // Item 2 was ticked with Space, while item 0 was never touched.
    EXPECT_GT(inkInBox(2), 0);
    EXPECT_EQ(inkInBox(0), 0);
}

}  // namespace

namespace {

// A bold item draws the same text with more ink than a plain one; the
// others keep their face, and the face follows the item, not its position.
TEST_F(ListViewTest, ABoldItemDrawsItsTextBold) {
    // The three texts are the same, so a difference in ink can come only from the face.
    for (const char* t : {"Width", "Width", "Width"}) list.Add(t);
    list.SetBold(1, true);
    EXPECT_TRUE(list.Bold(1));
    EXPECT_FALSE(list.Bold(0));
    EXPECT_FALSE(list.Bold(7)) << "out of range";
    WinApp::PumpUntilIdle();
    // Renders the list afresh on each call, so changes made between two calls are seen. A pixel
    // counts as ink when its red part is below 128, which takes in the darker half of smoothed
    // edges.
    auto ink = [&](int index) {
        CSurface shown;
        EXPECT_TRUE(list.RenderToSurface(shown));
        CRect label;
        list.GetItemRect(index, &label, LVIR_LABEL);
        int dark = 0;
        for (int y = label.top; y < label.bottom; ++y)
            for (int x = label.left; x < label.right; ++x)
                if (GetRValue(shown.GetPixel(x, y)) < 128) ++dark;
        return dark;
    };
    const int plain = ink(0), bold = ink(1);
    EXPECT_GT(plain, 0);
    // Bold must have over a fifth more ink: with 100 plain pixels it needs at least 121, so a
    // stray pixel does not pass for bold.
    EXPECT_GT(bold, plain + plain / 5);
    EXPECT_EQ(ink(2), plain);
    // The bold item moves from index 1 to 0. Had the mark been kept by position, index 0 would now
    // be plain.
    list.Remove(0);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(list.Bold(0)) << "the bold item moved up with its face";
    list.SetBold(0, false);
    WinApp::PumpUntilIdle();
    // With the mark removed the item must draw exactly as much ink as the plain one did in that
    // place.
    EXPECT_EQ(ink(0), plain);
}

}  // namespace
