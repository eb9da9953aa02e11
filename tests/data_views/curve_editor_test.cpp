// The curve editor worked as a user works it: numbers typed into its edits,
// points picked in the list and on the plot, buttons pressed, the plot
// dragged; what the curve then holds, which questions were asked, and what
// Cancel and OK leave behind.

#include "data/views/curve_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/material_curve.h"
#include "base/spline_curve.h"
#include "base/text_utils.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/gdi_record.h"
#include "platform/win/input_sim.h"
#include "platform/win/metafile_dc.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "tests/win/modal_script.h"

namespace {

using test_support::ModalScript;

// A soft iron as the magnetostatic page hands it over: B (T) as x, H (A/m)
// as y, the origin first.
LabelCurve IronCurve() {
    LabelCurve c;
    const double points[][2] = {{0, 0},      {0.5, 100},  {1.0, 300},
                                {1.4, 1000}, {1.7, 5000}, {1.95, 20000}};
    for (const auto& p : points) c.SetPoint(p[0], p[1]);
    c.SetChanged(false);
    return c;
}

void SwappedAxes(CurveAxisInfo axes[2]) {
    axes[0] = CurveAxisInfo{"B", "T", CurveAxisInfo::kPositive, 0.0, "Iron"};
    axes[1] = CurveAxisInfo{"H", "A/m", CurveAxisInfo::kPositive, 2.0, ""};
}

void DirectAxes(CurveAxisInfo axes[2], int valueRule) {
    axes[0] = CurveAxisInfo{"T", "K", CurveAxisInfo::kNotNegative, 300.0, "Copper"};
    axes[1] = CurveAxisInfo{"k", "W/K/m", valueRule, 1.0, ""};
}

bool SameCurve(const LabelCurve& a, const LabelCurve& b) {
    if (a.Count() != b.Count() || a.EmptyValue() != b.EmptyValue() || a.viewFlags != b.viewFlags ||
        a.IsChanged() != b.IsChanged())
        return false;
    for (int i = 0; i < 4; ++i)
        if (a.view[i] != b.view[i]) return false;
    for (int i = 0; i < a.Count(); ++i) {
        const auto &p = a.At(i), &q = b.At(i);
        if (p.x != q.x || p.y != q.y || p.b != q.b || p.c != q.c || p.d != q.d) return false;
    }
    return true;
}

class CurveEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
    }
    void TearDown() override { WinApp::PumpUntilIdle(); }

    // The open editor: the top window of the focus.
    static CurveEdit* Editor() {
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr && w->GetParent() != nullptr) w = w->GetParent();
        return dynamic_cast<CurveEdit*>(w);
    }
    static CWnd* Item(int id) { return Editor()->GetDlgItem(id); }
    static CListBox* List() { return static_cast<CListBox*>(Item(CurveEdit::kList)); }
    static void Type(int id, const std::string& text) {
        CWnd* edit = Item(id);
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(edit, text);
    }
    static void Press(int id) { InputSim::PressKey(Item(id), VK_SPACE); }
    static void Click(int id) {
        CWnd* button = Item(id);
        CRect r;
        button->GetClientRect(&r);
        InputSim::Click(button, r.CenterPoint());
    }
    // Picks list line i as a user does: focus and a click on it.
    static void PickLine(int index) {
        CListBox* list = List();
        list->SetFocus();
        RECT r{};
        list->SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        const CPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        InputSim::WindowMouseDown(list, centre);
        InputSim::WindowMouseUp(list, centre);
    }
    // A client point of the plot window for a display position.
    static CPoint PlotClient(FloatPoint display) {
        CurvePlot& plot = Editor()->GetPlot();
        const CPoint p = plot.ToPixel(display.x, display.y);
        const PlotAxes& axes = plot.GetAxes();
        return CPoint(p.x + axes.X().marginBefore + 2,
                      plot.PlotSize().cy - axes.Y().marginBefore + 2 - p.y);
    }
    // The band runs its own loop from the press on: the move and the
    // release come from inside it.
    static void Drag(CPoint from, CPoint to) {
        CurvePlot& plot = Editor()->GetPlot();
        ModalScript::Run({
            [&plot, to] { InputSim::MouseMove(&plot, to, true); },
            [&plot, to] { InputSim::MouseUp(&plot, to); },
        });
        InputSim::MouseDown(&plot, from);
    }

    std::vector<std::string> boxes;
    int answer = kIdNo;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return answer;
    }};
};

