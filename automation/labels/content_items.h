#pragma once
// What every label content shares: storing a client's VARIANT in a data
// item with the item's own checks, reading a value as a number, and the
// report of a refused value.

#include <cstdint>
#include <string>

#include "automation/automation_errors.h"
#include "data/data_item.h"
#include "platform/com/variant.h"

namespace Automation {

// An item's refusal of a value: DISP_E_EXCEPTION for `iid` with the item's
// message (the formula error) as description, no source, and the help
// context of error 10027 in the object model's help file.
HRESULT ReportValueRefused(const IID& iid, const std::string& message);

// Stores `value` in `item`: a number (also a text that reads as one in US
// English) as a single-precision number, another text as a formula when it
// parses. A number that is not finite is refused (error 10046), another
// refusal as ReportValueRefused. The item is unchanged on failure.
HRESULT PutItemVariant(DataItemSingleRW<float>& item, const VARIANT& value, const IID& iid);
// PutItemVariant of a copy of `item`, which is replaced only on success.
template <class Item>
HRESULT PutItemChecked(Item& item, const VARIANT& value, const IID& iid) {
    Item copy(item);
    if (const HRESULT hr = PutItemVariant(copy, value, iid); hr != S_OK) return hr;
    item = copy;
    return S_OK;
}

// The item as a client reads it: VT_R8, the formula text, or VT_EMPTY for a
// curve. *out is cleared first.
HRESULT GetItemVariant(const DataItemSingleRW<float>& item, VARIANT* out);

// A value as a number: its US English text evaluated as a formula at
// t = 0, x = 0, y = 0; a curve, an empty value or a text that is no formula
// gives 0.
double NumberOfVariant(const VARIANT& value);

// A VT_R8 VARIANT.
Variant NumberVariant(double value);

// Error 10046 for a number that is NaN or infinite; else S_OK.
HRESULT RefuseNotFinite(const IID& iid, double value);

}  // namespace Automation
