/*
 * Routes a tree control's notifications and the edit commands to the CTreeViewItem objects whose
 * addresses sit in the tree items' data. InsertItemWithData and SetItemWithData store that address
 * and GetItemObject casts it back, so an object has to outlive its tree item. Notifications enter
 * through OnChildNotify, commands through OnCmdMsg; during a label edit the clipboard commands go
 * to the edit control, otherwise to the selected item. Methods that need the control get it from
 * GetTreeCtrl, which refreshes the handle in m_tree. Application services come from one shared
 * TreeViewShell, whose functions are tested before they are called.
 */
#include "ui/tree_view_ex.h"

#include "platform/win/clipboard.h"
#include "platform/win/menu.h"

// Both ranges include their ends: 33003 is an edit command, 33004 is not.
bool IsTreeEditCommand(UINT id) {
    return (id >= kFirstEditCommand && id <= kLastEditCommand) ||
           (id >= kFirstTreeCommand && id <= kLastTreeCommand);
}

const char* AddinContextOfMenu(UINT menuId) {
    if (menuId == kProblemItemMenu) return "Problem";
    if (menuId == kLabelItemMenu) return "Label";
    return "OtherTreeView";
}

// Built on the first call, so it can be filled in whatever the order in which globals are
// initialised.
TreeViewShell& GetTreeViewShell() {
    static TreeViewShell shell;
    return shell;
}

// ---------------------------------------------------------------------------
// CTreeViewItem.

void CTreeViewItem::BeginDrag(NMTREEVIEW*) {}
int CTreeViewItem::BeginLabelEdit(NMTVDISPINFO*) { return 1; }
void CTreeViewItem::EndLabelEdit(NMTVDISPINFO*) {}
void CTreeViewItem::UpdateCommandUI(CCmdUI* cmdUI) {
    if (cmdUI != nullptr) cmdUI->Enable(false);
}
void CTreeViewItem::OnCommand(UINT) {}
int CTreeViewItem::DefaultAction() { return 0; }

// ---------------------------------------------------------------------------
// Selection colours.

void TreeSelectionColours::TakeFromSystem() {
    // The order is fixed by Focused(), UnfocusedAlways() and UnfocusedPlain(), which return
    // offsets 0, 2 and 4: text at the even index, its background right after it.
    colours[0] = GetSysColor(COLOR_HIGHLIGHTTEXT);
    colours[1] = GetSysColor(COLOR_HIGHLIGHT);
    colours[2] = GetSysColor(COLOR_WINDOWTEXT);
    colours[3] = GetSysColor(COLOR_SCROLLBAR);
    colours[4] = GetSysColor(COLOR_WINDOWTEXT);
    colours[5] = GetSysColor(COLOR_WINDOW);
    // Holds until the first focus notification switches the pair. The pointer leads into this
    // object's own array, so a copy of the struct would still point into its source.
    current = UnfocusedAlways();
}

// ---------------------------------------------------------------------------
// CTreeViewEx.

CTreeViewEx::CTreeViewEx() : CCtrlView("SysTreeView32") { m_colours.TakeFromSystem(); }

// m_tree only borrows the view's window; with the handle cleared, destroying this member has no
// window to act on.
CTreeViewEx::~CTreeViewEx() { m_tree.m_hWnd = nullptr; }

CTreeCtrl& CTreeViewEx::GetTreeCtrl() {
    // Set on each call because the window is made after the constructor has run; m_tree would
    // otherwise keep a null or old handle.
    m_tree.m_hWnd = m_hWnd;
    return m_tree;
}

bool CTreeViewEx::PreCreateWindow(DWORD& style) {
    style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS;
    return true;
}

bool CTreeViewEx::CreateView(CWnd* parent, CDocument* doc, UINT id, DWORD style, const RECT& rect) {
    // The style is passed by reference, so what an override adds is in the value handed to the
    // base. False stops before a window is made.
    if (!PreCreateWindow(style)) return false;
    return CCtrlView::CreateView(parent, doc, id, style, rect);
}

void CTreeViewEx::OnInitialUpdate() {
    SetCharsetFont();
    CCtrlView::OnInitialUpdate();
}

