// The values window on solved examples, driven as a user drives it: points
// picked, contours handed over the way the field view hands them, items
// double-clicked, coordinates typed into the label editor, update hints
// sent by the results document, copies taken from the clipboard.
//
// The window is a view of the results document in a plain frame (no field
// picture); it then integrates the contour given with SetContour.

#include "post/views/values_wnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/clipboard.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/views/integral_chapter.h"
#include "post/views/local_values_chapter.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"

namespace {

using namespace ShowSpace;
using post_views_test::kPi;

// A frame holding a values window on `doc`.
class ValuesHost {
  public:
    // Builds the window in the order it needs: frame, view on the document, layout, then the
    // initial update that fills the tree. The checks are EXPECT ones because the framework's
    // ASSERT macros return from the function, which a constructor does not allow.
    explicit ValuesHost(ShowDoc& doc) {
        EXPECT_TRUE(WinApp::EnsureStarted());
        frame = new CFrameWindow;
        EXPECT_TRUE(frame->CreateEx(0, kCustomWindowClass, "Values", WS_OVERLAPPED,
                                    CRect(0, 0, 460, 720), nullptr, 0));
        wnd = new CValuesWnd;
        EXPECT_TRUE(wnd->CreateView(frame, &doc));
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
        wnd->OnInitialUpdate();
        WinApp::PumpUntilIdle();
    }
    // Destroying the frame posts work of its own; pumping here finishes it before the next host or
    // document comes into play.
    ~ValuesHost() {
        frame->DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    // A copy would hold the same frame, and its destructor would destroy that frame a second time.
    ValuesHost(const ValuesHost&) = delete;
    ValuesHost& operator=(const ValuesHost&) = delete;

    CLocalValuesChapter& Local() { return *wnd->GetLocalChapter(); }
    CIntegralValuesChapter& Integrals() { return *wnd->GetIntegralChapter(); }
    CTreeCtrl& Tree() { return wnd->GetTreeCtrl(); }

    // The (level, key) pairs of a chapter's items in list order.
    static std::vector<std::pair<int, int>> Layout(const CValuesChapter& chapter) {
        // Comparing levels together with keys catches an item that is present but hangs at the
        // wrong depth, which a list of keys alone would miss.
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < chapter.ItemCount(); ++i)
            out.emplace_back(chapter.ItemAt(i)->GetLevel(), chapter.ItemAt(i)->GetKey());
        return out;
    }
    // The keys of the tree items below an item, in tree order.
    std::vector<int> ChildKeys(const CValuesItem* item) {
        // Reads the tree control itself rather than the chapter's list, so it shows the order the
        // user sees. Grandchildren are not visited, and a null item gives an empty list, which
        // makes the caller's comparison fail instead of crashing.
        std::vector<int> keys;
        if (item == nullptr) return keys;
        for (HTREEITEM h = Tree().GetChildItem(item->GetTreeItem()); h != nullptr;
             h = Tree().GetNextSiblingItem(h))
            keys.push_back(static_cast<int>(Tree().GetItemData(h)));
        return keys;
    }
    bool Expanded(const CValuesItem* item) {
        return (Tree().GetItemState(item->GetTreeItem(), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    }
    // The point is in the window's client coordinates and is measured at the time of the call.
    // Take it anew after items were opened or closed above the item, since those move its line.
    CPoint LabelCentre(const CValuesItem* item) {
        CRect r;
        EXPECT_TRUE(Tree().GetItemRect(item->GetTreeItem(), &r, true));
        return r.CenterPoint();
    }
    void DoubleClick(const CValuesItem* item) {
        InputSim::DoubleClick(wnd, LabelCentre(item));
        WinApp::PumpUntilIdle();
    }
    // The sub-tree of an integral code, or null when it is not listed.
    CValuesSubTree* SubTree(int code) {
        // Integral codes and item keys differ by a fixed base: code 12 is the item with key 2012.
        // An item that is found but is not a sub-tree gives null as well.
        return dynamic_cast<CValuesSubTree*>(Integrals().FindItem(ValuesKey::kIntegralBase + code));
    }
    // Shows the integrals as a double click on the chapter's root does.
    void ShowIntegrals() { DoubleClick(Integrals().GetRootItem()); }

    CFrameWindow* frame = nullptr;
    CValuesWnd* wnd = nullptr;
};

// A circle of two counter-clockwise half arcs, or clockwise ones.
void AddCircle(CContour& contour, float r, bool clockwise = false) {
    // The sign of the sweep decides which side the contour encloses. From (r, 0) to (-r, 0) a
    // sweep of +pi passes through (0, r), one of -pi through (0, -r); the second arc returns by
    // the other half.
    CBranch* b = contour.AddBranch();
    const double sweep = clockwise ? -kPi : kPi;
    b->AddLinePart(r, 0, 0, nullptr, -r, 0, 0, nullptr, sweep);
    b->AddLinePart(-r, 0, 0, nullptr, r, 0, 0, nullptr, sweep);
    contour.Recompute();
}

// A sweep of 0 makes the piece straight. Each call starts a branch of its own, so two calls do not
// join into one path.
void AddLine(CContour& contour, FloatPoint a, FloatPoint b) {
    contour.AddBranch()->AddLinePart(a.x, a.y, 0, nullptr, b.x, b.y, 0, nullptr, 0.0);
    contour.Recompute();
}

std::string Line(const std::string& text, int n) {
    // Lines count from 0: for "a\nb\nc" and n = 1 the start moves to 2 and the result is "b". The
    // last line needs no line feed at its end. When the text has too few lines, find gives npos,
    // adding 1 wraps to 0, and the count starts over at the first line.
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

// Begins with one empty part, so n separators give n + 1 parts and empty fields are kept: "a;;b"
// splits into "a", "" and "b". An empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// ---------------------------------------------------------------------------
// The coaxial capacitor, solved once for the suite.

class CoaxValues : public post_test::SolvedCoaxSuite {
  protected:
    // Runs once before the suite's first test. The tests then share one document, so a test that
    // changes its units or coordinates has to set them back.
    static void SetUpTestSuite() { s_example = new post_test::SolvedExample("coaxial", 1e-3); }
    ShowDoc& Doc() { return s_example->Doc(); }
    // The solution is made once, but its success is asserted before each test, so a failed one is
    // reported with its error text instead of as wrong values.
    void SetUp() override { ASSERT_TRUE(s_example->Ok()) << s_example->Error(); }
};

TEST_F(CoaxValues, EndToEndTheChargeIntegralGivesTheCapacitance) {
    // The capacitor as the example file has it: the radii of its two
    // circles, the permittivity of its one block, the inner voltage.
    ShowDoc& doc = Doc();
    // The starting values lie outside any real radius, so the first vertex replaces both.
    // Afterwards a is the smallest and b the largest distance from the origin, in metres.
    double a = 1e30, b = 0.0;
    for (const PostVertex& v : doc.m_Vertices) {
        const double r = std::hypot(v.point.x, v.point.y) / doc.GetUnitsPerMetre();
        a = std::min(a, r);
        b = std::max(b, r);
    }
    // With a single block the permittivity of block 0 holds for the whole space between the
    // circles, which the formula below requires.
    ASSERT_EQ(doc.m_BlockData.size(), 1u);
    const double eps = doc.m_BlockData[0].material[0];
    const double U = Examples::Setup::kCoaxU;
    // Ties the radii read from the file to the constants other tests use. If the example changes,
    // this fails first, and not the capacitance.
    ASSERT_NEAR(a, Examples::Setup::kCoaxA, 1e-6);
    ASSERT_NEAR(b, Examples::Setup::kCoaxB, 1e-6);
    // The capacitance of a coaxial line per metre of its length. It does not depend on the radius
    // of the contour, so any circle between the conductors has to give it.
    const double capacitance = 2 * kPi * eps / std::log(b / a);

    ValuesHost host(doc);
    CContour circle(&doc);
    AddCircle(circle, static_cast<float>(0.015 * doc.GetUnitsPerMetre()));
    host.wnd->SetContour(&circle);
    host.ShowIntegrals();
    CValuesSubTree* charge = host.SubTree(5);
    ASSERT_NE(charge, nullptr);
    // The resource text has several lines; its second one, number 1, is the caption.
    EXPECT_EQ(charge->m_strName, Line(LoadResString(35225), 1));
    host.DoubleClick(charge);
    ASSERT_EQ(charge->Children().size(), 1u);
    EXPECT_TRUE(host.Expanded(charge));
    const CValuesItem* value = charge->Children()[0];
    EXPECT_EQ(value->m_strQualifier, "Q");
    EXPECT_EQ(value->m_strUnit, "C");
    // The integral gives the charge, so dividing by the voltage between the conductors gives the
    // capacitance. One percent leaves room for the error of the mesh.
    EXPECT_NEAR(value->m_dValue / U, capacitance, 1e-2 * capacitance);
}

TEST_F(CoaxValues, ContoursOfferWhatTheyEnclose) {
    ShowDoc& doc = Doc();
    const float r = static_cast<float>(0.015 * doc.GetUnitsPerMetre());
    CContour ccw(&doc), cw(&doc), open(&doc);
    AddCircle(ccw, r);
    AddCircle(cw, r, true);
    // Runs outward from r to 1.2 r along the x axis, so it has a length but closes around nothing.
    AddLine(open, {r, 0}, {r * 1.2f, 0});
    struct Row {
        const char* name;
        CContour* contour;
        std::vector<int> geometric, quantities;
    };
    // Electrostatics: 12, 1, 6, 8, 7 and 9 are region integrals.
    const Row rows[] = {
        {"counter-clockwise circle",
         &ccw,
         {2100, 2103, 2101, 2102},
         {2005, 2015, 2016, 2012, 2010, 2002, 2000, 2001, 2006, 2008, 2007, 2009, 2004, 2003}},
        {"clockwise circle: no region integrals",
         &cw,
         {2100, 2101},
         {2005, 2015, 2016, 2010, 2002, 2000, 2004, 2003}},
        {"open line", &open, {2100, 2101}, {2005, 2015, 2016, 2010, 2002, 2000, 2004, 2003}},
        {"the circle again: the region integrals come back",
         &ccw,
         {2100, 2101, 2103, 2102},
         {2005, 2015, 2016, 2010, 2002, 2000, 2004, 2003, 2012, 2001, 2006, 2008, 2007, 2009}},
    };
    // One host serves the whole table, because the order of the keys depends on what was listed
    // before.
    ValuesHost host(doc);
    host.wnd->SetContour(rows[0].contour);
    host.ShowIntegrals();
    // The rows build on each other. Items that still apply stay where they are, items that no
    // longer apply are removed, and returning ones are appended. So 2012 is fourth among the
    // quantities for the first circle, is missing for the clockwise circle and the open line, and
    // comes back behind 2003 in the last row. Reordering the rows changes the expected lists.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.wnd->SetContour(row.contour);
        // The field view tells its panes that the contour changed.
        doc.NotifyAllViewsTwoPhase(Hint::kPictureChanged);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(host.ChildKeys(host.Integrals().FindItem(ValuesKey::kGeometricGroup)),
                  row.geometric);
        EXPECT_EQ(host.ChildKeys(host.Integrals().FindItem(ValuesKey::kQuantityGroup)),
                  row.quantities);
        // The change of contour must not fold the chapter the user has open.
        EXPECT_TRUE(host.Expanded(host.Integrals().GetRootItem()));
    }
    // Without a contour: the message item alone.
    CContour none(&doc);
    // This contour exists but has no branch. It leads to the message item, and both groups with
    // their integrals are gone from the list.
    host.wnd->SetContour(&none);
    doc.NotifyAllViewsTwoPhase(Hint::kPictureChanged);
    EXPECT_EQ(ValuesHost::Layout(host.Integrals()),
              (std::vector<std::pair<int, int>>{{0, ValuesKey::kIntegralRoot},
                                                {1, ValuesKey::kNoContour}}));
}

TEST_F(CoaxValues, AnOpenValueIsComputedOnceAndHintsOnlyActOnTheirKinds) {
    ShowDoc& doc = Doc();
    CContour circle(&doc);
    AddCircle(circle, static_cast<float>(0.015 * doc.GetUnitsPerMetre()));
    ValuesHost host(doc);
    host.wnd->SetContour(&circle);
    host.ShowIntegrals();
    CIntegralValuesChapter& integrals = host.Integrals();
    CValuesSubTree* energy = host.SubTree(12);
    ASSERT_NE(energy, nullptr);
    // The counter is what tells a computed value from a cached one, since the number on the screen
    // would be the same in both cases.
    EXPECT_EQ(integrals.IntegrationCount(), 0) << "nothing is computed before it is opened";
    host.DoubleClick(energy);
    EXPECT_EQ(integrals.IntegrationCount(), 1);
    const double value = energy->Children().at(0)->m_dValue;
    host.DoubleClick(energy);  // closed
    EXPECT_FALSE(host.Expanded(energy));
    host.DoubleClick(energy);  // open again: from the cache
    EXPECT_TRUE(host.Expanded(energy));
    EXPECT_EQ(integrals.IntegrationCount(), 1);

    // The tree handle identifies the line. If it is the same after a hint, the value was written
    // into the existing item; a line removed and inserted again could have another one.
    const HTREEITEM child = energy->Children().at(0)->GetTreeItem();
    struct Row {
        const char* name;
        std::intptr_t hint;
        int integrations;  // after the hint
    };
    // The counts accumulate, so the order of the rows matters. The opening above made the first
    // integration, the five hints that must not act leave it at 1, the time layer raises it to 2
    // and the contour change to 3.
    const Row rows[] = {
        {"first pass of a contour change", Hint::kPictureChanged | Hint::kFirstPass, 1},
        {"first pass of a time layer", Hint::kTimeLayer | Hint::kFirstPass, 1},
        {"general", Hint::kGeneral, 1},
        {"view parameters", Hint::kViewParameters | Hint::kSecondPass, 1},
        {"circuit selection", Hint::kCircuitSelection | Hint::kSecondPass, 1},
        {"time layer: recomputed in place", Hint::kTimeLayer | Hint::kSecondPass, 2},
        {"contour change: rebuilt, the open value computed again",
         Hint::kPictureChanged | Hint::kSecondPass, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Sends a single pass directly, where a normal notification runs both, so that each row
        // shows whether that pass alone causes an integration.
        doc.UpdateAllViews(nullptr, row.hint, nullptr);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(integrals.IntegrationCount(), row.integrations);
        EXPECT_TRUE(host.Expanded(energy));
        ASSERT_EQ(energy->Children().size(), 1u);
        // Neither the field nor the contour has really changed, so a repeated integration has to
        // reproduce the number.
        EXPECT_DOUBLE_EQ(energy->Children()[0]->m_dValue, value);
        // The last row is left out: there the chapter is rebuilt, and the value's line need not
        // keep its handle.
        if (row.integrations == 1 || row.hint == (Hint::kTimeLayer | Hint::kSecondPass)) {
            EXPECT_EQ(energy->Children()[0]->GetTreeItem(), child) << "the same line";
        }
    }
}

TEST_F(CoaxValues, DoubleClickGoesToTheChapterThatHoldsTheItem) {
    ShowDoc& doc = Doc();
    const double k = doc.GetUnitsPerMetre();
    CContour circle(&doc);
    AddCircle(circle, static_cast<float>(0.015 * k));
    ValuesHost host(doc);
    host.wnd->SetContour(&circle);
    host.wnd->ShowLocalValuesAt(0.012 * k, 0.0);
    host.ShowIntegrals();
    // A coordinate item of the local chapter holds the caret.
    CValuesItem* x = host.Local().FindItem(ValuesKey::kX);
    ASSERT_NE(x, nullptr);
    // Puts the selection on an item that answers a double click by opening its editor. The click
    // on the integral must be judged by the item under the pointer, not by this earlier selection.
    host.Tree().SelectItem(x->GetTreeItem());
    CValuesSubTree* length = host.SubTree(100);
    ASSERT_NE(length, nullptr);
    host.DoubleClick(length);
    EXPECT_EQ(host.Tree().GetEditControl(), nullptr) << "the local chapter was not asked";
    // A sub-tree gets its child when it is first opened, so one child shows that the double click
    // reached the integral chapter.
    ASSERT_EQ(length->Children().size(), 1u);
    EXPECT_NEAR(length->Children()[0]->m_dValue, 2 * kPi * 0.015 * k, 1e-3 * 0.1 * k);
    EXPECT_EQ(host.Tree().GetSelectedItem(), length->GetTreeItem());

    // The local chapter's coordinate item opens its editor on the point.
    host.DoubleClick(x);
    CWnd* edit = host.Tree().GetEditControl();
    ASSERT_NE(edit, nullptr);
    // The editor starts with the text the chapter makes for the point, not with the caption shown
    // in the tree.
    EXPECT_EQ(edit->GetWindowText(), host.Local().EditText(ValuesKey::kX));
    // The argument cancels the edit: the point stays as it is and no editor is open when the host
    // goes.
    host.Tree().EndEditLabelNow(true);
    WinApp::PumpUntilIdle();
}

TEST_F(CoaxValues, CopyTextsUseTabsAndTheListSeparator) {
    ShowDoc& doc = Doc();
    CContour circle(&doc);
    AddCircle(circle, static_cast<float>(0.015 * doc.GetUnitsPerMetre()));
    ValuesHost host(doc);
    host.wnd->SetContour(&circle);
    // Fixed here so that the expected fields do not depend on the regional settings of the
    // machine.
    host.wnd->SetListSeparator(';');
    host.ShowIntegrals();
    CValuesSubTree* charge = host.SubTree(5);
    ASSERT_NE(charge, nullptr);
    host.DoubleClick(charge);
    ASSERT_EQ(charge->Children().size(), 1u);
    const CValuesItem* value = charge->Children()[0];
    // The copy command takes the selected item, so the value is clicked first. The command itself
    // is sent, not posted, and the clipboard is filled when the call returns.
    InputSim::Click(host.wnd, host.LabelCentre(value));
    WinApp::PumpUntilIdle();
    host.wnd->SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);

    ASSERT_TRUE(OpenClipboard(nullptr));
    // Both formats are read before the clipboard is closed, and the assertions come after that, so
    // a failing one cannot leave it open.
    const auto text = GetClipboardData(CF_TEXT);
    const auto csv = GetClipboardData(host.wnd->GetCsvFormat());
    CloseClipboard();
    ASSERT_TRUE(text.has_value() && csv.has_value());
    // Clipboard text ends with a zero byte. Left in, it would become part of the last field and
    // the unit would compare as different.
    const std::string plain(text->begin(), text->end() - 1);  // without the zero
    const std::string values(csv->begin(), csv->end() - 1);
    const std::string caption = Line(LoadResString(35225), 1);
    for (const auto& [name, copied, separator] :
         {std::tuple{"plain text", plain, '\t'}, std::tuple{"Csv", values, ';'}}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> fields = Split(copied, separator);
        // Four fields mean exactly three separators: caption, symbol, number and unit. A separator
        // inside the caption or the number would raise the count.
        ASSERT_EQ(fields.size(), 4u) << copied;
        EXPECT_EQ(fields[0], caption);
        EXPECT_EQ(fields[1], "Q");
        // The field has to be the bare number, so that another program can read it as one.
        EXPECT_EQ(fields[2].find("="), std::string::npos);
        // The tolerance is relative, as the text has fewer digits than the value in memory.
        EXPECT_NEAR(std::stod(fields[2]), value->m_dValue, 1e-4 * std::fabs(value->m_dValue));
        EXPECT_EQ(fields[3], "C");
    }
}

TEST_F(CoaxValues, TypedCoordinatesMoveThePoint) {
    ShowDoc& doc = Doc();
    const double k = doc.GetUnitsPerMetre();
    const float r = static_cast<float>(0.015 * k);
    ValuesHost host(doc);
    host.wnd->ShowLocalValuesAt(0.012 * k, 0.0);
    std::vector<std::string> boxes;
    // A real message box would wait for a user. This one notes its text and answers OK at once,
    // which lets a rejected row run to its end.
    const MessageBoxPresenter old = SetMessageBoxPresenter([&](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    });
    struct Row {
        const char* name;
        int key;
        std::string text;
        bool accepted;
        double x, y;  // the point after the edit (model units)
    };
    // The rows are built from this text, and the result is compared with r itself, which is why
    // the point is checked with a small tolerance.
    const std::string rs = NumberToFixedText(r, -12, 7);
    // Each edit sets both coordinates, whichever of the two items was opened, while the angle item
    // takes radius and angle. The rejected rows expect the point that the last accepted row left:
    // "r : 90" gives (0, r), and the three texts after it must not move it. New rows have to keep
    // this order in mind.
    const Row rows[] = {
        {"two numbers", ValuesKey::kX, "0 " + rs, true, 0.0, r},
        {"a semicolon between", ValuesKey::kY, rs + ";0", true, r, 0.0},
        {"a comma and blanks", ValuesKey::kX, "  -" + rs + " ,  0 ", true, -r, 0.0},
        {"polar: radius and 90 degrees", ValuesKey::kAngle, rs + " : 90", true, 0.0, r},
        {"three numbers", ValuesKey::kX, "1 2 3", false, 0.0, r},
        {"one number", ValuesKey::kY, rs, false, 0.0, r},
        {"a separator after two numbers", ValuesKey::kX, "0 " + rs + ";", false, 0.0, r},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied for each row, so the count below speaks of this edit alone.
        boxes.clear();
        // Looked up again in each round, because moving the point may rebuild the chapter's items.
        CValuesItem* item = host.Local().FindItem(row.key);
        ASSERT_NE(item, nullptr);
        host.wnd->EditItemLabel(item);
        CWnd* edit = host.Tree().GetEditControl();
        ASSERT_NE(edit, nullptr);
        edit->SetWindowText(row.text);
        // Enter goes to the editor, not to the tree, and ends the edit the way a user does.
        InputSim::PressKey(edit, VK_RETURN);
        WinApp::PumpUntilIdle();
        const CValuesItem* x = host.Local().FindItem(ValuesKey::kX);
        const CValuesItem* y = host.Local().FindItem(ValuesKey::kY);
        ASSERT_NE(x, nullptr);
        EXPECT_NEAR(x->m_dValue, row.x, 1e-6 * k);
        EXPECT_NEAR(y->m_dValue, row.y, 1e-6 * k);
        // Computed with pi/2 in floating point the cosine comes out near 6e-17 and not 0, so an
        // exact comparison shows that right angles are treated specially.
        if (row.key == ValuesKey::kAngle) {
            EXPECT_EQ(x->m_dValue, 0.0) << "cos 90 is exactly 0";
        }
        if (row.accepted) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(host.Tree().GetEditControl(), nullptr);
            // The potential of the coaxial field at the radius.
            const double potential = Examples::Setup::CoaxValue({row.x / k, row.y / k});
            EXPECT_NEAR(host.Local().FindItem(0)->m_dValue, potential, 1e-2 * potential);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], LoadResString(ValuesKey::kBadCoordinates));
            CWnd* again = host.Tree().GetEditControl();
            ASSERT_NE(again, nullptr) << "the editor opens again";
            // The rejected text is offered again as typed, so the user can correct it and need not
            // start over.
            EXPECT_EQ(again->GetWindowText(), row.text);
            // Cancelled, because accepting it would only reject the same text again, and the next
            // row needs an editor of its own.
            host.Tree().EndEditLabelNow(true);
            WinApp::PumpUntilIdle();
        }
    }
    // The presenter in place until now refers to locals of this test, so it must be replaced
    // before they go.
    SetMessageBoxPresenter(old);
}

