/*
 * Holds a label property as a number, a formula text or a curve, and converts it between label
 * bodies, evaluated floats and automation VARIANTs. The flag bits of the code word decide which of
 * the three is meant, so reading sets the code word first and decodes the payload after it, while
 * writing picks the payload from the flags and then the code to store. Plain numbers can be stored
 * under a shorter plain code, while the item in memory keeps its full code. Composite boundary
 * items put a mask word before their payloads so that the flags of the sub-items survive storage.
 * Linear and radiation items also remember exactly what they read, because their in-memory form
 * loses digits.
 */
#include "data/data_item.h"

#include <bit>
#include <cmath>
#include <istream>
#include <ostream>

#include "base/numeric.h"
#include "data/formula.h"
#include "platform/exceptions.h"

using namespace ItemFlags;

namespace {

// Locale of the number conversions of the automation setters: English
// (United States), so "2.5" is a number whatever the user's settings.
constexpr LCID kEnglishUS = 1033;

// The bitwise operators promote to int, so both results are cast back to 16 bits. `bit` may hold
// several bits at once, as SetFlags passes it.
std::uint16_t WithBit(std::uint16_t word, std::uint16_t bit, bool on) {
    return on ? static_cast<std::uint16_t>(word | bit) : static_cast<std::uint16_t>(word & ~bit);
}

// The range test matters because a double such as 1e39 is finite yet has no finite float. NaN and
// the infinities fail the first test.
bool IsFloatFinite(double value) { return std::isfinite(value) && std::fabs(value) <= FLT_MAX; }

}  // namespace

// ---- DataItemSingle<float> ----

DataItemSingle<float>::DataItemSingle(int code, double scale)
    : m_codeWord(static_cast<std::uint16_t>(code & kCodeMask)), m_scale(scale) {}

bool DataItemSingle<float>::IsSetCode(int code) {
    switch (code) {
        case 21:
        case 41:
        case 61:
        case 66:
        case 71:
        case 101:
        case 111:
        case 122:
        case 131:
        case 162:
        case 171:
        case 201:
        case 211:
        case 232:
            return true;
        default:
            return false;
    }
}

bool DataItemSingle<float>::KeepsMark(int code) {
    return code == 71 || code == 162 || code == 171 || code == 232;
}

// The marker is a float value and so exact in double, which makes the plain comparison reliable. A
// default once set can't be put back to not given this way.
void DataItemSingle<float>::SetDefaults(double t, double x, double y) {
    if (t != kNotGiven) m_defaultT = t;
    if (x != kNotGiven) m_defaultX = x;
    if (y != kNotGiven) m_defaultY = y;
}

void DataItemSingle<float>::CurveValueAndSlope(double&, double&, double, bool) const {}

// The formula text stays in memory; clearing its bit is enough, since evaluating and writing go by
// the bits.
void DataItemSingle<float>::SetValue(float value) {
    m_value = value;
    m_codeWord &= static_cast<std::uint16_t>(~(kFormula | kCurveInUse));
}

// The test is on curve-present, not curve-in-use, so an item with value 0 whose curve is merely
// switched off does not count as zero.
bool DataItemSingle<float>::IsZero() const {
    return (m_codeWord & (kFormula | kCurvePresent)) == 0 && m_value == 0;
}

bool DataItemSingle<float>::GetMark() const { return (m_codeWord & kMark) != 0; }

void DataItemSingle<float>::SetMark(bool mark) { m_codeWord = WithBit(m_codeWord, kMark, mark); }

// The mask 0xFF00 shields bits 0-7, so a careless argument can't change the item code.
void DataItemSingle<float>::SetFlags(std::uint16_t bits, bool on) {
    m_codeWord = WithBit(m_codeWord, static_cast<std::uint16_t>(bits & 0xFF00), on);
}

void DataItemSingle<float>::CopyValues(const DataItemSingle& other) {
    m_codeWord = other.m_codeWord;
    m_value = other.m_value;
    m_defaultT = other.m_defaultT;
    m_defaultX = other.m_defaultX;
    m_defaultY = other.m_defaultY;
    m_scale = other.m_scale;
}

