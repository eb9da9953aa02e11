/*
 * Extends the report-style list control with keys, check boxes and text editing in place. Keys
 * live in m_keys, a vector parallel to the control's rows, so rows have to be added and removed
 * through Add, Remove and Clear to keep the two in step. Check marks and the drop highlight are
 * kept as item states in the control itself. An edit runs from StartLabelEdit, which creates the
 * box, to EndLabelEdit, which takes it out of m_editor and reports the text; mouse notifications
 * and keys lead into these through OnChildNotify and OnKeyDown.
 */
#include "platform/forms/list_view.h"

#include <algorithm>
#include <cctype>

#include "platform/forms/form_controls.h"
#include "platform/forms/twips.h"
#include "platform/win/controls.h"
#include "platform/win/header_ctrl.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace Forms {

namespace {

constexpr UINT kListViewF2 = 0x71;

// The sizes are compared first because std::equal with three iterators reads as many characters of
// b as a has. The casts keep bytes above 0x7F from reaching tolower as negative values.
bool ListViewSameKey(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// ---- ImageList ----

ImageList::ImageList(int width, int height) { m_list.Create(width, height); }

int ImageList::Add(const CSurface& picture) { return m_list.Add(picture); }

// ---- The edit box of an item's text ----

class ListView::Editor : public CEdit {
  public:
    explicit Editor(ListView& list) : m_list(list) {}

    bool PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
            // EndLabelEdit only hides this box and posts its deletion, so the object is still
            // valid when control returns here.
            m_list.EndLabelEdit(msg->wParam == VK_RETURN);
            return true;
        }
        return CEdit::PreTranslateMessage(msg);
    }
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        // Also arrives when Enter or Escape has already ended the edit and the focus moves back to
        // the list; EndLabelEdit then finds no editor and does nothing.
        if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
            m_list.EndLabelEdit(true);
            return true;
        }
        return CEdit::OnChildNotify(message, wParam, lParam, result);
    }

  private:
    ListView& m_list;
};

// ---- ListView ----

ListView::ListView() = default;

ListView::~ListView() {
    if (m_editor) m_editor->DestroyWindow();
}

bool ListView::Create(CWnd& container, int left, int top, int width, int height, View view,
                      bool labelEdit) {
    if (container.m_hWnd == nullptr) return false;
    m_labelEdit = labelEdit;
    // Both views are report lists; the small-icon view merely hides the header and gets a single
    // column.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_BORDER | LVS_REPORT |
                  LVS_SHOWSELALWAYS | LVS_SINGLESEL;
    if (view == View::kSmallIcons) style |= LVS_NOCOLUMNHEADER;
    if (!CreateEx(0, "SysListView32", "", style, TwipsRect(left, top, width, height), &container,
                  NewControlId()))
        return false;
    if (view == View::kSmallIcons) {
        // One column as wide as the room the list has.
        InsertColumn(0, "", LVCFMT_LEFT, 10);
        // For the last column this width code takes up the remaining width of the list, so the 10
        // given above is only a start value.
        SetColumnWidth(0, LVSCW_AUTOSIZE_USEHEADER);
    }
    return true;
}

int ListView::AddColumn(const std::string& heading, int widthTwips) {
    // The number of headings is the next free column index, so a new column goes to the right end.
    const CHeaderCtrl* header = GetHeaderCtrl();
    const int count = header != nullptr ? header->GetItemCount() : 0;
    return InsertColumn(count, heading, LVCFMT_LEFT, TwipsToPixelsX(widthTwips));
}

void ListView::SetSmallIcons(ImageList* images) {
    SetImageList(images != nullptr ? images->Images() : nullptr, LVSIL_SMALL);
}

int ListView::Add(const std::string& text, const std::string& key, int smallIcon, int index) {
    // Empty keys skip this test, so any number of items can go without a key.
    if (!key.empty() && Find(key) >= 0) return -1;
    const int count = GetItemCount();
    if (index < 0 || index > count) index = count;
    // State images count from 1 and 0 means none: new items start with image 1, the empty box,
    // when check boxes are on.
    const UINT state = m_checkImages ? INDEXTOSTATEIMAGEMASK(1) : 0;
    const int at = InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_STATE, index, text, state,
                              m_checkImages ? LVIS_STATEIMAGEMASK : 0, smallIcon, 0);
    if (at < 0) return -1;
    // Uses the index the control answered, so the key sits at its row: adding at 1 to keys a, b
    // gives a, new, b. The limit keeps the insertion inside m_keys should it be shorter than the
    // list.
    m_keys.insert(m_keys.begin() + std::min<std::ptrdiff_t>(at, static_cast<std::ptrdiff_t>(m_keys.size())), key);
    return at;
}

