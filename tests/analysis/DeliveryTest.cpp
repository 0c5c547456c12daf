// What `sonvale analyze` says a delivery needs, as the built binary prints it: the gain to a
// target under a ceiling, the verdict of every preset, and albums measured as one programme.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cmath>
#include <initializer_list>
#include <optional>

#include "MediaFiles.h"
#include "analysis/DeliveryGain.h"

namespace {

// A cell of a CSV row by its column's name (no quoted cells in these rows).
QByteArray cell(const QByteArray& header, const QByteArray& row, const char* column)
{
    return row.split(',').value(header.trimmed().split(',').indexOf(column));
}

struct Stretch {
    double seconds;
    double dbfs;  // the sine's peak: a stereo sine reads as many LUFS
};

// A stereo 1 kHz sine at 48 kHz whose level changes stretch by stretch, in phase throughout,
// as a float WAV at `path`. A stretch of 1 ms is one cycle: a peak that adds next to no loudness.
QString sineWav(const QDir& folder, const QString& name, std::initializer_list<Stretch> stretches)
{
    std::vector<float> samples;
    int64_t n = 0;
    for (const Stretch& s : stretches)
        for (int64_t end = n + std::llround(s.seconds * 48000); n < end; ++n) {
            const auto x = static_cast<float>(std::pow(10.0, s.dbfs / 20.0) * std::sin(2 * M_PI * 1000.0 * n / 48000.0));
            samples.insert(samples.end(), {x, x});
        }
    const QString path = folder.filePath(name);
    EXPECT_TRUE(writeFile(bytes(path), floatWav(samples, 48000, 2))) << name.toStdString();
    return path;
}

// Ten seconds of 1 kHz at −26 LUFS, mono at 44.1 kHz: lavfi's sine (−18.06 dBFS) on one channel
// reads 3.01 LU under its peak.
QString monoToneAtMinus26(const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=10", "-af",
                        "volume=-4.94dB", path}));
    return path;
}

double energy(double lufs)
{
    return std::pow(10.0, lufs / 10.0);
}

}  // namespace

// The rule itself, at its edges: a tie is the target's, a missing true peak holds nothing
// back, the gain is to the hundredth of the readings, and no loudness has no gain.
TEST(DeliveryGain, IsTheLesserOfTheGainToTheTargetAndTheHeadroomToTheCeiling)
{
    using Limit = DeliveryGain::Limit;
    struct Case {
        std::optional<double> integrated, truePeak;
        double target, ceiling;
        std::optional<double> gain;
        Limit limitedBy;
    };
    const Case cases[] = {
        {-20.0, -20.0, -14.0, -1.0, 6.0, Limit::target},
        {-20.0, -3.0, -14.0, -1.0, 2.0, Limit::truePeak},
        {-20.0, -6.0, -14.0, -1.0, 5.0, Limit::truePeak},
        {-20.0, -7.0, -14.0, -1.0, 6.0, Limit::target},  // a tie: the target is reached
        {-9.0, -0.5, -14.0, -1.0, -5.0, Limit::target},  // turned down, the peak with it
        {-14.0, 0.5, -14.0, -1.0, -1.5, Limit::truePeak},  // on target, but over the ceiling
        {-19.98, -3.01, -14.0, -1.0, 2.01, Limit::truePeak},
        {-19.98, -20.0, -14.0, -1.0, 5.98, Limit::target},  // to the hundredth, not 5.9799...
        {-20.0, std::nullopt, -14.0, -1.0, 6.0, Limit::target},
        {std::nullopt, -20.0, -14.0, -1.0, std::nullopt, Limit::target},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.integrated.value_or(-999) << " / " << c.truePeak.value_or(-999) << " to "
                                        << c.target << " under " << c.ceiling);
        const std::optional<DeliveryGain> gain = deliveryGain({c.integrated, c.truePeak, std::nullopt}, c.target, c.ceiling);
        ASSERT_EQ(gain.has_value(), c.gain.has_value());
        if (!gain)
            continue;
        EXPECT_EQ(gain->dB, *c.gain);
        EXPECT_EQ(gain->limitedBy, c.limitedBy);
    }
}

