/*
 * Runs a row or column of command buttons: it builds them from ids and string resources, places
 * and paints them, and turns clicks into WM_COMMAND for the parent. Changes to the list, a style
 * or a text end in Layout, which then lets FitToClient hide what lies past the bar's end behind a
 * chevron with a menu. State bits change through SetState, shared by the TB_ messages, the update
 * pass and the mouse. Pictures are cached per button, and a button without one shows its text.
 * LoadBitmap deals pictures to the buttons already there, so SetButtons comes first.
 */
#include "platform/win/tool_bar.h"

#include <algorithm>

#include "platform/resources.h"
#include "platform/resources/bitmap_template.h"
#include "platform/win/dc.h"
#include "platform/win/gdi_objects.h"
#include "platform/win/menu.h"
#include "platform/win/tool_bar_pictures.h"

namespace {

// Pixels: the smallest button (the system's 16-pixel pictures with their
// frame), the room around a text, a separator's width, and the bar's
// border around the row.
constexpr int kMinButtonWidth = 23;
constexpr int kMinButtonHeight = 22;
constexpr int kButtonTextMargin = 6;
constexpr int kSeparatorWidth = 8;
constexpr int kBorder = 2;
// The arrow part of a drop-down button.
constexpr int kDropArrowWidth = 12;
// The chevron that stands for the buttons past a short bar's end.
constexpr int kChevronLength = 14;

// The tip of a "prompt\ntip" resource string: what follows the first
// newline, up to the next.
std::string TipOf(const std::string& text) {
    // "Open a file\nOpen\nX" has newlines at 11 and 16, so 4 characters are taken, "Open". Without
    // a newline there is no tip.
    const auto newline = text.find('\n');
    if (newline == std::string::npos) return {};
    const auto end = text.find('\n', newline + 1);
    return text.substr(newline + 1,
                       end == std::string::npos ? std::string::npos : end - newline - 1);
}

// Without a newline find gives npos, and substr then returns the whole text.
std::string PromptOf(const std::string& text) { return text.substr(0, text.find('\n')); }

CSize TextExtent(const std::string& text) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectStockObject(DEFAULT_GUI_FONT);
    // An empty text is measured as "X" to get the height of a line, while its width is still
    // reported as 0.
    const CSize size = dc.GetTextExtent(text.empty() ? std::string("X") : text);
    return {text.empty() ? 0 : size.cx, size.cy};
}

}  // namespace

bool CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    // The alignment is kept in m_dwStyle and masked out of the window style; a style without any
    // means the top edge.
    m_dwStyle = style & CBRS_ALIGN_ANY;
    if (m_dwStyle == 0) m_dwStyle = CBRS_ALIGN_TOP;
    if (!CreateEx(0, kCustomWindowClass, "", (style & ~CBRS_ALIGN_ANY) | WS_CHILD, CRect(), parent,
                  id))
        return false;
    // A click on a button leaves the keys with the window that had them.
    SetFocusOnClick(false);
    return true;
}

bool CToolBar::SetButtons(const UINT* ids, int count) {
    if (ids == nullptr || count <= 0) return false;
    m_buttons.assign(static_cast<std::size_t>(count), Button{});
    // m_hovered and m_pressed are indices into m_buttons. Whatever replaces, adds or removes
    // buttons resets them, or they could name another button or one past the end.
    m_hovered = -1;
    for (int i = 0; i < count; ++i) {
        Button& button = m_buttons[static_cast<std::size_t>(i)];
        button.id = ids[i];
        if (button.id == ID_SEPARATOR) {
            button.style = TBSTYLE_SEP;
            continue;
        }
        const std::string resource = LoadResString(button.id);
        button.tip = TipOf(resource);
        // The short tip is preferred as the button's text; the prompt stands in when the resource
        // has no tip.
        button.text = button.tip.empty() ? PromptOf(resource) : button.tip;
    }
    m_pressed = -1;
    Layout();
    return true;
}

