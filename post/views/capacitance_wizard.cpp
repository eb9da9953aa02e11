/*
 * Turns the potentials, charges and field energy of a solved field into two capacitances, one by
 * charge and one by energy, through four wizard pages. The two tree pages list entries of one
 * candidate vector owned by the sheet, and the user's selection there gives the voltage and the
 * charge. These results go into items of the values window, found by key, and the last page reads
 * them back from there, or from the earlier pages when an item has no value. The chapter of the
 * values window keeps the names of the selected labels, so that a page entered again can restore
 * its selection.
 */
#include "post/views/capacitance_wizard.h"

#include <algorithm>

#include "base/numeric.h"
#include "platform/resources.h"
#include "platform/win/image_list_resource.h"
#include "post/contour.h"
#include "post/show_doc.h"
#include "post/views/field_view.h"
#include "post/views/values_wnd.h"

namespace ShowSpace {

namespace {

// The label pictures: bitmap 1088, 16 pixels wide, purple left out.
constexpr UINT kCapLabelBitmap = 1088;
constexpr int kCapImageWidth = 16;
constexpr COLORREF kCapImageMask = RGB(128, 0, 128);

constexpr unsigned kCapStrChargeText = 35474;
constexpr unsigned kCapStrPotentialText = 35475;
constexpr unsigned kCapStrConductors = 35476;
constexpr unsigned kCapStrVertices = 35477;
constexpr unsigned kCapStrNothing = 35478;

// Complete page's edits.
constexpr int kCapEditQ = 1205, kCapEditU = 1206, kCapEditW = 1175, kCapEditC1 = 1207,
              kCapEditC2 = 1187;
// The charge page's energy row.
constexpr int kCapEnergyCaption = 1186, kCapEnergySymbol = 1188, kCapEnergyUnit = 1190;

// TVIF_PARAM must stay in the mask, as the item data carries the link back to the candidate.
// TVIF_STATE is absent, so the two state arguments passed as 0 have no effect.
constexpr UINT kCapItemMask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;

}  // namespace

// ---------------------------------------------------------------------------
// Pages with a label tree.

CWizardSheetCapacitance& CCWizardTreePage::Sheet() const {
    // The cast is unchecked: a tree page may only be added to a CWizardSheetCapacitance.
    return *static_cast<CWizardSheetCapacitance*>(GetWizardSheet());
}

// Must run before a page inserts its items. The pictures are loaded only while the image list is
// empty, so a dialog built again reuses them.
bool CCWizardTreePage::AttachTree() {
    if (m_images.GetImageCount() == 0)
        LoadImageListBitmap(m_images, kCapLabelBitmap, kCapImageWidth, kCapImageMask);
    return m_tree.Attach(WizardControl::kLabels, this, &m_images);
}

// Item data is the candidate's index plus one, which leaves 0 for rows that stand for no
// candidate, such as the group rows. Data 3 gives list[2]; 0 or a number beyond the list gives
// null. The pointer goes into the sheet's vector and is valid only until an entry is appended, so
// use it at once and don't keep it.
const ElectrodeCandidate* CCWizardTreePage::CandidateOf(HTREEITEM item) const {
    const std::uintptr_t data = m_tree.GetItemData(item);
    std::vector<ElectrodeCandidate>& list = Sheet().Candidates();
    if (data == 0 || data > list.size()) return nullptr;
    return &list[data - 1];
}

// Selected rows without a candidate are dropped here, so callers need no null test.
std::vector<const ElectrodeCandidate*> CCWizardTreePage::SelectedCandidates() const {
    std::vector<const ElectrodeCandidate*> out;
    for (HTREEITEM h : m_tree.SelectedItems(true))
        if (const ElectrodeCandidate* c = CandidateOf(h)) out.push_back(c);
    return out;
}

// Sets the state of each row both ways, so a row whose name is not listed loses its selection.
// Candidates that share a name are selected together, and names no longer in the tree are passed
// over silently.
void CCWizardTreePage::SelectByNames(const std::vector<std::string>& names) {
    for (HTREEITEM h : m_tree.AllItems(true)) {
        const ElectrodeCandidate* c = CandidateOf(h);
        m_tree.SetSelected(
            h, c != nullptr && std::find(names.begin(), names.end(), c->name) != names.end());
    }
}

std::vector<std::string> CCWizardTreePage::SelectedNames() const {
    std::vector<std::string> names;
    for (const ElectrodeCandidate* c : SelectedCandidates()) names.push_back(c->name);
    return names;
}

// The text id also decides which number is shown: the potential for kCapStrPotentialText, the
// charge otherwise. TVI_SORT orders rows by text, so a row's place says nothing about its index in
// the list; only the item data does.
HTREEITEM CCWizardTreePage::AddCandidate(int index, HTREEITEM parent, unsigned textId) {
    const ElectrodeCandidate& c = Sheet().Candidates()[static_cast<std::size_t>(index)];
    const std::string around = LoadResString(textId);
    const double number = textId == kCapStrPotentialText ? c.potential : c.charge;
    const std::string text =
        c.name + TextLine(around, 0) + NumberToFixedText(number, 9, 5) + TextLine(around, 1);
    return m_tree.InsertItem(kCapItemMask, text, c.image, c.image, 0, 0,
                             static_cast<LPARAM>(index + 1), parent, TVI_SORT);
}

// A change of selection in the label tree recomputes the page through OnSelectionChanged. Other
// notifications go on to the base page.
bool CCWizardTreePage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom == static_cast<decltype(header->idFrom)>(WizardControl::kLabels) &&
        header->code == TVN_SELCHANGED) {
        OnSelectionChanged();
        *result = 0;
        return true;
    }
    return CWizardPage::OnNotify(wParam, lParam, result);
}

