/*
 * Shows the curves of an XY plot as a tree and turns clicks, keys and expansions in it into
 * changes of the plot. Fill copies the plot's groups into tree items and keeps their formatted
 * texts in m_items; which group is shown and which curves are drawn is not stored here but read
 * from the plot at each painting. Notifications of the tree arrive in OnChildNotify, go on to
 * ActOnItem, which changes the plot, and end in MarkCurrentCurve, which expands, selects and
 * repaints. The plot may go before the legend does, so it is reached through GetPlot, which checks
 * its window first. Copying draws through Print into a metafile at the moment another program
 * reads the clipboard.
 */
#include "post/views/legend_xy.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text_utils.h"
#include "platform/win/clipboard.h"
#include "platform/win/dc.h"
#include "platform/win/frame_control.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "post/result_family.h"
#include "post/views/xy_plot_view.h"
#include "ui/addin_context_menu.h"
#include "ui/formatted_text.h"
#include "ui/picture_export.h"
#include "ui/view_palette.h"

namespace ShowSpace {

namespace {

// The 48 by 16 surface added in OnInitialUpdate makes three pictures of 16 pixels, 0 to 2; this is
// the last of them.
constexpr int kBlankImage = 2;
// OnInitialUpdate measures this text both formatted and plain, and the difference enlarges the
// tree's rows.
constexpr const char* kTallSample = "H{-y}{+2}";

// The position of a code in the group's list (the first 23 positions).
int PositionOf(const XYCurveGroup& group, int code) {
    // A code behind the first 23 positions counts as not found (-1). CustomDraw then leaves out
    // its pen sample, while Print falls back to position 0.
    const std::size_t n = std::min<std::size_t>(group.codes.size(), 23);
    for (std::size_t i = 0; i < n; ++i)
        if (group.codes[i] == code) return static_cast<int>(i);
    return -1;
}

// The pens are numbered from 1 and repeat after 15: position 0 takes pen 1, position 14 takes pen
// 15 and position 15 takes pen 1 again. The pen comes from the current palette, so CustomDraw and
// RenderPicture set g_pCurrentPalette before they get here.
CPen* SeriesPenOf(int position) { return &CurrentPalette().SeriesPen(position % 15 + 1); }

}  // namespace

// ---------------------------------------------------------------------------
// LegendXYToolTip

void LegendXYToolTip::OnPaint() {
    CPaintDC dc(this);
    CTreeCtrl& tree = m_legend.GetTreeCtrl();
    // The item is looked up from the pointer at paint time, because the text the tree hands out
    // itself has had its markup stripped (TVN_GETDISPINFO). Without an item under the pointer just
    // the background is painted.
    CPoint point = GetCursorPos();
    tree.ScreenToClient(&point);
    const HTREEITEM item = tree.HitTest(point);
    const std::string text = item != nullptr ? m_legend.ItemText(item) : std::string();
    CRect client;
    GetClientRect(&client);
    const int height = tree.GetItemHeight();
    // A tip lower than a tree row is raised to the row's height, which has room for sub- and
    // superscripts. The local rectangle is stretched along with it, so the fill below covers the
    // new height in this same painting.
    if (client.Height() < height) {
        SetWindowPos(nullptr, 0, 0, client.Width(), height, SWP_NOMOVE | SWP_NOZORDER);
        client.bottom = client.top + height;
    }
    dc.FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    if (!text.empty()) CBitmapControl::DrawFormattedText(text, &dc, 0, 0, &dc);
}

// ---------------------------------------------------------------------------
// CLegendWndXY

CLegendWndXY::CLegendWndXY() : CCtrlView("SysTreeView32"), m_tip(*this) {}

// m_tree merely borrows the view's own handle. It is cleared here because members are destroyed
// after this body, and the wrapper must not find a window it does not own.
CLegendWndXY::~CLegendWndXY() { m_tree.m_hWnd = nullptr; }

// The view's window is itself the tree control, so the wrapper takes over the view's handle anew
// at each call. Before the window exists the wrapper's handle is null.
CTreeCtrl& CLegendWndXY::GetTreeCtrl() {
    m_tree.m_hWnd = m_hWnd;
    return m_tree;
}

bool CLegendWndXY::CreateView(CWnd* parent, CDocument* doc, UINT id, DWORD style,
                              const RECT& rect) {
    // TVS_SHOWSELALWAYS keeps the selection visible while another window has the focus.
    style |= WS_BORDER | TVS_FULLROWSELECT | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP;
    if (!CCtrlView::CreateView(parent, doc, id, style, rect)) return false;
    GetTreeCtrl();
    return true;
}

// Climbs the chain of parents to the nearest CXYPlotFrame, so the legend may sit at any depth
// inside the frame's docking windows.
XYPlotView* CLegendWndXY::FindPlot() const {
    for (CWnd* w = GetParent(); w != nullptr; w = w->GetParent())
        if (auto* frame = dynamic_cast<CXYPlotFrame*>(w)) return frame->GetPlotView();
    return nullptr;
}

XYPlotView* CLegendWndXY::GetPlot() const {
    // m_plot may point to a destroyed view, so it is compared here and not dereferenced. The
    // window handle must still be valid and must still belong to the same object, since Windows
    // can give an old handle to a new window. Other methods should call GetPlot and treat null as
    // "the plot is gone".
    if (m_plot == nullptr || m_plotHwnd == nullptr || !CWnd::IsWindow(m_plotHwnd) ||
        CWnd::FromHandlePermanent(m_plotHwnd) != m_plot)
        return nullptr;
    return m_plot;
}

void CLegendWndXY::SetPlot(XYPlotView* plot) {
    m_plot = plot;
    // The handle is remembered at this moment, so the plot must already have its window; with a
    // null handle GetPlot answers null.
    m_plotHwnd = plot != nullptr ? plot->m_hWnd : nullptr;
    if (m_initialised && plot != nullptr && m_items.empty()) Fill();
}

void CLegendWndXY::OnInitialUpdate() {
    CCtrlView::OnInitialUpdate();
    // The steps below must run once per window: the row height, for one, is computed from its
    // present value and would grow again at a second call.
    if (m_initialised) return;
    // A plot given earlier through SetPlot has precedence over the search. m_initialised is still
    // false, so SetPlot does not fill the tree here; that happens at the end, when the pictures
    // and row height are in place.
    if (GetPlot() == nullptr) SetPlot(FindPlot());
    CTreeCtrl& tree = GetTreeCtrl();
    // The tree's tips show the formatted text.
    if (CWnd* tips = tree.GetToolTips(); tips != nullptr && m_tip.m_hWnd == nullptr)
        m_tip.SubclassWindow(tips->m_hWnd);
    // Every item shows a blank picture: the legend paints its button there.
    if (m_images.Create(16, 16, RGB(128, 0, 128))) {
        CSurface blank(48, 16);
        blank.Fill(RGB(128, 0, 128));
        m_images.Add(blank);
        tree.SetImageList(&m_images, TVSIL_NORMAL);
    }
    // Room for a symbol with a subscript and a superscript.
    {
        CClientDC dc(this);
        CBitmapControl control;
        const int formatted = control.Render(kTallSample, &dc, &dc).Height();
        const int plain = dc.GetTextExtent(kTallSample).cy;
        // The tree's own height keeps its spacing, with the plain text's share replaced by the
        // formatted one plus 2 pixels. For example, a row of 16 with a plain height of 13 and a
        // formatted height of 20 becomes 16 - 13 + 20 + 2 = 25.
        tree.SetItemHeight(tree.GetItemHeight() - plain + formatted + 2);
    }
    m_initialised = true;
    Fill();
}

void CLegendWndXY::OnUpdate(CView*, std::intptr_t, void*) {
    // The plot tells the legend what changed; the document's hints do not.
}

HTREEITEM CLegendWndXY::InsertCurveItem(const std::string& text, LPARAM data, HTREEITEM parent) {
    // The limit counts group items and curve items together; a null return means the limit was
    // reached or the tree refused the item.
    if (m_items.size() >= kMaxItems) return nullptr;
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    // The tree holds no text of its own: it asks by TVN_GETDISPINFO, which looks the item up in
    // m_items. An item inserted without an entry there would show the "not found" text.
    insert.item.pszText = LPSTR_TEXTCALLBACK;
    insert.item.iImage = kBlankImage;
    insert.item.iSelectedImage = kBlankImage;
    insert.item.lParam = data;
    const HTREEITEM item = GetTreeCtrl().InsertItem(&insert);
    if (item != nullptr) m_items.emplace_back(item, text);
    return item;
}

void CLegendWndXY::Fill() {
    XYPlotView* plot = GetPlot();
    CTreeCtrl& tree = GetTreeCtrl();
    tree.DeleteAllItems();
    // m_items holds handles of tree items, so it must be emptied together with the tree. Without a
    // plot or a family both stay empty.
    m_items.clear();
    if (plot == nullptr || plot->GetFamily() == nullptr) return;
    const IResultFamily& family = *plot->GetFamily();
    const auto& groups = plot->GetGroups();
    for (std::size_t g = 0; g < groups.size() && g < 13; ++g) {
        const XYCurveGroup& group = groups[g];
        // A negative key ends the list of groups, as a negative code below ends the list of
        // curves; whatever follows is not shown.
        if (group.Key() < 0) break;
        // The item data tells the two kinds of item apart: a group with key 4 carries 1004, a
        // curve carries its bare code. Codes must therefore stay below kGroupBase.
        const HTREEITEM top =
            InsertCurveItem(family.QuantityName(group.Key()), kGroupBase + group.Key(), TVI_ROOT);
        if (top == nullptr) break;
        for (int code : group.codes) {
            if (code < 0) break;
            InsertCurveItem(family.QuantitySymbol(code), code, top);
        }
        tree.Expand(top,
                    static_cast<int>(g) == plot->GetCurrentGroup() ? TVE_EXPAND : TVE_COLLAPSE);
    }
}

std::string CLegendWndXY::ItemText(HTREEITEM item) const {
    // Null handles are never stored, so a null item finds nothing and gives an empty text.
    for (const auto& entry : m_items)
        if (entry.first == item) return entry.second;
    return {};
}

void CLegendWndXY::MarkCurrentCurve() {
    XYPlotView* plot = GetPlot();
    if (plot == nullptr || m_hWnd == nullptr) return;
    const XYCurveGroup* group = plot->CurrentGroup();
    if (group == nullptr) return;
    CTreeCtrl& tree = GetTreeCtrl();
    const LPARAM current = kGroupBase + group->Key();
    for (HTREEITEM top = tree.GetRootItem(); top != nullptr; top = tree.GetNextSiblingItem(top)) {
        const bool isCurrent = static_cast<LPARAM>(tree.GetItemData(top)) == current;
        tree.Expand(top, isCurrent ? TVE_EXPAND : TVE_COLLAPSE);
        if (!isCurrent) continue;
        const HTREEITEM selected = tree.GetSelectedItem();
        // A selected curve of the current group keeps the selection, so that Space can be pressed
        // on it repeatedly. A selection in another group, or none, moves to the group item.
        if (selected == nullptr || tree.GetParentItem(selected) != top) tree.SelectItem(top);
    }
    // The tree does not know that the curve mask changed, as the check marks are read from the
    // plot while painting. The whole window is therefore repainted, and at once.
    Invalidate(true);
    UpdateWindow();
}

void CLegendWndXY::ActOnItem(HTREEITEM item) {
    XYPlotView* plot = GetPlot();
    if (plot == nullptr || item == nullptr) return;
    const auto data = static_cast<LPARAM>(GetTreeCtrl().GetItemData(item));
    if (data >= kGroupBase) {
        // The group is chosen with the mask 0xFFFF, which has the bits of codes 0 to 15 set.
        plot->SelectCurves(static_cast<int>(data - kGroupBase), 0xFFFF);
    } else if (const XYCurveGroup* group = plot->CurrentGroup(); group != nullptr && data >= 0) {
        // Flips the curve's one bit in the current group's mask. With mask 5 (codes 0 and 2),
        // acting on code 1 gives 7, and acting on it again gives 5.
        plot->SelectCurves(-1, group->mask ^ (1u << data));
    }
    MarkCurrentCurve();
}

// The first call, for the whole control, asks for a call per item. Each item is then painted
// completely here, and CDRF_SKIPDEFAULT keeps the tree from drawing its plain text over it.
LRESULT CLegendWndXY::CustomDraw(NMTVCUSTOMDRAW& draw) {
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT || draw.nmcd.dc == nullptr)
        return CDRF_DODEFAULT;
    CDC& dc = *draw.nmcd.dc;
    CTreeCtrl& tree = GetTreeCtrl();
    const auto item = reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec);
    XYPlotView* plot = GetPlot();
    const XYCurveGroup* group = plot != nullptr ? plot->CurrentGroup() : nullptr;
    CRect text;
    // The rectangle asked for is that of the text alone, and the button, label and pen sample are
    // placed from it. The call fails for an item that is not visible, which then needs no
    // painting.
    if (!tree.GetItemRect(item, &text, true)) return CDRF_SKIPDEFAULT;
    const auto data = static_cast<LPARAM>(tree.GetItemData(item));
    const bool selected = (draw.nmcd.uItemState & CDIS_SELECTED) != 0;
    CRect row = draw.nmcd.rc;
    dc.FillSolidRect(&row, GetSysColor(COLOR_WINDOW));
    // The button in the blank picture's place.
    bool checked = false;
    UINT kind = DFCS_BUTTONCHECK;
    if (group != nullptr) {
        // Without a current group the items show an unmarked check box. The range test on the code
        // protects the shift, as the mask is tested with 32-bit values.
        if (data >= kGroupBase) {
            kind = DFCS_BUTTONRADIO;
            checked = data - kGroupBase == group->Key();
        } else if (data >= 0 && data < 32) {
            checked = (group->mask & (1u << data)) != 0;
        }
    }
    // A square of 16 pixels, ending 3 pixels before the text: with the text at 40 it reaches from
    // 21 to 37. NM_CLICK accepts hits on the picture, so the button must stay over the blank
    // picture's place.
    CRect button(text.left - 19, text.top + 2, text.left - 3, text.top + 18);
    DrawFrameControl(&dc, &button, DFC_BUTTON, kind | (checked ? DFCS_CHECKED : 0));
    // A name longer than the pane is wide ends in "..." (its tip shows it
    // whole).
    CRect client;
    GetClientRect(&client);
    const std::string label =
        FitFormattedText(ItemText(item), client.right - text.left - 4, [&](std::string_view s) {
            return CBitmapControl::RenderedWidth(s, &dc, &dc);
        });
    // The width of the shortened label, not of the full name, sets the length of the selection
    // mark and the start of the pen sample.
    const int width = label.empty() ? 0 : CBitmapControl::RenderedWidth(label, &dc, &dc);
    if (selected) {
        CRect mark(text.left, text.top, text.left + width + 2, text.bottom);
        dc.FillSolidRect(&mark, GetSysColor(COLOR_HIGHLIGHT));
    }
    const COLORREF oldText =
        dc.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    if (!label.empty()) CBitmapControl::DrawFormattedText(label, &dc, text.left, text.top, &dc);
    dc.SetTextColor(oldText);
    dc.SetBkMode(oldMode);
    // A drawn curve's pen (and marker) after its text.
    if (group != nullptr && checked && data < kGroupBase) {
        const int position = PositionOf(*group, static_cast<int>(data));
        if (position >= 0) {
            // The series pens follow the global palette, which other drawing code uses as well. It
            // is switched for this sample and must be put back before leaving the block.
            CViewPalette* previous = g_pCurrentPalette;
            g_pCurrentPalette =
                plot->IsBlackAndWhite() ? &ScreenBlackAndWhitePalette() : &ScreenColourPalette();
            const int y = text.top + 10;
            const int from = text.left + width + 5, to = client.right - 5;
            // A long label can leave no room for the sample. With the text at 40, a label width of
            // 100 and a client width of 200, the line runs from 145 to 195 with its marker at 170.
            if (to > from) {
                CPen* old = dc.SelectObject(SeriesPenOf(position));
                dc.MoveTo(from, y);
                dc.LineTo(to, y);
                dc.SelectObject(old);
                if (plot->GetOptions() & XYOption::kMarkers)
                    XYPlotView::DrawCurveMarker(dc, CPoint((from + to) / 2, y), position,
                                                plot->IsBlackAndWhite(), false);
            }
            g_pCurrentPalette = previous;
        }
    }
    return CDRF_SKIPDEFAULT;
}