bool CToolBar::AddButton(UINT id, UINT bitmapId, int image) {
    Button button;
    button.id = id;
    if (id == ID_SEPARATOR) {
        button.style = TBSTYLE_SEP;
    } else {
        const std::string resource = LoadResString(id);
        button.tip = TipOf(resource);
        button.text = button.tip.empty() ? PromptOf(resource) : button.tip;
        // A bitmap id of 0 asks for no picture. An unknown bitmap, an image number out of range or
        // an empty slot also leaves the button with its text.
        const Resources::ToolbarBitmap* bitmap =
            bitmapId != 0 ? Resources::FindToolbarBitmap(bitmapId) : nullptr;
        if (bitmap != nullptr && image >= 0 && static_cast<std::size_t>(image) < bitmap->count &&
            bitmap->pictures[image] != nullptr)
            button.picture = bitmap->pictures[image];
        // Tried before Layout, because a picture that cannot be rendered makes ButtonSize measure
        // the text instead.
        if (!button.picture.empty()) EnsurePicture(button, true);
    }
    m_buttons.push_back(std::move(button));
    m_hovered = -1;
    m_pressed = -1;
    Layout();
    return true;
}

bool CToolBar::DeleteButton(int index) {
    if (index < 0 || index >= GetCount()) return false;
    m_buttons.erase(m_buttons.begin() + index);
    m_hovered = -1;
    m_pressed = -1;
    Layout();
    return true;
}

bool CToolBar::LoadBitmap(UINT bitmapId) {
    const Resources::ToolbarBitmap* bitmap = Resources::FindToolbarBitmap(bitmapId);
    // The old pictures go even when the new bitmap is unknown, so a failed load leaves a bar of
    // texts. Clearing pictureMissing gives a button that failed before another try.
    for (Button& button : m_buttons) {
        button.picture.clear();
        button.pixels[0].clear();
        button.pixels[1].clear();
        button.pictureMissing = false;
        button.pictureScale = 0;
    }
    if (bitmap == nullptr) {
        Layout();
        return false;
    }
    // Separators use up no picture: with a button, a separator and a button, pictures 0 and 1 go
    // to the first and third entries. A null name does use up its turn and leaves that button with
    // its text. Buttons past the last picture keep their texts too.
    std::size_t next = 0;
    for (Button& button : m_buttons) {
        if (button.style & TBSTYLE_SEP) continue;
        if (next >= bitmap->count) break;
        const char* name = bitmap->pictures[next++];
        button.picture = name != nullptr ? name : "";
        // Known now, so that the layout gives the button a picture's size
        // only when it will show one.
        EnsurePicture(button, true);
    }
    Layout();
    return true;
}

bool CToolBar::HasPicture(int index) const {
    if (index < 0 || index >= GetCount()) return false;
    const Button& button = m_buttons[static_cast<std::size_t>(index)];
    return !button.picture.empty() && !button.pictureMissing;
}

// Renders the asked look if it is not cached yet, which is why this is not const, and returns a
// copy. The result is empty for a bad index or a button without a picture.
std::vector<std::uint32_t> CToolBar::GetPicturePixels(int index, bool enabled) {
    if (index < 0 || index >= GetCount()) return {};
    Button& button = m_buttons[static_cast<std::size_t>(index)];
    if (!EnsurePicture(button, enabled)) return {};
    return button.pixels[enabled ? 0 : 1];
}

bool CToolBar::IsButtonHidden(int index) const {
    return index >= 0 && index < GetCount() && m_buttons[static_cast<std::size_t>(index)].hidden;
}

// Makes sure the pixels of one look are cached: slot 0 is the enabled look, slot 1 the disabled
// one. Answers false when the button has to show its text.
bool CToolBar::EnsurePicture(Button& button, bool enabled) {
    if (button.picture.empty() || button.pictureMissing) return false;
    // A screen of another scale (the window moved, or the first display
    // came up) draws the pictures anew.
    const int scale = ToolbarPictureScale();
    // One scale is recorded for both looks, so both are dropped together; otherwise the look not
    // asked for now would later be taken for one of the new scale.
    if (button.pictureScale != scale) {
        button.pixels[0].clear();
        button.pixels[1].clear();
        button.pictureScale = scale;
    }
    std::vector<std::uint32_t>& pixels = button.pixels[enabled ? 0 : 1];
    if (!pixels.empty()) return true;
    if (!RenderToolbarPicture(button.picture, enabled, GetSysColor(COLOR_BTNFACE), scale,
                              &pixels)) {
        // A failure of either look marks the whole button, so rendering is not tried again at each
        // paint; LoadBitmap clears the mark.
        button.pictureMissing = true;
        return false;
    }
    return true;
}

