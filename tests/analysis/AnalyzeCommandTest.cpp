// `sonvale analyze` as the built binary: what it prints, how it walks folders and lists, and
// records appended to a file across runs that are stopped and resumed or run side by side.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "MediaFiles.h"
#include "platform/files/FileNames.h"

namespace {

QByteArrayList sortedLines(const QByteArray& text)
{
    QByteArrayList lines = text.trimmed().split('\n');
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A CSV file's records, each as its fields with the quotes undone; a quote left open is an
// empty list at the end.
QList<QByteArrayList> csvRecords(const QByteArray& content)
{
    QList<QByteArrayList> records;
    QByteArrayList fields{QByteArray()};
    bool quoted = false;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (quoted && c == '"' && content.mid(i + 1, 1) == "\"") {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields << QByteArray();
        } else if (c == '\n' && !quoted) {
            records << fields;
            fields = {QByteArray()};
        } else {
            fields.back() += c;
        }
    }
    if (quoted || fields != QByteArrayList{QByteArray()})
        records << QByteArrayList{};
    return records;
}

// Ten-second tones at −20 dBFS, as WAV and FLAC files, in `folder`.
QStringList tones(const QDir& folder, int count)
{
    QStringList made;
    const QString first = tone(folder, "tone-0.wav", {});
    for (int i = 0; i < count; ++i) {
        const QString name = folder.filePath(QString("tone-%1.%2").arg(i).arg(i % 2 ? "flac" : "wav"));
        if (i > 0) {
            EXPECT_TRUE(ffmpeg({"-i", first, "-af", QString("volume=-%1dB").arg(i), name}));
        }
        made << name;
    }
    return made;
}

}  // namespace

