#pragma once
// Label records of electrostatic and current-flow data documents, and the
// codec helpers that every label kind's records share.
//
// A record holds one label's properties in memory; Decode fills it from a
// label body (data/label_body.h) and Encode writes the body anew. Decoders
// walk the whole body, refuse every code their kind does not define
// (ThrowUndefinedItem: nothing of a label is ever skipped) and let the last
// item of a kind decide. Before any payload is copied its length is checked against
// what the item's code and flags say it holds: an item too short for it (or
// one that runs past the body) is refused with CArchiveException(badIndex)
// naming the label, the item code and its offset, so no read ever leaves the
// item. A fixed-size payload longer than its field is cut to the field.
// Decode changes the record only when the whole body was read; Encode
// replaces the body only when every item was written.
//
// `labels_electro.h`, `labels_magnetic.h`, `labels_heat.h`, `labels_stress.h`, `labels_ac.h`: the
// label records of every problem kind (`ESAreaBody`, `EdgeBody`, `NodeBody`, `CFAreaBody`;
// `MSAreaBody`, `MSEdgeBody`; `HTAreaBody`, `HTEdgeBody`; `StressAreaBody`, `SAEdgeBody`,
// `SANodeBody`; `HEAreaBody`, `ECAreaBody`, `HEEdgeBody`, `HENodeBody`) with `Decode` (legacy
// codes read into the current record), `Encode` (current codes only) and the change test
// `Differs`. Decoders check every item's payload length against its code and flags before reading
// (`LabelCodec::PayloadCheck`; archive exception 5 naming label, code and offset) and refuse a
// formula or curve bit on an item that stores plain numbers (`LabelCodec::ReadNumbers`) and change
// the record only when the whole body was read; encoders replace the body only when every item was
// written. `labels_stress.h` and `labels_ac.h` also hold the composite editable items
// `DataStrainRW`, `DataVectorLinearRW`, `DataItemMultiRW<N>`, `DataLinearTrigRW`,
// `DataAreaSourceTrigRW`; `NonlinearSwitchValue` is the magnetostatic page's value when its
// nonlinear box changes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <utility>

#include "data/data_item.h"
#include "data/label_body.h"

namespace LabelCodec {

// "area label \"Iron\"": where a label's body lives, for error reports.
std::string LabelWhere(const DataEditor::Item& label);

// Throws CArchiveException(badIndex) with `where` as the file name and
// "item <code> at byte <offset>: <problem>" as the detail.
[[noreturn]] void ThrowBadItem(const ItemRef& item, const std::string& where,
                               const std::string& problem);

// Refuses an item whose code the label's kind does not define (ThrowBadItem
// with "code <code> is not an item of <label>"): such a code is damage, and a
// decoder that skipped it would leave out part of the label unnoticed, say a
// boundary condition that would then be solved as no condition at all.
// `label` names the kind, as "a heat-transfer edge label".
[[noreturn]] void ThrowUndefinedItem(const ItemRef& item, const std::string& where,
                                     const char* label);

// The code word an editable item keeps after reading `stored`: the formula
// bit and bits 8-11 are dropped for codes that are not full codes.
std::uint16_t EffectiveCodeWord(std::uint16_t stored);

// Walks an item's payload field by field, checking that each field is there
// before the item is read. Every failure throws as ThrowBadItem.
class PayloadCheck {
  public:
    PayloadCheck(const ItemRef& item, const std::string& where);

    // `bytes` more bytes must follow.
    void Need(std::size_t bytes, const char* what);
    // A 2-byte sub-item mask; returned.
    std::uint16_t Mask();
    // A mask that marks no sub-item curve (bit 2i for i < count): sub-item
    // curves are never written and could not be read back as curves.
    std::uint16_t MaskWithoutCurves(int count);
    // One single value in the encoding the (effective) code word chooses:
    // curve (bits 15 and 14: 18-byte head and 20 bytes a point), formula
    // text (bit 13: up to and including its zero byte) or a 4-byte float.
    void SingleValue(std::uint16_t codeWord, const char* what);
    // A sub-item's value whose kind comes from the mask: formula text when
    // bit 2i+1 is set, else a float.
    void SubValue(std::uint16_t mask, int index, const char* what);
    // Nothing may follow: the payload of a value item ends with its last
    // value, as every writer writes it. Bytes left over mean a damaged code
    // word or length (a formula text read as numbers once its formula bit is
    // lost, say), refused as ThrowBadItem. Fixed-size records are not ended
    // so: a longer payload of theirs is cut to the record.
    void End(const char* what);

    std::size_t Offset() const { return m_offset; }

