/*
 * Turns a variation into the concrete values of one generated problem, and stores them. Which
 * fields count depends on the kind: a property change uses m_dPropertyValue, operation 0 the move
 * pair, operations 1 and 2 m_dTransform. Randomize, SetFromVector and SetNominal fill them by that
 * rule and GetValue reads them by it, so a new operation has to be added to setters and readers
 * together. m_dParameter and m_dParameter2 keep the optimiser's side of the same values.
 */
#include "labeltool/engine/change.h"

#include <cmath>
#include <stdexcept>

#include "base/crt_random.h"
#include "labeltool/engine/archive_helpers.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/tolerance_statistics.h"
#include "platform/archive.h"

void CLChange::Randomize(NominalReader* reader, CrtRandom& random) {
    if (!IsGeometric()) {
        if (m_labels.empty()) throw std::invalid_argument("property change without labels");
        if (m_bInPercent) {
            double base = 0;
            if (reader == nullptr || !reader->ReadNominal(m_labels[0], m_nPropertyCode, base)) {
                // Leaves before any random number is taken, so the earlier values stay and the
                // generator does not advance.
                return;
            }
            m_dBaseValue = base;
        }
    }
    // Drawn for every kind, even a free move, which does not use it. Skipping it there would shift
    // the sequence for all later draws from the same generator.
    const double g = GaussianRandom(random) / 3;
    if (!IsGeometric()) {
        m_dPropertyValue = g * m_dMaxOrTo;
        // The result is an absolute amount: with g 0.5, a maximum of 5 percent and a base value of
        // 200 it is 2.5 * 200 / 100 = 5.
        if (m_bInPercent) m_dPropertyValue = m_dPropertyValue * m_dBaseValue / 100;
        return;
    }
    switch (m_nGeometricOperation) {
        case 0:
            if (m_bFreeDirection) {
                const double w = GaussianRandom(random);
                // A free move takes m_dX as its reach and turns it by an angle drawn evenly over
                // the full circle; m_dY is not used.
                const double a = random.Next() / double(CrtRandom::kMax) * 6.283185307179586;
                m_dMoveX = m_dX * (w / 3) * std::cos(a);
                m_dMoveY = m_dX * (w / 3) * std::sin(a);
            } else {
                m_dMoveX = g * m_dX;
                m_dMoveY = g * m_dY;
            }
            return;
        case 1:
            m_dTransform = g * m_dAngleOrFactor;
            return;
        case 2:
            // This is the factor to the power g, so growing and shrinking are equally likely: for
            // factor 2, g = 1 gives 2, g = -1 gives 0.5 and g = 0 gives 1. The factor must be
            // positive for the logarithm.
            m_dTransform = std::exp(g * std::log(m_dAngleOrFactor));
            return;
        default:
            return;
    }
}

bool CLChange::SetFromVector(const std::vector<double>& values, std::size_t& cursor,
                             bool asCoordinates) {
    const std::size_t needed = IsFreeMove() ? 2 : 1;
    if (cursor + needed > values.size()) return false;
    const bool segmentMove = IsGeometric() && m_nGeometricOperation == 0 && !m_bFreeDirection;
    // Besides refusing a segment without length, this ensures that one of the two divisors below
    // is not zero. It comes before the cursor moves, so a refusal uses up no value.
    if (segmentMove && m_dFirstX == m_dX && m_dFirstY == m_dY) return false;
    const double t = values[cursor++];
    m_dParameter = t;
    if (!IsGeometric()) {
        m_dPropertyValue = t;
        return true;
    }
    if (m_nGeometricOperation != 0) {
        m_dTransform = t;
        return true;
    }
    if (m_bFreeDirection) {
        const double u = values[cursor++];
        // Squares are compared, so a component smaller than 1/10000 of m_dX becomes exactly 0. The
        // parameters keep the value as given.
        const double limit = 1e-8 * m_dX * m_dX;
        m_dMoveX = t * t < limit ? 0 : t;
        m_dParameter2 = u;
        m_dMoveY = u * u < limit ? 0 : u;
        return true;
    }
    if (asCoordinates) {
        // Turns a coordinate into the share of the way from the first end to the second, using y
        // when both ends have the same x. From x = 2 to x = 6, the coordinate 3 gives (2 - 3) / (2
        // - 6) = 0.25, and the x below is again 0.25 * 6 + 0.75 * 2 = 3.
        m_dParameter = m_dFirstX != m_dX ? (m_dFirstX - t) / (m_dFirstX - m_dX)
                                         : (m_dFirstY - t) / (m_dFirstY - m_dY);
    }
    const double p = m_dParameter;
    const double x = p * m_dX + (1 - p) * m_dFirstX;
    const double y = p * m_dY + (1 - p) * m_dFirstY;
    // Rounding can leave a tiny rest where the segment passes through zero; it is set to 0 when
    // small against the ends.
    m_dMoveX = x * x < 1e-8 * (m_dFirstX * m_dFirstX + m_dX * m_dX) ? 0 : x;
    m_dMoveY = y * y < 1e-8 * (m_dFirstY * m_dFirstY + m_dY * m_dY) ? 0 : y;
    return true;
}

