#include "post/views/legend_wnd.h"

namespace ShowSpace {

CLegendWnd::CLegendWnd() = default;
CLegendWnd::~CLegendWnd() = default;

void CLegendWnd::Refresh(bool draw) { (void)draw; }
void CLegendWnd::OnViewChanged(FieldView* view) { (void)view; }
void CLegendWnd::Print(CDC* dc, const CRect& rect) {
    (void)dc;
    (void)rect;
}
bool CLegendWnd::CopyToClipboard() { return false; }
int CLegendWnd::GetPreferredWidth() const { return 0; }

}  // namespace ShowSpace
