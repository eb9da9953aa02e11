/*
 * Asks the X server for its key map over Qt's own connection and picks out the bit of one key,
 * with no value when the question cannot be put or answered.
 */
#include "platform/win/server_keymap.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <QGuiApplication>
#include <cstdlib>

namespace wnd_detail {

std::optional<bool> ServerKeyDown(std::uint32_t keyCode) {
    // X key codes run from 8 to 255.
    if (keyCode < 8 || keyCode > 255) return std::nullopt;
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return std::nullopt;
    xcb_query_keymap_reply_t* reply =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (reply == nullptr) return std::nullopt;
    // One bit per key code, eight to a byte: code 38 is bit 6 of byte 4.
    const bool down = (reply->keys[keyCode / 8] & (1u << (keyCode % 8))) != 0;
    std::free(reply);
    return down;
}

}  // namespace wnd_detail
