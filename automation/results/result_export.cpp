// The grid export of IResult (Export) and the export settings it hands out
// prefilled from its results document (CreateExportSettings).

#include <cmath>
#include <string>

#include "automation/automation_errors.h"
#include "automation/geometry/export_settings.h"
#include "automation/results/result_object.h"
#include "automation/results/window_quantity_ids.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "post/grid_export.h"
#include "post/mesh_export.h"
#include "post/result_family.h"
#include "post/show_doc.h"
#include "problem/problem_doc.h"
#include "views/text_export_options.h"

namespace Automation {

namespace {

// A client's ExportSettings read through its own members, as the text
// export record reads any source.
class ResultExportSource : public ITextExportSource {
  public:
    // The source keeps the pointer without taking a reference, so it may live no longer than the
    // settings argument of the Export call that creates it on its stack.
    explicit ResultExportSource(Corvane::ExportSettings* settings) : m_settings(settings) {}
    // The start corner is the lower left (Left, Bottom) and the end corner the upper right (Right,
    // Top). Swapping Top and Bottom here would turn the grid's y range round.
    HRESULT GetStartX(double* value) override { return m_settings->get_Left(value); }
    HRESULT GetStartY(double* value) override { return m_settings->get_Bottom(value); }
    HRESULT GetEndX(double* value) override { return m_settings->get_Right(value); }
    HRESULT GetEndY(double* value) override { return m_settings->get_Top(value); }
    HRESULT GetStepX(double* value) override { return m_settings->get_StepX(value); }
    HRESULT GetStepY(double* value) override { return m_settings->get_StepY(value); }
    // The string is freed on the failing path too, which SysFreeString allows for a null BSTR.
    // When the getter fails, *value keeps what the caller had in it.
    HRESULT GetFileName(std::string* value) override {
        BSTR name = nullptr;
        const HRESULT hr = m_settings->get_FileName(&name);
        if (SUCCEEDED(hr)) *value = Utf8FromBstr(name);
        SysFreeString(name);
        return hr;
    }
    HRESULT GetMode(std::int32_t* value) override { return m_settings->get_Format(value); }
    // Unlike the file name, *value is written even when the getter fails, and is then false unless
    // the getter changed the flag first.
    HRESULT GetBinary(bool* value) override {
        VARIANT_BOOL binary = VARIANT_FALSE;
        const HRESULT hr = m_settings->get_Binary(&binary);
        *value = binary != VARIANT_FALSE;
        return hr;
    }

