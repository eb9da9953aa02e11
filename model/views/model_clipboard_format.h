#pragma once
// The model format on the clipboard and in drags: the registered format
// "Calvora Clipboard Format" carrying the payload of model/model_clipboard.h.
// The format is registered once per run; its id stays valid for the run.
// Runs on the GUI thread.

#include <optional>
#include <string>

#include "model/model_clipboard.h"
#include "platform/win/clipboard.h"

namespace ModelSpace {
class CModelDocImpl;
struct EditContext;
}  // namespace ModelSpace

inline constexpr const char* kModelClipboardFormatName = "Calvora Clipboard Format";

// The registered id of the model format (registered on first use).
UINT GetModelClipboardFormat();

// Offers the payload in the model format on a data source (copy, cut and
// drag share one source with the picture formats).
void OfferModelPayload(COleDataSource& source, ModelSpace::ModelPayload payload);

// Whether the clipboard holds the model format (paste is enabled then).
bool IsModelPayloadOnClipboard();

// The model payload of a drop or of the clipboard data object; nothing when
// it does not offer the format.
std::optional<ModelSpace::ModelPayload> ReadModelPayload(const COleDataObject& data);

// Puts the payload of the context's selection on the clipboard in the model
// format (nothing selected: nothing is put and the answer is false).
bool CopyModelSelectionToClipboard(ModelSpace::CModelDocImpl& doc,
                                   const ModelSpace::EditContext& context);

// Pastes the clipboard's model payload as one undoable operation at the
// paste point (ModelClipboard::PastePoint over the views' model extent with
// node circles). False with the reason in `error` when the clipboard holds
// no model data or the data is damaged; the model is then unchanged.
bool PasteModelFromClipboard(ModelSpace::CModelDocImpl& doc, const ModelSpace::EditContext& context,
                             std::string* error);
