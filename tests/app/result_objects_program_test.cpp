// The results objects in the running program: the coaxial capacitor's
// results opened by AnalyzeResults hand out their field window's object,
// whose Contour edits the field view's own contour; integrals along it give
// the capacitance; the objects outlive the window and its document.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "automation/document_objects.h"
#include "automation/results/field_picture_object.h"
#include "automation/value_objects.h"
#include "model/model_file.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/doc_manager.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/local_value_codes.h"
#include "post/eddy/views/ac_field_window.h"
#include "post/picture_settings.h"
#include "post/stress/stress_picture.h"
#include "post/stress/stress_results.h"
#include "post/stress/views/stress_field_view.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/legend_wnd.h"
#include "problem/problem_doc.h"
#include "tests/app/program_environment.h"
#include "tests/post/family_results_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test starts its own program and opens a copy of files solved once for the suite, so tests
// can edit, solve and close freely. Message boxes are recorded instead of shown. The derived
// fixtures below reuse the start and end but hide the suite setup, so in their suites s_coax stays
// null and OpenSolvedCopy must not be called.
class ResultObjectsProgramTest : public ::testing::Test,
                                 protected test_support::ProgramEnvironment {
  protected:
    // Runs once before the suite's first test. A failed solve is not reported here, which is why
    // each test begins by asserting Ok() and prints Error().
    static void SetUpTestSuite() {
        s_coax = new family_test::SolvedFamily<ShowSpace::ShowDoc>("coaxial");
    }
    // Resetting the pointer makes a later use fail plainly instead of reading a deleted object.
    static void TearDownTestSuite() {
        delete s_coax;
        s_coax = nullptr;
    }
    // A pointer, so that the solve happens in the suite setup and not during static
    // initialisation; inline lets it be defined inside the class.
    static inline family_test::SolvedFamily<ShowSpace::ShowDoc>* s_coax = nullptr;

    // The error stream is set before the start, so that the reason for a failed start reaches the
    // assertion's message.
    void SetUp() override {
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        // Installed after the start, so the list holds only boxes raised from here on. Each is
        // answered with OK. The presenter captures the fixture and must be replaced before the
        // fixture is destroyed.
        previous = SetMessageBoxPresenter([this](const std::string& text, unsigned) {
            messages.push_back(text);
            return IDOK;
        });
    }
    // Also runs after a failed start, hence the check for a main frame. The presenter goes back
    // first; then documents close before the frame, and the pump handles what both left before the
    // exit.
    void TearDown() override {
        SetMessageBoxPresenter(previous);
        if (app.GetMainFrame() != nullptr) {
            app.GetDocManager()->CloseAllDocuments(true);
            app.GetMainFrame()->SendMessage(WM_CLOSE);
        }
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }
    // A copy of the solved files, the results last so that they are newer.
    CProblemDoc* OpenSolvedCopy() {
        // Copying keeps the suite's solved folder unchanged, whatever a test does to the files it
        // opens.
        const std::string results = s_coax->ResultsPath();
        for (const auto& entry : fs::directory_iterator(s_coax->Folder()))
            if (entry.path().string() != results)
                fs::copy_file(entry.path(), dir.File(entry.path().filename().string()),
                              fs::copy_options::overwrite_existing);
        // Overwriting lets one test call this twice into the same folder, as the tests that
        // compare two orders of reading do.
        fs::copy_file(results, dir.File(fs::path(results).filename().string()),
                      fs::copy_options::overwrite_existing);
        const std::string problemPath =
            dir.File(fs::path(s_coax->Example().ProblemPath(s_coax->Folder())).filename());
        // Null if the open fails or yields another kind of document; callers assert on it before
        // use.
        return dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(problemPath));
    }
    // Extends the contour from its last point to (x, y), by a straight line for angle 0 and by an
    // arc of that many degrees otherwise. Returns whether the contour reported a change. The first
    // call on an empty contour only sets the start and so returns false.
    bool LineTo(Corvane::Contour* contour, double x, double y, double angle) {
        ComPtr<Corvane::Point> p;
        EXPECT_EQ(Automation::NewPointObject(x, y, p.Receive()), S_OK);
        VARIANT_BOOL changed = VARIANT_FALSE;
        EXPECT_EQ(contour->AddLineTo(p.Get(), angle, &changed), S_OK);
        // Compared with VARIANT_FALSE because VARIANT_TRUE is -1, not 1.
        return changed != VARIANT_FALSE;
    }

    CCalvoraApp app;
    std::ostringstream err;
    std::vector<std::string> messages;
    // The presenter found at the start, kept so that TearDown can put it back.
    MessageBoxPresenter previous;
};

