// The formatted tree view as a user works it: texts of value items in each
// format, selecting with Shift and Ctrl, copying and dragging the selected
// items to other programs, the labels drawn over the control's rows, and the
// label edit's keys.

#include "ui/tree_view_formatted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/clipboard_format.h"
#include "platform/win/dc.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "platform/win/tool_tip.h"
#include "platform/win/win_app.h"
#include "ui/formatted_text.h"

namespace {

// Checks the formatted tree view from the text of a single item up to the pixels on the screen.
// Plain tests of CTreeItemFormatted cover its texts; the fixtures then put such items into a live
// view through a provider that finds the object in an item's data. From there the tests select,
// copy, drag, draw and edit with simulated input, and read back the clipboard, a drop target,
// rendered surfaces or recorded notifications. The provider has to be set after the view exists
// and taken away before the window goes. Several tables run their rows in order on one view, so a
// row can depend on those before it.
constexpr double kNone = CTreeItemFormatted::kNoValue;

// The fields of one line of comma-separated values, read as RFC 4180 says.
std::vector<std::string> CsvFields(const std::string& line) {
    // Starting with one empty field keeps back() valid, and makes an empty line one empty column.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote, and the extra step skips the
            // second of the pair. For example "a""b",c gives the two fields a"b and c.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Commas and line breaks inside quotes arrive here and stay part of the field.
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // The new field is opened at the comma, so a line ending in a comma has an empty last
            // column.
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

TEST(TreeItemFormatted, TextsInEachFormat) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    // The id is assigned when the name is registered, so it cannot be a constant. Registering the
    // same name again gives the same id.
    const UINT csv = RegisterClipboardFormat("Csv");
    struct Fields {
        std::string name, qualifier;
        double value;
        std::string unit, comment;
    };
    struct Row {
        const char* name;
        Fields item;
        // True removes the markup and keeps its characters: "B{-x}" becomes "Bx".
        bool strip;
        // 0 asks for the display text with spaces and "= ", CF_TEXT for columns divided by tabs,
        // and the Csv id for columns divided by the list separator.
        UINT format;
        std::string text;
        // Comma-separated rows: the columns a reader finds.
        std::vector<std::string> columns = {};
    };
    const Fields full{"B{-x}", "centre", 1.23456, "T", "note"};
    // An empty qualifier, value, unit or comment leaves no column behind: F without a qualifier
    // gives name, value and unit. An empty name does keep its place, so a qualifier alone starts
    // with a tab. Quoting happens in the comma format alone, for a field with a separator, a
    // quote, a line feed or a carriage return.
    const Row rows[] = {
        {"display keeps the markup", full, false, 0, "B{-x} centre = 1.2346 T (note)"},
        {"display stripped", full, true, 0, "Bx centre = 1.2346 T (note)"},
        {"text: tabs and no '= '", full, true, CF_TEXT, "Bx\tcentre\t1.2346\tT\t(note)"},
        {"values: commas",
         full,
         true,
         csv,
         "Bx,centre,1.2346,T,(note)",
         {"Bx", "centre", "1.2346", "T", "(note)"}},
        {"a name and the no-value marker show the name",
         {"Energy", "", kNone, "J", ""},
         true,
         0,
         "Energy"},
        {"the marker hides value and unit only",
         {"W", "total", kNone, "J", "c"},
         true,
         CF_TEXT,
         "W\ttotal\t(c)"},
        {"no name, qualifier or comment: nothing, even with a value",
         {"", "", 5.0, "V", ""},
         true,
         CF_TEXT,
         ""},
        {"a qualifier alone still shows the value",
         {"", "q", 2.0, "", ""},
         true,
         CF_TEXT,
         "\tq\t2"},
        {"no unit", {"U", "", -0.5, "", ""}, true, 0, "U = -0.5"},
        {"a large value in exponent form",
         {"F", "", 1.5e12, "N", ""},
         true,
         CF_TEXT,
         "F\t1.5e+12\tN"},
        {"a separator and quotes inside a name stay one column",
         {"Flux, \"total\"", "", 1.0, "Wb", ""},
         true,
         csv,
         "\"Flux, \"\"total\"\"\",1,Wb",
         {"Flux, \"total\"", "1", "Wb"}},
        {"a line break inside a comment stays one column",
         {"a", "", kNone, "", "two\nlines"},
         true,
         csv,
         "a,\"(two\nlines)\"",
         {"a", "(two\nlines)"}},
        {"a carriage return is quoted too",
         {"a\rb", "", kNone, "", ""},
         true,
         csv,
         "\"a\rb\"",
         {"a\rb"}},
        {"markup goes before quoting", {"{-,}x", "", kNone, "", ""}, true, csv, "\",x\"", {",x"}},
        {"tab-separated text quotes nothing",
         {"Flux, total", "", 1.0, "Wb", ""},
         true,
         CF_TEXT,
         "Flux, total\t1\tWb"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CTreeItemFormatted item(0, row.item.name, row.item.qualifier, row.item.value,
                                      row.item.unit, row.item.comment);
        // The old content must be gone afterwards: GetText replaces the string and does not
        // append, even when the result is empty.
        std::string text = "stale";
        item.GetText(text, row.strip, row.format);
        EXPECT_EQ(text, row.text);
        if (!row.columns.empty()) {
            EXPECT_EQ(CsvFields(text), row.columns);
        }
    }
    // The comma rows above hold only for this separator.
    EXPECT_EQ(ListSeparator(), ',');
    const CTreeItemFormatted sameImage(0, "x", "", kNone, "", "", 4);
    EXPECT_EQ(sameImage.m_nSelectedImage, 4) << "a negative selected image is the image";
}

// ---------------------------------------------------------------------------

// The value windows' kind of provider: the items are CTreeItemFormatted.
class ValueProvider : public CItemInfoProviderIntrinsic {
  public:
    explicit ValueProvider(CTreeCtrl* tree) : CItemInfoProviderIntrinsic(tree), m_tree(tree) {}
    void GetItemText(std::string& text, HTREEITEM item, bool strip, UINT format) override {
        Item(item)->GetText(text, strip, format);
    }
    // The markup stays in the label, because the drawing code needs it to place subscripts and
    // superscripts.
    void GetLabel(std::string& label, HTREEITEM item) override {
        Item(item)->GetText(label, false, 0);
    }

  private:
    // The item data is taken as the object's address without a check, so each entry of the tree
    // has to be inserted with one, as the fixture's Insert does.
    CTreeItemFormatted* Item(HTREEITEM item) {
        return reinterpret_cast<CTreeItemFormatted*>(m_tree->GetItemData(item));
    }
    CTreeCtrl* m_tree;
};

class FormattedView : public CTreeViewFormatted {
  public:
    void PostNcDestroy() override {}  // owned by the test
    // Answers the two label edit notifications itself and leaves the rest to the base class. A
    // true return means handled, with the answer to the control in `*result`.
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The message is tested first because lParam points to a notification header only for
        // WM_NOTIFY; for other messages the pointer must not be followed.
        if (message == WM_NOTIFY && header->code == TVN_BEGINLABELEDIT) {
            if (attachLabelEdit) AttachLabelEdit();
            *result = 0;
            return true;
        }
        if (message == WM_NOTIFY && header->code == TVN_ENDLABELEDIT) {
            const auto* info = reinterpret_cast<const NMTVDISPINFO*>(lParam);
            // A null text reports a cancelled edit. The answer 1 below accepts the text, so the
            // control stores it as the item's new label.
            ended.push_back(info->item.pszText != nullptr ? info->item.pszText : "<cancelled>");
            *result = 1;
            return true;
        }
        return CTreeViewFormatted::OnChildNotify(message, wParam, lParam, result);
    }
    // False leaves the tree's edit control without the view's label edit, to show what the
    // accelerators then do to its keys.
    bool attachLabelEdit = true;
    std::vector<std::string> ended;
};

// A frame whose accelerators take Delete, Return and Escape.
class AcceleratedFrame : public CFrameWindow {
  public:
    void PostNcDestroy() override {}
    // A true return swallows the key before it is dispatched, so the focused window never sees it.
    // The count shows which keys got this far.
    bool PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN &&
            (msg->wParam == VK_DELETE || msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
            ++accelerated;
            return true;
        }
        return CFrameWindow::PreTranslateMessage(msg);
    }
    int accelerated = 0;
};

