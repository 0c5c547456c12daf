#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "engine/Loudness.h"
#include "engine/LoudnessMeasurement.h"
#include "engine/MeterEngine.h"
#include "support/SameBits.h"
#include "support/Signals.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr int64_t hop = 4800;  // at 48 kHz

// Dividing by 100 gives the same double as a two-decimal literal, so results can be compared with
// EXPECT_EQ: -3.0103 becomes -301 and then -3.01. A reading a hair under zero becomes -0.0, which
// equals 0.0.
double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// Noise whose level jumps every 0.7 s among levels from −80 to 0 dBFS, so that some
// blocks fall under the absolute gate, some under the relative gates, most above.
std::vector<float> programmeWithDynamics(int64_t frames, uint32_t seed)
{
    std::vector<float> out = noise(seed, 1.0, frames);
    std::mt19937 random(seed + 1);
    std::uniform_real_distribution<double> level(-80.0, 0.0);
    double gain = 1.0;
    for (int64_t i = 0; i < frames; ++i) {
        // 33600 frames are seven hops. The condition holds at i = 0, so the initial gain of 1 is
        // not applied to any sample; a drawn level of -20 becomes a factor of 0.1.
        if (i % 33600 == 0)
            gain = std::pow(10.0, level(random) / 20.0);
        out[static_cast<size_t>(i)] *= static_cast<float>(gain);
    }
    return out;
}

}  // namespace

TEST(LoudnessIntegration, DigitalSilenceMeasuresNothing)
{
    MeterEngine meter;
    feedInterleaved(meter, interleave(silence(48000 * 5), silence(48000 * 5)), 1024);
    const LoudnessSnapshot s = meter.snapshot();
    EXPECT_EQ(s.momentary, -inf);
    EXPECT_EQ(s.shortTerm, -inf);
    EXPECT_EQ(s.integrated, -inf);
    EXPECT_EQ(s.truePeakMax, -inf);
    EXPECT_EQ(s.lra, 0.0);
}

TEST(LoudnessIntegration, FullScale997HzSineReadsZeroLufs)
{
    const std::vector<float> tone = sine(997.0, 1.0, 48000, 48000 * 3);
    struct Case {
        const char* name;
        std::vector<float> left, right;
        bool mono;
        double expected;
    };
    // Channel energies add up: one channel of two carries half the energy, and 10·log10(0.5) is
    // -3.01. A mono source counts as the same signal on both channels, hence 0.00.
    const std::vector<Case> cases = {
        {"both channels", tone, tone, false, 0.00},
        {"left only", tone, silence(48000 * 3), false, -3.01},
        {"mono source", tone, {}, true, 0.00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterEngine meter;
        if (c.mono)
            feedMono(meter, c.left, 512);
        else
            feedInterleaved(meter, interleave(c.left, c.right), 512);
        const LoudnessSnapshot s = meter.snapshot();
        EXPECT_EQ(round2(s.momentary), c.expected);
        EXPECT_EQ(round2(s.shortTerm), c.expected);
        EXPECT_EQ(round2(s.integrated), c.expected);
        EXPECT_EQ(round2(s.lra), 0.0);
        EXPECT_GE(s.truePeakMax, 0.0);
        EXPECT_LE(s.truePeakMax, 0.01);
    }
}

TEST(LoudnessIntegration, ReadingsAppearHopByHop)
{
    MeterEngine meter;
    // A tone rising by 1 dB a hop, so that every reading, the range included, moves.
    std::vector<float> signal;
    // Part h has a level of h - 50 dBFS, from -50 up to -6. 4800 frames hold exactly 100 cycles of
    // 1 kHz, so the parts join in phase and just the level steps.
    for (int h = 0; h < 45; ++h) {
        const std::vector<float> part = sine(1000.0, std::pow(10.0, (h - 50.0) / 20.0), 48000, hop);
        signal.insert(signal.end(), part.begin(), part.end());
    }
    LoudnessSnapshot previous = meter.snapshot();
    for (int h = 1; h <= 45; ++h) {
        SCOPED_TRACE(h);
        const float* at = signal.data() + (h - 1) * hop;
        meter.process(at, at, 1, hop - 1);
        EXPECT_TRUE(sameBits(meter.snapshot(), previous)) << "nothing is published inside a hop";
        meter.process(at + hop - 1, at + hop - 1, 1, 1);
        const LoudnessSnapshot s = meter.snapshot();
        EXPECT_GT(s.momentary, previous.momentary);
        EXPECT_GT(s.shortTerm, previous.shortTerm);
        EXPECT_EQ(std::isfinite(s.integrated), h >= 4);
        // The first full three-second window ends at hop 30, but one value has no spread, so the
        // range is still 0 there. It first moves at hop 40, with the windows ending at hops 30 to
        // 40.
        if (h < 40) {
            EXPECT_EQ(s.lra, 0.0);
        } else if (h == 40) {
            EXPECT_GT(s.lra, 0.0);
        }
        previous = s;
    }
}

TEST(LoudnessIntegration, ProgrammeBelowTheAbsoluteGateHasNoIntegratedLoudness)
{
    MeterEngine meter;
    // About −80 LUFS: audible to the momentary reading, never to the gate.
    const std::vector<float> quiet = sine(997.0, std::pow(10.0, -80.0 / 20.0), 48000, 48000 * 5);
    feedInterleaved(meter, interleave(quiet, quiet));
    const LoudnessSnapshot s = meter.snapshot();
    EXPECT_NEAR(s.momentary, -80.0, 0.05);
    EXPECT_EQ(s.integrated, -inf);
    EXPECT_EQ(s.lra, 0.0);
}

TEST(LoudnessIntegration, SplittingBuffersNeverChangesAReading)
{
    const int64_t frames = 48000 * 45;
    const std::vector<float> frameData = interleave(programmeWithDynamics(frames, 3), programmeWithDynamics(frames, 4));

    MeterEngine whole;
    whole.process(frameData.data(), frameData.data() + 1, 2, frames);

    MeterEngine split;
    std::mt19937 random(11);
    std::uniform_int_distribution<int64_t> size(0, 7000);
    // Sizes run from 0 to 7000, so buffers can end inside a column or a hop, or span a whole hop.
    // A draw of 0 leaves `at` where it was for another round.
    for (int64_t at = 0; at < frames;) {
        const int64_t n = std::min(size(random), frames - at);
        split.process(frameData.data() + 2 * at, frameData.data() + 2 * at + 1, 2, n);
        split.process(nullptr, nullptr, 2, 0);  // an empty buffer changes nothing
        at += n;
    }

    EXPECT_TRUE(sameBits(whole.snapshot(), split.snapshot()));
    EXPECT_GT(whole.snapshot().lra, 0.0);
    EXPECT_EQ(whole.takePeaks(), split.takePeaks());
    std::vector<WaveColumn> a, b;
    ASSERT_EQ(whole.readColumns(12000, a), split.readColumns(12000, b));
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(WaveColumn)), 0);
}