// Follows one contour from both sides: drawn through the automation object it must appear in the
// view, deleted through the view's command it must be empty in the object. Then the window is
// closed and the same objects are asked again, to show what they answer without one.
TEST_F(ResultObjectsProgramTest, TheFieldWindowsContourIsTheViewsOwn) {
    ASSERT_TRUE(s_coax->Ok()) << s_coax->Error();
    CProblemDoc* problem = OpenSolvedCopy();
    ASSERT_NE(problem, nullptr);
    ComPtr<Corvane::IProblem> problemObject;
    ASSERT_EQ(Automation::GetDocumentObject(*problem, problemObject.Receive()), S_OK);
    ASSERT_EQ(problemObject->AnalyzeResults(), S_OK);
    // The pump lets the messages that opening the window posted be handled before the window is
    // asked for.
    WinApp::PumpUntilIdle();
    // Calling front() is sound here although the list should be empty: gtest evaluates the
    // streamed part only when the check fails, and then there is a message.
    EXPECT_TRUE(messages.empty()) << messages.front();

    ComPtr<Corvane::IResult> result;
    ASSERT_EQ(problemObject->get_Result(result.Receive()), S_OK);
    ComPtr<Corvane::FieldWindow> window;
    ASSERT_EQ(result->GetFieldWindow(0, window.Receive()), S_OK);
    ComPtr<Corvane::FieldWindow> again;
    // Compares pointers, not contents: the window has one object that is handed out again, so two
    // clients asking for it edit the same thing.
    ASSERT_EQ(result->GetFieldWindow(7, again.Receive()), S_OK);
    EXPECT_EQ(again.Get(), window.Get()) << "any index beyond the windows is the first";
    std::int32_t kind = 0;
    ASSERT_EQ(window->get_WindowKind(&kind), S_OK);
    EXPECT_EQ(kind, Corvane::kWindowField);

    ComPtr<Corvane::Contour> contour;
    ASSERT_EQ(window->get_Contour(contour.Receive()), S_OK);
    ComPtr<Corvane::FieldWindow> parent;
    ASSERT_EQ(contour->get_ParentWindow(parent.Receive()), S_OK);
    EXPECT_EQ(parent.Get(), window.Get());

    // The radius lies between the conductors at 0.01 and 0.02, so the circle encloses the inner
    // one and the integral along it gives that conductor's charge.
    const double r = 0.015;
    // Three calls make a closed circle: the start at (0.015, 0), a half circle to (-0.015, 0) and
    // another half circle back. Only the last two add an edge, hence false, true, true.
    EXPECT_FALSE(LineTo(contour.Get(), r, 0, 0));
    EXPECT_TRUE(LineTo(contour.Get(), -r, 0, 180));
    EXPECT_TRUE(LineTo(contour.Get(), r, 0, 180));
    WinApp::PumpUntilIdle();

    // The view shows the same contour the object drew.
    auto* frame = dynamic_cast<ShowSpace::FieldFrame*>(app.GetMainFrame()->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<ShowSpace::FieldView*>(frame->GetCurrentView());
    ASSERT_NE(view, nullptr);
    // One branch shows that the two arcs were joined end to end. The area should be pi * 0.015^2,
    // about 7.07e-4, and the tolerance of 1e-6 is well under one percent of it.
    EXPECT_EQ(view->GetContour().BranchCount(), 1);
    EXPECT_NEAR(view->GetContour().TotalArea(), std::numbers::pi * r * r, 1e-6);

    // Without a contour argument the integral takes the first field view's
    // contour: the same value.
    ComPtr<Corvane::Quantity> along;
    ComPtr<Corvane::Quantity> viewOwn;
    ASSERT_EQ(result->GetIntegral(5005, contour.Get(), along.Receive()), S_OK);
    ASSERT_EQ(result->GetIntegral(5005, nullptr, viewOwn.Receive()), S_OK);
    double q1 = 0, q2 = 0;
    along->get_Abs(&q1);
    viewOwn->get_Abs(&q2);
    // Exact equality is meant: both calls must integrate along the same contour, so there is no
    // rounding to allow for.
    EXPECT_EQ(q1, q2);
    // Capacitance per metre of a coaxial line, 2 pi eps0 / ln(b/a) with b/a = 2, about 8.03e-11 F.
    // The charge is divided by the 100 V between the conductors, so about 8.03e-9 C is expected,
    // within one percent.
    const double c = 2 * std::numbers::pi * 8.854187817e-12 / std::log(2.0);
    EXPECT_NEAR(std::fabs(q1) / 100.0, c, 0.01 * c);

    // The user's undo and the object's edits are one contour.
    view->SendMessage(WM_COMMAND, ShowSpace::FieldCommand::kContourDelete);
    WinApp::PumpUntilIdle();
    // Starts at -1 so that a getter that wrote nothing could not pass for an empty contour.
    std::int32_t branches = -1;
    ASSERT_EQ(contour->get_BranchCount(&branches), S_OK);
    EXPECT_EQ(branches, 0);

    // The window closes: the objects stay and answer as without a view.
    app.GetDocManager()->CloseAllDocuments(true);
    // From here on only the references held by this test keep the objects alive.
    WinApp::PumpUntilIdle();
    double length = -1;
    EXPECT_EQ(contour->get_Length(&length), S_OK);
    EXPECT_EQ(length, 0.0);
    EXPECT_FALSE(LineTo(contour.Get(), r, 0, 0));
    ComPtr<Corvane::FieldWindow> gone;
    // S_FALSE is a success code: having no window is an answer and not an error. The result object
    // differs, since its time comes from the closed document and the call fails outright.
    EXPECT_EQ(contour->get_ParentWindow(gone.Receive()), S_FALSE);
    double t = -1;
    EXPECT_TRUE(FAILED(result->get_Time(&t)));
}

// After a solve the results document takes the model's topology the solve
// checked, but only for exactly the bytes checked: a model file changed on
// disk in between, even with its length and time put back, is read and
// checked again (here refused); put back as it was, the analysis opens and
// integrates to the capacitance.
TEST_F(ResultObjectsProgramTest, AnAnalysisAfterASolveChecksAModelChangedSince) {
    // The test solves, damages one link in the model file while keeping its stamp, expects the
    // analysis to refuse it, then restores the link and expects the analysis to work. Both halves
    // are needed: the first shows that the kept topology is not used blindly, the second that a
    // refusal does no lasting harm.
    ASSERT_TRUE(s_coax->Ok()) << s_coax->Error();
    CProblemDoc* problem = OpenSolvedCopy();
    ASSERT_NE(problem, nullptr);
    ComPtr<Corvane::IProblem> problemObject;
    ASSERT_EQ(Automation::GetDocumentObject(*problem, problemObject.Receive()), S_OK);
    ComPtr<Corvane::SolvingState> state;
    ASSERT_EQ(problemObject->SolveProblem(VARIANT_FALSE, state.Receive()), S_OK);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(messages.empty()) << messages.front();
    // Without a kept topology the rest would prove nothing, because the model would be read afresh
    // anyway.
    ASSERT_NE(problem->m_pCheckedModel, nullptr) << "the solve keeps the topology it checked";

    const std::string model = problem->m_szFile[kSlotModel].str();
    // Taken after the solve and before the first edit; both edits restore these times and are
    // checked against this inode and size.
    struct stat solved;
    ASSERT_EQ(::stat(model.c_str(), &solved), 0);
    // The first edge record: read, changed in place, its time then put back,
    // so that the stamp alone cannot tell the file changed.
    const auto editFirstEdge =
        [&](const std::function<void(ModelSpace::ModelFileEdgeRecord&, std::int32_t tips)>& edit) {
            {
                // The inner block closes the file before its times are set. A file still open
                // could write on closing and move the modification time again.
                CFile file(model, CFile::modeReadWrite);
                ModelSpace::ModelFileHeader header;
                header.Read(file);
                // The edge records begin after the header and its extension, whose length the
                // header gives. The offset is kept because reading a record moves the position and
                // the write has to go back to the same place.
                const auto edges =
                    static_cast<std::int64_t>(file.GetPosition() + header.extensionLength);
                file.Seek(edges, CFile::begin);
                ModelSpace::ModelFileEdgeRecord record;
                // The width flag selects the record's layout and must be the same for reading and
                // writing, or the record would spill into its neighbour or fall short.
                record.Read(file, header.wide);
                // Each edge has two tips, so this is the number of tips in the file and a link at
                // or above it names none.
                edit(record, 2 * header.edgeCount);
                file.Seek(edges, CFile::begin);
                record.Write(file, header.wide);
            }
            // Restores access and modification time with their full nanosecond fields, not just
            // whole seconds.
            const struct timespec times[2] = {solved.st_atim, solved.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, model.c_str(), times, 0), 0);
            struct stat now;
            ASSERT_EQ(::stat(model.c_str(), &now), 0);
            // Same inode and same size prove that the file was edited in place and not replaced. A
            // failed assertion in this lambda leaves only the lambda; the test itself goes on with
            // the failure recorded.
            ASSERT_EQ(now.st_ino, solved.st_ino);
            ASSERT_EQ(now.st_size, solved.st_size);
        };

    // A ring link beyond the tips: only the model's check sees it. A client
    // hears the refusal as the call's failure (no box is shown).
    std::int32_t link = 0;
    // Saves the good link for the repair below, then writes one past the end: with 10 edges there
    // are 20 tips, and the link becomes 23. The record keeps its size, so length and time give no
    // sign of the change.
    editFirstEdge([&](ModelSpace::ModelFileEdgeRecord& r, std::int32_t tips) {
        link = r.next[0];
        r.next[0] = tips + 3;
    });
    EXPECT_EQ(problemObject->AnalyzeResults(), DISP_E_EXCEPTION)
        << "the changed model is read again and refused";
    ComPtr<IErrorInfo> error;
    // Fetched straight after the failed call, because a later call may replace the pending error.
    // The text must name the record and link that were damaged, so a refusal for some other reason
    // does not pass.
    ASSERT_EQ(GetErrorInfo(0, error.Receive()), S_OK);
    BSTR description = nullptr;
    ASSERT_EQ(error->GetDescription(&description), S_OK);
    EXPECT_NE(Utf8FromBstr(description).find("edge record 0 ring link 0 names tip"),
              std::string::npos)
        << Utf8FromBstr(description);
    // The caller owns the string GetDescription returns; it is freed only after the check and its
    // failure message have used it.
    SysFreeString(description);
    WinApp::PumpUntilIdle();
    // Whether a result object exists after the refusal is left open; if there is one, it must not
    // hand out a field window.
    ComPtr<Corvane::IResult> none;
    problemObject->get_Result(none.Receive());
    ComPtr<Corvane::FieldWindow> noWindow;
    if (none) EXPECT_NE(none->GetFieldWindow(1, noWindow.Receive()), S_OK);

    // Put back as it was: the very bytes the solve checked.
    editFirstEdge([&](ModelSpace::ModelFileEdgeRecord& r, std::int32_t) { r.next[0] = link; });
    // Drops what was recorded up to here, so the check below sees only boxes raised by the second
    // analysis.
    messages.clear();
    ASSERT_EQ(problemObject->AnalyzeResults(), S_OK);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(messages.empty()) << messages.front();
    ComPtr<Corvane::IResult> result;
    ASSERT_EQ(problemObject->get_Result(result.Receive()), S_OK);
    ComPtr<Corvane::FieldWindow> window;
    ASSERT_EQ(result->GetFieldWindow(1, window.Receive()), S_OK);
    ComPtr<Corvane::Contour> contour;
    ASSERT_EQ(window->get_Contour(contour.Receive()), S_OK);
    // The same circle as in the first test. The steps' return values are not checked again, since
    // the integral would be wrong if the circle were not closed.
    const double r = 0.015;
    LineTo(contour.Get(), r, 0, 0);
    LineTo(contour.Get(), -r, 0, 180);
    LineTo(contour.Get(), r, 0, 180);
    ComPtr<Corvane::Quantity> charge;
    ASSERT_EQ(result->GetIntegral(5005, contour.Get(), charge.Receive()), S_OK);
    double q = 0;
    charge->get_Abs(&q);
    const double c = 2 * std::numbers::pi * 8.854187817e-12 / std::log(2.0);
    // Reaching about 8.03e-11 F again shows that the results are usable, and not merely that the
    // window opened.
    EXPECT_NEAR(std::fabs(q) / 100.0, c, 0.01 * c);
}