TEST_F(CoaxValues, APointOutsideShowsItsMessageAndAUnitChangeKeepsTheValues) {
    ShowDoc& doc = Doc();
    const double k = doc.GetUnitsPerMetre();
    ValuesHost host(doc);
    host.wnd->ShowLocalValuesAt(0.005 * k, 0.0);  // inside the inner conductor
    // With no field at the point the chapter holds the message alone: no coordinates group and no
    // quantities.
    EXPECT_EQ(
        ValuesHost::Layout(host.Local()),
        (std::vector<std::pair<int, int>>{{0, ValuesKey::kLocalRoot}, {1, ValuesKey::kOutside}}));
    host.wnd->ShowLocalValuesAt(0.0, 0.016 * k);
    const double potential = host.Local().FindItem(0)->m_dValue;
    const double y = host.Local().FindItem(ValuesKey::kY)->m_dValue;
    EXPECT_NEAR(potential, Examples::Setup::CoaxValue({0.0, 0.016}), 0.01 * potential);
    const int unit = doc.GetLengthUnit();
    // Millimetres, then back.
    const int other = unit == 1 ? 0 : 1;
    // Converts a number from the old unit to the new one. Going from a unit of 1 m to one of 0.001
    // m the factor is 1000, and 0.016 is shown as 16.
    const double factor = LengthUnitFactor(unit) / LengthUnitFactor(other);
    doc.OnLengthUnit(ShowCommand::kFirstLengthUnit + static_cast<unsigned>(other));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(host.wnd->GetRememberedLengthUnit(), other);
    EXPECT_NEAR(host.Local().FindItem(ValuesKey::kY)->m_dValue, y * factor, 1e-5 * y * factor);
    // The place in the model is the same, so the potential must not follow the factor.
    EXPECT_NEAR(host.Local().FindItem(0)->m_dValue, potential, 1e-5 * potential);
    EXPECT_EQ(host.Local().FindItem(ValuesKey::kY)->m_strUnit, GetStringListItem(other));
    // Besides checking the way back, this returns the shared document to the unit the other tests
    // find in it.
    doc.OnLengthUnit(ShowCommand::kFirstLengthUnit + static_cast<unsigned>(unit));
    WinApp::PumpUntilIdle();
    EXPECT_NEAR(host.Local().FindItem(ValuesKey::kY)->m_dValue, y, 1e-5 * y);

    // Polar display: the chapter is rebuilt with the polar names of the
    // field components, the point stays.
    const std::string cartesian = host.Local().FindItem(2)->m_strQualifier;
    doc.OnCoordinates(ShowCommand::kPolar);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(host.wnd->GetRememberedCoordinates(), 1);
    EXPECT_EQ(host.Local().FindItem(2)->m_strQualifier, "E{-r}");
    EXPECT_NEAR(host.Local().FindItem(ValuesKey::kY)->m_dValue, y, 1e-5 * y);
    EXPECT_TRUE(host.Local().IsOpen());
    // The display mode belongs to the shared document as well and is set back for the tests that
    // follow.
    doc.OnCoordinates(ShowCommand::kCartesian);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(host.Local().FindItem(2)->m_strQualifier, cartesian);
}

