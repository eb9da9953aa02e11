/*
 * Runs the whole command against a scripted automation program and checks what it asks for, what
 * it passes to the window and how it gives up. ScriptedProgram answers the property calls, and a
 * callback takes the place of the harmonics window. The fixture points the registry root at a
 * temporary directory, where the INI file is also written, and collects message boxes as text.
 * Both redirections are process-wide, so they are undone after each test.
 */
#include "addins/spectrel/spectrel_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/safearray.h"
#include "platform/message_box.h"
#include "tests/com_remote/script_object.h"
#include "tests/temp_dir.h"

namespace {

constexpr double kCommandPi = 3.141592653589793;

using remotetest::ScriptArgs;
using remotetest::ScriptObject;

// A caller that does not want the value passes null, which still counts as success. Otherwise
// Detach hands the value over to the caller's VARIANT.
HRESULT SpectrelAnswer(VARIANT* result, Variant value) {
    if (result != nullptr) value.Detach(result);
    return S_OK;
}

// The main program as automation shows it: an application with a field
// window whose contour (of length 4) carries 10 + 3 cos(theta) in 72
// pieces, theta = 2 pi s / 4, and an active magnetostatic problem.
struct ScriptedProgram {
    // Name and problem are read when the property is called, so a test can change them after
    // construction. "5.10" passes the check for 5.2 and "5.1" does not: the part after the dot
    // counts as a whole number, 10 against 2, not as a decimal fraction.
    std::string name = "Calvex 5.10";
    bool problem = true;
    // One entry for each accepted GetValues call, with the numbers it was passed.
    std::vector<std::vector<int>> requests;
    ComPtr<ScriptObject> application = ScriptObject::Create();

