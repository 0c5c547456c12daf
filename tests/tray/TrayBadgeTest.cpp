#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <filesystem>
#include <limits>
#include <string>

#include "platform/desktop/TrayIcon.h"
#include "support/Pixels.h"
#include "tray/TrayBadge.h"

using namespace platform;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The opaque pixels' bounding box: the badge's extent in the picture.
QRect opaqueBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 200)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The icon as a tray of that size paints it, saved as <name>.png for people to look at.
QImage inTray(const QIcon& icon, QSize slot, const std::string& name)
{
    QImage image(slot, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        icon.paint(&painter, image.rect());
    }
    EXPECT_TRUE(image.save(QString::fromStdString((std::filesystem::current_path() / (name + ".png")).string())));
    return image;
}

}  // namespace

// What the badge shows for the readings: its whole number in the unit chosen, its colour, its
// tooltip; nothing formatted to text and read back.
TEST(TrayBadge, FromTheReadings)
{
    struct Case {
        double integrated;
        double maxMomentary;
        double target;
        bool paused;
        bool relative;
        const char* text;
        const char* toolTip;
        const char* notice = "";
    };
    const Case cases[] = {
        {-inf, -inf, -14.0, false, false, "\u2013", "Sonvale: \u2013 LUFS\nMax M: \u2013 LUFS"},
        {-14.04, -9.96, -14.0, false, false, "-14", "Sonvale: -14.0 LUFS\nMax M: -10.0 LUFS"},
        {-14.04, -9.96, -14.0, true, false, "-14", "Sonvale: -14.0 LUFS\nMax M: -10.0 LUFS\nMeasurement paused"},
        {-12.8, -9.0, -14.0, false, true, "+1", "Sonvale: +1.2 LU (target -14 LUFS)\nMax M: +5.0 LU"},
        {-23.4, -inf, -23.0, true, true, "0", "Sonvale: -0.4 LU (target -23 LUFS)\nMax M: \u2013 LU\nMeasurement paused"},
        {-70.0, -16.0, -16.0, false, true, "\u2013", "Sonvale: \u2013 LU (target -16 LUFS)\nMax M: 0.0 LU"},
        {-12.8, -9.0, -24.5, false, true, "+12", "Sonvale: +11.7 LU (target -24.5 LUFS)\nMax M: +15.5 LU"},
        // Nothing measured now: said instead of the held reading, and "--" on the badge.
        {-14.04, -9.96, -14.0, false, false, "--", "Sonvale: No sound server\nMax M: -10.0 LUFS", "No sound server"},
        {-14.04, -9.96, -14.0, true, false, "--", "Sonvale: Waiting for Firefox\u2026\nMax M: -10.0 LUFS\nMeasurement paused",
         "Waiting for Firefox\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolTip);
        Readings readings;
        readings.snap.integrated = c.integrated;
        readings.maxima.momentary = c.maxMomentary;
        readings.target = c.target;
        readings.paused = c.paused;
        readings.relative = c.relative;
        readings.notice = c.notice;
        const TrayBadge badge = trayBadge(readings);
        EXPECT_EQ(badge.text, c.text);
        EXPECT_EQ(badge.toolTip, c.toolTip);
        EXPECT_EQ(badge.colour, TrayBadge::dark);
        readings.alarms.truePeak = true;
        EXPECT_EQ(trayBadge(readings).colour, TrayBadge::alarm) << "red while an alarm is raised";
        EXPECT_EQ(trayBadge(readings).text, c.text);
    }

    // One application metered alone: named, before the pause.
    Readings readings;
    readings.snap.integrated = -14.04;
    readings.maxima.momentary = -9.96;
    readings.target = -14.0;
    readings.paused = true;
    EXPECT_EQ(trayBadge(readings, "Firefox").toolTip,
              "Sonvale: -14.0 LUFS\nMax M: -10.0 LUFS\nApplication: Firefox\nMeasurement paused");
    EXPECT_EQ(windowTitle(""), "Sonvale");
    EXPECT_EQ(windowTitle("mpv"), "Sonvale \u2014 mpv");
}

// The whole number is the reading rounded as every reading is (to nearest, ties to even),
// never "-0"; in LU a sign is written, but never on 0.
TEST(TrayBadge, TheReadingRoundedToAWholeNumber)
{
    struct Case {
        double integrated;
        bool relative;  // from a target of -23
        const char* text;
    };
    const Case cases[] = {
        {-14.2, false, "-14"}, {-14.6, false, "-15"}, {-23.9, false, "-24"}, {-14.5, false, "-14"},
        {-15.5, false, "-16"}, {-0.4, false, "0"},    {-0.5, false, "0"},    {0.4, false, "0"},
        {-9.0, false, "-9"},   {-69.9, false, "-70"}, {-inf, false, "\u2013"},
        {-21.8, true, "+1"},   {-10.4, true, "+13"},  {-22.6, true, "0"},    {-23.4, true, "0"},
        {-25.5, true, "-2"},   {-24.5, true, "-2"},   {-inf, true, "\u2013"},
    };
    for (const Case& c : cases) {
        Readings readings;
        readings.snap.integrated = c.integrated;
        readings.target = -23.0;
        readings.relative = c.relative;
        EXPECT_EQ(trayBadge(readings).text, c.text) << c.integrated << (c.relative ? " relative" : "");
    }
}

// However small the tray draws the icon, the reading stays on the badge: in every row, the
// outermost opaque pixels are the badge's, never the white of the text.
TEST(TrayIcon, TheReadingStaysInsideTheBadgeAtEverySize)
{
    const auto white = [](const QColor& c) { return c.alpha() > 200 && c.red() > 200 && c.green() > 200 && c.blue() > 200; };
    for (const char* text : {"-14", "-9", "-100", "+13", "\u2013", "--"}) {
        const QIcon icon = TrayIcon::icon(text, TrayBadge::dark);
        for (const int size : {16, 22, 24, 32, 44, 64}) {
            SCOPED_TRACE(testing::Message() << text << " at " << size << " px");
            const QImage image = icon.pixmap(size, size).toImage();
            ASSERT_EQ(image.width(), size);
            int textPixels = 0;
            for (int y = 0; y < image.height(); ++y) {
                int first = -1, last = -1;
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixelColor(x, y).alpha() > 200) {
                        first = first < 0 ? x : first;
                        last = x;
                    }
                    textPixels += white(image.pixelColor(x, y));
                }
                if (first >= 0) {
                    EXPECT_FALSE(white(image.pixelColor(first, y))) << "text past the badge's left edge in row " << y;
                    EXPECT_FALSE(white(image.pixelColor(last, y))) << "text past the badge's right edge in row " << y;
                }
            }
            if (size >= 32) {
                EXPECT_GT(textPixels, 0) << "the reading is drawn";
            }
        }
    }
}

