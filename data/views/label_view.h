#pragma once
// CLabelView: a tree view over one or more data documents (one document
// block each) that lists their labels and lets the user create, rename,
// copy, cut, paste, delete and edit them, through the label context menu
// (201), the keyboard, the edit commands and drag and drop between data
// windows.
//
// Under each block's three kind nodes (areas, edges, vertices) stand the
// block's labels, sorted by name; a kind without labels shows one
// placeholder entry. One handler object serves every tree item of its role
// and kind; the label a command concerns is the text of the selected item.
//
// Every change goes through the data document's operations and then
// through CDataDoc::UpdateAllViewsWithProblems, so every window on the
// document (this one included) rebuilds the changed entry from the
// document: a tree item's text is never taken from the edit box.
//
// Derived views say which document a block and an item belong to
// (GetDataDoc, GetDataDocForItem) and fill the tree in OnUpdate.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/clipboard.h"
#include "ui/tree_view_ex.h"

class CDataDoc;
class CLabelView;
struct LabelBlock;

// Commands and resources of the label windows.
inline constexpr UINT kCmdNewLabel = 33001;     // new label of the item's kind
inline constexpr UINT kCmdEditLabel = 33002;    // properties of the label
inline constexpr UINT kCmdRenameLabel = 33003;  // in-place rename
inline constexpr UINT kCmdNewAreaLabel = 32785;
inline constexpr UINT kCmdNewEdgeLabel = 32786;
inline constexpr UINT kCmdNewVertexLabel = 32787;
inline constexpr UINT kIdmLabelItem = kLabelItemMenu;  // 201, "Label" for add-ins
inline constexpr UINT kIdmLabelDrop = 202;  // drop menu; its command ids are drop effects
inline constexpr UINT kIdbLabelImages = 188;
inline constexpr unsigned kIdsDataKindName = 3001;    // + problem kind 0-8
inline constexpr unsigned kIdsLabelKindNodes = 3035;  // lines: area, edge, vertex labels
inline constexpr unsigned kIdsLabelPlaceholder = 3036;
inline constexpr unsigned kIdsLabelSheetNotBuilt = 3044;
inline constexpr unsigned kIdsLabelPasteRefused = 3045;  // "%s" what was wrong

// Images of the label trees (bitmap 188, 16-pixel images; the tree control
// keeps the numbers).
inline constexpr int kImageClosedFolder = 0;
inline constexpr int kImageOpenFolder = 1;
inline constexpr int LabelItemImage(int kind) { return 3 * kind + 2; }
inline constexpr int MissingLabelImage(int kind) { return 3 * kind + 3; }
inline constexpr int EmptyLabelImage(int kind) { return 3 * kind + 4; }

// The longest label name, in bytes.
inline constexpr std::size_t kLabelNameLimit = 16;

// A new name typed for a label: white space trimmed at both ends, then cut
// to kLabelNameLimit bytes at a character boundary.
std::string TrimLabelName(std::string_view typed);

// A kind node and a kind's placeholder: no editing; the new-label command
// of their kind.
class CLabelHeadItem : public CTreeViewItem {
  public:
    CLabelHeadItem(LabelBlock* block, int kind)
        : CTreeViewItem(static_cast<int>(kIdmLabelItem)), m_nKind(kind), m_pBlock(block) {}

    void UpdateCommandUI(CCmdUI* cmdUI) override;
    void OnCommand(UINT id) override;

    int m_nKind;  // 0 area, 1 edge, 2 vertex
    LabelBlock* m_pBlock;

  protected:
    CLabelView* View() const;
    CDataDoc* BlockDocument() const;
    // The selected item's text.
    std::string SelectedName() const;
};

// A label that the models of the problems using the document need but no
// data document defines. Editing it defines it.
class CLabelVoidItem : public CLabelHeadItem {
  public:
    using CLabelHeadItem::CLabelHeadItem;

    void UpdateCommandUI(CCmdUI* cmdUI) override;
    void OnCommand(UINT id) override;
    // Runs the edit command; handled.
    int DefaultAction() override;

  protected:
    // The label sheet for the selected name, then the views' update. Says
    // so and does nothing when no label sheet is installed.
    void EditSelected();
};

// A label of the document.
class CLabelItem : public CLabelVoidItem {
  public:
    using CLabelVoidItem::CLabelVoidItem;

    // Allowed; the edit box takes at most kLabelNameLimit characters.
    int BeginLabelEdit(NMTVDISPINFO* info) override;
    // Renames the label to the trimmed text (see the view).
    void EndLabelEdit(NMTVDISPINFO* info) override;
    void UpdateCommandUI(CCmdUI* cmdUI) override;
    void OnCommand(UINT id) override;
    // Drags the label (copy, or move with Shift or Alt).
    void BeginDrag(NMTREEVIEW* info) override;

