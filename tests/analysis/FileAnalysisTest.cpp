#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>

#include "MediaFiles.h"
#include "analysis/FileAnalysis.h"
#include "engine/MeterEngine.h"
#include "platform/media/FlacFileReader.h"
#include "platform/media/WavFileReader.h"
#include "support/Signals.h"

// Files made by ffmpeg from generated signals, measured in process and by the built binary.
namespace {

// ffmpeg's own integrated loudness of a file, to a tenth.
double ffmpegIntegrated(const QString& path, const QString& filter = "ebur128")
{
    QProcess process;
    process.start("ffmpeg", {"-nostats", "-i", path, "-af", filter, "-f", "null", "-"});
    process.waitForFinished(60000);
    const QString log = QString::fromUtf8(process.readAllStandardError());
    const qsizetype at = log.lastIndexOf("I:");
    return at < 0 ? std::nan("") : log.mid(at + 2).trimmed().section(' ', 0, 0).toDouble();
}

// Programme-like noise under a swelling level, `seconds` long, through `codec`.
QString programme(const QDir& folder, const QString& name, int seconds, const QString& layout, int rate,
                  const QStringList& codec)
{
    const QString path = folder.filePath(name);
    const QString source = QString("anoisesrc=color=pink:sample_rate=%1:amplitude=0.3:duration=%2,"
                                   "volume='0.5+0.45*sin(t*1.3)':eval=frame,aformat=channel_layouts=%3")
                               .arg(rate)
                               .arg(seconds)
                               .arg(layout);
    EXPECT_TRUE(ffmpeg(QStringList{"-f", "lavfi", "-i", source} + codec + QStringList{path})) << name.toStdString();
    return path;
}

// Every reading of two measurements equal to the bit.
void expectTheSame(const FileMeasurement& a, const FileMeasurement& b)
{
    ASSERT_TRUE(a.measured()) << a.error;
    ASSERT_TRUE(b.measured()) << b.error;
    EXPECT_EQ(b.integrated, a.integrated);
    EXPECT_TRUE(b.range == a.range || (std::isnan(a.range) && std::isnan(b.range))) << a.range << " " << b.range;
    EXPECT_EQ(b.truePeak, a.truePeak);
    EXPECT_EQ(b.samplePeak, a.samplePeak);
    EXPECT_EQ(b.maxMomentary, a.maxMomentary);
    EXPECT_EQ(b.maxShortTerm, a.maxShortTerm);
    EXPECT_EQ(b.duration, a.duration);
    EXPECT_EQ(b.sampleRate, a.sampleRate);
    EXPECT_EQ(b.channels, a.channels);
    ASSERT_EQ(b.history.size(), a.history.size());
    EXPECT_EQ(std::memcmp(b.history.data(), a.history.data(), a.history.size() * sizeof(HistoryPoint)), 0);
}

}  // namespace

TEST(FileAnalysis, ReadsEachFormatAtItsOwnRate)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    struct Case {
        const char* name;
        QStringList codec;
        int rate;
        bool lossy;  // a lossy codec changes the tone's level a little: compared with ffmpeg's reading
    };
    const Case cases[] = {
        {"tone.wav", {}, 48000, false},
        {"tone-44k.wav", {"-c:a", "pcm_s24le"}, 44100, false},
        {"tone.aiff", {}, 48000, false},
        {"tone.flac", {}, 96000, false},
        {"tone.ogg", {"-c:a", "libvorbis"}, 44100, true},
        {"tone.opus", {"-c:a", "libopus"}, 48000, true},
        {"tone.mp3", {"-c:a", "libmp3lame"}, 44100, true},
        {"tone.m4a", {"-c:a", "aac"}, 48000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tone(dir, c.name, c.codec, c.rate);
        const FileMeasurement m = analyzeFile(path.toStdString());
        ASSERT_TRUE(m.measured()) << m.error;
        const double expected = c.lossy ? ffmpegIntegrated(path) : -20.0;
        EXPECT_NEAR(m.integrated, expected, c.lossy ? 0.06 : 0.03);  // K-weighting at 1 kHz is not quite 0 dB at every rate
        EXPECT_NEAR(m.maxShortTerm, m.integrated, 0.05);
        EXPECT_NEAR(m.samplePeak, -20.0, c.lossy ? 1.5 : 0.01);
        EXPECT_EQ(m.sampleRate, c.rate);
        EXPECT_EQ(m.channels, 2);
        EXPECT_NEAR(m.duration, 10.0, 0.1);
        EXPECT_EQ(m.history.size(), 100u - (m.duration < 10.0 ? 1u : 0u));
    }

    // The audio of a video.
    const QString video = dir.filePath("clip.mkv");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x64:d=10", "-f", "lavfi", "-i",
                        "sine=frequency=1000:sample_rate=48000:duration=10", "-af", stereoAtMinus20,
                        "-c:v", "mpeg4", "-c:a", "flac", "-shortest", video}));
    const FileMeasurement clip = analyzeFile(video.toStdString());
    ASSERT_TRUE(clip.measured()) << clip.error;
    EXPECT_NEAR(clip.integrated, -20.0, 0.05);
}