// Gating and range checked against their plain definition: every block kept, both passes
// over the whole list, the range from a sorted copy.
TEST(LoudnessIntegration, GatingAndRangeFollowTheirDefinition)
{
    const int64_t frames = 48000 * 60;  // 600 hops: the range is recomputed at the last one
    const std::vector<float> left = programmeWithDynamics(frames, 21);
    const std::vector<float> right = programmeWithDynamics(frames, 22);
    MeterEngine meter;
    feedInterleaved(meter, interleave(left, right), 4096);

    auto [shelfL, highPassL] = kWeightingFilters(48000);
    auto [shelfR, highPassR] = kWeightingFilters(48000);
    // Each hop's mean square summed as the meter sums it: each channel over each tenth of the
    // hop, then the tenths.
    std::vector<double> hops;
    double sliceL = 0.0, sliceR = 0.0, hopSum = 0.0;
    for (int64_t i = 0; i < frames; ++i) {
        const double yL = highPassL.process(shelfL.process(left[static_cast<size_t>(i)]));
        const double yR = highPassR.process(shelfR.process(right[static_cast<size_t>(i)]));
        sliceL += yL * yL;
        sliceR += yR * yR;
        if ((i + 1) % (hop / 10) == 0) {
            hopSum += sliceL + sliceR;
            sliceL = sliceR = 0.0;
        }
        if ((i + 1) % hop == 0) {
            hops.push_back(hopSum / hop);
            hopSum = 0.0;
        }
    }
    auto meanOfLast = [&](size_t end, size_t n) {
        const size_t k = std::min(n, end);
        double s = 0.0;
        for (size_t j = 0; j < k; ++j)
            s += hops[end - 1 - j];
        return s / static_cast<double>(k);
    };
    std::vector<double> gating, shortTerm;
    for (size_t h = 1; h <= hops.size(); ++h) {
        if (h >= 4)
            gating.push_back(meanOfLast(h, 4));
        if (h >= 30)
            shortTerm.push_back(meanOfLast(h, 30));
    }

    auto gatedMean = [](const std::vector<double>& blocks, double relative, std::vector<double>* kept) {
        double s1 = 0.0, c1 = 0.0;
        for (double e : blocks)
            if (e > absoluteGateEnergy)
                s1 += e, c1 += 1.0;
        const double threshold = std::max(s1 / c1 * relative, absoluteGateEnergy);
        double s2 = 0.0, c2 = 0.0;
        for (double e : blocks)
            if (e > threshold) {
                s2 += e, c2 += 1.0;
                if (kept)
                    kept->push_back(energyToLUFS(e));
            }
        return s2 / c2;
    };
    const double integrated = energyToLUFS(gatedMean(gating, 0.1, nullptr));
    std::vector<double> ranged;
    gatedMean(shortTerm, 0.01, &ranged);
    std::sort(ranged.begin(), ranged.end());
    const double n1 = static_cast<double>(ranged.size() - 1);
    const double low = ranged[static_cast<size_t>(std::round(n1 * 0.1))];
    const double high = ranged[static_cast<size_t>(std::round(n1 * 0.95))];
    const double lra = high - low;

    const LoudnessSnapshot s = meter.snapshot();
    // The meter sums the kept blocks chunk by chunk, not in one pass: the same to rounding.
    // The range is two of the blocks themselves, to the bit.
    EXPECT_NEAR(s.integrated, integrated, 1e-12);
    EXPECT_EQ(s.lra, lra);
    EXPECT_GT(s.lra, 5.0);
    // Where the range lies: the same two blocks, as the scales draw its bounds.
    EXPECT_TRUE(s.rangeKnown);
    EXPECT_EQ(s.rangeLow, low);
    EXPECT_EQ(s.rangeHigh, high);
    meter.reset();
    EXPECT_EQ(meter.snapshot().rangeLow, -std::numeric_limits<double>::infinity()) << "none after a reset";
    EXPECT_EQ(meter.snapshot().rangeHigh, -std::numeric_limits<double>::infinity());
}

