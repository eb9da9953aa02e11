// A report list's column header through its own window: its items are the
// list's columns, a right click tells the list's parent which column it
// was on (found the way a table finds it, by hit-testing the cursor),
// owner-drawn items are drawn by the owner or by a header object of the
// program, the layout a derived header answers moves the rows, dragging a
// divider sizes a column, and the columns' automatic widths.

#include "platform/win/header_ctrl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/dc.h"
#include "platform/win/input_sim.h"
#include "platform/win/list_ctrl.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

// Runs a three-column report list inside a parent window that records what the header tells it,
// and compares those records with the geometry and texts the list and header report. The fixture's
// Make builds the list and empties the records, so a test starts with what it causes itself.
// HeaderParent can also steer the header: a value in its answers map goes back as the
// notification's result, which is how changes and drags are refused. TallHeader is put in place of
// the list's own header object by subclassing, and has to be taken off again before it goes out of
// scope.
constexpr UINT kHeaderListId = 52;
constexpr COLORREF kOwnerInk = RGB(0, 120, 200);
constexpr COLORREF kObjectInk = RGB(210, 90, 0);
// The data words (subitem numbers) the columns are inserted with.
constexpr int kColumnIds[] = {7, 3, 12};
// The widths differ, so a value read from the wrong column shows up. Their running sums put the
// item edges at 0, 90, 160 and 220.
constexpr int kColumnWidths[] = {90, 70, 60};

// One notification of the header as the list's parent heard it.
struct HeaderNote {
    UINT code = 0;
    HWND from = nullptr;
    // Stays -1 when a right click lands beside the columns, which is what HitTest answers there.
    int item = -1;
    int width = -1;  // pitem's width, when it carries one
};