// ---------------------------------------------------------------------------
// Welcome.

bool CCWizardPageWelcome::OnSetActive() {
    // The parent item is set before the base call, so the base page already finds the capacitance
    // item as parent when it becomes active.
    CWizardSheet* sheet = GetWizardSheet();
    sheet->SetParentItem(sheet->FindItem(WizardKey::kCapacitance));
    return CWizardPage::OnSetActive();
}

// ---------------------------------------------------------------------------
// Electrodes.

bool CCWizardPageElectrodes::OnInitDialog() {
    AttachTree();
    std::vector<ElectrodeCandidate>& list = Sheet().Candidates();
    HTREEITEM groups[2] = {nullptr, nullptr};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ElectrodeCandidate& c = list[i];
        // The candidate list is shared with the charge page, which may have appended the contour.
        // That entry belongs to the charge page only. Nameless candidates are left out too, since
        // selections are kept by name.
        if (c.kind == ElectrodeCandidate::Kind::Contour || c.name.empty()) continue;
        const int g = (c.flags & ElectrodeCandidate::kVertexLabel) != 0 ? 1 : 0;
        // A group is made when its first member turns up, so a model without labelled vertices
        // shows no empty vertex group. Its item data is 0, which keeps it out of the selected
        // candidates.
        if (groups[g] == nullptr)
            groups[g] = m_tree.InsertItem(
                kCapItemMask, LoadResString(g == 1 ? kCapStrVertices : kCapStrConductors),
                WizardImage::kGroupClosed, WizardImage::kGroupClosed, 0, 0, 0, TVI_ROOT, TVI_SORT);
        AddCandidate(static_cast<int>(i), groups[g], kCapStrPotentialText);
    }
    // Expanding waits until the children are in, because a tree view does not expand an item that
    // has none.
    for (HTREEITEM g : groups)
        if (g != nullptr) m_tree.Expand(g, TVE_EXPAND);
    if (m_tree.GetCount() == 0) m_tree.InsertItem(LoadResString(kCapStrNothing));
    const bool done = CWizardPage::OnInitDialog();
    ShowResult(0.0);
    return done;
}

// Despite the name, the potentials are not added up: the whole selection goes to ElectrodeVoltage,
// which makes one voltage of it. The result is shown on the page in either case, but stored in the
// values item only when there is a values window.
double CCWizardPageElectrodes::SumPotentials() {
    std::vector<double> potentials;
    for (const ElectrodeCandidate* c : SelectedCandidates()) potentials.push_back(c->potential);
    const double U = ElectrodeVoltage(potentials);
    ShowResult(U);
    if (GetWizardSheet()->GetValuesWnd() != nullptr) UpdateValuesItem(false, true);
    return U;
}

bool CCWizardPageElectrodes::OnSetActive() {
    // Must be read before the base call and the recomputation below, which may bring the voltage
    // item into being. The stored names are taken up only if the item was there on entry;
    // otherwise the page starts with nothing selected.
    const bool had = GetWizardSheet()->FindItem(WizardKey::kVoltage) != nullptr;
    const bool done = CWizardPage::OnSetActive();
    m_tree.ClearSelection();
    CWizardChapterCapacitance* chapter = Sheet().GetCapacitanceChapter();
    if (had && chapter != nullptr) SelectByNames(chapter->m_electrodes);
    SumPotentials();
    return done;
}

