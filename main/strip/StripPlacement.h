#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

// Which edge of a screen's work area the strip runs along.
enum class StripEdge { bottom, top };

// Where the strip stands: an edge of the screen by that name (empty: the primary screen).
struct StripPlace {
    StripEdge edge = StripEdge::bottom;
    QString screen;

    bool operator==(const StripPlace&) const = default;
};

// A screen as the placement sees it, in desktop coordinates: its name, its whole area, and its
// work area, what is left of it once the panels have reserved their room (EWMH _NET_WORKAREA
// and struts).
struct StripScreen {
    QString name;
    QRect geometry;
    QRect workArea;
};

// Where the strip goes, as plain geometry: no window, no display. The strip's window asks it
// whenever the screens, their work areas or the place change, and when a drag ends.
class StripPlacement {
public:
    static constexpr int height = 30;

    // The screen the place names, or the primary one (the first of `screens`) while none has
    // that name: a monitor that is away leaves the strip on the primary until it comes back.
    // Null without any screen.
    static const StripScreen* screenOf(const std::vector<StripScreen>& screens, const QString& name);

    // The strip's rectangle along `edge` of a work area: as wide as its views want, centred; a
    // work area narrower than that has it from its left edge (its views do not shrink).
    static QRect rectangle(const QRect& workArea, StripEdge edge, int wantedWidth);
    // The same on the screen the place names; none without any screen.
    static std::optional<QRect> rectangle(const std::vector<StripScreen>& screens, const StripPlace& place,
                                          int wantedWidth);

    // Where a strip dropped with the mouse at `at` settles: along the nearer edge of the screen
    // under the mouse, or of the screen it stood on where no screen is under the mouse (between
    // two monitors of different heights).
    static StripPlace dropped(const std::vector<StripScreen>& screens, QPoint at, const StripPlace& before);
};