TEST_F(CoaxValues, PointPickingAsksForAPointAndEmptiesTheChapterWhenItEnds) {
    ShowDoc& doc = Doc();
    ValuesHost host(doc);
    using P = std::pair<int, int>;
    host.wnd->ShowLocalValuesAt(0.0, 0.014 * doc.GetUnitsPerMetre());
    // More than the root and one message: the chapter really holds values, so the next check shows
    // them being removed.
    ASSERT_GT(host.Local().ItemCount(), 2);
    host.wnd->OnPickPointModeChanged(true);
    EXPECT_EQ(ValuesHost::Layout(host.Local()),
              (std::vector<P>{{0, ValuesKey::kLocalRoot}, {1, ValuesKey::kPickPoint}}));
    EXPECT_TRUE(host.Expanded(host.Local().GetRootItem()));
    // The request for a point is selected, so it is visible to the user and not just added to the
    // list.
    EXPECT_EQ(host.Tree().GetSelectedItem(), host.Local().ItemAt(1)->GetTreeItem());
    host.wnd->OnPickPointModeChanged(false);
    EXPECT_EQ(ValuesHost::Layout(host.Local()), (std::vector<P>{{0, ValuesKey::kLocalRoot}}));
    // The stored point survives: a new layer evaluates it again.
    host.wnd->ShowLocalValuesAt(0.0, 0.014 * doc.GetUnitsPerMetre());
    const double potential = host.Local().FindItem(0)->m_dValue;
    EXPECT_NEAR(potential, Examples::Setup::CoaxValue({0.0, 0.014}), 0.01 * potential);
}

