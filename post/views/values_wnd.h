#pragma once
// CValuesWnd: the values pane beside the field picture (a tree of chapters:
// local values at the picked point, integrals along and inside the user's
// contour).

#include "ui/docking_wnd.h"
#include "ui/tree_view_formatted.h"

namespace ShowSpace {

class CValuesWnd : public CTreeViewFormatted, public CPreferredWidthView {
  public:
    CValuesWnd();
    ~CValuesWnd() override;

    // A point picked in the field picture (model units): the local chapter
    // evaluates there and is expanded.
    void ShowLocalValuesAt(double x, double y);
    int GetPreferredWidth() const override;
};

}  // namespace ShowSpace