TEST_F(CurveEditorTest, TitleLabelsAndListShowTheCurve) {
    LabelCurve curve = IronCurve();
    CurveAxisInfo axes[2];
    SwappedAxes(axes);
    ModalScript::Run({[&] {
        ASSERT_NE(Editor(), nullptr);
        EXPECT_EQ(Item(CurveEdit::kTitle)->GetWindowText(),
                  "B(H) " + LoadResString(31900) + "Iron");
        EXPECT_EQ(Item(CurveEdit::kXLabel)->GetWindowText(), "B (T)");
        EXPECT_EQ(Item(CurveEdit::kYLabel)->GetWindowText(), "H (A/m)");
        ASSERT_EQ(List()->GetCount(), 6);
        EXPECT_EQ(List()->GetText(1), "0.5\t100");
        EXPECT_EQ(List()->GetText(5), "1.95\t20000");
        // The swapped plot: H across, B up.
        EXPECT_EQ(Editor()->GetPlot().GetAxes().X().caption, "H (");
        EXPECT_EQ(Editor()->GetPlot().GetAxes().Y().unit, "T)");
        EXPECT_FALSE(Item(CurveEdit::kAddButton)->IsWindowEnabled());
        Click(IDCANCEL);
    }});
    EXPECT_FALSE(EditCurve(curve, axes, 0.0, kCurveSwapped));
}

TEST_F(CurveEditorTest, SwappedOriginCannotBeDeletedOrRetyped) {
    LabelCurve curve = IronCurve();
    CurveAxisInfo axes[2];
    SwappedAxes(axes);
    // B without a sign rule, so that its 0 can be typed.
    axes[0].rule = CurveAxisInfo::kAnySign;
    ModalScript::Run({
        [&] { PickLine(0); },
        [&] {
            EXPECT_EQ(Editor()->GetSelected(), 0);
            EXPECT_FALSE(Item(CurveEdit::kDeleteButton)->IsWindowEnabled());
            // The Delete key in the list does nothing either.
            InputSim::PressKey(List(), VK_DELETE);
            EXPECT_EQ(List()->GetCount(), 6);
            PickLine(2);
        },
        [&] {
            EXPECT_EQ(Editor()->GetSelected(), 2);
            EXPECT_TRUE(Item(CurveEdit::kDeleteButton)->IsWindowEnabled());
            // Typing the origin's x selects it and keeps the add button off,
            // whatever value follows.
            Type(CurveEdit::kXEdit, "0");
            EXPECT_EQ(Editor()->GetSelected(), 0);
            Type(CurveEdit::kYEdit, "50");
            EXPECT_FALSE(Item(CurveEdit::kAddButton)->IsWindowEnabled());
            Click(CurveEdit::kAccept);
        },
    });
    EXPECT_TRUE(EditCurve(curve, axes, 0.0, kCurveSwapped));
    ASSERT_EQ(curve.Count(), 6);
    EXPECT_EQ(curve.At(0).x, 0.0f);
    EXPECT_EQ(curve.At(0).y, 0.0f);
}