// The gain brings the integrated loudness to the target unless the true peak would go over the
// ceiling; then the ceiling holds it back, even below 0 dB. A file with no loudness has no gain.
TEST(AnalyzeDelivery, TheGainBringsAFileToItsTargetWithItsPeakAtOrUnderTheCeiling)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QByteArray steady = bytes(tone(dir, "tone.wav", {}));  // −20 LUFS, −20 dBTP
    // −20 LUFS with a −3 dBTP peak: the one cycle at −3 dBFS adds 0.03 LU, the sine itself 0.01.
    const QByteArray peaky = bytes(sineWav(dir, "peaky.wav", {{5, -20.03}, {0.001, -3}, {4.999, -20.03}}));
    const QByteArray loud = bytes(sineWav(dir, "loud.wav", {{5, -12}, {0.001, -1.5}, {4.999, -12}}));  // −12, −1.5 dBTP
    const QByteArray silent = bytes(sineWav(dir, "silent.wav", {{3, -200}}));
    struct Case {
        QByteArray file;
        QByteArrayList options;
        std::optional<double> gain;  // dB, to a hundredth of the readings'
        const char* limitedBy;
        double ceiling;  // the record's
    };
    const Case cases[] = {
        {steady, {"--target", "-14", "--max-true-peak", "-1"}, 6.0, "target", -1.0},
        {steady, {"--target", "-20", "--max-true-peak", "-1"}, 0.0, "target", -1.0},
        {steady, {"--target", "-14", "--max-true-peak", "-30"}, -10.0, "truePeak", -30.0},  // over it already
        {steady, {"--target", "-14"}, 6.0, "target", -1.0},  // the streaming services' ceiling
        {peaky, {"--target", "-14", "--max-true-peak", "-1"}, 2.0, "truePeak", -1.0},
        {peaky, {"--target", "-14", "--max-true-peak", "-2"}, 1.0, "truePeak", -2.0},
        {peaky, {"--target", "-23", "--max-true-peak", "-1"}, -3.0, "target", -1.0},
        {peaky, {"--preset", "streaming"}, 2.0, "truePeak", -1.0},
        {peaky, {"--preset", "atscA85"}, -4.0, "target", -2.0},
        {peaky, {"--preset", "atscA85", "--max-true-peak", "-8"}, -5.0, "truePeak", -8.0},
        {loud, {"--preset", "streaming"}, -2.0, "target", -1.0},
        {loud, {"--target", "-9", "--max-true-peak", "0"}, 1.5, "truePeak", 0.0},
        {silent, {"--target", "-14", "--max-true-peak", "-1"}, std::nullopt, nullptr, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.file.mid(c.file.lastIndexOf('/') + 1) + " " + c.options.join(' ')).toStdString());
        const Ran json = analyze(QByteArrayList{"--json"} + c.options + QByteArrayList{c.file});
        ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
        const QJsonObject record = objects(json.out).value(0);
        EXPECT_EQ(record["ceiling"].toDouble(), c.ceiling);
        const Ran text = analyze(c.options + QByteArrayList{c.file});
        const Ran csv = analyze(QByteArrayList{"--csv"} + c.options + QByteArrayList{c.file});
        const QByteArrayList rows = csv.out.trimmed().split('\n');
        ASSERT_EQ(rows.size(), 2);
        if (!c.gain) {
            EXPECT_TRUE(record["gain"].isNull());
            EXPECT_TRUE(record["limitedBy"].isNull());
            EXPECT_TRUE(record["warnings"].toArray().contains(
                "no gain to the target: there is no loudness to bring to it (silent, or at or under -70 LUFS throughout)"));
            EXPECT_TRUE(text.out.contains("gain     - dB")) << text.out.toStdString();
            EXPECT_TRUE(text.out.contains("\n    warning: no gain to the target")) << text.out.toStdString();
            EXPECT_EQ(cell(rows[0], rows[1], "gain"), "");
            continue;
        }
        ASSERT_TRUE(record["gain"].isDouble()) << json.out.toStdString();
        const double gain = record["gain"].toDouble();
        EXPECT_NEAR(gain, *c.gain, 0.03);
        EXPECT_EQ(record["limitedBy"].toString(), c.limitedBy);
        // What the gain does, on the numbers the record shows.
        const double integrated = record["integrated"].toDouble(), truePeak = record["truePeak"].toDouble();
        const double target = record["target"].toDouble();
        EXPECT_LE(truePeak + gain, c.ceiling + 1e-9) << "the true peak after the gain";
        if (QByteArray(c.limitedBy) == "target") {
            EXPECT_NEAR(integrated + gain, target, 1e-9);
        } else {
            EXPECT_NEAR(truePeak + gain, c.ceiling, 1e-9);
            EXPECT_LT(integrated + gain, target);
        }
        const QByteArray shown = "gain " + QByteArray::number(*c.gain, 'f', 1).prepend(*c.gain > 0 ? "+" : "").rightJustified(5) +
                                 " dB" + (QByteArray(c.limitedBy) == "truePeak" ? " (peak)" : "");
        EXPECT_TRUE(text.out.contains(shown)) << shown.toStdString() << "\n" << text.out.toStdString();
        EXPECT_EQ(cell(rows[0], rows[1], "gain"), QByteArray::number(gain, 'f', 2));
        EXPECT_EQ(cell(rows[0], rows[1], "limitedBy"), c.limitedBy);
    }
    // Text shows the gain where a target is asked for, as it shows the distance from it.
    EXPECT_FALSE(analyze({steady}).out.contains("gain"));
}

