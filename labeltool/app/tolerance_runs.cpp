// CTADoc's simulation: the nominal run, the random runs and the statistics.
#include <algorithm>

#include "base/crt_random.h"
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/app_strings.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/problem_operations.h"
#include "labeltool/engine/tolerance_statistics.h"

// Bad input is refused before anything changes, so a refused call leaves the earlier results in
// place. The returned flag starts as true and is cleared by RunProblems or by a COM error that
// reaches this method.
bool CTADoc::RunSimulation(const std::string& runsText) {
    if (m_variations.empty()) {
        MessageBoxText("%s", TgdAppString(814));
        return false;
    }
    int runs = 0;
    if (ParseInt(runsText, runs) != 1 || runs < 1) {
        MessageBoxText("%s", TgdAppString(815));
        return false;
    }
    m_nRuns = runs;
    EnsureWorkingFolder();
    m_bGenerationOk = true;
    m_bFilesMissing = false;
    SetModifiedFlag();
    try {
        ShowViewPage(kTgdResultsPage);
        // This has to come before RunProblems, which appends to m_problems and would otherwise mix
        // old runs with new ones.
        ClearResults();
        RunProblems();
        // A generation that could not make its problems said why; none of
        // its runs is a result.
        if (!m_bGenerationOk) ClearResults();
        // After a failed generation m_problems is empty here, so each value gets statistics over
        // an empty list rather than keeping figures of an earlier simulation.
        ComputeStatistics();
    } catch (const ComError& error) {
        m_bGenerationOk = false;
        ReportCvCallError(error, 0);
    }
    UpdateView();
    if (m_bGenerationOk) ShowViewPage(kTgdStatisticsPage);
    return m_bGenerationOk;
}

void CTADoc::ClearResults() {
    m_problems.clear();
    ResetValueResults();
    DeleteGeneratedFiles();
}

// Index 0 is the nominal run and 1 to m_nRuns are the random ones. Cancelling breaks out of the
// loop but leaves m_bGenerationOk true, so the runs stored so far still get statistics.
void CTADoc::RunProblems() {
    std::unique_ptr<ProgressSink> progress = MakeProgress(TgdAppString(556), m_nRuns + 1);
    // Messages are pumped first so that a pending click on Cancel is seen. Without a progress
    // window the simulation cannot be cancelled.
    auto cancelled = [&progress] {
        if (!progress) return false;
        progress->PumpMessages();
        return progress->IsCancelled();
    };
    m_nFailedRuns = 0;
    const int total = m_nRuns + 1;
    for (int i = 0; i <= m_nRuns; ++i) {
        if (cancelled()) break;
        if (progress) progress->SetText(FormatText(TgdAppString(468), i, i + 1, total));
        CLProblem work(this);
        // Run 1 passes 0 and run 2 passes 1.
        work.m_nStep = i == 0 ? 0 : i - 1;  // Create numbers a random run as the next step
        work.m_nSubstep = 1;
        bool stop = false;
        try {
            const CLProblem::Generated generated =
                i == 0 ? work.PrepareNominalRun(m_variations)
                       : work.GenerateRandomRun(m_variations, ProcessRandom());
            // A problem that cannot be made (the base problem, the working
            // folder) cannot be made for any run: the simulation ends.
            if (generated == CLProblem::Generated::notMade) {
                m_bGenerationOk = false;
                m_nFailedRuns = 0;
                work.CloseIfOpen();
                break;
            }
            const bool prepared = generated == CLProblem::Generated::made;
            if (cancelled()) stop = true;
            // The problem is stored before it is solved, so a failed run keeps its place in the
            // list. Its results are copied into the stored entry afterwards.
            AddProblem(*this, work);
            CLProblem& added = m_problems.back();
            if (stop) break;
            if (!prepared) {
                ++m_nFailedRuns;
                if (progress) progress->Step();
                continue;
            }
            const std::string title = work.GetTitle(1, false);
            if (progress)
                progress->SetText(FormatText(TgdAppString(280), title.c_str(), i + 1, total));
            // A result of 2 ends the simulation, any other nonzero result counts as one failed
            // run, and 0 goes on to collect the values.
            int solved = work.Solve(progress.get(), work.GetTitle(1, true));
            if (solved == 2) break;
            if (solved != 0) {
                ++m_nFailedRuns;
                if (progress) progress->Step();
                continue;
            }
            if (progress)
                progress->SetText(FormatText(TgdAppString(281), title.c_str(), i + 1, total));
            work.CollectResults(m_values);
            added.m_results = work.m_results;
            work.Close();
            if (progress) progress->Step();
        } catch (const CTGDException& error) {
            // An error in the nominal run ends the simulation. For a random run the user decides
            // whether to go on.
            if (i == 0) {
                CurrentEngineUi().ShowMessage(error.what());
                break;
            }
            if (!CurrentEngineUi().AskOkCancel(error.what())) break;
            ++m_nFailedRuns;
        } catch (const ComError& error) {
            if (i == 0) {
                ReportCvCallError(error, 0);
                break;
            }
            if (ReportCvCallError(error, 1) != 1) break;
            ++m_nFailedRuns;
        }
    }
}

// Each list has one entry per stored problem, with the nominal run first. A run without a result
// at this position contributes kNoValue, so the positions still match the runs.
void CTADoc::ComputeStatistics() {
    for (std::size_t v = 0; v < m_values.size(); ++v) {
        std::vector<double> runValues;
        runValues.reserve(m_problems.size());
        for (const CLProblem& problem : m_problems) {
            runValues.push_back(v < problem.m_results.size() ? problem.m_results[v].m_dValue
                                                             : kNoValue);
        }
        ComputeValueStatistics(m_values[v], runValues);
    }
}

// With 11 stored problems and 2 failures, 10 are random and the result is 20. The count is capped
// at the number of random runs.
double CTADoc::FailedRunPercent() const {
    // The nominal run is not a random run.
    const int random = std::max(0, static_cast<int>(m_problems.size()) - 1);
    // With no random run stored the division below would be by zero.
    if (random == 0) return 0;
    return std::min(100.0, 100.0 * std::min(m_nFailedRuns, random) / random);
}