// A window of another program that takes text.
class TextTarget : public COleDropTarget {
  public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) override {
        // Counts entries into the window, not moves over it, so one drag across it gives 1.
        ++asked;
        return DROPEFFECT_COPY;
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override {
        return DROPEFFECT_COPY;
    }
    // Takes each format that is offered and leaves the other string empty. The bytes are copied
    // with their terminating null, which the expected texts carry too.
    bool OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
        if (auto bytes = data->GetGlobalData(CF_TEXT)) text.assign(bytes->begin(), bytes->end());
        if (auto bytes = data->GetGlobalData(RegisterClipboardFormat("Csv")))
            csv.assign(bytes->begin(), bytes->end());
        return true;
    }
    int asked = 0;
    std::string text, csv;
};

class FormattedViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Values", WS_OVERLAPPED,
                                   CRect(0, 0, 360, 320), nullptr, 0));
        ASSERT_TRUE(view.CreateView(&frame, nullptr, AFX_IDW_PANE_FIRST,
                                    WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS |
                                        TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS));
        frame.ShowWindow(SW_SHOW);
        frame.RecalcLayout();
        view.OnInitialUpdate();
        // The provider needs the tree control, so it is made once the view's window exists.
        provider = std::make_unique<ValueProvider>(&view.GetTreeCtrl());
        view.SetProvider(provider.get());
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        // The view must let go of the provider first: members are destroyed in reverse order, so
        // the provider goes before the view that points to it.
        view.SetProvider(nullptr);
        frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // Stores the label with its markup as the control's own text and the object's address as the
    // item data. The object has to outlive its use in the tree.
    HTREEITEM Insert(CTreeItemFormatted& item, HTREEITEM parent = TVI_ROOT) {
        std::string label;
        item.GetText(label, false, 0);
        return view.GetTreeCtrl().InsertItem(TVIF_TEXT | TVIF_PARAM, label, 0, 0, 0, 0,
                                             reinterpret_cast<LPARAM>(&item), parent, TVI_LAST);
    }
    CPoint LabelCentre(HTREEITEM item) {
        CRect r;
        EXPECT_TRUE(view.GetTreeCtrl().GetItemRect(item, &r, true));
        return r.CenterPoint();
    }
    bool Selected(HTREEITEM item) {
        return (view.GetTreeCtrl().GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
    }

    AcceleratedFrame frame;
    FormattedView view;
    std::unique_ptr<ValueProvider> provider;
};

