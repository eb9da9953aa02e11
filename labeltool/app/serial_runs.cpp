// CSADoc's run: regenerating the problems of the steps, solving them and
// collecting their values.
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/app_strings.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/problem_operations.h"
#include "platform/resources.h"

namespace {

bool SerialRunCancelled(ProgressSink* progress) {
    if (progress == nullptr) return false;
    progress->PumpMessages();
    return progress->IsCancelled();
}

}  // namespace

bool CSADoc::GetResults() {
    if (m_strBaseProblem.empty()) {
        MessageBoxText("%s", TgdAppString(174));
        return false;
    }
    if (m_values.empty()) {
        MessageBoxText("%s", TgdAppString(176));
        return false;
    }
    // A generation that met an error left problems missing: it is made
    // again rather than its remains solved.
    if (ProblemsOutdated() || !m_bGenerationOk || m_problems.size() < 1) {
        if (!GenerateAllProblems()) return false;
    }
    return SolveAllProblems();
}

CSADoc::Generation CSADoc::GenerateRepetition(const CLStep& step, bool asRepetition,
                                              ProgressSink* progress) {
    if (!m_work.Open(true, m_work.m_nStep == 0)) return Generation::Failed;
    if (m_work.m_nStep == 0) {
        RecordBaseProblemState(m_work.m_strBaseModelPath, m_work.m_strBaseDataPath,
                               m_work.m_strBaseCircuitPath);
    }
    CLProblem saved = m_work;
    if (!m_work.Create(asRepetition)) return Generation::Failed;
    if (progress) progress->SetText(FormatResString(279, {m_work.GetTitle(1, false)}));
    for (const CLAction& action : step.m_actions) {
        if (!ApplyAction(action, m_work)) {
            try {
                m_work.Close();
            } catch (const ComError&) {
            }
            m_work = saved;
            m_work.Open(true, m_work.m_nStep == 0);
            return Generation::StepFailed;
        }
        if (action.IsGeometric()) {
            m_work.m_bModelChanged = true;
        } else {
            m_work.m_bDataChanged = true;
            m_work.m_bCircuitChanged = true;
        }
    }
    m_work.SaveFiles();
    AddProblem(*this, m_work);
    return Generation::Done;
}

bool CSADoc::GenerateAllProblems() {
    ShowViewPage(kTgdResultsPage);
    SetModifiedFlag();
    m_bGenerationOk = true;
    m_bFilesMissing = false;
    m_problems.clear();
    EnsureWorkingFolder();
    DeleteGeneratedFiles();
    std::unique_ptr<ProgressSink> progress =
        MakeProgress(TgdAppString(375), static_cast<int>(m_steps.size()));
    AddBaseProblemRecord();
    m_work = CLProblem(this);
    m_work.m_nStep = 0;
    bool cancelled = false;
    bool failed = false;
    try {
        for (const CLStep& step : m_steps) {
            // A step that cannot be performed again ends its repetitions; a
            // problem that cannot be made (its folder, the main program)
            // ends the generation.
            const int most =
                step.m_bRepeatWhilePossible ? kMaxRepetitionsWhilePossible : step.m_nRepeat;
            for (int done = 0; done < most; ++done) {
                // A step that never fails would repeat for ever: the user's
                // Cancel or the cap ends it.
                if ((cancelled = SerialRunCancelled(progress.get()))) break;
                const Generation made = GenerateRepetition(step, done > 0, progress.get());
                if (made == Generation::Failed) failed = true;
                if (made != Generation::Done) break;
            }
            if (cancelled || failed) break;
            if (progress) progress->Step();
        }
        if (m_work.m_pProblem) m_work.Close();
    } catch (const ComError& error) {
        m_bGenerationOk = false;
        ReportCvCallError(error, 0);
        return false;
    }
    if (failed) m_bGenerationOk = false;
    UpdateView();
    return !cancelled && !failed;
}

bool CSADoc::SolveAllProblems() {
    ShowViewPage(kTgdResultsPage);
    const int count = static_cast<int>(m_problems.size());
    std::unique_ptr<ProgressSink> progress = MakeProgress(TgdAppString(376), count);
    for (int k = 0; k < count; ++k) {
        if (SerialRunCancelled(progress.get())) return false;
        CLProblem& problem = m_problems[static_cast<std::size_t>(k)];
        const std::string title = problem.GetTitle(1, false);
        if (progress) progress->SetText(FormatText(TgdAppString(280), title.c_str(), k + 1, count));
        try {
            if (!problem.Open(false, problem.m_nStep == 0)) {
                problem.m_results.clear();
            } else {
                int solved = problem.Solve(progress.get(), problem.GetTitle(1, true));
                if (solved == 2) return false;
                // Results of an earlier run must not stand for a problem
                // that did not solve now.
                if (solved == 1) problem.m_results.clear();
                if (solved == 0) {
                    if (progress) {
                        progress->SetText(
                            FormatText(TgdAppString(281), title.c_str(), k + 1, count));
                    }
                    problem.CollectResults(m_values);
                }
                // The last problem stays open in Calvex, where the user
                // looks at it next.
                if (k + 1 < count) problem.Close();
            }
        } catch (const CTGDException& error) {
            problem.m_results.clear();
            if (!CurrentEngineUi().AskOkCancel(error.what())) return false;
        } catch (const ComError& error) {
            problem.m_results.clear();
            if (ReportCvCallError(error, 1) != 1) return false;
        }
        if (progress) progress->Step();
    }
    UpdateView();
    return true;
}
