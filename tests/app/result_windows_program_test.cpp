// The result windows' objects in the running program: the contour table of
// the coaxial capacitor read through TableWindow against the analytic
// potential, the grid export, the transient slab's time table against the
// series solution, the coil circuit's solved devices, and the AC slab's
// table, plot and grid export by the AC family's quantity ids, and its
// picture settings, whose new quantity or phase takes its own range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "automation/document_objects.h"
#include "automation/value_objects.h"
#include "platform/clipboard_format.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/doc_manager.h"
#include "platform/message_box.h"
#include "platform/win/clipboard.h"
#include "platform/win/dc.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/local_value_codes.h"
#include "post/eddy/views/ac_field_window.h"
#include "post/eddy/views/ac_picture_dialog.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/legend_wnd.h"
#include "post/views/table_view.h"
#include "post/views/time_plot_view.h"
#include "post/views/time_table_view.h"
#include "post/views/xy_plot_view.h"
#include "problem/problem_doc.h"
#include "tests/app/program_environment.h"
#include "tests/post/family_results_fixture.h"
#include "tests/win/modal_script.h"

namespace {

namespace fs = std::filesystem;
using Solved = family_test::SolvedFamily<ShowSpace::ShowDoc>;
using AcSolved = family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>;

constexpr double kCoaxA = 0.010, kCoaxB = 0.020, kCoaxU = 100.0;

double CoaxPotential(double r) { return kCoaxU * std::log(kCoaxB / r) / std::log(kCoaxB / kCoaxA); }

// The transient slab's temperature at depth x (m) and time t (s).
double SlabTemperature(double x, double t) {
    const double L = 0.1, alpha = 50.0 / (7800.0 * 500.0);
    double sum = 0.0;
    for (int n = 0; n < 200; ++n) {
        const double lambda = (2 * n + 1) * std::numbers::pi / (2 * L);
        sum += 4.0 / ((2 * n + 1) * std::numbers::pi) * std::sin(lambda * x) *
               std::exp(-lambda * lambda * alpha * t);
    }
    return 100.0 * (1.0 - sum);
}

class ResultWindowsProgramTest : public ::testing::Test,
                                 protected test_support::ProgramEnvironment {
  protected:
    static void SetUpTestSuite() {
        s_coax = new Solved("coaxial");
        s_slab = new Solved("transient_slab");
        s_coil = new Solved("coil_circuit");
        s_acSlab = new AcSolved("ac_slab");
    }
    static void TearDownTestSuite() {
        // In the reverse order of making: each holds a message-box presenter
        // that gives back the one before it.
        delete s_acSlab;
        delete s_coil;
        delete s_slab;
        delete s_coax;
        s_coax = s_slab = s_coil = nullptr;
        s_acSlab = nullptr;
    }
    static inline Solved* s_coax = nullptr;
    static inline Solved* s_slab = nullptr;
    static inline Solved* s_coil = nullptr;
    static inline AcSolved* s_acSlab = nullptr;

    void SetUp() override {
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        // Room for the pictures: the pick tolerance follows the pixel size.
        app.GetMainFrame()->MoveWindow(0, 0, 1400, 1000);
        previous = SetMessageBoxPresenter([this](const std::string& text, unsigned) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override {
        SetMessageBoxPresenter(previous);
        if (app.GetMainFrame() != nullptr) {
            app.GetDocManager()->CloseAllDocuments(true);
            app.GetMainFrame()->SendMessage(WM_CLOSE);
        }
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }
    // The results of a copy of the solved files (the results last, so that
    // they are newer), opened by AnalyzeResults.
    template <class SolvedKind>
    ComPtr<Corvane::IResult> OpenResults(SolvedKind& solved) {
        EXPECT_TRUE(solved.Ok()) << solved.Error();
        const std::string results = solved.ResultsPath();
        for (const auto& entry : fs::directory_iterator(solved.Folder()))
            if (entry.path().string() != results && entry.is_regular_file())
                fs::copy_file(entry.path(), dir.File(entry.path().filename().string()),
                              fs::copy_options::overwrite_existing);
        fs::copy_file(results, dir.File(fs::path(results).filename().string()),
                      fs::copy_options::overwrite_existing);
        const std::string problemPath =
            dir.File(fs::path(solved.Example().ProblemPath(solved.Folder())).filename());
        auto* problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(problemPath));
        ComPtr<Corvane::IResult> result;
        if (problem == nullptr) return result;
        ComPtr<Corvane::IProblem> object;
        EXPECT_EQ(Automation::GetDocumentObject(*problem, object.Receive()), S_OK);
        EXPECT_EQ(object->AnalyzeResults(), S_OK);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(object->get_Result(result.Receive()), S_OK);
        return result;
    }
    static ComPtr<Corvane::Point> At(double x, double y) {
        ComPtr<Corvane::Point> p;
        EXPECT_EQ(Automation::NewPointObject(x, y, p.Receive()), S_OK);
        return p;
    }
    static std::string ClipboardText(UINT format) {
        if (!OpenClipboard(nullptr)) return "<closed>";
        const auto data = GetClipboardData(format);
        CloseClipboard();
        if (!data) return "<none>";
        return std::string(data->begin(), data->end());
    }
    static VARIANT Long(std::int32_t v) {
        VARIANT out;
        VariantInit(&out);
        out.vt = VT_I4;
        out.lVal = v;
        return out;
    }

    CCalvoraApp app;
    std::ostringstream err;
    std::vector<std::string> messages;
    MessageBoxPresenter previous;
};

TEST_F(ResultWindowsProgramTest, TheContourTableReadsThePotentialAlongARadius) {
    ComPtr<Corvane::IResult> result = OpenResults(*s_coax);
    ASSERT_TRUE(result);
    ComPtr<Corvane::TableWindow> none;
    EXPECT_EQ(result->GetTableWindow(nullptr, none.Receive()), 0x80040000 + 10023)
        << "no field window has a contour yet";

    ComPtr<Corvane::FieldWindow> field;
    ASSERT_EQ(result->GetFieldWindow(1, field.Receive()), S_OK);

    ComPtr<Corvane::Contour> contour;
    ASSERT_EQ(field->get_Contour(contour.Receive()), S_OK);
    // Along the y axis, away from the circles' vertices on the x axis.
    const double r0 = 0.012, r1 = 0.018;
    VARIANT_BOOL changed = VARIANT_FALSE;
    ASSERT_EQ(contour->AddLineTo(At(0, r0).Get(), 0, &changed), S_OK);
    ASSERT_EQ(contour->AddLineTo(At(0, r1).Get(), 0, &changed), S_OK);
    double length = 0;
    contour->get_Length(&length);
    ASSERT_NEAR(length, r1 - r0, 1e-7);

    ComPtr<Corvane::TableWindow> table;
    ASSERT_EQ(result->GetTableWindow(contour.Get(), table.Receive()), S_OK);
    std::int32_t kind = 0;
    WinApp::PumpUntilIdle();
    ASSERT_EQ(table->get_WindowKind(&kind), S_OK);
    EXPECT_EQ(kind, Corvane::kWindowTable);
    ComPtr<Corvane::TableWindow> again;
    ASSERT_EQ(result->GetTableWindow(nullptr, again.Receive()), S_OK);
    EXPECT_EQ(again.Get(), table.Get()) << "the open table of that field window";

    ComPtr<Corvane::Rows> rows;
    ASSERT_EQ(table->get_Rows(rows.Receive()), S_OK);
    ASSERT_EQ(rows->SetCount(11, VARIANT_FALSE), S_OK);
    std::int32_t count = 0;
    ASSERT_EQ(rows->get_Count(&count), S_OK);
    ASSERT_EQ(count, 11);
    for (std::int32_t i = 1; i <= count; ++i) {
        SCOPED_TRACE(i);
        ComPtr<Corvane::TableRow> row;
        ASSERT_EQ(rows->Item(Long(i), row.Receive()), S_OK);
        double distance = -1;
        ASSERT_EQ(row->get_Distance(&distance), S_OK);
        EXPECT_NEAR(distance, (r1 - r0) * (i - 1) / 10.0, 1e-6);
        ComPtr<Corvane::FieldPoint> point;
        ASSERT_EQ(row->get_FieldPoint(point.Receive()), S_OK);
        double y = 0, u = 0;
        point->get_Y(&y);
        point->get_Potential(&u);
        EXPECT_NEAR(y, r0 + distance, 1e-6);
        EXPECT_NEAR(u, CoaxPotential(y), 0.005 * kCoaxU);
    }

    // Refusals change nothing.
    EXPECT_EQ(rows->SetCount(1, VARIANT_FALSE), 0x80040000 + 35412);
    EXPECT_EQ(rows->SetStep(0.0, VARIANT_FALSE), 0x80040000 + 35417);
    EXPECT_EQ(rows->SetStep(std::nan(""), VARIANT_FALSE), 0x80040000 + 35417);
    rows->get_Count(&count);
    EXPECT_EQ(count, 11);
    ComPtr<Corvane::TableRow> beyond;
    EXPECT_EQ(rows->AddAt(1.0, beyond.Receive()), S_FALSE);
    EXPECT_FALSE(beyond);
    EXPECT_EQ(rows->Item(Long(12), beyond.Receive()), S_FALSE);

    // Selection by index; the copy holds the selected rows as tab text and
    // as "Csv", the titles first only when every row is selected.
    ASSERT_EQ(rows->Select(Long(0), Long(3)), S_OK);
    ASSERT_EQ(table->Copy(), S_OK);
    const std::string text = ClipboardText(CF_TEXT);
    const std::string csv = ClipboardText(ShowSpace::TableView::CsvFormat());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    // Distance, x and y first, each with 6 significant digits.
    EXPECT_EQ(text.rfind("0.00000\t0.00000\t0.0120000\t", 0), 0u) << text;
    EXPECT_EQ(csv.rfind("0.00000;0.00000;0.0120000;", 0), 0u) << csv;
    EXPECT_EQ(text.find(';'), std::string::npos);
    ASSERT_EQ(rows->Select(Long(0), Long(11)), S_OK);
    ASSERT_EQ(table->CopyPicture(), S_OK);
    const std::string all = ClipboardText(CF_TEXT);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 11) << "the titles and 11 rows";
    ASSERT_EQ(rows->Select(Long(0), Long(3)), S_OK);
    std::int32_t deleted = -1;
    ASSERT_EQ(rows->DeleteSelected(&deleted), S_OK);
    EXPECT_EQ(deleted, 3);
    rows->get_Count(&count);
    EXPECT_EQ(count, 8);

    // Columns: shown ones by index and id; refused ids.
    ComPtr<Corvane::Columns> columns;
    ASSERT_EQ(table->get_Columns(columns.Receive()), S_OK);
    ComPtr<Corvane::TableColumn> column;
    EXPECT_EQ(columns->Item(-1, -1, column.Receive()), 0x80040000 + 10000);
    EXPECT_EQ(columns->Add(1005, column.Receive()), 0x80040000 + 10025);
    EXPECT_EQ(columns->Add(-3, column.Receive()), 0x80040000 + 10025);
    std::int32_t shown = 0;
    ASSERT_EQ(columns->get_Count(&shown), S_OK);
    ASSERT_EQ(columns->Item(-1, 1002, column.Receive()), S_OK);
    std::int32_t id = 0, position = 0, index = 0;
    column->get_QuantityId(&id);
    column->get_Position(&position);
    column->get_Index(&index);
    EXPECT_EQ(id, 1002);
    EXPECT_EQ(position, 1) << "the distance comes first";
    EXPECT_EQ(index, 1);
    ASSERT_EQ(columns->Remove(column.Get()), S_OK);
    std::int32_t after = 0;
    columns->get_Count(&after);
    EXPECT_EQ(after, shown - 1);
    ComPtr<Corvane::TableColumn> hidden;
    EXPECT_EQ(columns->Item(-1, 1002, hidden.Receive()), S_FALSE);
    ASSERT_EQ(columns->Add(1002, hidden.Receive()), S_OK);
    columns->get_Count(&after);
    EXPECT_EQ(after, shown);
    EXPECT_TRUE(messages.empty()) << messages.front();

    // The window goes: the objects stay and say so.
    app.GetDocManager()->CloseAllDocuments(true);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(rows->get_Count(&count), 0x80040000 + 10032);
    EXPECT_EQ(columns->get_Count(&count), 0x80040000 + 10032);
}

TEST_F(ResultWindowsProgramTest, TheXYPlotsPictureTravelsThroughItsCopy) {
    ComPtr<Corvane::IResult> result = OpenResults(*s_coax);
    ASSERT_TRUE(result);
    ComPtr<Corvane::XYPlotWindow> none;
    EXPECT_EQ(result->GetXYPlotWindow(nullptr, none.Receive()), 0x80040000 + 10022);
    ComPtr<Corvane::FieldWindow> field;
    ASSERT_EQ(result->GetFieldWindow(1, field.Receive()), S_OK);
    ComPtr<Corvane::Contour> contour;
    ASSERT_EQ(field->get_Contour(contour.Receive()), S_OK);
    const double r0 = 0.012, r1 = 0.018;
    VARIANT_BOOL changed = VARIANT_FALSE;
    contour->AddLineTo(At(0, r0).Get(), 0, &changed);
    contour->AddLineTo(At(0, r1).Get(), 0, &changed);

    ComPtr<Corvane::XYPlotWindow> plot;
    ASSERT_EQ(result->GetXYPlotWindow(contour.Get(), plot.Receive()), S_OK);
    WinApp::PumpUntilIdle();
    std::int32_t kind = 0;
    ASSERT_EQ(plot->get_WindowKind(&kind), S_OK);
    EXPECT_EQ(kind, Corvane::kWindowXYPlot);
    ComPtr<Corvane::FieldWindow> owner;
    ASSERT_EQ(plot->get_FieldWindow(owner.Receive()), S_OK);
    EXPECT_EQ(owner.Get(), field.Get());

    // The picture: the x range is the contour (not the axis rounded out to
    // whole ticks past its end), the potential's range the analytic one
    // rounded out.
    ComPtr<Corvane::PlotPicture> picture;
    ASSERT_EQ(plot->get_Picture(picture.Receive()), S_OK);
    double x0 = -1, x1 = -1, low = 0, high = 0;
    picture->get_XRange(0, &x0);
    picture->get_XRange(1, &x1);
    EXPECT_NEAR(x0, 0.0, 1e-9);
    EXPECT_NEAR(x1, r1 - r0, 1e-7);
    std::int32_t id = -5;
    ASSERT_EQ(picture->get_CurrentQuantity(&id), S_OK);
    EXPECT_EQ(id, 0) << "the potential";
    picture->get_YRange(0, &low);
    picture->get_YRange(1, &high);
    EXPECT_LE(low, CoaxPotential(r1));
    EXPECT_GE(low, 0.95 * CoaxPotential(r1));
    EXPECT_GE(high, CoaxPotential(r0));
    EXPECT_LE(high, 1.05 * CoaxPotential(r0));
    std::int32_t reserved = 7;
    EXPECT_EQ(picture->get_Reserved1(&reserved), S_OK);
    EXPECT_EQ(reserved, 0);
    VARIANT_BOOL visible = VARIANT_FALSE;
    EXPECT_EQ(picture->get_CurveVisible(5500, &visible), E_INVALIDARG) << "no curve of a length";
    EXPECT_EQ(picture->put_CurrentQuantity(50), S_FALSE) << "no quantity has the id";

    // The field strength's group: the window takes it only when the
    // picture is put back.
    ASSERT_EQ(picture->put_CurrentQuantity(1), S_OK);
    ASSERT_EQ(picture->put_CurveVisible(-1, VARIANT_TRUE), S_OK);
    auto* frame = dynamic_cast<ShowSpace::CXYPlotFrame*>(app.GetMainFrame()->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    ShowSpace::XYPlotView* view = frame->GetPlotView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetCurrentGroup(), 0);
    ASSERT_EQ(plot->put_Picture(picture.Get()), S_OK);
    EXPECT_EQ(view->GetCurrentGroup(), 1);
    ComPtr<Corvane::PlotPicture> back;
    ASSERT_EQ(plot->get_Picture(back.Receive()), S_OK);
    back->get_CurrentQuantity(&id);
    EXPECT_EQ(id, 1);
    back->get_YRange(1, &high);
    EXPECT_GE(high, kCoaxU / (r0 * std::log(2.0)) * 0.99) << "E at the inner end";

    // A picture that is not this program's is refused.
    ComPtr<Corvane::Point> stranger = At(0, 0);
    EXPECT_EQ(plot->put_Picture(reinterpret_cast<Corvane::PlotPicture*>(stranger.Get())),
              E_INVALIDARG);

    // The legend opens once and copies.
    ASSERT_EQ(plot->put_LegendVisible(VARIANT_TRUE), S_OK);
    ASSERT_EQ(plot->put_LegendVisible(VARIANT_TRUE), S_OK);
    plot->get_LegendVisible(&visible);
    EXPECT_EQ(visible, VARIANT_TRUE);
    EXPECT_EQ(plot->CopyLegend(), S_OK);
    ASSERT_EQ(plot->put_LegendVisible(VARIANT_FALSE), S_OK);
    EXPECT_EQ(plot->CopyLegend(), S_FALSE);

    // Zoom to a rectangle and back.
    const FloatRect home = view->GetVisibleRect();
    ASSERT_EQ(plot->Zoom(At(0.001, 0).Get(), At(0.003, 100).Get()), S_OK);
    // The axes round the range out to their ticks.
    EXPECT_NEAR(view->GetVisibleRect().x0, 0.001, 2e-4);
    EXPECT_NEAR(view->GetVisibleRect().x1, 0.003, 2e-4);
    ASSERT_EQ(plot->Zoom(nullptr, nullptr), S_OK);
    EXPECT_LE(view->GetVisibleRect().x0, home.x0 + 1e-6);
    EXPECT_GE(view->GetVisibleRect().x1, home.x1 - 1e-6);
    EXPECT_TRUE(messages.empty()) << messages.front();

    app.GetDocManager()->CloseAllDocuments(true);
    WinApp::PumpUntilIdle();
    ComPtr<Corvane::XYPlotWindow> parent;
    EXPECT_EQ(picture->get_Parent(parent.Receive()), S_FALSE);
}

// The pointer's coordinates in the status bar say their unit, as the model
// window's do: in the field window the results' length unit (after the
// user changes it too), in the XY plot the length along the contour and
// the plotted quantity's unit.
TEST_F(ResultWindowsProgramTest, ThePointersCoordinatesSayTheirUnits) {
    ComPtr<Corvane::IResult> result = OpenResults(*s_coax);
    ASSERT_TRUE(result);
    ComPtr<Corvane::FieldWindow> field;
    ASSERT_EQ(result->GetFieldWindow(1, field.Receive()), S_OK);
    WinApp::PumpUntilIdle();
    auto* fieldFrame = dynamic_cast<ShowSpace::FieldFrame*>(app.GetMainFrame()->MDIGetActive());
    ASSERT_NE(fieldFrame, nullptr);
    ShowSpace::FieldView* view = fieldFrame->GetCurrentView();
    ASSERT_NE(view, nullptr);
    const auto pointer = [&] { return app.GetMainFrame()->GetStatusBar().GetPaneText(1); };
    struct Unit {
        unsigned command;  // the results document's length-unit command
        const char* name;
    } const units[] = {{40011, "m"}, {40012, "mm"}, {40015, "in"}};
    for (const Unit& unit : units) {
        SCOPED_TRACE(unit.name);
        // As the picture settings dialog sets it.
        view->GetShowDoc()->OnLengthUnit(unit.command);
        WinApp::PumpUntilIdle();
        InputSim::MouseMove(view, CPoint(view->ClientWidth() / 3, view->ClientHeight() / 4));
        WinApp::PumpUntilIdle();
        const std::string text = pointer();
        double x = 0, y = 0;
        char ux[8] = {}, uy[8] = {};
        ASSERT_EQ(std::sscanf(text.c_str(), "%lf %7[^,], %lf %7s", &x, ux, &y, uy), 4) << text;
        EXPECT_EQ(std::string(ux), unit.name) << text;
        EXPECT_EQ(std::string(uy), unit.name) << text;
    }

    // The plot along a radius, in inches now: L in inches, the potential
    // in volts.
    ComPtr<Corvane::Contour> contour;
    ASSERT_EQ(field->get_Contour(contour.Receive()), S_OK);
    const double inch = 0.0254;
    VARIANT_BOOL changed = VARIANT_FALSE;
    contour->AddLineTo(At(0, 0.012 / inch).Get(), 0, &changed);
    contour->AddLineTo(At(0, 0.018 / inch).Get(), 0, &changed);
    ComPtr<Corvane::XYPlotWindow> plot;
    ASSERT_EQ(result->GetXYPlotWindow(contour.Get(), plot.Receive()), S_OK);
    WinApp::PumpUntilIdle();
    auto* plotFrame = dynamic_cast<ShowSpace::CXYPlotFrame*>(app.GetMainFrame()->MDIGetActive());
    ASSERT_NE(plotFrame, nullptr);
    ShowSpace::XYPlotView* plotView = plotFrame->GetPlotView();
    ASSERT_NE(plotView, nullptr);
    CRect area;
    plotView->GetClientRect(&area);
    InputSim::MouseMove(plotView, area.CenterPoint());
    WinApp::PumpUntilIdle();
    const std::string text = pointer();
    double l = 0, u = 0;
    char ul[8] = {}, uu[8] = {};
    ASSERT_EQ(std::sscanf(text.c_str(), "%lf %7[^,], %lf %7s", &l, ul, &u, uu), 4) << text;
    EXPECT_EQ(std::string(ul), "in") << text;
    EXPECT_EQ(std::string(uu), "V") << text;
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The XY plot's pointer read-out shows as many decimals as a pixel of the
// plot resolves, in the length unit the user chose and in the quantity's
// own: along a radius of 10 mm (metres, millimetres, inches) and for the
// displacement D, near 1e-7 C/m² in the coaxial capacitor. Each read value
// is the plot's value under the pointer to within one pixel.
TEST_F(ResultWindowsProgramTest, TheXYPlotsPointerShowsTheDigitsItsZoomResolves) {
    ComPtr<Corvane::IResult> result = OpenResults(*s_coax);
    ASSERT_TRUE(result);
    ComPtr<Corvane::FieldWindow> field;
    ASSERT_EQ(result->GetFieldWindow(1, field.Receive()), S_OK);
    WinApp::PumpUntilIdle();
    auto* fieldFrame = dynamic_cast<ShowSpace::FieldFrame*>(app.GetMainFrame()->MDIGetActive());
    ASSERT_NE(fieldFrame, nullptr);
    ShowSpace::ShowDoc* doc = fieldFrame->GetCurrentView()->GetShowDoc();
    const auto pointer = [&] { return app.GetMainFrame()->GetStatusBar().GetPaneText(1); };
    struct Row {
        const char* name;
        unsigned unitCommand;  // the results document's length-unit command
        double perMetre;
        const char* lengthUnit;
        std::int32_t quantity;  // the plotted group
        const char* quantityUnit;
    } const rows[] = {
        {"m, potential", 40011, 1.0, "m", 0, "V"},
        {"mm, potential", 40012, 1000.0, "mm", 0, "V"},
        {"in, potential", 40015, 1 / 0.0254, "in", 0, "V"},
        {"m, displacement near 1e-7", 40011, 1.0, "m", 4, "C/m\xC2\xB2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        doc->OnLengthUnit(row.unitCommand);
        WinApp::PumpUntilIdle();
        // A radius from the inner to the outer conductor, 10 mm long.
        ComPtr<Corvane::Contour> contour;
        ASSERT_EQ(field->get_Contour(contour.Receive()), S_OK);
        contour->Delete(VARIANT_TRUE);
        VARIANT_BOOL changed = VARIANT_FALSE;
        contour->AddLineTo(At(kCoaxA * row.perMetre, 0).Get(), 0, &changed);
        contour->AddLineTo(At(kCoaxB * row.perMetre, 0).Get(), 0, &changed);
        ComPtr<Corvane::XYPlotWindow> plot;
        ASSERT_EQ(result->GetXYPlotWindow(contour.Get(), plot.Receive()), S_OK);
        ComPtr<Corvane::PlotPicture> picture;
        ASSERT_EQ(plot->get_Picture(picture.Receive()), S_OK);
        ASSERT_EQ(picture->put_CurrentQuantity(row.quantity), S_OK);
        ASSERT_EQ(plot->put_Picture(picture.Get()), S_OK);
        WinApp::PumpUntilIdle();
        auto* frame = dynamic_cast<ShowSpace::CXYPlotFrame*>(app.GetMainFrame()->MDIGetActive());
        ASSERT_NE(frame, nullptr);
        ShowSpace::XYPlotView* view = frame->GetPlotView();
        ASSERT_NE(view, nullptr);
        CRect area;
        view->GetClientRect(&area);
        // The size of a pixel along each axis, in the axes' units.
        const double pixelX = 1.0 / view->Mapping().scale[0];
        const double pixelY = 1.0 / view->Mapping().scale[1];
        for (const double fraction : {0.3, 0.7}) {
            SCOPED_TRACE(fraction);
            const CPoint at(static_cast<int>(area.Width() * fraction), area.Height() / 2);
            InputSim::MouseMove(view, at);
            WinApp::PumpUntilIdle();
            const std::string text = pointer();
            double length = 0, value = 0;
            char lengthUnit[8] = {}, valueUnit[8] = {};
            ASSERT_EQ(std::sscanf(text.c_str(), "%lf %7[^,], %lf %7s", &length, lengthUnit, &value,
                                  valueUnit),
                      4)
                << text;
            EXPECT_EQ(std::string(lengthUnit), row.lengthUnit) << text;
            EXPECT_EQ(std::string(valueUnit), row.quantityUnit) << text;
            // The point under the pointer: pixels count up from the axis.
            const FloatPoint under = view->DeviceToWorld(CPoint(at.x, area.Height() - 1 - at.y));
            EXPECT_NEAR(length, under.x, pixelX) << text;
            EXPECT_NEAR(value, under.y, pixelY) << text;
            EXPECT_GT(length, 0.0) << text;
            EXPECT_LT(length, (kCoaxB - kCoaxA) * row.perMetre) << text;
            if (row.quantity == 4) {
                // D = eps0 eps_r U / (r ln(b / a)): of the order of 1e-7.
                EXPECT_GT(value, 0.3e-7) << text;
                EXPECT_LT(value, 5e-7) << text;
            }
        }
        frame->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The AC family's quantities by id in the table, the XY plot and the grid
// export of the AC slab: the potential across the half slab against the
// closed form cosh(k x) / cosh(k d), in the table as the part the field
// window shows (RMS).
TEST_F(ResultWindowsProgramTest, TheAcSlabsWindowsTakeTheFamilysQuantityIds) {
    using Examples::Setup::AcSlabValue;
    using Examples::Setup::kAcSlabD;
    using Examples::Setup::kAcSlabH;
    ComPtr<Corvane::IResult> result = OpenResults(*s_acSlab);
    ASSERT_TRUE(result);
    ComPtr<Corvane::FieldWindow> field;
    ASSERT_EQ(result->GetFieldWindow(1, field.Receive()), S_OK);
    ComPtr<Corvane::Contour> contour;
    ASSERT_EQ(field->get_Contour(contour.Receive()), S_OK);
    VARIANT_BOOL changed = VARIANT_FALSE;
    ASSERT_EQ(contour->AddLineTo(At(0, kAcSlabH / 2).Get(), 0, &changed), S_OK);
    ASSERT_EQ(contour->AddLineTo(At(kAcSlabD, kAcSlabH / 2).Get(), 0, &changed), S_OK);

    ComPtr<Corvane::TableWindow> table;
    ASSERT_EQ(result->GetTableWindow(contour.Get(), table.Receive()), S_OK);
    WinApp::PumpUntilIdle();
    ComPtr<Corvane::Columns> columns;
    ASSERT_EQ(table->get_Columns(columns.Receive()), S_OK);
    ComPtr<Corvane::TableColumn> column;
    // The material values and ids the kind does not know have no column.
    for (std::int32_t refused : {105, 7, 9, 150}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(columns->Add(refused, column.Receive()), 0x80040000 + 10025);
    }
    ASSERT_EQ(columns->Add(0, column.Receive()), S_OK);
    ASSERT_EQ(columns->Item(-1, 0, column.Receive()), S_OK);
    std::int32_t id = -1, position = 0;
    column->get_QuantityId(&id);
    column->get_Position(&position);
    EXPECT_EQ(id, 0);
    ASSERT_GT(position, 0);
    ComPtr<Corvane::Rows> rows;
    ASSERT_EQ(table->get_Rows(rows.Receive()), S_OK);
    ASSERT_EQ(rows->SetCount(11, VARIANT_FALSE), S_OK);
    std::int32_t count = 0;
    rows->get_Count(&count);
    ASSERT_EQ(rows->Select(Long(0), Long(count)), S_OK);
    ASSERT_EQ(table->Copy(), S_OK);
    std::istringstream lines(ClipboardText(CF_TEXT));
    std::string line;
    std::getline(lines, line);  // the titles
    int read = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        std::vector<double> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(std::stod(cell));
        ASSERT_GE(cells.size(), static_cast<std::size_t>(position));
        const double x = cells[1];
        // The table shows the part the field window's colour map shows: RMS.
        const double rms = std::abs(AcSlabValue({x, kAcSlabH / 2})) / std::sqrt(2.0);
        EXPECT_NEAR(cells[static_cast<std::size_t>(position - 1)], rms, 0.005);
        ++read;
    }
    EXPECT_EQ(read, 11);

    // The selection integral of AC results along the window's contour: its
    // length, and a complex quantity as GetIntegral gives it.
    ComPtr<Corvane::Quantity> selected, given;
    ASSERT_EQ(result->GetSelectionIntegral(5500, selected.Receive()), S_OK);
    double abs = 0;
    ASSERT_EQ(selected->get_Abs(&abs), S_OK);
    EXPECT_NEAR(abs, kAcSlabD, 1e-7);
    ASSERT_EQ(result->GetSelectionIntegral(5004, selected.Receive()), S_OK);
    ASSERT_EQ(result->GetIntegral(5004, contour.Get(), given.Receive()), S_OK);
    std::int32_t selectedKind = 0, givenKind = 0;
    selected->get_Kind(&selectedKind);
    given->get_Kind(&givenKind);
    EXPECT_EQ(selectedKind, givenKind);
    EXPECT_GE(selectedKind, 6) << "an AC quantity";
    double givenAbs = -1;
    selected->get_Abs(&abs);
    given->get_Abs(&givenAbs);
    EXPECT_DOUBLE_EQ(abs, givenAbs);

    // The XY plot takes a group of curves by an AC id and answers its id.
    ComPtr<Corvane::XYPlotWindow> plot;
    ASSERT_EQ(result->GetXYPlotWindow(contour.Get(), plot.Receive()), S_OK);
    WinApp::PumpUntilIdle();
    ComPtr<Corvane::PlotPicture> picture;
    ASSERT_EQ(plot->get_Picture(picture.Receive()), S_OK);
    ASSERT_EQ(picture->get_CurrentQuantity(&id), S_OK);
    EXPECT_EQ(id, 0) << "the potential";
    // Id 1 is the flux density's group (its first quantity); a component's
    // id (2) selects that group too.
    for (std::int32_t chosen : {1, 2}) {
        SCOPED_TRACE(chosen);
        ASSERT_EQ(picture->put_CurrentQuantity(0), S_OK);
        ASSERT_EQ(picture->put_CurrentQuantity(chosen), S_OK);
        ASSERT_EQ(picture->get_CurrentQuantity(&id), S_OK);
        EXPECT_EQ(id, 1);
    }
    EXPECT_EQ(picture->put_CurrentQuantity(105), S_FALSE) << "the material has no curve";

    // The grid export of the quantities the results offer at a point: a
    // column for each beside x, y and the potential.
    ComPtr<Corvane::FieldQuantities> quantities;
    ASSERT_EQ(
        result->GetLocalQuantities(At(kAcSlabD / 2, kAcSlabH / 2).Get(), quantities.Receive()),
        S_OK);
    ComPtr<Corvane::ExportSettings> settings;
    ASSERT_EQ(result->CreateExportSettings(settings.Receive()), S_OK);
    const std::string path = dir.File("ac_grid.txt");
    settings->put_FileName(BStr(path).Get());
    settings->put_Left(0.0);
    settings->put_Right(kAcSlabD * 0.99);
    settings->put_Bottom(kAcSlabH / 2);
    settings->put_Top(kAcSlabH / 2);
    settings->put_StepX(kAcSlabD / 3);
    settings->put_StepY(kAcSlabD / 3);
    settings->put_Format(0);
    const HRESULT exported = result->Export(settings.Get(), quantities.Get());
    EXPECT_TRUE(exported == S_OK || exported == S_FALSE) << std::hex << exported;
    ASSERT_TRUE(fs::exists(path));
    std::ifstream in(path);
    int nx = 0, ny = 0, width = 0;
    in >> nx >> ny >> width;
    EXPECT_EQ(nx, 3);
    EXPECT_EQ(ny, 1);
    EXPECT_GT(width, 3) << "more than x, y and the potential";
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The AC slab's picture settings, as the field window's command opens them:
// the vector potential's instantaneous value at 90 degrees shows its own
// range (Im A) in the dialog and in the picture, which is not one colour; a
// range the user typed stays at another phase until "Automatic" gives it
// back to the program.
TEST_F(ResultWindowsProgramTest, TheAcPictureSettingsGiveANewQuantityItsOwnRange) {
    using Examples::Setup::AcSlabValue;
    using Examples::Setup::kAcSlabD;
    using Examples::Setup::kAcSlabH;
    using D = ShowSpaceEddy::CViewDialogHE;
    ComPtr<Corvane::IResult> result = OpenResults(*s_acSlab);
    ASSERT_TRUE(result);
    ComPtr<Corvane::FieldWindow> window;
    ASSERT_EQ(result->GetFieldWindow(1, window.Receive()), S_OK);
    WinApp::PumpUntilIdle();
    CMDIChildWindow* child = app.GetMainFrame()->MDIGetActive();
    ASSERT_NE(child, nullptr);
    auto* frame = dynamic_cast<ShowSpace::FieldFrame*>(child);
    auto* view = dynamic_cast<ShowSpaceEddy::FieldView*>(child->GetActiveViewWindow());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(view, nullptr);
    const int potential = ShowSpaceEddy::MakeLocalValueCode(0, 0, 6);

    // Re A and Im A across the slab: the instantaneous A at 0 and 90 degrees.
    const auto span = [&](bool imaginary) {
        double lo = 1e300, hi = -1e300;
        for (int i = 0; i <= 400; ++i) {
            const std::complex<double> a = AcSlabValue({-kAcSlabD + 2 * kAcSlabD * i / 400, 0.0});
            const double v = imaginary ? a.imag() : a.real();
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return std::pair<double, double>(lo, hi);
    };
    const auto dialog = [] {
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr &&
               (w->GetDlgItem(IDOK) == nullptr || w->GetDlgItem(IDCANCEL) == nullptr))
            w = w->GetParent();
        return w;
    };
    const auto item = [&](int id) { return dialog()->GetDlgItem(id); };
    const auto type = [&](int id, const std::string& text) {
        item(id)->SetFocus();
        item(id)->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(item(id), text);
    };
    const auto click = [&](int id) {
        CRect r;
        item(id)->GetClientRect(&r);
        InputSim::Click(item(id), CPoint(r.left + 4, (r.top + r.bottom) / 2));
    };
    const auto pick = [&](int id, int index) {
        CWnd* list = item(id);
        list->SetFocus();
        CRect r;
        list->SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        const CPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        InputSim::WindowMouseDown(list, centre);
        InputSim::WindowMouseUp(list, centre);
    };
    struct Seen {
        double minimum = 0, maximum = 0;
        bool offered = false;
    };
    const auto note = [&](Seen& seen) {
        WinApp::PumpUntilIdle();
        seen.minimum = std::stod(item(D::kMinimumId)->GetWindowText());
        seen.maximum = std::stod(item(D::kMaximumId)->GetWindowText());
        seen.offered = item(D::kAutomaticId)->IsWindowEnabled();
    };
    // The range holds the values and is not much wider (rounded out).
    const auto holds = [](double min, double max, std::pair<double, double> values) {
        return min <= values.first + 2e-3 && max >= values.second - 2e-3 &&
               max - min < 2.0 * (values.second - values.first);
    };
    const auto bands = [&] {
        CSurface picture(view->ClientWidth(), view->ClientHeight());
        CDC dc;
        dc.AttachSurface(&picture);
        dc.FillSolidRect(CRect(0, 0, view->ClientWidth(), view->ClientHeight()),
                         RGB(255, 255, 255));
        view->PrepareDC(&dc);
        view->OnDraw(&dc);
        const auto at = [&](double x, double y) {
            const CPoint d = view->WorldToDevice(static_cast<float>(x), static_cast<float>(y));
            return CPoint(d.x, view->ClientHeight() - 1 - d.y);
        };
        const CPoint left = at(-kAcSlabD, kAcSlabH / 2), right = at(kAcSlabD, kAcSlabH / 2);
        std::vector<COLORREF> seen;
        for (int px = left.x + 2; px <= right.x - 2; ++px) {
            const COLORREF c = picture.GetPixel(px, left.y);
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        }
        return seen.size();
    };
    const auto settings = [&](std::vector<std::function<void()>> steps) {
        test_support::ModalScript::Run(std::move(steps));
        view->SendMessage(WM_COMMAND, ShowSpace::FieldCommand::kPictureSettings, 0);
        WinApp::PumpUntilIdle();
    };

    // The vector potential, instantaneous, at 90 degrees; the phase edit
    // left for the colour count.
    Seen at90;
    settings({
        [&] { pick(D::kQuantityListId, 0); },
        [&] { click(D::kPartId); },
        [&] { type(D::kPhaseId, "90"); },
        [&] { click(D::kLevelsId); },
        [&] {
            note(at90);
            InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
        },
    });
    const auto im = span(true);
    ASSERT_LT(im.first, -0.59);
    EXPECT_TRUE(holds(at90.minimum, at90.maximum, im)) << at90.minimum << " .. " << at90.maximum;
    EXPECT_FALSE(at90.offered) << "the range is the program's";
    ASSERT_EQ(view->GetColourCode(), potential);
    ShowSpace::CLegendWnd* legend = frame->GetLegendPane();
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(holds(legend->GetContent().min, legend->GetContent().max, im));
    EXPECT_EQ(view->GetLastAcStatus(), 0);
    EXPECT_GE(bands(), 10u) << "bands across the slab, not one colour";

    // A range typed, then another phase: the range stays the user's, and
    // "Automatic" gives the one of the phase back.
    settings({[&] { type(D::kMinimumId, "-2"); }, [&] { type(D::kMaximumId, "2"); },
              [&] { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }});
    EXPECT_TRUE(view->IsRangeFixed(potential));
    Seen typed, automatic;
    settings({
        [&] { type(D::kPhaseId, "0"); },
        [&] { click(D::kLevelsId); },
        [&] {
            note(typed);
            click(D::kAutomaticId);
        },
        [&] {
            note(automatic);
            InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
        },
    });
    EXPECT_EQ(typed.minimum, -2.0);
    EXPECT_EQ(typed.maximum, 2.0);
    EXPECT_TRUE(typed.offered);
    const auto re = span(false);
    EXPECT_TRUE(holds(automatic.minimum, automatic.maximum, re))
        << automatic.minimum << " .. " << automatic.maximum;
    EXPECT_FALSE(automatic.offered);
    EXPECT_FALSE(view->IsRangeFixed(potential));
    EXPECT_NEAR(view->GetAcDoc()->GetPhaseDegrees(), 0.0, 1e-9);
    EXPECT_TRUE(holds(legend->GetContent().min, legend->GetContent().max, re));
    EXPECT_GE(bands(), 10u);
    // An Escape held from before the paint does not stop the picture.
    InputSim::KeyDown(view, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_GE(bands(), 10u);
    EXPECT_EQ(view->GetLastAcStatus(), 0);
    InputSim::KeyUp(view, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(ResultWindowsProgramTest, TheGridExportWritesTheChosenSettings) {
    ComPtr<Corvane::IResult> result = OpenResults(*s_coax);
    ASSERT_TRUE(result);
    ComPtr<Corvane::ExportSettings> settings;
    ASSERT_EQ(result->CreateExportSettings(settings.Receive()), S_OK);
    double left = 0, right = 0;
    settings->get_Left(&left);
    settings->get_Right(&right);
    EXPECT_NEAR(left, -kCoaxB, 1e-6) << "prefilled from the results' extent";
    EXPECT_NEAR(right, kCoaxB, 1e-6);

    const std::string path = dir.File("grid.txt");
    settings->put_FileName(BStr(path).Get());
    settings->put_Left(0.012);
    settings->put_Right(0.0181);
    settings->put_Bottom(0.0);
    settings->put_Top(0.0);
    settings->put_StepX(0.003);
    settings->put_StepY(0.003);
    settings->put_Format(3);
    EXPECT_EQ(result->Export(settings.Get(), nullptr), 0x80040000 + 10036);
    EXPECT_FALSE(fs::exists(path));
    settings->put_Format(0);
    EXPECT_EQ(result->Export(settings.Get(), nullptr), S_FALSE) << "without a list: U only";
    ASSERT_TRUE(fs::exists(path));
    // The counts line, the titles, then x, y and U of three points on the x
    // axis.
    std::ifstream in(path);
    int nx = 0, ny = 0, columns = 0;
    in >> nx >> ny >> columns;
    EXPECT_EQ(nx, 3);
    EXPECT_EQ(ny, 1);
    EXPECT_EQ(columns, 3);
    std::string titles;
    in >> titles >> titles >> titles;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        double x = 0, y = 1, u = 0;
        ASSERT_TRUE(in >> x >> y >> u);
        EXPECT_NEAR(x, 0.012 + 0.003 * i, 1e-6);
        EXPECT_EQ(y, 0.0);
        EXPECT_NEAR(u, CoaxPotential(x), 0.005 * kCoaxU);
    }
    EXPECT_EQ(result->Export(nullptr, nullptr), E_POINTER);
}

TEST_F(ResultWindowsProgramTest, TheTimeTableHoldsTheSeriesTemperatures) {
    ComPtr<Corvane::IResult> result = OpenResults(*s_slab);
    ASSERT_TRUE(result);
    const double x = 0.05, y = 0.025;
    ComPtr<Corvane::TimeTableWindow> table;
    ASSERT_EQ(result->GetTimeTableWindow(At(x, y).Get(), table.Receive()), S_OK);
    WinApp::PumpUntilIdle();
    std::int32_t kind = 0;
    table->get_WindowKind(&kind);
    EXPECT_EQ(kind, Corvane::kWindowTimeTable);
    ComPtr<Corvane::Point> point;
    ASSERT_EQ(table->get_Point(point.Receive()), S_OK);
    double px = 0, py = 0;
    point->get_X(&px);
    point->get_Y(&py);
    EXPECT_NEAR(px, x, 1e-6);
    EXPECT_NEAR(py, y, 1e-6);

    auto* frame = dynamic_cast<ShowSpace::CTimeTableFrame*>(app.GetMainFrame()->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    ShowSpace::TimeTableView* view = frame->GetTableView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetRowCount(), 5) << "one row per layer";
    int temperature = -1;
    for (int c = 0; c < view->GetColumnCount(); ++c)
        if (view->GetColumnInfo(c).code == 0) temperature = c;
    ASSERT_GE(temperature, 0);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const double t = 60.0 * (row + 1);
        EXPECT_NEAR(std::stod(view->GetCellText(row, 0)), t, 1e-3);
        EXPECT_NEAR(std::stod(view->GetCellText(row, temperature)), SlabTemperature(x, t), 0.6);
    }

    // Rows by index and by time; a time after the last layer finds none.
    EXPECT_EQ(table->Select(Long(0), Long(2)), S_OK);
    VARIANT from;
    VariantInit(&from);
    from.vt = VT_R8;
    from.dblVal = 1000.0;
    EXPECT_EQ(table->Select(from, Long(5)), S_FALSE);
    // A point outside the slab leaves the table as it was.
    EXPECT_EQ(table->put_Point(At(5.0, 5.0).Get()), S_OK);
    table->get_Point(point.Receive());
    point->get_X(&px);
    EXPECT_NEAR(px, x, 1e-6);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(ResultWindowsProgramTest, TheTimePlotTakesItsPicturesPoints) {
    ComPtr<Corvane::IResult> result = OpenResults(*s_slab);
    ASSERT_TRUE(result);
    ComPtr<Corvane::TimePlotWindow> plot;
    ASSERT_EQ(result->GetTimePlotWindow(plot.Receive()), S_OK);
    WinApp::PumpUntilIdle();
    std::int32_t kind = 0;
    ASSERT_EQ(plot->get_WindowKind(&kind), S_OK);
    EXPECT_EQ(kind, Corvane::kWindowTimePlot);
    auto* frame = dynamic_cast<ShowSpace::CTimePlotFrame*>(app.GetMainFrame()->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    ShowSpace::TimePlotView* view = frame->GetTimePlotView();
    ASSERT_NE(view, nullptr);
    const int before = view->PointCount();

    ComPtr<Corvane::TimePlotPicture> picture;
    ASSERT_EQ(plot->get_Picture(picture.Receive()), S_OK);
    std::int32_t autoRange = 0;
    picture->get_AutoRange(&autoRange);
    EXPECT_EQ(autoRange, 3);
    ComPtr<Corvane::TimePlotPoints> points;
    ASSERT_EQ(picture->get_Points(points.Receive()), S_OK);
    std::int32_t count = -1;
    points->get_Count(&count);
    EXPECT_EQ(count, before);

    // Points of the picture: one per place, none outside the slab.
    ComPtr<Corvane::TimePlotPoint> added, again, outside;
    ASSERT_EQ(points->Add(At(0.05, 0.025).Get(), added.Receive()), S_OK);
    ASSERT_EQ(points->Add(At(0.05, 0.025).Get(), again.Receive()), S_OK);
    EXPECT_EQ(points->Add(At(5.0, 5.0).Get(), outside.Receive()), S_FALSE);
    EXPECT_FALSE(outside);
    points->get_Count(&count);
    EXPECT_EQ(count, before + 1);
    double x = 0;
    again->get_X(&x);
    EXPECT_NEAR(x, 0.05, 1e-6);
    EXPECT_EQ(added->put_X(5.0), S_FALSE) << "outside: the point stays";
    added->get_X(&x);
    EXPECT_NEAR(x, 0.05, 1e-6);
    VARIANT_BOOL shown = VARIANT_FALSE;
    ASSERT_EQ(added->get_CurveVisible(0, &shown), S_OK);
    EXPECT_EQ(shown, VARIANT_TRUE) << "a new point shows the temperature";
    EXPECT_EQ(picture->get_CurveVisible(5500, &shown), E_INVALIDARG);

    // Ranges put by hand are no longer automatic.
    picture->put_XRange(1, 200.0);
    picture->get_AutoRange(&autoRange);
    EXPECT_EQ(autoRange, 2);
    picture->put_YRange(1, 120.0);
    picture->get_AutoRange(&autoRange);
    EXPECT_EQ(autoRange, 0);
    std::int32_t id = -5;
    ASSERT_EQ(picture->get_CurrentQuantity(&id), S_OK);
    EXPECT_EQ(id, 0);

    // The points move into the window: a second put leaves none.
    ASSERT_EQ(plot->put_Picture(picture.Get()), S_OK);
    EXPECT_EQ(view->PointCount(), before + 1);
    EXPECT_NEAR(view->GetWorldRect().x1, 200.0, 1e-3);
    points->get_Count(&count);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(plot->put_Picture(picture.Get()), S_OK);
    EXPECT_EQ(view->PointCount(), 0);

    // Removing by position.
    ComPtr<Corvane::TimePlotPoint> one;
    ASSERT_EQ(points->Add(At(0.025, 0.025).Get(), one.Receive()), S_OK);
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = 0;
    EXPECT_EQ(points->Remove(index), S_FALSE);
    index.lVal = 1;
    EXPECT_EQ(points->Remove(index), S_OK);
    points->get_Count(&count);
    EXPECT_EQ(count, 0);

    ComPtr<Corvane::Point> stranger = At(0, 0);
    EXPECT_EQ(plot->put_Picture(reinterpret_cast<Corvane::TimePlotPicture*>(stranger.Get())),
              E_INVALIDARG);
    ASSERT_EQ(plot->put_LegendVisible(VARIANT_TRUE), S_OK);
    plot->get_LegendVisible(&shown);
    EXPECT_EQ(shown, VARIANT_TRUE);
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(ResultWindowsProgramTest, TheCircuitResultsGiveTheSolvedDevices) {
    ComPtr<Corvane::IResult> result = OpenResults(*s_coil);
    ASSERT_TRUE(result);
    ComPtr<Corvane::CircuitResult> circuit;
    ASSERT_EQ(result->get_CircuitResult(circuit.Receive()), S_OK);
    WinApp::PumpUntilIdle();
    ComPtr<Corvane::CircuitResult> second;
    ASSERT_EQ(result->get_CircuitResult(second.Receive()), S_OK);
    EXPECT_NE(second.Get(), circuit.Get());
    ComPtr<Corvane::IResult> back;
    ASSERT_EQ(circuit->get_Result(back.Receive()), S_OK);
    EXPECT_EQ(back.Get(), result.Get());

    ComPtr<Corvane::Devices> devices;
    ASSERT_EQ(circuit->get_Devices(devices.Receive()), S_OK);
    std::int32_t count = 0;
    ASSERT_EQ(devices->get_Count(&count), S_OK);
    ASSERT_EQ(count, 3) << "source, resistor and conductor";
    for (std::int32_t i = 1; i <= count; ++i) {
        SCOPED_TRACE(i);
        ComPtr<Corvane::Device> device;
        ASSERT_EQ(devices->Item(Long(i), device.Receive()), S_OK);
        ComPtr<Corvane::ComplexValue> current, p1, p2, voltage;
        ASSERT_EQ(device->get_Current(current.Receive()), S_OK);
        ASSERT_EQ(device->get_Potential1(p1.Receive()), S_OK);
        ASSERT_EQ(device->get_Potential2(p2.Receive()), S_OK);
        ASSERT_EQ(device->get_Voltage(voltage.Receive()), S_OK);
        double i1 = 0, ii = 0, a = 0, b = 0, v = 0, vi = 1;
        current->get_Re(&i1);
        current->get_Im(&ii);
        p1->get_Re(&a);
        p2->get_Re(&b);
        voltage->get_Re(&v);
        voltage->get_Im(&vi);
        EXPECT_EQ(ii, 0.0) << "transient results are real";
        EXPECT_EQ(vi, 0.0);
        EXPECT_DOUBLE_EQ(v, a - b);
        EXPECT_NEAR(std::fabs(i1), 10000.0, 10.0) << "the series current V / (R + Lz / (sigma S))";
        // The circuit of results is not edited.
        EXPECT_EQ(device->put_Name(BStr("Renamed").Get()), S_FALSE);
        VARIANT number = Long(7);
        EXPECT_EQ(device->put_Value(number), S_FALSE);
        ComPtr<Corvane::IResult> own;
        ASSERT_EQ(device->get_Result(own.Receive()), S_OK);
        EXPECT_EQ(own.Get(), result.Get());
    }

    // The results go: the objects stay and say so.
    app.GetDocManager()->CloseAllDocuments(true);
    WinApp::PumpUntilIdle();
    ComPtr<Corvane::Devices> gone;
    EXPECT_EQ(circuit->get_Devices(gone.Receive()), 0x80040000 + 10032);
}

}  // namespace
