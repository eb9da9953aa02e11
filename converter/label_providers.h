#pragma once
// The providers over the labels of an open data document of the main
// program: one class per problem kind and label kind, all on one frame.
// The frame finds labels by name only (a name of digits is a name, never a
// position), trims names and cuts them to the 16 characters a label keeps
// before the lookup, tells names apart by case, and removes a label that a
// failed save created on every path out of the save.
//
// The classes of electrostatics, current flow, AC magnetics and AC current
// flow are built; the other kinds have no provider in this build (MakeLabelProvider
// answers null).

#include <memory>
#include <string>

#include "converter/property_model.h"
#include "platform/com/com_ptr.h"

namespace Morphadex {

class ValueChecks;

class LabelProvider : public Provider {
  public:
    // `checks` asks about wrong values while saving; it outlives the
    // provider.
    explicit LabelProvider(ValueChecks* checks) : m_checks(checks) {}

    // Binds the provider to the Labels collection of its kind, lists the
    // names in the collection's order and declares the class's slots.
    // Failures of the main program pass as AutomationFailure.
    bool Init(IDispatch* labels, LabelKind kind);

    void AddProperty(const std::string&) override {}
    bool DelProperty(const std::string&) override { return false; }
    bool RenameProperty(const std::string&, const std::string&) override { return false; }
    void Load(const std::string& name) override;
    bool Save(const std::string& name) override;

    // The name as the main program keeps it: blanks trimmed, 16 characters.
    static std::string LabelName(const std::string& name);

  protected:
    struct Slot {
        int id;
        bool required;
        PropValue defaultValue;
    };
    virtual std::vector<Slot> Slots() const = 0;
    // Reads the content into the slots (the frame has set defaults and
    // unmarked them).
    virtual void ReadContent(IDispatch* content) = 0;
    // Checks and writes the slots into the content; false: skip the label.
    virtual bool WriteContent(IDispatch* content, const std::string& label) = 0;

    MatProp& SlotOf(int id) const;
    ValueChecks& Checks() const { return *m_checks; }

  private:
    // The label of that exact name and its 1-based position; null when none.
    ComPtr<IDispatch> FindLabel(const std::string& name, int* position) const;
    ValueChecks* m_checks;
    ComPtr<IDispatch> m_collection;
    LabelKind m_kind = LabelKind::Blocks;
};

// The provider of a data kind (1-7) and label kind; null when this build
// has none for them.
std::unique_ptr<LabelProvider> MakeLabelProvider(int dataKind, LabelKind kind, ValueChecks* checks);

}  // namespace Morphadex