  private:
    const ItemRef& m_item;
    const std::string& m_where;
    std::span<const std::uint8_t> m_payload;
    std::size_t m_offset = 0;
};

// Payload checks of the editable items of data/data_item.h, as their
// ReadFromBody / ReadSourceFromBody read them, to the end of the payload
// (PayloadCheck::End).
void CheckSingleItem(const ItemRef& item, const std::string& where);
void CheckLinearItem(const ItemRef& item, const std::string& where);
void CheckSourceItem(const ItemRef& item, bool withKind, const std::string& where);
// Convection and radiation: the mask when the stored code is `fullCode`,
// then the temperature and the coefficient.
void CheckEdgePairItem(const ItemRef& item, int fullCode, const std::string& where);

// The first out.size() little-endian floats of the payload; the payload must
// hold them all (extra bytes are ignored).
void ReadFloats(const ItemRef& item, std::span<float> out, const std::string& where);
// ReadFloats of an item that stores plain numbers (a material, a capacity, a
// magnet, a conductivity): a formula bit or the curve-in-use bit says the
// payload is something else, which no reader could take as numbers, and is
// refused as ThrowBadItem.
void ReadNumbers(const ItemRef& item, std::span<float> out, const std::string& where);
// An item of the given code word whose payload is the floats, little-endian.
void AppendFloats(LabelBody& body, std::uint16_t codeWord, std::span<const float> values);
// An item that is its code word alone.
void AppendBare(LabelBody& body, std::uint16_t codeWord);

// Edge kinds written as a bare item, numbered alike in every edge label:
// floating (code 140), even periodic (180) and odd periodic (181).
inline constexpr int kFloatingEdge = 3;
inline constexpr int kEvenPeriodicEdge = 4;
inline constexpr int kOddPeriodicEdge = 5;
// The edge kind the bare item `code` sets, or 0 when `code` is none of them.
int BareEdgeKind(int code);
// Appends the bare item of `kind` when it is one of those kinds; returns
// false (and writes nothing) for any other kind.
bool AppendBareEdgeKind(LabelBody& body, int kind);

// Edge label items of the labels whose edge holds one prescribed value or
// one Neumann value: 100/101 the prescribed value (kind 1), 110/111 the
// Neumann value (kind 2) and the bare items of BareEdgeKind. Each check
// refuses a payload too short for its item before it is read; any other code
// is refused (ThrowUndefinedItem naming `label`) and the last item of a kind
// decides. `record` changes only when the whole body was read.
template <class Record, class Prescribed, class Neumann, class CheckPrescribed, class CheckNeumann>
void DecodeEdgeItems(Record& record, std::span<const std::uint8_t> body, const std::string& where,
                     const char* label, Prescribed Record::*prescribed,
                     CheckPrescribed checkPrescribed, Neumann Record::*neumann,
                     CheckNeumann checkNeumann) {
    Record work(record);
    ForEachItem(
        body,
        [&](const ItemRef& item) {
            switch (item.Code()) {
                case 100:
                case 101:
                    checkPrescribed(item, where);
                    work.kind = 1;
                    (work.*prescribed).ReadFromBody(item);
                    break;
                case 110:
                case 111:
                    checkNeumann(item, where);
                    work.kind = 2;
                    (work.*neumann).ReadFromBody(item);
                    break;
                default:
                    if (const int bare = BareEdgeKind(item.Code()))
                        work.kind = bare;
                    else
                        ThrowUndefinedItem(item, where, label);
                    break;
            }
        },
        where);
    record = std::move(work);
}

// Replaces `body` with the item of the record's kind: the prescribed value
// (kind 1), the Neumann value (kind 2) or a bare item; nothing for kind 0.
template <class Record, class Prescribed, class Neumann>
void EncodeEdgeItems(const Record& record, LabelBody& body, Prescribed Record::*prescribed,
                     Neumann Record::*neumann) {
    LabelBody out;
    if (record.kind == 1)
        (record.*prescribed).WriteToBody(out);
    else if (record.kind == 2)
        (record.*neumann).WriteToBody(out);
    else
        AppendBareEdgeKind(out, record.kind);
    body.swap(out);
}

// Vertex label items shared by every vertex label: 200/201 the prescribed
// value (kind 1), 210/211 the concentrated load (kind 2). `check` refuses a
// payload too short for the item before it is read; any other code is
// refused (ThrowUndefinedItem naming `label`) and the last item of a kind
// decides. `record` changes only when the whole body was read.
template <class Record, class Value, class Check>
void DecodeNodeItems(Record& record, std::span<const std::uint8_t> body, const std::string& where,
                     const char* label, Value Record::*prescribed, Value Record::*load,
                     Check check) {
    Record work(record);
    ForEachItem(
        body,
        [&](const ItemRef& item) {
            switch (item.Code()) {
                case 200:
                case 201:
                    check(item, where);
                    work.kind = 1;
                    (work.*prescribed).ReadFromBody(item);
                    break;
                case 210:
                case 211:
                    check(item, where);
                    work.kind = 2;
                    (work.*load).ReadFromBody(item);
                    break;
                default:
                    ThrowUndefinedItem(item, where, label);
            }
        },
        where);
    record = std::move(work);
}

// Replaces `body` with the item of the record's kind: the prescribed value
// (kind 1) or the load (kind 2); nothing for any other kind.
template <class Record, class Value>
void EncodeNodeItems(const Record& record, LabelBody& body, Value Record::*prescribed,
                     Value Record::*load) {
    LabelBody out;
    if (record.kind == 1)
        (record.*prescribed).WriteToBody(out);
    else if (record.kind == 2)
        (record.*load).WriteToBody(out);
    body.swap(out);
}

// A sub-item's single value by its own flags (formula text or float; a curve
// when bits 15 and 14 are both set), read and written through the item's
// public state. Sub-items of composite items use these.
void ReadSubValue(std::istream& in, DataItemSingleRW<float>& item);
void WriteSubValue(std::ostream& out, const DataItemSingleRW<float>& item);

}  // namespace LabelCodec

