#pragma once
// StudyTrials: the optimiser's trials as generated problems of an analysis
// in the main program: the nominal run is the base problem itself, every
// trial a new generated problem with the variations set from the trial's
// values, solved and read; every run joins the analysis' problem list,
// failed ones included, except one whose problem could not be made at all.

#include "labeltool/engine/optimizer.h"
#include "labeltool/engine/problem_record.h"

class ProgressSink;

class StudyTrials : public OptimizerTrials {
  public:
    // `goalIndex`: the goal value description's index (FindGoalValue).
    StudyTrials(CLAnalysisData& analysis, int goalIndex, ProgressSink* progress = nullptr,
                int solveTimeLimitSeconds = 0);

    int VariableCount() const override;
    void GetBounds(std::vector<double>& lower, std::vector<double>& upper) override;
    void GetStartPoint(std::vector<double>& start, bool& inside) override;
    int RunCount() const override { return static_cast<int>(m_analysis.m_problems.size()); }
    Outcome RunNominal(double& goalValue) override;
    Outcome RunTrial(const std::vector<double>& values, double& goalValue) override;
    bool PumpAndCheckCancel() override;

  private:
    // Solves the prepared work record, collects and appends it; a record
    // that could not be made is neither solved nor appended (notMade).
    Outcome SolveAndCollect(CLProblem::Generated generated, double& goalValue);

    CLAnalysisData& m_analysis;
    int m_goalIndex;
    ProgressSink* m_progress;
    int m_timeLimit;
    CLProblem m_work;
};
