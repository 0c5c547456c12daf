// `sonvale tag` on files of each format made by ffmpeg: the tags read back through TagLib and
// through FFmpeg's own view, the audio decoded before and after, and the files it must leave
// as they were.

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiMap>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis/MediaFiles.h"
#include "platform/media/AudioFileReader.h"
#include "platform/media/TagWriter.h"
#include "support/SmallDisk.h"

namespace {

// Every sample of the file's audio, as the meter's reader decodes it.
std::vector<float> decoded(const QString& path)
{
    // A file that cannot be opened fails the calling test without stopping it: the null reader
    // skips the loop and an empty vector comes back, so callers comparing two decodes must also
    // check for emptiness.
    std::string error;
    std::unique_ptr<platform::AudioFileReader> reader = platform::AudioFileReader::open(path.toStdString(), error);
    EXPECT_TRUE(reader) << path.toStdString() << ": " << error;
    std::vector<float> all, frames;
    while (reader) {
        const int64_t n = reader->read(frames, error);
        EXPECT_GE(n, 0) << error;
        // Zero is the end of the audio and a negative count an error, already reported above;
        // either one ends the loop, with what was decoded so far returned.
        if (n <= 0)
            break;
        all.insert(all.end(), frames.begin(), frames.end());
    }
    return all;
}

// The tags FFmpeg sees in the file, of the container and of its streams, by key in lower case.
QMultiMap<QString, QString> ffprobeTags(const QString& path)
{
    QProcess probe;
    // Both levels are asked for because FFmpeg reports the tags of Ogg files, Opus among them, on
    // the stream, and those of FLAC or MP3 on the container.
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "json", path});
    EXPECT_TRUE(probe.waitForFinished(60000));
    const QJsonObject all = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    QList<QJsonObject> places{all["format"].toObject()};
    for (const QJsonValue& stream : all["streams"].toArray())
        places << stream.toObject();
    // A multimap, so that a leftover is not hidden: an old `replaygain_track_gain` beside a new
    // `REPLAYGAIN_TRACK_GAIN` folds to one key with two values, and a comparison with a
    // one-element list then fails.
    QMultiMap<QString, QString> tags;
    for (const QJsonObject& place : places) {
        const QJsonObject found = place["tags"].toObject();
        for (auto t = found.begin(); t != found.end(); ++t)
            tags.insert(t.key().toLower(), t.value().toString());
    }
    return tags;
}

// What `analyze` reads of the file: its integrated loudness and true peak.
std::pair<double, double> analyzed(const QString& path)
{
    const Ran ran = analyze({"--json", bytes(path)});
    // With no output this is an empty object and both readings become 0.0, which the callers'
    // checks against the expected loudness would catch.
    const QJsonObject record = objects(ran.out).value(0);
    return {record["integrated"].toDouble(), record["truePeak"].toDouble()};
}

double gainIn(const std::string& text)  // "+2.00 dB"
{
    EXPECT_EQ(text.substr(text.size() - 3), " dB") << text;
    // stod stops at the space, so "+2.00 dB" gives 2.0; the unit is checked on its own above
    // because stod would accept any other just as well.
    return std::stod(text);
}

