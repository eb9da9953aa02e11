/*
 * Shows the circuit part of a field problem's results in a frame window: the drawing, optionally
 * two time plots below it, and a docked tree of devices with their values. The views share one
 * selection, kept as flags in the circuit result. A view that changes it writes the flags and
 * broadcasts a two-phase hint, and in the second pass the drawing and the tree take over the marks
 * while the plots rebuild their curves. The views find the circuit result through their document,
 * and the frame finds the document through its drawing view. So switching the layout must fetch
 * the document before that view is destroyed and keep the document alive until new views exist.
 */
#include "post/views/circuit_result_window.h"

#include <algorithm>

#include "base/text_utils.h"
#include "circuit/circuit_doc.h"
#include "circuit/circuit_element.h"
#include "circuit/views/circuit_palette.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/image_list.h"
#include "platform/win/image_list_resource.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/splitter.h"
#include "post/circuit_result.h"
#include "post/results_reader.h"
#include "post/show_doc.h"
#include "post/views/field_view.h"
#include "post/views/time_windows.h"
#include "problem/problem_doc.h"
#include "ui/addin_context_menu.h"
#include "ui/docking_frame.h"
#include "ui/side_dock_bars.h"
#include "ui/view_palette.h"

namespace ShowSpace {

namespace {

constexpr int kCircuitWndImageWidth = 16;
// Bitmap pixels of this colour are transparent in the tree's icons.
constexpr COLORREF kCircuitWndImageMask = RGB(128, 0, 128);
// Resource strings of the time axis: caption and unit.
constexpr UINT kCircuitWndTimeCaption = 35678;
constexpr UINT kCircuitWndTimeUnit = 35679;

// The list is loaded on the first call and then shared by every tree. A failed load is remembered
// as well, so later calls return null again, and the tree then runs without icons.
CImageList* CircuitWndImages() {
    static CImageList images;
    static const bool loaded = LoadImageListBitmap(images, kCircuitTreeImages,
                                                   kCircuitWndImageWidth, kCircuitWndImageMask);
    return loaded ? &images : nullptr;
}

// Strips blanks at both ends, but not tabs or line breaks. Text made of blanks alone gives an
// empty string, which also keeps find_last_not_of from being used on a failed search.
std::string CircuitWndTrim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The image of a device in the tree by its code.
int CircuitWndDeviceImage(int code) {
    // Every code without a case of its own shares image 6. The numbers are positions in the bitmap
    // strip, so they must change along with it.
    switch (code) {
        case CircuitCode::kResistor:
            return 1;
        case CircuitCode::kInductor:
            return 3;
        case CircuitCode::kCapacitor:
            return 2;
        case CircuitCode::kCurrentSource:
            return 5;
        default:
            return 6;
    }
}

// Every view of the document hears of the selection written into the
// flags: hint 6, both passes.
void CircuitWndShareSelection(ShowDoc& doc) { doc.NotifyAllViewsTwoPhase(Hint::kCircuitSelection); }

// The caption of a circuit quantity's axis: "name symbol" and the unit.
CShowCircuitTimeplotView::AxisRecord CircuitWndAxisOf(unsigned id) {
    // The resource text has three lines. "Current", "I" and "A" would give the symbol "Current I"
    // and the unit "A". The name stays empty because the caption is built from name and symbol
    // together, and filling both would print the name twice.
    const std::string text = LoadResString(id);
    CShowCircuitTimeplotView::AxisRecord record;
    record.symbol = GetTextLine(text, 0) + " " + GetTextLine(text, 1);
    record.name.clear();
    record.unit = GetTextLine(text, 2);
    return record;
}

}  // namespace

// ---------------------------------------------------------------------------
// CShowCircuitView

ShowDoc* CShowCircuitView::GetShowDoc() const { return dynamic_cast<ShowDoc*>(GetDocument()); }

// Null when the view has no ShowDoc or the document yields no circuit result. Callers have to test
// for it.
CShowCircuitDoc* CShowCircuitView::GetCircuit() const {
    ShowDoc* doc = GetShowDoc();
    return doc != nullptr ? doc->GetCircuitResult() : nullptr;
}

CCircuitDoc* CShowCircuitView::GetCircuitDoc() const {
    CShowCircuitDoc* circuit = GetCircuit();
    return circuit != nullptr ? circuit->GetDrawing() : nullptr;
}

// Both branches set pen, brush and text colour, so nothing selected for the previous element
// carries over into the next one.
void CShowCircuitView::SetSelectionColours(CDC& dc, bool selected) {
    CViewPalette& palette = CurrentPalette();
    if (selected) {
        dc.SelectObject(&CircuitPaletteRole::SelectedPen(palette));
        dc.SelectObject(&CircuitPaletteRole::SelectedBrush(palette));
        dc.SetTextColor(CircuitPaletteRole::SelectedTextColour(palette));
    } else {
        dc.SelectObject(&CircuitPaletteRole::Pen(palette));
        dc.SelectObject(&CircuitPaletteRole::Brush(palette));
        dc.SetTextColor(CircuitPaletteRole::TextColour(palette));
    }
}

bool CShowCircuitView::IsSelectedDevice(int device) const { return IsSelected(device); }

// A plain range check: elements that are not devices pass it too and get a flag. OnUpdate sorts
// those out with IsDevice when it reads the flags back.
bool CShowCircuitView::IsValidDevice(int device) const {
    CShowCircuitDoc* circuit = GetCircuit();
    return circuit != nullptr && device >= 0 && device < circuit->Count();
}

// Pushes this view's selection into the shared flags and tells all views. While OnUpdate is
// loading the flags into this view, m_bSyncing blocks the way back, as the same change would
// otherwise be broadcast again from inside its own notification.
void CShowCircuitView::OnSelectionChanged() {
    CShowCircuitDoc* circuit = GetCircuit();
    ShowDoc* doc = GetShowDoc();
    if (circuit == nullptr || doc == nullptr || m_bSyncing) return;
    // Unselected elements are written as 0 too, so marks left by an earlier selection disappear.
    for (int i = 0; i < circuit->Count(); ++i)
        if (IsValidDevice(i)) circuit->SetFlags(i, IsSelectedDevice(i) ? 1u : 0u);
    CircuitWndShareSelection(*doc);
}

// Both sides must agree: the drawn element has to be a device and the result must know a device at
// the same index.
bool CShowCircuitView::MayShowToolTip(std::int32_t index, const CCircElement& element) const {
    CShowCircuitDoc* circuit = GetCircuit();
    return element.IsDevice() && circuit != nullptr && circuit->IsDevice(index);
}

// Collects the nominal value, current and voltage in that order. The text is emptied first, so the
// return value tells whether this device contributed anything.
bool CShowCircuitView::GetToolTipText(std::string& text, std::int32_t index,
                                      const CCircElement&) const {
    CShowCircuitDoc* circuit = GetCircuit();
    if (circuit == nullptr || !circuit->IsDevice(index)) return false;
    text.clear();
    for (int kind : {CircuitKind::kNominal, CircuitKind::kCurrent, CircuitKind::kVoltage})
        AppendFirstTreeString(CCircuitStringSet(*circuit, index, kind), text);
    return !text.empty();
}

// The low byte of the hint is its kind, and UpdateHintPhase extracts the pass. A selection hint is
// handled in the second pass, everything else outside it.
void CShowCircuitView::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    const std::intptr_t kind = hint & 0xFF;
    if (kind == Hint::kCircuitSelection) {
        if (UpdateHintPhase(hint) != Hint::kSecondPass) return;
        CShowCircuitDoc* circuit = GetCircuit();
        if (circuit == nullptr) return;
        // SetSelection must run between these two assignments, so that OnSelectionChanged takes
        // the change for a loaded one and does not write it back.
        m_bSyncing = true;
        CircuitSelection selection;
        // Rebuilds the whole selection from the flags instead of merging, so a device deselected
        // in another view is dropped here as well.
        for (int i = 0; i < circuit->Count(); ++i)
            if (circuit->IsDevice(i) && circuit->GetFlags(i) != 0) selection.insert(i);
        SetSelection(selection);
        m_bSyncing = false;
        if (m_hWnd != nullptr) Invalidate(true);
        return;
    }
    if (UpdateHintPhase(hint) == Hint::kSecondPass) return;
    // The field's hints (pictures, units, coordinates) change nothing here;
    // a new layer changes the tips, which are read when shown.
    if (kind == Hint::kGeneral && sender == nullptr && object == nullptr)
        CCommonCircuitView::OnUpdate(sender, hint, object);
}

