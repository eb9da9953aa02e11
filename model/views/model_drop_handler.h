#pragma once
// Drag and drop of model geometry between model views, within one view and
// between documents.
//
// A press on a selected object in select mode starts a drag of the
// selection (with what depends on it) in the model format and the view's
// pictures. Over a model view the drop marker and an inverted preview of
// the dragged geometry follow the snapped cursor; the status bar says what
// a drop would do. Within one document a drop moves the selection (keeping
// its connections to the rest of the model), Ctrl copies, Alt moves without
// keeping connections; into another document a drop copies, Alt moves (the
// source then removes its originals). A drag with the right button asks
// with the drop menu. A drop onto the drag's own start point, or within
// kClickDistance pixels of the point pressed, does nothing, and the press
// counts as a click: a hand that slips while clicking a block to label it
// would otherwise move the model a grid step, the snap of the drop having
// crossed to the next grid point.
//
// Previews are drawn from the dragged geometry's own coordinates at every
// move, so what is finally inserted never depends on how often the preview
// was drawn.

#include <memory>

#include "base/geometry.h"
#include "model/model_clipboard.h"
#include "model/views/model_view.h"
#include "platform/win/clipboard.h"

namespace ModelSpace {

class CopyOperator;

class ModelDropHandler : public ModelDropHandlerBase, public COleDropTarget {
  public:
    explicit ModelDropHandler(CModelView& view);
    ~ModelDropHandler() override;

    // Registers the view's window as a drop target.
    bool RegisterView();

    bool StartDrag(int keyFlags, FloatPoint start, CPoint pressed) override;

    // Pixels the pointer may slip (either way) between press and release
    // and still make a click.
    static constexpr int kClickDistance = 4;

    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    void OnDragLeave(CWnd* wnd) override;
    // Near an edge of the view a drag scrolls it one line that way per move
    // (the previews go first and come back at the next move outside the
    // band); the effect is the one OnDragOver would answer. RegisterView
    // makes it the view's drag-scroll handler.
    DROPEFFECT OnDragScroll(CWnd* wnd, DWORD keyState, CPoint point);
    DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT dropDefault,
                        DROPEFFECT dropList, CPoint point) override;

    // Status texts of a drag over the same document (Ctrl, Alt, plain) and
    // over another one (Alt, Ctrl, plain).
    static constexpr unsigned kIdsSameCopy = 5114;
    static constexpr unsigned kIdsSameMoveLoose = 5113;
    static constexpr unsigned kIdsSameMove = 5112;
    static constexpr unsigned kIdsOtherMove = 5097;
    static constexpr unsigned kIdsOtherCopy = 5099;
    static constexpr unsigned kIdsOtherDefault = 5098;

  private:
    CModelDocImpl* Document() const;
    bool SameDocument() const;
    bool ReadPasteCopy(COleDataObject* data);
    void ErasePreviews();
    void DrawPreviews();
    void PerformDrop(COleDataObject* data, DROPEFFECT effect, FloatPoint point);
    bool InsertPayload(COleDataObject* data, FloatPoint point);
    void ResetDragOver();
    void ShowStatus(DWORD keyState);

    CModelView& m_view;
    std::unique_ptr<CopyOperator> m_pasteCopy;
    ModelPayloadHeader m_pasteHeader;
    ModelMarker* m_dropMarker = nullptr;
    std::unique_ptr<ModelMarker> m_ownMarker;
    bool m_rightButton = false;
    bool m_sameDocument = false;
    bool m_acceptable = false;
    bool m_keepConnections = false;
    bool m_previewShown = false;
    bool m_previewKeep = false;     // the drag copy is part of the preview shown
    bool m_created = false;         // the drop marker's bitmap exists
    HWND m_scrollWindow = nullptr;  // the view whose drag scrolling this handles
    CPoint m_lastPoint{kNoPoint, kNoPoint};
    CPoint m_pressed{kNoPoint, kNoPoint};  // client point of the drag's press
    DWORD m_lastKeys = 0;
    FloatPoint m_previewAt{};
    static constexpr int kNoPoint = 2147483647;
};

// Gives a model view its drop handler (registered on its window).
void InstallModelDropHandler(CModelView& view);

}  // namespace ModelSpace
