#include "support/BandLimited.h"

#include <algorithm>
#include <cmath>

namespace {

size_t powerOfTwoFrom(size_t n)
{
    size_t size = 1;
    while (size < n)
        size *= 2;
    return size;
}

// Silence on either side of a signal taken into the FFT: its periodic copies lie that far apart,
// and what one leaves at the other's edge (the reconstruction's tails fall as 1 / distance) is
// under 0.001 dB.
constexpr size_t margin = 4096;

// The low-pass of `pinkProgramme` and `lowPassed`: flat to 97 % of the cutoff, a raised cosine
// to nothing at it.
double lowPass(double frequency, double cutoff)
{
    const double start = 0.97 * cutoff;
    if (frequency <= start)
        return 1.0;
    if (frequency >= cutoff)
        return 0.0;
    return 0.5 + 0.5 * std::cos(M_PI * (frequency - start) / (cutoff - start));
}

std::vector<double> realPart(const std::vector<std::complex<double>>& a, size_t from, size_t count, double scale)
{
    std::vector<double> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = a[from + i].real() * scale;
    return out;
}

}  // namespace

void fft(std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Each twiddle computed directly, not by repeated products, so that large sizes keep their
    // accuracy.
    std::vector<std::complex<double>> twiddle(n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        twiddle[k] = std::polar(1.0, (inverse ? 2.0 : -2.0) * M_PI * static_cast<double>(k) / static_cast<double>(n));
    for (size_t length = 2; length <= n; length *= 2) {
        const size_t stride = n / length;
        for (size_t start = 0; start < n; start += length)
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> u = a[start + k];
                const std::complex<double> v = a[start + k + length / 2] * twiddle[k * stride];
                a[start + k] = u + v;
                a[start + k + length / 2] = u - v;
            }
    }
}

double idealTruePeak(const std::vector<float>& samples, int factor)
{
    const size_t n = powerOfTwoFrom(samples.size() + 2 * margin);
    std::vector<std::complex<double>> spectrum(n);
    for (size_t i = 0; i < samples.size(); ++i)
        spectrum[margin + i] = samples[i];
    fft(spectrum, false);

    // The same spectrum with silence above the old half rate; the bin at the old half rate is
    // shared between its positive and negative frequencies, as the real samples have it.
    const size_t m = n * static_cast<size_t>(factor);
    std::vector<std::complex<double>> wide(m);
    for (size_t k = 0; k < n / 2; ++k)
        wide[k] = spectrum[k];
    for (size_t k = 1; k < n / 2; ++k)
        wide[m - k] = spectrum[n - k];
    wide[n / 2] = 0.5 * spectrum[n / 2];
    wide[m - n / 2] = 0.5 * spectrum[n / 2];
    fft(wide, true);

    // The grid's highest points, each refined by the parabola through it and its neighbours:
    // between points 1/16 of a sample apart, a peak shaped by content near half the rate can
    // lie 0.04 dB above the best of them; the parabola leaves a thousandth of that.
    double grid = 0.0;
    for (const std::complex<double>& value : wide)
        grid = std::max(grid, std::fabs(value.real()));
    double peak = grid;
    for (size_t i = 1; i + 1 < m; ++i) {
        const double y = std::fabs(wide[i].real());
        if (y < 0.99 * grid || y < std::fabs(wide[i - 1].real()) || y < std::fabs(wide[i + 1].real()))
            continue;
        const double sign = wide[i].real() < 0.0 ? -1.0 : 1.0;
        const double before = sign * wide[i - 1].real(), after = sign * wide[i + 1].real();
        const double curve = before - 2.0 * y + after;
        if (curve < 0.0)
            peak = std::max(peak, y - 0.125 * (before - after) * (before - after) / curve);
    }
    return peak / static_cast<double>(n);
}