// The rightmost 12 pixels of a drop-down button. Other buttons give an empty rectangle, which
// contains no point, so callers can test it without looking at the style.
CRect CToolBar::DropArrowRect(const Button& button) const {
    if ((button.style & TBSTYLE_DROPDOWN) == 0) return CRect();
    return CRect(button.rect.right - kDropArrowWidth, button.rect.top, button.rect.right,
                 button.rect.bottom);
}

UINT CToolBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<std::size_t>(index)].id : 0;
}

int CToolBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i) {
        const Button& button = m_buttons[static_cast<std::size_t>(i)];
        // Separators share the id 0 and are passed over, so looking up 0 does not land on one. Of
        // two buttons with the same id the first is found, and state changes by id reach that one.
        if (button.id == id && (button.style & TBSTYLE_SEP) == 0) return i;
    }
    return -1;
}

void CToolBar::GetItemRect(int index, RECT* rect) const {
    *rect = index >= 0 && index < GetCount() ? m_buttons[static_cast<std::size_t>(index)].rect
                                             : CRect();
}

UINT CToolBar::GetButtonStyle(int index) const {
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<std::size_t>(index)].style : 0;
}

void CToolBar::SetButtonStyle(int index, UINT style) {
    if (index < 0 || index >= GetCount()) return;
    m_buttons[static_cast<std::size_t>(index)].style = style;
    // The style takes part in the size: a drop-down arrow adds 12 pixels, and a separator has a
    // width of its own.
    Layout();
}

std::string CToolBar::GetButtonText(int index) const {
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<std::size_t>(index)].text
                                            : std::string();
}

bool CToolBar::SetButtonText(int index, const std::string& text) {
    if (index < 0 || index >= GetCount()) return false;
    // The tip stays as it was, and a button that shows a picture goes on showing it.
    m_buttons[static_cast<std::size_t>(index)].text = text;
    Layout();
    return true;
}

std::string CToolBar::GetButtonTip(int index) const {
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<std::size_t>(index)].tip
                                            : std::string();
}

// Goes through the window's message, as an outside sender would, so OnWndMsg is the one place that
// answers. False means that no button has the id, not that the state was already so.
bool CToolBar::EnableButton(UINT id, bool enable) {
    return SendMessage(TB_ENABLEBUTTON, id, MAKELPARAM(enable ? 1 : 0, 0)) != 0;
}

bool CToolBar::CheckButton(UINT id, bool check) {
    return SendMessage(TB_CHECKBUTTON, id, MAKELPARAM(check ? 1 : 0, 0)) != 0;
}

bool CToolBar::IsButtonEnabled(UINT id) const { return SendMessage(TB_ISBUTTONENABLED, id) != 0; }

bool CToolBar::IsButtonChecked(UINT id) const { return SendMessage(TB_ISBUTTONCHECKED, id) != 0; }

void CToolBar::OnUpdateCmdUI(CFrameWindow* target, bool disableIfNoHandler) {
    if (target == nullptr) return;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        // A copy, because the handler called below may change m_buttons and leave a reference
        // dangling.
        const Button button = m_buttons[i];
        if (button.style & TBSTYLE_SEP) continue;
        CCmdUI ui;
        ui.m_nID = button.id;
        const bool handled = target->OnCmdMsg(button.id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        // The handler may have changed the buttons (or destroyed the bar).
        if (i >= m_buttons.size() || m_buttons[i].id != button.id) return;
        // The handler's own word comes first; without it an answered command is enabled, and an
        // unanswered one is disabled only when disableIfNoHandler is set.
        const bool enabled = ui.m_bEnableChanged ? ui.m_bEnabled : handled || !disableIfNoHandler;
        SetState(button.id, TBSTATE_ENABLED, enabled);
        // A negative value means the handler left the check alone, so both bits stay. 0 clears
        // both, 1 sets checked and 2 sets indeterminate, each clearing the other bit.
        if (ui.m_nCheck >= 0) {
            SetState(button.id, TBSTATE_CHECKED, ui.m_nCheck == 1);
            SetState(button.id, TBSTATE_INDETERMINATE, ui.m_nCheck == 2);
        }
    }
}

// The pointer goes into m_buttons and holds only until the list changes.
CToolBar::Button* CToolBar::Find(UINT id) {
    const int index = CommandToIndex(id);
    return index >= 0 ? &m_buttons[static_cast<std::size_t>(index)] : nullptr;
}

const CToolBar::Button* CToolBar::Find(UINT id) const {
    const int index = CommandToIndex(id);
    return index >= 0 ? &m_buttons[static_cast<std::size_t>(index)] : nullptr;
}

