#include "platform/ui/DisplayPlatform.h"

#include <QByteArray>
#include <QtGlobal>

#include <xcb/xcb.h>

namespace platform {

void preferXWaylandInWaylandSessions()
{
    const bool chosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const bool xwayland = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!chosen && wayland && xwayland)
        qputenv("QT_QPA_PLATFORM", QByteArray("xcb"));
}

std::optional<std::string> displayProblem()
{
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (!chosen.isEmpty() && !chosen.startsWith("xcb") && !chosen.startsWith("wayland"))
        return std::nullopt;  // offscreen, vnc and the like bring their own
    const std::string lead = "Sonvale needs a graphical desktop: ";
    if (x11.isEmpty() && wayland.isEmpty())
        return lead + "no display found (DISPLAY and WAYLAND_DISPLAY are unset)";
    const bool onX11 = chosen.startsWith("xcb") || (chosen.isEmpty() && wayland.isEmpty());
    if (!onX11)
        return std::nullopt;
    if (x11.isEmpty())
        return lead + "no X11 display found (DISPLAY is unset)";
    xcb_connection_t* connection = xcb_connect(x11.constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!answers)
        return lead + "the display " + x11.toStdString() + " cannot be opened";
    return std::nullopt;
}

void sendFramesThroughTheConnection()
{
    qputenv("QT_XCB_NO_MITSHM", QByteArray("1"));  // Qt's xcb platform reads it at start
}

}  // namespace platform
