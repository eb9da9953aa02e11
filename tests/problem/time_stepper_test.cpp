#include "problem/time_stepper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/file.h"
#include "problem/problem_doc.h"

namespace {

struct State {
    double time;
    bool stored;
    bool finished;
};

struct SequenceRow {
    const char* name;
    TimeStepper::Times output;       // t0, tEnd, dOut
    TimeStepper::Times computation;  // tStart, end, dt
    // Caller's proposal given to Advance before each state; empty for fixed
    // steps (the first state is the one after construction, then Advance(0)).
    std::vector<double> proposals;
    std::vector<State> states;
};

void CheckSequence(const SequenceRow& row) {
    SCOPED_TRACE(row.name);
    TimeStepper stepper(row.output, row.computation);
    for (std::size_t i = 0; i < row.states.size(); ++i) {
        SCOPED_TRACE(i);
        if (!row.proposals.empty()) {
            stepper.Advance(row.proposals[i]);
        } else if (i > 0) {
            stepper.Advance(0.0);
        }
        EXPECT_NEAR(stepper.GetCurrentTime(), row.states[i].time, 1e-6);
        EXPECT_EQ(stepper.IsOutputTime(), row.states[i].stored);
        EXPECT_EQ(stepper.IsFinished(), row.states[i].finished);
    }
}

TEST(TimeStepperTest, StepSequences) {
    const double third = 1.0 / 3.0;
    const SequenceRow rows[] = {
        // floor(0.25 / 0.1 + 0.9) = 3 equal steps per output interval.
        {"fixed, three steps per output",
         {0.0, 1.0, 0.25},
         {0.0, 1.0, 0.1f},
         {},
         {{1.0 / 12, false, false},
          {1.0 / 6, false, false},
          {0.25, true, false},
          {third, false, false},
          {5.0 / 12, false, false},
          {0.5, true, false},
          {7.0 / 12, false, false},
          {2.0 / 3, false, false},
          {0.75, true, false},
          {5.0 / 6, false, false},
          {11.0 / 12, false, false},
          {1.0, true, true}}},
        // The output interval 0.375 does not divide 1: the last interval ends
        // at tEnd, in floor(0.25 / 0.125 + 0.9) = 2 steps.
        {"fixed, last interval shorter",
         {0.0, 1.0, 0.375},
         {0.0, 1.0, 0.125},
         {},
         {{0.125, false, false},
          {0.25, false, false},
          {0.375, true, false},
          {0.5, false, false},
          {0.625, false, false},
          {0.75, true, false},
          {0.875, false, false},
          {1.0, true, true}}},
        // The output time 0.75 lies within 0.01 x dOut of tEnd = 0.752: tEnd
        // replaces it; floor(0.377 / 0.125 + 0.9) = 3 steps from 0.375.
        {"fixed, output time near the end snaps to it",
         {0.0, 0.752, 0.375},
         {0.0, 0.752, 0.125},
         {},
         {{0.125, false, false},
          {0.25, false, false},
          {0.375, true, false},
          {0.375 + 0.377 / 3, false, false},
          {0.375 + 2 * 0.377 / 3, false, false},
          {0.752, true, true}}},
        // The end 0.3 falls between multiples of dt = 0.125:
        // floor(0.3 / 0.125 + 0.9) = 3 steps of 0.1.
        {"fixed, end between steps",
         {0.0, 0.3, 0.3},
         {0.0, 0.3, 0.125},
         {},
         {{0.1, false, false}, {0.2, false, false}, {0.3, true, true}}},
        // Output starts at 0.5 although the computation starts at 0: no
        // state before 0.5 is an output time.
        {"fixed, output starts later",
         {0.5, 1.0, 0.5},
         {0.0, 1.0, 0.25},
         {},
         {{0.25, false, false}, {0.5, true, false}, {0.75, false, false}, {1.0, true, true}}},
        {"caller steps, clipped at t0 and at the end",
         {0.5, 2.0, 0.5},
         {0.0, 2.0, 0.0},
         {0.2, 0.2, 0.2, 0.7, 0.7, 0.7},
         {{0.2, true, false},
          {0.4, true, false},
          {0.5, true, false},
          {1.2, true, false},
          {1.9, true, false},
          {2.0, true, true}}},
        {"caller steps, automatic step -1, zero and negative proposals",
         {0.0, 1.0, 0.25},
         {0.0, 1.0, -1.0},
         {0.0, 0.5, 0.0, -0.25, 0.5},
         {{0.0, true, false},
          {0.5, true, false},
          {0.5, true, false},
          {0.25, true, false},
          {0.75, true, false}}},
    };
    for (const SequenceRow& row : rows) CheckSequence(row);
}

TEST(TimeStepperTest, NegativeProposalKeepsThePreviousTime) {
    TimeStepper stepper(TimeStepper::Times{0.0, 4.0, 1.0, 0.0},
                        TimeStepper::Times{0.0, 4.0, 0.0, 0.0});
    stepper.Advance(2.0);
    EXPECT_EQ(stepper.GetPreviousTime(), 0.0);
    stepper.Advance(-1.0);
    EXPECT_EQ(stepper.GetCurrentTime(), 1.0);
    EXPECT_EQ(stepper.GetPreviousTime(), 0.0);
    stepper.Advance(0.5);
    EXPECT_EQ(stepper.GetPreviousTime(), 1.0);
    EXPECT_EQ(stepper.GetCurrentTime(), 1.5);
}

TEST(TimeStepperTest, ZeroedRecordsGiveOneStoredSolve) {
    TimeStepper stepper;
    EXPECT_TRUE(stepper.IsFinished());
    EXPECT_TRUE(stepper.IsOutputTime());
    EXPECT_FALSE(stepper.IsTransient());
    stepper.Advance(0.7);
    stepper.Advance(-0.2);
    EXPECT_EQ(stepper.GetCurrentTime(), 0.0);
    EXPECT_EQ(stepper.GetPreviousTime(), 0.0);
    EXPECT_EQ(stepper.m_nLayers, 0);
}

TEST(TimeStepperTest, BuiltFromTheProblemsTimeRecords) {
    TimeRecord output;
    output.m_fStart = 0.0f;
    output.m_fEnd = 1.0f;
    output.m_fInterval = 0.25f;
    TimeRecord steps;
    steps.m_fStart = 0.0f;
    steps.m_fEnd = 1.0f;
    steps.m_fInterval = 0.125f;
    const TimeStepper stepper(output, steps);
    EXPECT_EQ(stepper.GetCurrentTime(), 0.125);
    EXPECT_EQ(stepper.GetOutputTimes().interval, 0.25);
    EXPECT_EQ(stepper.GetComputationTimes().interval, 0.125);
    EXPECT_EQ(stepper.m_nLayers, 0);
}

// The solver's loop ends for any records: solve, store when IsOutputTime,
// stop after IsFinished, else Advance. The last state is always stored.
TEST(TimeStepperTest, SolverLoopAlwaysEnds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        TimeStepper::Times output;
        TimeStepper::Times computation;
        double proposal;  // caller's step for dt <= 0
        int maxSteps;     // the loop must end within this many states
        double endTime;   // expected final time (NaN: not checked)
    };
    const Row rows[] = {
        {"start at the end", {0.0, 1.0, 0.25}, {1.0, 1.0, 0.1}, 0.0, 1, 1.0},
        {"start beyond the end", {0.0, 1.0, 0.25}, {2.0, 1.0, 0.1}, 0.0, 2, 1.0},
        {"automatic output interval, fixed step", {0.0, 1.0, -1.0}, {0.0, 1.0, 0.25}, 0.0, 4, 1.0},
        {"step below the time resolution", {0.0, 1.0, 0.25}, {0.0, 1.0, 1e-30}, 0.0, 4, 1.0},
        {"first output after the end", {3.0, 1.0, 0.25}, {0.0, 1.0, 0.5}, 0.0, 2, 1.0},
        {"caller's huge step", {0.0, 1.0, 0.25}, {0.0, 1.0, 0.0}, 3.4028234663852886e38, 2, 1.0},
        {"end not a number", {0.0, nan, 0.25}, {0.0, 1.0, 0.1}, 0.0, 1, nan},
        // A step that is not a number counts as automatic: the caller steps.
        {"step not a number", {0.0, 1.0, 0.25}, {0.0, 1.0, nan}, 0.25, 5, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TimeStepper stepper(row.output, row.computation);
        int states = 1;
        for (; states <= row.maxSteps && !stepper.IsFinished(); ++states)
            stepper.Advance(row.proposal);
        EXPECT_TRUE(stepper.IsFinished()) << "still running at " << stepper.GetCurrentTime();
        EXPECT_LE(states, row.maxSteps);
        EXPECT_TRUE(stepper.IsOutputTime());
        if (!std::isnan(row.endTime)) {
            EXPECT_EQ(stepper.GetCurrentTime(), row.endTime);
        }
    }
}

// The solves a solver loop makes, counted by running the loop itself (the
// oracle of CountSolves), up to `limit` + 1.
std::int64_t LoopSolves(TimeStepper stepper, std::int64_t limit) {
    std::int64_t solves = 1;
    for (; solves <= limit && !stepper.IsFinished(); ++solves) stepper.Advance(0.0);
    return solves;
}

TEST(TimeStepperTest, CheckRecordsBoundsTheSolvesAndRefusesNonFiniteTimes) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double n = static_cast<double>(TimeStepper::kMaxSteps);
    using Check = TimeStepper::RecordCheck;
    struct Row {
        const char* name;
        TimeStepper::Times output;
        TimeStepper::Times computation;
        Check expected;
        std::int64_t solves;  // exact count of a fixed-step row; 0: not checked
    };
    const Row rows[] = {
        {"zeroed records", {}, {}, Check::kSound, 1},
        {"twelve steps", {0.0, 1.0, 0.25}, {0.0, 1.0, 0.1}, Check::kSound, 12},
        // One output interval of n (or n + 1) unit steps.
        {"just inside: kMaxSteps solves",
         {0.0, n, n},
         {0.0, n, 1.0},
         Check::kSound,
         TimeStepper::kMaxSteps},
        {"just outside: one solve more",
         {0.0, n + 1, n + 1},
         {0.0, n + 1, 1.0},
         Check::kTooManySteps,
         0},
        // Many output intervals of one step each.
        {"inside with outputs",
         {0.0, n, 1.0},
         {0.0, n, 1.0},
         Check::kSound,
         TimeStepper::kMaxSteps},
        {"outside with outputs", {0.0, n + 1, 1.0}, {0.0, n + 1, 1.0}, Check::kTooManySteps, 0},
        {"start far before the end",
         {100.0, 400.0, 100.0},
         {-1e12, 400.0, 50.0},
         Check::kTooManySteps,
         0},
        {"caller-chosen steps are counted by the solver",
         {0.0, 1e12, 1.0},
         {0.0, 1e12, 0.0},
         Check::kSound,
         0},
        {"infinite start", {0.0, 1.0, 0.25}, {-inf, 1.0, 0.1}, Check::kNotFinite, 0},
        {"end not a number", {0.0, nan, 0.25}, {0.0, 1.0, 0.1}, Check::kNotFinite, 0},
        {"computation end not a number", {0.0, 1.0, 0.25}, {0.0, nan, 0.1}, Check::kNotFinite, 0},
        {"step not a number", {0.0, 1.0, 0.25}, {0.0, 1.0, nan}, Check::kNotFinite, 0},
        {"infinite output interval", {0.0, 1.0, inf}, {0.0, 1.0, 0.1}, Check::kNotFinite, 0},
        {"infinite first output", {inf, 1.0, 0.25}, {0.0, 1.0, 0.1}, Check::kNotFinite, 0},
        // The spare value is not stored and not used.
        {"spare not a number", {0.0, 1.0, 0.25, nan}, {0.0, 1.0, 0.1, nan}, Check::kSound, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TimeStepper stepper(row.output, row.computation);
        EXPECT_EQ(stepper.CheckRecords(), row.expected);
        if (row.solves > 0) {
            EXPECT_EQ(stepper.CountSolves(TimeStepper::kMaxSteps), row.solves);
            EXPECT_EQ(LoopSolves(stepper, TimeStepper::kMaxSteps), row.solves);
        }
        if (row.expected == Check::kTooManySteps) {
            EXPECT_EQ(stepper.CountSolves(TimeStepper::kMaxSteps), TimeStepper::kMaxSteps + 1);
        }
    }
}

TEST(TimeStepperTest, CountSolvesStopsAtItsLimit) {
    const TimeStepper stepper(TimeStepper::Times{0.0, 1.0, 0.25},
                              TimeStepper::Times{0.0, 1.0, 0.1});
    for (const std::int64_t limit : {1, 11, 12, 13}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(stepper.CountSolves(limit), std::min<std::int64_t>(12, limit + 1));
        EXPECT_EQ(LoopSolves(stepper, limit), stepper.CountSolves(limit));
    }
}

// The damaged problem files of the fixtures ask for about 7.6e11 and 2e10
// steps: their records are refused before a solve.
TEST(TimeStepperTest, DamagedProblemFilesAskForTooManySteps) {
    for (const char* name :
         {"stepper-steps.pbm", "transient-start-far-before-end/heat_transient.pbm"}) {
        SCOPED_TRACE(name);
        CProblemDoc doc;
        doc.MakeScratch();
        CFile file(std::string(CALVORA_FIXTURES_DIR) + "/damaged/" + name, CFile::modeRead);
        doc.ReadProblemFile(file);
        ASSERT_TRUE(doc.IsTransient());
        const TimeStepper stepper(doc.m_OutputTimes, doc.m_StepTimes);
        EXPECT_EQ(stepper.CheckRecords(), TimeStepper::RecordCheck::kTooManySteps);
    }
}

}  // namespace

