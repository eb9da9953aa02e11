/*
 * Keeps the items of one chapter of the values pane and their counterparts in the tree control.
 * The chapter owns its items; adding one inserts it into the tree through the window, and
 * destroying one deletes its tree item. Labels are chosen from the item's texts, the pane's
 * short-label mode and the parent's name, and are passed to the tree as plain text. A separate
 * function joins an item's fields for display or for the clipboard. Most tree access first checks
 * that the window and the tree item exist, so items can also live without them.
 */
#include "post/views/values_chapter.h"

#include <algorithm>

#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/resources.h"
#include "platform/win/clipboard.h"
#include "post/show_doc.h"
#include "post/views/values_wnd.h"

namespace ShowSpace {

// ---------------------------------------------------------------------------
// Items.

namespace {

// The short text a message item shows in a narrow pane (string id), or 0.
unsigned ShortMessageId(int key) {
    switch (key) {
        case ValuesKey::kOutside:
            return 35042;
        case ValuesKey::kPickPoint:
            return 35043;
        case ValuesKey::kNoContour:
            return 35044;
        default:
            return 0;
    }
}

}  // namespace

// Keys from kFirstResourceKey up are string ids and give the name at once. Lower keys leave the
// name empty, which makes CValuesChapter::AddItem call FormatItem.
CValuesItem::CValuesItem(int level, int key, int image, int selectedImage)
    : CTreeItemFormatted(0,
                         key >= ValuesKey::kFirstResourceKey
                             ? LoadResString(static_cast<unsigned>(key))
                             : std::string(),
                         {}, kNoValue, {}, {}, image, selectedImage),
      m_nKey(key),
      m_nLevel(level) {
    if (const unsigned id = ShortMessageId(key); id != 0) m_strShortName = LoadResString(id);
}

// The tree control deletes the children of an item along with it, so items below this one should
// be destroyed first, while their handles are still valid.
CValuesItem::~CValuesItem() {
    if (m_hItem == nullptr || m_pChapter == nullptr) return;
    CValuesWnd* wnd = m_pChapter->GetWnd();
    if (wnd != nullptr && wnd->m_hWnd != nullptr) wnd->GetTreeCtrl().DeleteItem(m_hItem);
}

// The value is stored even when the item is not in a tree; only the label update is skipped then.
void CValuesItem::SetValue(double value) {
    m_dValue = value;
    UpdateText();
}

void CValuesItem::UpdateText() {
    if (m_hItem == nullptr || m_pChapter == nullptr) return;
    CValuesWnd* wnd = m_pChapter->GetWnd();
    if (wnd == nullptr || wnd->m_hWnd == nullptr) return;
    std::string label;
    GetShownText(label);
    // The tree lays its items out by their texts: the plain form of what
    // the label draws, so that its widths are the drawn ones.
    wnd->GetTreeCtrl().SetItemText(m_hItem, MarkupToPlainText(label));
}

// The first case that fits wins: the short message, then the symbol with its value, then the name
// without the parent's prefix, and last the full text.
void CValuesItem::GetShownText(std::string& label) const {
    CValuesWnd* wnd = m_pChapter != nullptr ? m_pChapter->GetWnd() : nullptr;
    if (wnd != nullptr && wnd->IsShortLabels() && !m_strShortName.empty()) {
        label = m_strShortName;
        return;
    }
    if (wnd != nullptr && wnd->IsShortLabels() && !m_strQualifier.empty() && m_dValue != kNoValue) {
        // The symbol names the value: "E = 9621.1 V/m".
        CTreeItemFormatted shown = *this;
        // `shown` is a copy, so the item's stored texts stay whole. The qualifier is cleared
        // because it has just become the name.
        shown.m_strName = m_strQualifier;
        shown.m_strQualifier.clear();
        shown.m_strComment.clear();
        shown.GetText(label, false, 0);
        return;
    }
    // The parent is looked up in the tree control, so an item not yet inserted has none and shows
    // its full name.
    const CValuesItem* parent = nullptr;
    if (wnd != nullptr && wnd->m_hWnd != nullptr && m_hItem != nullptr)
        if (HTREEITEM up = wnd->GetTreeCtrl().GetParentItem(m_hItem))
            parent = wnd->FindItemByKey(up);
    // Under a parent "Force" the prefix is "Force, " with 7 characters, and "Force, x" is shown as
    // "x". The size test keeps a name that consists of the prefix alone from becoming empty.
    const std::string prefix = parent != nullptr ? parent->m_strName + ", " : std::string();
    if (parent == nullptr || parent->m_strName.empty() || m_strName.size() <= prefix.size() ||
        m_strName.compare(0, prefix.size(), prefix) != 0) {
        GetText(label, false, 0);
        return;
    }
    CTreeItemFormatted shown = *this;
    shown.m_strName = m_strName.substr(prefix.size());
    shown.GetText(label, false, 0);
}

// ---------------------------------------------------------------------------
// Chapters.

CValuesChapter::~CValuesChapter() {
    // The last first, so that no item outlives the list position it needs.
    while (!m_items.empty()) m_items.pop_back();
}

ShowDoc* CValuesChapter::GetDoc() const {
    return m_pWnd != nullptr ? m_pWnd->GetShowDoc() : nullptr;
}

CValuesItem* CValuesChapter::AddItem(int level, int key, int image, int selectedImage) {
    auto item = std::make_unique<CValuesItem>(level, key, image, selectedImage);
    // The texts are filled in before Adopt, so that InsertItem receives a finished item.
    if (item->m_strName.empty()) FormatItem(*item);
    CValuesItem* added = Adopt(std::move(item), nullptr);
    // Items of levels 0 and 1 are bold unless they have a qualifier; key -15 is bold at these
    // levels even with one. The flag is kept in the item as well as in the tree, which may not
    // have the item.
    if ((level == 0 || level == 1) && (added->m_strQualifier.empty() || key == -15)) {
        added->m_nState |= CItemColors::kBold;
        if (added->GetTreeItem() != nullptr && m_pWnd->m_hWnd != nullptr)
            m_pWnd->GetTreeCtrl().SetItemState(added->GetTreeItem(), TVIS_BOLD, TVIS_BOLD);
    }
    return added;
}

// Takes ownership. The returned pointer stays valid while the list grows, until the item is
// removed. During InsertItem the item is not yet in m_items, so FindItem and FindByTreeItem cannot
// find it there.
CValuesItem* CValuesChapter::Adopt(std::unique_ptr<CValuesItem> item, CValuesItem* parent) {
    CValuesItem* raw = item.get();
    m_pWnd->InsertItem(raw, parent, this);
    m_items.push_back(std::move(item));
    return raw;
}

// The first item stays; the others go from the back, in the same order as in the destructor.
void CValuesChapter::Clear() {
    while (m_items.size() > 1) m_items.pop_back();
}

// A null `item` stands for the chapter's root.
void CValuesChapter::Expand(CValuesItem* item, bool expand) {
    if (item == nullptr) item = GetRootItem();
    if (item == nullptr || item->GetTreeItem() == nullptr || m_pWnd->m_hWnd == nullptr) return;
    m_pWnd->GetTreeCtrl().Expand(item->GetTreeItem(), expand ? TVE_EXPAND : TVE_COLLAPSE);
}

bool CValuesChapter::IsOpen() const {
    const CValuesItem* root = GetRootItem();
    if (root == nullptr || root->GetTreeItem() == nullptr || m_pWnd->m_hWnd == nullptr)
        return false;
    const bool expanded = (m_pWnd->GetTreeCtrl().GetItemState(root->GetTreeItem(), TVIS_EXPANDED) &
                           TVIS_EXPANDED) != 0;
    // An expanded root is not enough: with two items in the list, the root included, the chapter
    // still counts as closed.
    return expanded && m_items.size() > 2;
}

// When several items share a key, the one earliest in the list is returned.
CValuesItem* CValuesChapter::FindItem(int key) const {
    for (const auto& item : m_items)
        if (item->GetKey() == key) return item.get();
    return nullptr;
}

CValuesItem* CValuesChapter::FindByTreeItem(HTREEITEM item) const {
    // Items outside the tree have a null handle, so a null search would otherwise match one of
    // them.
    if (item == nullptr) return nullptr;
    for (const auto& it : m_items)
        if (it->GetTreeItem() == item) return it.get();
    return nullptr;
}

// Erasing the entry destroys the item, and its destructor deletes the tree item; `item` must not
// be used afterwards. A pointer that is not in this chapter changes nothing.
void CValuesChapter::RemoveSubTree(CValuesItem* item) {
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [item](const auto& p) { return p.get() == item; });
    if (it != m_items.end()) m_items.erase(it);
}

