// The values pane of a field window on the solved coaxial capacitor: the
// contour drawn on the field view, the point picked in its picture, the
// colour map chosen from the values tree.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/integral_chapter.h"
#include "post/views/local_values_chapter.h"
#include "post/views/values_wnd.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"

namespace {

using namespace ShowSpace;
using post_views_test::kPi;

using post_views_test::MainFrame;

class ValuesPaneTest : public ::testing::Test {
  protected:
    static post_test::SolvedExample& Coax() {
        static post_test::SolvedExample coax("coaxial", 1e-3);
        return coax;
    }
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(Coax().Ok()) << Coax().Error();
        doc = &Coax().Doc();
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 1000, 700);
        main.ShowWindow(SW_SHOW);
        frame = CreateFieldWindow(doc, &main);
        ASSERT_NE(frame, nullptr);
        frame->InitialUpdateFrame(doc, true);
        frame->MoveWindow(0, 0, 900, 600);
        WinApp::PumpUntilIdle();
        view = frame->GetCurrentView();
        ASSERT_NE(view, nullptr);
        view->ZoomToFit();
        values = dynamic_cast<CValuesWnd*>(frame->GetPane(FieldFrame::kValuesPane));
        ASSERT_NE(values, nullptr);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        if (frame != nullptr && frame->m_hWnd != nullptr) frame->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    void DoubleClick(const CValuesItem* item) {
        CRect r;
        ASSERT_TRUE(values->GetTreeCtrl().GetItemRect(item->GetTreeItem(), &r, true));
        InputSim::DoubleClick(values, r.CenterPoint());
        WinApp::PumpUntilIdle();
    }

    MainFrame main;
    FieldFrame* frame = nullptr;
    FieldView* view = nullptr;
    ShowDoc* doc = nullptr;
    CValuesWnd* values = nullptr;
};

