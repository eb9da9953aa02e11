#pragma once
// Label records of stress-analysis data documents and the composite editable
// items that stress (and AC) labels use.
//
// Composite items carry their values in sub-items; their own single value is
// unused. On a body a composite item is: a 2-byte sub-item mask when the
// stored code is the full code (bit 2i a curve, bit 2i+1 a formula in
// sub-item i, counted from 0), then the fields of the item. Writers use the
// full code word with the mask when a sub-item holds a formula, when the
// item has no plain code, or when the item carries its polar-frame mark (bit
// 12, which only the full codes keep); otherwise the plain code word (bits
// 0-14) with the item's curve-present bit and no mask. Sub-item curves are
// refused on writing and reading (CArchiveException(badIndex)): they are
// never created and could not be read back as curves.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "data/data_item.h"
#include "data/label_body.h"

// Helpers of the composite items' writers (here and in the AC labels).
namespace CompositeDetail {
using SubList = std::initializer_list<const DataItemSingleRW<float>*>;
// Mask bits 2i+1 of the sub-items that hold formulas.
std::uint16_t FormulaMask(SubList subs);
// Throws CArchiveException(badIndex) when a sub-item has a curve.
void RefuseSubCurves(const DataItemSingle<float>& item, SubList subs);
// The code word the item is written with, given its formula mask.
std::uint16_t CompositeCodeWord(const DataItemSingleRW<float>& item, std::uint16_t mask);
// Whether a payload stored under this code word begins with the mask.
bool HasMask(std::uint16_t codeWord);
}  // namespace CompositeDetail

// Thermal strain: three expansion coefficients, the temperature difference
// (sub-item 0) and a second sub-item carried and compared but shown nowhere.
// Payload: [mask], alpha_x, alpha_y, alpha_z, sub-item 0, sub-item 1.
class DataStrainRW : public DataItemSingleRW<float> {
  public:
    DataStrainRW(int fullCode = 61, int plainCode = 60, double scale = 1.0);

    std::array<float, 3>& Expansion() { return m_alpha; }
    const std::array<float, 3>& Expansion() const { return m_alpha; }
    DataItemSingleRW<float>& SubItem(int index) { return m_sub[index]; }
    const DataItemSingleRW<float>& SubItem(int index) const { return m_sub[index]; }

    // Zero when all three coefficients are 0, whatever the sub-items hold.
    bool IsZeroIn(int index) const override;
    bool IsNonZeroIn(int index) const override;
    // The payload must be complete (see CheckPayload); errors without a
    // label name.
    void ReadFromBody(const ItemRef& item) override;
    void WriteToBody(LabelBody& body) const override;
    // Own values (EqualValues), coefficients or a sub-item (NotEquals) differ.
    bool StrainDiffers(const DataStrainRW& other) const;

    // Refuses an item whose payload is too short for what it announces.
    static void CheckPayload(const ItemRef& item, const std::string& where);

  private:
    std::array<float, 3> m_alpha{};
    DataItemSingleRW<float> m_sub[2];
};

// A vector of two linear values a0 + ax x + ay y (the body force): sub-item 0
// along X, 1 along Y. Payload: [mask], sub-item 0, sub-item 1, then, unless
// the item's own code word has the formula bit, four floats (ax of 0, ax of
// 1, ay of 0, ay of 1) that readers turn into the sub-items' formulas and
// writers write as zeros.
class DataVectorLinearRW : public DataItemSingleRW<float> {
  public:
    DataVectorLinearRW(int fullCode = 71, int plainCode = 70, double scale = 1.0);

    DataItemLinearRW& SubItem(int index) { return m_sub[index]; }
    const DataItemLinearRW& SubItem(int index) const { return m_sub[index]; }

    // Its own part and both sub-items are zero.
    bool IsZeroIn(int index) const override;
    bool IsNonZeroIn(int index) const override;
    void ReadFromBody(const ItemRef& item) override;
    void WriteToBody(LabelBody& body) const override;
    bool VectorDiffers(const DataVectorLinearRW& other) const;

    static void CheckPayload(const ItemRef& item, const std::string& where);

  private:
    DataItemLinearRW m_sub[2];
};

// N single values (force components; amplitude and phase in AC labels).
// Payload: [mask], sub-item 0 ... sub-item N-1. The polar frame of a force
// is the item's mark (GetMark / SetMark).
template <int N>
class DataItemMultiRW : public DataItemSingleRW<float> {
  public:
    DataItemMultiRW(int fullCode = 0, int plainCode = 0, double scale = 1.0);

