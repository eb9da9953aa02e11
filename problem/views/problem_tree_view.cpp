/*
 * Shows a problem as a tree of its model and data files, links, circuit and labels, and turns
 * choices in that tree into commands. OnInitialUpdate builds the fixed branches; after that
 * OnUpdate refreshes texts, links and circuit and either corrects one label or rebuilds the label
 * branches. Tree items point to objects the view owns, so an item leaves the tree before its
 * object is freed. Open commands are mapped to a target, checked for a file name and then opened,
 * while commands the view does not know go on to the problem. Label choices by the user are
 * announced to the problem's listeners, and choices made elsewhere come in through SelectLabel.
 */
#include "problem/views/problem_tree_view.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/mem_pool.h"
#include "base/path_utils.h"
#include "base/text_utils.h"
#include "data/data_doc.h"
#include "model/model_doc.h"
#include "platform/doc_template.h"
#include "platform/mail.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/menu.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_driver.h"

using ProblemSpace::AppServices;

namespace {

constexpr unsigned kIdsKindNames = 3010;  // one line per problem kind
// Counted in bytes without the terminator, which is why the pool entries in CollectModelNames are
// 17 bytes wide.
constexpr std::size_t kMaxLabelName = 16;
constexpr std::size_t kMaxShownName = 260;

constexpr UINT kTextImageState = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;

std::string CaptionLine(int line) { return GetTextLine(LoadResString(kIdsTreeCaptions), line); }

// A name cut to `limit` bytes without splitting a UTF-8 character.
std::string CutName(std::string_view name, std::size_t limit) {
    if (name.size() <= limit) return std::string(name);
    // name[end] is the first byte to be dropped. While it is a continuation byte the cut moves
    // back, so the whole character goes: with limit 16 and a two-byte character at bytes 15 and
    // 16, the result has 15 bytes.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return std::string(name.substr(0, end));
}

// The shown name of a stored file name: relative to the problem's folder,
// or string 3016 when no file is named.
std::string ShownFileName(const PathBuffer& name, const CProblemDoc& problem) {
    if (name.empty()) return CutName(LoadResString(kIdsNoFile), kMaxShownName);
    return MakeRelativePath(name.str(), problem.GetPathName()).str();
}

// The caption follows the link's tag alone, except for forces, where the kind of the source
// problem decides between the magnetic and the electric text.
std::string LinkCaption(const ProblemLink& link) {
    switch (link.m_nTag) {
        case kLinkTagHeat:
            return LoadResString(kIdsLinkHeat);
        case kLinkTagTemperature:
            return LoadResString(kIdsLinkTemperature);
        case kLinkTagMagneticState:
            return LoadResString(kIdsLinkMagneticState);
        case kLinkTagForces:
            // Magnetic forces for the magnetic sources, electric forces for
            // the others (AC current flow included).
            return LoadResString(ProblemLinkKind(link.m_nTag, link.m_nSourceKind) == 1
                                     ? kIdsLinkMagneticForces
                                     : kIdsLinkElectricForces);
        default:
            return LoadResString(kIdsLinkUnknown);
    }
}

// The model's label names of each kind.
void CollectModelNames(CProblemDoc& problem, std::vector<std::string> (&names)[3]) {
    // Each kind gets a pool of its own, and the names are copied into strings before the pool goes
    // out of scope. The length is bounded by the entry size, so an entry without a terminator is
    // not read past its end.
    for (int kind = 0; kind < 3; ++kind) {
        names[kind].clear();
        MemPool pool(17, MemPool::kDefaultChunkSize);
        problem.CollectLabelNames(pool, kind);
        MemPool::Iterator it;
        for (void* p = it.First(pool); p != nullptr; p = it.Next())
            names[kind].emplace_back(static_cast<const char*>(p),
                                     strnlen(static_cast<char*>(p), 17));
    }
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// One set of hooks serves all problem trees. It is returned by reference so that a caller can
// install its functions, and an empty hook leaves the built-in behaviour in place.
ProblemTreeHooks& GetProblemTreeHooks() {
    static ProblemTreeHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------------------
// Items

void CProblemItem::UpdateCommandUI(CCmdUI* cmdUI) {
    // Disables each command other than Properties that is offered while this item supplies the
    // state.
    if (cmdUI != nullptr) cmdUI->Enable(cmdUI->m_nID == kCmdItemProperties);
}

void CProblemItem::OnCommand(UINT id) {
    if (id != kCmdItemProperties || m_pView == nullptr) return;
    if (CProblemDoc* problem = m_pView->GetProblem())
        problem->OnCmdMsg(kCmdProperties, kProblemCommandRun, nullptr, nullptr);
}

// Answers 1 when an open command was posted and 0 when there is nothing to open. The command does
// not carry the item: MapOpenCommand reads the slot from whatever is selected when the message
// arrives, so the item must still be the selected one.
int CProblemItem::DefaultAction() {
    if (m_nSlot == -1) return 0;
    if (m_pView == nullptr || m_pView->m_hWnd == nullptr) return 0;
    // An accelerator-style command: 32703 with 1 in the high word.
    m_pView->PostMessage(WM_COMMAND, MAKEWPARAM(kCmdOpenFirst, 1), 0);
    return 1;
}

// The circuit has a command of its own, so unlike kCmdOpenFirst the result does not depend on the
// selection.
int CCircuitItem::DefaultAction() {
    if (m_nSlot == -1 || m_pView == nullptr || m_pView->m_hWnd == nullptr) return 0;
    m_pView->PostMessage(WM_COMMAND, MAKEWPARAM(kCmdOpenCircuit, 1), 0);
    return 1;
}

void CProblemLabelItem::UpdateCommandUI(CCmdUI* cmdUI) {
    if (cmdUI != nullptr) cmdUI->Enable(cmdUI->m_nID == kCmdItemProperties);
}

void CProblemLabelItem::OnCommand(UINT id) {
    if (id != kCmdItemProperties || m_pView == nullptr) return;
    // The sheet's OK may rebuild the label branches and with them this
    // item: the view gets copies.
    CProblemTreeView* view = m_pView;
    const std::string name = m_strName;
    // A void label is held by no data document, so its sheet is opened through the first one,
    // under which void labels are listed.
    view->OpenLabelSheet(m_bVoid ? 0 : m_nGroup, m_nKind, name);
}

// Posts the Properties command instead of opening the sheet here, so the call returns before any
// item can be rebuilt by the sheet's OK.
int CProblemLabelItem::DefaultAction() {
    if (m_pView == nullptr || m_pView->m_hWnd == nullptr) return 0;
    m_pView->PostMessage(WM_COMMAND, MAKEWPARAM(kCmdItemProperties, 1), 0);
    return 1;
}

// ---------------------------------------------------------------------------
// The view

CProblemTreeView::CProblemTreeView() { m_circuit.m_nSlot = 3; }

CProblemTreeView::~CProblemTreeView() = default;

// Null when the view has no document or one of another type. The helpers called from OnUpdate do
// not test for it again; they rely on the test made there.
CProblemDoc* CProblemTreeView::GetProblem() const {
    return dynamic_cast<CProblemDoc*>(GetDocument());
}

bool CProblemTreeView::PreCreateWindow(DWORD& style) {
    if (!CTreeViewEx::PreCreateWindow(style)) return false;
    // Keeps the selected item marked while another window has the focus.
    style |= TVS_SHOWSELALWAYS;
    return true;
}

void CProblemTreeView::OnInitialUpdate() {
    // Must come before the base class call below: OnUpdate returns at once while the flag is
    // false, and the first fill of the tree would be lost.
    m_bInitialised = true;
    ModifyStyle(0, TVS_SHOWSELALWAYS);
    // The images of bitmap 190 stay numbers: the tree control draws no icons.
    InsertItemWithData(&m_root, kTextImageState, "", kImageProblem, kImageProblem, TVIS_EXPANDED,
                       TVIS_EXPANDED, TVI_ROOT, TVI_LAST);
    // Entry 0 is the model and entries 1 and 2 are the data documents, matching the file slots.
    // Their texts stay empty until UpdateFileItems writes them.
    for (int i = 0; i < 3; ++i) {
        const int image = i == 0 ? kImageModel : kImageData;
        InsertItemWithData(&m_files[i], kTextImageState, "", image, image, 0, 0, m_root.m_hItem,
                           TVI_LAST);
    }
    InsertItemWithData(&m_links, kTextImageState, CaptionLine(3), kImageProblem, kImageProblem,
                       TVIS_EXPANDED, TVIS_EXPANDED, m_root.m_hItem, TVI_LAST);
    // The circuit entry exists only for kinds that can have one. UpdateCircuit removes and inserts
    // it again at each update, so a later change of kind is followed too.
    CProblemDoc* problem = GetProblem();
    if (problem != nullptr && CanHaveCircuitKind(problem->m_nKind))
        InsertItemWithData(&m_circuit, kTextImageState, CaptionLine(4), kImageCircuit,
                           kImageCircuit, TVIS_EXPANDED, TVIS_EXPANDED, m_root.m_hItem, TVI_LAST);
    // Font, then the first full update.
    CTreeViewEx::OnInitialUpdate();
}

// Root text, files, links and circuit are refreshed whatever the hint says; the hint and object
// only decide how much of the label branches is redone. Hint 1 with a name corrects that one label
// of kind 1, while hint 1 without an object rebuilds them all.
void CProblemTreeView::OnUpdate(CView*, std::intptr_t hint, void* object) {
    if (!m_bInitialised || m_hWnd == nullptr) return;
    CProblemDoc* problem = GetProblem();
    if (problem == nullptr) return;
    GetTreeCtrl().SetItemText(m_root.m_hItem, problem->GetDescription());
    UpdateFileItems();
    UpdateLinks();
    // Both label paths need the model's names to tell a void label from one that is gone.
    std::vector<std::string> modelNames[3];
    CollectModelNames(*problem, modelNames);
    UpdateCircuit();
    // The object is a label name (a data document's zero-terminated text or
    // a TypedLabel, whose name comes first), the hint its kind.
    if (object != nullptr && hint >= 0 && hint <= 2) {
        const char* name = static_cast<const char*>(object);
        UpdateOneLabel(static_cast<int>(hint), std::string_view(name, strnlen(name, kMaxLabelName)),
                       modelNames);
    } else {
        RebuildLabels(modelNames);
    }
}

void CProblemTreeView::UpdateFileItems() {
    CProblemDoc* problem = GetProblem();
    CTreeCtrl& tree = GetTreeCtrl();
    for (int i = 0; i < 3; ++i) {
        const PathBuffer& name = problem->GetFileName(i);
        // A slot of -1 marks an entry without a file: DefaultAction does nothing and
        // MapOpenCommand gives no target.
        m_files[i].m_nSlot = name.empty() ? -1 : i;
        tree.SetItemText(m_files[i].m_hItem, CaptionLine(i) + ShownFileName(name, *problem));
    }
}

void CProblemTreeView::UpdateLinks() {
    CProblemDoc* problem = GetProblem();
    // The items go first, then the objects are reset, since their handles would otherwise name
    // deleted items. Objects beyond the new link count stay at slot -1.
    DeleteChildren(m_links.m_hItem);
    for (CProblemItem& item : m_linkItems) {
        item.m_hItem = nullptr;
        item.m_nSlot = -1;
        item.m_nLink = 0;
    }
    // Keeps the loop inside m_Links and m_linkItems even when the stored count is negative or
    // larger than kMaxLinks.
    const int count = std::clamp(problem->m_nLinks, 0, kMaxLinks);
    if (count == 0) {
        InsertItemWithData(&m_linkCaption, kTextImageState, LoadResString(kIdsNoLinks), kImageLink,
                           kImageLink, TVIS_EXPANDED, TVIS_EXPANDED, m_links.m_hItem, TVI_LAST);
        return;
    }
    for (int j = 0; j < count; ++j) {
        const ProblemLink& link = problem->m_Links[j];
        // One object serves each caption, so the parent for the file line is the returned handle
        // and not the object's m_hItem. Captions are sorted by text, so the order shown can differ
        // from the order in m_Links.
        const HTREEITEM caption = InsertItemWithData(
            &m_linkCaption, kTextImageState, LinkCaption(link), kImageProblem, kImageProblem,
            TVIS_EXPANDED, TVIS_EXPANDED, m_links.m_hItem, TVI_SORT);
        CProblemItem& item = m_linkItems[j];
        InsertItemWithData(&item, kTextImageState,
                           MakeRelativePath(link.m_szFile.str(), problem->GetPathName()).str(),
                           kImageLink, kImageLink, 0, 0, caption, TVI_LAST);
        // The slot keeps the index in m_Links, independent of the sorted position, and m_nLink
        // tells MapOpenCommand to read it as a link index and not as a file slot.
        item.m_nSlot = j;
        item.m_nLink = 1;
    }
}

void CProblemTreeView::UpdateCircuit() {
    CProblemDoc* problem = GetProblem();
    // The entry is deleted and made anew instead of renamed, because it must disappear when the
    // kind no longer allows a circuit and appear when it does. Clearing the handle prevents a
    // second delete.
    if (m_circuit.m_hItem != nullptr) {
        GetTreeCtrl().DeleteItem(m_circuit.m_hItem);
        m_circuit.m_hItem = nullptr;
    }
    if (!CanHaveCircuitKind(problem->m_nKind)) {
        m_circuit.m_nSlot = -1;
        return;
    }
    const PathBuffer& name = problem->GetFileName(kSlotCircuit);
    InsertItemWithData(&m_circuit, kTextImageState, CaptionLine(4) + ShownFileName(name, *problem),
                       kImageCircuit, kImageCircuit, TVIS_EXPANDED, TVIS_EXPANDED, m_root.m_hItem,
                       TVI_LAST);
    // The entry stays visible without a file, but at slot -1 its default action does nothing.
    m_circuit.m_nSlot = name.empty() ? -1 : kSlotCircuit;
}

// ---- Label branches ----

void CProblemTreeView::DropLabelObjects(int group) {
    // Frees the label objects of one data document. Call it only after their tree items are
    // deleted, since the items hold plain pointers to these objects.
    std::erase_if(m_labelObjects, [group](const std::unique_ptr<CProblemLabelItem>& item) {
        return item->m_nGroup == group;
    });
}

void CProblemTreeView::RebuildLabels(const std::vector<std::string> (&modelNames)[3]) {
    CProblemDoc* problem = GetProblem();
    const std::string heads = LoadResString(kIdsLabelHeads);
    for (int group = 0; group < 2; ++group) {
        // Items before objects, then the handles are cleared. A null head is how UpdateOneLabel,
        // FindItemByName and RefreshPlaceholder recognise a branch that is not listed, so stale
        // handles must not survive.
        DeleteChildren(m_files[1 + group].m_hItem);
        DropLabelObjects(group);
        for (int kind = 0; kind < 3; ++kind) {
            m_heads[group][kind] = nullptr;
            m_placeholders[group][kind] = nullptr;
        }
        // Each group stands on its own: a closed first data document leaves
        // the second's labels listed.
        CDataDoc* data = problem->GetDataDoc(group);
        if (data == nullptr) continue;
        CDataDoc* other = problem->GetDataDoc(1 - group);
        for (int kind = 0; kind < 3; ++kind) {
            m_heads[group][kind] = InsertItemWithData(
                &m_headObjects[group][kind], kTextImageState, GetTextLine(heads, kind),
                kImageProblem, kImageProblem, 0, 0, m_files[1 + group].m_hItem, TVI_LAST);
            if (const LabelList* list = data->GetLabelList(kind))
                for (const DataEditor::Item& label : *list)
                    InsertLabelItem(group, kind, label.name, false);
            // Model labels that no data document holds are listed as void
            // under the first data document only.
            if (group == 0) {
                for (const std::string& name : modelNames[kind]) {
                    // A model label counts as void only when neither data document holds it. While
                    // the first document is closed this loop is not reached, and no void labels
                    // are listed.
                    if (data->FindLabel(name, kind) != nullptr) continue;
                    if (other != nullptr && other->FindLabel(name, kind) != nullptr) continue;
                    InsertLabelItem(group, kind, name, true);
                }
            }
            // Runs after the labels are inserted, because it looks at the children of the head to
            // decide whether the "no labels" line is needed.
            RefreshPlaceholder(group, kind);
        }
    }
}

// Brings one label in line with both data documents: it is inserted, changed or removed in each
// listed branch, and selected where it remains. When both documents hold it, the entry under the
// second ends up selected, as that branch is handled last.
void CProblemTreeView::UpdateOneLabel(int kind, std::string_view name,
                                      const std::vector<std::string> (&modelNames)[3]) {
    CProblemDoc* problem = GetProblem();
    CTreeCtrl& tree = GetTreeCtrl();
    for (int group = 0; group < 2; ++group) {
        CDataDoc* data = problem->GetDataDoc(group);
        if (data == nullptr || m_heads[group][kind] == nullptr) continue;
        HTREEITEM item = FindItemByName(group, kind, name);
        const bool held = data->FindLabel(name, kind) != nullptr;
        bool isVoid = false;
        // Example: a label is deleted from the first document but still used by the model. If the
        // second document lacks it, it stays here as void; if the second document has it, isVoid
        // is false and the entry here is removed.
        if (!held && group == 0) {
            CDataDoc* second = problem->GetDataDoc(1);
            const bool inSecond = second != nullptr && second->FindLabel(name, kind) != nullptr;
            isVoid = !inSecond && Contains(modelNames[kind], name);
        }
        if (held || isVoid) {
            if (item != nullptr) {
                // The object's flag must change along with the image, since
                // CProblemLabelItem::OnCommand picks the data document by it.
                if (auto* label = dynamic_cast<CProblemLabelItem*>(GetItemObject(item)))
                    label->m_bVoid = isVoid;
                const int image = isVoid ? VoidLabelImage(kind) : LabelImage(kind);
                tree.SetItemImage(item, image, image);
                tree.SelectItem(item);
            } else {
                item = InsertLabelItem(group, kind, std::string(name), isVoid);
                tree.SelectItem(item);
                RefreshPlaceholder(group, kind);
            }
        } else if (item != nullptr) {
            DeleteLabelItem(item);
            RefreshPlaceholder(group, kind);
        }
    }
}

HTREEITEM CProblemTreeView::InsertLabelItem(int group, int kind, const std::string& name,
                                            bool isVoid) {
    // The object exists before the item because the item stores a pointer to it. It joins
    // m_labelObjects only when the insertion succeeded; otherwise it is freed on return.
    auto object = std::make_unique<CProblemLabelItem>(this, group, kind,
                                                      CutName(name, kMaxLabelName), isVoid);
    const int image = isVoid ? VoidLabelImage(kind) : LabelImage(kind);
    const HTREEITEM item = InsertItemWithData(object.get(), kTextImageState, object->m_strName,
                                              image, image, 0, 0, m_heads[group][kind], TVI_SORT);
    if (item != nullptr) m_labelObjects.push_back(std::move(object));
    return item;
}

void CProblemTreeView::DeleteLabelItem(HTREEITEM item) {
    // The object is fetched while the item still exists, and freed only after the item is gone.
    CTreeViewItem* object = GetItemObject(item);
    GetTreeCtrl().DeleteItem(item);
    std::erase_if(m_labelObjects, [object](const std::unique_ptr<CProblemLabelItem>& label) {
        return label.get() == object;
    });
}

// Keeps one rule: a listed head shows the placeholder line exactly when it has no label. Call it
// after each insertion or removal under a head.
void CProblemTreeView::RefreshPlaceholder(int group, int kind) {
    CTreeCtrl& tree = GetTreeCtrl();
    const HTREEITEM head = m_heads[group][kind];
    if (head == nullptr) return;
    // A reference, so that the assignments below update m_placeholders itself.
    HTREEITEM& placeholder = m_placeholders[group][kind];
    bool hasLabels = false;
    for (HTREEITEM child = tree.GetChildItem(head); child != nullptr;
         child = tree.GetNextSiblingItem(child))
        if (child != placeholder) hasLabels = true;
    if (hasLabels && placeholder != nullptr) {
        tree.DeleteItem(placeholder);
        placeholder = nullptr;
    } else if (!hasLabels && placeholder == nullptr) {
        placeholder = tree.InsertItem(LoadResString(kIdsNoLabels), head, TVI_LAST);
    }
}

HTREEITEM CProblemTreeView::FindItemByName(int group, int kind, std::string_view name) {
    // The callers pass on kinds that come from outside the view, so the range is checked before
    // the heads are indexed.
    if (group < 0 || group > 1 || kind < 0 || kind > 2) return nullptr;
    const HTREEITEM head = m_heads[group][kind];
    if (head == nullptr) return nullptr;
    CTreeCtrl& tree = GetTreeCtrl();
    for (HTREEITEM child = tree.GetChildItem(head); child != nullptr;
         child = tree.GetNextSiblingItem(child)) {
        auto* label = dynamic_cast<CProblemLabelItem*>(GetItemObject(child));
        if (label != nullptr && label->m_strName == name) return child;
    }
    return nullptr;
}

// Gives the kind 0 to 2 when the item lies directly under a label head, otherwise -1. The
// placeholder line also gets a kind, so a caller must still check that the item is a label.
int CProblemTreeView::LabelKindOf(HTREEITEM item) const {
    if (item == nullptr) return -1;
    const HTREEITEM parent = const_cast<CProblemTreeView*>(this)->GetTreeCtrl().GetParentItem(item);
    // Needed because heads of a closed data document are null: without this test the root, which
    // has no parent, would match one of them.
    if (parent == nullptr) return -1;
    for (int group = 0; group < 2; ++group)
        for (int kind = 0; kind < 3; ++kind)
            if (m_heads[group][kind] == parent) return kind;
    return -1;
}

void CProblemTreeView::AnnounceLabel(HTREEITEM item) {
    const int kind = LabelKindOf(item);
    // Only label entries are labels: the placeholder under a head is not.
    auto* label = kind >= 0 ? dynamic_cast<CProblemLabelItem*>(GetItemObject(item)) : nullptr;
    CProblemDoc* problem = GetProblem();
    if (label == nullptr || problem == nullptr) return;
    ModelSpace::TypedLabel selection;
    // Cut to 16 bytes, so that the copy and the terminator written at name.size() take up at most
    // 17 bytes of the selection's name.
    const std::string name = CutName(GetTreeCtrl().GetItemText(item), kMaxLabelName);
    std::memcpy(selection.name, name.data(), name.size());
    selection.name[name.size()] = '\0';
    selection.kind = kind;
    problem->m_DocLists.Notify(selection);
}

// Selects the first match and looks under the first data document before the second. False means
// the label is listed under neither.
bool CProblemTreeView::SelectLabel(int kind, std::string_view name) {
    for (int group = 0; group < 2; ++group) {
        if (HTREEITEM item = FindItemByName(group, kind, name)) {
            GetTreeCtrl().SelectItem(item);
            return true;
        }
    }
    return false;
}

// ---- Notifications ----

bool CProblemTreeView::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == TVN_SELCHANGED) {
            const auto* info = reinterpret_cast<const NMTREEVIEW*>(lParam);
            // Only the user's choices are announced; a selection by program
            // (a label event coming in) must not echo back.
            if (info->action != TVC_UNKNOWN) AnnounceLabel(info->itemNew.hItem);
            *result = 0;
            return true;
        }
        if (header->code == TVN_BEGINLABELEDIT) {
            const auto* info = reinterpret_cast<const NMTVDISPINFO*>(lParam);
            AnnounceLabel(info->item.hItem);
        }
    }
    return CTreeViewEx::OnChildNotify(message, wParam, lParam, result);
}

