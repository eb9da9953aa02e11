#pragma once
// The optimiser: a downhill simplex (Nelder and Mead, with random restarts)
// for two or more variables and Brent's line minimiser for one, over an
// objective that generates, solves and reads one problem per trial point.
// Every trial point is a run that stays in the analysis' problem list.
//
// The search sees its problem only through OptimizerTrials, so it runs
// against a study in the main program (study_trials.h) and against a plain
// function (FunctionTrials) alike.

#include <functional>
#include <stdexcept>
#include <vector>

class CrtRandom;
struct CLValDescr;

// Thrown to stop a search: the run limit is reached, the user cancelled, or
// declined to go on after an error. Carries nothing.
class CTGDFuncException : public std::exception {
  public:
    const char* what() const noexcept override { return "optimisation search stopped"; }
};

inline constexpr double kFailedObjective = 1e100;
inline constexpr int kMaxOptimizationVariables = 100;

// One problem of a search, as the optimiser needs it.
class OptimizerTrials {
  public:
    // notMade: the run's problem could not be made at all (said already):
    // no run of the search can be, and the search ends.
    enum class Outcome { solved, failed, cancelled, notMade };

    virtual ~OptimizerTrials() = default;
    virtual int VariableCount() const = 0;
    // The range of every variable (lower may exceed upper; the search orders
    // them).
    virtual void GetBounds(std::vector<double>& lower, std::vector<double>& upper) = 0;
    // The start point after the nominal run: the base problem's parameters,
    // a parameter outside its range replaced by the range's middle
    // (`inside` false then).
    virtual void GetStartPoint(std::vector<double>& start, bool& inside) = 0;
    // Runs recorded so far (the nominal run included).
    virtual int RunCount() const = 0;
    // Generates, solves and reads the nominal problem (the base problem
    // unchanged) or a trial point, appending it to the runs; `goalValue` is
    // the goal value description's value.
    virtual Outcome RunNominal(double& goalValue) = 0;
    virtual Outcome RunTrial(const std::vector<double>& values, double& goalValue) = 0;
    // Lets the user's window events through; true when the user cancelled.
    virtual bool PumpAndCheckCancel() { return false; }
    // The best run changed (the view repaints its colouring).
    virtual void BestChanged() {}
};

// The state of one search.
struct OptimizationContext {
    OptimizerTrials* trials = nullptr;
    const CLValDescr* goal = nullptr;
    CrtRandom* random = nullptr;  // the simplex's draws
    int maxRuns = 20;             // trial runs besides the nominal one
    int failedRuns = 0;
    double bestObjective = -123456.0;
    double bestValue = -123456.0;
    // The nominal run's objective, reused for an unmoved start point; a failed
    // nominal run stores kFailedObjective.
    double nominalObjective = kFailedObjective;
    // A run's problem could not be made: the search ended there.
    bool notMade = false;
};

// The objective of one trial point (`values` null with `reuse` for the
// nominal run). A failed run, and a run whose goal value is a no-value
// sentinel, count as failed: kFailedObjective, never the best.
double EvaluateObjective(OptimizationContext& context, const std::vector<double>* values,
                         bool reuse);
// Folds each coordinate into [min(l, u), max(l, u)] by reflection at the
// bounds (any distance out; a non-finite coordinate or a zero-width range
// gives the lower bound).
void FoldIntoBox(std::vector<double>& x, const std::vector<double>& lower,
                 const std::vector<double>& upper);
// EvaluateObjective of the folded copy of `x`.
double ReflectedObjective(OptimizationContext& context, const std::vector<double>& lower,
                          const std::vector<double>& x, const std::vector<double>& upper);

struct SimplexTolerances {
    double spread = 0.01;
    double sizeWithSpread = 0.03;
    double size = 0.005;
};

// Downhill simplex from `start` (overwritten with the best point); returns
// the best objective. `startInside` false: the start is evaluated afresh.
double MinimizeSimplex(OptimizationContext& context, std::vector<double>& start, bool startInside,
                       const std::vector<double>& lower, const std::vector<double>& upper,
                       const SimplexTolerances& tolerances, int& iterations);
// Brent's method on [min(a, b), max(a, b)] with an absolute tolerance;
// `best` receives the point, the result is its objective.
double MinimizeLine(OptimizationContext& context, double& best, double a, double b,
                    double tolerance, double start, bool reuseStart);

// The driver: the nominal run, then the line method for one variable or the
// simplex for more. A stop (CTGDFuncException) ends it quietly; every run so
// far stays. A run whose problem cannot be made ends it too, with
// `context.notMade` set (its runs are then no result). Returns false, having
// said why, when the search cannot start (no variables, more than 100).
bool RunOptimizer(OptimizationContext& context);

// Trials of a plain function of the variables: each run evaluates it. The
// function may throw std::runtime_error to make a run fail, or NotMade to
// play a run whose problem cannot be made (it is not recorded).
class FunctionTrials : public OptimizerTrials {
  public:
    struct NotMade {};
    using Function = std::function<double(const std::vector<double>&)>;
    FunctionTrials(Function function, std::vector<double> lower, std::vector<double> upper,
                   std::vector<double> nominal);

    int VariableCount() const override { return static_cast<int>(m_lower.size()); }
    void GetBounds(std::vector<double>& lower, std::vector<double>& upper) override;
    void GetStartPoint(std::vector<double>& start, bool& inside) override;
    int RunCount() const override { return static_cast<int>(m_points.size()); }
    Outcome RunNominal(double& goalValue) override;
    Outcome RunTrial(const std::vector<double>& values, double& goalValue) override;

    // Every point run, the nominal first, and its value (NaN when it failed).
    const std::vector<std::vector<double>>& Points() const { return m_points; }
    const std::vector<double>& Values() const { return m_values; }

  private:
    Outcome Run(const std::vector<double>& x, double& goalValue);

    Function m_function;
    std::vector<double> m_lower;
    std::vector<double> m_upper;
    std::vector<double> m_nominal;
    std::vector<std::vector<double>> m_points;
    std::vector<double> m_values;
};