QStringList entriesOf(const QString& folder)
{
    // Hidden entries count too, so a temporary copy left under a dot name shows up. The list is
    // sorted by name, which the comparisons with literal lists rely on.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// `codec` holds the ffmpeg output options, empty where the file's extension is enough to choose
// the encoder; `r128` marks the format whose gains go into R128_* tags instead of REPLAYGAIN_*
// ones.
struct Format {
    const char* name;
    QStringList codec;
    bool r128;
};

// The tests below also pick formats by index (0 FLAC, 1 MP3, 2 Opus, 4 Vorbis), so add new ones at
// the end.
const std::vector<Format> formats = {
    {"tone.flac", {}, false},
    {"tone.mp3", {"-c:a", "libmp3lame"}, false},
    {"tone.opus", {"-c:a", "libopus"}, true},
    {"tone.m4a", {"-c:a", "aac"}, false},
    {"tone.ogg", {"-c:a", "libvorbis"}, false},
    {"tone.wv", {"-c:a", "wavpack"}, false},
};

const std::vector<std::string> replayGainKeys = {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK",
                                                 "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"};

// A −20 LUFS tone made with tags another tagger left: an old gain in lower case, a peak, and a
// title that is none of ours.
QString taggedTone(const QDir& folder, const Format& format, const QString& volume = "0dB")
{
    const QString path = folder.filePath(format.name);
    // ffmpeg applies options to the next file named, so the filter, metadata and codec must stand
    // between the input and the output path. `volume` shifts the level: "-6dB" makes a −26 LUFS
    // tone.
    EXPECT_TRUE(ffmpeg(QStringList{"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=10", "-af",
                                   stereoAtMinus20 + ",volume=" + volume, "-metadata", "replaygain_track_gain=-9.99 dB",
                                   "-metadata", "REPLAYGAIN_TRACK_PEAK=0.5", "-metadata", "title=Keep"} +
                       format.codec + QStringList{path}))
        << format.name;
    return path;
}

}  // namespace

