/*
 * Converts magnetic block label records between label items and fields, compares them, and
 * converts between permeability and initial reluctivity when a material switches to or from a
 * curve. The three source options live twice: as separate integers in the record and as bits in
 * the source's kind word. Decode unpacks the bits into the integers, and Encode packs them back
 * before the source is written. As a result Encode changes the record and is not const.
 */
#include "data/labels_magnetic.h"

#include <cstring>

using namespace ItemFlags;
using namespace LabelCodec;

namespace {

// The kind bits that Encode rebuilds from the record's options; other bits of the kind word pass
// through unchanged.
constexpr std::uint16_t kSourceOptionBits =
    DataAreaSourceRW::kTotalCurrent | DataAreaSourceRW::kSerial | DataAreaSourceRW::kOptionC;

void CheckCurveItem(const ItemRef& item, const std::string& where) {
    PayloadCheck check(item, where);
    check.SingleValue(kCurve, "curve");
    check.End("curve");
}

}  // namespace

bool MSExtraRecord::Differs(const MSExtraRecord& other) const {
    // Matches Encode, which stores no extra record when the first float is 0.
    if (value[0] == 0 && other.value[0] == 0) return false;
    if (flag != other.flag || value[0] != other.value[0]) return true;
    return flag != 0 && (value[1] != other.value[1] || value[2] != other.value[2]);
}

void MSAreaBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    MSAreaBody work(*this);
    ForEachItem(
        body,
        [&](const ItemRef& item) {
            switch (item.Code()) {
                case 1:
                case 0:
                    if (item.CodeWord() & kCurveInUse) {
                        CheckCurveItem(item, where);
                        work.nonlinear = 1;
                        CurveFromItem(item, work.curve);
                        // The cached value comes from the first point, so it can be set only after
                        // the curve is filled, and only if there is a point.
                        if (work.curve.Count() > 0) work.curve.SetEmptyValue(work.curve.At(0).b);
                    } else {
                        float pair[2];
                        ReadNumbers(item, pair, where);
                        work.reluctivity1 = pair[0];
                        work.reluctivity2 = pair[1];
                    }
                    if (item.Code() == 1) work.frame = 1;
                    break;
                case 40: {
                    float h[2];
                    ReadNumbers(item, h, where);
                    work.coerciveX = h[0];
                    work.coerciveY = h[1];
                    break;
                }
                case 50: {
                    float sigma[1];
                    ReadNumbers(item, sigma, where);
                    work.conductivity = sigma[0];
                    break;
                }
                // These forms have no kind word, hence the `false`. Code 60 itself says that the
                // value is a total current; 20 and 21 leave the options as they are.
                case 60:
                case 20:
                case 21:
                    CheckSourceItem(item, false, where);
                    if (item.Code() == 60) work.totalCurrent = 1;
                    work.source.ReadSourceFromBody(item, false);
                    break;
                case 65:
                case 66: {
                    CheckSourceItem(item, true, where);
                    work.source.ReadSourceFromBody(item, true);
                    const std::uint16_t kind = work.source.SourceKind();
                    // Here the kind word settles all three options, clearing as well as setting
                    // them. Kind 5, bits 0 and 2, gives totalCurrent 1, optionC 1 and serial 0.
                    work.totalCurrent = (kind & DataAreaSourceRW::kTotalCurrent) ? 1 : 0;
                    work.optionC = (kind & DataAreaSourceRW::kOptionC) ? 1 : 0;
                    work.serial = (kind & DataAreaSourceRW::kSerial) ? 1 : 0;
                    break;
                }
                case 220:
                case 221: {
                    PayloadCheck check(item, where);
                    // The length must be known before the flag bytes are read through the raw
                    // pointer.
                    check.Need(16, "extra record");
                    const std::uint8_t* p = item.Payload().data();
                    std::uint32_t flag = 0;
                    // Assembled low byte first, independent of the host's byte order: 01 02 00 00
                    // gives 513.
                    for (int i = 0; i < 4; ++i) flag |= static_cast<std::uint32_t>(p[i]) << (8 * i);
                    // ReadNumbers takes the 16 bytes as four floats. The first is the flag's bits
                    // seen as a float and is ignored; the integer built above is used instead.
                    float values[4];
                    ReadNumbers(item, values, where);
                    work.extra.flag = static_cast<std::int32_t>(flag);
                    work.extra.value = {values[1], values[2], values[3]};
                    break;
                }
                default:
                    ThrowUndefinedItem(item, where, "a magnetic block label");
            }
        },
        where);
    *this = work;
}

