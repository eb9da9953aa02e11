// The converter's windows through real events under the offscreen
// platform, and its interactive start against a real Calvex.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "converter/command_line.h"
#include "converter/conversion.h"
#include "converter/string_table.h"
#include "converter/windows/converter_windows.h"
#include "converter/windows/morphadex_app.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_objects.h"
#include "platform/com/client/activation.h"
#include "platform/com/guid.h"
#include "platform/message_box.h"
#include "platform/registry/registry.h"
#include "platform/spreadsheet/workbook_files.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/app/scoped_env.h"
#include "tests/com_remote/script_object.h"
#include "tests/temp_dir.h"

// Runs the converter's windows inside the test process, first the value-error window alone and
// then whole runs begun by MorphadexApp::Start. Nearly every step is an action followed by
// WinApp::PumpUntilIdle, because the results appear only after the queued work has run. Tests that
// need a main program build a MorphadexCalvex first, which points the environment at temporary
// folders and keeps an application object alive; the version test registers its own class object
// instead. Message boxes are answered by a scoped presenter that usually also records their text,
// so a test can check both the wording and how often the user was asked.
extern char** environ;

namespace Morphadex {
namespace {

using Spreadsheet::Cell;

// A user's click in the middle of a control.
void MorphadexClick(CWnd& control) {
    // The client rectangle is in the control's own coordinates, which is what the simulated click
    // is given: a control of 80 by 20 is clicked at (40, 10). Pumping before the return means a
    // caller can check the effect on its next line.
    CRect r;
    control.GetClientRect(&r);
    InputSim::Click(&control, r.CenterPoint());
    WinApp::PumpUntilIdle();
}

class MorphadexWindowsTest : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so no window is created without a
    // started platform.
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }
    // Runs what a test left queued, so that it does not fire in the middle of the next test.
    void TearDown() override { WinApp::PumpUntilIdle(); }
};

// Each row works on a fresh window: tick the boxes, press one button, then compare the question
// asked and the reply with the row.
TEST_F(MorphadexWindowsTest, SkipWindowAnswers) {
    // Cancel asks before it throws the run away; No leaves the question
    // open, unanswered.
    const struct {
        const char* name;
        // A pointer to member lets the table choose the button; it is bound to the row's own
        // window at the click.
        Forms::CommandButton frmSkip::*button;
        bool var, all;
        // Zero has a second meaning: the row expects no question at all, and the count of asked
        // texts is checked against that.
        int confirm;  // the answer to the cancel question
        bool answered;
        // This and the cancel flag are compared only in rows that end answered, so their values in
        // the declined row have no effect.
        int answer;
        bool cancel;
    } rows[] = {
        {"correct, remembered here", &frmSkip::btnCorrect, true, false, 0, true, kAnswerCorrect,
         false},
        {"skip for all", &frmSkip::btnSkip, false, true, 0, true, kAnswerSkip, false},
        {"cancel confirmed skips and stops", &frmSkip::btnCancel, false, false, IDYES, true,
         kAnswerSkip, true},
        {"cancel declined", &frmSkip::btnCancel, false, false, IDNO, false, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> asked;
        // Declared before the window, so it is destroyed after it and any question the window
        // raises still finds the presenter. It holds references to the list and the row, both of
        // which outlive it.
        ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
            asked.push_back(text);
            return row.confirm;
        });
        frmSkip window;
        ASSERT_TRUE(window.Load());
        EXPECT_FALSE(window.closeBox);
        window.SetQuestion(
            {1102, "Electric permittivity can be zero only in both directions at once."});
        EXPECT_EQ(window.lblError.Caption(),
                  "Electric permittivity can be zero only in both directions at once.");
        window.Show();
        WinApp::PumpUntilIdle();
        // The boxes come before the button, since the reply is expected to carry their state at
        // the moment of answering.
        if (row.var) MorphadexClick(window.chkVar);
        if (row.all) MorphadexClick(window.chkAll);
        (window.*row.button).Click();
        WinApp::PumpUntilIdle();
        EXPECT_EQ(asked.size(), row.confirm != 0 ? 1u : 0u);
        if (!asked.empty()) EXPECT_EQ(asked[0], LoadConverterString(351));
        // Fatal on a mismatch, because the reply is read below only on the strength of this state.
        ASSERT_EQ(window.Answered(), row.answered);
        EXPECT_EQ(window.IsWindowVisible(), !row.answered);
        if (row.answered) {
            EXPECT_EQ(window.Reply().answer, row.answer);
            EXPECT_EQ(window.Reply().cancel, row.cancel);
            EXPECT_EQ(window.Reply().sameErrorElsewhere, row.var);
            EXPECT_EQ(window.Reply().allErrors, row.all);
        }
        // The declined row leaves its window on screen, so each window is unloaded here before the
        // next row makes its own.
        window.Unload();
    }
}