TEST(AnalyzeCommand, PrintsEachFormatInOrderAndExitsAsTheFilesWent)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    dir.mkpath("album/disc");
    const QString a = tone(dir, "album/a.wav", {});
    const QString b = tone(dir, "album/disc/b.flac", {});
    const QString c = tone(dir, "album/c.mp3", {"-c:a", "libmp3lame"});
    std::vector<float> whisper(48000);
    for (size_t i = 0; i < whisper.size(); ++i)
        whisper[i] = static_cast<float>(std::pow(10.0, -72.0 / 20.0) * std::sin(2 * M_PI * 1000.0 * i / 48000.0));
    const QString quiet = dir.filePath("quiet.wav");
    ASSERT_TRUE(writeFile(bytes(quiet), floatWav(whisper)));

    // Text: a line per file in the order given, then the files as one programme. Loudness under
    // the gate has no value; a peak has one however low; a second has no range.
    const Ran text = analyze({"--jobs", "2", bytes(c), bytes(a), bytes(b), bytes(quiet)});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    const QStringList lines = QString::fromUtf8(text.out).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].endsWith(c));
    EXPECT_TRUE(lines[1].endsWith(a));
    EXPECT_TRUE(lines[2].endsWith(b));
    EXPECT_TRUE(lines[1].startsWith(" -20.0 LUFS  LRA  0.0 LU  TP -20.0 dBTP  max M -20.0  max S -20.0     0:10.0   48000 Hz  2 ch  "))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[3].startsWith("    -\u221E LUFS  LRA    - LU  TP -72.0 dBTP  max M    -\u221E  max S    -\u221E     0:01.0"))
        << lines[3].toStdString();
    EXPECT_TRUE(lines[4].contains(" LUFS  all 4 files as one programme")) << lines[4].toStdString();
    EXPECT_EQ(text.err, "") << "no progress line when stderr is no terminal";

    // JSON, a folder walked: each record with its readings and the file's identity.
    const Ran json = analyze({"--json", "--recursive", bytes(dir.filePath("album"))});
    EXPECT_EQ(json.exitCode, 0);
    const QList<QJsonObject> records = objects(json.out);
    ASSERT_EQ(records.size(), 3);
    const QJsonObject first = records[0];
    EXPECT_EQ(first["file"].toString(), a);
    EXPECT_EQ(first["input"].toString(), a);
    for (const char* key : {"integrated", "range", "truePeak", "samplePeak", "maxMomentary", "maxShortTerm", "duration",
                            "sampleRate", "channels", "target", "deviation", "warnings", "version"})
        EXPECT_TRUE(first.contains(key)) << key;
    EXPECT_EQ(first["integrated"].toDouble(), -20.0);
    EXPECT_EQ(first["channels"].toInt(), 2);
    EXPECT_EQ(first["size"].toInteger(), QFileInfo(a).size());
    // To the millisecond as Qt tells it, which cuts the nanoseconds the record keeps.
    EXPECT_EQ(QDateTime::fromString(first["modified"].toString().left(23) + "Z", Qt::ISODateWithMs).toMSecsSinceEpoch(),
              QFileInfo(a).lastModified().toMSecsSinceEpoch());
    EXPECT_EQ(first["layout"].toString(), "stereo");
    EXPECT_EQ(first["dualMono"], QJsonValue(false));
    EXPECT_FALSE(first.contains("pass")) << "only with a ceiling";
    EXPECT_TRUE(objects(analyze({"--json", bytes(quiet)}).out).value(0)["range"].isNull());

    // CSV from another folder, relative paths, a failure among them, plots.
    dir.mkpath("plots");
    const Ran csv = analyze({"--csv", "--plot", "../plots", "a.wav", "missing.wav", "disc/b.flac"}, dir.filePath("album"));
    EXPECT_EQ(csv.exitCode, 1);
    const QByteArrayList rows = csv.out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], "file,integrated,range,truePeak,samplePeak,maxMomentary,maxShortTerm,duration,sampleRate,channels,"
                       "stream,layout,dualMono,target,deviation,pass,input,size,modified,version,plot,warnings,error,"
                       "ceiling,tolerance,preset,gain,limitedBy,note,album,tracks,albumGain");
    EXPECT_TRUE(rows[1].contains(",2,0,stereo,false,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].startsWith(bytes(a) + ",-20.00,0.00,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains(",a.wav,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains("," + bytes(dir.filePath("plots/a.png")) + ",")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].contains(",,cannot read: No such file or directory,")) << rows[2].toStdString();
    EXPECT_TRUE(csv.err.contains("missing.wav: cannot read: No such file or directory")) << csv.err.toStdString();
    EXPECT_EQ(QImage(dir.filePath("plots/a.png")).size(), QSize(1600, 500));
    EXPECT_FALSE(QImage(dir.filePath("plots/b.png")).isNull());

    // Usage errors.
    const QByteArray x = bytes(a);
    for (const QByteArrayList& wrong :
         {QByteArrayList{}, QByteArrayList{"--json", "--csv", x}, QByteArrayList{"--jobs", "0", x},
          QByteArrayList{"--loud", x}, QByteArrayList{"--plot", bytes(dir.filePath("nowhere")), x},
          QByteArrayList{"--resume", "--json", x}, QByteArrayList{"--output", "out.txt", "--resume", x},
          QByteArrayList{"--null", x}, QByteArrayList{"--target", "loud", x}, QByteArrayList{"--max-true-peak"}}) {
        SCOPED_TRACE(wrong.join(' ').toStdString());
        const Ran run = analyze(wrong);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(analyze({bytes(dir.filePath("album"))}).exitCode, 1) << "a folder without --recursive";
    // The help, by either name; a file named "-h" is measured after "--".
    for (const char* help : {"--help", "-h"}) {
        const Ran run = analyze({help, x});
        EXPECT_EQ(run.exitCode, 0) << help;
        EXPECT_TRUE(run.out.startsWith("Usage: sonvale analyze [OPTION]... FILE...\n")) << help;
    }
    EXPECT_EQ(objects(analyze({"--json", "--", "-h"}).out).value(0)["error"].toString(),
              "cannot read: No such file or directory");

    // On a terminal, a progress line that is cleared away again.
    QProcess terminal;
    terminal.start("script", {"-qec", QString("%1 analyze %2").arg(SONVALE_BINARY, a), "/dev/null"});
    ASSERT_TRUE(terminal.waitForFinished(60000));
    const QString seen = QString::fromUtf8(terminal.readAllStandardOutput());
    EXPECT_TRUE(seen.contains("[0/1] a.wav")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("x real time\r\033[K")) << seen.toStdString();
    EXPECT_TRUE(seen.contains(" -20.0 LUFS  LRA")) << seen.toStdString();
}

// The columns a text takes on a terminal, for the letters the tests use: a CJK letter two.
int terminalWidth(const QByteArray& text)
{
    int width = 0;
    for (const char32_t c : QString::fromUtf8(text).toUcs4())
        width += c >= 0x2E80 && c <= 0xA4CF ? 2 : 1;
    return width;
}

// On a terminal, the progress line is redrawn in place, so it must stay on one line of it:
// a long name, one with a newline, wide letters and an escape in it is shown on one line and
// cut short to the width. It shows the failures so far and, once it can tell, the time left.
TEST(AnalyzeCommand, TheProgressLineStaysOnOneLineOfTheTerminal)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    QByteArray name = "take 1\nthe second line ";
    for (int i = 0; i < 20; ++i)
        name += "\u9577";  // 長, two columns wide
    name += " \x1b[31min red, and longer than any terminal line.flac";
    // Long enough to be seen in progress, each of the two times it is measured.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=360", "-af",
                        stereoAtMinus20, dir.filePath(QString::fromUtf8(name))}));
    constexpr int columns = 80;
    const Ran run = analyzeOnTerminal({"--json", "--jobs", "1", "missing.wav", name, name}, columns, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(objects(run.out).size(), 3);

    // Each time the line is drawn, it starts again and erases what was there.
    const QByteArray redraw = "\r\033[K";
    QByteArrayList drawn;
    for (qsizetype at = run.err.indexOf(redraw); at >= 0;) {
        const qsizetype next = run.err.indexOf(redraw, at + 1);
        drawn << run.err.mid(at + redraw.size(), next < 0 ? -1 : next - at - redraw.size());
        at = next;
    }
    int lines = 0;
    bool nameShown = false, failureShown = false, timeShown = false;
    for (const QByteArray& line : drawn) {
        if (!line.startsWith("["))
            continue;  // what follows the line once it is cleared
        SCOPED_TRACE(line.toStdString());
        lines += 1;
        EXPECT_LE(terminalWidth(line), columns - 1);
        EXPECT_FALSE(line.contains('\n') || line.contains('\033'));
        nameShown |= line.contains("] take 1 the second line \u9577\u9577");
        failureShown |= line.contains("  1 failed");
        timeShown |= QRegularExpression("  \\d+:\\d\\d left$").match(QString::fromUtf8(line)).hasMatch();
    }
    EXPECT_GT(lines, 0) << run.err.toStdString();
    EXPECT_TRUE(nameShown && failureShown && timeShown) << run.err.toStdString();
}