// The list's parent: records the header's notifications, finds the column
// of a right click on the header by hit-testing the cursor (as a table
// does), and draws owner-drawn header items in kOwnerInk.
class HeaderParent : public CWnd {
  public:
    // Records the header's notifications and answers 0 unless the test has put a value for that
    // code into answers. A nonzero answer to HDN_ITEMCHANGING or HDN_BEGINTRACK refuses the change
    // or the drag.
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        *result = 0;
        // The column click comes from the list and not from the header, so it has to be taken
        // before the sender check below drops it.
        if (header->code == LVN_COLUMNCLICK) {
            columnClicks.push_back(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
            return true;
        }
        // The pointer is null until Make has created the first list, so whatever arrives during
        // that creation is passed over.
        if (list == nullptr || list->GetHeaderCtrl() == nullptr ||
            header->hwndFrom != list->GetHeaderCtrl()->m_hWnd)
            return true;
        HeaderNote note;
        note.code = header->code;
        note.from = header->hwndFrom;
        // NM_RCLICK brings a plain NMHDR without an item number, so the column has to come from
        // the cursor. The lParam must not be read as an NMHEADER here.
        if (header->code == NM_RCLICK) {
            CHeaderCtrl* control = list->GetHeaderCtrl();
            HDHITTESTINFO hit;
            hit.pt = GetCursorPos();
            control->ScreenToClient(&hit.pt);
            note.item = control->HitTest(&hit);
        } else {
            const auto* nm = reinterpret_cast<const NMHEADER*>(lParam);
            note.item = nm->iItem;
            // The width counts only when the item's mask says it is there; otherwise the note
            // keeps -1.
            if (nm->pitem != nullptr && (nm->pitem->mask & HDI_WIDTH)) note.width = nm->pitem->cxy;
            const auto it = answers.find(header->code);
            if (it != answers.end()) *result = it->second;
        }
        notes.push_back(note);
        return true;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DRAWITEM) {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            // A copy is kept so that the test can look at the fields after the message has
            // returned.
            drawn.push_back(*item);
            CDC dc;
            dc.AttachSurface(item->surface);
            dc.FillSolidRect(&item->rcItem, kOwnerInk);
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> Codes() const {
        std::vector<UINT> codes;
        for (const HeaderNote& n : notes) codes.push_back(n.code);
        return codes;
    }

    CListCtrl* list = nullptr;
    std::vector<HeaderNote> notes;
    std::vector<int> columnClicks;
    std::vector<DRAWITEMSTRUCT> drawn;
    std::map<UINT, LRESULT> answers;
};

// A header object of the program: draws its owner-drawn items itself, and
// makes itself 5 pixels taller than the default layout, moving the rows
// down by as much.
class TallHeader : public CHeaderCtrl {
  public:
    void DrawItem(DRAWITEMSTRUCT* item) override {
        ++drawn;
        CDC dc;
        dc.AttachSurface(item->surface);
        dc.FillSolidRect(&item->rcItem, kObjectInk);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The base class works out the layout first, then both results grow by 5: prc->top, where
        // the rows begin, and pwpos->cy, the header's height. Changing just one would make the
        // header overlap the rows or leave a gap above them. With tall unset the default layout
        // stands, so the drawing test can use the same class.
        if (message == HDM_LAYOUT && tall) {
            const LRESULT answer = CHeaderCtrl::WindowProc(message, wParam, lParam);
            auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
            layout->prc->top += 5;
            layout->pwpos->cy += 5;
            return answer;
        }
        return CHeaderCtrl::WindowProc(message, wParam, lParam);
    }
    int drawn = 0;
    bool tall = false;
};

class HeaderCtrlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(parent.CreateEx(0, kCustomWindowClass, "Header", WS_OVERLAPPED,
                                    CRect(0, 0, 420, 320), nullptr, 0));
        parent.ShowWindow(SW_SHOW);
        Make(0);
    }
    void TearDown() override {
        list.DestroyWindow();
        parent.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // Replaces the list with a fresh one of three columns and three rows. A second call undoes
    // widths and formats a test has changed, but leaves the parent's answers as they are.
    void Make(DWORD extraStyle) {
        if (list.m_hWnd != nullptr) list.DestroyWindow();
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | extraStyle,
                                CRect(10, 10, 400, 300), &parent, kHeaderListId));
        parent.list = &list;
        const char* titles[] = {"Name", "Value", "Unit"};
        for (int c = 0; c < 3; ++c) {
            LVCOLUMN column;
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
            column.pszText = const_cast<char*>(titles[c]);
            column.cx = kColumnWidths[c];
            column.fmt = c == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT;
            column.iSubItem = kColumnIds[c];
            ASSERT_EQ(list.InsertColumn(c, &column), c);
        }
        for (const char* text : {"first", "second", "third"})
            ASSERT_GE(list.InsertItem(list.GetItemCount(), text), 0);
        // Waiting messages run before the records are emptied; otherwise their notifications would
        // turn up among those of the test.
        WinApp::PumpUntilIdle();
        parent.notes.clear();
        parent.columnClicks.clear();
        parent.drawn.clear();
    }
    // Asks the list anew at each call, because Make and SubclassWindow change which header the
    // list has.
    CHeaderCtrl& Header() {
        CHeaderCtrl* header = list.GetHeaderCtrl();
        EXPECT_NE(header, nullptr);
        return *header;
    }
    CRect ItemRect(int i) {
        CRect r;
        EXPECT_TRUE(Header().GetItemRect(i, &r));
        return r;
    }
    // A point of the header in the list's client coordinates.
    CPoint InList(CPoint inHeader) {
        CPoint p = inHeader;
        Header().ClientToScreen(&p);
        list.ScreenToClient(&p);
        return p;
    }
    // The first row's top in the list's client coordinates; it moves down as the header grows.
    int RowTop() {
        CRect row;
        EXPECT_TRUE(list.GetItemRect(0, &row, LVIR_BOUNDS));
        return row.top;
    }

    HeaderParent parent;
    CListCtrl list;
};

