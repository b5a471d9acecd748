/*
 * Turns a colour scheme into a text property on an X11 window: both atoms are looked up first,
 * then the property is replaced or deleted. Without an X11 connection or either atom the window is
 * left untouched.
 */
#include "host/linux/title_bar_theme.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tembrel::host {

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The 0 lets the server create an atom for a name it does not know yet.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    // An xcb reply is allocated with malloc and belongs to the caller.
    std::free(reply);
    return atom;
}

} // namespace

void applyTitleBarTheme(QWindow &window, ColorScheme scheme)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_atom_t property = internAtom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t type = internAtom(connection, "UTF8_STRING");
    if (property == XCB_ATOM_NONE || type == XCB_ATOM_NONE)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (scheme == ColorScheme::NoPreference) {
        xcb_delete_property(connection, id, property);
    } else {
        const char *variant = scheme == ColorScheme::PreferDark ? "dark" : "light";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, property, type, 8,
                            static_cast<uint32_t>(std::strlen(variant)), variant);
    }
    // xcb buffers its requests; without the flush the change could stay unsent.
    xcb_flush(connection);
}

} // namespace tembrel::host