void CProblemTreeView::OnSetFocus(CWnd* oldWnd) {
    CTreeViewEx::OnSetFocus(oldWnd);
    // The problem whose tree gets the focus becomes the current one.
    if (CProblemDoc* problem = GetProblem()) problem->SetCurrent();
}

// ---- Commands ----

std::optional<ProblemOpenTarget> CProblemTreeView::MapOpenCommand(UINT id) {
    switch (id) {
        case kCmdOpenFirst: {
            auto* item = dynamic_cast<CProblemItem*>(GetSelectedItemData());
            // Only kCmdOpenFirst depends on the selection. A link item at slot 1 gives {true, 1},
            // the second link, while a file item at slot 1 gives {false, 1}, the first data
            // document.
            if (item == nullptr || item->m_nSlot < 0) return std::nullopt;
            if (item->m_nLink != 0) return ProblemOpenTarget{true, item->m_nSlot};
            if (item->m_nSlot > kSlotCircuit) return std::nullopt;
            return ProblemOpenTarget{false, item->m_nSlot};
        }
        case kCmdOpenModel:
            return ProblemOpenTarget{false, kSlotModel};
        case kCmdOpenData:
            return ProblemOpenTarget{false, kSlotData1};
        case kCmdOpenLibrary:
            return ProblemOpenTarget{false, kSlotData2};
        case kCmdOpenCircuit:
            return ProblemOpenTarget{false, kSlotCircuit};
        default:
            return std::nullopt;
    }
}

