#include "app/batch_solve.h"

#include <optional>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/single_instance.h"
#include "circuit/circuit_doc.h"
#include "data/data_doc.h"
#include "model/model_doc.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/win_app.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_controllers.h"
#include "problem/solve_driver.h"
#include "problem/stage_services.h"

// ---------------------------------------------------------------------------
// The dialog

CBatchSolve::CBatchSolve(std::vector<CProblemDoc*>& problems, CWnd* parent)
    : CCVDialog(kIddBatchSolve, parent), m_problems(problems) {}

bool CBatchSolve::OnInitDialog() {
    CCVDialog::OnInitDialog();
    m_listProblems.SubclassDlgItem(kIdcBatchProblems, this);
    for (CProblemDoc* problem : m_problems) {
        const int index = m_listProblems.AddString(problem->GetTitle());
        m_listProblems.SetItemData(index, reinterpret_cast<std::uintptr_t>(problem));
        m_listProblems.SetCheck(index, 1);
    }
    if (m_listProblems.GetCount() > 0) m_listProblems.SetCurSel(0);
    m_problems.clear();
    return true;
}

void CBatchSolve::OnOK() {
    m_problems.clear();
    for (int i = 0; i < m_listProblems.GetCount(); ++i)
        if (m_listProblems.GetCheck(i) == 1)
            m_problems.push_back(reinterpret_cast<CProblemDoc*>(m_listProblems.GetItemData(i)));
    CCVDialog::OnOK();
}

// ---------------------------------------------------------------------------
// Saving

bool SaveLinkedForBatch(CProblemDoc& problem, BatchSaveState& state) {
    CDocument* docs[4] = {problem.GetModelDocument(), problem.GetDataDoc1(), problem.GetDataDoc2(),
                          problem.GetCircuitDocument()};
    for (int i = 0; i < 4; ++i) {
        CDocument* doc = docs[i];
        if (doc == nullptr || !doc->IsModified()) continue;
        // One document bound in both data slots is saved once.
        if (i == 2 && doc == docs[1]) continue;
        if (!state.asked) {
            state.asked = true;
            state.declined =
                ShowMessageBox(LoadResString(kMsgBatchSaveFirst), MB_OKCANCEL | MB_ICONQUESTION,
                               kMsgBatchSaveFirst) != kIdOk;
        }
        if (state.declined) return true;
        const bool saved = !doc->GetPathName().empty() && doc->OnSaveDocument(doc->GetPathName());
        if (!saved) {
            ShowMessageBox(FormatResString(kMsgBatchSaveFailed, {doc->GetPathName()}),
                           MB_OK | MB_ICONERROR, kMsgBatchSaveFailed);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Solving

namespace {

// Solves one problem once on this thread; answers the reason of a failure,
// empty on success.
std::string SolveOne(CProblemDoc& problem) {
    ProblemSpace::AppServices& services = ProblemSpace::AppServices::Instance();
    // No question about opening the results afterwards, for this solve only:
    // a later solve from the menu asks again.
    const bool savedNotice = problem.m_bNoSolveNotice.load();
    problem.m_pSolvingState = nullptr;
    problem.m_bNoSolveNotice = true;
    // A run of the same problem in another program of the user's (a
    // command line's) finishes first: the status checks and the refinement
    // below then see the files it left, not its files halfway. A wait
    // longer than a second is said on the status bar (the windows are
    // brought up to date once to show it), and the bar's text comes back
    // when the turn comes.
    std::optional<std::string> shownBefore;
    const ProblemSolveTurn turn(problem.GetPathName(), [&problem, &shownBefore] {
        CMainFrame* frame = GetMainFrame();
        if (frame == nullptr) return;
        CStatusBarFmt& bar = frame->GetStatusBar();
        shownBefore = bar.GetPaneText(0);
        bar.SetPaneText(0, FormatResString(kIdsBatchWaits, {problem.GetPathName()}).c_str());
        WinApp::ProcessEvents();
    });
    if (CMainFrame* frame = GetMainFrame(); frame != nullptr && shownBefore)
        frame->GetStatusBar().SetPaneText(0, shownBefore->c_str());
    services.SetLoadingDocument(&problem);
    // Refines once when the results are current and the kind can be refined.
    const auto controller = ProblemSpace::MakeBatchController(problem);
    problem.SolveWithController(false, controller.get());
    services.SetLoadingDocument(nullptr);
    problem.m_bNoSolveNotice = savedNotice;
    if (problem.m_SolveResult.Failed()) {
        std::string reason = problem.m_SolveResult.GetText();
        return reason.empty() ? LoadResString(kIdsBatchReasonUnknown) : reason;
    }
    // A refinement that failed is the batch's failure: the solve after it
    // used the mesh as it was.
    if (!problem.m_strRefinementFailure.empty()) return problem.m_strRefinementFailure;
    std::string status;
    if (problem.CheckStatus(&status, true) != ResultStatus::kCurrent)
        return status.empty() ? LoadResString(kIdsBatchReasonUnknown) : status;
    return {};
}

}  // namespace

BatchOutcome SolveProblemsInBatch(const std::vector<CProblemDoc*>& problems) {
    BatchOutcome outcome;
    if (problems.empty()) return outcome;
    BatchSaveState state;
    for (CProblemDoc* problem : problems) {
        if (!SaveLinkedForBatch(*problem, state)) {
            outcome.status = BatchOutcome::Status::kSaveFailed;
            return outcome;
        }
    }
    {
        ScopedShellBusy busy;
        ProblemSpace::ScopedUnattended unattended(true);
        for (CProblemDoc* problem : problems) {
            const std::string reason = SolveOne(*problem);
            if (reason.empty())
                ++outcome.solved;
            else
                outcome.failed.emplace_back(problem->GetTitle(), reason);
        }
    }
    outcome.status = BatchOutcome::Status::kSolved;
    if (!outcome.failed.empty()) {
        std::string list;
        for (const auto& [title, reason] : outcome.failed)
            list += FormatResString(kIdsBatchFailedLine, {title, reason}) + "\n";
        ShowMessageBox(
            FormatResString(kIdsBatchFailedSummary, {static_cast<int>(outcome.failed.size()),
                                                     static_cast<int>(problems.size()), list}),
            MB_OK | MB_ICONWARNING);
    }
    return outcome;
}

BatchOutcome RunBatchSolve(CDocTemplate* problemTemplate, CWnd* parent) {
    std::vector<CProblemDoc*> problems;
    if (problemTemplate != nullptr)
        for (CDocument* doc : problemTemplate->GetDocuments())
            if (auto* problem = dynamic_cast<CProblemDoc*>(doc)) problems.push_back(problem);
    CBatchSolve dialog(problems, parent);
    if (dialog.DoModal() != IDOK) return {};
    return SolveProblemsInBatch(problems);
}

bool IsBatchSolveEnabled(const CDocTemplate* problemTemplate) {
    return problemTemplate != nullptr && !problemTemplate->GetDocuments().empty();
}
