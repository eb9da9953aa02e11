/*
 * Fills and edits the settings pages of the three analysis views: the serial view's tree of steps,
 * and the list of variations that the tolerance and optimisation views share through
 * CVariationsView. The document holds the data and the controls only mirror it, so a change made
 * here goes into the document first and RefillSettingsPage then builds the control anew.
 * GetResults works alike: the document does the run and the view refills its lists from it. The
 * getters for a kind's document give null when the document is of another kind, so callers test
 * the result.
 */
#include "labeltool/app/tgd_kind_views.h"

#include "labeltool/app/tolerance_dlg.h"

#include <chrono>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/label_tree_pictures.h"
#include "labeltool/app/repeat_dlg.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/tree_sink.h"
#include "platform/resources.h"
#include "platform/win/image_list.h"

namespace {

// Whole seconds since the system clock's epoch, the unit in which m_tSettings is stamped here.
std::int64_t KindViewsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The engine's tree items, put into a tree control.
class KindViewsTreeSink : public TreeSink {
  public:
    // Keeps only a reference, so the tree must outlive the sink.
    explicit KindViewsTreeSink(CTreeCtrl& tree) : m_tree(tree) {}
    // An Item is the tree's handle stored as a number, so the engine can hand it back as a parent
    // without knowing the control. kRoot has no handle behind it and becomes TVI_ROOT; TVI_LAST
    // keeps the items in the order the engine adds them.
    Item InsertItem(Item parent, const std::string& text, int image, std::int64_t data) override {
        HTREEITEM item = m_tree.InsertItem(
            text, image, image, parent == kRoot ? TVI_ROOT : reinterpret_cast<HTREEITEM>(parent),
            TVI_LAST);
        m_tree.SetItemData(item, static_cast<std::uintptr_t>(data));
        return reinterpret_cast<Item>(item);
    }
    void Expand(Item item) override { m_tree.Expand(reinterpret_cast<HTREEITEM>(item), TVE_EXPAND); }
    void SetItemText(Item item, const std::string& text) override {
        m_tree.SetItemText(reinterpret_cast<HTREEITEM>(item), text);
    }
    // Walks the top-level items from the first one: index 2 takes two sibling steps. Past the last
    // item it returns kRoot, which here means that there is no such item.
    Item GetRootItem(int index) const override {
        HTREEITEM item = m_tree.GetRootItem();
        for (int i = 0; i < index && item != nullptr; ++i) item = m_tree.GetNextSiblingItem(item);
        return item == nullptr ? kRoot : reinterpret_cast<Item>(item);
    }

  private:
    CTreeCtrl& m_tree;
};

}  // namespace

// ---------------------------------------------------------------------------
// CSAView.

CSADoc* CSAView::GetSerialDocument() const { return dynamic_cast<CSADoc*>(GetDocument()); }

unsigned CSAView::GetFormId() const { return kTgdIddSerialForm; }

void CSAView::GetPageButtons(int page, unsigned (&ids)[4]) const {
    CTGDView::GetPageButtons(page, ids);
    // Replaces all four entries the base class left for this page. The three that are not zero
    // match in number the buttons OnKindCommand answers.
    if (page == kKindPage) {
        ids[0] = 348;
        ids[1] = 351;
        ids[2] = 354;
        ids[3] = 0;
    }
}

std::vector<int> CSAView::GetKindPageControls(int page) const {
    if (page == kKindPage) return {kIdSteps};
    return {};
}

void CSAView::InitialiseOnce() {
    // Attached before the base set-up, because RefillSettingsPage does nothing while m_steps has
    // no window.
    m_steps.SubclassDlgItem(kIdSteps, &m_form);
    // The view holds on to the images, as the tree gets just a plain pointer to them.
    m_kindImages = MakeTgdTreeImages(kTgdBitmapSteps);
    if (m_kindImages != nullptr) m_steps.SetImageList(m_kindImages.get(), TVSIL_NORMAL);
    CTGDView::InitialiseOnce();
}

