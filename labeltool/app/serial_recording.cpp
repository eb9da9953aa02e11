// The serial view's recording: every action the user accepts in the step
// dialog's record mode is performed at once on a new generated problem, so
// after recording the problem list already holds one problem per performed
// step and the next run only solves them.
#include "labeltool/app/serial_recording.h"

#include <algorithm>
#include <iterator>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/progress_wnd.h"
#include "labeltool/app/step_dlg.h"
#include "labeltool/app/tgd_kind_views.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/problem_operations.h"
#include "labeltool/engine/tree_sink.h"
#include "platform/resources.h"

namespace {

struct SerialRecordingStringRow {
    unsigned id;
    const char* text;
};

// Sorted by id; the lookup relies on it.
constexpr SerialRecordingStringRow kSerialRecordingStrings[] = {
    {135, "Sorry, it was impossible to perform the step."},
    {168, "Sorry, you should add some steps first.\n\nPlease use Add Step button."},
    {169,
     "Sorry, after the step was repeated it is impossible to add a substep to it.\n\nTo do it "
     "you can close Add Steps dialog and then press Insert Steps... button."},
    {175,
     "Are you sure you want to drop all existing steps and to record a new sequence of steps?"},
    {181, "Step %d was repeated %d times."},
    {278, "Repeating step %d (%d times)"},
    {279, "Generating %s"},
    {292, "Not a property"},
    {358, "Repeating Step While Possible"},
    {421, "Do use Repeat it is necessary to define some step first."},
    {kTgdIdsRepetitionCap,
     "Step %d was repeated %d times and stopped there: a step is repeated at most %d times "
     "while possible."},
};

// The steps tree of the view, for the engine's step records.
class SerialRecordingTreeSink : public TreeSink {
  public:
    explicit SerialRecordingTreeSink(CTreeCtrl& tree) : m_tree(tree) {}
    Item InsertItem(Item parent, const std::string& text, int image, std::int64_t data) override {
        HTREEITEM item = m_tree.InsertItem(
            text, image, image, parent == kRoot ? TVI_ROOT : reinterpret_cast<HTREEITEM>(parent),
            TVI_LAST);
        m_tree.SetItemData(item, static_cast<std::uintptr_t>(data));
        return reinterpret_cast<Item>(item);
    }
    void Expand(Item item) override {
        m_tree.Expand(reinterpret_cast<HTREEITEM>(item), TVE_EXPAND);
    }
    void EnsureVisible(Item item) override {
        m_tree.EnsureVisible(reinterpret_cast<HTREEITEM>(item));
    }
    void SetItemText(Item item, const std::string& text) override {
        m_tree.SetItemText(reinterpret_cast<HTREEITEM>(item), text);
    }
    Item GetRootItem(int index) const override {
        HTREEITEM item = m_tree.GetRootItem();
        for (int i = 0; i < index && item != nullptr; ++i) item = m_tree.GetNextSiblingItem(item);
        return item == nullptr ? kRoot : reinterpret_cast<Item>(item);
    }

  private:
    CTreeCtrl& m_tree;
};

// The changed parts of a problem after `action` was performed on it.
void SerialRecordingMarkChanged(CLProblem& problem, const CLAction& action) {
    if (action.IsGeometric()) {
        problem.m_bModelChanged = true;
    } else {
        problem.m_bDataChanged = true;
        problem.m_bCircuitChanged = true;
    }
}

}  // namespace

const char* TgdRecordingString(unsigned id) {
    const auto* end = std::end(kSerialRecordingStrings);
    const auto* row =
        std::lower_bound(std::begin(kSerialRecordingStrings), end, id,
                         [](const SerialRecordingStringRow& r, unsigned v) { return r.id < v; });
    return row != end && row->id == id ? row->text : nullptr;
}

CSAView::~CSAView() = default;

bool CSAView::CurrentStepMoves() const {
    const CSADoc* doc = GetSerialDocument();
    if (doc == nullptr || m_nCurrentStep < 1 ||
        m_nCurrentStep > static_cast<int>(doc->m_steps.size()))
        return false;
    const CLStep& step = doc->m_steps[static_cast<std::size_t>(m_nCurrentStep - 1)];
    return std::any_of(step.m_actions.begin(), step.m_actions.end(),
                       [](const CLAction& action) { return action.IsGeometric(); });
}