TEST_F(HeaderCtrlTest, TheHeaderItemsAreTheColumns) {
    CHeaderCtrl& header = Header();
    EXPECT_EQ(list.GetHeaderCtrl(), &header) << "the same object each time";
    EXPECT_EQ(reinterpret_cast<HWND>(list.SendMessage(LVM_GETHEADER)), header.m_hWnd);
    EXPECT_EQ(CWnd::FromHandle(header.m_hWnd)->GetParent(), &list);
    ASSERT_EQ(header.GetItemCount(), 3);
    // Carries the right edge of one item to the next, so the items must adjoin without gaps: they
    // begin at 0, 90 and 160.
    int left = 0;
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        char text[32] = {};
        HDITEM item;
        item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT | HDI_LPARAM;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        ASSERT_TRUE(header.GetItem(c, &item));
        EXPECT_EQ(item.cxy, kColumnWidths[c]);
        EXPECT_EQ(item.lParam, kColumnIds[c]) << "the data word is the subitem number";
        EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, c == 0 ? HDF_LEFT : HDF_RIGHT);
        LVCOLUMN column;
        column.mask = LVCF_SUBITEM;
        ASSERT_TRUE(list.GetColumn(c, &column));
        EXPECT_EQ(column.iSubItem, kColumnIds[c]);
        const CRect r = ItemRect(c);
        EXPECT_EQ(r.left, left);
        EXPECT_EQ(r.Width(), kColumnWidths[c]);
        left = r.right;
    }
    HDITEM bad;
    EXPECT_FALSE(header.GetItem(3, &bad)) << "just past the last item";

    // Changing an item asks the list's parent, then changes the column.
    struct Row {
        const char* name;
        LRESULT answer;
        int width;
        std::vector<UINT> codes;
    };
    // The refused row has to come first: it expects the width 70 and the text \"Value\" the list
    // was built with, and the allowed row then leaves 44 and \"Worth\".
    const Row rows[] = {
        {"a refused change keeps the width", 1, kColumnWidths[1], {HDN_ITEMCHANGING}},
        {"an allowed one sizes the column", 0, 44, {HDN_ITEMCHANGING, HDN_ITEMCHANGED}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        parent.notes.clear();
        parent.answers[HDN_ITEMCHANGING] = row.answer;
        HDITEM change;
        change.mask = HDI_WIDTH | HDI_TEXT;
        change.cxy = 44;
        change.pszText = const_cast<char*>("Worth");
        // SetItem's return value tells whether the parent let the change through. After a refusal
        // the width and the text both stay, and no HDN_ITEMCHANGED follows.
        EXPECT_EQ(header.SetItem(1, &change), row.answer == 0);
        EXPECT_EQ(parent.Codes(), row.codes);
        for (const HeaderNote& n : parent.notes) {
            EXPECT_EQ(n.item, 1);
            EXPECT_EQ(n.width, 44);
        }
        EXPECT_EQ(list.GetColumnWidth(1), row.width);
        char text[32] = {};
        LVCOLUMN column;
        column.mask = LVCF_TEXT;
        column.pszText = text;
        column.cchTextMax = sizeof text;
        ASSERT_TRUE(list.GetColumn(1, &column));
        EXPECT_STREQ(text, row.answer == 0 ? "Worth" : "Value");
    }
}

