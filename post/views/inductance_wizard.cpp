/*
 * Runs a wizard that takes an inductance from a field result, either from the field energy and a
 * current or from a flux linkage and a current. The welcome page picks the method, the energy or
 * flux page and then the current page supply the two values, and the last page combines them. The
 * pages share the sheet's method flag and its one list of coil candidates, to which tree items
 * refer by position plus one. Values go into items of the values window when there is one, and the
 * flux and current pages store their choices in a chapter so that a later visit can restore them.
 */
#include "post/views/inductance_wizard.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/numeric.h"
#include "platform/clipboard_format.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/image_list_resource.h"
#include "platform/win/menu.h"
#include "post/contour.h"
#include "post/show_doc.h"
#include "post/views/field_view.h"
#include "post/views/values_wnd.h"
#include "ui/number_edits.h"

namespace ShowSpace {

namespace {

constexpr UINT kIndLabelBitmap = 1086;
constexpr int kIndImageWidth = 16;
constexpr COLORREF kIndImageMask = RGB(128, 0, 128);

constexpr unsigned kIndStrBlocks = 35470;
constexpr unsigned kIndStrEdges = 35471;
constexpr unsigned kIndStrVertices = 35472;
constexpr unsigned kIndStrCurrentText = 35473;
constexpr unsigned kIndMsgTurnsZero = 30024;
constexpr unsigned kIndStrCompleteCaption = 35375;
constexpr unsigned kIndStrCompleteSymbol = 35376;
constexpr unsigned kIndStrCompleteUnit = 35377;
// The limit stays below the largest 32-bit int, 2147483647, because the chapter stores the turns
// as an int; a larger count would not survive that cast.
constexpr unsigned kIndMaxTurns = 2000000000u;
// The longest text an item keeps when it moves between lists.
constexpr std::size_t kIndMovedTextLength = 16;
// Windows gives the same format number to whoever registers this name, so finding the format on a
// drag does not prove that the drag began on this page; AcceptDrop checks the contents as well.
constexpr const char* kIndDragFormatName = "NativeCF";

constexpr UINT kIndItemMask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;

// The first `n` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t n) {
    // Counts characters, not bytes: after a lead byte the inner loop skips the continuation bytes
    // (10xxxxxx), so a cut cannot split a character. With n = 2 and the bytes 61 C3 A9 62, i goes
    // to 1, then past C3 and A9 to 3, and the first three bytes are returned. A text shorter than
    // n comes back whole.
    std::size_t i = 0, count = 0;
    while (i < text.size() && count < n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++count;
    }
    return text.substr(0, i);
}

std::vector<std::string> ItemTexts(const CMultiTreeCtrl& tree) {
    std::vector<std::string> texts;
    for (HTREEITEM h : tree.AllItems(true)) texts.push_back(tree.GetItemText(h));
    return texts;
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The drag data: the drag's serial and the list it came from.
ClipboardBytes DragBytes(std::uint32_t serial, std::uint32_t treeId) {
    // Both numbers are laid out low byte first, and AcceptDrop reads them back in the same order.
    // Serial 1 and list id 258 give 01 00 00 00 02 01 00 00. The two must change together, as must
    // the size of 8 that AcceptDrop demands.
    ClipboardBytes bytes(8);
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(serial >> (8 * i));
        bytes[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(treeId >> (8 * i));
    }
    return bytes;
}

// Whether the page's control has the focus (the user types into it).
bool HasFocusOn(CWnd& page, int id) {
    CWnd* focus = CWnd::GetFocus();
    CWnd* control = page.GetDlgItem(id);
    return focus != nullptr && control != nullptr && focus->m_hWnd == control->m_hWnd;
}

}  // namespace

// ---------------------------------------------------------------------------
// Turns.

CWizardSheetInductance& CTurnsPage::Sheet() const {
    // The cast is unchecked, so a page derived from this class may be added to a
    // CWizardSheetInductance and to no other sheet.
    return *static_cast<CWizardSheetInductance*>(GetWizardSheet());
}

// Turns a tree item back into its candidate. The item data is the index plus one, so 0 is free to
// mean "no candidate", as on the group headings of the current page; 0 and numbers past the end
// give null. The pointer leads into the sheet's vector and holds as long as that vector is not
// changed.
const CoilCandidate* CTurnsPage::CandidateOf(const CMultiTreeCtrl& tree, HTREEITEM item) const {
    const std::uintptr_t data = tree.GetItemData(item);
    std::vector<CoilCandidate>& list = Sheet().Candidates();
    if (data == 0 || data > list.size()) return nullptr;
    return &list[data - 1];
}

// Writing the edit can raise EN_CHANGE just as typing does, which is why the command handlers look
// at the focus before they read the number back.
void CTurnsPage::ShowTurns() {
    if (CWnd* edit = GetDlgItem(WizardControl::kTurns))
        edit->SetWindowText(std::to_string(m_nTurns));
}

// Reads the edit into m_nTurns and returns true only for a whole number from 1 to kIndMaxTurns. On
// failure m_nTurns keeps its last good value and, if the edit exists, an error is left pending on
// it; success clears that error.
bool CTurnsPage::ReadTurns() {
    CWnd* edit = GetDlgItem(WizardControl::kTurns);
    if (edit == nullptr) return false;
    std::string text = edit->GetWindowText();
    // For a text of nothing but spaces the search gives npos, and the erase empties the text. The
    // next line then adds 1 to npos, which wraps to 0, so erasing from there is still valid on an
    // empty text.
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    if (text.empty()) {
        SetPendingError(WizardControl::kTurns, LoadResString(kIdsInvalidNumber));
        return false;
    }
    char* end = nullptr;
    // strtoull reports overflow through errno alone and does not reset it on success, so an old
    // value left there would make a good number look bad.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // The minus sign needs its own test because strtoull accepts it and wraps the value round to a
    // huge unsigned one. The test of *end refuses trailing text: "12a" stops at the a, and "1.5"
    // at the point.
    if (end == text.c_str() || *end != '\0' || errno != 0 || text[0] == '-' ||
        value > kIndMaxTurns) {
        SetPendingError(WizardControl::kTurns, LoadResString(kIdsInvalidNumber));
        return false;
    }
    // Zero is a readable number but no number of turns, so it gets its own message instead of the
    // one for unreadable input.
    if (value == 0) {
        SetPendingError(WizardControl::kTurns, LoadResString(kIndMsgTurnsZero));
        return false;
    }
    ClearPendingError(WizardControl::kTurns);
    m_nTurns = static_cast<unsigned>(value);
    return true;
}

// ---------------------------------------------------------------------------
// Welcome.

namespace {
// The same unchecked cast as in CTurnsPage, for pages that do not derive from that class.
CWizardSheetInductance& SheetOf(const CWizardPage& page) {
    return *static_cast<CWizardSheetInductance*>(page.GetWizardSheet());
}
}  // namespace

// The member is set before the base call so that the radio group can start from the sheet's
// method, which GetStartPage may already have set to energy.
bool CLWizardPageWelcome::OnInitDialog() {
    m_nMethod = SheetOf(*this).IsEnergyMethod() ? 1 : 0;
    return CWizardPage::OnInitDialog();
}

void CLWizardPageWelcome::DoDataExchange(CDataExchange* dx) {
    // The value is the position within the radio group: 0 is the flux method and 1 the energy
    // method.
    DDX_Radio(dx, kFluxRadio, m_nMethod);
}

bool CLWizardPageWelcome::OnSetActive() {
    CWizardSheetInductance& sheet = SheetOf(*this);
    // The method is read again on each entry, because the sheet holds the valid choice and this
    // member is a copy for the radio buttons.
    m_nMethod = sheet.IsEnergyMethod() ? 1 : 0;
    UpdateData(false);
    if (sheet.GetValuesWnd() != nullptr) {
        // Leaving this page makes the method's item the parent, so on return the parent has to go
        // back to the inductance item before the method's own key is set.
        sheet.SetParentItem(sheet.FindItem(WizardKey::kInductance));
        SetResultKey(m_nMethod == 1 ? WizardKey::kByEnergy : WizardKey::kByFlux);
    }
    return CWizardPage::OnSetActive();
}

bool CLWizardPageWelcome::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if ((id == kFluxRadio || id == kEnergyRadio) && HIWORD(wParam) == BN_CLICKED) {
        // The old choice is kept for comparison, because a click on the button already chosen also
        // sends BN_CLICKED and must not touch the values item. The sheet's own method flag stays
        // as it is until the page is left.
        const int before = m_nMethod;
        UpdateData(true);
        CWizardSheetInductance& sheet = SheetOf(*this);
        if (m_nMethod != before && sheet.GetValuesWnd() != nullptr) {
            sheet.SetParentItem(sheet.FindItem(WizardKey::kInductance));
            SetResultKey(m_nMethod == 1 ? WizardKey::kByEnergy : WizardKey::kByFlux);
            UpdateValuesItem(true, true);
        }
        return true;
    }
    return CWizardPage::OnCommand(wParam, lParam);
}

