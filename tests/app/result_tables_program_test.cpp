// The running program's field window of the coaxial example: its menu
// entries open the contour's table and XY plot through the program's own
// templates as windows of the main frame, the show bar offers them while
// there is a contour, and the export entry opens the export wizard; and
// its pictures after another problem is opened and solved in the session.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "platform/win/surface.h"
#include "platform/win/tool_bar.h"
#include "post/contour.h"
#include "post/field_render_picture.h"
#include "post/views/capacitance_wizard.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/local_values_chapter.h"
#include "post/views/table_view.h"
#include "post/views/values_wnd.h"
#include "post/views/wizard_sheet.h"
#include "post/views/xy_plot_view.h"
#include "tests/app/program_scenes.h"
#include "tests/win/modal_script.h"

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

// The colours a window shows as its paint puts them on the screen.
std::size_t ColoursShown(CWnd& window) {
    WinApp::PumpUntilIdle();
    CSurface shown;
    if (!window.RenderToSurface(shown)) return 0;
    std::set<COLORREF> colours;
    for (int y = 0; y < shown.Height(); y += 2)
        for (int x = 0; x < shown.Width(); x += 2) colours.insert(shown.GetPixel(x, y));
    return colours.size();
}

// A session's result windows, then another problem opened and solved in the
// same program: the coaxial field window with a contour, its XY plot and
// table, the capacitance by energy; Ctrl+O the plate with a hole, F5, Yes to
// its results. Every field window then paints its picture, not only its
// contour.
TEST_F(ResultTablesInTheProgram, FieldWindowsKeepTheirPicturesWhenAnotherProblemIsSolved) {
    Enter(Scene::Field);
    auto* coaxial = dynamic_cast<FieldView*>(focus);
    ASSERT_NE(coaxial, nullptr);
    const std::size_t coaxialColours = ColoursShown(*coaxial);
    ASSERT_GE(coaxialColours, 8u) << "the colour map's bands";

    // A contour dragged between the conductors.
    Menu(FieldCommand::kContourMode);
    ASSERT_TRUE(coaxial->IsContourMode());
    const double k = coaxial->GetShowDoc()->GetUnitsPerMetre();
    const auto at = [&](double x, double y) {
        const CPoint d = coaxial->WorldToDevice(float(x * k), float(y * k));
        return CPoint(d.x, coaxial->ClientHeight() - 1 - d.y);
    };
    const CPoint from = at(0.0, 0.012), to = at(0.0, 0.018);
    test_support::ModalScript::Run({
        [=] { InputSim::MouseMove(coaxial, to, true); },
        [=] { InputSim::MouseUp(coaxial, to, false); },
    });
    InputSim::MouseDown(coaxial, from, false);
    WinApp::PumpUntilIdle();
    ASSERT_GT(coaxial->GetContour().BranchCount(), 0);

    // Its XY plot and table, from the field window's menu.
    coaxial->GetFieldFrame()->MDIActivate();
    Menu(FieldCommand::kXYPlot);
    ASSERT_NE(Find<XYPlotView>(), nullptr);
    coaxial->GetFieldFrame()->MDIActivate();
    Menu(FieldCommand::kContourTable);
    ASSERT_NE(Find<TableView>(), nullptr);

    // The capacitance by energy: both conductors, the contour's charge.
    coaxial->GetFieldFrame()->MDIActivate();
    const auto sheet = [] {
        for (CWnd* wnd : WinApp::RunningModalWindows())
            if (auto* s = dynamic_cast<CWizardSheetCapacitance*>(wnd)) return s;
        return static_cast<CWizardSheetCapacitance*>(nullptr);
    };
    const auto button = [](CWnd* parent, int id) {
        CWnd* b = parent->GetDlgItem(id);
        ASSERT_NE(b, nullptr) << id;
        CRect r;
        b->GetClientRect(&r);
        InputSim::Click(b, r.CenterPoint());
    };
    const auto item = [](CMultiTreeCtrl& tree, const std::string& name, UINT modifiers) {
        for (HTREEITEM h : tree.AllItems(true))
            if (tree.GetItemText(h).rfind(name, 0) == 0) {
                CRect r;
                ASSERT_TRUE(tree.GetItemRect(h, &r, true));
                InputSim::Click(&tree, r.CenterPoint(), false, modifiers);
                return;
            }
        FAIL() << name;
    };
    double byEnergy = 0.0;
    test_support::ModalScript::Run({
        [] {},
        [&] { button(sheet(), ID_WIZNEXT); },
        [] {},
        [&] {
            item(sheet()->m_electrodes.Tree(), "Inner", 0);
            item(sheet()->m_electrodes.Tree(), "Outer", InputSim::kControl);
        },
        [&] { button(sheet(), ID_WIZNEXT); },
        [] {},
        [&] {
            item(sheet()->m_charge.Tree(), "Contour", 0);
            button(&sheet()->m_charge, CCWizardPageCharge::kEnergyButton);
        },
        [&] { button(sheet(), ID_WIZNEXT); },
        [] {},
        [&] {
            byEnergy = sheet()->m_complete.m_fC2;
            button(sheet(), ID_WIZFINISH);
        },
    });
    coaxial->SendMessage(WM_COMMAND, WizardCommand::kCalculator, 0);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(WinApp::RunningModalWindows().empty());
    const double eps0 = 8.854187817e-12;
    EXPECT_NEAR(byEnergy, 2 * std::numbers::pi * eps0 / std::log(2.0), 2e-12);

    // Ctrl+O the plate with a hole, F5, and Yes to its results.
    for (const char* name : {"plate_hole.pbm", "plate_hole.mod", "plate_hole.dsa"})
        std::filesystem::copy_file(ExampleDir() + "/../plate_hole/" + name, dir.File(name),
                                   std::filesystem::copy_options::overwrite_existing);
    dialogPaths = {dir.File("plate_hole.pbm")};
    focus = CWnd::GetFocus();
    Seen seen = Press('O', InputSim::kControl);
    ASSERT_EQ(seen.fileDialogs.size(), 1u);
    CProblemDoc* plate = nullptr;
    for (CDocument* doc : app.GetDocManager()->GetOpenDocuments())
        if (auto* p = dynamic_cast<CProblemDoc*>(doc); p && p->GetTitle().find("plate_hole") == 0)
            plate = p;
    ASSERT_NE(plate, nullptr);
    std::vector<std::string> asked;
    ScopedMessageBoxPresenter yes([&](const std::string& text, unsigned style) {
        asked.push_back(text);
        return (style & 0xF) == MB_YESNO ? IDYES : IDOK;
    });
    focus = CWnd::GetFocus();
    ASSERT_NE(focus, nullptr);
    seen = Press(VK_F5, 0);
    EXPECT_TRUE(seen.modals.empty()) << seen.modals.front();
    ASSERT_EQ(asked.size(), 1u) << (asked.empty() ? "" : asked.back());
    EXPECT_TRUE(test_support::Mentions(asked[0], "plate_hole")) << asked[0];

    // The plate's field window, and the coaxial one brought back: both
    // paint their pictures.
    FieldView* plateView = nullptr;
    for (CDocument* doc : app.GetDocManager()->GetOpenDocuments())
        if (auto* show = dynamic_cast<ShowDoc*>(doc); show && show != coaxial->GetShowDoc())
            for (CView* v : show->GetViews())
                if (auto* f = dynamic_cast<FieldView*>(v)) plateView = f;
    ASSERT_NE(plateView, nullptr) << "Yes opens the plate's results";
    EXPECT_EQ(Main()->MDIGetActive(), plateView->GetFieldFrame());
    EXPECT_GE(ColoursShown(*plateView), 8u) << "the plate's stress picture";
    coaxial->GetFieldFrame()->MDIActivate();
    EXPECT_GE(ColoursShown(*coaxial), coaxialColours) << "the coaxial picture and its contour";
    plateView->GetFieldFrame()->MDIActivate();
    EXPECT_GE(ColoursShown(*plateView), 8u);

    // An Escape held from before their paints stops neither picture.
    InputSim::KeyDown(plateView, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    for (FieldView* view : {coaxial, plateView}) {
        view->Invalidate(true);
        EXPECT_GE(ColoursShown(*view), 8u);
    }
    InputSim::KeyUp(plateView, VK_ESCAPE);
    WinApp::PumpUntilIdle();
}

// An Escape still held from before a paint (the press that closed a
// dialog over the window, the window uncovered before the key comes up) is
// no request to stop that picture: the window shows its picture, not only
// its contour, and keeps it when the key comes up.
TEST_F(ResultTablesInTheProgram, AnEscapeHeldFromBeforeAPaintLeavesThePictureWhole) {
    Enter(Scene::Field);
    auto* field = dynamic_cast<FieldView*>(focus);
    ASSERT_NE(field, nullptr);
    const double k = field->GetShowDoc()->GetUnitsPerMetre();
    field->AddContourPiece(float(0.012 * k), 0.0f, 0, nullptr, float(0.018 * k), 0.0f, 0, nullptr,
                           0.0);
    field->Invalidate(true);
    const std::size_t whole = ColoursShown(*field);
    ASSERT_GE(whole, 8u);
    InputSim::KeyDown(field, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(IsKeyDown(VK_ESCAPE));
    field->Invalidate(true);
    EXPECT_EQ(ColoursShown(*field), whole);
    EXPECT_EQ(field->GetLastPictureStatus(), static_cast<int>(PictureStatus::Ok));
    InputSim::KeyUp(field, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(ColoursShown(*field), whole);
}

}  // namespace result_tables_program_test
