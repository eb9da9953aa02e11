/*
 * Translates the labels of AC magnetic and AC conduction problems between stored item bytes and
 * typed bodies, and compares them. Each block Decode walks the items, checks a payload before
 * reading it, collects the values in a working copy and assigns that at the end. Each block Encode
 * builds a new body and swaps it in, leaving it without items when the label is empty. Edges and
 * vertices pass the same work to shared helpers, to which they name their value fields. The two
 * Trig types store an amplitude with a phase, and their check, read and write must keep one byte
 * order.
 */
#include "data/labels_ac.h"

#include <cmath>
#include <numbers>

#include "data/labels_electro.h"

using namespace ItemFlags;
using namespace LabelCodec;
using namespace CompositeDetail;

// ---- DataLinearTrigRW ----

DataLinearTrigRW::DataLinearTrigRW(int fullCode, int plainCode, double scale)
    : DataItemSingleRW<float>(fullCode, plainCode, scale) {}

// The phase plays no part: with zero amplitude the quantity is zero at any phase.
bool DataLinearTrigRW::IsZeroIn(int index) const { return m_amplitude.IsZeroIn(index); }

bool DataLinearTrigRW::IsNonZeroIn(int index) const { return !IsZeroIn(index); }

// The order is optional mask, amplitude, two float coefficients (8 bytes), phase. The coefficients
// exist only while the amplitude is a plain number, so the test of mask bit 2 here must agree with
// HasFormula() in ReadFromBody and WriteToBody, or the phase would be looked for 8 bytes off.
void DataLinearTrigRW::CheckPayload(const ItemRef& item, const std::string& where) {
    PayloadCheck check(item, where);
    std::uint16_t mask = 0;
    if (HasMask(item.CodeWord())) mask = check.MaskWithoutCurves(2);
    check.SubValue(mask, 0, "amplitude");
    if (!(mask & 2)) check.Need(8, "amplitude coefficients");
    check.SubValue(mask, 1, "phase");
    check.End("phase");
}

void DataLinearTrigRW::ReadFromBody(const ItemRef& item) {
    CheckPayload(item, {});
    const bool full = SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    std::uint16_t mask = 0;
    if (full) ReadInt16FromStream(in, mask);
    // The mask stays 0 when the item has none. Both values need their flags before the stream is
    // read on, because HasFormula() below decides whether coefficients follow.
    m_amplitude.ApplyMask(mask, 0);
    m_phase.ApplyMask(mask, 1);
    ReadSubValue(in, m_amplitude);
    // A numeric amplitude may vary linearly with place. Its two slopes are folded into the
    // amplitude here, so the object needs no fields for them; they must be consumed even when both
    // are 0, since the phase comes next.
    if (!m_amplitude.HasFormula()) {
        float ax = 0;
        float ay = 0;
        ReadFloatFromStream(in, ax);
        ReadFloatFromStream(in, ay);
        m_amplitude.LinearToFormula(ax, ay);
    }
    ReadSubValue(in, m_phase);
}

// Values given as curves are refused first. The code word is worked out before any byte is
// written, because it decides whether the mask precedes the amplitude.
void DataLinearTrigRW::WriteToBody(LabelBody& body) const {
    RefuseSubCurves(*this, {&m_amplitude, &m_phase});
    const std::uint16_t mask = FormulaMask({&m_amplitude, &m_phase});
    const std::uint16_t word = CompositeCodeWord(*this, mask);
    ItemDataStreamOut out;
    if (HasMask(word)) WriteInt16ToStream(out, mask);
    WriteSubValue(out, m_amplitude);
    // A slope read earlier now lives in the amplitude's formula, so a numeric amplitude is
    // constant and its slopes are written as zeros to keep the layout.
    if (!m_amplitude.HasFormula()) {
        WriteFloatToStream(out, 0.0f);
        WriteFloatToStream(out, 0.0f);
    }
    WriteSubValue(out, m_phase);
    AppendStreamItem(body, out, word);
}

