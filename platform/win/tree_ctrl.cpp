/*
 * Implements the tree view control: a Qt tree widget holds the rows and their order, while a map
 * of nodes keyed by handle holds what the owner set on each item. A CTreeCtrl call is sent as a
 * window message, TreeControlProc finds the LayerTree behind the window, and Handle carries the
 * message out and stores the answer. Changes, drawing and texts that are not kept are put to the
 * parent as notifications, whose handlers may delete items or destroy the window while a method
 * runs. Methods therefore carry handles across a notification and then check Alive and Find again
 * before going on. Painting goes from paintEvent through the toolkit to drawRow, once per row, and
 * shares the parent's first answer through m_paintAnswer.
 */
#include "platform/win/tree_ctrl.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/image_list.h"
#include "platform/win/item_view_mouse.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/window_record.h"

namespace {

// Pixels between a label's text and the edges of its rectangle.
constexpr int kLabelPadding = 2;
// The indent of each level, as the system's trees use at 96 dpi.
constexpr int kDefaultIndent = 19;
// The label edit's id among the tree's children.
constexpr UINT kLabelEditId = 1;
// Function keys have consecutive codes, so F2 is the one after VK_F1.
constexpr UINT kVkF2 = VK_F1 + 1;
// The buffer a request for a text offers the parent (bytes).
constexpr int kTreeDispInfoBuffer = 1024;

// Handles count up and are never reused, so a stale handle can only miss.
HTREEITEM NewHandle() {
    // The counter is shared by the trees of the process, so a handle taken from one tree is not
    // found in another. The first handle is 16, the next 32; starting above zero keeps null free
    // to mean no item.
    static std::uintptr_t next = 0;
    next += 16;
    return reinterpret_cast<HTREEITEM>(next);
}

// These values name places, not items. Find turns them away before the map is searched, so a
// caller has to handle TVI_ROOT itself where the root makes sense.
bool IsSpecialHandle(HTREEITEM h) {
    return h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST || h == TVI_SORT;
}

// The layer's record of one item. The toolkit item owns the place in the tree and the expanded
// state; this record holds the rest. The two point at each other: `item` leads to the row, and the
// handle stored in the row's user data leads back here through the map.
struct TreeNode {
    HTREEITEM handle = nullptr;
    QTreeWidgetItem* item = nullptr;
    std::string text;
    bool textCallback = false;  // the text is asked of the parent each time
    int image = 0;
    int selectedImage = 0;
    int children = 0;  // cChildren: 1 shows a button before children exist
    // The expanded bit is stripped whenever this field is written from outside and is added again
    // by StateOf, so there is one source for it. The selected and drop-highlight bits are set by
    // SelectCaret and Select.
    UINT state = 0;    // TVIS_ bits; TVIS_EXPANDED follows the toolkit item
    LPARAM param = 0;
    // Set by DeleteNode before the parent is told. From then on a second deletion of the item is
    // refused, and Insert puts no children under it.
    bool deleting = false;
    // Measured label width and the font generation it was measured with.
    int labelWidth = -1;
    // A width counts as current while this equals the tree's m_fontGeneration. That starts at 0,
    // so a new node with -1 is measured the first time its width is needed.
    int widthGeneration = -1;
};

class LayerTree;

// Rows are drawn by LayerTree::drawRow; the delegate only sizes them.
class RowDelegate : public QStyledItemDelegate {
  public:
    explicit RowDelegate(LayerTree* tree);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}

  private:
    // The tree is also the delegate's QObject parent, so the delegate goes when the tree goes and
    // this pointer does not outlive its target.
    LayerTree* m_tree;
};

// The widget behind a tree window. It uses the toolkit for layout, scrolling and expansion, but
// does selection, input, drawing and label editing itself, driven by the messages that reach
// Handle.
class LayerTree final : public QTreeWidget {
  public:
    LayerTree(HWND hwnd, QWidget* parent);

    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The band is only stored here; paintEvent draws it over the rows. The whole viewport is
    // repainted because the old band has to vanish as well as the new one appear.
    void SetBand(const QRect& band) {
        if (band == m_band) return;
        m_band = band;
        viewport()->update();
    }
    // Lets TreeLabelEditProc tell the edit of the running label edit from another child window of
    // the tree.
    HWND EditHandle() const { return m_edit; }
    std::unique_ptr<CImageList> DragImage(HTREEITEM h) const;
    bool EndEdit(bool cancel);
    QSize RowSize(const QModelIndex& index) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The layer's messages carry mouse and keys (see Handle): the toolkit's
    // own item-view behaviour is switched off.
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void mouseMoveEvent(QMouseEvent*) override {}
    void keyPressEvent(QKeyEvent*) override {}
    void keyReleaseEvent(QKeyEvent*) override {}
    bool event(QEvent* event) override;

  private:
    // A button press that may still become a click or a drag. MouseDown fills it; it ends in
    // MouseUp as a click, in MouseMove as a drag, or in DeleteNode when its item is deleted.
    // `onItem` says whether the press fell where it can select or drag.
    struct Press {
        bool active = false;
        bool right = false;
        bool onItem = false;
        HTREEITEM item = nullptr;
        CPoint point;
    };

    // Asked after each step that may have run the parent's code: a handler can destroy the window,
    // and then nothing of the tree should be touched and no further note sent.
    bool Alive() const { return WindowLayer::Live(m_hwnd) != nullptr; }
    // A window that is gone reads as having no styles, so style tests made after its end come out
    // false.
    DWORD Style() const {
        HWND__* r = WindowLayer::Live(m_hwnd);
        return r != nullptr ? r->style : 0;
    }
    LRESULT Notify(NMHDR* header) const { return WindowLayer::NotifyParent(m_hwnd, header); }
    LRESULT NotifyCode(UINT code) const {
        NMHDR header{nullptr, 0, code};
        return Notify(&header);
    }

    // ---- Items ----
    TreeNode* Find(HTREEITEM h) const {
        // Null is the normal answer for an item that has been deleted. A TreeNode pointer is good
        // only until the next notification; after that the handle is looked up here again.
        if (h == nullptr || IsSpecialHandle(h)) return nullptr;
        const auto it = m_nodes.find(h);
        return it != m_nodes.end() ? it->second.get() : nullptr;
    }
    // The way from a toolkit item to its record goes through the stored handle and the map, so an
    // item whose record is already erased yields null and not a dangling pointer.
    TreeNode* NodeOf(const QTreeWidgetItem* item) const {
        if (item == nullptr) return nullptr;
        return Find(reinterpret_cast<HTREEITEM>(
            static_cast<std::uintptr_t>(item->data(0, Qt::UserRole).toULongLong())));
    }
    // A null parent stands for the top level. The toolkit returns null for an index out of range,
    // and callers rely on that when they ask for index + 1 or index - 1 at either end.
    QTreeWidgetItem* ChildAt(QTreeWidgetItem* parent, int index) const {
        return parent != nullptr ? parent->child(index) : topLevelItem(index);
    }
    int ChildCount(QTreeWidgetItem* parent) const {
        return parent != nullptr ? parent->childCount() : topLevelItemCount();
    }
    // A promised child counts like a real one. That lets an item show a button and accept an
    // expansion before it has children, so the parent can insert them when TVN_ITEMEXPANDING
    // arrives.
    bool HasChildren(const TreeNode* n) const {
        return n->item->childCount() > 0 || n->children > 0;
    }
    bool IsExpanded(const TreeNode* n) const { return n->item->isExpanded(); }
    int Depth(const TreeNode* n) const {
        int depth = 0;
        for (QTreeWidgetItem* p = n->item->parent(); p != nullptr; p = p->parent()) ++depth;
        return depth;
    }
    UINT StateOf(const TreeNode* n) const {
        // The stored bit is masked out first, so the toolkit's own expanded state decides even if
        // the node held a stale one.
        UINT state = n->state & ~TVIS_EXPANDED;
        if (IsExpanded(n)) state |= TVIS_EXPANDED;
        return state;
    }
    // An item counts as inside itself. DeleteNode needs that, since the caret or the edit may be
    // on the deleted item; Expand rules the item itself out separately.
    bool IsInside(const TreeNode* n, const TreeNode* ancestor) const {
        for (QTreeWidgetItem* i = n->item; i != nullptr; i = i->parent())
            if (i == ancestor->item) return true;
        return false;
    }
    // Whether every ancestor is expanded (the item has a row).
    bool IsShown(const TreeNode* n) const {
        for (QTreeWidgetItem* p = n->item->parent(); p != nullptr; p = p->parent())
            if (!p->isExpanded()) return false;
        return true;
    }
    // The first top-level item has no ancestors, so it has a row whenever it exists. In an empty
    // tree this is null.
    TreeNode* FirstShown() const { return NodeOf(topLevelItem(0)); }
    TreeNode* LastShown() const;
    TreeNode* NextShown(const TreeNode* n) const;
    TreeNode* PrevShown(const TreeNode* n) const;
    TVITEM Describe(const TreeNode* n) const;

    // What an item shows: its text and images, asked of the parent where
    // they are not kept (TVN_GETDISPINFO).
    struct Shown {
        std::string text;
        int image = 0;
        int selectedImage = 0;
    };
    Shown Ask(TreeNode* n, UINT mask) const;
    // For a callback text this sends TVN_GETDISPINFO, so the parent's code may run during what
    // looks like a plain read. Callers that go on using the node look it up again first.
    std::string TextOf(TreeNode* n) const {
        return n->textCallback ? Ask(n, TVIF_TEXT).text : n->text;
    }
    // The image a row shows (the selected one while selected).
    int ImageOf(TreeNode* n, bool selected) const;

    HTREEITEM Insert(const TVINSERTSTRUCT& insert);
    bool Delete(HTREEITEM h);
    bool DeleteNode(TreeNode* top);
    bool GetItem(TVITEM* item) const;
    bool SetItem(const TVITEM& item);
    void SetText(TreeNode* n, const char* text);
    HTREEITEM NextItem(HTREEITEM h, UINT code) const;

    // ---- Selection and expansion ----
    bool SelectCaret(HTREEITEM h, UINT action);
    bool Select(HTREEITEM h, UINT code);
    bool Expand(TreeNode* n, UINT code, bool byUser);
    void RevealAncestors(TreeNode* n);
    void EnsureShown(TreeNode* n);

    // ---- Geometry (client coordinates) ----
    QPoint ViewportOffset() const { return viewport()->geometry().topLeft(); }
    // A height set by message wins. Otherwise the taller of font and images decides: a default of
    // 17 with 16-pixel images gives 17, with 32-pixel images 32.
    int ItemHeight() const {
        if (m_itemHeight > 0) return m_itemHeight;
        return std::max(m_defaultHeight, m_images != nullptr ? m_images->GetIconSize().cy : 0);
    }
    // The room the images take left of every label.
    int ImageWidth() const { return m_images != nullptr ? m_images->GetIconSize().cx : 0; }
    int LabelWidth(TreeNode* n) const;
    // The row's cell (after the indent) and label in viewport coordinates;
    // false when the item has no row.
    bool RowGeometry(TreeNode* n, QRect* row, int* cellLeft, QRect* label) const;
    HTREEITEM HitTest(TVHITTESTINFO* info) const;
    bool ItemRect(HTREEITEM h, bool textOnly, RECT* out) const;
    void UpdateItem(TreeNode* n);

    // ---- Input ----
    void MouseDown(bool right, CPoint point);
    void MouseMove(WPARAM flags, CPoint point);
    void MouseUp(bool right);
    void DoubleClick(CPoint point);
    void KeyDown(UINT key);
    void Char(UINT ch);

    // ---- Label editing ----
    HWND EditLabel(HTREEITEM h);

    // ---- Tips ----
    HWND EnsureTip();
    // The pointer rests at a client point: the tip shows over the label
    // there when the label is not wholly in the window, else it hides.
    void ShowTipAt(CPoint point);
    void HideTip();