TEST_F(CurveEditorTest, PointsAreAddedReplacedAndDeletedThroughListAndEdits) {
    LabelCurve curve = IronCurve();
    CurveAxisInfo axes[2];
    SwappedAxes(axes);
    ModalScript::Run({
        // A new point between 1.0 and 1.4 T, entered with the keyboard.
        [&] {
            Type(CurveEdit::kXEdit, "1.2");
            InputSim::PressKey(Item(CurveEdit::kXEdit), VK_RETURN);
        },
        [&] {
            EXPECT_EQ(CWnd::GetFocus(), Item(CurveEdit::kYEdit));
            Type(CurveEdit::kYEdit, "500");
            EXPECT_TRUE(Item(CurveEdit::kAddButton)->IsWindowEnabled());
            EXPECT_EQ(Editor()->GetDefID(), CurveEdit::kAddButton);
            InputSim::PressKey(Item(CurveEdit::kYEdit), VK_RETURN);
        },
        [&] {
            ASSERT_EQ(List()->GetCount(), 7);
            EXPECT_EQ(List()->GetText(3), "1.2\t500");
            EXPECT_EQ(Editor()->GetSelected(), 3);
            EXPECT_EQ(Editor()->GetPlot().GetHighlight(), 3);
            EXPECT_FALSE(Item(CurveEdit::kAddButton)->IsWindowEnabled());
            EXPECT_EQ(CWnd::GetFocus(), Item(CurveEdit::kXEdit));
            // Typing an existing x selects that point and shows its value;
            // another value replaces it.
            Type(CurveEdit::kXEdit, "1.4");
            EXPECT_EQ(Editor()->GetSelected(), 4);
            EXPECT_EQ(Item(CurveEdit::kYEdit)->GetWindowText(), "1000");
            EXPECT_EQ(Item(CurveEdit::kAddButton)->GetWindowText(),
                      GetTextLine(LoadResString(31905), 1));
            Type(CurveEdit::kYEdit, "1100");
            Click(CurveEdit::kAddButton);
        },
        [&] {
            ASSERT_EQ(List()->GetCount(), 7);
            EXPECT_EQ(List()->GetText(4), "1.4\t1100");
            // Delete the point of 0.5 T by picking it and pressing Delete.
            PickLine(1);
        },
        [&] { InputSim::PressKey(List(), VK_DELETE); },
        [&] {
            ASSERT_EQ(List()->GetCount(), 6);
            EXPECT_EQ(List()->GetText(1), "1\t300");
            EXPECT_EQ(Editor()->GetSelected(), 1);
            Click(CurveEdit::kDeleteButton);
        },
        [&] {
            EXPECT_EQ(List()->GetCount(), 5);
            Click(CurveEdit::kAccept);
        },
    });
    EXPECT_TRUE(EditCurve(curve, axes, 0.0, kCurveSwapped));
    const double expected[][2] = {{0, 0}, {1.2, 500}, {1.4, 1100}, {1.7, 5000}, {1.95, 20000}};
    ASSERT_EQ(curve.Count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(curve.At(i).x, static_cast<float>(expected[i][0]));
        EXPECT_FLOAT_EQ(curve.At(i).y, static_cast<float>(expected[i][1]));
    }
    EXPECT_TRUE(curve.IsChanged());
}

TEST_F(CurveEditorTest, DirectCurveDeletedToNothingKeepsItsLastValue) {
    LabelCurve curve;
    curve.SetPoint(20, 400);
    curve.SetPoint(300, 350);
    CurveAxisInfo axes[2];
    DirectAxes(axes, CurveAxisInfo::kPositive);
    ModalScript::Run({
        [&] { PickLine(1); },
        [&] {
            // Enter in the list moves to the x edit; back in the list, Delete
            // removes the picked point.
            InputSim::PressKey(List(), VK_RETURN);
            EXPECT_EQ(CWnd::GetFocus(), Item(CurveEdit::kXEdit));
            PickLine(1);
        },
        [&] { InputSim::PressKey(List(), VK_DELETE); },
        [&] {
            ASSERT_EQ(List()->GetCount(), 1);
            EXPECT_EQ(Editor()->GetSelected(), 0);
            Click(CurveEdit::kDeleteButton);
        },
        [&] {
            // Nothing left to delete: the x edit takes the focus and a new
            // point can be added at once.
            EXPECT_EQ(List()->GetCount(), 0);
            EXPECT_EQ(Editor()->GetSelected(), -1);
            EXPECT_FALSE(Item(CurveEdit::kDeleteButton)->IsWindowEnabled());
            EXPECT_EQ(CWnd::GetFocus(), Item(CurveEdit::kXEdit));
            EXPECT_EQ(Editor()->GetDefID(), CurveEdit::kAddButton);
            Click(CurveEdit::kAccept);
        },
    });
    EXPECT_TRUE(EditCurve(curve, axes, 0.0, kCurveDirect));
    EXPECT_EQ(curve.Count(), 0);
    EXPECT_EQ(curve.EmptyValue(), 400.0f);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CurveEditorTest, RefusedValuesAreReportedAndBlockAdding) {
    LabelCurve curve;
    curve.SetPoint(0, 0);
    curve.SetChanged(false);
    CurveAxisInfo axes[2];
    SwappedAxes(axes);
    ModalScript::Run({
        [&] {
            Type(CurveEdit::kXEdit, "-1");
            Type(CurveEdit::kYEdit, "100");  // leaving x reports its rule
        },
        [&] {
            Click(CurveEdit::kAddButton);
            Click(CurveEdit::kAccept);
        },
    });
    EditCurve(curve, axes, 0.0, kCurveSwapped);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), LoadResString(30024));
    EXPECT_EQ(curve.Count(), 1);
}