// The badge grows with the tray: it fills the room the tray gives, a 48-pixel tray's as well as
// a 22-pixel one's, dark or red, with the reading drawn larger.
TEST(TrayIcon, TheBadgeGrowsWithTheTray)
{
    struct Case {
        const char* name;
        QSize slot;
        QSize badge;  // at least
        Rgba fill;
    };
    const Case cases[] = {
        {"tray-22", {22, 22}, {20, 15}, TrayBadge::dark},
        {"tray-48", {48, 48}, {46, 34}, TrayBadge::dark},
        {"tray-48-alarm", {48, 48}, {46, 34}, TrayBadge::alarm},
        // An XEmbed icon's window as a 48-pixel tray gives it once it asks for the badge's width.
        {"tray-64x48", {64, 48}, {62, 46}, TrayBadge::dark},
    };
    int smallText = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = inTray(TrayIcon::icon("-14", c.fill), c.slot, c.name);
        const QRect box = opaqueBox(image);
        EXPECT_GE(box.width(), c.badge.width());
        EXPECT_GE(box.height(), c.badge.height());
        EXPECT_LE(std::abs(box.center().x() - image.rect().center().x()), 1) << "centred";
        EXPECT_LE(std::abs(box.center().y() - image.rect().center().y()), 1) << "centred";
        const QColor fill = QColor::fromRgbF(static_cast<float>(c.fill.r), static_cast<float>(c.fill.g),
                                             static_cast<float>(c.fill.b));
        const QRect inner = box.adjusted(box.width() / 4, 2, -box.width() / 4, -2);
        int filled = 0;
        for (int x = box.left() + 2; x < box.left() + box.width() / 10 + 2; ++x)
            filled += near(image.pixelColor(x, box.center().y()), fill.red(), fill.green(), fill.blue(), 12) ? 1 : 0;
        EXPECT_GT(filled, 0) << "the badge's colour inside its left end";
        int text = 0;
        for (int y = inner.top(); y <= inner.bottom(); ++y)
            for (int x = inner.left(); x <= inner.right(); ++x)
                text += near(image.pixelColor(x, y), 255, 255, 255, 40) ? 1 : 0;
        if (c.slot.width() == 22)
            smallText = text;
        else
            EXPECT_GT(text, 3 * smallText) << "the reading drawn larger";
    }
}
