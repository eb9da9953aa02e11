#pragma once
// CFrameWnd: what the document layer asks of a frame window.
//
// A frame holds the views of one document. The document layer creates
// frames through its templates, lets the document prepare their closing and
// destroys them; everything else about frames (windows, menus, bars, MDI)
// belongs to the windowing layer, which derives its frame windows from this
// interface. Frames own themselves as windows do: DestroyWindow destroys
// the frame's views (each leaving its document) and then the frame object.

class CDocument;
class CView;

class CFrameWnd {
  public:
    virtual ~CFrameWnd() = default;

    // Destroys the window, its views and the frame object; answers false
    // when the window refused. The frame must not be used afterwards.
    virtual bool DestroyWindow() = 0;

    // First update after the template made the frame for `doc`: shows it
    // when `makeVisible` is set and runs the views' initial updates.
    virtual void InitialUpdateFrame(CDocument* doc, bool makeVisible) = 0;

    // Brings the frame to the front (`cmdShow` -1: the frame's own choice).
    virtual void ActivateFrame(int cmdShow = -1) = 0;

    // Makes `view` the frame's active view and gives it the focus.
    virtual void SetActiveView(CView* view) = 0;

    // The document of the frame's active view, or null.
    virtual CDocument* GetActiveDocument() const = 0;

    // Child frames remember whether their template made them visible;
    // documents opened invisibly (by automation) are closed differently.
    virtual void SetMadeVisible(bool /*madeVisible*/) {}
    // Whether the frame's window is visible (a frame without a window: no).
    virtual bool IsFrameVisible() const { return false; }
};