    // ---- Fonts and colours ----
    void SyncStyle();
    void SyncFont();
    COLORREF TextColour() const {
        return m_textColour != CLR_INVALID ? m_textColour : GetSysColor(COLOR_WINDOWTEXT);
    }
    COLORREF BkColour() const {
        return m_bkColour != CLR_INVALID ? m_bkColour : GetSysColor(COLOR_WINDOW);
    }
    void Relayout();
    void DrawItemDefault(CDC& dc, TreeNode* n, const QRect& rowClient, int cellLeftClient,
                         const QRect& labelClient, COLORREF text, COLORREF back) const;

    HWND m_hwnd;
    std::unordered_map<HTREEITEM, std::unique_ptr<TreeNode>> m_nodes;
    HTREEITEM m_caret = nullptr;
    HTREEITEM m_dropHilite = nullptr;
    Press m_press;
    HWND m_edit = nullptr;
    HTREEITEM m_editItem = nullptr;
    // True while EndEdit runs. Its notification, its focus change and the destruction of the edit
    // can each lead to another request to end the edit, which EndEdit then refuses.
    bool m_ending = false;
    int m_itemHeight = 0;  // 0: the font's default
    int m_defaultHeight = 16;
    COLORREF m_textColour = CLR_INVALID;
    COLORREF m_bkColour = CLR_INVALID;
    // The parent's answer to the pre-paint note of the current paint. paintEvent stores it and
    // drawRow reads it to learn whether the parent wants a note per row.
    mutable LRESULT m_paintAnswer = 0;
    // The items being asked of the parent right now (a parent asking back
    // for the same item gets an empty answer).
    mutable std::vector<HTREEITEM> m_asking;
    CImageList* m_images = nullptr;  // the normal image list, the caller's
    // The tip window (owned by the tree as a window) and the item it shows.
    HWND m_tip = nullptr;
    // Null while no tip is up. WM_MOUSEMOVE moves the tip along only when this is set, so the
    // first tip has to come from the resting-pointer event.
    HTREEITEM m_tipItem = nullptr;
    // An owner's band over the rows, client coordinates (empty: none).
    QRect m_band;

    // The font: the CFont the window was given (or the stock one), the
    // LOGFONT copies drawn with, and a context that measures labels.
    const void* m_fontObject = nullptr;
    // Kept beside the object's address because a CFont can be deleted and created anew in place.
    // The address is then unchanged and only the handle shows that the font is another one.
    const void* m_fontValue = nullptr;
    // Forces the first SyncFont through. Without it a window with no font of its own would match
    // the initial null pointers and be left without a measuring font.
    bool m_fontReady = false;
    // Raised by Relayout. Label widths measured under an older number are measured again when next
    // asked for, which spares a walk over the nodes.
    int m_fontGeneration = 0;
    CFont m_font;
    CFont m_boldFont;
    mutable CDC m_measure;
};

RowDelegate::RowDelegate(LayerTree* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return m_tree->RowSize(index);
}

LayerTree::LayerTree(HWND hwnd, QWidget* parent) : QTreeWidget(parent), m_hwnd(hwnd) {
    setColumnCount(1);
    setHeaderHidden(true);
    // The column is as wide as its widest label, so a label wider than the
    // window scrolls into view instead of being cut off.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Selection is kept as TVIS_SELECTED in the nodes and painted by drawRow. With the toolkit's
    // own selection on there would be two states to keep equal.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    // DoubleClick expands items itself after asking the parent. If the toolkit did so too, one
    // double click would toggle twice.
    setExpandsOnDoubleClick(false);
    setTabKeyNavigation(false);
    setDragEnabled(false);
    setAcceptDrops(false);
    setAutoScroll(false);
    setIndentation(kDefaultIndent);
    setItemDelegate(new RowDelegate(this));
    // Mouse and tip events are delivered to the viewport and not to the tree widget, so the tree
    // has to filter them there to turn them into window messages.
    viewport()->installEventFilter(this);
    // Moves without a button reach the tree too: its tips follow them.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The measuring context must exist before SyncFont, which selects the font into it to learn
    // the row height, and then lays the rows out with widths measured in it.
    m_measure.CreateCompatibleDC(nullptr);
    SyncStyle();
    SyncFont();
}

// ---------------------------------------------------------------------------
// Items.

TreeNode* LayerTree::LastShown() const {
    // Goes from the last top-level item down through last children for as long as they are
    // expanded. In an empty tree the index is -1, the toolkit returns null and so does this.
    TreeNode* n = NodeOf(topLevelItem(topLevelItemCount() - 1));
    while (n != nullptr && IsExpanded(n) && n->item->childCount() > 0)
        n = NodeOf(n->item->child(n->item->childCount() - 1));
    return n;
}

// The next row in reading order: the first child of an expanded item, else the next sibling of the
// item or of its nearest ancestor that has one. With A expanded over A1 and A2, and B after A, the
// order is A, A1, A2, B: A2 has no next sibling, so the climb reaches A and finds B. Null after
// the last row.
TreeNode* LayerTree::NextShown(const TreeNode* n) const {
    if (IsExpanded(n) && n->item->childCount() > 0) return NodeOf(n->item->child(0));
    for (QTreeWidgetItem* i = n->item; i != nullptr; i = i->parent()) {
        QTreeWidgetItem* parent = i->parent();
        const int index = parent != nullptr ? parent->indexOfChild(i) : indexOfTopLevelItem(i);
        if (index + 1 < ChildCount(parent)) return NodeOf(ChildAt(parent, index + 1));
    }
    return nullptr;
}

// The mirror of NextShown. A first child is preceded by its parent, and the first top-level item
// by nothing, since NodeOf(nullptr) is null. Otherwise it is the previous sibling, or the deepest
// last child under it while the chain is expanded.
TreeNode* LayerTree::PrevShown(const TreeNode* n) const {
    QTreeWidgetItem* parent = n->item->parent();
    const int index =
        parent != nullptr ? parent->indexOfChild(n->item) : indexOfTopLevelItem(n->item);
    if (index == 0) return NodeOf(parent);
    TreeNode* p = NodeOf(ChildAt(parent, index - 1));
    while (p != nullptr && IsExpanded(p) && p->item->childCount() > 0)
        p = NodeOf(p->item->child(p->item->childCount() - 1));
    return p;
}

// Fills the item part of a notification from what the node stores, without asking the parent, so
// an image may go out as I_IMAGECALLBACK. A null node gives a blank item, which is how a note says
// there was no old or no new caret.
TVITEM LayerTree::Describe(const TreeNode* n) const {
    TVITEM item;
    if (n == nullptr) return item;
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = n->handle;
    item.state = StateOf(n);
    item.stateMask = 0xFFFF;
    item.iImage = n->image;
    item.iSelectedImage = n->selectedImage;
    item.cChildren = HasChildren(n) ? 1 : 0;
    item.lParam = n->param;
    return item;
}

// Works out parent and position first and makes the node only when both are good, so a refused
// insertion returns null and leaves the tree as it was.
HTREEITEM LayerTree::Insert(const TVINSERTSTRUCT& insert) {
    QTreeWidgetItem* parent = nullptr;
    if (insert.hParent != nullptr && insert.hParent != TVI_ROOT) {
        TreeNode* p = Find(insert.hParent);
        if (p == nullptr || p->deleting) return nullptr;
        parent = p->item;
    }
    const TVITEM& in = insert.item;
    // LPSTR_TEXTCALLBACK is a marker and not a readable string. It has to be recognised by its
    // pointer value before the text is copied.
    const bool callback = (in.mask & TVIF_TEXT) && in.pszText == LPSTR_TEXTCALLBACK;
    const std::string text =
        (in.mask & TVIF_TEXT) && in.pszText != nullptr && !callback ? in.pszText : "";
    const int count = ChildCount(parent);
    int at = count;
    const HTREEITEM after = insert.hInsertAfter;
    if (after == TVI_FIRST) {
        at = 0;
    } else if (after == TVI_SORT) {
        // The new item goes before the first sibling that sorts after it, ignoring case, so equal
        // texts keep the order they were inserted in. Putting "banana" among "apple" and "Cherry"
        // stops at "Cherry" and gives place 1. The siblings are taken to be in order already, and
        // one with a callback text is asked of the parent.
        const QString key = QString::fromStdString(text);
        for (int i = 0; i < count; ++i) {
            TreeNode* sibling = NodeOf(ChildAt(parent, i));
            if (sibling != nullptr &&
                QString::fromStdString(TextOf(sibling)).compare(key, Qt::CaseInsensitive) > 0) {
                at = i;
                break;
            }
        }
    } else if (after != nullptr && after != TVI_LAST) {
        TreeNode* a = Find(after);
        // An anchor that is gone, or lies under another parent, names no place.
        if (a == nullptr || a->item->parent() != parent) return nullptr;
        // The place after the anchor: an anchor at index 2 puts the new item at 3.
        at = (parent != nullptr ? parent->indexOfChild(a->item) : indexOfTopLevelItem(a->item)) + 1;
    }

    auto node = std::make_unique<TreeNode>();
    node->handle = NewHandle();
    node->text = text;
    node->textCallback = callback;
    if (in.mask & TVIF_IMAGE) node->image = in.iImage;
    if (in.mask & TVIF_SELECTEDIMAGE) node->selectedImage = in.iSelectedImage;
    if (in.mask & TVIF_PARAM) node->param = in.lParam;
    if (in.mask & TVIF_CHILDREN) node->children = in.cChildren;
    // State bits outside stateMask are dropped. The expanded bit is left out too, and applied to
    // the toolkit item further down.
    if (in.mask & TVIF_STATE) node->state = in.state & in.stateMask & ~TVIS_EXPANDED;
    // Made without a parent, because the parent constructors would append it; the insertion below
    // puts it at the place worked out above. From then on the toolkit's tree owns the item and the
    // map owns the node.
    node->item = new QTreeWidgetItem();
    node->item->setData(
        0, Qt::UserRole,
        QVariant::fromValue<qulonglong>(reinterpret_cast<std::uintptr_t>(node->handle)));
    node->item->setText(0, QString::fromStdString(text));
    if (node->children > 0) node->item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    if (parent != nullptr) {
        parent->insertChild(at, node->item);
    } else {
        insertTopLevelItem(at, node->item);
    }
    const HTREEITEM handle = node->handle;
    TreeNode* raw = node.get();
    m_nodes.emplace(handle, std::move(node));
    // The toolkit needs an item to be in a tree before it can be expanded, so this comes after the
    // insertion. The parent gets no expansion note for it.
    if ((in.mask & TVIF_STATE) && (in.stateMask & TVIS_EXPANDED) && (in.state & TVIS_EXPANDED))
        raw->item->setExpanded(true);
    return handle;
}

// Null and TVI_ROOT both mean the whole tree, which is emptied from the first top-level item on. A
// window destroyed on the way counts as success; an item already being deleted by an outer call
// ends the loop with false.
bool LayerTree::Delete(HTREEITEM h) {
    if (h == nullptr || h == TVI_ROOT) {
        // Emptying the tree leaves no item to move the caret to.
        m_caret = nullptr;
        while (topLevelItemCount() > 0) {
            TreeNode* top = NodeOf(topLevelItem(0));
            if (top == nullptr || !DeleteNode(top)) return false;
            if (!Alive()) return true;
        }
        return true;
    }
    TreeNode* n = Find(h);
    return n != nullptr && DeleteNode(n);
}

