// The circuit editor in the running program (its own wiring): a problem's
// circuit opened from its tree, edited in its page and saved, which makes
// the problem's results out of date, and solved again from the command
// line with the edited value; a circuit file opened with File > Open; a
// circuit the problem names but the disk lacks; the circuit window's
// problem commands; and the hidden circuit documents of the solve and the
// result windows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "circuit/circuit_doc.h"
#include "circuit/circuit_file.h"
#include "circuit/circuit_file_header.h"
#include "circuit/views/circuit_pages.h"
#include "circuit/views/circuit_view.h"
#include "examples/example_results.h"
#include "examples/example_set.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/file_dialog.h"
#include "platform/win/gdi_record.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/metafile_dc.h"
#include "platform/win/win_app.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/stage_services.h"
#include "tests/app/calvex_runs.h"
#include "tests/app/program_environment.h"
#include "tests/app/scoped_env.h"
#include "tests/win/modal_script.h"
#include "views/view_data_source.h"

namespace {

using test_support::CopyExample;
using test_support::RunCalvex;

// Runs the whole program in-process over a temporary copy of the coil_circuit example and drives
// it as a user would, with window commands, mouse and keys. SetUp starts the program, each test
// opens documents through the helpers, and results are read back from the documents, the files on
// disk and the recorded message boxes. The responder answers each box with `answer` and keeps its
// text in `messages`, so an empty `messages` shows that nobody was asked. The program is ended
// once, by Exit, which a test may call early and which TearDown calls in any case.
class CircuitWindowProgramTest : public ::testing::Test,
                                 protected test_support::ProgramEnvironment {
  protected:
    void SetUp() override {
        example = Examples::FindExample("coil_circuit");
        ASSERT_NE(example, nullptr);
        folder = dir.File("coil");
        CopyExample(*example, folder);
        // Set before the start, so that what a failed start reports can be shown by the assertion
        // below.
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
    }
    void TearDown() override { Exit(); }

    // Closes every window and ends the program (a test may go on without
    // it, as the command line does).
    void Exit() {
        // A test that ends the program itself reaches this again from TearDown; the flag keeps
        // ExitInstance from running twice.
        if (exited) return;
        exited = true;
        // TearDown also runs when SetUp failed, and then there may be no main window to close.
        if (app.GetMainFrame() != nullptr) {
            app.GetDocManager()->CloseAllDocuments(true);
            app.GetMainFrame()->SendMessage(WM_CLOSE);
        }
        // Messages still queued by the closing windows are handled while the application is up,
        // before ExitInstance.
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }

    CMainFrame* Main() { return app.GetMainFrame(); }
    std::string Problem() const { return example->ProblemPath(folder); }
    std::string Circuit() const { return example->CircuitPath(folder); }

    CProblemDoc* OpenProblem() {
        // The cast gives null when nothing was opened or the document is of another type, so
        // callers check the result.
        auto* problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(Problem()));
        WinApp::PumpUntilIdle();
        return problem;
    }
    // The tree's Open Circuit, as its menu entry sends it.
    void OpenCircuitFromTree(CProblemDoc& problem) {
        auto* tree = dynamic_cast<CWnd*>(problem.GetFirstView());
        // A failure here leaves this helper only, not the calling test, which goes on to its own
        // checks.
        ASSERT_NE(tree, nullptr);
        tree->SendMessage(WM_COMMAND, kCmdOpenCircuit);
        WinApp::PumpUntilIdle();
    }
    // Opens nothing: it answers the first document listed by the circuit template, or null when
    // none is listed. Hidden circuits are not in that list.
    CCircuitDoc* OpenCircuit() const {
        CDocTemplate* circuits = app.GetCircuitTemplate();
        if (circuits == nullptr || circuits->GetDocuments().empty()) return nullptr;
        return dynamic_cast<CCircuitDoc*>(circuits->GetDocuments().front());
    }
    static CCircuitView* ViewOf(CCircuitDoc& doc) {
        for (CView* v : doc.GetViews())
            if (auto* view = dynamic_cast<CCircuitView*>(v)) return view;
        return nullptr;
    }

