/*
 * Lets the user edit the points of a time plot: a list shows one row per point with its
 * coordinates and a check box for each of up to four curves of a family, and two edits take the
 * coordinates to add or move to. The list control keeps only texts, data values, selection and
 * scroll position; drawing a row and handling a click in it are left to its owner, the dialog. The
 * dialog holds no points itself: it changes them in the view and then calls the view's
 * OnPointsChanged, whose refresh brings the list up to date through FillPoints. The controls must
 * be attached and the columns measured before the list is filled, which the start-up order and
 * m_bReady ensure.
 */
#include "post/views/time_point_dialog.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/dc.h"
#include "platform/win/frame_control.h"
#include "platform/win/gdi_objects.h"
#include "post/contour_ranges.h"
#include "post/show_doc.h"
#include "post/time_curve_family.h"
#include "post/views/time_plot_view.h"
#include "post/views/time_table_view.h"

namespace ShowSpace {

// ---------------------------------------------------------------------------
// CListBoxFlags

int CListBoxFlags::AddString(const std::string& text, std::uintptr_t data) {
    m_items.push_back(Item{text, data});
    UpdateScrollBar();
    if (m_hWnd != nullptr) Invalidate();
    return GetCount() - 1;
}

// Selection and scroll position are lost here and the parent is not notified, so a caller that
// wants to keep them must read both first, as FillPoints does.
void CListBoxFlags::ResetContent() {
    m_items.clear();
    m_selected = -1;
    m_top = 0;
    UpdateScrollBar();
    if (m_hWnd != nullptr) Invalidate();
}

std::string CListBoxFlags::GetText(int index) const {
    return index >= 0 && index < GetCount() ? m_items[static_cast<std::size_t>(index)].text
                                            : std::string();
}

// An index outside the list yields 0, the same value the "new point" line carries, so PointOfLine
// treats both as no point.
std::uintptr_t CListBoxFlags::GetItemData(int index) const {
    return index >= 0 && index < GetCount() ? m_items[static_cast<std::size_t>(index)].data : 0;
}

// Sends no notification, unlike SelectByUser, so a refill can restore the selection without
// overwriting the typed coordinates. An index outside the list clears the selection.
void CListBoxFlags::SetCurSel(int index) {
    m_selected = index >= 0 && index < GetCount() ? index : -1;
    if (m_selected >= 0) EnsureVisible(m_selected);
    if (m_hWnd != nullptr) Invalidate();
}

// The parent hears only of a real change: clicking the line already selected leaves the numbers
// being typed in the edits alone.
void CListBoxFlags::SelectByUser(int index) {
    if (index < 0 || index >= GetCount()) return;
    const bool changed = index != m_selected;
    SetCurSel(index);
    if (changed)
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), LBN_SELCHANGE),
                                reinterpret_cast<LPARAM>(m_hWnd));
}

// Counts whole rows only, so a client area three and a half rows high gives 3 and EnsureVisible
// scrolls a half-shown last row fully into view. The minimum of 1 keeps paging moving in a very
// low window.
int CListBoxFlags::VisibleRows() const {
    if (m_hWnd == nullptr) return 1;
    CRect client;
    GetClientRect(&client);
    return std::max(1, static_cast<int>(client.Height() / kItemHeight));
}

// The largest top line that still fills the window: 10 lines with 4 visible give 6, and a list
// shorter than the window gives 0.
int CListBoxFlags::MaxTop() const { return std::max(0, GetCount() - VisibleRows()); }

void CListBoxFlags::SetTopIndex(int index) {
    const int top = std::clamp(index, 0, MaxTop());
    if (top == m_top) return;
    m_top = top;
    UpdateScrollBar();
    if (m_hWnd != nullptr) Invalidate();
}

