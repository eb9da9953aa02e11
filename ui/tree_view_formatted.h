#pragma once
// CTreeViewFormatted: the base of the post-processors' value trees (local
// values, integrals, circuit results). Every label is drawn as formatted
// text (the markup of ui/formatted_text.h); the user selects several items
// with Shift and Ctrl; the selected items are copied or dragged to other
// programs as tab-separated text (CF_TEXT) and comma-separated values
// ("Csv"). What an item shows comes from an ItemInfoProvider: the view's
// own (CItemInfoProviderIntrinsic) reads the tree control, the value
// windows install richer ones.
//
// Selected items are the items with TVIS_SELECTED. Copying and dragging take
// the selected items that are shown: a walk in display order that enters
// expanded items only, so a selected item inside a collapsed branch is
// neither copied nor dragged.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/frame_window.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/tool_tip.h"
#include "platform/win/tree_ctrl.h"
#include "ui/tree_view_ex.h"

class CDC;
class CSurface;

// An item's colours; -1 (CLR_INVALID) stands for the system window-text and
// window colours.
struct CItemColors {
    static constexpr UINT kBold = 0x10;

    explicit CItemColors(COLORREF text = CLR_INVALID, COLORREF back = CLR_INVALID, UINT flags = 0)
        : m_crText(text), m_crBack(back), m_nFlags(flags) {}
    COLORREF Text() const {
        return m_crText != CLR_INVALID ? m_crText : GetSysColor(COLOR_WINDOWTEXT);
    }
    COLORREF Back() const { return m_crBack != CLR_INVALID ? m_crBack : GetSysColor(COLOR_WINDOW); }

    COLORREF m_crText;
    COLORREF m_crBack;
    UINT m_nFlags;
};

// What an item shows.
class ItemInfoProvider {
  public:
    // The item's text for copying: `strip` removes the markup; `format` is
    // 0 for display, CF_TEXT or the "Csv" format.
    virtual void GetItemText(std::string& text, HTREEITEM item, bool strip, UINT format) = 0;
    // The markup label that is drawn.
    virtual void GetLabel(std::string& label, HTREEITEM item) = 0;
    // The image for the item expanded or not, and its selected image when
    // asked for.
    virtual int GetImage(HTREEITEM item, bool expanded, int* selectedImage) = 0;
    virtual void GetColors(CItemColors& colours, HTREEITEM item) = 0;
    virtual ~ItemInfoProvider() = default;
};

// The provider that reads the tree control: the label is the item's text,
// the images its images, the colours the control's (the highlight-text
// colour for a selected item) with the bold flag of TVIS_BOLD. The text for
// copying is the label (stripped when asked; one quoted field for "Csv").
class CItemInfoProviderIntrinsic : public ItemInfoProvider {
  public:
    explicit CItemInfoProviderIntrinsic(CTreeCtrl* tree) : m_pTree(tree) {}
    void GetItemText(std::string& text, HTREEITEM item, bool strip, UINT format) override;
    void GetLabel(std::string& label, HTREEITEM item) override;
    int GetImage(HTREEITEM item, bool expanded, int* selectedImage) override;
    void GetColors(CItemColors& colours, HTREEITEM item) override;

  private:
    CTreeCtrl* m_pTree;
};

// The separator of comma-separated values. The C library's locales name no
// list separator (LC_NUMERIC's grouping character is not one), so the
// comma of the format is used for every user.
char ListSeparator();
// A field of comma-separated values: quoted (with inner quotes doubled) when
// it holds the separator, a quote, a carriage return or a line feed, so
// that it stays one column.
std::string QuoteCsvField(std::string_view field, char separator);

// A value item of the post-processors' trees.
class CTreeItemFormatted {
  public:
    // The value of an item without one: the largest 32-bit float.
    static constexpr double kNoValue = 3.4028234663852886e+38;

    CTreeItemFormatted(std::intptr_t owner, std::string name, std::string qualifier = {},
                       double value = kNoValue, std::string unit = {}, std::string comment = {},
                       int image = 0, int selectedImage = -1);
    virtual ~CTreeItemFormatted() = default;

    // The text: the name; when the name, qualifier or comment is not empty,
    // then the qualifier, the value (5 significant digits; "= " before it
    // for display), the unit and the comment in parentheses, each present
    // one after a separator (tab for CF_TEXT, the list separator for other
    // formats, a blank for display). With `strip` the markup is removed; for
    // "Csv" every field is quoted as it needs.
    virtual void GetText(std::string& text, bool strip, UINT format) const;
    // 0 in the base.
    virtual int Query() const { return 0; }

    int m_nData = 0;  // kept by the derived items
    int m_nFlags = 0;
    std::intptr_t m_owner = 0;
    int m_nState = 0;
    std::string m_strName;
    std::string m_strQualifier;
    double m_dValue = kNoValue;
    std::string m_strUnit;
    std::string m_strComment;
    int m_nImage = 0;
    int m_nSelectedImage = 0;
};

// The edit that derived views attach to the tree's label editing: Return,
// Escape and Delete go straight to it (no accelerator takes them); Up and
// Down end the edit first (a Return) and then take their course.
class CTreeViewFormatted;

