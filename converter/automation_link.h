#pragma once
// Calls on the main program's objects by member name, for the converter:
// each failure is an AutomationFailure with the member, the object's own
// description and the code, so that a run can report it and stop.

#include <functional>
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
// The shortest decimal that the main program stores as the same 32-bit
// float as `value`, where `store` is what it stores for a number d that a
// client puts (undoing what the member's get did: a relative permittivity
// is read as the stored absolute one over eps0, a permeability as the
// reciprocal of the stored reluctivity over mu0, a magnet's curve point as
// the stored value minus the shift). A workbook then shows 1 where the
// float's binary digits would read 1.000000044987189, and the number goes
// back to the same bits. A value whose store is not a finite float comes
// back unchanged.
double SingleDecimal(double value, const std::function<double(double)>& store);
// The same where the main program stores float(d * scale + offset).
double SingleDecimal(double value, double scale = 1.0, double offset = 0.0);
// The same where it stores the reciprocal float(1 / (d * scale)), 0 for 0.
double SingleReciprocalDecimal(double value, double scale);
// Number(v) as SingleDecimal with scale 1: every number of a label content
// is a 32-bit float.
double SingleNumber(const Variant& v);
bool Boolean(const Variant& v);
// A number (as SingleDecimal), a text, a Boolean or empty.
PropValue ToPropValue(const Variant& v);
// A numeric text (read in the user's locale) goes as its number; a curve as
// an empty value.
Variant FromPropValue(const PropValue& v);

}  // namespace Automation
}  // namespace Morphadex