  private:
    Corvane::ExportSettings* m_settings;
};

// The results document's range (its extent) and its name with the export
// extension, as the interactive export starts from.
void SeedExportFromResult(TextExportOptions& options, const ShowSpace::ShowDoc& doc) {
    // An empty extent would give steps of no use, so the unit square stands in for it and both
    // steps become 1/20 = 0.05.
    FloatRect extent = doc.GetExtent();
    if (extent.IsEmpty()) extent = FloatRect{0.0f, 0.0f, 1.0f, 1.0f};
    options.range = extent;
    options.startX = extent.x0;
    options.startY = extent.y0;
    // Twenty steps span each direction: an extent from x 0 to 4 gives a step of 0.2. The division
    // is done in single precision and only its result is widened.
    options.stepX = static_cast<double>((extent.x1 - extent.x0) / 20.0f);
    options.stepY = static_cast<double>((extent.y1 - extent.y0) / 20.0f);
    options.quantities = 0;
    std::string path = doc.GetPathName();
    // The name falls back in order: the results' own path, the problem's path, then a fixed name,
    // so the renaming below never starts from an empty string.
    if (path.empty() && doc.GetProblem() != nullptr) path = doc.GetProblem()->GetPathName();
    if (path.empty()) path = "_Export";
    // The extension depends on the binary bit already in options.flags, so the flags must hold
    // their start value before this call.
    options.SetFileName(TextExportOptions::RenameExtension(
        path, TextExportOptions::ExportExtension(
                  (options.flags & TextExportOptions::kFlagBinary) ? 1 : 0)));
}

const IID& ExportIid() { return Corvane::IResult::kIid; }

}  // namespace

HRESULT CShowDocThunk::Export(Corvane::ExportSettings* settings,
                              Corvane::FieldQuantities* quantities) {
    return Guarded(ExportIid(), [&]() -> HRESULT {
        // A null settings pointer is refused before the document is looked up; a null quantities
        // pointer is allowed and selects the default mask further down.
        if (settings == nullptr) return E_POINTER;
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        std::int32_t kind = 0;
        hr = settings->get_Format(&kind);
        if (FAILED(hr)) return hr;
        if (kind != 0 && kind != 1 && kind != 2 && kind != 100)
            return ReportErrorId(ExportIid(), kIdsBadExportFormat);

        TextExportOptions options;
        // The seed comes before the client's settings are read; in the other order it would
        // overwrite the client's range, steps and file name.
        SeedExportFromResult(options, *doc);
        ResultExportSource source(settings);
        if (FAILED(options.LoadFromAutomation(&source)))
            return ReportError(ExportIid(), E_INVALIDARG, "The export file name is too long.");
        std::int32_t separator = 0;
        // A getter that fails here is no error: the separator, and likewise the flags below, stay
        // as the record already has them.
        if (SUCCEEDED(settings->get_Separator(&separator))) options.separator = separator;
        std::int32_t flags = 0;
        // The binary bit is taken from what the record holds after loading, and every other bit
        // from the client's Options. A binary bit set in Options alone is therefore masked out.
        if (SUCCEEDED(settings->get_Options(&flags)))
            options.flags = (static_cast<std::uint32_t>(flags) & ~TextExportOptions::kFlagBinary) |
                            (options.flags & TextExportOptions::kFlagBinary);
        const int exportKind = kind == 0 ? 0 : (kind == 1 ? 1 : 2);

        // The quantities: bit (code mod 32) for each item's id; the last
        // call's answer is the member's. Without a list: the potential.
        std::uint32_t mask = 1;
        HRESULT answer = S_FALSE;
        if (quantities != nullptr) {
            mask = 0;
            std::int32_t count = 0;
            answer = quantities->get_Count(&count);
            // The collection counts from 1, so the loop runs from 1 to count inclusive. An item
            // that fails is skipped, and its code remains the member's answer only if no later
            // call replaces it.
            for (std::int32_t i = 1; i <= count; ++i) {
                VARIANT index;
                VariantInit(&index);
                index.vt = VT_I4;
                index.lVal = i;
                ComPtr<Corvane::FieldQuantity> item;
                answer = quantities->get_Item(index, item.Receive());
                if (FAILED(answer) || !item) continue;
                std::int32_t id = 0;
                answer = item->get_Id(&id);
                if (FAILED(answer)) continue;
                const int code = WindowCodeOfQuantityId(doc->GetProblemKind(), id);
                // Codes 32 apart share a bit: codes 1 and 33 both set bit 1. A negative code means
                // the id has no counterpart and sets nothing.
                if (code >= 0) mask |= 1u << (code % 32);
            }
        }
        options.quantities = mask;
        if (exportKind == 2) return answer;

        std::unique_ptr<ShowSpace::IResultFamily> family = ShowSpace::ResultFamilyOf(*doc);
        // The part the user is looking at, taken once: the file is one
        // picture of the results.
        const int part = ActiveValuePartOf(*doc);
        // The lambda captures the number by value, so a change of the view during the export
        // cannot mix two parts in one file.
        family->SetValuePartSource([part] { return part; });
        ShowSpace::ExportOutcome outcome;
        if (exportKind == 1) {
            outcome = ShowSpace::WriteMeshExport(*family, options.fileName);
        } else {
            ShowSpace::GridExportSettings grid;
            grid.x0 = options.startX;
            grid.y0 = options.startY;
            grid.dx = options.stepX;
            grid.dy = options.stepY;
            grid.rect = options.range;
            grid.mask = options.quantities;
            grid.flags = options.flags;
            grid.separator = options.separator;
            grid.width = options.width;
            grid.digits = options.precision;
            grid.letter = options.letter;
            grid.path = options.fileName;
            outcome = ShowSpace::WriteGridExport(*family, grid);
        }
        if (!outcome.ok)
            return ReportFreeText(ExportIid(), outcome.error.empty()
                                                   ? "The export file could not be written."
                                                   : outcome.error);
        return answer;
    });
}

HRESULT CShowDocThunk::CreateExportSettings(Corvane::ExportSettings** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    return Guarded(ExportIid(), [&]() -> HRESULT {
        HRESULT hr = S_OK;
        ShowSpace::ShowDoc* doc = Served(&hr);
        if (doc == nullptr) return hr;
        ComPtr<Corvane::ExportSettings> made;
        // A failed creation is answered with S_FALSE and a null result, not with an error code.
        if (FAILED(CoExportSettings::Create(made.Receive())) || !made) return S_FALSE;
        // The object is ours: its record is filled directly.
        auto* own = static_cast<CoExportSettings*>(made.Get());
        SeedExportFromResult(own->Options(), *doc);
        *result = made.Detach();
        return S_OK;
    });
}

}  // namespace Automation