// ---------------------------------------------------------------------------
// A new time layer: the open value follows without closing.

TEST(ValuesWindowTimeLayers, AnOpenIntegralShowsTheNewLayersValue) {
    // Solved here and not taken from the suite above, because this test needs a document with time
    // layers.
    post_test::SolvedExample slab("transient_slab", 5e-3);
    ASSERT_TRUE(slab.Ok()) << slab.Error();
    ShowDoc& doc = slab.Doc();
    ASSERT_TRUE(doc.HasTimeLayers());
    const double k = doc.GetUnitsPerMetre();
    const double x = 0.02;
    // A line across the slab at x: the mean temperature on it is the
    // temperature of the one-dimensional solution there.
    CContour line(&doc);
    // The line spans the full height of the slab. The temperature varies with x and time alone, so
    // the mean along the line equals the value at any of its points.
    AddLine(line, {static_cast<float>(x * k), 0.0f},
            {static_cast<float>(x * k), static_cast<float>(Examples::Setup::kTransientH * k)});
    ValuesHost host(doc);
    host.wnd->SetContour(&line);
    host.ShowIntegrals();
    CValuesSubTree* mean = host.SubTree(0);
    ASSERT_NE(mean, nullptr);
    host.DoubleClick(mean);
    ASSERT_EQ(mean->Children().size(), 1u);
    const CValuesItem* value = mean->Children()[0];
    const HTREEITEM shown = value->GetTreeItem();
    // An absolute tolerance of one percent of the example's temperature constant. A relative one
    // would become too strict where the temperature is still close to zero.
    const double tolerance = 0.01 * Examples::Setup::kTransientT1;
    // The times go back as well as forward, so a value that merely follows increasing time would
    // be noticed.
    for (double t : {300.0, 60.0, 180.0}) {
        SCOPED_TRACE(t);
        doc.SetTime(t);
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(host.Expanded(mean));
        ASSERT_EQ(mean->Children().size(), 1u);
        EXPECT_EQ(mean->Children()[0]->GetTreeItem(), shown) << "recomputed in place";
        // Reads through the pointer taken before the loop, so the item object must stay the same
        // and receive the new number.
        EXPECT_NEAR(value->m_dValue, Examples::Setup::TransientSlabTemperature(x, t), tolerance);
    }
}