// Deletes an item with all that lies under it: collect, mark, end a label edit inside it, tell the
// parent of each item, then drop records and rows, and last move the caret. The parent is told
// while the records still exist, so its handler can still read the items by handle.
bool LayerTree::DeleteNode(TreeNode* top) {
    // The items under `top`, children before their parent.
    std::vector<HTREEITEM> doomed;
    bool busy = false;
    const auto collect = [&](auto&& self, TreeNode* n) -> void {
        busy = busy || n->deleting;
        for (int i = 0; i < n->item->childCount(); ++i)
            if (TreeNode* child = NodeOf(n->item->child(i))) self(self, child);
        doomed.push_back(n->handle);
    };
    collect(collect, top);
    // An item already being deleted (a TVN_DELETEITEM handler deleting it
    // again, or its ancestor) is left to the deletion that owns it.
    if (busy) return false;
    // The marks are set on the whole subtree before the first notification, so a handler that
    // deletes one of these items again gets false instead of starting a second deletion.
    for (HTREEITEM h : doomed) Find(h)->deleting = true;

    const HTREEITEM topHandle = top->handle;
    // An edit open inside the subtree is cancelled first, while its item can still be named in
    // TVN_ENDLABELEDIT. That note runs the parent's code, hence the new lookup after it.
    if (TreeNode* editing = Find(m_editItem); editing != nullptr && IsInside(editing, top))
        EndEdit(true);
    top = Find(topHandle);
    if (top == nullptr) return true;
    TreeNode* caret = Find(m_caret);
    const bool caretGoes = caret != nullptr && IsInside(caret, top);
    // The heir of the caret is the next sibling, else the previous one, else the parent. Deleting
    // B from A, B, C picks C; deleting C from A, B, C picks B; deleting a lone child picks its
    // parent. It is kept as a handle, since the notes that follow may delete it.
    HTREEITEM successor = nullptr;
    if (caretGoes) {
        QTreeWidgetItem* parent = top->item->parent();
        const int index =
            parent != nullptr ? parent->indexOfChild(top->item) : indexOfTopLevelItem(top->item);
        if (TreeNode* next = NodeOf(ChildAt(parent, index + 1))) {
            successor = next->handle;
        } else if (TreeNode* previous = NodeOf(ChildAt(parent, index - 1))) {
            successor = previous->handle;
        } else if (TreeNode* up = NodeOf(parent)) {
            successor = up->handle;
        }
    }

    for (HTREEITEM h : doomed) {
        TreeNode* n = Find(h);
        if (n == nullptr) continue;
        NMTREEVIEW note;
        note.hdr.code = TVN_DELETEITEM;
        note.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        note.itemOld.hItem = h;
        note.itemOld.lParam = n->param;
        Notify(&note.hdr);
        if (!Alive()) return true;
    }
    top = Find(topHandle);
    if (top == nullptr) return true;
    QTreeWidgetItem* item = top->item;
    // Caret, drop highlight and press are cleared together with the records, so none of them keeps
    // the handle of an item that is gone.
    for (HTREEITEM h : doomed) {
        if (m_caret == h) m_caret = nullptr;
        if (m_dropHilite == h) m_dropHilite = nullptr;
        if (m_press.item == h) m_press = Press{};
        m_nodes.erase(h);
    }
    // One delete is enough: a toolkit item deletes its children with it. The records went first,
    // so a lookup made while the rows disappear finds nothing and not half a node.
    delete item;
    // The caret moves only after the rows are gone, so the parent sees the final tree when it
    // handles the selection notes. The old item in those notes is blank, because m_caret was
    // cleared above.
    if (caretGoes && successor != nullptr) SelectCaret(successor, TVC_UNKNOWN);
    if (Alive()) viewport()->update();
    return true;
}

// Sends TVN_GETDISPINFO for the parts named in `mask` and returns the parent's answer. The node
// may be gone afterwards, so what follows works on the handle and the local copies.
LayerTree::Shown LayerTree::Ask(TreeNode* n, UINT mask) const {
    Shown shown;
    const HTREEITEM h = n->handle;
    if (std::find(m_asking.begin(), m_asking.end(), h) != m_asking.end()) return shown;
    m_asking.push_back(h);
    std::vector<char> buffer(static_cast<std::size_t>(kTreeDispInfoBuffer), '\0');
    NMTVDISPINFO info;
    info.hdr.code = TVN_GETDISPINFO;
    // Describe supplies handle, state and param so the parent can recognise the item; the mask is
    // then replaced to say what is wanted. An image the parent does not fill in keeps the stored
    // number.
    info.item = Describe(n);
    info.item.mask = mask;
    info.item.pszText = buffer.data();
    info.item.cchTextMax = kTreeDispInfoBuffer;
    Notify(&info.hdr);
    m_asking.erase(std::find(m_asking.begin(), m_asking.end(), h));
    if (mask & TVIF_TEXT) {
        const char* text = info.item.pszText;
        // The parent may answer in two ways: write into the buffer offered, or point pszText at a
        // string of its own. The last byte of the buffer is set to zero so that a full buffer
        // still ends. A foreign pointer is copied at once, and the callback marker counts as no
        // text.
        if (text == buffer.data()) {
            buffer.back() = '\0';
            shown.text = buffer.data();
        } else if (text != nullptr && text != LPSTR_TEXTCALLBACK) {
            shown.text = text;
        }
    }
    shown.image = info.item.iImage;
    shown.selectedImage = info.item.iSelectedImage;
    // The parent may keep its answer in the item from now on; it may also
    // have deleted the item while it answered.
    if ((info.item.mask & TVIF_DI_SETITEM) && Alive()) {
        if (TreeNode* kept = Find(h)) {
            // Only a part that is still a callback is replaced, so a text or image the parent set
            // explicitly while it answered is not overwritten by this older answer.
            if ((mask & TVIF_TEXT) && kept->textCallback) {
                kept->textCallback = false;
                kept->text = shown.text;
                kept->labelWidth = -1;
            }
            if ((mask & TVIF_IMAGE) && kept->image == I_IMAGECALLBACK) kept->image = shown.image;
            if ((mask & TVIF_SELECTEDIMAGE) && kept->selectedImage == I_IMAGECALLBACK)
                kept->selectedImage = shown.selectedImage;
        }
    }
    return shown;
}

// Returns the stored number, or asks the parent when it is I_IMAGECALLBACK, for the one image that
// is needed and not both.
int LayerTree::ImageOf(TreeNode* n, bool selected) const {
    const int image = selected ? n->selectedImage : n->image;
    if (image != I_IMAGECALLBACK) return image;
    const Shown shown = Ask(n, selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE);
    return selected ? shown.selectedImage : shown.image;
}

