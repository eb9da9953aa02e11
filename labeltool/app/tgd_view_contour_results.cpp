// CTGDView's results along a contour in the main program.
#include "labeltool/app/tgd_view.h"

void CTGDView::ViewContourResults(bool, const std::string&) { ReportNotAvailable(905); }