void CLegendWndXY::Print(CDC& dc, const CRect& rect, bool preview) {
    XYPlotView* plot = GetPlot();
    const XYCurveGroup* group = plot != nullptr ? plot->CurrentGroup() : nullptr;
    if (group == nullptr || plot->GetFamily() == nullptr || group->Key() < 0) return;
    const IResultFamily& family = *plot->GetFamily();
    double scale = dc.GetDeviceCaps(LOGPIXELSY) / 72.0;
    if (!preview) scale *= 1.5;
    // e is the text height and f the horizontal step, in device pixels, from 8 and 6 points. At
    // 144 dpi a preview has scale 2, so e is 16 and f is 12; otherwise scale 3 gives 24 and 18,
    // which also changes the face to Arial. The lower bound of 1 avoids a height of 0, which would
    // ask CreateFont for its default size.
    const int e = std::max(1, static_cast<int>(8 * scale));
    const int f = std::max(1, static_cast<int>(6 * scale));
    CFont font;
    font.CreateFont(-e, 0, 0, 0, static_cast<int>(FW_NORMAL), 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                    e > 16 ? "Arial" : "MS Sans Serif");
    CFont* oldFont = dc.SelectObject(&font);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    CBitmapControl::DrawFormattedText(family.QuantityName(group->Key()), &dc, rect.left + f,
                                      rect.top + e, &dc);
    // With e at 16 the name stands 16 below the top, the first curve 64 below it and each further
    // drawn curve 32 lower.
    int y = rect.top + 4 * e;
    for (std::size_t i = 0; i < group->codes.size(); ++i) {
        const int code = group->codes[i];
        // Curves that are not drawn are skipped before y advances, so they leave no gap. A code
        // outside 0 to 31 has no bit in the mask.
        if (code < 0 || code >= 32 || (group->mask & (1u << code)) == 0) continue;
        CBitmapControl::DrawFormattedText(family.QuantitySymbol(code), &dc, rect.left + f, y, &dc);
        const int position = PositionOf(*group, code);
        // A curve behind the first 23 positions has position -1 and is drawn here with the pen and
        // marker of position 0.
        CPen* old = dc.SelectObject(SeriesPenOf(std::max(position, 0)));
        const int from = rect.left + 5 * f, to = rect.right - f;
        dc.MoveTo(from, y + e);
        dc.LineTo(to, y + e);
        dc.SelectObject(old);
        if (plot->GetOptions() & XYOption::kMarkers)
            XYPlotView::DrawCurveMarker(dc, CPoint((from + to) / 2, y + e), std::max(position, 0),
                                        plot->IsBlackAndWhite(), false);
        y += 2 * e;
    }
    dc.SetBkMode(oldMode);
    // The local font must leave the device context before it is destroyed at the end of this
    // function.
    dc.SelectObject(oldFont);
}