TEST_F(ValuesPaneTest, ACircleDrawnOnTheViewGivesTheCapacitance) {
    ASSERT_EQ(values->GetFieldView(), view);
    const float r = static_cast<float>(0.015 * doc->GetUnitsPerMetre());
    view->AddContourPiece(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
    view->AddContourPiece(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPi);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(values->GetContour(), &view->GetContour());
    ASSERT_TRUE(view->GetContour().GetFirstBranch()->IsClosed());

    CIntegralValuesChapter& integrals = *values->GetIntegralChapter();
    DoubleClick(integrals.GetRootItem());
    auto* charge = dynamic_cast<CValuesSubTree*>(integrals.FindItem(ValuesKey::kIntegralBase + 5));
    ASSERT_NE(charge, nullptr);
    DoubleClick(charge);
    ASSERT_EQ(charge->Children().size(), 1u);
    const double a = Examples::Setup::kCoaxA, b = Examples::Setup::kCoaxB;
    const double capacitance = 2 * kPi * Examples::kEps0 / std::log(b / a);
    EXPECT_NEAR(charge->Children()[0]->m_dValue / Examples::Setup::kCoaxU, capacitance,
                1e-2 * capacitance);

    // Reversed on the view: the circle walks clockwise and encloses nothing.
    view->ReverseContour();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(integrals.FindItem(ValuesKey::kIntegralBase + 12), nullptr) << "no energy";
    charge = dynamic_cast<CValuesSubTree*>(integrals.FindItem(ValuesKey::kIntegralBase + 5));
    ASSERT_NE(charge, nullptr);
    ASSERT_EQ(charge->Children().size(), 1u) << "open sub-trees stay open";
    EXPECT_NEAR(charge->Children()[0]->m_dValue / Examples::Setup::kCoaxU, -capacitance,
                1e-2 * capacitance);
}

TEST_F(ValuesPaneTest, TheViewsIntegralsCommandOpensAndCollapsesTheChapter) {
    CIntegralValuesChapter& integrals = *values->GetIntegralChapter();
    // Without a contour the command is disabled; sent anyway, the chapter
    // says there is no contour.
    view->SendMessage(WM_COMMAND, FieldCommand::kShowIntegrals, 0);
    WinApp::PumpUntilIdle();
    EXPECT_NE(integrals.FindItem(ValuesKey::kNoContour), nullptr);

    const float r = static_cast<float>(0.015 * doc->GetUnitsPerMetre());
    view->AddContourPiece(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
    view->AddContourPiece(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPi);
    WinApp::PumpUntilIdle();
    // The chapter kept its expansion through the contour's change: start
    // from a closed one.
    values->ExpandChapter(1, false);
    ASSERT_FALSE(values->IsIntegralChapterOpen());
    view->SendMessage(WM_COMMAND, FieldCommand::kShowIntegrals, 0);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(values->IsIntegralChapterOpen());
    EXPECT_NE(integrals.FindItem(ValuesKey::kIntegralBase + 5), nullptr) << "the charge is offered";
    view->SendMessage(WM_COMMAND, FieldCommand::kShowIntegrals, 0);
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(values->IsIntegralChapterOpen());
}

TEST_F(ValuesPaneTest, PickingModeAsksForAPointAndItsEndEmptiesTheChapter) {
    CLocalValuesChapter& local = *values->GetLocalChapter();
    view->SendMessage(WM_COMMAND, FieldCommand::kPickPoint, 0);
    WinApp::PumpUntilIdle();
    EXPECT_NE(local.FindItem(ValuesKey::kPickPoint), nullptr);
    view->SendMessage(WM_COMMAND, FieldCommand::kPickPoint, 0);
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(view->IsLocalValuesMode());
    EXPECT_EQ(local.FindItem(ValuesKey::kPickPoint), nullptr);
}

TEST_F(ValuesPaneTest, APointPickedInThePictureAndItsColourMap) {
    view->OnPickPointMode();
    ASSERT_TRUE(view->IsLocalValuesMode());
    // The user clicks into the picture as it shows once the pane is sized.
    WinApp::PumpUntilIdle();
    const double k = doc->GetUnitsPerMetre();
    const CPoint d = view->WorldToDevice(0.0f, static_cast<float>(0.016 * k));
    InputSim::Click(view, CPoint(d.x, view->ClientHeight() - 1 - d.y));
    WinApp::PumpUntilIdle();
    CLocalValuesChapter& local = *values->GetLocalChapter();
    ASSERT_TRUE(local.IsOpen());
    const CValuesItem* potential = local.FindItem(0);
    ASSERT_NE(potential, nullptr);
    // The point picked is the clicked pixel's; the value there is the
    // analytic potential.
    const double pixel = 1.0 / (view->ScaleY() * k);
    EXPECT_NEAR(local.GetPointY(), 0.016, 1.5 * pixel);
    const double expected = Examples::Setup::CoaxValue({0.0, local.GetPointY()});
    EXPECT_NEAR(potential->m_dValue, expected, 0.01 * expected);

    // Typed coordinates move the point and put the cursor on it.
    CValuesItem* y = local.FindItem(ValuesKey::kY);
    ASSERT_NE(y, nullptr);
    values->EditItemLabel(y);
    CWnd* edit = values->GetTreeCtrl().GetEditControl();
    ASSERT_NE(edit, nullptr);
    const float ty = static_cast<float>(0.013 * k);
    edit->SetWindowText("0 ; " + std::to_string(ty));
    InputSim::PressKey(edit, VK_RETURN);
    WinApp::PumpUntilIdle();
    EXPECT_NEAR(local.FindItem(ValuesKey::kY)->m_dValue, ty, 1e-6 * k);
    const CPoint typed = view->WorldToDevice(0.0f, ty);
    CPoint screen(typed.x, view->ClientHeight() - 1 - typed.y);
    view->ClientToScreen(&screen);
    EXPECT_EQ(GetCursorPos(), screen);

    // The field strength becomes the colour map and is drawn in blue.
    const CValuesItem* field = local.FindItem(1);
    ASSERT_NE(field, nullptr);
    DoubleClick(field);
    EXPECT_TRUE(view->GetPictureLayers() & FieldView::kColourMap);
    EXPECT_EQ(view->GetColourQuantity(), 1);
    EXPECT_EQ(values->GetColourMapQuantity(), 1);
    values->GetTreeCtrl().SelectItem(potential->GetTreeItem());
    CItemColors colours;
    values->GetProvider().GetColors(colours, field->GetTreeItem());
    EXPECT_EQ(colours.m_crText, CValuesWnd::kColourMapItemColour);
    // The commands of the values window follow the selected item.
    struct Row {
        const char* name;
        int key;
        UINT command;
        bool enabled;
        int checked;
    };
    const Row rows[] = {
        {"colour map of the shown quantity", 1, ValuesCommand::kColourMap, true, 1},
        {"colour map of another quantity", 0, ValuesCommand::kColourMap, true, 0},
        {"no colour map for a coordinate", ValuesKey::kX, ValuesCommand::kColourMap, false, 0},
        {"vectors of the field strength", 2, ValuesCommand::kVectors, true, 0},
        {"no vectors for the potential", 0, ValuesCommand::kVectors, false, 0},
        {"time plot not in this build", 0, ValuesCommand::kTimePlotPoint, false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        values->GetTreeCtrl().SelectItem(local.FindItem(row.key)->GetTreeItem());
        CCmdUI ui;
        ui.m_nID = row.command;
        ASSERT_TRUE(values->OnCmdMsg(row.command, CN_UPDATE_COMMAND_UI, &ui, nullptr));
        EXPECT_EQ(ui.m_bEnabled, row.enabled);
        EXPECT_EQ(ui.m_nCheck, row.checked);
    }
    // Through the values window's command the same quantity switches the
    // colour map off.
    values->GetTreeCtrl().SelectItem(field->GetTreeItem());
    values->SendMessage(WM_COMMAND, ValuesCommand::kColourMap, 0);
    EXPECT_FALSE(view->GetPictureLayers() & FieldView::kColourMap);

    // The context menu of the potential: its entries brought up to date,
    // "Colour Map" chosen.
    CRect r;
    ASSERT_TRUE(values->GetTreeCtrl().GetItemRect(potential->GetTreeItem(), &r, true));
    std::vector<MenuInput::OpenItem> shown;
    WinApp::PostTask([&] {
        shown = MenuInput::Items();
        MenuInput::ClickItem(ValuesCommand::kColourMap);
    });
    InputSim::Click(values, r.CenterPoint(), true);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(values->GetTreeCtrl().GetSelectedItem(), potential->GetTreeItem());
    const auto entry = [&shown](UINT id) {
        for (const auto& item : shown)
            if (item.id == id) return item;
        return MenuInput::OpenItem{};
    };
    EXPECT_TRUE(entry(ValuesCommand::kColourMap).enabled);
    EXPECT_FALSE(entry(ValuesCommand::kVectors).enabled) << "the potential has no vectors";
    EXPECT_FALSE(entry(ValuesCommand::kTimePlotPoint).enabled);
    EXPECT_TRUE(view->GetPictureLayers() & FieldView::kColourMap);
    EXPECT_EQ(view->GetColourQuantity(), 0);

    // Closing the pane from its own command ends the point picking.
    values->SendMessage(WM_COMMAND, ValuesCommand::kClosePane, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame->GetValuesPane(), nullptr);
    EXPECT_FALSE(view->IsLocalValuesMode());
}

// The user's way to a value: a double click on the integral's caption (as
// the window system reports it: two clicks the toolkit recognises) or Enter
// on the selected integral opens it with its value; a double click on an
// open one closes it. The small picture is not the only way in.
TEST_F(ValuesPaneTest, AnIntegralOpensWithItsValueOnDoubleClickOrEnter) {
    const float r = static_cast<float>(0.015 * doc->GetUnitsPerMetre());
    view->AddContourPiece(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
    view->AddContourPiece(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPi);
    WinApp::PumpUntilIdle();
    view->SendMessage(WM_COMMAND, FieldCommand::kShowIntegrals, 0);
    WinApp::PumpUntilIdle();
    CIntegralValuesChapter& integrals = *values->GetIntegralChapter();
    CTreeCtrl& tree = values->GetTreeCtrl();
    const auto subTree = [&](int code) {
        return dynamic_cast<CValuesSubTree*>(integrals.FindItem(ValuesKey::kIntegralBase + code));
    };
    const auto caption = [&](const CValuesItem* item) {
        CRect label;
        EXPECT_TRUE(tree.GetItemRect(item->GetTreeItem(), &label, true));
        return label.CenterPoint();
    };
    const double a = Examples::Setup::kCoaxA, b = Examples::Setup::kCoaxB;
    const double charge = Examples::Setup::kCoaxU * 2 * kPi * Examples::kEps0 / std::log(b / a);
    const double length = 2 * kPi * r;

    CValuesSubTree* q = subTree(5);
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(q->Children().empty());
    InputSim::SystemDoubleClick(values, caption(q));
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(q->IsExpanded());
    ASSERT_EQ(q->Children().size(), 1u);
    EXPECT_NEAR(q->Children()[0]->m_dValue, charge, 1e-2 * charge);
    InputSim::SystemDoubleClick(values, caption(q));
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(q->IsExpanded()) << "a second double click closes it";

    // Enter on the integral the user selected with a click.
    CValuesSubTree* l = subTree(100);
    ASSERT_NE(l, nullptr);
    InputSim::Click(values, caption(l));
    WinApp::PumpUntilIdle();
    ASSERT_EQ(tree.GetSelectedItem(), l->GetTreeItem());
    InputSim::PressKey(values, VK_RETURN);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(l->IsExpanded());
    ASSERT_EQ(l->Children().size(), 1u);
    EXPECT_NEAR(l->Children()[0]->m_dValue, length, 1e-3 * length);
}

// The pane opens beside the legend (which a new window shows with its
// colour map) and is as wide as its names and values: none is cut, when it
// first opens and after a point and the integrals filled it.
TEST_F(ValuesPaneTest, ThePaneIsWideEnoughForItsNamesAndValues) {
    ASSERT_NE(frame->GetLegendPane(), nullptr) << "the legend opened first";
    CTreeCtrl& tree = values->GetTreeCtrl();
    const auto cutLabels = [&] {
        CRect client;
        values->GetClientRect(&client);
        std::vector<std::string> cut;
        for (HTREEITEM h = tree.GetRootItem(); h != nullptr; h = tree.GetNextVisibleItem(h)) {
            CRect label;
            if (tree.GetItemRect(h, &label, true) && label.right > client.right)
                cut.push_back(tree.GetItemText(h));
        }
        return cut;
    };
    CRect client;
    values->GetClientRect(&client);
    const int indent = static_cast<int>(tree.GetIndent());
    EXPECT_GE(client.Width() + 4, 12 * indent) << "not the legend's narrow width";
    EXPECT_TRUE(cutLabels().empty());

    // A point picked in the picture, and the integrals of a circle.
    view->SendMessage(WM_COMMAND, FieldCommand::kPickPoint, 0);
    WinApp::PumpUntilIdle();
    const double k = doc->GetUnitsPerMetre();
    const CPoint d =
        view->WorldToDevice(static_cast<float>(0.011 * k), static_cast<float>(0.011 * k));
    InputSim::Click(view, CPoint(d.x, view->ClientHeight() - 1 - d.y));
    WinApp::PumpUntilIdle();
    const float r = static_cast<float>(0.015 * k);
    view->AddContourPiece(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
    view->AddContourPiece(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPi);
    view->SendMessage(WM_COMMAND, FieldCommand::kShowIntegrals, 0);
    WinApp::PumpUntilIdle();
    auto* energy = dynamic_cast<CValuesSubTree*>(
        values->GetIntegralChapter()->FindItem(ValuesKey::kIntegralBase + 12));
    ASSERT_NE(energy, nullptr);
    energy->Toggle();
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(values->GetLocalChapter()->IsOpen());
    EXPECT_EQ(cutLabels(), std::vector<std::string>());
    // The picture keeps half the window.
    CRect frameClient;
    frame->GetClientRect(&frameClient);
    EXPECT_GE(view->ClientWidth() + 24, frameClient.Width() / 2) << "24: its scroll bar";
}

// A point picked in a fitted picture while the values pane is hidden (the
// user hid it with the picking mode on) opens the pane, which narrows the
// picture: the picture keeps its place, so the same screen point picked
// again gives the same model point (the picture fitted anew to the
// narrower view had moved the next pick by millimetres).
TEST_F(ValuesPaneTest, ThePaneOpeningAtAPickKeepsThePictureInPlace) {
    view->SendMessage(WM_COMMAND, FieldCommand::kPickPoint, 0);
    view->SendMessage(WM_COMMAND, FieldCommand::kZoomFit, 0);
    view->SendMessage(WM_COMMAND, FieldCommand::kHideValues, 0);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(view->IsLocalValuesMode());
    ASSERT_TRUE(view->FollowsWindow());
    ASSERT_EQ(frame->GetValuesPane(), nullptr);
    const int widthBefore = view->ClientWidth();

    // A point left of the middle: it stays in the narrowed picture.
    CPoint screen(view->ClientWidth() / 3, view->ClientHeight() / 3);
    view->ClientToScreen(&screen);
    const auto pick = [&] {
        CPoint at = screen;
        view->ScreenToClient(&at);
        InputSim::Click(view, at);
        WinApp::PumpUntilIdle();
        CValuesWnd* pane = frame->GetValuesPane();
        EXPECT_NE(pane, nullptr);
        const CLocalValuesChapter* local = pane != nullptr ? pane->GetLocalChapter() : nullptr;
        return local != nullptr ? FloatPoint{local->GetPointX(), local->GetPointY()}
                                : FloatPoint{1e30f, 1e30f};
    };
    const FloatPoint first = pick();
    ASSERT_NE(frame->GetValuesPane(), nullptr);
    EXPECT_LT(view->ClientWidth(), widthBefore) << "the pane took its room at the pick";
    const FloatPoint second = pick();
    // The chapter tells metres; the picture's scale is per model unit.
    const double k = doc->GetUnitsPerMetre();
    const double pixel = 1.0 / (view->ScaleX() * k);
    EXPECT_NEAR(second.x, first.x, pixel);
    EXPECT_NEAR(second.y, first.y, pixel);
}

}  // namespace