bool CLWizardPageWelcome::OnKillActive() {
    UpdateData(true);
    CWizardSheetInductance& sheet = SheetOf(*this);
    // Here the choice reaches the sheet. The later pages ask the sheet for the method, so this has
    // to be done before one of them is activated.
    sheet.SetEnergyMethod(m_nMethod == 1);
    // The item of the chosen method becomes the sheet's parent item, in place of the inductance
    // item used while this page was open.
    if (sheet.GetValuesWnd() != nullptr) sheet.SetParentItem(UpdateValuesItem(false, false));
    return CWizardPage::OnKillActive();
}

// The pages were added with energy before flux, so the plain order would lead to the energy page
// in both cases. The returned template id picks the page instead: 1087 for energy, 1086 for flux.
LRESULT CLWizardPageWelcome::OnWizardNext() { return m_nMethod == 1 ? 1087 : 1086; }

// ---------------------------------------------------------------------------
// Energy.

void CLWizardPageEnergy::ComputeEnergy() {
    // The value is put on the page before the message box opens, so the page already shows 0 while
    // the user reads the error. Without a document the shown result is left alone.
    CWizardSheet* sheet = GetWizardSheet();
    if (ShowDoc* doc = sheet->GetShowDoc()) {
        std::string error;
        const double energy = MagneticFieldEnergy(*doc, &error);
        // An energy that could not be taken is told, never shown as one.
        ShowResult(error.empty() ? energy : 0.0);
        if (!error.empty()) ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
    }
    if (sheet->GetValuesWnd() != nullptr) UpdateValuesItem(true, true);
}

