#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "strip/StripPlacement.h"

namespace {

// Two monitors side by side, the left one primary with a 40-pixel panel along its bottom, the
// right one taller, below its top at the desktop's origin; and one screen narrower than the strip.
const StripScreen left{"left", {0, 0, 1280, 800}, {0, 0, 1280, 760}};
const StripScreen right{"right", {1280, -100, 1920, 1080}, {1280, -100, 1920, 1080}};
const StripScreen narrow{"narrow", {0, 0, 640, 480}, {0, 0, 640, 480}};

}  // namespace

// The strip's rectangle for a place: centred along the edge of the named screen's work area,
// never over a panel; the primary screen's while none has the name; from the left edge of a
// screen narrower than the strip.
TEST(StripPlacement, WhereTheStripStands)
{
    struct Case {
        const char* name;
        std::vector<StripScreen> screens;
        StripPlace place;
        int width;
        std::optional<QRect> expected;
    };
    const Case cases[] = {
        {"bottom of the primary, above its panel", {left, right}, {StripEdge::bottom, ""}, 880, QRect(200, 730, 880, 30)},
        {"top of the primary", {left, right}, {StripEdge::top, ""}, 880, QRect(200, 0, 880, 30)},
        {"the primary by its name", {left, right}, {StripEdge::bottom, "left"}, 880, QRect(200, 730, 880, 30)},
        {"top of the other screen", {left, right}, {StripEdge::top, "right"}, 880, QRect(1800, -100, 880, 30)},
        {"bottom of the other screen", {left, right}, {StripEdge::bottom, "right"}, 880, QRect(1800, 950, 880, 30)},
        {"a screen that is away: the primary's", {left}, {StripEdge::top, "right"}, 880, QRect(200, 0, 880, 30)},
        {"an odd width is centred to the left", {left}, {StripEdge::bottom, ""}, 881, QRect(199, 730, 881, 30)},
        {"wider than the screen: from its left", {narrow}, {StripEdge::bottom, ""}, 880, QRect(0, 450, 880, 30)},
        {"no screen at all", {}, {StripEdge::bottom, ""}, 880, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripPlacement::rectangle(c.screens, c.place, c.width), c.expected);
    }
}

// A drag ends along the nearer edge of the screen under the mouse, or of the screen it stood on
// where no screen is under the mouse; a panel's rows belong to their screen.
TEST(StripPlacement, WhereADroppedStripSettles)
{
    struct Case {
        const char* name;
        StripPlace before;
        QPoint at;
        StripPlace expected;
    };
    const std::vector<StripScreen> screens{left, right};
    const Case cases[] = {
        {"upper half of the primary", {StripEdge::bottom, ""}, {600, 378}, {StripEdge::top, "left"}},
        {"lower half of the primary", {StripEdge::top, ""}, {600, 380}, {StripEdge::bottom, "left"}},
        {"on the primary's panel", {StripEdge::top, ""}, {600, 790}, {StripEdge::bottom, "left"}},
        {"upper half of the other screen", {StripEdge::bottom, ""}, {1500, 100}, {StripEdge::top, "right"}},
        {"lower half of the other screen", {StripEdge::top, "right"}, {1500, 800}, {StripEdge::bottom, "right"}},
        {"below the primary, beside the taller one: its own screen", {StripEdge::top, "left"}, {600, 900},
         {StripEdge::bottom, "left"}},
        {"off every screen, from one that is away: the primary", {StripEdge::top, "gone"}, {-50, 100},
         {StripEdge::top, "left"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripPlacement::dropped(screens, c.at, c.before), c.expected);
    }
    EXPECT_EQ(StripPlacement::dropped({}, {10, 10}, {StripEdge::top, "x"}), (StripPlace{StripEdge::top, "x"}))
        << "no screen: where it was";
}