TEST_F(FormattedViewTest, ShiftAndCtrlSelectSeveralItems) {
    CTreeItemFormatted ia(0, "A"), ib(0, "B"), ic(0, "C"), id(0, "D"), ie(0, "E"), ic1(0, "c1");
    const HTREEITEM a = Insert(ia), b = Insert(ib), c = Insert(ic), d = Insert(id), e = Insert(ie);
    // c1 sits in a branch that is never expanded. A range from B to E must pass over it.
    const HTREEITEM c1 = Insert(ic1, c);
    const std::vector<std::pair<const char*, HTREEITEM>> all = {{"A", a}, {"B", b}, {"C", c},
                                                                {"D", d}, {"E", e}, {"c1", c1}};
    enum class Act { Click, CtrlClick, ShiftClick, ShiftDown, Down };
    struct Row {
        const char* name;
        Act act;
        HTREEITEM item;
        std::string selected;  // the names of the selected items
        // The item a Shift selection starts from. Plain and Ctrl clicks move it; Shift with a
        // click or a key leaves it where it is.
        HTREEITEM anchor;
    };
    // Applied in order.
    const Row rows[] = {
        {"a plain click selects one item", Act::Click, b, "B", b},
        {"Ctrl adds an item", Act::CtrlClick, d, "BD", d},
        {"Ctrl on a selected item clears it only", Act::CtrlClick, b, "D", b},
        {"Shift ranges from the last plain or Ctrl click", Act::ShiftClick, e, "BCDE", b},
        {"Ctrl on the caret item clears it", Act::CtrlClick, e, "BCD", e},
        {"Shift ranges upwards too", Act::ShiftClick, a, "ABCDE", e},
        {"a plain click clears the others", Act::Click, c, "C", c},
        {"Shift with a key ranges over the items shown", Act::ShiftDown, nullptr, "CD", c},
        {"a plain key selects one item", Act::Down, nullptr, "E", e},
    };
    // Each row starts from the selection and anchor the one before left. After Ctrl on B the
    // anchor is B although B is no longer selected, so Shift on E gives "BCDE". Near the end,
    // Shift+Down takes the caret from C to D, and the plain Down goes on to E.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        switch (row.act) {
            case Act::Click:
                InputSim::Click(&view, LabelCentre(row.item));
                break;
            case Act::CtrlClick:
                InputSim::Click(&view, LabelCentre(row.item), false, InputSim::kControl);
                break;
            case Act::ShiftClick:
                InputSim::Click(&view, LabelCentre(row.item), false, InputSim::kShift);
                break;
            case Act::ShiftDown:
                InputSim::PressKey(&view, VK_DOWN, InputSim::kShift);
                break;
            case Act::Down:
                InputSim::PressKey(&view, VK_DOWN);
                break;
        }
        std::string selected;
        // The names are collected in the fixed order of `all`, so the result does not depend on
        // the order of the clicks.
        for (const auto& [name, item] : all)
            if (Selected(item)) selected += name;
        EXPECT_EQ(selected, row.selected);
        EXPECT_EQ(view.GetAnchor(), row.anchor);
    }
}