// Scrolls no further than needed. With top 0 and 4 visible rows, index 6 makes the top 3, so rows
// 3 to 6 show and the wanted one is last.
void CListBoxFlags::EnsureVisible(int index) {
    if (index < m_top)
        SetTopIndex(index);
    else if (index >= m_top + VisibleRows())
        SetTopIndex(index - VisibleRows() + 1);
}

// With the last line as maximum and the visible rows as page, the thumb's furthest position is
// nMax - nPage + 1, which equals MaxTop. The top line is pulled back first, because the window may
// have grown or the list shrunk since it was set.
void CListBoxFlags::UpdateScrollBar() {
    if (m_hWnd == nullptr) return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = std::max(0, GetCount() - 1);
    info.nPage = static_cast<UINT>(VisibleRows());
    m_top = std::min(m_top, MaxTop());
    info.nPos = m_top;
    SetScrollInfo(SB_VERT, info);
}

int CListBoxFlags::ItemFromPoint(CPoint point) const {
    // Integer division rounds toward zero, so without this test a point slightly above the client
    // area would hit the top row.
    if (point.y < 0) return -1;
    const int index = m_top + point.y / kItemHeight;
    return index < GetCount() ? index : -1;
}

CRect CListBoxFlags::GetItemRect(int index) const {
    CRect client;
    GetClientRect(&client);
    const int top = (index - m_top) * kItemHeight;
    return CRect(0, top, client.right, top + kItemHeight);
}

void CListBoxFlags::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
    CFont* oldFont = dc.SelectObject(static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT)));
    dc.SetBkMode(TRANSPARENT);
    const bool focused = CWnd::GetFocus() == this;
    for (int i = m_top; i < GetCount(); ++i) {
        const CRect row = GetItemRect(i);
        // Rows are drawn until one starts below the client area, so a partly visible last row is
        // painted too.
        if (row.top >= client.bottom) break;
        if (m_pOwner != nullptr)
            m_pOwner->DrawRow(dc, i, row, i == m_selected, focused && i == m_selected);
    }
    dc.SelectObject(oldFont);
}

// The owner gets the click before the selection moves, so a check box switches at the first click
// even in a row that is not selected yet.
void CListBoxFlags::OnLButtonDown(UINT /*flags*/, CPoint point) {
    SetFocus();
    const int index = ItemFromPoint(point);
    if (index < 0) return;
    if (m_pOwner != nullptr) m_pOwner->ClickRow(index, point);
    // The owner may have refilled the list.
    SelectByUser(std::min(index, GetCount() - 1));
}

void CListBoxFlags::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    switch (key) {
        case VK_UP:
            if (m_selected > 0) SelectByUser(m_selected - 1);
            return;
        case VK_DOWN:
            if (m_selected + 1 < GetCount()) SelectByUser(m_selected + 1);
            return;
        default:
            CWnd::OnKeyDown(key, repeat, flags);
    }
}

// Each scrolling case goes through SetTopIndex, which clamps to 0 and MaxTop, so no case checks
// the ends itself.
void CListBoxFlags::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    switch (code) {
        case SB_LINEUP:
            SetTopIndex(m_top - 1);
            break;
        case SB_LINEDOWN:
            SetTopIndex(m_top + 1);
            break;
        case SB_PAGEUP:
            SetTopIndex(m_top - VisibleRows());
            break;
        case SB_PAGEDOWN:
            SetTopIndex(m_top + VisibleRows());
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            SetTopIndex(static_cast<int>(pos));
            break;
        default:
            CWnd::OnVScroll(code, pos, bar);
    }
}

bool CListBoxFlags::OnMouseWheel(UINT /*flags*/, short delta, CPoint /*point*/) {
    // One wheel notch of 120 moves three rows, upward for a positive delta. Multiplying before
    // dividing lets a finer step of 40 still move one row.
    SetTopIndex(m_top - delta * 3 / 120);
    return true;
}

void CListBoxFlags::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // A new height changes the page size and may leave the top line too far down; the update
    // corrects both.
    UpdateScrollBar();
}