void MSAreaBody::Decode(const DataEditor::Item& label) { Decode(label.body, LabelWhere(label)); }

void MSAreaBody::Encode(LabelBody& body) {
    // Done before the IsEmpty test, so the source's kind is brought up to date even when nothing
    // is written. Option C is dropped without total current: optionC 1, totalCurrent 0, serial 1
    // leaves only bit 1 set among the options.
    std::uint16_t kind = static_cast<std::uint16_t>(source.SourceKind() & ~kSourceOptionBits);
    if (totalCurrent) kind |= DataAreaSourceRW::kTotalCurrent;
    if (totalCurrent && optionC) kind |= DataAreaSourceRW::kOptionC;
    if (serial) kind |= DataAreaSourceRW::kSerial;
    source.SetSourceKind(kind);

    LabelBody out;
    if (!IsEmpty()) {
        const std::uint16_t frameCode = frame == 1 ? 1 : 0;
        if (nonlinear) {
            AppendCurveItem(out, curve, static_cast<std::uint16_t>(frameCode | kCurve));
        } else {
            const float pair[2] = {reluctivity1, reluctivity2};
            AppendFloats(out, frameCode, pair);
        }
        if (conductivity != 0) {
            const float sigma[1] = {conductivity};
            AppendFloats(out, 50, sigma);
        }
        if (!source.IsZero()) source.WriteToBody(out);
        if (coerciveX != 0 || coerciveY != 0) {
            const float h[2] = {coerciveX, coerciveY};
            AppendFloats(out, 40, h);
        }
        if (extra.value[0] != 0) {
            std::uint8_t payload[16];
            const std::uint32_t flag = static_cast<std::uint32_t>(extra.flag);
            // Same low-byte-first layout as Decode reads. Float v starts at byte 4 + 4v, so the
            // second one fills bytes 8 to 11; memcpy takes its bit pattern without converting the
            // value.
            for (int i = 0; i < 4; ++i) payload[i] = static_cast<std::uint8_t>(flag >> (8 * i));
            for (int v = 0; v < 3; ++v) {
                std::uint32_t bits;
                std::memcpy(&bits, &extra.value[static_cast<std::size_t>(v)], sizeof bits);
                for (int i = 0; i < 4; ++i)
                    payload[4 + 4 * v + i] = static_cast<std::uint8_t>(bits >> (8 * i));
            }
            // The code repeats whether the flag is set, but Decode treats both alike and takes the
            // flag from the payload.
            AppendItem(out, payload, sizeof payload, extra.flag != 0 ? 221 : 220);
        }
    }
    body.swap(out);
}

bool MSAreaBody::Differs(const MSAreaBody& other) const {
    if (IsEmpty() && other.IsEmpty()) return false;
    // A record with a changed mark differs even from an identical copy, until the mark is gone.
    if (nonlinear != other.nonlinear || frame != other.frame ||
        totalCurrent != other.totalCurrent || optionC != other.optionC || serial != other.serial ||
        reluctivity1 != other.reluctivity1 || reluctivity2 != other.reluctivity2 ||
        curve.IsChanged() || other.curve.IsChanged())
        return true;
    return !source.SourceEquals(other.source) || coerciveX != other.coerciveX ||
           coerciveY != other.coerciveY || conductivity != other.conductivity ||
           extra.Differs(other.extra);
}

float NonlinearSwitchValue(bool becameNonlinear, float value, bool relativeUnits) {
    // Rounded to float and widened again, so both directions use the same single-precision
    // constant.
    const double mu0 = static_cast<float>(kPageMu0);
    if (becameNonlinear) {
        double permeability = value;
        // Written as a negation so that NaN also falls back to the neutral value. With relative
        // units 1000 becomes 1 / 1000 / mu0, about 795.8 m/H.
        if (!(permeability > 0)) permeability = relativeUnits ? 1.0 : mu0;
        double reluctivity = 1.0 / permeability;
        if (relativeUnits) reluctivity /= mu0;
        return static_cast<float>(reluctivity);
    }
    // Guards the division below. In the other direction, 795.8 m/H gives back about 1000 in
    // relative units.
    if (!(value > 0)) return relativeUnits ? 1.0f : static_cast<float>(mu0);
    double permeability = 1.0 / static_cast<double>(value);
    if (relativeUnits) permeability /= mu0;
    return static_cast<float>(permeability);
}