// Four value items selected, one of them inside a branch collapsed since.
class SelectionTest : public FormattedViewTest {
  protected:
    void SetUp() override {
        FormattedViewTest::SetUp();
        a = Insert(ia);
        b = Insert(ib);
        group = Insert(ig);
        hidden = Insert(ih, group);
        d = Insert(id);
        CTreeCtrl& tree = view.GetTreeCtrl();
        // The group has to be open for now, because the hidden item needs a visible label to be
        // clicked.
        tree.Expand(group, TVE_EXPAND);
        // The plain click starts a new selection, and the Ctrl clicks after it add one item each.
        InputSim::Click(&view, LabelCentre(a));
        InputSim::Click(&view, LabelCentre(b), false, InputSim::kControl);
        InputSim::Click(&view, LabelCentre(hidden), false, InputSim::kControl);
        InputSim::Click(&view, LabelCentre(d), false, InputSim::kControl);
        // The user closes the group by its button.
        CRect label;
        tree.GetItemRect(group, &label, true);
        // The button lies half an indent left of the label: with an indent of 20 the click lands
        // 10 pixels before it. The click must leave the selection alone, which the assertions
        // below make sure of.
        InputSim::Click(&view, CPoint(label.left - static_cast<int>(tree.GetIndent()) / 2,
                                      label.CenterPoint().y));
        ASSERT_EQ(tree.GetItemState(group, TVIS_EXPANDED), 0u);
        ASSERT_TRUE(Selected(hidden)) << "collapsing kept the hidden item's selection";
        ASSERT_TRUE(Selected(a) && Selected(b) && Selected(d) && !Selected(group));
    }

    CTreeItemFormatted ia{0, "B{-x}", "centre", 1.25, "T", ""};
    // The comma and the quotes in the name force quoting in the Csv text, while the tab-separated
    // text takes them as they are.
    CTreeItemFormatted ib{0, "Flux, \"total\"", "", 2.5e-3, "Wb", ""};
    CTreeItemFormatted ig{0, "Group"};
    CTreeItemFormatted ih{0, "H{-y}", "", 3.0, "A/m", ""};
    CTreeItemFormatted id{0, "E{+2}", "", 4.0, "V{+2}/m{+2}", "sq"};
    HTREEITEM a = nullptr, b = nullptr, group = nullptr, hidden = nullptr, d = nullptr;

