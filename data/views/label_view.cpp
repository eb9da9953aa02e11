/*
 * Shows the labels of one or more data documents as a tree, one block per document with heads for
 * three label kinds, and turns tree actions into document edits. Each block owns handler objects
 * shared by its items of a kind; a command reaches a handler, which finds its document through the
 * block and the label by its text in the tree. After a change the document updates its views.
 * Renaming continues in the view after the in-place edit, and clipboard pastes and drops meet in
 * PasteInto.
 */
#include "data/views/label_view.h"

#include <exception>

#include "data/data_doc.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"
#include "platform/win/menu.h"

namespace {

// Posted to the view to reopen the in-place editor after a refused rename:
// the tree is still ending the edit while the rename runs.
constexpr UINT kMsgReopenEditor = WM_APP + 0x104;

constexpr UINT kTextAndImages = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;

// Listed by hand because isspace depends on the locale and is undefined for negative char values,
// which UTF-8 bytes above 127 can be.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A tree handle may outlive its item, so a failed image query is taken to mean that the item is
// gone. The image numbers themselves are not used.
bool ItemExists(CTreeCtrl& tree, HTREEITEM item) {
    int image = 0, selected = 0;
    return item != nullptr && tree.GetItemImage(item, image, selected);
}

// Gives a folder item the image of its expanded state (an expand by the
// program may come without a notification).
void SyncFolderImage(CTreeCtrl& tree, HTREEITEM item) {
    int image = 0, selected = 0;
    // An item whose image is not one of the two folder images is left alone, so a caller may pass
    // any item, even one that turns out to be a label.
    if (!tree.GetItemImage(item, image, selected) ||
        (image != kImageClosedFolder && image != kImageOpenFolder))
        return;
    const bool open = (tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    const int folder = open ? kImageOpenFolder : kImageClosedFolder;
    // The same image is set for the normal and the selected state, so selecting a folder does not
    // change its look.
    if (folder != image) tree.SetItemImage(item, folder, folder);
}

void ShowRefusedPaste(const std::string& why) {
    ShowMessageBox(FormatResString(kIdsLabelPasteRefused, {why}), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

// Blanks are trimmed before the cut, so leading ones do not use up the length limit. For two
// blanks, "coil", a blank and a tab, begin stops at 2 and end at 6, which leaves "coil". A text of
// blanks gives an empty name, which RenameFromEdit ignores.
std::string TrimLabelName(std::string_view typed) {
    std::size_t begin = 0, end = typed.size();
    while (begin < end && IsBlank(typed[begin])) ++begin;
    while (end > begin && IsBlank(typed[end - 1])) --end;
    return CutUtf8AtBoundary(typed.substr(begin, end - begin), kLabelNameLimit);
}

DataTreeHooks& GetDataTreeHooks() {
    static DataTreeHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------------------
// Handlers

CLabelView* CLabelHeadItem::View() const { return m_pBlock != nullptr ? m_pBlock->view : nullptr; }

// The document is looked up by index at each call and not kept in the handler. Null means no
// block, no view or no document, and callers must test for it.
CDataDoc* CLabelHeadItem::BlockDocument() const {
    CLabelView* view = View();
    return view != nullptr ? view->GetDataDoc(m_pBlock->documentIndex) : nullptr;
}

// One handler serves many items, so it cannot know a label's name itself; the selected item's text
// stands for it. Empty when there is no window or no selection.
std::string CLabelHeadItem::SelectedName() const {
    CLabelView* view = View();
    if (view == nullptr || view->m_hWnd == nullptr) return {};
    CTreeCtrl& tree = view->GetTreeCtrl();
    const HTREEITEM selected = tree.GetSelectedItem();
    return selected != nullptr ? tree.GetItemText(selected) : std::string();
}

void CLabelHeadItem::UpdateCommandUI(CCmdUI* cmdUI) {
    if (cmdUI == nullptr) return;
    // Anything but the new-label command is disabled outright, so commands meant for labels stay
    // gray on a head or a placeholder.
    cmdUI->Enable(cmdUI->m_nID == kCmdNewLabel && BlockDocument() != nullptr);
}

void CLabelHeadItem::OnCommand(UINT id) {
    // A view that is not null implies a block that is not null, so m_pBlock needs no test of its
    // own here.
    if (id == kCmdNewLabel && View() != nullptr)
        View()->NewLabelInTree(m_nKind, m_pBlock->documentIndex);
}

void CLabelVoidItem::UpdateCommandUI(CCmdUI* cmdUI) {
    if (cmdUI == nullptr) return;
    const bool known = cmdUI->m_nID == kCmdNewLabel || cmdUI->m_nID == kCmdEditLabel;
    cmdUI->Enable(known && BlockDocument() != nullptr);
}

void CLabelVoidItem::OnCommand(UINT id) {
    if (id == kCmdEditLabel) {
        EditSelected();
        return;
    }
    CLabelHeadItem::OnCommand(id);
}

int CLabelVoidItem::DefaultAction() {
    EditSelected();
    return 1;
}

// Opens the sheet for the selected name through the document. The views are updated after any call
// that does not throw, without regard to what EditLabel answers.
void CLabelVoidItem::EditSelected() {
    CDataDoc* doc = BlockDocument();
    if (doc == nullptr) return;
    // Without a label sheet an edit could only cancel: say why instead.
    if (!GetDataDocHooks().runLabelSheet) {
        ShowMessageBox(LoadResString(kIdsLabelSheetNotBuilt), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Read once before the sheet runs, so the edit and the update that follows it use the same
    // name.
    const std::string name = SelectedName();
    if (name.empty()) return;
    try {
        doc->EditLabel(name, m_nKind);
    } catch (const DataEditor::CUserException&) {
        return;  // the user has been told
    } catch (const std::exception& e) {
        // A damaged body: the label is left as it was.
        ShowMessageBox(e.what(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    doc->UpdateAllViewsWithProblems(nullptr, m_nKind, name);
}

// The limit has to be set on the edit control each time, since the tree creates a new one for
// every edit. RenameFromEdit still cuts the text, as this limit counts characters and not UTF-8
// bytes. Answering 0 lets the edit go on.
int CLabelItem::BeginLabelEdit(NMTVDISPINFO*) {
    if (CLabelView* view = View()) {
        if (CWnd* edit = view->GetTreeCtrl().GetEditControl())
            edit->SendMessage(EM_LIMITTEXT, kLabelNameLimit);
    }
    return 0;
}

void CLabelItem::EndLabelEdit(NMTVDISPINFO* info) {
    if (info == nullptr || View() == nullptr) return;
    // The text pointer is null when the user cancelled the edit; RenameFromEdit tests for that.
    View()->RenameFromEdit(info->item.hItem, info->item.pszText, m_nKind, m_pBlock->documentIndex);
}

void CLabelItem::UpdateCommandUI(CCmdUI* cmdUI) {
    if (cmdUI == nullptr) return;
    // Paste is not among these cases because the view's OnCmdMsg takes it before the handlers, as
    // long as no in-place editor is open.
    switch (cmdUI->m_nID) {
        case kCmdNewLabel:
        case kCmdEditLabel:
        case kCmdRenameLabel:
        case ID_EDIT_COPY:
        case ID_EDIT_CUT:
        case ID_EDIT_CLEAR:
            cmdUI->Enable(BlockDocument() != nullptr);
            return;
        default:
            // Label changes are not undoable: undo and the rest stay off.
            cmdUI->Enable(false);
            return;
    }
}

void CLabelItem::OnCommand(UINT id) {
    CDataDoc* doc = BlockDocument();
    CLabelView* view = View();
    if (doc == nullptr || view == nullptr) return;
    CTreeCtrl& tree = view->GetTreeCtrl();
    const std::string name = SelectedName();
    switch (id) {
        case kCmdEditLabel:
            EditSelected();
            return;
        case kCmdRenameLabel:
            // A second rename command while the editor is open is ignored, so it does not restart
            // the edit and lose what was typed.
            if (tree.GetEditControl() == nullptr && tree.GetSelectedItem() != nullptr)
                tree.EditLabel(tree.GetSelectedItem());
            return;
        case ID_EDIT_COPY:
        case ID_EDIT_CUT:
            // A label that did not reach the clipboard is not cut.
            if (!CopyToClipboard(*doc, name) || id == ID_EDIT_COPY) return;
            if (doc->DeleteLabel(name, m_nKind))
                doc->UpdateAllViewsWithProblems(nullptr, m_nKind, name);
            return;
        case ID_EDIT_CLEAR:
            if (doc->DeleteLabel(name, m_nKind))
                doc->UpdateAllViewsWithProblems(nullptr, m_nKind, name);
            return;
        default:
            CLabelVoidItem::OnCommand(id);
            return;
    }
}

// Takes the document's encoded label and hands its bytes to the system clipboard in the document's
// own format. `bytes` points into `source`, which must therefore live until CacheGlobalData has
// been called. False means that nothing was put there, and a cut then keeps the label.
bool CLabelItem::CopyToClipboard(CDataDoc& doc, const std::string& name) {
    const std::unique_ptr<LabelDataSource> source = doc.CopyLabelToDataSource(name, m_nKind);
    const std::vector<std::uint8_t>* bytes =
        source != nullptr ? source->GetData(doc.GetClipboardFormat()) : nullptr;
    if (bytes == nullptr) return false;
    COleDataSource clip;
    clip.CacheGlobalData(doc.GetClipboardFormat(), *bytes);
    return clip.SetClipboard();
}

void CLabelItem::BeginDrag(NMTREEVIEW* info) {
    CDataDoc* doc = BlockDocument();
    CLabelView* view = View();
    if (doc == nullptr || view == nullptr || info == nullptr) return;
    // The name comes from the dragged item and not from the selection, as a drag can start on an
    // item that is not selected.
    const std::string name = view->GetTreeCtrl().GetItemText(info->itemNew.hItem);
    const std::unique_ptr<LabelDataSource> source = doc->CopyLabelToDataSource(name, m_nKind);
    const std::vector<std::uint8_t>* bytes =
        source != nullptr ? source->GetData(doc->GetClipboardFormat()) : nullptr;
    if (bytes == nullptr) return;
    const int kind = m_nKind;
    DROPEFFECT effect = DROPEFFECT_NONE;
    {
        COleDataSource drag;
        drag.CacheGlobalData(doc->GetClipboardFormat(), *bytes);
        // The document refuses to be its own drop target meanwhile.
        doc->SetDragSource(true);
        // Runs its own message loop until the drop or a cancel, so the drag-source mark has to be
        // set before it and cleared after it.
        effect = drag.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_SCROLL);
        doc->SetDragSource(false);
    }
    // The source removes its label only when the target reports a move. A copy, a refusal or a
    // cancelled drag leaves the document unchanged.
    if ((effect & DROPEFFECT_MOVE) != 0 && doc->DeleteLabel(name, kind))
        doc->UpdateAllViewsWithProblems(nullptr, kind, name);
}

// ---------------------------------------------------------------------------
// Blocks

LabelBlock::LabelBlock(CLabelView* owner, int index)
    : documentIndex(index),
      view(owner),
      headHandlers{CLabelHeadItem{this, 0}, CLabelHeadItem{this, 1}, CLabelHeadItem{this, 2}},
      placeholderHandlers{CLabelHeadItem{this, 0}, CLabelHeadItem{this, 1},
                          CLabelHeadItem{this, 2}},
      labelHandlers{CLabelItem{this, 0}, CLabelItem{this, 1}, CLabelItem{this, 2}},
      missingHandlers{CLabelVoidItem{this, 0}, CLabelVoidItem{this, 1}, CLabelVoidItem{this, 2}} {}

// The cast accepts labels and missing labels as well as heads, since their handler classes derive
// from CLabelHeadItem. An item without such a handler gives -1.
int LabelBlockOfItem(CLabelView& view, HTREEITEM item) {
    auto* handler = dynamic_cast<CLabelHeadItem*>(view.GetItemObject(item));
    return handler != nullptr && handler->m_pBlock != nullptr ? handler->m_pBlock->documentIndex
                                                              : -1;
}

// ---------------------------------------------------------------------------
// The view

CLabelView::CLabelView(int blockCount) {
    // There is at least one block, even for a count of 0 or less, so block 0 can be used without a
    // test. Blocks are held by pointer because their handlers store the block's address, which
    // must not move when the vector grows.
    for (int i = 0; i < std::max(blockCount, 1); ++i)
        m_blocks.push_back(std::make_unique<LabelBlock>(this, i));
}

CLabelView::~CLabelView() = default;

bool CLabelView::PreCreateWindow(DWORD& style) {
    if (!CTreeViewEx::PreCreateWindow(style)) return false;
    // Without TVS_EDITLABELS the tree refuses EditLabel, on which both renaming and naming a new
    // label rely.
    style |= TVS_EDITLABELS | TVS_SHOWSELALWAYS;
    return true;
}

void CLabelView::OnInitialUpdate() {
    m_dropTarget.Register(this);
    CTreeViewEx::OnInitialUpdate();
}

// Null for an index out of range as well as for a head not yet inserted. The insert and set
// methods below rely on this test before they call GetBlock with the same index.
HTREEITEM CLabelView::GetKindNode(int kind, int block) const {
    if (kind < 0 || kind > 2 || block < 0 || block >= GetBlockCount()) return nullptr;
    return m_blocks[static_cast<std::size_t>(block)]->heads[static_cast<std::size_t>(kind)];
}

HTREEITEM CLabelView::GetPlaceholder(int kind, int block) const {
    if (kind < 0 || kind > 2 || block < 0 || block >= GetBlockCount()) return nullptr;
    return m_blocks[static_cast<std::size_t>(block)]->placeholders[static_cast<std::size_t>(kind)];
}

// The document creates the label first and the tree follows: the item is inserted, the placeholder
// goes, and the new item opens for naming. The label thus exists under its initial name even if
// the user cancels the in-place edit.
void CLabelView::NewLabelInTree(int kind, int block) {
    if (kind < 0 || kind > 2 || block < 0 || block >= GetBlockCount()) return;
    CDataDoc* doc = GetDataDoc(block);
    if (doc == nullptr) return;
    DataEditor::Item* record = doc->NewLabel(kind);
    if (record == nullptr) return;
    const std::string name = record->name;
    const HTREEITEM item = InsertLabelItem(name, record->body.empty(), kind, block);
    UpdatePlaceholder(kind, block);
    CTreeCtrl& tree = GetTreeCtrl();
    // If another name is being edited, the new label is added without being selected, since
    // opening a second editor would end the first.
    if (item != nullptr && tree.GetEditControl() == nullptr) {
        tree.EnsureVisible(item);
        // EnsureVisible may expand the head without a notification, so its folder image is brought
        // up to date here.
        SyncFolderImage(tree, tree.GetParentItem(item));
        tree.SelectItem(item);
        tree.EditLabel(item);
    }
    // This view has already inserted its item and passes itself as the first argument, where the
    // other edits pass null.
    doc->UpdateAllViewsWithProblems(this, kind, name);
}

HTREEITEM CLabelView::FindItemByName(std::string_view name, int kind, int block) {
    const HTREEITEM head = GetKindNode(kind, block);
    if (head == nullptr) return nullptr;
    const HTREEITEM placeholder = GetPlaceholder(kind, block);
    CTreeCtrl& tree = GetTreeCtrl();
    for (HTREEITEM child = tree.GetChildItem(head); child != nullptr;
         child = tree.GetNextSiblingItem(child)) {
        // The placeholder is skipped because its text comes from a resource and could equal a
        // label's name.
        if (child != placeholder && tree.GetItemText(child) == name) return child;
    }
    return nullptr;
}

// Keeps a kind's head from being empty: a placeholder stands there while it has no other child and
// goes when one appears. It has to be called after items of the kind are inserted or removed.
void CLabelView::UpdatePlaceholder(int kind, int block) {
    const HTREEITEM head = GetKindNode(kind, block);
    if (head == nullptr) return;
    LabelBlock& b = GetBlock(block);
    HTREEITEM& placeholder = b.placeholders[static_cast<std::size_t>(kind)];
    CTreeCtrl& tree = GetTreeCtrl();
    // The placeholder may have been deleted with other items, so a stale handle is dropped before
    // it is compared or deleted. `placeholder` is a reference, so the block's own entry changes.
    if (!ItemExists(tree, placeholder)) placeholder = nullptr;
    bool hasLabels = false;
    // The loop ends at the first child that is not the placeholder. Missing items count too, so a
    // head holding just those gets no placeholder.
    for (HTREEITEM child = tree.GetChildItem(head); child != nullptr && !hasLabels;
         child = tree.GetNextSiblingItem(child))
        hasLabels = child != placeholder;
    if (hasLabels && placeholder != nullptr) {
        tree.DeleteItem(placeholder);
        placeholder = nullptr;
    } else if (!hasLabels && placeholder == nullptr) {
        placeholder =
            InsertItemWithData(&b.placeholderHandlers[static_cast<std::size_t>(kind)],
                               kTextAndImages, LoadResString(kIdsLabelPlaceholder),
                               LabelItemImage(kind), LabelItemImage(kind), 0, 0, head, TVI_SORT);
    }
}

HTREEITEM CLabelView::InsertLabelItem(std::string_view name, bool emptyBody, int kind, int block) {
    const HTREEITEM head = GetKindNode(kind, block);
    if (head == nullptr) return nullptr;
    const int image = emptyBody ? EmptyLabelImage(kind) : LabelItemImage(kind);
    return InsertItemWithData(&GetBlock(block).labelHandlers[static_cast<std::size_t>(kind)],
                              kTextAndImages, std::string(name), image, image, 0, 0, head,
                              TVI_SORT);
}

// A missing item gets a CLabelVoidItem handler, so it can be edited or lead to a new label but not
// be renamed, copied or deleted. OnChildNotify also tells it by that class and grays it.
HTREEITEM CLabelView::InsertMissingItem(std::string_view name, int kind, int block) {
    const HTREEITEM head = GetKindNode(kind, block);
    if (head == nullptr) return nullptr;
    return InsertItemWithData(&GetBlock(block).missingHandlers[static_cast<std::size_t>(kind)],
                              kTextAndImages, std::string(name), MissingLabelImage(kind),
                              MissingLabelImage(kind), 0, 0, head, TVI_SORT);
}

// Turns an existing item into a label in place: handler and image change together while the tree
// handle stays valid. SetMissingItem does the reverse.
void CLabelView::SetLabelItem(HTREEITEM item, bool emptyBody, int kind, int block) {
    if (item == nullptr || GetKindNode(kind, block) == nullptr) return;
    const int image = emptyBody ? EmptyLabelImage(kind) : LabelItemImage(kind);
    SetItemWithData(item, &GetBlock(block).labelHandlers[static_cast<std::size_t>(kind)], image,
                    image);
}

void CLabelView::SetMissingItem(HTREEITEM item, int kind, int block) {
    if (item == nullptr || GetKindNode(kind, block) == nullptr) return;
    SetItemWithData(item, &GetBlock(block).missingHandlers[static_cast<std::size_t>(kind)],
                    MissingLabelImage(kind), MissingLabelImage(kind));
}

void CLabelView::RenameFromEdit(HTREEITEM item, const char* typed, int kind, int block) {
    if (typed == nullptr || item == nullptr) return;  // cancelled
    // Trimmed before the comparison with the old name, so adding blanks around a name does not
    // count as a rename.
    const std::string name = TrimLabelName(typed);
    if (name.empty()) return;
    CTreeCtrl& tree = GetTreeCtrl();
    // While the edit is ending, the item still holds its former text, which is the name the
    // document knows.
    const std::string old = tree.GetItemText(item);
    if (name == old) return;
    CDataDoc* doc = GetDataDoc(block);
    if (doc == nullptr) return;
    try {
        if (!doc->RenameLabel(old, name, kind)) return;
    } catch (const DataEditor::CUserException&) {
        // Message 101 has been shown: the user gets the typed text back.
        m_reopenItem = item;
        // The text is copied as typed, untrimmed, because the notification's buffer will be gone
        // when the posted message arrives.
        m_reopenText = typed;
        PostMessage(kMsgReopenEditor);
        return;
    }
    // A rename touches two names: items showing the old one may have lost their label, and the new
    // one may have gained it. Both are therefore updated.
    doc->UpdateAllViewsWithProblems(nullptr, kind, old);
    doc->UpdateAllViewsWithProblems(nullptr, kind, name);
}

void CLabelView::ReopenEditor() {
    CTreeCtrl& tree = GetTreeCtrl();
    const HTREEITEM item = m_reopenItem;
    // Cleared before anything can return, so a stale handle is not kept. The item may have been
    // deleted between the post and this call, hence the test that follows.
    m_reopenItem = nullptr;
    if (!ItemExists(tree, item) || tree.GetEditControl() != nullptr) return;
    tree.EnsureVisible(item);
    SyncFolderImage(tree, tree.GetParentItem(item));
    tree.SelectItem(item);
    CWnd* edit = tree.EditLabel(item);
    if (edit == nullptr) return;
    // The new editor opens with the item's current name; the refused text replaces it and is
    // selected whole, ready to be corrected or overwritten.
    edit->SetWindowText(m_reopenText);
    edit->SendMessage(EM_SETSEL, 0, -1);
    edit->SendMessage(EM_SCROLLCARET);
}

bool CLabelView::PasteInto(CDataDoc& doc, const std::vector<std::uint8_t>& payload) {
    LabelDataSource source;
    source.CacheData(doc.GetClipboardFormat(), payload);
    int kind = 0;
    std::string name;
    try {
        const DataEditor::Item* record = doc.PasteLabel(&source);
        // A null record means that nothing was pasted, and no message is shown for it here.
        if (record == nullptr) return false;
        kind = record->list;
        name = record->name;
    } catch (const std::exception& e) {
        // The data came from outside (another process may have put it
        // there): it is refused whole and the document stays as it was.
        ShowRefusedPaste(e.what());
        return false;
    }
    // Outside the try block, so an exception from updating the views is not reported as a refused
    // paste. That is why kind and name were copied from the record.
    doc.UpdateAllViewsWithProblems(nullptr, kind, name);
    return true;
}

void CLabelView::PasteFromClipboard() {
    CTreeCtrl& tree = GetTreeCtrl();
    CDataDoc* doc = GetDataDocForItem(tree.GetSelectedItem());
    // With no selection, or an item that belongs to no document, the label goes to the first
    // document.
    if (doc == nullptr) doc = GetDataDoc(0);
    if (doc == nullptr) return;
    COleDataObject clipboard;
    clipboard.AttachClipboard();
    const std::optional<ClipboardBytes> bytes = clipboard.GetGlobalData(doc->GetClipboardFormat());
    if (!bytes) {
        ShowRefusedPaste("the clipboard holds no label of this kind");
        return;
    }
    PasteInto(*doc, *bytes);
}

// Paste and the three new-label commands work on the view whatever is selected, so they are
// answered here for both the state query and the command. The rest goes to the base class.
bool CLabelView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    const bool update = code == CN_UPDATE_COMMAND_UI;
    auto* cmdUI = static_cast<CCmdUI*>(extra);
    if (update && cmdUI == nullptr) return CTreeViewEx::OnCmdMsg(id, code, extra, handlerInfo);
    // While a name is being edited, paste is left to the base class, so it does not paste a label
    // in the middle of typing.
    if (id == ID_EDIT_PASTE && m_hWnd != nullptr && GetTreeCtrl().GetEditControl() == nullptr) {
        if (update) {
            CDataDoc* doc = GetDataDocForItem(GetTreeCtrl().GetSelectedItem());
            if (doc == nullptr) doc = GetDataDoc(0);
            cmdUI->Enable(doc != nullptr && IsClipboardFormatAvailable(doc->GetClipboardFormat()));
            return true;
        }
        if (code == CN_COMMAND) {
            PasteFromClipboard();
            return true;
        }
    }
    if (id >= kCmdNewAreaLabel && id <= kCmdNewVertexLabel) {
        if (update) {
            cmdUI->Enable(GetDataDoc(0) != nullptr);
            return true;
        }
        if (code == CN_COMMAND) {
            // The ids follow the order of the label lists, so the distance from the first is the
            // kind: kCmdNewAreaLabel + 1 gives 1, an edge label. These commands use block 0.
            NewLabelInTree(static_cast<int>(id - kCmdNewAreaLabel), 0);
            return true;
        }
    }
    return CTreeViewEx::OnCmdMsg(id, code, extra, handlerInfo);
}

bool CLabelView::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == NM_CUSTOMDRAW) {
            // The tree draws no images: missing labels show in gray text.
            auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(lParam);
            // The tree sends the item stage used below only if the first stage asks for it.
            if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
                *result = CDRF_NOTIFYITEMDRAW;
                return true;
            }
            if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                auto* handler = reinterpret_cast<CTreeViewItem*>(draw->nmcd.lItemlParam);
                // CLabelItem derives from CLabelVoidItem, so the first cast alone would gray real
                // labels too. Heads and placeholders fail the first cast and keep their colour.
                const bool missing = dynamic_cast<CLabelVoidItem*>(handler) != nullptr &&
                                     dynamic_cast<CLabelItem*>(handler) == nullptr;
                // A selected item keeps the highlight's text colour, as gray could be hard to read
                // on it.
                if (missing && (draw->nmcd.uItemState & CDIS_SELECTED) == 0)
                    draw->clrText = GetSysColor(COLOR_GRAYTEXT);
                *result = CDRF_DODEFAULT;
                return true;
            }
            *result = CDRF_DODEFAULT;
            return true;
        }
        if (header->code == TVN_ITEMEXPANDED) {
            const auto* info = reinterpret_cast<const NMTREEVIEW*>(lParam);
            SyncFolderImage(GetTreeCtrl(), info->itemNew.hItem);
            *result = 0;
            return true;
        }
    }
    return CTreeViewEx::OnChildNotify(message, wParam, lParam, result);
}

bool CLabelView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == kMsgReopenEditor) {
        ReopenEditor();
        if (result != nullptr) *result = 0;
        return true;
    }
    return CTreeViewEx::OnWndMsg(message, wParam, lParam, result);
}

// ---------------------------------------------------------------------------
// Dropping

CDataDoc* CLabelView::DropTarget::TargetAt(CPoint point) {
    if (m_view.m_hWnd == nullptr) return nullptr;
    UINT flags = 0;
    const HTREEITEM item = m_view.GetTreeCtrl().HitTest(point, &flags);
    return m_view.GetDataDocForItem(item);
}

DROPEFFECT CLabelView::DropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState,
                                               CPoint point) {
    // Remembered on entry because at the drop the button has already been released and the key
    // state no longer shows it.
    m_view.m_bRightDrag = (keyState & MK_RBUTTON) != 0;
    CDataDoc* first = m_view.GetDataDoc(0);
    // The format is checked once here, and OnDragOver uses the answer at each mouse move without
    // asking the data object again.
    m_view.m_bAcceptable =
        data != nullptr && first != nullptr && data->IsDataAvailable(first->GetClipboardFormat());
    return OnDragOver(wnd, data, keyState, point);
}