void CShowCircuitView::OnDraw(CDC* dc) {
    // Without a circuit result nothing is drawn.
    if (GetCircuitDoc() == nullptr) return;
    CCommonCircuitView::OnDraw(dc);
}

// Add-in commands get the first look, then the time layer command, and the base class gets the
// rest.
bool CShowCircuitView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (HandleAddinContextCommand(id, code, extra, 3)) return true;
    if (id == CircuitWindowCommand::kLayerFromMainFrame && code == CN_COMMAND) {
        // The main frame's time box belongs to the field windows: their
        // view reads it and moves the document, and every window follows.
        if (ShowDoc* doc = GetShowDoc())
            if (auto* field = dynamic_cast<FieldView*>(FirstFieldViewWithPicture(*doc, false)))
                field->OnTimeLayerChosen();
        // The command counts as handled even when no field view was found, so it is not routed any
        // further.
        return true;
    }
    return CCommonCircuitView::OnCmdMsg(id, code, extra, handlerInfo);
}

// Adds selection by click to what the base class does with the mouse. The tracker is tested before
// the base class sees the message, so a click that arrives during a running drag does not select.
LRESULT CShowCircuitView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN && GetActiveTracker() == nullptr) {
        const LRESULT result = CCommonCircuitView::WindowProc(message, wParam, lParam);
        // In zoom mode the button belongs to the zoom band and the selection is left alone.
        if (m_mouseMode != CircuitMouseMode::kZoom && GetCircuitDoc() != nullptr) {
            const CircuitPoint p =
                ClientToWorldInt(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            // For this message wParam holds the state of the mouse buttons and of the Shift and
            // Ctrl keys, which SelectAtPoint receives along with the world position.
            SelectAtPoint(static_cast<int>(wParam),
                          FloatPoint{static_cast<float>(p.x), static_cast<float>(p.y)});
            if (m_hWnd != nullptr) Invalidate(true);
        }
        return result;
    }
    return CCommonCircuitView::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// CItemInfoProviderValue

CItemInfoProviderValue::Parts CItemInfoProviderValue::Split(const std::string& text) {
    // Takes a tree line apart at " = " and then each side at its last blank. "Coil current I = 2.5
    // A" gives name "Coil current", symbol "I", value "2.5" and unit "A". Without " = " the value
    // and unit stay empty.
    Parts parts;
    std::string left = text, right;
    const std::size_t mark = text.find(" = ");
    if (mark != std::string::npos) {
        left = text.substr(0, mark);
        right = text.substr(mark + 3);
    }
    // A side of a single word goes entirely into the first part. A device label of two words is
    // split as well, "Coil 2" into "Coil" and "2", and GetItemText joins them again with its
    // separator.
    const auto splitAtLastBlank = [](const std::string& whole, std::string& first,
                                     std::string& second) {
        const std::string trimmed = CircuitWndTrim(whole);
        const std::size_t blank = trimmed.rfind(' ');
        if (blank == std::string::npos || blank == 0) {
            first = trimmed;
            second.clear();
            return;
        }
        first = CircuitWndTrim(trimmed.substr(0, blank));
        second = CircuitWndTrim(trimmed.substr(blank + 1));
    };
    splitAtLastBlank(left, parts.name, parts.symbol);
    splitAtLastBlank(right, parts.value, parts.unit);
    return parts;
}

// Format 0 is the text for display, CF_TEXT puts tabs between the parts, and any other format is
// written as quoted fields with the list separator. "Current I = 2.5 A" comes back unchanged for
// display, and as Current, I, 2.5 and A without the equals sign in the other two.
void CItemInfoProviderValue::GetItemText(std::string& text, HTREEITEM item, bool strip,
                                         UINT format) {
    text.clear();
    if (m_pTree == nullptr || item == nullptr) return;
    const Parts parts = Split(m_pTree->GetItemText(item));
    if (parts.name.empty() && parts.symbol.empty() && parts.unit.empty()) return;
    const bool display = format == 0;
    const char separator = display ? ' ' : (format == CF_TEXT ? '\t' : ListSeparator());
    const auto field = [&](const std::string& f) {
        std::string plain = f;
        if (strip) StripFormatting(plain);
        return format == 0 || format == CF_TEXT ? plain : QuoteCsvField(plain, separator);
    };
    text = field(parts.name);
    // An absent symbol or unit adds no separator, so lines may differ in their number of columns.
    // The unit is looked at only when there is a value.
    if (!parts.symbol.empty()) text += separator + field(parts.symbol);
    if (!parts.value.empty()) {
        text += separator;
        if (display) text += "= ";
        text += field(parts.value);
        if (!parts.unit.empty()) text += separator + field(parts.unit);
    }
}

// Gives an unselected item the colour of its device's current curve, so the tree serves as a
// legend for the plot. Selected items and devices without such a curve keep the inherited colours.
void CItemInfoProviderValue::GetColors(CItemColors& colours, HTREEITEM item) {
    CItemInfoProviderIntrinsic::GetColors(colours, item);
    if (m_pOwner == nullptr || m_pTree == nullptr || item == nullptr) return;
    if (m_pTree->GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) return;
    CShowCircuitDoc* circuit = m_pOwner->GetCircuit();
    if (circuit == nullptr) return;
    const auto& curves = circuit->GetCurves();
    // DeviceOfItem climbs to the device, so the value lines below it take the same colour as the
    // device's own line.
    const auto found = curves.find({m_pOwner->DeviceOfItem(item), CircuitKind::kCurrent});
    if (found == curves.end()) return;
    LOGPEN pen;
    if (ScreenColourPalette()
            .SeriesPen(found->second.colour % CCurvePen::kPaletteCurvePens + 1)
            .GetLogPen(&pen))
        colours.m_crText = pen.lopnColor;
}

// ---------------------------------------------------------------------------
// CCircuitTree

CCircuitTree::CCircuitTree() = default;
CCircuitTree::~CCircuitTree() = default;

ShowDoc* CCircuitTree::GetShowDoc() const { return dynamic_cast<ShowDoc*>(GetDocument()); }

CShowCircuitDoc* CCircuitTree::GetCircuit() const {
    ShowDoc* doc = GetShowDoc();
    return doc != nullptr ? doc->GetCircuitResult() : nullptr;
}

bool CCircuitTree::PreCreateWindow(DWORD& style) {
    // TVS_SHOWSELALWAYS keeps the marks visible while another pane has the focus, which matters
    // because the selection is shared with the drawing.
    style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
    style &= ~TVS_EDITLABELS;
    return CTreeViewFormatted::PreCreateWindow(style);
}

// Only top-level items carry a device index as item data; the lines below carry data of their own.
// The climb to the top therefore has to come before the data is read. A null item gives -1.
int CCircuitTree::DeviceOfItem(HTREEITEM item) {
    if (item == nullptr) return -1;
    CTreeCtrl& tree = GetTreeCtrl();
    for (HTREEITEM parent = tree.GetParentItem(item); parent != nullptr;
         parent = tree.GetParentItem(item))
        item = parent;
    return static_cast<int>(static_cast<std::intptr_t>(tree.GetItemData(item)));
}

// Searches the top level by item data, since the items are sorted by label and their position says
// nothing about the device index. Null for an element that has no item.
HTREEITEM CCircuitTree::ItemOfDevice(int device) {
    CTreeCtrl& tree = GetTreeCtrl();
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item))
        if (static_cast<int>(static_cast<std::intptr_t>(tree.GetItemData(item))) == device)
            return item;
    return nullptr;
}

