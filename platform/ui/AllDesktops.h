#pragma once

class QWidget;

namespace platform {

// Puts a top-level window on every desktop of the window manager, as a sticky window
// (EWMH: _NET_WM_DESKTOP 0xFFFFFFFF and the _NET_WM_STATE_STICKY state), on X11 and
// XWayland. Called as the window is shown: the property is there for the window manager
// to read when it maps the window, and the request reaches it once the window is managed.
// Elsewhere (Wayland, offscreen) it does nothing: a client cannot ask for it there.
void showOnAllDesktops(QWidget& window);

}  // namespace platform