bool CLWizardPageEnergy::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kComputeButton && HIWORD(wParam) == BN_CLICKED) {
        ComputeEnergy();
        return true;
    }
    return CWizardPage::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// Flux.

CLWizardPageFlux::CLWizardPageFlux() : CTurnsPage(1086, WizardKey::kFlux) {}

// The page can go away without a successful OnKillActive, for example on Cancel, so the drop
// registration and a drag image still in progress are ended here too.
CLWizardPageFlux::~CLWizardPageFlux() {
    m_target.Revoke();
    CImageList::EndDrag();
}

bool CLWizardPageFlux::OnInitDialog() {
    LoadImageListBitmap(m_images, kIndLabelBitmap, kIndImageWidth, kIndImageMask);
    for (auto [tree, id] : {std::pair{&m_candidates, WizardControl::kLabels},
                            std::pair{&m_forward, kForward}, std::pair{&m_return, kReturn}}) {
        tree->Attach(static_cast<UINT>(id), this, &m_images);
        // Lists, not trees: whole rows, no buttons and lines.
        tree->ModifyStyle(0x0017, TVS_FULLROWSELECT);
    }
    std::vector<CoilCandidate>& list = Sheet().Candidates();
    FieldView* view = Sheet().GetFieldView();
    // A contour encloses a flux only if it has a closed branch; otherwise its entry is not
    // offered. This is looked at once, when the page is made.
    const bool closedContour =
        view != nullptr && (view->GetContour().Flags() & CContour::kHasClosedBranch) != 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const CoilCandidate& c = list[i];
        // Edge and vertex labels are left out, since conductors here are block labels. The
        // symmetry mark is offered regardless of the contour and the labels.
        const bool offered =
            (c.kind == CoilCandidate::Kind::Label && (c.flags & CoilCandidate::kBlockLabel) != 0) ||
            (c.kind == CoilCandidate::Kind::Contour && closedContour) ||
            c.kind == CoilCandidate::Kind::Symmetry;
        if (offered)
            m_candidates.InsertItem(kIndItemMask, c.name, c.image, c.image, 0, 0,
                                    static_cast<LPARAM>(i + 1), TVI_ROOT, TVI_SORT);
    }
    const bool done = CWizardPage::OnInitDialog();
    ShowTurns();
    EnableMoveButtons();
    // BeginDrag and AcceptDrop both use this number, so it has to be registered before the first
    // drag.
    m_nFormat = RegisterClipboardFormat(kIndDragFormatName);
    return done;
}

// Adds up one list. Items without a candidate are skipped, and a sheet without a document gives an
// empty flux with no error text. The contour is handed over because the contour entry among the
// candidates is only a marker and holds no geometry from this page.
ListFlux CLWizardPageFlux::FluxOfTree(CMultiTreeCtrl& tree, std::string* error) {
    std::vector<const CoilCandidate*> parts;
    for (HTREEITEM h : tree.AllItems(true))
        if (const CoilCandidate* c = CandidateOf(tree, h)) parts.push_back(c);
    ShowDoc* doc = Sheet().GetShowDoc();
    if (doc == nullptr) return {};
    FieldView* view = Sheet().GetFieldView();
    return FluxOfList(*doc, parts, view != nullptr ? &view->GetContour() : nullptr, error);
}

double CLWizardPageFlux::ComputeFlux() {
    std::string error;
    ListFlux f1 = FluxOfTree(m_forward, &error);
    // The second list is not tried once the first has failed, so one error gives one message. A
    // failure in either list clears both fluxes, so that half a linkage is not shown as a result.
    ListFlux f2 = error.empty() ? FluxOfTree(m_return, &error) : ListFlux{};
    if (!error.empty()) f1 = f2 = ListFlux{};
    // A label of several conductors stands for as many turns.
    const int shared = std::max(f1.turns, f2.turns);
    // A count found in the lists replaces what the user typed: with 3 turns in the forward list
    // and 1 in the return list, m_nTurns becomes 3 and the edit shows it. If neither list gives a
    // count, the typed number stands.
    if (shared > 0) {
        m_nTurns = static_cast<unsigned>(shared);
        ShowTurns();
    }
    const double psi = FluxLinkage(f1, f2, m_nTurns);
    ShowResult(psi);
    if (Sheet().GetValuesWnd() != nullptr) UpdateValuesItem(false, true);
    // The message comes last, after the page and the values item have been brought up to date.
    if (!error.empty()) ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
    return psi;
}

