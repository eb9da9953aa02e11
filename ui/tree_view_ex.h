#pragma once
// CTreeViewEx: the base of the views that are trees of objects (the problem
// tree, the data-document trees, the label views). Each tree item carries a
// CTreeViewItem as its data; the view routes the tree control's
// notifications and the edit commands to the item objects, hands the
// clipboard commands to the label edit while a label is being edited,
// offers the add-in commands in item context menus and asks the main frame
// for its context bar when the tree gets the focus.
//
// The application shell (main frame, add-in manager) sits above these views
// and is reached through TreeViewShell, which the shell fills in at start.
//
// `tree_view_ex.h`, `tree_view_formatted.h`: tree views whose items are objects, formatted labels,
// multi-selection, copy and drag as text and CSV.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/frame_window.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/tree_ctrl.h"

class CMenu;
class CTreeViewEx;

// The framework's edit commands.
inline constexpr UINT ID_EDIT_CLEAR = 57632;
inline constexpr UINT ID_EDIT_COPY = 57634;
inline constexpr UINT ID_EDIT_CUT = 57635;
inline constexpr UINT ID_EDIT_PASTE = 57637;
inline constexpr UINT ID_EDIT_SELECT_ALL = 57642;
inline constexpr UINT ID_EDIT_UNDO = 57643;

// The commands a tree view routes as edit commands: the framework's edit
// range and the program's three tree commands.
inline constexpr UINT kFirstEditCommand = 57632;
inline constexpr UINT kLastEditCommand = 57644;
inline constexpr UINT kFirstTreeCommand = 33001;
inline constexpr UINT kLastTreeCommand = 33003;
bool IsTreeEditCommand(UINT id);

// Commands of add-ins (from context menus).
inline constexpr UINT kFirstAddinCommand = 15000;
inline constexpr UINT kLastAddinCommand = 19000;

// The item menus whose add-in commands have a context of their own.
inline constexpr UINT kProblemItemMenu = 190;
inline constexpr UINT kLabelItemMenu = 201;
// The add-in context of an item menu: "Problem", "Label" or "OtherTreeView".
const char* AddinContextOfMenu(UINT menuId);

// What the tree views ask of the application shell. Unset functions do
// nothing.
struct TreeViewShell {
    // The main frame shows context bar `barId` (0: none, which hides them).
    std::function<void(UINT barId)> showContextBar;
    // The add-in manager appends its commands for `context` to a menu.
    std::function<void(CMenu* popup, const std::string& context)> addContextMenuCommands;
    // The add-in manager runs add-in command `id` chosen in a view's menu.
    std::function<void(CTreeViewEx& view, UINT id)> executeAddinCommand;
};
TreeViewShell& GetTreeViewShell();

// The object behind a tree item. The view does not own it: whoever inserts
// it keeps it alive while the item exists.
class CTreeViewItem {
  public:
    explicit CTreeViewItem(int contextMenu = 0) : m_nContextMenu(contextMenu) {}
    virtual ~CTreeViewItem() = default;

    // Starts dragging the item; the default does nothing.
    virtual void BeginDrag(NMTREEVIEW* info);
    // Nonzero refuses label editing (the default). Items that allow it
    // limit the edit's text themselves.
    virtual int BeginLabelEdit(NMTVDISPINFO* info);
    // The item takes or rejects the new text (info->item.pszText, null when
    // the edit was cancelled) itself; the default does nothing.
    virtual void EndLabelEdit(NMTVDISPINFO* info);
    // The default disables the command.
    virtual void UpdateCommandUI(CCmdUI* cmdUI);
    virtual void OnCommand(UINT id);
    // What a double click or Enter does; the answer goes back to the tree
    // control (nonzero keeps a double click from expanding). Default 0.
    virtual int DefaultAction();

    int m_nContextMenu = 0;        // menu resource of the context menu; 0 for none
    HTREEITEM m_hItem = nullptr;   // set when inserted or attached
    CTreeCtrl* m_pTree = nullptr;  // set when inserted or attached
};

// The selection colours of a tree view, taken from the system when the view
// is made: focused, unfocused with TVS_SHOWSELALWAYS, and unfocused plain.
// Each pair is text, background.
struct TreeSelectionColours {
    COLORREF colours[6] = {};
    const COLORREF* current = nullptr;  // one of the three pairs

    void TakeFromSystem();
    const COLORREF* Focused() const { return colours; }
    const COLORREF* UnfocusedAlways() const { return colours + 2; }
    const COLORREF* UnfocusedPlain() const { return colours + 4; }
    // The pair for a tree that lost the focus, by its style.
    const COLORREF* Unfocused(DWORD style) const {
        return (style & TVS_SHOWSELALWAYS) ? UnfocusedAlways() : UnfocusedPlain();
    }
};

class CTreeViewEx : public CCtrlView {
  public:
    CTreeViewEx();
    ~CTreeViewEx() override;

    // The tree control of the view (the view's own window).
    CTreeCtrl& GetTreeCtrl();

    bool CreateView(CWnd* parent, CDocument* doc, UINT id = AFX_IDW_PANE_FIRST,
                    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER,
                    const RECT& rect = CRect()) override;
    void OnInitialUpdate() override;

    // Inserts an item whose data is `item` (TVIF_PARAM is added to the
    // mask) and records the tree and the new handle in the object.
    HTREEITEM InsertItemWithData(CTreeViewItem* item, UINT mask, const std::string& text, int image,
                                 int selectedImage, UINT state, UINT stateMask, HTREEITEM parent,
                                 HTREEITEM insertAfter);
    // Makes `item` the data of an existing tree item and sets its images.
    void SetItemWithData(HTREEITEM hItem, CTreeViewItem* item, int image, int selectedImage);
    // The object of the selected item, or null.
    CTreeViewItem* GetSelectedItemData();
    // The object of a tree item, or null.
    CTreeViewItem* GetItemObject(HTREEITEM item);
    // Deletes the item's children one by one until none is left.
    void DeleteChildren(HTREEITEM item);

    // The id of the main frame's context bar for this view; 0 here.
    virtual UINT GetContextBarId() { return 0; }
    // Gives the control a copy of its font with the default character set.
    virtual void SetCharsetFont();

    // The pair of selection colours in use (text, background).
    const COLORREF* GetCurrentColours() const { return m_colours.current; }

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    void OnDestroy() override;

  protected:
    // Adds the view's styles before the window is made.
    virtual bool PreCreateWindow(DWORD& style);
    // Loads the item menu resource `menuId` into `menu`; false when there is
    // none.
    virtual bool LoadItemMenu(UINT menuId, CMenu& menu);
    // Shows the first pop-up of the item menu at a screen point: command
    // states through this view (unhandled ones grayed), the add-in
    // commands of `context` appended; the view gets the chosen command.
    virtual void TrackItemMenu(UINT menuId, const std::string& context, CPoint screenPoint);

    // The edit commands (see the Part's table): to the label edit while a
    // label is edited, else to the selected item.
    void OnEditRange(UINT id);
    void OnUpdateEditRange(CCmdUI* cmdUI);
    // Redraws the selected item's label (its row with TVS_FULLROWSELECT).
    void RedrawSelectedItem();

    TreeSelectionColours m_colours;

  private:
    void OnRightClick();

    CTreeCtrl m_tree;  // a handle on the view's own window, not an owner
    CFont m_font;
};

// Deletes every child of `item`, or every top-level item when `item` is
// null; answers whether there was one.
bool TreeDeleteChildren(CTreeCtrl& tree, HTREEITEM item);