// Standard output on a full device (as a full disk would leave it): in every format the run
// fails at the first write that does not go through, says why, and measures nothing more.
TEST(AnalyzeCommand, OutputThatCannotBeWrittenFailsTheRunAndEndsIt)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QStringList files = tones(dir, 3);
    struct Case {
        QStringList options;
        int plots;  // each plot is made just before its record is written
    };
    const Case cases[] = {
        {{}, 1},
        {{"--json"}, 1},
        {{"--csv"}, 0},  // the header fails, before any file is measured
        {{"--help"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QString plots = dir.filePath("plots" + c.options.join(""));
        dir.mkpath(plots);
        QProcess run;
        run.setStandardOutputFile("/dev/full");
        run.start(SONVALE_BINARY, QStringList{"analyze", "--jobs", "1", "--plot", plots} + c.options + files);
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 1);
        // (Qt may say what it thinks of the environment first, for the plots.)
        const QByteArray said = run.readAllStandardError();
        EXPECT_TRUE(said.endsWith("\nsonvale analyze: cannot write to standard output: No space left on device\n") ||
                    said == "sonvale analyze: cannot write to standard output: No space left on device\n")
            << said.toStdString();
        EXPECT_EQ(QDir(plots).entryList(QDir::Files).size(), c.plots);
    }
}

