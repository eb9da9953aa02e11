#include "automation/geometry/edit_context.h"

#include "base/nice_number.h"

namespace Automation {

ModelSpace::EditContext& AutomationEditContext() {
    static ModelSpace::EditContext context = [] {
        ModelSpace::EditContext c;
        c.interactive = 0;
        c.owner = nullptr;
        c.grouping = 0;
        c.grid = SnapGrid{0.0, 0.0, 1.0, 1.0};
        c.snap = 0;
        return c;
    }();
    return context;
}

ModelSpace::EditContext SelectionContextOf(ModelSpace::CModelDocImpl& doc) {
    ModelSpace::EditContext context = doc.GetEditContext();
    if (context.owner == nullptr) return AutomationEditContext();
    return context;
}

void CopyViewGridToAutomation(ModelSpace::CModelDocImpl& doc) {
    const ModelSpace::EditContext view = doc.GetEditContext();
    if (view.owner == nullptr) return;
    SnapGrid& grid = AutomationEditContext().grid;
    const double x = RoundToNiceNumber(view.grid.stepX);
    const double y = RoundToNiceNumber(view.grid.stepY);
    // A view's grid is always usable; a damaged one leaves the automation
    // grid as it was rather than dividing by zero later.
    if (x > 0.0 && y > 0.0) {
        grid.stepX = x;
        grid.stepY = y;
    }
    grid.originX = 0.0;
    grid.originY = 0.0;
}

AutomationEdit::AutomationEdit(ModelSpace::CModelDocImpl& doc,
                               std::unique_ptr<ModelSpace::UndoableOperation> operation)
    : m_doc(doc), m_recorded(operation != nullptr) {
    if (operation) doc.BeginOperation(std::move(operation), AutomationEditContext());
    doc.ClearSelection(AutomationEditContext());
}

AutomationEdit::~AutomationEdit() {
    try {
        m_doc.ClearSelection(AutomationEditContext());
    } catch (...) {
        // The operation must still end; the selection is only a work set.
    }
    if (m_recorded) m_doc.EndOperation();
}

}  // namespace Automation