bool LayerTree::GetItem(TVITEM* item) const {
    if (item == nullptr) return false;
    TreeNode* n = Find(item->hItem);
    if (n == nullptr) return false;
    // What the item does not keep is asked for, all at once.
    UINT asked = 0;
    if ((item->mask & TVIF_TEXT) && n->textCallback) asked |= TVIF_TEXT;
    if ((item->mask & TVIF_IMAGE) && n->image == I_IMAGECALLBACK) asked |= TVIF_IMAGE;
    if ((item->mask & TVIF_SELECTEDIMAGE) && n->selectedImage == I_IMAGECALLBACK)
        asked |= TVIF_SELECTEDIMAGE;
    // The question may have run code that deleted the item, so the node is looked up afresh before
    // its fields are read. The caller's structure is filled only after that.
    const HTREEITEM h = n->handle;
    const Shown shown = asked != 0 ? Ask(n, asked) : Shown{};
    if ((n = Find(h)) == nullptr) return false;
    if (item->mask & TVIF_TEXT) {
        const std::string& text = (asked & TVIF_TEXT) ? shown.text : n->text;
        if (item->pszText != nullptr && item->cchTextMax > 0) {
            // Cut at a character boundary, so the copy stays valid UTF-8.
            std::size_t length =
                std::min<std::size_t>(text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
            // With cchTextMax 3 and the four bytes of "aéb", length starts at 2. Byte 2 is the
            // second half of the é, so length drops to 1 and the copy is "a". When the whole text
            // fits, length equals the size and the loop does not run.
            while (length > 0 && length < text.size() &&
                   (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
                --length;
            std::memcpy(item->pszText, text.data(), length);
            item->pszText[length] = '\0';
        }
    }
    if (item->mask & TVIF_IMAGE) item->iImage = (asked & TVIF_IMAGE) ? shown.image : n->image;
    if (item->mask & TVIF_SELECTEDIMAGE)
        item->iSelectedImage =
            (asked & TVIF_SELECTEDIMAGE) ? shown.selectedImage : n->selectedImage;
    if (item->mask & TVIF_PARAM) item->lParam = n->param;
    // Only the bits the caller named in stateMask are reported, so a query that leaves the mask at
    // zero reads no state.
    if (item->mask & TVIF_STATE) item->state = StateOf(n) & item->stateMask;
    if (item->mask & TVIF_CHILDREN) item->cChildren = HasChildren(n) ? 1 : 0;
    return true;
}

// The marker is compared by address before the pointer is read as a string. Null gives an empty
// text. The width is dropped, since it was measured for the old text.
void LayerTree::SetText(TreeNode* n, const char* text) {
    n->textCallback = text == LPSTR_TEXTCALLBACK;
    n->text = n->textCallback || text == nullptr ? std::string() : std::string(text);
    n->labelWidth = -1;
    n->item->setText(0, QString::fromStdString(n->text));
    UpdateItem(n);
}

// Changes the parts named in the mask and leaves the others alone. Nothing is sent to the parent
// for it, not even for a change of the expanded or selected bit.
bool LayerTree::SetItem(const TVITEM& in) {
    TreeNode* n = Find(in.hItem);
    if (n == nullptr) return false;
    if (in.mask & TVIF_TEXT) SetText(n, in.pszText);
    if (in.mask & TVIF_IMAGE) n->image = in.iImage;
    if (in.mask & TVIF_SELECTEDIMAGE) n->selectedImage = in.iSelectedImage;
    if (in.mask & TVIF_PARAM) n->param = in.lParam;
    if (in.mask & TVIF_CHILDREN) {
        n->children = in.cChildren;
        // A count of 0 does not hide the button of an item that has real children; it only
        // withdraws the promise made for an empty one.
        n->item->setChildIndicatorPolicy(in.cChildren > 0
                                             ? QTreeWidgetItem::ShowIndicator
                                             : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    if (in.mask & TVIF_STATE) {
        const UINT mask = in.stateMask;
        // Bits outside the mask survive, bits inside it are replaced. With 0x50 held, a mask of
        // 0x10 and a new state of 0, kept is 0x40 and 0x40 is the result.
        const UINT kept = n->state & ~mask;
        const UINT bold = n->state & TVIS_BOLD;
        n->state = (kept | (in.state & mask)) & ~TVIS_EXPANDED;
        // Bold labels are measured in the other font, so the stored width is worthless once the
        // bold bit flips.
        if ((n->state & TVIS_BOLD) != bold) n->labelWidth = -1;
        if (mask & TVIS_EXPANDED) n->item->setExpanded((in.state & TVIS_EXPANDED) != 0);
    }
    UpdateItem(n);
    return true;
}

// The first switch answers the codes that need no item, and the children of the root; the second
// needs a real item and works from its index among its siblings. An unknown handle gives null.
HTREEITEM LayerTree::NextItem(HTREEITEM h, UINT code) const {
    const auto handle = [](const TreeNode* n) { return n != nullptr ? n->handle : nullptr; };
    switch (code) {
        case TVGN_ROOT:
            return handle(FirstShown());
        case TVGN_CARET:
            // The stored handle is checked against the map, so a caret that no longer exists is
            // reported as none.
            return Find(m_caret) != nullptr ? m_caret : nullptr;
        case TVGN_DROPHILITE:
            return Find(m_dropHilite) != nullptr ? m_dropHilite : nullptr;
        case TVGN_FIRSTVISIBLE:
            // The item at the top edge of the viewport. The column's own left edge serves as x
            // because the column may be scrolled sideways.
            return handle(NodeOf(itemAt(QPoint(columnViewportPosition(0), 0))));
        case TVGN_LASTVISIBLE:
            // This is the last row of the expanded tree, whether or not it is scrolled into the
            // window, unlike TVGN_FIRSTVISIBLE above.
            return handle(LastShown());
        case TVGN_CHILD:
            if (h == nullptr || h == TVI_ROOT) return handle(FirstShown());
            break;
        default:
            break;
    }
    const TreeNode* n = Find(h);
    if (n == nullptr) return nullptr;
    QTreeWidgetItem* parent = n->item->parent();
    const int index =
        parent != nullptr ? parent->indexOfChild(n->item) : indexOfTopLevelItem(n->item);
    switch (code) {
        case TVGN_NEXT:
            return handle(NodeOf(ChildAt(parent, index + 1)));
        case TVGN_PREVIOUS:
            return index > 0 ? handle(NodeOf(ChildAt(parent, index - 1))) : nullptr;
        case TVGN_PARENT:
            return handle(NodeOf(parent));
        case TVGN_CHILD:
            return handle(NodeOf(n->item->child(0)));
        case TVGN_NEXTVISIBLE:
            // An item under a collapsed ancestor has no row, so it has no visible neighbour
            // either, and null is returned.
            return IsShown(n) ? handle(NextShown(n)) : nullptr;
        case TVGN_PREVIOUSVISIBLE:
            return IsShown(n) ? handle(PrevShown(n)) : nullptr;
        default:
            return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Selection and expansion.

bool LayerTree::SelectCaret(HTREEITEM h, UINT action) {
    // Moves the caret and with it the selection; a null handle clears both. The parent is asked
    // first with TVN_SELCHANGING, where a nonzero answer refuses the move, and told after with
    // TVN_SELCHANGED. False means refused, window gone, or target deleted while the parent was
    // asked.
    const HTREEITEM old = Find(m_caret) != nullptr ? m_caret : nullptr;
    NMTREEVIEW note;
    note.hdr.code = TVN_SELCHANGING;
    note.action = action;
    note.itemOld = Describe(Find(old));
    note.itemNew = Describe(Find(h));
    if (Notify(&note.hdr) != 0 || !Alive()) return false;
    if (h != nullptr && Find(h) == nullptr) return false;  // gone meanwhile
    if (TreeNode* o = Find(old)) {
        o->state &= ~TVIS_SELECTED;
        UpdateItem(o);
    }
    // Set before EnsureShown, because opening the ancestors can notify the parent, and a handler
    // asking for the caret should get the new one.
    m_caret = h;
    if (TreeNode* n = Find(h)) {
        n->state |= TVIS_SELECTED;
        EnsureShown(n);
        if (!Alive()) return true;
        if ((n = Find(h)) != nullptr) {
            // The toolkit's current item follows the caret, with NoUpdate so that no toolkit
            // selection arises from it.
            setCurrentItem(n->item, 0, QItemSelectionModel::NoUpdate);
            UpdateItem(n);
        }
    }
    // The record is used a second time, so its header starts afresh; `action` keeps the cause of
    // the move. The items are described again because their states have changed since the first
    // note.
    note.hdr = NMHDR{};
    note.hdr.code = TVN_SELCHANGED;
    note.itemOld = Describe(Find(old));
    note.itemNew = Describe(Find(h));
    Notify(&note.hdr);
    return true;
}

// The TVGN_ code says what is set: the caret, the drop highlight or the top row. A handle that is
// neither null nor known is refused for each of them.
bool LayerTree::Select(HTREEITEM h, UINT code) {
    if (h != nullptr && Find(h) == nullptr) return false;
    switch (code) {
        case TVGN_CARET:
            // Selecting the present caret only brings it into view; no selection notes are sent.
            // Clearing a caret that is not there is equally silent.
            if (h != nullptr && h == m_caret) {
                EnsureShown(Find(h));
                return true;
            }
            if (h == nullptr && Find(m_caret) == nullptr) {
                m_caret = nullptr;
                return true;
            }
            return SelectCaret(h, TVC_UNKNOWN);
        case TVGN_DROPHILITE:
            // At most one item carries the drop highlight, so the old one loses it first. A null
            // handle just removes it, and the parent gets no note in either case.
            if (TreeNode* old = Find(m_dropHilite)) {
                old->state &= ~TVIS_DROPHILITED;
                UpdateItem(old);
            }
            m_dropHilite = h;
            if (TreeNode* n = Find(h)) {
                n->state |= TVIS_DROPHILITED;
                UpdateItem(n);
            }
            return true;
        case TVGN_FIRSTVISIBLE:
            if (TreeNode* n = Find(h)) {
                RevealAncestors(n);
                if ((n = Find(h)) != nullptr)
                    scrollToItem(n->item, QAbstractItemView::PositionAtTop);
            }
            return true;
        default:
            return false;
    }
}

// Opens or closes an item. `byUser` is true for mouse and keys and decides with TVIS_EXPANDEDONCE
// whether the parent is told. True means the item is in the wanted state or the change went
// through; false that it has no children, was refused, or vanished.
bool LayerTree::Expand(TreeNode* n, UINT code, bool byUser) {
    const bool expanded = IsExpanded(n);
    bool want = false;
    // The low two bits hold the action; higher flag bits in the code are ignored.
    switch (code & 0x3) {
        case TVE_EXPAND:
            want = true;
            break;
        case TVE_COLLAPSE:
            want = false;
            break;
        case TVE_TOGGLE:
            want = !expanded;
            break;
        default:
            return false;
    }
    if (want == expanded) return true;
    if (want && !HasChildren(n)) return false;
    const HTREEITEM h = n->handle;
    // Expansions asked for by the program are announced until the item has been opened once, which
    // gives the parent its chance to fill in children. After that only the user's own are
    // announced.
    const bool notify = byUser || (n->state & TVIS_EXPANDEDONCE) == 0;
    NMTREEVIEW note;
    note.action = want ? TVE_EXPAND : TVE_COLLAPSE;
    if (notify) {
        note.hdr.code = TVN_ITEMEXPANDING;
        note.itemNew = Describe(n);
        // The parent may insert the promised children here, refuse with a nonzero answer, or
        // delete the item, so the node is looked up again before the row is opened.
        if (Notify(&note.hdr) != 0 || !Alive()) return false;
        if ((n = Find(h)) == nullptr) return false;
    }
    n->item->setExpanded(want);
    if (want) n->state |= TVIS_EXPANDEDONCE;
    // A caret hidden by the collapse moves up to the collapsed item.
    if (!want) {
        TreeNode* caret = Find(m_caret);
        if (caret != nullptr && caret != n && IsInside(caret, n)) {
            SelectCaret(h, TVC_UNKNOWN);
            if (!Alive() || (n = Find(h)) == nullptr) return true;
        }
    }
    UpdateItem(n);
    if (notify) {
        note.hdr = NMHDR{};
        note.hdr.code = TVN_ITEMEXPANDED;
        note.itemNew = Describe(n);
        Notify(&note.hdr);
    }
    return true;
}

// Opens the ancestors from the outermost inwards. They are gathered going upwards, so the list is
// walked in reverse, and as handles, because each Expand may run the parent's code. If an ancestor
// is gone the rest is given up.
void LayerTree::RevealAncestors(TreeNode* n) {
    std::vector<HTREEITEM> chain;
    for (QTreeWidgetItem* p = n->item->parent(); p != nullptr; p = p->parent())
        if (TreeNode* a = NodeOf(p)) chain.push_back(a->handle);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        TreeNode* a = Find(*it);
        if (a == nullptr || !Alive()) return;
        if (!IsExpanded(a)) Expand(a, TVE_EXPAND, false);
    }
}

// Opening the ancestors may notify the parent, so after this call a node pointer held by the
// caller is no longer reliable. Scrolling comes last, when the item has a row to scroll to.
void LayerTree::EnsureShown(TreeNode* n) {
    if (n == nullptr) return;
    const HTREEITEM h = n->handle;
    RevealAncestors(n);
    if (!Alive()) return;
    if ((n = Find(h)) != nullptr) scrollToItem(n->item);
}

// ---------------------------------------------------------------------------
// Geometry.

int LayerTree::LabelWidth(TreeNode* n) const {
    // A text asked of the parent may change at any time: it is measured
    // each time.
    if (n->textCallback || n->labelWidth < 0 || n->widthGeneration != m_fontGeneration) {
        const std::string text = TextOf(n);
        CFont* font = const_cast<CFont*>((n->state & TVIS_BOLD) ? &m_boldFont : &m_font);
        CFont* old = m_measure.SelectObject(font);
        // The padding is added on both sides: a text 50 pixels wide makes a label of 54.
        n->labelWidth = m_measure.GetTextExtent(text).cx + 2 * kLabelPadding;
        if (old != nullptr) m_measure.SelectObject(old);
        n->widthGeneration = m_fontGeneration;
    }
    return n->labelWidth;
}

// The width covers images and label but not the indent, which the tree view adds itself when it
// sizes the column. A row without a record takes no width.
QSize LayerTree::RowSize(const QModelIndex& index) const {
    TreeNode* n = NodeOf(itemFromIndex(index));
    return QSize(n != nullptr ? ImageWidth() + LabelWidth(n) : 0, ItemHeight());
}

bool LayerTree::RowGeometry(TreeNode* n, QRect* row, int* cellLeft, QRect* label) const {
    // The toolkit gives an invalid rectangle for an item under a collapsed ancestor; that is how
    // callers learn that it has no row.
    const QRect cell = visualItemRect(n->item);
    if (!cell.isValid() || cell.height() <= 0) return false;
    // One indent per level, plus one when the top level has buttons or lines of its own. With an
    // indent of 19, depth 2, a decorated root and no scrolling, the cell starts at 57; with
    // 16-pixel images the label starts at 73. Sideways scrolling enters through the column
    // position.
    const int left =
        columnViewportPosition(0) + indentation() * (Depth(n) + (rootIsDecorated() ? 1 : 0));
    if (row != nullptr)
        *row = QRect(0, cell.top(), std::max(1, viewport()->width()), cell.height());
    if (cellLeft != nullptr) *cellLeft = left;
    if (label != nullptr)
        *label = QRect(left + ImageWidth(), cell.top(), LabelWidth(n), cell.height());
    return true;
}

// Takes a client point and reports the item and the part of its row that was hit. Outside the
// window the flags name the sides, which can combine: (-5, -3) is both to the left and above.
HTREEITEM LayerTree::HitTest(TVHITTESTINFO* info) const {
    info->flags = 0;
    info->hItem = nullptr;
    const QPoint p(info->pt.x, info->pt.y);
    if (p.x() < 0) info->flags |= TVHT_TOLEFT;
    if (p.x() >= width()) info->flags |= TVHT_TORIGHT;
    if (p.y() < 0) info->flags |= TVHT_ABOVE;
    if (p.y() >= height()) info->flags |= TVHT_BELOW;
    if (info->flags != 0) return nullptr;
    const QPoint v = p - ViewportOffset();
    // Only the height picks the row. The x is put on the column's left edge, so a point in the
    // indent or far right of the label still finds its item.
    TreeNode* n = NodeOf(itemAt(QPoint(columnViewportPosition(0), v.y())));
    QRect label;
    int cellLeft = 0;
    if (n == nullptr || v.y() < 0 || v.y() >= viewport()->height() ||
        !RowGeometry(n, nullptr, &cellLeft, &label)) {
        info->flags = TVHT_NOWHERE;
        return nullptr;
    }
    info->hItem = n->handle;
    const DWORD style = Style();
    // The row is split from left to right. With an indent of 19, a cell at 38 and 16-pixel images,
    // x from 19 to 37 is the button if the item has one, below that the indent, 38 to 53 the
    // image, and from 54 the label up to its width; the rest is right of the item.
    if (v.x() < cellLeft) {
        const bool button =
            (style & TVS_HASBUTTONS) && HasChildren(n) && v.x() >= cellLeft - indentation();
        info->flags = button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    } else if (v.x() < label.left()) {
        info->flags = TVHT_ONITEMICON;
    } else if (v.x() <= label.right()) {
        info->flags = TVHT_ONITEMLABEL;
    } else {
        info->flags = TVHT_ONITEMRIGHT;
    }
    return n->handle;
}

bool LayerTree::ItemRect(HTREEITEM h, bool textOnly, RECT* out) const {
    TreeNode* n = Find(h);
    QRect row, label;
    if (n == nullptr || !RowGeometry(n, &row, nullptr, &label)) return false;
    // Moves from viewport to client coordinates. A QRect's right and bottom are the last pixels
    // inside, while a RECT's lie one past them, hence the + 1 on both when `out` is filled.
    const QRect r = (textOnly ? label : row).translated(ViewportOffset());
    *out = CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    return true;
}

// Repaints one row across the full width of the viewport. An item without a row has nothing on
// screen to repaint.
void LayerTree::UpdateItem(TreeNode* n) {
    QRect row;
    if (n != nullptr && RowGeometry(n, &row, nullptr, nullptr)) viewport()->update(row);
}

// Needed when font, images or item height change, since each alters row sizes. The new generation
// has to come first: the layout that follows asks for label widths, and they must not be the old
// ones.
void LayerTree::Relayout() {
    ++m_fontGeneration;
    if (QAbstractItemDelegate* d = itemDelegate()) d->sizeHintChanged(QModelIndex());
    doItemsLayout();
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Fonts and styles.

void LayerTree::SyncStyle() {
    // Runs before each message and each paint, so a style changed behind the tree's back is picked
    // up. The setters are called only on a real difference, because they cause a new layout or
    // repaint.
    const DWORD style = Style();
    const bool root = (style & TVS_LINESATROOT) != 0;
    if (rootIsDecorated() != root) setRootIsDecorated(root);
    const QFrame::Shape shape = (style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame;
    if (frameShape() != shape) setFrameShape(shape);
}

// Copies the window's font, or the stock font when none is usable, into m_font and a bold twin. It
// also derives the default row height and lays the rows out again. When nothing changed it returns
// at once, which matters as it runs before each message.
void LayerTree::SyncFont() {
    HWND__* r = WindowLayer::Live(m_hwnd);
    const auto* given = r != nullptr ? static_cast<const CFont*>(r->font) : nullptr;
    if (given != nullptr && !given->IsCreated()) given = nullptr;
    const void* value = given != nullptr ? given->GetSafeHandle() : nullptr;
    if (m_fontReady && given == m_fontObject && value == m_fontValue) return;
    m_fontObject = given;
    m_fontValue = value;
    LOGFONT lf;
    if (given != nullptr) {
        given->GetLogFont(&lf);
    } else if (auto* stock = dynamic_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT))) {
        stock->GetLogFont(&lf);
    }
    // The two font objects are refilled in place. The tip window was handed the address of m_font,
    // which therefore has to stay the same.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
    lf.lfWeight = FW_BOLD;
    m_boldFont.DeleteObject();
    m_boldFont.CreateFontIndirect(&lf);
    CFont* old = m_measure.SelectObject(&m_font);
    TEXTMETRIC tm;
    m_measure.GetTextMetrics(&tm);
    if (old != nullptr) m_measure.SelectObject(old);
    // Two pixels of air above and below the text: a font 13 pixels high gives rows of 17. Tiny
    // fonts stop at 8.
    m_defaultHeight = std::max<int>(tm.tmHeight + 4, 8);
    m_fontReady = true;
    Relayout();
}

// ---------------------------------------------------------------------------
// Painting.

void LayerTree::paintEvent(QPaintEvent* event) {
    // A paint asks the parent with CDDS_PREPAINT, lets the toolkit draw the rows through drawRow,
    // puts the band on top, and closes with CDDS_POSTPAINT if the parent wanted it.
    SyncStyle();
    SyncFont();
    // The area below the last row takes the background colour too.
    const COLORREF back = BkColour();
    const QColor base(GetRValue(back), GetGValue(back), GetBValue(back));
    // Compared first because setting a palette asks for another paint; doing it unconditionally
    // here would keep the tree repainting.
    if (viewport()->palette().color(QPalette::Base) != base) {
        QPalette palette = viewport()->palette();
        palette.setColor(QPalette::Base, base);
        viewport()->setPalette(palette);
    }

    // The notes for the whole control carry a memory context and not one on the window; only the
    // notes per row carry a context whose drawing is shown.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    NMTVCUSTOMDRAW draw;
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    draw.nmcd.dc = &dc;
    draw.nmcd.rc = CRect(0, 0, width(), height());
    m_paintAnswer = Notify(&draw.nmcd.hdr);
    if (!Alive()) return;
    QTreeWidget::paintEvent(event);
    if (!m_band.isNull()) {
        QPainter band(viewport());
        band.setPen(
            QPen(QColor(GetRValue(TextColour()), GetGValue(TextColour()), GetBValue(TextColour())),
                 1, Qt::DotLine));
        band.setBrush(Qt::NoBrush);
        // The band is in client coordinates and the painter in viewport ones. A one-pixel outline
        // covers one pixel more than the rectangle's size, so right and bottom are drawn in by
        // one.
        band.drawRect(m_band.translated(-ViewportOffset()).adjusted(0, 0, -1, -1));
    }
    if ((m_paintAnswer & CDRF_NOTIFYPOSTPAINT) && Alive()) {
        draw.nmcd.hdr = NMHDR{};
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_POSTPAINT;
        Notify(&draw.nmcd.hdr);
    }
}

// Draws one row the standard way into the context set up by drawRow: highlight, image, text, focus
// frame. The colours come in from outside because the parent may have changed them in its item
// note.
void LayerTree::DrawItemDefault(CDC& dc, TreeNode* n, const QRect& rowClient, int cellLeftClient,
                                const QRect& labelClient, COLORREF text, COLORREF back) const {
    const CRect label(labelClient.left(), labelClient.top(), labelClient.right() + 1,
                      labelClient.bottom() + 1);
    // The window colour is already on the surface, so only a different one is filled: behind the
    // label, or with TVS_FULLROWSELECT from the image to the right edge for a selected or
    // drop-highlighted item.
    if (back != BkColour()) {
        CRect fill = label;
        if ((Style() & TVS_FULLROWSELECT) && (n->state & (TVIS_SELECTED | TVIS_DROPHILITED))) {
            fill.left = cellLeftClient;
            fill.right = rowClient.right() + 1;
        }
        dc.FillSolidRect(&fill, back);
    }
    if (m_images != nullptr) {
        // The selected image while the item is selected, as the label's
        // highlight shows; a number outside the list leaves the place empty.
        const int index = ImageOf(n, (n->state & TVIS_SELECTED) != 0);
        // Centred in the row: a row of 20 with an image of 16 leaves 2 above it.
        const int top = rowClient.top() + (rowClient.height() - m_images->GetIconSize().cy) / 2;
        m_images->Draw(&dc, index, POINT{cellLeftClient, top}, ILD_TRANSPARENT);
    }
    CFont* old =
        dc.SelectObject(const_cast<CFont*>((n->state & TVIS_BOLD) ? &m_boldFont : &m_font));
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(text);
    dc.TextOut(label.left + kLabelPadding, label.top + (label.Height() - tm.tmHeight) / 2,
               TextOf(n));
    if (old != nullptr) dc.SelectObject(old);
    if (n->handle == m_caret && hasFocus()) dc.DrawFocusRect(&label);
}

// Draws one row on a surface of its own and copies it to the painter at the end. That gives the
// parent a device context to draw on and shows the row in one step. If the item or the window goes
// away during a note, the method returns without copying.
void LayerTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    auto* self = const_cast<LayerTree*>(this);
    TreeNode* n = NodeOf(itemFromIndex(index));
    QRect label;
    int cellLeft = 0;
    if (n == nullptr || !RowGeometry(n, nullptr, &cellLeft, &label)) return;
    // The row spans the viewport, not the column, so highlight and custom drawing reach the right
    // edge even when the labels are short.
    const QRect row(0, option.rect.y(), std::max(1, viewport()->width()), option.rect.height());
    // The row is drawn at the screen's ratio, so its text is as sharp as
    // the toolkit's own.
    const double ratio = PainterRatio(*painter);
    CSurface surface(row.width(), row.height(), 32, ratio);
    if (surface.IsNull()) return;
    QImage& image = SurfaceImage(surface);
    const COLORREF window = BkColour();
    image.fill(QColor(GetRValue(window), GetGValue(window), GetBValue(window)));
    const DWORD style = Style();
    if (style & (TVS_HASBUTTONS | TVS_HASLINES)) {
        QPainter branches(&image);
        branches.scale(ratio, ratio);
        // drawBranches works in viewport coordinates while the surface starts at the row's corner.
        // For a row at y 40 the shift brings y 40 to the top of the surface.
        branches.translate(-row.topLeft());
        const int indent = cellLeft - columnViewportPosition(0);
        if (indent > 0)
            drawBranches(&branches, QRect(columnViewportPosition(0), row.y(), indent, row.height()),
                         index);
    }

    // The item's context: client coordinates, the tree's font.
    const QPoint offset = ViewportOffset();
    const QRect rowClient = row.translated(offset);
    const QRect labelClient = label.translated(offset);
    CDC dc;
    dc.AttachSurface(&surface);
    // Shifts the origin so that drawing in client coordinates lands on this surface. The parent
    // can then use the rectangle it is given as it stands, wherever the row lies.
    dc.SetViewportOrg(-rowClient.left(), -rowClient.top());
    CFont* oldFont = dc.SelectObject(const_cast<CFont*>(&m_font));

    const bool focused = hasFocus();
    // A drop target is highlighted regardless of focus; a selected item when the tree has the
    // focus, or without it under TVS_SHOWSELALWAYS. In that last case the button face colour
    // replaces the highlight colour below and the text colour stays.
    const bool highlighted =
        (n->state & TVIS_DROPHILITED) ||
        ((n->state & TVIS_SELECTED) && (focused || (style & TVS_SHOWSELALWAYS)));
    COLORREF text = TextColour();
    COLORREF back = window;
    if ((n->state & TVIS_DROPHILITED) || ((n->state & TVIS_SELECTED) && focused)) {
        text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        back = GetSysColor(COLOR_HIGHLIGHT);
    } else if (highlighted) {
        back = GetSysColor(COLOR_BTNFACE);
    }

    const HTREEITEM h = n->handle;
    NMTVCUSTOMDRAW draw;
    draw.nmcd.dc = &dc;
    draw.nmcd.rc =
        CRect(rowClient.left(), rowClient.top(), rowClient.right() + 1, rowClient.bottom() + 1);
    draw.nmcd.dwItemSpec = reinterpret_cast<std::uintptr_t>(h);
    if (n->state & TVIS_SELECTED) draw.nmcd.uItemState |= CDIS_SELECTED;
    if (h == m_caret && focused) draw.nmcd.uItemState |= CDIS_FOCUS;
    draw.nmcd.lItemlParam = n->param;
    // The parent may replace these two colours in its handler; the values found here afterwards
    // are the ones DrawItemDefault gets.
    draw.clrText = text;
    draw.clrTextBk = back;
    draw.iLevel = Depth(n);
    LRESULT answer = CDRF_DODEFAULT;
    // The per-row note goes out only if the parent asked for it in its answer to the pre-paint
    // note. Otherwise the row is drawn with the default answer.
    if (m_paintAnswer & CDRF_NOTIFYITEMDRAW) {
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        answer = self->Notify(&draw.nmcd.hdr);
        if (!Alive() || (n = Find(h)) == nullptr) return;
    }
    // With CDRF_SKIPDEFAULT the parent has drawn the row itself. The surface then holds the
    // background, the branches and what the parent put there.
    if ((answer & CDRF_SKIPDEFAULT) == 0)
        DrawItemDefault(dc, n, rowClient, cellLeft + offset.x(), labelClient, draw.clrText,
                        draw.clrTextBk);
    if (answer & CDRF_NOTIFYPOSTPAINT) {
        draw.nmcd.hdr = NMHDR{};
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        self->Notify(&draw.nmcd.hdr);
        if (!Alive()) return;
    }
    if (oldFont != nullptr) dc.SelectObject(oldFont);
    DrawSurface(*painter, row.topLeft(), surface);
}

// A user's mouse event on the rows reaches the tree's own widget, where it
// becomes the window's message, and ends there (ItemViewMouse).
bool LayerTree::eventFilter(QObject* watched, QEvent* event) {
    // The event's position is relative to the viewport, and ShowTipAt expects client coordinates,
    // so the frame's offset is added.
    if (watched == viewport() && event->type() == QEvent::ToolTip) {
        const QPoint at = static_cast<QHelpEvent*>(event)->pos() + ViewportOffset();
        ShowTipAt(CPoint(at.x(), at.y()));
        return true;
    }
    if (watched == viewport() && ItemViewMouse::ForwardFromViewport(*this, event)) return true;
    return QTreeWidget::eventFilter(watched, event);
}

bool LayerTree::event(QEvent* event) {
    // Reached when the event is for the tree widget itself. Its position is already a client one,
    // so no offset is added here.
    if (event->type() == QEvent::ToolTip) {
        const QPoint at = static_cast<QHelpEvent*>(event)->pos();
        ShowTipAt(CPoint(at.x(), at.y()));
        return true;
    }
    return ItemViewMouse::EndAtView(event) || QTreeWidget::event(event);
}

// The tip lies on the screen over one label and does not scroll with the rows, so it is taken down
// before they move.
void LayerTree::scrollContentsBy(int dx, int dy) {
    HideTip();
    QTreeWidget::scrollContentsBy(dx, dy);
}

// ---------------------------------------------------------------------------
// Tips.

HWND LayerTree::EnsureTip() {
    // The tip window is made on first need and reused while it lives; one that was destroyed is
    // replaced. Null comes back when the tree is being destroyed or has TVS_NOTOOLTIPS.
    if (WindowLayer::Live(m_tip) != nullptr) return m_tip;
    m_tip = nullptr;
    HWND__* r = WindowLayer::Live(m_hwnd);
    if (r == nullptr || r->destroying || (Style() & TVS_NOTOOLTIPS)) return nullptr;
    m_tip = CreateControlTipWindow(m_hwnd);
    if (m_tip != nullptr)
        ::SendMessage(m_tip, WM_SETFONT,
                      reinterpret_cast<WPARAM>(static_cast<const void*>(&m_font)), 0);
    return m_tip;
}

void LayerTree::HideTip() {
    // Cleared even when no tip window exists, because this is what stops WM_MOUSEMOVE from
    // following the pointer with the tip.
    m_tipItem = nullptr;
    HWND__* r = WindowLayer::Live(m_tip);
    if (r != nullptr && r->widget != nullptr && r->widget->isVisible())
        CWnd::FromHandle(m_tip)->ShowWindow(SW_HIDE);
}

// Decides anew for each point whether a tip belongs there, and hides the old one in the cases that
// need none: tips off, an edit open, a button down, no label under the pointer, or a label that is
// fully visible.
void LayerTree::ShowTipAt(CPoint point) {
    if ((Style() & TVS_NOTOOLTIPS) || m_edit != nullptr || m_press.active) {
        HideTip();
        return;
    }
    TVHITTESTINFO hit;
    hit.pt = point;
    HitTest(&hit);
    TreeNode* n = Find(hit.hItem);
    QRect label;
    if (n == nullptr || (hit.flags & TVHT_ONITEMLABEL) == 0 ||
        !RowGeometry(n, nullptr, nullptr, &label)) {
        HideTip();
        return;
    }
    // A label the window shows whole needs no tip.
    const QRect area = viewport()->rect();
    // Only the horizontal extent is compared. In a viewport 100 wide, a label from 30 to 120 gets
    // a tip and one from 30 to 90 does not.
    if (label.left() >= area.left() && label.right() <= area.right()) {
        HideTip();
        return;
    }
    const HTREEITEM h = n->handle;
    const HWND tip = EnsureTip();
    if (tip == nullptr) return;
    const std::string text = TextOf(n);
    // Making the tip and asking for the text can both run other code, so tree, item and tip are
    // all checked before the tip is filled.
    if (!Alive() || Find(h) == nullptr || WindowLayer::Live(tip) == nullptr) return;
    CWnd* tipWnd = CWnd::FromHandle(tip);
    tipWnd->SetWindowText(text);
    // The tip is a top-level window, so it is placed in screen coordinates. It gets the label's
    // place and full width and so continues the label past the window's edge.
    const QPoint topLeft = viewport()->mapToGlobal(label.topLeft());
    tipWnd->MoveWindow(topLeft.x(), topLeft.y(), label.width(), label.height(), true);
    m_tipItem = h;
    // SW_SHOWNA shows the tip without activating it, so the tree keeps the keyboard.
    tipWnd->ShowWindow(SW_SHOWNA);
    if (HWND__* r = WindowLayer::Live(tip); r != nullptr && r->widget != nullptr) {
        r->widget->raise();
        r->widget->update();
    }
}

// ---------------------------------------------------------------------------
// Drag pictures.

std::unique_ptr<CImageList> LayerTree::DragImage(HTREEITEM h) const {
    // Draws the unselected image and the label on a picture of exactly that size and returns it as
    // the one entry of a new image list. The result is null for an unknown item, a failed picture,
    // or an item that vanished while its width, image or text was asked of the parent.
    TreeNode* n = Find(h);
    if (n == nullptr) return nullptr;
    const int labelWidth = LabelWidth(n);
    if (!Alive() || (n = Find(h)) == nullptr) return nullptr;
    const int width = std::max(1, ImageWidth() + labelWidth);
    const int height = std::max(1, ItemHeight());
    CSurface picture(width, height);
    if (picture.IsNull()) return nullptr;
    picture.Fill(BkColour());
    CDC dc;
    dc.AttachSurface(&picture);
    if (m_images != nullptr) {
        const int index = ImageOf(n, false);
        if (!Alive() || (n = Find(h)) == nullptr) return nullptr;
        m_images->Draw(&dc, index, POINT{0, (height - m_images->GetIconSize().cy) / 2},
                       ILD_TRANSPARENT);
    }
    const std::string text = TextOf(n);
    if (!Alive() || (n = Find(h)) == nullptr) return nullptr;
    CFont* old =
        dc.SelectObject(const_cast<CFont*>((n->state & TVIS_BOLD) ? &m_boldFont : &m_font));
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(TextColour());
    dc.TextOut(ImageWidth() + kLabelPadding, (height - tm.tmHeight) / 2, text);
    if (old != nullptr) dc.SelectObject(old);
    auto list = std::make_unique<CImageList>();
    if (!list->Create(width, height, ILC_COLOR32, 1, 0) || list->Add(picture) < 0) return nullptr;
    return list;
}

// ---------------------------------------------------------------------------
// Input.

void LayerTree::MouseDown(bool right, CPoint point) {
    // A press elsewhere takes over the label being edited before anything else happens. That
    // notifies the parent, so the window may be gone afterwards.
    if (m_edit != nullptr) EndEdit(false);
    if (!Alive()) return;
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    TVHITTESTINFO hit;
    hit.pt = point;
    HitTest(&hit);
    TreeNode* n = Find(hit.hItem);
    // The button acts on the press itself. No press is recorded, so the release that follows
    // neither clicks nor selects.
    if (!right && n != nullptr && (hit.flags & TVHT_ONITEMBUTTON)) {
        m_press = Press{};
        Expand(n, TVE_TOGGLE, true);
        return;
    }
    // The press is only remembered here. Selection waits for the release, so an item can be
    // dragged without the caret moving to it first.
    m_press = Press{};
    m_press.active = true;
    m_press.right = right;
    m_press.item = hit.hItem;
    m_press.point = point;
    // With TVS_FULLROWSELECT the indent and the space right of the label count as the item, for
    // clicks as for drags.
    const UINT onItem = (Style() & TVS_FULLROWSELECT)
                            ? TVHT_ONITEM | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT
                            : TVHT_ONITEM;
    m_press.onItem = (hit.flags & onItem) != 0;
}

// Turns a held press into a drag once the pointer has moved more than kDragDistance along either
// axis; a move of exactly that distance is still a click.
void LayerTree::MouseMove(WPARAM flags, CPoint point) {
    if (!m_press.active || !m_press.onItem) return;
    const WPARAM button = m_press.right ? MK_RBUTTON : MK_LBUTTON;
    if ((flags & button) == 0) return;
    if (std::abs(point.x - m_press.point.x) <= CTreeCtrl::kDragDistance &&
        std::abs(point.y - m_press.point.y) <= CTreeCtrl::kDragDistance)
        return;
    const Press press = m_press;
    // Cleared before the parent is told, so one press starts at most one drag and the later
    // release is no click. This also holds when TVS_DISABLEDRAGDROP stops the note.
    m_press = Press{};
    TreeNode* n = Find(press.item);
    if (n == nullptr || (Style() & TVS_DISABLEDRAGDROP)) return;
    NMTREEVIEW note;
    note.hdr.code = press.right ? TVN_BEGINRDRAG : TVN_BEGINDRAG;
    note.itemNew = Describe(n);
    // The parent gets the point where the button went down, not the present one, so the picture
    // can be held where the user took it.
    note.ptDrag = press.point;
    Notify(&note.hdr);
}

// A release that matches the recorded press is a click. The parent hears of it first, and its
// nonzero answer keeps the caret where it is. The right button does not move the caret.
void LayerTree::MouseUp(bool right) {
    if (!m_press.active || m_press.right != right) return;
    const Press press = m_press;
    m_press = Press{};
    const LRESULT handled = NotifyCode(right ? NM_RCLICK : NM_CLICK);
    if (right || handled != 0 || !press.onItem || !Alive()) return;
    if (Find(press.item) != nullptr) SelectCaret(press.item, TVC_BYMOUSE);
}

// The second press of a quick pair arrives as this message and not as a button-down, so the item's
// button has to be handled here as well; two fast clicks on it toggle twice.
void LayerTree::DoubleClick(CPoint point) {
    TVHITTESTINFO hit;
    hit.pt = point;
    HitTest(&hit);
    const HTREEITEM h = hit.hItem;
    if (hit.flags & TVHT_ONITEMBUTTON) {
        if (TreeNode* n = Find(h)) Expand(n, TVE_TOGGLE, true);
        return;
    }
    // A nonzero answer means the parent has dealt with the double click, and the item is not
    // toggled.
    if (NotifyCode(NM_DBLCLK) != 0 || !Alive()) return;
    TreeNode* n = Find(h);
    if (n != nullptr && (hit.flags & TVHT_ONITEM) && HasChildren(n)) Expand(n, TVE_TOGGLE, true);
}

void LayerTree::KeyDown(UINT key) {
    NMTVKEYDOWN note;
    note.hdr.code = TVN_KEYDOWN;
    note.wVKey = static_cast<WORD>(key);
    // The parent hears of the key before it takes effect and its answer is not looked at. It may
    // change the tree, which is why the caret is read only afterwards.
    Notify(&note.hdr);
    if (!Alive()) return;
    TreeNode* caret = Find(m_caret);
    const auto go = [this](TreeNode* target) {
        if (target != nullptr) SelectCaret(target->handle, TVC_BYKEYBOARD);
    };
    const bool control = IsKeyDown(VK_CONTROL);
    // One row less than fits, so a row of the old page stays in sight, and at least 1. A height of
    // 200 with rows of 17 fits 11 and moves by 10.
    const int page = std::max(1, viewport()->height() / std::max(1, ItemHeight()) - 1);
    switch (key) {
        case VK_UP:
        case VK_DOWN:
            // With Ctrl held the rows scroll by one step and the caret stays.
            if (control) {
                verticalScrollBar()->triggerAction(key == VK_UP
                                                       ? QAbstractSlider::SliderSingleStepSub
                                                       : QAbstractSlider::SliderSingleStepAdd);
            } else if (caret == nullptr) {
                go(FirstShown());
            } else {
                go(key == VK_UP ? PrevShown(caret) : NextShown(caret));
            }
            break;
        case VK_PRIOR:
        case VK_NEXT: {
            // Walks row by row and stops at the first or last one, so a page key near the end
            // still lands on it. Without a caret the walk starts at the first row.
            TreeNode* target = caret != nullptr ? caret : FirstShown();
            for (int i = 0; i < page && target != nullptr; ++i) {
                TreeNode* step = key == VK_PRIOR ? PrevShown(target) : NextShown(target);
                if (step == nullptr) break;
                target = step;
            }
            go(target);
            break;
        }
        case VK_HOME:
            go(FirstShown());
            break;
        case VK_END:
            go(LastShown());
            break;
        case VK_LEFT:
            if (caret == nullptr) break;
            // Left closes an open item and goes to the parent of a closed one. On a closed
            // top-level item the parent is null and `go` does nothing.
            if (IsExpanded(caret) && HasChildren(caret)) {
                Expand(caret, TVE_COLLAPSE, true);
            } else {
                go(NodeOf(caret->item->parent()));
            }
            break;
        case VK_RIGHT:
            if (caret == nullptr || !HasChildren(caret)) break;
            // Right opens a closed item and goes to the first child of an open one. An open item
            // whose promised children were not inserted has no child to go to, and the caret
            // stays.
            if (!IsExpanded(caret)) {
                Expand(caret, TVE_EXPAND, true);
            } else {
                go(NodeOf(caret->item->child(0)));
            }
            break;
        case VK_ADD:
            if (caret != nullptr) Expand(caret, TVE_EXPAND, true);
            break;
        case VK_SUBTRACT:
            if (caret != nullptr) Expand(caret, TVE_COLLAPSE, true);
            break;
        case VK_RETURN:
            NotifyCode(NM_RETURN);
            break;
        case kVkF2:
            if (caret != nullptr && (Style() & TVS_EDITLABELS)) EditLabel(caret->handle);
            break;
        default:
            break;
    }
}

void LayerTree::Char(UINT ch) {
    // Control characters and Ctrl combinations are not searched for, and an empty tree has nothing
    // to search.
    if (ch < 0x20 || ch == 0x7F || IsKeyDown(VK_CONTROL) || m_nodes.empty()) return;
    const char32_t code = ch;
    const QString letter = QString::fromUcs4(&code, 1);
    TreeNode* start = Find(m_caret);
    TreeNode* n = start != nullptr ? NextShown(start) : FirstShown();
    // Searches the shown rows for a label starting with the letter, ignoring case, from the row
    // after the caret and round past the end. The caret's own row is thus tried last. The count
    // bounds the walk to one more than the number of items, even if the parent changes the tree
    // while it is asked for texts.
    for (std::size_t guard = 0; guard <= m_nodes.size(); ++guard) {
        if (n == nullptr) n = FirstShown();
        if (n == nullptr) return;
        const HTREEITEM h = n->handle;
        const std::string text = TextOf(n);
        if (!Alive() || (n = Find(h)) == nullptr) return;
        if (QString::fromStdString(text).startsWith(letter, Qt::CaseInsensitive)) {
            SelectCaret(n->handle, TVC_BYKEYBOARD);
            return;
        }
        if (n == start) return;
        n = NextShown(n);
    }
}

// ---------------------------------------------------------------------------
// Label editing.

HWND LayerTree::EditLabel(HTREEITEM h) {
    // Starts editing a label: the edit is made over it but not yet shown, the parent may adjust or
    // refuse it, and only then does it appear with the focus. Null is returned when that fails. An
    // edit already open is ended first and its text offered to the parent.
    if (m_edit != nullptr) EndEdit(false);
    TreeNode* n = Find(h);
    if (n == nullptr || !Alive()) return nullptr;
    EnsureShown(n);
    if (!Alive() || (n = Find(h)) == nullptr) return nullptr;
    RECT label{};
    if (!ItemRect(h, true, &label)) return nullptr;
    CRect area(label);
    // The edit gets 6 pixels more than the label and at least 60, but ends at the window's edge
    // unless that leaves less than 20. A label from 40 to 80 asks for a right edge of 100; in a
    // window 90 wide it ends at 90.
    area.right = std::max<LONG>(area.right + 3 * kLabelPadding, area.left + 60);
    area.right = std::min<LONG>(area.right, std::max<LONG>(area.left + 20, width()));

    // The edit is made by a passing object and left without one, so the
    // owner can attach its own (SubclassWindow) while the edit lives.
    CWnd maker;
    const std::string text = TextOf(n);
    if (!Alive() || (n = Find(h)) == nullptr) return nullptr;
    if (!maker.CreateEx(0, "Edit", text, WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, area,
                        CWnd::FromHandle(m_hwnd), kLabelEditId))
        return nullptr;
    const HWND edit = maker.UnsubclassWindow();
    // Recorded before the parent is asked, so its TVN_BEGINLABELEDIT handler can fetch the edit
    // with TVM_GETEDITCONTROL.
    m_edit = edit;
    m_editItem = h;
    ::SendMessage(edit, EM_SETSEL, 0, -1);

    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    NMTVDISPINFO info;
    info.hdr.code = TVN_BEGINLABELEDIT;
    info.item = Describe(n);
    info.item.mask |= TVIF_TEXT;
    info.item.pszText = buffer.data();
    info.item.cchTextMax = static_cast<int>(buffer.size());
    const bool refused = Notify(&info.hdr) != 0;
    if (refused || !Alive() || Find(h) == nullptr || !CWnd::IsWindow(edit)) {
        // The fields are cleared before the edit is destroyed, so a focus note it sends on the way
        // out no longer matches m_edit. They are left alone if the handler has meanwhile opened
        // another edit.
        if (m_edit == edit) {
            m_edit = nullptr;
            m_editItem = nullptr;
        }
        if (CWnd::IsWindow(edit)) CWnd::FromHandle(edit)->DestroyWindow();
        return nullptr;
    }
    // The whole text is selected, also when the owner changed the edit
    // (a limit resets the edit's selection).
    ::SendMessage(edit, EM_SETSEL, 0, -1);
    CWnd* editWnd = CWnd::FromHandle(edit);
    editWnd->ShowWindow(SW_SHOW);
    editWnd->SetFocus();
    return edit;
}

// Ends the running edit: the parent gets the text, or null when cancelled, and the label changes
// only if its answer is nonzero. False means that no edit was open or that one is already being
// ended.
bool LayerTree::EndEdit(bool cancel) {
    if (m_edit == nullptr || m_ending) return false;
    m_ending = true;
    const HWND edit = m_edit;
    const HTREEITEM h = m_editItem;
    CWnd* editWnd = CWnd::FromHandle(edit);
    const std::string text = editWnd != nullptr ? editWnd->GetWindowText() : std::string();
    if (TreeNode* n = Find(h)) {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        NMTVDISPINFO info;
        info.hdr.code = TVN_ENDLABELEDIT;
        info.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
        info.item.hItem = h;
        info.item.lParam = n->param;
        // A null text is how the parent tells a cancelled edit from one left empty, which arrives
        // as an empty string.
        info.item.pszText = cancel ? nullptr : buffer.data();
        info.item.cchTextMax = cancel ? 0 : static_cast<int>(buffer.size());
        const LRESULT take = Notify(&info.hdr);
        if (!Alive()) return true;
        if (take != 0 && !cancel) {
            if ((n = Find(h)) != nullptr) SetText(n, text.c_str());
        }
    }
    m_edit = nullptr;
    m_editItem = nullptr;
    HWND__* r = WindowLayer::Live(edit);
    const bool hadFocus = r != nullptr && r->widget != nullptr && r->widget->hasFocus();
    // The focus returns to the tree before the edit goes, so it does not pass to some other window
    // when the focused edit is destroyed.
    if (hadFocus) setFocus(Qt::OtherFocusReason);
    if (CWnd::IsWindow(edit)) CWnd::FromHandle(edit)->DestroyWindow();
    m_ending = false;
    if (Alive()) viewport()->update();
    return true;
}

// ---------------------------------------------------------------------------
// Messages.

bool LayerTree::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // True means the message is dealt with and `result` holds its answer; false leaves it to the
    // caller. Style and font are brought up to date first, because the cases below measure and lay
    // out with them.
    SyncStyle();
    SyncFont();
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    const auto item = [lParam] { return reinterpret_cast<HTREEITEM>(lParam); };
    // The tip goes when the user acts or the items move, and follows the
    // pointer from item to item while it shows.
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_KEYDOWN:
        case WM_MOUSELEAVE:
        case WM_KILLFOCUS:
        case TVM_DELETEITEM:
        case TVM_EXPAND:
        case TVM_EDITLABEL:
        case TVM_SETITEMHEIGHT:
            HideTip();
            break;
        case WM_MOUSEMOVE:
            if (m_tipItem != nullptr) ShowTipAt(point);
            break;
        default:
            break;
    }
    switch (message) {
        case TVM_INSERTITEM: {
            const auto* insert = reinterpret_cast<const TVINSERTSTRUCT*>(lParam);
            *result = insert != nullptr ? reinterpret_cast<LRESULT>(Insert(*insert)) : 0;
            return true;
        }
        case TVM_DELETEITEM:
            *result = Delete(item()) ? 1 : 0;
            return true;
        case TVM_EXPAND: {
            TreeNode* n = Find(item());
            *result = n != nullptr && Expand(n, static_cast<UINT>(wParam), false) ? 1 : 0;
            return true;
        }
        case TVM_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            // The rectangle is both question and answer: its first bytes carry the item's handle.
            // The handle has to be copied out before ItemRect writes over it.
            if (rect == nullptr) return true;
            HTREEITEM h = nullptr;
            std::memcpy(&h, static_cast<const void*>(rect), sizeof h);
            *result = ItemRect(h, wParam != 0, rect) ? 1 : 0;
            return true;
        }
        case TVM_GETCOUNT:
            *result = static_cast<LRESULT>(m_nodes.size());
            return true;
        case TVM_GETINDENT:
            *result = indentation();
            return true;
        case TVM_SETINDENT:
            setIndentation(std::max(0, static_cast<int>(wParam)));
            return true;
        case TVM_GETIMAGELIST:
            *result =
                static_cast<int>(wParam) == TVSIL_NORMAL ? reinterpret_cast<LRESULT>(m_images) : 0;
            return true;
        case TVM_SETIMAGELIST: {
            *result = 0;
            if (static_cast<int>(wParam) != TVSIL_NORMAL) return true;
            *result = reinterpret_cast<LRESULT>(m_images);
            // The list stays the caller's; the tree keeps the pointer and uses it when it measures
            // and paints, and hands back the previous one. Image size affects rows and labels,
            // hence the new layout.
            m_images = reinterpret_cast<CImageList*>(lParam);
            Relayout();
            return true;
        }
        case TVM_GETNEXTITEM:
            *result = reinterpret_cast<LRESULT>(NextItem(item(), static_cast<UINT>(wParam)));
            return true;
        case TVM_SELECTITEM:
            *result = Select(item(), static_cast<UINT>(wParam)) ? 1 : 0;
            return true;
        case TVM_GETITEM:
            *result = GetItem(reinterpret_cast<TVITEM*>(lParam)) ? 1 : 0;
            return true;
        case TVM_SETITEM: {
            const auto* in = reinterpret_cast<const TVITEM*>(lParam);
            *result = in != nullptr && SetItem(*in) ? 1 : 0;
            return true;
        }
        case TVM_EDITLABEL:
            *result = reinterpret_cast<LRESULT>(EditLabel(item()));
            return true;
        case TVM_GETEDITCONTROL:
            *result = reinterpret_cast<LRESULT>(m_edit);
            return true;
        case TVM_ENDEDITLABELNOW:
            *result = EndEdit(wParam != 0) ? 1 : 0;
            return true;
        case TVM_GETVISIBLECOUNT:
            *result = viewport()->height() / std::max(1, ItemHeight());
            return true;
        case TVM_HITTEST: {
            auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
            *result = info != nullptr ? reinterpret_cast<LRESULT>(HitTest(info)) : 0;
            return true;
        }
        case TVM_ENSUREVISIBLE:
            if (TreeNode* n = Find(item())) EnsureShown(n);
            *result = 1;
            return true;
        case TVM_GETTOOLTIPS:
            *result = reinterpret_cast<LRESULT>(EnsureTip());
            return true;
        case TVM_CREATEDRAGIMAGE:
            *result = reinterpret_cast<LRESULT>(DragImage(item()).release());
            // The caller takes the list over as a bare pointer, since a message result cannot
            // carry ownership; CTreeCtrl::CreateDragImage puts it back into a unique_ptr.
            return true;
        case TVM_SETITEMHEIGHT: {
            *result = ItemHeight();
            // Read as a signed number so that -1 is recognised. Zero or less goes back to the
            // height derived from font and images. The answer is the height before the change.
            const int height = static_cast<int>(static_cast<std::intptr_t>(wParam));
            m_itemHeight = height > 0 ? height : 0;
            Relayout();
            return true;
        }
        case TVM_GETITEMHEIGHT:
            *result = ItemHeight();
            return true;
        case TVM_SETBKCOLOR:
        case TVM_SETTEXTCOLOR: {
            // The old setting is returned as stored, so CLR_INVALID stands for the system's
            // colour; setting CLR_INVALID brings that colour back.
            COLORREF& slot = message == TVM_SETBKCOLOR ? m_bkColour : m_textColour;
            *result = static_cast<LRESULT>(slot);
            slot = static_cast<COLORREF>(lParam);
            viewport()->update();
            return true;
        }
        case TVM_GETBKCOLOR:
            *result = static_cast<LRESULT>(m_bkColour);
            return true;
        case TVM_GETTEXTCOLOR:
            *result = static_cast<LRESULT>(m_textColour);
            return true;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            MouseDown(message == WM_RBUTTONDOWN, point);
            return true;
        case WM_MOUSEMOVE:
            MouseMove(wParam, point);
            return true;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            MouseUp(message == WM_RBUTTONUP);
            return true;
        case WM_LBUTTONDBLCLK:
            DoubleClick(point);
            return true;
        case WM_KEYDOWN:
            KeyDown(static_cast<UINT>(wParam));
            return true;
        case WM_CHAR:
            Char(static_cast<UINT>(wParam));
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Highlight and focus frame depend on the focus, so the rows are repainted both when
            // it comes and when it goes.
            viewport()->update();
            NotifyCode(message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
            return true;
        case WM_COMMAND:
            // An edit that loses the focus offers its text to the parent as Enter would. The null
            // test matters because a command without a window has lParam 0, which would equal
            // m_edit while no edit is open.
            if (reinterpret_cast<HWND>(lParam) == m_edit && m_edit != nullptr &&
                HIWORD(wParam) == EN_KILLFOCUS)
                EndEdit(false);
            return true;
        case WM_DESTROY:
            // The owner hears of every item, as it does of a deleted one.
            Delete(TVI_ROOT);
            return true;
        default:
            return false;
    }
}

// Null for a window that is gone or is no tree, so the entries below can be given a handle of
// another kind.
LayerTree* TreeOf(HWND hwnd) {
    HWND__* r = WindowLayer::Live(hwnd);
    if (r == nullptr || r->kind != WindowKind::Tree) return nullptr;
    return dynamic_cast<LayerTree*>(r->widget.data());
}

}  // namespace

// ---------------------------------------------------------------------------
// The layer's entries.

QWidget* CreateTreeControl(HWND hwnd, QWidget* parent) { return new LayerTree(hwnd, parent); }

// False leaves the message to the caller, either because the window has no tree behind it or
// because Handle does not know the message.
bool TreeControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LayerTree* tree = TreeOf(hwnd);
    return tree != nullptr && tree->Handle(message, wParam, lParam, result);
}

// Sees the messages of an edit before the edit itself and acts only for the one currently open
// over a label. Enter ends the edit with its text, Escape cancels it, and both go through
// LayerTree::EndEdit; other keys are left to the edit.
bool TreeLabelEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    HWND__* r = WindowLayer::Live(edit);
    if (r == nullptr || (message != WM_KEYDOWN && message != WM_GETDLGCODE)) return false;
    LayerTree* tree = TreeOf(r->parent);
    if (tree == nullptr || tree->EditHandle() != edit) return false;
    if (message == WM_GETDLGCODE) {
        // A label being edited takes Enter and Escape, even in a dialog.
        *result = DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        return true;
    }
    switch (wParam) {
        case VK_RETURN:
            tree->EndEdit(false);
            return true;
        case VK_ESCAPE:
            tree->EndEdit(true);
            return true;
        case VK_DELETE:
            // A Delete key sent without a key event (an owner passing it on)
            // deletes as the pressed key does.
            if (r->event == nullptr) {
                if (auto* line = qobject_cast<QLineEdit*>(r->widget.data())) line->del();
                return true;
            }
            return false;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// CTreeCtrl.

HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCT* insert) {
    return reinterpret_cast<HTREEITEM>(
        SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(insert)));
}