// Electrostatic area label. A record whose first permittivity is 0 is an
// empty label (it is written as an empty body, whatever else it holds).
struct ESAreaBody {
    int frame = 0;            // components' directions: 0 Cartesian, 1 polar
    float permittivity1 = 0;  // absolute, F/m
    float permittivity2 = 0;  // absolute, F/m
    DataItemSingleRW<float> chargeDensity{21, 20, 1.0};  // volume charge density

    bool IsEmpty() const { return permittivity1 == 0; }

    // Items: 0 or 1 (the frame) with the two permittivities, 20/21 density.
    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    void Decode(const DataEditor::Item& label);
    void Encode(LabelBody& body) const;
    void Encode(DataEditor::Item& label) const { Encode(label.body); }
    // Two empty records are equal; otherwise frame, permittivities and
    // density (Equals) decide.
    bool Differs(const ESAreaBody& other) const;
};

// Edge label of electrostatics, current flow and (as MSEdgeBody)
// magnetostatics. Only the item of the current kind is meaningful; the other
// keeps what it held.
struct EdgeBody {
    enum Kind {
        none = 0,
        dirichlet = 1,
        neumann = 2,
        floating = 3,
        evenPeriodic = 4,
        oddPeriodic = 5
    };

    int kind = none;
    DataItemLinearRW potential{101, 100, 1.0};
    DataItemSingleRW<float> neumannValue{111, 110, 1.0};  // surface charge or current density

    // 100/101 potential, 110/111 Neumann value, 140, 180, 181 bare items.
    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    void Decode(const DataEditor::Item& label);
    void Encode(LabelBody& body) const;
    void Encode(DataEditor::Item& label) const { Encode(label.body); }
    // Kinds differ, or the item of the (common) kind differs (NotEquals).
    bool Differs(const EdgeBody& other) const;
};

// Vertex label of electrostatics, current flow, magnetostatics and heat
// transfer.
struct NodeBody {
    enum Kind { none = 0, dirichlet = 1, loading = 2 };

    int kind = none;
    DataItemSingleRW<float> value{201, 200, 1.0};   // prescribed value
    DataItemSingleRW<float> source{211, 210, 1.0};  // concentrated source

    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    void Decode(const DataEditor::Item& label);
    void Encode(LabelBody& body) const;
    void Encode(DataEditor::Item& label) const { Encode(label.body); }
    bool Differs(const NodeBody& other) const;
};

// Current-flow block label: the resistivities, whose reciprocals (the
// conductivities) the page shows. A record whose X resistivity is 0 has no
// properties.
struct CFAreaBody {
    int frame = 0;
    float resistivityX = 0;
    float resistivityY = 0;

    bool IsEmpty() const { return resistivityX == 0; }

    // Items 0 (Cartesian) and 1 (polar), 8 bytes: X then Y.
    void Decode(std::span<const std::uint8_t> body, const std::string& where = {});
    // The stored pair of one such item: plain numbers, so a formula or curve
    // bit is refused, as is a payload shorter than the pair (ThrowBadItem).
    static std::array<float, 2> ReadResistivities(const ItemRef& item, const std::string& where);
    void Decode(const DataEditor::Item& label);
    void Encode(LabelBody& body) const;
    void Encode(DataEditor::Item& label) const { Encode(label.body); }
    bool Differs(const CFAreaBody& other) const;
};
