#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Views/Readings.h"
#include "alarms/Alarms.h"
#include "support/OnTargetCases.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The refresh's looks at the readings: one each tenth of a second over [from, to).
void hold(Alarms& alarms, const Readings& readings, double from, double to, const AlarmSettings& settings = {})
{
    for (int64_t tick = std::llround(from * 10); tick < std::llround(to * 10); ++tick)
        alarms.update(readings, static_cast<double>(tick) / 10.0, settings);
}

// Readings at the -14 LUFS target and the -1 dBTP ceiling: short-term `shortTerm`, the true
// peak of what plays now `peak`.
Readings at(double shortTerm, double peak = -6.0)
{
    Readings readings;
    readings.snap.shortTerm = shortTerm;
    readings.truePeak = peak;
    readings.snap.truePeakMax = std::max(peak, 0.5);  // the measurement's maximum is not what is judged
    return readings;
}

// Readings of short-term loudness `shortTerm` against `target`, its tolerance and its ceiling.
Readings against(const DeliveryTarget& target, double shortTerm)
{
    Readings readings = at(shortTerm);
    readings.target = target.loudness;
    readings.tolerance = target.tolerance;
    readings.ceiling = target.ceiling;
    return readings;
}

Readings paused(Readings readings)
{
    readings.paused = true;
    return readings;
}

// Readings while nothing is measured from `source`, for `why`, with the notice the displays show.
Readings down(SourceOutage why, const std::string& source = "System audio",
               const std::string& notice = "No sound server")
{
    Readings readings = at(-14);
    readings.outage = why;
    readings.source = source;
    readings.notice = notice;
    return readings;
}

}  // namespace

