/*
 * Reads the active window, its contour and the active problem from the application through
 * late-bound properties, and turns the answers into plain numbers, strings and arrays. The calls
 * build on each other: ActiveWindowKind stores the window that BindContour and the picture queries
 * read, and BindContour stores the contour that the length, branch count and values come from.
 * Failures that matter leave their text in m_error and return the HRESULT, while picture queries
 * fall back to -1 and succeed.
 */
#include "addins/spectrel/automation_contour_source.h"

#include <limits>

#include "platform/com/client/calvora_version.h"
#include "platform/com/client/late_call.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace {

// The object a property answered (null for an empty answer).
ComPtr<IDispatch> SpectrelObjectOf(const VARIANT& value) {
    // An answer typed as IUnknown is asked for IDispatch, and if it has none the pointer stays
    // null, the same as an empty answer.
    ComPtr<IDispatch> object;
    if (value.vt == VT_DISPATCH && value.pdispVal != nullptr) {
        object = ComPtr<IDispatch>(value.pdispVal);
    } else if (value.vt == VT_UNKNOWN && value.punkVal != nullptr) {
        value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object.Receive()));
    }
    return object;
}

}  // namespace

AutomationContourSource::AutomationContourSource(IDispatch* application)
    : m_application(application) {}

namespace {

// One late-bound property read as a number; the error text goes to *error.
template <typename T>
HRESULT SpectrelReadNumber(IDispatch* object, const char* member, VARTYPE vt, T* out,
                           std::string* error) {
    ComClient::LateCallResult r = ComClient::LateGet(object, member);
    if (!r.Ok()) {
        *error = r.error;
        return r.hr;
    }
    Variant converted;
    // The program may answer another numeric type, such as a 16-bit integer, so the value is
    // converted before a member of the variant is read.
    if (const HRESULT hr = converted.ChangeType(vt, &r.value); FAILED(hr)) {
        *error = std::string(member) + ": not a number";
        return hr;
    }
    // The member is chosen by the size of T, so the caller must pair double with VT_R8 and int
    // with VT_I4. On the failure paths above, *out keeps its old value.
    if constexpr (sizeof(T) == sizeof(double))
        *out = converted.dblVal;
    else
        *out = converted.lVal;
    return S_OK;
}

// Success does not promise an object: an empty answer gives S_OK with a null pointer, so callers
// test both.
HRESULT SpectrelReadObject(IDispatch* object, const char* member, ComPtr<IDispatch>* out,
                           std::string* error) {
    ComClient::LateCallResult r = ComClient::LateGet(object, member);
    if (!r.Ok()) {
        *error = r.error;
        return r.hr;
    }
    *out = SpectrelObjectOf(r.value);
    return S_OK;
}

}  // namespace

// Answers S_OK even when the version could not be read; the error text is dropped and the caller
// sees just a low version.
HRESULT AutomationContourSource::ProductVersion(int* major, int* minor, std::string* shown) {
    ComClient::ProductVersion version;
    std::string error;
    // A version that cannot be read counts as older than every version.
    if (!ComClient::ReadProductVersion(m_application.Get(), &version, shown, &error)) version = {};
    *major = version.major;
    *minor = version.minor;
    return S_OK;
}

HRESULT AutomationContourSource::ActiveWindowKind(bool* present, int* kind) {
    *present = false;
    if (const HRESULT hr =
            SpectrelReadObject(m_application.Get(), "ActiveWindow", &m_window, &m_error);
        FAILED(hr))
        return hr;
    // No open window is a normal state, not an error. The kind is then left untouched, so the
    // caller must look at *present first.
    if (!m_window) return S_OK;
    *present = true;
    return SpectrelReadNumber(m_window.Get(), "Type", VT_I4, kind, &m_error);
}

// Needs the window stored by ActiveWindowKind. The kind is not used, because the same property
// serves each window type.
HRESULT AutomationContourSource::BindContour(int, bool* present) {
    // The field, XY-plot and table windows all answer Contour.
    const HRESULT hr = SpectrelReadObject(m_window.Get(), "Contour", &m_contour, &m_error);
    *present = SUCCEEDED(hr) && m_contour;
    return hr;
}