bool DataLinearTrigRW::TrigDiffers(const DataLinearTrigRW& other) const {
    return DiffersFrom(other) || m_amplitude.NotEquals(other.m_amplitude) ||
           m_phase.NotEquals(other.m_phase);
}

// ---- DataAreaSourceTrigRW ----

DataAreaSourceTrigRW::DataAreaSourceTrigRW(int fullCode, int plainCode, double scale)
    : DataAreaSourceRW(fullCode, plainCode, scale) {}

// A source marked as total current or serial counts as present even with amplitude 0, so
// HEAreaBody::Encode still stores it and the marks survive.
bool DataAreaSourceTrigRW::IsZero() const {
    return m_amplitude.IsZero() && (m_sourceKind & (kTotalCurrent | kSerial)) == 0;
}

void DataAreaSourceTrigRW::CheckPayload(const ItemRef& item, bool withKind,
                                        const std::string& where) {
    PayloadCheck check(item, where);
    if (withKind) check.Need(2, "source kind");
    std::uint16_t mask = 0;
    if (HasMask(item.CodeWord())) mask = check.MaskWithoutCurves(2);
    check.SubValue(mask, 0, "amplitude");
    check.SubValue(mask, 1, "phase");
    check.End("phase");
}

void DataAreaSourceTrigRW::ReadSourceFromBody(const ItemRef& item, bool withKind) {
    CheckPayload(item, withKind, {});
    const bool full = SetCode(item.CodeWord(), true);
    ItemDataStreamIn in(item);
    // Without a stored kind, m_sourceKind keeps its previous value; the caller then takes the
    // meaning from the item code.
    if (withKind) ReadInt16FromStream(in, m_sourceKind);
    std::uint16_t mask = 0;
    if (full) ReadInt16FromStream(in, mask);
    m_amplitude.ApplyMask(mask, 0);
    m_phase.ApplyMask(mask, 1);
    ReadSubValue(in, m_amplitude);
    ReadSubValue(in, m_phase);
}

// The kind is written unconditionally and ahead of the mask, so the item can only be read back
// with withKind true.
void DataAreaSourceTrigRW::WriteToBody(LabelBody& body) const {
    RefuseSubCurves(*this, {&m_amplitude, &m_phase});
    const std::uint16_t mask = FormulaMask({&m_amplitude, &m_phase});
    const std::uint16_t word = CompositeCodeWord(*this, mask);
    ItemDataStreamOut out;
    WriteInt16ToStream(out, m_sourceKind);
    if (HasMask(word)) WriteInt16ToStream(out, mask);
    WriteSubValue(out, m_amplitude);
    WriteSubValue(out, m_phase);
    AppendStreamItem(body, out, word);
}

bool DataAreaSourceTrigRW::TrigSourceEquals(const DataAreaSourceTrigRW& other) const {
    return SourceEquals(other) && m_amplitude.Equals(other.m_amplitude) &&
           m_phase.Equals(other.m_phase);
}

// ---- HEAreaBody ----

void HEAreaBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    // Items are applied to a copy, so an exception midway leaves this label unchanged. The copy
    // starts from the current values, not from defaults: whatever the body has no item for stays
    // as it was.
    HEAreaBody work(*this);
    ForEachItem(
        body,
        [&](const ItemRef& item) {
            switch (item.Code()) {
                case 1:
                case 0: {
                    float pair[2];
                    ReadFloats(item, pair, where);
                    if (item.Code() == 1) work.frame = 1;
                    work.reluctivityX = pair[0];
                    work.reluctivityY = pair[1];
                    break;
                }
                case 50: {
                    float sigma[1];
                    ReadFloats(item, sigma, where);
                    work.conductivity = sigma[0];
                    break;
                }
                case 60:
                case 20:
                    // Checked here with `where` because ReadSourceFromBody repeats the check
                    // without it, and an error should tell which label it concerns.
                    DataAreaSourceTrigRW::CheckPayload(item, false, where);
                    if (item.Code() == 60) work.totalCurrent = 1;
                    work.source.ReadSourceFromBody(item, false);
                    break;
                case 65:
                case 66: {
                    DataAreaSourceTrigRW::CheckPayload(item, true, where);
                    work.source.ReadSourceFromBody(item, true);
                    // Here the stored kind decides both marks, setting or clearing them; codes 20
                    // and 60 carry no kind, and only 60 sets totalCurrent.
                    const std::uint16_t kind = work.source.SourceKind();
                    work.totalCurrent = (kind & DataAreaSourceRW::kTotalCurrent) ? 1 : 0;
                    work.serial = (kind & DataAreaSourceRW::kSerial) ? 1 : 0;
                    break;
                }
                default:
                    ThrowUndefinedItem(item, where, "an AC magnetic block label");
            }
        },
        where);
    *this = work;
}

