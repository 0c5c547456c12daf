#include "platform/desktop/DisplayPlatform.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QtGlobal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

const std::string lead = "Sonvale needs a graphical desktop: ";

// Whether the X display named by DISPLAY opens, with the screen it names (":0.1" is screen 1).
std::optional<std::string> x11Problem()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return lead + "no X11 display found (DISPLAY is unset)";
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.constData(), &screen);
    const int error = xcb_connection_has_error(connection);
    // A screen the server lacks fails the connection (XCB_CONN_CLOSED_INVALID_SCREEN); the
    // screens are counted as well, for a library that lets it through to Qt, which aborts.
    const int screens = error == 0 ? xcb_setup_roots_length(xcb_get_setup(connection)) : 0;
    // A connection that answers is kept for the life of the process: an X server whose last
    // client leaves resets, and for that moment refuses the connection Qt then makes.
    if (error != 0 || screen < 0 || screen >= screens)
        xcb_disconnect(connection);
    if (error != 0 && error != XCB_CONN_CLOSED_INVALID_SCREEN)
        return lead + "the display " + display.toStdString() + " cannot be opened";
    if (screen < 0 || screen >= screens)
        return lead + "the display " + display.toStdString() + " cannot be opened (it has no screen " +
               std::to_string(screen) + ")";
    return std::nullopt;
}

// Whether a compositor serves the Wayland socket, found as the Wayland client library finds it:
// WAYLAND_DISPLAY (by default "wayland-0") in the runtime folder, or that path when absolute.
std::optional<std::string> waylandProblem()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return std::nullopt;  // a connection handed over already made
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!name.startsWith('/') && runtime.isEmpty())
        return lead + "the Wayland display " + name.toStdString() + " cannot be found (XDG_RUNTIME_DIR is unset)";
    const QByteArray path = name.startsWith('/') ? name : runtime + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return lead + "the Wayland display " + name.toStdString() + " cannot be reached (its path is too long)";
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int error = 0;
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        error = errno;
    if (fd >= 0)
        ::close(fd);
    if (error != 0)
        return lead + "the Wayland display " + name.toStdString() + " cannot be reached (" + path.toStdString() + ": " +
               std::strerror(error) + ")";
    return std::nullopt;
}

// The platform the user chose, else the one the session's displays call for; empty for none.
QByteArray platformNamed()
{
    if (const QByteArray chosen = qgetenv("QT_QPA_PLATFORM"); !chosen.isEmpty())
        return chosen;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return "xcb";
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return "wayland";
    return {};
}

}  // namespace

void chooseDisplayPlatform()
{
    if (const QByteArray platform = platformNamed(); !platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

std::optional<std::string> displayProblem()
{
    const QByteArray chosen = platformNamed();
    if (chosen.isEmpty())
        return lead + "no display found (DISPLAY and WAYLAND_DISPLAY are unset)";
    std::optional<std::string> first;
    for (const QByteArray& entry : chosen.split(';')) {
        const QByteArray platform = entry.split(':').first().trimmed();  // "xcb:option=…"
        std::optional<std::string> problem;
        if (platform == "xcb")
            problem = x11Problem();
        else if (platform.startsWith("wayland"))
            problem = waylandProblem();
        else
            return std::nullopt;  // offscreen, vnc and the like bring their own
        if (!problem)
            return std::nullopt;
        if (!first)
            first = problem;
    }
    return first;
}

void sendFramesThroughTheConnection()
{
    qputenv("QT_XCB_NO_MITSHM", QByteArray("1"));  // Qt's xcb platform reads it at start
}

}  // namespace platform
