#include "problem/time_stepper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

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

}  // namespace
