#pragma once
// What the field window tests share: the main frame a test owns and pi.

#include <numbers>

#include "platform/win/mdi.h"

namespace post_views_test {

inline constexpr double kPi = std::numbers::pi;

// A main frame the test owns (it is not deleted when its window goes).
class MainFrame : public CMDIFrameWindow {
  public:
    void PostNcDestroy() override {}
};

}  // namespace post_views_test
