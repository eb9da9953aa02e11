/*
 * Builds and looks up parameters in a collection whose keys are fixed when a member is added. Keys
 * are copies of the description, so editing Description later does not change the key a member is
 * found by. Lookups answer null for a missing member, while removal raises an error.
 */
#include "study/ak/parameters.h"

namespace AK {

void Parameters::Add(Pointer parameter) {
    if (!parameter) throw Error::MissingItem();
    // Copied before the move below, which leaves the pointer empty.
    const std::string key = parameter->Description;
    m_items.Add(std::move(parameter), key);
}

Parameters::Pointer Parameters::AddNew(ParamType type, const std::string& description,
                                       const std::string& notation, const std::string& unit,
                                       double value, bool variable) {
    auto parameter = std::make_shared<FixParameter>();
    parameter->ParameterType = type;
    parameter->Description = description;
    parameter->Notation = notation;
    parameter->Unit = unit;
    parameter->Value = value;
    parameter->IsVariable = variable;
    m_items.Add(parameter, description);
    return parameter;
}

Parameters::Pointer Parameters::AddResult(const std::string& description, double value) {
    auto parameter = std::make_shared<FixParameter>();
    parameter->Description = description;
    parameter->ParameterType = ParamType::akOutput;
    parameter->Value = value;
    try {
        m_items.Add(parameter, description);
    } catch (const Error&) {
        // The first attempt received a copy of the pointer, so the parameter is still whole here.
        // Of two results with one description, a text lookup finds the first; the second is
        // reached by position.
        m_items.Add(parameter);
    }
    return parameter;
}

Parameters::Pointer Parameters::Item(const IndexOrKey& which) const {
    if (const long* position = std::get_if<long>(&which)) return m_items.Find(*position);
    return m_items.Find(std::get<std::string>(which));
}

std::shared_ptr<Parameters> Parameters::Clone() const {
    auto copy = std::make_shared<Parameters>();
    // Keys come from KeyAt, not Description, which may have been edited or be a duplicate.
    for (long i = 1; i <= Count(); ++i) copy->m_items.Add(m_items.Find(i)->Clone(), m_items.KeyAt(i));
    return copy;
}

void Parameters::Remove(const IndexOrKey& which) {
    if (const long* position = std::get_if<long>(&which)) {
        m_items.Remove(*position);
    } else {
        m_items.Remove(std::get<std::string>(which));
    }
}

}  // namespace AK