namespace {

// The file an open target names; empty when there is none.
std::string TargetFileName(const CProblemDoc& problem, const ProblemOpenTarget& target) {
    if (target.isLink) {
        // A target may be older than the present link list, so the index is checked against both
        // the count and the array size.
        if (target.slot < 0 || target.slot >= std::min(problem.m_nLinks, kMaxLinks)) return {};
        return problem.m_Links[target.slot].m_szFile.str();
    }
    if (target.slot == kSlotCircuit) {
        // A circuit file name counts only while the problem reports a circuit; otherwise the
        // target is treated as having no file.
        return problem.HasCircuit() ? problem.GetFileName(kSlotCircuit).str() : std::string();
    }
    return problem.GetFileName(target.slot).str();
}

// Whether the application can show the document of a target of a problem
// of `kind` in a window.
bool CanShowTarget(const ProblemOpenTarget& target, std::int32_t kind) {
    // Links open as problems, so they need the problem template; data slots use the template for
    // the problem's kind; the circuit is shown through a service function. A template without
    // frames cannot show a window.
    const AppServices& services = AppServices::Instance();
    if (target.isLink)
        return services.m_pProblemTemplate != nullptr && services.m_pProblemTemplate->HasFrames();
    if (target.slot == kSlotCircuit) return static_cast<bool>(services.openCircuitDocument);
    CDocTemplate* docTemplate = target.slot == kSlotData1 || target.slot == kSlotData2
                                    ? services.GetDataTemplate(kind)
                                    : services.GetLinkTemplate(target.slot);
    return docTemplate != nullptr && docTemplate->HasFrames();
}

}  // namespace