void HEAreaBody::Decode(const DataEditor::Item& label) { Decode(label.body, LabelWhere(label)); }

void HEAreaBody::Encode(LabelBody& body) {
    // totalCurrent and serial are the leading values: they replace their two bits in the source's
    // kind while its other bits are kept. This must come before IsZero() and WriteToBody(), which
    // both use the kind.
    std::uint16_t kind = static_cast<std::uint16_t>(
        source.SourceKind() & ~(DataAreaSourceRW::kTotalCurrent | DataAreaSourceRW::kSerial));
    if (totalCurrent) kind |= DataAreaSourceRW::kTotalCurrent;
    if (serial) kind |= DataAreaSourceRW::kSerial;
    source.SetSourceKind(kind);

    LabelBody out;
    if (!IsEmpty()) {
        const float pair[2] = {reluctivityX, reluctivityY};
        AppendFloats(out, frame == 1 ? 1 : 0, pair);
        // Zero conductivity is expressed by leaving the item out.
        if (conductivity != 0) {
            const float sigma[1] = {conductivity};
            AppendFloats(out, 50, sigma);
        }
        if (!source.IsZero()) source.WriteToBody(out);
    }
    body.swap(out);
}

bool HEAreaBody::Differs(const HEAreaBody& other) const {
    // Two empty labels are equal whatever their remaining fields hold, since both encode to a body
    // without items.
    if (IsEmpty() && other.IsEmpty()) return false;
    return frame != other.frame || totalCurrent != other.totalCurrent || serial != other.serial ||
           reluctivityX != other.reluctivityX || reluctivityY != other.reluctivityY ||
           conductivity != other.conductivity || !source.TrigSourceEquals(other.source);
}

// ---- ECAreaBody ----

void ECAreaBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    ECAreaBody work(*this);
    ForEachItem(
        body,
        [&](const ItemRef& item) {
            float pair[2];
            switch (item.Code()) {
                case 1:
                case 0:
                    ReadFloats(item, pair, where);
                    if (item.Code() == 1) work.frame = 1;
                    work.permittivityX = pair[0];
                    work.permittivityY = pair[1];
                    break;
                // Code 50 holds two floats here, one per direction, but a single float in an AC
                // magnetic block.
                case 50:
                    ReadFloats(item, pair, where);
                    work.conductivityX = pair[0];
                    work.conductivityY = pair[1];
                    break;
                default:
                    ThrowUndefinedItem(item, where, "an AC conduction block label");
            }
        },
        where);
    *this = work;
}

void ECAreaBody::Decode(const DataEditor::Item& label) { Decode(label.body, LabelWhere(label)); }

void ECAreaBody::Encode(LabelBody& body) const {
    LabelBody out;
    if (!IsEmpty()) {
        const float permittivity[2] = {permittivityX, permittivityY};
        AppendFloats(out, frame == 1 ? 1 : 0, permittivity);
        // One nonzero direction is enough to store both: conductivities 0 and 5 are written as the
        // pair 0, 5.
        if (conductivityX != 0 || conductivityY != 0) {
            const float sigma[2] = {conductivityX, conductivityY};
            AppendFloats(out, 50, sigma);
        }
    }
    body.swap(out);
}