// Programmes taken as one, as an album is played in a row: the blocks of each (from its own
// hops only) gated together, checked against the plain definition over the pooled list. Each
// programme alone reads as it reads by itself, to the bit.
TEST(LoudnessIntegration, SeveralProgrammesGateAsOneByTheirDefinition)
{
    // Hop energies whose level jumps every 0.7 s between -85 and -5 LUFS: blocks under the
    // absolute gate, under the relative gates, and above them all; programmes of other lengths.
    auto hopsOf = [](uint32_t seed, int64_t count, double loudest) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> level(loudest - 60.0, loudest);
        std::vector<double> energies;
        double energy = 0.0;
        for (int64_t h = 0; h < count; ++h) {
            if (h % 7 == 0)
                energy = std::pow(10.0, (level(random) + 0.691) / 10.0);
            energies.push_back(energy * (1.0 + 0.01 * static_cast<double>(h % 5)));
        }
        return energies;
    };
    const std::vector<std::vector<double>> programmes = {hopsOf(1, 900, -5.0), hopsOf(2, 35, -25.0),
                                                         hopsOf(3, 2, -10.0), hopsOf(4, 4000, -15.0)};
    std::vector<std::unique_ptr<LoudnessMeasurement>> measured;
    std::vector<double> gating, shortTerm;
    for (const std::vector<double>& hops : programmes) {
        auto m = std::make_unique<LoudnessMeasurement>();
        for (double e : hops) {
            LoudnessMeasurement::Hop h{e, {}, 4800, -inf};
            h.sliceSums.fill(e * 480.0);
            m->add(h);
        }
        m->finish();
        measured.push_back(std::move(m));
        auto meanOfLast = [&](size_t end, size_t n) {
            double sum = 0.0;
            for (size_t j = 0; j < n; ++j)
                sum += hops[end - 1 - j];
            return sum / static_cast<double>(n);
        };
        for (size_t end = 1; end <= hops.size(); ++end) {
            if (end >= 4)
                gating.push_back(meanOfLast(end, 4));
            if (end >= 30)
                shortTerm.push_back(meanOfLast(end, 30));
        }
    }
    auto gated = [](const std::vector<double>& blocks, double relative) {
        double sum = 0.0, count = 0.0;
        for (double e : blocks)
            if (e > absoluteGateEnergy)
                sum += e, count += 1.0;
        const double threshold = std::max(sum / count * relative, absoluteGateEnergy);
        std::vector<double> kept;
        for (double e : blocks)
            if (e > threshold)
                kept.push_back(e);
        return kept;
    };
    const std::vector<double> loudEnough = gated(gating, 0.1);
    double sum = 0.0;
    for (double e : loudEnough)
        sum += e;
    const double integrated = energyToLUFS(sum / static_cast<double>(loudEnough.size()));
    std::vector<double> ranged = gated(shortTerm, 0.01);
    std::sort(ranged.begin(), ranged.end());
    const double n1 = static_cast<double>(ranged.size() - 1);
    const double range = energyToLUFS(ranged[static_cast<size_t>(std::round(n1 * 0.95))]) -
                         energyToLUFS(ranged[static_cast<size_t>(std::round(n1 * 0.1))]);

    std::vector<const LoudnessMeasurement*> all;
    for (const auto& m : measured)
        all.push_back(m.get());
    EXPECT_NEAR(LoudnessMeasurement::integratedOf(all), integrated, 1e-12);
    ASSERT_TRUE(LoudnessMeasurement::rangeOf(all).has_value());
    EXPECT_EQ(*LoudnessMeasurement::rangeOf(all), range) << "two of the blocks themselves";
    EXPECT_GT(range, 5.0);
    // The loudest programme alone would read otherwise: the pooling is not its reading.
    EXPECT_GT(std::fabs(measured[0]->integrated() - integrated), 1.0);

    for (const auto& m : measured) {
        const LoudnessMeasurement* alone[] = {m.get()};
        EXPECT_EQ(std::bit_cast<uint64_t>(LoudnessMeasurement::integratedOf(alone)), std::bit_cast<uint64_t>(m->integrated()));
        EXPECT_EQ(LoudnessMeasurement::rangeOf(alone).has_value(), m->hasRange());
        if (m->hasRange()) {
            EXPECT_EQ(std::bit_cast<uint64_t>(*LoudnessMeasurement::rangeOf(alone)), std::bit_cast<uint64_t>(m->range()));
        }
    }
    EXPECT_EQ(LoudnessMeasurement::integratedOf({}), -inf);
    EXPECT_FALSE(LoudnessMeasurement::rangeOf({}).has_value());
}