TEST_F(CurveEditorTest, CancelPutsTheCurveBackExactly) {
    LabelCurve curve = IronCurve();
    curve.SetEmptyValue(1234.5f);
    curve.view[0] = 1, curve.view[1] = 2, curve.view[2] = 3, curve.view[3] = 4;
    curve.viewFlags = LabelCurve::kZoomedIn;
    const LabelCurve before = curve;
    CurveAxisInfo axes[2];
    SwappedAxes(axes);
    ModalScript::Run({
        [&] { PickLine(3); },
        [&] {
            Click(CurveEdit::kDeleteButton);
            Type(CurveEdit::kXEdit, "0.7");
            Type(CurveEdit::kYEdit, "200");
            Click(CurveEdit::kAddButton);
            Click(CurveEdit::kZoomOut);
            Click(CurveEdit::kZoomOut);
        },
        [&] {
            EXPECT_FALSE(SameCurve(curve, before));
            InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE);
        },
    });
    EXPECT_FALSE(EditCurve(curve, axes, 0.0, kCurveSwapped));
    EXPECT_TRUE(SameCurve(curve, before));
}

TEST_F(CurveEditorTest, ClosingStoresTheFirstSlopeOrOneOverMu0) {
    CurveAxisInfo axes[2];
    SwappedAxes(axes);
    // A swapped curve whose first slope is 0: only the origin, whose slope
    // the page set to 0.
    LabelCurve flat;
    flat.SetPoint(0, 0);
    flat.SetEmptyValue(0);
    ModalScript::Run({[&] { Click(CurveEdit::kAccept); }});
    EXPECT_TRUE(EditCurve(flat, axes, 0.0, kCurveSwapped));
    EXPECT_EQ(flat.EmptyValue(), 795774.6875f);

    // The iron curve keeps its own first slope.
    LabelCurve iron = IronCurve();
    ModalScript::Run({[&] { Click(CurveEdit::kAccept); }});
    EXPECT_TRUE(EditCurve(iron, axes, 0.0, kCurveSwapped));
    EXPECT_EQ(iron.EmptyValue(), iron.At(0).b);
    EXPECT_NE(iron.At(0).b, 0.0f);
}

TEST_F(CurveEditorTest, ChecksAskBeforeClosing) {
    struct Row {
        const char* name;
        int presentation;
        std::vector<std::array<double, 2>> points;
        int valueRule;
        int message;
        int expectedSelection;  // the point shown after "yes"
    };
    const Row rows[] = {
        // Two points make a straight segment: only the fall itself fails.
        {"swapped curve that falls", kCurveSwapped, {{0, 0}, {1, -100}}, 0, 30025, 1},
        {"direct curve dipping to 0",
         kCurveDirect,
         {{0, 1}, {100, 0}, {200, 1}},
         CurveAxisInfo::kPositive,
         30026,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LabelCurve curve;
        for (const auto& p : row.points) curve.SetPoint(p[0], p[1]);
        CurveAxisInfo axes[2];
        if (row.presentation == kCurveSwapped)
            SwappedAxes(axes);
        else
            DirectAxes(axes, row.valueRule);
        boxes.clear();
        answer = kIdYes;
        int selected = -5;
        bool open = false;
        ModalScript::Run({
            [&] { Click(CurveEdit::kAccept); },
            [&] {
                open = Editor() != nullptr && Editor()->IsWindowVisible();
                selected = Editor()->GetSelected();
                answer = kIdNo;
                Click(CurveEdit::kAccept);
            },
        });
        EXPECT_TRUE(EditCurve(curve, axes, 0.0, row.presentation));
        EXPECT_TRUE(open);
        EXPECT_EQ(selected, row.expectedSelection);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0], LoadResString(static_cast<unsigned>(row.message)));
    }
}