std::optional<CMetaFile> CLegendWndXY::RenderPicture() const {
    XYPlotView* plot = GetPlot();
    if (m_hWnd == nullptr || !CWnd::IsWindow(m_hWnd) || plot == nullptr) return std::nullopt;
    CRect own, frame;
    GetClientRect(&own);
    int width = kPictureWidth;
    if (CXYPlotFrame* plotFrame = plot->GetPlotFrame()) {
        plotFrame->GetClientRect(&frame);
        // A pane 200 pixels wide in a frame of 800 gives 15240 * 200 / 800 = 3810, a quarter of
        // the full width. Without a frame, or with an empty one, the full width stays.
        if (frame.Width() > 0) width = kPictureWidth * own.Width() / frame.Width();
    }
    // A pane of no width would otherwise give an empty picture frame.
    width = std::max(width, 1);
    const RECT himetric{0, 0, width, kPictureHeight};
    CMetaFileDC dc;
    if (!dc.CreateEnhanced(nullptr, &himetric, "Legend")) return std::nullopt;
    const int dpiX = dc.GetDeviceCaps(LOGPIXELSX), dpiY = dc.GetDeviceCaps(LOGPIXELSY);
    // HIMETRIC has 2540 units to the inch, so at 96 dpi a width of 3810 becomes 144 pixels and the
    // height of 10160 becomes 384.
    const CRect area(0, 0, width * dpiX / 2540, kPictureHeight * dpiY / 2540);
    dc.SetMapMode(MM_TEXT);
    CViewPalette palette(plot->IsBlackAndWhite(), 2 * dpiX);
    CViewPalette* previous = g_pCurrentPalette;
    // The global points to a local palette from here on, so it must be restored before this
    // function returns. No return may be put in between.
    g_pCurrentPalette = &palette;
    dc.IntersectClipRect(area.left - 4, area.top - 4, area.right + 4, area.bottom + 4);
    // Print is not declared const, but it changes no member of the legend.
    const_cast<CLegendWndXY*>(this)->Print(dc, area, false);
    g_pCurrentPalette = previous;
    return dc.CloseEnhanced();
}