void CTreeViewEx::SetCharsetFont() {
    LOGFONT lf;
    const auto* current = reinterpret_cast<const CFont*>(SendMessage(WM_GETFONT));
    if (current != nullptr && current->IsCreated()) {
        current->GetLogFont(&lf);
    } else if (auto* stock = dynamic_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT))) {
        stock->GetLogFont(&lf);
    }
    lf.lfCharSet = DEFAULT_CHARSET;
    // Deleted only after its LOGFONT was read: on a second call the control's current font is
    // m_font itself.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    SetFont(&m_font, true);
}

void CTreeViewEx::OnDestroy() {
    CCtrlView::OnDestroy();
    m_tree.m_hWnd = nullptr;
}

// The object must not be null. Its tree pointer is set before the insertion and its handle after
// it, so a notification sent during the insertion finds m_hItem not yet updated. A failed
// insertion stores and returns null.
HTREEITEM CTreeViewEx::InsertItemWithData(CTreeViewItem* item, UINT mask, const std::string& text,
                                          int image, int selectedImage, UINT state, UINT stateMask,
                                          HTREEITEM parent, HTREEITEM insertAfter) {
    CTreeCtrl& tree = GetTreeCtrl();
    item->m_pTree = &tree;
    const HTREEITEM h =
        tree.InsertItem(mask | TVIF_PARAM, text, image, selectedImage, state, stateMask,
                        reinterpret_cast<LPARAM>(item), parent, insertAfter);
    item->m_hItem = h;
    return h;
}

void CTreeViewEx::SetItemWithData(HTREEITEM hItem, CTreeViewItem* item, int image,
                                  int selectedImage) {
    CTreeCtrl& tree = GetTreeCtrl();
    item->m_pTree = &tree;
    item->m_hItem = hItem;
    // The mask has no TVIF_TEXT, so the empty text passed here leaves the item's label as it is.
    tree.SetItem(hItem, TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE, {}, image, selectedImage, 0,
                 0, reinterpret_cast<LPARAM>(item));
}

CTreeViewItem* CTreeViewEx::GetItemObject(HTREEITEM item) {
    if (item == nullptr) return nullptr;
    // Holds only for items whose data is a CTreeViewItem address or 0; another number would be
    // cast to a pointer just the same.
    return reinterpret_cast<CTreeViewItem*>(GetTreeCtrl().GetItemData(item));
}

CTreeViewItem* CTreeViewEx::GetSelectedItemData() {
    return GetItemObject(GetTreeCtrl().GetSelectedItem());
}

void CTreeViewEx::DeleteChildren(HTREEITEM item) {
    CTreeCtrl& tree = GetTreeCtrl();
    // A child the tree refuses to delete (one already being deleted) ends
    // the loop instead of spinning on it.
    for (HTREEITEM child = tree.GetChildItem(item); child != nullptr;
         child = tree.GetChildItem(item)) {
        if (!tree.DeleteItem(child)) break;
    }
}

// Unlike DeleteChildren, this tries each sibling once and goes on past a refused deletion. The
// answer tells what was there at the start, not whether it could be deleted.
bool TreeDeleteChildren(CTreeCtrl& tree, HTREEITEM item) {
    HTREEITEM child = item != nullptr ? tree.GetChildItem(item) : tree.GetRootItem();
    const bool any = child != nullptr;
    while (child != nullptr) {
        // Read before the deletion, because the handle in `child` is no longer valid after it.
        const HTREEITEM next = tree.GetNextSiblingItem(child);
        tree.DeleteItem(child);
        child = next;
    }
    return any;
}

void CTreeViewEx::RedrawSelectedItem() {
    CTreeCtrl& tree = GetTreeCtrl();
    const HTREEITEM selected = tree.GetSelectedItem();
    CRect r;
    // The last argument chooses the label alone or, with TVS_FULLROWSELECT, the whole row, to
    // match the extent of the highlight. An item in a collapsed branch has no rectangle and needs
    // no redraw.
    if (selected == nullptr ||
        !tree.GetItemRect(selected, &r, (GetStyle() & TVS_FULLROWSELECT) == 0))
        return;
    InvalidateRect(&r, true);
    UpdateWindow();
}

