/*
 * Keeps the settings of an export behind a COM interface and reads the few that a model's export
 * and import need. Sides, steps, file name and separator are checked before they are stored, so a
 * refused put leaves the old setting; Format and Options take any value. The settings share one
 * TextExportOptions record, in which Options and Binary work on the same flag word and Format also
 * picks the mode. ReadModelExportSettings goes through the interface alone, never through that
 * record, so a client's own object works too.
 */
#include "automation/geometry/export_settings.h"

#include <cmath>

#include "automation/automation_errors.h"
#include "platform/com/bstr.h"

namespace Automation {

namespace {

HRESULT ExportSettingsRefusal(const std::string& text) {
    return ReportError(Corvane::ExportSettings::kIid, E_INVALIDARG, text);
}

}  // namespace

HRESULT CoExportSettings::Create(Corvane::ExportSettings** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoExportSettings>* object = nullptr;
    if (const HRESULT hr = ComObject<CoExportSettings>::CreateInstance(&object); FAILED(hr))
        return hr;
    // `held` gives up its reference on return, so the one that QueryInterface adds is the
    // caller's.
    ComPtr<CoExportSettings> held(object);
    return held->QueryInterface(Corvane::ExportSettings::kIid, reinterpret_cast<void**>(out));
}

// The record holds sides in single precision, so a side can read back slightly changed: 0.1 comes
// back as about 0.1000000015. Each side is checked alone, so a client may put the four in any
// order.
HRESULT CoExportSettings::PutSide(float* side, double value) {
    if (!std::isfinite(value))
        return ExportSettingsRefusal("The side of the export rectangle is not a finite number.");
    *side = static_cast<float>(value);
    return S_OK;
}

// Steps stay in double precision, unlike sides. The isfinite test is also what stops NaN, since
// `value <= 0.0` is false for it.
HRESULT CoExportSettings::PutStep(double* step, double value) {
    if (!std::isfinite(value) || value <= 0.0)
        return ExportSettingsRefusal(
            "The step of an export grid must be a positive finite number.");
    *step = value;
    return S_OK;
}

#define CALVORA_EXPORT_GETTER(Name, Expression)           \
    HRESULT CoExportSettings::get_##Name(double* value) { \
        if (value == nullptr) return E_POINTER;           \
        *value = static_cast<double>(Expression);         \
        return S_OK;                                      \
    }
CALVORA_EXPORT_GETTER(Left, m_options.range.x0)
CALVORA_EXPORT_GETTER(Bottom, m_options.range.y0)
CALVORA_EXPORT_GETTER(Right, m_options.range.x1)
CALVORA_EXPORT_GETTER(Top, m_options.range.y1)
CALVORA_EXPORT_GETTER(StepX, m_options.stepX)
CALVORA_EXPORT_GETTER(StepY, m_options.stepY)
#undef CALVORA_EXPORT_GETTER

HRESULT CoExportSettings::put_Left(double value) { return PutSide(&m_options.range.x0, value); }
HRESULT CoExportSettings::put_Bottom(double value) { return PutSide(&m_options.range.y0, value); }
HRESULT CoExportSettings::put_Right(double value) { return PutSide(&m_options.range.x1, value); }
HRESULT CoExportSettings::put_Top(double value) { return PutSide(&m_options.range.y1, value); }
HRESULT CoExportSettings::put_StepX(double value) { return PutStep(&m_options.stepX, value); }
HRESULT CoExportSettings::put_StepY(double value) { return PutStep(&m_options.stepY, value); }

HRESULT CoExportSettings::get_FileName(BSTR* value) {
    if (value == nullptr) return E_POINTER;
    *value = BstrFromUtf8(m_options.fileName);
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

// A null BSTR is the empty name. The limit counts UTF-8 bytes, so 130 letters of two bytes each
// already make 260.
HRESULT CoExportSettings::put_FileName(BSTR value) {
    const std::string name = value != nullptr ? Utf8FromBstr(value) : std::string();
    if (name.size() > TextExportOptions::kMaxPath)
        return ExportSettingsRefusal("The file name is longer than 259 characters.");
    m_options.fileName = name;
    return S_OK;
}

HRESULT CoExportSettings::get_Format(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = m_format;
    return S_OK;
}

// The value is kept as put, even one that selects no mode: after 1 and then 7, get_Format answers
// 7 while the mode is still 1. Both 2 and 100 select mode 2, so the mode alone cannot tell which
// was put.
HRESULT CoExportSettings::put_Format(std::int32_t value) {
    m_format = value;
    switch (value) {
        case 0:
            m_options.mode = 0;
            break;
        case 1:
            m_options.mode = 1;
            break;
        case 2:
        case 100:
            m_options.mode = 2;
            break;
        default:
            break;  // the export kind stays
    }
    return S_OK;
}

HRESULT CoExportSettings::get_Options(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = static_cast<std::int32_t>(m_options.flags);
    return S_OK;
}

// Replaces the whole flag word, the Binary bit included, so between put_Options and put_Binary the
// later call decides that bit. The cast keeps the bit pattern: -1 sets every flag.
HRESULT CoExportSettings::put_Options(std::int32_t value) {
    m_options.flags = static_cast<std::uint32_t>(value);
    return S_OK;
}

HRESULT CoExportSettings::get_Binary(VARIANT_BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = (m_options.flags & TextExportOptions::kFlagBinary) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CoExportSettings::put_Binary(VARIANT_BOOL value) {
    // Any value other than 0 counts as true.
    if (value != 0)
        m_options.flags |= TextExportOptions::kFlagBinary;
    else
        m_options.flags &= ~TextExportOptions::kFlagBinary;
    return S_OK;
}

HRESULT CoExportSettings::get_Separator(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = m_options.separator;
    return S_OK;
}

// A refused value, such as -1 or 3, leaves the separator as it was.
HRESULT CoExportSettings::put_Separator(std::int32_t value) {
    if (value < 0 || value > 2)
        return ReportErrorId(Corvane::ExportSettings::kIid, kIdsBadExportFormat);
    m_options.separator = value;
    return S_OK;
}

// S_FALSE is a success code, so a caller that tests only FAILED would go on with `out` unfilled.
// Without `withFormat` the format in `out` is left alone.
HRESULT ReadModelExportSettings(Corvane::ExportSettings* settings, ModelExportRequest* out,
                                bool withFormat) {
    if (settings == nullptr) return S_FALSE;
    BSTR name = nullptr;
    if (const HRESULT hr = settings->get_FileName(&name); FAILED(hr)) return hr;
    out->fileName = Utf8FromBstr(name);
    // The name returned by the getter belongs to this caller, so it is freed once its text has
    // been copied.
    SysFreeString(name);
    if (withFormat) {
        if (const HRESULT hr = settings->get_Format(&out->format); FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace Automation
