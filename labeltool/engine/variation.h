#pragma once
// CLVariation: one variation of a tolerance analysis or an optimisation: a
// label property that changes, or labelled shapes that move, rotate or
// scale, with its limits; and how it maps to optimisation variables.

#include <cstdint>
#include <string>
#include <vector>

#include "labeltool/engine/label_records.h"

class CArchive;

// Reads a property's present value in the base problem (the nominal value
// that percentages refer to). The engine's main-program connection
// implements it; false when the label or property cannot be read (the
// implementation has told the user why).
class NominalReader {
  public:
    virtual ~NominalReader() = default;
    virtual bool ReadNominal(const CLLabel& label, int propertyCode, double& value) = 0;
};

struct CLVariation {
    std::int32_t m_nKind = 1;  // 0 geometric, any other value a property variation
    std::int32_t m_nPropertyCode = 0;
    double m_dMaxOrTo = 0;  // tolerance: the maximum; optimisation: the upper end
    double m_dFrom = 0;     // optimisation: the lower end
    std::int32_t m_nGeometricOperation = 0;  // 0 move, 1 rotate, 2 scale
    bool m_bFreeDirection = false;
    double m_dX = 0;  // see the field table of the analysis documents
    double m_dY = 0;
    double m_dAngleOrFactor = 0;
    double m_dFirstX = 0;
    double m_dFirstY = 0;
    double m_dLowerAngleOrFactor = 0;
    bool m_bInPercent = false;
    bool m_bFromNominal = false;
    std::vector<CLLabel> m_labels;
    std::string m_strDescription;
    std::string m_strShortName;

    bool IsGeometric() const { return m_nKind == 0; }
    bool IsFreeMove() const {
        return IsGeometric() && m_nGeometricOperation == 0 && m_bFreeDirection;
    }

    // Rebuilds the description and the short name for the analysis kind in
    // use (g_nAnalysisKind).
    void UpdateTexts();
    // The limits as the variations list shows them.
    std::string GetRangeText() const;
    int GetImage() const;
    // The optimiser's bounds of the first variable. A property range in
    // percent is converted with the nominal value read through `reader`
    // (both bounds -123456 when it cannot be read); a property variation
    // without labels throws std::invalid_argument.
    void GetBounds(NominalReader* reader, double& lower, double& upper) const;
    // "Offset for X for A", "Rotation angle for A", ...
    std::string GetVariableName(int variable) const;
    // Tolerance limits turned into optimisation ranges (idempotent).
    void MakeRange();
    // kind, code, max or to, geometric operation, angle or factor, x, y;
    // then (format 2000, reading only) description, short name, in percent,
    // free direction, labels, or (otherwise) from, first x, first y, lower
    // angle or factor, description, short name, in percent, free direction,
    // from nominal, labels.
    void Serialize(CArchive& ar);

    bool operator==(const CLVariation&) const = default;
};

void SerializeVariations(std::vector<CLVariation>& variations, CArchive& ar);
// One optimisation variable per variation, two for a free move.
int CountVariables(const std::vector<CLVariation>& variations);