HTREEITEM CTreeCtrl::InsertItem(UINT mask, const std::string& text, int image, int selectedImage,
                                UINT state, UINT stateMask, LPARAM param, HTREEITEM parent,
                                HTREEITEM insertAfter) {
    // The structure takes a writable char pointer, so the text is copied into a buffer of its own.
    // It only has to last for the call: Insert copies the text into the node.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = insertAfter;
    insert.item.mask = mask;
    insert.item.pszText = buffer.data();
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    insert.item.state = state;
    insert.item.stateMask = stateMask;
    insert.item.lParam = param;
    return InsertItem(&insert);
}

HTREEITEM CTreeCtrl::InsertItem(const std::string& text, HTREEITEM parent, HTREEITEM insertAfter) {
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, insertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(const std::string& text, int image, int selectedImage,
                                HTREEITEM parent, HTREEITEM insertAfter) {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0,
                      0, parent, insertAfter);
}

bool CTreeCtrl::DeleteItem(HTREEITEM item) {
    return SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)) != 0;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    return reinterpret_cast<HTREEITEM>(
        SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// True also for an item that only promises children through cChildren and has none yet.
bool CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    TVITEM query;
    query.mask = TVIF_CHILDREN;
    query.hItem = item;
    return GetItem(&query) && query.cChildren > 0;
}