bool CCWizardPageElectrodes::OnKillActive() {
    SumPotentials();
    // While an entry on the page is invalid, the chapter keeps the names it had before.
    if (m_validation.invalid == 0) {
        UpdateValuesItem(false, true);
        if (CWizardChapterCapacitance* chapter = Sheet().GetCapacitanceChapter())
            chapter->m_electrodes = SelectedNames();
    }
    return CWizardPage::OnKillActive();
}

// ---------------------------------------------------------------------------
// Charge.

bool CCWizardPageCharge::OnInitDialog() {
    AttachTree();
    if (GetDlgItem(kEnergyEdit) != nullptr) m_editEnergy.SubclassDlgItem(kEnergyEdit, this);
    std::vector<ElectrodeCandidate>& list = Sheet().Candidates();
    // Candidates with a charge of exactly 0 would not change the sum and are not listed. A contour
    // entry is skipped because it is added once, further down.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].charge != 0.0 && list[i].kind != ElectrodeCandidate::Kind::Contour)
            AddCandidate(static_cast<int>(i), TVI_ROOT, kCapStrChargeText);
    // The flux of D through the user's contour stands for the charge it
    // encloses.
    FieldView* view = GetWizardSheet()->GetFieldView();
    if (view != nullptr && view->GetContour().BranchCount() > 0) {
        const auto contour =
            std::find_if(list.begin(), list.end(), [](const ElectrodeCandidate& c) {
                return c.kind == ElectrodeCandidate::Kind::Contour;
            });
        // The index is taken before push_back, which may move the vector and make the iterator
        // useless. With 5 candidates and no contour yet, the search ends at index 5, and the
        // appended entry gets size - 1 = 5. When the page is built again the entry is found and
        // reused, so the list never holds a second one from here.
        std::size_t index = static_cast<std::size_t>(contour - list.begin());
        if (contour == list.end()) {
            ElectrodeCandidate entry =
                ContourChargeCandidate(*GetWizardSheet()->GetShowDoc(), view->GetContour());
            entry.name = LoadResString(WizardKey::kContour);
            list.push_back(std::move(entry));
            index = list.size() - 1;
        }
        AddCandidate(static_cast<int>(index), TVI_ROOT, kCapStrChargeText);
    }
    if (m_tree.GetCount() == 0) m_tree.InsertItem(LoadResString(kCapStrNothing));
    const bool done = CWizardPage::OnInitDialog();
    if (m_editEnergy.m_hWnd != nullptr) m_editEnergy.UpdateText();
    return done;
}

// Charges are added with their signs: 2e-9 and -5e-10 give 1.5e-9. An empty selection gives 0.
double CCWizardPageCharge::SumCharges() {
    double Q = 0.0;
    for (const ElectrodeCandidate* c : SelectedCandidates()) Q += c->charge;
    ShowResult(Q);
    if (GetWizardSheet()->GetValuesWnd() != nullptr) UpdateValuesItem(false, true);
    return Q;
}

// Runs on the button only, not when the selection changes, since the energy belongs to the whole
// field and not to the chosen labels. Without a document the previous energy stays.
void CCWizardPageCharge::ComputeEnergy() {
    ShowDoc* doc = GetWizardSheet()->GetShowDoc();
    if (doc == nullptr) return;
    m_fEnergy = static_cast<float>(ElectricFieldEnergy(*doc));
    if (m_editEnergy.m_hWnd != nullptr) m_editEnergy.UpdateText();
    if (CValuesItem* item = GetWizardSheet()->FindItem(WizardKey::kFieldEnergy)) {
        item->SetValue(m_fEnergy);
        if (item->GetTreeItem() != nullptr)
            GetWizardSheet()->GetValuesWnd()->GetTreeCtrl().SelectItem(item->GetTreeItem());
    }
}

bool CCWizardPageCharge::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kEnergyButton && HIWORD(wParam) == BN_CLICKED) {
        ComputeEnergy();
        return true;
    }
    return CCWizardTreePage::OnCommand(wParam, lParam);
}

