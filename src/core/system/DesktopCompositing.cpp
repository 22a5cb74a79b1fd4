/*
 * Decides whether windows are composited, from the cheapest evidence to the dearest. The
 * environment override comes first, then the Qt platform name, and only on xcb is the X server
 * asked. That last step takes up to two blocking round trips on Qt's own connection, and nothing
 * is cached between calls.
 */
#include "system/DesktopSettings.h"

#include "basics/Environment.h"

#include <QByteArray>
#include <QGuiApplication>
#include <memory>
#include <xcb/xcb.h>

namespace vantyr::DesktopSettings {

namespace {
bool x11CompositorRuns()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return false;
    }
    // The selection of the screen the program opened (DISPLAY's screen number).
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    // The dot counts only after the colon: ":0.1" gives screen 1, while ":0" or a dot in the host
    // name leaves 0.
    if (const int dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':')) {
        screen = display.mid(dot + 1).toInt();
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The 1 asks for the atom only if it exists already: a name nobody has interned can have no
    // owner. XCB replies are malloc'ed, hence free as the deleter.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 1, uint16_t(name.size()), name.data()),
                              nullptr),
        &free);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr),
        &free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}
} // namespace

bool composites()
{
    const QByteArray forced = Environment::bytes("VANTYR_COMPOSITING");
    // Values other than "1" and "0" fall through to detection.
    if (forced == "1") {
        return true;
    }
    if (forced == "0") {
        return false;
    }
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) {
        return true;
    }
    return platform == QLatin1String("xcb") && x11CompositorRuns();
}

} // namespace vantyr::DesktopSettings