void CProblemTreeView::OnOpenCommand(UINT id) {
    const std::optional<ProblemOpenTarget> target = MapOpenCommand(id);
    CProblemDoc* problem = GetProblem();
    // Commands posted by DefaultAction come without a menu's enabling step, so the same conditions
    // as in OnUpdateOpen are tested here.
    if (!target || problem == nullptr || TargetFileName(*problem, *target).empty()) return;
    OpenTarget(*target);
}

void CProblemTreeView::OpenTarget(const ProblemOpenTarget& target) {
    CProblemDoc* problem = GetProblem();
    // An installed hook takes over completely, even when the application could show the document
    // itself. Without it the document is opened, or a message names the file that has no window.
    if (auto& open = GetProblemTreeHooks().openReferenced) {
        open(*problem, target.isLink, target.slot);
        return;
    }
    if (CanShowTarget(target, problem->m_nKind)) {
        problem->OpenReferencedDocument(target.isLink, target.slot);
        return;
    }
    const std::string name =
        MakeRelativePath(TargetFileName(*problem, target), problem->GetPathName()).str();
    ShowMessageBox(FormatResString(kIdsNoWindow, {name}), MB_OK | MB_ICONINFORMATION);
}

void CProblemTreeView::OnUpdateOpen(CCmdUI* cmdUI) {
    const std::optional<ProblemOpenTarget> target = MapOpenCommand(cmdUI->m_nID);
    CProblemDoc* problem = GetProblem();
    cmdUI->Enable(target.has_value() && problem != nullptr &&
                  !TargetFileName(*problem, *target).empty());
}

