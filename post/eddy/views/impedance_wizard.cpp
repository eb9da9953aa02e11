/*
 * Shows the impedance of a choice of conductors on a wizard page and mirrors it into the values
 * window. The sheet builds the conductor table once on demand, and the page turns it into tree
 * items whose data lead back to table entries. A selection change runs Chosen, ComputeImpedance
 * and UpdateValuesItem in that order, so edits, floats and values items follow one result. The
 * chapter outlives a page visit by holding conductor names, which OnKillActive writes and
 * OnSetActive reads. InstallHarmonicWizards must run before the wizard framework can offer any of
 * this.
 */
#include "post/eddy/views/impedance_wizard.h"

#include <algorithm>

#include "base/numeric.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/image_list_resource.h"
#include "post/eddy/harmonic_results.h"
#include "post/views/field_view.h"
#include "post/views/values_chapter.h"
#include "post/views/values_wnd.h"

namespace ShowSpaceEddy {

namespace {

using ShowSpace::CValuesItem;
using ShowSpace::WizardControl::kLabels;

// The conductor pictures (the inductance wizard's label images).
constexpr UINT kImpLabelBitmap = 1086;
constexpr int kImpImageWidth = 16;
constexpr COLORREF kImpImageMask = RGB(128, 0, 128);
// " (" and " A)" around a current, the same around a voltage, the line of
// an empty list.
constexpr unsigned kImpStrCurrentText = 35473;
constexpr unsigned kImpStrVoltageText = 35475;
constexpr unsigned kImpStrNothing = 35478;
// TVIF_PARAM has to be in the mask: the page finds its conductors again through the item data, not
// through the item text.
constexpr UINT kImpItemMask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;

// The values items of the page: key, images of bitmap 192, parent (0 the
// chapter root), the page's value and the three labels of its row.
struct ImpedanceItemRow {
    int key;
    int image;
    int parent;
    int caption, symbol, unit;
};
// The order matters twice. A parent must stand before its children, because UpdateValuesItem looks
// it up by key while it creates them, and the row index also picks the float and the edit from
// that method's parallel arrays.
constexpr ImpedanceItemRow kImpedanceItems[] = {
    {ImpedanceKey::kModulus, 18, 0, 1208, 1209, 1211},
    {ImpedanceKey::kResistance, 8, ImpedanceKey::kModulus, 1212, 1213, 1189},
    {ImpedanceKey::kReactance, 9, ImpedanceKey::kModulus, 1214, 1190, 1048},
    {ImpedanceKey::kInductance, 4, 0, 1215, 1193, 1195},
};

}  // namespace

// ---------------------------------------------------------------------------
// The page.

CWizardSheetImpedance& CZWizardPageConductors::Sheet() const {
    // The cast is unchecked, so the page may only be used inside a CWizardSheetImpedance and not
    // before it has been added to one.
    return *static_cast<CWizardSheetImpedance*>(GetWizardSheet());
}

// Null when the page has no sheet or the sheet has no impedance chapter; callers then go on
// without remembered names.
CWizardChapterImpedance* CZWizardPageConductors::Chapter() const {
    return dynamic_cast<CWizardChapterImpedance*>(
        GetWizardSheet() != nullptr ? GetWizardSheet()->GetChapter() : nullptr);
}

bool CZWizardPageConductors::OnInitDialog() {
    LoadImageListBitmap(m_images, kImpLabelBitmap, kImpImageWidth, kImpImageMask);
    m_tree.Attach(kLabels, this, &m_images);
    const struct {
        int id;
        CEditFloat* edit;
    } edits[] = {{kModulusEdit, &m_editModulus},
                 {kResistanceEdit, &m_editResistance},
                 {kReactanceEdit, &m_editReactance},
                 {kInductanceEdit, &m_editInductance}};
    for (const auto& e : edits)
        if (GetDlgItem(e.id) != nullptr) e.edit->SubclassDlgItem(e.id, this);
    // The first call builds the table, so a message about results that cannot be used appears
    // while the dialog is opening.
    const std::vector<ImpedanceConductor>& table = Sheet().Conductors();
    const std::string amperes = LoadResString(kImpStrCurrentText);
    const std::string volts = LoadResString(kImpStrVoltageText);
    int listed = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ImpedanceConductor& c = table[i];
        if (c.I == std::complex<double>()) continue;
        const std::string text =
            c.name + ShowSpace::TextLine(amperes, 0) + NumberToFixedText(std::abs(c.I), -9, 5) +
            ShowSpace::TextLine(amperes, 1) + ShowSpace::TextLine(volts, 0) +
            NumberToFixedText(std::abs(c.U), -9, 5) + ShowSpace::TextLine(volts, 1);
        // TVI_SORT orders the items by text, so an item's position says nothing about its table
        // index. The data holds that index plus one: table[0] is stored as 1, which leaves 0 free
        // for the line of an empty list.
        m_tree.InsertItem(kImpItemMask, text, c.image, c.image, 0, 0, static_cast<LPARAM>(i + 1),
                          TVI_ROOT, TVI_SORT);
        ++listed;
    }
    if (listed == 0)
        m_tree.InsertItem(kImpItemMask, LoadResString(kImpStrNothing), 0, 0, 0, 0, 0, TVI_ROOT,
                          TVI_LAST);
    return CWizardPage::OnInitDialog();
}

