#pragma once
// Label records of AC magnetic and AC conduction data documents, and the
// phasor items (amplitude and phase) that they use. Codec conventions are
// told in data/labels_electro.h, the composite item layout in
// data/labels_stress.h.

#include <cstdint>
#include <span>
#include <string>

#include "data/data_item.h"
#include "data/label_body.h"
#include "data/labels_stress.h"

// Single-precision vacuum constants of every AC conversion.
inline constexpr float kAcMu0 = 1.256637006008532e-06f;
inline constexpr float kAcInvMu0 = 795774.6875f;
inline constexpr float kAcEps0 = 8.854188215945413e-12f;
inline constexpr float kAcInvEps0 = 112940908544.0f;

// A phasor whose amplitude is a linear value (sub-item 0, a DataItemLinearRW)
// and whose phase is a single value (sub-item 1). Payload: [mask when the
// stored code is the full code], the amplitude's value, its two linear
// coefficients unless it is a formula (written as 0, read through
// LinearToFormula), the phase's value.
class DataLinearTrigRW : public DataItemSingleRW<float> {
  public:
    DataLinearTrigRW(int fullCode = 101, int plainCode = 100, double scale = 1.0);

    DataItemLinearRW& Amplitude() { return m_amplitude; }
    const DataItemLinearRW& Amplitude() const { return m_amplitude; }
    DataItemSingleRW<float>& Phase() { return m_phase; }
    const DataItemSingleRW<float>& Phase() const { return m_phase; }

    // The amplitude's test; the phase is not looked at.
    bool IsZeroIn(int index) const override;
    bool IsNonZeroIn(int index) const override;
    void GetLinear(float& a0, float& ax, float& ay) const { m_amplitude.GetLinear(a0, ax, ay); }
    void SetLinear(float a0, float ax, float ay) { m_amplitude.SetLinear(a0, ax, ay); }
    void ReadFromBody(const ItemRef& item) override;
    void WriteToBody(LabelBody& body) const override;
    // Own values (EqualValues) or either sub-item (NotEquals) differ.
    bool TrigDiffers(const DataLinearTrigRW& other) const;

    static void CheckPayload(const ItemRef& item, const std::string& where);

  private:
    DataItemLinearRW m_amplitude{0, 0, 1.0};
    DataItemSingleRW<float> m_phase{0, 0, 1.0};
};

// An AC area source: the source-kind word (bit 0 total current, bit 1
// serial conductors, bit 2 carried), then an amplitude (sub-item 0) and a
// phase (sub-item 1). Payload under 65/66: the kind word, [mask under the
// full code], amplitude, phase; under the accepted codes 20 and 60 the kind
// word is absent.
class DataAreaSourceTrigRW : public DataAreaSourceRW {
  public:
    DataAreaSourceTrigRW(int fullCode = 66, int plainCode = 65, double scale = 1.0);

    DataItemSingleRW<float>& Amplitude() { return m_amplitude; }
    const DataItemSingleRW<float>& Amplitude() const { return m_amplitude; }
    DataItemSingleRW<float>& Phase() { return m_phase; }
    const DataItemSingleRW<float>& Phase() const { return m_phase; }

    // The amplitude is zero and neither total current nor serial is set.
    bool IsZero() const override;
    void ReadSourceFromBody(const ItemRef& item, bool withKind) override;
    // Reads with the kind word (codes 65 and 66).
    void ReadFromBody(const ItemRef& item) override { ReadSourceFromBody(item, true); }
    void WriteToBody(LabelBody& body) const override;
    // SourceEquals of the base and Equals of both sub-items.
    bool TrigSourceEquals(const DataAreaSourceTrigRW& other) const;

    static void CheckPayload(const ItemRef& item, bool withKind, const std::string& where);

  private:
    DataItemSingleRW<float> m_amplitude{0, 0, 1.0};
    DataItemSingleRW<float> m_phase{0, 0, 1.0};
};

