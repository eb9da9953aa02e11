/*
 * Fills read-only items and evaluates them. An item takes its content either from a label body
 * (code word, then a sub-item mask for composite items with a full code, then the payload) or from
 * an editable item, and the flags of its code word decide whether a curve, a formula or a plain
 * float is used. The code word or mask therefore has to be in place before the payload is read.
 * Evaluation binds t and the point into the item's own formula object and puts the defaults back
 * afterwards, so const calls on one item still share state.
 */
#include "data/readonly_item.h"

#include <istream>
#include <sstream>

#include "data/formula.h"
#include "platform/exceptions.h"

using namespace ItemFlags;

namespace {

// Binds t back to the item's default t and, when the call bound a point,
// the point back to the default point, however the evaluation ends.
class RestoreDefaults {
  public:
    RestoreDefaults(Formula& formula, const DataItemSingle<float>& item, bool pointBound)
        : m_formula(formula), m_item(item), m_pointBound(pointBound) {}
    // The defaults are fetched from the item here, not saved on entry, so the formula ends up with
    // whatever the item holds as defaults at that moment.
    ~RestoreDefaults() {
        SetFormulaTime(m_formula, m_item.DefaultT());
        if (m_pointBound) SetFormulaPoint(m_formula, m_item.DefaultX(), m_item.DefaultY());
    }
    RestoreDefaults(const RestoreDefaults&) = delete;
    RestoreDefaults& operator=(const RestoreDefaults&) = delete;

  private:
    Formula& m_formula;
    const DataItemSingle<float>& m_item;
    bool m_pointBound;
};

// An empty curve counts as 0 instead of reading a first point that does not exist.
float FirstCurveValue(const MaterialCurve& curve) {
    return curve.Count() > 0 ? curve.Points().front().y : 0.0f;
}

// Reads a composite payload's sub-item mask (for a full code) into the
// sub-items, in index order.
void ReadMask(std::istream& in, std::uint16_t codeWord,
              std::initializer_list<DataItemSingle<float>*> subItems) {
    // A plain code has no mask on the body, so nothing may be consumed: the next bytes already
    // belong to the payload.
    if (!DataItemSingle<float>::IsSetCode(codeWord & kCodeMask)) return;
    std::uint16_t mask = 0;
    ReadInt16FromStream(in, mask);
    int index = 0;
    // The position in the list picks the bits: mask 0x0008 is bit 3, a formula in sub-item 1. This
    // has to happen before the sub-items read their payloads, since ReadPayload goes by the flags
    // set here.
    for (DataItemSingle<float>* subItem : subItems) subItem->ApplyMask(mask, index++);
}

}  // namespace

MaterialCurve MaterialCurveOf(const LabelCurve& curve, const std::string& where) {
    // A curve that lost points while it was decoded is refused, because the shortened curve would
    // give different values without notice.
    if (curve.pointsLeftOut != 0)
        ThrowBadIndex(where, "material curve: " + std::to_string(curve.pointsLeftOut) +
                                 " stored points are out of order, not finite or missing");
    // Through the stored layout, so that the computing curve is refused and
    // kept exactly as one read from the body.
    std::ostringstream out(std::ios::binary);
    WriteCurveToStream(out, curve);
    std::istringstream in(out.str(), std::ios::binary);
    MaterialCurve result;
    result.ReadFromStream(in, where);
    return result;
}

// ---- DataItemSingleRO<float> ----

DataItemSingleRO<float>::DataItemSingleRO() : DataItemSingle<float>(0, 1.0) {}

DataItemSingleRO<float>::DataItemSingleRO(int code, double scale)
    : DataItemSingle<float>(code, scale) {}

// Delegating to the default constructor completes the object first, so its destructor runs if
// CopyFrom throws.
DataItemSingleRO<float>::DataItemSingleRO(const DataItemSingleRO& other) : DataItemSingleRO() {
    DataItemSingleRO::CopyFrom(other);
}

