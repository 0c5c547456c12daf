#pragma once

class QWidget;

namespace platform {

// Requests to the window manager about a top-level window, as EWMH has them, on X11 and
// XWayland. Elsewhere (Wayland, offscreen) they do nothing: a client cannot ask for them there.

// Puts a top-level window on every desktop of the window manager, as a sticky window
// (EWMH: _NET_WM_DESKTOP 0xFFFFFFFF and the _NET_WM_STATE_STICKY state), on X11 and
// XWayland. Called as the window is shown: the property is there for the window manager
// to read when it maps the window, and the request reaches it once the window is managed.
void showOnAllDesktops(QWidget& window);

// Keeps a shown window above the others, or lets it go back among them (the
// _NET_WM_STATE_ABOVE state), leaving every other state of it as it is.
void keepAbove(QWidget& window, bool above);

}  // namespace platform