// The tree's own tip window, subclassed: it shows the formatted label of the
// item under the pointer (a label the tree does not show whole), in the
// item's text colour and font, and grows to the rendered label.
class CToolTipCtrlFormattted : public CToolTipCtrl {
  public:
    explicit CToolTipCtrlFormattted(CTreeViewFormatted& view) : m_view(view) {}
    void OnPaint() override;

  private:
    CTreeViewFormatted& m_view;
};

class CLabelEdit : public CEdit {
  public:
    bool PreTranslateMessage(MSG* msg) override;
};

// Selects every item from `first` to `second` (either order), walking the
// items shown in display order, and clears TVIS_SELECTED on every other
// item. Only TVIS_SELECTED changes. When one end is not shown, the range is
// the other end alone.
void SelectTreeRange(CTreeCtrl& tree, HTREEITEM first, HTREEITEM second);

class CTreeViewFormatted : public CCtrlView {
  public:
    // The view's drop target: the drag of the view's items shows over the
    // view, and a drop on the view itself does nothing.
    class COleTarget : public COleDropTarget {
      public:
        explicit COleTarget(CTreeViewFormatted* view) : m_pView(view) {}
        DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point) override;
        DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keys, CPoint point) override;
        void OnDragLeave(CWnd* wnd) override;
        bool OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;

        CTreeViewFormatted* m_pView;
    };

    CTreeViewFormatted();
    ~CTreeViewFormatted() override;

    CTreeCtrl& GetTreeCtrl();

    bool CreateView(CWnd* parent, CDocument* doc, UINT id = AFX_IDW_PANE_FIRST,
                    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER,
                    const RECT& rect = CRect()) override;
    // The framework's first; the rest once: the item height fits formatted
    // labels, the "Csv" format is registered and the drop target is
    // registered on the view.
    void OnInitialUpdate() override;

    // The provider in use; null restores the view's own.
    void SetProvider(ItemInfoProvider* provider) { m_pProvider = provider; }
    ItemInfoProvider& GetProvider() {
        return m_pProvider != nullptr ? *m_pProvider : m_ownProvider;
    }

    virtual UINT GetContextBarId() { return 0; }
    // Window-text and window colours, bold from TVIS_BOLD.
    virtual void GetItemColors(CItemColors& colours, HTREEITEM item);
    // Sets TVIS_BOLD from the bold flag.
    virtual void SetItemColors(HTREEITEM item, const CItemColors& colours);

    // The selected items that are shown, in display order.
    std::vector<HTREEITEM> GetSelectedItems();
    // The copy data of those items in one format: each item's text (markup
    // removed) on a line of its own, lines joined by CR LF, with a
    // terminating zero byte.
    ClipboardBytes GetCopyData(UINT format);
    // Offers the copy data in CF_TEXT and "Csv".
    void FillCopyData(COleDataSource& source);
    bool CopyToClipboard();
    // The picture dragged with the items: their labels one under another on
    // the window colour, as wide as the widest label plus the indent.
    bool BuildDragImage(CSurface& image);

    // Attaches the view's label edit to the tree's current label edit.
    bool AttachLabelEdit();
    CLabelEdit& GetLabelEdit() { return m_labelEdit; }
    CToolTipCtrlFormattted& GetToolTip() { return m_toolTip; }
    // The font a label is drawn in: bold or normal (made at the first
    // drawing, from `dc`'s font).
    CFont* LabelFont(CDC& dc, bool bold);

    UINT GetCsvFormat() const { return m_nCsvFormat; }
    HTREEITEM GetAnchor() const { return m_hAnchor; }
    const COLORREF* GetCurrentColours() const { return m_colours.current; }
    COleTarget& GetDropTarget() { return m_dropTarget; }
    bool IsDragging() const { return m_bDragging; }

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    void OnDestroy() override;

  protected:
    virtual bool PreCreateWindow(DWORD& style);
    // Draws an item's label over the control's drawing of it.
    void DrawItem(CDC& dc, HTREEITEM item);
    void OnSelChanged(const NMTREEVIEW& info);
    void OnBeginDrag(const NMTREEVIEW& info);
    void RedrawSelectedItems();

    TreeSelectionColours m_colours;

  private:
    void MakeFonts(CDC& dc);

    CTreeCtrl m_tree;  // a handle on the view's own window, not an owner
    CLabelEdit m_labelEdit;
    CToolTipCtrlFormattted m_toolTip;
    LOGFONT m_fontRecord;
    bool m_bFontsMade = false;
    CFont m_normalFont;
    CFont m_boldFont;
    bool m_bDragging = false;
    bool m_bBuildingDragImage = false;
    HTREEITEM m_hAnchor = nullptr;
    UINT m_nCsvFormat = 0;
    // Whether the old (bit 0) and the new item (bit 16) were selected before
    // the selection change now under way.
    DWORD m_nSelChangeFlags = 0;
    bool m_bInitialised = false;
    COleTarget m_dropTarget;
    ItemInfoProvider* m_pProvider = nullptr;
    CItemInfoProviderIntrinsic m_ownProvider;
};