// ---------------------------------------------------------------------------
// The item trees of each field kind.

struct KindRow {
    const char* example;
    double spacing;
    Examples::Point point;            // metres
    std::vector<int> extra;           // keys beyond the common layout, in order
    bool energyDensity;               // item 8
    // A prefix is enough: it shows which table was taken and that its order is kept.
    std::vector<int> firstIntegrals;  // the first keys of the integral group
    int wizardRoot;                   // the third chapter's root: 0 when there are two
};

TEST(ValuesWindowKinds, EachFieldKindListsItsLocalQuantities) {
    using P = std::pair<int, int>;
    // The rows differ in their optional items. The coaxial row has a group after the field
    // strength, the coil circuit has items after the energy density, and the heat slab lacks key
    // 8.
    const KindRow rows[] = {
        {"coaxial",
         2e-3,
         {0.015, 0.0},
         {34023, 9, 10, 11, 12, 13},
         true,
         {2005, 2015, 2016},
         35451},
        {"current_slab", 1e-2, {0.1, 0.05}, {}, true, {2015, 2016, 2017}, 35452},
        {"heat_slab", 1e-2, {0.05, 0.025}, {}, false, {2005, 2002, 2000}, 0},
        {"conductor", 5e-3, {0.05, 0.01}, {}, true, {2005, 2011, 2002}, 0},
        {"coil_circuit",
         1e-2,
         {0.1, 0.05},
         {14, 16, 15, 17, 18},
         true,
         {2018, 2019, 2020, 2021, 2015},
         35452},
    };
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.example);
        post_test::SolvedExample example(row.example, row.spacing);
        ASSERT_TRUE(example.Ok()) << example.Error();
        ShowDoc& doc = example.Doc();
        ValuesHost host(doc);
        // Electrostatics has the capacitance chapter, magnetics the
        // inductance chapter; the other kinds two chapters.
        const int chapters = row.wizardRoot != 0 ? 3 : 2;
        ASSERT_EQ(host.wnd->GetChapterCount(), chapters);
        if (row.wizardRoot != 0)
            EXPECT_EQ(host.wnd->GetChapter(2)->GetRootItem()->GetKey(), row.wizardRoot);
        // Before any point is given the chapter is its root alone, for each kind of field.
        EXPECT_EQ(ValuesHost::Layout(host.Local()), (std::vector<P>{{0, ValuesKey::kLocalRoot}}));
        const double k = doc.GetUnitsPerMetre();
        host.wnd->ShowLocalValuesAt(row.point.x * k, row.point.y * k);

        // The part common to the rows, as pairs of level and key: the group with the four
        // coordinate items, then key 0, then key 1 with its two components.
        std::vector<P> expected = {{0, 35049}, {1, 35112}, {2, -10}, {2, -9}, {2, -8},
                                   {2, -7},    {1, 0},     {1, 1},   {2, 2},  {2, 3}};
        // The first extra key decides where the optional items go. With 34023 they form a group in
        // front of key 4; any other list comes after key 8.
        const bool gradients = !row.extra.empty() && row.extra[0] == 34023;
        if (gradients) {
            expected.push_back({1, 34023});
            for (int key = 9; key <= 13; ++key) expected.push_back({2, key});
        }
        for (P p : {P{1, 4}, P{2, 5}, P{2, 6}}) expected.push_back(p);
        if (row.energyDensity) expected.push_back({1, 8});
        if (!gradients && !row.extra.empty())
            for (P p : {P{1, 14}, P{2, 16}, P{2, 15}, P{1, 17}, P{1, 18}}) expected.push_back(p);
        // Key 7 closes the list in each kind, behind the optional items.
        expected.push_back({1, 7});
        EXPECT_EQ(ValuesHost::Layout(host.Local()), expected);

        // Groups without a symbol are bold; every quantity has a value.
        for (int i = 0; i < host.Local().ItemCount(); ++i) {
            const CValuesItem* item = host.Local().ItemAt(i);
            const bool bold =
                (host.Tree().GetItemState(item->GetTreeItem(), TVIS_BOLD) & TVIS_BOLD) != 0;
            // Both conditions count: a quantity at level 1 has a symbol and stays normal, and a
            // coordinate at level 2 is normal even without one.
            EXPECT_EQ(bold, item->GetLevel() <= 1 && item->m_strQualifier.empty())
                << item->GetKey();
            // The root and the two groups are headings without a number of their own.
            if (item->GetLevel() > 0 && item->GetKey() != 35112 && item->GetKey() != 34023) {
                EXPECT_TRUE(item->HasValue()) << item->GetKey();
            }
        }
        // The integral chapter takes the table of the field kind.
        const unsigned bases[] = {35220, 35200, 35260, 35260, 35260, 35240, 35260, 35160};
        // The array is indexed by the problem kind, and kinds above 7 share the last entry: kind 9
        // would look up bases[7], which is 35160.
        EXPECT_EQ(host.Integrals().GetTextBase(), bases[std::min(doc.GetProblemKind(), 7)])
            << "problem kind " << doc.GetProblemKind();
        // A small counter-clockwise square around the point offers the
        // field kind's table in its order.
        CContour square(&doc);
        // Half the side, so the square measures 4 mm and lies close around the point whose values
        // were just shown.
        const float h = static_cast<float>(0.002 * k);
        const float px = static_cast<float>(row.point.x * k),
                    py = static_cast<float>(row.point.y * k);
        CBranch* branch = square.AddBranch();
        // The fifth corner repeats the first, which closes the path after four pieces. The corners
        // run counter-clockwise; the other way round the region integrals would not be offered.
        const FloatPoint corners[] = {{px - h, py - h},
                                      {px + h, py - h},
                                      {px + h, py + h},
                                      {px - h, py + h},
                                      {px - h, py - h}};
        for (int i = 0; i < 4; ++i)
            branch->AddLinePart(corners[i].x, corners[i].y, 0, nullptr, corners[i + 1].x,
                                corners[i + 1].y, 0, nullptr, 0.0);
        square.Recompute();
        host.wnd->SetContour(&square);
        host.ShowIntegrals();
        std::vector<int> keys =
            host.ChildKeys(host.Integrals().FindItem(ValuesKey::kQuantityGroup));
        // Cuts the list to the expected length but never extends it. Fourteen keys against three
        // expected leave the first three; a list that is too short stays short and fails the
        // comparison.
        keys.resize(std::min(keys.size(), row.firstIntegrals.size()));
        EXPECT_EQ(keys, row.firstIntegrals);
        // The square is declared after the host and so is destroyed before it. The window gives it
        // up while it still exists.
        host.wnd->SetContour(nullptr);
        // A second initial update changes nothing.
        const HTREEITEM root = host.Local().GetRootItem()->GetTreeItem();
        host.wnd->OnInitialUpdate();
        EXPECT_EQ(host.Local().GetRootItem()->GetTreeItem(), root);
        EXPECT_EQ(host.wnd->GetChapterCount(), chapters);
    }
}

