#pragma once
// Label records of heat-transfer data documents (steady and transient). The
// vertex label is NodeBody of data/labels_electro.h; codec conventions are
// told there.

#include <cstdint>
#include <span>
#include <string>

#include "data/data_item.h"
#include "data/label_body.h"
#include "data/labels_electro.h"

// Heat-transfer area label. A record whose conductivity is neither a curve
// nor a non-zero first value is an empty label.
struct HTAreaBody {
    int frame = 0;
    int nonlinearConductivity = 0;  // 1: the conductivity curve replaces the two values
    int nonlinearSpecificHeat = 0;  // 1: the specific-heat curve replaces the value
    float conductivity1 = 0;        // W/(m K)
    float conductivity2 = 0;
    DataItemSingleRW<float> heatSource{21, 20, 1.0};  // number, formula or curve of temperature
    float specificHeat = 0;
    float density = 0;
    LabelCurve conductivityCurve;  // cached first value: its first point's value
    LabelCurve specificHeatCurve;

    bool IsEmpty() const { return nonlinearConductivity == 0 && conductivity1 == 0; }

    // Items: 0/1 (the frame) with the conductivity curve (flag 0x4000) or
    // the two conductivities, 20/21 heat source, 31 density, 32 specific
    // heat (a curve with flag 0x4000), legacy 30 (specific heat with density
    // 1).
    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    void Decode(const DataEditor::Item& label);
    void Encode(LabelBody& body) const;
    void Encode(DataEditor::Item& label) const { Encode(label.body); }
    // Two empty records are equal; a changed mark on a material curve in
    // use is a difference; curve points are not compared.
    bool Differs(const HTAreaBody& other) const;
};

// Heat-transfer edge label.
struct HTEdgeBody {
    enum Kind {
        none = 0,
        temperatureKind = 1,
        combined = 2,
        floating = 3,
        evenPeriodic = 4,
        oddPeriodic = 5
    };
    // Bits of `combination` (kind 2).
    static constexpr int kHeatFlux = 1;
    static constexpr int kConvection = 2;
    static constexpr int kRadiation = 4;

    int kind = none;
    int combination = 0;
    DataItemLinearRW temperature{101, 100, 1.0};
    DataItemSingleRW<float> heatFlux{111, 110, 1.0};
    DataEdgeThirdRW convection{122, 121, 1.0};
    DataEdgeRadRW radiation{131, 130, 1.0};

    // Items: 100/101 temperature, 110/111 heat flux, 121/122 convection,
    // 130/131 radiation, legacy 120 (T, h, e), 140, 180, 181.
    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    void Decode(const DataEditor::Item& label);
    void Encode(LabelBody& body) const;
    void Encode(DataEditor::Item& label) const { Encode(label.body); }
    bool Differs(const HTEdgeBody& other) const;
};
