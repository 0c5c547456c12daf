#include "platform/ui/DisplayPlatform.h"

#include <QByteArray>
#include <QtGlobal>

namespace platform {

void preferXWaylandInWaylandSessions()
{
    const bool chosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const bool xwayland = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!chosen && wayland && xwayland)
        qputenv("QT_QPA_PLATFORM", QByteArray("xcb"));
}

void sendFramesThroughTheConnection()
{
    qputenv("QT_XCB_NO_MITSHM", QByteArray("1"));  // Qt's xcb platform reads it at start
}

}  // namespace platform