bool CTreeCtrl::Select(HTREEITEM item, UINT code) {
    return SendMessage(TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item)) != 0;
}

bool CTreeCtrl::GetItem(TVITEM* item) const {
    return SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(item)) != 0;
}

bool CTreeCtrl::SetItem(const TVITEM* item) {
    return SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(item)) != 0;
}

bool CTreeCtrl::SetItem(HTREEITEM item, UINT mask, const std::string& text, int image,
                        int selectedImage, UINT state, UINT stateMask, LPARAM param) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    TVITEM change;
    change.mask = mask;
    change.hItem = item;
    change.pszText = buffer.data();
    change.iImage = image;
    change.iSelectedImage = selectedImage;
    change.state = state;
    change.stateMask = stateMask;
    change.lParam = param;
    return SetItem(&change);
}

// Zero is the answer both for an item with none of these bits set and for an item that does not
// exist.
UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT stateMask) const {
    TVITEM query;
    query.mask = TVIF_STATE;
    query.hItem = item;
    query.stateMask = stateMask;
    return GetItem(&query) ? query.state : 0;
}

bool CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT stateMask) {
    TVITEM change;
    change.mask = TVIF_STATE;
    change.hItem = item;
    change.state = state;
    change.stateMask = stateMask;
    return SetItem(&change);
}