// A private registry and runtime folder with Calvex registered, and the
// configuration folder of the association file.
class MorphadexCalvex {
  public:
    // The order matters. The variables are set first, so that the spawned process inherits them
    // and registration lands in the temporary registry; registration must have ended before
    // CreateObject looks the name up. As a subreaper, this process also becomes the parent of
    // descendants whose own parent has exited.
    MorphadexCalvex() {
        Set("CALVORA_REGISTRY_ROOT", m_dir.File("registry"));
        Set("XDG_RUNTIME_DIR", m_dir.Path().string());
        Set("XDG_CONFIG_HOME", m_dir.File("config"));
        Set("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // The argument array points into these strings, so they must stay alive and unchanged
        // until the spawn; the null pointer pushed last marks its end.
        std::vector<std::string> words = {CALVORA_CALVEX, "/Regserver"};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // Stays -1 if the spawn fails, since waitpid is then skipped, and the check for 0 reports
        // that case as well as a bad exit.
        int status = -1;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0)
            ::waitpid(pid, &status, 0);
        EXPECT_EQ(status, 0);
        std::string error;
        EXPECT_EQ(ComClient::CreateObject("Calvora.Application", m_app.Receive(), &error), S_OK)
            << error;
    }
    // Gives up the application reference while the connections still exist, then closes them, and
    // puts the environment back last. The temporary folder goes after this body, with the members.
    ~MorphadexCalvex() {
        m_app = nullptr;
        ComClient::DisconnectAll();
        // Walks forward, which is right as long as each name was set once. With a name set twice,
        // the second entry would hold the private value and would be the one left in place.
        for (auto& [name, value] : m_saved) {
            if (value.second)
                ::setenv(name.c_str(), value.first.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    std::string File(const std::string& name) const { return m_dir.File(name); }

  private:
    // Copies the old value before setenv, which may invalidate the pointer from getenv. The flag
    // tells a variable that was unset from one that was set but empty, so the destructor can
    // restore either.
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(
            name, std::make_pair(old ? std::string(old) : std::string(), old != nullptr));
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Declared first and therefore destroyed last, after the saved values and the application
    // pointer.
    test_support::TempDir m_dir;
    std::vector<std::pair<std::string, std::pair<std::string, bool>>> m_saved;
    ComPtr<IDispatch> m_app;  // the user's Calvex stays open
};

// Three block labels with both required permittivities.
void MorphadexThreeBlocks(const std::string& path) {
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet& blocks = book.Add("Blocks");
    book.Add("Edges");
    book.Add("Vertices");
    blocks.Set(1, 2, Cell::Text("Permittivity, x"));
    blocks.Set(1, 3, Cell::Text("Permittivity, y"));
    const char* names[] = {"Air", "Glass", "Oil"};
    // Row 1 holds the headings and rows 2 to 4 one label each: for i = 1, row 3 reads Glass, 2, 2.
    // Equal values in both directions, none of them zero, keep these runs free of the value
    // question.
    for (int i = 0; i < 3; ++i) {
        blocks.Set(2 + i, 1, Cell::Text(names[i]));
        blocks.Set(2 + i, 2, Cell::Number(1 + i));
        blocks.Set(2 + i, 3, Cell::Number(1 + i));
    }
    Spreadsheet::WriteXlsxFile(book, path);
}

TEST_F(MorphadexWindowsTest, ConvertShowsProgressAndOkSaves) {
    MorphadexCalvex calvex;
    const std::string source = calvex.File("three.xlsx");
    const std::string destination = calvex.File("three.des");
    MorphadexThreeBlocks(source);
    // The same folder that XDG_CONFIG_HOME leads to in the fixture, so the association file stays
    // in the temporary tree.
    MorphadexApp app(RunOptions{}, calvex.File("config/calvora/morphadex"));
    app.Start(source, destination);
    // Start-up work is finished by this pump; the main window and its list are read only
    // afterwards.
    WinApp::PumpUntilIdle();
    frmConvert& main = app.MainWindow();
    ASSERT_TRUE(main.IsWindowVisible());
    // Fatal, so that the loop below does not index rows that are not there.
    ASSERT_EQ(main.lvMaterials.Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(main.lvMaterials.Checked(i));
    EXPECT_EQ(main.lblConverts.Caption(), "Converting:\n" + source + "\nto\n" + destination);
    main.btnConvert.Click();
    WinApp::PumpUntilIdle();
    // Fetched only after the run, and checked for null before use.
    frmState* state = app.StateWindow();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Caption(), "Converting three.xlsx to three.des : 100%");
    // One step per converted label: Air, Glass and Oil make 3, the same run the caption gives as
    // 100%.
    EXPECT_EQ(state->ProgressBar1.Value(), 3);
    EXPECT_EQ(state->Label1.Caption(), "Data successfully converted");
    // The button that cancels during a run serves as OK once the run is over, which is why
    // clicking btnCancel below ends the application normally.
    EXPECT_EQ(state->btnCancel.GetWindowText(), "OK");
    EXPECT_FALSE(main.IsWindowVisible());
    state->btnCancel.Click();
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(app.Ended());
    EXPECT_TRUE(std::filesystem::exists(destination));
    // Existence alone would prove little, because set-up already creates an empty destination; the
    // size shows that the labels were written.
    EXPECT_GT(std::filesystem::file_size(destination), 100u);
}

// The run says it succeeded only once the destination is written: at that
// moment the workbook is on disk. When it cannot be written (its folder
// turned into a file after set-up) the window says so instead, and OK tries
// once more.
TEST_F(MorphadexWindowsTest, SuccessIsShownOnlyOnceTheFileIsWritten) {
    MorphadexCalvex calvex;
    const std::string source = calvex.File("coaxial.des");
    // This run goes the other way, from a data file to a workbook. Working on a copy leaves the
    // example itself untouched.
    std::filesystem::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial.des", source);
    const struct {
        const char* name;
        bool blockFolder;
    } rows[] = {{"written", false}, {"folder blocked after set-up", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A folder for each row, so the workbook written by the first cannot satisfy or disturb
        // the second.
        const std::string folder = calvex.File(row.blockFolder ? "blocked" : "written");
        const std::string destination = folder + "/labels.xlsx";
        std::vector<std::string> shown;
        ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
            shown.push_back(text);
            return IDOK;
        });
        MorphadexApp app(RunOptions{}, calvex.File("config/calvora/morphadex"));
        app.Start(source, destination);
        WinApp::PumpUntilIdle();
        ASSERT_EQ(app.MainWindow().lvMaterials.Count(), 3);
        // Has to fall between Start and the convert click: set-up still finds a usable folder,
        // while the later write fails because nothing can be created beneath a regular file.
        if (row.blockFolder) {
            std::filesystem::remove_all(folder);
            std::ofstream(folder) << "a file where the folder was";
        }
        app.MainWindow().btnConvert.Click();
        WinApp::PumpUntilIdle();
        frmState* state = app.StateWindow();
        ASSERT_NE(state, nullptr);
        // Expected in both rows: a failed write also ends the run and turns the button into OK.
        EXPECT_EQ(state->btnCancel.GetWindowText(), "OK");
        if (!row.blockFolder) {
            // Checked before OK is pressed, so the file must already be there when the success
            // text is.
            EXPECT_EQ(state->Label1.Caption(), "Data successfully converted");
            EXPECT_TRUE(std::filesystem::is_regular_file(destination));
            EXPECT_TRUE(shown.empty()) << shown.front();
        } else {
            const std::string failed = FormatResString(1033, destination);
            EXPECT_EQ(state->Label1.Caption(), failed);
            // Counted before OK, whose second attempt may report again. The box may carry further
            // text, so only its beginning is compared: rfind from position 0 returns 0 exactly
            // when the text starts with the message.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].rfind(failed, 0), 0u) << shown[0];
        }
        state->btnCancel.Click();
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(app.Ended());
        // In the blocked row the parent is a regular file; the library treats such a path as not
        // found and returns false instead of throwing.
        EXPECT_EQ(std::filesystem::is_regular_file(destination), !row.blockFolder);
        // The workbook written before OK is not written again at the end:
        // no backup of a file this run made.
        EXPECT_FALSE(std::filesystem::exists(folder + "/labels.bak.xlsx"));
    }
}

// Acts on the value-error window once the run shows it (a modal loop of
// its own), as the user would.
void MorphadexWhenSkipShows(std::function<void(frmSkip&)> act, int tries = 100000) {
    // Polls through the event queue: each task looks once and, if the window is not up, posts a
    // successor with one try less. The tasks therefore also run inside the modal loop, where the
    // caller's own code is stuck. Call it before the click that starts the run. The lambda is
    // mutable because it moves the action out of its capture.
    WinApp::PostTask([act = std::move(act), tries]() mutable {
        for (CWnd* window : WinApp::RunningModalWindows())
            if (auto* skip = dynamic_cast<frmSkip*>(window)) {
                // Returns without posting again, so one call handles one question; a second
                // question would need a second call.
                act(*skip);
                return;
            }
        // The default of 100000 allows 100001 looks. After the last one the chain ends silently
        // and the action never runs, so callers must check a result it would have set.
        if (tries > 0) MorphadexWhenSkipShows(std::move(act), tries - 1);
    });
}

// A wrong value met in the middle of a run: the value-error window asks,
// the progress stands where the run is; Correct goes on and saves, Cancel
// (confirmed) leaves no destination behind.
TEST_F(MorphadexWindowsTest, AValueErrorMidRunAsksTheUser) {
    MorphadexCalvex calvex;
    const std::string source = calvex.File("glass.xlsx");
    {
        Spreadsheet::Workbook book;
        Spreadsheet::Worksheet& blocks = book.Add("Blocks");
        book.Add("Edges");
        book.Add("Vertices");
        blocks.Set(1, 2, Cell::Text("Permittivity, x"));
        blocks.Set(1, 3, Cell::Text("Permittivity, y"));
        const char* names[] = {"Air", "Glass", "Oil"};
        // Against x values of 1, 2 and 3 this leaves Air and Oil equal in both directions and
        // makes Glass the pair 2 and 0.
        const double y[] = {1, 0, 3};  // Glass: zero in one direction only
        for (int i = 0; i < 3; ++i) {
            blocks.Set(2 + i, 1, Cell::Text(names[i]));
            blocks.Set(2 + i, 2, Cell::Number(1 + i));
            blocks.Set(2 + i, 3, Cell::Number(y[i]));
        }
        Spreadsheet::WriteXlsxFile(book, source);
    }
    for (const bool correct : {true, false}) {
        SCOPED_TRACE(correct ? "correct" : "cancel");
        // Both runs read the same workbook, so separate destinations keep the corrected file from
        // being mistaken for output of the cancelled run.
        const std::string destination = calvex.File(correct ? "corrected.des" : "cancelled.des");
        std::vector<std::string> asked;
        ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
            asked.push_back(text);
            // Yes confirms the cancel question. The corrected run must not ask anything, which its
            // empty list shows.
            return IDYES;
        });
        MorphadexApp app(RunOptions{}, calvex.File("config/calvora/morphadex"));
        app.Start(source, destination);
        WinApp::PumpUntilIdle();
        // These two are filled in by reference from the posted action, so they are declared ahead
        // of it and live until the run is over.
        std::string question;
        // Remains -1 if the question never came or no progress window was up when it did.
        int progressAtQuestion = -1;
        MorphadexWhenSkipShows([&](frmSkip& skip) {
            question = skip.lblError.Caption();
            if (frmState* state = app.StateWindow()) progressAtQuestion = state->ProgressBar1.Value();
            (correct ? skip.btnCorrect : skip.btnCancel).Click();
        });
        // The watcher is already queued here; the run then stops in the value-error window until
        // the watcher presses a button.
        app.MainWindow().btnConvert.Click();
        WinApp::PumpUntilIdle();
        // The block label named as one, in the words the user reads.
        EXPECT_EQ(question,
                  "Electric permittivity can be zero only in both directions at once.\nError "
                  "occured in\nBlock label: Glass\nPermittivity, x = 2\nPermittivity, y = 0.");
        EXPECT_EQ(progressAtQuestion, 1);  // Air done, Glass in hand
        if (correct) {
            EXPECT_TRUE(asked.empty());
            frmState* state = app.StateWindow();
            ASSERT_NE(state, nullptr);
            // The corrected label counts like the others, taking the progress from 1 at the
            // question to 3 at the end.
            EXPECT_EQ(state->ProgressBar1.Value(), 3);
            EXPECT_EQ(state->Label1.Caption(), "Data successfully converted");
            state->btnCancel.Click();
            WinApp::PumpUntilIdle();
            EXPECT_TRUE(app.Ended());
            EXPECT_TRUE(std::filesystem::exists(destination));
        } else {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], LoadConverterString(351));
            // The confirmed cancel ends the application without an OK click, unlike the corrected
            // run.
            EXPECT_TRUE(app.Ended());
            EXPECT_FALSE(std::filesystem::exists(destination));
        }
    }
}

