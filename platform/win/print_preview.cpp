/*
 * Draws a document once into page pictures and then shows those pictures in a window of its own.
 * Open runs the caller's drawing through a preview-mode printer context, takes the pictures out of
 * it and only then creates the window and its buttons. Commands and keys change the page index or
 * the zoom flag, refresh the buttons and invalidate; OnPaint works from the stored pictures and
 * never calls the document again. g_current ties the single preview to Open, which replaces it,
 * and to OnDestroy, which clears it.
 */
#include "platform/win/print_preview.h"

#include <algorithm>
#include <memory>

#include "platform/win/dc.h"
#include "platform/win/win_app.h"

namespace {

// Not an owner: the window frees itself in PostNcDestroy, and OnDestroy clears this pointer first.
CPrintPreviewWnd* g_current = nullptr;

// The width, in pixels, both places the button in Open and tells OnPaint where the page text may
// start, so the two always agree.
struct BarButton {
    UINT id;
    const char* text;
    int width;
};
// Order here is the order on the bar, left to right.
constexpr BarButton kButtons[] = {
    {AFX_ID_PREVIEW_PRINT, "&Print...", 70}, {AFX_ID_PREVIEW_NEXT, "&Next Page", 80},
    {AFX_ID_PREVIEW_PREV, "Pre&v Page", 80}, {AFX_ID_PREVIEW_ZOOMIN, "Zoom &In", 80},
    {AFX_ID_PREVIEW_CLOSE, "&Close", 70},
};
constexpr int kGap = 4;
constexpr int kPageMargin = 12;
constexpr COLORREF kBackground = RGB(128, 128, 128);

// The bar's buttons go with their window.
class PreviewButton : public CWnd {
  public:
    void PostNcDestroy() override { delete this; }
};

}  // namespace

CPrintPreviewWnd* CPrintPreviewWnd::Current() { return g_current; }

// The pages are drawn before an open preview is closed, so a document that fails to draw or gives
// no page leaves the older preview standing.
CPrintPreviewWnd* CPrintPreviewWnd::Open(CWnd* owner, PrintPreviewOptions options) {
    if (!options.drawPages || !WinApp::EnsureStarted()) return nullptr;
    CPrintDC dc;
    if (!dc.StartPreview(options.title, options.setup)) return nullptr;
    const bool drawn = options.drawPages(dc);
    std::vector<CSurface> pages = dc.TakePreviewPages();
    // The pictures have to be taken before this: the job is dropped here, and a preview has no
    // file to finish.
    dc.AbortDoc();
    if (!drawn || pages.empty()) return nullptr;
    // One preview at a time.
    if (g_current != nullptr) g_current->DestroyWindow();
    // Held by the smart pointer until the window exists, so the early return below does not leak
    // the object.
    std::unique_ptr<CPrintPreviewWnd> wnd(new CPrintPreviewWnd());
    wnd->m_options = std::move(options);
    wnd->m_pages = std::move(pages);
    // The wished size, cut down to the first screen when that is smaller.
    CRect area(0, 0, 640, 720);
    const std::vector<CRect> screens = GetScreenRects();
    if (!screens.empty()) {
        area.right = std::min<LONG>(area.right, screens.front().Width());
        area.bottom = std::min<LONG>(area.bottom, screens.front().Height());
    }
    const std::string title =
        wnd->m_options.title.empty() ? "Print Preview" : wnd->m_options.title + " - Print Preview";
    if (!wnd->CreateEx(0, kCustomWindowClass, title, WS_OVERLAPPED, area, owner, 0)) return nullptr;
    CPrintPreviewWnd* preview = wnd.release();  // deletes itself from now on
    g_current = preview;
    int x = kGap;
    for (const BarButton& entry : kButtons) {
        auto* button = new PreviewButton();
        if (button->Create("Button", entry.text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                           CRect(x, kGap, x + entry.width, kBarHeight - kGap), preview, entry.id)) {
            preview->m_buttons.push_back(button);
        } else {
            delete button;
        }
        x += entry.width + kGap;
    }
    // Sets the starting state: Prev is disabled on the first page, Next too when there is one
    // page, and Print when the caller gave no print function.
    preview->UpdateButtons();
    preview->CenterWindow();
    preview->ShowWindow(SW_SHOW);
    preview->SetFocus();
    return preview;
}

// Fits the sheet into the client area less the bar and margins, keeping its proportions. For a
// client of 524 x 554 and a page of 500 x 1000, the room is 500 x 500 and the scale 0.5, so the
// page shows as 250 x 500 at (137, 42). Zoomed it is 500 x 1000 at (12, 42): the margin is the
// least offset.
CRect CPrintPreviewWnd::GetPageRect() const {
    CRect client;
    GetClientRect(&client);
    if (m_pages.empty()) return CRect();
    const CSurface& page = m_pages[static_cast<std::size_t>(m_page)];
    const int roomW = client.Width() - 2 * kPageMargin;
    const int roomH = client.Height() - kBarHeight - 2 * kPageMargin;
    // A window too small for the margins, or an empty picture, gives an empty rectangle, which
    // OnPaint takes as nothing to draw.
    if (roomW <= 0 || roomH <= 0 || page.Width() <= 0 || page.Height() <= 0) return CRect();
    double scale = std::min(static_cast<double>(roomW) / page.Width(),
                            static_cast<double>(roomH) / page.Height());
    if (m_zoomed) scale *= 2;
    // A very narrow sheet still keeps one pixel each way.
    const int w = std::max(1, static_cast<int>(page.Width() * scale));
    const int h = std::max(1, static_cast<int>(page.Height() * scale));
    // Centred across; from the top when zoomed beyond the area.
    const int left = client.left + std::max(kPageMargin, (client.Width() - w) / 2);
    const int top = kBarHeight + std::max(kPageMargin, (client.Height() - kBarHeight - h) / 2);
    return CRect(left, top, left + w, top + h);
}

void CPrintPreviewWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The two fills cover the whole client area, because page, zoom and size changes invalidate
    // without erasing.
    dc.FillSolidRect(CRect(0, 0, client.right, kBarHeight), GetSysColor(COLOR_BTNFACE));
    dc.FillSolidRect(CRect(0, kBarHeight, client.right, client.bottom), kBackground);
    if (m_pages.empty()) return;
    const CRect page = GetPageRect();
    if (!page.IsRectEmpty()) {
        // The page is shown smaller than it was drawn: its thin lines (a
        // picture's isolines) must not lose pixels.
        dc.SetStretchBltMode(HALFTONE);
        dc.StretchDIBits(page.left, page.top, page.Width(), page.Height(),
                         m_pages[static_cast<std::size_t>(m_page)], SRCCOPY);
        CBrush frame(RGB(0, 0, 0));
        // The frame lies one pixel outside the page so that it hides none of the picture.
        CRect outline = page;
        outline.InflateRect(1, 1);
        dc.FrameRect(&outline, &frame);
    }
    // "Page n of m" after the buttons.
    int x = kGap;
    // Repeats the layout sum of Open: 4 + 74 + 84 + 84 + 84 + 74 = 404, so the text starts at 408.
    for (const BarButton& entry : kButtons) x += entry.width + kGap;
    CRect text(x + kGap, 0, client.right, kBarHeight);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    dc.DrawText("Page " + std::to_string(m_page + 1) + " of " + std::to_string(GetPageCount()),
                &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// Clamps instead of refusing: with three pages, asking for index 3 gives 2, and on the last page
// that means no change and no repaint.
void CPrintPreviewWnd::ShowPage(int page) {
    const int next = std::clamp(page, 0, std::max(0, GetPageCount() - 1));
    if (next == m_page) return;
    m_page = next;
    UpdateButtons();
    Invalidate(false);
}

// Derives the buttons from m_page, m_zoomed and the print function, so it has to run after a
// change to either of the first two.
void CPrintPreviewWnd::UpdateButtons() {
    for (CWnd* button : m_buttons) {
        switch (button->GetDlgCtrlID()) {
            case AFX_ID_PREVIEW_NEXT:
                button->EnableWindow(m_page + 1 < GetPageCount());
                break;
            case AFX_ID_PREVIEW_PREV:
                button->EnableWindow(m_page > 0);
                break;
            case AFX_ID_PREVIEW_ZOOMIN:
                button->SetWindowText(m_zoomed ? "Zoom &Out" : "Zoom &In");
                break;
            case AFX_ID_PREVIEW_PRINT:
                button->EnableWindow(static_cast<bool>(m_options.print));
                break;
            default:
                break;
        }
    }
}

bool CPrintPreviewWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case AFX_ID_PREVIEW_NEXT:
            ShowPage(m_page + 1);
            return true;
        case AFX_ID_PREVIEW_PREV:
            ShowPage(m_page - 1);
            return true;
        case AFX_ID_PREVIEW_ZOOMIN:
            m_zoomed = !m_zoomed;
            UpdateButtons();
            Invalidate(false);
            return true;
        case AFX_ID_PREVIEW_PRINT: {
            // The preview goes first; printing then runs as it always does.
            // Both wait until the button that asked has finished its click:
            // destroying the window destroys the button too.
            std::function<void()> print = m_options.print;
            ShowWindow(SW_HIDE);
            // The task keeps the handle and a copy of the print function, not this object: the
            // window may be gone before the task runs, and the lookup then finds nothing, while
            // the printing still goes ahead.
            const HWND hwnd = m_hWnd;
            WinApp::PostTask([hwnd, print] {
                if (CWnd* preview = CWnd::FromHandlePermanent(hwnd)) preview->DestroyWindow();
                if (print) print();
            });
            return true;
        }
        case AFX_ID_PREVIEW_CLOSE:
            // Posted, not called, so that the button's click is over before OnClose destroys the
            // button along with the window.
            PostMessage(WM_CLOSE);
            return true;
        default:
            return CWnd::OnCommand(wParam, lParam);
    }
}

void CPrintPreviewWnd::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    switch (key) {
        case VK_NEXT:
            ShowPage(m_page + 1);
            return;
        case VK_PRIOR:
            ShowPage(m_page - 1);
            return;
        case VK_ESCAPE:
            DestroyWindow();
            return;
        default:
            CWnd::OnKeyDown(key, repeat, flags);
    }
}

void CPrintPreviewWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The page's scale and place depend on the client size, so the whole area is stale, not just
    // the strip uncovered.
    Invalidate(false);
}

void CPrintPreviewWnd::OnClose() { DestroyWindow(); }

void CPrintPreviewWnd::OnDestroy() {
    if (g_current == this) g_current = nullptr;
    // These are plain pointers to buttons that delete themselves, so they are dropped before they
    // can dangle.
    m_buttons.clear();
    CWnd::OnDestroy();
}

void CPrintPreviewWnd::PostNcDestroy() { delete this; }