int CLWizardPageFlux::MoveTreeItems(CMultiTreeCtrl& source, CMultiTreeCtrl& target,
                                    const std::vector<HTREEITEM>& list) {
    if (list.empty()) return 0;
    // Clearing the target's selection first leaves just the newly moved items selected there, so
    // the opposite button can send them straight back.
    target.ClearSelection();
    int moved = 0;
    for (HTREEITEM item : list) {
        TVITEM data;
        data.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
        data.hItem = item;
        data.stateMask = TVIS_BOLD | TVIS_SELECTED;
        // An item that cannot be read is skipped and stays where it is; the returned count covers
        // completed moves only.
        if (!source.GetItem(&data)) continue;
        // Shortening the text does not affect the calculation, since the candidate is found
        // through the item data, which is copied unchanged.
        const std::string text = FirstCharacters(source.GetItemText(item), kIndMovedTextLength);
        const HTREEITEM added =
            target.InsertItem(kIndItemMask | TVIF_STATE, text, data.iImage, data.iSelectedImage,
                              TVIS_SELECTED | (data.state & TVIS_BOLD), TVIS_SELECTED | TVIS_BOLD,
                              data.lParam, TVI_ROOT, TVI_SORT);
        // The source item is deleted only after the copy exists. If the insertion fails, the
        // conductor stays in its old list and is not lost.
        if (added == nullptr) continue;
        source.DeleteItem(item);
        ++moved;
    }
    if (moved > 0) EnableMoveButtons();
    return moved;
}

// Keeps the rule that the symmetry mark stands alone in the forward or return list. If a list
// holds the mark and labels A and B, then A and B go back to the candidates and 2 is returned. The
// mark wins whether it came first or last. The candidates list is exempt, as it holds both kinds.
int CLWizardPageFlux::NormalizeList(CMultiTreeCtrl& tree) {
    if (&tree == &m_candidates) return 0;
    std::vector<HTREEITEM> others;
    bool symmetry = false;
    for (HTREEITEM h : tree.AllItems(true)) {
        const CoilCandidate* c = CandidateOf(tree, h);
        if (c != nullptr && c->kind == CoilCandidate::Kind::Symmetry)
            symmetry = true;
        else
            others.push_back(h);
    }
    if (!symmetry || others.empty()) return 0;
    return MoveTreeItems(tree, m_candidates, others);
}

int CLWizardPageFlux::MoveSelected(CMultiTreeCtrl& source, CMultiTreeCtrl& target) {
    // The count is that of the first move, even if NormalizeList then sends some items back. The
    // caller uses it to decide whether to calculate again, and the lists may have changed in
    // either case.
    const int moved = MoveTreeItems(source, target, source.SelectedItems(false));
    NormalizeList(target);
    return moved;
}

void CLWizardPageFlux::EnableMoveButtons() {
    const struct {
        int id;
        CMultiTreeCtrl* tree;
    } buttons[] = {{kToForward, &m_candidates},
                   {kToReturn, &m_candidates},
                   {kFromForward, &m_forward},
                   {kFromReturn, &m_return}};
    for (const auto& b : buttons) {
        CWnd* button = GetDlgItem(b.id);
        // The trees may not have their windows yet when this runs, so a button whose list is
        // missing is left as it is.
        if (button == nullptr || b.tree->m_hWnd == nullptr) continue;
        const bool enable = !b.tree->SelectedItems(false).empty();
        // A button that has just emptied its list may still be drawn pressed; the pressed state is
        // cleared before the button is disabled.
        if (!enable) button->SendMessage(BM_SETSTATE, 0, 0);
        button->EnableWindow(enable);
    }
}

CMultiTreeCtrl* CLWizardPageFlux::TreeOfId(int id) {
    if (id == WizardControl::kLabels) return &m_candidates;
    if (id == kForward) return &m_forward;
    if (id == kReturn) return &m_return;
    return nullptr;
}

CMultiTreeCtrl* CLWizardPageFlux::TreeAt(CPoint point) {
    for (CMultiTreeCtrl* tree : {&m_candidates, &m_forward, &m_return}) {
        if (tree->m_hWnd == nullptr) continue;
        CRect r;
        tree->GetWindowRect(&r);
        // Drop points come in the page's client coordinates, while GetWindowRect gives screen
        // coordinates, so the rectangle is converted before the test.
        ScreenToClient(&r);
        if (r.PtInRect(point)) return tree;
    }
    return nullptr;
}

bool CLWizardPageFlux::OnSetActive() {
    m_target.Register(this);
    // This must be asked before the base call, which can make the item itself; afterwards a first
    // visit would look like a return.
    const bool had = Sheet().FindItem(WizardKey::kFlux) != nullptr;
    const bool done = CWizardPage::OnSetActive();
    CWizardChapterInductance* chapter = Sheet().GetInductanceChapter();
    if (had && chapter != nullptr) {
        if (chapter->m_nFluxTurns > 0) m_nTurns = static_cast<unsigned>(chapter->m_nFluxTurns);
        // Picks the candidates whose text is among the saved ones. Items already moved on an
        // earlier visit are no longer in this list, so they are not moved a second time.
        const auto byText = [&](const std::vector<std::string>& texts) {
            std::vector<HTREEITEM> items;
            for (HTREEITEM h : m_candidates.AllItems(true))
                if (Contains(texts, m_candidates.GetItemText(h))) items.push_back(h);
            return items;
        };
        MoveTreeItems(m_candidates, m_forward, byText(chapter->m_forward));
        MoveTreeItems(m_candidates, m_return, byText(chapter->m_return));
    }
    ShowTurns();
    ComputeFlux();
    return done;
}