void ListView::Remove(int index) {
    if (index < 0 || index >= GetItemCount()) return;
    // The edit of a row that is going away is dropped while the row still exists, so
    // onAfterLabelEdit isn't called for it.
    if (m_editor && index == m_editing) EndLabelEdit(false);
    DeleteItem(index);
    if (index < static_cast<int>(m_keys.size())) m_keys.erase(m_keys.begin() + index);
}

void ListView::Clear() {
    if (m_editor) EndLabelEdit(false);
    DeleteAllItems();
    m_keys.clear();
}

std::string ListView::Key(int index) const {
    return index >= 0 && index < static_cast<int>(m_keys.size()) ? m_keys[index] : std::string();
}

int ListView::Find(const std::string& key) const {
    // Without this an empty key would match the first item that has no key.
    if (key.empty()) return -1;
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (ListViewSameKey(m_keys[i], key)) return static_cast<int>(i);
    return -1;
}

int ListView::SelectedIndex() const { return GetNextItem(-1, LVNI_SELECTED); }

void ListView::Select(int index) {
    if (index < 0 || index >= GetItemCount()) return;
    // The list has LVS_SINGLESEL, so selecting this item deselects the previous one.
    SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(index);
}

int ListView::HitTestTwips(int x, int y) const {
    UINT flags = 0;
    const int index = HitTest(CPoint(TwipsToPixelsX(x), TwipsToPixelsY(y)), &flags);
    // A point on empty space in the list gives -1.
    return (flags & LVHT_ONITEM) != 0 ? index : -1;
}

void ListView::SetDropHighlight(int index) {
    const int old = DropHighlight();
    if (old == index) return;
    // The old mark is cleared before the new one is set, so one item at most is highlighted; an
    // index of -1 just clears.
    if (old >= 0) SetItemState(old, 0, LVIS_DROPHILITED);
    if (index >= 0 && index < GetItemCount())
        SetItemState(index, LVIS_DROPHILITED, LVIS_DROPHILITED);
}

int ListView::DropHighlight() const {
    for (int i = 0, n = GetItemCount(); i < n; ++i)
        if ((GetItemState(i, LVIS_DROPHILITED) & LVIS_DROPHILITED) != 0) return i;
    return -1;
}

