#pragma once
// The keyboard as the X server holds it, for the key state of the window
// layer: a release the program never receives (the window that had the
// keyboard went while the key was down) leaves a key down in the program's
// own bookkeeping, never on the server.

#include <cstdint>
#include <optional>

namespace wnd_detail {

// Whether the key with the X server's key code `keyCode` (a key event's
// native scan code under the xcb platform) is down on the server now; none
// when the program runs on no X server or the server does not answer.
std::optional<bool> ServerKeyDown(std::uint32_t keyCode);

}  // namespace wnd_detail