// Every file named is accounted for, in order: measured, or a record saying why not. Names are
// bytes, and nothing named blocks the run.
TEST(AnalyzeCommand, EveryFileNamedIsARecordInOrderWhateverItIs)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QString good = tone(dir, "good.wav", {});
    const QByteArray odd = bytes(dir.path()) + "/caf\xe9.wav";  // not UTF-8
    ASSERT_TRUE(writeFile(odd, readAll(good)));
    const QByteArray fifo = bytes(dir.filePath("pipe.wav"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray cut = bytes(dir.filePath("cut.wav"));
    ASSERT_TRUE(writeFile(cut, eightBitWav(std::vector<float>(48000 * 3, 0.25f), 48000 * 9)));

    const Ran run = analyze({"--json", bytes(good), odd, bytes(dir.filePath("missing.wav")), fifo, cut, "/dev/zero"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains("caf\\udce9.wav")) << "the byte escaped, as Python's file names carry it";
    const QList<QJsonObject> records = objects(run.out);
    ASSERT_EQ(records.size(), 6);
    const std::pair<QByteArray, const char*> expected[] = {
        {bytes(good), nullptr},
        {odd, nullptr},
        {bytes(dir.filePath("missing.wav")), "cannot read: No such file or directory"},
        {fifo, "not a regular file"},
        {cut, "it ends early: 3.0 s decoded of the 9.0 s it states"},
        {"/dev/zero", "not a regular file"},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(platform::nameFromText(records[i]["file"].toString()), expected[i].first);
        if (expected[i].second) {
            EXPECT_EQ(records[i]["error"].toString(), expected[i].second);
            EXPECT_FALSE(records[i].contains("integrated"));
        } else {
            EXPECT_FALSE(records[i].contains("error"));
            EXPECT_EQ(records[i]["integrated"].toDouble(), -20.0);
        }
    }
    EXPECT_EQ(records[3]["size"].toInteger(), 0) << "a FIFO is looked at, never opened";
}

// An album folder exits 0: what is not audio is passed over and counted; a folder that cannot
// be read is a failure; a link back up the tree is followed once.
TEST(AnalyzeCommand, ARecursiveWalkMeasuresTheAudioAndPassesOverTheRest)
{
    QTemporaryDir folder;
    ::chmod(folder.path().toLocal8Bit().constData(), 0755);  // for a run as another user
    const QDir dir(folder.path());
    dir.mkpath("album/disc 2");
    tone(dir, "album/01.flac", {});
    tone(dir, "album/disc 2/02.wav", {});
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=16x16:d=1", "-frames:v", "1", dir.filePath("album/cover.jpg")}));
    for (const char* name : {"album/readme.txt", "album/album.cue", "album/rip.log"})
        ASSERT_TRUE(writeFile(bytes(dir.filePath(name)), "FILE \"01.flac\" WAVE\n"));
    ASSERT_EQ(::symlink("..", bytes(dir.filePath("album/disc 2/up")).constData()), 0);
    ASSERT_EQ(::symlink("disc 2", bytes(dir.filePath("album/same disc")).constData()), 0);

    const Ran album = analyze({"--json", "--recursive", "album"}, dir.path());
    EXPECT_EQ(album.exitCode, 0) << album.err.toStdString();
    const QList<QJsonObject> records = objects(album.out);
    ASSERT_EQ(records.size(), 2) << album.out.toStdString();
    EXPECT_EQ(records[0]["input"].toString(), "album/01.flac");
    EXPECT_EQ(records[1]["input"].toString(), "album/disc 2/02.wav");
    EXPECT_TRUE(album.err.contains("2 measured, 4 passed over as no audio files")) << album.err.toStdString();

    // A damaged file that says it is audio is a failure, never passed over.
    ASSERT_TRUE(writeFile(bytes(dir.filePath("album/03.m4a")), "not really"));
    ASSERT_TRUE(dir.mkpath("album/locked"));
    ::chmod(bytes(dir.filePath("album/locked")).constData(), 0);
    const Ran damaged = analyze({"--json", "--recursive", "album"}, dir.path(), true);
    EXPECT_EQ(damaged.exitCode, 1);
    const QList<QJsonObject> failures = objects(damaged.out);
    ASSERT_EQ(failures.size(), 4) << damaged.out.toStdString();
    EXPECT_EQ(failures[1]["input"].toString(), "album/03.m4a");
    EXPECT_TRUE(failures[1]["error"].toString().startsWith("it cannot be opened as audio")) << damaged.out.toStdString();
    EXPECT_EQ(failures[3]["input"].toString(), "album/locked");
    EXPECT_EQ(failures[3]["error"].toString(), "cannot read the folder: Permission denied");
}

// A list of an archive's files, as `find -type f` writes it, holds covers, cue sheets and notes
// as a folder does: they are passed over as in the walk, and the run exits 0. A file named on
// the command line is what was asked for, and no audio file there is a failure.
TEST(AnalyzeCommand, AListOfFilesPassesOverWhatIsNoAudioAsAWalkDoes)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    dir.mkpath("album");
    tone(dir, "album/01.flac", {});
    tone(dir, "album/02.wav", {});
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=16x16:d=1", "-frames:v", "1", dir.filePath("album/cover.jpg")}));
    for (const char* name : {"album/album.cue", "album/readme.txt"})
        ASSERT_TRUE(writeFile(bytes(dir.filePath(name)), "FILE \"01.flac\" WAVE\n"));
    const QByteArrayList files{"album/01.flac", "album/02.wav", "album/album.cue", "album/cover.jpg",
                               "album/readme.txt"};
    ASSERT_TRUE(writeFile(bytes(dir.filePath("files.list")), files.join('\n') + '\n'));
    ASSERT_TRUE(writeFile(bytes(dir.filePath("files.list0")), files.join('\0') + '\0'));

    for (const QByteArrayList& arguments : {QByteArrayList{"--recursive", "album"},
                                            QByteArrayList{"--files-from", "files.list"},
                                            QByteArrayList{"--null", "--files-from", "files.list0"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Ran run = analyze(QByteArrayList{"--json"} + arguments, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QList<QJsonObject> records = objects(run.out);
        ASSERT_EQ(records.size(), 2) << run.out.toStdString();
        EXPECT_EQ(records[0]["input"].toString(), "album/01.flac");
        EXPECT_EQ(records[1]["input"].toString(), "album/02.wav");
        EXPECT_TRUE(run.err.contains("2 measured, 3 passed over as no audio files")) << run.err.toStdString();
    }
    const Ran named = analyze({"--json", "album/01.flac", "album/cover.jpg"}, dir.path());
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_EQ(objects(named.out).value(1)["error"].toString(), "not an audio file: no audio in it");
}

// A delivery checked against a target and a ceiling in one command.
TEST(AnalyzeCommand, AFileIsCheckedAgainstATargetAndACeiling)
{
    QTemporaryDir folder;
    const QByteArray file = bytes(tone(QDir(folder.path()), "tone.wav", {}));  // −20 LUFS, −20 dBTP
    struct Case {
        const char* target;
        const char* ceiling;
        double deviation;
        bool pass;
    };
    const Case cases[] = {{"-20", "-1", 0.0, true}, {"-21", "-1", 1.0, true}, {"-23", "-1", 3.0, false},
                          {"-19", "-20", -1.0, true}, {"-20", "-20.5", 0.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.ceiling);
        const QJsonObject record =
            objects(analyze({"--json", "--target", c.target, "--max-true-peak", c.ceiling, file}).out).value(0);
        EXPECT_EQ(record["target"].toDouble(), QByteArray(c.target).toDouble());
        EXPECT_NEAR(record["deviation"].toDouble(), c.deviation, 1e-9);
        EXPECT_EQ(record["pass"].toBool(), c.pass);
        EXPECT_TRUE(record["pass"].isBool());
    }
    const QByteArray line = analyze({"--target", "-23", "--max-true-peak", "-1", file}).out;
    EXPECT_TRUE(line.contains(" +3.0 LU  FAIL  " + file)) << line.toStdString();
}

// A mono file is one channel, as other meters read it; --dual-mono counts it on two
// loudspeakers, and the record says which.
TEST(AnalyzeCommand, AMonoFileIsOneChannelUnlessDualMonoIsAskedFor)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("voice.wav");
    std::vector<float> tone(48000 * 5);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * 997.0 * i / 48000.0));
    ASSERT_TRUE(writeFile(bytes(path), floatWav(tone)));
    const QJsonObject one = objects(analyze({"--json", bytes(path)}).out).value(0);
    const QJsonObject dual = objects(analyze({"--json", "--dual-mono", bytes(path)}).out).value(0);
    EXPECT_NEAR(one["integrated"].toDouble(), -23.0, 0.05) << "a -20 dBFS sine on one channel";
    EXPECT_NEAR(dual["integrated"].toDouble() - one["integrated"].toDouble(), 3.01, 0.011);
    EXPECT_EQ(one["layout"].toString(), "mono");
    EXPECT_EQ(one["dualMono"], QJsonValue(false));
    EXPECT_EQ(dual["dualMono"], QJsonValue(true));
    const QByteArray row = analyze({"--csv", "--dual-mono", bytes(path)}).out.split('\n').value(1);
    EXPECT_TRUE(row.contains(",1,0,mono,true,")) << row.toStdString();
}

// A file of several audio streams (a film's languages, a commentary) is measured in its main
// one unless another is asked for, and the record names the stream measured.
TEST(AnalyzeCommand, AFileOfSeveralAudioStreamsIsMeasuredInTheStreamAskedFor)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QByteArray two = bytes(dir.filePath("two.mka"));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=10", "-filter_complex",
                        "[0]asplit[x][y];[x]" + stereoAtMinus20 + "[a];[y]volume=-10dB," + stereoAtMinus20 + "[b]",
                        "-map", "[a]", "-map", "[b]", "-c:a", "flac", two}));
    const QByteArray wav = bytes(tone(dir, "tone.wav", {}));
    const struct Case {
        QByteArrayList arguments;
        int stream;
        double integrated;
        QStringList warnings;
        const char* error;
    } cases[] = {
        {{two}, 0, -20.0, {"it has 2 audio streams: measured stream 0"}, nullptr},
        {{"--stream", "0", two}, 0, -20.0, {}, nullptr},
        {{"--stream", "1", two}, 1, -30.0, {}, nullptr},
        {{"--stream", "2", two}, 0, 0, {}, "it has no audio stream 2: it has 2 (0 and 1)"},
        {{wav}, 0, -20.0, {}, nullptr},
        {{"--stream", "1", wav}, 0, 0, {}, "it has no audio stream 1: it has one, stream 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Ran run = analyze(QByteArrayList{"--json"} + c.arguments);
        EXPECT_EQ(run.exitCode, c.error ? 1 : 0) << run.err.toStdString();
        const QJsonObject record = objects(run.out).value(0);
        if (c.error) {
            EXPECT_EQ(record["error"].toString(), c.error);
            continue;
        }
        EXPECT_EQ(record["stream"], QJsonValue(c.stream));
        EXPECT_NEAR(record["integrated"].toDouble(), c.integrated, 0.01);
        EXPECT_EQ(record["warnings"].toVariant().toStringList(), c.warnings);
    }
    const QByteArrayList rows = analyze({"--csv", "--stream", "1", two}).out.split('\n');
    ASSERT_GE(rows.size(), 2);
    EXPECT_TRUE(rows[0].contains(",channels,stream,layout,")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(",2,1,stereo,")) << rows[1].toStdString();
    for (const char* wrong : {"-1", "one"})
        EXPECT_EQ(analyze({"--stream", wrong, two}).exitCode, 2) << wrong;
}