TEST_F(HeaderCtrlTest, ARightClickNamesItsColumn) {
    struct Row {
        const char* name;
        int column;  // -1: right of the last
        int dx;      // from the column's left edge
        bool throughList;
    };
    const Row rows[] = {
        {"the first column", 0, 20, false},
        {"the middle column", 1, 35, false},
        {"the last column", 2, 30, false},
        {"right of the last column", -1, 0, false},
        {"the list's own window over the header", 1, 35, true},
        {"the last column through the list", 2, 5, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        parent.notes.clear();
        const CRect last = ItemRect(2);
        // The x is counted from the column's left edge: column 1 begins at 90, so a dx of 35
        // clicks at 125. For -1 the point lies 20 past the last edge, at 240, still on the header
        // but on no item.
        const CPoint at = row.column >= 0
                              ? CPoint(ItemRect(row.column).left + row.dx, last.CenterPoint().y)
                              : CPoint(last.right + 20, last.CenterPoint().y);
        // Here the list's window gets the click, at the same spot in its own coordinates. The
        // expectations stay the same, so the list has to pass the click on and the note must still
        // name the header as its sender.
        if (row.throughList) {
            InputSim::Click(&list, InList(at), true);
        } else {
            InputSim::Click(&Header(), at, true);
        }
        ASSERT_EQ(parent.Codes(), (std::vector<UINT>{NM_RCLICK}));
        EXPECT_EQ(parent.notes[0].from, Header().m_hWnd) << "the header tells it";
        EXPECT_EQ(parent.notes[0].item, row.column);
        EXPECT_TRUE(parent.columnClicks.empty()) << "a right click is no column click";
    }
    // A left click on the header's own window is the list's column click.
    InputSim::Click(&Header(), CPoint(ItemRect(2).left + 10, 5));
    // The click reports the column's position 2, not the data word 12 it was inserted with.
    EXPECT_EQ(parent.columnClicks, (std::vector<int>{2}));
}

TEST_F(HeaderCtrlTest, OwnerDrawnItemsAreDrawnByTheOwner) {
    // Item 1 becomes owner-drawn, as a table's header switches its items.
    HDITEM format;
    format.mask = HDI_FORMAT;
    ASSERT_TRUE(Header().GetItem(1, &format));
    // The flags are added to the format just read, so the column's justification is kept.
    format.fmt |= HDF_OWNERDRAW | HDF_STRING;
    ASSERT_TRUE(Header().SetItem(1, &format));
    parent.drawn.clear();
    // Renders the list into a surface and reads the pixel at the item's centre. The owner fills
    // the whole item rectangle, so its ink must be found there.
    const auto shown = [&](int item) {
        CSurface shot;
        EXPECT_TRUE(list.RenderToSurface(shot));
        const CPoint p = InList(ItemRect(item).CenterPoint());
        return shot.GetPixel(p.x, p.y);
    };
    EXPECT_EQ(shown(1), kOwnerInk);
    EXPECT_NE(shown(0), kOwnerInk) << "the other items draw themselves";
    EXPECT_NE(shown(2), kOwnerInk);
    ASSERT_FALSE(parent.drawn.empty());
    for (const DRAWITEMSTRUCT& item : parent.drawn) {
        EXPECT_EQ(item.CtlType, ODT_HEADER);
        EXPECT_EQ(item.itemID, 1u);
        // The two numbers differ on purpose: itemID is the position 1, itemData the data word 3.
        EXPECT_EQ(item.itemData, static_cast<std::uintptr_t>(kColumnIds[1]));
        EXPECT_EQ(item.hwndItem, Header().m_hWnd);
        EXPECT_EQ(CRect(item.rcItem), ItemRect(1));
    }

    // A header object of the program takes the drawing over.
    TallHeader object;
    // From here on the list hands out this object as its header, and WM_DRAWITEM no longer reaches
    // the parent for it.
    ASSERT_TRUE(object.SubclassWindow(Header().m_hWnd));
    EXPECT_EQ(list.GetHeaderCtrl(), &object);
    parent.drawn.clear();
    EXPECT_EQ(shown(1), kObjectInk);
    EXPECT_GT(object.drawn, 0);
    EXPECT_TRUE(parent.drawn.empty()) << "the object took it";
    // The object is a local and goes before TearDown destroys the list, so the window must be
    // detached from it first.
    object.UnsubclassWindow();
}

TEST_F(HeaderCtrlTest, TheLayoutTheHeaderAnswersPlacesTheRows) {
    // Layout takes the free area and changes it: with a header of height h, place gets a width of
    // 300 and a height of h, and area.top moves from 0 to h.
    RECT area{0, 0, 300, 200};
    WINDOWPOS place;
    HDLAYOUT layout{&area, &place};
    ASSERT_TRUE(Header().Layout(&layout));
    CRect window;
    Header().GetClientRect(&window);
    EXPECT_EQ(place.cy, window.Height()) << "the header as high as it shows";
    EXPECT_EQ(area.top, place.cy) << "what is left starts below it";
    EXPECT_EQ(place.cx, 300);

    const int rowTop = RowTop();
    TallHeader object;
    // The flag takes effect at the next HDM_LAYOUT, which the resize below brings about. The row
    // top and header height measured before serve as the baseline.
    object.tall = true;
    ASSERT_TRUE(object.SubclassWindow(Header().m_hWnd));
    // The list asks again when its size changes.
    list.MoveWindow(10, 10, 380, 280);
    WinApp::PumpUntilIdle();
    CRect taller;
    object.GetClientRect(&taller);
    EXPECT_EQ(taller.Height(), window.Height() + 5);
    EXPECT_EQ(RowTop(), rowTop + 5);
    // A click on the first row still finds it.
    UINT flags = 0;
    CRect row;
    ASSERT_TRUE(list.GetItemRect(0, &row, LVIR_LABEL));
    EXPECT_EQ(list.HitTest(row.CenterPoint(), &flags), 0);
    object.UnsubclassWindow();
}

TEST_F(HeaderCtrlTest, DraggingADividerSizesTheColumn) {
    struct Row {
        const char* name;
        int column;
        int move;
        LRESULT beginAnswer;
        int width;  // afterwards
    };
    const Row rows[] = {
        {"wider", 0, 30, 0, kColumnWidths[0] + 30},
        {"narrower", 1, -20, 0, kColumnWidths[1] - 20},
        {"not below zero", 2, -200, 0, 0},
        {"a refused drag changes nothing", 0, 30, 1, kColumnWidths[0]},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh list for each row, since a drag leaves its width behind: the refused drag
        // expects 90, not the 120 of the first row.
        Make(0);
        parent.answers[HDN_BEGINTRACK] = row.beginAnswer;
        const CRect item = ItemRect(row.column);
        // The last pixel inside an item's right edge counts as its divider. For column 0 that is x
        // = 89, and the hit test still names column 0.
        const CPoint divider(item.right - 1, item.CenterPoint().y);
        HDHITTESTINFO hit;
        hit.pt = divider;
        EXPECT_EQ(Header().HitTest(&hit), row.column);
        EXPECT_EQ(hit.flags, HHT_ONDIVIDER);
        InputSim::MouseDown(&Header(), divider);
        // The drag goes in two steps, so a width in between is passed through: for \"wider\" the
        // cursor goes from 89 to 104 and on to 119, and the column ends at 120. For column 2 the
        // sum would be 60 - 200 = -140, which is held at 0.
        InputSim::MouseMove(&Header(), CPoint(divider.x + row.move / 2, divider.y), true);
        InputSim::MouseMove(&Header(), CPoint(divider.x + row.move, divider.y), true);
        InputSim::MouseUp(&Header(), CPoint(divider.x + row.move, divider.y));
        EXPECT_EQ(list.GetColumnWidth(row.column), row.width);
        const std::vector<UINT> codes = parent.Codes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.front(), HDN_BEGINTRACK);
        EXPECT_TRUE(parent.columnClicks.empty()) << "a drag is no column click";
        if (row.beginAnswer != 0) {
            // After a refused HDN_BEGINTRACK the moves and the release must tell the parent
            // nothing more.
            EXPECT_EQ(codes.size(), 1u);
            continue;
        }
        EXPECT_EQ(codes.back(), HDN_ENDTRACK);
        EXPECT_EQ(parent.notes.back().width, row.width);
        EXPECT_EQ(parent.notes.back().item, row.column);
        // Every step told its width as the item changed.
        int changed = 0;
        for (const HeaderNote& n : parent.notes) {
            if (n.code != HDN_ITEMCHANGED) continue;
            ++changed;
            EXPECT_EQ(n.item, row.column);
        }
        // A lower bound, because the number of changes told during a drag is not laid down here.
        EXPECT_GE(changed, 1);
        parent.answers.clear();
    }
}