std::vector<double> programme(uint32_t seed, double sampleRate, double cutoffHz, int64_t frames)
{
    const size_t n = powerOfTwoFrom(static_cast<size_t>(frames));
    Random random(seed);
    std::vector<std::complex<double>> spectrum(n);
    for (size_t k = 1; k < n / 2; ++k) {
        const double frequency = static_cast<double>(k) * sampleRate / static_cast<double>(n);
        if (frequency < 30.0)
            continue;
        // Amplitude per bin: a pink slope, then steeper above 1 kHz (5.4 dB an octave in all).
        const double slope = frequency < 1000.0 ? 1.0 / std::sqrt(frequency) : std::pow(1000.0 / frequency, 0.9) / std::sqrt(1000.0);
        spectrum[k] = std::polar(slope * lowPass(frequency, cutoffHz), 2.0 * M_PI * random.next());
        spectrum[n - k] = std::conj(spectrum[k]);
    }
    fft(spectrum, true);
    std::vector<double> out = realPart(spectrum, 0, static_cast<size_t>(frames), 1.0);

    const auto fade = static_cast<size_t>(0.01 * sampleRate);
    for (size_t i = 0; i < fade && i < out.size(); ++i) {
        const double gain = 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(i) / static_cast<double>(fade));
        out[i] *= gain;
        out[out.size() - 1 - i] *= gain;
    }
    double most = 0.0;
    for (double x : out)
        most = std::max(most, std::fabs(x));
    for (double& x : out)
        x /= most;
    return out;
}

std::vector<double> limited(const std::vector<double>& samples, double sampleRate, double ceiling)
{
    const size_t count = samples.size();
    const auto reach = static_cast<size_t>(0.0015 * sampleRate);
    // The gain each sample needs on its own; the least of them within reach either side, held
    // and let go over 50 ms; then averaged over the same reach. Each sample's gain is then an
    // average of gains no higher than its own need.
    std::vector<double> need(count), held(count), gain(count);
    for (size_t i = 0; i < count; ++i)
        need[i] = std::fabs(samples[i]) > ceiling ? ceiling / std::fabs(samples[i]) : 1.0;
    const double release = 1.0 - std::exp(-1.0 / (0.05 * sampleRate));
    for (size_t i = 0; i < count; ++i) {
        double least = 1.0;
        for (size_t j = i >= reach ? i - reach : 0; j <= std::min(count - 1, i + reach); ++j)
            least = std::min(least, need[j]);
        const double previous = i > 0 ? held[i - 1] : 1.0;
        held[i] = std::min(least, previous + (1.0 - previous) * release);
    }
    for (size_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (size_t j = i - std::min(i, reach); j <= i + reach; ++j)
            sum += j < count ? held[j] : 1.0;
        gain[i] = sum / static_cast<double>(2 * reach + 1);
    }
    std::vector<double> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = samples[i] * gain[i];
    return out;
}

std::vector<double> lowPassed(const std::vector<double>& samples, double sampleRate, double cutoffHz)
{
    const size_t n = powerOfTwoFrom(samples.size() + 2 * margin);
    std::vector<std::complex<double>> spectrum(n);
    for (size_t i = 0; i < samples.size(); ++i)
        spectrum[margin + i] = samples[i];
    fft(spectrum, false);
    for (size_t k = 0; k <= n / 2; ++k) {
        const double gain = lowPass(static_cast<double>(k) * sampleRate / static_cast<double>(n), cutoffHz);
        spectrum[k] *= gain;
        if (k > 0 && k < n / 2)
            spectrum[n - k] *= gain;
    }
    fft(spectrum, true);
    return realPart(spectrum, margin, samples.size(), 1.0 / static_cast<double>(n));
}

std::vector<float> toFloat(const std::vector<double>& samples)
{
    std::vector<float> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<float>(samples[i]);
    return out;
}

std::vector<double> faded(std::vector<double> samples, size_t fadeIn, size_t fadeOut)
{
    for (size_t i = 0; i < fadeIn; ++i)
        samples[i] *= 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(i) / static_cast<double>(fadeIn));
    for (size_t i = 0; i < fadeOut; ++i)
        samples[samples.size() - 1 - i] *= 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(i) / static_cast<double>(fadeOut));
    return samples;
}