// The selected row's focus frame is drawn in OnPaint, so gaining or losing the focus needs a
// repaint.
void CListBoxFlags::OnSetFocus(CWnd* oldWnd) {
    CWnd::OnSetFocus(oldWnd);
    Invalidate();
}

void CListBoxFlags::OnKillFocus(CWnd* newWnd) {
    CWnd::OnKillFocus(newWnd);
    Invalidate();
}

// ---------------------------------------------------------------------------
// CTimePointDialog

CTimePointDialog::CTimePointDialog(TimePlotView& view)
    : CCVDialog(kTemplateId, nullptr), m_view(view), m_editX(&m_x), m_editY(&m_y) {
    m_columns[0] = Column{kKindX, kHeaderX, kHeaderX};
    m_columns[1] = Column{kKindY, kHeaderY, kHeaderY};
    // Columns 2 to 5 hold curves. Kind -1 marks them unused until FillColumns gives them codes;
    // their two controls have the ids 2100 to 2103 and 2200 to 2203.
    for (int i = 0; i < 4; ++i) m_columns[2 + i] = Column{-1, 2100 + i, 2200 + i};
}

// Entries must stay in family order: CB_SETCURSEL here and CB_GETCURSEL in OnFamilyChosen use the
// box position as the family index.
void CTimePointDialog::FillFamilies() {
    CWnd* box = GetDlgItem(kFamilyBox);
    ShowDoc* doc = m_view.GetShowDoc();
    if (box == nullptr || doc == nullptr) return;
    box->SendMessage(CB_RESETCONTENT);
    const CTimeCurveFamilyCollection& families = m_view.GetFamilies();
    for (int k = 0; k < families.Count(); ++k) {
        const int key = families.GetAt(k)->key;
        std::string text =
            TimeQuantityText::Name(*doc, key) + " (" + TimeQuantityText::Unit(*doc, key) + ")";
        StripFormatting(text);
        const LRESULT at =
            box->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        box->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(key));
    }
    box->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(m_family));
}

bool CTimePointDialog::OnInitDialog() {
    m_list.SubclassDlgItem(kPointList, this);
    m_list.SetOwner(this);
    m_editX.SubclassDlgItem(kEditX, this);
    m_editY.SubclassDlgItem(kEditY, this);
    // The coordinates' captions name the axes and the unit points are
    // typed and listed in; markup among them (Greek axis and unit names) is
    // drawn by the formatted captions the dialog's start makes.
    if (ShowDoc* doc = m_view.GetShowDoc()) {
        for (int id : {kHeaderX, kHeaderY, kCaptionX, kCaptionY}) {
            if (CWnd* caption = GetDlgItem(id))
                caption->SetWindowText(SubstituteAxisNamesCopy(caption->GetWindowText(), *doc));
        }
    }
    const bool result = CCVDialog::OnInitDialog();
    // The index may have been set before the dialog had a window, or the families may have changed
    // since, so it is checked again before use.
    if (m_family < 0 || m_family >= m_view.GetFamilies().Count()) m_family = 0;
    FillFamilies();
    MeasureColumns();
    FillColumns();
    // Must be set before FillPoints, which returns at once without it. Until then SetFamilyIndex
    // only stores its index.
    m_bReady = true;
    FillPoints();
    m_editX.UpdateText();
    m_editY.UpdateText();
    UpdateButtons();
    return result;
}

// Takes each column's place from its header control in the dialog, so the rows line up with the
// headers. Both rectangles are in screen coordinates: a header from 120 to 180 over a list
// starting at 100 gives a column from 20 to 80. A column without a header keeps its old bounds.
void CTimePointDialog::MeasureColumns() {
    if (m_list.m_hWnd == nullptr) return;
    CRect list;
    m_list.GetWindowRect(&list);
    for (Column& column : m_columns) {
        CWnd* header = GetDlgItem(column.header);
        if (header == nullptr) continue;
        CRect r;
        header->GetWindowRect(&r);
        column.left = std::max(0, static_cast<int>(r.left - list.left));
        column.right = static_cast<int>(r.right - list.left);
    }
}

