/*
 * Carries values between a client's VARIANT and a data item. A put resolves references, checks
 * numbers, then lets the item accept or refuse the value; a refusal's message becomes the error
 * description. Reading as a number goes through text and the formula evaluator, so numbers and
 * formulas share one path.
 */
#include "automation/labels/content_items.h"

#include <cmath>

#include "data/formula.h"
#include "platform/com/error_info.h"

namespace Automation {

HRESULT ReportValueRefused(const IID& iid, const std::string& message) {
    ErrorDetails details;
    details.guid = iid;
    details.description = message;
    details.helpFile = GetObjectModelHelpFile();
    if (!details.helpFile.empty()) details.helpContext = HelpContextOf(10027);
    return SetErrorDetails(details, DISP_E_EXCEPTION);
}

HRESULT RefuseNotFinite(const IID& iid, double value) {
    return std::isfinite(value) ? S_OK : ReportErrorId(iid, kIdsNotFinite);
}

HRESULT PutItemVariant(DataItemSingleRW<float>& item, const VARIANT& value, const IID& iid) {
    Variant copy;
    if (const HRESULT hr = VariantCopyInd(&copy, &value); FAILED(hr)) return hr;
    Variant number;
    // An empty VARIANT would convert to 0, so it skips this test and reaches the item as empty.
    // The converted number serves the checks only; the item receives the copy.
    if (copy.vt != VT_EMPTY &&
        SUCCEEDED(VariantChangeTypeEx(&number, &copy, LCID_ENGLISH_US, 0, VT_R8))) {
        if (const HRESULT hr = RefuseNotFinite(iid, number.dblVal); hr != S_OK) return hr;
        // A double beyond the float range would be stored as infinity.
        if (std::fabs(number.dblVal) > 3.402823466e38) return ReportErrorId(iid, kIdsNotFinite);
    }
    std::string message;
    if (!item.PutVariant(copy, &message)) return ReportValueRefused(iid, message);
    return S_OK;
}

HRESULT GetItemVariant(const DataItemSingleRW<float>& item, VARIANT* out) {
    if (out == nullptr) return E_POINTER;
    VariantInit(out);
    return item.GetVariant(out);
}

double NumberOfVariant(const VARIANT& value) {
    if (value.vt == VT_EMPTY) return 0.0;
    Variant text;
    // The fixed locale keeps the decimal point a point: 1.5 becomes "1.5" whatever the user's
    // settings.
    if (FAILED(VariantChangeTypeEx(&text, &value, LCID_ENGLISH_US, 0, VT_BSTR))) return 0.0;
    const std::string formula = Utf8FromBstr(text.bstrVal);
    if (formula.empty()) return 0.0;
    return EvaluateFormulaText(formula, 0.0, 0.0, 0.0);
}

Variant NumberVariant(double value) {
    Variant number;
    number.vt = VT_R8;
    number.dblVal = value;
    return number;
}

}  // namespace Automation
