#pragma once
// The three analysis kinds' views over CTGDView:
//  - CSAView (serial, form 178): the Steps page with the steps tree,
//    recording, inserting, editing and deleting steps, and Get Results
//    (regenerate the out-of-date problems, solve them, collect the values);
//  - CTAView (tolerance, form 173): the Variations page, the Statistics page
//    with its failure summary, the Runs box and Simulate;
//  - COPView (optimisation, form 228): the Variations page, the Max runs box
//    and Do Optimization, the best run selected in the results.

#include <memory>

#include "labeltool/app/tgd_view.h"
#include "platform/win/tree_ctrl.h"

struct CLAction;
struct CLProblem;
class CStepDlg;
class CProgressWnd;

class CSADoc;
class CTADoc;
class COPDoc;

class CSAView : public CTGDView {
  public:
    static constexpr int kIdSteps = 1004;

    CSADoc* GetSerialDocument() const;
    CTreeCtrl& GetStepsTree() { return m_steps; }

    unsigned GetFormId() const override;
    unsigned GetKindPageName() const override { return 340; }
    unsigned GetStartTextId() const override { return 409; }
    void GetPageButtons(int page, unsigned (&ids)[4]) const override;
    std::vector<int> GetKindPageControls(int page) const override;
    void InitialiseOnce() override;
    void RefillSettingsPage() override;
    void EditSettingsItem() override;
    void DeleteSettingsItem() override { DeleteStep(); }
    // The base, then the steps tree's first line names the new base problem.
    bool UseBaseProblem(const std::string& path) override;
    void GetResults() override;
    bool OnKindCommand(int id) override;
    std::string ValueSummaryText(std::size_t index) const override;
    unsigned ValueSummaryHeading() const override { return 344; }
    // The steps tree's double click and context menu, and the menu's
    // commands (tgd_kind_menus.cpp).
    bool OnKindNotify(const NMHDR& header) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    // Deletes the selected step or action after asking; an action that is
    // its step's only one takes the step with it, and later steps move up.
    void DeleteStep();

    // The step dialog's operations (serial_step_edit.cpp). InsertSteps opens
    // it in insert mode after the selected step or action; InsertStep puts an
    // accepted action there (a new step, or after the current action) and
    // advances the position; the repeat forms change the step inserted last.
    // EditAction opens it in edit mode on one action. Each returns false
    // after its message when nothing changed.
    void InsertSteps();
    bool InsertStep(const CLAction& action, bool newStep);
    bool RepeatLastInsertedStep();
    bool RepeatInsertedStepWhilePossible();
    void EditAction(std::size_t step, int action);
    int m_nInsertStep = 0;
    int m_nInsertAction = 0;

    // Recording (serial_recording.cpp). RecordSteps (button 1001) starts a
    // new sequence from the base problem and opens the step dialog in record
    // mode on the work problem, which always holds the latest problem of the
    // sequence. AddStep performs an accepted action at once, on a new
    // generated problem (a new step) or on the current step's problem (a
    // substep); RepeatLastStep performs the current step once more on a new
    // problem; RepeatWhilePossible does so until it fails, the user cancels
    // (or closes the program), or the step has been performed
    // CSADoc::kMaxRepetitionsWhilePossible times. Each returns false after
    // its message when nothing changed; a failed action leaves the work
    // problem, the steps and the problem list as they were.
    ~CSAView() override;
    void RecordSteps();
    bool AddStep(const CLAction& action, bool newStep);
    bool RepeatLastStep();
    bool RepeatWhilePossible();
    // The step being recorded, always the last one (0: none yet).
    int GetCurrentStep() const { return m_nCurrentStep; }
    // The current step holds an action that moves shapes.
    bool CurrentStepMoves() const;

  private:
    void StepsChanged(std::uintptr_t select);
    bool RepeatCurrentStep();
    // Closes the work problem in the main program and opens `saved` again
    // in its place.
    void RestoreWorkProblem(const CLProblem& saved);
    void AppendRecordedProblem();
    CTreeCtrl m_steps;
    int m_nCurrentStep = 0;
    std::unique_ptr<CLProblem> m_pWork;
    CStepDlg* m_pRecordingDialog = nullptr;
    // The progress window of a repetition the program's close cancelled,
    // kept until the recording dialog has gone (its end lets the close go
    // on).
    std::unique_ptr<CProgressWnd> m_pClosingProgress;
};

// What the tolerance and optimisation views share: the variations list and
// the runs box.
class CVariationsView : public CTGDView {
  public:
    static constexpr int kIdVariations = 1017;
    static constexpr int kIdRuns = 1028;
    static constexpr int kIdRunsLabel = 1038;

    CListCtrl& GetVariationsList() { return m_variations; }
    void GetPageButtons(int page, unsigned (&ids)[4]) const override;
    std::vector<int> GetKindPageControls(int page) const override;
    void InitialiseOnce() override;
    void RefillSettingsPage() override;
    void EditSettingsItem() override;
    void DeleteSettingsItem() override;
    bool OnKindCommand(int id) override;
    // The variations list's double click and context menu, and the menu's
    // commands (tgd_kind_menus.cpp).
    bool OnKindNotify(const NMHDR& header) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    // Opens the variation dialog that adds to the document.
    void AddVariations();
    unsigned GetKindPageName() const override { return 509; }
    // The variations list's second column heading.
    virtual unsigned VariationHeading() const = 0;

  protected:
    CListCtrl m_variations;
};

class CTAView : public CVariationsView {
  public:
    static constexpr int kIdStatistics = 1021;
    static constexpr int kIdStatisticsLabel = 1024;
    static constexpr int kIdFailures = 1025;

    CTADoc* GetToleranceDocument() const;
    CListCtrl& GetStatisticsList() { return m_statistics; }

    unsigned GetFormId() const override;
    unsigned GetStartTextId() const override { return 457; }
    int GetPageCount() const override { return 6; }
    std::vector<int> GetKindPageControls(int page) const override;
    void InitialiseOnce() override;
    void RefillSettingsPage() override;
    void RefreshValueSummary() override;
    void GetResults() override;
    std::string ValueSummaryText(std::size_t index) const override;
    unsigned ValueSummaryHeading() const override { return 511; }
    unsigned VariationHeading() const override { return 514; }

    // The Plots page's choice of picture (tolerance_plot_page.cpp): the plot
    // kind list 1034 (Histogram, X-Y Plot) and the histogram's value 1035/1036.
    static constexpr int kIdPlotKind = 1034;
    static constexpr int kIdHistogramLabel = 1035;
    static constexpr int kIdHistogramValue = 1036;
    void ShowPage(int page) override;
    bool OnKindSelChange(int id) override;

  private:
    void ShowPlotChoice();
    CListCtrl m_statistics;
};

class COPView : public CVariationsView {
  public:
    COPDoc* GetOptimizationDocument() const;

    unsigned GetFormId() const override;
    unsigned GetKindPageName() const override { return 580; }
    unsigned GetStartTextId() const override { return 469; }
    void RefillSettingsPage() override;
    void GetResults() override;
    std::string ValueSummaryText(std::size_t index) const override;
    unsigned ValueSummaryHeading() const override { return 594; }
    unsigned VariationHeading() const override { return 581; }
};