// The field window's picture, legend, zoom and picture state through its
// object, checked on the view itself.
TEST_F(ResultObjectsProgramTest, TheFieldWindowsPictureLegendZoomAndState) {
    // Settings go into a picture object first and are checked there, then given to the window and
    // checked on the view. The legend, zoom, mouse and state parts afterwards use the same window,
    // so their order matters: the legend part changes the picture that was applied earlier.
    ASSERT_TRUE(s_coax->Ok()) << s_coax->Error();
    CProblemDoc* problem = OpenSolvedCopy();
    ASSERT_NE(problem, nullptr);
    ComPtr<Corvane::IProblem> problemObject;
    ASSERT_EQ(Automation::GetDocumentObject(*problem, problemObject.Receive()), S_OK);
    ASSERT_EQ(problemObject->AnalyzeResults(), S_OK);
    WinApp::PumpUntilIdle();
    ComPtr<Corvane::IResult> result;
    ASSERT_EQ(problemObject->get_Result(result.Receive()), S_OK);
    ComPtr<Corvane::FieldWindow> window;
    ASSERT_EQ(result->GetFieldWindow(1, window.Receive()), S_OK);
    // The analysis has just opened the field window, so it is the active child; the casts fail
    // with null if another kind of window is in front.
    auto* frame = dynamic_cast<ShowSpace::FieldFrame*>(app.GetMainFrame()->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<ShowSpace::FieldView*>(frame->GetCurrentView());
    ASSERT_NE(view, nullptr);

    // The picture is a copy: changing it changes nothing until it is given
    // back.
    ComPtr<Corvane::FieldPicture> picture;
    ASSERT_EQ(window->get_Picture(picture.Receive()), S_OK);
    ASSERT_TRUE(picture);
    ComPtr<Corvane::FieldWindow> parent;
    ASSERT_EQ(picture->get_ParentWindow(parent.Receive()), S_OK);
    EXPECT_EQ(parent.Get(), window.Get());
    // The program's own error numbers sit in the low 16 bits above the base 0x80040000; both
    // numbers are below 65536, so the upper half is unchanged. The sum is formed unsigned and then
    // cast, as HRESULT is signed.
    const HRESULT levelsError = static_cast<HRESULT>(0x80040000u + 34029);
    const HRESULT indexError = static_cast<HRESULT>(0x80040000u + 10024);
    EXPECT_EQ(picture->put_ColorMap(0), S_OK);
    EXPECT_EQ(picture->put_ColorMap(999), E_INVALIDARG) << "no colour map of that id";
    EXPECT_EQ(picture->put_Isolines(VARIANT_TRUE), S_OK);
    EXPECT_EQ(picture->put_Mesh(VARIANT_TRUE), S_OK);
    // Two levels are refused and three are accepted, so three is the lower limit.
    EXPECT_EQ(picture->put_ColorLevels(2), levelsError);
    EXPECT_EQ(picture->put_ColorLevels(3), S_OK);
    // Steps have to be positive numbers: zero, a negative value and NaN are each refused and leave
    // the picture's step as it was.
    EXPECT_EQ(picture->put_VectorGridStep(0.0), E_INVALIDARG);
    EXPECT_EQ(picture->put_VectorGridStep(-2.5), E_INVALIDARG);
    EXPECT_EQ(picture->put_IsolineStep(std::nan("")), E_INVALIDARG);
    double bound = 0;
    // Index 0 is the lower bound and 1 the upper, so 2 is the first index out of range.
    EXPECT_EQ(picture->get_ColorRange(2, &bound), indexError);
    // The largest float stands for "automatic". Reading the bound back must give the computed
    // number and not this marker.
    EXPECT_EQ(picture->put_ColorRange(1, 3.402823466e38), S_OK);
    EXPECT_EQ(picture->get_ColorRange(1, &bound), S_OK);
    EXPECT_EQ(bound,
              double{ShowSpace::GetPictureRange(*view->GetShowDoc(), view->GetPictureSettings(),
                                                view->GetVisibleWorldRect())
                         .range[0][1]})
        << "the automatic upper bound";
    // The setter turns the id into the one it stands for, so 5 reads back as 4. On the view the
    // same choice appears below as vector kind 1, counted from zero.
    EXPECT_EQ(picture->put_Vectors(5), S_OK);
    std::int32_t id = 0;
    picture->get_Vectors(&id);
    EXPECT_EQ(id, 4) << "id 5 chooses the second vector";
    EXPECT_EQ(picture->put_Phase(270), S_OK);
    double phase = 0;
    picture->get_Phase(&phase);
    // Phases are brought into the half-open turn around zero: 270 - 360 = -90.
    EXPECT_NEAR(phase, -90, 1e-12);
    EXPECT_EQ(view->GetPictureSettings().levels == 3, false) << "nothing applied yet";

    ASSERT_EQ(window->put_Picture(picture.Get()), S_OK);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(view->GetColourQuantity(), 0);
    // The mask 0xB is 1 + 2 + 8, three layer bits; other layers, such as the vectors chosen above,
    // are left out of the comparison.
    EXPECT_EQ(view->GetPictureLayers() & 0xB, 0xB) << "colour map, isolines and mesh";
    EXPECT_EQ(view->GetVectorKind(), 1);
    EXPECT_EQ(view->GetPictureSettings().levels, 3);
    // Only this program's pictures are taken.
    ComPtr<Corvane::Point> notAPicture;
    // A real object of another interface, forced through the type system. The window has to
    // recognise that it is not a picture before it calls any picture method on it.
    ASSERT_EQ(Automation::NewPointObject(0, 0, notAPicture.Receive()), S_OK);
    EXPECT_EQ(window->put_Picture(reinterpret_cast<Corvane::FieldPicture*>(notAPicture.Get())),
              E_INVALIDARG);

    // The legend pane opens and closes; a picture without a colour map
    // closes it.
    ASSERT_EQ(window->put_LegendVisible(VARIANT_TRUE), S_OK);
    VARIANT_BOOL legend = VARIANT_FALSE;
    ASSERT_EQ(window->get_LegendVisible(&legend), S_OK);
    EXPECT_EQ(legend, VARIANT_TRUE);
    EXPECT_NE(frame->GetLegendPane(), nullptr);
    // Reuses the picture from above, so only the colour map differs from what the window already
    // shows.
    ASSERT_EQ(picture->put_ColorMap(-1), S_OK);
    ASSERT_EQ(window->put_Picture(picture.Get()), S_OK);
    WinApp::PumpUntilIdle();
    window->get_LegendVisible(&legend);
    EXPECT_EQ(legend, VARIANT_FALSE);
    EXPECT_EQ(window->CopyLegend(), S_FALSE) << "no legend pane to copy";

    // Zoom: two points span the visible region, none fits again.
    ComPtr<Corvane::Point> a, b;
    ASSERT_EQ(Automation::NewPointObject(0.0, 0.0, a.Receive()), S_OK);
    ASSERT_EQ(Automation::NewPointObject(0.01, 0.01, b.Receive()), S_OK);
    // The corners are given upper right first, so the window has to sort them: the region must
    // still run from about 0 to 0.01 both ways.
    ASSERT_EQ(window->Zoom(b.Get(), a.Get()), S_OK);
    const FloatRect zoomed = view->GetVisibleWorldRect();
    // Within the pixels of the (small) offscreen window.
    EXPECT_LE(zoomed.x0, 0.001f);
    EXPECT_GE(zoomed.x1, 0.009f);
    EXPECT_LE(zoomed.y0, 0.001f);
    EXPECT_GE(zoomed.y1, 0.009f);
    // The whole capacitor is 0.04 wide, twice the outer radius, so a width under 0.02 shows that
    // the zoom took effect.
    EXPECT_LT(zoomed.x1 - zoomed.x0, 0.02f) << "closer than the whole capacitor";
    // An explicit zoom stops the view from fitting itself to the window; the call with no points
    // turns that on again.
    EXPECT_FALSE(view->FollowsWindow());
    ASSERT_EQ(window->Zoom(nullptr, nullptr), S_OK);
    EXPECT_TRUE(view->FollowsWindow());

    // No mouse input yet.
    IDispatch* point = nullptr;
    // The outputs start at values the call should not leave, so that an answer of "nothing yet"
    // has to be written and cannot be mistaken for an untouched variable.
    std::int32_t keys = -1;
    VARIANT_BOOL got = VARIANT_TRUE;
    EXPECT_EQ(window->GetMouseClick(VARIANT_FALSE, &point, &keys, &got), S_FALSE);
    EXPECT_EQ(got, VARIANT_FALSE);
    EXPECT_EQ(point, nullptr);

    // The picture state: a bare name goes beside the problem with the
    // picture-state extension, and reads back.
    const fs::path folder = fs::path(problem->GetPathName()).parent_path();
    BStr name("state");
    ASSERT_EQ(window->SavePictureState(name.Get()), S_OK);
    EXPECT_TRUE(fs::exists(folder / "state.pst"));
    EXPECT_EQ(window->LoadPictureState(name.Get()), S_OK);
    BStr missing("no_such_state");
    // A missing file is reported with S_FALSE, a success code, so a client can tell it from a real
    // failure.
    EXPECT_EQ(window->LoadPictureState(missing.Get()), S_FALSE);
    BStr viaResult("by_result");
    // The result object saves and loads by the same naming rule as the window, into the same
    // folder.
    ASSERT_EQ(result->SavePictureState(viaResult.Get()), S_OK);
    EXPECT_TRUE(fs::exists(folder / "by_result.pst"));
    EXPECT_EQ(result->LoadPictureState(viaResult.Get()), S_OK);
}

// What a client reads of the results (the charge through a circle, the
// picture's automatic colour range, the document's ranges) does not depend
// on what it asked first, and is what a results document of its own gives.
TEST_F(ResultObjectsProgramTest, AClientReadsTheSameRangesAndChargeInAnyOrder) {
    // Each row opens the results anew and asks the two questions in one order; the answers are
    // compared with each other after the loop and with the separately opened document inside it.
    ASSERT_TRUE(s_coax->Ok()) << s_coax->Error();
    auto fresh = s_coax->Reopen();
    ASSERT_NE(fresh, nullptr);
    const float freshLo = fresh->RangeMinimum()[0];
    const float freshHi = fresh->RangeMaximum()[0];
    const struct {
        const char* name;
        bool chargeFirst;
    } rows[] = {{"the charge first", true}, {"the picture first", false}};
    // Kept outside the loop, one entry per row, so that both orders can be compared at the end.
    double charges[2] = {0, 0};
    double colourRanges[2][2] = {};
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(rows[k].name);
        CProblemDoc* problem = OpenSolvedCopy();
        ASSERT_NE(problem, nullptr);
        ComPtr<Corvane::IProblem> problemObject;
        ASSERT_EQ(Automation::GetDocumentObject(*problem, problemObject.Receive()), S_OK);
        ASSERT_EQ(problemObject->AnalyzeResults(), S_OK);
        ComPtr<Corvane::IResult> result;
        ASSERT_EQ(problemObject->get_Result(result.Receive()), S_OK);
        ComPtr<Corvane::FieldWindow> window;
        ASSERT_EQ(result->GetFieldWindow(1, window.Receive()), S_OK);
        ComPtr<Corvane::Contour> contour;
        ASSERT_EQ(window->get_Contour(contour.Receive()), S_OK);
        // The geometric mean of the radii, about 0.01414, again lies between the conductors.
        const double r = std::sqrt(0.01 * 0.02);
        LineTo(contour.Get(), r, 0, 0);
        LineTo(contour.Get(), -r, 0, 180);
        LineTo(contour.Get(), r, 0, 180);
        // Uses EXPECT because a fatal assertion cannot leave a lambda that returns a value; on
        // failure it gives 0, which the comparison with the capacitance then rejects.
        const auto charge = [&] {
            ComPtr<Corvane::Quantity> q;
            EXPECT_EQ(result->GetIntegral(5005, contour.Get(), q.Receive()), S_OK);
            double value = 0;
            if (q) q->get_Abs(&value);
            return value;
        };
        // Asks for automatic bounds before reading them, so stored bounds cannot hide the computed
        // ones. The picture is a copy that is never given back, so the view is not changed by the
        // question.
        const auto colourRange = [&](double out[2]) {
            ComPtr<Corvane::FieldPicture> picture;
            ASSERT_EQ(window->get_Picture(picture.Receive()), S_OK);
            ASSERT_EQ(picture->put_ColorMap(0), S_OK);
            for (int i = 0; i < 2; ++i) {
                ASSERT_EQ(picture->put_ColorRange(i, 3.402823466e38), S_OK) << "automatic";
                ASSERT_EQ(picture->get_ColorRange(i, &out[i]), S_OK);
            }
        };
        if (rows[k].chargeFirst) {
            charges[k] = charge();
            colourRange(colourRanges[k]);
        } else {
            colourRange(colourRanges[k]);
            charges[k] = charge();
        }
        // Asked a second time after both questions, to show that the charge is not disturbed by
        // the colour range either.
        EXPECT_EQ(charge(), charges[k]) << "asked again";
        auto* frame = dynamic_cast<ShowSpace::FieldFrame*>(app.GetMainFrame()->MDIGetActive());
        ASSERT_NE(frame, nullptr);
        auto* view = dynamic_cast<ShowSpace::FieldView*>(frame->GetCurrentView());
        ASSERT_NE(view, nullptr);
        const ShowSpace::ShowDoc& doc = *view->GetShowDoc();
        // Compared exactly, float for float: the client's questions must leave the same ranges
        // that the untouched document has.
        EXPECT_EQ(doc.RangeMinimum()[0], freshLo);
        EXPECT_EQ(doc.RangeMaximum()[0], freshHi);
        // The automatic colour range holds the potential's 0 to 100 V.
        EXPECT_LE(colourRanges[k][0], freshLo);
        EXPECT_GE(colourRanges[k][1], freshHi);
        EXPECT_NEAR(freshLo, 0.0, 1e-3);
        EXPECT_NEAR(freshHi, 100.0, 1e-3);
        const double c = 2 * std::numbers::pi * 8.854187817e-12 / std::log(2.0);
        EXPECT_NEAR(charges[k] / 100.0, c, 0.01 * c);
        // Closing is what makes the second row a fresh start; with the document left open its
        // computed state would carry over and the order would no longer be tested.
        app.GetDocManager()->CloseAllDocuments(true);
        WinApp::PumpUntilIdle();
    }
    // Exact equality, since the order of the questions must not change even the last digit.
    EXPECT_EQ(charges[0], charges[1]);
    EXPECT_EQ(colourRanges[0][0], colourRanges[1][0]);
    EXPECT_EQ(colourRanges[0][1], colourRanges[1][1]);
}