bool CToolBar::SetState(UINT id, UINT bit, bool on) {
    Button* button = Find(id);
    if (button == nullptr) return false;
    const UINT state = on ? button->state | bit : button->state & ~bit;
    // The update pass sets the same states again and again, so a repaint is asked for only when a
    // bit really changes. The answer is true either way: it tells that the button exists.
    if (state != button->state) {
        button->state = state;
        if (m_hWnd != nullptr) InvalidateRect(&button->rect);
    }
    return true;
}

// The size a button asks for, before Layout evens out the row. A drop-down button with a text 40
// wide asks for 40 + 12 + 12 = 64 pixels, the margins and then the arrow.
CSize CToolBar::ButtonSize(const Button& button) const {
    if (button.style & TBSTYLE_SEP) return {kSeparatorWidth, kMinButtonHeight};
    const int arrow = (button.style & TBSTYLE_DROPDOWN) ? kDropArrowWidth : 0;
    if (!button.picture.empty() && !button.pictureMissing)
        return {kMinButtonWidth + arrow, kMinButtonHeight};
    const CSize text = TextExtent(button.text);
    return {std::max<int>(kMinButtonWidth, text.cx + 2 * kButtonTextMargin) + arrow,
            std::max<int>(kMinButtonHeight, text.cy + kButtonTextMargin)};
}

// Two passes, since the common height and width must be known before the first button is placed.
// In a horizontal bar each button keeps its own width: a button of 23, a separator of 8 and
// another button of 23 start at 2, 25 and 33 and end at 56. In a vertical bar they share the
// greatest width and height, and separators stay 8 long.
void CToolBar::Layout() {
    const bool vertical = IsVertical();
    int height = kMinButtonHeight, width = kMinButtonWidth;
    for (const Button& button : m_buttons) {
        const CSize size = ButtonSize(button);
        height = std::max<int>(height, size.cy);
        width = std::max<int>(width, size.cx);
    }
    int at = kBorder;
    for (Button& button : m_buttons) {
        const CSize size = ButtonSize(button);
        if (vertical) {
            const int length = (button.style & TBSTYLE_SEP) ? kSeparatorWidth : height;
            button.rect = CRect(kBorder, at, kBorder + width, at + length);
            at += length;
        } else {
            button.rect = CRect(at, kBorder, at + size.cx, kBorder + height);
            at += size.cx;
        }
    }
    // Has to follow the loop above, as it compares the rectangles just set with the client's end.
    FitToClient();
    if (m_hWnd != nullptr) Invalidate();
}

void CToolBar::FitToClient() {
    // Starting from nothing hidden brings buttons back when the bar has grown.
    m_chevron = CRect();
    for (Button& button : m_buttons) button.hidden = false;
    if (m_hWnd == nullptr || m_buttons.empty()) return;
    CRect client;
    GetClientRect(&client);
    const bool vertical = IsVertical();
    const int limit = vertical ? client.bottom : client.right;
    // A bar not placed yet has no length to run out of.
    if (limit <= 0) return;
    const auto end = [vertical](const Button& b) {
        return vertical ? b.rect.bottom : b.rect.right;
    };
    // Tested against the full length, since the chevron takes room only when something does not
    // fit. With buttons ending at 25, 33 and 56, a bar 56 long shows them all; one 50 long has 36
    // left beside the chevron, hides the last and puts the chevron from 36 to 50.
    if (end(m_buttons.back()) <= limit) return;
    // Past this the buttons go into the menu; once one does, every later
    // one follows, so the menu keeps the bar's order.
    const int room = limit - kChevronLength;
    bool past = false;
    for (Button& button : m_buttons) {
        past = past || end(button) > room;
        if (!past) continue;
        button.hidden = true;
    }
    m_chevron = vertical ? CRect(client.left, room, client.right, limit)
                         : CRect(room, client.top, limit, client.bottom);
}

void CToolBar::ClickButton(std::size_t index) {
    // A copy, so that the id is still at hand after the calls below. The caller must pass a valid
    // index.
    const Button button = m_buttons[index];
    // The check flips before the owner hears of the click, so a handler that asks for the state
    // gets the new one.
    if (button.style & TBSTYLE_CHECK)
        SetState(button.id, TBSTATE_CHECKED, (button.state & TBSTATE_CHECKED) == 0);
    if (CWnd* owner = GetParent())
        owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(button.id), BN_CLICKED),
                           reinterpret_cast<LPARAM>(m_hWnd));
}