// A main program of another version, served in this process: its class
// object makes objects that answer only their name.
class MorphadexOtherVersionFactoryImpl : public IClassFactory {
  public:
    // Left pure on purpose of the wrapper: the ComObject template used in the test has to supply
    // these three for the class to be created.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    // Answers for the two interfaces a class object offers and returns null for any other
    // identifier.
    void* GetInterface(const IID& iid) noexcept {
        return iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this)
                                                               : nullptr;
    }
    // Makes a new script object per call and ignores the outer object. QueryInterface hands it out
    // under the interface asked for, and its result becomes the result of the call.
    HRESULT CreateInstance(IUnknown*, const IID& riid, void** ppv) override {
        auto object = remotetest::ScriptObject::Create();
        // Captured by value, so an object keeps answering correctly even after the factory has
        // gone.
        const std::string name = this->name;
        // The string is newly allocated for each call and, by the usual VARIANT convention,
        // belongs to the caller, who frees it.
        object->Add("Name", [name](const remotetest::ScriptArgs&, VARIANT* result) {
            if (result == nullptr) return E_POINTER;
            result->vt = VT_BSTR;
            result->bstrVal = BstrFromUtf8(name);
            return S_OK;
        });
        return object->QueryInterface(riid, ppv);
    }
    // Keeps no count; the test's own reference and the registration decide how long the factory
    // lives.
    HRESULT LockServer(bool) override { return S_OK; }
    // To be set before the factory is registered, since each object copies the name when it is
    // created.
    std::string name;
};