// What the decoder says of damage it read past (an Ogg page whose checksum fails, and the
// second of audio it held) is a warning of that file's record alone, among files measured at
// once.
TEST(AnalyzeCommand, DamageTheDecoderReadPastIsAWarningOfThatFile)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QString sound = dir.filePath("sound.ogg");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=10", "-af",
                        stereoAtMinus20, "-c:a", "libvorbis", sound}));
    QByteArray ogg = readAll(sound);
    QList<qsizetype> pages;
    for (qsizetype at = ogg.indexOf("OggS"); at >= 0; at = ogg.indexOf("OggS", at + 1))
        pages << at;
    ASSERT_GT(pages.size(), 6);
    const qsizetype middle = pages.size() / 2;
    const qsizetype damaged = (pages[middle] + pages[middle + 1]) / 2;  // within the page's audio
    ogg[damaged] = static_cast<char>(ogg[damaged] ^ 0x5A);
    const QString bad = dir.filePath("damaged.ogg");
    ASSERT_TRUE(writeFile(bytes(bad), ogg));

    const Ran run = analyze({"--json", "--jobs", "3", bytes(sound), bytes(bad), bytes(sound)});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QJsonObject> records = objects(run.out);
    ASSERT_EQ(records.size(), 3) << run.out.toStdString();
    for (const int whole : {0, 2}) {
        EXPECT_EQ(records[whole]["warnings"].toArray().size(), 0) << run.out.toStdString();
        EXPECT_NEAR(records[whole]["duration"].toDouble(), 10.0, 0.01);
    }
    const QStringList warnings = records[1]["warnings"].toVariant().toStringList();
    EXPECT_TRUE(warnings.filter(QRegularExpression("^FFmpeg reports: CRC mismatch!( \\(\\d+ times\\))?$")).size() == 1)
        << warnings.join(" | ").toStdString();
    EXPECT_TRUE(warnings.filter(QRegularExpression("^[0-9.]+ s of its audio was skipped as damaged and is left out$"))
                    .size() == 1)
        << warnings.join(" | ").toStdString();
    EXPECT_LT(records[1]["duration"].toDouble(), 10.0);
    EXPECT_NEAR(records[1]["integrated"].toDouble(), records[0]["integrated"].toDouble(), 0.05);
}