DROPEFFECT CLabelView::DropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD keyState,
                                              CPoint point) {
    CDataDoc* doc = m_view.m_bAcceptable ? TargetAt(point) : nullptr;
    if (doc == nullptr || doc->IsDragSource()) return DROPEFFECT_NONE;
    // Shift or Alt asks for a move; without them the drop copies.
    return (keyState & (MK_SHIFT | MK_ALT)) != 0 ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
}

void CLabelView::DropTarget::OnDragLeave(CWnd*) {
    m_view.m_bAcceptable = false;
    m_view.m_bRightDrag = false;
}

DROPEFFECT CLabelView::DropTarget::OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT dropDefault,
                                            DROPEFFECT dropList, CPoint point) {
    // Both flags must be read before OnDragLeave clears them.
    CDataDoc* doc = m_view.m_bAcceptable ? TargetAt(point) : nullptr;
    const bool rightDrag = m_view.m_bRightDrag;
    OnDragLeave(wnd);
    if (doc == nullptr || doc->IsDragSource() || data == nullptr) return DROPEFFECT_NONE;
    DROPEFFECT effect = dropDefault & (DROPEFFECT_COPY | DROPEFFECT_MOVE);
    if (rightDrag) {
        // The user chooses; the menu's command ids are the drop effects.
        CMenu menu;
        CMenu* popup = menu.LoadMenu(kIdmLabelDrop) ? menu.GetSubMenu(0) : nullptr;
        if (popup == nullptr) return DROPEFFECT_NONE;
        CPoint screen = point;
        // The drop point is relative to the view, while the popup menu takes screen coordinates.
        m_view.ClientToScreen(&screen);
        const UINT chosen =
            popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                  screen.x, screen.y, &m_view);
        // TrackPopupMenu returns 0 when the menu is dismissed, which ends as no effect.
        effect =
            (chosen == DROPEFFECT_COPY || chosen == DROPEFFECT_MOVE) ? chosen : DROPEFFECT_NONE;
        // The choice must also be allowed by the source: a move (2) against a list with just copy
        // (1) gives 2 & 1 = 0, so nothing is dropped.
        effect &= dropList;
    }
    if (effect == DROPEFFECT_NONE) return DROPEFFECT_NONE;
    const std::optional<ClipboardBytes> bytes = data->GetGlobalData(doc->GetClipboardFormat());
    if (!bytes) return DROPEFFECT_NONE;
    // The effect is reported only after the paste has succeeded, since a source that is told of a
    // move deletes its label, as BeginDrag does.
    return m_view.PasteInto(*doc, *bytes) ? effect : DROPEFFECT_NONE;
}