// --preset judges against a preset's published figures; --preset all adds every preset's
// verdict and gain to one record, so one run shows how a master fares on every platform.
TEST(AnalyzeDelivery, EveryPresetJudgesAFileInOneRun)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    // −23.3 LUFS, −23.3 dBTP: on target for every broadcast preset (OP-59's −24 ±1 included).
    constexpr double level = -23.3;
    const QByteArray master = bytes(sineWav(dir, "master.wav", {{10, level}}));
    const struct Expected {
        const char* id;
        double target, ceiling, tolerance;
        bool pass;
    } presets[] = {
        {"streaming", -14, -1, 1, false}, {"appleMusic", -16, -1, 1, false}, {"podcast", -16, -1, 1, false},
        {"aesTd1008", -18, -1, 1, false}, {"ebuR128", -23, -1, 0.5, true},  {"ebuR128s1", -23, -1, 0.5, true},
        {"atscA85", -24, -2, 2, true},    {"op59", -24, -2, 1, true},        {"streamingDialogue", -27, -2, 2, false},
        {"loud", -9, -1, 1, false},
    };
    const Ran run = analyze({"--json", "--preset", "all", "--target", "-14", master});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject record = objects(run.out).value(0);
    EXPECT_EQ(record["target"].toDouble(), -14.0) << "the record's own target stays";
    const QJsonObject fared = record["presets"].toObject();
    EXPECT_EQ(fared.size(), static_cast<qsizetype>(std::size(presets)));
    for (const Expected& p : presets) {
        SCOPED_TRACE(p.id);
        const QJsonObject one = fared[p.id].toObject();
        EXPECT_EQ(one["target"].toDouble(), p.target);
        EXPECT_EQ(one["ceiling"].toDouble(), p.ceiling);
        EXPECT_EQ(one["tolerance"].toDouble(), p.tolerance);
        EXPECT_NEAR(one["deviation"].toDouble(), level - p.target, 0.02);
        EXPECT_EQ(one["pass"], QJsonValue(p.pass));
        EXPECT_NEAR(one["gain"].toDouble(), std::min(p.target - level, p.ceiling - level), 0.02);
        EXPECT_EQ(one["limitedBy"].toString(), "target");
        EXPECT_FALSE(one.contains("note")) << "a quiet master needs no more headroom";
    }
    EXPECT_EQ(fared["ebuR128s1"].toObject()["maxShortTermLimit"].toDouble(), -18.0);

    // A spot on target whose loudest three seconds are too loud: EBU R128 passes it, its
    // supplement for short-form content does not.
    const QByteArray spot = bytes(sineWav(dir, "spot.wav", {{8.4, -25.5}, {3.2, -17.5}, {8.4, -25.5}}));
    const QJsonObject judged = objects(analyze({"--json", "--preset", "all", spot}).out).value(0);
    ASSERT_NEAR(judged["integrated"].toDouble(), -22.83, 0.1);
    ASSERT_GT(judged["maxShortTerm"].toDouble(), -18.0);
    EXPECT_EQ(judged["presets"].toObject()["ebuR128"].toObject()["pass"], QJsonValue(true));
    EXPECT_EQ(judged["presets"].toObject()["ebuR128s1"].toObject()["pass"], QJsonValue(false));
    const QJsonObject shortForm = objects(analyze({"--json", "--preset", "ebuR128s1", spot}).out).value(0);
    EXPECT_EQ(shortForm["preset"].toString(), "ebuR128s1");
    EXPECT_EQ(shortForm["target"].toDouble(), -23.0);
    EXPECT_EQ(shortForm["tolerance"].toDouble(), 0.5);
    EXPECT_EQ(shortForm["maxShortTermLimit"].toDouble(), -18.0);
    EXPECT_EQ(shortForm["pass"], QJsonValue(false));
    EXPECT_TRUE(analyze({"--preset", "ebuR128s1", spot}).out.contains(" LU  FAIL  " + spot));

    // Spotify's own rule, where it applies: a master louder than -14 LUFS peaking at -1.5 dBTP.
    const QByteArray loud = bytes(sineWav(dir, "loud.wav", {{5, -12}, {0.001, -1.5}, {4.999, -12}}));
    const QByteArray note = "Spotify: a master louder than -14 LUFS should peak under -2 dBTP";
    const QJsonObject loudRecord = objects(analyze({"--json", "--preset", "all", loud}).out).value(0);
    EXPECT_EQ(loudRecord["presets"].toObject()["streaming"].toObject()["note"].toString(), note);
    EXPECT_FALSE(loudRecord["presets"].toObject()["appleMusic"].toObject().contains("note"));
    EXPECT_EQ(objects(analyze({"--json", "--preset", "streaming", loud}).out).value(0)["note"].toString(), note);
    EXPECT_TRUE(analyze({"--preset", "streaming", loud}).out.contains("\n    note: " + note + "\n"));
    EXPECT_FALSE(objects(analyze({"--json", "--preset", "streaming", master}).out).value(0).contains("note"));

    // Text: a line per preset under the file's; CSV: each preset's columns at the end.
    const QByteArrayList lines = analyze({"--preset", "all", master}).out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1 + static_cast<qsizetype>(std::size(presets)));
    EXPECT_TRUE(lines[5].startsWith("    ebuR128            -23 LUFS  -1.0 dBTP  gain ")) << lines[5].toStdString();
    EXPECT_TRUE(lines[5].endsWith("LU  pass")) << lines[5].toStdString();
    const QByteArrayList rows = analyze({"--csv", "--preset", "all", master}).out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].endsWith(",loud.deviation,loud.pass,loud.gain")) << rows[0].toStdString();
    EXPECT_EQ(cell(rows[0], rows[1], "op59.pass"), "true");
    EXPECT_NEAR(cell(rows[0], rows[1], "streaming.gain").toDouble(), -14.0 - level, 0.02);
    EXPECT_EQ(cell(rows[0], rows[1], "streaming.pass"), "false");

    for (const QByteArrayList& wrong : {QByteArrayList{"--preset", "spotify", master}, QByteArrayList{"--preset"},
                                        QByteArrayList{"--preset", "streaming", "--target", "-14", master}}) {
        SCOPED_TRACE(wrong.join(' ').toStdString());
        const Ran refused = analyze(wrong);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.out, "");
    }
}