    // Makes the results an hour old, as if solved before the edits that
    // follow.
    void AgeResults() {
        CFile file;
        // Opened for reading and writing, because the header is changed in place and the results
        // after it must stay.
        ASSERT_TRUE(file.Open(example->ResultsPath(folder), CFile::modeReadWrite));
        ResultsHeader header = ReadResultsHeader(file);
        header.creationTime -= 3600;
        const std::vector<std::uint8_t> block = EncodeResultsHeaderBlock(header);
        // Steps back over the header just read, to write the changed one on top of it. This relies
        // on the read ending right after the block and on the new block having the same length.
        file.Seek(-static_cast<std::int64_t>(block.size()), CFile::current);
        file.Write(block.data(), static_cast<UINT>(block.size()));
        file.Close();
    }

    const Examples::Example* example = nullptr;
    std::string folder;
    std::ostringstream err;
    // Declared after `err`, so it is destroyed first and the stream handed to it in SetUp outlives
    // it.
    CCalvoraApp app;
    bool exited = false;
    std::vector<std::string> messages;
    int answer = kIdOk;
    // Declared last: its callback uses `messages` and `answer`, which must exist before it is
    // installed and until it is removed. `answer` is read at each box, so a test can change it
    // between steps.
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned) {
        messages.push_back(text);
        return answer;
    }};
};

TEST_F(CircuitWindowProgramTest, AnEditedResistorSavedFromItsPageIsWhatTheNextSolveUses) {
    ASSERT_EQ(app.SolveListedProblems({Problem()}), 0) << err.str();
    // Stamps count in seconds, so an edit saved right after the solve could carry the same one; an
    // hour's gap makes it plainly newer.
    AgeResults();
    CProblemDoc* problem = OpenProblem();
    ASSERT_NE(problem, nullptr);
    // Shows that taking the hour off did not itself make the results stale, so the out-of-date
    // states below come from the edit.
    ASSERT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);

    OpenCircuitFromTree(*problem);
    CCircuitDoc* circuit = OpenCircuit();
    ASSERT_NE(circuit, nullptr) << (messages.empty() ? "" : messages.back());
    CCircuitView* view = ViewOf(*circuit);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Main()->MDIGetActive()->GetActiveDocument(), circuit);
    EXPECT_EQ(circuit->CountElements(), 6);
    // The problem took the circuit: its commands and label events.
    EXPECT_EQ(problem->GetCircuitDocument(), circuit);
    EXPECT_EQ(circuit->GetCommandHandler(), static_cast<CircuitCommandTarget*>(problem));

    // R1 (from (60, 0) to (120, 0)) clicked, its page opened from the menu,
    // 0.010 typed and OK pressed.
    test_support::ModalScript::Run({[&] {
        // Queued ahead of the press, so that the release can arrive while the press is still being
        // handled. Both use the same point, which makes a click and not a drag.
        InputSim::MouseUp(view, view->WorldToClient(FloatPoint{90, 2}));
    }});
    // The middle of R1, x = (60 + 120) / 2 = 90, and two units off its axis.
    InputSim::MouseDown(view, view->WorldToClient(FloatPoint{90, 2}));
    WinApp::PumpUntilIdle();
    ASSERT_EQ(view->CountSelected(), 1);
    std::string shownValue;
    // The script is queued before the command is sent, because the page is modal and SendMessage
    // does not return until it closes.
    test_support::ModalScript::Run({[&] {
        const std::vector<CWnd*> modal = WinApp::RunningModalWindows();
        ASSERT_EQ(modal.size(), 1u);
        CWnd* value = nullptr;
        // The value field belongs to one of the pages inside the modal window, not to the window
        // itself, so each child is asked for it.
        for (CWnd* page = modal[0]->GetWindow(GW_CHILD); page != nullptr;
             page = page->GetWindow(GW_HWNDNEXT))
            if (CWnd* edit = page->GetDlgItem(CircuitPageIds::kValue)) value = edit;
        ASSERT_NE(value, nullptr);
        shownValue = value->GetWindowText();
        value->SetFocus();
        // Selects the whole old text, so that typing replaces it instead of adding to it.
        value->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(value, "0.010");
        // Enter goes to whichever window has the focus after the typing, as a real key press
        // would.
        InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
    }});
    Main()->SendMessage(WM_COMMAND, CircuitCommand::kProperties);
    WinApp::PumpUntilIdle();
    // Compares the first five characters, so both 0.005 and 0.005000 would pass.
    EXPECT_EQ(shownValue.substr(0, 5), "0.005");
    EXPECT_TRUE(circuit->IsModified());
    EXPECT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kOutOfDate)
        << "an open circuit with edits is newer than the results";

    // File > Save with the circuit window active.
    Main()->SendMessage(WM_COMMAND, 57603);
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(circuit->IsModified());
    {
        CFile file;
        ASSERT_TRUE(file.Open(Circuit(), CFile::modeRead));
        const CircuitFileContent content = ReadCircuitFile(file);
        // The open document and its file must agree on the stamp, since the results are judged by
        // it.
        EXPECT_EQ(content.stamp, circuit->GetTimeStamp());
        ASSERT_EQ(content.elements.size(), 6u);
        EXPECT_EQ(content.elements[1].name, "R1");
        // The text is kept as typed, with its last zero, and not reformatted from a number.
        EXPECT_EQ(content.elements[1].value, "0.010");
    }
    // With the edit flag gone, the saved stamp alone has to make the results out of date.
    EXPECT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kOutOfDate)
        << "the saved circuit's stamp is newer than the results";
    EXPECT_TRUE(messages.empty()) << messages.front();

    // The command line solves the edited circuit: I = V / (R + Lz / (sigma
    // S)) = 100 / (0.010 + 0.005).
    Exit();
    // RunCalvex creates an application object of its own, which is why the fixture's program has
    // ended first.
    std::string errors;
    ASSERT_EQ(RunCalvex({"-SolveAndExit", Problem()}, &errors), kExitSolved) << errors;
    const Examples::ExampleResults results = Examples::ReadLastLayer(*example, folder);
    // Guards the index used on the next line.
    ASSERT_GT(results.circuit.size(), static_cast<std::size_t>(example->circuitElement));
    // The expected current is 100 / 0.015 = 6666.7, within one part in a thousand. The old
    // resistor would give 100 / 0.010 = 10000, a ratio of 1.5, so a solve that missed the edit
    // fails here.
    EXPECT_NEAR(results.circuit[example->circuitElement].second / (100.0 / 0.015), 1.0, 1e-3);
}