// Following a source's stored times: each step of the loop "solve; stop when
// finished; else advance by StepToNextTime" lands on the next source time
// above the current one (clipped at the first output time and the end);
// past the last source time it goes to the end. Fixed steps ignore the
// source's times.
TEST(TimeStepperTest, StepsToTheNextSourceTime) {
    struct Row {
        const char* name;
        TimeStepper::Times output;       // t0, tEnd, dOut
        TimeStepper::Times computation;  // tStart, end, dt
        std::vector<float> times;
        std::vector<double> expected;  // the times after each step
    };
    const Row rows[] = {
        {"automatic, the source's times", {0, 3, -1}, {0, 3, -1}, {0, 1, 2, 3}, {1, 2, 3}},
        {"automatic, clipped at t0", {0.5, 3, -1}, {0, 3, -1}, {0, 1, 2, 3}, {0.5, 1, 2, 3}},
        {"automatic, source ends early", {0, 3, -1}, {0, 3, -1}, {0.25f, 1}, {0.25, 1, 3}},
        {"automatic, source runs on", {0, 1.5, -1}, {0, 1.5, -1}, {1, 2, 3}, {1, 1.5}},
        {"automatic, a start between times", {0, 3, -1}, {1.5, 3, -1}, {1, 2, 3}, {2, 3}},
        {"automatic, no source times", {0, 2, -1}, {0, 2, -1}, {}, {2}},
        {"fixed steps", {0, 1, 0.5}, {0, 1, 0.5}, {0.1f, 0.2f}, {0.5, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TimeStepper stepper(row.output, row.computation);
        std::vector<double> got;
        if (!stepper.HasCallerSteps()) got.push_back(stepper.GetCurrentTime());
        while (!stepper.IsFinished() && got.size() < 100) {
            const double step = stepper.StepToNextTime(row.times);
            EXPECT_EQ(step > 0, stepper.HasCallerSteps());
            stepper.Advance(step);
            got.push_back(stepper.GetCurrentTime());
        }
        ASSERT_EQ(got.size(), row.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], row.expected[i], 1e-12) << i;
        if (stepper.HasCallerSteps()) EXPECT_LE(stepper.StepToNextTime(row.times), 0.0);
    }
    // A time reached up to rounding counts as reached: the next step goes to
    // the time after it, never a step of a rounding error.
    const TimeStepper::Times automatic{0, 1, -1};
    TimeStepper stepper(automatic, automatic);
    const std::vector<float> times{0.1f, 0.3f};
    stepper.Advance(0.1f * (1 - 1e-12));
    EXPECT_NEAR(stepper.StepToNextTime(times), double{0.3f} - double{0.1f}, 1e-9);
    // FindFirstTimeAbove: bisection for the first greater time.
    const std::vector<float> list{0, 1, 1, 2};
    EXPECT_EQ(FindFirstTimeAbove(list, -1) - list.begin(), 0);
    EXPECT_EQ(FindFirstTimeAbove(list, 0) - list.begin(), 1);
    EXPECT_EQ(FindFirstTimeAbove(list, 1) - list.begin(), 3);
    EXPECT_EQ(FindFirstTimeAbove(list, 2) - list.begin(), 4);
    const std::vector<float> none;
    EXPECT_TRUE(FindFirstTimeAbove(none, 0) == none.end());
}