// The version is checked before any file is touched: too old is refused,
// newer is asked about, and declining leaves no destination behind.
TEST_F(MorphadexWindowsTest, TheMainProgramsVersionIsCheckedFirst) {
    // No real Calvex is started here. A private registry maps the program name to a class
    // identifier, and a factory in this process is registered under that same identifier.
    test_support::TempDir dir;
    test_support::ScopedEnv registryRoot("CALVORA_REGISTRY_ROOT", dir.File("registry").c_str());
    test_support::ScopedEnv config("XDG_CONFIG_HOME", dir.File("config").c_str());
    // Any identifier would do, provided the registry entry and CoRegisterClassObject use the same
    // one.
    const CLSID application{0x6d1f3a52, 0x41b7, 0x4c0e, {0x9a, 0x35, 0x2b, 0x61, 0x7e, 0x0c, 0x44, 0xd9}};
    RegistryKey::Create(RegistryHive::ClassesRoot, "Calvora.Application\\CLSID")
        .SetString("", GuidToString(application));
    const std::string source = dir.File("three.xlsx");
    MorphadexThreeBlocks(source);
    const struct {
        const char* name;
        int answer;  // to the question about a newer version; 0: no question
        // The string resource the box must start with, formatted with the row's name: 1040 for the
        // refusal, 1041 for the question about a newer version.
        int message;
    } rows[] = {
        {"Calvex 5.1", 0, 1040},
        {"Calvex 6.0", IDCANCEL, 1041},
        {"Calvex 5.10", IDCANCEL, 1041},  // 5.10 is newer than 5.5, compared as numbers
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto factory = ComObject<MorphadexOtherVersionFactoryImpl>::Create();
        factory->name = row.name;
        // Identifies the registration, and is needed to revoke it at the end of the row.
        std::uint32_t cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(application, factory.Get(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
        std::vector<std::string> shown;
        ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
            shown.push_back(text);
            // The refusal expects no choice, so a row with answer 0 simply dismisses it with OK.
            return row.answer != 0 ? row.answer : IDOK;
        });
        const std::string destination = dir.File("new.des");
        MorphadexApp app(RunOptions{}, dir.File("config/calvora/morphadex"));
        app.Start(source, destination);
        WinApp::PumpUntilIdle();
        // Exactly one box: neither the refusal nor the declined question may be followed by
        // another message.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind(FormatResString(row.message, row.name), 0), 0u) << shown[0];
        EXPECT_TRUE(app.Ended());
        EXPECT_FALSE(std::filesystem::exists(destination));
        // All rows share one class identifier, so the registration is withdrawn before the next
        // row registers a factory with a different name.
        CoRevokeClassObject(cookie);
    }
}

