/*
 * Searches a box of variable ranges for the lowest objective without derivatives, making one trial
 * run per new point. RunOptimizer runs the nominal point first, then hands over to MinimizeLine
 * for one variable or MinimizeSimplex for several. Both get their values through
 * EvaluateObjective, which runs the trial, turns the goal value into an objective and keeps the
 * best result in the shared context. Cancelling, reaching the run limit or a trial that is not
 * made throws CTGDFuncException, which RunOptimizer catches, so the context holds what was found
 * even when a search is cut short. FunctionTrials provides such trials from a plain function.
 */
#include "labeltool/engine/optimizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/crt_random.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/value_descr.h"

namespace {

constexpr int kSimplexIterationCap = 10000;
// Share of a variable's range; with the random scale the first steps cover about 5% to 15% of it.
constexpr double kInitialSimplexStep = 0.1;
constexpr double kGoldenSection = 0.381966;

// The random scale of a simplex step: 0.5 to 1.5, either sign.
double SimplexStepScale(CrtRandom& random) {
    // Each call draws exactly two random numbers, so a seeded generator gives a repeatable search.
    double s = 0.5 + (random.Next() % 1000) / 1000.0;
    if (random.Next() % 1000 > 500) s = -s;
    return s;
}

}  // namespace

// Runs one trial and returns its objective. With `reuse` it stands for the nominal point, whose
// result is stored once and then returned without another run. A failed run does not stop the
// search: it is counted and comes back as kFailedObjective.
double EvaluateObjective(OptimizationContext& context, const std::vector<double>* values,
                         bool reuse) {
    OptimizerTrials& trials = *context.trials;
    if (trials.PumpAndCheckCancel()) throw CTGDFuncException();
    const int runs = trials.RunCount();
    // One run more than maxRuns is allowed, which leaves room for the nominal one: a limit of 50
    // stops at 51 runs.
    if (runs >= context.maxRuns + 1) throw CTGDFuncException();
    if (reuse && runs > 0) return context.nominalObjective;

    double goalValue = kNoValue;
    const OptimizerTrials::Outcome outcome = reuse || values == nullptr
                                                 ? trials.RunNominal(goalValue)
                                                 : trials.RunTrial(*values, goalValue);
    if (outcome == OptimizerTrials::Outcome::cancelled) throw CTGDFuncException();
    if (outcome == OptimizerTrials::Outcome::notMade) {
        // Set before throwing, so that the caller can tell this stop from a cancel or the run
        // limit.
        context.notMade = true;
        throw CTGDFuncException();
    }
    double objective = kFailedObjective;
    if (outcome == OptimizerTrials::Outcome::failed || IsNoValue(goalValue) ||
        !std::isfinite(goalValue) || context.goal == nullptr) {
        ++context.failedRuns;
    } else {
        objective = context.goal->GoalObjective(goalValue);
        // kNoValue marks that there is no best yet. The strict comparison keeps the earlier run on
        // a tie, and both fields are set before BestChanged is told.
        if (context.bestObjective == kNoValue || objective < context.bestObjective) {
            context.bestObjective = objective;
            context.bestValue = goalValue;
            trials.BestChanged();
        }
    }
    if (reuse) context.nominalObjective = objective;
    // A cancel during the run is noticed here, after its result has been recorded.
    if (trials.PumpAndCheckCancel()) throw CTGDFuncException();
    return objective;
}

// Mirrors each coordinate at the bounds until it lies inside. For the range 0 to 10, 12 becomes 8,
// -3 becomes 3 and 25 becomes 5. The bounds may come in either order; a coordinate that is not
// finite, or whose range has no width, becomes the lower bound.
void FoldIntoBox(std::vector<double>& x, const std::vector<double>& lower,
                 const std::vector<double>& upper) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double low = std::min(lower[i], upper[i]);
        const double high = std::max(lower[i], upper[i]);
        const double width = high - low;
        double y = x[i];
        if (!std::isfinite(y) || !(width > 0)) {
            x[i] = low;
            continue;
        }
        if (y >= low && y <= high) continue;
        // Reflection at the bounds repeats with period 2 x width.
        double t = std::fmod(y - low, 2 * width);
        // fmod keeps the sign of its first argument: -3 in a period of 20 must become 17 before it
        // is mirrored to 3.
        if (t < 0) t += 2 * width;
        y = t <= width ? low + t : low + 2 * width - t;
        x[i] = std::clamp(y, low, high);
    }
}