// The field's gradient a client reads (the automatic colour range of its
// principal values) is the same whether it integrated the charge first or
// not, and is that of a results document of its own: the derivatives the
// integral leaves owed are recovered from the layer as read.
TEST_F(ResultObjectsProgramTest, AClientReadsTheSameGradientAfterTheCharge) {
    // Built like the test before it, but for the derivatives: the integral may put off computing
    // them, so a client who asks for the charge first is the case at risk.
    ASSERT_TRUE(s_coax->Ok()) << s_coax->Error();
    auto fresh = s_coax->Reopen();
    ASSERT_NE(fresh, nullptr);
    constexpr int kMajor = 12, kMinor = 13;  // the principal values' local codes
    // Only one end of each is taken: the two principal values mirror each other, so the largest
    // major and the smallest minor value are the extremes.
    const float freshMajorHi = fresh->RangeMaximum()[kMajor];
    const float freshMinorLo = fresh->RangeMinimum()[kMinor];
    // The principal values of the coaxial field's gradient are +-E/r with
    // E = U / (r ln(b/a)): largest at the inner conductor, U / (a^2 ln 2).
    const double a = 0.01, b = 0.02;
    // With a = 0.01, b = 0.02 and 100 V this is 100 / (1e-4 * 0.6931), about 1.44e6 V/m2. The band
    // of 25 percent below runs from about 1.08e6 to 1.80e6; it checks sign and size, while the
    // exact comparisons come later.
    const double largest = 100.0 / (a * a * std::log(b / a));
    EXPECT_NEAR(freshMajorHi, largest, 0.25 * largest);
    EXPECT_NEAR(freshMinorLo, -largest, 0.25 * largest);
    const struct {
        const char* name;
        bool chargeFirst;
    } rows[] = {{"the charge first", true}, {"the gradient first", false}};
    double charges[2] = {0, 0};
    double ranges[2][2][2] = {};  // row, major/minor, low/high
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(rows[k].name);
        CProblemDoc* problem = OpenSolvedCopy();
        ASSERT_NE(problem, nullptr);
        ComPtr<Corvane::IProblem> problemObject;
        ASSERT_EQ(Automation::GetDocumentObject(*problem, problemObject.Receive()), S_OK);
        ASSERT_EQ(problemObject->AnalyzeResults(), S_OK);
        ComPtr<Corvane::IResult> result;
        ASSERT_EQ(problemObject->get_Result(result.Receive()), S_OK);
        ComPtr<Corvane::FieldWindow> window;
        ASSERT_EQ(result->GetFieldWindow(1, window.Receive()), S_OK);
        ComPtr<Corvane::Contour> contour;
        ASSERT_EQ(window->get_Contour(contour.Receive()), S_OK);
        const double r = std::sqrt(a * b);
        LineTo(contour.Get(), r, 0, 0);
        LineTo(contour.Get(), -r, 0, 180);
        LineTo(contour.Get(), r, 0, 180);
        const auto charge = [&] {
            ComPtr<Corvane::Quantity> q;
            EXPECT_EQ(result->GetIntegral(5005, contour.Get(), q.Receive()), S_OK);
            double value = 0;
            if (q) q->get_Abs(&value);
            return value;
        };
        // Reads the automatic range of both principal values from one picture. The colour map is
        // chosen before the bounds because a bound belongs to the quantity then shown.
        const auto gradient = [&](double out[2][2]) {
            ComPtr<Corvane::FieldPicture> picture;
            ASSERT_EQ(window->get_Picture(picture.Receive()), S_OK);
            for (int c = 0; c < 2; ++c) {
                ASSERT_EQ(picture->put_ColorMap(c == 0 ? kMajor : kMinor), S_OK);
                for (int i = 0; i < 2; ++i) {
                    ASSERT_EQ(picture->put_ColorRange(i, 3.402823466e38), S_OK) << "automatic";
                    ASSERT_EQ(picture->get_ColorRange(i, &out[c][i]), S_OK);
                }
            }
        };
        if (rows[k].chargeFirst) {
            charges[k] = charge();
            gradient(ranges[k]);
        } else {
            gradient(ranges[k]);
            charges[k] = charge();
        }
        auto* frame = dynamic_cast<ShowSpace::FieldFrame*>(app.GetMainFrame()->MDIGetActive());
        ASSERT_NE(frame, nullptr);
        auto* view = dynamic_cast<ShowSpace::FieldView*>(frame->GetCurrentView());
        ASSERT_NE(view, nullptr);
        const ShowSpace::ShowDoc& doc = *view->GetShowDoc();
        // Whichever question came first, nothing may still be owed once both have been answered.
        EXPECT_FALSE(doc.DerivativesPending());
        // The five codes compared include the two principal values, 12 and 13. They must match the
        // reference document exactly, not just nearly.
        for (int code = 9; code <= 13; ++code) {
            EXPECT_EQ(doc.RangeMinimum()[code], fresh->RangeMinimum()[code]) << code;
            EXPECT_EQ(doc.RangeMaximum()[code], fresh->RangeMaximum()[code]) << code;
        }
        // The automatic colour ranges are the gradient's, to the picture's
        // rounding to three significant digits.
        EXPECT_NEAR(ranges[k][0][1], freshMajorHi, 0.01 * freshMajorHi);
        // The minor value's lower end is negative, so the minus sign makes the tolerance positive.
        EXPECT_NEAR(ranges[k][1][0], freshMinorLo, -0.01 * freshMinorLo);
        const double c = 2 * std::numbers::pi * 8.854187817e-12 / std::log(b / a);
        EXPECT_NEAR(charges[k] / 100.0, c, 0.01 * c);
        app.GetDocManager()->CloseAllDocuments(true);
        WinApp::PumpUntilIdle();
    }
    EXPECT_EQ(charges[0], charges[1]);
    // Compares low and high ends of both principal values between the two orders, without a
    // tolerance.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2; ++i) EXPECT_EQ(ranges[0][c][i], ranges[1][c][i]);
}