// Here valid means that the device has an item in the tree, which is stricter than the range check
// in the drawing view. The cast is needed because access to the tree control is not const.
bool CCircuitTree::IsValidDevice(int device) const {
    return const_cast<CCircuitTree*>(this)->ItemOfDevice(device) != nullptr;
}

// A device counts as selected when its own item or anything below it is marked, so choosing just
// its current line selects the device for the other views.
bool CCircuitTree::IsSelectedDevice(int device) const {
    auto& self = *const_cast<CCircuitTree*>(this);
    CTreeCtrl& tree = self.GetTreeCtrl();
    const HTREEITEM top = self.ItemOfDevice(device);
    if (top == nullptr) return false;
    // The device's item or any item below it.
    std::vector<HTREEITEM> stack{top};
    while (!stack.empty()) {
        const HTREEITEM item = stack.back();
        stack.pop_back();
        if (tree.GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) return true;
        for (HTREEITEM child = tree.GetChildItem(item); child != nullptr;
             child = tree.GetNextSiblingItem(child))
            stack.push_back(child);
    }
    return false;
}

// Builds the device items once; a repeated call stops after the base class. Until m_bInitialised
// is set, OnUpdate and OnChildNotify leave the tree's own handling out.
void CCircuitTree::OnInitialUpdate() {
    CTreeViewFormatted::OnInitialUpdate();
    if (m_bInitialised) return;
    m_bInitialised = true;
    CTreeCtrl& tree = GetTreeCtrl();
    // The control does not own its normal image list, so one list can serve several trees.
    if (CImageList* images = CircuitWndImages()) tree.SetImageList(images, TVSIL_NORMAL);
    m_pValueProvider = std::make_unique<CItemInfoProviderValue>(&tree, this);
    SetProvider(m_pValueProvider.get());
    CShowCircuitDoc* circuit = GetCircuit();
    if (circuit == nullptr) return;
    for (int i = 0; i < circuit->Count(); ++i) {
        // Elements that are not devices get no item, which is why later loops over the circuit ask
        // IsValidDevice first.
        if (!circuit->IsDevice(i)) continue;
        TVINSERTSTRUCT insert;
        insert.hParent = TVI_ROOT;
        // Sorting by label separates the display order from the circuit order, so the index
        // travels in lParam.
        insert.hInsertAfter = TVI_SORT;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
        // A local copy, because pszText wants a writable buffer. The control copies the text on
        // insertion, so the string may end with the loop pass.
        std::string name = circuit->At(i).label;
        insert.item.pszText = name.data();
        insert.item.iImage = insert.item.iSelectedImage = CircuitWndDeviceImage(circuit->CodeOf(i));
        insert.item.lParam = i;
        insert.item.state = TVIS_BOLD;
        insert.item.stateMask = TVIS_BOLD;
        tree.InsertItem(&insert);
    }
    FillValueLines();
    if (const HTREEITEM root = tree.GetRootItem()) {
        tree.Expand(root, TVE_EXPAND);
        tree.SelectItem(root);
    }
    // Needed explicitly: OnChildNotify ignores a selection change without an old item, as the very
    // first one is. As a result, opening the tree makes its first device the shared selection.
    WriteSelection();
}

