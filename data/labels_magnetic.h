#pragma once
// Label records of magnetostatic (and transient magnetic) data documents.
// The vertex label is NodeBody of data/labels_electro.h; codec conventions
// (length checks, all-or-nothing decode and encode) are told there.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "data/data_item.h"
#include "data/label_body.h"
#include "data/labels_electro.h"

// Carried unchanged from decode to encode (items 220/221, 16 bytes: the
// flag as a 32-bit integer, then three floats); the pages neither show nor
// change it.
struct MSExtraRecord {
    std::int32_t flag = 0;
    std::array<float, 3> value{};

    // Two records whose first float is 0 are equal; else flags and first
    // floats must match and, with the flag set, the other two floats too.
    bool Differs(const MSExtraRecord& other) const;
};

// Magnetostatic area label. A record that is not nonlinear and whose first
// reluctivity is 0 is an empty label.
struct MSAreaBody {
    int nonlinear = 0;       // 1: the magnetisation curve replaces the reluctivities
    int frame = 0;           // 0 Cartesian, 1 polar
    int totalCurrent = 0;    // source kind bit 0: the value is the area's total current
    int optionC = 0;         // source kind bit 2 (written only with total current)
    int serial = 0;          // source kind bit 1: serial conductors
    float reluctivity1 = 0;  // 1/mu, m/H
    float reluctivity2 = 0;
    DataAreaSourceRW source{66, 65, 1.0};
    float coerciveX = 0;  // A/m
    float coerciveY = 0;
    // Its cached first value (EmptyValue) holds the initial reluctivity; a
    // decoded curve takes its first point's slope there.
    LabelCurve curve;
    float conductivity = 0;  // S/m, transient problems
    MSExtraRecord extra;

    bool IsEmpty() const { return nonlinear == 0 && reluctivity1 == 0; }

    // Items: 0/1 (the frame) with the curve (flag 0x4000) or the two
    // reluctivities, 50 conductivity, 65/66 source with its kind word,
    // legacy 20/21 and 60 (total current) without it, 40 coercive force,
    // 220/221 extra record.
    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    void Decode(const DataEditor::Item& label);
    // Sets the source's kind bits from the three options first.
    void Encode(LabelBody& body);
    void Encode(DataEditor::Item& label) { Encode(label.body); }
    // Two empty records are equal. A changed mark on either curve is a
    // difference; the curves' points are not compared.
    bool Differs(const MSAreaBody& other) const;
};

// Magnetostatic edge label: the electrostatic edge record and codes.
struct MSEdgeBody : EdgeBody {};

// Vacuum permeability in the form the area page converts with.
inline constexpr double kPageMu0 = 1.2566370614359173e-6;

// What the area page shows or stores when its nonlinear box changes.
// - becameNonlinear: `value` is the shown permeability (relative or
//   absolute); the answer is the initial reluctivity (m/H) for the curve's
//   cached first value. A permeability that is not positive counts as 1
//   (relative) or mu0 (absolute).
// - else: `value` is the curve's cached first value (a reluctivity); the
//   answer is the permeability to show in the page's units. A reluctivity
//   that is not positive gives the neutral permeability: 1 (relative) or mu0
//   (absolute).
float NonlinearSwitchValue(bool becameNonlinear, float value, bool relativeUnits);