std::string CSAView::ValueSummaryText(std::size_t index) const {
    const CSADoc* doc = GetSerialDocument();
    if (doc == nullptr || index >= doc->m_values.size()) return {};
    return LoadResString(doc->m_values[index].m_bShowMaxMin ? 333 : 334);
}

bool CSAView::UseBaseProblem(const std::string& path) {
    if (!CTGDView::UseBaseProblem(path)) return false;
    // The tree's first item carries the base problem's name, so the tree has to be rebuilt.
    RefillSettingsPage();
    return true;
}

void CSAView::RefillSettingsPage() {
    const CSADoc* doc = GetSerialDocument();
    if (doc == nullptr || m_steps.m_hWnd == nullptr) return;
    // The selection is remembered by item data, since the handles die with DeleteAllItems. 0
    // stands both for no selection and for the base problem's item, and neither is selected again
    // below.
    const std::uintptr_t selected =
        m_steps.GetSelectedItem() != nullptr ? m_steps.GetItemData(m_steps.GetSelectedItem()) : 0;
    m_steps.DeleteAllItems();
    if (!doc->m_strBaseProblem.empty()) {
        HTREEITEM root = m_steps.InsertItem(FormatResString(277, {doc->m_strBaseProblem}), 0, 0,
                                            TVI_ROOT, TVI_LAST);
        m_steps.SetItemData(root, 0);
    }
    KindViewsTreeSink sink(m_steps);
    for (const CLStep& step : doc->m_steps) step.InsertWithActions(sink);
    // The item that was selected stays selected when it is still there.
    for (HTREEITEM item = m_steps.GetRootItem(); item != nullptr;
         item = m_steps.GetNextItem(item, TVGN_NEXTVISIBLE)) {
        if (m_steps.GetItemData(item) == selected && selected != 0) {
            m_steps.SelectItem(item);
            break;
        }
    }
}

// Opens the editor that fits the selected item, judged by its data. 0 is the base problem;
// otherwise the thousands are the step number and the rest is the action's index plus one, or 0
// for the step itself. So 2003 edits the action at index 2 of step 2, and 2000 opens the repeat
// dialog for step 2.
void CSAView::EditSettingsItem() {
    HTREEITEM item = m_steps.GetSelectedItem();
    if (item == nullptr) {
        ShowTgdMessage(153);
        return;
    }
    const std::uintptr_t data = m_steps.GetItemData(item);
    if (data == 0) {
        ChooseBaseProblem();
        return;
    }
    CSADoc* doc = GetSerialDocument();
    const std::size_t step = data / 1000;
    // Steps are numbered from 1, so the last valid number equals the size and the entry is found
    // at step - 1.
    if (doc == nullptr || step == 0 || step > doc->m_steps.size()) return;
    if (data % 1000 != 0) {
        EditAction(step, static_cast<int>(data % 1000) - 1);
        return;
    }
    CRepeatDlg dialog;
    dialog.m_step = doc->m_steps[step - 1];
    // The step goes back into the document only after OK; Cancel leaves the step, the settings
    // time and the modified flag as they were.
    if (dialog.DoModal() != IDOK) return;
    doc->m_steps[step - 1] = dialog.m_step;
    RefillSettingsPage();
    doc->m_tSettings = KindViewsNow();
    doc->SetModifiedFlag();
    ShowOutdatedNotice();
}

bool CSAView::OnKindCommand(int id) {
    // This button is answered on whatever page is shown. The numbered ones below are taken on the
    // kind page only, and false leaves them to the caller.
    if (id == kIdKindButton) {
        RecordSteps();
        return true;
    }
    if (m_nPage != kKindPage) return false;
    if (id == kIdButton1) {
        EditSettingsItem();
        return true;
    }
    if (id == kIdButton2) {
        InsertSteps();
        return true;
    }
    if (id == kIdButton3) {
        DeleteStep();
        return true;
    }
    return false;
}