    // The copy data of a, b and d: markup removed, collapsed branches skipped.
    const std::string kText = std::string(
                                  "Bx\tcentre\t1.25\tT\r\n"
                                  "Flux, \"total\"\t0.0025\tWb\r\n"
                                  "E2\t4\tV2/m2\t(sq)") +
                              '\0';
    // Lines are divided by CR LF with none after the last, and one null ends the data. The null is
    // added separately, because a string built from a literal stops at the first null.
    const std::string kCsv = std::string(
                                 "Bx,centre,1.25,T\r\n"
                                 "\"Flux, \"\"total\"\"\",0.0025,Wb\r\n"
                                 "E2,4,V2/m2,(sq)") +
                             '\0';
};

TEST_F(SelectionTest, CopyingGivesTheShownSelectedItemsInBothFormats) {
    // The hidden item is still selected in the control, but the list leaves it out. The rest come
    // in the order of the tree.
    EXPECT_EQ(view.GetSelectedItems(), (std::vector<HTREEITEM>{a, b, d}));
    CCmdUI ui;
    ui.m_nID = ID_EDIT_COPY;
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_COPY, CN_UPDATE_COMMAND_UI, &ui, nullptr));
    EXPECT_TRUE(ui.m_bEnabled);
    ASSERT_TRUE(view.OnCmdMsg(ID_EDIT_COPY, CN_COMMAND, nullptr, nullptr));
    ASSERT_TRUE(OpenClipboard(nullptr));
    const auto text = GetClipboardData(CF_TEXT);
    const auto csv = GetClipboardData(view.GetCsvFormat());
    // Both formats are read and the clipboard closed before anything is asserted, so a failure
    // cannot leave it open for later tests.
    CloseClipboard();
    ASSERT_TRUE(text.has_value());
    ASSERT_TRUE(csv.has_value());
    EXPECT_EQ(std::string(text->begin(), text->end()), kText);
    EXPECT_EQ(std::string(csv->begin(), csv->end()), kCsv);
    // Each line keeps its columns.
    const std::string firstLines = kCsv.substr(0, kCsv.find("\r\nE2"));
    // The first cut drops the third line and the terminating null, and this one steps over the
    // first line and its two line-end characters. CsvFields reads a single line, so it must get
    // the second one alone.
    const std::string second = firstLines.substr(firstLines.find("\r\n") + 2);
    EXPECT_EQ(CsvFields(second), (std::vector<std::string>{"Flux, \"total\"", "0.0025", "Wb"}));
}