// Two tones of equal length, -20 and -26 LUFS, as an album: their blocks pooled read -22.04
// (the mean of their energies, gated relative to that pooled loudness), though one is stereo at
// 48 kHz and the other mono at 44.1 kHz. Each track carries the album's gain.
TEST(AnalyzeAlbum, TwoTonesOfEqualLengthReadAsOneProgramme)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QByteArray first = bytes(tone(dir, "01.wav", {}));
    const QByteArray second = bytes(monoToneAtMinus26(dir, "02.flac"));

    const Ran run = analyze({"--json", "--album", "--target", "-14", first, second});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QJsonObject> records = objects(run.out);
    ASSERT_EQ(records.size(), 3) << run.out.toStdString();
    const QJsonObject album = records[2];
    EXPECT_EQ(album["album"], QJsonValue(true));
    EXPECT_EQ(album["tracks"].toInt(), 2);
    EXPECT_EQ(album["file"].toString(), dir.path());
    EXPECT_NEAR(album["integrated"].toDouble(), -22.04, 0.015);
    const double together = 10.0 * std::log10((energy(records[0]["integrated"].toDouble()) +
                                               energy(records[1]["integrated"].toDouble())) / 2.0);
    EXPECT_NEAR(album["integrated"].toDouble(), together, 0.011) << "the tracks' energies, pooled";
    EXPECT_NEAR(album["range"].toDouble(), 6.0, 0.05) << "the two levels, as if played in a row";
    EXPECT_EQ(album["truePeak"].toDouble(), records[0]["truePeak"].toDouble()) << "the highest";
    EXPECT_EQ(album["duration"].toDouble(), 20.0);
    EXPECT_EQ(album["size"].toInteger(), QFileInfo(first).size() + QFileInfo(second).size());
    EXPECT_NEAR(album["gain"].toDouble(), -14.0 - album["integrated"].toDouble(), 1e-9);
    EXPECT_EQ(album["limitedBy"].toString(), "target");
    EXPECT_FALSE(album.contains("sampleRate")) << "each track has its own";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(records[i].contains("album"));
        EXPECT_EQ(records[i]["albumGain"].toDouble(), album["gain"].toDouble());
    }
    EXPECT_EQ(records[1]["sampleRate"].toDouble(), 44100.0);
    EXPECT_EQ(records[1]["channels"].toInt(), 1);

    // Text: the album's line after its tracks', in the same columns; CSV: the album's row.
    const QByteArrayList lines = analyze({"--album", "--target", "-14", first, second}).out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith(" -22.0 LUFS  LRA  6.0 LU  TP -20.0 dBTP")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains("  0:20.0         2 tracks  gain  +8.0 dB")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith("  album " + bytes(dir.path()) + "/")) << lines[2].toStdString();
    const QByteArrayList rows = analyze({"--csv", "--album", first, second}).out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(cell(rows[0], rows[3], "album"), "true");
    EXPECT_EQ(cell(rows[0], rows[3], "tracks"), "2");
    EXPECT_EQ(cell(rows[0], rows[3], "sampleRate"), "");
    EXPECT_EQ(cell(rows[0], rows[1], "album"), "false");
    EXPECT_EQ(cell(rows[0], rows[1], "albumGain"), cell(rows[0], rows[3], "gain"));

    // An album needs every track: one that cannot be measured leaves the album without readings.
    const QByteArray broken = bytes(dir.filePath("03.flac"));
    ASSERT_TRUE(writeFile(broken, "not really"));
    const Ran incomplete = analyze({"--json", "--album", first, second, broken});
    EXPECT_EQ(incomplete.exitCode, 1);
    const QList<QJsonObject> failed = objects(incomplete.out);
    ASSERT_EQ(failed.size(), 4);
    EXPECT_EQ(failed[3]["error"].toString(), "1 of its 3 tracks could not be measured");
    EXPECT_FALSE(failed[3].contains("integrated"));
    EXPECT_TRUE(failed[0]["albumGain"].isNull());
    EXPECT_TRUE(incomplete.err.contains("album " + bytes(dir.path()) + ": 1 of its 3 tracks could not be measured"))
        << incomplete.err.toStdString();
}

