#include "engine/TruePeakDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The modified Bessel function of the first kind, order zero, by its power series: every term
// is positive, so the sum is accurate, and for the window's arguments (up to 4.9) it has come to
// rounding well before the last term.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

// A sinc at a quarter of the sample rate's spacing under a Kaiser window, of an odd length
// (95 taps) centred on a tap. Centred on a tap, the four phases interpolate at 0, 1/4, 1/2 and
// 3/4 of a sample: a peak half-way between two samples is one of the points read. (An even
// length puts them at 1/8, 3/8, 5/8 and 7/8 and never reads the middle.) The phase at 0 (the
// table's fourth) has one non-zero tap, 1: the sample itself, exactly.
//
// The length and the window were chosen by measurement against the band-limited ideal
// (bench/true_peak_accuracy measures it). With 16 taps a phase no window both keeps steady tones
// within 0.05 dB and follows a loud master encoded at 32 kHz (content to 94 % of half the rate)
// or the overshoot of a 5 kHz tone that starts abruptly within 0.05 and 0.12 dB: the shorter
// window droops too early towards half the rate, or ripples over the tones. 24 taps do all three;
// 20 come close to both limits and miss them, 18 and 22 read lower than 16, and 32 gain less than
// they cost. beta balances the window's droop towards half the rate (a larger beta) against its
// ripple (a smaller one): at 4.9 a steady 997 Hz tone reads less than 0.01 dB over its peak, and
// the 32 kHz masters still within 0.05 dB.
std::array<double, TruePeakDetector::phases * TruePeakDetector::taps> makeCoeffs()
{
    constexpr int phases = TruePeakDetector::phases, taps = TruePeakDetector::taps;
    constexpr int length = phases * taps - 1, centre = length / 2;
    const double pi = 3.141592653589793, beta = 4.9;
    std::array<double, phases * taps> h{};  // the last entry, past the filter's end, stays 0
    for (int i = 0; i < length; ++i) {
        const int offset = i - centre;
        const double t = offset * 0.25;
        // The sinc's zeros at whole samples exactly, so that phase 0 passes the sample unchanged.
        const double sinc = offset % phases != 0 ? std::sin(pi * t) / (pi * t) : offset == 0 ? 1.0 : 0.0;
        const double u = offset / (0.5 * (length + 1));
        h[static_cast<size_t>(i)] = sinc * (besselI0(beta * std::sqrt(1.0 - u * u)) / besselI0(beta));
    }
    // Each phase scaled to pass low frequencies unchanged: the window alone reads them a little
    // low, and a true peak must not read low.
    for (int p = 0; p < phases; ++p) {
        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
            sum += h[static_cast<size_t>(p + phases * k)];
        for (int k = 0; k < taps; ++k)
            h[static_cast<size_t>(p + phases * k)] /= sum;
    }
    // The phase at 3/4 summed its taps in the other order, which can round the other way: it is
    // made the exact mirror of the phase at 1/4 again, as the loops take it to be.
    for (int i = 0; i < centre; ++i)
        h[static_cast<size_t>(length - 1 - i)] = h[static_cast<size_t>(i)];
    return h;
}

constexpr int held = TruePeakDetector::taps - 1;
constexpr int pairs = TruePeakDetector::taps / 2;

// The table as the loops use it. It is symmetric about its centre tap, so the phases at 1/4 and
// 3/4 are mirror images of each other, the phase at 1/2 is its own mirror, and the phase at 0 is
// the sample itself and needs no arithmetic. Tap k of a phase pairs with tap `held - k`: the two
// samples under them, taken as their sum and their difference, need three products where they
// would need six (eight with the phase at 0). With y and y' the values at 1/4 and 3/4,
// max(|y|, |y'|) is (|y + y'| + |y - y'|) / 2, and the sum and the difference are what the
// products give.
struct PairedTaps {
    float together[pairs];  // tap k plus tap `held - k` at 1/4: for the sum of the outer phases
    float apart[pairs];     // tap k minus tap `held - k` at 1/4: for their difference
    float middle[pairs];    // tap k at 1/2, as tap `held - k`
};

const PairedTaps& pairedTaps()
{
    static const PairedTaps paired = [] {
        const auto& h = TruePeakDetector::coeffs();
        const auto tap = [&](int phase, int k) { return h[static_cast<size_t>(phase + TruePeakDetector::phases * k)]; };
        PairedTaps out{};
        for (int k = 0; k < pairs; ++k) {
            out.together[k] = static_cast<float>(tap(0, k) + tap(0, held - k));
            out.apart[k] = static_cast<float>(tap(0, k) - tap(0, held - k));
            out.middle[k] = static_cast<float>(tap(1, k));
        }
        return out;
    }();
    return paired;
}

// Eight consecutive samples' values at once, a vector lane each: every lane does the same
// operations in the same order as one sample alone does. (Vectors this wide go through
// references, and the helpers are inlined into the loop built for each processor: they are
// passed differently with and without AVX.)
typedef float Eight __attribute__((vector_size(8 * sizeof(float))));
constexpr int lanes = 8;

[[gnu::always_inline]] inline void load(const float* at, float& x)
{
    x = *at;
}

[[gnu::always_inline]] inline void load(const float* at, Eight& x)
{
    std::memcpy(&x, at, sizeof x);
}