TEST_F(CircuitWindowProgramTest, FileOpenTakesACircuitFile) {
    std::vector<FileDialogRequest> asked;
    // Stands in for the file dialog: keeps a copy of the request and answers with the circuit's
    // path.
    const FileDialogPresenter previous = SetFileDialogPresenter([&](FileDialogRequest& r) {
        asked.push_back(r);
        return Circuit();
    });
    Main()->SendMessage(WM_COMMAND, 57601);
    WinApp::PumpUntilIdle();
    // Put back before the first assertion, which may leave the test while the callback still
    // refers to its local variables.
    SetFileDialogPresenter(previous);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].filter.find("*.kcr"), std::string::npos) << asked[0].filter;
    CCircuitDoc* circuit = OpenCircuit();
    ASSERT_NE(circuit, nullptr);
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_NE(ViewOf(*circuit), nullptr);
    EXPECT_EQ(Main()->MDIGetActive()->GetActiveDocument(), circuit);
    EXPECT_EQ(circuit->CountElements(), 6);
    // The circuit bar shows while the editor has the keyboard.
    ViewOf(*circuit)->SetFocus();
    WinApp::PumpUntilIdle();
    CControlBar* bar = Main()->GetBarOfCommand(CMainFrame::kIdCircuitBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsWindowVisible());
    // A problem opened now that names the circuit takes it.
    CProblemDoc* problem = OpenProblem();
    ASSERT_NE(problem, nullptr);
    // The reverse order of the tree's command: here the circuit was open first and the problem
    // finds it.
    EXPECT_EQ(problem->GetCircuitDocument(), circuit);
    // The same file again brings the open window to the front.
    EXPECT_EQ(app.OpenDocumentFile(Circuit()), circuit);
    // Opening the file twice must not list a second document for it.
    EXPECT_EQ(app.GetCircuitTemplate()->GetDocuments().size(), 1u);
}