bool CLegendWndXY::OnEditCopy() {
    if (GetPlot() == nullptr) return false;
    // The picture is made when a program reads it, from the legend as it
    // is then; a legend or plot closed by then gives nothing.
    const HWND self = m_hWnd;
    // The closure keeps the window handle by value instead of a pointer to the legend, because it
    // can run long after this call. Each format below holds its own copy and renders afresh; an
    // empty block means there was nothing to draw.
    const auto render = [self]() -> std::optional<CMetaFile> {
        auto* legend = dynamic_cast<CLegendWndXY*>(CWnd::FromHandlePermanent(self));
        if (legend == nullptr || !CWnd::IsWindow(self)) return std::nullopt;
        return legend->RenderPicture();
    };
    COleDataSource source;
    source.DelayRenderData(CF_ENHMETAFILE, [render]() -> ClipboardBytes {
        const auto picture = render();
        return picture ? picture->ToEmf() : ClipboardBytes{};
    });
    source.DelayRenderData(CF_METAFILEPICT, [render]() -> ClipboardBytes {
        const auto picture = render();
        return picture ? MakeMetafilePictBlock(*picture) : ClipboardBytes{};
    });
    source.DelayRenderData(ClipboardFormatSvg(), [render]() -> ClipboardBytes {
        const auto picture = render();
        if (!picture) return {};
        const std::string svg = picture->ToSvg();
        return ClipboardBytes(svg.begin(), svg.end());
    });
    return source.SetClipboard();
}