// Sequences of readings, each looked at ten times a second, and what they leave: how many
// episodes, how many notifications, whether one is raised at the end.
TEST(Alarms, SequencesOfReadingsRaiseEndAndTell)
{
    struct Case {
        const char* name;
        std::function<void(Alarms&, AlarmSettings&)> run;
        AlarmKind kind;
        size_t episodes, notices;
        bool activeAtTheEnd;
    };
    const Case cases[] = {
        {"a true peak over the ceiling raises at once, and tells once however long it stays",
         [](Alarms& a, AlarmSettings&) {
             hold(a, at(-14, -3.0), 0, 1);
             hold(a, at(-14, -0.5), 1, 90);
         },
         AlarmKind::truePeak, 1, 1, true},
        {"overs that stop end it five seconds later; overs thirty seconds after it was told are told again",
         [](Alarms& a, AlarmSettings&) {
             hold(a, at(-14, -0.5), 0, 1);
             hold(a, at(-14, -3.0), 1, 6.1);  // ended at 6
             hold(a, at(-14, -0.2), 6.1, 7);  // raised again, 6 s after: not told
             hold(a, at(-14, -3.0), 7, 40);
             hold(a, at(-14, 0.3), 40, 41);   // 40 s after it was told
         },
         AlarmKind::truePeak, 3, 2, true},
        {"a true peak at the ceiling is not over it",
         [](Alarms& a, AlarmSettings&) { hold(a, at(-14, -1.0), 0, 20); }, AlarmKind::truePeak, 0, 0, false},
        {"loud for less than its time raises nothing",
         [](Alarms& a, AlarmSettings&) {
             hold(a, at(-10), 0, 9.9);
             hold(a, at(-14), 9.9, 30);
         },
         AlarmKind::loudness, 0, 0, false},
        {"loud for its time raises; a dip shorter than five seconds keeps it; five seconds clear end it",
         [](Alarms& a, AlarmSettings&) {
             hold(a, at(-10), 0, 12);
             hold(a, at(-14), 12, 16.9);
             hold(a, at(-10), 16.9, 20);
             hold(a, at(-14), 20, 25.1);
         },
         AlarmKind::loudness, 1, 1, false},
        {"flapping around the limit before it is raised never raises it",
         [](Alarms& a, AlarmSettings&) {
             for (double t = 0; t < 60; t += 4) {
                 hold(a, at(-10.9), t, t + 2);  // just over -11
                 hold(a, at(-11.1), t + 2, t + 4);
             }
         },
         AlarmKind::loudness, 0, 0, false},
        {"flapping once raised is one episode",
         [](Alarms& a, AlarmSettings&) {
             hold(a, at(-10), 0, 11);
             for (double t = 11; t < 71; t += 6) {
                 hold(a, at(-14), t, t + 3);
                 hold(a, at(-10), t + 3, t + 6);
             }
         },
         AlarmKind::loudness, 1, 1, true},
        {"raised again within thirty seconds it shows but is not told again; after them it is",
         [](Alarms& a, AlarmSettings&) {
             hold(a, at(-10), 0, 10.1);   // raised at 10
             hold(a, at(-14), 10.1, 16);  // ended
             hold(a, at(-10), 16, 26.1);  // raised at 26: 16 s after the first was told
             hold(a, at(-14), 26.1, 32);
             hold(a, at(-10), 32, 45);    // raised at 42: 32 s after
         },
         AlarmKind::loudness, 3, 2, true},
        {"a reset in the middle ends it, keeps the new measurement's episodes only, and waits anew",
         [](Alarms& a, AlarmSettings&) {
             hold(a, at(-10), 0, 12);
             a.reset(12);
             hold(a, at(-10), 12, 21.9);  // not yet its ten seconds again
         },
         AlarmKind::loudness, 0, 1, false},
        {"paused, loudness is not judged",
         [](Alarms& a, AlarmSettings&) { hold(a, paused(at(-6)), 0, 30); }, AlarmKind::loudness, 0, 0, false},
        {"paused while raised, it ends five seconds later",
         [](Alarms& a, AlarmSettings&) {
             hold(a, at(-6), 0, 11);
             hold(a, paused(at(-6)), 11, 16.1);
         },
         AlarmKind::loudness, 1, 1, false},
        {"too quiet, with sound present, once switched on",
         [](Alarms& a, AlarmSettings& s) {
             s.quiet = true;
             hold(a, at(-19), 0, 10.5, s);
         },
         AlarmKind::quiet, 1, 1, true},
        {"silence is not too quiet: there is no sound to judge",
         [](Alarms& a, AlarmSettings& s) {
             s.quiet = true;
             hold(a, at(-inf), 0, 20, s);
             hold(a, at(-75), 20, 40, s);
         },
         AlarmKind::quiet, 0, 0, false},
        {"too quiet is off unless switched on",
         [](Alarms& a, AlarmSettings&) { hold(a, at(-19), 0, 20); }, AlarmKind::quiet, 0, 0, false},
        {"a source down for three seconds raises; one back ends it five seconds later",
         [](Alarms& a, AlarmSettings&) {
             hold(a, down(SourceOutage::noServer), 0, 3.1);
             hold(a, at(-14), 3.1, 8.2);
         },
         AlarmKind::source, 1, 1, false},
        {"a source down for less than three seconds (a device chosen) raises nothing",
         [](Alarms& a, AlarmSettings&) {
             hold(a, down(SourceOutage::noAudio, "Desk Mic", "Waiting for Desk Mic\u2026"), 0, 2.5);
             hold(a, at(-14), 2.5, 10);
         },
         AlarmKind::source, 0, 0, false},
        {"an application that stops between tracks raises nothing within the alarms' seconds",
         [](Alarms& a, AlarmSettings&) {
             for (double t = 0; t < 60; t += 13) {
                 hold(a, down(SourceOutage::stoppedPlaying, "Firefox", "Waiting for Firefox\u2026"), t, t + 9.9);
                 hold(a, at(-14), t + 9.9, t + 13);  // the next track
             }
         },
         AlarmKind::source, 0, 0, false},
        {"an application that stays stopped for the alarms' seconds raises",
         [](Alarms& a, AlarmSettings& s) {
             s.seconds = 20;
             hold(a, down(SourceOutage::stoppedPlaying, "Firefox", "Waiting for Firefox\u2026"), 0, 19.9, s);
             EXPECT_FALSE(a.active(AlarmKind::source)) << "not within its 20 seconds";
             hold(a, down(SourceOutage::stoppedPlaying, "Firefox", "Waiting for Firefox\u2026"), 19.9, 20.1, s);
         },
         AlarmKind::source, 1, 1, true},
        {"an application whose server went is down after three seconds, as any source",
         [](Alarms& a, AlarmSettings&) { hold(a, down(SourceOutage::noServer, "Firefox"), 0, 3.1); },
         AlarmKind::source, 1, 1, true},
        {"switched off while raised, it ends at once",
         [](Alarms& a, AlarmSettings& s) {
             hold(a, at(-14, 0.0), 0, 2, s);
             s.truePeak = false;
             hold(a, at(-14, 0.0), 2, 3, s);
         },
         AlarmKind::truePeak, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Alarms alarms;
        AlarmSettings settings;
        c.run(alarms, settings);
        size_t episodes = 0;
        for (const AlarmEpisode& episode : alarms.episodes())
            episodes += episode.kind == c.kind;
        EXPECT_EQ(episodes, c.episodes);
        size_t notices = 0;
        for (const AlarmNotice& notice : alarms.takeNotices())
            notices += notice.kind == c.kind;
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(alarms.active(c.kind), c.activeAtTheEnd);
        for (const AlarmKind other : alarmKinds)
            if (other != c.kind) {
                EXPECT_FALSE(alarms.active(other)) << alarmName(other);
            }
    }
}

// An episode keeps when its condition began, when it was clear again and the worst value.
TEST(Alarms, AnEpisodeKeepsItsTimesAndItsWorstValue)
{
    Alarms alarms;
    hold(alarms, at(-14), 0, 5);
    hold(alarms, at(-10), 5, 12);
    hold(alarms, at(-8.5), 12, 13);
    hold(alarms, at(-10), 13, 16);
    hold(alarms, at(-14), 16, 21.1);
    ASSERT_EQ(alarms.episodes().size(), 1u);
    const AlarmEpisode& episode = alarms.episodes()[0];
    EXPECT_NEAR(episode.start, 5.0, 1e-9);
    EXPECT_NEAR(episode.end, 16.0, 1e-9);
    EXPECT_EQ(episode.worst, -8.5) << "from when it began, before it was raised";
    EXPECT_NEAR(alarms.lastRaised(AlarmKind::loudness), 15.0, 1e-9);
    EXPECT_EQ(alarms.lastRaised(AlarmKind::truePeak), -inf);

    // A short dip keeps the episode and its worst; a source back for a moment keeps counting.
    Alarms dipped;
    hold(dipped, at(-8), 0, 11);
    hold(dipped, at(-14), 11, 13);
    hold(dipped, at(-10), 13, 20);
    ASSERT_EQ(dipped.episodes().size(), 1u);
    EXPECT_EQ(dipped.episodes()[0].worst, -8);
    Alarms lost;
    hold(lost, down(SourceOutage::noServer), 0, 20);
    hold(lost, at(-14), 20, 21);
    hold(lost, down(SourceOutage::noServer), 21, 22);
    ASSERT_EQ(lost.episodes().size(), 1u);
    EXPECT_NEAR(lost.episodes()[0].worst, 21.9, 1e-9) << "seconds since the source went, over its return";
}

// Seen, an alarm stops flashing and stays raised; the next episode flashes again.
TEST(Alarms, AcknowledgedItStopsFlashingUntilTheNextEpisode)
{
    Alarms alarms;
    hold(alarms, at(-14, 0.2), 0, 1);
    EXPECT_TRUE(alarms.flashing(AlarmKind::truePeak));
    alarms.acknowledge();
    EXPECT_FALSE(alarms.flashing(AlarmKind::truePeak));
    EXPECT_TRUE(alarms.active(AlarmKind::truePeak));
    alarms.reset(1);
    hold(alarms, at(-14, -6), 1, 2);
    hold(alarms, at(-14, 0.5), 2, 3);
    EXPECT_TRUE(alarms.flashing(AlarmKind::truePeak)) << "a new episode";
}

TEST(Alarms, NotificationsSayWhatHappenedAndWhen)
{
    const std::pair<AlarmNotice, const char*> cases[] = {
        {{AlarmKind::truePeak, 0, 0.44, -1.0, 3}, "True peak +0.4 dBTP over the -1 dBTP ceiling at 21:14:03"},
        {{AlarmKind::truePeak, 0, -1.5, -2.0, 3}, "True peak -1.5 dBTP over the -2 dBTP ceiling at 21:14:03"},
        {{AlarmKind::loudness, 0, -9.84, -14.0, 3},
         "Short-term loudness -9.8 LUFS, more than 3 LU above the -14 LUFS target since 21:14:03"},
        {{AlarmKind::quiet, 0, -28.0, -23.0, 4.5},
         "Short-term loudness -28.0 LUFS, more than 4.5 LU below the -23 LUFS target since 21:14:03"},
        {{AlarmKind::source, 0, 3, 0, 3, SourceOutage::noServer, "System audio"},
         "System audio: no sound server since 21:14:03"},
        {{AlarmKind::source, 0, 3, 0, 3, SourceOutage::noAudio, "Desk Mic"}, "Desk Mic: no audio since 21:14:03"},
        {{AlarmKind::source, 0, 10, 0, 3, SourceOutage::stoppedPlaying, "Firefox"},
         "Firefox stopped playing at 21:14:03"},
        {{AlarmKind::source, 0, 3, 0, 3, SourceOutage::failed, "Desk Mic"},
         "Desk Mic: could not be started at 21:14:03"},
        // A name from elsewhere on one line, and cut short: the rest of the text stays as it is.
        {{AlarmKind::source, 0, 3, 0, 3, SourceOutage::stoppedPlaying, "Fire\nfox"},
         "Fire fox stopped playing at 21:14:03"},
        {{AlarmKind::source, 0, 3, 0, 3}, "Nothing is measured since 21:14:03"},
    };
    for (const auto& [notice, text] : cases)
        EXPECT_EQ(notice.text("21:14:03"), text);
    const AlarmNotice longName{AlarmKind::source, 0, 3, 0, 3, SourceOutage::noServer, std::string(3000, 'x')};
    const std::string told = longName.text("21:14:03");
    EXPECT_TRUE(told.ends_with("\u2026: no sound server since 21:14:03")) << told;
    EXPECT_LT(told.size(), 100u) << told;
}

// Loudness is off target for the alarms as the readings' colours show it, from the table the
// views and the reports' verdict share: at the least distance the settings allow, a reading
// above its target's tolerance raises `loudness`, one under it `quiet`, one on target neither.
TEST(Alarms, OffTargetIsWhatTheColoursShow)
{
    AlarmSettings settings;
    settings.quiet = true;
    settings.lu = 0.5;
    for (const OnTargetCase& c : onTargetCases()) {
        SCOPED_TRACE(nameOf(c));
        Alarms alarms;
        hold(alarms, against(targetOf(c.preset), c.lufs), 0, settings.seconds + 1, settings);
        EXPECT_EQ(alarms.active(AlarmKind::loudness), c.zone == TargetZone::above || c.zone == TargetZone::farAbove);
        EXPECT_EQ(alarms.active(AlarmKind::quiet), c.zone == TargetZone::below);
    }
}

// A distance the tolerance covers counts as the tolerance: with ATSC A/85's ±2 LU, a 1 LU
// distance raises nothing for a reading drawn on target, and the notice tells the 2 LU that hold.
TEST(Alarms, ADistanceInsideTheToleranceCountsAsTheTolerance)
{
    const DeliveryTarget atsc = targetOf("atscA85");
    AlarmSettings settings;
    settings.quiet = true;
    settings.lu = 1.0;
    Alarms alarms;
    hold(alarms, against(atsc, -22.5), 0, 30, settings);
    hold(alarms, against(atsc, -25.5), 30, 60, settings);
    EXPECT_TRUE(alarms.episodes().empty()) << "1.5 LU off: on target";
    hold(alarms, against(atsc, -21.5), 60, 71, settings);
    EXPECT_TRUE(alarms.active(AlarmKind::loudness));
    const std::vector<AlarmNotice> notices = alarms.takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text("21:14:03"),
              "Short-term loudness -21.5 LUFS, more than 2 LU above the -24 LUFS target since 21:14:03");

    // Beyond the tolerance, the distance set holds as before.
    settings.lu = 3.0;
    Alarms farther;
    hold(farther, against(atsc, -21.5), 0, 30, settings);
    EXPECT_FALSE(farther.active(AlarmKind::loudness)) << "2.5 LU over: amber, not 3 LU";
    hold(farther, against(atsc, -20.5), 30, 41, settings);
    EXPECT_TRUE(farther.active(AlarmKind::loudness));
}