// Offers the hidden buttons in a menu at the chevron and runs the chosen one as a click. Texts
// serve as menu entries even for buttons that show a picture.
void CToolBar::DropOverflowMenu() {
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    for (const Button& button : m_buttons) {
        if (!button.hidden || (button.style & TBSTYLE_SEP)) continue;
        UINT flags = MF_STRING;
        if ((button.state & TBSTATE_ENABLED) == 0) flags |= MF_GRAYED;
        if (button.state & TBSTATE_CHECKED) flags |= MF_CHECKED;
        menu.AppendMenu(flags, button.id, button.text);
    }
    // Separators are left out, so the menu is empty when nothing else was hidden.
    if (menu.GetMenuItemCount() == 0) return;
    CPoint at(m_chevron.left, m_chevron.bottom);
    ClientToScreen(&at);
    // The bar's own states stand in the menu, so the owner is not asked.
    const UINT chosen = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, this);
    if (chosen == 0) return;
    // Looked up by id, because an index taken before the menu opened may belong to another button
    // by now.
    const int index = CommandToIndex(chosen);
    // The menu's loop may have changed the bar; act only on a button still
    // there and enabled.
    if (index < 0 || (m_buttons[static_cast<std::size_t>(index)].state & TBSTATE_ENABLED) == 0)
        return;
    ClickButton(static_cast<std::size_t>(index));
}

// Hidden buttons keep the rectangles Layout gave them, which may lie under the chevron, so they
// have to be passed over here.
int CToolBar::ButtonAt(CPoint point) const {
    for (int i = 0; i < GetCount(); ++i) {
        const Button& button = m_buttons[static_cast<std::size_t>(i)];
        if ((button.style & TBSTYLE_SEP) == 0 && !button.hidden && button.rect.PtInRect(point))
            return i;
    }
    return -1;
}

UINT CToolBar::CommandAtPoint(CPoint point) const {
    const int index = ButtonAt(point);
    return index >= 0 ? m_buttons[static_cast<std::size_t>(index)].id : 0;
}

// Adds up the same sizes that Layout uses; the two must stay in step, or a bar given just this
// length would hide buttons. Picture buttons of 23 around a separator of 8 ask for 58 by 26 when
// laid out horizontally, borders included.
CSize CToolBar::CalcFixedLayout(bool stretch, bool horizontal) {
    int height = kMinButtonHeight, width = kMinButtonWidth, length = 0;
    for (const Button& button : m_buttons) {
        const CSize size = ButtonSize(button);
        height = std::max<int>(height, size.cy);
        width = std::max<int>(width, size.cx);
    }
    // A loop of its own, because a vertical bar's length counts the greatest height once per
    // button, and that is known only now.
    for (const Button& button : m_buttons)
        length += horizontal ? ButtonSize(button).cx
                             : ((button.style & TBSTYLE_SEP) ? kSeparatorWidth : height);
    length += 2 * kBorder;
    if (horizontal) return {stretch ? 32767 : length, height + 2 * kBorder};
    return {width + 2 * kBorder, stretch ? 32767 : length};
}

bool CToolBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // For most of these messages wParam is a command id and the low word of lParam the new state.
    // TB_GETITEMRECT reads them differently, as an index and a RECT pointer.
    const UINT id = static_cast<UINT>(wParam);
    const bool on = LOWORD(static_cast<DWORD>(lParam)) != 0;
    // An id that no button has reads as 0, the same as a button whose bit is off. Returning true
    // marks the message as handled.
    const auto state = [&](UINT bit) {
        const Button* button = Find(id);
        *result = button != nullptr && (button->state & bit) != 0 ? 1 : 0;
        return true;
    };
    switch (message) {
        case TB_ENABLEBUTTON:
            *result = SetState(id, TBSTATE_ENABLED, on) ? 1 : 0;
            return true;
        case TB_CHECKBUTTON:
            *result = SetState(id, TBSTATE_CHECKED, on) ? 1 : 0;
            return true;
        case TB_PRESSBUTTON:
            *result = SetState(id, TBSTATE_PRESSED, on) ? 1 : 0;
            return true;
        case TB_ISBUTTONENABLED:
            return state(TBSTATE_ENABLED);
        case TB_ISBUTTONCHECKED:
            return state(TBSTATE_CHECKED);
        case TB_ISBUTTONPRESSED:
            return state(TBSTATE_PRESSED);
        case TB_BUTTONCOUNT:
            *result = GetCount();
            return true;
        case TB_COMMANDTOINDEX:
            *result = CommandToIndex(id);
            return true;
        case TB_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            const int index = static_cast<int>(wParam);
            *result = rect != nullptr && index >= 0 && index < GetCount() ? 1 : 0;
            // With a bad index or a null pointer the answer is 0 and nothing is written.
            if (*result != 0) GetItemRect(index, rect);
            return true;
        }
        default:
            return CControlBar::OnWndMsg(message, wParam, lParam, result);
    }
}

