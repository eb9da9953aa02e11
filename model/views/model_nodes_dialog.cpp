/*
 * Adds vertices at typed coordinates, one per OK, without closing in between. A change in either
 * field passes through OnCommand to OnNumberChanged, which sets or clears the pending error; OnOK
 * reports that error or converts the numbers to model coordinates and adds the vertex inside one
 * undo operation.
 */
#include "model/views/model_nodes_dialog.h"

#include <memory>

#include "model/undo.h"
#include "model/views/model_dialog_text.h"
#include "platform/resources.h"

namespace ModelSpace {

// The document is held by reference and must outlive the dialog; the edit context is a copy.
NodesDialog::NodesDialog(CModelDocImpl& doc, const EditContext& context, CWnd* parent)
    : CCVDialog(kTemplateId, parent),
      m_doc(doc),
      m_context(context),
      m_editX(&m_x),
      m_editY(&m_y) {}

bool NodesDialog::OnInitDialog() {
    m_editX.SubclassDlgItem(kXId, this);
    m_editY.SubclassDlgItem(kYId, this);
    const ModelCoordinates& c = m_doc.coordinates;
    // Axis names before the formatted controls are made (polar names are
    // Greek letters in markup).
    GetEngine().SubstituteControlTextFor(kXCaptionId, c.first, c.polar, c.lengthUnit);
    GetEngine().SubstituteControlTextFor(kYCaptionId, c.first, c.polar, c.lengthUnit);
    const bool result = CCVDialog::OnInitDialog();
    SetCoordinateUnitLabels(this, kXUnitId, kYUnitId, c.lengthUnit, c.polar);
    return result;
}

void NodesDialog::OnNumberChanged(int id) {
    CEditFloat& edit = id == kXId ? m_editX : m_editY;
    if (!edit.IsInvalid()) {
        m_validation = CCVValidationState{};
        return;
    }
    m_validation.invalid = 1;
    m_validation.invalidControl = id;
    m_validation.errorText = LoadResString(kIdsInvalidNumber);
    m_validation.warned = 0;
}

bool NodesDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (lParam != 0 && HIWORD(wParam) == EN_CHANGE && (id == kXId || id == kYId)) {
        OnNumberChanged(id);
        return true;
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

void NodesDialog::OnOK() {
    if (m_validation.invalid != 0) {
        ReportInvalid();
        return;
    }
    // Converted first, because the tolerance and the search below work on model coordinates.
    const FloatPoint p = ModelCoordinates::FromDisplay(FloatPoint{m_x, m_y}, m_doc.coordinates);
    const double t = m_doc.GetTolerance();
    // A vertex already there: nothing to add, and no empty undo step.
    if (m_doc.NodeWithin(p.x, p.y, t) == nullptr) {
        m_doc.BeginOperation(std::make_unique<AddNodeOperation>(), m_context);
        try {
            m_doc.FindOrAddNode(p.x, p.y, t, m_context);
        } catch (...) {
            // The operation has to be closed on failure too, or later edits would run inside it;
            // the exception then goes on to the caller.
            m_doc.EndOperation();
            throw;
        }
        m_doc.SetModifiedFlag(true);
        m_doc.EndOperation();
        ++m_added;
    }
    // Ready for the next vertex.
    m_editX.SetFocus();
    // Selects the whole text, so typing replaces the old number. The base OnOK is not called,
    // which is what keeps the dialog open.
    m_editX.SetSel(0, -1);
}

}  // namespace ModelSpace
