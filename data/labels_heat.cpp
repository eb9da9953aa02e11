/*
 * Converts heat-transfer block and edge label records between the items of a label body and plain
 * fields, and tells whether two records differ. Decode walks the items into a working copy of the
 * record and assigns it back after the last one, so an item that throws leaves the record as it
 * was. Items overlay what the record already holds, so a default-constructed record is needed to
 * get just what the body says. Encode builds a local body and swaps it in at the end, replacing
 * the caller's old content.
 */
#include "data/labels_heat.h"

using namespace ItemFlags;
using namespace LabelCodec;

namespace {

// The payload's shape is checked first, so a malformed item is refused with `where` in the error
// before CurveFromItem touches the curve.
void ReadCurve(const ItemRef& item, LabelCurve& curve, const std::string& where) {
    PayloadCheck check(item, where);
    check.SingleValue(kCurve, "curve");
    check.End("curve");
    CurveFromItem(item, curve);
}

float ReadOneNumber(const ItemRef& item, const std::string& where) {
    float value[1];
    ReadNumbers(item, value, where);
    return value[0];
}

void AppendOneFloat(LabelBody& body, std::uint16_t codeWord, float value) {
    const float values[1] = {value};
    AppendFloats(body, codeWord, values);
}

// A convection or radiation item: the main item and either sub-item.
bool PairDiffers(const DataEdgePairRW& a, const DataEdgePairRW& b) {
    return a.NotEquals(b) || a.Coefficient().NotEquals(b.Coefficient()) ||
           a.Temperature().NotEquals(b.Temperature());
}

}  // namespace

// ---- HTAreaBody ----

void HTAreaBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    HTAreaBody work(*this);
    ForEachItem(
        body,
        [&](const ItemRef& item) {
            switch (item.Code()) {
                case 1:
                case 0:
                    // The curve flag sits in the code word beside the item code, so codes 0 and 1
                    // each come in a curve form and a two-number form. The curve form leaves
                    // conductivity1 alone; nonlinearConductivity is then what keeps IsEmpty false.
                    if (item.CodeWord() & kCurveInUse) {
                        ReadCurve(item, work.conductivityCurve, where);
                        work.nonlinearConductivity = 1;
                    } else {
                        float pair[2];
                        ReadNumbers(item, pair, where);
                        work.conductivity1 = pair[0];
                        work.conductivity2 = pair[1];
                    }
                    // Code 0 does not write the frame, it relies on the default 0.
                    if (item.Code() == 1) work.frame = 1;
                    break;
                case 20:
                case 21:
                    // ReadFromBody is given no `where`, so the check that can name the label has
                    // to run before it.
                    CheckSingleItem(item, where);
                    work.heatSource.ReadFromBody(item);
                    break;
                // The single number becomes the specific heat with density 1, so the product of
                // the two is the number read: 3.6e6 gives 3.6e6 and 1. Encode then writes items 31
                // and 32 instead of 30.
                case 30:
                    work.specificHeat = ReadOneNumber(item, where);
                    work.density = 1.0f;
                    break;
                case 31:
                    work.density = ReadOneNumber(item, where);
                    break;
                case 32:
                    if (item.CodeWord() & kCurveInUse) {
                        ReadCurve(item, work.specificHeatCurve, where);
                        work.nonlinearSpecificHeat = 1;
                    } else {
                        work.specificHeat = ReadOneNumber(item, where);
                    }
                    break;
                default:
                    ThrowUndefinedItem(item, where, "a heat-transfer block label");
            }
        },
        where);
    *this = work;
}

void HTAreaBody::Decode(const DataEditor::Item& label) { Decode(label.body, LabelWhere(label)); }

// An empty record produces an empty body, even if it has a heat source, a density or a second
// conductivity, because IsEmpty looks at the curve flag and conductivity1 alone.
void HTAreaBody::Encode(LabelBody& body) const {
    LabelBody out;
    if (!IsEmpty()) {
        // A frame value other than 1 is stored as 0.
        const std::uint16_t frameCode = frame == 1 ? 1 : 0;
        if (nonlinearConductivity) {
            AppendCurveItem(out, conductivityCurve, static_cast<std::uint16_t>(frameCode | kCurve));
        } else {
            const float pair[2] = {conductivity1, conductivity2};
            AppendFloats(out, frameCode, pair);
        }
        // Zero values are left out from here on; a fresh record reads them back as its defaults.
        if (!heatSource.IsZero()) heatSource.WriteToBody(out);
        if (density != 0) AppendOneFloat(out, 31, density);
        // With the curve in use the plain specificHeat is not stored, so it does not survive a
        // round trip.
        if (nonlinearSpecificHeat)
            AppendCurveItem(out, specificHeatCurve, static_cast<std::uint16_t>(32 | kCurve));
        else if (specificHeat != 0)
            AppendOneFloat(out, 32, specificHeat);
    }
    body.swap(out);
}

