// Dialogue loudness from open speech detection, against the speech alone: speech between pauses
// over beds 6 to 20 LU under it, stereo at 48 kHz. Two kinds of speech: espeak-ng's, and real
// read speech (pocketsphinx-testdata's LibriVox recordings, 16 kHz, where installed) resampled
// by ffmpeg, whose own quiet edges and inner pauses count as speech. The beds: synthesised chords
// under a melody, a game's music (pingus-data's tracker modules, where installed) and pink
// noise. For each of WebRTC's likelihoods with libopus's music check, and for the likeliest
// and least likely without it: the dialogue reading's error against the loudness of the speech
// alone, the speech share found against the known share, and the share found in each bed alone
// (which should stay under 15 %, where there is no reading).
//
//   build/bench/dialogue_accuracy

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/MultichannelMeter.h"
#include "platform/audio/OpenSpeechDetector.h"
#include "support/SpeechFixtures.h"

namespace {

constexpr double rate = 48000.0;

using Likelihood = platform::OpenSpeechDetector::Likelihood;

struct Reading {
    double integrated;
    std::optional<double> dialogue;
    double percent;
};

// The programme on both channels of a stereo pair, measured with dialogue.
struct Detector {
    Likelihood likelihood;
    bool musicCheck;
};

Reading measure(const std::vector<float>& mono, Detector detector)
{
    std::vector<float> stereo(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    MultichannelMeter meter(rate, {1.0, 1.0});
    meter.measureDialogue(std::make_unique<DialogueMeasurement>(rate, std::vector<double>{0.5, 0.5},
                                                                platform::OpenSpeechDetector::make(detector.likelihood,
                                                                                                  detector.musicCheck)));
    meter.process(stereo.data(), static_cast<int64_t>(mono.size()));
    meter.finish();
    return {meter.measurement().integrated(), meter.dialogue()->dialogue(), meter.dialogue()->speechPercent()};
}

std::vector<float> plus(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> out(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        out[i] = a[i] + b[i];
    return out;
}

const char* name(Likelihood l)
{
    switch (l) {
    case Likelihood::veryLow: return "very low";
    case Likelihood::low: return "low";
    case Likelihood::moderate: return "moderate";
    case Likelihood::high: return "high";
    }
    return "";
}

std::string shownError(const std::optional<double>& dialogue, double reference)
{
    char text[32];
    if (!dialogue)
        return "none";
    std::snprintf(text, sizeof text, "%+.2f", *dialogue - reference);
    return text;
}

// Every detector on one speech source over every bed: the dialogue reading against the speech
// alone, and the share of speech found against the known share.
void report(const char* source, const speech::Spoken& spoken)
{
    const double seconds = static_cast<double>(spoken.samples.size()) / rate;
    const double share = 100.0 * spoken.speechSeconds / seconds;
    struct Bed {
        std::string name;
        std::vector<float> samples;
    };
    std::vector<Bed> beds = {{"chords", speech::chordMusic(seconds, rate)}, {"noise", speech::pinkNoise(seconds, rate)}};
    for (const char* module : {"pingus-1.it", "sorcerer.it"}) {
        std::vector<float> music = speech::decoded(std::string("/usr/share/games/pingus/data/music/") + module, seconds, rate);
        if (!music.empty())
            beds.push_back({module, std::move(music)});
    }

    std::printf("\n== %s: %.1f s of programme, %.1f %% of it speech\n", source, seconds, share);
    const Detector detectors[] = {{Likelihood::veryLow, true}, {Likelihood::low, true}, {Likelihood::moderate, true},
                                  {Likelihood::high, true},    {Likelihood::veryLow, false}, {Likelihood::high, false}};
    for (const Detector& l : detectors) {
        const Reading alone = measure(spoken.samples, l);
        std::printf("\nlikelihood %s, %s%s: speech alone %.2f LUFS, its dialogue %s LU from it, %.1f %% speech found\n",
                    name(l.likelihood), l.musicCheck ? "with the music check" : "WebRTC alone",
                    l.likelihood == platform::OpenSpeechDetector::chosen && l.musicCheck ? " (chosen)" : "",
                    alone.integrated,
                    shownError(alone.dialogue, alone.integrated).c_str(), alone.percent);
        std::printf("%-12s %8s %12s %12s %9s\n", "bed", "under LU", "integrated", "dialogue", "speech %");
        for (const Bed& bed : beds) {
            for (double below : {6.0, 12.0, 20.0}) {
                const Reading r =
                    measure(plus(spoken.samples, speech::bedUnder(spoken.samples, bed.samples, below, rate)), l);
                std::printf("%-12s %8.0f %+12.2f %12s %9.1f\n", bed.name.c_str(), below, r.integrated - alone.integrated,
                            shownError(r.dialogue, alone.integrated).c_str(), r.percent);
            }
            // The bed alone, at the speech's loudness and 20 LU under it.
            for (double below : {0.0, 20.0}) {
                const Reading bare = measure(speech::bedUnder(spoken.samples, bed.samples, below, rate), l);
                std::printf("%-12s %8s %12s %12s %9.1f\n", bed.name.c_str(), below == 0.0 ? "alone" : "alone-20",
                            "", bare.dialogue ? "reading" : "none", bare.percent);
            }
        }
    }
}

}  // namespace

int main()
{
    const speech::Spoken synthesised = speech::dialogue(speech::someLines(), 2.0, rate);
    if (synthesised.samples.empty()) {
        std::fprintf(stderr, "dialogue_accuracy: espeak-ng and ffmpeg are needed\n");
        return 1;
    }
    report("espeak-ng", synthesised);
    // The same 2 s pauses between the recordings as between the synthesised lines.
    const speech::Spoken read =
        speech::recorded(speech::recordingsIn("/usr/share/pocketsphinx/test/data/librivox"), 2.0, rate);
    if (read.samples.empty())
        std::printf("\nno LibriVox recordings (pocketsphinx-testdata): the real speech is left out\n");
    else
        report("LibriVox recordings", read);
    return 0;
}
