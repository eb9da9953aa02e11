/*
 * Stores, reads and compares the block, edge and vertex labels of stress analysis, together with
 * the composite items they contain. A composite item is a payload with several sub-values,
 * preceded by a 16-bit mask in its full form; CheckPayload, ReadFromBody and WriteToBody of a type
 * must agree on that layout. Label Decode works on a copy and commits it after the last item,
 * while Encode swaps in a finished body. Edge and vertex labels keep one frame per record, which
 * Encode copies into the force item's mark, so those two Encode methods are not const.
 */
#include "data/labels_stress.h"

#include "base/numeric.h"
#include "data/labels_electro.h"
#include "platform/exceptions.h"

using namespace ItemFlags;
using namespace LabelCodec;

namespace CompositeDetail {

// Each sub-item owns two bits, and a formula sets the upper one, bit 2i + 1. Formulas in the first
// and second sub-items give 2 | 8 = 10; a formula in the second alone gives 8. The lower bit of a
// pair is not set here.
std::uint16_t FormulaMask(SubList subs) {
    std::uint16_t mask = 0;
    int i = 0;
    for (const DataItemSingleRW<float>* sub : subs) {
        if (sub->HasFormula()) mask |= static_cast<std::uint16_t>(1u << (2 * i + 1));
        ++i;
    }
    return mask;
}

// Writers call this before they append anything, so a refused item leaves the body without a
// partial record. FormulaMask has no way to express a sub-item curve, which would otherwise be
// lost silently.
void RefuseSubCurves(const DataItemSingle<float>& item, SubList subs) {
    for (const DataItemSingleRW<float>* sub : subs)
        if (sub->HasCurve())
            ThrowBadIndex({}, "item code " + std::to_string(item.Code()) +
                                  ": a sub-item curve cannot be stored");
}

// Chooses between the item's own code word and the shorter plain form. The plain form has no room
// for a mask, so a non-zero mask rules it out, as do a set mark and an item without a plain code.
// Otherwise the plain word is used with its top bit cleared and the curve-present bit carried
// over.
std::uint16_t CompositeCodeWord(const DataItemSingleRW<float>& item, std::uint16_t mask) {
    if (mask != 0 || item.GetMark() || (item.PlainCodeWord() & kCodeMask) == 0)
        return item.CodeWord();
    return static_cast<std::uint16_t>((item.PlainCodeWord() & 0x7FFF) |
                                      (item.CodeWord() & kCurvePresent));
}

// CheckPayload and WriteToBody both ask this, so the mask is written under the same condition
// under which it is checked for. ReadFromBody relies on SetCode giving the same answer.
bool HasMask(std::uint16_t codeWord) {
    return DataItemSingle<float>::IsSetCode(codeWord & kCodeMask);
}

}  // namespace CompositeDetail

using namespace CompositeDetail;

// ---- DataStrainRW ----

DataStrainRW::DataStrainRW(int fullCode, int plainCode, double scale)
    : DataItemSingleRW<float>(fullCode, plainCode, scale) {}

// Thermal strain is a coefficient times a temperature difference, so with three zero coefficients
// the item has no effect whatever its sub-values hold. StressAreaBody::Encode then leaves it out.
// The index is ignored.
bool DataStrainRW::IsZeroIn(int) const {
    return m_alpha[0] == 0 && m_alpha[1] == 0 && m_alpha[2] == 0;
}

bool DataStrainRW::IsNonZeroIn(int index) const { return !IsZeroIn(index); }

// Walks the payload in the order ReadFromBody consumes it: optional mask, three floats (12 bytes),
// two sub-values. A change to one method has to be made in the other and in WriteToBody.
void DataStrainRW::CheckPayload(const ItemRef& item, const std::string& where) {
    PayloadCheck check(item, where);
    // Without a stored mask the value 0 stands, which means that no sub-item is a formula.
    std::uint16_t mask = 0;
    if (HasMask(item.CodeWord())) mask = check.MaskWithoutCurves(2);
    check.Need(12, "expansion coefficients");
    check.SubValue(mask, 0, "temperature difference");
    check.SubValue(mask, 1, "second sub-item");
    check.End("second sub-item");
}