  private:
    // Puts the label on the clipboard; false when it did not get there.
    bool CopyToClipboard(CDataDoc& doc, const std::string& name);
};

// One data document's part of the tree.
struct LabelBlock {
    LabelBlock(CLabelView* view, int documentIndex);

    int documentIndex;
    CLabelView* view;
    std::array<CLabelHeadItem, 3> headHandlers;
    std::array<CLabelHeadItem, 3> placeholderHandlers;
    std::array<CLabelItem, 3> labelHandlers;
    std::array<CLabelVoidItem, 3> missingHandlers;
    // The tree items of the kind nodes and of the placeholders shown.
    std::array<HTREEITEM, 3> heads{};
    std::array<HTREEITEM, 3> placeholders{};
};

class CLabelView : public CTreeViewEx {
  public:
    // A view of `blockCount` document blocks.
    explicit CLabelView(int blockCount = 1);
    ~CLabelView() override;

    // The data document an item belongs to, and that of a block; null when
    // there is none. Derived views answer.
    virtual CDataDoc* GetDataDocForItem(HTREEITEM item) = 0;
    virtual CDataDoc* GetDataDoc(int block) = 0;

    int GetBlockCount() const { return static_cast<int>(m_blocks.size()); }
    LabelBlock& GetBlock(int block) { return *m_blocks.at(static_cast<std::size_t>(block)); }
    HTREEITEM GetKindNode(int kind, int block = 0) const;
    HTREEITEM GetPlaceholder(int kind, int block = 0) const;

    // A new label of the kind in the block's document, inserted sorted, the
    // placeholder gone; unless an edit box is open it is selected and its
    // in-place editor opened. Nothing without a document.
    void NewLabelInTree(int kind, int block);
    // The first child of the kind node whose text is exactly `name`.
    HTREEITEM FindItemByName(std::string_view name, int kind, int block = 0);
    // Shows the placeholder exactly when the kind node has no other child.
    void UpdatePlaceholder(int kind, int block = 0);
    // Label and missing-label entries, sorted under the kind node.
    HTREEITEM InsertLabelItem(std::string_view name, bool emptyBody, int kind, int block = 0);
    HTREEITEM InsertMissingItem(std::string_view name, int kind, int block = 0);
    // Gives an existing entry the label's or the missing label's images and
    // handler.
    void SetLabelItem(HTREEITEM item, bool emptyBody, int kind, int block = 0);
    void SetMissingItem(HTREEITEM item, int kind, int block = 0);

    // In-place rename of the item of a label of the block's document to
    // `typed` (see TrimLabelName): an empty result changes nothing, nor does
    // the current name; a name in use shows message 101 and reopens the
    // editor on the item with the typed text, all of it selected.
    void RenameFromEdit(HTREEITEM item, const char* typed, int kind, int block);

    // Pastes the label of the selected item's document's clipboard format.
    // Data that cannot be read (a short payload, a list index out of range,
    // a damaged record) is refused with a message; nothing changes then.
    void PasteFromClipboard();

    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Registers the view as a drop target, then the tree's first update.
    void OnInitialUpdate() override;

    // The drop side of drag and drop.
    class DropTarget : public COleDropTarget {
      public:
        explicit DropTarget(CLabelView& view) : m_view(view) {}
        DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState,
                               CPoint point) override;
        DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState,
                              CPoint point) override;
        void OnDragLeave(CWnd* wnd) override;
        DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT dropDefault,
                            DROPEFFECT dropList, CPoint point) override;

      private:
        // The document a drop at the point would go to, or null.
        CDataDoc* TargetAt(CPoint point);
        CLabelView& m_view;
    };
    DropTarget& GetDropTarget() { return m_dropTarget; }

  protected:
    bool PreCreateWindow(DWORD& style) override;
    // Pastes one label payload into `doc` and updates the views; false
    // (with the message shown) when the payload is refused.
    bool PasteInto(CDataDoc& doc, const std::vector<std::uint8_t>& payload);

    std::vector<std::unique_ptr<LabelBlock>> m_blocks;
    DropTarget m_dropTarget{*this};
    bool m_bRightDrag = false;
    bool m_bAcceptable = false;

  private:
    void ReopenEditor();

    HTREEITEM m_reopenItem = nullptr;
    std::string m_reopenText;
};

// The block of an item's handler, or -1 when the item has no label
// handler.
int LabelBlockOfItem(CLabelView& view, HTREEITEM item);

// What the label windows ask of the problems. Empty members: no problem
// uses the document.
struct DataTreeHooks {
    // The label names of a kind (0-2) that the models of the open problems
    // linking `doc` as their data file use and that their data documents
    // do not define.
    std::function<std::vector<std::string>(CDataDoc& doc, int kind)> collectMissingNames;
};
DataTreeHooks& GetDataTreeHooks();