void CSAView::RecordSteps() {
    CSADoc* doc = GetSerialDocument();
    if (doc == nullptr || !RequireBaseProblem()) return;
    SelectPage(kKindPage);
    if (!doc->m_steps.empty()) {
        if (!CurrentEngineUi().AskYesNo(LoadResString(175))) return;
        doc->m_steps.clear();
        doc->m_problems.clear();
        m_steps.DeleteAllItems();
        m_results.DeleteAllItems();
        doc->AddBaseProblemRecord();
        RefillSettingsPage();
        doc->m_bFilesMissing = false;
        doc->SetModifiedFlag();
    }
    doc->DeleteGeneratedFiles();
    m_pWork = std::make_unique<CLProblem>(doc);
    m_pWork->m_nStep = 0;
    m_nCurrentStep = static_cast<int>(doc->m_steps.size());
    CStepDlg dialog(this, m_pWork.get(), CStepDlg::kRecordMode);
    m_pRecordingDialog = &dialog;
    dialog.DoModal();
    m_pRecordingDialog = nullptr;
    m_nCurrentStep = 0;
    // The work problem stays open in the main program for the user to look
    // at; the record goes.
    m_pWork.reset();
    RefillValuesList();
    ShowOutdatedNotice();
    // A close of the program asked for during a repetition: the progress
    // window kept it back until the dialog was gone; it goes now and lets
    // the close through.
    m_pClosingProgress.reset();
}

void CSAView::RestoreWorkProblem(const CLProblem& saved) {
    try {
        if (m_pWork->m_pProblem) m_pWork->Close();
    } catch (const ComError&) {
        // A problem the main program no longer holds needs no closing.
    }
    *m_pWork = saved;
    m_pWork->Open(true, m_pWork->m_nStep == 0);
}

void CSAView::AppendRecordedProblem() {
    CSADoc* doc = GetSerialDocument();
    AddProblem(*doc, *m_pWork);
    RebuildResultsTable();
}

bool CSAView::AddStep(const CLAction& action, bool newStep) {
    CSADoc* doc = GetSerialDocument();
    if (doc == nullptr || !m_pWork) return false;
    if (!m_pWork->Open(true, m_pWork->m_nStep == 0)) return false;
    if (m_pWork->m_nStep == 0) {
        doc->RecordBaseProblemState(m_pWork->m_strBaseModelPath, m_pWork->m_strBaseDataPath,
                                    m_pWork->m_strBaseCircuitPath);
    }
    if (!newStep && m_nCurrentStep == 0) {
        ShowTgdMessage(168);
        return false;
    }
    if (!newStep && m_pWork->m_nSubstep > 1) {
        ShowTgdMessage(169);
        return false;
    }
    const CLProblem saved = *m_pWork;
    if (newStep && !m_pWork->Create(false)) {
        RestoreWorkProblem(saved);
        return false;
    }
    bool applied = false;
    try {
        applied = ApplyAction(action, *m_pWork);
    } catch (const ComError&) {
        RestoreWorkProblem(saved);
        throw;
    }
    if (!applied) {
        ShowTgdMessage(135);
        RestoreWorkProblem(saved);
        return false;
    }
    SerialRecordingMarkChanged(*m_pWork, action);
    m_pWork->SaveFiles();
    SerialRecordingTreeSink sink(m_steps);
    if (!AppendRecordedAction(doc->m_steps, sink, m_nCurrentStep, action, newStep)) {
        // A full step: the performed action is taken back with the problem.
        RestoreWorkProblem(saved);
        return false;
    }
    if (newStep) AppendRecordedProblem();
    doc->SetModifiedFlag();
    if (!action.IsGeometric() && m_pRecordingDialog != nullptr)
        m_pRecordingDialog->RefreshCurrentValue();
    return true;
}