TEST_F(HeaderCtrlTest, WidthsByHeadingOrByContents) {
    // Column 1 gets short texts, column 2 long ones.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(list.SetItemText(i, 1, "1"));
        ASSERT_TRUE(list.SetItemText(i, 2, i == 1 ? "a text much longer than its heading" : "k"));
    }
    // Sets one of the two automatic widths and returns the pixels that came of it, so that widths
    // can be compared without knowing the font.
    const auto autosize = [&](int column, int how) {
        EXPECT_TRUE(list.SetColumnWidth(column, how));
        return list.GetColumnWidth(column);
    };
    const int shortContents = autosize(1, LVSCW_AUTOSIZE);
    const int longContents = autosize(2, LVSCW_AUTOSIZE);
    EXPECT_GT(longContents, shortContents + 100) << "by contents follows the widest text";
    const int byHeading = autosize(1, LVSCW_AUTOSIZE_USEHEADER);
    EXPECT_GT(byHeading, shortContents) << "the heading is wider than '1'";
    // By heading does not look at the texts, by contents not at the heading.
    ASSERT_TRUE(list.SetItemText(1, 1, "a text much longer than its heading"));
    EXPECT_EQ(autosize(1, LVSCW_AUTOSIZE_USEHEADER), byHeading);
    // Both columns now hold the same longest text, so their widths by contents must be equal.
    EXPECT_EQ(autosize(1, LVSCW_AUTOSIZE), longContents);
    HDITEM retitle;
    retitle.mask = HDI_TEXT;
    retitle.pszText = const_cast<char*>("A much longer heading than before");
    ASSERT_TRUE(Header().SetItem(1, &retitle));
    // The new heading is a long one, yet the width by contents must not move; the width by heading
    // has to grow.
    EXPECT_EQ(autosize(1, LVSCW_AUTOSIZE), longContents);
    EXPECT_GT(autosize(1, LVSCW_AUTOSIZE_USEHEADER), byHeading);

    // The last column by heading reaches the window's right edge.
    list.SetColumnWidth(0, 60);
    list.SetColumnWidth(1, 60);
    // The first two columns take 60 + 60 = 120, so the last one gets the header's client width
    // less 120, however short its heading is.
    const int last = autosize(2, LVSCW_AUTOSIZE_USEHEADER);
    const CRect lastItem = ItemRect(2);
    CRect client;
    Header().GetClientRect(&client);
    EXPECT_EQ(lastItem.right, client.right);
    EXPECT_EQ(last, lastItem.Width());
}

}  // namespace
