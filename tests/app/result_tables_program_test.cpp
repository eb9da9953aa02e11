// The running program's field window of the coaxial example: its menu
// entries open the contour's table and XY plot through the program's own
// templates as windows of the main frame, the show bar offers them while
// there is a contour, and the export entry opens the export wizard.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/win/tool_bar.h"
#include "post/contour.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/local_values_chapter.h"
#include "post/views/table_view.h"
#include "post/views/values_wnd.h"
#include "post/views/xy_plot_view.h"
#include "tests/app/program_scenes.h"

namespace result_tables_program_test {

using namespace ShowSpace;
using test_support::ProgramScenes;

class ResultTablesInTheProgram : public ProgramScenes {
  protected:
    template <class View>
    View* Find() {
        for (CDocument* doc : app.GetDocManager()->GetOpenDocuments())
            if (dynamic_cast<ShowDoc*>(doc) != nullptr)
                for (CView* v : doc->GetViews())
                    if (auto* view = dynamic_cast<View*>(v)) return view;
        return nullptr;
    }
};

TEST_F(ResultTablesInTheProgram, TheFieldWindowsMenuOpensTheTableThePlotAndTheExport) {
    Enter(Scene::Field);
    auto* field = dynamic_cast<FieldView*>(focus);
    ASSERT_NE(field, nullptr);
    // Without a contour the entries are off and do nothing.
    Menu(FieldCommand::kContourTable);
    EXPECT_EQ(Find<TableView>(), nullptr);
    const double k = field->GetShowDoc()->GetUnitsPerMetre();
    field->AddContourPiece(float(0.012 * k), 0.0f, 0, nullptr, float(0.018 * k), 0.0f, 0, nullptr,
                           0.0);
    WinApp::PumpUntilIdle();

    Menu(FieldCommand::kContourTable);
    TableView* table = Find<TableView>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetRowCount(), 21);
    // A window of the main frame, made by the table's template.
    EXPECT_EQ(Main()->MDIGetActive(), table->GetTableFrame());
    EXPECT_NE(table->GetTableFrame()->GetWindowText().find("Table"), std::string::npos);

    // From the table, the plot of its field view.
    Menu(TableCommand::kXYPlot);
    XYPlotView* plot = Find<XYPlotView>();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->GetFieldView(), field);
    EXPECT_EQ(Main()->MDIGetActive(), plot->GetPlotFrame());
    EXPECT_NE(plot->GetPlotFrame()->GetLegendPane(), nullptr);

    // The export wizard opens over the program (cancelled by the scene).
    const Seen seen = Menu(FieldCommand::kGridExport);
    ASSERT_EQ(seen.modals.size(), 1u);

    // Closing the field window closes both.
    field->GetFieldFrame()->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(Find<TableView>(), nullptr);
    EXPECT_EQ(Find<XYPlotView>(), nullptr);
}

// With picking on, a click in the picture evaluates the model point under
// the pointer at the moment of the click, also when that first click
// brings the window forward and its values pane opens beside the picture.
TEST_F(ResultTablesInTheProgram, APickedPointIsTheModelPointThatWasClicked) {
    struct Row {
        const char* name;
        bool paneOpenBefore;
        bool focusElsewhere;
    };
    const Row rows[] = {{"values pane closed, focus in the problem's window", false, true},
                        {"values pane closed, focus in the picture", false, false},
                        {"values pane open", true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Enter(Scene::Field);
        auto* field = dynamic_cast<FieldView*>(focus);
        ASSERT_NE(field, nullptr);
        FieldFrame* frame = field->GetFieldFrame();
        ASSERT_NE(frame, nullptr);
        if (row.paneOpenBefore) {
            frame->GetPane(FieldFrame::kValuesPane);
        } else if (frame->GetValuesPane() != nullptr) {
            frame->ClosePane(FieldFrame::kValuesPane);
        }
        WinApp::PumpUntilIdle();
        Menu(FieldCommand::kPickPoint);
        ASSERT_TRUE(field->IsLocalValuesMode());
        if (row.focusElsewhere) {
            auto* tree = dynamic_cast<CWnd*>(problem->GetFirstView());
            ASSERT_NE(tree, nullptr);
            tree->SetFocus();
            WinApp::PumpUntilIdle();
        }
        // Between the conductors, on the axis above the centre.
        const double k = field->GetShowDoc()->GetUnitsPerMetre();
        const float wx = 0.0f, wy = static_cast<float>(0.016 * k);
        const CPoint d = field->WorldToDevice(wx, wy);
        InputSim::Click(field, CPoint(d.x, field->ClientHeight() - 1 - d.y));
        WinApp::PumpUntilIdle();
        CValuesWnd* values = frame->GetValuesPane();
        ASSERT_NE(values, nullptr) << "the click shows the point's values";
        CLocalValuesChapter* local = values->GetLocalChapter();
        ASSERT_NE(local, nullptr);
        // Snapped to the picture's grid: within a hundredth of the radius.
        EXPECT_NEAR(local->GetPointX(), wx, 0.0016 * k);
        EXPECT_NEAR(local->GetPointY(), wy, 0.0016 * k);
        EXPECT_EQ(local->FindItem(ValuesKey::kPickPoint), nullptr) << "a point was taken";
        const CValuesItem* potential = local->FindItem(0);
        ASSERT_NE(potential, nullptr) << "inside the solved region";
    }
}

// Ctrl with the wheel zooms the picture about the pointer: the model point
// under it stays under it, in and out.
TEST_F(ResultTablesInTheProgram, CtrlWheelZoomsThePictureAboutThePointer) {
    Enter(Scene::Field);
    auto* field = dynamic_cast<FieldView*>(focus);
    ASSERT_NE(field, nullptr);
    const int w = field->ClientWidth(), h = field->ClientHeight();
    struct Row {
        const char* name;
        CPoint at;
        int delta;
    };
    const Row rows[] = {{"in, upper left", CPoint(w / 4, h / 4), WHEEL_DELTA},
                        {"in, lower right", CPoint(3 * w / 4, 2 * h / 3), WHEEL_DELTA},
                        {"out, upper right", CPoint(2 * w / 3, h / 5), -WHEEL_DELTA}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FloatPoint under = field->ClientToWorld(row.at);
        const float scale = field->ScaleX();
        InputSim::Wheel(field, row.at, row.delta, InputSim::kControl);
        WinApp::PumpUntilIdle();
        ASSERT_NE(field->ScaleX(), scale) << "the picture zoomed";
        const FloatPoint after = field->ClientToWorld(row.at);
        EXPECT_LE(std::abs(after.x - under.x) * field->ScaleX(), 2.0f);
        EXPECT_LE(std::abs(after.y - under.y) * field->ScaleY(), 2.0f);
    }
}

}  // namespace result_tables_program_test
