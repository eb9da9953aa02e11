#pragma once
// CPrintPreviewWnd: the print preview of a document. The document's pages
// are drawn once through a printer context in preview mode (CPrintDC) into
// pictures of whole sheets, which the window shows one at a time, fitted to
// its page area or zoomed to twice that, under a bar of buttons: Print,
// Next Page, Prev Page, Zoom In / Zoom Out and Close (Page Down, Page Up
// and Escape do the same from the keyboard). Print closes the preview and
// hands over to the caller's printing (which asks for the file as printing
// always does).
//
// The window is a top-level window owned by the caller's window; it
// deletes itself when it closes.

#include <functional>
#include <string>
#include <vector>

#include "platform/win/print_dc.h"
#include "platform/win/wnd.h"

// Command ids of the preview's buttons.
inline constexpr UINT AFX_ID_PREVIEW_CLOSE = 0xE300;
inline constexpr UINT AFX_ID_PREVIEW_NEXT = 0xE302;
inline constexpr UINT AFX_ID_PREVIEW_PREV = 0xE303;
inline constexpr UINT AFX_ID_PREVIEW_PRINT = 0xE304;
inline constexpr UINT AFX_ID_PREVIEW_ZOOMIN = 0xE305;

struct PrintPreviewOptions {
    std::string title;
    // The sheet the pages are laid out on; a preview needs no printer's
    // resolution.
    CPrintDC::PageSetup setup{210, 297, 0, 96};
    // Draws the document: StartPage, drawing, EndPage for each page; false
    // when it failed.
    std::function<bool(CPrintDC& dc)> drawPages;
    // Prints the document (after the preview has closed).
    std::function<void()> print;
};

class CPrintPreviewWnd : public CWnd {
  public:
    // Height of the button bar in pixels.
    static constexpr int kBarHeight = 30;

    // Draws the pages and opens the preview; null (and nothing open) when
    // the document gave no page or its drawing failed.
    static CPrintPreviewWnd* Open(CWnd* owner, PrintPreviewOptions options);
    // The preview open now, or null.
    static CPrintPreviewWnd* Current();

    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    // 0-based.
    int GetCurrentPage() const { return m_page; }
    bool IsZoomed() const { return m_zoomed; }
    const CSurface& GetPagePicture(int page) const {
        return m_pages[static_cast<std::size_t>(page)];
    }
    // Where the current page shows in the client area.
    CRect GetPageRect() const;

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;

  private:
    CPrintPreviewWnd() = default;
    void ShowPage(int page);
    void UpdateButtons();
    void LayOut();

    PrintPreviewOptions m_options;
    std::vector<CSurface> m_pages;
    int m_page = 0;
    bool m_zoomed = false;
    std::vector<CWnd*> m_buttons;
};
