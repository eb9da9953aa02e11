#pragma once
// The items and chapters of the values window (post/views/values_wnd.h).
//
// A chapter is one top-level branch of the window's tree: a root item and
// the items below it. It owns every item of its list (the root first) and
// deletes them when it is cleared or destroyed; deleting an item removes its
// tree item while the tree still has a window. An item's key says what it
// stands for:
//   -10, -9        the point's x and y            -8, -7  its radius and angle
//   0 .. 18        local quantity codes           2000 + code  integral items
//   3001 .. 3025   wizard results                 >= 10000  a resource string,
//                                                           loaded as caption
// Texts are formatted markup (ui/formatted_text.h): caption, symbol,
// "= value" and unit, as CTreeItemFormatted writes them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/tree_view_formatted.h"

namespace ShowSpace {

class CValuesChapter;
class CValuesWnd;
class ShowDoc;

// Keys and captions of the values window.
namespace ValuesKey {
inline constexpr int kX = -10;
inline constexpr int kY = -9;
inline constexpr int kRadius = -8;
inline constexpr int kAngle = -7;
inline constexpr int kLastLocalQuantity = 18;
inline constexpr int kIntegralBase = 2000;
inline constexpr int kFirstResourceKey = 10000;
inline constexpr int kGradientGroup = 34023;     // electrostatic field gradients
inline constexpr int kLocalRoot = 35049;         // the local chapter's root
inline constexpr int kRootRefused = 35050;       // line 1: a root that stays closed
inline constexpr int kBadCoordinates = 35051;    // message: coordinates not understood
inline constexpr int kOutside = 35052;           // message item: no solved block there
inline constexpr int kPickPoint = 35053;         // message item: pick a point
inline constexpr int kNoContour = 35054;         // message item: draw a contour
inline constexpr int kIntegralRoot = 35055;      // the integral chapter's root
inline constexpr int kCoordinatesGroup = 35112;  // the point's coordinates
inline constexpr int kGeometricGroup = 35360;    // lengths, surfaces, volumes
inline constexpr int kQuantityGroup = 35361;     // the field kind's integrals
}  // namespace ValuesKey

// Image numbers of bitmap 192.
namespace ValuesImage {
inline constexpr int kPoint = 1;
inline constexpr int kGroupClosed = 2;
inline constexpr int kGroupOpen = 3;
inline constexpr int kValue = 4;
inline constexpr int kVectorClosed = 6;
inline constexpr int kVectorOpen = 7;
inline constexpr int kFirstComponent = 8;
inline constexpr int kSecondComponent = 9;
inline constexpr int kAngle = 19;
inline constexpr int kGradient = 21;
inline constexpr int kIntegralRoot = 22;
inline constexpr int kSubTreeClosed = 24;
inline constexpr int kSubTreeOpen = 25;
inline constexpr int kCount = 28;
}  // namespace ValuesImage

class CValuesItem : public CTreeItemFormatted {
  public:
    // A key of 10000 or more loads that resource string as the caption.
    CValuesItem(int level, int key, int image, int selectedImage);
    // Removes the tree item when the owner's tree still has a window.
    ~CValuesItem() override;

    int GetKey() const { return m_nKey; }
    int GetLevel() const { return m_nLevel; }
    void SetLevel(int level) { m_nLevel = level; }
    HTREEITEM GetTreeItem() const { return m_hItem; }
    CValuesChapter* GetChapter() const { return m_pChapter; }
    bool HasValue() const { return m_dValue != kNoValue; }

    // Sets the value (kNoValue: none) and the tree item's text.
    void SetValue(double value);
    // The tree item's text from the fields, after they changed.
    void UpdateText();
    // The text the tree shows: the display text (GetText), except that an
    // item under a group whose caption begins its own ("Field strength,
    // first component" under "Field strength") shows only the rest of its
    // caption, since the group already names what it is a part of. In a
    // pane too narrow for the whole texts (CValuesWnd::IsShortLabels) an
    // item with a symbol and a value shows the symbol, the value and its
    // unit only ("E = 9621.1 V/m"), and a message its short form ("Click a
    // point"). Copied texts keep the whole caption.
    void GetShownText(std::string& label) const;

  private:
    friend class CValuesWnd;
    int m_nKey;
    int m_nLevel;
    HTREEITEM m_hItem = nullptr;
    CValuesChapter* m_pChapter = nullptr;
    std::string m_strShortName;  // a message's short form; empty for none
};

class CValuesChapter {
  public:
    explicit CValuesChapter(CValuesWnd* wnd) : m_pWnd(wnd) {}
    virtual ~CValuesChapter();
    CValuesChapter(const CValuesChapter&) = delete;
    CValuesChapter& operator=(const CValuesChapter&) = delete;

    // Makes an item, lets FormatItem fill its texts when its caption is
    // empty, inserts it (level order, see CValuesWnd::InsertItem) and shows
    // a level 0 or 1 item without symbol bold.
    virtual CValuesItem* AddItem(int level, int key, int image, int selectedImage = -1);
    // Deletes every item but the root, the last first.
    virtual void Clear();
    // Rebuilds the items from the current results.
    virtual void Refresh() {}
    // Adds the root item.
    virtual void Init() {}
    // Caption, symbol and unit of an item from its key.
    virtual void FormatItem(CValuesItem& item) { (void)item; }
    // Label editing: true allows the edit.
    virtual bool OnBeginLabelEdit(CValuesItem& item) {
        (void)item;
        return false;
    }
    // The edited text; the tree never takes it as the label.
    virtual void OnEndLabelEdit(CValuesItem& item, const std::string& text) {
        (void)item;
        (void)text;
    }
    // Double click or Enter on an item (`hitFlags`: TVHT_ of the click);
    // true when the chapter acted.
    virtual bool OnActivate(CValuesItem& item, UINT hitFlags) {
        (void)item;
        (void)hitFlags;
        return false;
    }
    // The results changed in place (a new time layer).
    virtual void OnResultsChanged() {}

    CValuesWnd* GetWnd() const { return m_pWnd; }
    ShowDoc* GetDoc() const;
    CValuesItem* GetRootItem() const { return m_items.empty() ? nullptr : m_items.front().get(); }
    int ItemCount() const { return static_cast<int>(m_items.size()); }
    CValuesItem* ItemAt(int index) const { return m_items[static_cast<std::size_t>(index)].get(); }
    // Expands or collapses `item` (the root when null); nothing without it.
    void Expand(CValuesItem* item = nullptr, bool expand = true);
    // The root is expanded and more than two items are listed.
    bool IsOpen() const;
    // The first item with that key, or null.
    CValuesItem* FindItem(int key) const;
    // The item of a tree item, or null.
    CValuesItem* FindByTreeItem(HTREEITEM item) const;
    // Deletes the item (and its tree item, with the tree items below it).
    void RemoveSubTree(CValuesItem* item);
    // Takes ownership of an item made by a derived chapter and inserts it.
    CValuesItem* Adopt(std::unique_ptr<CValuesItem> item, CValuesItem* parent);

  protected:
    CValuesWnd* m_pWnd;
    std::vector<std::unique_ptr<CValuesItem>> m_items;
};

// The text of a values item for copying and display: caption, then
// separator and symbol, then (with a value) separator, "= " for display,
// value and separator and unit, then separator and "(comment)". The
// separator is a blank for display (format 0), a tab for CF_TEXT and
// `listSeparator` for every other format, whose fields are quoted as
// comma-separated values need. `strip` removes the markup.
std::string ValuesItemText(const CTreeItemFormatted& item, bool strip, UINT format,
                           char listSeparator);

}  // namespace ShowSpace
