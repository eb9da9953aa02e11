#pragma once
// Style words that many dialog templates share, by what the control is.

#include <cstdint>

#include "platform/win/win_defs.h"

namespace Lexipack {

inline constexpr std::uint32_t kTab = WS_TABSTOP;
inline constexpr std::uint32_t kEdit = WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER;
inline constexpr std::uint32_t kPush = WS_TABSTOP | BS_PUSHBUTTON;
inline constexpr std::uint32_t kDefault = WS_TABSTOP | BS_DEFPUSHBUTTON;
// A radio button, and the first of its group (which takes the tab stop).
inline constexpr std::uint32_t kRadio = BS_AUTORADIOBUTTON;
inline constexpr std::uint32_t kFirstRadio = BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP;
inline constexpr std::uint32_t kGroupBox = BS_GROUPBOX | WS_GROUP;
inline constexpr std::uint32_t kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;

}  // namespace Lexipack