    // The inner objects live on in the lambdas that return them: the application holds the window
    // and the problem, the window holds the contour and the picture. Releasing the application
    // therefore frees them all. The program itself is captured as a plain pointer and must outlive
    // the calls.
    ScriptedProgram() {
        auto contour = ScriptObject::Create();
        contour->Add("Length",
                     [](const ScriptArgs&, VARIANT* r) { return SpectrelAnswer(r, Variant(4.0)); });
        contour->Add("BranchCount",
                     [](const ScriptArgs&, VARIANT* r) { return SpectrelAnswer(r, Variant(1)); });
        contour->Add("GetValues", [this](const ScriptArgs& args, VARIANT*) {
            if (args.size() != 2 || args[0]->vt != (VT_ARRAY | VT_I4) ||
                args[1]->vt != (VT_BYREF | VT_ARRAY | VT_R8))
                return E_INVALIDARG;
            std::vector<int> request;
            // With upper at -1 the loop does not run if the bounds cannot be read. Reading the
            // lower bound makes the copy independent of the array's base.
            std::int32_t lower = 0, upper = -1;
            SafeArrayGetLBound(args[0]->parray, 1, &lower);
            SafeArrayGetUBound(args[0]->parray, 1, &upper);
            for (std::int32_t i = lower; i <= upper; ++i) {
                std::int32_t v = 0;
                SafeArrayGetElement(args[0]->parray, &i, &v);
                request.push_back(v);
            }
            requests.push_back(request);
            const int pieces = 72;
            // Dimensions are piece, kind and end: kind 0 is the distance along the contour, kind 1
            // the value there.
            SAFEARRAYBOUND bounds[3] = {{static_cast<std::uint32_t>(pieces), 0}, {2, 0}, {2, 0}};
            SAFEARRAY* out = SafeArrayCreate(VT_R8, 3, bounds);
            for (std::int32_t p = 0; p < pieces; ++p)
                for (std::int32_t e = 0; e < 2; ++e) {
                    // The far end of piece p and the near end of p + 1 use the same p + e and so
                    // match exactly. Piece 35 ends at s = 4 * 36 / 72 = 2, half way round, where
                    // the value is 10 - 3 = 7.
                    const double s = 4.0 * (p + e) / pieces;
                    const double value = 10 + 3 * std::cos(2 * kCommandPi * s / 4);
                    const std::int32_t at0[3] = {p, 0, e}, at1[3] = {p, 1, e};
                    SafeArrayPutElement(out, at0, &s);
                    SafeArrayPutElement(out, at1, &value);
                }
            // The argument is passed by reference, so an array already in it is freed before it is
            // replaced; otherwise it would leak.
            if (*args[1]->pparray != nullptr) SafeArrayDestroy(*args[1]->pparray);
            *args[1]->pparray = out;
            return S_OK;
        });
        auto picture = ScriptObject::Create();
        picture->Add("ColorMap",
                     [](const ScriptArgs&, VARIANT* r) { return SpectrelAnswer(r, Variant(-1)); });
        // The picture's one answer other than -1. It comes back as the second number of the
        // request and leads to the selection with key 1006.
        picture->Add("Vectors",
                     [](const ScriptArgs&, VARIANT* r) { return SpectrelAnswer(r, Variant(2)); });
        picture->Add("Tensors",
                     [](const ScriptArgs&, VARIANT* r) { return SpectrelAnswer(r, Variant(-1)); });
        auto window = ScriptObject::Create();
        window->Add("Type",
                    [](const ScriptArgs&, VARIANT* r) { return SpectrelAnswer(r, Variant(3)); });
        window->Add("Contour", [contour](const ScriptArgs&, VARIANT* r) {
            return SpectrelAnswer(r, Variant(static_cast<IDispatch*>(contour.Get())));
        });
        window->Add("Picture", [picture](const ScriptArgs&, VARIANT* r) {
            return SpectrelAnswer(r, Variant(static_cast<IDispatch*>(picture.Get())));
        });
        auto problemObject = ScriptObject::Create();
        // Type 1 with class 0 gives quantity 6 the caption "Flux Density", which the label checked
        // below depends on.
        problemObject->Add("ProblemType", [](const ScriptArgs&, VARIANT* r) {
            return SpectrelAnswer(r, Variant(1));
        });
        problemObject->Add(
            "Class", [](const ScriptArgs&, VARIANT* r) { return SpectrelAnswer(r, Variant(0)); });
        application->Add("Name", [this](const ScriptArgs&, VARIANT* r) {
            return SpectrelAnswer(r, Variant(name));
        });
        application->Add("ActiveWindow", [window](const ScriptArgs&, VARIANT* r) {
            return SpectrelAnswer(r, Variant(static_cast<IDispatch*>(window.Get())));
        });
        application->Add("ActiveProblem", [this, problemObject](const ScriptArgs&, VARIANT* r) {
            // S_FALSE is a success code, so a caller that tests for failure alone would go on with
            // a null problem. The command has to look at the pointer as well.
            if (!problem)
                return SpectrelAnswer(r, Variant(static_cast<IDispatch*>(nullptr))) == S_OK
                           ? S_FALSE
                           : E_FAIL;
            return SpectrelAnswer(r, Variant(static_cast<IDispatch*>(problemObject.Get())));
        });
    }
};

class SpectrelCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Copied into a string because the pointer from getenv may become invalid once setenv
        // changes the variable.
        if (const char* old = std::getenv("CALVORA_REGISTRY_ROOT")) m_oldRoot = old;
        ::setenv("CALVORA_REGISTRY_ROOT", m_dir.Path().c_str(), 1);
        // The presenter captures the fixture, so TearDown has to put the previous one back before
        // the fixture is destroyed. Answering OK lets the command run on without a user.
        m_previous = SetMessageBoxPresenter([this](const std::string& text, unsigned) {
            messages.push_back(text);
            return kIdOk;
        });
    }
    void TearDown() override {
        SetMessageBoxPresenter(m_previous);
        // Empty means that the variable was unset or empty before; it is then removed.
        if (m_oldRoot.empty())
            ::unsetenv("CALVORA_REGISTRY_ROOT");
        else
            ::setenv("CALVORA_REGISTRY_ROOT", m_oldRoot.c_str(), 1);
    }
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the settings are read.
    void WriteIni(const std::string& text) { std::ofstream(m_dir.File("Spectrel.INI")) << text; }

    std::vector<std::string> messages;

  private:
    test_support::TempDir m_dir;
    std::string m_oldRoot;
    MessageBoxPresenter m_previous;
};

