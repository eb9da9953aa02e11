// The serial view's step operations that the step dialog calls: inserting
// steps and actions, repeating the inserted step, editing one action.
// Inserted and edited actions are not performed: they change the steps and
// the settings time, so the next run finds the problems out of date.
#include <chrono>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/step_dlg.h"
#include "labeltool/app/tgd_kind_views.h"
#include "labeltool/engine/engine_ui.h"
#include "platform/resources.h"

namespace {

// Whole seconds since the system clock's epoch, so two edits within the same second leave the same
// settings time.
std::int64_t SerialStepEditNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Called after a change to the steps. The argument is a tree item's data: step * 1000 for a step,
// plus the action's index and 1 for an action, so 3002 is the second action of step 3.
void CSAView::StepsChanged(std::uintptr_t select) {
    CSADoc* doc = GetSerialDocument();
    RefillSettingsPage();
    // TVGN_NEXTVISIBLE follows expanded branches only, so an action under a collapsed step is not
    // found and nothing is selected here.
    for (HTREEITEM item = m_steps.GetRootItem(); item != nullptr;
         item = m_steps.GetNextItem(item, TVGN_NEXTVISIBLE)) {
        if (m_steps.GetItemData(item) == select) {
            m_steps.SelectItem(item);
            break;
        }
    }
    doc->m_tSettings = SerialStepEditNow();
    doc->SetModifiedFlag();
    ShowOutdatedNotice();
}

void CSAView::InsertSteps() {
    CSADoc* doc = GetSerialDocument();
    HTREEITEM item = m_steps.GetSelectedItem();
    if (doc == nullptr || item == nullptr) {
        ShowTgdMessage(173);
        return;
    }
    if (!RequireBaseProblem()) return;
    const std::uintptr_t data = m_steps.GetItemData(item);
    // The reverse of the item data: 3002 gives step 3 and action 1, while a step's own item, 3000,
    // gives action -1. The step stays 1-based, the action 0-based.
    m_nInsertStep = static_cast<int>(data / 1000);
    m_nInsertAction = static_cast<int>(data % 1000) - 1;
    CLProblem base(doc);
    CStepDlg dialog(this, &base, CStepDlg::kInsertMode);
    dialog.DoModal();
}

bool CSAView::InsertStep(const CLAction& action, bool newStep) {
    CSADoc* doc = GetSerialDocument();
    if (doc == nullptr) return false;
    // Step 0 means there is no step to hold the action, so only a new step may be inserted.
    if (m_nInsertStep == 0 && !newStep) {
        ShowTgdMessage(170);
        return false;
    }
    if (!InsertAction(doc->m_steps, m_nInsertStep, m_nInsertAction, action, newStep)) return false;
    StepsChanged(static_cast<std::uintptr_t>(m_nInsertStep * 1000 + m_nInsertAction + 1));
    return true;
}

bool CSAView::RepeatLastInsertedStep() {
    CSADoc* doc = GetSerialDocument();
    if (doc == nullptr) return false;
    if (m_nInsertStep == 0 || m_nInsertStep > static_cast<int>(doc->m_steps.size())) {
        ShowTgdMessage(171);
        return false;
    }
    CLStep& step = doc->m_steps[static_cast<std::size_t>(m_nInsertStep - 1)];
    // GenerateAllProblems takes the cap instead of m_nRepeat for such a step, so a higher count
    // would change nothing.
    if (step.m_bRepeatWhilePossible) {
        ShowTgdMessage(172);
        return false;
    }
    ++step.m_nRepeat;
    StepsChanged(static_cast<std::uintptr_t>(m_nInsertStep * 1000));
    return true;
}

bool CSAView::RepeatInsertedStepWhilePossible() {
    CSADoc* doc = GetSerialDocument();
    if (doc == nullptr) return false;
    if (m_nInsertStep == 0 || m_nInsertStep > static_cast<int>(doc->m_steps.size())) {
        ShowTgdMessage(171);
        return false;
    }
    doc->m_steps[static_cast<std::size_t>(m_nInsertStep - 1)].m_bRepeatWhilePossible = true;
    StepsChanged(static_cast<std::uintptr_t>(m_nInsertStep * 1000));
    return true;
}

void CSAView::EditAction(std::size_t step, int action) {
    CSADoc* doc = GetSerialDocument();
    // The step is 1-based, the action 0-based. Zero is ruled out before step - 1 serves as an
    // index, since the unsigned subtraction would wrap.
    if (doc == nullptr || step == 0 || step > doc->m_steps.size() || action < 0 ||
        static_cast<std::size_t>(action) >= doc->m_steps[step - 1].m_actions.size())
        return;
    m_nInsertStep = static_cast<int>(step);
    m_nInsertAction = action;
    CLProblem base(doc);
    CStepDlg dialog(this, &base, CStepDlg::kEditMode);
    // The dialog works on its own copy, so leaving it without IDOK keeps the recorded action as it
    // was.
    dialog.m_action = doc->m_steps[step - 1].m_actions[static_cast<std::size_t>(action)];
    if (dialog.DoModal() != IDOK) return;
    doc->m_steps[step - 1].m_actions[static_cast<std::size_t>(action)] = dialog.m_action;
    StepsChanged(static_cast<std::uintptr_t>(step * 1000 + static_cast<std::size_t>(action) + 1));
}