bool CSAView::RepeatCurrentStep() {
    CSADoc* doc = GetSerialDocument();
    if (doc == nullptr || !m_pWork || m_nCurrentStep < 1 ||
        m_nCurrentStep > static_cast<int>(doc->m_steps.size()))
        return false;
    CLStep& step = doc->m_steps[static_cast<std::size_t>(m_nCurrentStep - 1)];
    const CLProblem saved = *m_pWork;
    if (!m_pWork->Create(true)) {
        RestoreWorkProblem(saved);
        return false;
    }
    bool applied = false;
    try {
        applied = ApplyStep(step, *m_pWork);
    } catch (const ComError&) {
        RestoreWorkProblem(saved);
        throw;
    }
    if (!applied) {
        RestoreWorkProblem(saved);
        return false;
    }
    for (const CLAction& action : step.m_actions) SerialRecordingMarkChanged(*m_pWork, action);
    m_pWork->SaveFiles();
    ++step.m_nRepeat;
    SerialRecordingTreeSink sink(m_steps);
    step.UpdateTreeText(sink);
    AppendRecordedProblem();
    return true;
}

bool CSAView::RepeatLastStep() {
    CSADoc* doc = GetSerialDocument();
    if (doc == nullptr || !m_pWork) return false;
    if (m_nCurrentStep == 0) {
        ShowTgdMessage(421);
        return false;
    }
    if (!m_pWork->Open(true, m_pWork->m_nStep == 0)) return false;
    if (!RepeatCurrentStep()) {
        ShowTgdMessage(135);
        return false;
    }
    doc->SetModifiedFlag();
    if (m_pRecordingDialog != nullptr) m_pRecordingDialog->RefreshCurrentValue();
    return true;
}

bool CSAView::RepeatWhilePossible() {
    CSADoc* doc = GetSerialDocument();
    if (doc == nullptr || !m_pWork) return false;
    if (m_nCurrentStep == 0 || m_nCurrentStep > static_cast<int>(doc->m_steps.size())) {
        ShowTgdMessage(421);
        return false;
    }
    if (!m_pWork->Open(true, m_pWork->m_nStep == 0)) return false;
    CLStep& step = doc->m_steps[static_cast<std::size_t>(m_nCurrentStep - 1)];
    step.m_bRepeatWhilePossible = true;
    SerialRecordingTreeSink sink(m_steps);
    step.UpdateTreeText(sink);

    // Over the step dialog, which takes no input while it runs; the run has
    // no known end, so the bar is hidden.
    auto progress = std::make_unique<CProgressWnd>();
    const std::string title = LoadResString(358);
    if (progress->Create(m_pRecordingDialog, title)) {
        progress->GoModal(title);
        if (CWnd* bar = progress->GetDlgItem(CProgressWnd::kIdBar)) bar->ShowWindow(SW_HIDE);
    }
    // A step that never fails would repeat for ever: Cancel, closing the
    // program or the cap ends it. Regenerating the problems later stops at
    // the same cap, so both make the same sequence.
    const int cap = CSADoc::kMaxRepetitionsWhilePossible;
    bool capped = false;
    for (;;) {
        progress->PumpMessages();
        if (progress->IsCancelled()) break;
        if (step.m_nRepeat >= cap) {
            capped = true;
            break;
        }
        progress->SetText(FormatResString(278, {m_nCurrentStep, step.m_nRepeat}));
        if (!RepeatCurrentStep()) break;
        if (m_pRecordingDialog != nullptr) m_pRecordingDialog->RefreshCurrentValue();
    }
    doc->SetModifiedFlag();
    if (CProgressWnd::ClosingAfterRun()) {
        // The user closes the program: the dialog ends first, and the window
        // that holds the close back goes once it has.
        if (m_pRecordingDialog != nullptr) m_pRecordingDialog->EndDialog(IDCANCEL);
        m_pClosingProgress = std::move(progress);
        return true;
    }
    progress.reset();
    if (capped)
        CurrentEngineUi().ShowMessage(
            FormatResString(kTgdIdsRepetitionCap, {m_nCurrentStep, step.m_nRepeat, cap}));
    else
        CurrentEngineUi().ShowMessage(FormatResString(181, {m_nCurrentStep, step.m_nRepeat}));
    return true;
}