// With --recursive, each folder is an album of its own files (not its folders'), its records
// together once its last track is measured; what is no audio is no track.
TEST(AnalyzeAlbum, EachFolderIsAnAlbumWithRecursive)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    dir.mkpath("lib/a/b");
    dir.mkpath("lib/d");
    tone(dir, "lib/a/1.wav", {});
    tone(dir, "lib/a/b/2.wav", {});
    monoToneAtMinus26(dir, "lib/a/c.flac");
    ASSERT_TRUE(writeFile(bytes(dir.filePath("lib/a/cover.jpg")), "not audio"));
    sineWav(dir, "lib/d/3.wav", {{10, -23}});

    const Ran run = analyze({"--json", "--album", "--recursive", "lib"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QList<QJsonObject> records = objects(run.out);
    const struct {
        const char* input;
        bool album;
        double integrated;
    } expected[] = {
        {"lib/a/1.wav", false, -20.0}, {"lib/a/b/2.wav", false, -20.0}, {"lib/a/b", true, -20.0},
        {"lib/a/c.flac", false, -26.0}, {"lib/a", true, -22.04},       {"lib/d/3.wav", false, -23.0},
        {"lib/d", true, -23.0},
    };
    // The folder under lib/a sorts between its files, so its album is whole first; lib/a's
    // tracks follow it, together.
    const int order[] = {1, 2, 0, 3, 4, 5, 6};
    ASSERT_EQ(records.size(), 7) << run.out.toStdString();
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const auto& e = expected[order[i]];
        EXPECT_EQ(records[i]["input"].toString(), e.input);
        EXPECT_EQ(records[i]["album"].toBool(false), e.album);
        EXPECT_NEAR(records[i]["integrated"].toDouble(), e.integrated, 0.015);
    }
    EXPECT_EQ(records[4]["tracks"].toInt(), 2) << "the cover is no track";
    EXPECT_EQ(records[2]["albumGain"].toDouble(), records[4]["gain"].toDouble());
    EXPECT_TRUE(run.err.contains("4 measured, 1 passed over as no audio files")) << run.err.toStdString();

    // Without --recursive the files named are one album, in the folder that holds them all.
    const QList<QJsonObject> one = objects(analyze({"--json", "--album", "lib/a/1.wav", "lib/d/3.wav"}, dir.path()).out);
    ASSERT_EQ(one.size(), 3);
    EXPECT_EQ(one[2]["file"].toString(), dir.filePath("lib"));
    EXPECT_EQ(one[2]["input"].toString(), dir.filePath("lib"));
}

