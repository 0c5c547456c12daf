/*
 * Checks how a command travels from the words typed to the reply printed. CommandLine::parse turns
 * arguments into a kind and its values, a request goes as one line of bytes, and
 * RemoteControl::answer returns "ok" or "error" on a first line with the content below it. The
 * RemoteControl tests call answer directly on a meter whose callbacks only count or record, so a
 * refused request can be shown to have done nothing. The SingleInstance tests put the same answer
 * behind a real local socket, where claim comes before listen and the event loop must run while a
 * client waits.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "controller/CommandLine.h"
#include "controller/RemoteControl.h"
#include "engine/MeterEngine.h"
#include "platform/desktop/SingleInstance.h"
#include "support/EventLoop.h"
#include "support/Signals.h"

using platform::SingleInstance;

TEST(CommandLine, TellsTheMeterFromItsCommandsAndRefusesWhatItDoesNotKnow)
{
    using Kind = CommandLine::Kind;
    // The defaults are expectations too. A misused row such as "--status --json --json" still
    // requires json to be false, and "--save-report a b" an empty folder, so a refused line must
    // leave no half-parsed values behind.
    struct Case {
        QByteArrayList arguments;
        Kind kind;
        bool json = false, watch = false;
        QByteArray folder = {};
    };
    // Folders come out absolute and cleaned against /home/someone. For "../../../a//./b", two
    // steps up reach the root, the third stays there, and the doubled slash and the dot vanish,
    // giving /a/b. The row with \xff\xfe needs the path kept as bytes, since these are not valid
    // UTF-8 and would not survive a conversion to text.
    const Case cases[] = {
        {{}, Kind::startMeter},
        {{"-platform", "offscreen"}, Kind::startMeter},  // Qt's own options
        {{"--status"}, Kind::status},
        {{"--status", "--json"}, Kind::status, true},
        {{"--status", "--watch", "--json"}, Kind::status, true, true},
        {{"--reset"}, Kind::reset},
        {{"--save-report", "reports"}, Kind::saveReport, false, false, "/home/someone/reports"},
        {{"--save-report", "/tmp/../srv/r/"}, Kind::saveReport, false, false, "/srv/r"},
        {{"--save-report", "../../../a//./b"}, Kind::saveReport, false, false, "/a/b"},
        {{"--save-report", "new\nline/\xff\xfe"}, Kind::saveReport, false, false, "/home/someone/new\nline/\xff\xfe"},
        {{"--help"}, Kind::help},
        {{"-h"}, Kind::help},
        {{"--version"}, Kind::version},
        {{"--bogus"}, Kind::misused},
        {{"reports"}, Kind::misused},
        {{"--status", "--json", "--json"}, Kind::misused},
        {{"--status", "--loud"}, Kind::misused},
        {{"--save-report"}, Kind::misused},
        {{"--save-report", "a", "b"}, Kind::misused},
        {{"--reset", "now"}, Kind::misused},
        {{"--reset", "0"}, Kind::misused},
        {{"--reset", "2", "3"}, Kind::misused},
        {{"--save-report", "r", "+2"}, Kind::misused},
        {{"--add-meter"}, Kind::misused},
        {{"--add-meter", "system", "app:VLC"}, Kind::misused},
        {{"--remove-meter"}, Kind::misused},
        {{"--remove-meter", "two"}, Kind::misused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = CommandLine::parse(c.arguments, "/home/someone");
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.json, c.json);
        EXPECT_EQ(line.watch, c.watch);
        EXPECT_EQ(line.folder, c.folder);
        // Holds in both directions: a misused line must carry a problem, and an accepted one must
        // not.
        EXPECT_EQ(line.problem.isEmpty(), c.kind != Kind::misused);
    }
    // What names a meter or a source.
    struct Named {
        QByteArrayList arguments;
        Kind kind;
        int meter;
        QByteArray source = {};
    };
    // Meter 0 stands for "no meter named". It cannot be confused with a number the user typed,
    // because "--reset 0" is refused in the table above.
    const Named named[] = {
        {{"--reset"}, Kind::reset, 0},
        {{"--reset", "2"}, Kind::reset, 2},
        {{"--save-report", "r"}, Kind::saveReport, 0},
        {{"--save-report", "r", "3"}, Kind::saveReport, 3},
        {{"--add-meter", "device:alsa_input.usb mic"}, Kind::addMeter, 0, "device:alsa_input.usb mic"},
        {{"--remove-meter", "4"}, Kind::removeMeter, 4},
    };
    for (const Named& c : named) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = CommandLine::parse(c.arguments, "/home/someone");
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.meter, c.meter);
        EXPECT_EQ(line.source, c.source);
    }
    // A misused line exits 2 without looking for a meter.
    EXPECT_EQ(CommandLine::parse({"--bogus"}, "/").run(SingleInstance("sonvale-test-none")), 2);
}

namespace {

// A meter at −14 LUFS (a 1 kHz tone at −14 dBFS for five seconds) answering requests.
struct AnsweringMeter {
    // Declared before remote, which is built from it: members are initialised in the order of
    // declaration.
    std::shared_ptr<MeterEngine> engine = std::make_shared<MeterEngine>();
    RemoteControl remote{engine};
    int resets = 0, reopens = 0;
    QByteArray savedInto;

    // The callbacks capture this, so a meter must stay where it was built; a copy's callbacks
    // would still count into the first object.
    AnsweringMeter()
    {
        // The amplitude is 10^(-14/20), about 0.2 of full scale, and 48000 * 5 samples at 48 kHz
        // make the five seconds that the status shows as 0:00:05.
        feedMono(*engine, sine(1000.0, std::pow(10.0, -14.0 / 20.0), 48000, 48000 * 5));
        remote.target = [] { return -24.5; };  // a target of one's own
        remote.ceiling = [] { return -2.0; };
        remote.source = [] { return std::string("System audio"); };
        remote.state = [this] { return std::string(engine->paused() ? "paused" : "measuring"); };  // as a Meter's
        remote.reset = [this] { ++resets; };
        remote.reopen = [this] { ++reopens; };
        // An empty string means success, with the files listed in written; any other text is the
        // reason for the failure. The folder is noted before the failure is decided, so a failed
        // save also shows in savedInto.
        remote.saveReport = [this](const QByteArray& folder, QByteArrayList& written) {
            savedInto = folder;
            if (folder == "/nowhere")
                return QString("Could not write the report into /nowhere: no such folder");
            written << folder + "/a.csv" << folder + "/a.json";
            return QString();
        };
    }
};

}  // namespace

// The steps share one meter and depend on their order: levels first, then dropouts, pause and an
// emptied measurement, and last the commands, whose counts start from zero.
TEST(RemoteControl, AnswersEachRequestAndRefusesTheRest)
{
    AnsweringMeter meter;
    RemoteControl& remote = meter.remote;
    EXPECT_EQ(remote.answer("status"),
              "ok\nI -14.0 LUFS  S -14.0  M -14.0  LRA 0.0 LU  TP -14.0 dBTP  target -24.5  0:00:05\n");

    const QByteArray json = remote.answer("status-json");
    // Has to hold before going on, because mid(3) below cuts off exactly the three bytes of "ok\n"
    // to leave the JSON.
    ASSERT_TRUE(json.startsWith("ok\n"));
    const QJsonObject status = QJsonDocument::fromJson(json.mid(3)).object();
    EXPECT_EQ(status["integrated"].toDouble(), -14.0);
    EXPECT_EQ(status["truePeak"].toDouble(), -14.0);
    EXPECT_EQ(status["target"].toDouble(), -24.5);
    EXPECT_EQ(status["ceiling"].toDouble(), -2.0);
    EXPECT_EQ(status["maxShortTerm"].toDouble(), -14.0);
    EXPECT_EQ(status["source"].toString(), "System audio");
    EXPECT_EQ(status["state"].toString(), "measuring");
    // The default of true makes a missing field fail here; a plain toBool() would give false for
    // it and pass.
    EXPECT_EQ(status["paused"].toBool(true), false);
    // Comparing whole JSON values also catches a missing field, which toInt() would read as 0.
    EXPECT_EQ(status["dropouts"], QJsonValue(0)) << "an integer, none yet";
    meter.engine->noteDiscontinuity();
    meter.engine->noteDiscontinuity();
    EXPECT_EQ(QJsonDocument::fromJson(remote.answer("status-json").mid(3)).object()["dropouts"], QJsonValue(2));
    meter.engine->setPaused(true);
    // Pausing keeps the levels and the time as they were and only adds the word at the end.
    EXPECT_EQ(remote.answer("status"),
              "ok\nI -14.0 LUFS  S -14.0  M -14.0  LRA 0.0 LU  TP -14.0 dBTP  target -24.5  0:00:05  paused\n");
    EXPECT_EQ(QJsonDocument::fromJson(remote.answer("status-json").mid(3)).object()["paused"].toBool(), true);
    meter.engine->setPaused(false);
    // Empties the engine itself. The "reset" request would not do it here, as this meter's reset
    // callback only counts, which is also why the count is still 1 after the request below.
    meter.engine->reset();
    const QJsonObject empty = QJsonDocument::fromJson(remote.answer("status-json").mid(3)).object();
    // The fields must be present and null: a field left out reads as undefined, for which isNull()
    // is false.
    EXPECT_TRUE(empty["integrated"].isNull());
    EXPECT_TRUE(empty["maxMomentary"].isNull());
    EXPECT_TRUE(empty["range"].isNull()) << "no range, as in a file's record";
    EXPECT_EQ(empty["dropouts"], QJsonValue(0)) << "the new measurement's";
    EXPECT_EQ(empty["duration"].toDouble(-1), 0.0);
    EXPECT_EQ(remote.answer("status"), "ok\nI -\u221e LUFS  S -\u221e  M -\u221e  LRA \u2013 LU  TP -\u221e dBTP  target -24.5  0:00:00\n")
        << "no range is a dash, not 0.0";

    EXPECT_EQ(remote.answer("reset"), "ok\n");
    EXPECT_EQ(meter.resets, 1);
    EXPECT_EQ(remote.answer("reopen"), "ok\n");
    EXPECT_EQ(meter.reopens, 1);
    EXPECT_EQ(remote.answer("save-report /srv/reports"), "ok\n/srv/reports/a.csv\n/srv/reports/a.json\n");
    EXPECT_EQ(meter.savedInto, "/srv/reports");
    // Whatever bytes the folder's name holds arrive whole: a newline, bytes that are not UTF-8.
    const QByteArray odd = "/srv/new\nline \xff\xfe%41";
    // A request ends at a newline, so the one in the folder's name has to be encoded on the way
    // and restored by answer. The %41 is there to show that text which already looks like an
    // escape is not decoded into an A.
    EXPECT_EQ(remote.answer(RemoteControl::saveReportRequest(odd)), "ok\n" + odd + "/a.csv\n" + odd + "/a.json\n");
    EXPECT_EQ(meter.savedInto, odd);
    EXPECT_EQ(remote.answer("save-report /nowhere"), "error\nCould not write the report into /nowhere: no such folder\n");

    // Commands match exactly, with case and surplus words counting, and a folder must be absolute:
    // the relative "reports" is refused here, although the command line accepts it and makes it
    // absolute first.
    for (const QByteArray& request : {QByteArray("save-report reports"), QByteArray("save-report "), QByteArray("save-report"),
                                     QByteArray("reset now"), QByteArray("status please"), QByteArray("STATUS"),
                                     QByteArray(""), QByteArray("\xff\xfe status")}) {
        SCOPED_TRACE(request.toStdString());
        EXPECT_TRUE(remote.answer(request).startsWith("error\n"));
    }
    // Still the one reset from above, so "reset now" was refused before the callback was reached.
    EXPECT_EQ(meter.resets, 1);
    EXPECT_EQ(meter.savedInto, "/nowhere");  // the last request that named a folder
}

namespace {

// Asks from another thread, as a later launch would, while the test's main thread serves.
std::optional<QByteArray> askFromAnotherLaunch(const SingleInstance& instance, const QByteArray& request)
{
    // Written by the other thread and read here only after the join, so it needs no lock; done is
    // atomic because it is polled while that thread runs.
    std::optional<QByteArray> answer;
    std::atomic<bool> done{false};
    std::thread launch([&] {
        // Any other kind of reply leaves the answer empty, which callers see as no value.
        if (const SingleInstance::Reply reply = instance.ask(request); reply.kind == SingleInstance::Reply::Kind::answered)
            answer = reply.answer;
        done = true;
    });
    // The meter serves its socket from this thread's event loop. Joining straight away would block
    // that loop while the other thread waits for its answer.
    runEventsUntil([&] { return done.load(); }, 5.0);
    // Joined even when the five seconds have run out, since the thread still refers to this
    // function's locals.
    launch.join();
    return answer;
}

}  // namespace

// The line says how long the programme was measured and why nothing is measured, in the
// JSON's words; the JSON's duration is the same time in seconds.
TEST(RemoteControl, TheStatusLineTellsTheTimeMeasuredAndTheState)
{
    AnsweringMeter meter;
    std::string state = "measuring";
    // Replaces the fixture's callback with one that reads the local variable, so each round below
    // changes the state without touching the engine.
    meter.remote.state = [&] { return state; };
    // Two minutes more of the tone than the five seconds: a range (of a steady tone, 0.0).
    feedMono(*meter.engine, sine(1000.0, std::pow(10.0, -14.0 / 20.0), 48000, 48000 * 120));
    struct Case {
        const char* state;
        const char* ending;
    };
    // Five seconds from the fixture and 120 more make 125, shown as 0:02:05. "measuring" is the
    // normal state and adds no word, so its line ends with the time.
    for (const Case& c : {Case{"measuring", "target -24.5  0:02:05\n"}, Case{"waiting", "0:02:05  waiting\n"},
                          Case{"no server", "0:02:05  no server\n"}, Case{"no source", "0:02:05  no source\n"}}) {
        SCOPED_TRACE(c.state);
        state = c.state;
        const std::string line = meter.remote.answer("status").toStdString();
        EXPECT_TRUE(line.ends_with(c.ending)) << line;
        EXPECT_NE(line.find("LRA 0.0 LU"), std::string::npos) << line;
        const QJsonObject status = QJsonDocument::fromJson(meter.remote.answer("status-json").mid(3)).object();
        EXPECT_EQ(status["state"].toString().toStdString(), c.state);
        EXPECT_NEAR(status["duration"].toDouble(), 125.0, 0.05);
    }
    // The time is 43425.9 seconds: 12 hours, 3 minutes and 45.9 seconds, cut to 45 and not rounded
    // to 46. A whole target prints as -23, where -24.5 keeps its decimal.
    EXPECT_EQ(RemoteControl::statusLine(meter.engine->snapshot(), -23.0, 3600.0 * 12 + 3 * 60 + 45.9, "measuring"),
              "I -14.0 LUFS  S -14.0  M -14.0  LRA 0.0 LU  TP -14.0 dBTP  target -23  12:03:45")
        << "hours as they come, whole seconds";
}

// Several meters answer each for itself: a line each, an object each under "meters" (the
// first's at the top as with one), a reset or a report of the one named; meters are added by
// their source's setting and removed by number, the first never.
TEST(RemoteControl, SeveralMetersAnswerEachForItself)
{
    AnsweringMeter first;
    AnsweringMeter second;
    // A fresh engine, because the fixture's already holds five seconds at −14 and would mix them
    // with the −23 tone. second.remote was built on the old engine, so the link has to carry the
    // new one.
    second.engine = std::make_shared<MeterEngine>();  // the link reaches this one
    feedMono(*second.engine, sine(1000.0, std::pow(10.0, -23.0 / 20.0), 48000, 48000 * 5));
    RemoteControl& remote = first.remote;
    std::vector<std::string> added;
    std::vector<size_t> removed;
    // The name is captured by value, as the link outlives this call's reference to it.
    auto linkOf = [](AnsweringMeter& m, const std::string& name) {
        return RemoteControl::Link{m.engine, m.remote.target, m.remote.ceiling, [name] { return name; },
                                   m.remote.state, {}, {}, m.remote.reset, m.remote.saveReport};
    };
    remote.meters = [&] {
        return std::vector<RemoteControl::Link>{linkOf(first, "System audio"), linkOf(second, "Micro\nphone")};
    };
    remote.addMeter = [&](const std::string& source) {
        added.push_back(source);
        return QString();
    };
    remote.removeMeter = [&](size_t index) {
        removed.push_back(index);
        return QString();
    };

    // The newline in the second name becomes a space, since each meter must keep to one line of
    // the text.
    EXPECT_EQ(remote.answer("status").toStdString(),
              "ok\nmeter 1, System audio: I -14.0 LUFS  S -14.0  M -14.0  LRA 0.0 LU  TP -14.0 dBTP  target -24.5  "
              "0:00:05\n"
              "meter 2, Micro phone: I -23.0 LUFS  S -23.0  M -23.0  LRA 0.0 LU  TP -23.0 dBTP  target -24.5  0:00:05\n");
    const QJsonObject status = QJsonDocument::fromJson(remote.answer("status-json").mid(3)).object();
    EXPECT_EQ(status["integrated"].toDouble(), -14.0) << "the first's at the top";
    const QJsonArray meters = status["meters"].toArray();
    ASSERT_EQ(meters.size(), 2);
    EXPECT_EQ(meters[0].toObject()["source"].toString(), "System audio");
    EXPECT_EQ(meters[1].toObject()["integrated"].toDouble(), -23.0);
    EXPECT_EQ(meters[1].toObject()["source"].toString(), "Micro\nphone") << "JSON carries the name whole";
    // The pattern drops only the key "meters" itself. QJsonObject gives its keys sorted, so the
    // two lists can be compared directly.
    EXPECT_EQ(meters[1].toObject().keys(), status.keys().filter(QRegularExpression("^(?!meters$)")))
        << "each meter's fields are the top level's";

    // Requests count meters from 1 while the callbacks get an index from 0, so "remove-meter 2"
    // below arrives as 1.
    EXPECT_EQ(remote.answer("reset 2"), "ok\n");
    EXPECT_EQ(std::pair(first.resets, second.resets), std::pair(0, 1));
    EXPECT_EQ(remote.answer(RemoteControl::saveReportRequest("/srv/r", 2)), "ok\n/srv/r/a.csv\n/srv/r/a.json\n");
    EXPECT_EQ(second.savedInto, "/srv/r");
    EXPECT_TRUE(first.savedInto.isEmpty());
    EXPECT_EQ(remote.answer(RemoteControl::addMeterRequest("device:usb mic%1")), "ok\n");
    EXPECT_EQ(remote.answer("remove-meter 2"), "ok\n");
    EXPECT_EQ(added, std::vector<std::string>{"device:usb mic%1"});
    EXPECT_EQ(removed, std::vector<size_t>{1});

    // With two meters, 3 is out of range, as are 0 and -1. "speakers" has no form of a source,
    // "app:" names no application, and meter 1 cannot be removed. The counts after the loop show
    // that none of these reached a callback.
    for (const QByteArray& request : {QByteArray("reset 3"), QByteArray("reset 0"), QByteArray("reset -1"),
                                     QByteArray("save-report /srv/r 3"), QByteArray("save-report /srv/r x"),
                                     QByteArray("add-meter"), QByteArray("add-meter speakers"), QByteArray("add-meter app:"),
                                     QByteArray("remove-meter 1"), QByteArray("remove-meter 3"), QByteArray("remove-meter")}) {
        SCOPED_TRACE(request.toStdString());
        EXPECT_TRUE(remote.answer(request).startsWith("error\n"));
    }
    EXPECT_EQ(std::pair(first.resets, second.resets), std::pair(0, 1));
    EXPECT_EQ(added.size(), 1u);
    EXPECT_EQ(removed.size(), 1u);
}

// The status says how many channels are metered and in what layout, as a file's record does.
TEST(RemoteControl, TheStatusSaysTheChannelsMeteredAndTheirLayout)
{
    using S = Loudspeaker;
    struct Case {
        ChannelLayout layout;
        int channels;
        const char* name;
    };
    const Case cases[] = {
        {ChannelLayout::usual(2), 2, "stereo"},
        {ChannelLayout::usual(1), 1, "mono"},
        {ChannelLayout({S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft, S::backRight}, true),
         6, "5.1"},
        {ChannelLayout::usual(8), 8, "7.1"},
    };
    AnsweringMeter meter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No audio is fed between this and the question, so the status must follow the layout as
        // set, and each round must replace what the last one left.
        meter.engine->setLayout(c.layout);
        const QJsonObject status = QJsonDocument::fromJson(meter.remote.answer("status-json").mid(3)).object();
        EXPECT_EQ(status["channels"], QJsonValue(c.channels));
        EXPECT_EQ(status["layout"].toString(), c.name);
    }
}

TEST(SingleInstance, ListensWhereOnlyItsUserCanReachAndAnswers)
{
    // Qt's sockets and event loop need an application object, so this comes before either is used.
    ensureTestApplication();
    QTemporaryDir runtime;  // made 0700, as a session's runtime folder is
    QTemporaryDir cache;    // without it, a folder is made in the temporary folder and noted here
    QTemporaryDir temporary;
    // The environment belongs to the whole process, so the values are read before the loop below
    // changes them.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    for (bool withRuntimeFolder : {true, false}) {
        SCOPED_TRACE(withRuntimeFolder ? "in the runtime folder" : "in the temporary folder");
        if (withRuntimeFolder)
            qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        else
            qunsetenv("XDG_RUNTIME_DIR");
        // The meter and the instance are made anew after this round's environment is set. The
        // instance is declared last and so destroyed first, before the meter its handler refers
        // to.
        AnsweringMeter meter;
        SingleInstance instance("sonvale-test-" + QString::number(::getpid()));
        ASSERT_EQ(instance.claim(), SingleInstance::Claim::meter);
        if (withRuntimeFolder) {
            EXPECT_TRUE(instance.path().startsWith(runtime.path() + "/"));
        }
        ASSERT_TRUE(instance.listen([&](const QByteArray& request) { return meter.remote.answer(request); }))
            << instance.problem().toStdString();

        struct stat socket {};
        const QString file = instance.path();
        ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &socket), 0) << file.toStdString();
        EXPECT_TRUE(S_ISSOCK(socket.st_mode));
        EXPECT_EQ(socket.st_uid, ::getuid());
        // The mask 077 picks the bits of group and others: a mode of 0700 leaves 0, while 0755
        // would leave 055 and fail.
        EXPECT_EQ(socket.st_mode & 077, 0u) << std::oct << socket.st_mode;
        struct stat folder {};  // the folder, the runtime one or the meter's own, is closed to others
        // Uses lstat so that a symbolic link standing in for the folder is seen as a link and
        // fails the check below.
        ASSERT_EQ(::lstat(QFileInfo(file).absolutePath().toLocal8Bit().constData(), &folder), 0);
        EXPECT_TRUE(S_ISDIR(folder.st_mode));
        EXPECT_EQ(folder.st_mode & 077, 0u) << std::oct << folder.st_mode;

        const std::optional<QByteArray> answer = askFromAnotherLaunch(instance, "status");
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->startsWith("ok\nI -14.0 LUFS")) << answer->toStdString();
    }
    qputenv("XDG_RUNTIME_DIR", saved);
    qputenv("XDG_CACHE_HOME", savedCache);
    qputenv("TMPDIR", savedTemporary);
    // Nobody has claimed this name, so the reply must be of its own kind, noMeter, and not an
    // empty answer.
    EXPECT_EQ(SingleInstance("sonvale-test-none").ask("status", 300).kind, SingleInstance::Reply::Kind::noMeter);
}

TEST(SingleInstance, BadRequestsGetAnErrorAndTheMeterKeepsAnswering)
{
    ensureTestApplication();
    AnsweringMeter meter;
    SingleInstance instance("sonvale-fuzz-" + QString::number(::getpid()));
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::meter);
    ASSERT_TRUE(instance.listen([&](const QByteArray& request) { return meter.remote.answer(request); }));

    // Sends raw bytes on a connection of its own and collects what comes back until the meter
    // closes it (or the test gives up); `hangUp` leaves after sending, before any answer.
    auto exchange = [&](const QByteArray& bytes, bool hangUp) {
        QLocalSocket client;
        client.connectToServer(instance.path());
        // An EXPECT, because gtest's ASSERT macros return nothing and cannot stand in a lambda
        // that returns a value.
        EXPECT_TRUE(runEventsUntil([&] { return client.state() == QLocalSocket::ConnectedState; }, 2.0));
        client.write(bytes);
        // Pushes the bytes out now; abort() below would throw away whatever is still buffered.
        client.flush();
        if (hangUp) {
            client.abort();
            return QByteArray();
        }
        QByteArray answer;
        // Reads before looking at the state, and once more after the loop, so bytes arriving
        // together with the close are kept. The four seconds must stay longer than the two the
        // meter allows an unfinished request, or its error would never be seen.
        runEventsUntil([&] {
            answer += client.readAll();
            return client.state() == QLocalSocket::UnconnectedState;
        }, 4.0);
        return answer + client.readAll();
    };

    // Refused for its length alone: it has no newline, yet the reply is not the one about the two
    // seconds.
    EXPECT_EQ(exchange(QByteArray(10000, 'x'), false), "error\nrequest too long\n");
    EXPECT_EQ(exchange("status-json", false), "error\nno whole request within two seconds\n");  // never finished
    // Only the first line is answered, with a single "ok", and the count of 1 below shows that the
    // other two resets were dropped.
    EXPECT_EQ(exchange("reset\nreset\nreset\n", false), "ok\n");  // one request per connection
    EXPECT_EQ(meter.resets, 1);
    // A fixed seed repeats the same noise from run to run, so the round printed on a failure can
    // be found again.
    std::mt19937 random(15);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 300);
    // Noise may hold a newline of its own, which ends the request early, or be empty, which sends
    // a bare newline.
    for (int i = 0; i < 200; ++i) {
        QByteArray noise;
        for (int n = length(random); n > 0; --n)
            noise += static_cast<char>(byte(random));
        // Rounds 0, 3, 6 and so on leave without a newline or a wait, 67 of the 200; the other 133
        // must get a reply.
        const bool hangUp = i % 3 == 0;
        const QByteArray answer = exchange(noise + (hangUp ? "" : "\n"), hangUp);
        if (!hangUp) {
            EXPECT_TRUE(answer.startsWith("error\n") || answer.startsWith("ok\n")) << i;
        }
    }
    EXPECT_EQ(meter.resets, 1);  // no noise made a command
    // After all the broken and abandoned connections, a proper request must still get the level of
    // the untouched measurement.
    const std::optional<QByteArray> answer = askFromAnotherLaunch(instance, "status");
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->startsWith("ok\nI -14.0 LUFS"));
}