DataItemSingleRO<float>& DataItemSingleRO<float>::operator=(const DataItemSingleRO& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

DataItemSingleRO<float>::~DataItemSingleRO() = default;

// A curve in use wins over a formula, and a formula over the plain value. The curve depends on
// curveArg alone, the formula on t, x and y; the scale is applied to any of the three at the end.
float DataItemSingleRO<float>::ValueAt(double t, double x, double y, double curveArg) const {
    double result;
    if (m_codeWord & kCurveInUse) {
        result = curveArg == kNotGiven ? FirstCurveValue(m_curve) : m_curve.Value(curveArg);
    } else if ((m_codeWord & kFormula) && m_formula) {
        // No time given means the default time, as for the editable item: the
        // not-given marker itself would enter the formula as a number.
        SetFormulaTime(*m_formula, t == kNotGiven ? m_defaultT : t);
        SetFormulaPoint(*m_formula, x, y);
        // The guard lives until the branch ends, after the result is taken. Without it a later
        // CurrentValue would evaluate at this call's t and point.
        RestoreDefaults restore(*m_formula, *this, x != kNotGiven && y != kNotGiven);
        result = m_formula->Evaluate();
    } else {
        result = m_value;
    }
    return static_cast<float>(result * m_scale);
}

// Arguments that are not given leave the former defaults alone. The values are stored even without
// a formula, because SetFormula binds them to one that arrives later.
void DataItemSingleRO<float>::SetDefaults(double t, double x, double y) {
    if (t != kNotGiven) {
        m_defaultT = t;
        if (m_formula) SetFormulaTime(*m_formula, t);
    }
    if (x != kNotGiven) m_defaultX = x;
    if (y != kNotGiven) m_defaultY = y;
    // The point is bound as a pair from the stored defaults: with defaults (1, 2), giving only x =
    // 5 binds (5, 2).
    if (m_formula && (x != kNotGiven || y != kNotGiven))
        SetFormulaPoint(*m_formula, m_defaultX, m_defaultY);
}

void DataItemSingleRO<float>::CurveValueAndSlope(double& value, double& slope, double arg,
                                                 bool squared) const {
    // Without a curve both outputs stay untouched, so the caller must set them beforehand. The
    // item's scale is not applied to the results.
    if (!(m_codeWord & kCurvePresent)) return;
    // Only codes 0 and 1 honour squared; for other codes the flag has no effect and the slope
    // comes from the non-positive variant.
    if (Code() == 0 || Code() == 1) {
        if (squared)
            m_curve.ValueAndSlopeOfSquare(arg, value, slope);
        else
            m_curve.ValueAndSlope(arg, value, slope);
    } else {
        m_curve.ValueAndNonPositiveSlope(arg, value, slope);
    }
}

void DataItemSingleRO<float>::CopyFrom(const DataItemSingleRO& other) {
    if (this == &other) return;
    std::unique_ptr<Formula> formula;
    if (other.m_formula) {
        // The copy gets a formula object of its own, rebuilt from text and name, because
        // evaluation rebinds t and the point inside the object and two items must not disturb each
        // other.
        formula = Formula::Create(0, other.m_formula->GetText(), other.m_formula->GetName());
        if (other.m_formula->IsParsed()) formula->Parse();
    }
    MaterialCurve curve = other.m_curve;
    // Nothing below throws: the copy is complete or the item unchanged.
    CopyValues(other);
    m_curve = std::move(curve);
    m_formula = std::move(formula);
}

// Evaluates a formula with the bindings it has at the moment, normally the defaults, and takes a
// curve at its first point.
float DataItemSingleRO<float>::CurrentValue() const {
    double result;
    if (m_codeWord & kCurveInUse)
        result = FirstCurveValue(m_curve);
    else if ((m_codeWord & kFormula) && m_formula)
        result = m_formula->Evaluate();
    else
        result = m_value;
    return static_cast<float>(result * m_scale);
}

void DataItemSingleRO<float>::ReadFromBody(const ItemRef& item) {
    SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    ReadPayload(in);
}

// The code word must already be set, by SetCode or by a mask. Exactly one kind of content is read,
// so a wrong flag would shift everything that follows in the stream.
void DataItemSingleRO<float>::ReadPayload(std::istream& in) {
    if ((m_codeWord & kCurve) == kCurve) {
        m_curve.ReadFromStream(in);
    } else if (m_codeWord & kFormula) {
        std::string text;
        ReadTextFromStream(in, text);
        SetFormula(text);
    } else {
        // The float is kept as stored; the scale is applied only when the item is evaluated.
        ReadFloatFromStream(in, m_value);
    }
}

void DataItemSingleRO<float>::ReadFromEditable(const DataItemSingleRW<float>& item,
                                               const std::string& where) {
    TakeEditable(item, item.CodeWord(), where);
}

void DataItemSingleRO<float>::TakeEditable(const DataItemSingleRW<float>& item,
                                           std::uint16_t codeWord, const std::string& where) {
    const int own = Code();
    // The high byte with the flags comes from the given code word, the low byte from this item
    // unless its code is 0. With code word 0x0246 an own code 0x32 gives 0x0232.
    m_codeWord = static_cast<std::uint16_t>((codeWord & 0xFF00) | (own != 0 ? own : item.Code()));
    if ((m_codeWord & kCurve) == kCurve)
        m_curve = MaterialCurveOf(item.Curve(), where);
    else if (m_codeWord & kFormula)
        SetFormula(item.FormulaText());
    else
        m_value = item.PlainValue();
}

void DataItemSingleRO<float>::SetFormula(std::string_view text) {
    // Parsing is done on a local object, so a failure leaves the former formula in place.
    std::unique_ptr<Formula> formula = Formula::Create(0, text);
    formula->Parse();
    m_formula = std::move(formula);
    m_codeWord |= kFormula;
    // A new formula knows nothing of the item's defaults, and CurrentValue binds nothing itself.
    SetFormulaTime(*m_formula, m_defaultT);
    SetFormulaPoint(*m_formula, m_defaultX, m_defaultY);
}

// ---- DataItemLinearRO ----

void DataItemLinearRO::ReadFromBody(const ItemRef& item) {
    SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    ReadLinearPayload(in);
}

// Stored as a0, ax, ay, or as the formula text alone: with a formula no coefficients follow.
void DataItemLinearRO::ReadLinearPayload(std::istream& in) {
    ReadPayload(in);
    a0 = m_value;
    if (!(m_codeWord & kFormula)) {
        ReadFloatFromStream(in, ax);
        ReadFloatFromStream(in, ay);
    }
}

void DataItemLinearRO::ReadFromEditable(const DataItemLinearRW& item, const std::string& where) {
    float storedAx = 0;
    float storedAy = 0;
    const bool coefficients = item.StoredCoefficients(storedAx, storedAy);
    // The stored item had no formula when the editable one made it of the
    // coefficients.
    TakeEditable(
        item,
        coefficients ? static_cast<std::uint16_t>(item.CodeWord() & ~kFormula) : item.CodeWord(),
        where);
    a0 = m_value;
    if (!(m_codeWord & kFormula)) {
        ax = storedAx;
        ay = storedAy;
    }
}

bool DataItemLinearRO::IsZeroIn(int) const {
    if (HasFormula()) return IsZero();
    return a0 == 0 && ax == 0 && ay == 0;
}

double DataItemLinearRO::LinearValueAt(double t, double x, double y, bool axisymmetric) const {
    if (HasFormula()) return ValueAt(t, x, y, kNotGiven);
    // The linear part is integrated over y from 0 and a0 is added unchanged. With a0 = 1, ax = 2,
    // ay = 4 at x = 3, y = 2 this gives 1 + 2 * (6 + 4) = 21, against 1 + 6 + 8 = 15 below.
    if (axisymmetric) return a0 + y * (ax * x + ay * y / 2);
    return a0 + ax * x + ay * y;
}

// ---- DataVectorLinearRO ----

void DataVectorLinearRO::ReadFromBody(const ItemRef& item) {
    SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    ReadMask(in, item.CodeWord(), {&component[0], &component[1]});
    for (DataItemLinearRO& part : component) {
        // ReadPayload and not ReadLinearPayload, because the coefficients of both parts follow
        // together after the second part.
        part.ReadPayload(in);
        // Here a0 already includes the part's scale. With a formula the plain value is taken,
        // which avoids evaluating the formula while reading.
        part.a0 = part.HasFormula() ? part.PlainValue() : part.CurrentValue();
    }
    // The item's own formula bit decides, not those of the parts. Floats 1, 2, 3, 4 give ax = 1,
    // ay = 3 for part 0 and ax = 2, ay = 4 for part 1.
    if (!HasFormula()) {
        ReadFloatFromStream(in, component[0].ax);
        ReadFloatFromStream(in, component[1].ax);
        ReadFloatFromStream(in, component[0].ay);
        ReadFloatFromStream(in, component[1].ay);
    }
}

bool DataVectorLinearRO::IsZeroIn(int index) const {
    return IsZero() && component[0].IsZeroIn(index) && component[1].IsZeroIn(index);
}

// ---- DataStrainRO ----

void DataStrainRO::ReadFromBody(const ItemRef& item) {
    SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    ReadMask(in, item.CodeWord(), {&sub[0], &sub[1]});
    // The coefficients come between the mask and the sub-items, whose length varies with their
    // content.
    for (float& coefficient : alpha) ReadFloatFromStream(in, coefficient);
    sub[0].ReadPayload(in);
    sub[1].ReadPayload(in);
}

bool DataStrainRO::IsZeroIn(int) const { return alpha[0] == 0 && alpha[1] == 0 && alpha[2] == 0; }

// ---- DataItemMultiRO<2> ----

void DataItemMultiRO<2>::ReadFromBody(const ItemRef& item) {
    SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    ReadMask(in, item.CodeWord(), {&sub[0], &sub[1]});
    sub[0].ReadPayload(in);
    sub[1].ReadPayload(in);
}

bool DataItemMultiRO<2>::IsNonZeroIn(int index) const {
    if (!IsZero()) return true;
    return sub[0].IsNonZeroIn(index) || sub[1].IsNonZeroIn(index);
}

// ---- DataAreaSourceRO, DataAreaSourceTrigRO ----

bool DataAreaSourceRO::SourceEquals(const DataAreaSourceRO& other) const {
    // Only the low three bits are compared: kinds 0x9 and 0x1 count as equal.
    constexpr std::uint16_t kKinds = 0x7;
    // Compared with a copy of the other, whose formula is a new object: only
    // items without formulas can be equal.
    return EqualValues(other) && (m_sourceKind & kKinds) == (other.m_sourceKind & kKinds) &&
           !m_formula && !other.m_formula;
}

void DataAreaSourceRO::ReadSourceFromBody(const ItemRef& item, bool withKind) {
    SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    // The kind precedes the value; without it m_sourceKind keeps what it held.
    if (withKind) ReadInt16FromStream(in, m_sourceKind);
    ReadPayload(in);
}

void DataAreaSourceRO::ReadFromEditable(const DataItemSingleRW<float>& value,
                                        std::uint16_t sourceKind, const std::string& where) {
    DataItemSingleRO<float>::ReadFromEditable(value, where);
    m_sourceKind = sourceKind;
}

void DataAreaSourceTrigRO::ReadSourceFromBody(const ItemRef& item, bool withKind) {
    SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    if (withKind) ReadInt16FromStream(in, m_sourceKind);
    // The mask follows the kind, and only code 66 has one.
    if ((item.CodeWord() & kCodeMask) == 66) ReadMask(in, item.CodeWord(), {&amplitude, &phase});
    amplitude.ReadPayload(in);
    phase.ReadPayload(in);
}

// ---- DataLinearTrigRO ----

void DataLinearTrigRO::ReadFromBody(const ItemRef& item) {
    SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    if ((item.CodeWord() & kCodeMask) == 101) ReadMask(in, item.CodeWord(), {&amplitude, &phase});
    // The amplitude takes three floats, or only its text when it has a formula; the phase is a
    // single value.
    amplitude.ReadLinearPayload(in);
    phase.ReadPayload(in);
}

// ---- DataEdgePairRO, DataEdgeRadRO ----

DataEdgePairRO::DataEdgePairRO(int code, double coefficientScale)
    : DataItemSingleRO<float>(code, 1.0), coefficient(0, coefficientScale), temperature(0, 1.0) {}

// Values are computed from the two parts, so the defaults go to them and not to the pair's own
// fields.
void DataEdgePairRO::SetDefaults(double t, double x, double y) {
    coefficient.SetDefaults(t, x, y);
    temperature.SetDefaults(t, x, y);
}

void DataEdgePairRO::ReadFromBody(const ItemRef& item) {
    SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    // Temperature is sub-item 0 and coefficient sub-item 1, in the mask and in the payload alike.
    ReadMask(in, item.CodeWord(), {&temperature, &coefficient});
    temperature.ReadPayload(in);
    coefficient.ReadPayload(in);
}

void DataEdgePairRO::ReadFromEditable(const DataEdgePairRW& item, const std::string& where) {
    const int own = Code();
    m_codeWord =
        static_cast<std::uint16_t>((item.CodeWord() & 0xFF00) | (own != 0 ? own : item.Code()));
    temperature.ReadFromEditable(item.Temperature(), where);
    coefficient.ReadFromEditable(item.Coefficient(), where);
}

void DataEdgeRadRO::ReadFromBody(const ItemRef& item) {
    DataEdgePairRO::ReadFromBody(item);
    if ((item.CodeWord() & kCodeMask) == 130) TakeStoredProduct(coefficient.PlainValue());
}

void DataEdgeRadRO::ReadFromEditable(const DataEdgeRadRW& item, const std::string& where) {
    DataEdgePairRO::ReadFromEditable(item, where);
    float product = 0;
    // Replaces the coefficient that the base call has just taken, so both sources end in the same
    // conversion.
    if (item.ProductAsRead(product)) TakeStoredProduct(product);
}

void DataEdgeRadRO::TakeStoredProduct(float product) {
    const double sigma = RadiationSigma;
    // The raw product is put in first so that CurrentValue applies the coefficient's scale to it.
    // This needs a coefficient without curve or formula, which would hide the plain value.
    coefficient.ValueRef() = product;
    // The stored value is scaled again on evaluation: product p with scale s is kept as p * s /
    // sigma / sigma, so a scale equal to sigma evaluates to p.
    coefficient.ValueRef() = static_cast<float>(coefficient.CurrentValue() / sigma / sigma);
}
