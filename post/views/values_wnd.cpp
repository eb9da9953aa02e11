#include "post/views/values_wnd.h"

namespace ShowSpace {

CValuesWnd::CValuesWnd() = default;
CValuesWnd::~CValuesWnd() = default;

void CValuesWnd::ShowLocalValuesAt(double x, double y) {
    (void)x;
    (void)y;
}

int CValuesWnd::GetPreferredWidth() const { return 0; }

}  // namespace ShowSpace