TEST_F(SelectionTest, DraggingOffersTheCopyDataAndTheViewRefusesItsOwnDrop) {
    EXPECT_EQ(GetDropTarget(view.m_hWnd), &view.GetDropTarget()) << "on the view itself";
    EXPECT_EQ(GetDropTarget(frame.m_hWnd), nullptr) << "not on the main window";

    CWnd other;
    // Placed to the right of the frame, which is 360 wide, so that the two windows do not overlap.
    ASSERT_TRUE(other.CreateEx(0, kCustomWindowClass, "Spreadsheet", WS_OVERLAPPED,
                               CRect(400, 0, 600, 200), nullptr, 0));
    other.ShowWindow(SW_SHOW);
    TextTarget target;
    ASSERT_TRUE(target.Register(&other));

    // The drag runs its own loop and comes back when the button is released, so the moves and the
    // release over the destination are posted before it starts. The move of 12 pixels from the
    // press turns it into a drag. Pumping at the end runs whatever is still queued.
    const auto drag = [this](CWnd* over) {
        WinApp::PostTask([over] { InputSim::MouseMove(over, CPoint(30, 30), true); });
        WinApp::PostTask([over] { InputSim::MouseMove(over, CPoint(31, 30), true); });
        WinApp::PostTask([over] { InputSim::MouseUp(over, CPoint(31, 30)); });
        const CPoint start = LabelCentre(a);
        InputSim::MouseDown(&view, start, false);
        InputSim::MouseMove(&view, CPoint(start.x + 12, start.y), true);
        InputSim::MouseUp(&view, CPoint(start.x + 12, start.y));
        WinApp::PumpUntilIdle();
    };

    // Dropped on the view itself: nothing happens.
    drag(&view);
    EXPECT_EQ(target.asked, 0);
    // The press on an item that was already selected did not reduce the selection to that item.
    EXPECT_EQ(view.GetSelectedItems(), (std::vector<HTREEITEM>{a, b, d}));
    // All five entries are still there, so the drop neither moved nor copied an item.
    EXPECT_EQ(view.GetTreeCtrl().GetCount(), 5u);

    // Dropped on a program that takes text: it gets the copy data.
    drag(&other);
    EXPECT_EQ(target.asked, 1);
    EXPECT_EQ(target.text, kText);
    EXPECT_EQ(target.csv, kCsv);
    EXPECT_FALSE(view.IsDragging());

    // The dragged picture: the three labels under each other.
    CSurface image;
    ASSERT_TRUE(view.BuildDragImage(image));
    int widest = 0, height = 0;
    for (HTREEITEM h : {a, b, d}) {
        CRect r;
        view.GetTreeCtrl().GetItemRect(h, &r, true);
        widest = std::max(widest, r.Width());
        height += r.Height();
    }
    // One indent is added to the widest label, and the height is the sum of the rows without the
    // hidden item.
    EXPECT_EQ(image.Width(), widest + static_cast<int>(view.GetTreeCtrl().GetIndent()));
    EXPECT_EQ(image.Height(), height);
    // The target is a local object, so it is unregistered while its window still exists.
    target.Revoke();
    other.DestroyWindow();
}

TEST_F(FormattedViewTest, LabelsAreDrawnOverTheRowsInTheSelectionColours) {
    CTreeItemFormatted ia(0, "A{-x}", "", 1.0, "m", ""), ib(0, "B{-y}", "", 2.0, "m", "");
    const HTREEITEM a = Insert(ia), b = Insert(ib);
    CTreeCtrl& tree = view.GetTreeCtrl();

    // Rows leave room for a subscript and a superscript under and over
    // the 8-point text.
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    CFont font;
    // The size is given in tenths of a point, so 80 means 8 points.
    font.CreatePointFont(80, "MS Sans Serif");
    measure.SelectObject(&font);
    TEXTMETRIC tm;
    measure.GetTextMetrics(&tm);
    EXPECT_GE(tree.GetItemHeight(), tm.tmHeight + 6 + 2);

    view.SetFocus();
    InputSim::Click(&view, LabelCentre(b));
    WinApp::PumpUntilIdle();
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // An assertion, because the pixel checks below make sense only with the focused colours in
    // use.
    ASSERT_EQ(view.GetCurrentColours()[1], highlight) << "focused";
    CSurface shown;
    ASSERT_TRUE(view.RenderToSurface(shown));
    CRect rb, ra;
    tree.GetItemRect(b, &rb, true);
    tree.GetItemRect(a, &ra, true);
    // The pixel just inside the corner of the label shows the background, ahead of the first
    // letter.
    EXPECT_EQ(shown.GetPixel(rb.left + 1, rb.top + 1), highlight);
    EXPECT_EQ(shown.GetPixel(ra.left + 1, ra.top + 1), window);
    int textPixels = 0, rightmost = 0;
    for (int y = rb.top + 1; y < rb.bottom - 1; ++y) {
        for (int x = rb.left + 1; x < rb.right - 1; ++x) {
            // Every pixel that differs from the highlight counts as text. The loops stay one pixel
            // inside the rectangle, so its edge is not counted.
            if (shown.GetPixel(x, y) == highlight) continue;
            ++textPixels;
            rightmost = std::max(rightmost, x);
        }
    }
    EXPECT_GT(textPixels, 10) << "the label is drawn on the highlight";
    // The label is the formatted text, narrower than its markup drawn as
    // plain text (which the control drew first) by more than the braces.
    auto* treeFont = reinterpret_cast<CFont*>(view.SendMessage(WM_GETFONT));
    // A null answer means the control has no font of its own, so the stock font is measured
    // instead.
    if (treeFont == nullptr) treeFont = dynamic_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT));
    measure.SelectObject(treeFont);
    const int plainWidth = measure.GetTextExtent(tree.GetItemText(b)).cx;
    // The plain text is measured with its braces and sign. Taking the width of "{-}" off gives
    // where "By" would end with a full-size y, and the smaller subscript has to end before that.
    EXPECT_LT(rightmost, rb.left + 2 + plainWidth - measure.GetTextExtent("{-}").cx);

    // Unfocused, a tree that always shows its selection uses the unfocused pair.
    frame.SetFocus();
    WinApp::PumpUntilIdle();
    TreeSelectionColours system;
    system.TakeFromSystem();
    ASSERT_TRUE(view.RenderToSurface(shown));
    EXPECT_EQ(shown.GetPixel(rb.left + 1, rb.top + 1), system.UnfocusedAlways()[1]);
}

