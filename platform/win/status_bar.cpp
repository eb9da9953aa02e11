/*
 * Keeps a row of text panes, spreads them over the bar's client width and paints them. Create
 * makes just the window; the panes come from SetIndicators, and later calls reach them by index in
 * the shared m_panes. New panes, new pane settings and a new window size go through
 * UpdateAllPanes, which stores the rectangles that painting, GetItemRect and partial repaints
 * read. In an update pass the target's command handlers decide each indicator's text and enabled
 * state.
 */
#include "platform/win/status_bar.h"

#include <algorithm>

#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/menu.h"

namespace {

// Pixels between panes, around texts, and above and below them.
constexpr int kPaneGap = 2;
constexpr int kTextMargin = 4;
constexpr int kVerticalMargin = 3;

// Measured in a memory context, so no window is needed yet. The font has to be the one PaintPanes
// selects, or the panes would not fit their texts.
int TextWidth(const std::string& text) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectStockObject(DEFAULT_GUI_FONT);
    return dc.GetTextExtent(text).cx;
}

}  // namespace

bool CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    // The alignment bits go into m_dwStyle and are masked out of the window style below; a style
    // without any means the bottom edge.
    m_dwStyle = style & CBRS_ALIGN_ANY;
    if (m_dwStyle == 0) m_dwStyle = CBRS_ALIGN_BOTTOM;
    if (!CreateEx(0, kCustomWindowClass, "", (style & ~CBRS_ALIGN_ANY) | WS_CHILD, CRect(), parent,
                  id))
        return false;
    SetFocusOnClick(false);
    return true;
}

bool CStatusBar::SetIndicators(const UINT* ids, int count) {
    if (ids == nullptr || count <= 0) return false;
    // Replaces the whole list, so texts, styles and widths set on earlier panes are gone.
    m_panes.assign(static_cast<std::size_t>(count), Pane{});
    for (int i = 0; i < count; ++i) {
        Pane& pane = m_panes[static_cast<std::size_t>(i)];
        pane.id = ids[i];
        if (pane.id == ID_SEPARATOR) {
            // A separator further along keeps width 0 and is laid out as 8 pixels of margins.
            pane.style = i == 0 ? SBPS_STRETCH | SBPS_NOBORDERS : SBPS_NORMAL;
        } else {
            pane.text = LoadResString(pane.id);
            pane.width = TextWidth(pane.text);
        }
    }
    UpdateAllPanes(true, true);
    return true;
}

bool CStatusBar::SetPaneText(int index, const char* text, bool update) {
    if (index < 0 || index >= GetCount()) return false;
    // A null text empties the pane. The width is not measured again: a new text has to do with the
    // room the pane already has.
    m_panes[static_cast<std::size_t>(index)].text = text != nullptr ? text : "";
    if (update) {
        const CRect rect = m_panes[static_cast<std::size_t>(index)].rect;
        InvalidateRect(&rect);
    }
    return true;
}

void CStatusBar::OnUpdateCmdUI(CFrameWindow* target, bool disableIfNoHandler) {
    if (target == nullptr) return;
    for (std::size_t i = 0; i < m_panes.size(); ++i) {
        const UINT id = m_panes[i].id;
        if (id == ID_SEPARATOR) continue;
        CCmdUI ui;
        ui.m_nID = id;
        const bool handled = target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        // The handler may have changed the panes (or destroyed the bar).
        if (i >= m_panes.size() || m_panes[i].id != id) return;
        // A handler that set the enabled state wins. Otherwise an answered command is enabled, and
        // an unanswered one is disabled if the caller asked for that.
        const bool enabled = ui.m_bEnableChanged ? ui.m_bEnabled : handled || !disableIfNoHandler;
        const UINT style =
            enabled ? m_panes[i].style & ~SBPS_DISABLED : m_panes[i].style | SBPS_DISABLED;
        // Only what changed is painted again: idle comes often.
        if (style != m_panes[i].style) {
            m_panes[i].style = style;
            InvalidateRect(&m_panes[i].rect);
        }
        // An unchanged text is skipped, which saves the repaint; a changed one goes through the
        // virtual SetPaneText, so an override sees it.
        if (ui.m_bTextChanged && ui.m_strText != m_panes[i].text)
            SetPaneText(static_cast<int>(i), ui.m_strText.c_str());
    }
}