// ---- Notifications ----

bool CTreeViewEx::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY) return CCtrlView::OnChildNotify(message, wParam, lParam, result);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // True means that `result` is the answer the control gets; false leaves the notification to
    // default handling.
    switch (header->code) {
        case TVN_BEGINLABELEDIT: {
            auto* info = reinterpret_cast<NMTVDISPINFO*>(lParam);
            // The notification carries the item's data, so no lookup by handle is needed. An item
            // without an object refuses the edit, since a nonzero answer cancels it.
            CTreeViewItem* item = reinterpret_cast<CTreeViewItem*>(info->item.lParam);
            *result = item != nullptr ? item->BeginLabelEdit(info) : 1;
            return true;
        }
        case TVN_ENDLABELEDIT: {
            auto* info = reinterpret_cast<NMTVDISPINFO*>(lParam);
            if (auto* item = reinterpret_cast<CTreeViewItem*>(info->item.lParam))
                item->EndLabelEdit(info);
            // The item takes the text itself, never the control.
            *result = 0;
            return true;
        }
        case TVN_BEGINDRAG:
        case TVN_BEGINRDRAG: {
            auto* info = reinterpret_cast<NMTREEVIEW*>(lParam);
            // A drag can start on an item that is not selected; selecting it first lets BeginDrag
            // find it as the selection.
            GetTreeCtrl().SelectItem(info->itemNew.hItem);
            if (CTreeViewItem* item = GetItemObject(info->itemNew.hItem)) item->BeginDrag(info);
            *result = 0;
            return true;
        }
        case TVN_DELETEITEM:
            *result = 0;
            return true;
        case NM_RCLICK:
            OnRightClick();
            *result = 0;
            return true;
        case NM_DBLCLK: {
            // The notification brings no position, so the cursor's is used. A hit on the button,
            // the indent or empty space runs no action and answers 0, which lets the control
            // expand as usual.
            CPoint point = GetCursorPos();
            ScreenToClient(&point);
            UINT flags = 0;
            GetTreeCtrl().HitTest(point, &flags);
            CTreeViewItem* item = (flags & TVHT_ONITEM) ? GetSelectedItemData() : nullptr;
            *result = item != nullptr ? item->DefaultAction() : 0;
            return true;
        }
        case NM_RETURN: {
            CTreeViewItem* item = GetSelectedItemData();
            *result = item != nullptr ? item->DefaultAction() : 0;
            return true;
        }
        case NM_SETFOCUS:
            if (GetTreeViewShell().showContextBar)
                GetTreeViewShell().showContextBar(GetContextBarId());
            m_colours.current = m_colours.Focused();
            RedrawSelectedItem();
            *result = 0;
            return true;
        case NM_KILLFOCUS:
            // The style is read at this moment, so a change of TVS_SHOWSELALWAYS after creation is
            // taken into account.
            m_colours.current = m_colours.Unfocused(GetStyle());
            RedrawSelectedItem();
            *result = 0;
            return true;
        default:
            return false;
    }
}

void CTreeViewEx::OnRightClick() {
    CTreeCtrl& tree = GetTreeCtrl();
    if (tree.GetEditControl() != nullptr) return;
    const CPoint screen = GetCursorPos();
    CPoint point = screen;
    ScreenToClient(&point);
    UINT flags = 0;
    const HTREEITEM hit = tree.HitTest(point, &flags);
    if (hit == nullptr || (flags & TVHT_ONITEM) == 0) return;
    // Menu commands act on the selected item (see OnEditRange), so the clicked one has to be
    // selected before the menu opens.
    tree.SelectItem(hit);
    CTreeViewItem* item = GetItemObject(hit);
    if (item == nullptr || item->m_nContextMenu == 0) return;
    const auto menuId = static_cast<UINT>(item->m_nContextMenu);
    TrackItemMenu(menuId, AddinContextOfMenu(menuId), screen);
}