// A label the view does not show whole gets the view's own tip: the
// formatted label (markup turned into subscripts, not shown as braces) on
// the window colour in the item's text colour, bold for a bold item, and
// the tip fits what it draws.
TEST_F(FormattedViewTest, ACutOffLabelShowsItsFormattedLabelInTheTip) {
    // Long enough to run past the right edge of the window, since the tip is meant for labels that
    // are cut off.
    const std::string name = "Flux density component B{-x} along the contour of the outer shell";
    CTreeItemFormatted plain(0, name, "", 1.25, "T", ""), bold(0, name, "", 1.25, "T", "");
    const HTREEITEM items[] = {Insert(plain), Insert(bold)};
    CTreeCtrl& tree = view.GetTreeCtrl();
    tree.SetItemState(items[1], TVIS_BOLD, TVIS_BOLD);
    WinApp::PumpUntilIdle();
    CWnd* tips = tree.GetToolTips();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(view.GetToolTip().m_hWnd, tips->m_hWnd) << "the view paints the tree's own tip";

    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    int inkWidth[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "normal item" : "bold item");
        CRect label;
        ASSERT_TRUE(tree.GetItemRect(items[i], &label, true));
        CRect client;
        view.GetClientRect(&client);
        ASSERT_GT(label.right, client.right) << "the label runs past the window's edge";
        // 20 pixels into the label is a point on the text that is still inside the window.
        const CPoint at(label.left + 20, label.CenterPoint().y);
        InputSim::MouseMove(&view, at);
        InputSim::ShowToolTip(&view, at);
        ASSERT_TRUE(tips->IsWindowVisible());
        CSurface shot;
        ASSERT_TRUE(tips->RenderToSurface(shot));
        EXPECT_EQ(shot.GetPixel(0, 0), window) << "the window colour, not the tip colour";
        // The limits start reversed, so the first inked pixel replaces both of them.
        int left = shot.Width(), right = -1, inked = 0;
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x)
                if (shot.GetPixel(x, y) != window) {
                    ++inked;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GT(inked, 0);
        EXPECT_GE(left, 2) << "drawn from (2, 2)";
        inkWidth[i] = right - left + 1;
        // The label as the tree draws it, in the tip's font: the tip is as
        // wide as that at least and the ink stays inside it.
        std::string shown;
        // The expected size is worked out from the same label and the same font as the tip, not
        // from fixed numbers that would depend on the installed fonts.
        view.GetProvider().GetLabel(shown, items[i]);
        CClientDC dc(&view);
        CFont* old = dc.SelectObject(view.LabelFont(dc, i == 1));
        CBitmapControl control;
        const CRect rendered = control.Render(shown, &dc, &dc);
        // The width of the label with its braces drawn as plain characters. Ink as wide as this
        // would mean that the markup was not turned into a subscript.
        const int literal = dc.GetTextExtent(shown).cx;
        // The old font is put back before the device context is released at the end of the round.
        if (old != nullptr) dc.SelectObject(old);
        EXPECT_GE(shot.Width(), rendered.Width() + 5);
        EXPECT_LE(inkWidth[i], rendered.Width());
        EXPECT_LT(inkWidth[i], literal) << "the braces are markup, not text";
        bool textColour = false;
        for (int y = 0; y < shot.Height() && !textColour; ++y)
            for (int x = 0; x < shot.Width() && !textColour; ++x) textColour = shot.GetPixel(x, y) == text;
        EXPECT_TRUE(textColour) << "drawn in the item's text colour";
        // The mouse leaves between the rounds, so the bold item's tip does not build on the one
        // still showing.
        InputSim::MouseLeave(&view);
        WinApp::PumpUntilIdle();
    }
    // Both items have the same text, so the extra width can come only from the bold font.
    EXPECT_GT(inkWidth[1], inkWidth[0]) << "the bold item's tip is drawn bold";
}

