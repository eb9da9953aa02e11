#pragma once
// Control styles and the page size the label property pages' templates
// share (dialogs_*_pages.cpp and dialogs_label_pages.cpp).

#include <cstdint>

#include "platform/win/win_defs.h"

namespace Lexipack::LabelPageStyles {

inline constexpr std::uint32_t kEdit = WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER;
inline constexpr std::uint32_t kRadio = BS_AUTORADIOBUTTON | BS_NOTIFY;
inline constexpr std::uint32_t kFirstRadio = BS_AUTORADIOBUTTON | BS_NOTIFY | WS_GROUP | WS_TABSTOP;
inline constexpr std::uint32_t kCheck = BS_AUTOCHECKBOX | BS_NOTIFY | WS_TABSTOP | WS_GROUP;
inline constexpr std::uint32_t kPush = BS_PUSHBUTTON | BS_NOTIFY | WS_TABSTOP | WS_GROUP;
inline constexpr std::uint32_t kGroupBox = BS_GROUPBOX | WS_GROUP;

// Dialog units; every page of a sheet has this size.
inline constexpr int kPageWidth = 250;
inline constexpr int kPageHeight = 148;

}  // namespace Lexipack::LabelPageStyles
