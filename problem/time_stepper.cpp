/*
 * Walks a solve through time, holding the current and the previous time. Fixed steps divide the
 * way to the next output time evenly; otherwise the caller passes each step to Advance, with
 * StepToNextTime to propose one. An output interval of zero finishes at once and never moves.
 */
#include "problem/time_stepper.h"

#include <algorithm>
#include <cmath>

#include "problem/problem_doc.h"

namespace {

TimeStepper::Times TimesOf(const TimeRecord& record) {
    return {record.m_fStart, record.m_fEnd, record.m_fInterval, record.m_fSpare};
}

}  // namespace

TimeStepper::TimeStepper(const TimeRecord& output, const TimeRecord& computation)
    : TimeStepper(TimesOf(output), TimesOf(computation)) {}

TimeStepper::TimeStepper(const Times& output, const Times& computation)
    : m_Output(output),
      m_Computation(computation),
      m_dPrevious(computation.first),
      m_dCurrent(computation.first) {
    // Fixed steps leave the start time here already; with caller steps, zero changes nothing.
    Advance(0.0);
}

TimeStepper::TimeStepper() : TimeStepper(Times{}, Times{}) {}

void TimeStepper::Advance(double x) {
    if (m_Output.interval == 0.0) return;
    if (HasCallerSteps()) {
        AdvanceByCaller(x);
    } else {
        AdvanceFixed();
    }
}

// A step that would jump over the first output time stops on it: from 0, with that time at 1, a
// step of 1.5 gives 1. A negative step shortens the last one and keeps m_dPrevious.
void TimeStepper::AdvanceByCaller(double x) {
    if (x > 0.0) {
        m_dPrevious = m_dCurrent;
        m_dCurrent += x;
        const double t0 = m_Output.first;
        if (m_dPrevious < t0 && t0 < m_dCurrent) m_dCurrent = t0;
        if (m_dCurrent > m_Output.end) m_dCurrent = m_Output.end;
    } else if (x < 0.0) {
        m_dCurrent += x;
    }
}

void TimeStepper::AdvanceFixed() {
    const double t0 = m_Output.first;
    const double tEnd = m_Output.end;
    const double dOut = m_Output.interval;
    const double dt = m_Computation.interval;

    m_dPrevious = m_dCurrent;
    double next = tEnd;
    if (dOut > 0.0) {
        double k = std::floor((m_dPrevious - t0) / dOut + kOutputIndexRounding);
        if (!(k > 0.0)) k = 0.0;
        next = t0 + dOut * k;
        if (next > tEnd - kEndSnap * dOut) next = tEnd;
    }
    double m = std::floor((next - m_dCurrent) / dt + kStepCountRounding);
    if (!(m > 1.0)) m = 1.0;
    // Takes one of m equal parts, so the last lands exactly on the target: from 0 to 1, m = 4
    // gives 0.25 and m = 1 gives 1.
    const double current = next + (m_dCurrent - next) * (m - 1.0) / m;
    // A step below the resolution of the time would repeat forever.
    m_dCurrent = current == m_dPrevious ? next : current;
}

bool TimeStepper::IsFinished() const {
    if (m_Output.interval == 0.0) return true;
    const double tEnd = m_Output.end;
    if (!(m_dCurrent < tEnd)) return true;
    return m_dCurrent > tEnd - kEndSlack * (m_dCurrent - m_dPrevious);
}

TimeStepper::RecordCheck TimeStepper::CheckRecords() const {
    for (const Times* record : {&m_Output, &m_Computation}) {
        if (!std::isfinite(record->first) || !std::isfinite(record->end) ||
            !std::isfinite(record->interval))
            return RecordCheck::kNotFinite;
    }
    if (HasCallerSteps()) return RecordCheck::kSound;
    return CountSolves(kMaxSteps) > kMaxSteps ? RecordCheck::kTooManySteps : RecordCheck::kSound;
}

// Steps a copy, so this stepper stays put. Counting stops at limit + 1, enough for CheckRecords to
// see the limit exceeded.
std::int64_t TimeStepper::CountSolves(std::int64_t limit) const {
    TimeStepper copy = *this;
    std::int64_t solves = 1;
    while (!copy.IsFinished() && solves <= limit) {
        copy.Advance(0.0);
        ++solves;
    }
    return solves;
}

bool TimeStepper::IsOutputTime() const {
    if (m_Output.interval == 0.0 || IsFinished() || HasCallerSteps()) return true;
    const double dOut = m_Output.interval;
    if (!(dOut > 0.0)) return true;
    const double t0 = m_Output.first;
    const double tolerance = kOutputTolerance * m_Computation.interval;
    return m_dCurrent > t0 - tolerance && std::fabs(std::fmod(m_dCurrent - t0, dOut)) < tolerance;
}

// Needs ascending times for the binary search; a time equal to the given one is passed over.
std::vector<float>::const_iterator FindFirstTimeAbove(const std::vector<float>& times,
                                                      double time) {
    return std::upper_bound(times.begin(), times.end(), time,
                            [](double t, float value) { return t < static_cast<double>(value); });
}

double TimeStepper::StepToNextTime(const std::vector<float>& times) const {
    if (!HasCallerSteps()) return 0.0;
    if (IsFinished()) return std::min(0.0, m_Output.end - m_dCurrent);
    for (auto it = FindFirstTimeAbove(times, m_dCurrent); it != times.end(); ++it) {
        const double t = *it;
        // Listed times are floats, so the current time can fall just short of one already reached;
        // the relative margin skips it instead of returning a tiny step.
        if (t - m_dCurrent > kReachedTime * std::fabs(t)) return t - m_dCurrent;
    }
    return m_Output.end - m_dCurrent;
}