HRESULT AutomationContourSource::ContourLength(double* length) {
    return SpectrelReadNumber(m_contour.Get(), "Length", VT_R8, length, &m_error);
}

HRESULT AutomationContourSource::ContourBranchCount(int* count) {
    return SpectrelReadNumber(m_contour.Get(), "BranchCount", VT_I4, count, &m_error);
}

// The problem is fetched afresh and not kept. When there is none, type and class stay unset with
// S_OK; *present may also be true beside a failure, if the problem is there but one of its numbers
// cannot be read.
HRESULT AutomationContourSource::ActiveProblem(bool* present, int* type, int* problemClass) {
    *present = false;
    ComPtr<IDispatch> problem;
    if (const HRESULT hr =
            SpectrelReadObject(m_application.Get(), "ActiveProblem", &problem, &m_error);
        FAILED(hr))
        return hr;
    if (!problem) return S_OK;
    *present = true;
    if (const HRESULT hr = SpectrelReadNumber(problem.Get(), "ProblemType", VT_I4, type, &m_error);
        FAILED(hr))
        return hr;
    return SpectrelReadNumber(problem.Get(), "Class", VT_I4, problemClass, &m_error);
}

namespace {

// One quantity id the picture reports; -1 when the program cannot say
// (a picture whose description is not in its build shows as showing none).
int SpectrelPictureQuantity(IDispatch* picture, const char* member) {
    int id = -1;
    std::string ignored;
    // The error text goes to a local string, so a missing property does not overwrite the m_error
    // of an earlier real failure.
    if (FAILED(SpectrelReadNumber(picture, member, VT_I4, &id, &ignored))) return -1;
    return id;
}

}  // namespace

// The three ids are read independently, so one that the picture cannot give stays -1 without
// losing the other two.
HRESULT AutomationContourSource::FieldPictureQuantities(int* colorMap, int* vectors, int* tensors) {
    *colorMap = *vectors = *tensors = -1;
    // A window that cannot describe its picture starts the analysis with the
    // potential, which the user can change in the Values dialog.
    ComPtr<IDispatch> picture;
    std::string ignored;
    if (FAILED(SpectrelReadObject(m_window.Get(), "Picture", &picture, &ignored)) || !picture)
        return S_OK;
    *colorMap = SpectrelPictureQuantity(picture.Get(), "ColorMap");
    *vectors = SpectrelPictureQuantity(picture.Get(), "Vectors");
    *tensors = SpectrelPictureQuantity(picture.Get(), "Tensors");
    return S_OK;
}

// The same fallback as for a field picture, but a plot reports a single current quantity.
HRESULT AutomationContourSource::PlotQuantity(int* id) {
    *id = -1;
    ComPtr<IDispatch> picture;
    std::string ignored;
    if (FAILED(SpectrelReadObject(m_window.Get(), "Picture", &picture, &ignored)) || !picture)
        return S_OK;
    *id = SpectrelPictureQuantity(picture.Get(), "CurrentQuantity");
    return S_OK;
}