// An archive measured in shards by processes side by side, each appending to its own file:
// the files put together hold the same records as one run over them all.
TEST(AnalyzeCommand, ShardsRunSideBySideMergeIntoTheRecordsOfOneRun)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QStringList files = tones(dir, 9);
    ASSERT_TRUE(writeFile(bytes(dir.filePath("all.txt")), bytes(files.join('\n') + '\n')));
    const Ran whole = analyze({"--json", "--files-from", bytes(dir.filePath("all.txt"))});
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();

    std::vector<std::unique_ptr<QProcess>> shards;
    for (int s = 0; s < 3; ++s) {
        QByteArray list;
        for (int i = s; i < files.size(); i += 3)
            list += bytes(files[i]) + '\0';
        ASSERT_TRUE(writeFile(bytes(dir.filePath(QString("shard-%1").arg(s))), list));
        auto shard = std::make_unique<QProcess>();
        shard->start(SONVALE_BINARY, {"analyze", "--json", "--jobs", "1", "--null", "--files-from",
                                      dir.filePath(QString("shard-%1").arg(s)), "--output",
                                      dir.filePath(QString("records-%1.json").arg(s))});
        shards.push_back(std::move(shard));
    }
    QByteArray merged;
    for (int s = 0; s < 3; ++s) {
        ASSERT_TRUE(shards[s]->waitForFinished(120000));
        EXPECT_EQ(shards[s]->exitCode(), 0) << shards[s]->readAllStandardError().toStdString();
        EXPECT_EQ(shards[s]->readAllStandardOutput(), "") << "the records went to the file";
        merged += readAll(dir.filePath(QString("records-%1.json").arg(s)));
    }
    EXPECT_EQ(sortedLines(merged), sortedLines(whole.out));
}

// A run killed at any moment and resumed ends with exactly one record per file, whatever it
// was writing when it was killed.
TEST(AnalyzeCommand, ARunKilledAndResumedEndsWithOneRecordPerFile)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QStringList files = tones(dir, 12);
    for (const char* format : {"--json", "--csv"}) {
        SCOPED_TRACE(format);
        const QString output = dir.filePath(QString("records%1").arg(format));
        QProcess run;
        run.start(SONVALE_BINARY, QStringList{"analyze", format, "--jobs", "1", "--output", output} + files);
        ASSERT_TRUE(run.waitForStarted());
        // Killed once a record is written (or after the last, where the run is that quick).
        while (run.state() == QProcess::Running && readAll(output).count('\n') < 2)
            QThread::msleep(1);
        ::kill(static_cast<pid_t>(run.processId()), SIGKILL);
        run.waitForFinished();
        // And the end of a record it was writing.
        QFile torn(output);
        ASSERT_TRUE(torn.open(QIODevice::Append));
        torn.write(QByteArray(format) == "--json" ? "{\"file\":\"/half" : "/half,-20.0");
        torn.close();

        const QByteArrayList again = QByteArrayList{format, "--output", bytes(output), "--resume"} +
                                     [&] {
                                         QByteArrayList all;
                                         for (const QString& f : files)
                                             all << bytes(f);
                                         return all;
                                     }();
        const Ran resumed = analyze(again);
        EXPECT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
        std::map<QByteArray, int> recordsOf;
        const QByteArray content = readAll(output);
        EXPECT_TRUE(content.endsWith('\n'));
        QByteArrayList lines = content.trimmed().split('\n');
        if (QByteArray(format) == "--csv")
            lines.removeFirst();  // the header
        for (const QByteArray& line : lines)
            recordsOf[line.startsWith('{') ? QJsonDocument::fromJson(line).object()["file"].toString().toLocal8Bit()
                                           : line.left(line.indexOf(','))] += 1;
        ASSERT_EQ(recordsOf.size(), static_cast<size_t>(files.size())) << content.toStdString();
        for (const QString& f : files)
            EXPECT_EQ(recordsOf[bytes(f)], 1) << f.toStdString();

        // Once more: every file has its record; nothing is measured again.
        const Ran done = analyze(again);
        EXPECT_EQ(done.exitCode, 0);
        EXPECT_EQ(readAll(output), content);
        EXPECT_TRUE(done.err.contains("0 measured, 12 already recorded")) << done.err.toStdString();
    }
}

// A failure on record is no measurement: --resume tries its file again, as often as it fails,
// appends each new record after the old ones and says how many it tried again; once the file
// is measured, its measurement counts over its failures.
TEST(AnalyzeCommand, ResumeTriesAgainTheFilesWhoseRecordsAreFailures)
{
    QTemporaryDir folder;
    ::chmod(folder.path().toLocal8Bit().constData(), 0777);  // runs as another user write their records here
    const QDir dir(folder.path());
    const QByteArray good = bytes(tone(dir, "good.wav", {}));
    const QByteArray locked = bytes(tone(dir, "locked.wav", {}));
    for (const char* format : {"--json", "--csv"}) {
        SCOPED_TRACE(format);
        const QByteArray output = bytes(dir.filePath(QString("records%1").arg(format)));
        // Each record as its file, and whether it is a failure, in the order of the file.
        auto records = [&] {
            QList<std::pair<QByteArray, bool>> all;
            const QByteArray content = readAll(output);
            if (QByteArray(format) == "--json") {
                for (const QJsonObject& record : objects(content))
                    all << std::pair{bytes(record["file"].toString()), record.contains("error")};
            } else {
                const QList<QByteArrayList> rows = csvRecords(content);
                const qsizetype error = rows.value(0).indexOf("error");
                for (const QByteArrayList& record : rows.mid(1))
                    all << std::pair{record.value(0), !record.value(error).isEmpty()};
            }
            return all;
        };
        // As the user nobody where run by root, whom the file's permissions bind.
        auto run = [&](bool resume) {
            QByteArrayList arguments{format, "--jobs", "1", "--output", output, good, locked};
            if (resume)
                arguments.insert(1, "--resume");
            return analyze(arguments, {}, true);
        };
        ASSERT_EQ(::chmod(locked.constData(), 0), 0);
        EXPECT_EQ(run(false).exitCode, 1);
        const Ran stillLocked = run(true);
        EXPECT_EQ(stillLocked.exitCode, 1);
        EXPECT_TRUE(stillLocked.err.contains(
            "0 measured, 1 retried after a recorded failure, 1 already recorded, 1 could not be measured"))
            << stillLocked.err.toStdString();

        ASSERT_EQ(::chmod(locked.constData(), 0644), 0);  // its size and modification time as they were
        const Ran unlocked = run(true);
        EXPECT_EQ(unlocked.exitCode, 0) << unlocked.err.toStdString();
        EXPECT_TRUE(unlocked.err.contains("1 measured, 1 retried after a recorded failure, 1 already recorded"))
            << unlocked.err.toStdString();
        const QList<std::pair<QByteArray, bool>> expected{
            {good, false}, {locked, true}, {locked, true}, {locked, false}};
        EXPECT_EQ(records(), expected);

        const QByteArray content = readAll(output);
        const Ran done = run(true);
        EXPECT_EQ(done.exitCode, 0);
        EXPECT_TRUE(done.err.contains("0 measured, 2 already recorded")) << done.err.toStdString();
        EXPECT_EQ(readAll(output), content);
    }
}