void CProblemTreeView::OnSolveFinished() {
    CProblemDoc* problem = GetProblem();
    if (problem == nullptr) return;
    // The solving-state object was told by the solve itself, before the
    // solve forgot it: the problem holds no reference to it, so the view
    // does not reach for it here.
    if (AppServices::Instance().IsUnattended()) return;
    if (auto& front = GetProblemTreeHooks().bringMainWindowToFront) front();
    if (!ProblemSpace::CanShowResults(*problem)) {
        const std::string kindName = GetTextLine(LoadResString(kIdsKindNames), problem->m_nKind);
        ShowMessageBox(FormatResString(kIdsSolvedNoResultsWindow, {problem->GetTitle(), kindName}),
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    const int answer =
        ShowMessageBox(FormatResString(kIdsOpenResultsQuestion, {problem->GetTitle()}),
                       MB_YESNO | MB_ICONQUESTION);
    if (answer == kIdYes) problem->AnalyzeResultsCommand();
}

// Edits a label of data document `group` and then spreads the change. The name must not refer to
// storage inside a label item, because the updates can destroy that item while the name is still
// in use.
void CProblemTreeView::OpenLabelSheet(int group, int kind, const std::string& name) {
    CProblemDoc* problem = GetProblem();
    CDataDoc* data = problem != nullptr ? problem->GetDataDoc(group) : nullptr;
    if (data == nullptr || kind < 0 || kind > 2 || name.empty()) return;
    // Without a label sheet an edit could only cancel: say why instead.
    if (!GetDataDocHooks().runLabelSheet) {
        ShowMessageBox(LoadResString(kIdsNoLabelSheet), MB_OK | MB_ICONINFORMATION);
        return;
    }
    try {
        data->EditLabel(name, kind);
    } catch (const DataEditor::CUserException&) {
        return;  // the user has been told
    } catch (const std::exception& e) {
        // A damaged body: the label is left as it was.
        ShowMessageBox(e.what(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The data windows and the problems using the document follow the
    // label; this tree at once, whoever the document counts as its users.
    data->UpdateAllViewsWithProblems(nullptr, kind, name);
    // With a kind of 0 to 2 and a name, OnUpdate takes the single-label path and selects the
    // label. The cast is sound because OnUpdate only reads the object.
    if (m_hWnd != nullptr) OnUpdate(nullptr, kind, const_cast<char*>(name.c_str()));
}

bool CProblemTreeView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // The base class has the first say, then the view's own commands, and the problem gets
    // whatever remains.
    if (CTreeViewEx::OnCmdMsg(id, code, extra, handlerInfo)) return true;
    if (code != CN_COMMAND && code != CN_UPDATE_COMMAND_UI) return false;
    auto* cmdUI = static_cast<CCmdUI*>(extra);
    const bool update = code == CN_UPDATE_COMMAND_UI;
    if (update && cmdUI == nullptr) return false;
    switch (id) {
        case kCmdOpenFirst:
        case kCmdOpenModel:
        case kCmdOpenData:
        case kCmdOpenLibrary:
        case kCmdOpenCircuit:
            if (update)
                OnUpdateOpen(cmdUI);
            else
                OnOpenCommand(id);
            return true;
        case kCmdSolveFinished:
            if (update)
                cmdUI->Enable(true);
            else
                OnSolveFinished();
            return true;
        default:
            break;
    }
    CProblemDoc* problem = GetProblem();
    if (problem == nullptr) return false;
    if (!update) return problem->OnCmdMsg(id, kProblemCommandRun, nullptr, nullptr);
    // The problem reports its state in its own structure, so the state is carried over to the
    // menu's object afterwards. The text goes in first, and is written back only when the problem
    // changed it.
    ProblemCommandUI state;
    state.text = cmdUI->m_strText;
    if (!problem->OnCmdMsg(id, kProblemCommandUpdate, &state, nullptr)) return false;
    bool enabled = state.enabled;
    // Sending by mail needs a mail program.
    if (id == kCmdSendMail) enabled = enabled && Mail::IsMailInstalled();
    cmdUI->Enable(enabled);
    if (state.textChanged) cmdUI->SetText(state.text);
    return true;
}

// ---------------------------------------------------------------------------

CProblemTreeView* CreateProblemTreeView(CFrameWindow& frame, CProblemDoc& problem, UINT id) {
    auto* view = new CProblemTreeView;
    if (!view->CreateView(&frame, &problem, id)) {
        delete view;
        return nullptr;
    }
    return view;
}

// Selects a label in each tree view of the problem, or leaves a note when a frame is still to
// come. Kinds outside 0 to 2 are ignored.
void SelectLabelInProblemViews(CProblemDoc& problem, int kind, std::string_view name) {
    if (kind < 0 || kind > 2) return;
    // A tree still to be made selects it after its first update, in turn
    // with the updates it is told.
    if (CDocTemplate::NoteForPendingFrame(problem,
                                          [kind, label = std::string(name)](CDocument& doc) {
                                              // Runs after the caller has returned, hence the
                                              // captured string copy instead of the view. By then
                                              // the call goes through to the trees.
                                              if (auto* shown = dynamic_cast<CProblemDoc*>(&doc))
                                                  SelectLabelInProblemViews(*shown, kind, label);
                                          }))
        return;
    for (CView* view : problem.GetViews())
        if (auto* tree = dynamic_cast<CProblemTreeView*>(view)) tree->SelectLabel(kind, name);
}

// Connects the application services and the solver to the tree views. A second call sets
// selectLabelInViews again but keeps an existing postCommand, so one installed earlier by the
// application stays in force.
void InstallProblemTreeServices() {
    AppServices::Instance().selectLabelInViews = [](CProblemDoc& problem,
                                                    const ModelSpace::TypedLabel& label) {
        SelectLabelInProblemViews(problem, label.kind,
                                  std::string_view(label.name, strnlen(label.name, 16)));
    };
    auto& driver = ProblemSpace::GetSolveDriverHooks();
    if (!driver.postCommand) {
        // The solver thread posts: only the handle crosses threads, and a
        // handle whose window has gone takes no message.
        driver.postCommand = [](CView& view, unsigned command) {
            if (auto* window = dynamic_cast<CViewWindow*>(&view))
                ::PostMessage(window->m_hWnd, WM_COMMAND, command, 0);
        };
    }
}