double ReflectedObjective(OptimizationContext& context, const std::vector<double>& lower,
                          const std::vector<double>& x, const std::vector<double>& upper) {
    // Folding a copy leaves the simplex vertex where it is, so the geometry of later steps is not
    // bent at the bounds.
    std::vector<double> folded = x;
    FoldIntoBox(folded, lower, upper);
    return EvaluateObjective(context, &folded, false);
}

// Nelder-Mead search with n + 1 vertices, which may lie outside the box and are folded only for
// evaluation. On return `start` holds the lowest vertex of the final simplex; if an evaluation
// throws, `start` is unchanged.
double MinimizeSimplex(OptimizationContext& context, std::vector<double>& start, bool startInside,
                       const std::vector<double>& lower, const std::vector<double>& upper,
                       const SimplexTolerances& tolerances, int& iterations) {
    CrtRandom& random = context.random != nullptr ? *context.random : ProcessRandom();
    const std::size_t n = start.size();
    std::vector<double> width(n);
    for (std::size_t i = 0; i < n; ++i) width[i] = std::fabs(upper[i] - lower[i]);

    std::vector<std::vector<double>> x(n + 1, start);
    for (std::size_t k = 1; k <= n; ++k) {
        // Vertex k differs from the start in coordinate k - 1 alone, so the vertices span all the
        // directions that have a range.
        x[k][k - 1] = start[k - 1] + kInitialSimplexStep * width[k - 1] * SimplexStepScale(random);
    }
    std::vector<double> f(n + 1);
    f[0] = startInside ? EvaluateObjective(context, &x[0], true)
                       : ReflectedObjective(context, lower, x[0], upper);
    for (std::size_t k = 1; k <= n; ++k) f[k] = ReflectedObjective(context, lower, x[k], upper);
    double fStart = std::fabs(f[0]);
    // A failed start would otherwise swell the denominator of the spread test and make every
    // spread look converged.
    if (fStart > 5e99) fStart = 0;

    std::size_t lowest = 0;
    auto orderAndTest = [&](std::size_t& highest, std::size_t& second, double& size) {
        // Needs at least two vertices, so the search returns for n = 0 before this is first
        // called. Objectives 3, 1, 2 give lowest 1, highest 0 and second 2.
        if (f[1] <= f[0]) {
            lowest = 1;
            highest = 0;
        } else {
            lowest = 0;
            highest = 1;
        }
        second = lowest;
        for (std::size_t i = 2; i <= n; ++i) {
            if (f[i] < f[lowest]) {
                lowest = i;
            } else if (f[i] > f[highest]) {
                second = highest;
                highest = i;
            } else if (f[i] >= f[second]) {
                second = i;
            }
        }
        // Largest distance of a vertex from the lowest one along a coordinate, as a share of that
        // coordinate's range.
        size = 0;
        for (std::size_t v = 0; v <= n; ++v) {
            if (v == lowest) continue;
            for (std::size_t i = 0; i < n; ++i) {
                // A zero-width range does not take part: its coordinate never moves.
                if (width[i] > 0)
                    size = std::max(size, std::fabs(x[v][i] - x[lowest][i]) / width[i]);
            }
        }
    };

    iterations = 0;
    std::vector<double> c(n), r(n), e(n), k(n);
    if (n == 0) {
        return f[0];
    }
    while (iterations < kSimplexIterationCap) {
        std::size_t highest = 0;
        std::size_t second = 0;
        double size = 0;
        orderAndTest(highest, second, size);
        // Makes the spread relative: objectives 12 and 10 with a start of 14 give 2 / 12, about
        // 0.17.
        const double denominator = (std::fabs(f[highest]) + std::fabs(f[lowest]) + fStart) / 3;
        const double spread = denominator != 0 ? std::fabs(f[highest] - f[lowest]) / denominator
                                               : std::fabs(f[highest] - f[lowest]);
        // Nearly equal objectives count only once the simplex is also small and five iterations
        // are done, since a young simplex can straddle a minimum with equal values. A tiny simplex
        // stops at once.
        if ((spread < tolerances.spread && size <= tolerances.sizeWithSpread && iterations > 4) ||
            size <= tolerances.size) {
            break;
        }
        // Centre of all vertices but the highest, which is the one to be replaced.
        std::fill(c.begin(), c.end(), 0.0);
        for (std::size_t v = 0; v <= n; ++v) {
            if (v == highest) continue;
            for (std::size_t i = 0; i < n; ++i) c[i] += x[v][i];
        }
        for (std::size_t i = 0; i < n; ++i) {
            c[i] /= static_cast<double>(n);
            // Mirrors the highest vertex through the centre: centre 5 and highest 2 give 8, and
            // the expansion below then tries 11.
            r[i] = 2 * c[i] - x[highest][i];
        }
        const double fr = ReflectedObjective(context, lower, r, upper);
        if (fr < f[lowest]) {
            for (std::size_t i = 0; i < n; ++i) e[i] = 2 * r[i] - c[i];
            const double fe = ReflectedObjective(context, lower, e, upper);
            if (fe < f[lowest]) {
                x[highest] = e;
                f[highest] = fe;
            } else {
                x[highest] = r;
                f[highest] = fr;
            }
        } else if (fr < f[second]) {
            x[highest] = r;
            f[highest] = fr;
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                // Contracts from the better of the two sides: with centre 5, highest 2 and
                // reflection 8, it tries 3.5 or 6.5.
                k[i] = fr >= f[highest] ? (x[highest][i] + c[i]) / 2 : (r[i] + c[i]) / 2;
            }
            const double fk = ReflectedObjective(context, lower, k, upper);
            if (fk < fr && fk < f[highest]) {
                x[highest] = k;
                f[highest] = fk;
            } else {
                // No single move helped, so every other vertex goes halfway to the lowest one, at
                // the cost of n runs.
                for (std::size_t v = 0; v <= n; ++v) {
                    if (v == lowest) continue;
                    for (std::size_t i = 0; i < n; ++i) {
                        x[v][i] = x[lowest][i] + (x[v][i] - x[lowest][i]) / 2;
                    }
                    f[v] = ReflectedObjective(context, lower, x[v], upper);
                }
            }
        }
        if (random.Next() % 30 == 13) {
            const std::vector<double> best = x[lowest];
            const double fBest = f[lowest];
            x[0] = best;
            f[0] = fBest;
            for (std::size_t v = 1; v <= n; ++v) {
                x[v] = best;
                x[v][v - 1] = best[v - 1] + width[v - 1] * size * SimplexStepScale(random);
                f[v] = ReflectedObjective(context, lower, x[v], upper);
            }
        }
        ++iterations;
    }
    // Scans again because `lowest` dates from the last ordering, and vertices may have changed
    // since if the iteration cap ended the loop.
    std::size_t best = 0;
    for (std::size_t v = 1; v <= n; ++v) {
        if (f[v] < f[best]) best = v;
    }
    start = x[best];
    // Vertices may lie outside the box; folding gives the point that was really evaluated.
    FoldIntoBox(start, lower, upper);
    return f[best];
}