// Replaces all lines below the devices with the current values while the device items themselves
// stay. Marks on the old lines go with them, so OnUpdate calls TakeSelection afterwards.
void CCircuitTree::FillValueLines() {
    CShowCircuitDoc* circuit = GetCircuit();
    if (circuit == nullptr || m_hWnd == nullptr) return;
    CTreeCtrl& tree = GetTreeCtrl();
    for (HTREEITEM top = tree.GetRootItem(); top != nullptr; top = tree.GetNextSiblingItem(top)) {
        while (const HTREEITEM child = tree.GetChildItem(top)) tree.DeleteItem(child);
        const int device = static_cast<int>(static_cast<std::intptr_t>(tree.GetItemData(top)));
        for (int kind : {CircuitKind::kNominal, CircuitKind::kCurrent, CircuitKind::kVoltage,
                         CircuitKind::kRatio}) {
            // A deeper line goes under the line before it.
            HTREEITEM heading = top;
            for (const CTreeString& line : CCircuitStringSet(*circuit, device, kind)) {
                TVINSERTSTRUCT insert;
                // Levels 0, 1, 1, 0 put the two middle lines under the first and the last one
                // directly under the device. A deeper line with no heading before it falls back to
                // the device, and any level above 0 is treated as one step down.
                insert.hParent = line.level > 0 ? heading : top;
                insert.hInsertAfter = TVI_LAST;
                insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
                std::string text = line.text;
                insert.item.pszText = text.data();
                insert.item.iImage = insert.item.iSelectedImage = line.image;
                insert.item.lParam = line.data;
                const HTREEITEM made = tree.InsertItem(&insert);
                // After a failed insertion the earlier heading stays in use, so the following
                // lines still have a parent.
                if (line.level == 0 && made != nullptr) heading = made;
            }
        }
    }
}

// Copies the tree's marks into the flags of those devices that have an item, then informs the
// other views.
void CCircuitTree::WriteSelection() {
    CShowCircuitDoc* circuit = GetCircuit();
    ShowDoc* doc = GetShowDoc();
    if (circuit == nullptr || doc == nullptr) return;
    for (int i = 0; i < circuit->Count(); ++i)
        if (IsValidDevice(i)) circuit->SetFlags(i, IsSelectedDevice(i) ? 1u : 0u);
    // The tree must not take back its own change: TakeSelection would mark the device item even
    // where the user chose just one of its lines.
    m_bSyncing = true;
    CircuitWndShareSelection(*doc);
    m_bSyncing = false;
}

// Loads the shared flags into the marks. It sets item states directly instead of calling
// SelectItem, so several devices can be marked at once.
void CCircuitTree::TakeSelection() {
    CShowCircuitDoc* circuit = GetCircuit();
    if (circuit == nullptr || m_hWnd == nullptr) return;
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM first = nullptr;
    for (HTREEITEM top = tree.GetRootItem(); top != nullptr; top = tree.GetNextSiblingItem(top)) {
        const int device = static_cast<int>(static_cast<std::intptr_t>(tree.GetItemData(top)));
        const bool selected = (circuit->GetFlags(device) & CShowCircuitDoc::kSelected) != 0;
        tree.SetItemState(top, selected ? TVIS_SELECTED : 0, TVIS_SELECTED);
        // The lines keep their own marks only while their device is chosen.
        if (!selected)
            for (HTREEITEM child = tree.GetChildItem(top); child != nullptr;
                 child = tree.GetNextSiblingItem(child))
                tree.SetItemState(child, 0, TVIS_SELECTED);
        // Just the first marked device in display order is scrolled into view; further ones may
        // stay outside.
        if (selected && first == nullptr) first = top;
    }
    if (first != nullptr) tree.EnsureVisible(first);
    Invalidate(true);
}

// Selection hints are taken in the second pass unless this tree sent them. A new time layer, or a
// general hint without a sender, changes the values, so the lines are rebuilt and the marks set
// anew.
void CCircuitTree::OnUpdate(CView* sender, std::intptr_t hint, void* /*object*/) {
    if (!m_bInitialised || m_hWnd == nullptr) return;
    const std::intptr_t kind = hint & 0xFF;
    if (kind == Hint::kCircuitSelection) {
        if (UpdateHintPhase(hint) == Hint::kSecondPass && !m_bSyncing) TakeSelection();
        return;
    }
    if (UpdateHintPhase(hint) == Hint::kSecondPass) return;
    if (kind == Hint::kTimeLayer || (kind == Hint::kGeneral && sender == nullptr)) {
        FillValueLines();
        TakeSelection();
    }
}

// Gives the whole branch the same mark and opens or closes it from the bottom up. Items without
// children are not expanded.
void CCircuitTree::ExpandBelow(HTREEITEM item, bool expand, UINT state) {
    CTreeCtrl& tree = GetTreeCtrl();
    tree.SetItemState(item, state, TVIS_SELECTED);
    for (HTREEITEM child = tree.GetChildItem(item); child != nullptr;
         child = tree.GetNextSiblingItem(child))
        ExpandBelow(child, expand, state);
    if (tree.GetChildItem(item) != nullptr) tree.Expand(item, expand ? TVE_EXPAND : TVE_COLLAPSE);
}

// Handles the notifications that the tree control sends to its parent: a right click opens the
// context menu, and a changed selection is passed on to the other views.
bool CCircuitTree::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY || !m_bInitialised)
        return CTreeViewFormatted::OnChildNotify(message, wParam, lParam, result);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == NM_RCLICK) {
        CPoint screen = GetCursorPos();
        CPoint client = screen;
        ScreenToClient(&client);
        // Must be set before the menu is updated, because OnCmdMsg enables expand and collapse by
        // it. A click beside the items gives null and leaves both disabled.
        m_hRightClick = GetTreeCtrl().HitTest(client);
        CMenu menu;
        if (menu.LoadMenu(kCircuitTreeContextMenu))
            if (CMenu* popup = menu.GetSubMenu(0)) {
                UpdateMenuCommandUI(popup, this, true);
                OfferAddinContextCommands(popup, "Values");
                popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
            }
        *result = 1;
        return true;
    }
    // The base class goes first, so WriteSelection reads the item states after its handling.
    const bool handled = CTreeViewFormatted::OnChildNotify(message, wParam, lParam, result);
    if (header->code == TVN_SELCHANGED) {
        const auto* info = reinterpret_cast<const NMTREEVIEW*>(lParam);
        // Changes without an old or a new item are skipped, and so are those that happen while
        // this tree is broadcasting.
        if (info->itemNew.hItem != nullptr && info->itemOld.hItem != nullptr && !m_bSyncing)
            WriteSelection();
    }
    return handled;
}