// Deletes the selected action, or the whole step when the step itself or its only action is
// selected, so that removing an action does not leave an empty step behind. The user is asked
// first, and nothing changes without a yes. With no selection, or with the base problem selected,
// a message is shown instead.
void CSAView::DeleteStep() {
    CSADoc* doc = GetSerialDocument();
    HTREEITEM item = m_steps.GetSelectedItem();
    if (doc == nullptr || item == nullptr) {
        ShowTgdMessage(153);
        return;
    }
    const std::uintptr_t data = m_steps.GetItemData(item);
    const std::size_t step = data / 1000;
    // -1 stands for the step itself: 3000 gives step 3 and action -1, 3001 gives step 3 and action
    // 0.
    const int action = static_cast<int>(data % 1000) - 1;
    if (step == 0) {
        ShowTgdMessage(154);
        return;
    }
    if (step > doc->m_steps.size()) return;
    if (!CurrentEngineUi().AskYesNo(FormatResString(198, {m_steps.GetItemText(item)}))) return;
    CLStep& owner = doc->m_steps[step - 1];
    if (action >= 0 && owner.m_actions.size() > 1 &&
        static_cast<std::size_t>(action) < owner.m_actions.size()) {
        owner.m_actions.erase(owner.m_actions.begin() + action);
    } else {
        doc->m_steps.erase(doc->m_steps.begin() + static_cast<std::ptrdiff_t>(step - 1));
        // The steps behind the removed one move down a place, and m_nStep has to stay position
        // plus one: with step 2 of 4 gone, the old 3 and 4 become 2 and 3.
        for (std::size_t i = step - 1; i < doc->m_steps.size(); ++i)
            doc->m_steps[i].m_nStep = static_cast<std::int32_t>(i + 1);
    }
    RefillSettingsPage();
    doc->m_tSettings = KindViewsNow();
    doc->SetModifiedFlag();
    ShowOutdatedNotice();
}

void CSAView::GetResults() {
    CSADoc* doc = GetSerialDocument();
    if (doc == nullptr) return;
    doc->GetResults();
    RefillValuesList();
    ShowOutdatedNotice();
    CurrentEngineUi().SetStatusText(std::string());
}

// ---------------------------------------------------------------------------
// CVariationsView.

void CVariationsView::GetPageButtons(int page, unsigned (&ids)[4]) const {
    CTGDView::GetPageButtons(page, ids);
    if (page == kKindPage) {
        // Only two entries are in use, matching the two numbered buttons that OnKindCommand
        // answers for this page.
        ids[0] = 582;
        ids[1] = 583;
        ids[2] = 0;
        ids[3] = 0;
    }
}

std::vector<int> CVariationsView::GetKindPageControls(int page) const {
    if (page == kKindPage) return {kIdVariations};
    return {};
}

void CVariationsView::InitialiseOnce() {
    m_variations.SubclassDlgItem(kIdVariations, &m_form);
    CTGDView::InitialiseOnce();
    m_variations.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_kindImages = MakeTgdTreeImages(kTgdBitmapSteps);
    if (m_kindImages != nullptr) m_variations.SetImageList(m_kindImages.get(), LVSIL_SMALL);
    m_variations.InsertColumn(0, LoadResString(513), LVCFMT_LEFT, 260);
    // Column 1 takes the range text that RefillSettingsPage writes.
    m_variations.InsertColumn(1, LoadResString(VariationHeading()), LVCFMT_RIGHT, 160);
}

void CVariationsView::RefillSettingsPage() {
    // Cleared before the document is tested, so without a document the list ends up empty and
    // shows no old rows.
    m_variations.DeleteAllItems();
    const CTGDDoc* doc = GetTgdDocument();
    if (doc == nullptr) return;
    for (std::size_t i = 0; i < doc->m_variations.size(); ++i) {
        // Row and index in m_variations are equal; DeleteSettingsItem relies on that when it
        // erases by the selected row.
        const CLVariation& variation = doc->m_variations[i];
        const int row =
            m_variations.InsertItem(LVIF_TEXT | LVIF_IMAGE, static_cast<int>(i),
                                    variation.m_strDescription, 0, 0, variation.GetImage(), 0);
        m_variations.SetItemText(row, 1, variation.GetRangeText());
    }
}