// Makes sure the charge and energy items exist under their groups, then copies in the direction
// given by store: true writes the page's numbers into the items, false brings the items' numbers
// into the page. Without a values window it does nothing and returns null. The returned item is
// the charge, even though the energy is handled too.
CValuesItem* CCWizardPageCharge::UpdateValuesItem(bool select, bool store) {
    CWizardSheet* sheet = GetWizardSheet();
    CValuesWnd* wnd = sheet->GetValuesWnd();
    if (wnd == nullptr) return nullptr;
    CValuesItem* root = sheet->FindItem(WizardKey::kCapacitance);
    sheet->SetParentItem(root);
    CValuesItem* chargeGroup = EnsureGroup(root, WizardKey::kByCharge);
    CValuesItem* charge = sheet->FindItem(WizardKey::kCharge);
    if (charge == nullptr)
        charge = MakeItem(chargeGroup, WizardKey::kCharge, WizardImage::kResult,
                          WizardImage::kResult, WizardControl::kCaption, WizardControl::kSymbol,
                          WizardControl::kUnit, m_fResult);
    CValuesItem* energyGroup = EnsureGroup(root, WizardKey::kByEnergy);
    CValuesItem* energy = sheet->FindItem(WizardKey::kFieldEnergy);
    // A new energy item starts without a value when the dialog has no energy edit.
    if (energy == nullptr)
        energy = MakeItem(energyGroup, WizardKey::kFieldEnergy, WizardImage::kResult,
                          WizardImage::kResult, kCapEnergyCaption, kCapEnergySymbol, kCapEnergyUnit,
                          m_editEnergy.m_hWnd != nullptr ? m_fEnergy : CValuesItem::kNoValue);
    CWizardValuesChapter* chapter = sheet->GetChapter();
    if (chapter != nullptr) {
        chapter->Expand(chargeGroup, true);
        chapter->Expand(energyGroup, true);
    }
    if (store) {
        if (charge != nullptr) charge->SetValue(m_fResult);
        if (energy != nullptr) energy->SetValue(m_fEnergy);
    } else {
        // An item without a value leaves the page's own number as it is.
        if (charge != nullptr && charge->HasValue()) ShowResult(charge->m_dValue);
        if (energy != nullptr && energy->HasValue()) {
            m_fEnergy = static_cast<float>(energy->m_dValue);
            if (m_editEnergy.m_hWnd != nullptr) m_editEnergy.UpdateText();
        }
    }
    if (select && charge != nullptr && charge->GetTreeItem() != nullptr)
        wnd->GetTreeCtrl().SelectItem(charge->GetTreeItem());
    return charge;
}

bool CCWizardPageCharge::OnSetActive() {
    // As on the electrodes page, this has to be asked before the base call and SumCharges, which
    // may create the charge item.
    const bool had = GetWizardSheet()->FindItem(WizardKey::kCharge) != nullptr;
    const bool done = CWizardPage::OnSetActive();
    m_tree.ClearSelection();
    CWizardChapterCapacitance* chapter = Sheet().GetCapacitanceChapter();
    if (had && chapter != nullptr) SelectByNames(chapter->m_charges);
    SumCharges();
    return done;
}

bool CCWizardPageCharge::OnKillActive() {
    SumCharges();
    if (m_validation.invalid == 0)
        if (CWizardChapterCapacitance* chapter = Sheet().GetCapacitanceChapter())
            chapter->m_charges = SelectedNames();
    return CWizardPage::OnKillActive();
}

// ---------------------------------------------------------------------------
// Complete.

bool CCWizardPageComplete::OnInitDialog() {
    // Controls missing from the dialog template are skipped, so these edits may have no window;
    // OnSetActive tests for that before it updates their text. The two capacitances use a zero
    // mode different from that of the input values.
    const struct {
        int id;
        CEditFloat* edit;
        int zeroMode;
    } edits[] = {{kCapEditQ, &m_editQ, 0},
                 {kCapEditU, &m_editU, 0},
                 {kCapEditW, &m_editW, 0},
                 {kCapEditC1, &m_editC1, 1},
                 {kCapEditC2, &m_editC2, 1}};
    for (const auto& e : edits) {
        if (GetDlgItem(e.id) == nullptr) continue;
        e.edit->SubclassDlgItem(static_cast<UINT>(e.id), this);
        e.edit->SetZeroMode(e.zeroMode);
    }
    return CWizardPage::OnInitDialog();
}

