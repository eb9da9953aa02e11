#pragma once
// The label property model: a Material of property slots (MatProp), each
// with a value, a set mark, a required mark, default names and user names;
// and the Provider contract of every source and destination of a
// conversion.
//
// Names compare without regard to case. A slot is found by any of its
// names; the first slot in order of adding that answers wins.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "converter/prop_value.h"

namespace Morphadex {

class MatProp {
  public:
    const std::string& Name() const { return m_name; }
    const PropValue& Value() const { return m_value; }
    // Stores the value (an object by reference) and marks the slot set.
    void SetValue(PropValue value) {
        m_value = std::move(value);
        m_wasSet = true;
    }
    // True when `n` is one of the slot's default or user names; false for
    // the empty text.
    bool MyName(const std::string& n) const;
    bool WasSet() const { return m_wasSet; }
    void SetWasSet(bool v) { m_wasSet = v; }
    bool Required() const { return m_required; }
    void SetRequired(bool v) { m_required = v; }
    // Sets the slot up: with a string id, the id's text and the texts of the
    // ids after it (up to the first missing or empty one) are the default
    // names; with id 0, `n` is the one default name.
    void Init(std::int32_t resIndex, bool req, const std::string& n);
    // Adds a user name unless the slot has it; the first name given after
    // set-up becomes the current name, as the caller wrote it.
    void AddName(const std::string& newName);
    // Removes a user name; default names stay. The current name stays too.
    bool DelName(const std::string& n);
    // Makes one of the slot's own names current, as the caller wrote it.
    void SetCurrentName(const std::string& newName);
    const std::string& DefName() const { return m_defName; }
    const std::vector<std::string>& DefNames() const { return m_defNames; }
    const std::vector<std::string>& UserNames() const { return m_userNames; }

  private:
    std::string m_name;
    std::string m_defName;
    PropValue m_value;
    bool m_wasSet = false;
    bool m_required = false;
    bool m_nameIsDefault = false;
    std::vector<std::string> m_defNames;
    std::vector<std::string> m_userNames;
};

// A duplicate name given to Material::Add, or a missing slot given to
// Remove.
class MaterialError : public std::exception {
  public:
    explicit MaterialError(std::string what) : m_what(std::move(what)) {}
    const char* what() const noexcept override { return m_what.c_str(); }

  private:
    std::string m_what;
};

class Material {
  public:
    // The slot of a string id (its default names from the table), or of a
    // name. A slot whose name is taken (without regard to case) is not added:
    // MaterialError. A nameless slot (an id without text) has no key.
    std::shared_ptr<MatProp> AddId(std::int32_t resIndex, bool req);
    std::shared_ptr<MatProp> AddName(const std::string& name, bool req);
    // Unmarks every slot; values and names stay.
    void Clear();
    // By 1-based position; null when there is none.
    std::shared_ptr<MatProp> Item(std::int32_t position) const;
    // By name: the slot whose default name Find gives. A name that reads as
    // a number ("2021") is looked up among the stored keys only.
    std::shared_ptr<MatProp> Item(const std::string& name) const;
    // The slot that answers to the text of a string id; null when none.
    std::shared_ptr<MatProp> Prop(std::int32_t id) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(m_slots.size()); }
    // Removes the slot at a position or stored under a key; MaterialError
    // when there is none.
    void Remove(std::int32_t position);
    void Remove(const std::string& key);
    // Removes every slot.
    void RemoveAll() {
        m_slots.clear();
        m_keys.clear();
    }
    // The first slot that answers to `n`: its current name when `current`,
    // else its default name; the empty text when none answers.
    std::string Find(const std::string& n, bool current) const;
    // False when a required slot is unset.
    bool WellDefined() const;
    const std::vector<std::shared_ptr<MatProp>>& Slots() const { return m_slots; }

  private:
    std::shared_ptr<MatProp> Append(std::shared_ptr<MatProp> slot);
    std::shared_ptr<MatProp> ByKey(const std::string& key) const;
    std::vector<std::shared_ptr<MatProp>> m_slots;
    std::vector<std::string> m_keys;  // beside m_slots; empty for none
};

// Label kinds as the providers receive them.
enum class LabelKind : std::int32_t { Vertices = 1, Edges = 2, Blocks = 3 };

// Every source and destination of a conversion. A provider owns one
// Material for its life and one list of label names; Init (of each class,
// with the data it works on) fills both.
class Provider {
  public:
    virtual ~Provider() = default;
    virtual void AddProperty(const std::string& name) = 0;
    virtual bool DelProperty(const std::string& name) = 0;
    virtual bool RenameProperty(const std::string& name1, const std::string& name2) = 0;
    // Puts the label into the Material (each value stored marks its slot).
    virtual void Load(const std::string& name) = 0;
    // While quiet, Load tells nothing of what it cannot read: the list of
    // labels looks at every label's values before the conversion loads
    // them again, and the user hears of each fault once, from the latter.
    void SetQuiet(bool quiet) { m_quiet = quiet; }
    // Writes the Material as that label, creating it when missing.
    virtual bool Save(const std::string& name) = 0;
    Material& GetMaterial() { return m_material; }
    // 1-based; the empty text outside the list.
    std::string Item(std::int32_t index) const {
        return index >= 1 && index <= Count() ? m_labels[static_cast<std::size_t>(index - 1)]
                                              : std::string();
    }
    std::int32_t Count() const { return static_cast<std::int32_t>(m_labels.size()); }
    const std::vector<std::string>& Labels() const { return m_labels; }

  protected:
    Material m_material;
    std::vector<std::string> m_labels;
    bool m_quiet = false;
};

}  // namespace Morphadex
