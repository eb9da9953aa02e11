#pragma once
// CoExportSettings: the settings of an export, a free-standing holder that
// a client fills and passes to an export or import member. It refers to no
// document. Its settings live in a TextExportOptions record (the record the
// interactive grid export of the results uses) plus the format value as
// last put.
//
// Defaults: Format 0, the rectangle (0, 0)-(1, 1) in single precision,
// steps 0.05 computed in single precision, FileName "_Export.txt", Options
// 232, Separator 0.
//
// Refusals (E_INVALIDARG with a text, the setting unchanged): a step that is
// zero, negative or not finite (an export grid with it would never end), a
// side that is not finite, a file name longer than 259 bytes (it is never
// cut to another name). Separator outside 0-2 fails with error 10036.
//
// Readers take any object with the ExportSettings interface through its
// members, so a client's own object serves as well as this one.

#include <cstdint>
#include <string>

#include "corvane/corvane.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "views/text_export_options.h"

namespace Automation {

// Error: an export format outside those the member knows.
inline constexpr std::uint32_t kIdsBadExportFormat = 10036;

class CoExportSettings : public DispatchImpl<CoExportSettings, Corvane::ExportSettings>,
                         public SupportErrorInfoImpl<Corvane::ExportSettings> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::ExportSettings, ISupportErrorInfo>(this, iid);
    }

    // A new object with the defaults, one reference in *out.
    static HRESULT Create(Corvane::ExportSettings** out);

    const TextExportOptions& Options() const { return m_options; }
    TextExportOptions& Options() { return m_options; }

    HRESULT get_Left(double* value) override;
    HRESULT put_Left(double value) override;
    HRESULT get_Bottom(double* value) override;
    HRESULT put_Bottom(double value) override;
    HRESULT get_Right(double* value) override;
    HRESULT put_Right(double value) override;
    HRESULT get_Top(double* value) override;
    HRESULT put_Top(double value) override;
    HRESULT get_StepX(double* value) override;
    HRESULT put_StepX(double value) override;
    HRESULT get_StepY(double* value) override;
    HRESULT put_StepY(double value) override;
    HRESULT get_FileName(BSTR* value) override;
    HRESULT put_FileName(BSTR value) override;
    HRESULT get_Format(std::int32_t* value) override;
    HRESULT put_Format(std::int32_t value) override;
    HRESULT get_Options(std::int32_t* value) override;
    HRESULT put_Options(std::int32_t value) override;
    HRESULT get_Binary(VARIANT_BOOL* value) override;
    HRESULT put_Binary(VARIANT_BOOL value) override;
    HRESULT get_Separator(std::int32_t* value) override;
    HRESULT put_Separator(std::int32_t value) override;

  private:
    HRESULT PutSide(float* side, double value);
    HRESULT PutStep(double* step, double value);

    std::int32_t m_format = 0;
    TextExportOptions m_options;
};

// What the model's export and import read of a settings object: its file
// name and its format, through the object's own members.
struct ModelExportRequest {
    std::string fileName;
    std::int32_t format = 0;
};
// S_OK with both read; S_FALSE for a null object; a failing member's code.
HRESULT ReadModelExportSettings(Corvane::ExportSettings* settings, ModelExportRequest* out,
                                bool withFormat);

}  // namespace Automation