TEST(FileAnalysis, SurroundChannelsCountWithTheirWeightsAndTheLowFrequencyOneNot)
{
    // 1 kHz: L and R at −28 dBFS, C at −24, the surrounds at −30: −23.0 LUFS, as 5.0 and as
    // 5.1 with a loud LFE.
    QTemporaryDir folder;
    const QDir dir(folder.path());
    auto channel = [](double dbfs, double frequency = 1000) {
        return QString("sine=frequency=%1:sample_rate=48000:duration=10,volume=%2dB").arg(frequency).arg(dbfs + 18.06);
    };
    struct Case {
        const char* name;
        QString graph;
        int channels;
    };
    const Case cases[] = {
        {"five.wav",
         channel(-28) + "[l];" + channel(-28) + "[r];" + channel(-24) + "[c];" + channel(-30) + "[ls];" + channel(-30) +
             "[rs];[l][r][c][ls][rs]join=inputs=5:channel_layout=5.0",
         5},
        {"six.wav",
         channel(-28) + "[l];" + channel(-28) + "[r];" + channel(-24) + "[c];" + channel(-6, 60) + "[lfe];" +
             channel(-30) + "[ls];" + channel(-30) + "[rs];[l][r][c][lfe][ls][rs]join=inputs=6:channel_layout=5.1",
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(ffmpeg({"-filter_complex", c.graph, "-c:a", "pcm_f32le", path}));
        const FileMeasurement m = analyzeFile(path.toStdString());
        ASSERT_TRUE(m.measured()) << m.error;
        EXPECT_EQ(m.channels, c.channels);
        EXPECT_NEAR(m.integrated, -23.0, 0.1);
    }
}

// A tone on one channel alone reads as that channel's weight says: 1.41 where its loudspeaker
// stands between 60° and 120° of azimuth below 30° of elevation, 1.0 elsewhere, none for LFE.
// "Back left" is the surround of a 5.1 file and the rear of a 7.1 one. Through the WAV reader
// (channel masks) and FFmpeg's (FLAC); the expected readings follow from the weights and the
// same tone's reading in mono.
TEST(FileAnalysis, EachChannelCountsWithTheWeightOfWhereItsLoudspeakerStands)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    // The tone on channel `index` of `channels`, the others silent, joined in `layout`.
    auto make = [&](const QString& name, const QString& layout, int channels, int index, const QString& codec) {
        const QString path = dir.filePath(name);
        QString graph;
        for (int c = 0; c < channels; ++c)
            graph += (c == index ? QString("sine=frequency=997:sample_rate=48000:duration=3")
                                 : QString("anullsrc=r=48000:cl=mono:d=3")) +
                     QString("[c%1];").arg(c);
        for (int c = 0; c < channels; ++c)
            graph += QString("[c%1]").arg(c);
        graph += QString("join=inputs=%1:channel_layout=%2").arg(channels).arg(layout);
        EXPECT_TRUE(ffmpeg({"-filter_complex", graph, "-c:a", codec, path}));
        return path;
    };
    const FileMeasurement mono = analyzeFile(make("mono.wav", "mono", 1, 0, "pcm_s24le").toStdString());
    ASSERT_TRUE(mono.measured()) << mono.error;
    EXPECT_EQ(mono.layout, "mono");
    struct Case {
        const char* layout;
        const char* channel;
        int channels, index;
        double weight;
        const char* codec;
    };
    const Case cases[] = {
        {"7.1", "BL", 8, 4, 1.0, "pcm_s24le"},
        {"7.1", "SR", 8, 7, 1.41, "pcm_s24le"},
        {"7.1", "FC", 8, 2, 1.0, "pcm_s24le"},
        {"6.1", "BC", 7, 4, 1.0, "pcm_s24le"},
        {"octagonal", "BC", 8, 5, 1.0, "pcm_s24le"},
        {"7.1(wide)", "FLC", 8, 6, 1.0, "pcm_s24le"},
        {"5.1", "BL", 6, 4, 1.41, "pcm_s24le"},
        {"5.1", "LFE", 6, 3, 0.0, "pcm_s24le"},
        {"5.1(side)", "SL", 6, 4, 1.41, "pcm_s24le"},
        {"quad", "BR", 4, 3, 1.41, "pcm_s24le"},
        {"FL+FR+FC+LFE+BL+BR+TFL+TFR", "TFL", 8, 6, 1.0, "pcm_s24le"},
        {"FL+FR+FC+LFE+BL+BR+SL+SR+TFL+TFR+TBL+TBR", "BR", 12, 5, 1.0, "pcm_s24le"},
        {"7.1", "BL", 8, 4, 1.0, "flac"},
        {"5.1", "BR", 6, 5, 1.41, "flac"},
    };
    const std::map<std::string, std::string> named = {{"FL+FR+FC+LFE+BL+BR+TFL+TFR", "5.1.2"},
                                                      {"FL+FR+FC+LFE+BL+BR+SL+SR+TFL+TFR+TBL+TBR", "7.1.4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.channel + " " + c.codec);
        const QString name = QString("%1-%2.%3").arg(c.channels).arg(c.index).arg(c.codec == std::string("flac") ? "flac" : "wav");
        const FileMeasurement m = analyzeFile(make(name, c.layout, c.channels, c.index, c.codec).toStdString());
        ASSERT_TRUE(m.measured()) << m.error;
        EXPECT_EQ(m.layout, named.count(c.layout) ? named.at(c.layout) : c.layout);
        EXPECT_TRUE(m.layoutStated);
        if (c.weight == 0.0)
            EXPECT_EQ(m.integrated, -std::numeric_limits<double>::infinity());
        else
            EXPECT_NEAR(m.integrated, mono.integrated + 10.0 * std::log10(c.weight), 0.01);
    }
}

// A file that names no loudspeakers says so, and is measured in the usual layout for its
// channel count: six channels as 5.1, its fifth channel the surround pair's.
TEST(FileAnalysis, AFileThatStatesNoLayoutIsMeasuredInTheUsualOneAndSaysSo)
{
    QTemporaryDir folder;
    const std::vector<float> tone = sine(997.0, 0.1, 48000, 48000 * 3);
    std::vector<float> six(tone.size() * 6, 0.0f);
    for (size_t i = 0; i < tone.size(); ++i)
        six[i * 6 + 4] = tone[i];
    const QString path = QDir(folder.path()).filePath("six.wav");
    ASSERT_TRUE(writeFile(path.toUtf8(), floatWav(six, 48000, 6)));
    const QString monoPath = QDir(folder.path()).filePath("one.wav");
    ASSERT_TRUE(writeFile(monoPath.toUtf8(), floatWav(tone, 48000, 1)));

    const FileMeasurement m = analyzeFile(path.toStdString());
    ASSERT_TRUE(m.measured()) << m.error;
    EXPECT_EQ(m.layout, "5.1");
    EXPECT_FALSE(m.layoutStated);
    ASSERT_EQ(m.warnings.size(), 1u);
    EXPECT_EQ(m.warnings[0], "it states no channel layout: measured as 5.1");
    EXPECT_NEAR(m.integrated, analyzeFile(monoPath.toStdString()).integrated + 10.0 * std::log10(1.41), 0.01);
}

TEST(FileAnalysis, ADamagedFileIsAFailureWithAReason)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QString wav = tone(dir, "whole.wav", {});
    const QString flac = tone(dir, "whole.flac", {});
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return dir.filePath(name);
    };
    auto head = [](const QString& path, double share) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray all = file.readAll();
        return all.left(static_cast<qsizetype>(static_cast<double>(all.size()) * share));
    };
    std::mt19937 random(3);
    QByteArray garbage(200000, '\0');
    for (char& b : garbage)
        b = static_cast<char>(random());
    QByteArray wavWithGarbage = head(wav, 1.0);
    for (qsizetype i = 100; i < wavWithGarbage.size(); ++i)
        wavWithGarbage[i] = garbage[i % garbage.size()];
    // Cut after 6 s of the 20 s its header states; through FFmpeg, the same cut of a file that
    // states its length in its own way.
    const QString u8 = write("cut-8bit.wav", eightBitWav(std::vector<float>(48000 * 6, 0.25f), 48000 * 20));
    const QString wavPack = dir.filePath("whole.wv");
    ASSERT_TRUE(ffmpeg({"-i", wav, "-c:a", "wavpack", wavPack}));
    // The error says in the meter's words what is wrong, never a library's bare status.
    const std::pair<QString, const char*> cases[] = {
        {write("empty.wav", {}), "an empty file"},
        {write("notes.mp3", "This is not audio at all.\nJust words.\n"),
         "it cannot be opened as audio: damaged, or not what its name says"},
        {write("notes.txt", "This is not audio at all.\nJust words.\n"), "not an audio file"},
        {write("noise.flac", garbage), "not an audio file"},
        {write("cut.wav", head(wav, 0.4)), "it ends early: 4.0 s decoded of the 10.0 s it states"},
        {write("cut.flac", head(flac, 0.5)), "it ends early: "},
        {u8, "it ends early: 6.0 s decoded of the 20.0 s it states"},
        {write("cut.wv", head(wavPack, 0.3)), "it ends early: "},
        {write("header-only.wav", head(wav, 0.0005)), "it ends early: 0.0 s decoded of the 10.0 s it states"},
        {dir.filePath("missing.ogg"), "cannot read: No such file or directory"},
        {dir.path(), "it is a folder"},
        {"/dev/zero", "not a regular file"},
    };
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path.toStdString());
        const FileMeasurement m = analyzeFile(path.toStdString());
        EXPECT_FALSE(m.measured());
        EXPECT_TRUE(m.error.starts_with(error) || (std::string(error) == "not an audio file" && m.notAudio)) << m.error;
    }
    // A file whose samples are noise but whose header is sound is measured, as it plays.
    const FileMeasurement loud = analyzeFile(write("garbled.wav", wavWithGarbage).toStdString());
    EXPECT_TRUE(loud.measured()) << loud.error;
}

