#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

#include "MediaFiles.h"
#include "support/SpeechFixtures.h"

// Dialogue loudness from open speech detection, through the built `sonvale analyze --dialogue`
// on files made here: espeak-ng's speech between pauses, beds laid under it at known levels.
namespace {

constexpr int rate = 48000;

class Dialogue : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        spoken = speech::dialogue(speech::someLines(), 2.0, rate);
        share = 100.0 * spoken.speechSeconds * rate / static_cast<double>(spoken.samples.size());
    }

    void SetUp() override { ASSERT_FALSE(spoken.samples.empty()) << "espeak-ng and ffmpeg make the speech"; }

    // The record of a file of these channels, measured with dialogue (and `more` arguments).
    QJsonObject measured(const std::vector<std::vector<float>>& channels, const QByteArrayList& more = {})
    {
        std::vector<float> interleaved(channels[0].size() * channels.size());
        for (size_t i = 0; i < channels[0].size(); ++i)
            for (size_t c = 0; c < channels.size(); ++c)
                interleaved[i * channels.size() + c] = channels[c][i];
        const QString path = QDir(folder.path()).filePath(QString("programme%1.wav").arg(++made));
        EXPECT_TRUE(writeFile(bytes(path), floatWav(interleaved, rate, static_cast<int>(channels.size()))));
        const Ran run = analyze(QByteArrayList{"--json", "--dialogue"} + more + QByteArrayList{bytes(path)});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return objects(run.out).value(0);
    }

    static std::vector<float> plus(const std::vector<float>& a, const std::vector<float>& b)
    {
        std::vector<float> out(a.size());
        for (size_t i = 0; i < a.size(); ++i)
            out[i] = a[i] + b[i];
        return out;
    }

    static inline speech::Spoken spoken;
    static inline double share = 0;  // percent of the programme that is speech
    QTemporaryDir folder;
    int made = 0;
};

// A noise bed 12 LU under the speech reads within 1 LU of the speech alone; the speech alone
// finds its own share, and the streaming drama preset judges the dialogue. (Speech over music is
// mostly taken for music by the detectors there are: dialogue_accuracy measures it.)
TEST_F(Dialogue, SpeechOverABedReadsAsTheSpeechAlone)
{
    const QJsonObject alone = measured({spoken.samples, spoken.samples});
    const double speechLoudness = alone["integrated"].toDouble();
    EXPECT_NEAR(alone["dialogue"].toDouble(), speechLoudness, 0.2);
    EXPECT_NEAR(alone["dialoguePercent"].toDouble(), share, 3.0);

    const double seconds = static_cast<double>(spoken.samples.size()) / rate;
    const struct {
        const char* name;
        std::vector<float> bed;
    } beds[] = {{"pink noise", speech::pinkNoise(seconds, rate)}};
    for (const auto& b : beds) {
        SCOPED_TRACE(b.name);
        const std::vector<float> mix = plus(spoken.samples, speech::bedUnder(spoken.samples, b.bed, 12.0, rate));
        const QJsonObject r = measured({mix, mix}, {"--preset", "streamingDialogue"});
        ASSERT_TRUE(r["dialogue"].isDouble());
        EXPECT_NEAR(r["dialogue"].toDouble(), speechLoudness, 1.0);
        EXPECT_NEAR(r["deviation"].toDouble(), r["dialogue"].toDouble() + 27.0, 0.011) << "judged on the dialogue";
    }
}

// Music of no voice at a programme's loudness has too little speech for a reading, and is
// judged on the whole programme.
TEST_F(Dialogue, MusicAloneHasNoDialogueReading)
{
    const double seconds = static_cast<double>(spoken.samples.size()) / rate;
    std::vector<float> music = speech::chordMusic(seconds, rate);
    const double gain = std::pow(10.0, (-23.0 - speech::loudnessOf(music, rate)) / 20.0);
    for (float& s : music)
        s = static_cast<float>(s * gain);
    const QJsonObject r = measured({music, music}, {"--preset", "streamingDialogue"});
    EXPECT_LT(r["dialoguePercent"].toDouble(), 15.0);
    EXPECT_TRUE(r["dialogue"].isNull());
    EXPECT_NEAR(r["deviation"].toDouble(), r["integrated"].toDouble() + 27.0, 0.011);
}

TEST_F(Dialogue, SilenceIsNoSpeech)
{
    const std::vector<float> silence(static_cast<size_t>(10 * rate), 0.0f);
    const QJsonObject r = measured({silence, silence});
    EXPECT_EQ(r["dialoguePercent"].toDouble(), 0.0);
    EXPECT_TRUE(r["dialogue"].isNull());
}

// A mono programme is its one channel; a 5.1 programme's speech is in its centre channel, with
// music around it on the front pair and the surrounds (and nothing on the LFE): the detector
// hears the centre, where music heard with the speech reads as speech throughout.
TEST_F(Dialogue, MonoAndTheCentreOfFivePointOne)
{
    const QJsonObject mono = measured({spoken.samples});
    EXPECT_NEAR(mono["dialogue"].toDouble(), mono["integrated"].toDouble(), 0.2);
    EXPECT_NEAR(mono["dialoguePercent"].toDouble(), share, 3.0);

    const std::vector<float> quiet(spoken.samples.size(), 0.0f);
    const QJsonObject centreAlone = measured({quiet, quiet, spoken.samples, quiet, quiet, quiet});
    const double seconds = static_cast<double>(spoken.samples.size()) / rate;
    // The four channels of the bed together 12 LU under the speech: the surrounds count 1.41.
    const double eachUnder = 12.0 + 10.0 * std::log10(2.0 + 2.0 * 1.41);
    const std::vector<float> bed = speech::bedUnder(spoken.samples, speech::chordMusic(seconds, rate), eachUnder, rate);
    const QJsonObject surround = measured({bed, bed, spoken.samples, quiet, bed, bed});
    EXPECT_EQ(surround["layout"].toString(), "5.1");
    ASSERT_TRUE(surround["dialogue"].isDouble());
    EXPECT_NEAR(surround["dialogue"].toDouble(), centreAlone["integrated"].toDouble(), 1.0);
    EXPECT_NEAR(surround["dialoguePercent"].toDouble(), share, 10.0) << "the centre heard, not the music around it";
}

}  // namespace