// The coil's circuit opened with File > Open, as shipped and as an older
// build wrote it (values with six decimals): the values show as short
// decimals, every label stays clear of the other devices' labels, and the
// value texts the file holds are kept.
TEST_F(CircuitWindowProgramTest, ValuesShowShortAndClearOfTheOtherLabels) {
    const std::string older = dir.File("older.kcr");
    {
        CFile file;
        ASSERT_TRUE(file.Open(older, CFile::modeCreate | CFile::modeWrite));
        // One closed loop: three devices side by side along y = 0 up to x = 180, then three wires
        // back to the start at (0, 0).
        WriteCircuitFile(file, 1,
                         {CircuitFileElement::Device(4, "V1", "100.000000", {0, 0}),
                          CircuitFileElement::Device(1, "R1", "0.005000", {60, 0}),
                          CircuitFileElement::Device(6, "Copper", "", {120, 0}),
                          CircuitFileElement::Wire({180, 0}, {180, 200}),
                          CircuitFileElement::Wire({180, 200}, {0, 200}),
                          CircuitFileElement::Wire({0, 200}, {0, 0})});
    }
    // Both rows must show the same short texts, while the value texts held in memory differ as
    // their files do.
    const struct Row {
        const char* name;
        std::string path;
        const char* heldV1;
        const char* heldR1;
    } rows[] = {
        {"as shipped", Circuit(), "100", "0.005"},
        {"as an older build wrote it", older, "100.000000", "0.005000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FileDialogPresenter previous =
            SetFileDialogPresenter([&](FileDialogRequest&) { return row.path; });
        Main()->SendMessage(WM_COMMAND, 57601);
        WinApp::PumpUntilIdle();
        SetFileDialogPresenter(previous);
        CCircuitDoc* circuit = OpenCircuit();
        ASSERT_NE(circuit, nullptr);
        EXPECT_TRUE(messages.empty()) << messages.front();
        CCircuitView* view = ViewOf(*circuit);
        ASSERT_NE(view, nullptr);
        // Fits the circuit to the window before recording, so a text missing from the picture was
        // not left out for lying outside the view.
        view->SendMessage(WM_COMMAND, ViewCommand::kZoomFitCircuit);
        WinApp::PumpUntilIdle();

        // What the window draws.
        CViewDataSourceImpl source(view);
        const std::optional<CMetaFile> picture = source.RecordPicture(CSize(480, 360));
        ASSERT_TRUE(picture.has_value());
        std::vector<std::string> texts;
        for (const GdiRecord& r : picture->Records())
            if (r.op == GdiOp::ExtTextOut) texts.push_back(r.text);
        // Whole strings are compared, so a drawn 100.000000 does not count as 100. Exactly one
        // match also rules out a label drawn twice.
        for (const char* shown : {"V1", "100", "R1", "0.005", "Copper"})
            EXPECT_EQ(std::count(texts.begin(), texts.end(), shown), 1)
                << shown << " in " << ::testing::PrintToString(texts);

        // The boxes the window laid the texts out in (its own font): no
        // device's label reaches into another's.
        std::vector<std::pair<std::string, IntRect>> boxes;
        for (const auto& e : circuit->GetElements()) {
            const auto* device = dynamic_cast<const CCircDevice*>(e.get());
            // Wires are elements too, but carry no label boxes.
            if (device == nullptr) continue;
            boxes.emplace_back(device->name, device->shape.nameBox);
            if (device->shape.showValue) boxes.emplace_back(device->name, device->shape.valueBox);
        }
        // Three names and two values: Copper shows no value. A wrong count would let the pair
        // check below pass with boxes missing.
        ASSERT_EQ(boxes.size(), 5u);
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                // A device's own name and value may touch. Of the ten pairs, two are of one device
                // (V1 and R1), which leaves eight to compare.
                if (boxes[i].first == boxes[j].first) continue;
                const IntRect &a = boxes[i].second, &b = boxes[j].second;
                // Two boxes are apart when one ends where the other begins, or before, on either
                // axis. Shared edges count as apart: a right edge at 50 and a left edge at 50
                // pass.
                const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top ||
                                   b.bottom <= a.top;
                EXPECT_TRUE(apart) << boxes[i].first << " and " << boxes[j].first;
            }

        // The texts the file holds stay as they were.
        const CCircDevice* v1 = circuit->FindDeviceByName("V1", -1, false);
        const CCircDevice* r1 = circuit->FindDeviceByName("R1", -1, false);
        ASSERT_NE(v1, nullptr);
        ASSERT_NE(r1, nullptr);
        EXPECT_EQ(v1->value, row.heldV1);
        EXPECT_EQ(r1->value, row.heldR1);
        // Shortening a value for display must not count as an edit.
        EXPECT_FALSE(circuit->IsModified());
        // OpenCircuit answers the first listed document, so this row's circuit has to be gone
        // before the next is opened.
        app.GetDocManager()->CloseAllDocuments(true);
        WinApp::PumpUntilIdle();
    }
}