// The lines the plot draws for the curve (plot pixels, y up), in order.
std::vector<POINT> DrawnCurve(CurvePlot& plot) {
    CMetaFileDC dc;
    dc.CreateEnhanced(nullptr, nullptr, "curve");
    plot.DrawPlot(dc);
    const CMetaFile picture = dc.CloseEnhanced();
    std::vector<POINT> line;
    for (const GdiRecord& r : picture.Records())
        if (r.op == GdiOp::Polyline) line.insert(line.end(), r.points.begin(), r.points.end());
    return line;
}

TEST_F(CurveEditorTest, CopperTypedInIsDrawnFallingAndStoredAsDrawn) {
    // Copper's thermal conductivity, typed in point by point: the plot's
    // line falls all the way across (it once dipped before 800 K and
    // climbed back beyond it), OK asks nothing, and the curve as stored
    // with the label evaluates as the editor drew it.
    const double copper[][2] = {{200, 413}, {300, 401}, {400, 393}, {600, 379}, {800, 366}};
    LabelCurve curve;
    CurveAxisInfo axes[2];
    DirectAxes(axes, CurveAxisInfo::kPositive);
    std::vector<std::function<void()>> steps;
    for (const auto& p : copper) {
        steps.push_back([&p] {
            Type(CurveEdit::kXEdit, std::to_string(static_cast<int>(p[0])));
            InputSim::PressKey(Item(CurveEdit::kXEdit), VK_RETURN);
        });
        steps.push_back([&p] {
            Type(CurveEdit::kYEdit, std::to_string(static_cast<int>(p[1])));
            InputSim::PressKey(Item(CurveEdit::kYEdit), VK_RETURN);
        });
    }
    std::vector<POINT> line;
    steps.push_back([&] {
        ASSERT_EQ(List()->GetCount(), 5);
        line = DrawnCurve(Editor()->GetPlot());
        Click(CurveEdit::kAccept);
    });
    ModalScript::Run(steps);
    EXPECT_TRUE(EditCurve(curve, axes, 0.0, kCurveDirect));
    EXPECT_TRUE(boxes.empty());

    // The view runs from 0 to 880 K: the line covers the points and the
    // continuation on both sides.
    ASSERT_GT(line.size(), 100u);
    int climbs = 0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        EXPECT_GE(line[i].x, line[i - 1].x) << i;
        if (line[i].y > line[i - 1].y) ++climbs;
    }
    EXPECT_EQ(climbs, 0);

    ASSERT_EQ(curve.Count(), 5);
    LabelBody body;
    AppendCurveItem(body, curve, 0);
    const MaterialCurve stored(std::span<const std::uint8_t>(body.data(), body.size()));
    for (int i = 0; i + 1 < curve.Count(); ++i) {
        const double middle = (static_cast<double>(curve.At(i).x) + curve.At(i + 1).x) / 2;
        SCOPED_TRACE(middle);
        EXPECT_EQ(stored.Value(middle), curve.Value(middle));
        EXPECT_LT(curve.Value(middle), curve.At(i).y);
        EXPECT_GT(curve.Value(middle), curve.At(i + 1).y);
    }
    EXPECT_EQ(stored.Value(900), curve.Value(900));
    EXPECT_FLOAT_EQ(static_cast<float>(curve.Value(900)), 366.0f);
}

