#pragma once
// Which label record serves each problem kind (0-8) and label list (0 area,
// 1 edge, 2 vertex), behind one interface, so that the data document and
// the automation label objects can decode, compare and encode a label
// without knowing its kind:
//
//   kind 0 electrostatics      ESAreaBody  EdgeBody    NodeBody
//   kind 1, 7 magnetics        MSAreaBody  MSEdgeBody  NodeBody
//   kind 2, 3 heat transfer    HTAreaBody  HTEdgeBody  NodeBody
//   kind 4 stress analysis     StressAreaBody SAEdgeBody SANodeBody
//   kind 5 current flow        CFAreaBody  EdgeBody    NodeBody
//   kind 6 AC magnetics        HEAreaBody  HEEdgeBody  HENodeBody
//   kind 8 AC conduction       ECAreaBody  HEEdgeBody  HENodeBody

#include <memory>
#include <span>
#include <string>
#include <utility>

#include "data/data_docs.h"
#include "data/label_body.h"

// A label record behind the data document's LabelProperties interface.
class LabelRecord : public LabelProperties {
  public:
    // The record's type name ("ESAreaBody", ...).
    virtual const char* Name() const = 0;
    // Fills the record from a body; `where` names the label in errors. A
    // malformed item throws CArchiveException(badIndex) and leaves the record
    // unchanged.
    virtual void Decode(std::span<const std::uint8_t> body, const std::string& where) = 0;
    // Replaces the body by the record's items (an empty body for a label
    // without properties), first adjusting the bits the record derives from
    // its fields (a source's kind word, a force's frame mark). On a throw
    // the body is unchanged.
    virtual void EncodeBody(LabelBody& body) = 0;
    virtual std::unique_ptr<LabelRecord> CloneRecord() const = 0;

    // Decodes the label's body, naming the label in errors.
    void Decode(const DataEditor::Item& label);

    // LabelProperties: encoding works on a copy, so this record is left as
    // it is; a record of another type always differs.
    std::unique_ptr<LabelProperties> Clone() const override { return CloneRecord(); }

  protected:
    LabelRecord() = default;
    LabelRecord(const LabelRecord&) = default;
    LabelRecord& operator=(const LabelRecord&) = default;
};

// A LabelRecord around one record type; `record` is the record itself.
template <typename Body>
class LabelRecordOf final : public LabelRecord {
  public:
    explicit LabelRecordOf(const char* name) : m_name(name) {}
    LabelRecordOf(const char* name, Body body) : record(std::move(body)), m_name(name) {}

    const char* Name() const override { return m_name; }
    void Decode(std::span<const std::uint8_t> body, const std::string& where) override {
        record.Decode(body, where);
    }
    using LabelRecord::Decode;
    void EncodeBody(LabelBody& body) override { record.Encode(body); }
    void Encode(DataEditor::Item& label) const override {
        Body copy(record);
        copy.Encode(label.body);
    }
    bool Differs(const LabelProperties& other) const override {
        const auto* same = dynamic_cast<const LabelRecordOf*>(&other);
        return same == nullptr || record.Differs(same->record);
    }
    std::unique_ptr<LabelRecord> CloneRecord() const override {
        return std::make_unique<LabelRecordOf>(*this);
    }

    Body record;

  private:
    const char* m_name;
};

// The default record (a new label's properties) of a problem kind and label
// list; null for a kind outside 0-8 or a list outside 0-2.
std::unique_ptr<LabelRecord> CreateLabelRecord(int problemKind, int list);

// The record of a label decoded from its body (the list comes from the
// label); null as CreateLabelRecord. Errors as LabelRecord::Decode.
std::unique_ptr<LabelRecord> DecodeLabel(int problemKind, const DataEditor::Item& label);

// Registers DecodeLabel for every problem kind 0-8 and list 0-2 with the
// data documents (RegisterLabelDecoder), so that their label editing uses
// these records. Start-up calls it once; calling it again changes nothing.
void RegisterLabelKinds();
