// The harmonics add-in against a running Calvex: the coaxial example
// solved, a circle off the axis as the field window's contour, and the
// potential along it analysed through the add-in's own chain (checks,
// sampling, analysis, the Harmonics dialog) against its analytic series,
// with the field window active and with the contour's XY plot window
// active.
//
// Inner conductor a = 10 mm at U = 100 V, outer b = 20 mm at 0 V: the
// potential is U ln(b / r) / ln(b / a). On the circle of radius rho = 14 mm
// round c = (3 mm, 0), drawn counter-clockwise from (17 mm, 0),
//   V(theta) = U / ln 2 (ln(b / rho) - sum (-1)^(n+1) (c / rho)^n cos(n theta) / n),
// so record 0 (twice the mean) is 2 U ln(b / rho) / ln 2 and harmonic n has
// the amplitude U (c / rho)^n / (n ln 2) at the phase -90 (n odd) or 90
// (n even).

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "addins/spectrel/automation_contour_source.h"
#include "addins/spectrel/contour_values.h"
#include "addins/spectrel/ui/spectrel_dlg.h"
#include "addins/spectrel/ui/values_dlg.h"
#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/message_box.h"
#include "platform/win/image_io.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "tests/temp_dir.h"

namespace {

// Measures the add-in's harmonics on a field that the real program solved in its own process,
// against values known from a formula. CalvexHarmonicsSession prepares a private environment and
// registers the program by running it as a child, whose exit code is taken, or -1 when it did not
// start or exit normally. The tests then draw a contour late-bound, and AutomationContourSource,
// CContourValues, HarmonicAnalysis and CSpectrelDlg pass the samples on in that order. The session
// has to come before any object and outlive them all.
int CalvexRun(std::vector<std::string> words) {
    std::vector<char*> argv;
    // The pointers lead into the strings' own buffers, so `words` must stay unchanged until the
    // child has been started. posix_spawn wants writable char pointers, hence data() on a vector
    // taken by value.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code; -1 keeps that case apart from 0, the success the
    // session asks for.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private registry and runtime folder with Calvex registered in it.
class CalvexHarmonicsSession {
  public:
    // All variables are set before the program is run, because a child process gets the
    // environment as it stands when it is started. The check at the end is an EXPECT, since
    // gtest's ASSERT macros return from the function and cannot be used in a constructor.
    CalvexHarmonicsSession() {
        Set("CALVORA_REGISTRY_ROOT", m_dir.File("registry"));
        Set("XDG_RUNTIME_DIR", m_dir.Path().string());
        // The caller's home, data and help folders are never read or written:
        // registration writes desktop files, and help comes from this tree.
        Set("HOME", m_dir.Path().string());
        Set("XDG_DATA_HOME", m_dir.File("data"));
        Set("XDG_CONFIG_HOME", m_dir.File("config"));
        Set("CALVORA_HELP_DIR", std::string(CALVORA_FIXTURES_DIR) + "/../../help");
        // Must be in place before WinApp::EnsureStarted runs in the test, as Qt picks its platform
        // once, when the application object is made.
        Set("QT_QPA_PLATFORM", "offscreen");
        Set("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR);
        EXPECT_EQ(CalvexRun({CALVORA_CALVEX, "/Regserver"}), 0);
    }
    // The connections are dropped while the private environment is still in force, and then the
    // old values return. The folder goes last, when the members are destroyed after this body.
    ~CalvexHarmonicsSession() {
        ComClient::DisconnectAll();
        for (auto& [name, value] : m_saved) {
            if (value.second)
                ::setenv(name.c_str(), value.first.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    const test_support::TempDir& Dir() const { return m_dir; }

  private:
    // Copies the old value before overwriting it, since the pointer from getenv may not survive
    // setenv. Use each name once per session: the values are restored in the order they were
    // saved, so setting A, then B, then C would save A and B and end at B.
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(
            name, std::make_pair(old ? std::string(old) : std::string(), old != nullptr));
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    test_support::TempDir m_dir;
    // Name, then old value and whether there was one. The flag tells a variable that was empty
    // from one that was not set, which has to be unset again.
    std::vector<std::pair<std::string, std::pair<std::string, bool>>> m_saved;
};

// Member `name` of `object`, late-bound; fails the test on an error.
Variant CalvexCall(IDispatch* object, const std::string& name, std::vector<Variant> args = {},
                   std::uint16_t flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
    ComClient::LateCallResult r = ComClient::LateCall(object, name, flags, std::move(args));
    // An EXPECT, because the function returns a value and ASSERT needs a void one. After a failed
    // call the test therefore goes on with whatever value the result holds.
    EXPECT_TRUE(r.Ok()) << r.error;
    return r.value;
}

// For members that answer with an object. Any other type of answer gives an empty pointer and no
// failure of its own, so callers assert the pointer where the next step depends on it.
ComPtr<IDispatch> CalvexObject(IDispatch* object, const std::string& name,
                               std::vector<Variant> args = {}) {
    Variant value = CalvexCall(object, name, std::move(args));
    ComPtr<IDispatch> out;
    if (value.vt == VT_DISPATCH) out = ComPtr<IDispatch>(value.pdispVal);
    return out;
}

// With CALVORA_SPECTREL_PICTURES naming a folder (scripts/screenshots sets
// it), the windows leave their pictures there for review.
void SpectrelPicture(CWnd* window, const std::string& name) {
    const char* folder = std::getenv("CALVORA_SPECTREL_PICTURES");
    if (folder == nullptr || *folder == '\0' || window == nullptr) return;
    for (int i = 0; i < 3; ++i) WinApp::PumpUntilIdle();
    CSurface picture;
    std::string error;
    const std::string path = std::string(folder) + "/" + name + ".png";
    // The picture is saved only if it could be rendered. A failure with nothing after the colon
    // therefore points at the rendering, as `error` is filled by the saving alone.
    EXPECT_TRUE(window->RenderToSurface(picture) &&
                SavePicture(picture, path, PictureFormat::Png, PictureOptions{}, &error))
        << path << ": " << error;
}

// Keeps the settings in memory, so the result does not depend on settings stored on the machine.
// The section and key are joined as "section/key"; a missing entry gives the caller's default, so
// an empty map opens the dialog with its defaults.
struct CalvexMapSettings : SpectrelSettingsStore {
    std::map<std::string, int> values;
    int ReadInt(const char* s, const char* k, int d) override {
        auto it = values.find(std::string(s) + "/" + k);
        return it == values.end() ? d : it->second;
    }
    void WriteInt(const char* s, const char* k, int v) override {
        values[std::string(s) + "/" + k] = v;
    }
};

TEST(SpectrelInCalvex, ThePotentialRoundAnOffAxisCircleFollowsItsSeries) {
    // Declared first so that it is destroyed last: the dialog, the source and the program's
    // objects are released before the session disconnects and its folder goes.
    CalvexHarmonicsSession session;
    std::vector<std::string> messages;
    // Message boxes are collected and answered with OK, as nobody could close one here. The lambda
    // refers to `messages`, so the previous presenter has to be back before that vector goes out
    // of scope.
    MessageBoxPresenter previous = SetMessageBoxPresenter([&](const std::string& text, unsigned) {
        messages.push_back(text);
        return kIdOk;
    });
    const std::filesystem::path folder = session.Dir().Path() / "coaxial";
    std::filesystem::create_directories(folder);
    // The problem is opened from a copy, which leaves the examples folder untouched whatever
    // solving writes beside it.
    for (const char* file : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
        std::filesystem::copy_file(std::filesystem::path(CALVORA_EXAMPLES_DIR) / "coaxial" / file,
                                   folder / file);

    ComPtr<IDispatch> app;
    std::string error;
    ASSERT_EQ(ComClient::CreateObject("Calvora.Application", app.Receive(), &error), S_OK) << error;
    // Lives outside the block because the steps at the end draw on it again. The other objects of
    // the block are released when it closes.
    ComPtr<IDispatch> contour;
    {
        ComPtr<IDispatch> problems = CalvexObject(app.Get(), "Problems");
        ComPtr<IDispatch> problem =
            CalvexObject(problems.Get(), "Open", {Variant((folder / "coaxial.pbm").string())});
        ASSERT_TRUE(problem);
        // The order matters: the problem is solved, its results are opened, and only then can the
        // result give the field window and the window its contour.
        CalvexCall(problem.Get(), "SolveProblem", {Variant(false)}, DISPATCH_METHOD);
        CalvexCall(problem.Get(), "AnalyzeResults", {}, DISPATCH_METHOD);
        ComPtr<IDispatch> result = CalvexObject(problem.Get(), "Result");
        ComPtr<IDispatch> window = CalvexObject(result.Get(), "GetFieldWindow", {Variant(1)});
        ASSERT_TRUE(window);
        contour = CalvexObject(window.Get(), "Contour");
        ASSERT_TRUE(contour);
        CalvexCall(contour.Get(), "Delete", {Variant(true)}, DISPATCH_METHOD);
        auto point = [&](double x, double y) {
            return Variant(static_cast<IDispatch*>(
                CalvexObject(app.Get(), "PointXY", {Variant(x), Variant(y)}).Get()));
        };
        // Coordinates are in metres, angles in degrees. Going from 0.017 to -0.011 and back in two
        // half turns fixes the centre at (0.017 - 0.011) / 2 = 0.003 and the radius at (0.017 +
        // 0.011) / 2 = 0.014. One full turn would not do, since an arc from a point to itself
        // leaves its centre open.
        CalvexCall(contour.Get(), "AddLineTo", {point(0.017, 0), Variant(0.0)}, DISPATCH_METHOD);
        CalvexCall(contour.Get(), "AddLineTo", {point(-0.011, 0), Variant(180.0)}, DISPATCH_METHOD);
        CalvexCall(contour.Get(), "AddLineTo", {point(0.017, 0), Variant(180.0)}, DISPATCH_METHOD);
    }

    // The add-in's chain, on the program's objects across the process boundary.
    AutomationContourSource source(app.Get());
    CContourValues values(source);
    // Has to come before the values are read. S_OK is asked for by name, because a check that
    // stops the command with a message gives S_FALSE, which also counts as a success code in COM.
    ASSERT_EQ(values.Prepare(), S_OK) << source.LastError();
    EXPECT_EQ(values.WindowKind(), 3);
    // The circumference is about 0.08796 m. A missing half circle, or a chord in place of an arc,
    // would be far outside the micrometre allowed.
    EXPECT_NEAR(values.ContourLength(), 2 * 3.141592653589793 * 0.014, 1e-6);
    int key = -1;
    ASSERT_EQ(values.DefaultKey(&key), S_OK);
    ASSERT_TRUE(values.ReadValues(5)) << (messages.empty() ? "" : messages.back());
    EXPECT_GT(values.Segments().size(), 20u);

    HarmonicAnalysis analysis;
    analysis.Selection.SetKey(5);
    CalvexMapSettings settings;
    // With nothing stored, this gives the default settings. It comes before the dialog is made,
    // which works on this same `analysis` object.
    analysis.LoadSettings(settings);
    ASSERT_TRUE(WinApp::EnsureStarted());
    CSpectrelDlg dialog(values, analysis, settings);
    // The test does not start the analysis itself: opening the dialog fills analysis.Harmonics,
    // which the rows below read.
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    WinApp::PumpUntilIdle();

    const double u = 100, ln2 = std::log(2.0), q = 3.0 / 14;
    const double record0 = 2 * u * std::log(20.0 / 14) / ln2;
    auto amplitude = [&](int n) { return u * std::pow(q, n) / (n * ln2); };
    // Checks the formulas above before they judge the program: 200 * ln(20 / 14) / ln 2 = 200 *
    // 0.35667 / 0.69315 = 102.915, and 100 * 0.21429 / 0.69315 = 30.915.
    EXPECT_NEAR(record0, 102.915, 1e-3);
    EXPECT_NEAR(amplitude(1), 30.915, 1e-3);
    struct Row {
        int n;
        // The tolerances widen in proportion as the terms shrink: about 0.15 V on 30.9, 0.066 V on
        // 3.31, and a fixed 0.05 V on 0.473, since the error of a computed field does not shrink
        // along with the harmonic.
        double expected, tolerance, phase;
    } rows[] = {
        {0, record0, 0.005 * record0, 0},
        {1, amplitude(1), 0.005 * amplitude(1), -90},
        {2, amplitude(2), 0.02 * amplitude(2), 90},
        {3, amplitude(3), 0.05, -90},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("harmonic " + std::to_string(row.n));
        const HarmonicRecord& h = analysis.Harmonics[static_cast<std::size_t>(row.n)];
        EXPECT_NEAR(h.ShownAmplitude, row.expected, row.tolerance);
        EXPECT_NEAR(h.ShownPhase, row.phase, 1.0);
    }
    // The dialog's table shows the same records.
    EXPECT_EQ(dialog.List().GetItemText(1, 1), analysis.Harmonics[1].AmplitudeText());
    // Stricter than the one degree allowed above: the text has one decimal, so the phase must lie
    // within about 0.05 degrees of -90.
    EXPECT_EQ(dialog.List().GetItemText(1, 2), "-90.0");
    EXPECT_EQ(dialog.GetDlgItemText(CSpectrelDlg::kForText), "Voltage");
    EXPECT_EQ(dialog.PictureName(), "coaxial");

    // The four views, the Values dialog and the Contour dialog's previews.
    static const char* const kViewNames[] = {"amplitudes", "amplitudes_phases", "table",
                                             "approximation"};
    for (int view = 0; view < 4; ++view) {
        dialog.GetDlgItem(CSpectrelDlg::kViewList)
            ->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(view));
        // CB_SETCURSEL changes the selection without telling the parent, so the notification that
        // a user's choice would send is sent by hand. Without it the dialog would stay on its old
        // view.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CSpectrelDlg::kViewList, CBN_SELCHANGE));
        EXPECT_EQ(dialog.View(), view);
        SpectrelPicture(&dialog, std::string("spectrel_harmonics_") + kViewNames[view]);
    }
    {
        CValuesDlg valuesDlg(dialog);
        // Opened modeless, so that control comes back here and the test can work the dialog
        // itself.
        ASSERT_TRUE(valuesDlg.CreateModeless(&dialog));
        valuesDlg.ShowWindow(SW_SHOW);
        SpectrelPicture(&valuesDlg, "spectrel_values");
        valuesDlg.DestroyWindow();
    }
    {
        CContourDlg contourDlg(dialog);
        ASSERT_TRUE(contourDlg.CreateModeless(&dialog));
        contourDlg.ShowWindow(SW_SHOW);
        SpectrelPicture(&contourDlg, "spectrel_contour_whole");
        // The half period comes first, because the symmetry list has entries only while that part
        // is chosen.
        contourDlg.GetDlgItem(CContourDlg::kPartList)->SendMessage(CB_SETCURSEL, 1);
        contourDlg.SendMessage(WM_COMMAND, MAKEWPARAM(CContourDlg::kPartList, CBN_SELCHANGE));
        for (int symmetry = 0; symmetry < 3; ++symmetry) {
            contourDlg.GetDlgItem(CContourDlg::kSymmetryList)
                ->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(symmetry));
            contourDlg.SendMessage(WM_COMMAND,
                                   MAKEWPARAM(CContourDlg::kSymmetryList, CBN_SELCHANGE));
            // The list counts from 0 and the setting from 1, so entry 0 stands for symmetry 1.
            EXPECT_EQ(analysis.Symmetry, symmetry + 1);
            SpectrelPicture(&contourDlg, "spectrel_contour_half_" + std::to_string(symmetry + 1));
        }
        contourDlg.DestroyWindow();
    }
    dialog.DestroyWindow();
    WinApp::PumpUntilIdle();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(messages.empty()) << messages.front();

    // The checks on the program's own contours: the ring round the Air
    // block (two branches) and no contour at all.
    {
        struct Step {
            const char* name;
            std::function<void()> draw;
            std::string message;
        } steps[] = {
            {"the Air block's two boundaries",
             [&] {
                 CalvexCall(contour.Get(), "Delete", {Variant(true)}, DISPATCH_METHOD);
                 CalvexCall(contour.Get(), "AddLabelBlocks", {Variant("Air")}, DISPATCH_METHOD);
             },
             "Contour should not consist of several parts."},
            {"no contour",
             [&] { CalvexCall(contour.Get(), "Delete", {Variant(true)}, DISPATCH_METHOD); },
             "Please specify some contour."},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            // The whole vector is compared below, so a message left from the step before would
            // fail this one.
            messages.clear();
            step.draw();
            // A fresh source and fresh values for each step, so that nothing read from the
            // previous contour can answer for the new one.
            AutomationContourSource checks(app.Get());
            CContourValues sampled(checks);
            // S_FALSE means that the user was told and the command ends in order; an error code
            // would mean that the program could not be asked.
            EXPECT_EQ(sampled.Prepare(), S_FALSE) << checks.LastError();
            EXPECT_EQ(messages, std::vector<std::string>{step.message});
        }
    }
    SetMessageBoxPresenter(previous);
    CalvexCall(app.Get(), "Quit", {}, DISPATCH_METHOD);
}

// The same circle's XY plot window active: the add-in's chain reads the
// contour and the quantity through the plot's object, and the dialog it
// opens there is pictured for review.
TEST(SpectrelInCalvex, FromTheContoursXYPlotWindow) {
    // A second session with its own folder and registry, so the program is registered anew and
    // nothing from the other test is needed.
    CalvexHarmonicsSession session;
    std::vector<std::string> messages;
    MessageBoxPresenter previous = SetMessageBoxPresenter([&](const std::string& text, unsigned) {
        messages.push_back(text);
        return kIdOk;
    });
    const std::filesystem::path folder = session.Dir().Path() / "coaxial";
    std::filesystem::create_directories(folder);
    for (const char* file : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
        std::filesystem::copy_file(std::filesystem::path(CALVORA_EXAMPLES_DIR) / "coaxial" / file,
                                   folder / file);
    ComPtr<IDispatch> app;
    std::string error;
    ASSERT_EQ(ComClient::CreateObject("Calvora.Application", app.Receive(), &error), S_OK) << error;
    {
        ComPtr<IDispatch> problems = CalvexObject(app.Get(), "Problems");
        ComPtr<IDispatch> problem =
            CalvexObject(problems.Get(), "Open", {Variant((folder / "coaxial.pbm").string())});
        ASSERT_TRUE(problem);
        CalvexCall(problem.Get(), "SolveProblem", {Variant(false)}, DISPATCH_METHOD);
        CalvexCall(problem.Get(), "AnalyzeResults", {}, DISPATCH_METHOD);
        ComPtr<IDispatch> result = CalvexObject(problem.Get(), "Result");
        ComPtr<IDispatch> window = CalvexObject(result.Get(), "GetFieldWindow", {Variant(1)});
        ComPtr<IDispatch> contour = CalvexObject(window.Get(), "Contour");
        ASSERT_TRUE(contour);
        CalvexCall(contour.Get(), "Delete", {Variant(true)}, DISPATCH_METHOD);
        auto point = [&](double x, double y) {
            return Variant(static_cast<IDispatch*>(
                CalvexObject(app.Get(), "PointXY", {Variant(x), Variant(y)}).Get()));
        };
        CalvexCall(contour.Get(), "AddLineTo", {point(0.017, 0), Variant(0.0)}, DISPATCH_METHOD);
        CalvexCall(contour.Get(), "AddLineTo", {point(-0.011, 0), Variant(180.0)}, DISPATCH_METHOD);
        CalvexCall(contour.Get(), "AddLineTo", {point(0.017, 0), Variant(180.0)}, DISPATCH_METHOD);
        // Opening the plot makes it the active window, and that is what sends the chain down its
        // other path. It therefore has to happen before Prepare asks which window is active.
        ComPtr<IDispatch> plot = CalvexObject(result.Get(), "GetXYPlotWindow",
                                              {Variant(static_cast<IDispatch*>(contour.Get()))});
        ASSERT_TRUE(plot);
    }

    AutomationContourSource source(app.Get());
    CContourValues values(source);
    ASSERT_EQ(values.Prepare(), S_OK) << source.LastError();
    EXPECT_EQ(values.WindowKind(), 4) << "the XY plot window is the active one";
    EXPECT_NEAR(values.ContourLength(), 2 * 3.141592653589793 * 0.014, 1e-6);
    int key = -1;
    ASSERT_EQ(values.DefaultKey(&key), S_OK);
    // The key is compared here and then used for the reading, so a wrong default would not pass
    // unnoticed behind a fixed 5.
    EXPECT_EQ(key, 5) << "the potential the plot shows";
    ASSERT_TRUE(values.ReadValues(key)) << (messages.empty() ? "" : messages.back());

    HarmonicAnalysis analysis;
    analysis.Selection.SetKey(key);
    CalvexMapSettings settings;
    analysis.LoadSettings(settings);
    ASSERT_TRUE(WinApp::EnsureStarted());
    CSpectrelDlg dialog(values, analysis, settings);
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    WinApp::PumpUntilIdle();
    // The first harmonic again, 30.915 V, now allowed to be off by about 0.15 V. Reading through
    // the plot must give what reading through the field window gives.
    const double first = 100 * (3.0 / 14) / std::log(2.0);
    EXPECT_NEAR(analysis.Harmonics[1].ShownAmplitude, first, 0.005 * first);
    EXPECT_EQ(dialog.GetDlgItemText(CSpectrelDlg::kForText), "Voltage");
    for (int view : {0, 2}) {
        dialog.GetDlgItem(CSpectrelDlg::kViewList)
            ->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(view));
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CSpectrelDlg::kViewList, CBN_SELCHANGE));
        SpectrelPicture(&dialog, "spectrel_from_plot_" + std::to_string(view));
    }
    {
        CValuesDlg valuesDlg(dialog);
        ASSERT_TRUE(valuesDlg.CreateModeless(&dialog));
        valuesDlg.ShowWindow(SW_SHOW);
        // The field strength's components show their pictures too.
        CTreeCtrl& tree = valuesDlg.Tree();
        tree.Expand(tree.GetNextSiblingItem(tree.GetRootItem()), TVE_EXPAND);
        SpectrelPicture(&valuesDlg, "spectrel_from_plot_values");
        valuesDlg.DestroyWindow();
    }
    dialog.DestroyWindow();
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(messages.empty()) << messages.front();
    // Done while `messages` still exists, as the presenter being replaced writes into it.
    SetMessageBoxPresenter(previous);
    CalvexCall(app.Get(), "Quit", {}, DISPATCH_METHOD);
}

}  // namespace
