/*
 * Sends EWMH requests over the application's own xcb connection, to put a window on every desktop
 * or keep it above others. Both entry points look up atoms by name, find the window's root and
 * post client messages to it; without an X11 connection they return having done nothing. The
 * all-desktops call writes a property at once and leaves its messages to the event loop, while the
 * keep-above call sends straight away and so needs a window already visible. No answer to the
 * messages is awaited, so a refusal goes unnoticed.
 */
#include "platform/desktop/WindowManager.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>

namespace platform {

namespace {

constexpr uint32_t allDesktops = 0xFFFFFFFF;
constexpr uint32_t removeState = 0;
constexpr uint32_t addState = 1;
constexpr uint32_t fromApplication = 1;  // the source indication of a normal application

// Blocks for the server's reply. The 0 passed as only_if_exists has a missing atom created, so
// XCB_ATOM_NONE here means the request itself failed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
                              nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t found = reply->atom;
    // xcb allocates replies with malloc and leaves them to the caller, so the value is copied out
    // first.
    free(reply);
    return found;
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return XCB_WINDOW_NONE;
    const xcb_window_t root = geometry->root;
    free(geometry);
    return root;
}

// A request to the window manager about a managed window, as EWMH has it: a client message
// to the root window.
void ask(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
         std::initializer_list<uint32_t> data)
{
    // Zeroed, so data words not given go out as 0. `data` may hold at most five values, the room
    // in data32.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    size_t i = 0;
    for (uint32_t value : data)
        message.data.data32[i++] = value;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

void showOnAllDesktops(QWidget& window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    // winId() creates the native window if there is none yet, so the property can be set before
    // the first map.
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    if (desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(connection);

    // Once mapped, the window manager owns these: ask it, from the event loop, when the map
    // request has gone out.
    QTimer::singleShot(0, &window, [connection, id, desktop, state, sticky, target = QPointer<QWidget>(&window)] {
        if (!target || !target->isVisible())
            return;
        const xcb_window_t root = rootOf(connection, id);
        if (root == XCB_WINDOW_NONE)
            return;
        ask(connection, root, id, desktop, {allDesktops, fromApplication});
        // The words are the action, a first state, a second state (0 for none) and the source.
        ask(connection, root, id, state, {addState, sticky, 0, fromApplication});
        xcb_flush(connection);
    });
}

void keepAbove(QWidget& window, bool above)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window.isVisible())
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t aboveState = atom(connection, "_NET_WM_STATE_ABOVE");
    const xcb_window_t root = rootOf(connection, id);
    if (state == XCB_ATOM_NONE || aboveState == XCB_ATOM_NONE || root == XCB_WINDOW_NONE)
        return;
    // Only the state named here is added or removed, so a sticky window stays sticky.
    ask(connection, root, id, state, {above ? addState : removeState, aboveState, 0, fromApplication});
    xcb_flush(connection);
}

}  // namespace platform
