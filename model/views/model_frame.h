#pragma once
// The model window: the document window (a CFloatFrame of window kind 1)
// that holds the model views, with what automation asks of a model window
// besides the interface plumbing: its view options, zooming to points and
// the mouse positions its view tracks.
//
// Panes. The frame's client is a splitter the user may split into two rows
// and two columns; every pane is a model view of the same document. Each
// pane keeps its own scroll bars and scrolls by itself (the splitter has
// no shared bars, so its split boxes lie along its top and left edges).
// A new pane takes its world rectangle from the first pane
// (FirstPaneView). What automation and the commands reach is the active
// pane.

#include <cstdint>

#include "base/geometry.h"
#include "platform/com/hresult.h"
#include "platform/win/menu.h"
#include "views/float_view.h"

class CDocument;
class CMDIFrameWindow;

namespace ModelSpace {
class CModelView;
}

class CModelFrame : public CFloatFrame {
  public:
    static constexpr std::int32_t kWindowKind = 1;
    // The resource of the model window (title, menu) and its new-window
    // command.
    static constexpr UINT kResourceId = 130;
    static constexpr UINT kCmdNewWindow = 57648;

    // The smallest pane; a pane dragged smaller goes.
    static constexpr int kMinPaneSize = 30;

    CModelFrame();
    // Destroys the splitter (and so its panes) before the frame's parts.
    ~CModelFrame() override;

    // Makes the splitter as the frame's client, with one model view of
    // `doc` as its first pane; false when it or the view cannot be made.
    bool CreateSplitter(CDocument* doc);
    CChildSplitterWnd& GetSplitter() { return m_splitter; }
    // The view of the splitter's first pane (row 0, column 0); null while
    // the frame has no splitter (its view is its direct child then).
    ModelSpace::CModelView* FirstPaneView() const;

    // The active view when it is a model view, else null.
    ModelSpace::CModelView* GetModelView() const;

    // View options by index 0-3 (bits 1, 2, 4, 8). E_INVALIDARG for an index
    // outside 0-3 (nothing changes), E_POINTER for a missing out pointer,
    // S_FALSE when the active view is no model view. Setting repaints the
    // view when the options changed.
    HRESULT GetViewOption(int index, bool* value) const;
    HRESULT SetViewOption(int index, bool value);
    // Zooms the model view: no point fits the model's extent, one point
    // zooms in by 2 around it, two points zoom to their rectangle. S_FALSE
    // when the active view is no model view.
    HRESULT ZoomToPoints(const FloatPoint* first, const FloatPoint* second);

    // ---- Window ----
    // Resizing hides the view's placement marker; a maximised frame tells
    // the view to leave the marker alone on the next mouse move.
    void OnSize(UINT type, int cx, int cy) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    // The frame's menu bar (shown while it is active) comes from the model
    // window's resource; its shortcuts are the document window's own
    // (CChildFrame).
    bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr) override;
    // The caption is the model's title; a further window on the same model
    // adds its number (":2").
    void InitialUpdateFrame(CDocument* doc, bool makeVisible) override;

  private:
    CChildSplitterWnd m_splitter;
};

// Makes a model window on `doc` inside the main frame `main`, holding the
// splitter with one model view; null when the window cannot be made. The
// document template's frame factory; the template gives the frame its first
// update.
CModelFrame* CreateModelWindow(CDocument* doc, CMDIFrameWindow* main);
