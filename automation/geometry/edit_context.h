#pragma once
// How automation edits a model: the one process-wide edit context, the
// steps every editing member follows, and the program-wide deferral of the
// views' updates.
//
// The automation edit context is not interactive, has no view, groups its
// operations (grouping byte 0) and uses the automation selection bit of the
// records; its grid (origin 0, 0; steps 1.0 at start) is the record that
// Grid objects edit, shared by every model, and its snap flag is the
// Shapes' SnapToGrid. Every operation that automation records with it joins
// the model's open automation batch, so a run of automation edits of one
// model undoes as one step until the user edits that model in a view (a
// view's context does not group, which closes the batch).
//
// An edit (AutomationEdit) records its operation with that context, empties
// the automation selection, lets the member select its targets and run the
// model operation, then empties the selection again and completes the
// operation, on every way out, exceptions included. Completion refreshes
// the model's derived data and views unless the model reports its updates
// deferred (CModelDocImpl::IsUpdateDeferred: an automation batch is open and
// the deferral flag that IModel.DeferUpdates sets is on).

#include <memory>

#include "model/model_doc.h"

namespace Automation {

// The process-wide automation edit context (GUI thread only).
ModelSpace::EditContext& AutomationEditContext();

// The context a selection of a model's user shows in: the first model
// view's when the model has one, else the automation context.
ModelSpace::EditContext SelectionContextOf(ModelSpace::CModelDocImpl& doc);

// Copies the steps of the grid of the model's first view (each rounded to
// 1, 2 or 5 times a power of ten) into the automation grid and puts its
// origin at (0, 0). Nothing for a model without a view.
void CopyViewGridToAutomation(ModelSpace::CModelDocImpl& doc);

// One automation edit of a model (see the file comment). `operation` may be
// null for members that only read the selection.
class AutomationEdit {
  public:
    AutomationEdit(ModelSpace::CModelDocImpl& doc,
                   std::unique_ptr<ModelSpace::UndoableOperation> operation);
    ~AutomationEdit();
    AutomationEdit(const AutomationEdit&) = delete;
    AutomationEdit& operator=(const AutomationEdit&) = delete;

    ModelSpace::CModelDocImpl& Doc() const { return m_doc; }
    const ModelSpace::EditContext& Context() const { return AutomationEditContext(); }

  private:
    ModelSpace::CModelDocImpl& m_doc;
    bool m_recorded;
};

}  // namespace Automation