bool CLWizardPageFlux::OnKillActive() {
    // A result of exactly 0 is worked out once more before the page is left, so that a value not
    // yet calculated is not stored.
    if (m_fResult == 0.0f) ComputeFlux();
    // With an input error the base class decides about leaving. Returning here keeps the drop
    // target registered for a page that may stay open, and leaves the chapter untouched.
    if (m_validation.invalid != 0) return CWizardPage::OnKillActive();
    m_target.Revoke();
    m_pDragImage.reset();
    UpdateValuesItem(false, true);
    // The choices are stored only beside an existing flux item, the same condition under which
    // OnSetActive restores them.
    if (Sheet().FindItem(WizardKey::kFlux) != nullptr)
        if (CWizardChapterInductance* chapter = Sheet().GetInductanceChapter()) {
            chapter->m_nFluxTurns = static_cast<int>(m_nTurns);
            chapter->m_forward = ItemTexts(m_forward);
            chapter->m_return = ItemTexts(m_return);
        }
    return CWizardPage::OnKillActive();
}

bool CLWizardPageFlux::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        CMultiTreeCtrl* source = nullptr;
        CMultiTreeCtrl* target = nullptr;
        if (id == kToForward) source = &m_candidates, target = &m_forward;
        if (id == kToReturn) source = &m_candidates, target = &m_return;
        if (id == kFromForward) source = &m_forward, target = &m_candidates;
        if (id == kFromReturn) source = &m_return, target = &m_candidates;
        if (source != nullptr) {
            // If nothing moved, the lists are unchanged and the flux is not calculated again.
            if (MoveSelected(*source, *target) > 0) ComputeFlux();
            return true;
        }
    }
    if (id == WizardControl::kTurns && code == EN_CHANGE) {
        if (HasFocusOn(*this, WizardControl::kTurns) && ReadTurns()) ComputeFlux();
        return true;
    }
    return CWizardPage::OnCommand(wParam, lParam);
}

bool CLWizardPageFlux::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    CMultiTreeCtrl* tree = TreeOfId(static_cast<int>(header->idFrom));
    if (tree != nullptr) {
        switch (header->code) {
            case TVN_SELCHANGED:
                EnableMoveButtons();
                *result = 0;
                return true;
            case NM_DBLCLK:
                if (tree == &m_candidates) ComputeFlux();
                *result = 0;
                return true;
            case TVN_BEGINDRAG:
            case TVN_BEGINRDRAG:
                BeginDrag(*tree, reinterpret_cast<const NMTREEVIEW*>(lParam)->itemNew.hItem);
                *result = 0;
                return true;
            default:
                break;
        }
    }
    return CWizardPage::OnNotify(wParam, lParam, result);
}

void CLWizardPageFlux::BeginDrag(CMultiTreeCtrl& tree, HTREEITEM item) {
    // DoDragDrop handles messages while it runs, so a second drag could be announced before the
    // first has ended; it is refused because the drag source and list are single members.
    if (item == nullptr || m_pDragSource != nullptr) return;
    // Dragging a selected item takes the whole selection along, while dragging an unselected one
    // selects it and takes it alone.
    if (!tree.IsSelected(item)) {
        tree.ClearSelection();
        tree.SetSelected(item, true);
    }
    m_dragList = tree.SelectedItems(false);
    if (m_dragList.empty()) return;
    // A new serial for each drag lets AcceptDrop tell the data of this drag from that of an
    // earlier one.
    ++m_nDragSerial;
    COleDataSource data;
    data.CacheGlobalData(m_nFormat,
                         DragBytes(m_nDragSerial, static_cast<std::uint32_t>(tree.GetDlgCtrlID())));
    m_pDragImage = tree.CreateMultiDragImage();
    if (m_pDragImage != nullptr) m_pDragImage->BeginDrag(0, CPoint(0, 0));
    // The source has to be set before DoDragDrop, since the drop target's methods run inside that
    // call and refuse the drag while it is null.
    m_pDragSource = &tree;
    const DROPEFFECT effect = data.DoDragDrop(DROPEFFECT_MOVE | DROPEFFECT_SCROLL);
    // By now OnDropEx has moved the items, ended the drag image and emptied the list. The flux is
    // calculated here, after the drag loop, as it may open a message box. In the other case
    // nothing was moved, and the image and list are cleaned up below.
    if (effect == DROPEFFECT_MOVE) {
        ComputeFlux();
    } else {
        CImageList::EndDrag();
        m_dragList.clear();
    }
    m_pDragSource = nullptr;
    m_pDragImage.reset();
}