TEST(TagCommand, EachFormatGetsItsTagsInPlaceOfOldOnesWithItsAudioOwnerModeAndTimeKept)
{
    QTemporaryDir dir;
    // Only root may give a file to another user, so the owner is set and checked only then; the
    // other checks hold for any user.
    const bool root = ::geteuid() == 0;
    constexpr uid_t nobody = 65534;
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        const QString path = taggedTone(QDir(dir.path()), format);
        const std::vector<float> before = decoded(path);
        const auto [integrated, truePeak] = analyzed(path);
        // Wide enough for what a lossy codec does to the level. The gains below are compared with
        // this file's own measurement, not with −20, so they can be held to much tighter limits.
        ASSERT_NEAR(integrated, -20.0, 0.6);
        // A mode that the usual umask of 022 would not give a new file, so a tagged copy that did
        // not take over the original's mode is noticed.
        ASSERT_EQ(::chmod(bytes(path).constData(), 0640), 0);
        if (root) {
            ASSERT_EQ(::chown(bytes(path).constData(), nobody, nobody), 0);
        }
        // Access time, then modification time. The odd nanoseconds reveal a time restored only to
        // the whole second.
        const timespec old[2] = {{978307200, 0}, {978307200, 123456789}};  // 2001
        ASSERT_EQ(::utimensat(AT_FDCWD, bytes(path).constData(), old, 0), 0);

        const Ran ran = tag({"--keep-time", bytes(path)});
        EXPECT_EQ(ran.exitCode, 0) << ran.err.constData();
        EXPECT_TRUE(ran.out.startsWith("tagged " + bytes(path) + ": ")) << ran.out.constData();

        // TagLib's view: one value of each of ours, the gain to the convention's reference.
        const auto read = platform::readTags(path.toStdString(), replayGainKeys);
        const auto r128 = platform::readTags(path.toStdString(), {"R128_TRACK_GAIN", "R128_ALBUM_GAIN"});
        const QMultiMap<QString, QString> seen = ffprobeTags(path);
        if (format.r128) {
            EXPECT_TRUE(read.empty()) << "an Opus file has no ReplayGain tags";
            // Tagged without --album, so there is a track gain and no album gain.
            ASSERT_EQ(r128.size(), 1u);
            EXPECT_EQ(r128[0].first, "R128_TRACK_GAIN");
            // R128 gains are whole numbers of 1/256 dB towards −23 LUFS: a file at −20.0 LUFS gets
            // (−23 + 20) × 256 = −768. The tolerance of 2 is under 0.01 dB.
            EXPECT_NEAR(std::stoi(r128[0].second), (-23.0 - integrated) * 256.0, 2.0);
            EXPECT_EQ(seen.values("r128_track_gain"), QStringList{QString::fromStdString(r128[0].second)});
            for (const std::string& key : replayGainKeys)
                EXPECT_FALSE(seen.contains(QString::fromStdString(key).toLower())) << key;
        } else {
            ASSERT_EQ(read.size(), 2u) << "one gain and one peak, the old ones gone";
            EXPECT_EQ(read[0].first, "REPLAYGAIN_TRACK_GAIN");
            // ReplayGain's reference is −18 LUFS, so −20.0 LUFS gives +2.00 dB. The tolerance
            // leaves room for the tag's rounding to two decimals.
            EXPECT_NEAR(gainIn(read[0].second), -18.0 - integrated, 0.011);
            EXPECT_EQ(read[1].first, "REPLAYGAIN_TRACK_PEAK");
            // The tag holds the peak as a linear factor of full scale, the meter gives it in
            // decibels: −20 dBTP is 10^(−20/20) = 0.1. The old tag's 0.5 would be far outside the
            // tolerance.
            EXPECT_NEAR(std::stod(read[1].second), std::pow(10.0, truePeak / 20.0), 0.001);
            EXPECT_TRUE(r128.empty());
            EXPECT_EQ(seen.values("replaygain_track_gain"), QStringList{QString::fromStdString(read[0].second)});
            EXPECT_EQ(seen.values("replaygain_track_peak"), QStringList{QString::fromStdString(read[1].second)});
        }
        EXPECT_EQ(seen.values("title"), QStringList{"Keep"});

        // Not a sample of the audio changed.
        const std::vector<float> after = decoded(path);
        // Two failed decodes would both be empty and so equal; this keeps the comparison below
        // from passing on nothing.
        EXPECT_FALSE(after.empty());
        // Compared exactly, even for lossy formats: tagging may not re-encode, and the same
        // packets decode to the same floats. Wrapped in EXPECT_TRUE so that a failure prints the
        // sizes instead of the samples.
        EXPECT_TRUE(after == before) << before.size() << " samples before, " << after.size() << " after";
        struct stat status {};
        ASSERT_EQ(::stat(bytes(path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(status.st_mtim.tv_sec, old[1].tv_sec);
        EXPECT_EQ(status.st_mtim.tv_nsec, old[1].tv_nsec);
        if (root) {
            EXPECT_EQ(status.st_uid, nobody);
            EXPECT_EQ(status.st_gid, nobody);
        }
    }
    // One entry per format: no temporary or backup file stays behind.
    EXPECT_EQ(entriesOf(dir.path()).size(), formats.size()) << entriesOf(dir.path()).join(' ').toStdString();
}

TEST(TagCommand, AnAlbumsTracksGetTheAlbumsGainAndADryRunWritesNothing)
{
    // −20 and −26 LUFS of equal length are −22 LUFS as one programme.
    QTemporaryDir dir;
    const QString loud = taggedTone(QDir(dir.path()), formats[0]);
    // The mean energy of the two is (10^−2.0 + 10^−2.6) / 2 ≈ 0.00626, or −22.04 LUFS. The quiet
    // track lies well inside the 10 LU of the relative gate, so it counts in full.
    const QString quiet = taggedTone(QDir(dir.path()), formats[2], "-6dB");
    const QByteArray loudBytes = readAll(loud), quietBytes = readAll(quiet);

    // Named, or found in their folder beside its cover.
    ASSERT_TRUE(writeFile(bytes(QDir(dir.path()).filePath("cover.jpg")), "\xff\xd8\xff\xe0 not much of a picture"));
    const Ran dry = tag({"--album", "--dry-run", bytes(dir.path())});
    EXPECT_EQ(dry.exitCode, 0) << dry.err.constData();
    // The cover is passed over without a word: two files are announced and stderr stays empty.
    EXPECT_EQ(dry.out.count("would tag "), 2) << dry.out.constData();
    EXPECT_TRUE(dry.err.isEmpty()) << dry.err.constData();
    // −18 − (−22.04) is about +4.04 dB; only the leading digit is compared, as Opus shifts the
    // quiet track slightly.
    EXPECT_TRUE(dry.out.contains("REPLAYGAIN_ALBUM_GAIN=+4.")) << dry.out.constData();
    EXPECT_EQ(readAll(loud), loudBytes);
    EXPECT_EQ(readAll(quiet), quietBytes);

    // The album as `analyze --album` measures it, the same programme.
    const QJsonObject album = objects(analyze({"--album", "--json", bytes(loud), bytes(quiet)}).out).value(2);
    // The album's record follows those of the two tracks, hence index 2 above.
    ASSERT_TRUE(album["album"].toBool());
    const double albumLoudness = album["integrated"].toDouble();
    EXPECT_NEAR(albumLoudness, -22.0, 0.1);  // Opus moves the quiet track's loudness a little

    const Ran ran = tag({"--album", bytes(loud), bytes(quiet)});
    EXPECT_EQ(ran.exitCode, 0) << ran.err.constData();
    const auto flac = platform::readTags(loud.toStdString(), {"REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"});
    ASSERT_EQ(flac.size(), 2u);
    EXPECT_NEAR(gainIn(flac[0].second), -18.0 - albumLoudness, 0.011);
    EXPECT_NEAR(std::stod(flac[1].second), std::pow(10.0, album["truePeak"].toDouble() / 20.0), 0.001);
    const auto opus = platform::readTags(quiet.toStdString(), {"R128_TRACK_GAIN", "R128_ALBUM_GAIN"});
    // The tags are expected in the order their keys were asked for: the track's gain first, then
    // the album's.
    ASSERT_EQ(opus.size(), 2u);
    // Measured from the tagged file, which gives the untagged one's loudness because tagging
    // leaves the audio alone.
    EXPECT_NEAR(std::stoi(opus[0].second), (-23.0 - analyzed(quiet).first) * 256.0, 2.0);
    EXPECT_NEAR(std::stoi(opus[1].second), (-23.0 - albumLoudness) * 256.0, 2.0);
}

TEST(TagCommand, AFileThatCannotBeTaggedSafelyKeepsItsBytesAndTheOthersAreStillTagged)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString readOnly = taggedTone(folder, formats[0]);
    ASSERT_EQ(::chmod(bytes(readOnly).constData(), 0444), 0);  // root could write it: its mode says no
    ASSERT_TRUE(folder.mkdir("locked"));
    const QString locked = taggedTone(QDir(folder.filePath("locked")), formats[1]);
    // Locked only once the tone is in it, as ffmpeg could not create the file afterwards. The file
    // itself stays writable, so the folder alone is the reason for the refusal.
    ASSERT_EQ(::chmod(bytes(folder.filePath("locked")).constData(), 0555), 0);
    const QString wav = folder.filePath("tone.wav");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", wav}));
    // Named last on the command line, so it is reached only if the three refusals before it do not
    // end the run.
    const QString fine = taggedTone(folder, formats[4]);
    const std::vector<QString> kept = {readOnly, locked, wav};
    std::vector<QByteArray> before;
    for (const QString& path : kept)
        before.push_back(readAll(path));

    const Ran ran = tag({bytes(readOnly), bytes(locked), bytes(wav), bytes(fine)});
    // One refused file is enough for a failing exit code, even though another was tagged.
    EXPECT_EQ(ran.exitCode, 1);
    // Trimmed first, since the final newline would otherwise add an empty fourth line. The
    // messages come in the order of the arguments.
    const QList<QByteArray> lines = ran.err.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << ran.err.constData();
    EXPECT_TRUE(lines[0].contains(bytes(readOnly) + ": not tagged: it is read-only")) << lines[0].constData();
    EXPECT_TRUE(lines[1].contains(bytes(locked) + ": not tagged: its folder is read-only")) << lines[1].constData();
    EXPECT_TRUE(lines[2].contains(bytes(wav) + ": not tagged: its format takes no loudness tags")) << lines[2].constData();
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(readAll(kept[i]), before[i]) << kept[i].toStdString();
    // The tail is taken from the output itself, so what is compared is the start of the line: the
    // tagged file's name.
    EXPECT_EQ(ran.out, "tagged " + bytes(fine) + ": " + ran.out.mid(ran.out.indexOf(": ") + 2));
    EXPECT_EQ(platform::readTags(fine.toStdString(), {"REPLAYGAIN_TRACK_GAIN"}).size(), 1u);
    ::chmod(bytes(folder.filePath("locked")).constData(), 0755);  // for the folder to be removed
    EXPECT_EQ(entriesOf(folder.filePath("locked")), QStringList{"tone.mp3"});
}

TEST(TagCommand, AFileOnAFullDiskKeepsItsBytesAndNoCopyIsLeft)
{
    SmallDisk disk("2m");
    // Where the small disk cannot be mounted the test is skipped with the reason, not failed.
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = taggedTone(QDir(disk.path()), formats[0]);
    const QByteArray before = readAll(path);
    // Filled after the tone is written and read, so that the original is whole and only the tagged
    // copy lacks room. The filler is a file of its own and appears in the final listing.
    disk.fill(64 * 1024);

    const Ran ran = tag({bytes(path)});
    EXPECT_EQ(ran.exitCode, 1);
    EXPECT_EQ(ran.err, "sonvale tag: " + bytes(path) + ": not tagged: its disk has no room for a tagged copy of it\n");
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(entriesOf(disk.path()), (QStringList{"filler", "tone.flac"}));
}

TEST(TagWriter, AFileThatChangedSinceItWasMeasuredIsNotTagged)
{
    QTemporaryDir dir;
    const QString path = taggedTone(QDir(dir.path()), formats[0]);
    const std::string file = path.toStdString();
    // Taken before either case runs and not renewed, as a measurement that began before the file
    // was touched would have it.
    const platform::FileState measured = platform::FileState::of(file);
    const platform::TagChange change{{{"REPLAYGAIN_TRACK_GAIN", "+2.00 dB"}}, {"REPLAYGAIN_TRACK_GAIN"}};
    struct Case {
        const char* what;
        // Returns void because the ASSERT macros inside the lambdas need a void function; a failed
        // one leaves only the lambda, not the test.
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"rewritten in place, its time set back", [&] {
             const QByteArray bytes = readAll(path);
             // "Lost" is as long as "Keep", so the size stays the same, and with the time set back
             // below neither size nor modification time gives the change away. The local `bytes`
             // hides the function of that name, hence `::bytes`.
             ASSERT_TRUE(writeFile(::bytes(path), QByteArray(bytes).replace("Keep", "Lost")));
             const timespec times[2] = {measured.modified, measured.modified};
             ::utimensat(AT_FDCWD, file.c_str(), times, 0);
         }},
        {"replaced by another file of its name", [&] {
             const QByteArray bytes = readAll(path);
             ::unlink(file.c_str());
             // The same bytes under the same name, but in a newly created file, since the old one
             // was unlinked first.
             ASSERT_TRUE(writeFile(::bytes(path), bytes));
         }},
    };
    for (const Case& c : cases) {
        c.change();
        // Read after the change: a refusal must keep what the other program wrote, not bring back
        // what was measured.
        const QByteArray before = readAll(path);
        const std::optional<std::string> why = platform::writeTags(file, measured, change, false);
        // writeTags returns the reason for a refusal and nothing on success; the test must stop
        // here without one, because the next line dereferences it.
        ASSERT_TRUE(why) << c.what;
        EXPECT_NE(why->find("changed while it was measured"), std::string::npos) << c.what << ": " << *why;
        EXPECT_EQ(readAll(path), before) << c.what;
    }
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"tone.flac"});
}
