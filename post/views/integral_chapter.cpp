/*
 * Keeps the part of the values tree that lists the integrals of the current contour, under a
 * geometric group and a quantity group. Offered integrals are added as closed sub-trees with no
 * numbers; opening one makes its rows and integrates. Numbers come through the chapter's GetValue,
 * which looks in a shared cache keyed by integral code alone. After a change of contour or field
 * the cached code must therefore be reset before values are read again. Init has to run before the
 * listing, since it picks the integral table for the document.
 */
#include "post/views/integral_chapter.h"

#include "base/text_utils.h"
#include "platform/resources.h"
#include "platform/win/menu.h"
#include "post/contour.h"
#include "post/contour_ranges.h"
#include "post/show_doc.h"
#include "post/views/field_view.h"
#include "post/views/values_wnd.h"

namespace ShowSpace {

namespace {

using namespace ValuesKey;
namespace Img = ValuesImage;

std::string LineOf(const std::string& text, int line) {
    std::size_t start = 0;
    for (int i = 0; i < line; ++i) {
        const std::size_t next = text.find('\n', start);
        if (next == std::string::npos) return {};
        start = next + 1;
    }
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A contour without branches counts as no contour at all.
bool HasContour(const CContour* contour) {
    return contour != nullptr && contour->BranchCount() > 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sub-trees.

CValuesSubTree::CValuesSubTree(int level, int key, int image, int selectedImage,
                               std::uint32_t descriptor)
    : CValuesItem(level, key, image, selectedImage), m_nDescriptor(descriptor) {}

// The cast is unchecked: a sub-tree may only be adopted by a CIntegralValuesChapter.
CIntegralValuesChapter* CValuesSubTree::GetIntegralChapter() const {
    return static_cast<CIntegralValuesChapter*>(GetChapter());
}

// The state is read from the tree control, not stored here, so an expansion made by the control
// itself is seen too. Without a window or tree item the answer is false.
bool CValuesSubTree::IsExpanded() const {
    CValuesWnd* wnd = GetChapter()->GetWnd();
    if (GetTreeItem() == nullptr || wnd->m_hWnd == nullptr) return false;
    return (wnd->GetTreeCtrl().GetItemState(GetTreeItem(), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

void CValuesSubTree::Toggle() {
    CIntegralValuesChapter* chapter = GetIntegralChapter();
    // The cache decides whether the rows are stale, not the presence of children. A code that was
    // reset while its sub-tree was closed is thus integrated again on the next opening. Refresh
    // leaves the item collapsed, so the code below then takes the expanding branch.
    if (chapter->GetCache().Find(GetCode()) == nullptr) Refresh();
    CValuesWnd* wnd = chapter->GetWnd();
    if (GetTreeItem() == nullptr || wnd->m_hWnd == nullptr) return;
    CTreeCtrl& tree = wnd->GetTreeCtrl();
    if (!(IsExpanded() && !m_children.empty())) {
        tree.Expand(GetTreeItem(), TVE_EXPAND);
        tree.SetItemImage(GetTreeItem(), m_nSelectedImage, m_nSelectedImage);
    } else {
        tree.Expand(GetTreeItem(), TVE_COLLAPSE);
        tree.SetItemImage(GetTreeItem(), m_nImage, m_nImage);
    }
    wnd->RedrawNow();
}

// Drops the cached value together with the rows, so a Refresh, which starts here, integrates anew.
// The chapter owns the child items and m_children only points to them; the list is emptied once
// they are removed.
void CValuesSubTree::RemoveChildren() {
    CIntegralValuesChapter* chapter = GetIntegralChapter();
    chapter->GetCache().Reset(GetCode());
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) chapter->RemoveSubTree(*it);
    m_children.clear();
    CValuesWnd* wnd = chapter->GetWnd();
    if (GetTreeItem() != nullptr && wnd->m_hWnd != nullptr) {
        // Closed, so that the next Toggle opens it again.
        wnd->GetTreeCtrl().Expand(GetTreeItem(), TVE_COLLAPSE);
        wnd->GetTreeCtrl().SetItemImage(GetTreeItem(), Img::kSubTreeClosed, Img::kSubTreeClosed);
    }
}

// The child is named before it is adopted, and Adopt takes over its ownership. The returned
// pointer is good only until RemoveChildren.
CValuesItem* CValuesSubTree::AddChild(int level, int key, int image, int selectedImage) {
    CIntegralValuesChapter* chapter = GetIntegralChapter();
    auto item = std::make_unique<CValuesItem>(level, key, image, selectedImage);
    if (item->m_strName.empty()) chapter->FormatItem(*item);
    CValuesItem* child = chapter->Adopt(std::move(item), this);
    m_children.push_back(child);
    return child;
}

void CValuesSubTree::QuantityTexts(std::string& symbol, std::string& unit) const {
    const int code = GetCode();
    const unsigned id = code >= 100
                            ? 35250u + static_cast<unsigned>(code)
                            : GetIntegralChapter()->GetTextBase() + static_cast<unsigned>(code);
    const std::string text = LoadResString(id);
    symbol = LineOf(text, 0);
    unit = LineOf(text, 2);
    if (const ShowDoc* doc = GetIntegralChapter()->GetDoc())
        unit = SubstituteAxisNamesCopy(unit, *doc);
}

// Builds a single row under the sub-tree's own key. If the integral fails the row still appears,
// with kNoValue and the reason as its comment.
void CValuesSubTreeScalar::Refresh() {
    RemoveChildren();
    std::string symbol, unit;
    QuantityTexts(symbol, unit);
    const IntegralValue* value = GetIntegralChapter()->GetValue(GetDescriptor(), &m_strError);
    CValuesItem* child = AddChild(3, GetKey(), Img::kValue);
    child->m_strQualifier = symbol;
    child->m_strUnit = unit;
    if (value == nullptr) child->m_strComment = m_strError;
    child->SetValue(value != nullptr ? value->x : kNoValue);
}

// Keeps the rows and replaces only numbers and comments. A value still in the cache is used as it
// is, so a caller that wants a new integration resets the code first. Success clears the comment
// of an earlier failure.
void CValuesSubTreeScalar::RecomputeValues() {
    const IntegralValue* value = GetIntegralChapter()->GetValue(GetDescriptor(), &m_strError);
    for (CValuesItem* child : Children()) {
        child->m_strComment = value == nullptr ? m_strError : std::string();
        child->SetValue(value != nullptr ? value->x : kNoValue);
    }
}

void CValuesSubTreeVector::Refresh() {
    RemoveChildren();
    std::string symbol, unit;
    QuantityTexts(symbol, unit);
    const IntegralValue* value = GetIntegralChapter()->GetValue(GetDescriptor(), &m_strError);
    const ShowDoc* doc = GetIntegralChapter()->GetDoc();
    const int symmetry = doc != nullptr && doc->IsAxisymmetric() ? 1 : 0;
    const int lengthUnit = doc != nullptr ? doc->GetLengthUnit() : 0;
    const auto axis = [&](unsigned id) {
        return SubstituteAxisNames(LoadResString(id), symmetry, false, lengthUnit);
    };
    struct Line {
        int image;
        std::string symbol, unit;
    };
    // The order is fixed: magnitude, angle, first and second component. RecomputeValues assigns
    // its parts by position, so both arrays must change together. The angle has its own unit, the
    // degree sign in UTF-8.
    const Line lines[4] = {
        {Img::kVectorClosed, symbol, unit},
        {Img::kAngle, LoadResString(35037), "\xC2\xB0"},
        {Img::kFirstComponent, symbol + "{-" + axis(35038) + "}", unit},
        {Img::kSecondComponent, symbol + "{-" + axis(35039) + "}", unit},
    };
    for (const Line& line : lines) {
        CValuesItem* child = AddChild(3, GetKey(), line.image);
        child->m_strQualifier = line.symbol;
        child->m_strUnit = line.unit;
        if (value == nullptr) child->m_strComment = m_strError;
        child->UpdateText();
    }
    // The rows so far carry only symbols and units; this call fills in the numbers.
    RecomputeValues();
}

void CValuesSubTreeVector::RecomputeValues() {
    const IntegralValue* value = GetIntegralChapter()->GetValue(GetDescriptor(), &m_strError);
    const double parts[4] = {
        value != nullptr ? value->magnitude : kNoValue, value != nullptr ? value->angle : kNoValue,
        value != nullptr ? value->x : kNoValue, value != nullptr ? value->y : kNoValue};
    const auto& children = Children();
    // Row i takes part i. The double bound makes the loop harmless before Refresh, when there are
    // no rows.
    for (std::size_t i = 0; i < children.size() && i < 4; ++i) {
        children[i]->m_strComment = value == nullptr ? m_strError : std::string();
        children[i]->SetValue(parts[i]);
    }
}

// ---------------------------------------------------------------------------
// The chapter.

void CIntegralValuesChapter::Init() {
    // The table is chosen once, by field kind and problem kind; Refresh does not choose it again.
    if (const ShowDoc* doc = GetDoc())
        m_table = ClassIntegralTable(doc->GetFieldKind(), doc->GetProblemKind());
    AddItem(0, kIntegralRoot, Img::kIntegralRoot);
}

// A key from kFirstResourceKey up is itself the string id, and such an item loses its qualifier,
// unit and comment. Integral keys hold the code as an offset from kIntegralBase: code 7 takes its
// name from text textBase + 7. Other keys leave the item unchanged.
void CIntegralValuesChapter::FormatItem(CValuesItem& item) {
    const int key = item.GetKey();
    if (key >= kFirstResourceKey) {
        item.m_strName = LoadResString(static_cast<unsigned>(key));
        item.m_strQualifier.clear();
        item.m_strUnit.clear();
        item.m_strComment.clear();
    } else if (key >= kIntegralBase && key <= kIntegralBase + 22) {
        item.m_strName =
            LineOf(LoadResString(m_table.textBase + static_cast<unsigned>(key - kIntegralBase)), 1);
    } else if (key >= kIntegralBase + 100 && key <= kIntegralBase + 104) {
        item.m_strName = LineOf(LoadResString(static_cast<unsigned>(key) + 33250u), 1);
    }
}

bool CIntegralValuesChapter::IsOffered(std::uint16_t flags) const {
    const CContour* contour = m_pWnd->GetContour();
    const ShowDoc* doc = GetDoc();
    if (!HasContour(contour) || doc == nullptr) return false;
    return IsIntegralOffered(flags, OfferContextOf(*doc, *contour));
}

// Null means no contour, no document or a failed integration; only the last sets a message. The
// result belongs to the cache, so copy what is needed before resetting that code.
const IntegralValue* CIntegralValuesChapter::GetValue(std::uint32_t descriptor,
                                                      std::string* error) {
    const CContour* contour = m_pWnd->GetContour();
    ShowDoc* doc = GetDoc();
    if (error != nullptr) error->clear();
    if (!HasContour(contour) || doc == nullptr) return nullptr;
    const int code = DescriptorCode(descriptor);
    if (const IntegralValue* cached = m_cache.Find(code)) return cached;
    // Counts cache misses, failed integrations included; a cached answer returns above without
    // counting.
    ++m_nIntegrations;
    IntegrationOutcome outcome;
    const IntegralValue* value = m_cache.GetValue(*doc, descriptor, *contour, &outcome);
    if (value == nullptr && error != nullptr) *error = outcome.message;
    return value;
}

CValuesSubTree* CIntegralValuesChapter::AddSubTree(int level, const IntegralEntry& entry, int image,
                                                   int selectedImage) {
    const int key = kIntegralBase + entry.code;
    if (selectedImage < 0) selectedImage = image;
    std::unique_ptr<CValuesSubTree> sub;
    // The vector flag decides between four rows and one.
    if (entry.flags & IntegralFlag::kVector)
        sub = std::make_unique<CValuesSubTreeVector>(level, key, image, selectedImage,
                                                     entry.Descriptor());
    else
        sub = std::make_unique<CValuesSubTreeScalar>(level, key, image, selectedImage,
                                                     entry.Descriptor());
    FormatItem(*sub);
    CValuesItem* parent = nullptr;
    // The group must already exist, which ListEntries sees to before it adds entries. A sub-tree
    // of another level gets no parent.
    if (level == 2) parent = FindItem(entry.code >= 100 ? kGeometricGroup : kQuantityGroup);
    return static_cast<CValuesSubTree*>(Adopt(std::move(sub), parent));
}

// Answers null for groups, messages and value rows, which are not sub-trees.
CValuesSubTree* CIntegralValuesChapter::FindSubTree(HTREEITEM item) const {
    return dynamic_cast<CValuesSubTree*>(FindByTreeItem(item));
}

CValuesSubTree* CIntegralValuesChapter::FindSubTreeOf(std::uint32_t descriptor) const {
    for (const auto& item : m_items) {
        auto* sub = dynamic_cast<CValuesSubTree*>(item.get());
        if (sub != nullptr && sub->GetLevel() == 2 && sub->GetDescriptor() == descriptor)
            return sub;
    }
    return nullptr;
}

void CIntegralValuesChapter::Refresh() {
    if (!HasContour(m_pWnd->GetContour())) {
        m_pWnd->RefreshChapter(1, kNoContour, Img::kValue);
        return;
    }
    // A sub-tree needs a root and a group above it, so a chapter worth keeping has at least three
    // items. With two or fewer, such as a root and a message, it is cleared and listed afresh.
    if (ItemCount() > 2) {
        // Keep what is still offered (open sub-trees are computed again
        // below); drop the rest, children first.
        for (int i = ItemCount() - 1; i >= 1; --i) {
            // One pass can remove a sub-tree and several rows, so the index may now lie beyond the
            // shortened list.
            if (i >= ItemCount()) continue;
            auto* sub = dynamic_cast<CValuesSubTree*>(ItemAt(i));
            if (sub == nullptr || sub->GetLevel() != 2 || IsOffered(sub->GetFlags())) continue;
            sub->RemoveChildren();
            RemoveSubTree(sub);
        }
        // A message item left from before has no place among the groups.
        for (int i = ItemCount() - 1; i >= 1; --i)
            if (ItemAt(i)->GetKey() == kNoContour) RemoveSubTree(ItemAt(i));
    } else {
        Clear();
    }
    ListEntries(kGeometricGroup, CommonIntegralTable());
    ListEntries(kQuantityGroup, m_table.entries);
}

void CIntegralValuesChapter::ListEntries(int groupKey, std::span<const IntegralEntry> entries) {
    CValuesItem* group = FindItem(groupKey);
    if (group == nullptr) group = AddItem(1, groupKey, Img::kGroupClosed, Img::kGroupOpen);
    for (const IntegralEntry& entry : entries) {
        if (!IsOffered(entry.flags)) continue;
        // Reset for closed sub-trees too, so that their next Toggle does not show the value of the
        // previous contour.
        m_cache.Reset(entry.code);
        if (CValuesSubTree* sub = FindSubTreeOf(entry.Descriptor())) {
            if (!sub->Children().empty()) {
                // RemoveChildren leaves the sub-tree closed and uncached, so Toggle both computes
                // its rows and opens it.
                sub->RemoveChildren();
                sub->Toggle();
            }
        } else {
            AddSubTree(2, entry, Img::kSubTreeClosed, Img::kSubTreeOpen);
        }
    }
    Expand(group, true);
}

// Updates numbers without rebuilding rows, so the tree keeps its shape. Only expanded sub-trees
// are integrated at once; closed ones just lose their cached value and wait for Toggle. The
// geometric group is not touched.
void CIntegralValuesChapter::RecomputeInPlace() {
    for (const IntegralEntry& entry : m_table.entries) {
        if (!IsOffered(entry.flags)) continue;
        m_cache.Reset(entry.code);
        CValuesSubTree* sub = FindSubTreeOf(entry.Descriptor());
        if (sub != nullptr && sub->IsExpanded() && !sub->Children().empty()) sub->RecomputeValues();
    }
    m_pWnd->RedrawNow();
}

bool CIntegralValuesChapter::OnActivate(CValuesItem& item, UINT hitFlags) {
    if (&item == GetRootItem()) {
        FieldView* view = m_pWnd->GetFieldView();
        if (view != nullptr &&
            view->OnCmdMsg(ValuesCommand::kShowIntegrals, CN_COMMAND, nullptr, nullptr))
            return true;
        // No picture to ask: show the integrals of the contour at hand.
        m_pWnd->ShowIntegrals();
        return true;
    }
    const int key = item.GetKey();
    // Value rows share the key of their sub-tree and pass this test, but FindSubTree answers null
    // for them and the activation is left unhandled.
    if (key >= kIntegralBase && key <= kIntegralBase + 103) {
        CValuesSubTree* sub = FindSubTree(item.GetTreeItem());
        if (sub == nullptr) return false;
        // A hit on the icon is reported as handled but does not toggle here.
        if ((hitFlags & TVHT_ONITEMICON) == 0) sub->Toggle();
        return true;
    }
    return false;
}

}  // namespace ShowSpace