// The AC slab's field window: its picture is the AC view's, with the part of
// the colour-map quantity and the phase of the document.
class AcResultObjectsProgramTest : public ResultObjectsProgramTest {
  protected:
    // Hides the base fixture's suite setup, since gtest calls the one found from the fixture named
    // in the test. Only the slab is solved for this suite, while SetUp and TearDown are inherited
    // unchanged.
    static void SetUpTestSuite() {
        s_slab = new family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>("ac_slab");
    }
    static void TearDownTestSuite() {
        delete s_slab;
        s_slab = nullptr;
    }
    static inline family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>* s_slab = nullptr;

    CProblemDoc* OpenSolvedSlab() {
        // As OpenSolvedCopy, but from the slab's folder: the other files first and the results
        // last, so that the results stay the newest.
        const std::string results = s_slab->ResultsPath();
        for (const auto& entry : fs::directory_iterator(s_slab->Folder()))
            if (entry.path().string() != results)
                fs::copy_file(entry.path(), dir.File(entry.path().filename().string()),
                              fs::copy_options::overwrite_existing);
        fs::copy_file(results, dir.File(fs::path(results).filename().string()),
                      fs::copy_options::overwrite_existing);
        const std::string problemPath =
            dir.File(fs::path(s_slab->Example().ProblemPath(s_slab->Folder())).filename());
        return dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(problemPath));
    }
};