// Brent's line search: parabola steps where they behave, golden section steps otherwise. x is the
// best point so far, w the second best and v the former w, while a and b bracket the minimum. The
// ends may come in either order.
double MinimizeLine(OptimizationContext& context, double& best, double end1, double end2,
                    double tolerance, double start, bool reuseStart) {
    double a = std::min(end1, end2);
    double b = std::max(end1, end2);
    auto evaluate = [&context](double value, bool reuse) {
        const std::vector<double> point{value};
        return EvaluateObjective(context, reuse ? nullptr : &point, reuse);
    };
    double x = start, w = start, v = start;
    double fx = evaluate(start, reuseStart);
    double fw = fx, fv = fx;
    double d = 0, e = 0;
    const double tol1 = tolerance;
    const double tol2 = 2 * tol1;
    for (;;) {
        const double m = (a + b) / 2;
        // True once both ends are within tol2 of x: for a tolerance of 0.01, a bracket of 1.00 to
        // 1.03 with x at 1.015 stops.
        if (std::fabs(x - m) <= tol2 - (b - a) / 2) break;
        bool golden = true;
        // e is the step before last; it starts at 0, so the first step is a golden section.
        if (std::fabs(e) > tol1) {
            const double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2 * (q - r);
            if (q > 0) p = -p;
            q = std::fabs(q);
            const double eOld = e;
            e = d;
            // Takes the parabola only if its step is under half the step before last and lands
            // inside the bracket. A q of 0 fails the first test, so the division below cannot be
            // by zero.
            if (!(std::fabs(p) >= std::fabs(q * eOld / 2) || p <= q * (a - x) ||
                  p >= q * (b - x))) {
                d = p / q;
                const double u = x + d;
                // Too near an end, the step becomes one tolerance towards the middle.
                if (u - a < tol2 || b - u < tol2) d = std::copysign(tol1, m - x);
                golden = false;
            }
        }
        if (golden) {
            // Steps into the longer part: bracket 0 to 10 with x at 4 gives e = 6 and a step of
            // about 2.29.
            e = x >= m ? a - x : b - x;
            d = kGoldenSection * e;
        }
        // Moves by at least tol1, as closer points would tell nothing new and cost a run.
        const double u = std::fabs(d) >= tol1 ? x + d : x + std::copysign(tol1, d);
        const double fu = evaluate(u, false);
        if (fu <= fx) {
            // The new point is as good or better, so the old x becomes an end of the bracket: x =
            // 4 and u = 6.29 in 0 to 10 leave 4 to 10.
            if (u >= x) {
                a = x;
            } else {
                b = x;
            }
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            if (u < x) {
                a = u;
            } else {
                b = u;
            }
            // The equality tests let real points replace w and v while they still repeat another
            // point, as they do at the start.
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    best = x;
    return fx;
}

bool RunOptimizer(OptimizationContext& context) {
    OptimizerTrials& trials = *context.trials;
    const int n = trials.VariableCount();
    if (n < 1) {
        MessageBoxText("There is nothing to optimise: add a variation first.");
        return false;
    }
    if (n > kMaxOptimizationVariables) {
        MessageBoxText("The optimisation has %d variables; at most %d are possible.", n,
                       kMaxOptimizationVariables);
        return false;
    }
    try {
        // Must come first: it stores the nominal objective that both searches reuse when the start
        // point is inside the bounds.
        EvaluateObjective(context, nullptr, true);
        std::vector<double> lower, upper, start;
        bool inside = true;
        trials.GetBounds(lower, upper);
        trials.GetStartPoint(start, inside);
        if (n == 1) {
            double best = start[0];
            // Stops at a thousandth of the range, so 0.05 for a range of 50.
            MinimizeLine(context, best, lower[0], upper[0], 0.001 * std::fabs(upper[0] - lower[0]),
                         start[0], inside);
        } else {
            int iterations = 0;
            MinimizeSimplex(context, start, inside, lower, upper, SimplexTolerances{}, iterations);
        }
    } catch (const CTGDFuncException&) {
        // The search stops; every run so far stays.
    }
    // Also reached when the search was cut short, so true means that it was started, not that it
    // converged.
    return true;
}

FunctionTrials::FunctionTrials(Function function, std::vector<double> lower,
                               std::vector<double> upper, std::vector<double> nominal)
    : m_function(std::move(function)),
      m_lower(std::move(lower)),
      m_upper(std::move(upper)),
      m_nominal(std::move(nominal)) {}

void FunctionTrials::GetBounds(std::vector<double>& lower, std::vector<double>& upper) {
    lower = m_lower;
    upper = m_upper;
}

void FunctionTrials::GetStartPoint(std::vector<double>& start, bool& inside) {
    start = m_nominal;
    inside = true;
    for (std::size_t i = 0; i < start.size(); ++i) {
        const double low = std::min(m_lower[i], m_upper[i]);
        const double high = std::max(m_lower[i], m_upper[i]);
        // Written as a negation so that a NaN also moves to the middle. One moved coordinate
        // clears `inside`, because the start is then no longer the nominal point and needs its own
        // run.
        if (!(start[i] >= low && start[i] <= high)) {
            start[i] = (low + high) / 2;
            inside = false;
        }
    }
}

OptimizerTrials::Outcome FunctionTrials::RunNominal(double& goalValue) {
    return Run(m_nominal, goalValue);
}

OptimizerTrials::Outcome FunctionTrials::RunTrial(const std::vector<double>& values,
                                                  double& goalValue) {
    return Run(values, goalValue);
}

// A failed run is recorded with NaN, which keeps points and values the same length; one that was
// not made leaves no record.
OptimizerTrials::Outcome FunctionTrials::Run(const std::vector<double>& x, double& goalValue) {
    try {
        goalValue = m_function(x);
    } catch (const NotMade&) {
        return Outcome::notMade;
    } catch (const std::runtime_error&) {
        m_points.push_back(x);
        m_values.push_back(std::numeric_limits<double>::quiet_NaN());
        return Outcome::failed;
    }
    m_points.push_back(x);
    m_values.push_back(goalValue);
    return Outcome::solved;
}