// A link to nowhere in a folder walked is a failure of its own: the folder's other files, and
// its folders', are measured, and the folder itself was read whole.
TEST(AnalyzeCommand, ALinkToNowhereInAFolderWalkedIsAFailureOfItsOwn)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    dir.mkpath("album/disc 2");
    tone(dir, "album/01.wav", {});
    ASSERT_EQ(::symlink("gone.wav", bytes(dir.filePath("album/02.wav")).constData()), 0);
    tone(dir, "album/disc 2/03.wav", {});

    const Ran walked = analyze({"--json", "--recursive", "album"}, dir.path());
    EXPECT_EQ(walked.exitCode, 1);
    const QList<QJsonObject> records = objects(walked.out);
    ASSERT_EQ(records.size(), 3) << walked.out.toStdString();
    EXPECT_EQ(records[0]["input"].toString(), "album/01.wav");
    EXPECT_EQ(records[0]["integrated"].toDouble(), -20.0);
    EXPECT_EQ(records[1]["input"].toString(), "album/02.wav");
    EXPECT_EQ(records[1]["error"].toString(), "cannot read: No such file or directory");
    EXPECT_EQ(records[2]["input"].toString(), "album/disc 2/03.wav");
    EXPECT_EQ(records[2]["integrated"].toDouble(), -20.0);
    EXPECT_TRUE(walked.err.contains("2 measured, 1 could not be measured")) << walked.err.toStdString();
}

// A record file named in a folder others can write to may be a trap laid there: a link to a
// file of ours, a link to where a file of ours would be made, another name of a file of ours,
// a file of theirs. Each is refused untouched, with or without --resume, before anything is
// measured.
TEST(AnalyzeCommand, RecordsAreNeverWrittenThroughALinkNorIntoAnotherUsersFile)
{
    constexpr uid_t nobody = 65534;
    const bool root = ::geteuid() == 0;
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QByteArray file = bytes(tone(dir, "tone.wav", {}));
    dir.mkpath("private");
    dir.mkpath("shared");
    ASSERT_EQ(::chmod(bytes(dir.filePath("private")).constData(), 0700), 0);
    ASSERT_EQ(::chmod(bytes(dir.filePath("shared")).constData(), 01777), 0);
    // The shared folder is the other user's: the kernel's guards for sticky folders (where they
    // are on) then let everything laid here be opened, so only the meter's own care stands.
    if (root) {
        ASSERT_EQ(::chown(bytes(dir.filePath("shared")).constData(), nobody, nobody), 0);
    }
    const QByteArray secret = bytes(dir.filePath("private/secret"));
    const QByteArray unmade = bytes(dir.filePath("private/unmade"));
    const QByteArray planted = bytes(dir.filePath("shared/shard-001.jsonl"));

    enum class Laid { linkToAFile, linkToNowhere, hardLink, file };
    const struct Case {
        const char* what;
        Laid laid;
        bool byAnotherUser;
        const char* reason;
    } cases[] = {
        {"a link to a file", Laid::linkToAFile, false, "it is a symbolic link"},
        {"a link to nowhere", Laid::linkToNowhere, false, "it is a symbolic link"},
        {"another name of a file", Laid::hardLink, false, "it has other names"},
        {"another user's link to a file", Laid::linkToAFile, true, "it is a symbolic link"},
        {"another user's link to nowhere", Laid::linkToNowhere, true, "it is a symbolic link"},
        {"another user's file", Laid::file, true, "it belongs to another user"},
    };
    bool leftOut = false;
    for (const Case& c : cases) {
        if (c.byAnotherUser && !root) {
            leftOut = true;
            continue;
        }
        for (const bool resume : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (resume ? " with --resume" : ""));
            // With --resume, an unfinished last line, as a torn record would be.
            const QByteArray words = resume ? "my own words\nand more" : "my own words\n";
            ::unlink(planted.constData());
            ::unlink(unmade.constData());
            ASSERT_TRUE(writeFile(secret, words));
            ASSERT_EQ(::chmod(secret.constData(), 0600), 0);
            switch (c.laid) {
            case Laid::linkToAFile:
                ASSERT_EQ(::symlink(secret.constData(), planted.constData()), 0);
                break;
            case Laid::linkToNowhere:
                ASSERT_EQ(::symlink(unmade.constData(), planted.constData()), 0);
                break;
            case Laid::hardLink:
                ASSERT_EQ(::link(secret.constData(), planted.constData()), 0);
                break;
            case Laid::file:
                ASSERT_TRUE(writeFile(planted, words));
                break;
            }
            if (c.byAnotherUser) {
                ASSERT_EQ(::lchown(planted.constData(), nobody, nobody), 0);
            }
            struct stat before {};
            ASSERT_EQ(::lstat(planted.constData(), &before), 0);

            QByteArrayList arguments{"--json", "--output", planted, file};
            if (resume)
                arguments.insert(3, "--resume");
            const Ran run = analyze(arguments);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(run.err.startsWith("sonvale analyze: cannot write the records to " + planted + ": " + c.reason))
                << run.err.toStdString();
            EXPECT_EQ(readAll(secret), words);
            struct stat after {};
            EXPECT_NE(::lstat(unmade.constData(), &after), 0) << "nothing made where a link pointed";
            ASSERT_EQ(::lstat(planted.constData(), &after), 0);
            EXPECT_EQ(std::tie(after.st_ino, after.st_mode, after.st_uid, after.st_size, after.st_nlink),
                      std::tie(before.st_ino, before.st_mode, before.st_uid, before.st_size, before.st_nlink));
            if (c.laid == Laid::file) {
                EXPECT_EQ(readAll(planted), words);
            }
        }
    }
    if (leftOut)
        GTEST_SKIP() << "not run as root: the cases of another user's link or file were left out (laying them needs root)";
}