TEST(LoudnessIntegration, RangeOfTwoLevelsIsTheirDistance)
{
    // 20 s of 1 kHz at −20 dBFS, then 20 s at −30 dBFS: a range of 10 LU.
    std::vector<float> programme = sine(1000.0, std::pow(10.0, -20.0 / 20.0), 48000, 48000 * 20);
    const std::vector<float> quieter = sine(1000.0, std::pow(10.0, -30.0 / 20.0), 48000, 48000 * 20);
    programme.insert(programme.end(), quieter.begin(), quieter.end());
    MeterEngine meter;
    feedInterleaved(meter, interleave(programme, programme));
    // Sorted, the 371 short-term windows are 171 quiet ones, 29 that straddle the step and 171
    // loud ones. The 10 % position, 37, falls among the quiet and the 95 % position, about 352,
    // among the loud, so the mixed windows do not decide the range.
    EXPECT_NEAR(meter.snapshot().lra, 10.0, 1.0);
}

TEST(LoudnessIntegration, ResetStartsANewMeasurementFromTheNextHop)
{
    // One continuous tone, a tenth as loud after its first second; the reset comes half a
    // hop later, once the filters have forgotten the loud part.
    const int64_t resetAt = 48000 + hop / 2;
    std::vector<float> tone = sine(997.0, 1.0, 48000, resetAt + hop);
    for (size_t i = 48000; i < tone.size(); ++i)
        tone[i] *= 0.1f;
    MeterEngine meter;
    meter.process(tone.data(), tone.data(), 1, resetAt);
    meter.reset();
    EXPECT_EQ(meter.snapshot().momentary, -inf);
    EXPECT_EQ(meter.snapshot().sampleRate, 48000.0);

    meter.process(tone.data() + resetAt, tone.data() + resetAt, 1, hop);
    const LoudnessSnapshot s = meter.snapshot();
    EXPECT_NEAR(s.momentary, -20.0, 0.02);  // that single hop, nothing of the loud second
    // Both windows average the same single hop, so the values are identical. That hop is three
    // short of a gating block, which leaves the integrated loudness at -inf.
    EXPECT_EQ(s.momentary, s.shortTerm);
    EXPECT_EQ(s.integrated, -inf);
}

TEST(LoudnessIntegration, NonFiniteSamplesCountAsSilence)
{
    const int64_t frames = 48000 * 4;
    const std::vector<float> clean = interleave(noise(5, 0.5, frames), sine(300.0, 0.5, 48000, frames));
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        for (size_t channel : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << bad << " on channel " << channel);
            std::vector<float> poisoned = clean, zeroed = clean;
            for (size_t frame : {1000u, 96001u, 150000u}) {
                poisoned[2 * frame + channel] = bad;
                zeroed[2 * frame + channel] = 0.0f;
            }
            // The K-weighting filters are recursive: a single NaN let into their state would stay
            // there and spoil the readings that follow. The sample has to become 0 before
            // filtering, and the engine fed zeros in the same places shows the required result.
            MeterEngine a, b;
            feedInterleaved(a, poisoned);
            feedInterleaved(b, zeroed);
            EXPECT_TRUE(sameBits(a.snapshot(), b.snapshot()));
            EXPECT_TRUE(std::isfinite(a.snapshot().integrated));
            EXPECT_EQ(a.takePeaks(), b.takePeaks());
            std::vector<WaveColumn> ca, cb;
            ASSERT_EQ(a.readColumns(12000, ca), b.readColumns(12000, cb));
            EXPECT_EQ(std::memcmp(ca.data(), cb.data(), ca.size() * sizeof(WaveColumn)), 0);
        }
    }
}
