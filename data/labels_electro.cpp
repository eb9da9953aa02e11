/*
 * Turns label bodies into records and back for electrostatic, current-flow and shared edge and
 * vertex labels, and supplies the payload helpers behind them. On decoding, the item code picks a
 * field, a PayloadCheck measures the payload against the code word, and only then are the values
 * copied. That order matters because the check and the reader must agree on which encoding the
 * flags select. Decoders fill a working copy and assign it at the end, while encoders build a
 * separate body and swap it in, so an exception on the way leaves the target as it was.
 */
#include "data/labels_electro.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "platform/exceptions.h"

using namespace ItemFlags;

namespace LabelCodec {

namespace {

// Little-endian on any host; the caller has already checked that both bytes exist.
std::uint16_t LoadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Builds the bit pattern by shifts, so host byte order and payload alignment do not matter. Bytes
// 00 00 80 3F give 0x3F800000, which is 1.0.
float LoadFloat(const std::uint8_t* p) {
    const std::uint32_t bits =
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Inverse of LoadFloat: the lowest byte goes first, so 1.0 is stored as 00 00 80 3F.
void StoreFloat(std::uint8_t* p, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace

// A list number outside 0 to 2 is printed as a number instead of indexing the table. List 1 with
// the name Shell gives: edge label "Shell".
std::string LabelWhere(const DataEditor::Item& label) {
    static const char* const kKinds[3] = {"area label", "edge label", "vertex label"};
    std::string where = label.list >= 0 && label.list < 3
                            ? std::string(kKinds[label.list])
                            : "label of list " + std::to_string(label.list);
    return where + " \"" + label.name + "\"";
}

void ThrowBadItem(const ItemRef& item, const std::string& where, const std::string& problem) {
    ThrowBadIndex(where, "item " + std::to_string(item.Code()) + " at byte " +
                             std::to_string(item.Offset()) + ": " + problem);
}

void ThrowUndefinedItem(const ItemRef& item, const std::string& where, const char* label) {
    ThrowBadItem(item, where,
                 "code " + std::to_string(item.Code()) + " is not an item of " + label);
}

// The curve bits survive for every code, so a plain code can still announce a curve. Checks must
// use this word rather than the stored one, or a stray formula bit on a plain code would make them
// look for text where a float is kept.
std::uint16_t EffectiveCodeWord(std::uint16_t stored) {
    if (!DataItemSingle<float>::IsSetCode(stored & kCodeMask))
        stored &= static_cast<std::uint16_t>(~(kFormula | kUnusedBits));
    return stored;
}

PayloadCheck::PayloadCheck(const ItemRef& item, const std::string& where)
    : m_item(item), m_where(where), m_payload(item.Payload()) {}

// Compares with the bytes left instead of adding to the offset, so a huge request cannot wrap
// around. The offset moves only on success, which keeps it at or below the payload size and the
// subtraction from going negative.
void PayloadCheck::Need(std::size_t bytes, const char* what) {
    const std::size_t left = m_payload.size() - m_offset;
    if (bytes > left)
        ThrowBadItem(m_item, m_where,
                     std::string(what) + " needs " + std::to_string(bytes) +
                         " bytes at payload byte " + std::to_string(m_offset) + ", " +
                         std::to_string(left) + " remain");
    m_offset += bytes;
}

std::uint16_t PayloadCheck::Mask() {
    // Need moves the offset past the mask, so its start is kept first.
    const std::size_t at = m_offset;
    Need(2, "sub-item mask");
    return LoadU16(m_payload.data() + at);
}

std::uint16_t PayloadCheck::MaskWithoutCurves(int count) {
    const std::uint16_t mask = Mask();
    // Each sub-item owns two bits, curve then formula. For a count of 2 this tests 0x1 and 0x4 and
    // lets the formula bits 0x2 and 0x8 through. The message counts sub-items from 1.
    for (int i = 0; i < count; ++i)
        if (mask & (1u << (2 * i)))
            ThrowBadItem(m_item, m_where,
                         "sub-item " + std::to_string(i + 1) +
                             " is marked as a curve, which is not supported");
    return mask;
}

void PayloadCheck::SingleValue(std::uint16_t codeWord, const char* what) {
    // Both curve bits must be set; one alone falls through to the formula or float case. Curve is
    // tested first, so it wins over a formula bit.
    if ((codeWord & kCurve) == kCurve) {
        const std::size_t at = m_offset;
        // The head must be there before its first two bytes can be read as the point count. A
        // curve of 3 points then takes 18 + 3 * 20 = 78 bytes.
        Need(kCurveHeaderSize, what);
        const std::size_t count = LoadU16(m_payload.data() + at);
        Need(kCurvePointSize * count, what);
    } else if (codeWord & kFormula) {
        const auto begin = m_payload.begin() + static_cast<std::ptrdiff_t>(m_offset);
        // The search stops at the payload's end, so text cannot run into the next item. An empty
        // text still takes one byte, its zero; a payload with nothing left is refused.
        const auto zero = std::find(begin, m_payload.end(), std::uint8_t{0});
        if (zero == m_payload.end())
            ThrowBadItem(m_item, m_where,
                         std::string(what) + ": formula text without its zero byte");
        m_offset += static_cast<std::size_t>(zero - begin) + 1;
    } else {
        Need(4, what);
    }
}

void PayloadCheck::End(const char* what) {
    const std::size_t left = m_payload.size() - m_offset;
    if (left != 0)
        ThrowBadItem(m_item, m_where,
                     std::to_string(left) + " bytes follow the " + what + " where the item ends");
}

void PayloadCheck::SubValue(std::uint16_t mask, int index, const char* what) {
    // For index 1 the formula bit is bit 3, so mask 0x8 selects text. The curve bit is not looked
    // at here, which is why masks go through MaskWithoutCurves first.
    const std::uint16_t formula = (mask >> (2 * index + 1)) & 1 ? kFormula : 0;
    SingleValue(formula, what);
}

void CheckSingleItem(const ItemRef& item, const std::string& where) {
    PayloadCheck check(item, where);
    check.SingleValue(EffectiveCodeWord(item.CodeWord()), "value");
    check.End("value");
}

void CheckLinearItem(const ItemRef& item, const std::string& where) {
    PayloadCheck check(item, where);
    const std::uint16_t word = EffectiveCodeWord(item.CodeWord());
    check.SingleValue(word, "value");
    // A formula carries no coefficients. A plain value therefore takes 4 + 8 = 12 bytes, a formula
    // just its text and zero byte.
    if (!(word & kFormula)) check.Need(8, "linear coefficients");
    check.End("value");
}

void CheckSourceItem(const ItemRef& item, bool withKind, const std::string& where) {
    PayloadCheck check(item, where);
    if (withKind) check.Need(2, "source kind");
    check.SingleValue(EffectiveCodeWord(item.CodeWord()), "source value");
    check.End("source value");
}

void CheckEdgePairItem(const ItemRef& item, int fullCode, const std::string& where) {
    PayloadCheck check(item, where);
    // Without the full code there is no mask, and zero makes both sub-items floats: 8 bytes in
    // all, against 10 for the full code with two floats.
    std::uint16_t mask = 0;
    if (item.Code() == fullCode) mask = check.MaskWithoutCurves(2);
    check.SubValue(mask, 0, "temperature");
    check.SubValue(mask, 1, "coefficient");
    check.End("coefficient");
}

void ReadFloats(const ItemRef& item, std::span<float> out, const std::string& where) {
    PayloadCheck check(item, where);
    // The whole length is checked before the first element of out is written. End is not called,
    // so two floats read from a 12-byte payload leave the last 4 bytes unread.
    check.Need(4 * out.size(), "fixed record");
    const std::uint8_t* p = item.Payload().data();
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = LoadFloat(p + 4 * i);
}

void ReadNumbers(const ItemRef& item, std::span<float> out, const std::string& where) {
    // Tests the stored word, not the effective one, so a formula bit is refused here even on a
    // code for which EffectiveCodeWord would drop it.
    if (item.CodeWord() & kFormula) ThrowBadItem(item, where, "a formula where numbers are stored");
    if (item.CodeWord() & kCurveInUse)
        ThrowBadItem(item, where, "a curve where numbers are stored");
    ReadFloats(item, out, where);
}

void AppendFloats(LabelBody& body, std::uint16_t codeWord, std::span<const float> values) {
    std::vector<std::uint8_t> payload(4 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i) StoreFloat(payload.data() + 4 * i, values[i]);
    AppendItem(body, payload.data(), payload.size(), codeWord);
}

void AppendBare(LabelBody& body, std::uint16_t codeWord) { AppendItem(body, nullptr, 0, codeWord); }

// Zero doubles as "not a bare item", which DecodeEdgeItems relies on when it tests the result as a
// condition.
int BareEdgeKind(int code) {
    switch (code) {
        case 140:
            return kFloatingEdge;
        case 180:
            return kEvenPeriodicEdge;
        case 181:
            return kOddPeriodicEdge;
        default:
            return 0;
    }
}

bool AppendBareEdgeKind(LabelBody& body, int kind) {
    switch (kind) {
        case kFloatingEdge:
            AppendBare(body, 140);
            return true;
        case kEvenPeriodicEdge:
            AppendBare(body, 180);
            return true;
        case kOddPeriodicEdge:
            AppendBare(body, 181);
            return true;
        default:
            return false;
    }
}

// The item's code word must be set before the call, since it alone selects the encoding. The
// branches follow the order of PayloadCheck::SingleValue; changing one without the other would let
// the bytes read differ from the bytes checked.
void ReadSubValue(std::istream& in, DataItemSingleRW<float>& item) {
    const std::uint16_t word = item.CodeWord();
    if ((word & kCurve) == kCurve)
        ReadCurveFromStream(in, item.Curve());
    else if (word & kFormula)
        ReadTextFromStream(in, item.FormulaTextRef());
    else
        ReadFloatFromStream(in, item.ValueRef());
}

// Mirror of ReadSubValue; the same flags must lead to the same encoding in both.
void WriteSubValue(std::ostream& out, const DataItemSingleRW<float>& item) {
    const std::uint16_t word = item.CodeWord();
    if ((word & kCurve) == kCurve)
        WriteCurveToStream(out, item.Curve());
    else if (word & kFormula)
        WriteTextToStream(out, item.FormulaText());
    else
        WriteFloatToStream(out, item.PlainValue());
}

}  // namespace LabelCodec

using namespace LabelCodec;

// ---- ESAreaBody ----

void ESAreaBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    // Starts from the current values, so a field with no item in the body keeps what it held.
    ESAreaBody work(*this);
    ForEachItem(
        body,
        [&](const ItemRef& item) {
            switch (item.Code()) {
                case 1:
                    work.frame = 1;
                    // Both codes carry the same pair of permittivities; code 1 only adds the
                    // frame.
                    [[fallthrough]];
                case 0: {
                    float pair[2];
                    ReadNumbers(item, pair, where);
                    work.permittivity1 = pair[0];
                    work.permittivity2 = pair[1];
                    break;
                }
                case 20:
                case 21:
                    // Must come before ReadFromBody, so that a short or overlong payload is
                    // refused before anything is copied.
                    CheckSingleItem(item, where);
                    work.chargeDensity.ReadFromBody(item);
                    break;
                default:
                    ThrowUndefinedItem(item, where, "an electrostatic block label");
            }
        },
        where);
    *this = std::move(work);
}

void ESAreaBody::Decode(const DataEditor::Item& label) { Decode(label.body, LabelWhere(label)); }

void ESAreaBody::Encode(LabelBody& body) const {
    LabelBody out;
    // The first permittivity alone decides: if it is 0, a charge density is not written either.
    if (!IsEmpty()) {
        const float pair[2] = {permittivity1, permittivity2};
        // Any frame other than 1 is written as code 0.
        AppendFloats(out, static_cast<std::uint16_t>(frame == 1 ? 1 : 0), pair);
        if (!chargeDensity.IsZero()) chargeDensity.WriteToBody(out);
    }
    body.swap(out);
}

bool ESAreaBody::Differs(const ESAreaBody& other) const {
    // Two empty records encode to the same empty body, so a leftover density or frame does not
    // count. If just one is empty, the first permittivities differ below.
    if (IsEmpty() && other.IsEmpty()) return false;
    return frame != other.frame || permittivity1 != other.permittivity1 ||
           permittivity2 != other.permittivity2 || chargeDensity.NotEquals(other.chargeDensity);
}

// ---- EdgeBody ----

static_assert(EdgeBody::dirichlet == 1 && EdgeBody::neumann == 2);
// The shared templates store the literals 1 and 2 and the result of BareEdgeKind straight into
// kind, so the enumerators must keep these numbers.
static_assert(EdgeBody::floating == kFloatingEdge && EdgeBody::evenPeriodic == kEvenPeriodicEdge &&
              EdgeBody::oddPeriodic == kOddPeriodicEdge);

void EdgeBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    // Each check is paired with the type of its member: potential has linear coefficients,
    // neumannValue does not. Swapping them would refuse well-formed items.
    DecodeEdgeItems(*this, body, where, "an electrostatic, magnetic or current-flow edge label",
                    &EdgeBody::potential, CheckLinearItem, &EdgeBody::neumannValue,
                    CheckSingleItem);
}

void EdgeBody::Decode(const DataEditor::Item& label) { Decode(label.body, LabelWhere(label)); }

void EdgeBody::Encode(LabelBody& body) const {
    EncodeEdgeItems(*this, body, &EdgeBody::potential, &EdgeBody::neumannValue);
}

bool EdgeBody::Differs(const EdgeBody& other) const {
    if (kind != other.kind) return true;
    // Only the item of the common kind is compared, since the other may hold values from an
    // earlier kind. Bare kinds and none have nothing beyond the kind itself.
    if (kind == dirichlet) return potential.NotEquals(other.potential);
    if (kind == neumann) return neumannValue.NotEquals(other.neumannValue);
    return false;
}

// ---- NodeBody ----

static_assert(NodeBody::dirichlet == 1 && NodeBody::loading == 2);

void NodeBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    // One check serves both members because they are of the same single-value type.
    DecodeNodeItems(*this, body, where,
                    "an electrostatic, magnetic, heat-transfer or current-flow vertex label",
                    &NodeBody::value, &NodeBody::source, CheckSingleItem);
}