// Translates the selected items into pointers into the sheet's table. They stay valid as long as
// the sheet lives, since the table is not rebuilt. Data 0, the line of an empty list, and values
// beyond the table are dropped, so selecting that line gives an empty choice.
std::vector<const ImpedanceConductor*> CZWizardPageConductors::Chosen() {
    std::vector<const ImpedanceConductor*> chosen;
    const std::vector<ImpedanceConductor>& table = Sheet().Conductors();
    for (HTREEITEM h : m_tree.SelectedItems(true)) {
        const std::uintptr_t data = m_tree.GetItemData(h);
        if (data != 0 && data <= table.size()) chosen.push_back(&table[data - 1]);
    }
    return chosen;
}

// A document of another type gives frequency 0, for which ComputeImpedance answers inductance 0.
// m_values keeps the doubles; the edits and the values items get them narrowed to float.
void CZWizardPageConductors::Compute() {
    ShowDoc* doc = dynamic_cast<ShowDoc*>(Sheet().GetShowDoc());
    m_values = ComputeImpedance(Chosen(), doc != nullptr ? doc->GetFrequency() : 0.0);
    m_fModulus = static_cast<float>(m_values.modulus);
    m_fResistance = static_cast<float>(m_values.resistance);
    m_fReactance = static_cast<float>(m_values.reactance);
    m_fInductance = static_cast<float>(m_values.inductance);
    // The edits are bound to the floats, so these must be assigned first. An edit whose control is
    // not in the dialog has no window and is passed over.
    for (CEditFloat* edit :
         {&m_editModulus, &m_editResistance, &m_editReactance, &m_editInductance})
        if (edit->m_hWnd != nullptr) edit->UpdateText();
    if (Sheet().GetValuesWnd() != nullptr) UpdateValuesItem(true, true);
}

// Runs in both directions between page and values window. A missing item is created with the
// page's value whatever `store` says; for an existing one `store` decides which side is
// overwritten.
CValuesItem* CZWizardPageConductors::UpdateValuesItem(bool select, bool store) {
    ShowSpace::CWizardSheet* sheet = GetWizardSheet();
    ShowSpace::CValuesWnd* wnd = sheet != nullptr ? sheet->GetValuesWnd() : nullptr;
    if (wnd == nullptr) return nullptr;
    CValuesItem* root = sheet->FindItem(ImpedanceKey::kRoot);
    sheet->SetParentItem(root);
    float* values[] = {&m_fModulus, &m_fResistance, &m_fReactance, &m_fInductance};
    CEditFloat* edits[] = {&m_editModulus, &m_editResistance, &m_editReactance, &m_editInductance};
    CValuesItem* last = nullptr;
    for (std::size_t i = 0; i < std::size(kImpedanceItems); ++i) {
        const ImpedanceItemRow& row = kImpedanceItems[i];
        CValuesItem* item = sheet->FindItem(row.key);
        if (item == nullptr) {
            // For a missing resistance the parent is the modulus item, found or made one or more
            // rounds earlier in this same loop.
            CValuesItem* parent = row.parent == 0 ? root : sheet->FindItem(row.parent);
            item = MakeItem(parent, row.key, row.image, row.image, row.caption, row.symbol,
                            row.unit, *values[i]);
        } else if (store) {
            item->SetValue(*values[i]);
        } else if (item->HasValue()) {
            *values[i] = static_cast<float>(item->m_dValue);
            if (edits[i]->m_hWnd != nullptr) edits[i]->UpdateText();
        }
        last = item;
    }
    // The item may exist without a line in the tree, hence the second test before it is selected.
    if (select)
        if (CValuesItem* modulus = sheet->FindItem(ImpedanceKey::kModulus);
            modulus != nullptr && modulus->GetTreeItem() != nullptr)
            wnd->GetTreeCtrl().SelectItem(modulus->GetTreeItem());
    return last;
}