void CLChange::SetNominal(NominalReader* reader) {
    if (!IsGeometric()) {
        if (m_bFromNominal) {
            m_dPropertyValue = m_dParameter = 0;
        } else if (m_bInPercent) {
            m_dPropertyValue = m_dParameter = 100;
        } else {
            if (m_labels.empty()) throw std::invalid_argument("property change without labels");
            double value = 0;
            if (reader != nullptr && reader->ReadNominal(m_labels[0], m_nPropertyCode, value)) {
                m_dPropertyValue = m_dParameter = value;
            } else {
                // Without a base value m_dPropertyValue keeps what it held; the sentinel in
                // m_dParameter marks the missing start.
                m_dParameter = kNoValue;
            }
        }
        return;
    }
    switch (m_nGeometricOperation) {
        case 1:
            m_dTransform = 0;
            m_dParameter = 0;
            return;
        case 2:
            m_dTransform = 1;
            m_dParameter = 0;
            return;
        default:
            break;
    }
    m_dMoveX = m_dMoveY = 0;
    if (m_bFreeDirection) {
        m_dParameter = m_dParameter2 = 0;
        return;
    }
    const double l = std::hypot(m_dX, m_dY);
    const double h = std::hypot(m_dFirstX, m_dFirstY);
    if (h + l == 0) {
        m_dParameter = kNoValue;
        return;
    }
    // If the zero move lies on the segment, its distances h and l from the two ends give its
    // share. Ends (-1, 0) and (3, 0) give p = 1 / 4 and x = 0.25 * 3 - 0.75 = 0.
    const double p = h / (h + l);
    const double x = p * m_dX + (1 - p) * m_dFirstX;
    const double y = p * m_dY + (1 - p) * m_dFirstY;
    // The point at p is zero only if the segment really passes there, within a hundredth of the
    // ends' size. Ends (1, 0) and (3, 0) give x = 1.5, so there is no start parameter, though the
    // move itself is still 0.
    m_dParameter = x * x + y * y <= 0.0001 * (h * h + l * l) ? p : kNoValue;
}

void CLChange::SetNeutral() {
    m_dPropertyValue = 0;
    m_dMoveX = m_dMoveY = 0;
    // A scale is neutral at 1, since 0 would shrink the shape to nothing.
    m_dTransform = IsGeometric() && m_nGeometricOperation == 2 ? 1 : 0;
}

double CLChange::GetValue(bool second) const {
    if (!IsGeometric()) return m_dPropertyValue;
    if (m_nGeometricOperation == 0) return second ? m_dMoveY : m_dMoveX;
    return m_dTransform;
}

std::string CLChange::GetValueText() const {
    if (IsGeometric() && m_nGeometricOperation == 0) {
        return FormatNumber(m_dMoveX) + ", " + FormatNumber(m_dMoveY);
    }
    return FormatNumber(GetValue(false));
}

void CLChange::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The reading branch below must keep this order. m_dBaseValue is not stored.
        ar << m_dMoveX << m_dMoveY << m_dTransform << m_dPropertyValue;
        CLVariation::Serialize(ar);
        ar << m_dParameter << m_dParameter2;
        return;
    }
    if (g_nLoadingVersion == kOldAnalysisFormatVersion) {
        // The variation has to be read first, because the values are taken from its limits.
        CLVariation::Serialize(ar);
        m_dMoveX = m_dX;
        m_dMoveY = m_dY;
        m_dTransform = m_dAngleOrFactor;
        m_dPropertyValue = m_dMaxOrTo;
        m_dParameter = m_dParameter2 = 0;
        return;
    }
    ar >> m_dMoveX >> m_dMoveY >> m_dTransform >> m_dPropertyValue;
    CLVariation::Serialize(ar);
    ar >> m_dParameter >> m_dParameter2;
}

void SerializeChanges(std::vector<CLChange>& changes, CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(changes.size());
    } else {
        // Least bytes per change, for the count check: in the newer format 32 are the four doubles
        // before the variation and 16 the two after it. A change to Serialize must be followed
        // here.
        const std::uint64_t minBytes =
            g_nLoadingVersion == kOldAnalysisFormatVersion ? 44 + 2 + 8 + 2 : 32 + 92 + 16;
        changes.assign(ReadBoundedCount(ar, minBytes, "change"), CLChange{});
    }
    for (auto& change : changes) change.Serialize(ar);
}