void CVariationsView::EditSettingsItem() {
    // -1 starts the search before the first row; a negative answer means that no row is selected.
    if (m_variations.GetNextItem(-1, LVNI_SELECTED) < 0) {
        ShowTgdMessage(137);
        return;
    }
    if (CTGDDoc* doc = GetTgdDocument())
        RunEditVariationDialog(*this, *doc, m_variations.GetNextItem(-1, LVNI_SELECTED));
}

void CVariationsView::DeleteSettingsItem() {
    CTGDDoc* doc = GetTgdDocument();
    const int row = m_variations.GetNextItem(-1, LVNI_SELECTED);
    // The row comes from the control but is used as an index into the document, so it is checked
    // against both ends before the user is asked.
    if (doc == nullptr || row < 0 || row >= static_cast<int>(doc->m_variations.size())) return;
    if (!CurrentEngineUi().AskYesNo(FormatResString(198, {m_variations.GetItemText(row, 0)})))
        return;
    doc->m_variations.erase(doc->m_variations.begin() + row);
    doc->m_tSettings = KindViewsNow();
    doc->SetModifiedFlag();
    // The rows behind the deleted one have moved up, so the list is rebuilt to keep row and index
    // equal.
    RefillSettingsPage();
    RebuildResultsTable();
}

void CVariationsView::AddVariations() {
    // The variation dialogs add to the document as the user goes.
    if (!RequireBaseProblem()) return;
    // Shows the page that holds the variations list before the dialog opens.
    SelectPage(kKindPage);
    if (CTGDDoc* doc = GetTgdDocument()) RunAddVariationDialog(*this, *doc);
}

