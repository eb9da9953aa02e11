#pragma once
// Calls on the main program's objects by member name, for the converter:
// each failure is an AutomationFailure with the member, the object's own
// description and the code, so that a run can report it and stop.

#include <stdexcept>
#include <string>
#include <vector>

#include "converter/prop_value.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace Morphadex {

class AutomationFailure : public std::runtime_error {
  public:
    AutomationFailure(const std::string& what, HRESULT hr) : std::runtime_error(what), m_hr(hr) {}
    HRESULT Code() const { return m_hr; }

  private:
    HRESULT m_hr;
};

namespace Automation {

Variant Get(IDispatch* object, const std::string& member, std::vector<Variant> args = {});
ComPtr<IDispatch> GetObject(IDispatch* object, const std::string& member,
                            std::vector<Variant> args = {});
void Put(IDispatch* object, const std::string& member, Variant value);
// A put with arguments before the value ("PermittivityX(false) = 2").
void PutIndexed(IDispatch* object, const std::string& member, std::vector<Variant> argsThenValue);
// The same without throwing: false when the object refused it.
bool TryPut(IDispatch* object, const std::string& member, Variant value);
Variant Call(IDispatch* object, const std::string& member, std::vector<Variant> args = {});

std::string Text(const Variant& v);
double Number(const Variant& v);
bool Boolean(const Variant& v);
// A number, a text, a Boolean or empty.
PropValue ToPropValue(const Variant& v);
// A numeric text (read in the user's locale) goes as its number; a curve as
// an empty value.
Variant FromPropValue(const PropValue& v);

}  // namespace Automation
}  // namespace Morphadex
