/*
 * Runs an optimiser's trials as problems of an analysis. Each run starts from a fresh work record,
 * prepares it from start values or trial values, and hands it to SolveAndCollect, which solves it,
 * reads the goal value, adds the record to the analysis and closes the problem. The length of the
 * analysis' problem list serves as the run count and numbers the next run, and its first entry
 * supplies the start point, so the nominal run has to come before GetStartPoint.
 */
#include "labeltool/engine/study_trials.h"

#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/label_property_access.h"
#include "labeltool/engine/problem_operations.h"

StudyTrials::StudyTrials(CLAnalysisData& analysis, int goalIndex, ProgressSink* progress,
                         int solveTimeLimitSeconds)
    : m_analysis(analysis),
      m_goalIndex(goalIndex),
      m_progress(progress),
      m_timeLimit(solveTimeLimitSeconds),
      m_work(&analysis) {}

int StudyTrials::VariableCount() const { return CountVariables(m_analysis.m_variations); }

// The base problem is opened because bounds may depend on nominal values read from it. A free move
// yields two entries with the same limits, so one free move and one other variation give three.
void StudyTrials::GetBounds(std::vector<double>& lower, std::vector<double>& upper) {
    lower.clear();
    upper.clear();
    CLProblem base(&m_analysis);
    base.Open(false, true);
    ProblemNominalReader reader(base);
    for (const auto& variation : m_analysis.m_variations) {
        double low = 0, high = 0;
        variation.GetBounds(&reader, low, high);
        for (int i = 0; i < (variation.IsFreeMove() ? 2 : 1); ++i) {
            lower.push_back(low);
            upper.push_back(high);
        }
    }
}

void StudyTrials::GetStartPoint(std::vector<double>& start, bool& inside) {
    if (m_analysis.m_problems.empty()) throw std::invalid_argument("no nominal run");
    CLProblem base(&m_analysis);
    base.Open(false, true);
    ProblemNominalReader reader(base);
    m_analysis.m_problems[0].GetParameterVector(&reader, start, inside);
}

// Messages are pumped first so that a cancel request still waiting is seen by the test. Without a
// progress sink a run cannot be cancelled here.
bool StudyTrials::PumpAndCheckCancel() {
    if (m_progress == nullptr) return false;
    m_progress->PumpMessages();
    return m_progress->IsCancelled();
}

OptimizerTrials::Outcome StudyTrials::RunNominal(double& goalValue) {
    const int runs = RunCount();
    if (m_progress != nullptr) m_progress->SetText(FormatResourceString(479, runs));
    m_work = CLProblem(&m_analysis);
    m_work.m_nStep = runs;
    m_work.m_nSubstep = 1;
    return SolveAndCollect(m_work.PrepareStartValues(m_analysis.m_variations), goalValue);
}

OptimizerTrials::Outcome StudyTrials::RunTrial(const std::vector<double>& values,
                                               double& goalValue) {
    const int runs = RunCount();
    if (m_progress != nullptr) m_progress->SetText(FormatResourceString(479, runs));
    m_work = CLProblem(&m_analysis);
    // With three runs listed this sets 2, and the new problem becomes number 3.
    m_work.m_nStep = runs - 1;  // Create numbers it as the next step
    m_work.m_nSubstep = 1;
    return SolveAndCollect(m_work.GenerateFromValues(values, false, m_analysis.m_variations),
                           goalValue);
}

OptimizerTrials::Outcome StudyTrials::SolveAndCollect(CLProblem::Generated generated,
                                                      double& goalValue) {
    // Set first so that no exit leaves the caller with an earlier run's goal.
    goalValue = kNoValue;
    if (generated == CLProblem::Generated::notMade) {
        m_work.CloseIfOpen();
        return Outcome::notMade;
    }
    // Stays in force for a solve result other than 0 or 2, and for an error after which the user
    // chooses to go on.
    Outcome outcome = Outcome::failed;
    if (generated == CLProblem::Generated::made) {
        try {
            if (m_progress != nullptr) {
                m_progress->SetText(FormatResourceString(420, m_work.GetTitle(1, false).c_str()));
            }
            const int solved = m_work.Solve(m_progress, m_work.GetTitle(1, true), m_timeLimit);
            if (solved == 2) {
                outcome = Outcome::cancelled;
            } else if (solved == 0) {
                if (m_progress != nullptr) {
                    m_progress->SetText(
                        FormatResourceString(422, m_work.GetTitle(1, false).c_str()));
                }
                m_work.CollectResults(m_analysis.m_values);
                // An index outside the results leaves kNoValue in place although the run still
                // counts as solved.
                if (m_goalIndex >= 0 && m_goalIndex < static_cast<int>(m_work.m_results.size())) {
                    goalValue = m_work.m_results[static_cast<std::size_t>(m_goalIndex)].m_dValue;
                }
                // Assigned last, so an exception while collecting leaves the run failed.
                outcome = Outcome::solved;
            }
        } catch (const CTGDException& error) {
            if (!CurrentEngineUi().AskOkCancel(error.what())) outcome = Outcome::cancelled;
        } catch (const ComError& error) {
            if (ReportCvCallError(error, 1) != 1) outcome = Outcome::cancelled;
        }
    }
    // Added before closing, so failed and cancelled runs are listed too, and an error on closing
    // changes neither the list nor the outcome.
    AddProblem(m_analysis, m_work);
    if (m_work.m_pProblem) {
        try {
            m_work.Close();
        } catch (const ComError&) {
        }
    }
    return outcome;
}