// Gives the family's first four codes to the curve columns. A family with two codes fills columns
// 2 and 3; columns 4 and 5 get kind -1 and their controls are hidden, so DrawRow and ClickRow skip
// them.
void CTimePointDialog::FillColumns() {
    ShowDoc* doc = m_view.GetShowDoc();
    const CTimeCurveFamily* family = m_view.GetFamilies().GetAt(m_family);
    std::vector<int> codes;
    if (family != nullptr) {
        CTimeCurveIterator it(*family);
        while (it.HasNext() && codes.size() < 4) codes.push_back(it.Next());
    }
    for (int i = 0; i < 4; ++i) {
        Column& column = m_columns[2 + i];
        const bool used =
            i < static_cast<int>(codes.size()) && codes[static_cast<std::size_t>(i)] >= 0;
        column.kind = used ? codes[static_cast<std::size_t>(i)] : -1;
        std::string symbol;
        if (used && doc != nullptr) {
            symbol = TimeQuantityText::Symbol(*doc, column.kind);
            StripFormatting(symbol);
        }
        for (int id : {column.header, column.second})
            if (CWnd* control = GetDlgItem(id)) control->ShowWindow(used ? SW_SHOW : SW_HIDE);
        SetDlgItemText(column.header, symbol);
    }
    if (m_list.m_hWnd != nullptr) m_list.Invalidate();
}

// Follows a family chosen elsewhere, and does not call the view's SelectCurve. CB_SETCURSEL sends
// no CBN_SELCHANGE, so OnFamilyChosen is not triggered and the two cannot call each other in a
// loop.
void CTimePointDialog::SetFamilyIndex(int index) {
    m_family = index >= 0 && index < m_view.GetFamilies().Count() ? index : 0;
    if (!m_bReady) return;
    if (CWnd* box = GetDlgItem(kFamilyBox))
        box->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(m_family));
    FillColumns();
    FillPoints();
}

// Line data is the pool index plus 1, which frees 0 for "no point": pool index 4 is stored as 5
// and comes back as 4.
int CTimePointDialog::PointOfLine(int line) const {
    const std::uintptr_t data = m_list.GetItemData(line);
    return data == 0 ? -1 : static_cast<int>(data) - 1;
}

// Pool indexes can have gaps, but the rows are numbered by position. Pool points 0 and 2 become
// rows 1 and 2 with data 1 and 3, so a row's number must not be used as a pool index.
void CTimePointDialog::FillPoints() {
    if (!m_bReady || m_list.m_hWnd == nullptr) return;
    const int selected = m_list.GetCurSel();
    const int top = m_list.GetTopIndex();
    m_list.ResetContent();
    m_list.AddString(LoadResString(kIdsNewPoint), 0);
    for (int index : m_view.PointIndexes()) {
        const std::string text = FormatText("%-d", {m_list.GetCount()});
        m_list.AddString(text, static_cast<std::uintptr_t>(index) + 1);
    }
    // The line selected before stays selected while it exists.
    m_list.SetCurSel(std::clamp(selected, 0, m_list.GetCount() - 1));
    // Comes after SetCurSel, which may itself have scrolled to show the selection.
    m_list.SetTopIndex(top);
    UpdateButtons();
}

// The clickable square around the middle of the cell. Right and bottom are computed from left and
// top so that an odd size keeps its full width: 17 would run from cx - 8 to cx + 9.
CRect CTimePointDialog::CheckRect(int line, int column) const {
    const CRect row = m_list.GetItemRect(line);
    const Column& c = m_columns[column];
    const int cx = (c.left + c.right) / 2;
    const int cy = (row.top + row.bottom) / 2;
    return CRect(cx - kCheckHit / 2, cy - kCheckHit / 2, cx - kCheckHit / 2 + kCheckHit,
                 cy - kCheckHit / 2 + kCheckHit);
}

