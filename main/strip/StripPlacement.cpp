#include "strip/StripPlacement.h"

#include <algorithm>

const StripScreen* StripPlacement::screenOf(const std::vector<StripScreen>& screens, const QString& name)
{
    if (screens.empty())
        return nullptr;
    if (!name.isEmpty())
        for (const StripScreen& screen : screens)
            if (screen.name == name)
                return &screen;
    return &screens.front();
}

QRect StripPlacement::rectangle(const QRect& workArea, StripEdge edge, int wantedWidth)
{
    const int top = edge == StripEdge::top ? workArea.top() : workArea.top() + workArea.height() - height;
    return {workArea.left() + std::max(0, (workArea.width() - wantedWidth) / 2), top, wantedWidth, height};
}

std::optional<QRect> StripPlacement::rectangle(const std::vector<StripScreen>& screens, const StripPlace& place,
                                               int wantedWidth)
{
    const StripScreen* screen = screenOf(screens, place.screen);
    if (!screen)
        return std::nullopt;
    return rectangle(screen->workArea, place.edge, wantedWidth);
}

StripPlace StripPlacement::dropped(const std::vector<StripScreen>& screens, QPoint at, const StripPlace& before)
{
    const StripScreen* under = nullptr;
    for (const StripScreen& screen : screens)
        if (screen.geometry.contains(at))
            under = &screen;
    if (!under)
        under = screenOf(screens, before.screen);
    if (!under)
        return before;
    const StripEdge edge = at.y() < under->workArea.center().y() ? StripEdge::top : StripEdge::bottom;
    return {edge, under->name};
}
