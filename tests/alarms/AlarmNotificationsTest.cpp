#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <memory>

#include "Views/Readings.h"
#include "alarms/AlarmController.h"
#include "platform/desktop/DesktopNotifications.h"
#include "support/EventLoop.h"
#include "support/NotificationService.h"

namespace {

// The icon the meter's desktop entry names.
QString desktopEntryIcon()
{
    QFile entry(SONVALE_SOURCE_DIR "/packaging/com.quenfold.sonvale.desktop");
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : entry.readAll().split('\n'))
        if (line.startsWith("Icon="))
            return QString::fromUtf8(line.mid(5)).trimmed();
    return {};
}

}  // namespace

// An alarm reaches the desktop's notification service as the meter's own: the icon its desktop
// entry names and that entry, critical for a true peak over the ceiling and normal for the
// others, its summary, and a body that says what happened and since when.
TEST(AlarmNotifications, CarryTheMetersIconTheirUrgencyAndWhatHappened)
{
    NotificationService service;
    ASSERT_TRUE(service.ready()) << service.problem.toStdString();
    double now = 100.0;
    AlarmController alarms(platform::busNotifications(service.connection()), [&] { return now; });
    AlarmSettings settings;
    settings.quiet = true;
    // Ten looks a second for `seconds`, at the -14 LUFS target.
    const auto hold = [&](Readings readings, double seconds) {
        for (int i = 0; i < std::lround(seconds * 10); ++i, now += 0.1)
            alarms.refresh(readings, now, settings);
    };
    Readings overTheCeiling;
    overTheCeiling.snap.shortTerm = -14.0;
    overTheCeiling.truePeak = -0.6;
    hold(overTheCeiling, 0.2);
    Readings tooQuiet;
    tooQuiet.snap.shortTerm = -20.0;
    hold(tooQuiet, 10.5);
    Readings serverGone = tooQuiet;
    serverGone.snap.shortTerm = -std::numeric_limits<double>::infinity();
    serverGone.outage = SourceOutage::noServer;
    serverGone.source = "System audio";
    serverGone.notice = "No sound server";
    hold(serverGone, 3.5);
    ASSERT_TRUE(runEventsUntil([&] { return service.told().size() == 3; }, 10.0))
        << service.told().size() << " told";

    const QVector<NotificationService::Told> told = service.told();
    const QString icon = desktopEntryIcon();
    ASSERT_EQ(icon.toStdString(), platform::DesktopNotifications::iconName);
    for (const NotificationService::Told& call : told) {
        SCOPED_TRACE(call.summary.toStdString());
        EXPECT_EQ(call.icon.toStdString(), icon.toStdString()) << "the meter's icon, as its desktop entry names it";
        EXPECT_EQ(call.desktopEntry.toStdString(), icon.toStdString()) << "the meter's desktop entry";
    }
    const QString clock = R"(\d\d:\d\d:\d\d)";
    EXPECT_EQ(told[0].summary.toStdString(), "True peak over the ceiling");
    EXPECT_EQ(told[0].urgency.toStdString(), "2") << "critical";
    EXPECT_TRUE(QRegularExpression("^True peak -0\\.6 dBTP over the -1 dBTP ceiling at " + clock + "$")
                    .match(told[0].body)
                    .hasMatch())
        << told[0].body.toStdString();
    EXPECT_EQ(told[1].summary.toStdString(), "Too quiet");
    EXPECT_EQ(told[1].urgency.toStdString(), "1") << "normal";
    EXPECT_EQ(told[2].summary.toStdString(), "Nothing measured");
    EXPECT_EQ(told[2].urgency.toStdString(), "1") << "normal";
    EXPECT_TRUE(
        QRegularExpression("^System audio: no sound server since " + clock + "$").match(told[2].body).hasMatch())
        << told[2].body.toStdString();
}