// A film's audio may end before its pictures: its length is the audio stream's own, never the
// container's, and a film cut short is still told by it.
TEST(FileAnalysis, AFilmWhoseAudioEndsBeforeItsPicturesIsWholeAndACutOneIsNot)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    struct Case {
        const char* name;
        QStringList codecs;
    };
    const Case cases[] = {
        {"film.mkv", {"-c:a", "flac", "-c:v", "mpeg4"}},  // states each track's length in a tag
        {"film.mp4", {"-c:a", "aac", "-c:v", "mpeg4", "-movflags", "+faststart"}},  // in each track's header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten seconds of audio at −20 LUFS, eleven of pictures.
        const QString film = dir.filePath(c.name);
        ASSERT_TRUE(ffmpeg(QStringList{"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=10", "-f",
                                       "lavfi", "-i", "color=c=red:s=32x32:d=11:r=25", "-af", stereoAtMinus20} +
                           c.codecs + QStringList{film}));
        const FileMeasurement whole = analyzeFile(film.toStdString());
        ASSERT_TRUE(whole.measured()) << whole.error;
        EXPECT_NEAR(whole.duration, 10.0, 0.05);
        EXPECT_NEAR(whole.integrated, -20.0, 0.05);

        QFile file(film);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray half = file.readAll().left(file.size() / 2);
        const QString cut = dir.filePath(QString("cut-") + c.name);
        ASSERT_TRUE(writeFile(cut.toLocal8Bit(), half));
        const FileMeasurement damaged = analyzeFile(cut.toStdString());
        EXPECT_FALSE(damaged.measured());
        EXPECT_TRUE(damaged.error.starts_with("it ends early: ") &&
                    damaged.error.find("of the 10.0 s it states") != std::string::npos)
            << damaged.error;
    }
}