bool CLWizardPageFlux::AcceptDrop(COleDataObject* data, CMultiTreeCtrl& target) {
    // A drop on the list it came from is refused, as is data that arrives while this page runs no
    // drag.
    if (m_pDragSource == nullptr || data == nullptr || &target == m_pDragSource) return false;
    const std::optional<ClipboardBytes> bytes = data->GetGlobalData(m_nFormat);
    if (!bytes || bytes->size() != 8) return false;
    std::uint32_t serial = 0, id = 0;
    for (int i = 0; i < 4; ++i) {
        serial |= static_cast<std::uint32_t>((*bytes)[static_cast<std::size_t>(i)]) << (8 * i);
        id |= static_cast<std::uint32_t>((*bytes)[static_cast<std::size_t>(4 + i)]) << (8 * i);
    }
    // Only the drag this page is running, from the list it started in.
    return serial == m_nDragSerial && TreeOfId(static_cast<int>(id)) == m_pDragSource;
}

DROPEFFECT CFluxDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                        CPoint point) {
    CImageList::DragEnter(wnd, point);
    // The button is remembered on entry because OnDropEx is not told the key state, and the button
    // is already up at the drop.
    m_bRightButton = (keyState & MK_RBUTTON) != 0;
    return OnDragOver(wnd, data, keyState, point);
}

DROPEFFECT CFluxDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint point) {
    CImageList::DragMove(point);
    CMultiTreeCtrl* tree = m_page.TreeAt(point);
    // OnDragOver gives only feedback for the pointer; the data itself is checked at the drop by
    // AcceptDrop.
    return tree != nullptr && tree != m_page.m_pDragSource && m_page.m_pDragSource != nullptr
               ? DROPEFFECT_MOVE
               : DROPEFFECT_NONE;
}

void CFluxDropTarget::OnDragLeave(CWnd* wnd) { CImageList::DragLeave(wnd); }

DROPEFFECT CFluxDropTarget::OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT dropDefault,
                                     DROPEFFECT, CPoint point) {
    CMultiTreeCtrl* target = m_page.TreeAt(point);
    if (target == nullptr || !m_page.AcceptDrop(data, *target)) return DROPEFFECT_NONE;
    DROPEFFECT effect = dropDefault;
    if (m_bRightButton) {
        // The drag image is hidden while the menu is open and shown again afterwards.
        CImageList::DragShowNolock(false);
        CMenu menu;
        // For a right-button drop the menu decides. With TPM_RETURNCMD the result is the chosen
        // command's id, so the move command must have the value of DROPEFFECT_MOVE, which is 2. A
        // dismissed menu gives 0 and one that fails to load leaves NONE, so neither moves
        // anything.
        effect = DROPEFFECT_NONE;
        if (menu.LoadMenu(CLWizardPageFlux::kDropMenu))
            if (CMenu* popup = menu.GetSubMenu(0)) {
                CPoint screen = point;
                wnd->ClientToScreen(&screen);
                effect = popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                               screen.x, screen.y, wnd);
            }
        CImageList::DragShowNolock(true);
    }
    if (effect != DROPEFFECT_MOVE) return DROPEFFECT_NONE;
    CImageList::EndDrag();
    // The handles in m_dragList belong to the source tree and end with the move, so the list is
    // cleared afterwards.
    m_page.MoveTreeItems(*m_page.m_pDragSource, *target, m_page.m_dragList);
    m_page.NormalizeList(*target);
    m_page.m_dragList.clear();
    return DROPEFFECT_MOVE;
}

// ---------------------------------------------------------------------------
// Current.

bool CLWizardPageCurrent::OnInitDialog() {
    LoadImageListBitmap(m_images, kIndLabelBitmap, kIndImageWidth, kIndImageMask);
    m_tree.Attach(WizardControl::kLabels, this, &m_images);
    std::vector<CoilCandidate>& list = Sheet().Candidates();
    HTREEITEM groups[3] = {nullptr, nullptr, nullptr};
    const unsigned groupTexts[3] = {kIndStrBlocks, kIndStrEdges, kIndStrVertices};
    const std::string around = LoadResString(kIndStrCurrentText);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const CoilCandidate& c = list[i];
        if (c.kind != CoilCandidate::Kind::Label || c.name.empty()) continue;
        int g = -1;
        // A block label without current adds nothing to the sum and is left out. Edge and vertex
        // labels are listed even with a current of 0, and a label with neither flag goes to the
        // vertices.
        if (c.flags & CoilCandidate::kBlockLabel) {
            if (c.current != 0.0) g = 0;
        } else {
            g = (c.flags & CoilCandidate::kEdgeLabel) != 0 ? 1 : 2;
        }
        if (g < 0) continue;
        // A group is made when its first label turns up, so empty groups do not appear and the
        // groups stand in the order in which they were first needed. Its item data is 0, so
        // selecting a heading adds no conductor.
        if (groups[g] == nullptr)
            groups[g] = m_tree.InsertItem(kIndItemMask, LoadResString(groupTexts[g]),
                                          WizardImage::kGroupClosed, WizardImage::kGroupClosed, 0,
                                          0, 0, TVI_ROOT, TVI_LAST);
        const std::string text =
            c.name + TextLine(around, 0) + NumberToFixedText(c.current, 9, 5) + TextLine(around, 1);
        m_tree.InsertItem(kIndItemMask, text, c.image, c.image, 0, 0, static_cast<LPARAM>(i + 1),
                          groups[g], TVI_SORT);
    }
    for (HTREEITEM g : groups)
        if (g != nullptr) m_tree.Expand(g, TVE_EXPAND);
    const bool done = CWizardPage::OnInitDialog();
    ShowTurns();
    return done;
}

