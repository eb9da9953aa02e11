#pragma once
// CLegendWnd: the colour legend pane beside the field picture.

#include "ui/docking_wnd.h"
#include "views/float_view.h"

class CDC;

namespace ShowSpace {

class FieldView;

class CLegendWnd : public CViewWindow, public CPreferredWidthView {
  public:
    CLegendWnd();
    ~CLegendWnd() override;

    // Refills the legend from the frame's current field view; redraws when
    // `draw` is set.
    void Refresh(bool draw);
    // The view the legend follows changed (its settings, layers or zoom).
    void OnViewChanged(FieldView* view);
    // Prints the legend into `rect` of a printer context.
    void Print(CDC* dc, const CRect& rect);
    // Copies the legend picture to the clipboard; false when it cannot.
    bool CopyToClipboard();
    int GetPreferredWidth() const override;
};

}  // namespace ShowSpace