void CTimePointDialog::DrawRow(CDC& dc, int index, const CRect& rect, bool selected, bool focused) {
    if (selected) {
        dc.FillSolidRect(&rect, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
        dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    }
    const int point = PointOfLine(index);
    const TimePlotView::Point* p = point >= 0 ? m_view.GetPoint(point) : nullptr;
    // The "new point" line, and a line whose point no longer exists, show their text instead of
    // cells.
    if (p == nullptr) {
        CRect text(rect.left + 4, rect.top, rect.right, rect.bottom);
        dc.DrawText(m_list.GetText(index), &text,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    } else {
        for (int i = 0; i < kColumns; ++i) {
            const Column& c = m_columns[i];
            if (c.kind == kKindX || c.kind == kKindY) {
                const float v = c.kind == kKindX ? p->at.x : p->at.y;
                CRect cell(c.left, rect.top, c.right - 10, rect.bottom);
                dc.DrawText(NumberToFixedText(v, -10, 6), &cell,
                            DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            } else if (c.kind >= 0) {
                const int cx = (c.left + c.right) / 2, cy = (rect.top + rect.bottom) / 2;
                const CRect box(cx - 8, cy - 8, cx + 8, cy + 8);
                // Bit n of the mask belongs to code n, so mask 5 shows codes 0 and 2 checked.
                const bool on = (p->mask & (std::uint32_t{1} << c.kind)) != 0;
                DrawFrameControl(&dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (on ? DFCS_CHECKED : 0));
            }
        }
    }
    if (focused) {
        CBrush black(RGB(0, 0, 0));
        dc.FrameRect(&rect, &black);
    }
}

void CTimePointDialog::ClickRow(int index, CPoint point) {
    const int pointIndex = PointOfLine(index);
    TimePlotView::Point* p = pointIndex >= 0 ? m_view.GetPoint(pointIndex) : nullptr;
    if (p == nullptr) return;
    // Starts after the two coordinate columns, which do not react to clicks. A click inside a
    // curve's column but outside its square changes nothing.
    for (int i = 2; i < kColumns; ++i) {
        const Column& c = m_columns[i];
        if (c.kind < 0 || point.x < c.left || point.x > c.right) continue;
        if (!CheckRect(index, i).PtInRect(point)) return;
        // Flips only this curve's bit: mask 5 clicked at code 2 becomes 1, and clicked again
        // becomes 5.
        p->mask ^= std::uint32_t{1} << c.kind;
        m_view.OnPointsChanged();
        // Leaves at once, since the refresh may have refilled the list and the point is not to be
        // used further.
        return;
    }
}

// Adding is possible whenever no point is selected. A move needs a distance beyond the document's
// tolerance: from (1, 2) to (1, 2.5) is 0.5, allowed only if the tolerance is smaller.
bool CTimePointDialog::CanAddMove() const {
    const int line = m_list.GetCurSel();
    if (line <= 0) return true;
    const TimePlotView::Point* p = m_view.GetPoint(PointOfLine(line));
    ShowDoc* doc = m_view.GetShowDoc();
    if (p == nullptr || doc == nullptr) return false;
    return std::hypot(static_cast<double>(m_x) - p->at.x, static_cast<double>(m_y) - p->at.y) >
           doc->GetTolerance();
}

void CTimePointDialog::UpdateButtons() {
    if (m_hWnd == nullptr) return;
    const int line = m_list.GetCurSel();
    if (CWnd* add = GetDlgItem(kAddMove)) {
        add->EnableWindow(CanAddMove());
        // The resource holds two lines of text, the first for adding and the second for moving the
        // selected point.
        add->SetWindowText(GetTextLine(LoadResString(kIdsAddMove), line <= 0 ? 0 : 1));
    }
    if (CWnd* remove = GetDlgItem(kRemove)) remove->EnableWindow(line > 0);
}

// The edits take over the selected point's place, or 0 and 0 on the "new point" line. An earlier
// refused entry has been overwritten by then, so its error is dropped too.
void CTimePointDialog::OnSelectionChanged() {
    const TimePlotView::Point* p = m_view.GetPoint(PointOfLine(m_list.GetCurSel()));
    m_x = p != nullptr ? p->at.x : 0.0f;
    m_y = p != nullptr ? p->at.y : 0.0f;
    m_editX.UpdateText();
    m_editY.UpdateText();
    m_validation = CCVValidationState{};
    UpdateButtons();
}

void CTimePointDialog::OnNumberChanged(int id) {
    CEditFloat& edit = id == kEditX ? m_editX : m_editY;
    if (!edit.IsInvalid()) {
        // Only the control that caused the error may clear it; a good number in one edit does not
        // hide a bad one in the other.
        if (m_validation.invalidControl == id) m_validation = CCVValidationState{};
    } else {
        m_validation.invalid = 1;
        m_validation.invalidControl = id;
        m_validation.errorText = LoadResString(kIdsInvalidNumber);
        m_validation.warned = 0;
    }
    UpdateButtons();
}

void CTimePointDialog::OnFamilyChosen() {
    CWnd* box = GetDlgItem(kFamilyBox);
    if (box == nullptr) return;
    const int index = static_cast<int>(box->SendMessage(CB_GETCURSEL));
    if (index < 0 || index == m_family) return;
    // Stored before the view is told, so that a refresh coming back from SelectCurve already finds
    // the new family here. That refresh also refills the point list.
    m_family = index;
    FillColumns();
    m_view.SelectCurve(index);
}

void CTimePointDialog::OnAddMove() {
    if (m_validation.invalid != 0) {
        ReportInvalid();
        return;
    }
    // The button is disabled in this case, but the Enter key arrives here through OnOK without
    // passing the button.
    if (!CanAddMove()) return;
    const int line = m_list.GetCurSel();
    const int result =
        line > 0 ? m_view.MovePoint(PointOfLine(line), m_x, m_y) : m_view.AddPoint(m_x, m_y, 0);
    // A negative result means that no point was added or moved; the typed numbers stay in the
    // edits for correction.
    if (result < 0) {
        ShowMessageBox(FormatResString(kIdsPointOutside, {NumberToFixedText(m_x, -8, 5),
                                                          NumberToFixedText(m_y, -8, 5)}),
                       MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_view.OnPointsChanged();
}

void CTimePointDialog::OnRemove() {
    const int line = m_list.GetCurSel();
    if (line <= 0) return;
    if (m_view.RemovePoint(PointOfLine(line))) m_view.OnPointsChanged();
    UpdateButtons();
}

bool CTimePointDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // LBN_SELCHANGE and CBN_SELCHANGE have the same value, so the control's id has to be tested
    // along with the code.
    if (id == kPointList && code == LBN_SELCHANGE) {
        OnSelectionChanged();
        return true;
    }
    if (id == kFamilyBox && code == CBN_SELCHANGE) {
        OnFamilyChosen();
        return true;
    }
    if ((id == kEditX || id == kEditY) && code == EN_CHANGE) {
        OnNumberChanged(id);
        return true;
    }
    if (code == BN_CLICKED && id == kAddMove) {
        OnAddMove();
        return true;
    }
    if (code == BN_CLICKED && id == kRemove) {
        OnRemove();
        return true;
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

// Enter adds or moves the point; the base class is not called, so the dialog stays open for the
// next one.
void CTimePointDialog::OnOK() { OnAddMove(); }

void CTimePointDialog::OnCancel() {
    // A refused entry is not kept: the dialog shows the point again next
    // time.
    m_validation = CCVValidationState{};
    CCVDialog::OnCancel();
}

}  // namespace ShowSpace