double CLWizardPageCurrent::SumCurrents() {
    std::vector<const CoilCandidate*> chosen;
    for (HTREEITEM h : m_tree.SelectedItems(true))
        if (const CoilCandidate* c = CandidateOf(m_tree, h)) chosen.push_back(c);
    // CoilCurrent can change the turns it is given. The edit is rewritten only when that happens,
    // which leaves the caret alone while the user types and avoids a needless EN_CHANGE.
    const unsigned before = m_nTurns;
    const double I = CoilCurrent(chosen, m_nTurns);
    if (m_nTurns != before) ShowTurns();
    ShowResult(I);
    if (Sheet().GetValuesWnd() != nullptr) UpdateValuesItem(false, true);
    return I;
}

bool CLWizardPageCurrent::OnSetActive() {
    // The key depends on the method and has to be set first, because the lookup of an earlier item
    // on the next line uses it.
    SetResultKey(Sheet().IsEnergyMethod() ? WizardKey::kEnergyCurrent : WizardKey::kFluxCurrent);
    const bool had = Sheet().FindItem(GetResultKey()) != nullptr;
    const bool done = CWizardPage::OnSetActive();
    CWizardChapterInductance* chapter = Sheet().GetInductanceChapter();
    if (had && chapter != nullptr) {
        if (chapter->m_nCurrentTurns > 0)
            m_nTurns = static_cast<unsigned>(chapter->m_nCurrentTurns);
        // The saved choice replaces the present selection instead of adding to it. The texts are
        // compared whole, with the figures of the current in them.
        m_tree.ClearSelection();
        for (const std::string& text : chapter->m_current)
            m_tree.SetSelected(m_tree.FindItemByText(text), true);
    }
    ShowTurns();
    SumCurrents();
    return done;
}

bool CLWizardPageCurrent::OnKillActive() {
    if (m_validation.invalid == 0) {
        // The last page cannot give an inductance for a current of 0, so an error is left pending
        // on the value and the base class is asked with it set. Neither the item nor the chapter
        // is written in this case.
        if (m_fResult == 0.0f) {
            SetPendingError(WizardControl::kValue, LoadResString(WizardKey::kZeroCurrent));
            return CWizardPage::OnKillActive();
        }
        if (CValuesItem* item = UpdateValuesItem(false, true); item != nullptr)
            if (CWizardChapterInductance* chapter = Sheet().GetInductanceChapter()) {
                chapter->m_nCurrentTurns = static_cast<int>(m_nTurns);
                chapter->m_current.clear();
                for (HTREEITEM h : m_tree.SelectedItems(true))
                    chapter->m_current.push_back(m_tree.GetItemText(h));
            }
    }
    return CWizardPage::OnKillActive();
}

bool CLWizardPageCurrent::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == WizardControl::kTurns && HIWORD(wParam) == EN_CHANGE) {
        // The focus test keeps a number written by ShowTurns while the user is elsewhere from
        // being read back as if it had been typed.
        if (HasFocusOn(*this, WizardControl::kTurns) && ReadTurns()) SumCurrents();
        return true;
    }
    return CWizardPage::OnCommand(wParam, lParam);
}

bool CLWizardPageCurrent::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom == static_cast<decltype(header->idFrom)>(WizardControl::kLabels) &&
        header->code == TVN_SELCHANGED) {
        // A new choice of conductors: a current of 0 no longer holds the
        // page by itself.
        ClearPendingError(WizardControl::kValue);
        SumCurrents();
        *result = 0;
        return true;
    }
    return CWizardPage::OnNotify(wParam, lParam, result);
}

// The flux page comes directly before this one in the sheet, so for the energy method the way back
// has to name template 1087.
LRESULT CLWizardPageCurrent::OnWizardBack() { return Sheet().IsEnergyMethod() ? 1087 : 1086; }

// ---------------------------------------------------------------------------
// Complete.

bool CLWizardPageComplete::OnInitDialog() {
    if (GetDlgItem(kFirstEdit) != nullptr) m_editFirst.SubclassDlgItem(kFirstEdit, this);
    if (GetDlgItem(kCurrentEdit) != nullptr) m_editCurrent.SubclassDlgItem(kCurrentEdit, this);
    return CWizardPage::OnInitDialog();
}