void CLegendWndXY::ShowContextMenu(CPoint screen) {
    CMenu menu;
    if (!menu.LoadMenu(kContextMenu)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    // The state of the menu entries is asked from OnCmdMsg before the menu opens; the add-in
    // entries are offered after that pass.
    UpdateMenuCommandUI(popup, this, true);
    OfferAddinContextCommands(popup, "LegendXY");
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

bool CLegendWndXY::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (HandleAddinContextCommand(id, code, extra, 3)) return true;
    XYPlotView* plot = GetPlot();
    if (id == kCmdCopy || id == kCmdClose || id == kCmdMonochrome) {
        // The three commands are answered here even without a plot: they are then disabled, and
        // true ends the routing.
        if (code == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(extra)) {
                ui->Enable(plot != nullptr);
                if (id == kCmdMonochrome) ui->SetCheck(plot != nullptr && plot->IsBlackAndWhite());
            }
            return true;
        }
        if (code == CN_COMMAND) {
            if (id == kCmdCopy) OnEditCopy();
            if (id == kCmdMonochrome && plot != nullptr)
                plot->SetBlackAndWhite(!plot->IsBlackAndWhite());
            if (id == kCmdClose && plot != nullptr)
                if (CXYPlotFrame* frame = plot->GetPlotFrame()) frame->CloseLegendPane();
            return true;
        }
    }
    return CCtrlView::OnCmdMsg(id, code, extra, handlerInfo);
}

