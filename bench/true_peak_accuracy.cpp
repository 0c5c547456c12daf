// The true peak against the ideal band-limited reconstruction (16x by FFT zero-padding of the
// whole signal, its peak refined by a parabola), beside libebur128's true peak on the same
// samples: per class of signal, the error in dB of the worst case (signed) and the range.
//
//   build/bench/true_peak_accuracy
//
// The classes, at 32, 44.1 and 48 kHz:
// - a full-scale quarter-rate tone at 45 degrees faded in and out (its peaks half-way between
//   samples, at 0 dBTP);
// - steady tones from 2 % to 40 % of the rate, faded in and out (a filter's ripple reads them
//   over their peaks);
// - full-scale tones of 997 Hz and 5 kHz that start or stop abruptly, at 12 phases;
// - programme: random phases under a music-like spectrum, to an encoder's cutoff (15 kHz at
//   32 kHz; 16 and 19 kHz at 44.1; 20 kHz at 48);
// - the same as a loud master: limited to 0 dBFS, then through the encoder's low-pass;
// - clipped: limited over full scale and clipped there, then the low-pass;
// - chords of harmonic notes, partials to near half the rate.

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/TruePeakDetector.h"
#include "support/BandLimited.h"

namespace {

struct Signal {
    std::string kind;
    double rate;
    std::vector<float> samples;
};

double dB(double linear)
{
    return 20.0 * std::log10(linear);
}

// As the meter reads a file: every sample, then the values after the last one.
double ours(const Signal& s)
{
    TruePeakDetector detector;
    double peak = 0.0;
    for (float x : s.samples)
        peak = std::max(peak, detector.process(x));
    return std::max(peak, detector.tailPeak());
}

double libebur128(const Signal& s)
{
    ebur128_state* state = ebur128_init(1, static_cast<unsigned long>(s.rate), EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_float(state, s.samples.data(), s.samples.size());
    double peak = 0.0;
    ebur128_true_peak(state, 0, &peak);
    ebur128_destroy(&state);
    return peak;
}

std::vector<Signal> signals()
{
    std::vector<Signal> out;
    const auto add = [&](std::string kind, double rate, const std::vector<double>& x) {
        out.push_back({std::move(kind), rate, toFloat(x)});
    };
    const double rates[] = {32000, 44100, 48000};
    for (const double rate : rates) {
        std::vector<double> tone(static_cast<size_t>(rate));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = std::sin(M_PI / 2.0 * static_cast<double>(i) + M_PI / 4.0);
        const auto fade = static_cast<size_t>(0.1 * rate);
        add("half-sample tone", rate, faded(tone, fade, fade));
    }
    // As fractions of the rate they read alike at every rate: 960 Hz to 19.2 kHz at 48 kHz.
    for (int percent = 2; percent <= 40; ++percent) {
        std::vector<double> tone(4800);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.9 * std::sin(2.0 * M_PI * percent / 100.0 * static_cast<double>(i) + 0.3);
        add("steady tones", 48000, faded(tone, 480, 480));
    }
    for (const double rate : rates)
        for (const double frequency : {997.0, 5000.0})
            for (int phase = 0; phase < 12; ++phase)
                for (const bool starts : {true, false}) {
                    const auto frames = static_cast<size_t>(0.05 * rate);
                    std::vector<double> tone(frames);
                    for (size_t i = 0; i < frames; ++i) {
                        const double at = starts ? static_cast<double>(i) : static_cast<double>(i) - static_cast<double>(frames - 1);
                        tone[i] = std::sin(2.0 * M_PI * frequency * at / rate + 2.0 * M_PI * phase / 12.0 + 0.01);
                    }
                    const auto fade = static_cast<size_t>(0.01 * rate);
                    add(frequency < 1000 ? "abrupt edges, 997 Hz" : "abrupt edges, 5 kHz", rate,
                        faded(tone, starts ? 0 : fade, starts ? fade : 0));
                }
    struct Encoder {
        double rate, cutoff;
    };
    const Encoder encoders[] = {{32000, 15000}, {44100, 16000}, {44100, 19000}, {48000, 20000}};
    uint32_t seed = 1;
    for (const Encoder e : encoders)
        for (int i = 0; i < 4; ++i) {
            const auto frames = static_cast<int64_t>(e.rate);
            // Encoded at 32 kHz, the content reaches 94 % of half the rate: apart, as the hardest.
            const std::string at = e.rate == 32000 ? ", 32 kHz" : ", 44.1/48";
            add("programme" + at, e.rate, programme(seed++, e.rate, e.cutoff, frames));

            std::vector<double> master = programme(seed++, e.rate, e.cutoff, frames);
            for (double& x : master)
                x *= std::pow(10.0, (4.0 + 2.0 * i) / 20.0);
            add("limited, encoded" + at, e.rate, lowPassed(limited(master, e.rate, 1.0), e.rate, e.cutoff));

            std::vector<double> clipped = programme(seed++, e.rate, e.cutoff, frames);
            for (double& x : clipped)
                x *= std::pow(10.0, (6.0 + i) / 20.0);
            clipped = limited(clipped, e.rate, std::pow(10.0, 0.25 * (1 + i) / 20.0));
            for (double& x : clipped)
                x = std::clamp(x, -1.0, 1.0);
            add("clipped, encoded" + at, e.rate, lowPassed(clipped, e.rate, e.cutoff));
        }
    for (const double rate : rates)
        for (uint32_t chord = 1; chord <= 4; ++chord) {
            Random random(200 + chord);
            std::vector<double> x(static_cast<size_t>(0.5 * rate));
            for (int note = 0; note < 3; ++note) {
                const double fundamental = 55.0 * std::pow(2.0, 4.0 * random.next());
                for (int k = 1; fundamental * k < 0.47 * rate; ++k) {
                    const double phase = 2.0 * M_PI * random.next();
                    for (size_t i = 0; i < x.size(); ++i)
                        x[i] += std::sin(2.0 * M_PI * fundamental * k * static_cast<double>(i) / rate + phase) / k;
                }
            }
            const auto fade = static_cast<size_t>(0.01 * rate);
            x = faded(x, fade, fade);
            double most = 0.0;
            for (double v : x)
                most = std::max(most, std::fabs(v));
            for (double& v : x)
                v *= 0.9 / most;
            add("harmonic notes", rate, x);
        }
    return out;
}

struct Errors {
    int count = 0;
    double worst = 0.0, low = 1e9, high = -1e9;
    void add(double error)
    {
        count += 1;
        worst = std::fabs(error) > std::fabs(worst) ? error : worst;
        low = std::min(low, error);
        high = std::max(high, error);
    }
};

}  // namespace

int main()
{
    std::vector<std::string> order;
    std::map<std::string, Errors> mine, theirs;
    for (const Signal& s : signals()) {
        if (mine.find(s.kind) == mine.end())
            order.push_back(s.kind);
        const double ideal = dB(idealTruePeak(s.samples));
        mine[s.kind].add(dB(ours(s)) - ideal);
        theirs[s.kind].add(dB(libebur128(s)) - ideal);
    }
    std::printf("True peak against the ideal reconstruction, dB: the worst case (signed), and the range\n\n");
    std::printf("%-26s %5s   %-24s   %-24s\n", "signal", "cases", "Sonvale", "libebur128");
    for (const std::string& kind : order) {
        const Errors& a = mine[kind];
        const Errors& b = theirs[kind];
        std::printf("%-26s %5d   %+6.3f (%+6.3f to %+6.3f)   %+6.3f (%+6.3f to %+6.3f)\n", kind.c_str(), a.count,
                    a.worst, a.low, a.high, b.worst, b.low, b.high);
    }
    return 0;
}
