#pragma once
// What showing a generated problem's results in the main program needs
// besides CLProblem's own members (ShowResults, ShowContourResults,
// ShowValuePlot, problem_record.h).

#include <string>

// True when `caption` is the caption the main program gives a field
// window of results titled `title` (IDocument.Name): the title itself, or
// the title and ":<n>" for a further window; or a caption longer than, and
// beginning with, the older program's name of that window.
bool IsResultWindowCaption(const std::string& caption, const std::string& title);

// Brings the main program's window to the front through its own object
// (shown, restored when minimised); nothing when it is not connected.
// Failures of the main program pass as ComError.
void BringCvWindowForward();