bool ECAreaBody::Differs(const ECAreaBody& other) const {
    if (IsEmpty() && other.IsEmpty()) return false;
    return !(frame == other.frame && permittivityX == other.permittivityX &&
             permittivityY == other.permittivityY && conductivityX == other.conductivityX &&
             conductivityY == other.conductivityY);
}

// ---- HEEdgeBody ----

static_assert(HEEdgeBody::dirichlet == 1 && HEEdgeBody::neumann == 2);
// These kinds must keep the numbers of the shared edge constants; changing one side alone stops
// the build.
static_assert(HEEdgeBody::floating == kFloatingEdge &&
              HEEdgeBody::evenPeriodic == kEvenPeriodicEdge &&
              HEEdgeBody::oddPeriodic == kOddPeriodicEdge);

void HEEdgeBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    // Each value field is paired with the checker of its own layout: the Dirichlet value has
    // amplitude, slopes and phase, the Neumann value two components.
    DecodeEdgeItems(*this, body, where, "an AC edge label", &HEEdgeBody::dirichletValue,
                    DataLinearTrigRW::CheckPayload, &HEEdgeBody::neumannValue,
                    DataItemMultiRW<2>::CheckPayload);
}

void HEEdgeBody::Decode(const DataEditor::Item& label) { Decode(label.body, LabelWhere(label)); }

void HEEdgeBody::Encode(LabelBody& body) const {
    EncodeEdgeItems(*this, body, &HEEdgeBody::dirichletValue, &HEEdgeBody::neumannValue);
}

// Only the value belonging to the current kind is compared. Leftovers of another kind are ignored,
// and kinds without a value, such as floating, are equal once the kinds match.
bool HEEdgeBody::Differs(const HEEdgeBody& other) const {
    if (kind != other.kind) return true;
    if (kind == dirichlet) return dirichletValue.TrigDiffers(other.dirichletValue);
    if (kind == neumann) return neumannValue.MultiDiffers(other.neumannValue);
    return false;
}

// ---- HENodeBody ----

static_assert(HENodeBody::dirichlet == 1 && HENodeBody::loading == 2);

void HENodeBody::Decode(std::span<const std::uint8_t> body, const std::string& where) {
    // One checker is enough because both vertex values have the same two-component layout.
    DecodeNodeItems(*this, body, where, "an AC vertex label", &HENodeBody::dirichletValue,
                    &HENodeBody::loadingValue, DataItemMultiRW<2>::CheckPayload);
}

void HENodeBody::Decode(const DataEditor::Item& label) { Decode(label.body, LabelWhere(label)); }

void HENodeBody::Encode(LabelBody& body) const {
    EncodeNodeItems(*this, body, &HENodeBody::dirichletValue, &HENodeBody::loadingValue);
}

bool HENodeBody::Differs(const HENodeBody& other) const {
    if (kind != other.kind) return true;
    if (kind == dirichlet) return dirichletValue.MultiDiffers(other.dirichletValue);
    if (kind == loading) return loadingValue.MultiDiffers(other.loadingValue);
    return false;
}

// ---- The voltage source of a conducting block ----

double HEVoltageSourceFactor(double sigma, bool axisymmetric, double depth) {
    // A loop at radius r is 2*pi*r long, so a voltage V drives the current density
    // sigma*V/(2*pi*r). The factor leaves out 1/r, which varies over the block, and ignores the
    // depth.
    if (axisymmetric) return sigma / (2.0 * std::numbers::pi);
    // Written as a negated comparison so that NaN is caught along with zero and negative depths.
    // Such a depth, or an infinite one, gives factor 0; otherwise sigma 6 and depth 2 give 3.
    if (!(depth > 0.0) || !std::isfinite(depth)) return 0.0;
    return sigma / depth;
}