// The mark in bit 12 and bits 8-11 are left out of the comparison. Formula text and curve points
// live in the derived class and are not seen here.
bool DataItemSingle<float>::EqualValues(const DataItemSingle& other) const {
    constexpr std::uint16_t kCompared = kCodeMask | kFormula | kCurveInUse | kCurvePresent;
    return (m_codeWord & kCompared) == (other.m_codeWord & kCompared) && m_value == other.m_value &&
           m_defaultT == other.m_defaultT && m_defaultX == other.m_defaultX &&
           m_defaultY == other.m_defaultY && m_scale == other.m_scale;
}

bool DataItemSingle<float>::IsZeroIn(int) const { return IsZero(); }

bool DataItemSingle<float>::DiffersFrom(const DataItemSingle& other) const {
    return !EqualValues(other);
}

bool DataItemSingle<float>::IsNonZeroIn(int) const { return !IsZero(); }

// With mask 0x0008 and index 1, bit 3 is set and bit 2 is not, so the sub-item becomes a formula
// with no curve in use. The curve-present bit is not touched, so the mask alone does not make
// ReadSingleValue decode a curve.
void DataItemSingle<float>::ApplyMask(std::uint16_t mask, int index) {
    m_codeWord = WithBit(m_codeWord, kFormula, ((mask >> (2 * index + 1)) & 1) != 0);
    m_codeWord = WithBit(m_codeWord, kCurveInUse, ((mask >> (2 * index)) & 1) != 0);
}

// The item's own code has to be saved before the stored word overwrites it. An item of code 122
// that reads a stored 121 ends up with code 122 again, but the result is false, because it speaks
// of the stored code.
bool DataItemSingle<float>::SetCode(std::uint16_t stored, bool keepCode) {
    const int remembered = Code();
    const int storedCode = stored & kCodeMask;
    m_codeWord = stored;
    const bool isSet = IsSetCode(storedCode);
    // A plain code has no formula payload, so a stray formula bit would make ReadSingleValue take
    // the bytes of a float for text. The curve bits are left as stored.
    if (!isSet) m_codeWord &= static_cast<std::uint16_t>(~(kFormula | kUnusedBits));
    if (!KeepsMark(storedCode)) m_codeWord &= static_cast<std::uint16_t>(~kMark);
    if (keepCode && remembered != 0)
        m_codeWord = static_cast<std::uint16_t>((m_codeWord & 0xFF00) | remembered);
    return isSet;
}

// ---- DataItemSingleRW<float> ----

DataItemSingleRW<float>::DataItemSingleRW(int fullCode, int plainCode, double scale)
    : DataItemSingle<float>(fullCode, scale),
      m_plainCodeWord(static_cast<std::uint16_t>(plainCode)) {}

DataItemSingleRW<float>::DataItemSingleRW(const DataItemSingleRW& other)
    : DataItemSingle<float>(other),
      m_formula(other.m_formula),
      m_plainCodeWord(other.m_plainCodeWord) {
    CopyCurve(m_curve, other.m_curve);
}

DataItemSingleRW<float>& DataItemSingleRW<float>::operator=(const DataItemSingleRW& other) {
    // The guard keeps CopyCurve from being given one curve as both source and target.
    if (this != &other) {
        DataItemSingle<float>::operator=(other);
        CopyCurve(m_curve, other.m_curve);
        m_formula = other.m_formula;
        m_plainCodeWord = other.m_plainCodeWord;
    }
    return *this;
}

float DataItemSingleRW<float>::ValueAt(double t, double x, double y, double curveArg) const {
    // The curve is tested before the formula, so it wins when both bits are set.
    if (m_codeWord & kCurveInUse) {
        if (curveArg == kNotGiven) return m_curve.EmptyValue();
        return static_cast<float>(m_curve.Value(curveArg));
    }
    if (m_codeWord & kFormula) {
        std::unique_ptr<Formula> formula = Formula::Create(0, m_formula);
        formula->Parse();
        // The time and the point have to be set after parsing and before evaluating. Each argument
        // falls back to its default separately, so a caller may give x and leave t out.
        SetFormulaTime(*formula, t == kNotGiven ? m_defaultT : t);
        SetFormulaPoint(*formula, x == kNotGiven ? m_defaultX : x, y == kNotGiven ? m_defaultY : y);
        return static_cast<float>(formula->Evaluate());
    }
    return m_value;
}