TEST_F(FormattedViewTest, TheLabelEditTakesItsKeysBeforeTheAccelerators) {
    CTreeItemFormatted item(0, "abcd");
    const HTREEITEM h = Insert(item);
    struct Row {
        const char* name;
        bool attach;
        UINT key;
        bool stillEditing;
        std::string textWhileEditing;
        std::vector<std::string> ended;
        // How many keys the frame's accelerators took: 1 only in the row where the label edit is
        // not attached.
        int accelerated;
    };
    const Row rows[] = {
        {"Delete deletes in the edit", true, VK_DELETE, true, "bcd", {}, 0},
        {"without the label edit an accelerator takes Delete",
         false,
         VK_DELETE,
         true,
         "abcd",
         {},
         1},
        {"Return ends the edit with its text", true, VK_RETURN, false, "", {"abcd"}, 0},
        {"Escape cancels", true, VK_ESCAPE, false, "", {"<cancelled>"}, 0},
        {"Down ends the edit first", true, VK_DOWN, false, "", {"abcd"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view.attachLabelEdit = row.attach;
        view.ended.clear();
        frame.accelerated = 0;
        // An earlier row may have ended its edit with a text the control accepted, so the label is
        // set again for each row.
        view.GetTreeCtrl().SetItemText(h, "abcd");
        CWnd* edit = view.GetTreeCtrl().EditLabel(h);
        ASSERT_NE(edit, nullptr);
        // EditLabel sends the begin notification before it returns, so the label edit is already
        // attached to the control's window, or not, as the row asked.
        EXPECT_EQ(view.GetLabelEdit().m_hWnd == edit->m_hWnd, row.attach);
        // The caret goes before the first letter with nothing selected, so Delete takes just the
        // "a" and leaves "bcd".
        edit->SendMessage(EM_SETSEL, 0, 0);
        InputSim::PressKey(edit, row.key);
        WinApp::PumpUntilIdle();
        CWnd* still = view.GetTreeCtrl().GetEditControl();
        EXPECT_EQ(still != nullptr, row.stillEditing);
        if (still != nullptr) {
            EXPECT_EQ(still->GetWindowText(), row.textWhileEditing);
            // Cancelling here adds "<cancelled>" to the list. It comes from the clean-up and not
            // from the key under test, so the list is emptied again.
            view.GetTreeCtrl().EndEditLabelNow(true);
            view.ended.clear();
        }
        EXPECT_EQ(view.ended, row.ended);
        EXPECT_EQ(frame.accelerated, row.accelerated);
        // The view must not keep the handle of a destroyed edit, whether the key or the clean-up
        // ended it.
        EXPECT_EQ(view.GetLabelEdit().m_hWnd, nullptr) << "the edit is gone";
    }
}

}  // namespace