void DataStrainRW::ReadFromBody(const ItemRef& item) {
    // Repeats the check for direct callers, though with no label text for the error. It has to
    // come before SetCode, so that a bad payload throws while the item is still unchanged.
    CheckPayload(item, {});
    const bool full = SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    std::uint16_t mask = 0;
    if (full) ReadInt16FromStream(in, mask);
    // The mask must be applied before the sub-values are read, since it tells each one which form
    // to expect.
    for (int i = 0; i < 2; ++i) m_sub[i].ApplyMask(mask, i);
    for (float& alpha : m_alpha) ReadFloatFromStream(in, alpha);
    for (DataItemSingleRW<float>& sub : m_sub) ReadSubValue(in, sub);
}

void DataStrainRW::WriteToBody(LabelBody& body) const {
    // Curves are refused first; then the mask decides the code word, and the code word decides
    // whether the mask itself is stored.
    RefuseSubCurves(*this, {&m_sub[0], &m_sub[1]});
    const std::uint16_t mask = FormulaMask({&m_sub[0], &m_sub[1]});
    const std::uint16_t word = CompositeCodeWord(*this, mask);
    ItemDataStreamOut out;
    if (HasMask(word)) WriteInt16ToStream(out, mask);
    for (float alpha : m_alpha) WriteFloatToStream(out, alpha);
    for (const DataItemSingleRW<float>& sub : m_sub) WriteSubValue(out, sub);
    AppendStreamItem(body, out, word);
}

bool DataStrainRW::StrainDiffers(const DataStrainRW& other) const {
    return DiffersFrom(other) || m_alpha != other.m_alpha || m_sub[0].NotEquals(other.m_sub[0]) ||
           m_sub[1].NotEquals(other.m_sub[1]);
}

// ---- DataVectorLinearRW ----

DataVectorLinearRW::DataVectorLinearRW(int fullCode, int plainCode, double scale)
    : DataItemSingleRW<float>(fullCode, plainCode, scale) {}

// The item's own value counts as well as the two components, so a zero vector needs all three to
// be zero.
bool DataVectorLinearRW::IsZeroIn(int) const {
    return IsZero() && m_sub[0].IsZero() && m_sub[1].IsZero();
}

bool DataVectorLinearRW::IsNonZeroIn(int index) const { return !IsZeroIn(index); }

void DataVectorLinearRW::CheckPayload(const ItemRef& item, const std::string& where) {
    PayloadCheck check(item, where);
    std::uint16_t mask = 0;
    if (HasMask(item.CodeWord())) mask = check.MaskWithoutCurves(2);
    check.SubValue(mask, 0, "X component");
    check.SubValue(mask, 1, "Y component");
    // Four more floats follow the components unless the effective code word has the formula bit.
    // ReadFromBody makes the same decision from m_codeWord once SetCode has run.
    if (!(EffectiveCodeWord(item.CodeWord()) & kFormula)) check.Need(16, "linear coefficients");
    check.End("Y component");
}

void DataVectorLinearRW::ReadFromBody(const ItemRef& item) {
    CheckPayload(item, {});
    const bool full = SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    std::uint16_t mask = 0;
    if (full) ReadInt16FromStream(in, mask);
    for (int i = 0; i < 2; ++i) m_sub[i].ApplyMask(mask, i);
    for (DataItemLinearRW& sub : m_sub) ReadSubValue(in, sub);
    if (!(m_codeWord & kFormula)) {
        // The terms are interleaved by component, so each sub-item takes every second one. The
        // terms 1, 2, 3, 4 give the X component the pair (1, 3) and the Y component (2, 4). They
        // come after the sub-values in the payload, so the components already hold what was stored
        // for them.
        float terms[4] = {0, 0, 0, 0};  // ax of 0, ax of 1, ay of 0, ay of 1
        for (float& term : terms) ReadFloatFromStream(in, term);
        m_sub[0].LinearToFormula(terms[0], terms[2]);
        m_sub[1].LinearToFormula(terms[1], terms[3]);
    }
}