// Curve points are not compared, only their changed marks, so an item whose curve is marked as
// changed is unequal even to itself. Defaults and scale are ignored, unlike in EqualValues.
bool DataItemSingleRW<float>::Equals(const DataItemSingleRW& other) const {
    constexpr std::uint16_t kCompared = kCodeMask | kFormula | kCurveInUse | kCurvePresent;
    return (m_codeWord & kCompared) == (other.m_codeWord & kCompared) && m_value == other.m_value &&
           m_formula == other.m_formula && !m_curve.IsChanged() && !other.m_curve.IsChanged();
}

void DataItemSingleRW<float>::ReadFromBody(const ItemRef& item) {
    // This has to come first, since ReadSingleValue chooses the encoding from the flags set here.
    SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    ReadSingleValue(in);
}

void DataItemSingleRW<float>::ReadSingleValue(std::istream& in) {
    // Both curve bits are needed. With curve-present alone the curve is out of use and the payload
    // is a formula or a float. WriteSingleValue makes the same choices in the same order, and the
    // two must be changed together.
    if ((m_codeWord & kCurve) == kCurve)
        ReadCurveFromStream(in, m_curve);
    else if (m_codeWord & kFormula)
        ReadTextFromStream(in, m_formula);
    else
        ReadFloatFromStream(in, m_value);
}

void DataItemSingleRW<float>::WriteSingleValue(std::ostream& out) const {
    if ((m_codeWord & kCurve) == kCurve)
        WriteCurveToStream(out, m_curve);
    else if (m_codeWord & kFormula)
        WriteTextToStream(out, m_formula);
    else
        WriteFloatToStream(out, m_value);
}

// A number in an item with full code 122, plain code 121 and a curve that is present but out of
// use is stored as 0x8079: 121 plus bit 15. A plain code of 0 means there is no short form, so the
// full word is stored.
std::uint16_t DataItemSingleRW<float>::StoredCodeWord() const {
    if (m_codeWord & (kFormula | kCurveInUse)) return m_codeWord;
    if ((m_plainCodeWord & kCodeMask) != 0)
        return static_cast<std::uint16_t>((m_plainCodeWord & 0x7FFF) |
                                          (m_codeWord & kCurvePresent));
    return m_codeWord;
}

void DataItemSingleRW<float>::WriteToBody(LabelBody& body) const {
    ItemDataStreamOut out;
    WriteSingleValue(out);
    AppendStreamItem(body, out, StoredCodeWord());
}

std::uint16_t DataItemSingleRW<float>::Normalize() {
    if ((m_codeWord & kFormula) && m_formula.empty()) {
        m_codeWord &= static_cast<std::uint16_t>(~kFormula);
        m_value = 0;
    }
    if ((m_codeWord & kCurveInUse) && m_curve.Count() == 0) {
        m_value = 0;
        // Both curve bits go here, unlike in SetValue, because there are no points left that
        // curve-present could announce.
        m_codeWord &= static_cast<std::uint16_t>(~kCurve);
    }
    return m_codeWord;
}

HRESULT DataItemSingleRW<float>::GetVariant(VARIANT* out) const {
    if (out == nullptr) return E_POINTER;
    const HRESULT cleared = VariantClear(out);
    // A variant that can't be released is left as it is; overwriting it would lose what it holds.
    if (FAILED(cleared)) return cleared;
    if (m_codeWord & kCurveInUse) {
        out->vt = VT_EMPTY;
    } else if (m_codeWord & kFormula) {
        BSTR text = BstrFromUtf8(m_formula);
        // The type is set to VT_BSTR only after the allocation succeeded, so the caller never gets
        // that type with a failed pointer. The caller owns the string and frees it by clearing the
        // variant.
        if (text == nullptr) return E_OUTOFMEMORY;
        out->vt = VT_BSTR;
        out->bstrVal = text;
    } else {
        out->vt = VT_R8;
        out->dblVal = m_value;
    }
    return S_OK;
}

bool DataItemSingleRW<float>::PutVariant(const VARIANT& value, std::string* errorText) {
    Variant copy;
    const HRESULT copied = VariantCopy(&copy, &value);
    if (FAILED(copied)) throw ComError(copied);

    Variant number;
    // The number is tried first, so the text "2.5" is stored as a number, while "2*x" fails this
    // conversion and goes on to the formula check.
    if (SUCCEEDED(VariantChangeTypeEx(&number, &copy, kEnglishUS, 0, VT_R8))) {
        // A number beyond the float range would be stored as infinity.
        if (!IsFloatFinite(number.dblVal)) return false;
        SetValue(static_cast<float>(number.dblVal));
        return true;
    }
    Variant text;
    if (FAILED(VariantChangeTypeEx(&text, &copy, kEnglishUS, 0, VT_BSTR))) return false;
    std::string formula = Utf8FromBstr(text.bstrVal);
    // The text is checked before it is stored, so a refused formula leaves the former content in
    // place.
    if (!CheckFormulaText(formula, errorText, 0)) return false;
    SetFormulaText(std::move(formula));
    return true;
}