bool CLegendWndXY::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY || lParam == 0)
        return CCtrlView::OnChildNotify(message, wParam, lParam, result);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Notifications from other windows, such as a child of the tree, are not the tree's own and go
    // to the base class.
    if (header->hwndFrom != m_hWnd)
        return CCtrlView::OnChildNotify(message, wParam, lParam, result);
    CTreeCtrl& tree = GetTreeCtrl();
    const auto answer = [result](LRESULT value) {
        if (result != nullptr) *result = value;
        return true;
    };
    switch (header->code) {
        case NM_CLICK: {
            // NM_CLICK carries no position, so the pointer is asked. Only a hit on the picture,
            // the expand button or the state picture acts; a click on the text just selects the
            // item.
            CPoint point = GetCursorPos();
            ScreenToClient(&point);
            UINT flags = 0;
            const HTREEITEM item = tree.HitTest(point, &flags);
            if (item != nullptr &&
                (flags & (TVHT_ONITEMICON | TVHT_ONITEMBUTTON | TVHT_ONITEMSTATEICON)) != 0)
                ActOnItem(item);
            return answer(0);
        }
        case TVN_KEYDOWN: {
            const auto* key = reinterpret_cast<const NMTVKEYDOWN*>(lParam);
            if (key->wVKey == VK_SPACE) {
                ActOnItem(tree.GetSelectedItem());
                // A nonzero answer keeps the space out of the tree's incremental search.
                return answer(1);
            }
            return answer(0);
        }
        case TVN_ITEMEXPANDING: {
            const auto* info = reinterpret_cast<const NMTREEVIEW*>(lParam);
            XYPlotView* plot = GetPlot();
            const auto data = info->itemNew.lParam;
            if (m_initialised && plot != nullptr && info->action == TVE_EXPAND &&
                data >= kGroupBase) {
                const XYCurveGroup* group = plot->CurrentGroup();
                // This test also ends the cycle: ActOnItem leads to MarkCurrentCurve, which
                // expands the group again, but by then the group is current and nothing more is
                // posted.
                if (group == nullptr || data - kGroupBase != group->Key()) {
                    // Made current after the expansion, which goes on.
                    const HTREEITEM item = info->itemNew.hItem;
                    // The legend can be destroyed before the task runs, so the task holds its
                    // handle and looks the object up again.
                    const HWND self = m_hWnd;
                    WinApp::PostTask([self, item] {
                        auto* legend = dynamic_cast<CLegendWndXY*>(CWnd::FromHandlePermanent(self));
                        if (legend != nullptr && CWnd::IsWindow(self)) legend->ActOnItem(item);
                    });
                }
            }
            return answer(0);
        }
        case NM_CUSTOMDRAW:
            return answer(CustomDraw(*reinterpret_cast<NMTVCUSTOMDRAW*>(lParam)));
        case TVN_GETDISPINFO: {
            auto* info = reinterpret_cast<NMTVDISPINFO*>(lParam);
            if ((info->item.mask & TVIF_TEXT) && info->item.pszText != nullptr &&
                info->item.cchTextMax > 0) {
                std::string text = "!Item not found";
                for (const auto& entry : m_items)
                    if (entry.first == info->item.hItem) {
                        text = entry.second;
                        StripFormatting(text);
                    }
                // One place is kept for the terminating zero: a buffer of 260 takes at most 259
                // characters, and a longer text is cut.
                const std::size_t n =
                    std::min(text.size(), static_cast<std::size_t>(info->item.cchTextMax - 1));
                std::memcpy(info->item.pszText, text.data(), n);
                info->item.pszText[n] = '\0';
            }
            return answer(0);
        }
        case NM_RCLICK:
            ShowContextMenu(GetCursorPos());
            return answer(0);
        default:
            return CCtrlView::OnChildNotify(message, wParam, lParam, result);
    }
}

void CLegendWndXY::OnDestroy() {
    // Cleared first, so that an expansion reported while the tree is being taken down no longer
    // posts a task.
    m_initialised = false;
    // The plot frame forgets its pane.
    if (XYPlotView* plot = GetPlot()) plot->PostMessage(WM_COMMAND, kCmdClose, 0);
    // The tip's window is released while the tree still exists, and m_tree drops its borrowed
    // handle once the base class has finished.
    if (m_tip.m_hWnd != nullptr) m_tip.UnsubclassWindow();
    CCtrlView::OnDestroy();
    m_tree.m_hWnd = nullptr;
}

}  // namespace ShowSpace
