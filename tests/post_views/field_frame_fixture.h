#pragma once
// What the field window tests share: the main frame a test owns, a field
// window opened in it, and pi.

#include <numbers>

#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/views/field_frame.h"

namespace post_views_test {

inline constexpr double kPi = std::numbers::pi;

// A main frame the test owns (it is not deleted when its window goes).
class MainFrame : public CMDIFrameWindow {
  public:
    void PostNcDestroy() override {}
};

// A field window on `doc` in `main`, made and initialised as the program
// makes one, 900 x 600, its events handled; null when it was not made.
inline ShowSpace::FieldFrame* OpenFieldFrame(CDocument* doc, CMDIFrameWindow& main) {
    ShowSpace::FieldFrame* frame = ShowSpace::CreateFieldWindow(doc, &main);
    if (frame == nullptr) return nullptr;
    frame->InitialUpdateFrame(doc, true);
    frame->MoveWindow(0, 0, 900, 600);
    WinApp::PumpUntilIdle();
    return frame;
}

}  // namespace post_views_test