bool CTreeViewEx::LoadItemMenu(UINT menuId, CMenu& menu) { return menu.LoadMenu(menuId); }

void CTreeViewEx::TrackItemMenu(UINT menuId, const std::string& context, CPoint screenPoint) {
    CMenu menu;
    if (!LoadItemMenu(menuId, menu)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    // States are set before the add-in commands are appended: OnCmdMsg answers only CN_COMMAND for
    // those, so this pass could gray them as unhandled if they were already in the menu.
    UpdateMenuCommandUI(popup, this, true);
    if (GetTreeViewShell().addContextMenuCommands)
        GetTreeViewShell().addContextMenuCommands(popup, context);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screenPoint.x, screenPoint.y, this);
}

// ---- Commands ----

bool CTreeViewEx::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // Commands of these ranges end here even when no item is selected; an update without a CCmdUI
    // goes on to the base class.
    if (IsTreeEditCommand(id)) {
        if (code == CN_COMMAND) {
            OnEditRange(id);
            return true;
        }
        if (code == CN_UPDATE_COMMAND_UI && extra != nullptr) {
            OnUpdateEditRange(static_cast<CCmdUI*>(extra));
            return true;
        }
    }
    if (id >= kFirstAddinCommand && id <= kLastAddinCommand && code == CN_COMMAND) {
        if (GetTreeViewShell().executeAddinCommand)
            GetTreeViewShell().executeAddinCommand(*this, id);
        return true;
    }
    return CCtrlView::OnCmdMsg(id, code, extra, handlerInfo);
}

void CTreeViewEx::OnEditRange(UINT id) {
    if (CWnd* edit = GetTreeCtrl().GetEditControl()) {
        switch (id) {
            case ID_EDIT_CLEAR:
                // A Delete key press rather than WM_CLEAR: the edit then removes the selection or,
                // with none, the character after the caret.
                edit->SendMessage(WM_KEYDOWN, VK_DELETE, 1);
                // The two top bits say that the key was down and is being released; the low 1 is
                // the repeat count.
                edit->SendMessage(WM_KEYUP, VK_DELETE, static_cast<LPARAM>(0xC0000001u));
                return;
            case ID_EDIT_COPY:
                edit->SendMessage(WM_COPY);
                return;
            case ID_EDIT_CUT:
                edit->SendMessage(WM_CUT);
                return;
            case ID_EDIT_PASTE:
                edit->SendMessage(WM_PASTE);
                return;
            case ID_EDIT_SELECT_ALL:
                edit->SendMessage(EM_SETSEL, 0, -1);
                return;
            case ID_EDIT_UNDO:
                edit->SendMessage(EM_UNDO);
                return;
            default:
                // Other ids of the ranges, such as 33001, go to the selected item even during an
                // edit.
                break;
        }
    }
    if (CTreeViewItem* item = GetSelectedItemData()) item->OnCommand(id);
}

void CTreeViewEx::OnUpdateEditRange(CCmdUI* cmdUI) {
    if (CWnd* edit = GetTreeCtrl().GetEditControl()) {
        switch (cmdUI->m_nID) {
            case ID_EDIT_CLEAR:
            case ID_EDIT_SELECT_ALL:
                cmdUI->Enable(true);
                return;
            case ID_EDIT_COPY:
            case ID_EDIT_CUT: {
                DWORD start = 0, end = 0;
                edit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                  reinterpret_cast<LPARAM>(&end));
                // Equal ends mean a bare caret with nothing to copy. With "abc" fully selected the
                // ends are 0 and 3, and the command is enabled.
                cmdUI->Enable(start != end);
                return;
            }
            case ID_EDIT_PASTE:
                cmdUI->Enable(IsClipboardFormatAvailable(CF_TEXT));
                return;
            case ID_EDIT_UNDO:
                cmdUI->Enable(edit->SendMessage(EM_CANUNDO) != 0);
                return;
            default:
                break;
        }
    }
    // With no item selected there is nothing to act on.
    if (CTreeViewItem* item = GetSelectedItemData()) {
        item->UpdateCommandUI(cmdUI);
    } else {
        cmdUI->Enable(false);
    }
}
