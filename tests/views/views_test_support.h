#pragma once
// Windows for the view tests: a plain frame holding one view, run without
// a display.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/frame_window.h"
#include "platform/win/win_app.h"

namespace views_test {

// The toolkit runs offscreen unless a platform is named already.
inline bool UseOffscreenPlatform() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return WinApp::EnsureStarted();
}

// A top-level frame the test owns.
class TestFrame : public CFrameWindow {
  public:
    void PostNcDestroy() override {}
};

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline std::uint32_t LittleEndian32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

inline std::uint32_t BigEndian32(const std::vector<unsigned char>& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

}  // namespace views_test