void DataItemSingleRW<float>::PutVariantUnchecked(const VARIANT& value) {
    Variant copy;
    const HRESULT copied = VariantCopy(&copy, &value);
    if (FAILED(copied)) throw ComError(copied);

    Variant number;
    if (SUCCEEDED(VariantChangeTypeEx(&number, &copy, kEnglishUS, 0, VT_R8))) {
        // An out-of-range number is dropped silently, and the return below keeps it from being
        // tried as a formula text.
        if (IsFloatFinite(number.dblVal)) SetValue(static_cast<float>(number.dblVal));
        return;
    }
    Variant text;
    if (FAILED(VariantChangeTypeEx(&text, &copy, kEnglishUS, 0, VT_BSTR))) return;
    std::string formula = Utf8FromBstr(text.bstrVal);
    Formula::Create(0, formula)->Parse();  // a parse error leaves before anything is stored
    SetFormulaText(std::move(formula));
}

// The curve-present bit stays, so the points can be put back in use later with SetCurveInUse.
void DataItemSingleRW<float>::SetFormulaText(std::string text) {
    m_formula = std::move(text);
    m_codeWord = static_cast<std::uint16_t>((m_codeWord | kFormula) & ~kCurveInUse);
}

// Switching on sets both bits because the payload routines ask for both. Switching off keeps
// curve-present, and a formula whose bit is still set then takes effect again.
void DataItemSingleRW<float>::SetCurveInUse(bool inUse) {
    if (inUse)
        m_codeWord |= kCurve;
    else
        m_codeWord &= static_cast<std::uint16_t>(~kCurveInUse);
}

// ---- DataItemLinearRW ----

void DataItemLinearRW::ReadFromBody(const ItemRef& item) {
    SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    ReadSingleValue(in);
    // A formula payload ends with its text, so there are no coefficients to read after it.
    if (!(m_codeWord & kFormula)) {
        float ax = 0;
        float ay = 0;
        ReadFloatFromStream(in, ax);
        ReadFloatFromStream(in, ay);
        LinearToFormula(ax, ay);
        m_readAx = ax;
        m_readAy = ay;
        // Empty text records that no formula was made, which is what StoredCoefficients tests
        // first.
        m_readFormula = (ax != 0 || ay != 0) ? m_formula : std::string();
    } else {
        m_readFormula.clear();
    }
}

// On false, `ax` and `ay` are left untouched. The comparison is by text, so a formula edited and
// then typed back identically counts as unchanged.
bool DataItemLinearRW::StoredCoefficients(float& ax, float& ay) const {
    if (m_readFormula.empty() || !HasFormula() || m_formula != m_readFormula) return false;
    ax = m_readAx;
    ay = m_readAy;
    return true;
}

void DataItemLinearRW::WriteToBody(LabelBody& body) const {
    ItemDataStreamOut out;
    WriteSingleValue(out);
    // The two zeros are required, since ReadFromBody expects two floats after each payload that is
    // not a formula.
    if (!(m_codeWord & kFormula)) {
        WriteFloatToStream(out, 0.0f);
        WriteFloatToStream(out, 0.0f);
    }
    AppendStreamItem(body, out, StoredCodeWord());
}

// The constant term comes from m_value, which therefore has to be set before the call. When both
// coefficients are 0, any existing formula is left alone.
void DataItemLinearRW::LinearToFormula(float ax, float ay) {
    if (ax == 0 && ay == 0) return;
    m_formula.clear();
    m_codeWord |= kFormula;
    auto term = [this](float coefficient, const char* suffix) {
        if (coefficient == 0) return;
        // A plus sign is added only between terms; a negative number brings its own sign. With a0
        // = 0, ax = 3 and ay = -2, the constant is dropped, the x term starts the text without a
        // sign and the y term follows with its minus.
        if (coefficient > 0 && !m_formula.empty()) m_formula += '+';
        m_formula += NumberToFixedText(coefficient, -8, 6);
        m_formula += suffix;
    };
    term(m_value, "");
    term(ax, "*x");
    term(ay, "*y");
}