// Chooses quantity, part and phase on the picture object, applies them and checks the AC view and
// its document, then reads a new picture back to see that the way out agrees with the way in.
TEST_F(AcResultObjectsProgramTest, TheAcPictureTakesPartAndPhase) {
    ASSERT_TRUE(s_slab->Ok()) << s_slab->Error();
    CProblemDoc* problem = OpenSolvedSlab();
    ASSERT_NE(problem, nullptr);
    ComPtr<Corvane::IProblem> problemObject;
    ASSERT_EQ(Automation::GetDocumentObject(*problem, problemObject.Receive()), S_OK);
    ASSERT_EQ(problemObject->AnalyzeResults(), S_OK);
    WinApp::PumpUntilIdle();
    ComPtr<Corvane::IResult> result;
    ASSERT_EQ(problemObject->get_Result(result.Receive()), S_OK);
    ComPtr<Corvane::FieldWindow> window;
    ASSERT_EQ(result->GetFieldWindow(1, window.Receive()), S_OK);
    auto* frame = dynamic_cast<ShowSpace::FieldFrame*>(app.GetMainFrame()->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    // The frame class is shared by the result families; it is this cast of its view that shows the
    // AC window was opened.
    auto* view = dynamic_cast<ShowSpaceEddy::FieldView*>(frame->GetCurrentView());
    ASSERT_NE(view, nullptr);

    ComPtr<Corvane::FieldPicture> picture;
    ASSERT_EQ(window->get_Picture(picture.Receive()), S_OK);
    ASSERT_EQ(picture->put_ColorMap(0), S_OK) << "the potential";
    ASSERT_EQ(picture->put_ColorComponent(2), S_OK) << "its amplitude";
    // One above the amplitude's number is refused with the program's own error code, and the
    // amplitude stays chosen, as the applied picture shows below.
    EXPECT_EQ(picture->put_ColorComponent(3), static_cast<HRESULT>(0x80040000u + 30031));
    ASSERT_EQ(picture->put_Isolines(VARIANT_TRUE), S_OK);
    VARIANT_BOOL quadrature = VARIANT_FALSE;
    picture->get_IsolinesQuadrature(&quadrature);
    EXPECT_EQ(quadrature, VARIANT_TRUE) << "isolines switch both layers";
    ASSERT_EQ(picture->put_Mesh(VARIANT_TRUE), S_OK);
    ASSERT_EQ(picture->put_ColorLevels(7), S_OK);
    ASSERT_EQ(picture->put_Phase(270), S_OK);
    // A refused id must leave the potential chosen before it, which the colour code of the view
    // confirms after the picture is applied.
    EXPECT_EQ(picture->put_ColorMap(9999), E_INVALIDARG);

    ASSERT_EQ(window->put_Picture(picture.Get()), S_OK);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(view->GetColourCode(), ShowSpaceEddy::MakeLocalValueCode(0, 2, 6));
    // The mask 0x27 is 1 + 2 + 4 + 32, four layer bits, so the second isoline layer is included
    // although only the first was switched on by name.
    EXPECT_EQ(view->GetAcLayers() & 0x27, 0x27) << "colour map, both isolines and the mesh";
    EXPECT_EQ(view->GetAcSettings().levels, 7);
    // The phase reaches the document and not only the view: the sine of 270 degrees is -1.
    EXPECT_NEAR(view->GetAcDoc()->GetPhase().s, -1.0, 1e-12) << "270 degrees";

    // Read back from the window.
    ComPtr<Corvane::FieldPicture> shown;
    ASSERT_EQ(window->get_Picture(shown.Receive()), S_OK);
    std::int32_t id = -1, component = -1;
    shown->get_ColorMap(&id);
    shown->get_ColorComponent(&component);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(component, 2);
    double phase = 0;
    shown->get_Phase(&phase);
    // Read back as 270 - 360 = -90, the same form the picture object itself gives.
    EXPECT_NEAR(phase, -90.0, 1e-9);

    // A picture with a colour map leaves a closed legend closed.
    ASSERT_EQ(window->put_LegendVisible(VARIANT_FALSE), S_OK);
    ASSERT_EQ(frame->GetLegendPane(), nullptr);
    ASSERT_EQ(window->put_Picture(shown.Get()), S_OK);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame->GetLegendPane(), nullptr);
}

// Lame's thick cylinder: the stress field window's picture is the stress
// view's, with its own layers (deformed boundary and mesh, displacement
// vectors, tensor crosses), tensor choice and scales.
class StressResultObjectsProgramTest : public ResultObjectsProgramTest {
  protected:
    // This suite solves only the cylinder; as in the AC fixture, the static functions hide those
    // of the base.
    static void SetUpTestSuite() {
        s_cylinder = new family_test::SolvedFamily<ShowSpaceStress::ShowDoc>("thick_cylinder");
    }
    static void TearDownTestSuite() {
        delete s_cylinder;
        s_cylinder = nullptr;
    }
    static inline family_test::SolvedFamily<ShowSpaceStress::ShowDoc>* s_cylinder = nullptr;