// Two ways of leaving before anything is converted. They differ in what becomes of the destination
// that set-up created.
TEST_F(MorphadexWindowsTest, ExitDiscardsAndTheCloseBoxKeeps) {
    MorphadexCalvex calvex;
    const std::string source = calvex.File("three.xlsx");
    MorphadexThreeBlocks(source);
    {
        // The inner scope destroys the application before the disk is looked at and before the
        // second one starts.
        MorphadexApp app(RunOptions{}, calvex.File("config/calvora/morphadex"));
        app.Start(source, calvex.File("exit.des"));
        WinApp::PumpUntilIdle();
        app.MainWindow().btnExit.Click();
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(app.Ended());
    }
    // The empty data file the set-up made is gone again.
    EXPECT_FALSE(std::filesystem::exists(calvex.File("exit.des")));
    {
        MorphadexApp app(RunOptions{}, calvex.File("config/calvora/morphadex"));
        app.Start(source, calvex.File("closed.des"));
        WinApp::PumpUntilIdle();
        // The message a window gets when its close box is used, sent directly instead of by a
        // simulated click.
        app.MainWindow().SendMessage(WM_CLOSE, 0, 0);
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(app.Ended());
    }
    EXPECT_TRUE(std::filesystem::exists(calvex.File("closed.des")));
}