bool CVariationsView::OnKindCommand(int id) {
    if (id == kIdKindButton) {
        AddVariations();
        return true;
    }
    if (m_nPage != kKindPage) return false;
    if (id == kIdButton1) {
        EditSettingsItem();
        return true;
    }
    if (id == kIdButton2) {
        DeleteSettingsItem();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// CTAView.

CTADoc* CTAView::GetToleranceDocument() const { return dynamic_cast<CTADoc*>(GetDocument()); }

unsigned CTAView::GetFormId() const { return kTgdIddToleranceForm; }

std::vector<int> CTAView::GetKindPageControls(int page) const {
    if (page == kStatisticsPage) return {kIdStatistics, kIdStatisticsLabel, kIdFailures};
    return CVariationsView::GetKindPageControls(page);
}

void CTAView::InitialiseOnce() {
    m_statistics.SubclassDlgItem(kIdStatistics, &m_form);
    CVariationsView::InitialiseOnce();
    m_statistics.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // The order must match `cells` in RefreshValueSummary: the first heading is for the value's
    // name, the other seven for its figures.
    const unsigned headings[] = {343, 515, 516, 517, 233, 518, 523, 524};
    for (int i = 0; i < 8; ++i) {
        const std::string heading = LoadResString(headings[i]);
        m_statistics.InsertColumn(i, heading, i == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT,
                                  TgdColumnWidth(heading, i == 0 ? 160 : 80));
    }
}

std::string CTAView::ValueSummaryText(std::size_t index) const {
    const CTADoc* doc = GetToleranceDocument();
    if (doc == nullptr || index >= doc->m_values.size()) return {};
    const CLValDescr& value = doc->m_values[index];
    // Without a deviation text 533 is shown. Otherwise the deviation appears as stored, with a
    // sign added for percentages: "5" becomes "5%" when m_bInPercent is set.
    if (value.m_strMaxDeviation.empty()) return LoadResString(533);
    return value.m_strMaxDeviation + (value.m_bInPercent ? "%" : "");
}

void CTAView::RefillSettingsPage() {
    CVariationsView::RefillSettingsPage();
    // GetResults later passes this field's text on to the simulation.
    if (const CTADoc* doc = GetToleranceDocument())
        m_form.SetDlgItemText(kIdRuns, std::to_string(doc->m_nRuns));
}

void CTAView::RefreshValueSummary() {
    m_statistics.DeleteAllItems();
    const CTADoc* doc = GetToleranceDocument();
    if (doc == nullptr) return;
    for (std::size_t i = 0; i < doc->m_values.size(); ++i) {
        const CLValDescr& value = doc->m_values[i];
        const int row = m_statistics.InsertItem(static_cast<int>(i), value.GetName());
        // Defects are held as a fraction and shown as a percentage: 0.025 becomes 2.5. The
        // no-value marker is left unscaled, since it might no longer be recognised after the
        // multiplication.
        const double defects =
            IsNoValue(value.m_dDefects) ? value.m_dDefects : value.m_dDefects * 100;
        const double cells[] = {value.m_dNominal, value.m_dTolerance, defects,
                                value.m_dAverage, value.m_dStandardDeviation,
                                value.m_dLowerLimit, value.m_dUpperLimit};
        // Figure c goes into column c + 1, because column 0 holds the name.
        for (int c = 0; c < 7; ++c) m_statistics.SetItemText(row, c + 1, value.FormatValue(cells[c]));
    }
    // One problem is not counted as a random run: 101 problems give 100. With one problem or none
    // the result is 0 or -1, and the failure text is emptied.
    const int random = static_cast<int>(doc->m_problems.size()) - 1;
    m_form.SetDlgItemText(kIdFailures, random > 0 ? FormatResString(919, {doc->m_nFailedRuns, random})
                                                  : std::string());
}

void CTAView::GetResults() {
    CTADoc* doc = GetToleranceDocument();
    if (doc == nullptr) return;
    // The run count goes over as the text in the field, not as a number. The values list and the
    // statistics both depend on the run, so both are refilled after it.
    doc->RunSimulation(m_form.GetDlgItemText(kIdRuns));
    RefillValuesList();
    RefreshValueSummary();
    ShowOutdatedNotice();
    CurrentEngineUi().SetStatusText(std::string());
}

// ---------------------------------------------------------------------------
// COPView.

COPDoc* COPView::GetOptimizationDocument() const { return dynamic_cast<COPDoc*>(GetDocument()); }

unsigned COPView::GetFormId() const { return kTgdIddOptimizationForm; }

std::string COPView::ValueSummaryText(std::size_t index) const {
    const COPDoc* doc = GetOptimizationDocument();
    if (doc == nullptr || index >= doc->m_values.size()) return {};
    return doc->m_values[index].GetGoalText();
}

void COPView::RefillSettingsPage() {
    CVariationsView::RefillSettingsPage();
    const COPDoc* doc = GetOptimizationDocument();
    if (doc == nullptr) return;
    CWnd* runs = m_form.GetDlgItem(kIdRuns);
    // The page can be refilled many times, so the entry is added only while the list is still
    // empty; otherwise each refill would add it again.
    if (runs != nullptr && runs->SendMessage(CB_GETCOUNT) == 0) {
        const std::string unlimited = LoadResString(588);
        runs->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unlimited.c_str()));
    }
    // A limit of kUnlimitedRuns or more means no limit and is shown as text 588 instead of a
    // number.
    m_form.SetDlgItemText(kIdRuns, doc->m_nMaxRuns >= kUnlimitedRuns
                                        ? LoadResString(588)
                                        : std::to_string(doc->m_nMaxRuns));
}

void COPView::GetResults() {
    COPDoc* doc = GetOptimizationDocument();
    if (doc == nullptr) return;
    // The field may hold the text for unlimited runs as well as digits, so the document is given
    // the text itself.
    doc->DoOptimization(m_form.GetDlgItemText(kIdRuns));
    RefillValuesList();
    ShowOutdatedNotice();
    CurrentEngineUi().SetStatusText(std::string());
}
