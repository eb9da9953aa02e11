#pragma once
// TimeStepper: the time of every step of a transient solve and which of those
// times are stored as result layers.
//
// Built from the problem's output record (first output time t0, end time
// tEnd, output interval dOut, spare) and computation record (start time
// tStart, end time, time step dt, spare). Two modes:
// - fixed step (dt > 0): between consecutive output times the controller
//   takes m equal steps, m = floor(span / dt + 0.9) but at least 1, so every
//   output time is hit exactly; an output time within 0.01 x dOut of tEnd is
//   replaced by tEnd;
// - caller-chosen steps (dt <= 0, the automatic setting): the solver proposes
//   each step; the controller clips it at t0 and at tEnd, and every step is
//   stored.
// Zeroed records (a problem that is not transient, dOut = 0) give one stored
// solve and then the end: Advance does nothing and IsFinished and
// IsOutputTime are true at once.
//
// Times are computed in double precision on the float record values.
//
// Termination: a solver loop "solve; store when IsOutputTime; stop when
// IsFinished; else Advance" always ends for records of any values. The end
// counts as reached when the current time is at or beyond tEnd (also when the
// start already lies there) or is not a number; in fixed-step mode a negative
// (automatic) output interval steps evenly towards tEnd and stores every step,
// and a step too small to move the time lands on the next output time.
//
// Ending is not enough: records that are finite but far apart (a start time
// of -1e12 s with a step of 50 s) ask for billions of solves. CheckRecords
// tells a solve, before it writes anything, whether its records are usable.
//
// `TimeStepper`, the times of a transient solve (fixed steps landing on every output time, or
// caller-chosen steps clipped at the first output time and the end) and which are stored; zeroed
// records give one stored solve. The solver loop always ends, whatever the records hold.
// `CheckRecords` refuses records with a time that is not finite (`kIdsTimeNotFinite`, 3097) or
// whose fixed steps exceed `kMaxSteps` (10^6, counted by `CountSolves`; `kIdsTooManyTimeSteps`,
// 3096): the solver fails such a solve before its results file exists, and counts caller-chosen
// steps against the same bound as it goes. The problem file refuses time records that are not
// finite numbers.

#include <cstdint>
#include <vector>

struct TimeRecord;

// Resource ids of the refusals of a solve's time records.
inline constexpr unsigned kIdsTooManyTimeSteps = 3096;  // %d limit, %g start, end, step
inline constexpr unsigned kIdsTimeNotFinite = 3097;

// The first of the ascending `times` that is greater than `time` (bisection);
// times.end() when none is.
std::vector<float>::const_iterator FindFirstTimeAbove(const std::vector<float>& times, double time);

class TimeStepper {
  public:
    // The four values of a time record.
    struct Times {
        double first = 0.0;     // output: first output time; computation: start time
        double end = 0.0;       // end time
        double interval = 0.0;  // output: output interval; computation: time step
        double spare = 0.0;
    };

    // Copies both records, sets previous = current = the computation start,
    // the layer count to 0, then takes the first step (Advance(0)): in
    // fixed-step mode the current time is then the first step after tStart.
    TimeStepper(const TimeRecord& output, const TimeRecord& computation);
    TimeStepper(const Times& output, const Times& computation);
    // Zeroed records: the stepper of a problem that is not transient.
    TimeStepper();

    // Moves to the next time. `x` is the caller's step, used only when
    // dt <= 0: x > 0 steps forward (clipped at t0 when the step passes it, then
    // at tEnd); x < 0 moves the current time back by |x| without changing the
    // previous time (a rejected step); x = 0 does nothing.
    void Advance(double x);
    // Whether the current time has reached the end.
    bool IsFinished() const;
    // Whether the current time is to be stored as a layer.
    bool IsOutputTime() const;

    double GetPreviousTime() const { return m_dPrevious; }
    double GetCurrentTime() const { return m_dCurrent; }
    const Times& GetOutputTimes() const { return m_Output; }
    const Times& GetComputationTimes() const { return m_Computation; }
    // True when the output interval is not 0 (the problem is transient).
    bool IsTransient() const { return m_Output.interval != 0.0; }
    // True when the solver chooses the steps (dt <= 0).
    bool HasCallerSteps() const { return !(m_Computation.interval > 0.0); }

    // What CheckRecords finds.
    enum class RecordCheck {
        kSound,
        kNotFinite,     // a stored time is infinite or not a number
        kTooManySteps,  // the fixed steps up to the end exceed kMaxSteps
    };
    // Checks the stored values of both records (first time, end time and
    // interval; the spare is not stored): each must be finite, and in
    // fixed-step mode the solves from the current state to the end must not
    // exceed kMaxSteps. Caller-chosen steps depend on the solution, so the
    // solver counts those as it goes. Zeroed records are sound.
    RecordCheck CheckRecords() const;
    // The solves that a solver loop makes from the current state on, the
    // current one included, counted by running a copy of the controller with
    // caller steps of 0 (fixed steps ignore them); `limit` + 1 when there
    // are more than `limit`, so the count costs at most `limit` steps. With
    // caller-chosen steps, which a proposal of 0 never moves, the answer is
    // `limit` + 1 unless the start lies at the end already.
    std::int64_t CountSolves(std::int64_t limit) const;

    // The step that takes the controller to the next of `times` (the
    // ascending layer times of a transient source whose results feed this
    // solve): with fixed steps 0, since the controller's own step applies;
    // with caller-chosen steps the first of `times` above the current time
    // (a time within 1e-9 of its size of the current one counts as reached:
    // source times are 32-bit floats, so no other one lies that near) less
    // the current time, or, when none is above, the rest up to the end time;
    // once the controller is finished, 0 or less. Both the import stage
    // and the solver of such a solve step with it, so that they stop at the
    // same times.
    double StepToNextTime(const std::vector<float>& times) const;

    // Number of result layers written; kept by the solvers (see
    // CountResultsLayer in problem/results_file.h).
    std::int32_t m_nLayers = 0;

    // Constants of the controller.
    static constexpr double kOutputIndexRounding = 1.01;
    static constexpr double kEndSnap = 0.01;  // times dOut
    static constexpr double kStepCountRounding = 0.9;
    static constexpr double kFloatEpsilon = 1.1920928955078125e-7;  // 2^-23
    static constexpr double kEndSlack = 10.0 * kFloatEpsilon;       // times the last step
    static constexpr double kOutputTolerance = 0.1;                 // times dt
    // A time this close to another, relative to its size, counts as reached
    // (StepToNextTime).
    static constexpr double kReachedTime = 1e-9;
    // The most solves one transient solve may take. Each is a complete
    // assembly and solution of the model, so even the smallest model needs
    // hours for a million of them, and a results file stores at most 65535
    // layers of them: records asking for more are a typing slip or a damaged
    // file, not a plan. Well-posed runs take hundreds to a few thousand
    // steps, far below.
    static constexpr std::int64_t kMaxSteps = 1000000;

  private:
    void AdvanceFixed();
    void AdvanceByCaller(double x);

    Times m_Output;
    Times m_Computation;
    double m_dPrevious = 0.0;
    double m_dCurrent = 0.0;
};