// Zero is returned for an unknown item too, so it cannot be told from an item whose data is 0.
std::uintptr_t CTreeCtrl::GetItemData(HTREEITEM item) const {
    TVITEM query;
    query.mask = TVIF_PARAM;
    query.hItem = item;
    return GetItem(&query) ? static_cast<std::uintptr_t>(query.lParam) : 0;
}

bool CTreeCtrl::SetItemData(HTREEITEM item, std::uintptr_t data) {
    TVITEM change;
    change.mask = TVIF_PARAM;
    change.hItem = item;
    change.lParam = static_cast<LPARAM>(data);
    return SetItem(&change);
}

std::string CTreeCtrl::GetItemText(HTREEITEM item) const {
    // The buffer grows until the text fits with room to spare, the way the
    // message lets a caller know it saw the whole text.
    for (std::size_t size = 256; size <= (std::size_t{1} << 26); size *= 4) {
        // A text of the parent's is asked for again with each larger buffer. The sizes go 256,
        // 1024, 4096 and so on; a text too long for the last gives an empty string.
        std::vector<char> buffer(size, '\0');
        TVITEM query;
        query.mask = TVIF_TEXT;
        query.hItem = item;
        query.pszText = buffer.data();
        query.cchTextMax = static_cast<int>(size);
        if (!GetItem(&query)) return {};
        const std::size_t length = std::strlen(buffer.data());
        // GetItem cuts at a character boundary and can give up three bytes for that. In a buffer
        // of 256 a cut text is therefore 252 to 255 bytes long, and 252 + 4 is not below 256, so a
        // cut text is not taken for a whole one.
        if (length + 4 < size) return std::string(buffer.data(), length);
    }
    return {};
}

