#pragma once

#include <optional>
#include <string>

namespace platform {

// Chooses where the windows live, before the application object exists, and names it for Qt
// (QT_QPA_PLATFORM), so that the display checked below is the one Qt then opens, whatever
// order of platforms Qt was built to try. A window that keeps itself above others, a strip
// placed along the bottom of the screen and a window on every desktop are things an X11 client
// may ask for and a Wayland client may not; so in a Wayland session that offers XWayland
// (WAYLAND_DISPLAY and DISPLAY both set) the meter runs on XWayland, as it does on X11 alone
// (DISPLAY set); a session with WAYLAND_DISPLAY alone gets native Wayland, with the strip as an
// ordinary window. A platform the user chose (QT_QPA_PLATFORM set) is left as it is.
void chooseDisplayPlatform();

// Why the windows cannot be shown (no display, one that does not answer, an X display without
// the screen asked for, a Wayland socket no compositor serves), as one line for the user;
// nothing when they can. Looked at before the application object exists, which would
// otherwise abort. A platform without a display (QT_QPA_PLATFORM=offscreen) needs none; of a
// list of platforms ("wayland;xcb"), the first that can be reached is enough.
std::optional<std::string> displayProblem();

// On X11 (XWayland included), the frames go to the display server through the connection
// rather than through shared memory. The meter's frames are small: a few new waveform
// columns and a bar or two, sixty times a second. Through shared memory each frame costs a
// completion event from the server and a wait for it before the next paint; through the
// connection it costs copying those few pixels once, and the meter and the server both
// spend less.
void sendFramesThroughTheConnection();

}  // namespace platform
