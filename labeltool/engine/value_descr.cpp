/*
 * Holds the behaviour of one collected result: its defect probability, its term in an
 * optimisation, its texts and its archive form, plus helpers for lists of such values. The global
 * analysis kind steers both the archive layout and the way a list accepts a new goal, so it has to
 * be set before either is used. Statistics arrive from ComputeValueStatistics, which fills the
 * fields and then calls ComputeDefects.
 */
#include "labeltool/engine/value_descr.h"

#include <cmath>

#include "labeltool/engine/archive_helpers.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_strings.h"
#include "labeltool/engine/tolerance_statistics.h"
#include "platform/archive.h"

namespace {

// The serial layout: four flags and ints, a double, the label (5), the
// one-byte flag, the contour index, the name (1), image and width.
constexpr std::uint64_t kMinValueBytes = 4 + 4 + 8 + 4 + 5 + 1 + 4 + 1 + 4 + 4;

}  // namespace

std::string CLValDescr::FormatValue(double value) const { return NumberToString(value); }

double CLValDescr::GetMaxDeviation() const {
    // The absolute nominal keeps the deviation positive: 5 percent of a nominal of -200 is 10.
    return m_bInPercent ? m_dMaxDeviation * std::fabs(m_dNominal) / 100 : m_dMaxDeviation;
}

void CLValDescr::ComputeDefects() {
    // A max deviation of 0 means no limit was set, so there is nothing to count defects against.
    if (m_dMaxDeviation == 0 || IsNoValue(m_dStandardDeviation) || IsNoValue(m_dAverage)) {
        m_dDefects = kNoValue;
        return;
    }
    const double d = GetMaxDeviation();
    if (m_dStandardDeviation == 0) {
        m_dDefects = 0;
        return;
    }
    const double sigma = m_dStandardDeviation;
    // One minus the probability of lying within the limits. With nominal and average 10, d = 0.5
    // and sigma = 0.25, the limits are 2 sigma away on both sides and the result is about 0.0455.
    m_dDefects = 1 - (NormalIntegral((m_dNominal + d - m_dAverage) / sigma) -
                      NormalIntegral((m_dNominal - d - m_dAverage) / sigma));
}

double CLValDescr::GoalObjective(double x) const {
    switch (m_nGoalType) {
        case kMaximize:
            return -x;
        case kMinimize:
            return x;
        case kCloseTo:
            // For x = 7 and a target of 5 this is 4.01. The added constant raises the minimum to
            // 0.01 without moving it from the target.
            return (x - m_dGoalTarget) * (x - m_dGoalTarget) + 0.01;
        default:
            return 0;
    }
}

std::string CLValDescr::GetGoalText() const {
    switch (m_nGoalType) {
        case kMaximize:
            return TgdString(590);
        case kMinimize:
            return TgdString(591);
        case kCloseTo:
            return std::string(TgdString(592)) + " " + FormatNumber(m_dGoalTarget);
        default:
            return {};
    }
}

// The max deviation and the goal are settings, not results, so they are kept.
void CLValDescr::ResetStatistics() {
    m_dNominal = m_dAverage = m_dStandardDeviation = m_dLowerLimit = m_dUpperLimit = m_dTolerance =
        m_dDefects = m_dMaximum = m_dMinimum = kNoValue;
    m_nMissingResults = 0;
}

void CLValDescr::Serialize(CArchive& ar) {
    // The kind is not stored with the value, so loading must run under the same g_nAnalysisKind as
    // saving, or the fields fall out of step.
    const int kind = g_nAnalysisKind;
    if (ar.IsStoring()) {
        if (kind == kToleranceAnalysis) ar << std::int32_t{1};
        ar.WriteBool32(m_bPointValue);
        ar << m_nQuantityCode << m_dTimeOrPhase;
        ar.WriteBool32(m_bShowMaxMin);
        m_label.Serialize(ar);
        ar.WriteBool8(m_bCompoundContour);
        ar << m_nContourIndex << m_strName << m_nImage << m_nColumnWidth;
        if (kind == kToleranceAnalysis) {
            ar << m_dMaxDeviation << m_strMaxDeviation;
            ar.WriteBool32(m_bInPercent);
            ar << m_dNominal << m_dStandardDeviation << m_dAverage << m_dLowerLimit
               << m_dUpperLimit << m_dTolerance << m_dDefects << m_dMaximum << m_dMinimum
               << m_nMissingResults;
        } else if (kind == kOptimization) {
            ar << m_nGoalType << m_dGoalTarget << m_nMissingResults;
        }
        return;
    }
    if (kind == kToleranceAnalysis) {
        std::int32_t marker = 0;
        // The marker is read only to move past it; its value is not used.
        ar >> marker;
    }
    m_bPointValue = ar.ReadBool32();
    ar >> m_nQuantityCode >> m_dTimeOrPhase;
    m_bShowMaxMin = ar.ReadBool32();
    m_label.Serialize(ar);
    m_bCompoundContour = ar.ReadBool8();
    ar >> m_nContourIndex >> m_strName >> m_nImage >> m_nColumnWidth;
    if (kind == kToleranceAnalysis) {
        ar >> m_dMaxDeviation >> m_strMaxDeviation;
        m_bInPercent = ar.ReadBool32();
        ar >> m_dNominal >> m_dStandardDeviation >> m_dAverage >> m_dLowerLimit >> m_dUpperLimit >>
            m_dTolerance >> m_dDefects >> m_dMaximum >> m_dMinimum >> m_nMissingResults;
    } else if (kind == kOptimization) {
        ar >> m_nGoalType >> m_dGoalTarget >> m_nMissingResults;
    }
}

void SerializeValues(std::vector<CLValDescr>& values, CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(values.size());
    } else {
        // Starting from default values matters: fields that the current kind's layout leaves out
        // keep their defaults instead of old contents.
        values.assign(ReadBoundedCount(ar, kMinValueBytes, "value"), CLValDescr{});
    }
    for (auto& value : values) value.Serialize(ar);
}

int FindGoalValue(const std::vector<CLValDescr>& values) {
    for (int i = static_cast<int>(values.size()) - 1; i >= 0; --i) {
        if (values[static_cast<std::size_t>(i)].m_nGoalType != kNoGoal) return i;
    }
    return -1;
}

int AddValue(std::vector<CLValDescr>& values, const CLValDescr& value) {
    int demoted = -1;
    if (g_nAnalysisKind == kOptimization && value.m_nGoalType != kNoGoal) {
        // The search runs before the new value is appended, otherwise it would find the new goal
        // itself. Appending at the end keeps the returned index valid.
        demoted = FindGoalValue(values);
        if (demoted >= 0) values[static_cast<std::size_t>(demoted)].m_nGoalType = kNoGoal;
    }
    values.push_back(value);
    return demoted;
}

bool HasDesignLimits(const std::vector<CLValDescr>& values) {
    for (const auto& v : values) {
        // Statistics not yet computed hold a negative sentinel, so they do not count as defects
        // here.
        if (v.m_dMaxDeviation > 0 || v.m_dDefects > 0) return true;
    }
    return false;
}