// Expand and collapse act on the item of the last right click, not on the selection.
bool CCircuitTree::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (HandleAddinContextCommand(id, code, extra, 3)) return true;
    using namespace CircuitWindowCommand;
    const bool subtree = id == kCollapse || id == kExpand;
    if (id == ID_EDIT_COPY + 1) id = ID_EDIT_COPY;  // 57635 copies as 57634 does
    if (subtree) {
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(m_hRightClick != nullptr);
            return true;
        }
        if (code == CN_COMMAND) {
            if (m_hRightClick != nullptr) {
                // The clicked item's own mark is read before the branch is changed, and is then
                // spread over all items below it.
                const UINT state = GetTreeCtrl().GetItemState(m_hRightClick, TVIS_SELECTED);
                ExpandBelow(m_hRightClick, id == kExpand, state & TVIS_SELECTED);
            }
            return true;
        }
    }
    if (id == kTreeOff) {
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) ui->Enable(true);
            return true;
        }
        if (code == CN_COMMAND) {
            // The pane's own frame is a docking frame: the circuit frame
            // owns the tree.
            for (CWnd* w = GetParent(); w != nullptr; w = w->GetParent())
                if (auto* frame = dynamic_cast<CShowCircuitFrame*>(w)) {
                    // This destroys the tree's own window in the middle of its command handler.
                    // Nothing after it may touch the tree, so the loop ends and the function
                    // returns at once.
                    frame->CloseTree();
                    break;
                }
            return true;
        }
    }
    return CTreeViewFormatted::OnCmdMsg(id, code, extra, handlerInfo);
}

// ---------------------------------------------------------------------------
// CShowCircuitTimeplotView

ShowDoc* CShowCircuitTimeplotView::GetShowDoc() const {
    return dynamic_cast<ShowDoc*>(GetDocument());
}

CShowCircuitDoc* CShowCircuitTimeplotView::GetCircuit() const {
    ShowDoc* doc = GetShowDoc();
    return doc != nullptr ? doc->GetCircuitResult() : nullptr;
}

// Entry 0 is the time axis; the other entries are addressed by quantity kind.
CShowCircuitTimeplotView::AxisRecord& CShowCircuitTimeplotView::GetAxisRecord(int kind) {
    return m_axes[kind];
}

void CShowCircuitTimeplotView::SetAxisCaptionsFrom(const AxisRecord& x, const AxisRecord& y) {
    // "name symbol (unit)": the axis draws the caption and the unit one
    // after the other.
    const auto caption = [](const AxisRecord& r, std::string& unit) {
        // With symbol "Current I" and unit "A" the caption becomes "Current I (" and the unit
        // "A)", which read together as "Current I (A)". Without a unit no brackets appear.
        std::string text = r.name;
        if (!r.symbol.empty()) text += (text.empty() ? "" : " ") + r.symbol;
        unit = r.unit;
        if (!unit.empty()) {
            unit += ")";
            text += text.empty() ? "(" : " (";
        }
        return text;
    };
    std::string xu, yu;
    const std::string xc = caption(x, xu), yc = caption(y, yu);
    SetAxisCaptions(xc.c_str(), xu.c_str(), yc.c_str(), yu.c_str());
    // The zoom band's corner in the status bar says the axes' units.
    GetStringizer().SetUnitTexts(MarkupToPlainText(x.unit).c_str(),
                                 MarkupToPlainText(y.unit).c_str());
}

// Switches captions and range to another quantity. The vertical range is the one stored in its
// record, which Rescale sets for the kind on show.
void CShowCircuitTimeplotView::ShowQuantityKind(int kind) {
    m_nKind = kind;
    const AxisRecord& x = GetAxisRecord(0);
    const AxisRecord& y = GetAxisRecord(kind);
    SetAxisCaptionsFrom(x, y);
    SetWorldRect(FloatRect{x.minimum, y.minimum, x.maximum, y.maximum}, true);
    if (m_hWnd != nullptr) Invalidate(true);
}

// Fits the vertical axis to the curves of the shown kind. The curves are rebuilt first, so the
// bounds belong to the present selection, and the result is stored in the axis record for later
// switches.
void CShowCircuitTimeplotView::Rescale() {
    CShowCircuitDoc* circuit = GetCircuit();
    if (circuit == nullptr) return;
    circuit->RebuildCurves();
    const FloatRect bounds = circuit->CurveBounds(m_nKind);
    AxisRecord& y = GetAxisRecord(m_nKind);
    y.minimum = bounds.y0;
    y.maximum = bounds.y1;
    // The time axis keeps the span of the layers.
    const AxisRecord& x = GetAxisRecord(0);
    SetWorldRect(FloatRect{x.minimum, y.minimum, x.maximum, y.maximum}, true);
    if (m_hWnd != nullptr) Invalidate(true);
}

void CShowCircuitTimeplotView::SetBlackAndWhite(bool on) {
    m_bMonochrome = on;
    if (m_hWnd != nullptr) Invalidate(true);
}

// Sets up the axes once. The captions are filled before the base class runs, and the ranges are
// fitted last.
void CShowCircuitTimeplotView::OnInitialUpdate() {
    if (m_bInitialised) {
        CAxesViewAlone::OnInitialUpdate();
        return;
    }
    m_bInitialised = true;
    CShowCircuitDoc* circuit = GetCircuit();
    // The history has to exist before its first and last times are read as the ends of the time
    // axis.
    if (circuit != nullptr) circuit->RebuildHistory();
    AxisRecord& time = GetAxisRecord(0);
    time.symbol = GetTextLine(LoadResString(kCircuitWndTimeCaption), 0);
    time.name.clear();
    time.unit = LoadResString(kCircuitWndTimeUnit);
    if (circuit != nullptr && !circuit->GetHistory().empty()) {
        time.minimum = circuit->GetHistory().front().time;
        time.maximum = circuit->GetHistory().back().time;
        // A single layer would give an axis of no length. With one layer at 0.5 the axis runs from
        // 0.5 to 1.5.
        if (time.maximum <= time.minimum) time.maximum = time.minimum + 1.0f;
    }
    const struct {
        int kind;
        unsigned id;
    } captions[] = {{CircuitKind::kCurrent, kIdsCircuitCurrent},
                    {CircuitKind::kVoltage, kIdsCircuitVoltage},
                    {CircuitKind::kStart, kIdsCircuitResistance},
                    {CircuitKind::kEnd, kIdsCircuitInductance},
                    {CircuitKind::kRatio, kIdsCircuitCapacitance}};
    // This replaces each record whole, including its range, so the assignment has to come before
    // Rescale.
    for (const auto& c : captions) m_axes[c.kind] = CircuitWndAxisOf(c.id);
    CAxesViewAlone::OnInitialUpdate();
    // Both calls are needed: this one sets the captions, while Rescale computes the vertical range
    // but leaves captions alone.
    ShowQuantityKind(m_nKind);
    Rescale();
}