// --resume with --album: an album is whole in its records when its own record is there, of its
// files as they are now (it is written after its tracks', in one write); such albums are not
// measured again. An album with a track changed is measured again whole, as an album needs
// every track, and its records follow the earlier ones.
TEST(AnalyzeAlbum, AResumedRunMeasuresAgainWholeEachAlbumItsRecordsDoNotHoldWhole)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    dir.mkpath("lib/a");
    dir.mkpath("lib/d");
    tone(dir, "lib/a/1.wav", {});
    monoToneAtMinus26(dir, "lib/a/2.flac");
    ASSERT_TRUE(writeFile(bytes(dir.filePath("lib/a/cover.jpg")), "not audio"));
    sineWav(dir, "lib/d/3.wav", {{10, -23}});
    for (const char* format : {"--json", "--csv"}) {
        SCOPED_TRACE(format);
        const QByteArray output = bytes(dir.filePath(QString("records%1").arg(format)));
        const QByteArrayList command{format, "--album", "--recursive", "--preset", "all", "--output", output, "--resume", "lib"};
        const Ran first = analyze(command, dir.path());
        ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
        const QByteArray written = readAll(output);
        EXPECT_EQ(written.count('\n'), (QByteArray(format) == "--csv" ? 1 : 0) + 5);

        const Ran again = analyze(command, dir.path());
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
        EXPECT_TRUE(again.err.contains("0 measured, 3 already recorded")) << again.err.toStdString();
        EXPECT_EQ(readAll(output), written);

        // A track of lib/a changes: lib/a is measured again whole; lib/d stays as recorded.
        sineWav(dir, "lib/a/1.wav", {{10, -21}});
        const Ran changed = analyze(command, dir.path());
        EXPECT_EQ(changed.exitCode, 0) << changed.err.toStdString();
        EXPECT_TRUE(changed.err.contains("2 measured, 1 already recorded")) << changed.err.toStdString();
        const QByteArray after = readAll(output);
        ASSERT_TRUE(after.startsWith(written));
        const QByteArray added = after.mid(written.size());
        EXPECT_EQ(added.count('\n'), 3) << added.toStdString();
        EXPECT_TRUE(added.contains("lib/a/1.wav") && added.contains("lib/a/2.flac")) << added.toStdString();
        EXPECT_FALSE(added.contains("lib/d")) << added.toStdString();
        tone(dir, "lib/a/1.wav", {});  // as it was, for the next format
    }
}