void DataItemLinearRW::GetLinear(float& a0, float& ax, float& ay) const {
    if (IsVariable() || HasCurve()) {
        // The coordinates are given as explicit zeros, so default coordinates can't shift the
        // origin. For 2+3*x the samples are 2, 5 and 2, giving a0 = 2, ax = 3 and ay = 0. A
        // formula that isn't linear yields just its change over one unit: x*x gives ax = 1.
        a0 = ValueAt(kNotGiven, 0, 0, kNotGiven);
        ax = ValueAt(kNotGiven, 1, 0, kNotGiven) - a0;
        ay = ValueAt(kNotGiven, 0, 1, kNotGiven) - a0;
    } else {
        a0 = m_value;
        ax = 0;
        ay = 0;
    }
}

void DataItemLinearRW::SetLinear(float a0, float ax, float ay) {
    // SetValue supplies the constant term and also clears the formula and curve-in-use bits, so
    // with both coefficients 0 the item ends as a plain number.
    SetValue(a0);
    LinearToFormula(ax, ay);
}

// ---- DataAreaSourceRW ----

bool DataAreaSourceRW::IsZero() const {
    // A source marked as total current or serial counts as given even when its value is 0;
    // kOptionC alone does not have that effect.
    return DataItemSingleRW<float>::IsZero() && (m_sourceKind & (kTotalCurrent | kSerial)) == 0;
}

void DataAreaSourceRW::WriteToBody(LabelBody& body) const {
    ItemDataStreamOut out;
    WriteInt16ToStream(out, m_sourceKind);
    WriteSingleValue(out);
    AppendStreamItem(body, out, StoredCodeWord());
}

// Bits of the kind word outside the three named ones don't make two sources differ.
bool DataAreaSourceRW::SourceEquals(const DataAreaSourceRW& other) const {
    constexpr std::uint16_t kKinds = kTotalCurrent | kSerial | kOptionC;
    return Equals(other) && (m_sourceKind & kKinds) == (other.m_sourceKind & kKinds) &&
           m_formula == other.m_formula;
}

void DataAreaSourceRW::ReadSourceFromBody(const ItemRef& item, bool withKind) {
    SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    // Without the kind word in the payload, the item keeps the source kind it already had.
    // WriteToBody puts the word in front, so its output has to be read with `withKind` true.
    if (withKind) ReadInt16FromStream(in, m_sourceKind);
    ReadSingleValue(in);
}

// ---- DataEdgePairRW, DataEdgeThirdRW, DataEdgeRadRW ----

std::uint16_t DataEdgePairRW::SubItemMask() const {
    // A formula in the coefficient alone gives 1 << 3, so the mask is 8; formulas in both
    // sub-items give 2 + 8 = 10.
    std::uint16_t mask = 0;
    const DataItemSingleRW<float>* subItems[2] = {&m_temperature, &m_coefficient};
    for (int i = 0; i < 2; ++i) {
        if (subItems[i]->HasCurve()) mask |= static_cast<std::uint16_t>(1u << (2 * i));
        if (subItems[i]->HasFormula()) mask |= static_cast<std::uint16_t>(1u << (2 * i + 1));
    }
    return mask;
}

void DataEdgePairRW::ReadSubItems(const ItemRef& item, int fullCode) {
    SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    // The stored code has to be asked here, not Code(): SetCode has put the item's own code back,
    // so a stored 121 would look like 122. The mask must be applied before either payload is read,
    // because the flags decide how many bytes each one takes.
    if ((item.CodeWord() & kCodeMask) == fullCode) {
        std::uint16_t mask = 0;
        ReadInt16FromStream(in, mask);
        m_temperature.ApplyMask(mask, 0);
        m_coefficient.ApplyMask(mask, 1);
    }
    m_temperature.ReadSingleValue(in);
    m_coefficient.ReadSingleValue(in);
}

// Both writers call this before they append anything, so a refusal leaves the body unchanged. A
// curve that is present but out of use is refused too.
void DataEdgePairRW::CheckNoSubItemCurve() const {
    if (m_temperature.HasCurve() || m_coefficient.HasCurve())
        ThrowBadIndex({}, "boundary item code " + std::to_string(Code()) +
                              ": a sub-item curve cannot be stored");
}