void NodeBody::Decode(const DataEditor::Item& label) { Decode(label.body, LabelWhere(label)); }

void NodeBody::Encode(LabelBody& body) const {
    EncodeNodeItems(*this, body, &NodeBody::value, &NodeBody::source);
}

bool NodeBody::Differs(const NodeBody& other) const {
    if (kind != other.kind) return true;
    if (kind == dirichlet) return value.NotEquals(other.value);
    if (kind == loading) return source.NotEquals(other.source);
    return false;
}

// ---- CFAreaBody ----

void CFAreaBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    CFAreaBody work(*this);
    ForEachItem(
        body,
        [&](const ItemRef& item) {
            // Tested before the payload, so an unknown code is reported as such and not as a
            // length problem.
            if (item.Code() != 0 && item.Code() != 1)
                ThrowUndefinedItem(item, where, "a current-flow block label");
            const std::array<float, 2> pair = ReadResistivities(item, where);
            if (item.Code() == 1) work.frame = 1;
            work.resistivityX = pair[0];
            work.resistivityY = pair[1];
        },
        where);
    *this = work;
}

std::array<float, 2> CFAreaBody::ReadResistivities(const ItemRef& item, const std::string& where) {
    // Either curve bit alone is enough to refuse, unlike PayloadCheck::SingleValue, which needs
    // both to see a curve.
    if ((item.CodeWord() & (kFormula | kCurve)) != 0)
        ThrowBadItem(item, where,
                     "a formula or curve where a current-flow block stores two resistivities");
    std::array<float, 2> rho{};
    ReadFloats(item, rho, where);
    return rho;
}

void CFAreaBody::Decode(const DataEditor::Item& label) { Decode(label.body, LabelWhere(label)); }

void CFAreaBody::Encode(LabelBody& body) const {
    LabelBody out;
    // With an X resistivity of 0 the body becomes empty, even if the Y resistivity is set.
    if (!IsEmpty()) {
        const float pair[2] = {resistivityX, resistivityY};
        AppendFloats(out, static_cast<std::uint16_t>(frame == 1 ? 1 : 0), pair);
    }
    body.swap(out);
}

bool CFAreaBody::Differs(const CFAreaBody& other) const {
    // Frame and Y resistivity are ignored between two empty records, as Encode writes neither.
    if (IsEmpty() && other.IsEmpty()) return false;
    return frame != other.frame || resistivityX != other.resistivityX ||
           resistivityY != other.resistivityY;
}