// Each filter change must refill the list from the source, so the count goes 3, 0, 3, 0, 3 as
// filters are switched off and back on.
TEST_F(MorphadexWindowsTest, FiltersRebuildTheList) {
    MorphadexCalvex calvex;
    const std::string source = calvex.File("three.xlsx");
    MorphadexThreeBlocks(source);
    MorphadexApp app(RunOptions{}, calvex.File("config/calvora/morphadex"));
    app.Start(source, calvex.File("f.des"));
    WinApp::PumpUntilIdle();
    frmConvert& main = app.MainWindow();
    ASSERT_EQ(main.lvMaterials.Count(), 3);
    EXPECT_FALSE(main.chkDefined.IsWindowEnabled());  // a workbook source
    MorphadexClick(main.chkBlocks);                   // blocks off: nothing left to list
    WinApp::PumpUntilIdle();
    EXPECT_EQ(main.lvMaterials.Count(), 0);
    MorphadexClick(main.chkBlocks);
    EXPECT_EQ(main.chkBlocks.Value(), 1);
    EXPECT_EQ(main.lvMaterials.Count(), 3);
    MorphadexClick(main.optExist);
    EXPECT_TRUE(main.optExist.Value());  // the new data file holds none of them
    WinApp::PumpUntilIdle();
    EXPECT_EQ(main.lvMaterials.Count(), 0);
    main.optAll.SetValue(true);  // as a click on it does
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(main.optAll.Value());
    // The two options exclude each other: choosing one has to clear the other.
    EXPECT_FALSE(main.optExist.Value());
    EXPECT_EQ(main.lvMaterials.Count(), 3);
    main.btnClear.Click();
    // Row 1, the second label, stands as a sample for the whole list here and after btnSelect.
    EXPECT_FALSE(main.lvMaterials.Checked(1));
    main.btnSelect.Click();
    EXPECT_TRUE(main.lvMaterials.Checked(1));
    // Ends the run through the window, so nothing is left open when the application object goes
    // out of scope.
    main.btnExit.Click();
    WinApp::PumpUntilIdle();
}

}  // namespace
}  // namespace Morphadex