// ---------------------------------------------------------------------------
// Texts.

std::string ValuesItemText(const CTreeItemFormatted& item, bool strip, UINT format,
                           char listSeparator) {
    // Format 0 is the display form, CF_TEXT puts tabs between the fields, and every other format
    // is treated as CSV with `listSeparator`. Name "Field", qualifier "E", value v and unit "V/m"
    // give "Field E = v V/m" for display and, with ';' and no field needing quotes,
    // "Field;E;v;V/m".
    const bool display = format == 0;
    const bool csv = !display && format != CF_TEXT;
    const std::string separator = format == CF_TEXT ? std::string("\t")
                                  : display         ? std::string(" ")
                                                    : std::string(1, listSeparator);
    // Each field is stripped before it is quoted, so that a quote is only
    // ever the field's own.
    const auto field = [&](std::string value) {
        if (strip) StripFormatting(value);
        return csv ? QuoteCsvField(value, listSeparator) : value;
    };
    std::string text = field(item.m_strName);
    // With name, qualifier and comment all empty the result ends here, so a value alone is not
    // written.
    if (item.m_strName.empty() && item.m_strQualifier.empty() && item.m_strComment.empty())
        return text;
    if (!item.m_strQualifier.empty()) text += separator + field(item.m_strQualifier);
    // The unit depends on the value: an item without a value leaves out both.
    if (item.m_dValue != CTreeItemFormatted::kNoValue) {
        text += separator;
        if (display) text += "= ";
        text += field(NumberToFixedText(item.m_dValue, -9, 5));
        if (!item.m_strUnit.empty()) text += separator + field(item.m_strUnit);
    }
    // The parentheses are added before quoting, so in CSV they lie inside the field.
    if (!item.m_strComment.empty()) text += separator + field("(" + item.m_strComment + ")");
    return text;
}

}  // namespace ShowSpace