    // The same copying order as in the other fixtures, from the cylinder's folder.
    CProblemDoc* OpenSolvedCylinder() {
        const std::string results = s_cylinder->ResultsPath();
        for (const auto& entry : fs::directory_iterator(s_cylinder->Folder()))
            if (entry.path().string() != results)
                fs::copy_file(entry.path(), dir.File(entry.path().filename().string()),
                              fs::copy_options::overwrite_existing);
        fs::copy_file(results, dir.File(fs::path(results).filename().string()),
                      fs::copy_options::overwrite_existing);
        const std::string problemPath =
            dir.File(fs::path(s_cylinder->Example().ProblemPath(s_cylinder->Folder())).filename());
        return dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(problemPath));
    }
    // Lets the tests and their tables name a getter by a member pointer. The start value 7 is
    // neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that writes nothing is noticed.
    static VARIANT_BOOL Flag(Corvane::FieldPicture* picture,
                             HRESULT (Corvane::FieldPicture::*get)(VARIANT_BOOL*)) {
        VARIANT_BOOL value = 7;
        EXPECT_EQ((picture->*get)(&value), S_OK);
        return value;
    }
    // The start value -7 is no id; it differs from -1 too, which means that the layer is off.
    static std::int32_t Id(Corvane::FieldPicture* picture,
                           HRESULT (Corvane::FieldPicture::*get)(std::int32_t*)) {
        std::int32_t value = -7;
        EXPECT_EQ((picture->*get)(&value), S_OK);
        return value;
    }
    static double Number(Corvane::FieldPicture* picture,
                         HRESULT (Corvane::FieldPicture::*get)(double*)) {
        double value = -7;
        EXPECT_EQ((picture->*get)(&value), S_OK);
        return value;
    }
};