// An album whose record is a failure (a track could not be read) is no measurement: --resume
// measures it again whole, as often as it fails, the track that failed counted as tried again;
// once it is measured, its record counts and the next run measures nothing.
TEST(AnalyzeAlbum, AResumedRunMeasuresAgainAnAlbumWhoseRecordIsAFailure)
{
    QTemporaryDir folder;
    ::chmod(folder.path().toLocal8Bit().constData(), 0777);  // runs as another user write their records here
    const QDir dir(folder.path());
    dir.mkpath("lib/a");
    tone(dir, "lib/a/1.wav", {});
    const QByteArray locked = bytes(tone(dir, "lib/a/2.wav", {}));
    for (const char* format : {"--json", "--csv"}) {
        SCOPED_TRACE(format);
        const QByteArray output = bytes(dir.filePath(QString("records%1").arg(format)));
        // As the user nobody where run by root, whom the file's permissions bind.
        auto run = [&] {
            return analyze({format, "--album", "--recursive", "--jobs", "1", "--output", output, "--resume", "lib"},
                           dir.path(), true);
        };
        // The album's record, the last one: whether it is a failure.
        auto albumFailed = [&] {
            const QByteArray content = readAll(output);
            if (QByteArray(format) == "--json")
                return objects(content).last().contains("error");
            const QByteArrayList rows = content.trimmed().split('\n');
            EXPECT_EQ(cell(rows[0], rows.last(), "album"), "true");
            return !cell(rows[0], rows.last(), "error").isEmpty();
        };
        ASSERT_EQ(::chmod(locked.constData(), 0), 0);
        const Ran first = run();
        EXPECT_EQ(first.exitCode, 1);
        EXPECT_TRUE(albumFailed());
        const Ran stillLocked = run();
        EXPECT_EQ(stillLocked.exitCode, 1);
        EXPECT_TRUE(stillLocked.err.contains("1 measured, 1 retried after a recorded failure, 1 could not be measured"))
            << stillLocked.err.toStdString();

        ASSERT_EQ(::chmod(locked.constData(), 0644), 0);  // its size and modification time as they were
        const Ran unlocked = run();
        EXPECT_EQ(unlocked.exitCode, 0) << unlocked.err.toStdString();
        EXPECT_TRUE(unlocked.err.contains("2 measured, 1 retried after a recorded failure"))
            << unlocked.err.toStdString();
        EXPECT_FALSE(albumFailed());

        const QByteArray written = readAll(output);
        const Ran done = run();
        EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
        EXPECT_TRUE(done.err.contains("0 measured, 2 already recorded")) << done.err.toStdString();
        EXPECT_EQ(readAll(output), written);
    }
}