void DataEdgeThirdRW::ReadFromBody(const ItemRef& item) { ReadSubItems(item, 122); }

void DataEdgeThirdRW::WriteToBody(LabelBody& body) const {
    CheckNoSubItemCurve();
    ItemDataStreamOut out;
    const std::uint16_t mask = SubItemMask();
    std::uint16_t codeWord;
    // Curves have been ruled out above, so a non-zero mask means at least one formula. Two plain
    // numbers need no mask and go under the plain code, which tells the reader not to expect one.
    if (mask != 0) {
        WriteInt16ToStream(out, mask);
        codeWord = m_codeWord;
    } else {
        codeWord =
            static_cast<std::uint16_t>((m_plainCodeWord & 0x7FFF) | (m_codeWord & kCurvePresent));
    }
    m_temperature.WriteSingleValue(out);
    m_coefficient.WriteSingleValue(out);
    AppendStreamItem(body, out, codeWord);
}

void DataEdgeRadRW::ReadFromBody(const ItemRef& item) {
    ReadSubItems(item, 131);
    m_productRead = (item.CodeWord() & kCodeMask) == 130;
    if (!m_productRead) return;
    // The product has to be saved before the division replaces it. A stored 2.83515e-8 divided by
    // 5.6703e-8 gives an emissivity of about 0.5.
    m_readProduct = m_coefficient.PlainValue();
    m_coefficient.ValueRef() = static_cast<float>(m_readProduct / RadiationSigma);
    m_readEmissivity = m_coefficient.PlainValue();
}

// The bit patterns are compared rather than the values, so a NaN still matches itself and 0
// differs from -0. `product` is set only when the result is true.
bool DataEdgeRadRW::ProductAsRead(float& product) const {
    if (!m_productRead || m_coefficient.HasFormula() ||
        std::bit_cast<std::uint32_t>(m_coefficient.PlainValue()) !=
            std::bit_cast<std::uint32_t>(m_readEmissivity))
        return false;
    product = m_readProduct;
    return true;
}

void DataEdgeRadRW::WriteToBody(LabelBody& body) const {
    CheckNoSubItemCurve();
    ItemDataStreamOut out;
    const std::uint16_t mask = SubItemMask();
    // Without a plain code the item goes out under its full code, and then the mask word is
    // written even when it is 0, since the reader of a full code expects it.
    if (mask != 0 || (m_plainCodeWord & kCodeMask) == 0) {
        WriteInt16ToStream(out, mask);
        m_temperature.WriteSingleValue(out);
        m_coefficient.WriteSingleValue(out);
        AppendStreamItem(body, out, m_codeWord);
        return;
    }
    // Plain: the emissivity is stored multiplied by sigma. A copy carries the
    // product, so the item itself never changes.
    DataItemSingleRW<float> emissivity(m_coefficient);
    const float value = m_coefficient.PlainValue();
    const bool asRead = m_productRead && std::bit_cast<std::uint32_t>(value) ==
                                             std::bit_cast<std::uint32_t>(m_readEmissivity);
    // An edited emissivity of 0.8 is stored as 0.8 × 5.6703e-8, about 4.536e-8.
    emissivity.ValueRef() = asRead ? m_readProduct : value * RadiationSigma;
    m_temperature.WriteSingleValue(out);
    emissivity.WriteSingleValue(out);
    AppendStreamItem(body, out, static_cast<std::uint16_t>(m_plainCodeWord & 0x7FFF));
}

// ---- CCVComVariant ----

CCVComVariant& CCVComVariant::operator=(double value) {
    // A VT_R8 holds nothing that needs releasing, so clearing can be skipped for it.
    if (vt != VT_R8) Clear();
    vt = VT_R8;
    dblVal = value;
    return *this;
}

void CCVComVariant::SetString(const char* text) {
    Clear();
    vt = VT_BSTR;
    bstrVal = nullptr;
    if (text == nullptr) return;
    BSTR converted = BstrFromUtf8(text);
    // A null result is accepted for an empty text, as a null BSTR stands for an empty string. For
    // other text it means the allocation failed, and the variant is given a type without a pointer
    // before the throw, so it can still be cleared.
    if (converted == nullptr && *text != '\0') {
        vt = VT_ERROR;
        scode = E_OUTOFMEMORY;
        throw ComError(E_OUTOFMEMORY);
    }
    bstrVal = converted;
}