TEST_F(CurveEditorTest, ZoomInThenOutReturnsToTheComputedView) {
    LabelCurve curve = IronCurve();
    CurveAxisInfo axes[2];
    SwappedAxes(axes);
    float computed[4] = {};
    ModalScript::Run({
        [&] {
            std::copy(curve.view, curve.view + 4, computed);
            // The computed view: H from 0 to 1.1 x 20000, B from 0 up.
            EXPECT_FLOAT_EQ(computed[0], 0.0f);
            EXPECT_FLOAT_EQ(computed[1], 0.0f);
            EXPECT_FLOAT_EQ(computed[2], 22000.0f);
            EXPECT_GT(computed[3], 1.95f);
            Click(CurveEdit::kZoomIn);
        },
        [&] {
            EXPECT_EQ(curve.viewFlags, LabelCurve::kZoomedIn);
            EXPECT_FLOAT_EQ(curve.view[2], computed[2] / 2);
            EXPECT_FLOAT_EQ(curve.view[3], computed[3] / 2);
            const FloatRect world = Editor()->GetPlot().GetAxes().GetWorldRect();
            EXPECT_FLOAT_EQ(world.x1, computed[2] / 2);
            Click(CurveEdit::kZoomOut);
        },
        [&] {
            EXPECT_EQ(curve.viewFlags, 0u);
            for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(curve.view[i], computed[i]);
            Click(CurveEdit::kZoomOut);
        },
        [&] {
            EXPECT_EQ(curve.viewFlags, LabelCurve::kZoomedOut);
            EXPECT_FLOAT_EQ(curve.view[2], computed[2] * 1.5f);
            Click(CurveEdit::kAccept);
        },
    });
    EXPECT_TRUE(EditCurve(curve, axes, 0.0, kCurveSwapped));
    // The zoom stays with the curve.
    EXPECT_EQ(curve.viewFlags, LabelCurve::kZoomedOut);
}

TEST_F(CurveEditorTest, SmallDragIsAClickAndALargeOneZooms) {
    LabelCurve curve = IronCurve();
    CurveAxisInfo axes[2];
    SwappedAxes(axes);
    ModalScript::Run({
        [&] {
            // 1 x 1 pixels from the marker of (1.4 T, 1000 A/m): a click.
            const CPoint at = PlotClient(Editor()->GetPlot().DisplayPoint(3));
            Drag(at, at + CPoint(1, 1));
        },
        [&] {
            EXPECT_EQ(Editor()->GetSelected(), 3);
            EXPECT_EQ(List()->GetCurSel(), 3);
            EXPECT_EQ(curve.viewFlags, 0u);
            // On the screen the picked point's marker turns to the highlight
            // colour; the others keep the normal one.
            CSurface picture;
            ASSERT_TRUE(Editor()->GetPlot().RenderToSurface(picture));
            for (int i : {2, 3, 4}) {
                const CPoint c = PlotClient(Editor()->GetPlot().DisplayPoint(i));
                EXPECT_EQ(picture.GetPixel(c.x, c.y),
                          i == 3 ? CurvePlot::kHighlightColour : CurvePlot::kNormalColour)
                    << "point " << i;
            }
            // A drag across the lower left part zooms to it.
            const CPoint from = PlotClient(FloatPoint{0.0f, 1.5f});
            const CPoint to = PlotClient(FloatPoint{5000.0f, 0.2f});
            Drag(from, to);
        },
        [&] {
            EXPECT_EQ(curve.viewFlags, LabelCurve::kZoomedIn);
            EXPECT_NEAR(curve.view[0], 0.0, 200.0);
            EXPECT_NEAR(curve.view[2], 5000.0, 200.0);
            EXPECT_NEAR(curve.view[1], 0.2, 0.05);
            EXPECT_NEAR(curve.view[3], 1.5, 0.05);
            Click(CurveEdit::kAccept);
        },
    });
    EXPECT_TRUE(EditCurve(curve, axes, 0.0, kCurveSwapped));
}

TEST_F(CurveEditorTest, ClickPicksTheNearestMarkerOnTheScreen) {
    // A steep step of a direct curve: the two points are close in x but far
    // apart on the screen. A click 3 pixels left of the upper point must pick
    // it, although the lower point is nearer in x.
    LabelCurve curve;
    curve.SetPoint(100, 0.1);
    curve.SetPoint(105, 0.9);
    CurveAxisInfo axes[2];
    DirectAxes(axes, CurveAxisInfo::kAnySign);
    ModalScript::Run({
        [&] {
            const CPoint upper = PlotClient(Editor()->GetPlot().DisplayPoint(1));
            Drag(upper - CPoint(3, 0), upper - CPoint(3, 0));
        },
        [&] {
            EXPECT_EQ(Editor()->GetSelected(), 1);
            EXPECT_EQ(Editor()->GetPlot().GetHighlight(), 1);
            Click(IDCANCEL);
        },
    });
    EditCurve(curve, axes, 0.0, kCurveDirect);
}

}  // namespace
