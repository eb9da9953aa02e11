#pragma once
// CLValDescr: one result value an analysis collects from every generated
// problem (what is measured and where, how it is shown), with its tolerance
// limits and statistics or its optimisation goal.

#include <cstdint>
#include <string>
#include <vector>

#include "labeltool/engine/label_records.h"

class CArchive;

enum GoalType : int { kMaximize = 0, kMinimize = 1, kCloseTo = 2, kNoGoal = 3 };

struct CLValDescr {
    bool m_bPointValue = false;
    std::int32_t m_nQuantityCode = 0;
    double m_dTimeOrPhase = 0;
    bool m_bShowMaxMin = false;
    CLLabel m_label;
    bool m_bCompoundContour = false;
    std::int32_t m_nContourIndex = 0;
    std::string m_strName;
    std::int32_t m_nImage = 0;
    std::int32_t m_nColumnWidth = 70;
    // Tolerance analysis.
    double m_dMaxDeviation = 0;
    std::string m_strMaxDeviation;
    bool m_bInPercent = false;
    double m_dNominal = -123456.0;
    double m_dAverage = -123456.0;
    double m_dStandardDeviation = -123456.0;
    double m_dLowerLimit = -123456.0;
    double m_dUpperLimit = -123456.0;
    double m_dTolerance = -123456.0;
    double m_dDefects = -123456.0;
    double m_dMaximum = -123456.0;
    double m_dMinimum = -123456.0;
    std::int32_t m_nMissingResults = 0;
    // Optimisation.
    std::int32_t m_nGoalType = kNoGoal;
    double m_dGoalTarget = 0;

    std::string GetName() const { return m_strName; }
    // The sentinel's text, or the number's.
    std::string FormatValue(double value) const;
    // The max deviation in value units (a percentage of |nominal|).
    double GetMaxDeviation() const;
    // Probability, under a normal law with the statistics' average and
    // standard deviation, of a value outside nominal +- max deviation.
    void ComputeDefects();
    // The term the optimiser minimises: -x, x, (x - target)^2 + 0.01, or 0.
    double GoalObjective(double x) const;
    // "Maximize", "Minimize", "Close to 5", or empty.
    std::string GetGoalText() const;
    // Resets the statistics to "not computed" before a simulation.
    void ResetStatistics();
    // The layout depends on the analysis kind in use (g_nAnalysisKind).
    void Serialize(CArchive& ar);

    bool operator==(const CLValDescr&) const = default;
};

void SerializeValues(std::vector<CLValDescr>& values, CArchive& ar);
// The last value that is a goal, -1 when none.
int FindGoalValue(const std::vector<CLValDescr>& values);
// Appends a value; in an optimisation a new goal demotes the previous one
// (at most one goal). Returns the index of the demoted value, or -1.
int AddValue(std::vector<CLValDescr>& values, const CLValDescr& value);
bool HasDesignLimits(const std::vector<CLValDescr>& values);
