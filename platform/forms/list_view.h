#pragma once
// ListView: rows of items with keys, small pictures, sub-item columns and
// in-place editing of an item's text, over the layer's list control.
// Items are 0-based indexes here; a key names an item as well (keys are
// unique, compared without regard to case; an empty key is no key).
//
// Views: kReport shows column headers; kSmallIcons shows the items as one
// column of pictures and texts without headers.
//
// Editing a text in place (labelEdit on): a double click on an item, or F2
// on the selected item, opens an edit box over its text. Enter or leaving
// the box ends the edit: onAfterLabelEdit gets the item and the new text
// and may refuse it (cancel), which keeps the old text; Escape abandons the
// edit. ItemClick tells a click on an item; KeyUp every key released in
// the list.
//
// Check boxes (SetCheckBoxes): a box before each item's picture and text;
// a click on the box or Space on the selected item ticks or clears it and
// raises onItemCheck; Checked tells and SetChecked sets one (without the
// event).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/image_list.h"
#include "platform/win/list_ctrl.h"

class CSurface;

namespace Forms {

// A list of pictures of one size that list views show.
class ImageList {
  public:
    // Pictures of width x height pixels at the screen's scale.
    ImageList(int width, int height);
    // Adds a picture (drawn on a surface of the list's size; the colour
    // RGB(255, 0, 255) is transparent); answers its 0-based index.
    int Add(const CSurface& picture);
    int Count() const { return m_list.GetImageCount(); }
    CImageList* Images() { return &m_list; }

  private:
    CImageList m_list;
};

class ListView : public CListCtrl {
  public:
    enum class View { kReport, kSmallIcons };
    ListView();
    ~ListView() override;

    bool Create(CWnd& container, int left, int top, int width, int height,
                View view = View::kReport, bool labelEdit = false);
    // A column of the width in twips; answers its index.
    int AddColumn(const std::string& heading, int widthTwips);
    void SetSmallIcons(ImageList* images);

    // Adds an item at the end (or at `index`); answers its index, -1 when
    // the key is taken.
    int Add(const std::string& text, const std::string& key = "", int smallIcon = -1,
            int index = -1);
    void Remove(int index);
    void Clear();
    int Count() const { return GetItemCount(); }
    std::string Text(int index) const { return GetItemText(index, 0); }
    void SetText(int index, const std::string& text) { SetItemText(index, 0, text); }
    // An item drawn in bold (its label and sub-items).
    void SetBold(int index, bool bold) { SetItemBold(index, bold); }
    bool Bold(int index) const { return IsItemBold(index); }
    std::string SubItem(int index, int column) const { return GetItemText(index, column); }
    void SetSubItem(int index, int column, const std::string& text) {
        SetItemText(index, column, text);
    }
    std::string Key(int index) const;
    // The item of a key, -1 for none.
    int Find(const std::string& key) const;

    // The selected item (the first when several), -1 for none.
    int SelectedIndex() const;
    // Selects the item alone and gives it the focus (no ItemClick).
    void Select(int index);
    // The item under a point (twips in the list), -1 for none.
    int HitTestTwips(int x, int y) const;
    // The item shown as the target of a drag, -1 for none.
    void SetDropHighlight(int index);
    int DropHighlight() const;

    void SetCheckBoxes(bool on);
    bool CheckBoxes() const { return m_checkImages != nullptr; }
    bool Checked(int index) const;
    void SetChecked(int index, bool on);

    // The tip shown when the mouse rests on an item: `tip` answers the
    // item's text, empty for none (then the list's own tip shows).
    void SetItemTips(std::function<std::string(int index)> tip);

    // Opens the edit box over the item's text (labelEdit on).
    void StartLabelEdit(int index);
    bool IsEditing() const { return m_editor != nullptr; }

    std::function<void(int index)> onItemClick;
    std::function<void(int index, const std::string& text, bool& cancel)> onAfterLabelEdit;
    std::function<void(UINT key)> onKeyUp;
    std::function<void(int index)> onItemCheck;

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnDestroy() override;

  private:
    class Editor;
    friend class Editor;
    void EndLabelEdit(bool commit);

    void ToggleCheck(int index);

    std::function<std::string(int index)> m_itemTip;
    bool m_labelEdit = false;
    std::unique_ptr<ImageList> m_checkImages;
    std::vector<std::string> m_keys;  // by item index
    std::unique_ptr<Editor> m_editor;
    int m_editing = -1;
};

}  // namespace Forms