void CToolBar::OnSize(UINT type, int cx, int cy) {
    CControlBar::OnSize(type, cx, cy);
    // The new length decides which buttons fit, so the hidden ones and the chevron are worked out
    // again.
    Layout();
}

void CToolBar::OnLButtonDown(UINT, CPoint point) {
    if (m_chevron.PtInRect(point)) {
        DropOverflowMenu();
        return;
    }
    const int index = ButtonAt(point);
    // A press on a disabled button, on a separator or between buttons ends here.
    if (index < 0 || (m_buttons[static_cast<std::size_t>(index)].state & TBSTATE_ENABLED) == 0)
        return;
    const Button& button = m_buttons[static_cast<std::size_t>(index)];
    if (DropArrowRect(button).PtInRect(point)) {
        // The arrow drops the parent's menu; the button itself is not
        // pressed and sends no command.
        NMTOOLBAR notice;
        notice.hdr.hwndFrom = m_hWnd;
        notice.hdr.idFrom = static_cast<std::uintptr_t>(GetDlgCtrlID());
        notice.hdr.code = TBN_DROPDOWN;
        notice.iItem = static_cast<int>(button.id);
        notice.rcButton = button.rect;
        if (CWnd* owner = GetParent())
            owner->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()),
                               reinterpret_cast<LPARAM>(&notice));
        return;
    }
    m_pressed = index;
    // With the mouse captured the release arrives here even when it happens outside the bar, so
    // OnLButtonUp can always undo the pressed look.
    SetCapture();
    SetState(m_buttons[static_cast<std::size_t>(index)].id, TBSTATE_PRESSED, true);
}

void CToolBar::OnLButtonUp(UINT, CPoint point) {
    // Taken out and reset before anything else, so the press is over whichever way this method is
    // left.
    const int pressed = m_pressed;
    m_pressed = -1;
    if (GetCapture() == this) ReleaseCapture();
    // A list changed while the button was held down has reset the index to -1, and the release
    // then does nothing.
    if (pressed < 0 || pressed >= GetCount()) return;
    const Button button = m_buttons[static_cast<std::size_t>(pressed)];
    // The button comes up before the command is sent, so it does not stay drawn as pressed while
    // the owner works.
    SetState(button.id, TBSTATE_PRESSED, false);
    // A release off the button takes the press back.
    if (ButtonAt(point) != pressed || (button.state & TBSTATE_ENABLED) == 0) return;
    // Comes last, since the owner's handler may change the buttons; nothing here touches them
    // afterwards.
    ClickButton(static_cast<std::size_t>(pressed));
}

void CToolBar::OnMouseMove(UINT, CPoint point) {
    const int index = ButtonAt(point);
    // Moves within one button stop here, so the frame is asked for a tip once on entering it and
    // not at each mouse move.
    if (index == m_hovered) return;
    m_hovered = index;
    std::string tip;
    if (index >= 0 && (m_buttons[static_cast<std::size_t>(index)].style & TBSTYLE_SEP) == 0) {
        const Button& button = m_buttons[static_cast<std::size_t>(index)];
        // The frame may know a better tip (commands the program added);
        // else the button's own.
        TOOLTIPTEXT ask;
        ask.hdr.hwndFrom = m_hWnd;
        ask.hdr.idFrom = button.id;
        ask.hdr.code = TTN_NEEDTEXT;
        tip = button.tip;
        if (CFrameWindow* frame = GetCommandTarget()) {
            frame->SendMessage(WM_NOTIFY, button.id, reinterpret_cast<LPARAM>(&ask));
            if (!ask.text.empty()) tip = ask.text;
        }
    }
    // Off the buttons the tip is empty, which takes the last one away.
    if (GetToolTip() != tip) SetToolTip(tip);
}

