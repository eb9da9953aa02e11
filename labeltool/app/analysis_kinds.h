#pragma once
// The three analysis documents: CSADoc (serial analysis, .tgd: steps
// applied one after another), CTADoc (tolerance analysis, .kta: random
// runs and their statistics) and COPDoc (optimisation, .kva: the search for
// the best goal value). Each adds its fields after the common tail of
// CTGDDoc and remembers its dialog choices in the profile's "History".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "labeltool/app/analysis_doc.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/step_records.h"

class CSADoc : public CTGDDoc {
  public:
    CSADoc();
    std::string GetSettingsName() const override;
    int GetAnalysisKind() const override;
    bool OnNewDocument() override;
    void OnCloseDocument() override;
    void Serialize(CArchive& ar) override;

    bool HasSteps() const override { return !m_steps.empty(); }
    // One new one-action step per variation (the variation's property or
    // move, amount and labels).
    bool AppendStepsFromVariations(const std::vector<CLVariation>& variations) override;
    // One variation from the first action of every step that has one.
    std::vector<CLVariation> VariationsFromSteps() const override;

    // The run: when the generated problems are out of date (or were never
    // made) every step is performed again on a copy of the previous
    // problem, then every problem is solved and its values collected.
    // Refused with a message without a base problem or values; false then,
    // or when the user cancelled, or the generation met an error.
    bool GetResults();
    // Regenerates the problems of every step (a step repeated while
    // possible stops at its first failure, at Cancel, or after
    // kMaxRepetitionsWhilePossible problems). A problem that cannot be
    // made (its folder refused, the main program failing) ends the
    // generation with false and m_bGenerationOk cleared, so the next run
    // generates again.
    bool GenerateAllProblems();
    // Solves every problem of the list in order and collects its values;
    // false when the user cancelled.
    bool SolveAllProblems();

    static constexpr int kMaxRepetitionsWhilePossible = 1000;

    std::vector<CLStep> m_steps;
    std::int32_t m_nStepType = 0;              // 0 move, 1 change properties
    std::int32_t m_nPropertyChangeMethod = 1;  // 0 set, 1 increase by, 2 by percent

  private:
    // What one performance of a step gave: a new problem, a step that cannot
    // be performed (the previous problem stays the latest), or no problem
    // because it could not be made.
    enum class Generation { Done, StepFailed, Failed };
    // The next problem of the sequence with `step` performed on it; the new
    // problem's title goes to `progress` (when there is one).
    Generation GenerateRepetition(const CLStep& step, bool asRepetition, ProgressSink* progress);
    CLProblem m_work{this};
};

class CTADoc : public CTGDDoc {
  public:
    CTADoc();
    std::string GetSettingsName() const override;
    int GetAnalysisKind() const override;
    bool OnNewDocument() override;
    void OnCloseDocument() override;
    void Serialize(CArchive& ar) override;

    // The simulation: the nominal problem and `runsText` random runs, then
    // every value's statistics. Refused with a message without variations
    // or with a run count that is no positive number; false then or when
    // the main program failed.
    bool RunSimulation(const std::string& runsText);
    // Empties the problems, resets the statistics, deletes generated files.
    void ClearResults();
    // Generates and solves the nominal and the random runs (until Cancel).
    void RunProblems();
    void ComputeStatistics();
    // The share of failed runs among the random runs, in percent: 0 without
    // random runs, never above 100.
    double FailedRunPercent() const;

    std::int32_t m_nRuns = 20;
    std::int32_t m_nVariationType = 1;  // 0 geometric, 1 property
    std::int32_t m_nHistogramValue = 0;
};

class COPDoc : public CTGDDoc {
  public:
    COPDoc();
    std::string GetSettingsName() const override;
    int GetAnalysisKind() const override;
    bool OnNewDocument() override;
    void OnCloseDocument() override;
    void Serialize(CArchive& ar) override;

    // The Max runs text: "Unlim" (or the older "a/ia?.") is unlimited
    // (999999), else a whole number of at least 1. False after message 815.
    bool ReadMaxRuns(const std::string& text);

    // The optimisation command: clears the results and runs the search.
    // False when it could not start (no variations, a bad Max runs text)
    // or the generation met an error.
    bool DoOptimization(const std::string& maxRunsText);
    // Empties the problem list and the generated files, forgets the best run.
    void ClearResults();
    // The progress window of a client's series: none with a count of 0;
    // else titled 556 over count (or Max runs) + 1 units.
    void StartClientRun(int count);
    // Ends a client's series: its progress window goes.
    void EndClientRun() { m_pProgress.reset(); }
    // Pumps the progress window; true (run status 1) when the user cancelled.
    bool CheckCancel();
    // Generates and solves one problem: the base problem again with
    // `nominal`, else one from `values` (the line language's numbers).
    // Sets the run status and the answer text; true when results came.
    bool SolveVariationValues(const std::vector<double>* values, bool nominal);
    // One line of the line language: blank (nothing), "Clear..." (the base
    // problem solved again) or the numbers of every variable.
    bool InterpretLine(const std::string& line);
    // Runs a steps file line by line after solving the base problem again.
    void LoadStepsFile(const std::string& path);

    std::int32_t m_nVariationType = 1;
    std::int32_t m_nGoalType = 0;  // profile only, never in the file
    // Set while an automation client's call runs: nothing may wait for the
    // user then, so line errors and failed solves are answered, not shown.
    bool m_bClientCall = false;
    // The last line was refused before anything ran (not a number, a wrong
    // count): a client's Command answers it as an error.
    bool m_bLineRefused = false;
    std::unique_ptr<ProgressSink> m_pProgress;
    CLProblem m_work{this};
    bool m_bResultsValid = false;
    // The last SolveVariationValues could not make its problem at all (the
    // base problem, the working folder): no run of the series can be made.
    bool m_bRunNotMade = false;
    std::int32_t m_nRunStatus = 0;
    std::string m_strAnswer;
};

inline constexpr int kUnlimitedRuns = 999999;