// Goes through the picture in stages: what a new window shows, what the setters take or refuse,
// what the view has after applying, and what the window rejects. The stages build on each other,
// as the picture object is kept from the first to near the last.
TEST_F(StressResultObjectsProgramTest, TheStressPictureIsTheStressViews) {
    using Fp = Corvane::FieldPicture;
    ASSERT_TRUE(s_cylinder->Ok()) << s_cylinder->Error();
    CProblemDoc* problem = OpenSolvedCylinder();
    ASSERT_NE(problem, nullptr);
    ComPtr<Corvane::IProblem> problemObject;
    ASSERT_EQ(Automation::GetDocumentObject(*problem, problemObject.Receive()), S_OK);
    ASSERT_EQ(problemObject->AnalyzeResults(), S_OK);
    WinApp::PumpUntilIdle();
    ComPtr<Corvane::IResult> result;
    ASSERT_EQ(problemObject->get_Result(result.Receive()), S_OK);
    ComPtr<Corvane::FieldWindow> window;
    ASSERT_EQ(result->GetFieldWindow(1, window.Receive()), S_OK);
    auto* frame = dynamic_cast<ShowSpace::FieldFrame*>(app.GetMainFrame()->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<ShowSpaceStress::FieldView*>(frame->GetCurrentView());
    ASSERT_NE(view, nullptr);
    // A copy and not a reference, so that it still holds the settings of the new window after
    // pictures have been applied.
    const ShowSpaceStress::StressPictureSettings before = view->GetStressSettings();

    // A new window: von Mises over the deformed boundary and mesh.
    ComPtr<Fp> picture;
    ASSERT_EQ(window->get_Picture(picture.Receive()), S_OK);
    ASSERT_TRUE(picture);
    ComPtr<Corvane::FieldWindow> parent;
    ASSERT_EQ(picture->get_ParentWindow(parent.Receive()), S_OK);
    EXPECT_EQ(parent.Get(), window.Get());
    EXPECT_EQ(Id(picture.Get(), &Fp::get_ColorMap), 202);
    EXPECT_EQ(Id(picture.Get(), &Fp::get_Vectors), -1);
    EXPECT_EQ(Id(picture.Get(), &Fp::get_Tensors), -1);
    EXPECT_EQ(Flag(picture.Get(), &Fp::get_DeformedBoundary), VARIANT_TRUE);
    EXPECT_EQ(Flag(picture.Get(), &Fp::get_DeformedMesh), VARIANT_TRUE);
    EXPECT_EQ(Flag(picture.Get(), &Fp::get_Mesh), VARIANT_FALSE);
    // The settings are floats; widening them to double is exact, so these comparisons need no
    // tolerance.
    EXPECT_EQ(Number(picture.Get(), &Fp::get_VectorGridStep), double{before.gridStep});
    EXPECT_EQ(Number(picture.Get(), &Fp::get_VectorScale), double{before.vectorScale});
    EXPECT_EQ(Number(picture.Get(), &Fp::get_TensorScale), double{before.principalScale[0]});
    EXPECT_EQ(Number(picture.Get(), &Fp::get_DeformationScale), double{before.deformationScale});
    double bound = 0;
    ASSERT_EQ(picture->get_ColorRange(1, &bound), S_OK);
    // Stress ids count from 200, so id 202 is quantity 2 in the settings, and index 1 is its upper
    // bound.
    EXPECT_EQ(bound, double{before.range[2][1]}) << "von Mises' upper bound";

    // What a stress picture does not have reads neutral and takes nothing.
    struct NeutralRow {
        const char* name;
        HRESULT (Fp::*get)(VARIANT_BOOL*);
        HRESULT (Fp::*put)(VARIANT_BOOL);
    };
    const NeutralRow neutral[] = {
        {"isolines", &Fp::get_Isolines, &Fp::put_Isolines},
        {"isolines a quarter period later", &Fp::get_IsolinesQuadrature,
         &Fp::put_IsolinesQuadrature},
        {"vectors a quarter period later", &Fp::get_VectorsQuadrature, &Fp::put_VectorsQuadrature},
    };
    // The setters answer S_OK although nothing is stored, so a client written for another family's
    // picture can run on a stress picture without errors.
    for (const NeutralRow& row : neutral) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ((picture.Get()->*row.put)(VARIANT_TRUE), S_OK);
        EXPECT_EQ(Flag(picture.Get(), row.get), VARIANT_FALSE);
    }
    EXPECT_EQ(picture->put_IsolineStep(0.5), S_OK);
    EXPECT_EQ(Number(picture.Get(), &Fp::get_IsolineStep), 1.0);
    // A valid component is accepted and ignored, reading back as 0, but a number outside the valid
    // ones is still an error.
    EXPECT_EQ(picture->put_ColorComponent(1), S_OK);
    EXPECT_EQ(Id(picture.Get(), &Fp::get_ColorComponent), 0);
    EXPECT_EQ(picture->put_ColorComponent(3), static_cast<HRESULT>(0x80040000u + 30031));

    // Ids: the colour map takes the stored values 200-220 only; the tensor
    // crosses show the strains for a strain id, the stresses otherwise;
    // the vectors are always the displacement.
    struct IdRow {
        const char* name;
        HRESULT (Fp::*put)(std::int32_t);
        HRESULT (Fp::*get)(std::int32_t*);
        std::int32_t given;
        HRESULT hr;
        std::int32_t readBack;
    };
    // The rows run in order on one picture, so a refused id reads back what an earlier row left:
    // 221 fails and 212 stays. Tensor ids come back as 206 for stresses or 218 for strains. The
    // last rows for each setter leave map 212, strain tensors and displacement vectors, which the
    // checks after applying rely on.
    const IdRow ids[] = {
        {"colour map of the radial displacement", &Fp::put_ColorMap, &Fp::get_ColorMap, 212, S_OK,
         212},
        {"colour map of a value against a normal", &Fp::put_ColorMap, &Fp::get_ColorMap, 221,
         E_INVALIDARG, 212},
        {"colour map below the stress ids", &Fp::put_ColorMap, &Fp::get_ColorMap, 2, E_INVALIDARG,
         212},
        {"colour map of the last stored value", &Fp::put_ColorMap, &Fp::get_ColorMap, 220, S_OK,
         220},
        {"colour map off", &Fp::put_ColorMap, &Fp::get_ColorMap, -1, S_OK, -1},
        {"colour map of the radial displacement again", &Fp::put_ColorMap, &Fp::get_ColorMap, 212,
         S_OK, 212},
        {"tensors of a normal stress", &Fp::put_Tensors, &Fp::get_Tensors, 221, S_OK, 206},
        {"tensors of the first strain", &Fp::put_Tensors, &Fp::get_Tensors, 215, S_OK, 218},
        {"tensors of a stress again", &Fp::put_Tensors, &Fp::get_Tensors, 214, S_OK, 206},
        {"tensors of a strain against a normal", &Fp::put_Tensors, &Fp::get_Tensors, 226, S_OK,
         218},
        {"vectors of any id", &Fp::put_Vectors, &Fp::get_Vectors, 5, S_OK, 200},
    };
    for (const IdRow& row : ids) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ((picture.Get()->*row.put)(row.given), row.hr);
        EXPECT_EQ(Id(picture.Get(), row.get), row.readBack);
    }

    // Layers and scales.
    ASSERT_EQ(picture->put_Mesh(VARIANT_TRUE), S_OK);
    ASSERT_EQ(picture->put_DeformedMesh(VARIANT_FALSE), S_OK);
    ASSERT_EQ(picture->put_ColorLevels(7), S_OK);
    EXPECT_EQ(picture->put_ColorLevels(2), static_cast<HRESULT>(0x80040000u + 34029));
    // Goes to the strains because the last tensor row chose them; the stresses' scale must stay as
    // it was, which is checked on the view.
    ASSERT_EQ(picture->put_TensorScale(2.5), S_OK) << "the strains' scale";
    EXPECT_EQ(picture->put_TensorScale(0.0), E_INVALIDARG);
    EXPECT_EQ(picture->put_DeformationScale(-3.0), E_INVALIDARG);
    EXPECT_EQ(picture->put_DeformationScale(std::nan("")), E_INVALIDARG);
    // A distinct scale is set first, so that the automatic one read below can only come from the
    // largest-float marker and not from an unchanged value.
    ASSERT_EQ(picture->put_DeformationScale(40.0), S_OK);
    ASSERT_EQ(picture->put_DeformationScale(3.402823466e38), S_OK);
    const ShowSpaceStress::StressPictureSettings automatic =
        ShowSpaceStress::ShownRegionStressDefaults(*view->GetStressDoc(), before,
                                                   view->GetVisibleWorldRect());
    EXPECT_EQ(Number(picture.Get(), &Fp::get_DeformationScale), double{automatic.deformationScale})
        << "the largest float restores the automatic scale";
    ASSERT_EQ(picture->put_VectorScale(0.125), S_OK);
    // The bounds belong to the quantity of the current colour map, 212, and so end up in the
    // settings under number 12.
    ASSERT_EQ(picture->put_ColorRange(0, -1e-6), S_OK);
    ASSERT_EQ(picture->put_ColorRange(1, 2e-4), S_OK);
    EXPECT_EQ(view->GetStressLayers(), ShowSpaceStress::kDefaultStressLayers)
        << "nothing applied yet";

    // Applied: the view takes all of it; its open legend follows.
    ASSERT_NE(frame->GetLegendPane(), nullptr);
    ASSERT_EQ(window->put_Picture(picture.Get()), S_OK);
    WinApp::PumpUntilIdle();
    using namespace ShowSpaceStress;
    // Compared as a whole: the deformed mesh, which was switched off, must be gone, and the
    // displacement vectors and tensor crosses must have come from their ids alone.
    EXPECT_EQ(view->GetStressLayers(), kStressColourMap | kStressDeformedEdges |
                                           kStressDisplacements | kStressPrincipalCrosses |
                                           kStressMesh);
    // Id 212 less the base of 200.
    EXPECT_EQ(view->GetStressQuantity(), 12);
    // Selector 1 means strains and is also the index of their scale in principalScale.
    EXPECT_EQ(view->GetPrincipalSelector(), 1);
    // A reference to the view's live settings, compared below with float values because that is
    // how they are stored.
    const StressPictureSettings& applied = view->GetStressSettings();
    EXPECT_EQ(applied.levels, 7);
    EXPECT_EQ(applied.principalScale[1], 2.5f);
    EXPECT_EQ(applied.principalScale[0], before.principalScale[0]);
    EXPECT_EQ(applied.vectorScale, 0.125f);
    EXPECT_EQ(applied.deformationScale, automatic.deformationScale);
    EXPECT_EQ(applied.range[12][0], -1e-6f);
    EXPECT_EQ(applied.range[12][1], 2e-4f);
    ASSERT_NE(frame->GetLegendPane(), nullptr);
    // The open legend has to be refreshed with the picture; seven levels show that it no longer
    // has the old content.
    EXPECT_EQ(frame->GetLegendPane()->GetContent().levels, 7);

    // Read back from the window.
    ComPtr<Fp> shown;
    ASSERT_EQ(window->get_Picture(shown.Receive()), S_OK);
    EXPECT_EQ(Id(shown.Get(), &Fp::get_ColorMap), 212);
    EXPECT_EQ(Id(shown.Get(), &Fp::get_Tensors), 218);
    EXPECT_EQ(Number(shown.Get(), &Fp::get_TensorScale), 2.5);

    // A bad range is refused at the window and loses nothing.
    ASSERT_EQ(shown->put_ColorRange(0, 1.0), S_OK) << "above the upper bound";
    // Two valid changes go along with the bad range, so that a window that applied part of a
    // picture before refusing it would be caught.
    ASSERT_EQ(shown->put_Mesh(VARIANT_FALSE), S_OK);
    ASSERT_EQ(shown->put_ColorMap(202), S_OK);
    EXPECT_EQ(window->put_Picture(shown.Get()), E_INVALIDARG);
    EXPECT_EQ(view->GetStressQuantity(), 12);
    EXPECT_EQ(view->GetStressLayers() & kStressMesh, kStressMesh);
    EXPECT_EQ(view->GetStressSettings().range[12][0], -1e-6f);

    // A closed legend stays closed; a picture without a colour map closes
    // an open one.
    ASSERT_EQ(window->put_LegendVisible(VARIANT_FALSE), S_OK);
    ASSERT_EQ(frame->GetLegendPane(), nullptr);
    // The earlier picture still has its good range, so it can be applied although the one read
    // back was refused.
    ASSERT_EQ(picture->put_ColorMap(202), S_OK);
    ASSERT_EQ(window->put_Picture(picture.Get()), S_OK);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame->GetLegendPane(), nullptr);
    ASSERT_EQ(window->put_LegendVisible(VARIANT_TRUE), S_OK);
    ASSERT_NE(frame->GetLegendPane(), nullptr);
    ASSERT_EQ(picture->put_ColorMap(-1), S_OK);
    ASSERT_EQ(window->put_Picture(picture.Get()), S_OK);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame->GetLegendPane(), nullptr);
    // Removing the colour map must clear the layer on the view, and not only close the pane that
    // explains it.
    EXPECT_EQ(view->GetStressLayers() & kStressColourMap, 0);

    // A picture of another family is refused.
    Automation::FieldPictureRecord general;
    // This one is a genuine picture object, so the window cannot refuse it by its type alone; it
    // has to compare the problem kind.
    general.problemKind = 1;
    ComPtr<Fp> foreign;
    ASSERT_EQ(Automation::NewFieldPictureObject(general, nullptr, foreign.Receive()), S_OK);
    EXPECT_EQ(window->put_Picture(foreign.Get()), E_INVALIDARG);
    // The refusal leaves the layers applied last in place.
    EXPECT_EQ(view->GetStressLayers() & kStressMesh, kStressMesh);
}

}  // namespace