TEST_F(SpectrelCommandTest, TheShownQuantityIsAnalysedAlongTheContour) {
    WriteIni("[Approx]\r\nNumHarmonics=500\r\n[Contour]\r\nPart=1\r\n");
    // Taken before the program exists and compared after the inner block has destroyed it, so a
    // reference kept by the command shows up as a difference.
    const int liveBefore = remotetest::g_liveScriptObjects;
    {
        ScriptedProgram program;
        SpectrelIniSettings settings;
        // Counts the calls of the callback; without it the checks inside could be skipped
        // unnoticed.
        int shown = 0;
        const HRESULT hr =
            RunSpectrelCommand(program.application.Get(), settings,
                               [&](CContourValues& values, HarmonicAnalysis& analysis) {
                                   ++shown;
                                   EXPECT_EQ(values.Segments().size(), 72u);
                                   // The picture's vectors: the flux density's X component.
                                   EXPECT_EQ(analysis.Selection.Key, 1006);
                                   EXPECT_EQ(analysis.Selection.Label, "Flux Density X");
                                   // The file asks for 500, which is clamped to the upper limit of
                                   // 100.
                                   EXPECT_EQ(analysis.NumHarmonics, 100);
                                   analysis.AnalyseHarmonics(values.Segments());
                                   // 10 + 3 cos: record 0 is twice the mean, harmonic 1 is 3 at
                                   // phase 90 (within the error of straight pieces, 1 -
                                   // sinc^2(pi/72)).
                                   EXPECT_NEAR(analysis.Harmonics[0].Amplitude, 20, 1e-9);
                                   // The chords lower the amplitude by 3 * (1 - sinc^2(pi / 72)),
                                   // about 1.9e-3, which the tolerance of 2.1e-3 just admits.
                                   EXPECT_NEAR(analysis.Harmonics[1].Amplitude, 3, 3 * 7e-4);
                                   EXPECT_NEAR(analysis.Harmonics[1].ShownPhase, 90, 1e-9);
                                   EXPECT_LT(analysis.Harmonics[2].Amplitude, 1e-3);
                               });
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(messages.empty());
        ASSERT_EQ(program.requests.size(), 1u);
        EXPECT_EQ(program.requests[0], (std::vector<int>{1002, 2}));
    }
    // Nothing of the program is held once the command has ended.
    EXPECT_EQ(remotetest::g_liveScriptObjects, liveBefore);
}

// Failures end in two ways. An old version or a missing window is told to the user and returns
// S_OK, while a missing problem or application returns E_POINTER, the missing problem without a
// message.
TEST_F(SpectrelCommandTest, FailedChecksEndTheCommandWithoutTheWindow) {
    struct Row {
        const char* name;
        std::string programName;
        bool problem;
        // False leaves the std::function empty, which is how the command learns that there is no
        // window to show.
        bool runner;
        HRESULT result;
        std::vector<std::string> messages;
    } rows[] = {
        {"old version",
         "Calvex 5.1",
         true,
         true,
         S_OK,
         {"Sorry, this add-in requires Calvora version 5.2 or later."}},
        {"no active problem", "Calvex 5.5", false, true, E_POINTER, {}},
        {"window not in this build",
         "Calvex 5.5",
         true,
         false,
         S_OK,
         {"The Harmonics window is not available in this build."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The list belongs to the fixture and would otherwise carry the messages of the previous
        // row.
        messages.clear();
        ScriptedProgram program;
        program.name = row.programName;
        program.problem = row.problem;
        SpectrelIniSettings settings;
        int shown = 0;
        SpectrelDialogRunner runner;
        if (row.runner) runner = [&](CContourValues&, HarmonicAnalysis&) { ++shown; };
        EXPECT_EQ(RunSpectrelCommand(program.application.Get(), settings, runner), row.result);
        // Holds for the rows with a runner too: their checks must fail before the window is
        // opened.
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(messages, row.messages);
    }
    SpectrelIniSettings settings;
    // The runner is empty here as well, yet E_POINTER is expected, so the null application is what
    // decides the result.
    EXPECT_EQ(RunSpectrelCommand(nullptr, settings, {}), E_POINTER);
}

}  // namespace