TEST(ValuesWindowKinds, AxisymmetricForceHasNoSecondComponentAndNoTorque) {
    post_test::SolvedExample spheres("spheres", 2e-3);
    ASSERT_TRUE(spheres.Ok()) << spheres.Error();
    ShowDoc& doc = spheres.Doc();
    ASSERT_TRUE(doc.IsAxisymmetric());
    const float r = static_cast<float>(0.015 * doc.GetUnitsPerMetre());
    // A half circle around the inner sphere, closed along the axis.
    CContour half(&doc);
    CBranch* branch = half.AddBranch();
    // The arc runs over the upper half from (r, 0) to (-r, 0), and the straight piece leads back
    // along the axis, so the path is closed and counter-clockwise.
    branch->AddLinePart(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
    branch->AddLinePart(-r, 0, 0, nullptr, r, 0, 0, nullptr, 0.0);
    half.Recompute();
    ValuesHost host(doc);
    host.wnd->SetContour(&half);
    host.ShowIntegrals();
    EXPECT_EQ(host.SubTree(16), nullptr) << "torque is planar only";
    EXPECT_NE(host.SubTree(12), nullptr) << "the half circle encloses a region";
    CValuesSubTree* force = host.SubTree(15);
    ASSERT_NE(force, nullptr);
    host.DoubleClick(force);
    // The four lines are the magnitude, the angle, the component along z and the radial component,
    // in this order; the checks below rely on the positions.
    ASSERT_EQ(force->Children().size(), 4u);
    const auto& lines = force->Children();
    EXPECT_EQ(lines[3]->m_dValue, 0.0) << "no radial force on a body of revolution";
    // With the radial part exactly 0 the magnitude is the absolute value of the axial part: for -3
    // it would be 3.
    EXPECT_DOUBLE_EQ(lines[0]->m_dValue, std::fabs(lines[2]->m_dValue));
    // The two bytes are the degree sign in UTF-8.
    EXPECT_EQ(lines[1]->m_strUnit, "\xC2\xB0");
    EXPECT_EQ(lines[2]->m_strQualifier, lines[0]->m_strQualifier + "{-z}");
}

// Reading typed coordinates, as the label editor does.
TEST(ValuesWindowCoordinates, TextsAreTwoNumbersWithAtMostOneSeparator) {
    struct Row {
        const char* text;
        bool accepted;
        double a, b;
    };
    // Blanks and tabs separate numbers and may also surround one comma, semicolon or colon. A
    // second separator, one after the last number, a third number or a missing one makes the text
    // invalid.
    const Row rows[] = {
        {"1.5 2", true, 1.5, 2},     {"1.5;2", true, 1.5, 2},
        {"1.5 , -2", true, 1.5, -2}, {" 3e-3 : 90 ", true, 3e-3, 90},
        {"+1\t2", true, 1, 2},       {"1 2 3", false, 0, 0},
        {"1", false, 0, 0},          {"1 2;", false, 0, 0},
        {"1;;2", false, 0, 0},       {"x 2", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Reset for each row, and compared only when the text is accepted, so nothing is expected
        // of the two numbers after a rejection.
        double a = 0, b = 0;
        EXPECT_EQ(CLocalValuesChapter::ParseCoordinates(row.text, a, b), row.accepted);
        if (row.accepted) {
            EXPECT_DOUBLE_EQ(a, row.a);
            EXPECT_DOUBLE_EQ(b, row.b);
        }
    }
}

}  // namespace