// Fills the background, then draws the chevron and the buttons that are not hidden. The buttons
// are not const here because EnsurePicture may fill their caches.
void CToolBar::PaintButtons(CDC& dc) {
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    dc.SelectStockObject(DEFAULT_GUI_FONT);
    dc.SetBkMode(TRANSPARENT);
    if (!m_chevron.IsRectEmpty()) {
        // Two small arrow heads pointing along the bar.
        const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
        const CPoint middle = m_chevron.CenterPoint();
        for (int head = 0; head < 2; ++head)
            for (int step = 0; step < 4; ++step) {
                // For the first head this gives -3, -2, -2, -3 over the four steps, a point
                // towards the bar's end; the second head lies 4 further on, at 1, 2, 2, 1. Across
                // the bar the steps run from -2 to 1, and each draws 2 pixels, so they overlap
                // into a solid stroke.
                const int along = head * 4 + (step < 2 ? step : 3 - step) - 3;
                const int across = step - 2;
                if (IsVertical())
                    dc.FillSolidRect(middle.x + across, middle.y + along, 2, 1, ink);
                else
                    dc.FillSolidRect(middle.x + along, middle.y + across, 1, 2, ink);
            }
    }
    for (Button& button : m_buttons) {
        if (button.hidden) continue;
        const CRect& r = button.rect;
        if (button.style & TBSTYLE_SEP) {
            const CRect line =
                IsVertical()
                    ? CRect(r.left + 2, r.CenterPoint().y - 1, r.right - 2, r.CenterPoint().y + 1)
                    : CRect(r.CenterPoint().x - 1, r.top + 2, r.CenterPoint().x + 1, r.bottom - 2);
            dc.Draw3dRect(&line, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
            continue;
        }
        if (button.state & (TBSTATE_PRESSED | TBSTATE_CHECKED))
            dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        const bool enabled = (button.state & TBSTATE_ENABLED) != 0;
        const bool down = (button.state & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
        CRect face = r;
        const CRect arrow = DropArrowRect(button);
        if (!arrow.IsRectEmpty()) {
            // The picture or text is centred in what the arrow leaves, not in the whole button.
            face.right = arrow.left;
            // A small triangle pointing down, and a line between the parts.
            const COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
            const CPoint middle = arrow.CenterPoint();
            // Rows of 5, 3 and 1 pixels, each starting one pixel further right.
            for (int row = 0; row < 3; ++row)
                dc.FillSolidRect(middle.x - 2 + row, middle.y - 1 + row, 5 - 2 * row, 1, ink);
            dc.FillSolidRect(arrow.left, r.top + 3, 1, r.Height() - 6,
                             GetSysColor(COLOR_BTNSHADOW));
        }
        // Only the picture or text moves; the frame and the arrow stay in place, which gives the
        // pushed-in look.
        if (down) face.OffsetRect(1, 1);
        // The disabled look may be rendered for the first time here. If that fails, the button
        // falls through to its text.
        if (EnsurePicture(button, enabled)) {
            const std::vector<std::uint32_t>& pixels = button.pixels[enabled ? 0 : 1];
            // Drawn at the screen's scale and shown in 16 logical pixels, so
            // a backing store at that scale takes it pixel for pixel.
            const int side = kToolbarPictureSize * button.pictureScale;
            CBitmap picture;
            CDC memory;
            if (picture.CreateBitmap(side, side, 1, 32, pixels.data()) &&
                memory.CreateCompatibleDC(&dc)) {
                CBitmap* old = memory.SelectObject(&picture);
                // In a button of 23 by 22 pixels without an arrow, a 16-pixel picture starts 3
                // pixels in from the left and the top.
                const CPoint at(face.left + (face.Width() - kToolbarPictureSize) / 2,
                                face.top + (face.Height() - kToolbarPictureSize) / 2);
                dc.StretchBlt(at.x, at.y, kToolbarPictureSize, kToolbarPictureSize, &memory, 0, 0,
                              side, side, SRCCOPY);
                // The old bitmap goes back so that the picture is no longer selected into a
                // context when it is destroyed.
                memory.SelectObject(old);
            }
            continue;
        }
        dc.SetTextColor(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        // DT_NOPREFIX shows an ampersand in the text as it is instead of underlining the next
        // letter.
        dc.DrawText(button.text, &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void CToolBar::OnPaint() {
    CPaintDC dc(this);
    PaintButtons(dc);
}
