#pragma once
// The parameter classes: FixParameter (one named input or result value of
// an exploring object), VarParameter (a varied parameter with its range and
// stepping) and Parameters (an ordered collection of FixParameters keyed by
// their descriptions). None of them validates what it is given.

#include <memory>
#include <string>
#include <variant>

#include "study/ak/keyed_collection.h"

namespace AK {

struct FixParameter {
    std::string Notation;
    std::string Description;
    std::string Unit;
    double Value = 0;
    ParamType ParameterType = ParamType::akGeometrical;
    bool IsVariable = false;

    bool IsGeometry() const { return ParameterType == ParamType::akGeometrical; }
    bool IsPostprocess() const { return ParameterType == ParamType::akPostprocess; }
    std::shared_ptr<FixParameter> Clone() const { return std::make_shared<FixParameter>(*this); }
};

struct VarParameter {
    std::string Notation;
    std::string Description;
    std::string Unit;
    double Value = 0;
    ParamType ParameterType = ParamType::akGeometrical;
    double Min = 0;
    double Max = 0;
    std::string VarType;
    double Step = 0;
    double Precision = 0;

    bool IsGeometry() const { return ParameterType == ParamType::akGeometrical; }
    bool IsPostprocess() const { return ParameterType == ParamType::akPostprocess; }
    std::shared_ptr<VarParameter> Clone() const { return std::make_shared<VarParameter>(*this); }
};

// A position (1-based) or a key.
using IndexOrKey = std::variant<long, std::string>;

class Parameters {
  public:
    using Pointer = std::shared_ptr<FixParameter>;

    // Inserts the parameter itself, keyed by its description (an empty one:
    // no key). A taken key raises the duplicate-key error; nothing changes.
    void Add(Pointer parameter);
    // A new parameter from the arguments, keyed by its description.
    Pointer AddNew(ParamType type, const std::string& description, const std::string& notation,
                   const std::string& unit, double value = 0, bool variable = false);
    // A new result parameter (akOutput) keyed by its description, or
    // unkeyed when that key is taken: it never fails.
    Pointer AddResult(const std::string& description, double value = 0);
    // The parameter at a position or with a key; null when there is none.
    Pointer Item(const IndexOrKey& which) const;
    // Clones of every parameter in order, each keyed as the original is
    // (the unkeyed results of AddResult stay unkeyed), so a collection
    // AddResult made always clones.
    std::shared_ptr<Parameters> Clone() const;
    long Count() const { return m_items.Count(); }
    // Raises the missing-item error when there is no such parameter.
    void Remove(const IndexOrKey& which);
    // The key a position holds (empty: unkeyed).
    std::string KeyAt(long position) const { return m_items.KeyAt(position); }

  private:
    KeyedCollection<FixParameter> m_items;
};

}  // namespace AK