void CShowCircuitTimeplotView::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    if (!m_bInitialised) return;
    if ((hint & 0xFF) == Hint::kCircuitSelection) {
        // Every selection change refits the vertical axis, since other devices may bring other
        // magnitudes.
        if (UpdateHintPhase(hint) == Hint::kSecondPass) Rescale();
        return;
    }
    if (UpdateHintPhase(hint) == Hint::kSecondPass) return;
    CAxesViewAlone::OnUpdate(sender, hint, object);
}

// Lets the base class draw first and puts the curves on top. The palette is a global pointer, so
// it is restored at the end; otherwise other windows would be painted in this view's colours.
void CShowCircuitTimeplotView::OnDraw(CDC* dc) {
    if (dc == nullptr) return;
    // Exports and printing set a context of their own and keep their palette.
    const bool screen = m_pDrawDC == nullptr;
    CViewPalette* previous = g_pCurrentPalette;
    if (screen)
        g_pCurrentPalette = m_bMonochrome ? &ScreenBlackAndWhitePalette() : &ScreenColourPalette();
    CAxesViewAlone::OnDraw(dc);
    if (CShowCircuitDoc* circuit = GetCircuit()) {
        CDC* saved = m_pDrawDC;
        // The curves draw through the view and find their context here. The old value must return
        // afterwards: if it stayed set, the next screen paint would pass for an export and skip
        // the choice of palette.
        m_pDrawDC = dc;
        for (const auto& [key, curve] : circuit->GetCurves()) {
            // The curves of all kinds lie in one collection shared by both plots, and each plot
            // picks its own.
            if (key.second != m_nKind) continue;
            PlotCurve plot;
            plot.points = curve.points;
            // With more curves than pens the styles repeat: curve colour kPaletteCurvePens looks
            // like colour 0.
            plot.SetStyleIndex(curve.colour % CCurvePen::kPaletteCurvePens);
            plot.Draw(*this);
        }
        m_pDrawDC = saved;
    }
    g_pCurrentPalette = previous;
}

bool CShowCircuitTimeplotView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (HandleAddinContextCommand(id, code, extra, 3)) return true;
    if (id == CircuitWindowCommand::kMonochrome) {
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) ui->SetCheck(m_bMonochrome ? 1 : 0);
            return true;
        }
        if (code == CN_COMMAND) {
            SetBlackAndWhite(!m_bMonochrome);
            return true;
        }
    }
    return CAxesViewAlone::OnCmdMsg(id, code, extra, handlerInfo);
}

void CShowCircuitTimeplotView::OnRButtonDown(UINT /*flags*/, CPoint point) {
    CMenu menu;
    if (!menu.LoadMenu(kCircuitPlotContextMenu)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    // Check marks and enabled states are fetched through OnCmdMsg before the menu appears, so the
    // black and white entry shows its present state.
    UpdateMenuCommandUI(popup, this, true);
    OfferAddinContextCommands(popup, "ShowCircuitPlot");
    ClientToScreen(&point);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
}

// ---------------------------------------------------------------------------
// CShowCircuitFrame

CShowCircuitFrame::CShowCircuitFrame() = default;

// LoadFrame detached the menu from its CMenu object, so the handle has to be destroyed here.
CShowCircuitFrame::~CShowCircuitFrame() {
    m_pSplitter.reset();
    if (HMENU menu = GetSharedMenu()) ::DestroyMenu(menu);
}

bool CShowCircuitFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    // A menu that is already set is kept. A menu that cannot be loaded does not stop the window
    // from opening.
    if (GetSharedMenu() == nullptr) {
        CMenu menu;
        if (menu.LoadMenu(resourceId)) SetSharedMenu(menu.Detach());
    }
    if (!CFloatFrame::LoadFrame(resourceId, style, parent, context)) return false;
    // Comes after the frame window exists, and before OpenTree adds its pane to the side bars.
    EnableDockingBars();
    return true;
}

// Goes through the drawing view, so it returns null while that view is absent, as it is for a
// moment in SetTimePlots.
ShowDoc* CShowCircuitFrame::GetShowDoc() const {
    CShowCircuitView* view = GetCircuitView();
    return view != nullptr ? view->GetShowDoc() : nullptr;
}

// With time plots the drawing is the top pane of the splitter; otherwise it is looked for among
// the frame's direct children.
CShowCircuitView* CShowCircuitFrame::GetCircuitView() const {
    if (m_pSplitter != nullptr && m_pSplitter->m_hWnd != nullptr)
        return dynamic_cast<CShowCircuitView*>(m_pSplitter->GetPane(0, 0));
    for (CWnd* w = GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT))
        if (auto* view = dynamic_cast<CShowCircuitView*>(w)) return view;
    return nullptr;
}

// Rows 1 and 2 are the plots. Row 0 is the drawing and gives null here, as does a frame without
// plots.
CShowCircuitTimeplotView* CShowCircuitFrame::GetTimePlot(int row) const {
    if (!HasTimePlots() || row < 1 || row > 2) return nullptr;
    return dynamic_cast<CShowCircuitTimeplotView*>(m_pSplitter->GetPane(row, 0));
}

bool CShowCircuitFrame::HasTimePlots() const {
    return m_pSplitter != nullptr && m_pSplitter->m_hWnd != nullptr;
}

CShowCircuitView* CShowCircuitFrame::MakeSingleView(CDocument* doc) {
    auto* view = new CShowCircuitView();
    // Until its window exists the view belongs to this function and is deleted on failure.
    if (!view->CreateView(this, doc, AFX_IDW_PANE_FIRST)) {
        delete view;
        return nullptr;
    }
    return view;
}