bool CTreeCtrl::SetItemText(HTREEITEM item, const std::string& text) {
    return SetItem(item, TVIF_TEXT, text, 0, 0, 0, 0, 0);
}

bool CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
    TVITEM query;
    query.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    query.hItem = item;
    if (!GetItem(&query)) return false;
    image = query.iImage;
    selectedImage = query.iSelectedImage;
    return true;
}

bool CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    // The empty text is not applied, because the mask does not name it.
    return SetItem(item, TVIF_IMAGE | TVIF_SELECTEDIMAGE, "", image, selectedImage, 0, 0, 0);
}

CImageList* CTreeCtrl::GetImageList(int which) const {
    return reinterpret_cast<CImageList*>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(which)));
}

CImageList* CTreeCtrl::SetImageList(CImageList* list, int which) {
    return reinterpret_cast<CImageList*>(
        SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list)));
}

bool CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    return SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)) != 0;
}

bool CTreeCtrl::EnsureVisible(HTREEITEM item) {
    return SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item)) != 0;
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
    TVHITTESTINFO info;
    info.pt = point;
    const HTREEITEM item = HitTest(&info);
    if (flags != nullptr) *flags = info.flags;
    return item;
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* info) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

bool CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rect, bool textOnly) const {
    if (rect == nullptr) return false;
    static_assert(sizeof(RECT) >= sizeof(HTREEITEM), "the item travels in the rectangle");
    // The handle travels in the rectangle's first bytes, as the message expects. If the call
    // returns false those bytes are still there, so the rectangle then holds no position.
    std::memcpy(static_cast<void*>(rect), &item, sizeof item);
    return SendMessage(TVM_GETITEMRECT, textOnly ? 1 : 0, reinterpret_cast<LPARAM>(rect)) != 0;
}

CWnd* CTreeCtrl::EditLabel(HTREEITEM item) {
    return CWnd::FromHandle(
        reinterpret_cast<HWND>(SendMessage(TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(item))));
}

CWnd* CTreeCtrl::GetEditControl() const {
    return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_GETEDITCONTROL)));
}

bool CTreeCtrl::EndEditLabelNow(bool cancel) {
    return SendMessage(TVM_ENDEDITLABELNOW, cancel ? 1 : 0) != 0;
}

UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
UINT CTreeCtrl::GetVisibleCount() const {
    return static_cast<UINT>(SendMessage(TVM_GETVISIBLECOUNT));
}
UINT CTreeCtrl::GetIndent() const { return static_cast<UINT>(SendMessage(TVM_GETINDENT)); }
void CTreeCtrl::SetIndent(UINT indent) { SendMessage(TVM_SETINDENT, indent); }
int CTreeCtrl::GetItemHeight() const { return static_cast<int>(SendMessage(TVM_GETITEMHEIGHT)); }
int CTreeCtrl::SetItemHeight(int height) {
    // Widened through a signed type so that a negative height survives the trip in the unsigned
    // parameter and is seen as negative by the tree.
    return static_cast<int>(
        SendMessage(TVM_SETITEMHEIGHT, static_cast<WPARAM>(static_cast<std::intptr_t>(height))));
}
COLORREF CTreeCtrl::GetTextColor() const {
    return static_cast<COLORREF>(SendMessage(TVM_GETTEXTCOLOR));
}
COLORREF CTreeCtrl::SetTextColor(COLORREF colour) {
    return static_cast<COLORREF>(SendMessage(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(colour)));
}
COLORREF CTreeCtrl::GetBkColor() const {
    return static_cast<COLORREF>(SendMessage(TVM_GETBKCOLOR));
}
COLORREF CTreeCtrl::SetBkColor(COLORREF colour) {
    return static_cast<COLORREF>(SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(colour)));
}
CWnd* CTreeCtrl::GetToolTips() const {
    return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_GETTOOLTIPS)));
}

// Goes straight to the LayerTree instead of through a message, and does nothing when the window
// has no tree. Null removes the band.
void CTreeCtrl::SetBandRect(const RECT* rect) {
    LayerTree* tree = TreeOf(m_hWnd);
    if (tree == nullptr) return;
    // A RECT ends one past its last pixel and a QRect made from two points includes both: left 10
    // and right 30 become 10 to 29, still 20 wide.
    tree->SetBand(rect != nullptr ? QRect(QPoint(rect->left, rect->top),
                                          QPoint(rect->right - 1, rect->bottom - 1))
                                  : QRect());
}

// Takes over the list the tree released into the message result. The pointer is empty when no
// picture could be made.
std::unique_ptr<CImageList> CTreeCtrl::CreateDragImage(HTREEITEM item) const {
    return std::unique_ptr<CImageList>(reinterpret_cast<CImageList*>(
        SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(item))));
}