TEST(FileAnalysis, PlainWavAndFlacFilesReadAsFfmpegReadsTheSameSamples)
{
    // WAV files are read here directly, FLAC files by libFLAC, AIFF files by FFmpeg: the same
    // samples in each read the same, every reading to the bit. FLAC files long enough that
    // their decoding is shared in turns, and short; mono and stereo; each sample format.
    QTemporaryDir folder;
    const QDir dir(folder.path());
    struct Case {
        const char* name;
        int seconds;
        const char* layout;
        int rate;
        const char* wav;   // sample codec in WAV
        const char* aiff;  // the same in AIFF
        const char* flac;  // the sample format of a FLAC file, or none
    };
    const Case cases[] = {
        {"s16", 40, "stereo", 44100, "pcm_s16le", "pcm_s16be", "s16"},
        {"s24-mono-96k", 19, "mono", 96000, "pcm_s24le", "pcm_s24be", "s32"},
        {"s24-short", 3, "stereo", 48000, "pcm_s24le", "pcm_s24be", "s32"},
        {"s32", 6, "stereo", 48000, "pcm_s32le", "pcm_s32be", nullptr},
        {"f32", 6, "stereo", 48000, "pcm_f32le", "pcm_f32be", nullptr},
        {"u8", 6, "stereo", 48000, "pcm_u8", "pcm_s8", nullptr},
        {"s16-5.1", 6, "5.1", 48000, "pcm_s16le", "pcm_s16be", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = programme(dir, QString(c.name) + ".wav", c.seconds, c.layout, c.rate, {"-c:a", c.wav});
        const QString aiff = dir.filePath(QString(c.name) + ".aiff");
        ASSERT_TRUE(ffmpeg({"-i", wav, "-c:a", c.aiff, aiff}));
        const FileMeasurement reference = analyzeFile(aiff.toStdString());
        std::string error;
        EXPECT_NE(platform::openWavFile(wav.toStdString(), error), nullptr) << "read without FFmpeg";
        expectTheSame(reference, analyzeFile(wav.toStdString()));
        if (c.flac) {
            const QString flac = dir.filePath(QString(c.name) + ".flac");
            ASSERT_TRUE(ffmpeg({"-i", wav, "-sample_fmt", c.flac, flac}));
            EXPECT_NE(platform::openFlacFile(flac.toStdString(), error), nullptr) << "read by libFLAC";
            expectTheSame(reference, analyzeFile(flac.toStdString()));
        }
    }

    // Chunks a WAV file may carry before its samples, one of odd length with its pad byte.
    QFile plain(dir.filePath("s16.wav"));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    QByteArray withChunks = plain.readAll();
    withChunks.insert(12, QByteArray("odd \x03\0\0\0abc\0LIST\x04\0\0\0INFO", 24));
    const quint32 riffSize = static_cast<quint32>(withChunks.size() - 8);
    for (int i = 0; i < 4; ++i)
        withChunks[4 + i] = static_cast<char>(riffSize >> (8 * i));
    QFile chunked(dir.filePath("chunks.wav"));
    ASSERT_TRUE(chunked.open(QIODevice::WriteOnly));
    chunked.write(withChunks);
    chunked.close();
    std::string error;
    EXPECT_NE(platform::openWavFile(chunked.fileName().toStdString(), error), nullptr) << "read without FFmpeg";
    expectTheSame(analyzeFile(dir.filePath("s16.aiff").toStdString()), analyzeFile(chunked.fileName().toStdString()));

    // The long FLAC file cut, or with its bytes garbled, past its first turns: failures.
    QFile whole(dir.filePath("s16.flac"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QByteArray garbled = bytes;
    for (qsizetype i = bytes.size() * 7 / 10; i < bytes.size() * 7 / 10 + 5000; ++i)
        garbled[i] = static_cast<char>(i * 37);
    for (const auto& [name, content] : {std::pair{"cut.flac", bytes.left(bytes.size() * 7 / 10)},
                                        std::pair{"garbled.flac", garbled}}) {
        SCOPED_TRACE(name);
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const FileMeasurement m = analyzeFile(file.fileName().toStdString());
        EXPECT_FALSE(m.measured());
        EXPECT_FALSE(m.error.empty());
    }
}

// The live meter and file analysis are one meter: the same samples, played live or read from a
// file, give the same readings to the bit, for stereo, for mono (one channel) and for dual mono
// (one channel on both sides). The programme ends in a second of silence on a whole number of tenths of hops, so
// that the end of a file adds nothing the live meter has not measured.
TEST(FileAnalysis, AFileReadsWhatTheLiveMeterReadsOfTheSameSamples)
{
    QTemporaryDir folder;
    const int64_t frames = 48000 * 20;
    auto swelling = [&](uint32_t seed, double rate) {
        std::vector<float> samples = noise(seed, 0.5, frames);
        for (int64_t i = 0; i < frames; ++i)
            samples[static_cast<size_t>(i)] *= static_cast<float>(0.55 + 0.45 * std::sin(static_cast<double>(i) * rate));
        const std::vector<float> quiet = silence(48000);
        samples.insert(samples.end(), quiet.begin(), quiet.end());
        return samples;
    };
    const std::vector<float> left = swelling(7, 2e-5), right = swelling(8, 3e-5);
    auto playMono = [&](MeterEngine& m) {
        for (size_t at = 0; at < left.size(); at += 480)
            m.processMono(left.data() + at, 1, static_cast<int64_t>(std::min<size_t>(480, left.size() - at)));
    };
    struct Case {
        const char* name;
        std::vector<float> file;  // interleaved
        int channels;
        bool dualMono;
        std::function<void(MeterEngine&)> playLive;
        const char* ffmpegFilter;  // the peer's reading of the same file
    };
    const Case cases[] = {
        {"stereo", interleave(left, right), 2, false,
         [&](MeterEngine& m) { feedInterleaved(m, interleave(left, right), 480); }, "ebur128"},
        {"mono", left, 1, false, playMono, "ebur128"},
        {"dual mono", left, 1, true, playMono, "ebur128=dualmono=true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(folder.path()).filePath(QString(c.name) + ".wav");
        ASSERT_TRUE(writeFile(path.toUtf8(), floatWav(c.file, 48000, c.channels)));
        const FileMeasurement file = analyzeFile(path.toStdString(), {}, nullptr, FileAnalysisOptions{c.dualMono});
        ASSERT_TRUE(file.measured()) << file.error;
        EXPECT_EQ(file.dualMono, c.dualMono);
        MeterEngine live;
        live.setDualMono(c.dualMono);
        c.playLive(live);

        const LoudnessSnapshot readings = live.snapshot();
        EXPECT_EQ(file.integrated, readings.integrated);
        ASSERT_TRUE(readings.rangeKnown);
        EXPECT_EQ(file.range, readings.lra);
        EXPECT_EQ(file.truePeak, readings.truePeakMax);
        EXPECT_EQ(file.maxMomentary, live.maxima().momentary);
        EXPECT_EQ(file.maxShortTerm, live.maxima().shortTerm);
        std::vector<HistoryPoint> history(static_cast<size_t>(live.historySize()));
        live.readHistory(0, history);
        EXPECT_TRUE(file.history == history) << "the loudness over time";
        EXPECT_GT(readings.integrated, -30.0) << "a programme, not silence";
        EXPECT_NEAR(file.integrated, ffmpegIntegrated(path, c.ffmpegFilter), 0.1);
    }
}

TEST(FileAnalysis, TheEbuTestSetReadsWithinItsTolerances)
{
    const char* override = std::getenv("SONVALE_EBU_TEST_SET");
    const std::filesystem::path set = override ? override : SONVALE_EBU_TEST_SET;
    if (!std::filesystem::exists(set / "seq-3341-1-16bit.wav"))
        GTEST_SKIP() << "no EBU test set at " << set;
    struct Case {
        const char* file;
        double integrated;  // NaN: not stated
        double truePeak;
    };
    const double none = std::nan("");
    const Case cases[] = {
        {"seq-3341-1-16bit.wav", -23.0, none},          {"seq-3341-2-16bit.wav", -33.0, none},
        {"1kHz_Sine_-20_LUFS-16bit.wav", -20.0, none}, {"1kHz_Sine_-26_LUFS-16bit.wav", -26.0, none},
        {"1kHz_Sine_-40_LUFS-16bit.wav", -40.0, none}, {"seq-3341-15-24bit.wav", none, -6.0},
        {"seq-3341-16-24bit.wav", none, -6.0},          {"seq-3341-17-24bit.wav", none, -6.0},
        {"seq-3341-18-24bit.wav", none, -6.0},          {"seq-3341-19-24bit.wav", none, 3.0},
        {"seq-3341-20-24bit.wav", none, 0.0},           {"seq-3341-21-24bit.wav", none, 0.0},
        {"seq-3341-22-24bit.wav", none, 0.0},           {"seq-3341-23-24bit.wav", none, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const FileMeasurement m = analyzeFile((set / c.file).string());
        ASSERT_TRUE(m.measured()) << m.error;
        if (!std::isnan(c.integrated)) {
            EXPECT_NEAR(m.integrated, c.integrated, 0.1);
        }
        if (!std::isnan(c.truePeak)) {
            EXPECT_LE(m.truePeak, c.truePeak + 0.2);
            EXPECT_GE(m.truePeak, c.truePeak - 0.4);
        }
    }
}

// Samples that are not numbers are left out of the sums, and the file says how many there were.
TEST(FileAnalysis, SamplesThatAreNotNumbersAreLeftOutAndCounted)
{
    QTemporaryDir folder;
    const QDir dir(folder.path());
    std::vector<float> clean(48000 * 5);
    for (size_t i = 0; i < clean.size(); ++i)
        clean[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 48000.0));
    std::vector<float> spoilt = clean;
    for (size_t at : {1000u, 70000u, 200000u})
        spoilt[at] = 0.0f;
    clean = spoilt;
    spoilt[1000] = std::nanf("");
    spoilt[70000] = std::numeric_limits<float>::infinity();
    spoilt[200000] = -std::numeric_limits<float>::infinity();
    const QByteArray cleanPath = dir.filePath("clean.wav").toLocal8Bit(), spoiltPath = dir.filePath("spoilt.wav").toLocal8Bit();
    ASSERT_TRUE(writeFile(cleanPath, floatWav(clean)));
    ASSERT_TRUE(writeFile(spoiltPath, floatWav(spoilt)));
    const FileMeasurement m = analyzeFile(spoiltPath.toStdString());
    expectTheSame(analyzeFile(cleanPath.toStdString()), m);
    EXPECT_EQ(m.warnings, std::vector<std::string>{"3 samples were not numbers and were left out"});
    EXPECT_TRUE(analyzeFile(cleanPath.toStdString()).warnings.empty());
}