// Switches between the single drawing and the splitter with the drawing above two plots. Asking
// for the present state succeeds without any work. Turning the plots on needs time layers; turning
// them off does not.
bool CShowCircuitFrame::SetTimePlots(bool on) {
    if (on == HasTimePlots()) return true;
    // Taken before any view is destroyed, since the document can be reached only through the
    // drawing view.
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr || m_hWnd == nullptr) return false;
    if (on && !doc->HasTimeLayers()) return false;
    // The views go and come while the document stays.
    const bool autoDelete = doc->m_bAutoDelete;
    // A document with this flag set deletes itself when its last view goes, and the drawing may be
    // the last one. The old value is put back after success and failure alike.
    doc->m_bAutoDelete = false;
    // The tree is closed for the rebuild and opened again once the new drawing stands, because
    // OpenTree needs the document and fits the drawing to the room left.
    const bool tree = GetTree() != nullptr;
    if (tree) CloseTree();
    CRect client;
    GetClientRect(&client);
    bool made = true;
    if (on) {
        if (CShowCircuitView* single = GetCircuitView()) single->DestroyWindow();
        m_pSplitter = std::make_unique<CSplitterWnd>();
        made = m_pSplitter->CreateStatic(this, 3, 1);
        // Three equal rows, at least 1 high: a client height of 2 would otherwise give 0.
        const int third = std::max<int>(1, client.Height() / 3);
        const CSize size(client.Width(), third);
        made = made &&
               m_pSplitter->CreateView(
                   0, 0, [] { return new CShowCircuitView(); }, size, doc) &&
               m_pSplitter->CreateView(
                   1, 0, [] { return new CShowCircuitTimeplotView(1); }, size, doc) &&
               m_pSplitter->CreateView(
                   2, 0, [] { return new CShowCircuitTimeplotView(2); }, size, doc);
        if (made) {
            // These views come too late for the frame's own initial update, so each one gets its
            // call here.
            for (int row = 0; row < 3; ++row)
                if (auto* view = dynamic_cast<CViewWindow*>(m_pSplitter->GetPane(row, 0)))
                    view->OnInitialUpdate();
            SetActiveView(GetCircuitView());
        }
    } else {
        // Destroying the splitter window takes all three panes with it. Resetting the pointer
        // afterwards makes GetCircuitView search the direct children again, where the new view
        // will be.
        if (m_pSplitter->m_hWnd != nullptr) m_pSplitter->DestroyWindow();
        m_pSplitter.reset();
        CShowCircuitView* view = MakeSingleView(doc);
        made = view != nullptr;
        if (made) {
            view->OnInitialUpdate();
            SetActiveView(view);
        }
    }
    RecalcLayout();
    doc->m_bAutoDelete = autoDelete;
    if (tree) OpenTree();
    // The new views start without marks. Sending the hint again lets them read the selection from
    // the flags.
    if (made) CircuitWndShareSelection(*doc);
    return made;
}

// The pane may have been closed from outside, leaving m_pTree pointing at a deleted object. So the
// window handle is checked first and the pointer is merely compared, not followed. The comparison
// also catches a handle that Windows has since given to another window.
CCircuitTree* CShowCircuitFrame::GetTree() const {
    const bool alive = m_pTree != nullptr && m_treeHwnd != nullptr && CWnd::IsWindow(m_treeHwnd) &&
                       CWnd::FromHandlePermanent(m_treeHwnd) == m_pTree;
    return alive ? m_pTree : nullptr;
}

// Returns the tree that is already open, or docks a new one. Both stored values are cleared first,
// so a failure leaves no stale tree behind.
CCircuitTree* CShowCircuitFrame::OpenTree() {
    if (CCircuitTree* tree = GetTree()) return tree;
    m_pTree = nullptr;
    m_treeHwnd = nullptr;
    if (m_hWnd == nullptr || GetShowDoc() == nullptr) return nullptr;
    CDockingFrameChild* host = GetSideDockBars().AddPane(
        kCircuitTreePaneId, true, [] { return new CCircuitTree(); }, true);
    if (host == nullptr) return nullptr;
    m_pTree = dynamic_cast<CCircuitTree*>(host->GetPaneView());
    // A pane without the expected view is useless here, so the whole host goes.
    if (m_pTree == nullptr) {
        host->DestroyWindow();
        return nullptr;
    }
    m_treeHwnd = m_pTree->m_hWnd;
    // The pane is made outside the frame's initial update, so the tree has to be filled by hand.
    m_pTree->OnInitialUpdate();
    RecalcLayout();
    UpdateTitle();
    // The pane takes room from the drawing, which is therefore fitted to the window again.
    // CloseTree does the same when the room comes back.
    if (CShowCircuitView* view = GetCircuitView())
        view->SendMessage(WM_COMMAND, ViewCommand::kZoomFitCircuit, 0);
    return m_pTree;
}

void CShowCircuitFrame::CloseTree() {
    CCircuitTree* tree = GetTree();
    // Cleared before the window is destroyed, so anything that asks for the tree during the
    // destruction finds none.
    m_pTree = nullptr;
    m_treeHwnd = nullptr;
    if (tree == nullptr) return;
    CWnd* host = tree->GetParent();
    // In a docking frame the host is destroyed and takes the tree with it, so no empty pane
    // remains.
    if (dynamic_cast<CDockingFrame*>(host) != nullptr)
        host->DestroyWindow();
    else
        tree->DestroyWindow();
    if (m_hWnd != nullptr) {
        RecalcLayout();
        if (CShowCircuitView* view = GetCircuitView())
            view->SendMessage(WM_COMMAND, ViewCommand::kZoomFitCircuit, 0);
    }
}

bool CShowCircuitFrame::DestroyWindow() {
    // The tree goes first, while the frame and its layout still exist.
    CloseTree();
    return CFloatFrame::DestroyWindow();
}

// Numbers the window by its drawing's place among the document's circuit views. The second of
// three windows gets 2, while a lone window passes 0 and stays without a number.
void CShowCircuitFrame::UpdateTitle() {
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr || m_hWnd == nullptr) return;
    int number = 0, count = 0;
    for (CView* v : doc->GetViews()) {
        auto* view = dynamic_cast<CShowCircuitView*>(v);
        if (view == nullptr) continue;
        ++count;
        if (view->GetParentFrame() == this) number = count;
    }
    const std::string title = TimeWindowTitle(*doc, kCircuitWindowResource, count > 1 ? number : 0);
    SetWindowText(title);
    if (CCircuitTree* tree = GetTree())
        if (auto* host = dynamic_cast<CDockingFrame*>(tree->GetParent()))
            host->SetWindowText(LoadResString(kCircuitTreePaneId));
}

void CShowCircuitFrame::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
    CFloatFrame::InitialUpdateFrame(doc, makeVisible);
    UpdateTitle();
}

