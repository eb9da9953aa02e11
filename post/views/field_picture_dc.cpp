// The field picture painted into the view's drawing context.

#include <memory>

#include "platform/win/dc.h"
#include "post/field_render_picture.h"
#include "post/show_doc.h"
#include "post/views/escape_watch.h"
#include "post/views/field_picture_painter.h"
#include "post/views/field_view.h"
#include "ui/view_palette.h"

namespace ShowSpace {

void FieldView::DrawFieldPicture(CDC* dc) {
    ShowDoc* doc = GetShowDoc();
    if (dc == nullptr || doc == nullptr) return;
    CViewPalette& palette = CurrentPalette();
    const bool screen = !dc->IsPrinting() && !IsExporting();
    FieldPictureRequest request = MakePictureRequest(Settings(), m_layers, m_colourQuantity,
                                                     m_vectorKind, GetVisibleWorldRect());
    // Escape pressed while the picture is drawn stops it; a key held from
    // before (the press that closed a dialog over the window) does not.
    if (screen)
        request.stop = [watch = std::make_shared<CEscapeWatch>()] { return watch->Fired(); };
    FieldPicturePainter painter([this](float x, float y) { return PictureToDevice(x, y); },
                                ScaleX() > 0.0f ? 1.0 / ScaleX() : 0.0, *dc, palette,
                                request.levelCount);
    m_lastStatus = static_cast<int>(BuildFieldPicture(*doc, request, painter));
}

}  // namespace ShowSpace