#include "converter/string_table.h"
#include "platform/forms/help_topic.h"

namespace Morphadex {
namespace {

// Every page the windows open, and the page of every value error the
// electrostatic providers and the shared checks raise, is shipped.
TEST(MorphadexHelp, EveryTopicHasItsPage) {
    const char* old = std::getenv("CALVORA_HELP_DIR");
    // Copied before setenv, which may invalidate the pointer; afterwards the pointer itself is
    // only tested for null.
    const std::string saved = old ? old : "";
    ::setenv("CALVORA_HELP_DIR", CALVORA_HELP_SOURCE_DIR, 1);
    // Three pages are named directly. The others come from the string table, where an error's page
    // name is stored 200 above its message: error 1102 takes string 1302.
    std::vector<std::string> pages = {"ConvertDialog", "FilesDialog", "MapDialog"};
    for (const int message :
         {1101, 1102, 1103, 1104, 1145, 1148, 1150, 1164, 1165, 1166, 1167, 1168, 1208})
        pages.push_back(LoadConverterString(message + 200));
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        EXPECT_FALSE(Forms::HelpTopicFile(MorphadexHelpTopic(page), "/nowhere").empty());
    }
    // The counter-check: a made-up page must yield an empty path, otherwise the loop above would
    // prove nothing.
    EXPECT_TRUE(Forms::HelpTopicFile(MorphadexHelpTopic("NoSuchPage"), "/nowhere").empty());
    if (old)
        ::setenv("CALVORA_HELP_DIR", saved.c_str(), 1);
    else
        ::unsetenv("CALVORA_HELP_DIR");
}

}  // namespace
}  // namespace Morphadex