void DataVectorLinearRW::WriteToBody(LabelBody& body) const {
    RefuseSubCurves(*this, {&m_sub[0], &m_sub[1]});
    const std::uint16_t mask = FormulaMask({&m_sub[0], &m_sub[1]});
    const std::uint16_t word = CompositeCodeWord(*this, mask);
    ItemDataStreamOut out;
    if (HasMask(word)) WriteInt16ToStream(out, mask);
    // Zeros go out as linear terms because writing real ones would apply them twice on the next
    // read, once from the formula and once from the terms.
    for (const DataItemLinearRW& sub : m_sub) WriteSubValue(out, sub);
    // Readers expect the linear terms exactly when the stored word has no
    // formula bit; the terms already live in the sub-items' formulas.
    if (!(EffectiveCodeWord(word) & kFormula))
        for (int i = 0; i < 4; ++i) WriteFloatToStream(out, 0.0f);
    AppendStreamItem(body, out, word);
}

bool DataVectorLinearRW::VectorDiffers(const DataVectorLinearRW& other) const {
    return DiffersFrom(other) || m_sub[0].NotEquals(other.m_sub[0]) ||
           m_sub[1].NotEquals(other.m_sub[1]);
}

// ---- DataItemMultiRW<N> ----

template <int N>
DataItemMultiRW<N>::DataItemMultiRW(int fullCode, int plainCode, double scale)
    : DataItemSingleRW<float>(fullCode, plainCode, scale) {}

template <int N>
bool DataItemMultiRW<N>::IsNonZeroIn(int) const {
    // The item's own value is tested too, so zero components alone do not make the item zero.
    if (!IsZero()) return true;
    for (const DataItemSingleRW<float>& sub : m_sub)
        if (!sub.IsZero()) return true;
    return false;
}

template <int N>
bool DataItemMultiRW<N>::IsZeroIn(int index) const {
    return !IsNonZeroIn(index);
}

template <int N>
void DataItemMultiRW<N>::CheckPayload(const ItemRef& item, const std::string& where) {
    PayloadCheck check(item, where);
    std::uint16_t mask = 0;
    // The mask has two bits per component in 16 bits, so this layout can serve at most eight
    // components.
    if (HasMask(item.CodeWord())) mask = check.MaskWithoutCurves(N);
    for (int i = 0; i < N; ++i) check.SubValue(mask, i, "component");
    check.End("last component");
}

template <int N>
void DataItemMultiRW<N>::ReadFromBody(const ItemRef& item) {
    CheckPayload(item, {});
    const bool full = SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    std::uint16_t mask = 0;
    if (full) ReadInt16FromStream(in, mask);
    for (int i = 0; i < N; ++i) m_sub[i].ApplyMask(mask, i);
    for (DataItemSingleRW<float>& sub : m_sub) ReadSubValue(in, sub);
}

template <int N>
void DataItemMultiRW<N>::WriteToBody(LabelBody& body) const {
    // Sets the same bits as FormulaMask, but in a loop over N. Nothing reaches the body until
    // every component has passed the curve check.
    std::uint16_t mask = 0;
    for (int i = 0; i < N; ++i) {
        RefuseSubCurves(*this, {&m_sub[i]});
        if (m_sub[i].HasFormula()) mask |= static_cast<std::uint16_t>(1u << (2 * i + 1));
    }
    const std::uint16_t word = CompositeCodeWord(*this, mask);
    ItemDataStreamOut out;
    if (HasMask(word)) WriteInt16ToStream(out, mask);
    for (const DataItemSingleRW<float>& sub : m_sub) WriteSubValue(out, sub);
    AppendStreamItem(body, out, word);
}

template <int N>
bool DataItemMultiRW<N>::MultiDiffers(const DataItemMultiRW& other) const {
    if (DiffersFrom(other)) return true;
    for (int i = 0; i < N; ++i)
        if (m_sub[i].NotEquals(other.m_sub[i])) return true;
    return false;
}

// The member templates are defined in this source file, so other files can link only against the
// sizes instantiated here. Another N needs its own line.
template class DataItemMultiRW<2>;

// ---- ElasticityData, StressLimits ----