    DataItemSingleRW<float>& SubItem(int index) { return m_sub[index]; }
    const DataItemSingleRW<float>& SubItem(int index) const { return m_sub[index]; }

    // Non-zero when its own part or any sub-item is not zero.
    bool IsNonZeroIn(int index) const override;
    bool IsZeroIn(int index) const override;
    void ReadFromBody(const ItemRef& item) override;
    void WriteToBody(LabelBody& body) const override;
    bool MultiDiffers(const DataItemMultiRW& other) const;

    static void CheckPayload(const ItemRef& item, const std::string& where);

  private:
    DataItemSingleRW<float> m_sub[N];
};

extern template class DataItemMultiRW<2>;

// Young's moduli, Poisson's ratios and shear modulus; 28 bytes on a body in
// this order.
struct ElasticityData {
    float ex = 0, ey = 0, ez = 0;
    float nux = 0, nuy = 0, nuz = 0;
    float g = 0;

    // All three moduli non-zero: only then does a block have properties.
    bool IsDefined() const { return ex != 0 && ey != 0 && ez != 0; }
    // True when all three moduli are non-zero and E_x and E_y differ to 5
    // digits; otherwise true unless E_x ~ E_z, nu_x ~ nu_y, nu_x ~ nu_z and
    // G ~ E_x / (2 (1 + nu_x)), all to 5 digits.
    bool IsOrthotropic() const;
    // When either side is defined, any of the seven floats differs.
    bool Differs(const ElasticityData& other) const;
};

// Allowable stresses: 0 tension X, 1 tension Y, 2 shear (positive), 3
// compression X, 4 compression Y, 5 shear (negative); 24 bytes on a body.
struct StressLimits {
    std::array<float, 6> value{};

    bool IsSymmetric() const;
    bool IsSet() const;
    bool Differs(const StressLimits& other) const;
};

// True when the value is not 0.
bool IsNonZero(float value);

// Block label. A block whose moduli are not all non-zero has no properties.
struct StressAreaBody {
    int frame = 0;
    ElasticityData elasticity;
    DataStrainRW thermalStrain{61, 60, 1.0};
    DataVectorLinearRW bodyForce{71, 70, 1.0};
    StressLimits limits;

    bool IsAnisotropic() const;

    // Items: 50/51 (and legacy 1) elasticity, 60/61 strain, 70/71 body force,
    // 91 limits (legacy 90: tension and compression).
    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    void Decode(const DataEditor::Item& label);
    void Encode(LabelBody& body) const;
    void Encode(DataEditor::Item& label) const { Encode(label.body); }
    bool Differs(const StressAreaBody& other) const;
};

// Edge label: prescribed displacements (a0, ax, ay per direction), pressure
// and surface force (sub-item 0 along X, 1 along Y).
struct SAEdgeBody {
    int frame = 0;
    int fixedX = 0;
    int fixedY = 0;
    std::array<float, 3> displacementX{};
    std::array<float, 3> displacementY{};
    DataItemLinearRW pressure{171, 170, 1.0};
    DataItemMultiRW<2> force{162, 160, 1.0};

    // Items: 150/152 X and 151/153 Y displacement, 160/162 (legacy 161)
    // force, 170/171 pressure.
    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    void Decode(const DataEditor::Item& label);
    // Sets the force's mark to the frame.
    void Encode(LabelBody& body);
    void Encode(DataEditor::Item& label) { Encode(label.body); }
    bool Differs(const SAEdgeBody& other) const;
};

// Vertex label: constraints, springs (k, d) and a concentrated force.
struct SANodeBody {
    int frame = 0;
    int constrainedX = 0;
    int constrainedY = 0;
    float displacementX = 0;
    float displacementY = 0;
    float springKX = 0, springDX = 0;
    float springKY = 0, springDY = 0;
    DataItemMultiRW<2> force{232, 230, 1.0};

    // Items: 220/222 and 221/223 displacements, 230/232 (legacy 231) force,
    // 240/242 and 241/243 springs.
    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    void Decode(const DataEditor::Item& label);
    // Sets the force's mark to the frame.
    void Encode(LabelBody& body);
    void Encode(DataEditor::Item& label) { Encode(label.body); }
    bool Differs(const SANodeBody& other) const;
};