void ListView::SetCheckBoxes(bool on) {
    if (on == CheckBoxes()) return;
    if (!on) {
        // The control lets go of the pictures before reset() destroys them. m_checkImages is also
        // the on/off flag that CheckBoxes reads.
        SetImageList(nullptr, LVSIL_STATE);
        for (int i = 0, n = GetItemCount(); i < n; ++i) SetItemState(i, 0, LVIS_STATEIMAGEMASK);
        m_checkImages.reset();
        return;
    }
    // Two pictures: the empty box and the ticked one.
    m_checkImages = std::make_unique<ImageList>(16, 16);
    for (int ticked = 0; ticked < 2; ++ticked) {
        CSurface box(16, 16);
        // Fills with the transparent colour; the box covers pixels 2 to 13, leaving a clear margin
        // of two on each side.
        box.Fill(RGB(255, 0, 255));
        for (int i = 2; i <= 13; ++i)
            for (int j = 2; j <= 13; ++j)
                box.SetPixel(i, j, i == 2 || i == 13 || j == 2 || j == 13 ? RGB(64, 64, 64)
                                                                          : RGB(255, 255, 255));
        if (ticked == 1) {
            // The short stroke falls from (4, 7) to (6, 9) and the long one rises from (7, 9) to
            // (11, 5), each two pixels thick.
            for (int k = 0; k < 3; ++k) {
                box.SetPixel(4 + k, 7 + k, RGB(0, 0, 0));
                box.SetPixel(4 + k, 8 + k, RGB(0, 0, 0));
            }
            for (int k = 0; k < 5; ++k) {
                box.SetPixel(7 + k, 9 - k, RGB(0, 0, 0));
                box.SetPixel(7 + k, 10 - k, RGB(0, 0, 0));
            }
        }
        // The order matters: the empty box becomes state image 1 and the ticked one state image 2,
        // the numbers Checked and SetChecked use.
        m_checkImages->Add(box);
    }
    SetImageList(m_checkImages->Images(), LVSIL_STATE);
    // Items already in the list carry no state image, so they are given the empty box here.
    for (int i = 0, n = GetItemCount(); i < n; ++i)
        SetItemState(i, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
}

bool ListView::Checked(int index) const {
    return CheckBoxes() && index >= 0 && index < GetItemCount() &&
           (GetItemState(index, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

void ListView::SetChecked(int index, bool on) {
    if (!CheckBoxes() || index < 0 || index >= GetItemCount()) return;
    SetItemState(index, INDEXTOSTATEIMAGEMASK(on ? 2 : 1), LVIS_STATEIMAGEMASK);
}

void ListView::ToggleCheck(int index) {
    SetChecked(index, !Checked(index));
    // Raised after the state has changed, so the handler reads the new value from Checked.
    if (onItemCheck) onItemCheck(index);
}

void ListView::StartLabelEdit(int index) {
    // A running edit blocks a second one; it isn't ended in favour of the new row.
    if (!m_labelEdit || m_editor || index < 0 || index >= GetItemCount()) return;
    CWnd* parent = GetParent();
    if (parent == nullptr) return;
    // Scrolling comes first because the label's rectangle depends on the scroll position.
    EnsureVisible(index);
    CRect label;
    if (!GetItemRect(index, &label, LVIR_LABEL)) return;
    // The box is a child of the list's parent, not of the list, so the rectangle goes from list to
    // screen to parent coordinates.
    ClientToScreen(&label);
    parent->ScreenToClient(&label);
    // Room for the text's descenders and the box's frame.
    label.InflateRect(0, 2);
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    parent->ScreenToClient(&client);
    // Widens a short label to two pixels before the list's right edge: with a label ending at 80
    // and a client edge at 200, the box ends at 198.
    label.right = std::max(label.right, client.right - 2);
    m_editor = std::make_unique<Editor>(*this);
    if (!m_editor->CreateEx(0, "Edit", GetItemText(index, 0),
                            WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, label, parent,
                            NewControlId())) {
        m_editor.reset();
        return;
    }
    // Set before the box takes the focus, so whatever ends the edit from then on finds its row.
    m_editing = index;
    m_editor->SetSel(0, -1);
    m_editor->CWnd::SetFocus();
}

void ListView::EndLabelEdit(bool commit) {
    if (!m_editor) return;
    // Emptying m_editor first makes nested calls harmless: hiding the box or moving the focus can
    // raise EN_KILLFOCUS, which comes back here and stops at the test above.
    std::unique_ptr<Editor> editor = std::move(m_editor);
    const int index = m_editing;
    m_editing = -1;
    const std::string text = editor->GetWindowText();
    // The box goes once the message that ended the edit is handled.
    editor->ShowWindow(SW_HIDE);
    // Ownership passes to the posted task, which destroys the window and then the object.
    Editor* gone = editor.release();
    WinApp::PostTask([gone] {
        gone->DestroyWindow();
        delete gone;
    });
    if (m_hWnd == nullptr) return;
    CWnd::SetFocus();
    if (!commit || index < 0 || index >= GetItemCount()) return;
    bool cancel = false;
    // The handler runs before the text is stored, so Text(index) still answers the old text inside
    // it.
    if (onAfterLabelEdit) onAfterLabelEdit(index, text, cancel);
    if (!cancel) SetItemText(index, 0, text);
}

void ListView::SetItemTips(std::function<std::string(int index)> tip) {
    m_itemTip = std::move(tip);
    const DWORD style = GetExtendedStyle();
    // The control asks for tips through LVN_GETINFOTIP only while this style bit is set, so it
    // follows whether a tip function is present.
    SetExtendedStyle(m_itemTip ? style | LVS_EX_INFOTIP : style & ~LVS_EX_INFOTIP);
}

bool ListView::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && lParam != 0) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == LVN_GETINFOTIP) {
            auto* tip = reinterpret_cast<NMLVGETINFOTIP*>(lParam);
            if (m_itemTip && tip->iItem >= 0) tip->text = m_itemTip(tip->iItem);
            return true;
        }
        if (header->code == NM_CLICK) {
            const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            if (click->iItem >= 0 && CheckBoxes()) {
                // The box sits left of the item's picture.
                CRect icon;
                // A click on the box raises onItemCheck first and then onItemClick as well.
                if (GetItemRect(click->iItem, &icon, LVIR_ICON) && click->ptAction.x < icon.left)
                    ToggleCheck(click->iItem);
            }
            if (click->iItem >= 0 && onItemClick) onItemClick(click->iItem);
            return true;
        }
        if (header->code == NM_DBLCLK) {
            const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            if (click->iItem >= 0) StartLabelEdit(click->iItem);
            return true;
        }
    }
    return CListCtrl::OnChildNotify(message, wParam, lParam, result);
}

void ListView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == kListViewF2 && m_labelEdit) {
        // With nothing selected the index is -1, which StartLabelEdit ignores.
        StartLabelEdit(SelectedIndex());
        return;
    }
    if (key == VK_SPACE && CheckBoxes() && SelectedIndex() >= 0) {
        ToggleCheck(SelectedIndex());
        return;
    }
    CListCtrl::OnKeyDown(key, repeat, flags);
}

void ListView::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    CListCtrl::OnKeyUp(key, repeat, flags);
    if (onKeyUp) onKeyUp(key);
}

void ListView::OnDestroy() {
    // The box belongs to the parent window, so destroying the list's window wouldn't take it
    // along.
    if (m_editor) {
        m_editor->DestroyWindow();
        m_editor.reset();
    }
    CListCtrl::OnDestroy();
}

}  // namespace Forms