bool CZWizardPageConductors::OnSetActive() {
    const bool done = CWizardPage::OnSetActive();
    // The old selection goes first, so that only the names remembered by the chapter end up
    // selected.
    m_tree.ClearSelection();
    if (CWizardChapterImpedance* chapter = Chapter()) {
        const std::vector<ImpedanceConductor>& table = Sheet().Conductors();
        // Names are used because table pointers belong to one sheet and would not survive into the
        // next run. A name that is no longer listed, for instance because its current is now zero,
        // is skipped silently.
        for (const std::string& name : chapter->m_names)
            for (HTREEITEM h : m_tree.AllItems(true)) {
                const std::uintptr_t data = m_tree.GetItemData(h);
                if (data != 0 && data <= table.size() && table[data - 1].name == name) {
                    m_tree.SetSelected(h, true);
                    break;
                }
            }
    }
    // Needed even when nothing was restored: an empty choice then shows zeros instead of numbers
    // from an earlier selection.
    Compute();
    return done;
}

bool CZWizardPageConductors::OnKillActive() {
    // Brings the values window up to date with the final selection before the names are stored.
    Compute();
    if (CWizardChapterImpedance* chapter = Chapter()) {
        chapter->m_names.clear();
        for (const ImpedanceConductor* c : Chosen()) chapter->m_names.push_back(c->name);
    }
    return CWizardPage::OnKillActive();
}

bool CZWizardPageConductors::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom == static_cast<decltype(header->idFrom)>(kLabels) &&
        header->code == TVN_SELCHANGED) {
        // The tree is read afresh through Chosen rather than from the notification, so several
        // selected items are handled like one.
        Compute();
        *result = 0;
        return true;
    }
    return CWizardPage::OnNotify(wParam, lParam, result);
}

// ---------------------------------------------------------------------------
// The sheet.

CWizardSheetImpedance::CWizardSheetImpedance(ShowSpace::FieldView* view, CWnd* parent)
    : CWizardSheet(ImpedanceKey::kRoot, view, parent) {
    // The sheet passes the address of its own member, so page and sheet share one lifetime.
    AddPage(&m_conductors);
}

int CWizardSheetImpedance::GetStartPage(int itemKey) {
    SetParentFromKey(itemKey);
    return 0;
}

const std::vector<ImpedanceConductor>& CWizardSheetImpedance::Conductors() {
    if (!m_bBuilt) {
        // Set before the work starts, so a failed build is not repeated and its message appears
        // once per sheet; later calls get the empty table.
        m_bBuilt = true;
        std::string error;
        auto* doc = dynamic_cast<ShowDoc*>(GetShowDoc());
        if (doc != nullptr && !BuildImpedanceConductorTable(*doc, m_table, &error)) {
            // The build may stop halfway with some conductors already entered; a partial list is
            // not shown.
            m_table.clear();
            if (!error.empty()) ShowMessageBox(error, MB_OK | MB_ICONINFORMATION);
        }
    }
    return m_table;
}

void InstallHarmonicWizards() {
    // The initializer of a local static runs once, so repeated calls register nothing twice.
    static const bool installed = [] {
        InstallHarmonicWizardValues();
        ShowSpace::WizardFamily family;
        family.sheet = [](int rootKey, ShowSpace::FieldView* view,
                          CWnd* parent) -> std::unique_ptr<ShowSpace::CWizardSheet> {
            // A null answer declines the request: another wizard's key, no view, or a view whose
            // document is not an AC one.
            if (rootKey != ImpedanceKey::kRoot || view == nullptr ||
                dynamic_cast<ShowDoc*>(view->GetShowDoc()) == nullptr)
                return nullptr;
            return std::make_unique<CWizardSheetImpedance>(view, parent);
        };
        family.chapters = [](ShowSpace::CValuesWnd* wnd, int fieldKind) {
            std::vector<std::unique_ptr<ShowSpace::CWizardValuesChapter>> chapters;
            if (fieldKind == 4) chapters.push_back(std::make_unique<CWizardChapterImpedance>(wnd));
            return chapters;
        };
        ShowSpace::RegisterWizardFamily(std::move(family));
        return true;
    }();
    (void)installed;
}

}  // namespace ShowSpaceEddy