bool ElasticityData::IsOrthotropic() const {
    if (IsDefined() && !NearlyEqual(ex, ey, 5)) return true;
    // For an isotropic material the shear modulus follows from the others as E / (2 (1 + nu)):
    // 2e11 with 0.3 gives about 7.69e10. A g that is not close to this makes the material
    // orthotropic even when its moduli and ratios agree.
    const double isotropicG = static_cast<double>(ex) * 0.5 / (static_cast<double>(nux) + 1.0);
    return !(NearlyEqual(ex, ez, 5) && NearlyEqual(nux, nuy, 5) && NearlyEqual(nux, nuz, 5) &&
             NearlyEqual(g, isotropicG, 5));
}

bool ElasticityData::Differs(const ElasticityData& other) const {
    // Undefined records are equal whatever else they hold. Otherwise the comparison is exact,
    // unlike the tolerance in IsOrthotropic, so that a small edit still counts as a change.
    if (!IsDefined() && !other.IsDefined()) return false;
    return ex != other.ex || ey != other.ey || ez != other.ez || nux != other.nux ||
           nuy != other.nuy || nuz != other.nuz || g != other.g;
}

bool StressLimits::IsSymmetric() const {
    // Accepts the pattern that the two-number item 90 expands to, such as {100, 100, 0, 250, 250,
    // 0}.
    return value[0] == value[1] && value[2] == 0 && value[3] == value[4] && value[5] == 0;
}

bool StressLimits::IsSet() const {
    for (float v : value)
        if (v != 0) return true;
    return false;
}

bool StressLimits::Differs(const StressLimits& other) const {
    // Limits that compare unequal to themselves, such as NaN, count as different.
    for (std::size_t i = 0; i < value.size(); ++i)
        if (!(value[i] == other.value[i])) return true;
    return false;
}

bool IsNonZero(float value) { return value != 0; }

// ---- StressAreaBody ----

bool StressAreaBody::IsAnisotropic() const {
    // One direction-dependent property is enough. The expansion coefficients are compared exactly,
    // whereas the elasticity test allows a tolerance.
    const std::array<float, 3>& alpha = thermalStrain.Expansion();
    return elasticity.IsOrthotropic() || !(alpha[0] == alpha[1] && alpha[1] == alpha[2]) ||
           !limits.IsSymmetric();
}

void StressAreaBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    StressAreaBody work(*this);
    ForEachItem(
        body,
        [&](const ItemRef& item) {
            switch (item.Code()) {
                // Codes 1 and 50 are read alike, and only 51 sets the frame. Encode writes 50 or
                // 51, so a record read from code 1 is stored under a different code.
                case 51:
                case 1:
                case 50: {
                    float e[7];
                    ReadFloats(item, e, where);
                    if (item.Code() == 51) work.frame = 1;
                    // The braces fill the members by position, so the order of ElasticityData's
                    // fields and the order in which Encode lists them have to stay in step.
                    work.elasticity = ElasticityData{e[0], e[1], e[2], e[3], e[4], e[5], e[6]};
                    break;
                }
                case 60:
                case 61:
                    // Checked here with `where` so that an error can name the label; the check
                    // inside ReadFromBody has no such text.
                    DataStrainRW::CheckPayload(item, where);
                    work.thermalStrain.ReadFromBody(item);
                    break;
                case 70:
                case 71:
                    DataVectorLinearRW::CheckPayload(item, where);
                    work.bodyForce.ReadFromBody(item);
                    break;
                // Two numbers are spread over the six limits: 100 and 250 become {100, 100, 0,
                // 250, 250, 0}. Encode stores them as the six-number item 91.
                case 90: {
                    float tc[2];
                    ReadFloats(item, tc, where);
                    work.limits.value = {tc[0], tc[0], 0, tc[1], tc[1], 0};
                    break;
                }
                case 91:
                    ReadFloats(item, work.limits.value, where);
                    break;
                default:
                    ThrowUndefinedItem(item, where, "a stress-analysis block label");
            }
        },
        where);
    *this = work;
}

void StressAreaBody::Decode(const DataEditor::Item& label) {
    Decode(label.body, LabelWhere(label));
}