// AC magnetic block label. A record whose X reluctivity is 0 has no
// properties.
struct HEAreaBody {
    int frame = 0;
    int totalCurrent = 0;    // the source is the block's total current
    int serial = 0;          // the block's conductors are in series
    float reluctivityX = 0;  // 1/mu, m/H
    float reluctivityY = 0;
    float conductivity = 0;  // S/m
    DataAreaSourceTrigRW source{66, 65, 1.0};

    bool IsEmpty() const { return reluctivityX == 0; }

    // Items: 0/1 (the frame) with the reluctivities, 50 conductivity, 65/66
    // source with its kind word, legacy 20 and 60 (total current) without.
    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    void Decode(const DataEditor::Item& label);
    // Sets the source's kind bits 0 and 1 from the flags first.
    void Encode(LabelBody& body);
    void Encode(DataEditor::Item& label) { Encode(label.body); }
    bool Differs(const HEAreaBody& other) const;
};

// The one reading of a conducting AC magnetics block's source. A block
// with a conductivity that is neither a conductor of prescribed total
// current nor part of a circuit is driven by a voltage: its stored source
// amplitude is, in plane problems, the voltage U across the problem's depth
// l, in axisymmetric problems the voltage U per turn (volts either way).
// It drives the source current density J0 = sigma U / l (plane) or
// J0 = sigma U / (2 pi r) (axisymmetric). The solver's assembly, the
// post-processor's local values and integrals and the impedance wizard all
// take the value through this factor, so that the field, the shown
// densities, currents and voltages and the label sheet's caption agree.
//
// Answers k of J0 = k U (plane, A/m^2 per V) or of J0 r = k U
// (axisymmetric, A/m per V): sigma / l or sigma / (2 pi). A plane depth
// that is not a positive finite length drives nothing (0); the solver
// refuses such a problem before it asks.
double HEVoltageSourceFactor(double sigma, bool axisymmetric, double depth);

// AC conduction block label. A record whose X permittivity is 0 has no
// properties.
struct ECAreaBody {
    int frame = 0;
    float permittivityX = 0;  // absolute, F/m
    float permittivityY = 0;
    float conductivityX = 0;
    float conductivityY = 0;

    bool IsEmpty() const { return permittivityX == 0; }

    // Items: 0/1 (the frame) with the permittivities, 50 with the two
    // conductivities.
    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    void Decode(const DataEditor::Item& label);
    void Encode(LabelBody& body) const;
    void Encode(DataEditor::Item& label) const { Encode(label.body); }
    bool Differs(const ECAreaBody& other) const;
};

// Edge label of both AC kinds. Values are written whether or not they are
// zero.
struct HEEdgeBody {
    enum Kind {
        none = 0,
        dirichlet = 1,
        neumann = 2,
        floating = 3,
        evenPeriodic = 4,
        oddPeriodic = 5
    };

    int kind = none;
    DataLinearTrigRW dirichletValue{101, 100, 1.0};
    DataItemMultiRW<2> neumannValue{111, 110, 1.0};  // amplitude, phase

    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    void Decode(const DataEditor::Item& label);
    void Encode(LabelBody& body) const;
    void Encode(DataEditor::Item& label) const { Encode(label.body); }
    bool Differs(const HEEdgeBody& other) const;
};

// Vertex label of both AC kinds.
struct HENodeBody {
    enum Kind { none = 0, dirichlet = 1, loading = 2 };

    int kind = none;
    DataItemMultiRW<2> dirichletValue{201, 200, 1.0};  // amplitude, phase
    DataItemMultiRW<2> loadingValue{211, 210, 1.0};

    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    void Decode(const DataEditor::Item& label);
    void Encode(LabelBody& body) const;
    void Encode(DataEditor::Item& label) const { Encode(label.body); }
    bool Differs(const HENodeBody& other) const;
};