std::string CStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].text
                                            : std::string();
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= GetCount()) return;
    Pane& pane = m_panes[static_cast<std::size_t>(index)];
    pane.id = id;
    pane.style = style;
    // This is text room alone; UpdateAllPanes adds the margins on both sides.
    pane.width = std::max(0, width);
    UpdateAllPanes(true, false);
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    // Cleared first, so an index out of range gives zeros. An id of 0 is also what a separator
    // pane reports.
    id = style = 0;
    width = 0;
    if (index < 0 || index >= GetCount()) return;
    const Pane& pane = m_panes[static_cast<std::size_t>(index)];
    id = pane.id;
    style = pane.style;
    width = pane.width;
}

// The first match wins when an id occurs twice; ID_SEPARATOR finds the first separator pane.
int CStatusBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<std::size_t>(i)].id == id) return i;
    return -1;
}

void CStatusBar::GetItemRect(int index, RECT* rect) const {
    *rect =
        index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].rect : CRect();
}

int CStatusBar::TextHeight() const {
    // The stock GUI font in a context of the screen's fixed resolution: the
    // same height for every bar and every layout of the process, measured
    // once (the main frame lays its bars out again whenever a document
    // window is made or closed).
    static const int height = [] {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectStockObject(DEFAULT_GUI_FONT);
        TEXTMETRIC metrics;
        dc.GetTextMetrics(&metrics);
        return static_cast<int>(metrics.tmHeight);
    }();
    return height;
}

// The fixed panes have to be placed first, since the stretching one ends where they begin. With a
// client 200 wide and a stretching pane before widths 30 and 20, the last pane gets 170 to 198,
// the middle one 130 to 168 and the stretching one 2 to 128.
void CStatusBar::UpdateAllPanes(bool updateRects, bool updateText) {
    if (updateRects && m_hWnd != nullptr) {
        CRect client;
        GetClientRect(&client);
        const int top = kVerticalMargin - 1, bottom = client.bottom - 1;
        // Fixed panes from the right; the stretching one takes what is left.
        int right = client.right - kPaneGap;
        for (int i = GetCount() - 1; i >= 0; --i) {
            Pane& pane = m_panes[static_cast<std::size_t>(i)];
            if (pane.style & SBPS_STRETCH) continue;
            const int width = pane.width + 2 * kTextMargin;
            pane.rect = CRect(std::max(0, right - width), top, right, bottom);
            right = pane.rect.left - kPaneGap;
        }
        int left = kPaneGap;
        for (Pane& pane : m_panes) {
            // The walk covers stretching panes at the front of the row and ends at the first fixed
            // one.
            if ((pane.style & SBPS_STRETCH) == 0) break;
            pane.rect = CRect(left, top, std::max(left, right), bottom);
            left = pane.rect.right + kPaneGap;
        }
    }
    if (updateText) Invalidate();
}

CSize CStatusBar::CalcFixedLayout(bool, bool) {
    // A text height of 13 gives a bar 19 high.
    return {32767, TextHeight() + 2 * kVerticalMargin};
}

void CStatusBar::OnSize(UINT type, int cx, int cy) {
    CControlBar::OnSize(type, cx, cy);
    UpdateAllPanes(true, true);
}

void CStatusBar::PaintPanes(CDC& dc) {
    CRect client;
    GetClientRect(&client);
    // The whole client is filled first because the texts are drawn with a transparent background
    // and would otherwise pile up on the old ones.
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    dc.SelectStockObject(DEFAULT_GUI_FONT);
    dc.SetBkMode(TRANSPARENT);
    for (const Pane& pane : m_panes) {
        if ((pane.style & SBPS_NOBORDERS) == 0) {
            const bool out = (pane.style & SBPS_POPOUT) != 0;
            // The first colour is the top and left edge, so swapping the two turns a sunken pane
            // into a raised one.
            dc.Draw3dRect(&pane.rect, GetSysColor(out ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW),
                          GetSysColor(out ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
        }
        dc.SetTextColor(GetSysColor((pane.style & SBPS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        CRect text = pane.rect;
        text.DeflateRect(kTextMargin, 0);
        dc.DrawText(pane.text, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void CStatusBar::OnPaint() {
    CPaintDC dc(this);
    PaintPanes(dc);
}