// The largest magnitude of the values interpolated between the two middle samples of the `taps`
// from `oldest` on (a lane each for the runs that start at the next addresses).
template <class Lanes>
[[gnu::always_inline]] inline void peakBetween(const float* oldest, const PairedTaps& c, Lanes& peak)
{
    Lanes newer, older;
    load(oldest + held, newer);
    load(oldest, older);
    Lanes sum = c.together[0] * (newer + older);
    Lanes difference = c.apart[0] * (newer - older);
    Lanes middle = c.middle[0] * (newer + older);
    for (int k = 1; k < pairs; ++k) {
        load(oldest + held - k, newer);
        load(oldest + k, older);
        const Lanes together = newer + older;
        sum += c.together[k] * together;
        difference += c.apart[k] * (newer - older);
        middle += c.middle[k] * together;
    }
    sum = sum < 0.0f ? -sum : sum;
    difference = difference < 0.0f ? -difference : difference;
    middle = middle < 0.0f ? -middle : middle;
    const Lanes outer = (sum + difference) * 0.5f;
    peak = outer > middle ? outer : middle;
}

// Built for AVX2 and for the baseline, the loader picking what the processor runs: the same
// operations in the same order, on wider vectors. ThreadSanitizer cannot start before the
// loader's choice runs, so its build has one loop.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define PEAK_LOOP_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PEAK_LOOP_CLONES
#endif

// The largest value interpolated around the `count` samples after the `held` ones that start
// `line`, which has room for a whole vector past them. Lanes past the last sample are left out
// by a mask rather than a branch: their values would need samples that have not come yet.
PEAK_LOOP_CLONES float peakOfBlock(const float* line, int64_t count, const PairedTaps& c)
{
    const Eight lane = {0, 1, 2, 3, 4, 5, 6, 7};
    Eight most = {};
    for (int64_t at = 0; at < count; at += lanes) {
        Eight peak;
        peakBetween(line + at, c, peak);
        const Eight left = Eight{} + static_cast<float>(count - at);
        const Eight counted = lane < left ? peak : Eight{};
        most = counted > most ? counted : most;
    }
    float peak = 0.0f;
    for (int i = 0; i < lanes; ++i)
        peak = most[i] > peak ? most[i] : peak;
    return peak;
}

}  // namespace

const std::array<double, TruePeakDetector::phases * TruePeakDetector::taps>& TruePeakDetector::coeffs()
{
    static const std::array<double, phases * taps> table = makeCoeffs();
    return table;
}

double TruePeakDetector::gain()
{
    static const double largest = [] {
        double most = 1.0;
        for (int p = 0; p < phases; ++p) {
            double sum = 0.0;
            for (int k = 0; k < taps; ++k)
                sum += std::fabs(coeffs()[static_cast<size_t>(p + phases * k)]);
            most = sum > most ? sum : most;
        }
        // A hundred-thousandth more: sums in single precision round by less than a millionth of
        // their terms' magnitudes.
        return most * 1.00001;
    }();
    return largest;
}

double TruePeakDetector::heldPeak() const
{
    float peak = 0.0f;
    for (const float x : hist)
        peak = std::fabs(x) > peak ? std::fabs(x) : peak;
    return peak;
}

double TruePeakDetector::tailPeak() const
{
    TruePeakDetector rest = *this;
    double peak = 0.0;
    for (int k = 0; k < taps; ++k)
        peak = std::max(peak, rest.process(0.0));
    return peak;
}

void TruePeakDetector::skipSilence(int64_t count)
{
    const int64_t kept = std::max<int64_t>(0, held - count);
    std::copy(hist.end() - kept, hist.end(), hist.begin());
    std::fill(hist.begin() + kept, hist.end(), 0.0f);
    warming = std::max<int64_t>(0, warming - count);
}

double TruePeakDetector::process(double x)
{
    const auto sample = static_cast<float>(x);
    float line[taps];
    std::copy(hist.begin(), hist.end(), line);
    line[held] = sample;
    float between;
    peakBetween(line, pairedTaps(), between);
    take(&sample, 1);
    const double peak = std::fabs(x);
    if (warming > 0) {
        warming -= 1;
        return peak;
    }
    return between > peak ? between : peak;
}

void TruePeakDetector::processBlock(const float* samples, int64_t count, double blockPeak, double floor,
                                    double& truePeak)
{
    // The samples just after a restart go into the history uninterpolated, and the block goes on
    // as any other (`blockPeak` still counts them as themselves).
    if (warming > 0) {
        const int64_t cold = std::min(count, warming);
        take(samples, cold);
        warming -= cold;
        samples += cold;
        count -= cold;
    }
    const double most = std::max(blockPeak, heldPeak());
    if (most == 0.0 || gain() * most < floor) {
        take(samples, count);
        return;
    }
    // The held samples and the block in one run; the last vector may reach past the block,
    // into zeros its lanes leave out.
    float line[held + blockFrames + lanes - 1];
    std::copy(hist.begin(), hist.end(), line);
    std::copy(samples, samples + count, line + held);
    std::fill_n(line + held + count, lanes - 1, 0.0f);
    const double between = peakOfBlock(line, count, pairedTaps());
    std::copy(line + count, line + count + held, hist.begin());
    truePeak = std::max({truePeak, blockPeak, between});
}

void TruePeakDetector::take(const float* samples, int64_t count)
{
    if (count >= held) {
        std::copy(samples + count - held, samples + count, hist.begin());
        return;
    }
    std::copy(hist.begin() + count, hist.end(), hist.begin());
    std::copy(samples, samples + count, hist.end() - count);
}
