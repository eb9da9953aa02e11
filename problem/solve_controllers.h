#pragma once
// Solve controllers: how often the solve driver refines the mesh and solves.
//
// The driver (`CProblemDoc::SolveWithController`, problem/solve_driver.h)
// asks its controller, in this order: `Start` with the problem's result
// status; `Prepare` when the controller wants refinement at the start;
// whether the problem already has results (`HasResults`; false makes the
// driver solve once first, then `SetStatus` with the new status); then, in
// cycles repeated while `Continue` answers true, whether to run the
// refinement stage (`WantsRefinement`; `RefinementDone` when it refined
// nothing), whether to solve (`WantsSolve`) and whether that solve may run on
// a worker thread (`MaySolveAsync`). A cycle always runs once: `Continue` is
// asked at the end of each cycle.
//
// Status codes are those of the result-status check: 0 results current,
// -1 out of date, -2 a needed file is missing, -3 a link is not valid.

#include <functional>

class CProblemDoc;

namespace ProblemSpace {

class IterativeSolving {
  public:
    // Once, with the problem's result status, before anything runs.
    virtual void Start(int status) = 0;
    // The new result status after an initial solve.
    virtual void SetStatus(int status) = 0;
    // Once, when the controller wants refinement at the start (the refining
    // controllers ask for their settings here).
    virtual void Prepare() = 0;
    // The refinement stage of this cycle refined nothing.
    virtual void RefinementDone() = 0;
    // Run the refinement stage in this cycle.
    virtual bool WantsRefinement() = 0;
    // Solve in this cycle.
    virtual bool WantsSolve() = 0;
    // This cycle's solve may run on a worker thread.
    virtual bool MaySolveAsync() = 0;
    // Run another cycle.
    virtual bool Continue() = 0;
    // False makes the driver solve once synchronously before the cycles.
    virtual bool HasResults() = 0;
    virtual ~IterativeSolving() = default;
};

// The common base of the program's own controllers (the problem document's
// `SolveWithController` member takes one); other code may implement
// IterativeSolving directly and call ProblemSpace::SolveWithController.
class CSolveController : public IterativeSolving {};

// Exactly one solve, whatever the status: no refinement, one cycle, the
// solve may run on a worker thread. Command 32701 uses it.
class CNoRefineController : public CSolveController {
  public:
    void Start(int) override {}
    void SetStatus(int) override {}
    void Prepare() override {}
    void RefinementDone() override {}
    bool WantsRefinement() override { return false; }
    bool WantsSolve() override { return true; }
    bool MaySolveAsync() override { return true; }
    bool Continue() override { return false; }
    bool HasResults() override { return true; }
};

// The same answers as CNoRefineController; the batch solve and the
// re-solve before opening out-of-date results use it.
class COneStepController : public CNoRefineController {};

// The settings of adaptive refinement, as its settings dialog edits them.
struct RefineSettings {
    int minPasses = 1;
    int maxPasses = 1;
    // Refinement continues past the minimum passes (up to the maximum) while
    // the model has fewer nodes than this.
    long targetNodes = 0;
    bool refine = false;
};

// The settings dialog of adaptive refinement: edits the settings in place;
// true for OK, false for Cancel. When none is installed, or while the
// application runs unattended, the settings are taken as they stand (the
// dialog's default button).
using RefineSettingsDialog = std::function<bool(RefineSettings& settings)>;
RefineSettingsDialog SetRefineSettingsDialog(RefineSettingsDialog dialog);

// Adaptive refinement after a solve: refines only when the results are
// current (status 0), after its settings dialog. Minimum and maximum passes
// 1, target node count four times the model's node count at construction.
// The driver makes one when it is given no controller.
class CRefineController : public CSolveController {
  public:
    CRefineController(CProblemDoc& problem, bool flag);

    void Start(int status) override;
    void SetStatus(int status) override;
    // Shows the settings dialog: OK takes the settings and enables solving,
    // Cancel disables refinement and solving.
    void Prepare() override;
    void RefinementDone() override;
    bool WantsRefinement() override { return m_settings.refine; }
    bool WantsSolve() override { return m_bSolve; }
    bool MaySolveAsync() override;
    // Counts a pass; true while refining, not stopped, and below the minimum
    // passes, or below the maximum while the model has fewer nodes than the
    // target.
    bool Continue() override;
    bool HasResults() override { return true; }

    // Stops the cycles after the current one.
    void Stop() { m_bStopped = true; }

    const RefineSettings& GetSettings() const { return m_settings; }
    // Replaces the settings (as the settings dialog's OK does).
    void SetSettings(const RefineSettings& settings) { m_settings = settings; }
    int GetPassCount() const { return m_nPasses; }
    bool IsStopped() const { return m_bStopped; }
    bool GetFlag() const { return m_bFlag; }

  protected:
    // Runs the settings dialog; false for Cancel.
    bool RunSettingsDialog();
    // The model's current node count (0 when it cannot be read).
    long CurrentNodeCount() const;

    CProblemDoc& m_problem;
    bool m_bFlag;
    RefineSettings m_settings;
    bool m_bSolve = true;
    bool m_bStopped = false;
    int m_nPasses = 0;
};

// Adaptive refinement that the user starts on purpose (command 32709): it
// refines whatever the status, and solves once first when the results are
// not current.
class CAutoRefineController : public CRefineController {
  public:
    CAutoRefineController(CProblemDoc& problem, bool flag);

    // Enables refinement whatever the status; records whether the results
    // are current.
    void Start(int status) override;
    // Records whether the results are current.
    void SetStatus(int status) override;
    // As the base; Cancel also counts as having results, so that nothing
    // is solved.
    void Prepare() override;
    bool HasResults() override { return m_bHasResults; }

  private:
    bool m_bHasResults = true;
};

}  // namespace ProblemSpace