void StressAreaBody::Encode(LabelBody& body) const {
    LabelBody out;
    // Elasticity decides whether the label exists at all. Without it strain, body force and limits
    // are dropped, which is why Differs treats two such records as equal.
    if (elasticity.IsDefined()) {
        const ElasticityData& e = elasticity;
        const float values[7] = {e.ex, e.ey, e.ez, e.nux, e.nuy, e.nuz, e.g};
        AppendFloats(out, static_cast<std::uint16_t>(frame == 1 ? 51 : 50), values);
        if (thermalStrain.IsNonZeroIn(0)) thermalStrain.WriteToBody(out);
        if (bodyForce.IsNonZeroIn(0)) bodyForce.WriteToBody(out);
        if (limits.IsSet()) AppendFloats(out, 91, limits.value);
    }
    body.swap(out);
}

bool StressAreaBody::Differs(const StressAreaBody& other) const {
    if (!elasticity.IsDefined() && !other.elasticity.IsDefined()) return false;
    return elasticity.Differs(other.elasticity) || bodyForce.VectorDiffers(other.bodyForce) ||
           limits.Differs(other.limits) || thermalStrain.StrainDiffers(other.thermalStrain) ||
           frame != other.frame;
}

// ---- SAEdgeBody ----

void SAEdgeBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    SAEdgeBody work(*this);
    ForEachItem(
        body,
        [&](const ItemRef& item) {
            switch (item.Code()) {
                case 150:
                case 152:
                    // The flag records that the direction is constrained, so a prescribed
                    // displacement of zero stays distinct from a free direction.
                    ReadFloats(item, work.displacementX, where);
                    if (item.Code() == 152) work.frame = 1;
                    work.fixedX = 1;
                    break;
                case 151:
                case 153:
                    ReadFloats(item, work.displacementY, where);
                    if (item.Code() == 153) work.frame = 1;
                    work.fixedY = 1;
                    break;
                case 160:
                case 161:
                case 162:
                    DataItemMultiRW<2>::CheckPayload(item, where);
                    // The frame can come from the code itself, 161, or from the mark in the item's
                    // code word, which is known only after ReadFromBody.
                    if (item.Code() == 161) work.frame = 1;
                    work.force.ReadFromBody(item);
                    if (work.force.GetMark()) work.frame = 1;
                    break;
                case 170:
                case 171:
                    CheckLinearItem(item, where);
                    work.pressure.ReadFromBody(item);
                    break;
                default:
                    ThrowUndefinedItem(item, where, "a stress-analysis edge label");
            }
        },
        where);
    *this = work;
}

void SAEdgeBody::Decode(const DataEditor::Item& label) { Decode(label.body, LabelWhere(label)); }

void SAEdgeBody::Encode(LabelBody& body) {
    // Must precede force.WriteToBody: the mark makes CompositeCodeWord choose the full code word,
    // and Decode gets the polar frame back from it.
    force.SetMark(frame == 1);
    const bool polar = frame == 1;
    LabelBody out;
    if (fixedX) AppendFloats(out, polar ? 152 : 150, displacementX);
    if (fixedY) AppendFloats(out, polar ? 153 : 151, displacementY);
    // Pressure is left out when both directions are constrained, in line with Differs, which
    // ignores it in that case.
    if (!pressure.IsZero() && !(fixedX && fixedY)) pressure.WriteToBody(out);
    if (force.IsNonZeroIn(0)) force.WriteToBody(out);
    body.swap(out);
}

bool SAEdgeBody::Differs(const SAEdgeBody& other) const {
    // With frame and flags equal, the tests that follow look only at what matters for the
    // constrained directions. With X fixed and Y free, they compare displacementX, the pressure
    // and the Y force.
    if (frame != other.frame || fixedX != other.fixedX || fixedY != other.fixedY) return true;
    if (fixedX && displacementX != other.displacementX) return true;
    if (fixedY && displacementY != other.displacementY) return true;
    // With both directions prescribed, loads no longer distinguish the labels.
    if (fixedX && fixedY) return false;
    if (pressure.NotEquals(other.pressure)) return true;
    if (!fixedX && force.SubItem(0).NotEquals(other.force.SubItem(0))) return true;
    if (!fixedY && force.SubItem(1).NotEquals(other.force.SubItem(1))) return true;
    return false;
}

