#pragma once
// CLChange: one variation as applied to one generated problem, with the
// values drawn or set for it.

#include <string>
#include <vector>

#include "labeltool/engine/variation.h"

class CArchive;
class CrtRandom;

struct CLChange : CLVariation {
    double m_dMoveX = 0;
    double m_dMoveY = 0;
    double m_dTransform = 0;  // rotation angle in degrees, or scale factor
    double m_dPropertyValue = 0;
    double m_dBaseValue = -123456.0;  // the property's base value, when read
    double m_dParameter = 0;          // the optimiser's coordinate
    double m_dParameter2 = 0;         // y of a free move

    // Takes the variation part over; the values stay.
    void CopyVariation(const CLVariation& variation) { CLVariation::operator=(variation); }

    // A tolerance draw: the variation's maximum is three standard deviations.
    // A property change in percent first reads the base value through
    // `reader`; when it cannot, nothing is drawn. A property change without
    // labels throws std::invalid_argument.
    void Randomize(NominalReader* reader, CrtRandom& random);
    // Takes the next value (two for a free move) from `values` at `cursor`.
    // Returns false, changing nothing, when the values run out or when a
    // move along a segment whose ends coincide is asked for (no position
    // on it can be told from a coordinate).
    bool SetFromVector(const std::vector<double>& values, std::size_t& cursor, bool asCoordinates);
    // The values that reproduce the base problem (the optimisation's start).
    void SetNominal(NominalReader* reader);
    // The neutral value: no change at all.
    void SetNeutral();
    // The value shown in tables: the property value, the move's x (y with
    // `second`), or the angle or factor.
    double GetValue(bool second) const;
    std::string GetValueText() const;
    // The four values, the variation, the two parameters; a file of format
    // 2000 holds only the variation, and the values are derived from it.
    void Serialize(CArchive& ar);

    bool operator==(const CLChange&) const = default;
};

void SerializeChanges(std::vector<CLChange>& changes, CArchive& ar);