// Sends the quantity codes as one array and receives a three-dimensional array of pieces, columns
// and ends, which is copied into one flat vector. The answer is cleared first, so each early
// return below leaves it with no pieces.
HRESULT AutomationContourSource::GetValues(const std::vector<int>& request,
                                           ContourValuesAnswer* answer) {
    *answer = ContourValuesAnswer{};
    // A one-dimensional array with lower bound 0, so the request index serves directly as the
    // element index.
    SAFEARRAY* codes = SafeArrayCreateVector(VT_I4, 0, static_cast<std::uint32_t>(request.size()));
    if (codes == nullptr) return E_OUTOFMEMORY;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(request.size()); ++i) {
        std::int32_t code = request[static_cast<std::size_t>(i)];
        SafeArrayPutElement(codes, &i, &code);
    }
    Variant codesValue;
    codesValue.vt = VT_ARRAY | VT_I4;
    codesValue.parray = codes;
    SAFEARRAY* values = nullptr;
    Variant valuesRef;
    // Passed by reference: the called method stores its new array in the local pointer, which is
    // still null if it stored nothing.
    valuesRef.vt = VT_BYREF | VT_ARRAY | VT_R8;
    valuesRef.pparray = &values;
    ComClient::LateCallResult r = ComClient::LateCall(m_contour.Get(), "GetValues", DISPATCH_METHOD,
                                                      {std::move(codesValue), valuesRef});
    // The answer array is ours whatever the result.
    struct ArrayOwner {
        SAFEARRAY** array;
        // Runs on every return below, the failed call included, so no path has to free the array
        // itself.
        ~ArrayOwner() {
            if (*array != nullptr) SafeArrayDestroy(*array);
        }
    } owner{&values};
    if (!r.Ok()) {
        // The text is given twice, to this answer and to the source's last error.
        answer->error = r.error;
        m_error = r.error;
        return r.hr;
    }
    if (values == nullptr || SafeArrayGetDim(values) != 3) return S_OK;  // no pieces
    std::int32_t lower[3], upper[3];
    for (unsigned d = 0; d < 3; ++d) {
        // SafeArray dimensions count from 1, while the local bounds count from 0.
        if (FAILED(SafeArrayGetLBound(values, d + 1, &lower[d])) ||
            FAILED(SafeArrayGetUBound(values, d + 1, &upper[d])))
            return S_OK;
    }
    // Bounds are inclusive and need not start at 0: 0 to 4 is 5 pieces, and so is 1 to 5.
    answer->pieces = upper[0] - lower[0] + 1;
    answer->columns = upper[1] - lower[1] + 1;
    answer->ends = upper[2] - lower[2] + 1;
    // An empty dimension leaves no values at all, so pieces is set to 0 as the one count that
    // tells the caller so.
    if (answer->pieces <= 0 || answer->columns <= 0 || answer->ends <= 0) {
        answer->pieces = 0;
        return S_OK;
    }
    answer->values.resize(static_cast<std::size_t>(answer->pieces) *
                          static_cast<std::size_t>(answer->columns) *
                          static_cast<std::size_t>(answer->ends));
    for (int p = 0; p < answer->pieces; ++p)
        for (int c = 0; c < answer->columns; ++c)
            for (int e = 0; e < answer->ends; ++e) {
                // Offsets from the lower bounds, so the copy starts at 0 whatever base the program
                // used.
                const std::int32_t at[3] = {lower[0] + p, lower[1] + c, lower[2] + e};
                double v = std::numeric_limits<double>::quiet_NaN();
                // An element that cannot be read becomes NaN instead of failing the whole answer;
                // it is set again in case the failed read touched v.
                if (FAILED(SafeArrayGetElement(values, at, &v)))
                    v = std::numeric_limits<double>::quiet_NaN();
                // Ends vary fastest, then columns, then pieces. With 3 columns and 2 ends, piece
                // 1, column 2, end 1 lands at (1 * 3 + 2) * 2 + 1 = 11.
                answer->values[static_cast<std::size_t>((p * answer->columns + c) * answer->ends +
                                                        e)] = v;
            }
    return S_OK;
}

HRESULT AutomationContourSource::ProblemTitle(std::string* title) {
    title->clear();
    ComPtr<IDispatch> problem;
    if (const HRESULT hr =
            SpectrelReadObject(m_application.Get(), "ActiveProblem", &problem, &m_error);
        FAILED(hr))
        return hr;
    // S_FALSE tells a missing problem from one whose title is empty, yet still passes a SUCCEEDED
    // test.
    if (!problem) return S_FALSE;
    ComClient::LateCallResult r = ComClient::LateGet(problem.Get(), "Name");
    if (!r.Ok()) {
        m_error = r.error;
        return r.hr;
    }
    Variant text;
    // A name that does not convert to text leaves the title empty and is not treated as an error.
    if (SUCCEEDED(text.ChangeType(VT_BSTR, &r.value))) *title = Utf8FromBstr(text.bstrVal);
    return S_OK;
}
