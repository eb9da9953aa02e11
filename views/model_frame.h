#pragma once
// The model window: the document window (a CFloatFrame of window kind 1)
// that holds a model view, with what automation asks of a model window
// besides the interface plumbing: its view options, zooming to points and
// the mouse positions its view tracks.

#include <cstdint>

#include "base/geometry.h"
#include "platform/com/hresult.h"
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

    CModelFrame();
    ~CModelFrame() override;

    // The active view when it is a model view, else null.
    ModelSpace::CModelView* GetModelView() const;

    // View options by index 0-3 (bits 1, 2, 4, 8). E_INVALIDARG for an index
    // above 3 (nothing changes), E_POINTER for a missing out pointer,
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

  private:
    void OnNewWindow();
};

// Makes a model window on `doc` inside the main frame `main`, holding one
// model view; null when the window cannot be made. The document template's
// frame factory; the template gives the frame its first update.
CModelFrame* CreateModelWindow(CDocument* doc, CMDIFrameWindow* main);