bool CLWizardPageComplete::OnSetActive() {
    CWizardSheetInductance& sheet = *static_cast<CWizardSheetInductance*>(GetWizardSheet());
    const bool energy = sheet.IsEnergyMethod();
    SetResultKey(energy ? WizardKey::kEnergyInductance : WizardKey::kFluxInductance);
    // The value kept in the item comes first, and the page's own result serves when there is no
    // item or it has no value, for example when the wizard runs without a values window.
    const auto valueOf = [&](int key, double fallback) {
        const CValuesItem* item = sheet.FindItem(key);
        return item != nullptr && item->HasValue() ? item->m_dValue : fallback;
    };
    const double I = valueOf(energy ? WizardKey::kEnergyCurrent : WizardKey::kFluxCurrent,
                             sheet.m_current.GetResultValue());
    const double first = energy ? valueOf(WizardKey::kEnergy, sheet.m_energy.GetResultValue())
                                : valueOf(WizardKey::kFlux, sheet.m_flux.GetResultValue());
    const int fieldKind = sheet.GetShowDoc() != nullptr ? sheet.GetShowDoc()->GetFieldKind() : 1;
    const double L = energy ? InductanceByEnergy(first, I, fieldKind) : InductanceByFlux(first, I);
    bool done = true;
    if (I != 0.0) {
        done = CWizardPage::OnSetActive();
    } else {
        // Without a current there is no inductance to keep: no item is made.
        sheet.PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(GetWizardButtons()));
        done = CCVPropertyPage::OnSetActive();
    }
    m_fFirst = static_cast<float>(first);
    m_fCurrent = static_cast<float>(I);
    if (m_editFirst.m_hWnd != nullptr) m_editFirst.UpdateText();
    if (m_editCurrent.m_hWnd != nullptr) m_editCurrent.UpdateText();
    ShowResult(L);
    for (unsigned id : {kIndStrCompleteCaption, kIndStrCompleteSymbol, kIndStrCompleteUnit})
        if (CWnd* label = GetDlgItem(static_cast<int>(id)))
            label->SetWindowText(TextLine(LoadResString(id), energy ? 1 : 0));
    if (CWnd* edit = GetDlgItem(WizardControl::kValue)) edit->SetFocus();
    if (I != 0.0) UpdateValuesItem(true, true);
    return done;
}

bool CLWizardPageComplete::OnKillActive() {
    // Without a current the value shown is no inductance: it is not kept.
    if (m_fCurrent == 0.0f) return CCVPropertyPage::OnKillActive();
    return CWizardPage::OnKillActive();
}

bool CLWizardPageComplete::OnWizardFinish() {
    if (m_fCurrent == 0.0f) {
        // Returning false after the message keeps the wizard open, so the user can go back and
        // choose conductors.
        ShowMessageBox(LoadResString(WizardKey::kZeroCurrent), MB_ICONEXCLAMATION);
        return false;
    }
    return CWizardPage::OnWizardFinish();
}

// ---------------------------------------------------------------------------
// The sheet.

CWizardSheetInductance::CWizardSheetInductance(FieldView* view, CWnd* parent)
    : CWizardSheet(WizardKey::kInductance, view, parent) {
    // The order fixes the page numbers returned by GetStartPage: welcome 0, energy 1, flux 2,
    // current 3, complete 4. A page inserted here shifts those numbers.
    AddPage(&m_welcome);
    AddPage(&m_energy);
    AddPage(&m_flux);
    AddPage(&m_current);
    AddPage(&m_complete);
}

// Opens the wizard at the page that made the given item. The method is set first, since both
// methods share the current and complete pages: kEnergyCurrent sets the energy method and gives
// page 3. The two method keys fall to the welcome page, where the method is already marked.
int CWizardSheetInductance::GetStartPage(int itemKey) {
    m_bEnergy = itemKey == WizardKey::kEnergy || itemKey == WizardKey::kEnergyCurrent ||
                itemKey == WizardKey::kEnergyInductance || itemKey == WizardKey::kByEnergy;
    SetParentFromKey(itemKey);
    switch (itemKey) {
        case WizardKey::kFlux:
            return 2;
        case WizardKey::kFluxCurrent:
        case WizardKey::kEnergyCurrent:
            return 3;
        case WizardKey::kFluxInductance:
        case WizardKey::kEnergyInductance:
            return 4;
        case WizardKey::kEnergy:
            return 1;
        default:
            return 0;
    }
}

std::vector<CoilCandidate>& CWizardSheetInductance::Candidates() {
    if (!m_bBuilt) {
        // The flag is set before the list is built, so a failed build is not repeated, with its
        // message, at each later call.
        m_bBuilt = true;
        std::string error;
        if (ShowDoc* doc = GetShowDoc()) m_candidates = BuildCoilList(*doc, &error);
        if (!error.empty()) ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
        // These two entries are added even when the build failed or there is no document, so the
        // flux page can still offer them. After this the list must keep its order, because tree
        // items store positions in it.
        m_candidates.push_back(ContourEntry(LoadResString(WizardKey::kContour)));
        m_candidates.push_back(SymmetryMark(LoadResString(WizardKey::kSymmetry)));
    }
    return m_candidates;
}

CWizardChapterInductance* CWizardSheetInductance::GetInductanceChapter() const {
    // The result is null when there is no chapter or it is of another type; the pages test for
    // this and then neither restore nor store their choices.
    return dynamic_cast<CWizardChapterInductance*>(GetChapter());
}

}  // namespace ShowSpace