TEST_F(CircuitWindowProgramTest, ACircuitTheDiskLacksOpensEmptyAfterTheQuestion) {
    struct Row {
        const char* name;
        int answer;
        bool opened;
    };
    // Cancel comes first because it leaves no circuit open; after OK the circuit is open, and the
    // tree's command would have no missing file to ask about.
    const Row rows[] = {{"Cancel: no window", kIdCancel, false},
                        {"OK: an empty circuit", kIdOk, true}};
    std::filesystem::remove(Circuit());
    CProblemDoc* problem = OpenProblem();
    ASSERT_NE(problem, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so the count of one below is this request's own question.
        messages.clear();
        answer = row.answer;
        OpenCircuitFromTree(*problem);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], FormatResString(CircuitMsg::kCreateFile, {Circuit()}));
        CCircuitDoc* circuit = OpenCircuit();
        EXPECT_EQ(circuit != nullptr, row.opened);
        if (circuit == nullptr) continue;
        EXPECT_EQ(circuit->CountElements(), 0);
        // The empty circuit already carries the path the problem names. The paths are compared as
        // documents, not as plain strings, so a different spelling of the same path passes.
        EXPECT_TRUE(SameDocumentPath(circuit->GetPathName(), Circuit()));
        EXPECT_EQ(problem->GetCircuitDocument(), circuit);
        EXPECT_NE(ViewOf(*circuit), nullptr);
    }
}

TEST_F(CircuitWindowProgramTest, TheCircuitWindowsProblemCommandsReachTheProblem) {
    CProblemDoc* problem = OpenProblem();
    ASSERT_NE(problem, nullptr);
    OpenCircuitFromTree(*problem);
    ASSERT_NE(OpenCircuit(), nullptr);
    CMDIChildWindow* child = Main()->MDIGetActive();
    ASSERT_NE(child, nullptr);
    CCmdUI ui;
    ui.m_nID = kCmdSolve;
    ui.m_strText = "&Solve\tF5";
    // Sends the update request that a menu makes before it is shown, through the circuit window's
    // own command route. True means that a handler on that route took it.
    ASSERT_TRUE(child->OnCmdMsg(kCmdSolve, CN_UPDATE_COMMAND_UI, &ui, nullptr));
    EXPECT_TRUE(ui.m_bEnabled);
    // The text set above has no title in it, so finding one shows that the problem's handler
    // rewrote the entry.
    EXPECT_NE(ui.m_strText.find(problem->GetTitle()), std::string::npos) << ui.m_strText;
}

TEST_F(CircuitWindowProgramTest, TheSolveAndTheResultWindowsOpenHiddenCircuits) {
    // The service that the program's start installed, called directly here as other code would
    // call it.
    const auto& open = ProblemSpace::AppServices::Instance().openCircuitDocument;
    ASSERT_TRUE(open);
    // The caller owns the returned document and must delete it, which the unique_ptr does at the
    // end of the test.
    std::unique_ptr<CCircuitDoc> hidden(open(Circuit(), false));
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->IsHidden());
    EXPECT_EQ(hidden->CountElements(), 6);
    EXPECT_TRUE(hidden->GetViews().empty());
    // A hidden circuit stays out of the template's list, so searches for open circuits do not find
    // it.
    EXPECT_TRUE(app.GetCircuitTemplate()->GetDocuments().empty());
    // A missing file is no hidden document, and nobody is asked.
    EXPECT_EQ(open(dir.File("none.kcr"), false), nullptr);
    // Unlike the tree's Open Circuit, which asks whether to create a missing file, this call
    // answers null silently.
    EXPECT_TRUE(messages.empty());
}

}  // namespace