// The frame answers its own four commands first, then offers the rest to the tree if it has the
// focus, and finally to the base class.
bool CShowCircuitFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    using namespace CircuitWindowCommand;
    if (HasCommandRouting() &&
        (id == kTimePlots || id == kTree || id == kTreeOff || id == kNewWindow)) {
        ShowDoc* doc = GetShowDoc();
        if (code == CN_UPDATE_COMMAND_UI) {
            auto* ui = static_cast<CCmdUI*>(extra);
            if (ui == nullptr) return true;
            if (id == kTimePlots) {
                ui->Enable(doc != nullptr && doc->HasTimeLayers());
                ui->SetCheck(HasTimePlots() ? 1 : 0);
            } else if (id == kTree) {
                ui->Enable(doc != nullptr);
                ui->SetCheck(GetTree() != nullptr ? 1 : 0);
            } else if (id == kTreeOff) {
                ui->Enable(GetTree() != nullptr);
            } else {
                ui->Enable(doc != nullptr);
            }
            return true;
        }
        if (code == CN_COMMAND) {
            if (id == kTimePlots) {
                if (doc != nullptr && doc->HasTimeLayers()) SetTimePlots(!HasTimePlots());
            } else if (id == kTree) {
                if (GetTree() != nullptr)
                    CloseTree();
                else
                    OpenTree();
            } else if (id == kTreeOff) {
                CloseTree();
            } else if (doc != nullptr) {
                // Opens another window on the same document. It takes over the time plots if this
                // one has them, and it gets a tree in any case.
                CDocTemplate* circuits = GetShowTemplate(ShowTemplate::Circuit);
                if (circuits != nullptr && circuits->HasFrames())
                    if (CFrameWnd* frame = circuits->CreateNewFrame(doc, this)) {
                        circuits->InitialUpdateFrame(frame, doc, true);
                        if (auto* made = dynamic_cast<CShowCircuitFrame*>(frame)) {
                            // Plots come before the tree, because SetTimePlots would have to close
                            // an open tree and build it again.
                            if (HasTimePlots()) made->SetTimePlots(true);
                            made->OpenTree();
                        }
                    }
            }
            return true;
        }
    }
    // The tree gets the commands while it holds the focus.
    if (CCircuitTree* tree = GetTree()) {
        // Focus on the tree or on a child of it sends commands such as copy there. What the tree
        // declines goes on to the base class.
        CWnd* focus = GetFocus();
        if (focus != nullptr && (focus == tree || tree->IsChild(focus)) &&
            tree->OnCmdMsg(id, code, extra, handlerInfo))
            return true;
    }
    return CFloatFrame::OnCmdMsg(id, code, extra, handlerInfo);
}

// ---------------------------------------------------------------------------
// Opening

CShowCircuitFrame* CreateCircuitResultWindow(CDocument* doc, CMDIFrameWindow* main) {
    // Builds a frame with just the drawing in it. The initial update is left to the caller, who
    // runs it through the template's InitialUpdateFrame.
    auto* show = dynamic_cast<ShowDoc*>(doc);
    if (show == nullptr || main == nullptr) return nullptr;
    auto* frame = new CShowCircuitFrame();
    if (!frame->LoadFrame(kCircuitWindowResource, WS_CHILD | WS_VISIBLE, main)) {
        // A frame that already has a window is disposed of through DestroyWindow; one without a
        // window has to be deleted directly.
        if (frame->m_hWnd != nullptr)
            frame->DestroyWindow();
        else
            delete frame;
        return nullptr;
    }
    auto* view = new CShowCircuitView();
    if (!view->CreateView(frame, doc, AFX_IDW_PANE_FIRST)) {
        delete view;
        frame->DestroyWindow();
        return nullptr;
    }
    frame->SetActiveView(view);
    frame->RecalcLayout();
    return frame;
}

// Brings an existing circuit window of the document to the front, or opens a new one once the
// result has been read and checked. Further windows come from the new window command.
CShowCircuitFrame* OpenCircuitWindow(ShowDoc& doc) {
    for (CView* v : doc.GetViews())
        if (auto* view = dynamic_cast<CShowCircuitView*>(v))
            if (auto* frame = dynamic_cast<CShowCircuitFrame*>(view->GetParentFrame())) {
                frame->ActivateFrame();
                return frame;
            }
    std::string error;
    CShowCircuitDoc* circuit = doc.GetCircuitResult(&error);
    if (circuit == nullptr) {
        // Without an error text the function ends silently and the caller just gets null.
        if (!error.empty()) ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    // Check returns the reason for a mismatch, and an empty string means that the window may open.
    if (const std::string mismatch = circuit->Check(); !mismatch.empty()) {
        ShowMessageBox(mismatch, MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    CDocTemplate* circuits = GetShowTemplate(ShowTemplate::Circuit);
    if (circuits == nullptr || !circuits->HasFrames()) return nullptr;
    auto* field = dynamic_cast<CViewWindow*>(FirstFieldViewWithPicture(doc, false));
    CFrameWnd* other = field != nullptr ? field->GetParentFrame() : nullptr;
    auto* frame = dynamic_cast<CShowCircuitFrame*>(circuits->CreateNewFrame(&doc, other));
    if (frame == nullptr) return nullptr;
    circuits->InitialUpdateFrame(frame, &doc, true);
    // The initial update has to be done by now, since SetTimePlots reaches the document through
    // the drawing view. The tree follows last, so it is built just once.
    if (doc.HasTimeLayers()) frame->SetTimePlots(true);
    frame->OpenTree();
    return frame;
}

namespace {

// Returns true when the command is the one handled here, even if nothing was opened. With ui given
// it just reports whether the command is available and runs nothing.
bool CircuitWndRunDocumentCommand(ShowDoc& doc, unsigned id, DocumentCommandUI* ui) {
    if (id != CircuitWindowCommand::kOpen) return false;
    if (ui != nullptr) {
        ui->enabled = doc.GetProblem() != nullptr && doc.HasCircuit();
        return true;
    }
    if (doc.HasCircuit()) OpenCircuitWindow(doc);
    return true;
}

}  // namespace

// Connects the circuit windows to the program: the open command joins the chain of handlers, and
// the template learns how to make the frame. False when the template or the main frame is missing.
bool InstallCircuitResultWindows(CMDIFrameWindow* main) {
    // The static makes this run once. A second run would wrap the handler around itself and
    // lengthen the chain with each call.
    static const bool commands = [] {
        ShowWindowCommandHandler previous = ShowWindowCommands();
        // The previous handler is captured by value. A reference would lead back to this new
        // handler and recurse for every command that is not its own.
        ShowWindowCommands() = [previous](ShowDoc& doc, unsigned id, DocumentCommandUI* ui) {
            return CircuitWndRunDocumentCommand(doc, id, ui) || (previous && previous(doc, id, ui));
        };
        return true;
    }();
    (void)commands;
    CDocTemplate* circuits = GetShowTemplate(ShowTemplate::Circuit);
    if (circuits == nullptr || main == nullptr) return false;
    // Set again on each call, so the last main frame given is used. The factory keeps the bare
    // pointer, so the main frame must live as long as windows can be opened.
    circuits->SetFrameFactory([main](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
        return CreateCircuitResultWindow(doc, main);
    });
    return true;
}

}  // namespace ShowSpace
