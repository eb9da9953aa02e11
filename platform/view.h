#pragma once
// CView: the framework's view of a document, without a window.
//
// The document layer needs of a view only that it can be told about changes
// (OnUpdate) and which frame holds it. This base has no window: the
// windowing layer derives its window views from it and adds painting,
// focus and messages. A view belongs to at most one document at a time;
// CDocument::AddView and RemoveView keep both sides in step, and a view
// that is destroyed first leaves its document.

#include <cstdint>

class CDocument;
class CFrameWnd;

class CView {
  public:
    CView() = default;
    // Leaves its document (which may then close, as when a window closes).
    virtual ~CView();

    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    // The document shown, or null while the view belongs to none.
    CDocument* GetDocument() const { return m_pDocument; }

    // Tells the view that its document changed. `sender` is the view that
    // made the change (null when none), `hint` and `object` say what changed
    // in terms the document and its views agree on.
    virtual void OnUpdate(CView* sender, std::intptr_t hint, void* object) = 0;

    // First update after the view is attached and its frame made: an
    // OnUpdate with no sender, hint 0 and no object.
    virtual void OnInitialUpdate();

    // The frame holding the view; null for a view without a window.
    virtual CFrameWnd* GetParentFrame() const { return nullptr; }

    // A view that only holds a document's place while the document's frame
    // waits to be made (CDocTemplate::SetFrameDeferral). It is owned by the
    // document it belongs to, which deletes it when it leaves.
    virtual bool IsStandIn() const { return false; }

  private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
};