// --resume (or appending at all) to a file that holds anything but records of the kind asked
// for leaves it as it is: only a record the meter was writing when it was stopped is ever cut.
TEST(AnalyzeCommand, AFileOfOtherLinesIsLeftAsItIs)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QByteArray file = bytes(tone(dir, "tone.wav", {}));
    const QByteArray jsonRecord = analyze({"--json", file}).out;
    const QByteArray csvLines = analyze({"--csv", file}).out;
    ASSERT_TRUE(jsonRecord.startsWith("{\"") && csvLines.startsWith("file,")) << jsonRecord.toStdString();
    const QByteArray notes = "my notes on the mix\nthe second line has no end";
    const struct Case {
        const char* format;
        bool resume;
        QByteArray content;
    } cases[] = {
        {"--json", true, notes},
        {"--csv", true, notes},
        {"--json", true, jsonRecord + "a line that is no record"},
        {"--csv", true, csvLines + "a line that is no record"},
        {"--json", true, jsonRecord + "{not quite a record"},
        {"--json", false, "my notes on the mix\n"},
        {"--json", false, jsonRecord + "my notes on the mix\n"},
    };
    const QByteArray output = bytes(dir.filePath("notes.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + std::string(c.resume ? " --resume: " : ": ") + c.content.toStdString());
        ASSERT_TRUE(writeFile(output, c.content));
        QByteArrayList arguments{c.format, "--output", output, file};
        if (c.resume)
            arguments.insert(3, "--resume");
        const Ran run = analyze(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.startsWith("sonvale analyze: cannot write the records to " + output + ": "))
            << run.err.toStdString();
        EXPECT_EQ(readAll(output), c.content);
    }
}

// A CSV record file cut anywhere in its last record, even inside a quoted name after the
// newline it holds, as a machine lost while writing leaves it: --resume takes away that record
// alone, and every file ends with its record exactly once.
TEST(AnalyzeCommand, ATornCsvRecordIsTakenAwayWhereverItWasCut)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QStringList made = tones(dir, 2);
    const QByteArray odd = bytes(dir.filePath("take \"2\",\nfinal.wav"));
    ASSERT_TRUE(writeFile(odd, readAll(made[0])));
    const QByteArrayList files{bytes(made[0]), odd, bytes(made[1])};
    const QByteArray output = bytes(dir.filePath("records.csv"));
    // The odd file's record last: one file at a time, in order.
    ASSERT_EQ(analyze({"--csv", "--jobs", "1", "--output", output, files[0], files[1]}).exitCode, 0);
    const QByteArray whole = readAll(output);
    const qsizetype last = whole.indexOf("\n\"" + bytes(dir.path())) + 1;
    ASSERT_GT(last, 0) << whole.toStdString();
    const qsizetype cuts[] = {last + 1, whole.indexOf('\n', last) + 1, whole.indexOf(",", whole.indexOf('\n', last)),
                              whole.size() - 1};
    for (const qsizetype cut : cuts) {
        SCOPED_TRACE(whole.mid(last, cut - last).toStdString());
        ASSERT_TRUE(writeFile(output, whole.left(cut)));
        const Ran resumed = analyze(QByteArrayList{"--csv", "--output", output, "--resume"} + files);
        EXPECT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
        const QByteArray content = readAll(output);
        const QList<QByteArrayList> records = csvRecords(content);
        ASSERT_EQ(records.size(), 4) << content.toStdString();
        EXPECT_EQ(records[0].join(','), csvRecords(whole)[0].join(','));
        QByteArrayList named;
        for (const QByteArrayList& record : records.mid(1)) {
            EXPECT_EQ(record.size(), records[0].size()) << record.join(',').toStdString();
            named << record.value(0);
        }
        std::sort(named.begin(), named.end());
        QByteArrayList expected = files;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(named, expected);

        const Ran again = analyze(QByteArrayList{"--csv", "--output", output, "--resume"} + files);
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
        EXPECT_TRUE(again.err.contains("0 measured, 3 already recorded")) << again.err.toStdString();
        EXPECT_EQ(readAll(output), content);
    }
}