// ---- SANodeBody ----

void SANodeBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    SANodeBody work(*this);
    ForEachItem(
        body,
        [&](const ItemRef& item) {
            const int code = item.Code();
            switch (code) {
                case 220:
                case 222:
                case 221:
                case 223: {
                    float d[1];
                    ReadFloats(item, d, where);
                    // Codes 222 and 223 are the polar twins of 220 and 221, so one comparison
                    // gives the frame and the parity gives the direction: even is X, odd is Y.
                    if (code >= 222) work.frame = 1;
                    if (code == 220 || code == 222) {
                        work.constrainedX = 1;
                        work.displacementX = d[0];
                    } else {
                        work.constrainedY = 1;
                        work.displacementY = d[0];
                    }
                    break;
                }
                case 230:
                case 231:
                case 232:
                    DataItemMultiRW<2>::CheckPayload(item, where);
                    // One polar item makes the whole vertex polar, and Encode then writes its
                    // other items with polar codes too.
                    if (code == 231) work.frame = 1;
                    work.force.ReadFromBody(item);
                    if (work.force.GetMark()) work.frame = 1;
                    break;
                case 240:
                case 242:
                case 241:
                case 243: {
                    float kd[2];
                    ReadFloats(item, kd, where);
                    // Same numbering scheme as the displacements: 240 and 242 are X, 241 and 243
                    // are Y, and the upper pair is polar.
                    if (code >= 242) work.frame = 1;
                    if (code == 240 || code == 242) {
                        work.springKX = kd[0];
                        work.springDX = kd[1];
                    } else {
                        work.springKY = kd[0];
                        work.springDY = kd[1];
                    }
                    break;
                }
                default:
                    ThrowUndefinedItem(item, where, "a stress-analysis vertex label");
            }
        },
        where);
    *this = work;
}

void SANodeBody::Decode(const DataEditor::Item& label) { Decode(label.body, LabelWhere(label)); }

void SANodeBody::Encode(LabelBody& body) {
    // As for edges, the mark has to be set before the force is written, or the item would not
    // carry the polar frame.
    force.SetMark(frame == 1);
    const bool polar = frame == 1;
    LabelBody out;
    // A constraint takes precedence over a spring in the same direction. With constrainedX set and
    // springKX 5, item 220 or 222 is written and the spring is not. A spring whose springKX is 0
    // is skipped together with its springDX.
    if (constrainedX) {
        const float d[1] = {displacementX};
        AppendFloats(out, polar ? 222 : 220, d);
    } else if (springKX != 0) {
        const float kd[2] = {springKX, springDX};
        AppendFloats(out, polar ? 242 : 240, kd);
    }
    // The Y direction is decided independently, so a vertex can be constrained in X and sprung in
    // Y.
    if (constrainedY) {
        const float d[1] = {displacementY};
        AppendFloats(out, polar ? 223 : 221, d);
    } else if (springKY != 0) {
        const float kd[2] = {springKY, springDY};
        AppendFloats(out, polar ? 243 : 241, kd);
    }
    if (force.IsNonZeroIn(0)) force.WriteToBody(out);
    body.swap(out);
}

bool SANodeBody::Differs(const SANodeBody& other) const {
    if (frame != other.frame || constrainedX != other.constrainedX ||
        constrainedY != other.constrainedY)
        return true;
    if (constrainedX && displacementX != other.displacementX) return true;
    if (constrainedY && displacementY != other.displacementY) return true;
    // Spring and force are compared only in a free direction, because a prescribed displacement
    // overrides them there. With X constrained, a changed springKX or X force is not a difference.
    if (!constrainedX && (springKX != other.springKX || springDX != other.springDX ||
                          force.SubItem(0).NotEquals(other.force.SubItem(0))))
        return true;
    if (!constrainedY && (springKY != other.springKY || springDY != other.springDY ||
                          force.SubItem(1).NotEquals(other.force.SubItem(1))))
        return true;
    return false;
}