// A CSV record file keeps its columns: one an earlier version wrote (without the delivery's
// columns; before those, without the stream; before that, without the layout) is resumed, its
// files known, a failure among them tried again, and the rows appended go in its columns. A
// header of other columns is no record file of the meter's, and is left as it is.
TEST(AnalyzeDelivery, ACsvFileOfEarlierColumnsIsResumedInItsOwnColumns)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QByteArray done = bytes(tone(dir, "done.wav", {}));
    const QByteArray failed = bytes(tone(dir, "failed.wav", {}));
    const QByteArray next = bytes(tone(dir, "next.wav", {}));
    const QByteArrayList now = analyze({"--csv", done, failed}).out.trimmed().split('\n');
    ASSERT_EQ(now.size(), 3);
    const QByteArray beforeDelivery =
        "file,integrated,range,truePeak,samplePeak,maxMomentary,maxShortTerm,duration,sampleRate,channels,stream,"
        "layout,dualMono,target,deviation,pass,input,size,modified,version,plot,warnings,error";
    ASSERT_TRUE(now[0].startsWith(beforeDelivery + ",")) << "the new columns come after the earlier ones";
    auto without = [](QByteArray header, std::initializer_list<const char*> columns) {
        for (const char* column : columns)
            header.replace("," + QByteArray(column) + ",", ",");
        return header;
    };
    const QByteArray output = bytes(dir.filePath("records.csv"));
    for (const QByteArray& earlier :
         {beforeDelivery, without(beforeDelivery, {"stream"}), without(beforeDelivery, {"stream", "layout", "dualMono"})}) {
        SCOPED_TRACE(earlier.toStdString());
        // The rows an earlier version wrote: a measurement, its cells in the earlier columns, and
        // a failure, with its file's identity and the error alone.
        QByteArrayList measured, failure;
        for (const QByteArray& column : earlier.split(',')) {
            measured << cell(now[0], now[1], column);
            const bool identity = QByteArrayList{"file", "input", "size", "modified", "version"}.contains(column);
            failure << (identity ? cell(now[0], now[2], column)
                                 : column == "error" ? QByteArray("cannot read: Permission denied") : QByteArray());
        }
        ASSERT_TRUE(writeFile(output, earlier + '\n' + measured.join(',') + '\n' + failure.join(',') + '\n'));

        const Ran resumed =
            analyze({"--csv", "--jobs", "1", "--output", output, "--resume", "--target", "-14", done, failed, next});
        ASSERT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
        EXPECT_TRUE(resumed.err.contains("2 measured, 1 retried after a recorded failure, 1 already recorded"))
            << resumed.err.toStdString();
        const QByteArrayList rows = readAll(output).trimmed().split('\n');
        ASSERT_EQ(rows.size(), 5);
        EXPECT_EQ(rows[0], earlier);
        for (const int appended : {3, 4}) {
            EXPECT_EQ(rows[appended].count(','), earlier.count(',')) << rows[appended].toStdString();
            EXPECT_TRUE(rows[appended].startsWith((appended == 3 ? failed : next) + ",-20.00,"))
                << rows[appended].toStdString();
            EXPECT_EQ(cell(rows[0], rows[appended], "deviation"), "-6.00");
            EXPECT_EQ(cell(rows[0], rows[appended], "error"), "");
        }
        if (earlier.contains(",stream,")) {
            EXPECT_EQ(cell(rows[0], rows[3], "stream"), "0");
        }
    }

    // A header of other columns, even of the meter's in another order or one short.
    const QByteArray reordered = QByteArray(beforeDelivery).replace(",stream,layout,", ",layout,stream,");
    for (const QByteArray& other : {reordered, without(now[0], {"tracks"})}) {
        SCOPED_TRACE(other.toStdString());
        ASSERT_TRUE(writeFile(output, other + '\n'));
        const Ran refused = analyze({"--csv", "--output", output, "--resume", next});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.contains("its first line is not their header")) << refused.err.toStdString();
        EXPECT_EQ(readAll(output), other + '\n');
    }
}
