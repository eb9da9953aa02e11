/*
 * Carries model data between a document and the clipboard. Copying turns the selection into a
 * payload, wraps it in a data source under the registered format and hands that to the clipboard.
 * Pasting attaches to the clipboard, takes the payload out again, works out where it goes and
 * applies it to the document. Both directions use the same format id and report failure by
 * returning false.
 */
#include "model/views/model_clipboard_format.h"

#include <utility>

#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/views/model_extent.h"
#include "platform/clipboard_format.h"
#include "platform/exceptions.h"

using namespace ModelSpace;

UINT GetModelClipboardFormat() {
    static const UINT format = RegisterClipboardFormat(kModelClipboardFormatName);
    return format;
}

void OfferModelPayload(COleDataSource& source, ModelPayload payload) {
    source.CacheGlobalData(GetModelClipboardFormat(), std::move(payload));
}

bool IsModelPayloadOnClipboard() { return IsClipboardFormatAvailable(GetModelClipboardFormat()); }

std::optional<ModelPayload> ReadModelPayload(const COleDataObject& data) {
    if (!data.IsDataAvailable(GetModelClipboardFormat())) return std::nullopt;
    return data.GetGlobalData(GetModelClipboardFormat());
}

bool CopyModelSelectionToClipboard(CModelDocImpl& doc, const EditContext& context) {
    ModelPayload payload = ModelClipboard::WriteSelection(doc, context);
    // Leaving before a data source exists keeps the clipboard's previous contents.
    if (payload.empty()) return false;
    COleDataSource source;
    OfferModelPayload(source, std::move(payload));
    return source.SetClipboard();
}

bool PasteModelFromClipboard(CModelDocImpl& doc, const EditContext& context, std::string* error) {
    COleDataObject data;
    data.AttachClipboard();
    const std::optional<ModelPayload> payload = ReadModelPayload(data);
    if (!payload) {
        if (error != nullptr) *error = "The clipboard holds no model data.";
        return false;
    }
    try {
        // The header is read first because its reference is needed to find the paste point.
        const ModelPayloadHeader header = ModelClipboard::ReadHeader(*payload);
        int32_t vertices = 0;
        // Nodes flagged as mesh do not count, so a document without other nodes passes a default
        // rectangle instead of a computed extent.
        for (const ModelOnlySpace::maNode& v : doc.nodes) {
            if (!v.HasFlag(ModelOnlySpace::FlagMesh)) ++vertices;
        }
        const FloatPoint point = ModelClipboard::PastePoint(
            header.reference, vertices, vertices > 0 ? ComputeModelExtent(doc, true) : FloatRect{});
        ModelClipboard::Paste(doc, *payload, point, context);
    } catch (const CException& e) {
        if (error != nullptr) *error = e.what();
        return false;
    }
    return true;
}