bool HTAreaBody::Differs(const HTAreaBody& other) const {
    // Both records would encode to an empty body, so leftover values in their other fields must
    // not count.
    if (IsEmpty() && other.IsEmpty()) return false;
    // The changed marks are tested without looking at the nonlinear flags, and a mark on either
    // side is enough to report a difference.
    if (frame != other.frame || nonlinearConductivity != other.nonlinearConductivity ||
        conductivity1 != other.conductivity1 || conductivity2 != other.conductivity2 ||
        specificHeat != other.specificHeat || conductivityCurve.IsChanged() ||
        other.conductivityCurve.IsChanged() || heatSource.NotEquals(other.heatSource))
        return true;
    return !(nonlinearSpecificHeat == other.nonlinearSpecificHeat &&
             !specificHeatCurve.IsChanged() && !other.specificHeatCurve.IsChanged() &&
             density == other.density);
}

// ---- HTEdgeBody ----

static_assert(HTEdgeBody::floating == kFloatingEdge &&
              HTEdgeBody::evenPeriodic == kEvenPeriodicEdge &&
              HTEdgeBody::oddPeriodic == kOddPeriodicEdge);

void HTEdgeBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    HTEdgeBody work(*this);
    ForEachItem(
        body,
        [&](const ItemRef& item) {
            switch (item.Code()) {
                case 100:
                case 101:
                    CheckLinearItem(item, where);
                    // The last item read decides the kind, as there is one kind per edge.
                    work.kind = temperatureKind;
                    work.temperature.ReadFromBody(item);
                    break;
                case 110:
                case 111:
                    CheckSingleItem(item, where);
                    work.kind = combined;
                    // Bits are added, not assigned, so that several items build one condition: 110
                    // followed by 130 gives 1 | 4 = 5.
                    work.combination |= kHeatFlux;
                    work.heatFlux.ReadFromBody(item);
                    break;
                case 121:
                case 122:
                    CheckEdgePairItem(item, 122, where);
                    work.kind = combined;
                    work.combination |= kConvection;
                    work.convection.ReadFromBody(item);
                    break;
                case 130:
                case 131:
                    CheckEdgePairItem(item, 131, where);
                    work.kind = combined;
                    work.combination |= kRadiation;
                    work.radiation.ReadFromBody(item);
                    break;
                // One ambient temperature serves both mechanisms, and a zero coefficient leaves
                // its bit unset. For example {293, 10, 0} stores 293 in both temperatures and adds
                // kConvection alone, so a fresh record encodes a convection item and no radiation
                // item.
                case 120: {
                    float the[3];  // ambient temperature, coefficient, emissivity
                    ReadNumbers(item, the, where);
                    work.kind = combined;
                    work.convection.Coefficient().SetValue(the[1]);
                    work.convection.Temperature().SetValue(the[0]);
                    work.radiation.Coefficient().SetValue(the[2]);
                    work.radiation.Temperature().SetValue(the[0]);
                    if (the[1] != 0) work.combination |= kConvection;
                    if (the[2] != 0) work.combination |= kRadiation;
                    break;
                }
                default:
                    // Zero means the code is not a bare kind, which works because 0 is `none`.
                    // Other results are stored directly as the kind, hence the static_assert above
                    // that ties the two sets of numbers together.
                    if (const int bare = BareEdgeKind(item.Code()))
                        work.kind = bare;
                    else
                        ThrowUndefinedItem(item, where, "a heat-transfer edge label");
                    break;
            }
        },
        where);
    *this = work;
}

void HTEdgeBody::Decode(const DataEditor::Item& label) { Decode(label.body, LabelWhere(label)); }

void HTEdgeBody::Encode(LabelBody& body) const {
    LabelBody out;
    switch (kind) {
        case temperatureKind:
            temperature.WriteToBody(out);
            break;
        case combined:
            // The bits decide, not the values: a heat flux of 0 is still written when its bit is
            // set. Values whose bit is clear stay in the record but are not stored.
            if (combination & kHeatFlux) heatFlux.WriteToBody(out);
            if (combination & kConvection) convection.WriteToBody(out);
            if (combination & kRadiation) radiation.WriteToBody(out);
            break;
        default:
            AppendBareEdgeKind(out, kind);
            break;
    }
    body.swap(out);
}

bool HTEdgeBody::Differs(const HTEdgeBody& other) const {
    if (kind != other.kind) return true;
    if (kind == temperatureKind) return temperature.NotEquals(other.temperature);
    // The remaining kinds carry no values, so equal kinds are enough.
    if (kind != combined) return false;
    if (combination != other.combination) return true;
    // The combinations are equal by now, so testing this record's bits covers both.
    if ((combination & kHeatFlux) && heatFlux.NotEquals(other.heatFlux)) return true;
    if ((combination & kConvection) && PairDiffers(convection, other.convection)) return true;
    if ((combination & kRadiation) && PairDiffers(radiation, other.radiation)) return true;
    return false;
}