bool CCWizardPageComplete::OnSetActive() {
    CWizardSheetCapacitance& sheet = *static_cast<CWizardSheetCapacitance*>(GetWizardSheet());
    // A value in the values window wins over the page's own result. The fallback serves when there
    // is no such item or it is still empty, for instance when the wizard runs without a values
    // window.
    const auto valueOf = [&](int key, double fallback) {
        const CValuesItem* item = sheet.FindItem(key);
        return item != nullptr && item->HasValue() ? item->m_dValue : fallback;
    };
    const double U = valueOf(WizardKey::kVoltage, sheet.m_electrodes.GetResultValue());
    const double Q = valueOf(WizardKey::kCharge, sheet.m_charge.GetResultValue());
    const double W = valueOf(WizardKey::kFieldEnergy, sheet.m_charge.GetEnergy());
    // The capacitances are computed from the double values; narrowing to float comes afterwards
    // and affects only what is shown and stored.
    const Capacitances c = ComputeCapacitances(U, Q, W);
    m_fQ = static_cast<float>(Q);
    m_fU = static_cast<float>(U);
    m_fW = static_cast<float>(W);
    m_fC1 = static_cast<float>(c.byCharge);
    m_fC2 = static_cast<float>(c.byEnergy);
    for (CEditFloat* e : {&m_editQ, &m_editU, &m_editW, &m_editC1, &m_editC2})
        if (e->m_hWnd != nullptr) e->UpdateText();
    // The capacitance by charge stands as this page's single result, and it is set before the base
    // page becomes active.
    m_fResult = m_fC1;
    const bool done = CWizardPage::OnSetActive();
    UpdateValuesItem(true, true);
    return done;
}

// A new item takes its value at once, whatever store says; store only decides whether an existing
// item is overwritten. Unlike the charge page, nothing is read back into the page when it is
// false. The row order matters: the capacitance by charge comes first, so it is the one selected
// and returned.
CValuesItem* CCWizardPageComplete::UpdateValuesItem(bool select, bool store) {
    CWizardSheet* sheet = GetWizardSheet();
    CValuesWnd* wnd = sheet->GetValuesWnd();
    if (wnd == nullptr) return nullptr;
    CValuesItem* root = sheet->FindItem(WizardKey::kCapacitance);
    const struct {
        int group;
        int key;
        float value;
    } rows[] = {{WizardKey::kByCharge, WizardKey::kByChargeCapacitance, m_fC1},
                {WizardKey::kByEnergy, WizardKey::kByEnergyCapacitance, m_fC2}};
    CValuesItem* first = nullptr;
    for (const auto& row : rows) {
        CValuesItem* item = sheet->FindItem(row.key);
        if (item == nullptr) {
            item = MakeItem(EnsureGroup(root, row.group), row.key, WizardImage::kResult,
                            WizardImage::kResult, WizardControl::kCaption, WizardControl::kSymbol,
                            WizardControl::kUnit, row.value);
        } else if (store) {
            item->SetValue(row.value);
        }
        if (first == nullptr) first = item;
    }
    if (select && first != nullptr && first->GetTreeItem() != nullptr)
        wnd->GetTreeCtrl().SelectItem(first->GetTreeItem());
    return first;
}

// ---------------------------------------------------------------------------
// The sheet.

CWizardSheetCapacitance::CWizardSheetCapacitance(FieldView* view, CWnd* parent)
    : CWizardSheet(WizardKey::kCapacitance, view, parent) {
    // The order of these calls fixes the page numbers that GetStartPage returns: 0 welcome, 1
    // electrodes, 2 charge, 3 complete.
    AddPage(&m_welcome);
    AddPage(&m_electrodes);
    AddPage(&m_charge);
    AddPage(&m_complete);
}

// Opens the wizard at the page that deals with the given item. Keys not named here, among them the
// charge, the field energy and their two groups, lead to the charge page.
int CWizardSheetCapacitance::GetStartPage(int itemKey) {
    SetParentFromKey(itemKey);
    switch (itemKey) {
        case WizardKey::kCapacitance:
            return 0;
        case WizardKey::kVoltage:
            return 1;
        case WizardKey::kByChargeCapacitance:
        case WizardKey::kByEnergyCapacitance:
            return 3;
        default:
            return 2;
    }
}

// Built at the first call and then kept for the life of the sheet, so the indices stored in both
// trees stay valid and an appended contour is not lost. Entries may be added at the end, but
// removing or reordering them would make tree rows point to the wrong candidate. The flag is set
// even when there is no document, and the list then stays empty.
std::vector<ElectrodeCandidate>& CWizardSheetCapacitance::Candidates() {
    if (!m_bBuilt) {
        m_bBuilt = true;
        if (ShowDoc* doc = GetShowDoc()) m_candidates = BuildElectrodeList(*doc);
    }
    return m_candidates;
}

// Null when there is no chapter or it is of another type, so callers test the result before they
// read or store names.
CWizardChapterCapacitance* CWizardSheetCapacitance::GetCapacitanceChapter() const {
    return dynamic_cast<CWizardChapterCapacitance*>(GetChapter());
}

}  // namespace ShowSpace
